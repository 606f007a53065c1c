#pragma once
// Direct3D 9's fixed-function vertex pipeline for draws without a vertex program: positions
// through WORLD, VIEW and PROJECTION (row vectors, as Direct3D multiplies them); lighting in
// camera space with the enabled D3DLIGHT9 lights (attenuation 1 / (att0 + att1 d + att2 d^2),
// the range cut, the theta-phi-falloff cone), the material and its colour sources
// (COLORVERTEX, the four MATERIALSOURCE states), AMBIENT, LOCALVIEWER, NORMALIZENORMALS and
// SPECULARENABLE; texture coordinates by each stage's TEXCOORDINDEX (a vertex set, a
// camera-space normal, position or reflection vector, or sphere-map coordinates) and
// TEXTURETRANSFORMFLAGS with the stage's texture transform; vertex fog by FOGVERTEXMODE, or
// from the specular alpha without a mode.

#include "PlatformDependent/Win/d3d9api/D3D9StateTypes.h"

#include <cstdint>
#include <vector>

struct ReferenceDrawState;
struct ReferenceVertex;

constexpr int kReferenceStages = 8;
// Texture-stage states per stage, indexed by D3DTEXTURESTAGESTATETYPE.
constexpr int kReferenceStageStates = 33;

// The transforms, material and lights a fixed-function draw runs with, as the device holds them.
struct ReferenceFixedFunction
{
    D3DMATRIX world = {};
    D3DMATRIX view = {};
    D3DMATRIX projection = {};
    D3DMATRIX textures[kReferenceStages] = {};
    D3DMATERIAL9 material = {};
    // The enabled lights, in the order of their indices.
    std::vector<D3DLIGHT9> lights;
};

class ReferenceFixedVertexPipeline
{
public:
    // Prepares a draw: the combined matrices, the lights in camera space and where the
    // declaration puts each input. False when the state lacks what the pipeline needs.
    bool Begin(const ReferenceDrawState& state);
    // Vertex `index` of stream 0 through the pipeline. Texture coordinates of stage s land in
    // coordinate set s, with a projected stage's divisor in its fourth component.
    void Shade(const ReferenceDrawState& state, std::int64_t index, ReferenceVertex& out) const;

private:
    struct Input
    {
        int offset = -1;
        BYTE type = 0;
    };
    struct CameraLight
    {
        D3DLIGHTTYPE type;
        float position[3];
        // Unit vector from the light along its direction.
        float direction[3];
        float diffuse[3], specular[3], ambient[3];
        float range, falloff, attenuation[3];
        float cosHalfTheta, cosHalfPhi;
    };
    bool Fetch(const ReferenceDrawState& state, std::int64_t index, const Input& input, float out[4]) const;

    Input m_Position, m_Normal, m_Colors[2], m_Texcoords[8];
    float m_WorldView[4][4] = {};
    float m_WorldViewProjection[4][4] = {};
    // Normals go through the inverse transpose of WORLD x VIEW's 3 x 3 part.
    float m_NormalMatrix[3][3] = {};
    std::vector<CameraLight> m_Lights;
};
