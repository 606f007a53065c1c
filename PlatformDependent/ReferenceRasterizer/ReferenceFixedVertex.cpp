/*
 * Turns one vertex at a time into a clip-space position, two colours, eight coordinate sets and a
 * fog factor. Begin does the per-draw work once: it records where each input sits in stream 0,
 * multiplies the matrices and moves the lights to camera space. Shade then reads those members,
 * fetches inputs through Fetch and writes the results to the vertex it is given. Begin must
 * therefore have returned true for the same draw state before Shade runs. Within Shade the order
 * matters, since the fog step at the end may read back the finished specular alpha.
 */
#include "PlatformDependent/ReferenceRasterizer/ReferenceFixedVertex.h"

#include "PlatformDependent/ReferenceRasterizer/ReferenceRasterizer.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceVertexFetch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Render states the state enumeration does not name.
constexpr DWORD kFixedRangeFogEnable = 48;
// Both numbers index the same array as the D3DRS_ names, so the render-state array must reach at
// least entry 140.
constexpr DWORD kFixedFogVertexMode = 140;

// Float states are kept as raw bits in a DWORD, so the bits are copied rather than converted:
// 0x3F800000 reads as 1.0, where a cast would give 1065353216.
float FixedStateFloat(const DWORD* states, DWORD state)
{
    float value;
    std::memcpy(&value, &states[state], sizeof(value));
    return value;
}

// Unpacks alpha, red, green, blue from the high byte down into red, green, blue, alpha order:
// 0xFF804000 becomes about (1.0, 0.502, 0.251, 1.0).
void FixedColorOf(D3DCOLOR color, float out[4])
{
    out[0] = ((color >> 16) & 0xFF) / 255.0f;
    out[1] = ((color >> 8) & 0xFF) / 255.0f;
    out[2] = (color & 0xFF) / 255.0f;
    out[3] = (color >> 24) / 255.0f;
}

// out = a x b for row-vector matrices.
void FixedMultiply(const float a[4][4], const float b[4][4], float out[4][4])
{
    // Entries of out are written while a and b are still being read, so out must be a different
    // matrix from both. With row vectors, the product applies a first and b second.
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[row][k] * b[k][column];
            out[row][column] = sum;
        }
    }
}

// out = v x m for a row vector of four components.
void FixedTransform(const float v[4], const float m[4][4], float out[4])
{
    // Each output component needs all four of v, so out must not be the same array as v.
    for (int column = 0; column < 4; ++column)
        out[column] = v[0] * m[0][column] + v[1] * m[1][column] + v[2] * m[2][column] + v[3] * m[3][column];
}

float FixedDot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Scales v to unit length; a zero vector stays zero.
void FixedNormalize(float v[3])
{
    // The test below avoids dividing by zero. Callers rely on the zero result: a missing normal
    // stays zero and drops out of the later dot products.
    const float length = std::sqrt(FixedDot(v, v));
    if (length > 0.0f)
        v[0] /= length, v[1] /= length, v[2] /= length;
}

// Components a vertex element of the type carries.
int FixedComponentsOf(BYTE type)
{
    // The count tells Shade where a coordinate set ends and the implied 1 begins. The bare numbers
    // are element types written without their enumeration names; whatever is not listed counts as
    // four components.
    switch (type)
    {
        case D3DDECLTYPE_FLOAT1: return 1;
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_SHORT2:
        case 9:  // SHORT2N
        case 11: // USHORT2N
        case 15: // FLOAT16_2
            return 2;
        case D3DDECLTYPE_FLOAT3:
        case 13: // UDEC3
        case 14: // DEC3N
            return 3;
        default: return 4;
    }
}

