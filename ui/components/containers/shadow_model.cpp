// This module implements the Shadow's class record and its binding: the
// registration of its attributes, defaults, operations and trail actions,
// the band rectangle kept as a record of its own, binding to the
// associate named by Component (the associate's _Shadow names the Shadow
// back), following the associate's geometry, the operations, and
// unmanaging and destruction, which end a band in progress.
#include <cstring>
#include <string>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/containers/internal/shadow_internal.h"
#include "ui/components/containers/shadow.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace shadow;

namespace {

// Operation codes and platform rows matched by value further down: the first pair in
// shadow_do_operation, the second pair against _ui_get_sysdep_row in shadow_validate.
constexpr int32_t OP_IS_APPL = 2181;
constexpr int32_t OP_IS_RESOURCE = 2354;
constexpr int32_t SYSDEP_ROW_FIRST_REFUSING = 1;
constexpr int32_t SYSDEP_ROW_SECOND_REFUSING = 2;

// Registered names for the attributes the class keeps for itself. The text need not follow the
// constant (ATTR_SAVED_MENU_GRAB is registered as "_DependentData"), so a search by name must use
// the string given here. The UI_ATTR_LIST_END entry closes the table.
const ui_krn_private_attr s_shadow_private_attrs[] = {
    {ATTR_TARGET, "_Target"},         {ATTR_TARGET_X, "_TargetX"},           {ATTR_TARGET_Y, "_Targety"},
    {ATTR_RESIZE_MARK, "_ResizeMark"}, {ATTR_SAVED_MENU_GRAB, "_DependentData"}, {ATTR_TARGET_INFO, "_TargetInfo"},
    {UI_ATTR_LIST_END, nullptr},
};

// Starting values for a new shadow. Width and height are -1 until set_associate copies the
// associate's size, and both handles start as NO_HANDLE, so valid() is the test to make before
// using them. ATTR_SHADOW_RECT starts at 0 and is replaced by an allocated record in shadow_setup;
// ATTR_CLASS_PARTS stays 0 until shadow_manage. This list ends with UI_ATTR_END, not the
// UI_ATTR_LIST_END of the table above.
const auto s_shadow_class_defaults = comp::after_placement_defaults({
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1},
    {ATTR_CURSOR, text_default("")}, {ATTR_COMPONENT, text_default("")}, {ATTR_SHOW_RESIZE_MARKS, 0},
    {ATTR_RESIZE_MARK, 0}, {ATTR_ASSOCIATE, NO_HANDLE}, {ATTR_TARGET, NO_HANDLE}, {ATTR_BANDING, 0},
    {ATTR_SHADOW_RECT, 0}, {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_DRAG_CURSOR, text_default("UI drag add cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_TARGET_X, 0}, {ATTR_TARGET_Y, 0},
    {ATTR_TARGET_INFO, 0}, {ATTR_RECTANGLE_LIST, 0}, {ATTR_SAVED_MENU_GRAB, 0}, {ATTR_CLASS_PARTS, 0},
    {ATTR_USER_DATA, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_MODAL_OVERRIDE, 0},
    {ATTR_TRACKING, 1}, {ATTR_KEY_PRESSED, 0}, {ATTR_DEFAULT_BUTTON_ACTION, 0}, {ATTR_ALWAYS_ALLOW_EVENTS, 0},
    {UI_ATTR_END, 0},
});

const int32_t s_shadow_appl_attrs[] = {
    ATTR_COMPONENT,        ATTR_HELP_TEXT,         ATTR_USER_DATA,         ATTR_CURSOR,
    ATTR_MOUSE_INPUT,      ATTR_SENSITIVE,         ATTR_VALID_DRAG_SITE,   ATTR_VALID_DROP_SITE,
    ATTR_VALID_DROP_TYPES, ATTR_DRAG_CURSOR,       ATTR_ILLEGAL_DRAG_CURSOR, ATTR_MODAL_OVERRIDE,
    ATTR_TRACKING,         ATTR_KEY_PRESSED,       ATTR_DEFAULT_BUTTON_ACTION, ATTR_ALWAYS_ALLOW_EVENTS,
};

// Operations registered for the class. shadow_do_operation also answers codes that are not in this
// table, such as OP_CLEAR_AREA and OP_IS_APPL, so a code's absence here does not mean its case is
// unused.
const int32_t s_shadow_operations[] = {OP_START_MOVE, OP_END_MOVE, OP_REDRAW_COMPONENT, OP_GET_TARGET_INFO};

const int32_t s_shadow_trail_actions[] = {
    UI_ACTION_L_BUTTON_ARM, UI_ACTION_L_BUTTON_DISARM, UI_ACTION_L_BUTTON_ACTIVATE, UI_ACTION_L_BUTTON_DBL_CLK,
    UI_ACTION_M_BUTTON_ARM, UI_ACTION_M_BUTTON_DISARM, UI_ACTION_M_BUTTON_ACTIVATE, UI_ACTION_M_BUTTON_DBL_CLK,
    UI_ACTION_R_BUTTON_ARM, UI_ACTION_R_BUTTON_DISARM, UI_ACTION_R_BUTTON_ACTIVATE, UI_ACTION_R_BUTTON_DBL_CLK,
    UI_ACTION_GRAB_REMOVED, UI_ACTION_KEY,
};

// Gives the shadow's own record, not a copy, or null before shadow_setup has stored one and after
// shadow_destroy has cleared it. Callers must allow for null.
band_rect* stored_band(db_handle shadow)
{
    return static_cast<band_rect*>(ptr_or_null(shadow, ATTR_SHADOW_RECT));
}

// A dialog, or a container (a component holding Layout).
bool dialog_or_container(db_handle component)
{
    // A component that is its own device is the dialog itself; the ATTR_LAYOUT test catches
    // containers.
    return _ui_krn_get_device(component) == component || holds(component, ATTR_LAYOUT);
}

// ---- Binding ---------------------------------------------------------------------------------------

int set_associate(db_handle shadow, db_handle associate)
{
    static const char* const caller = "shadow_set_associate";
    (void)_ui_attr_modify_int(shadow, ATTR_ASSOCIATE, static_cast<int32_t>(associate));
    // Only an ordinary, already realized component leads to realization here. Dialogs and
    // containers are passed over, and modify_component makes the same exception when it takes the
    // platform level down, so the two conditions must be changed together.
    if (valid(associate) && !dialog_or_container(associate) && is_realized(associate)) {
        const db_handle parent = _ui_krn_get_db_parent(associate);
        if (parent == DB_HANDLE_ERROR) {
            // Copied into a string before path() is called for the shadow, so the message does not
            // depend on the first result outlasting the second call.
            const std::string named = path(associate);
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get parent of associate: %s, of shadow: %s", caller,
                        named.c_str(), path(shadow));
            return -1;
        }
        // The null view test keeps a repeated call, such as one from shadow_resize, from realizing
        // the shadow a second time.
        if (is_realized(shadow) && shadow_view(shadow) == nullptr && shadow_platform().realize != nullptr &&
            shadow_platform().realize(parent, shadow) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to realize shadow: %s", caller, path(shadow));
            return -1;
        }
    }
    // Comes after realization so that the platform level exists when it is told about the new
    // associate.
    if (is_realized(shadow) && shadow_platform_notify(shadow, ATTR_ASSOCIATE) == -1) {
        const std::string named = path(associate);
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to associate component:%s, with shadow: %s", caller,
                    named.c_str(), path(shadow));
        return -1;
    }
    // The shadow mirrors the associate's size. An associate without a stored width or height gives
    // -1, the same value as the class default.
    if (valid(associate)) {
        (void)_ui_attr_modify_int(shadow, ATTR_WIDTH, int_or(associate, ATTR_WIDTH, -1));
        (void)_ui_attr_modify_int(shadow, ATTR_HEIGHT, int_or(associate, ATTR_HEIGHT, -1));
    }
    return 0;
}

