// This module implements the FlyOutButton's class record and life: its
// registration, set-up and creation (the cursors, the face, the pop-up
// tool bar), the modify method with its derived sensitivity and forced
// decoration, the operations (its one child tool bar added, copied and
// deleted, the pop-up opened and closed, the menu protocol forwarded to
// the child), its size following the child's, and destruction.
#include <algorithm>
#include <cstring>

#include "ui/components/menus/flyout.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_copy.h"
#include "ui/components/menus/internal/flyout_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/style/style.h"

namespace flyout {

namespace {

// The value of _ui_dnd_get_type for which drag_entered examines the source and the dragged
// component; a drag of another type skips those tests.
constexpr int32_t DRAG_COMPONENT = 8;

const ui_krn_private_attr s_flyout_private_attrs[] = {
    {ATTR_DEPENDENT_DATA, "_DependentData"},
    {UI_ATTR_LIST_END, nullptr},
};

// Width and height start at -1, so no size is claimed before child_sizes and the size methods
// supply one. ATTR_DECORATED is 1 here, and flyout_setup and flyout_modify both hold it there.
const auto s_flyout_class_defaults = comp::after_placement_defaults({
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1}, {ATTR_CLASS_PARTS, 0},
    {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1},
    {ATTR_MENU_SENSITIVE, 1}, {ATTR_VISIBLE, 1}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0},
    {ATTR_VALID_DRAG_SITE, 0}, {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0},
    {ATTR_DRAG_CURSOR, text_default("UI drag move cursor image")},
    {ATTR_ILLEGAL_DRAG_CURSOR, text_default("UI illegal cursor image")}, {ATTR_CURSOR, text_default("")},
    {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0}, {ATTR_STYLE_ID, 0}, {ATTR_BUTTON_STYLE, 2},
    {ATTR_FOREGROUND, 36}, {ATTR_BACKGROUND, 255}, {ATTR_ALIGNMENT, 1}, {ATTR_AUTO_COPY, 1}, {ATTR_DECORATED, 1},
    {ATTR_MAPPED, 0}, {ATTR_BOLD_SHADOW, 0}, {ATTR_SHOWN, 0}, {ATTR_ALLOW_MOUSE_WHEEL, 0}, {ATTR_DISPLAY_FLAGS, 0},
    {ATTR_HIGHLIGHT, 0}, {ATTR_CONTAINER, 0}, {ATTR_SELECTED_IMAGE, text_default("")},
    {ATTR_UNSELECTED_IMAGE, text_default("")}, {ATTR_STYLE_STATES, 0}, {ATTR_DEPENDENT_DATA, 0},
    {UI_ATTR_END, 0},
});

// ATTR_SELECTED_IMAGE, ATTR_UNSELECTED_IMAGE and ATTR_ALLOW_MOUSE_WHEEL have class defaults but
// are absent from this list. flyout_do_operation answers 0 for the same three when asked whether
// they are application or resource attributes, so the two places must agree.
const int32_t s_flyout_appl_attrs[] = {
    ATTR_HELP_TEXT,      ATTR_MOUSE_INPUT,  ATTR_SENSITIVE,        ATTR_VISIBLE,        ATTR_MODAL_OVERRIDE,
    ATTR_USER_DATA,      ATTR_VALID_DRAG_SITE, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_DRAG_CURSOR,
    ATTR_ILLEGAL_DRAG_CURSOR, ATTR_CURSOR,  ATTR_STYLE,            ATTR_STYLE_AWARE,    ATTR_BUTTON_STYLE,
    ATTR_FOREGROUND,     ATTR_BACKGROUND,   ATTR_ALIGNMENT,        ATTR_AUTO_COPY,      ATTR_DECORATED,
    ATTR_MAPPED,         ATTR_BOLD_SHADOW,
};

// The operations declared in the class record. flyout_do_operation handles more than these, such
// as OP_POPUP and OP_DROP_TARGET, which are not declared here.
const int32_t s_flyout_operations[] = {OP_ADD_COMPONENT, OP_COPY_COMPONENT, OP_DELETE_COMPONENT,
                                       OP_MENU_POPUP,    OP_MENU_CLOSE,     OP_GET_POPUP_SCREEN_RECT};

// flyout_create_instance loads the images named by these attributes and flyout_destroy releases
// them by name. Sharing one list keeps the loads and releases matched.
constexpr int32_t s_flyout_cursors[] = {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};

// The superclass methods that the button replaces but still needs to call.
struct flyout_saved_methods {
    KrnOperationFn* do_operation;
    KrnDrawBackgroundFn* parent_draw_background;
};

