// The Label kind at display kind 0: its named entries checked at creation
// and chosen by selection, the attributes frozen once managed, the content
// code from Alignment, and the sizes from MaxColumns, Columns and entries.
#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/buttons/internal/label_internal.h"

namespace {

// Attribute ids, handed as they are to attr, text_attr, wide_attr, names_attr and the change
// helpers. The parallel arrays behind the entries have ids of their own, written as plain numbers
// where they are changed: 68 for the texts, 85 and 86 for the image colours.
enum : int32_t {
    LBL_BITMAP = 1,
    LBL_LABEL = 2,
    LBL_DECORATED = 34,
    LBL_IMAGE_FG = 37,
    LBL_IMAGE_BG = 38,
    LBL_NAMES = 67,
    LBL_SELECTED_NAMES = 72,
    LBL_ALIGNMENT = 124,
    LBL_BUTTON_ALIGNMENT = 235,
};

using LabelModelTest = ButtonKindTest;

// Three names against two texts make creation fail as a whole: the message is reported and looking
// up the component gives DB_HANDLE_ERROR, so no partly built Label is left to find.
TEST_F(LabelModelTest, EntriesWhoseCountsDifferRefuseTheLabel)
{
    make("(Label a)", "(a.Names \"a\" \"b\" \"c\") (a.Labels \"A\" \"B\") (.Layout (Grid (Rows 0) (Cols 0) a))");
    EXPECT_TRUE(reported("Number of: Labels does not match number of Names for Label: ")) << printed;
    EXPECT_EQ(component("a"), DB_HANDLE_ERROR);
}

// The steps build on each other. The selection of "b" made here is the state that the refused
// changes further down must leave as it was.
TEST_F(LabelModelTest, SelectingAnEntryShowsItsTextAndImage)
{
    build("(Label a)", "(a.Names \"a\" \"b\" \"c\") (a.Labels \"A\" \"B\" \"C\") (a.ItemImage \"UI CheckButton unsel image\" \"UI CheckButton sel image\" \"UI CheckButton mv image\") "
                       "(.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle label = component("a");
    ASSERT_NE(label, DB_HANDLE_ERROR);
    // The first entry is shown from the start.
    EXPECT_EQ(names_attr(label, LBL_SELECTED_NAMES), std::vector<std::string>{"a"});
    EXPECT_EQ(wide_attr(label, LBL_LABEL), u"A");
    EXPECT_EQ(text_attr(label, LBL_BITMAP), "UI CheckButton unsel image");

    // Image colours are not resource attributes: missing ones start as -1.
    EXPECT_EQ(attr(label, LBL_IMAGE_FG), -1);
    // The colours go by position like the texts. "b" is entry 1, counted from 0, so selecting it
    // must give foreground 2 and background 5.
    const int32_t foregrounds[] = {1, 2, 3};
    const int32_t backgrounds[] = {4, 5, 6};
    ASSERT_EQ(change(label, 86, foregrounds, 3), 0) << printed;
    ASSERT_EQ(change(label, 85, backgrounds, 3), 0) << printed;
    EXPECT_EQ(change_names(label, LBL_SELECTED_NAMES, {"b"}), 0) << printed;
    EXPECT_EQ(wide_attr(label, LBL_LABEL), u"B");
    EXPECT_EQ(text_attr(label, LBL_BITMAP), "UI CheckButton sel image");
    EXPECT_EQ(attr(label, LBL_IMAGE_FG), 2);
    EXPECT_EQ(attr(label, LBL_IMAGE_BG), 5);

    // Three ways to be refused: more than one name, a name not among the entries, and an empty
    // name, which counts as no name rather than as an unknown one.
    const struct {
        std::vector<const char*> names;
        const char* message;
    } refused[] = {
        {{"a", "b"}, "Attempt to select 2 labels(s) in Label: "},
        {{"x"}, "Attempt to select non-existent entry: x, in Label: "},
        {{""}, "No name found, modifying selection for Label: "},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message);
        // Selection and text are both read back, because a refused change must leave neither of
        // them half applied.
        EXPECT_EQ(change_names(label, LBL_SELECTED_NAMES, r.names), -1);
        EXPECT_TRUE(reported(r.message)) << printed;
        EXPECT_EQ(names_attr(label, LBL_SELECTED_NAMES), std::vector<std::string>{"b"});
        EXPECT_EQ(wide_attr(label, LBL_LABEL), u"B");
    }
    // A parallel array of another length is refused; new names select the first.
    const char16_t* two[] = {u"X", u"Y"};
    // Two texts against the three names still in place, so the change is refused just as creation
    // would be.
    EXPECT_EQ(change(label, 68, two, 2), -1);
    EXPECT_TRUE(reported("Number of: Labels, does not match number of: Names, modifying Label: ")) << printed;
    // The entry is named by its index from 0: the null is second in the list and reported as #1.
    EXPECT_EQ(change_names(label, LBL_NAMES, {"p", nullptr}), -1);
    EXPECT_TRUE(reported("Names #1 is NULL modifying Label: ")) << printed;
}

TEST_F(LabelModelTest, DecoratedIsFrozenOnceManaged)
{
    build("(Label a)", "(a.Label \"text\") (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle label = component("a");
    EXPECT_EQ(change_int(label, LBL_DECORATED, 1), 0) << printed;
    // Managing the layout is what freezes its child. The same attribute was accepted one step
    // earlier and is refused one step later, keeping its 1.
    manage(component("l"));
    EXPECT_EQ(change_int(label, LBL_DECORATED, 0), -1);
    EXPECT_TRUE(reported("Cannot modify Decorated after managing : ")) << printed;
    EXPECT_EQ(attr(label, LBL_DECORATED), 1);
}

TEST_F(LabelModelTest, ContentCodeFollowsAlignmentUnlessGiven)
{
    build("(Label a)", "(a.Label \"text\") (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle label = component("a");
    // A button alignment other than 0 is taken as the code itself, as 552 in the last row. With 0
    // the code comes from the alignment: 1 gives 661, 2 gives 551, and 7 ends up at 441 just like
    // 0.
    const struct {
        int32_t button_alignment, alignment, code;
    } cases[] = {{0, 0, 441}, {0, 1, 661}, {0, 2, 551}, {0, 7, 441}, {552, 0, 552}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // One Label serves all rows, so each row sets both attributes; otherwise a value from the
        // row before would still count.
        ASSERT_EQ(change_int(label, LBL_BUTTON_ALIGNMENT, c.button_alignment), 0) << printed;
        ASSERT_EQ(change_int(label, LBL_ALIGNMENT, c.alignment), 0) << printed;
        // A fresh zeroed record for each row, so that a code left from the row before cannot pass
        // the check.
        ui_label_content record{};
        (void)label_fill_content(label, &record);
        EXPECT_EQ(record.alignment, c.code);
    }
}

} // namespace
