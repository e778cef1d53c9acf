// This module implements the Windows row's drawn cursor (a layered topmost
// popup whose colour key leaves only the cursor's pixels, so the layer
// shapes it to them) and the extent of the current cursor's visible shape
// around its hot spot, measured from its mask and cached per cursor.
#include <algorithm>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_winsvc.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The colour key: the UI colour value of red 0, green 0, blue 8.
constexpr int32_t KEY_COLOR = 0x1080000;
// Win32 window classes accept a system colour index plus one in place of a brush handle, which is
// why 1 is added.
constexpr int32_t BACKGROUND_BRUSH = 15 + 1;

// Distances in pixels from the hot spot to the edges of the visible shape, keyed by the cursor
// handle.
struct ExtentEntry {
    PlatHcursor cursor;
    int32_t left;
    int32_t up;
    int32_t right;
    int32_t down;
};
// One 8-byte handle and four 4-byte integers make 24 bytes without padding, so this holds only
// where pointers have 64 bits.
static_assert(sizeof(ExtentEntry) == 24);

// Made when the first drawable image arrives; after that it is hidden and shown again rather than
// created anew.
PlatHwnd s_drawn_window = nullptr;
// Stays 0 until registration succeeds, so a failed attempt is repeated with the next window.
uint16_t s_drawn_class = 0;
char* s_shown_image = nullptr;       // copy of what the window procedure draws
// The hot spot of the last image, measured from the window's top left corner. Moves subtract it,
// and an update uses it to find the screen point the old image marked.
ui_point s_hot_offset{0, 0};
ExtentEntry* s_extents = nullptr;    // sorted by cursor, never shrinking

struct ShownImage {
    bool present = false;
    int32_t width = 0;
    int32_t height = 0;
    ui_point hot{0, 0};
};

// Needs both a positive size and a successful geometry query, otherwise present stays false and
// nothing is drawn. The hot spot is taken only when both coordinates are 0 or more, so (-1, -1)
// leaves it at (0, 0).
ShownImage measure(const char* image)
{
    ShownImage shown;
    if (image == nullptr || image[0] == '\0')
        return shown;
    ui_image_draw_rec record{};
    record.ref = {DB_HANDLE_ERROR, image};
    record.hot_x = record.hot_y = -1;
    if (_ui_img_ref_get_size(&record) != 0 || record.width <= 0 || record.height <= 0)
        return shown;
    int32_t depth = 0;
    ui_point hot{-1, -1};
    uint8_t* pixels = nullptr;
    if (_ui_img_db_get_geometry(record.ref.image, nullptr, nullptr, &depth, &hot, &pixels) != 0)
        return shown;
    shown.present = true;
    shown.width = record.width;
    shown.height = record.height;
    if (hot.x >= 0 && hot.y >= 0)
        shown.hot = hot;
    return shown;
}

// Draws from the module's own copy of the image name, because the window procedure may be asked to
// paint after the caller's string has gone.
void draw_image_at_origin(ui_gfx* gfx)
{
    if (s_shown_image == nullptr)
        return;
    ui_image_draw_rec record{};
    record.ref = {DB_HANDLE_ERROR, s_shown_image};
    record.hot_x = record.hot_y = -1;
    record.context = gfx;
    (void)_ui_img_draw(&record, 0);
}

