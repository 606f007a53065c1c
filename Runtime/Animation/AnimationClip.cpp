/*
 * Stores a clip's rotation, position, scale and float curves with its events, and handles their
 * editing, cropping, time ranges and serialization. Edits such as SetCurve and AddEvent end in
 * ClipWasModified, which drops both cached ranges and then calls one global callback with the clip
 * and its user list. Transfer reads the curves, rebuilds rotations from compressed records when
 * the flag says so, and repairs key order last; AwakeAfterLoad then clears the ranges and sends
 * the same notice. Rotation, position and scale are looked up by path, float curves by path,
 * class, attribute and script.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimationCurveUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Scalar.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeConversions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SharedArrayBlock.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

IMPLEMENT_OBJECT_CLASS(AnimationClip)

namespace
{
// Field flag of the compression flag in the stored tree.
constexpr std::uint32_t kCompressedFieldFlag = 0x10;
// A report of this mode counts as a warning (LogKindFromMode).
constexpr int kWarningLogMode = 0x1000;

// Shared by all clips and null until SetClipChangedCallback runs, so each use tests it first.
AnimationClip::ClipChangedCallback gClipChangedCallback = nullptr;

// The inverted pair doubles as the "not computed" mark. A clip with no curves and no events ends
// with the same pair, so its range is worked out again on each call, which costs next to nothing.
bool IsUncomputed(const AnimationClip::Range& range)
{
    return range.first == kInfinity && range.second == -kInfinity;
}

// Gives the first match or null. The pointer aims into the vector, so it is invalid once a record
// is added or erased.
template <class Record>
Record* FindByPath(std::vector<Record>& records, const std::string& path)
{
    for (Record& record : records)
    {
        if (record.path == path)
            return &record;
    }
    return nullptr;
}

// Removes the first match only and keeps the order of the others. The result tells the caller
// whether anything changed.
template <class Record>
bool EraseByPath(std::vector<Record>& records, const std::string& path)
{
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.path == path; });
    if (found == records.end())
        return false;
    records.erase(found);
    return true;
}

// The component a property's last character names: x, y, z (and w for rotations).
int ComponentOfProperty(const std::string& property, bool rotation)
{
    // back() on an empty string is undefined, hence the test. "m_LocalRotation.w" gives 3,
    // "m_LocalScale.w" gives -1, and a whole name such as "m_LocalPosition" ends in 'n' and also
    // gives -1.
    const char last = property.empty() ? '\0' : property.back();
    switch (last)
    {
    case 'x':
        return 0;
    case 'y':
        return 1;
    case 'z':
        return 2;
    case 'w':
        return rotation ? 3 : -1;
    default:
        return -1;
    }
}

bool BeginsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

// Widens the range and never narrows it. Starting from the inverted pair, curves over 0 to 1 and
// 0.5 to 3 give 0 to 3; an empty list leaves the range as it was.
template <class Records>
void ExtendRange(const Records& records, AnimationClip::Range& range, bool withWrap)
{
    for (const auto& record : records)
    {
        const AnimationClip::Range curveRange = withWrap ? record.curve.GetRangeWithWrap() : record.curve.GetRange();
        range.first = std::min(range.first, curveRange.first);
        range.second = std::max(range.second, curveRange.second);
    }
}

template <class Curve>
void CropCurve(Curve& curve, int first, int last, float rate, bool loop)
{
    curve.CropToFrameRange(first, last, rate);
    curve.SetPostWrapMode(kWrapModeOnce);
    curve.SetPreWrapMode(kWrapModeOnce);
    // Both ends are kept frames, so 10 to 20 passes 11. Widening to 64 bits before the subtraction
    // matters for the full int range, where -2147483648 to 2147483647 gives 4294967296, too large
    // for an int.
    if (loop)
        curve.AppendLoopKey(static_cast<std::int64_t>(last) - first + 1, rate);
}

// Evaluation needs keys in ascending time. Keys read from a file may hold non-finite
// times or come out of order: the first are dropped and the rest sorted stably (as a
// script's key list is), each repair reported once per curve.
//
// `inOrder` is what the curve's own check answered; a well-formed curve, just read, needs
// nothing more (its cache was invalidated by the read).
template <class Curve>
void RepairKeys(Curve& curve, bool inOrder, const AnimationClip& clip, const std::string& path)
{
    if (inOrder)
        return;
    typedef typename Curve::Keyframe Key;
    typename Curve::KeyframeContainer& keys = curve.GetKeysForEditing();
    bool nonFinite = false;
    bool unsorted = false;
    // Starting at minus infinity keeps the first finite key from counting as out of order.
    float previous = -std::numeric_limits<float>::infinity();
    for (const Key& key : keys)
    {
        if (!std::isfinite(key.time))
            nonFinite = true;
        else
        {
            // Only finite times are compared with each other. For times 0, NaN, 2, 1 the NaN sets
            // nonFinite and leaves previous at 0, then 1 < 2 sets unsorted. Equal times count as
            // ordered.
            unsorted = unsorted || key.time < previous;
            previous = key.time;
        }
    }
    if (nonFinite)
    {
        // Must come before the sort: a NaN compares false with everything, which breaks the strict
        // ordering that stable_sort requires.
        keys.erase(std::remove_if(keys.begin(), keys.end(), [](const Key& key) { return !std::isfinite(key.time); }),
                   keys.end());
        QUARN_REPORT("Animation clip '" + std::string(clip.GetName()) + "': the curve of '" + path +
                         "' has keys whose time is not a finite number; they were dropped.",
                     kWarningLogMode, __LINE__, const_cast<AnimationClip*>(&clip));
    }
    if (unsorted)
    {
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
        QUARN_REPORT("Animation clip '" + std::string(clip.GetName()) + "': the curve of '" + path +
                         "' has keys out of time order; they were sorted.",
                     kWarningLogMode, __LINE__, const_cast<AnimationClip*>(&clip));
    }
    // The keys were edited directly through the container, so anything the curve cached from the
    // old ones has to go.
    curve.InvalidateCache();
}

// Lends one shared block to a native fast reader for the key arrays of one clip, from
// Begin (sized by the bytes left then) to End. Other transfers do nothing with it.
template <class TransferFunction>
class KeyBlockForRead
{
public:
    explicit KeyBlockForRead(TransferFunction& transfer) : m_Transfer(transfer) {}
    // A copy would restore the reader and release the same block a second time.
    KeyBlockForRead(const KeyBlockForRead&) = delete;
    KeyBlockForRead& operator=(const KeyBlockForRead&) = delete;
    // Ends the loan on any way out of the scope, so the reader is not left with this block after
    // the guard is gone.
    ~KeyBlockForRead() { End(); }

    // May be called again while a block is lent; the second call then does nothing. Without a
    // block, because no bytes remain or creation fails, the read goes on with the reader as it
    // was.
    void Begin()
    {
        // For transfer types without SetArrayBlock the body is discarded at compile time, so the
        // calls inside need not exist there.
        if constexpr (kLendsArrays)
        {
            // The reader that swaps bytes fills key arrays element by element, never in place.
            if (m_Block != nullptr || m_Transfer.ConvertEndianess())
                return;
            const std::int64_t remaining = m_Transfer.GetCachedReader().GetRemainingBytes();
            if (remaining <= 0)
                return;
            m_Block = SharedArrayBlock::Create(static_cast<std::size_t>(remaining));
            if (m_Block == nullptr)
                return;
            m_Previous = m_Transfer.GetArrayBlock();
            m_Transfer.SetArrayBlock(m_Block);
        }
    }

    // The curves hold their own references; the block goes with the last of them.
    void End()
    {
        if constexpr (kLendsArrays)
        {
            if (m_Block == nullptr)
                return;
            // The earlier block goes back before the release, so the reader never points at a
            // block this guard has let go. The exchange leaves m_Block null, which makes a second
            // End harmless.
            m_Transfer.SetArrayBlock(m_Previous);
            std::exchange(m_Block, nullptr)->Release();
        }
    }

private:
    // True when the transfer type has a SetArrayBlock that accepts a null pointer; the type itself
    // decides, with no list of readers to maintain.
    static constexpr bool kLendsArrays = requires(TransferFunction& t) { t.SetArrayBlock(nullptr); };

    TransferFunction& m_Transfer;
    // The guard's own reference, held from Begin to End; null means nothing is lent.
    SharedArrayBlock* m_Block = nullptr;
    // What the reader used before Begin. It is only put back, never released here.
    SharedArrayBlock* m_Previous = nullptr;
};
} // namespace

AnimationClip::AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

// Passes null in place of the clip, since the object is going away. The callback has to run before
// Clear, while the user list is still filled.
AnimationClip::~AnimationClip()
{
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(nullptr, m_Users);
    m_Users.Clear();
}

void AnimationClip::InitializeClass()
{
    // Transfer asks for m_Compressed only; the rename lets data stored under m_UseCompression
    // reach the same field.
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
}

// Replaces any earlier callback; null turns the notices off.
void AnimationClip::SetClipChangedCallback(ClipChangedCallback callback)
{
    gClipChangedCallback = callback;
}

void AnimationClip::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Ranges computed before the load describe the old curves, so they are dropped before the
    // callback can ask for them.
    ClearRangeCache();
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(this, m_Users);
}

// Both ranges derive from the same curves and events, so they are always reset together.
void AnimationClip::ClearRangeCache()
{
    m_CachedRange = {kInfinity, -kInfinity};
    m_CachedRangeWithWrap = {kInfinity, -kInfinity};
}

// The cache is cleared first so that a callback asking for a range gets one computed from the new
// data. With markDirty false the users are still told, but SetDirty is not called.
void AnimationClip::ClipWasModified(bool markDirty)
{
    ClearRangeCache();
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(this, m_Users);
    if (markDirty)
        SetDirty();
}

// Computed on first request and kept until ClearRangeCache. A clip without curves and events
// returns the inverted pair (infinity, -infinity), so a caller should not assume first <= second.
AnimationClip::Range AnimationClip::GetRange()
{
    if (!IsUncomputed(m_CachedRange))
        return m_CachedRange;
    Range range{kInfinity, -kInfinity};
    ExtendRange(m_RotationCurves, range, false);
    ExtendRange(m_PositionCurves, range, false);
    ExtendRange(m_ScaleCurves, range, false);
    ExtendRange(m_FloatCurves, range, false);
    // Looking at the first and last event is enough only while m_Events is in time order, which
    // AddEvent preserves. Curves over 0 to 1 with a last event at 1.5 give 0 to 1.5.
    if (!m_Events.empty())
    {
        range.first = std::min(range.first, m_Events.front().time);
        range.second = std::max(range.second, m_Events.back().time);
    }
    m_CachedRange = range;
    return range;
}

// Works like GetRange but asks each curve for its range with wrap, so it needs a cache of its own.
// Events count the same in both.
AnimationClip::Range AnimationClip::GetRangeWithWrap()
{
    if (!IsUncomputed(m_CachedRangeWithWrap))
        return m_CachedRangeWithWrap;
    Range range{kInfinity, -kInfinity};
    ExtendRange(m_RotationCurves, range, true);
    ExtendRange(m_PositionCurves, range, true);
    ExtendRange(m_ScaleCurves, range, true);
    ExtendRange(m_FloatCurves, range, true);
    if (!m_Events.empty())
    {
        range.first = std::min(range.first, m_Events.front().time);
        range.second = std::max(range.second, m_Events.back().time);
    }
    m_CachedRangeWithWrap = range;
    return range;
}

// A null curve removes, any other curve adds or replaces. Transform rotation, position and scale
// are kept as one combined curve per path, into which single components are merged; everything
// else is a float curve of its own.
void AnimationClip::SetCurve(const std::string& path, int classID, PPtr<Object> script, const std::string& property,
                             const AnimationCurve* curve)
{
    enum TransformList
    {
        kNone,
        kRotation,
        kPosition,
        kScale
    };
    TransformList list = kNone;
    if (classID == Transform::kClassID)
    {
        // Stored names and script names are both accepted, and testing the prefix lets
        // "m_LocalRotation.x" and "localRotation.x" reach the same list. A Transform property with
        // none of these prefixes falls through to the float curves.
        if (BeginsWith(property, "m_LocalRotation") || BeginsWith(property, "localRotation"))
            list = kRotation;
        else if (BeginsWith(property, "m_LocalPosition") || BeginsWith(property, "localPosition"))
            list = kPosition;
        else if (BeginsWith(property, "m_LocalScale") || BeginsWith(property, "localScale"))
            list = kScale;
    }

    if (list == kNone)
    {
        // All four parts form the key, so two scripts on one path may each animate a field of the
        // same name.
        const auto matches = [&](const FloatCurve& record) {
            return record.classID == classID && record.path == path && record.attribute == property &&
                   record.script == script;
        };
        const auto found = std::find_if(m_FloatCurves.begin(), m_FloatCurves.end(), matches);
        // Removing a curve that isn't there returns before ClipWasModified, so users get no
        // needless notice.
        if (curve == nullptr)
        {
            if (found == m_FloatCurves.end())
                return;
            m_FloatCurves.erase(found);
        }
        else if (found != m_FloatCurves.end())
            found->curve = *curve;
        else
        {
            FloatCurve record;
            record.path = path;
            record.attribute = property;
            record.classID = classID;
            record.script = script;
            record.curve = *curve;
            m_FloatCurves.push_back(std::move(record));
        }
        ClipWasModified(true);
        return;
    }

    if (curve == nullptr)
    {
        bool erased = false;
        if (list == kRotation)
        {
            // The four components share their keys in one quaternion curve, so one of them cannot
            // be taken out alone; only the whole name is accepted and the clip stays unchanged
            // otherwise.
            if (property != "m_LocalRotation" && property != "localRotation")
            {
                ErrorStringObject("Can't remove individual animation rotation curve " + property +
                                      " you must remove the entire animation curve with m_LocalRotation.",
                                  this);
                return;
            }
            erased = EraseByPath(m_RotationCurves, path);
        }
        else
        {
            Vector3Curves& curves = list == kPosition ? m_PositionCurves : m_ScaleCurves;
            const char* whole = list == kPosition ? "m_LocalPosition" : "m_LocalScale";
            const char* wholeScript = list == kPosition ? "localPosition" : "localScale";
            // Same rule as for rotations: "m_LocalScale" removes the record, "m_LocalScale.x" is
            // refused with an error.
            if (property != whole && property != wholeScript)
            {
                ErrorStringObject(std::string("Can't remove individual ") + (list == kPosition ? "position" : "scale") +
                                      " animation curve " + property +
                                      " you must remove the entire animation curve with " + whole + ".",
                                  this);
                return;
            }
            erased = EraseByPath(curves, path);
        }
        // Nothing is announced or marked dirty when the path had no curve.
        if (erased)
            ClipWasModified(true);
        return;
    }

    const int component = ComponentOfProperty(property, list == kRotation);
    if (list == kRotation)
    {
        QuaternionCurve* record = FindByPath(m_RotationCurves, path);
        if (record == nullptr)
        {
            m_RotationCurves.push_back(QuaternionCurve{path, AnimationCurveQuat()});
            // Taken after push_back, because growing the vector may move its records.
            record = &m_RotationCurves.back();
        }
        if (component != -1)
            MergeComponentCurve(*curve, component, record->curve);
    }
    else
    {
        Vector3Curves& curves = list == kPosition ? m_PositionCurves : m_ScaleCurves;
        Vector3Curve* record = FindByPath(curves, path);
        if (record == nullptr)
        {
            curves.push_back(Vector3Curve{path, AnimationCurveVec3()});
            record = &curves.back();
        }
        if (component != -1)
            MergeComponentCurve(*curve, component, record->curve);
    }
    if (component == -1)
        ErrorStringObject("Can't assign curve because " + property + " is not a valid Transform property.", this);
    ClipWasModified(true);
}

// Events, sample rate and wrap mode are kept.
void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    ClipWasModified(true);
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    // Finds the first event that is not earlier, which keeps the list sorted. A new event at 1
    // among 0, 1, 1, 2 goes to index 1, ahead of those with the same time.
    const auto position = std::lower_bound(m_Events.begin(), m_Events.end(), event.time,
                                           [](const AnimationEvent& existing, float t) { return existing.time < t; });
    m_Events.insert(position, event);
    ClipWasModified(false);
}

void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& record : m_RotationCurves)
        record.curve.EnsureQuaternionContinuity();
    // No time changes, so the ranges stay.
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(this, m_Users);
    SetDirty();
}

// Cuts the curves only. Events, cached ranges and the change callback are not touched, so a caller
// has to deal with those itself.
void AnimationClip::CropToFrameRange(int firstFrame, int lastFrame, bool loop)
{
    // Frames turn into times through the sample rate. Writing the test as a negated "greater than"
    // also rejects NaN, and isfinite rejects infinity.
    if (!(m_SampleRate > 0.0f) || !std::isfinite(m_SampleRate))
    {
        ErrorStringObject("Can't cut frames out of animation clip " + std::string(GetName()) +
                              ": its sample rate is not a positive number.",
                          this);
        return;
    }
    // The ends may come in either order: 20 and 10 cut the same frames as 10 and 20.
    if (lastFrame < firstFrame)
        std::swap(firstFrame, lastFrame);
    for (QuaternionCurve& record : m_RotationCurves)
    {
        CropCurve(record.curve, firstFrame, lastFrame, m_SampleRate, loop);
        // Runs after CropCurve, once the loop key has been appended, and for rotations only.
        if (loop)
            record.curve.MatchLoopEndRotation();
    }
    for (Vector3Curve& record : m_PositionCurves)
        CropCurve(record.curve, firstFrame, lastFrame, m_SampleRate, loop);
    for (Vector3Curve& record : m_ScaleCurves)
        CropCurve(record.curve, firstFrame, lastFrame, m_SampleRate, loop);
    for (FloatCurve& record : m_FloatCurves)
        CropCurve(record.curve, firstFrame, lastFrame, m_SampleRate, loop);
}

void AnimationClip::RepairCurvesAfterRead()
{
    // Curves that were read checked their keys while reading them; rotation curves rebuilt
    // from compressed records are checked here.
    for (QuaternionCurve& record : m_RotationCurves)
        RepairKeys(record.curve,
                   m_Compressed ? record.curve.KeysAreInTimeOrder() : record.curve.KeysWereReadInTimeOrder(), *this,
                   record.path);
    for (Vector3Curve& record : m_PositionCurves)
        RepairKeys(record.curve, record.curve.KeysWereReadInTimeOrder(), *this, record.path);
    for (Vector3Curve& record : m_ScaleCurves)
        RepairKeys(record.curve, record.curve.KeysWereReadInTimeOrder(), *this, record.path);
    for (FloatCurve& record : m_FloatCurves)
        RepairKeys(record.curve, record.curve.KeysWereReadInTimeOrder(), *this, record.path);
}

AnimationClip::CompressedQuaternionCurves AnimationClip::CompressRotationCurves()
{
    // Slot i of the result belongs to rotation curve i.
    CompressedQuaternionCurves compressed(m_RotationCurves.size());
    bool reportedNegativeTime = false;
    for (std::size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
        // Keys ascend in time, so the first one is the earliest and the only one to test. The
        // small tolerance lets rounding noise such as -0.000005 pass, while -0.01 is reported. The
        // flag limits this to one message per clip, and the curve is compressed either way.
        if (!reportedNegativeTime && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
        {
            QUARN_REPORT("Animation Clip " + std::string(GetName()) +
                             " contains negative time keys. This may cause your animation to look wrong, as negative "
                             "time keys are not supported in compressed animation clips!",
                         kLogModeLog, __LINE__, this);
            reportedNegativeTime = true;
        }
        compressed[i].CompressQuaternionCurve(m_RotationCurves[i]);
    }
    return compressed;
}

void AnimationClip::DecompressRotationCurves(const CompressedQuaternionCurves& compressed)
{
    // Replaces all earlier rotation curves with empty ones, one per record, so the loop can fill
    // them by index.
    m_RotationCurves.assign(compressed.size(), QuaternionCurve());
    for (std::size_t i = 0; i < compressed.size(); ++i)
    {
        if (compressed[i].DecompressQuaternionCurve(m_RotationCurves[i]))
            continue;
        // The rest of the clip stays usable: this curve is left without keys.
        m_RotationCurves[i].path = compressed[i].m_Path;
        ErrorStringObject("Animation clip '" + std::string(GetName()) + "': the compressed rotation curve of '" +
                              compressed[i].m_Path + "' is damaged (its counts disagree); it was left without keys.",
                          this);
    }
}

// The stored form always declares both rotation lists; which one holds the curves
// depends on the compression flag, and the other is stored empty (and dropped when read).
template <class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetClassVersion(3);

    // Has to come first: when reading, the flag decides below how both rotation lists are treated.
    transfer.Transfer(m_Compressed, "m_Compressed", kCompressedFieldFlag);
    transfer.Align();

    // The native fast reader places every key array read from the stream in one block; the
    // bytes left in the object bound the key bytes still to come (each array's count and
    // modes more than cover the pieces' alignment). A compressed clip's rotations are not
    // key arrays in the stream, so its block is sized after them.
    KeyBlockForRead<TransferFunction> keyBlock(transfer);
    // An uncompressed clip needs the block before its rotation keys are read; the later Begin then
    // finds it lent and does nothing.
    if (!m_Compressed)
        keyBlock.Begin();

    QuaternionCurves unusedRotations;
    CompressedQuaternionCurves compressed;
    // The layout is described with two empty lists, so it does not depend on the flag of the clip
    // at hand.
    if (transfer.IsBuildingTypeTree())
    {
        transfer.Transfer(unusedRotations, "m_RotationCurves", kHideInEditorFieldFlag);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorFieldFlag);
    }
    else if (m_Compressed)
    {
        // Compression is done only for a write; on a read the list is filled from the stream and
        // decoded just below.
        if (transfer.IsWriting())
            compressed = CompressRotationCurves();
        transfer.Transfer(unusedRotations, "m_RotationCurves", kHideInEditorFieldFlag);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorFieldFlag);
        if (transfer.IsReading())
            DecompressRotationCurves(compressed);
    }
    else
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorFieldFlag);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorFieldFlag);
    }
    // Takes effect for compressed clips, whose rotation records have been consumed by now and no
    // longer count in the remaining bytes.
    keyBlock.Begin();
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorFieldFlag);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorFieldFlag);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorFieldFlag);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    // The last curve list has been read, so the reader gets its former block back before the
    // events.
    keyBlock.End();
    transfer.Transfer(m_Events, "m_Events", kHideInEditorFieldFlag);

    // Comes last, when the curves are all in place, including rotations rebuilt from compressed
    // records.
    if (transfer.IsReading())
        RepairCurvesAfterRead();
}

IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)
