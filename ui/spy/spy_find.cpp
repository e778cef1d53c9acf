// The component finder: its dialog, the fields it fills for what lies
// under the pointer, the drag of the Finder Tool with the menus it opens on
// the way, the check of a typed handle, and the tool's entries that run it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "coretools/services/ct_textorigin.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ids/loop_attr_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/db_value_access.h"
#include "ui/images/img_store.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/kernel/krn_device.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/internal/spy_bindings.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_find.h"
#include "ui/spy/spy_state_file.h"
#include "ui/spy/spy_views.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Attribute numbers passed to the ui_ calls and the database reads here. The value type a number
// implies must match the argument beside it in a ui_modify list, since those calls take plain
// variable arguments that the compiler does not check: a count and an array for the name lists,
// char16_t text for labels, char text for names.
enum : int32_t {
    FIND_ATTR_LABEL = 2,
    FIND_ATTR_VISIBLE = 3,
    FIND_ATTR_FOCUS = 29,
    FIND_ATTR_MAPPED = 43,
    FIND_ATTR_NAMES = 67,
    FIND_ATTR_LABELS = 68,
    FIND_ATTR_SELECTED_NAMES = 72,
    FIND_ATTR_TRACKING = 128,
    FIND_ATTR_DRAWING_WIDTH = 131,
    FIND_ATTR_DRAWING_HEIGHT = 132,
    FIND_ATTR_COMPONENT = 140,
    FIND_ATTR_POPUP_MENU = 207,
    FIND_ATTR_STRING = 250,
    FIND_ATTR_WIDE_STRING = 251,
    FIND_ATTR_PARENT_NAME = 283,
    FIND_ATTR_DRAG_CURSOR = 321,
    FIND_ATTR_POPUP_MENU_ID = 336,
    FIND_ATTR_TEXT_CHANGED = 364,
    FIND_ATTR_CHILD_MENU_ID = 432,
    FIND_ATTR_POPUP_ANCESTOR = 459,
    FIND_ATTR_SELECTED_NAME = 468,
    FIND_ATTR_REDRAW = 137,
    FIND_ATTR_SET = 31,
    FIND_ATTR_ACCELERATOR_CODE = 310,
    FIND_ATTR_VALUE = 15,
};

// Operation numbers for ui_do_operation. Each one fixes which arguments follow it and which of
// those are output pointers, so a number cannot be exchanged without changing its call as well.
enum : int32_t {
    FIND_OP_ICONIFY = 2011,
    FIND_OP_RESTORE = 2012,
    FIND_OP_MENU_POPUP = 2024,
    FIND_OP_MENU_CLOSE = 2025,
    FIND_OP_SHOW_DROP_DOWN = 2026,
    FIND_OP_ADD_COMPONENT = 2053,
    FIND_OP_CLEAR_AREA = 2055,
    FIND_OP_FILL_RECTS = 2064,
    FIND_OP_START_MOVE = 2079,
    FIND_OP_END_MOVE = 2080,
    FIND_OP_DELETE_COMPONENT = 2085,
    FIND_OP_ITEM_FROM_POSITION = 2101,
    FIND_OP_TARGET_INFO = 2147,
    FIND_OP_RUBBER_BAND = 2194,
    FIND_OP_DISPLAY_TEXT = 2309,
    FIND_OP_SET_CARET = 2090,
    FIND_OP_INSERT_RICH_TEXT = 2253,
};

constexpr const char* FIND_DESKTOP = "UI Desktop";
constexpr const char* FIND_RESOURCE = "uispy_find_tool";
constexpr int32_t FIND_BAND_STYLE = 2;
// find_on_move cancels and restarts the timer on each move, so menus open only once the pointer
// has rested on a component for this long.
constexpr int32_t FIND_MENU_REST_MS = 500;
// Written into a rectangle's x and y before its screen position is asked for. Finding it there
// afterwards means that no position was delivered.
constexpr int32_t FIND_UNUSED = -32768;

// The finder's dialog; both pages share the exit buttons.
const char kFindDefinition[] = R"((Dialog uispy_find_tool
  (Components (Tab tab layout text_layout) (PushButton ok) (PushButton cancel))
  (Resources (.Label "Find Component") (.DefaultButton "ok") (.AcceleratorCode 65536) (.RememberSize False)
    (.SizeBox True) (.DialogStyle 3) (ok.Label "OK") (cancel.Label "Cancel")
    (.Layout (Grid (Rows 1) (Cols 1 0) tab (Grid (Rows 0 0 1) (Cols 0) ok cancel)))))
(Layout layout
  (Components (TextArea intro) (Label tool_label) (DrawingArea tool) (CheckButton hide)
    (Label device_label) (OptionMenu device) (Label component_label) (OptionMenu component)
    (Label handle_label) (InputPanel handle) (Label item_label) (InputPanel item)
    (Label caption_label) (Label caption) (Label class_label) (Label class) (Label rect_label) (Label rect))
  (Resources (.Label "Component Finder")
    (intro.Value "Drag the Finder Tool over a component to select it, then release the mouse button. Or enter a component handle (in hexadecimal).")
    (intro.Editable False) (intro.Wrap True) (intro.ScrollBarPosition 6) (intro.Rows 3) (intro.Columns 40)
    (tool_label.Label "Finder Tool:") (hide.Label "Hi&de UI Spy")
    (device_label.Label "De&vice:") (device.InputType 0) (device.Editable True) (device.VisibleRows 8) (device.MatchLength 1)
    (component_label.Label "&Component:") (component.InputType 0) (component.Editable True) (component.VisibleRows 8) (component.MatchLength 1)
    (handle_label.Label "H&andle:") (handle.InputType 0) (handle.String "000000000000") (handle.AutoHighlight True) (handle.ActivateOnReturn False)
    (item_label.Label "&Item:") (item.InputType 0) (caption_label.Label "Caption:") (class_label.Label "Class:") (rect_label.Label "Rect:")
    (caption.Resizeable True) (caption.AttachLeft True) (class.Resizeable True) (class.AttachLeft True)
    (rect.Resizeable True) (rect.AttachLeft True)
    (.Layout (Grid (Rows 0 1) (Cols 1) intro
      (Grid (Rows 0 0 0 0 0 0 0 0) (Cols 0 1) tool_label (Grid (Rows 0) (Cols 0 1) tool hide)
        device_label device component_label component handle_label handle item_label item
        caption_label caption class_label class rect_label rect)))))
