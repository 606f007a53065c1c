// Driver strings, extension texts and driver versions into the OpenGL capability parsing
// and driver rules, without OpenGL: the version number, the extension-name test and the
// rule list must take any text, and the rules must keep the record's invariants.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengl/GLDriverWorkarounds.h"
#include "Tools/fuzz/FuzzByteReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
class Input : public FuzzByteReader
{
public:
    using FuzzByteReader::FuzzByteReader;
    // A text up to the next zero byte.
    std::string Text()
    {
        std::string text;
        while (m_Offset < m_Size && m_Data[m_Offset] != 0)
            text += static_cast<char>(m_Data[m_Offset++]);
        ++m_Offset;
        return text;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const std::uint8_t flags = in.Byte();
    if (flags & 0x80)
        setenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", "yEs", 1);
    else
        unsetenv("QUARN_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");

    GraphicsCaps& caps = gGraphicsCaps;
    caps = GraphicsCaps();
    caps.vendorString = in.Text();
    caps.rendererString = in.Text();
    caps.versionString = in.Text();
    GLDriverFacts facts;
    facts.extensions = in.Text();
    facts.driverIdentified = (flags & 1) != 0;
    facts.driverName = in.Text();
    facts.driverVersion.Set(in.Byte() | in.Byte() << 8, in.Byte(), in.Byte(), in.Byte() | in.Byte() << 8);
    facts.systemVersion = in.Byte();
    const std::uint8_t features = in.Byte();
    caps.hasVertexPrograms = features & 1;
    caps.hasFragmentPrograms = features & 2;
    caps.hasRenderToTexture = features & 4;
    caps.hasFramebufferObject = features & 8;
    caps.has3DTexture = features & 16;
    caps.hasVBO = features & 32;
    for (bool& format : caps.supportsRenderTextureFormat)
        format = features & 64;
    caps.maxFragmentProgramInstructions = in.Byte() * 64;
    caps.videoMemoryMB = static_cast<float>(in.Byte());

    int major = -1, minor = -1;
    int version = ParseGLVersionNumber(caps.versionString.c_str(), major, minor);
    if (major < 0 || minor < 0 || minor > 9)
        std::abort();
    HasExtensionName(facts.extensions, in.Text().c_str());
    ApplyGLDriverWorkaroundsEarly(version, major, minor);
    ApplyGLDriverWorkarounds(version, facts);

    const bool disabled = (flags & 0x80) != 0;
    // Framebuffer objects stay only with the workarounds off; half floats need them.
    if (!disabled && (caps.hasFramebufferObject || caps.supportsRenderTextureFormat[kRTFormatARGBHalf]))
        std::abort();
    if (!disabled && caps.hasFragmentPrograms && caps.videoMemoryMB < 32.0f)
        std::abort();
    if (!disabled && caps.videoMemoryMB < 8.0f)
        std::abort();
    return 0;
}
