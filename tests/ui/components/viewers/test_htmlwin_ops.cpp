// What an application reads and runs on an HTMLWindow at display kind 0:
// the attributes that cannot be set, the computed inquires, the named
// focus item, replacing part of the text, the selected text and its
// null-pointer report, the items by index and name with their rectangle,
// and WideString rebuilding the document even with the same text.
#include <string>
#include <vector>

#include "tests/ui/components/viewers/htmlwin_fixture.h"
#include "ui/database/ui_attr.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/memmgr.h"

namespace htmlwin_tests {

namespace {

int run_op(db_handle made, int32_t operation, std::initializer_list<ui_attr_slot> arguments)
{
    std::vector<ui_attr_slot> list(arguments);
    // The operation reads its arguments as a list ended by 0, which is added here. Operations that
    // take attribute and pointer pairs get a 0 from the caller as well, to end the pairs.
    list.push_back(0);
    return _ui_krn_do_operation(made, operation, list.data());
}

std::string string_of(db_handle made)
{
    // No text and an empty text both come back as "", so callers need no check for null.
    const char* text = text_or_null(made, ATTR_STRING);
    return text != nullptr ? text : "";
}

} // namespace

TEST_F(HtmlWindowTest, ComputedAttributesCannotBeSet)
{
    const db_handle x = window("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    for (int32_t attribute : {int32_t{ATTR_VALUE}, int32_t{ATTR_RICH_VALUE}, int32_t{ATTR_RICH_TEXT}, int32_t{ATTR_NAME},
                              int32_t{ATTR_LINK}}) {
        SCOPED_TRACE(attribute);
        testing::internal::CaptureStderr();
        // RichText is an integer attribute and gets its value as integer data; the others take a
        // string. A value of the wrong kind could fail for another reason than the one tested.
        const int result = _ui_krn_class_modify(x, attribute, attribute == ATTR_RICH_TEXT ? db_int_data(1) : "v", 1);
        const std::string reports = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1);
        EXPECT_NE(reports.find("Cannot modify "), std::string::npos) << reports;
        EXPECT_NE(reports.find(" on HTMLWindow: "), std::string::npos) << reports;
    }
    // The refused changes must leave no trace: the "v" offered for the link is not stored.
    EXPECT_STREQ(text_or_null(x, ATTR_LINK), "");
}

TEST_F(HtmlWindowTest, InquiresAnswerTheComputedValues)
{
    const db_handle x = window("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    int32_t rich = 0;
    ASSERT_EQ(_ui_krn_class_inquire(x, ATTR_RICH_TEXT, &rich, nullptr), 0);
    EXPECT_EQ(rich, 2);
    char* visible = nullptr;
    // String results are handed over as allocated copies that the caller releases with freemem.
    // Even without a value the result is an empty string and not null.
    ASSERT_EQ(_ui_krn_class_inquire(x, ATTR_ITEM_VISIBLE, &visible, nullptr), 0);
    ASSERT_NE(visible, nullptr);
    EXPECT_STREQ(visible, "");
    freemem(visible);
    char16_t* value = nullptr;
    ASSERT_EQ(_ui_krn_class_inquire(x, ATTR_VALUE, &value, nullptr), 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[0], 0);
    freemem(value);
}

TEST_F(HtmlWindowTest, FocusNamesAnItemAndAnUnknownNameFails)
{
    const db_handle x = window("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    // The markup names its item "Top" while the tests ask for other spellings, which shows both
    // how names are compared and which spelling is given back.
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML><a name=\"Top\">top</a><p>text <a href=\"#top\">up</a>", 1),
              0);
    // An unknown name and an empty one are both refused, and neither moves the focus item from -1.
    EXPECT_EQ(_ui_krn_class_modify(x, ATTR_FOCUS, "nowhere", 1), -1);
    EXPECT_EQ(_ui_krn_class_modify(x, ATTR_FOCUS, "", 1), -1);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), -1);
    // Names match in any case.
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_FOCUS, "TOP", 1), 0);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), find_item(x, "top"));
    char* focus = nullptr;
    ASSERT_EQ(_ui_krn_class_inquire(x, ATTR_FOCUS, &focus, nullptr), 0);
    // The inquire answers with the name as the document has it, not as "TOP", with which it was
    // set.
    EXPECT_STREQ(focus, "Top");
    freemem(focus);
}

