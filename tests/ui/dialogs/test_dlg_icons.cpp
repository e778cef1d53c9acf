// Dialog icons: the large and small images found along the parent chain,
// the built-in pairs, the loop report and the size check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_record.h"
#include "ui/images/img_store.h"

namespace {

struct DialogIconTest : DialogKindFixture {
    // The base fixture is set up first, then the built-in images that the fallback cases expect to
    // find by name. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        DialogKindFixture::SetUp();
        ASSERT_EQ(imgstore::_ui_image_init_builtin(), 0);
    }

    // A square image of the size under the name.
    static void square_image(const char* name, int32_t size)
    {
        // Four bytes for each pixel, matching the depth of 32 given below: a size of 32 takes 4096
        // bytes. The flags in the info name the fields that are filled in.
        std::vector<uint8_t> pixels(static_cast<size_t>(size * size * 4), 0x80);
        ui_image_info info = {UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS, size, size, 32, -1, -1, pixels.data()};
        ASSERT_NE(imgstore::_ui_image_create_from_info(name, &info), DB_HANDLE_ERROR) << name;
    }

    // A null name becomes an empty string, since a std::string must not be built from a null
    // pointer.
    static std::pair<std::string, std::string> icons(db_handle dialog)
    {
        const char* large = nullptr;
        const char* small = nullptr;
        EXPECT_EQ(_ui_dialog_get_icons(dialog, &large, &small), 0);
        return {large != nullptr ? large : "", small != nullptr ? small : ""};
    }
};

TEST_F(DialogIconTest, IconsComeFromTheParentChainOrTheBuiltInPairs)
{
    square_image("parent icon", 32);
    const db_handle parent = styled_dialog("iconparent", UI_MODELESS);
    const db_handle child = styled_dialog("iconchild", UI_MODELESS);
    const db_handle lone = styled_dialog("iconlone", UI_MODELESS);
    const db_handle warning = styled_dialog("iconwarning", UI_MODELESS);
    ASSERT_EQ(_ui_attr_modify_str(parent, DLG_ATTR_BITMAP, "parent icon"), 0);
    // The parent link is the parent's handle stored as an integer. The child gets no bitmap of its
    // own, so its large icon has to come through this link.
    ASSERT_EQ(_ui_attr_modify_int(child, DLG_ATTR_PARENT, static_cast<int32_t>(parent)), 0);
    ASSERT_EQ(_ui_attr_modify_str(warning, DLG_ATTR_BITMAP, "UI warning image"), 0);

    EXPECT_EQ(icons(child).first, "parent icon");
    EXPECT_EQ(icons(lone), (std::pair<std::string, std::string>{"KVX logo image", "KVX small logo image"}));
    // Only the large image was set on the dialog; the small one is found as the partner of that
    // built-in name.
    EXPECT_EQ(icons(warning), (std::pair<std::string, std::string>{"UI warning image", "UI small warning image"}));

    // A chain that comes back is reported and ends there.
    ASSERT_EQ(_ui_attr_modify_int(parent, DLG_ATTR_PARENT, static_cast<int32_t>(child)), 0);
    // While "parent icon" was set, the search from the child would end at the parent and never get
    // round the loop.
    ASSERT_EQ(_ui_attr_modify_str(parent, DLG_ATTR_BITMAP, ""), 0);
    std::pair<std::string, std::string> found;
    // The walk goes from iconchild to iconparent and back to iconchild, so the message names the
    // same dialog as start and as meeting point. The search then falls back to the built-in logo.
    const std::string printed = printed_by([&] { found = icons(child); });
    EXPECT_NE(printed.find("_ui_dialog_get_icons: Loop in parent list for dialog 'iconchild' at 'iconchild'"),
              std::string::npos)
        << printed;
    EXPECT_EQ(found.first, "KVX logo image");
}

TEST_F(DialogIconTest, AWrongSizedBitmapIsReportedOnceAndUsed)
{
    // The check accepts 32 for this attribute, as the last case shows, so 48 is reported.
    square_image("large icon", 48);
    const db_handle dialog = styled_dialog("iconsized", UI_MODELESS);
    ASSERT_EQ(_ui_attr_modify_str(dialog, DLG_ATTR_BITMAP, "large icon"), 0);
    const std::string printed = printed_by([&] { _ui_dialog_check_icon_size(dialog, DLG_ATTR_BITMAP); });
    const std::string message = "Bitmap \"large icon\" is the wrong size (48x48) for iconsized";
    ASSERT_NE(printed.find(message), std::string::npos) << printed;
    // Searches again from one character past the first hit; finding nothing proves that the
    // message was printed once.
    EXPECT_EQ(printed.find(message, printed.find(message) + 1), std::string::npos) << printed;
    EXPECT_NE(printed.find("USER"), std::string::npos) << printed;
    // The check only reports: the oversized image stays the dialog's icon.
    EXPECT_EQ(icons(dialog).first, "large icon");
    // The right size says nothing.
    square_image("right icon", 32);
    ASSERT_EQ(_ui_attr_modify_str(dialog, DLG_ATTR_BITMAP, "right icon"), 0);
    EXPECT_EQ(printed_by([&] { _ui_dialog_check_icon_size(dialog, DLG_ATTR_BITMAP); }).find("wrong size"),
              std::string::npos);
}

} // namespace
