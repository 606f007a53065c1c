/*
 * Turns a JSON terrain description into the serialized bytes and type tree of a TerrainData
 * object, and renders splat weight rules into alphamap textures. Data passes through a real engine
 * object first: numbers, heights, trees and details are set on it, it is serialized, and the bytes
 * are decoded back to JSON. Object pointers are then patched into those decoded values by list
 * index before they are encoded again, so the build step must create as many list entries as the
 * description has. Failures come back as false with a message in the error string. The key tables
 * near the end describe the accepted input and are registered together with the functions.
 */
#include "Tools/DataWriter/Terrain/TerrainDescription.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"
#include "Tools/DataWriter/Terrain/DetailLayerRules.h"
#include "Tools/DataWriter/Terrain/TerrainComponentDescription.h"
#include "Tools/DataWriter/Terrain/TreeScatter.h"
#include "Tools/DataWriter/Texture/TextureDescription.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Json = nlohmann::ordered_json;

// Upper limit for an alphamap's side, which bounds the pixel data at 4096 * 4096 * 4 bytes, or 64
// MiB. The error text in FillSplatWeights and the help text in kSplatWeightKeys spell the number
// out, so all three change together.
constexpr int kMaximumAlphamapSize = 4096;

// Accepts an array of exactly count numbers; a shorter or longer one is refused. Elements are
// stored as they are checked, so after a failure the output may be partly overwritten and callers
// must not use it.
bool ReadFloats(const Json& value, std::size_t count, float* out)
{
    if (!value.is_array() || value.size() != count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!value[i].is_number())
            return false;
        out[i] = value[i].get<float>();
    }
    return true;
}

// The object must hold these two integer keys and nothing else. The contains checks come first
// because indexing a const JSON object with a missing key is undefined behaviour.
bool IsPointer(const Json& value)
{
    return value.is_object() && value.size() == 2 && value.contains("m_FileID") && value.contains("m_PathID") &&
           value["m_FileID"].is_number_integer() && value["m_PathID"].is_number_integer();
}

// Checks the shape alone: weights outside 0 to 1 pass here and are clamped when FillSplatWeights
// stores them.
bool ReadWeights(const Json& value, std::array<float, 4>& weights, std::string& error)
{
    if (!ReadFloats(value, 4, weights.data()))
    {
        error = "splat weights are four numbers";
        return false;
    }
    return true;
}

// Evaluates the rule once for each texel through SplatWeightsAt. Because the rule is read anew
// each time, a malformed weight list is reported when the first texel that selects it is reached,
// and a list that no texel selects goes unreported.
bool FillSplatWeights(const Json& value, Texture2D& texture, std::string& error)
{
    // A missing size becomes 0 and is refused by the range check below.
    const int size = value.value("size", 0);
    if (size < 1 || size > kMaximumAlphamapSize)
    {
        error = "an alphamap's \"size\" is 1 to 4096";
        return false;
    }
    // The storage has to exist before GetRawImageData is asked for it, and the four bytes a texel
    // assumed below follow from this format.
    if (!texture.InitTexture(size, size, kTexFormatARGB32, 0, 1))
    {
        error = "the texture refused its definition";
        return false;
    }
    std::uint8_t* data = texture.GetRawImageData();
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
        {
            std::array<float, 4> weights;
            // Samples at texel centres, so x and z stay strictly between 0 and 1: with size 2 the
            // coordinates are 0.25 and 0.75.
            if (!SplatWeightsAt(value, (i + 0.5f) / size, (j + 0.5f) / size, weights, error))
                return false;
            // Columns run along x and rows along z. The cast makes the offset arithmetic happen in
            // std::size_t rather than int.
            std::uint8_t* texel = data + (static_cast<std::size_t>(j) * size + i) * 4;
            // ARGB32 keeps alpha first.
            static const int kByteOfChannel[4] = {1, 2, 3, 0};
            // Weights 0 to 3 go to red, green, blue and alpha, which sit at bytes 1, 2, 3 and 0.
            // Rounding is to the nearest step: 0.5 * 255 = 127.5 is stored as 128.
            for (int channel = 0; channel < 4; ++channel)
                texel[kByteOfChannel[channel]] =
                    static_cast<std::uint8_t>(std::lround(std::clamp(weights[channel], 0.0f, 1.0f) * 255.0f));
        }
    return true;
}

// Replaces the stored pointer as a whole. The form of the pointer is checked, not whether an
// object with that id exists; the what argument names the key in the message.
bool SetPointer(Json& values, const Json& pointer, const char* what, std::string& error)
{
    if (!IsPointer(pointer))
    {
        error = std::string("\"") + what + "\" is a pointer { \"m_FileID\": ..., \"m_PathID\": ... }";
        return false;
    }
    values = pointer;
    return true;
}