(Layout text_layout
  (Components (TextArea text_intro) (Label text_tool_label) (DrawingArea text_tool) (CheckButton text_hide)
    (Label text_device_label) (InputPanel text_device) (Label text_component_label) (InputPanel text_component)
    (Label text_handle_label) (InputPanel text_handle) (Label text_item_label) (InputPanel text_item)
    (Label text_label) (InputPanel text) (Label text_origin_label) (TextArea text_origin)
    (Label help_text_label) (InputPanel help_text) (Label help_text_origin_label) (TextArea help_text_origin)
    (Label text_class_label) (Label text_class) (Label text_rect_label) (Label text_rect))
  (Resources (.Label "Text Finder")
    (text_intro.Value "Drag the Finder Tool over a piece of text to select it, then release the mouse button.")
    (text_intro.Editable False) (text_intro.Wrap True) (text_intro.ScrollBarPosition 6) (text_intro.Rows 2) (text_intro.Columns 40)
    (text_tool_label.Label "Finder Tool:") (text_hide.Label "Hi&de UI Spy")
    (text_device_label.Label "Device:") (text_component_label.Label "Component:") (text_handle_label.Label "Handle:")
    (text_item_label.Label "Item:") (text_device.InputType 0) (text_component.InputType 0)
    (text_handle.InputType 0) (text_item.InputType 0) (text.InputType 1) (help_text.InputType 1) (text_label.Label "&Text:") (text_origin_label.Label "")
    (text_origin.RichText 2) (text_origin.Editable False) (text_origin.Rows 4)
    (help_text_label.Label "&HelpText:") (help_text_origin_label.Label "")
    (help_text_origin.RichText 2) (help_text_origin.Editable False) (help_text_origin.Rows 4)
    (text_class_label.Label "Class:") (text_rect_label.Label "Rect:") (text_class.Resizeable True)
    (text_class.AttachLeft True) (text_rect.Resizeable True) (text_rect.AttachLeft True)
    (.Layout (Grid (Rows 0 1) (Cols 1) text_intro
      (Grid (Rows 0 0 0 0 0 0 0 0 0 0 0 0) (Cols 0 1) text_tool_label (Grid (Rows 0) (Cols 0 1) text_tool text_hide)
        text_device_label text_device text_component_label text_component text_handle_label text_handle
        text_item_label text_item text_label text text_origin_label text_origin help_text_label help_text
        help_text_origin_label help_text_origin text_class_label text_class text_rect_label text_rect)))))
)";

// One run of the finder.
struct find_state {
    // 0 for the component page and 1 for the text page. It also decides whether the run can
    // deliver a result, as the text page returns no component.
    int text_mode = 0;
    std::string spy_device;    // the tool that runs the finder, "" for none
    std::string finder_device; // SPY_FINDER_DEVICE while the dialog exists, "" without one
    std::string device;
    std::string component;
    // The target of the last find_update, or the component accepted by find_on_exit when OK was
    // pressed. Callbacks write it and _ui_spy_find_tool reads it after the dialog has ended.
    db_handle handle = DB_HANDLE_ERROR;
    std::string item;
    // Tells "no item under the pointer" apart from an item whose name is empty. The item is handed
    // out only when this is set.
    bool has_item = false;
    int right_button = 0;
    ui_point position{};
    // The text's rectangle relative to its component, not to the screen. find_update adds the
    // component's screen origin before drawing, and compares this field to notice a move to
    // another piece of text.
    ui_rect text_rect{};
    // The pending rest timer, null when none is running. The timer callback clears it on firing,
    // so that a later cancel does not kill a timer that is already gone.
    void* menu_timer = nullptr;
    // Used as a stack: a menu opened from within another lies above it, and closing goes from the
    // back. For popups opened with the right button both halves of the pair are the menu.
    std::vector<std::pair<db_handle, db_handle>> opened_menus; // {component, menu}
    int result = 0;
};

// The run whose dialog is open, for its callbacks and a second request.
find_state* s_running = nullptr;

// Turns both an error key and a key without a name into an empty string, so callers can compare
// and copy the result without a null test.
std::string find_name(db_handle key)
{
    const char* name = key != DB_HANDLE_ERROR ? _ui_krn_get_name(key) : nullptr;
    return name != nullptr ? name : "";
}

// A device is looked up as a component of itself, under its own name. The same idiom finds a
// device's root in find_on_component_focus.
bool find_dialog_exists()
{
    return _ui_mgr_find_component(SPY_FINDER_DEVICE, SPY_FINDER_DEVICE) != DB_HANDLE_ERROR;
}

// Copies the value and then returns the toolkit's buffer through ui_free with the same attribute
// number. A failed inquiry gives an empty string, the same as an empty field.
std::string find_text_of(const char* component, int32_t attribute)
{
    char* value = nullptr;
    std::string text;
    if (ui_inquire(SPY_FINDER_DEVICE, component, attribute, &value) == 0 && value != nullptr)
        text = value;
    if (value != nullptr)
        (void)ui_free(attribute, value);
    return text;
}

// Reads the database directly instead of through ui_inquire, so nothing has to be freed. A missing
// component reads as 0.
int find_flag(const char* component, int32_t attribute)
{
    const db_handle key = _ui_mgr_find_component(SPY_FINDER_DEVICE, component);
    return key != DB_HANDLE_ERROR ? _ui_attr_retrieve_int(key, attribute) : 0;
}

void find_set_text(const char* component, int32_t attribute, const std::string& text)
{
    (void)ui_modify(SPY_FINDER_DEVICE, component, attribute, text.c_str());
}

void find_set_wide(const char* component, int32_t attribute, const std::u16string& text)
{
    (void)ui_modify(SPY_FINDER_DEVICE, component, attribute, text.c_str());
}

// Takes over a buffer allocated by the toolkit: the caller must not use the pointer afterwards. A
// null pointer gives an empty string.
std::u16string find_owned_wide(char16_t* text)
{
    std::u16string copy = text != nullptr ? std::u16string(text) : std::u16string();
    freemem(text);
    return copy;
}

// The target of the names: none in the finder or the tool itself.
db_handle find_target(const find_state& state)
{
    // Callers clear the device or component name to say that there is no target, and an empty name
    // stops here before any lookup. Refusing the finder's and the tool's own devices keeps a drag
    // across their windows from selecting their parts.
    if (state.device.empty() || state.component.empty() ||
        (!state.finder_device.empty() && state.device == state.finder_device) ||
        (!state.spy_device.empty() && state.device == state.spy_device))
        return DB_HANDLE_ERROR;
    return _ui_mgr_find_component(state.device.c_str(), state.component.c_str());
}

