// The start of the style manager: the base style chosen from the style
// setting, the high-contrast state, the display and the user style file;
// the user-defined style with its window colours, role fonts and class
// defaults; the built-in schemes and the prefix table. Headless: the
// Windows display kind without a display (no visual-styles or composition
// library, as on every host here) or the no-graphics kind.
#include "ui/style/style_startup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "platform/plat_env.h"
#include "tests/support/pe_image.h"
#include "tests/ui/platform/platform_fixture.h"
#include "tests/ui/style/style_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_global.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/ui_init.h"
#include "ui/style/style_start.h"

namespace {

enum : int32_t {
    STARTUP_SYSTEM_TITLE_BAR = 96,
    STARTUP_SYSTEM_MENU_BUTTON = 239,
    STARTUP_LABEL_ALIGNMENT = 339,
    STARTUP_CLOSE_BUTTON = 532,
};

struct StyleStartupTest : StyleTest {
    void SetUp() override
    {
        // Colour and font starts open the system's fonts: the project's only.
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        StyleTest::SetUp();
        for (const char* name : {"UI_STYLE", "UI_STYLE_FILE", "DISPLAY"})
            plat_env_unset(name);
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        ASSERT_EQ(_ui_color_init(), 0);
        // The Dialog class's defaults the start changes, as the Dialog
        // component registers them.
        const ui_attr_default defaults[] = {{STARTUP_SYSTEM_TITLE_BAR, 1},
                                            {STARTUP_SYSTEM_MENU_BUTTON, 1},
                                            {STARTUP_LABEL_ALIGNMENT, 0},
                                            {STARTUP_CLOSE_BUTTON, 0},
                                            {235, 0}};
        dialog_defaults = _ui_attr_replace_defaults(krn_get_class_key_by_id(KRN_CLASS_DIALOG), 5, defaults) == 0;
    }
    void TearDown() override
    {
        if (fonts_open)
            (void)_ui_font_close();
        _ui_set_display_kind(UI_DISPLAY_NONE);
        StyleTest::TearDown();
    }
    bool dialog_defaults = false; // the kernel here holds the Dialog class's defaults
    bool fonts_open = false;      // a test started the font database

