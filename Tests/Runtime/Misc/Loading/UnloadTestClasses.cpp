/*
 * Gives three test classes their serialization and lists their registration callbacks for the
 * engine. Each Transfer passes the base class's fields first, then its own pointers if it has
 * some. The callbacks are listed during static initialization, so EnsureUnloadTestClasses only has
 * to bring up the shared environment.
 */
#include "Tests/Runtime/Misc/Loading/UnloadTestClasses.h"

#include "Runtime/Serialize/ObjectTransfer.h"
#include "Tests/Runtime/Misc/Loading/StandInComponents.h"

template <class TransferFunction>
void UnloadAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_References, "m_References");
}

template <class TransferFunction>
void UnloadTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Visits count only while pointers are being remapped; another kind of transfer leaves the
    // counter alone.
    if (transfer.IsRemappingPPtrs())
        ++referenceVisits;
}

template <class TransferFunction>
void UnloadRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Materials, "m_Materials");
}

IMPLEMENT_OBJECT_CLASS(UnloadAsset)
IMPLEMENT_OBJECT_SERIALIZE(UnloadAsset)
IMPLEMENT_OBJECT_CLASS(UnloadTexture)
IMPLEMENT_OBJECT_SERIALIZE(UnloadTexture)
IMPLEMENT_OBJECT_CLASS(UnloadRenderer)
IMPLEMENT_OBJECT_SERIALIZE(UnloadRenderer)

namespace
{
// The lambda runs for its side effect, and the bool merely gives it an initializer to live in.
const bool gUnloadClassesHooked = [] {
    RegisterClassCallbacks(UnloadAsset::kClassID, &UnloadAsset::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(UnloadTexture::kClassID, &UnloadTexture::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(UnloadRenderer::kClassID, &UnloadRenderer::RegisterClass, nullptr, nullptr);
    return true;
}();
} // namespace

void EnsureUnloadTestClasses()
{
    (void)gUnloadClassesHooked;
    EnsureMiscTestEnvironment();
}
