// The tests that follow the component tree (availability for input and the
// cursor of a component) and the start-location functions of dialogs.
#include "ui/kernel/krn_geometry.h"

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/krn_device.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// These ids are the keys under which the values are looked up on a component, so a changed number
// would silently read another attribute. The enum is unscoped so that the ids pass as int32_t
// without a cast.
enum : int32_t {
    ATTR_PARENT = 157,
    ATTR_ALWAYS_AVAILABLE = 204,
    ATTR_DEFAULT_BUTTON = 234,
    ATTR_CURSOR = 242,
    ATTR_ALLOW_ACTIVATE = 400,
    ATTR_CASCADE_SENSITIVE = 547,
};

// Prefix of the messages from both krn_is_available and walk_up, so a report from the walk reads
// as part of the same test.
constexpr const char* AVAILABLE = "_ui_krn_is_available";
constexpr const char* ARROW_CURSOR = "UI arrow cursor image";
// Far deeper than any dialog: a chain that long can only be a cycle.
constexpr int MAX_CHAIN_DEPTH = 4096;

// One registration. The table holds at most one row per id, because add_start_location_func
// replaces the function of an id it already finds.
struct start_location_row {
    int32_t id;
    UiStartLocationFn* function;
};

// Null until the first registration. The xar calls take the address of this pointer, so don't keep
// a pointer to a row across an add.
start_location_row* s_start_locations = nullptr; // xar

bool has_attr(db_handle component, int32_t attribute)
{
    // Only an answer of 1 counts as present; any other result reads as absent.
    return _ui_krn_has_attr(component, attribute) == 1;
}

// -1 when the attribute is absent.
int32_t flag_of(db_handle component, int32_t attribute)
{
    // The presence test comes first so that an absent attribute can be told from a stored 0. A
    // stored -1 looks the same as an absent one.
    return has_attr(component, attribute) ? _ui_attr_retrieve_int(component, attribute) : -1;
}

// Only a sensitivity attribute that is present and 0 makes a component insensitive; an absent one
// gives -1 and counts as sensitive. With cascade_exception, a cascade button that may be activated
// and has its cascade flag at exactly 1 is let through. krn_is_available asks for that exception,
// the cursor search does not.
bool insensitive(db_handle component, bool cascade_exception)
{
    if (flag_of(component, KRN_ATTR_SENSITIVE) != 0)
        return false;
    return !(cascade_exception && krn_get_class_id(component) == KRN_CLASS_CASCADE_BUTTON &&
             flag_of(component, ATTR_ALLOW_ACTIVATE) > 0 && flag_of(component, ATTR_CASCADE_SENSITIVE) == 1);
}

// A push button is the default button when its own key name equals the name stored on its device.
// A missing device, attribute or name gives false.
bool is_default_button(db_handle component)
{
    if (krn_get_class_id(component) != KRN_CLASS_PUSH_BUTTON)
        return false;
    const db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR || !has_attr(device, ATTR_DEFAULT_BUTTON))
        return false;
    const char* name = static_cast<const char*>(_ui_attr_retrieve_ptr(device, ATTR_DEFAULT_BUTTON));
    const char* own = db_key_name(component);
    if (name == nullptr || own == nullptr)
        return false;
    // Stops at the first difference or at the end of name, so the final comparison is true only if
    // both strings end together. "ok" against "okay" stops at '\0' against 'a' and gives false.
    for (; *name != '\0' && *name == *own; ++name, ++own) {
    }
    return *name == *own;
}

// A dialog's say: _ui_krn_is_managed of the dialog (a virtual one's _Parent).
int dialog_managed(db_handle dialog)
{
    // A virtual dialog without the parent attribute answers for itself.
    db_handle decides = dialog;
    if (_ui_krn_is_virtual(dialog) == 1 && has_attr(dialog, ATTR_PARENT))
        decides = static_cast<db_handle>(_ui_attr_retrieve_int(dialog, ATTR_PARENT));
    return _ui_krn_is_managed(decides);
}

// available lets the component through, stopped means an ancestor blocks it, and failed means a
// visibility value could not be read, which krn_is_available turns into -1.
enum class Walk { available, stopped, failed };

// Walks up from the component through its ancestors; *stop names the
// ancestor where the walk stopped, *answer the dialog's say.
Walk walk_up(db_handle component, db_handle* stop, int* answer)
{
    // The component itself is not tested here, only what lies above it. *stop is written only when
    // the result is stopped, and *answer only when the walk meets a dialog.
    db_handle current = component;
    for (int depth = 0; depth < MAX_CHAIN_DEPTH; ++depth) {
        const db_handle ancestor = krn_parent_or_device(current);
        // No ancestor, or one that is its own parent, ends the chain with nothing found to block
        // it.
        if (ancestor == DB_HANDLE_ERROR || ancestor == current)
            return Walk::available;
        current = ancestor;
        const int32_t class_id = krn_get_class_id(current);
        switch (class_id) {
        case KRN_CLASS_DESKTOP:
        case KRN_CLASS_MENU_PANE:
            return Walk::available;
        // A dialog settles the walk either way; nothing above it is looked at.
        case KRN_CLASS_DIALOG:
            *answer = dialog_managed(current);
            if (*answer != 0)
                return Walk::available;
            *stop = current;
            return Walk::stopped;
        case KRN_CLASS_LAYOUT: {
            const db_handle parent = db_parent_key(current);
            // A hidden layout still passes when its direct parent is a scrolled layout that is not
            // hidden. With visible 0 on the layout and 1 on the scrolled parent, the walk goes on.
            // An absent attribute gives -1 and counts as visible.
            if (flag_of(current, KRN_ATTR_VISIBLE) != 0 ||
                (krn_get_class_id(parent) == KRN_CLASS_SCROLLED_LAYOUT && flag_of(parent, KRN_ATTR_VISIBLE) != 0))
                continue;
            *stop = current;
            return Walk::stopped;
        }
        case -1:
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get type of component: %s", AVAILABLE,
                        _ui_msg_component_path(current));
            *stop = current;
            return Walk::stopped;
        default: {
            if (!has_attr(current, KRN_ATTR_VISIBLE))
                continue;
            int32_t visible = 0;
            // Read with a status here, unlike flag_of, so that a failed read is not mistaken for a
            // value.
            if (_ui_attr_retrieve(current, KRN_ATTR_VISIBLE, &visible) == -1)
                return Walk::failed;
            if (visible != 0)
                continue;
            *stop = current;
            return Walk::stopped;
        }
        }
    }
    *stop = current;
    // Reached only when the depth limit runs out; a cycle then counts as blocked instead of
    // looping forever.
    return Walk::stopped;
}

} // namespace

