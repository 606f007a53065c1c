// The fixed-function vertex pipeline at the vertices of a tessellated plane, against
// Direct3D 9's lighting, texture-coordinate and fog formulas computed here, and the pixels
// of a lit quad.

#include "PlatformDependent/ReferenceRasterizer/ReferenceFixedVertex.h"
#include "PlatformDependent/ReferenceRasterizer/ReferenceRasterizer.h"
#include "Tests/PlatformDependent/ReferenceRasterizer/FixedFunctionFixture.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
// Both constants are render-state indices: the cases list them beside D3DRS_ names, and they end
// up as subscripts of the states array.
constexpr DWORD kFogVertexMode = 140;
constexpr DWORD kRangeFogEnable = 48;

// Every light built here shares its specular, ambient, range, attenuation and cone, so cases
// differ only in the four arguments. Callers pass {} for the vector a type has no use for:
// position for a directional light, direction for a point light.
D3DLIGHT9 MakeLight(D3DLIGHTTYPE type, Vec3 position, Vec3 direction, Vec3 diffuse)
{
    D3DLIGHT9 light = {};
    light.Type = type;
    light.Diffuse = {diffuse[0], diffuse[1], diffuse[2], 1.0f};
    light.Specular = {0.9f, 0.7f, 0.5f, 1.0f};
    light.Ambient = {0.05f, 0.1f, 0.02f, 1.0f};
    light.Position = {position[0], position[1], position[2]};
    light.Direction = {direction[0], direction[1], direction[2]};
    light.Range = 7.0f;
    // The factors give 1 / (0.5 + 0.2 d + 0.05 d²): about 0.91 at d = 2, but 1.33 at d = 1. The
    // attenuation can therefore exceed 1, and neither it nor the sums are clamped before the final
    // colour.
    light.Attenuation0 = 0.5f;
    light.Attenuation1 = 0.2f;
    light.Attenuation2 = 0.05f;
    light.Falloff = 2.0f;
    // Theta and Phi are full cone angles in radians. The spot formula halves them, so full light
    // reaches 0.25 from the axis and none lies beyond 0.6.
    light.Theta = 0.5f;
    light.Phi = 1.2f;
    return light;
}

// Cases are written as aggregates in member order, so a new member belongs at the end, with a
// default as worldScale has; otherwise the existing initialisers shift.
struct FixedCase
{
    std::string name;
    std::vector<D3DLIGHT9> lights;
    // Render states changed from the device's defaults, and stage states of stage 0 and 1.
    std::vector<std::pair<DWORD, DWORD>> states;
    std::vector<std::pair<DWORD, DWORD>> stage0, stage1;
    float worldScale = 1.0f;
};

// The vertex pipeline as Direct3D 9 documents it, on column vectors.
struct Expected
{
    float diffuse[4], specular[4], texcoords[2][4], fog;
};

struct ReferenceFixedVertexTest : FixedFunctionFixture
{
    // A 4 x 4 plane with a bump, so that normals and distances vary over its vertices.
    std::vector<FixedTestVertex> Plane() const
    {
        // Rows run along j and columns along i, so vertex number 4 * j + i sits at (i - 1.5, j -
        // 1.5). Failure traces print that number.
        std::vector<FixedTestVertex> vertices;
        for (int j = 0; j < 4; ++j)
        {
            for (int i = 0; i < 4; ++i)
            {
                const float x = i - 1.5f, y = j - 1.5f;
                FixedTestVertex v = {};
                v.position[0] = x, v.position[1] = y, v.position[2] = 0.3f * std::sin(x) * std::cos(y);
                // Normals are stored at unit length, which the lighting formulas count on when the
                // world is unscaled and NORMALIZENORMALS is off. The -1 keeps them pointing mainly
                // towards -z.
                const Vec3 n = Unit({-0.3f * std::cos(x) * std::cos(y), 0.3f * std::sin(x) * std::sin(y), -1.0f});
                std::copy(n.begin(), n.end(), v.normal);
                // Each term stays within one byte, so no channel spills into its neighbour: red
                // reaches 190 at i = 3 and green falls to 80 at j = 3. For i = 2, j = 1 the
                // diffuse colour is 0x808CA070 and the specular one 0x401E9078.
                v.diffuse = 0x80000000u | static_cast<D3DCOLOR>(40 + 50 * i) << 16 | static_cast<D3DCOLOR>(200 - 40 * j) << 8 | 0x70u;
                v.specular = 0x40000000u | static_cast<D3DCOLOR>(30 * j) << 16 | 0x9000u | static_cast<D3DCOLOR>(60 * i);
                // The first set follows (i, j) and the second (j, i), so reading the wrong set
                // shows. For i = 1, j = 2 they are (0.25, 0.6) and (0.6, 0.15).
                v.uv0[0] = 0.25f * i, v.uv0[1] = 0.3f * j;
                v.uv1[0] = 1.0f - 0.2f * j, v.uv1[1] = 0.1f * i + 0.05f;
                vertices.push_back(v);
            }
        }
        return vertices;
    }
};
} // namespace

