// QuarnEngine.ParticleEmitter, ParticleAnimator and ParticleRenderer. Every call resolves
// its component (a null or destroyed one raises NullReferenceException); a setter of a
// serialized field stores it and marks the component dirty, nothing else being recomputed.
// Particles cross as the 48-byte script record, colours as floats converted to bytes.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Bindings/ScriptCurveHandle.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ScriptParticle.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptingArrays.h"

namespace
{
// Both template arguments are deduced from the member pointer, so callers name just the field. For
// a float declared in ParticleEmitter, T becomes ParticleEmitter and Value becomes float. The
// wrapper is resolved as T first, and the field is then returned by value, so the caller holds no
// reference into the component.
template <class T, class Value>
Value Read(MonoObject* self, Value T::*field)
{
    return ScriptWrapperToNativeOrRaise<T>(self).*field;
}

ParticleEmitter& EmitterOf(MonoObject* self)
{
    // Returning a reference is possible because a failed resolve raises instead of coming back, so
    // callers use the result without a null test. The animator and renderer helpers below follow
    // the same rule.
    return ScriptWrapperToNativeOrRaise<ParticleEmitter>(self);
}

ParticleAnimator& AnimatorOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<ParticleAnimator>(self);
}

ParticleRenderer& RendererOf(MonoObject* self)
{
    return ScriptWrapperToNativeOrRaise<ParticleRenderer>(self);
}

// Hands the script curve to a renderer setter, an empty curve for null.
void SetCurve(MonoObject* self, MonoObject* curve, void (ParticleRenderer::*setter)(const AnimationCurve&))
{
    // The renderer is resolved before the curve is looked at, so a bad renderer raises whatever
    // curve was passed.
    ParticleRenderer& renderer = RendererOf(self);
    // One arm of the conditional below is a temporary, so its result is a temporary too, and a
    // non-null curve is copied into it. The setter's reference therefore ends with the call: it
    // must copy what it keeps, and it never shares storage with the script's curve.
    const AnimationCurve* native = ScriptCurveNativeOrNull(curve);
    (renderer.*setter)(native != nullptr ? *native : AnimationCurve());
}

// Gives the address of the first element, or nullptr for an empty array, so the element address of
// an empty array is never taken. The pointer carries no length; callers pass the count beside it.
template <class T>
const T* ElementsOrNull(MonoArray* array)
{
    return ScriptArrayLength(array) != 0 ? ScriptArrayElements<T>(array) : nullptr;
}
} // namespace

namespace script_bindings
{
// Emitters.
ScriptBool ParticleEmitter_get_emit(MonoObject* self)
{
    return ToScriptBool(EmitterOf(self).GetEmit());
}

void ParticleEmitter_set_emit(MonoObject* self, ScriptBool value)
{
    // ScriptBool is a number on this side, so comparing with 0 makes any nonzero value true.
    EmitterOf(self).SetEmit(value != 0);
}

float ParticleEmitter_get_minSize(MonoObject* self)
{
    return Read(self, &ParticleEmitter::m_MinSize);
}

void ParticleEmitter_set_minSize(MonoObject* self, float value)
{
    // The minimum and maximum of a pair are stored independently, with no comparison or swap here.
    // Setting a minimum of 5 while the maximum is 2 leaves 5 and 2 in the fields, so code that
    // reads them has to cope with a reversed range. The same holds for energy and emission.
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_MinSize, value);
}

float ParticleEmitter_get_maxSize(MonoObject* self)
{
    return Read(self, &ParticleEmitter::m_MaxSize);
}

void ParticleEmitter_set_maxSize(MonoObject* self, float value)
{
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_MaxSize, value);
}

float ParticleEmitter_get_minEnergy(MonoObject* self)
{
    return Read(self, &ParticleEmitter::m_MinEnergy);
}

void ParticleEmitter_set_minEnergy(MonoObject* self, float value)
{
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_MinEnergy, value);
}

float ParticleEmitter_get_maxEnergy(MonoObject* self)
{
    return Read(self, &ParticleEmitter::m_MaxEnergy);
}

