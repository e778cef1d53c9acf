// This module implements the TextArea's class record: the registration of
// its private attributes, class defaults, application attributes, array
// dependencies, operations and trail actions, the unchanged-value hook,
// the value forms of modify and inquire (String and WideString as Value,
// Value and RichValue rebuilt from the lines when stale), and the
// TextArea's destruction.
#include <algorithm>
#include <iterator>

#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_ftext.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trail_actions.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

namespace {

// Rows pair an attribute id with the underscore-prefixed name it is registered under. The
// UI_ATTR_LIST_END row ends the table, so new rows go above it.
const ui_krn_private_attr s_area_private_attrs[] = {
    {ATTR_TOKENISING, "_Tokenising"},
    {ATTR_CAN_DRAW, "_TextAreaCanDraw"},
    {ATTR_TEXTAREA_REDRAW, "_TextAreaRedraw"},
    {ATTR_VALUE_LENGTH, "_ValueLength"},
    {ATTR_INNER_SHADOW, "_ListInnerShadow"},
    {ATTR_HORZ_SPACING, "_HorzSpacing"},
    {ATTR_VERT_SPACING, "_VertSpacing"},
    {ATTR_TEXTAREA_FORMAT, "_TextAreaFormat"},
    {ATTR_VALUE_LENGTHS, "_ValueLengths"},
    {ATTR_VALUE_WIDTHS, "_ValueWidths"},
    {ATTR_VALUE_LINES, "_ValueLines"},
    {ATTR_VALUE_STYLES, "_ValueStyles"},
    {ATTR_CHANGE_LIST, "_ChangeList"},
    {ATTR_CARET_TIMER, "_CaretTimer"},
    {ATTR_UNDO_BUFFER, "_UndoBuffer"},
    {ATTR_DEPENDENT_DATA, "_DependentData"},
    {UI_ATTR_LIST_END, nullptr},
};

// Class defaults are held as intptr_t, so a wide string default travels as the address of its
// literal. The literal has static storage, which keeps that address valid for the whole run; a
// pointer to a temporary string would not do here.
intptr_t wide_default(const char16_t* text)
{
    return reinterpret_cast<intptr_t>(text);
}

// The line arrays live in the area record's store (see its header); their
// attributes stay absent.
const ui_attr_default s_area_class_defaults[] = {
    {ATTR_VALUE, wide_default(u"")}, {ATTR_RICH_VALUE, wide_default(u"")}, {ATTR_RICH_TEXT, 0},
    {ATTR_LABEL, wide_default(u"")}, {ATTR_HELP_TEXT, wide_default(u"")}, {ATTR_EDITABLE, 1},
    {ATTR_MAX_LEN, 32}, {ATTR_MATCH_LENGTH, 0}, {ATTR_MATCH_CASE, 1}, {ATTR_COMPLETE_MATCH, 0},
    {ATTR_COLUMNS, 16}, {ATTR_MIN_COLUMNS, 4}, {ATTR_MAX_COLUMNS, 0}, {ATTR_ROWS, 4}, {ATTR_MIN_ROWS, 1},
    {ATTR_SIZE_BY_CONTENTS, 0}, {ATTR_FIXED_WIDTH, 1}, {ATTR_FIXED_HEIGHT, 1}, {ATTR_SCROLL_BAR_POSITION, 9},
    {ATTR_SCROLL_BARS_WHEN_NEEDED, 0}, {ATTR_GRAVITY, 1}, {ATTR_READING_ORDER, 0}, {ATTR_CARET_VISIBLE, 1},
    {ATTR_SELECTION_VISIBLE, 0}, {ATTR_AUTO_HIGHLIGHT, 0}, {ATTR_AUTO_COPY, 0}, {ATTR_ACTIVATE_ON_RETURN, 0},
    {ATTR_ALLOW_RETURN, 1}, {ATTR_ALLOW_TAB, 1}, {ATTR_ALLOW_KBD_NAVIGATE, 1}, {ATTR_PASSWORD, 0},
    {ATTR_PASSWORD_CHAR, DEFAULT_PASSWORD_CHAR}, {ATTR_UNDO_BUFFER_SIZE, 1}, {ATTR_COMPRESS_UNDOS, 1},
    {ATTR_WRAP, 0}, {ATTR_TOKEN_START, 60}, {ATTR_TOKEN_END, 62}, {ATTR_TOKEN_LINK, 0}, {ATTR_LINK_COLOR, 42},
    {ATTR_LINK, text_default("")}, {ATTR_RESERVED_DELIMITERS, wide_default(u"")}, {ATTR_DECORATED, 1},
    {ATTR_ALLOW_MOUSE_WHEEL, 1}, {ATTR_MOUSE_INPUT, 1}, {ATTR_TRACKING, 0}, {ATTR_TEXT_CHANGED, 0},
    {ATTR_REDRAW, 1}, {ATTR_KEY_PRESSED, 0}, {ATTR_CARET_ROW, 0}, {ATTR_CARET_COLUMN, 0},
    {ATTR_SEL_ANCHOR_ROW, 0}, {ATTR_SEL_ANCHOR_COLUMN, 0}, {ATTR_CURSOR, text_default("UI ibeam cursor image")},
    {ATTR_FOREGROUND, 21}, {ATTR_BACKGROUND, 22}, {ATTR_SENSITIVE, 1}, {ATTR_AUTO_SENSITIVE, 0},
    {ATTR_VISIBLE, 1}, {ATTR_MAPPED, 0}, {ATTR_STYLE, text_default("")}, {ATTR_STYLE_AWARE, 0},
    {ATTR_FONT_CLASS, 0}, {ATTR_FONT_NAME, text_default("")}, {ATTR_FONT_STYLE, 0},
    {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)}, {ATTR_VALID_DROP_SITE, 1},
    {ATTR_VALID_DROP_TYPES, 0}, {ATTR_MODAL_OVERRIDE, 0}, {ATTR_USER_DATA, 0}, {ATTR_WIDTH_GROUP, 0},
    {ATTR_HEIGHT_GROUP, 0},
    // The arrays start empty; a TextArea's key holds only what its class
    // lists, so an array without an entry here could never be set.
    {ATTR_VALUES, 0}, {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0}, {ATTR_RESERVED_WORDS, 0},
    {ATTR_RESERVED_FG_COLORS, 0}, {ATTR_RESERVED_BG_COLORS, 0},
    // Not settable by applications.
    {ATTR_ATTACH_LEFT, 1}, {ATTR_ATTACH_RIGHT, 1}, {ATTR_ATTACH_TOP, 1}, {ATTR_ATTACH_BOTTOM, 1},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1}, {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_FONT, static_cast<int32_t>(UI_FONT_NONE)}, {ATTR_STYLE_ID, 0}, {ATTR_CHANGED, 0},
    {ATTR_VALUE_CHANGED, 0}, {ATTR_CARET_POS, 0}, {ATTR_SEL_ANCHOR_POS, 0}, {ATTR_HORZ_SCROLL, 0},
    {ATTR_VERT_SCROLL, 0}, {ATTR_LEFT_POS, 0}, {ATTR_RIGHT_POS, 0}, {ATTR_TOP_POS, 0}, {ATTR_BOTTOM_POS, 0},
    {ATTR_MAX_WIDTH, 0}, {ATTR_MAX_HEIGHT, 0}, {ATTR_LIST_ITEM_HEIGHT, 0}, {ATTR_HORZ_SCROLL_HEIGHT, 0},
    {ATTR_VERT_SCROLL_WIDTH, 0}, {ATTR_VISIBLE_LINES, 0}, {ATTR_LEFT_DECOR, 0}, {ATTR_TOP_DECOR, 0},
    {ATTR_RIGHT_DECOR, 0}, {ATTR_BOTTOM_DECOR, 0}, {ATTR_SHOWN, 0}, {ATTR_HIGHLIGHT, 0}, {ATTR_BANDING, 0},
    {ATTR_DISPLAY_FLAGS, 0}, {ATTR_INHERIT_POPUP_MENU, 0}, {ATTR_HORZ_SPACING, 2}, {ATTR_VERT_SPACING, 2},
    {ATTR_TOKENISING, 0}, {ATTR_CAN_DRAW, 0}, {ATTR_TEXTAREA_REDRAW, 0}, {ATTR_VALUE_LENGTH, 0},
    {ATTR_INNER_SHADOW, 0}, {ATTR_TEXTAREA_FORMAT, 0}, {ATTR_CARET_TIMER, 0}, {ATTR_UNDO_BUFFER, 0},
    {ATTR_DEPENDENT_DATA, 0}, {ATTR_CLASS_PARTS, 0},
    {UI_ATTR_END, 0},
};

