using System;
using System.Globalization;
using QuarnEngine;

namespace ParticleScripts
{
    // Particle systems, trails and lines as a game's scripts drive them; results come back as
    // text, and the objects of the last call stay in the static fields for the test to read.
    public static class Scene
    {
        public static ParticleEmitter Emitter;
        public static ParticleAnimator Animator;
        public static ParticleRenderer Renderer;
        public static TrailRenderer Trail;
        public static LineRenderer Line;

        static string mismatches;

        static Vector3 V(float k)
        {
            return new Vector3(k, k + 0.5f, k + 0.25f);
        }

        static void Check(string name, object wrote, object read)
        {
            if (!wrote.Equals(read))
                mismatches += name + "=" + read + " ";
        }

        static string Catch(Action action)
        {
            try
            {
                action();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + (exception.Message.StartsWith(" Array") ? ":" + exception.Message : "");
            }
            return "none";
        }

        static int Byte(float channel)
        {
            return Mathf.RoundToInt(channel * 255f);
        }

        static string Bytes(Color c)
        {
            return Byte(c.r) + " " + Byte(c.g) + " " + Byte(c.b) + " " + Byte(c.a);
        }

        // A system of ellipsoid emitter, animator and renderer, a trail and a line, each on
        // its own game object.
        public static void Build()
        {
            GameObject system = new GameObject("system");
            Emitter = (ParticleEmitter)system.AddComponent("EllipsoidParticleEmitter");
            Animator = (ParticleAnimator)system.AddComponent("ParticleAnimator");
            Renderer = (ParticleRenderer)system.AddComponent("ParticleRenderer");
            Trail = (TrailRenderer)new GameObject("trail").AddComponent("TrailRenderer");
            Line = (LineRenderer)new GameObject("line").AddComponent("LineRenderer");
        }

        // Every setter stores its own value (1, 2, 3... in order), all are then read back;
        // the booleans go through three patterns so that no getter can read another's flag.
        // Gives the names whose reads differ, empty when all agree.
        public static string RoundTrips()
        {
            Build();
            mismatches = "";
            Emitter.minSize = 1; Emitter.maxSize = 2; Emitter.minEnergy = 3; Emitter.maxEnergy = 4;
            Emitter.minEmission = 5; Emitter.maxEmission = 6; Emitter.emitterVelocityScale = 7;
            Emitter.worldVelocity = V(8); Emitter.localVelocity = V(9); Emitter.rndVelocity = V(10);
            Animator.worldRotationAxis = V(11); Animator.localRotationAxis = V(12); Animator.sizeGrow = 13;
            Animator.rndForce = V(14); Animator.force = V(15); Animator.damping = 16;
            Renderer.lengthScale = 17; Renderer.velocityScale = 18; Renderer.cameraVelocityScale = 19;
            Renderer.maxParticleSize = 20; Renderer.uvAnimationXTile = 21; Renderer.uvAnimationYTile = 22;
            Renderer.uvAnimationCycles = 23; Renderer.particleRenderMode = 24;
            Trail.time = 25; Trail.startWidth = 26; Trail.endWidth = 27;

            Check("minSize", 1f, Emitter.minSize); Check("maxSize", 2f, Emitter.maxSize);
            Check("minEnergy", 3f, Emitter.minEnergy); Check("maxEnergy", 4f, Emitter.maxEnergy);
            Check("minEmission", 5f, Emitter.minEmission); Check("maxEmission", 6f, Emitter.maxEmission);
            Check("emitterVelocityScale", 7f, Emitter.emitterVelocityScale);
            Check("worldVelocity", V(8), Emitter.worldVelocity); Check("localVelocity", V(9), Emitter.localVelocity);
            Check("rndVelocity", V(10), Emitter.rndVelocity);
            Check("worldRotationAxis", V(11), Animator.worldRotationAxis);
            Check("localRotationAxis", V(12), Animator.localRotationAxis);
            Check("sizeGrow", 13f, Animator.sizeGrow); Check("rndForce", V(14), Animator.rndForce);
            Check("force", V(15), Animator.force); Check("damping", 16f, Animator.damping);
            Check("lengthScale", 17f, Renderer.lengthScale); Check("velocityScale", 18f, Renderer.velocityScale);
            Check("cameraVelocityScale", 19f, Renderer.cameraVelocityScale);
            Check("maxParticleSize", 20f, Renderer.maxParticleSize);
            Check("uvAnimationXTile", 21, Renderer.uvAnimationXTile);
            Check("uvAnimationYTile", 22, Renderer.uvAnimationYTile);
            Check("uvAnimationCycles", 23f, Renderer.uvAnimationCycles);
            Check("particleRenderMode", 24, Renderer.particleRenderMode);
            Check("time", 25f, Trail.time); Check("startWidth", 26f, Trail.startWidth);
            Check("endWidth", 27f, Trail.endWidth);

            for (int pattern = 0; pattern < 3; ++pattern)
            {
                Emitter.emit = pattern != 0; Emitter.enabled = pattern != 1; Emitter.useWorldSpace = pattern != 2;
                Animator.doesAnimateColor = pattern != 0; Animator.autodestruct = pattern != 1;
                Trail.autodestruct = pattern != 2; Line.useWorldSpace = pattern != 0;
                Check("emit" + pattern, pattern != 0, Emitter.emit);
                Check("enabled" + pattern, pattern != 1, Emitter.enabled);
                Check("emitterUseWorldSpace" + pattern, pattern != 2, Emitter.useWorldSpace);
                Check("doesAnimateColor" + pattern, pattern != 0, Animator.doesAnimateColor);
                Check("animatorAutodestruct" + pattern, pattern != 1, Animator.autodestruct);
                Check("trailAutodestruct" + pattern, pattern != 2, Trail.autodestruct);
                Check("lineUseWorldSpace" + pattern, pattern != 0, Line.useWorldSpace);
            }
            return mismatches;
        }