void ParticleEmitter_set_maxEnergy(MonoObject* self, float value)
{
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_MaxEnergy, value);
}

float ParticleEmitter_get_minEmission(MonoObject* self)
{
    return Read(self, &ParticleEmitter::m_MinEmission);
}

void ParticleEmitter_set_minEmission(MonoObject* self, float value)
{
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_MinEmission, value);
}

float ParticleEmitter_get_maxEmission(MonoObject* self)
{
    return Read(self, &ParticleEmitter::m_MaxEmission);
}

void ParticleEmitter_set_maxEmission(MonoObject* self, float value)
{
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_MaxEmission, value);
}

float ParticleEmitter_get_emitterVelocityScale(MonoObject* self)
{
    return Read(self, &ParticleEmitter::m_EmitterVelocityScale);
}

void ParticleEmitter_set_emitterVelocityScale(MonoObject* self, float value)
{
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_EmitterVelocityScale, value);
}

Vector3f ParticleEmitter_get_worldVelocity(MonoObject* self)
{
    // The vector is returned by value, so changing one component in script does not reach the
    // emitter. To change y alone, a script reads the vector, edits its copy and assigns the whole
    // of it back.
    return Read(self, &ParticleEmitter::m_WorldVelocity);
}

void ParticleEmitter_set_worldVelocity(MonoObject* self, Vector3f value)
{
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_WorldVelocity, value);
}

Vector3f ParticleEmitter_get_localVelocity(MonoObject* self)
{
    return Read(self, &ParticleEmitter::m_LocalVelocity);
}

void ParticleEmitter_set_localVelocity(MonoObject* self, Vector3f value)
{
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_LocalVelocity, value);
}

Vector3f ParticleEmitter_get_rndVelocity(MonoObject* self)
{
    return Read(self, &ParticleEmitter::m_RndVelocity);
}

void ParticleEmitter_set_rndVelocity(MonoObject* self, Vector3f value)
{
    StoreAndMarkDirty(EmitterOf(self), &ParticleEmitter::m_RndVelocity, value);
}

ScriptBool ParticleEmitter_get_useWorldSpace(MonoObject* self)
{
    return ToScriptBool(Read(self, &ParticleEmitter::m_UseWorldSpace));
}

void ParticleEmitter_set_useWorldSpace(MonoObject* self, ScriptBool value)
{
    // Not marked dirty: the space is a play-time switch.
    EmitterOf(self).m_UseWorldSpace = value != 0;
}

MonoArray* ParticleEmitter_get_particles(MonoObject* self)
{
    const ParticleEmitter& emitter = EmitterOf(self);
    // The count is taken once and used for both the array size and the copy, so the copy cannot
    // run past the end of the array.
    const int count = emitter.GetParticleCount();
    // The element class has to match the layout of ScriptParticle, because the records are written
    // straight into the array's storage.
    MonoArray* particles = NewScriptArray(CachedManagedClass(&ManagedClassCache::particle), count);
    // The copy is skipped when there is no array to fill or nothing to copy. With no particles the
    // script receives the zero-length array; with three, 3 x 48 = 144 bytes are written.
    if (particles != nullptr && count != 0)
        emitter.GetParticles(ScriptArrayElements<ScriptParticle>(particles), 0, count);
    return particles;
}

void ParticleEmitter_set_particles(MonoObject* self, MonoArray* value)
{
    // An empty array arrives as nullptr with a count of 0, so SetParticles must not read through
    // the pointer before looking at the count.
    EmitterOf(self).SetParticles(ElementsOrNull<ScriptParticle>(value), ScriptArrayCount(value));
}

std::int32_t ParticleEmitter_get_particleCount(MonoObject* self)
{
    return EmitterOf(self).GetParticleCount();
}

void ParticleEmitter_ClearParticles(MonoObject* self)
{
    EmitterOf(self).ClearParticles();
}

