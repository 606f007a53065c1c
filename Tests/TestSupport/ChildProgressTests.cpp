#include "Tests/TestSupport/ChildProgress.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// The first child of the process's main thread; 0 while it has none.
pid_t FirstChildOf(pid_t pid)
{
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t child = 0;
    children >> child;
    return child;
}

// A shell that waits on a program it started, which spins: only the tree's time shows the work.
TEST(ChildProgress, TheTreeCountsTheTimeOfTheProgramsAProcessWaitsOn)
{
    const pid_t shell = fork();
    ASSERT_GE(shell, 0);
    if (shell == 0)
    {
        setpgid(0, 0);
        // The trailing command keeps the shell from replacing itself with the spinning one.
        execl("/bin/sh", "sh", "-c", "while :; do :; done & wait; :", static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(shell, shell);

    // Waits on the spinning child's own progress until it has run a while.
    const std::chrono::milliseconds spun(300);
    pid_t spinner = 0;
    ChildProgress shellProgress(shell, std::chrono::seconds(5));
    while ((spinner = FirstChildOf(shell)) == 0 && shellProgress.Continues())
        std::this_thread::sleep_for(kChildPollInterval);
    ASSERT_NE(spinner, 0) << shellProgress.Why();
    ChildProgress spinnerProgress(spinner, std::chrono::seconds(30));
    while (ProcessCpuTime(spinner) < spun && spinnerProgress.Continues())
        std::this_thread::sleep_for(kChildPollInterval);

    // Read in this order, each later figure includes the earlier ones' time.
    const std::chrono::milliseconds spinnerTime = ProcessCpuTime(spinner);
    const std::chrono::milliseconds own = ProcessCpuTime(shell);
    const std::chrono::milliseconds tree = ProcessTreeCpuTime(shell);
    kill(-shell, SIGKILL);
    int status = 0;
    waitpid(shell, &status, 0);

    EXPECT_GE(spinnerTime, spun) << spinnerProgress.Why();
    EXPECT_LT(own, spun) << "the waiting shell itself barely runs";
    EXPECT_GE(tree, own + spinnerTime) << "the tree holds the spinner's time";
    EXPECT_EQ(ProcessTreeCpuTime(shell).count(), -1) << "a process that is gone";
}
} // namespace