// Fills the rich text area with where each marked piece of text came from.
void find_show_origins(const char* area, const std::u16string& text)
{
    (void)ui_modify(SPY_FINDER_DEVICE, area, FIND_ATTR_REDRAW, 0);
    (void)ui_modify(SPY_FINDER_DEVICE, area, FIND_ATTR_VALUE, u"");
    bool first = true;
    // Walks the markers from left to right. Each search starts behind the marker just handled;
    // starting at the marker itself would find the same one forever. A marker whose entry or data
    // cannot be read is passed over, and the walk goes on.
    for (const char16_t* at = text_origin_find_marker(text.c_str()); at != nullptr;
         at = text_origin_find_marker(text_origin_skip_marker(at))) {
        int32_t index = TEXT_ORIGIN_NONE;
        const int32_t kind = text_origin_get_index(at, &index);
        const char16_t* recorded = nullptr;
        const void* data = nullptr;
        const void* second = nullptr;
        if (kind < 0 || text_origin_get_entry(index, &recorded) < 0 ||
            text_origin_get_info(index, &data, &second) < 0 || data == nullptr)
            continue;
        // The recorded text begins with its own marker, which is skipped before showing. Only this
        // text is escaped: the heading built below carries real bold tags that the rich text area
        // has to interpret.
        std::u16string body = _ui_spy_escape_wide(recorded != nullptr ? text_origin_skip_marker(recorded) : u"");
        std::string head;
        char number[32];
        switch (kind) {
        case TEXT_ORIGIN_RESOURCE:
            // With two pieces of data the first is the resource file and the second the resource's
            // name. With one, that one is the resource's name.
            head = second != nullptr ? std::string("<b>ResFile: ") + static_cast<const char*>(data) +
                                           "\nResID: " + static_cast<const char*>(second) + "</b>\n"
                                     : std::string("<b>ResID: ") + static_cast<const char*>(data) + "</b>\n";
            break;
        case TEXT_ORIGIN_MESSAGE_KEY:
            head = std::string("<b>Msg: ") + static_cast<const char*>(data) + "</b>\n";
            break;
        case TEXT_ORIGIN_MESSAGE_HANDLE:
            // Here the data pointer is not an address but the message number itself, so it is
            // converted and never dereferenced. A value of 0x12AB is shown as "MsgId: 0x12ABL"
            // apart from the case of the digits, which %x prints small.
            std::snprintf(number, sizeof number, "%xL", static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
            head = std::string("<b>MsgId: 0x") + number + "</b>\n";
            break;
        case 3:
            head = std::string("<b>Menu: ") + static_cast<const char*>(data) + "</b>\n";
            break;
        default:
            head = std::string("<b>InternalMsg: ") + static_cast<const char*>(data) + "</b>\n";
            break;
        }
        // Each block ends in a newline, and every block but the first also begins with one, which
        // leaves a blank line between two origins and none at the top. The caret goes to -1 before
        // each insertion so that blocks follow one another, and back to 0 once all are in.
        std::u16string block = (first ? u"" : u"\n") + typed_value::widened(head) + body + u"\n";
        first = false;
        (void)ui_do_operation(SPY_FINDER_DEVICE, area, FIND_OP_SET_CARET, -1);
        (void)ui_do_operation(SPY_FINDER_DEVICE, area, FIND_OP_INSERT_RICH_TEXT, block.c_str());
    }
    (void)ui_do_operation(SPY_FINDER_DEVICE, area, FIND_OP_SET_CARET, 0);
    (void)ui_modify(SPY_FINDER_DEVICE, area, FIND_ATTR_REDRAW, 1);
}

// The second corner is origin plus size, so it lies just outside the rectangle: x 10, y 20, width
// 100 and height 30 give "(10, 20)-(110, 50) 100x30". Six numbers of at most 11 characters each
// and the punctuation fit in the buffer.
std::string find_rect_text(const ui_rect& rect)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%d, %d)-(%d, %d) %dx%d", rect.x, rect.y, rect.x + rect.width,
                  rect.y + rect.height, rect.width, rect.height);
    return text;
}

// Expects screen coordinates, because the band is drawn on the desktop and not in the target's
// device. The local copy gives the call a pointer to data that is not const.
void find_band(const ui_rect& rect)
{
    ui_rect band = rect;
    (void)ui_do_operation(FIND_DESKTOP, FIND_DESKTOP, FIND_OP_RUBBER_BAND, &band, FIND_BAND_STYLE);
}

// Computes the target, its item and texts, and rewrites the fields unless
// nothing changed since previous; with draw a band goes round the target.
void find_update(const find_state* previous, find_state* state, bool draw)
{
    // The work runs in a fixed order: find the target, ask for its item and text, compare with
    // previous, and only then build strings, fill fields and draw. Callers set device, component
    // and position first; handle, item and text_rect are results. A null previous forces the full
    // rewrite.
    const db_handle target = find_target(*state);
    std::string item;
    bool has_item = false;
    if (target != DB_HANDLE_ERROR) {
        char* name = nullptr;
        ui_point position = state->position;
        // The position matters only for components that hold items. If the call fails or names
        // nothing, has_item stays false; the returned name is copied and then released in either
        // case.
        if (ui_do_operation(state->device.c_str(), state->component.c_str(), FIND_OP_ITEM_FROM_POSITION, &position,
                            &name) == 0 &&
            name != nullptr) {
            item = name;
            has_item = true;
        }
        freemem(name);
    }
    ui_rect text_rect{};
    std::u16string text;
    std::u16string help;
    if (state->text_mode != 0 && target != DB_HANDLE_ERROR) {
        char16_t* shown = nullptr;
        char16_t* help_shown = nullptr;
        ui_point position = state->position;
        (void)ui_do_operation(state->device.c_str(), state->component.c_str(), FIND_OP_DISPLAY_TEXT, &position,
                              &text_rect, &shown, &help_shown);
        // Without any text the rectangle has no meaning. Resetting it to zeros makes two such
        // positions compare equal below, so moving over an empty part does not rewrite the fields.
        if (shown == nullptr && help_shown == nullptr)
            text_rect = {};
        text = find_owned_wide(shown);
        help = find_owned_wide(help_shown);
    }
    // Stops the fields and the band from being redone on every pointer move within one target. The
    // text page also compares the rectangle, because one component can show several pieces of
    // text. The item needs no storing on this path, as it equals the previous one.
    if (previous != nullptr && previous->handle == target && previous->has_item == has_item &&
        previous->item == item &&
        (state->text_mode == 0 || (std::memcmp(&previous->text_rect, &text_rect, sizeof text_rect) == 0))) {
        state->handle = target;
        return;
    }
    state->text_rect = text_rect;
    state->handle = target;
    std::string handle_text;
    std::u16string caption;
    std::string class_name;
    std::string rect_text;
    ui_rect band{};
    bool have_band = false;
    bool empty_all = target == DB_HANDLE_ERROR;
    if (target != DB_HANDLE_ERROR) {
        char number[16];
        // Eight hexadecimal digits with leading zeros, so 0x1A2B becomes "00001A2B".
        // find_handle_of reads the same form back when OK is pressed without any edits.
        std::snprintf(number, sizeof number, "%08X", static_cast<unsigned>(target));
        handle_text = number;
        // Not every component type has a label. Asking first avoids an inquiry for an attribute
        // the type does not know, and leaves the caption empty.
        if (_ui_krn_appl_attr_is_valid(target, FIND_ATTR_LABEL) != 0) {
            char16_t* label = nullptr;
            if (ui_inquire(state->device.c_str(), state->component.c_str(), FIND_ATTR_LABEL, &label) == 0 &&
                label != nullptr) {
                caption = _ui_spy_escape_wide(label);
                (void)ui_free(FIND_ATTR_LABEL, label);
            }
        }
        const char* type = _ui_krn_get_type_name(target);
        class_name = type != nullptr ? type : "";
        // Without a dialog to fill or a band to draw no rectangle is needed.
        ui_rect screen{FIND_UNUSED, FIND_UNUSED, 0, 0};
        if (draw || !state->finder_device.empty())
            (void)ui_do_operation(state->device.c_str(), state->component.c_str(), UI_OP_GET_COMP_SCREEN_RECT,
                                  &screen);
        if (state->text_mode == 0) {
            // A component may have zero width or height and still be selected, so only negative
            // sizes and an undelivered position are refused. In that case the handle and class are
            // shown without a rectangle.
            if (screen.x != FIND_UNUSED && screen.y != FIND_UNUSED && screen.width >= 0 && screen.height >= 0) {
                band = screen;
                have_band = true;
            }
        } else if (screen.x == FIND_UNUSED || text_rect.width < 1 || text_rect.height < 1) {
            // On the text page a component without visible text counts as nothing found, and all
            // fields go blank. state->handle keeps the component all the same, so find_on_move
            // still starts the menu timer over a component that merely opens a menu.
            empty_all = true;
        } else {
            // Moves the text's rectangle from component to screen coordinates: a component at
            // (200, 100) with text at (5, 8) sized 40x12 gives a band at (205, 108) of 40x12.
            band = {screen.x + text_rect.x, screen.y + text_rect.y, text_rect.width, text_rect.height};
            have_band = true;
        }
        if (have_band)
            rect_text = find_rect_text(band);
    }
    if (empty_all) {
        handle_text.clear();
        caption.clear();
        class_name.clear();
        rect_text.clear();
        text.clear();
        help.clear();
        have_band = false;
    }
    // A silent lookup has an empty finder_device and skips all field writing. The second test
    // covers a dialog that is named in the state but does not exist at the moment.
    if (!state->finder_device.empty() && find_dialog_exists()) {
        const std::string device = empty_all ? "" : state->device;
        const std::string component = empty_all ? "" : state->component;
        const std::string shown_item = empty_all ? "" : item;
        // Both pages are filled whichever one runs the drag, so changing tabs shows the same
        // target.
        for (const char* field : {"device", "text_device"})
            find_set_text(field, FIND_ATTR_STRING, device);
        for (const char* field : {"component", "text_component"})
            find_set_text(field, FIND_ATTR_STRING, component);
        for (const char* field : {"handle", "text_handle"})
            find_set_text(field, FIND_ATTR_STRING, handle_text);
        for (const char* field : {"item", "text_item"})
            find_set_text(field, FIND_ATTR_STRING, shown_item);
        find_set_wide("caption", FIND_ATTR_LABEL, caption);
        find_set_wide("text", FIND_ATTR_WIDE_STRING, _ui_spy_escape_wide(text));
        find_set_wide("help_text", FIND_ATTR_WIDE_STRING, _ui_spy_escape_wide(help));
        for (const char* field : {"class", "text_class"})
            find_set_wide(field, FIND_ATTR_LABEL, typed_value::widened(class_name));
        for (const char* field : {"rect", "text_rect"})
            find_set_wide(field, FIND_ATTR_LABEL, typed_value::widened(rect_text));
        if (state->text_mode != 0) {
            find_show_origins("text_origin", text);
            find_show_origins("help_text_origin", help);
        }
    }
    if (draw && have_band)
        find_band(band);
    state->item = item;
    state->has_item = has_item;
}

