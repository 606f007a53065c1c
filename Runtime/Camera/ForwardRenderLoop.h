#pragma once
// The forward render loop: draws one camera's visible list. For every visible renderer
// and material it picks the shader and subshader (the material's own or a replacement),
// selects the lights that touch the object, queues one sort entry per pass to draw,
// sorts the entries by render queue, state and distance and draws them: base passes with
// ambient and vertex lights or with no lights, pixel-lit passes once per pixel light, and
// the render manager's callbacks between the queues. Each camera owns one loop whose
// buffers are reused from render to render, so a steady scene allocates nothing. The
// camera hands the loop its view; the loop never asks which camera is current.
//
// Shadowed pixel lights of the opaque queues get pixel-light groups: the first group's
// light draws in the main sequence with its shadows; the others draw their passes once
// the opaque queues are done.

#include "Runtime/Camera/CameraRenderView.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/Camera/ShadowSupport.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BaseRenderer;
class Light;
class Material;
class RenderTexture;
class Pass;
class Shader;
struct VisibleRecord;

// How often a pass is drawn for one object.
enum PassKind
{
    kPassNotDrawn = 0,
    // Once, with the object's vertex lights.
    kPassWithVertexLights = 1,
    // Once, with every vertex light off.
    kPassWithoutLights = 2,
    // Once per pixel light.
    kPassPerPixelLight = 3,
};

// The pass kind of a pass light mode for an object with that many pixel and vertex lights.
int GetPassKind(int lightMode, int pixelLights, int vertexLights);

struct RenderObject
{
    Material* material;
    int renderQueue;
    int materialIndex;
    // Perspective: minus the squared distance to the camera; orthographic: view-space z.
    float sortDistance;
};

struct RenderObjectData
{
    Matrix4x4f worldToObject;
    Matrix4x4f objectToWorld;
    Vector4f objectSpaceCameraPosition;
    ColorRGBAf color;
    ColorRGBAf specularColor;
    VisibleRecord* record;
    Shader* shader;
    int subShader;
    // Where the object's lights start in the loop's light entries.
    int lightOffset;
    ObjectLightListHeader lights;
};

struct RenderSortEntry
{
    // Key bits 0-7 pass index, 8-15 pass kind, 16-18 the light-texture counts the pass
    // accepts (bit n: n light textures), 24 the first pass queued for the render object.
    static constexpr std::uint32_t kFirstPassBit = 1u << 24;

    int renderObject;
    std::uint32_t key;

    int GetPass() const { return static_cast<int>(key & 0xFF); }
    int GetKind() const { return static_cast<int>((key >> 8) & 0xFF); }
    int GetAcceptedLightTextures() const { return static_cast<int>((key >> 16) & 0x7); }
    bool IsFirstPass() const { return (key & kFirstPassBit) != 0; }
};

// The light-entry flags the loop ORs into an object's pixel lights.
enum
{
    // The light draws in its own pixel-light group, not in the main sequence.
    kLightDrawnInGroup = 0x100,
    // The light is the main shadowed light, drawn in the main sequence with its shadows.
    kLightMainShadowed = 0x200,
};

// One shadow-casting pixel light of the opaque queues and the passes it lights.
struct PixelLightGroup
{
    Light* light = nullptr;
    MinMaxAABB bounds;
    std::vector<RenderSortEntry> entries;
};

// Grows a non-empty box by 0.01 on every side, so that receivers on its faces stay inside.
void WidenBounds(MinMaxAABB& bounds);

class ForwardRenderLoop
{
public:
    ForwardRenderLoop();
    ~ForwardRenderLoop();
    ForwardRenderLoop(const ForwardRenderLoop&) = delete;
    ForwardRenderLoop& operator=(const ForwardRenderLoop&) = delete;

    // Builds, sorts and draws the list as the camera's view sees it; the view outlives the
    // call.
    void Run(const std::vector<VisibleRecord*>& visibleList, const CameraRenderView& view);

