// The stored form of materials, shaders, their saved property sheets and the script
// mapper, node by node: type names, field names, order, versions, flags and alignment
// marks as data files hold them.

#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Runtime/Shaders/GraphicsTestEnvironment.h"
#include "Tests/TestSupport/SerializedFormTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A saved property sheet under the field name, at the given indent.
std::string PropertySheetForm(const std::string& indent, const char* name)
{
    const std::string lines[] = {
        "QuarnPropertySheet " + std::string(name) + " version=2",
        "  map m_TexEnvs",
        "    pair data",
        "      FastPropertyName first",
        "        string name",
        "      QuarnTexEnv second",
        "        PPtr<Texture> m_Texture",
        "        Vector2f m_Scale",
        "        Vector2f m_Offset",
        "  map m_Floats",
        "    pair data",
        "      FastPropertyName first",
        "        string name",
        "      float second",
        "  map m_Colors",
        "    pair data",
        "      FastPropertyName first",
        "        string name",
        "      ColorRGBA second",
    };
    std::string text;
    for (const std::string& line : lines)
        text += indent + line + "\n";
    return text;
}

const std::string kMaterialForm = R"(
Material Base version=3
  string m_Name align
  PPtr<Shader> m_Shader flags=2
)" + PropertySheetForm("  ", "m_SavedProperties");

const std::string kShaderForm = R"(
Shader Base
  string m_Name align
  string m_Script flags=1 align
  string m_PathName flags=1 align
)" + PropertySheetForm("  ", "m_DefaultProperties") +
                                PropertySheetForm("  ", "m_StaticProperties");

// A text asset's fields and nothing of its own; unlike the shader, it keeps the hidden
// name of the named objects.
const char* const kCGProgramForm = R"(
CGProgram Base
  string m_Name flags=1 align
  string m_Script flags=1 align
  string m_PathName flags=1 align
)";

const char* const kScriptMapperForm = R"(
ScriptMapper Base
  NameToObjectMap m_Shaders
    map m_ObjectToName
      pair data
        PPtr<Shader> first
        string second
  NameToObjectMap m_ShaderIncludes
    map m_ObjectToName
      pair data
        PPtr<TextAsset> first
        string second
)";

typedef GraphicsTest ShaderSerializedFormTest;
} // namespace

TEST_F(ShaderSerializedFormTest, EveryClassBuildsTheTreeOfItsStoredForm)
{
    struct Row
    {
        const char* name;
        Object* object;
        std::string table;
    };
    const Row rows[] = {
        {"Material", Create<Material>(), kMaterialForm},
        {"Shader", Create<Shader>(), kShaderForm},
        {"CGProgram", Create<CGProgram>(), kCGProgramForm},
        {"ScriptMapper", Create<ScriptMapper>(), kScriptMapperForm},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TypeTree tree;
        BuildTypeTree(*row.object, tree, 0);
        EXPECT_TRUE(TypeTreeMatchesTable(tree, row.table));
    }
}
