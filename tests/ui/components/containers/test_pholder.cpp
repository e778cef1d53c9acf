// The PHolder kind: settings kept under ".values" until FileName and
// ResName are both set, the replacement by the real component at the
// placeholder's place, the offsets kept at set-up, its empty size, and a
// fix-up that fails.
#include <string>

#include "tests/support/directory_guard.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/components/containers/layout_fixture.h"
#include "tests/ui/resources/search_fixture.h"
#include "ui/components/containers/pholder.h"
#include "ui/database/db_value.h"
#include "ui/resources/res_search.h"

namespace {

// The base fixture builds a device from resource text; this one adds the PHolder kind and a
// scratch directory holding parts.res, so that FileName has a real file to name. The resource Part
// in it is a Layout around one 30 x 10 label, and the size test relies on those numbers.
struct PHolderTest : LayoutTest {
    ScratchDir scratch;
    DirectoryGuard back;

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        containers.pholder_get_methods = _ui_pholder_get_methods;
    }
    void SetUp() override
    {
        LayoutTest::SetUp();
        start_search_paths_in(scratch.path());
        ASSERT_TRUE(write_file(scratch / "parts.res",
                               "(Layout Part (Components (Label inside)) (Resources (inside.Columns 30) "
                               "(inside.Rows 10) (.Layout (Grid (Rows 0) (Cols 0) inside))))\n"));
    }
    void TearDown() override
    {
        _ui_search_path_reset();
        LayoutTest::TearDown();
    }

    // The device with the placeholder "slot" between two labels.
    db_handle holder(const std::string& settings = "")
    {
        // The settings go ahead of .Layout in one list of resources, so a caller passes whole
        // parenthesised entries or nothing. The slot stands second of three, which lets a test
        // notice a replacement put first or last.
        build("(Label before) (PHolder slot) (Label after)",
              settings + "(.Layout (Grid (Rows 0 0 0) (Cols 0) before slot after))");
        return component("slot");
    }
    static db_handle kept(db_handle holder) { return db_subkey_by_name(holder, ".values"); }
    static std::string sibling_order(db_handle parent)
    {
        // A space follows every name, the last one too, so three children give "before slot after
        // " with a blank at the end.
        std::string names;
        for (db_handle child = db_first_subkey(parent); child != DB_HANDLE_ERROR;
             child = db_next_subkey(parent, child))
            names += std::string(db_key_name(child)) + " ";
        return names;
    }
};

} // namespace

TEST_F(PHolderTest, SettingsAreKeptUntilBothNamesAreSetThenTheRealComponentTakesItsPlace)
{
    const db_handle slot = holder();
    ASSERT_EQ(krn_get_class_id(slot), KRN_CLASS_P_HOLDER) << printed;
    ASSERT_EQ(change(slot, 2, u"Set early"), 0) << printed;
    // Visible already holds 0; the placeholder keeps it all the same.
    ASSERT_EQ(change(slot, 3, 0), 0) << printed;
    const db_handle values = kept(slot);
    ASSERT_NE(values, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_attr_retrieve_int(values, 551), -1);
    EXPECT_EQ(_ui_krn_has_attr(values, 3), 1);
    const char16_t* label = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(values, 2, &label), 0);
    EXPECT_EQ(std::u16string(label), u"Set early");

    ASSERT_EQ(change(slot, 263, "parts.res"), 0) << printed;
    EXPECT_EQ(krn_get_class_id(component("slot")), KRN_CLASS_P_HOLDER);

    // ResName completes the pair, and the replacement happens inside this call. The handle in slot
    // was the placeholder's, so the component is looked up by name again from here on.
    ASSERT_EQ(change(slot, 264, "Part"), 0) << printed;
    const db_handle real = component("slot");
    ASSERT_EQ(krn_get_class_id(real), KRN_CLASS_LAYOUT) << printed;
    EXPECT_EQ(sibling_order(component("l")), "before slot after ");
    ASSERT_EQ(_ui_attr_retrieve(real, 2, &label), 0);
    EXPECT_EQ(std::u16string(label), u"Set early");
    EXPECT_NE(component("slot.inside"), DB_HANDLE_ERROR) << printed;
}

TEST_F(PHolderTest, AManagedParentManagesTheRealComponentAndTakesItsSize)
{
    const db_handle slot = holder("(before.Columns 5) (before.Rows 5) ");
    const db_handle l = component("l");
    manage(l);
    // Started at -1, so that the zeros below must have been written by the call.
    ui_size natural{-1, -1};
    ui_size smallest{-1, -1};
    ASSERT_EQ(_ui_krn_get_size(slot, &natural, &smallest), 0);
    EXPECT_EQ(natural.width, 0);
    EXPECT_EQ(natural.height, 0);
    EXPECT_EQ(smallest.width, 0);
    EXPECT_EQ(smallest.height, 0);
    // 5 x 5 is the label "before" alone: the empty slot and the label "after", given no size, add
    // nothing.
    EXPECT_EQ(size(l), "5x5");

    ASSERT_EQ(change(slot, 263, "parts.res"), 0) << printed;
    ASSERT_EQ(change(slot, 264, "Part"), 0) << printed;
    const db_handle real = component("slot");
    ASSERT_EQ(krn_get_class_id(real), KRN_CLASS_LAYOUT) << printed;
    EXPECT_EQ(_ui_krn_is_managed(real), 1);
    // The grid stacks its rows: the width is that of the widest, max(5, 30) = 30, and the height
    // is the sum, 5 + 10 = 15.
    EXPECT_EQ(size(l), "30x15");
}

TEST_F(PHolderTest, SetUpKeepsTheOffsetsTheResourceLeftOut)
{
    const db_handle slot = holder("(slot.UseOffsets True) (slot.TopOffset 7) ");
    const db_handle values = kept(slot);
    ASSERT_NE(values, DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(_ui_attr_retrieve_int(values, 214), 7);
    for (int32_t offset : {215, 216, 217}) {
        // Presence is asked apart from the value: a stored -1 has to be told from a -1 that a read
        // might give for a missing attribute.
        EXPECT_EQ(_ui_krn_has_attr(values, offset), 1) << offset;
        EXPECT_EQ(_ui_attr_retrieve_int(values, offset), -1) << offset;
    }
    // Visibility is kept only with UseVisible.
    EXPECT_EQ(_ui_krn_has_attr(values, 43), 0);
}

TEST_F(PHolderTest, AFailedFixUpReportsAndLeavesThePlaceholder)
{
    const db_handle slot = holder();
    ASSERT_EQ(change(slot, 263, "parts.res"), 0) << printed;
    // parts.res holds Part but no resource called Nothing, so the change that completes the pair
    // fails and itself returns -1.
    EXPECT_EQ(change(slot, 264, "Nothing"), -1);
    EXPECT_TRUE(reported("Failed to fix up placeholder resource 'parts.res' on component 'slot@D'")) << printed;
    // Looked up by name again, as a half-done replacement could have left another component in the
    // slot.
    const db_handle still = component("slot");
    EXPECT_EQ(krn_get_class_id(still), KRN_CLASS_P_HOLDER);
    const char* file = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(still, 263, &file), 0);
    EXPECT_STREQ(file, "parts.res");
}