void ParticleEmitter_Emit2(MonoObject* self, std::int32_t count)
{
    ParticleEmitter& emitter = EmitterOf(self);
    // The reset has to come before Emit so that the new particles are emitted from the reset
    // state; in the other order it could affect just later emissions.
    emitter.ResetEmitterPosition();
    // The count is passed on as the script gave it, so zero and negative values are left for Emit
    // to handle.
    emitter.Emit(count, 0.0f);
}

void ParticleEmitter_Emit3(MonoObject* self, Vector3f pos, Vector3f velocity, float size, float energy,
                           ColorRGBAf color)
{
    // Unlike Emit2, this does not reset the emitter position, since the particle's position and
    // velocity come from the arguments.
    ParticleEmitter& emitter = EmitterOf(self);
    // The colour loses precision here: on the 0 to 255 byte scale a channel of 0.5 would be 127.5,
    // which no byte can hold. The converted temporary lives until EmitParticle returns.
    emitter.EmitParticle(pos, velocity, size, energy, ColorRGBA32().FromColorRGBAf(color));
}

void ParticleEmitter_Simulate(MonoObject* self, float deltaTime)
{
    // The step runs inside this call, so the particles have already been updated when the script
    // continues. The time step is not range-checked here.
    EmitterOf(self).UpdateParticles(deltaTime);
}

ScriptBool ParticleEmitter_get_enabled(MonoObject* self)
{
    return ToScriptBool(EmitterOf(self).GetEnabled());
}

void ParticleEmitter_set_enabled(MonoObject* self, ScriptBool value)
{
    EmitterOf(self).SetEnabled(value != 0);
}

// Animators.
ScriptBool ParticleAnimator_get_doesAnimateColor(MonoObject* self)
{
    return ToScriptBool(Read(self, &ParticleAnimator::m_DoesAnimateColor));
}

void ParticleAnimator_set_doesAnimateColor(MonoObject* self, ScriptBool value)
{
    // The comparison turns the script value into a proper bool before it is stored, so 1 and any
    // other nonzero value leave the same state in the field.
    StoreAndMarkDirty(AnimatorOf(self), &ParticleAnimator::m_DoesAnimateColor, value != 0);
}

Vector3f ParticleAnimator_get_worldRotationAxis(MonoObject* self)
{
    return Read(self, &ParticleAnimator::m_WorldRotationAxis);
}

void ParticleAnimator_set_worldRotationAxis(MonoObject* self, Vector3f value)
{
    StoreAndMarkDirty(AnimatorOf(self), &ParticleAnimator::m_WorldRotationAxis, value);
}

Vector3f ParticleAnimator_get_localRotationAxis(MonoObject* self)
{
    return Read(self, &ParticleAnimator::m_LocalRotationAxis);
}

void ParticleAnimator_set_localRotationAxis(MonoObject* self, Vector3f value)
{
    StoreAndMarkDirty(AnimatorOf(self), &ParticleAnimator::m_LocalRotationAxis, value);
}

float ParticleAnimator_get_sizeGrow(MonoObject* self)
{
    return Read(self, &ParticleAnimator::m_SizeGrow);
}

void ParticleAnimator_set_sizeGrow(MonoObject* self, float value)
{
    // Stored as given, with no clamping, so negative and zero values reach the animator unchanged.
    StoreAndMarkDirty(AnimatorOf(self), &ParticleAnimator::m_SizeGrow, value);
}

Vector3f ParticleAnimator_get_rndForce(MonoObject* self)
{
    return Read(self, &ParticleAnimator::m_RndForce);
}

void ParticleAnimator_set_rndForce(MonoObject* self, Vector3f value)
{
    StoreAndMarkDirty(AnimatorOf(self), &ParticleAnimator::m_RndForce, value);
}

Vector3f ParticleAnimator_get_force(MonoObject* self)
{
    return Read(self, &ParticleAnimator::m_Force);
}

void ParticleAnimator_set_force(MonoObject* self, Vector3f value)
{
    StoreAndMarkDirty(AnimatorOf(self), &ParticleAnimator::m_Force, value);
}

float ParticleAnimator_get_damping(MonoObject* self)
{
    return Read(self, &ParticleAnimator::m_Damping);
}