// During a drag the cursor image travels with the pointer, so find_on_press repaints the box
// without it and find_on_drop puts it back. If either hot spot cannot be read, the box shows the
// tool image alone.
void find_draw_tool(const char* box, bool with_cursor)
{
    (void)_ui_spy_draw_image_at(SPY_FINDER_DEVICE, box, SPY_FINDER_TOOL_IMAGE, 0, 0);
    if (!with_cursor)
        return;
    // The flags select which fields the query fills. The cursor is then placed so that both hot
    // spots meet: with the tool's at (16, 16) and the cursor's at (5, 3) it is drawn at (11, 13).
    ui_image_info tool{};
    ui_image_info cursor{};
    tool.flags = UI_IMGINFO_HOTSPOT;
    cursor.flags = UI_IMGINFO_HOTSPOT;
    if (imgstore::GetImageInfo(SPY_FINDER_TOOL_IMAGE, &tool, nullptr) != 0 || imgstore::GetImageInfo(SPY_FINDER_CURSOR_IMAGE, &cursor, nullptr) != 0)
        return;
    (void)_ui_spy_draw_image_at(SPY_FINDER_DEVICE, box, SPY_FINDER_CURSOR_IMAGE, tool.hot_x - cursor.hot_x,
                                tool.hot_y - cursor.hot_y);
}

// ---- Menus opened on the way --------------------------------------------------

int32_t find_int(db_handle key, int32_t attribute, int32_t otherwise)
{
    // The read goes into a buffer of eight bytes, of which the first four are taken as the number.
    // A read that returns 0 means no value, and the caller's substitute is returned.
    unsigned char value[8] = {};
    if (db_read_value(key, attribute, value) == 0)
        return otherwise;
    int32_t number = 0;
    std::memcpy(&number, value, sizeof number);
    return number;
}

// Opening depends on the component's type. A menu bar opens a pane when that pane's name becomes
// its only selected name, and closes it when the selection is emptied. An option menu and all
// other types are opened and closed by an operation on the component itself, which makes no use of
// the menu argument.
void find_open_menu(db_handle component, db_handle menu, bool open)
{
    const char* class_name = _ui_krn_get_type_name(component);
    const std::string device = find_name(_ui_krn_get_device(component));
    const std::string name = find_name(component);
    const std::string kind = class_name != nullptr ? class_name : "";
    if (kind == "MenuBar") {
        const std::string pane = find_name(menu);
        const char* names[] = {pane.c_str()};
        (void)ui_modify(device.c_str(), name.c_str(), FIND_ATTR_SELECTED_NAMES, open ? 1 : 0,
                        open ? static_cast<const char* const*>(names) : static_cast<const char* const*>(nullptr));
    } else if (kind == "OptionMenu") {
        (void)ui_do_operation(device.c_str(), name.c_str(), open ? FIND_OP_SHOW_DROP_DOWN : FIND_OP_MENU_CLOSE);
    } else {
        (void)ui_do_operation(device.c_str(), name.c_str(), open ? FIND_OP_MENU_POPUP : FIND_OP_MENU_CLOSE);
    }
}

void find_fill_rects()
{
    (void)ui_do_operation(FIND_DESKTOP, FIND_DESKTOP, FIND_OP_FILL_RECTS, nullptr, -1);
}

// The popup menu of the target or of the nearest ancestor it inherits
// one from.
db_handle find_popup_of(db_handle target)
{
    // Each level is examined before the test for the device, so a popup menu set on the device
    // itself is still found. The walk ends there and does not go on into a parent device.
    for (db_handle at = target; at != DB_HANDLE_ERROR && db_is_key_handle(at) != 0; at = _ui_krn_get_parent(at)) {
        const int32_t menu = find_int(at, FIND_ATTR_POPUP_MENU_ID, static_cast<int32_t>(DB_HANDLE_ERROR));
        if (static_cast<db_handle>(menu) != DB_HANDLE_ERROR && db_is_key_handle(static_cast<db_handle>(menu)) != 0)
            return static_cast<db_handle>(menu);
        if (at == _ui_krn_get_device(at))
            break;
    }
    return DB_HANDLE_ERROR;
}