// ---- Modify and inquire -----------------------------------------------------------------------

int shadow_validate(db_handle shadow, int32_t attribute, const void* value, int32_t)
{
    if (attribute == ATTR_COMPONENT) {
        const db_handle device = _ui_krn_get_device(shadow);
        if (device == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device of shadow: %s", "shadow_validate", path(shadow));
            return -1;
        }
        // A null or empty name skips the lookup and is accepted, because modify_component takes an
        // empty name as a request to unbind. Any other name must already exist on the shadow's own
        // device.
        const char* name = static_cast<const char*>(value);
        if (name != nullptr && name[0] != 0 && _ui_krn_find_component(device, name) == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_APPLICATION, "Attempt to associate shadow: %s, with non-existent component: %s",
                        path(shadow), name);
            return -1;
        }
        return 0;
    }
    // Only the value 1 can be refused, and only on the two listed platform rows; setting the
    // attribute to 0 passes on all of them.
    if (attribute == ATTR_ALWAYS_ALLOW_EVENTS && integer_of(value) == 1) {
        const int32_t row = _ui_get_sysdep_row();
        if (row == SYSDEP_ROW_FIRST_REFUSING || row == SYSDEP_ROW_SECOND_REFUSING)
            return -1;
    }
    return 0;
}

// Carries out the effect of a changed attribute. It receives no value: modify_component reads the
// name back from ATTR_COMPONENT, so the new value has to be in the database before this runs.
int indep_shadow_modify(db_handle shadow, int32_t attribute)
{
    static const char* const caller = "indep_shadow_modify";
    if (attribute == ATTR_COMPONENT) {
        if (modify_component(shadow) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify UI_component_Attr of shadow: %s", caller,
                        path(shadow));
            return -1;
        }
        return 0;
    }
    // Target information is unpacked by target_from_info and does not go on to the platform level.
    if (attribute == ATTR_TARGET_INFO) {
        target_from_info(shadow);
        return 0;
    }
    if (shadow_platform_notify(shadow, attribute) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attribute: %s, at dependent level, for shadow: %s",
                    caller, _ui_krn_attr_name(shadow, attribute), path(shadow));
        return -1;
    }
    return 0;
}

