/*
 * Compiles OpenGL assembly and GLSL programs and uploads their parameters. CreateGpuProgramGL
 * picks the class from the text's kind, and the constructor compiles, marking failure in m_Failed
 * instead of throwing. A GLSL program also fills the caller's parameter lists and channels from
 * what was linked; an assembly program leaves both alone. ApplyParameters later walks such lists,
 * where registerIndex is a local parameter index for assembly and a uniform location for GLSL. Its
 * uploads act on whatever program is current in OpenGL, so this program must be bound first.
 */
#include "Runtime/GfxDevice/opengl/GpuProgramsGL.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderStateInterface.h"
#include "Runtime/GfxDevice/opengl/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengl/GLSLProgramInfo.h"
#include "Runtime/GfxDevice/opengl/GfxDeviceGL.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kMaxGLSLNameLength = 1024;
constexpr int kMaxInfoLogLength = 4096;
constexpr int kMaxDrainedErrors = 10;

// Passes the name and type of each of the program's active attributes or uniforms (as
// `getActive` lists them, `countParameter` counting them) to `use`; a name that fills the
// buffer is cut to end in a null.
template <class GetActive, class Use>
void ForEachActiveVariable(GLhandleARB program, GLenum countParameter, GetActive getActive, Use use)
{
    GLint count = 0;
    gGL.glGetObjectParameterivARB(program, countParameter, &count);
    for (GLint i = 0; i < count; ++i)
    {
        GLcharARB name[kMaxGLSLNameLength] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        getActive(program, static_cast<GLuint>(i), kMaxGLSLNameLength, &length, &size, &type, name);
        name[kMaxGLSLNameLength - 1] = '\0';
        use(name, type);
    }
}

GLenum ArbTarget(int kind)
{
    switch (kind)
    {
    case kGpuProgramVertexARB: return GL_VERTEX_PROGRAM_ARB;
    case kGpuProgramFragmentATI: return GL_TEXT_FRAGMENT_SHADER_ATI;
    case kGpuProgramFragmentARB: return GL_FRAGMENT_PROGRAM_ARB;
    default: return 0;
    }
}

// Binds each texture parameter's environment to units 0, 1, 2, … and records how many
// units the program took; GLSL programs also point each sampler at its unit.
void BindTextureParams(const GpuProgramParameters& params, bool setSamplers)
{
    const int units = ApplyGpuProgramTextureParams(params);
    if (!setSamplers)
        return;
    // The unit number doubles as the index into the texture list, so the count must not exceed the
    // list's size. If the third entry's sampler is at location 7, unit 2 is written there.
    const std::vector<GpuProgramParameters::TextureParam>& textures = params.GetTextureParams();
    for (int unit = 0; unit < units; ++unit)
        gGL.glUniform1ivARB(textures[static_cast<size_t>(unit)].registerIndex, 1, &unit);
}

// Reports every error of the object's info log; false when there was one or the status
// says the step failed.
bool CheckInfoLog(GLhandleARB object, GLenum statusName)
{
    std::vector<GLcharARB> log(kMaxInfoLogLength, '\0');
    GLsizei length = 0;
    gGL.glGetInfoLogARB(object, kMaxInfoLogLength, &length, log.data());
    length = std::clamp<GLsizei>(length, 0, kMaxInfoLogLength - 1);
    const std::string_view text(log.data(), static_cast<size_t>(length));
    const std::vector<GLSLLogError> errors = ParseGLSLInfoLog(text);
    for (const GLSLLogError& error : errors)
        ReportGpuProgramError(FormatGLSLError(error));
    // With a status name of 0 nothing is queried and this stays GL_TRUE, so the log alone decides
    // the result.
    GLint status = GL_TRUE;
    if (statusName != 0)
        gGL.glGetObjectParameterivARB(object, statusName, &status);
    if (status == GL_FALSE && errors.empty())
    {
        // A failure whose log has no entry of a known form is still reported.
        GLSLLogError error;
        error.message = std::string(text.substr(0, text.find('\n')));
        ReportGpuProgramError(FormatGLSLError(error));
    }
    // A parsed error fails the step even when the driver's status says it succeeded.
    return errors.empty() && status != GL_FALSE;
}
} // namespace

