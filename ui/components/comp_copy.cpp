// This module implements the check of a component the container kinds are
// asked to create, and the look-up of the source component that their
// UI_copy_component_Op names, with its reports.
#include "ui/components/internal/comp_copy.h"

#include "ui/components/internal/comp_attrs.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_msg.h"

namespace comp {

// Checks what an application passes when it asks for a new component, either by name and class or
// as a copy of an existing one. Both functions stop at the first bad argument, so a failed call
// makes one report and returns false. find_copy_source also fills the request, which its caller
// should use only after true.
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
    // Five slots are read before the first check, so the caller must supply all of them, even for
    // a request that will be refused.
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
    // The checks above must come first: the lookup and its failure report both use the two names
    // as texts.
    request->source = _ui_krn_mgr_find_component(device, source_name);
    if (request->source == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: Could not find component named <%s> in device <%s>", caller, source_name,
                    device);
        return false;
    }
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
    // Read last, so class_id is still -1 after each failure. A negative id does not fail the call;
    // the caller has to test for it.
    request->class_id = _ui_krn_get_class_id(request->source);
    return true;
}

} // namespace comp
