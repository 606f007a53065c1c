#pragma once
// The stored tree records of a terrain: placed trees and the prefabs they are made from.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"

struct TreeInstance
{
    DECLARE_SERIALIZE(TreeInstance)

    // x and z in [0, 1] across the terrain, y the height as a fraction of the terrain's.
    Vector3f position = Vector3f::zero;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    ColorRGBA32 color = {255, 255, 255, 255};
    ColorRGBA32 lightmapColor = {255, 255, 255, 255};
    int index = 0;
    // Working space of the tree renderer (a squared distance); never stored. Scripts copy
    // the record as raw memory, so it keeps its place and size.
    float temporaryDistance = 0.0f;
};
static_assert(sizeof(TreeInstance) == 36, "scripts copy tree instances as 36-byte records");

template <class TransferFunction>
void TreeInstance::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position");
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(color, "color");
    transfer.Transfer(lightmapColor, "lightmapColor");
    transfer.Transfer(index, "index");
}

struct TreePrototype
{
    DECLARE_SERIALIZE(TreePrototype)

    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;
};

template <class TransferFunction>
void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}
