// The generic modify: value forms, validation and pre-modify hooks, the
// attribute-specific steps that either finish the change themselves or
// go on to the database write, the follow-ups after it, the change passed
// to the private sub-components (unless the kind passes it on itself),
// and the post-modify hook.
#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_genclass.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

const char* const MODIFY = "_ui_genclass_modify";

// What step 4 decided.
enum class Step { Write, Done };

// The state of one modify call as it passes through the steps. A step may replace data, and
// everything after it then sees the replacement. Setting result to -1 records an error without
// stopping, so the write and follow-ups still happen and the call fails at the end; returning -1
// from a step stops at once.
struct Change {
    db_handle component;
    int32_t attribute;
    const void* data;
    int32_t count;
    int result = 0;           // -1 once a step flagged an error
    int old_value = 0;        // Sensitive before the change
    bool had_old = false;
    char16_t** labels = nullptr;  // the completed Labels, freed after the write
};

// Integer attributes travel in the pointer itself, as db_int_data packs them. Use it only for
// those: for commands and the palette id, data is the address of a value and has to be
// dereferenced.
int int_of_data(const void* data)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(data));
}

// Only for reports; it replaces a missing type name with "" so that %s is not handed a null.
const char* class_name(db_handle component)
{
    const char* name = _ui_krn_get_type_name(component);
    return name != nullptr ? name : "";
}

// Attributes whose data is a single image name, handled by _ui_replace_image.
bool is_image_attribute(int32_t attribute)
{
    switch (attribute) {
    case 1: case 44: case 45: case 46: case 401: case 438:
        return true;
    default:
        return false;
    }
}

// Attributes whose data is an array of image names with a count, handled by _ui_replace_images. An
// id must not be in both lists, since the single form is tested first and would read the array as
// a text.
bool is_images_attribute(int32_t attribute)
{
    switch (attribute) {
    case 39: case 87: case 130: case 278: case 444: case 466:
        return true;
    default:
        return false;
    }
}

// Attributes whose data is the address of a command pointer and which need registering as well as
// storing.
bool is_command_attribute(int32_t attribute)
{
    switch (attribute) {
    case 114: case 262: case 273: case 297: case 299: case 306: case 421:
        return true;
    default:
        return false;
    }
}

// Attributes after whose change the component has to be placed again; follow_up does that once the
// new value is stored. Both ranges include their ends.
bool is_attachment_attribute(int32_t attribute)
{
    return (attribute >= 59 && attribute <= 62) || (attribute >= 214 && attribute <= 217) || attribute == 467 ||
           attribute == 476;
}

// Sets _SelectedNames through the class modify.
int select_names(db_handle component, const char* const* names, int32_t count)
{
    // Null names with a count of 0 clear the selection.
    return _ui_krn_class_modify(component, UI_ATTR_SELECTED_NAMES, names, count);
}

// Translates indices into names for a component that stores no _SelectedItems, and lets the class
// apply them as _SelectedNames. The database write is skipped by the caller, so the result here is
// the result of the change.
int modify_selected_items(db_handle component, const void* data, int32_t count)
{
    if (count < 0)
        return -1;
    if (count == 0)
        return select_names(component, nullptr, 0);
    // data is not looked at before this point, so it may be null when count is 0.
    const auto* indices = static_cast<const int32_t*>(data);
    // One index goes to _SelectedItem only where the kind stores it: an
    // unstored _SelectedItem comes back here through _SelectedItems.
    if (count == 1 && _ui_krn_appl_attr_is_valid(component, UI_ATTR_SELECTED_ITEM) != 0 &&
        _ui_genclass_holds(component, UI_ATTR_SELECTED_ITEM))
        return _ui_krn_class_modify(component, UI_ATTR_SELECTED_ITEM, db_int_data(indices[0]), 1);
    char** names = nullptr;
    const int name_count = _ui_attr_retrieve(component, UI_ATTR_NAMES, &names);
    // Holds pointers borrowed from the Names array; only this outer block is freed at the end, not
    // the texts.
    auto* chosen = static_cast<const char**>(getmem(static_cast<size_t>(count) * sizeof(char*)));
    int result = 0;
    // Every index is checked before the selection is touched, so one bad index leaves it as it
    // was. With 3 names, {0, 3} fails at 3 and select_names is not called.
    for (int32_t i = 0; i < count && result == 0; ++i) {
        if (indices[i] < 0 || indices[i] >= name_count)
            result = -1;
        else
            chosen[i] = names[indices[i]];
    }
    if (result == 0)
        result = select_names(component, chosen, count);
    freemem(chosen);
    return result;
}