// Registers the class if needed and creates the popup with its hot spot on the given point: x 100
// with a hot spot at 5 puts the left edge at 95. The style lacks the visible bit, so the window
// appears only after _uint_drawn_cursor_update has painted it.
bool create_window(const ShownImage& shown, int32_t x, int32_t y)
{
    if (s_drawn_class == 0) {
        PlatWndClassW wc{};
        wc.style = PLAT_CS_SAVEBITS;
        wc.wnd_proc = _uint_drawn_cursor_wnd_proc;
        wc.instance = uiplat::_uint_get_instance();
        wc.icon = plat_load_icon_w(nullptr, plat_make_int_resource(PLAT_IDI_APPLICATION));
        wc.cursor = plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW));
        wc.background = reinterpret_cast<PlatHbrush>(uintptr_t{BACKGROUND_BRUSH});
        wc.class_name = u"Cursor";
        s_drawn_class = plat_register_class_w(&wc);
        if (s_drawn_class == 0)
            return false;
        (void)_uint_register_window_proc(_uint_drawn_cursor_wnd_proc, s_drawn_class);
    }
    // Never activated: the layer makes such a popup override-redirect.
    constexpr uint32_t ex_style =
        PLAT_WS_EX_LAYERED | PLAT_WS_EX_TOOLWINDOW | PLAT_WS_EX_TOPMOST | PLAT_WS_EX_NOACTIVATE;
    // The class atom stands in for the class name, which Win32 allows when the pointer holds just
    // the atom.
    s_drawn_window = plat_create_window_ex_w(ex_style, reinterpret_cast<const char16_t*>(uintptr_t{s_drawn_class}),
                                             nullptr, PLAT_WS_POPUP, x - shown.hot.x, y - shown.hot.y, shown.width,
                                             shown.height, uiplat::_uint_get_app_window(), 0,
                                             uiplat::_uint_get_instance(), nullptr);
    return s_drawn_window != nullptr;
}

// Composes the image in memory over the key colour, then passes position, size and pixels to the
// window in one call. Pixels still in the key colour become transparent.
void paint_layered(const PlatPoint& top_left, const ShownImage& shown)
{
    ui_gfx screen{};
    if (_ui_gfx_open_window(plat_get_desktop_window(), 0, &screen) != 0)
        return;
    ui_gfx offscreen{};
    if (_ui_gfx_open_offscreen(&screen, shown.width, shown.height, &offscreen) == 0) {
        (void)_ui_gfx_set_fg_color(&offscreen, KEY_COLOR);
        (void)_ui_gfx_fill_rect(&offscreen, 0, 0, 0, shown.width, shown.height);
        draw_image_at_origin(&offscreen);
        const PlatSize size{shown.width, shown.height};
        const PlatPoint source{0, 0};
        // The constant alpha of 255 with no per-pixel format keeps the pixels fully opaque, so
        // transparency comes from the colour key alone.
        const PlatBlendFunction blend{PLAT_AC_SRC_OVER, 0, 255, 0};
        (void)plat_update_layered_window(s_drawn_window, nullptr, &top_left, &size,
                                         static_cast<PlatHdc>(offscreen.native), &source,
                                         static_cast<PlatColorRef>(_ui_color_to_native(KEY_COLOR)), &blend,
                                         PLAT_ULW_COLORKEY | PLAT_ULW_ALPHA);
        (void)_ui_gfx_close_memory(&offscreen);
    }
    (void)_ui_gfx_close(&screen);
}

// ---- Extents ----------------------------------------------------------------------------

bool find_extent(PlatHcursor cursor, int32_t* at)
{
    // Binary search by handle value. On a miss, at is the place where the cursor belongs: among
    // 0x10, 0x20 and 0x40, a search for 0x30 ends with low and high both at 2, so inserting there
    // keeps the order.
    int32_t low = 0;
    int32_t high = xar_count(&s_extents);
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (s_extents[middle].cursor == cursor) {
            *at = middle;
            return true;
        }
        if (reinterpret_cast<uintptr_t>(s_extents[middle].cursor) < reinterpret_cast<uintptr_t>(cursor))
            low = middle + 1;
        else
            high = middle;
    }
    *at = low;
    return false;
}

