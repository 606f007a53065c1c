/*
 * Copies terrain prototype records between native vectors and arrays of script objects, field by
 * field through Mono's field calls. One table per record type pairs script field names with their
 * kinds and native members, and both directions walk that same table, so a new row adds a field to
 * both. Each conversion first has PrototypeClass resolve the names to field handles, which are
 * kept for later calls, and only then creates or reads objects. Handles sit in table order, and
 * the copy loops rely on that by using one index for row and handle.
 */
#include "Runtime/Export/Bindings/TerrainPrototypeConversion.h"

#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <string>

namespace
{
// The kind decides which member pointer of a row is used and which script type FieldHasKind
// accepts. A new kind needs a case there and in both copy switches.
enum class PrototypeFieldKind
{
    Float,
    Int,
    Vector2,
    Color,
    Texture,
    Prefab,
};

// One script field and the native member of the same name.
template <class Record>
struct PrototypeField
{
    // Has to equal the script field's name exactly, since Find looks the field up by this string.
    const char* name;
    PrototypeFieldKind kind;
    // A row sets just the member pointer that belongs to its kind. The others stay null and must
    // not be applied to a record, which is why each switch case touches only its own pointer.
    float Record::*floatMember = nullptr;
    int Record::*intMember = nullptr;
    Vector2f Record::*vectorMember = nullptr;
    ColorRGBAf Record::*colorMember = nullptr;
    PPtr<Texture2D> Record::*textureMember = nullptr;
    PPtr<GameObject> Record::*prefabMember = nullptr;
};

// These helpers fill the aggregate by position: TextureField, for example, passes four nulls to
// skip the float, int, vector and colour pointers. The pointer types differ, so a value in the
// wrong position does not compile.
template <class Record>
constexpr PrototypeField<Record> FloatField(const char* name, float Record::*member)
{
    return {name, PrototypeFieldKind::Float, member};
}

template <class Record>
constexpr PrototypeField<Record> IntField(const char* name, int Record::*member)
{
    return {name, PrototypeFieldKind::Int, nullptr, member};
}

template <class Record>
constexpr PrototypeField<Record> ColorField(const char* name, ColorRGBAf Record::*member)
{
    return {name, PrototypeFieldKind::Color, nullptr, nullptr, nullptr, member};
}

template <class Record>
constexpr PrototypeField<Record> TextureField(const char* name, PPtr<Texture2D> Record::*member)
{
    return {name, PrototypeFieldKind::Texture, nullptr, nullptr, nullptr, nullptr, member};
}

template <class Record>
constexpr PrototypeField<Record> PrefabField(const char* name, PPtr<GameObject> Record::*member)
{
    return {name, PrototypeFieldKind::Prefab, nullptr, nullptr, nullptr, nullptr, nullptr, member};
}

// The position of a row is also the index of its handle in PrototypeClass::fields. Vector2 has no
// helper, so that row is spelled out.
const PrototypeField<SplatPrototype> kSplatFields[] = {
    TextureField("texture", &SplatPrototype::texture),
    {"tileSize", PrototypeFieldKind::Vector2, nullptr, nullptr, &SplatPrototype::tileSize},
};

const PrototypeField<TreePrototype> kTreeFields[] = {
    PrefabField("prefab", &TreePrototype::prefab),
    FloatField("bendFactor", &TreePrototype::bendFactor),
};

// The last three rows are flags or modes on the native side but travel as Int, so the script class
// has to declare them as 32-bit integers; a script bool would fail the type check and block the
// whole conversion.
const PrototypeField<DetailPrototype> kDetailFields[] = {
    PrefabField("prototype", &DetailPrototype::prototype),
    TextureField("prototypeTexture", &DetailPrototype::prototypeTexture),
    ColorField("healthyColor", &DetailPrototype::healthyColor),
    ColorField("dryColor", &DetailPrototype::dryColor),
    FloatField("minWidth", &DetailPrototype::minWidth),
    FloatField("maxWidth", &DetailPrototype::maxWidth),
    FloatField("minHeight", &DetailPrototype::minHeight),
    FloatField("maxHeight", &DetailPrototype::maxHeight),
    FloatField("noiseSpread", &DetailPrototype::noiseSpread),
    FloatField("bendFactor", &DetailPrototype::bendFactor),
    FloatField("lightmapFactor", &DetailPrototype::lightmapFactor),
    IntField("grayscaleLighting", &DetailPrototype::grayscaleLighting),
    IntField("renderMode", &DetailPrototype::renderMode),
    IntField("usePrototypeMesh", &DetailPrototype::usePrototypeMesh),
};

// Checks the declared type before any copy, because Mono's field calls move raw bytes through an
// untyped pointer: a double field read into a float member would write eight bytes over four.
bool FieldHasKind(MonoClassField* field, PrototypeFieldKind kind)
{
    MonoType* type = mono_field_get_type(field);
    const int code = mono_type_get_type(type);
    const auto classNamed = [type](const char* name) {
        // Compares the plain class name, without its namespace. The callers test the type code
        // first, so the class is only asked for on types that carry one.
        MonoClass* klass = mono_type_get_class(type);
        return klass != nullptr && std::strcmp(mono_class_get_name(klass), name) == 0;
    };
    switch (kind)
    {
    case PrototypeFieldKind::Float:
        return code == kTypeSingle;
    case PrototypeFieldKind::Int:
        // A script field declared as an enum carries the value-type code, so it does not pass here
        // even if it is stored in 32 bits.
        return code == kTypeInt32;
    case PrototypeFieldKind::Vector2:
        return code == kTypeValueType && classNamed("Vector2");
    case PrototypeFieldKind::Color:
        return code == kTypeValueType && classNamed("Color");
    case PrototypeFieldKind::Texture:
        // The declared type must be this very class: a field declared as a base or derived class
        // is refused, whatever object it holds at run time.
        return code == kTypeClass && classNamed("Texture2D");
    case PrototypeFieldKind::Prefab:
        return code == kTypeClass && classNamed("GameObject");
    }
    return false;
}

// The script class of a record kind with its fields in table order, found once per class
// and script domain (a reloaded domain has classes of its own).
template <class Record, std::size_t N>
struct PrototypeClass
{
    MonoClass* klass = nullptr;
    // No domain has this id, so the first Find searches even when it is given a null class.
    std::int32_t domain = -1;
    bool valid = false;
    // Only to be used after Find returned true: a search that fails at row 3 leaves the handles of
    // rows 0 to 2 filled.
    MonoClassField* fields[N] = {};

