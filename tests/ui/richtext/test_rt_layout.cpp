// Flow and table layout of rich text over the no-graphics text row, where
// every character is 10 pixels wide and a line of text 10 high (ascent 8).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/richtext/internal/rt_engine.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/xar.h"

namespace {

struct RichLayoutTest : GraphicsTest {
    ui_html_params params{};
    rt_box* document = nullptr;

    void SetUp() override
    {
        GraphicsTest::SetUp();
        graphics_reset_fonts(root);
        (void)_ui_krn_font_add("Arial", UI_FONT_ANY_STYLE, 0, nullptr);
        params.zoom = 100;
        params.style_id = params.style_part = params.style_state = -1;
        params.text_color = params.background_color = params.link_color = -1;
        params.base_font = static_cast<int32_t>(UI_FONT_NONE);
        params.face = "Arial";
        params.size = 12;
        params.size_index = 7;
    }
    void TearDown() override
    {
        _ui_html_document_free(&document, 0);
        GraphicsTest::TearDown();
    }
    // Parses, lays out for width and places at (0, 0).
    rt_box* lay_out(const char* html, int32_t width)
    {
        _ui_html_document_free(&document, 0);
        document = _ui_html_parse(html, &params);
        _ui_html_layout(document, width);
        ui_rect rect{0, 0, width < 0 ? 0 : width, 0};
        _ui_html_get_extent(document, &rect);
        return document;
    }
};

void layout_collect(rt_box* box, int32_t kind, std::vector<rt_box*>* out)
{
    if (box->kind == kind)
        out->push_back(box);
    for (int32_t i = 0; i < _ui_html_child_count(box); ++i)
        layout_collect(box->children[i], kind, out);
}

std::vector<rt_box*> layout_all(rt_box* box, int32_t kind)
{
    std::vector<rt_box*> out;
    layout_collect(box, kind, &out);
    return out;
}

TEST_F(RichLayoutTest, MarginsAndNaturalWidth)
{
    params.margins[0] = params.margins[1] = params.margins[2] = params.margins[3] = -1;
    document = _ui_html_parse("<html><body></body>", &params);
    _ui_html_layout(document, 300);
    EXPECT_EQ(document->width, 20);
    EXPECT_EQ(document->height, 20);
    for (int32_t& margin : params.margins)
        margin = 0;
    lay_out("<html>aaa bbb ccc ddd", -1);
    EXPECT_EQ(document->width, 150);
    EXPECT_EQ(document->height, 10);
    lay_out("<html>aaa bbb ccc ddd", 75);
    const std::vector<rt_box*> texts = layout_all(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->fragment_count, 2); // "aaa bbb " and "ccc ddd"
    EXPECT_EQ(texts[0]->fragments[0].width, 70);
    EXPECT_EQ(document->height, 20);
}

// With a style, part and state the style manager measures the text.
TEST_F(RichLayoutTest, AStyleReferenceMeasuresThroughTheStyle)
{
    ui_style_queries style{};
    style.size = sizeof style;
    style.measure_text = [](int32_t id, int32_t part, int32_t, const char16_t*, int32_t length, int32_t,
                            ui_size* out) {
        if (id != 4 || part != 2)
            return -1;
        *out = ui_size{7 * length, 9};
        return 0;
    };
    _ui_style_set_queries(&style);
    for (int32_t& margin : params.margins)
        margin = 0;
    params.style_id = 4;
    params.style_part = 2;
    params.style_state = 0;
    lay_out("<html>aaa bbb", -1);
    EXPECT_EQ(document->width, 49);
    lay_out("<html>aaa bbb", 35);
    EXPECT_EQ(layout_all(document, RT_TEXT)[0]->fragment_count, 2);
    // Without a state the plain measuring of 10 pixels a character holds.
    params.style_state = -1;
    lay_out("<html>aaa bbb", -1);
    EXPECT_EQ(document->width, 70);
    _ui_style_set_queries(nullptr);
}

TEST_F(RichLayoutTest, ALongWordTakesALineOfItsOwnAsWideAsTheRoom)
{
    lay_out("<html>ab abcdefghij cd", 50);
    const std::vector<rt_box*> texts = layout_all(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(texts[0]->fragment_count, 3);
    EXPECT_EQ(texts[0]->fragments[1].width, 50);
    EXPECT_EQ(texts[0]->fragments[1].x, 0);
    EXPECT_EQ(texts[0]->fragments[2].y - texts[0]->fragments[1].y, 10);
    EXPECT_EQ(document->height, 30);
}

TEST_F(RichLayoutTest, LineBreaksAddALineOnlyAtALineStart)
{
    const struct {
        const char* html;
        int32_t height;
    } cases[] = {{"<html>a<br>b", 20}, {"<html>a<br><br>b", 30}, {"<html><br>b", 20}};
    for (const auto& c : cases) {
        lay_out(c.html, 200);
        EXPECT_EQ(document->height, c.height) << c.html;
    }
}

TEST_F(RichLayoutTest, ALeftImageIndentsTheLinesBesideIt)
{
    lay_out("<html><img align=left width=30 height=20>aaaa bbbb cccc", 80);
    std::vector<rt_box*> texts = layout_all(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(texts[0]->fragment_count, 3);
    EXPECT_EQ(texts[0]->fragments[0].x, 30);
    EXPECT_EQ(texts[0]->fragments[1].x, 30);
    EXPECT_EQ(texts[0]->fragments[2].x, 0);
    EXPECT_EQ(layout_all(document, RT_IMAGE)[0]->x, 0);
    // A clearing break moves what follows below the image.
    lay_out("<html><img align=left width=30 height=20>a<br clear=all>b", 80);
    texts = layout_all(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->x, 30);
    EXPECT_EQ(texts[1]->x, 0);
    EXPECT_GE(texts[1]->y, 20);
}

TEST_F(RichLayoutTest, NestedListsIndentFortyEach)
{
    lay_out("<html><ul><li>a<ul><li>b</ul></ul><blockquote>q</blockquote>", 300);
    const std::vector<rt_box*> texts = layout_all(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->x, 40);
    EXPECT_EQ(texts[1]->x, 80);
    EXPECT_EQ(texts[2]->x, 40);
}

TEST_F(RichLayoutTest, AlignedBlocksShiftTheirLines)
{
    lay_out("<html>x<p align=center>ab</p><p align=right>abcd</p>", 100);
    const std::vector<rt_box*> texts = layout_all(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1]->x, 40);
    EXPECT_EQ(texts[2]->x, 60);
}

// A line mixing right-to-left text with other boxes is shown in display
// order: a stretch across two text boxes swaps them, and an image stands
// for one left-to-right letter that splits the stretches.
TEST_F(RichLayoutTest, MixedRightToLeftLinesAreReordered)
{
    if (btk_unicode_enabled() == 0)
        GTEST_SKIP() << "display order needs Unicode";
    params.encoding = 1;
    struct Piece {
        std::u16string text;
        int32_t x;
    };
    const auto pieces_of = [](const rt_box* box) {
        std::vector<Piece> out;
        for (int32_t p = 0; p < xar_count(&box->pieces); ++p)
            out.push_back({std::u16string(box->pieces[p].text, static_cast<size_t>(box->pieces[p].length)),
                           box->pieces[p].rect.x});
        return out;
    };
    lay_out("<html><b>\u05d0\u05d1</b>\u05d2\u05d3<img width=10 height=10>", 300);
    std::vector<rt_box*> texts = layout_all(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    std::vector<Piece> first = pieces_of(texts[0]);
    std::vector<Piece> second = pieces_of(texts[1]);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].text, u"\u05d3\u05d2");
    EXPECT_EQ(second[0].x, 0);
    EXPECT_EQ(first[0].text, u"\u05d1\u05d0");
    EXPECT_EQ(first[0].x, 20);
    EXPECT_EQ(layout_all(document, RT_IMAGE)[0]->x, 40);
    EXPECT_EQ(_ui_html_hit_test(document, 5, texts[1]->y + 1), texts[1]) << "points find the moved text";

    lay_out("<html>\u05d0\u05d1<img width=10 height=10>\u05d2\u05d3", 300);
    texts = layout_all(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    first = pieces_of(texts[0]);
    second = pieces_of(texts[1]);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].text, u"\u05d1\u05d0");
    EXPECT_EQ(first[0].x, 0);
    EXPECT_EQ(layout_all(document, RT_IMAGE)[0]->x, 20);
    EXPECT_EQ(second[0].text, u"\u05d3\u05d2");
    EXPECT_EQ(second[0].x, 30);

