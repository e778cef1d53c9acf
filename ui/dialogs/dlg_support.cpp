// This module implements the quiet attribute reads of the dialog modules.
#include "ui/dialogs/internal/dlg_support.h"

#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "zarevud/rtlcore/memmgr.h"

// Turns look-ups of dialog attributes into plain values. The integer, pointer and text reads share
// one look-up into a zeroed union, and a failed look-up becomes the caller's fallback, null or an
// empty string; handles are read as integers with DB_HANDLE_ERROR as the fallback. The text and
// name readers therefore return no null, so callers can compare or print the result directly.
bool dlg_live(db_handle key)
{
    return key != DB_HANDLE_ERROR && db_is_key_handle(key) == 1;
}

namespace {

// The value where the key is live and holds it, in one look-up; wide
// enough for any kind.
union QuietValue {
    int32_t integer;
    double real;
    void* address;
};

bool read_quietly(db_handle key, int32_t attribute, QuietValue* value)
{
    return db_read_value(key, attribute, value) != 0;
}

} // namespace

int32_t dlg_int(db_handle key, int32_t attribute, int32_t fallback)
{
    QuietValue value{};
    return read_quietly(key, attribute, &value) ? value.integer : fallback;
}

void dlg_put_int(db_handle key, int32_t attribute, int32_t value)
{
    (void)_ui_attr_modify_int(key, attribute, value);
}

bool dlg_is_docked(db_handle dialog)
{
    // A parent that cannot be read comes back as DB_HANDLE_ERROR, which dlg_live rejects, so an
    // undocked dialog needs no test of its own.
    return dlg_live(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT));
}

ui_size dlg_outer_size(db_handle dialog, int32_t width, int32_t height)
{
    ui_rect rectangle = {0, 0, width, height};
    (void)_ui_dialog_content_rect(dialog, &rectangle, UI_DIALOG_CONTENT_TO_OUTER);
    return {rectangle.width, rectangle.height};
}

db_handle dlg_handle(db_handle key, int32_t attribute)
{
    return static_cast<db_handle>(dlg_int(key, attribute, static_cast<int32_t>(DB_HANDLE_ERROR)));
}

void* dlg_ptr(db_handle key, int32_t attribute)
{
    QuietValue value{};
    return read_quietly(key, attribute, &value) ? value.address : nullptr;
}

const char* dlg_text(db_handle key, int32_t attribute)
{
    QuietValue value{};
    const auto* text = read_quietly(key, attribute, &value) ? static_cast<const char*>(value.address) : nullptr;
    return text != nullptr ? text : "";
}

const char* dlg_name(db_handle key)
{
    const char* name = dlg_live(key) ? db_key_name(key) : nullptr;
    return name != nullptr ? name : "";
}

// The caller owns the copy, which comes from getmem. The terminator is copied too, so "abc" takes
// 4 bytes; text must not be null, as strlen reads it first.
char* dlg_copy_text(const char* text)
{
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(getmem(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

const char* dlg_zone_cursor(int32_t zone)
{
    // Opposite zones add up to 10 and share a cursor: 1 with 9, 2 with 8, 3 with 7, 4 with 6. Zone
    // 5 and unknown numbers give null.
    switch (zone) {
    case 1:
    case 9: return "UI NWSE size cursor image";
    case 2:
    case 8: return "UI vert size cursor image";
    case 3:
    case 7: return "UI NESW size cursor image";
    case 4:
    case 6: return "UI horz size cursor image";
    default: return nullptr;
    }
}
