// The Windows driver's 32-bit bitmaps (a registry sorted by handle that
// holds each one's pixel address), the region of a one-bit mask, the two
// switches, per-pixel translucent top-level windows whose drawing is
// redirected into an off-screen buffer shown as a layered window, and the
// fade of menus on a thread of its own.
#include <algorithm>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_sync.h"
#include "platform/plat_thread.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/internal/win_gfx_internal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// ---- The 32-bit bitmap registry ----------------------------------------------------------

struct Bitmap32 {
    // The array is ordered by the numeric value of this handle, and each handle has one record.
    // The handle is the only key, so a bitmap must leave the registry before its handle can come
    // to name something else.
    PlatHbitmap bitmap;
    // Points into the memory of the DIB section itself, so it is valid only until the bitmap is
    // deleted.
    uint8_t* pixels;
    int32_t stride;
};

Bitmap32* s_bitmaps = nullptr; // a growable array sorted by handle value

// The index of bitmap, or where it would go (found tells which).
int32_t bitmap_index(PlatHbitmap bitmap, bool* found)
{
    // Binary search over the half-open range low to high, which ends at the first entry not below
    // the key. With handles 10, 20 and 30, a search for 25 looks at 20, then at 30, and returns 2
    // with found false, the place where an insert keeps the order.
    int32_t low = 0, high = xar_count(&s_bitmaps);
    const auto key = reinterpret_cast<uintptr_t>(bitmap);
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        const auto at = reinterpret_cast<uintptr_t>(s_bitmaps[middle].bitmap);
        if (at == key) {
            *found = true;
            return middle;
        }
        if (at < key)
            low = middle + 1;
        else
            high = middle;
    }
    *found = false;
    return low;
}

// ---- Window properties ----------------------------------------------------------------------

enum Property { kBuffer, kAlpha, kLock };

// Turns the property into an atom, kept in a static slot so the name need be resolved only while
// the slot is empty. Windows accepts an atom in the low word of a name pointer, which is why a
// small integer is cast to a string pointer. A zero atom becomes a null pointer, and the three
// functions below test for that.
const char16_t* property_name(Property property)
{
    static constexpr const char16_t* names[] = {u"UINT Layered Window Buffer", u"UINT Layered Window Alpha",
                                                u"UINT Layered Window Lock"};
    static uint16_t atoms[3] = {};
    return reinterpret_cast<const char16_t*>(
        static_cast<uintptr_t>(_uint_kept_unique_atom(&atoms[property], names[property])));
}

intptr_t get_property(PlatHwnd window, Property property)
{
    const char16_t* name = property_name(property);
    return name != nullptr ? plat_get_prop_w(window, name) : 0;
}

void set_property(PlatHwnd window, Property property, intptr_t value)
{
    if (const char16_t* name = property_name(property))
        (void)plat_set_prop_w(window, name, value);
}

// Removes the property and returns the value it held, or 0, so the caller takes over whatever the
// value refers to.
intptr_t remove_property(PlatHwnd window, Property property)
{
    const char16_t* name = property_name(property);
    return name != nullptr ? plat_remove_prop_w(window, name) : 0;
}

// A value of -1 reads the lock and any other value stores it. The lock is a window property, so it
// is shared by nested presents on the same top-level window; win_gfx_layered_present sets it to 1
// during its redraw and back to 0 afterwards.
int32_t window_lock(PlatHwnd window, int32_t value)
{
    if (value == -1)
        return static_cast<int32_t>(get_property(window, kLock));
    set_property(window, kLock, value);
    return value;
}

// ---- The saved layered context ----------------------------------------------------------------

struct SavedLayered {
    // A plain copy that shares its clip handle with the live context. The live context deletes
    // that clip, so the copy is dropped without deleting it.
    ui_gfx context;              // the last context redirected into a buffer
    PlatHwnd top;                // its top-level window
    PlatHrgn region;             // owned: the own clip of a context opened on the buffer's handle
    PlatHgdiobj previous;        // what the handle held before the buffer went in
    // Only ever counts up; win_gfx_layered_present compares two readings to learn whether a redraw
    // brought new drawing.
    int32_t redraws;             // presents absorbed by a lock
};
SavedLayered s_saved{};
// The handle a context opened on the saved context's handle borrows: its
// close leaves the handle and the present to the context that owns it.
void* s_borrowed = nullptr;

// Forgets the saved context and deletes only the region owned here. The redraw count has to
// survive, because nested presents call this between the two readings that the outer present
// compares. The previous object also stays, so a caller that needs it reads it together with the
// top-level window.
void clear_saved()
{
    if (s_saved.region != nullptr)
        (void)plat_delete_object(s_saved.region);
    s_saved.context = ui_gfx{};
    s_saved.top = nullptr;
    s_saved.region = nullptr;
}

uint32_t style_of(PlatHwnd window) { return static_cast<uint32_t>(plat_get_window_long_ptr_w(window, PLAT_GWL_STYLE)); }

uint32_t ex_style_of(PlatHwnd window)
{
    return static_cast<uint32_t>(plat_get_window_long_ptr_w(window, PLAT_GWL_EXSTYLE));
}

void set_ex_style(PlatHwnd window, uint32_t ex_style)
{
    (void)plat_set_window_long_ptr_w(window, PLAT_GWL_EXSTYLE, static_cast<intptr_t>(ex_style));
}

