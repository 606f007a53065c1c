#pragma once
// A set of dialog pages on a GTK notebook, one page per tab: the pages are added with
// their titles, the initial one is shown, and the current page follows the tab the user
// selects. A page smaller than the notebook's page area is centred in it.

#include <string>
#include <vector>

typedef struct _GtkNotebook GtkNotebook;
typedef struct _GtkWidget GtkWidget;

class TabbedPages
{
public:
    void Create(GtkNotebook* notebook, const std::vector<std::string>& titles, const std::vector<GtkWidget*>& pages,
                int initialIndex);
    // The notebook's selection changed to the page: it becomes the current one. Answers 1
    // when the page is one of this set, else 0.
    int OnNotify(int selectedIndex);
    // Destroys every page.
    void Destroy();

    GtkWidget* GetPage(int index) const;
    int GetCurrentIndex() const { return m_CurrentIndex; }

private:
    GtkNotebook* m_Notebook = nullptr;
    std::vector<GtkWidget*> m_Pages;
    int m_CurrentIndex = -1;
};
