/*
 * Builds the stored bytes of a terrain component from a JSON description. One table,
 * kTerrainFields, drives the declaration of the fields, their defaults and the checks on given
 * values. The writer takes the class's default values, appends the script's fields, overwrites
 * those the description names and encodes the result. RegisterTerrainComponentDescription hooks
 * this writer up and has to run before descriptions can use it.
 */
#include "Tools/DataWriter/Terrain/TerrainComponentDescription.h"

#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/ScriptFields/ScriptFieldDeclarer.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
using Json = nlohmann::ordered_json;

// Used both to fetch the class defaults and to register the writer, so the two always agree on the
// class.
constexpr int kTerrainComponentClassID = 114;

// Selects how a field is declared in the type tree and which check its given value must pass.
enum class TerrainFieldKind
{
    Reference,
    Float,
    Int,
    Bool,
};

struct TerrainField
{
    const char* name;
    TerrainFieldKind kind;
    // Held as double for all kinds and converted to the field's own type on declaration.
    // References ignore it, and the bounds below are read only for numbers.
    double defaultValue;
    double minimum;
    // Inclusive, so "lighting" accepts 2 and refuses 3.
    double maximum;
    // The minimum itself is refused.
    bool aboveMinimum;
};

// Marks a field without an upper bound. Every finite double passes a comparison with it, and
// BoundsText tests for this exact value to leave the maximum out of the message.
constexpr double kNoMaximum = std::numeric_limits<double>::max();

// The class's stored fields in declaration order.
constexpr TerrainField kTerrainFields[] = {
    {"terrainData", TerrainFieldKind::Reference, 0, 0, 0, false},
    {"pixelError", TerrainFieldKind::Float, 5, 0, kNoMaximum, true},
    {"heightmapMaximumLOD", TerrainFieldKind::Int, 0, 0, kNoMaximum, false},
    {"basemapDistance", TerrainFieldKind::Float, 1000, 0, kNoMaximum, false},
    {"lighting", TerrainFieldKind::Int, 0, 0, 2, false},
    {"castShadows", TerrainFieldKind::Bool, 1, 0, 1, false},
    {"detailObjectDistance", TerrainFieldKind::Float, 80, 0, kNoMaximum, false},
    {"treeBillboardDistance", TerrainFieldKind::Float, 50, 0, kNoMaximum, false},
    {"treeDistance", TerrainFieldKind::Float, 5000, 0, kNoMaximum, false},
    {"treeCrossFadeLength", TerrainFieldKind::Float, 5, 0, kNoMaximum, false},
    {"treeMaximumFullLODCount", TerrainFieldKind::Int, 50, 0, kNoMaximum, false},
};

using Kind = DescriptionValueKind;

// The fields above as the description's keys, for the check of their kinds and the
// reference page; whole numbers and bounds are checked field by field below.
constexpr DescriptionKey kTerrainComponentKeys[] = {
    {"terrainData", Kind::kPointer, "the TerrainData drawn (none)"},
    {"pixelError", Kind::kNumber, "the error in pixels the heightmap's levels of detail allow, above 0 (5)"},
    {"heightmapMaximumLOD", Kind::kNumber, "the coarsest level of detail drawn, a whole number from 0 (0)"},
    {"basemapDistance", Kind::kNumber, "the distance beyond which the base map replaces the splats (1000)"},
    {"lighting", Kind::kNumber, "0 vertex-lit, 1 lightmap, 2 per-pixel (0)"},
    {"castShadows", Kind::kFlag, "whether the terrain casts shadows (true)"},
    {"detailObjectDistance", Kind::kNumber, "the distance to which details are drawn (80)"},
    {"treeBillboardDistance", Kind::kNumber, "the distance beyond which trees are billboards (50)"},
    {"treeDistance", Kind::kNumber, "the distance to which trees are drawn (5000)"},
    {"treeCrossFadeLength", Kind::kNumber, "the length over which trees fade into billboards (5)"},
    {"treeMaximumFullLODCount", Kind::kNumber, "the most trees drawn as meshes, a whole number from 0 (50)"},
};

// Handed to AppendScriptFields as a callback. Fields are declared in table order, so reordering
// kTerrainFields changes the order of declaration.
void DeclareTerrainFields(ScriptFieldDeclarer& fields)
{
    for (const TerrainField& field : kTerrainFields)
    {
        switch (field.kind)
        {
        case TerrainFieldKind::Reference:
            fields.Reference(field.name, "TerrainData");
            break;
        case TerrainFieldKind::Float:
            fields.Float(field.name, static_cast<float>(field.defaultValue));
            break;
        case TerrainFieldKind::Int:
            fields.Int(field.name, static_cast<std::int32_t>(field.defaultValue));
            break;
        case TerrainFieldKind::Bool:
            fields.Bool(field.name, field.defaultValue != 0);
            break;
        }
    }
}