// The extent of the cursor's visible pixels (0 bits of its combined mask).
ExtentEntry measure_extent(PlatHcursor cursor)
{
    // A null cursor, or one whose information or mask can't be read, returns this entry with all
    // four distances 0.
    ExtentEntry entry{cursor, 0, 0, 0, 0};
    PlatIconInfo info{};
    if (cursor == nullptr || !plat_get_icon_info(cursor, &info))
        return entry;
    PlatBitmap mask{};
    std::vector<uint8_t> bits;
    if (info.mask != nullptr && plat_get_object_w(info.mask, sizeof mask, &mask) != 0 && mask.bmWidthBytes > 0 &&
        mask.bmHeight > 0) {
        bits.resize(static_cast<size_t>(mask.bmWidthBytes) * static_cast<size_t>(mask.bmHeight));
        if (plat_get_bitmap_bits(info.mask, static_cast<int32_t>(bits.size()), bits.data()) <= 0)
            bits.clear();
    }
    // The icon query hands over copies of both bitmaps, so they are deleted here, before the early
    // return below. Afterwards info.color is only compared with null.
    if (info.mask != nullptr)
        (void)plat_delete_object(info.mask);
    if (info.color != nullptr)
        (void)plat_delete_object(info.color);
    if (bits.empty())
        return entry;
    int32_t width = mask.bmWidth;
    int32_t height = mask.bmHeight;
    const size_t row_bytes = static_cast<size_t>(mask.bmWidthBytes);
    // Without a colour bitmap the mask holds two halves, one above the other. For a 32 by 64 mask
    // with 4 bytes a row, height becomes 32 and byte i is combined with byte i + 128; only the
    // upper half is read from then on.
    if (info.color == nullptr) {
        // AND mask above XOR mask, combined by exclusive or.
        height /= 2;
        for (size_t i = 0; i < row_bytes * static_cast<size_t>(height); ++i)
            bits[i] = static_cast<uint8_t>(bits[i] ^ bits[i + row_bytes * static_cast<size_t>(height)]);
    }
    // An icon's hot spot is its centre, so a width of 32 gives 16.
    const int32_t hot_x = info.icon ? width / 2 : static_cast<int32_t>(info.x_hotspot);
    const int32_t hot_y = info.icon ? height / 2 : static_cast<int32_t>(info.y_hotspot);
    auto visible = [&](int32_t x, int32_t y) {
        // The mask has one bit a pixel with the leftmost in the high bit: x = 10 is in byte 1
        // under 0x80 >> 2, which is 0x20. A 0 bit counts as visible.
        return (bits[static_cast<size_t>(y) * row_bytes + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) == 0;
    };
    auto column_has = [&](int32_t x) {
        for (int32_t y = 0; y < height; ++y)
            if (visible(x, y))
                return true;
        return false;
    };
    auto row_has = [&](int32_t y) {
        for (int32_t x = 0; x < width; ++x)
            if (visible(x, y))
                return true;
        return false;
    };
    // The first visible column left of the hot spot sets the distance: hot_x 5 and column 2 give
    // 3, and no such column leaves 0. The smaller of hot_x and width keeps the scan inside the
    // bitmap.
    for (int32_t x = 0; x < std::min(hot_x, width); ++x)
        if (column_has(x)) {
            entry.left = hot_x - x;
            break;
        }
    for (int32_t y = 0; y < std::min(hot_y, height); ++y)
        if (row_has(y)) {
            entry.up = hot_y - y;
            break;
        }
    // Scans inward from the right edge, and the added 1 counts the hot spot's own column: with
    // hot_x 5 and a last visible column 9 the result is 5.
    for (int32_t x = width - 1; x >= 0; --x)
        if (column_has(x)) {
            entry.right = x - hot_x + 1;
            break;
        }
    // The hot spot's row always counts, so the least value is 1. Only rows below it are searched:
    // hot_y 4 with a last visible row 15 gives 12.
    entry.down = 1;
    for (int32_t y = height - 1; y > hot_y; --y)
        if (row_has(y)) {
            entry.down = y - hot_y + 1;
            break;
        }
    return entry;
}

} // namespace

// Measures a cursor on its first request and answers later ones from the table. If the table can't
// be allocated the measured values are still returned, and the next call measures again.
int _uint_cursor_get_extent(int32_t* left, int32_t* up, int32_t* right, int32_t* down)
{
    PlatHcursor cursor = plat_get_cursor();
    int32_t at = 0;
    ExtentEntry entry{};
    if (find_extent(cursor, &at)) {
        entry = s_extents[at];
    } else {
        entry = measure_extent(cursor);
        if (s_extents == nullptr)
            s_extents = static_cast<ExtentEntry*>(xar_alloc(0, sizeof(ExtentEntry), 8));
        // The index comes from the failed search above, and the table has not changed since, so
        // the insertion keeps it sorted for find_extent.
        if (s_extents != nullptr)
            (void)xar_insert(&s_extents, at, 1, &entry);
    }
    *left = entry.left;
    *up = entry.up;
    *right = entry.right;
    *down = entry.down;
    return 0;
}