// Gives 0 for unavailable, -1 when the walk failed to read a value, and otherwise 1 or the nonzero
// answer of a dialog or of the always-available attribute.
int krn_is_available(db_handle component, int check_visibility)
{
    const char* name = _ui_msg_component_path(component);
    if (insensitive(component, true)) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - component <%s> is insensitive", AVAILABLE, name);
        return 0;
    }
    const int32_t class_id = krn_get_class_id(component);
    bool invisible = false;
    // Menu panes are exempt from the visibility test. A hidden default button is reported too but
    // not held to be invisible, so its ancestors still decide.
    if (check_visibility && class_id != KRN_CLASS_MENU_PANE && flag_of(component, KRN_ATTR_VISIBLE) == 0) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - component <%s> is invisible", AVAILABLE, name);
        invisible = !is_default_button(component);
    }
    if (_ui_krn_comp_is_deleted(component) == 1) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - component <%s> is DELETED", AVAILABLE, name);
        return 0;
    }
    if (class_id == KRN_CLASS_DESKTOP)
        return 1;
    // Preset because the walk is skipped for dialogs and for invisible components; the closing
    // message then names the component itself.
    db_handle stop = component;
    if (class_id == KRN_CLASS_DIALOG) {
        if (invisible) {
            uimsg_info(UIMSG_UI_INTERNAL, "%s - component <%s> is in an invisible ancestor", AVAILABLE, name);
            return 0;
        }
        const int managed = dialog_managed(component);
        if (managed != 0)
            return managed;
    } else if (!invisible) {
        int answer = 0;
        switch (walk_up(component, &stop, &answer)) {
        // A walk that ends without a dialog leaves answer at 0, which becomes 1; a dialog's
        // nonzero answer is returned as it is.
        case Walk::available: return answer != 0 ? answer : 1;
        case Walk::failed: return -1;
        case Walk::stopped: break;
        }
    }
    // This overrides a hidden ancestor and the button's own invisibility, but not insensitivity or
    // deletion, which have already returned 0 above.
    if (class_id == KRN_CLASS_PUSH_BUTTON) {
        const int32_t always = flag_of(component, ATTR_ALWAYS_AVAILABLE);
        if (always > 0)
            return always;
    }
    uimsg_info(UIMSG_UI_INTERNAL, "%s - component <%s> is in an invisible ancestor", AVAILABLE,
               _ui_msg_component_path(stop));
    return 0;
}

int _ui_krn_is_active(db_handle component)
{
    // The 0 skips the component's own visibility; sensitivity, deletion and the ancestors still
    // count.
    return _ui_krn_is_available(component, 0);
}

const char* _ui_krn_get_cursor(db_handle component)
{
    db_handle current = component;
    for (int depth = 0; depth < MAX_CHAIN_DEPTH && current != DB_HANDLE_ERROR; ++depth) {
        // An insensitive component's own cursor is ignored and the search moves to its parent.
        if (!insensitive(current, false)) {
            // A sensitive component without the attribute ends the search with the arrow, while
            // one with an empty cursor string passes the question on to its parent.
            if (!has_attr(current, ATTR_CURSOR))
                break;
            const char* cursor = static_cast<const char*>(_ui_attr_retrieve_ptr(current, ATTR_CURSOR));
            if (cursor != nullptr && cursor[0] != '\0')
                return cursor;
        }
        const db_handle next = krn_parent_or_device(current);
        if (next == current)
            break;
        current = next;
    }
    return ARROW_CURSOR;
}

// ---- Start locations ---------------------------------------------------------------------------

int add_start_location_func(int32_t id, UiStartLocationFn* function)
{
    static const char* const caller = "add_start_location_func";
    // Registering an id again replaces its function, so the latest registration wins. The loop
    // also runs before the table exists and relies on xar_count giving 0 for a null table.
    for (int32_t i = 0; i < xar_count(&s_start_locations); ++i) {
        if (s_start_locations[i].id == id) {
            s_start_locations[i].function = function;
            return 0;
        }
    }
    const start_location_row entry = {id, function};
    if (s_start_locations == nullptr) {
        s_start_locations = static_cast<start_location_row*>(xar_alloc(0, sizeof(start_location_row), 1));
        if (s_start_locations == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to allocate start_loc_table", caller);
            return -1;
        }
    }
    if (xar_append(&s_start_locations, 1, &entry) == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: failed to extend start_loc_table", caller);
        return -1;
    }
    return 0;
}

UiStartLocationFn* _ui_krn_start_location_func(int32_t id)
{
    for (int32_t i = 0; i < xar_count(&s_start_locations); ++i) {
        if (s_start_locations[i].id == id)
            return s_start_locations[i].function;
    }
    // Unknown ids give null, and so does an id that was registered with a null function.
    return nullptr;
}

void _ui_krn_free_start_locations()
{
    xar_free(&s_start_locations);
}
