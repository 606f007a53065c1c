/*
 * Shader values are kept by property id in four maps, with raw pointers into them: built-in slots
 * refer to vector and matrix entries, and a texture entry refers to its texel-size vector. Setters
 * write entries in place, so a value set by id is also seen through a slot on the same entry.
 * Copying and merging clone texture environments through one helper, which relinks the texel-size
 * pointer inside the receiving sheet. Parsed declarations are gathered in lists, merged by id and
 * turned into sheets of default values. Two global slots hold plain sheet pointers, which the
 * functions at the end set, replace and delete.
 */
#include "External/vexil/Library/properties.h"

#include "Runtime/BaseClasses/ShaderPropertyNames.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

// Plain owning-or-borrowed pointers: SetGlobalPropertySheet deletes nothing, while
// DeleteGlobalPropertySheets deletes whatever the slots hold at that moment.
PropertySheet* gGlobalPropertySheets[kGlobalPropertySheetCount] = {};
std::uint64_t gPropertyEntriesChangeCount = 1;

namespace
{
// The property each built-in slot refers to.
const FastPropertyName& BuiltinVectorName(int slot)
{
    // The position in this table is the slot number, from 0 for _ObjectSpaceCameraPos to 13 for
    // _MultiplyFog. CreateGlobalPropertySheet0 names slots by these positions, so reordering the
    // rows would change which properties it creates.
    static const FastPropertyName names[kBuiltinVectorSlotCount] = {
        FastPropertyName("_ObjectSpaceCameraPos"), FastPropertyName("_LightColor0"),
        FastPropertyName("_LightHackedDiffuse0"),  FastPropertyName("_ModelLightColor0"),
        FastPropertyName("_SpecularLightColor0"),  FastPropertyName("_ObjectSpaceLightPos0"),
        FastPropertyName("_ObjectCenterModelLightColor0"), FastPropertyName("_PPLAmbient"),
        FastPropertyName("_SceneAmbient"),         FastPropertyName("_MultiModelAmbient"),
        FastPropertyName("_MultiAmbient"),         FastPropertyName("_ModelAmbient"),
        FastPropertyName("_AddFog"),               FastPropertyName("_MultiplyFog"),
    };
    // Not range-checked here: CreateBuiltinVectorSlot, the one caller, has already turned away
    // slots outside 0 to 13.
    return names[slot];
}

const FastPropertyName& BuiltinMatrixName(int slot)
{
    // Slots 0 and 1 are the pair that global sheet 0 creates; the other three exist only in a
    // sheet that asks for them.
    static const FastPropertyName names[kBuiltinMatrixSlotCount] = {
        FastPropertyName("_Object2World"), FastPropertyName("_World2Object"), FastPropertyName("_Object2Light0"),
        FastPropertyName("_SpotlightProjectionMatrix0"), FastPropertyName("_SpotlightProjectionMatrixB0"),
    };
    return names[slot];
}

const char* DimensionName(int dimension)
{
    // Indexed by the same dimension numbers that SetTexture tests: 5 is the rectangle texture and
    // 6 the declaration that accepts every dimension.
    static const char* const names[] = {"NONE", "1D", "2D", "3D", "cubemap", "2D rectangle", "any"};
    if (dimension < 0 || dimension >= static_cast<int>(std::size(names)))
        return "<unknown>";
    return names[dimension];
}
} // namespace

PropertySheet::PropertySheet() = default;

// Plain values copy map by map, but an environment is uniquely owned and its texelSize points into
// the source sheet, so each one is cloned by CopyTexEnvFrom. The vectors are copied before that,
// so relinking finds the copied texel-size entries.
PropertySheet::PropertySheet(const PropertySheet& other)
    : m_Floats(other.m_Floats), m_Vectors(other.m_Vectors), m_Matrices(other.m_Matrices)
{
    for (const auto& [id, entry] : other.m_TexEnvs)
        CopyTexEnvFrom(id, entry);
}

PropertySheet::~PropertySheet()
{
    // With the tables gone first, Clear has no slots left to reset.
    m_VectorSlots.reset();
    m_MatrixSlots.reset();
    Clear();
}

// Environments go before the vectors, so no texelSize pointer outlives the entry it refers to. The
// slot tables themselves stay, filled with null: a vector slot must be created again before use,
// while SetBuiltinMatrix recreates its own.
void PropertySheet::Clear()
{
    // The environments' destructors unlink them from their textures.
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Vectors.clear();
    m_Matrices.clear();
    // Slots referred into the maps.
    if (m_VectorSlots)
        m_VectorSlots->fill(nullptr);
    if (m_MatrixSlots)
        m_MatrixSlots->fill(nullptr);
}