void ParticleAnimator_set_damping(MonoObject* self, float value)
{
    StoreAndMarkDirty(AnimatorOf(self), &ParticleAnimator::m_Damping, value);
}

ScriptBool ParticleAnimator_get_autodestruct(MonoObject* self)
{
    return ToScriptBool(AnimatorOf(self).GetAutodestruct());
}

void ParticleAnimator_set_autodestruct(MonoObject* self, ScriptBool value)
{
    ParticleAnimator& animator = AnimatorOf(self);
    // The flag goes through its accessor instead of a member pointer, so StoreAndMarkDirty cannot
    // be used and the animator is marked dirty explicitly after the change.
    animator.SetAutodestruct(value != 0);
    animator.SetDirty();
}

MonoArray* ParticleAnimator_get_colorAnimation(MonoObject* self)
{
    // The stack buffer must hold as many colours as GetColorAnimation writes, which is why both
    // its size and the length of the script array come from kColorKeyCount. The script gets a
    // separate array, so editing an element changes nothing on the animator until the array is
    // assigned back.
    ColorRGBAf colors[ParticleAnimator::kColorKeyCount];
    AnimatorOf(self).GetColorAnimation(colors);
    return NewScriptArrayFromData(colors, ParticleAnimator::kColorKeyCount,
                                  CachedManagedClass(&ManagedClassCache::color));
}

void ParticleAnimator_set_colorAnimation(MonoObject* self, MonoArray* value)
{
    // The array is checked before the animator is resolved.
    if (value == nullptr)
        RaiseNullReference();
    // SetColorAnimation receives a pointer without a count, so this test is what keeps it from
    // reading past a shorter array. A longer array is refused too, instead of being cut. Because
    // the animator has not been resolved yet, a wrong length is reported even when the animator is
    // also destroyed.
    if (ScriptArrayLength(value) != ParticleAnimator::kColorKeyCount)
        RaiseEngineException(" Array needs to contain exactly %d Colors for colorAnimation.",
                             ParticleAnimator::kColorKeyCount);
    ParticleAnimator& animator = AnimatorOf(self);
    animator.SetColorAnimation(ScriptArrayElements<ColorRGBAf>(value));
    animator.SetDirty();
}

// Particle renderers.
std::int32_t ParticleRenderer_get_particleRenderMode(MonoObject* self)
{
    // The script's render mode is kept as an integer in m_StretchParticles, so this field and the
    // setter below must agree on the same numbering.
    return Read(self, &ParticleRenderer::m_StretchParticles);
}

void ParticleRenderer_set_particleRenderMode(MonoObject* self, std::int32_t value)
{
    // The integer is stored without a range check, so a number outside the known modes would be
    // kept and read back as it is.
    StoreAndMarkDirty(RendererOf(self), &ParticleRenderer::m_StretchParticles, value);
}

float ParticleRenderer_get_lengthScale(MonoObject* self)
{
    return Read(self, &ParticleRenderer::m_LengthScale);
}

void ParticleRenderer_set_lengthScale(MonoObject* self, float value)
{
    StoreAndMarkDirty(RendererOf(self), &ParticleRenderer::m_LengthScale, value);
}

float ParticleRenderer_get_velocityScale(MonoObject* self)
{
    return Read(self, &ParticleRenderer::m_VelocityScale);
}

void ParticleRenderer_set_velocityScale(MonoObject* self, float value)
{
    StoreAndMarkDirty(RendererOf(self), &ParticleRenderer::m_VelocityScale, value);
}

float ParticleRenderer_get_cameraVelocityScale(MonoObject* self)
{
    return Read(self, &ParticleRenderer::m_CameraVelocityScale);
}

void ParticleRenderer_set_cameraVelocityScale(MonoObject* self, float value)
{
    StoreAndMarkDirty(RendererOf(self), &ParticleRenderer::m_CameraVelocityScale, value);
}

float ParticleRenderer_get_maxParticleSize(MonoObject* self)
{
    return Read(self, &ParticleRenderer::m_MaxParticleSize);
}