    // Left-to-right lines keep their boxes and get no pieces.
    lay_out("<html><b>ab</b>cd<img width=10 height=10>", 300);
    for (const rt_box* text : layout_all(document, RT_TEXT))
        EXPECT_EQ(text->pieces, nullptr);
}

TEST_F(RichLayoutTest, TableColumns)
{
    // A spanning cell's minimum spreads by the columns' free room.
    lay_out("<html><table><tr><td colspan=2>aaaaaaaaaa</td></tr><tr><td>a b</td><td>c d e f</td></tr></table>", 60);
    rt_box* table = layout_all(document, RT_TABLE)[0];
    ASSERT_EQ(table->column_count, 2);
    EXPECT_EQ(table->column_widths[0], 31);
    EXPECT_EQ(table->column_widths[1], 69);
    // A cell spanning two rows pushes the next row's first cell right.
    lay_out("<html><table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>", 300);
    std::vector<rt_box*> cells = layout_all(document, RT_CELL);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[2]->column, 1);
    EXPECT_EQ(cells[2]->x, cells[1]->x);
    // Two halves beside an automatic column are scaled to 49.5 % each.
    lay_out("<html><table><tr><td width=50%>a</td><td width=50%>b</td><td>c</td></tr></table>", -1);
    table = layout_all(document, RT_TABLE)[0];
    ASSERT_EQ(table->column_count, 3);
    const double total = table->column_widths[0] + table->column_widths[1] + table->column_widths[2];
    EXPECT_EQ(table->column_widths[0], table->column_widths[1]);
    EXPECT_DOUBLE_EQ(table->column_widths[0] / total, 0.495);
}

