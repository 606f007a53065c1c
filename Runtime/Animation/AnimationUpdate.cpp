// The frame step of an Animation component: states advance, finished queued clones are
// deleted, queued states start, and the playing states' curves are blended into the
// bound targets.

#include "Runtime/Animation/Animation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/RenderRegistry/RendererComponentAccess.h"
#include "Runtime/Misc/Behaviours/NotificationManager.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
// States at or below this weight neither count as playing nor contribute to the pose.
constexpr float kPlayingWeight = 0.0001f;
// Working arrays up to this many bytes live on the stack.
constexpr std::size_t kStackBytes = 1999;

bool IsStatePlaying(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kPlayingWeight;
}

// The states that take part in the weighted blend; additive ones are laid on top later by
// SampleAdditive.
bool IsActive(const AnimationState& state)
{
    return IsStatePlaying(state) && state.GetBlendMode() == kAnimationBlendModeBlend;
}

// Higher layers come first, because CalculateWeights serves the groups in array order and later
// ones get only what is left. Names break ties in descending order, which keeps the order within a
// layer repeatable.
bool StateSortsBefore(const AnimationState* a, const AnimationState* b)
{
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    return a->GetName().compare(b->GetName()) > 0;
}

// Scratch memory of `count` elements: on the stack when small, else on the heap.
template <class T, std::size_t kStackCount = kStackBytes / sizeof(T)>
class ScratchArray
{
public:
    explicit ScratchArray(std::size_t count)
    {
        // With 4-byte elements the limit is 1999 / 4 = 499, with 8-byte pointers 249.
        if (count > kStackCount)
        {
            m_Heap = std::make_unique<T[]>(count);
            m_Data = m_Heap.get();
        }
        // The stack array starts uninitialised, and the callers rely on zeros, for instance when
        // summing weights per group.
        std::fill(m_Data, m_Data + count, T());
    }
    T& operator[](std::size_t i) { return m_Data[i]; }

private:
    T m_Stack[kStackCount];
    std::unique_ptr<T[]> m_Heap;
    // May point into the object's own m_Stack, so an instance must not be moved: the new one would
    // still point at the old storage.
    T* m_Data = m_Stack;
};

// The weights of the taking-part states: grouped by layer against the first state's
// layer, each group taking its share of what the groups before it left, then normalised.
template <class TakesPart>
void CalculateWeights(AnimationState* const* states, int count, TakesPart takesPart, float* weights)
{
    const std::size_t n = static_cast<std::size_t>(count);
    ScratchArray<int> groups(n);
    ScratchArray<float> sums(n + 1);
    ScratchArray<float> scales(n + 1);
    int group = 0;
    const int firstLayer = count > 0 ? states[0]->GetLayer() : 0;
    int groupCount = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!takesPart(i))
            continue;
        if (states[i]->GetLayer() != firstLayer)
            ++group;
        groups[static_cast<std::size_t>(i)] = group;
        sums[static_cast<std::size_t>(group)] += states[i]->GetWeight();
        groupCount = group + 1;
    }
    float remaining = 1.0f;
    for (int g = 0; g < groupCount; ++g)
    {
        const float sum = sums[static_cast<std::size_t>(g)];
        // A group whose weights sum to less than 1 leaves the rest to the next. A first sum of
        // 0.25 gives scale 1 and leaves 0.75, so a second group with sum 1 is scaled by 0.75. A
        // sum above 1 is scaled down to fit and leaves nothing.
        scales[static_cast<std::size_t>(g)] = remaining / std::max(sum, 1.0f);
        remaining = remaining - remaining * sum;
        if (remaining < 0.0f)
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (!takesPart(i))
        {
            weights[i] = 0.0f;
            continue;
        }
        weights[i] = scales[static_cast<std::size_t>(groups[static_cast<std::size_t>(i)])] * states[i]->GetWeight();
        total += weights[i];
    }
    // Dividing by the total makes the weights add up to 1, so a lone state at weight 0.3 still
    // sets the full pose instead of shrinking it. A total near zero gives all zeros instead of a
    // division by almost nothing.
    for (int i = 0; i < count; ++i)
        weights[i] = total > 0.0001f ? weights[i] / total : 0.0f;
}

