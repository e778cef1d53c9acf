// Small kernel routines: command attributes by action, component tests,
// child classes, keyclass inheritance, the trail hook and sort orders.
#include "ui/kernel/krn_support.h"

#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/internal/krn_class_db.h"
#include "ui/kernel/krn_class.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Each action fills one row, so a lookup by action can stop at its first match. The pointer handed
// out by _ui_krn_command_rows carries no length; a walk must stop after UI_KRN_COMMAND_ROWS
// entries.
const ui_krn_command_row s_command_rows[UI_KRN_COMMAND_ROWS] = {
    {262, 261, UI_ACTION_ACTIVATE},          // _ActivateCommandID, ActivateCommand
    {273, 272, UI_ACTION_SELECT},            // _SelectCommandID, SelectCommand
    {421, 420, UI_ACTION_UPDATE},            // _UpdateCommandID, UpdateCommand
    {114, 113, UI_ACTION_L_BUTTON_DBL_CLK},  // _ExtActivateCommandID, ExtActivateCommand
    {297, 296, UI_ACTION_ARM},               // _ArmCommandID, ArmCommand
    {306, 305, UI_ACTION_DISARM},            // _DisarmCommandID, DisarmCommand
    {299, 298, UI_ACTION_NONE},              // _NoOpCommandID, NoOpCommand
};

KrnTrailHookFn* s_trail_hook = nullptr;

} // namespace

const ui_krn_command_row* _ui_krn_command_rows()
{
    return s_command_rows;
}

int32_t _ui_krn_command_attr_for_action(int32_t action)
{
    for (const ui_krn_command_row& row : s_command_rows) {
        if (row.action == action)
            return row.id_attribute;
    }
    // UI_ACTION_NONE has a row of its own and gives 299, so this end mark means that no row
    // matched.
    return UI_ATTR_LIST_END;
}

int _ui_krn_has_any_command(db_handle component)
{
    for (const ui_krn_command_row& row : s_command_rows) {
        // Cleared for each row, because holding the attribute is not enough: a command stored as
        // null counts as no command and the search goes on.
        void* command = nullptr;
        if (krn_has_attr(component, row.id_attribute) &&
            db_inquire_value_by_name(component, row.id_attribute, &command, 0) != nullptr && command != nullptr)
            return 1;
    }
    return 0;
}

int _ui_krn_in_component_set(db_handle component)
{
    int32_t set_id = 0;
    // A missing attribute, a failed read and a stored 0 all give the same answer, 0.
    if (!krn_has_attr(component, UI_ATTR_COMP_SET_ID) ||
        db_inquire_value_by_name(component, UI_ATTR_COMP_SET_ID, &set_id, 0) == nullptr)
        return 0;
    return set_id != 0 ? 1 : 0;
}

int _ui_krn_is_public_attr(db_handle component, int32_t attribute)
{
    const char* name = _ui_krn_attr_name(component, attribute);
    return name != nullptr && name[0] != '\0' && name[0] != '_' ? 1 : 0;
}

// Takes over the list: the handle is freed whatever the inheritance step returns, so the caller
// must not use it afterwards.
void _ui_krn_inherit_keyclass_values(uint16_t keyclass, int32_t** names)
{
    (void)db_keyclass_inherit_values(keyclass, xar_count(names), *names);
    xar_free(names);
}

int32_t _ui_krn_get_child_classes(int32_t class_id, const int32_t** children)
{
    const krn_class_record* record = krn_class_by_id(class_id);
    if (record == nullptr) {
        *children = nullptr;
        // Keeps an unknown class apart from a known one without children, which gives 0. The list
        // stays the property of the class record, so the caller must not free it.
        return -1;
    }
    *children = record->children;
    return xar_count(&record->children);
}

void _ui_krn_set_trail_hook(KrnTrailHookFn* function)
{
    s_trail_hook = function;
}

KrnTrailHookFn* _ui_krn_trail_hook()
{
    return s_trail_hook;
}

int _ui_trail_class_action_compare(const void* first, const void* second)
{
    const auto* a = static_cast<const int32_t*>(first);
    const auto* b = static_cast<const int32_t*>(second);
    // The action decides only between equal classes: {3,9} sorts before {4,1}, and {3,2} before
    // {3,9}.
    if (a[0] != b[0])
        return a[0] - b[0];
    return a[1] - b[1];
}
