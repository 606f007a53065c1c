// References to engine objects among script fields, reference remapping, and the script
// fields inside a MonoBehaviour's own serialized form.

#include "Runtime/Mono/ManagedClassCache.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperLayout.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tests/Runtime/Mono/ScriptFieldsFixture.h"

#include <map>
#include <utility>

namespace
{
// Stands in for the real remapping: it logs each reference it is handed and answers from a table.
// An ID without an entry maps to itself, so an empty table leaves references as they are. The test
// fills the table first and reads the log after the transfer.
class RecordingRemap : public PPtrRemapFunctor
{
public:
    std::int32_t Remap(std::int32_t instanceID, std::uint32_t fieldFlags) override
    {
        // Logged before the lookup, so null references (ID 0), unmapped IDs and repeats all show
        // up in visiting order, which the test compares element by element.
        seen.emplace_back(instanceID, fieldFlags);
        auto found = table.find(instanceID);
        return found != table.end() ? found->second : instanceID;
    }

    std::map<std::int32_t, std::int32_t> table;
    std::vector<std::pair<std::int32_t, std::uint32_t>> seen;
};

// Builds a script array with one slot per element, in the given order; nullptr entries are allowed
// and stay null. The element class may be a base of what is stored, as when OtherScript and
// ThirdScript instances share a MonoBehaviour array.
MonoArray* ArrayOf(MonoClass* elementClass, std::initializer_list<MonoObject*> elements)
{
    MonoArray* array = NewScriptArray(elementClass, elements.size());
    // Plain pointer stores run no managed type check, so the caller has to pass objects that fit
    // elementClass.
    MonoObject** slots = ScriptArrayElements<MonoObject*>(array);
    for (MonoObject* element : elements)
        *slots++ = element;
    return array;
}

// Copies the slots into a vector, so that a single EXPECT_EQ checks both the length and the
// identity of each element.
std::vector<MonoObject*> Elements(MonoObject* array)
{
    MonoArray* typed = reinterpret_cast<MonoArray*>(array);
    MonoObject** slots = array != nullptr ? ScriptArrayElements<MonoObject*>(typed) : nullptr;
    return std::vector<MonoObject*>(slots, slots + ScriptArrayLength(typed));
}
} // namespace

// Writes one source object and reads its bytes back by both paths. A stored reference survives
// only if its managed class fits the field that receives it; otherwise the field or array slot
// becomes null.
TEST_F(ScriptFieldsTest, ReferencesAreReadOnlyIntoFieldsOfAFittingClass)
{
    MonoObject* other = MakeBehaviour("OtherScript")->GetInstance();
    MonoObject* third = MakeBehaviour("ThirdScript")->GetInstance();
    // The common base class is the element type, so one array can hold instances of either script.
    MonoClass* behaviourClass = s_Manager->GetManagedClassCache().monoBehaviour;
    ASSERT_NE(behaviourClass, nullptr);

    // Both scripts are engine class 114; only the managed class tells them apart.
    const std::pair<MonoObject*, MonoObject*> cases[] = {{other, other}, {third, nullptr}};
    for (const auto& [stored, expected] : cases)
    {
        // The source's fields are typed by the base class and take either script. The misfit
        // therefore appears only on reading, where the receiving fields are narrower.
        MonoObject* source = New("ReferenceSource");
        SetObjectField(source, "other", stored);
        SetObjectField(source, "others",
                       reinterpret_cast<MonoObject*>(ArrayOf(behaviourClass, {stored, other, nullptr})));
        const TypeTree tree = Tree(source);
        EXPECT_EQ(FindChild(tree, "other")->typeName, "PPtr<$MonoBehaviour>");
        const FieldBytes bytes = Write(source);

        MonoObject* safe = New("References");
        // ReadSafe is given the tree that describes the bytes. ReadFast below gets no tree, so its
        // target class has to lay out its fields just as the source wrote them.
        ReadSafe(safe, tree, bytes);
        MonoObject* fast = New("ReferencesCompact");
        ReadFast(fast, bytes);
        for (MonoObject* read : {safe, fast})
        {
            EXPECT_EQ(GetObjectField(read, "other"), expected);
            // A misfit is nulled in place and the array keeps its length: storing third gives
            // {null, other, null}, not a shorter array.
            EXPECT_EQ(Elements(GetObjectField(read, "others")), (std::vector<MonoObject*>{expected, other, nullptr}));
        }
    }
}

