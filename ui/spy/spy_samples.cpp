// The sample boxes of the pages: an image or a line of text centred in a
// DrawingArea through the kind's drawing operations, and a style part's
// backgrounds and name drawn by the style manager into the box's window.
#include <cstdint>
#include <cstring>
#include <string>

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_geometry.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_font.h"
#include "ui/loop/loop_api.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"
#include "ui/style/style.h"

namespace {

enum : int32_t {
    OP_GET_COMPONENT_SIZE = 2003,
    OP_GET_COMP_DEP_INFO = 2092,
    OP_CLEAR_AREA = 2055,
    OP_DRAW_IMAGE = 2069,
    OP_DRAW_STRING = 2071,
    OP_GET_IMAGE_SIZE = 2073,
    OP_GET_STRING_SIZE = 2074,
    OP_SET_FONT = 2121,
};

// A point travels in one slot of the argument list.
int64_t point_slot(int32_t x, int32_t y)
{
    const ui_point point{x, y};
    int64_t slot = 0;
    static_assert(sizeof point == sizeof slot);
    std::memcpy(&slot, &point, sizeof slot);
    return slot;
}

int64_t double_slot(double value)
{
    int64_t slot = 0;
    std::memcpy(&slot, &value, sizeof slot);
    return slot;
}

bool box_size(const char* device, const char* box, int32_t* width, int32_t* height)
{
    return ui_do_operation(device, box, OP_GET_COMPONENT_SIZE, width, height) == 0;
}

// The backgrounds of the part in the state inside the bounds: one at the
// part's size centred in the left half, and three growing ones down a line
// at three quarters of the width.
void draw_style_backgrounds(ui_gfx* gfx, const ui_rect& b, int32_t style, int32_t part, int32_t state)
{
    ui_size size{};
    (void)_ui_style_get_size(style, part, &size);
    const ui_rect left = {b.x + (b.width / 2 - size.width) / 2, b.y + (b.height - size.height) / 2, size.width,
                          size.height};
    const ui_rect left_half = {b.x, b.y, b.width / 2, b.height};
    (void)_ui_style_draw_background(gfx, style, part, state, &left, &left_half, nullptr);
    const int32_t centre = b.x + b.width - b.width / 4;
    int32_t top = b.y + b.height / 8;
    for (const int32_t divisor : {16, 8, 4}) {
        const ui_rect grown = {centre - b.width / (2 * divisor), top, b.width / divisor, b.height / divisor};
        (void)_ui_style_draw_background(gfx, style, part, state, &grown, nullptr, nullptr);
        top += grown.height + b.height / 16;
    }
}

void draw_style_name(ui_gfx* gfx, const ui_rect& b, int32_t style, int32_t part, int32_t state)
{
    const char* name = _ui_style_part_name(part);
    const std::u16string text = _ui_spy_wide(name != nullptr ? name : "");
    const ui_font font = _ui_krn_logical_font(UI_FONT_ROLE_DEFAULT);
    ui_size size{};
    if (text.empty() ||
        _ui_style_measure_text(style, part, font, text.c_str(), static_cast<int32_t>(text.size()), 0, &size) != 0)
        return;
    const ui_rect at = {b.x + (b.width - size.width) / 2, b.y + b.height - b.height / 8 - size.height, size.width,
                        size.height};
    (void)_ui_style_draw_text(gfx, style, part, state, font, text.c_str(), 0, &at);
}

// What a drawing queued by the box's Update or Resize draws, once the
// repaint that asked for it is over.
struct style_sample_job {
    std::string device;
    db_handle key;
};

void run_style_sample_job(intptr_t data, intptr_t)
{
    const auto* job = reinterpret_cast<style_sample_job*>(data);
    (void)_ui_spy_draw_style_sample(job->device.c_str(), "style_sample", job->key);
    delete job;
}

} // namespace

int _ui_spy_draw_style_sample(const char* device, const char* box, db_handle key)
{
    if (_ui_mgr_find_component(device, box) == DB_HANDLE_ERROR || ui_do_operation(device, box, OP_CLEAR_AREA) != 0)
        return -1;
    const char* path = db_is_key_handle(key) != 0 ? db_key_path(key) : nullptr;
    int32_t style = -1;
    int32_t part = -1;
    int32_t state = -1;
    if (path == nullptr || _ui_spy_path_in_root(path, 8) == 0 ||
        _ui_spy_style_key_info(key, &style, &part, &state) != 0 || part < 0)
        return 0;
    void* instance = nullptr;
    void* outer = nullptr;
    void* inner = nullptr;
    if (ui_do_operation(device, box, OP_GET_COMP_DEP_INFO, &instance, &outer, &inner) != 0 || inner == nullptr)
        return -1;
    ui_gfx gfx{};
    if (_ui_open_view_gfx(inner, 0, &gfx) != 0)
        return -1;
    ui_rect bounds{};
    if (_ui_gfx_get_bounds(&gfx, &bounds) == 0) {
        draw_style_backgrounds(&gfx, bounds, style, part, state < 0 ? 0 : state);
        draw_style_name(&gfx, bounds, style, part, state < 0 ? 0 : state);
    }
    return _ui_gfx_close(&gfx) == 0 ? 0 : -1;
}

int _ui_spy_draw_style_sample_cb(ui_spy_state* state)
{
    // A repaint draws the box through a buffer that it copies over the
    // window when it ends: drawn now, the sample would be painted over.
    auto* job = new style_sample_job{state->device, state->current};
    if (_main_thread_add_callback(run_style_sample_job, reinterpret_cast<intptr_t>(job), 0) != 1) {
        delete job;
        return -1;
    }
    return 0;
}

int _ui_spy_draw_image_in_box(const char* device, const char* box, const char* image)
{
    if (ui_do_operation(device, box, OP_CLEAR_AREA) != 0)
        return -1;
    if (image == nullptr || image[0] == '\0')
        return 0;
    int32_t width = 0;
    int32_t height = 0;
    ui_size size{};
    if (!box_size(device, box, &width, &height) || ui_do_operation(device, box, OP_GET_IMAGE_SIZE, image, &size) != 0)
        return -1;
    return _ui_spy_draw_image_at(device, box, image, (width - size.width) / 2, (height - size.height) / 2);
}

int _ui_spy_draw_image_at(const char* device, const char* box, const char* image, int32_t x, int32_t y)
{
    return ui_do_operation(device, box, OP_DRAW_IMAGE, image, point_slot(x, y), 0);
}

int _ui_spy_draw_font_sample(const char* device, const char* box, const char* family, int32_t flags, double points)
{
    if (ui_do_operation(device, box, OP_CLEAR_AREA) != 0)
        return -1;
    int32_t width = 0;
    int32_t height = 0;
    if (!box_size(device, box, &width, &height))
        return -1;
    const bool no_font = (flags & UI_FONT_ANY_STYLE) == UI_FONT_ANY_STYLE || points == 0.0;
    const char16_t* text = no_font ? u"- n/a -" : u"AaBbYyZz";
    if (no_font)
        _ui_spy_set_int(device, box, "FontClass", 0);
    else
        (void)ui_do_operation(device, box, OP_SET_FONT, family != nullptr ? family : "", flags, double_slot(points));
    ui_size size{};
    if (ui_do_operation(device, box, OP_GET_STRING_SIZE, text, &size) != 0)
        return -1;
    return ui_do_operation(device, box, OP_DRAW_STRING, text,
                           point_slot((width - size.width) / 2, (height - size.height) / 2));
}
