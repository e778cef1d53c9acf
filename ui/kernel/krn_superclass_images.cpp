// The superclass's image operations: a component drawn off screen into a
// bitmap or an image record (without graphics, a white record of its
// size), and the platform objects of a named image.
#include <cstring>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_op_args.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Produces pictures of a component, as a platform bitmap or as an image record, and looks up the
// platform objects of a named image. Both component operations draw through the same off-screen
// routine; one passes the bitmap on to its caller, while the other converts it into a record and
// deletes it. Without a display nothing is drawn and a white record of the component's size is
// built instead.
enum : int32_t {
    OP_GET_SYSDEP_IMAGE = 2115,
    OP_GET_COMPONENT_SYSDEP_IMAGE = 2267,
    OP_GET_COMPONENT_IMAGE = 2294,
};

constexpr int32_t FULL_DEPTH = 32;
// Width, height, depth and pixels of an image record.
constexpr int32_t INFO_GEOMETRY_AND_PIXELS = 23;
// One byte per pixel, which is why the white record needs exactly width times height bytes.
constexpr int32_t PLAIN_DEPTH = 8;
constexpr uint8_t WHITE = 255;

// Null both when the key has no parts attribute and when the attribute holds a null pointer.
void* first_part(db_handle key)
{
    if (!krn_holds(key, UI_ATTR_CLASS_PARTS))
        return nullptr;
    auto* const* parts = static_cast<void* const*>(_ui_attr_retrieve_ptr(key, UI_ATTR_CLASS_PARTS));
    return parts != nullptr ? parts[0] : nullptr;
}

// Draws the component with the background beneath it into a new bitmap
// (the caller's); its depth, or -1.
int32_t draw_off_screen(db_handle component, void** bitmap)
{
    const db_handle device = krn_get_device(component);
    // The view comes from the device rather than the component; it supplies the window context
    // from which the off-screen one is opened.
    void* view = first_part(device);
    if (view == nullptr || _ui_redraw_list_enable(device) != 0)
        return -1;
    ui_gfx* window = _ui_krn_gfx_new();
    ui_gfx* off_screen = _ui_krn_gfx_new();
    // Stays -1 on every path that does not finish the drawing, so the clean-up below needs no
    // separate error handling.
    int32_t depth = -1;
    if (window != nullptr && off_screen != nullptr && _ui_krn_open_view_gfx(view, 0, window) == 0) {
        const int32_t width = krn_int_or(component, KRN_ATTR_WIDTH, 0);
        const int32_t height = krn_int_or(component, KRN_ATTR_HEIGHT, 0);
        if (_ui_krn_gfx_open_offscreen(window, width, height, off_screen) == 0) {
            // The off-screen area starts at 0, 0 whatever the component's place in its window: a
            // component of 120 by 40 gives {0, 0, 120, 40}.
            const ui_rect area = {0, 0, width, height};
            // The background has to come first, as the foreground is drawn over it; if it fails,
            // the foreground is not tried.
            const bool drawn = _ui_krn_parent_draw_background(component, &area, nullptr, nullptr, off_screen) != -1 &&
                               _ui_krn_draw_foreground(component, &area, off_screen) != -1;
            if (drawn) {
                // The depth is read while the context still has its bitmap. The bitmap is then
                // detached before the context is closed, so that it outlives it.
                depth = _ui_krn_gfx_context_depth(off_screen);
                *bitmap = _ui_krn_gfx_detach_bitmap(off_screen);
                if (*bitmap == nullptr)
                    depth = -1;
            }
            (void)_ui_krn_gfx_close(off_screen);
        }
        (void)_ui_krn_gfx_close(window);
    }
    _ui_krn_gfx_delete(off_screen);
    _ui_krn_gfx_delete(window);
    return depth;
}

