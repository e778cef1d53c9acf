// This module implements the standard message box: its build from ordinary
// components through the public calls, the call that fills, shows and
// clears it, the focus rule of its buttons and its trail comment.
#include "ui/dialogs/dlg_message.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "coretools/services/ct_diag.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_menu.h"
#include "ui/loop/loop_api.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Attributes the box's components are made and driven with.
enum : int32_t {
    // These numbers lead the argument lists of the ui_ calls, and each fixes what must follow it:
    // an offset takes one integer, NAMES a count and an array, ACTION a reason, a function and two
    // further values. A wrong number of values would shift the rest of the list.
    MSG_ATTR_BITMAP = 1,
    MSG_ATTR_LABEL = 2,
    MSG_ATTR_VISIBLE = 3,
    MSG_ATTR_COLUMNS = 12,
    MSG_ATTR_DIALOG_STYLE = 16,
    MSG_ATTR_FOCUS = 29,
    MSG_ATTR_VISIBLE_ROWS = 32,
    MSG_ATTR_DECORATED = 34,
    MSG_ATTR_ATTACH_LEFT = 59,
    MSG_ATTR_ATTACH_RIGHT = 60,
    MSG_ATTR_ATTACH_TOP = 61,
    MSG_ATTR_ATTACH_BOTTOM = 62,
    MSG_ATTR_NAMES = 67,
    MSG_ATTR_LABELS = 68,
    MSG_ATTR_ITEM_IMAGE = 87,
    MSG_ATTR_ALIGNMENT = 124,
    MSG_ATTR_RESIZEABLE = 160,
    MSG_ATTR_NAKED_WIDTH = 162,
    MSG_ATTR_NAKED_HEIGHT = 163,
    MSG_ATTR_TRAIL_OUTPUT = 203,
    MSG_ATTR_BACKGROUND_COLOR = 211,
    MSG_ATTR_TOP_OFFSET = 214,
    MSG_ATTR_BOTTOM_OFFSET = 215,
    MSG_ATTR_LEFT_OFFSET = 216,
    MSG_ATTR_RIGHT_OFFSET = 217,
    MSG_ATTR_REMEMBER_POSITION = 230,
    MSG_ATTR_DEFAULT_BUTTON = 234,
    MSG_ATTR_SIZING_TEMPLATE = 238,
    MSG_ATTR_ACTION = 246,
    MSG_ATTR_SCROLL_BAR_POSITION = 270,
    MSG_ATTR_ACCELERATOR_CODE = 310,
    MSG_ATTR_REMEMBER_SIZE = 323,
    MSG_ATTR_MAX_COLUMNS = 332,
    MSG_ATTR_FONT_CLASS = 360,
    MSG_ATTR_PARENT_GRID_NAME = 376,
    MSG_ATTR_GRID_ROW = 429,
    MSG_ATTR_GRID_COL = 430,
    MSG_ATTR_GRID_HORZ_RESIZE = 436,
    MSG_ATTR_GRID_VERT_RESIZE = 437,
    MSG_ATTR_SELECTED_NAME = 468,
    MSG_ATTR_ALWAYS_ON_TOP = 476,
    MSG_ATTR_RICH_TEXT = 505,
    MSG_ATTR_LOWER_BUTTON = 533,
};

// Operations and global operations and attributes the call uses.
enum : int32_t {
    MSG_OP_RESET_DIALOG_SIZE = 2013,
    MSG_OP_ADD_COMPONENT = 2053,
    MSG_OP_GET_STRING_SIZE = 2074,
    MSG_OP_ADD_INSTANCE = 2106,
    MSG_OP_DEL_INSTANCE = 2108,
    MSG_OP_DIALOG_MANAGED = 2138,
    MSG_OP_GET_SCREEN_RECT = 2268,
    MSG_GLOBAL_BACKUP_ACTIONS = 6052,
    MSG_GLOBAL_RESTORE_ACTIONS = 6053,
    MSG_GLOBAL_ACTION_DEVICE = 4003,
    MSG_GLOBAL_ACTION_COMPONENT = 4004,
};