void PropertySheet::SetFloat(int id, float value)
{
    m_Floats[id] = value;
}

bool PropertySheet::SetVector(int id, const Vector4f& value)
{
    // An existing entry is overwritten where it stands, so a built-in slot or texel-size link that
    // refers to it sees the new value.
    auto [entry, inserted] = m_Vectors.insert_or_assign(id, value);
    return inserted;
}

void PropertySheet::SetVectorComponent(int id, int component, float value)
{
    // Tested before the lookup, so a bad component does not create the vector. Component 2 set to
    // 5 on an absent property gives (0, 0, 5, 0).
    if (component < 0 || component > 3)
        return;
    Vector4f& vector = m_Vectors[id];
    float* components[4] = {&vector.x, &vector.y, &vector.z, &vector.w};
    *components[component] = value;
}

void PropertySheet::SetMatrix(int id, const Matrix4x4f& value)
{
    m_Matrices[id] = value;
}

void PropertySheet::CreateBuiltinVectorSlot(int slot)
{
    if (slot < 0 || slot >= kBuiltinVectorSlotCount)
        return;
    // The table is allocated with the first slot; a sheet without built-in slots carries just a
    // null pointer.
    if (!m_VectorSlots)
    {
        m_VectorSlots = std::make_unique<std::array<Vector4f*, kBuiltinVectorSlotCount>>();
        m_VectorSlots->fill(nullptr);
    }
    // try_emplace leaves a vector that was already set by id unchanged, and creating the same slot
    // twice only stores the same pointer again.
    auto entry = m_Vectors.try_emplace(BuiltinVectorName(slot).index, Vector4f{1.0f, 0.0f, 0.0f, 0.0f}).first;
    (*m_VectorSlots)[slot] = &entry->second;
}

void PropertySheet::CreateBuiltinMatrixSlot(int slot)
{
    if (slot < 0 || slot >= kBuiltinMatrixSlotCount)
        return;
    if (!m_MatrixSlots)
    {
        m_MatrixSlots = std::make_unique<std::array<Matrix4x4f*, kBuiltinMatrixSlotCount>>();
        m_MatrixSlots->fill(nullptr);
    }
    // A matrix set earlier by id keeps its value; the identity is used for a new entry alone.
    auto entry = m_Matrices.try_emplace(BuiltinMatrixName(slot).index, Matrix4x4f().SetIdentity()).first;
    (*m_MatrixSlots)[slot] = &entry->second;
}

void PropertySheet::SetBuiltinMatrix(int slot, const Matrix4x4f& value)
{
    // The store at the end depends on this test: for a bad slot GetBuiltinMatrixSlot answers null
    // and CreateBuiltinMatrixSlot does nothing, so no valid entry would be there to write to.
    if (slot < 0 || slot >= kBuiltinMatrixSlotCount)
        return;
    // Writing through a slot nobody created would write through nothing.
    if (GetBuiltinMatrixSlot(slot) == nullptr)
        CreateBuiltinMatrixSlot(slot);
    *(*m_MatrixSlots)[slot] = value;
}

// Although the method is const, the pointer it returns is writable and leads straight into the
// sheet's map. It is good until Clear or the sheet's destruction.
Vector4f* PropertySheet::GetBuiltinVectorSlot(int slot) const
{
    if (!m_VectorSlots || slot < 0 || slot >= kBuiltinVectorSlotCount)
        return nullptr;
    return (*m_VectorSlots)[slot];
}

Matrix4x4f* PropertySheet::GetBuiltinMatrixSlot(int slot) const
{
    if (!m_MatrixSlots || slot < 0 || slot >= kBuiltinMatrixSlotCount)
        return nullptr;
    return (*m_MatrixSlots)[slot];
}

PropertySheet::TexEnvEntry& PropertySheet::GetOrCreateTexEnv(int id)
{
    // The lookup adds an entry with a null environment when the id is new; filling it here lets
    // callers dereference texEnv without a test.
    TexEnvEntry& entry = m_TexEnvs[id];
    if (!entry.texEnv)
        entry.texEnv = std::make_unique<TexEnv>();
    return entry;
}

TexEnv* PropertySheet::FindTexEnv(int id) const
{
    const TexEnvEntry* entry = FindTexEnvEntry(id);
    return entry != nullptr ? entry->texEnv.get() : nullptr;
}

const PropertySheet::TexEnvEntry* PropertySheet::FindTexEnvEntry(int id) const
{
    return m_TexEnvs.Find(id);
}