// Words the accepted range for error messages: "above 0" for pixelError, "0 to 2" for lighting,
// "at least 0" for treeDistance.
std::string BoundsText(const TerrainField& field)
{
    auto number = [](double value) {
        std::string text = std::to_string(value);
        // std::to_string writes six decimals, so 2 is "2.000000", trimmed to "2." and then "2",
        // while 0.5 stays "0.5". The decimal point stops the trimming, which keeps the zero of 10.
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    };
    std::string text = field.aboveMinimum ? "above " + number(field.minimum) : "at least " + number(field.minimum);
    // Replaces the text above, including any "above" wording; no field in the table has both an
    // excluded minimum and a maximum.
    if (field.maximum != kNoMaximum)
        text = number(field.minimum) + " to " + number(field.maximum);
    return text;
}

// The given value in the stored form, or false with the reason.
bool StoredFieldValue(const TerrainField& field, const Json& given, Json& stored, std::string& error)
{
    const std::string name = std::string("\"") + field.name + "\"";
    switch (field.kind)
    {
    case TerrainFieldKind::Reference:
        // A size of 2 with both keys present means no other key can be there, so a misspelt or
        // extra one is refused.
        if (!given.is_object() || given.size() != 2 || !given.contains("m_FileID") || !given.contains("m_PathID") ||
            !given["m_FileID"].is_number_integer() || !given["m_PathID"].is_number_integer())
        {
            error = name + " is a pointer { \"m_FileID\": ..., \"m_PathID\": ... }";
            return false;
        }
        stored = given;
        return true;
    case TerrainFieldKind::Bool:
        if (given.is_boolean())
        {
            // The flag is stored as the number 1 or 0; the branch below takes those two numbers
            // directly as well.
            stored = given.get<bool>() ? 1 : 0;
            return true;
        }
        if (given.is_number_integer() && (given.get<std::int64_t>() == 0 || given.get<std::int64_t>() == 1))
        {
            stored = given;
            return true;
        }
        error = name + " is true or false";
        return false;
    case TerrainFieldKind::Int:
    case TerrainFieldKind::Float:
    {
        const bool whole = field.kind == TerrainFieldKind::Int;
        // An Int field needs a JSON integer, so 50.0 is refused for treeMaximumFullLODCount, while
        // a Float field takes 400 as well as 400.5.
        const bool typed = whole ? given.is_number_integer() : given.is_number();
        // The value is read only once its type is known, because get<double>() throws on a string,
        // for example.
        const double value = typed ? given.get<double>() : 0.0;
        // pixelError refuses 0 but takes 0.1. Whole numbers must also fit a signed 32-bit integer,
        // even where the table sets no maximum, so 2147483648 is refused.
        const bool inside = typed && std::isfinite(value) &&
                            (field.aboveMinimum ? value > field.minimum : value >= field.minimum) &&
                            value <= field.maximum && (!whole || value <= std::numeric_limits<std::int32_t>::max());
        if (!inside)
        {
            error = name + " is a " + (whole ? "whole number " : "number ") + BoundsText(field);
            return false;
        }
        // Keeps the JSON number as given; the double above serves only the check.
        stored = given;
        return true;
    }
    }
    return false;
}

// Fails on the first unknown key or bad value. `native` is touched only by the final encoding, but
// `tree` may already be filled when a later step fails.
bool WriteDescribedTerrainComponent(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    if (!description.is_object())
    {
        error = "a terrain component is an object of the component's stored fields";
        return false;
    }
    Json values;
    // Has to come first: it supplies the tree and values that the script's fields are then
    // appended to.
    if (!DefaultsOfClass(kTerrainComponentClassID, tree, values, error))
        return false;
    AppendScriptFields(tree, values, DeclareTerrainFields);
    // Walks the description rather than the table, so unknown keys are caught and fields left out
    // keep the defaults they were declared with.
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        const TerrainField* field = nullptr;
        for (const TerrainField& candidate : kTerrainFields)
        {
            if (it.key() == candidate.name)
                field = &candidate;
        }
        if (field == nullptr)
        {
            error = "no terrain component field \"" + it.key() + "\"";
            return false;
        }
        // Writes straight into the field's entry in `values`. As that object is local, a
        // description that fails halfway leaves no partial values with the caller.
        if (!StoredFieldValue(*field, it.value(), values[field->name], error))
            return false;
    }
    return EncodeStoredValues(tree, values, native, error);
}
} // namespace

void RegisterTerrainComponentDescription()
{
    // The key list given here must name the same fields as kTerrainFields, so a new field needs an
    // entry in both. The last argument is the negated script path ID, -12000, the type key these
    // components share by default.
    RegisterCompactObjectWriter(kTerrainComponentClassID, "terrainComponent", &WriteDescribedTerrainComponent,
                                {"terrainComponent", DescriptionValueKind::kObject,
                                 "the engine's terrain component (script 12000 of the built-in resource file)",
                                 kTerrainComponentKeys},
                                -kTerrainScriptPathID);
}
