// String-id display: the display mode, the display texts of resource texts,
// the string-id dialog and the showing of ids; the library switches of the
// translation files.
#include "ui/resources/res_trans.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_clip.h"
#include "ui/resources/internal/res_trans_state.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t RUN_MODE_NUMERIC_IDS = 43;

constexpr ui_hidden_name kIdDisplay = ui_hide_name("UI_STRING_ID_DISPLAY");
constexpr ui_hidden_name kTransUseDlls = ui_hide_name("UI_TRANS_USE_RESOURCE_DLLS");
constexpr ui_hidden_name kTransCheckCopy = ui_hide_name("UI_TRANS_CHECK_RESDLL_COPY");

// At most one of these two is 1 once s_decided is set; _ui_trans_id_display_mode decides both
// together.
int s_numeric_ids = 0;
int s_text_ids = 0;
int s_decided = 0;

} // namespace

// Decides the mode on the first call and keeps it until res_trans_ids_reset. The run mode gives
// the default and a non-empty setting overrides it: with the run mode on and the setting "text",
// the ids are text ids.
int _ui_trans_id_display_mode()
{
    if (!s_decided) {
        if (run_mode_is(RUN_MODE_NUMERIC_IDS))
            s_numeric_ids = 1;
        // Counted on the first query too, so that the mode never changes
        // after the toolkit's start has asked.
        const char* value = _ui_getenv_hidden(kIdDisplay);
        if (value != nullptr && std::strcmp(value, "numeric") == 0) {
            s_numeric_ids = 1;
            s_text_ids = 0;
        } else if (value != nullptr && value[0] != 0) {
            // Any non-empty value but the exact word "numeric" selects text ids; an unset or empty
            // one leaves the run mode's choice.
            s_text_ids = 1;
            s_numeric_ids = 0;
        }
        s_decided = 1;
    }
    return s_numeric_ids || s_text_ids ? 1 : 0;
}

int _ui_trans_id_display_numeric()
{
    (void)_ui_trans_id_display_mode();
    return s_numeric_ids;
}

// On unless the value starts with F or f. The setting is read anew on each call, unlike the
// display mode.
int _ui_trans_use_resource_dlls()
{
    const char* value = _ui_getenv_hidden(kTransUseDlls);
    return value != nullptr && (value[0] == 'F' || value[0] == 'f') ? 0 : 1;
}

// Off unless the value starts with T or t, and off whenever the library lookup itself is off,
// since there is then no library copy to check for.
int _ui_trans_check_resdll_copy()
{
    const char* value = _ui_getenv_hidden(kTransCheckCopy);
    return value != nullptr && (value[0] == 'T' || value[0] == 't') && _ui_trans_use_resource_dlls() ? 1 : 0;
}

// ---- Display texts -------------------------------------------------------------------

namespace {

int s_dialog_open = 0;

// The plain text: markup runs, mnemonic markers and a final "..." left out.
void plain_text(const char* text, char* out, size_t room)
{
    // Text counts as markup only when it holds both signs, so "a < b" keeps its "<".
    const bool markup = std::strchr(text, '<') != nullptr && std::strchr(text, '>') != nullptr;
    size_t used = 0;
    const size_t length = std::strlen(text);
    // The bound leaves one byte of room for the closing zero; a longer text is cut.
    for (size_t i = 0; i < length && used + 1 < room; ++i) {
        if (markup && text[i] == '<') {
            const char* close = std::strchr(text + i, '>');
            if (close != nullptr) {
                // Moves to the ">" itself; the loop's step then passes it.
                i = static_cast<size_t>(close - text);
                continue;
            }
        }
        // A "&" goes only when something other than a space follows: "&File" gives "File", "A & B"
        // stays, and "Save && Exit" gives "Save & Exit".
        if (text[i] == '&' && i + 1 < length && text[i + 1] != ' ')
            continue;
        out[used++] = text[i];
    }
    out[used] = 0;
    // A text that is nothing but "..." is kept, so that the display text does not become empty.
    if (used > 3 && std::strcmp(out + used - 3, "...") == 0)
        out[used - 3] = 0;
}

} // namespace