// The counterpart of modify_selected_items for one index, used when the component stores no
// _SelectedItem. A negative index clears the selection.
int modify_selected_item(db_handle component, int index)
{
    if (index < 0)
        return select_names(component, nullptr, 0);
    // This cannot go round in circles: modify_selected_items sends a single index back to
    // _SelectedItem only if the component holds that attribute, and this function is reached only
    // when it does not.
    if (_ui_krn_appl_attr_is_valid(component, UI_ATTR_SELECTED_ITEMS) != 0) {
        const int32_t one[] = {index};
        return _ui_krn_class_modify(component, UI_ATTR_SELECTED_ITEMS, one, 1);
    }
    char** names = nullptr;
    const int name_count = _ui_attr_retrieve(component, UI_ATTR_NAMES, &names);
    // Also catches a component without usable Names, where the count is 0 or negative and no index
    // can be valid.
    if (index >= name_count)
        return -1;
    const char* chosen[] = {names[index]};
    return select_names(component, chosen, 1);
}

// Stores the position of the name instead of the name, the reverse of inquire_item_name. A null or
// empty name stores -1, which reads back as ""; an unknown name fails and leaves the old index in
// place.
int modify_item_name(db_handle component, int32_t attribute, const char* name)
{
    const int32_t index_attribute = _ui_genclass_item_index_attribute(attribute);
    int32_t index = -1;
    if (name != nullptr && name[0] != 0) {
        char** names = nullptr;
        const int count = _ui_attr_retrieve(component, UI_ATTR_NAMES, &names);
        // Searches from the end and stops once index is set, so a duplicated name resolves to its
        // last position, as in index_in_names.
        for (int i = count - 1; i >= 0 && index < 0; --i) {
            if (std::strcmp(names[i], name) == 0)
                index = i;
        }
        if (index < 0)
            return -1;
    }
    // Written straight to the index attribute. The caller has marked the step as Done, so the
    // dependent hook and the follow-ups do not run for this change.
    return _ui_attr_modify_int(component, index_attribute, index);
}

// Moves the registration from the old command to the new one. It leaves the step at Write, so the
// pointer itself is stored afterwards; it therefore has to run first, while the database still
// holds the old command.
int modify_command(Change& change)
{
    if (!_ui_genclass_holds(change.component, change.attribute))
        return -1;
    // data points to the command pointer. Null data, or a null pointer behind it, removes the
    // command.
    void* command = change.data != nullptr ? *static_cast<void* const*>(change.data) : nullptr;
    void* old = _ui_attr_retrieve_ptr(change.component, change.attribute);
    // Setting the same command again must not unregister and re-register it; the write that
    // follows merely stores the same pointer.
    if (command == old)
        return 0;
    const int32_t action = _ui_krn_command_action_of_attr(change.attribute);
    // A failure here is only recorded: the new command is still registered and stored, and the
    // whole call returns -1 at the end.
    if (old != nullptr && _ui_krn_unregister_command(change.component, old, action) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to unregister existing ACTIVATE commmand for component: %s", MODIFY,
                    _ui_msg_component_path(change.component));
        change.result = -1;
    }
    // The palette is given the command only after registration has succeeded, as the second call
    // is skipped when the first fails.
    if (command != nullptr && (_ui_krn_register_command(change.component, command, action) != 0 ||
                               _ui_krn_install_palette_command(change.component, command, action) != 0)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to modify ACTIVATE command for component: %s", MODIFY,
                    _ui_msg_component_path(change.component));
        change.result = -1;
    }
    return 0;
}

