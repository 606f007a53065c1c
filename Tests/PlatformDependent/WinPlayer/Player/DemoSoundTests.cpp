// The demo game's sound, as OpenAL Soft's wave-file output records it in real time: a
// looping 440 Hz tone from a source circling the listener, a 1000 Hz chime once a second
// and a dip of the listener's volume, all measured in the recorded signal.
#include "Tests/PlatformDependent/WinPlayer/Player/PlayerTestGame.h"
#include "Tests/PlatformDependent/WinPlayer/Player/WaveRecording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Mono's start under the sanitizers takes seconds; this only bounds a hang.
constexpr std::chrono::seconds kSoundRunLimit(90);
constexpr int kWaveRate = 48000;

// The singer's circle and the listener's dip as the demo's scene sets them; the listener
// stands at the origin facing +z with +x at its right.
constexpr double kCentreZ = 3.0;
constexpr double kRadius = 6.0;
constexpr double kSecondsPerLap = 2.0;
constexpr double kToneHz = 440.0;
constexpr double kChimeHz = 1000.0;
constexpr double kDipFrom = 2.0;
constexpr double kDipTo = 2.5;
constexpr double kDipVolume = 0.25;
// OpenAL's speed of sound, which the kit's Doppler scale refers to.
constexpr double kSpeedOfSound = 343.3;

struct Geometry
{
    double x;
    double distance;
    // Speed towards the listener.
    double approach;
};

Geometry SingerAt(double seconds)
{
    const double omega = 2.0 * std::numbers::pi / kSecondsPerLap;
    const double angle = omega * seconds;
    const double x = kRadius * std::cos(angle), z = kCentreZ + kRadius * std::sin(angle);
    const double vx = -kRadius * omega * std::sin(angle), vz = kRadius * omega * std::cos(angle);
    const double distance = std::hypot(x, z);
    return {x, distance, -(x * vx + z * vz) / distance};
}

std::size_t FrameAt(double seconds)
{
    return static_cast<std::size_t>(std::max(0.0, seconds) * kWaveRate);
}

double ChimeAmplitude(const StereoBlock& block, std::size_t begin, std::size_t end)
{
    return GoertzelAmplitude(block, 0, kChimeHz, kWaveRate, begin, end) +
           GoertzelAmplitude(block, 1, kChimeHz, kWaveRate, begin, end);
}

// Seconds from the start of the recording at which a chime begins, to 5 ms.
std::vector<double> ChimeOnsets(const StereoBlock& block)
{
    constexpr std::size_t kWindow = kWaveRate / 200;
    double loudest = 0.0;
    for (std::size_t at = 0; at + kWindow <= block.Frames(); at += kWindow)
        loudest = std::max(loudest, ChimeAmplitude(block, at, at + kWindow));
    std::vector<double> onsets;
    bool sounding = false;
    for (std::size_t at = 0; at + kWindow <= block.Frames(); at += kWindow)
    {
        const bool loud = ChimeAmplitude(block, at, at + kWindow) > 0.2 * loudest;
        if (loud && !sounding && (onsets.empty() || at > FrameAt(onsets.back() + 0.5)))
            onsets.push_back(static_cast<double>(at) / kWaveRate);
        sounding = loud;
    }
    return onsets;
}

