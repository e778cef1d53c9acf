// The dialog tests' start helper: a toolkit that a test of another fixture
// took apart (its database closed, every layer's tables back to their
// defaults, as the kernel's and the Layout's fixtures leave them) is started
// again whole, so that the tests after it run over a working toolkit.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ui_kernel_fills.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/database/db_handle.h"
#include "ui/database/queries/res_queries.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/images/img_store.h"

namespace {

// Whether the named image is known, with its size.
bool image_known(const char* name)
{
    ui_image_info info{};
    info.flags = UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT;
    return imgstore::GetImageInfo(name, &info, nullptr) == 0 && info.width > 0 && info.height > 0;
}

// The box the process built first is kept by name: taken apart twice, the
// toolkit shows its box after each start whether or not one was shown
// before.
TEST(MessageFixtureStart, AToolkitTakenApartByAnotherFixtureStartsAgainWhole)
{
    ASSERT_EQ(msgbox_start_toolkit(false), 0);
    ASSERT_TRUE(image_known("UI error image"));
    struct Round {
        const char16_t* title;
        const char* shown;
    };
    for (const Round& round : {Round{u"Started Again", "Started Again"}, Round{u"Started Once More", "Started Once More"}}) {
        // What the kernel's fixture does at its end.
        db_close();
        ui_fill_remove_all();
        ASSERT_EQ(db_is_key_handle(_ui_krn_mgr_instance_db()), 0);

        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        EXPECT_EQ(db_is_key_handle(_ui_krn_mgr_instance_db()), 1);
        // The start stages ran again over the new database: the built-in
        // images are there, and a box runs its loop and answers its button.
        EXPECT_TRUE(image_known("UI error image"));
        EXPECT_TRUE(image_known("UI dir open image"));
        std::string shown;
        msgbox_when_shown([&] {
            shown = msgbox_wide_text(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_DIALOG_NAME, MSGBOX_ATTR_LABEL);
            EXPECT_EQ(ui_push_action(UI_MESSAGE_DIALOG_NAME, "ok", UI_ACTION_ACTIVATE), 0);
        });
        testing::internal::CaptureStderr();
        const int answer = ui_message_dialog(0, round.title, u"The toolkit runs.", 0, UI_MESSAGE_OK, UI_MESSAGE_OK);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, UI_MESSAGE_OK) << printed;
        EXPECT_EQ(printed, "");
        EXPECT_EQ(shown, round.shown);
    }
    // Standing, it is not started again.
    const db_handle root = _ui_krn_mgr_instance_db();
    ASSERT_EQ(msgbox_start_toolkit(false), 0);
    EXPECT_EQ(_ui_krn_mgr_instance_db(), root);
}

} // namespace