    // Returns whether every row of the table has a matching script field. A failure is remembered
    // like a success, so the error is logged once per class and domain and later calls return
    // false without searching.
    bool Find(MonoClass* current, const PrototypeField<Record> (&table)[N], const char* className)
    {
        const std::int32_t currentDomain = mono_domain_get_id(mono_domain_get());
        // Both parts of the key count: after a domain reload a new class could lie at the address
        // of an old one, while the handles would still belong to the unloaded domain.
        if (current == klass && currentDomain == domain)
            return valid;
        // The key is stored and valid cleared before the search, so each early return below leaves
        // a remembered failure.
        klass = current;
        domain = currentDomain;
        valid = false;
        if (current == nullptr)
            return false;
        for (std::size_t i = 0; i < N; ++i)
        {
            fields[i] = mono_class_get_field_from_name(current, table[i].name);
            if (fields[i] == nullptr || !FieldHasKind(fields[i], table[i].kind))
            {
                ErrorString(std::string("QuarnEngine.") + className + " has no field " + table[i].name +
                            " of the type the engine converts");
                return false;
            }
        }
        valid = true;
        return true;
    }
};

// Writes each table row of the record into the object. The handles must come from a Find that
// succeeded with this same table, and the object must be of the class it searched.
template <class Record, std::size_t N>
void ToScriptObject(MonoObject* object, const Record& record, const PrototypeField<Record> (&table)[N],
                    MonoClassField* const* fields)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        const PrototypeField<Record>& field = table[i];
        switch (field.kind)
        {
        case PrototypeFieldKind::Float:
        {
            // For value types Mono takes the address of the data, and the parameter is not const,
            // so the const record's member is copied to a local first.
            float value = record.*field.floatMember;
            mono_field_set_value(object, fields[i], &value);
            break;
        }
        case PrototypeFieldKind::Int:
        {
            std::int32_t value = record.*field.intMember;
            mono_field_set_value(object, fields[i], &value);
            break;
        }
        case PrototypeFieldKind::Vector2:
        {
            Vector2f value = record.*field.vectorMember;
            mono_field_set_value(object, fields[i], &value);
            break;
        }
        case PrototypeFieldKind::Color:
        {
            ColorRGBAf value = record.*field.colorMember;
            mono_field_set_value(object, fields[i], &value);
            break;
        }
        case PrototypeFieldKind::Texture:
            // For reference fields Mono takes the object pointer itself, not the address of a
            // variable holding it as in the cases above.
            mono_field_set_value(object, fields[i],
                                 InstanceIDToScriptWrapper((record.*field.textureMember).GetInstanceID()));
            break;
        case PrototypeFieldKind::Prefab:
            mono_field_set_value(object, fields[i],
                                 InstanceIDToScriptWrapper((record.*field.prefabMember).GetInstanceID()));
            break;
        }
    }
}