// One record serves all buttons of the class. It is zeroed on first use and filled by
// _ui_flyout_get_methods, so callers test each pointer before using it.
flyout_saved_methods& flyout_superclass()
{
    static flyout_saved_methods s_saved{};
    return s_saved;
}

// Hands an operation to the superclass with its arguments untouched. If no superclass method was
// saved the result is -1, which callers see as a failed operation.
int pass_on(db_handle button, int32_t operation, void* arguments)
{
    KrnOperationFn* operation_fn = flyout_superclass().do_operation;
    return operation_fn != nullptr ? operation_fn(button, operation, arguments) : -1;
}

// ---- Set-up and creation --------------------------------------------------------------------

int flyout_setup(db_handle, db_handle button, const char*)
{
    (void)_ui_style_update_component_style_id(button);
    (void)_ui_attr_modify_int(button, ATTR_MENU_SENSITIVE, int_or(button, ATTR_SENSITIVE, 1));
    (void)_ui_attr_modify_int(button, ATTR_DECORATED, 1);
    // From here on ATTR_MENU_SENSITIVE holds what the application asked for, while ATTR_SENSITIVE
    // holds the result that derived_sensitivity works out from it and the child.
    return 0;
}

// The pop-up tool bar, made once with the button's style.
db_handle make_popup_tool_bar(db_handle button)
{
    const char* style = text_or_null(button, ATTR_STYLE);
    // Attribute and value pairs ended by a single 0. A null style goes in as an empty string, so
    // the slot always holds a readable pointer.
    const ui_attr_slot attributes[] = {ATTR_STYLE, reinterpret_cast<intptr_t>(style != nullptr ? style : ""),
                                       ATTR_STYLE_AWARE, int_or(button, ATTR_STYLE_AWARE, 0),
                                       ATTR_STYLE_ID, int_or(button, ATTR_STYLE_ID, 0), 0};
    // POPUP_INDEX is the key by which popup_tool_bar finds this tool bar again. Being a sub
    // component also keeps child_tool_bar from taking it for the application's child.
    const db_handle popup =
        _ui_krn_create_sub_component(button, POPUP_NAME, KRN_CLASS_TOOL_BAR, 0xFFFF, POPUP_INDEX, attributes);
    // The handle is returned even if creating the instance fails, because the component itself
    // exists by then.
    if (popup != DB_HANDLE_ERROR)
        (void)_ui_krn_create_instance(popup);
    return popup;
}

// Loads the cursors, picks a face if the child is already there, and makes the pop-up. Failures in
// these steps are not passed on: the result is 0 in every case.
int flyout_create_instance(db_handle, db_handle button, const char*)
{
    const int32_t place = _ui_krn_get_res_search_id(button);
    for (int32_t attribute : s_flyout_cursors) {
        if (const char* name = text_or_null(button, attribute); name != nullptr && name[0] != 0)
            (void)_ui_image_load_cursor(name, place);
    }
    // A button may be created before its tool bar is added; finish_child or flyout_child_resized
    // then picks the face later.
    if (child_tool_bar(button) != DB_HANDLE_ERROR)
        pick_face(button);
    // A pop-up that already exists is kept, so running this again does not add a second one under
    // the same index.
    if (popup_tool_bar(button) == DB_HANDLE_ERROR)
        (void)make_popup_tool_bar(button);
    return 0;
}

// ---- Modify ---------------------------------------------------------------------------------------

int flyout_validate(db_handle button, int32_t attribute, const void*, int32_t)
{
    // Only the button style is subject to a check, since the helper ties it to the managed state;
    // other attributes are accepted with 0.
    return attribute == ATTR_BUTTON_STYLE ? comp::refuse_once_managed(button, attribute, "FlyOutButton") : 0;
}

// The follow-up shared by flyout_modify, which passes it to the general modify, and
// flyout_modify_notify, which calls it directly. It reads attributes as already stored, so it must
// run after the write.
int flyout_post_modify(db_handle button, int32_t attribute)
{
    switch (attribute) {
    case ATTR_VISIBLE:
        // The parent is told only when the other flag is off. With ATTR_MAPPED at 1, turning
        // ATTR_VISIBLE from 1 to 0 notifies nobody; with ATTR_MAPPED at 0 the same change does.
        // The ATTR_MAPPED case below mirrors this.
        if (!flag(button, ATTR_MAPPED) && is_managed(button))
            return _ui_krn_child_resized_notify(button) == -1 ? -1 : 0;
        return 0;
    case ATTR_MAPPED:
        if (!flag(button, ATTR_VISIBLE) && is_managed(button))
            return _ui_krn_child_resized_notify(button) == -1 ? -1 : 0;
        return 0;
    case ATTR_HIGHLIGHT:
    case ATTR_BOLD_SHADOW:
        (void)_ui_component_redraw(button, nullptr, 0);
        return 0;
    default:
        return 0;
    }
}

