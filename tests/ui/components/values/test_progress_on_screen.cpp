// ProgressBars on the X server, in dialogs the started toolkit realises
// and shows, drawn in a style of the test's whose parts are plain colours
// without margins: the filled length, the chunks, the direction, the
// colour variants and the label read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/values/internal/progress_internal.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/resources/res_mgr.h"
#include "ui/style/style.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

enum : uint32_t {
    PGS_BACKGROUND = 0xC8C8C8,
    PGS_BAR = 0xFF0000,
    PGS_ERROR = 0x00FF00,
    PGS_PAUSED = 0x0000FF,
    PGS_PARTIAL = 0xFFFF00,
    PGS_CHUNK_BAR = 0x800000,
};

const char* pgs_style()
{
    static const bool loaded = [] {
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load(
            "pgs_bars", 0, 0,
            "[ProgressHorz]\nBGColor = 200 200 200\n[ProgressVert]\nBGColor = 200 200 200\n"
            "[ProgressHorzBar]\nBGColor = 255 0 0\nTextColor = 255 255 255\n[ProgressVertBar]\nBGColor = 255 0 0\n"
            "[ProgressHorzErrorBar]\nBGColor = 0 255 0\n[ProgressHorzPausedBar]\nBGColor = 0 0 255\n"
            "[ProgressHorzPartialBar]\nBGColor = 255 255 0\n"
            "[ProgressHorzChunk]\nSize = 8, 8\nBGColor = 200 200 200\n[ProgressHorzChunkBar]\nBGColor = 128 0 0\n"
            // No pulse: the pictures stay still while they are read.
            "[ProgressHorzPulse]\nSize = 0, 0\n[ProgressVertPulse]\nSize = 0, 0\n");
        (void)testing::internal::GetCapturedStderr();
        return index > 0;
    }();
    return loaded ? "pgs_bars" : "";
}

// The content margins of the bar's background part (left, top, right,
// bottom).
std::array<int32_t, 4> content_margins(int32_t part)
{
    const db_handle bar = _ui_mgr_find_component(onscreen::running_dialog().c_str(), "s");
    std::array<int32_t, 4> margins{};
    (void)_ui_style_query_content_margins(_ui_attr_retrieve_int(bar, comp::ATTR_STYLE_ID), part, margins.data());
    return margins;
}

// Whether the bar was last drawn at its current size (the background part
// given): a resize after the first drawing redraws it later.
bool drawn_at_size(int32_t part)
{
    const db_handle bar = _ui_mgr_find_component(onscreen::running_dialog().c_str(), "s");
    const std::array<int32_t, 4> m = content_margins(part);
    const bool vertical = _ui_attr_retrieve_int(bar, comp::ATTR_ORIENTATION) == 1;
    const int32_t extent = vertical ? _ui_attr_retrieve_int(bar, comp::ATTR_HEIGHT) - m[1] - m[3]
                                    : _ui_attr_retrieve_int(bar, comp::ATTR_WIDTH) - m[0] - m[2];
    return _ui_attr_retrieve_int(bar, progress::ATTR_PROGRESS_SIZE) == extent;
}

struct ProgressOnScreen : onscreen::OnScreenTest {
    std::string printed;

    void SetUp() override
    {
        onscreen::OnScreenTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_STRNE(pgs_style(), "");
    }
    // Runs a dialog with the bar s of the resources (in the test's style);
    // look runs once it is drawn. The dialog's answer.
    int run(const std::string& name, const std::string& resources, std::function<void(const ui_rect&)> look,
            int32_t part = progress::PART_BACKGROUND)
    {
        const std::string layout = name + "L";
        const std::string text = "(Dialog " + name + " (Components (SubLayout " + layout +
                                 ")) (Resources (.Label \"Bars\")\n  (.Layout (Grid (Rows 1) (Cols 1) " + layout +
                                 "))))\n(Layout " + layout + " (Components (ProgressBar s)) (Resources (s.Style \"" +
                                 pgs_style() + "\") (s.Length 30) " + resources +
                                 " (.Layout (Grid (Rows 1) (Cols 1) s))))\n";
        std::vector<onscreen::step> steps;
        steps.emplace_back(50, [part] { return drawn_at_size(part); }, [] {});
        // The window system shows the drawing some ticks later (the
        // dialog fades in); a layout pass after the first drawing may have
        // resized the bar again, and on a loaded machine its repaint can
        // come later still: the bar must have drawn at its last size.
        steps.emplace_back(500, [part] { return drawn_at_size(part); }, [] {});
        steps.emplace_back(50, [look] { look(onscreen::screen_rect("s")); });
        steps.emplace_back(20, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
        onscreen::move_to(reader.display(), 1200, 1000);
        return onscreen::run_dialog(name.c_str(), name.c_str(), text,
                                    [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); },
                                    &printed);
    }
    // The pixels of a row of the bar, left to right.
    std::vector<uint32_t> row(const ui_rect& rect, int32_t y)
    {
        return reader.Pixels(rect.x, rect.y + y, rect.width, 1);
    }
};

} // namespace

