#pragma once
// The records an animation clip holds: its curves addressed by Transform path (and, for
// float curves, by component class, property and script), its events, and the stored
// form of a compressed rotation curve. Each has one transfer routine in stored order.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/PackedBitVector.h"

#include <cstdint>
#include <string>

class AnimationState;

struct QuaternionCurve
{
    std::string path;
    AnimationCurveQuat curve;
    // Hash of the curve's binding identifier, computed on first binding; never stored.
    mutable std::uint32_t hash = 0;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct Vector3Curve
{
    std::string path;
    AnimationCurveVec3 curve;
    // Hash of the curve's binding identifier, computed on first binding; never stored.
    mutable std::uint32_t hash = 0;

    static const char* GetTypeString() { return "Vector3Curve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct FloatCurve
{
    std::string path;
    std::string attribute;
    int classID = 0;
    // The script when the animated component is a script, else null.
    PPtr<Object> script;
    AnimationCurve curve;
    // Hash of the curve's binding identifier, computed on first binding; never stored.
    mutable std::uint32_t hash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        // Scripts live above this library, so the pointer's stored type is spelled here.
        transfer.TransferWithTypeString(script, "script", "PPtr<MonoScript>");
    }
};

struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    std::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int messageOptions = 0;
    // The state firing the event while its script method runs; never stored.
    AnimationState* stateSender = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// A rotation curve as stored in a compressed clip: key times in hundredths of a second,
// packed rotations and packed slopes.
struct CompressedAnimationCurve
{
    // Times (truncated to hundredths, shifted so that none lies before 0), values, and the
    // in-slopes, followed by the out-slopes when any key's differ, plus path and modes.
    void CompressQuaternionCurve(const QuaternionCurve& curve);
    void CompressTimes(const AnimationCurveQuat& curve);
    // Rebuilds the curve; false, leaving it alone, when the stored counts disagree (times,
    // values and four or eight slope floats per key) or a vector does not hold its items.
    bool DecompressQuaternionCurve(QuaternionCurve& curve) const;
    // Sizes the key array to the stored times and sets each key's time.
    void DecompressTimes(AnimationCurveQuat& curve) const;

    std::string m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int m_PreInfinity = kInfinityClamp;
    int m_PostInfinity = kInfinityClamp;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};