// Gives the platform layer its chance to follow a changed attribute. A platform without the hook
// counts as success.
int platform_notify(db_handle button, int32_t attribute)
{
    PlatAttrFn* notify = flyout_platform().modify_notify;
    return notify != nullptr ? notify(button, attribute) : 0;
}

// Three attributes are adjusted or handled here before the general path: sensitivity is derived,
// decoration is forced, and display flags are stored directly.
int flyout_modify(db_handle button, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_SENSITIVE:
        // The application's wish; what is written is what the tool bar allows.
        (void)_ui_attr_modify_int(button, ATTR_MENU_SENSITIVE, integer_of(value) != 0 ? 1 : 0);
        // The wish has to be stored first because derived_sensitivity reads it back. For example,
        // a request for 1 while the child's ATTR_MENU_SENSITIVE is 0 keeps the wish at 1 but
        // writes 0.
        value = db_int_data(derived_sensitivity(button));
        break;
    case ATTR_DECORATED:
        // Whatever value was asked for is replaced, so the button cannot lose its decoration
        // through this method.
        value = db_int_data(1);
        break;
    case ATTR_DISPLAY_FLAGS: {
        int32_t flags = integer_of(value);
        // The low seven bits are compared as one state number, not as separate flags; the bits
        // above them are carried through the adjustments below.
        const int32_t state = flags & 0x7F;
        // A hot state is dropped to 0 and a selected one is turned into checked, so neither of the
        // two is stored as it came.
        if (state == STATE_HOT)
            flags &= ~0x7F;
        else if (state == STATE_SELECTED)
            flags = (flags & ~0x7F) | STATE_CHECKED;
        // Only the low byte decides whether anything is written. If the stored flags are 0 and
        // STATE_HOT arrives, the adjusted flags are 0 too, so there is no write and no redraw. A
        // change confined to higher bits is likewise not stored.
        if ((int_or(button, ATTR_DISPLAY_FLAGS, 0) & 0xFF) != (flags & 0xFF)) {
            (void)_ui_attr_modify_int(button, ATTR_DISPLAY_FLAGS, flags);
            redraw_arrow(button);
        }
        // Display flags end here and do not reach the general modify, so its validation, follow-up
        // and platform notice do not run for them.
        return 0;
    }
    default:
        break;
    }
    return _ui_genclass_modify(button, attribute, value, count, flyout_validate, nullptr, flyout_post_modify,
                               platform_notify);
}

// The result of the general notice is dropped; the caller gets that of the follow-up alone.
int flyout_modify_notify(db_handle button, int32_t attribute)
{
    (void)_ui_genclass_modify_notify(button, attribute, platform_notify);
    return flyout_post_modify(button, attribute);
}

int flyout_refresh_colors(db_handle button)
{
    PlatInstFn* refresh = flyout_platform().refresh_colors;
    // Before the button is realized there is nothing on screen to recolour, so the call succeeds
    // without reaching the platform.
    return is_realized(button) && refresh != nullptr ? refresh(button) : 0;
}

int flyout_refresh_colors_flags(db_handle button, int32_t flags)
{
    // Bits 2 and 3 say the change reaches no drawn colour of the button.
    return (flags & 0xC) != 0 ? 0 : flyout_refresh_colors(button);
}

// ---- Operations -----------------------------------------------------------------------------------

// After a child joined a managed button: its face, instance and management.
int finish_child(db_handle button, db_handle child)
{
    // With an unmanaged button the work can wait: child_sizes creates and manages the child when a
    // size is first asked for.
    if (!is_managed(button))
        return 0;
    pick_face(button);
    // A copied or newly made child may already be realized, and its instance must not be created a
    // second time.
    if (!is_realized(child))
        (void)_ui_krn_create_instance(child);
    return _ui_krn_manage_sub_tree(child) == -1 ? -1 : 0;
}

