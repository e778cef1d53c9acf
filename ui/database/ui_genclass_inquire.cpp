// The generic inquire: attributes computed from the kernel, the drag-and-
// drop state, focus and selection; every other attribute is a copy of the
// stored value.
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_genclass.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Goes into every report raised in this file, so an error from a helper still names the public
// entry point.
const char* const INQUIRE = "_ui_genclass_inquire";

// A null text becomes a copy of "", so the text answers built on this never depend on whether the
// source had a value.
char* narrow_copy(const char* text)
{
    return cstr_dup(text != nullptr ? text : "");
}

// out is the address of the caller's char* variable, which receives a new copy that the caller
// owns and frees with _ui_attr_free. The source text may therefore be borrowed, or be freed right
// after the call.
int give_text(void* out, const char* text)
{
    char* copy = narrow_copy(text);
    std::memcpy(out, &copy, sizeof copy);
    return 0;
}

// Writes sizeof(int) bytes through the untyped pointer, so the caller's variable has to be an int;
// a narrower one would be overrun.
int give_int(void* out, int value)
{
    std::memcpy(out, &value, sizeof value);
    return 0;
}

// The result is borrowed and only good for copying. DB_HANDLE_ERROR is answered here without
// asking the kernel, so callers can pass on the result of a lookup unchecked.
const char* name_or_empty(db_handle component)
{
    const char* name = component != DB_HANDLE_ERROR ? _ui_krn_get_name(component) : nullptr;
    return name != nullptr ? name : "";
}

// Always gives -1, so that a caller can report and fail in a single return statement.
int failed_inquire(db_handle component, int32_t attribute)
{
    uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire %s", INQUIRE, _ui_krn_attr_name(component, attribute));
    return -1;
}

// The selected names through the class inquire, freed by the caller with
// free_names; their count, -1 on failure.
int32_t selected_names(db_handle component, char*** names)
{
    *names = nullptr;
    int32_t count = 0;
    // Asks the component's class instead of reading the database directly, since the selected
    // names need not be a stored value. The array that comes back belongs to the caller.
    if (_ui_krn_class_inquire(component, UI_ATTR_SELECTED_NAMES, names, &count) != 0)
        return -1;
    return count;
}

// Frees the texts as well as the array. The pointer is passed by value, so the caller's variable
// is not cleared and must not be used afterwards.
void free_names(char** names, int32_t count)
{
    (void)_ui_attr_free(UI_ATTR_SELECTED_NAMES, &names, count);
}

// The index of name in Names searched from the end, -1 when absent.
int32_t index_in_names(db_handle component, const char* name)
{
    // Retrieved arrays are read in place and not freed here, unlike the copies the class inquire
    // hands out.
    char** texts = nullptr;
    const int count = _ui_attr_retrieve(component, UI_ATTR_NAMES, &texts);
    // With duplicate names the last one wins: for Names {"a", "b", "a"} the name "a" gives 2. A
    // negative count from the retrieve skips the loop and ends in -1.
    for (int i = count - 1; i >= 0; --i) {
        if (std::strcmp(texts[i], name) == 0)
            return i;
    }
    return -1;
}

// Derives the indices from the selected names for a component that has Names but stores no
// _SelectedItems. The result follows the order of Names, not that of the selection: with Names
// {"a", "b", "c"} and "c", "a" selected, the caller gets {0, 2} and a count of 2.
int inquire_selected_items(db_handle component, void* out, int32_t* count)
{
    char** names = nullptr;
    const int32_t selected = selected_names(component, &names);
    if (selected < 0)
        return failed_inquire(component, UI_ATTR_SELECTED_NAMES);
    int32_t* set = nullptr;
    // Selected names absent from Names are dropped, so found can be smaller than selected; the
    // sizes below must use found.
    const int32_t found = _ui_indices_from_names(component, UI_ATTR_NAMES, selected, names, &set);
    free_names(names, selected);
    // The caller frees a plain block: the growable array is copied out.
    int32_t* block = nullptr;
    // With nothing found no block is allocated, and the caller receives null with a count of 0.
    if (found > 0) {
        block = static_cast<int32_t*>(getmem(static_cast<size_t>(found) * sizeof(int32_t)));
        std::memcpy(block, set, static_cast<size_t>(found) * sizeof(int32_t));
    }
    xar_free(&set);
    *count = found;
    // A null out asks for the count alone. The indices still have to be worked out to know it, and
    // the block is then released here because nobody else will own it.
    if (out != nullptr)
        std::memcpy(out, &block, sizeof block);
    else
        freemem(block);
    return 0;
}

