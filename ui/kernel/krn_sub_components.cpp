// Walking the private sub-components of a component.
#include "ui/kernel/krn_sub_components.h"

#include <cstring>

#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The busy mark passed to a sub-component whose own modify walked what lies
// below it already: the walk after that modify would find every key there
// marked as asked and change nothing. The modify notes its walk here.
struct busy_walk_note {
    db_handle component;
    const void* value;
    bool walked;
};

busy_walk_note* s_busy_note = nullptr;

int modify_sub_components(db_handle sub, int32_t attribute, const void* value, int32_t count)
{
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(sub);
    if (methods == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get instance methods from sub-component: %s",
                    "modify_sub_components", _ui_msg_component_path(sub));
        return -1;
    }
    int result = 0;
    busy_walk_note note{sub, value, false};
    busy_walk_note* const outer = s_busy_note;
    if (attribute == KRN_ATTR_USER_INPUT)
        s_busy_note = &note;
    if (methods->modify_notify != nullptr)
        result = methods->modify_notify(sub, attribute);
    else if (methods->modify != nullptr)
        result = methods->modify(sub, attribute, value, count);
    s_busy_note = outer;
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify: %s, for sub-component: %s", "modify_sub_components",
                    _ui_krn_registry_attr_name(sub, attribute), _ui_msg_component_path(sub));
    if (result != 0 || note.walked)
        return result;
    return krn_modify_sub_component(sub, attribute, value, count);
}

// Whether the sub-component's attribute of the id is the component's: an
// id every class shares, or a class's own id in a sub-component of the
// same class (a dialog's own id means something else in its title bar or
// its menu).
bool same_attribute(db_handle component, db_handle sub, int32_t attribute)
{
    return !krn_attr_is_class_own(attribute) || krn_get_class_id(sub) == krn_get_class_id(component);
}

// Whether the live key holds the integer attribute (one look-up), and
// whether it holds wanted.
bool read_integer(db_handle key, int32_t attribute, int32_t wanted, bool* same)
{
    union {
        int32_t integer;
        double real;
        void* address;
    } now{};
    if (db_read_value(key, attribute, &now) == 0)
        return false;
    *same = now.integer == wanted;
    return true;
}

int32_t integer_of(const void* value)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
}

int walk_sub_components(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    // The list and its length in one look-up where the component is a live
    // key holding an integer list; else the general reads, which report a
    // handle that names no key.
    const void* listed = nullptr;
    int32_t kind = 0;
    int32_t subs = 0;
    db_handle list = DB_HANDLE_ERROR;
    if (db_read_array(component, KRN_ATTR_SUB_COMPONENTS, &listed, &kind, &subs) != 0) {
        if (subs <= 0)
            return 0;
        if (kind != (DB_KIND_INT32 | DB_KIND_ARRAY))
            listed = nullptr;
    }
    if (listed == nullptr) {
        list = db_value_by_name(component, KRN_ATTR_SUB_COMPONENTS);
        if (list == DB_HANDLE_ERROR || db_value_info_count(list, &subs) == 0 || subs <= 0)
            return 0;
    }
    // The list as it is now, read once: a modify below may change it, and
    // what it adds holds the new value from its start.
    constexpr int32_t kOnStack = 16;
    db_handle on_stack[kOnStack];
    db_handle* handles = subs <= kOnStack
                             ? on_stack
                             : static_cast<db_handle*>(getmem(sizeof(db_handle) * static_cast<size_t>(subs)));
    if (handles == nullptr)
        return -1;
    int result = 0;
    if (listed != nullptr)
        std::memcpy(handles, listed, sizeof(db_handle) * static_cast<size_t>(subs));
    else if (db_inquire_value_array(list, handles, DB_KIND_INT32, sizeof(db_handle), subs) != 0)
        subs = 0;
    for (int32_t i = 0; i < subs && result == 0; ++i) {
        const db_handle sub = handles[i];
        if (attribute == KRN_ATTR_USER_INPUT) {
            // A sub-component already busy or free as asked has nothing
            // to change (the kinds react to changes of the value only),
            // but what lies below it may still differ. A handle that names
            // no live key reads nothing and is passed over.
            bool same = false;
            if (!read_integer(sub, attribute, integer_of(value), &same))
                continue;
            result = same ? krn_modify_sub_component(sub, attribute, value, count)
                          : modify_sub_components(sub, attribute, value, count);
            continue;
        }
        if (db_is_key_handle(sub) && db_value_by_name(sub, attribute) != DB_HANDLE_ERROR &&
            same_attribute(component, sub, attribute))
            result = modify_sub_components(sub, attribute, value, count);
    }
    if (handles != on_stack)
        freemem(handles);
    return result;
}

} // namespace

int32_t krn_sub_component_count(db_handle owner)
{
    const db_handle list = db_value_by_name(owner, KRN_ATTR_SUB_COMPONENTS);
    int32_t count = 0;
    if (list == DB_HANDLE_ERROR || db_value_info_count(list, &count) == 0)
        return 0;
    return count;
}

db_handle krn_sub_component(db_handle owner, int32_t index)
{
    const db_handle list = db_value_by_name(owner, KRN_ATTR_SUB_COMPONENTS);
    db_handle sub = DB_HANDLE_ERROR;
    if (list == DB_HANDLE_ERROR || index < 0 || index >= krn_sub_component_count(owner) ||
        db_inquire_value(list, &sub, index) == nullptr)
        return DB_HANDLE_ERROR;
    return sub;
}

int krn_modify_sub_component(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    const int result = walk_sub_components(component, attribute, value, count);
    if (result == 0 && attribute == KRN_ATTR_USER_INPUT && s_busy_note != nullptr &&
        s_busy_note->component == component && s_busy_note->value == value)
        s_busy_note->walked = true;
    return result;
}

