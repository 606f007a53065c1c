#pragma once
// The text snippets of Direct3D vertex shader assembly that fixed-function vertex shaders
// are built from, and the linker that joins a list of them into one vs_2_0 program:
// inputs declared, named values given temporary registers by their live ranges, scratch
// registers picked, texture units and constant registers filled in.

#include <cstdint>
#include <string>

// Vertex inputs a snippet reads.
enum VertexShaderInput
{
    kVSInputPosition = 1 << 0,
    kVSInputNormal = 1 << 1,
    kVSInputUV0 = 1 << 2,
    kVSInputUV1 = 1 << 3,
    kVSInputColor = 1 << 4,
};

// Constant groups a snippet reads; the device loads those the program needs.
enum VertexShaderNeeds
{
    kVSNeedsMVP = 0x1,           // c0-c3
    kVSNeedsModelview = 0x2,     // c4-c7
    kVSNeedsNormalMatrix = 0x4,  // c8-c10
    kVSNeedsTextureMatrices = 0x8, // c12 + 4 x unit onward
    kVSNeedsAmbientEmissive = 0x10, // c44
    kVSNeedsColorMaterialAmbient = 0x20, // c57
    kVSNeedsConstants = 0x40,    // c45 = (0, 4, 1, 0.5)
    kVSNeedsDiffuse = 0x80,      // c46
    kVSNeedsSpecular = 0x100,    // c47
    kVSNeedsLights = 0x200,      // c48, c60 onward, i0-i2
};

struct VertexShaderSnippet
{
    std::uint32_t inputMask;
    std::uint32_t needsMask;
    // Value-producing snippets that must come first: bit 0 CPOS, 1 CNOR, 2 VIEW, 3 REFL.
    std::uint32_t dependencyMask;
    // The text holds "$TMPARAM0" to "$TMPARAM3".
    bool hasParameters;
    int temporaryCount;
    // Value names separated by one blank; "$0" is the first word of the entry's data.
    const char* inputNames;
    const char* outputNames;
    const char* text;
};

enum VertexShaderSnippetID
{
    kSnippetPositionTransform,
    kSnippetObjectPosition,
    kSnippetCameraPosition,
    kSnippetCameraNormal,
    kSnippetViewVector,
    kSnippetReflection,
    kSnippetSphereMap,
    kSnippetUV0,
    kSnippetUV1,
    kSnippetCoordinateCopy,
    kSnippetTransform2,
    kSnippetTransform3,
    kSnippetVertexColor,
    kSnippetDiffuseStart,
    kSnippetDirectionalLights,
    kSnippetPointLights,
    kSnippetSpotLights,
    kSnippetDiffuseSpecularStart,
    kSnippetDirectionalLightsSpecular,
    kSnippetPointLightsSpecular,
    kSnippetSpotLightsSpecular,
    kSnippetColorFromMaterial,
    kSnippetSpecularOut,
    kSnippetSpecularOutByVertexColor,
    kSnippetDiffuseFromVertexColor,
    kSnippetAmbientDiffuseFromVertexColor,
    kSnippetAmbientFromVertexColor,
    kSnippetEmissionFromVertexColor,
    kSnippetWhite,
    kVertexShaderSnippetCount
};

const VertexShaderSnippet& GetVertexShaderSnippet(VertexShaderSnippetID id);

struct VertexShaderSnippetEntry
{
    const VertexShaderSnippet* snippet;
    // Null for none.
    const char* data;
    // -1 for none.
    int index;
};

class VertexShaderSnippetList
{
public:
    static constexpr int kMaxEntries = 32;

    // Appends the snippet after the snippets it depends on; nothing when the same snippet
    // with the same index and data is listed already, or when the list is full.
    void Add(const VertexShaderSnippet& snippet, const char* data, int index);

    int GetCount() const { return m_Count; }
    const VertexShaderSnippetEntry& GetEntry(int i) const { return m_Entries[i]; }

private:
    VertexShaderSnippetEntry m_Entries[kMaxEntries] = {};
    int m_Count = 0;
};

// Links the list into a vs_2_0 text in `output` and returns the ORed needs mask. Should
// the values need more than the twelve temporaries, the text is left empty (the assembler
// then refuses it) and the mask is 0.
std::uint32_t PatchVertexShaderText(const VertexShaderSnippetList& list, std::string& output);

// Every occurrence of the pattern replaced, scanning on after each inserted text.
void ReplaceAllOccurrences(std::string& text, const std::string& pattern, const std::string& replacement);
// The next name ("$", digits and capitals) from the cursor; the cursor moves past it and
// one separator. An empty result ends the list.
std::string NextSnippetToken(const char*& cursor);
