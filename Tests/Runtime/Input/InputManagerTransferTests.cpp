/*
 * Checks that the input manager's axes survive saving and loading, in three ways: the type tree
 * that describes them, whole files written and read back, and a buffer round trip. The file tests
 * share a fixture that writes one object under a fixed path ID and reads it into a new manager
 * that the caller then owns. Layout tests repeat this for both byte orders, with and without type
 * trees. A pair of older structs produces data with fewer fields, to show which values a
 * converting read replaces and which defaults it keeps.
 */
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/VectorCache.h"
#include "Tests/Runtime/Input/InputManagerFixture.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{
// "mainData" holds the manager of slot 1 at path ID 2.
constexpr std::int32_t kInputManagerPathID = ManagerContext::kInputManager + 1;

// Lets a unique_ptr release engine objects through DestroySingleObject instead of plain delete, so
// a test that stops at a failed ASSERT still frees what it loaded.
struct ObjectDeleter
{
    void operator()(Object* object) const { DestroySingleObject(object); }
};
typedef std::unique_ptr<Object, ObjectDeleter> ObjectHandle;

// Adds a private folder to the manager fixture. A handle from WriteAndRead is local to the test
// body, so the loaded object is gone before TearDown runs.
class InputManagerFileTest : public InputManagerTest
{
protected:
    void TearDown() override
    {
        // The error_code overload reports through its argument instead of throwing, so a failed
        // removal cannot keep the base class from tearing down.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        InputManagerTest::TearDown();
    }

    // Writes the file and reads the manager back as the loader does.
    ObjectHandle WriteAndRead(const SerializedFileWriter& writer)
    {
        std::filesystem::create_directories(m_Folder);
        const std::string path = (m_Folder / "mainData").string();
        std::string error;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. A failed write therefore carries on to the open below, which then returns null
        // itself.
        EXPECT_TRUE(writer.WriteToFile(path, error)) << error;
        SerializedFile file;
        if (!file.InitializeRead(path, 16384, 2, true, 0))
        {
            ADD_FAILURE() << "cannot open " << path;
            return nullptr;
        }
        // Starts as null so that a read that sets nothing shows up as a failure and not as a stray
        // pointer.
        Object* object = nullptr;
        file.ReadObject(kInputManagerPathID, 0, ObjectCreationMode::Unregistered, object);
        EXPECT_NE(object, nullptr);
        if (object != nullptr)
        {
            EXPECT_EQ(object->GetClassID(), InputManager::kClassID);
        }
        // Ownership passes to the caller here. The handle may be null, so each test asserts on it
        // before casting it to InputManager.
        return ObjectHandle(object);
    }

    // The process ID keeps test processes that run at the same time apart. Tests within one
    // process share the folder, which is why TearDown empties it each time.
    std::filesystem::path m_Folder =
        std::filesystem::temp_directory_path() / ("input-tests-" + std::to_string(getpid()));
};

// Compares field by field, floats exactly: a round trip has to return the same values, not close
// ones. A new field of InputAxis goes unchecked until it gets a line here.
void ExpectSameAxes(const std::vector<InputAxis>& expected, const std::vector<InputAxis>& actual)
{
    // Ends this helper before the loop can index past the shorter vector. The calling test itself
    // carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        SCOPED_TRACE(i);
        const InputAxis& a = actual[i];
        const InputAxis& e = expected[i];
        EXPECT_EQ(a.m_Name, e.m_Name);
        EXPECT_EQ(a.descriptiveName, e.descriptiveName);
        EXPECT_EQ(a.descriptiveNegativeName, e.descriptiveNegativeName);
        EXPECT_EQ(a.negativeButton, e.negativeButton);
        EXPECT_EQ(a.positiveButton, e.positiveButton);
        EXPECT_EQ(a.altNegativeButton, e.altNegativeButton);
        EXPECT_EQ(a.altPositiveButton, e.altPositiveButton);
        EXPECT_EQ(a.gravity, e.gravity);
        EXPECT_EQ(a.dead, e.dead);
        EXPECT_EQ(a.sensitivity, e.sensitivity);
        EXPECT_EQ(a.snap, e.snap);
        EXPECT_EQ(a.invert, e.invert);
        EXPECT_EQ(a.type, e.type);
        EXPECT_EQ(a.axis, e.axis);
        EXPECT_EQ(a.joyNum, e.joyNum);
    }
}

