// 100 character controllers walking the controller course (ControllerCourse.h) in the
// player, started in this process the way it starts in batch mode on an empty first level,
// for the comparison with Godot (Tools/bench/controller-vs-godot.sh). The course's boxes
// are added to the level as game objects, the walkers with their controllers by a script
// (ControllerMoves.cs); every frame the script's loop moves each controller by the
// course's move, then one player frame
// runs at a capture frame rate of 50 (one 0.02 s physics step). Times the loop alone over
// --frames=N frames (default 300): prints "first_ms" (the first frame's loop, compiled on
// first use), "ms_per_frame" (the mean loop of the frames after it), "cpu_ms_per_frame"
// (the same by the main thread's processor time), "moves_per_second" from the wall mean, "frame_ms" (the mean whole frame with the loop), the controllers that
// ended the last move on the ground and their mean x, so both sides can be seen to have
// walked the same way.

#include "Benchmarks/BenchmarkSupport/BatchPlayerStart.h"
#include "Benchmarks/BenchmarkSupport/BenchmarkScripts.h"
#include "Benchmarks/Runtime/Dynamics/bullet/ControllerCourse.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Loading/GameObjectUtility.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoManagerAccess.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using namespace controller_course;

GameObject& MakeObject(const char* name, const Vector3f& position)
{
    GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    gameObject.QueryComponent<Transform>()->SetPosition(position);
    gameObject.Activate(0);
    return gameObject;
}

void AddCourse()
{
    for (const CourseBox& box : CourseBoxes())
    {
        GameObject& piece = MakeObject("Course", Vector3f{box.centre[0], box.centre[1], box.centre[2]});
        piece.QueryComponent<Transform>()->SetRotation(
            AxisAngleToQuaternion(Vector3f{0, 0, 1}, box.degrees * 3.14159265f / 180.0f));
        auto* collider = static_cast<BoxCollider*>(AddComponent(piece, BoxCollider::kClassID, nullptr, nullptr));
        collider->SetSize(Vector3f{2.0f * box.half[0], 2.0f * box.half[1], 2.0f * box.half[2]});
    }
}

MonoMethod* FindMethod(MonoImage* image, const char* name, int parameters)
{
    MonoClass* moves = image != nullptr ? mono_class_from_name(image, "Benchmarks", "ControllerMoves") : nullptr;
    return moves != nullptr ? mono_class_get_method_from_name(moves, name, parameters) : nullptr;
}

// Invokes the static method; false when it threw.
bool Invoke(MonoMethod* method, void** arguments, MonoObject*& answer)
{
    MonoObject* exception = nullptr;
    answer = mono_runtime_invoke(method, nullptr, arguments, &exception);
    return exception == nullptr;
}

int Run(int frames)
{
    // The level's script manager loads the engine's assembly and the walkers' script, so
    // that the engine's classes know the native classes of the objects scripts make.
    MonoManager& manager = *GetMonoManager();
    if (!LoadBenchmarkAssembly(manager, std::string(CONTROLLER_COURSE_BENCHMARK_DATA) + "/lib/ControllerMoves.dll"))
    {
        std::fprintf(stderr, "the walkers' script did not load\n");
        return 1;
    }
    MonoImage* image = manager.GetScriptImage(2);
    MonoMethod* make = FindMethod(image, "Make", 8);
    MonoMethod* moveAll = FindMethod(image, "MoveAll", 3);
    MonoMethod* meanX = FindMethod(image, "MeanX", 0);
    if (make == nullptr || moveAll == nullptr || meanX == nullptr)
    {
        std::fprintf(stderr, "the script's controller loop is missing\n");
        return 1;
    }
    int count = kControllers;
    float startX = kStartX, startY = kStartY, spacing = kLaneSpacing, radius = kRadius, height = kHeight,
          slopeLimit = kSlopeLimit, stepOffset = kStepOffset;
    void* makeArguments[] = {&count, &startX, &startY, &spacing, &radius, &height, &slopeLimit, &stepOffset};
    MonoObject* answer = nullptr;
    if (!Invoke(make, makeArguments, answer))
    {
        std::fprintf(stderr, "the script could not make the walkers\n");
        return 1;
    }

    TimeManager& time = *GetTimeManager();
    time.SetCaptureFramerate(50);
    float x = kMoveX, y = kMoveY, z = 0.0f;
    void* arguments[] = {&x, &y, &z};
    const double fixedStart = time.GetFixedTime();
    double first = 0.0;
    double loops = 0.0;
    double cpuLoops = 0.0;
    int grounded = 0;
    const double start = WallSeconds();
    for (int frame = 0; frame < frames; ++frame)
    {
        const double before = WallSeconds();
        const double cpuBefore = ThreadCPUSeconds();
        const bool moved = Invoke(moveAll, arguments, answer);
        const double cpuLoop = ThreadCPUSeconds() - cpuBefore;
        const double loop = WallSeconds() - before;
        if (!moved || answer == nullptr)
        {
            std::fprintf(stderr, "the script's controller loop threw\n");
            return 1;
        }
        grounded = *static_cast<int*>(mono_object_unbox(answer));
        (frame == 0 ? first : loops) += loop;
        if (frame > 0)
            cpuLoops += cpuLoop;
        if (!RunPlayerLoopTurn())
        {
            std::fprintf(stderr, "a turn of the player loop took a message instead of running a frame\n");
            return 1;
        }
    }
    const double wall = WallSeconds() - start;
    const double stepped = time.GetFixedTime() - fixedStart;
    if (std::fabs(stepped - kDt * frames) > 0.5 * kDt)
    {
        std::fprintf(stderr, "%d frames stepped the physics by %f s, not %f s\n", frames, stepped, kDt * frames);
        return 1;
    }
    if (!Invoke(meanX, nullptr, answer) || answer == nullptr)
    {
        std::fprintf(stderr, "the script could not tell where the walkers are\n");
        return 1;
    }
    const double perFrame = 1000.0 * loops / (frames - 1);
    std::printf("controllers %d\nframes %d\nfirst_ms %.4f\nms_per_frame %.4f\ncpu_ms_per_frame %.4f\n"
                "moves_per_second %.0f\nframe_ms %.4f\ngrounded %d\nmean_x %.3f\n",
                kControllers, frames, 1000.0 * first, perFrame, 1000.0 * cpuLoops / (frames - 1),
                kControllers * 1000.0 / perFrame,
                1000.0 * wall / frames, grounded, *static_cast<float*>(mono_object_unbox(answer)));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    int frames = 300;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--frames="))
            frames = std::atoi(argv[i] + 9);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (frames < 2)
    {
        std::fprintf(stderr, "--frames needs a number of at least 2\n");
        return 2;
    }
    const std::string data = CONTROLLER_COURSE_BENCHMARK_DATA;
    if (!StartBatchPlayer(data, argc, argv) || GetTimeManager() == nullptr || GetPhysicsManager() == nullptr)
    {
        std::fprintf(stderr, "the player did not start on %s\n", data.c_str());
        return 1;
    }
    GetTimeManager()->SetFixedDeltaTime(kDt);
    AddCourse();
    const int result = Run(frames);
    StopBatchPlayer();
    return result;
}
