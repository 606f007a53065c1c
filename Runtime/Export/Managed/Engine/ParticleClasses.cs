namespace QuarnEngine
{
    // The particle system's components, with the trail and line renderers. Their properties
    // are internal calls; the two emitter shapes and the world collider have none of their
    // own but must exist for GetComponent and AddComponent to find them.
    public partial class ParticleEmitter : Component
    {
        // Emits up to count particles at once, as the emitter's settings make them.
        public void Emit(int count)
        {
            Emit2(count);
        }

        // Emits one particle with exactly these values; energy is its life in seconds.
        public void Emit(Vector3 pos, Vector3 velocity, float size, float energy, Color color)
        {
            Emit3(pos, velocity, size, energy, color);
        }
    }

    public sealed class EllipsoidParticleEmitter : ParticleEmitter
    {
    }

    public sealed class MeshParticleEmitter : ParticleEmitter
    {
    }

    public sealed partial class ParticleAnimator : Component
    {
    }

    public sealed partial class ParticleRenderer : Renderer
    {
    }

    public sealed class WorldParticleCollider : Component
    {
    }

    public sealed partial class TrailRenderer : Renderer
    {
    }

    public sealed partial class LineRenderer : Renderer
    {
    }
}