// Some entries have no row in s_area_class_defaults: String, WideString, ReadOnly and the two
// activate command attributes. String and WideString are other forms of Value, and textarea_modify
// turns both into ATTR_VALUE before storing. ReadOnly gets the reaction written for Editable.
const int32_t s_area_appl_attrs[] = {
    ATTR_VALUE, ATTR_RICH_VALUE, ATTR_RICH_TEXT, ATTR_STRING, ATTR_WIDE_STRING, ATTR_LABEL, ATTR_HELP_TEXT,
    ATTR_EDITABLE, ATTR_READ_ONLY, ATTR_MAX_LEN, ATTR_VALUES, ATTR_MATCH_LENGTH, ATTR_MATCH_CASE,
    ATTR_COMPLETE_MATCH, ATTR_COLUMNS, ATTR_MIN_COLUMNS, ATTR_MAX_COLUMNS, ATTR_ROWS, ATTR_MIN_ROWS,
    ATTR_SIZE_BY_CONTENTS, ATTR_FIXED_WIDTH, ATTR_FIXED_HEIGHT, ATTR_SCROLL_BAR_POSITION,
    ATTR_SCROLL_BARS_WHEN_NEEDED, ATTR_GRAVITY, ATTR_READING_ORDER, ATTR_CARET_VISIBLE, ATTR_SELECTION_VISIBLE,
    ATTR_AUTO_HIGHLIGHT, ATTR_AUTO_COPY, ATTR_ACTIVATE_ON_RETURN, ATTR_ALLOW_RETURN, ATTR_ALLOW_TAB,
    ATTR_ALLOW_KBD_NAVIGATE, ATTR_PASSWORD, ATTR_PASSWORD_CHAR, ATTR_UNDO_BUFFER_SIZE, ATTR_COMPRESS_UNDOS,
    ATTR_WRAP, ATTR_SYMBOL_NAMES, ATTR_SYMBOL_IMAGES, ATTR_TOKEN_START, ATTR_TOKEN_END, ATTR_TOKEN_LINK,
    ATTR_LINK_COLOR, ATTR_LINK, ATTR_RESERVED_WORDS, ATTR_RESERVED_FG_COLORS, ATTR_RESERVED_BG_COLORS,
    ATTR_RESERVED_DELIMITERS, ATTR_DECORATED, ATTR_ALLOW_MOUSE_WHEEL, ATTR_MOUSE_INPUT, ATTR_TRACKING,
    ATTR_TEXT_CHANGED, ATTR_REDRAW, ATTR_KEY_PRESSED, ATTR_CARET_ROW, ATTR_CARET_COLUMN, ATTR_SEL_ANCHOR_ROW,
    ATTR_SEL_ANCHOR_COLUMN, ATTR_CURSOR, ATTR_FOREGROUND, ATTR_BACKGROUND,
    // The generic ones.
    ATTR_SENSITIVE, ATTR_AUTO_SENSITIVE, ATTR_VISIBLE, ATTR_MAPPED, ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_FONT_CLASS,
    ATTR_FONT_NAME, ATTR_FONT_STYLE, ATTR_FONT_SIZE, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES,
    ATTR_MODAL_OVERRIDE, ATTR_USER_DATA, ATTR_ACTIVATE_COMMAND, ATTR_ACTIVATE_COMMAND_ID, ATTR_WIDTH_GROUP,
    ATTR_HEIGHT_GROUP,
};
// The list has no end marker, so its size is its length. An attribute added or dropped without
// changing this number stops the build, which catches an accidental edit of the list.
static_assert(std::size(s_area_appl_attrs) == 82);

