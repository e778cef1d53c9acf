// This module implements the single-step dialogs of trail playback: the
// status function with the simple and the full step dialog, run-to, pause
// mode, the out-of-sequence interceptor and the trail list with its
// highlighted line.
#include "ui/dialogs/dlg_single_step.h"

#include <cstdio>
#include <string>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/kernel/krn_input.h"
#include "ui/loop/loop_api.h"
#include "ui/trails/trl_coord.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

enum : int32_t {
    STEP_ATTR_LABEL = 2,
    STEP_ATTR_SENSITIVE = 5,
    STEP_ATTR_ROWS = 11,
    STEP_ATTR_COLUMNS = 12,
    STEP_ATTR_MAX_LEN = 13,
    STEP_ATTR_EDITABLE = 14,
    STEP_ATTR_DIALOG_STYLE = 16,
    STEP_ATTR_HELP_TEXT = 25,
    STEP_ATTR_START_LOCATION = 35,
    STEP_ATTR_MAPPED = 43,
    STEP_ATTR_ATTACH_LEFT = 59,
    STEP_ATTR_ATTACH_RIGHT = 60,
    STEP_ATTR_ATTACH_TOP = 61,
    STEP_ATTR_ATTACH_BOTTOM = 62,
    STEP_ATTR_INTEGER = 115,
    STEP_ATTR_MIN_INTEGER = 116,
    STEP_ATTR_MAX_INTEGER = 117,
    STEP_ATTR_RESIZEABLE = 160,
    STEP_ATTR_TRAIL_OUTPUT = 203,
    STEP_ATTR_ACCELERATOR = 209,
    STEP_ATTR_TOP_OFFSET = 214,
    STEP_ATTR_BOTTOM_OFFSET = 215,
    STEP_ATTR_LEFT_OFFSET = 216,
    STEP_ATTR_RIGHT_OFFSET = 217,
    STEP_ATTR_DEFAULT_BUTTON = 234,
    STEP_ATTR_INPUT_TYPE = 259,
    STEP_ATTR_ACCELERATOR_CODE = 310,
    STEP_ATTR_LABEL_ALIGNMENT = 339,
    STEP_ATTR_AUTO_HIGHLIGHT = 344,
    STEP_ATTR_GRID_ROW = 429,
    STEP_ATTR_GRID_COL = 430,
    STEP_ATTR_GRID_HORZ_CELLS = 434,
    STEP_ATTR_GRID_VERT_CELLS = 435,
    STEP_ATTR_GRID_HORZ_RESIZE = 436,
    STEP_ATTR_GRID_VERT_RESIZE = 437,
    STEP_ATTR_ALWAYS_ON_TOP = 476,
    STEP_ATTR_RICH_TEXT = 505,
    STEP_ATTR_RICH_VALUE = 508,
    STEP_ATTR_USE_STANDARD_WIDTH = 517,
    STEP_ATTR_MAC_ACCELERATOR_CODE = 573,
};

enum : int32_t {
    STEP_OP_ACTIVATE_DIALOG = 2010,
    STEP_OP_ADD_COMPONENT = 2053,
    STEP_OP_GET_LINE_TEXT = 2100,
    STEP_OP_REPLACE_LINE_RICH_TEXT = 2258,
    STEP_GLOBAL_COMPONENT_EXIST = 6006,
};

// The buttons' exit values.
enum : int32_t {
    EXIT_END = 0,
    EXIT_STEP = 1,
    EXIT_CONTINUE = 2,
    EXIT_RUN_TO = 3,
    EXIT_PAUSE_SWITCHED = 4,
};

// Keys in the key-code form: the key in the upper word, Shift and Ctrl
// above it.
enum : int32_t {
    // Shift adds 0x1000000 and Ctrl adds 0x2000000: 0x130000 with Shift is 0x1130000, and 0x180000
    // with Ctrl is 0x2180000.
    KEY_F10 = 0x180000,
    KEY_F5 = 0x130000,
    KEY_SHIFT_F5 = 0x1130000,
    KEY_CTRL_F10 = 0x2180000,
};