ArbGpuProgram::ArbGpuProgram(const std::string& text, int kind)
{
    m_Kind = kind;
    const GraphicsCaps& caps = gGraphicsCaps;
    if (text.starts_with("3.0-!!") && caps.shaderCaps < 30)
    {
        m_Failed = true;
        return;
    }
    // Stays false for an unknown kind, which is reported and then fails like an unsupported one,
    // before ArbTarget could return 0 for it.
    bool supported = false;
    switch (kind)
    {
    case kGpuProgramVertexARB: supported = caps.hasVertexPrograms; break;
    case kGpuProgramFragmentATI: supported = caps.hasATIFragmentShader; break;
    case kGpuProgramFragmentARB: supported = caps.hasFragmentPrograms; break;
    default: ReportGpuProgramError("Wrong script type passed to CreateARB"); break;
    }
    if (!supported)
    {
        m_Failed = true;
        return;
    }

    const GLenum target = ArbTarget(kind);
    GLuint name = 0;
    gGL.glGenProgramsARB(1, &name);
    gGL.glBindProgramARB(target, name);
    // The bind above went straight to OpenGL, so the device must drop what it remembers for this
    // kind, or it could skip a bind that is needed later.
    static_cast<GfxDeviceGL&>(GetGfxDevice()).ForgetProgramBinding(kind);
    m_ProgramID = name;

    // "3.0-!!ARBfp1.0" loses 4 characters and reaches OpenGL as "!!ARBfp1.0"; the length passed
    // below shrinks by the same 4.
    const size_t skip = text.starts_with("3.0-") ? 4 : 0;
    gGL.glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size() - skip),
                           text.data() + skip);
    GLint errorPosition = -1;
    gGL.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    if (errorPosition == -1)
        return;
    const GLubyte* errorText = gGL.glGetString(GL_PROGRAM_ERROR_STRING_ARB);
    ErrorString(std::string("ARB shader compile error: ") +
                (errorText != nullptr ? reinterpret_cast<const char*>(errorText) : "") + " for " + text + "\n");
    // Clears the error flags raised by the failed load, so that a later check does not blame
    // another call. The loop is bounded because glGetError can keep returning errors when no
    // context is current.
    for (int i = 0; i < kMaxDrainedErrors && gGL.glGetError() != GL_NO_ERROR; ++i)
    {
    }
    // Zeroing the name after the delete keeps the destructor from deleting it again, when OpenGL
    // may have reused it for another program.
    gGL.glDeleteProgramsARB(1, &name);
    m_ProgramID = 0;
    m_Failed = true;
}

ArbGpuProgram::~ArbGpuProgram()
{
    if (m_ProgramID != 0 && gGL.glDeleteProgramsARB != nullptr)
        gGL.glDeleteProgramsARB(1, &m_ProgramID);
}

// Writes to the program bound to the target, while the record belongs to this object, so the two
// agree only if this program is the bound one. A negative index is ignored.
void ArbGpuProgram::SetLocal(unsigned int target, int index, const float value[4])
{
    if (index < 0)
        return;
    const std::size_t slot = static_cast<std::size_t>(index);
    // Index 5 on an empty record grows it to 6 flags and 24 floats. New flags are false, so the
    // zeros filled in are not mistaken for values already sent.
    if (slot >= m_SentLocalKnown.size())
    {
        m_SentLocalKnown.resize(slot + 1, false);
        m_SentLocals.resize((slot + 1) * 4, 0.0f);
    }
    float* sent = &m_SentLocals[slot * 4];
    // Compared bit for bit, so a NaN or a signed zero is sent again when it changes.
    if (m_SentLocalKnown[slot] && std::memcmp(sent, value, 4 * sizeof(float)) == 0)
        return;
    gGL.glProgramLocalParameter4fARB(target, static_cast<GLuint>(index), value[0], value[1], value[2], value[3]);
    std::memcpy(sent, value, 4 * sizeof(float));
    m_SentLocalKnown[slot] = true;
}