// The light factor of vertex fog at camera-space distance `distance` by the mode.
float FixedFogFactor(const DWORD* states, DWORD mode, float distance)
{
    // A mode that matches none of the branches keeps this 1, which means no fog.
    float factor = 1.0f;
    const float density = FixedStateFloat(states, D3DRS_FOGDENSITY);
    if (mode == D3DFOG_LINEAR)
    {
        // The factor falls from 1 at the start to 0 at the end: with start 10 and end 50, distance
        // 20 gives 30 / 40 = 0.75.
        const float start = FixedStateFloat(states, D3DRS_FOGSTART);
        const float end = FixedStateFloat(states, D3DRS_FOGEND);
        factor = (end - distance) / (end - start);
        // With start equal to end, a distance exactly there gives 0 / 0, and this makes it a hard
        // step. Other distances give plus or minus infinity, which the clamp below turns into 1 or
        // 0.
        if (std::isnan(factor))
            factor = distance < end ? 1.0f : 0.0f;
    }
    else if (mode == D3DFOG_EXP)
        factor = std::exp(-density * distance);
    else if (mode == D3DFOG_EXP2)
        factor = std::exp(-(density * distance) * (density * distance));
    // NaN has to be caught before the clamp, which would let it through; density 0 at an infinite
    // distance is one such case.
    return std::isnan(factor) ? 1.0f : std::clamp(factor, 0.0f, 1.0f);
}
} // namespace

// A false return comes before any member changes, so the members still describe the previous draw
// and Shade must not be called for this one.
bool ReferenceFixedVertexPipeline::Begin(const ReferenceDrawState& state)
{
    if (state.fixedFunction == nullptr || state.stageStates == nullptr || state.declaration == nullptr)
        return false;
    const ReferenceFixedFunction& fixed = *state.fixedFunction;
    // Offsets left from the previous declaration would make absent inputs look present, so each
    // goes back to -1, the mark Fetch takes for "not in the declaration".
    m_Position = m_Normal = m_Colors[0] = m_Colors[1] = Input();
    for (Input& input : m_Texcoords)
        input = Input();
    for (const D3DVERTEXELEMENT9& element : *state.declaration)
    {
        // Fetch reads from a single vertex array, so an element in another stream is treated as if
        // the declaration lacked it.
        if (element.Stream != 0)
            continue;
        Input* input = nullptr;
        if (element.Usage == D3DDECLUSAGE_POSITION && element.UsageIndex == 0)
            input = &m_Position;
        else if (element.Usage == D3DDECLUSAGE_NORMAL && element.UsageIndex == 0)
            input = &m_Normal;
        else if (element.Usage == D3DDECLUSAGE_COLOR && element.UsageIndex < 2)
            input = &m_Colors[element.UsageIndex];
        else if (element.Usage == D3DDECLUSAGE_TEXCOORD && element.UsageIndex < 8)
            input = &m_Texcoords[element.UsageIndex];
        // The first element with a given usage and index wins; a later duplicate is ignored
        // because the offset is no longer negative.
        if (input != nullptr && input->offset < 0)
            input->offset = element.Offset, input->type = element.Type;
    }

    // WORLD x VIEW is kept by itself because lighting, fog and generated coordinates work in
    // camera space, while the clip position needs all three matrices.
    float viewProjection[4][4];
    FixedMultiply(fixed.world.m, fixed.view.m, m_WorldView);
    FixedMultiply(fixed.view.m, fixed.projection.m, viewProjection);
    FixedMultiply(fixed.world.m, viewProjection, m_WorldViewProjection);
    // Inverse transpose of the 3 x 3 part: for row vectors n' = n x (M^-1)^T, that is
    // n'[j] = sum_i n[i] inverse[j][i] = sum_i n[i] cofactor[i][j] / det.
    const float(*m)[4] = m_WorldView;
    // The signs are already in these cofactors, so no alternating factor follows. A stretch by 2
    // along x gives cofactors (1, 2, 2) on the diagonal and determinant 2, hence normal scales
    // (0.5, 1, 1), which keeps normals perpendicular to the stretched surface.
    const float cofactor[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2], m[1][0] * m[2][1] - m[1][1] * m[2][0]},
        {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1]},
        {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2], m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
    const float determinant = m[0][0] * cofactor[0][0] + m[0][1] * cofactor[0][1] + m[0][2] * cofactor[0][2];
    // A singular or non-finite matrix has no usable inverse. Scale 0 then turns finite cofactors
    // into a zero normal matrix, so lights add ambient but no diffuse or specular.
    const float scale = determinant != 0.0f && std::isfinite(determinant) ? 1.0f / determinant : 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_NormalMatrix[i][j] = cofactor[i][j] * scale;

    // Lights are given in world space; VIEW takes them to camera space.
    m_Lights.clear();
    for (const D3DLIGHT9& light : fixed.lights)
    {
        CameraLight out = {};
        out.type = light.Type;
        // The fourth component decides whether VIEW's translation applies: 1 moves a position with
        // the camera, 0 leaves a direction merely rotated and scaled.
        const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        const float direction[4] = {light.Direction.x, light.Direction.y, light.Direction.z, 0.0f};
        float camera[4];
        FixedTransform(position, fixed.view.m, camera);
        std::copy(camera, camera + 3, out.position);
        FixedTransform(direction, fixed.view.m, camera);
        std::copy(camera, camera + 3, out.direction);
        // VIEW may change the length, and the cone test in Shade reads its dot product as a
        // cosine, so the direction must be unit length.
        FixedNormalize(out.direction);
        // Each pointer addresses the red member, with green and blue right behind it; three values
        // are copied, so a light's alpha plays no part.
        const float* colours[3] = {&light.Diffuse.r, &light.Specular.r, &light.Ambient.r};
        float* into[3] = {out.diffuse, out.specular, out.ambient};
        for (int k = 0; k < 3; ++k)
            std::copy(colours[k], colours[k] + 3, into[k]);
        out.range = light.Range;
        out.falloff = light.Falloff;
        out.attenuation[0] = light.Attenuation0, out.attenuation[1] = light.Attenuation1;
        out.attenuation[2] = light.Attenuation2;
        // Theta and Phi are full cone angles in radians. Storing the cosines of their halves lets
        // Shade compare them with a dot product instead of taking an arc cosine per vertex.
        out.cosHalfTheta = std::cos(0.5f * light.Theta);
        out.cosHalfPhi = std::cos(0.5f * light.Phi);
        m_Lights.push_back(out);
    }
    return true;
}