// The values belong to different attributes, so equal numbers such as INPUT_INTEGER and
// TEXT_AREA_RICH do not clash.
enum : int32_t {
    INPUT_INTEGER = 2,
    TEXT_AREA_RICH = 2,
    PLACE_AT_START_LOCATION_LIST = 3,
    PLACE_AT_START_LOCATION_STEP = 9,
    LABEL_LEFT = 0,
    LABEL_CENTRE = 2,
    LIST_MAX_LEN = 16777216,
};

constexpr const char* kDesktop = "UI Desktop";
constexpr const char* kStep = UI_SINGLE_STEP_DEVICE;
constexpr const char* kList = UI_SINGLE_STEP_TRAIL_DEVICE;
constexpr const char* kTextArea = "text_area";
constexpr const char* kPauseButton = "pause_resume";
constexpr const char16_t* kTitle = u"Single Step Trail";
// The two labels are also the record of pause mode: the button reads Pause while the trail steps
// and Resume while it is paused. paused, switch_pause and the interceptor compare against these
// texts, so the label must not be set to anything else.
constexpr const char16_t* kPause = u"Pause";
constexpr const char16_t* kResume = u"Resume";
// The size a trail line is read in: a longer line is listed in parts.
constexpr int kPiece = 260;

// This state outlives the dialogs. Building the full dialog resets run_to and destroying the
// dialogs resets highlighted.
struct step_state {
    int32_t run_to = 0;     // 0: none
    // Counted from 0, while the trail's line numbers count from 1.
    int32_t highlighted = -1; // the list line carrying the highlight
    // Once set it stays set, even after the dialogs are destroyed and built again.
    bool pause_warned = false;
};

step_state& step()
{
    static step_state s;
    return s;
}

// A failed query reads as absent, the same as a status other than 1.
bool exists(const char* name)
{
    int32_t status = 0;
    return ui_global_do_operation(STEP_GLOBAL_COMPONENT_EXIST, name, name, &status) == 0 && status == 1;
}

// The first value is the one registered with ui_set_action, and it becomes the result of the
// blocking ui_activate_device. The second is not used.
int exit_with(intptr_t value, intptr_t)
{
    (void)ui_exit_device(kStep, static_cast<int32_t>(value));
    return 0;
}

// The returned buffer is copied and then released with ui_free under the same attribute. A failed
// or null read gives an empty string, which matches neither pause label, so pause mode then counts
// as off.
std::u16string wide_attr(const char* device, const char* component, int32_t attribute)
{
    char16_t* value = nullptr;
    if (ui_inquire(device, component, attribute, &value) == -1 || value == nullptr)
        return {};
    std::u16string copy = value;
    (void)ui_free(attribute, value);
    return copy;
}

int32_t int_attr(const char* device, const char* component, int32_t attribute, int32_t fallback)
{
    int32_t value = fallback;
    return ui_inquire(device, component, attribute, &value) == -1 ? fallback : value;
}

// The text as the markup of a rich-text area shows it as it is.
std::u16string escaped(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    // The input is walked once and the output is not looked at again, so the ampersands of the
    // entities written here are not escaped a second time.
    for (const char16_t c : text) {
        if (c == u'&')
            out += u"&amp;";
        else if (c == u'<')
            out += u"&lt;";
        else if (c == u'>')
            out += u"&gt;";
        else
            out.push_back(c);
    }
    return out;
}

// ---- Building ------------------------------------------------------------------------------

struct step_button {
    const char* name;
    const char16_t* label;
    int32_t row;
    int32_t column;
    // Used only in the full dialog.
    int32_t key;
    // Besides being the value the button ends the loop with, this picks the layout of the step
    // button and keeps "run" out of the simple dialog.
    int32_t exit;
};

