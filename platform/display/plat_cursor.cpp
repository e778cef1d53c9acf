// Cursors and icons. A record keeps what the bitmaps said (the colour
// pixels, the AND mask and, for a mask-only cursor, the XOR mask) and the
// picture they make as 0xAARRGGBB, from which the X cursor and a window's
// _NET_WM_ICON are made. System cursors are the cursor theme's shapes by
// name (the core cursor font when the theme has none); they carry the
// theme's picture at the cursor size when the theme has one, so that their
// information and drawing can be asked for.
#include "platform/display/plat_cursor.h"

#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_screen.h"
#include "platform/plat_lasterror.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// Turns bitmaps and theme shapes into records, and records into X cursors, new bitmaps or drawn
// pixels. A handle is the address of a record, and the entry points that take one look it up in a
// set of live records before reading it. A new record gets its masks, colours and composed picture
// first and enters that set last, while a system record is filled when it is first loaded. Showing
// a cursor goes from the record through a cache of X cursors to the thread's top-level windows.
// The live set is shared by threads under one lock; the cache and the current cursor belong to
// each thread.
struct PlatCursorRecord {
    uint16_t system_id = 0;            // a shared system cursor or icon, else 0
    bool icon = false;
    const char* theme_name = nullptr;  // system cursors: the theme's name
    unsigned font_shape = 0;           // and the core cursor font's shape
    int32_t width = 0;
    int32_t height = 0;
    uint32_t hot_x = 0;
    uint32_t hot_y = 0;
    bool has_color = false;
    std::vector<uint32_t> color;       // the colour bitmap's pixels, rows top-down
    std::vector<uint8_t> and_mask;     // 1: the screen shows through
    std::vector<uint8_t> xor_mask;     // mask-only cursors: 1 inverts (shown white on black)
    std::vector<uint32_t> argb;        // the picture, straight alpha
    uint64_t serial = 0;               // names the record in the threads' X cursor caches
};

