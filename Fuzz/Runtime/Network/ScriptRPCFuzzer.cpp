// Feeds arbitrary packets to a network manager whose views and instantiable prefab carry a
// script with RPC methods of every parameter kind (one taking the message info, one that
// throws, one of a kind the packer refuses), as a server or a client, from the known peer
// or a stranger: script RPC receipt (unpacking every kind, relaying, buffering) and
// instantiation with the script's callback. Nothing may crash, hang or allocate beyond
// what the bytes hold. The input's layout is the dispatch fuzzer's.
#include "Fuzz/Runtime/Mono/FuzzScriptRuntime.h"
#include "Fuzz/Runtime/Network/NetworkFuzzWorld.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Lives as long as the process: the fuzzer never stops the runtime.
MonoScript* gScript = nullptr;

void AddRPCScript(GameObject& object)
{
    std::string error;
    if (AddComponent(object, MonoBehaviour::kClassID, gScript, &error) == nullptr)
        std::abort();
}
} // namespace

// Mono turns null references into exceptions through its own SIGSEGV handler, so the
// sanitizer must leave that signal to it; Mono's own allocations look like leaks.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!StartFuzzScriptRuntime(SCRIPT_RPC_FUZZ_DATA, "ScriptRPCFuzzer") ||
        LoadFuzzScriptAssembly("FuzzRPCScripts.dll") == nullptr)
        std::abort();
    // Loading the script's class registers its RPC names before any manager's peer starts.
    gScript = static_cast<MonoScript*>(
        CreateObjectOfClass(MonoScript::kClassID, 0, nullptr, ObjectCreationMode::Registered));
    gScript->SetName("FuzzRPCTarget");
    gScript->SetScriptClassName("FuzzRPCTarget");
    gScript->SetAssemblyIdentifier("FuzzRPCScripts.dll");
    gScript->AwakeAfterLoad(AwakeMode::FromFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    NetworkFuzzWorld world(data[0] & 1, &AddRPCScript);
    world.Feed(data, size);
    return 0;
}
