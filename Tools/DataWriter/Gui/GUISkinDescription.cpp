#include "Tools/DataWriter/Gui/GUISkinDescription.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptFieldContext.h"
#include "Runtime/Serialize/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/StoredValueJson.h"

#include <cstdint>
#include <string>

namespace
{
using Json = nlohmann::ordered_json;

constexpr int kMonoBehaviourClassID = 114;

// The built-in styles in the order the skin class declares them.
constexpr const char* kStyleFields[] = {
    "m_box", "m_button", "m_toggle", "m_label", "m_textField", "m_textArea", "m_window",
    "m_horizontalSlider", "m_horizontalSliderThumb", "m_verticalSlider", "m_verticalSliderThumb",
    "m_horizontalScrollbar", "m_horizontalScrollbarThumb", "m_horizontalScrollbarLeftButton",
    "m_horizontalScrollbarRightButton", "m_verticalScrollbar", "m_verticalScrollbarThumb",
    "m_verticalScrollbarUpButton", "m_verticalScrollbarDownButton", "m_ScrollView"};
constexpr const char* kStateFields[] = {"m_Normal", "m_Hover", "m_Active", "m_Focused",
                                        "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
constexpr const char* kOffsetFields[] = {"m_Border", "m_Padding", "m_Margin", "m_Overflow"};

Json Pointer()
{
    return Json{{"m_FileID", 0}, {"m_PathID", 0}};
}

// Declares script fields in a tree as the script runtime stores them, and gives each its
// default value in the JSON object of the class being declared.
class ScriptFieldDeclarer
{
public:
    ScriptFieldDeclarer(TypeTreeBuilder& builder, Json& values) : m_Builder(builder), m_Values(&values) {}

    void Int(const char* name, std::int32_t value)
    {
        std::int32_t stored = value;
        m_Builder.Transfer(stored, name, kScriptFieldFlags);
        (*m_Values)[name] = value;
    }
    void Float(const char* name, float value)
    {
        float stored = value;
        m_Builder.Transfer(stored, name, kScriptFieldFlags);
        (*m_Values)[name] = value;
    }
    void Bool(const char* name, bool value)
    {
        std::uint8_t stored = value ? 1 : 0;
        m_Builder.Transfer(stored, name, kScriptByteFieldFlags);
        m_Builder.Align();
        (*m_Values)[name] = value ? 1 : 0;
    }
    void Color(const char* name, const ColorRGBAf& value)
    {
        ColorRGBAf stored = value;
        m_Builder.Transfer(stored, name, kScriptFieldFlags);
        (*m_Values)[name] = Json{{"r", value.r}, {"g", value.g}, {"b", value.b}, {"a", value.a}};
    }
    void Vector2(const char* name)
    {
        Vector2f stored(0.0f, 0.0f);
        m_Builder.Transfer(stored, name, kScriptFieldFlags);
        (*m_Values)[name] = Json{{"x", 0.0f}, {"y", 0.0f}};
    }
    void String(const char* name, const std::string& value)
    {
        // A script string's "Array" node is marked 1, unlike the engine's own strings.
        std::string stored = value;
        m_Builder.BeginField(name, "string", &stored, kScriptFieldFlags);
        m_Builder.TransferArray(stored, "Array", 1);
        m_Builder.Align();
        m_Builder.EndField();
        (*m_Values)[name] = value;
    }
    // A reference to an engine object of the class.
    void Reference(const char* name, const char* className)
    {
        const std::string typeName = std::string("PPtr<$") + className + ">";
        m_Builder.BeginField(name, typeName.c_str(), nullptr, kScriptFieldFlags);
        std::int32_t fileID = 0, pathID = 0;
        m_Builder.TransferWithTypeString(fileID, "m_FileID", "SInt32", kHideInEditorFieldFlag);
        m_Builder.TransferWithTypeString(pathID, "m_PathID", "SInt32", kHideInEditorFieldFlag);
        m_Builder.EndField();
        (*m_Values)[name] = Pointer();
    }
    // A field holding an instance of a serializable class, declared by `fields`.
    template <class Fields>
    void Nested(const char* name, const char* className, Fields fields)
    {
        m_Builder.BeginField(name, className, nullptr, kScriptFieldFlags);
        Json* outer = m_Values;
        Json nested = Json::object();
        m_Values = &nested;
        fields(*this);
        m_Values = outer;
        (*m_Values)[name] = std::move(nested);
        m_Builder.EndField();
    }

    TypeTreeBuilder& Builder() { return m_Builder; }

private:
    TypeTreeBuilder& m_Builder;
    Json* m_Values;
};

void DeclareStyle(ScriptFieldDeclarer& fields)
{
    fields.String("m_Name", "");
    for (const char* state : kStateFields)
    {
        fields.Nested(state, "GUIStyleState", [](ScriptFieldDeclarer& stateFields) {
            stateFields.Reference("background", "Texture2D");
            stateFields.Color("textColor", ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        });
    }
    for (const char* offset : kOffsetFields)
    {
        fields.Nested(offset, "RectOffset", [](ScriptFieldDeclarer& offsetFields) {
            for (const char* side : {"left", "right", "top", "bottom"})
                offsetFields.Int(side, 0);
        });
    }
    fields.Reference("m_Font", "Font");
    fields.Int("m_ImagePosition", 0);
    fields.Int("m_Alignment", 0);
    fields.Bool("m_WordWrap", false);
    fields.Int("m_TextClipping", 0);
    fields.Vector2("m_ContentOffset");
    fields.Vector2("m_ClipOffset");
    fields.Float("m_FixedWidth", 0.0f);
    fields.Float("m_FixedHeight", 0.0f);
    fields.Bool("m_StretchWidth", true);
    fields.Bool("m_StretchHeight", false);
}

// The skin's fields after a script component's own: their tree nodes under `tree` (the
// component's root) and their defaults in `values`.
void DeclareSkinFields(TypeTree& tree, Json& values)
{
    TypeTree fieldsRoot;
    TypeTreeBuilder builder(fieldsRoot, kSerializeGameRelease);
    builder.BeginField("Base", "MonoBehaviour", nullptr, 0);
    ScriptFieldDeclarer fields(builder, values);
    fields.Reference("m_Font", "Font");
    for (const char* style : kStyleFields)
        fields.Nested(style, "GUIStyle", DeclareStyle);
    builder.EndField();
    for (const TypeTree& field : fieldsRoot.children)
    {
        tree.children.push_back(field);
        tree.children.back().parent = &tree;
    }
    // Strings make the component's size variable.
    tree.byteCount = -1;
    if (fieldsRoot.fieldFlags & kAnyChildUsesAlignBytesFieldFlag)
        tree.fieldFlags |= kAnyChildUsesAlignBytesFieldFlag;
}

bool WriteDescribedSkin(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    if (!description.is_object())
    {
        error = "a skin is an object of the skin's stored fields";
        return false;
    }
    Json values;
    if (!DefaultsOfClass(kMonoBehaviourClassID, tree, values, error))
        return false;
    DeclareSkinFields(tree, values);
    if (!MergeValues(values, description, "", error))
        return false;
    return EncodeStoredValues(tree, values, native, error);
}
} // namespace

void RegisterGUISkinDescription()
{
    RegisterCompactObjectWriter(kMonoBehaviourClassID, "guiSkin", &WriteDescribedSkin);
}
