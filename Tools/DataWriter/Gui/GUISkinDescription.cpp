/*
 * Turns the "guiSkin" value of a MonoBehaviour description into the component's native bytes
 * without running its script. The class's own defaults are extended with the skin's script fields,
 * the description is merged over them, and the result is encoded with the extended tree. The
 * caller decodes those bytes with that same tree, then merges the object's "values" on top, so
 * tree and values must stay in step.
 */
#include "Tools/DataWriter/Gui/GUISkinDescription.h"

#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataWriter/JsonDescription.h"
#include "Tools/DataWriter/ScriptFields/ScriptFieldDeclarer.h"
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

// Runs once per entry of kStyleFields, so a field added here appears in every built-in style.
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

bool WriteDescribedSkin(const Json& description, TypeTree& tree, Bytes& native, std::string& error)
{
    // MergeValues replaces the defaults outright when given a non-object, so a list or number must
    // be stopped here.
    if (!description.is_object())
    {
        error = "a skin is an object of the skin's stored fields";
        return false;
    }
    Json values;
    if (!DefaultsOfClass(kMonoBehaviourClassID, tree, values, error))
        return false;
    // Extends the tree and values that DefaultsOfClass has just filled, so it has to follow that
    // call.
    AppendScriptFields(tree, values, [](ScriptFieldDeclarer& fields) {
        fields.Reference("m_Font", "Font");
        for (const char* style : kStyleFields)
            fields.Nested(style, "GUIStyle", DeclareStyle);
    });
    // Merges by name at every depth: {"m_button": {"m_Border": {"left": 6}}} leaves the other
    // three sides at 0, while a misspelt "m_buton" fails with its path.
    if (!MergeValues(values, description, "", error))
        return false;
    return EncodeStoredValues(tree, values, native, error);
}
} // namespace

// Must run before descriptions are read, or "guiSkin" is refused as an unknown key.
void RegisterGUISkinDescription()
{
    RegisterCompactObjectWriter(kMonoBehaviourClassID, "guiSkin", &WriteDescribedSkin,
                                {"guiSkin", DescriptionValueKind::kAny,
                                 "a GUI skin's stored fields (\"m_Font\" and the styles, \"m_box\" to "
                                 "\"m_ScrollView\"), checked as an object's values are"});
}