// Step 4: 0 with Step::Write or Step::Done in *step, or -1 to end the call.
int specific_step(Change& change, Step* step)
{
    const db_handle component = change.component;
    const int32_t attribute = change.attribute;
    *step = Step::Write;
    if (is_image_attribute(attribute)) {
        const auto* name = static_cast<const char*>(change.data);
        // The image is replaced before the attribute is written. If that fails, the write still
        // follows and the call ends with -1.
        if (_ui_replace_image(component, attribute, name, 0) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting new image: %s, for component: %s", MODIFY,
                        name != nullptr ? name : "", _ui_msg_component_path(component));
            change.result = -1;
        }
        return 0;
    }
    if (attribute == UI_ATTR_CURSOR || attribute == UI_ATTR_DRAG_CURSOR || attribute == UI_ATTR_ILLEGAL_DRAG_CURSOR) {
        const auto* name = static_cast<const char*>(change.data);
        if (_ui_replace_image(component, attribute, name, 1) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting new cursor: %s, for component: %s", MODIFY,
                        name != nullptr ? name : "", _ui_msg_component_path(component));
            change.result = -1;
        }
        // The component is the source of the current drag, so the drag state has to be given the
        // new cursor too; the stored attribute alone would not reach it. The plain cursor plays no
        // part in a drag.
        if (attribute != UI_ATTR_CURSOR && component == _ui_dnd_get_source()) {
            if (attribute == UI_ATTR_DRAG_CURSOR)
                _ui_dnd_set_drag_cursor(name);
            else
                _ui_dnd_set_illegal_cursor(name);
        }
        return 0;
    }
    if (is_images_attribute(attribute)) {
        if (_ui_replace_images(component, attribute, change.count, static_cast<const char* const*>(change.data)) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error setting new images for component: %s", MODIFY,
                        _ui_msg_component_path(component));
            change.result = -1;
        }
        return 0;
    }
    if (is_command_attribute(attribute))
        return modify_command(change);
    switch (attribute) {
    case UI_ATTR_SENSITIVE:
        // The old value has to be saved now, because follow_up runs after the write and needs it
        // to tell whether anything changed. A component without the attribute skips the write, but
        // its sub-components and the post-modify hook still get the change.
        change.had_old = _ui_genclass_holds(component, attribute);
        if (change.had_old)
            change.old_value = _ui_attr_retrieve_int(component, attribute);
        else
            *step = Step::Done;
        return 0;
    case UI_ATTR_GENERIC_LABELS:
        // Null labels are filled in from Names. The completed array replaces data, so the write
        // and the sub-components both see it, and _ui_genclass_modify frees it when all steps are
        // over. A count of 0 is written as it came.
        if (change.count > 0) {
            change.labels =
                _ui_labels_from_names(component, static_cast<const char16_t* const*>(change.data), change.count);
            if (change.labels == nullptr) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create names from labels for component: %s", MODIFY,
                            _ui_msg_component_path(component));
                return -1;
            }
            change.data = change.labels;
        }
        return 0;
    case UI_ATTR_REDRAW: {
        // Both sides are reduced to 0 or 1 before comparing, so a stored 1 and a new 5 count as no
        // change.
        const int now = int_of_data(change.data) != 0 ? 1 : 0;
        // Has to run before the write, while the old value is still stored. Only a real change
        // touches the list, so repeating a value neither adds the component twice nor removes it
        // twice: switching off adds it, switching on removes it.
        if (_ui_genclass_holds(component, attribute) && (_ui_attr_retrieve_int(component, attribute) != 0 ? 1 : 0) != now) {
            if (now != 0)
                _ui_redraw_list_remove(component);
            else
                _ui_redraw_list_add(component);
        }
        return 0;
    }
    case UI_ATTR_DRAG_TYPE: {
        const int type = int_of_data(change.data);
        *step = Step::Done;
        // The type is kept in the drag state and not in the database, so no attribute write would
        // catch an unknown value; it is refused here.
        const bool known = type == 0 || type == UI_DND_TEXT || type == UI_DND_IMAGE || type == UI_DND_FILES ||
                           type == UI_DND_COMPONENT;
        // Only the source and the dragged component may set the type; the target can just read it.
        if (!known || !_ui_genclass_in_drag(component, false))
            return -1;
        _ui_dnd_set_type(type);
        return 0;
    }
    case UI_ATTR_PALETTE_ID:
        // Moves the component first and then lets the new palette pointer be stored. Null data
        // passes a null palette.
        _uicmd_move_component_to_palette(component,
                                         change.data != nullptr ? *static_cast<void* const*>(change.data) : nullptr);
        return 0;
    case UI_ATTR_SELECTED_ITEMS:
        // A stored attribute goes on to the plain write; otherwise the indices are turned into
        // selected names.
        if (_ui_genclass_holds(component, attribute))
            return 0;
        *step = Step::Done;
        return modify_selected_items(component, change.data, change.count);
    // Accepted without a write, hooks for the dependent level or follow-ups; the sub-components
    // and the post-modify hook still receive them.
    case 303:
    case 319:
    case 371:
    case 484:
        *step = Step::Done;
        return 0;
    case UI_ATTR_MANAGED:
        uimsg_error(UIMSG_APPLICATION, "%s - Cannot modify read only attribute UI_managed_Attr on component '%s'",
                    "ui_modify", _ui_msg_component_path(component));
        return -1;
    case UI_ATTR_DRAG_TEXT:
    case UI_ATTR_DRAG_FILES:
    case UI_ATTR_DRAG_DEVICE:
    case UI_ATTR_DRAG_COMPONENT: {
        *step = Step::Done;
        const int32_t type = attribute == UI_ATTR_DRAG_TEXT ? UI_DND_TEXT
                             : attribute == UI_ATTR_DRAG_FILES ? UI_DND_FILES
                                                               : UI_DND_COMPONENT;
        // The data must fit the current drag type, so DragType has to be set before the data.
        // Setting files during a text drag returns -1.
        if (!_ui_genclass_in_drag(component, false) || _ui_dnd_get_type() != type)
            return -1;
        _ui_dnd_set_data(type, change.data);
        return 0;
    }
    case UI_ATTR_LAST_ENTERED_ITEM:
    case UI_ATTR_DRAG_ITEM:
    case UI_ATTR_DROP_ITEM:
        // Without Names there is nothing to look the name up in, and the value is stored as given.
        if (!_ui_genclass_holds(component, UI_ATTR_NAMES))
            return 0;
        *step = Step::Done;
        return modify_item_name(component, attribute, static_cast<const char*>(change.data));
    case UI_ATTR_VALID_DROP_TYPES:
        if (!_ui_genclass_holds(component, attribute)) {
            *step = Step::Done;
            return 0;
        }
        // Acts only when bit 16 goes from clear to set, so the old value must be read before the
        // write. Going from 3 to 19 registers the component, since 19 & 16 is 16 and 3 & 16 is 0;
        // going from 19 to 16 does not. The handle itself is passed in the pointer.
        if ((int_of_data(change.data) & 16) != 0 && (_ui_attr_retrieve_int(component, attribute) & 16) == 0)
            _ui_dnd_set_data(16, reinterpret_cast<const void*>(static_cast<uintptr_t>(component)));
        return 0;
    case UI_ATTR_SELECTED_NAME: {
        if (_ui_genclass_holds(component, attribute))
            return 0;
        *step = Step::Done;
        const auto* name = static_cast<const char*>(change.data);
        // A null or empty name clears the selection instead of selecting an item called "".
        if (name == nullptr || name[0] == 0)
            return select_names(component, nullptr, 0);
        const char* chosen[] = {name};
        return select_names(component, chosen, 1);
    }
    case UI_ATTR_SELECTED_ITEM:
        if (_ui_genclass_holds(component, attribute))
            return 0;
        *step = Step::Done;
        return modify_selected_item(component, int_of_data(change.data));
    case UI_ATTR_DRAG_MENU: {
        *step = Step::Done;
        // The name is looked up within the component's own device, and only the resulting handle
        // is stored; inquiring DragMenu turns it back into a name.
        const db_handle menu =
            _ui_krn_find_component(_ui_krn_get_device(component), static_cast<const char*>(change.data));
        return _ui_attr_modify_int(component, UI_ATTR_DRAG_MENU_ID, static_cast<int>(menu));
    }
    case UI_ATTR_DROP_DEVICE:
    case UI_ATTR_DROP_COMPONENT:
        *step = Step::Done;
        // Where a drop goes is decided by the drag, so these can be inquired but not set; the call
        // fails without a report.
        return -1;
    default:
        // An attribute the component does not hold is no error: the write is skipped and the
        // change still goes on to the sub-components, which may hold it.
        if (!_ui_genclass_holds(component, attribute))
            *step = Step::Done;
        return 0;
    }
}

