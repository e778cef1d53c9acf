// What the files of the UserDefined kind share: its attribute and
// operation ids, the call of a class callback under the in-callback bits,
// the sub-components and their stacking order, and the platform row with
// its placement views. Main thread only; the platform record belongs to
// the component whose _ClassParts holds it.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/containers/userdef.h"
#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

struct ui_view;

namespace userdef {

using namespace comp;

enum : int32_t {
    ATTR_ALWAYS_ON_TOP = 476,
    ATTR_SUB_COMPONENTS = 780,
    ATTR_COMPONENT_FLAGS = 783,
    // The stacking order of the visible children, front first (handles).
    ATTR_STACK_ORDER = 697,
};

enum : int32_t {
    OP_USER_ITEM_INQUIRE = 2202,
    OP_USER_ITEM_RETRIEVE = 2203,
    OP_USER_ITEM_DO_OPERATION = 2287,
};

// The class callback in slot, or null.
[[nodiscard]] KrnUserClassFn* user_callback(db_handle component, int32_t slot);

// Runs call() with bits set in the component's _ComponentFlags and puts
// the flags back afterwards: call()'s result.
template <typename Call>
int in_callback(db_handle component, int32_t bits, Call call)
{
    const int32_t flags = int_or(component, ATTR_COMPONENT_FLAGS, 0);
    (void)_ui_attr_modify_int(component, ATTR_COMPONENT_FLAGS, flags | bits);
    const int result = call();
    (void)_ui_attr_modify_int(component, ATTR_COMPONENT_FLAGS, flags);
    return result;
}

// The names a callback takes first.
[[nodiscard]] const char* device_name(db_handle component);

// ---- Children (userdef_children.cpp) ----------------------------------------------------------
// The sub-component of that name listed in _SubComponents, DB_HANDLE_ERROR.
[[nodiscard]] db_handle find_sub_component(db_handle component, const char* name);
// Marks the child a private sub-component, takes it out of its device's
// name hash and lists it in _SubComponents.
void adopt_sub_component(db_handle component, db_handle child);
// adopt_sub_component for a grandchild added through an item operation,
// which leaves the list when it is destroyed.
void adopt_grandchild(db_handle component, db_handle grandchild);
int add_sub_component(db_handle component, const ui_attr_slot* arguments);
int destroy_child(db_handle component, const char* name);
// Moves the child in the stacking order (out, and back in when visible)
// and its view next to the one in front of it.
void stack_child(db_handle component, db_handle child, bool visible, const ui_rect* placement);
// The stacking order, front first: the count and the component's array.
[[nodiscard]] int32_t stacking_order(db_handle component, const int32_t** entries);
int userdef_get_nursery(db_handle component, db_handle child, void** nursery);
int userdef_child_reposition(db_handle child, const ui_point* position);
int userdef_child_resize(db_handle child, const ui_size* size);
int userdef_child_resized(db_handle component, db_handle child);
// Places and stacks the child at its size (resize_child: the child is
// resized first, else only its views follow).
int place_child(db_handle child, const ui_size& size, bool resize_child);

// ---- Platform level (userdef_view.cpp) --------------------------------------------------------
using PlatCreateFn = int(db_handle parent, db_handle component);
using PlatAttrFn = int(db_handle component, int32_t attribute);
using PlatInstFn = int(db_handle component);
using PlatRectFn = int(db_handle component, const ui_rect* rectangle);
using PlatPlacementFn = int(db_handle component, int32_t position);
using PlatPlaceFn = int(db_handle component, ui_view* view, const ui_rect* rectangle, ui_view* sibling);
struct userdef_platform_row {
    PlatCreateFn* create;
    PlatAttrFn* modify_notify;
    PlatInstFn* destroy;
    PlatRectFn* resize;
    PlatInstFn* refresh;
    PlatPlacementFn* create_placement; // a placement view at the child position
    PlatPlacementFn* destroy_placement; // and its slot
    PlatPlaceFn* place;
};
[[nodiscard]] const userdef_platform_row& userdef_platform();
// Creates the platform level when missing: 0, or -1.
int realize(db_handle component);
// The component's view; the placement view at a child position (null:
// none made).
[[nodiscard]] ui_view* component_view(db_handle component);
[[nodiscard]] ui_view* placement_view(db_handle component, int32_t position);
// Makes room for a child position in the placement list (new slots empty).
void reserve_placement(db_handle component, int32_t position);

struct userdef_saved_methods {
    KrnOperationFn* do_operation;
    KrnAttrInquireFn* inquire;
};
[[nodiscard]] userdef_saved_methods& userdef_superclass();

} // namespace userdef
