// The superclass defaults and the class initialisation of every class.
#include "ui/kernel/krn_superclass.h"

#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_trail_actions.h"

namespace {

// The generic operations of every component (geometry, scaling, pointer,
// trail output, images, fonts, colours, popup menus, application actions,
// timers, trail actions) and the introspection operations.
const int32_t kSuperclassOperations[SUPERCLASS_OPERATION_COUNT] = {
    2005, // get_comp_screen_pos
    2348, // get_comp_screen_rect
    2155, // get_component_pos
    2003, // get_component_size
    2296, // get_component_rect
    2218, // get_component_min_size
    2157, // set_component_pos
    2158, // set_component_anchor_pos
    2156, // set_component_size
    2297, // set_component_rect
    2381, // scale_point_to_screen
    2382, // scale_size_to_screen
    2383, // scale_rect_to_screen
    2384, // scale_point_from_screen
    2385, // scale_size_from_screen
    2386, // scale_rect_from_screen
    2268, // get_screen_rect
    2142, // redraw_component
    2184, // set_cursor_pos
    2185, // move_cursor
    2250, // get_action_trail_output
    2251, // set_action_trail_output
    2249, // write_trail_action
    2298, // get_action_cmd_update
    2299, // set_action_cmd_update
    2267, // get_component_sysdep_image
    2294, // get_component_image
    2083, // get_sysdep_font
    2084, // get_sysdep_color
    2115, // get_sysdep_image
    2447, // get_formatted_text
    2448, // get_symbol_text
    2351, // add_popup_menu
    2352, // delete_popup_menu
    2365, // set_app_action
    2446, // app_action_is_set
    2247, // remove_app_action
    2216, // set_timer
    2369, // set_timer_action
    2089, // timer_is_set
    2217, // kill_timer
    2374, // get_timer_trail_output
    2375, // set_timer_trail_output
    2260, // set_trail_action
    2093, // trail_action_is_set
    2246, // remove_trail_action
    2262, // write_trail
    2261, // read_trail
    2370, // get_parent_classes
    2371, // is_parent_class
    2372, // get_child_classes
    2373, // is_child_class
    2181, // is_appl_attr
    2391, // is_modify_attr
    2392, // is_inquire_attr
    2354, // is_resource_attr
    2355, // get_attrs
    2356, // get_resource_attrs
    2357, // get_appl_attrs
    2362, // get_attr_name
    2380, // get_attr_from_name
    2363, // get_attr_type
    2364, // get_attr_size
    2395, // get_attr_hint
    2367, // get_attr_owner
    2366, // get_attr_dependencies
    2358, // get_operations
    2360, // is_operation
    2393, // get_operation_attrs
    2394, // is_operation_attr
    2359, // get_actions
    2361, // is_action
    2444, // get_action_name
    2445, // get_action_from_name
};

// The drop operations of classes that take part in drag and drop.
const int32_t kDropOperations[] = {
    2376, // get_drop_position
    2377, // get_drop_origin
    2378, // get_drop_corner
    2379, // get_drop_key
};

// A wide attribute needs a wide empty string. Being a namespace constant, it has an address that
// stays valid as long as the default tables that point to it.
constexpr char16_t kEmptyWide[] = u"";

// Packs a string's address into the integer slot of a default entry. Only the address is kept, so
// the string must outlive the table, as literals do.
int64_t text(const void* value)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
}

// Default tables are passed without a length, so the closing UI_ATTR_END entry is what stops the
// reader and must stay last.
const ui_attr_default kTrailDefaults[] = {
    {UI_ATTR_TIMER_TRAIL_LIST, 0},
    {UI_ATTR_TRAIL_NAME, text("")},
    {UI_ATTR_TRAIL_DATA, text(kEmptyWide)},
    {UI_ATTR_END, 0},
};

// Added only to classes that have help text but no rich text attribute of their own.
const ui_attr_default kRichTextDefaults[] = {
    {UI_ATTR_RICH_TEXT, 0},
    {UI_ATTR_END, 0},
};

// The delimiters are stored as character codes, 60 and 62, in the same integer slot that holds
// addresses for text attributes.
constexpr int64_t TOKEN_START_DEFAULT = '<';
constexpr int64_t TOKEN_END_DEFAULT = '>';

const ui_attr_default kSymbolDefaults[] = {
    {182, TOKEN_START_DEFAULT}, // _TokenStart
    {183, TOKEN_END_DEFAULT},   // _TokenEnd
    {UI_ATTR_SYMBOL_NAMES, 0},
    {UI_ATTR_SYMBOL_IMAGES, 0},
    {UI_ATTR_END, 0},
};