// The slots are the child's name, its class, and then the attribute list from the third slot on,
// which is handed over in place.
int add_child(db_handle button, ui_attr_slot* arguments)
{
    static const char* const caller = "FlyOutButton AddComponent";
    // The button holds one child tool bar. The pop-up does not count here, because child_tool_bar
    // skips sub components.
    if (child_tool_bar(button) != DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: A child already exists", caller);
        return -1;
    }
    const char* name = text_arg(arguments[0]);
    const auto klass = static_cast<intptr_t>(arguments[1]);
    if (!comp::new_component_given(caller, name, klass))
        return -1;
    const db_handle child = _ui_krn_vcreate_child_component(button, name, klass, &arguments[2]);
    if (child == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", "flyout_do_operation",
                    _ui_krn_class_name(klass), path(button), name);
        return -1;
    }
    return finish_child(button, child);
}

// Checks the source before copying anything, then places the copy if a neighbour was named, and
// finishes it as add_child does. The caller's slots are read by find_copy_source into one request.
int copy_child(db_handle button, const ui_attr_slot* arguments)
{
    static const char* const caller = "FlyOutButton CopyComponent";
    if (child_tool_bar(button) != DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_APPLICATION, "%s: A child already exists", caller);
        return -1;
    }
    copy_request request{};
    if (!find_copy_source(arguments, caller, &request))
        return -1;
    const int32_t class_id = request.class_id;
    if (class_id < 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: Invalid source component type", caller);
        return -1;
    }
    // A copy brings its class from the source, so the class is checked against what a FlyOutButton
    // may hold before the copy is made.
    if (_ui_krn_child_allowed(KRN_CLASS_FLY_OUT_BUTTON, class_id) != 1) {
        uimsg_error(UIMSG_APPLICATION, "%s: %s is not a valid component class", caller,
                    _ui_krn_class_name_of_id(class_id));
        return -1;
    }
    const char* name = request.name;
    const db_handle copy = _ui_krn_copy_instance(button, name, request.source);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create new %s instance under %s for %s", "flyout_do_operation",
                    _ui_krn_class_name_of_id(class_id), path(button), name);
        return -1;
    }
    if (const char* reference = request.reference) {
        const int32_t where = request.where;
        const db_handle next_to = _ui_krn_find_component(_ui_krn_get_device(button), reference);
        // The tests run left to right: the neighbour must exist and must sit directly under this
        // button before the move is tried. A where of 0 puts the copy before it, any other value
        // after it.
        if (next_to == DB_HANDLE_ERROR || _ui_krn_get_db_parent(next_to) != button ||
            _ui_krn_move_component(copy, where == 0 ? DB_BEFORE : DB_AFTER, next_to) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to move %s %s %s", "flyout_do_operation", name,
                        where == 0 ? "before" : "after", reference);
            return -1;
        }
    }
    return finish_child(button, copy);
}

int delete_child(db_handle button, const char* name)
{
    if (name == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: Component name is NULL", "FlyOutButton DeleteComponent");
        return -1;
    }
    if (_ui_krn_delete_component(button, name) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to destroy component instance of %s under %s",
                    "flyout_do_operation", name, path(button));
        return -1;
    }
    return 0;
}

int menu_popup(db_handle button)
{
    // Only while a trail is being played in tutorial mode is the pointer moved to the arrow, so
    // that the viewer sees where the press happens.
    if (_ui_krn_trail_tutorial_mode() != 0 && _ui_krn_trail_is_playing() != 0) {
        ui_rect arrow{};
        if (layout(button, nullptr, nullptr, &arrow, nullptr) == 0) {
            // The target is the middle of the arrow part. An arrow at x 20, y 0 with width 10 and
            // height 24 gives 25, 12.
            const ui_attr_slot to[] = {arrow.x + arrow.width / 2, arrow.y + arrow.height / 2, 0, 0};
            (void)_ui_krn_class_do_operation(button, OP_MOVE_CURSOR, const_cast<ui_attr_slot*>(to));
        }
    }
    return flyout_popup(button, 1, 0);
}

// A drag of a component the child tool bar could take shows the tool bar.
int drag_entered(db_handle button)
{
    const db_handle child = child_tool_bar(button);
    if (child == DB_HANDLE_ERROR)
        return 0;
    // For a component drag, a source that is a container class, or a dragged class the child
    // cannot hold, ends the matter with 0 and no tool bar shown. An unknown source or dragged
    // component does not block it.
    if (uiplat::_ui_dnd_get_type() == DRAG_COMPONENT) {
        const db_handle source = uiplat::_ui_dnd_get_source();
        const db_handle dragged = uiplat::_ui_dnd_get_drag_component();
        if ((source != DB_HANDLE_ERROR && _ui_krn_is_container_class(source) == 1) ||
            (dragged != DB_HANDLE_ERROR &&
             _ui_krn_child_allowed(_ui_krn_get_class_id(child), _ui_krn_get_class_id(dragged)) != 1))
            return 0;
    }
    return _ui_krn_display_menu(child, DB_HANDLE_ERROR) == -1 ? -1 : 0;
}