void ArbGpuProgram::ApplyParameters(const GpuProgramParameters& params)
{
    GfxDevice& device = GetGfxDevice();
    const GLenum target = ArbTarget(m_Kind);
    for (const GpuProgramParameters::VectorParam& param : params.GetVectorParams())
    {
        const Vector4f value = param.value.Resolve();
        if (param.textureKey != -1 && RefersToProperty(param.value))
        {
            // Uploaded by BeforeDrawCall once the texture's transform has set it, past this
            // program's record of what it holds.
            const float initial[4] = {value.x, value.y, value.z, value.w};
            device.AddBuiltinVectorParam(m_Kind, param.registerIndex, param.textureKey, initial);
            // Forgetting the slot makes the next SetLocal on this register send, even if the value
            // equals the old record. A register past the end is unknown already.
            if (param.registerIndex >= 0 && static_cast<std::size_t>(param.registerIndex) < m_SentLocalKnown.size())
                m_SentLocalKnown[static_cast<std::size_t>(param.registerIndex)] = false;
            continue;
        }
        const float local[4] = {value.x, value.y, value.z, value.w};
        SetLocal(target, param.registerIndex, local);
    }
    for (const GpuProgramParameters::MatrixParam& param : params.GetMatrixParams())
    {
        const Matrix4x4f matrix = GetGpuProgramMatrixProperty(param.nameID);
        // A matrix takes four consecutive registers, one row each: with registerIndex 8, row 2
        // goes to local 10.
        for (int row = 0; row < 4; ++row)
        {
            const float local[4] = {matrix.Get(row, 0), matrix.Get(row, 1), matrix.Get(row, 2), matrix.Get(row, 3)};
            SetLocal(target, param.registerIndex + row, local);
        }
    }
    if (m_Kind == kGpuProgramFragmentATI || m_Kind == kGpuProgramFragmentARB)
        BindTextureParams(params, false);
}

// The program object comes first because CompileStage attaches to it, and attributes and uniforms
// can be listed only after linking. A return after a failed compile or link leaves the objects
// made so far in the members, for the destructor to delete.
GlslGpuProgram::GlslGpuProgram(const std::string& source, GpuProgramParameters& params, ChannelAssigns& channels)
{
    m_Kind = kGpuProgramGLSL;
    if (!gGraphicsCaps.hasGLSL)
    {
        m_Failed = true;
        return;
    }
    m_ProgramID = gGL.glCreateProgramObjectARB();
    // The vertex stage exists exactly when the text has one.
    if (source.find("#ifdef VERTEX") != std::string::npos &&
        !CompileStage(GL_VERTEX_SHADER_ARB, "#define VERTEX\n", source, m_VertexShader))
    {
        m_Failed = true;
        return;
    }
    if (!CompileStage(GL_FRAGMENT_SHADER_ARB, "#define FRAGMENT\n", source, m_FragmentShader))
    {
        m_Failed = true;
        return;
    }
    gGL.glLinkProgramARB(m_ProgramID);
    if (!CheckInfoLog(m_ProgramID, GL_OBJECT_LINK_STATUS_ARB))
    {
        m_Failed = true;
        return;
    }
    CollectAttributes(channels);
    CollectUniforms(params);
    // Reads the log once more after the queries, with no status to check; a parsed error here
    // fails a program that linked.
    m_Failed = !CheckInfoLog(m_ProgramID, 0);
}

GlslGpuProgram::~GlslGpuProgram()
{
    if (gGL.glDeleteObjectARB == nullptr)
        return;
    // OpenGL only marks an attached shader for deletion and frees it once the program holding it
    // goes, so the shaders may be deleted first.
    if (m_VertexShader != 0)
        gGL.glDeleteObjectARB(m_VertexShader);
    if (m_FragmentShader != 0)
        gGL.glDeleteObjectARB(m_FragmentShader);
    if (m_ProgramID != 0)
        gGL.glDeleteObjectARB(m_ProgramID);
}

// Both stages come from the same source; the define placed in front of it selects the part to
// compile. The new object is stored through the reference before the compile is checked, so the
// destructor can free it after a failure too.
bool GlslGpuProgram::CompileStage(unsigned int stageType, const char* define, const std::string& source,
                                  unsigned int& shaderObject)
{
    shaderObject = gGL.glCreateShaderObjectARB(stageType);
    const GLcharARB* texts[2] = {define, source.c_str()};
    const GLint lengths[2] = {static_cast<GLint>(std::char_traits<char>::length(define)),
                              static_cast<GLint>(source.size())};
    gGL.glShaderSourceARB(shaderObject, 2, texts, lengths);
    gGL.glCompileShaderARB(shaderObject);
    gGL.glAttachObjectARB(m_ProgramID, shaderObject);
    return CheckInfoLog(shaderObject, GL_OBJECT_COMPILE_STATUS_ARB);
}

