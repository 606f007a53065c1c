/*
 * Turns Direct3D 9 shader assembly into live shader objects and feeds them their constants. A
 * program object's constructor checks the board's capabilities, assembles the text, creates the
 * shader and files it in a shared map, keeping just its integer identifier; the destructor
 * releases the shader and drops the entry. When parameters are applied, vectors pass through the
 * device's constant cache, while matrices bypass it and invalidate the registers they overwrite.
 * Vertex programs also note which registers read the reserved built-in names, and those values are
 * not uploaded here. The map and its counter are globals with no locking, so calls must not
 * overlap between threads.
 */
#include "Runtime/GfxDevice/d3d/GpuProgramsD3D9.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderStateInterface.h"
#include "Runtime/GfxDevice/d3d/D3D9Context.h"
#include "Runtime/GfxDevice/d3d/GfxDeviceD3D9.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

namespace
{
// Holds plain pointers: adding takes no reference and erasing releases none, so whoever removes an
// entry has to release the shader first.
std::map<int, D3D9Object*> gShaderMap;
// Incremented before use, so the first identifier is 2. Zero is never reached by counting up from
// here, which lets a program identifier of 0 mean that there is no shader.
int gShaderCounter = 1;

// Prints one line to the console as the program messages do.
void PrintProgramMessage(const std::string& text)
{
    // The text is passed as an argument and not as the format, so a percent sign in a shader's
    // source prints as it is.
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Shared path for both shader types: the caller's create function picks the device method, and
// everything around it, including releasing the assembled code, stays the same. The caller owns
// the one reference on the returned shader.
template <class Shader, class Create>
Shader* CreateFromText(const std::string& text, Create create)
{
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return nullptr;
    ID3DXBuffer* code = AssembleD3D9Shader(text);
    if (code == nullptr)
        return nullptr;
    Shader* shader = nullptr;
    const HRESULT result = create(*device, static_cast<const DWORD*>(code->GetBufferPointer()), &shader);
    // Released before the result is checked, so the success and failure paths both free the
    // buffer.
    code->Release();
    if (FAILED(result) || shader == nullptr)
    {
        std::printf("D3D shader create error for shader %s\n", text.c_str());
        std::fflush(stdout);
        return nullptr;
    }
    return shader;
}
} // namespace

ID3DXBuffer* AssembleD3D9Shader(const std::string& text)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // Validation is skipped, so text that assembles can still be refused later, when the device
    // creates the shader.
    const HRESULT result = D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr,
                                              D3DXSHADER_SKIPVALIDATION, &code, &errors);
    if (errors != nullptr && errors->GetBufferSize() > 0)
    {
        // Warnings count as failures too: the program is not used.
        const char* message = static_cast<const char*>(errors->GetBufferPointer());
        PrintProgramMessage(std::string("D3D shader assemble error: ") + std::string(message) + "\n  for shader " + text);
        errors->Release();
        if (code != nullptr)
            code->Release();
        return nullptr;
    }
    // An error buffer may exist yet be empty; that is no failure, but it still has to be released.
    if (errors != nullptr)
        errors->Release();
    if (FAILED(result) || code == nullptr)
    {
        std::printf("D3D shader assemble error for shader %s\n", text.c_str());
        std::fflush(stdout);
        if (code != nullptr)
            code->Release();
        return nullptr;
    }
    return code;
}

IDirect3DVertexShader9* CreateD3D9VertexShaderFromText(const std::string& text)
{
    return CreateFromText<IDirect3DVertexShader9>(
        text, [](IDirect3DDevice9& device, const DWORD* code, IDirect3DVertexShader9** out) {
            return device.CreateVertexShader(code, out);
        });
}

IDirect3DPixelShader9* CreateD3D9PixelShaderFromText(const std::string& text)
{
    return CreateFromText<IDirect3DPixelShader9>(
        text, [](IDirect3DDevice9& device, const DWORD* code, IDirect3DPixelShader9** out) {
            return device.CreatePixelShader(code, out);
        });
}