// Each case takes the device's states, applies its own changes, and hands them to the vertex
// pipeline directly, without a draw call. Every vertex is then shaded and compared with values
// recomputed here in camera space: position first, then the normal, lit colours, texture
// coordinates and fog, each step using the ones before it.
TEST_F(ReferenceFixedVertexTest, VerticesOfATessellatedPlaneFollowTheFixedFunctionFormulas)
{
    // The pipeline receives these transforms as matrices from RowMatrix, while the expected values
    // apply the rotations and translations one after the other. A change here reaches both sides.
    const Rotation worldRotation({0.3f, 1.0f, 0.2f}, 0.6f);
    const Vec3 worldTranslation = {0.4f, -0.3f, 1.0f};
    const Rotation viewRotation({1.0f, 0.0f, 0.4f}, -0.35f);
    const Vec3 viewTranslation = {-0.2f, 0.1f, 4.0f};
    // A left-handed perspective projection, near 0.5 and far 20.
    const float xScale = 1.2f, yScale = 1.6f, zNear = 0.5f, zFar = 20.0f;
    D3DMATRIX projection = {};
    projection.m[0][0] = xScale, projection.m[1][1] = yScale;
    // Depth maps to z' = 1.0256 z - 0.5128, and m[2][3] copies camera z into w. At z = 0.5 that
    // gives 0, and at z = 20 it gives 20, which is 1 after division by w.
    projection.m[2][2] = zFar / (zFar - zNear), projection.m[2][3] = 1.0f;
    projection.m[3][2] = -zNear * zFar / (zFar - zNear);
    // Texture transforms: stage 0 rotates and moves (u, v) in the plane, stage 1 is a full 4 x 4 matrix.
    D3DMATRIX texture0 = {};
    texture0.m[0][0] = 0.8f, texture0.m[0][1] = -0.6f, texture0.m[1][0] = 0.6f, texture0.m[1][1] = 0.8f;
    // A two-component set enters as (u, v, 1, 0), so row 2 does the moving and row 3 must drop
    // out; its 7 and 9 would throw the result far off if they were used. For (0.6, 0.15) the
    // result is (0.82, -0.74).
    texture0.m[2][0] = 0.25f, texture0.m[2][1] = -0.5f, texture0.m[3][0] = 7.0f, texture0.m[3][1] = 9.0f;
    texture0.m[2][2] = texture0.m[3][3] = 1.0f;
    D3DMATRIX texture1 = {};
    // The entries range from -0.2 to 0.4, plus 1 on the diagonal, and the matrix is not symmetric:
    // m[1][2] is 0.2 and m[2][1] is 0.4. Swapping rows and columns would change the coordinates.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            texture1.m[i][j] = 0.1f * static_cast<float>((i * 5 + j * 3) % 7) - 0.2f + (i == j ? 1.0f : 0.0f);

    // The direction is deliberately left at a length other than 1; the expected side normalises it
    // after rotating it into camera space.
    const D3DLIGHT9 directional = MakeLight(D3DLIGHT_DIRECTIONAL, {}, {0.3f, -0.4f, 1.0f}, {0.8f, 0.7f, 0.6f});
    const D3DLIGHT9 point = MakeLight(D3DLIGHT_POINT, {0.5f, 0.8f, -1.5f}, {}, {0.9f, 0.5f, 0.7f});
    D3DLIGHT9 shortPoint = MakeLight(D3DLIGHT_POINT, {-2.0f, -1.0f, 0.5f}, {}, {0.6f, 0.9f, 0.4f});
    shortPoint.Range = 2.5f; // reaches only some vertices
    const D3DLIGHT9 spot = MakeLight(D3DLIGHT_SPOT, {0.0f, 0.0f, -2.5f}, {0.1f, 0.05f, 1.0f}, {1.0f, 0.8f, 0.5f});
    // Same position and cone as spot, differing only in the falloff exponent, so the pair
    // exercises both a curved and a straight fade between the cones.
    D3DLIGHT9 linearSpot = spot;
    linearSpot.Falloff = 1.0f;

    const DWORD on = 1, off = 0;
    // COLORVERTEX is not set here, so these cases run with the device's own value; the case that
    // needs it off appends that state.
    auto colorSources = [](DWORD diffuse, DWORD specular, DWORD ambient, DWORD emissive) {
        return std::vector<std::pair<DWORD, DWORD>>{{D3DRS_LIGHTING, 1},
                                                    {D3DRS_SPECULARENABLE, 1},
                                                    {D3DRS_DIFFUSEMATERIALSOURCE, diffuse},
                                                    {D3DRS_SPECULARMATERIALSOURCE, specular},
                                                    {D3DRS_AMBIENTMATERIALSOURCE, ambient},
                                                    {D3DRS_EMISSIVEMATERIALSOURCE, emissive}};
    };
    // With COLORVERTEX off every colour comes from the material, whatever the source states say.
    const std::vector<std::pair<DWORD, DWORD>> lit = {{D3DRS_LIGHTING, on}, {D3DRS_COLORVERTEX, off}};
    const std::vector<std::pair<DWORD, DWORD>> litSpecular = {
        {D3DRS_LIGHTING, on}, {D3DRS_COLORVERTEX, off}, {D3DRS_SPECULARENABLE, on}};
    // Pairs are applied in order, so an entry of b overrides the same state in a. Both lists are
    // taken by value, which leaves lit and litSpecular unchanged for the next case.
    auto with = [](std::vector<std::pair<DWORD, DWORD>> a, std::vector<std::pair<DWORD, DWORD>> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Float render states travel as the bit pattern of the float in a DWORD, not as a converted
    // integer.
    auto fogBits = [](float value) { return FloatBits(value); };

    // The fog start, end and density written in the last cases are repeated as plain numbers in
    // the fog check below, so both places must change together. The two scaled cases differ only
    // in NORMALIZENORMALS: at scale 2 a normal arrives with length 0.5, which halves N·L unless
    // the state restores it.
    std::vector<FixedCase> cases = {
        {"unlit passes the vertex colours", {}, {{D3DRS_LIGHTING, off}}, {}, {}},
        {"directional, material colours", {directional}, lit, {}, {}},
        {"point with attenuation and a range some vertices lie beyond", {point, shortPoint}, lit, {}, {}},
        {"spot with falloff 2 and a linear spot", {spot, linearSpot}, litSpecular, {}, {}},
        {"all kinds with specular and a local viewer", {directional, point, spot}, litSpecular, {}, {}},
        {"specular with a viewer far away", {directional, point}, with(litSpecular, {{D3DRS_LOCALVIEWER, off}}), {}, {}},
        {"colour sources from the vertex", {directional, point},
         colorSources(D3DMCS_COLOR1, D3DMCS_COLOR2, D3DMCS_COLOR2, D3DMCS_COLOR1), {}, {}},
        {"swapped colour sources", {directional, spot},
         colorSources(D3DMCS_COLOR2, D3DMCS_COLOR1, D3DMCS_COLOR1, D3DMCS_MATERIAL), {}, {}},
        {"colour sources with COLORVERTEX off take the material", {point},
         with(colorSources(D3DMCS_COLOR1, D3DMCS_COLOR2, D3DMCS_COLOR2, D3DMCS_COLOR1), {{D3DRS_COLORVERTEX, off}}),
         {}, {}},
        {"scaled world without NORMALIZENORMALS", {directional, point}, lit, {}, {}, 2.0f},
        {"scaled world with NORMALIZENORMALS", {directional, point}, with(lit, {{D3DRS_NORMALIZENORMALS, on}}), {}, {},
         2.0f},
        {"second set through a 2D transform, camera position through a projected 3D one", {},
         {{D3DRS_LIGHTING, off}},
         {{D3DTSS_TEXCOORDINDEX, 1}, {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2}},
         {{D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION},
          {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED}}},
        {"camera-space normal and reflection vector", {directional}, lit,
         {{D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL}},
         {{D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1},
          {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4}}},
        {"sphere map, alone and through a 2D transform", {directional}, with(lit, {{D3DRS_LOCALVIEWER, on}}),
         {{D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_SPHEREMAP}},
         {{D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_SPHEREMAP | 1}, {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2}}},
        {"sphere map with a viewer far away", {directional}, with(lit, {{D3DRS_LOCALVIEWER, off}}),
         {{D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_SPHEREMAP}}, {}},
        {"fog from the specular alpha without a vertex fog mode", {},
         {{D3DRS_LIGHTING, off}, {D3DRS_FOGENABLE, on}, {kFogVertexMode, D3DFOG_NONE}}, {}, {}},
        {"linear vertex fog on depth", {},
         {{D3DRS_LIGHTING, off}, {D3DRS_FOGENABLE, on}, {kFogVertexMode, D3DFOG_LINEAR},
          {D3DRS_FOGSTART, fogBits(2.5f)}, {D3DRS_FOGEND, fogBits(6.0f)}}, {}, {}},
        {"exponential range fog", {},
         {{D3DRS_LIGHTING, off}, {D3DRS_FOGENABLE, on}, {kFogVertexMode, D3DFOG_EXP2}, {kRangeFogEnable, on},
          {D3DRS_FOGDENSITY, fogBits(0.3f)}}, {}, {}},
    };

    D3DMATERIAL9 material = {};
    // Diffuse and specular carry different alphas, 0.55 and 0.3, because these pass straight
    // through to the output and would show if the two were mixed up.
    material.Diffuse = {0.7f, 0.6f, 0.9f, 0.55f};
    material.Ambient = {0.3f, 0.5f, 0.2f, 1.0f};
    material.Specular = {0.6f, 0.8f, 0.4f, 0.3f};
    material.Emissive = {0.1f, 0.0f, 0.05f, 0.0f};
    material.Power = 12.0f;
    const D3DCOLOR ambientLight = 0xFF302010u;
    // The draw state points into this vector, so it has to outlive every case and must not be
    // resized.
    const std::vector<FixedTestVertex> plane = Plane();

    for (const FixedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Copied afresh from the device for every case, so the changes of one case never reach the
        // next. The device itself is not modified.
        DWORD states[StandInDevice::kRenderStates];
        for (DWORD s = 0; s < StandInDevice::kRenderStates; ++s)
            states[s] = device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s));
        // The expected lighting reads the ambientLight constant rather than this array, so a case
        // that overrode D3DRS_AMBIENT would not match.
        states[D3DRS_AMBIENT] = ambientLight;
        for (const auto& [state, value] : c.states)
            states[state] = value;
        DWORD stageStates[kReferenceStages][kReferenceStageStates];
        for (int stage = 0; stage < kReferenceStages; ++stage)
            for (int type = 0; type < kReferenceStageStates; ++type)
                stageStates[stage][type] =
                    device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type));
        // Only the listed types change; the remaining stages and types keep the device's values.
        for (const auto& [type, value] : c.stage0)
            stageStates[0][type] = value;
        for (const auto& [type, value] : c.stage1)
            stageStates[1][type] = value;

        ReferenceFixedFunction fixed;
        fixed.world = RowMatrix(worldRotation, c.worldScale, worldTranslation);
        fixed.view = RowMatrix(viewRotation, 1.0f, viewTranslation);
        fixed.projection = projection;
        // Both matrices are supplied in every case. Whether a stage uses its matrix depends on its
        // D3DTSS_TEXTURETRANSFORMFLAGS, where a count of 0 means the coordinates pass unchanged.
        fixed.textures[0] = texture0;
        fixed.textures[1] = texture1;
        fixed.material = material;
        fixed.lights = c.lights;
        // The draw state refers by pointer to states, stageStates, fixed and the plane, so all of
        // them must stay alive until the last Shade call of the case.
        ReferenceDrawState draw;
        draw.renderStates = states;
        draw.declaration = &Elements();
        draw.vertices = reinterpret_cast<const std::uint8_t*>(plane.data());
        draw.vertexBytes = plane.size() * sizeof(FixedTestVertex);
        draw.stride = sizeof(FixedTestVertex);
        draw.fixedFunction = &fixed;
        draw.stageStates = stageStates;
        ReferenceFixedVertexPipeline pipeline;
        // Begin comes before the first Shade and once per case. The fatal assertion ends the whole
        // test on failure, so later cases do not run.
        ASSERT_TRUE(pipeline.Begin(draw));

        const bool lighting = states[D3DRS_LIGHTING] != 0, specularOn = states[D3DRS_SPECULARENABLE] != 0;
        for (std::size_t index = 0; index < plane.size(); ++index)
        {
            SCOPED_TRACE("vertex " + std::to_string(index));
            const FixedTestVertex& v = plane[index];
            ReferenceVertex out;
            pipeline.Shade(draw, static_cast<std::int64_t>(index), out);

            // Camera space: world then view, as column vectors.
            const Vec3 object = {v.position[0], v.position[1], v.position[2]};
            const Vec3 world = worldRotation * (object * c.worldScale) + worldTranslation;
            const Vec3 camera = viewRotation * world + viewTranslation;
            // This is the projection matrix written out, with w equal to the camera-space depth.
            // It is compared before any division by w.
            const float clip[4] = {xScale * camera[0], yScale * camera[1],
                                   camera[2] * zFar / (zFar - zNear) - zNear * zFar / (zFar - zNear), camera[2]};
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(out.position[k], clip[k], 1e-4f) << "position " << k;

            // A uniformly scaled world scales normals by the inverse of its scale.
            Vec3 normal = viewRotation * (worldRotation * (Vec3{v.normal[0], v.normal[1], v.normal[2]} *
                                                           (1.0f / c.worldScale)));
            // This undoes the 1 / scale above: at world scale 2 the length returns from 0.5 to 1.
            if (states[D3DRS_NORMALIZENORMALS] != 0)
                normal = Unit(normal);
            // The eye sits at the camera-space origin, so the vector to a local viewer is -camera.
            // Without a local viewer one constant direction serves all vertices. The reflection
            // used for texture coordinates starts from the same vector.
            const Vec3 toViewer = states[D3DRS_LOCALVIEWER] != 0 ? Unit(camera * -1.0f) : Vec3{0.0f, 0.0f, -1.0f};
            const auto vertexDiffuse = ColorValues(v.diffuse), vertexSpecular = ColorValues(v.specular);

            Expected expected = {};
            if (!lighting)
            {
                // Without lighting both vertex colours pass through whatever D3DRS_SPECULARENABLE
                // says, and the specular alpha is what the fog check reads later.
                std::copy(vertexDiffuse.begin(), vertexDiffuse.end(), expected.diffuse);
                std::copy(vertexSpecular.begin(), vertexSpecular.end(), expected.specular);
            }
            else
            {
                // A source counts only while COLORVERTEX is on; D3DMCS_MATERIAL and the off state
                // both fall through to the material. Alpha comes from the chosen source too.
                auto pick = [&](DWORD state, const D3DCOLORVALUE& materialColor) -> std::array<float, 4> {
                    if (states[D3DRS_COLORVERTEX] != 0 && states[state] == D3DMCS_COLOR1)
                        return vertexDiffuse;
                    if (states[D3DRS_COLORVERTEX] != 0 && states[state] == D3DMCS_COLOR2)
                        return vertexSpecular;
                    return {materialColor.r, materialColor.g, materialColor.b, materialColor.a};
                };
                const auto cd = pick(D3DRS_DIFFUSEMATERIALSOURCE, material.Diffuse);
                const auto cs = pick(D3DRS_SPECULARMATERIALSOURCE, material.Specular);
                const auto ca = pick(D3DRS_AMBIENTMATERIALSOURCE, material.Ambient);
                const auto ce = pick(D3DRS_EMISSIVEMATERIALSOURCE, material.Emissive);
                const auto ga = ColorValues(ambientLight);
                // The global ambient colour starts the sum and is never attenuated; the lights add
                // their own ambient on top.
                Vec3 ambientSum = {ga[0], ga[1], ga[2]}, diffuseSum = {}, specularSum = {};
                for (const D3DLIGHT9& light : c.lights)
                {
                    // Lights are given in world space, so only the view applies to them, not the
                    // case's world matrix. A direction is rotated but not translated.
                    const Vec3 lightDirection =
                        Unit(viewRotation * Vec3{light.Direction.x, light.Direction.y, light.Direction.z});
                    // These values are final for a directional light. Point and spot lights
                    // replace toLight and attenuation below, and only spots read lightDirection
                    // again.
                    Vec3 toLight = lightDirection * -1.0f;
                    float attenuation = 1.0f, spotFactor = 1.0f;
                    if (light.Type != D3DLIGHT_DIRECTIONAL)
                    {
                        const Vec3 lightPosition =
                            viewRotation * Vec3{light.Position.x, light.Position.y, light.Position.z} + viewTranslation;
                        const float d = std::sqrt(Dot(lightPosition - camera, lightPosition - camera));
                        // Beyond its range a light adds nothing at all, not even ambient. The
                        // light with range 2.5 takes this path for some vertices.
                        if (d > light.Range)
                            continue;
                        toLight = Unit(lightPosition - camera);
                        attenuation = 1.0f / (light.Attenuation0 + light.Attenuation1 * d + light.Attenuation2 * d * d);
                        if (light.Type == D3DLIGHT_SPOT)
                        {
                            // rho is the cosine of the angle between the light's axis and the ray
                            // from the light to the vertex, so a larger rho means nearer the axis.
                            const float rho = Dot(Unit(camera - lightPosition), lightDirection);
                            // The cosines are about 0.969 and 0.825. A rho of 0.897 lies halfway
                            // and gives 0.25 with falloff 2, or 0.5 with falloff 1. Testing rho
                            // against both bounds first keeps the base of pow between 0 and 1.
                            const float inner = std::cos(light.Theta / 2), outer = std::cos(light.Phi / 2);
                            spotFactor = rho > inner   ? 1.0f
                                         : rho <= outer ? 0.0f
                                                        : std::pow((rho - outer) / (inner - outer), light.Falloff);
                        }
                    }
                    const float scale = attenuation * spotFactor;
                    // Added before the N·L test, so a vertex facing away from the light still
                    // receives its ambient part, scaled by distance and cone.
                    ambientSum = ambientSum + Vec3{light.Ambient.r, light.Ambient.g, light.Ambient.b} * scale;
                    const float nDotL = Dot(normal, toLight);
                    // A surface turned away loses the specular term along with the diffuse one.
                    if (nDotL <= 0.0f)
                        continue;
                    diffuseSum = diffuseSum + Vec3{light.Diffuse.r, light.Diffuse.g, light.Diffuse.b} * (nDotL * scale);
                    // The clamp matters because the power is even: without it pow(-0.5, 12) would
                    // yield a positive highlight.
                    const float nDotH = std::max(Dot(normal, Unit(toLight + toViewer)), 0.0f);
                    // The highlight is scaled by attenuation and cone but not by N·L.
                    specularSum = specularSum + Vec3{light.Specular.r, light.Specular.g, light.Specular.b} *
                                                    (std::pow(nDotH, material.Power) * scale);
                }
                for (int k = 0; k < 3; ++k)
                {
                    expected.diffuse[k] = ce[k] + ca[k] * ambientSum[k] + cd[k] * diffuseSum[k];
                    expected.specular[k] = specularOn ? cs[k] * specularSum[k] : 0.0f;
                }
                // Lighting never touches alpha: it is the alpha of the diffuse source, and
                // likewise of the specular source while specular is enabled.
                expected.diffuse[3] = cd[3];
                expected.specular[3] = specularOn ? cs[3] : 0.0f;
            }
            for (int k = 0; k < 4; ++k)
            {
                // Clamping happens only here, after all lights are summed, so bright lights
                // saturate once at the end instead of one by one.
                EXPECT_NEAR(out.attributes[kReferenceDiffuse + k], std::clamp(expected.diffuse[k], 0.0f, 1.0f), 1e-4f)
                    << "diffuse " << k;
                EXPECT_NEAR(out.attributes[kReferenceSpecular + k], std::clamp(expected.specular[k], 0.0f, 1.0f),
                            1e-4f)
                    << "specular " << k;
            }

            // Texture coordinates of stages 0 and 1.
            for (int stage = 0; stage < 2; ++stage)
            {
                // The high 16 bits choose how coordinates are generated and the low 16 bits choose
                // the vertex's set. This name hides the vertex number of the outer loop.
                const DWORD index = stageStates[stage][D3DTSS_TEXCOORDINDEX];
                const DWORD flags = stageStates[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
                const D3DMATRIX& m = stage == 0 ? texture0 : texture1;
                // The w of 1 holds for generated coordinates, so a transform's row 3 translates
                // them, unlike a two-component set.
                float in[4] = {0, 0, 0, 1};
                Vec3 generated = {};
                bool isGenerated = true;
                // R = 2 (V·N) N - V, with V pointing towards the viewer. Its length is 1 only if
                // the normal's is.
                const Vec3 reflection = normal * (2.0f * Dot(toViewer, normal)) - toViewer;
                float sphere[2] = {};
                switch (index & 0xFFFF0000u)
                {
                    case D3DTSS_TCI_CAMERASPACEPOSITION: generated = camera; break;
                    case D3DTSS_TCI_CAMERASPACENORMAL: generated = normal; break;
                    case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: generated = reflection; break;
                    case D3DTSS_TCI_SPHEREMAP:
                    {
                        // The sphere map's point for the reflection: R / m + 1/2, m = 2 |R - (0, 0, 1)|.
                        const float m = 2.0f * std::sqrt(Dot(reflection - Vec3{0.0f, 0.0f, 1.0f},
                                                             reflection - Vec3{0.0f, 0.0f, 1.0f}));
                        // A surface facing a distant viewer squarely has R = (0, 0, -1), so m = 4
                        // and the point is (0.5, 0.5), the middle of the map.
                        sphere[0] = reflection[0] / m + 0.5f, sphere[1] = reflection[1] / m + 0.5f;
                        isGenerated = false;
                        break;
                    }
                    default: isGenerated = false; break;
                }
                if (isGenerated)
                    in[0] = generated[0], in[1] = generated[1], in[2] = generated[2];
                else
                {
                    const bool sphereMap = (index & 0xFFFF0000u) == D3DTSS_TCI_SPHEREMAP;
                    // The sphere map is tested first, so the set number in the low bits has no
                    // effect on it, as in the case that combines it with 1.
                    const float* uv = sphereMap ? sphere : (index & 0xFFFF) == 1 ? v.uv1 : v.uv0;
                    in[0] = uv[0], in[1] = uv[1];
                    // A two-component set meets the transform as (u, v, 1, 0).
                    if ((flags & 0xFF) != 0)
                        in[2] = 1.0f, in[3] = 0.0f;
                }
                float expect[4] = {in[0], in[1], in[2], in[3]};
                // The low byte holds the number of transformed coordinates; the projected flag
                // lies above it.
                const int count = static_cast<int>(flags & 0xFF);
                if (count != 0)
                {
                    // Row vector times matrix, as Direct3D stores its transforms.
                    for (int j = 0; j < 4; ++j)
                        expect[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
                    // The last counted coordinate becomes the divisor and moves to the fourth
                    // slot. With count 3 that is expect[2], so coordinates 0 and 1 are checked and
                    // then the divisor; the division itself is not part of the vertex stage's
                    // output.
                    if ((flags & D3DTTFF_PROJECTED) != 0)
                        expect[3] = expect[count - 1];
                    const int checked = (flags & D3DTTFF_PROJECTED) != 0 ? count - 1 : count;
                    for (int j = 0; j < checked; ++j)
                        EXPECT_NEAR(out.attributes[kReferenceTexcoords + 4 * stage + j], expect[j], 1e-4f)
                            << "stage " << stage << " coordinate " << j;
                    if ((flags & D3DTTFF_PROJECTED) != 0)
                    {
                        EXPECT_NEAR(out.attributes[kReferenceTexcoords + 4 * stage + 3], expect[3], 1e-4f)
                            << "stage " << stage << " divisor";
                    }
                    continue;
                }
                // Without a transform only the components the source supplies are compared: three
                // for generated vectors, two for a set or a sphere map.
                const int checked = isGenerated ? 3 : 2;
                for (int j = 0; j < checked; ++j)
                    EXPECT_NEAR(out.attributes[kReferenceTexcoords + 4 * stage + j], expect[j], 1e-4f)
                        << "stage " << stage << " coordinate " << j;
            }

            // A factor of 1 means no fog, and it is what the pipeline must output while fog is
            // disabled.
            float fog = 1.0f;
            // With no vertex fog mode the specular alpha is the factor: 0x40 in the vertex colour
            // gives 64 / 255, about 0.25.
            if (states[D3DRS_FOGENABLE] != 0 && states[kFogVertexMode] == D3DFOG_NONE)
                fog = expected.specular[3];
            else if (states[D3DRS_FOGENABLE] != 0)
            {
                const float start = 2.5f, end = 6.0f, density = 0.3f;
                // Linear fog uses camera-space depth: z = 5 gives 1 / 3.5, about 0.29, while z = 2
                // gives 1.14 and is clamped to 1.
                if (states[kFogVertexMode] == D3DFOG_LINEAR)
                    fog = (end - camera[2]) / (end - start);
                else
                {
                    // This branch computes squared-exponential fog over the distance from the eye,
                    // the one other mode in the cases; a new mode, or the same one over plain
                    // depth, needs a branch of its own. At distance 5 the factor is exp(-2.25),
                    // about 0.11.
                    const float range = std::sqrt(Dot(camera, camera));
                    fog = std::exp(-(density * range) * (density * range));
                }
            }
            EXPECT_NEAR(out.attributes[kReferenceFog], std::clamp(fog, 0.0f, 1.0f), 1e-5f) << "fog";
        }
    }
}

