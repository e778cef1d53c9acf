// Drops on a dialog's window: the real Dialog kind realized at the Windows
// display kind over the layer's own windows (no X server) registers its
// window as a drop target, and drag type 16 turns it into a window taking
// dropped files.
#include <gtest/gtest.h>

#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "tests/ui/platform/window_fixture.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/kernel/krn_instances.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_wnd.h"

namespace {

struct DialogDropsTest : DialogKindFixture {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    db_handle dialog = DB_HANDLE_ERROR;

    void SetUp() override
    {
        plat_env_unset("DISPLAY");
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        DialogKindFixture::SetUp();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        static char module;
        _uint_set_instance(reinterpret_cast<PlatHinstance>(&module));
        ASSERT_EQ(_uint_create_app_window(), 0);
        window_fill_images();
        dialog = styled_dialog("dropping", UI_MODELESS);
        ASSERT_EQ(_ui_krn_create_instance(dialog), 1);
        ASSERT_NE(_ui_dialog_window(dialog), nullptr);
    }
    void TearDown() override
    {
        if (dialog != DB_HANDLE_ERROR)
            (void)_ui_dialog_platform()->unrealize(dialog);
        DialogKindFixture::TearDown();
        _ui_img_set_queries(nullptr);
        _uint_app_window_close();
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        _ui_set_display_kind(UI_DISPLAY_NONE);
    }
};

} // namespace

TEST_F(DialogDropsTest, ARealizedDialogsWindowTakesDropsAndType16AsksForFilesInstead)
{
    ui_window* window = _ui_dialog_window(dialog);
    EXPECT_NE(plat_get_prop_w(window->native, u"OleDropTargetInterface"), 0);
    EXPECT_EQ(plat_get_prop_w(window->native, u"UINT Drag File Data"), 0);

    // Asking for dropped files (drag type 16 names the dialog) puts the
    // window's drop-files procedure in place of its drop target.
    ASSERT_EQ(uiplat::_ui_dnd_set_data(16, reinterpret_cast<const void*>(static_cast<uintptr_t>(dialog))), 0);
    EXPECT_EQ(plat_get_prop_w(window->native, u"OleDropTargetInterface"), 0);
    EXPECT_NE(plat_get_prop_w(window->native, u"UINT Drag File Data"), 0);
    EXPECT_EQ(uiplat::_ui_dnd_get_type(), 0) << "no drag data is stored";
    EXPECT_EQ(uiplat::_ui_dnd_set_data(16, reinterpret_cast<const void*>(static_cast<uintptr_t>(DB_HANDLE_ERROR))),
              -1);
}
