/*
 * Shows the start-up dialog with GTK: a page of graphics choices, a page of input bindings, and
 * the Play! and Quit buttons. Registration hands the toolkit two functions, one that runs the
 * dialog and one that tests the modifier keys. The dialog pumps GTK events itself until a handler
 * sets the result, then destroys its window and returns. Changing a binding runs a second event
 * loop inside the first: the prompt's handlers feed keys and mouse buttons to the input manager,
 * while a BindingCapture is stepped until it has an answer.
 */
#include "PlatformDependent/Linux/ScreenSelectorGtk/ScreenSelectorGtk.h"

#include "PlatformDependent/Linux/ScreenSelectorGtk/GdkKeyTranslation.h"
#include "PlatformDependent/Linux/ScreenSelectorGtk/TabbedPages.h"
#include "PlatformDependent/Win/SdlInputDeviceLayer.h"
#include "PlatformDependent/WinPlayer/ScreenSelector/BindingCapture.h"
#include "PlatformDependent/WinPlayer/ScreenSelector/ScreenSelectorDialog.h"
#include "Runtime/Input/GetInputDX.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/WindowInputEvents.h"

#define G_DISABLE_CAST_CHECKS
#include <gtk/gtk.h>

#include <chrono>
#include <thread>

namespace
{
// The list store's columns, the view's columns and the titles all use this count and the same
// indices, so a new column has to be added to each of them.
constexpr int kInputColumnCount = 3;
// The input list's size in pixels; each column takes a third of it less the margin.
constexpr int kInputListWidth = 420;
constexpr int kInputListHeight = 112;
// The column width is a whole-number division: (420 - 20) / 3 gives 133 pixels, so the three
// columns take 399 of the list's 420.
constexpr int kInputListMargin = 20;
constexpr int kBannerWidth = 436;
constexpr int kBannerHeight = 162;

// The codes under which the input manager keeps the mouse buttons. Their order is left, right,
// middle, while GDK numbers the buttons left, middle, right, so a code cannot be had by adding an
// offset to GDK's number.
constexpr int kLeftMouseKey = 323;
constexpr int kRightMouseKey = 324;
constexpr int kMiddleMouseKey = 325;

// GTK is initialized on the first call and the answer is kept, a failure included: later calls do
// not try again. gtk_init_check reports a missing display, where gtk_init would end the process.
bool InitializeGtk()
{
    static const bool initialized = gtk_init_check(nullptr, nullptr) != FALSE;
    return initialized;
}

// The cast hides the handler's type from the compiler, so its parameters and return type must be
// matched to the signal by hand. The data pointer must stay valid for as long as the instance can
// emit the signal.
template <typename Handler>
void Connect(gpointer instance, const char* signal, Handler handler, gpointer data)
{
    g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data, nullptr, GConnectFlags(0));
}

// The prompt's text with the line break GTK labels take.
std::string LabelText(const std::string& text)
{
    // Dropping each carriage return turns "\r\n" into the single "\n" that a label breaks on.
    std::string label;
    for (size_t index = 0; index < text.size(); ++index)
        if (text[index] != '\r')
            label += text[index];
    return label;
}

// The column must have been declared G_TYPE_STRING. The value holds its own copy of the text and
// the store makes another, so unsetting the value frees only the temporary one.
void SetStoreText(GtkListStore* store, GtkTreeIter* iter, int column, const std::string& text)
{
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    g_value_set_string(&value, text.c_str());
    gtk_list_store_set_value(store, iter, column, &value);
    g_value_unset(&value);
}

// The key's symbol without the modifiers held: the key chosen, not the character typed.
guint UnmodifiedKeyValue(const GdkEventKey& event)
{
    // The translation is repeated with no modifiers but with the event's keyboard group, so the
    // active layout still counts: Shift+1 on a US layout gives 1, not the exclamation mark. If the
    // keymap has no entry for the key, the event's own symbol is used.
    guint keyValue = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
    if (gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, GdkModifierType(0), event.group,
                                            &keyValue, nullptr, nullptr, nullptr))
        return keyValue;
    return event.keyval;
}

// Answers 0 for a button without a code, which OnPromptButton takes as "ignore".
int MouseKeyCode(guint button)
{
    switch (button)
    {
    case 1: return kLeftMouseKey;
    case 2: return kMiddleMouseKey;
    case 3: return kRightMouseKey;
    default: return 0;
    }
}

// The prompt window's events while a binding is captured.
struct PromptState
{
    InputManager* input = nullptr;
    bool closed = false;
};

