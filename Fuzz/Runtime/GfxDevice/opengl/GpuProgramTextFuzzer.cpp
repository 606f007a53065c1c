// Program texts as data gives them, without OpenGL: kind recognition by prefix, the two
// info-log forms, attribute names against the built-in table and parameter names with
// their "_ST" texture keys.
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengl/GLSLProgramInfo.h"
#include "Tools/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const GpuProgramTextKind kind = RecognizeGpuProgramText(text);
    FUZZ_CHECK(kind.skip >= 0 && static_cast<std::size_t>(kind.skip) <= text.size());
    FUZZ_CHECK(!kind.silent || kind.kind == kGpuProgramNone);
    FUZZ_CHECK(kind.recognized || kind.kind == kGpuProgramNone);

    for (const GLSLLogError& error : ParseGLSLInfoLog(text))
    {
        FUZZ_CHECK(error.line >= -1);
        FUZZ_CHECK(text.find(error.message) != std::string_view::npos);
        FUZZ_CHECK(error.message.find('\n') == std::string::npos);
        FUZZ_CHECK(FormatGLSLError(error).starts_with("GLSL: "));
    }

    const int location = size > 0 ? static_cast<int>(static_cast<std::int8_t>(data[0])) : -1;
    const std::string name(text.substr(size > 0 ? 1 : 0));
    const GLSLAttributeBinding binding = LookupGLSLAttribute(name.c_str(), location);
    FUZZ_CHECK(binding.target >= 0 && binding.target < kVertexCompCount);
    FUZZ_CHECK(!binding.unknownBuiltin || binding.target == 0);

    const GLSLUniformKind uniform = ClassifyGLSLUniform(size >= 4 ? static_cast<unsigned>(data[0] | data[1] << 8 |
                                                                                          data[2] << 16 | data[3] << 24)
                                                                  : 0u);
    FUZZ_CHECK(uniform.dimension >= 0 && uniform.dimension <= 5);

    GpuProgramParameters params;
    VectorOrProperty value;
    params.AddVectorParam(location, location & 7, name.c_str(), value);
    // Without a shader system no property name has an id.
    FUZZ_CHECK(params.GetVectorParams().back().textureKey == -1);
    return 0;
}
