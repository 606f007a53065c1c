/*
 * Interprets a decoded shader on one vertex or pixel. The constructor does the work that depends
 * only on program and constants: it lays out the constant registers, pairs flow-control blocks and
 * notes which registers are named. Run then resets the working registers, loads the inputs,
 * executes and publishes into the caller's ShaderRun. Programs without flow control go through
 * RunStraight, the others through Step, which moves a program counter over the instructions.
 * Temporaries, address and loop registers, frames and calls are members shared by all the methods,
 * so one Machine serves one run at a time.
 */
#include "PlatformDependent/Win/d3d9/StandInShaderMachine.h"

#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

namespace standin_shader_detail
{
// The program's set-up, shared by every run with the same constants: the constant
// registers as `constants` holds them with the program's own definitions over them, its
// labels and the pairing of its flow-control blocks.
Machine::Machine(const DecodedShader& shader, const ShaderRun& constants)
    : m_Shader(shader), m_Vertex(IsVertexShaderVersion(shader.version)),
      m_PixelOne(ShaderVersionBitOf(shader.version) == kShaderPS11)
{
    const ShaderRun& run = constants;
    // At least 256 registers, so that a def past the device's count still has a place: with a
    // count of 96, c200 starts at zero and can be defined.
    m_ConstF.resize(std::max(run.constantFCount, 256));
    // Without a list of set constants each one counts as set, and ReadRaw then has no unset read
    // to count.
    m_ConstFSet.assign(m_ConstF.size(), run.constantsFSet == nullptr);
    m_CountUnsetReads = run.constantsFSet != nullptr;
    // One copy of the whole file: the pixel stage runs a program per pixel.
    static_assert(sizeof(Vec4) == sizeof(float) * 4 && std::is_trivially_copyable_v<Vec4>,
                  "constant registers are copied as a block");
    // constantsF may be null when the count is 0, and memcpy must not be given a null source.
    if (run.constantFCount > 0)
        std::memcpy(static_cast<void*>(m_ConstF.data()), run.constantsF,
                    sizeof(Vec4) * static_cast<std::size_t>(run.constantFCount));
    if (run.constantsFSet != nullptr)
    {
        // The shorter length bounds the copy: with 256 constants and 96 flags, c96 onwards stay
        // unset unless a def marks them below.
        const int known = std::min(run.constantFCount, static_cast<int>(run.constantsFSet->size()));
        for (int i = 0; i < known; ++i)
            m_ConstFSet[i] = (*run.constantsFSet)[i];
    }
    // Integer and boolean registers past the caller's counts become 0 and false, so reads need no
    // test against those counts.
    for (int i = 0; i < 16; ++i)
    {
        for (int c = 0; c < 4; ++c)
            m_ConstI[i][c] = i < run.constantICount ? run.constantsI[i][c] : 0;
        m_ConstB[i] = i < run.constantBCount ? run.constantsB[i] != 0 : false;
    }
    const auto& code = m_Shader.instructions;
    // The program's own constants replace the device's.
    for (const ShaderInstruction& in : code)
    {
        const int reg = in.destination.index;
        if (in.opcode == D3DSIO_DEF && reg < static_cast<int>(m_ConstF.size()))
        {
            // The values are raw token bits, so they are copied and not converted: 0x3F800000
            // becomes 1.0.
            std::memcpy(m_ConstF[reg].v, in.values, sizeof(float) * 4);
            // A defined constant is a known value even if the device never set that register, so
            // reading it must not count as unset.
            m_ConstFSet[reg] = true;
        }
        else if (in.opcode == D3DSIO_DEFI && reg < 16)
        {
            // The cast restores the sign of the token: 0xFFFFFFFF becomes -1, as a loop's step may
            // need.
            for (int c = 0; c < 4; ++c)
                m_ConstI[reg][c] = static_cast<std::int32_t>(in.values[c]);
        }
        else if (in.opcode == D3DSIO_DEFB && reg < 16)
            m_ConstB[reg] = in.values[0] != 0;
        else if (in.opcode == D3DSIO_LABEL && !in.sources.empty())
            m_Labels.emplace_back(in.sources[0].index, &in - code.data());
    }
    // Kept as a flag because a constructor cannot return failure; Execute tests it and reports the
    // error on each run.
    m_BlocksMatch = MatchBlocks();
    // Temporaries beyond the highest one named are never read or written; nor are the
    // inputs and texture coordinates not named.
    int highest = -1;
    // Notes the register one parameter names, so that Run clears and loads no more than the
    // program can reach.
    auto note = [this, &highest](const ShaderParameter& p) {
        auto bit = [&p](int count) {
            // A relative parameter may reach any register, so it marks the whole file: v[aL] sets
            // all 16 bits, a plain v2 only bit 2. An index outside the file sets none.
            return p.relative ? 0xFFFFu : p.index >= 0 && p.index < count ? 1u << p.index : 0u;
        };
        // Held to 31, the last of the 32 temporaries, because Run clears m_TempsUsed registers of
        // that array.
        if (p.type == D3DSPR_TEMP)
            highest = p.relative ? 31 : std::max(highest, std::min(p.index, 31));
        else if (p.type == D3DSPR_INPUT)
            m_InputsNamed |= bit(16);
        else if (p.type == D3DSPR_TEXTURE && !m_Vertex)
            m_TexturesNamed |= bit(8);
    };
    for (const ShaderInstruction& in : code)
    {
        // Destinations count too, since texkill reads its destination parameter. An instruction
        // without one notes the default parameter, type 0 and index 0, which is r0 and is cleared
        // anyway.
        note(in.destination);
        for (const ShaderParameter& source : in.sources)
            note(source);
    }
    // A program without flow control runs straight through; its declarations need no step.
    m_Straight = true;
    for (const ShaderInstruction& in : code)
    {
        // One flow-control instruction is enough to send the whole program through Step, since its
        // order is then known only while it runs.
        switch (in.opcode)
        {
            case D3DSIO_REP: case D3DSIO_LOOP: case D3DSIO_ENDREP: case D3DSIO_ENDLOOP: case D3DSIO_BREAK:
            case D3DSIO_BREAKC: case D3DSIO_BREAKP: case D3DSIO_IF: case D3DSIO_IFC: case D3DSIO_ELSE:
            case D3DSIO_ENDIF: case D3DSIO_CALL: case D3DSIO_CALLNZ: case D3DSIO_RET: case D3DSIO_LABEL:
                m_Straight = false;
                break;
            case D3DSIO_DCL: case D3DSIO_DEF: case D3DSIO_DEFI: case D3DSIO_DEFB:
                ++m_Declarations;
                break;
            default:
                break;
        }
    }
    // Register files the program writes are cleared before each run; the others stay
    // as constructed, zero.
    for (const ShaderInstruction& in : code)
    {
        // One bit for each register type, the mask keeping the shift below the width of the word.
        if (in.hasDestination)
            m_WrittenFiles |= 1u << (in.destination.type & 31);
    }
    // Turns the masks into short index lists, so that Run loops over the named registers alone:
    // mask 5 gives the list 0, 2.
    for (int i = 0; i < 16; ++i)
    {
        if ((m_InputsNamed & (1u << i)) != 0)
            m_NamedInputs[m_NamedInputCount++] = i;
        if (i < 8 && (m_TexturesNamed & (1u << i)) != 0)
            m_NamedTextures[m_NamedTextureCount++] = i;
    }
    // r0 at least: 1.x pixel shaders hand it on as their colour.
    m_TempsUsed = std::max(highest + 1, 1);
    if (m_PixelOne)
    {
        // 1.x pixel shaders read constants held in [-1, 1], as ReadRaw gives them.
        m_ConstFHeld = m_ConstF;
        // Must follow the def pass above, so that the program's own constants are held too. NaN is
        // tested first because clamping would let it through.
        for (Vec4& constant : m_ConstFHeld)
            for (int c = 0; c < 4; ++c)
                constant[c] = std::isnan(constant[c]) ? 0.0f : std::clamp(constant[c], -1.0f, 1.0f);
    }
    // Comes last, when constants and register lists are final. Execute makes the same test on
    // m_Straight, so bound steps exist whenever RunStraight is called.
    if (m_Straight)
        BindSteps();
}

// One run on the inputs of `run`, its results published there.
bool Machine::Run(ShaderRun& run)
{
    // Constant reads, sampling, kills and results reach the caller's record through this pointer,
    // so it must be set before any of them.
    m_Run = &run;
    // Every register but the constants and inputs starts as zero on each run.
    std::fill(m_Temp, m_Temp + m_TempsUsed, Vec4());
    if (Writes(D3DSPR_RASTOUT))
        std::fill(std::begin(m_Rast), std::end(m_Rast), Vec4());
    if (Writes(D3DSPR_ATTROUT))
        std::fill(std::begin(m_Attr), std::end(m_Attr), Vec4());
    if (Writes(D3DSPR_TEXCRDOUT))
        std::fill(std::begin(m_TexOut), std::end(m_TexOut), Vec4());
    if (Writes(D3DSPR_COLOROUT))
        std::fill(std::begin(m_ColorOut), std::end(m_ColorOut), Vec4());
    if (Writes(D3DSPR_DEPTHOUT))
        m_Depth = Vec4();
    std::memset(m_Address, 0, sizeof(m_Address));
    m_Loop = 0;
    // Emptied at the start and not at the end, because a run that failed inside a loop or a call
    // leaves its entries behind.
    m_Frames.clear();
    m_Calls.clear();
    m_Returned = false;
    // The input and texture coordinate registers the program names (no other is read).
    for (int k = 0; k < m_NamedInputCount; ++k)
        std::memcpy(m_Input[m_NamedInputs[k]].v, run.inputs[m_NamedInputs[k]], sizeof(float) * 4);
    if (!m_Vertex)
    {
        for (int k = 0; k < m_NamedTextureCount; ++k)
            std::memcpy(m_Texture[m_NamedTextures[k]].v, run.textureCoordinates[m_NamedTextures[k]], sizeof(float) * 4);
        if (m_PixelOne)
        {
            // Colours reach 1.x pixel shaders in [0, 1].
            for (int i = 0; i < 2; ++i)
                m_Input[i] = Vec4Of(ClampFloatLanes(LanesOf(m_Input[i]), 0.0f, 1.0f));
        }
    }
    const bool finished = Execute();
    // Also done after a failure, so the outputs then hold what the program had written before it
    // stopped.
    Publish();
    return finished;
}

// Runs the program to its end, to a ret outside any call, or to a failure. A straight program
// finishes in RunStraight, and setting pc to count then skips the loop.
bool Machine::Execute()
{
    const auto& code = m_Shader.instructions;
    if (!m_BlocksMatch)
        return Fail("unmatched flow control");
    int pc = 0;
    const int count = static_cast<int>(code.size());
    if (m_Straight)
    {
        if (!RunStraight())
            return false;
        pc = count;
    }
    while (pc < count)
    {
        // Each loop is bounded on its own, but nested loops multiply, so the total is bounded
        // here. A co-issued pair counts as one step.
        if (++m_Run->instructionsExecuted > kMaxExecuted)
            return Fail("too many instructions executed");
        // The default is to fall through; Step replaces it for jumps and co-issued pairs.
        int next = pc + 1;
        if (!Step(pc, next))
            return false;
        // Stops before the bodies of labelled subroutines, which would otherwise run as if they
        // were part of the main program.
        if (m_Returned)
            break;
        pc = next;
    }
    // The 1.x result is r0, as these programs have no colour output register. A failed run returns
    // earlier and does not get here.
    if (m_PixelOne)
        m_Run->colorOut[0][0] = m_Temp[0][0], m_Run->colorOut[0][1] = m_Temp[0][1],
        m_Run->colorOut[0][2] = m_Temp[0][2], m_Run->colorOut[0][3] = m_Temp[0][3];
    return true;
}

// Gives false so that callers can return it directly; the failure then travels through Step and
// Execute up to Run.
bool Machine::Fail(const std::string& why)
{
    m_Run->error = why;
    return false;
}

// Pairs each opening flow instruction with its else, end or loop end.
bool Machine::MatchBlocks()
{
    const auto& code = m_Shader.instructions;
    // For an if at 2, an else at 5 and an endif at 9, the entries become 2 to 5, 5 to 9 and 9 to
    // 5. A loop and its end point at each other.
    m_Match.assign(code.size(), -1);
    std::vector<int> open;
    for (int i = 0; i < static_cast<int>(code.size()); ++i)
    {
        const DWORD op = code[i].opcode;
        if (op == D3DSIO_IF || op == D3DSIO_IFC || op == D3DSIO_LOOP || op == D3DSIO_REP)
            open.push_back(i);
        else if (op == D3DSIO_ELSE)
        {
            if (open.empty())
                return false;
            m_Match[open.back()] = i;
            // The else takes the place of its if on the stack, so that the endif pairs with the
            // else.
            open.back() = i;
        }
        else if (op == D3DSIO_ENDIF || op == D3DSIO_ENDLOOP || op == D3DSIO_ENDREP)
        {
            if (open.empty())
                return false;
            m_Match[open.back()] = i;
            m_Match[i] = open.back();
            open.pop_back();
        }
    }
    // A block left open would keep -1 in m_Match, and the jumps, which add 1, would go back to
    // instruction 0.
    return open.empty();
}

// Gives a register type's storage and length. Callers must test the index against count and not
// only the pointer for null: the texture type in a vertex program gives a pointer with a count of
// 0.
Vec4* Machine::RegisterFile(DWORD type, int& count)
{
    switch (type)
    {
        case D3DSPR_TEMP: count = 32; return m_Temp;
        case D3DSPR_INPUT: count = 16; return m_Input;
        case D3DSPR_TEXTURE: count = m_Vertex ? 0 : 8; return m_Texture;
        case D3DSPR_RASTOUT: count = 3; return m_Rast;
        case D3DSPR_ATTROUT: count = 2; return m_Attr;
        case D3DSPR_TEXCRDOUT: count = m_Vertex ? 8 : 0; return m_TexOut;
        case D3DSPR_COLOROUT: count = 4; return m_ColorOut;
        case D3DSPR_DEPTHOUT: count = 1; return &m_Depth;
        default: count = 0; return nullptr;
    }
}

// The amount added to a register index: c4[a0.x] with a0.x at 3 reads c7. It can be negative, so
// ReadRaw and Write test the sum against 0 as well as against the file's length.
int Machine::RelativeOffset(const ShaderParameter& p) const
{
    if (!p.relative)
        return 0;
    if (p.relativeType == D3DSPR_LOOP)
        return m_Loop;
    return m_Address[p.relativeComponent & 3];
}

// Reads a register as it stands, before swizzle and modifier. Each read outside its file returns
// the untouched zero value. Integers and booleans become floats, so that all operands have one
// type.
Vec4 Machine::ReadRaw(const ShaderParameter& p)
{
    Vec4 value;
    const long index = static_cast<long>(p.index) + RelativeOffset(p);
    if (index < 0)
        return value;
    if (p.type == D3DSPR_CONST)
    {
        if (index >= static_cast<long>(m_ConstF.size()))
            return value;
        // Counted after the range test, so a read past the end of the file gives 0 without being
        // counted.
        if (!m_ConstFSet[index])
            ++m_Run->unsetConstantReads;
        value = m_ConstF[index];
        // 1.x pixel shaders hold constants in [-1, 1] like every other value.
        if (m_PixelOne)
            for (int c = 0; c < 4; ++c)
                value[c] = std::isnan(value[c]) ? 0.0f : std::clamp(value[c], -1.0f, 1.0f);
        return value;
    }
    if (p.type == D3DSPR_CONSTINT)
    {
        if (index < 16)
            for (int c = 0; c < 4; ++c)
                value[c] = static_cast<float>(m_ConstI[index][c]);
        return value;
    }
    if (p.type == D3DSPR_CONSTBOOL)
    {
        // All four components get the same value, so an if or callnz finds it whatever the
        // swizzle.
        if (index < 16)
            value[0] = value[1] = value[2] = value[3] = m_ConstB[index] ? 1.0f : 0.0f;
        return value;
    }
    // Direct3D gives the address and texture register types the same number, so only the kind of
    // program tells a0 from t0.
    if (p.type == D3DSPR_ADDR && m_Vertex)
    {
        for (int c = 0; c < 4; ++c)
            value[c] = static_cast<float>(m_Address[c]);
        return value;
    }
    if (p.type == D3DSPR_LOOP)
    {
        value[0] = value[1] = value[2] = value[3] = static_cast<float>(m_Loop);
        return value;
    }
    int count = 0;
    Vec4* file = RegisterFile(p.type, count);
    // Covers both types without a file of their own and indices past the end.
    if (file == nullptr || index >= count)
        return value;
    return file[index];
}

// The register a source names directly (temporaries, inputs, texture coordinates and
// constants of programs other than 1.x pixel shaders, read without an index register);
// null for every other read, which ReadRaw makes.
const Vec4* Machine::DirectRegister(const ShaderParameter& p) const
{
    if (p.relative || p.index < 0)
        return nullptr;
    switch (p.type)
    {
        case D3DSPR_TEMP: return p.index < 32 ? &m_Temp[p.index] : nullptr;
        case D3DSPR_INPUT: return p.index < 16 ? &m_Input[p.index] : nullptr;
        case D3DSPR_TEXTURE: return !m_Vertex && p.index < 8 ? &m_Texture[p.index] : nullptr;
        case D3DSPR_CONST:
            // Unset reads are counted in ReadRaw alone, so when the caller gave a set list,
            // constants have to take that path.
            if (m_CountUnsetReads || p.index >= static_cast<int>(m_ConstF.size()))
                return nullptr;
            // The held copy has the values ReadRaw would compute for a 1.x pixel shader, so both
            // paths give the same result.
            return m_PixelOne ? &m_ConstFHeld[p.index] : &m_ConstF[p.index];
        default: return nullptr;
    }
}

// Reads an operand, directly from its register where possible. rowOffset serves matrix
// instructions, whose operand names only the first row: offset 2 on c4 reads c6.
Vec4 Machine::Read(const ShaderParameter& p, int rowOffset)
{
    const Vec4* direct = rowOffset == 0 ? DirectRegister(p) : nullptr;
    Vec4 raw;
    if (direct != nullptr)
        raw = *direct;
    else
    {
        // Works on a copy, as the parameter belongs to the decoded shader and is used again by
        // later runs.
        ShaderParameter shifted = p;
        shifted.index += rowOffset;
        raw = ReadRaw(shifted);
    }
    return Swizzled(raw, p.swizzle, p.sourceModifier);
}

// A register's value as a source reads it: swizzled, then through its modifier.
Vec4 Machine::Swizzled(const Vec4& raw, DWORD swizzle, DWORD modifier)
{
    return Vec4Of(SwizzledLanes(raw, swizzle, modifier));
}

// A result as its destination takes it: shifted, saturated, and held in [-1, 1] by
// 1.x pixel shaders.
Vec4 Machine::Modified(const Vec4& result, int shift, bool saturate) const
{
    // Turns the signed shift into a factor: 1 gives 2, -1 gives 0.5.
    const float scale = shift == 0 ? 1.0f : std::ldexp(1.0f, shift);
    // Without a shift, saturation or the 1.x range the value is written as computed.
    const bool modified = shift != 0 || saturate || m_PixelOne;
    return modified ? Vec4Of(ModifiedLanes(LanesOf(result), scale, saturate)) : result;
}

// Stores a computed result after its modifiers, in the components the mask names. Callers test
// pending.write first, since instructions such as nop and texkill have nothing to store.
void Machine::Write(const Pending& pending)
{
    const ShaderParameter& d = *pending.destination;
    const Vec4 value = Modified(pending.value, d.shift, (d.resultModifier & 1) != 0);
    // Address registers are integers kept outside the float files, so they are handled before
    // RegisterFile is asked.
    if (d.type == D3DSPR_ADDR && m_Vertex)
    {
        for (int c = 0; c < 4; ++c)
        {
            if ((d.mask & (1u << c)) != 0)
                m_Address[c] = pending.write ? ToInteger(value[c]) : m_Address[c];
        }
        return;
    }
    if (d.type == D3DSPR_PREDICATE)
        return;
    int count = 0;
    Vec4* file = RegisterFile(d.type, count);
    const long index = static_cast<long>(d.index) + RelativeOffset(d);
    // A relative write that lands outside the file is dropped, the counterpart of reads there
    // giving 0.
    if (file == nullptr || index < 0 || index >= count)
        return;
    for (int c = 0; c < 4; ++c)
    {
        // Components outside the mask keep their earlier values: mask 5 changes x and z only.
        if ((d.mask & (1u << c)) != 0)
            file[index][c] = value[c];
    }
    if (m_Vertex)
    {
        // Bits 0 to 2 stand for the three RASTOUT registers, 3 and 4 for the colours, 5 to 12 for
        // the texture coordinates: writing oT2 sets 32 << 2, which is 128.
        if (d.type == D3DSPR_RASTOUT)
            m_Run->written |= 1u << index;
        else if (d.type == D3DSPR_ATTROUT)
            m_Run->written |= 8u << index;
        else if (d.type == D3DSPR_TEXCRDOUT)
            m_Run->written |= 32u << index;
    }
}

void Machine::Sample(int sampler, const Vec4& coordinates, float bias, Vec4& out)
{
    // Cleared first, so that a run without a sampler callback reads zeros.
    out = Vec4();
    if (m_Run->sampler)
        m_Run->sampler(sampler, coordinates.v, bias, out.v);
}

// A 1.x fetch: sampler `unit` at texture coordinate `unit` as interpolated, the texel
// held in [0, 1].
void Machine::SampleUnit(int unit, Vec4& out)
{
    Vec4 coordinates;
    // Taken from the run and not from m_Texture, because a tex instruction writes its texel over
    // tN.
    std::memcpy(coordinates.v, m_Run->textureCoordinates[unit], sizeof(float) * 4);
    Sample(unit, coordinates, 0.0f, out);
    out = Vec4Of(ClampFloatLanes(LanesOf(out), 0.0f, 1.0f));
}

// A 2.0 fetch (texld, texldp, texldb by its controls) at the coordinates read.
void Machine::SampleAt(int sampler, Vec4 coordinates, DWORD controls, Vec4& out)
{
    float bias = 0.0f;
    if ((controls & D3DSI_TEXLD_PROJECT) != 0)
    {
        // Coordinates (2, 4, 6, 2) become (1, 2, 3, 2). The loop stops before w, which is the
        // divisor, and works on a copy, so the source register is unchanged.
        for (int i = 0; i < 3; ++i)
            coordinates[i] /= coordinates[3];
    }
    else if ((controls & D3DSI_TEXLD_BIAS) != 0)
        bias = coordinates[3];
    Sample(sampler, coordinates, bias, out);
}

bool Machine::Compare(DWORD controls, float a, float b)
{
    // The comparison sits in the token's opcode-specific bits, still in place in controls, so it
    // is shifted down first. With a NaN operand only NE holds.
    switch (controls >> D3DSP_OPCODESPECIFICCONTROL_SHIFT)
    {
        case D3DSPC_GT: return a > b;
        case D3DSPC_EQ: return a == b;
        case D3DSPC_GE: return a >= b;
        case D3DSPC_LT: return a < b;
        case D3DSPC_NE: return a != b;
        case D3DSPC_LE: return a <= b;
        default: return false;
    }
}

// Computes an arithmetic or texture instruction's result from the operands `read`
// gives; false when it does not run.
template <class Reader>
bool Machine::Compute(const ShaderInstruction& in, const Reader& read, Pending& out)
{
    const auto& s = in.sources;
    Vec4 r;
    // Points into the instruction, so a Pending is usable only while the decoded shader lives.
    out.destination = &in.destination;
    out.write = in.hasDestination;
    // Applies f component by component. Absent operands are zeros, which lets instructions with
    // one, two or three sources share one form.
    auto each = [&](auto f) {
        const Vec4 a = s.size() > 0 ? read.Source(0) : Vec4();
        const Vec4 b = s.size() > 1 ? read.Source(1) : Vec4();
        const Vec4 c = s.size() > 2 ? read.Source(2) : Vec4();
        for (int i = 0; i < 4; ++i)
            r[i] = f(a[i], b[i], c[i]);
    };
    // Scalar results fill all four components; the destination's mask chooses among them in Write.
    auto replicate = [&](float x) {
        for (int i = 0; i < 4; ++i)
            r[i] = x;
    };
    switch (in.opcode)
    {
        case D3DSIO_MOV: each(kMove);
            // Floors before Write makes an integer of it: -1.5 gives -2, where plain truncation
            // would give -1. Infinities and NaN become 0.
            if (m_Vertex && in.destination.type == D3DSPR_ADDR)
            {
                // vs_1_1 loads a0 by mov, flooring.
                for (int i = 0; i < 4; ++i)
                    r[i] = std::isfinite(r[i]) ? std::floor(r[i]) : 0.0f;
            }
            break;
        case D3DSIO_MOVA:
            // Rounds to the nearest integer with halves going up: 1.5 gives 2 and -1.5 gives -1.
            each([](float a, float, float) { return std::isfinite(a) ? std::floor(a + 0.5f) : 0.0f; });
            break;
        case D3DSIO_ADD: each(kAdd); break;
        case D3DSIO_SUB: each(kSubtract); break;
        case D3DSIO_MUL: each(kMultiply); break;
        case D3DSIO_MAD: each(kMultiplyAdd); break;
        case D3DSIO_LRP: each(kInterpolate); break;
        case D3DSIO_MIN: each(kMinimum); break;
        case D3DSIO_MAX: each(kMaximum); break;
        case D3DSIO_SLT: each([](float a, float b, float) { return a < b ? 1.0f : 0.0f; }); break;
        case D3DSIO_SGE: each([](float a, float b, float) { return a >= b ? 1.0f : 0.0f; }); break;
        // Measured from the floor, so the result is not negative for negative input either: -0.25
        // gives 0.75.
        case D3DSIO_FRC: each([](float a, float, float) { return a - std::floor(a); }); break;
        case D3DSIO_ABS: each([](float a, float, float) { return std::fabs(a); }); break;
        case D3DSIO_SGN:
            each([](float a, float, float) { return a > 0.0f ? 1.0f : a < 0.0f ? -1.0f : 0.0f; });
            break;
        case D3DSIO_CMP: each(kCompare); break;
        case D3DSIO_CND: each(kCondition); break;
        case D3DSIO_DP3: replicate(DotN(read.Source(0), read.Source(1), 3)); break;
        case D3DSIO_DP4: replicate(DotN(read.Source(0), read.Source(1), 4)); break;
        case D3DSIO_DP2ADD: replicate(DotN(read.Source(0), read.Source(1), 2) + read.Source(2)[0]); break;
        case D3DSIO_RCP:
        {
            // Scalar instructions read component 3 after the swizzle. A source written as .x has x
            // in all four places, so this is the component it names.
            const float x = read.Source(0)[3];
            replicate(x == 1.0f ? 1.0f : 1.0f / x);
            break;
        }
        case D3DSIO_RSQ:
        {
            // The sign is dropped before the root, which would otherwise give NaN: -4 gives 0.5.
            const float x = std::fabs(read.Source(0)[3]);
            replicate(x == 1.0f ? 1.0f : 1.0f / std::sqrt(x));
            break;
        }
        case D3DSIO_EXP: replicate(std::exp2(read.Source(0)[3])); break;
        case D3DSIO_LOG:
        {
            const float x = std::fabs(read.Source(0)[3]);
            replicate(x == 0.0f ? -std::numeric_limits<float>::infinity() : std::log2(x));
            break;
        }
        case D3DSIO_EXPP:
        {
            const float x = read.Source(0)[3];
            if (ShaderMajorVersion(m_Shader.version) >= 2)
                replicate(std::exp2(x));
            else
            {
                const float whole = std::floor(x);
                // The 1.x form gives partial terms: for x = 2.5 it is 4, 0.5, about 5.657 and 1.
                r[0] = std::exp2(whole), r[1] = x - whole, r[2] = std::exp2(x), r[3] = 1.0f;
            }
            break;
        }
        case D3DSIO_LOGP:
        {
            const float x = std::fabs(read.Source(0)[3]);
            const float l = x == 0.0f ? -std::numeric_limits<float>::infinity() : std::log2(x);
            // Zero and non-finite values have no usable exponent and mantissa, so they take the
            // replicated form in 1.x too.
            if (ShaderMajorVersion(m_Shader.version) >= 2 || x == 0.0f || !std::isfinite(x))
                replicate(l);
            else
            {
                int exponent = 0;
                const float mantissa = std::frexp(x, &exponent);
                // frexp gives a mantissa in [0.5, 1), so the exponent drops by one and the
                // mantissa doubles: 10 is 0.625 * 16, which becomes exponent 3 and mantissa 1.25.
                r[0] = static_cast<float>(exponent - 1), r[1] = mantissa * 2.0f, r[2] = l, r[3] = 1.0f;
            }
            break;
        }
        case D3DSIO_POW:
            // The base loses its sign because pow gives NaN for a negative base with a fractional
            // exponent.
            replicate(std::pow(std::fabs(read.Source(0)[3]), read.Source(1)[3]));
            break;
        case D3DSIO_LIT:
        {
            const Vec4 a = read.Source(0);
            const float power = std::clamp(a[3], -127.9961f, 127.9961f);
            r[0] = 1.0f;
            r[1] = a[0] > 0.0f ? a[0] : 0.0f;
            // Needs both x and y above 0. A source with x 0.5, y 0.5 and w 2 gives (1, 0.5, 0.25,
            // 1); one with x at -1 gives (1, 0, 0, 1).
            r[2] = a[0] > 0.0f && a[1] > 0.0f ? std::pow(a[1], power) : 0.0f;
            r[3] = 1.0f;
            break;
        }
        case D3DSIO_DST:
        {
            const Vec4 a = read.Source(0);
            const Vec4 b = read.Source(1);
            // Meant for distance terms: with d squared in a's y and z, and 1/d in b's y and w, the
            // result is (1, d, d squared, 1/d).
            r[0] = 1.0f, r[1] = a[1] * b[1], r[2] = a[2], r[3] = b[3];
            break;
        }
        case D3DSIO_CRS:
        {
            const Vec4 a = read.Source(0);
            const Vec4 b = read.Source(1);
            r[0] = a[1] * b[2] - a[2] * b[1];
            r[1] = a[2] * b[0] - a[0] * b[2];
            r[2] = a[0] * b[1] - a[1] * b[0];
            break;
        }
        case D3DSIO_NRM:
        {
            const Vec4 a = read.Source(0);
            // The length comes from x, y and z, yet w is divided by it as well: (3, 0, 4, 10)
            // gives (0.6, 0, 0.8, 2).
            const float length = std::sqrt(DotN(a, a, 3));
            for (int i = 0; i < 4; ++i)
                r[i] = a[i] / length;
            break;
        }
        case D3DSIO_SINCOS:
        {
            const float x = read.Source(0)[3];
            // For a temporary, z and w start from the destination's present content, so a full
            // write mask leaves them as they were.
            r = in.destination.type == D3DSPR_TEMP ? read.Destination() : read.Source(0);
            r[0] = std::cos(x), r[1] = std::sin(x);
            break;
        }
        case D3DSIO_M4x4: case D3DSIO_M4x3: case D3DSIO_M3x4: case D3DSIO_M3x3: case D3DSIO_M3x2:
        {
            // width is the number of components in each dot product, rows the number of products.
            // m4x3 with a matrix at c4 takes four-component products with c4, c5 and c6, and
            // leaves w at 0.
            const int width = in.opcode == D3DSIO_M4x4 || in.opcode == D3DSIO_M4x3 ? 4 : 3;
            const int rows = in.opcode == D3DSIO_M4x4 || in.opcode == D3DSIO_M3x4 ? 4
                             : in.opcode == D3DSIO_M3x2                             ? 2
                                                                                    : 3;
            const Vec4 a = read.Source(0);
            for (int i = 0; i < rows; ++i)
                r[i] = DotN(a, read.Source(1, i), width);
            break;
        }
        case D3DSIO_TEX:
        {
            // tex tN fetches from sampler N at texture coordinate N.
            if (m_PixelOne)
                SampleUnit(in.destination.index & 7, r);
            else
                SampleAt(s[1].index, read.Source(0), in.controls, r);
            break;
        }
        case D3DSIO_TEXCOORD:
        {
            const int unit = in.destination.index & 7;
            // Read from the run as in SampleUnit, so an earlier write to tN does not change the
            // result.
            for (int i = 0; i < 3; ++i)
                r[i] = std::clamp(m_Run->textureCoordinates[unit][i], 0.0f, 1.0f);
            r[3] = 1.0f;
            break;
        }
        case D3DSIO_TEXKILL:
        {
            // texkill has its operand in the destination place, so it is read from there and
            // nothing is written back.
            const Vec4 value = read.DestinationRaw();
            // One negative component among x, y and z is enough. The flag is only ever raised
            // here, so several texkills add up, and the program runs on.
            for (int i = 0; i < 3; ++i)
                m_Run->killed = m_Run->killed || value[i] < 0.0f;
            out.write = false;
            break;
        }
        case D3DSIO_NOP: out.write = false; break;
        default: return Fail(std::string("instruction ") + std::to_string(in.opcode) + " is not run by the stand-in");
    }
    out.value = r;
    return true;
}

// Executes the instruction at pc. next arrives as pc + 1. Entries of m_Match are used without a
// test because Execute refuses programs whose blocks do not pair.
bool Machine::Step(int pc, int& next)
{
    const auto& code = m_Shader.instructions;
    const ShaderInstruction& in = code[pc];
    switch (in.opcode)
    {
        // The constructor has already applied the definitions and recorded the labels, so nothing
        // is left to do here.
        case D3DSIO_DCL: case D3DSIO_DEF: case D3DSIO_DEFI: case D3DSIO_DEFB: case D3DSIO_LABEL: return true;
        case D3DSIO_REP: case D3DSIO_LOOP:
        {
            // loop names aL first and its integer constant second; rep has the constant alone.
            const ShaderParameter& counter = in.sources[in.opcode == D3DSIO_LOOP ? 1 : 0];
            const long index = counter.index;
            const int* values = index < 16 ? m_ConstI[index] : nullptr;
            const int iterations = values == nullptr ? 0 : std::clamp(values[0], 0, kMaxLoopIterations);
            if (iterations == 0)
            {
                // Jumps past the end instruction itself, which would otherwise look for a frame
                // that was never pushed.
                next = m_Match[pc] + 1;
                return true;
            }
            // Keeps the outer value of m_Loop, since nested loops share that one register and the
            // end or a break must put it back.
            Frame frame{pc, iterations, 0, m_Loop, in.opcode == D3DSIO_LOOP};
            if (frame.isLoop)
            {
                // An integer constant of (3, 10, 2) makes three passes with aL at 10, 12 and 14.
                m_Loop = values[1];
                frame.step = values[2];
            }
            m_Frames.push_back(frame);
            return true;
        }
        case D3DSIO_ENDREP: case D3DSIO_ENDLOOP:
        {
            if (m_Frames.empty())
                return Fail("loop end without its loop");
            Frame& frame = m_Frames.back();
            if (--frame.remaining > 0)
            {
                if (frame.isLoop)
                    m_Loop += frame.step;
                // Goes to the instruction after the head; running the head again would push a
                // second frame.
                next = frame.head + 1;
                return true;
            }
            m_Loop = frame.savedLoop;
            m_Frames.pop_back();
            return true;
        }
        case D3DSIO_BREAK: case D3DSIO_BREAKC: case D3DSIO_BREAKP:
        {
            bool taken = true;
            if (in.opcode == D3DSIO_BREAKC)
                taken = Compare(in.controls, Read(in.sources[0])[0], Read(in.sources[1])[0]);
            else if (in.opcode == D3DSIO_BREAKP)
                taken = false;
            if (taken)
            {
                if (m_Frames.empty())
                    return Fail("break outside a loop");
                // A copy and not a reference, because pop_back destroys the entry before its head
                // is used below.
                const Frame frame = m_Frames.back();
                m_Loop = frame.savedLoop;
                m_Frames.pop_back();
                // Past the end instruction, because this loop's frame is already gone.
                next = m_Match[frame.head] + 1;
            }
            return true;
        }
        case D3DSIO_IF: case D3DSIO_IFC:
        {
            const bool holds = in.opcode == D3DSIO_IF
                                   ? Read(in.sources[0])[0] != 0.0f
                                   : Compare(in.controls, Read(in.sources[0])[0], Read(in.sources[1])[0]);
            // With the if at 2 and its else at 5, a failed test goes on at 6. Landing on the else
            // itself would skip the branch that should run.
            if (!holds)
                next = m_Match[pc] + 1;
            return true;
        }
        case D3DSIO_ELSE:
            // Reached from the taken branch: skip to the end.
            next = m_Match[pc] + 1;
            return true;
        case D3DSIO_ENDIF: return true;
        case D3DSIO_CALL: case D3DSIO_CALLNZ:
        {
            if (in.opcode == D3DSIO_CALLNZ && Read(in.sources[1])[0] == 0.0f)
                return true;
            // A subroutine may call itself, so the depth is bounded before another return position
            // is stored.
            if (m_Calls.size() >= kMaxCallDepth)
                return Fail("calls nested too deeply");
            for (const auto& label : m_Labels)
            {
                if (label.first == in.sources[0].index)
                {
                    m_Calls.push_back(pc + 1);
                    // The label entry holds the position of the label instruction, and the body
                    // starts right after it.
                    next = static_cast<int>(label.second) + 1;
                    return true;
                }
            }
            return Fail("call of a missing label");
        }
        case D3DSIO_RET:
            if (m_Calls.empty())
            {
                // Outside any call, ret ends the program; Execute sees the flag and leaves its
                // loop.
                m_Returned = true;
                return true;
            }
            next = m_Calls.back();
            m_Calls.pop_back();
            return true;
        default: break;
    }
    Pending first;
    if (!Compute(in, first))
        return false;
    // A co-issued pair reads its sources before either result is written.
    if (pc + 1 < static_cast<int>(code.size()) && code[pc + 1].coissue)
    {
        // The flag is on the second half of the pair. If the first writes r0.rgb and the second
        // reads r0.b, the second still gets the old value.
        Pending second;
        if (!Compute(code[pc + 1], second))
            return false;
        if (first.write)
            Write(first);
        if (second.write)
            Write(second);
        // Steps over the second half, which would otherwise run again on the new values.
        next = pc + 2;
        return true;
    }
    if (first.write)
        Write(first);
    return true;
}

void Machine::Publish()
{
    // The results of the program's kind: a pixel program has no vertex outputs, nor a
    // vertex program pixel ones.
    if (m_Vertex)
    {
        // The RASTOUT registers are position, fog and point size in this order, the last two using
        // only their x.
        std::memcpy(m_Run->position, m_Rast[0].v, sizeof(float) * 4);
        m_Run->fog = m_Rast[1][0];
        m_Run->pointSize = m_Rast[2][0];
        for (int i = 0; i < 2; ++i)
            std::memcpy(m_Run->colors[i], m_Attr[i].v, sizeof(float) * 4);
        for (int i = 0; i < 8; ++i)
            std::memcpy(m_Run->texcoords[i], m_TexOut[i].v, sizeof(float) * 4);
        return;
    }
    // The 1.x colour was already taken from r0 in Execute, and copying m_ColorOut would overwrite
    // it.
    if (!m_PixelOne)
    {
        for (int i = 0; i < 4; ++i)
            std::memcpy(m_Run->colorOut[i], m_ColorOut[i].v, sizeof(float) * 4);
    }
    m_Run->depth = m_Depth[0];
}

// The two readers Compute is used with: the interpreted steps' and the bound ones'.
template bool Machine::Compute<Machine::ParameterReader>(const ShaderInstruction&, const ParameterReader&, Pending&);
// A template defined in a source file can be used from others only for the types instantiated
// here, so a further reader needs its own line.
template bool Machine::Compute<Machine::BoundReader>(const ShaderInstruction&, const BoundReader&, Pending&);
} // namespace standin_shader_detail