int component_sysdep_image(db_handle component, void** out)
{
    if (out == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "GetComponentSysdepImage: NULL pointer for image");
        return -1;
    }
    if (krn_is_realized(component) != 1) {
        uimsg_error(UIMSG_APPLICATION, "GetComponentSysdepImage: Component %s has not been displayed",
                    _ui_msg_component_path(component));
        return -1;
    }
    // On success the bitmap belongs to the caller; the depth serves here only to tell success from
    // failure.
    return draw_off_screen(component, out) == -1 ? -1 : 0;
}

int component_image(db_handle component, ui_image_info* info)
{
    if (info == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "GetComponentImage: NULL pointer for image");
        return -1;
    }
    // Tested before the realised check, so without a display even a component that was never shown
    // gets a record.
    if (_ui_get_display_kind() == UI_DISPLAY_NONE) {
        const int32_t width = krn_int_or(component, KRN_ATTR_WIDTH, 0);
        const int32_t height = krn_int_or(component, KRN_ATTR_HEIGHT, 0);
        // Both sides are widened before multiplying: 70000 by 70000 is 4,900,000,000, too much for
        // 32 bits. A zero or negative side gives 0 bytes.
        const size_t bytes = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
        // At least one byte is requested, so an empty component still gets a pixel pointer and
        // null can only mean failure.
        auto* pixels = static_cast<uint8_t*>(getmem(bytes > 0 ? bytes : 1));
        if (pixels == nullptr)
            return -1;
        std::memset(pixels, WHITE, bytes);
        *info = {};
        info->flags = INFO_GEOMETRY_AND_PIXELS;
        info->width = width;
        info->height = height;
        info->depth = PLAIN_DEPTH;
        // The buffer passes to the record and is not freed here.
        info->pixels = pixels;
        return 0;
    }
    if (krn_is_realized(component) != 1) {
        uimsg_error(UIMSG_APPLICATION, "GetComponentImage: Component %s has not been displayed",
                    _ui_msg_component_path(component));
        return -1;
    }
    void* bitmap = nullptr;
    const int32_t depth = draw_off_screen(component, &bitmap);
    if (depth == -1)
        return -1;
    // A depth of 24 passes 1 and a depth of 32 passes 0. The bitmap is only a step on the way to
    // the record, so it is deleted whether or not the capture succeeds.
    const int result = _ui_krn_image_capture(bitmap, depth < FULL_DEPTH ? 1 : 0, info);
    (void)_ui_krn_gfx_bitmap_delete(&bitmap);
    return result;
}

int sysdep_image(db_handle component, const krn_op_args& args)
{
    const auto* name = args.pointer<const char>(0);
    const char* path = _ui_msg_component_path(component);
    if (name == nullptr || *name == '\0') {
        uimsg_error(UIMSG_APPLICATION, "%s: No image name given for component <%s>", "GetSysdepImage", path);
        return -1;
    }
    // The three places for the platform objects are handed on unchecked. Any result other than 0
    // is reported and becomes -1.
    if (_ui_krn_image_sysdep_objects(name, args.pointer<void*>(1), args.pointer<void*>(2), args.pointer<void*>(3)) !=
        0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Could not inquire image data for %s for component <%s>",
                    "superclass_do_operation", name, path);
        return -1;
    }
    return 0;
}

} // namespace

// False leaves *result untouched, so the caller can offer the operation elsewhere. These
// operations work on the component itself, not on its owner.
bool superclass_image_operation(db_handle component, int32_t operation, const krn_op_args& args, int* result)
{
    switch (operation) {
    case OP_GET_SYSDEP_IMAGE:
        *result = sysdep_image(component, args);
        return true;
    case OP_GET_COMPONENT_SYSDEP_IMAGE:
        *result = component_sysdep_image(component, args.pointer<void*>(0));
        return true;
    case OP_GET_COMPONENT_IMAGE:
        *result = component_image(component, args.pointer<ui_image_info>(0));
        return true;
    default:
        return false;
    }
}