// Both colour arrays are tied to ReservedWords, the array whose entries they colour. A further
// array that runs alongside ReservedWords would need its own row.
const ui_krn_attr_dependency s_area_dependencies[] = {
    {ATTR_RESERVED_WORDS, ATTR_RESERVED_FG_COLORS, 1},
    {ATTR_RESERVED_WORDS, ATTR_RESERVED_BG_COLORS, 1},
};

const int32_t s_area_operations[] = {
    2049, 2050, 2252, 2046, 2253, 2173, 2048, 2047, 2096, 2254, 2094, 2095, 2090, 2091, 2291, 2290, 2293, 2292, 2097,
    2248, 2098, 2099, 2255, 2100, 2256, 2102, 2257, 2114, 2258, 2117, 2118, 2121, 2126, 2127, 2134, 2135, 2136,
};
static_assert(std::size(s_area_operations) == 37);

// This list is not part of the class record: get_methods registers it in a separate call with an
// explicit count, so it needs no end marker. UI_ACTION_LINK is also bound to ATTR_LINK there.
const int32_t s_area_trail_actions[] = {UI_ACTION_ACTIVATE, UI_ACTION_INPUT, UI_ACTION_KEY,      UI_ACTION_UPDATE,
                                        UI_ACTION_LINK,     UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT, UI_ACTION_MOVE,
                                        UI_ACTION_ARM,      UI_ACTION_FOCUS};