    // What the last run queued, in drawing order.
    const std::vector<RenderObject>& GetRenderObjects() const { return m_RenderObjects; }
    const std::vector<RenderObjectData>& GetObjectData() const { return m_ObjectData; }
    const std::vector<RenderSortEntry>& GetMainQueue() const { return m_MainQueue; }
    int GetPixelLightGroupCount() const { return m_PixelLightGroupCount; }
    const PixelLightGroup& GetPixelLightGroup(int index) const { return m_PixelLightGroups[static_cast<std::size_t>(index)]; }

private:
    void QueueObject(VisibleRecord& record, const Vector3f& viewCenter, int pixelLightLimit, int qualityOptions);
    // Puts a pixel-lit pass of an opaque receiver into the groups of its shadow-casting
    // lights; true when it must still draw in the main sequence.
    bool QueueShadowedPass(const RenderSortEntry& entry, RenderObjectData& data, int programFlags);
    // Whether the light's shadows reach a pass of a shader with these program flags; what
    // depends on the light alone is worked out once per render.
    bool CastsShadowsHere(const Light& light, int programFlags);
    void SortQueue(std::vector<RenderSortEntry>& queue) const;
    void ExecuteSortedQueue(int groupCount);
    void RenderPixelLightPasses(bool softAllowed);
    void RenderLightPasses(PixelLightGroup& group, bool softAllowed);
    // The texture the light's receivers sample (its map, or the screen-space shadows of
    // more than one cascade), or null without shadows; the camera's target is set again.
    RenderTexture* PrepareLightShadows(Light& light, Matrix4x4f matrices[4], const MinMaxAABB& receiverBounds,
                                       const std::vector<RenderSortEntry>& receivers, bool softAllowed);
    RenderTexture* CollectScreenShadows(RenderTexture* shadowMap, Light& light, const Matrix4x4f matrices[4],
                                        const std::vector<RenderSortEntry>& receivers, bool softAllowed);
    // The object's ambient, built-in values and matrix before its passes; false when its
    // renderer has left the Scene.
    bool BeginObjectDraw(const RenderObject& object, const RenderObjectData& data);
    void ReleaseShadowTexture(RenderTexture*& texture);
    void DrawPass(const RenderSortEntry& entry, const RenderObjectData& data);
    void RunRenderCallbacksUpTo(int queue);

    std::vector<RenderObject> m_RenderObjects;
    std::vector<RenderObjectData> m_ObjectData;
    // Every object's pixel lights then vertex lights, one object after the other.
    std::vector<ObjectLightEntry> m_LightEntries;
    // Scratch space of the light selection.
    ObjectLightList m_ObjectLights;
    std::vector<ObjectLightEntry> m_LightScratch;
    std::vector<RenderSortEntry> m_MainQueue;
    // Groups beyond the count keep their storage for later renders.
    std::vector<PixelLightGroup> m_PixelLightGroups;
    int m_PixelLightGroupCount = 0;

    ShadowSupport m_ShadowSupport;
    bool m_ShadowSupportKnown = false;
    bool m_ShadowsOn = false;
    float m_ShadowDistance = 0.0f;
    const CameraRenderView* m_View = nullptr;
    // Per light seen in this render: the program flag its shadows need, 0 when it casts none
    // here.
    std::vector<std::pair<const Light*, int>> m_LightShadowFlags;
    ShadowCullData m_ShadowCullData;
    ShadowCasterList m_ShadowCasters;
    // The receivers in the order the screen-space collector draws them, nearest first.
    std::vector<RenderSortEntry> m_CollectorOrder;
    // The material of the screen-space shadow blur, made on first use.
    std::int32_t m_BlurMaterialID = 0;

    Vector3f m_CameraPosition;
    Matrix4x4f m_ViewMatrix;
    bool m_Orthographic = false;
    Shader* m_ReplacementShader = nullptr;
    const std::string* m_ReplacementTag = nullptr;
    // The highest callback queue already run this render, and whether any ran.
    int m_CallbacksRunThrough = 0;
    bool m_CallbacksStarted = false;
};

std::unique_ptr<ForwardRenderLoop> CreateForwardRenderLoop();
void RunRenderLoop(ForwardRenderLoop& loop, const std::vector<VisibleRecord*>& visibleList,
                   const CameraRenderView& view);

// The shader and subshader a material is drawn with: its own without a replacement
// shader; the replacement's subshader 0 with an empty tag; else the replacement's first
// subshader whose tag has the value the material's shader gives the tag. Null when the
// material is not drawn.
Shader* ResolveReplacementShader(Shader* shader, Shader* replacementShader, const std::string& replacementTag,
                                 int& subShader);

// Draws every material of the visible renderers whose shader has a value for the view's
// replacement tag with the view's replacement shader's first subshader of that value:
// grouped by subshader, nearer objects first, every pass of the subshader. Materials
// without the tag, or whose value the replacement does not have, are not drawn; a view
// without a replacement shader draws nothing.
void RenderVisibleListWithReplacement(const std::vector<VisibleRecord*>& visibleList, const CameraRenderView& view);
// modelview := modelview × the record's matrix, with its mirroring.
void ApplyObjectMatrix(const VisibleRecord& record);

// The object's matrices, its object-space camera position and its lightmap into the
// global shader values.
void SetObjectBuiltins(const RenderObjectData& data, const BaseRenderer& renderer);

// The state a pass starts from: the first pass of an object draws with ambient and fog,
// later passes add to it without them.
void SetupFirstPassState(bool first, const ColorRGBAf& color);

// The current quality level's options: bit 0 soft vegetation.
int GetQualityPassOptions();
// Whether the pass's required options are all in the current quality level's.
bool IsPassAllowedByQualityOptions(const Pass& pass, int qualityOptions);

// The pass checks a script's Material.SetPass makes through the shader library's hooks:
// the quality options of the pass (subshader 0 of the material's shader), and the first-
// pass state for pass 0 (later passes add), with the material's "_Color".
bool IsScriptPassAllowedByQuality(int pass, Material& material);
void SetupScriptPassLighting(int pass, Material& material);
