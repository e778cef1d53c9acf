// Drawing rich text into memory contexts of the Windows drawing row: the
// few pixels that show backgrounds, selections, truncation, edges and
// list markers; and the boxes under points.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/ui/graphics/drawing_fixture.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "ui/richtext/internal/rt_engine.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/memmgr.h"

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

// Numbered markers of a list with a style reference are measured and drawn
// through the style, at the marker corner with the style's size.
TEST_F(RichDrawTest, NumberedMarkersGoThroughTheItemsStyle)
{
    struct StyledText {
        std::u16string text;
        ui_rect rect;
        int32_t state;
    };
    static std::vector<StyledText> drawn;
    drawn.clear();
    ui_style_queries style{};
    style.size = sizeof style;
    style.measure_text = [](int32_t id, int32_t part, int32_t, const char16_t*, int32_t length, int32_t,
                            ui_size* out) {
        if (id != 4 || part != 2)
            return -1;
        *out = ui_size{7 * length, 9};
        return 0;
    };
    style.draw_text = [](ui_gfx*, int32_t id, int32_t part, int32_t state, int32_t, const char16_t* text, int32_t,
                         const ui_rect* rect) {
        if (id != 4 || part != 2)
            return -1;
        drawn.push_back({text, *rect, state});
        return 0;
    };
    _ui_style_set_queries(&style);
    params.style_id = 4;
    params.style_part = 2;
    params.style_state = 3;
    const int drew = draw_on_canvas("<html><body leftmargin=30 topmargin=0><ol type=1><li>one<li>two</ol>", 120, 60);
    _ui_style_set_queries(nullptr);
    ASSERT_EQ(drew, 0);
    const std::vector<rt_box*> items = draw_boxes(document, RT_LIST_ITEM);
    ASSERT_EQ(items.size(), 2u);
    for (const rt_box* item : items) {
        const std::u16string marker = _ui_html_list_marker(item->list_type, item->number);
        const auto found = std::find_if(drawn.begin(), drawn.end(), [&](const StyledText& t) { return t.text == marker; });
        ASSERT_NE(found, drawn.end()) << "marker " << item->number << " not drawn through the style";
        EXPECT_EQ(std::vector<int32_t>({found->rect.x, found->rect.y, found->rect.width, found->rect.height}),
                  std::vector<int32_t>({item->x - 16, item->y + 6, 7 * static_cast<int32_t>(marker.size()), 9}));
        EXPECT_EQ(found->state, 3);
    }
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
    // The cut line ends in "...": the text drawn shortened to the clip.
    ui_gfx reference{};
    open(&reference, 24, 60, 40);
    paint(reference, 0xFFFFFFFF);
    (void)_ui_gfx_set_fg_color(&reference, 0x01000000);
    const ui_point at{texts[0]->x, texts[0]->y};
    const ui_size size{60, texts[0]->height};
    (void)_ui_text_draw(texts[0]->text, UI_TEXT_ELLIPSIS | UI_TEXT_VISUAL, texts[0]->font, &at, &size,
                        UI_TEXT_ALIGN_LEFT, &reference);
    int differing = 0;
    for (int32_t y = texts[0]->y; y < texts[0]->y + texts[0]->height; ++y)
        for (int32_t x = 0; x < 60; ++x)
            differing += (pixel(gfx, x, y) & 0xFFFFFF) != (pixel(reference, x, y) & 0xFFFFFF) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    const std::u16string shortened = [&] {
        char16_t* cut = _ui_text_truncate(texts[0]->text, 0, texts[0]->font, 60);
        std::u16string out = cut != nullptr ? cut : u"";
        freemem(cut);
        return out;
    }();
    EXPECT_EQ(shortened.substr(shortened.size() - 3), u"...");
    (void)_ui_gfx_close_memory(&reference);
    params.run_flags = 0;
    ASSERT_EQ(draw_on_canvas("<html><body leftmargin=0 topmargin=0><nobr>aaaaaaaaaaaaaaaaaaaaaaaa</nobr><br>bbbb",
                             60, 40),
              0);
    const std::vector<rt_box*> plain = draw_boxes(document, RT_TEXT);
    EXPECT_GT(inked(0, plain[1]->y, 60, plain[1]->height), 0);
}