// Step 6; a failure here ends the call.
int follow_up(Change& change)
{
    const db_handle component = change.component;
    switch (change.attribute) {
    case UI_ATTR_SENSITIVE: {
        // Read back from the database, which by now holds the new value.
        const int now = _ui_attr_retrieve_int(component, UI_ATTR_SENSITIVE);
        // Nothing needs telling when the value stayed the same.
        if (!change.had_old || now == change.old_value)
            return 0;
        const db_handle focus = _ui_get_focus_component();
        // A component that has just become insensitive must not keep the focus. The focus
        // component is compared through its owner, so focus on a private part counts as well, and
        // focus in another device is left alone. It is moved before the parent side is notified.
        if (now == 0 && focus != DB_HANDLE_ERROR && _ui_krn_get_owner(focus) == component &&
            _ui_get_focus_device() == _ui_krn_get_device(component))
            _ui_focus_tab_forward(focus);
        _ui_krn_child_modified(component);
        return 0;
    }
    case UI_ATTR_HELP:
        _ui_help_notify(component, UI_HELP_TEXT_CHANGED);
        return 0;
    case 76:
    case 519:
        // The result is passed on, so a failed style update ends the call before the
        // sub-components and the post-modify hook.
        return _ui_style_update_component_style_id(component);
    case 537:
        return _ui_style_update_component_part_id(component);
    case UI_ATTR_FONT_NAME:
    case UI_ATTR_FONT_STYLE:
    case UI_ATTR_FONT_SIZE:
        _ui_font_attrs_changed(component);
        return 0;
    case UI_ATTR_FONT_CLASS:
        _ui_font_class_changed(component);
        return 0;
    default:
        break;
    }
    // A component that is its own device is left out, as it is not laid out inside a parent.
    if (is_attachment_attribute(change.attribute) && _ui_krn_get_device(component) != component) {
        const db_handle parent = _ui_krn_get_db_parent(component);
        // Under an unrealized parent nothing is placed yet, so the stored attachment is enough for
        // now.
        if (parent != DB_HANDLE_ERROR && _ui_krn_is_realized(parent) != 0) {
            // A component that can set its own size and position is asked to reposition itself;
            // for others the parent side is told that the child was resized. Either way any
            // negative result becomes -1.
            if (_ui_krn_can_set_size_pos(component) != 0) {
                int32_t position[] = {-32768, -32768};
                return _ui_krn_class_do_operation(component, UI_KRN_OP_SET_POSITION, position) < 0 ? -1 : 0;
            }
            return _ui_krn_child_resized_notify(component) < 0 ? -1 : 0;
        }
    }
    return 0;
}

