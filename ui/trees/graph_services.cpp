// What the graph engine reaches outside itself: the owning component's
// attributes, the message reporter, the rows of the platform graph table,
// the Tree's steps, images and the display scaling.
#include <cstdarg>
#include <cstring>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/img_queries.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_timer.h"
#include "ui/trees/internal/graph_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The stub row's operations share this answer of -1, where the no-graphics row answers 1.
int stub_return_minus_one()
{
    return -1;
}

// The no-graphics row: nothing to draw; the object is an empty record.
const ui_graph_sysdep_row kNoGraphics = {
    .destroy = [](uiGraphTop* graph) {
        // Frees the 16-byte record that this row's create obtained and clears the graph's pointer
        // to it.
        freemem_and_null(&graph->sysdep);
        return 1;
    },
    .draw_link = [](uiGraphTop*, uiGraphLink*, const ui_point*, int32_t, int32_t) { return 1; },
    .draw_node = [](uiGraphTop*, uiGraphNode*) { return 1; },
    .erase_link = [](uiGraphTop*, const ui_point*, int32_t, int32_t) { return 1; },
    .erase_node = [](uiGraphTop*, uiGraphNode*) { return 1; },
    .scroll = [](uiGraphTop*, int32_t, int32_t) { return 1; },
    .create = [](void*, db_handle, uiGraphTop*) { return getmem_null(16); },
};

// A null from create makes _ui_graph_create_sysdep report a failure and free the graph, so a graph
// cannot be realised on a row that still holds this table.
const ui_graph_sysdep_row kStub = {
    .destroy = [](uiGraphTop*) { return stub_return_minus_one(); },
    .draw_link = [](uiGraphTop*, uiGraphLink*, const ui_point*, int32_t, int32_t) { return stub_return_minus_one(); },
    .draw_node = [](uiGraphTop*, uiGraphNode*) { return stub_return_minus_one(); },
    .erase_link = [](uiGraphTop*, const ui_point*, int32_t, int32_t) { return stub_return_minus_one(); },
    .erase_node = [](uiGraphTop*, uiGraphNode*) { return stub_return_minus_one(); },
    .scroll = [](uiGraphTop*, int32_t, int32_t) { return stub_return_minus_one(); },
    .create = [](void*, db_handle, uiGraphTop*) -> void* { return nullptr; },
};

// Row 0 works from the start without any platform table; rows 1 to 4 fail until
// _ui_graph_set_sysdep_row fills them.
ui_graph_sysdep_row s_rows[5] = {kNoGraphics, kStub, kStub, kStub, kStub};
ui_tree_graph_services s_tree{};

} // namespace

// The table is copied into its row, so later changes to the caller's table have no effect here.
// Null puts the row's starting table back, and a row outside 0 to 4 is ignored.
void _ui_graph_set_sysdep_row(int32_t row, const ui_graph_sysdep_row* table)
{
    if (row < 0 || row > 4)
        return;
    s_rows[row] = table != nullptr ? *table : (row == 0 ? kNoGraphics : kStub);
}

// Null resets the table to all-null entries, which is why users of tree() test each function
// pointer before calling it.
void _ui_graph_set_tree_services(const ui_tree_graph_services* table)
{
    s_tree = table != nullptr ? *table : ui_tree_graph_services{};
}

// Takes a byte offset into the services table and answers 1 when the pointer stored there is null.
// Offsets inside the leading size_t are refused with 0, the same answer as for a filled slot; with
// 8-byte pointers the first offset accepted is 8.
int _ui_graph_tree_services_slot_is_default(size_t at)
{
    if (at < sizeof(size_t) || at + sizeof(void*) > sizeof s_tree)
        return 0;
    void* slot = nullptr;
    // Copying the bytes reads the slot without knowing the function type of the field.
    std::memcpy(&slot, reinterpret_cast<const char*>(&s_tree) + at, sizeof slot);
    return slot == nullptr ? 1 : 0;
}