// Unclosed items nest in the markup only down to its limit: a hundred
// thousand of them parse, lay out, draw and free.
TEST_F(RichDrawTest, AHundredThousandUnclosedItemsDrawAndFree)
{
    constexpr int items = 100000;
    std::string html = "<html><body leftmargin=0 topmargin=0><ul>";
    for (int i = 0; i < items; ++i)
        html += "<li>x";
    ASSERT_EQ(draw_on_canvas(html.c_str(), 100, 60), 0);
    ASSERT_GE(_ui_html_child_count(document), 1);
    const rt_box* list = document->children[0];
    ASSERT_EQ(list->kind, RT_LIST);
    EXPECT_EQ(_ui_html_child_count(list), 2 * items);
    EXPECT_EQ(list->children[2 * items - 2]->number, items);
    EXPECT_GT(inked(0, 0, 100, 60), 0);
    _ui_html_document_free(&document, 0);
}

// A long document drawn scrolled into a short canvas shows what the same
// rows of a canvas as tall as the document show: lines of boxes at
// different depths, a float and the rows of a table, at the top, in the
// middle (a band cutting lines) and at the end.
TEST_F(RichDrawTest, AScrolledDrawingShowsTheRowsOfTheWholeDocument)
{
    constexpr int32_t width = 200;
    constexpr int32_t band = 60;
    std::string html = "<html><body leftmargin=0 topmargin=0>";
    for (int i = 0; i < 40; ++i) {
        html += "<p>line " + std::to_string(i) + " <b>bold</b> <img width=8 height=" + std::to_string(4 + i % 20) +
                "> end<sup>" + std::to_string(i) + "</sup></p>";
        if (i == 20)
            html += "<img align=left width=30 height=45>beside the float";
    }
    html += "<table border=1 bgcolor=#c0c0ff>";
    for (int r = 0; r < 30; ++r)
        html += "<tr><td>row " + std::to_string(r) + "</td><td>" + std::string(static_cast<size_t>(r % 3 + 1), 'w') +
                "</td></tr>";
    html += "</table>tail";
    // Every pixel's colour of a canvas width pixels wide, row by row.
    const auto colours = [](const ui_gfx& canvas) {
        PlatBitmap description{};
        (void)plat_get_object_w(as_bitmap(canvas.bitmap), sizeof description, &description);
        std::vector<uint32_t> bits(static_cast<size_t>(description.bmWidth) * description.bmHeight);
        (void)plat_get_bitmap_bits(as_bitmap(canvas.bitmap), static_cast<int32_t>(bits.size() * 4), bits.data());
        for (uint32_t& bit : bits)
            bit &= 0xFFFFFF;
        return bits;
    };
    ASSERT_EQ(draw_on_canvas(html.c_str(), width, 2400), 0);
    const int32_t height = document->height;
    ASSERT_GT(height, 4 * band);
    ASSERT_LT(height, 2400);
    const std::vector<uint32_t> whole = colours(gfx);
    for (int32_t scroll : {0, 37, height / 2 + 5, height - band}) {
        SCOPED_TRACE("scrolled by " + std::to_string(scroll));
        ui_gfx part{};
        open(&part, 24, width, band);
        paint(part, 0xFFFFFFFF);
        (void)_ui_gfx_set_fg_color(&part, 0x01000000);
        const ui_rect clip{0, 0, width, band};
        const ui_point origin{0, -scroll};
        ASSERT_EQ(_ui_html_draw(&part, document, &clip, &origin, -1, -1), 0);
        const std::vector<uint32_t> shown = colours(part);
        const std::vector<uint32_t> rows(whole.begin() + static_cast<ptrdiff_t>(scroll) * width,
                                         whole.begin() + static_cast<ptrdiff_t>(scroll + band) * width);
        EXPECT_EQ(shown, rows);
        EXPECT_NE(std::count(rows.begin(), rows.end(), 0xFFFFFFu), static_cast<ptrdiff_t>(rows.size()));
        (void)_ui_gfx_close_memory(&part);
    }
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

namespace {

// An image store of a few records: what was made, changed, drawn and
// removed.
struct draw_image_record {
    std::string name;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t flags;
    std::vector<uint8_t> pixels;
};

struct draw_image_store {
    std::vector<draw_image_record> records; // handle = index + 1
    std::vector<std::string> loadable;
    std::vector<std::string> removed;
    std::vector<std::string> drawn;          // "name@x,y" with "*" when tiled
    std::vector<ui_rect> pasted;
    std::vector<std::string> resized;        // "name:WxH"
    std::vector<std::pair<int32_t, int32_t>> colours; // the context's native colours at each drawing
};

draw_image_store& draw_images()
{
    static draw_image_store store;
    return store;
}

draw_image_record* draw_image_of(db_handle image)
{
    auto& records = draw_images().records;
    if (image == 0 || image > records.size() || records[image - 1].name.empty())
        return nullptr;
    return &records[image - 1];
}

db_handle draw_image_find(const char* name)
{
    auto& records = draw_images().records;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].name == name)
            return static_cast<db_handle>(i + 1);
    }
    return DB_HANDLE_ERROR;
}