// Serves both press and release; the event type tells them apart. Answering TRUE ends GTK's
// handling, so keys such as Tab or Space can be captured instead of acting on the prompt.
gboolean OnPromptKey(GtkWidget*, GdkEventKey* event, gpointer)
{
    std::vector<WindowMessage> messages;
    TranslateGdkKey(UnmodifiedKeyValue(*event), event->type == GDK_KEY_PRESS, messages);
    for (const WindowMessage& message : messages)
        FeedKeyboardMessage(message.message, message.wParam, message.lParam);
    return TRUE;
}

gboolean OnPromptButton(GtkWidget*, GdkEventButton* event, gpointer data)
{
    PromptState& prompt = *static_cast<PromptState*>(data);
    // For a double click GDK sends an extra GDK_2BUTTON_PRESS besides the ordinary presses and
    // releases. Only the ordinary ones change the key state.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE)
        return TRUE;
    if (const int code = MouseKeyCode(event->button))
        prompt.input->SetKeyState(code, event->type == GDK_BUTTON_PRESS);
    return TRUE;
}

// TRUE stops GTK from destroying the prompt itself. EditBinding is still using the window and
// destroys it once its loop has seen the flag.
gboolean OnPromptClose(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<PromptState*>(data)->closed = true;
    return TRUE;
}

// One instance serves one showing of the dialog. The signal handlers hold a plain pointer to it,
// so it must not be moved or destroyed while the window exists; Run destroys the window before it
// returns.
class ScreenSelectorWindow
{
public:
    explicit ScreenSelectorWindow(ScreenSelectorDialogData& data) : m_Data(data) {}

    ScreenSelectorResult Run()
    {
        GdkPixbuf* banner = nullptr;
        GError* error = nullptr;
        banner = gdk_pixbuf_new_from_file(m_Data.bannerPath.c_str(), &error);
        // A missing or unreadable banner leaves the picture frame empty.
        if (error != nullptr)
            g_error_free(error);

        // The window has to exist before the input devices are opened on it.
        Build(banner);
        // Joysticks through SDL for the capture prompt; the game window takes the devices
        // over when it opens.
        OpenDialogInputDevices(m_Window, std::make_unique<SdlInputDeviceLayer>());
        gtk_widget_show_all(m_Window);
        // The first control has the focus, as in a dialog made from a template.
        gtk_widget_grab_focus(m_ResolutionList);
        gtk_window_present(GTK_WINDOW(m_Window));
        // kScreenSelectorNotCreated doubles as "no answer yet". Each iteration blocks until GTK
        // has something to do, so waiting costs no processor time; Play or Quit changes the result
        // from inside a handler and the loop ends after that iteration.
        while (m_Result == kScreenSelectorNotCreated)
            gtk_main_iteration();

        gtk_widget_destroy(m_Window);
        // Let the window's unmapping reach the display before the game window opens.
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        // The image widget held a reference of its own; this gives back the one from loading.
        if (banner != nullptr)
            g_object_unref(banner);
        return m_Result;
    }

private:
    void Build(GdkPixbuf* banner)
    {
        m_Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(m_Window), m_Data.title.c_str());
        gtk_window_set_resizable(GTK_WINDOW(m_Window), FALSE);
        gtk_window_set_position(GTK_WINDOW(m_Window), GTK_WIN_POS_CENTER);
        gtk_container_set_border_width(GTK_CONTAINER(m_Window), 10);
        Connect(m_Window, "delete-event", &ScreenSelectorWindow::OnClose, this);
        // A handler connected to the window runs before the window passes the key to the focused
        // control, so Enter and Escape are decided in OnDialogKey even while a list or a button
        // has the focus.
        Connect(m_Window, "key-press-event", &ScreenSelectorWindow::OnDialogKey, this);

        GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        gtk_container_add(GTK_CONTAINER(m_Window), layout);

        GtkWidget* bannerFrame = gtk_frame_new(nullptr);
        gtk_widget_set_size_request(bannerFrame, kBannerWidth, kBannerHeight);
        if (banner != nullptr)
            gtk_container_add(GTK_CONTAINER(bannerFrame), gtk_image_new_from_pixbuf(banner));
        gtk_box_pack_start(GTK_BOX(layout), bannerFrame, FALSE, FALSE, 0);

        GtkWidget* notebook = gtk_notebook_new();
        gtk_box_pack_start(GTK_BOX(layout), notebook, TRUE, TRUE, 0);
        m_Pages.Create(GTK_NOTEBOOK(notebook), {"Graphics", "Input"}, {MakeGraphicsPage(), MakeInputPage()}, 0);

        GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_halign(buttons, GTK_ALIGN_END);
        GtkWidget* play = gtk_button_new_with_label("Play!");
        m_QuitButton = gtk_button_new_with_label("Quit");
        Connect(play, "clicked", &ScreenSelectorWindow::OnPlay, this);
        Connect(m_QuitButton, "clicked", &ScreenSelectorWindow::OnQuit, this);
        gtk_box_pack_start(GTK_BOX(buttons), play, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(buttons), m_QuitButton, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(layout), buttons, FALSE, FALSE, 0);
        gtk_widget_set_can_default(play, TRUE);
        gtk_window_set_default(GTK_WINDOW(m_Window), play);
    }

    // The lines are appended in the order of m_Data.resolutions and QualityLevelNames, so the
    // active line's number can be used directly as the index in the choice, both here and in Play.
    GtkWidget* MakeGraphicsPage()
    {
        GtkWidget* page = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(page), 8);
        gtk_grid_set_column_spacing(GTK_GRID(page), 12);
        gtk_container_set_border_width(GTK_CONTAINER(page), 12);

        m_ResolutionList = gtk_combo_box_text_new();
        for (const ScreenSelectorResolution& resolution : m_Data.resolutions)
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_ResolutionList),
                                           FormatResolutionLine(resolution.width, resolution.height).c_str());
        gtk_combo_box_set_active(GTK_COMBO_BOX(m_ResolutionList), m_Data.choice.resolutionIndex);
        m_WindowedBox = gtk_check_button_new_with_label("Windowed");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_WindowedBox), m_Data.choice.windowed);
        m_QualityList = gtk_combo_box_text_new();
        for (const std::string& name : QualityLevelNames())
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_QualityList), name.c_str());
        gtk_combo_box_set_active(GTK_COMBO_BOX(m_QualityList), m_Data.choice.qualityIndex);

        GtkWidget* resolutionLabel = gtk_label_new("Screen resolution");
        GtkWidget* qualityLabel = gtk_label_new("Graphics quality");
        gtk_widget_set_halign(resolutionLabel, GTK_ALIGN_START);
        gtk_widget_set_halign(qualityLabel, GTK_ALIGN_START);
        gtk_grid_attach(GTK_GRID(page), resolutionLabel, 0, 0, 1, 1);
        gtk_grid_attach(GTK_GRID(page), m_ResolutionList, 1, 0, 1, 1);
        gtk_grid_attach(GTK_GRID(page), m_WindowedBox, 2, 0, 1, 1);
        gtk_grid_attach(GTK_GRID(page), qualityLabel, 0, 1, 1, 1);
        gtk_grid_attach(GTK_GRID(page), m_QualityList, 1, 1, 1, 1);
        return page;
    }

    // Each entry of m_InputRows gets one line in the store, in the same order, so a line's number
    // is also its index in m_InputRows; EditBinding relies on this. Without an input manager the
    // list is shown empty.
    GtkWidget* MakeInputPage()
    {
        GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_container_set_border_width(GTK_CONTAINER(page), 6);

        GType types[kInputColumnCount] = {G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING};
        m_InputStore = gtk_list_store_newv(kInputColumnCount, types);
        if (InputManager* input = GetInputManager())
        {
            m_InputRows = MakeInputRows(input->GetAxes());
            for (const InputRow& row : m_InputRows)
            {
                GtkTreeIter iter;
                gtk_list_store_append(m_InputStore, &iter);
                const InputAxis& axis = input->GetAxes()[row.axisIndex];
                for (int column = 0; column < kInputColumnCount; ++column)
                    SetStoreText(m_InputStore, &iter, column, InputCellText(axis, row, column));
            }
        }
        GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_InputStore));
        // The view now holds the store's remaining reference, so m_InputStore stays usable only
        // while the view exists.
        g_object_unref(m_InputStore);
        const char* const titles[kInputColumnCount] = {"Control", "Primary", "Secondary"};
        for (int column = 0; column < kInputColumnCount; ++column)
        {
            GtkTreeViewColumn* viewColumn = gtk_tree_view_column_new();
            gtk_tree_view_column_set_title(viewColumn, titles[column]);
            gtk_tree_view_column_set_sizing(viewColumn, GTK_TREE_VIEW_COLUMN_FIXED);
            gtk_tree_view_column_set_fixed_width(viewColumn, (kInputListWidth - kInputListMargin) / kInputColumnCount);
            GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
            gtk_tree_view_column_pack_start(viewColumn, renderer, TRUE);
            gtk_tree_view_column_add_attribute(viewColumn, renderer, "text", column);
            gtk_tree_view_append_column(GTK_TREE_VIEW(view), viewColumn);
            m_InputColumns[column] = viewColumn;
        }
        Connect(view, "row-activated", &ScreenSelectorWindow::OnRowActivated, this);

        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_widget_set_size_request(scroller, kInputListWidth, kInputListHeight);
        gtk_container_add(GTK_CONTAINER(scroller), view);
        gtk_box_pack_start(GTK_BOX(page), scroller, TRUE, TRUE, 0);
        GtkWidget* hint = gtk_label_new("Double-click an entry to change it");
        gtk_widget_set_halign(hint, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(page), hint, FALSE, FALSE, 0);
        return page;
    }

    // The controls are read and the choice is stored before the pages are torn down. Setting
    // m_Result is what lets Run leave its loop.
    void Play()
    {
        ScreenSelectorChoice choice;
        choice.resolutionIndex = gtk_combo_box_get_active(GTK_COMBO_BOX(m_ResolutionList));
        choice.qualityIndex = gtk_combo_box_get_active(GTK_COMBO_BOX(m_QualityList));
        choice.windowed = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_WindowedBox)) != FALSE;
        StoreScreenSelectorChoice(m_Data.resolutions, choice, m_Data.defaults.qualityLevel);
        m_Pages.Destroy();
        m_Result = kScreenSelectorPlay;
    }

    // Nothing is stored here, so the list and check box settings are dropped. Bindings changed
    // meanwhile were already applied to the input manager's axes.
    void Quit()
    {
        m_Pages.Destroy();
        m_Result = kScreenSelectorQuit;
    }

    // Captures a new binding for one cell and returns when the prompt is finished. It runs inside
    // the row-activated handler, so Run's loop stands still meanwhile and the loop below must pump
    // the events. The references to the row and the axis are held throughout, so neither list may
    // be rebuilt during a capture.
    void EditBinding(int rowIndex, int column)
    {
        InputManager* input = GetInputManager();
        if (input == nullptr || rowIndex < 0 || rowIndex >= static_cast<int>(m_InputRows.size()) ||
            column == kInputColumnControl)
            return;
        const InputRow& row = m_InputRows[rowIndex];
        InputAxis& axis = input->GetAxes()[row.axisIndex];
        const bool joystickAxis = axis.type == InputAxis::kJoystickAxis;
        // A joystick axis can be changed only in the Primary column, and a key or button axis in
        // Primary and Secondary. Axes of other types cannot be changed here.
        if ((joystickAxis && column == kInputColumnSecondary) ||
            (!joystickAxis && axis.type != InputAxis::kKeyOrButton))
            return;

        GtkWidget* prompt = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(prompt), "Input Configuration");
        gtk_window_set_transient_for(GTK_WINDOW(prompt), GTK_WINDOW(m_Window));
        gtk_window_set_position(GTK_WINDOW(prompt), GTK_WIN_POS_CENTER_ON_PARENT);
        gtk_window_set_resizable(GTK_WINDOW(prompt), FALSE);
        gtk_container_set_border_width(GTK_CONTAINER(prompt), 12);
        gtk_container_add(GTK_CONTAINER(prompt), gtk_label_new(LabelText(CapturePromptText(axis, row)).c_str()));
        // A plain window does not receive mouse button events unless it asks for them.
        gtk_widget_add_events(prompt, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        PromptState state;
        state.input = input;
        Connect(prompt, "key-press-event", &OnPromptKey, &state);
        Connect(prompt, "key-release-event", &OnPromptKey, &state);
        Connect(prompt, "button-press-event", &OnPromptButton, &state);
        Connect(prompt, "button-release-event", &OnPromptButton, &state);
        Connect(prompt, "delete-event", &OnPromptClose, &state);
        gtk_widget_show_all(prompt);
        gtk_window_present(GTK_WINDOW(prompt));
        // The loop below also dispatches the dialog's events. Disabling its controls keeps a
        // second double-click from starting another capture inside this one.
        gtk_widget_set_sensitive(m_Window, FALSE);
        SetDirectInputDialogWindow(prompt);
        AcquireDirectInputDevices();

        BindingCapture capture(*input, joystickAxis);
        BindingCapture::State result = BindingCapture::kWaiting;
        while (result == BindingCapture::kWaiting)
        {
            // Pending events are handled first, so that the step sees the current keys and
            // buttons. The loop must not block for an event, because a joystick moves without
            // sending GTK one.
            while (gtk_events_pending() && !state.closed)
                gtk_main_iteration_do(FALSE);
            // Closing the prompt ends the capture without a binding.
            if (state.closed)
                break;
            result = capture.Step();
            // The short sleep keeps the polling from taking a whole processor core.
            if (result == BindingCapture::kWaiting)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }

        gtk_widget_set_sensitive(m_Window, TRUE);
        // The input devices are given the dialog's window again before the prompt is destroyed, so
        // they are not left with a destroyed one.
        SetDirectInputWindow(false, m_Window);
        UnacquireDirectInputDevices();
        gtk_widget_destroy(prompt);
        // A closed prompt arrives here with the result still kWaiting, and is turned away like
        // every other outcome without a binding.
        if (result != BindingCapture::kCaptured)
            return;
        const bool applied = joystickAxis
                                 ? ApplyCapturedJoystickAxis(axis, column, capture.Joystick(), capture.JoystickAxis())
                                 : ApplyCapturedKey(axis, row, column, capture.Key());
        GtkTreeIter iter;
        // Only the edited cell is written again, and only if the binding was accepted; its text is
        // made anew from the changed axis.
        if (applied && gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(m_InputStore), &iter, nullptr, rowIndex))
            SetStoreText(m_InputStore, &iter, column, InputCellText(axis, row, column));
    }

    static void OnPlay(GtkButton*, gpointer self) { static_cast<ScreenSelectorWindow*>(self)->Play(); }
    static void OnQuit(GtkButton*, gpointer self) { static_cast<ScreenSelectorWindow*>(self)->Quit(); }

    // Closing the window is Quit.
    static gboolean OnClose(GtkWidget*, GdkEvent*, gpointer self)
    {
        static_cast<ScreenSelectorWindow*>(self)->Quit();
        // TRUE keeps GTK from destroying the window, which Run does itself after its loop.
        return TRUE;
    }

    // As in any dialog, Enter is the default button (Play!) unless Quit has the focus, and
    // Escape is Quit.
    static gboolean OnDialogKey(GtkWidget* window, GdkEventKey* event, gpointer data)
    {
        ScreenSelectorWindow& self = *static_cast<ScreenSelectorWindow*>(data);
        switch (event->keyval)
        {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            if (gtk_window_get_focus(GTK_WINDOW(window)) == self.m_QuitButton)
                self.Quit();
            else
                self.Play();
            return TRUE;
        case GDK_KEY_Escape:
            self.Quit();
            return TRUE;
        default:
            // Other keys go on to the focused control, so Tab, the arrows and Space work as usual.
            return FALSE;
        }
    }

    static void OnRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn* column, gpointer data)
    {
        ScreenSelectorWindow& self = *static_cast<ScreenSelectorWindow*>(data);
        // The list has no nested rows, so the path's first index is the row number.
        const gint* indices = gtk_tree_path_get_indices(path);
        if (indices == nullptr)
            return;
        for (int index = 0; index < kInputColumnCount; ++index)
            if (self.m_InputColumns[index] == column)
                self.EditBinding(indices[0], index);
    }

    ScreenSelectorDialogData& m_Data;
    // Written by Play and Quit, and read by Run as its loop condition.
    ScreenSelectorResult m_Result = kScreenSelectorNotCreated;
    GtkWidget* m_Window = nullptr;
    GtkWidget* m_ResolutionList = nullptr;
    GtkWidget* m_WindowedBox = nullptr;
    GtkWidget* m_QualityList = nullptr;
    GtkWidget* m_QuitButton = nullptr;
    GtkListStore* m_InputStore = nullptr;
    // Kept so that OnRowActivated can turn the column GTK reports back into its index; the view
    // owns the columns.
    GtkTreeViewColumn* m_InputColumns[kInputColumnCount] = {};
    std::vector<InputRow> m_InputRows;
    TabbedPages m_Pages;
};

ScreenSelectorResult RunScreenSelectorGtk(ScreenSelectorDialogData& data)
{
    // Without a display no window is made, and the caller learns this from the result.
    if (!InitializeGtk())
        return kScreenSelectorNotCreated;
    ScreenSelectorWindow window(data);
    return window.Run();
}

bool ModifierKeysHeldGdk()
{
    // This can be called before the dialog has been shown, and the default display exists only
    // after GTK is initialized.
    if (!InitializeGtk())
        return false;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    const guint held = gdk_keymap_get_modifier_state(keymap);
    // Only Shift, Control and Mod1 (usually Alt) count. With Shift and Caps Lock on, the state is
    // 1 | 2 = 3, and masking with 1 | 4 | 8 = 13 leaves 1, so the answer is true; Caps Lock alone
    // leaves 0.
    return (held & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
}
} // namespace

void RegisterScreenSelectorGtk()
{
    SetScreenSelectorToolkit(RunScreenSelectorGtk, ModifierKeysHeldGdk);
}
