/*
 * Supplies the class and serialize definitions for the old clip layout and registers it on
 * request.
 */
#include "Tests/Runtime/Audio/OldAudioClipLayout.h"

#include "Runtime/Serialize/ObjectTransfer.h"

IMPLEMENT_OBJECT_CLASS(OldAudioClipLayout)
IMPLEMENT_OBJECT_SERIALIZE(OldAudioClipLayout)

void RegisterOldAudioClipLayout()
{
    RegisterClassCallbacks(OldAudioClipLayout::kClassID, &OldAudioClipLayout::RegisterClass, nullptr, nullptr);
}