// ---- Value forms ------------------------------------------------------------------------------

int area_same_value(db_handle, int32_t attribute, const void*, int32_t)
{
    // The answer depends on the attribute alone; the new value is not compared, which is why the
    // other parameters are unnamed. RichValue is not among the three and gets 0 like the rest.
    return attribute == ATTR_VALUE || attribute == ATTR_STRING || attribute == ATTR_WIDE_STRING ? 1 : 0;
}

// A replacement recorded for undo and, while a mapkey is being defined,
// for the trail's change list.
void record_edit(db_handle area, const edit_record& edit)
{
    // The two records are independent. An edit with TEXTAREA_UNDO_NONE leaves no undo entry but
    // can still reach the change list below. TEXTAREA_UNDO_CHAIN makes the last argument true;
    // other modes that record pass false.
    if (edit.undo_mode != TEXTAREA_UNDO_NONE)
        record_undo(area, edit.start, edit.end, edit.removed, edit.inserted_length, edit.inserted,
                    edit.undo_mode == TEXTAREA_UNDO_CHAIN);
    // Both conditions must hold: trail output in state 2 and a mapkey being defined. The change
    // also carries the caret position after the edit, which the undo entry does not take.
    if (_ui_trail_output_enabled(area) == 2 && mapkey_definition_mode())
        record_change(area, edit.start, edit.end, edit.caret_after, edit.inserted, edit.inserted_length);
}

// Fits key_input to the two-argument form that editing_key_step holds, by fixing its last two
// arguments.
int editing_key(db_handle area, int32_t key_code)
{
    return key_input(area, key_code, true, nullptr);
}

int area_dock_notify(db_handle area, int32_t, int32_t)
{
    (void)call_row_slot(area_platform().dock_notify, area);
    // The result of the platform call is dropped and success returned, so a platform level that
    // fails, or does nothing, does not make the notification fail.
    return 0;
}

// ---- Life ---------------------------------------------------------------------------------------

int area_destroy(db_handle area)
{
    (void)textarea_unrealize(area);
    // The undo entries are not touched by textarea_unrealize, so they are freed here, while the
    // area record still exists.
    free_undo(area);
    // textarea_unrealize returns early for an area that is not realized, before it reaches its own
    // timer and drag calls. Repeating both here covers such an area before its record goes away.
    stop_caret_timer(area);
    stop_drag(area);
    // A null or empty cursor name means there is no image to release. The class default is a real
    // name, so an area that never set Cursor takes this path too.
    if (const char* cursor = text_or_null(area, ATTR_CURSOR); cursor != nullptr && cursor[0] != 0)
        (void)_ui_image_destroy_sysdep_by_name(cursor);
    (void)_ui_text_free_symbol_images(area);
    // freemem runs no destructor, so the record's destructor is called by hand first; otherwise
    // whatever its members own would leak. DependentData is then cleared so that no pointer to the
    // freed record stays on the area during the generic destroy.
    if (area_record* record = area_of(area)) {
        record->~area_record();
        freemem(record);
        (void)_ui_attr_modify_ptr(area, ATTR_DEPENDENT_DATA, nullptr);
    }
    // The generic destroy comes last because the steps above still read attributes of the area.
    // Its result is the one reported; failures of the earlier steps do not stop the destruction.
    return _ui_genclass_destroy(area);
}

} // namespace