// Serializes a value straight to bytes, without an object or a file around it. The bytes carry no
// description of their fields, so a reader needs the type tree built from the same type.
template <class T>
std::vector<std::uint8_t> NativeBytes(T& value)
{
    std::vector<std::uint8_t> bytes;
    VectorCache cache(bytes);
    BinaryWrite writer;
    writer.GetCachedWriter().Init(cache, 0);
    writer.Transfer(value, "Base");
    // Ends the cached writing before the vector is returned; cache and writer refer to it until
    // then.
    writer.GetCachedWriter().End();
    return bytes;
}

// Sets all fifteen fields that ExpectSameAxes compares. The four buttons come from different parts
// of the key table: "joystick 3 button 7" is 350 + 2 * 20 + 7 = 397, "page down" 281, the quote 34
// and "[+]" 270.
InputAxis CustomAxis()
{
    InputAxis axis;
    axis.m_Name = "Throttle";
    axis.descriptiveName = "Faster";
    axis.descriptiveNegativeName = "Slower";
    axis.positiveButton = KeyNameToCode("joystick 3 button 7");
    axis.negativeButton = KeyNameToCode("page down");
    axis.altPositiveButton = KeyNameToCode("\"");
    axis.altNegativeButton = KeyNameToCode("[+]");
    axis.gravity = 2.5f;
    axis.dead = 0.25f;
    axis.sensitivity = 4.0f;
    axis.snap = true;
    axis.invert = true;
    axis.type = InputAxis::kJoystickAxis;
    axis.axis = 5;
    axis.joyNum = 3;
    return axis;
}

