// The List's inquire of derived attributes, the repair of a List read from
// a resource, and the set-up that makes its default selection and scrolls
// to or focuses what its resource names.
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_screen.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace list;

namespace {

// A derived text through the inquire slot ("<failed>" when it refuses).
std::string inquired_text(db_handle x, int32_t attribute)
{
    char* text = nullptr;
    int32_t count = 0;
    // A refusal becomes "<failed>" and a null text "<null>", so a test that expects "" cannot pass
    // by mistake on either of them.
    if (list_inquire(x, attribute, &text, &count) != 0)
        return "<failed>";
    // The text handed out by the inquire has to be freed here, so it is copied first and the copy
    // is returned.
    std::string out = text != nullptr ? text : "<null>";
    (void)_ui_attr_free(attribute, &text, 1);
    return out;
}

std::u16string wide(db_handle x, int32_t attribute)
{
    const char16_t* text = comp::wide_text_or_null(x, attribute);
    // A text that is not set reads as an empty one, so callers cannot tell the two apart.
    return text != nullptr ? text : u"";
}

} // namespace

struct ListSetupTest : ListTest {
    // The List "x" laid out in the layout at 300 x 200.
    db_handle shown_list(const std::string& resources)
    {
        const db_handle x = make_list(resources);
        // The layout is managed and placed only when the List was made. On failure the error
        // handle goes back to the caller, which checks it.
        if (x != DB_HANDLE_ERROR) {
            manage(component("l"));
            place(component("l"), 300, 200);
        }
        return x;
    }
    // Passes any number of output addresses on to the kernel's inquire and keeps what it prints to
    // stderr in printed. Each call replaces the earlier text, so messages have to be checked
    // before the next one.
    template <typename... Addresses>
    int inquire_through_kernel(db_handle x, int32_t attribute, Addresses... addresses)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_inquire(x, attribute, addresses...);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    static int32_t attr_count(db_handle x, int32_t attribute) { return _ui_attr_count(x, attribute); }
    [[nodiscard]] int32_t occurrences(const std::string& text) const
    {
        int32_t found = 0;
        // The search goes on one character after each hit, so overlapping matches are counted as
        // well: "aa" is found twice in "aaa".
        for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1))
            ++found;
        return found;
    }
};

TEST_F(ListSetupTest, RowsAnswersVisibleRowsAndMixedNamesCannotBeInquired)
{
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\") (x.VisibleRows 7) (x.SelectionPolicy 3)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    int32_t rows = -1;
    // The answer is 7, the VisibleRows of the resource, although the List has only three items.
    ASSERT_EQ(inquire_through_kernel(x, comp::ATTR_ROWS, &rows), 0) << printed;
    EXPECT_EQ(rows, 7);

    ASSERT_EQ(set_ints(x, ATTR_SELECTED_ITEMS, {1}), 0);
    // The selection was written as an index, so its names are made before the mixed state is set.
    // The refusal below then comes from that state and not from a lack of names.
    ASSERT_EQ(list_sync_selected_names(x), 0);
    ASSERT_EQ(set(x, ATTR_MIXED_VALUE, 1), 0);
    char** selected_names = nullptr;
    int32_t count = 0;
    // Through the kernel the count's address comes before the array's. The direct calls to
    // list_inquire further down take the array first and the count second.
    EXPECT_EQ(inquire_through_kernel(x, ATTR_SELECTED_NAMES, &count, &selected_names), -1);
    EXPECT_TRUE(reported("list_inquire - Cannot inquire attribute _SelectedNames, of component: ")) << printed;
    EXPECT_TRUE(reported("when it is in mixed-value state")) << printed;
    EXPECT_EQ(selected_names, nullptr);

    int32_t* selected_items = nullptr;
    // The mixed state bars only the names. The indices can still be inquired and give the one
    // selected item.
    ASSERT_EQ(inquire_through_kernel(x, ATTR_SELECTED_ITEMS, &count, &selected_items), 0) << printed;
    ASSERT_EQ(count, 1);
    EXPECT_EQ(selected_items[0], 1);
    (void)_ui_attr_free(ATTR_SELECTED_ITEMS, &selected_items, count);
}