// The result says whether the declaration has the input, not whether bytes were read: a vertex
// beyond the buffer still returns true, so its colour counts as present.
bool ReferenceFixedVertexPipeline::Fetch(const ReferenceDrawState& state, std::int64_t index, const Input& input,
                                         float out[4]) const
{
    // Set before the early returns, so that an absent input or an out-of-range vertex yields (0,
    // 0, 0, 1).
    out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
    if (input.offset < 0)
        return false;
    // The 64-bit index keeps negative and very large products from wrapping before the range test.
    // Index 3 with stride 32 and offset 12 gives byte 108.
    const std::int64_t at = index * state.stride + input.offset;
    // The whole element has to fit, not just its first byte: 12 bytes at 108 need a buffer of at
    // least 120.
    const UINT size = ReferenceDeclTypeSize(input.type);
    // Vertices past the stream's end read as an element of zeros.
    if (index < 0 || at < 0 || static_cast<std::size_t>(at) + size > state.vertexBytes)
        return true;
    FetchReferenceVertexElement(state.vertices + at, input.type, out);
    return true;
}

// Changes no member, so one Begin serves any number of vertices. The render states must be
// present, as they are read straight away.
void ReferenceFixedVertexPipeline::Shade(const ReferenceDrawState& state, std::int64_t index,
                                         ReferenceVertex& out) const
{
    const DWORD* states = state.renderStates;
    const ReferenceFixedFunction& fixed = *state.fixedFunction;
    float object[4];
    // The result is not needed: without a position element the vertex sits at the object's origin,
    // (0, 0, 0, 1).
    Fetch(state, index, m_Position, object);
    float camera[4];
    FixedTransform(object, m_WorldView, camera);
    FixedTransform(object, m_WorldViewProjection, out.position);

    // Without a normal element this stays zero, which fails the N . L test below, so the vertex
    // gets ambient and emissive light alone.
    float normal[3] = {0.0f, 0.0f, 0.0f};
    {
        float n[4];
        Fetch(state, index, m_Normal, n);
        for (int j = 0; j < 3; ++j)
            normal[j] = n[0] * m_NormalMatrix[0][j] + n[1] * m_NormalMatrix[1][j] + n[2] * m_NormalMatrix[2][j];
        // This has to follow the matrix, which changes lengths: a world scale of 2 leaves normals
        // of length 0.5, and without this state diffuse light is halved.
        if (states[D3DRS_NORMALIZENORMALS] != 0)
            FixedNormalize(normal);
    }
    // Direction from the vertex to the viewer: the camera at the origin, or far down -z
    // (the camera looks along +z) without LOCALVIEWER.
    float toViewer[3] = {0.0f, 0.0f, -1.0f};
    if (states[D3DRS_LOCALVIEWER] != 0)
    {
        toViewer[0] = -camera[0], toViewer[1] = -camera[1], toViewer[2] = -camera[2];
        FixedNormalize(toViewer);
    }

    // Direct3D's defaults for colours the vertex lacks: white diffuse, black specular.
    float vertexColors[2][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    // Kept apart from the defaults above because a material source naming a missing colour must
    // fall back to the material, not to white or black.
    bool hasColor[2];
    for (int k = 0; k < 2; ++k)
    {
        float fetched[4];
        hasColor[k] = Fetch(state, index, m_Colors[k], fetched);
        if (hasColor[k])
            std::copy(fetched, fetched + 4, vertexColors[k]);
    }

    float* diffuseOut = out.attributes + kReferenceDiffuse;
    float* specularOut = out.attributes + kReferenceSpecular;
    const bool specularOn = states[D3DRS_SPECULARENABLE] != 0;
    // Unlit vertices pass their colours on, the specular one even with SPECULARENABLE off.
    if (states[D3DRS_LIGHTING] == 0)
    {
        std::copy(vertexColors[0], vertexColors[0] + 4, diffuseOut);
        std::copy(vertexColors[1], vertexColors[1] + 4, specularOut);
    }
    else
    {
        // Each colour of the material from the vertex colour its source names, when
        // COLORVERTEX is on and the vertex has that colour.
        auto source = [&](DWORD sourceState, const D3DCOLORVALUE& material) -> const float* {
            // COLOR1 and COLOR2 are 1 and 2, hence the - 1. The tests run left to right, so
            // hasColor is not indexed with D3DMCS_MATERIAL, which is 0.
            const DWORD chosen = states[sourceState];
            if (states[D3DRS_COLORVERTEX] != 0 && (chosen == D3DMCS_COLOR1 || chosen == D3DMCS_COLOR2) &&
                hasColor[chosen - 1])
                return vertexColors[chosen - 1];
            return &material.r;
        };
        const float* diffuseSource = source(D3DRS_DIFFUSEMATERIALSOURCE, fixed.material.Diffuse);
        const float* specularSource = source(D3DRS_SPECULARMATERIALSOURCE, fixed.material.Specular);
        const float* ambientSource = source(D3DRS_AMBIENTMATERIALSOURCE, fixed.material.Ambient);
        const float* emissiveSource = source(D3DRS_EMISSIVEMATERIALSOURCE, fixed.material.Emissive);
        float globalAmbient[4];
        FixedColorOf(states[D3DRS_AMBIENT], globalAmbient);

        // The global ambient colour starts the sum, so each light's ambient part adds to it and
        // the material's ambient colour multiplies the total once.
        float ambient[3] = {globalAmbient[0], globalAmbient[1], globalAmbient[2]};
        float diffuse[3] = {}, specular[3] = {};
        const float power = fixed.material.Power;
        for (const CameraLight& light : m_Lights)
        {
            float toLight[3];
            float factor = 1.0f;
            // A directional light has no position, so range, attenuation and cone do not apply and
            // its factor stays 1.
            if (light.type == D3DLIGHT_DIRECTIONAL)
            {
                toLight[0] = -light.direction[0], toLight[1] = -light.direction[1], toLight[2] = -light.direction[2];
            }
            else
            {
                for (int c = 0; c < 3; ++c)
                    toLight[c] = light.position[c] - camera[c];
                const float distance = std::sqrt(FixedDot(toLight, toLight));
                // A vertex exactly at the range is still lit. Written as a negation so that a NaN
                // distance also skips the light.
                if (!(distance <= light.range))
                    continue;
                FixedNormalize(toLight);
                // Must use the distance measured before normalising. Attenuation (1, 0, 0.25) at
                // distance 2 gives 1 + 0 + 1 = 2, so half the light arrives.
                const float denominator = light.attenuation[0] + light.attenuation[1] * distance +
                                          light.attenuation[2] * distance * distance;
                // Direct3D refuses lights whose three factors are all zero; treat them as unattenuated.
                factor = denominator > 0.0f ? 1.0f / denominator : 1.0f;
                if (light.type == D3DLIGHT_SPOT)
                {
                    // rho: cosine between the spot's direction and the way from the light to the vertex.
                    const float rho = -FixedDot(toLight, light.direction);
                    // Full strength inside the inner cone, nothing outside the outer one, and a
                    // ramp between them.
                    float spot = 1.0f;
                    if (rho <= light.cosHalfPhi)
                        spot = 0.0f;
                    else if (rho <= light.cosHalfTheta)
                    {
                        // The divisor cannot be zero, since this branch needs cosHalfPhi < rho <=
                        // cosHalfTheta. Cosines 0.5 and 0.9 with rho 0.7 give 0.2 / 0.4 = 0.5, and
                        // a falloff of 2 makes that 0.25.
                        spot = (rho - light.cosHalfPhi) / (light.cosHalfTheta - light.cosHalfPhi);
                        if (light.falloff != 1.0f)
                            spot = std::pow(spot, light.falloff);
                    }
                    factor *= spot;
                }
            }
            // Added before the facing test, so surfaces turned away from the light still receive
            // its ambient part, reduced by distance and cone.
            for (int c = 0; c < 3; ++c)
                ambient[c] += factor * light.ambient[c];
            const float nDotL = FixedDot(normal, toLight);
            // Surfaces facing away must not subtract light, and they get no highlight either.
            if (!(nDotL > 0.0f))
                continue;
            for (int c = 0; c < 3; ++c)
                diffuse[c] += factor * nDotL * light.diffuse[c];
            if (specularOn)
            {
                // The highlight peaks where the normal points halfway between light and viewer. If
                // the two are exactly opposite, the sum is zero, stays zero and gives a cosine of
                // 0.
                float half[3] = {toLight[0] + toViewer[0], toLight[1] + toViewer[1], toLight[2] + toViewer[2]};
                FixedNormalize(half);
                const float nDotH = std::max(FixedDot(normal, half), 0.0f);
                // The cosine was held at 0 or above because pow of a negative base with a
                // fractional exponent is NaN. A power of 0 gives 1 for any cosine.
                const float highlight = std::pow(nDotH, power);
                for (int c = 0; c < 3; ++c)
                    specular[c] += factor * highlight * light.specular[c];
            }
        }
        for (int c = 0; c < 3; ++c)
        {
            diffuseOut[c] = emissiveSource[c] + ambientSource[c] * ambient[c] + diffuseSource[c] * diffuse[c];
            specularOut[c] = specularOn ? specularSource[c] * specular[c] : 0.0f;
        }
        // Lights do not affect alpha; it comes unchanged from whichever source supplies the
        // diffuse colour.
        diffuseOut[3] = diffuseSource[3];
        specularOut[3] = specularOn ? specularSource[3] : 0.0f;
    }
    // Sums of several lights can exceed 1, and float vertex colours can hold any value. NaN is
    // tested first because clamp would return it.
    for (int c = 0; c < 4; ++c)
    {
        diffuseOut[c] = std::isnan(diffuseOut[c]) ? 0.0f : std::clamp(diffuseOut[c], 0.0f, 1.0f);
        specularOut[c] = std::isnan(specularOut[c]) ? 0.0f : std::clamp(specularOut[c], 0.0f, 1.0f);
    }

    for (int stage = 0; stage < kReferenceStages; ++stage)
    {
        const DWORD texCoordIndex = state.stageStates[stage][D3DTSS_TEXCOORDINDEX];
        // The high half selects how coordinates are made and the low half names a vertex set:
        // 0x00020001 means camera-space position, and its low half then goes unused.
        const DWORD mode = texCoordIndex & 0xFFFF0000u;
        float coordinates[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // What the transform multiplies: a vertex set of n components continues with 1 and
        // then zeros, so that a two-component set meets its translation in the third row.
        float transformed[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (mode == D3DTSS_TCI_PASSTHRU)
        {
            // Set numbers above 7 use set 7, which keeps the index inside the array.
            const Input& input = m_Texcoords[std::min<DWORD>(texCoordIndex & 0xFFFF, 7)];
            Fetch(state, index, input, coordinates);
            // An absent set counts as four components, so its default (0, 0, 0, 1) reaches the
            // transform unchanged.
            const int components = input.offset >= 0 ? FixedComponentsOf(input.type) : 4;
            // A two-component set (0.25, 0.5) becomes (0.25, 0.5, 1, 0); a full set of four gets
            // nothing appended.
            for (int c = 0; c < 4; ++c)
                transformed[c] = c < components ? coordinates[c] : (c == components ? 1.0f : 0.0f);
        }
        else
        {
            // R = 2 (E . N) N - E, E the unit vector from the vertex to the viewer.
            float reflection[3];
            const float eDotN = FixedDot(toViewer, normal);
            for (int c = 0; c < 3; ++c)
                reflection[c] = 2.0f * eDotN * normal[c] - toViewer[c];
            // Stays null for sphere mapping and for unknown modes; the latter keep (0, 0, 0, 1).
            const float* generated = nullptr;
            if (mode == D3DTSS_TCI_CAMERASPACEPOSITION)
                generated = camera;
            else if (mode == D3DTSS_TCI_CAMERASPACENORMAL)
                generated = normal;
            else if (mode == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
                generated = reflection;
            if (generated != nullptr)
            {
                // Three components are copied and the fourth remains 1, so a texture transform's
                // fourth row acts as translation here.
                std::copy(generated, generated + 3, coordinates);
                std::copy(coordinates, coordinates + 4, transformed);
            }
            else if (mode == D3DTSS_TCI_SPHEREMAP)
            {
                // The reflection vector projected onto the sphere map: u, v = R / m + 1/2 with
                // m = 2 |R - (0, 0, 1)|, the view direction (+z) being the map's centre. Two
                // components, which a transform meets as (u, v, 1, 0).
                const float rz = reflection[2] - 1.0f;
                // R = (0, 0, -1) gives m = 4 and the centre (0.5, 0.5); R = (1, 0, 0) gives m of
                // about 2.83 and u of about 0.854. When m is 0, R is (0, 0, 1) and the centre is
                // used.
                const float m = 2.0f * std::sqrt(reflection[0] * reflection[0] + reflection[1] * reflection[1] + rz * rz);
                coordinates[0] = m > 0.0f ? reflection[0] / m + 0.5f : 0.5f;
                coordinates[1] = m > 0.0f ? reflection[1] / m + 0.5f : 0.5f;
                transformed[0] = coordinates[0], transformed[1] = coordinates[1];
                transformed[2] = 1.0f, transformed[3] = 0.0f;
            }
        }
        const DWORD flags = state.stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
        // The low byte is the component count and PROJECTED is a bit above it. A count outside 1
        // to 4 leaves the coordinates untransformed and the projected flag without effect.
        const DWORD count = flags & 0xFF;
        if (count >= D3DTTFF_COUNT1 && count <= D3DTTFF_COUNT4)
        {
            FixedTransform(transformed, fixed.textures[stage].m, coordinates);
            // Components past the count are not passed on; a projected stage divides by the
            // last one passed, which moves to the fourth place.
            const float divisor = coordinates[count - 1];
            for (DWORD c = count; c < 4; ++c)
                coordinates[c] = 0.0f;
            // Three projected components (2, 4, 8) leave as (2, 4, 8, 8), the division itself
            // being left to later. Two unprojected ones (2, 4) leave as (2, 4, 0, 1), so dividing
            // by the fourth changes nothing.
            coordinates[3] = (flags & D3DTTFF_PROJECTED) != 0 ? divisor : (count == 4 ? coordinates[3] : 1.0f);
        }
        std::copy(coordinates, coordinates + 4, out.attributes + kReferenceTexcoords + 4 * stage);
    }

    // Vertex fog (FOGTABLEMODE NONE): the factor FOGVERTEXMODE computes from the distance,
    // or without a mode the one the vertex brings in its specular alpha.
    out.attributes[kReferenceFog] = 1.0f;
    const DWORD fogMode = states[kFixedFogVertexMode];
    if (states[D3DRS_FOGENABLE] != 0 && states[D3DRS_FOGTABLEMODE] == D3DFOG_NONE)
    {
        // The fallback reads the specular alpha after its clamp, so it lies in 0 to 1. With
        // lighting on and SPECULARENABLE off that alpha was set to 0, and so is the factor.
        if (fogMode != D3DFOG_NONE)
        {
            // Range fog uses the true distance, plain fog the depth alone: a vertex at (3, 0, 4)
            // is 5 away by the first and 4 by the second.
            const float distance = states[kFixedRangeFogEnable] != 0 ? std::sqrt(FixedDot(camera, camera))
                                                                     : std::fabs(camera[2]);
            out.attributes[kReferenceFog] = FixedFogFactor(states, fogMode, distance);
        }
        else
            out.attributes[kReferenceFog] = specularOut[3];
    }
}
