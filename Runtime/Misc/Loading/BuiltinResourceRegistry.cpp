/*
 * Finds the engine's built-in objects by file name and class. RegisterAll hands each row of a
 * constant table to RegisterResource, which resolves the class name and the file ID to numeric IDs
 * and stores them in a multimap under the file name. GetResource walks the entries of one name,
 * filters them by class and turns the stored instance ID into an object. Registration has to come
 * after the classes and the persistent manager are set up, because the IDs it obtains are stored
 * as they are and a lookup does not work them out again.
 */
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// One row of the table. File names repeat across classes: "Arial Rounded Bold.ttf" names a
// Material, a Font and a Texture2D, so the file ID is what tells such rows apart.
struct BuiltinResource
{
    // Kept as text and resolved to a class ID at registration, so the table can stay a
    // compile-time constant.
    const char* className;
    // Selects the object inside the resource file. It must agree with that file's contents, since
    // the instance ID is derived from it and the resource path.
    std::int32_t fileID;
    // The lookup key, compared exactly, with its case, extension and folder: "GameSkin/box.png" is
    // found, "box.png" is not.
    const char* fileName;
};

// The built-in resource file's contents, in registration order.
constexpr BuiltinResource kBuiltinResources[] = {
    {"Shader", 6, "Normal-VertexLit.shader"},
    {"Shader", 1, "Normal-DiffuseFast.shader"},
    {"Shader", 7, "Normal-Diffuse.shader"},
    {"Shader", 2, "Normal-Bumped.shader"},
    {"Shader", 3, "Normal-Glossy.shader"},
    {"Shader", 4, "Normal-BumpSpec.shader"},
    {"Shader", 5, "Normal-DiffuseDetail.shader"},
    {"Shader", 14, "Illumin-VertexLit.shader"},
    {"Shader", 10, "Illumin-Diffuse.shader"},
    {"Shader", 11, "Illumin-Bumped.shader"},
    {"Shader", 12, "Illumin-Glossy.shader"},
    {"Shader", 13, "Illumin-BumpSpec.shader"},
    {"Shader", 24, "Reflect-VertexLit.shader"},
    {"Shader", 25, "Reflect-BumpNolight.shader"},
    {"Shader", 20, "Reflect-Diffuse.shader"},
    {"Shader", 21, "Reflect-Bumped.shader"},
    {"Shader", 26, "Reflect-BumpVertexLit.shader"},
    {"Shader", 22, "Reflect-Glossy.shader"},
    {"Shader", 23, "Reflect-BumpSpec.shader"},
    {"Shader", 34, "Alpha-VertexLit.shader"},
    {"Shader", 30, "Alpha-Diffuse.shader"},
    {"Shader", 31, "Alpha-Bumped.shader"},
    {"Shader", 32, "Alpha-Glossy.shader"},
    {"Shader", 33, "Alpha-BumpSpec.shader"},
    {"Shader", 50, "AlphaTest-VertexLit.shader"},
    {"Shader", 51, "AlphaTest-Diffuse.shader"},
    {"Shader", 52, "AlphaTest-Bumped.shader"},
    {"Shader", 53, "AlphaTest-Glossy.shader"},
    {"Shader", 54, "AlphaTest-BumpSpec.shader"},
    {"Shader", 40, "Lightmap-VertexLit.shader"},
    {"Shader", 41, "Lightmap-Diffuse.shader"},
    {"Shader", 42, "Lightmap-Bumped.shader"},
    {"Shader", 43, "Lightmap-Glossy.shader"},
    {"Shader", 44, "Lightmap-BumpSpec.shader"},
    {"Shader", 8, "Normal-Parallax.shader"},
    {"Shader", 9, "Normal-ParallaxSpec.shader"},
    {"Shader", 15, "Illumin-Parallax.shader"},
    {"Shader", 16, "Illumin-ParallaxSpec.shader"},
    {"Shader", 27, "Reflect-Parallax.shader"},
    {"Shader", 28, "Reflect-ParallaxSpec.shader"},
    {"Shader", 35, "Alpha-Parallax.shader"},
    {"Shader", 36, "Alpha-ParallaxSpec.shader"},
    {"Shader", 60, "Shadow-ScreenBlur.shader"},
    {"Shader", 61, "Camera-DepthTexture.shader"},
    {"Shader", 62, "Camera-DepthNormalTexture.shader"},
    {"Shader", 100, "Decal.shader"},
    {"Shader", 101, "Flare.shader"},
    {"Shader", 103, "skybox cubed.shader"},
    {"Shader", 104, "skybox.shader"},
    {"Shader", 200, "Particle Add.shader"},
    {"Shader", 201, "Particle AddMultiply.shader"},
    {"Shader", 202, "Particle AddSmooth.shader"},
    {"Shader", 203, "Particle Alpha Blend.shader"},
    {"Shader", 205, "Particle Multiply.shader"},
    {"Shader", 206, "Particle MultiplyDouble.shader"},
    {"Shader", 207, "Particle Premultiply Blend.shader"},
    {"Shader", 208, "Particle VertexLit Blended.shader"},
    {"Texture2D", 10001, "Soft.psd"},
    {"Material", 10100, "Arial Rounded Bold.ttf"},
    {"Shader", 10101, "Font.shader"},
    {"Font", 10102, "Arial Rounded Bold.ttf"},
    {"Texture2D", 10103, "Arial Rounded Bold.ttf"},
    {"Mesh", 10202, "Cube.fbx"},
    {"Mesh", 10206, "New-Cylinder.fbx"},
    {"Mesh", 10207, "New-Sphere.fbx"},
    {"Mesh", 10208, "New-Capsule.fbx"},
    {"Mesh", 10209, "New-Plane.fbx"},
    {"Mesh", 10200, "Sphere.fbx"},
    {"Mesh", 10203, "Cylinder.fbx"},
    {"Mesh", 10204, "Plane.fbx"},
    {"Mesh", 10205, "Capsule.fbx"},
    {"Texture2D", 10300, "Default-Particle.psd"},
    {"Material", 10301, "Default-Particle.mat"},
    {"Material", 10302, "Default-Diffuse.mat"},
    {"Texture2D", 10401, "EscToExit_back.png"},
    {"Texture2D", 10402, "EscToExit_text.png"},
    {"Shader", 10500, "TerrainShaders/Details/VertexLit.shader"},
    {"Shader", 10501, "TerrainShaders/Details/WavingGrass.shader"},
    {"Shader", 10502, "TerrainShaders/Details/WavingGrassBillboard.shader"},
    {"Shader", 10516, "TerrainShaders/Splats/BaseMapVertexLit.shader"},
    {"Shader", 10515, "TerrainShaders/Splats/BaseMapLightmap.shader"},
    {"Shader", 10519, "TerrainShaders/Splats/BaseMapRealtime.shader"},
    {"Shader", 10506, "TerrainShaders/Splats/FirstPassVertexLit.shader"},
    {"Shader", 10505, "TerrainShaders/Splats/FirstPassLightmap.shader"},
    {"Shader", 10504, "TerrainShaders/Splats/AddPassVertexLit.shader"},
    {"Shader", 10503, "TerrainShaders/Splats/AddPassLightmap.shader"},
    {"Shader", 10507, "TerrainShaders/Trees/BillboardTree.shader"},
    {"Shader", 10508, "TerrainShaders/Trees/SH-Tree Bark rendertex.shader"},
    {"Shader", 10509, "TerrainShaders/Trees/SH-Tree Bark.shader"},
    {"Shader", 10510, "TerrainShaders/Trees/SH-Tree Leaves rendertex.shader"},
    {"Shader", 10511, "TerrainShaders/Trees/SH-Tree Leaves.shader"},
    {"Shader", 10512, "TerrainShaders/Vegetation-TwoPassUnlit.shader"},
    {"Shader", 10517, "TerrainShaders/Splats/AddPassRealtime.shader"},
    {"Shader", 10518, "TerrainShaders/Splats/FirstPassRealtime.shader"},
    {"MonoBehaviour", 11000, "GameSkin/GameSkin.guiskin"},
    {"Texture2D", 11001, "GameSkin/box.png"},
    {"Texture2D", 11002, "GameSkin/button active.png"},
    {"Texture2D", 11003, "GameSkin/button hover.png"},
    {"Texture2D", 11004, "GameSkin/button on hover.png"},
    {"Texture2D", 11005, "GameSkin/button on.png"},
    {"Texture2D", 11006, "GameSkin/button.png"},
    {"Texture2D", 11007, "GameSkin/horizontal scrollbar thumb.png"},
    {"Texture2D", 11008, "GameSkin/horizontal scrollbar.png"},
    {"Texture2D", 11009, "GameSkin/horizontalslider.png"},
    {"Texture2D", 11010, "GameSkin/slider thumb active.png"},
    {"Texture2D", 11011, "GameSkin/slider thumb.png"},
    {"Texture2D", 11012, "GameSkin/slidert humb hover.png"},
    {"Texture2D", 11013, "GameSkin/toggle active.png"},
    {"Texture2D", 11014, "GameSkin/toggle hover.png"},
    {"Texture2D", 11015, "GameSkin/toggle on hover.png"},
    {"Texture2D", 11016, "GameSkin/toggle on.png"},
    {"Texture2D", 11017, "GameSkin/toggle on active.png"},
    {"Texture2D", 11018, "GameSkin/toggle.png"},
    {"Texture2D", 11019, "GameSkin/vertical scrollbar thumb.png"},
    {"Texture2D", 11020, "GameSkin/vertical scrollbar.png"},
    {"Texture2D", 11021, "GameSkin/verticalslider.png"},
    {"Texture2D", 11022, "GameSkin/window on.png"},
    {"Texture2D", 11023, "GameSkin/window.png"},
    {"Texture2D", 11024, "GameSkin/textfield.png"},
    {"Texture2D", 11025, "GameSkin/textfield on.png"},
    {"Texture2D", 11026, "GameSkin/textfield hover.png"},
    {"MonoScript", 12000, "Terrain"},
    {"MonoScript", 12001, "GUISkin"},
};
} // namespace

