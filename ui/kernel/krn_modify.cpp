// The modify side of attribute lists: ui_modify's road, one attribute's
// checks, the same-value test, dependent arrays, the class-level modify,
// creation lists with their grid placement and resource lists.
#include "ui/kernel/krn_modify.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/internal/krn_list.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_comp_set.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_validate.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Takes attribute lists apart and applies their entries to a component. One cursor runs through a
// list, so a refused entry must still be consumed for the rest to be read correctly. The ui_modify
// and creation lists meet in _ui_krn_attr_modify, which checks the value, drops unchanged ones and
// calls the class's modify method. Class-level lists call that method without those checks, and
// resource lists validate and write to the database. A changed array then pads its automatic
// dependents, and a creation list ends by placing the component in its parent's grid.
constexpr int32_t FILE_NAME = 263;
constexpr int32_t RES_NAME = 264;
constexpr int32_t MAPPED = 43;
constexpr int32_t LAYOUT = 792;
constexpr int32_t GHOST_MODIFY = 9; // the ghost session's event of a modified attribute

// Grid placement entries of a creation list.
constexpr int32_t GRID_ROW = 429;
constexpr int32_t GRID_COL = 430;
constexpr int32_t GRID_HORZ_CELLS = 434;
constexpr int32_t GRID_VERT_CELLS = 435;
constexpr int32_t GRID_HORZ_RESIZE = 436;
constexpr int32_t GRID_VERT_RESIZE = 437;
constexpr int32_t PARENT_GRID_NAME = 376;
constexpr int32_t COPY_ACTIONS = 353;

const char* attr_name(db_handle component, int32_t attribute)
{
    const char* name = _ui_krn_attr_name(component, attribute);
    return name != nullptr ? name : "";
}

bool is_image_attribute(int32_t attribute)
{
    // Membership only decides whether show_image may run after a change; the order of the numbers
    // is not relied on.
    static constexpr int32_t kImages[] = {1, 39, 44, 45, 46, 87, 130, 242, 278, 321, 328, 401, 438, 444, 466};
    for (int32_t image : kImages) {
        if (image == attribute)
            return true;
    }
    return false;
}

void report_unknown(int32_t audience, int32_t attribute, db_handle component)
{
    uimsg_error(audience, "Attempt to modify unknown attribute: %d, for component: %s", attribute,
                _ui_msg_component_path(component));
}

void report_failed(const char* caller, db_handle component, int32_t attribute)
{
    uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify: %s, for component: %s", caller,
                attr_name(component, attribute), _ui_msg_component_path(component));
}

// The debugging hook an application may bind to see images as they change.
void show_image(db_handle component)
{
    if (qor_is_bound("dbg_show_image"))
        (void)qor_call("dbg_show_image")(static_cast<intptr_t>(component));
}

void report_missing_message(int32_t message, db_handle component)
{
    uimsg_error(UIMSG_APPLICATION, "Cannot find message id %08x found modifying component: %s",
                static_cast<unsigned>(message), _ui_msg_component_path(component));
}

// A new array of copies of the texts of count message handles (getmem); null
// after reporting each missing one.
char16_t** message_texts(db_handle component, const void* const* messages, int32_t count)
{
    auto** texts = static_cast<char16_t**>(getmem(static_cast<size_t>(count > 0 ? count : 1) * sizeof(char16_t*)));
    bool missing = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t message = krn_as_int(messages[i]);
        const char16_t* text = _ui_krn_text_of_message(message);
        if (text == nullptr) {
            report_missing_message(message, component);
            missing = true;
        } else {
            // Copied so that the array and its texts can be released together by _ui_attr_free.
            texts[i] = wcstr_dup(text);
        }
    }
    if (missing) {
        (void)_ui_attr_free(UI_ATTR_LABELS, &texts, count);
        return nullptr;
    }
    return texts;
}

