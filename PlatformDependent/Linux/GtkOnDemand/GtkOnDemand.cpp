// Platform code only the Linux build has: no Windows call stands behind it.
// The GTK, GDK and GLib functions the configuration dialog calls, defined in the player
// executable itself: each one loads GTK 3 on its first call and forwards to it. GTK and
// the many libraries it depends on are then loaded only by a player that shows the dialog
// or asks for the modifier keys held; a batch-mode player never maps them. The compiler
// checks each definition against GTK's own declaration.

#include "PlatformDependent/Linux/LibraryOnDemand.h"

#include <gtk/gtk.h>

namespace
{
// The handle also finds the functions of the libraries GTK depends on (GDK, GLib).
constinit LibraryOnDemand gGtk("libgtk-3.so.0", "its configuration dialog");

// Function is the pointer type of the function wanted. It can't be deduced from name, so the macro
// below spells it out with decltype(&name). The address found is cast to that type with nothing to
// compare it against, so type and name must belong to the same function, and taking both from the
// macro's one name argument guarantees that. The result is never null: a library that can't be
// opened or a name that isn't found aborts the process inside LibraryOnDemand. That is why the
// forwarders call the result without testing it.
template <typename Function>
Function Resolve(const char* name)
{
    // The first call from any forwarder opens the library here, because LibraryOnDemand::Resolve
    // asks Handle() for the handle before it looks up the name. The lookup goes through that
    // handle and not through the whole process, which matters because this executable defines
    // functions of the very same names: a process-wide search could return the forwarder itself,
    // which would then wait on or call itself instead of reaching GTK. Names starting with gdk_ or
    // g_ need no handle of their own, as dlsym also searches the dependencies of the library it is
    // given.
    return gGtk.Resolve<Function>(name);
}
} // namespace

