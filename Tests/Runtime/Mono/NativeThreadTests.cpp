// Threads that the script runtime did not start joining it, running allocation-heavy scripts
// while the collector runs, and leaving again: after script domain replacements (each starts
// and ends a runtime thread whose identifier the system hands on) and beside the threads of
// Mesa's software rasterizer.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Tests/Runtime/GfxDevice/opengl/GLTestDevice.h"
#include "Tests/Runtime/Mono/MonoTestSupport.h"
#include "Tests/Runtime/Mono/ScriptDomainFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <pthread.h>

namespace
{
constexpr int kChurnRounds = 16;

// The stack size the runtime gives its own threads on 64-bit systems. The system keeps the
// stacks of ended threads for reuse and gives a new thread one of the same size, with the
// ended thread's identifier: threads of this size receive the identifiers of the runtime's
// ended threads.
constexpr std::size_t kRuntimeThreadStackSize = 2 * 1024 * 1024;

// A system thread with the runtime's stack size; false when it could not start.
bool StartNativeThread(pthread_t& thread, void* (*entry)(void*), void* context)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    const bool started = pthread_attr_setstacksize(&attributes, kRuntimeThreadStackSize) == 0 &&
                         pthread_create(&thread, &attributes, entry, context) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

// A native thread that joins the script domain, runs the allocation-heavy script, leaves the
// runtime and ends.
struct NativeVisit
{
    MonoDomain* domain = nullptr;
    MonoMethod* churn = nullptr;
    bool attached = false;
    bool threw = false;
    int damagedArrays = -1;
};

void* AttachChurnAndLeave(void* context)
{
    NativeVisit& visit = *static_cast<NativeVisit*>(context);
    MonoThread* thread = mono_thread_attach(visit.domain);
    visit.attached = thread != nullptr;
    if (thread == nullptr)
        return nullptr;
    int rounds = kChurnRounds;
    void* arguments[] = {&rounds};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(visit.churn, nullptr, arguments, &exception);
    visit.threw = exception != nullptr;
    if (result != nullptr)
        visit.damagedArrays = *static_cast<int*>(mono_object_unbox(result));
    mono_thread_detach(thread);
    return nullptr;
}

class NativeThreadTest : public ScriptDomainTest
{
protected:
    void SetUp() override { ASSERT_EQ(Reload({"Assemblies/Samples.dll"}), kReloadAllAssembliesLoaded); }

    void ReplaceDomain()
    {
        ASSERT_EQ(m_Manager.ReloadAssembly(AllAssemblies()), kReloadAllAssembliesLoaded);
    }

    MonoMethod* Churn() const
    {
        return FindMethod(m_Manager.GetScriptImage(2), "Samples", "Churn", "DamagedArrays", 1);
    }

    // Runs the script on `count` native threads at once while this thread runs it too; every
    // thread has ended on return.
    template <std::size_t count>
    void VisitAtOnce(std::array<NativeVisit, count>& visits)
    {
        MonoMethod* churn = Churn();
        ASSERT_NE(churn, nullptr);
        std::array<pthread_t, count> visitors;
        std::array<bool, count> started{};
        for (std::size_t i = 0; i < count; ++i)
        {
            visits[i].domain = mono_domain_get();
            visits[i].churn = churn;
            started[i] = StartNativeThread(visitors[i], AttachChurnAndLeave, &visits[i]);
            EXPECT_TRUE(started[i]) << "visitor " << i;
        }
        int rounds = kChurnRounds;
        void* arguments[] = {&rounds};
        MonoObject* exception = nullptr;
        MonoObject* result = InvokeStatic(churn, arguments, &exception);
        for (std::size_t i = 0; i < count; ++i)
        {
            if (started[i])
                pthread_join(visitors[i], nullptr);
        }
        ASSERT_EQ(exception, nullptr);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(*static_cast<int*>(mono_object_unbox(result)), 0);
    }

    template <std::size_t count>
    static void ExpectAllVisitsWhole(const std::array<NativeVisit, count>& visits, int round)
    {
        for (std::size_t i = 0; i < count; ++i)
        {
            EXPECT_TRUE(visits[i].attached) << "visitor " << i << " in round " << round;
            EXPECT_FALSE(visits[i].threw) << "visitor " << i << " in round " << round;
            EXPECT_EQ(visits[i].damagedArrays, 0) << "visitor " << i << " in round " << round;
        }
    }
};

// Every replacement starts and ends a runtime thread, so after two replacements in a row two
// ended runtime threads left records under the identifier the next native thread receives.
// Collections stop the native threads in the middle of their scripts, while others attach and
// end.
TEST_F(NativeThreadTest, NativeThreadsRunScriptsAtOnceAfterDomainReplacements)
{
    for (int round = 0; round < 2; ++round)
    {
        ReplaceDomain();
        ReplaceDomain();
        std::array<NativeVisit, 4> visits;
        VisitAtOnce(visits);
        ExpectAllVisitsWhole(visits, round);
    }
}

// The OpenGL device on Mesa's software rasterizer for one scope: the rasterizer's threads start
// with the device and end with it, outside the runtime.
struct RasterizerDevice
{
    RasterizerDevice()
    {
        UseSoftwareOffscreenGL();
        made = GLTestDevice::Create();
    }
    ~RasterizerDevice()
    {
        GLTestDevice::Destroy();
        gGraphicsCaps = GraphicsCaps();
    }
    bool made = false;
};

// Native threads attach while the rasterizer's threads run and after they ended.
TEST_F(NativeThreadTest, NativeThreadsRunScriptsBesideAndAfterTheRasterizerThreads)
{
    {
        RasterizerDevice device;
        ASSERT_TRUE(device.made);
        std::array<NativeVisit, 2> beside;
        VisitAtOnce(beside);
        ExpectAllVisitsWhole(beside, 0);
    }
    ReplaceDomain();
    ReplaceDomain();
    std::array<NativeVisit, 2> after;
    VisitAtOnce(after);
    ExpectAllVisitsWhole(after, 1);
}
} // namespace