    static std::string current_scheme()
    {
        const char* name = nullptr;
        return _ui_color_get_scheme_name(&name) == 0 && name != nullptr ? name : "";
    }
    static int32_t dialog_default(int32_t attribute)
    {
        int64_t raw = -1;
        (void)_ui_krn_inquire_class_attr(KRN_CLASS_DIALOG, attribute, &raw);
        return static_cast<int8_t>(raw);
    }
    // What the start reported.
    static std::string start(int32_t look)
    {
        platform_show_reports();
        return printed_by([look] { EXPECT_EQ(_ui_style_init(look), 0); });
    }
};

TEST_F(StyleStartupTest, StandardWithoutAThemeGivesWindowsClassic)
{
    plat_env_set("UI_STYLE", "standard");
    const std::string printed = start(6);
    EXPECT_STREQ(_ui_style_get_name(0), "Windows Classic");
    EXPECT_NE(printed.find("Using Windows Classic visual style"), std::string::npos) << printed;
    // Layer 1 is No Graphics named "Glass": every slot refuses.
    EXPECT_STREQ(_ui_style_get_name(1), "Glass");
    const ui_style_layer* glass = _ui_style_layer(1);
    ASSERT_NE(glass, nullptr);
    EXPECT_NE(glass->methods.part_defined(nullptr, nullptr, 205, 0), 0);
    int32_t color = 0;
    EXPECT_EQ(glass->methods.text_color(nullptr, nullptr, 205, 0, &color), -1);
    EXPECT_EQ(glass->methods.draw_text(nullptr, nullptr, nullptr, 212, 0, 0, u"x", 0, nullptr), -1);
}

TEST_F(StyleStartupTest, ClassicInCapitalsMakesModernCurrent)
{
    (void)_ui_color_set_scheme("Standard");
    plat_env_set("UI_STYLE", "CLASSIC");
    (void)start(6);
    EXPECT_STREQ(_ui_style_get_name(0), "Windows Classic");
    EXPECT_EQ(current_scheme(), "Modern");
}

TEST_F(StyleStartupTest, ASchemeNumberChoosesHighContrast)
{
    plat_env_set("UI_STYLE", "2");
    (void)start(6);
    EXPECT_EQ(current_scheme(), "High Contrast #2");
    EXPECT_STREQ(_ui_style_get_name(0), "Windows Classic (High Contrast)");
    // The setting's colour scheme hides the system title bar of dialogs.
    if (dialog_defaults) {
        EXPECT_EQ(dialog_default(STARTUP_SYSTEM_TITLE_BAR), 0);
    }
}

TEST_F(StyleStartupTest, TheWindowsDisplayDeviceLeavesTheColourSchemeAlone)
{
    graphics_test_settings().display_device = 17;
    (void)_ui_color_set_scheme("Standard");
    (void)start(5);
    EXPECT_STREQ(_ui_style_get_name(0), "Windows Classic");
    EXPECT_EQ(current_scheme(), "Standard");
}

TEST_F(StyleStartupTest, WithoutGraphicsTheBaseIsNoGraphics)
{
    _ui_set_display_kind(UI_DISPLAY_NONE);
    const std::string printed = start(6);
    EXPECT_STREQ(_ui_style_get_name(0), "No Graphics");
    EXPECT_NE(printed.find("Using No Graphics visual style"), std::string::npos) << printed;
}

TEST_F(StyleStartupTest, AStyleFileSettingWinsOverHighContrast)
{
    const std::string path = style_file("setting.sdf", "Name = From Setting\n[PushButton]\nFGColor = Red\n");
    (void)_ui_color_set_scheme("High Contrast #1");
    plat_env_set("UI_STYLE_FILE", path.c_str());
    (void)start(6);
    EXPECT_STREQ(_ui_style_get_name(0), "From Setting");
    // Without it, high contrast gives Windows Classic whatever the setting.
    plat_env_unset("UI_STYLE_FILE");
    plat_env_set("UI_STYLE", "standard");
    (void)start(6);
    EXPECT_STREQ(_ui_style_get_name(0), "Windows Classic (High Contrast)");
}

TEST_F(StyleStartupTest, TheUserStylesColoursFontsAndClassDefaults)
{
    graphics_test_settings().display_device = 17;
    const int32_t title_bar = dialog_default(STARTUP_SYSTEM_TITLE_BAR);
    const std::string path = style_file("user.sdf", "Name = Sea\n"
                                                    "WindowBackground = 10 20 30\n"
                                                    "Dialog.SystemTitleBar = " +
                                                        std::to_string(title_bar == 0 ? 1 : 0) + "\n"
                                                        "[PushButton]\nFGColor = Red\n");
    ASSERT_EQ(_ui_style_set_user_style_file(path.c_str()), 0);
    (void)start(6);
    EXPECT_EQ(current_scheme(), "Sea");
    if (dialog_defaults) {
        EXPECT_NE(dialog_default(STARTUP_SYSTEM_TITLE_BAR), title_bar);
    }
    // The same file again changes nothing; none drops the style and puts
    // the class default back.
    const void* data = _ui_style_layer(0)->data;
    ASSERT_EQ(_ui_style_set_user_style_file(path.c_str()), 0);
    (void)start(6);
    EXPECT_EQ(_ui_style_layer(0)->data, data);
    ASSERT_EQ(_ui_style_set_user_style_file(""), 0);
    if (dialog_defaults) {
        EXPECT_EQ(dialog_default(STARTUP_SYSTEM_TITLE_BAR), title_bar);
    }
    (void)start(6);
    EXPECT_STREQ(_ui_style_get_name(0), "Windows Classic");
}

TEST_F(StyleStartupTest, TheUserStylesFontsReplaceRoleFontsWhereTheLanguageAllows)
{
    const std::string path = style_file("fonts.sdf", "Name = Fonts\nMenuFont = bold\n[PushButton]\nFGColor = Red\n");
    // A scalable family that makes every style, regular 10 point in the menu role.
    graphics_reset_fonts(root);
    fonts_open = true;
    ASSERT_NE(_ui_krn_font_add("Arial", UI_FONT_ANY_STYLE, 0, nullptr), UI_FONT_NONE);
    const ui_font before = _ui_font_lookup("Arial", UI_FONT_VALID, 10);
    ASSERT_NE(before, UI_FONT_NONE);
    ASSERT_EQ(_ui_krn_set_logical_font(UI_FONT_ROLE_MENU, before), 0);
    int32_t style = 0;
    ASSERT_EQ(_ui_font_get_info(before, nullptr, &style, nullptr), 0);
    ASSERT_EQ(style & UI_FONT_BOLD, 0);
    struct row {
        int32_t display_device;
        int32_t language;
        bool replaced;
    };
    // Western languages everywhere; the Windows display any single-byte
    // language (15: Cyrillic); never a multibyte one (1, or 6: a UTF-8
    // locale of no known language).
    const row rows[] = {{18, 0, true}, {18, 15, false}, {17, 15, true}, {17, 1, false}, {18, 6, false}};
    for (const row& r : rows) {
        graphics_test_settings().display_device = r.display_device;
        graphics_test_settings().language = r.language;
        ASSERT_EQ(_ui_style_set_user_style_file(path.c_str()), 0);
        (void)start(6);
        ASSERT_STREQ(_ui_style_get_name(0), "Fonts");
        const ui_font menu = _ui_krn_logical_font(UI_FONT_ROLE_MENU);
        ASSERT_EQ(_ui_font_get_info(menu, nullptr, &style, nullptr), 0);
        EXPECT_EQ((style & UI_FONT_BOLD) != 0, r.replaced) << r.display_device << " " << r.language;
        ASSERT_EQ(_ui_style_set_user_style_file(""), 0);
        ASSERT_EQ(_ui_krn_set_logical_font(UI_FONT_ROLE_MENU, before), 0);
    }
}

TEST_F(StyleStartupTest, AStyleLibrarySetAsTheBaseStyleAttributeBecomesLayerZero)
{
    const std::string text = "Name = Test Library\n[PushButton]\nFGColor = Red\nGlyph = dot.png\n";
    const std::string library =
        pe_image::build_image(true, 0x2102, {{u"DOT.PNG", 0, "PIXELDATA"}, {u"T.SDF", 0, text}});
    ASSERT_TRUE(write_file(scratch / "t.sdf", library));
    const std::string path = scratch / "t.sdf";
    // Named before the toolkit starts, as the check program does: the
    // style manager's table is not installed yet.
    _ui_style_set_queries(nullptr);
    ASSERT_EQ(krn_global_modify_one(4045, reinterpret_cast<intptr_t>(path.c_str())), 0);
    _ui_style_start();
    (void)start(6);
    const char* name = nullptr;
    const ui_attr_slot read[] = {4045, reinterpret_cast<intptr_t>(&name), 0};
    ASSERT_EQ(krn_global_vinquire(read), 0);
    EXPECT_STREQ(name, "Test Library");
    // Its parts answer the queries, with the image from the library.
    EXPECT_EQ(_ui_style_get_text_color(0, 0, 0), 9);
    const db_handle glyph = _ui_style_get_image(0, 0, 0);
    ASSERT_NE(glyph, DB_HANDLE_ERROR);
    EXPECT_EQ(style_fakes().images[glyph].name, "dot.png");
    EXPECT_EQ(_ui_style_part_defined(0, 0, 0), 1);
}

// The toolkit's close ends the style manager through the kernel's slot:
// the styles go with their images, and with them the user style setting, so
// a start after it (the toolkit opened again) begins afresh instead of
// reading layers whose images belonged to the closed database.
TEST_F(StyleStartupTest, TheCloseFreesEveryStyleAndTheNextStartBeginsAfresh)
{
    graphics_test_settings().display_device = 17;
    const int32_t title_bar = dialog_default(STARTUP_SYSTEM_TITLE_BAR);
    const std::string user = style_file("user.sdf", "Name = Sea\nDialog.SystemTitleBar = " +
                                                        std::to_string(title_bar == 0 ? 1 : 0) +
                                                        "\n[PushButton]\nGlyph = sea.png\n");
    ASSERT_TRUE(write_file(scratch / "sea.png", "PIXELDATA"));
    _ui_style_start();
    ASSERT_EQ(_ui_style_set_user_style_file(user.c_str()), 0);
    (void)start(6);
    ASSERT_STREQ(_ui_style_get_name(0), "Sea");
    ASSERT_NE(_ui_style_get_image(0, 0, 0), DB_HANDLE_ERROR);
    const int32_t extra = _ui_style_load("Extra", 0, -1, "Name = Extra\n[PushButton]\nFGColor = Red\n");
    ASSERT_GE(extra, 2);

    _ui_krn_style_close();
    EXPECT_EQ(_ui_style_count(), 0);
    EXPECT_EQ(_ui_style_layer(0), nullptr);
    EXPECT_EQ(_ui_style_layer(-1), nullptr);
    EXPECT_EQ(_ui_style_find("Extra"), -1);
    EXPECT_EQ(_ui_style_find("Glass"), -1);
    EXPECT_EQ(style_fakes().removed, std::vector<std::string>{scratch / "sea.png"});
    if (dialog_defaults) {
        EXPECT_EQ(dialog_default(STARTUP_SYSTEM_TITLE_BAR), title_bar);
    }
    // A second close finds nothing to free.
    _ui_krn_style_close();

    (void)start(6);
    EXPECT_STREQ(_ui_style_get_name(0), "Windows Classic");
    EXPECT_EQ(_ui_style_count(), 2);
    EXPECT_EQ(_ui_style_find("Glass"), 1);
    EXPECT_EQ(_ui_style_find("Extra"), -1);
}

TEST_F(StyleStartupTest, PrefixesFollowTheBaseStylesName)
{
    (void)start(5);
    const char* names[] = {"Windows Classic", "Other"};
    const char* prefixes[] = {"classic_", nullptr};
    ASSERT_EQ(_ui_style_set_prefixes(2, names, prefixes), 0);
    EXPECT_STREQ(_ui_style_prefixed_name("x"), "classic_x");
    // A null name is refused and the table kept.
    const char* bad_names[] = {"Windows Classic", nullptr};
    EXPECT_EQ(_ui_style_set_prefixes(2, bad_names, prefixes), -1);
    EXPECT_EQ(_ui_style_set_prefixes(1, nullptr, prefixes), -1);
    EXPECT_STREQ(_ui_style_prefixed_name("x"), "classic_x");
    const char* empty_names[] = {""};
    EXPECT_EQ(_ui_style_set_prefixes(1, empty_names, prefixes), -1);
    // A null prefix is an empty one.
    const char* empty_prefix[] = {nullptr};
    ASSERT_EQ(_ui_style_set_prefixes(1, names, empty_prefix), 0);
    EXPECT_STREQ(_ui_style_prefixed_name("x"), "x");
    // No pair for the base style: no prefix.
    const char* other_names[] = {"Other"};
    const char* other_prefixes[] = {"other_"};
    ASSERT_EQ(_ui_style_set_prefixes(1, other_names, other_prefixes), 0);
    EXPECT_STREQ(_ui_style_prefixed_name("x"), "x");
    ASSERT_EQ(_ui_style_set_prefixes(0, nullptr, nullptr), 0);
    EXPECT_STREQ(_ui_style_prefixed_name("x"), "x");
}

} // namespace