void draw_install_images()
{
    ui_img_queries images{};
    images.size = sizeof images;
    images.image_load = [](const char* name, int32_t) {
        if (draw_image_find(name) != DB_HANDLE_ERROR)
            return 0;
        const auto& loadable = draw_images().loadable;
        const bool ok = std::find(loadable.begin(), loadable.end(), name) != loadable.end();
        // A file that fails leaves a placeholder record behind.
        draw_images().records.push_back({name, ok ? 8 : 0, ok ? 8 : 0, ok ? 24 : 0, ok ? 0 : UI_IMG_PLACEHOLDER,
                                         std::vector<uint8_t>(ok ? 8 * 8 * 4 : 0, 7)});
        return ok ? 0 : -1;
    };
    images.image_db_find = draw_image_find;
    images.image_db_get_name = [](db_handle image) -> const char* {
        const draw_image_record* record = draw_image_of(image);
        return record != nullptr ? record->name.c_str() : nullptr;
    };
    images.image_db_get_flags = [](db_handle image) {
        const draw_image_record* record = draw_image_of(image);
        return record != nullptr ? record->flags : 0;
    };
    images.image_db_get_geometry = [](db_handle image, int32_t* width, int32_t* height, int32_t* depth, ui_point*,
                                      uint8_t** pixels) {
        draw_image_record* record = draw_image_of(image);
        if (record == nullptr)
            return -1;
        if (width != nullptr)
            *width = record->width;
        if (height != nullptr)
            *height = record->height;
        if (depth != nullptr)
            *depth = record->depth;
        if (pixels != nullptr)
            *pixels = record->pixels.empty() ? nullptr : record->pixels.data();
        return 0;
    };
    images.image_ref_get_unscaled_size = [](ui_image_draw_rec* draw) {
        const draw_image_record* record = draw_image_of(draw->ref.image);
        if (record == nullptr)
            return -1;
        draw->width = record->width;
        draw->height = record->height;
        return 0;
    };
    images.image_set_info = [](const char* name, ui_image_info* info, const ui_rect* rect) {
        const db_handle image = draw_image_find(name);
        if (image == DB_HANDLE_ERROR) {
            const size_t bytes = static_cast<size_t>(info->width) * info->height * (info->depth > 8 ? 4 : 1);
            draw_images().records.push_back({name, info->width, info->height, info->depth, 0,
                                             std::vector<uint8_t>(info->pixels, info->pixels + bytes)});
            return 0;
        }
        draw_image_record* record = draw_image_of(image);
        if ((info->flags & UI_IMGINFO_RECT) != 0 && rect != nullptr) {
            draw_images().pasted.push_back(*rect);
        } else if ((info->flags & UI_IMGINFO_SCALE) != 0) {
            record->width = info->width;
            record->height = info->height;
            draw_images().resized.push_back(record->name + ":" + std::to_string(info->width) + "x" +
                                            std::to_string(info->height));
        } else if ((info->flags & UI_IMGINFO_DEPTH) != 0) {
            record->depth = info->depth;
        }
        return 0;
    };
    images.image_remove = [](db_handle image) {
        draw_image_record* record = draw_image_of(image);
        if (record == nullptr)
            return -1;
        draw_images().removed.push_back(record->name);
        record->name.clear();
        return 0;
    };
    images.image_draw_stretched = [](db_handle image, ui_gfx* gfx, int32_t, const ui_rect* rect, void*,
                                     const ui_rect*, int32_t repeat, int32_t) {
        draw_images().colours.emplace_back(_ui_gfx_get_native_fg_color(gfx), _ui_gfx_get_native_bg_color(gfx));
        const draw_image_record* record = draw_image_of(image);
        draw_images().drawn.push_back((record != nullptr ? record->name : std::string("?")) + "@" +
                                      std::to_string(rect->x) + "," + std::to_string(rect->y) +
                                      (repeat != 0 ? "*" : ""));
        return 0;
    };
    _ui_img_set_queries(&images);
}