// Pairs the accelerator's text with its code, for classes that have an accelerator code but not
// yet this second one.
const ui_attr_default kMacAcceleratorDefaults[] = {
    {572, text(kEmptyWide)}, // MacAccelerator
    {UI_ATTR_MAC_ACCELERATOR_CODE, 0},
    {UI_ATTR_END, 0},
};

// Needed by drag sources only, while the table below goes to sources and drop sites alike.
const ui_attr_default kDragSourceDefaults[] = {
    {564, text("")}, // _DropDevice
    {565, text("")}, // _DropComponent
    {UI_ATTR_END, 0},
};

// Mixes narrow and wide empty strings, and each has to fit the type of its attribute.
const ui_attr_default kDragDefaults[] = {
    {156, 0},                // _DragType
    {342, text(kEmptyWide)}, // _DragText
    {418, 0},                // _DragFiles
    {419, text("")},         // _DragDevice
    {515, text("")},         // _DragComponent
    {UI_ATTR_END, 0},
};

// Trail actions that every class gets, whatever attributes it holds. The action lists below depend
// on what the class holds.
const int32_t kTimerAndTrail[] = {UI_ACTION_TIMER, UI_ACTION_TRAIL};
const int32_t kDragSourceActions[] = {UI_ACTION_DRAG, UI_ACTION_DRAG_OVER_NOTHING, UI_ACTION_DROP_OVER_NOTHING,
                                      UI_ACTION_DRAG_CANCELLED, UI_ACTION_DRAG_FINISHED};
const int32_t kDropSiteActions[] = {UI_ACTION_DRAG_ENTER, UI_ACTION_DRAG_OVER, UI_ACTION_DRAG_LEAVE, UI_ACTION_DROP};
const int32_t kHtmlActions[] = {UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT, UI_ACTION_HTML_ACTIVATE,
                                UI_ACTION_HTML_R_BUTTON_ARM};
// The attributes registered with the trail action, both of which come from the trail defaults
// added first in the class initialisation.
const int32_t kTrailActionAttrs[] = {UI_ATTR_TRAIL_NAME, UI_ATTR_TRAIL_DATA};

// Takes the length from the array's type, so a list can grow without a second number to keep in
// step. A plain pointer does not compile here.
template <size_t N>
constexpr int32_t count_of(const int32_t (&)[N])
{
    return static_cast<int32_t>(N);
}

// Asks the class as it is at the moment of the call, so the answer can change while the class
// initialisation is adding attributes.
bool class_holds(db_handle class_key, int32_t attribute)
{
    return krn_has_attr(class_key, attribute) != 0;
}

} // namespace

// Gives the table without its length; a caller pairs it with SUPERCLASS_OPERATION_COUNT.
const int32_t* superclass_operations()
{
    return kSuperclassOperations;
}

// Fills the three method records with the superclass's functions and registers the generic
// operations on the class. The class and setup records are overwritten whole, so a class has to
// put in its own methods after this call.
int superclass_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods)
{
    *class_methods = {
        .create_sub_component = superclass_create_sub_component,
        .init_resource = nullptr,
        .class_init = superclass_class_init,
    };
    *setup_methods = {};
    // Slots 7 (undo) and 18 (allow event) are not the superclass's: they keep
    // what the record held.
    KrnActionFn* const undo_callback = inst_methods->undo_callback;
    // Saved before the record is cleared on the next line, which would otherwise lose both.
    KrnAllowEventFn* const allow_event = inst_methods->allow_event;
    *inst_methods = {};
    inst_methods->undo_callback = undo_callback;
    inst_methods->allow_event = allow_event;
    inst_methods->modify = superclass_modify;
    inst_methods->inquire = superclass_inquire;
    inst_methods->destroy = superclass_destroy;
    inst_methods->do_operation = superclass_do_operation;
    // The two fill calls must follow the clearing above, or the slots they set would be wiped
    // again.
    superclass_fill_instance_slots(inst_methods);
    superclass_fill_callback_slots(inst_methods);
    // The array is declared with this same constant, so an initialiser list that is too short
    // still compiles and leaves zero ids at its end. Change the constant together with the list.
    _ui_krn_add_class_ops(class_key, kSuperclassOperations, SUPERCLASS_OPERATION_COUNT);
    return 0;
}