// Accumulates one binding's value from weighted states and writes it; components whose
// fields were written are told once, when the writes move on to another component.
class BindingWriter
{
public:
    explicit BindingWriter(const AnimationBindings& bindings) : m_Bindings(bindings) {}
    // The last component written has no successor to trigger its notice, so it is told here.
    ~BindingWriter() { FlushComponent(); }

    // Starts a new binding with empty sums. Only a pointer to the binding is kept, so it has to
    // stay in place until Write.
    void Begin(const BoundCurve& bound)
    {
        m_Bound = &bound;
        m_Type = BindingTypeOf(bound.type);
        m_Quat = Quaternionf{0.0f, 0.0f, 0.0f, 0.0f};
        m_Vector = Vector3f{0.0f, 0.0f, 0.0f};
        m_Float = 0.0f;
    }

    void Add(void* curve, float time, float weight)
    {
        switch (m_Type)
        {
        case kBindTransformRotation:
        {
            const Quaternionf q = static_cast<AnimationCurveQuat*>(curve)->Evaluate(time);
            // q and -q are the same rotation, so a sample pointing away from the sum is added with
            // its sign flipped; otherwise the two would cancel out. The first sample meets a zero
            // sum, where the dot product is 0, and keeps its sign.
            m_Quat = m_Quat + (Dot(m_Quat, q) < 0.0f ? -weight : weight) * q;
            break;
        }
        case kBindTransformPosition:
        case kBindTransformScale:
            m_Vector = m_Vector + static_cast<AnimationCurveVec3*>(curve)->Evaluate(time) * weight;
            break;
        // Float, bool and material bindings all blend as plain floats; Write decides what the sum
        // becomes.
        default:
            m_Float += static_cast<AnimationCurve*>(curve)->Evaluate(time) * weight;
            break;
        }
    }

    void Write()
    {
        const BoundCurve& bound = *m_Bound;
        switch (m_Type)
        {
        // The weighted sum is not of unit length, so it is normalised before it is stored.
        // Transforms do not go through SwitchComponent, since NotifyAnimatedTransforms tells them
        // after all writes.
        case kBindTransformRotation:
            *static_cast<Quaternionf*>(bound.target) = NormalizeQuaternionSafe(m_Quat);
            break;
        case kBindTransformPosition:
            *static_cast<Vector3f*>(bound.target) = m_Vector;
            break;
        case kBindTransformScale:
            *static_cast<Vector3f*>(bound.target) = m_Vector;
            // The scale was written straight through the pointer, so the Transform has to be told
            // separately.
            static_cast<Transform*>(bound.component)->ReclassifyScale();
            break;
        case kBindFloat:
            SwitchComponent(bound.component);
            *static_cast<float*>(bound.target) = m_Float;
            break;
        case kBindBool:
            SwitchComponent(bound.component);
            *static_cast<bool*>(bound.target) = m_Float > 0.001f || m_Float < -0.001f;
            break;
        default:
            // A material has no field to point at, so it is set through its own methods.
            if (IsMaterialBinding(bound.type))
                WriteMaterial(m_Bindings, bound, m_Float);
            break;
        }
    }

    // Static, so that SampleAnimation can write a material without a writer.
    static void WriteMaterial(const AnimationBindings& bindings, const BoundCurve& bound, float value)
    {
        // For materials the target pointer is no address but an index into the materials table,
        // stored in pointer form.
        const std::size_t index = static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(bound.target));
        RendererComponentAccess* renderers = GetRendererComponentAccess();
        if (renderers == nullptr || index >= bindings.materials.size())
            return;
        const BoundMaterial& slot = bindings.materials[index];
        Material* material = slot.renderer != nullptr ? renderers->GetOwnMaterial(*slot.renderer, slot.materialIndex)
                                                       : nullptr;
        if (material == nullptr)
            return;
        const int property = MaterialPropertyOf(bound.type);
        const int component = MaterialComponentOf(bound.type);
        switch (BindingTypeOf(bound.type))
        {
        case kBindMaterialFloat:
            material->SetFloat(property, value);
            break;
        case kBindMaterialColor:
            material->SetColorIndexed(property, component, value);
            break;
        case kBindMaterialTextureRotation:
            material->SetTextureRotation(property, value);
            break;
        case kBindMaterialScaleOffset:
            material->SetTextureScaleOffsetComponent(property, component, value);
            break;
        default:
            break;
        }
    }