// Parameters and arguments each come in their own parentheses, so that their commas don't split
// them into more macro arguments. For example, the gtk_window_present line becomes a function
// taking GtkWindow* window, whose body resolves "gtk_window_present" as void (*)(GtkWindow*) and
// returns function(window); C++ allows returning a void expression from a void function. The
// static local is initialized once, even when threads race, so later calls skip the lookup. Only
// functions with a fixed parameter list fit: a variadic one can't pass its arguments on, hence
// gtk_list_store_newv and gtk_list_store_set_value below rather than their variadic relatives.
#define GTK_ON_DEMAND(result, name, parameters, arguments)                                                            \
    result name parameters                                                                                             \
    {                                                                                                                  \
        static const auto function = Resolve<decltype(&name)>(#name);                                                  \
        return function arguments;                                                                                     \
    }

extern "C" {
// C linkage gives the definitions the plain names that callers compiled against GTK's headers
// refer to. A GTK, GDK or GLib function that the player starts to call needs a line here too,
// including one reached only through a header macro: g_signal_connect expands to
// g_signal_connect_data, and g_signal_handlers_disconnect_by_func to
// g_signal_handlers_disconnect_matched. The arguments must repeat the parameters in the same
// order, since swapping two of the same type, such as width and height, still compiles. Functions
// without parameters take (void) and (). Ownership is GTK's own: a GError filled in by
// gdk_pixbuf_new_from_file, for instance, is released with g_error_free.
GTK_ON_DEMAND(void, g_error_free, (GError * error), (error))
GTK_ON_DEMAND(void, g_object_unref, (gpointer object), (object))
GTK_ON_DEMAND(gulong, g_signal_connect_data,
              (gpointer instance, const gchar* signal, GCallback handler, gpointer data, GClosureNotify destroy,
               GConnectFlags flags),
              (instance, signal, handler, data, destroy, flags))
GTK_ON_DEMAND(guint, g_signal_handlers_disconnect_matched,
              (gpointer instance, GSignalMatchType mask, guint signal, GQuark detail, GClosure* closure,
               gpointer handler, gpointer data),
              (instance, mask, signal, detail, closure, handler, data))
GTK_ON_DEMAND(GValue*, g_value_init, (GValue * value, GType type), (value, type))
GTK_ON_DEMAND(void, g_value_set_string, (GValue * value, const gchar* text), (value, text))
GTK_ON_DEMAND(void, g_value_unset, (GValue * value), (value))

GTK_ON_DEMAND(GdkDisplay*, gdk_display_get_default, (void), ())
GTK_ON_DEMAND(GdkKeymap*, gdk_keymap_get_for_display, (GdkDisplay * display), (display))
GTK_ON_DEMAND(guint, gdk_keymap_get_modifier_state, (GdkKeymap * keymap), (keymap))
GTK_ON_DEMAND(gboolean, gdk_keymap_translate_keyboard_state,
              (GdkKeymap * keymap, guint keycode, GdkModifierType state, gint group, guint* keyval,
               gint* effectiveGroup, gint* level, GdkModifierType* consumed),
              (keymap, keycode, state, group, keyval, effectiveGroup, level, consumed))
GTK_ON_DEMAND(GdkPixbuf*, gdk_pixbuf_new_from_file, (const char* filename, GError** error), (filename, error))
GTK_ON_DEMAND(GdkDisplay*, gdk_window_get_display, (GdkWindow * window), (window))

GTK_ON_DEMAND(GtkWidget*, gtk_box_new, (GtkOrientation orientation, gint spacing), (orientation, spacing))
GTK_ON_DEMAND(void, gtk_box_pack_start, (GtkBox * box, GtkWidget* child, gboolean expand, gboolean fill, guint padding),
              (box, child, expand, fill, padding))
GTK_ON_DEMAND(GtkWidget*, gtk_button_new_with_label, (const gchar* label), (label))
GTK_ON_DEMAND(GtkCellRenderer*, gtk_cell_renderer_text_new, (void), ())
GTK_ON_DEMAND(GtkWidget*, gtk_check_button_new_with_label, (const gchar* label), (label))
GTK_ON_DEMAND(gint, gtk_combo_box_get_active, (GtkComboBox * box), (box))
GTK_ON_DEMAND(void, gtk_combo_box_set_active, (GtkComboBox * box, gint index), (box, index))
GTK_ON_DEMAND(void, gtk_combo_box_text_append_text, (GtkComboBoxText * box, const gchar* text), (box, text))
GTK_ON_DEMAND(GtkWidget*, gtk_combo_box_text_new, (void), ())
GTK_ON_DEMAND(void, gtk_container_add, (GtkContainer * container, GtkWidget* widget), (container, widget))
GTK_ON_DEMAND(void, gtk_container_set_border_width, (GtkContainer * container, guint width), (container, width))
GTK_ON_DEMAND(gboolean, gtk_events_pending, (void), ())
GTK_ON_DEMAND(GtkWidget*, gtk_frame_new, (const gchar* label), (label))
GTK_ON_DEMAND(void, gtk_grid_attach, (GtkGrid * grid, GtkWidget* child, gint left, gint top, gint width, gint height),
              (grid, child, left, top, width, height))
GTK_ON_DEMAND(GtkWidget*, gtk_grid_new, (void), ())
GTK_ON_DEMAND(void, gtk_grid_set_column_spacing, (GtkGrid * grid, guint spacing), (grid, spacing))
GTK_ON_DEMAND(void, gtk_grid_set_row_spacing, (GtkGrid * grid, guint spacing), (grid, spacing))
GTK_ON_DEMAND(GtkWidget*, gtk_image_new_from_pixbuf, (GdkPixbuf * pixbuf), (pixbuf))
GTK_ON_DEMAND(gboolean, gtk_init_check, (int* argc, char*** argv), (argc, argv))
GTK_ON_DEMAND(GtkWidget*, gtk_label_new, (const gchar* text), (text))
GTK_ON_DEMAND(void, gtk_list_store_append, (GtkListStore * store, GtkTreeIter* iter), (store, iter))
GTK_ON_DEMAND(GtkListStore*, gtk_list_store_newv, (gint columns, GType* types), (columns, types))
GTK_ON_DEMAND(void, gtk_list_store_set_value, (GtkListStore * store, GtkTreeIter* iter, gint column, GValue* value),
              (store, iter, column, value))
GTK_ON_DEMAND(gboolean, gtk_main_iteration, (void), ())
GTK_ON_DEMAND(gboolean, gtk_main_iteration_do, (gboolean blocking), (blocking))
GTK_ON_DEMAND(gint, gtk_notebook_append_page, (GtkNotebook * notebook, GtkWidget* child, GtkWidget* label),
              (notebook, child, label))
GTK_ON_DEMAND(GtkWidget*, gtk_notebook_new, (void), ())
GTK_ON_DEMAND(void, gtk_notebook_set_current_page, (GtkNotebook * notebook, gint page), (notebook, page))
GTK_ON_DEMAND(GtkWidget*, gtk_scrolled_window_new, (GtkAdjustment * horizontal, GtkAdjustment* vertical),
              (horizontal, vertical))
GTK_ON_DEMAND(gboolean, gtk_toggle_button_get_active, (GtkToggleButton * button), (button))
GTK_ON_DEMAND(void, gtk_toggle_button_set_active, (GtkToggleButton * button, gboolean active), (button, active))
GTK_ON_DEMAND(gboolean, gtk_tree_model_iter_nth_child,
              (GtkTreeModel * model, GtkTreeIter* iter, GtkTreeIter* parent, gint index), (model, iter, parent, index))
GTK_ON_DEMAND(gint*, gtk_tree_path_get_indices, (GtkTreePath * path), (path))
GTK_ON_DEMAND(gint, gtk_tree_view_append_column, (GtkTreeView * view, GtkTreeViewColumn* column), (view, column))
GTK_ON_DEMAND(void, gtk_tree_view_column_add_attribute,
              (GtkTreeViewColumn * column, GtkCellRenderer* renderer, const gchar* attribute, gint modelColumn),
              (column, renderer, attribute, modelColumn))
GTK_ON_DEMAND(GtkTreeViewColumn*, gtk_tree_view_column_new, (void), ())
GTK_ON_DEMAND(void, gtk_tree_view_column_pack_start, (GtkTreeViewColumn * column, GtkCellRenderer* renderer, gboolean expand),
              (column, renderer, expand))
GTK_ON_DEMAND(void, gtk_tree_view_column_set_fixed_width, (GtkTreeViewColumn * column, gint width), (column, width))
GTK_ON_DEMAND(void, gtk_tree_view_column_set_sizing, (GtkTreeViewColumn * column, GtkTreeViewColumnSizing sizing),
              (column, sizing))
GTK_ON_DEMAND(void, gtk_tree_view_column_set_title, (GtkTreeViewColumn * column, const gchar* title), (column, title))
GTK_ON_DEMAND(GtkWidget*, gtk_tree_view_new_with_model, (GtkTreeModel * model), (model))
GTK_ON_DEMAND(void, gtk_widget_add_events, (GtkWidget * widget, gint events), (widget, events))
GTK_ON_DEMAND(void, gtk_widget_destroy, (GtkWidget * widget), (widget))
GTK_ON_DEMAND(void, gtk_widget_set_can_default, (GtkWidget * widget, gboolean canDefault), (widget, canDefault))
GTK_ON_DEMAND(void, gtk_widget_set_halign, (GtkWidget * widget, GtkAlign align), (widget, align))
GTK_ON_DEMAND(void, gtk_widget_set_sensitive, (GtkWidget * widget, gboolean sensitive), (widget, sensitive))
GTK_ON_DEMAND(void, gtk_widget_set_size_request, (GtkWidget * widget, gint width, gint height), (widget, width, height))
GTK_ON_DEMAND(void, gtk_widget_set_valign, (GtkWidget * widget, GtkAlign align), (widget, align))
GTK_ON_DEMAND(void, gtk_widget_show_all, (GtkWidget * widget), (widget))
GTK_ON_DEMAND(void, gtk_widget_grab_focus, (GtkWidget * widget), (widget))
GTK_ON_DEMAND(GtkWidget*, gtk_window_get_focus, (GtkWindow * window), (window))
GTK_ON_DEMAND(GtkWidget*, gtk_window_new, (GtkWindowType type), (type))
GTK_ON_DEMAND(void, gtk_window_present, (GtkWindow * window), (window))
GTK_ON_DEMAND(void, gtk_window_set_default, (GtkWindow * window, GtkWidget* widget), (window, widget))
GTK_ON_DEMAND(void, gtk_window_set_position, (GtkWindow * window, GtkWindowPosition position), (window, position))
GTK_ON_DEMAND(void, gtk_window_set_resizable, (GtkWindow * window, gboolean resizable), (window, resizable))
GTK_ON_DEMAND(void, gtk_window_set_title, (GtkWindow * window, const gchar* title), (window, title))
GTK_ON_DEMAND(void, gtk_window_set_transient_for, (GtkWindow * window, GtkWindow* parent), (window, parent))
}
