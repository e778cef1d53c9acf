// Screen fractions, the screen and its virtual forms, and the monitor list.
#include "ui/kernel/krn_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/svc_dialogs.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Answers where the screen and its monitors are, with settings that can put virtual ones in their
// place. Each setting is read on first use and kept in a static until krn_screen_reset, and a
// virtual screen or dual display also opens a window that shows it. _ui_get_monitors is the
// centre: it asks the platform, applies the virtual forms and drops the monitors not selected. The
// functions that find a monitor by index, component or point work on its result, so their indexes
// count the monitors that are left.
constexpr ui_hidden_name kVirtualScreenSwitch = ui_hide_name("UI_VIRTUAL_SCREEN");
constexpr ui_hidden_name kVirtualRectSwitch = ui_hide_name("UI_VIRTUAL_SCREEN_RECT");
constexpr ui_hidden_name kDualDisplaySwitch = ui_hide_name("UI_VIRTUAL_DUAL_DISPLAY");
constexpr ui_hidden_name kMonitorsSwitch = ui_hide_name("UI_MONITORS");

constexpr double X_PIXELS_PER_FRACTION = 1000.0 / 33.0;
constexpr double Y_PIXELS_PER_FRACTION = 3375.0 / 112.0;


// Attributes the screen reads and the virtual windows are made with.
enum : int32_t {
    ATTR_BITMAP = 1,
    ATTR_LABEL = 2,
    ATTR_DIALOG_STYLE = 16,
    ATTR_ORIENTATION = 20,
    ATTR_X_POS = 21,
    ATTR_Y_POS = 22,
    ATTR_DECORATED = 34,
    ATTR_FULL_SCREEN = 84,
    ATTR_AUTO_FOCUS = 181,
    ATTR_BACKGROUND_COLOR = 211,
    ATTR_SYSTEM_MENU_BUTTON = 239,
    ATTR_TITLE_BAR = 244,
    ATTR_AUTO_RAISE = 274,
    ATTR_FONT_SIZE = 309,
    ATTR_FORCE_ON_SCREEN = 361,
    ATTR_LOWER_BUTTON = 533,
};

constexpr int32_t OP_CREATE_DIALOG_COMPONENT = 6045;
constexpr int32_t DIALOG_STYLE_MESSAGE_MODELESS = 4;

// Here -1 means the setting has not been read, while 0 means it was read and gives no virtual
// screen.
int32_t s_virtual_width = -1;
int32_t s_virtual_height = -1;
ui_rect s_virtual_rect = {0, 0, -1, -1};
int32_t s_dual_display = -1;
// 0 means not read yet; read_monitor_mask does not return 0, so the selection is parsed once.
uint32_t s_monitor_mask = 0;

int64_t slot_of_double(double value)
{
    int64_t slot = 0;
    // The argument lists hold 64-bit slots, so the bits of the double are copied unchanged; a
    // conversion would cut off the fraction.
    std::memcpy(&slot, &value, sizeof slot);
    return slot;
}

int64_t slot_of(const void* pointer)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer));
}