// The stepping buttons; the full dialog adds the accelerators and "run".
constexpr step_button kButtons[] = {
    {"step", u"&Step", 0, 0, KEY_F10, EXIT_STEP},
    {"continue", u"&Continue", 0, 1, KEY_F5, EXIT_CONTINUE},
    {"end", u"&End", 0, 2, KEY_SHIFT_F5, EXIT_END},
    {"run", u"&Run to:", 1, 1, KEY_CTRL_F10, EXIT_RUN_TO},
};

// The components whose sensitivity pause mode takes away.
constexpr const char* kStepping[] = {"step", "continue", "end", "run", "line"};

int add_button(const step_button& b, bool full)
{
    int made = 0;
    // The step button fills the height of the grid: two rows in the full dialog, where run-to adds
    // a second row, and one in the simple dialog. The top and bottom attachments stretch it over
    // them.
    if (b.exit == EXIT_STEP)
        made = ui_do_operation(kStep, kStep, STEP_OP_ADD_COMPONENT, b.name, "PushButton", STEP_ATTR_LABEL, b.label,
                               STEP_ATTR_GRID_ROW, b.row, STEP_ATTR_GRID_COL, b.column, STEP_ATTR_GRID_VERT_CELLS,
                               full ? 2 : 1, STEP_ATTR_ATTACH_TOP, 1, STEP_ATTR_ATTACH_BOTTOM, 1,
                               STEP_ATTR_USE_STANDARD_WIDTH, 1);
    else
        made = ui_do_operation(kStep, kStep, STEP_OP_ADD_COMPONENT, b.name, "PushButton", STEP_ATTR_LABEL, b.label,
                               STEP_ATTR_GRID_ROW, b.row, STEP_ATTR_GRID_COL, b.column);
    if (made != 0)
        return -1;
    // The accelerator has to be set before the help text below, which is built from the
    // accelerator read back from the button.
    if (full)
        (void)ui_modify(kStep, b.name, STEP_ATTR_ACCELERATOR_CODE, b.key, STEP_ATTR_MAC_ACCELERATOR_CODE, 0);
    (void)ui_set_action(kStep, b.name, UI_ACTION_ACTIVATE, exit_with, b.exit, 0);
    // The button's help names the key that presses it.
    const std::u16string key = wide_attr(kStep, b.name, STEP_ATTR_ACCELERATOR);
    (void)ui_modify(kStep, b.name, STEP_ATTR_HELP_TEXT, key.c_str());
    return 0;
}