// Gives the one selected index, from _SelectedItems where that attribute is valid for the
// component, otherwise by looking up the selected name in Names. No selection is a success with -1
// in *out; a return of -1 means that there is no single answer, and *out is left untouched.
int inquire_selected_item(db_handle component, void* out)
{
    // Refused without a report: a component with no Names value, a selection policy above 2, and a
    // mixed value, for which one index would be misleading.
    if (db_value_by_name(component, UI_ATTR_NAMES) == DB_HANDLE_ERROR ||
        _ui_attr_retrieve_int(component, UI_ATTR_SELECTION_POLICY) > 2 || _ui_genclass_is_mixed(component))
        return -1;
    if (_ui_krn_appl_attr_is_valid(component, UI_ATTR_SELECTED_ITEMS) != 0) {
        int32_t* items = nullptr;
        int32_t count = 0;
        // Two or more items cannot be expressed as one index, so that counts as failure just like
        // a failed inquire; both release the array.
        if (_ui_krn_class_inquire(component, UI_ATTR_SELECTED_ITEMS, &items, &count) != 0 || count > 1) {
            (void)_ui_attr_free(UI_ATTR_SELECTED_ITEMS, &items, count);
            return -1;
        }
        // The index is read out before the array holding it is freed on the next line.
        const int index = count == 1 ? items[0] : -1;
        (void)_ui_attr_free(UI_ATTR_SELECTED_ITEMS, &items, count);
        return give_int(out, index);
    }
    char** names = nullptr;
    const int32_t selected = selected_names(component, &names);
    if (selected < 0 || selected > 1) {
        // A failed inquire leaves selected at -1; it is turned into 0 so that the free is not
        // given a negative count.
        free_names(names, selected > 0 ? selected : 0);
        return -1;
    }
    // The lookup reads names[0] and so has to come before the names are freed.
    const int32_t index = selected == 1 ? index_in_names(component, names[0]) : -1;
    free_names(names, selected);
    // A selected name that is missing from Names is a failure. Answering -1 as the index would
    // claim that nothing is selected.
    if (selected == 1 && index < 0)
        return -1;
    return give_int(out, index);
}

// Works like the selected index but needs no Names, because the text is passed on as it is. No
// selection gives "" and success; several selected names give -1.
int inquire_selected_name(db_handle component, void* out)
{
    if (_ui_attr_retrieve_int(component, UI_ATTR_SELECTION_POLICY) > 2 || _ui_genclass_is_mixed(component))
        return -1;
    char** names = nullptr;
    const int32_t selected = selected_names(component, &names);
    if (selected < 0 || selected > 1) {
        free_names(names, selected > 0 ? selected : 0);
        return -1;
    }
    // Hands out its own copy, which is why the whole array can be freed straight after.
    give_text(out, selected == 1 ? names[0] : "");
    free_names(names, selected);
    return 0;
}

// The name at the index an item attribute holds, for a component with
// Names.
int inquire_item_name(db_handle component, int32_t attribute, int32_t index_attribute, void* out)
{
    // Only the index is stored; the name is looked up on each inquire, so a change of Names shows
    // up in the answer. With Names {"a", "b"}, index 1 gives "b".
    const int32_t index = _ui_attr_retrieve_int(component, index_attribute);
    char** names = nullptr;
    const int count = _ui_attr_retrieve(component, UI_ATTR_NAMES, &names);
    // A negative index stands for no item; modify_item_name stores -1 when it is given an empty
    // name.
    if (index < 0)
        return give_text(out, "");
    // An index equal to the count is already past the end. It is reported, but the inquire still
    // succeeds with "", so the caller has a text to free in this case too.
    if (index >= count) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - invalid %s value", INQUIRE, _ui_krn_attr_name(component, attribute));
        return give_text(out, "");
    }
    return give_text(out, names[index]);
}

