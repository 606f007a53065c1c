// Particle emitters, animators and renderers, trails and lines driven from C#: every
// property round-trips through its own field, particles and curves cross as copies, colours
// as clamped bytes, and GetComponent finds every particle class.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Filters/Misc/LineRenderers/LineRenderer.h"
#include "Runtime/Filters/Misc/LineRenderers/TrailRenderer.h"
#include "Runtime/Filters/Particles/Particle.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/Runtime/Mono/BindingScriptsFixture.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"
#include "Tests/TestSupport/ReportRecorder.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Runs the engine's own float-to-byte conversion and prints the channels as decimals, so {1, 0, 0,
// 1} becomes "255 0 0 255". Expected texts built with it agree with the engine on rounding and
// clamping by construction; what the tests compare is whether the script sees the same bytes.
std::string ByteText(const ColorRGBAf& color)
{
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(color);
    return std::to_string(bytes.r) + " " + std::to_string(bytes.g) + " " + std::to_string(bytes.b) + " " +
           std::to_string(bytes.a);
}

// The three components differ, so a setter that swaps, repeats or drops one cannot pass: V(10) is
// (10, 10.5, 10.25). The fractions are exact in binary, which lets the tests compare with plain
// equality, and x is k itself, so a table of floats can hold a vector by its x.
Vector3f V(float k)
{
    return {k, k + 0.5f, k + 0.25f};
}
} // namespace

class ParticleScriptsTest : public BindingScriptsTest
{
protected:
    // Runs once for the whole suite, so the tests share one manager and one load of the script
    // assembly, while the device and the render managers are made anew for each test.
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/ParticleScripts.dll"});
    }

    void SetUp() override
    {
        BindingScriptsTest::SetUp();
        InstallNullDeviceAndRenderManagers();
    }

    // Undoes SetUp from the top down: the game objects go first, while the render managers and the
    // device their components were created under still exist.
    void TearDown() override
    {
        DestroyAllRootGameObjects();
        RemoveRenderManagers();
        DestroyGfxDevice();
    }

    // The method must return a string or nothing, since the result is cast without a check. A null
    // result reads as empty text, so methods called only for their effect can go through here too.
    std::string CallScene(const char* method)
    {
        MonoObject* result = CallStaticExpectingSuccess(ScriptsImage(), "ParticleScripts", "Scene", method, {});
        return result != nullptr ? ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
    }

    // The native component behind one of the scene's static fields.
    template <class T>
    T* Kept(const char* field)
    {
        MonoClass* scene = mono_class_from_name(ScriptsImage(), "ParticleScripts", "Scene");
        MonoObject* wrapper = nullptr;
        // Static fields live per domain, hence the vtable of the current domain. The field holds a
        // reference, so the call writes the object pointer itself into wrapper.
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), scene),
                                    mono_class_get_field_from_name(scene, field), &wrapper);
        return ScriptWrapperToNativeOrNull<T>(wrapper);
    }
};