// Passes a menu operation on to the child tool bar and returns the child's result. A button
// without a child has nothing to do, which counts as success.
int forward_to_child(db_handle button, int32_t operation, void* arguments)
{
    const db_handle child = child_tool_bar(button);
    if (child == DB_HANDLE_ERROR)
        return 0;
    // The new face is set before the operation is forwarded, so the entered item is examined as it
    // stands before the child acts on it.
    if (operation == OP_ENTER_ITEM && flag(button, ATTR_AUTO_COPY)) {
        const auto item = static_cast<db_handle>(int_or(child, ATTR_LAST_ENTERED_ITEM_ID, NO_ITEM));
        // The stored handle may be unset or outdated, so it is proved to be a live key before the
        // deleted state and the sensitivity are read. An insensitive item does not become the
        // face.
        if (item != DB_HANDLE_ERROR && db_is_key_handle(item) != 0 && _ui_krn_comp_is_deleted(item) != 1 &&
            sensitive(item))
            (void)_ui_attr_modify_str(child, ATTR_ITEM_VISIBLE, db_key_name(item));
    }
    return _ui_krn_class_do_operation(child, operation, arguments);
}

int flyout_do_operation(db_handle button, int32_t operation, void* data)
{
    // The meaning of the slots depends on the operation; operations that use none, such as
    // OP_MENU_CLOSE, may come without any.
    auto* arguments = static_cast<ui_attr_slot*>(data);
    switch (operation) {
    case OP_ADD_COMPONENT:
        return add_child(button, arguments);
    case OP_DELETE_COMPONENT:
        return delete_child(button, text_arg(arguments[0]));
    case OP_COPY_COMPONENT:
        return copy_child(button, arguments);
    case OP_MENU_POPUP:
        return menu_popup(button);
    case OP_MENU_CLOSE:
        // Inside a menu the child handles the closing; elsewhere the button closes its own pop-up.
        if (in_menu(button)) {
            const db_handle child = child_tool_bar(button);
            return child != DB_HANDLE_ERROR ? _ui_krn_class_do_operation(child, operation, data) : 0;
        }
        return flyout_popup(button, 0, 0) == -1 ? -1 : 0;
    case OP_GET_POPUP_SCREEN_RECT: {
        auto* out = arguments != nullptr ? out_arg<ui_rect>(arguments[0]) : nullptr;
        const db_handle popup = popup_tool_bar(button);
        // Without a place for the answer or without a pop-up the call returns 0 and writes
        // nothing, so a caller cannot tell from the result that a rectangle was filled.
        if (out == nullptr || popup == DB_HANDLE_ERROR)
            return 0;
        ui_attr_slot slots[] = {reinterpret_cast<intptr_t>(out), 0};
        return _ui_krn_class_do_operation(popup, OP_GET_COMP_SCREEN_RECT, slots);
    }
    case OP_IS_APPL_ATTR:
    case OP_IS_RESOURCE_ATTR: {
        const int32_t attribute = int_arg(arguments[0]);
        // These three are answered with 0 here; for any other attribute the superclass decides.
        if (attribute != ATTR_SELECTED_IMAGE && attribute != ATTR_UNSELECTED_IMAGE &&
            attribute != ATTR_ALLOW_MOUSE_WHEEL)
            return pass_on(button, operation, data);
        if (auto* out = out_arg<int32_t>(arguments[1]))
            *out = 0;
        return 0;
    }
    case OP_SELECT_ITEM:
    case OP_ENTER_ITEM:
    case OP_KEY:
    case OP_HIT_TEST:
    case OP_FIND_MNEMONIC:
        return forward_to_child(button, operation, data);
    case OP_DRAG_ENTERED:
        return drag_entered(button);
    case OP_DRAG_FINISHED:
        (void)_ui_component_redraw(button, nullptr, 0);
        return 0;
    case OP_POPUP:
        return flyout_popup(button, int_arg(arguments[0]), 0) == -1 ? -1 : 0;
    case OP_MAY_POPUP:
        // A pop-up that is already shown may not be opened again, so the answer is the opposite of
        // ATTR_SHOWN.
        if (auto* out = out_arg<int32_t>(arguments[0]))
            *out = flag(button, ATTR_SHOWN) ? 0 : 1;
        return 0;
    case OP_SHOW_CHILD:
        return _ui_krn_display_menu(static_cast<db_handle>(arguments[0]), DB_HANDLE_ERROR) == -1 ? -1 : 0;
    case OP_DROP_TARGET: {
        const auto child = static_cast<db_handle>(arguments[0]);
        // A drop on the child tool bar is credited to the button. For another component the
        // caller's value is left as it was.
        if (auto* out = out_arg<db_handle>(arguments[1]); out != nullptr && child == child_tool_bar(button))
            *out = button;
        return 0;
    }
    case OP_POPUP_TARGET: {
        auto* out = out_arg<db_handle>(arguments[1]);
        // While the pop-up is shown the question climbs to the parent, with this button in the
        // first slot and the caller's own output slot passed along, so the answer lands directly
        // with the caller. Otherwise the button names itself.
        if (flag(button, ATTR_SHOWN)) {
            const db_handle parent = _ui_krn_get_parent(button);
            if (parent == DB_HANDLE_ERROR)
                return -1;
            ui_attr_slot slots[] = {static_cast<ui_attr_slot>(button), arguments[1], 0};
            return _ui_krn_class_do_operation(parent, operation, slots);
        }
        if (out != nullptr)
            *out = button;
        return 0;
    }
    case OP_SHOWN_COPY: {
        auto* handle = out_arg<db_handle>(arguments[0]);
        // While the pop-up is shown it stands in for the child, so a handle to the child is
        // exchanged for the pop-up's. Any other handle stays unchanged.
        if (handle != nullptr && flag(button, ATTR_SHOWN) && *handle == child_tool_bar(button)) {
            const db_handle popup = popup_tool_bar(button);
            if (popup != DB_HANDLE_ERROR)
                *handle = popup;
        }
        return 0;
    }
    default:
        return pass_on(button, operation, data);
    }
}