// Builds "[text #file:number]" for numeric ids, or "[file::key = 'text']" otherwise. The numeric
// form needs a table entry with this resource id; without one the problem is reported and the text
// form is used instead.
void _ui_trans_create_display_text(char* out, const char* key, const char* text)
{
    const size_t room = UI_TRANS_DISPLAY_MAX + 1;
    if (text == nullptr || text[0] == 0) {
        std::snprintf(out, room, "%s", "[empty string passed]");
        return;
    }
    char plain[UI_TRANS_DISPLAY_MAX + 1];
    plain_text(text, plain, sizeof plain);
    if (_ui_trans_id_display_numeric()) {
        const translation_table* table = _ui_trans_table();
        if (table == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: trans_table == NULL.  %s", "_ui_trans_create_display_text",
                        "Can not create numeric resource ids");
        } else {
            const int32_t count = xar_count(&table->entries);
            // A null key skips the search and ends in the report below.
            for (int32_t i = 0; i < count && key != nullptr; ++i) {
                const translation_entry& entry = table->entries[i];
                if (entry.resource_id == nullptr || std::strcmp(entry.resource_id, key) != 0)
                    continue;
                const translation_file_record* record = res_trans_file_of(key, nullptr);
                // Both numbers are written in hexadecimal: file id 26 and entry number 47 with the
                // text "Open" give "[Open #1a:2f]".
                std::snprintf(out, room, "[%s #%llx:%llx]", plain,
                              static_cast<unsigned long long>(record != nullptr ? record->file_id : 0),
                              static_cast<unsigned long long>(entry.number));
                return;
            }
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Resid not found in trans_table: %s. %s", "_ui_trans_create_display_text",
                        key != nullptr ? key : "", "Can not create numeric resource ids");
        }
    }
    const translation_file_record* record = res_trans_file_of(key, text);
    std::snprintf(out, room, "[%s::%s = '%s']", record != nullptr && record->name != nullptr ? record->name : "[unknown file]",
                  key != nullptr ? key : "", plain);
}

namespace {

constexpr const char* kIdDialog = "id_dialog";
constexpr const char* kIdList = "idlist";
constexpr int32_t kIdLines = 20;

enum : int32_t {
    // Attribute numbers, each passed to the toolkit in front of its value.
    ATTR_LABEL = 2,
    ATTR_COLUMNS = 12,
    ATTR_MAX_LEN = 13,
    ATTR_DIALOG_STYLE = 16,
    ATTR_START_LOCATION = 35,
    ATTR_MINIMIZE_BUTTON = 168,
    ATTR_GRID_ROW = 429,
    ATTR_GRID_COL = 430,
};

enum : int32_t {
    OP_ADD_COMPONENT = 2053,
    OP_SET_CARET_POSITION = 2090,
    OP_REPLACE_TEXT = 2096,
    OP_GET_LINE_COUNT = 2097,
    OP_GET_LINE_OFFSET = 2098,
    OP_GET_LINE_LENGTH = 2099,
    GLOBAL_OP_CREATE_DIALOG_COMPONENT = 6045,
};

constexpr int32_t kDialogModeless = 1;
constexpr int32_t kStartCentredOnScreen = 9;

// The flag falls only when the dialog is really gone; otherwise ids keep going to it.
int close_id_dialog(intptr_t, intptr_t)
{
    if (ui_destroy_device(kIdDialog) == 0)
        s_dialog_open = 0;
    return 0;
}

// Asks the list for one number about a line. A failed query gives 0, which the caller cannot tell
// from a real 0.
int32_t line_value(int32_t operation, int32_t line)
{
    int32_t value = 0;
    return ui_do_operation(kIdDialog, kIdList, operation, line, &value) == 0 ? value : 0;
}

} // namespace