void ParticleRenderer_set_maxParticleSize(MonoObject* self, float value)
{
    StoreAndMarkDirty(RendererOf(self), &ParticleRenderer::m_MaxParticleSize, value);
}

std::int32_t ParticleRenderer_get_uvAnimationXTile(MonoObject* self)
{
    // The tile count sits in a struct nested inside the renderer, and a single member pointer
    // cannot name a field of a nested struct. That is why the three UV animation properties
    // resolve the renderer themselves instead of calling Read.
    return RendererOf(self).m_UVAnimation.xTile;
}

void ParticleRenderer_set_uvAnimationXTile(MonoObject* self, std::int32_t value)
{
    ParticleRenderer& renderer = RendererOf(self);
    // For the same reason StoreAndMarkDirty does not fit here: the nested field is written
    // directly and SetDirty follows by hand. A new setter for this struct needs both steps, or the
    // change is not marked.
    renderer.m_UVAnimation.xTile = value;
    renderer.SetDirty();
}

std::int32_t ParticleRenderer_get_uvAnimationYTile(MonoObject* self)
{
    return RendererOf(self).m_UVAnimation.yTile;
}

void ParticleRenderer_set_uvAnimationYTile(MonoObject* self, std::int32_t value)
{
    ParticleRenderer& renderer = RendererOf(self);
    renderer.m_UVAnimation.yTile = value;
    renderer.SetDirty();
}

float ParticleRenderer_get_uvAnimationCycles(MonoObject* self)
{
    return RendererOf(self).m_UVAnimation.cycles;
}

void ParticleRenderer_set_uvAnimationCycles(MonoObject* self, float value)
{
    ParticleRenderer& renderer = RendererOf(self);
    renderer.m_UVAnimation.cycles = value;
    renderer.SetDirty();
}

MonoArray* ParticleRenderer_get_uvTiles(MonoObject* self)
{
    const ParticleRenderer& renderer = RendererOf(self);
    // Pointer and count come from the same renderer with nothing in between that changes the
    // frames, so they describe the same list. The rectangles are copied into a new array, and
    // script edits to it stay there until it is assigned back.
    return NewScriptArrayFromData(renderer.GetUVFrames(), renderer.GetUVFrameCount(),
                                  CachedManagedClass(&ManagedClassCache::rect));
}

void ParticleRenderer_set_uvTiles(MonoObject* self, MonoArray* value)
{
    // Null and empty mean different things: null raises before the renderer is resolved, while an
    // empty array is accepted and reaches SetUVFrames as nullptr with a count of 0.
    if (value == nullptr)
        RaiseNullReference();
    RendererOf(self).SetUVFrames(ElementsOrNull<Rectf>(value), ScriptArrayCount(value));
}

MonoObject* ParticleRenderer_get_widthCurve(MonoObject* self)
{
    // The script receives a copy, so changing its keys leaves the renderer alone until the curve
    // is assigned back. The height and rotation getters work the same way.
    return NewScriptCurveCopy(RendererOf(self).GetWidthCurve());
}

void ParticleRenderer_set_widthCurve(MonoObject* self, MonoObject* value)
{
    // The member pointer tells SetCurve which curve to replace, so the width, height and rotation
    // setters share its handling of null and its order of resolving.
    SetCurve(self, value, &ParticleRenderer::SetWidthCurve);
}

MonoObject* ParticleRenderer_get_heightCurve(MonoObject* self)
{
    return NewScriptCurveCopy(RendererOf(self).GetHeightCurve());
}

void ParticleRenderer_set_heightCurve(MonoObject* self, MonoObject* value)
{
    SetCurve(self, value, &ParticleRenderer::SetHeightCurve);
}

MonoObject* ParticleRenderer_get_rotationCurve(MonoObject* self)
{
    return NewScriptCurveCopy(RendererOf(self).GetRotationCurve());
}

void ParticleRenderer_set_rotationCurve(MonoObject* self, MonoObject* value)
{
    SetCurve(self, value, &ParticleRenderer::SetRotationCurve);
}
} // namespace script_bindings
