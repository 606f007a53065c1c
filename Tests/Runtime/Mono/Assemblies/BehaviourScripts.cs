using System;
using System.Collections;
using System.Runtime.CompilerServices;
using QuarnEngine;

// Methods with signatures the engine can call.
public class GoodSignatures : MonoBehaviour
{
    void Update() {}
    IEnumerator Start() { yield return null; }
    void OnRenderObject(int queue) {}
    void OnCollisionEnter(Collision collision) {}
    void OnCollisionStay(object collision) {}
    void OnApplicationPause(bool paused) {}
    void OnPlayerConnected(NetworkPlayer player) {}
    void OnParticleCollision(QuarnEngine.Object other) {}
    IEnumerator OnApplicationQuit() { yield return null; }
}

// Methods the engine refuses, each with its own error.
public class BadSignatures : MonoBehaviour
{
    void Update(int frame) {}
    IEnumerator Awake() { yield return null; }
    void OnRenderObject(int queue, int pass) {}
    void OnCollisionEnter(GameObject other) {}
    void OnLevelWasLoaded(string level) {}
    void OnApplicationQuit(int code) {}
    void OnApplicationPause(bool paused, bool again) {}
    void OnRenderImage(RenderTexture source) {}
    // An int message is never handed to a class or to a struct wider than an int.
    void OnTestIntAsClass(HostData data) {}
    void OnTestIntAsWideStruct(NetworkViewID id) {}
}

public class BaseScript : MonoBehaviour
{
    public virtual void Update() { Record.Add("base"); }
    void LateUpdate() { Record.Add("base-late"); }
}

public class DerivedScript : BaseScript
{
    public override void Update() { Record.Add("derived"); }
}

// Per-frame methods that return a value are called like the others; the value is dropped.
public class ValueReturningFrame : MonoBehaviour
{
    bool FixedUpdate() { Record.Add("FixedUpdate"); return true; }
    int Update() { Record.Add("Update"); return 1; }
    Vector3 LateUpdate() { Record.Add("LateUpdate"); return new Vector3(1, 2, 3); }
}

// Every per-frame and life-cycle method, recorded.
public class LifeCycle : MonoBehaviour
{
    void Awake() { Record.Add("Awake"); }
    void OnEnable() { Record.Add("OnEnable"); }
    void Main() { Record.Add("Main"); }
    void Start() { Record.Add("Start"); }
    void FixedUpdate() { Record.Add("FixedUpdate"); }
    void Update() { Record.Add("Update"); }
    void LateUpdate() { Record.Add("LateUpdate"); }
    void OnDisable() { Record.Add("OnDisable"); }
    void OnDestroy() { Record.Add("OnDestroy"); }
}

// Without "OnEnable" nothing runs at registration: "Awake" comes by delayed call.
public class WithoutOnEnable : MonoBehaviour
{
    void Awake() { Record.Add("Awake"); }
    void Start() { Record.Add("Start"); }
    void Update() { Record.Add("Update"); }
    void OnDisable() { Record.Add("OnDisable"); }
}

public class OnlyStart : MonoBehaviour
{
    void Start() { Record.Add("Start"); }
}

public class CoroutineStart : MonoBehaviour
{
    IEnumerator Start()
    {
        Record.Add("Start");
        yield return null;
        Record.Add("Resumed");
    }

    void Update() { Record.Add("Update"); }
}

public class LifeCycleAsset : ScriptableObject
{
    void Awake() { Record.Add("Awake"); }
    void OnEnable() { Record.Add("OnEnable"); }
    void OnDisable() { Record.Add("OnDisable"); }
    void OnDestroy() { Record.Add("OnDestroy"); }
}

public class Throwing : MonoBehaviour
{
    void Awake() { throw new InvalidOperationException("thrown in Awake"); }
    void Update() { throw new InvalidOperationException("thrown in Update"); }
}

// Methods that the engine may or may not call through a native entry point.
public class FrameMethodShapes : MonoBehaviour
{
    int frames;

    void Long()
    {
        frames = frames + Time.frameCount + 1;
        if (frames > 1000)
            Record.Add("many frames " + frames);
    }

    void Short() { frames++; }

    [MethodImpl(MethodImplOptions.NoInlining)]
    void ShortNeverInlined() { frames++; }

    [MethodImpl(MethodImplOptions.AggressiveInlining)]
    void LongAlwaysInlined()
    {
        frames = frames + Time.frameCount + 1;
        if (frames > 1000)
            Record.Add("many frames " + frames);
    }