TEST_F(ParticleScriptsTest, EveryPropertyRoundTripsThroughItsOwnField)
{
    EXPECT_EQ(CallScene("RoundTrips"), "");
    ParticleEmitter* emitter = Kept<ParticleEmitter>("Emitter");
    ParticleAnimator* animator = Kept<ParticleAnimator>("Animator");
    ParticleRenderer* renderer = Kept<ParticleRenderer>("Renderer");
    TrailRenderer* trail = Kept<TrailRenderer>("Trail");
    // Stops here if a lookup gave null, because the table below reads through all four pointers.
    ASSERT_TRUE(emitter && animator && renderer && trail);
    // The script stored 1, 2, 3... in this order; vectors k as (k, k + 0.5, k + 0.25).
    const std::vector<std::pair<const char*, float>> floats = {
        {"minSize", emitter->m_MinSize},
        {"maxSize", emitter->m_MaxSize},
        {"minEnergy", emitter->m_MinEnergy},
        {"maxEnergy", emitter->m_MaxEnergy},
        {"minEmission", emitter->m_MinEmission},
        {"maxEmission", emitter->m_MaxEmission},
        {"emitterVelocityScale", emitter->m_EmitterVelocityScale},
        {"worldVelocity", emitter->m_WorldVelocity.x},
        {"localVelocity", emitter->m_LocalVelocity.x},
        {"rndVelocity", emitter->m_RndVelocity.x},
        {"worldRotationAxis", animator->m_WorldRotationAxis.x},
        {"localRotationAxis", animator->m_LocalRotationAxis.x},
        {"sizeGrow", animator->m_SizeGrow},
        {"rndForce", animator->m_RndForce.x},
        {"force", animator->m_Force.x},
        {"damping", animator->m_Damping},
        {"lengthScale", renderer->m_LengthScale},
        {"velocityScale", renderer->m_VelocityScale},
        {"cameraVelocityScale", renderer->m_CameraVelocityScale},
        {"maxParticleSize", renderer->m_MaxParticleSize},
        {"xTile", static_cast<float>(renderer->m_UVAnimation.xTile)},
        {"yTile", static_cast<float>(renderer->m_UVAnimation.yTile)},
        {"cycles", renderer->m_UVAnimation.cycles},
        {"renderMode", static_cast<float>(renderer->m_StretchParticles)},
        {"time", trail->m_Time},
        {"startWidth", trail->m_Parameters.startWidth},
        {"endWidth", trail->m_Parameters.endWidth},
    };
    // A row's position is its expected value: rndVelocity is the tenth row and must hold 10, force
    // the fifteenth and must hold 15. A row added or moved without the same change in the script
    // shifts the rows after it.
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(floats[i].second, static_cast<float>(i + 1)) << floats[i].first;
    // The table saw only x; these two vectors check y and z as well.
    EXPECT_EQ(emitter->m_RndVelocity, V(10));
    EXPECT_EQ(animator->m_Force, V(15));
    // The last of the three boolean patterns: everything on but the emitter's space.
    EXPECT_TRUE(emitter->GetEmit());
    EXPECT_TRUE(emitter->GetEnabled());
    EXPECT_FALSE(emitter->m_UseWorldSpace);
    EXPECT_EQ(animator->GetAutodestructState(), 1);
    EXPECT_EQ(trail->GetAutodestructState(), 0);
    // Setting properties from a script must also leave each component marked as changed, not just
    // alter its fields.
    for (Object* component : std::initializer_list<Object*>{emitter, animator, renderer, trail})
        EXPECT_NE(component->GetFlagWord() & Object::kDirtyMask, 0u) << component->GetClassName();
}

TEST_F(ParticleScriptsTest, ColorAnimationHoldsExactlyFiveColoursStoredAsBytes)
{
    // Two channels lie outside 0 to 1, so this colour shows the clamping: 2 is stored as 255 and
    // -1 as 0.
    const ColorRGBAf odd{2.0f, -1.0f, 0.5f, 1.0f};
    std::string expected = "QuarnException: Array needs to contain exactly 5 "
                           "Colors for colorAnimation.|"
                           "NullReferenceException|True|5";
    // The order is that of the script's array. The odd colour comes third, which is why the native
    // check at the end reads index 2.
    for (const ColorRGBAf& color :
         {ColorRGBAf{1, 0, 0, 1}, ColorRGBAf{0, 1, 0, 1}, odd, ColorRGBAf{0, 0, 1, 1}, ColorRGBAf{1, 1, 1, 1}})
    {
        // Appended in two steps: gcc 12 warns falsely (-Wstringop-overflow, inside the
        // string's copy) about a one-letter literal plus a temporary string when it optimises.
        expected += ' ';
        expected += ByteText(color);
    }
    EXPECT_EQ(CallScene("ColorAnimation"), expected);
    ParticleAnimator* animator = Kept<ParticleAnimator>("Animator");
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->m_ColorAnimation[2], ColorRGBA32().FromColorRGBAf(odd));
}

TEST_F(ParticleScriptsTest, ParticlesCrossAsCopiesWithEnergyInSeconds)
{
    ReportRecorder reports;
    const std::string text = CallScene("Particles");
    ParticleEmitter* emitter = Kept<ParticleEmitter>("Emitter");
    ASSERT_NE(emitter, nullptr);
    // Emit(3): three particles whose energies read back as the engine's fixed point over
    // 1024.
    const std::string emitted = text.substr(0, text.find('|'));
    ASSERT_EQ(emitted.substr(0, 2), "3:");
    std::vector<int> energies;
    // Starts past "3:". After the first number, at rests on the space before the next one, so the
    // search begins one further on and stoi skips that space. With "3:2600 2700 2800" the slices
    // are "2600", " 2700" and " 2800"; at the last, find returns npos and min cuts it to the
    // text's length.
    for (std::size_t at = 2; at < emitted.size();)
    {
        const std::size_t end = std::min(emitted.find(' ', at + 1), emitted.size());
        energies.push_back(std::stoi(emitted.substr(at, end - at)));
        at = end;
    }
    ASSERT_EQ(energies.size(), 3u);
    // Each lives its drawn 2.5 .. 3.5 s plus the frame's delta time, one unit more.
    const TimeManager* time = GetTimeManager();
    // Without a time manager the frame counts as 0, and the bounds below become 2561 and 3585.
    const float frame = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (int energy : energies)
    {
        EXPECT_GE(energy, EnergyFromSeconds(2.5f + frame) + 1);
        EXPECT_LE(energy, EnergyFromSeconds(3.5f + frame) + 1);
    }
    // The single particle keeps what the script gave, its energy in 1/1024 s one unit
    // longer (it ages in the frame it is born); alpha 1.5 clamps to 255. Energies written
    // back through particles are taken as they are.
    const std::string single = "1 (1.0, 2.0, 3.0) (0.0, 1.0, 0.0) 0.5 " + std::to_string(EnergyFromSeconds(1.25f) + 1) +
                               " " + ByteText({0.25f, 0.5f, 1.0f, 1.5f});
    // The remainder starts at the first bar, hence the leading "|". The written-back energy of 2 s
    // is expected as 2048 with no extra unit, unlike the emitted 1.25 s, which reads 1281.
    EXPECT_EQ(text.substr(emitted.size()),
              "|" + single + "|2 (4.0, 5.0, 6.0) " + std::to_string(EnergyFromSeconds(2.0f)) + "|0 1 0");
    // The native count agrees with the script's last part: no particles are left.
    EXPECT_EQ(emitter->GetParticleCount(), 0);
}