// The arrays of decoded values, whichever form the decoder gives them.
Json& ArrayOf(Json& field)
{
    // Returns a reference into the decoded values, so an assignment through it changes what
    // EncodeStoredValues later reads.
    return field.is_object() && field.contains("Array") ? field["Array"] : field;
}

// Fills both outputs: the type tree and the bytes that match it. The order is fixed, since the
// tree describes the built object, decoding needs the tree and the first bytes, and the pointers
// can be set once the decoded lists exist.
bool WriteDescribedTerrain(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    Object* object = CreateObjectOfClass(TerrainData::kClassID, 0, nullptr, ObjectCreationMode::Unregistered);
    if (object == nullptr)
    {
        error = "the TerrainData class is not registered";
        return false;
    }
    // Taken over before the first step that can fail, so each return below destroys the object.
    std::unique_ptr<Object, void (*)(Object*)> owner(object, &DeleteObjectWithAllocator);
    TerrainData& terrain = static_cast<TerrainData&>(*object);
    if (!BuildTerrainFromDescription(description, terrain, error))
        return false;
    // Tree and bytes are made with the same serialize flag; they have to agree on the layout,
    // because the decoder walks the bytes by the tree.
    BuildTypeTree(terrain, tree, kSerializeGameRelease);
    WriteObjectToBuffer(terrain, native, kSerializeGameRelease);

    // Pointers name objects of the files being written: they go in as stored values.
    Json values;
    if (!DecodeStoredValues(tree, native.data(), static_cast<std::int64_t>(native.size()), false, 0, values, error))
        return false;
    // A value of the wrong type makes the JSON library throw; the handler turns this into the
    // ordinary false and message.
    try
    {
        if (description.contains("splats"))
        {
            Json& splats = ArrayOf(values["m_SplatDatabase"]["m_Splats"]);
            // Entry i exists in the decoded list because BuildTerrainFromDescription resized the
            // splat prototypes to the length of this array. A splat without a texture keeps the
            // pointer that the object serialized.
            for (std::size_t i = 0; i < description["splats"].size(); ++i)
                if (description["splats"][i].contains("texture") &&
                    !SetPointer(splats[i]["texture"], description["splats"][i]["texture"], "texture", error))
                    return false;
        }
        if (description.contains("alphamaps"))
        {
            Json& alphamaps = ArrayOf(values["m_SplatDatabase"]["m_AlphaTextures"]);
            // The alpha texture list was resized to this length during the build. Unlike a splat's
            // texture, each entry here has to be a valid pointer.
            for (std::size_t i = 0; i < description["alphamaps"].size(); ++i)
                if (!SetPointer(alphamaps[i], description["alphamaps"][i], "alphamaps", error))
                    return false;
        }
        if (description.contains("defaultPhysicMaterial") &&
            !SetPointer(values["m_Heightmap"]["m_DefaultPhysicMaterial"], description["defaultPhysicMaterial"],
                        "defaultPhysicMaterial", error))
            return false;
        if (description.contains("lightmap") &&
            !SetPointer(values["m_Lightmap"], description["lightmap"], "lightmap", error))
            return false;
        if (description.contains("treePrototypes"))
        {
            Json& prototypes = ArrayOf(values["m_DetailDatabase"]["m_TreePrototypes"]);
            // The prefab is mandatory: when it is missing, value() yields a null JSON, which
            // SetPointer refuses with the message for a malformed pointer.
            for (std::size_t i = 0; i < description["treePrototypes"].size(); ++i)
                if (!SetPointer(prototypes[i]["prefab"], description["treePrototypes"][i].value("prefab", Json()),
                                "prefab", error))
                    return false;
        }
        if (description.contains("detailPrototypes"))
        {
            Json& prototypes = ArrayOf(values["m_DetailDatabase"]["m_DetailPrototypes"]);
            for (std::size_t i = 0; i < description["detailPrototypes"].size(); ++i)
            {
                const Json& described = description["detailPrototypes"][i];
                // At least one of the two is required, and both may be given.
                if (!described.contains("prototype") && !described.contains("prototypeTexture"))
                {
                    error = "a detail prototype names its \"prototype\" object or its \"prototypeTexture\"";
                    return false;
                }
                // Reads the switch back from the decoded object, so the default chosen in
                // ReadDetailPrototype is already applied. An explicit 1 with just a texture fails
                // here, while 0 together with a prototype object passes.
                if (prototypes[i]["usePrototypeMesh"] == 1 && !described.contains("prototype"))
                {
                    error = "a detail prototype's \"usePrototypeMesh\" needs its \"prototype\" object";
                    return false;
                }
                for (const char* key : {"prototype", "prototypeTexture"})
                    if (described.contains(key) && !SetPointer(prototypes[i][key], described[key], key, error))
                        return false;
            }
        }
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
    // Drops the first serialization, whose bytes have served as the decoder's input; from here on
    // the patched values are the source.
    native.clear();
    if (!EncodeStoredValues(tree, values, native, error))
        return false;
    // Detail prototypes of the first version lack the mesh switch in meaning only: the
    // bytes stay, and readers of that version decide by the prototype object.
    if (description.contains("detailPrototypeVersion"))
    {
        // Runs after encoding, so the values were encoded against the tree's current version and
        // the change touches the node's number alone. That number is also the upper limit: if it
        // is 2, then 1 and 2 are accepted.
        TypeTree* node = FindTypeTreeNode(tree, "m_DetailDatabase.m_DetailPrototypes.Array.data");
        const int version = description.value("detailPrototypeVersion", 0);
        if (node == nullptr || version < 1 || version > node->version)
        {
            error = "\"detailPrototypeVersion\" is 1 to the current version";
            return false;
        }
        node->version = version;
    }
    return true;
}
} // namespace

