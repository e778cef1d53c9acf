// This module implements the check of a component the container kinds are
// asked to create, and the look-up of the source component that their
// UI_copy_component_Op names, with its reports.
#include "ui/components/class_steps/internal/comp_copy.h"

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"

namespace comp {

// Checks what callers supply for a new or copied component, and creates children that start
// without a place in their host. The look-up of a copy source only fills a request for its caller,
// while the two functions for unplaced children also create the child and pass it to
// start_unplaced. Bad input is reported as an application error under the caller's name, before
// anything is created. A creation that fails after these checks is reported as an internal error
// under the reporter's name.
bool new_component_given(const char* caller, const char* name, intptr_t klass)
{
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: New component name is NULL", caller);
        return false;
    }
    if (klass == 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: New component class is NULL", caller);
        return false;
    }
    return true;
}

bool find_copy_source(const ui_attr_slot* arguments, const char* caller, copy_request* request)
{
    // Slots 0 and 1 name the source, slot 2 gives the position and slots 3 and 4 hold two more
    // texts. The request is overwritten before the checks run, so it is complete only when true is
    // returned: class_id is looked up last, once the source is known and the other values have
    // passed.
    const char* device = text_arg(arguments[0]);
    const char* source_name = text_arg(arguments[1]);
    *request = {DB_HANDLE_ERROR, -1, int_arg(arguments[2]), text_arg(arguments[3]), text_arg(arguments[4])};
    if (device == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: Source device name is NULL", caller);
        return false;
    }
    if (source_name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: Source component name is NULL", caller);
        return false;
    }
    request->source = _ui_krn_mgr_find_component(device, source_name);
    if (request->source == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find component named <%s> in device <%s>", caller, source_name,
                    device);
        return false;
    }
    // The position must be exactly 0 or 1; a value such as 2 or -1 is refused here.
    if (request->where != 0 && request->where != 1) {
        uimsg_error(UIMSG_APPLICATION,
                    "%s: New component must be inserted before (%s) or after (%s) an existing component", caller,
                    "UI_BEFORE", "UI_AFTER");
        return false;
    }
    if (request->name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: New component name is NULL", caller);
        return false;
    }
    request->class_id = _ui_krn_get_class_id(request->source);
    return true;
}

db_handle add_unplaced_child(db_handle host, const char* caller, const char* reporter, const ui_attr_slot* arguments)
{
    const char* name = text_arg(arguments[0]);
    const intptr_t klass = static_cast<intptr_t>(arguments[1]);
    // An empty name is refused with the same message as a null one.
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: New component name is NULL", caller);
        return DB_HANDLE_ERROR;
    }
    // The name must be free in the host's whole device, not just among the host's children. The
    // check has to come before the creation, since afterwards the look-up could find the new child
    // itself.
    if (_ui_krn_find_component(_ui_krn_get_device(host), name) != DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: A component called '%s' already exists", caller, name);
        return DB_HANDLE_ERROR;
    }
    if (klass == 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: New component class is NULL", caller);
        return DB_HANDLE_ERROR;
    }
    // Slots 0 and 1 were the name and the class, so the list passed on to the new component begins
    // at slot 2.
    const db_handle child = _ui_krn_vcreate_component(host, name, klass, 1, DB_HANDLE_ERROR, arguments + 2);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", reporter,
                    _ui_krn_class_name(klass), path(host), name);
        return DB_HANDLE_ERROR;
    }
    start_unplaced(host, child);
    return child;
}

db_handle copy_unplaced_child(db_handle host, const char* caller, const char* reporter, const ui_attr_slot* arguments)
{
    const char* device = text_arg(arguments[0]);
    const char* source_name = text_arg(arguments[1]);
    const char* name = text_arg(arguments[2]);
    // Serves the messages whose only placeholder is the caller's name, and returns the error
    // handle so that a check can report and leave in one statement. Messages with more values call
    // uimsg_error directly.
    const auto refuse = [caller](const char* message) {
        uimsg_error(UIMSG_APPLICATION, message, caller);
        return DB_HANDLE_ERROR;
    };
    const auto empty = [](const char* text) { return text == nullptr || text[0] == 0; };
    if (empty(device))
        return refuse("%s: Source device name is NULL");
    if (empty(source_name))
        return refuse("%s: Source component name is NULL");
    // The source is looked up in the device named by the arguments, which may differ from the
    // host's device. The new name is checked against the host's device further down.
    const db_handle source = _ui_krn_mgr_find_component(device, source_name);
    if (source == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find component named <%s> in device <%s>", caller, source_name,
                    device);
        return DB_HANDLE_ERROR;
    }
    if (empty(name))
        return refuse("%s: New component name is NULL");
    if (_ui_krn_find_component(_ui_krn_get_device(host), name) != DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: A component called \"%s\" already exists", caller, name);
        return DB_HANDLE_ERROR;
    }
    // The class comes from the source rather than from an argument, so it must be a valid id and
    // one the host's class accepts as a child. Only an answer of 1 counts as acceptance; any other
    // result refuses the copy.
    const int32_t class_id = _ui_krn_get_class_id(source);
    if (class_id < 0)
        return refuse("%s: Invalid source component class");
    if (_ui_krn_child_allowed(_ui_krn_get_class_id(host), class_id) != 1) {
        uimsg_error(UIMSG_APPLICATION, "%s: %s is not a valid component class", caller,
                    _ui_krn_class_name_of_id(class_id));
        return DB_HANDLE_ERROR;
    }
    const db_handle child = _ui_krn_copy_instance(host, name, source);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", reporter,
                    _ui_krn_class_name_of_id(class_id), path(host), name);
        return DB_HANDLE_ERROR;
    }
    start_unplaced(host, child);
    return child;
}

void start_unplaced(db_handle host, db_handle child)
{
    // This marks both X and Y as not yet placed, with -1 for width and height. The values are
    // written after the child exists, so they override any geometry that came with the creation
    // arguments or the copied source.
    constexpr int32_t unplaced = -32768;
    const int32_t values[][2] = {{ATTR_X, unplaced}, {ATTR_Y, unplaced}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}};
    for (const auto& value : values)
        (void)_ui_attr_modify_int(child, value[0], value[1]);
    // The child is managed only if its host already is, and only after the geometry marks are set,
    // so that managing it sees the unplaced values. Under an unmanaged host the child is left
    // unmanaged.
    if (is_managed(host))
        (void)krn_manage_sub_tree(child);
}

} // namespace comp
