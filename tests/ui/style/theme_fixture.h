// The Standard scheme's and Glass layer's tests run in a child process
// whose library search path holds the style manager's visual-styles and
// composition test libraries: the fixture loads them, hands the
// visual-styles one the drawing calls it draws with, fills the part map
// from the newer-system template and starts a registry whose base layer is
// the Standard scheme and whose layer 1 is the Glass layer.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/plat_font.h"
#include "platform/plat_library.h"
#include "tests/support/spawn_child.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "tests/ui/style/style_fakes.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_theme.h"
#include "ui/style/style.h"
#include "ui/style/style_theme.h"
#include "ui/style/style_theme_windows.h"

// The drawing calls the visual-styles test library is handed (its layout).
struct ThemeFakeDrawing {
    int32_t (*fill_rect)(void* dc, const PlatRect* rect, void* brush);
    void* (*create_solid_brush)(uint32_t color);
    int32_t (*delete_object)(void* object);
    int32_t (*draw_text)(void* dc, const char16_t* text, int32_t count, PlatRect* rect, uint32_t format);
    uint32_t (*set_text_color)(void* dc, uint32_t color);
    void* (*create_rect_region)(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void* (*current_bitmap_bits)(void* dc, int32_t* width, int32_t* height);
};

// What the library's last text call was given.
struct ThemeFakeText {
    int32_t part;
    int32_t state;
    int32_t count;
    uint32_t format;
    uint32_t option_flags;
    uint32_t text_color;
    int32_t glow_size;
    int32_t calls;
};

struct ThemeFakeMargins {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

// The suites that run only in a child whose library search path holds the
// test libraries; the driver test in the parent starts that child.
inline constexpr const char* THEME_CHILD_SUITES =
    "StandardTest.*:StandardDrawTest.*:StandardTextTest.*:GlassTest.*:GlassDrawTest.*";

inline bool theme_in_child()
{
    return std::getenv("ZV_FAKE_STYLES_CHILD") != nullptr;
}

// Runs every test of the child suites in one child (the libraries are
// loaded once per process) and expects each of them to pass.
inline void theme_run_child_suites()
{
    int32_t expected = 0;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const std::string name = unit.GetTestSuite(i)->name();
        if (name == "StandardTest" || name == "StandardDrawTest" || name == "StandardTextTest" || name == "GlassTest" ||
            name == "GlassDrawTest")
            expected += unit.GetTestSuite(i)->total_test_count();
    }
    std::vector<std::string> environment = spawn_child::environment_without({"LD_LIBRARY_PATH="});
    environment.push_back(std::string("LD_LIBRARY_PATH=") + ZV_FAKE_STYLES_DIR);
    environment.emplace_back("ZV_FAKE_STYLES_CHILD=1");
    const spawn_child::Run run = spawn_child::run(environment, THEME_CHILD_SUITES);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("[  FAILED  ]"), std::string::npos) << run.output;
    // Text tests need the X server's fonts and skip without it; with a
    // server every test must have run and passed.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return;
    const std::string passed = "[  PASSED  ] " + std::to_string(expected) + " test";
    EXPECT_NE(run.output.find(passed), std::string::npos) << "child output:\n" << run.output;
    EXPECT_EQ(run.output.find("[  SKIPPED ]"), std::string::npos) << run.output;
}

// An entry point of a loaded test library.
template <typename Fn>
Fn* theme_fake_entry(const char* library, const char* name)
{
    PlatLibrary* loaded = plat_library_find_loaded(library);
    return loaded != nullptr ? reinterpret_cast<Fn*>(plat_library_symbol(loaded, name)) : nullptr;
}

// The colour the visual-styles test library draws a class's part in, as a
// pixel value 0x00RRGGBB.
inline uint32_t theme_fake_pixel(int32_t class_number, int32_t part, int32_t state)
{
    const uint32_t color = theme_fake_entry<uint32_t(int, int32_t, int32_t)>("UXTHEME", "fake_styles_color")(
        class_number, part, state);
    return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF);
}