// The band rectangle bypasses the generic path because its attribute holds a pointer to a record
// the shadow owns. The caller's rectangle is copied into that record; storing the caller's pointer
// instead would make shadow_destroy free memory the shadow did not allocate. Everything else goes
// through _ui_genclass_modify with the validate and effect functions above.
int shadow_modify(db_handle shadow, int32_t attribute, const void* value, int32_t count)
{
    if (attribute == ATTR_SHADOW_RECT) {
        if (value == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL argument found modifying attribute: %s, for component: %s",
                        "shadow_modify", _ui_krn_attr_name(shadow, attribute), path(shadow));
            return -1;
        }
        set_band(shadow, *static_cast<const band_rect*>(value));
        return 0;
    }
    return _ui_genclass_modify(shadow, attribute, value, count, shadow_validate, nullptr, nullptr, indep_shadow_modify);
}

int shadow_inquire(db_handle shadow, int32_t attribute, void* value, int32_t* count)
{
    static const char* const caller = "shadow_inquire";
    // Copies the rectangle out, so the caller must supply room for a whole band_rect and never
    // gets hold of the shadow's record. The count is left untouched on this path.
    if (attribute == ATTR_SHADOW_RECT) {
        if (value == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - NULL argument found inquiring attribute: %s, for component: %s",
                        caller, _ui_krn_attr_name(shadow, attribute), path(shadow));
            return -1;
        }
        *static_cast<band_rect*>(value) = band_of(shadow);
        return 0;
    }
    if (_ui_genclass_inquire(shadow, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", caller,
                    _ui_krn_attr_name(shadow, attribute), path(shadow));
        return -1;
    }
    return 0;
}

// ---- Life ------------------------------------------------------------------------------------------

int shadow_setup(db_handle, db_handle shadow, const char*)
{
    auto* record = static_cast<band_rect*>(getmem(sizeof(band_rect)));
    if (record != nullptr) {
        *record = {NO_POSITION, NO_POSITION, NO_POSITION, NO_POSITION};
        (void)_ui_attr_modify_ptr(shadow, ATTR_SHADOW_RECT, record);
    }
    const int32_t search = _ui_krn_get_res_search_id(shadow);
    // Load results are ignored, so a cursor that cannot be loaded does not stop the shadow from
    // being created. shadow_destroy walks the same three attributes to release them.
    for (int32_t attribute : {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR}) {
        if (const char* name = text_or_null(shadow, attribute); name != nullptr && name[0] != 0)
            (void)_ui_image_load_cursor(name, search);
    }
    return record != nullptr ? 0 : -1;
}