// Makes the step dialog, the full one with run-to, the trail list and
// pause mode: 0, or -1 (nothing is left behind).
int build_step_dialog(bool full)
{
    // If this first call fails there is no dialog to remove, hence the plain return. The later
    // failures share the cleanup at the end, which destroys the dialog with whatever was already
    // added.
    if (ui_do_operation(kDesktop, kDesktop, STEP_OP_ADD_COMPONENT, kStep, "Dialog", STEP_ATTR_TRAIL_OUTPUT, 0,
                        STEP_ATTR_START_LOCATION, PLACE_AT_START_LOCATION_STEP, STEP_ATTR_RESIZEABLE, 0,
                        STEP_ATTR_LEFT_OFFSET, 2, STEP_ATTR_TOP_OFFSET, 2, STEP_ATTR_RIGHT_OFFSET, 2,
                        STEP_ATTR_BOTTOM_OFFSET, 2, STEP_ATTR_DEFAULT_BUTTON, "step", STEP_ATTR_ALWAYS_ON_TOP, 1,
                        STEP_ATTR_GRID_HORZ_CELLS, 3, STEP_ATTR_GRID_VERT_CELLS, full ? 2 : 1, STEP_ATTR_LABEL,
                        kTitle) != 0)
        return -1;
    bool made = true;
    if (full)
        made = ui_modify(kStep, kStep, STEP_ATTR_LABEL_ALIGNMENT, LABEL_LEFT) == 0;
    // After a failed add, made stays false and the remaining buttons are skipped.
    for (const step_button& b : kButtons) {
        if (made && (full || b.exit != EXIT_RUN_TO))
            made = add_button(b, full) == 0;
    }
    if (made && full) {
        // The chain stops at the first add that fails. The panel takes 0 to 1000000, and 0 is also
        // the value for no run-to target.
        made = ui_do_operation(kStep, kStep, STEP_OP_ADD_COMPONENT, "line", "InputPanel", STEP_ATTR_GRID_ROW, 1,
                               STEP_ATTR_GRID_COL, 2, STEP_ATTR_COLUMNS, 1, STEP_ATTR_INPUT_TYPE, INPUT_INTEGER,
                               STEP_ATTR_MIN_INTEGER, 0, STEP_ATTR_MAX_INTEGER, 1000000, STEP_ATTR_INTEGER, 0,
                               STEP_ATTR_AUTO_HIGHLIGHT, 1) == 0 &&
               ui_do_operation(kStep, kStep, STEP_OP_ADD_COMPONENT, "show_file", "PushButton", STEP_ATTR_LABEL,
                               u"Show File", STEP_ATTR_GRID_ROW, 0, STEP_ATTR_GRID_COL, 3) == 0 &&
               ui_do_operation(kStep, kStep, STEP_OP_ADD_COMPONENT, kPauseButton, "PushButton", STEP_ATTR_LABEL,
                               kPause, STEP_ATTR_GRID_ROW, 1, STEP_ATTR_GRID_COL, 4) == 0;
        // Activating the line field ends the loop with the same value as the "run" button, so both
        // start a run-to.
        if (made) {
            (void)ui_set_action(kStep, "line", UI_ACTION_ACTIVATE, exit_with, EXIT_RUN_TO, 0);
            (void)ui_set_action(kStep, "show_file", UI_ACTION_ACTIVATE, _ui_single_step_show_file, 0, 0);
            (void)ui_set_action(kStep, kPauseButton, UI_ACTION_ACTIVATE, _ui_single_step_pause, 0, 0);
        }
    }
    if (!made) {
        (void)ui_destroy_device(kStep);
        return -1;
    }
    return 0;
}

int build_list_dialog()
{
    // The order matters: the dialog comes first, then its Content layout, and the text area goes
    // inside Content rather than directly into the dialog. The first failure ends the chain.
    const bool made =
        ui_do_operation(kDesktop, kDesktop, STEP_OP_ADD_COMPONENT, kList, "Dialog", STEP_ATTR_TRAIL_OUTPUT, 0,
                        STEP_ATTR_LABEL_ALIGNMENT, LABEL_CENTRE, STEP_ATTR_START_LOCATION,
                        PLACE_AT_START_LOCATION_LIST, STEP_ATTR_LEFT_OFFSET, 10, STEP_ATTR_TOP_OFFSET, 10,
                        STEP_ATTR_RIGHT_OFFSET, 10, STEP_ATTR_BOTTOM_OFFSET, 10, STEP_ATTR_DEFAULT_BUTTON, "close_pb",
                        STEP_ATTR_ALWAYS_ON_TOP, 1, STEP_ATTR_GRID_VERT_CELLS, 2, STEP_ATTR_DIALOG_STYLE,
                        UI_MESSAGE_MODELESS) == 0 &&
        ui_do_operation(kList, kList, STEP_OP_ADD_COMPONENT, "Content", "Layout", STEP_ATTR_GRID_ROW, 0,
                        STEP_ATTR_GRID_COL, 0, STEP_ATTR_LEFT_OFFSET, 10, STEP_ATTR_TOP_OFFSET, 16,
                        STEP_ATTR_RIGHT_OFFSET, 10, STEP_ATTR_BOTTOM_OFFSET, 16, STEP_ATTR_GRID_HORZ_CELLS, 2,
                        STEP_ATTR_ATTACH_LEFT, 1, STEP_ATTR_ATTACH_TOP, 1, STEP_ATTR_ATTACH_RIGHT, 1,
                        STEP_ATTR_ATTACH_BOTTOM, 1) == 0 &&
        ui_do_operation(kList, kList, STEP_OP_ADD_COMPONENT, "sep", "Separator", STEP_ATTR_GRID_ROW, 1,
                        STEP_ATTR_GRID_COL, 0, STEP_ATTR_GRID_HORZ_CELLS, 2, STEP_ATTR_ATTACH_LEFT, 1,
                        STEP_ATTR_ATTACH_RIGHT, 1, STEP_ATTR_GRID_VERT_RESIZE, 0) == 0 &&
        ui_do_operation(kList, kList, STEP_OP_ADD_COMPONENT, "close_pb", "PushButton", STEP_ATTR_GRID_ROW, 2,
                        STEP_ATTR_GRID_COL, 1, STEP_ATTR_LABEL, u"Close", STEP_ATTR_LEFT_OFFSET, 40,
                        STEP_ATTR_TOP_OFFSET, 10, STEP_ATTR_RIGHT_OFFSET, 10, STEP_ATTR_BOTTOM_OFFSET, 10,
                        STEP_ATTR_GRID_HORZ_RESIZE, 0, STEP_ATTR_GRID_VERT_RESIZE, 0, STEP_ATTR_ATTACH_RIGHT,
                        1) == 0 &&
        ui_do_operation(kList, "Content", STEP_OP_ADD_COMPONENT, kTextArea, "TextArea", STEP_ATTR_GRID_ROW, 0,
                        STEP_ATTR_GRID_COL, 0, STEP_ATTR_COLUMNS, 64, STEP_ATTR_ROWS, 64, STEP_ATTR_EDITABLE, 0,
                        STEP_ATTR_RICH_TEXT, TEXT_AREA_RICH, STEP_ATTR_MAX_LEN, LIST_MAX_LEN) == 0;
    if (!made) {
        // The failure may have been the dialog's own creation, so its existence is tested before
        // it is destroyed.
        if (exists(kList))
            (void)ui_destroy_device(kList);
        return -1;
    }
    (void)ui_set_action(kList, kList, UI_ACTION_CLOSE, _ui_single_step_hide_file, 0, 0);
    (void)ui_set_action(kList, "close_pb", UI_ACTION_ACTIVATE, _ui_single_step_hide_file, 0, 0);
    return 0;
}