// Redirect conditions 1 and 2: the top-level window of a context's window
// when its drawing goes into a buffer, else null.
PlatHwnd buffered_top_level(PlatHwnd window)
{
    if (window == nullptr)
        return nullptr;
    PlatHwnd top = win_gfx_top_level(window);
    // The saved context and the lock serve one thread's drawing, so a top-level window of another
    // thread is refused. So is one that belongs to a different module instance than the window
    // being drawn.
    if (get_property(top, kBuffer) == 0 || plat_get_window_thread_process_id(top, nullptr) != plat_current_thread_id() ||
        plat_get_window_long_ptr_w(top, PLAT_GWLP_HINSTANCE) != plat_get_window_long_ptr_w(window, PLAT_GWLP_HINSTANCE))
        return nullptr;
    return top;
}

// The client rectangle of window in the client coordinates of top.
PlatRect client_in(PlatHwnd window, PlatHwnd top)
{
    // A rectangle is laid out as two consecutive points, so mapping with a count of 2 converts
    // both corners in one call.
    PlatRect client{};
    (void)plat_get_client_rect(window, &client);
    (void)plat_map_window_points(window, top, reinterpret_cast<PlatPoint*>(&client), 2);
    return client;
}

// Narrows a to the part it shares with b and tells whether anything is left. When the two do not
// meet, a may end up with its right edge before its left, so a caller that ignores the result must
// repair that before using the rectangle.
bool intersect(PlatRect* a, const PlatRect& b)
{
    a->left = std::max(a->left, b.left);
    a->top = std::max(a->top, b.top);
    a->right = std::min(a->right, b.right);
    a->bottom = std::min(a->bottom, b.bottom);
    return a->left < a->right && a->top < a->bottom;
}

PlatSize bitmap_size(PlatHbitmap bitmap)
{
    // A null handle or a failed query gives a size of 0 by 0, which set_up_child_clip takes as a
    // sign to fall back on the client area.
    PlatBitmap description{};
    if (bitmap == nullptr || plat_get_object_w(bitmap, sizeof description, &description) == 0)
        return {0, 0};
    return {description.bmWidth, description.bmHeight};
}

// The child clip set-up of a context on a window inside a buffered top-level.
void set_up_child_clip(ui_gfx* gfx, PlatHwnd top, PlatHbitmap buffer)
{
    PlatHdc dc = gfx_dc(gfx);
    PlatHwnd window = gfx_window(gfx);
    PlatRect client{};
    (void)plat_get_client_rect(window, &client);
    // The context covers the window's own client area here; for the top-level window itself the
    // size is replaced below by that of the buffer, which may differ from the client area.
    gfx->x = client.left;
    gfx->y = client.top;
    gfx->width = client.right - client.left;
    gfx->height = client.bottom - client.top;
    // Becomes the position of the window's client origin inside the buffer. The device origin is
    // set to zero until the clip is complete, so logical coordinates equal buffer pixels while
    // rectangles are being excluded.
    PlatPoint offset{0, 0};
    (void)plat_map_window_points(window, top, &offset, 1);
    (void)plat_set_window_org_ex(dc, 0, 0, nullptr);

    PlatSize size = bitmap_size(buffer);
    if (size.cx <= 0 || size.cy <= 0) {
        PlatRect top_client{};
        (void)plat_get_client_rect(top, &top_client);
        size = {top_client.right - top_client.left, top_client.bottom - top_client.top};
    }
    PlatRect visible{0, 0, size.cx, size.cy};
    if (window == top) {
        gfx->width = size.cx;
        gfx->height = size.cy;
    }
    // A child shows only where it and each of its ancestors below the top-level window overlap.
    // One hidden window in that chain empties the rectangle, and later intersections cannot
    // enlarge it again.
    for (PlatHwnd at = window; at != nullptr && at != top; at = plat_get_parent(at)) {
        if (plat_is_window_visible(at) == 0)
            visible = PlatRect{0, 0, 0, 0};
        else
            (void)intersect(&visible, client_in(at, top));
    }
    // Disjoint rectangles leave right below left or bottom below top; raising them to equality
    // gives an empty region instead of an inverted one.
    visible.right = std::max(visible.right, visible.left);
    visible.bottom = std::max(visible.bottom, visible.top);
    PlatHrgn clip = plat_create_rect_rgn(visible.left, visible.top, visible.right, visible.bottom);
    (void)plat_select_clip_rgn(dc, clip);
    if (visible.left < visible.right && visible.top < visible.bottom) {
        // Works in the coordinates of the top-level window, so it is correct only while the device
        // origin is still zero.
        auto exclude = [&](PlatHwnd other) {
            const PlatRect r = client_in(other, top);
            (void)plat_exclude_clip_rect(dc, r.left, r.top, r.right, r.bottom);
        };
        // A window that clips its children must not paint over them in the shared buffer.
        // Transparent children are left in the clip, since they need the parent's drawing beneath
        // them.
        if ((gfx->flags & UI_GFX_CLIP_SIBLINGS) == 0 && (style_of(window) & PLAT_WS_CLIPCHILDREN) != 0)
            for (PlatHwnd child = plat_get_window(window, PLAT_GW_CHILD); child != nullptr;
                 child = plat_get_window(child, PLAT_GW_HWNDNEXT))
                if (plat_is_window_visible(child) != 0 && (ex_style_of(child) & PLAT_WS_EX_TRANSPARENT) == 0)
                    exclude(child);
        // Siblings reached through the previous link lie higher in the Z order. The walk repeats
        // for each ancestor, because a window above the parent covers this one as well. In the
        // flat buffer nothing but this clip keeps drawing off those areas.
        for (PlatHwnd at = window; at != nullptr && at != top; at = plat_get_parent(at))
            for (PlatHwnd sibling = plat_get_window(at, PLAT_GW_HWNDPREV); sibling != nullptr;
                 sibling = plat_get_window(sibling, PLAT_GW_HWNDPREV))
                if (plat_is_window_visible(sibling) != 0)
                    exclude(sibling);
    }
    // Selecting a region copies it, so the handle is still owned here and can be reused to read
    // back the clip with the exclusions applied. The region is then moved into the window's
    // coordinates: for a child at 30, 40 the origin becomes -30, -40, so logical 0, 0 lands on
    // buffer pixel 30, 40, and the region shifts by -30, -40.
    if (plat_get_clip_rgn(dc, clip) != 1)
        (void)plat_set_rect_rgn(clip, 0, 0, 0, 0);
    (void)plat_set_window_org_ex(dc, -offset.x, -offset.y, nullptr);
    (void)plat_offset_rgn(clip, -offset.x, -offset.y);
    if (gfx->clip != nullptr)
        (void)plat_delete_object(as_region(gfx->clip));
    gfx->clip = clip;
}