// Brings the opened menus in line with what lies under the pointer. First it works out which menu
// should open and which must stay, then it closes from the top of the stack, then it opens at most
// one. With open false both stay unset, so everything the drag opened is closed.
void find_track_menus(find_state* state, bool open)
{
    const db_handle target = find_target(*state);
    db_handle to_open = DB_HANDLE_ERROR;
    db_handle keep = DB_HANDLE_ERROR;
    if (open && target != DB_HANDLE_ERROR) {
        const char* class_name = _ui_krn_get_type_name(target);
        const std::string kind = class_name != nullptr ? class_name : "";
        // A right button drag looks for popup menus only. With the left button a cascade button
        // leads to its child menu, and a menu bar to the pane named by the item under the pointer.
        // An option menu drops down only on the text page, where its entries are text to be found.
        if (state->right_button != 0) {
            to_open = find_popup_of(target);
        } else if (kind == "CascadeButton") {
            to_open = static_cast<db_handle>(find_int(target, FIND_ATTR_CHILD_MENU_ID, static_cast<int32_t>(DB_HANDLE_ERROR)));
        } else if (kind == "MenuBar" && state->has_item) {
            to_open = _ui_mgr_find_component(state->device.c_str(), state->item.c_str());
        } else if (kind == "OptionMenu" && state->text_mode != 0) {
            to_open = target;
        }
        // The menu that contains the target. It stops the closing loop, so a pointer moving inside
        // an opened menu does not close it.
        keep = static_cast<db_handle>(find_int(target, FIND_ATTR_POPUP_ANCESTOR, static_cast<int32_t>(DB_HANDLE_ERROR)));
    }
    bool changed = false;
    // With menus A and B opened in that order, resting on an entry of A closes B and stops at A.
    // Resting outside both closes B and then A, so a submenu never outlives its parent here.
    while (!state->opened_menus.empty()) {
        const auto [component, menu] = state->opened_menus.back();
        if ((to_open != DB_HANDLE_ERROR && menu == to_open) || (keep != DB_HANDLE_ERROR && menu == keep))
            break;
        if (!changed)
            find_fill_rects();
        changed = true;
        // A component may have been destroyed while its menu was open. It is then not called any
        // more, but its entry still leaves the stack, or the loop would not end.
        if (db_is_key_handle(component) != 0)
            find_open_menu(component, menu, false);
        state->opened_menus.pop_back();
    }
    // The menu may already be open on top of the stack, as when the pointer rests twice on the
    // same cascade button. It is neither opened nor recorded again then.
    if (to_open != DB_HANDLE_ERROR && db_is_key_handle(to_open) != 0 &&
        (state->opened_menus.empty() || state->opened_menus.back().second != to_open)) {
        if (!changed)
            find_fill_rects();
        changed = true;
        // A popup menu is opened by an operation on the menu itself, the other kinds by one on the
        // component under the pointer. The pair is recorded in the same form so that closing
        // addresses the same component.
        const db_handle opener = state->right_button != 0 ? to_open : target;
        find_open_menu(opener, to_open, true);
        state->opened_menus.emplace_back(opener, to_open);
    }
    if (changed)
        find_fill_rects();
}

// The timer takes no data, so the run is found through s_running. The pointer is cleared before
// the menus are touched, since this timer has already fired.
int find_on_menu_timer(intptr_t, intptr_t)
{
    if (s_running != nullptr) {
        s_running->menu_timer = nullptr;
        find_track_menus(s_running, true);
    }
    return 0;
}

// May be called at any time and repeatedly, as the pointer is null afterwards. A drop and the end
// of the dialog both need it, otherwise a menu could open after the drag is over.
void find_cancel_menu_timer(find_state* state)
{
    if (state->menu_timer != nullptr)
        (void)ui_kill_timer(state->menu_timer);
    state->menu_timer = nullptr;
}

// ---- The drag ----------------------------------------------------------------------

int find_on_move(intptr_t, intptr_t)
{
    find_state* state = s_running;
    if (state == nullptr)
        return 0;
    // The timer stops before the target changes, so a menu is not opened for a component the
    // pointer has just left.
    find_cancel_menu_timer(state);
    const char* device = nullptr;
    const char* component = nullptr;
    ui_point position{};
    // A full copy, taken before the names and position are overwritten. find_update compares its
    // new findings with the handle, item and text rectangle in this copy.
    const find_state before = *state;
    if (ui_do_operation(SPY_FINDER_DEVICE, "shadow", FIND_OP_TARGET_INFO, &device, &component, &position) == 0) {
        state->device = device != nullptr ? device : "";
        state->component = component != nullptr ? component : "";
        state->position = position;
    } else {
        state->device.clear();
        state->component.clear();
    }
    find_update(&before, state, true);
    // Also reached when find_update returned early for an unchanged target, so every move over a
    // component begins a new rest period.
    if (state->handle != DB_HANDLE_ERROR)
        state->menu_timer = ui_set_timer(FIND_MENU_REST_MS, find_on_menu_timer, 0, 0);
    return 0;
}

int find_on_drop(intptr_t, intptr_t)
{
    // Bound both to the release of the button and to the loss of the grab, so it can be called
    // twice for one drag. The first call deletes the shadow, and a later one returns because the
    // shadow is missing.
    find_state* state = s_running;
    if (state == nullptr || _ui_mgr_find_component(SPY_FINDER_DEVICE, "shadow") == DB_HANDLE_ERROR)
        return 0;
    find_cancel_menu_timer(state);
    const char* device = nullptr;
    const char* component = nullptr;
    (void)ui_do_operation(SPY_FINDER_DEVICE, "shadow", FIND_OP_END_MOVE, &device, &component, nullptr, nullptr);
    // The press stored the name of the drawing area in the shadow. It has to be read before the
    // shadow is deleted, because the tool image is drawn back into that area at the end.
    const std::string tool = find_text_of("shadow", FIND_ATTR_COMPONENT);
    (void)ui_modify(SPY_FINDER_DEVICE, "shadow", FIND_ATTR_COMPONENT, "");
    (void)ui_do_operation(SPY_FINDER_DEVICE, SPY_FINDER_DEVICE, FIND_OP_DELETE_COMPONENT, "shadow");
    (void)ui_do_operation(FIND_DESKTOP, FIND_DESKTOP, FIND_OP_CLEAR_AREA);
    find_track_menus(state, false);
    // Clearing the desktop and closing the menus comes first, then the band is drawn afresh round
    // the final component. The null previous forces this although the target has not changed. The
    // text page keeps the fields from the last move.
    if (state->text_mode == 0)
        find_update(nullptr, state, true);
    const db_handle target = find_target(*state);
    // Replaces the names reported by the drag with those of the key actually found. If nothing
    // valid lies under the pointer, both become empty and find_target yields no target from then
    // on.
    state->device = target != DB_HANDLE_ERROR ? find_name(_ui_krn_get_device(target)) : "";
    state->component = target != DB_HANDLE_ERROR ? find_name(target) : "";
    find_draw_tool(tool.empty() ? (state->text_mode != 0 ? "text_tool" : "tool") : tool.c_str(), true);
    return 0;
}

