namespace QuarnEngine
{
    // Which states a play or cross-fade stops: those of the played state's layer, or all.
    public enum PlayMode
    {
        StopSameLayer = 0,
        StopAll = 4,
    }

    // Queued play: wait until the other states completed, or start at once.
    public enum QueueMode
    {
        CompleteOthers = 0,
        PlayNow = 1,
    }

    // How a state's pose joins the others: blended by weight, or added on top.
    public enum AnimationBlendMode
    {
        Blend = 0,
        Additive = 1,
    }

    // The shorter forms of the animation component's calls, with the usual defaults: a
    // 0.3-second fade, full target weight, stopping the played state's layer.
    public partial class Animation
    {
        const float DefaultFadeLength = 0.3f;
        const int NoFirstFrame = int.MinValue;
        const int NoLastFrame = int.MaxValue;

        public AnimationState this[string name]
        {
            get { return GetState(name); }
        }

        public bool Play()
        {
            return PlayDefaultAnimation(PlayMode.StopSameLayer);
        }

        public bool Play(PlayMode mode)
        {
            return PlayDefaultAnimation(mode);
        }

        public bool Play(string animation)
        {
            return Play(animation, PlayMode.StopSameLayer);
        }

        public void CrossFade(string animation)
        {
            CrossFade(animation, DefaultFadeLength, PlayMode.StopSameLayer);
        }

        public void CrossFade(string animation, float fadeLength)
        {
            CrossFade(animation, fadeLength, PlayMode.StopSameLayer);
        }

        public void Blend(string animation)
        {
            Blend(animation, 1.0f, DefaultFadeLength);
        }

        public void Blend(string animation, float targetWeight)
        {
            Blend(animation, targetWeight, DefaultFadeLength);
        }

        public AnimationState CrossFadeQueued(string animation)
        {
            return CrossFadeQueued(animation, DefaultFadeLength, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }

        public AnimationState CrossFadeQueued(string animation, float fadeLength)
        {
            return CrossFadeQueued(animation, fadeLength, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }

        public AnimationState CrossFadeQueued(string animation, float fadeLength, QueueMode queue)
        {
            return CrossFadeQueued(animation, fadeLength, queue, PlayMode.StopSameLayer);
        }

        public AnimationState PlayQueued(string animation)
        {
            return PlayQueued(animation, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }

        public AnimationState PlayQueued(string animation, QueueMode queue)
        {
            return PlayQueued(animation, queue, PlayMode.StopSameLayer);
        }

        public void Stop(string name)
        {
            Internal_StopByName(name);
        }

        public void Rewind(string name)
        {
            Internal_RewindByName(name);
        }

        public void AddClip(AnimationClip clip, string newName)
        {
            AddClip(clip, newName, NoFirstFrame, NoLastFrame, false);
        }

        public void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame)
        {
            AddClip(clip, newName, firstFrame, lastFrame, false);
        }

        public void RemoveClip(string clipName)
        {
            RemoveClip2(clipName);
        }
    }

    public sealed partial class AnimationState
    {
        public void AddMixingTransform(Transform mix)
        {
            AddMixingTransform(mix, true);
        }
    }
}