private:
    void SwitchComponent(Object* component)
    {
        // The previous component is told before the new one takes its place; writes in a row to
        // one component share a single notice.
        if (component != m_Component)
            FlushComponent();
        m_Component = component;
    }
    void FlushComponent()
    {
        if (m_Component == nullptr)
            return;
        m_Component->AwakeAfterLoad(AwakeMode::None);
        m_Component->SetDirty();
        // Cleared so that the destructor does not tell the same component a second time.
        m_Component = nullptr;
    }

    // Held by reference, so the bindings have to outlive the writer.
    const AnimationBindings& m_Bindings;
    const BoundCurve* m_Bound = nullptr;
    std::uint32_t m_Type = kBindNone;
    Quaternionf m_Quat;
    Vector3f m_Vector;
    float m_Float = 0.0f;
    Object* m_Component = nullptr;
};
} // namespace

// Works in a fixed order: synced layers are aligned, states advance and fire events, queued
// animations start, and only then is the pose sampled, so that it shows the result of all of
// these. Event methods may change the state list or destroy the component, which is why each
// Advance is followed by checks.
void Animation::UpdateAnimation(double time)
{
    // Kept in a local because the component cannot be asked for its ID once an event has destroyed
    // it.
    const std::int32_t selfID = GetInstanceID();
    ++m_UpdateDepth;
    for (int layer : std::set<int>(m_SyncedLayers))
        SyncLayerTimes(layer);

    // Counted before each Advance, so that a state which fades out in this very step is still
    // included.
    int playingBefore = 0;
    AnimationState* stoppedByFade = nullptr;
    bool anyPlayingAfter = false;
    for (std::size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (IsStatePlaying(*state))
            ++playingBefore;
        if (state->GetEnabled())
        {
            bool ownerAlive = true;
            const bool stopped = state->Advance(time, *this, &ownerAlive);
            // An event destroyed this component: nothing of it may be read any more.
            if (!ownerAlive || FindLoadedObjectByInstanceID(selfID) != this)
                return;
            // Remembered for the final pose below. A state about to be deleted is left out, as its
            // curves will be gone by then.
            if (stopped && !state->IsDeletePending())
                stoppedByFade = state;
        }
        // An event removed this state: the next one has moved to this index.
        if (i >= m_States.size() || m_States[i] != state)
            continue;
        if (IsStatePlaying(*state))
            anyPlayingAfter = true;
        // The request bits go in unchanged, so their values have to match the component's own
        // dirty bits.
        m_Dirty |= state->TakeOwnerDirtyMask();
        if (state->IsDeletePending())
        {
            // The pointer would otherwise outlive the state.
            if (stoppedByFade == state)
                stoppedByFade = nullptr;
            // The index stays put, since the loop relies on DeleteState taking the entry out and
            // the next one moving up.
            DeleteState(state);
            m_Dirty |= kResortDirty;
            // A count of 0 makes CollectActiveStates rebuild its table and the state masks as soon
            // as any state is active.
            m_ActiveStateCount = 0;
        }
        else
        {
            ++i;
        }
    }

    for (std::size_t i = 0; i < m_Queue.size();)
    {
        // A copy, because the entry is erased before CrossFadeState reads it.
        const QueuedAnimation entry = m_Queue[i];
        bool wait = false;
        // A stop-all entry waits until nothing plays at all; the others wait only while an enabled
        // state sits on their own layer.
        if (entry.playMode == kStopAll)
            wait = IsPlaying();
        else
            for (AnimationState* state : m_States)
                wait = wait || (state->GetEnabled() && state->GetLayer() == entry.state->GetLayer());
        if (wait)
        {
            ++i;
            continue;
        }
        m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
        CrossFadeState(*entry.state, entry.fadeLength, entry.playMode, false);
        anyPlayingAfter = true;
    }

    if (anyPlayingAfter)
    {
        SampleInternal();
    }
    else if (playingBefore == 1 && stoppedByFade != nullptr &&
             std::find(m_States.begin(), m_States.end(), stoppedByFade) != m_States.end())
    {
        // The pose of the last frame the state reached, not of time 0 where Stop put it.
        AnimationState& state = *stoppedByFade;
        state.SwapWrappedTimeWithTimeAtStop();
        // Set as a bare flag, because SetEnabled would also reset the state's clock. Together with
        // weight 1 it lets the state pass the playing test, which its faded weight would fail. All
        // three changes are undone after sampling.
        state.SetFlag(AnimationState::kEnabled, true);
        state.SavedWeight() = state.GetWeight();
        state.SetWeight(1.0f);
        SampleInternal();
        state.SwapWrappedTimeWithTimeAtStop();
        state.SetFlag(AnimationState::kEnabled, false);
        state.SetWeight(state.SavedWeight());
    }
    // An event may start another update of this component, and the outer loop may still hold
    // pointers to retired states, so only the outermost update deletes them.
    if (--m_UpdateDepth == 0)
        DeleteRetiredStates();
}