// ---- Switches -----------------------------------------------------------------------------------

constexpr ui_hidden_name kLayeredSwitch = ui_hide_name("UI_LAYERED_WINDOWS");
constexpr ui_hidden_name kOpaqueAlphaSwitch = ui_hide_name("UI_OPAQUE_ALPHA");

} // namespace

// ---- 32-bit bitmaps ---------------------------------------------------------------------------------

PlatHbitmap win_gfx_bitmap32_create(PlatHdc dc, int32_t width, int32_t height, uint8_t** pixels, int32_t* stride)
{
    PlatBitmapV5Header header{};
    // The negative height makes the bitmap top-down: row 0 comes first in memory and the stride
    // can be a plain positive width * 4.
    header.base = PlatBitmapInfoHeader{sizeof header, width, -height, 1, 32, PLAT_BI_BITFIELDS, 0, 0, 0, 0, 0};
    // The masks place alpha in the top byte, then red, green and blue, so the bytes of a pixel lie
    // in memory as blue, green, red, alpha.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    PlatHbitmap bitmap = plat_create_dib_section(dc, reinterpret_cast<const PlatBitmapInfo*>(&header),
                                                 PLAT_DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr)
        return nullptr;
    // The section's pixels start at zero: they are not cleared again.
    (void)plat_gdi_flush();
    if (s_bitmaps == nullptr)
        s_bitmaps = static_cast<Bitmap32*>(xar_alloc(0, sizeof(Bitmap32), 16));
    bool found = false;
    const int32_t at = bitmap_index(bitmap, &found);
    const Bitmap32 record{bitmap, static_cast<uint8_t*>(bits), width * 4};
    // A bitmap missing from the registry could be neither looked up nor deleted by the functions
    // below, so a failed insert destroys it and the creation fails as a whole. The output pointers
    // are written only after this point.
    if (!found && (s_bitmaps == nullptr || xar_insert(&s_bitmaps, at, 1, &record) == nullptr)) {
        (void)plat_delete_object(bitmap);
        return nullptr;
    }
    if (pixels != nullptr)
        *pixels = record.pixels;
    if (stride != nullptr)
        *stride = record.stride;
    return bitmap;
}

// Deletes only bitmaps found in the registry and returns 0 for null or any other handle, which it
// leaves untouched. The record goes before the object does, because Windows may give a freed
// handle value to a new object.
int win_gfx_bitmap32_delete(PlatHbitmap bitmap)
{
    bool found = false;
    const int32_t at = bitmap != nullptr ? bitmap_index(bitmap, &found) : 0;
    if (!found)
        return 0;
    (void)xar_remove(&s_bitmaps, at, 1, nullptr);
    (void)plat_delete_object(bitmap);
    return 1;
}

// Doubles as a test: with both outputs null it only tells whether the bitmap was made by
// win_gfx_bitmap32_create. On a 0 result the outputs keep their old values.
int win_gfx_bitmap32_lookup(PlatHbitmap bitmap, uint8_t** pixels, int32_t* stride)
{
    bool found = false;
    const int32_t at = bitmap != nullptr ? bitmap_index(bitmap, &found) : 0;
    if (!found)
        return 0;
    if (pixels != nullptr)
        *pixels = s_bitmaps[at].pixels;
    if (stride != nullptr)
        *stride = s_bitmaps[at].stride;
    return 1;
}

