// The platform objects of a realised component, held by address in its
// _ClassParts attribute: its main view, its second (focus) view and the
// view in which its children's views are made. The platform layer makes
// them; the kernel only reads them.
#pragma once

struct ui_class_parts {
    void* main_view;   // null for a component without a view
    void* second_view; // the view that takes the keyboard focus
    void* nursery;     // parent of the children's views, or null
};