struct RichImageDrawTest : RichDrawTest {
    void SetUp() override
    {
        RichDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        draw_images() = draw_image_store{};
        draw_install_images();
    }
    void TearDown() override
    {
        if (!have_display())
            return;
        _ui_html_document_free(&document, 0);
        _ui_img_set_queries(nullptr);
        RichDrawTest::TearDown();
    }
};

// A zoomed background is tiled from a copy that the document owns.
TEST_F(RichImageDrawTest, AZoomedBackgroundIsACopyRemovedWithTheDocument)
{
    draw_images().loadable = {"tile.png"};
    params.zoom = 150;
    ASSERT_EQ(draw_on_canvas("<html><body background=tile.png leftmargin=0 topmargin=0>x", 60, 30), 0);
    ASSERT_EQ(draw_images().resized.size(), 1u);
    const std::string resized = draw_images().resized[0];
    ASSERT_EQ(resized.rfind("UI HTML Scaled Image ", 0), 0u) << resized;
    const std::string copy = resized.substr(0, resized.find(':'));
    EXPECT_EQ(resized.substr(resized.find(':')), ":12x12");
    EXPECT_EQ(draw_images().drawn, std::vector<std::string>{copy + "@0,0*"});
    _ui_html_document_free(&document, 0);
    EXPECT_EQ(draw_images().removed, std::vector<std::string>{copy}) << "the loaded image stays";
    // At 100 % the image itself is tiled, and only removing images takes it.
    params.zoom = 100;
    draw_images().drawn.clear();
    draw_images().removed.clear();
    ASSERT_EQ(draw_on_canvas("<html><body background=tile.png leftmargin=0 topmargin=0>x", 60, 30), 0);
    EXPECT_EQ(draw_images().drawn, std::vector<std::string>{"tile.png@0,0*"});
    _ui_html_document_free(&document, 1);
    EXPECT_EQ(draw_images().removed, std::vector<std::string>{"tile.png"});
}