int AddD3D9Shader(D3D9Object* shader)
{
    const int id = ++gShaderCounter;
    gShaderMap[id] = shader;
    return id;
}

D3D9Object* FindD3D9Shader(int id)
{
    const auto found = gShaderMap.find(id);
    return found != gShaderMap.end() ? found->second : nullptr;
}

void RemoveD3D9Shader(int id)
{
    // Erasing an unknown identifier does nothing. The shader itself is left alone, which is why
    // ReleaseProgramShader looks it up and releases it before coming here.
    gShaderMap.erase(id);
}

std::size_t GetD3D9ShaderCount()
{
    return gShaderMap.size();
}

namespace
{
// The position in this table is the index into matrixRegisters, so the order must match the enum
// in D3D9BuiltinParams: kMatrixTexture0 is 5, and entry 5 is glstate_matrix_texture0.
const char* const kBuiltinMatrixNames[D3D9BuiltinParams::kMatrices] = {
    "glstate_matrix_mvp",      "glstate_matrix_modelview0", "glstate_matrix_projection",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0", "glstate_matrix_texture1",   "glstate_matrix_texture2",
    "glstate_matrix_texture3", "glstate_matrix_texture4",   "glstate_matrix_texture5",
    "glstate_matrix_texture6", "glstate_matrix_texture7",
};
// Ordered like the kVector constants, in groups of four lights: kVectorLightPosition0 is 4, and
// entry 4 is glstate_light0_position.
const char* const kBuiltinVectorNames[D3D9BuiltinParams::kVectors] = {
    "glstate_light0_diffuse",     "glstate_light1_diffuse",     "glstate_light2_diffuse",
    "glstate_light3_diffuse",     "glstate_light0_position",    "glstate_light1_position",
    "glstate_light2_position",    "glstate_light3_position",    "glstate_light0_attenuation",
    "glstate_light1_attenuation", "glstate_light2_attenuation", "glstate_light3_attenuation",
    "glstate_lightmodel_ambient",
};

// The names' property identifiers, looked up again when another shader system registers.
int FindBuiltin(const char* const* names, int count, int propertyID)
{
    // The identifiers are cached for the interface they came from, so the 26 name lookups run once
    // per interface and not for every parameter.
    static ShaderStateInterface* resolvedFor = nullptr;
    static int matrixIDs[D3D9BuiltinParams::kMatrices];
    static int vectorIDs[D3D9BuiltinParams::kVectors];
    ShaderStateInterface* current = GetShaderStateInterface();
    // A negative property is turned away here, so it cannot match a negative entry in the cached
    // tables.
    if (current == nullptr || propertyID < 0)
        return -1;
    if (current != resolvedFor)
    {
        for (int i = 0; i < D3D9BuiltinParams::kMatrices; ++i)
            matrixIDs[i] = current->GetPropertyID(kBuiltinMatrixNames[i]);
        for (int i = 0; i < D3D9BuiltinParams::kVectors; ++i)
            vectorIDs[i] = current->GetPropertyID(kBuiltinVectorNames[i]);
        resolvedFor = current;
    }
    // The table is chosen by comparing the array's address, so callers have to pass one of the two
    // name arrays themselves, with its own count; a copy of the matrix names would search the
    // vector identifiers.
    const int* ids = names == kBuiltinMatrixNames ? matrixIDs : vectorIDs;
    for (int i = 0; i < count; ++i)
    {
        if (ids[i] == propertyID)
            return i;
    }
    return -1;
}
} // namespace

void D3D9BuiltinParams::ResetRegisters()
{
    std::fill(std::begin(matrixRegisters), std::end(matrixRegisters), -1);
    std::fill(std::begin(vectorRegisters), std::end(vectorRegisters), -1);
}

bool D3D9BuiltinParams::RecordMatrix(int propertyID, int reg)
{
    const int index = FindBuiltin(kBuiltinMatrixNames, kMatrices, propertyID);
    if (index < 0)
        return false;
    matrixRegisters[index] = reg;
    return true;
}