// Runs the steps in a fixed order: validate, pre-modify, the attribute's own step, the write with
// its notification and follow-ups, the sub-components, post-modify. Later steps rely on earlier
// ones, since most of them read the new value back from the database. When the step is Done, the
// write, notification and follow-ups are left out but the rest still runs.
int run_change(Change& change, GenValueHookFn* validate, GenValueHookFn* pre_modify, GenAttrHookFn* post_modify,
               GenAttrHookFn* dependent_modify, GenSubComponents sub_components)
{
    const db_handle component = change.component;
    // Comes before anything is changed, so a rejected value leaves no trace. Only -1 counts as
    // failure; any other result of a hook lets the change go on.
    if (validate != nullptr && validate(component, change.attribute, change.data, change.count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed validating attributes for %s: %s", MODIFY, class_name(component),
                    _ui_msg_component_path(component));
        return -1;
    }
    if (pre_modify != nullptr && pre_modify(component, change.attribute, change.data, change.count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed in pre_modify for %s: %s", MODIFY, class_name(component),
                    _ui_msg_component_path(component));
        return 0;
    }
    Step step = Step::Write;
    if (specific_step(change, &step) != 0)
        return -1;
    if (step == Step::Write) {
        if (_ui_attr_modify(component, change.attribute, change.data, change.count) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to modify attribute: %s, for component: %s", MODIFY,
                        _ui_krn_attr_name(component, change.attribute), _ui_msg_component_path(component));
            return -1;
        }
        // Must follow the write: the dependent hook is given the attribute id without the value
        // and can only fetch it from the database.
        if (_ui_genclass_modify_notify(component, change.attribute, dependent_modify) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - dependent level modify of attribute: %s failed for component: %s",
                        MODIFY, _ui_krn_attr_name(component, change.attribute), _ui_msg_component_path(component));
            return -1;
        }
        if (follow_up(change) != 0)
            return -1;
    } else if (change.result != 0) {
        return -1;
    }
    // Passes on the data as it stands now, with labels completed and the attribute already
    // converted, for example Editable in place of ReadOnly. A kind that passes LeftToKind has to
    // make this call itself.
    if (sub_components == GenSubComponents::Pass &&
        _ui_krn_modify_sub_component(component, change.attribute, change.data, change.count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - fail in modify of subcomponents of %s: %s", MODIFY, class_name(component),
                    _ui_msg_component_path(component));
        return -1;
    }
    // Runs last of the hooks, when the component and, with Pass, its sub-components already have
    // the new value.
    if (post_modify != nullptr && post_modify(component, change.attribute) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed in post_modify of %s: %s", MODIFY, class_name(component),
                    _ui_msg_component_path(component));
        return -1;
    }
    // On display device kind 23 the Mac key code is also the one in effect, so it is set again as
    // the general code through the class modify, which goes through all the steps for that
    // attribute.
    if (change.attribute == UI_ATTR_MAC_ACCELERATOR_CODE && _ui_get_display_device_kind() == 23)
        return _ui_krn_class_modify(component, UI_ATTR_ACCELERATOR_CODE, change.data, change.count);
    // Still -1 if a step flagged an error, although the new value has been stored by then.
    return change.result;
}

} // namespace