namespace {

// Guards s_live and the first filling of s_shared. It is not recursive, so nothing called while it
// is held may call is_live or destroy.
std::mutex s_cursor_lock;
std::set<PlatCursorRecord*> s_live;  // every record a handle may name
// Starts at 1, so the 0 a record is born with never matches a cached cursor.
std::atomic<uint64_t> s_next_serial{1};

// The X cursors made on this thread's connection, by record serial. A
// serial is never reused, so a cached cursor never stands for a newer
// record at a freed one's address.
struct XCursorCache {
    Display* display = nullptr;
    std::vector<std::pair<uint64_t, ::Cursor>> cursors;
};
// X cursor ids mean something only on the connection that made them, which is why the cache is per
// thread and remembers its display.
thread_local XCursorCache t_x_cursors;

struct SystemShape {
    uint16_t id;
    const char* theme_name;
    unsigned font_shape;
};

// A row's position is also its slot in s_shared, and the row count sets where the icons begin.
// Where the core font has no shape of that kind another stands in: APPSTARTING falls back to the
// plain watch.
const SystemShape s_cursors[] = {
    {PLAT_IDC_ARROW, "left_ptr", XC_left_ptr},
    {PLAT_IDC_IBEAM, "xterm", XC_xterm},
    {PLAT_IDC_WAIT, "watch", XC_watch},
    {PLAT_IDC_CROSS, "crosshair", XC_crosshair},
    {PLAT_IDC_UPARROW, "sb_up_arrow", XC_sb_up_arrow},
    {PLAT_IDC_SIZENWSE, "size_fdiag", XC_bottom_right_corner},
    {PLAT_IDC_SIZENESW, "size_bdiag", XC_bottom_left_corner},
    {PLAT_IDC_SIZEWE, "sb_h_double_arrow", XC_sb_h_double_arrow},
    {PLAT_IDC_SIZENS, "sb_v_double_arrow", XC_sb_v_double_arrow},
    {PLAT_IDC_SIZEALL, "fleur", XC_fleur},
    {PLAT_IDC_NO, "crossed_circle", XC_X_cursor},
    {PLAT_IDC_HAND, "hand2", XC_hand2},
    {PLAT_IDC_APPSTARTING, "left_ptr_watch", XC_watch},
    {PLAT_IDC_HELP, "question_arrow", XC_question_arrow},
};

const uint16_t s_icons[] = {PLAT_IDI_APPLICATION, PLAT_IDI_ERROR,    PLAT_IDI_QUESTION, PLAT_IDI_WARNING,
                            PLAT_IDI_INFORMATION, PLAT_IDI_WINLOGO, PLAT_IDI_SHIELD};

// The shared records: one per system cursor and icon, filled on first use
// and kept for the life of the process.
constexpr size_t SYSTEM_CURSORS = sizeof s_cursors / sizeof s_cursors[0];
// Cursors come first, then icons: with 14 cursors and 7 icons there are 21 slots, and icon 0 sits
// in slot 14. A system_id of 0 marks a slot not yet filled.
PlatCursorRecord s_shared[SYSTEM_CURSORS + sizeof s_icons / sizeof s_icons[0]];

void compose(PlatCursorRecord* r);

// The theme's picture of a system cursor at the host's cursor size, with
// straight alpha; the record stays without a picture when the theme has
// none.
void load_theme_picture(PlatCursorRecord* r)
{
    // An unset XCURSOR_THEME passes null, which leaves the choice of theme to the library. The
    // library picks the nearest size the theme offers, so the dimensions are taken from the image
    // and not from the size asked for.
    XcursorImage* image = XcursorLibraryLoadImage(r->theme_name, std::getenv("XCURSOR_THEME"),
                                                  plat_get_system_metrics(PLAT_SM_CXCURSOR));
    // Width and height stay 0 here, and that is how plat_get_icon_info and plat_draw_icon_ex
    // recognise a system record without pixels.
    if (!image)
        return;
    r->width = static_cast<int32_t>(image->width);
    r->height = static_cast<int32_t>(image->height);
    r->hot_x = image->xhot;
    r->hot_y = image->yhot;
    r->has_color = true;
    const size_t count = static_cast<size_t>(r->width) * static_cast<size_t>(r->height);
    r->color.resize(count);
    r->and_mask.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = image->pixels[i];
        const uint32_t a = p >> 24;
        // Xcursor pixels are premultiplied, so each channel is divided by alpha with rounding: 64
        // at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 would divide by zero and yields 0,
        // and a channel larger than its alpha is capped at 255.
        const auto straight = [a](uint32_t c) {
            if (a == 0)
                return 0u;
            const uint32_t value = (c * 255 + a / 2) / a;
            return value > 255 ? 255u : value;
        };
        r->color[i] = (a << 24) | (straight((p >> 16) & 0xFF) << 16) | (straight((p >> 8) & 0xFF) << 8) |
                      straight(p & 0xFF);
        // Only fully transparent pixels let the screen through in the mask; partly transparent
        // ones count as opaque there.
        r->and_mask[i] = a == 0;
    }
    XcursorImageDestroy(image);
    compose(r);
}

// The shared record of a cursor (index into s_cursors) or icon (into s_icons).
PlatCursorRecord* shared_record(size_t index, bool icon)
{
    // Taking the address needs no lock because the array never moves; only the contents are filled
    // under it.
    PlatCursorRecord* record = &s_shared[icon ? SYSTEM_CURSORS + index : index];
    std::lock_guard<std::mutex> hold(s_cursor_lock);
    // The lock is held through the whole filling, so a second thread asking for the same cursor
    // waits and then finds it complete. Icons get no picture and no theme name, just their id.
    if (record->system_id == 0) {
        record->icon = icon;
        if (icon) {
            record->system_id = s_icons[index];
        } else {
            record->system_id = s_cursors[index].id;
            record->theme_name = s_cursors[index].theme_name;
            record->font_shape = s_cursors[index].font_shape;
            load_theme_picture(record);
        }
        record->serial = s_next_serial++;
        // Without this entry is_live would reject the shared handle.
        s_live.insert(record);
    }
    return record;
}

