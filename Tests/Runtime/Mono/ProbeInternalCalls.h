#pragma once
// The tests' own internal calls, declared by BindingScripts.Probe: they drive the
// conversions and raisers from script code.

struct MonoClass;

// Once per process, before the first script calls them.
void RegisterProbeInternalCalls();
// The managed HitSample struct of the loaded test scripts, for MakeHits.
void SetHitSampleClass(MonoClass* klass);