// Builds a region from the clear bits of the mask; set bits are left out. Each row is cut into
// runs of clear bits, each run becomes a rectangle, and the finished region is moved by x, y. The
// result is null for an empty size or any failure; otherwise the caller owns it.
PlatHrgn win_gfx_mask_region(PlatHbitmap mask, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    // GDI returns the rows of a device-dependent bitmap padded to 16 bits: a width of 16 takes 2
    // bytes and a width of 17 takes 4.
    const int32_t row_bytes = (width + 15) / 16 * 2;
    auto* bits = static_cast<uint8_t*>(getmem(static_cast<size_t>(row_bytes) * height));
    // At most one rectangle per run, and a row has at most (width + 1) / 2 runs.
    const size_t most = static_cast<size_t>((width + 1) / 2) * height;
    auto* data = static_cast<PlatRgnData*>(getmem(sizeof(PlatRgnDataHeader) + sizeof(PlatRect) * most));
    PlatHrgn region = nullptr;
    if (bits != nullptr && data != nullptr && plat_get_bitmap_bits(mask, row_bytes * height, bits) != 0) {
        PlatRect* rects = data->Buffer;
        uint32_t count = 0;
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t* line = bits + static_cast<size_t>(row) * row_bytes;
            // The leftmost pixel is the highest bit of its byte. Column 10 is in byte 1 under the
            // mask 0x80 >> 2, which is 0x20.
            auto clear = [line](int32_t column) { return (line[column / 8] & (0x80 >> (column % 8))) == 0; };
            for (int32_t column = 0; column < width;) {
                if (!clear(column)) {
                    ++column;
                    continue;
                }
                const int32_t start = column;
                while (column < width && clear(column))
                    ++column;
                // A run with the same left and right edges as the last rectangle, directly beneath
                // it, extends that rectangle. Clear columns 1 and 2 in rows 0 and 1 of a mask thus
                // give the single rectangle 1, 0, 3, 2. Only the last rectangle is compared, so
                // rows with several runs mostly keep their own.
                PlatRect* last = count > 0 ? &rects[count - 1] : nullptr;
                if (last != nullptr && last->left == start && last->right == column && last->bottom == row)
                    last->bottom = row + 1;
                else
                    rects[count++] = PlatRect{start, row, column, row + 1};
            }
        }
        data->rdh = PlatRgnDataHeader{sizeof(PlatRgnDataHeader), PLAT_RDH_RECTANGLES, count,
                                      static_cast<uint32_t>(sizeof(PlatRect) * count), PlatRect{0, 0, width, height}};
        region = plat_ext_create_region(nullptr, static_cast<uint32_t>(sizeof(PlatRgnDataHeader) + sizeof(PlatRect) * count),
                                        data);
        if (region != nullptr)
            (void)plat_offset_rgn(region, x, y);
    }
    freemem(bits);
    freemem(data);
    return region;
}

// ---- Switches -----------------------------------------------------------------------------------

bool win_gfx_layered_windows_on()
{
    // The choice is made at the first call and kept, so a later change of the variable has no
    // effect. Only a value starting with F or f turns the feature off; an unset variable, or a
    // value such as 0, leaves it on.
    static int s_on = -1;
    if (s_on == -1) {
        const char* value = _ui_getenv_hidden(kLayeredSwitch);
        s_on = value != nullptr && (value[0] == 'F' || value[0] == 'f') ? 0 : 1;
        uimsg_info(UIMSG_UI_INTERNAL, "%ssing layered windows for translucency", s_on != 0 ? "U" : "Not u");
    }
    return s_on != 0;
}

bool win_gfx_opaque_alpha_on()
{
    // Decided once at the first call. It needs a screen depth of at least 32 bits, a system
    // version of at least 0x600 and the variable to be set; its value is not looked at.
    static int s_on = -1;
    if (s_on == -1)
        s_on = _ui_krn_color_get_depth() >= 32 && _uint_get_os_version() >= 0x600 &&
                       _ui_getenv_hidden(kOpaqueAlphaSwitch) != nullptr
                   ? 1
                   : 0;
    return s_on != 0;
}

// ---- Layered windows ------------------------------------------------------------------------------

bool win_gfx_is_child(PlatHwnd window)
{
    const uint32_t style = style_of(window);
    return (style & PLAT_WS_CHILD) != 0 && (style & PLAT_WS_POPUP) == 0;
}

// Climbs the parents until it meets a window that is not a child, or one without a parent. A
// window with both the child and the popup style counts as top-level, and null gives null.
PlatHwnd win_gfx_top_level(PlatHwnd window)
{
    while (window != nullptr && win_gfx_is_child(window)) {
        PlatHwnd parent = plat_get_parent(window);
        if (parent == nullptr)
            break;
        window = parent;
    }
    return window;
}

// An alpha of -1 reads. The value is stored one higher, since a missing property reads as 0: alpha
// 0 is kept as 1, 128 as 129, and a window that never had one reports 255.
int32_t win_gfx_window_alpha(PlatHwnd window, int32_t alpha)
{
    if (alpha == -1) {
        const intptr_t stored = get_property(window, kAlpha);
        return stored == 0 ? 255 : static_cast<int32_t>(stored - 1);
    }
    set_property(window, kAlpha, alpha + 1);
    return alpha;
}