// A selected image sits on the selection colour and is drawn with the
// selection's text colour on it (one-bit images take the context's
// colours); the context's own colours come back after.
TEST_F(RichImageDrawTest, ASelectedImageIsDrawnInTheSelectionColours)
{
    draw_images().loadable = {"chip.png"};
    ASSERT_EQ(draw_on_canvas("<html><body leftmargin=0 topmargin=0>a<img src=chip.png>b", 80, 30), 0);
    const rt_box* image = draw_boxes(document, RT_IMAGE)[0];
    ASSERT_EQ(draw_images().colours.size(), 1u);
    const std::pair<int32_t, int32_t> plain = draw_images().colours[0];
    (void)_ui_gfx_set_fg_color(&gfx, 27);
    (void)_ui_gfx_set_bg_color(&gfx, 26);
    const std::pair<int32_t, int32_t> selection{_ui_gfx_get_native_fg_color(&gfx), _ui_gfx_get_native_bg_color(&gfx)};
    ASSERT_NE(plain, selection);
    (void)_ui_gfx_set_native_fg_color(&gfx, plain.first);
    (void)_ui_gfx_set_native_bg_color(&gfx, plain.second);

    // From its left side to its right: the whole image.
    _ui_html_set_selection(const_cast<rt_box*>(image), 0, 1);
    const ui_rect clip{0, 0, 80, 30};
    ASSERT_EQ(_ui_html_draw(&gfx, document, &clip, nullptr, image->serial, image->serial), 0);
    ASSERT_EQ(draw_images().colours.size(), 2u);
    EXPECT_EQ(draw_images().colours[1], selection);
    EXPECT_EQ(pixel(gfx, image->x, image->y) & 0xFFFFFF, rgb_of(26));
    EXPECT_EQ(std::make_pair(_ui_gfx_get_native_fg_color(&gfx), _ui_gfx_get_native_bg_color(&gfx)), plain);
}

// An image that failed to load shows the placeholder at its own size: the
// file image in a sunk frame, made once.
TEST_F(RichImageDrawTest, AFailedImageDrawsThePlaceholder)
{
    draw_images().records.push_back({"UI file image", 16, 16, 8, 0, std::vector<uint8_t>(16 * 16, 3)});
    ASSERT_EQ(draw_on_canvas("<html><body leftmargin=0 topmargin=0>a<img src=missing.png>", 100, 40), 0);
    const rt_box* image = draw_boxes(document, RT_IMAGE)[0];
    EXPECT_EQ(image->width, 20);
    EXPECT_EQ(image->height, 20);
    const db_handle broken = draw_image_find("UI HTML Image");
    ASSERT_NE(broken, DB_HANDLE_ERROR);
    const draw_image_record& made = *draw_image_of(broken);
    ASSERT_EQ(made.width, 20);
    ASSERT_EQ(made.height, 20);
    EXPECT_EQ(made.depth, 8);
    const auto at = [&](int32_t x, int32_t y) { return made.pixels[static_cast<size_t>(y) * 20 + x]; };
    EXPECT_EQ(at(0, 0), 18);
    EXPECT_EQ(at(16, 0), 18);
    EXPECT_EQ(at(0, 18), 18);
    EXPECT_EQ(at(17, 0), 17) << "the light column starts at the top";
    EXPECT_EQ(at(17, 10), 17);
    EXPECT_EQ(at(0, 19), 17);
    EXPECT_EQ(at(17, 19), 17);
    EXPECT_EQ(at(18, 19), 255);
    EXPECT_EQ(at(19, 0), 255);
    ASSERT_EQ(draw_images().pasted.size(), 1u);
    const ui_rect& pasted = draw_images().pasted[0];
    EXPECT_EQ(std::vector<int32_t>({pasted.x, pasted.y, pasted.width, pasted.height}),
              std::vector<int32_t>({1, 2, 16, 16})) << "the file image inside the frame";
    EXPECT_EQ(draw_images().drawn,
              std::vector<std::string>{"UI HTML Image@" + std::to_string(image->x) + "," + std::to_string(image->y)});
    // A second failed image uses the placeholder made before.
    const size_t records = draw_images().records.size();
    ASSERT_EQ(draw_on_canvas("<html><img src=missing.png>", 100, 40), 0);
    EXPECT_EQ(draw_images().records.size(), records);
}

} // namespace