// Brings the enabled states of a layer to one shared phase. Speeds and times are divided by clip
// length, averaged by weight and scaled back. Two clips of lengths 1 and 2 at speed 1 and equal
// weight average (1 + 0.5) / 2 = 0.75 cycles per second, so they play at 0.75 and 1.5 and finish
// together.
void Animation::SyncLayerTimes(int layer)
{
    float speedSum = 0.0f;
    float timeSum = 0.0f;
    float weightSum = 0.0f;
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        const float length = state->GetLength();
        const float weight = std::max(state->GetWeight(), 0.0f);
        speedSum += state->GetSpeed() / length * weight;
        timeSum += static_cast<float>(state->GetTime()) / length * weight;
        weightSum += weight;
    }
    // Written as a negated test so that a NaN sum also leaves the states alone.
    if (!(weightSum > 0.0001f))
        return;
    const float speed = speedSum / weightSum;
    const float time = timeSum / weightSum;
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        // Only the effective speed changes; the speed that was set stays intact and feeds the next
        // frame's average.
        state->SetEffectiveSpeed(state->GetLength() * speed);
        state->SetTime(state->GetLength() * time);
    }
}

// Samples the pose at the states' present times without advancing them or firing events. When no
// state plays, nothing is written, though the collected requests stay in m_Dirty.
void Animation::Sample()
{
    bool anyPlaying = false;
    for (AnimationState* state : m_States)
    {
        m_Dirty |= state->TakeOwnerDirtyMask();
        anyPlaying = anyPlaying || IsStatePlaying(*state);
    }
    if (anyPlaying)
        SampleInternal();
}

void Animation::SampleInternal()
{
    // Events of this update may have changed clips after their states handed in their
    // requests: collected again, so that no curve of a changed clip is read unbound.
    for (AnimationState* state : m_States)
        m_Dirty |= state->TakeOwnerDirtyMask();
    if ((m_Dirty & kRebindDirty) != 0)
        RebuildBindings();
    if ((m_Dirty & kResortDirty) != 0)
    {
        std::sort(m_States.begin(), m_States.end(), StateSortsBefore);
        m_Dirty &= ~static_cast<std::uint32_t>(kResortDirty);
        // Mask bits stand for places in the active table, and sorting changes those places.
        m_ActiveStateCount = 0;
    }
    if (m_Bindings.curves.empty())
        return;
    // A false result means more active states than the table holds, which calls for the slower
    // path without masks.
    if (!CollectActiveStates())
        BlendAllStates();
    else if (m_ActiveStateCount > 0)
        BlendActiveStates();
    SampleAdditive();
    // Sent last, after blending and additive changes, so that listeners see the finished pose.
    NotifyAnimatedTransforms();
}