// Here the same lighting goes through the device and the rasteriser, down to pixels. It shows that
// colours are computed at the vertices and interpolated between them, not evaluated per pixel.
TEST_F(ReferenceFixedVertexTest, ALitQuadShowsTheVertexFormulaAtItsVerticesAndBetweenThem)
{
    SetUpFixedFunction(16, 16);
    const D3DMATRIX projection = ScreenProjection();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_COLORVERTEX, 0);
    // Together with a white material ambient this adds 16 / 255 to every channel, the constant
    // term in litAt.
    device->SetRenderState(D3DRS_AMBIENT, 0xFF101010u);
    D3DMATERIAL9 material = {};
    material.Diffuse = {0.9f, 0.7f, 0.5f, 1.0f};
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
    // A point light in front of the screen plane (z grows into the screen), off-centre so
    // that every vertex of the grid gets its own colour.
    D3DLIGHT9 light = {};
    // The light has no ambient or specular colour and no linear attenuation, and its range covers
    // the whole grid, so litAt needs only the diffuse term and the quadratic attenuation.
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1.0f, 0.9f, 0.8f, 1.0f};
    light.Position = {2.0f, 3.0f, -4.0f};
    light.Range = 100.0f;
    light.Attenuation0 = 1.0f;
    light.Attenuation2 = 0.02f;
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, 1), D3D_OK);

    // A 3 x 3 grid over the target, normals facing the viewer, two triangles per cell
    // split along the diagonal from (x + 8, y) to (x, y + 8).
    auto vertexAt = [](float x, float y) {
        FixedTestVertex v = {};
        v.position[0] = x, v.position[1] = y, v.position[2] = 0.5f;
        v.normal[2] = -1.0f;
        return v;
    };
    std::vector<FixedTestVertex> triangles;
    for (int cy = 0; cy < 2; ++cy)
    {
        for (int cx = 0; cx < 2; ++cx)
        {
            const float x = 8.0f * cx, y = 8.0f * cy;
            // A triangle list shares no vertices, so each cell writes six, repeating the two ends
            // of its diagonal. Four cells give 24 vertices, the 8 triangles of the draw call.
            for (const auto& [px, py] : std::vector<std::pair<float, float>>{
                     {x, y}, {x + 8, y}, {x, y + 8}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}})
                triangles.push_back(vertexAt(px, py));
        }
    }
    ASSERT_EQ(DrawFixed(D3DPT_TRIANGLELIST, 8, triangles), D3D_OK);

    // The light and material numbers are repeated here and must follow those set on the device. At
    // (0, 0) the distance is about 5.77, N·L 0.78 and attenuation 0.60, so red is about 0.48; at
    // (8, 8) it is about 0.23.
    auto litAt = [&](float x, float y) {
        const Vec3 toLight = Vec3{2.0f, 3.0f, -4.0f} - Vec3{x, y, 0.5f};
        const float d = std::sqrt(Dot(toLight, toLight));
        // The normal is (0, 0, -1), so N·L is just the negated z of the unit vector to the light.
        const float nDotL = std::max(-Unit(toLight)[2], 0.0f);
        const float attenuation = 1.0f / (1.0f + 0.02f * d * d);
        const float lightColour[3] = {1.0f, 0.9f, 0.8f}, diffuse[3] = {0.9f, 0.7f, 0.5f};
        std::array<float, 3> out;
        for (int c = 0; c < 3; ++c)
            out[c] = std::min(16.0f / 255.0f + diffuse[c] * lightColour[c] * nDotL * attenuation, 1.0f);
        return out;
    };
    // Vertices at pixel centres take the vertex's colour; (4, 4) and (12, 4) lie halfway
    // along a cell's diagonal; the screen is orthographic, so colours interpolate linearly.
    struct Probe
    {
        int x, y;
        std::array<float, 3> expected;
    };
    // The empty colours mark the probes between vertices; the loop fills them in.
    const std::vector<Probe> probes = {
        {0, 0, litAt(0, 0)},
        {8, 0, litAt(8, 0)},
        {8, 8, litAt(8, 8)},
        {0, 8, litAt(0, 8)},
        {4, 4, {}},
        {12, 4, {}},
    };
    for (const Probe& probe : probes)
    {
        std::array<float, 3> expected = probe.expected;
        // Vertices sit at multiples of 8, so any other x marks a midpoint.
        if (probe.x % 8 != 0)
        {
            const float x0 = static_cast<float>(probe.x - 4);
            // These are the ends of the diagonal in the upper row of cells, with y fixed at 0 and
            // 8. A midpoint probe in the lower row would need its own y values.
            const auto a = litAt(x0 + 8, 0), b = litAt(x0, 8);
            // The mean of two vertex colours, not litAt at the midpoint, which would describe
            // per-pixel lighting.
            for (int c = 0; c < 3; ++c)
                expected[c] = 0.5f * (a[c] + b[c]);
        }
        const std::vector<float> pixel = PixelValues(probe.x, probe.y);
        // The tolerance is one step of an 8-bit channel.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], expected[c], 1.0f / 255.0f) << "pixel (" << probe.x << ", " << probe.y << ") channel " << c;
    }
    // Neighbouring vertices differ, so the probes do not pass by a flat colour.
    EXPECT_GT(std::fabs(litAt(0, 0)[0] - litAt(8, 8)[0]), 4.0f / 255.0f);
}