constexpr int32_t ESCAPE_ACCELERATOR = 65536;
constexpr int32_t NO_COLOR = 255;
constexpr int32_t MESSAGE_FONT = 3;
constexpr int32_t SCROLL_BAR_NONE_SHOWN = 6;
// Keeps the two low bits of the flags, so the result lies between 0 and 3 and can index the four
// entries of kMessageTypes without a range test. Flags of 6 give 2, the info entry.
constexpr int32_t MESSAGE_TYPE_MASK = 3;
// Closing the box by its frame reports the same value as the Cancel button, even when Close was
// the button offered.
constexpr int32_t CLOSE_VALUE = UI_MESSAGE_CANCEL;
// Stands in both for an empty title and for an empty message.
constexpr int32_t DEFAULT_TEXT_MESSAGE = 0x1144009;
constexpr const char* DESKTOP = "UI Desktop";
// Name of the single instance of the message label. It is added for each call and deleted again
// when the primary box is put away.
constexpr const char* INSTANCE = "0";
constexpr const char* MESSAGE_TEMPLATE = "message";
// Room for the name of a nested box: the name, a blank and a number.
constexpr size_t NESTED_NAME_ROOM = 48;

// The item is the name selected in the icon component, the image is what that item shows, and the
// word goes into the trail comment.
struct message_type {
    const char* item;
    const char* image;
    const char* word;
};
// The position in the table is the message type, so the order must not change. The images are
// spelled like the large names in kIconPairs of dlg_icons.cpp, whose match by name finds the small
// companion when no title bar image is set.
constexpr message_type kMessageTypes[] = {
    {"error", "UI error image", "Error"},
    {"warning", "UI warning image", "Warning"},
    {"info", "UI info image", "Info"},
    {"question", "UI question image", "Question"},
};

// The value serves twice: as the bit that asks for the button in the caller's mask, and as the
// result passed to ui_exit_device when the button is activated.
struct standard_button {
    int32_t value;
    const char* component;
    int32_t message;
    const char16_t* label;
};
// The order here is the order in which the buttons are added to the tool bar.
constexpr standard_button kStandardButtons[] = {
    {UI_MESSAGE_ABORT, "abort", 0x1144001, u"&Abort"},    {UI_MESSAGE_RETRY, "retry", 0x1144002, u"&Retry"},
    {UI_MESSAGE_IGNORE, "ignore", 0x1144003, u"&Ignore"}, {UI_MESSAGE_YES, "yes", 0x1144004, u"&Yes"},
    {UI_MESSAGE_NO, "no", 0x1144005, u"&No"},             {UI_MESSAGE_OK, "ok", 0x1144006, u"OK"},
    {UI_MESSAGE_CONFIRM, "confirm", 0x1144007, u"Confirm"}, {UI_MESSAGE_CANCEL, "cancel", 0x1144008, u"Cancel"},
    {UI_MESSAGE_CLOSE, "close", 0x1144068, u"Close"},
};

// Set once the primary box has been built (whether or not that worked).
bool s_built = false;
// Numbers nested boxes; never goes back, so a name is never used twice.
int32_t s_nesting = 0;

// The text of the message handle from the message files, else the
// built-in text.
const char16_t* message_text(int32_t message, const char16_t* built_in)
{
    // A text that is found but empty falls back like one that is not found, so a button does not
    // end up without a label.
    const char16_t* text = _ui_krn_text_of_message(message);
    return text != nullptr && text[0] != u'\0' ? text : built_in;
}

bool empty(const char16_t* text)
{
    return text == nullptr || text[0] == u'\0';
}

// The Activate and Close callback: ends the box's loop with the value.
// (The device name is the box's own, alive while the callback is set.)
int exit_with_value(intptr_t device, intptr_t value)
{
    // Casts the data back to the name that as_data packed, and gives the value to the loop that
    // ui_activate_device runs in ui_message_dialog.
    return ui_exit_device(reinterpret_cast<const char*>(device), static_cast<int32_t>(value));
}

// Carries the pointer itself and no copy of the text, so the text has to outlive the action it is
// registered with.
intptr_t as_data(const char* text)
{
    return reinterpret_cast<intptr_t>(text);
}