TEST(DemoSound, TheDemoSingsIntoTheWaveFile)
{
    PlayerTestGame game("DemoSound");
    std::string error;
    ASSERT_TRUE(game.LinkDataEntries(DEMO_DATA_FOLDER, error)) << error;
    const WaveRecording recording(game.Folder(), "demo.wav", kWaveRate);

    PlayerProcess player(game.ExecutablePath(), {"-batchmode", "-nolog"});
    ASSERT_TRUE(player.Started());
    const bool ended = player.WaitForExit(kSoundRunLimit);
    const std::string output = player.Output();
    ASSERT_TRUE(ended) << output << player.Errors();
    ASSERT_TRUE(player.Exited()) << "signal " << player.TerminatingSignal() << "\n" << output;
    ASSERT_EQ(player.ExitCode(), 0) << output << player.Errors();
    EXPECT_EQ(output.find("Exception"), std::string::npos) << output;
    EXPECT_NE(output.find("Singer: circling (0, 0, 3) at radius 6 every 2 s, singing Tone (44100 Hz, 1 s, looping: "
                          "True)\n"),
              std::string::npos)
        << output;

    StereoBlock block;
    int rate = 0;
    std::string readError;
    ASSERT_TRUE(ReadFloatStereoWave(recording.WavePath(), block, rate, readError)) << readError;
    ASSERT_EQ(rate, kWaveRate);

    // The chimes: once a second of the game's clock from the singer's start, the game's own
    // progress as the recording shows it. A frame may come late on a busy machine, never
    // early, so each chime sounds on its second of the recording or a little after it. The
    // game's clock follows the real one but drops what a frame takes beyond its longest
    // step, so a machine that stalls the game shifts every later second of the game's clock
    // further into the recording: each second is placed where the least delayed chime from
    // it on puts it (the grid of that second), which a stall before that chime cannot move
    // early. The first chime is left out: it sounds in the singer's first frame, and when
    // the frame after it is long (the first one on a busy machine often is) the game's
    // clock takes only part of that time. The measures below are timed from the grid, not
    // from each second's chime: the singer moves by the game's clock, so a chime's own
    // lateness says nothing about where the singer is.
    const std::vector<double> onsets = ChimeOnsets(block);
    ASSERT_GE(onsets.size(), 5u);
    std::vector<double> grids(onsets.size());
    grids.back() = onsets.back() - static_cast<double>(onsets.size() - 1);
    for (std::size_t i = onsets.size() - 1; i-- > 1;)
        grids[i] = std::min(grids[i + 1], onsets[i] - static_cast<double>(i));
    grids[0] = grids[1];
    for (std::size_t i = 0; i < onsets.size(); ++i)
        EXPECT_LT(onsets[i] - static_cast<double>(i) - grids[i], 0.5) << "chime " << i;
    auto at = [&grids](int second, double offset) { return grids[static_cast<std::size_t>(second)] + second + offset; };

    // The tone sounds throughout, panned to the singer's side, its pitch raised while the
    // singer approaches and lowered while it recedes. Windows avoid the chimes and the dip.
    int toTheRight = 0, toTheLeft = 0, approaching = 0, receding = 0;
    double sumPredicted = 0, sumHeard = 0, sumProducts = 0, sumPredictedSquares = 0, sumHeardSquares = 0;
    int windows = 0;
    for (int second = 0; second < 4; ++second)
        for (double offset = 0.15; offset < 0.86; offset += 0.1)
        {
            const double sung = second + offset;
            if (sung >= kDipFrom - 0.05 && sung < kDipTo + 0.05)
                continue;
            SCOPED_TRACE("at " + std::to_string(sung) + " s");
            const Geometry middle = SingerAt(sung + 0.05);
            const std::size_t from = FrameAt(at(second, offset)), to = FrameAt(at(second, offset + 0.1));
            const double left = Rms(block, 0, from, to), right = Rms(block, 1, from, to);
            EXPECT_GT(left + right, 0.01);
            if (middle.x > 0.8 * middle.distance)
            {
                EXPECT_GT(right, 1.5 * left);
                ++toTheRight;
            }
            if (middle.x < -0.8 * middle.distance)
            {
                EXPECT_GT(left, 1.5 * right);
                ++toTheLeft;
            }
            const double heard = StrongestOf(block, right > left ? 1 : 0, kWaveRate, from, to, 420.0, 460.0, 0.25);
            const double predicted = kToneHz * kSpeedOfSound / (kSpeedOfSound - middle.approach);
            if (middle.approach > 7.0)
            {
                EXPECT_GT(heard, kToneHz + 2.0);
                ++approaching;
            }
            if (middle.approach < -7.0)
            {
                EXPECT_LT(heard, kToneHz - 2.0);
                ++receding;
            }
            sumPredicted += predicted;
            sumHeard += heard;
            sumProducts += predicted * heard;
            sumPredictedSquares += predicted * predicted;
            sumHeardSquares += heard * heard;
            ++windows;
        }
    EXPECT_GT(toTheRight, 2);
    EXPECT_GT(toTheLeft, 2);
    EXPECT_GT(approaching, 2);
    EXPECT_GT(receding, 2);
    // The heard pitch follows the Doppler shift the circle predicts.
    const double covariance = sumProducts - sumPredicted * sumHeard / windows;
    const double correlation =
        covariance / std::sqrt((sumPredictedSquares - sumPredicted * sumPredicted / windows) *
                               (sumHeardSquares - sumHeard * sumHeard / windows));
    EXPECT_GT(correlation, 0.8);

    // The dip: the listener's volume scales the tone, compared with the same place on the
    // circle one lap before and one after.
    auto level = [&](int second) {
        const std::size_t from = FrameAt(at(second, 0.15)), to = FrameAt(at(second, kDipTo - kDipFrom - 0.05));
        return Rms(block, 0, from, to) + Rms(block, 1, from, to);
    };
    const int dipSecond = static_cast<int>(kDipFrom);
    const int lap = static_cast<int>(kSecondsPerLap);
    EXPECT_NEAR(level(dipSecond) / level(dipSecond - lap), kDipVolume, 0.04);
    EXPECT_NEAR(level(dipSecond) / level(dipSecond + lap), kDipVolume, 0.04);

    // The finale level has no sound: the recording ends in silence when the game quits.
    const std::size_t end = block.Frames();
    ASSERT_GT(end, FrameAt(at(4, 1.0)));
    EXPECT_LT(Rms(block, 0, end - FrameAt(0.2), end) + Rms(block, 1, end - FrameAt(0.2), end), 1e-4);
}
} // namespace