PlatHbitmap win_gfx_window_buffer(PlatHwnd window, int32_t width, int32_t height)
{
    // Either dimension with this value asks for the current buffer and changes nothing. It differs
    // from zero and other negative sizes, which remove the buffer.
    constexpr int32_t kRead = -32768;
    if (width == kRead || height == kRead)
        return reinterpret_cast<PlatHbitmap>(get_property(window, kBuffer));
    // The property comes off first, so from here the old bitmap belongs to this function, which
    // deletes it below whether or not a new one was made. The window therefore never keeps a
    // handle to a deleted buffer.
    auto* old = reinterpret_cast<PlatHbitmap>(remove_property(window, kBuffer));
    PlatHbitmap made = nullptr;
    if (width > 0 && height > 0) {
        made = win_gfx_bitmap32_create(nullptr, width, height, nullptr, nullptr);
        if (made != nullptr && old != nullptr) {
            // Carries over the part common to both sizes: going from 200 by 100 to 300 by 80
            // copies 200 by 80. The rest of the new bitmap stays zero, which is fully transparent.
            // Both bitmaps are deselected before their contexts are deleted, so that the old one
            // can be deleted and the new one selected elsewhere.
            const PlatSize before = bitmap_size(old);
            PlatHdc to = plat_create_compatible_dc(nullptr);
            PlatHdc from = plat_create_compatible_dc(nullptr);
            PlatHgdiobj held_to = plat_select_object(to, made);
            PlatHgdiobj held_from = plat_select_object(from, old);
            (void)plat_bit_blt(to, 0, 0, std::min(width, before.cx), std::min(height, before.cy), from, 0, 0,
                               PLAT_SRCCOPY);
            (void)plat_select_object(to, held_to);
            (void)plat_select_object(from, held_from);
            (void)plat_delete_dc(to);
            (void)plat_delete_dc(from);
        }
        if (made != nullptr)
            set_property(window, kBuffer, reinterpret_cast<intptr_t>(made));
    }
    if (old != nullptr)
        (void)win_gfx_bitmap32_delete(old);
    return made;
}

bool win_gfx_layered_redirect(ui_gfx* gfx, bool paint)
{
    PlatHwnd top = buffered_top_level(gfx_window(gfx));
    if (top == nullptr)
        return false;
    // True with a null handle means the context is redirected but has nothing to draw on. Its
    // present then finds the top-level window again by itself and runs the pending paint through
    // its redraw.
    if (!paint && plat_get_update_rect(top, nullptr, 0) != 0) {
        gfx->native = nullptr; // the coming paint draws everything
        return true;
    }
    // The window's own context serves only as a model for the memory context and goes back at
    // once. That memory context is held until win_gfx_layered_present releases it.
    PlatHdc screen = plat_get_dc(top);
    auto* dc = static_cast<PlatHdc>(_uint_get_compatible_dc(screen));
    (void)plat_release_dc(top, screen);
    if (dc == nullptr)
        return false;
    auto* buffer = reinterpret_cast<PlatHbitmap>(get_property(top, kBuffer));
    gfx->native = dc;
    gfx->depth = 32;
    set_up_child_clip(gfx, top, buffer);
    // Kept so that the present can put the original object back; the buffer can be selected into
    // only one device context at a time.
    s_saved.previous = plat_select_object(dc, buffer);
    gfx->bitmap = nullptr;
    if (s_saved.region != nullptr)
        (void)plat_delete_object(s_saved.region);
    s_saved.region = nullptr;
    // Copied last, once handle, depth and clip are final, because win_gfx_layered_open_native
    // hands this copy out as a context of its own.
    s_saved.context = *gfx;
    s_saved.top = top;
    return true;
}

bool win_gfx_layered_open_native(ui_gfx* gfx, PlatHwnd window, PlatHdc native)
{
    // Window code given the redirected handle may open a second context on it. That one starts
    // from the saved state, and the handle is noted as borrowed so that win_gfx_layered_borrowed
    // can recognise its close.
    if (s_saved.top != nullptr && native == s_saved.context.native && window == s_saved.context.window) {
        *gfx = s_saved.context;
        s_borrowed = native;
        gfx->flags &= ~UI_GFX_CLIP_SIBLINGS;
        gfx->clip = nullptr;
        if (s_saved.context.clip != nullptr) {
            // Each context deletes its own clip, so the borrower gets a copy; sharing the handle
            // would delete one region twice.
            gfx->clip = plat_create_rect_rgn(0, 0, 0, 0);
            (void)plat_combine_rgn(as_region(gfx->clip), as_region(s_saved.context.clip), nullptr, PLAT_RGN_COPY);
        }
        return true;
    }
    // A different handle counts only if the bitmap selected in it is in the registry. The clip is
    // then set up against the window's buffer, or against the top-level client size when there is
    // none.
    auto* selected = static_cast<PlatHbitmap>(plat_get_current_object(native, PLAT_OBJ_BITMAP));
    if (selected == nullptr || win_gfx_bitmap32_lookup(selected, nullptr, nullptr) == 0 || window == nullptr)
        return false;
    PlatHwnd top = win_gfx_top_level(window);
    set_up_child_clip(gfx, top, win_gfx_window_buffer(top, -32768, -32768));
    if (s_saved.region != nullptr)
        (void)plat_delete_object(s_saved.region);
    s_saved.region = plat_create_rect_rgn(0, 0, 0, 0);
    (void)plat_combine_rgn(s_saved.region, as_region(gfx->clip), nullptr, PLAT_RGN_COPY);
    gfx->depth = 32;
    return true;
}