// Builds the name from the property's own, so "_MainTex" leads to "_MainTex_TexelSize". An
// existing vector keeps its values and a new one starts as (1, 1, 0, 0). The pointer refers into
// this sheet's m_Vectors, so it must not be stored in another sheet's entry.
Vector4f* PropertySheet::LinkTexelSize(int id)
{
    const std::string name = std::string(FastPropertyName::GetName(id)) + "_TexelSize";
    const FastPropertyName texelSize(name.c_str());
    return &m_Vectors.try_emplace(texelSize.index, Vector4f{1.0f, 1.0f, 0.0f, 0.0f}).first->second;
}

// The environment receives the texture's instance id and dimension, not the pointer. Null unbinds
// the texture but leaves the property's entry in the map.
void PropertySheet::SetTexture(int id, Texture* texture)
{
    TexEnvEntry& entry = GetOrCreateTexEnv(id);
    TexEnv& environment = *entry.texEnv;
    if (texture == nullptr)
    {
        environment.SetTexture(0, 0, 0);
        // Only the link is dropped; the texel-size vector stays in m_Vectors with its last values.
        entry.texelSize = nullptr;
        return;
    }
    const int dimension = texture->GetDimension();
    environment.SetTexture(texture->GetInstanceID(), texture->GetInstanceID(), dimension);

    // Rectangle textures are addressed in texels: shaders read their size here.
    if (dimension == 5)
    {
        // A link from an earlier rectangle texture is reused, so a second one only rewrites the
        // four numbers; a GL size of 640 by 480 puts 640 and 480 in z and w.
        if (entry.texelSize == nullptr)
            entry.texelSize = LinkTexelSize(id);
        *entry.texelSize = {texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                            static_cast<float>(texture->GetGLWidth()), static_cast<float>(texture->GetGLHeight())};
    }
    else
        entry.texelSize = nullptr;

    // Compared after binding, so a mismatch affects only the log: a cubemap (4) on a property
    // declared 2D (2) is reported, while a declared 6 matches everything.
    const int declared = environment.GetDeclaredDimension();
    if (declared != 6 && declared != dimension)
        ErrorString(FormatString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                                 DimensionName(dimension), DimensionName(declared), FastPropertyName::GetName(id)));
}

void PropertySheet::SetTextureFull(int id, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY,
                                   float pivotX, float pivotY, float rotation)
{
    SetTexture(id, texture);
    // Without a texture the scale, offset, pivot and rotation arguments are not applied.
    if (texture == nullptr)
        return;
    TexEnv& environment = *GetOrCreateTexEnv(id).texEnv;
    environment.SetOffset(offsetX, offsetY);
    environment.SetScale(scaleX, scaleY);
    environment.SetPivot(pivotX, pivotY);
    environment.SetRotation(rotation);
}

// Can be called before a texture is assigned: the environment is created on demand, and from then
// on HasProperty answers true for the id.
void PropertySheet::SetTextureOffset(int id, float x, float y)
{
    GetOrCreateTexEnv(id).texEnv->SetOffset(x, y);
}

void PropertySheet::SetTextureScale(int id, float x, float y)
{
    GetOrCreateTexEnv(id).texEnv->SetScale(x, y);
}

void PropertySheet::SetTextureRotation(int id, float degrees)
{
    GetOrCreateTexEnv(id).texEnv->SetRotation(degrees);
}

void PropertySheet::SetTextureScaleOffsetComponent(int id, int component, float value)
{
    GetOrCreateTexEnv(id).texEnv->SetScaleOffsetComponent(component, value);
}

// Asks all four maps because one id may have entries of several kinds. A texture property counts
// even when nothing is bound to it.
bool PropertySheet::HasProperty(int id) const
{
    return m_Floats.count(id) != 0 || m_Vectors.count(id) != 0 || m_Matrices.count(id) != 0 ||
           m_TexEnvs.count(id) != 0;
}

// Replaces any environment the target already had. The source entry must hold an environment,
// because it is dereferenced without a test.
void PropertySheet::CopyTexEnvFrom(int id, const TexEnvEntry& source)
{
    TexEnvEntry& entry = m_TexEnvs[id];
    entry.texEnv = std::make_unique<TexEnv>(*source.texEnv);
    // The source's pointer leads into its own sheet, so it is never carried over; the link is made
    // afresh below when the source had one.
    entry.texelSize = nullptr;
    if (source.texelSize != nullptr)
    {
        // Copy the values first: the source vector may be the target's own entry.
        const Vector4f values = *source.texelSize;
        entry.texelSize = LinkTexelSize(id);
        *entry.texelSize = values;
    }
}

