#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Gui/GUIManager.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(PlayerLoopTest, AFrameRunsTheReleasesThatOtherThreadsQueued)
{
    static int released = 0;
    std::thread finalizer([] { QueueReleaseOnMainThread([](void* count) { ++*static_cast<int*>(count); }, &released); });
    finalizer.join();
    ASSERT_EQ(GetQueuedMainThreadReleaseCount(), 1u);
    EXPECT_EQ(released, 0);

    PlayerLoop();

    EXPECT_EQ(released, 1);
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 0u);
}

TEST(PlayerLoopTest, EachFrameTakesTheGuiEventsQueuedSinceTheLast)
{
    GUIManager::Create();
    GUIManager& gui = *GetGUIManager();
    InputEvent key;
    key.type = InputEvent::kKeyDown;
    key.keyCode = 97;
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        for (int i = 0; i <= frame; ++i)
            gui.PostEvent(key);
        ASSERT_EQ(gui.GetQueuedEvents().size(), static_cast<std::size_t>(frame + 1));

        PlayerLoop();

        EXPECT_TRUE(gui.GetQueuedEvents().empty());
        // The event posted last is still the GUI's current one.
        EXPECT_EQ(gui.GetCurrentEvent().type, InputEvent::kKeyDown);
        EXPECT_EQ(gui.GetCurrentEvent().keyCode, 97);
    }
    GUIManager::Destroy();
}
} // namespace