// Makes the sub-component by copying the class's record to a node of the given name under the
// owner. A failed copy is reported here and returned as DB_HANDLE_ERROR, so the caller has to
// check the handle.
db_handle superclass_create_sub_component(db_handle owner, const char* name, db_handle class_key, uint16_t keyclass)
{
    const db_handle copy = db_copy_node(owner, name, keyclass, class_key);
    if (copy == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy class_rec for class: %s, creating sub component: %s",
                    "superclass_create_sub_component", db_key_name(class_key), name);
    return copy;
}

int superclass_inquire(db_handle component, int32_t attribute, void* value, int32_t* count)
{
    // Only -1 counts as a failure; any other result of the generic inquire becomes 0.
    if (_ui_genclass_inquire(component, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", "superclass_inquire",
                    _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
        return -1;
    }
    return 0;
}

int superclass_modify(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    // Unlike the inquire, the result goes back to the caller unchanged, and only -1 is reported as
    // an error.
    const int result = _ui_genclass_modify(component, attribute, value, count, nullptr, nullptr, nullptr, nullptr);
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed modifying attribute %s of component: %s", "superclass_modify",
                    _ui_krn_attr_name(component, attribute), _ui_msg_component_path(component));
    return result;
}

int superclass_destroy(db_handle component)
{
    return _ui_genclass_destroy(component);
}

// Adds to a class what its own attributes call for, so those must be in place before this runs.
// Only a failure of the trail defaults makes it return -1; the results of the later additions are
// not looked at.
int superclass_class_init(db_handle class_key, int32_t class_id)
{
    if (_ui_attr_add_defaults(class_key, kTrailDefaults) != 0)
        return -1;
    (void)_ui_krn_trail_register_class_action_attr(class_id, UI_ACTION_TIMER, UI_ATTR_TRAIL_NAME);
    // A class that has already registered this action keeps its own set of attributes.
    if (!_ui_krn_valid_trail_action(class_id, UI_ACTION_TRAIL))
        (void)_ui_krn_trail_register_class_action(class_id, UI_ACTION_TRAIL, count_of(kTrailActionAttrs),
                                                  kTrailActionAttrs);
    _ui_krn_add_trail_actions(class_key, kTimerAndTrail, count_of(kTimerAndTrail));
    // Read once, since the two additions below both depend on help text and not on each other.
    const bool help_text = class_holds(class_key, UI_ATTR_HELP_TEXT);
    if (help_text && !class_holds(class_key, UI_ATTR_RICH_TEXT))
        (void)_ui_create_genclass_appl_class(class_key, kRichTextDefaults, 1);
    if (help_text && !class_holds(class_key, UI_ATTR_SYMBOL_NAMES))
        (void)_ui_create_genclass_appl_class(class_key, kSymbolDefaults, 1);
    // Asks again instead of reusing the test above, so the dependency is made both for classes
    // that had symbol names and for those that were just given them.
    if (class_holds(class_key, UI_ATTR_SYMBOL_NAMES))
        _ui_krn_add_attr_dependency(class_key, UI_ATTR_SYMBOL_NAMES, UI_ATTR_SYMBOL_IMAGES, 1);
    // Without the second test, a class that already defines the code would have the defaults added
    // over its own.
    if (class_holds(class_key, UI_ATTR_ACCELERATOR_CODE) && !class_holds(class_key, UI_ATTR_MAC_ACCELERATOR_CODE))
        (void)_ui_create_genclass_appl_class(class_key, kMacAcceleratorDefaults, 1);
    // Both answers are taken before any drag attribute is added, so the additions below cannot
    // influence them.
    const bool drag_source = class_holds(class_key, UI_ATTR_VALID_DRAG_SITE);
    const bool drop_site = class_holds(class_key, UI_ATTR_VALID_DROP_SITE);
    if (drag_source) {
        _ui_krn_add_trail_actions(class_key, kDragSourceActions, count_of(kDragSourceActions));
        (void)_ui_create_genclass_appl_class(class_key, kDragSourceDefaults, 1);
    }
    if (drop_site)
        _ui_krn_add_trail_actions(class_key, kDropSiteActions, count_of(kDropSiteActions));
    // One shared step for both roles, so a class that is drag source and drop site at once gets
    // these attributes and operations a single time.
    if (drag_source || drop_site) {
        (void)_ui_create_genclass_appl_class(class_key, kDragDefaults, 1);
        // The 4 is the length of kDropOperations and has to change with it.
        _ui_krn_add_class_ops(class_key, kDropOperations, 4);
    }
    // Independent of the drag and drop roles: the HTML actions go to any class that holds the HTML
    // action attribute.
    if (class_holds(class_key, UI_ATTR_HTML_ACTION))
        _ui_krn_add_trail_actions(class_key, kHtmlActions, count_of(kHtmlActions));
    return 0;
}
