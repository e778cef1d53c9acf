// Drawing rich text into memory contexts of the Windows drawing row: the
// few pixels that show backgrounds, selections, truncation, edges and
// list markers; and the boxes under points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/graphics/drawing_fixture.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/richtext/internal/rt_engine.h"
#include "ui/richtext/rt_html.h"

namespace {

struct RichDrawTest : DrawingTest {
    ui_gfx gfx{};
    ui_html_params params{};
    rt_box* document = nullptr;

    void SetUp() override
    {
        if (!have_display())
            GTEST_SKIP() << "no X display";
        DrawingTest::SetUp();
        graphics_reset_fonts(root);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(_ui_font_init(), 0);
        params.zoom = 100;
        params.style_id = params.style_part = params.style_state = -1;
        params.text_color = params.background_color = params.link_color = -1;
        params.base_font = static_cast<int32_t>(UI_FONT_NONE);
        params.face = "DejaVu Sans";
        params.size = 10;
        params.size_index = 7;
    }
    void TearDown() override
    {
        if (!have_display())
            return;
        _ui_html_document_free(&document, 0);
        if (gfx.native != nullptr)
            (void)_ui_gfx_close_memory(&gfx);
        (void)_ui_font_close();
        DrawingTest::TearDown();
    }
    // Lays the markup out for width, opens a white canvas and draws it.
    int draw_on_canvas(const char* html, int32_t width, int32_t height, int32_t start = -1, int32_t end = -1)
    {
        _ui_html_document_free(&document, 0);
        document = _ui_html_parse(html, &params);
        _ui_html_layout(document, width);
        ui_rect rect{0, 0, width, height};
        _ui_html_get_extent(document, &rect);
        open(&gfx, 24, width, height);
        paint(gfx, 0xFFFFFFFF);
        (void)_ui_gfx_set_fg_color(&gfx, 0x01000000);
        const ui_rect clip{0, 0, width, height};
        (void)_ui_html_number_boxes(document, nullptr);
        return _ui_html_draw(&gfx, document, &clip, nullptr, start, end);
    }
    static uint32_t rgb_of(int32_t index)
    {
        uint32_t rgb = 0;
        (void)_ui_color_get_rgb(index, &rgb);
        return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    }
    // Pixels other than white inside the rectangle.
    int inked(int32_t x, int32_t y, int32_t width, int32_t height) const
    {
        int count = 0;
        for (int32_t row = y; row < y + height; ++row)
            for (int32_t column = x; column < x + width; ++column)
                count += (pixel(gfx, column, row) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
        return count;
    }
};

std::vector<rt_box*> draw_boxes(rt_box* box, int32_t kind)
{
    std::vector<rt_box*> out;
    if (box->kind == kind)
        out.push_back(box);
    for (int32_t i = 0; i < _ui_html_child_count(box); ++i) {
        const std::vector<rt_box*> more = draw_boxes(box->children[i], kind);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

TEST_F(RichDrawTest, ContextsThatDoNotDrawAreRefused)
{
    document = _ui_html_parse("<html>x", &params);
    const ui_rect clip{0, 0, 10, 10};
    EXPECT_EQ(_ui_html_draw(nullptr, document, &clip, nullptr, -1, -1), -1);
    ui_gfx none{};
    EXPECT_EQ(_ui_html_draw(&none, document, &clip, nullptr, -1, -1), -1);
}

TEST_F(RichDrawTest, BackgroundsEdgesAndMarkers)
{
    ASSERT_EQ(draw_on_canvas("<html><body bgcolor=#00ff00 leftmargin=30 topmargin=4>"
                             "<table border=1 cellspacing=0><tr><td bgcolor=red>x</td></tr></table>"
                             "<ul><li>item</ul>",
                             120, 80),
              0);
    EXPECT_EQ(pixel(gfx, 1, 1) & 0xFFFFFF, 0x00FF00u);
    const rt_box* table = draw_boxes(document, RT_TABLE)[0];
    const rt_box* cell = draw_boxes(document, RT_CELL)[0];
    EXPECT_EQ(pixel(gfx, table->x, table->y + 2) & 0xFFFFFF, rgb_of(17)); // light edge on the left
    EXPECT_EQ(pixel(gfx, table->x + table->width - 1, table->y + 2) & 0xFFFFFF, rgb_of(18));
    EXPECT_EQ(pixel(gfx, cell->x + cell->width - 2, cell->y + cell->height - 2) & 0xFFFFFF, 0xFF0000u);
    const rt_box* item = draw_boxes(document, RT_LIST_ITEM)[0];
    EXPECT_NE(pixel(gfx, item->x - 14, item->y + 8) & 0xFFFFFF, 0x00FF00u); // the disc
}

TEST_F(RichDrawTest, SelectionPaintsTheSelectionColours)
{
    ASSERT_EQ(draw_on_canvas("<html><body leftmargin=0 topmargin=0>one two", 100, 20), 0);
    const rt_box* text = draw_boxes(document, RT_TEXT)[0];
    _ui_html_set_selection(const_cast<rt_box*>(text), 0, 100);
    (void)_ui_gfx_close_memory(&gfx);
    gfx = ui_gfx{};
    open(&gfx, 24, 100, 20);
    paint(gfx, 0xFFFFFFFF);
    const ui_rect clip{0, 0, 100, 20};
    ASSERT_EQ(_ui_html_draw(&gfx, document, &clip, nullptr, text->serial, text->serial), 0);
    EXPECT_EQ(pixel(gfx, text->x + 1, text->y + 1) & 0xFFFFFF, rgb_of(26));
    int selected_ink = 0;
    for (int32_t x = text->x; x < text->x + text->width; ++x)
        for (int32_t y = text->y; y < text->y + text->height; ++y)
            selected_ink += (pixel(gfx, x, y) & 0xFFFFFF) == rgb_of(27) ? 1 : 0;
    EXPECT_GT(selected_ink, 0);
}

TEST_F(RichDrawTest, TruncatedTextStopsTheDrawing)
{
    params.run_flags = RT_RUN_TRUNCATE;
    ASSERT_EQ(draw_on_canvas("<html><body leftmargin=0 topmargin=0><nobr>aaaaaaaaaaaaaaaaaaaaaaaa</nobr><br>bbbb",
                             60, 40),
              0);
    const std::vector<rt_box*> texts = draw_boxes(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_GT(inked(0, texts[0]->y, 60, texts[0]->height), 0);
    EXPECT_EQ(inked(0, texts[1]->y, 60, texts[1]->height), 0);
    params.run_flags = 0;
    ASSERT_EQ(draw_on_canvas("<html><body leftmargin=0 topmargin=0><nobr>aaaaaaaaaaaaaaaaaaaaaaaa</nobr><br>bbbb",
                             60, 40),
              0);
    const std::vector<rt_box*> plain = draw_boxes(document, RT_TEXT);
    EXPECT_GT(inked(0, plain[1]->y, 60, plain[1]->height), 0);
}

TEST_F(RichDrawTest, BoxesUnderPoints)
{
    ASSERT_EQ(draw_on_canvas("<html><body leftmargin=0 topmargin=0>one<br>two", 100, 40), 0);
    const std::vector<rt_box*> texts = draw_boxes(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(_ui_html_hit_test(document, texts[1]->x + 1, texts[1]->y + 1), texts[1]);
    EXPECT_EQ(_ui_html_hit_test(document, texts[0]->x + 1, texts[0]->y + 1), texts[0]);
    EXPECT_EQ(_ui_html_hit_test(document, 99, 39), nullptr);
    EXPECT_EQ(_ui_html_hit_test(document, -1, 0), nullptr);
}

TEST_F(RichDrawTest, LinkIdentitiesAndDocumentsKeptForHover)
{
    ASSERT_EQ(draw_on_canvas("<html><span title=tip>a</span><a id=L href=x>b</a><span onclick=c>d</span>", 100, 20), 0);
    const std::vector<rt_box*> texts = draw_boxes(document, RT_TEXT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(std::string(_ui_html_link_id(texts[0])), "::" + std::to_string(texts[0]->serial));
    EXPECT_STREQ(_ui_html_link_id(texts[1]), "L");
    EXPECT_EQ(_ui_html_link_id(texts[2]), nullptr);
    // Freed while the redraw's hover records it, the document stays until
    // the next cycle begins.
    _ui_html_hover_begin(0, 0);
    const ui_rect clip{0, 0, 100, 20};
    ASSERT_EQ(_ui_html_draw(&gfx, document, &clip, nullptr, -1, -1), 0);
    _ui_html_hover_update();
    rt_box* kept = document;
    _ui_html_document_free(&document, 0);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(_ui_html_hit_test(kept, texts[1]->x + 1, texts[1]->y + 1), texts[1]);
    _ui_html_hover_begin(0, 0);
    _ui_html_hover_update();
}

} // namespace
