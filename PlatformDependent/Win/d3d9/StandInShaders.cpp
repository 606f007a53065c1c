#include "PlatformDependent/Win/d3d9/StandInShaders.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceVertexFetch.h"
#include "PlatformDependent/Win/d3d9/StandInDevice.h"
#include "PlatformDependent/Win/d3d9/StandInShaderInterpreter.h"

#include <algorithm>
#include <cstring>

template <class Interface>
StandInShader<Interface>::StandInShader(StandInDevice& device, std::vector<DWORD> tokens, DecodedShader decoded)
    : m_Device(device), m_Tokens(std::move(tokens)), m_Decoded(std::move(decoded))
{
    device.ObjectCreated(D3DPOOL_MANAGED);
}

template <class Interface>
UINT StandInShader<Interface>::Release()
{
    if (--m_RefCount != 0)
        return m_RefCount;
    StandInDevice& device = m_Device;
    device.ObjectDestroyed(this, D3DPOOL_MANAGED);
    delete this;
    return 0;
}

template <class Interface>
HRESULT StandInShader<Interface>::GetFunction(void* data, UINT* inOutSize)
{
    if (inOutSize == nullptr)
        return D3DERR_INVALIDCALL;
    const UINT bytes = static_cast<UINT>(m_Tokens.size() * sizeof(DWORD));
    if (data == nullptr)
    {
        *inOutSize = bytes;
        return D3D_OK;
    }
    if (*inOutSize < bytes)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, m_Tokens.data(), bytes);
    return D3D_OK;
}

template class StandInShader<IDirect3DVertexShader9>;
template class StandInShader<IDirect3DPixelShader9>;

namespace
{
// Tokens up to and including the end token; 0 when none is found within the bound.
std::size_t CodeLength(const DWORD* function)
{
    constexpr std::size_t kMaxTokens = 1u << 20;
    for (std::size_t i = 1; i < kMaxTokens; ++i)
    {
        const DWORD token = function[i];
        if ((token & 0x80000000u) != 0)
            continue;
        if ((token & D3DSI_OPCODE_MASK) == D3DSIO_END)
            return i + 1;
        if ((token & D3DSI_OPCODE_MASK) == D3DSIO_COMMENT)
            i += token >> 16;
        else if ((token & D3DSI_OPCODE_MASK) == D3DSIO_DEF)
            i += 5; // values can look like instruction tokens
        else if ((token & D3DSI_OPCODE_MASK) == D3DSIO_DEFI)
            i += 5;
        else if ((token & D3DSI_OPCODE_MASK) == D3DSIO_DEFB)
            i += 2;
    }
    return 0;
}
} // namespace

bool StandInDevice::ValidateShaderCode(const char* method, const DWORD* function, bool vertex, DecodedShader& out)
{
    if (function == nullptr)
    {
        m_Recorder.ValidationError("%s without code", method);
        return false;
    }
    const DWORD version = function[0];
    const bool rightKind = vertex ? IsVertexShaderVersion(version) : IsPixelShaderVersion(version);
    const DWORD supported = vertex ? m_Caps.VertexShaderVersion : m_Caps.PixelShaderVersion;
    if (!rightKind || ShaderVersionBitOf(version) == 0 || (version & 0xFFFF) > (supported & 0xFFFF))
    {
        m_Recorder.ValidationError("%s of version 0x%08x on a board of 0x%08x", method, version, supported);
        return false;
    }
    const std::size_t length = CodeLength(function);
    std::string error;
    if (length == 0 || !DecodeShaderTokens(function, length, out, error) ||
        !ValidateShader(out, static_cast<int>(m_Caps.MaxVertexShaderConst), error))
    {
        m_Recorder.ValidationError("%s: %s", method, length == 0 ? "no end token" : error.c_str());
        return false;
    }
    return true;
}

