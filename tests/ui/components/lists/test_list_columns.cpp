// The List's tab columns set by width or by their contents, kept in step
// with TabStops and the resource copy, and the help text of the entry
// under the pointer.
#include <string>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"

using namespace list;

namespace {

std::u16string text_of(db_handle x, int32_t attribute)
{
    const char16_t* text = comp::wide_text_or_null(x, attribute);
    return text != nullptr ? text : u"";
}

} // namespace

TEST_F(ListTest, AColumnSizedToItsContentsMovesEveryLaterStopAlike)
{
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\") (x.TabStops 5 10 15)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set_labels(x, {u"x\tlonger text\ty\tw", u"xx\tab\tz", u"q"}), 0);
    ASSERT_EQ(list_compute_column_stops(x, false), 0);
    const int32_t cw = KNOWN_CHAR_WIDTH;
    ASSERT_EQ(list_char_width(x), cw);
    const margins item = style_part_margins(x, PART_LIST_ITEM);
    const int32_t m = item.left + item.right;
    ASSERT_EQ(ints(x, ATTR_LIST_COLUMN_STOPS), (std::vector<int32_t>{5 * cw + m, 10 * cw + m, 15 * cw + m, NOT_SET}));

    // Column 0 of a List without a header starts after the check column;
    // display kind 0 measures no text, so the column is as wide as what
    // list_column_content_width finds there.
    ASSERT_EQ(set(x, ATTR_LIST_CHECK_WIDTH, 20), 0);
    const int32_t first = 20 + list_column_content_width(x, 0);
    EXPECT_EQ(list_set_column_stop(x, 0, 0, true, false), 0);
    const int32_t shift = first - (5 * cw + m);
    ASSERT_NE(shift, 0);
    const std::vector<int32_t> stops = {first, 10 * cw + m + shift, 15 * cw + m + shift, NOT_SET};
    // Measuring the items again gives the stretching last stop its extent.
    std::vector<int32_t> now = ints(x, ATTR_LIST_COLUMN_STOPS);
    ASSERT_EQ(now.size(), 4u);
    EXPECT_LT(now[3], 0);
    now[3] = NOT_SET;
    EXPECT_EQ(now, stops);
    std::vector<int32_t> tabs;
    for (size_t i = 0; i + 1 < stops.size(); ++i)
        tabs.push_back((stops[i] + cw / 2 - m) / cw);
    EXPECT_EQ(ints(x, ATTR_TAB_STOPS), tabs);
    // The resource copy keeps the widths for the next List made from it.
    const db_handle resource = _ui_krn_get_resource(x);
    ASSERT_NE(resource, DB_HANDLE_ERROR);
    EXPECT_EQ(ints(resource, ATTR_LIST_COLUMN_STOPS), stops);
}

TEST_F(ListTest, AColumnSetByWidthMovesItsStopOnly)
{
    const db_handle x = make_list("(x.Names \"a\") (x.TabStops 5 10)");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(set_labels(x, {u"a\tb"}), 0);
    ASSERT_EQ(set_ints(x, ATTR_LIST_COLUMN_STOPS, {40, 90, NOT_SET}), 0);
    // The last stop stretches (negative) until it is given a width; a
    // stretching stop is left where it is when earlier ones move.
    const struct {
        int32_t column, width;
        std::vector<int32_t> stops;
    } steps[] = {
        {0, 30, {30, 80}},
        // The same stop again and a column past the stops change nothing;
        // a width of 0 puts the stop on the previous one.
        {0, 30, {30, 80}},
        {3, 30, {30, 80}},
        {1, 0, {30, 30}},
        {2, 25, {30, 30, 55}},
        {0, 40, {40, 40, 65}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(list_set_column_stop(x, s.column, s.width, false, false), 0);
        std::vector<int32_t> now = ints(x, ATTR_LIST_COLUMN_STOPS);
        ASSERT_EQ(now.size(), 3u);
        if (s.stops.size() == 2) {
            EXPECT_LT(now[2], 0) << s.column << " " << s.width;
            now.pop_back();
        }
        EXPECT_EQ(now, s.stops) << s.column << " " << s.width;
    }
}

TEST_F(ListTest, HelpComesFromTheEntryOrTheDefault)
{
    const db_handle x = make_list("(x.Names \"a\" \"b\" \"c\") (x.HelpText \"default\") (x.GroupNames \"g\" \"h\") "
                                  "(x.GroupLabels \"G\" \"H\") (x.GroupItems \"b\" \"c\") (x.GroupHelpText \"group\" \"\")");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_attr_modify_str(x, ATTR_HELP_TEXT, u""), 0);
    ASSERT_EQ(list_sync_group_starts(x), 0);
    const struct {
        int32_t entry;
        int32_t result;
        const char16_t* help;
    } without_item_help[] = {
        {1, 1, u"default"}, {1, 0, u"default"}, {group_reference(0), 1, u"group"}, {group_reference(1), 1, u"default"},
        {NO_ENTRY, 0, u"default"},
    };
    for (const auto& c : without_item_help) {
        EXPECT_EQ(list_help_from_entry(x, c.entry), c.result) << c.entry;
        EXPECT_EQ(text_of(x, ATTR_HELP_TEXT), c.help) << c.entry;
    }
    std::vector<const char16_t*> helps = {u"first", nullptr, u"third"};
    ASSERT_EQ(_ui_attr_modify(x, ATTR_ITEM_HELP_TEXT, helps.data(), 3), 0);
    const struct {
        int32_t entry;
        int32_t result;
        const char16_t* help;
    } with_item_help[] = {
        {0, 1, u"first"}, {0, 1, u"first"}, {1, 1, u"default"}, {2, 1, u"third"},
    };
    for (const auto& c : with_item_help) {
        EXPECT_EQ(list_help_from_entry(x, c.entry), c.result) << c.entry;
        EXPECT_EQ(text_of(x, ATTR_HELP_TEXT), c.help) << c.entry;
    }
}