// Fills the table of active states in sorted order and refreshes each curve's state mask. While
// the same states stay active the masks are reused, which spares a pass over all curves on most
// frames. Each state needs a bit of a 32-bit mask, so kMaxActiveStates must not exceed 32.
bool Animation::CollectActiveStates()
{
    AnimationState* table[kMaxActiveStates] = {};
    int count = 0;
    bool changed = false;
    std::size_t i = 0;
    for (; i < m_States.size() && count < kMaxActiveStates; ++i)
    {
        if (!IsActive(*m_States[i]))
            continue;
        table[count] = m_States[i];
        changed = changed || m_ActiveStates[count] != m_States[i];
        ++count;
    }
    // A full table is still fine unless a further active state follows; the cached table and masks
    // are then left untouched.
    if (count == kMaxActiveStates)
        for (; i < m_States.size(); ++i)
            if (IsActive(*m_States[i]))
                return false;
    if (changed || count != m_ActiveStateCount)
    {
        std::copy(table, table + kMaxActiveStates, m_ActiveStates);
        m_ActiveStateCount = count;
        for (std::size_t b = 0; b < m_Bindings.curves.size(); ++b)
        {
            std::uint32_t mask = 0;
            // Bit s is set when state s has a curve for this binding: with curves in states 0 and
            // 2 the mask is 5.
            for (int s = 0; s < count; ++s)
                if (m_ActiveStates[s]->GetBoundCurves() != nullptr && m_ActiveStates[s]->GetBoundCurves()[b] != nullptr)
                    mask |= 1u << s;
            m_Bindings.curves[b].stateMask = mask;
        }
    }
    return true;
}

void Animation::BlendActiveStates()
{
    float weights[kMaxActiveStates] = {};
    std::uint32_t lastMask = 0;
    bool computed = false;
    BindingWriter writer(m_Bindings);
    for (std::size_t b = 0; b < m_Bindings.curves.size(); ++b)
    {
        const BoundCurve& bound = m_Bindings.curves[b];
        const std::uint32_t mask = bound.stateMask;
        // No active state drives this binding, so its target keeps its value.
        if (mask == 0)
            continue;
        // Weights depend only on which states take part, so a run of curves with equal masks,
        // common within one clip, shares one calculation.
        if (!computed || mask != lastMask)
        {
            CalculateWeights(m_ActiveStates, m_ActiveStateCount, [&](int s) { return (mask & (1u << s)) != 0; },
                             weights);
            lastMask = mask;
            computed = true;
        }
        writer.Begin(bound);
        for (int s = 0; s < m_ActiveStateCount; ++s)
            if ((mask & (1u << s)) != 0)
                writer.Add(m_ActiveStates[s]->GetBoundCurves()[b], m_ActiveStates[s]->GetWrappedTime(), weights[s]);
        writer.Write();
    }
}

// Does the work of BlendActiveStates for any number of states. Without masks it has to test every
// state and recompute the weights for each curve.
void Animation::BlendAllStates()
{
    const int count = static_cast<int>(m_States.size());
    ScratchArray<float> weights(m_States.size());
    BindingWriter writer(m_Bindings);
    for (std::size_t b = 0; b < m_Bindings.curves.size(); ++b)
    {
        auto takesPart = [&](int s) {
            const AnimationState& state = *m_States[static_cast<std::size_t>(s)];
            return IsActive(state) && state.GetBoundCurves() != nullptr && state.GetBoundCurves()[b] != nullptr;
        };
        CalculateWeights(m_States.data(), count, takesPart, &weights[0]);
        writer.Begin(m_Bindings.curves[b]);
        bool any = false;
        for (int s = 0; s < count; ++s)
        {
            if (!takesPart(s) || !(weights[static_cast<std::size_t>(s)] > 0.0001f))
                continue;
            AnimationState& state = *m_States[static_cast<std::size_t>(s)];
            writer.Add(state.GetBoundCurves()[b], state.GetWrappedTime(), weights[static_cast<std::size_t>(s)]);
            any = true;
        }
        // Writing without a contribution would overwrite the target with the empty sum.
        if (any)
            writer.Write();
    }
}

