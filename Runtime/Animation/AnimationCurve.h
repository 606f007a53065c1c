#pragma once
// Key-framed functions of time: cubic Hermite segments between sorted keys, continued
// outside the keys by clamping, repeating or ping-ponging. One design for float,
// Vector3f and Quaternionf values. Evaluation keeps the cubic of the last segment it
// used and answers from it while the time stays inside that segment, because playback
// samples every curve each frame at slowly advancing times.

#include "Runtime/Animation/KeyframeAllocator.h"
#include "Runtime/Animation/WrapMode.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

// Infinity modes of a curve side, as stored. Evaluation treats any other value as repeat.
enum InfinityMode
{
    kInfinityPingPong = 0,
    kInfinityRepeat = 1,
    kInfinityClamp = 2,
};

// The zero of a value type: 0, the zero vector, or the all-zero quaternion (not identity).
template <class T>
inline T ZeroCurveValue()
{
    if constexpr (std::is_same_v<T, Quaternionf>)
        return Quaternionf{0.0f, 0.0f, 0.0f, 0.0f};
    else
        return T{};
}

// One key: time, value and the derivatives arriving at and leaving the key. A slope of
// +infinity marks a stepped segment. The layout is the stored one (consecutive floats),
// so whole key arrays are read and written as one block.
//
// A float key is a trivial type, so the standard containers copy arrays of them as one
// block instead of key by key: `Keyframe key;` leaves it undefined, while `Keyframe()`,
// `Keyframe key{}` and growing a container give all zeros. Keys of other value types
// start at time 0 with zero values.
template <class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl()
        requires std::is_same_v<T, float>
    = default;
    KeyframeTpl()
        requires(!std::is_same_v<T, float>)
        : time(0.0f), value(ZeroCurveValue<T>()), inSlope(ZeroCurveValue<T>()), outSlope(ZeroCurveValue<T>())
    {
    }
    KeyframeTpl(float keyTime, const T& keyValue)
        : time(keyTime), value(keyValue), inSlope(ZeroCurveValue<T>()), outSlope(ZeroCurveValue<T>())
    {
    }
    KeyframeTpl(float keyTime, const T& keyValue, const T& keyInSlope, const T& keyOutSlope)
        : time(keyTime), value(keyValue), inSlope(keyInSlope), outSlope(keyOutSlope)
    {
    }

    bool operator==(const KeyframeTpl&) const = default;

    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

template <class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    static const char* GetTypeString(const KeyframeTpl<T>*) { return KeyframeTpl<T>::GetTypeString(); }
    template <class TransferFunction>
    static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsMemoryImage = true;
};

// Compilers before clang 16 do not make a class with constrained default constructors
// trivial; there the float key is only slower to copy.
#if !defined(__clang__) || __clang_major__ >= 16
static_assert(std::is_trivial_v<KeyframeTpl<float>>, "float key arrays are copied as one block");
#endif
static_assert(sizeof(KeyframeTpl<float>) == 16 && sizeof(KeyframeTpl<Vector3f>) == 40 &&
                  sizeof(KeyframeTpl<Quaternionf>) == 52,
              "keys are consecutive floats without padding");