TEST_F(ListTest, ItsFrameComesFromTheStyleOnlyWhenDecorated)
{
    struct style_reset {
        ~style_reset() { _ui_style_set_queries(nullptr); }
    } reset;
    const std::string style = layout_fixture::load_named_style("framed", "[List]\nContentMargins = 1, 2, 3, 4\n");
    ASSERT_FALSE(style.empty());
    const struct {
        int32_t decorated;
        std::vector<int32_t> widths;
    } cases[] = {{1, {1, 2, 3, 4}}, {0, {0, 0, 0, 0}}};
    const char* devices[] = {"D0", "D1"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const db_handle x = make_list("(x.Names \"a\") (x.Style \"" + style + "\") (x.Decorated " +
                                          std::to_string(cases[i].decorated) + ")",
                                      devices[i]);
        ASSERT_NE(x, DB_HANDLE_ERROR);
        const int32_t sides[] = {ATTR_LEFT_DECOR, ATTR_TOP_DECOR, ATTR_RIGHT_DECOR, ATTR_BOTTOM_DECOR};
        for (int32_t side : sides)
            ASSERT_EQ(set(x, side, 99), 0);
        ASSERT_EQ(set(x, ATTR_LIST_INNER_SHADOW, 3), 0);
        EXPECT_EQ(list_create_instance(DB_HANDLE_ERROR, x, "x"), 0);
        std::vector<int32_t> widths;
        for (int32_t side : sides)
            widths.push_back(attr(x, side));
        EXPECT_EQ(widths, cases[i].widths) << i;
        EXPECT_EQ(attr(x, ATTR_LIST_INNER_SHADOW), 0);
    }
}

// A column's SortArrow is checked as the attribute is: a value outside
// none, ascending and descending is refused with the kernel's message and
// keeps the arrows; a List without a header keeps none and answers 0.
TEST_F(ListTest, ASortArrowIsValidatedBeforeItIsKept)
{
    const struct {
        const char* what;
        const char* resources;
        const char16_t* header;
        int32_t value;
        int answer;
        std::vector<int32_t> arrows;
    } cases[] = {
        {"descending on a header", "(x.ListType 1)", u"A\tB\tC", 2, 0, {0, 2, 0}},
        {"an unknown arrow on a header", "(x.ListType 1)", u"A\tB\tC", 7, -1, {0, 0, 0}},
        {"ascending without a header", "", u"", 1, 0, {}},
        {"an unknown arrow without a header", "", u"", -3, -1, {}},
    };
    int32_t made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const db_handle x = make_list(std::string("(x.Names \"a\") ") + c.resources, ("S" + std::to_string(made++)).c_str());
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_attr_modify_str(x, ATTR_COLUMN_LABEL, c.header), 0);
        ASSERT_EQ(list_compute_column_stops(x, false), 0);
        const ui_attr_slot slots[] = {ATTR_SORT_ARROW, c.value, 0};
        testing::internal::CaptureStderr();
        EXPECT_EQ(list_column_vmodify(x, 1, slots), c.answer);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ints(x, ATTR_LIST_COLUMN_ARROWS), c.arrows);
        EXPECT_EQ(printed.find("SortArrow") != std::string::npos, c.answer != 0) << printed;
    }
}
