#pragma once
// Rendering one light's shadow map: the casters the light and the camera can see, drawn
// with their shaders' shadow-caster passes into a temporary render texture (a depth
// texture for spot and directional lights, tiles of one texture for directional cascades,
// a cube of distances for point lights).

#include "Runtime/Camera/ShadowCameras.h"
#include "Runtime/Camera/ShadowMapSize.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

#include <vector>

class BaseRenderer;
class Light;
class PropertySheet;
class RenderTexture;
class Shader;
struct SceneNode;
struct ShadowCullData;
struct ShadowLightInfo;
struct VisibleRecord;

struct ShadowCasterEntry
{
    enum Flags
    {
        // Outside the cascade or cube face being drawn.
        kSkip = 1,
        // The entry holds a reference on the record.
        kHoldsReference = 2,
    };
    SceneNode* node;
    VisibleRecord* record;
    int firstMaterial;
    int endMaterial;
    int flags;
};

struct ShadowCasterMaterial
{
    int materialIndex;
    Shader* shader;
    PropertySheet* properties;
};

// The casters of one light and the storage the map set-up reuses from render to render.
struct ShadowCasterList
{
    std::vector<ShadowCasterEntry> casters;
    std::vector<ShadowCasterMaterial> materials;
    MinMaxAABB bounds;
    DirectionalFitScratch fit;
    LightExtentScratch extent;
};

// Called with the light before its casters are collected, so that terrains can queue
// their own casters; installed by the script runtime. Null: nothing is called.
using ShadowCasterCullHook = void (*)(Light& light);
void SetShadowCasterCullHook(ShadowCasterCullHook hook);

// Every renderer on a layer both the camera and the light draw that the light's volume
// (spot cone, camera view for directional, point sphere) reaches and that casts shadows
// with a shader that has a caster pass. Each caster holds a reference on its record.
void CollectShadowCasters(const ShadowLightInfo& light, const ShadowCullData& cullData, ShadowCasterList& list);
// The node's materials with caster passes, when its renderer casts shadows; false (and
// the reference released when it held one) when none qualifies.
bool AddShadowCaster(SceneNode& node, VisibleRecord& record, ShadowCasterList& list, bool growBounds,
                     bool holdsReference);
// Drops the references the casters hold and empties the list.
void ReleaseShadowCasters(ShadowCasterList& list);
// Draws every caster without the skip flag with its caster passes, pushed away from the
// light by its bias.
void RenderShadowCasters(const ShadowLightInfo& light, const ShadowCullData& cullData, ShadowCasterList& list);

// The light's shadow map with the world-to-shadow matrix of each cascade (the others
// zeroed by the caller), or null when the light casts nothing here or no texture fits.
RenderTexture* RenderShadowMap(const ShadowCullData& cullData, const MinMaxAABB& receiverBounds,
                               const ShadowLightInfo& light, Light* lightObject, Matrix4x4f outMatrices[4],
                               ShadowCasterList& list);