// The instance ID of the object a reference field names when it is of class T, else 0.
template <class T>
std::int32_t ReferencedID(MonoObject* object, MonoClassField* field)
{
    MonoObject* wrapper = nullptr;
    // Reading differs from writing here: the reference is stored through the given address, so the
    // address of the local is passed.
    mono_field_get_value(object, field, &wrapper);
    if (wrapper == nullptr)
        return 0;
    Object* referenced = ScriptWrapperToObject(wrapper);
    // Objects of a class derived from T pass as well. The result 0 makes the record's reference
    // empty instead of pointing at an object of the wrong type.
    return referenced != nullptr && referenced->IsDerivedFrom(T::kClassID) ? referenced->GetInstanceID() : 0;
}

// Overwrites the members named in the table and leaves any others of the record as they were. The
// object must not be null, and the handles must come from a successful Find.
template <class Record, std::size_t N>
void FromScriptObject(MonoObject* object, Record& record, const PrototypeField<Record> (&table)[N],
                      MonoClassField* const* fields)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        const PrototypeField<Record>& field = table[i];
        switch (field.kind)
        {
        case PrototypeFieldKind::Float:
            mono_field_get_value(object, fields[i], &(record.*field.floatMember));
            break;
        case PrototypeFieldKind::Int:
        {
            // Read through a local of exactly 32 bits, the size FieldHasKind has checked, and then
            // converted to the member's int.
            std::int32_t value = 0;
            mono_field_get_value(object, fields[i], &value);
            record.*field.intMember = value;
            break;
        }
        case PrototypeFieldKind::Vector2:
            mono_field_get_value(object, fields[i], &(record.*field.vectorMember));
            break;
        case PrototypeFieldKind::Color:
            mono_field_get_value(object, fields[i], &(record.*field.colorMember));
            break;
        case PrototypeFieldKind::Texture:
            (record.*field.textureMember).SetInstanceID(ReferencedID<Texture2D>(object, fields[i]));
            break;
        case PrototypeFieldKind::Prefab:
            (record.*field.prefabMember).SetInstanceID(ReferencedID<GameObject>(object, fields[i]));
            break;
        }
    }
}

