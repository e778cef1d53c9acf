// The UserDefined component kind: the methods every class an application
// registers at run time runs on. A free-placement container of the
// application's private sub-components, which consults the class's ten
// callbacks at creation, set-up, modify, inquire, operations, sizing,
// resizing and destruction. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"
#include "ui/kernel/krn_class.h"

// The callbacks of a user-defined class, by slot of its callback block;
// each takes the device's and the component's names first and answers 0,
// or -1 on failure. Slot 1 is not called by this kind.
enum : int32_t {
    UI_USER_CREATE = 0,      // UiUserParentFn: the parent's name
    UI_USER_PRE_MODIFY = 2,  // UiUserPreModifyFn
    UI_USER_POST_MODIFY = 3, // UiUserPostModifyFn
    UI_USER_INQUIRE = 4,     // UiUserInquireFn
    UI_USER_OPERATION = 5,   // UiUserOperationFn: *handled set takes the operation over
    UI_USER_GET_SIZE = 6,    // UiUserGetSizeFn
    UI_USER_RESIZE = 7,      // UiUserResizeFn
    UI_USER_DESTROY = 8,     // UiUserDestroyFn
    UI_USER_SETUP = 9,       // UiUserParentFn: the parent's name
};
using UiUserParentFn = int(const char* device, const char* name, const char* parent);
using UiUserPreModifyFn = int(const char* device, const char* name, int32_t attribute, const void* value,
                              int32_t count);
using UiUserPostModifyFn = int(const char* device, const char* name, int32_t attribute);
using UiUserInquireFn = int(const char* device, const char* name, int32_t attribute, void* value, int32_t* count);
using UiUserOperationFn = int(const char* device, const char* name, int* handled, int32_t operation,
                              void* arguments);
using UiUserGetSizeFn = int(const char* device, const char* name, ui_size* natural, ui_size* minimum);
using UiUserResizeFn = int(const char* device, const char* name, int32_t x, int32_t y, int32_t width,
                           int32_t height);
using UiUserDestroyFn = int(const char* device, const char* name);

// Bits of _ComponentFlags while a callback runs (the resize callback runs
// with both).
inline constexpr int32_t UI_USER_IN_CALLBACK = 0x1;
inline constexpr int32_t UI_USER_IN_RESIZE = 0x2;

// Fills a user-defined class's record over the superclass defaults: class
// defaults, its application attribute, operations and the methods. 0, or
// -1 after a report.
int _ui_userdef_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
