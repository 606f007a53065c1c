#include "Runtime/Mono/InternalCallRegistrars.h"

#include <vector>

namespace
{
// The binding files come with the script API; each entry gets its registrar then.
const InternalCallRegistrarEntry kInternalCallRegistrars[] = {
    {"RegisterBaseClassInternalCalls", nullptr},
    {"RegisterAnimationsInternalCalls", nullptr},
    {"RegisterGraphicsInternalCalls", nullptr},
    {"RegisterGUIInternalCalls", nullptr},
    {"RegisterGUIUtilityInternalCalls", nullptr},
    {"RegisterGizmosInternalCalls", nullptr},
    {"RegisterMathInternalCalls", nullptr},
    {"RegisterNetworkingInternalCalls", nullptr},
    {"RegisterPhysicsInternalCalls", nullptr},
    {"RegisterTextAssetInternalCalls", nullptr},
    {"RegisterTerrainInternalCalls", nullptr},
    {"RegisterUtilsInternalCalls", nullptr},
};

std::vector<InternalCallRegistrar>& AddedRegistrars()
{
    static std::vector<InternalCallRegistrar> registrars;
    return registrars;
}
} // namespace

std::span<const InternalCallRegistrarEntry> GetInternalCallRegistrars()
{
    return kInternalCallRegistrars;
}

void AddInternalCallRegistrar(InternalCallRegistrar registrar)
{
    AddedRegistrars().push_back(registrar);
}

void FreeAddedInternalCallRegistrars()
{
    std::vector<InternalCallRegistrar>().swap(AddedRegistrars());
}