// Adds each additive state's change since its curve's first key on top of the value now in the
// target, so it has to run after the normal blend. Bindings other than transforms are skipped.
void Animation::SampleAdditive()
{
    ScratchArray<AnimationState*> additive(m_States.size());
    int count = 0;
    for (AnimationState* state : m_States)
        if (IsStatePlaying(*state) && state->GetBlendMode() == kAnimationBlendModeAdditive &&
            state->GetBoundCurves() != nullptr)
            additive[static_cast<std::size_t>(count++)] = state;
    if (count == 0)
        return;
    for (std::size_t b = 0; b < m_Bindings.curves.size(); ++b)
    {
        const BoundCurve& bound = m_Bindings.curves[b];
        const std::uint32_t type = BindingTypeOf(bound.type);
        if (!IsTransformBinding(type))
            continue;
        bool any = false;
        if (type == kBindTransformRotation)
        {
            Quaternionf& target = *static_cast<Quaternionf*>(bound.target);
            Quaternionf r = target;
            for (int s = 0; s < count; ++s)
            {
                AnimationState& state = *additive[static_cast<std::size_t>(s)];
                auto* curve = static_cast<AnimationCurveQuat*>(state.GetBoundCurves()[b]);
                if (curve == nullptr)
                    continue;
                // Clamped, so that an additive state never adds more than its full change.
                const float w = std::clamp(state.GetWeight(), 0.0f, 1.0f);
                // Undoing the first key's rotation leaves the turn made since then. Blending it
                // from identity by the weight gives a partial turn, and multiplying on the right
                // applies it in the target's local frame.
                Quaternionf delta =
                    QuaternionMultiply(Conjugate(curve->GetKey(0).value), curve->Evaluate(state.GetWrappedTime()));
                delta = QuaternionLerp(Quaternionf::identity, delta, w);
                r = QuaternionMultiply(r, delta);
                any = true;
            }
            if (any)
                target = NormalizeQuaternionSafe(r);
            continue;
        }
        Vector3f& target = *static_cast<Vector3f*>(bound.target);
        Vector3f v = target;
        for (int s = 0; s < count; ++s)
        {
            AnimationState& state = *additive[static_cast<std::size_t>(s)];
            auto* curve = static_cast<AnimationCurveVec3*>(state.GetBoundCurves()[b]);
            if (curve == nullptr)
                continue;
            const float w = std::clamp(state.GetWeight(), 0.0f, 1.0f);
            // With a first key of 1, a current value of 3 and weight 0.5, this adds (3 - 1) * 0.5
            // = 1.
            v = v + (curve->Evaluate(state.GetWrappedTime()) - curve->GetKey(0).value) * w;
            any = true;
        }
        if (!any)
            continue;
        target = v;
        if (type == kBindTransformScale)
            static_cast<Transform*>(bound.component)->ReclassifyScale();
    }
}

void Animation::NotifyAnimatedTransforms()
{
    const int mask = m_Bindings.animatedMask | (m_AnimatePhysics ? 16 : 0);
    for (Transform* transform : m_Bindings.animatedTransforms)
        transform->SendTransformChanged(mask);
}

// ---- Bindings -------------------------------------------------------------------------

void Animation::UnregisterBoundComponents()
{
    if (NotificationManager* notifications = GetNotificationManager())
        notifications->RemoveObservers(kDestroyedComponent, this);
}

// Works in two passes. First the curves of all clips are gathered into one map and bound to their
// targets; then each state gets an array that is indexed like m_Bindings.curves and filled from
// its own clip.
void Animation::RebuildBindings()
{
    CurveBindingMap map(1024);
    int nextIndex = 0;
    for (AnimationState* state : m_States)
        if (state->GetClip() != nullptr)
            AddClipCurvesToBindingMap(map, *state->GetClip(), nextIndex);

    // Read before BindCurves or the reset below replaces the bindings it asks about.
    const bool hadBindings = !m_Bindings.curves.empty();
    GameObject* gameObject = GetGameObject();
    Transform* root = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (root != nullptr)
        GetCurveBinder().BindCurves(map, *root, m_Bindings);
    else
    {
        map.clear();
        m_Bindings = AnimationBindings();
    }

    // The old registrations go before new ones are made, so that none remains for a component that
    // is no longer bound.
    if (hadBindings)
        UnregisterBoundComponents();
    if (NotificationManager* notifications = GetNotificationManager())
    {
        std::vector<Object*> watched;
        // Many curves can drive one component, so each is registered once. The notice matters
        // because the bindings hold raw pointers into it.
        for (const BoundCurve& bound : m_Bindings.curves)
            if (bound.component != nullptr &&
                std::find(watched.begin(), watched.end(), bound.component) == watched.end())
            {
                watched.push_back(bound.component);
                notifications->AddObserver(kDestroyedComponent, &Animation::OnBoundComponentDestroyed, this,
                                           bound.component);
            }
    }

    for (AnimationState* state : m_States)
    {
        state->AllocateBoundCurves(static_cast<int>(map.size()));
        if (state->GetClip() != nullptr)
            BindClipCurvesToState(map, *state->GetClip(), m_Bindings, *state);
    }
    m_Dirty &= ~static_cast<std::uint32_t>(kRebindDirty);
    // The new bindings have no state masks yet; a count of 0 gets them computed.
    m_ActiveStateCount = 0;
}

