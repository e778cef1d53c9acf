// The string-id dialog on the X server: with the string-id display on, the
// first dialog the started toolkit shows opens it beside itself, once; the
// ids shown go into its list, which keeps the last twenty, and its Close
// takes it down so that the next dialog opens it again.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_env.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/queries/res_queries.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/resources/res_trans.h"

namespace {

constexpr int32_t kAttrValue = 15;
const char* const kDialog = "(Dialog sidmain (Components (PushButton b)) (Resources (b.Label \"Button\")))\n";

// Narrows unit by unit, which is right only for ASCII text; a null pointer gives an empty string.
std::string ascii(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

std::string id_list_text()
{
    const db_handle list = _ui_krn_mgr_find_component("id_dialog", "idlist");
    // A missing dialog gives a text of its own, so that it cannot pass for an open dialog with an
    // empty list.
    if (list == DB_HANDLE_ERROR)
        return "<no list>";
    // The text area's stored value can lag behind its content, so it is rebuilt before it is read.
    textarea::rebuild_stale_values(list);
    return ascii(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(list, kAttrValue)));
}

struct StringIdDialogOnScreen : onscreen::OnScreenTest {
    void SetUp() override
    {
        onscreen::OnScreenTest::SetUp();
        if (IsSkipped())
            return;
        plat_env_set("UI_STRING_ID_DISPLAY", "text");
        // The reset follows the change of the variable, here and in TearDown, so that no state
        // formed under the other setting is carried over.
        _ui_trans_reset();
    }
    void TearDown() override
    {
        // The test ends with the id dialog open again, so it is taken down here, before the base
        // class tears the toolkit down.
        if (_ui_krn_mgr_find_component("id_dialog", "id_dialog") != DB_HANDLE_ERROR)
            (void)ui_destroy_device("id_dialog");
        plat_env_unset("UI_STRING_ID_DISPLAY");
        _ui_trans_reset();
        onscreen::OnScreenTest::TearDown();
    }
};

TEST_F(StringIdDialogOnScreen, OpensWithTheFirstDialogOnceKeepsTheLastTwentyIdsAndClosesOnItsClose)
{
    std::string first_list;
    std::string kept;
    bool open_after_close = true;
    std::string printed;
    // The callback runs while the dialog is up, and the answer is the 1 that it passes to
    // ui_exit_device. The locals it captures by reference stay valid, as the test waits here until
    // the dialog has ended.
    const int answer = onscreen::run_dialog(
        "sidmain", "sidmain", kDialog,
        [&] {
            first_list = id_list_text();
            // Shows 25 ids, "id a" for i = 1 up to "id y" for i = 25.
            for (int i = 1; i <= 25; ++i)
                (void)_ui_trans_show_string_id(std::u16string(u"id " + std::u16string(1, u'a' + i - 1)).c_str());
            kept = id_list_text();
            (void)_ui_krn_fire_action(_ui_krn_mgr_find_component("id_dialog", "id_dialog"), UI_ACTION_CLOSE);
            // The look-up is put off to a later turn of the loop, so that the close has been
            // carried out by then. Only after it does the main dialog exit.
            onscreen::later(200, [&] {
                open_after_close = _ui_krn_mgr_find_component("id_dialog", "id_dialog") != DB_HANDLE_ERROR;
                (void)ui_exit_device("sidmain", 1);
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(first_list, "") << printed;
    std::string last_twenty;
    // Of the 25 ids the first five have dropped out, leaving "id f" to "id y", oldest first, with
    // a line break between entries but none at the end.
    for (int i = 6; i <= 25; ++i)
        last_twenty += std::string(i > 6 ? "\n" : "") + "id " + static_cast<char>('a' + i - 1);
    EXPECT_EQ(kept, last_twenty);
    EXPECT_FALSE(open_after_close);
    EXPECT_EQ(printed.find("Failed to create dialog"), std::string::npos) << printed;

    // Closed, it opens again with the next dialog shown, empty.
    std::string reopened;
    const int again = onscreen::run_dialog("sidmain", "sidmain", kDialog, [&] {
        // An empty list here shows that the twenty ids kept before the close do not come back with
        // the new dialog.
        reopened = id_list_text();
        (void)ui_exit_device("sidmain", 1);
    }, &printed);
    EXPECT_EQ(again, 1) << printed;
    EXPECT_EQ(reopened, "") << printed;
}

} // namespace