// Starts a drag by adding a temporary "Shadow" component that receives the pointer moves. An
// existing shadow means that a drag is already running, as when the second button is pressed
// during the first one's drag.
int find_on_press(intptr_t right, intptr_t)
{
    find_state* state = s_running;
    if (state == nullptr || _ui_mgr_find_component(SPY_FINDER_DEVICE, "shadow") != DB_HANDLE_ERROR)
        return 0;
    const char* box = state->text_mode != 0 ? "text_tool" : "tool";
    (void)ui_do_operation(SPY_FINDER_DEVICE, box, FIND_OP_CLEAR_AREA);
    find_draw_tool(box, false);
    // Empty names make find_update find no target, which blanks the fields before the drag reports
    // its first component.
    state->device.clear();
    state->component.clear();
    find_update(nullptr, state, false);
    // Decides which menus find_track_menus opens during this drag and which button's release ends
    // it. The handlers are set before the move starts, so its first event already finds them.
    state->right_button = right != 0 ? 1 : 0;
    if (ui_do_operation(SPY_FINDER_DEVICE, SPY_FINDER_DEVICE, FIND_OP_ADD_COMPONENT, "shadow", "Shadow",
                        FIND_ATTR_TRACKING, 0, FIND_ATTR_DRAG_CURSOR, SPY_FINDER_CURSOR_IMAGE, FIND_ATTR_COMPONENT,
                        box) != 0)
        return 0;
    (void)ui_set_action(SPY_FINDER_DEVICE, "shadow", UI_ACTION_MOVE, find_on_move, 0, 0);
    (void)ui_set_action(SPY_FINDER_DEVICE, "shadow", right != 0 ? UI_ACTION_R_BUTTON_DISARM : UI_ACTION_L_BUTTON_DISARM,
                        find_on_drop, 0, 0);
    (void)ui_set_action(SPY_FINDER_DEVICE, "shadow", UI_ACTION_GRAB_REMOVED, find_on_drop, 0, 0);
    (void)ui_do_operation(SPY_FINDER_DEVICE, "shadow", FIND_OP_START_MOVE);
    return 0;
}

// ---- Field edits and leaving ---------------------------------------------------------------

bool find_sorted_before(const std::string& a, const std::string& b)
{
    // Orders without regard to case, a shorter name before a longer one that begins with it, and
    // settles names equal but for case by their bytes: "Tab", "tab", "table". That last step gives
    // distinct names a definite order. The cast to unsigned char is needed because tolower is
    // undefined for other negative values.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Sets names and labels in one call with the same count, so entry i of one list belongs to entry i
// of the other. The list is taken by value because it is sorted here.
void find_fill_list(const char* field, std::vector<std::string> names)
{
    std::sort(names.begin(), names.end(), find_sorted_before);
    std::vector<const char*> narrow;
    std::vector<std::u16string> wide;
    for (const std::string& name : names) {
        narrow.push_back(name.c_str());
        wide.push_back(typed_value::widened(name));
    }
    // The label pointers are collected only after the wide list is complete. Growing that vector
    // moves its strings, and a short string keeps its characters inside the object, so a pointer
    // taken earlier could dangle.
    std::vector<const char16_t*> labels;
    for (const std::u16string& label : wide)
        labels.push_back(label.c_str());
    const int32_t count = static_cast<int32_t>(names.size());
    (void)ui_modify(SPY_FINDER_DEVICE, field, FIND_ATTR_NAMES, count, narrow.data(), FIND_ATTR_LABELS, count,
                    labels.data());
}

// The list is rebuilt each time the field gets the focus, so it follows devices that come and go
// while the dialog is open. It leaves out the two devices find_target refuses.
int find_on_device_focus(intptr_t, intptr_t)
{
    std::vector<std::string> names;
    for (db_handle device = _ui_krn_first_device(); device != DB_HANDLE_ERROR; device = _ui_krn_next_device(device)) {
        const std::string name = find_name(device);
        if (name.empty() || name == SPY_FINDER_DEVICE || (s_running != nullptr && name == s_running->spy_device))
            continue;
        names.push_back(name);
    }
    find_fill_list("device", std::move(names));
    return 0;
}

// Lists each component ahead of its own descendants, to any depth. The block of children belongs
// to the caller and is released only after the recursion has used it.
void find_collect_children(db_handle component, std::vector<std::string>* names)
{
    db_handle* children = nullptr;
    const int32_t count = krn_child_list_block(component, &children);
    for (int32_t i = 0; i < count; ++i) {
        names->push_back(find_name(children[i]));
        find_collect_children(children[i], names);
    }
    freemem(children);
}

// Works from the text in the device field, not from the run's state, so a device just typed is
// listed at once. The device itself comes first before sorting, because it is a component too. An
// unknown device gives an empty list.
int find_on_component_focus(intptr_t, intptr_t)
{
    std::vector<std::string> names;
    const std::string device = find_text_of("device", FIND_ATTR_STRING);
    const db_handle key = device.empty() ? DB_HANDLE_ERROR : _ui_mgr_find_component(device.c_str(), device.c_str());
    if (key != DB_HANDLE_ERROR) {
        names.push_back(device);
        find_collect_children(key, &names);
    }
    find_fill_list("component", std::move(names));
    return 0;
}

// Takes the typed or chosen names as a new target and fills the other fields from it, without a
// band. Afterwards the state holds the names of the key found, or empty names when the pair does
// not exist.
int find_on_component_select(intptr_t, intptr_t)
{
    find_state* state = s_running;
    if (state == nullptr)
        return 0;
    state->device = find_text_of("device", FIND_ATTR_STRING);
    state->component = find_text_of("component", FIND_ATTR_STRING);
    find_update(nullptr, state, false);
    const db_handle target = state->handle;
    state->device = target != DB_HANDLE_ERROR ? find_name(_ui_krn_get_device(target)) : "";
    state->component = target != DB_HANDLE_ERROR ? find_name(target) : "";
    return 0;
}

int find_on_hide(intptr_t, intptr_t)
{
    find_state* state = s_running;
    if (state == nullptr || state->spy_device.empty())
        return 0;
    const char* box = state->text_mode != 0 ? "text_hide" : "hide";
    // A set check box iconifies the tool and a cleared one restores it. Leaving the dialog through
    // find_on_exit restores the tool in any case.
    const int set = find_flag(box, FIND_ATTR_SET);
    (void)ui_do_operation(state->spy_device.c_str(), state->spy_device.c_str(), set != 0 ? FIND_OP_ICONIFY : FIND_OP_RESTORE);
    return 0;
}

// A live key named by the hexadecimal text, or DB_HANDLE_ERROR.
db_handle find_handle_of(const std::string& text)
{
    unsigned value = 0;
    // Reading stops at the first character that is not a hexadecimal digit, and a leading 0x is
    // accepted, so "1A2B" and "0x1A2B" name the same key. Text without any digits gives no handle.
    if (std::sscanf(text.c_str(), "%x", &value) != 1)
        return DB_HANDLE_ERROR;
    const auto handle = static_cast<db_handle>(value);
    return db_is_key_handle(handle) != 0 ? handle : DB_HANDLE_ERROR;
}

// The component OK chooses, from the fields in their order of trust.
db_handle find_validated(const find_state& state)
{
    // A handle edited by the user decides alone: if it names no key the answer is an error, even
    // when the names beside it are good. Next come edited names, and without any edits the handle
    // that find_update wrote is read back.
    if (find_flag("handle", FIND_ATTR_TEXT_CHANGED) != 0)
        return find_handle_of(find_text_of("handle", FIND_ATTR_STRING));
    if (find_flag("device", FIND_ATTR_TEXT_CHANGED) != 0 || find_flag("component", FIND_ATTR_TEXT_CHANGED) != 0) {
        const std::string device = find_text_of("device", FIND_ATTR_STRING);
        const std::string component = find_text_of("component", FIND_ATTR_STRING);
        if (device.empty() || component.empty() || device == state.spy_device || device == SPY_FINDER_DEVICE)
            return DB_HANDLE_ERROR;
        return _ui_mgr_find_component(device.c_str(), component.c_str());
    }
    return find_handle_of(find_text_of("handle", FIND_ATTR_STRING));
}

// The argument is 1 for OK and 0 for Cancel and for closing the window. The value passed to
// ui_exit_device becomes the answer in _ui_spy_find_tool; on the text page it is 0 even for OK,
// since that page selects no component.
int find_on_exit(intptr_t ok, intptr_t)
{
    find_state* state = s_running;
    if (state == nullptr)
        return 0;
    if (ok != 0 && state->text_mode == 0) {
        const db_handle chosen = find_validated(*state);
        if (chosen == DB_HANDLE_ERROR) {
            const std::u16string message = typed_value::widened(SPY_INVALID_HANDLE_TEXT);
            (void)ui_message_dialog(UI_MESSAGE_WARNING, u"UI Spy", message.c_str(), 0, UI_MESSAGE_OK, UI_MESSAGE_OK);
            // Returns without leaving the device, so the dialog stays open for the entry to be
            // corrected.
            return 0;
        }
        state->handle = chosen;
    }
    if (!state->spy_device.empty())
        (void)ui_do_operation(state->spy_device.c_str(), state->spy_device.c_str(), FIND_OP_RESTORE);
    (void)ui_exit_device(SPY_FINDER_DEVICE, ok != 0 && state->text_mode == 0 ? 1 : 0);
    return 0;
}

// The last number of an entry arrives as the callback's first argument: OK or not for
// find_on_exit, right button or not for find_on_press. The hide boxes are missing because they are
// bound only when a tool runs the finder, and the shadow because it exists only during a drag.
const spy_action_binding kFindBindings[] = {
    {SPY_FINDER_DEVICE, UI_ACTION_CLOSE, find_on_exit, 0},
    {"ok", UI_ACTION_ACTIVATE, find_on_exit, 1},
    {"cancel", UI_ACTION_ACTIVATE, find_on_exit, 0},
    {"device", UI_ACTION_FOCUS_IN, find_on_device_focus, 0},
    {"component", UI_ACTION_FOCUS_IN, find_on_component_focus, 0},
    {"component", UI_ACTION_SELECT, find_on_component_select, 0},
    {"tool", UI_ACTION_L_BUTTON_ARM, find_on_press, 0},
    {"tool", UI_ACTION_R_BUTTON_ARM, find_on_press, 1},
    {"text_tool", UI_ACTION_L_BUTTON_ARM, find_on_press, 0},
    {"text_tool", UI_ACTION_R_BUTTON_ARM, find_on_press, 1},
};

// Tools that want the desktop's hotkey.
int s_hotkey_users = 0;

// The item name the finder answered, in the form the tool keeps (new[]).
void find_select(ui_spy_state* state, db_handle found, char* item)
{
    // The item goes along to the tree selection and is not touched by the callers afterwards. They
    // delete it themselves only where nothing was found and this call is not made.
    const db_handle tree = _ui_mgr_find_component(state->device.c_str(), "db");
    _ui_spy_select_path(state, tree, found, item, nullptr);
}

// The data is the tool state given to _ui_spy_hotkey_bind, so that state has to live until the
// binding is removed.
int find_on_hotkey(intptr_t data, intptr_t)
{
    return _ui_spy_hotkey_cb(reinterpret_cast<ui_spy_state*>(data));
}

} // namespace