// Converts the value forms, runs the change and frees what it allocated. The conversion comes
// first, so hooks, database and sub-components only ever see the stored form and its attribute id.
int _ui_genclass_modify(db_handle component, int32_t attribute, const void* data, int32_t count,
                        GenValueHookFn* validate, GenValueHookFn* pre_modify, GenAttrHookFn* post_modify,
                        GenAttrHookFn* dependent_modify, GenSubComponents sub_components)
{
    // Value forms: key descriptions become key codes, ReadOnly the negated
    // Editable.
    if (attribute == UI_ATTR_ACCELERATOR || attribute == UI_ATTR_MAC_ACCELERATOR) {
        const auto* text = static_cast<const char*>(data);
        // The code replaces the text inside the pointer; a null text gives code 0. The text is
        // read as narrow here, while inquiring the accelerator hands out a wide one.
        data = db_int_data(text != nullptr ? _ui_key_from_text(text) : 0);
        attribute = attribute == UI_ATTR_ACCELERATOR ? UI_ATTR_ACCELERATOR_CODE : UI_ATTR_MAC_ACCELERATOR_CODE;
    } else if (attribute == UI_ATTR_READ_ONLY) {
        // ReadOnly 1 becomes Editable 0, and ReadOnly 0 becomes Editable 1.
        data = db_int_data(int_of_data(data) != 0 ? 0 : 1);
        attribute = UI_ATTR_EDITABLE;
    }
    Change change{component, attribute, data, count};
    const int result = run_change(change, validate, pre_modify, post_modify, dependent_modify, sub_components);
    // Freed here because run_change has many exits, and the labels have to outlive both the write
    // and the sub-components. No step alters count, so it still matches the array.
    _ui_labels_free(change.labels, change.count);
    return result;
}

