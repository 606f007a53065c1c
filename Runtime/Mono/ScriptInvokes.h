#pragma once
// Calls of a behaviour's script method by name after a delay, once or repeatedly: delayed
// calls keyed by the behaviour's instance ID, in the fixed-step passes and the passes
// after "Update" and "LateUpdate". The method runs while the behaviour still has a script
// instance; a name that names no method is skipped without a word.

class MonoBehaviour;
class Object;

// The smallest repeat rate above 0: faster repeats could never catch up with time.
constexpr float kMinimumInvokeRepeatRate = 0.00001f;

// Whether the rate is 0 (call once) or above the minimum; false for NaN.
bool IsValidInvokeRepeatRate(float repeatRate);

// The caller has checked the repeat rate: the delayed call owns a copy of the name.
void InvokeDelayed(MonoBehaviour& behaviour, const char* name, float delay, float repeatRate);
// Byte-wise comparison of names.
void CancelInvokeByName(MonoBehaviour& behaviour, const char* name);
void CancelAllInvokes(MonoBehaviour& behaviour);
bool IsInvokingByName(const MonoBehaviour& behaviour, const char* name);
bool IsInvokingAny(const MonoBehaviour& behaviour);

// The delayed call itself; its user data is the name.
void CallInvokedMethod(Object* behaviour, void* name);