// Focus, entered, dragged and dropped entries read back as the item's or
// the group's name, "" for the other kind.
TEST_F(ListSetupTest, EntriesReadBackByNameAsItemOrGroup)
{
    // Item 2, "c", is also the first item of group "h". That lets the cases below show that a
    // stored 2 reads as the item with no group, while group_reference(1) reads as "h" with no
    // item.
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\") (x.GroupNames \"g\" \"h\") (x.GroupItems \"a\" \"c\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // Each row ties one stored entry to the two attributes that read it, one as an item's name and
    // one as a group's. Only one of the two can answer with a name at a time.
    const struct {
        int32_t stored;
        int32_t item_attribute;
        int32_t group_attribute;
    } cases[] = {
        {ATTR_FOCUS_ITEM, comp::ATTR_FOCUS, ATTR_FOCUS_GROUP},
        {ATTR_LAST_ENTERED_ITEM_ID, comp::ATTR_LAST_ENTERED_ITEM, ATTR_LAST_ENTERED_GROUP},
        {ATTR_DRAG_ITEM_INDEX, comp::ATTR_DRAG_ITEM, ATTR_DRAG_GROUP},
        {ATTR_DROP_ITEM_INDEX, ATTR_DROP_ITEM, ATTR_DROP_GROUP},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(set(x, c.stored, group_reference(1)), 0);
        EXPECT_EQ(inquired_text(x, c.item_attribute), "") << c.stored;
        EXPECT_EQ(inquired_text(x, c.group_attribute), "h") << c.stored;
        ASSERT_EQ(set(x, c.stored, 2), 0);
        EXPECT_EQ(inquired_text(x, c.item_attribute), "c") << c.stored;
        EXPECT_EQ(inquired_text(x, c.group_attribute), "") << c.stored;
        // No entry at all still counts as an answer, an empty name rather than a refusal.
        ASSERT_EQ(set(x, c.stored, NO_ENTRY), 0);
        EXPECT_EQ(inquired_text(x, c.item_attribute), "") << c.stored;
    }
}

