// Writes the seed files of the start-up fuzzer with the data writer: a "mainData" with
// the global managers at file IDs 1 to 17 and a scene, one without the quality settings,
// one with a manager of the wrong class in the input manager's place, and the first half
// of the complete one.
// Usage: StartupFuzzSeeds <corpus folder>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// A slot of -1 matches no pass of the loop, which starts at 0, so it switches omission or
// replacement off; `replacement` is read only for the replaced slot and may be null otherwise.
bool WriteSeed(const std::string& path, int omittedSlot, int replacedSlot, const char* replacement)
{
    SerializedFileWriter writer;
    std::vector<Object*> made;
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (slot == omittedSlot)
            continue;
        const int classID = ClassIDFromName(slot == replacedSlot ? replacement : kManagerClassNames[slot]);
        // An unknown class name leaves a gap in the file instead of failing the seed.
        if (classID == -1)
            continue;
        if (Object* manager = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered))
        {
            made.push_back(manager);
            // The path ID comes from the slot, not from a running count: with slot 4 omitted, ID 5
            // stays unused and slot 5 is still written as 6.
            writer.AddObject(*manager, slot + 1);
        }
    }
    // Scene objects follow the managers' range: with 17 slots, Scene gets 18, BehaviourManager 19,
    // the cube 20 and its transform 21. An object that could not be created uses up no ID.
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

    std::string error;
    const bool written = writer.WriteToFile(path, error);
    if (!written)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    // Runs after a failed write too, so these registered objects do not pile up across seeds.
    // Reverse order deletes the transform before its cube, and both before the managers.
    for (auto object = made.rbegin(); object != made.rend(); ++object)
        DeleteObjectWithAllocator(*object);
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
    InitializeEngineNoGraphics();
    InitializeEngineGraphics();
    const std::string folder = argv[1];
    bool written = WriteSeed(folder + "/complete", -1, -1, nullptr);
    // The call stands left of `&&`, so a seed is still attempted after an earlier one failed,
    // while the failure stays in the result.
    written = WriteSeed(folder + "/without-quality-settings", ManagerContext::kQualitySettings, -1, nullptr) && written;
    written = WriteSeed(folder + "/wrong-input-manager", -1, ManagerContext::kInputManager, "TimeManager") && written;
    if (written)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(folder + "/complete", error);
        // Overwriting lets the program run again on a folder that already holds the seeds. The
        // copy is then cut to half, rounded down: 1001 bytes become 500.
        std::filesystem::copy_file(folder + "/complete", folder + "/truncated",
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (!error)
            std::filesystem::resize_file(folder + "/truncated", size / 2, error);
        written = !error;
    }
    return written ? 0 : 1;
}