// ---- Sizes ----------------------------------------------------------------------------------------

// The child's size and minimum with the arrow part beside the face
// outside menus; zero without a child.
void child_sizes(db_handle button, ui_size* natural, ui_size* minimum)
{
    *natural = {0, 0};
    *minimum = {0, 0};
    const db_handle child = child_tool_bar(button);
    if (child == DB_HANDLE_ERROR)
        return;
    // The sizes below are read from the child's attributes, so the child is created and managed
    // first.
    if (!is_managed(child)) {
        (void)_ui_krn_create_instance(child);
        (void)_ui_krn_manage(child);
    }
    *natural = {std::max(0, int_or(child, ATTR_WIDTH, 0)), std::max(0, int_or(child, ATTR_HEIGHT, 0))};
    *minimum = {std::max(0, int_or(child, ATTR_MIN_WIDTH, 0)), std::max(0, int_or(child, ATTR_MIN_HEIGHT, 0))};
    // The arrow's width goes on both sizes, keeping room for it at the minimum too. A child 24 by
    // 22 with an arrow of 10 gives 34 by 22; a child width of -1 counts as 0 and gives 10.
    if (!in_menu(button)) {
        const int32_t arrow = arrow_width(button);
        natural->width += arrow;
        minimum->width += arrow;
    }
}

// Either output may be null. Asking for the size also brings a stale ATTR_SENSITIVE up to date, so
// this call can change the button.
int flyout_get_size(db_handle button, ui_size* natural, ui_size* minimum)
{
    ui_size size{};
    ui_size least{};
    child_sizes(button, &size, &least);
    if (natural != nullptr)
        *natural = size;
    if (minimum != nullptr)
        *minimum = least;
    const int32_t wanted = derived_sensitivity(button);
    if (int_or(button, ATTR_SENSITIVE, 1) != wanted)
        (void)_ui_attr_modify_int(button, ATTR_SENSITIVE, wanted);
    return 0;
}

// Reacts to a changed child only if the button's derived sensitivity changes with it. The parent
// is told before the platform, and the parent's result is the one returned.
int flyout_child_modified(db_handle button, db_handle child)
{
    // The first test matters when there is no pop-up: popup_tool_bar then gives DB_HANDLE_ERROR,
    // which would otherwise match a missing child.
    if (child != DB_HANDLE_ERROR && child == popup_tool_bar(button))
        return 0;
    // The result is written straight to the attribute. Going through flyout_modify would also
    // overwrite ATTR_MENU_SENSITIVE, and a button disabled by its child would not recover when the
    // child is enabled again.
    const int32_t wanted = derived_sensitivity(button);
    if (int_or(button, ATTR_SENSITIVE, 1) == wanted)
        return 0;
    (void)_ui_attr_modify_int(button, ATTR_SENSITIVE, wanted);
    const int result = _ui_krn_child_modified(button);
    if (is_realized(button))
        (void)platform_notify(button, ATTR_SENSITIVE);
    return result;
}

