// How the data writer takes a script component's field values: checked against the
// layout that a stand-in for the script runtime gives (a transform's fields, so that no
// script runs), merged over its defaults, and stored under a type key of the script's own.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <gtest/gtest.h>

namespace
{
// Objects of this type keep their keys in insertion order and compare in that order, so an
// expected value must list x, y, z as the decoded one does.
typedef nlohmann::ordered_json Json;

// A class's tree and default values, as the writer takes them from a fresh object.
bool LayoutOfClass(const char* className, TypeTree& tree, Json& values, std::string& error)
{
    return DefaultsOfClass(ClassIDFromName(className), tree, values, error);
}

// Stands in for the script runtime: every script's fields are a transform's, after the
// script component's own.
class TransformLayoutScripts : public ScriptComponentDefaults
{
public:
    // Starts from MonoBehaviour's tree and values, then appends the Transform fields to both, so
    // each added tree child has a default under the same name. If either layout fails, it returns
    // false with the reason in error.
    bool DefaultsOfScript(const std::string& className, const std::string& assemblyIdentifier, TypeTree& tree,
                          Json& values, std::string& error) override
    {
        // Recorded before the layouts are built, so that a request that fails is still noted.
        asked.push_back(className + "@" + assemblyIdentifier);
        TypeTree fieldTree;
        Json fieldValues;
        if (!LayoutOfClass("MonoBehaviour", tree, values, error) ||
            !LayoutOfClass("Transform", fieldTree, fieldValues, error))
            return false;
        for (const TypeTree& field : fieldTree.children)
        {
            // A name the script component already has keeps its first entry; a second child of
            // that name would share one key in values.
            if (values.contains(field.m_Name))
                continue;
            tree.children.push_back(field);
            // The copy now belongs to tree; its parent must not be fieldTree, which ends with this
            // call.
            tree.children.back().parent = &tree;
            values[field.m_Name] = fieldValues[field.m_Name];
        }
        return true;
    }

    std::vector<std::string> asked;
};

// Builds a file of two objects: MonoScript 50, then the component 60 that points to it. The tests
// rely on this order when they take the component from index 1.
Json FileWithComponent(const Json& componentValues)
{
    Json values = {{"m_Script", {{"m_FileID", 0}, {"m_PathID", 50}}}};
    // update replaces whole top-level keys, so a caller that passes its own m_Script, say with
    // path ID 51, overrides the default pointer.
    values.update(componentValues);
    return Json{{"objects",
                 {{{"pathID", 50},
                   {"class", "MonoScript"},
                   {"values", {{"m_ClassName", "Spinner"}, {"m_AssemblyIdentifier", "Game"}}}},
                  {{"pathID", 60}, {"class", "MonoBehaviour"}, {"values", values}}}}};
}

class ScriptComponentDescription : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
    }
};

TEST_F(ScriptComponentDescription, FieldsMergeOverTheScriptDefaultsUnderTheScriptsTypeKey)
{
    TransformLayoutScripts scripts;
    SerializedFileWriter writer;
    std::string error;
    // y is left out on purpose, to show that the merge reaches inside a nested field.
    const Json file = FileWithComponent({{"m_LocalPosition", {{"x", 1.5}, {"z", -2}}},
                                         {"m_Children", Json::array({{{"m_FileID", 0}, {"m_PathID", 50}}})}});
    ASSERT_TRUE(AddJsonDescription(file, writer, error, &scripts)) << error;
    // One component leads to one request, with both names taken from the MonoScript's values.
    EXPECT_EQ(scripts.asked, (std::vector<std::string>{"Spinner@Game"}));

    SerializedFileImage image;
    ASSERT_TRUE(writer.BuildImage(image, error)) << error;
    ASSERT_EQ(image.objects.size(), 2u);
    const SerializedObjectImage& component = image.objects[1];
    EXPECT_EQ(component.pathID, 60);
    EXPECT_EQ(component.classID, 114);
    // The type key is the negated path ID of the script, 50 giving -50, while the class ID stays
    // 114.
    EXPECT_EQ(component.typeKey, -50);
    const auto type = std::find_if(image.types.begin(), image.types.end(),
                                   [](const StoredTypeImage& stored) { return stored.typeKey == -50; });
    ASSERT_NE(type, image.types.end());
    Json stored;
    // Decoding with the stored tree checks that the tree and the bytes agree.
    ASSERT_TRUE(DecodeStoredValues(type->tree, component.bytes.data(),
                                   static_cast<std::int64_t>(component.bytes.size()), false, 0, stored, error))
        << error;
    // x and z come from the description and y from the defaults, as does the whole of m_LocalScale
    // below.
    EXPECT_EQ(stored["m_LocalPosition"], (Json{{"x", 1.5}, {"y", 0.0}, {"z", -2.0}}));
    EXPECT_EQ(stored["m_Children"]["Array"], Json::array({{{"m_FileID", 0}, {"m_PathID", 50}}}));
    EXPECT_EQ(stored["m_LocalScale"], (Json{{"x", 1.0}, {"y", 1.0}, {"z", 1.0}}));
}

TEST_F(ScriptComponentDescription, ErrorsNameTheFieldOrTheMissingPiece)
{
    // The cases cover unknown names (nested, in an array element, at the top), a missing runtime,
    // and two bad script pointers: path ID 51 is not in the file, and file ID 1 does not mean this
    // file. The path of an array element's field carries no index.
    const struct
    {
        Json file;
        bool withScripts;
        const char* mention;
    } cases[] = {
        {FileWithComponent({{"m_LocalPosition", {{"x", 1}, {"w", 2}}}}), true, "no serialized field \"m_LocalPosition.w\""},
        {FileWithComponent({{"m_Children", Json::array({{{"m_FileID", 0}, {"m_Path", 7}}})}}), true,
         "no serialized field \"m_Children.m_Path\""},
        {FileWithComponent({{"speed", 2}}), true, "no serialized field \"speed\""},
        {FileWithComponent({{"speed", 2}}), false, "only be written with the script runtime"},
        {FileWithComponent({{"speed", 2}, {"m_Script", {{"m_FileID", 0}, {"m_PathID", 51}}}}), true,
         "names no MonoScript"},
        {FileWithComponent({{"speed", 2}, {"m_Script", {{"m_FileID", 1}, {"m_PathID", 50}}}}), true,
         "MonoScript of the same file"},
    };
    for (const auto& refused : cases)
    {
        SCOPED_TRACE(refused.mention);
        TransformLayoutScripts scripts;
        SerializedFileWriter writer;
        std::string error;
        // A null pointer stands for a writer run without the script runtime.
        EXPECT_FALSE(AddJsonDescription(refused.file, writer, error, refused.withScripts ? &scripts : nullptr));
        EXPECT_NE(error.find(refused.mention), std::string::npos) << error;
        // Whatever the cause, the message also names the component by its path ID.
        EXPECT_NE(error.find("object 60"), std::string::npos) << error;
    }
}

// A script component that sets only its own fields needs no script runtime.
TEST_F(ScriptComponentDescription, ComponentWithoutScriptFieldsNeedsNoRuntime)
{
    SerializedFileWriter writer;
    std::string error;
    ASSERT_TRUE(AddJsonDescription(FileWithComponent({{"m_Enabled", 1}}), writer, error)) << error;
    SerializedFileImage image;
    ASSERT_TRUE(writer.BuildImage(image, error)) << error;
    ASSERT_EQ(image.objects.size(), 2u);
    // With no script fields set, the key stays the class ID 114 instead of -50, although m_Script
    // still points to script 50.
    EXPECT_EQ(image.objects[1].typeKey, 114);
}
} // namespace