// ---- The drawn cursor ---------------------------------------------------------------------

void _uint_drawn_cursor_update(const char* image, int32_t x, int32_t y)
{
    // The old copy is released and replaced before anything is painted, since both painting paths
    // read it through draw_image_at_origin.
    freemem_and_null(&s_shown_image);
    s_shown_image = image != nullptr ? cstr_dup(image) : nullptr;
    const ShownImage shown = measure(image);
    // This position serves a window that is about to be created. For an existing one it is
    // replaced below, and x and y have no effect.
    PlatPoint top_left{x - shown.hot.x, y - shown.hot.y};
    if (s_drawn_window != nullptr) {
        if (!shown.present) {
            (void)plat_show_window(s_drawn_window, PLAT_SW_HIDE);
        } else {
            // The hot spot stays on its screen point.
            PlatRect rect{};
            (void)plat_get_window_rect(s_drawn_window, &rect);
            // The old offset turns the window's corner back into the marked screen point, and the
            // new hot spot is subtracted from that: left 95 with the old hot spot at 5 marks 100,
            // so a new one at 12 moves left to 88.
            top_left = {rect.left + s_hot_offset.x - shown.hot.x, rect.top + s_hot_offset.y - shown.hot.y};
        }
    } else if (shown.present) {
        (void)create_window(shown, x, y);
    }
    // Must follow the calculation above, which still needs the previous image's offset.
    s_hot_offset = shown.hot;
    if (s_drawn_window == nullptr || !shown.present)
        return;
    // Painting comes before showing, so the window appears with its new pixels; it is then shown
    // without being activated.
    paint_layered(top_left, shown);
    (void)plat_show_window(s_drawn_window, PLAT_SW_SHOWNA);
}

// Changes the image of an existing window and leaves it where it is, so the zeros passed are not
// used as a position. Without a window it does nothing, and the first move creates one.
int _uint_drawn_cursor_show(const char* image)
{
    if (s_drawn_window != nullptr)
        _uint_drawn_cursor_update(image, 0, 0);
    return 0;
}

// The image matters only while there is no window; later calls just shift the window so that the
// hot spot lands on the given point.
int _uint_drawn_cursor_move(const char* image, int32_t x, int32_t y)
{
    if (s_drawn_window == nullptr) {
        _uint_drawn_cursor_update(image, x, y);
        return 0;
    }
    // A move repaints nothing.
    const PlatPoint top_left{x - s_hot_offset.x, y - s_hot_offset.y};
    (void)plat_update_layered_window(s_drawn_window, nullptr, &top_left, nullptr, nullptr, nullptr, 0, nullptr, 0);
    return 0;
}

PlatLresult _uint_drawn_cursor_wnd_proc(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    switch (message) {
    // The message carries the device context in wparam. Returning 1 reports the background as
    // erased, so the default procedure does not fill it with the class brush.
    case PLAT_WM_ERASEBKGND: {
        ui_gfx gfx{};
        if (_ui_gfx_open_native(window, reinterpret_cast<void*>(wparam), &gfx) == 0) {
            draw_image_at_origin(&gfx);
            (void)_ui_gfx_close(&gfx);
        }
        return 1;
    }
    // The requested position is edited in place, then the break passes the changed structure on to
    // the default procedure.
    case PLAT_WM_WINDOWPOSCHANGING: {
        auto* position = reinterpret_cast<PlatWindowPos*>(lparam);
        if (position != nullptr)
            position->insert_after = PLAT_HWND_TOP;
        break;
    }
    default:
        break;
    }
    return plat_def_window_proc_w(window, message, wparam, lparam);
}

// Null until an image has been drawn for the first time; a hidden window is still returned.
PlatHwnd _uint_drawn_cursor_window()
{
    return s_drawn_window;
}