TEST_F(HtmlWindowTest, ReplaceTextKeepsTheStartAndAppends)
{
    // The text is 0123456789 and the end is not part of the range. An end of -1 means the end of
    // the text, so 5 and -1 keep 01234. A start of 50 is cut to the length 10 and appends. The
    // points 7 and 2 are put in order, so characters 2 to 6 make way for "-". A start of -3
    // becomes 0, and with the end at 0 nothing is removed.
    struct {
        int32_t start;
        int32_t end;
        const char16_t* text;
        const char* expected;
    } const cases[] = {
        {5, -1, u"xy", "01234xy"},
        {50, 60, u"xy", "0123456789xy"},
        {7, 2, u"-", "01-789"},
        {-3, 0, u"<", "<0123456789"},
    };
    int device = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const db_handle x = window("", "D" + std::to_string(++device));
        ASSERT_NE(x, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "0123456789", 1), 0);
        EXPECT_EQ(run_op(x, OP_REPLACE_TEXT, {c.start, c.end, reinterpret_cast<intptr_t>(c.text)}), 0);
        EXPECT_EQ(string_of(x), c.expected);
        // The encoding changes with the replacement, although the text was first set through
        // String. It is the value that WideString leaves too.
        EXPECT_EQ(attr(x, ATTR_HTML_ENCODING), 1);
    }
}

TEST_F(HtmlWindowTest, GetSelectionReportsANullPointer)
{
    const db_handle x = window("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    testing::internal::CaptureStderr();
    // The only argument is the address for the result, so 0 here is the null pointer and is
    // reported, not written through.
    EXPECT_EQ(run_op(x, OP_GET_SELECTION, {0}), -1);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_NE(reports.find("htmlwin_do_operation - NULL pointer to store selected text: "), std::string::npos)
        << reports;
    // With a real address and nothing selected the operation succeeds. The caller gets an empty
    // string that still has to be freed.
    char16_t* text = nullptr;
    EXPECT_EQ(run_op(x, OP_GET_SELECTION, {reinterpret_cast<intptr_t>(&text)}), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 0);
    freemem(text);
}

TEST_F(HtmlWindowTest, TheSelectedTextRunsFromTheAnchorToTheCaret)
{
    const db_handle x = window("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML>alpha beta", 1), 0);
    // The document is asked for before its boxes are listed, as setting a text does not by itself
    // leave a display tree.
    ASSERT_NE(document_of(x), nullptr);
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(x, &boxes);
    // Boxes without text answer null and are passed over. The loop ends at the first that has
    // some.
    int32_t text_item = -1;
    for (int32_t i = 0; i < count && text_item < 0; ++i)
        if (_ui_html_box_text(boxes[i]) != nullptr)
            text_item = i;
    ASSERT_GE(text_item, 0);
    // The offsets are kept in the box, while the anchor and caret attributes hold the index of the
    // item, so a selection needs all three. The end is not included: in "alpha beta" 2 and 8
    // select the six characters "pha be".
    _ui_html_set_selection(boxes[text_item], 2, 8);
    set(x, ATTR_HTML_SEL_ANCHOR_POS, text_item);
    set(x, ATTR_HTML_CARET_POS, text_item);
    const std::u16string whole = _ui_html_box_text(boxes[text_item]);
    EXPECT_EQ(selected_text(x), whole.substr(2, 6));
    // Both points in one place: nothing.
    _ui_html_set_selection(boxes[text_item], 3, 3);
    EXPECT_EQ(selected_text(x), u"");
}

