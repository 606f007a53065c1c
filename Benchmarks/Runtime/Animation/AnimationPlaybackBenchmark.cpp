// 1000 characters of 20 bones, each bone with a position and a rotation curve of 60 keys
// in two clips, every character cross-fading between the two: one manager update per
// frame against a plain loop that evaluates the same curves of both clips and blends them
// into an array. Prints animated transforms per second and the ratio of the two times
// (goal: the manager at most twice the plain loop). With --record the figures go to
// AnimationPlaybackBenchmark.csv beside this file.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player/NotificationManager.h"

#include "Benchmarks/BenchmarkSupport/BestTimeReporter.h"
#include "Benchmarks/BenchmarkSupport/FigureFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kCharacters = 1000;
constexpr int kBones = 20;
constexpr int kKeys = 60;
constexpr float kLength = 2.0f;

template <class T>
T* Create(int classID)
{
    return static_cast<T*>(CreateObjectOfClass(classID, 0, nullptr, ObjectCreationMode::Registered));
}

AnimationClip* MakeClip(const char* name, float phase)
{
    auto* clip = Create<AnimationClip>(AnimationClip::kClassID);
    clip->SetName(name);
    clip->SetWrapMode(kWrapModeLoop);
    for (int b = 0; b < kBones; ++b)
    {
        Vector3Curve position;
        QuaternionCurve rotation;
        position.path = rotation.path = "Bone" + std::to_string(b);
        for (int k = 0; k < kKeys; ++k)
        {
            const float t = kLength * static_cast<float>(k) / (kKeys - 1);
            const float angle = std::sin(t * 3.0f + phase + static_cast<float>(b)) * 0.5f;
            position.curve.GetKeysForEditing().push_back(
                KeyframeTpl<Vector3f>(t, Vector3f(angle, static_cast<float>(b), 0.0f)));
            rotation.curve.GetKeysForEditing().push_back(
                KeyframeTpl<Quaternionf>(t, Quaternionf{0.0f, std::sin(angle), 0.0f, std::cos(angle)}));
        }
        clip->GetPositionCurves().push_back(std::move(position));
        clip->GetRotationCurves().push_back(std::move(rotation));
    }
    clip->AwakeAfterLoad(AwakeMode::None);
    return clip;
}

struct Scene
{
    AnimationClip* walk = nullptr;
    AnimationClip* run = nullptr;
    AnimationManager* manager = nullptr;
    std::vector<Animation*> animations;
};

Scene& TheScene()
{
    static Scene scene = [] {
        RegisterAllClasses();
        InitializeAllClasses();
        InitializeMessageNumbers();
        GetManagerContext().InitializeClassIDs();
        InitializeMessageHandlers();
        auto* time = Create<TimeManager>(TimeManager::kClassID);
        time->SetCaptureFramerate(60);
        SetManagerInContext(ManagerContext::kTimeManager, time);
        SetManagerInContext(ManagerContext::kNotificationManager,
                            Create<NotificationManager>(NotificationManager::kClassID));
        Scene made;
        made.manager = Create<AnimationManager>(AnimationManager::kClassID);
        SetManagerInContext(ManagerContext::kAnimationManager, made.manager);
        time->Update();
        made.walk = MakeClip("Walk", 0.0f);
        made.run = MakeClip("Run", 1.0f);
        for (int c = 0; c < kCharacters; ++c)
        {
            auto* root = Create<GameObject>(GameObject::kClassID);
            root->AddComponentInternal(Create<Transform>(Transform::kClassID));
            for (int b = 0; b < kBones; ++b)
            {
                auto* bone = Create<GameObject>(GameObject::kClassID);
                bone->SetName(("Bone" + std::to_string(b)).c_str());
                auto* transform = Create<Transform>(Transform::kClassID);
                bone->AddComponentInternal(transform);
                transform->SetParent(root->QueryComponent<Transform>());
            }
            auto* animation = Create<Animation>(Animation::kClassID);
            animation->SetPlayAutomatically(false);
            animation->SetClips({PPtr<AnimationClip>(made.walk), PPtr<AnimationClip>(made.run)});
            root->AddComponentInternal(animation);
            animation->AwakeAfterLoad(AwakeMode::None);
            root->Activate(0);
            animation->Play("Walk", Animation::kStopSameLayer);
            // A fade that lasts the whole run keeps both states blending.
            animation->CrossFade("Run", 1.0e6f, Animation::kStopSameLayer);
            made.animations.push_back(animation);
        }
        return made;
    }();
    return scene;
}

void ManagerUpdate(benchmark::State& state)
{
    Scene& scene = TheScene();
    TimeManager* time = GetTimeManager();
    for (auto _ : state)
    {
        time->Update();
        scene.manager->Update();
    }
    state.counters["transforms_per_second"] =
        benchmark::Counter(double(kCharacters) * kBones, benchmark::Counter::kIsIterationInvariantRate);
}

// The same curves of both clips evaluated for every character and blended into arrays.
void PlainLoop(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<Vector3f> positions(static_cast<std::size_t>(kCharacters) * kBones);
    std::vector<Quaternionf> rotations(positions.size());
    float t = 0.0f;
    for (auto _ : state)
    {
        t = std::fmod(t + 1.0f / 60.0f, kLength);
        const float w = 0.5f;
        std::size_t out = 0;
        for (int c = 0; c < kCharacters; ++c)
            for (int b = 0; b < kBones; ++b, ++out)
            {
                const std::size_t i = static_cast<std::size_t>(b);
                positions[out] = scene.walk->GetPositionCurves()[i].curve.Evaluate(t) * w +
                                 scene.run->GetPositionCurves()[i].curve.Evaluate(t) * (1.0f - w);
                Quaternionf a = scene.walk->GetRotationCurves()[i].curve.Evaluate(t);
                Quaternionf r = scene.run->GetRotationCurves()[i].curve.Evaluate(t);
                Quaternionf sum = a * w;
                sum = sum + (Dot(sum, r) < 0.0f ? -(1.0f - w) : (1.0f - w)) * r;
                rotations[out] = NormalizeQuaternionSafe(sum);
            }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(rotations.data());
        benchmark::ClobberMemory();
    }
    state.counters["transforms_per_second"] =
        benchmark::Counter(double(kCharacters) * kBones, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(ManagerUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    FigureFile figureFile(argc, argv, std::string(BENCHMARK_FIGURES_DIR) + "/AnimationPlaybackBenchmark.csv");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TheScene();
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double manager = reporter.Milliseconds("ManagerUpdate");
    const double plain = reporter.Milliseconds("PlainLoop");
    if (manager <= 0.0 || plain <= 0.0)
        return 0;
    const double transforms = double(kCharacters) * kBones;
    std::printf("manager / plain loop time: %.3f (goal: at most 2)\n", manager / plain);
    std::printf("animated transforms per second: manager %.0f, plain loop %.0f\n", transforms / (manager / 1000.0),
                transforms / (plain / 1000.0));
    FILE* file = figureFile.File();
    std::fprintf(file, "benchmark,milliseconds_per_frame,transforms_per_second,ratio_to_plain_loop\n");
    std::fprintf(file, "ManagerUpdate,%.3f,%.0f,%.3f\n", manager, transforms / (manager / 1000.0), manager / plain);
    std::fprintf(file, "PlainLoop,%.3f,%.0f,1.000\n", plain, transforms / (plain / 1000.0));
    figureFile.Finish();
    return 0;
}
