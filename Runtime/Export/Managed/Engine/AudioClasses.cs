using System;

namespace QuarnEngine
{
    // Sound data that audio sources play.
    public sealed partial class AudioClip : Object
    {
    }

    // The ear of the scene; its static properties are the global volume and pause.
    public sealed partial class AudioListener : Behaviour
    {
    }

    // Plays audio clips: its own clip, and one-shots over it.
    public partial class AudioSource : Behaviour
    {
        public void PlayOneShot(AudioClip clip)
        {
            PlayOneShot(clip, 1.0f);
        }

        public static void PlayClipAtPoint(AudioClip clip, Vector3 position)
        {
            PlayClipAtPoint(clip, position, 1.0f);
        }

        // Plays the clip from a game object of its own, "One shot audio", made at the position
        // and destroyed once the clip has played. A missing clip raises before anything is made.
        public static void PlayClipAtPoint(AudioClip clip, Vector3 position, float volume)
        {
            if (clip == null)
                throw new NullReferenceException();
            GameObject player = new GameObject("One shot audio");
            player.transform.position = position;
            AudioSource source = player.AddComponent<AudioSource>();
            if ((object)source == null)
            {
                Destroy(player);
                return;
            }
            source.clip = clip;
            source.volume = volume;
            source.Play();
            Destroy(player, SecondsOfGameTime(clip.length));
        }

        // Delays run on game time and the clip on real time. While time stands still the
        // unscaled length keeps the object until time runs again.
        static float SecondsOfGameTime(float realSeconds)
        {
            float scale = Time.timeScale;
            return scale > 0.0f ? realSeconds * scale : realSeconds;
        }
    }

    // When sources and listeners write their velocity: decided on the first update
    // (fixed steps under a rigidbody, else every frame), or as chosen.
    public enum AudioVelocityUpdateMode
    {
        Auto = 0,
        Fixed = 1,
        Dynamic = 2,
    }
}
