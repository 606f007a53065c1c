// Feeds arbitrary bytes to the data writer's reading of a JSON description, as a person
// may write one: the text is parsed, then turned into a serialized file. Either step may
// refuse the input; none may crash, and a refusal always says why.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Objects are written through the engine's own classes.
    RegisterAllClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    nlohmann::ordered_json description;
    std::string error;
    if (!ParseJsonDescription(text, "fuzz.json", description, error))
    {
        FUZZ_CHECK(error.rfind("fuzz.json:", 0) == 0);
        return 0;
    }
    Bytes bytes;
    if (!WriteSerializedFileFromJson(description, bytes, error))
        FUZZ_CHECK(!error.empty());
    return 0;
}