bool is_live(PlatCursorRecord* record)
{
    // Compares only the pointer's value, so a handle to a destroyed record can be tested without
    // reading freed memory. Null is never live.
    std::lock_guard<std::mutex> hold(s_cursor_lock);
    return record && s_live.count(record) != 0;
}

// A bitmap's pixels as 32-bit values, rows top-down; false when it cannot
// be read.
bool read_pixels(PlatHbitmap bitmap, int32_t* width, int32_t* height, std::vector<uint32_t>* out)
{
    PlatBitmap facts{};
    if (!bitmap || plat_get_object_w(bitmap, sizeof facts, &facts) == 0 || facts.bmWidth <= 0 || facts.bmHeight <= 0)
        return false;
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    if (!dc)
        return false;
    PlatBitmapInfo info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = facts.bmWidth;
    // A negative height asks for top-down rows, the order in which the record's vectors are
    // indexed.
    info.bmiHeader.biHeight = -facts.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = PLAT_BI_RGB;
    out->assign(static_cast<size_t>(facts.bmWidth) * static_cast<size_t>(facts.bmHeight), 0);
    const int32_t lines = plat_get_di_bits(dc, bitmap, 0, static_cast<uint32_t>(facts.bmHeight), out->data(), &info,
                                           PLAT_DIB_RGB_COLORS);
    plat_delete_dc(dc);
    *width = facts.bmWidth;
    *height = facts.bmHeight;
    // A partial read counts as a failure.
    return lines == facts.bmHeight;
}

// The picture the masks and colours make.
void compose(PlatCursorRecord* r)
{
    // Needs width, height and the masks set beforehand. One colour pixel with a non-zero top byte
    // makes the whole bitmap count as having alpha, and the AND mask is then ignored. Otherwise
    // masked pixels become 0 and the rest opaque: 0x00102030 turns into 0xFF102030.
    const size_t count = static_cast<size_t>(r->width) * static_cast<size_t>(r->height);
    r->argb.assign(count, 0);
    bool has_alpha = false;
    if (r->has_color)
        for (uint32_t pixel : r->color)
            has_alpha = has_alpha || (pixel >> 24) != 0;
    // Without colour, AND 0 gives white or black by the XOR bit, AND 1 with XOR 0 stays
    // transparent, and AND 1 with XOR 1 becomes opaque black.
    for (size_t i = 0; i < count; ++i) {
        if (r->has_color) {
            r->argb[i] = has_alpha ? r->color[i] : (r->and_mask[i] ? 0u : (r->color[i] | 0xFF000000u));
        } else if (!r->and_mask[i]) {
            r->argb[i] = r->xor_mask[i] ? 0xFFFFFFFFu : 0xFF000000u;
        } else if (r->xor_mask[i]) {
            r->argb[i] = 0xFF000000u;  // inverted screen: no colour stands for it, black does
        }
    }
}