// Carries the child's new size up to the button: face first, then the button's initial and minimum
// sizes, and last the notice to the parent, which can then read the new values. A resize of the
// pop-up does not affect the button.
int flyout_child_resized(db_handle button, db_handle child)
{
    if (child != DB_HANDLE_ERROR && child == popup_tool_bar(button))
        return 0;
    pick_face(button);
    ui_size size{};
    ui_size least{};
    child_sizes(button, &size, &least);
    (void)_ui_krn_set_initial_size(button, size.width, size.height);
    (void)_ui_krn_set_min_size(button, least.width, least.height);
    return _ui_krn_child_resized_notify(button);
}

// ---- Views, resize and destruction ---------------------------------------------------------------

int flyout_get_child_nursery(db_handle button, db_handle child, void** nursery)
{
    if (nursery == nullptr)
        return -1;
    *nursery = nullptr;
    // Asking for a nursery realizes the button on demand, because the views that children are
    // placed in exist only after that.
    if (realize(button) == -1)
        return -1;
    if (outer_view(button) == nullptr)
        return -1;
    *nursery = child != DB_HANDLE_ERROR && child == popup_tool_bar(button) ? static_cast<void*>(popup_view(button))
                                                                          : static_cast<void*>(outer_view(button));
    // A pop-up without a view also ends as -1, with the output left null.
    return *nursery != nullptr ? 0 : -1;
}

int flyout_get_nursery(db_handle button, void** nursery)
{
    // DB_HANDLE_ERROR matches no child, so this selects the outer view.
    return flyout_get_child_nursery(button, DB_HANDLE_ERROR, nursery);
}

// The given rectangle is not used; the views and the face are placed from the button's own layout.
int flyout_resize(db_handle button, const ui_rect*)
{
    if (realize(button) == -1)
        return -1;
    // Realizing can succeed without leaving the button realized, and then there are no views to
    // place.
    if (!is_realized(button))
        return 0;
    place_views(button);
    const db_handle child = child_tool_bar(button);
    if (child == DB_HANDLE_ERROR)
        return 0;
    ui_rect face{};
    if (layout(button, nullptr, &face, nullptr, nullptr) == -1)
        return 0;
    // The child gets only the face rectangle, so the tool bar does not cover the arrow part.
    return _ui_krn_resize(child, &face) == -1 ? -1 : 0;
}

// Takes the button off the screen from the inside out: the pop-up closes, the children go, then
// the button's own platform parts, and last the pointer to those parts is cleared. Nothing may use
// ATTR_CLASS_PARTS after that.
int flyout_unrealize(db_handle button)
{
    if (!is_realized(button))
        return 0;
    (void)flyout_popup(button, 0, 0);
    int result = 0;
    // The walk covers the pop-up as well as the child. One failure does not stop it; the remaining
    // children are still unrealized and -1 is returned at the end.
    for (db_handle child = db_first_subkey(button); child != DB_HANDLE_ERROR; child = db_next_subkey(button, child)) {
        if (_ui_krn_unrealize(child) == -1)
            result = -1;
    }
    if (PlatInstFn* unrealize = flyout_platform().unrealize; unrealize != nullptr && unrealize(button) == -1)
        result = -1;
    (void)_ui_attr_modify_ptr(button, ATTR_CLASS_PARTS, nullptr);
    return result;
}