// Row 0 holds a sub-grid with the icon in column 0 and the scrolled message in column 1, row 1 the
// separator, row 2 the buttons. A container is added before its contents, which name it as parent.
// The message label is a template: its text appears through the instance added in
// ui_message_dialog. The component "size" waits for limit_tall_message.
void build_parts(const char* device)
{
    // Items, images and labels are parallel arrays of the same length. Taking them from
    // kMessageTypes lets set_type_and_title select by the same item name.
    static const char* const kItems[] = {kMessageTypes[0].item, kMessageTypes[1].item, kMessageTypes[2].item,
                                         kMessageTypes[3].item};
    static const char* const kImages[] = {kMessageTypes[0].image, kMessageTypes[1].image, kMessageTypes[2].image,
                                          kMessageTypes[3].image};
    // Empty labels leave the icon showing its image alone.
    static const char16_t* const kNoLabels[] = {u"", u"", u"", u""};
    constexpr int32_t items = static_cast<int32_t>(std::size(kItems));
    (void)ui_do_operation(device, device, MSG_OP_ADD_COMPONENT, "grid", "SubGrid", MSG_ATTR_GRID_ROW, 0,
                          MSG_ATTR_GRID_COL, 0);
    (void)ui_do_operation(device, device, MSG_OP_ADD_COMPONENT, "icon", "Label", MSG_ATTR_TOP_OFFSET, 16,
                          MSG_ATTR_BOTTOM_OFFSET, 16, MSG_ATTR_NAMES, items, kItems, MSG_ATTR_LABELS, items,
                          kNoLabels, MSG_ATTR_ITEM_IMAGE, items, kImages, MSG_ATTR_PARENT_GRID_NAME, "grid",
                          MSG_ATTR_GRID_ROW, 0, MSG_ATTR_GRID_COL, 0, MSG_ATTR_GRID_HORZ_RESIZE, 0);
    (void)ui_do_operation(device, device, MSG_OP_ADD_COMPONENT, "scroll", "ScrolledLayout", MSG_ATTR_LEFT_OFFSET, 0,
                          MSG_ATTR_TOP_OFFSET, 16, MSG_ATTR_RIGHT_OFFSET, 10, MSG_ATTR_BOTTOM_OFFSET, 16,
                          MSG_ATTR_VISIBLE_ROWS, 1, MSG_ATTR_SCROLL_BAR_POSITION, SCROLL_BAR_NONE_SHOWN,
                          MSG_ATTR_DECORATED, 0, MSG_ATTR_BACKGROUND_COLOR, NO_COLOR, MSG_ATTR_PARENT_GRID_NAME,
                          "grid", MSG_ATTR_GRID_ROW, 0, MSG_ATTR_GRID_COL, 1);
    (void)ui_do_operation(device, "scroll", MSG_OP_ADD_COMPONENT, MESSAGE_TEMPLATE, "Label", MSG_ATTR_ATTACH_LEFT, 1,
                          MSG_ATTR_ATTACH_TOP, 1, MSG_ATTR_ATTACH_RIGHT, 1, MSG_ATTR_ATTACH_BOTTOM, 1,
                          MSG_ATTR_COLUMNS, 1, MSG_ATTR_MAX_COLUMNS, 80, MSG_ATTR_ALIGNMENT, 0, MSG_ATTR_FONT_CLASS,
                          MESSAGE_FONT, MSG_ATTR_RICH_TEXT, 2);
    (void)ui_do_operation(device, "scroll", MSG_OP_ADD_COMPONENT, "size", "NakedWindow");
    (void)ui_do_operation(device, device, MSG_OP_ADD_COMPONENT, "separator", "Separator", MSG_ATTR_GRID_ROW, 1,
                          MSG_ATTR_GRID_COL, 0, MSG_ATTR_GRID_VERT_RESIZE, 0);
    (void)ui_do_operation(device, device, MSG_OP_ADD_COMPONENT, "buttons", "ToolBar", MSG_ATTR_ATTACH_LEFT, 0,
                          MSG_ATTR_ATTACH_TOP, 0, MSG_ATTR_ATTACH_RIGHT, 1, MSG_ATTR_ATTACH_BOTTOM, 0,
                          MSG_ATTR_LEFT_OFFSET, 2, MSG_ATTR_GRID_ROW, 2, MSG_ATTR_GRID_COL, 0,
                          MSG_ATTR_GRID_VERT_RESIZE, 0);
    // Buttons start hidden and without an Activate action, the state offer_buttons expects. The
    // focus callback is attached here for good. Labels are fetched at build time, so the primary
    // box keeps those of its first use.
    for (const standard_button& button : kStandardButtons) {
        (void)ui_do_operation(device, "buttons", MSG_OP_ADD_COMPONENT, button.component, "PushButton",
                              MSG_ATTR_LEFT_OFFSET, 8, MSG_ATTR_VISIBLE, 0, MSG_ATTR_LABEL,
                              message_text(button.message, button.label), MSG_ATTR_FONT_CLASS, MESSAGE_FONT,
                              MSG_ATTR_ACTION, UI_ACTION_FOCUS_IN, _ui_message_dialog_button_focus, 0, 0);
    }
}

