/*
 * Turns a driver's GLSL texts and type codes into plain values, taking just constants from the
 * OpenGL headers and calling no OpenGL function. An info log passes through two scanners in turn
 * that append to one vector, so entries of the upper-case form come before those of the Mesa form.
 * Attribute names starting with "gl_" are matched against a prefix table, other names get their
 * slot from the attribute's location. Nothing is kept between calls, and the results own their
 * strings, so the log may be freed afterwards.
 */
#include "Runtime/GfxDevice/opengl/GLSLProgramInfo.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <charconv>

namespace
{
struct BuiltinAttribute
{
    std::string_view name;
    int target;
    const char* channel;
};

// Order counts: the first entry that the attribute name begins with wins, so a new entry that
// extends an existing name must stand before it.
const BuiltinAttribute kBuiltinAttributes[] = {
    {"gl_Vertex", kVertexCompVertex, "Vertex"},
    {"gl_Color", kVertexCompColor, "Color"},
    {"gl_Normal", kVertexCompNormal, "Normal"},
    {"gl__unused__", kVertexCompTexCoord, ""},
    {"gl_MultiTexCoord0", kVertexCompTexCoord0 + 0, "TexCoord"},
    {"gl_MultiTexCoord1", kVertexCompTexCoord0 + 1, "TexCoord1"},
    {"gl_MultiTexCoord2", kVertexCompTexCoord0 + 2, "TexCoord2"},
    {"gl_MultiTexCoord3", kVertexCompTexCoord0 + 3, "TexCoord3"},
    {"gl_MultiTexCoord4", kVertexCompTexCoord0 + 4, "TexCoord4"},
    {"gl_MultiTexCoord5", kVertexCompTexCoord0 + 5, "TexCoord5"},
    {"gl_MultiTexCoord6", kVertexCompTexCoord0 + 6, "TexCoord6"},
    {"gl_MultiTexCoord7", kVertexCompTexCoord0 + 7, "TexCoord7"},
};

// The decimal number at the start of the text (digits only, no sign); -1 when there is
// none.
int LeadingNumber(std::string_view text)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return -1;
    // When the digits do not fit an int, from_chars reports an error, so an overflowing number
    // yields -1 like a missing one. Reading stops at the first non-digit: "12(5): " gives 12.
    int value = -1;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr != text.data() ? value : -1;
}

std::string_view LineAt(std::string_view log, size_t start)
{
    const size_t end = log.find('\n', start);
    return log.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// "ERROR: 0:12: text": the number runs from 9 characters after the marker to the next
// colon.
void ParseUpperCaseForm(std::string_view log, std::vector<GLSLLogError>& errors)
{
    const std::string_view marker = "ERROR:";
    for (size_t at = log.find(marker); at != std::string_view::npos; at = log.find(marker, at + marker.size()))
    {
        GLSLLogError error;
        error.message = std::string(LineAt(log, at));
        // In "ERROR: 0:12: text" the marker takes offsets 0 to 5, the space 6, and "0:" 7 and 8,
        // so the 12 starts at 9. The fixed offset fits a source string number of one digit.
        const size_t numberStart = at + 9;
        if (numberStart < log.size())
        {
            const size_t colon = log.find(':', numberStart);
            const std::string_view digits =
                log.substr(numberStart, colon == std::string_view::npos ? std::string_view::npos : colon - numberStart);
            // A line break before the colon means that the colon belongs to a later line, so the
            // entry keeps line -1.
            if (digits.find('\n') == std::string_view::npos)
                error.line = LeadingNumber(digits);
        }
        errors.push_back(std::move(error));
    }
}

// "0:12(5): error: text", one entry per line; "error: text" names no line. The position
// must lead the line, so that "error:" inside another entry's text is not read again.
void ParseMesaForm(std::string_view log, std::vector<GLSLLogError>& errors)
{
    size_t start = 0;
    while (start < log.size())
    {
        const std::string_view line = LineAt(log, start);
        // The extra 1 steps over the line break. After a last line without one, start passes the
        // log's size and the loop ends.
        start += line.size() + 1;
        const size_t at = line.find("error:");
        if (at == std::string_view::npos)
            continue;
        const std::string_view position = line.substr(0, at);
        const bool positioned = !position.empty() && position.front() >= '0' && position.front() <= '9' &&
                                position.ends_with("): ");
        if (!position.empty() && !positioned)
            continue;
        GLSLLogError error;
        error.message = std::string(line.substr(at));
        // "0:12(5): " is cut after its first colon to "12(5): ", which reads as 12. The ending
        // checked above contains a colon, so find succeeds here.
        if (positioned)
            error.line = LeadingNumber(position.substr(position.find(':') + 1));
        errors.push_back(std::move(error));
    }
}
} // namespace

std::vector<GLSLLogError> ParseGLSLInfoLog(std::string_view log)
{
    std::vector<GLSLLogError> errors;
    ParseUpperCaseForm(log, errors);
    ParseMesaForm(log, errors);
    return errors;
}

std::string FormatGLSLError(const GLSLLogError& error)
{
    return "GLSL: " + error.message + " at line " + std::to_string(error.line);
}

GLSLAttributeBinding LookupGLSLAttribute(std::string_view name, int location)
{
    GLSLAttributeBinding binding;
    if (name.starts_with("gl_"))
    {
        for (const BuiltinAttribute& entry : kBuiltinAttributes)
            if (name.starts_with(entry.name))
            {
                binding.target = entry.target;
                binding.channelName = entry.channel;
                return binding;
            }
        binding.unknownBuiltin = true;
        binding.channelName = std::string(name);
        return binding;
    }
    // The difference of the two slots is the highest generic location, 15. A location of 16 or -1
    // leaves target at 0, yet the channel name is still filled in.
    if (location >= 0 && location <= kVertexCompAttrib15 - kVertexCompAttrib0)
        binding.target = kVertexCompAttrib0 + location;
    binding.channelName = std::string(name);
    return binding;
}

GLSLUniformKind ClassifyGLSLUniform(unsigned int type)
{
    switch (type)
    {
    case GL_FLOAT: return {kGLSLUniformVector, 1};
    case GL_FLOAT_VEC2_ARB: return {kGLSLUniformVector, 2};
    case GL_FLOAT_VEC3_ARB: return {kGLSLUniformVector, 3};
    case GL_FLOAT_VEC4_ARB: return {kGLSLUniformVector, 4};
    case GL_FLOAT_MAT4_ARB: return {kGLSLUniformMatrix, 0};
    case GL_SAMPLER_2D_ARB:
    case GL_SAMPLER_2D_SHADOW_ARB: return {kGLSLUniformTexture, kTexDim2D};
    case GL_SAMPLER_3D_ARB: return {kGLSLUniformTexture, kTexDim3D};
    case GL_SAMPLER_CUBE_ARB: return {kGLSLUniformTexture, kTexDimCube};
    case GL_SAMPLER_2D_RECT_ARB: return {kGLSLUniformTexture, kTexDimRect};
    default: return {};
    }
}