// Shows the buffer of the context's top-level window on the screen and releases the context's
// handle. Returns 0, leaving the context as it was, when the context owns its bitmap or does not
// draw into a buffer. The order matters: the buffer is deselected, pending paints run into it
// under the lock, and only then is it handed to the system.
int win_gfx_layered_present(ui_gfx* gfx, int32_t width, int32_t height)
{
    if ((gfx->flags & UI_GFX_OWNS_BITMAP) != 0)
        return 0;
    PlatHwnd top = nullptr;
    PlatHgdiobj previous = nullptr;
    if (s_saved.top != nullptr && gfx->native != nullptr && gfx->native == s_saved.context.native) {
        top = s_saved.top;
        previous = s_saved.previous;
        // Cleared before the redraw below, whose nested contexts save themselves in the same
        // place.
        clear_saved();
    } else {
        top = buffered_top_level(gfx_window(gfx));
        if (top == nullptr)
            return 0;
    }
    auto* buffer = reinterpret_cast<PlatHbitmap>(get_property(top, kBuffer));
    PlatHdc dc = gfx_dc(gfx);
    if (dc == nullptr) {
        // A context that drew nothing still shows what the buffer holds.
        PlatHdc screen = plat_get_dc(top);
        dc = static_cast<PlatHdc>(_uint_get_compatible_dc(screen));
        (void)plat_release_dc(top, screen);
    }
    if (gfx->clip != nullptr) {
        (void)plat_delete_object(as_region(gfx->clip));
        gfx->clip = nullptr;
    }
    if (dc != nullptr) {
        (void)plat_set_window_org_ex(dc, 0, 0, nullptr);
        // Lets go of the buffer, which the contexts opened during the redraw must be able to
        // select into their own handles.
        if (previous != nullptr)
            (void)plat_select_object(dc, previous);
    }
    (void)plat_validate_rect(gfx_window(gfx), nullptr);
    if (window_lock(top, -1) != 0) {
        ++s_saved.redraws; // the present in progress shows this drawing
    } else {
        (void)window_lock(top, 1);
        // The redraw runs outstanding paints, whose own presents find the lock set and only raise
        // the count. A pass that leaves the count unchanged ends the loop. The limit of 16 stops a
        // window that invalidates itself while painting from holding the loop forever.
        for (int pass = 0; pass < 16; ++pass) {
            const int32_t before = s_saved.redraws;
            (void)plat_redraw_window(top, nullptr, nullptr, PLAT_RDW_UPDATENOW | PLAT_RDW_ALLCHILDREN);
            if (s_saved.redraws == before)
                break;
        }
        (void)window_lock(top, 0);
        if (dc != nullptr && buffer != nullptr) {
            PlatHgdiobj held = plat_select_object(dc, buffer);
            PlatSize size{width, height};
            // A present without an explicit size covers the client area of the top-level window.
            if (width <= 0 || height <= 0) {
                PlatRect client{};
                (void)plat_get_client_rect(top, &client);
                size = {client.right - client.left, client.bottom - client.top};
            }
            const PlatPoint source{0, 0};
            // The window's alpha multiplies the alpha of each pixel: 128 on a pixel of 128 shows
            // at about 64. This blend mode expects colours already multiplied by their alpha.
            const PlatBlendFunction blend{PLAT_AC_SRC_OVER, 0, static_cast<uint8_t>(win_gfx_window_alpha(top, -1)),
                                          PLAT_AC_SRC_ALPHA};
            const int32_t shown =
                plat_update_layered_window(top, nullptr, nullptr, &size, dc, &source, 0, &blend, PLAT_ULW_ALPHA);
            (void)plat_select_object(dc, held);
            uint32_t flags = 0;
            // Once a window's attributes have been set through the other layered call, Windows
            // refuses this kind of update until the layered style has been taken off and put on
            // again. Nonzero flags reveal that state.
            if (shown == 0 && (ex_style_of(top) & PLAT_WS_EX_LAYERED) != 0 &&
                plat_get_layered_window_attributes(top, nullptr, nullptr, &flags) != 0 && flags != 0) {
                set_ex_style(top, ex_style_of(top) & ~PLAT_WS_EX_LAYERED);
                set_ex_style(top, ex_style_of(top) | PLAT_WS_EX_LAYERED);
            }
        }
    }
    if (dc != nullptr) {
        (void)plat_select_clip_rgn(dc, nullptr);
        (void)plat_set_window_org_ex(dc, 0, 0, nullptr);
        (void)_uint_release_compatible_dc(dc);
    }
    // The handle has been given back, so the context must not refer to it any longer.
    gfx->native = nullptr;
    return 1;
}

// Answers true once for a borrowed handle and then forgets it, so the next close on the same
// handle is the owner's and does present.
bool win_gfx_layered_borrowed(const ui_gfx* gfx)
{
    if (gfx->native == nullptr || gfx->native != s_borrowed)
        return false;
    s_borrowed = nullptr;
    return true;
}

// ---- Slots 68 and 69 ----------------------------------------------------------------------------------

int win_gfx_set_window_translucency(void* window, int32_t width, int32_t height)
{
    auto* hwnd = static_cast<PlatHwnd>(window);
    if (hwnd == nullptr || !win_gfx_layered_windows_on() || win_gfx_is_child(hwnd) || plat_has_compositor() == 0)
        return -1;
    // An empty size ends translucency: the layered style is removed and the buffer deleted.
    if (width <= 0 || height <= 0) {
        if ((ex_style_of(hwnd) & PLAT_WS_EX_LAYERED) != 0)
            set_ex_style(hwnd, ex_style_of(hwnd) & ~PLAT_WS_EX_LAYERED);
        (void)win_gfx_window_buffer(hwnd, 0, 0);
        return 0;
    }
    if ((ex_style_of(hwnd) & PLAT_WS_EX_LAYERED) == 0)
        set_ex_style(hwnd, ex_style_of(hwnd) | PLAT_WS_EX_LAYERED);
    // No redraw: the buffer about to be drawn covers the whole window.
    (void)_uint_set_window_region(hwnd, nullptr, 0);
    if (win_gfx_window_buffer(hwnd, width, height) == nullptr)
        return -1;
    constexpr uintptr_t kPrintNonClient = 0x2, kPrintClient = 0x4, kPrintChildren = 0x10;
    // Opened as a paint, so pending updates do not leave it without a handle. The window then
    // prints its frame, client area and children into the buffer, and the present shows the result
    // at the size passed in.
    ui_gfx gfx;
    (void)_ui_gfx_open_window(hwnd, 1, &gfx);
    if (gfx.native != nullptr)
        (void)_uint_call_window_proc(hwnd, PLAT_WM_PRINT, reinterpret_cast<uintptr_t>(gfx.native),
                                     static_cast<intptr_t>(kPrintChildren | kPrintClient | kPrintNonClient));
    (void)win_gfx_layered_present(&gfx, width, height);
    return 0;
}