int _ui_genclass_modify_notify(db_handle component, int32_t attribute, GenAttrHookFn* dependent_modify)
{
    // When a component is made visible while it holds Resized and that is 0, the dependent hook is
    // held back and the call succeeds. Hiding it, or holding a non-zero Resized, goes on as usual.
    if (attribute == UI_ATTR_VISIBLE && _ui_attr_retrieve_int(component, UI_ATTR_VISIBLE) != 0 &&
        _ui_genclass_holds(component, UI_ATTR_RESIZED) && _ui_attr_retrieve_int(component, UI_ATTR_RESIZED) == 0)
        return 0;
    // The dependent hook is called only for a realized component; before that the new value simply
    // waits in the database.
    if (_ui_krn_is_realized(component) != 0 && dependent_modify != nullptr && dependent_modify(component, attribute) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - dependent level modify of attribute: %s failed for component: %s",
                    "_ui_genclass_modify_notify", _ui_krn_attr_name(component, attribute),
                    _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int _ui_visible_post_modify(db_handle component, int32_t attribute)
{
    // Guards the choice of the other flag below, which takes anything that is not Visible to be
    // Mapped.
    if (attribute != UI_ATTR_VISIBLE && attribute != UI_ATTR_MAPPED)
        return -1;
    const int32_t other = attribute == UI_ATTR_VISIBLE ? int32_t{UI_ATTR_MAPPED} : int32_t{UI_ATTR_VISIBLE};
    // If the other flag is already on, or the minimum width is negative, there is nothing to do
    // and the call succeeds.
    if (_ui_attr_retrieve_int(component, other) != 0 || _ui_attr_retrieve_int(component, UI_ATTR_MIN_WIDTH) < 0)
        return 0;
    // The sub-tree is managed before the parent side is told about the child. A failure to manage
    // it is ignored; only the notification decides the result.
    if (_ui_krn_is_managed(component) == 0)
        (void)_ui_krn_manage_sub_tree(component);
    return _ui_krn_child_resized_notify(component);
}

int _ui_label_is_shown(db_handle component)
{
    // Without a button alignment there is no setting that could hide the label, so it counts as
    // shown.
    if (!_ui_genclass_holds(component, UI_ATTR_BUTTON_ALIGNMENT))
        return 1;
    db_handle menu = DB_HANDLE_ERROR;
    // The alignment is interpreted together with whether the component sits in a menu; the menu
    // handle itself is not used.
    const int32_t flags = _ui_krn_in_menu(component, &menu) != 0 ? UI_LABEL_IN_MENU : 0;
    int image = 0;
    int text = 0;
    int accelerator = 0;
    // All three parts are returned together, though only the text matters here. An alignment that
    // cannot be resolved counts as no label.
    if (_ui_label_get_parts(_ui_attr_retrieve_int(component, UI_ATTR_BUTTON_ALIGNMENT), flags, &image, &text,
                            &accelerator) < 0)
        return 0;
    return text != 0 ? 1 : 0;
}