        // The colour animation's size checks and byte conversion: the exceptions of 4 colours
        // and of null, then the bytes of the five colours read back.
        public static string ColorAnimation()
        {
            Build();
            Color[] colors = { Color.red, Color.green, new Color(2f, -1f, 0.5f, 1f), Color.blue, Color.white };
            Color[] four = { Color.red, Color.green, Color.blue, Color.white };
            Color[] before = Animator.colorAnimation;
            string text = Catch(() => Animator.colorAnimation = four) + "|" + Catch(() => Animator.colorAnimation = null) + "|";
            Color[] after = Animator.colorAnimation;
            bool kept = after.Length == before.Length;
            for (int i = 0; kept && i < after.Length; ++i)
                kept = after[i] == before[i];
            text += kept + "|";
            Animator.colorAnimation = colors;
            Color[] read = Animator.colorAnimation;
            text += read.Length;
            foreach (Color c in read)
                text += " " + Bytes(c);
            return text;
        }

        // Emit(count), the single-particle Emit, particles read and written: each particle as
        // energy in 1/1024 s (rounded) and its colour bytes.
        public static string Particles()
        {
            Build();
            Emitter.emit = false;
            Emitter.minEnergy = 2.5f;
            Emitter.maxEnergy = 3.5f;
            Emitter.Emit(3);
            string text = Emitter.particleCount + ":";
            foreach (Particle p in Emitter.particles)
                text += " " + Mathf.RoundToInt(p.energy * 1024f);
            Emitter.ClearParticles();
            Emitter.Emit(new Vector3(1, 2, 3), new Vector3(0, 1, 0), 0.5f, 1.25f, new Color(0.25f, 0.5f, 1f, 1.5f));
            Particle single = Emitter.particles[0];
            text += "|" + Emitter.particleCount + " " + single.position + " " + single.velocity + " " + single.size + " " +
                    Mathf.RoundToInt(single.energy * 1024f) + " " + Bytes(single.color);
            Particle[] set = Emitter.particles;
            set[0].energy = 2f;
            Particle[] two = { set[0], set[0] };
            two[1].position = new Vector3(4, 5, 6);
            Emitter.particles = two;
            text += "|" + Emitter.particleCount + " " + Emitter.particles[1].position + " " +
                    Mathf.RoundToInt(Emitter.particles[1].energy * 1024f);
            Emitter.particles = null;
            text += "|" + Emitter.particleCount;
            // Simulating longer than a particle's life lets the animator end it.
            Emitter.Emit(Vector3.zero, Vector3.zero, 1f, 1.25f, Color.white);
            Emitter.Simulate(0.5f);
            text += " " + Emitter.particleCount;
            Emitter.Simulate(1f);
            text += " " + Emitter.particleCount;
            return text;
        }