TEST_F(HtmlWindowTest, ItemsOutsideTheListFailAndAnUnmanagedRectangleIsEmpty)
{
    // The last argument leaves the window unmanaged, which is the state in which the rectangle has
    // to come back empty.
    const db_handle x = window("", "D", false);
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML><a name=\"n\">named</a>", 1), 0);
    ASSERT_NE(document_of(x), nullptr);
    const int32_t count = display_list(x, nullptr);
    ASSERT_GT(count, 0);
    int32_t index = -1;
    // Indexes start at 0, so count is the first one past the list, and -1 is the first one before
    // it.
    EXPECT_EQ(run_op(x, OP_ITEM_INDEX_INQUIRE, {count, ATTR_INDEX, reinterpret_cast<intptr_t>(&index), 0}), -1);
    EXPECT_EQ(run_op(x, OP_ITEM_INDEX_INQUIRE, {-1, ATTR_INDEX, reinterpret_cast<intptr_t>(&index), 0}), -1);
    EXPECT_EQ(run_op(x, OP_ITEM_INQUIRE, {reinterpret_cast<intptr_t>("none"), ATTR_INDEX,
                                           reinterpret_cast<intptr_t>(&index), 0}),
              -1);
    // The nines make sure that the zeros checked below were written by the call and were not there
    // before.
    ui_rect rect = {9, 9, 9, 9};
    char* name = nullptr;
    // The name comes first, then pairs of an attribute and the address for its value, ended by 0.
    // One call can thus fill several values of different types.
    ASSERT_EQ(run_op(x, OP_ITEM_INQUIRE, {reinterpret_cast<intptr_t>("N"), ATTR_INDEX,
                                           reinterpret_cast<intptr_t>(&index), ATTR_RECTANGLE,
                                           reinterpret_cast<intptr_t>(&rect), ATTR_NAME,
                                           reinterpret_cast<intptr_t>(&name), 0}),
              0);
    EXPECT_EQ(index, find_item(x, "n"));
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(rect.width, 0);
    EXPECT_STREQ(name, "n");
    freemem(name);
}

TEST_F(HtmlWindowTest, WideStringRebuildsTheDocumentEvenWithTheSameText)
{
    const db_handle x = window("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_WIDE_STRING, u"<HTML>caf\u00e9", 1), 0);
    EXPECT_EQ(attr(x, ATTR_HTML_ENCODING), 1);
    char16_t* wide = nullptr;
    ASSERT_EQ(_ui_krn_class_inquire(x, ATTR_WIDE_STRING, &wide, nullptr), 0);
    EXPECT_EQ(std::u16string(wide), u"<HTML>caf\u00e9");
    freemem(wide);
    ASSERT_NE(document_of(x), nullptr);
    // A selection in the document is cleared by the rebuild.
    set(x, ATTR_HTML_CARET_POS, 1);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_WIDE_STRING, u"<HTML>caf\u00e9", 1), 0);
    EXPECT_EQ(attr(x, ATTR_HTML_CARET_POS), 0);
    // The old tree is dropped at once and no new one is made yet; it is built when the document is
    // next asked for.
    EXPECT_EQ(_ui_attr_retrieve_ptr(x, ATTR_HTML_DISPLAY_TREE), nullptr);
}

} // namespace htmlwin_tests

