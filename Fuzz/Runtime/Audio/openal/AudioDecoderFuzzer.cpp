// Sound bytes from game files through the kit's decoders: the first byte chooses how
// they are opened (as found, as raw PCM, decoded whole or streamed); every sound that
// opens is played and rendered on a loopback device until it ends or a bound is reached.

#include "Runtime/Audio/openal/OpenALKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

AudioSystem& LoopbackSystem()
{
    static AudioSystem* system = [] {
        RegisterOpenALAudioKit();
        AudioSetDebugLevel(0);
        AudioSystemOptions options;
        options.output = AudioOutputKind::kLoopback;
        options.loopbackFrequency = 8000;
        int result = 0;
        AudioSystem* created = CreateAudioSystem(options, &result);
        if (created == nullptr || created->Init(4) != kAudioOK)
            std::abort();
        return created;
    }();
    return *system;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t choice = data[0];
    // A copy of exactly the sound's bytes, so reads past them are caught.
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    AudioCreateSoundInfo info;
    info.length = static_cast<unsigned>(bytes.size());
    info.channelCount = 1 + (choice >> 4) % 9;
    info.defaultFrequency = 8000;
    info.format = (choice & 4) != 0 ? kAudioFormatPCM8 : kAudioFormatPCM16;
    unsigned mode = kAudioModeOpenMemory | kAudioModeSoftware | kAudioMode2D;
    if ((choice & 1) != 0)
        mode |= kAudioModeCreateStream;
    if ((choice & 2) != 0)
        mode |= kAudioModeOpenRaw;
    AudioSystem& system = LoopbackSystem();
    AudioSound* sound = nullptr;
    if (system.CreateSound(bytes.data(), mode, info, &sound) != kAudioOK)
        return 0;
    AudioChannel channel;
    if (system.PlaySound(kAudioChannelFree, sound, false, &channel) == kAudioOK)
    {
        if ((choice & 8) != 0)
            system.ChannelSetPosition(channel, 10, kAudioTimeUnitMilliseconds);
        std::vector<float> out(2 * 1024);
        bool playing = true;
        for (int block = 0; block < 16 && playing; ++block)
        {
            system.RenderLoopback(out.data(), 1024);
            playing = system.ChannelIsPlaying(channel, &playing) == kAudioOK && playing;
        }
    }
    system.ReleaseSound(sound);
    return 0;
}