TEST_F(RichLayoutTest, CellsAlignTheirContentVertically)
{
    lay_out("<html><table cellpadding=0><tr><td height=50>x</td><td>y</td><td valign=baseline>z</td>"
            "<td valign=top>w</td></tr></table>",
            300);
    const std::vector<rt_box*> cells = layout_all(document, RT_CELL);
    const std::vector<rt_box*> texts = layout_all(document, RT_TEXT);
    ASSERT_EQ(cells.size(), 4u);
    ASSERT_EQ(texts.size(), 4u);
    const int32_t height = cells[1]->height;
    EXPECT_EQ(height, 50);
    EXPECT_EQ(texts[1]->y - cells[1]->y, 20);
    EXPECT_EQ(texts[2]->y + 10, cells[2]->y + 50);
    EXPECT_EQ(texts[3]->y, cells[3]->y);
}

// The children a band of heights can show, as the placement records them:
// each child before the range ends above the band, each after it starts
// at the band's bottom or below, and the range's first and last children
// reach into it. Lines hold boxes at different depths, a float stands
// aside, a table holds rows of different heights; the second width moves
// every box again.
TEST_F(RichLayoutTest, TheChildrenABandCanShowFollowThePlacement)
{
    const char* const html = "<html>aaaa <img width=10 height=40> bbbb<sup>x</sup> cccc dddd eeee ffff "
                             "<img align=left width=30 height=50>gggg hhhh iiii<br>jjjj"
                             "<table border=1><tr><td>k</td></tr><tr><td>l<br>m<br>n</td></tr><tr><td>o</td></tr>"
                             "<tr><td>p</td></tr></table>qqqq rrrr";
    for (int32_t width : {300, 90}) {
        lay_out(html, width);
        std::vector<rt_box*> boxes{document};
        layout_collect(document, RT_TABLE, &boxes);
        ASSERT_EQ(boxes.size(), 2u);
        for (const rt_box* box : boxes) {
            const int32_t count = _ui_html_child_count(box);
            ASSERT_GE(count, 4);
            for (int32_t top = box->y - 6; top <= box->y + box->height + 6; top += 3) {
                const int32_t bottom = top + 17;
                SCOPED_TRACE("width " + std::to_string(width) + ", kind " + std::to_string(box->kind) + ", band " +
                             std::to_string(top) + " to " + std::to_string(bottom));
                int32_t first = -1;
                int32_t end = -1;
                _ui_html_children_between(box, top, bottom, &first, &end);
                ASSERT_LE(0, first);
                ASSERT_LE(first, end);
                ASSERT_LE(end, count);
                for (int32_t i = 0; i < first; ++i)
                    EXPECT_LT(box->children[i]->y + box->children[i]->height, top) << "child " << i;
                for (int32_t i = end; i < count; ++i)
                    EXPECT_GE(box->children[i]->y, bottom) << "child " << i;
                if (first < end) {
                    EXPECT_GE(box->children[first]->y + box->children[first]->height, top);
                    EXPECT_LT(box->children[end - 1]->y, bottom);
                }
            }
        }
    }
    // Children taken away since the placement: every child is given.
    lay_out(html, 300);
    _ui_html_remove_children(document, 0, 1);
    int32_t first = -1;
    int32_t end = -1;
    _ui_html_children_between(document, document->y + document->height, document->y + document->height + 10,
                              &first, &end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, _ui_html_child_count(document));
}

TEST_F(RichLayoutTest, SelectionPointsByCharactersAndWords)
{
    lay_out("<html>hello world, again", 400);
    rt_box* text = layout_all(document, RT_TEXT)[0];
    EXPECT_EQ(_ui_html_select_box_at(document, text->x + 75, text->y + 3), text);
    EXPECT_EQ(_ui_html_select_box_at(document, 399, 100), nullptr);
    // A double click in "world" selects the word.
    EXPECT_EQ(_ui_html_select_at(text, text->x + 84, text->y + 3, 1 | 2), text);
    int32_t anchor = 0;
    int32_t focus = 0;
    (void)_ui_html_get_selection(text, &anchor, &focus);
    EXPECT_EQ(anchor, 6);
    EXPECT_EQ(focus, 11);
    // Extending by words backwards stops at word starts.
    EXPECT_EQ(_ui_html_select_at(text, text->x + 23, text->y + 3, 2), text);
    (void)_ui_html_get_selection(text, &anchor, &focus);
    EXPECT_EQ(focus, 0);
    (void)_ui_html_select_at(text, text->x + 31, text->y + 3, 1);
    (void)_ui_html_get_selection(text, &anchor, &focus);
    EXPECT_EQ(anchor, 3);
    EXPECT_EQ(focus, 3);
    // A point in the right half of a container selects in its last box.
    EXPECT_EQ(_ui_html_select_at(document, document->width - 1, 1, 1), text);
    (void)_ui_html_get_selection(text, &anchor, &focus);
    EXPECT_EQ(focus, 0x7FFFFFFF);
}

} // namespace