template <class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Keyframe;
    typedef std::vector<Keyframe, KeyframeAllocator<Keyframe>> KeyframeContainer;

    // The cubic of one time interval: value(t) = d + dt (c + dt (b + dt a)), dt = t - time,
    // for time <= t < timeEnd. index is the left key of the segment and the start of the
    // next key search.
    struct Cache
    {
        int index = 0;
        float time = std::numeric_limits<float>::infinity();
        float timeEnd = 0.0f;
        T coeff[4] = {ZeroCurveValue<T>(), ZeroCurveValue<T>(), ZeroCurveValue<T>(), ZeroCurveValue<T>()};
    };

    // No keys, clamped on both sides, nothing cached.
    AnimationCurveTpl() = default;

    // Cached evaluation; never fails. Zero without keys, the key's value with one key.
    T Evaluate(float time);
    // The same value without reading or writing the cache.
    T EvaluateUncached(float time) const;

    // First and last key time; (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;
    // As GetRange, but unbounded on every side that does not clamp.
    std::pair<float, float> GetRangeWithWrap() const;

    // Inserts in time order; -1 (and no change) when a key already has that time.
    int AddKey(const Keyframe& key);
    // Erases the keys [first, end).
    void RemoveKey(typename KeyframeContainer::iterator first, typename KeyframeContainer::iterator end);
    // Moves the key at index to key's time (its old time when that lands within
    // 0.00001 of another key) and returns its new index.
    int MoveKey(int index, const Keyframe& key);
    // Sets both slopes of the key at index from its neighbours; weight -1 to 1 leans
    // towards the next or the previous segment.
    void SmoothTangents(int index, float weight);
    // Adds a key at time with value, smoothing it and its neighbours; -1 for a taken time.
    int AddKeySmoothed(float time, const T& value);

    WrapMode GetPreWrapMode() const { return InfinityToWrapMode(m_PreInfinity); }
    WrapMode GetPostWrapMode() const { return InfinityToWrapMode(m_PostInfinity); }
    void SetPreWrapMode(int mode);
    void SetPostWrapMode(int mode);
    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode) { m_PreInfinity = mode; InvalidateCache(); }
    void SetPostInfinity(int mode) { m_PostInfinity = mode; InvalidateCache(); }

    // The left key of the segment holding t, or -1 outside the open key range.
    int FindSegment(float time) const;
    // The same search starting next to a previous answer (-1 for none).
    int FindSegmentWithHint(int hint, float time) const;

    // Curve utilities (AnimationCurveUtility.cpp). Frames are whole frames at sampleRate
    // frames per second (TimeToFrame).

    // A key with the curve's value and slope at time, meant for times strictly between
    // the first and last key times. Outside them it is the nearer end key moved to time
    // with flat slopes.
    Keyframe KeyAtTime(float time) const;
    // The first key at or after the frame (the key before it when that one rounds to the
    // frame); -1 when none.
    int FindKeyAtOrAfterFrame(int frame, float sampleRate) const;
    // The last key at or before the frame, found the same way; -1 when none.
    int FindKeyAtOrBeforeFrame(int frame, float sampleRate) const;
    // Keeps the part of the curve between the two frames (clamped to the curve's own
    // frames), with keys made at the cut ends, shifted to start at time 0. A curve with
    // fewer than two keys, or a range that collapses to one frame, loses all its keys.
    void CropToFrameRange(int firstFrame, int lastFrame, float sampleRate);
    // Closes the curve into a loop: a copy of the first key at frameCount / sampleRate,
    // and smooth slopes across the seam.
    void AppendLoopKey(std::int64_t frameCount, float sampleRate);
    // SmoothTangents with the first and last keys taken as neighbours of each other.
    void SmoothTangentsLooped(int index, float weight);
    // Flips the last rotation to the side of the one before it, then smooths across the seam.
    void MatchLoopEndRotation()
        requires std::is_same_v<T, Quaternionf>;
    // Makes each rotation key lie on the side of its predecessor (the first key's
    // predecessor is the last key), then smooths every key.
    void EnsureQuaternionContinuity()
        requires std::is_same_v<T, Quaternionf>;

    // Exchanges the key storage with keys, then forgets the cache.
    void SwapKeys(KeyframeContainer& keys);
    // Makes sure no time is answered from the cache.
    void InvalidateCache();

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[static_cast<std::size_t>(index)]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    // Direct access for whole-list replacement; InvalidateCache must follow any change.
    KeyframeContainer& GetKeysForEditing() { return m_Curve; }
    const Cache& GetCache() const { return m_Cache; }

    // Whether evaluation can take the keys as they are: finite times in ascending order.
    bool KeysAreInTimeOrder() const;
    static bool KeysAreInTimeOrder(const Keyframe* keys, std::size_t count);
    // Copies count keys from source to destination and answers what KeysAreInTimeOrder
    // would for them, looking at each key as it is copied so the source is read once.
    static bool CopyKeysCheckingTimeOrder(Keyframe* destination, const Keyframe* source, std::size_t count);
    // What KeysAreInTimeOrder answered when the keys were last read, asked while they were
    // fresh in the processor's cache; true for a curve never read.
    bool KeysWereReadInTimeOrder() const { return m_KeysReadInTimeOrder; }

    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static WrapMode InfinityToWrapMode(int infinity);
    static int WrapModeToInfinity(int mode);

private:
    std::pair<int, int> LocateSegment(float time) const;
    void FillCache(int left, int right, float offset);
    T EvaluateFromCache(float time) const;
    float WrapIntoRange(float time) const;

    Cache m_Cache;
    KeyframeContainer m_Curve;
    int m_PreInfinity = kInfinityClamp;
    int m_PostInfinity = kInfinityClamp;
    bool m_KeysReadInTimeOrder = true;
};

template <class T>
template <class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(2);
    // Stored as a sorted set of keys; held in a vector so key arrays move as one block.
    // Readers that can show the keys as they arrive have their order checked then, while the
    // keys are in the processor's cache.
    struct NoteOrder
    {
        bool& inOrder;
        void operator()(const Keyframe* keys, std::size_t count) const { inOrder = KeysAreInTimeOrder(keys, count); }
        void CopyIn(KeyframeContainer& keys, const Keyframe* source, std::size_t count, SharedArrayBlock* block) const
        {
            if (block != nullptr)
                LendKeysLeavingThemUnset(keys, count, *block);
            else
                ResizeLeavingKeysUnset(keys, count);
            inOrder = CopyKeysCheckingTimeOrder(keys.data(), source, count);
        }
    };
    const NoteOrder noteOrder{m_KeysReadInTimeOrder};
    constexpr bool kShowsKeys = requires { transfer.TransferArrayInspected(m_Curve, noteOrder); };
    if constexpr (kShowsKeys)
        transfer.TransferArrayInspected(m_Curve, noteOrder);
    else
        transfer.TransferWithTypeString(m_Curve, "m_Curve", "set", kHideInEditorFieldFlag);
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kHideInEditorFieldFlag);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kHideInEditorFieldFlag);
    if (transfer.IsReading())
    {
        if constexpr (!kShowsKeys)
            m_KeysReadInTimeOrder = KeysAreInTimeOrder();
        InvalidateCache();
    }
}

typedef KeyframeTpl<float> Keyframe;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;

// Time wrapping on [0, length): Repeat folds t into one period, PingPongTime mirrors
// every other period.
float RepeatTime(float time, float length);
float PingPongTime(float time, float length);