namespace graph {

int32_t attr_int(db_handle component, int32_t attribute, int32_t fallback)
{
    // Both handle values stand for having no component, so the fallback is returned without a
    // database query.
    if (component == DB_HANDLE_ERROR || component == UI_GRAPH_NO_HANDLE)
        return fallback;
    return comp::int_or(component, attribute, fallback);
}

const char* attr_text(db_handle component, int32_t attribute)
{
    if (component == DB_HANDLE_ERROR || component == UI_GRAPH_NO_HANDLE)
        return nullptr;
    const void* text = nullptr;
    int32_t count = 0;
    // A null result covers a missing component as well as a failed query, so callers must test the
    // pointer before reading the text.
    if (db_retrieve_value_and_info(component, attribute, &text, nullptr, nullptr, &count) == DB_HANDLE_ERROR)
        return nullptr;
    return static_cast<const char*>(text);
}

int32_t attr_array(db_handle component, int32_t attribute, const void** elements)
{
    *elements = nullptr;
    if (component == DB_HANDLE_ERROR || component == UI_GRAPH_NO_HANDLE)
        return 0;
    int32_t count = 0;
    // The failed query may have written to the output, so it is cleared again before returning.
    if (db_retrieve_value_and_info(component, attribute, elements, nullptr, nullptr, &count) == DB_HANDLE_ERROR) {
        *elements = nullptr;
        return 0;
    }
    // A null block forces the count to 0, whatever the database reported. Callers can therefore
    // loop up to the count and index the block without a null test of their own.
    if (*elements == nullptr)
        return 0;
    return count;
}

void set_attr_int(db_handle component, int32_t attribute, int32_t value)
{
    // Only an attribute the component already holds is modified; otherwise the call does nothing
    // and reports nothing.
    if (component != DB_HANDLE_ERROR && comp::holds(component, attribute))
        (void)_ui_attr_modify_int(component, attribute, value);
}

void set_attr_text(db_handle component, int32_t attribute, const char* text)
{
    // Null text is stored as an empty string.
    if (component != DB_HANDLE_ERROR && comp::holds(component, attribute))
        (void)_ui_attr_modify_str(component, attribute, text != nullptr ? text : "");
}

// Passes the variable arguments on to the error reporter; inform does the same for the information
// reporter. The format must match the arguments, since nothing here checks them.
void report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    (void)uimsg_verror(UIMSG_UI_INTERNAL, format, args);
    va_end(args);
}

void inform(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    uimsg_vinfo(UIMSG_UI_INTERNAL, format, args);
    va_end(args);
}

const ui_graph_sysdep_row& sysdep()
{
    const int32_t row = _ui_get_sysdep_row();
    // The row is looked up on each call, so a newly installed table or a changed row number
    // applies from the next operation. A number outside 0 to 4 falls back to row 0.
    return s_rows[row >= 0 && row <= 4 ? row : 0];
}

int sysdep_destroy(uiGraphTop* graph)
{
    return sysdep().destroy(graph);
}

int sysdep_draw_link(uiGraphTop* graph, uiGraphLink* link, const ui_point* points, int32_t count, int32_t width)
{
    return sysdep().draw_link(graph, link, points, count, width);
}

int sysdep_draw_node(uiGraphTop* graph, uiGraphNode* node)
{
    return sysdep().draw_node(graph, node);
}

int sysdep_erase_link(uiGraphTop* graph, const ui_point* points, int32_t count, int32_t width)
{
    return sysdep().erase_link(graph, points, count, width);
}

int sysdep_erase_node(uiGraphTop* graph, uiGraphNode* node)
{
    return sysdep().erase_node(graph, node);
}

int sysdep_scroll(uiGraphTop* graph, int32_t kind, int32_t amount)
{
    return sysdep().scroll(graph, kind, amount);
}

void* sysdep_create(void* window, db_handle component, uiGraphTop* graph)
{
    return sysdep().create(window, component, graph);
}

// The reference is to the live table, so a later _ui_graph_set_tree_services changes what a holder
// of it sees.
const ui_tree_graph_services& tree()
{
    return s_tree;
}

// Returns the flag itself by reference, so callers both read it and assign to it. One flag serves
// all graphs.
bool& painting()
{
    static bool s_painting = false;
    return s_painting;
}

db_handle load_image(db_handle, const char* name)
{
    // A nonzero result from the load counts as failure. The component argument is not used; the
    // image is found by name alone.
    if (name == nullptr || name[0] == 0 || _ui_image_load(name, 0) != 0)
        return UI_GRAPH_NO_HANDLE;
    const db_handle image = _ui_image_db_find(name);
    // The database's error handle is turned into UI_GRAPH_NO_HANDLE, leaving callers a single
    // value for no image.
    return image == DB_HANDLE_ERROR ? UI_GRAPH_NO_HANDLE : image;
}

void image_size(db_handle image, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    // Having no image counts as 0 by 0, so the result of load_image can be passed in directly
    // without a test.
    if (image == UI_GRAPH_NO_HANDLE || image == DB_HANDLE_ERROR)
        return;
    int32_t depth = 0;
    // A failed query may have filled in one of the two sizes, so both are reset.
    if (_ui_img_db_get_geometry(image, width, height, &depth, nullptr, nullptr) != 0)
        *width = *height = 0;
}

int32_t scale(int32_t n)
{
    return _ui_scale(n);
}

void stop_auto_scroll(uiGraphTop* graph)
{
    if (graph->auto_scroll_timer != nullptr) {
        (void)_ui_timer_kill(static_cast<ui_timer*>(graph->auto_scroll_timer));
        // Clearing the pointer keeps a second call from killing the same timer again.
        graph->auto_scroll_timer = nullptr;
    }
    // The direction is reset even when no timer was running.
    graph->auto_scroll_direction = 0;
}

} // namespace graph
