#pragma once
// The stand-in's vertex and pixel shaders: the tokens they were made from and their
// decoded instructions, which the interpreter runs.

#include "PlatformDependent/Win/d3d9/D3D9Interfaces.h"
#include "PlatformDependent/Win/d3d9/StandInShaderCode.h"

#include <cstdint>
#include <vector>

class StandInDevice;

template <class Interface>
class StandInShader final : public Interface
{
public:
    StandInShader(StandInDevice& device, std::vector<DWORD> tokens, DecodedShader decoded);
    UINT AddRef() override { return ++m_RefCount; }
    UINT Release() override;
    HRESULT GetFunction(void* data, UINT* inOutSize) override;

    const DecodedShader& GetDecoded() const { return m_Decoded; }
    const std::vector<DWORD>& GetTokens() const { return m_Tokens; }

private:
    ~StandInShader() override = default;
    StandInDevice& m_Device;
    UINT m_RefCount = 1;
    std::vector<DWORD> m_Tokens;
    DecodedShader m_Decoded;
};

typedef StandInShader<IDirect3DVertexShader9> StandInVertexShader;
typedef StandInShader<IDirect3DPixelShader9> StandInPixelShader;

struct StandInDrawRecord;
struct ShaderRun;

// Runs a recorded draw's vertex shader on one vertex (counted from stream 0's offset):
// the inputs its declarations name are fetched through the draw's vertex declaration, the
// constants are those the draw was made with, and reads of float constants never set are
// counted. False when the draw had no vertex shader or the program did not finish.
bool RunDrawVertexShader(const StandInDrawRecord& record, UINT vertex, ShaderRun& run);
// Runs a recorded draw's pixel shader with its constants; the caller gives the colours,
// texture coordinates and sampler.
bool RunDrawPixelShader(const StandInDrawRecord& record, ShaderRun& run);