// The trail file as the list shows it: each piece read ("%d.  %s", counted
// from 1) on a line of its own, escaped for the markup. False when the file
// cannot be read.
bool listed_trail(const char* path, std::u16string& text)
{
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return false;
    char piece[kPiece];
    // The buffer has room for the worst case: 10 digits, the dot and two spaces, 259 characters of
    // the piece and the closing zero make 273 of the 292 bytes.
    char numbered[kPiece + 32];
    // fgets reads at most 259 characters at a time, so a line of 600 characters becomes pieces of
    // 259, 259 and 82, each with its own number. The number therefore counts pieces, not file
    // lines, once a line is that long.
    for (int n = 1; std::fgets(piece, sizeof piece, file) != nullptr; ++n) {
        std::string line = piece;
        // Line ends are stripped here and one line feed is added below, so each piece ends in
        // exactly one, including the middle of a long line and a last line without a line end.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        (void)std::snprintf(numbered, sizeof numbered, "%d.  %s", n, line.c_str());
        char16_t* wide = strtows_dup(numbered);
        // If the conversion fails the piece is left empty but its line feed still follows, so the
        // later pieces keep their place in the list.
        if (wide != nullptr)
            text += escaped(wide);
        freemem(wide);
        text += u'\n';
    }
    std::fclose(file);
    return true;
}

// The area's line up to its line feed.
std::u16string line_text(int32_t line)
{
    // The text handed back is released here with freemem, unlike the attribute strings of
    // wide_attr, which go to ui_free. A failed or null read gives an empty line.
    char16_t* text = nullptr;
    if (ui_do_operation(kList, kTextArea, STEP_OP_GET_LINE_TEXT, line, &text) == -1 || text == nullptr)
        return {};
    std::u16string copy = text;
    freemem(text);
    // The line feed is cut off so that the replacement text built from this line does not carry
    // one.
    const size_t feed = copy.find(u'\n');
    return feed == std::u16string::npos ? copy : copy.substr(0, feed);
}