void BuiltinResourceRegistry::RegisterResource(std::int32_t fileID, const char* fileName, const char* className)
{
    // The second member of insert's result is false when the ID was already in the set. The set
    // serves only this check, as lookups go by name.
    if (!m_FileIDs.insert(fileID).second)
        ErrorString(FormatString("File ID %d is registered twice (%s)", fileID, fileName));

    // A class that is not registered yet leaves -1 in the entry for good, even if the class is
    // registered later.
    const int classID = ClassIDFromName(className);
    // Stays 0 when there is no persistent manager, and GetResource then treats the entry as one
    // that fails to load.
    std::int32_t instanceID = 0;
    if (PersistentManager* manager = GetPersistentManager())
        instanceID = manager->InstanceIDForPathAndFileID(kResourcePath, fileID);
    // A multimap accepts a name it already holds and places the new entry after its equals, which
    // is what keeps registration order for GetResource.
    m_Resources.emplace(fileName, Resource{classID, fileID, instanceID});
}

// Meant to run once: a second call would log each row as registered twice and add a second entry
// for it.
void BuiltinResourceRegistry::RegisterAll()
{
    for (const BuiltinResource& resource : kBuiltinResources)
        RegisterResource(resource.fileID, resource.fileName, resource.className);
}

Object* BuiltinResourceRegistry::GetResource(int classID, const std::string& name)
{
    // For "Arial Rounded Bold.ttf" the range holds Material 10100, Font 10102 and Texture2D 10103,
    // in that order. A request for the Font passes over 10100 by its class and tries 10102. An
    // unknown name gives an empty range, so the loop does not run.
    const auto [first, last] = m_Resources.equal_range(name);
    for (auto entry = first; entry != last; ++entry)
    {
        const Resource& resource = entry->second;
        // Filtering by the stored class comes before the dereference, so an entry of another class
        // is neither loaded nor logged.
        if (!Object::IsDerivedFromClassID(resource.classID, classID))
            continue;
        Object* object = resource.instanceID != 0 ? DereferencePPtr(resource.instanceID) : nullptr;
        // The class is tested again on the object itself, because the stored one comes from the
        // table and not from the file. The template overload relies on this test when it casts the
        // result to T without checking.
        if (object != nullptr && object->IsDerivedFrom(classID))
            return object;
        // An instance ID of 0, a failed load and an object of the wrong class all end here, and
        // the loop then tries the next entry of the name.
        ErrorString("The resource " + name + " could not be loaded from the resource file!");
    }
    return nullptr;
}

BuiltinResourceRegistry& GetBuiltinResources()
{
    // Constructed on the first call, which C++ makes thread-safe for a local static. It starts
    // empty, so lookups return null until resources are registered.
    static BuiltinResourceRegistry registry;
    return registry;
}