// Runs the same remapping twice over one object, first only visiting and then writing back. The
// table swaps an OtherScript instance for a ThirdScript one, a replacement that suits the field
// any but neither other nor the elements of others.
TEST_F(ScriptFieldsTest, RemappingVisitsEveryReferenceAndWritesBackOnlyWhatFits)
{
    MonoObject* other = MakeBehaviour("OtherScript")->GetInstance();
    MonoObject* third = MakeBehaviour("ThirdScript")->GetInstance();
    const std::int32_t otherID = GetScriptWrapperInstanceID(other);
    const std::int32_t thirdID = GetScriptWrapperInstanceID(third);

    MonoObject* references = New("References");
    SetObjectField(references, "other", other);
    SetObjectField(references, "any", other);
    SetObjectField(references, "others",
                   reinterpret_cast<MonoObject*>(ArrayOf(Class("OtherScript"), {other, nullptr})));

    // Both passes share this recorder and its log keeps growing, so the visits have to be compared
    // before the second pass runs.
    RecordingRemap remap;
    remap.table[otherID] = thirdID;
    {
        PPtrRemapTransfer visit(remap, false);
        TransferScriptFields(Context(references), visit);
    }
    // otherID comes from the two single fields and the array's first element. One zero is the
    // array's null element, the other a further null reference in the object. Nulls are thus
    // visited, repeats are not merged, and the empty list adds no entry.
    const std::vector<std::pair<std::int32_t, std::uint32_t>> expected = {
        {otherID, 0x800}, {otherID, 0x800}, {0, 0x800}, {otherID, 0x800}, {0, 0x800}};
    EXPECT_EQ(remap.seen, expected);
    // The functor answered thirdID for this field, yet without write-back the answer is dropped
    // and the old reference stays.
    EXPECT_EQ(GetObjectField(references, "other"), other);
    // Visiting without write-back still gives a null list field its empty list.
    EXPECT_NE(GetObjectField(references, "otherList"), nullptr);

    PPtrRemapTransfer rewrite(remap, true);
    TransferScriptFields(Context(references), rewrite);
    // A replacement of the wrong class clears the field instead of leaving the old reference. The
    // field any accepts the same object, which shows that the table entry itself was applied.
    EXPECT_EQ(GetObjectField(references, "other"), nullptr);
    EXPECT_EQ(GetObjectField(references, "any"), third);
    // The first slot is null because the replacement does not fit, the second because it was null
    // to begin with.
    EXPECT_EQ(Elements(GetObjectField(references, "others")), (std::vector<MonoObject*>{nullptr, nullptr}));
    // Writing back gives a null reference array an empty one, as reading does.
    MonoObject* empty = New("References");
    TransferScriptFields(Context(empty), rewrite);
    ASSERT_NE(GetObjectField(empty, "others"), nullptr);
    EXPECT_EQ(ScriptArrayLength(reinterpret_cast<MonoArray*>(GetObjectField(empty, "others"))), 0u);

    MonoObject* containers = New("Containers");
    // Even a walk without write-back changes the object: missing nested objects, lists and curves
    // are created on the way. Code that only wants to look at references still has to expect these
    // fields to be filled.
    PPtrRemapTransfer creating(remap, false);
    TransferScriptFields(Context(containers), creating);
    EXPECT_NE(GetObjectField(containers, "inner"), nullptr);
    EXPECT_NE(GetObjectField(containers, "list"), nullptr);
    MonoObject* kinds = New("AllKinds");
    TransferScriptFields(Context(kinds), creating);
    EXPECT_NE(GetObjectField(kinds, "curve"), nullptr);
    EXPECT_NE(GetObjectField(kinds, "innerList"), nullptr);
    // Arrays are not made by remapping; only lists are.
    EXPECT_EQ(GetObjectField(kinds, "numbers"), nullptr);
}

