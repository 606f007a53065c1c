#pragma once
// Animation clips in data descriptions. A clip is described plainly, its rotation curves
// in "m_RotationCurves"; one whose "m_Compressed" is set is stored as the engine stores
// it, its rotation lists encoded by the engine's own codec.

// Lets data descriptions hold compressed clips as above.
void RegisterClipDescription();
