#pragma once
// The asset that holds one animation: curves addressed by the relative path of a
// Transform below the animated object and by a property, the rate it was authored at,
// its preferred wrap mode and its events in time order. Animation states refer to a clip
// (its users) and are told when it changes through one process-wide callback.

#include "Runtime/Animation/AnimationClipRecords.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/List.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AnimationClip : public NamedObject
{
    DECLARE_OBJECT_CLASS(AnimationClip, NamedObject, 74)
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef std::vector<QuaternionCurve> QuaternionCurves;
    typedef std::vector<Vector3Curve> Vector3Curves;
    typedef std::vector<FloatCurve> FloatCurves;
    typedef std::vector<AnimationEvent> Events;
    typedef std::vector<CompressedAnimationCurve> CompressedQuaternionCurves;
    typedef List<AnimationState> UsersList;
    typedef std::pair<float, float> Range;

    // Called with the clip after every change and with no clip when it is destroyed.
    typedef void (*ClipChangedCallback)(AnimationClip* clip, UsersList& users);

    AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AnimationClip() override;

    // Data written by older versions named the compression flag "m_UseCompression".
    static void InitializeClass();
    static void SetClipChangedCallback(ClipChangedCallback callback);

    void AwakeAfterLoad(AwakeMode mode) override;

    // First and last time of any curve or event; (+infinity, -infinity) for an empty clip.
    Range GetRange();
    // The same with each curve unbounded on the sides where it does not clamp.
    Range GetRangeWithWrap();

    // Sets or (with no curve) removes the curve of a property. Transform positions,
    // rotations and scales are set component by component into one curve per path.
    void SetCurve(const std::string& path, int classID, PPtr<Object> script, const std::string& property,
                  const AnimationCurve* curve);
    // Empties the four curve lists; events stay.
    void ClearCurves();
    // Inserts before the events of the same or a later time.
    void AddEvent(const AnimationEvent& event);
    // Makes every rotation curve take the shorter way between keys.
    void EnsureQuaternionContinuity();
    // Keeps frames first to last (either order) of every curve, optionally closed into a
    // loop, on a fresh copy of a clip. A clip whose sample rate is not a positive number
    // has no frames: the error is logged and the curves stay whole.
    void CropToFrameRange(int firstFrame, int lastFrame, bool loop);

    // One compressed record per rotation curve, in order. A curve starting before time 0
    // is stored shifted to 0; the first such curve is reported once per call.
    CompressedQuaternionCurves CompressRotationCurves();
    // Rebuilds the rotation curves from compressed records, one per record. A record whose
    // counts disagree leaves its curve empty (under its path) and is reported.
    void DecompressRotationCurves(const CompressedQuaternionCurves& compressed);

    // Both cached ranges become "not computed".
    void ClearRangeCache();

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    const Events& GetEvents() const { return m_Events; }
    Events& GetEventsForEditing() { return m_Events; }
    UsersList& GetUsers() { return m_Users; }

private:
    // After a read: keys that evaluation could not order are put right (see the source).
    void RepairCurvesAfterRead();
    // Every change ends here: ranges forgotten, users told, and the clip marked dirty.
    void ClipWasModified(bool markDirty);

    UsersList m_Users;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    int m_WrapMode = 0;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    Events m_Events;
    Range m_CachedRange{0.0f, 0.0f};
    Range m_CachedRangeWithWrap{0.0f, 0.0f};
};
