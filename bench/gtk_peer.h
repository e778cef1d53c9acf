// What the GTK 3 peers of the component benchmarks share: waiting until
// what is pending is drawn and shown, a view realised in a shown window,
// our rows' font and spacing given to a tree view, and the height of its
// rows.
#pragma once

#include <gtk/gtk.h>

namespace bench {

// Every pending event handled, the pending frame drawn now and the display
// caught up.
inline void gtk_settle()
{
    while (gtk_events_pending())
        gtk_main_iteration();
    // The one call that draws what is pending now rather than at the next
    // frame; deprecated, still the way to wait for GTK 3's paint.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_all_updates();
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_sync(gdk_display_get_default());
}

// The view in a scrolled window of a shown top-level window of the size,
// realised and drawn; the window.
inline GtkWidget* gtk_show_in_window(GtkWidget* view, int width, int height)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_show_all(window);
    gtk_settle();
    return window;
}

// Our lists' cell font (DejaVu Sans at 9 points) on the tree view, with no
// space between rows beyond the cells' own (GTK puts 4 pixels there; ours
// none) and no room kept for tree expanders (which would make every row at
// least 19 pixels high). With the cells' fixed height the rows are ours.
inline void gtk_rows_like_ours(GtkWidget* view)
{
    GtkCssProvider* css = gtk_css_provider_new();
    (void)gtk_css_provider_load_from_data(css,
                                          "treeview { font: 9pt \"DejaVu Sans\"; "
                                          "-GtkTreeView-vertical-separator: 0; -GtkTreeView-expander-size: 8; }",
                                          -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(view), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

// The height of the tree view's first row (its grid line included), 0
// without rows.
inline int gtk_row_height(GtkWidget* view)
{
    GdkRectangle area{};
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_get_background_area(GTK_TREE_VIEW(view), first, nullptr, &area);
    gtk_tree_path_free(first);
    return area.height;
}

} // namespace bench