// Class numbers of the test library's table.
enum : int32_t {
    THEME_FAKE_BUTTON = 1,
    THEME_FAKE_TOOLBAR = 2,
    THEME_FAKE_HEADER = 3,
    THEME_FAKE_TAB = 9,
    THEME_FAKE_PROGRESS = 12,
    THEME_FAKE_WINDOW = 18,
};
inline constexpr uint32_t THEME_FAKE_MARKER = 0xFFFF00;  // the tabs' top band, as a pixel
inline constexpr uint32_t THEME_FAKE_BORDER = 0x101010;
inline constexpr uint32_t THEME_FAKE_GREY = 0x606060;

struct ThemeTest : DrawingTest {
    bool child = false;

    void SetUp() override
    {
        child = theme_in_child();
        if (!child)
            GTEST_SKIP() << "run with the test libraries by ThemeLibrariesTest";
        DrawingTest::SetUp();
        // The theme class windows are children of the application window.
        ASSERT_EQ(_uint_create_app_window(), 0);
        style_fakes_install();
        ASSERT_EQ(_uint_load_theme_library(), 1);
        static const ThemeFakeDrawing drawing = {
            .fill_rect = [](void* dc, const PlatRect* rect, void* brush) {
                return plat_fill_rect(static_cast<PlatHdc>(dc), rect, static_cast<PlatHbrush>(brush));
            },
            .create_solid_brush = [](uint32_t color) -> void* { return plat_create_solid_brush(color); },
            .delete_object = [](void* object) { return plat_delete_object(static_cast<PlatHgdiobj>(object)); },
            .draw_text = [](void* dc, const char16_t* text, int32_t count, PlatRect* rect, uint32_t format) {
                return plat_draw_text_w(static_cast<PlatHdc>(dc), text, count, rect, format);
            },
            .set_text_color = [](void* dc, uint32_t color) {
                return plat_set_text_color(static_cast<PlatHdc>(dc), color);
            },
            .create_rect_region = [](int32_t left, int32_t top, int32_t right, int32_t bottom) -> void* {
                return plat_create_rect_rgn(left, top, right, bottom);
            },
            .current_bitmap_bits = [](void* dc, int32_t* width, int32_t* height) -> void* {
                PlatBitmap description{};
                PlatHgdiobj bitmap = plat_get_current_object(static_cast<PlatHdc>(dc), PLAT_OBJ_BITMAP);
                if (bitmap == nullptr || plat_get_object_w(bitmap, sizeof description, &description) == 0)
                    return nullptr;
                *width = description.bmWidth;
                *height = description.bmHeight;
                return description.bmBits;
            },
        };
        theme_fake_entry<void(const ThemeFakeDrawing*)>("UXTHEME", "fake_styles_set_drawing")(&drawing);
        ui_style_theme_ratio = 256;
        _ui_style_theme_map_fill(1);
        start_layers();
    }
    void TearDown() override
    {
        if (!child)
            return;
        // Closing the application window takes the class windows and
        // forgets every opened theme, so each test opens its own.
        _uint_app_window_close();
        style_fakes_remove();
        DrawingTest::TearDown();
    }

    // The registry with the Standard scheme as the base and Glass as layer 1.
    static void start_layers()
    {
        static ui_style_layer base{};
        static ui_style_layer glass{};
        base = {};
        base.methods = ui_style_theme_methods;
        base.name = "Standard";
        base.builtin = 1;
        glass = {};
        glass.methods = ui_style_glass_methods;
        glass.name = "Glass";
        glass.builtin = 1;
        ASSERT_EQ(_ui_style_registry_set_base(&base, &glass), 0);
    }

    static const ThemeFakeText& last_text()
    {
        return *theme_fake_entry<const ThemeFakeText*()>("UXTHEME", "fake_styles_last_text")();
    }
};