// Takes one of three ways: it redirects a finder that is already open, answers at once for a given
// component on the component page, or runs the dialog and waits for it. An item returned through
// the pointer is allocated with new[] and belongs to the caller.
db_handle _ui_spy_find_tool(const char* spy_device, db_handle handle, ui_point position, int text_mode, char** item)
{
    if (item != nullptr)
        *item = nullptr;
    find_state state;
    state.text_mode = text_mode != 0 ? 1 : 0;
    state.spy_device = spy_device != nullptr ? spy_device : "";
    state.finder_device = SPY_FINDER_DEVICE;
    // A key that is no longer live leaves the names empty, so the later steps find no target
    // instead of using a stale handle.
    if (handle != DB_HANDLE_ERROR && db_is_key_handle(handle) != 0) {
        state.device = find_name(_ui_krn_get_device(handle));
        state.component = find_name(handle);
        state.position = position;
    }
    // The open run gets the new target and its fields are refilled, while this call returns at
    // once with no item. The waiting call still delivers its own answer when the dialog closes.
    if (s_running != nullptr && find_dialog_exists()) {
        s_running->device = state.device;
        s_running->component = state.component;
        s_running->position = state.position;
        find_update(nullptr, s_running, false);
        return find_target(state);
    }
    if (handle != DB_HANDLE_ERROR && state.text_mode == 0) {
        // The empty name tells find_update that there is no dialog, so it determines the handle
        // and item but writes no fields and asks for no rectangle.
        state.finder_device.clear();
        find_update(nullptr, &state, false);
        if (item != nullptr && state.has_item) {
            *item = new char[state.item.size() + 1];
            std::memcpy(*item, state.item.c_str(), state.item.size() + 1);
        }
        return state.handle;
    }
    // Reached with a dialog but no run to redirect. Creating a second device of the same name is
    // avoided by giving up here.
    if (find_dialog_exists())
        return DB_HANDLE_ERROR;
    const int made = ui_create_device_from_string(SPY_FINDER_DEVICE, FIND_RESOURCE, kFindDefinition);
    if (made != 0)
        return DB_HANDLE_ERROR;
    const char* finder = SPY_FINDER_DEVICE;
    if (!state.spy_device.empty())
        (void)ui_modify(finder, finder, FIND_ATTR_PARENT_NAME, state.spy_device.c_str());
    (void)ui_modify(finder, finder, FIND_ATTR_LABEL,
                    state.text_mode != 0 ? u"Find Text" : u"Find Component", FIND_ATTR_FOCUS,
                    state.text_mode != 0 ? "text_handle" : "handle", FIND_ATTR_MAPPED, 0);
    // The origin areas and their labels appear only on the text page and only while text origins
    // are being recorded.
    const int tracking = text_origin_tracking_enabled();
    for (const char* origin : {"text_origin", "help_text_origin", "text_origin_label", "help_text_origin_label"})
        (void)ui_modify(finder, origin, FIND_ATTR_VISIBLE, state.text_mode != 0 && tracking != 0 ? 1 : 0);
    (void)ui_modify(finder, "tab", FIND_ATTR_SELECTED_NAME, state.text_mode != 0 ? "text_layout" : "layout");
    // Without a calling tool there is nothing to hide, so the boxes disappear instead of being
    // bound.
    for (const char* hide : {"hide", "text_hide"}) {
        if (state.spy_device.empty())
            (void)ui_modify(finder, hide, FIND_ATTR_VISIBLE, 0);
        else
            (void)ui_set_action(finder, hide, UI_ACTION_ACTIVATE, find_on_hide, 0, 0);
    }
    _ui_spy_bind_actions(finder, kFindBindings);
    if (_ui_spy_find_register_images() == 0) {
        ui_image_info info{};
        info.flags = UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT;
        // Gives both drawing areas exactly the size of the tool image. If the images cannot be
        // registered or measured, the areas keep their default size.
        if (imgstore::GetImageInfo(SPY_FINDER_TOOL_IMAGE, &info, nullptr) == 0) {
            for (const char* box : {"tool", "text_tool"})
                (void)ui_modify(finder, box, FIND_ATTR_DRAWING_WIDTH, info.width, FIND_ATTR_DRAWING_HEIGHT, info.height);
        }
    }
    // The callbacks reach this run only through s_running, which now points at a local variable.
    // It must be set before the dialog can send events and put back before returning, or it would
    // point at a dead stack frame.
    find_state* outer = s_running;
    s_running = &state;
    (void)ui_manage_device(finder);
    find_update(nullptr, &state, false);
    find_draw_tool(state.text_mode != 0 ? "text_tool" : "tool", true);
    (void)ui_modify(finder, finder, FIND_ATTR_MAPPED, 1);
    // Waits until find_on_exit leaves the device and returns the value given there. Until then the
    // callbacks change state, so its handle and item are read only afterwards.
    const int answer = ui_activate_device(finder);
    // Comes before s_running is put back, because a timer firing later would work on another run
    // or on none.
    find_cancel_menu_timer(&state);
    s_running = outer;
    db_handle result = DB_HANDLE_ERROR;
    if (answer == 1 && state.text_mode == 0) {
        result = state.handle;
        if (item != nullptr && state.has_item) {
            *item = new char[state.item.size() + 1];
            std::memcpy(*item, state.item.c_str(), state.item.size() + 1);
        }
    }
    (void)ui_destroy_device(finder);
    return result;
}