// The drag data through the global operation that hands it out, in the
// shape of the current type: a new wide text, a count with a new array of
// new names, or new copies of the dragged component's device and name.
int inquire_drag_data(db_handle component, int32_t attribute, void* out, int32_t* count)
{
    const int32_t wanted = attribute == UI_ATTR_DRAG_TEXT ? UI_DND_TEXT
                           : attribute == UI_ATTR_DRAG_FILES ? UI_DND_FILES
                                                             : UI_DND_COMPONENT;
    // The type check also protects the calls below: the operation writes through an argument list
    // whose length and types depend on the current drag type, so each branch may only run for its
    // own type. The drop target may read the data as well as the source.
    if (!_ui_genclass_in_drag(component, true) || _ui_dnd_get_type() != wanted)
        return -1;
    switch (attribute) {
    case UI_ATTR_DRAG_TEXT: {
        char16_t* text = nullptr;
        // Holds the addresses of the local variables that the operation fills in.
        void* arguments[] = {&text};
        if (_ui_krn_global_do_operation(UI_KRN_OP_GET_DRAG_DATA, arguments) != 0 || text == nullptr)
            return -1;
        std::memcpy(out, &text, sizeof text);
        return 0;
    }
    case UI_ATTR_DRAG_FILES: {
        int32_t files_count = 0;
        char** files = nullptr;
        void* arguments[] = {&files_count, &files};
        if (_ui_krn_global_do_operation(UI_KRN_OP_GET_DRAG_DATA, arguments) != 0)
            return -1;
        // At least one slot is requested, so a drag with no files still gives a non-null array,
        // with a count of 0.
        auto* block = static_cast<char16_t**>(getmem(static_cast<size_t>(files_count > 0 ? files_count : 1) *
                                                     sizeof(char16_t*)));
        for (int32_t i = 0; i < files_count; ++i) {
            // The names arrive as narrow texts and are handed out as wide copies. The loop runs
            // even when the block could not be allocated, because the received texts must be freed
            // either way.
            if (block != nullptr)
                block[i] = strtows_dup(files[i] != nullptr ? files[i] : "");
            freemem(files[i]);
        }
        freemem(files);
        if (block == nullptr)
            return -1;
        if (count != nullptr)
            *count = files_count;
        std::memcpy(out, &block, sizeof block);
        return 0;
    }
    default: {
        char* device = nullptr;
        char* name = nullptr;
        void* arguments[] = {&device, &name};
        if (_ui_krn_global_do_operation(UI_KRN_OP_GET_DRAG_DATA, arguments) != 0)
            return -1;
        // The operation gives out device and name together. The one not asked for is freed at
        // once, and the other goes to the caller without being copied again.
        char* kept = attribute == UI_ATTR_DRAG_DEVICE ? device : name;
        freemem(attribute == UI_ATTR_DRAG_DEVICE ? name : device);
        if (kept == nullptr)
            return give_text(out, "");
        std::memcpy(out, &kept, sizeof kept);
        return 0;
    }
    }
}

// The key's text as a new wide string, the type of the accelerator texts
// (the class defaults answer the same).
int inquire_accelerator(db_handle component, int32_t code_attribute, void* out)
{
    // The stored value is the key code; the text is made from it on each inquire.
    const int32_t code = _ui_attr_retrieve_int(component, code_attribute);
    const char* text = _ui_key_to_text(code, _ui_get_display_device_kind() == 23 ? 1 : 0, 0);
    // A code without a text gives an empty wide string, not null, so the caller always has a
    // string to free.
    char16_t* copy = strtows_dup(text != nullptr ? text : "");
    std::memcpy(out, &copy, sizeof copy);
    return 0;
}

