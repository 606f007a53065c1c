/*
 * Holds the wording and value lists of a reference to the data format and answers lookups in them.
 * Constant tables in an unnamed namespace carry the text, and the functions at the end are the way
 * in. Two functions search a table by exact name and give null when nothing matches, and two hand
 * out a whole table as a span. The meaning of a field is found differently: the search climbs from
 * the class through its bases over the class-specific meanings, then falls back on those listed by
 * field name alone. Nothing here is modified after it is built, so calls may come in any order.
 */
#include "Tools/DataWriter/Reference/ReferenceTables.h"

#include "Runtime/Animation/WrapMode.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Dynamics/PhysicsJointKit.h"
#include "Runtime/Dynamics/PhysicsKit.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Gui/Rendering/GUIStyle.h"
#include "Runtime/Terrain/DetailRecords.h"

#include <cstring>

namespace
{
// One row of the table behind WrittenFormOfType: a type name and how a value of that type is
// spelled in a JSON description.
struct WrittenForm
{
    // Compared whole and case-sensitively with the requested name, so it must be spelled exactly
    // as callers ask for it.
    const char* type;
    // Prose for a reader, not a pattern that code parses. It may name another row's type, as AABB
    // does with Vector3f, instead of spelling that form out again.
    const char* form;
};

// The rows "PPtr<...>", "list", "map" and "pair" stand for whole families of types. The lookup
// does no pattern matching, so a caller holding a concrete type such as PPtr<Mesh> has to ask for
// the literal text "PPtr<...>"; the concrete name finds nothing. Type names do not repeat, so the
// order of the rows does not affect the result.
constexpr WrittenForm kWrittenForms[] = {
    {"float", "a JSON number; \"NaN\", \"Infinity\" and \"-Infinity\" as strings"},
    {"double", "a JSON number; \"NaN\", \"Infinity\" and \"-Infinity\" as strings"},
    {"bool", "true or false (1 or 0 for the numeric flags such as m_Enabled, which are UInt8)"},
    {"int", "a whole JSON number that fits 32 bits"},
    {"unsigned int", "a whole JSON number from 0 that fits 32 bits"},
    {"SInt16", "a whole JSON number that fits 16 bits"},
    {"UInt16", "a whole JSON number from 0 that fits 16 bits"},
    {"SInt32", "a whole JSON number that fits 32 bits"},
    {"UInt32", "a whole JSON number from 0 that fits 32 bits"},
    {"SInt64", "a whole JSON number"},
    {"UInt64", "a whole JSON number from 0"},
    {"SInt8", "a whole JSON number, -128 to 127"},
    {"UInt8", "a whole JSON number, 0 to 255"},
    {"char", "a whole JSON number, -128 to 127"},
    {"string", "a JSON string"},
    {"TypelessData", "the bytes as one string of hex digits, two a byte"},
    {"PPtr<...>", "a reference { \"m_FileID\": 0, \"m_PathID\": 7 }: file ID 0 the file itself, n its n-th "
                  "external; path ID 0 is none. The writer refuses a path ID that no object of the file (or of "
                  "the folder's file the external names) has"},
    {"list", "{ \"Array\": [...] } (a script's own fields also take a plain JSON array)"},
    {"map", "{ \"Array\": [ { \"first\": key, \"second\": value }, ... ] }"},
    {"pair", "{ \"first\": ..., \"second\": ... }"},
    {"Vector2f", "{ \"x\": 0, \"y\": 0 }"},
    {"Vector3f", "{ \"x\": 0, \"y\": 0, \"z\": 0 }"},
    {"Vector4f", "{ \"x\": 0, \"y\": 0, \"z\": 0, \"w\": 0 }"},
    {"Quaternionf", "{ \"x\": 0, \"y\": 0, \"z\": 0, \"w\": 1 }, a unit quaternion"},
    {"ColorRGBA", "{ \"r\": 1, \"g\": 1, \"b\": 1, \"a\": 1 }, channels 0 to 1"},
    {"Rectf", "{ \"x\": 0, \"y\": 0, \"width\": 1, \"height\": 1 }"},
    {"AABB", "{ \"m_Center\": Vector3f, \"m_Extent\": Vector3f }"},
    {"Matrix4x4f", "{ \"e00\": 1, \"e01\": 0, ... \"e33\": 1 }, row then column"},
    {"BitField", "{ \"m_Bits\": 4294967295 }, one bit a layer"},
};

// The values count row by row from the upper left: three times the row plus the column. Middle
// right is row 1, column 2, so 1 * 3 + 2 = 5.
constexpr EnumerationValue kTextAnchors[] = {{"upper left", 0},  {"upper centre", 1}, {"upper right", 2},
                                             {"middle left", 3}, {"middle centre", 4}, {"middle right", 5},
                                             {"lower left", 6},  {"lower centre", 7}, {"lower right", 8}};
// A numbering separate from the anchors': 1 is centre here but upper centre in kTextAnchors, so
// the two arrays cannot stand in for each other.
constexpr EnumerationValue kTextAlignments[] = {{"left", 0}, {"centre", 1}, {"right", 2}};
// The values come from the runtime's own enumerators, so a renumbering there reaches this table at
// the next build. A newly added enumerator does not appear by itself and needs a row here.
constexpr EnumerationValue kLightTypes[] = {
    {"spot", kLightSpot}, {"directional", kLightDirectional}, {"point", kLightPoint}};
constexpr EnumerationValue kLightRenderModes[] = {{"auto (important lights per pixel)", kLightRenderModeAuto},
                                                  {"per pixel", kLightRenderModeForcePixel},
                                                  {"per vertex", kLightRenderModeForceVertex}};
// Plain numbers, with no enumerator behind them: the compiler will not notice if the meaning of a
// stored value changes elsewhere, so these rows must be kept in step by hand.
constexpr EnumerationValue kShadowTypes[] = {{"none", 0}, {"hard", 1}, {"soft", 2}};
constexpr EnumerationValue kClearFlags[] = {{"skybox", kClearSkybox},
                                            {"solid colour", kClearSolidColor},
                                            {"depth only", kClearDepthOnly},
                                            {"nothing", kClearNothing}};
constexpr EnumerationValue kWrapModes[] = {{"default (the clip's own)", kWrapModeDefault},
                                           {"once", kWrapModeOnce},
                                           {"loop", kWrapModeLoop},
                                           {"ping-pong", kWrapModePingPong},
                                           {"clamp forever", kWrapModeClampForever}};
// The labels are wording for readers and need not echo the enumerators: "point" is the label of
// kTexFilterNearest.
constexpr EnumerationValue kFilterModes[] = {
    {"point", kTexFilterNearest}, {"bilinear", kTexFilterBilinear}, {"trilinear", kTexFilterTrilinear}};
constexpr EnumerationValue kTextureWrapModes[] = {{"repeat", kTexWrapRepeat}, {"clamp", kTexWrapClamp}};
constexpr EnumerationValue kForceModes[] = {{"force", kPhysicsForce},
                                            {"impulse", kPhysicsImpulse},
                                            {"velocity change", kPhysicsVelocityChange},
                                            {"acceleration", kPhysicsAcceleration}};
constexpr EnumerationValue kInterpolations[] = {{"none", 0}, {"interpolate", 1}, {"extrapolate", 2}};
constexpr EnumerationValue kCombineModes[] = {{"average", 0}, {"minimum", 1}, {"multiply", 2}, {"maximum", 3}};
constexpr EnumerationValue kProjectionModes[] = {{"none", 0}, {"position only", 1}, {"position and rotation", 2}};
constexpr EnumerationValue kJointMotions[] = {
    {"locked", kPhysicsMotionLocked}, {"limited", kPhysicsMotionLimited}, {"free", kPhysicsMotionFree}};
// The wording departs most from the enumerators here, for example "vertical billboard" for
// kParticleUprightCameraFacing. Pair a label with its constant by what the mode does, not by the
// likeness of the names.
constexpr EnumerationValue kParticleRenderModes[] = {{"billboard", kParticleCameraFacing},
                                                     {"stretched along the velocity", kParticleStretchedForward},
                                                     {"sorted billboard", kParticleSortedCameraFacing},
                                                     {"stretched behind", kParticleStretchedTrailing},
                                                     {"horizontal billboard", kParticleFlatXZ},
                                                     {"vertical billboard", kParticleUprightCameraFacing}};
constexpr EnumerationValue kDetailRenderModes[] = {
    {"billboard grass", kDetailBillboard}, {"vertex-lit mesh", kDetailMeshLit}, {"waving grass", kDetailMeshGrass}};
constexpr EnumerationValue kImagePositions[] = {{"image left", GUIStyle::kImageLeft},
                                                {"image above", GUIStyle::kImageAbove},
                                                {"image only", GUIStyle::kImageOnly},
                                                {"text only", GUIStyle::kTextOnly}};
constexpr EnumerationValue kTextClippings[] = {{"overflow", 0}, {"clip", 1}};
constexpr EnumerationValue kBlendModes[] = {{"blend", 0}, {"additive", 1}};

// Each row gives a title, the Class.field paths that store the value, further places described in
// words, and the value array. Several paths share one string, separated by a comma and a space.
// Either of the two middle strings may be empty, but no row leaves both empty: "Light type" has
// only paths, "Force mode" only a description, since scripts pass it and no field is listed for
// it. The value arrays must be declared above this table.
constexpr Enumeration kEnumerations[] = {
    {"Text anchor", "TextMesh.m_Anchor, GUIText.m_Anchor", "a skin's styles' m_Alignment", kTextAnchors},
    {"Text alignment", "TextMesh.m_Alignment, GUIText.m_Alignment", "", kTextAlignments},
    {"Light type", "Light.m_Type", "", kLightTypes},
    {"Light render mode", "Light.m_RenderMode", "", kLightRenderModes},
    {"Shadow type", "Light.m_Shadows.m_Type", "", kShadowTypes},
    {"Camera clear flags", "Camera.m_ClearFlags", "", kClearFlags},
    {"Wrap mode", "Animation.m_WrapMode, AnimationClip.m_WrapMode", "", kWrapModes},
    {"Texture filter mode", "Texture2D.m_TextureSettings.m_FilterMode, Cubemap.m_TextureSettings.m_FilterMode",
     "the other textures' m_TextureSettings", kFilterModes},
    {"Texture wrap mode", "Texture2D.m_TextureSettings.m_WrapMode, Cubemap.m_TextureSettings.m_WrapMode",
     "the other textures' m_TextureSettings", kTextureWrapModes},
    {"Force mode", "", "scripts' Rigidbody.AddForce and AddTorque", kForceModes},
    {"Rigidbody interpolation", "Rigidbody.m_Interpolate", "", kInterpolations},
    {"Physic material combine", "PhysicMaterial.frictionCombine, PhysicMaterial.bounceCombine", "", kCombineModes},
    {"Joint projection mode", "ConfigurableJoint.m_ProjectionMode", "", kProjectionModes},
    {"Joint motion",
     "ConfigurableJoint.m_XMotion, ConfigurableJoint.m_YMotion, ConfigurableJoint.m_ZMotion, "
     "ConfigurableJoint.m_AngularXMotion, ConfigurableJoint.m_AngularYMotion, ConfigurableJoint.m_AngularZMotion",
     "", kJointMotions},
    {"Particle render mode", "ParticleRenderer.m_StretchParticles", "", kParticleRenderModes},
    {"Detail render mode", "", "a terrain description's detailPrototypes[].renderMode", kDetailRenderModes},
    {"Image position", "", "a skin's styles' m_ImagePosition", kImagePositions},
    {"Text clipping", "", "a skin's styles' m_TextClipping", kTextClippings},
    {"Animation blend mode", "", "scripts' AnimationState.blendMode", kBlendModes},
};

// One row of the table behind WhenManagerIsNeeded: a manager class and the circumstances in which
// a game's data must supply it.
struct ManagerNeed
{
    // The exact class name, used as the search key; it occurs once in the table.
    const char* className;
    // Opens with "always", "never", "when" or "for", so the first word already tells whether the
    // object is required, made by the player, or wanted only under a condition.
    const char* when;
};

// Managers marked "never" are listed as well, so that a reader is told the player makes them. A
// null result therefore means that the class has no row, not that it can be left out.
constexpr ManagerNeed kManagerNeeds[] = {
    {"PlayerSettings", "always: the player refuses to start without it (screen, names, start-up dialog)"},
    {"InputManager", "always: the player refuses to start without it; its axes are what Input.GetAxis and "
                     "GetButton read"},
    {"TagManager", "when the game has tags or layers of its own"},
    {"AudioManager", "for a volume or speed of sound of the game's own"},
    {"ScriptMapper", "for shaders found by name: Shader.Find, fall-backs, use-passes, and a terrain's own "
                     "shaders (without them a terrain is not drawn); the writer makes one listing the built-in "
                     "shaders in a game's mainData"},
    {"MonoManager", "when the game has scripts: it lists them and names their assemblies"},
    {"RenderManager", "always: the player refuses to start without it"},
    {"TimeManager", "for a fixed timestep or time scale of the game's own"},
    {"AnimationManager", "never: the player makes one with its defaults"},
    {"DelayedCallManager", "never: the player makes one with its defaults"},
    {"PhysicsManager", "for gravity or other physics settings of the game's own"},
    {"BuildSettings", "always: the player refuses to start without it; it lists the levels and m_Version"},
    {"NotificationManager", "never: the player makes one with its defaults"},
    {"QualitySettings", "always: the player refuses to start without it"},
    {"ResourceManager", "when scripts load assets with Resources.Load (the writer makes it from \"resources\")"},
    {"NetworkManager", "for a network send rate or debug level of the game's own, or prefabs instantiated over "
                       "the network"},
    {"MasterServerInterface", "never: the player makes one with its defaults"},
    {"Scene", "never: the player makes one for each level"},
    {"BehaviourManager", "never: the player makes one for each level"},
    {"FixedBehaviourManager", "never: the player makes one for each level"},
    {"LateBehaviourManager", "never: the player makes one for each level"},
    {"UpdateManager", "never: the player makes one for each level"},
    {"PipelineManager", "never: the player makes one for each level"},
    {"RenderSettings", "for a level's fog, ambient light, skybox, halos and flares"},
    {"HaloManager", "never: the player makes one for each level"},
    {"LightmapSettings", "when a level's renderers use lightmaps"},
};

// A list rather than a map: the same version heads several rows, four for 2.1a1 and two for 2.5a1,
// so a reader looking for one version must go through all rows and not stop at the first match.
// Rows of one version stand together, earlier versions first.
constexpr VersionBehaviour kVersionBehaviours[] = {
    {"2.1a1", "a terrain collider stays at the world's origin, wherever its terrain stands (the terrain is drawn "
              "at its position)"},
    {"2.1a1", "scripts of abstract classes are added as components instead of refused"},
    {"2.1a1", "a shader is named by its stored name, not the name its text declares (Shader.Find and a "
              "material's shader name)"},
    {"2.1a1", "projectors project onto no renderer drawn once a frame (draw-once renderers)"},
    {"2.5a1", "a terrain's tree colliders stand at the trees' positions within the terrain, not moved with it"},
    {"2.5a1", "Texture2D.ReadPixels reads a render texture upside down where the device stores it so"},
};
} // namespace

