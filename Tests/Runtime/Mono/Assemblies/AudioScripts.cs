using System;
using QuarnEngine;

namespace AudioScripts
{
    // The audio API as a game's scripts use it; results come back as text.
    public static class Audio
    {
        static string Catch(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        public static string Settings(AudioSource source)
        {
            source.volume = 2.0F;
            source.minVolume = -1.0F;
            source.pitch = -2.5F;
            source.rolloffFactor = 0.25F;
            source.loop = true;
            source.playOnAwake = false;
            source.ignoreListenerVolume = true;
            source.velocityUpdateMode = (AudioVelocityUpdateMode)7;
            return source.volume + " " + source.minVolume + " " + source.maxVolume + " " + source.pitch + " " +
                   source.rolloffFactor + " " + source.loop + " " + source.playOnAwake + " " +
                   source.ignoreListenerVolume + " " + (int)source.velocityUpdateMode;
        }

        public static string Clip(AudioSource source, AudioClip clip)
        {
            source.clip = clip;
            bool same = source.clip == clip;
            source.Play();
            bool playing = source.isPlaying;
            source.clip = null;
            return same + " " + playing + " " + source.isPlaying + " " + (source.clip == null) + " " +
                   clip.channels + " " + clip.frequency + " " + clip.samples + " " + clip.length + " " +
                   clip.isReadyToPlay;
        }

        public static string OneShots(AudioSource source, AudioClip clip)
        {
            string withNull = Catch(() => source.PlayOneShot(null, 1.0F));
            string withClip = Catch(() => source.PlayOneShot(clip, 0.5F));
            return withNull + " " + withClip + " " + source.isPlaying;
        }

        public static string ListenerPause(AudioSource source, AudioClip clip)
        {
            source.clip = clip;
            source.Play();
            AudioListener.volume = 0.5F;
            AudioListener.pause = true;
            string paused = AudioListener.pause + " " + source.isPlaying;
            AudioListener.pause = false;
            return paused + " " + AudioListener.pause + " " + source.isPlaying + " " + AudioListener.volume;
        }
    }
}