int flyout_destroy(db_handle button)
{
    if (is_realized(button)) {
        (void)flyout_popup(button, 0, 0);
        if (PlatInstFn* unrealize = flyout_platform().unrealize)
            (void)unrealize(button);
    }
    // The armed state must not keep a handle to a button whose key is about to go.
    forget_armed(button);
    // The cursor names live in the button's attributes, so they are read before the general
    // destroy removes the button.
    for (int32_t attribute : s_flyout_cursors) {
        if (const char* name = text_or_null(button, attribute); name != nullptr && name[0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(name);
    }
    return _ui_genclass_destroy(button);
}

int flyout_parent_background(db_handle button, db_handle child, const ui_rect* area, const ui_rect* leave_out,
                             const ui_point* offset, ui_gfx* gfx)
{
    // The pop-up's background is drawn by the button's own code, while that of the child tool bar
    // is left to the superclass.
    if (child != DB_HANDLE_ERROR && child == popup_tool_bar(button))
        return flyout_parent_draw_background(button, child, area, leave_out, offset, gfx);
    KrnDrawBackgroundFn* inherited = flyout_superclass().parent_draw_background;
    return inherited != nullptr ? inherited(button, child, area, leave_out, offset, gfx) : 0;
}

} // namespace

// The child is the first subkey that is not a sub component, which leaves out the pop-up. The
// search runs on each call, so no stored handle can become outdated when the child is deleted.
db_handle child_tool_bar(db_handle button)
{
    for (db_handle child = db_first_subkey(button); child != DB_HANDLE_ERROR; child = db_next_subkey(button, child)) {
        if (_ui_krn_is_sub_component(child) != 1)
            return child;
    }
    return DB_HANDLE_ERROR;
}

db_handle popup_tool_bar(db_handle button)
{
    return _ui_krn_get_sub_component(button, POPUP_INDEX);
}

// Makes sure the child names a face. A name that still finds a component is kept; otherwise the
// first suitable item takes over. If no item qualifies, the attribute is left as it was.
void pick_face(db_handle button)
{
    const db_handle child = child_tool_bar(button);
    if (child == DB_HANDLE_ERROR)
        return;
    const char* shown = text_or_null(child, ATTR_ITEM_VISIBLE);
    // A name alone is not enough: the item may have been deleted since, and then a new face is
    // needed.
    if (shown != nullptr && shown[0] != 0 && _ui_krn_find_component(_ui_krn_get_device(child), shown) != DB_HANDLE_ERROR)
        return;
    for (db_handle item = db_first_subkey(child); item != DB_HANDLE_ERROR; item = db_next_subkey(child, item)) {
        if (_ui_krn_is_sub_component(item) == 1 || is_private(item))
            continue;
        // An item that does not hold ATTR_VISIBLE counts as visible; only one that holds it as 0
        // is passed over.
        if (holds(item, ATTR_VISIBLE) && !flag(item, ATTR_VISIBLE))
            continue;
        (void)_ui_attr_modify_str(child, ATTR_ITEM_VISIBLE, db_key_name(item));
        return;
    }
}

// The button is sensitive only if it has a child, the child's ATTR_MENU_SENSITIVE is not 0 and the
// application's wish is not 0. An unset attribute counts as 1, so a wish of 1 with no child gives
// 0, and with an untouched child gives 1.
int32_t derived_sensitivity(db_handle button)
{
    const db_handle child = child_tool_bar(button);
    if (child == DB_HANDLE_ERROR || int_or(child, ATTR_MENU_SENSITIVE, 1) == 0)
        return 0;
    return int_or(button, ATTR_MENU_SENSITIVE, 1) != 0 ? 1 : 0;
}

bool in_menu(db_handle button)
{
    db_handle menu = DB_HANDLE_ERROR;
    // The call needs somewhere to put the menu it finds, but only the yes or no is used here.
    return krn_in_menu(button, &menu) == 1;
}

} // namespace flyout

int _ui_flyout_get_methods(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods* setup_methods,
                           ui_krn_inst_methods* methods)
{
    using namespace flyout;
    // The record is static, as are the tables it points to, so they stay valid after this function
    // returns.
    static const comp::class_record record = {
        .private_attrs = s_flyout_private_attrs,
        .defaults = s_flyout_class_defaults.data(),
        .application_attrs = s_flyout_appl_attrs,
        .operations = s_flyout_operations,
    };
    // Registration comes first, so a failure leaves the method tables and the saved superclass
    // methods untouched.
    if (comp::register_class_record("_ui_flyout_get_methods", class_key, record) != 0)
        return -1;
    // On entry the table still holds the superclass methods. They must be saved before the
    // assignments below; otherwise pass_on would call flyout_do_operation again without end.
    flyout_superclass() = {methods->do_operation, methods->parent_draw_background};
    setup_methods->init_instance = flyout_setup;
    setup_methods->create_platform = flyout_create_instance;
    methods->modify = flyout_modify;
    methods->do_operation = flyout_do_operation;
    methods->destroy = flyout_destroy;
    methods->refresh_colors = flyout_refresh_colors;
    methods->refresh_colors_flags = flyout_refresh_colors_flags;
    methods->resize = flyout_resize;
    methods->modify_notify = flyout_modify_notify;
    methods->validate = flyout_validate;
    methods->get_size = flyout_get_size;
    methods->get_nursery = flyout_get_nursery;
    methods->get_child_nursery = flyout_get_child_nursery;
    methods->child_modified = flyout_child_modified;
    methods->child_resized = flyout_child_resized;
    methods->unrealize = flyout_unrealize;
    methods->parent_draw_background = flyout_parent_background;
    methods->draw_foreground = flyout_draw_foreground;
    return 0;
}
