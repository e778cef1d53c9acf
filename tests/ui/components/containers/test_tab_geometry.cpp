// The Tab's button geometry: the split of buttons into rows against the
// full search it prunes, its speed on a long strip, the rectangles and
// style parts of the buttons, the order of the rows, and the page area.
#include <chrono>
#include <ctime>
#include <random>
#include <vector>

#include "tests/ui/components/containers/tab_fixture.h"

namespace {

// Instrumented builds check the answers, not the time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool TIMED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool TIMED = false;
#else
constexpr bool TIMED = true;
#endif
#else
constexpr bool TIMED = true;
#endif

// The split search as it visits every split: the reference the pruned one
// must agree with, in-place row changes included.
std::vector<int32_t> full_split_search(const std::vector<int32_t>& lengths, int32_t rows, int32_t available)
{
    const int32_t n = static_cast<int32_t>(lengths.size());
    std::vector<int32_t> split(static_cast<size_t>(rows), 1);
    split[0] = n - rows + 1;
    std::vector<int32_t> best = split;
    int32_t bound = available;
    int32_t spread = available;
    int32_t f = 0;
    int32_t h = 0;
    for (;;) {
        int32_t longest = INT32_MIN;
        int32_t shortest = INT32_MAX;
        for (int32_t row = 0, start = 0; row < rows; start += split[row], ++row) {
            int32_t sum = 0;
            for (int32_t b = 0; b < split[row]; ++b) {
                if (sum + lengths[start + b] > bound && row != rows - 1 && b >= 1) {
                    split[row + 1] += split[row] - b;
                    split[row] = b;
                    break;
                }
                sum += lengths[start + b];
            }
            longest = std::max(longest, sum);
            shortest = std::min(shortest, sum);
        }
        if (longest < bound || (longest == bound && longest - shortest < spread)) {
            best = split;
            bound = longest;
            spread = longest - shortest;
        }
        if (h < rows - 1 && split[f] > 1) {
            --split[f];
            ++split[f + 1];
            ++h;
            ++f;
            continue;
        }
        h = rows - 1;
        int32_t i = rows - 2;
        while (i >= 0 && split[i] == 1) {
            --h;
            --i;
        }
        if (i < 0)
            break;
        --split[i];
        split[i + 1] = split[rows - 1] + 1;
        f = i + 1;
        if (h < rows - 1)
            split[rows - 1] = 1;
    }
    return best;
}

std::vector<int32_t> pruned(const std::vector<int32_t>& lengths, int32_t rows, int32_t available)
{
    std::vector<int32_t> split(static_cast<size_t>(rows), 0);
    tab::choose_rows(lengths.data(), static_cast<int32_t>(lengths.size()), rows, available, split.data());
    return split;
}

tab::strip_metrics strip(int32_t side, int32_t width, int32_t height, tab::margins m = {0, 0, 0, 0})
{
    return {side, width, height, m, {0, 0}, 20, false};
}

struct placed {
    std::vector<ui_rect> rects;
    std::vector<int32_t> parts;
};

placed place(const tab::strip_metrics& metrics, const std::vector<int32_t>& widths, const std::vector<int32_t>& split,
             int32_t selected)
{
    placed out{std::vector<ui_rect>(widths.size()), std::vector<int32_t>(widths.size())};
    tab::place_buttons(metrics, widths.data(), widths.data(), split.data(), static_cast<int32_t>(split.size()),
                       selected, out.rects.data(), out.parts.data());
    return out;
}

} // namespace

TEST(TabSplitSearch, AgreesWithTheFullSearchOverRandomWidthsAndBounds)
{
    std::mt19937 random(20261215);
    for (int32_t n = 1; n <= 12; ++n) {
        for (int32_t rows = 1; rows <= n; ++rows) {
            for (int trial = 0; trial < 40; ++trial) {
                // Half the trials from few distinct widths, where ties decide.
                const int32_t widest = trial % 2 == 0 ? 60 : 3;
                std::vector<int32_t> lengths(static_cast<size_t>(n));
                for (int32_t& l : lengths)
                    l = std::uniform_int_distribution<int32_t>(1, widest)(random);
                int32_t total = 0;
                for (int32_t l : lengths)
                    total += l;
                const int32_t available = std::uniform_int_distribution<int32_t>(1, total + 10)(random);
                ASSERT_EQ(pruned(lengths, rows, available), full_split_search(lengths, rows, available))
                    << "n " << n << " rows " << rows << " available " << available;
            }
        }
    }
}

