// Contexts of the Windows drawing row over memory handles of the platform's
// drawing layer, headless: the display kind is Windows, the platform table
// hands out plain memory handles for its cache of compatible handles, and
// the helpers open 16 x 16 contexts of 24 or 32 bits and read their pixels.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_window.h"
#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/internal/win_gfx_internal.h"
#include "ui/kernel/ui_init.h"

inline void drawing_fill_platform_table(ui_plat_queries* queries)
{
    queries->size = sizeof *queries;
    queries->get_compatible_dc = [](void* native) -> void* {
        return plat_create_compatible_dc(static_cast<PlatHdc>(native));
    };
    queries->release_compatible_dc = [](void* memory) { return plat_delete_dc(static_cast<PlatHdc>(memory)) ? 0 : -1; };
    queries->kept_unique_atom = [](uint16_t* slot, const char16_t* name) {
        if (*slot == 0)
            *slot = plat_global_add_atom_w(name);
        return *slot;
    };
    queries->get_os_version = [] { return int32_t{0xA00}; };
}

struct DrawingTest : GraphicsTest {
    PlatHdc screen = nullptr;         // the handle every context here is compatible with
    PlatHbitmap screen_pixels = nullptr; // a colour bitmap, so that compatible ones are colour too
    PlatHgdiobj screen_held = nullptr;
    ui_gfx base{};

    void SetUp() override
    {
        // Contexts select the stock fonts: the project's fonts only.
        setenv("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF, 1);
        GraphicsTest::SetUp();
        graphics_test_settings().display_device = 17;
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        ui_plat_queries queries{};
        drawing_fill_platform_table(&queries);
        _ui_plat_set_queries(&queries);
        ASSERT_EQ(_ui_color_init(), 0);
        screen = plat_create_compatible_dc(nullptr);
        ASSERT_NE(screen, nullptr);
        screen_pixels = plat_create_bitmap(1, 1, 1, 32, nullptr);
        screen_held = plat_select_object(screen, screen_pixels);
        ASSERT_EQ(_ui_gfx_open_native(nullptr, screen, &base), 0);
    }
    void TearDown() override
    {
        _ui_plat_set_queries(nullptr);
        if (screen != nullptr) {
            (void)plat_select_object(screen, screen_held);
            (void)plat_delete_dc(screen);
            (void)plat_delete_object(screen_pixels);
        }
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        _ui_set_display_kind(UI_DISPLAY_NONE);
        GraphicsTest::TearDown();
    }

    // A captioned top-level window of the drawing layer (its own class,
    // registered here) whose region the platform table's region slot sets,
    // as the frame-shaping code sets it.
    static PlatHwnd shaped_window(const char16_t* class_name, int32_t size)
    {
        ui_plat_queries queries{};
        drawing_fill_platform_table(&queries);
        queries.set_window_region = [](void* window, void* region, int32_t redraw) {
            return plat_set_window_rgn(static_cast<PlatHwnd>(window), static_cast<PlatHrgn>(region), redraw) != 0
                       ? 0
                       : -1;
        };
        _ui_plat_set_queries(&queries);
        PlatWndClassW wc{};
        wc.wnd_proc = plat_def_window_proc_w;
        wc.class_name = class_name;
        if (plat_register_class_w(&wc) == 0)
            return nullptr;
        return plat_create_window_ex_w(0, class_name, nullptr, PLAT_WS_POPUP | PLAT_WS_CAPTION, 0, 0, size, size,
                                       nullptr, 0, nullptr, nullptr);
    }

    // An off-screen context of the depth (24 or 32) and size.
    void open(ui_gfx* gfx, uint32_t depth, int32_t width = 16, int32_t height = 16)
    {
        base.depth = depth;
        ASSERT_EQ(_ui_gfx_open_offscreen(&base, width, height, gfx), 0);
        ASSERT_EQ(gfx->depth, depth);
    }

    // The pixel as 0xAARRGGBB, read through the drawing layer.
    static uint32_t pixel(const ui_gfx& gfx, int32_t x, int32_t y)
    {
        PlatBitmap description{};
        (void)plat_get_object_w(as_bitmap(gfx.bitmap), sizeof description, &description);
        std::vector<uint32_t> bits(static_cast<size_t>(description.bmWidth) * description.bmHeight);
        (void)plat_get_bitmap_bits(as_bitmap(gfx.bitmap), static_cast<int32_t>(bits.size() * 4), bits.data());
        return bits[static_cast<size_t>(y) * description.bmWidth + x];
    }
    static uint8_t alpha(const ui_gfx& gfx, int32_t x, int32_t y) { return static_cast<uint8_t>(pixel(gfx, x, y) >> 24); }
    static uint32_t rgb(const ui_gfx& gfx, int32_t x, int32_t y) { return pixel(gfx, x, y) & 0x00FFFFFF; }

    // Sets every pixel to value (0xAARRGGBB).
    static void paint(const ui_gfx& gfx, uint32_t value)
    {
        PlatBitmap description{};
        (void)plat_get_object_w(as_bitmap(gfx.bitmap), sizeof description, &description);
        std::vector<uint32_t> bits(static_cast<size_t>(description.bmWidth) * description.bmHeight, value);
        (void)plat_set_bitmap_bits(as_bitmap(gfx.bitmap), static_cast<uint32_t>(bits.size() * 4), bits.data());
    }
};
