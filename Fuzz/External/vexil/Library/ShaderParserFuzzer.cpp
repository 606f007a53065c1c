// Parses any text as shader text on the null device, with the built-in shaders findable
// as fallbacks and use-pass sources. A parsed shader chooses its subshader, builds a
// material sheet and applies its passes; a failed parse must leave no parse state behind.
// Run with ShaderParserFuzzer.dict (the language's words).
#include "External/vexil/Library/BuiltinShaderTexts.h"
#include "External/vexil/Library/ShaderParser.h"
#include "External/vexil/Library/VexilErrors.h"
#include "External/vexil/Library/VexilShaderState.h"
#include "External/vexil/Library/intshader.h"
#include "External/vexil/Library/pass.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tests/TestSupport/NullGfxDeviceStart.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace
{
std::map<std::string, std::unique_ptr<IntShader>>& BuiltinShaders()
{
    static std::map<std::string, std::unique_ptr<IntShader>> shaders;
    return shaders;
}

IntShader* FindBuiltinShader(const std::string& name, int& instanceID)
{
    auto found = BuiltinShaders().find(name);
    instanceID = 0;
    return found != BuiltinShaders().end() ? found->second.get() : nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FUZZ_CHECK(StartNullGfxDevice());
    CreateGlobalPropertySheet0();
    InstallVexilChannelBindingReporter();
    RegisterVexilShaderState();
    for (const BuiltinShaderText& builtin : GetBuiltinShaderTexts())
    {
        std::unique_ptr<IntShader> shader = ParseShader(builtin.text);
        FUZZ_CHECK(shader != nullptr);
        BuiltinShaders()[builtin.name] = std::move(shader);
    }
    SetParsedShaderFinder(&FindBuiltinShader);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<IntShader> shader = ParseShader(text);
    FUZZ_CHECK(!IsParsingShader());
    FUZZ_CHECK(GetCurrentShader() == nullptr);
    if (shader == nullptr)
        return 0;
    FUZZ_CHECK(!shader->GetSubShaders().empty());
    shader->UpdateActiveSubShader();
    std::unique_ptr<PropertySheet> sheet = shader->CreatePropertySheet();
    shader->SetActiveSheet(sheet.get());
    SetCurrentShader(shader.get());
    for (Pass* pass : shader->GetActiveSubShader().GetPasses())
        pass->ApplyPass();
    SetCurrentShader(nullptr);
    return 0;
}
