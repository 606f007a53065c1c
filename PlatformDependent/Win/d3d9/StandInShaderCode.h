#pragma once
// Direct3D 9 shader programs as token streams: the instruction table of the versions the
// stand-in knows (vs_1_1, vs_2_0, vs_3_0, ps_1_1, ps_2_0, ps_3_0), the register files
// each version has, the decoding of a token stream into instructions, and its
// validation against the version's registers, slots and an adapter's caps.

#include "PlatformDependent/Win/d3d9/StandInShaderTokens.h"

#include <string>
#include <vector>

// The shader versions, as bits of an instruction's availability.
enum ShaderVersionBit : unsigned
{
    kShaderVS11 = 1,
    kShaderVS20 = 2,
    kShaderVS30 = 4,
    kShaderPS11 = 8,
    kShaderPS20 = 16,
    kShaderPS30 = 32,
};

// The version bit of a version token; 0 for versions the stand-in does not know.
unsigned ShaderVersionBitOf(DWORD version);

// Texture instructions count against the texture slots of 1.x and 2.0 pixel shaders.
enum ShaderInstructionKind
{
    kShaderArithmetic,
    kShaderTexture,
    kShaderFlow,
    kShaderDeclaration,
};

struct ShaderInstructionInfo
{
    const char* name;
    DWORD opcode;
    int destinations;
    int sources;
    unsigned versions;
    ShaderInstructionKind kind;
    // Instruction slots the instruction takes.
    int slots;
};

// The row of a mnemonic (without modifiers) in a version; null when the version lacks it.
const ShaderInstructionInfo* FindShaderInstruction(const std::string& name, unsigned versionBit);
// The row of an opcode in a version. The opcode's source count can depend on the version
// (tex against texld, sincos), so the version picks the row.
const ShaderInstructionInfo* FindShaderInstruction(DWORD opcode, unsigned versionBit);

// How many registers of a type the version has; 0 when it has none. Constants of vertex
// shaders answer the version's least, which the caps may raise.
int ShaderRegisterCount(DWORD version, DWORD type);

struct ShaderParameter
{
    DWORD type = 0;
    int index = 0;
    // Write mask (bits 0-3) of a destination; swizzle (2 bits per component) of a source.
    DWORD mask = 0xF;
    DWORD swizzle = 0xE4;
    DWORD sourceModifier = D3DSPSM_NONE;
    DWORD resultModifier = 0;
    // Signed: 1 is x2, -1 is d2.
    int shift = 0;
    bool relative = false;
    // The address register of a relative read (type D3DSPR_ADDR or D3DSPR_LOOP) and the
    // component it reads.
    DWORD relativeType = D3DSPR_ADDR;
    int relativeComponent = 0;
};

struct ShaderInstruction
{
    DWORD opcode = 0;
    DWORD controls = 0;
    bool coissue = false;
    bool predicated = false;
    bool hasDestination = false;
    ShaderParameter destination;
    std::vector<ShaderParameter> sources;
    // dcl's usage token; def's, defi's and defb's values.
    DWORD declaration = 0;
    DWORD values[4] = {};
};

struct DecodedShader
{
    DWORD version = 0;
    std::vector<ShaderInstruction> instructions;
};

// Decodes a token stream up to its end token, reading no more than maxTokens. False with
// a message for a stream that does not decode (unknown version or opcode, parameters
// past the end, a missing end token).
bool DecodeShaderTokens(const DWORD* tokens, std::size_t maxTokens, DecodedShader& out, std::string& error);

// Checks a decoded program as shader creation does: registers inside the version's files
// (constants of vertex shaders against maxVertexConstants), write masks and modifiers the
// version allows, declarations, loop nesting and the version's instruction slots.
bool ValidateShader(const DecodedShader& shader, int maxVertexConstants, std::string& error);