bool D3D9BuiltinParams::RecordVector(int propertyID, int reg)
{
    const int index = FindBuiltin(kBuiltinVectorNames, kVectors, propertyID);
    if (index < 0)
        return false;
    vectorRegisters[index] = reg;
    return true;
}

namespace
{
bool StartsWith(const std::string& text, const char* prefix)
{
    // compare() clamps the range to the text's length, so a text shorter than the prefix simply
    // compares unequal.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

GfxDeviceD3D9* CurrentD3D9Device()
{
    // The renderer type is tested first because the static_cast below checks nothing at run time.
    if (!IsGfxDeviceCreated() || GetGfxDevice().rendererType != kGfxRendererD3D9)
        return nullptr;
    return static_cast<GfxDeviceD3D9*>(&GetGfxDevice());
}

// Takes the shader into the map and the program; releases it when the map has none.
template <class Shader>
void Adopt(Shader* shader, std::uint32_t& programID, bool& failed)
{
    // On failure programID keeps its old value, and the failed flag tells the program's users that
    // there is no shader.
    if (shader == nullptr)
    {
        failed = true;
        return;
    }
    programID = static_cast<std::uint32_t>(AddD3D9Shader(shader));
}

void ReleaseProgramShader(std::uint32_t& programID)
{
    // Zero means nothing was adopted. The identifier is reset to zero at the end, so a second call
    // finds nothing to release.
    if (programID == 0)
        return;
    if (D3D9Object* shader = FindD3D9Shader(static_cast<int>(programID)))
        shader->Release();
    RemoveD3D9Shader(static_cast<int>(programID));
    programID = 0;
}

// Vector parameters: built-in names record their registers, texture scale-offsets wait for
// their textures' transforms, the rest upload through the stage's constant cache.
template <class Cache, class Upload>
void ApplyVectorParams(GfxDeviceD3D9& device, int kind, const GpuProgramParameters& params, Cache& cache,
                       bool builtins, Upload upload)
{
    for (const GpuProgramParameters::VectorParam& param : params.GetVectorParams())
    {
        // The flag is tested first, so with builtins off the recorded registers stay untouched and
        // a reserved name is handled like any other parameter.
        if (builtins && device.GetBuiltinParams().RecordVector(param.value.vectorProperty, param.registerIndex))
            continue;
        const Vector4f value = param.value.Resolve();
        const float components[4] = {value.x, value.y, value.z, value.w};
        if (param.textureKey != -1 && RefersToProperty(param.value))
        {
            device.AddBuiltinVectorParam(kind, param.registerIndex, param.textureKey, components);
            continue;
        }
        // A true result from the cache means no upload is needed; just a false one reaches the
        // device.
        if (!cache.SetVector(param.registerIndex, components))
            upload(param.registerIndex, components, 1);
    }
}

template <class Cache, class Upload>
void ApplyMatrixParams(GfxDeviceD3D9& device, const GpuProgramParameters& params, Cache& cache, bool builtins,
                       Upload upload)
{
    for (const GpuProgramParameters::MatrixParam& param : params.GetMatrixParams())
    {
        // Tested before the register check, so a built-in matrix with a negative register is still
        // recorded, as not read.
        if (builtins && device.GetBuiltinParams().RecordMatrix(param.nameID, param.registerIndex))
            continue;
        if (param.registerIndex < 0)
            continue;
        Matrix4x4f matrix = GetGpuProgramMatrixProperty(param.nameID);
        matrix.Transpose();
        // The upload below goes around the cache. Without this, a later SetVector could match a
        // value the matrix has overwritten and skip a needed upload. A matrix at register 8 covers
        // registers 8 to 11.
        cache.Invalidate(param.registerIndex, 4);
        upload(param.registerIndex, matrix.m_Data, 4);
    }
}
} // namespace

D3D9VertexGpuProgram::D3D9VertexGpuProgram(const std::string& text)
{
    m_Kind = kGpuProgramVertexD3D9;
    // A board whose vertex shaders stop at 1.1 refuses 2.0 programs: they fail quietly and
    // the shader's next sub-shader serves, as on a board without 3.0.
    if (!gGraphicsCaps.hasVertexPrograms || (StartsWith(text, "vs_3_0") && gGraphicsCaps.shaderCaps < 30) ||
        (StartsWith(text, "vs_2_") && !gGraphicsCaps.d3dHasVertexShader20))
    {
        m_Failed = true;
        return;
    }
    Adopt(CreateD3D9VertexShaderFromText(text), m_ProgramID, m_Failed);
}

D3D9VertexGpuProgram::~D3D9VertexGpuProgram()
{
    ReleaseProgramShader(m_ProgramID);
}

void D3D9VertexGpuProgram::ApplyParameters(const GpuProgramParameters& params)
{
    GfxDeviceD3D9* device = CurrentD3D9Device();
    IDirect3DDevice9* d3d = GetD3DDevice();
    if (device == nullptr || d3d == nullptr)
        return;
    // Clears what the previous vertex program recorded; otherwise registers this program does not
    // read would still look like built-in inputs.
    device->GetBuiltinParams().ResetRegisters();
    auto upload = [d3d](int reg, const float* data, UINT count) {
        d3d->SetVertexShaderConstantF(static_cast<UINT>(reg), data, count);
    };
    ApplyVectorParams(*device, m_Kind, params, device->GetVertexConstantCache(), true, upload);
    ApplyMatrixParams(*device, params, device->GetVertexConstantCache(), true, upload);
}

D3D9PixelGpuProgram::D3D9PixelGpuProgram(const std::string& text)
{
    m_Kind = kGpuProgramPixelD3D9;
    // InitD3D9Caps sets hasFragmentPrograms from pixel shader 2.0 upwards, so ps_2 texts need no
    // test of their own; ps_3_0 also needs a shader level of 30.
    if (!gGraphicsCaps.hasFragmentPrograms || (StartsWith(text, "ps_3_0") && gGraphicsCaps.shaderCaps < 30))
    {
        m_Failed = true;
        return;
    }
    Adopt(CreateD3D9PixelShaderFromText(text), m_ProgramID, m_Failed);
}

D3D9PixelGpuProgram::~D3D9PixelGpuProgram()
{
    ReleaseProgramShader(m_ProgramID);
}

void D3D9PixelGpuProgram::ApplyParameters(const GpuProgramParameters& params)
{
    GfxDeviceD3D9* device = CurrentD3D9Device();
    IDirect3DDevice9* d3d = GetD3DDevice();
    if (device == nullptr || d3d == nullptr)
        return;
    auto upload = [d3d](int reg, const float* data, UINT count) {
        // Registers past the board's pixel constants are neither cached nor accepted.
        d3d->SetPixelShaderConstantF(static_cast<UINT>(reg), data, count);
    };
    // Built-ins are off and the recorded registers are not reset, because they describe the vertex
    // program applied last and have to survive a pixel program being applied after it.
    ApplyVectorParams(*device, m_Kind, params, device->GetPixelConstantCache(), false, upload);
    ApplyMatrixParams(*device, params, device->GetPixelConstantCache(), false, upload);
    ApplyGpuProgramTextureParams(params);
}

GpuProgram* CreateGpuProgramD3D9(const std::string& text, const GpuProgramTextKind& kind, GpuProgramParameters&,
                                 ChannelAssigns&)
{
    // Drops the leading characters that the kind marks as not part of the program, so the
    // constructors see the version token, such as vs_2_0, at position 0. A skip beyond the end of
    // the text makes substr throw.
    const std::string body = text.substr(static_cast<std::size_t>(kind.skip));
    // The caller owns the new object. It is returned even when its shader could not be made, so
    // null means just that the kind is neither of these two.
    if (kind.kind == kGpuProgramVertexD3D9)
        return new D3D9VertexGpuProgram(body);
    if (kind.kind == kGpuProgramPixelD3D9)
        return new D3D9PixelGpuProgram(body);
    return nullptr;
}
