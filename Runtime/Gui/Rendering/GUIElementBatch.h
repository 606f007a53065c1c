#pragma once
// Gathers the geometry of GUI draws (the retained GUI's elements, the immediate GUI's
// textures and texts) that draw with the same state (shader, material or texture and what
// is bound on it, vertex layout, projection) and draws it with one set of passes from one
// chunk of the device's dynamic buffer. Geometry of one state is appended in the order the
// elements come, and states draw in the order their first elements came. An element whose
// footprint on the screen is known (GUIBatchState::footprintKnown) may join an earlier
// gathering of its state when nothing gathered after that one comes within a pixel of its
// footprint: drawn earlier, it then changes no pixel. Any other element keeps strict order:
// it joins only the last gathering, and a change of state draws everything gathered before
// it. Elements write their vertices already placed in the batch's space (the
// projection's, or the state's modelview for the immediate GUI), so that elements at
// different places share a draw.
//
// The vertex and index storage, and the text generator elements lay their text out with,
// are kept from batch to batch: drawing a frame allocates nothing once they have grown.

#include "Runtime/Filters/Misc/Font/TextGenerator.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Font;
class Material;
class PropertySheet;
class Shader;
class Texture;

// Where an element's vertices sit: pixels of the camera's rectangle (origin bottom left),
// the unit square of its viewport, or the space of the state's modelview matrix under the
// device's projection (where the immediate-mode GUI draws).
enum class GUIBatchSpace
{
    kPixels,
    kViewport,
    kMatrices,
};

// What the draw sets on the material before its passes: nothing, the texture as the GUI
// texture (BindGUITexture), or the texture and colour of a text ("_MainTex", "_Color").
enum class GUIBatchBinding
{
    kNone,
    kGUITexture,
    kTextTextureAndColor,
};

struct GUIBatchState
{
    Shader* shader = nullptr;
    int subShader = 0;
    int passCount = 0;
    // Set: each pass is set through the material with the shader. Null: the shader's own
    // passes with the property sheet active.
    Material* material = nullptr;
    // The texture the sheet binds (elements of one texture share the same sheet contents),
    // or the one the binding sets on the material.
    Texture* texture = nullptr;
    // Made active on the shader for the passes (null: its default sheet). Only whether
    // there is one is compared: the sheets of one texture bind the same.
    PropertySheet* sheet = nullptr;
    int channelMask = 0;
    // Set when every quad of the geometry lays the texture's texels one to one on whole
    // pixels: each pixel centre then falls on a texel centre, where bilinear filtering
    // returns the texel itself, and the draw samples the texture unfiltered, which gives
    // the same colours at a fraction of the cost on a software rasteriser. Not compared
    // by DrawsLike: geometry of states that differ here draws together, filtered.
    Texture* unfilteredTexture = nullptr;
    GUIBatchSpace space = GUIBatchSpace::kPixels;
    // The camera's pixel size, for the pixel projection.
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    // The modelview of kMatrices. The projection is the device's when the batch draws:
    // whoever changes it while geometry is gathered draws that first.
    Matrix4x4f modelview;
    // With a material: what the draw binds, the texture being the state's texture and the
    // colour the text's (compared for texts only).
    GUIBatchBinding binding = GUIBatchBinding::kNone;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    // Set for kMatrices when the projection lays the modelview's units one to one on the
    // viewport's pixels (the immediate GUI's pixel matrix): the element's footprint is then
    // the rectangle around its vertices under the modelview, cut by clipRect where clipped
    // is set (the material cuts its geometry there) and the modelview is the identity.
    // Not compared by DrawsLike.
    bool footprintKnown = false;
    bool clipped = false;
    Rectf clipRect;

    // Whether geometry of the two states may be drawn with one set of passes.
    bool DrawsLike(const GUIBatchState& other) const;
};

// What a text element resolves from its font and material references and the replacement
// shader: the same for every text of the same references while one layer draws.
struct GUITextResources
{
    std::int32_t fontID = 0;
    std::int32_t materialID = 0;
    Shader* replacementShader = nullptr;
    std::string replacementTag;
    Font* font = nullptr;
    Material* material = nullptr;
    Shader* shader = nullptr;
    int subShader = 0;
    int passCount = 0;
    // The font's texture when pixel-correct text of these resources may sample it
    // unfiltered (see GUIBatchState::unfilteredTexture); null when it may not.
    Texture* unfilterableTexture = nullptr;
};

// Whether the texture, drawn as the material's "_MainTex", is two-dimensional, sampled
// bilinearly at its stored size without mip maps, padding or a texture transform: drawn
// where every pixel centre falls on a texel centre, it may then be sampled unfiltered
// (GUIBatchState's unfilteredTexture).
bool CanSampleUnfiltered(const Texture& texture, const Material& material);
// Whether every text quad with an area has its corners on whole units and whole texels of a
// width x height texture, sides along the axes, and as many units as texels along each
// side (mirrored or not): drawn with units on whole pixels, every pixel centre it covers
// then samples a texel centre.
bool TextQuadsMapTexelsToPixels(const TextVertex* vertices, int vertexCount, float width, float height);