void destroy_dialogs()
{
    for (const char* name : {kStep, kList}) {
        if (exists(name))
            (void)ui_destroy_device(name);
    }
    // A rebuilt list has no highlight. If the old index stayed, the same line number would make
    // _ui_single_step_highlight return early and leave the new list unmarked.
    step().highlighted = -1;
}

// Ends the full dialog's hold on the trail: the interceptor and the hold on
// out-of-sequence lines go with the dialogs, so a later trail neither finds
// a second interceptor nor keeps a failed line it was not asked to keep.
void release_trail()
{
    // This undoes the two calls full_status makes when it builds the dialog. simple_status makes
    // neither, so it has no need of this function.
    uitrl::_tc_remove_oos_callback(_ui_single_step_intercept, 0);
    (void)uitrl::_tc_set_hold_on_oos(0);
}

// The button's label is the only record of pause mode, so without the step dialog the answer is
// false.
bool paused()
{
    return exists(kStep) && wide_attr(kStep, kPauseButton, STEP_ATTR_LABEL) == kResume;
}

// The pause button and "show_file" are not in kStepping, so they stay usable during a pause;
// otherwise there would be no way to resume from the dialog.
void update_sensitivity()
{
    const int32_t sensitive = paused() ? 0 : 1;
    for (const char* name : kStepping)
        (void)ui_modify(kStep, name, STEP_ATTR_SENSITIVE, sensitive);
}

// Switches pause mode; the out-of-sequence message comes every time, the
// warning of the button the first time only.
void switch_pause(bool out_of_sequence)
{
    const std::u16string label = wide_attr(kStep, kPauseButton, STEP_ATTR_LABEL);
    // The style tells whether the dialog is blocking replay. It is read before the messages, and
    // the decision at the end to leave the loop rests on it.
    const int32_t style = int_attr(kStep, kStep, STEP_ATTR_DIALOG_STYLE, UI_MODELESS);
    // The label changes before the message appears, so an interceptor call that arrives while the
    // message is up finds the dialog paused and does nothing.
    if (label == kPause) {
        (void)ui_modify(kStep, kPauseButton, STEP_ATTR_LABEL, kResume);
        (void)uitrl::_tc_set_single_step(0);
        (void)uitrl::_tc_set_input_mode(0);
        if (out_of_sequence) {
            (void)ui_message_dialog(UI_MESSAGE_INFO, u"OOS Interception",
                                    u"The trail file has gone out of sequence,\n"
                                    u"entering pause mode to allow any necessary actions to be done.",
                                    0, UI_MESSAGE_OK, UI_MESSAGE_OK);
        } else if (!step().pause_warned) {
            step().pause_warned = true;
            (void)ui_message_dialog(UI_MESSAGE_WARNING, u"Switch to pause mode",
                                    u"Actions whilst in pause mode can prevent the running of the trail when you "
                                    u"switch to resume mode.",
                                    0, UI_MESSAGE_OK, UI_MESSAGE_OK);
        }
    } else if (label == kResume) {
        (void)ui_modify(kStep, kPauseButton, STEP_ATTR_LABEL, kPause);
        (void)uitrl::_tc_set_single_step(1);
        (void)uitrl::_tc_set_input_mode(1);
    }
    // A blocking dialog has to leave its loop, so full_status gets EXIT_PAUSE_SWITCHED and puts
    // the dialog back to modeless. A modeless dialog has no such loop to end.
    if (style == UI_APPLICATION_MODAL)
        (void)ui_exit_device(kStep, EXIT_PAUSE_SWITCHED);
    update_sensitivity();
    (void)set_run_mode(RUN_MODE_SINGLE_STEP);
}

// Leaves the dialog on the screen without blocking.
void stay_modeless()
{
    (void)ui_modify(kStep, kStep, STEP_ATTR_DIALOG_STYLE, UI_MODELESS);
    (void)ui_activate_device(kStep);
}