int win_gfx_set_window_alpha(void* window, int32_t alpha)
{
    auto* hwnd = static_cast<PlatHwnd>(window);
    if (hwnd == nullptr)
        return -1;
    // Without a buffer the system applies one alpha to the whole window. A buffered window must
    // not take this route, because setting the attributes makes its later buffer updates fail.
    if (win_gfx_is_child(hwnd) || win_gfx_window_buffer(hwnd, -32768, -32768) == nullptr) {
        const bool layered = (ex_style_of(hwnd) & PLAT_WS_EX_LAYERED) != 0;
        // A window that is not layered is already opaque, so 255 needs no change of style.
        if (alpha == 255 && !layered)
            return 0;
        if (!layered)
            set_ex_style(hwnd, ex_style_of(hwnd) | PLAT_WS_EX_LAYERED);
        (void)plat_set_layered_window_attributes(hwnd, 0, static_cast<uint8_t>(alpha), PLAT_LWA_ALPHA);
        return 0;
    }
    // Only the blend factor changes, so opening and closing a context with no drawing between them
    // is enough to show the buffer again with the new alpha. An equal value skips that work.
    if (win_gfx_window_alpha(hwnd, -1) != alpha) {
        (void)win_gfx_window_alpha(hwnd, alpha);
        ui_gfx gfx;
        (void)_ui_gfx_open_window(hwnd, 0, &gfx);
        (void)_ui_gfx_close(&gfx);
    }
    return 0;
}

// ---- The fade ---------------------------------------------------------------------------------------------

namespace {

// Filled by win_gfx_fade_window and handed to the new thread, which frees it. After the thread
// starts, the caller relies only on its own copies of what it needs.
struct Fade {
    int32_t x, y, width, height;
    PlatHbitmap bitmap;
    int32_t alpha;
    int32_t interval;
    // Alpha lost at each timer tick.
    int32_t step;
    PlatHwnd window;
    PlatEvent* event;
    uintptr_t timer;
    PlatHwnd owner;
    PlatHinstance instance;
    bool* shown_window; // the caller's: whether the window came up, set before the event
};

constexpr char16_t kFadeClass[] = u"Fade";

PlatLresult fade_procedure(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message == PLAT_WM_ERASEBKGND)
        return 1;
    if (message == PLAT_WM_TIMER) {
        // The timer's identifier is the address of the Fade, which is how the procedure reaches
        // its state without a global; two fades at once stay independent.
        auto* fade = reinterpret_cast<Fade*>(wparam);
        fade->alpha -= fade->step;
        // Alpha 0 is still shown for one tick; only the tick that would go below it stops the
        // timer and ends the message loop in run_fade.
        if (fade->alpha < 0) {
            (void)plat_kill_timer(window, wparam);
            plat_post_quit_message(0);
        } else {
            // With no source context or size, the update keeps the picture already on the window
            // and changes only its overall alpha.
            const PlatBlendFunction blend{PLAT_AC_SRC_OVER, 0, static_cast<uint8_t>(fade->alpha), 0};
            (void)plat_update_layered_window(window, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &blend,
                                             PLAT_ULW_ALPHA);
        }
        return 0;
    }
    return plat_def_window_proc_w(window, message, wparam, lparam);
}

