// The Dialog class defaults the style manager's start changes, over the
// real Dialog kind (which registers those attributes): the product
// family's own styles, a colour scheme named by the style setting, and the
// class defaults a user style carries, restored when it is dropped.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/plat_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/graphics/gfx_color.h"
#include "ui/kernel/krn_modify.h"
#include "ui/style/style.h"
#include "ui/style/style_start.h"
#include "ui/style/style_startup.h"

namespace {

// Checks how starting the style manager changes the defaults that the Dialog class gives to new
// dialogs. A test writes a style file or sets an environment variable, calls start(), and reads
// attributes from dialogs created afterwards, each under a name of its own. The numbers here are
// those attributes. The fixture clears the two environment variables before and after each test,
// so neither the shell's settings nor an earlier test's choice picks the style.
enum : int32_t {
    DEFAULTS_SYSTEM_TITLE_BAR = 96,
    DEFAULTS_SYSTEM_MENU_BUTTON = 239,
    DEFAULTS_LABEL_ALIGNMENT = 339,
    DEFAULTS_CLOSE_BUTTON = 532,
};

struct StyleDialogDefaultsTest : DialogKindFixture {
    ScratchDir scratch;

    void SetUp() override
    {
        DialogKindFixture::SetUp();
        // Cleared before the style manager starts, so that the outcome depends on the test alone.
        for (const char* name : {"UI_STYLE", "UI_STYLE_FILE"})
            plat_env_unset(name);
        _ui_style_start();
        ASSERT_EQ(_ui_color_init(), 0);
    }
    void TearDown() override
    {
        // The style manager closes while the kernel is still up; the base fixture is torn down
        // last.
        _ui_style_close();
        for (const char* name : {"UI_STYLE", "UI_STYLE_FILE"})
            plat_env_unset(name);
        _ui_style_set_queries(nullptr);
        DialogKindFixture::TearDown();
    }

    std::string style_file(const std::string& name, const std::string& text)
    {
        const std::string path = scratch / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed out.
        std::ofstream(path) << text;
        return path;
    }
    // The Dialog class's default of an attribute as a new dialog gets it.
    int32_t fresh_dialog_value(const char* name, int32_t attribute)
    {
        const db_handle device = dialog(name);
        EXPECT_NE(device, DB_HANDLE_ERROR);
        return _ui_attr_retrieve_int(device, attribute);
    }
    // What the start reported.
    static std::string start()
    {
        // Returns the text printed during the start; most callers want only the start and drop it.
        return printed_by([] { EXPECT_EQ(_ui_style_init(6), 0); });
    }
};

TEST_F(StyleDialogDefaultsTest, TheProductFamilysStylesSetTheDialogDefaults)
{
    const int32_t attributes[] = {DEFAULTS_LABEL_ALIGNMENT, DEFAULTS_SYSTEM_MENU_BUTTON, DEFAULTS_CLOSE_BUTTON,
                                  DEFAULTS_SYSTEM_TITLE_BAR};
    // Read before a style file is set, as the baseline for the comparisons below.
    int32_t registered[4];
    for (int i = 0; i < 4; ++i)
        registered[i] = fresh_dialog_value(("before" + std::to_string(i)).c_str(), attributes[i]);
    // The Dialog registers the look the product family's styles change.
    EXPECT_EQ(registered[0], 0);
    EXPECT_EQ(registered[1], 1);
    EXPECT_EQ(registered[2], 2);
    EXPECT_EQ(registered[3], 1);

    // A style with another name must leave all four attributes at the baseline.
    ASSERT_EQ(_ui_style_set_user_style_file(style_file("other.sdf", "Name = Someone Else\n[PushButton]\nFGColor = Red\n").c_str()), 0);
    start();
    ASSERT_STREQ(_ui_style_get_name(0), "Someone Else");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fresh_dialog_value(("other" + std::to_string(i)).c_str(), attributes[i]), registered[i]) << attributes[i];

    // The text differs from the file above only in its Name line, so the name alone must bring the
    // new defaults.
    const std::string own = style_file("own.sdf", "Name = KVX Orvo 4\n[PushButton]\nFGColor = Red\n");
    ASSERT_EQ(_ui_style_set_user_style_file(own.c_str()), 0);
    const std::string printed = start();
    ASSERT_STREQ(_ui_style_get_name(0), "KVX Orvo 4");
    EXPECT_NE(printed.find("Using KVX Orvo 4 visual style from " + own), std::string::npos) << printed;
    // In the order of attributes: the baseline of 0, 1, 2, 1 turns into 2, 0, 1, 0.
    const int32_t product[] = {2, 0, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fresh_dialog_value(("own" + std::to_string(i)).c_str(), attributes[i]), product[i]) << attributes[i];
}

TEST_F(StyleDialogDefaultsTest, AColourSchemeSettingHidesTheSystemTitleBar)
{
    plat_env_set("UI_STYLE", "2");
    start();
    EXPECT_STREQ(_ui_style_get_name(0), "Windows Classic (High Contrast)");
    // The title bar goes from its registered 1 to 0, while the label alignment keeps its
    // registered 0.
    EXPECT_EQ(fresh_dialog_value("contrast", DEFAULTS_SYSTEM_TITLE_BAR), 0);
    EXPECT_EQ(fresh_dialog_value("contrast2", DEFAULTS_LABEL_ALIGNMENT), 0);
}

TEST_F(StyleDialogDefaultsTest, AUserStylesClassDefaultsLastUntilItIsDropped)
{
    // The Dialog lines stand before the first section; both values differ from the registered 1
    // and 0, so the checks can tell them apart.
    const std::string path = style_file("user.sdf", "Name = Sea\nDialog.SystemTitleBar = 0\nDialog.LabelAlignment = 1\n"
                                                    "[PushButton]\nFGColor = Red\n");
    ASSERT_EQ(_ui_style_set_user_style_file(path.c_str()), 0);
    start();
    ASSERT_STREQ(_ui_style_get_name(0), "Sea");
    EXPECT_EQ(fresh_dialog_value("sea", DEFAULTS_SYSTEM_TITLE_BAR), 0);
    EXPECT_EQ(fresh_dialog_value("sea2", DEFAULTS_LABEL_ALIGNMENT), 1);
    // The same file again keeps them; none puts the class's own back.
    ASSERT_EQ(_ui_style_set_user_style_file(path.c_str()), 0);
    start();
    EXPECT_EQ(fresh_dialog_value("again", DEFAULTS_SYSTEM_TITLE_BAR), 0);
    // No start() follows: the registered 1 and 0 must be back as soon as this call returns.
    ASSERT_EQ(_ui_style_set_user_style_file(""), 0);
    EXPECT_EQ(fresh_dialog_value("dropped", DEFAULTS_SYSTEM_TITLE_BAR), 1);
    EXPECT_EQ(fresh_dialog_value("dropped2", DEFAULTS_LABEL_ALIGNMENT), 0);
}

} // namespace