// Rows of a monochrome bitmap from per-pixel bits (1: set), padded to 16 bits.
std::vector<uint8_t> mono_rows(const std::vector<uint8_t>& bits, int32_t width, int32_t height)
{
    // Rounds up to whole 16-bit words: 16 pixels take 2 bytes, 17 take 4. The leftmost pixel is
    // the highest bit, so x = 10 sets 0x20 in byte 1 of its row.
    const size_t stride = static_cast<size_t>((width + 15) / 16 * 2);
    std::vector<uint8_t> rows(stride * static_cast<size_t>(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (bits[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)])
                rows[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return rows;
}

::Cursor blank_cursor(Display* display)
{
    // Kept per thread and made again only when the display differs from the last one.
    static thread_local std::pair<Display*, ::Cursor> s_blank{nullptr, 0};
    if (s_blank.first == display)
        return s_blank.second;
    const char none = 0;
    Pixmap empty = XCreateBitmapFromData(display, DefaultRootWindow(display), &none, 1, 1);
    XColor black{};
    // The one-pixel bitmap serves as both shape and mask. Its zero mask bit means no pixel is
    // painted, so the pointer is invisible whatever the colours. The pixmap may be freed at once,
    // since the server does not need it after making the cursor.
    const ::Cursor cursor = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display, empty);
    s_blank = {display, cursor};
    return cursor;
}

::Cursor x_cursor_of(PlatCursorRecord* r, Display* display)
{
    // Ids from another connection are useless on this one, so the list starts empty for a new
    // display.
    if (t_x_cursors.display != display)
        t_x_cursors = XCursorCache{display, {}};
    for (const auto& [serial, cursor] : t_x_cursors.cursors)
        if (serial == r->serial)
            return cursor;
    ::Cursor cursor = 0;
    // System records ask the library by theme name, not through the stored picture, and drop to
    // the core font when that fails. A system icon has no theme name and is shown as the plain
    // arrow.
    if (r->system_id != 0) {
        if (r->theme_name)
            cursor = XcursorLibraryLoadCursor(display, r->theme_name);
        if (!cursor)
            cursor = XCreateFontCursor(display, r->theme_name ? r->font_shape : XC_left_ptr);
    } else if (XcursorImage* image = XcursorImageCreate(r->width, r->height)) {
        image->xhot = r->hot_x;
        image->yhot = r->hot_y;
        // The cursor library takes premultiplied pixels.
        for (size_t i = 0; i < r->argb.size(); ++i) {
            const uint32_t p = r->argb[i];
            const uint32_t a = p >> 24;
            // The reverse of the division in load_theme_picture: 128 at alpha 128 gives (16384 +
            // 127) / 255 = 64.
            const auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
            image->pixels[i] = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) |
                               scale(p & 0xFF);
        }
        cursor = XcursorImageLoadCursor(display, image);
        XcursorImageDestroy(image);
    }
    // A failed creation is not cached, so the next use tries again.
    if (cursor)
        t_x_cursors.cursors.emplace_back(r->serial, cursor);
    return cursor;
}

// Shows the cursor (null: none) over the thread's top-level windows.
void show_cursor(PlatThreadQueue* queue, PlatCursorRecord* record)
{
    // A thread without a display has nothing to show the cursor on; plat_set_cursor still
    // remembers the handle.
    Display* display = queue->display;
    if (!display)
        return;
    const ::Cursor cursor = record ? x_cursor_of(record, display) : blank_cursor(display);
    // Child windows are skipped because an X window with no cursor of its own shows its parent's.
    for (PlatHwnd hwnd : queue->windows) {
        PlatWindow* window = plat_window_from_handle(hwnd);
        if (window && window->xid && !window->parent)
            XDefineCursor(display, window->xid, cursor);
    }
    // XDefineCursor only queues a request; without the flush the pointer could keep its old shape
    // until something else sends the buffer.
    XFlush(display);
}

// Null both before the first plat_set_cursor and after the cursor has been hidden.
thread_local PlatCursorRecord* t_current = nullptr;

uint16_t resource_id(const char16_t* name)
{
    // Follows the MAKEINTRESOURCE convention: a pointer value below 0x10000 is an id, so 32512
    // cast to a pointer comes back as PLAT_IDC_ARROW. A real string address, or null, gives 0,
    // which no table row uses.
    const auto value = reinterpret_cast<uintptr_t>(name);
    return value < 0x10000 ? static_cast<uint16_t>(value) : 0;
}