namespace htmlwin_tests {

TEST_F(HtmlWindowTest, AfterAShorterTextTheOldSelectionCountsAsNone)
{
    const db_handle x = window("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML><p>one</p><p>two</p><p>three</p><p>four five six</p>", 1),
              0);
    ASSERT_NE(document_of(x), nullptr);
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(x, &boxes);
    int32_t last_text = -1;
    // This loop runs to the end on purpose, as the last text box has the highest index and is the
    // most certain to lie outside the short document.
    for (int32_t i = 0; i < count; ++i)
        if (_ui_html_box_text(boxes[i]) != nullptr)
            last_text = i;
    ASSERT_GT(last_text, 2);
    _ui_html_set_selection(boxes[last_text], 1, 4);
    set(x, ATTR_HTML_SEL_ANCHOR_POS, last_text);
    set(x, ATTR_HTML_CARET_POS, last_text);
    set(x, ATTR_FOCUS_ITEM, last_text);
    ASSERT_FALSE(selected_text(x).empty());
    // The whole text replaced by a short one keeps the indexes.
    const char16_t* shorter = u"<HTML>x";
    ASSERT_EQ(run_op(x, OP_REPLACE_TEXT, {0, -1, reinterpret_cast<intptr_t>(shorter)}), 0);
    // Unlike a change of String or WideString, replacing text leaves the indexes alone. They now
    // point past the end of the new list, and whatever reads them must allow for that.
    ASSERT_EQ(attr(x, ATTR_HTML_CARET_POS), last_text);
    char16_t* value = nullptr;
    // The inquire has to bring out the new document and find that the old selection no longer
    // applies. It answers with an empty string and does not reach for a box that is gone.
    ASSERT_EQ(_ui_krn_class_inquire(x, ATTR_VALUE, &value, nullptr), 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[0], 0);
    freemem(value);
    EXPECT_LT(display_list(x, nullptr), last_text);
    // By now the stale indexes have been put back to their resting values: 0 for both ends of the
    // selection and -1 for the focus item.
    EXPECT_EQ(attr(x, ATTR_HTML_SEL_ANCHOR_POS), 0);
    EXPECT_EQ(attr(x, ATTR_HTML_CARET_POS), 0);
    EXPECT_EQ(attr(x, ATTR_FOCUS_ITEM), -1);
    char* focus = nullptr;
    ASSERT_EQ(_ui_krn_class_inquire(x, ATTR_FOCUS, &focus, nullptr), 0);
    EXPECT_STREQ(focus, "");
    freemem(focus);
}

} // namespace htmlwin_tests

namespace htmlwin_tests {

TEST_F(HtmlWindowTest, TheItemUnderAPointIsNamed)
{
    const db_handle x = window("");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_class_modify(x, ATTR_STRING, "<HTML><a name=\"first\">first words here</a>", 1), 0);
    set(x, ATTR_HTML_WIDTH, 300);
    // The width is set by hand and the layout run directly, so that the boxes have rectangles
    // without the window being shown.
    layout_document(x);
    ASSERT_GT(attr(x, ATTR_HTML_MAX_HEIGHT), 0);
    const int32_t item = find_item(x, "first");
    ASSERT_GE(item, 0);
    rt_box* const* boxes = nullptr;
    (void)display_list(x, &boxes);
    ui_rect rect{};
    ASSERT_EQ(_ui_html_box_rect(boxes[item], &rect), 0);
    // The operation takes a point in window coordinates, so the content's origin is added to the
    // box's place in the document. Nothing has been scrolled, so no scroll position is taken off.
    // One pixel in and half the height down keep the point off the edges.
    const ui_point inside = {rect.x + attr(x, ATTR_HTML_X) + 1, rect.y + attr(x, ATTR_HTML_Y) + rect.height / 2};
    char* name = nullptr;
    EXPECT_EQ(run_op(x, OP_GET_ITEM_FROM_POSITION,
                     {reinterpret_cast<intptr_t>(&inside), reinterpret_cast<intptr_t>(&name)}),
              0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "first");
    freemem(name);
    const ui_point outside = {5000, 5000};
    // A point over no item fails with -1, so a caller must look at the result before using the
    // name.
    EXPECT_EQ(run_op(x, OP_GET_ITEM_FROM_POSITION,
                     {reinterpret_cast<intptr_t>(&outside), reinterpret_cast<intptr_t>(&name)}),
              -1);
}

} // namespace htmlwin_tests