// Rows counted without headings: two rows scrolled past of three items
// each leave item 6 first in view; unmanaged, item 0 answers.
TEST_F(ListSetupTest, TheFirstVisibleItemCountsTheRowsScrolledPast)
{
    const db_handle x = make_list("(x.Names" + numbered("i", 30) + ") (x.Orientation 0)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_POS, 2), 0);
    // The scroll position is already 2 here, but the List has not been laid out, so the answer
    // does not take it into account.
    EXPECT_EQ(inquired_text(x, comp::ATTR_ITEM_VISIBLE), "i0");

    manage(component("l"));
    place(component("l"), 300, 200);
    ASSERT_GT(attr(x, ATTR_LIST_CELL_HEIGHT), 0);
    // Columns and position are set after the layout, so the answer rests on these values and not
    // on what the layout worked out. Two rows of three items each are scrolled past, which makes
    // item 2 * 3 = 6 the first in view.
    ASSERT_EQ(set(x, ATTR_LIST_CELL_COLUMNS, 3), 0);
    ASSERT_EQ(set(x, ATTR_LIST_V_SCROLL_POS, 2), 0);
    EXPECT_EQ(inquired_text(x, comp::ATTR_ITEM_VISIBLE), "i6");
}

// A measured image size (bit 0x10000) reads back in design units; the
// column labels run to the number of stops or labels, whichever is more;
// the column names answer their count only.
TEST_F(ListSetupTest, ImageSizesReadUnscaledAndColumnLabelsArePadded)
{
    const db_handle x = make_list("(x.ListType 1) (x.Names \"a\" \"b\") (x.TabStops 4 8 12)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The flag bit marks 24 as a measured size in screen units, so the inquire has to undo the
    // scaling. The 30 stored further down has no flag and comes back as it is.
    ASSERT_EQ(set(x, ATTR_IMAGE_WIDTH, COMPUTED_SIZE | 24), 0);
    int32_t width = 0;
    ASSERT_EQ(list_inquire(x, ATTR_IMAGE_WIDTH, &width, nullptr), 0);
    EXPECT_EQ(width, _ui_scale_inverse(24));
    ASSERT_EQ(set(x, ATTR_IMAGE_WIDTH, 30), 0);
    ASSERT_EQ(list_inquire(x, ATTR_IMAGE_WIDTH, &width, nullptr), 0);
    EXPECT_EQ(width, 30);

    ASSERT_EQ(_ui_attr_modify_str(x, ATTR_COLUMN_LABEL, u"One\tTwo"), 0);
    char16_t** labels = nullptr;
    int32_t count = 0;
    ASSERT_EQ(list_inquire(x, ATTR_COLUMN_LABELS, &labels, &count), 0);
    // The label text is split at its tabs into two labels. The answer is filled up with empty ones
    // to four, one more than the three TabStops in the resource.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::u16string(labels[0]), u"One");
    EXPECT_EQ(std::u16string(labels[1]), u"Two");
    EXPECT_EQ(std::u16string(labels[2]), u"");
    EXPECT_EQ(std::u16string(labels[3]), u"");
    (void)_ui_attr_free(ATTR_COLUMN_LABELS, &labels, count);

    ASSERT_EQ(_ui_attr_modify_str(x, ATTR_COLUMN_LABEL, u"A\tB\tC\tD\tE"), 0);
    ASSERT_EQ(list_inquire(x, ATTR_COLUMN_LABELS, &labels, &count), 0);
    // Five labels are more than the stops, so now the labels decide the count and none is cut off.
    EXPECT_EQ(count, 5);
    (void)_ui_attr_free(ATTR_COLUMN_LABELS, &labels, count);

    // The pointer starts as something other than null, so the nullptr check below shows that the
    // refused inquire cleared it. Its value is only a filler and must not be read through.
    char** column_names = reinterpret_cast<char**>(&count);
    count = 0;
    int32_t stops = 0;
    EXPECT_EQ(list_inquire(x, ATTR_COLUMN_NAMES, &column_names, &stops), -1);
    EXPECT_EQ(column_names, nullptr);
    // The call returns -1 for the names and still fills in the number of stops, so a caller can
    // use the count despite the failure.
    EXPECT_EQ(stops, static_cast<int32_t>(ints(x, ATTR_LIST_COLUMN_STOPS).size()));
    EXPECT_GE(stops, 4);
}

// Arrays out of step with Names are dropped with one message each; labels
// missing altogether leave every item an empty one.
TEST_F(ListSetupTest, AResourceLosesArraysOutOfStepWithItsNames)
{
    // ItemImage has two entries for three names and is dropped. ItemHelpText has three and stays,
    // which shows that each array is judged by itself.
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\") (x.Labels \"A\" \"B\" \"C\") (x.ItemImage \"p\" \"q\") "
                                  "(x.ItemHelpText \"h\" \"i\" \"j\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    EXPECT_EQ(texts(x, ATTR_ITEM_IMAGE).size(), 0u);
    EXPECT_EQ(attr_count(x, ATTR_ITEM_HELP_TEXT), 3);
    EXPECT_EQ(attr_count(x, ATTR_LABELS), 3);
    EXPECT_TRUE(reported("Number of: ItemImage, does not match number of: Names, for List resource: ")) << printed;
    // Exactly one message means the arrays that do match, Labels and ItemHelpText, were not
    // reported.
    EXPECT_EQ(occurrences("does not match number of"), 1) << printed;

    const db_handle y = make_list("(x.Names \"a\" \"b\" \"c\")", "E");
    ASSERT_NE(y, DB_HANDLE_ERROR);
    EXPECT_TRUE(reported("Number of: Labels, does not match number of: Names, for List resource: ")) << printed;
    const char16_t* const* labels = nullptr;
    // After the report the missing labels are made up to one per name. Code that walks Labels by
    // item index can then rely on there being an entry for each.
    ASSERT_EQ(texts_of(y, ATTR_LABELS, &labels), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::u16string(labels[i]), u"") << i;
}

TEST_F(ListSetupTest, AResourceIsRepairedToWhatItsTypeAllows)
{
    const struct {
        std::string resources;
        // 65535 is the largest value that leaves the measured-size bit 0x10000 clear, and it is
        // kept. 70000 would have that bit set, so it is reported and the width becomes NOT_SET.
        int32_t image_width;
        int32_t orientation;
        // A horizontal List ends up with Wrap on even if its resource says 0, and this is done
        // without a message. A List of type 2 goes the other way: it is made vertical and its Wrap
        // turned off, with a message for each.
        int32_t wrap;
        std::vector<std::string> messages;
    } cases[] = {
        {"(x.ImageWidth 70000)", NOT_SET, UI_VERTICAL, 0, {"Cannot set ImageWidth to 70000: "}},
        {"(x.ImageWidth 65535)", 65535, UI_VERTICAL, 0, {}},
        {"(x.ListType 2) (x.Orientation 0) (x.Wrap 1)", NOT_SET, UI_VERTICAL, 0,
         {"Cannot set Orientation to UI_HORIZONTAL for a non-standard type List: ",
          "Cannot set Wrap to TRUE for a non-standard type List: "}},
        {"(x.Orientation 0) (x.Wrap 0)", NOT_SET, UI_HORIZONTAL, 1, {}},
    };
    int device = 0;
    for (const auto& c : cases) {
        const std::string name = "R" + std::to_string(device++);
        const db_handle x = make_list("(x.Names \"a\") (x.Labels \"A\") " + c.resources, name.c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR) << c.resources;
        EXPECT_EQ(attr(x, ATTR_IMAGE_WIDTH), c.image_width) << c.resources;
        EXPECT_EQ(attr(x, comp::ATTR_ORIENTATION), c.orientation) << c.resources;
        EXPECT_EQ(attr(x, comp::ATTR_WRAP), c.wrap) << c.resources;
        for (const std::string& message : c.messages)
            EXPECT_TRUE(reported(message)) << c.resources << "\n" << printed;
        // A case that lists no messages must not print any "Cannot set" either. This covers the
        // width that is kept and the silent change of Wrap.
        if (c.messages.empty()) {
            EXPECT_EQ(printed.find("Cannot set"), std::string::npos) << printed;
        }
    }
}

TEST_F(ListSetupTest, DefaultHelpTextTakesTheHelpTextAndLabelSpacingIsScaled)
{
    const db_handle x = make_list("(x.Names \"a\") (x.Labels \"A\") (x.HelpText \"about\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    EXPECT_EQ(wide(x, ATTR_DEFAULT_HELP_TEXT), u"about");
    // The resource gives no label spacing, so this is the default of 5, already scaled when it is
    // stored.
    EXPECT_EQ(attr(x, ATTR_LIST_LABEL_SPACING), _ui_scale(5));
}

// The set-up selects the first selectable item of a browse List and
// nothing of another; group starts and SelectableNames are brought in line.
TEST_F(ListSetupTest, SetUpMakesTheDefaultSelectionAndGroupStarts)
{
    const db_handle browse = make_list("(x.Names \"a\" \"b\" \"c\") (x.Labels \"A\" \"B\" \"C\") (x.SelectionPolicy 2) "
                                       "(x.SelectableNames \"c\" \"b\") (x.GroupNames \"g\") (x.GroupItems \"b\")");
    ASSERT_NE(browse, DB_HANDLE_ERROR);
    // "c" comes first in SelectableNames, but the default selection goes by the order of the
    // items, so "b" at index 1 is taken.
    EXPECT_EQ(ints(browse, ATTR_SELECTED_ITEMS), std::vector<int32_t>{1});
    EXPECT_EQ(texts(browse, ATTR_SELECTED_NAMES), std::vector<std::string>{"b"});
    EXPECT_EQ(ints(browse, ATTR_SELECTABLE_ITEMS), (std::vector<int32_t>{1, 2}));
    // The names are rewritten in item order along with their indices. The resource gave "c" then
    // "b" and they read back as "b" then "c", so the two arrays can be walked side by side.
    EXPECT_EQ(texts(browse, ATTR_SELECTABLE_NAMES), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(ints(browse, ATTR_GROUP_ITEM_INDICES), std::vector<int32_t>{1});
    // The resource says nothing about states, yet the one group gets its entry, with the value 1.
    EXPECT_EQ(ints(browse, ATTR_GROUP_STATES), std::vector<int32_t>{1});

    const db_handle multiple =
        make_list("(x.Names \"a\" \"b\") (x.Labels \"A\" \"B\") (x.SelectionPolicy 3)", "M");
    ASSERT_NE(multiple, DB_HANDLE_ERROR);
    EXPECT_TRUE(ints(multiple, ATTR_SELECTED_ITEMS).empty());
}

// Sizing scrolls to the first of ItemVisible, Focus, _FocusGroup and
// EntryFocus that names something; a focus by name then reads "".
TEST_F(ListSetupTest, SizingScrollsToOrFocusesTheFirstEntryNamed)
{
    const std::string items = "(x.Names" + numbered("i", 40) + ") (x.Labels" + numbered("L", 40) + ") (x.VisibleRows 5)";
    // Both ItemVisible and Focus are given. ItemVisible wins: the List scrolls to item 20, and the
    // focus stays on item 0 instead of going to "i3".
    const db_handle visible = shown_list(items + " (x.ItemVisible \"i20\") (x.Focus \"i3\")");
    ASSERT_NE(visible, DB_HANDLE_ERROR);
    const int32_t position = attr(visible, ATTR_LIST_V_SCROLL_POS);
    // With five rows in view, item 20 is visible from position 16, where it is the last row, to
    // position 20, where it is the first. The two bounds accept that whole span.
    EXPECT_GT(position, 15);
    EXPECT_LE(position, 20);
    EXPECT_EQ(attr(visible, ATTR_FOCUS_ITEM), 0);

    // Sizing runs with every layout pass; the focus given stays.
    const db_handle focused = make_list(items + " (x.Focus \"i30\")", "F2");
    ASSERT_NE(focused, DB_HANDLE_ERROR);
    manage(component("l", "F2"));
    place(component("l", "F2"), 300, 200);
    EXPECT_EQ(attr(focused, ATTR_FOCUS_ITEM), 30);
    EXPECT_EQ(inquired_text(focused, comp::ATTR_FOCUS), "i30");
    // The name is used up once it has been turned into an index, so the stored text is empty. The
    // inquire above still answers "i30" because it works from the focused item.
    EXPECT_EQ(std::string(comp::text_or_null(focused, comp::ATTR_FOCUS)), "");
    EXPECT_GT(attr(focused, ATTR_LIST_V_SCROLL_POS), 20);
    // Makes the layout size the List again, followed by a place at a different height. The focus
    // must still be on 30 after both.
    ASSERT_EQ(_ui_krn_child_resized(component("l", "F2"), focused), 0);
    place(component("l", "F2"), 300, 220);
    EXPECT_EQ(attr(focused, ATTR_FOCUS_ITEM), 30);
}