// Drops every target pointer at once instead of picking out those of the destroyed component. The
// dirty bit makes the next SampleInternal bind afresh to what is left.
void Animation::ClearBindings()
{
    if (m_Bindings.curves.empty())
        return;
    UnregisterBoundComponents();
    m_Bindings.curves.clear();
    m_Bindings.materials.clear();
    m_Bindings.animatedTransforms.clear();
    m_Dirty |= kRebindDirty;
}

void Animation::OnBoundComponentDestroyed(Object*, Object* receiver)
{
    if (auto* animation = dynamic_cast<Animation*>(receiver))
        animation->ClearBindings();
}

// ---- Sampling without a component ------------------------------------------------------

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode)
{
    // Poses an object from one clip directly: each curve is bound, evaluated and written in turn,
    // with no states, weights or events.
    const float t = WrapAnimationTime(time, clip.GetRange(), wrapMode);
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    CurveBinder& binder = GetCurveBinder();
    auto bind = [&](const std::string& path, int classID, const char* attribute, const Object* script, void*& target,
                    std::uint32_t& type, Component*& component) {
        // Holds bare character pointers into the curve's strings, so it is built and used within
        // the one call.
        CurveID id;
        id.path = path.c_str();
        id.classID = classID;
        id.attribute = attribute;
        id.script = script;
        return binder.BindCurveFromRoot(id, *root, target, type, component);
    };
    auto tell = [](Component* component) {
        component->AwakeAfterLoad(AwakeMode::None);
        component->SetDirty();
    };
    void* target = nullptr;
    std::uint32_t type = kBindNone;
    Component* component = nullptr;
    // Curves with fewer than two keys are left out, here and in the loops below, and their targets
    // stay as they are.
    for (QuaternionCurve& curve : clip.GetRotationCurves())
        if (curve.curve.GetKeyCount() >= 2 && bind(curve.path, 4, "m_LocalRotation", nullptr, target, type, component))
        {
            *static_cast<Quaternionf*>(target) = NormalizeQuaternionSafe(curve.curve.Evaluate(t));
            tell(component);
        }
    // Positions and scales share a curve type, so one body serves both lists.
    for (int list = 0; list < 2; ++list)
        for (Vector3Curve& curve : list == 0 ? clip.GetPositionCurves() : clip.GetScaleCurves())
            if (curve.curve.GetKeyCount() >= 2 &&
                bind(curve.path, 4, list == 0 ? "m_LocalPosition" : "m_LocalScale", nullptr, target, type, component))
            {
                *static_cast<Vector3f*>(target) = curve.curve.Evaluate(t);
                if (type == kBindTransformScale)
                    static_cast<Transform*>(component)->ReclassifyScale();
                tell(component);
            }
    // Serves as a one-slot table that is refilled for each material curve, so that WriteMaterial
    // can be reused without full bindings.
    AnimationBindings materials;
    for (FloatCurve& curve : clip.GetFloatCurves())
    {
        if (curve.curve.GetKeyCount() < 2 ||
            !bind(curve.path, curve.classID, curve.attribute.c_str(), curve.script.Resolve(), target, type, component))
            continue;
        const float v = curve.curve.Evaluate(t);
        if (BindingTypeOf(type) == kBindFloat)
        {
            *static_cast<float*>(target) = v;
            tell(component);
        }
        else if (BindingTypeOf(type) == kBindBool)
        {
            *static_cast<bool*>(target) = v > 0.001f || v < -0.001f;
            tell(component);
        }
        else if (IsMaterialBinding(type))
        {
            // For a material binding, the target carries the material index and the component is
            // its renderer.
            materials.materials.assign(
                1, BoundMaterial{static_cast<int>(reinterpret_cast<std::intptr_t>(target)), component});
            // The null target reads back as index 0, the slot just filled.
            BoundCurve bound{nullptr, type, 0, component};
            BindingWriter::WriteMaterial(materials, bound, v);
        }
    }
}