// The wide form of a short ASCII text.
void widen(const char* text, char16_t* wide, size_t size)
{
    size_t i = 0;
    // size counts char16_t units with the terminator, so it must be at least 1, and a longer text
    // is cut. Going through unsigned char keeps a byte above 127 from being sign-extended.
    for (; text[i] != '\0' && i + 1 < size; ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    wide[i] = u'\0';
}

// The dialog every virtual screen window is: name at (x, y) of size w x h
// with columns grid columns.
void create_screen_dialog(const char* name, const ui_rect& area, int32_t columns)
{
    static const char16_t kDesktop[] = u"Desktop";
    // The name comes first, then pairs of attribute and value, and a 0 in the place of an
    // attribute ends the list. A value added without its attribute would shift all the pairs after
    // it.
    const int64_t arguments[] = {
        slot_of(name),
        ATTR_DIALOG_STYLE, DIALOG_STYLE_MESSAGE_MODELESS,
        ATTR_LABEL, slot_of(kDesktop),
        ATTR_BITMAP, slot_of("UI desktop image"),
        ATTR_DECORATED, 0,
        ATTR_TITLE_BAR, 0,
        ATTR_SYSTEM_MENU_BUTTON, 0,
        ATTR_LOWER_BUTTON, 0,
        ATTR_AUTO_FOCUS, 2,
        ATTR_AUTO_RAISE, 0,
        ATTR_FORCE_ON_SCREEN, 0,
        ATTR_X_POS, area.x,
        ATTR_Y_POS, area.y,
        KRN_ATTR_WIDTH, area.width,
        KRN_ATTR_HEIGHT, area.height,
        ATTR_BACKGROUND_COLOR, 15,
        KRN_ATTR_GRID_HORZ_CELLS, columns,
        KRN_ATTR_GRID_VERT_CELLS, 1,
        0,
    };
    (void)_ui_krn_ui_global_do_operation(OP_CREATE_DIALOG_COMPONENT, arguments);
}

// A Label (or a Separator when text is null) in column of row 0.
void add_screen_child(const char* dialog, const char* name, const char16_t* text, double font_size, int32_t column)
{
    if (text == nullptr) {
        // The separator does not resize horizontally while the labels do, so the labels take up
        // the extra width on both sides of it.
        const int64_t arguments[] = {
            slot_of(name), slot_of("Separator"), ATTR_ORIENTATION, 1, KRN_ATTR_GRID_ROW, 0, KRN_ATTR_GRID_COL, column,
            KRN_ATTR_GRID_HORZ_RESIZE, 0, KRN_ATTR_GRID_VERT_RESIZE, 1, 0,
        };
        (void)_ui_krn_ui_do_operation(dialog, dialog, KRN_OP_ADD_COMPONENT, arguments);
        return;
    }
    const int64_t arguments[] = {
        slot_of(name), slot_of("Label"), ATTR_LABEL, slot_of(text), ATTR_FONT_SIZE, slot_of_double(font_size),
        KRN_ATTR_GRID_ROW, 0, KRN_ATTR_GRID_COL, column, KRN_ATTR_GRID_HORZ_RESIZE, 1, KRN_ATTR_GRID_VERT_RESIZE, 1, 0,
    };
    (void)_ui_krn_ui_do_operation(dialog, dialog, KRN_OP_ADD_COMPONENT, arguments);
}

bool parse_two(const char* value, int32_t* a, int32_t* b)
{
    // The forms are tried in turn: "800,600" fails the first after one number and is read by the
    // second. A failed try may already have written a, so the values count only when the result is
    // true.
    for (const char* format : {"%dx%d", "%d,%d", "%d %d"}) {
        if (std::sscanf(value, format, a, b) == 2)
            return true;
    }
    return false;
}

bool parse_four(const char* value, ui_rect* r)
{
    // As in parse_two, a failed form can leave some fields of r written, and the caller has to
    // reset them.
    for (const char* format : {"%d,%d %dx%d", "(%d,%d) %dx%d", "%d,%d,%d,%d", "%d %d %d %d"}) {
        if (std::sscanf(value, format, &r->x, &r->y, &r->width, &r->height) == 4)
            return true;
    }
    return false;
}

// The intersection rule of the monitor list: a rectangle outside gets a
// zero or negative size.
ui_rect intersect(const ui_rect& a, const ui_rect& b)
{
    // The edges are added in 64 bits, so a rectangle near the end of the int32_t range does not
    // wrap. For 1920 by 1080 at (0, 0) and 800 by 600 at (2000, 0), left is 2000 and right 1920,
    // which gives a width of -80.
    const int64_t left = std::max(a.x, b.x);
    const int64_t top = std::max(a.y, b.y);
    const int64_t right = std::min(static_cast<int64_t>(a.x) + a.width, static_cast<int64_t>(b.x) + b.width);
    const int64_t bottom = std::min(static_cast<int64_t>(a.y) + a.height, static_cast<int64_t>(b.y) + b.height);
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

// Reads the monitor selection: bit k - 1 for each monitor number k to keep,
// all bits when the selection names none.
uint32_t read_monitor_mask(int32_t count)
{
    const char* value = _ui_getenv_hidden(kMonitorsSwitch);
    uint32_t mask = 0;
    for (const char* p = value; p != nullptr && *p != '\0';) {
        int32_t number = 0;
        int used = 0;
        // The count that sscanf returns leaves out %n, so only used tells whether the comma was
        // matched. For "1,3" the first round reads 1 and moves on by 2; the second matches no
        // comma, and the other form reads 3 and ends the loop. The mask is then 1 + 4 = 5.
        if (std::sscanf(p, "%d,%n", &number, &used) >= 1 && used > 0) {
            p += used;
        } else if (std::sscanf(p, "%d%n", &number, &used) >= 1) {
            p = nullptr;
        } else {
            break;
        }
        // Numbers outside the range are ignored. The bits are those of a uint32_t, so
        // UI_MONITOR_LIMIT must not go above 32.
        if (number >= 1 && number <= UI_MONITOR_LIMIT)
            mask |= 1u << (number - 1);
    }
    if (mask == 0)
        return ~0u;
    for (int32_t i = 0; i < count && i < UI_MONITOR_LIMIT; ++i) {
        if ((mask & (1u << i)) == 0)
            uimsg_info(UIMSG_UI_INTERNAL, "Ignoring monitor %d", i + 1);
    }
    return mask;
}

void remove_monitor(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales, int32_t index, int32_t count)
{
    // Moves the later monitors down by one in the arrays that are given; the caller lowers its own
    // count.
    for (int32_t i = index; i + 1 < count; ++i) {
        if (rectangles != nullptr)
            rectangles[i] = rectangles[i + 1];
        if (work_areas != nullptr)
            work_areas[i] = work_areas[i + 1];
        if (scales != nullptr)
            scales[i] = scales[i + 1];
    }
}

void copy_monitor(int32_t index, const ui_rect* rectangles, const ui_rect* work_areas, const int32_t* scales,
                  ui_rect* rectangle, ui_rect* work_area, ui_rect* usable, int32_t* scale)
{
    if (rectangle != nullptr)
        *rectangle = rectangles[index];
    if (work_area != nullptr)
        *work_area = work_areas[index];
    if (scale != nullptr)
        *scale = scales[index];
    // The usable area is the whole monitor while a full-screen dialog is on it, and the work area
    // otherwise. Only this question looks through the dialogs, so a caller that passes no usable
    // avoids that walk.
    if (usable != nullptr)
        *usable = _ui_monitor_has_full_screen_dialog(index) ? rectangles[index] : work_areas[index];
}

int32_t int_attr(db_handle component, int32_t attribute)
{
    return _ui_krn_has_attr(component, attribute) == 1 ? _ui_attr_retrieve_int(component, attribute) : UI_UNPLACED;
}

// The component's rectangle on the screen; false when it has none.
bool screen_rect_of(db_handle component, const ui_rect* r, ui_rect* out)
{
    // Without a component r is already in screen coordinates and is taken as it stands.
    if (component == DB_HANDLE_ERROR || !db_is_key_handle(component)) {
        if (r == nullptr)
            return false;
        *out = *r;
        return true;
    }
    int32_t x = UI_UNPLACED;
    int32_t y = UI_UNPLACED;
    if (_ui_krn_get_device(component) == component) {
        x = int_attr(component, ATTR_X_POS);
        y = int_attr(component, ATTR_Y_POS);
        // The requested position counts first, and the other pair of attributes is used only when
        // neither half of it is set. With just one half set the dialog counts as unplaced: a
        // missing x ends here, a missing y at the test below.
        if (x == UI_UNPLACED && y == UI_UNPLACED) {
            x = int_attr(component, KRN_ATTR_POSITION_X);
            y = int_attr(component, KRN_ATTR_POSITION_Y);
        } else if (x == UI_UNPLACED) {
            return false;
        }
    } else {
        (void)_ui_component_screen_position(component, &x, &y);
    }
    if (x == UI_UNPLACED || y == UI_UNPLACED)
        return false;
    // r is relative to the component: with the component at (100, 50), an r at (10, 5) lies at
    // (110, 55) on the screen. Without r the whole component is meant.
    if (r != nullptr)
        *out = {x + r->x, y + r->y, r->width, r->height};
    else
        *out = {x, y, _ui_attr_retrieve_int(component, KRN_ATTR_WIDTH), _ui_attr_retrieve_int(component, KRN_ATTR_HEIGHT)};
    return true;
}

int64_t overlap_area(const ui_rect& a, const ui_rect& b)
{
    const int64_t width = std::min(static_cast<int64_t>(a.x) + a.width, static_cast<int64_t>(b.x) + b.width) -
                          std::max(a.x, b.x);
    // Leaving here matters for rectangles apart in both directions, since a negative width times a
    // negative height would look like a real overlap.
    if (width < 1)
        return 0;
    const int64_t height = std::min(static_cast<int64_t>(a.y) + a.height, static_cast<int64_t>(b.y) + b.height) -
                           std::max(a.y, b.y);
    const int64_t area = width * height;
    return area > 0 ? area : 0;
}

} // namespace

// ---- Screen fractions ------------------------------------------------------------------

void _ui_fraction_to_pixels(int32_t* x, int32_t* y, const double* fx, const double* fy)
{
    // An axis is converted only when both its pointers are given. The result is cut toward zero: a
    // fraction of 2.0 is 60.6 pixels across and gives 60.
    if (x != nullptr && fx != nullptr)
        *x = static_cast<int32_t>(*fx * X_PIXELS_PER_FRACTION);
    if (y != nullptr && fy != nullptr)
        *y = static_cast<int32_t>(*fy * Y_PIXELS_PER_FRACTION);
}

void _ui_fraction_from_pixels(const int32_t* x, const int32_t* y, double* fx, double* fy)
{
    if (x != nullptr && fx != nullptr)
        *fx = *x / X_PIXELS_PER_FRACTION;
    if (y != nullptr && fy != nullptr)
        *fy = *y / Y_PIXELS_PER_FRACTION;
}

// ---- Screen --------------------------------------------------------------------------------

void _ui_get_screen_origin(int32_t* x, int32_t* y)
{
    if (x != nullptr)
        *x = 0;
    if (y != nullptr)
        *y = 0;
}

int _ui_get_screen_size(int32_t* width, int32_t* height)
{
    // The virtual size is written even when there is none, so width and height may hold 0 when no
    // settings row follows to replace them.
    if (_ui_get_virtual_screen_size(width, height))
        return 0;
    const ui_system_settings_table* row = _ui_settings_row();
    return row != nullptr ? row->screen_size(width, height) : -1;
}

int _ui_get_virtual_screen_size(int32_t* width, int32_t* height)
{
    if (s_virtual_width == -1 || s_virtual_height == -1) {
        const char* value = _ui_getenv_hidden(kVirtualScreenSwitch);
        int32_t w = 0;
        int32_t h = 0;
        // A partly matched text may have left a number in w, so both are cleared unless the whole
        // size was read.
        if (value == nullptr || !parse_two(value, &w, &h))
            w = h = 0;
        // Stored before the window is shown, so that a question for the screen size while the
        // dialog is being built finds the answer instead of opening another window.
        s_virtual_width = w;
        s_virtual_height = h;
        if (w > 0 && h > 0) {
            uimsg_info(UIMSG_UI_INTERNAL, "Using virtual screen of size %dx%d", w, h);
            _ui_show_virtual_screen(w, h);
        }
    }
    if (width != nullptr)
        *width = s_virtual_width;
    if (height != nullptr)
        *height = s_virtual_height;
    return s_virtual_width > 0 && s_virtual_height > 0 ? 1 : 0;
}

int _ui_get_virtual_screen_rect(ui_rect* rectangle)
{
    if (s_virtual_rect.width == -1 || s_virtual_rect.height == -1) {
        const char* value = _ui_getenv_hidden(kVirtualRectSwitch);
        ui_rect read = {0, 0, 0, 0};
        // Clears what a partly matched text left behind, so that a bad setting counts as none.
        if (value == nullptr || !parse_four(value, &read))
            read = {0, 0, 0, 0};
        s_virtual_rect = read;
        if (read.width > 0 && read.height > 0)
            uimsg_info(UIMSG_UI_INTERNAL, "Using virtual screen rectangle of (%d,%d) %dx%d", read.x, read.y,
                       read.width, read.height);
    }
    if (rectangle != nullptr)
        *rectangle = s_virtual_rect;
    return s_virtual_rect.width > 0 && s_virtual_rect.height > 0 ? 1 : 0;
}

void _ui_show_virtual_screen(int32_t width, int32_t height)
{
    static const char kName[] = "Virtual Screen";
    // The dialog has to exist before the label is added to it by name, and it is managed last,
    // when it is complete.
    create_screen_dialog(kName, {0, 0, width, height}, 1);
    // Two numbers of up to 11 characters, the x and the terminator need 24, so 32 is enough in
    // both forms.
    char size[32];
    btk_snprintf(size, sizeof size, "%dx%d", width, height);
    char16_t label[32];
    widen(size, label, sizeof label / sizeof label[0]);
    add_screen_child(kName, "0", label, 120.0, 0);
    (void)_ui_krn_ui_manage_device(kName);
}

void _ui_show_virtual_dual_display(const ui_rect* area)
{
    static const char kName[] = "Virtual Dual Display";
    create_screen_dialog(kName, *area, 3);
    // The three columns are the left display, the separator and the right display, all in row 0.
    add_screen_child(kName, "1", u"1", 360.0, 0);
    add_screen_child(kName, "s", nullptr, 0.0, 1);
    add_screen_child(kName, "2", u"2", 360.0, 2);
    (void)_ui_krn_ui_manage_device(kName);
}

// ---- Monitors --------------------------------------------------------------------------------

int32_t _ui_get_monitors(ui_rect* rectangles, ui_rect* work_areas, int32_t* scales)
{
    const ui_system_settings_table* row = _ui_settings_row();
    if (row == nullptr)
        return 0;
    ui_rect primary = {0, 0, 0, 0};
    // The first call asks only for the primary rectangle and the number of monitors; a negative
    // answer counts as none.
    int32_t count = row->monitors(&primary, nullptr, nullptr);
    if (count < 0)
        count = 0;
    ui_rect virtual_rect = {};
    int32_t virtual_width = 0;
    int32_t virtual_height = 0;
    // A virtual rectangle wins over a virtual size, which is then not asked for. The rectangle
    // cuts down the primary monitor, while the size replaces its width and height and leaves one
    // monitor.
    if (_ui_get_virtual_screen_rect(&virtual_rect)) {
        primary = intersect(primary, virtual_rect);
    } else if (_ui_get_virtual_screen_size(&virtual_width, &virtual_height)) {
        primary.width = virtual_width;
        primary.height = virtual_height;
        count = 1;
    }
    if (s_dual_display == -1) {
        // The setting counts as on when it is present, whatever its value. It is stored before the
        // window is shown, so a question for the monitors during that does not open a second one.
        s_dual_display = _ui_getenv_hidden(kDualDisplaySwitch) != nullptr ? 1 : 0;
        if (s_dual_display) {
            uimsg_info(UIMSG_UI_INTERNAL, "Using virtual dual display");
            _ui_show_virtual_dual_display(&primary);
        }
    }
    if (s_dual_display) {
        const int32_t half = primary.width / 2;
        const ui_rect halves[2] = {{primary.x, primary.y, half, primary.height},
                                   {primary.x + half, primary.y, primary.width - half, primary.height}};
        for (int32_t i = 0; i < 2; ++i) {
            if (rectangles != nullptr)
                rectangles[i] = halves[i];
            if (work_areas != nullptr)
                work_areas[i] = halves[i];
        }
        count = 2;
    } else if (count > 0 && (rectangles != nullptr || work_areas != nullptr)) {
        // The platform fills as many monitors as it has: its own arrays hold
        // them all, the caller's only the first UI_MONITOR_LIMIT.
        const int32_t room = std::max(count, UI_MONITOR_LIMIT) + UI_MONITOR_LIMIT;
        auto* all_rectangles = static_cast<ui_rect*>(getmem(sizeof(ui_rect) * 2 * room));
        if (all_rectangles == nullptr)
            return 0;
        // One block holds both arrays, the work areas after the rectangles, so a single freemem
        // releases them.
        ui_rect* all_work_areas = all_rectangles + room;
        std::memset(all_rectangles, 0, sizeof(ui_rect) * 2 * room);
        (void)row->monitors(nullptr, all_rectangles, all_work_areas);
        count = std::min(count, UI_MONITOR_LIMIT);
        // False when no virtual rectangle is set, since its fields are all 0 then; the platform's
        // rectangles are kept whole.
        const bool clip = static_cast<int64_t>(virtual_rect.x) + virtual_rect.width > 0 &&
                          static_cast<int64_t>(virtual_rect.y) + virtual_rect.height > 0 && virtual_rect.width > 0;
        for (int32_t i = 0; i < count; ++i) {
            if (clip) {
                all_rectangles[i] = intersect(all_rectangles[i], virtual_rect);
                all_work_areas[i] = intersect(all_work_areas[i], virtual_rect);
            }
            if (rectangles != nullptr)
                rectangles[i] = all_rectangles[i];
            if (work_areas != nullptr)
                work_areas[i] = all_work_areas[i];
        }
        freemem(all_rectangles);
    }
    // Also limits the count on the paths that skipped the copying, such as a call that only wants
    // the number.
    count = std::min(count, UI_MONITOR_LIMIT);
    if (scales != nullptr) {
        // The scale is a percentage and the same for each monitor: at a factor of 384 it is 150.
        for (int32_t i = 0; i < count; ++i)
            scales[i] = _ui_scale(100);
    }
    if (s_monitor_mask == 0)
        s_monitor_mask = read_monitor_mask(count);
    // Goes from the last monitor down, so a removal moves only those already tested and bit i
    // still belongs to monitor i. With three monitors and a mask of 5, the second is dropped, the
    // third becomes index 1 and the count is 2.
    for (int32_t i = count - 1; i >= 0; --i) {
        if ((s_monitor_mask & (1u << i)) == 0) {
            remove_monitor(rectangles, work_areas, scales, i, count);
            --count;
        }
    }
    return count;
}

int _ui_get_monitor(int32_t index, ui_rect* rectangle, ui_rect* work_area, ui_rect* usable, int32_t* scale)
{
    // Checked before the arrays are filled, so an index out of range costs only a count. The
    // second check catches a monitor that has gone in between. On -1 the caller's values are left
    // alone.
    if (index < 0 || index >= UI_MONITOR_LIMIT || index >= _ui_get_monitors(nullptr, nullptr, nullptr))
        return -1;
    ui_rect rectangles[UI_MONITOR_LIMIT] = {};
    ui_rect work_areas[UI_MONITOR_LIMIT] = {};
    int32_t scales[UI_MONITOR_LIMIT] = {};
    if (index >= _ui_get_monitors(rectangles, work_areas, scales))
        return -1;
    copy_monitor(index, rectangles, work_areas, scales, rectangle, work_area, usable, scale);
    return 0;
}

int32_t _ui_monitor_of_component(db_handle component, const ui_rect* r, ui_rect* rectangle, ui_rect* work_area,
                                 ui_rect* usable, int32_t* scale)
{
    ui_rect area = {};
    const bool placed = screen_rect_of(component, r, &area);
    // These arrays are shared by all calls and filled anew by each, also by the one copy_monitor
    // can cause through the full-screen question, so no pointer into them may be kept.
    static ui_rect s_rectangles[UI_MONITOR_LIMIT];
    static ui_rect s_work_areas[UI_MONITOR_LIMIT];
    static int32_t s_scales[UI_MONITOR_LIMIT];
    const int32_t count = _ui_get_monitors(s_rectangles, s_work_areas, s_scales);
    if (count <= 0)
        return -1;
    int32_t found = -1;
    int64_t best = 0;
    for (int32_t i = 0; placed && i < count; ++i) {
        const int64_t area_on = overlap_area(area, s_rectangles[i]);
        // The monitor with the largest overlap wins, and the first of equals. A dialog 400 by 300
        // at x 1800 covers 120 * 300 = 36000 of a monitor that ends at 1920 and 84000 of the one
        // to its right, so the second is found.
        if (area_on > best) {
            best = area_on;
            found = i;
        }
    }
    // With no overlap or no position the values of monitor 0 are given, but the result is still
    // -1. A caller that needs to know has to test the result.
    copy_monitor(found >= 0 ? found : 0, s_rectangles, s_work_areas, s_scales, rectangle, work_area, usable, scale);
    return found;
}

int32_t _ui_monitor_of_point(int32_t x, int32_t y, ui_rect* rectangle, ui_rect* work_area, ui_rect* usable,
                             int32_t* scale)
{
    // A point is a rectangle of one pixel, so a point on the border between two monitors belongs
    // to the one that starts there.
    const ui_rect point = {x, y, 1, 1};
    return _ui_monitor_of_component(DB_HANDLE_ERROR, &point, rectangle, work_area, usable, scale);
}

int _ui_monitor_has_full_screen_dialog(int32_t index)
{
    const db_handle* dialogs = nullptr;
    const int32_t count = _ui_krn_dialog_zorder_list(&dialogs);
    for (int32_t i = count - 1; i >= 0 && dialogs != nullptr; --i) {
        const db_handle dialog = dialogs[i];
        // Handles that are no longer keys are passed over, and so are dialogs whose full-screen
        // attribute is missing or 0.
        if (!db_is_key_handle(dialog) || _ui_krn_has_attr(dialog, ATTR_FULL_SCREEN) != 1 ||
            _ui_attr_retrieve_int(dialog, ATTR_FULL_SCREEN) == 0)
            continue;
        // The dialog's own monitor, without the usable area (which would ask
        // this question again).
        if (_ui_monitor_of_component(dialog, nullptr, nullptr, nullptr, nullptr, nullptr) == index)
            return 1;
    }
    return 0;
}

void krn_screen_reset()
{
    // Puts back the values that mean not read, so the next question reads the settings again.
    // Virtual windows that are already open are not closed.
    s_virtual_width = -1;
    s_virtual_height = -1;
    s_virtual_rect = {0, 0, -1, -1};
    s_dual_display = -1;
    s_monitor_mask = 0;
}