// Does nothing when the dialog is already open. Otherwise it makes the dialog, its text area and
// the close action in that order, each step only after the one before succeeded, and a failure
// takes down a dialog already made.
int _ui_trans_open_id_dialog()
{
    if (s_dialog_open)
        return 0;
    static const char16_t kTitle[] = u"Display String ID";
    const bool made =
        ui_global_do_operation(GLOBAL_OP_CREATE_DIALOG_COMPONENT, kIdDialog, ATTR_LABEL, kTitle, ATTR_DIALOG_STYLE,
                               kDialogModeless, ATTR_MINIMIZE_BUTTON, 1, ATTR_START_LOCATION,
                               kStartCentredOnScreen) == 0;
    if (!made || ui_do_operation(kIdDialog, kIdDialog, OP_ADD_COMPONENT, kIdList, "TextArea", ATTR_GRID_ROW, 0,
                                 ATTR_GRID_COL, 0, ATTR_COLUMNS, 20, ATTR_MAX_LEN, 1024) != 0 ||
        ui_add_action(kIdDialog, kIdDialog, UI_ACTION_CLOSE, close_id_dialog, 0, 0) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to create dialog %s", "_ui_trans_open_id_dialog", kIdDialog);
        if (made)
            (void)ui_destroy_device(kIdDialog);
        return -1;
    }
    // Open before it is shown: showing it manages a dialog, which asks for
    // this dialog again.
    s_dialog_open = 1;
    (void)ui_activate_device(kIdDialog);
    return 0;
}

// Sends the id to the open dialog, or to standard output when there is none, and to the clipboard
// in both cases. Only a null text gives -1; failures of the list or the clipboard are ignored.
int _ui_trans_show_string_id(const char16_t* text)
{
    if (text == nullptr)
        return -1;
    if (!s_dialog_open) {
        char* narrow = wstostr_dup(text);
        std::printf("%s\n", narrow != nullptr ? narrow : "");
        std::fflush(stdout);
        freemem(narrow);
    } else {
        // The list keeps the last ids, one a line.
        int32_t lines = 0;
        (void)ui_do_operation(kIdDialog, kIdList, OP_GET_LINE_COUNT, &lines);
        // An empty last line holds no id, so a list with a single empty line counts as having
        // none.
        if (lines > 0 && line_value(OP_GET_LINE_LENGTH, lines - 1) == 0)
            --lines;
        // With 20 lines the first is removed and 19 remain, so a one-line id becomes the 20th
        // again.
        if (lines >= kIdLines) {
            // The first line and its line feed go.
            const int32_t first = line_value(OP_GET_LINE_OFFSET, 1);
            (void)ui_do_operation(kIdDialog, kIdList, OP_REPLACE_TEXT, 0, first, u"");
            --lines;
        }
        const int32_t last = lines > 0 ? lines - 1 : 0;
        // The end of the last line is its offset plus its length: a line at 300 with 12 characters
        // gives 312. Replacing the empty range from 312 to 312 inserts there.
        const int32_t end = line_value(OP_GET_LINE_OFFSET, last) + line_value(OP_GET_LINE_LENGTH, last);
        // The line feed goes in front of the new id, so the list neither starts nor ends with an
        // empty line of its making.
        std::u16string inserted = lines > 0 ? u"\n" : u"";
        inserted += text;
        (void)ui_do_operation(kIdDialog, kIdList, OP_REPLACE_TEXT, end, end, inserted.c_str());
        (void)ui_do_operation(kIdDialog, kIdList, OP_SET_CARET_POSITION, end + static_cast<int32_t>(inserted.size()));
    }
    (void)ui_set_clipboard(UI_CLIP_TEXT, text);
    return 0;
}

// The next query of the display mode reads the run mode and the setting again.
void res_trans_ids_reset()
{
    s_numeric_ids = 0;
    s_text_ids = 0;
    s_decided = 0;
    s_dialog_open = 0;
}