static std::chrono::nanoseconds thread_cpu_time()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(TabSplitSearch, FortyButtonsInTenRowsAreQuick)
{
    std::mt19937 random(7);
    std::vector<int32_t> lengths(40);
    for (int32_t& l : lengths)
        l = std::uniform_int_distribution<int32_t>(40, 120)(random);
    int32_t total = 0;
    for (int32_t l : lengths)
        total += l;
    // A strip too short for any split, a tight one, and one that holds them all.
    for (int32_t available : {100, total / 10 + 60, total}) {
        // The thread's own processor time, so that a loaded machine does not
        // count against it; the unpruned search took seconds.
        const auto start = thread_cpu_time();
        const std::vector<int32_t> split = pruned(lengths, 10, available);
        const auto spent = thread_cpu_time() - start;
        int32_t placed_buttons = 0;
        for (int32_t c : split) {
            EXPECT_GE(c, 1);
            placed_buttons += c;
        }
        EXPECT_EQ(placed_buttons, 40);
        if (TIMED) {
            EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), 100) << available;
        }
    }
}

TEST(TabButtons, FiveButtonsWrapThreeAndTwoAndFillTheirRows)
{
    const std::vector<int32_t> widths(5, 60);
    const std::vector<int32_t> split = pruned(widths, 2, 200);
    ASSERT_EQ(split, (std::vector<int32_t>{3, 2}));
    const placed p = place(strip(tab::SIDE_TOP, 200, 100), widths, split, 0);
    const std::vector<int32_t> lengths = {p.rects[0].width, p.rects[1].width, p.rects[2].width, p.rects[3].width,
                                          p.rects[4].width};
    EXPECT_EQ(lengths, (std::vector<int32_t>{67, 67, 66, 100, 100}));
    // The selected first row lies next to the page, the second outermost.
    EXPECT_EQ(p.rects[0].y, 20);
    EXPECT_EQ(p.rects[3].y, 0);
    EXPECT_EQ(p.rects[1].x, 67);
    // First, plain and last parts of the top strip.
    EXPECT_EQ(p.parts[0], 98);
    EXPECT_EQ(p.parts[1], 97);
    EXPECT_EQ(p.parts[2], 99);
}

TEST(TabButtons, TheRowOfTheSelectionLiesNextToThePage)
{
    const std::vector<int32_t> widths(6, 50);
    const std::vector<int32_t> split = {2, 2, 2};
    // Item 3 is in the second row: lines from the outer edge are row 0, row 2, row 1.
    const placed p = place(strip(tab::SIDE_TOP, 100, 100), widths, split, 3);
    EXPECT_EQ(p.rects[0].y, 0);
    EXPECT_EQ(p.rects[4].y, 20);
    EXPECT_EQ(p.rects[2].y, 40);
}

TEST(TabButtons, SingleRowsSitOnTheirSideMarginsWithoutStretching)
{
    const std::vector<int32_t> widths = {30, 40};
    const tab::margins m = {2, 3, 4, 5};
    const placed bottom = place(strip(tab::SIDE_BOTTOM, 200, 100, m), widths, {2}, 0);
    EXPECT_EQ(bottom.rects[0].y, 100 - 5 - 20);
    EXPECT_EQ(bottom.rects[0].x, 2);
    EXPECT_EQ(bottom.rects[1].width, 40);
    const placed top = place(strip(tab::SIDE_TOP, 200, 100, m), widths, {2}, 0);
    EXPECT_EQ(top.rects[0].y, 3);
    const placed right = place(strip(tab::SIDE_RIGHT, 100, 200, m), widths, {2}, 0);
    EXPECT_EQ(right.rects[0].x, 100 - 4 - 20);
    EXPECT_EQ(right.rects[1].y, 3 + 30);
    EXPECT_EQ(right.rects[1].height, 40);
}

TEST(TabButtons, AnOverflowingRowWithTruncationGivesTheSelectedButtonItsWidthFirst)
{
    const std::vector<int32_t> widths = {100, 100, 100};
    const std::vector<int32_t> minimums = {20, 20, 20};
    tab::strip_metrics metrics = strip(tab::SIDE_TOP, 180, 100);
    metrics.truncate = true;
    std::vector<ui_rect> rects(3);
    std::vector<int32_t> parts(3);
    const int32_t split[] = {3};
    tab::place_buttons(metrics, widths.data(), minimums.data(), split, 1, 1, rects.data(), parts.data());
    EXPECT_EQ(rects[1].width, 100);
    EXPECT_EQ(rects[0].width, 40);
    EXPECT_EQ(rects[2].width, 40);
    // Without truncation the buttons keep their widths and run past the strip.
    metrics.truncate = false;
    tab::place_buttons(metrics, widths.data(), minimums.data(), split, 1, 1, rects.data(), parts.data());
    EXPECT_EQ(rects[2].x, 200);
}

TEST_F(TabTest, AnUndecoratedTabGivesItsPageItsWholeArea)
{
    const db_handle t = tab_with({{"p1", 300, 200, ""}});
    ASSERT_NE(t, DB_HANDLE_ERROR);
    ui_rect outer = {0, 0, 300, 200};
    ui_rect page{-1, -1, -1, -1};
    EXPECT_EQ(tab::convert_size(t, 1, -1, &outer, &page), 0);
    EXPECT_EQ(page.x, 0);
    EXPECT_EQ(page.y, 0);
    EXPECT_EQ(page.width, 300);
    EXPECT_EQ(page.height, 200);
}