// Parent modal is tested first and wins when both flags are set. With neither flag the box blocks
// the whole application.
int32_t dialog_style(int32_t flags)
{
    if ((flags & UI_MESSAGE_PARENT_MODAL) != 0)
        return UI_PARENT_MODAL;
    if ((flags & UI_MESSAGE_MENU_MODAL) != 0)
        return UI_MENU_MODAL;
    return UI_APPLICATION_MODAL;
}

// Shows the type's image in the icon and the title bar, the title and the
// style.
void set_type_and_title(const char* device, int32_t type, const char16_t* title, const char16_t* default_text,
                        int32_t flags)
{
    (void)ui_modify(device, "icon", MSG_ATTR_SELECTED_NAME, kMessageTypes[type].item);
    // Asked for after the item was selected, so the icon answers with the image of this type. The
    // returned string belongs to this function and is freed once the title bar has been given it.
    char* image = nullptr;
    (void)ui_inquire(device, "icon", MSG_ATTR_BITMAP, &image);
    (void)ui_modify(device, device, MSG_ATTR_LABEL, empty(title) ? default_text : title, MSG_ATTR_BITMAP, image,
                    MSG_ATTR_DIALOG_STYLE, dialog_style(flags));
    if (image != nullptr)
        (void)ui_free(MSG_ATTR_BITMAP, image);
}

// Offers the buttons asked for and hides the others; the default button's
// component when it is offered, else null.
const char* offer_buttons(const char* device, int32_t buttons, int32_t default_button)
{
    // Stays null when the default asked for is not among the offered buttons; ui_message_dialog
    // then leaves DefaultButton and Focus as they are.
    const char* chosen = nullptr;
    for (const standard_button& button : kStandardButtons) {
        // Visibility doubles as the record that the Activate action is set. The primary box keeps
        // its buttons between calls, so a button still visible from the last call is not given the
        // action twice. If OK was shown last and Yes and No are asked for now, those two gain the
        // action and appear, while OK is hidden and loses it.
        int visible = 0;
        (void)ui_inquire(device, button.component, MSG_ATTR_VISIBLE, &visible);
        if ((buttons & button.value) != 0) {
            if (visible == 0) {
                (void)ui_set_action(device, button.component, UI_ACTION_ACTIVATE, exit_with_value, as_data(device),
                                    button.value);
                (void)ui_modify(device, button.component, MSG_ATTR_VISIBLE, 1);
            }
            // Tested outside the visibility check, so a default button left visible by an earlier
            // call is found too.
            if (button.value == default_button)
                chosen = button.component;
        } else if (visible != 0) {
            (void)ui_modify(device, button.component, MSG_ATTR_VISIBLE, 0);
            (void)ui_remove_action(device, button.component, UI_ACTION_ACTIVATE, exit_with_value);
        }
    }
    return chosen;
}

// A message as tall as two thirds of the work area or taller is shown in an
// area of that height and the text's width, scrolled.
void limit_tall_message(const char* device, const char16_t* message)
{
    ui_rect screen{};
    (void)ui_do_operation(DESKTOP, DESKTOP, MSG_OP_GET_SCREEN_RECT, &screen);
    // The product is formed in 64 bits, so doubling a large height cannot overflow. A work area
    // 1080 high gives a limit of 720: a text of 719 keeps its natural height and one of 720 is
    // scrolled.
    const int32_t limit = static_cast<int32_t>((2 * static_cast<int64_t>(screen.height)) / 3);
    // Measured through the message component, which carries the font and the column limit the text
    // is shown with.
    ui_size text{};
    (void)ui_do_operation(device, MESSAGE_TEMPLATE, MSG_OP_GET_STRING_SIZE, message, &text);
    if (text.height < limit)
        return;
    (void)ui_modify(device, "size", MSG_ATTR_NAKED_WIDTH, text.width, MSG_ATTR_NAKED_HEIGHT, limit);
    (void)ui_modify(device, "scroll", MSG_ATTR_SIZING_TEMPLATE, "size");
}

} // namespace