// A message-id attribute: its text (or texts) set as the text attribute
// through the class, the ghost session told. 0, or -1.
int modify_message_id(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    const int32_t text_attribute = krn_text_attribute_of(attribute);
    // These two hold a single id, whose text is passed on as _ui_krn_text_of_message gives it and
    // is not freed here. The other message-id attributes hold arrays and take the copying path
    // below.
    if (attribute == UI_ATTR_LABEL_MSG_ID || attribute == UI_ATTR_HELP_TEXT_MSG_ID) {
        const char16_t* text = _ui_krn_text_of_message(krn_as_int(value));
        if (text == nullptr) {
            report_missing_message(krn_as_int(value), component);
            return -1;
        }
        const int result = krn_class_modify_attr(component, text_attribute, text, 0);
        if (_ui_krn_ghost_recording())
            (void)_ui_krn_ghost_hook(GHOST_MODIFY, component, text_attribute, reinterpret_cast<intptr_t>(text), 0);
        return result;
    }
    char16_t** texts = message_texts(component, static_cast<const void* const*>(value), count);
    if (texts == nullptr)
        return -1;
    const int result = krn_class_modify_attr(component, text_attribute, texts, count);
    // The hook receives the array itself, so it must run before _ui_attr_free. It is told the text
    // attribute, not the message ids.
    if (_ui_krn_ghost_recording())
        (void)_ui_krn_ghost_hook(GHOST_MODIFY, component, text_attribute, reinterpret_cast<intptr_t>(texts), count);
    (void)_ui_attr_free(text_attribute, &texts, count);
    return result;
}

// The same for a creation list, where the text goes through the checks of
// _ui_krn_attr_modify. 0, or -1.
int create_message_id(db_handle component, int32_t attribute, const krn_list_value& entry, KrnAttrValueFn* modify)
{
    const int32_t text_attribute = krn_text_attribute_of(attribute);
    if (attribute == UI_ATTR_LABEL_MSG_ID || attribute == UI_ATTR_HELP_TEXT_MSG_ID) {
        const char16_t* text = _ui_krn_text_of_message(krn_as_int(entry.value));
        if (text == nullptr) {
            report_missing_message(krn_as_int(entry.value), component);
            return -1;
        }
        // Going through _ui_krn_attr_modify adds the same-value test and the component-set step,
        // which modify_message_id does not take. The last 0 keeps the ghost session out.
        return _ui_krn_attr_modify(component, text_attribute, text, 0, modify, 0);
    }
    char16_t** texts = message_texts(component, static_cast<const void* const*>(entry.value), entry.count);
    if (texts == nullptr)
        return -1;
    const int result = _ui_krn_attr_modify(component, text_attribute, texts, entry.count, modify, 0);
    (void)_ui_attr_free(text_attribute, &texts, entry.count);
    return result;
}

// The entry's four slots go to the callback module whatever it reads.
int set_action(db_handle component, const ui_attr_slot** cursor)
{
    // The callback module moves a copy of the cursor. The real one advances by the fixed entry
    // size even on failure, so the next attribute is read from the right slot.
    const ui_attr_slot* entry = *cursor;
    const int result = _ui_krn_set_action_from_list(component, &entry);
    *cursor += KRN_ACTION_SLOTS;
    return result;
}

// Collects the grid entries met while a creation list is walked, in whatever order they come, and
// uses them together in place(). Cell counts and resize values that are not given stay at 1.
struct GridPlacement {
    // Flags are needed because 0 is also the initial value: a row given as 0 would otherwise look
    // like no row at all.
    bool has_row = false;
    bool has_column = false;
    int32_t row = 0;
    int32_t column = 0;
    int32_t horizontal_cells = 1;
    int32_t vertical_cells = 1;
    int32_t horizontal_resize = 1;
    int32_t vertical_resize = 1;
    const char* grid_name = nullptr;

