/*
 * Gives FuzzedObject one templated transfer, base fields first and then m_Data, and registers it
 * ahead of FuzzedScriptObject, which derives from it and adds no transfer of its own.
 */
#include "Fuzz/Runtime/Serialize/SerializedFileFuzzTarget.h"

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Serialize/ObjectTransfer.h"

template <class TransferFunction>
void FuzzedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Data, "m_Data");
}

IMPLEMENT_OBJECT_CLASS(FuzzedObject)
IMPLEMENT_OBJECT_SERIALIZE(FuzzedObject)
IMPLEMENT_OBJECT_CLASS(FuzzedScriptObject)

void RegisterFuzzedClasses()
{
    FuzzedObject::RegisterClass();
    FuzzedScriptObject::RegisterClass();
}
