// This module implements the table of the built-in images a style may draw
// in their place, by the style part that draws each.
#include "ui/images/img_builtin.h"
#include "ui/images/img_record.h"

namespace imgstore {
namespace {

// Style part ids of the style manager.
enum : int32_t {
    PART_CHECK_UNSET = 4,
    PART_CHECK_SET = 5,
    PART_CHECK_MIXED = 6,
    PART_RADIO_UNSET = 7,
    PART_RADIO_SET = 8,
    PART_SPLIT_BUTTON_VERT = 12,
    PART_SPLIT_TOOL_HORZ = 25,
    PART_SPLIT_TOOL_VERT = 26,
    PART_MENU_HORZ_BUTTON = 31,
    PART_MENU_CHECK_UNSET = 32,
    PART_MENU_CHECK_SET = 33,
    PART_MENU_CHECK_MIXED = 34,
    PART_MENU_RADIO_UNSET = 35,
    PART_MENU_RADIO_SET = 36,
    PART_SCROLL_UP = 45,
    PART_SCROLL_DOWN = 49,
    PART_SCROLL_LEFT = 50,
    PART_SCROLL_RIGHT = 54,
    PART_OPTION_MENU_BUTTON = 56,
    PART_SPIN_UP = 133,
    PART_SPIN_DOWN = 134,
    PART_SIZE_BOX = 199,
    PART_ERROR_IMAGE = 234,
    PART_SMALL_ERROR_IMAGE = 235,
    PART_WARNING_IMAGE = 236,
    PART_SMALL_WARNING_IMAGE = 237,
    PART_INFO_IMAGE = 238,
    PART_SMALL_INFO_IMAGE = 239,
    PART_QUESTION_IMAGE = 240,
    PART_SMALL_QUESTION_IMAGE = 241,
};

// One row ties a built-in image's name to the style part that draws it. Several rows may share a
// part: both "UI Cascade" rows give PART_SPLIT_BUTTON_VERT, so selected and unselected images
// cannot be told apart by the result.
struct style_part_row {
    const char* name;
    db_handle handle;
    int32_t part;
};

// The rows are writable because each one caches the handle found for its name, DB_HANDLE_ERROR
// until the first lookup. The first row stands for the whole table: its handle alone decides
// whether all rows are looked up again. If its name is not in the database, the test fails again
// at the next call and the full lookup is repeated.
style_part_row s_rows[] = {
    {"UI error image", DB_HANDLE_ERROR, PART_ERROR_IMAGE},
    {"UI small error image", DB_HANDLE_ERROR, PART_SMALL_ERROR_IMAGE},
    {"UI warning image", DB_HANDLE_ERROR, PART_WARNING_IMAGE},
    {"UI small warning image", DB_HANDLE_ERROR, PART_SMALL_WARNING_IMAGE},
    {"UI info image", DB_HANDLE_ERROR, PART_INFO_IMAGE},
    {"UI small info image", DB_HANDLE_ERROR, PART_SMALL_INFO_IMAGE},
    {"UI question image", DB_HANDLE_ERROR, PART_QUESTION_IMAGE},
    {"UI small question image", DB_HANDLE_ERROR, PART_SMALL_QUESTION_IMAGE},
    {"UI CheckButton unsel image", DB_HANDLE_ERROR, PART_CHECK_UNSET},
    {"UI CheckButton sel image", DB_HANDLE_ERROR, PART_CHECK_SET},
    {"UI CheckButton mv image", DB_HANDLE_ERROR, PART_CHECK_MIXED},
    {"UI RadioGroup unsel image", DB_HANDLE_ERROR, PART_RADIO_UNSET},
    {"UI RadioGroup sel image", DB_HANDLE_ERROR, PART_RADIO_SET},
    {"UI Cascade unsel image", DB_HANDLE_ERROR, PART_SPLIT_BUTTON_VERT},
    {"UI Cascade sel image", DB_HANDLE_ERROR, PART_SPLIT_BUTTON_VERT},
    {"UI FlyOutButton horz unsel image", DB_HANDLE_ERROR, PART_SPLIT_TOOL_HORZ},
    {"UI FlyOutButton horz sel image", DB_HANDLE_ERROR, PART_SPLIT_TOOL_HORZ},
    {"UI FlyOutButton vert unsel image", DB_HANDLE_ERROR, PART_SPLIT_TOOL_VERT},
    {"UI FlyOutButton vert sel image", DB_HANDLE_ERROR, PART_SPLIT_TOOL_VERT},
    {"UI SpinBox up image", DB_HANDLE_ERROR, PART_SPIN_UP},
    {"UI SpinBox down image", DB_HANDLE_ERROR, PART_SPIN_DOWN},
    {"UI ScrollBar up image", DB_HANDLE_ERROR, PART_SCROLL_UP},
    {"UI Menu ScrollBar up image", DB_HANDLE_ERROR, PART_SCROLL_UP},
    {"UI ScrollBar down image", DB_HANDLE_ERROR, PART_SCROLL_DOWN},
    {"UI Menu ScrollBar down image", DB_HANDLE_ERROR, PART_SCROLL_DOWN},
    {"UI ScrollBar left image", DB_HANDLE_ERROR, PART_SCROLL_LEFT},
    {"UI ScrollBar right image", DB_HANDLE_ERROR, PART_SCROLL_RIGHT},
    {"UI OptionMenu image", DB_HANDLE_ERROR, PART_OPTION_MENU_BUTTON},
    {"UI Menu CheckButton unsel image", DB_HANDLE_ERROR, PART_MENU_CHECK_UNSET},
    {"UI Menu CheckButton sel image", DB_HANDLE_ERROR, PART_MENU_CHECK_SET},
    {"UI Menu CheckButton mv image", DB_HANDLE_ERROR, PART_MENU_CHECK_MIXED},
    {"UI Menu RadioGroup unsel image", DB_HANDLE_ERROR, PART_MENU_RADIO_UNSET},
    {"UI Menu RadioGroup sel image", DB_HANDLE_ERROR, PART_MENU_RADIO_SET},
    {"UI Menu Cascade unsel image", DB_HANDLE_ERROR, PART_MENU_HORZ_BUTTON},
    {"UI Menu Cascade sel image", DB_HANDLE_ERROR, PART_MENU_HORZ_BUTTON},
    {"UI size box image", DB_HANDLE_ERROR, PART_SIZE_BOX},
};

} // namespace

// Gives the style part for the image, or -1 when no row holds that handle. Refreshing comes first
// and matching second, so a handle from an earlier database is not compared with the caller's.
int32_t _ui_image_style_part(db_handle image)
{
    // This must come before the scan: a row whose name was not found holds DB_HANDLE_ERROR itself,
    // and would otherwise match the argument and return its part.
    if (image == DB_HANDLE_ERROR)
        return -1;
    // The handles are looked up once, when the first row's is still unset.
    // A handle of a database closed since is found again.
    if (s_rows[0].handle == DB_HANDLE_ERROR || !db_is_key_handle(s_rows[0].handle) ||
        _ui_image_db_find(s_rows[0].name) != s_rows[0].handle)
        for (style_part_row& row : s_rows)
            row.handle = _ui_image_db_find(row.name);
    // Handles are compared, not names, and the first match wins. A record with a handle of its
    // own, such as a size variant of one of these images, therefore matches no row.
    for (const style_part_row& row : s_rows)
        if (row.handle == image)
            return row.part;
    // Reached by every valid image outside the table. Callers can test for -1 because the part ids
    // in the table are all positive.
    return -1;
}

} // namespace imgstore
