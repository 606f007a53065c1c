// QuarnEngine.IDList, GUIUtility, GUIStyle, GUISettings and GUIClip: control IDs, the GUI
// manager's per-event state, the native style records and clipping. Texts cross as the
// script strings' UTF-16 units, unconverted.

#include "PlatformDependent/Win/CaretBlinkTime.h"
#include "PlatformDependent/Win/Clipboard.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Export/Bindings/BindingFrame.h"
#include "Runtime/Export/Generated/ScriptBindingDeclarations.h"
#include "Runtime/Filters/Misc/Font/Font.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Gui/Rendering/GUIClip.h"
#include "Runtime/Gui/Rendering/GUIDrawBatch.h"
#include "Runtime/Gui/Rendering/GUIManager.h"
#include "Runtime/Gui/Rendering/GUIState.h"
#include "Runtime/Gui/Rendering/GUIStyle.h"
#include "Runtime/Gui/Rendering/IDList.h"
#include "Runtime/Misc/Loading/BuiltinResourceRegistry.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/ManagedLayouts.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoGUIScripts.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstring>

namespace
{
// This ID and the name below together select the skin resource in GUIUtility_Internal_LoadSkin.
constexpr int kMonoBehaviourClassID = 114;
constexpr const char* kGameSkinName = "GameSkin/GameSkin.guiskin";

// The first field of the managed object holds the pointer to its native list. A null object and a
// null pointer raise alike, with the caller's message. The message is passed as an argument of
// "%s", so a percent sign in it would not be read as a format.
IDList& IDListOrRaise(MonoObject* self, const char* message)
{
    IDList* list = self != nullptr ? ReadFirstField<IDList*>(self) : nullptr;
    if (list == nullptr)
        RaiseNullReferenceFormatted("%s", message);
    return *list;
}

// A style whose record is gone (cleaned up, or never made) raises instead of being read.
GUIStyle& StyleOrRaise(MonoObject* self)
{
    // The managed style's first field is its link to the native record: GUIStyle_Init writes it
    // and GUIStyle_Cleanup sets it to null.
    GUIStyle* style = self != nullptr ? ReadFirstField<GUIStyle*>(self) : nullptr;
    if (style == nullptr)
        RaiseNullReference();
    return *style;
}

UTF16String ScriptText(MonoString* text)
{
    // A null script string counts as empty text, so the drawing and measuring calls accept it
    // without raising.
    if (text == nullptr)
        return UTF16String();
    // The length is given explicitly, so a zero unit inside the text does not end it.
    return UTF16String(reinterpret_cast<const std::uint16_t*>(ScriptStringChars(text)), ScriptStringLength(text));
}

Texture* ScriptImage(MonoObject* image)
{
    return ScriptWrapperToNativeOrNull<Texture>(image);
}

// A field of a plain managed object, found by name; false when the object or field is
// missing.
template <class T>
bool ReadNamedField(MonoObject* object, const char* name, T& value)
{
    if (object == nullptr)
        return false;
    // The look-up goes by the object's own class, so the managed type needs no entry in a class
    // cache, but renaming the field on the script side makes the read fail without an error.
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name);
    if (field == nullptr)
        return false;
    // The bytes are copied raw, so T must match the managed field's type in size and layout;
    // nothing checks this. On either false return above, value keeps what the caller put in it,
    // and the callers' defaults depend on that.
    std::memcpy(&value, managed_layout::Bytes(object) + mono_field_get_offset(field), sizeof(T));
    return true;
}

void ReadStyleState(MonoObject* state, GUIStyleState& record)
{
    // Preset to null because a failed read leaves it alone; a missing state or field then ends as
    // ID 0 below.
    MonoObject* background = nullptr;
    ReadNamedField(state, "background", background);
    // Stored by instance ID; a destroyed or missing texture is 0.
    const Texture2D* texture = ScriptWrapperToNativeOrNull<Texture2D>(background);
    record.background = texture != nullptr ? texture->GetInstanceID() : 0;
    // Opaque black is the text colour that remains when the state object or its textColor field is
    // missing.
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 1.0f};
    ReadNamedField(state, "textColor", color);
    record.textColor = color;
}

