// QuarnEngine.AudioClip, AudioListener and AudioSource: a clip's length and format, the
// listener's global volume and pause, and an audio source's playback and settings.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"

namespace script_bindings
{
// The wrapper is resolved to its native clip on each call, and a wrapper without one raises before
// anything is read. The other clip properties work in the same way, so no native pointer is held
// between calls.
float AudioClip_get_length(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioClip>(self).GetLength();
}

int AudioClip_get_samples(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioClip>(self).GetSamples();
}

int AudioClip_get_channels(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioClip>(self).GetChannels();
}

int AudioClip_get_frequency(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioClip>(self).GetFrequency();
}

// Native booleans are converted explicitly because ScriptBool is the type that crosses to the
// managed side; setters do the reverse by comparing with zero.
ScriptBool AudioClip_get_isReadyToPlay(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<AudioClip>(self).IsReadyToPlay());
}

// Without an audio manager the listener reads as full volume, not paused.
float AudioListener_get_volume()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetVolume() : 1.0f;
}

// Without a manager the value is dropped rather than remembered: after setting 0.5, the getter
// still answers 1.0.
void AudioListener_set_volume(float value)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetVolume(value);
}

// The null check comes first in the condition, so a missing manager gives false and is not
// dereferenced.
ScriptBool AudioListener_get_pause()
{
    AudioManager* manager = GetAudioManager();
    return ToScriptBool(manager != nullptr && manager->GetPause());
}

// Any non-zero value counts as true. As with the volume, the setting is lost when there is no
// manager.
void AudioListener_set_pause(ScriptBool value)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetPause(value != 0);
}

// Volume and pause are global and go through the manager, but this setting belongs to one
// listener, so it needs a wrapper and raises without a native listener.
int AudioListener_get_velocityUpdateMode(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioListener>(self).m_VelocityUpdateMode;
}

// Stores the integer directly in the public field, with no range check and no further action here.
void AudioListener_set_velocityUpdateMode(MonoObject* self, int value)
{
    ScriptWrapperToNativeOrRaise<AudioListener>(self).m_VelocityUpdateMode = value;
}

float AudioSource_get_volume(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioSource>(self).GetVolume();
}

// The value is passed on unclamped; a limit on it would have to be applied by the source itself.
// The same holds for the other numeric setters of the source in this group.
void AudioSource_set_volume(MonoObject* self, float value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetVolume(value);
}

float AudioSource_get_pitch(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioSource>(self).GetPitch();
}

void AudioSource_set_pitch(MonoObject* self, float value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetPitch(value);
}

// Time and timeSamples go through separate accessors of the source, and no conversion between the
// two takes place in the bindings.
float AudioSource_get_time(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioSource>(self).GetTime();
}

void AudioSource_set_time(MonoObject* self, float value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetTime(value);
}

int AudioSource_get_timeSamples(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioSource>(self).GetTimeSamples();
}

// Takes the position as a whole number, where the time property takes a float.
void AudioSource_set_timeSamples(MonoObject* self, int value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetTimeSamples(value);
}

// The clip reference is turned into a wrapper through its instance ID, so no native clip pointer
// is handled here.
MonoObject* AudioSource_get_clip(MonoObject* self)
{
    return InstanceIDToScriptWrapper(ScriptWrapperToNativeOrRaise<AudioSource>(self).GetClip().GetInstanceID());
}

// A null clip is accepted and passed on as a null pointer, which is how a script takes the clip
// away from a source.
void AudioSource_set_clip(MonoObject* self, MonoObject* value)
{
    // The clip is resolved before the source, as the argument order of the call has it.
    AudioClip* clip = ScriptWrapperToNativeOrNull<AudioClip>(value);
    // A missing source raises here, after the clip lookup and before anything has been changed.
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetClip(clip);
}

// Play, Stop and Pause return nothing to the script; it can ask for the resulting state through
// isPlaying.
void AudioSource_Play(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).Play();
}

void AudioSource_Stop(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).Stop();
}

void AudioSource_Pause(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).Pause();
}

ScriptBool AudioSource_get_isPlaying(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<AudioSource>(self).IsPlaying());
}

// Unlike the clip property, this call needs a real clip: a null one raises. The clip is resolved
// first, so when both objects are missing, the exception is the one raised for the clip.
void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    AudioClip& resolved = ScriptWrapperToNativeOrRaise<AudioClip>(clip);
    // The scale applies to this call only as an argument; the source's own volume property is not
    // written here.
    ScriptWrapperToNativeOrRaise<AudioSource>(self).PlayOneShot(resolved, volumeScale);
}

ScriptBool AudioSource_get_loop(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<AudioSource>(self).GetLoop());
}

void AudioSource_set_loop(MonoObject* self, ScriptBool value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetLoop(value != 0);
}

// A setting of the single source; the listener's volume itself is neither read nor changed here.
ScriptBool AudioSource_get_ignoreListenerVolume(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<AudioSource>(self).GetIgnoreListenerVolume());
}

void AudioSource_set_ignoreListenerVolume(MonoObject* self, ScriptBool value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetIgnoreListenerVolume(value != 0);
}

ScriptBool AudioSource_get_playOnAwake(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<AudioSource>(self).GetPlayOnAwake());
}

// Only stores the setting; this binding does not start playback.
void AudioSource_set_playOnAwake(MonoObject* self, ScriptBool value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetPlayOnAwake(value != 0);
}

float AudioSource_get_minVolume(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioSource>(self).GetMinVolume();
}

// The minimum and maximum volumes are set independently, and the bindings do not compare one with
// the other.
void AudioSource_set_minVolume(MonoObject* self, float value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetMinVolume(value);
}

float AudioSource_get_maxVolume(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioSource>(self).GetMaxVolume();
}

void AudioSource_set_maxVolume(MonoObject* self, float value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetMaxVolume(value);
}

float AudioSource_get_rolloffFactor(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioSource>(self).GetRolloffFactor();
}

// Handed on as given, including zero and negative values.
void AudioSource_set_rolloffFactor(MonoObject* self, float value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).SetRolloffFactor(value);
}

// The source has its own copy of this setting, separate from the listener's field of the same
// name, so changing one leaves the other as it was.
int AudioSource_get_velocityUpdateMode(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<AudioSource>(self).m_VelocityUpdateMode;
}

// Like the listener's setter, this is a plain store of the integer, so a value without a meaning
// to the audio code is not caught here.
void AudioSource_set_velocityUpdateMode(MonoObject* self, int value)
{
    ScriptWrapperToNativeOrRaise<AudioSource>(self).m_VelocityUpdateMode = value;
}
} // namespace script_bindings