        // Curves cross as copies; null clears one. Then the UV tiles.
        public static string CurvesAndTiles()
        {
            Build();
            string text = Renderer.widthCurve.length + " ";
            Renderer.widthCurve = new AnimationCurve(new Keyframe(0, 1, 0, 0), new Keyframe(1, 2, 0, 0));
            Renderer.heightCurve = new AnimationCurve(new Keyframe(0, 3, 0, 0));
            Renderer.rotationCurve = new AnimationCurve(new Keyframe(0, 4, 0, 0), new Keyframe(1, 5, 0, 0), new Keyframe(2, 6, 0, 0));
            AnimationCurve first = Renderer.widthCurve;
            AnimationCurve second = Renderer.widthCurve;
            first.AddKey(5, 5);
            text += first.length + " " + second.length + " " + Renderer.widthCurve.length + " " +
                    ReferenceEquals(first, second) + " " + Renderer.widthCurve.Evaluate(1f) + " " +
                    Renderer.heightCurve.length + " " + Renderer.rotationCurve.Evaluate(2f) + "|";
            Renderer.widthCurve = null;
            Renderer.rotationCurve = null;
            text += Renderer.widthCurve.length + " " + Renderer.heightCurve.length + " " + Renderer.rotationCurve.length + "|";
            text += Catch(() => Renderer.uvTiles = null) + " ";
            Renderer.uvTiles = new Rect[] { new Rect(0, 0.5f, 0.25f, 0.5f), new Rect(0.25f, 0, 0.75f, 0.5f) };
            Rect[] tiles = Renderer.uvTiles;
            text += tiles.Length + " " + tiles[1].x + " " + tiles[1].width;
            return text;
        }

        // GetComponent finds every particle class by its own type and by its base classes.
        public static string Components()
        {
            GameObject sparks = new GameObject("sparks");
            sparks.AddComponent("EllipsoidParticleEmitter");
            sparks.AddComponent("ParticleAnimator");
            sparks.AddComponent("WorldParticleCollider");
            sparks.AddComponent("ParticleRenderer");
            GameObject glow = new GameObject("glow");
            glow.AddComponent("MeshParticleEmitter");
            Component[] found = {
                sparks.GetComponent<EllipsoidParticleEmitter>(), sparks.GetComponent<ParticleEmitter>(),
                sparks.particleEmitter, sparks.GetComponent<ParticleAnimator>(),
                sparks.GetComponent<WorldParticleCollider>(), sparks.GetComponent<ParticleRenderer>(),
                sparks.GetComponent<Renderer>(), sparks.GetComponent<MeshParticleEmitter>(),
                glow.GetComponent<MeshParticleEmitter>(), glow.GetComponent<ParticleEmitter>(),
                glow.GetComponent<EllipsoidParticleEmitter>(),
                new GameObject("t").AddComponent("TrailRenderer").GetComponent<TrailRenderer>(),
                new GameObject("l").AddComponent("LineRenderer").GetComponent<LineRenderer>()
            };
            string text = "";
            foreach (Component component in found)
                text += (component == null ? "null" : component.GetType().Name) + " ";
            return text;
        }

        // Lines: a point, then a second one, a bad index and a negative count.
        public static void LinePoints()
        {
            Build();
            Line.SetVertexCount(1);
            Line.SetPosition(0, new Vector3(1, 2, 3));
            Line.SetVertexCount(2);
            Line.SetPosition(1, new Vector3(4, 5, 6));
            Line.SetPosition(2, new Vector3(7, 8, 9));
            Line.SetVertexCount(-1);
        }

        public static void LineColors()
        {
            Line.SetColors(new Color(1f, 0.5f, 0f, 1f), new Color(0f, 0.25f, 2f, -1f));
        }

        public static void LineWidth()
        {
            Line.SetWidth(0.5f, 2f);
        }

        // Calls on destroyed components raise NullReferenceException.
        public static string Destroyed()
        {
            Build();
            QuarnEngine.Object.DestroyImmediate(Emitter);
            QuarnEngine.Object.DestroyImmediate(Line);
            return Catch(() => Emitter.Emit(1)) + " " + Catch(() => { float f = Emitter.minSize; }) + " " +
                   Catch(() => Line.SetWidth(1, 1));
        }
    }
}