TEST_F(ParticleScriptsTest, CurvesCrossAsIndependentCopiesAndNullClearsThem)
{
    // Fresh width curve: none; two reads are two curves; a key added to one shows nowhere
    // else; null clears; the tiles round-trip and null is refused.
    EXPECT_EQ(CallScene("CurvesAndTiles"), "0 3 2 2 False 2 1 6|0 1 0|NullReferenceException 2 0.25 0.75");
    ParticleRenderer* renderer = Kept<ParticleRenderer>("Renderer");
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetWidthCurve().GetKeyCount(), 0);
    EXPECT_EQ(renderer->GetHeightCurve().GetKeyCount(), 1);
    // Must hold before the first frame is indexed below.
    ASSERT_EQ(renderer->GetUVFrameCount(), 2);
    EXPECT_EQ(renderer->GetUVFrames()[0].y, 0.5f);
}

TEST_F(ParticleScriptsTest, GetComponentFindsEveryParticleClass)
{
    // Each answer, "null" included, is followed by a space, so the expected text ends with one.
    EXPECT_EQ(CallScene("Components"), "EllipsoidParticleEmitter EllipsoidParticleEmitter "
                                       "EllipsoidParticleEmitter ParticleAnimator "
                                       "WorldParticleCollider ParticleRenderer ParticleRenderer null "
                                       "MeshParticleEmitter MeshParticleEmitter "
                                       "null TrailRenderer LineRenderer ");
}

TEST_F(ParticleScriptsTest, LinePointsWidthsAndColours)
{
    // Has to exist before the script call, whose two refused requests are counted from its
    // messages.
    ReportRecorder reports;
    CallScene("LinePoints");
    LineRenderer* line = Kept<LineRenderer>("Line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetPositions(), (std::vector<Vector3f>{{1, 2, 3}, {4, 5, 6}}));
    const std::vector<std::string> messages = reports.Messages();
    // Exactly one report for each refused call; the positions above show that neither disturbed
    // the two stored points.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "LineRenderer.SetPosition index out of bounds!"), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "LineRenderer.SetVertexCount count may not be negative"), 1);

    // Colours leave the geometry alone; widths change it.
    line->UpdateSceneRegistration();
    // The baseline for what follows: were the bounds still dirty here, the check after LineWidth
    // would pass without the widths doing anything.
    ASSERT_FALSE(line->AreBoundsDirty());
    CallScene("LineColors");
    EXPECT_FALSE(line->AreBoundsDirty());
    EXPECT_EQ(line->GetParameters().startColor, ColorRGBA32().FromColorRGBAf({1.0f, 0.5f, 0.0f, 1.0f}));
    // Out-of-range channels clamp here as well: blue 2 to 255, alpha -1 to 0.
    EXPECT_EQ(line->GetParameters().endColor, ColorRGBA32().FromColorRGBAf({0.0f, 0.25f, 2.0f, -1.0f}));
    // Comes after the colour checks, since it dirties the bounds that LineColors must leave clean.
    // Both calls act on the line that LinePoints made.
    CallScene("LineWidth");
    EXPECT_TRUE(line->AreBoundsDirty());
    EXPECT_EQ(line->GetParameters().startWidth, 0.5f);
    EXPECT_EQ(line->GetParameters().endWidth, 2.0f);
}

TEST_F(ParticleScriptsTest, DestroyedComponentsRaiseNullReference)
{
    EXPECT_EQ(CallScene("Destroyed"), "NullReferenceException NullReferenceException NullReferenceException");
}