void ReadRectOffset(MonoObject* offset, RectOffset& record)
{
    // Reset first, so that a side which cannot be read gets the RectOffset default and not the
    // number left by an earlier GUIStyle_Internal_ApplyToCache.
    record = RectOffset{};
    ReadNamedField(offset, "left", record.left);
    ReadNamedField(offset, "right", record.right);
    ReadNamedField(offset, "top", record.top);
    ReadNamedField(offset, "bottom", record.bottom);
}

// Has the plain function shape that the release queue is given in GUIStyle_Cleanup. The cast back
// to GUIStyle is needed for delete to run the right destructor.
void DeleteStyleRecord(void* record)
{
    delete static_cast<GUIStyle*>(record);
}
} // namespace

namespace script_bindings
{
std::int32_t IDList_Internal_SkipToControlID(MonoObject* self, std::int32_t id)
{
    // The list is checked before the call is made on it, and the message names the call that was
    // refused, as in the two functions below.
    return IDListOrRaise(self, "SkipToControlID accessing GUI state from destroyed monobehaviour").SkipToControlID(id);
}

std::int32_t IDList_CalculateNextFromHintList(MonoObject* self, std::int32_t hint)
{
    return IDListOrRaise(self, "CalculateNextFromHintList accessing GUI state from destroyed monobehaviour")
        .CalculateNextFromHintList(hint);
}

void IDList_ResetIdx(MonoObject* self)
{
    IDListOrRaise(self, "ResetIDx accessing GUI state from destroyed monobehaviour").ResetIndex();
}

void GUIUtility_SetDidGUIWindowsEatLastEvent(ScriptBool value)
{
    // Without a GUI manager the value is dropped; the other setters in this group that go through
    // the manager do the same.
    if (GUIManager* gui = GetGUIManager())
        gui->SetDidGUIWindowsEatLastEvent(value != 0);
}

MonoString* GUIUtility_get_systemCopyBuffer()
{
    // Clipboard text goes through std::string in both directions, unlike the texts of the style
    // calls, which keep their UTF-16 units.
    return StdStringToScriptString(GetClipboardText());
}

void GUIUtility_set_systemCopyBuffer(MonoString* value)
{
    SetClipboardText(ScriptStringToStdString(value));
}

MonoObject* GUIUtility_Internal_LoadSkin(std::int32_t skinMode)
{
    // Mode 0 is the game skin. Any other mode logs an error and gives the script null.
    if (skinMode != 0)
    {
        ErrorString("Asked for builtin editor skin in a player - This should NEVER happen");
        return nullptr;
    }
    Object* skin = GetBuiltinResources().GetResource(kMonoBehaviourClassID, kGameSkinName);
    // The cast gives null both for a resource that was not found and for one that is not a
    // MonoBehaviour, so either case returns null to the script.
    auto* behaviour = dynamic_cast<MonoBehaviour*>(skin);
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}

void GUIUtility_Internal_ExitGUI()
{
}

MonoObject* GUIUtility_GetInGameWindowsIDList()
{
    return GetIDListTwin(GetInGameWindowIDList());
}

void GUIUtility_SetHasKeyboardControl(ScriptBool)
{
    // Any call means the control has focus, whatever the value.
    if (GUIManager* gui = GetGUIManager())
        gui->SetHasKeyboardControl();
}

void GUIUtility_SetKeyboardDirection(std::int32_t direction)
{
    if (GUIManager* gui = GetGUIManager())
        gui->SetKeyboardDirection(direction);
}

std::int32_t GUIUtility_GetKeyboardDirection()
{
    const GUIManager* gui = GetGUIManager();
    // 0 stands in for the direction while there is no GUI manager.
    return gui != nullptr ? gui->GetKeyboardDirection() : 0;
}

ScriptBool GUIUtility_CurrentScriptHasKeyboardFocus()
{
    const GUIManager* gui = GetGUIManager();
    // No GUI manager counts as no focus; GUIUtility_GetMouseUsed answers false in the same way.
    return ToScriptBool(gui != nullptr && gui->CurrentScriptHasKeyboardFocus());
}

ScriptBool GUIUtility_GetMouseUsed()
{
    const GUIManager* gui = GetGUIManager();
    return ToScriptBool(gui != nullptr && gui->GetMouseUsed());
}

void GUIUtility_SetMouseUsed(ScriptBool value)
{
    if (GUIManager* gui = GetGUIManager())
        gui->SetMouseUsed(value != 0);
}

void GUIUtility_SetKeyboardScriptInstanceID(std::int32_t id)
{
    if (GUIManager* gui = GetGUIManager())
        gui->SetKeyboardScriptInstanceID(id);
}

void GUIStyle_Init(MonoObject* self)
{
    // A second Init replaces the record rather than leak the first.
    delete ReadFirstField<GUIStyle*>(self);
    // The field still holds the deleted pointer at this point, and StyleOrRaise would hand it out,
    // so the new record must overwrite it.
    WriteFirstField<GUIStyle*>(self, new GUIStyle());
}

void GUIStyle_Cleanup(MonoObject* self)
{
    GUIStyle* style = ReadFirstField<GUIStyle*>(self);
    // Reached when the style was never initialised or has been cleaned up before.
    if (style == nullptr)
        return;
    // The link is cut before the record is queued. A second clean-up then finds null and does not
    // queue the same record twice, and later style calls raise instead of reading a record that is
    // waiting to be deleted.
    WriteFirstField<GUIStyle*>(self, nullptr);
    // Finalizers run on the runtime's thread; the text caches and the device are the main
    // thread's.
    QueueReleaseOnMainThread(&DeleteStyleRecord, style);
}

float GUIStyle_Internal_GetLineHeight(MonoObject* self)
{
    return StyleOrRaise(self).GetLineHeight();
}

// Copies the whole managed style into its native record. Font and textures are kept as instance
// IDs and the rest as plain values, so a later change to the managed style reaches the record only
// when this is called again.
void GUIStyle_Internal_ApplyToCache(MonoObject* self, MonoObject* font, MonoObject* normal, MonoObject* hover,
                                    MonoObject* active, MonoObject* focused, MonoObject* onNormal, MonoObject* onHover,
                                    MonoObject* onActive, MonoObject* onFocused, MonoObject* border,
                                    MonoObject* padding, MonoObject* margin, MonoObject* overflow, ScriptBool wordWrap,
                                    std::int32_t alignment, std::int32_t clipping, float contentOffsetX,
                                    float contentOffsetY, float clipOffsetX, float clipOffsetY,
                                    std::int32_t imagePosition, float fixedWidth, float fixedHeight)
{
    GUIStyle& style = StyleOrRaise(self);
    const Font* resolved = ScriptWrapperToNativeOrNull<Font>(font);
    // A null or destroyed font is stored as 0.
    style.m_Font = resolved != nullptr ? resolved->GetInstanceID() : 0;
    // This array and the next are matched by position. Reordering one without the other would put,
    // for example, the hover look into the active record.
    MonoObject* states[] = {normal, hover, active, focused, onNormal, onHover, onActive, onFocused};
    GUIStyleState* records[] = {&style.m_Normal,   &style.m_Hover,   &style.m_Active,   &style.m_Focused,
                                &style.m_OnNormal, &style.m_OnHover, &style.m_OnActive, &style.m_OnFocused};
    for (int i = 0; i < 8; ++i)
        ReadStyleState(states[i], *records[i]);
    // The offsets arrive as border, padding, margin, overflow.
    ReadRectOffset(border, style.m_Border);
    ReadRectOffset(padding, style.m_Padding);
    ReadRectOffset(margin, style.m_Margin);
    ReadRectOffset(overflow, style.m_Overflow);
    // Alignment, clipping and image position are stored as the numbers the script passed, without
    // a range check.
    style.m_Alignment = alignment;
    style.m_WordWrap = wordWrap != 0;
    style.m_Clipping = clipping;
    style.m_ImagePosition = imagePosition;
    style.m_ContentOffset = Vector2f{contentOffsetX, contentOffsetY};
    style.m_ClipOffset = Vector2f{clipOffsetX, clipOffsetY};
    style.m_FixedWidth = fixedWidth;
    style.m_FixedHeight = fixedHeight;
}

void GUIStyle_Internal_Draw(MonoObject* self, Rectf position, MonoString* text, MonoObject* image,
                            ScriptBool isHover, ScriptBool isActive, ScriptBool on, ScriptBool hasKeyboardFocus)
{
    // Null text is drawn as empty text and a null or destroyed image as none, so a script may pass
    // either, both or neither. Any non-zero flag counts as true.
    StyleOrRaise(self).Draw(position, ScriptText(text), ScriptImage(image), isHover != 0, isActive != 0, on != 0,
                            hasKeyboardFocus != 0);
}

float GUIStyle_Internal_GetCursorFlashOffset()
{
    const GUIManager* gui = GetGUIManager();
    // Without a GUI manager the offset is 0.
    return gui != nullptr ? gui->GetCursorFlashTime() : 0.0f;
}

void GUIStyle_Internal_DrawCursor(MonoObject* self, Rectf position, MonoString* text, MonoObject* image,
                                  std::int32_t pos, ColorRGBAf cursorColor)
{
    StyleOrRaise(self).DrawCursor(position, ScriptText(text), ScriptImage(image), pos, cursorColor);
}

void GUIStyle_Internal_DrawWithTextSelection(MonoObject* self, Rectf position, MonoString* text, MonoObject* image,
                                             ScriptBool isHover, ScriptBool isActive, ScriptBool on,
                                             ScriptBool hasKeyboardFocus, std::int32_t firstSelectedCharacter,
                                             std::int32_t lastSelectedCharacter, ColorRGBAf cursorColor,
                                             ColorRGBAf selectionColor)
{
    // The two ends of the selection are passed on in the order given; they are not sorted here.
    StyleOrRaise(self).DrawWithTextSelection(position, ScriptText(text), ScriptImage(image), isHover != 0,
                                             isActive != 0, on != 0, hasKeyboardFocus != 0, firstSelectedCharacter,
                                             lastSelectedCharacter, cursorColor, selectionColor);
}

void GUIStyle_SetDefaultFont(MonoObject* font)
{
    // Takes no style object: the font is set on the GUIStyle class as a whole, not on one record.
    // A null or destroyed font is passed on as null.
    GUIStyle::SetDefaultFont(ScriptWrapperToNativeOrNull<Font>(font));
}

void GUIStyle_Internal_GetCursorPixelPosition(MonoObject* self, Rectf position, MonoString* text, MonoObject* image,
                                              std::int32_t cursorStringIndex, Vector2f* result)
{
    *result = StyleOrRaise(self).GetCursorPixelPosition(position, ScriptText(text), ScriptImage(image),
                                                        cursorStringIndex);
}

std::int32_t GUIStyle_Internal_GetCursorStringIndex(MonoObject* self, Rectf position, MonoString* text,
                                                    MonoObject* image, Vector2f cursorPixelPosition)
{
    // The reverse of GUIStyle_Internal_GetCursorPixelPosition: a pixel position goes in and a
    // string index comes out. Both need the same rectangle, text and image for their answers to
    // agree.
    return StyleOrRaise(self).GetCursorStringIndex(position, ScriptText(text), ScriptImage(image),
                                                   cursorPixelPosition);
}

void GUIStyle_Internal_CalcSize(MonoObject* self, MonoString* text, MonoObject* image, Vector2f* result)
{
    *result = StyleOrRaise(self).CalcSize(ScriptText(text), ScriptImage(image));
}

float GUIStyle_Internal_CalcHeight(MonoObject* self, MonoString* text, MonoObject* image, float width)
{
    return StyleOrRaise(self).CalcHeight(ScriptText(text), ScriptImage(image), width);
}

void GUIStyle_Internal_CalcMinMaxWidth(MonoObject* self, MonoString* text, MonoObject* image, float* minWidth,
                                       float* maxWidth)
{
    // The script's two output pointers are passed on as references, so neither may be null.
    StyleOrRaise(self).CalcMinMaxWidth(ScriptText(text), ScriptImage(image), *minWidth, *maxWidth);
}

float GUISettings_Internal_GetCursorFlashSpeed()
{
    const unsigned int blink = GetCaretBlinkTime();
    // Turns the blink time into a rate: 500 gives 2 and 250 gives 4. A time of 0 returns 0 instead
    // of dividing by zero.
    return blink != 0 ? 1000.0f / static_cast<float>(blink) : 0.0f;
}

void GUIClip_LoadPixelMatrix(float left, float right, float top, float bottom, Matrix4x4f mat)
{
    // The GUI's gathered draws go first.
    FlushGUIDrawBatch();
    // Top comes before bottom in the parameters, the other way round from GL_LoadPixelMatrixArgs.
    // The rectangle starts at the top, so its height is positive when rows count downwards: left
    // 0, right 800, top 0 and bottom 600 give {0, 0, 800, 600}.
    const Matrix4x4f ortho = OrthoMatrixFromRect(Rectf{left, top, right - left, bottom - top});
    Matrix4x4f projection;
    // The GUI matrix is folded into the projection and acts before the orthographic mapping. That
    // is why the modelview is set to identity below: leaving the matrix there as well would apply
    // it twice.
    MultiplyMatrices4x4(projection, ortho, mat);
    GfxDevice& device = GetGfxDevice();
    // The GUI counts rows downwards: a matrix that draws upside down moves the half-texel
    // offset the other way.
    ApplyHalfTexelOffset(device, projection[5] < 0.0f, projection);
    // Sent only after the half-texel offset has been worked into the matrix; the device would
    // otherwise receive the projection without it.
    device.SetProjectionMatrix(projection);
    device.LoadIdentityModelview();
    // Whole GUI units on whole pixels: the rectangle spans the viewport from a whole unit,
    // and the GUI matrix moves by whole units without scaling or turning.
    int viewport[4] = {};
    device.GetViewport(viewport);
    Matrix4x4f moved;
    // Builds the identity with only the x and y shift of mat copied in. mat equals it exactly when
    // it does nothing but shift in x and y, so any scale, turn or z shift makes the comparison
    // below fail.
    moved.SetIdentity();
    moved.Get(0, 3) = mat.Get(0, 3);
    moved.Get(1, 3) = mat.Get(1, 3);
    // Also right for negative values: -3 passes, while -2.5 has the floor -3 and fails. NaN fails
    // too, since it never equals itself.
    auto whole = [](float value) { return std::floor(value) == value; };
    // Set on every call, so the answer of an earlier projection does not linger. An unmoved 0 to
    // 800 by 0 to 600 rectangle on an 800 by 600 viewport gives true; a shift of 10.5 or a
    // viewport 1600 wide gives false. Height is compared without its sign, so either row direction
    // passes, but right must exceed left. The right and bottom edges need no test of their own: a
    // whole start plus a whole viewport size is whole.
    SetGUIWholePixelProjection(mat == moved && whole(mat.Get(0, 3)) && whole(mat.Get(1, 3)) && whole(left) &&
                               whole(top) && right - left == static_cast<float>(viewport[2]) &&
                               std::fabs(bottom - top) == static_cast<float>(viewport[3]));
}

void GUIClip_SetGUIClipRect(Rectf rect)
{
    GUIClip::SetClipRect(rect);
}
} // namespace script_bindings
