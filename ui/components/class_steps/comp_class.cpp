// This module implements the registration of a kind's class record from
// its description, and the refusals of changes once a component is managed.
#include "ui/components/class_steps/internal/comp_class.h"

#include <iterator>

#include "ui/database/ids/krn_ids.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trail_actions.h"

namespace comp {
namespace {

// Hands the parts of a class record to the kernel and the attribute database, and refuses changes
// to components that are already managed. Registration runs in a fixed order: private attributes,
// defaults, application attributes, then dependencies, operations, item attributes and trail
// actions. A part whose pointer is null is skipped and counts as success, so a record fills in
// only what its kind needs. The first step that fails is reported under the caller's name and ends
// the registration with -1.
template <typename T>
bool given(const class_list<T>& list)
{
    return list.entries != nullptr;
}

int add_defaults(db_handle class_key, const class_record& record)
{
    if (record.defaults_mode == DefaultsMode::Add)
        return _ui_attr_add_defaults(class_key, record.defaults);
    // Replacing needs an explicit count, so the entries before UI_ATTR_END are counted: three
    // entries and the terminator give 3. The list must carry that terminator, because nothing else
    // stops the loop.
    int32_t count = 0;
    while (record.defaults[count].attribute != UI_ATTR_END)
        ++count;
    return _ui_attr_replace_defaults(class_key, count, record.defaults);
}

// The lists after the application attributes: 0, or -1 at the first failure.
int add_class_lists(db_handle class_key, const class_record& record)
{
    if (given(record.dependencies) &&
        _ui_krn_add_attr_dependencies(class_key, record.dependencies.entries, record.dependencies.count) != 0)
        return -1;
    if (given(record.operations) &&
        _ui_krn_add_class_ops(class_key, record.operations.entries, record.operations.count) != 0)
        return -1;
    if (given(record.item_attrs) &&
        _ui_krn_add_op_item_attrs(class_key, record.item_attrs.entries, record.item_attrs.count) != 0)
        return -1;
    if (!given(record.trail_actions))
        return 0;
    const int added = record.trail_mode == TrailMode::Add
                          ? _ui_krn_add_trail_actions(class_key, record.trail_actions.entries, record.trail_actions.count)
                          : _ui_krn_set_trail_actions(class_key, record.trail_actions.entries, record.trail_actions.count);
    return added != 0 ? -1 : 0;
}

} // namespace

int register_class_record(const char* caller, db_handle class_key, const class_record& record)
{
    int created = 0;
    // With no private attributes, created stays 0 and the defaults still get their turn. A nonzero
    // result skips the defaults, and the one check below reports a failure of either step.
    if (record.private_attrs != nullptr)
        created = _ui_krn_register_component_attrs(class_key, record.private_attrs);
    if (created == 0 && record.defaults != nullptr)
        created = add_defaults(class_key, record);
    if (created != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", caller);
        return -1;
    }
    if (given(record.application_attrs) &&
        _ui_krn_add_appl_attrs(class_key, record.application_attrs.entries, record.application_attrs.count) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to set application attributes", caller);
        return -1;
    }
    if (add_class_lists(class_key, record) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", caller);
        return -1;
    }
    return 0;
}

int refuse_once_managed(db_handle component, int32_t attribute, const char* kind)
{
    // The return value is the verdict: 0 lets the change go ahead, -1 means it was reported and
    // must not be made.
    if (!is_managed(component))
        return 0;
    uimsg_error(UIMSG_APPLICATION, "Cannot modify %s after managing %s: %s", _ui_krn_attr_name(component, attribute),
                kind, path(component));
    return -1;
}

int refuse_font_once_managed(db_handle component, const char* kind)
{
    if (!is_managed(component))
        return 0;
    uimsg_error(UIMSG_APPLICATION, "Cannot change the font after managing %s: %s", kind, path(component));
    return -1;
}

uint16_t popup_menu_keyclass(db_handle owner)
{
    // The key class is made on the first call and shared by the whole process, so the owner passed
    // in later calls has no effect. If making it yields KRN_NO_KEYCLASS, the next call tries again
    // with its own owner.
    static uint16_t keyclass = KRN_NO_KEYCLASS;
    if (keyclass == KRN_NO_KEYCLASS) {
        static const int32_t shared[] = {ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_STYLE_ID};
        keyclass = _ui_krn_make_shared_attr_keyclass(owner, KRN_CLASS_MENU_PANE,
                                                     static_cast<int32_t>(std::size(shared)), shared);
    }
    return keyclass;
}

} // namespace comp
