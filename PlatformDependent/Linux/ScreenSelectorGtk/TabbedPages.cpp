/*
 * Fills a GTK notebook with tab pages and tracks which one is selected. Create hands this object's
 * address to the switch-page signal, whose handler passes each new page number to OnNotify, so the
 * object must stay in place until Destroy disconnects it.
 */
#include "PlatformDependent/Linux/ScreenSelectorGtk/TabbedPages.h"

#define G_DISABLE_CAST_CHECKS
#include <gtk/gtk.h>

namespace
{
void OnSwitchPage(GtkNotebook*, GtkWidget*, guint pageNumber, gpointer pages)
{
    static_cast<TabbedPages*>(pages)->OnNotify(static_cast<int>(pageNumber));
}
} // namespace

void TabbedPages::Create(GtkNotebook* notebook, const std::vector<std::string>& titles,
                         const std::vector<GtkWidget*>& pages, int initialIndex)
{
    m_Notebook = notebook;
    m_Pages = pages;
    for (size_t index = 0; index < pages.size(); ++index)
    {
        GtkWidget* page = pages[index];
        // The notebook's page area is at least as large as its largest page: every smaller
        // page sits in its middle.
        gtk_widget_set_halign(page, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(page, GTK_ALIGN_CENTER);
        const char* title = index < titles.size() ? titles[index].c_str() : "";
        gtk_notebook_append_page(notebook, page, gtk_label_new(title));
        // Shown before the initial page is set, because GtkNotebook refuses to switch to a page
        // whose child widget is hidden.
        gtk_widget_show_all(page);
    }
    gtk_notebook_set_current_page(notebook, initialIndex);
    m_CurrentIndex = initialIndex;
    // Connected last, so the switches caused by filling the notebook never reach OnNotify.
    g_signal_connect_data(notebook, "switch-page", G_CALLBACK(OnSwitchPage), this, nullptr, GConnectFlags(0));
}

int TabbedPages::OnNotify(int selectedIndex)
{
    if (selectedIndex < 0 || selectedIndex >= static_cast<int>(m_Pages.size()))
        return 0;
    m_CurrentIndex = selectedIndex;
    return 1;
}

void TabbedPages::Destroy()
{
    // The handler goes first: destroying the selected page makes the notebook switch to another,
    // which would call OnNotify during the loop.
    if (m_Notebook != nullptr)
        g_signal_handlers_disconnect_matched(m_Notebook, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    for (GtkWidget* page : m_Pages)
        gtk_widget_destroy(page);
    m_Pages.clear();
    m_Notebook = nullptr;
    m_CurrentIndex = -1;
}

GtkWidget* TabbedPages::GetPage(int index) const
{
    return index >= 0 && index < static_cast<int>(m_Pages.size()) ? m_Pages[index] : nullptr;
}