// Resolves the class, then creates one object per record at the same index. An empty vector goes
// through the same steps and asks for an array of length 0.
template <class Record, std::size_t N>
MonoArray* RecordsToScript(const std::vector<Record>& records, MonoClass* ManagedClassCache::*slot,
                           PrototypeClass<Record, N>& found, const PrototypeField<Record> (&table)[N],
                           const char* className)
{
    MonoClass* klass = CachedManagedClass(slot);
    if (!found.Find(klass, table, className))
        return nullptr;
    MonoArray* array = NewScriptArray(klass, records.size());
    if (array == nullptr)
        return nullptr;
    MonoObject** elements = ScriptArrayElements<MonoObject*>(array);
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        // Mono allocates the object without running a constructor, so script fields outside the
        // table stay zero rather than taking their initial values.
        MonoObject* object = mono_object_new(mono_domain_get(), klass);
        // Gives up the whole array, so a caller does not get one whose last elements are null.
        if (object == nullptr)
            return nullptr;
        ToScriptObject(object, records[i], table, found.fields);
        elements[i] = object;
    }
    return array;
}

template <class Record, std::size_t N>
bool RecordsFromScript(MonoArray* array, std::vector<Record>& records, MonoClass* ManagedClassCache::*slot,
                       PrototypeClass<Record, N>& found, const PrototypeField<Record> (&table)[N],
                       const char* className)
{
    // Comes before records is touched, so the caller's vector keeps its contents when false is
    // returned.
    if (!found.Find(CachedManagedClass(slot), table, className))
        return false;
    const std::uint32_t count = ScriptArrayLength(array);
    // For a null array there are no elements to point at, and only a count of 0 keeps the loop
    // from reading through the null pointer.
    MonoObject* const* elements = array != nullptr ? ScriptArrayElements<MonoObject*>(array) : nullptr;
    // Replaces the old contents with default records, so members outside the table start from
    // their defaults and nothing of an earlier conversion remains.
    records.assign(count, Record());
    for (std::uint32_t i = 0; i < count; ++i)
        FromScriptObject(elements[i], records[i], table, found.fields);
    return true;
}

// One cache per record type, shared by both directions, so a class resolved while writing is not
// searched again while reading. There is no lock, so conversions of one type must not overlap.
PrototypeClass<SplatPrototype, std::size(kSplatFields)> gSplatClass;
PrototypeClass<TreePrototype, std::size(kTreeFields)> gTreeClass;
PrototypeClass<DetailPrototype, std::size(kDetailFields)> gDetailClass;
} // namespace

// The compiler ties the cache and table to the record type and row count, but not the slot or the
// class name. The slot has to be picked by hand to match; the name only appears in the error text.
MonoArray* SplatPrototypesToScript(const std::vector<SplatPrototype>& prototypes)
{
    return RecordsToScript(prototypes, &ManagedClassCache::splatPrototype, gSplatClass, kSplatFields,
                           "SplatPrototype");
}

MonoArray* TreePrototypesToScript(const std::vector<TreePrototype>& prototypes)
{
    return RecordsToScript(prototypes, &ManagedClassCache::treePrototype, gTreeClass, kTreeFields, "TreePrototype");
}

MonoArray* DetailPrototypesToScript(const std::vector<DetailPrototype>& prototypes)
{
    return RecordsToScript(prototypes, &ManagedClassCache::detailPrototype, gDetailClass, kDetailFields,
                           "DetailPrototype");
}

// On success the vector is replaced as a whole, with element i of the array in record i; on false
// it is unchanged.
bool SplatPrototypesFromScript(MonoArray* array, std::vector<SplatPrototype>& prototypes)
{
    return RecordsFromScript(array, prototypes, &ManagedClassCache::splatPrototype, gSplatClass, kSplatFields,
                             "SplatPrototype");
}

bool TreePrototypesFromScript(MonoArray* array, std::vector<TreePrototype>& prototypes)
{
    return RecordsFromScript(array, prototypes, &ManagedClassCache::treePrototype, gTreeClass, kTreeFields,
                             "TreePrototype");
}

bool DetailPrototypesFromScript(MonoArray* array, std::vector<DetailPrototype>& prototypes)
{
    return RecordsFromScript(array, prototypes, &ManagedClassCache::detailPrototype, gDetailClass, kDetailFields,
                             "DetailPrototype");
}