void PropertySheet::AddPropertiesFrom(const PropertySheet& other, bool overwrite)
{
    // Merging a sheet into itself has to stop here: CopyTexEnvFrom would clear the very texelSize
    // it reads next, and the link would be lost.
    if (&other == this)
        return;
    if (overwrite)
    {
        for (const auto& [id, value] : other.m_Floats)
            m_Floats[id] = value;
        for (const auto& [id, value] : other.m_Vectors)
            m_Vectors[id] = value;
        for (const auto& [id, value] : other.m_Matrices)
            m_Matrices[id] = value;
        for (const auto& [id, entry] : other.m_TexEnvs)
            CopyTexEnvFrom(id, entry);
        return;
    }
    // insert skips ids already present: with a float of 2 here and 5 in the other sheet, 2 stays.
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Vectors.insert(other.m_Vectors.begin(), other.m_Vectors.end());
    m_Matrices.insert(other.m_Matrices.begin(), other.m_Matrices.end());
    for (const auto& [id, entry] : other.m_TexEnvs)
    {
        // CopyTexEnvFrom replaces what it finds, so the existing environment has to be protected
        // before the call.
        if (m_TexEnvs.count(id) == 0)
            CopyTexEnvFrom(id, entry);
    }
}

// Driven by a's entries: ids found only in b are ignored, and values here that a lacks stay as
// they were, as do matrices and textures. t is not clamped. With 2 in a, 6 in b and t = 0.25 the
// result is 0.25 * 6 + 0.75 * 2 = 3.
void PropertySheet::Lerp(const PropertySheet& a, const PropertySheet& b, float t)
{
    for (const auto& [id, value] : a.m_Floats)
    {
        auto found = b.m_Floats.find(id);
        const float other = found != b.m_Floats.end() ? found->second : 0.0f;
        m_Floats[id] = t * other + (1.0f - t) * value;
    }
    for (const auto& [id, value] : a.m_Vectors)
    {
        auto found = b.m_Vectors.find(id);
        const Vector4f other = found != b.m_Vectors.end() ? found->second : Vector4f();
        m_Vectors[id] = {(1.0f - t) * value.x + t * other.x, (1.0f - t) * value.y + t * other.y,
                         (1.0f - t) * value.z + t * other.z, (1.0f - t) * value.w + t * other.w};
    }
}

namespace
{
PropertyDeclaration& AddDeclaration(PropertyDeclarations& list, int id, const std::string& description, int kind)
{
    auto declaration = std::make_unique<PropertyDeclaration>();
    declaration->id = id;
    declaration->description = description;
    declaration->kind = kind;
    list.push_back(std::move(declaration));
    // The list holds pointers, so this reference stays good when the list grows later.
    return *list.back();
}

void SetValues(PropertyDeclaration& declaration, const Vector4f& value)
{
    declaration.values[0] = value.x;
    declaration.values[1] = value.y;
    declaration.values[2] = value.z;
    declaration.values[3] = value.w;
}
} // namespace

void AddFloatProperty(PropertyDeclarations& list, int id, const std::string& description, float value)
{
    AddDeclaration(list, id, description, PropertyDeclaration::kFloat).values[0] = value;
}

void AddVectorProperty(PropertyDeclarations& list, int id, const std::string& description, const Vector4f& value)
{
    SetValues(AddDeclaration(list, id, description, PropertyDeclaration::kVector), value);
}

// Stored exactly like a vector; only the kind differs, and CreateSheetFromDeclarations treats the
// two alike.
void AddColorProperty(PropertyDeclarations& list, int id, const std::string& description, const Vector4f& value)
{
    SetValues(AddDeclaration(list, id, description, PropertyDeclaration::kColor), value);
}

void AddRangeProperty(PropertyDeclarations& list, int id, const std::string& description, float value, float minimum,
                      float maximum)
{
    // A default of 0.5 in the range 0 to 1 is stored as (0.5, 0, 1, 0). The default is not clamped
    // to the limits.
    SetValues(AddDeclaration(list, id, description, PropertyDeclaration::kRange), {value, minimum, maximum, 0.0f});
}

void AddTextureProperty(PropertyDeclarations& list, int id, const std::string& description,
                        const TextureDefault& textureDefault)
{
    AddDeclaration(list, id, description, PropertyDeclaration::kTexture).textureDefault =
        std::make_unique<TextureDefault>(textureDefault);
}