HRESULT StandInDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** outShader)
{
    m_Recorder.CountCall("CreateVertexShader");
    if (outShader == nullptr)
    {
        m_Recorder.ValidationError("CreateVertexShader without output pointer");
        return D3DERR_INVALIDCALL;
    }
    *outShader = nullptr;
    DecodedShader decoded;
    if (!ValidateShaderCode("CreateVertexShader", function, true, decoded))
        return D3DERR_INVALIDCALL;
    if (m_Recorder.TakeCreationFailure())
        return E_OUTOFMEMORY;
    const std::size_t length = CodeLength(function);
    *outShader = new StandInVertexShader(*this, std::vector<DWORD>(function, function + length), std::move(decoded));
    return D3D_OK;
}

HRESULT StandInDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** outShader)
{
    m_Recorder.CountCall("CreatePixelShader");
    if (outShader == nullptr)
    {
        m_Recorder.ValidationError("CreatePixelShader without output pointer");
        return D3DERR_INVALIDCALL;
    }
    *outShader = nullptr;
    DecodedShader decoded;
    if (!ValidateShaderCode("CreatePixelShader", function, false, decoded))
        return D3DERR_INVALIDCALL;
    if (m_Recorder.TakeCreationFailure())
        return E_OUTOFMEMORY;
    const std::size_t length = CodeLength(function);
    *outShader = new StandInPixelShader(*this, std::vector<DWORD>(function, function + length), std::move(decoded));
    return D3D_OK;
}

namespace
{
void SetDrawConstants(const StandInDrawRecord& record, bool vertex, ShaderRun& run)
{
    if (vertex)
    {
        run.constantsF = reinterpret_cast<const float(*)[4]>(record.vertexConstants.data());
        run.constantFCount = static_cast<int>(record.vertexConstants.size());
        run.constantsFSet = &record.vertexConstantsSet;
        run.constantsI = reinterpret_cast<const int(*)[4]>(record.vertexIntegers.data());
        run.constantICount = static_cast<int>(record.vertexIntegers.size());
    }
    else
    {
        run.constantsF = reinterpret_cast<const float(*)[4]>(record.pixelConstants.data());
        run.constantFCount = static_cast<int>(record.pixelConstants.size());
    }
}
} // namespace

bool RunDrawVertexShader(const StandInDrawRecord& record, UINT vertex, ShaderRun& run)
{
    if (record.vertexShader == nullptr)
    {
        run.error = "the draw had no vertex shader";
        return false;
    }
    const auto* shader = static_cast<const StandInVertexShader*>(static_cast<const IDirect3DVertexShader9*>(
        static_cast<const D3D9Object*>(record.vertexShader)));
    const DecodedShader& decoded = shader->GetDecoded();
    for (const ShaderInstruction& instruction : decoded.instructions)
    {
        if (instruction.opcode != D3DSIO_DCL || instruction.destination.type != D3DSPR_INPUT ||
            instruction.destination.index >= 16)
            continue;
        const DWORD usage = instruction.declaration & D3DSP_DCL_USAGE_MASK;
        const DWORD index = (instruction.declaration & D3DSP_DCL_USAGEINDEX_MASK) >> D3DSP_DCL_USAGEINDEX_SHIFT;
        for (const D3DVERTEXELEMENT9& element : record.declaration)
        {
            const std::size_t at = static_cast<std::size_t>(vertex) * record.stride + element.Offset;
            if (element.Usage != usage || element.UsageIndex != index || element.Stream != 0 ||
                at + ReferenceDeclTypeSize(element.Type) > record.vertices.size())
                continue;
            FetchReferenceVertexElement(record.vertices.data() + at, element.Type,
                                        run.inputs[instruction.destination.index]);
        }
    }
    SetDrawConstants(record, true, run);
    return RunShader(decoded, run);
}

bool RunDrawPixelShader(const StandInDrawRecord& record, ShaderRun& run)
{
    if (record.pixelShader == nullptr)
    {
        run.error = "the draw had no pixel shader";
        return false;
    }
    const auto* shader = static_cast<const StandInPixelShader*>(static_cast<const IDirect3DPixelShader9*>(
        static_cast<const D3D9Object*>(record.pixelShader)));
    SetDrawConstants(record, false, run);
    return RunShader(shader->GetDecoded(), run);
}