// Blocks replay in the dialog's loop until a button ends it.
int block()
{
    (void)ui_modify(kStep, kStep, STEP_ATTR_DIALOG_STYLE, UI_APPLICATION_MODAL);
    (void)ui_do_operation(kStep, kStep, STEP_OP_ACTIVATE_DIALOG);
    // The call returns when a button's exit_with ends the device, and its result is that button's
    // exit value.
    return ui_activate_device(kStep);
}

int simple_status()
{
    if (!exists(kStep) && build_step_dialog(false) != 0)
        return -1;
    // The flag is cleared only while the dialog's own loop runs, and the old value is put back
    // before returning.
    const int alien = _dui_get_alien_eventloop_flag();
    _dui_set_alien_eventloop_flag(0);
    const int value = block();
    if (value == EXIT_END) {
        destroy_dialogs();
        if (run_mode_is(RUN_MODE_SINGLE_STEP) != 0)
            (void)set_run_mode(RUN_MODE_NORMAL);
    } else {
        // Continue leaves the single-step run mode but keeps the dialog on the screen, while a
        // step changes no run mode.
        if (value == EXIT_CONTINUE && run_mode_is(RUN_MODE_SINGLE_STEP) != 0)
            (void)set_run_mode(RUN_MODE_NORMAL);
        stay_modeless();
    }
    _dui_set_alien_eventloop_flag(alien);
    return value;
}

// Each call updates the title and the highlight first, then deals with a closed input, an
// out-of-sequence line and a run-to still under way. Only when none of these applies does the
// dialog block replay.
int full_status(int code)
{
    step_state& s = step();
    const int32_t line = uitrl::_tc_get_line_number();
    // The hold and the interceptor are set up only when the dialog is built, so repeated calls do
    // not register the interceptor twice. release_trail takes both away again.
    if (!exists(kStep)) {
        if (build_step_dialog(true) != 0)
            return -1;
        (void)uitrl::_tc_set_hold_on_oos(1);
        (void)uitrl::_tc_add_oos_callback(_ui_single_step_intercept, 0, 0);
        s.run_to = 0;
    }
    std::u16string title = kTitle;
    char number[24];
    (void)std::snprintf(number, sizeof number, ": %d\n", line);
    for (const char* c = number; *c != 0; ++c)
        title.push_back(static_cast<char16_t>(*c));
    (void)ui_modify(kStep, kStep, STEP_ATTR_LABEL, title.c_str());
    _ui_single_step_highlight(line);
    // The trail's hold goes before the dialogs do, and the answer 0 is the same value as EXIT_END.
    if (code == UI_STEP_INPUT_CLOSED) {
        release_trail();
        destroy_dialogs();
        return 0;
    }
    if (code == UI_STEP_OUT_OF_SEQUENCE) {
        // The dialog is made modeless first, so switch_pause finds no modal style and does not try
        // to end a loop that is not running.
        stay_modeless();
        switch_pause(true);
        (void)ui_do_operation(kStep, kStep, STEP_OP_ACTIVATE_DIALOG);
        return EXIT_PAUSE_SWITCHED;
    }
    if (line < s.run_to)
        return EXIT_STEP;
    // A second round happens only when the run-to line is not ahead. Each round makes the dialog
    // modal again, because stay_modeless switched it back at the end of the round before.
    for (;;) {
        const int alien = _dui_get_alien_eventloop_flag();
        _dui_set_alien_eventloop_flag(0);
        (void)ui_modify(kStep, kStep, STEP_ATTR_DIALOG_STYLE, UI_APPLICATION_MODAL);
        (void)ui_do_operation(kStep, kStep, STEP_OP_ACTIVATE_DIALOG);
        // The buttons are brought in line with pause mode before each wait.
        update_sensitivity();
        int value = ui_activate_device(kStep);
        bool again = false;
        if (value == EXIT_END) {
            release_trail();
            destroy_dialogs();
            if (run_mode_is(RUN_MODE_SINGLE_STEP) != 0)
                (void)set_run_mode(-1);
        } else if (value == EXIT_CONTINUE) {
            if (run_mode_is(RUN_MODE_SINGLE_STEP) != 0)
                (void)set_run_mode(-1);
        } else if (value == EXIT_RUN_TO) {
            s.run_to = int_attr(kStep, "line", STEP_ATTR_INTEGER, 0);
            value = EXIT_STEP;
            if (line >= s.run_to) {
                s.run_to = 0;
                again = true;
            }
        }
        // After EXIT_END the dialog is already destroyed and must not be modified or activated.
        if (value != EXIT_END)
            stay_modeless();
        _dui_set_alien_eventloop_flag(alien);
        if (!again)
            return value;
    }
}

} // namespace