// Searches the growing target for each source declaration, so an id repeated within the source is
// appended once, from its first appearance.
void MergePropertyDeclarations(PropertyDeclarations& target, const PropertyDeclarations& source)
{
    for (const auto& declaration : source)
    {
        const PropertyDeclaration* existing = nullptr;
        for (const auto& candidate : target)
        {
            if (candidate->id == declaration->id)
            {
                existing = candidate.get();
                break;
            }
        }
        if (existing != nullptr)
        {
            // A colour against a float prints the line, while a vector against either does not. In
            // both cases the target's declaration stays.
            if (existing->kind != declaration->kind && existing->kind != PropertyDeclaration::kVector &&
                declaration->kind != PropertyDeclaration::kVector)
                PrintConsole("Global type mismatch on %s\n", FastPropertyName::GetName(declaration->id));
            continue;
        }
        // The declaration owns its texture default through a unique_ptr and so cannot be copied
        // whole; a field added to the struct must be copied here too.
        auto copy = std::make_unique<PropertyDeclaration>();
        copy->id = declaration->id;
        copy->description = declaration->description;
        copy->kind = declaration->kind;
        std::copy(std::begin(declaration->values), std::end(declaration->values), copy->values);
        if (declaration->textureDefault)
            copy->textureDefault = std::make_unique<TextureDefault>(*declaration->textureDefault);
        target.push_back(std::move(copy));
    }
}

// Declarations are applied in list order, so for a repeated id of the same kind the later default
// wins.
std::unique_ptr<PropertySheet> CreateSheetFromDeclarations(const PropertyDeclarations& list)
{
    auto sheet = std::make_unique<PropertySheet>();
    for (const auto& declaration : list)
    {
        const float* values = declaration->values;
        switch (declaration->kind)
        {
        case PropertyDeclaration::kColor:
        case PropertyDeclaration::kVector:
            sheet->SetVector(declaration->id, {values[0], values[1], values[2], values[3]});
            break;
        case PropertyDeclaration::kFloat:
        case PropertyDeclaration::kRange:
            // A range passes on only its default value; its minimum and maximum stay in the
            // declaration.
            sheet->SetFloat(declaration->id, values[0]);
            break;
        case PropertyDeclaration::kTexture:
            // Without a texture default no environment is made, and the new sheet does not have
            // the property.
            if (declaration->textureDefault)
            {
                PropertySheet::TexEnvEntry& entry = sheet->GetOrCreateTexEnv(declaration->id);
                entry.texEnv = std::make_unique<TexEnv>(*declaration->textureDefault);
                entry.texelSize = nullptr;
            }
            break;
        default:
            break;
        }
    }
    return sheet;
}

// The sheet being replaced is not deleted, so whoever stored it must still hold it; an index out
// of range is ignored.
void SetGlobalPropertySheet(int slot, PropertySheet* sheet)
{
    if (slot >= 0 && slot < kGlobalPropertySheetCount)
        gGlobalPropertySheets[slot] = sheet;
}

void CreateGlobalPropertySheet0()
{
    auto* sheet = new PropertySheet();
    // By the order in BuiltinVectorName these are the ambient vectors, 7 to 11, and the two fog
    // vectors, 12 and 13. Slots 1 to 6 are not created, so GetBuiltinVectorSlot answers null for
    // them on this sheet.
    for (int slot : {8, 9, 7, 11, 10, 12, 13})
        sheet->CreateBuiltinVectorSlot(slot);
    sheet->CreateBuiltinMatrixSlot(0);
    sheet->CreateBuiltinMatrixSlot(1);
    sheet->CreateBuiltinVectorSlot(0);
    // Shader code packs a float into four 8-bit channels with this pair; the fourth
    // encode factor is not 255 cubed, and the decode factors are the reciprocals.
    sheet->SetVector(FastPropertyName("_RGBAEncodeDot").index, {1.0f, 255.0f, 65025.0f, 160581376.0f});
    sheet->SetVector(FastPropertyName("_RGBADecodeDot").index,
                     {1.0f, 0.003921568859f, 0.00001537870048f, 0.000000006227372396f});
    sheet->SetVector(FastPropertyName("_RGBAEncodeBias").index, {0.0f, 0.0f, 0.0f, 0.0f});
    // The old sheet goes only once the new one is complete. Slot pointers taken from the old sheet
    // are invalid after this; on a first call the delete of null does nothing.
    delete gGlobalPropertySheets[0];
    gGlobalPropertySheets[0] = sheet;
}

void DeleteGlobalPropertySheets()
{
    // Both slots may hold the same sheet; emptying the second first means the loop deletes it
    // once.
    if (gGlobalPropertySheets[1] == gGlobalPropertySheets[0])
        gGlobalPropertySheets[1] = nullptr;
    for (PropertySheet*& sheet : gGlobalPropertySheets)
    {
        delete sheet;
        sheet = nullptr;
    }
}
