// The text file viewers.
#include "ui/dialogs/dlg_text_viewer.h"

#include <cstdio>
#include <cstring>

#include "coretools/files/dka_io.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_msg.h"
#include "ui/loop/loop_api.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Shows text read-only in a new modeless dialog on the desktop. The file entry point reads the
// whole file within a size limit and hands the buffer to the text entry point, which finds a free
// dialog name, makes the dialog and its text area, and activates it. No list of open viewers is
// kept: the close callback asks the toolkit which device the action came from and destroys that
// one.
enum : int32_t {
    VIEWER_ATTR_LABEL = 2,
    VIEWER_ATTR_ROWS = 11,
    VIEWER_ATTR_COLUMNS = 12,
    VIEWER_ATTR_MAX_LEN = 13,
    VIEWER_ATTR_EDITABLE = 14,
    VIEWER_ATTR_DIALOG_STYLE = 16,
    VIEWER_ATTR_DECORATED = 34,
    VIEWER_ATTR_ACTION = 246,
    VIEWER_ATTR_STRING = 250,
    VIEWER_ATTR_WIDE_STRING = 251,
    VIEWER_ATTR_FONT_CLASS = 360,
    VIEWER_ATTR_GRID_ROW = 429,
    VIEWER_ATTR_GRID_COL = 430,
    VIEWER_OP_ADD_COMPONENT = 2053,
    VIEWER_GLOBAL_ACTION_DEVICE = 4003,
    VIEWER_GLOBAL_COMPONENT_EXIST = 6006,
};

enum : int32_t {
    VIEWER_MODELESS = 1,
    VIEWER_DEFAULT_FONT = 0,
    VIEWER_FIXED_FONT = 5,
};

constexpr const char* kViewerDesktop = "UI Desktop";

bool viewer_exists(const char* name)
{
    // Both the call and the status must say yes; a failed inquiry counts as a free name, which
    // also ends the search in _ui_show_text.
    int32_t status = 0;
    return ui_global_do_operation(VIEWER_GLOBAL_COMPONENT_EXIST, name, name, &status) == 0 && status == 1;
}

} // namespace

int _ui_show_text_file(const char16_t* path, int32_t rows, int32_t columns, int32_t fixed_pitch)
{
    char* text = nullptr;
    int32_t length = 0;
    const int32_t read = path != nullptr ? dka_read_regular_file_wpath(path, "r", UI_TEXT_VIEWER_MAX_BYTES, &text,
                                                                       &length, nullptr)
                                         : DKA_INVALID;
    if (read != DKA_OK || text == nullptr) {
        freemem(text);
        // This is the one read result that gets a message here; other failures, a null path among
        // them, just return -1.
        if (read == DKA_NO_MEMORY) {
            char* narrow = wstostr_dup(path);
            uimsg_error(UIMSG_USER, "File '%s' is larger than %d bytes and is not shown",
                        narrow != nullptr ? narrow : "", static_cast<int>(UI_TEXT_VIEWER_MAX_BYTES));
            freemem(narrow);
        }
        return -1;
    }
    const int result = _ui_show_text(path, text, rows, columns, fixed_pitch);
    freemem(text);
    return result;
}

int _ui_show_text(const char16_t* title, const char* text, int32_t rows, int32_t columns, int32_t fixed_pitch)
{
    if (title == nullptr || text == nullptr)
        return -1;
    char name[32];
    // Names of closed viewers are used again: with 1 and 2 open the next is ui_file_dlg_3, but
    // once 1 is closed the next is ui_file_dlg_1.
    for (int32_t n = 1;; ++n) {
        (void)std::snprintf(name, sizeof name, "ui_file_dlg_%d", n);
        if (!viewer_exists(name))
            break;
    }
    int result = ui_do_operation(kViewerDesktop, kViewerDesktop, VIEWER_OP_ADD_COMPONENT, static_cast<const char*>(name),
                                 "Dialog", VIEWER_ATTR_LABEL, title, VIEWER_ATTR_DIALOG_STYLE, VIEWER_MODELESS,
                                 VIEWER_ATTR_ACTION, UI_ACTION_CLOSE, _ui_text_file_close, 0, 0);
    // The file is text in the process encoding, as trail files are; one
    // that does not convert is shown a character a byte.
    char16_t* wide = strtows_dup(text);
    // The length must be counted in the units of the attribute that carries the text: bytes for
    // the plain string, char16_t units for the wide one. A two-byte UTF-8 letter counts 2 in the
    // first and 1 in the second.
    int32_t value_attribute = VIEWER_ATTR_STRING;
    const void* value = text;
    int32_t length = static_cast<int32_t>(std::strlen(text));
    if (wide != nullptr) {
        value_attribute = VIEWER_ATTR_WIDE_STRING;
        value = wide;
        length = 0;
        while (wide[length] != 0)
            ++length;
    }
    // The text area goes into the dialog just made, so it is tried only when that succeeded;
    // activation in turn waits for both.
    if (result == 0)
        result = ui_do_operation(name, name, VIEWER_OP_ADD_COMPONENT, "textarea", "TextArea", VIEWER_ATTR_COLUMNS,
                                 columns, VIEWER_ATTR_ROWS, rows, VIEWER_ATTR_MAX_LEN, length, VIEWER_ATTR_FONT_CLASS,
                                 fixed_pitch != 0 ? VIEWER_FIXED_FONT : VIEWER_DEFAULT_FONT, value_attribute, value,
                                 VIEWER_ATTR_EDITABLE, 0, VIEWER_ATTR_DECORATED, 0, VIEWER_ATTR_GRID_ROW, 0,
                                 VIEWER_ATTR_GRID_COL, 0);
    freemem(wide);
    if (result == 0)
        (void)ui_activate_device(name);
    return result == 0 ? 0 : -1;
}

int _ui_text_file_close(intptr_t, intptr_t)
{
    const char* device = nullptr;
    (void)ui_global_inquire(VIEWER_GLOBAL_ACTION_DEVICE, &device);
    // Without a device for the current action there is nothing to destroy, and the callback still
    // returns 0.
    if (device == nullptr)
        return 0;
    // The name is the device's own: it goes with the device.
    char name[64];
    (void)std::snprintf(name, sizeof name, "%s", device);
    (void)ui_destroy_device(name);
    return 0;
}