// Serializes a whole MonoBehaviour, its engine fields followed by its script fields, and reads the
// data into two behaviours that started with another script. One goes through the plain buffer
// read, the other through the type tree, and both must end up with the source's class and values.
TEST_F(ScriptFieldsTest, BehaviourFieldsFollowItsOwnAndReadIntoARecreatedInstance)
{
    MonoBehaviour* source = MakeBehaviour("FieldBehaviour");
    MonoBehaviour* partner = MakeBehaviour("OtherScript");
    MonoObject* instance = source->GetInstance();
    SetObjectField(instance, "partner", partner->GetInstance());
    // mono_field_set_value takes a value-type field's new value by address through a void pointer,
    // hence the named variable and the const_cast.
    const std::int32_t number = 99;
    mono_field_set_value(instance, mono_class_get_field_from_name(source->GetClass(), "number"),
                         const_cast<std::int32_t*>(&number));

    TypeTree tree;
    BuildTypeTree(*source, tree, 0);
    // The first four nodes are the engine's and the last three the script's. m_Script comes before
    // any script field, so a reader knows which class to create before it reaches that class's
    // data.
    EXPECT_EQ(ChildNamesAndTypes(tree),
              (std::vector<std::string>{"m_GameObject PPtr<GameObject>", "m_Enabled bool", "m_Script PPtr<MonoScript>",
                                        "m_Name string", "number int", "text string", "partner PPtr<$OtherScript>"}));

    std::vector<std::uint8_t> buffer;
    WriteObjectToBuffer(*source, buffer);
    const std::string expected = Describe(instance);

    // Data naming another script re-creates the instance before the fields are read.
    MonoBehaviour* fast = MakeBehaviour("OtherScript");
    // Kept to show that the read replaced the instance instead of filling the old one, whose class
    // lacks these fields.
    MonoObject* replaced = fast->GetInstance();
    ReadObjectFromBuffer(*fast, buffer);
    EXPECT_NE(fast->GetInstance(), replaced);
    EXPECT_EQ(fast->GetClass(), source->GetClass());

    MonoBehaviour* safe = MakeBehaviour("OtherScript");
    {
        std::vector<std::uint8_t> copy = buffer;
        VectorCache cache(copy);
        SafeBinaryRead reader;
        // The reader covers the whole buffer, from offset 0 to its size, and matches fields by the
        // tree built from source, although this behaviour began as an OtherScript.
        reader.Init(cache, tree, 0, static_cast<std::int64_t>(copy.size()), 0);
        safe->VirtualTransfer(reader);
        // Reading is ended while the cache and the bytes under it are still in scope.
        reader.GetCachedReader().End();
    }
    EXPECT_EQ(safe->GetClass(), source->GetClass());

    for (MonoBehaviour* read : {fast, safe})
    {
        ASSERT_NE(read->GetInstance(), nullptr);
        // The instance is its own behaviour's, so the descriptions differ only there.
        std::string text = Describe(read->GetInstance());
        // The partner is compared by instance ID, so the reference has to resolve to the very same
        // object and not merely to one of the same class.
        EXPECT_NE(text.find("number=99 text=\"behaviour\" partner=#" +
                            std::to_string(partner->GetInstanceID()) + ":OtherScript"),
                  std::string::npos)
            << text;
    }
    // Confirms that 99 really was in the source, so the matches above come from data that was set
    // and then carried over.
    EXPECT_NE(expected.find("number=99"), std::string::npos);
}