TEST_F(InputManagerTest, TypeTreeDescribesTheAxes)
{
    TypeTree tree;
    BuildTypeTree(*input, tree, kSerializeGameRelease);
    EXPECT_EQ(tree.typeName, "InputManager");
    const TypeTree* axes = FindTypeTreeNode(tree, "m_Axes");
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(axes->typeName, "vector");
    // Looks at this one bit only, so other flags on the node may change without failing the test.
    EXPECT_EQ(axes->fieldFlags & 0x800, 0x800u);
    const TypeTree* element = FindTypeTreeNode(tree, "m_Axes.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->typeName, "InputAxis");
    EXPECT_EQ(element->version, 3);

    // Strings align after their characters; the one explicit alignment follows "invert".
    struct Field
    {
        const char* name;
        const char* type;
        bool aligned;
    };
    const Field fields[] = {
        {"m_Name", "string", false},     {"descriptiveName", "string", false},
        {"descriptiveNegativeName", "string", false},
        {"negativeButton", "string", false}, {"positiveButton", "string", false},
        {"altNegativeButton", "string", false}, {"altPositiveButton", "string", false},
        {"gravity", "float", false},     {"dead", "float", false},
        {"sensitivity", "float", false}, {"snap", "bool", false},
        {"invert", "bool", true},        {"type", "int", false},
        {"axis", "int", false},          {"joyNum", "int", false},
    };
    // The loop below advances the child iterator in step with the table, so unequal counts have to
    // stop the test first.
    ASSERT_EQ(element->children.size(), std::size(fields));
    auto child = element->children.begin();
    for (const Field& field : fields)
    {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(child->m_Name, field.name);
        EXPECT_EQ(child->typeName, field.type);
        // Checks both directions: the flag must be on "invert" and must be absent from the other
        // fields, strings included.
        EXPECT_EQ((child->fieldFlags & kAlignBytesFieldFlag) != 0, field.aligned);
        if (child->typeName == "string")
        {
            ASSERT_FALSE(child->children.empty());
            // A string carries its alignment on its first child, not on its own node, which is why
            // the table lists strings as not aligned.
            EXPECT_NE(child->children.front().fieldFlags & kAlignBytesFieldFlag, 0u);
        }
        ++child;
    }
}

struct FileLayout
{
    bool bigEndian;
    bool typeTrees;
};

class InputManagerFileLayoutTest : public InputManagerFileTest, public testing::WithParamInterface<FileLayout>
{
};

TEST_P(InputManagerFileLayoutTest, AxesComeBackAsWritten)
{
    // The custom axis goes behind the defaults, and one default is changed as well. A read that
    // merely kept a new manager's own defaults would differ in both places.
    input->GetAxes().push_back(CustomAxis());
    input->GetAxes()[1].gravity = 7;
    SerializedFileWriterSettings settings;
    settings.bigEndian = GetParam().bigEndian;
    settings.typeTrees = GetParam().typeTrees;
    SerializedFileWriter writer(settings);
    writer.AddObject(*input, kInputManagerPathID);

    ObjectHandle loaded = WriteAndRead(writer);
    ASSERT_NE(loaded, nullptr);
    ExpectSameAxes(input->GetAxes(), static_cast<InputManager&>(*loaded).GetAxes());
}

// A new manager already holds the default axes, so one stored axis has to shrink its vector. The
// size check in ExpectSameAxes catches leftovers.
TEST_P(InputManagerFileLayoutTest, FewerStoredAxesThanDefaultsLeaveOnlyThose)
{
    input->GetAxes().assign(1, CustomAxis());
    SerializedFileWriterSettings settings;
    settings.bigEndian = GetParam().bigEndian;
    settings.typeTrees = GetParam().typeTrees;
    SerializedFileWriter writer(settings);
    writer.AddObject(*input, kInputManagerPathID);

    ObjectHandle loaded = WriteAndRead(writer);
    ASSERT_NE(loaded, nullptr);
    ExpectSameAxes(input->GetAxes(), static_cast<InputManager&>(*loaded).GetAxes());
}

// Covers the four combinations of the two flags. The generator turns {true, false} into
// "BigEndianNoTrees"; gtest needs these names to be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Layouts, InputManagerFileLayoutTest,
                         testing::Values(FileLayout{false, true}, FileLayout{true, true}, FileLayout{false, false},
                                         FileLayout{true, false}),
                         [](const testing::TestParamInfo<FileLayout>& info) {
                             return std::string(info.param.bigEndian ? "BigEndian" : "LittleEndian") +
                                    (info.param.typeTrees ? "Trees" : "NoTrees");
                         });

// An axis as older data stores it: the alternative buttons, the descriptive names and
// the joystick number are missing, and the positive button names no key.
struct OlderInputAxis
{
    std::string m_Name;
    std::string negativeButton;
    std::string positiveButton;
    float gravity = 0;
    float dead = 0;
    float sensitivity = 0;
    bool snap = false;
    bool invert = false;
    int type = 0;
    int axis = 0;
    // Takes the current type's name, not this struct's, since the data is to be read as an
    // InputAxis.
    DECLARE_SERIALIZE(InputAxis)
};
template <class TransferFunction>
void OlderInputAxis::Transfer(TransferFunction& transfer)
{
    // One below the version 3 that the current type tree is expected to show.
    transfer.SetClassVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(negativeButton, "negativeButton");
    transfer.Transfer(positiveButton, "positiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    // Follows the two bools, the same place where the current layout aligns, so that "type" does
    // not start right behind them.
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
}

struct OlderInputManager
{
    std::vector<OlderInputAxis> m_Axes;
    DECLARE_SERIALIZE(InputManager)
};
template <class TransferFunction>
void OlderInputManager::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Axes, "m_Axes");
}