int shadow_manage(db_handle shadow)
{
    // A non-null parts pointer means the shadow has been managed already, so a second call does
    // nothing and does not allocate again.
    if (holds(shadow, ATTR_CLASS_PARTS) && ptr_or_null(shadow, ATTR_CLASS_PARTS) != nullptr)
        return 0;
    // An empty parts record: the platform level is realized with the
    // associate.
    auto* parts = static_cast<void**>(getmem(3 * sizeof(void*)));
    if (parts == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify UI_class_parts_Attr of shadow: %s", "shadow_manage",
                    path(shadow));
        return -1;
    }
    // The record is stored before modify_component runs, so the binding code works on a shadow
    // that already has its parts. shadow_unrealize frees it.
    parts[0] = parts[1] = parts[2] = nullptr;
    (void)_ui_attr_modify_ptr(shadow, ATTR_CLASS_PARTS, parts);
    if (modify_component(shadow) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify component for shadow: %s", "shadow_manage",
                    path(shadow));
        return -1;
    }
    return 0;
}

// Only one shadow is reported by banding_shadow(), so nothing happens unless it is this one. A
// failure to end the band is logged but not returned, and forget_band runs either way so that the
// band state does not keep naming this shadow.
int shadow_unmanage(db_handle shadow)
{
    if (banding_shadow() == shadow) {
        if (set_banding(shadow, BAND_NONE) == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to end rubber banding for shadow: %s", "shadow_destroy",
                        path(shadow));
        forget_band(shadow);
    }
    return 0;
}

// Returns 0 at once when there is no parts record, which lets shadow_destroy call it for a shadow
// that was never managed or was unrealized earlier.
int shadow_unrealize(db_handle shadow)
{
    if (!holds(shadow, ATTR_CLASS_PARTS))
        return 0;
    void* parts = ptr_or_null(shadow, ATTR_CLASS_PARTS);
    if (parts == nullptr)
        return 0;
    int result = 0;
    if (shadow_platform().unrealize != nullptr && shadow_platform().unrealize(shadow) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy dependent level of shadow: %s", "shadow_unrealize",
                    path(shadow));
        result = -1;
    }
    // The record is freed even if the platform level failed, and the pointer is cleared so that a
    // later call takes the early return and does not free it twice.
    freemem(ptr_or_null(shadow, ATTR_CLASS_PARTS));
    (void)_ui_attr_modify_ptr(shadow, ATTR_CLASS_PARTS, nullptr);
    return result;
}