// Answers name, style and size from one font query instead of from the stored attributes. The
// family is borrowed and copied by give_text, which turns a null family into "".
int inquire_font(db_handle component, int32_t attribute, void* out)
{
    const char* family = nullptr;
    int32_t style = 0;
    int32_t size = 0;
    if (_ui_font_get_component_info(component, &family, &style, &size) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", INQUIRE,
                    _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    if (attribute == UI_ATTR_FONT_NAME)
        return give_text(out, family);
    return give_int(out, attribute == UI_ATTR_FONT_STYLE ? style : size);
}

int inquire_child_names(db_handle component, void* out, int32_t* count)
{
    db_handle* children = nullptr;
    const int32_t listed = _ui_krn_build_child_list(component, &children);
    if (listed < 0)
        return failed_inquire(component, UI_ATTR_CHILD_NAMES);
    // Sized for every listed child, which is an upper bound because deleted ones are skipped
    // below. With 3 listed and 1 deleted, kept ends at 2.
    auto* names = static_cast<char**>(getmem(static_cast<size_t>(listed > 0 ? listed : 1) * sizeof(char*)));
    int32_t kept = 0;
    for (int32_t i = 0; i < listed; ++i) {
        // A deleted child can still be in the list, so each one is checked. A child without a name
        // takes up an entry as "".
        if (_ui_krn_comp_is_deleted(children[i]) == 0)
            names[kept++] = narrow_copy(name_or_empty(children[i]));
    }
    // The list comes from the kernel and goes back through its own free, after the names have been
    // copied.
    _ui_krn_free(children);
    *count = kept;
    if (out == nullptr || kept == 0) {
        (void)_ui_attr_free(UI_ATTR_CHILD_NAMES, &names, kept);
        freemem(names);
        names = nullptr;
    }
    // When no child is left the caller receives null, together with the count of 0.
    if (out != nullptr)
        std::memcpy(out, &names, sizeof names);
    return 0;
}

// The stored value (or its count when there is nowhere to put it).
int inquire_stored(db_handle component, int32_t attribute, int32_t kind, void* out, int32_t* count)
{
    // A null out gets this far only for array attributes, since _ui_genclass_inquire rejects it
    // for all others. Both calls give a negative result on failure and, for arrays, the number of
    // elements.
    const int result = out != nullptr ? _ui_attr_inquire(component, attribute, out) : _ui_attr_count(component, attribute);
    if (result < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", INQUIRE,
                    _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    // For a single value the result is no element count, so *count is left as it was.
    if ((kind & DB_KIND_ARRAY) != 0 && count != nullptr)
        *count = result;
    return 0;
}

} // namespace

// Reading the drag type and data passes target_too, because the component under the drag may look
// at them. Changing them, and asking where the drop goes, is left to the source and the dragged
// component.
bool _ui_genclass_in_drag(db_handle component, bool target_too)
{
    return component == _ui_dnd_get_source() || component == _ui_dnd_get_drag_component() ||
           (target_too && component == _ui_dnd_get_target());
}

// The attribute has to be held, non-zero and valid for the component. While this is true the
// single-selection inquiries fail, and _SelectedItems is not derived from the names.
bool _ui_genclass_is_mixed(db_handle component)
{
    return _ui_genclass_holds(component, UI_ATTR_MIXED_VALUE) && _ui_attr_retrieve_int(component, UI_ATTR_MIXED_VALUE) != 0 &&
           _ui_krn_appl_attr_is_valid(component, UI_ATTR_MIXED_VALUE) != 0;
}

// Checks the pointers against the attribute's kind, then answers computed attributes in the
// switch. A case that breaks instead of returning falls through to the stored value at the end, as
// do attributes without a case.
int _ui_genclass_inquire(db_handle component, int32_t attribute, void* out, int32_t* count)
{
    int32_t kind = 0;
    if (_ui_krn_attr_type(attribute, &kind) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - could not get data type of attribute: %s, for component: %s", INQUIRE,
                    _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    // An array needs count but may come with a null out to ask for the size alone; a single value
    // needs out and may leave count null. The count is zeroed before any work, so a later failure
    // leaves 0 there.
    if ((kind & DB_KIND_ARRAY) != 0) {
        if (count == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL count argument found inquiring attribute: %s, for component: %s",
                        INQUIRE, _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
            return -1;
        }
        *count = 0;
    } else if (out == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL argument found inquiring attribute: %s, for compoenent: %s", INQUIRE,
                    _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    switch (attribute) {
    case UI_ATTR_AVAILABLE:
        return give_int(out, _ui_krn_is_available(component, 1));
    case UI_ATTR_DRAG_TYPE:
        // Outside a drag this fails without a report, so callers can use it to probe.
        return _ui_genclass_in_drag(component, true) ? give_int(out, _ui_dnd_get_type()) : -1;
    case UI_ATTR_ACCELERATOR:
        return inquire_accelerator(component, UI_ATTR_ACCELERATOR_CODE, out);
    case UI_ATTR_MAC_ACCELERATOR:
        return inquire_accelerator(component, UI_ATTR_MAC_ACCELERATOR_CODE, out);
    case UI_ATTR_CLASS_NAME: {
        const char* name = _ui_krn_get_type_name(component);
        // Unlike the other names here, a missing class name is an error and not "".
        return name != nullptr ? give_text(out, name) : failed_inquire(component, attribute);
    }
    case UI_ATTR_PARENT_NAME:
        // The database parent is mapped to its owner first, so the name given is the owner's,
        // which can differ from that of the parent node itself.
        return give_text(out, name_or_empty(_ui_krn_get_owner(_ui_krn_get_db_parent(component))));
    case UI_ATTR_CHILD_NAMES:
        return inquire_child_names(component, out, count);
    case UI_ATTR_SELECTED_ITEMS:
        // Indices are derived only when the component does not store them, has Names to search and
        // is not mixed; otherwise the stored value is tried.
        if (!_ui_genclass_holds(component, attribute) && _ui_genclass_holds(component, UI_ATTR_NAMES) && !_ui_genclass_is_mixed(component))
            return inquire_selected_items(component, out, count);
        break;
    case UI_ATTR_FONT_NAME:
    case UI_ATTR_FONT_STYLE:
    case UI_ATTR_FONT_SIZE:
        return inquire_font(component, attribute, out);
    case UI_ATTR_MANAGED:
        return give_int(out, _ui_krn_is_managed(component));
    case UI_ATTR_READ_ONLY:
        // Computed as the opposite of Editable, matching the conversion in _ui_genclass_modify:
        // Editable 0 gives 1, any other value gives 0.
        return give_int(out, _ui_attr_retrieve_int(component, UI_ATTR_EDITABLE) == 0 ? 1 : 0);
    case UI_ATTR_RESOURCE_NAME: {
        const db_handle resource = _ui_krn_get_resource(component);
        const char* name = resource != DB_HANDLE_ERROR ? db_key_name(resource) : nullptr;
        return give_text(out, name);
    }
    case UI_ATTR_DRAG_TEXT:
    case UI_ATTR_DRAG_FILES:
    case UI_ATTR_DRAG_DEVICE:
    case UI_ATTR_DRAG_COMPONENT:
        return inquire_drag_data(component, attribute, out, count);
    case UI_ATTR_LAST_ENTERED_ITEM:
    case UI_ATTR_DRAG_ITEM:
    case UI_ATTR_DROP_ITEM:
        // With Names the item is kept as an index and has to be turned into a name; without Names
        // the attribute's own stored value is the answer.
        if (_ui_genclass_holds(component, UI_ATTR_NAMES))
            return inquire_item_name(component, attribute, _ui_genclass_item_index_attribute(attribute), out);
        break;
    case UI_ATTR_SELECTED_NAME:
        // A stored value takes precedence; only components without one have it derived from the
        // selection.
        if (!_ui_genclass_holds(component, attribute))
            return inquire_selected_name(component, out);
        break;
    case UI_ATTR_SELECTED_ITEM:
        if (!_ui_genclass_holds(component, attribute))
            return inquire_selected_item(component, out);
        break;
    case UI_ATTR_DRAG_MENU: {
        // The menu is kept as a handle in an integer attribute, so its name is looked up at the
        // time of the inquire.
        const auto menu = static_cast<db_handle>(_ui_attr_retrieve_int(component, UI_ATTR_DRAG_MENU_ID));
        return give_text(out, name_or_empty(menu));
    }
    case UI_ATTR_FOCUS_PREVIOUS:
        return give_text(out, name_or_empty(_ui_focus_prev_component(component)));
    case UI_ATTR_FOCUS_NEXT:
        return give_text(out, name_or_empty(_ui_focus_next_component(component)));
    case UI_ATTR_DROP_DEVICE:
    case UI_ATTR_DROP_COMPONENT: {
        // The target itself is excluded here, unlike for the drag data.
        if (!_ui_genclass_in_drag(component, false))
            return -1;
        const db_handle target = _ui_dnd_get_target();
        // The target is tested before the kernel is asked about it. When it is not a component
        // key, the answer is "" and success, not a failure.
        if (target == DB_HANDLE_ERROR || db_is_key_handle(target) == 0)
            return give_text(out, "");
        return give_text(out, name_or_empty(attribute == UI_ATTR_DROP_DEVICE ? _ui_krn_get_device(target) : target));
    }
    default:
        break;
    }
    return inquire_stored(component, attribute, kind, out, count);
}