// A return of -1 means that nothing was chosen and the tool's tree keeps its selection; 0 means
// that the chosen component was passed to the tree.
int _ui_spy_find_cb(ui_spy_state* state)
{
    if (state == nullptr)
        return -1;
    char* item = nullptr;
    const db_handle found = _ui_spy_find_tool(state->device.c_str(), DB_HANDLE_ERROR, {}, 0, &item);
    if (found == DB_HANDLE_ERROR) {
        delete[] item;
        return -1;
    }
    find_select(state, found, item);
    return 0;
}

// The text page is only for looking things up, so the result is dropped and -1 returned every
// time. A null state is accepted and runs the finder without a calling tool.
int _ui_spy_find_text_cb(ui_spy_state* state)
{
    char* item = nullptr;
    (void)_ui_spy_find_tool(state != nullptr ? state->device.c_str() : nullptr, DB_HANDLE_ERROR, {}, 1, &item);
    delete[] item;
    return -1;
}

int _ui_spy_hotkey_cb(ui_spy_state* state)
{
    if (state == nullptr)
        return -1;
    const char* device = nullptr;
    const char* component = nullptr;
    ui_point position{};
    // Asks the desktop what lies under the pointer at the moment of the key press. The result
    // decides the rest: on the component page a component found here is selected without a dialog,
    // on the text page it only fills the dialog in advance.
    if (ui_do_operation(FIND_DESKTOP, FIND_DESKTOP, FIND_OP_TARGET_INFO, &device, &component, &position) != 0)
        return -1;
    const std::string device_name = device != nullptr ? device : "";
    const std::string component_name = component != nullptr ? component : "";
    const db_handle preset = !device_name.empty() && !component_name.empty()
                                 ? _ui_mgr_find_component(device_name.c_str(), component_name.c_str())
                                 : DB_HANDLE_ERROR;
    // The tool's "hotkey" radio group, when it has one, chooses the text
    // page. A RadioGroup keeps its choice in _SelectedNames; it has no
    // selection policy for _SelectedName to be answered from.
    int text_mode = 0;
    const db_handle hotkey = _ui_mgr_find_component(state->device.c_str(), "hotkey");
    char** chosen = nullptr;
    const int chosen_count = hotkey != DB_HANDLE_ERROR ? _ui_attr_inquire(hotkey, FIND_ATTR_SELECTED_NAMES, &chosen) : 0;
    // Only a single choice named "text" turns on the text page. No group, no choice or any other
    // name keeps the component page.
    if (chosen_count == 1 && chosen[0] != nullptr)
        text_mode = std::strcmp(chosen[0], "text") == 0 ? 1 : 0;
    // The list is released only when the inquiry delivered entries, and with the same count it
    // returned.
    if (chosen_count > 0)
        (void)_ui_attr_free(FIND_ATTR_SELECTED_NAMES, &chosen, chosen_count);
    char* item = nullptr;
    // The position belongs to the component under the pointer, so it is passed on only together
    // with one.
    const db_handle found = _ui_spy_find_tool(state->device.c_str(), preset,
                                              preset != DB_HANDLE_ERROR ? position : ui_point{}, text_mode, &item);
    if (found == DB_HANDLE_ERROR) {
        delete[] item;
        return -1;
    }
    find_select(state, found, item);
    return 0;
}

// Counts the tools that want the hotkey, since they share one button on the desktop. With two
// tools the first call adds the button and the second only counts; the first disable leaves the
// button and the second deletes it. A disable at zero changes nothing.
void _ui_spy_hotkey_enable(int enable)
{
    if (enable != 0) {
        if (s_hotkey_users++ == 0)
            (void)ui_do_operation(FIND_DESKTOP, FIND_DESKTOP, FIND_OP_ADD_COMPONENT, SPY_HOTKEY_BUTTON, "PushButton",
                                  FIND_ATTR_ACCELERATOR_CODE, SPY_HOTKEY_CODE);
        return;
    }
    if (s_hotkey_users > 0 && --s_hotkey_users == 0)
        (void)ui_do_operation(FIND_DESKTOP, FIND_DESKTOP, FIND_OP_DELETE_COMPONENT, SPY_HOTKEY_BUTTON);
}

// The button must exist, so a tool enables the hotkey before binding and unbinds before its last
// disable. Removal passes the same function and state as the binding did, which singles out this
// tool's callback among those of other tools.
int _ui_spy_hotkey_bind(ui_spy_state* state, int bind)
{
    const intptr_t data = reinterpret_cast<intptr_t>(state);
    if (bind != 0)
        return ui_add_action_callback(FIND_DESKTOP, SPY_HOTKEY_BUTTON, UI_ACTION_ACTIVATE, find_on_hotkey, data, 0);
    return ui_remove_action_callback(FIND_DESKTOP, SPY_HOTKEY_BUTTON, UI_ACTION_ACTIVATE, find_on_hotkey, data, 0);
}
