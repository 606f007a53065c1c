/*
 * Plays, cross-fades, blends and queues animation clips through a list of states owned by the
 * component. The states are built from the clip list on first use; playback calls then set
 * weights, fades and flags on them, and changes to the list raise dirty flags for later rebinding
 * and sorting. Queued plays run on clones, which live in the same state list while the queue
 * points at them. Whether the component sits in an update list of the manager is decided in one
 * place from the world, enabled, active and visibility state, the last of these fed by renderers
 * it listens to.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/RenderRegistry/RendererComponentAccess.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(Animation)
IMPLEMENT_OBJECT_SERIALIZE(Animation)

namespace
{
const char* const kAnimationSourceFile = "..\\..\\Runtime\\Animation\\Animation";

void LogFromAnimation(const std::string& text, int mode, Animation& context)
{
    LogMessageString(text, 0, kAnimationSourceFile, 0, mode, &context);
}
} // namespace

Animation::Animation(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode), m_ManagerNode(this)
{
}

Animation::~Animation()
{
    if (AnimationManager* manager = GetAnimationManager())
        manager->Remove(*this);
    // Also covers the case without a manager, where nothing above has taken the node out of its
    // list.
    m_ManagerNode.RemoveFromList();
    // The renderers hold a pointer to this component as their listener, which must be cleared
    // before the component is gone.
    if (RendererComponentAccess* renderers = GetRendererComponentAccess())
        for (Object* renderer : m_CullingRenderers)
            renderers->SetVisibilityListener(*renderer, nullptr);
    m_CullingRenderers.clear();
    ClearBindings();
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    // Retired states have already left m_States, so none of them is deleted twice.
    for (AnimationState* state : m_RetiredStates)
        delete state;
    m_RetiredStates.clear();
}

void Animation::InitializeClass()
{
    InstallAnimationClipCallback();
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

double Animation::CurrentTime() const
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// The clip's own mode wins unless it is the default one. This holds only when a state is made: a
// later SetWrapMode overwrites the mode of the existing states, whatever their clips say.
int Animation::WrapModeForClip(const AnimationClip& clip) const
{
    return clip.GetWrapMode() == kWrapModeDefault ? m_WrapMode : clip.GetWrapMode();
}

void Animation::LogNotFound(const std::string& name)
{
    LogFromAnimation("The animation state " + name +
                         " could not be played because it couldn't be found!\nPlease attach an animation clip with the "
                         "name '" +
                         name + "' or call this function only for existing animations.",
                     kLogModeError, *this);
}

void Animation::LogNotAttached(const AnimationState& state)
{
    LogFromAnimation("The animation state " + state.GetName() +
                         " could not be played because it is not attached to the animation component!\nYou have to "
                         "provide an animation state that is attached to the same animation component.",
                     kLogModeError, *this);
}

// ---- Wake, activation, manager membership --------------------------------------------

void Animation::AwakeAfterLoad(AwakeMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // Without states there is nothing to cull yet; BuildAnimationStates sets culling up itself
    // once it has made them.
    if (!m_States.empty())
        SetupVisibilityCulling();
    GameObject* gameObject = GetGameObject();
    if (m_PlayAutomatically && (static_cast<int>(mode) & 1) != 0 && gameObject != nullptr && gameObject->IsActive() &&
        IsWorldPlaying())
        PlayDefaultAnimation(kStopAll);
}

void Animation::Activate(int mode)
{
    Behaviour::Activate(mode);
    if (m_PlayAutomatically && IsWorldPlaying())
        PlayDefaultAnimation(kStopAll);
}

void Animation::Deactivate(int mode)
{
    // Stays in its manager list: with every state stopped its steps do nothing.
    if (mode != 1)
    {
        Stop();
        ClearBindings();
    }
}

// Decides the membership anew on each call. The component is taken out first and added back only
// if the conditions hold, so this is also how a component that has become invisible leaves its
// list.
void Animation::AddToManager()
{
    AnimationManager* manager = GetAnimationManager();
    if (manager == nullptr)
        return;
    manager->Remove(*this);
    GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    if (IsWorldPlaying())
    {
        // An empty state list keeps the component out, so whoever creates the first states has to
        // call this again afterwards.
        if (GetEnabled() && (m_Visible || !m_AnimateOnlyIfVisible) && active && !m_States.empty())
            manager->Add(*this, m_AnimatePhysics);
    }
    else if (active)
    {
        // Outside a playing world only the active object counts: enabled state, visibility, states
        // and the physics setting are ignored.
        manager->Add(*this, false);
    }
}

void Animation::RemoveFromManager()
{
    if (AnimationManager* manager = GetAnimationManager())
        manager->Remove(*this);
    m_ManagerNode.RemoveFromList();
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    SetDirty();
    m_AnimatePhysics = animatePhysics;
    // Only a component already in a list is moved. One outside picks up the new setting at its
    // next AddToManager.
    if (m_ManagerNode.IsInList())
        if (AnimationManager* manager = GetAnimationManager())
            manager->Add(*this, animatePhysics);
}

void Animation::SetAnimateOnlyIfVisible(bool onlyIfVisible)
{
    m_AnimateOnlyIfVisible = onlyIfVisible;
    if (!m_States.empty())
    {
        // This may switch m_AnimateOnlyIfVisible off again, when a renderer below already has
        // another listener.
        SetupVisibilityCulling();
        // Culling turned off lets an animation that waited for visibility play again.
        if (!onlyIfVisible)
            AddToManager();
    }
    SetDirty();
}

void Animation::SetPlayAutomatically(bool play)
{
    m_PlayAutomatically = play;
    SetDirty();
}

void Animation::SetClip(AnimationClip* clip)
{
    SetClipReference(PPtr<AnimationClip>(clip));
}

void Animation::SetClipReference(PPtr<AnimationClip> clip)
{
    m_Animation = clip;
    SetDirty();
}

void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    // Reaches queued clones too, and replaces modes that came from the clips themselves.
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
    SetDirty();
}

// ---- Visibility culling -------------------------------------------------------------

void Animation::SetupVisibilityCulling()
{
    RendererComponentAccess* renderers = GetRendererComponentAccess();
    auto release = [&] {
        if (renderers != nullptr)
            for (Object* renderer : m_CullingRenderers)
                renderers->SetVisibilityListener(*renderer, nullptr);
        m_CullingRenderers.clear();
    };
    // Has to come before the walk: a listener left from an earlier setup would be this component
    // itself, and the walk would take it for a conflict.
    release();
    GameObject* gameObject = GetGameObject();
    Transform* root = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (!m_AnimateOnlyIfVisible || root == nullptr)
        return;
    std::vector<Transform*> pending{root};
    int visited = 0;
    // Bounds the walk by the number of live transforms, so that a loop in the hierarchy cannot
    // keep it going forever.
    const int limit = Transform::GetLiveTransformCount();
    while (!pending.empty() && visited++ <= limit)
    {
        Transform* transform = pending.back();
        pending.pop_back();
        // Without renderer access this stays null, which is why the tests below may use the access
        // pointer once a renderer is found.
        Object* renderer = renderers != nullptr && transform->GetGameObject() != nullptr
                               ? renderers->FindRenderer(*transform->GetGameObject())
                               : nullptr;
        if (renderer != nullptr && renderers->GetVisibilityListener(*renderer) != nullptr)
        {
            // Another component already culls by this renderer.
            m_AnimateOnlyIfVisible = false;
            continue;
        }
        if (renderer != nullptr)
        {
            m_CullingRenderers.push_back(renderer);
            renderers->SetVisibilityListener(*renderer, this);
        }
        // Pushed last to first, so the first child is popped first and the walk goes depth-first
        // in child order.
        for (int i = transform->GetChildCount() - 1; i >= 0; --i)
            if (Transform* child = transform->GetChild(i))
                pending.push_back(child);
    }
    if (m_AnimateOnlyIfVisible)
    {
        // With no renderers found the component counts as not visible, and in a playing world it
        // then stays out of the update lists.
        RecomputeVisibility();
        return;
    }
    release();
    LogFromAnimation(std::string("Multiple visibility culling animations in the same hierarchy, animation culling for "
                                 "animation component in ") +
                         GetName() + " will be turned off.",
                     kLogModeLog, *this);
    // With culling off, visibility no longer matters to AddToManager, so a component that was held
    // back can enter its list now.
    AddToManager();
}

void Animation::RecomputeVisibility()
{
    bool visible = false;
    if (RendererComponentAccess* renderers = GetRendererComponentAccess())
        for (Object* renderer : m_CullingRenderers)
            visible = visible || renderers->IsVisible(*renderer);
    SetVisible(visible);
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsWorldPlaying())
        return;
    // Must be read before AddToManager, which removes and re-adds the node. A component that has
    // just entered the list is updated at once, so its pose does not lag behind the current time
    // until the manager's next step.
    const bool wasInList = m_ManagerNode.IsInList();
    AddToManager();
    if (!wasInList && m_ManagerNode.IsInList())
        UpdateAnimation(CurrentTime());
}

void Animation::OnRendererBecameVisible()
{
    SetVisible(true);
}

void Animation::OnRendererBecameInvisible()
{
    // Another renderer may still be visible, so all of them are asked. In the opposite case one
    // visible renderer is enough and no check is needed.
    RecomputeVisibility();
}

void Animation::OnRendererDestroyed(Object& renderer)
{
    RemoveCullingRenderer(renderer);
}

void Animation::RemoveCullingRenderer(Object& renderer)
{
    auto found = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), &renderer);
    if (found == m_CullingRenderers.end())
        return;
    *found = m_CullingRenderers.back();
    // The last entry has filled the gap, which changes the order of the list; no code here depends
    // on that order.
    m_CullingRenderers.pop_back();
}

// ---- States -----------------------------------------------------------------------------

void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    const double now = CurrentTime();
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = entry.Resolve();
        if (clip == nullptr)
            continue;
        auto* state = new AnimationState();
        m_States.push_back(state);
        state->Init(clip->GetName(), clip, now, WrapModeForClip(*clip), false);
    }
    SetupVisibilityCulling();
    // The new states have no bound curves of their own yet, so a rebind is requested.
    m_Dirty |= kRebindDirty;
    // Comes after the loop because a playing world admits only components that have states.
    AddToManager();
}

// The first state of that name wins. Nothing is built here, so before the first build the answer
// is null for every name.
AnimationState* Animation::FindStateNoBuild(const std::string& name) const
{
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    return FindStateNoBuild(name);
}

// Compares pointers only and never reads the state.
bool Animation::IsOwnState(const AnimationState* state) const
{
    return std::find(m_States.begin(), m_States.end(), state) != m_States.end();
}

// Takes the state out of the state list, the queue and the active slots before freeing it, since
// all three hold plain pointers. The caller must not use the state afterwards, even where its
// deletion is put off.
void Animation::DeleteState(AnimationState* state)
{
    m_States.erase(std::remove(m_States.begin(), m_States.end(), state), m_States.end());
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [&](const QueuedAnimation& entry) { return entry.state == state; }),
                  m_Queue.end());
    for (AnimationState*& active : m_ActiveStates)
        if (active == state)
            active = nullptr;
    // The slots now may have gaps, so the count is dropped to zero rather than left covering null
    // entries; the resort flag is raised below.
    m_ActiveStateCount = 0;
    // Clones share their bound curves with the state they were made from: a clone of a
    // deleted state gets its own slots at the next rebind.
    if (state->HasFlag(AnimationState::kOwnsBoundCurves))
        for (AnimationState* other : m_States)
            if (other->GetBoundCurves() == state->GetBoundCurves())
                other->FreeBoundCurves();
    m_Dirty |= kRebindDirty | kResortDirty;
    if (m_UpdateDepth > 0)
    {
        // The state may be firing the event that removed it: freed after the walk.
        state->SetFlag(AnimationState::kEnabled, false);
        // Still owned by this component: DeleteRetiredStates or the destructor frees it.
        m_RetiredStates.push_back(state);
        return;
    }
    delete state;
}

// Call only when no update walk is running, as a walk may still hold pointers to these states.
void Animation::DeleteRetiredStates()
{
    for (AnimationState* state : m_RetiredStates)
        delete state;
    m_RetiredStates.clear();
}

// A plain play is a cross-fade of length 0, which CrossFadeState carries out at once. The result
// is true even for an unknown name, which is only logged.
bool Animation::Play(const std::string& name, int playMode)
{
    if (playMode == kPlayQueuedRequest)
        QueueCrossFade(name, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFade(name, 0.0f, playMode);
    return true;
}

void Animation::CrossFade(const std::string& name, float fadeLength, int playMode)
{
    if (AnimationState* state = GetState(name))
        CrossFadeState(*state, fadeLength, playMode, true);
    else
        LogNotFound(name);
}

void Animation::Blend(const std::string& name, float targetWeight, float fadeLength)
{
    if (AnimationState* state = GetState(name))
        BlendState(*state, targetWeight, fadeLength);
    else
        LogNotFound(name);
}

AnimationState* Animation::QueueCrossFade(const std::string& name, float fadeLength, int queueMode, int playMode)
{
    if (AnimationState* state = GetState(name))
        return QueueState(*state, fadeLength, queueMode, playMode);
    LogNotFound(name);
    return nullptr;
}

// Brings the target to weight 1 and the other states of its layer, or of every layer with
// kStopAll, to 0. With a target on layer 0 and a length of 0.3, the other states of layer 0 fade
// out over 0.3 while layer 1 plays on, unless kStopAll is set. Lengths up to 0.001 switch
// immediately instead of fading.
void Animation::CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool dropQueued)
{
    const bool all = (playMode & kStopAll) != 0;
    for (AnimationState* state : m_States)
    {
        if (!all && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            if (fadeLength > 0.001f)
                state->SetupFade(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetFadeOutLength(fadeLength);
        }
        else if (fadeLength > 0.001f)
        {
            state->SetupFade(0.0f, fadeLength, true);
        }
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    if (dropQueued)
    {
        // Waiting clones in the affected layers are cancelled, or they would start later over the
        // new animation. The index moves on only when nothing is erased, as erasing brings the
        // next entry to the same place.
        for (std::size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].state;
            if (all || clone->GetLayer() == target.GetLayer())
            {
                clone->Stop();
                clone->MarkQueuedClone();
                // The clone stays in m_States, marked for deletion; only its queue entry goes away
                // here.
                clone->SetDeletePending();
                m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
            }
            else
            {
                ++i;
            }
        }
    }
    if (!IsOwnState(&target))
        LogNotAttached(target);
}

// Changes the target alone: other states keep their weights, unlike in a cross-fade. A state of
// another component is refused before anything is touched.
void Animation::BlendState(AnimationState& target, float targetWeight, float fadeLength)
{
    if (!IsOwnState(&target))
    {
        LogNotAttached(target);
        return;
    }
    target.SetEnabled(true);
    target.SetupFade(targetWeight, fadeLength, false);
    target.SetFadeOutLength(fadeLength);
}

// Makes a second state for the same clip, so a queued play does not disturb the original while
// that is still running. A clone of "walk" is named "walk - Queued Clone" and keeps "walk" as its
// parent name, by which it is found later. Returns null for a state this component does not own.
AnimationState* Animation::CloneStateForQueue(AnimationState& state)
{
    BuildAnimationStates();
    if (!IsOwnState(&state))
        return nullptr;
    auto* clone = new AnimationState();
    clone->Init(state.GetName() + " - Queued Clone", state.GetClip(), CurrentTime(), state.GetWrapMode(), true);
    clone->SetParentName(state.GetName());
    clone->SetLayer(state.GetLayer());
    // The clone uses the bound curves of its source, so only a resort is requested below and no
    // rebind.
    clone->ShareBoundCurves(state);
    clone->SetOwnerDirtyMask(0);
    m_States.push_back(clone);
    m_Dirty |= kResortDirty;
    return clone;
}

AnimationState* Animation::QueueState(AnimationState& state, float fadeLength, int queueMode, int playMode)
{
    AnimationState* clone = CloneStateForQueue(state);
    if (clone == nullptr)
    {
        LogNotAttached(state);
        return nullptr;
    }
    clone->MarkQueuedClone();
    // On this path the clone starts now and is not in m_Queue, so the dropping of queued plays
    // cannot cancel it.
    if (queueMode != kCompleteOthers)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

// Looks for the default clip by identity, not by name, and plays the first state that uses it. A
// missing default clip returns false silently, while a clip that is absent from the states is
// logged.
bool Animation::PlayDefaultAnimation(int playMode)
{
    AnimationClip* clip = m_Animation.Resolve();
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    for (AnimationState* state : m_States)
    {
        if (state->GetClip() != clip)
            continue;
        if (playMode == kPlayQueuedRequest)
            QueueState(*state, 0.0f, kCompleteOthers, kStopSameLayer);
        else
            CrossFadeState(*state, 0.0f, playMode, true);
        return true;
    }
    LogFromAnimation("Default clip could not be found in attached animations list.", kLogModeLog, *this);
    return false;
}

// Waiting clones leave the queue as delete pending: kept, a PlayQueued followed by Stop
// would grow the state list without bound.
void Animation::Stop()
{
    // Clones are in m_States too, so waiting ones are stopped here before their queue entries go.
    for (AnimationState* state : m_States)
        state->Stop();
    for (QueuedAnimation& entry : m_Queue)
        entry.state->SetDeletePending();
    m_Queue.clear();
}

void Animation::StopByName(const std::string& name)
{
    for (AnimationState* state : m_States)
    {
        // A clone's own name carries a suffix, so clones are matched by parent name: "walk" stops
        // the state "walk" and the clones made from it.
        const bool match = state->IsClone() ? state->GetParentName() == name : state->GetName() == name;
        if (match)
            state->Stop();
    }
    for (std::size_t i = 0; i < m_Queue.size();)
    {
        // The queue holds nothing but clones, so the parent name is the only one to compare.
        if (m_Queue[i].state->GetParentName() == name)
        {
            m_Queue[i].state->SetDeletePending();
            m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            ++i;
        }
    }
}

// Moves the time of every state, clones included, without starting or stopping any.
void Animation::RewindAll()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0f);
}

void Animation::Rewind(const std::string& name)
{
    if (m_States.empty())
        return;
    // Matches a state's own name, so a queued clone of it keeps its time.
    if (AnimationState* state = FindStateNoBuild(name))
        state->SetTime(0.0f);
}

bool Animation::IsPlaying()
{
    for (AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

bool Animation::IsPlayingState(const std::string& name)
{
    BuildAnimationStates();
    // A playing clone counts as its parent: after a queued "walk" has started, asking for "walk"
    // gives true.
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled())
            continue;
        if (state->IsClone() ? state->GetParentName() == name : state->GetName() == name)
            return true;
    }
    return false;
}

// ---- Clips --------------------------------------------------------------------------

void Animation::AddClip(AnimationClip& source, const std::string& newName, int firstFrame, int lastFrame,
                        bool addLoopFrame)
{
    const bool hasRange = firstFrame != kNoFirstFrame || lastFrame != kNoLastFrame;
    AnimationClip* clip = &source;
    // Renaming or cropping happens on a copy, so the caller's clip stays as it was. Adding "walk"
    // as "walk" without a range uses the source itself; adding frames 10 to 20 as "step" makes a
    // new clip of that name.
    if (hasRange || addLoopFrame || newName != source.GetName())
    {
        clip = static_cast<AnimationClip*>(
            CreateObjectOfClass(AnimationClip::kClassID, 0, nullptr, ObjectCreationMode::Registered));
        CopySerializedData(source, *clip);
        clip->SetName(newName.c_str());
        if (hasRange || addLoopFrame)
            clip->CropToFrameRange(firstFrame, lastFrame, addLoopFrame);
    }
    bool replaced = false;
    // An entry of the same name is replaced in its place, so the list does not grow.
    for (PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* existing = entry.Resolve();
        if (existing != nullptr && newName == existing->GetName())
        {
            entry = PPtr<AnimationClip>(clip);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));
    // Before the first build the list entry is enough: BuildAnimationStates will make the state
    // from it.
    if (m_States.empty())
        return;
    m_Dirty |= kRebindDirty;
    // The old state has to leave first. With both in the list, a search by name would return
    // whichever comes first, which is the old one.
    if (AnimationState* old = FindStateNoBuild(newName))
        DeleteState(old);
    auto* state = new AnimationState();
    m_States.push_back(state);
    state->Init(newName, clip, CurrentTime(), WrapModeForClip(*clip), false);
}

void Animation::RemoveClip(AnimationClip& clip)
{
    const std::size_t before = m_Animations.size();
    // Goes from the back, so erasing an entry does not shift those still to be visited. Duplicate
    // entries of the clip are all removed.
    for (std::size_t i = m_Animations.size(); i-- > 0;)
        if (m_Animations[i].Resolve() == &clip)
            m_Animations.erase(m_Animations.begin() + static_cast<std::ptrdiff_t>(i));
    if (m_Animations.size() == before)
        return;
    // Collected first, since DeleteState erases from m_States and would break a loop running over
    // it. Queued clones use the same clip and are deleted along with their source.
    std::vector<AnimationState*> doomed;
    for (AnimationState* state : m_States)
        if (state->GetClip() == &clip)
            doomed.push_back(state);
    for (AnimationState* state : doomed)
        DeleteState(state);
    m_Dirty |= kRebindDirty;
}

void Animation::RemoveClipByName(const std::string& name)
{
    const std::size_t before = m_Animations.size();
    for (std::size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* clip = m_Animations[i].Resolve();
        if (clip != nullptr && name == clip->GetName())
            m_Animations.erase(m_Animations.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Without a matching clip in the list the states are left alone, even one that bears this
    // name.
    if (m_Animations.size() == before)
        return;
    std::vector<AnimationState*> doomed;
    // Clones are passed over here, unlike in RemoveClip. When their source owned the shared
    // curves, DeleteState frees the clones' hold on them and the rebind supplies new ones.
    for (AnimationState* state : m_States)
        if (!state->IsClone() && state->GetName() == name)
            doomed.push_back(state);
    for (AnimationState* state : doomed)
        DeleteState(state);
    m_Dirty |= kRebindDirty;
}