    int LongReturningValue()
    {
        frames = frames + Time.frameCount + 1;
        if (frames > 1000)
            Record.Add("many frames " + frames);
        return frames;
    }
}

// Destroys its own component at once from its Update, then throws.
public class DestroyingItselfThenThrowing : MonoBehaviour
{
    int frames;

    void Update()
    {
        frames = frames + Time.frameCount + 1;
        DestroyImmediate(this);
        throw new InvalidOperationException("thrown after destroying itself");
    }
}

// Per-frame methods inherited from a generic base class, one of them overridden.
public class GenericUpdater<T> : MonoBehaviour
{
    protected int frames;

    void Update()
    {
        frames = frames + Time.frameCount + 1;
        Record.Add("update of " + typeof(T).Name);
    }

    protected virtual void LateUpdate()
    {
        frames = frames + Time.frameCount + 1;
        Record.Add("base late update");
    }
}

public class IntUpdater : GenericUpdater<int>
{
    protected override void LateUpdate()
    {
        frames = frames + Time.frameCount + 1;
        Record.Add("late update of " + GetType().Name);
    }
}

// Throws from an Update too long for the runtime to copy into its caller.
public class ThrowingAfterWork : MonoBehaviour
{
    int frames;

    void Update()
    {
        frames = frames + Time.frameCount + 1;
        throw new InvalidOperationException("thrown in a longer Update");
    }
}

// Messages and calls by name, recording what arrived.
public class Receiver : MonoBehaviour
{
    public Receiver() { Record.Add("constructed " + GetInstanceID()); }

    void OnLevelWasLoaded(int level) { Record.Add("level " + level); }
    void OnApplicationPause(bool paused) { Record.Add("pause " + paused); }
    void OnJointBreak(float force) { Record.Add("break " + force.ToString(System.Globalization.CultureInfo.InvariantCulture)); }
    void OnPlayerConnected(NetworkPlayer player) { Record.Add("player " + player.index); }
    void OnParticleCollision(GameObject other) { Record.Add("particle " + (other != null ? other.GetInstanceID() : 0)); }
    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        Record.Add("hit " + hit.point.x + " " + hit.normal.y + " " + hit.moveDirection.z + " " + hit.moveLength + " " +
                   (hit.collider == null));
        hit.push = true;
    }
    void OnTestIntAsClass(HostData data) { Record.Add("never"); }
    IEnumerator OnApplicationQuit() { Record.Add("quit"); yield return null; }

    void Half(float value) { Record.Add("half " + (value / 2).ToString(System.Globalization.CultureInfo.InvariantCulture)); }
    void Greet(string name) { Record.Add("hello " + name); }
    void Twice(int value) { Record.Add("twice " + (value * 2)); }
    void NoArgument() { Record.Add("none"); }
}

public class RenderQueues : MonoBehaviour
{
    [RenderBeforeQueues(1000, 3000)]
    void OnRenderObject(int queue) { Record.Add("render " + queue); }
}

public class DefaultRenderQueue : MonoBehaviour
{
    void OnRenderObject() { Record.Add("render"); }
}

[RequireComponent(typeof(Receiver))]
public class NeedsReceiver : MonoBehaviour
{
}

public class Validating : MonoBehaviour
{
    void OnValidate() { Record.Add("OnValidate"); }
}

// Image filters that record their calls with the names of their textures.
public class ImageFilterA : MonoBehaviour
{
    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Record.Add("A:" + (source == null ? "null" : source.name) + ">" + (destination == null ? "null" : destination.name));
    }
}

public class ImageFilterB : MonoBehaviour
{
    void Start() { Record.Add("B-start"); }
    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Record.Add("B:" + (source == null ? "null" : source.name) + ">" + (destination == null ? "null" : destination.name));
    }
}

// A filter that blits the picture through the material the test hands it.
public class MaterialBlitFilter : MonoBehaviour
{
    static Material s_Material;
    public static void Use(Material material) { s_Material = material; }
    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Graphics.Blit(source, destination, s_Material);
        Record.Add("blit");
    }
}

// A filter whose "OnEnable" makes registration end early while it is disabled.
public class ImageFilterWithOnEnable : MonoBehaviour
{
    void OnEnable() { Record.Add("OnEnable"); }
    void OnRenderImage(RenderTexture source, RenderTexture destination) { Record.Add("filtered"); }
}