// Maps active attributes to mesh channels. An unrecognised one is logged and left unbound, without
// setting m_Failed.
void GlslGpuProgram::CollectAttributes(ChannelAssigns& channels)
{
    const auto bind = [&](const GLcharARB* name, GLenum) {
        const int location = gGL.glGetAttribLocationARB(m_ProgramID, name);
        const GLSLAttributeBinding binding = LookupGLSLAttribute(name, location);
        const int source = binding.unknownBuiltin ? -1 : GetShaderChannelFromName(binding.channelName);
        if (source == -1)
        {
            ErrorString("Unrecognized vertex attribute: " + binding.channelName);
            return;
        }
        if (binding.target != 0)
            channels.Bind(source, binding.target);
    };
    ForEachActiveVariable(m_ProgramID, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, gGL.glGetActiveAttribARB, bind);
}

void GlslGpuProgram::CollectUniforms(GpuProgramParameters& params)
{
    const auto add = [&](const GLcharARB* name, GLenum type) {
        // OpenGL fills the built-in uniforms from its own state, and they have no location to set.
        if (std::string_view(name).starts_with("gl_"))
            return;
        const GLSLUniformKind kind = ClassifyGLSLUniform(type);
        if (kind.uniformClass == kGLSLUniformIgnored)
            return;
        const int location = gGL.glGetUniformLocationARB(m_ProgramID, name);
        const int nameID = GetShaderPropertyID(name);
        switch (kind.uniformClass)
        {
        case kGLSLUniformVector:
        {
            // Only the property's ID is stored; ApplyParameters resolves the value each time, so
            // later property changes take effect without relinking.
            VectorOrProperty value;
            value.vectorProperty = nameID;
            params.AddVectorParam(location, kind.dimension, name, value);
            break;
        }
        case kGLSLUniformMatrix: params.AddMatrixParam(location, nameID); break;
        default: params.AddTextureParam(nameID, kind.dimension, location); break;
        }
    };
    ForEachActiveVariable(m_ProgramID, GL_OBJECT_ACTIVE_UNIFORMS_ARB, gGL.glGetActiveUniformARB, add);
}

// Unlike the assembly version, this keeps no record of sent values, so each call uploads the
// uniforms again.
void GlslGpuProgram::ApplyParameters(const GpuProgramParameters& params)
{
    GfxDevice& device = GetGfxDevice();
    for (const GpuProgramParameters::VectorParam& param : params.GetVectorParams())
    {
        const Vector4f value = param.value.Resolve();
        const float components[4] = {value.x, value.y, value.z, value.w};
        if (param.textureKey != -1 && RefersToProperty(param.value))
        {
            device.AddBuiltinVectorParam(kGpuProgramGLSL, param.registerIndex, param.textureKey, components);
            continue;
        }
        // OpenGL rejects a call whose size differs from the declared one, so a vec2 must go
        // through the 2fv call, which reads only x and y.
        switch (param.dimension)
        {
        case 1: gGL.glUniform1fvARB(param.registerIndex, 1, components); break;
        case 2: gGL.glUniform2fvARB(param.registerIndex, 1, components); break;
        case 3: gGL.glUniform3fvARB(param.registerIndex, 1, components); break;
        case 4: gGL.glUniform4fvARB(param.registerIndex, 1, components); break;
        default: break;
        }
    }
    for (const GpuProgramParameters::MatrixParam& param : params.GetMatrixParams())
    {
        const Matrix4x4f matrix = GetGpuProgramMatrixProperty(param.nameID);
        // All 16 floats go in one call without transposing, so OpenGL reads m_Data column by
        // column, whereas the assembly path sends rows.
        gGL.glUniformMatrix4fvARB(param.registerIndex, 1, GL_FALSE, matrix.m_Data);
    }
    BindTextureParams(params, true);
}

// The caller receives a new object even when compiling failed, so failure shows in the object and
// not as null. Only GLSL text is cut here; assembly text goes in whole because its constructor
// tests for "3.0-" itself. kind.skip must not exceed the text's length, or substr throws.
GpuProgram* CreateGpuProgramGL(const std::string& text, const GpuProgramTextKind& kind, GpuProgramParameters& params,
                               ChannelAssigns& channels)
{
    if (kind.kind == kGpuProgramGLSL)
        return new GlslGpuProgram(text.substr(static_cast<size_t>(kind.skip)), params, channels);
    return new ArbGpuProgram(text, kind.kind);
}
