#pragma once
// Operations on whole curves on behalf of clips: keys made between two keys, frame
// arithmetic, and the merge of single-component float curves into position, scale and
// rotation curves. The cropping and looping operations are members of the curve.

#include "Runtime/Animation/AnimationCurve.h"

// time * sampleRate rounded to the nearest whole frame, halves away from zero. Times far
// beyond the int range saturate at its ends; NaN gives frame 0.
int TimeToFrame(float time, float sampleRate);

// The derivative of the Hermite segment with respect to s (0 to 1), per component.
template <class T>
T HermiteDerivative(float s, const T& p0, const T& m0, const T& m1, const T& p1);

// A key at time on the segment from left to right, with the segment's value and slope
// there (stepped segments give stepped keys). Before left (after right) it is a copy of
// that key moved to time with flat slopes.
template <class T>
KeyframeTpl<T> MakeKeyBetween(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time);

// Writes the float curve into component `component` (0 x, 1 y, 2 z, 3 w) of the vector or
// rotation curve, adding keys so that both curves' key times are kept (times closer than
// 0.002 s count as one). Component 0 also gives the target its infinity modes.
template <class T>
void MergeComponentCurve(const AnimationCurve& source, int component, AnimationCurveTpl<T>& target);