class GUIElementBatch
{
public:
    // 16-bit indices reach this many vertices.
    static constexpr int kMaxVertices = 65535;
    // Gatherings of different states kept at once; one more draws the oldest.
    static constexpr int kMaxGatherings = 8;
    // Footprints of single elements kept for one gathering; past that its elements are
    // judged by the rectangle around all of them.
    static constexpr int kMaxFootprints = 256;

    GUIElementBatch() = default;
    GUIElementBatch(const GUIElementBatch&) = delete;
    GUIElementBatch& operator=(const GUIElementBatch&) = delete;

    // Room for up to maxVertices vertices and maxIndices indices drawn with the state.
    // Indices are written from vertex 0 of the room: Commit moves them and decides where
    // the element joins. An element of unknown footprint whose state differs from the last
    // gathering's, or that does not fit there, draws everything gathered first; so does
    // one of more than one pass (passes of different elements must not interleave). False,
    // with nothing reserved, for more than kMaxVertices.
    bool Reserve(const GUIBatchState& state, int maxVertices, int maxIndices, void** vertices,
                 std::uint16_t** indices);
    // The amounts written into the last room.
    void Commit(int vertexCount, int indexCount);
    // What was written into the last room needs its texture filtered: the gathering it
    // joins draws filtered.
    void SampleFiltered() { m_Pending.unfilteredTexture = nullptr; }
    // Draws what was gathered, in order, and empties the batch.
    void Flush();

    // Scratch for laying out an element's text.
    TextGenerator& GetTextGenerator() { return m_TextGenerator; }

    // The resources kept for the references and replacement shader; null when none are.
    const GUITextResources* FindTextResources(std::int32_t fontID, std::int32_t materialID, Shader* replacementShader,
                                              const std::string& replacementTag) const;
    void KeepTextResources(const GUITextResources& resources);
    // Forgets the kept resources: objects may have gone since they were resolved. Every
    // layer's drawing begins with it.
    void ForgetResources() { m_HasTextResources = false; }
    // Draws made by Flush since the batch was made.
    int GetDrawnBatches() const { return m_DrawnBatches; }

private:
    // A rectangle in the modelview's space: [xMin, xMax] x [yMin, yMax].
    struct Footprint
    {
        float xMin = 0.0f;
        float yMin = 0.0f;
        float xMax = 0.0f;
        float yMax = 0.0f;
    };
    // Geometry of one state, drawn with one set of passes.
    struct Gathering
    {
        GUIBatchState state;
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint16_t> indices;
        int stride = 0;
        int vertexCount = 0;
        int indexCount = 0;
        // The elements' footprints while there are at most kMaxFootprints, and the rectangle
        // around them all; unbounded when an element's footprint is unknown.
        std::vector<Footprint> footprints;
        Footprint around;
        bool unbounded = false;
        // Set when the footprints outnumbered kMaxFootprints and were no longer kept.
        bool collapsed = false;

        bool Touches(const Footprint& footprint) const;
    };

    // The element's footprint from the vertices written into the room; false when it is
    // not known.
    bool FindFootprint(const std::uint8_t* vertices, int vertexCount, int stride, Footprint* footprint) const;
    // The gathering an element of the pending state with a known footprint (or none) joins,
    // searching back from the last while nothing gathered after it touches the footprint;
    // -1 for none.
    int FindGathering(const Footprint* footprint, int vertexCount) const;
    bool Fits(const Gathering& gathering, int vertexCount) const;
    // A new gathering of the pending state after the others, drawing the oldest when all
    // are in use.
    Gathering& StartGathering();
    void Append(Gathering& gathering, const std::uint8_t* vertices, const std::uint16_t* indices, int vertexCount,
                int indexCount, const Footprint* footprint);
    void Draw(const Gathering& gathering);

    std::vector<Gathering> m_Gatherings;
    int m_GatheringCount = 0;
    // The state of the last room, and where it was given: straight in the last gathering,
    // or in scratch storage copied where the element joins.
    GUIBatchState m_Pending;
    bool m_PendingInScratch = false;
    std::vector<std::uint8_t> m_ScratchVertices;
    std::vector<std::uint16_t> m_ScratchIndices;
    int m_PendingStride = 0;
    // The room of the last Reserve.
    int m_ReservedVertices = 0;
    int m_ReservedIndices = 0;
    int m_DrawnBatches = 0;
    TextGenerator m_TextGenerator;
    GUITextResources m_TextResources;
    bool m_HasTextResources = false;
};