int32_t destroy(PlatCursorRecord* record)
{
    {
        // The lock covers just the check and the removal. Once the record is out of s_live, a
        // second destroy of the handle fails with 1402, and the X calls below run without the
        // lock.
        std::lock_guard<std::mutex> hold(s_cursor_lock);
        if (!record || s_live.count(record) == 0) {
            plat_set_last_error(PLAT_ERROR_INVALID_CURSOR_HANDLE);
            return 0;
        }
        // Shared records report success but remain live, as they are static storage that must
        // never reach delete.
        if (record->system_id != 0)
            return 1;
        s_live.erase(record);
    }
    PlatThreadQueue* queue = plat_queue_current();
    // The record must not stay current once it is deleted, so the thread's pointer is cleared and
    // its windows get the blank cursor.
    if (t_current == record) {
        t_current = nullptr;
        show_cursor(queue, nullptr);
    }
    // The X cursor of this thread's connection goes with the record; another
    // thread's connection frees its own when it closes.
    if (t_x_cursors.display && t_x_cursors.display == queue->display) {
        auto& cached = t_x_cursors.cursors;
        for (auto it = cached.begin(); it != cached.end(); ++it)
            if (it->first == record->serial) {
                XFreeCursor(t_x_cursors.display, it->second);
                cached.erase(it);
                break;
            }
    }
    // Comes last because the cache search above still reads the record's serial.
    delete record;
    return 1;
}

}  // namespace