// Separates two cases: a field that is present replaces the default even when its name is unknown
// or empty, while a field that is absent leaves the default alone.
TEST_F(InputManagerFileTest, ConvertingReadKeepsButtonsTheDataLacks)
{
    OlderInputManager older;
    OlderInputAxis first;
    first.m_Name = "Steer";
    first.negativeButton = "q";
    first.positiveButton = "no such key";
    first.gravity = 5;
    first.dead = 0.5f;
    first.sensitivity = 6;
    first.snap = false;
    first.type = 0;
    older.m_Axes = {first, first};
    older.m_Axes[1].m_Name = "Look";
    older.m_Axes[1].negativeButton = "";
    older.m_Axes[1].positiveButton = "mouse 4";

    TypeTree tree;
    // Tree and bytes must come from the same value type, because the tree is what tells the reader
    // where each field lies.
    BuildTypeTreeOfValue(older, tree);
    std::vector<std::uint8_t> bytes = NativeBytes(older);
    SerializedFileWriter writer;
    writer.AddObjectData(kInputManagerPathID, InputManager::kClassID, tree, bytes);

    ObjectHandle loaded = WriteAndRead(writer);
    ASSERT_NE(loaded, nullptr);
    const std::vector<InputAxis>& axes = static_cast<InputManager&>(*loaded).GetAxes();
    ASSERT_EQ(axes.size(), 2u);

    // The first element starts as the default "Horizontal" and keeps what the data lacks.
    EXPECT_EQ(axes[0].m_Name, "Steer");
    EXPECT_EQ(axes[0].negativeButton, KeyNameToCode("q"));
    // The unknown name was stored, so it resolves to 0 and does not fall back to the default's
    // button.
    EXPECT_EQ(axes[0].positiveButton, 0);
    EXPECT_EQ(axes[0].altPositiveButton, KeyNameToCode("d"));
    EXPECT_EQ(axes[0].altNegativeButton, KeyNameToCode("a"));
    EXPECT_EQ(axes[0].gravity, 5.0f);
    EXPECT_EQ(axes[0].dead, 0.5f);
    EXPECT_EQ(axes[0].sensitivity, 6.0f);
    EXPECT_FALSE(axes[0].snap);

    EXPECT_EQ(axes[1].m_Name, "Look");
    EXPECT_EQ(axes[1].negativeButton, 0);
    // "mouse 0" is code 323, so "mouse 4" gives 327.
    EXPECT_EQ(axes[1].positiveButton, kMouseButton0 + 4);
    // Kept from the second default axis, as "d" and "a" were kept from the first: defaults are
    // matched by index, not by axis name.
    EXPECT_EQ(axes[1].altPositiveButton, KeyNameToCode("w"));
}

// Buttons are stored as names, so a code without one cannot survive the trip. It becomes an empty
// string on saving and 0 on loading, while the named quote beside it comes back intact.
TEST_F(InputManagerTest, ButtonWithoutANameSavesAsEmptyAndLoadsAsNone)
{
    input->GetAxes().assign(1, CustomAxis());
    // Upper-case letters have no name.
    input->GetAxes()[0].positiveButton = 65;
    // Far past the end of the key table, so saving also has to cope with a code that is no valid
    // index.
    input->GetAxes()[0].negativeButton = 100000;

    std::vector<std::uint8_t> bytes;
    WriteObjectToBuffer(*input, bytes);
    Object* copy = CreateObjectOfClass(InputManager::kClassID, 0, &GetDefaultAllocator(), ObjectCreationMode::Registered);
    ASSERT_NE(copy, nullptr);
    ReadObjectFromBuffer(*copy, bytes);
    // The reference points into the copy, so the copy may be destroyed only after the last check.
    // at() throws if the read left no axes.
    const InputAxis& axis = static_cast<InputManager*>(copy)->GetAxes().at(0);
    EXPECT_EQ(axis.positiveButton, 0);
    EXPECT_EQ(axis.negativeButton, 0);
    EXPECT_EQ(axis.altPositiveButton, KeyNameToCode("\""));
    DestroySingleObject(copy);
}
} // namespace
