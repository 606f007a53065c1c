// Writes the seed files of the start-up fuzzer with the data writer: a "mainData" with
// the global managers at file IDs 1 to 17 and a scene, one without the quality settings,
// one with a manager of the wrong class in the input manager's place, the first half of
// the complete one, and damaged ones: settings out of range, a broken hierarchy and a
// component listed by a game object it does not belong to, in an object table stored out
// of order with a path ID twice.
// Usage: StartupFuzzSeeds <corpus folder>
#include "Runtime/Audio/openal/OpenALKit.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/bullet/BulletPhysicsSDK.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Misc/Loading/PlayerSettings.h"
#include "Runtime/Misc/Loading/QualitySettings.h"
#include "Runtime/Misc/PlayerLoop/SaveAndLoadHelper.h"
#include "Tests/TestSupport/ForcedFather.h"
#include "Tools/DataWriter/SerializedFileImage.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Values no reader should trust: quality levels and settings names out of range.
void DamageManager(Object& manager)
{
    if (auto* quality = dynamic_cast<QualitySettings*>(&manager))
    {
        for (int level = 0; level < QualitySettings::kLevelCount; ++level)
        {
            QualitySetting& setting = quality->GetLevel(level);
            setting.textureQuality = 9;
            setting.anisotropicTextures = -5;
            setting.shadows = 7;
            setting.shadowCascades = 0;
            setting.blendWeights = 3;
            setting.pixelLightCount = -2;
        }
    }
    if (auto* settings = dynamic_cast<PlayerSettings*>(&manager))
    {
        settings->companyName.clear();
        settings->productName = "QuarnPlayer";
    }
}

// NaN and infinite local values, a child listed by the cube whose father is another
// transform, and a transform of another game object in the cube's component list.
void DamageScene(SerializedFileWriter& writer, GameObject& cube, std::int32_t& pathID, std::vector<Object*>& made)
{
    GameObject& child = CreateGameObject("Child", "Transform", nullptr);
    GameObject& other = CreateGameObject("Other", "Transform", nullptr);
    made.push_back(&child);
    made.push_back(child.GetComponentAtIndex(0));
    made.push_back(&other);
    made.push_back(other.GetComponentAtIndex(0));
    Transform* cubeTransform = cube.QueryComponent<Transform>();
    Transform* childTransform = child.QueryComponent<Transform>();
    Transform* otherTransform = other.QueryComponent<Transform>();
    cubeTransform->SetLocalPosition(
        Vector3f(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0f));
    childTransform->SetParent(cubeTransform);
    ForceFather(*childTransform, *otherTransform);
    cube.AddComponentInternal(otherTransform);
    otherTransform->SetGameObject(&other);
    for (GameObject* gameObject : {&child, &other})
    {
        writer.AddObject(*gameObject, pathID++);
        writer.AddObject(*gameObject->GetComponentAtIndex(0), pathID++);
    }
}

// The table stored in descending path-ID order, with the first scene object's row
// repeated at the end over the bytes of the last one.
Bytes ScrambleObjectTable(SerializedFileImage image)
{
    std::reverse(image.objects.begin(), image.objects.end());
    SerializedObjectImage repeated = image.objects.front();
    repeated.pathID = ManagerContext::kGlobalManagerCount + 1;
    image.objects.push_back(repeated);
    return LayOutSerializedFile(image);
}

bool WriteSeed(const std::string& path, int omittedSlot, int replacedSlot, const char* replacement,
               bool damaged = false)
{
    SerializedFileWriter writer;
    std::vector<Object*> made;
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (slot == omittedSlot)
            continue;
        const int classID = ClassIDFromName(slot == replacedSlot ? replacement : kManagerClassNames[slot]);
        if (classID == -1)
            continue;
        if (Object* manager = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered))
        {
            made.push_back(manager);
            if (damaged)
                DamageManager(*manager);
            writer.AddObject(*manager, slot + 1);
        }
    }
    std::int32_t pathID = ManagerContext::kGlobalManagerCount + 1;
    for (const char* levelManager : {"Scene", "BehaviourManager"})
    {
        if (Object* manager = CreateObjectOfClass(ClassIDFromName(levelManager), 0, nullptr, ObjectCreationMode::Registered))
        {
            made.push_back(manager);
            writer.AddObject(*manager, pathID++);
        }
    }
    GameObject& cube = CreateGameObject("Cube", "Transform", nullptr);
    made.push_back(&cube);
    writer.AddObject(cube, pathID++);
    if (Component* transform = cube.GetComponentAtIndex(0))
    {
        made.push_back(transform);
        writer.AddObject(*transform, pathID++);
    }
    if (damaged)
        DamageScene(writer, cube, pathID, made);

    std::string error;
    bool written;
    if (damaged)
    {
        SerializedFileImage image;
        written = writer.BuildImage(image, error) && WriteBytesToFile(ScrambleObjectTable(image), path);
    }
    else
        written = writer.WriteToFile(path, error);
    if (!written)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    // One by one: the damaged hierarchy would lead a hierarchy's destruction astray.
    for (auto object = made.rbegin(); object != made.rend(); ++object)
    {
        (*object)->SetIsPersistent(true);
        DeleteObjectWithAllocator(*object);
    }
    return written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: StartupFuzzSeeds <corpus folder>\n");
        return 2;
    }
    RegisterBulletPhysicsKit();
    RegisterOpenALAudioKit();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    const std::string folder = argv[1];
    bool written = WriteSeed(folder + "/complete", -1, -1, nullptr);
    written = WriteSeed(folder + "/without-quality-settings", ManagerContext::kQualitySettings, -1, nullptr) && written;
    written = WriteSeed(folder + "/wrong-input-manager", -1, ManagerContext::kInputManager, "TimeManager") && written;
    written = WriteSeed(folder + "/damaged-values-and-table", -1, -1, nullptr, true) && written;
    if (written)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(folder + "/complete", error);
        std::filesystem::copy_file(folder + "/complete", folder + "/truncated",
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (!error)
            std::filesystem::resize_file(folder + "/truncated", size / 2, error);
        written = !error;
    }
    return written ? 0 : 1;
}