    // True when the entry is a grid value (kept, not set).
    bool take(int32_t attribute, const void* value)
    {
        const int32_t number = krn_as_int(value);
        switch (attribute) {
        case GRID_ROW:
            has_row = true;
            row = number;
            return true;
        case GRID_COL:
            has_column = true;
            column = number;
            return true;
        case GRID_HORZ_CELLS:
            horizontal_cells = number;
            return true;
        case GRID_VERT_CELLS:
            vertical_cells = number;
            return true;
        case GRID_HORZ_RESIZE:
            horizontal_resize = number;
            return true;
        case GRID_VERT_RESIZE:
            vertical_resize = number;
            return true;
        case PARENT_GRID_NAME:
            // Only the pointer is kept; place() runs before _ui_krn_appl_vmodify returns, while
            // the caller's list is still in use.
            grid_name = static_cast<const char*>(value);
            return true;
        default:
            return false;
        }
    }

    // Succeeds without doing anything when neither row nor column was given, so components without
    // grid entries pass. A grid name or cell counts alone place nothing.
    int place(db_handle component) const
    {
        static const char* const caller = "_ui_krn_appl_vmodify";
        if (!has_row && !has_column)
            return 0;
        if (has_row != has_column) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Only single UI_grid_row_Attr or UI_grid_col_Attr given in arg list\n",
                        caller);
            return -1;
        }
        const db_handle parent = krn_get_db_parent(component);
        // A key that is its own parent has no container, and a parent without the LAYOUT attribute
        // has no grid to insert into.
        if (parent == component || krn_has_attr(parent, LAYOUT) == 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - component '%s' is not in a Layout or Dialog", caller,
                        _ui_msg_component_path(component));
            return -1;
        }
        auto* grid = static_cast<ui_grid_t*>(_ui_attr_retrieve_ptr(parent, LAYOUT));
        ui_grid_t* target = grid;
        if (grid_name != nullptr) {
            target = _ui_krn_seam_grid_find_sub_grid(grid, grid_name);
            if (target == nullptr) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - parent grid name not found", caller);
                return -1;
            }
        }
        if (_ui_krn_seam_grid_insert_component(&target, component, row, column, horizontal_cells, vertical_cells,
                                               horizontal_resize, vertical_resize) == -1)
            return -1;
        // The insertion gets target by address and may set it. A parent whose grid was null has
        // the result stored as its LAYOUT; a parent that already had a grid keeps the pointer it
        // holds.
        if (grid == nullptr && _ui_attr_modify_ptr(parent, LAYOUT, target) == -1)
            return -1;
        return 0;
    }
};

} // namespace

// Reads one value and leaves the cursor on the next attribute. An array takes two slots, count
// then address: {3, p} gives value p with count 3 and moves the cursor by two. Other types take
// one slot and give count 0.
krn_list_value krn_take_value(int32_t data_type, const ui_attr_slot** cursor, const char* caller)
{
    krn_list_value entry{nullptr, 0};
    if (krn_is_array_type(data_type)) {
        entry.count = static_cast<int32_t>(**cursor);
        ++*cursor;
        entry.value = reinterpret_cast<const void*>(static_cast<intptr_t>(**cursor));
        ++*cursor;
        return entry;
    }
    const ui_attr_slot slot = **cursor;
    ++*cursor;
    if (krn_is_integer_type(data_type)) {
        // Narrowing to 32 bits and widening again restores the sign: a slot holding 4294967295
        // becomes -1, and the upper half of the slot never reaches the value.
        entry.value = reinterpret_cast<const void*>(static_cast<intptr_t>(static_cast<int32_t>(slot)));
    } else if (data_type >= KRN_TYPE_DOUBLE && data_type <= KRN_TYPE_DATA) {
        entry.value = reinterpret_cast<const void*>(static_cast<intptr_t>(slot));
    } else {
        dbg_err_crash(caller, "Invalid data type");
    }
    return entry;
}

