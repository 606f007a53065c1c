// QuarnEngine.MovieTexture: playing, pausing and stopping a movie, its loop flag, the clip
// that plays its sound, and whether it can play yet.

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Video/MovieTexture.h"

namespace script_bindings
{
// Like the other calls here, this resolves the movie on entry, so a null or destroyed one raises
// before playback is touched.
void MovieTexture_Play(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<MovieTexture>(self).Play();
}

void MovieTexture_Stop(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<MovieTexture>(self).Stop();
}

void MovieTexture_Pause(MonoObject* self)
{
    ScriptWrapperToNativeOrRaise<MovieTexture>(self).Pause();
}

MonoObject* MovieTexture_get_audioClip(MonoObject* self)
{
    AudioClip* clip = ScriptWrapperToNativeOrRaise<MovieTexture>(self).GetAudioClip();
    // A movie without a sound clip gives null. Otherwise the clip's script object is found through
    // its instance ID, and the test must come first because the ID is read from the clip.
    return clip != nullptr ? InstanceIDToScriptWrapper(clip->GetInstanceID()) : nullptr;
}

ScriptBool MovieTexture_get_loop(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<MovieTexture>(self).GetLoop());
}

void MovieTexture_set_loop(MonoObject* self, ScriptBool value)
{
    // A script bool arrives as a number, and a non-zero one counts as true.
    ScriptWrapperToNativeOrRaise<MovieTexture>(self).SetLoop(value != 0);
}

ScriptBool MovieTexture_get_isPlaying(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<MovieTexture>(self).IsPlaying());
}

// Read-only for scripts, like isPlaying: the state comes from the movie, and a script can poll it
// before calling Play.
ScriptBool MovieTexture_get_isReadyToPlay(MonoObject* self)
{
    return ToScriptBool(ScriptWrapperToNativeOrRaise<MovieTexture>(self).IsReadyToPlay());
}
} // namespace script_bindings
