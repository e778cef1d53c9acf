// A fresh UI database with the kernel started over the working fills of
// tests/support, ready for the colour and font starts: the display kind
// and the platform's display device are the test's to choose, and so are
// the language, the look and the display scaling the kernel's settings
// would answer.
#pragma once

#include <cstdlib>

#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/ui_init.h"

struct graphics_settings {
    int32_t display_device = 18;  // 17: the Windows display
    int32_t language = 0;
    int32_t look_and_feel = 0;
    int32_t scale_of_100 = 100;   // what the display scaling makes of 100
};

inline graphics_settings& graphics_test_settings()
{
    static graphics_settings settings;
    return settings;
}

struct GraphicsTest : KernelTest {
    void SetUp() override
    {
        graphics_test_settings() = graphics_settings{};
        KernelTest::SetUp();
        _ui_set_display_kind(UI_DISPLAY_NONE);
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        queries.display_device_kind = [] { return graphics_test_settings().display_device; };
        _ui_krn_set_queries(&queries);
        ui_krn_seams seams{};
        seams.size = sizeof seams;
        seams.get_language = [] { return graphics_test_settings().language; };
        seams.get_look_and_feel = [] { return graphics_test_settings().look_and_feel; };
        seams.scale_init = [](int32_t size) { return size * graphics_test_settings().scale_of_100 / 100; };
        _ui_krn_set_seams(&seams);
    }
    void TearDown() override
    {
        _ui_krn_set_queries(nullptr);
        KernelTest::TearDown();
    }
};

// The font keys made again the way the kernel's start makes them, with
// the graphics layer's tables installed and the fonts of an earlier test
// forgotten.
inline void graphics_reset_fonts(db_handle root)
{
    _ui_graphics_install();
    (void)_ui_font_close();
    const db_handle kernel = db_subkey_by_name(root, "UI_KERNEL");
    ASSERT_EQ(db_del_key(db_subkey_by_name(kernel, "UI_FONT")), 1);
    ASSERT_EQ(_ui_krn_init_font_db(kernel), 0);
}

// Window tests need the X server; they skip without one.
inline bool have_display()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}