int _ui_krn_vmodify(db_handle component, const ui_attr_slot* list)
{
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    if (methods == nullptr)
        return -1;
    return krn_walk_list("ui_modify", component, list,
                         [&](int32_t attribute, const ui_attr_slot** cursor, int* result) {
                             // Operations, actions and attributes may be mixed in one list. An
                             // operation uses one slot for its number, and its arguments are then
                             // read through the same cursor.
                             if (attribute == KRN_ATTR_OPERATION) {
                                 const auto operation = static_cast<int32_t>(*(*cursor)++);
                                 *result = _ui_krn_seam_do_voperation(component, operation, cursor);
                             } else if (attribute == KRN_ATTR_ACTION) {
                                 *result = set_action(component, cursor);
                             } else if (_ui_krn_appl_attr_modify(component, attribute, cursor, methods->modify) == -1) {
                                 report_failed("_ui_krn_vmodify", component, attribute);
                                 *result = -1;
                             }
                             // Answering true after a failure lets the later entries still be
                             // tried; the -1 in result keeps the failure.
                             return true;
                         });
}

int _ui_krn_appl_attr_modify(db_handle component, int32_t attribute, const ui_attr_slot** cursor,
                             KrnAttrValueFn* modify)
{
    const int32_t data_type = krn_data_type_of(attribute);
    // An unknown attribute has no type to tell how many slots its value takes, so one slot is
    // passed over.
    if (data_type == 0) {
        report_unknown(UIMSG_APPLICATION, attribute, component);
        ++*cursor;
        return -1;
    }
    // Taken before the permission test, so a refused attribute still leaves the cursor past its
    // value. Components of class UI_CLASS_ID_PHOLDER are not held to that test.
    const krn_list_value entry = krn_take_value(data_type, cursor, "_ui_krn_attr_modify");
    if (krn_appl_attr_is_valid(component, attribute) == 0 && krn_get_class_id(component) != UI_CLASS_ID_PHOLDER) {
        uimsg_error(UIMSG_APPLICATION, "Attribute: %s, cannot be programmatically modified for component: %s",
                    attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    return _ui_krn_attr_modify(component, attribute, entry.value, entry.count, modify, 1);
}

// Common road for ui_modify and creation values. Gives 0 when the value was set or was already in
// place, and -1 when it was refused or the class method failed. The checks come before the change,
// so a refused value leaves the component as it was. A nonzero trail lets the ghost session hear
// of the change.
int _ui_krn_attr_modify(db_handle component, int32_t attribute, const void* value, int32_t count,
                        KrnAttrValueFn* modify, int trail)
{
    // Counts are judged on the text attribute, so an array of message ids is measured against the
    // master of the texts it will fill.
    const int32_t text_attribute = krn_text_attribute_of(attribute);
    const int32_t text_type = krn_data_type_of(text_attribute);
    if (text_type == 0) {
        report_unknown(UIMSG_APPLICATION, attribute, component);
        return -1;
    }
    // Read now because the change alters it: _ui_krn_fill_auto_dependents needs the old length to
    // tell which dependents were in step.
    const int32_t count_before = krn_is_array_type(text_type) ? _ui_attr_count(component, text_attribute) : -1;
    if (krn_is_array_type(text_type) && count > 0) {
        const int32_t master = _ui_krn_get_attr_master(component, text_attribute, nullptr);
        // With three elements in the master, a dependent given two is refused. A count of 0 is not
        // compared.
        if (master != UI_ATTR_LIST_END && _ui_attr_count(component, master) != count) {
            uimsg_error(UIMSG_APPLICATION,
                        "Array count mismatch for attribute: %s, against attribute: %s, for component: %s",
                        attr_name(component, text_attribute), attr_name(component, master),
                        _ui_msg_component_path(component));
            return -1;
        }
    }
    if (_ui_krn_attr_validate(attribute, value, count) == -1) {
        uimsg_error(UIMSG_APPLICATION, "Invalid value found modifying attribute: %s, of component: %s",
                    attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    // Message ids leave here, after validation but before the same-value test; their texts go
    // straight to the class method.
    if (krn_is_message_id(attribute))
        return modify_message_id(component, attribute, value, count);
    if (_ui_krn_same_value_modify(component, attribute, value, count) == 0)
        return 0;

    const int32_t data_type = krn_data_type_of(attribute);
    const void* holder = nullptr;
    const void* data = krn_slot_data(data_type, krn_list_value{value, count}, &holder);
    const bool ghost = trail != 0 && _ui_krn_ghost_recording() != 0;
    db_handle old_state = DB_HANDLE_ERROR;
    // Changing one of these two may do away with the component's key, so its node is copied while
    // it still exists. Afterwards the hook is told the component if its handle is still a key,
    // otherwise the copy.
    if (ghost && (attribute == FILE_NAME || attribute == RES_NAME))
        old_state = db_copy_node(db_key_by_name("/"), db_key_name(component), krn_get_inst_keyclass(component),
                                 component);
    int result = 0;
    // A nonzero answer means the component set took the change; neither the class method nor the
    // ghost hook runs for it.
    if (_ui_comp_set_attr_modify(component, attribute, data, count) != 0) {
        result = 0;
    } else {
        if (_ui_get_debug_apis() != 0)
            (void)_ui_krn_trace_attr_value(component, attribute, value, count, 0);
        // A missing modify method counts as success. The branches exclude each other, so
        // show_image is reached only when the method did not fail and the ghost session was not
        // told.
        if (modify != nullptr && modify(component, attribute, data, count) == -1) {
            report_failed("_ui_krn_attr_modify", component, attribute);
            result = -1;
        } else if (ghost) {
            const db_handle told = db_is_key_handle(component) || old_state == DB_HANDLE_ERROR ? component : old_state;
            (void)_ui_krn_ghost_hook(GHOST_MODIFY, told, attribute, reinterpret_cast<intptr_t>(data), count);
        } else if (is_image_attribute(attribute) ||
                   ((attribute == KRN_ATTR_VISIBLE || attribute == MAPPED) && krn_as_int(value) != 0)) {
            show_image(component);
        }
    }
    if (result == 0 && krn_is_array_type(text_type))
        (void)_ui_krn_fill_auto_dependents(component, text_attribute, count_before);
    // The record of the old state is the hook's only: it never outlives the change.
    if (old_state != DB_HANDLE_ERROR)
        (void)db_del_key(old_state);
    return result;
}

// Gives 0 to end the modification and anything else to carry on. An attribute the component does
// not hold yet counts as changed, and so does a type without a branch below.
int _ui_krn_same_value_modify(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    const int32_t data_type = krn_data_type_of(attribute);
    const bool held = db_value_by_name(component, attribute) != DB_HANDLE_ERROR;
    bool unchanged = false;
    if (held && krn_is_integer_type(data_type)) {
        unchanged = _ui_attr_retrieve_int(component, attribute) == krn_as_int(value);
    } else if (held && data_type == KRN_TYPE_DOUBLE && value != nullptr) {
        const double now = _ui_attr_retrieve_double(component, attribute);
        const double wanted = *static_cast<const double*>(value);
        // The comparison is exact, and a NaN on either side counts as a change.
        unchanged = !std::isnan(now) && !std::isnan(wanted) && now == wanted;
    } else if (held && data_type == KRN_TYPE_STRING && value != nullptr) {
        const char* now = nullptr;
        // Only empty texts count as equal: "abc" over "abc" goes on as a change, while an empty
        // text over an empty or null one is unchanged. Wide texts follow the same rule.
        unchanged = static_cast<const char*>(value)[0] == '\0' && _ui_attr_retrieve(component, attribute, &now) == 0 &&
                    (now == nullptr || now[0] == '\0');
    } else if (held && data_type == KRN_TYPE_WSTRING && value != nullptr) {
        const char16_t* now = nullptr;
        unchanged = static_cast<const char16_t*>(value)[0] == 0 && _ui_attr_retrieve(component, attribute, &now) == 0 &&
                    (now == nullptr || now[0] == 0);
    }
    if (!unchanged)
        return 1;
    // The class has the last word on an unchanged value: its same_value method can answer nonzero
    // and have the value set anyway.
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    if (methods == nullptr || methods->same_value == nullptr)
        return 0;
    return methods->same_value(component, attribute, value, count);
}

// Finds the attribute whose array length the given one must match. Dependencies are searched from
// the last entry to the first, so a later one wins. automatic is written only on a match; without
// a match or a class record the answer is UI_ATTR_LIST_END.
int32_t _ui_krn_get_attr_master(db_handle component, int32_t attribute, int32_t* automatic)
{
    const krn_class_record* record = krn_class_of_key(component);
    for (int32_t i = record != nullptr ? xar_count(&record->dependencies) - 1 : -1; i >= 0; --i) {
        const krn_dependency_entry& entry = record->dependencies[i];
        int32_t low = 0;
        int32_t high = xar_count(&entry.dependents) - 1;
        // The search relies on dependents being in ascending order, with automatic running
        // parallel to it. In {10, 20, 30}, looking for 30 tries index 1, moves low to 2 and
        // matches there.
        while (low <= high) {
            const int32_t middle = (low + high) / 2;
            if (entry.dependents[middle] == attribute) {
                if (automatic != nullptr)
                    *automatic = entry.automatic[middle];
                return entry.master;
            }
            if (entry.dependents[middle] < attribute)
                low = middle + 1;
            else
                high = middle - 1;
        }
    }
    return UI_ATTR_LIST_END;
}

// Lengthens the automatic dependents to the master's present length and never shortens one. If the
// master went from 3 to 5 elements, in_step is 3: a dependent with 3 elements or none is brought
// to 5, while one with 2, or with 5 or more, is left alone.
int _ui_krn_fill_auto_dependents(db_handle component, int32_t master, int32_t in_step)
{
    const krn_class_record* record = krn_class_of_key(component);
    const int32_t wanted = _ui_attr_count(component, master);
    if (record == nullptr || wanted <= 0)
        return 0;
    int result = 0;
    for (int32_t i = 0, n = xar_count(&record->dependencies); i < n; ++i) {
        const krn_dependency_entry& entry = record->dependencies[i];
        if (entry.master != master)
            continue;
        for (int32_t j = 0, m = xar_count(&entry.dependents); j < m; ++j) {
            if (entry.automatic[j] == 0)
                continue;
            const int32_t dependent = entry.dependents[j];
            const int32_t held = std::max(_ui_attr_count(component, dependent), 0);
            // A dependent given with a count of its own is the owner's to
            // check or repair.
            if (held >= wanted || (held != 0 && held != in_step))
                continue;
            // The elements held, then empty ones of the array's kind ("", an
            // empty wide text or 0), written as one array; an array of
            // another kind is left alone.
            const int32_t kind = krn_data_type_of(dependent) & ~KRN_TYPE_ARRAY;
            if (kind != KRN_TYPE_STRING && kind != KRN_TYPE_WSTRING && kind != KRN_TYPE_INT)
                continue;
            const void* block = nullptr;
            // If the retrieval gives another number than the count just read, held cannot be
            // trusted as the length of block, so the dependent is left as it is.
            if (held > 0 && _ui_attr_retrieve(component, dependent, &block) != held)
                continue;
            static const char s_empty_text[] = "";
            static const char16_t s_empty_wide[] = u"";
            if (kind == KRN_TYPE_INT) {
                std::vector<int32_t> values(static_cast<size_t>(wanted), 0);
                if (held > 0)
                    std::copy_n(static_cast<const int32_t*>(block), held, values.begin());
                // Written to the database without the class's modify method, so padding starts no
                // new round of checks or padding. A failure is remembered and the other dependents
                // are still handled.
                if (_ui_attr_modify(component, dependent, values.data(), wanted) == -1)
                    result = -1;
                continue;
            }
            // The texts held are copied first: the block goes with the old array.
            const bool wide = kind == KRN_TYPE_WSTRING;
            // Only the one matching the kind is filled. Both must outlive the write below, because
            // texts points into them.
            std::vector<std::string> narrow_held;
            std::vector<std::u16string> wide_held;
            std::vector<const void*> texts(static_cast<size_t>(wanted),
                                           wide ? static_cast<const void*>(s_empty_wide) : s_empty_text);
            for (int32_t k = 0; k < held; ++k) {
                const void* text = static_cast<const void* const*>(block)[k];
                if (wide)
                    wide_held.emplace_back(text != nullptr ? static_cast<const char16_t*>(text) : u"");
                else
                    narrow_held.emplace_back(text != nullptr ? static_cast<const char*>(text) : "");
            }
            // The pointers are taken in a second pass. While the vectors still grow their strings
            // may move, and a short text stored inside its string object would change address.
            for (size_t k = 0; k < static_cast<size_t>(held); ++k)
                texts[k] = wide ? static_cast<const void*>(wide_held[k].c_str()) : narrow_held[k].c_str();
            if (_ui_attr_modify(component, dependent, texts.data(), wanted) == -1)
                result = -1;
        }
    }
    return result;
}

// Calls the class's modify method with no validation or same-value test. A class without that
// method counts as success, and each answer but -1 becomes 0.
int krn_class_modify_attr(db_handle component, int32_t attribute, const void* data, int32_t count)
{
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_class_modify", component);
    if (methods == nullptr)
        return -1;
    if (methods->modify == nullptr || methods->modify(component, attribute, data, count) != -1)
        return 0;
    report_failed("_ui_krn_class_vmodify", component, attribute);
    return -1;
}

int _ui_krn_class_vmodify(db_handle component, const ui_attr_slot* list)
{
    // Asked before the walk, so a component without methods fails once and no entry is applied.
    if (krn_reported_inst_methods("_ui_krn_class_vmodify", component) == nullptr)
        return -1;
    return krn_walk_list("ui_modify", component, list,
                         [&](int32_t attribute, const ui_attr_slot** cursor, int* result) {
                             const int32_t data_type = krn_data_type_of(attribute);
                             if (data_type == 0) {
                                 report_unknown(UIMSG_UI_INTERNAL, attribute, component);
                                 // Without a type the position of the next attribute is unknown,
                                 // so the walk is told to stop. A failed modification below only
                                 // marks the result.
                                 return false;
                             }
                             const krn_list_value entry = krn_take_value(data_type, cursor, "_ui_krn_class_modify");
                             const void* holder = nullptr;
                             if (krn_class_modify_attr(component, attribute, krn_slot_data(data_type, entry, &holder),
                                                       entry.count) == -1)
                                 *result = -1;
                             return true;
                         });
}

// Applies a creation list. With skip_class_attrs at 0, public attributes that the class key also
// holds are passed over; a nonzero value has them set here too. A plain attribute that is refused
// or fails is reported but leaves the running result alone.
int _ui_krn_appl_vmodify(db_handle component, int skip_class_attrs, const ui_attr_slot* list)
{
    static const char* const caller = "_ui_krn_appl_vmodify";
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    // A missing method table is no error here: the null modify is passed on, and
    // _ui_krn_attr_modify then has no method to call.
    KrnAttrValueFn* modify = methods != nullptr ? methods->modify : nullptr;
    const db_handle class_key = _ui_krn_get_class_key(component);
    const bool placeholder = krn_get_class_id(component) == UI_CLASS_ID_PHOLDER;
    GridPlacement grid;
    const int result = krn_walk_list("ui_modify", component, list, [&](int32_t attribute, const ui_attr_slot** cursor,
                                                                       int* running) {
        const int32_t data_type = krn_data_type_of(attribute);
        if (data_type == 0) {
            report_unknown(UIMSG_APPLICATION, attribute, component);
            return false;
        }
        // Tested before krn_take_value because an action takes KRN_ACTION_SLOTS slots, not the one
        // or two of a value.
        if (attribute == KRN_ATTR_ACTION) {
            *running = set_action(component, cursor);
            return true;
        }
        const krn_list_value entry = krn_take_value(data_type, cursor, caller);
        // The value is already consumed, so grid entries can be kept for later and COPY_ACTIONS
        // dropped without disturbing the cursor.
        if (grid.take(attribute, entry.value) || attribute == COPY_ACTIONS)
            return true;
        if (krn_is_message_id(attribute)) {
            if (krn_appl_attr_is_valid(component, attribute) == 0) {
                uimsg_error(UIMSG_APPLICATION, "Attribute: %s is not valid for component: %s",
                            attr_name(component, attribute), _ui_msg_component_path(component));
            } else if (create_message_id(component, attribute, entry, modify) == -1) {
                report_failed(caller, component, krn_text_attribute_of(attribute));
            } else if (attribute == UI_ATTR_LABELS_MSG_IDS || attribute == UI_ATTR_ITEM_HELP_TEXT_MSG_IDS) {
                *running = 0;
            }
            return true;
        }
        const char* name = _ui_krn_attr_name(component, attribute);
        // A leading underscore marks a private attribute. Such attributes, and those without a
        // name, are not passed over even when the class holds them.
        const bool is_public = name != nullptr && name[0] != '_';
        if (skip_class_attrs == 0 && is_public && (placeholder || krn_has_attr(class_key, attribute) != 0))
            return true;
        if (krn_appl_attr_is_valid(component, attribute) == 0) {
            uimsg_error(UIMSG_APPLICATION, "Attribute: %s is not valid for component: %s",
                        attr_name(component, attribute), _ui_msg_component_path(component));
            return true;
        }
        if (_ui_krn_attr_modify(component, attribute, entry.value, entry.count, modify, 0) == -1)
            report_failed(caller, component, attribute);
        return true;
    });
    // Placement waits for the end of the walk, since row, column and grid name may come anywhere
    // in the list, and it is left out when the walk failed.
    if (result != 0)
        return result;
    return grid.place(component);
}

// Validates values and writes them to the database without calling the class's modify method. An
// invalid or failed value marks the result and the rest is still applied. An unknown attribute
// ends the loop at once, since the slots of its value cannot be counted; entries before it stay
// written.
int _ui_krn_res_vmodify(db_handle component, const ui_attr_slot* list)
{
    int result = 0;
    for (const ui_attr_slot* cursor = list; *cursor != 0;) {
        const auto attribute = static_cast<int32_t>(*cursor++);
        const int32_t data_type = krn_data_type_of(attribute);
        if (data_type == 0) {
            report_unknown(UIMSG_UI_INTERNAL, attribute, component);
            return -1;
        }
        const krn_list_value entry = krn_take_value(data_type, &cursor, "_ui_krn_res_vmodify");
        if (_ui_krn_attr_validate(attribute, entry.value, entry.count) == -1) {
            uimsg_error(UIMSG_APPLICATION, "Invalid value found modifying attribute: %s, of component: %s",
                        attr_name(component, attribute), _ui_msg_component_path(component));
            result = -1;
            continue;
        }
        const void* holder = nullptr;
        if (_ui_attr_modify(component, attribute, krn_slot_data(data_type, entry, &holder), entry.count) == -1) {
            report_failed("_ui_krn_res_vmodify", component, attribute);
            result = -1;
        }
    }
    return result;
}

// Changes only what the class key already holds. An attribute absent there gives -1 without a
// report, so no new attribute can be added to a class this way. The value is neither validated nor
// compared with the old one here.
int _ui_krn_modify_class_attr(int32_t class_id, int32_t attribute, const void* value, int32_t count)
{
    const db_handle class_key = krn_get_class_key_by_id(class_id);
    if (krn_has_attr(class_key, attribute) == 0)
        return -1;
    return _ui_attr_modify(class_key, attribute, value, count);
}