// Takes the shadow down in a fixed order: band first, then the platform level, the binding, the
// band record and the cursors. A failing step is remembered in result while the cleanup carries
// on.
int shadow_destroy(db_handle shadow)
{
    int result = shadow_unmanage(shadow);
    // The component name is emptied here so that modify_component, called below, drops the
    // binding. With the old name still in place it would find the component and bind to it again.
    forget_shadow(shadow);
    (void)_ui_attr_modify(shadow, ATTR_COMPONENT, "", 1);
    if (shadow_unrealize(shadow) == -1)
        result = -1;
    if (modify_component(shadow) == -1)
        result = -1;
    // Freed only after the unbinding above, whose code may still ask for the band. The cleared
    // pointer makes band_of fall back to NO_POSITION.
    freemem(stored_band(shadow));
    (void)_ui_attr_modify_ptr(shadow, ATTR_SHADOW_RECT, nullptr);
    for (int32_t attribute : {ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR, ATTR_CURSOR}) {
        if (const char* name = text_or_null(shadow, attribute); name != nullptr && name[0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(name);
    }
    // The generic destroy is reached only if result is still 0; otherwise the caller gets -1.
    return result == 0 ? _ui_genclass_destroy(shadow) : -1;
}

// The rectangle passed in is ignored, since the shadow takes its geometry from its associate.
// set_associate refreshes the stored width and height first, and the platform level is placed
// afterwards.
int shadow_resize(db_handle shadow, const ui_rect*)
{
    const db_handle associate = associate_of(shadow);
    if (valid(associate) && is_realized(associate) && set_associate(shadow, associate) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set associate for shadow: %s", "shadow_resize", path(shadow));
        return -1;
    }
    if (ptr_or_null(shadow, ATTR_CLASS_PARTS) != nullptr && shadow_platform().place != nullptr &&
        shadow_platform().place(shadow) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to resize shadow: %s", "shadow_resize", path(shadow));
        return -1;
    }
    return 0;
}

// ---- Operations ------------------------------------------------------------------------------------

int shadow_do_operation(db_handle shadow, int32_t operation, void* arguments)
{
    static const char* const caller = "shadow_do_operation";
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_CLEAR_AREA:
    case OP_DRAG_FINISHED:
    case OP_REDRAW_COMPONENT:
        // An unrealized shadow, or a platform without this hook, has nothing to do and reports
        // success.
        if (is_realized(shadow) && shadow_platform().dependent_operation != nullptr &&
            shadow_platform().dependent_operation(shadow, operation) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error doing operation for shadow: %s", caller, path(shadow));
            return -1;
        }
        return 0;
    case OP_START_MOVE:
        if (start_move(shadow) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to start move, for shadow: %s", caller, path(shadow));
            return -1;
        }
        return 0;
    case OP_END_MOVE: {
        band_rect rectangle{};
        ui_point position{};
        const char* device = nullptr;
        const char* name = nullptr;
        // The results start out empty and are written to the caller's slots before the outcome is
        // checked, so the outputs are set even when end_move returns -1. The two strings are
        // passed on as pointers, not copied.
        const int result = end_move(shadow, &device, &name, &rectangle, &position);
        if (auto* out = out_arg<const char*>(slots[0]))
            *out = device;
        if (auto* out = out_arg<const char*>(slots[1]))
            *out = name;
        if (auto* out = out_arg<band_rect>(slots[2]))
            *out = rectangle;
        if (auto* out = out_arg<ui_point>(slots[3]))
            *out = position;
        if (result == -1)
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error stopping move, for shadow: %s", caller, path(shadow));
        return result;
    }
    case OP_GET_TARGET_INFO: {
        // Answers from the stored target attributes. With no valid target both names are empty
        // strings, never null, while the position still comes from ATTR_TARGET_X and
        // ATTR_TARGET_Y, or 0 where one is missing.
        const auto target = static_cast<db_handle>(int_or(shadow, ATTR_TARGET, NO_HANDLE));
        const db_handle device = valid(target) ? _ui_krn_get_device(target) : DB_HANDLE_ERROR;
        if (auto* out = out_arg<const char*>(slots[0]))
            *out = valid(device) ? db_key_name(device) : "";
        if (auto* out = out_arg<const char*>(slots[1]))
            *out = valid(target) ? db_key_name(target) : "";
        if (auto* out = out_arg<ui_point>(slots[2]))
            *out = {int_or(shadow, ATTR_TARGET_X, 0), int_or(shadow, ATTR_TARGET_Y, 0)};
        return 0;
    }
    case OP_IS_APPL:
    case OP_IS_RESOURCE: {
        // These four attributes are answered with 0 here for both questions. For any other
        // attribute the break leads to the superclass call after the switch.
        const int32_t attribute = int_arg(slots[0]);
        if (attribute == ATTR_RECTANGLE_LIST || attribute == ATTR_SHOW_RESIZE_MARKS || attribute == ATTR_SHADOW_RECT ||
            attribute == ATTR_ALWAYS_ALLOW_EVENTS) {
            if (auto* out = out_arg<int32_t>(slots[1]))
                *out = 0;
            return 0;
        }
        break;
    }
    default:
        break;
    }
    // Operations not settled above go to the method saved by _ui_shadow_get_methods. If the
    // superclass had none, the result is -1.
    KrnOperationFn* parent = shadow_superclass().do_operation;
    return parent != nullptr ? parent(shadow, operation, arguments) : -1;
}

int shadow_class_init(db_handle, int32_t class_id)
{
    // Ties ATTR_TARGET_INFO to the button actions in the trail. The loop relies on those actions
    // being numbered consecutively, with UI_ACTION_L_BUTTON_ARM lowest and
    // UI_ACTION_R_BUTTON_DBL_CLK highest; renumbering them would change which actions are covered.
    for (int32_t action = UI_ACTION_L_BUTTON_ARM; action <= UI_ACTION_R_BUTTON_DBL_CLK; ++action)
        (void)_ui_krn_trail_register_class_action_attr(class_id, action, ATTR_TARGET_INFO);
    return 0;
}

} // namespace