// Creates the dialog, then fills it. Only a failure to create the dialog itself gives -1; results
// of adding the parts are not looked at. Used for the primary box and for nested ones, which
// differ in name alone at this point.
int _ui_message_dialog_build(const char* device)
{
    // Position and size are not remembered, so one message's geometry is not carried over to the
    // next. Focus and default button refer to "ok" by name, before build_parts has made that
    // button.
    const int made = ui_do_operation(
        DESKTOP, DESKTOP, MSG_OP_ADD_COMPONENT, device, "Dialog", MSG_ATTR_LEFT_OFFSET, 10, MSG_ATTR_TOP_OFFSET, 10,
        MSG_ATTR_RIGHT_OFFSET, 10, MSG_ATTR_BOTTOM_OFFSET, 10, MSG_ATTR_REMEMBER_POSITION, 0, MSG_ATTR_REMEMBER_SIZE, 0,
        MSG_ATTR_RESIZEABLE, 0, MSG_ATTR_LOWER_BUTTON, 0, MSG_ATTR_ALWAYS_ON_TOP, 1, MSG_ATTR_ACCELERATOR_CODE,
        ESCAPE_ACCELERATOR, MSG_ATTR_FOCUS, "ok", MSG_ATTR_DEFAULT_BUTTON, "ok");
    if (made == -1)
        return -1;
    build_parts(device);
    return 0;
}

// Makes the focused button the default one, so the default follows the focus. Device and component
// come from the global action attributes and not from the arguments, which lets one function serve
// the buttons of both primary and nested boxes.
int _ui_message_dialog_button_focus(intptr_t, intptr_t)
{
    const char* device = nullptr;
    const char* component = nullptr;
    (void)ui_global_inquire(MSG_GLOBAL_ACTION_DEVICE, &device, MSG_GLOBAL_ACTION_COMPONENT, &component);
    if (device == nullptr || component == nullptr)
        return 0;
    char* current = nullptr;
    (void)ui_inquire(device, device, MSG_ATTR_DEFAULT_BUTTON, &current);
    // Writes only when the default really changes, so a focus event on the present default button
    // causes no modify.
    if (current == nullptr || std::strcmp(current, component) != 0)
        (void)ui_modify(device, device, MSG_ATTR_DEFAULT_BUTTON, component);
    // The inquired string is owned here, and must be released after the comparison above has used
    // it.
    if (current != nullptr)
        (void)ui_free(MSG_ATTR_DEFAULT_BUTTON, current);
    return 0;
}

// Writes the type's word and then the message line by line. The type is masked again here, so a
// caller may pass full flags without leaving the table.
void _ui_message_dialog_trail_comment(int32_t type, const char16_t* message)
{
    (void)ui_trail_printf_comment("Message Dialog: %s\n", kMessageTypes[type & MESSAGE_TYPE_MASK].word);
    if (message == nullptr)
        return;
    // Each line on a copy of its own: the text after the last line feed
    // only when it is not empty.
    const char16_t* start = message;
    // Has no end condition of its own; the breaks on the terminator end it. "a\nb\n" gives the
    // lines a and b, and "a\n\nb" gives an empty line between them, because only the terminator is
    // tested for an empty rest.
    for (const char16_t* at = message;; ++at) {
        if (*at != u'\n' && *at != u'\0')
            continue;
        if (*at == u'\0' && at == start)
            break;
        const auto length = static_cast<size_t>(at - start);
        // The copy is needed because the text is constant and its lines end in line feeds, while
        // the print call needs a terminated string. The extra character is for that terminator.
        auto* line = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
        // Without memory the remaining lines are dropped; the lines already written stay in the
        // trail.
        if (line == nullptr)
            return;
        for (size_t i = 0; i < length; ++i)
            line[i] = start[i];
        line[length] = u'\0';
        (void)ui_trail_printf_comment("              : %ws\n", line);
        freemem(line);
        if (*at == u'\0')
            break;
        // The next line begins after the line feed, so the feed itself is in neither copy.
        start = at + 1;
    }
}