// Shared by the terrain's heights and the heightBands rule. Old terms are cleared first, an empty
// list is valid and gives a formula without terms, and after a failure the formula holds the terms
// read before the bad one.
bool HeightFormulaFromJson(const Json& terms, HeightFormula& formula, std::string& error)
{
    formula.terms.clear();
    if (!terms.is_array())
    {
        error = "\"heights\" is a list of terms";
        return false;
    }
    for (const Json& term : terms)
    {
        // With exactly one key in the object, begin() is that key: its name selects the kind and
        // its value holds the numbers.
        if (!term.is_object() || term.size() != 1)
        {
            error = "a height term is one of { \"plane\": [a, b, c] }, \"sineX\", \"sineZ\", \"hill\"";
            return false;
        }
        HeightTerm parsed;
        if (!HeightTermKindFromName(term.begin().key(), parsed.kind))
        {
            error = "no height term \"" + term.begin().key() + "\"";
            return false;
        }
        // The kinds that take three numbers leave the fourth at 1; a hill must supply all four.
        float numbers[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const std::size_t count = parsed.kind == HeightTerm::kHill ? 4 : 3;
        if (!ReadFloats(term.begin().value(), count, numbers))
        {
            error = "the height term \"" + term.begin().key() + "\" takes " + std::to_string(count) + " numbers";
            return false;
        }
        parsed.a = numbers[0];
        parsed.b = numbers[1];
        parsed.c = numbers[2];
        parsed.d = numbers[3];
        formula.terms.push_back(parsed);
    }
    return true;
}

namespace
{
// A detail prototype's number fields and their stored members.
struct DetailNumberField
{
    const char* key;
    // A pointer to member lets one loop in ReadDetailPrototype check and store the fields alike.
    float DetailPrototype::*member;
};
// A new float field needs a row here to be read and one in kDetailPrototypeKeys to be described.
constexpr DetailNumberField kDetailNumberFields[] = {
    {"minWidth", &DetailPrototype::minWidth},         {"maxWidth", &DetailPrototype::maxWidth},
    {"minHeight", &DetailPrototype::minHeight},       {"maxHeight", &DetailPrototype::maxHeight},
    {"noiseSpread", &DetailPrototype::noiseSpread},   {"bendFactor", &DetailPrototype::bendFactor},
    {"lightmapFactor", &DetailPrototype::lightmapFactor},
};

// Leaves value untouched when the key is absent, so the caller sets the default beforehand.
// Accepts true, false and the integers 0 and 1; a floating-point 1.0 is refused.
bool ReadSwitch(const Json& described, const char* key, int& value, std::string& error)
{
    if (!described.contains(key))
        return true;
    const Json& given = described[key];
    if (given.is_boolean())
        value = given.get<bool>() ? 1 : 0;
    else if (given.is_number_integer() && (given.get<std::int64_t>() == 0 || given.get<std::int64_t>() == 1))
        value = given.get<int>();
    else
    {
        error = std::string("a detail prototype's \"") + key + "\" is 0 or 1";
        return false;
    }
    return true;
}

// A detail prototype's values; its pointers are left for the writer. One that names a
// prototype object draws that object's mesh unless it says otherwise.
bool ReadDetailPrototype(const Json& described, DetailPrototype& prototype, std::string& error)
{
    if (!described.is_object())
    {
        error = "a detail prototype is an object";
        return false;
    }
    // Fields that are absent keep the value the DetailPrototype was constructed with.
    for (const DetailNumberField& field : kDetailNumberFields)
    {
        if (!described.contains(field.key))
            continue;
        const Json& given = described[field.key];
        if (!given.is_number() || !std::isfinite(given.get<double>()))
        {
            error = std::string("a detail prototype's \"") + field.key + "\" is a number";
            return false;
        }
        prototype.*field.member = given.get<float>();
    }
    // Both colours share the same check, and the key then selects the member that receives the
    // result.
    for (const char* key : {"healthyColor", "dryColor"})
    {
        if (!described.contains(key))
            continue;
        float color[4];
        if (!ReadFloats(described[key], 4, color))
        {
            error = std::string("a detail prototype's \"") + key + "\" is four numbers [r, g, b, a]";
            return false;
        }
        (std::string(key) == "healthyColor" ? prototype.healthyColor : prototype.dryColor) =
            ColorRGBAf(color[0], color[1], color[2], color[3]);
    }
    if (described.contains("renderMode"))
    {
        const Json& mode = described["renderMode"];
        // Compared as 64-bit values before narrowing to int, so a huge number cannot wrap into the
        // valid range. The test relies on the two enumerators being the lowest and highest modes.
        if (!mode.is_number_integer() || mode.get<std::int64_t>() < kDetailBillboard ||
            mode.get<std::int64_t>() > kDetailMeshGrass)
        {
            error = "a detail prototype's \"renderMode\" is 0 (billboard), 1 (vertex-lit mesh) or 2 (waving grass)";
            return false;
        }
        prototype.renderMode = mode.get<int>();
    }
    // The default has to be in place before ReadSwitch, which overrides it when the key is given.
    // A description with a prototype and "usePrototypeMesh": 0 therefore ends with 0.
    prototype.usePrototypeMesh = described.contains("prototype") ? 1 : 0;
    return ReadSwitch(described, "usePrototypeMesh", prototype.usePrototypeMesh, error) &&
           ReadSwitch(described, "grayscaleLighting", prototype.grayscaleLighting, error);
}

// An absent key keeps the caller's scale. The comparison is written as a negated "greater than" so
// that NaN fails it too.
bool ReadPositiveScale(const Json& described, const char* key, float& scale, std::string& error)
{
    if (!described.contains(key))
        return true;
    const Json& given = described[key];
    if (!given.is_number() || !(given.get<double>() > 0.0) || !std::isfinite(given.get<double>()))
    {
        error = std::string("a tree's \"") + key + "\" is a number above 0";
        return false;
    }
    scale = given.get<float>();
    return true;
}

// A tree of a prototype standing on the ground at normalized (x, z).
TreeInstance TreeOnGround(const Heightmap& heightmap, float x, float z, int index, float widthScale,
                          float heightScale)
{
    const float height = heightmap.GetSize().y;
    TreeInstance tree;
    const float ground = heightmap.GetInterpolatedHeight(x, z);
    // The height is stored as a fraction of the terrain's vertical size: ground at 30 on a terrain
    // 120 high gives 0.25. A terrain of no height would divide by zero, so its trees get 0.
    tree.position = Vector3f(x, height > 0.0f ? ground / height : 0.0f, z);
    tree.index = index;
    tree.widthScale = widthScale;
    tree.heightScale = heightScale;
    return tree;
}

// Appends to trees in list order. Needs the heightmap already filled, since each tree's height is
// looked up as it is read, and the final number of prototypes for the index check.
bool ReadListedTrees(const Json& described, const Heightmap& heightmap, int prototypeCount,
                     std::vector<TreeInstance>& trees, std::string& error)
{
    for (const Json& tree : described)
    {
        float at[2];
        if (!tree.is_object() || !tree.contains("at") || !ReadFloats(tree["at"], 2, at))
        {
            error = "a tree is { \"at\": [x, z], \"index\": n, \"widthScale\": w, \"heightScale\": h }";
            return false;
        }
        // Both ends are allowed. Negating the whole range test also refuses NaN, for which each
        // comparison is false.
        if (!(at[0] >= 0.0f && at[0] <= 1.0f && at[1] >= 0.0f && at[1] <= 1.0f))
        {
            error = "a tree's \"at\" is within 0 to 1";
            return false;
        }
        // value() returns a copy, and binding it to a const reference keeps that copy alive for
        // the loop body. Without prototypes even the default index 0 is refused.
        const Json& index = tree.value("index", Json(0));
        if (!index.is_number_integer() || index.get<std::int64_t>() < 0 || index.get<std::int64_t>() >= prototypeCount)
        {
            error = "a tree's \"index\" names no tree prototype";
            return false;
        }
        float widthScale = 1.0f;
        float heightScale = 1.0f;
        if (!ReadPositiveScale(tree, "widthScale", widthScale, error) ||
            !ReadPositiveScale(tree, "heightScale", heightScale, error))
            return false;
        trees.push_back(TreeOnGround(heightmap, at[0], at[1], index.get<int>(), widthScale, heightScale));
    }
    return true;
}

// Tree prototypes and detail prototypes take their values here and their pointers as
// stored values; listed trees, then scattered ones, stand on the ground; detail layers
// follow their rules.
bool ReadTreesAndDetails(const Json& description, TerrainData& terrain, std::string& error)
{
    DetailDatabase& details = terrain.GetDetailDatabase();
    // All five lists are checked for their type before the first entry is added, and the loops
    // below can rely on having arrays.
    for (const char* key : {"treePrototypes", "detailPrototypes", "trees", "treeScatters", "detailLayers"})
        if (description.contains(key) && !description[key].is_array())
        {
            error = std::string("\"") + key + "\" is a list";
            return false;
        }
    // The position in this list becomes the index by which trees and scatters name a prototype,
    // and by which WriteDescribedTerrain finds the entry for its prefab pointer.
    if (description.contains("treePrototypes"))
    {
        for (const Json& described : description["treePrototypes"])
        {
            TreePrototype prototype;
            // Passing the prototype's own value as the fallback keeps the constructor's default
            // when the key is absent.
            prototype.bendFactor = described.value("bendFactor", prototype.bendFactor);
            details.GetTreePrototypes().push_back(prototype);
        }
    }
    if (description.contains("detailPrototypes"))
    {
        for (const Json& described : description["detailPrototypes"])
        {
            DetailPrototype prototype;
            if (!ReadDetailPrototype(described, prototype, error))
                return false;
            details.GetDetailPrototypes().push_back(prototype);
        }
    }
    const Heightmap& heightmap = terrain.GetHeightmap();
    // Counted after the prototypes were added, because this is the upper limit for the indices in
    // trees and scatters.
    const int prototypeCount = static_cast<int>(details.GetTreePrototypes().size());
    std::vector<TreeInstance> trees;
    if (description.contains("trees") &&
        !ReadListedTrees(description["trees"], heightmap, prototypeCount, trees, error))
        return false;
    if (description.contains("treeScatters"))
    {
        // Scatters are handled in description order and each has its own seed, so editing one
        // leaves the trees planted by the others as they were.
        for (const Json& described : description["treeScatters"])
        {
            TreeScatter scatter;
            if (!TreeScatterFromJson(described, prototypeCount, scatter, error))
                return false;
            for (const ScatteredTree& tree : ScatterTrees(scatter))
                trees.push_back(
                    TreeOnGround(heightmap, tree.x, tree.z, tree.prototype, tree.widthScale, tree.heightScale));
        }
    }
    // Trees are collected aside and added together, so a bad tree or scatter leaves the terrain's
    // instance list unchanged.
    details.GetTreeInstances().insert(details.GetTreeInstances().end(), trees.begin(), trees.end());
    // Layers come last, when the heights and the detail prototypes they refer to are in place.
    // Having no layers counts as success.
    return !description.contains("detailLayers") || ApplyDetailLayers(description["detailLayers"], terrain, error);
}
} // namespace

// Sets everything but the pointers, for which it merely creates the list entries. Heights come
// before trees because trees stand on them. After a failure the terrain may be partly filled and
// should be discarded, as WriteDescribedTerrain does.
bool BuildTerrainFromDescription(const Json& description, TerrainData& terrain, std::string& error)
{
    try
    {
        if (!description.is_object())
        {
            error = "a terrain description is a JSON object";
            return false;
        }
        // Required: a missing resolution reads as 0 and fails the range check.
        const int resolution = description.value("resolution", 0);
        float size[3];
        if (resolution < 1 || resolution > 4097)
        {
            error = "\"resolution\" is 1 to 4097";
            return false;
        }
        if (!description.contains("size") || !ReadFloats(description["size"], 3, size))
        {
            error = "\"size\" is three numbers";
            return false;
        }
        // The terms are parsed before the terrain is touched. Without "heights" the formula has no
        // terms.
        HeightFormula formula;
        if (description.contains("heights") && !HeightFormulaFromJson(description["heights"], formula, error))
            return false;

        Heightmap& heightmap = terrain.GetHeightmap();
        heightmap.SetResolution(resolution);
        heightmap.SetSize(Vector3f(size[0], size[1], size[2]));
        // Sampled at the width the heightmap reports after SetResolution, not at the number
        // requested, since the engine may adjust it. Using the requested number could give
        // SetHeights a buffer of the wrong length.
        const std::vector<float> heights = formula.Sample(heightmap.GetWidth());
        heightmap.SetHeights(0, 0, heightmap.GetWidth(), heightmap.GetLength(), heights.data(), false);
        terrain.Init(description.value("alphamapResolution", 512), description.value("detailResolution", 0),
                     description.value("baseMapResolution", 512));

        SplatDatabase& splats = terrain.GetSplatDatabase();
        if (description.contains("splats"))
        {
            const Json& described = description["splats"];
            if (!described.is_array())
            {
                error = "\"splats\" is a list";
                return false;
            }
            // One entry for each described splat, textured or not, so that the writer can match
            // textures by index.
            splats.GetSplatPrototypes().resize(described.size());
            for (std::size_t i = 0; i < described.size(); ++i)
            {
                // Tile size for a splat that gives none; the help text in kSplatKeys states the
                // same 15, 15.
                float tile[2] = {15.0f, 15.0f};
                if (described[i].contains("tileSize") && !ReadFloats(described[i]["tileSize"], 2, tile))
                {
                    error = "a splat's \"tileSize\" is two numbers";
                    return false;
                }
                splats.GetSplatPrototypes()[i].tileSize = {tile[0], tile[1]};
            }
        }
        if (description.contains("alphamaps"))
        {
            if (!description["alphamaps"].is_array())
            {
                error = "\"alphamaps\" is a list of pointers";
                return false;
            }
            // Just the count matters here; the writer checks the entries and stores them as
            // pointers.
            splats.GetAlphaTextures().resize(description["alphamaps"].size());
        }
        if (!ReadTreesAndDetails(description, terrain, error))
            return false;
        // A name that is not a string throws and is reported by the handler below.
        if (description.contains("name"))
            terrain.SetName(description["name"].get<std::string>().c_str());
    }
    catch (const nlohmann::json::exception& failure)
    {
        error = failure.what();
        return false;
    }
    return true;
}

// Picks the weights of one point, with x and z normalized to 0 to 1, and passes them on unclamped.
// A missing rule gives an empty name, which matches no branch and ends at the last error.
bool SplatWeightsAt(const Json& rule, float x, float z, std::array<float, 4>& weights, std::string& error)
{
    const std::string name = rule.value("rule", std::string());
    // A copy of the list, or null when the key is absent; null then fails the shape check of
    // whichever rule needs it.
    const Json& lists = rule.value("weights", Json());
    if (name == "constant")
        return ReadWeights(lists, weights, error);
    if (name == "quadrants")
    {
        if (!lists.is_array() || lists.size() != 4)
        {
            error = "\"quadrants\" takes four weight lists";
            return false;
        }
        // The lists are ordered by x first, then z: (0.7, 0.2) selects list 1 and (0.2, 0.7) list
        // 2. A coordinate of exactly 0.5 belongs to the upper half.
        return ReadWeights(lists[(x >= 0.5f ? 1 : 0) + (z >= 0.5f ? 2 : 0)], weights, error);
    }
    if (name == "stripes")
    {
        const int count = rule.value("count", 0);
        const std::string axis = rule.value("axis", std::string("x"));
        if (count < 1 || !lists.is_array() || lists.empty() || (axis != "x" && axis != "z"))
        {
            error = "\"stripes\" takes a \"count\" of at least 1, an \"axis\" x or z and weight lists";
            return false;
        }
        const float along = axis == "x" ? x : z;
        // With count 5, 0.7 gives 3.5 and so stripe 3. The clamp puts a coordinate of exactly 1,
        // which would give 5, into the last stripe 4.
        const int stripe = std::clamp(static_cast<int>(along * count), 0, count - 1);
        // Lists repeat when there are fewer of them than stripes: stripe 3 with two lists takes
        // list 1.
        return ReadWeights(lists[static_cast<std::size_t>(stripe) % lists.size()], weights, error);
    }
    if (name == "heightBands")
    {
        // Height comes from the rule's own terms, not from a terrain, so an alphamap follows a
        // terrain's relief when both are given matching terms.
        HeightFormula formula;
        if (!HeightFormulaFromJson(rule.value("heights", Json()), formula, error))
            return false;
        const Json& bands = rule.value("bands", Json());
        if (!bands.is_array() || bands.empty())
        {
            error = "\"heightBands\" takes a list of \"bands\"";
            return false;
        }
        const float height = formula.Evaluate(x, z);
        // The first band whose limit lies above the height wins, so limits should rise. With
        // limits 0.3 and 0.6 and a third band, a height of 0.3 falls in the second. The last band
        // takes whatever remains and its "below" is ignored, so the loop always returns.
        for (std::size_t i = 0; i < bands.size(); ++i)
            if (i + 1 == bands.size() || height < bands[i].value("below", 0.0f))
                return ReadWeights(bands[i].value("weights", Json()), weights, error);
    }
    error = "no splat weight rule \"" + name + "\" (constant, quadrants, stripes, heightBands)";
    return false;
}

namespace
{
using Kind = DescriptionValueKind;

// The number counts match HeightFormulaFromJson: four for a hill, three for the rest. Tables that
// others nest have to be defined before them.
constexpr DescriptionKey kHeightTermKeys[] = {
    {"plane", Kind::kNumbers, "[a, b, c]: a + b x + c z"},
    {"sineX", Kind::kNumbers, "[a, b, c]: a sin(2 pi (b x + c)), waves along x"},
    {"sineZ", Kind::kNumbers, "[a, b, c]: a sin(2 pi (b z + c)), waves along z"},
    {"hill", Kind::kNumbers, "[a, b, c, d]: a exp(-((x - b)^2 + (z - c)^2) / d^2), a hill centred at (b, c)"},
};
// Both keys are optional; the tile size is read while building and the texture while patching
// pointers.
constexpr DescriptionKey kSplatKeys[] = {
    {"texture", Kind::kPointer, "the splat layer's texture"},
    {"tileSize", Kind::kNumbers, "[x, z]: the world size one tile of the texture covers (15, 15)"},
};
// The prefab is required by WriteDescribedTerrain, whereas bendFactor may be left out.
constexpr DescriptionKey kTreePrototypeKeys[] = {
    {"prefab", Kind::kPointer, "the tree's game object (a prefab with a mesh and materials)"},
    {"bendFactor", Kind::kNumber, "how far the wind bends the tree"},
};
// The defaults in parentheses repeat those in ReadListedTrees and need to stay equal to them; "at"
// has no default.
constexpr DescriptionKey kTreeKeys[] = {
    {"at", Kind::kNumbers, "[x, z]: where the tree stands, normalized 0 to 1, on the ground"},
    {"index", Kind::kInteger, "the tree prototype's index (0)"},
    {"widthScale", Kind::kNumber, "the tree's width scale, above 0 (1)"},
    {"heightScale", Kind::kNumber, "the tree's height scale, above 0 (1)"},
};
// Read by TreeScatterFromJson, which requires "count" and lets the other keys be absent.
constexpr DescriptionKey kTreeScatterKeys[] = {
    {"seed", Kind::kInteger, "the generator's seed, 0 to 4294967295 (0)"},
    {"count", Kind::kInteger, "how many trees to plant"},
    {"prototypes", Kind::kIntegers, "the tree prototypes drawn from (all)"},
    {"area", Kind::kNumbers, "[x0, z0, x1, z1]: the normalized area planted (the whole terrain)"},
    {"widthScale", Kind::kNumbers, "[a, b]: the range of width scales (1, 1)"},
    {"heightScale", Kind::kNumbers, "[a, b]: the range of height scales (1, 1)"},
};
// The numeric rows mirror kDetailNumberFields. One of the two pointers has to be present, which
// the writer enforces.
constexpr DescriptionKey kDetailPrototypeKeys[] = {
    {"prototype", Kind::kPointer, "a prefab with one mesh and one material, whose mesh is drawn"},
    {"prototypeTexture", Kind::kPointer, "a texture drawn on a quad"},
    {"renderMode", Kind::kInteger, "0 billboard grass, 1 vertex-lit mesh, 2 waving grass"},
    {"usePrototypeMesh", Kind::kFlag, "whether the prototype's mesh is drawn (1 when \"prototype\" is given)"},
    {"minWidth", Kind::kNumber, "the smallest width"},
    {"maxWidth", Kind::kNumber, "the largest width"},
    {"minHeight", Kind::kNumber, "the smallest height"},
    {"maxHeight", Kind::kNumber, "the largest height"},
    {"noiseSpread", Kind::kNumber, "the size of the noise that varies the sizes and colours"},
    {"bendFactor", Kind::kNumber, "how far the wind bends it"},
    {"healthyColor", Kind::kNumbers, "[r, g, b, a]: the colour of healthy details"},
    {"dryColor", Kind::kNumbers, "[r, g, b, a]: the colour of dry details"},
    {"grayscaleLighting", Kind::kFlag, "whether lighting takes the grey of the texture"},
    {"lightmapFactor", Kind::kNumber, "how much the lightmap darkens it"},
};
constexpr DescriptionKey kDensityBandKeys[] = {
    {"below", Kind::kNumber, "the band's upper height fraction (the last band has none)"},
    {"density", Kind::kInteger, "instances a cell, 0 to 255"},
};
// The rule decides which of the remaining keys apply; the help texts name that rule in
// parentheses.
constexpr DescriptionKey kDetailLayerKeys[] = {
    {"layer", Kind::kInteger, "the detail prototype's index"},
    {"rule", Kind::kString, "\"constant\", \"stripes\" or \"heightBands\""},
    {"density", Kind::kInteger, "instances a cell, 0 to 255 (\"constant\")"},
    {"count", Kind::kInteger, "the number of stripes (\"stripes\")"},
    {"axis", Kind::kString, "\"x\" or \"z\", across which the stripes lie (\"stripes\")"},
    {"densities", Kind::kIntegers, "the densities cycled over the stripes (\"stripes\")"},
    {"bands", Kind::kObjects, "the height bands in order (\"heightBands\")", kDensityBandKeys},
};
// Resolution and size are required, the other keys optional. Most are read by
// BuildTerrainFromDescription, but pointers and detailPrototypeVersion take effect in
// WriteDescribedTerrain, after the object has been serialized.
constexpr DescriptionKey kTerrainKeys[] = {
    {"resolution", Kind::kInteger, "the heightmap's resolution, 1 to 4097, adjusted as the engine adjusts it"},
    {"size", Kind::kNumbers, "[x, y, z]: the terrain's world size"},
    {"heights", Kind::kObjects, "a sum of height terms, each one key (flat at 0 without it)", kHeightTermKeys},
    {"alphamapResolution", Kind::kInteger, "the splat alphamaps' resolution (512)"},
    {"detailResolution", Kind::kInteger, "the detail grid's cells a side (0)"},
    {"baseMapResolution", Kind::kInteger, "the base map's resolution (512)"},
    {"splats", Kind::kObjects, "the splat layers, four to an alphamap", kSplatKeys},
    {"alphamaps", Kind::kPointers, "the textures whose channels hold the splat weights"},
    {"defaultPhysicMaterial", Kind::kPointer, "the terrain collider's physic material"},
    {"lightmap", Kind::kPointer, "the terrain's lightmap texture"},
    {"treePrototypes", Kind::kObjects, "the kinds of tree", kTreePrototypeKeys},
    {"trees", Kind::kObjects, "trees listed one by one", kTreeKeys},
    {"treeScatters", Kind::kObjects, "trees planted by a seeded generator, after the listed ones", kTreeScatterKeys},
    {"detailPrototypes", Kind::kObjects, "the kinds of grass and detail mesh", kDetailPrototypeKeys},
    {"detailLayers", Kind::kObjects, "the detail densities, set by rules", kDetailLayerKeys},
    {"detailPrototypeVersion", Kind::kInteger, "stores the detail prototypes as records of that older version"},
    {"name", Kind::kString, "the terrain data's name"},
};
constexpr DescriptionKey kWeightBandKeys[] = {
    {"below", Kind::kNumber, "the band's upper height fraction (the last band has none)"},
    {"weights", Kind::kNumbers, "the four weights of the band"},
};
// "weights" has no fixed kind because its shape depends on the rule: one flat list of four numbers
// for constant, a list of such lists for quadrants and stripes.
constexpr DescriptionKey kSplatWeightKeys[] = {
    {"size", Kind::kInteger, "texels a side, 1 to 4096"},
    {"rule", Kind::kString, "\"constant\", \"quadrants\", \"stripes\" or \"heightBands\""},
    {"weights", Kind::kAny, "four weights (\"constant\"), or lists of four (\"quadrants\", \"stripes\")"},
    {"count", Kind::kInteger, "the number of stripes (\"stripes\")"},
    {"axis", Kind::kString, "\"x\" or \"z\", across which the stripes lie (\"stripes\")"},
    {"heights", Kind::kObjects, "the height terms that give the height fraction (\"heightBands\")", kHeightTermKeys},
    {"bands", Kind::kObjects, "the height bands in order (\"heightBands\")", kWeightBandKeys},
};
} // namespace

// Ties each key table to the function that reads it: terrains to WriteDescribedTerrain, splat
// weight images to FillSplatWeights. The tables have static storage, so references to them stay
// valid after this call.
void RegisterTerrainDescription()
{
    RegisterCompactObjectWriter(TerrainData::kClassID, "terrain", &WriteDescribedTerrain,
                                {"terrain", Kind::kObject, "a terrain: heights, splats, trees and details", kTerrainKeys});
    RegisterImageGenerator({"splatWeights", Kind::kObject, "an alphamap whose channels hold splat weights, by rules",
                            kSplatWeightKeys},
                           &FillSplatWeights);
    RegisterTerrainComponentDescription();
}