PlatHicon plat_create_icon_indirect(const PlatIconInfo* info)
{
    std::vector<uint32_t> mask;
    int32_t mask_width = 0, mask_height = 0;
    // The mask is required even with a colour bitmap, since its size is what the colour bitmap is
    // checked against.
    if (!info || !read_pixels(info->mask, &mask_width, &mask_height, &mask)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Until it enters s_live the record is known only to this function, so the failure paths below
    // delete it directly.
    auto* r = new PlatCursorRecord;
    r->icon = info->icon != 0;
    r->width = mask_width;
    if (info->color) {
        int32_t width = 0, height = 0;
        if (!read_pixels(info->color, &width, &height, &r->color) || width != mask_width || height != mask_height) {
            delete r;
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        r->has_color = true;
        r->height = mask_height;
    } else {
        // Without colour the bitmap holds two pictures, AND above XOR, so it needs at least two
        // rows. A 32 by 64 mask makes a 32 by 32 cursor.
        if (mask_height < 2) {
            delete r;
            plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        r->height = mask_height / 2;
    }
    const size_t count = static_cast<size_t>(r->width) * static_cast<size_t>(r->height);
    r->and_mask.resize(count);
    // Mask pixels were read as 32-bit values, so any non-zero colour counts as a set bit; the top
    // byte is left out of the test.
    for (size_t i = 0; i < count; ++i)
        r->and_mask[i] = (mask[i] & 0xFFFFFF) != 0;
    if (!r->has_color) {
        // The XOR half starts right after the AND half: for a 32 by 32 cursor, at pixel 1024.
        r->xor_mask.resize(count);
        for (size_t i = 0; i < count; ++i)
            r->xor_mask[i] = (mask[count + i] & 0xFFFFFF) != 0;
    }
    // Icons ignore the caller's hot spot and use the centre, 16, 16 for a 32 by 32 one.
    r->hot_x = r->icon ? static_cast<uint32_t>(r->width / 2) : info->x_hotspot;
    r->hot_y = r->icon ? static_cast<uint32_t>(r->height / 2) : info->y_hotspot;
    compose(r);
    // The record is finished before it is inserted, so no other thread can find it half built.
    r->serial = s_next_serial++;
    std::lock_guard<std::mutex> hold(s_cursor_lock);
    s_live.insert(r);
    return r;
}

int32_t plat_destroy_icon(PlatHicon icon)
{
    return destroy(icon);
}

int32_t plat_destroy_cursor(PlatHcursor cursor)
{
    return destroy(cursor);
}

int32_t plat_get_icon_info(PlatHicon icon, PlatIconInfo* info)
{
    if (!is_live(icon) || !info) {
        plat_set_last_error(PLAT_ERROR_INVALID_CURSOR_HANDLE);
        return 0;
    }
    // True for every system icon, and for system cursors the theme had no picture for.
    if (icon->system_id != 0 && icon->width == 0) {
        // A system picture the host does not have: no pixels to hand out.
        plat_set_last_error(PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    // xor_mask is empty for a record with colour, so the joined bits always match mask_height: one
    // picture high with colour, two without. This is the layout plat_create_icon_indirect reads.
    std::vector<uint8_t> bits(icon->and_mask);
    bits.insert(bits.end(), icon->xor_mask.begin(), icon->xor_mask.end());
    const int32_t mask_height = icon->has_color ? icon->height : icon->height * 2;
    const std::vector<uint8_t> rows = mono_rows(bits, icon->width, mask_height);
    PlatIconInfo out{};
    out.icon = icon->icon ? 1 : 0;
    out.x_hotspot = icon->hot_x;
    out.y_hotspot = icon->hot_y;
    out.mask = plat_create_bitmap(icon->width, mask_height, 1, 1, rows.data());
    if (icon->has_color)
        out.color = plat_create_bitmap(icon->width, icon->height, 1, 32, icon->color.data());
    // Either both bitmaps are handed out or neither: whichever was made is deleted, and the
    // caller's structure is written only on success.
    if (!out.mask || (icon->has_color && !out.color)) {
        if (out.mask)
            plat_delete_object(out.mask);
        if (out.color)
            plat_delete_object(out.color);
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    *info = out;
    return 1;
}

PlatHcursor plat_load_cursor_w(PlatHinstance instance, const char16_t* name)
{
    const uint16_t id = resource_id(name);
    // The tables are searched only for a null instance. The record returned is shared, so loading
    // the same id again gives the same handle.
    if (!instance)
        for (size_t i = 0; i < SYSTEM_CURSORS; ++i)
            if (s_cursors[i].id == id)
                return shared_record(i, false);
    plat_set_last_error(PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

PlatHicon plat_load_icon_w(PlatHinstance instance, const char16_t* name)
{
    const uint16_t id = resource_id(name);
    if (!instance)
        for (size_t i = 0; i < sizeof s_icons / sizeof s_icons[0]; ++i)
            if (s_icons[i] == id)
                return shared_record(i, true);
    plat_set_last_error(PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

int32_t plat_draw_icon_ex(PlatHdc dc, int32_t x, int32_t y, PlatHicon icon, int32_t cx, int32_t cy, uint32_t,
                          PlatHbrush brush, uint32_t flags)
{
    if (!is_live(icon) || (icon->system_id != 0 && icon->width == 0)) {
        plat_set_last_error(PLAT_ERROR_INVALID_CURSOR_HANDLE);
        return 0;
    }
    // Width and height default separately, so a caller may give one and leave the other 0. The
    // system size depends on whether the record is an icon or a cursor.
    if (cx == 0)
        cx = (flags & PLAT_DI_DEFAULTSIZE) ? plat_get_system_metrics(icon->icon ? PLAT_SM_CXICON : PLAT_SM_CXCURSOR)
                                           : icon->width;
    if (cy == 0)
        cy = (flags & PLAT_DI_DEFAULTSIZE) ? plat_get_system_metrics(icon->icon ? PLAT_SM_CYICON : PLAT_SM_CYCURSOR)
                                           : icon->height;
    if (brush) {
        const PlatRect area{x, y, x + cx, y + cy};
        plat_fill_rect(dc, &area, brush);
    }
    PlatHdc source = plat_create_compatible_dc(dc);
    if (!source)
        return 0;
    // The same test compose makes, over the same pixels. A mask-only record has no colours, so it
    // never takes the alpha path.
    bool has_alpha = false;
    for (uint32_t pixel : icon->color)
        has_alpha = has_alpha || (pixel >> 24) != 0;
    const int32_t w = icon->width, h = icon->height;
    // The mask's two halves for a mask-only cursor: AND above XOR.
    std::vector<uint8_t> bits(icon->and_mask);
    bits.insert(bits.end(), icon->xor_mask.begin(), icon->xor_mask.end());
    const std::vector<uint8_t> rows = mono_rows(bits, w, icon->has_color ? h : 2 * h);
    PlatHbitmap mask = plat_create_bitmap(w, icon->has_color ? h : 2 * h, 1, 1, rows.data());
    PlatHbitmap colour = nullptr;
    if (icon->has_color) {
        std::vector<uint32_t> pixels(icon->color);
        // Premultiplies a copy and only for the blended draw; the record keeps straight alpha, and
        // DI_IMAGE alone copies the stored values.
        if (has_alpha && (flags & PLAT_DI_NORMAL) == PLAT_DI_NORMAL) {
            // AlphaBlend takes premultiplied colours.
            for (uint32_t& p : pixels) {
                const uint32_t a = p >> 24;
                const auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
                p = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
            }
        }
        colour = plat_create_bitmap(w, h, 1, 32, pixels.data());
    }
    int32_t ok = mask != nullptr && (colour != nullptr || !icon->has_color);
    if (ok) {
        // The bitmap selected at first is kept so that it can be put back before the DC and the
        // two bitmaps are deleted, as GDI does not delete a bitmap that is still selected.
        PlatHgdiobj old = plat_select_object(source, mask);
        // sy picks the half of a mask-only bitmap: 0 for AND, h for XOR. The size drawn is
        // stretched from w by h to cx by cy.
        const auto blit = [&](PlatHgdiobj bitmap, int32_t sy, uint32_t rop) {
            plat_select_object(source, bitmap);
            return plat_stretch_blt(dc, x, y, cx, cy, source, 0, sy, w, h, rop);
        };
        const uint32_t part = flags & PLAT_DI_NORMAL;
        if (part == PLAT_DI_NORMAL && has_alpha) {
            plat_select_object(source, colour);
            const PlatBlendFunction blend{0, 0, 255, PLAT_AC_SRC_ALPHA};
            ok = plat_alpha_blend(dc, x, y, cx, cy, source, 0, 0, w, h, blend);
        } else if (part == PLAT_DI_NORMAL) {
            // The order matters: AND first keeps the screen where the mask is 1 and blackens it
            // where it is 0, then XOR lays the image into the black. A set XOR bit over a kept
            // pixel inverts the screen.
            ok = blit(mask, 0, PLAT_SRCAND) &&
                 (icon->has_color ? blit(colour, 0, PLAT_SRCINVERT) : blit(mask, h, PLAT_SRCINVERT));
        } else if (part == PLAT_DI_MASK) {
            ok = blit(mask, 0, PLAT_SRCCOPY);
        } else if (part == PLAT_DI_IMAGE) {
            ok = icon->has_color ? blit(colour, 0, PLAT_SRCCOPY) : blit(mask, h, PLAT_SRCCOPY);
        }
        plat_select_object(source, old);
    }
    plat_delete_dc(source);
    if (mask)
        plat_delete_object(mask);
    if (colour)
        plat_delete_object(colour);
    return ok ? 1 : 0;
}

PlatHcursor plat_set_cursor(PlatHcursor cursor)
{
    // A dead handle leaves the current cursor as it was. Null is let through, since it means hide.
    if (cursor && !is_live(cursor)) {
        plat_set_last_error(PLAT_ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    PlatCursorRecord* previous = t_current;
    // Setting the same cursor again sends nothing to the X server.
    if (cursor != previous) {
        t_current = cursor;
        show_cursor(plat_queue_current(), cursor);
    }
    return previous;
}

PlatHcursor plat_get_cursor()
{
    return t_current;
}

bool plat_cursor_picture(PlatHicon icon, int32_t* width, int32_t* height, std::vector<uint32_t>* argb)
{
    // The picture is empty for system records without pixels, and the outputs are then left
    // untouched. On success the caller gets its own copy, in straight alpha.
    if (!is_live(icon) || icon->argb.empty())
        return false;
    *width = icon->width;
    *height = icon->height;
    *argb = icon->argb;
    return true;
}