// The answer is -1 when no trail input is open, or when neither the trail nor the run mode is
// single-stepping. The input must therefore still be open for UI_STEP_INPUT_CLOSED to reach
// full_status. The simple dialog does not get the code at all.
int _ui_single_step_status(int code)
{
    if (uitrl::_tc_input_is_open() == 0)
        return -1;
    if (uitrl::_tc_get_single_step() == 0 && run_mode_is(RUN_MODE_SINGLE_STEP) == 0)
        return -1;
    return is_normal_run_mode() != 0 ? simple_status() : full_status(code);
}

int _ui_single_step_intercept(intptr_t, intptr_t)
{
    // switch_pause toggles, so calling it while already paused would resume the trail. The label
    // test prevents that.
    if (exists(kStep) && wide_attr(kStep, kPauseButton, STEP_ATTR_LABEL) == kPause)
        switch_pause(true);
    return 0;
}

int _ui_single_step_pause(intptr_t, intptr_t)
{
    // The same button pauses and resumes; switch_pause decides which from the label.
    switch_pause(false);
    return 0;
}

int _ui_single_step_show_file(intptr_t, intptr_t)
{
    // A hidden list is only mapped again: its text is not read anew from the file.
    if (exists(kList)) {
        (void)ui_modify(kList, kList, STEP_ATTR_MAPPED, 1);
    } else {
        if (build_list_dialog() != 0)
            return 0;
        char path[kPiece] = {};
        std::u16string text;
        // The order of the tests matters: path is filled by the second one before listed_trail
        // opens it.
        if (uitrl::_tc_input_is_open() != 0 && uitrl::_tc_input_file_name(path) != 0 && listed_trail(path, text)) {
            (void)ui_modify(kList, kTextArea, STEP_ATTR_RICH_VALUE, text.c_str());
            char16_t* title = strtows_dup(path);
            (void)ui_modify(kList, kList, STEP_ATTR_LABEL, static_cast<const char16_t*>(title));
            freemem(title);
            (void)ui_activate_device(kList);
        }
    }
    // Highlighting does nothing while no list exists, so the current line is marked here, once the
    // list has been made or mapped again.
    _ui_single_step_highlight(uitrl::_tc_get_line_number());
    return 0;
}

// The list is unmapped and not destroyed, so its text stays, and highlighting goes on while it is
// hidden.
int _ui_single_step_hide_file(intptr_t, intptr_t)
{
    (void)ui_modify(kList, kList, STEP_ATTR_MAPPED, 0);
    return 0;
}

void _ui_single_step_highlight(int32_t line)
{
    step_state& s = step();
    // Nothing is done without a list, for a line below 1, or when the line already carries the
    // highlight.
    if (!exists(kList) || line < 1 || s.highlighted == line - 1)
        return;
    if (s.highlighted >= 0) {
        const std::u16string plain = escaped(line_text(s.highlighted));
        (void)ui_do_operation(kList, kTextArea, STEP_OP_REPLACE_LINE_RICH_TEXT, s.highlighted, plain.c_str());
    }
    const std::u16string marked =
        u"<span style=\"background:#00ff00\">" + escaped(line_text(line - 1)) + u"</span>";
    (void)ui_do_operation(kList, kTextArea, STEP_OP_REPLACE_LINE_RICH_TEXT, line - 1, marked.c_str());
    s.highlighted = line - 1;
}
