/*
 * Knows six Direct3D 9 shader versions through two constant tables, one of instructions and one of
 * register counts, and uses them to read and check token code. The version token is first turned
 * into a single bit, by which both tables are searched. DecodeShaderTokens walks the tokens and
 * fills a DecodedShader, checking only that each instruction is known and has the right number of
 * tokens. ValidateShader takes that record and checks registers, pairing, nesting, masks and slot
 * totals. Both stop at the first problem, describe it in error and return false; on success they
 * leave error alone.
 */
#include "PlatformDependent/Win/d3d9/StandInShaderCode.h"

#include <cstring>

namespace
{
// Sets of versions as bit masks, so that one table row can serve several: a row applies when its
// mask shares a bit with the version asked for. kFlow leaves out ps_2_0, so an if or a call there
// counts as an unknown opcode.
constexpr unsigned kVS = kShaderVS11 | kShaderVS20 | kShaderVS30;
constexpr unsigned kPS = kShaderPS11 | kShaderPS20 | kShaderPS30;
constexpr unsigned kAll = kVS | kPS;
constexpr unsigned kPS2 = kShaderPS20 | kShaderPS30;
constexpr unsigned kVS2 = kShaderVS20 | kShaderVS30;
constexpr unsigned kFlow = kVS2 | kShaderPS30;
constexpr unsigned kModel3 = kShaderVS30 | kShaderPS30;

// A row holds name, opcode, destinations, sources, versions, kind and slots. The dcl and def rows
// show 0 sources because DecodeShaderTokens reads their usage token and values separately. A name
// or opcode may stand in two rows if their versions do not overlap: sincos takes three sources in
// 2.0 and one in 3.0, and the opcode called tex in ps_1_1 is texld from ps_2_0 on. Lookup takes
// the first match, so an overlapping later row would never be found.
constexpr ShaderInstructionInfo kInstructions[] = {
    {"nop", D3DSIO_NOP, 0, 0, kAll, kShaderArithmetic, 1},
    {"mov", D3DSIO_MOV, 1, 1, kAll, kShaderArithmetic, 1},
    {"add", D3DSIO_ADD, 1, 2, kAll, kShaderArithmetic, 1},
    {"sub", D3DSIO_SUB, 1, 2, kAll, kShaderArithmetic, 1},
    {"mad", D3DSIO_MAD, 1, 3, kAll, kShaderArithmetic, 1},
    {"mul", D3DSIO_MUL, 1, 2, kAll, kShaderArithmetic, 1},
    {"rcp", D3DSIO_RCP, 1, 1, kVS | kPS2, kShaderArithmetic, 1},
    {"rsq", D3DSIO_RSQ, 1, 1, kVS | kPS2, kShaderArithmetic, 1},
    {"dp3", D3DSIO_DP3, 1, 2, kAll, kShaderArithmetic, 1},
    {"dp4", D3DSIO_DP4, 1, 2, kVS | kPS2, kShaderArithmetic, 1},
    {"min", D3DSIO_MIN, 1, 2, kVS | kPS2, kShaderArithmetic, 1},
    {"max", D3DSIO_MAX, 1, 2, kVS | kPS2, kShaderArithmetic, 1},
    {"slt", D3DSIO_SLT, 1, 2, kVS, kShaderArithmetic, 1},
    {"sge", D3DSIO_SGE, 1, 2, kVS, kShaderArithmetic, 1},
    {"exp", D3DSIO_EXP, 1, 1, kVS | kPS2, kShaderArithmetic, 1},
    {"log", D3DSIO_LOG, 1, 1, kVS | kPS2, kShaderArithmetic, 1},
    {"lit", D3DSIO_LIT, 1, 1, kVS, kShaderArithmetic, 3},
    {"dst", D3DSIO_DST, 1, 2, kVS, kShaderArithmetic, 1},
    {"lrp", D3DSIO_LRP, 1, 3, kVS2 | kPS, kShaderArithmetic, 1},
    {"frc", D3DSIO_FRC, 1, 1, kVS | kPS2, kShaderArithmetic, 1},
    {"m4x4", D3DSIO_M4x4, 1, 2, kVS | kPS2, kShaderArithmetic, 4},
    {"m4x3", D3DSIO_M4x3, 1, 2, kVS | kPS2, kShaderArithmetic, 3},
    {"m3x4", D3DSIO_M3x4, 1, 2, kVS | kPS2, kShaderArithmetic, 4},
    {"m3x3", D3DSIO_M3x3, 1, 2, kVS | kPS2, kShaderArithmetic, 3},
    {"m3x2", D3DSIO_M3x2, 1, 2, kVS | kPS2, kShaderArithmetic, 2},
    {"call", D3DSIO_CALL, 0, 1, kFlow, kShaderFlow, 2},
    {"callnz", D3DSIO_CALLNZ, 0, 2, kFlow, kShaderFlow, 3},
    {"loop", D3DSIO_LOOP, 0, 2, kFlow, kShaderFlow, 3},
    {"ret", D3DSIO_RET, 0, 0, kFlow, kShaderFlow, 1},
    {"endloop", D3DSIO_ENDLOOP, 0, 0, kFlow, kShaderFlow, 2},
    {"label", D3DSIO_LABEL, 0, 1, kFlow, kShaderFlow, 0},
    {"dcl", D3DSIO_DCL, 1, 0, kAll, kShaderDeclaration, 0},
    {"pow", D3DSIO_POW, 1, 2, kVS2 | kPS2, kShaderArithmetic, 3},
    {"crs", D3DSIO_CRS, 1, 2, kVS2 | kPS2, kShaderArithmetic, 2},
    {"sgn", D3DSIO_SGN, 1, 3, kVS2, kShaderArithmetic, 3},
    {"abs", D3DSIO_ABS, 1, 1, kVS2 | kPS2, kShaderArithmetic, 1},
    {"nrm", D3DSIO_NRM, 1, 1, kVS2 | kPS2, kShaderArithmetic, 3},
    {"sincos", D3DSIO_SINCOS, 1, 3, kShaderVS20 | kShaderPS20, kShaderArithmetic, 8},
    {"sincos", D3DSIO_SINCOS, 1, 1, kModel3, kShaderArithmetic, 8},
    {"rep", D3DSIO_REP, 0, 1, kFlow, kShaderFlow, 3},
    {"endrep", D3DSIO_ENDREP, 0, 0, kFlow, kShaderFlow, 2},
    {"if", D3DSIO_IF, 0, 1, kFlow, kShaderFlow, 3},
    {"ifc", D3DSIO_IFC, 0, 2, kModel3, kShaderFlow, 3},
    {"else", D3DSIO_ELSE, 0, 0, kFlow, kShaderFlow, 1},
    {"endif", D3DSIO_ENDIF, 0, 0, kFlow, kShaderFlow, 1},
    {"break", D3DSIO_BREAK, 0, 0, kModel3, kShaderFlow, 1},
    {"breakc", D3DSIO_BREAKC, 0, 2, kModel3, kShaderFlow, 3},
    {"mova", D3DSIO_MOVA, 1, 1, kVS2, kShaderArithmetic, 1},
    {"defb", D3DSIO_DEFB, 1, 0, kFlow, kShaderDeclaration, 0},
    {"defi", D3DSIO_DEFI, 1, 0, kFlow, kShaderDeclaration, 0},
    {"texcoord", D3DSIO_TEXCOORD, 1, 0, kShaderPS11, kShaderTexture, 1},
    {"texkill", D3DSIO_TEXKILL, 1, 0, kPS, kShaderTexture, 1},
    {"tex", D3DSIO_TEX, 1, 0, kShaderPS11, kShaderTexture, 1},
    {"texld", D3DSIO_TEX, 1, 2, kPS2, kShaderTexture, 1},
    {"texbem", D3DSIO_TEXBEM, 1, 1, kShaderPS11, kShaderTexture, 1},
    {"texbeml", D3DSIO_TEXBEML, 1, 1, kShaderPS11, kShaderTexture, 1},
    {"texreg2ar", D3DSIO_TEXREG2AR, 1, 1, kShaderPS11, kShaderTexture, 1},
    {"texreg2gb", D3DSIO_TEXREG2GB, 1, 1, kShaderPS11, kShaderTexture, 1},
    {"texm3x2pad", D3DSIO_TEXM3x2PAD, 1, 1, kShaderPS11, kShaderTexture, 1},
    {"texm3x2tex", D3DSIO_TEXM3x2TEX, 1, 1, kShaderPS11, kShaderTexture, 1},
    {"texm3x3pad", D3DSIO_TEXM3x3PAD, 1, 1, kShaderPS11, kShaderTexture, 1},
    {"texm3x3tex", D3DSIO_TEXM3x3TEX, 1, 1, kShaderPS11, kShaderTexture, 1},
    {"texm3x3spec", D3DSIO_TEXM3x3SPEC, 1, 2, kShaderPS11, kShaderTexture, 1},
    {"texm3x3vspec", D3DSIO_TEXM3x3VSPEC, 1, 1, kShaderPS11, kShaderTexture, 1},
    {"expp", D3DSIO_EXPP, 1, 1, kVS, kShaderArithmetic, 1},
    {"logp", D3DSIO_LOGP, 1, 1, kVS, kShaderArithmetic, 1},
    {"cnd", D3DSIO_CND, 1, 3, kShaderPS11, kShaderArithmetic, 1},
    {"def", D3DSIO_DEF, 1, 0, kAll, kShaderDeclaration, 0},
    {"cmp", D3DSIO_CMP, 1, 3, kPS2, kShaderArithmetic, 1},
    {"dp2add", D3DSIO_DP2ADD, 1, 3, kPS2, kShaderArithmetic, 2},
    {"dsx", D3DSIO_DSX, 1, 1, kShaderPS30, kShaderArithmetic, 2},
    {"dsy", D3DSIO_DSY, 1, 1, kShaderPS30, kShaderArithmetic, 2},
    {"texldd", D3DSIO_TEXLDD, 1, 4, kShaderPS30, kShaderTexture, 3},
    {"setp", D3DSIO_SETP, 1, 2, kModel3, kShaderArithmetic, 1},
    {"texldl", D3DSIO_TEXLDL, 1, 2, kModel3, kShaderTexture, 2},
    {"breakp", D3DSIO_BREAKP, 0, 1, kModel3, kShaderFlow, 3},
};

// Number of registers of one type in each version. A valid index runs from 0 to the count less
// one, so 0 means that the version lacks the type.
struct RegisterFile
{
    DWORD type;
    int counts[6]; // vs_1_1, vs_2_0, vs_3_0, ps_1_1, ps_2_0, ps_3_0
};

// D3DSPR_ADDR and D3DSPR_TEXTURE are the same number in Direct3D 9, hence the one row for a0 and
// t#. A type without a row counts as having no registers. For vertex shaders, ValidateShader
// replaces the D3DSPR_CONST count with its caller's limit.
constexpr RegisterFile kRegisterFiles[] = {
    {D3DSPR_TEMP, {12, 12, 32, 2, 12, 32}},
    {D3DSPR_INPUT, {16, 16, 16, 2, 2, 10}},
    {D3DSPR_CONST, {96, 256, 256, 8, 32, 224}},
    {D3DSPR_ADDR, {1, 1, 1, 4, 8, 0}}, // a0 in vertex shaders, t# in 1.x and 2.0 pixel shaders
    {D3DSPR_RASTOUT, {3, 3, 0, 0, 0, 0}},
    {D3DSPR_ATTROUT, {2, 2, 0, 0, 0, 0}},
    {D3DSPR_OUTPUT, {8, 8, 12, 0, 0, 0}},
    {D3DSPR_CONSTINT, {0, 16, 16, 0, 0, 16}},
    {D3DSPR_COLOROUT, {0, 0, 0, 0, 4, 4}},
    {D3DSPR_DEPTHOUT, {0, 0, 0, 0, 1, 1}},
    {D3DSPR_SAMPLER, {0, 0, 4, 0, 16, 16}},
    {D3DSPR_CONSTBOOL, {0, 16, 16, 0, 0, 16}},
    {D3DSPR_LOOP, {0, 1, 1, 0, 0, 1}},
    {D3DSPR_MISCTYPE, {0, 0, 0, 0, 0, 2}},
    {D3DSPR_LABEL, {0, 16, 2048, 0, 0, 2048}},
    {D3DSPR_PREDICATE, {0, 0, 1, 0, 0, 1}},
};

// Turns a version bit into a column of RegisterFile::counts: 1 << 3 gives column 3, ps_1_1. This
// holds only while the version bits are numbered in the order of the columns. Zero or a mix of
// bits gives -1.
int VersionColumn(unsigned bit)
{
    for (int i = 0; i < 6; ++i)
    {
        if (bit == (1u << i))
            return i;
    }
    return -1;
}

std::string RegisterText(const ShaderParameter& p)
{
    return std::string("register type ") + std::to_string(p.type) + " #" + std::to_string(p.index);
}

// Instruction slots of each version: {arithmetic or all, texture (0: shared)}.
void VersionSlots(unsigned bit, int& arithmetic, int& texture)
{
    // The default case serves both 3.0 versions. An unknown bit would get their limits too, so the
    // version has to be settled before the call.
    switch (bit)
    {
        case kShaderVS11: arithmetic = 128; texture = 0; break;
        case kShaderVS20: arithmetic = 256; texture = 0; break;
        case kShaderPS11: arithmetic = 8; texture = 4; break;
        case kShaderPS20: arithmetic = 64; texture = 32; break;
        default: arithmetic = 512; texture = 0; break;
    }
}

// Destination and source tokens share the places of register type, index and relative flag but use
// other bits differently, so the caller must say which kind it has. Fields that belong to the
// other kind keep their defaults.
ShaderParameter DecodeParameter(DWORD token, bool destination)
{
    ShaderParameter p;
    p.type = ShaderRegisterType(token);
    p.index = static_cast<int>(token & D3DSP_REGNUM_MASK);
    p.relative = (token & D3DSHADER_ADDRMODE_RELATIVE) != 0;
    if (destination)
    {
        // The mask comes down to four bits with red lowest: .rgb is 7, .a is 8 and .rgba is 15.
        // The mask and pairing checks in ValidateShader rest on these values.
        p.mask = (token & D3DSP_WRITEMASK_ALL) >> 16;
        p.resultModifier = (token >> D3DSP_DSTMOD_SHIFT) & 0xF;
        int shift = static_cast<int>((token & D3DSP_DSTSHIFT_MASK) >> D3DSP_DSTSHIFT_SHIFT);
        // The shift is a signed four-bit number: 1 stays 1 (times two), while 15 becomes 15 - 16 =
        // -1 (halved).
        p.shift = shift >= 8 ? shift - 16 : shift;
    }
    else
    {
        p.swizzle = (token & D3DSP_SWIZZLE_MASK) >> D3DSP_SWIZZLE_SHIFT;
        p.sourceModifier = (token & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT;
    }
    return p;
}
} // namespace

// Gives 0 for a version outside the six, such as ps_1_4. No table row matches a bit of 0, and
// DecodeShaderTokens refuses it outright.
unsigned ShaderVersionBitOf(DWORD version)
{
    switch (version)
    {
        case D3DVS_VERSION(1, 1): return kShaderVS11;
        case D3DVS_VERSION(2, 0): return kShaderVS20;
        case D3DVS_VERSION(3, 0): return kShaderVS30;
        case D3DPS_VERSION(1, 1): return kShaderPS11;
        case D3DPS_VERSION(2, 0): return kShaderPS20;
        case D3DPS_VERSION(3, 0): return kShaderPS30;
        default: return 0;
    }
}

// The match is exact, case included, so suffixes such as _sat must be off the name by then. The
// result points into the constant table: it stays valid and must not be freed. Null means that
// this version has no such instruction.
const ShaderInstructionInfo* FindShaderInstruction(const std::string& name, unsigned versionBit)
{
    for (const ShaderInstructionInfo& info : kInstructions)
    {
        if ((info.versions & versionBit) != 0 && name == info.name)
            return &info;
    }
    return nullptr;
}

// Expects the bare opcode, with the control, length and flag bits masked off. The version decides
// between rows that share an opcode, and with it the source count that the decoder will read.
const ShaderInstructionInfo* FindShaderInstruction(DWORD opcode, unsigned versionBit)
{
    for (const ShaderInstructionInfo& info : kInstructions)
    {
        if ((info.versions & versionBit) != 0 && info.opcode == opcode)
            return &info;
    }
    return nullptr;
}

// An unknown version or an unlisted type gives 0, so a caller that tests index >= count refuses
// every register of it without a separate check.
int ShaderRegisterCount(DWORD version, DWORD type)
{
    const int column = VersionColumn(ShaderVersionBitOf(version));
    if (column < 0)
        return 0;
    for (const RegisterFile& file : kRegisterFiles)
    {
        if (file.type == type)
            return file.counts[column];
    }
    return 0;
}

// Reads the version token, then one instruction a round up to the end token; what follows that
// token is not looked at. After a failure, out still holds the version and the instructions before
// the bad one, so use it only when the result is true.
bool DecodeShaderTokens(const DWORD* tokens, std::size_t maxTokens, DecodedShader& out, std::string& error)
{
    out = DecodedShader();
    if (tokens == nullptr || maxTokens == 0)
    {
        error = "no shader code";
        return false;
    }
    out.version = tokens[0];
    const unsigned bit = ShaderVersionBitOf(out.version);
    if (bit == 0)
    {
        error = "unknown shader version";
        return false;
    }
    const bool modelOne = ShaderMajorVersion(out.version) < 2;
    std::size_t at = 1;
    while (at < maxTokens)
    {
        const DWORD token = tokens[at++];
        const DWORD opcode = token & D3DSI_OPCODE_MASK;
        if (opcode == D3DSIO_END)
            return true;
        if (opcode == D3DSIO_COMMENT)
        {
            // The length counts the tokens after this one. The token just read was inside the
            // code, so at is at most maxTokens and the subtraction cannot wrap.
            const std::size_t length = token >> 16;
            if (length > maxTokens - at)
            {
                error = "comment past the end of the code";
                return false;
            }
            at += length;
            continue;
        }
        if ((token & 0x80000000u) != 0)
        {
            error = "parameter token where an instruction belongs";
            return false;
        }
        const ShaderInstructionInfo* info = FindShaderInstruction(opcode, bit);
        if (info == nullptr)
        {
            error = std::string("opcode ") + std::to_string(opcode) + " is not in this version";
            return false;
        }
        ShaderInstruction instruction;
        instruction.opcode = opcode;
        instruction.controls = token & D3DSP_OPCODESPECIFICCONTROL_MASK;
        instruction.coissue = (token & D3DSI_COISSUE) != 0;
        instruction.predicated = (token & D3DSHADER_INSTRUCTION_PREDICATED) != 0;
        // Parameter tokens follow until the next instruction token (bit 31 clear).
        std::size_t end = at;
        // Instruction tokens carry their length only from 2.0 on. In 1.x the end has to be found
        // by scanning.
        if (modelOne)
        {
            while (end < maxTokens && (tokens[end] & 0x80000000u) != 0)
                ++end;
            // The values of def are raw floats, whose bit 31 is just the sign: 1.0 is 0x3F800000
            // and would end the scan too soon. The length is therefore fixed at 5, one destination
            // and four values.
            if (opcode == D3DSIO_DEF)
                end = at + 5;
        }
        else
        {
            end = at + ((token & D3DSI_INSTLENGTH_MASK) >> D3DSI_INSTLENGTH_SHIFT);
        }
        // The fixed and the stated lengths have not been measured against the code yet. The reads
        // below are bounded by end alone, so it must lie inside before any of them runs.
        if (end > maxTokens)
        {
            error = "instruction past the end of the code";
            return false;
        }
        // Hands out the tokens of this instruction only. At the end it fails and leaves value as
        // it was, so a short instruction cannot eat into the next one.
        auto next = [&](DWORD& value) {
            if (at >= end)
                return false;
            value = tokens[at++];
            return true;
        };
        // From 2.0 on, a relative parameter is followed by a token that names the address register
        // and, in its lowest two swizzle bits, the component: 0 for a0.x, 3 for a0.w. In 1.x no
        // such token follows and the relative fields keep their defaults.
        auto relativeToken = [&](ShaderParameter& p) {
            if (!p.relative || modelOne)
                return true;
            DWORD address = 0;
            if (!next(address))
                return false;
            p.relativeType = ShaderRegisterType(address);
            p.relativeComponent = static_cast<int>((address >> D3DSP_SWIZZLE_SHIFT) & 3);
            return true;
        };
        bool complete = true;
        DWORD value = 0;
        // From here the steps follow the order of the tokens: usage, destination, constant values,
        // predicate, sources. Swapping two of them would read one kind of token as another. Once
        // complete is false, no later step reads anything.
        if (opcode == D3DSIO_DCL)
        {
            complete = next(instruction.declaration);
        }
        if (info->destinations > 0 && complete)
        {
            complete = next(value);
            instruction.hasDestination = complete;
            // This also runs when no token was left. The result is then meaningless, but the
            // instruction is dropped at the parameter count check below.
            instruction.destination = DecodeParameter(value, true);
            complete = complete && relativeToken(instruction.destination);
        }
        // The values are kept as raw bits, floats for def and integers for defi. A defb has just
        // one.
        if (opcode == D3DSIO_DEF || opcode == D3DSIO_DEFI)
        {
            for (int i = 0; i < 4 && complete; ++i)
                complete = next(instruction.values[i]);
        }
        else if (opcode == D3DSIO_DEFB)
        {
            complete = complete && next(instruction.values[0]);
        }
        // The predicate goes in front of the real sources: in a predicated add, sources[0] is the
        // predicate and the operands are sources[1] and sources[2]. Code that picks sources by
        // position must look at predicated first.
        if (instruction.predicated && complete)
        {
            complete = next(value);
            ShaderParameter predicate = DecodeParameter(value, false);
            instruction.sources.push_back(predicate);
        }
        for (int i = 0; i < info->sources && complete; ++i)
        {
            complete = next(value);
            ShaderParameter p = DecodeParameter(value, false);
            complete = complete && relativeToken(p);
            instruction.sources.push_back(p);
        }
        // The reading must land exactly on end, so tokens left over fail just as missing ones do.
        // A ps_2_0 mad has 1 + 3 = 4 tokens; in a vs_2_0 mad each relative parameter adds one
        // more.
        if (!complete || at != end)
        {
            error = std::string("wrong parameter count for ") + info->name;
            return false;
        }
        out.instructions.push_back(std::move(instruction));
    }
    error = "no end token";
    return false;
}

// Goes through the instructions once in code order, adding up slots and nesting, and judges the
// totals at the end. maxVertexConstants is the number of c# registers a vertex shader may use;
// pixel shaders ignore it and keep the table's count.
bool ValidateShader(const DecodedShader& shader, int maxVertexConstants, std::string& error)
{
    const unsigned bit = ShaderVersionBitOf(shader.version);
    const bool vertex = IsVertexShaderVersion(shader.version);
    const bool modelOne = ShaderMajorVersion(shader.version) < 2;
    int arithmeticSlots = 0;
    int textureSlots = 0;
    int depth = 0;
    // The largest input count in kRegisterFiles is 16, so each valid index has its entry. Indexes
    // of 32 and up would not be tracked.
    bool declaredInputs[32] = {};
    // Checks one register for destinations and sources alike: its index, whether it can be written
    // if asked, and its relative addressing. It fills error itself, so callers just return false.
    auto registerValid = [&](const ShaderParameter& p, bool destination) {
        int count = ShaderRegisterCount(shader.version, p.type);
        if (vertex && p.type == D3DSPR_CONST)
            count = maxVertexConstants;
        if (p.type == D3DSPR_RASTOUT && !vertex)
            count = 0;
        if (p.index >= count)
        {
            error = RegisterText(p) + " is outside the version's registers";
            return false;
        }
        // D3DSPR_ADDR can be written as a0 in vertex shaders and as t# in ps_1_1, where texture
        // instructions leave their results. In ps_2_0 the t# registers are inputs only.
        const bool writable = p.type == D3DSPR_TEMP || p.type == D3DSPR_RASTOUT || p.type == D3DSPR_ATTROUT ||
                              p.type == D3DSPR_OUTPUT || p.type == D3DSPR_COLOROUT || p.type == D3DSPR_DEPTHOUT ||
                              p.type == D3DSPR_PREDICATE || (p.type == D3DSPR_ADDR && (vertex || modelOne));
        if (destination && !writable)
        {
            error = RegisterText(p) + " cannot be written";
            return false;
        }
        // Among pixel shader registers only the v# inputs of ps_3_0 may be indexed; a relative c#
        // is refused there as well.
        if (p.relative && !vertex && !(bit == kShaderPS30 && p.type == D3DSPR_INPUT))
        {
            error = "relative addressing in a pixel shader";
            return false;
        }
        if (p.relative && (p.relativeType != D3DSPR_ADDR && p.relativeType != D3DSPR_LOOP))
        {
            error = "relative addressing through a register that is no address";
            return false;
        }
        return true;
    };
    for (const ShaderInstruction& instruction : shader.instructions)
    {
        // A shader that DecodeShaderTokens accepted always finds its row here, as the same version
        // and opcode were looked up then. The test matters for records filled in another way.
        const ShaderInstructionInfo* info = FindShaderInstruction(instruction.opcode, bit);
        if (info == nullptr)
        {
            error = std::string("opcode ") + std::to_string(instruction.opcode) + " is not in this version";
            return false;
        }
        if (instruction.coissue && bit != kShaderPS11)
        {
            error = "co-issue outside 1.x pixel shaders";
            return false;
        }
        if (instruction.coissue)
        {
            // A pair: a lone arithmetic instruction, then one that writes the other
            // channels: colour and alpha, in either order.
            const ShaderInstruction* first = &instruction == shader.instructions.data() ? nullptr : &instruction - 1;
            const ShaderInstructionInfo* firstInfo =
                first != nullptr ? FindShaderInstruction(first->opcode, bit) : nullptr;
            // The first mask goes into the high four bits: .rgb then .a gives 7 << 4 | 8 = 0x78,
            // and .a then .rgb gives 0x87. Anything else fails, such as 0xF8, where alpha would be
            // written twice. Refusing a first instruction that is itself co-issued keeps a third
            // from joining a pair.
            const DWORD masks = first != nullptr ? (first->destination.mask << 4 | instruction.destination.mask) : 0;
            if (firstInfo == nullptr || firstInfo->kind != kShaderArithmetic || first->coissue ||
                (masks != 0x78 && masks != 0x87))
            {
                error = "a co-issued instruction must pair colour and alpha with the instruction before it";
                return false;
            }
        }
        // Only ps_1_1 and ps_2_0 count texture slots apart; elsewhere all instructions go into one
        // sum. A co-issued arithmetic instruction adds nothing because it shares its partner's
        // slot. Slots are counted as written, so a loop body counts once however often it runs.
        if (info->kind == kShaderTexture && !vertex && bit != kShaderPS30)
            textureSlots += info->slots;
        else if (!instruction.coissue)
            arithmeticSlots += info->slots;
        if (instruction.opcode == D3DSIO_LOOP || instruction.opcode == D3DSIO_REP || instruction.opcode == D3DSIO_IF ||
            instruction.opcode == D3DSIO_IFC)
            ++depth;
        if (instruction.opcode == D3DSIO_ENDLOOP || instruction.opcode == D3DSIO_ENDREP ||
            instruction.opcode == D3DSIO_ENDIF)
        {
            // Tested at each closing instruction, because an endif ahead of its if would cancel
            // out by the end of the code.
            if (--depth < 0)
            {
                error = std::string(info->name) + " without its opening instruction";
                return false;
            }
        }
        if (instruction.hasDestination)
        {
            const ShaderParameter& d = instruction.destination;
            // The constants that def, defi and defb set are not writable otherwise, so only their
            // range is checked. The same goes for texture instructions: texkill names the register
            // it tests as its destination, and in ps_2_0 that may be a read-only t#. A dcl has its
            // own check below.
            if (instruction.opcode != D3DSIO_DCL && !registerValid(d, instruction.opcode != D3DSIO_DEF &&
                                                                          instruction.opcode != D3DSIO_DEFI &&
                                                                          instruction.opcode != D3DSIO_DEFB &&
                                                                          info->kind != kShaderTexture))
                return false;
            if (instruction.opcode == D3DSIO_DCL)
            {
                int count = ShaderRegisterCount(shader.version, d.type);
                // The type must have registers in this version, not just be one that can be
                // declared: a sampler in vs_2_0 fails because its count is 0.
                if (d.index >= count || (d.type != D3DSPR_INPUT && d.type != D3DSPR_SAMPLER &&
                                         d.type != D3DSPR_OUTPUT && d.type != D3DSPR_TEXTURE &&
                                         d.type != D3DSPR_MISCTYPE))
                {
                    error = "declaration of " + RegisterText(d);
                    return false;
                }
                if (d.type == D3DSPR_INPUT && d.index < 32)
                {
                    if (declaredInputs[d.index])
                    {
                        error = std::string("input v") + std::to_string(d.index) + " declared twice";
                        return false;
                    }
                    declaredInputs[d.index] = true;
                }
            }
            if (d.shift != 0 && bit != kShaderPS11)
            {
                error = "a result shift outside 1.x pixel shaders";
                return false;
            }
            // This applies to dcl and def too, since their destination tokens also carry a mask.
            if (d.mask == 0)
            {
                error = "an empty write mask";
                return false;
            }
            if (bit == kShaderPS11 && d.mask != 0xF && d.mask != 0x7 && d.mask != 0x8)
            {
                error = "a write mask other than .rgb, .a and .rgba in a 1.x pixel shader";
                return false;
            }
        }
        for (const ShaderParameter& s : instruction.sources)
        {
            // The predicate is among the sources, so its register is checked here as well. Its
            // count is 1 in the 3.0 versions and 0 in the others, which refuses predicated
            // instructions there.
            if (!registerValid(s, false))
                return false;
            const bool onlyPixelOne = s.sourceModifier == D3DSPSM_BIAS || s.sourceModifier == D3DSPSM_BIASNEG ||
                                      s.sourceModifier == D3DSPSM_SIGN || s.sourceModifier == D3DSPSM_SIGNNEG ||
                                      s.sourceModifier == D3DSPSM_COMP || s.sourceModifier == D3DSPSM_X2 ||
                                      s.sourceModifier == D3DSPSM_X2NEG || s.sourceModifier == D3DSPSM_DZ ||
                                      s.sourceModifier == D3DSPSM_DW;
            if ((onlyPixelOne && bit != kShaderPS11) || s.sourceModifier > D3DSPSM_NOT ||
                ((s.sourceModifier == D3DSPSM_ABS || s.sourceModifier == D3DSPSM_ABSNEG) && (bit & kModel3) == 0))
            {
                error = std::string("source modifier ") + std::to_string(s.sourceModifier) + " is not in this version";
                return false;
            }
        }
    }
    // A surplus of closing instructions has already failed above, so what remains here is the
    // number of blocks left open.
    if (depth != 0)
    {
        error = "a loop or condition is not closed";
        return false;
    }
    int arithmeticLimit = 0;
    int textureLimit = 0;
    VersionSlots(bit, arithmeticLimit, textureLimit);
    // A texture limit of 0 marks a shared budget. In those versions textureSlots stays 0, so only
    // the first test can fail. In ps_2_0 a nrm costs 3 slots: 21 of them make 63 and fit the limit
    // of 64, while 22 make 66 and fail.
    if (arithmeticSlots > arithmeticLimit || textureSlots > (textureLimit == 0 ? arithmeticLimit : textureLimit))
    {
        error = std::string("too many instructions: ") + std::to_string(arithmeticSlots) + " arithmetic and " +
                std::to_string(textureSlots) + " texture slots";
        return false;
    }
    return true;
}
