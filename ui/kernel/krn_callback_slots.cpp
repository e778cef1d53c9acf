// The wrappers of the class slots that surround callbacks: each takes the
// component's instance methods, lets an empty slot succeed and reports a
// slot's failure under its own name.
#include "ui/kernel/krn_actions.h"

#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_comp_set.h"

namespace {

// Calls slot(component, args...) of the component's class: the slot's
// result, 0 without a slot, -1 without a class (reported). A slot's -1 is
// reported with format, the wrapper's name and the component's path.
template <typename Slot, typename... Args>
int call_slot(const char* wrapper, const char* format, Slot* ui_krn_inst_methods::*slot, db_handle component,
              Args... args)
{
    // The lookup reports a missing class itself under the wrapper's name, so the null case below
    // adds no second message.
    ui_krn_inst_methods* methods = krn_reported_inst_methods(wrapper, component);
    if (methods == nullptr)
        return -1;
    // Slots are optional: a class that leaves this one empty has nothing to do, and that counts as
    // success.
    if (methods->*slot == nullptr)
        return 0;
    const int result = (methods->*slot)(component, args...);
    // Only -1 is a failure; other values go back unchanged. The format must take exactly two
    // strings, the wrapper's name and then the path.
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, format, wrapper, _ui_msg_component_path(component));
    return result;
}

// The same for the notifications that name the attribute too.
int call_attribute_slot(const char* wrapper, const char* format, KrnAttrFn* ui_krn_inst_methods::*slot,
                        db_handle component, int32_t attribute)
{
    // Kept apart from call_slot because its formats take three strings, in the order wrapper,
    // attribute name, path. Passing one of these formats to call_slot would leave a %s without an
    // argument.
    ui_krn_inst_methods* methods = krn_reported_inst_methods(wrapper, component);
    if (methods == nullptr)
        return -1;
    if (methods->*slot == nullptr)
        return 0;
    const int result = (methods->*slot)(component, attribute);
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, format, wrapper, _ui_krn_attr_name(component, attribute),
                    _ui_msg_component_path(component));
    return result;
}

// Reduces a slot's result to 0 or -1, so a slot that returns 1 still gives the wrapper's caller 0.
int nonfailing(int result)
{
    return result == -1 ? -1 : 0;
}

} // namespace

int _ui_krn_pre_callback(db_handle component, int32_t action)
{
    return nonfailing(call_slot("_ui_krn_pre_callback", "%s - failed to perform pre callback for component: %s",
                                &ui_krn_inst_methods::pre_callback, component, action));
}

int _ui_krn_post_callback(db_handle component, int32_t action, int32_t value)
{
    return nonfailing(call_slot("_ui_krn_post_callback", "%s - failed to perform post callback for component: %s",
                                &ui_krn_inst_methods::post_callback, component, action, value));
}

int _ui_krn_undo_callback(db_handle component, int32_t action)
{
    return nonfailing(call_slot("_ui_krn_undo_callback", "%s - failed to perform undo callback for component: %s",
                                &ui_krn_inst_methods::undo_callback, component, action));
}

int _ui_krn_set_callback(db_handle component, int32_t action)
{
    return nonfailing(call_slot("_ui_krn_set_callback", "%s - the class refused the new callbacks of component: %s",
                                &ui_krn_inst_methods::set_callback, component, action));
}

int _ui_krn_action_notify(db_handle component)
{
    return nonfailing(call_slot("_ui_krn_action_notify", "%s - failed to notify component '%s' of action",
                                &ui_krn_inst_methods::action_notify, component));
}

int _ui_krn_modify_notify(db_handle component, int32_t attribute)
{
    // Not passed through nonfailing: the caller sees the slot's own value, so results other than 0
    // and -1 are possible here and in _ui_krn_inquire_notify.
    return call_attribute_slot("_ui_krn_modify_notify", "%s - failed to notify of modify: %s, for component: %s",
                               &ui_krn_inst_methods::modify_notify, component, attribute);
}

int _ui_krn_inquire_notify(db_handle component, int32_t attribute)
{
    return call_attribute_slot("_ui_krn_inquire_notify", "%s - failed to notify of inquire: %s, for component: %s",
                               &ui_krn_inst_methods::inquire_notify, component, attribute);
}

int _ui_krn_get_action_attrs(db_handle component, int32_t action, int32_t* count, int32_t** attributes)
{
    *count = 0;
    *attributes = nullptr;
    // Both outputs were cleared first, so a missing class or an empty slot leaves the caller with
    // an empty list instead of stale values. The slot fills them through the two pointers.
    return nonfailing(call_slot("_ui_krn_get_action_attrs", "%s - failed to get action attributes for component: %s",
                                &ui_krn_inst_methods::get_action_attrs, component, action, count, attributes));
}

int _ui_krn_destroy_notify(db_handle component)
{
    // Uses the lookup without a report, because missing methods are only worth an information
    // message here. They give 1, which callers can tell from success (0) and from a refusing slot
    // (-1). A slot's -1 is passed on without a message.
    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    if (methods == nullptr) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - failed to get instance methods from component: %s",
                   "_ui_krn_destroy_notify", _ui_msg_component_path(component));
        return 1;
    }
    if (methods->destroy_notify == nullptr)
        return 0;
    return methods->destroy_notify(component) == -1 ? -1 : 0;
}

int _ui_krn_do_pre_callback(db_handle component, int32_t action)
{
    // The class goes first and can veto: on -1 neither the component's callback step nor the ghost
    // hook runs.
    if (_ui_krn_pre_callback(component, action) == -1)
        return -1;
    // The result is held back until the ghost hook has run, so the hook is called even when this
    // step failed. The hook's own result is dropped and cannot change the return value.
    const int result = _ui_component_set_pre_callback(component, action);
    (void)_ui_krn_ghost_hook(UI_GHOST_PRE_CALLBACK, component, action, 0, 0);
    return result;
}

int _ui_krn_do_post_callback(db_handle component, int32_t action, int32_t value)
{
    // Same order as in _ui_krn_do_pre_callback: the class slot may stop everything, and the ghost
    // hook runs last whatever the component step gave. The value reaches the slot and the
    // component step, while the hook gets only the action.
    if (_ui_krn_post_callback(component, action, value) == -1)
        return -1;
    const int result = _ui_component_set_post_callback(component, action, value);
    (void)_ui_krn_ghost_hook(UI_GHOST_POST_CALLBACK, component, action, 0, 0);
    return result;
}