TEST_F(ProgressOnScreen, TheFilledLengthFollowsTheValueAndTheLookItsVariant)
{
    struct Case {
        const char* name;
        const char* style;
        uint32_t colour;
    };
    const Case cases[] = {
        {"PgsNormal", "0", PGS_BAR},
        {"PgsError", "16", PGS_ERROR},
        {"PgsPaused", "32", PGS_PAUSED},
        {"PgsPartial", "48", PGS_PARTIAL},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels;
        int32_t content = 0;
        int32_t left = 0;
        const int answer = run(c.name, std::string("(s.MinInteger 0) (s.MaxInteger 200) (s.Integer 50) (s.ProgressStyle ") +
                                           c.style + ")",
                               [&](const ui_rect& rect) {
                                   const std::array<int32_t, 4> m = content_margins(progress::PART_BACKGROUND);
                                   left = m[0];
                                   content = rect.width - m[0] - m[2];
                                   pixels = row(rect, rect.height / 2);
                               });
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_GT(content, 0);
        EXPECT_EQ(onscreen::count_of(pixels, c.colour), content * 50 / 200) << c.name;
        ASSERT_LT(left, static_cast<int32_t>(pixels.size()));
        EXPECT_EQ(pixels[static_cast<size_t>(left)], c.colour) << c.name;
    }
}

// The chunked bar shows whole chunks of 8 pixels; a full one is full.
TEST_F(ProgressOnScreen, AChunkedBarShowsWholeChunks)
{
    struct Case {
        const char* name;
        int32_t value;
    };
    const Case cases[] = {{"PgsChunk29", 29}, {"PgsChunkFull", 100}};
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels;
        int32_t content = 0;
        const int answer =
            run(c.name, "(s.MinInteger 0) (s.MaxInteger 100) (s.ProgressStyle 3) (s.Integer " + std::to_string(c.value) + ")",
                [&](const ui_rect& rect) {
                    const std::array<int32_t, 4> m = content_margins(progress::PART_CHUNK);
                    content = rect.width - m[0] - m[2];
                    pixels = row(rect, rect.height / 2);
                },
                progress::PART_CHUNK);
        ASSERT_EQ(answer, 1) << printed;
        const int32_t filled = content * c.value / 100;
        if (filled < content) {
            EXPECT_EQ(onscreen::count_of(pixels, PGS_CHUNK_BAR), filled - filled % 8) << c.name;
        } else {
            // Full: the bar reaches the content's last pixel.
            ASSERT_EQ(static_cast<int32_t>(pixels.size()), content + 2);
            EXPECT_EQ(pixels[static_cast<size_t>(content)], PGS_CHUNK_BAR) << c.name;
        }
    }
}

TEST_F(ProgressOnScreen, AVerticalBarFillsFromTheBottom)
{
    ui_rect at{};
    uint32_t top = 0;
    uint32_t bottom = 0;
    const int answer = run("PgsVertical", "(s.Orientation 1) (s.MinInteger 0) (s.MaxInteger 100) (s.Integer 30) (s.ProgressStyle 0)",
                           [&](const ui_rect& rect) {
                               at = rect;
                               top = reader.Pixel(rect.x + rect.width / 2, rect.y + 1);
                               bottom = reader.Pixel(rect.x + rect.width / 2, rect.y + rect.height - 2);
                           },
                           progress::PART_BACKGROUND + progress::VERTICAL);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(top, PGS_BACKGROUND);
    EXPECT_EQ(bottom, PGS_BAR);
}

// The percentage label is drawn across the bar in exclusive-or: under it
// the bar and the background show other colours than their own.
TEST_F(ProgressOnScreen, ThePercentageLabelIsDrawnInExclusiveOr)
{
    std::vector<uint32_t> middle;
    std::vector<uint32_t> plain;
    const int answer = run("PgsLabel", "(s.MinInteger 0) (s.MaxInteger 200) (s.Integer 100) (s.ProgressStyle 2)",
                           [&](const ui_rect& rect) {
                               middle = reader.Pixels(rect.x, rect.y, rect.width, rect.height);
                               plain = row(rect, 0);
                           });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(onscreen::count_of(plain, PGS_BAR) + onscreen::count_of(plain, PGS_BACKGROUND), static_cast<int32_t>(plain.size()));
    const int32_t others = static_cast<int32_t>(middle.size()) - onscreen::count_of(middle, PGS_BAR) - onscreen::count_of(middle, PGS_BACKGROUND);
    EXPECT_GT(others, 0);
}
#endif