namespace shadow {

bool valid(db_handle key)
{
    // The error value and 0 are ruled out before the database is asked about the key.
    return key != DB_HANDLE_ERROR && key != 0 && db_is_key_handle(key) != 0;
}

db_handle associate_of(db_handle shadow)
{
    return static_cast<db_handle>(int_or(shadow, ATTR_ASSOCIATE, NO_HANDLE));
}

// Returns a copy, with all four fields at NO_POSITION when there is no record, so callers need no
// null test.
band_rect band_of(db_handle shadow)
{
    const band_rect* record = stored_band(shadow);
    return record != nullptr ? *record : band_rect{NO_POSITION, NO_POSITION, NO_POSITION, NO_POSITION};
}

// The record is updated before the notification so that a platform level reading the band sees the
// new rectangle. The notification is sent even without a record, and its result is dropped.
void set_band(db_handle shadow, const band_rect& rect)
{
    if (band_rect* record = stored_band(shadow))
        *record = rect;
    (void)shadow_platform_notify(shadow, ATTR_SHADOW_RECT);
}

// Goes through the kernel's class modify entry, unlike the direct _ui_attr_modify_int stores used
// for the associate and the size.
int set_banding(db_handle shadow, int32_t banding)
{
    return _ui_krn_class_modify(shadow, ATTR_BANDING, db_int_data(banding), 1);
}

// Brings the binding into line with the name in ATTR_COMPONENT. It always undoes the old binding
// first, then either stops at an empty name or binds to the named component. For a change from A
// to B, A loses its reference to the shadow, the platform level is taken down, B is given the
// reference, and set_associate realizes the shadow again under B's parent if B is realized.
int modify_component(db_handle shadow)
{
    static const char* const caller = "shadow_modify_component";
    const db_handle old = associate_of(shadow);
    if (valid(old)) {
        (void)_ui_attr_modify_int(old, ATTR_SHADOW, NO_HANDLE);
        // The platform level belongs to the old associate's parent, so it must go before
        // set_associate can realize it under another; while a view remains, set_associate skips
        // realization.
        if (!dialog_or_container(old) && is_realized(shadow) && shadow_platform().unrealize != nullptr &&
            shadow_platform().unrealize(shadow) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy dependent level of shadow: %s", caller,
                        path(shadow));
            return -1;
        }
    }
    const char* name = text_or_null(shadow, ATTR_COMPONENT);
    // An empty name is the normal unbound state and counts as success.
    if (name == nullptr || name[0] == 0) {
        (void)_ui_attr_modify_int(shadow, ATTR_ASSOCIATE, NO_HANDLE);
        return 0;
    }
    const db_handle device = _ui_krn_get_device(shadow);
    if (device == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get device of shadow: %s", "modify_component", path(shadow));
        return -1;
    }
    const db_handle associate = _ui_krn_find_component(device, name);
    // A missing component is logged but does not end the call: set_associate then runs with
    // DB_HANDLE_ERROR, which records it as the associate without copying a size.
    if (associate == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - could not find associated component: %s, for shadow: %s",
                    "modify_component", name, path(shadow));
    else
        (void)_ui_attr_modify_int(associate, ATTR_SHADOW, static_cast<int32_t>(shadow));
    if (set_associate(shadow, associate) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to set associate for shadow: %s", caller, path(shadow));
        return -1;
    }
    return 0;
}

// One saved set shared by the whole class, not one for each shadow. It is zero-initialized, so
// do_operation is null until _ui_shadow_get_methods fills it.
shadow_saved_methods& shadow_superclass()
{
    static shadow_saved_methods s_saved{};
    return s_saved;
}

} // namespace shadow

int _ui_shadow_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .private_attrs = s_shadow_private_attrs,
        .defaults = s_shadow_class_defaults.data(),
        .application_attrs = s_shadow_appl_attrs,
        .operations = s_shadow_operations,
        .trail_actions = s_shadow_trail_actions,
    };
    // Registration comes first, so on failure the method tables are left as they were passed in.
    if (comp::register_class_record("_ui_shadow_get_methods", class_key, record) != 0)
        return -1;
    // Must run before methods->do_operation is replaced below. Saved afterwards, it would hold
    // shadow_do_operation itself, and any operation passed to the superclass would call itself
    // without end.
    shadow_superclass() = {methods->do_operation};
    class_methods->class_init = shadow_class_init;
    setup_methods->init_instance = shadow_setup;
    methods->modify = shadow_modify;
    methods->inquire = shadow_inquire;
    methods->do_operation = shadow_do_operation;
    // Clears any inherited size method; a shadow's size is copied from its associate in
    // set_associate.
    methods->get_size = nullptr;
    methods->manage = shadow_manage;
    methods->unmanage = shadow_unmanage;
    methods->destroy = shadow_destroy;
    methods->resize = shadow_resize;
    methods->unrealize = shadow_unrealize;
    return 0;
}
