#pragma once
// The stored detail records of a terrain: the density bytes of one patch and the
// prototypes that details are made from.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Terrain/AlignedArray.h"

#include <cstdint>
#include <vector>

struct DetailPatch
{
    DECLARE_SERIALIZE(DetailPatch)

    AABB bounds{};
    // The prototypes present in the patch.
    std::vector<std::uint8_t> layerIndices;
    // One byte per cell for each listed layer: slot after slot, each row (y) after row.
    std::vector<std::uint8_t> numberOfObjects;
    // Set when densities change; not stored.
    bool dirty = false;
};

template <class TransferFunction>
void DetailPatch::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(bounds, "bounds");
    // The byte lists go through their aligned stored form and come back by move.
    AlignedArray<std::uint8_t> layers{std::move(layerIndices)};
    transfer.Transfer(layers, "layerIndices");
    layerIndices = std::move(layers.elements);
    AlignedArray<std::uint8_t> objects{std::move(numberOfObjects)};
    transfer.Transfer(objects, "numberOfObjects");
    numberOfObjects = std::move(objects.elements);
}

enum DetailRenderMode
{
    kDetailBillboard = 0,
    kDetailMeshLit = 1,
    kDetailMeshGrass = 2,
};

struct DetailPrototype
{
    DECLARE_SERIALIZE(DetailPrototype)

    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor = {67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f};
    ColorRGBAf dryColor = {205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f};
    int grayscaleLighting = 0;
    float lightmapFactor = 1.0f;
    int renderMode = kDetailMeshGrass;
    int usePrototypeMesh = 0;
};

template <class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetClassVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(grayscaleLighting, "grayscaleLighting", 0x100);
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    // Records of the first version had no mesh switch: a prototype object meant a mesh.
    if (transfer.IsReading() && transfer.StoredVersionIs(1))
        usePrototypeMesh = prototype.GetInstanceID() != 0 ? 1 : 0;
}
