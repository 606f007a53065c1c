// Value types crossing into internal calls: every road a script has to a call (a compiled
// call, MethodInfo.Invoke and PropertyInfo, a delegate made from the method) must hand the
// engine the same values and give the script the same result.

#include "Runtime/Export/Generated/ScriptBindingTable.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/Mono/PhysicsScriptsFixture.h"
#include "Tests/Runtime/Mono/RenderManagersSetup.h"
#include "Tests/TestSupport/CapturedOutput.h"

#include <set>
#include <string>

namespace
{
template <class T>
void Echo(const T* value, T* result)
{
    *result = *value;
}

void RegisterEchoCalls()
{
    static const bool registered = [] {
        const auto add = [](const char* method, const void* function) {
            mono_add_internal_call((std::string("ValueCallScripts.Echo::") + method).c_str(), function);
        };
        add("EchoMask", reinterpret_cast<const void*>(&Echo<BitField>));
        add("EchoVector2", reinterpret_cast<const void*>(&Echo<Vector2f>));
        add("EchoVector3", reinterpret_cast<const void*>(&Echo<Vector3f>));
        add("EchoQuaternion", reinterpret_cast<const void*>(&Echo<Quaternionf>));
        add("EchoMatrix", reinterpret_cast<const void*>(&Echo<Matrix4x4f>));
        return true;
    }();
    (void)registered;
}

// The value-call scripts over the physics and time managers of the physics fixture, the
// null graphics device and the render managers, so that every class's calls have what
// they reach.
class ValueTypeCallTest : public PhysicsScriptsTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureEngineObjectModel();
        RegisterEchoCalls();
        s_Manager = std::make_unique<MonoManager>();
        s_ReloadResult = Reload(*s_Manager, {"Assemblies/ValueCallScripts.dll"});
    }

    void SetUp() override
    {
        PhysicsScriptsTest::SetUp();
        InstallNullDeviceAndRenderManagers();
        Object::FindAllDerivedObjects(Object::kClassID, &m_Before);
    }

    void TearDown() override
    {
        // Everything the scripts made: game objects, meshes, materials, textures.
        std::vector<std::int32_t> all;
        Object::FindAllDerivedObjects(Object::kClassID, &all);
        const std::set<std::int32_t> before(m_Before.begin(), m_Before.end());
        std::vector<std::int32_t> made;
        for (std::int32_t id : all)
            if (before.count(id) == 0)
                made.push_back(id);
        DestroyTestObjects(made);
        RemoveRenderManagers();
        DestroyGfxDevice();
        PhysicsScriptsTest::TearDown();
    }

    std::string CallScripts(const char* className, const char* method, std::initializer_list<void*> arguments = {})
    {
        return ToStdString(reinterpret_cast<MonoString*>(
            CallStaticExpectingSuccess(ScriptsImage(), "ValueCallScripts", className, method, arguments)));
    }

    std::vector<std::int32_t> m_Before;
};

// Structs that the C calling convention passes in integer registers (LayerMask), in SSE
// registers (Vector2, Vector3, Quaternion) and in memory (Matrix4x4): taken by reference,
// each comes back unchanged from a compiled call, MethodInfo.Invoke and a delegate.
TEST_F(ValueTypeCallTest, StructsByReferenceCrossAlikeOnEveryRoad)
{
    for (const char* method : {"MaskRoads", "Vector2Roads", "Vector3Roads", "QuaternionRoads", "MatrixRoads"})
        EXPECT_EQ(CallScripts("Echo", method), "") << method;
}

// Calls left out of the table's comparison, with the reason for each.
const std::set<std::string> kNotCompared = {
    // The player has no lens-flare component class yet, so no live object can carry one.
    "QuarnEngine.LensFlare::get_color",
    "QuarnEngine.LensFlare::set_color",
    // Scripts cannot make a font, and the test's script domain loads none.
    "QuarnEngine.Font::get_hackedOffset",
    "QuarnEngine.Font::set_hackedOffset",
    // Constructors are reached through "new", which chains to the by-reference constructor;
    // no method road calls them.
    "QuarnEngine.TerrainRenderer::.ctor",
    "QuarnEngine.DetailRenderer::.ctor",
    "QuarnEngine.TreeRenderer::.ctor",
};

// Every call of the binding table that takes or returns a value type, on a live object of
// its class where it is an instance method: the roads agree on the result, the "out"
// values, any exception and the object's value-type properties after the call.
TEST_F(ValueTypeCallTest, EveryValueTypeCallOfTheTableGivesTheSameOnEveryRoad)
{
    int compared = 0;
    std::set<std::string> byReference;
    for (const ScriptBindingTableEntry& entry : GetScriptBindingTable())
    {
        if (!entry.byReference)
            continue;
        byReference.insert(entry.fullName);
        if (kNotCompared.count(entry.fullName) != 0)
            continue;
        std::uint8_t isStatic = entry.isStatic ? 1 : 0;
        std::string differences;
        {
            // Calls with bad sample arguments log their refusals alike on every road.
            CapturedOutput quiet(stderr);
            differences = CallScripts("RoadTable", "Compare", {Text(entry.className), Text(entry.method), &isStatic});
        }
        EXPECT_EQ(differences, "") << entry.fullName;
        ++compared;
    }
    EXPECT_GT(compared, 0);
    // The list names only calls that are in the table and cross by reference.
    for (const std::string& name : kNotCompared)
        EXPECT_EQ(byReference.count(name), 1u) << name;
}
} // namespace