// Fills a box, runs its loop until a button or the frame ends it, and returns what
// ui_activate_device gives back. The primary box is built on first use and kept; when it is
// already showing, a numbered one is built for this call and destroyed afterwards.
int ui_message_dialog(int32_t flags, const char16_t* title, const char16_t* message, intptr_t, int32_t buttons,
                      int32_t default_button)
{
    const int32_t type = flags & MESSAGE_TYPE_MASK;
    if (!s_built) {
        (void)_ui_message_dialog_build(UI_MESSAGE_DIALOG_NAME);
        s_built = true;
    }
    // Reads 1 when a message is raised while the primary box is up, for example from a callback
    // running inside its loop. Refilling that box would overwrite the message still on show.
    int managed = 0;
    (void)ui_do_operation(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_DIALOG_NAME, MSG_OP_DIALOG_MANAGED, &managed);
    // Lives in this frame on purpose: the actions hold a pointer to the name, and it must stay
    // valid until the nested box is destroyed below.
    char nested_name[NESTED_NAME_ROOM];
    const bool nested = managed == 1;
    const char* device = UI_MESSAGE_DIALOG_NAME;
    // A nested box has its trail output switched off and writes no trail comment, so only messages
    // in the primary box are recorded.
    if (nested) {
        ++s_nesting;
        (void)std::snprintf(nested_name, sizeof nested_name, "%s %d", UI_MESSAGE_DIALOG_NAME, s_nesting);
        device = nested_name;
        (void)_ui_message_dialog_build(device);
        (void)ui_modify(device, device, MSG_ATTR_TRAIL_OUTPUT, 0);
    } else {
        _ui_message_dialog_trail_comment(type, message);
    }
    const char16_t* default_text = message_text(DEFAULT_TEXT_MESSAGE, u"Message");
    set_type_and_title(device, type, title, default_text, flags);
    // An empty message is reported as a programming error, then replaced so that the box still has
    // something to show. The trail comment above has already been written from the caller's own
    // message.
    if (empty(message)) {
        (void)dbg_err_crash("ui_message_dialog", "No message");
        message = default_text;
    }
    (void)ui_modify(device, MESSAGE_TEMPLATE, MSG_ATTR_LABEL, message);
    (void)ui_do_operation(device, "scroll", MSG_OP_ADD_INSTANCE, INSTANCE, MESSAGE_TEMPLATE);
    const char* chosen = offer_buttons(device, buttons, default_button);
    // The Close action is tied to Cancel or Close being offered. With Yes and No alone, no such
    // action is set on the frame.
    const bool closable = (buttons & (UI_MESSAGE_CANCEL | UI_MESSAGE_CLOSE)) != 0;
    if (closable)
        (void)ui_set_action(device, device, UI_ACTION_CLOSE, exit_with_value, as_data(device), CLOSE_VALUE);
    if (chosen != nullptr)
        (void)ui_modify(device, device, MSG_ATTR_DEFAULT_BUTTON, chosen, MSG_ATTR_FOCUS, chosen);
    // The global action data is saved before the box's loop and restored right after it, since
    // callbacks inside the loop bring action data of their own and the caller may be in a callback
    // itself.
    ui_action_backup saved{};
    (void)ui_global_do_operation(MSG_GLOBAL_BACKUP_ACTIONS, &saved);
    (void)ui_do_operation(device, device, MSG_OP_RESET_DIALOG_SIZE);
    // Comes after the message instance is in place and the dialog size has been reset, because the
    // height limit is an override on top of that fresh size.
    limit_tall_message(device, message);
    (void)ui_message_beep(type);
    const int result = ui_activate_device(device);
    (void)ui_global_do_operation(MSG_GLOBAL_RESTORE_ACTIONS, &saved);
    (void)ui_modify(device, device, MSG_ATTR_DEFAULT_BUTTON, "");
    // Uses the same test as when the action was set. The primary box is reused, and the next call
    // may offer neither Cancel nor Close.
    if (closable)
        (void)ui_remove_action(device, device, UI_ACTION_CLOSE, exit_with_value);
    // The nested box goes away whole. The primary one is taken down and cleaned for reuse: the
    // height limit is lifted, and the instance is deleted so that the next call can add one of the
    // same name. Its visible buttons keep their actions, which offer_buttons counts on.
    if (nested) {
        (void)ui_destroy_device(device);
    } else {
        (void)ui_unmanage_device(device);
        (void)ui_modify(device, "scroll", MSG_ATTR_SIZING_TEMPLATE, "");
        (void)ui_do_operation(device, "scroll", MSG_OP_DEL_INSTANCE, INSTANCE, MESSAGE_TEMPLATE);
    }
    return result;
}
