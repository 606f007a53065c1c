// Writes the data folder of the script component benchmark at build time:
//   write-script-component-data <data folder> <script assembly path in the folder>
// Its "mainData" holds the global managers (the script manager lists the benchmark's
// assembly and its two scripts) and the first level: 10 000 game objects, each with a
// transform and a "Mover" script component, and one game object with eight "Receiver"
// script components.

#include "Benchmarks/BenchmarkSupport/DataFolderProgram.h"
#include "Benchmarks/Runtime/Mono/ScriptComponentData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace script_component_data;

Object* Make(int classID, std::vector<Object*>& made)
{
    Object* object = CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered);
    if (object != nullptr)
        made.push_back(object);
    return object;
}

MonoScript* MakeScript(const char* className, std::vector<Object*>& made)
{
    auto* script = static_cast<MonoScript*>(Make(MonoScript::kClassID, made));
    if (script == nullptr)
        return nullptr;
    script->SetName(className);
    script->SetScriptClassName(className);
    script->SetAssemblyIdentifier(kScriptsAssemblyIdentifier);
    return script;
}

// A game object with its transform at pathID and pathID + 1 and the script components
// after them; the next free path ID.
std::int32_t AddScriptedGameObject(SerializedFileWriter& file, const std::string& name, const Vector3f& position,
                                   MonoScript& script, int scripts, std::int32_t pathID, std::vector<Object*>& made)
{
    GameObject& gameObject = CreateGameObject(name.c_str(), "Transform", nullptr);
    made.push_back(&gameObject);
    auto* transform = static_cast<Transform*>(gameObject.GetComponentAtIndex(0));
    made.push_back(transform);
    transform->SetLocalPosition(position);
    std::vector<MonoBehaviour*> behaviours;
    for (int i = 0; i < scripts; ++i)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(Make(MonoBehaviour::kClassID, made));
        gameObject.AddComponentInternal(behaviour);
        behaviour->SetScript(PPtr<MonoScript>(&script));
        behaviours.push_back(behaviour);
    }
    file.AddObject(gameObject, pathID++);
    file.AddObject(*transform, pathID++);
    for (MonoBehaviour* behaviour : behaviours)
        file.AddObject(*behaviour, pathID++);
    return pathID;
}
} // namespace

int main(int argc, char** argv)
{
    if (!StartDataFolderProgram(argc, argv, 2, "<data folder> <script assembly path in the folder> [movers]", 3))
        return 2;
    const int movers = argc > 3 ? std::atoi(argv[3]) : kMovers;
    if (movers < 1)
    {
        std::fprintf(stderr, "the number of movers must be at least 1, not '%s'\n", argv[3]);
        return 2;
    }

    std::vector<Object*> made;
    DataFolderWriter writer;
    SerializedFileWriter& mainData = writer.AddFile("mainData");

    MonoScript* mover = MakeScript(kMoverClassName, made);
    MonoScript* receiver = MakeScript(kReceiverClassName, made);
    if (mover == nullptr || receiver == nullptr)
    {
        std::fprintf(stderr, "the script class cannot be made\n");
        return 1;
    }
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const int classID = ClassIDFromName(kManagerClassNames[slot]);
        // Managers of subsystems the player does not have yet get no entry; the start
        // makes defaults for missing ones.
        if (classID == -1)
            continue;
        Object* manager = Make(classID, made);
        if (manager == nullptr)
            continue;
        if (slot == ManagerContext::kMonoManager)
        {
            auto& scripts = static_cast<MonoManager&>(*manager);
            // The engine assembly's entry is filled in by the running engine.
            scripts.SetAssemblyNames({"", "", argv[2]}, {"", "", kScriptsAssemblyIdentifier});
            scripts.SetScripts({PPtr<MonoScript>(mover), PPtr<MonoScript>(receiver)});
        }
        mainData.AddObject(*manager, slot + 1);
    }
    mainData.AddObject(*mover, kMoverScriptPathID);
    mainData.AddObject(*receiver, kReceiverScriptPathID);

    std::int32_t pathID = kReceiversPathID;
    pathID = AddScriptedGameObject(mainData, kReceiversName, Vector3f(0.0f, 0.0f, 0.0f), *receiver, kReceivers, pathID,
                                   made);
    for (int i = 0; i < movers; ++i)
    {
        // The movers lie on a grid, so that their positions differ.
        const Vector3f position(static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100));
        pathID =
            AddScriptedGameObject(mainData, kMoverNamePrefix + std::to_string(i), position, *mover, 1, pathID, made);
    }

    return FinishDataFolderProgram(writer, argv[1], made);
}
