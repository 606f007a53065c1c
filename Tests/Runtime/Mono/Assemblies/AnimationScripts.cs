using System;
using QuarnEngine;
using static ClipScripts.Findings;

namespace ClipScripts
{
    // The animation component and its states as a game's scripts drive them; each method
    // returns its findings as text, so one call checks many properties at once.
    public static class Playback
    {
        // A clip moving the object's local x from 0 to the end value over the length.
        static AnimationClip Move(float length, float endValue)
        {
            AnimationClip clip = new AnimationClip();
            clip.SetCurve("", typeof(Transform), "m_LocalPosition.x",
                          new AnimationCurve(new Keyframe(0, 0, 0, 0), new Keyframe(length, endValue, 0, 0)));
            return clip;
        }

        public static Animation Component;

        static Animation Animated(string name)
        {
            GameObject target = new GameObject(name);
            Animation animation = (Animation)target.AddComponent("Animation");
            animation.AddClip(Move(1, 1), "Walk");
            animation.AddClip(Move(2, 4), "Run");
            Component = animation;
            return animation;
        }

        // The component's own settings and its clip list.
        public static string Settings()
        {
            Animation animation = Animated("Settings");
            AnimationClip walk = animation["Walk"].clip;
            string start = (animation.clip == null) + " " + animation.GetClipCount();
            animation.clip = walk;
            animation.playAutomatically = false;
            animation.animatePhysics = true;
            animation.animateOnlyIfVisible = true;
            animation.wrapMode = WrapMode.Loop;
            string set = (animation.clip == walk) + " " + animation.playAutomatically + " " + animation.animatePhysics +
                         " " + animation.animateOnlyIfVisible + " " + animation.wrapMode + " " +
                         animation["Run"].wrapMode;
            animation.SyncLayer(3);
            animation.SyncLayer(3);
            animation.RemoveClip("Run");
            string removed = animation.GetClipCount() + " " + (animation["Run"] == null);
            return start + " / " + set + " / " + removed;
        }

        // States: their twins, fields and bounds.
        public static string States()
        {
            Animation animation = Animated("States");
            AnimationState walk = animation.GetState("Walk");
            AnimationState run = animation["Run"];
            string twins = animation.GetStateCount() + " " + (walk == animation.GetStateAtIndex(0)) + " " +
                           (run == animation.GetStateAtIndex(1)) + " " + (animation["Missing"] == null) + " " +
                           Catch(() => animation.GetStateAtIndex(2)) + " " + Catch(() => animation.GetStateAtIndex(-1));
            run.normalizedSpeed = 1;
            string speed = Number(run.speed) + " " + Number(run.normalizedSpeed) + " " + Number(run.length);
            run.normalizedTime = 0.25f;
            run.weight = 0.75f;
            run.layer = 2;
            run.blendMode = AnimationBlendMode.Additive;
            run.wrapMode = WrapMode.PingPong;
            run.enabled = true;
            run.name = "Sprint";
            string fields = Number(run.time) + " " + Number(run.normalizedTime) + " " + Number(run.weight) + " " +
                            run.layer + " " + run.blendMode + " " + run.wrapMode + " " + run.enabled + " " + run.name +
                            " " + (animation["Sprint"] == run);
            run.speed = -1;
            string clip = (walk.clip != null) + " " + (walk.clip == run.clip) + " " + Number(run.speed);
            return twins + " / " + speed + " / " + fields + " / " + clip;
        }

        // Both states of the last component turn backwards: Walk by its speed, Run by its
        // normalised speed.
        public static void TurnBackwards()
        {
            Component["Walk"].speed = -1;
            Component["Run"].normalizedSpeed = -1;
        }

        // Playing, queueing, sampling and stopping.
        public static string Play()
        {
            Animation animation = Animated("Play");
            string missing = animation.Play("Missing") + " " + animation.isPlaying;
            string played = animation.Play("Walk") + " " + animation.isPlaying + " " + animation.IsPlaying("Walk") +
                            " " + animation.IsPlaying("Run");
            AnimationState queued = animation.PlayQueued("Run");
            string queue = (queued != null) + " " + (queued != animation["Run"]) + " " + queued.name + " " +
                           animation.GetStateCount();
            animation["Walk"].time = 0.5f;
            animation.Sample();
            string pose = Number(animation.transform.localPosition.x);
            animation.Stop("Walk");
            string stopped = animation.IsPlaying("Walk") + " " + animation.GetStateCount();
            animation.CrossFade("Run", 0.5f);
            animation.Blend("Walk", 0.5f, 0);
            string faded = animation.IsPlaying("Run") + " " + animation.IsPlaying("Walk");
            animation["Run"].time = 1;
            animation.Rewind("Run");
            string rewound = Number(animation["Run"].time);
            animation["Walk"].time = 0.75f;
            animation.Rewind();
            animation.Stop();
            string all = Number(animation["Walk"].time) + " " + animation.isPlaying;
            return missing + " / " + played + " / " + queue + " / " + pose + " / " + stopped + " / " + faded + " / " +
                   rewound + " / " + all;
        }

        // A twin outlives its state: every call then raises NullReferenceException.
        public static string DeadStatesAndMissingArguments()
        {
            Animation animation = Animated("Dead");
            AnimationState walk = animation["Walk"];
            animation.RemoveClip(walk.clip);
            string dead = Catch(() => { float w = walk.weight; }) + " " + Catch(() => walk.speed = 2) + " " +
                          Catch(() => { string n = walk.name; });
            string arguments = Catch(() => animation.AddClip(null, "None")) + " " +
                               Catch(() => animation.RemoveClip((AnimationClip)null)) + " " +
                               Catch(() => animation["Run"].AddMixingTransform(null)) + " " + animation.GetClipCount();
            return dead + " / " + arguments;
        }
    }
}