// Registers the class data first and fills the method tables afterwards, so a -1 return leaves the
// slots in the tables as they came in. On entry the instance methods must still hold the
// superclass entries, because three of them are saved before being replaced.
int get_methods(db_handle class_key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* methods)
{
    static const char* const caller = "_ui_textarea_get_methods";
    static const comp::class_record record = {
        .private_attrs = s_area_private_attrs,
        .defaults = s_area_class_defaults,
        .application_attrs = s_area_appl_attrs,
        .dependencies = s_area_dependencies,
        .operations = s_area_operations,
    };
    if (comp::register_class_record(caller, class_key, record) != 0)
        return -1;
    (void)_ui_krn_trail_register_class_action_attr(KRN_CLASS_TEXT_AREA, UI_ACTION_LINK, ATTR_LINK);
    // The class must already have its record at this point, so this follows register_class_record.
    // The count is passed because the array has no end marker.
    if (_ui_krn_set_trail_actions(class_key, s_area_trail_actions,
                                  static_cast<int32_t>(std::size(s_area_trail_actions))) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to create class record", caller);
        return -1;
    }
    (void)class_methods;
    // These three must be saved before the same slots are overwritten further down. Saved later,
    // they would hold the TextArea's own methods, and a call meant for the superclass would come
    // back to the TextArea.
    superclass_do_operation() = methods->do_operation;
    superclass_write_trail() = methods->write_trail_data;
    superclass_read_trail() = methods->read_trail_data;
    // The four steps are set through shared accessors, so they serve the class as a whole and not
    // one area. Code that goes through an accessor reaches the functions named here without
    // calling them directly.
    record_edit_step() = record_edit;
    wrap_lines_step() = wrap_lines;
    editing_key_step() = editing_key;
    copy_step() = copy_selection;
    setup_methods->init_instance = textarea_setup;
    setup_methods->create_platform = textarea_create_instance;
    // Slots not assigned from here on keep the entry they arrived with, so behaviour that the
    // TextArea does not replace stays inherited.
    methods->same_value = area_same_value;
    // textarea_modify checks, converts and stores a value and then reacts to it.
    // textarea_modify_notify does no checking or converting and only runs the reactions, so a new
    // reaction belongs in textarea_post_modify, which both reach.
    methods->modify = textarea_modify;
    methods->modify_notify = textarea_modify_notify;
    methods->validate = textarea_validate;
    methods->inquire = textarea_inquire;
    methods->inquire_notify = textarea_inquire_notify;
    methods->pre_callback = textarea_pre_callback;
    methods->refresh_colors_flags = textarea_refresh_colors;
    methods->unmanage = textarea_unmanage;
    methods->do_operation = textarea_do_operation;
    methods->write_trail_data = write_trail;
    methods->read_trail_data = read_trail;
    methods->get_size = textarea_get_size;
    methods->resize = textarea_resize;
    // area_destroy unrealizes the area itself, so destroying does not depend on the unrealize slot
    // having been called before. A second unrealize finds the area not realized and returns 0.
    methods->destroy = area_destroy;
    methods->unrealize = textarea_unrealize;
    methods->set_focus = textarea_set_focus;
    methods->allow_event = textarea_allow_event;
    methods->dock_notify = area_dock_notify;
    methods->action_notify = textarea_action_notify;
    methods->mousewheel = textarea_mousewheel;
    methods->draw_foreground = textarea_draw_foreground;
    methods->parent_draw_background = textarea_parent_draw_background;
    return 0;
}

} // namespace textarea

// Entry point outside the namespace for the class registration. It passes on the result unchanged:
// 0 when the tables are filled, -1 when registration failed.
int _ui_textarea_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                             ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    return textarea::get_methods(class_key, class_methods, setup_methods, methods);
}