// Body of the fade thread. It creates the window itself, because Windows delivers a window's
// messages and timers to the creating thread, and only that thread may destroy it. It reports the
// outcome through the event, runs the timer until the fade is over, then destroys the window and
// frees the Fade.
uint32_t run_fade(void* argument)
{
    auto* fade = static_cast<Fade*>(argument);
    // The class belongs to the instance the toolkit runs under, which a new
    // start of the toolkit may change; two fades at once may both register it,
    // and the second registration's failure is harmless.
    PlatWndClassW known{};
    if (plat_get_class_info_w(fade->instance, kFadeClass, &known) == 0) {
        PlatWndClassW wc{};
        wc.style = PLAT_CS_SAVEBITS;
        wc.wnd_proc = fade_procedure;
        wc.instance = fade->instance;
        wc.icon = plat_load_icon_w(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{PLAT_IDI_APPLICATION}));
        wc.cursor = plat_load_cursor_w(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{PLAT_IDC_ARROW}));
        wc.background = reinterpret_cast<PlatHbrush>(uintptr_t{15 + 1});
        wc.class_name = kFadeClass;
        (void)plat_register_class_w(&wc);
    }
    // The transparent and layered styles together let mouse input through to what lies below, and
    // the window is later shown without being activated, so the fade takes neither clicks nor
    // focus.
    fade->window = plat_create_window_ex_w(PLAT_WS_EX_LAYERED | PLAT_WS_EX_TOOLWINDOW | PLAT_WS_EX_TRANSPARENT |
                                               PLAT_WS_EX_TOPMOST,
                                           kFadeClass, nullptr, PLAT_WS_POPUP, fade->x, fade->y, fade->width,
                                           fade->height, fade->owner, 0, fade->instance, nullptr);
    if (fade->window != nullptr) {
        // The fading copy of a menu lies exactly over the menu.
        (void)plat_set_window_kind(fade->window, PLAT_WINDOW_KIND_POPUP_MENU);
        (void)plat_set_window_pos(fade->window, nullptr, 0, 0, 0, 0,
                                  PLAT_SWP_SHOWWINDOW | PLAT_SWP_NOACTIVATE | PLAT_SWP_NOZORDER | PLAT_SWP_NOMOVE |
                                      PLAT_SWP_NOSIZE);
        // The screen position has served its purpose at creation; from here these fields are the
        // origin within the bitmap.
        fade->x = 0;
        fade->y = 0;
        PlatHdc screen = plat_get_dc(fade->window);
        PlatHdc memory = plat_create_compatible_dc(screen);
        PlatHgdiobj held = plat_select_object(memory, fade->bitmap);
        const PlatSize size{fade->width, fade->height};
        const PlatPoint source{fade->x, fade->y};
        const PlatBlendFunction blend{PLAT_AC_SRC_OVER, 0, 255, 0};
        (void)plat_update_layered_window(fade->window, screen, nullptr, &size, memory, &source, 0, &blend,
                                         PLAT_ULW_ALPHA);
        (void)plat_select_object(memory, held);
        (void)plat_delete_dc(memory);
        (void)plat_release_dc(fade->window, screen);
    }
    // Read before the event is set. After that the caller may return, which ends the life of its
    // flag, so neither the flag nor the event is touched again.
    PlatEvent* shown = fade->event;
    PlatHwnd window = fade->window;
    if (window != nullptr)
        fade->timer = plat_set_timer(window, reinterpret_cast<uintptr_t>(fade), static_cast<uint32_t>(fade->interval),
                                     nullptr);
    // The picture is on the window now and the fade owns the bitmap; a fade
    // that cannot run leaves it to the caller.
    const bool running = window != nullptr && fade->timer != 0;
    if (running)
        (void)plat_delete_object(fade->bitmap);
    fade->bitmap = nullptr;
    *fade->shown_window = running;
    (void)plat_event_set(shown); // the caller goes on and closes the event
    if (running) {
        PlatMsg msg{};
        // The result is 0 for the quit message and -1 for an error, so the comparison with zero
        // ends the loop on both.
        while (plat_get_message_w(&msg, nullptr, 0, 0) > 0) {
            (void)plat_translate_message(&msg);
            (void)plat_dispatch_message_w(&msg);
        }
    }
    if (window != nullptr)
        (void)plat_destroy_window(window);
    freemem(fade);
    return 0;
}

} // namespace

// Gives the alpha to take off every 25 milliseconds. A duration of 200 gives 6375 / 200 = 31, so
// 255 falls to 7 after eight ticks and the ninth ends the fade. A duration of 10000 would round to
// 0 and is raised to 1; 256 takes 255 below zero at once.
int32_t win_gfx_fade_step(int32_t duration)
{
    // At least one step a tick, so that every duration ends; none or a
    // negative one ends at the first tick.
    return duration <= 0 ? 256 : std::max(25 * 255 / duration, 1);
}

// Returns 0 when the fade is running and has taken the bitmap over. On -1 the bitmap still belongs
// to the caller. It waits for the window to come up but not for the fade, so on success the
// picture is already in place.
int win_gfx_fade_window(ui_gfx_bitmap bitmap, const ui_rect* rect, int32_t duration)
{
    if (bitmap == nullptr || plat_has_compositor() == 0)
        return -1;
    auto* fade = static_cast<Fade*>(getmem(sizeof(Fade)));
    if (fade == nullptr)
        return -1;
    // Must match the 25 in win_gfx_fade_step, which works out the step for ticks of this length.
    constexpr int32_t kInterval = 25;
    *fade = Fade{rect->x, rect->y, rect->width, rect->height, as_bitmap(bitmap), 255, kInterval, 0, nullptr,
                 nullptr, 0, static_cast<PlatHwnd>(_uint_get_app_window()),
                 static_cast<PlatHinstance>(_uint_get_instance()), nullptr};
    // Lives on this stack although the thread writes it, which holds because this function does
    // not return before the event is set.
    bool shown_window = false;
    fade->shown_window = &shown_window;
    fade->step = win_gfx_fade_step(duration);
    fade->event = plat_event_create(0);
    if (fade->event == nullptr) {
        freemem(fade);
        return -1;
    }
    // Copied because the thread may free the Fade as soon as it has signalled, while the event
    // still has to be waited on and closed here.
    PlatEvent* shown = fade->event;
    PlatThread* thread = plat_thread_create_ex(run_fade, fade, 1024 * 1024);
    // With no thread to take them over, the Fade and the event are released here.
    if (thread == nullptr) {
        plat_event_close(shown);
        freemem(fade);
        return -1;
    }
    (void)plat_thread_detach(thread);
    (void)plat_event_wait(shown, PLAT_INFINITE);
    plat_event_close(shown);
    return shown_window ? 0 : -1;
}