namespace
{
// Whether the table's name stands for the key: the same, or a prefix of it before '*'.
bool NamesField(const char* name, const std::string& key)
{
    // The length is checked before the last character is read, because for an empty name length -
    // 1 would wrap round to a huge index.
    const std::size_t length = std::strlen(name);
    if (length > 0 && name[length - 1] == '*')
        return key.compare(0, length - 1, name, length - 1) == 0;
    // Without a star the whole key must match. With one, "Light.m_Shadow*" compares its first 14
    // characters with those of the key, so "Light.m_Shadows" matches; a key shorter than the
    // prefix does not, since compare then sees strings of different lengths.
    return key == name;
}
} // namespace

// The nearest class wins. For field f of a class B derived from A, the search tries "B.f", then
// "A.f", then plain "f", so a meaning given for a base serves its derived classes until one of
// them has an entry of its own. Null means that no table describes the field.
const char* MeaningOfField(int classID, const std::string& field)
{
    // An ID without a record skips the loop altogether, and the field can still be found among the
    // general meanings below.
    for (const ClassRecord* record = FindClassRecord(classID); record != nullptr; record = record->base)
    {
        // Built from the class being visited, not the one asked for; this is what lets a derived
        // class find entries written under its base's name. Within one class the first matching
        // row is returned, so a starred row placed before an exact one hides it.
        const std::string key = record->className + "." + field;
        for (const FieldMeaning& meaning : GetClassFieldMeanings())
            if (NamesField(meaning.field, key))
                return meaning.meaning;
    }
    // Reached only when no class in the chain has an entry. These names carry no class and are
    // compared whole: a star has no special meaning here.
    for (const FieldMeaning& meaning : GetFieldMeanings())
        if (field == meaning.field)
            return meaning.meaning;
    return nullptr;
}

// Returns a string literal that lives as long as the program, so the caller may keep the pointer
// and must not free it; null for a type without a row.
const char* WrittenFormOfType(const std::string& typeName)
{
    for (const WrittenForm& form : kWrittenForms)
        if (typeName == form.type)
            return form.form;
    return nullptr;
}

// The span points into a constant table with static storage, so it stays valid after the call and
// copies no rows.
std::span<const Enumeration> GetEnumerations()
{
    return kEnumerations;
}

// Null for a class that the table does not list, so check the result before making a std::string
// of it or printing it.
const char* WhenManagerIsNeeded(const std::string& className)
{
    for (const ManagerNeed& need : kManagerNeeds)
        if (className == need.className)
            return need.when;
    return nullptr;
}

// Gives the rows in table order, ready to be shown grouped by version without sorting.
std::span<const VersionBehaviour> GetVersionBehaviours()
{
    return kVersionBehaviours;
}
