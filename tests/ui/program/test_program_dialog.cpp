// A program built on the toolkit's public header alone, on the X server: a
// dialog with a menu bar and a decorated Tab of six pages (a long List, a
// Table, a Tree, a long TextArea, an HTMLWindow and a page of small
// controls with captions), used with keys, wheel and pointer sent through
// XTest. What it draws is read back from the screen: a page change and a
// resize leave what a full repaint draws, select-all draws the shown lines
// selected, the text after a link keeps the text colour, captions are
// readable and each control draws its parts, the menu bar's entries and a
// menu's accelerators are drawn as a program expects. Each test runs in a
// process of its own (tests/own_process.txt): it starts the toolkit as a
// program does.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/x_pixel_reader.h"
#include "ui/toolkit/ui_program.h"

#if __has_include(<X11/extensions/XTest.h>)
#include <X11/extensions/XTest.h>
#define PROGRAM_HAVE_XTEST 1
#endif

#ifdef PROGRAM_HAVE_XTEST
namespace {

constexpr const char* kDialog = "program";
constexpr const char* kTitle = "Program On Screen";
constexpr int32_t APPLICATION_MODAL = 3; // DialogStyle
constexpr int32_t STUCK = 0x7777;

// ---- The dialog ----------------------------------------------------------------------------

std::string names_text(const char* prefix, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " \"" + std::string(prefix) + std::to_string(i) + "\"";
    return out;
}

std::string dialog_text()
{
    return std::string("(Dialog program (Components (MenuBar bar File Edit) (Menu File) (Menu Edit) (SubLayout body))\n"
                       "  (Resources (.Label \"") +
           kTitle +
           "\") (.Layout (Grid (Rows 1) (Cols 1) body))))\n"
           "(MenuPane File (Components (PushButton open) (PushButton save) (Separator sep) (PushButton quit))\n"
           "  (Resources (.Label \"&File\") (open.Label \"&Open...\") (open.Accelerator \"Ctrl+O\")\n"
           "    (save.Label \"&Save\") (save.Accelerator \"Ctrl+S\") (quit.Label \"E&xit\")))\n"
           "(MenuPane Edit (Components (PushButton all) (CheckButton wrap))\n"
           "  (Resources (.Label \"&Edit\") (all.Label \"Select &All\") (all.Accelerator \"Ctrl+A\") (wrap.Label \"&Wrap\")))\n"
           "(Layout body (Components (Tab pages lists tables trees texts html controls) (Label status))\n"
           "  (Resources (pages.Decorated True) (status.Label \"Ready\") (status.Resizeable True)\n"
           "    (.Layout (Grid (Rows 1 0) (Cols 1) pages status))))\n"
           "(Layout lists (Components (List list)) (Resources (.Label \"List\") (list.VisibleRows 20) (list.Columns 40)\n"
           "  (list.Names" + names_text("row ", 2000) + ") (list.Labels" + names_text("row ", 2000) + ")\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) list))))\n"
           "(Layout tables (Components (Table table)) (Resources (.Label \"Table\") (table.RowNames" +
           names_text("r", 200) + ") (table.ColumnNames" + names_text("c", 20) + ") (table.ColumnLabels" +
           names_text("C", 20) + ")\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) table))))\n"
           "(Layout trees (Components (Tree tree)) (Resources (.Label \"Tree\") (.Layout (Grid (Rows 1) (Cols 1) tree))))\n"
           "(Layout texts (Components (TextArea text)) (Resources (.Label \"Text\") (text.Rows 20) (text.Columns 60) (text.MaxLen 10000000)\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) text))))\n"
           "(Layout html (Components (HTMLWindow page)) (Resources (.Label \"HTML\") (page.Rows 16) (page.Columns 60)\n"
           "  (.Layout (Grid (Rows 1) (Cols 1) page))))\n"
           "(Layout controls (Components (Label spin_caption) (SpinBox spin) (Label slider_caption) (Slider slider)\n"
           "    (Label progress_caption) (ProgressBar progress) (Label option_caption) (OptionMenu option)\n"
           "    (Label check_caption) (CheckButton check) (Label radio_caption) (RadioGroup radio)\n"
           "    (Label entry_caption) (InputPanel entry) (Separator line) (PushButton apply))\n"
           "  (Resources (.Label \"Controls\") (spin_caption.Label \"Count:\") (slider_caption.Label \"Level:\")\n"
           "    (progress_caption.Label \"Progress:\") (option_caption.Label \"Choice:\") (check_caption.Label \"Flag:\")\n"
           "    (radio_caption.Label \"Mode:\") (entry_caption.Label \"Name:\")\n"
           "    (spin.MinInteger 0) (spin.MaxInteger 100) (spin.Integer 42)\n"
           "    (slider.MinInteger 0) (slider.MaxInteger 100) (slider.Integer 30)\n"
           "    (progress.MinInteger 0) (progress.MaxInteger 100) (progress.Integer 60)\n"
           "    (option.Names \"one\" \"two\" \"three\") (option.Labels \"One\" \"Two\" \"Three\")\n"
           "    (check.Label \"Checked\") (radio.Names \"a\" \"b\" \"c\") (radio.Labels \"Alpha\" \"Beta\" \"Gamma\")\n"
           "    (apply.Label \"Apply\")\n"
           "    (.Layout (Grid (Rows 0 0 0 0 0 0 0 0 0) (Cols 0 1) spin_caption spin slider_caption slider\n"
           "      progress_caption progress option_caption option check_caption check radio_caption radio\n"
           "      entry_caption entry line apply))))\n";
}

// The long texts the pages show once the dialog exists.
std::u16string long_text(int lines)
{
    std::u16string out;
    for (int i = 0; i < lines; ++i) {
        const std::string line = "line " + std::to_string(i) + " of the long file, with words to select\n";
        out.append(line.begin(), line.end());
    }
    return out;
}

constexpr const char* kMarkup =
    "<html><body><p>a <a href=\"#s2\">link</a> and enough words after it to be seen in their own colour, "
    "which is the text colour of the page and not the colour of the link</p>"
    "<ul><li>the first item of a list that follows the paragraph</li><li>the second item</li></ul>"
    "<h2 id=\"s2\">The next heading</h2><p>More text below the heading, in the text colour too.</p></body></html>";

// ---- The screen ----------------------------------------------------------------------------

struct Pixels {
    ui_rect rect{0, 0, 0, 0};
    std::vector<uint32_t> rgb; // 0xRRGGBB, row by row

    uint32_t at(int32_t x, int32_t y) const { return rgb[static_cast<size_t>(y * rect.width + x)]; }
};

int32_t luminance(uint32_t rgb)
{
    return static_cast<int32_t>((((rgb >> 16) & 0xFF) * 30 + ((rgb >> 8) & 0xFF) * 59 + (rgb & 0xFF) * 11) / 100);
}

bool bluish(uint32_t rgb)
{
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return b >= 150 && r <= 100 && b > g + 40;
}

// The test's own connection to the X server, for reading the screen and
// sending input.
XPixelReader& screen()
{
    static XPixelReader reader;
    return reader;
}

Display* x_display()
{
    return screen().display();
}

Pixels grab(const ui_rect& rect)
{
    return Pixels{rect, screen().Pixels(rect.x, rect.y, rect.width, rect.height)};
}

// Pixels of a that differ from b's, leaving out the rectangles (screen
// coordinates) where something moves by itself.
int32_t differing(const Pixels& a, const Pixels& b, const std::vector<ui_rect>& moving = {})
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return -1;
    int32_t count = 0;
    for (int32_t y = 0; y < a.rect.height; ++y) {
        for (int32_t x = 0; x < a.rect.width; ++x) {
            bool skipped = false;
            for (const ui_rect& r : moving)
                skipped = skipped || (a.rect.x + x >= r.x && a.rect.x + x < r.x + r.width && a.rect.y + y >= r.y &&
                                      a.rect.y + y < r.y + r.height);
            if (!skipped && a.at(x, y) != b.at(x, y))
                ++count;
        }
    }
    return count;
}

int32_t count_if(const Pixels& p, const std::function<bool(uint32_t)>& wanted)
{
    int32_t count = 0;
    for (uint32_t rgb : p.rgb)
        count += wanted(rgb) ? 1 : 0;
    return count;
}

// The rows of p holding a pixel darker than the limit in the columns from
// left to right: first and last, -1 when none.
std::pair<int32_t, int32_t> dark_rows(const Pixels& p, int32_t left, int32_t right, int32_t limit)
{
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < p.rect.height; ++y) {
        for (int32_t x = left; x < right && x < p.rect.width; ++x) {
            if (luminance(p.at(x, y)) < limit) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

ui_rect screen_rect(const char* component)
{
    ui_rect rect{-1, -1, 0, 0};
    (void)ui_do_operation(kDialog, component, UI_get_comp_screen_rect_Op, &rect);
    return rect;
}

// ---- Input ---------------------------------------------------------------------------------

void pointer_to(int32_t x, int32_t y)
{
    XTestFakeMotionEvent(x_display(), -1, x, y, 0);
    XSync(x_display(), False);
}

void click(int32_t x, int32_t y, unsigned button = 1)
{
    pointer_to(x, y);
    XTestFakeButtonEvent(x_display(), button, True, 0);
    XTestFakeButtonEvent(x_display(), button, False, 0);
    XSync(x_display(), False);
}

void keys(std::initializer_list<KeySym> held, KeySym key)
{
    Display* x = x_display();
    for (KeySym k : held)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, k), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, 0);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), False, 0);
    for (KeySym k : held)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, k), False, 0);
    XSync(x, False);
}

// ---- Running the dialog --------------------------------------------------------------------

// A step runs delay milliseconds after the one before, and, with ready,
// once ready() holds (asked every 50 ms for five seconds at most).
struct Step {
    int32_t delay;
    std::function<void()> run;
    std::function<bool()> ready = nullptr;
};

struct StepRun {
    std::vector<Step> steps;
    size_t next = 0;
    int32_t asked = 0; // how often the next step's ready was asked
    void* timer = nullptr;
    void* give_up = nullptr;
};

StepRun& the_run()
{
    static StepRun run;
    return run;
}

int run_next_step(intptr_t, intptr_t);

void schedule_next()
{
    StepRun& steps_run = the_run();
    if (steps_run.next < steps_run.steps.size())
        steps_run.timer = ui_set_timer(steps_run.steps[steps_run.next].delay, run_next_step, 0, 0);
}

int run_next_step(intptr_t, intptr_t)
{
    StepRun& steps_run = the_run();
    // A toolkit timer comes round again until it is killed: each step has
    // a timer of its own.
    (void)ui_kill_timer(steps_run.timer);
    steps_run.timer = nullptr;
    (void)ui_update();
    const Step& step = steps_run.steps[steps_run.next];
    if (step.ready != nullptr && !step.ready() && ++steps_run.asked < 100) {
        steps_run.timer = ui_set_timer(50, run_next_step, 0, 0);
        return 0;
    }
    steps_run.asked = 0;
    ++steps_run.next;
    step.run();
    schedule_next();
    return 0;
}

int give_up(intptr_t, intptr_t)
{
    (void)ui_exit_device(kDialog, STUCK);
    return 0;
}

class ProgramDialog : public testing::Test {
protected:
    void SetUp() override
    {
        if (x_display() == nullptr && !screen().Open())
            GTEST_SKIP() << "no X server";
        setenv("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF, 1);
        setenv("PROGRAMTEST_DIRECTORY", ".", 1);
        static std::string program = "programtest";
        static std::string no_trail = "-uinolog";
        char* argv[] = {program.data(), no_trail.data(), nullptr};
        int32_t argc = 2;
        ASSERT_EQ(ui_initialize(&argc, argv, "ProgramTest", "ProgramTest"), 0);
        ASSERT_EQ(ui_create_device_from_string(kDialog, kDialog, dialog_text().c_str()), 0);
        ASSERT_EQ(ui_modify(kDialog, kDialog, UI_DialogStyle_Attr, APPLICATION_MODAL), 0);
        const std::u16string text = long_text(3000);
        ASSERT_EQ(ui_modify(kDialog, "text", UI_Value_Attr, text.c_str()), 0);
        ASSERT_EQ(ui_modify(kDialog, "page", UI_String_Attr, kMarkup), 0);
        pointer_to(1, 1);
    }
    // Shows the dialog and runs the steps inside its loop, the last of
    // which ends it with 1.
    void run_steps(std::vector<Step> steps)
    {
        StepRun& steps_run = the_run();
        steps_run = StepRun{};
        steps_run.steps = std::move(steps);
        steps_run.steps.push_back({100, [] { (void)ui_exit_device(kDialog, 1); }});
        // The first step waits for the window system to have shown the
        // dialog.
        steps_run.steps.front().delay += 600;
        schedule_next();
        steps_run.give_up = ui_set_timer(30000, give_up, 0, 0);
        EXPECT_EQ(ui_activate_device(kDialog), 1) << "the steps did not end the dialog";
        (void)ui_kill_timer(steps_run.give_up);
        if (steps_run.timer != nullptr)
            (void)ui_kill_timer(steps_run.timer);
    }

    static void show_page(const char* page) { ASSERT_EQ(ui_modify(kDialog, "pages", UI_SelectedName_Attr, page), 0); }
    static void redraw_all() { (void)ui_do_operation(kDialog, kDialog, UI_redraw_component_Op); }
};

// ---- What a page change leaves -------------------------------------------------------------

// After each page change the Tab shows what a full repaint of the dialog
// draws: nothing of the page before stays beside or below the new one.
TEST_F(ProgramDialog, APageChangeRepaintsTheWholeTab)
{
    struct Seen {
        const char* from;
        const char* to;
        Pixels changed;
        Pixels repainted;
    };
    std::vector<Seen> seen = {{"lists", "tables", {}, {}}, {"tables", "trees", {}, {}}, {"texts", "html", {}, {}},
                              {"controls", "lists", {}, {}}};
    std::vector<Step> steps;
    for (Seen& s : seen) {
        steps.push_back({100, [&s] { show_page(s.from); }});
        steps.push_back({300, [&s] { show_page(s.to); }});
        steps.push_back({300, [&s] {
                             s.changed = grab(screen_rect("pages"));
                             redraw_all();
                         }});
        steps.push_back({300, [&s] { s.repainted = grab(screen_rect("pages")); }});
    }
    run_steps(std::move(steps));
    for (const Seen& s : seen) {
        ASSERT_FALSE(s.changed.rgb.empty()) << s.to;
        // The progress bar's pulse moves by itself.
        EXPECT_LE(differing(s.changed, s.repainted, {screen_rect("progress")}), 20)
            << "from " << s.from << " to " << s.to;
    }
}

// ---- Select all in a long text -------------------------------------------------------------

TEST_F(ProgramDialog, SelectAllDrawsTheShownLinesSelected)
{
    Pixels selected;
    ui_rect area{};
    run_steps({
        {100, [] { show_page("texts"); }},
        {300,
         [&] {
             area = screen_rect("text");
             click(area.x + area.width / 2, area.y + area.height / 2);
         }},
        {200, [] { keys({XK_Control_L}, XK_End); }},
        {200, [] { keys({}, XK_x); }},
        {200, [] { keys({XK_Control_L}, XK_Home); }},
        {200,
         [&] {
             for (int i = 0; i < 10; ++i)
                 click(area.x + area.width / 2, area.y + area.height / 2, 5);
         }},
        {300, [] { keys({XK_Control_L}, XK_a); }},
        {400, [&] { selected = grab(area); }},
    });
    ASSERT_FALSE(selected.rgb.empty());
    // Each shown line is highlighted over its text: a good part of the
    // area is in the selection colour, spread over its whole height.
    const int32_t highlighted = count_if(selected, bluish);
    EXPECT_GT(highlighted, static_cast<int32_t>(selected.rgb.size() / 6)) << highlighted << " of " << selected.rgb.size();
    const auto [first, last] = [&] {
        int32_t top = -1, bottom = -1;
        for (int32_t y = 0; y < selected.rect.height; ++y)
            for (int32_t x = 0; x < selected.rect.width; ++x)
                if (bluish(selected.at(x, y))) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }
        return std::pair<int32_t, int32_t>{top, bottom};
    }();
    EXPECT_LT(first, selected.rect.height / 4);
    EXPECT_GT(last, selected.rect.height * 3 / 4);
}

// ---- The colour after a link ---------------------------------------------------------------

TEST_F(ProgramDialog, TheTextAfterALinkIsInTheTextColour)
{
    Pixels shown;
    run_steps({
        {100, [] { show_page("html"); }},
        {400, [&] { shown = grab(screen_rect("page")); }},
    });
    ASSERT_FALSE(shown.rgb.empty());
    // Only the word "link" is in the link's colour; the words after it, the
    // list and the heading are dark.
    const int32_t link = count_if(shown, bluish);
    const int32_t dark = count_if(shown, [](uint32_t rgb) { return luminance(rgb) < 90; });
    EXPECT_GT(dark, 0);
    EXPECT_GT(dark, link * 8) << "link-coloured " << link << ", dark " << dark;
}

// ---- The small controls --------------------------------------------------------------------

TEST_F(ProgramDialog, TheSmallControlsDrawTheirPartsUnderReadableCaptions)
{
    std::vector<std::pair<std::string, Pixels>> captions;
    Pixels slider, progress, option, radio, check;
    std::vector<ui_rect> items;
    run_steps({
        {100, [] { show_page("controls"); }},
        // The count's field takes the focus, its text selected, and the
        // whole dialog is drawn again in one paint.
        {300,
         [] {
             (void)ui_modify(kDialog, kDialog, UI_Focus_Attr, "spin");
             redraw_all();
         }},
        {400,
         [&] {
             for (const char* c : {"spin_caption", "slider_caption", "progress_caption", "option_caption",
                                   "check_caption", "radio_caption", "entry_caption"})
                 captions.emplace_back(c, grab(screen_rect(c)));
             slider = grab(screen_rect("slider"));
             progress = grab(screen_rect("progress"));
             option = grab(screen_rect("option"));
             radio = grab(screen_rect("radio"));
             check = grab(screen_rect("check"));
             for (const char* name : {"a", "b", "c"}) {
                 ui_rect item{0, 0, 0, 0};
                 (void)ui_do_operation(kDialog, "radio", UI_get_item_rect_Op, name, &item);
                 items.push_back(item);
             }
         }},
    });
    // Every caption is dark text on the light page.
    for (const auto& [name, p] : captions) {
        ASSERT_FALSE(p.rgb.empty()) << name;
        EXPECT_GE(count_if(p, [](uint32_t rgb) { return luminance(rgb) < 80; }), 10) << name << " is not readable";
    }
    // The slider's track runs under the thumb from end to end: at the value
    // 30 of 100 the thumb sits in the left half, and each column of the
    // right third shows the track's edges, darker than the page.
    ASSERT_FALSE(slider.rgb.empty());
    const uint32_t page = slider.at(0, 0);
    int32_t tracked = 0;
    for (int32_t x = slider.rect.width * 2 / 3; x < slider.rect.width - 4; ++x) {
        for (int32_t y = 0; y < slider.rect.height; ++y) {
            if (luminance(slider.at(x, y)) + 30 < luminance(page)) {
                ++tracked;
                break;
            }
        }
    }
    EXPECT_GE(tracked, slider.rect.width / 3 - 8) << "the slider shows no track";
    // The bar is filled to 60%: its left half is in the selection colour at
    // mid-height, its right end is not.
    ASSERT_FALSE(progress.rgb.empty());
    const int32_t mid = progress.rect.height / 2;
    EXPECT_TRUE(bluish(progress.at(progress.rect.width / 4, mid))) << std::hex << progress.at(progress.rect.width / 4, mid);
    EXPECT_FALSE(bluish(progress.at(progress.rect.width - 6, mid)));
    // The option menu ends in its drop-down button, which shows the arrow.
    ASSERT_FALSE(option.rgb.empty());
    const auto arrow = dark_rows(option, option.rect.width - 16, option.rect.width - 3, 60);
    EXPECT_GE(arrow.first, 0) << "no drop-down mark";
    EXPECT_LE(arrow.second - arrow.first, option.rect.height / 2) << "the mark is a glyph, not the frame";
    // All three choices stand inside the radio group and show their labels.
    ASSERT_EQ(items.size(), 3u);
    for (const ui_rect& item : items) {
        EXPECT_GT(item.width, 0);
        EXPECT_LE(item.x + item.width, radio.rect.width) << "a choice lies outside the group";
        EXPECT_GE(dark_rows(radio, item.x, item.x + item.width, 80).first, 0);
    }
    EXPECT_GE(count_if(check, [](uint32_t rgb) { return luminance(rgb) < 80; }), 10);
}

// ---- Menus and labels ----------------------------------------------------------------------

TEST_F(ProgramDialog, TheMenuBarAndItsMenuDrawTheirTextsWhereTheyBelong)
{
    Pixels entry, save, quit;
    ui_rect bar{}, file{};
    run_steps({
        {100,
         [&] {
             bar = screen_rect("bar");
             (void)ui_do_operation(kDialog, "bar", UI_get_item_rect_Op, "Edit", &file);
             entry = grab({bar.x + file.x, bar.y + file.y, file.width, file.height});
             keys({XK_Alt_L}, XK_f);
         }},
        // The menu is laid out, then drawn.
        {200, [] {}, [] { return screen_rect("quit").width > 0; }},
        {300,
         [&] {
             save = grab(screen_rect("save"));
             quit = grab(screen_rect("quit"));
             keys({}, XK_Escape);
             keys({}, XK_Escape);
         }},
    });
    // While the dialog is active an entry's text is black, not greyed.
    ASSERT_FALSE(entry.rgb.empty());
    EXPECT_GE(count_if(entry, [](uint32_t rgb) { return luminance(rgb) < 50; }), 8) << "the menu bar entry is greyed";
    // In the menu the accelerator stands on its label's line.
    ASSERT_FALSE(save.rgb.empty());
    const auto label = dark_rows(save, 0, save.rect.width / 2, 80);
    const auto accelerator = dark_rows(save, save.rect.width / 2, save.rect.width, 80);
    ASSERT_GE(label.first, 0);
    ASSERT_GE(accelerator.first, 0);
    // Their tops (the label's bottom is its mnemonic's underline).
    EXPECT_NEAR(accelerator.first, label.first, 1);
    // Nothing but the menu's background lies left of an item's image
    // column: no piece of the menu's frame inside the items.
    for (const Pixels* item : {&save, &quit}) {
        ASSERT_FALSE(item->rgb.empty());
        const uint32_t background = item->at(item->rect.width - 3, 1);
        for (int32_t y = 0; y < item->rect.height; ++y)
            for (int32_t x = 0; x < 4; ++x)
                EXPECT_EQ(item->at(x, y), background) << "at " << x << ", " << y;
    }
}

// A Resizeable label takes the size of its new text; one that is not keeps
// its size and cuts the text (the label's documented rule).
TEST_F(ProgramDialog, AResizeableLabelShowsAllOfItsNewText)
{
    ui_rect before{}, after{};
    Pixels shown;
    run_steps({
        {100,
         [&] {
             before = screen_rect("status");
             ASSERT_EQ(ui_modify(kDialog, "status", UI_Label_Attr, u"Last action: save"), 0);
         }},
        {300,
         [&] {
             after = screen_rect("status");
             shown = grab(after);
         }},
    });
    EXPECT_GT(after.width, before.width * 2);
    ASSERT_FALSE(shown.rgb.empty());
    EXPECT_GE(dark_rows(shown, shown.rect.width * 3 / 4, shown.rect.width, 80).first, 0) << "the text's end is missing";
}

// ---- A resize ------------------------------------------------------------------------------

// Grown by another client, the dialog shows and paints all of its new
// area: below the body, which keeps its natural height in the middle of
// the window (a Layout without attachments is centred in its cell), lies
// only the dialog's background, not what the screen showed there before.
TEST_F(ProgramDialog, AResizeLeavesNothingBehind)
{
    Pixels resized, repainted, below;
    ui_rect window{}, option{};
    std::vector<ui_rect> moving;
    Window native = 0;
    int32_t old_height = 0;
    run_steps({
        {100, [] { show_page("controls"); }},
        {300,
         [&] {
             native = screen().Titled(kTitle);
             ASSERT_NE(native, 0u);
             XWindowAttributes before{};
             ASSERT_NE(XGetWindowAttributes(x_display(), native, &before), 0);
             old_height = before.height;
             XResizeWindow(x_display(), native, 800, 600);
             XSync(x_display(), False);
         }},
        {600,
         [&] {
             ASSERT_NE(native, 0u);
             XWindowAttributes attributes{};
             Window child = 0;
             ASSERT_NE(XGetWindowAttributes(x_display(), native, &attributes), 0);
             ASSERT_NE(XTranslateCoordinates(x_display(), native, DefaultRootWindow(x_display()), 0, 0, &window.x,
                                             &window.y, &child),
                       0);
             window.width = attributes.width;
             window.height = attributes.height;
             option = screen_rect("option");
             moving = {screen_rect("progress"), screen_rect("spin")};
             resized = grab(window);
             const ui_rect status = screen_rect("status");
             const int32_t top = status.y + status.height + 4;
             below = grab({window.x + 8, top, window.width - 16, window.y + window.height - 6 - top});
             redraw_all();
         }},
        {400, [&] { repainted = grab(window); }},
    });
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    EXPECT_LE(option.x + option.width, window.x + window.width) << "the option menu runs past the window";
    ASSERT_FALSE(resized.rgb.empty());
    EXPECT_LE(differing(resized, repainted, moving), 20);
    ASSERT_GT(old_height, 0);
    ASSERT_GT(below.rect.y + below.rect.height, window.y + old_height) << "the band reaches below the old bottom";
    ASSERT_GT(below.rect.height, 20);
    ASSERT_FALSE(below.rgb.empty());
    const uint32_t background = below.rgb.front();
    EXPECT_NE(background, 0x000000u) << "the area below the old bottom is not shown";
    EXPECT_EQ(count_if(below, [&](uint32_t rgb) { return rgb != background; }), 0)
        << "only the background lies below the body";
}

// ---- Filling a Tree ------------------------------------------------------------------------

// A Tree has one root item. The first item goes in without a parent; every
// other one names its parent with ParentName. The first argument of
// insert_item is not the parent: it is a sibling the new item is placed
// after, and may be none. A flat list of items is the children of one root,
// which TreeDisplayRoot off keeps out of sight.

// A Tree of groups under the root, items in each group; with no groups the
// items lie straight under the root.
struct TreeShape {
    const char* name;
    int32_t groups;
    int32_t items; // per group, or under the root
    bool root_shown;
};

std::string tree_item_name(int32_t group, int32_t item)
{
    return (group < 0 ? "i" : "g" + std::to_string(group) + ".") + std::to_string(item);
}

// The label is much longer than the name, so that a row shows which of
// the two it draws.
std::u16string tree_item_label(int32_t group, int32_t item)
{
    const std::string text = "Item " + std::to_string(item) + (group < 0 ? "" : " of group " + std::to_string(group)) +
                             " with a long label";
    return {text.begin(), text.end()};
}

// Fills the Tree as it takes items, each group and item expanded so that
// its children show; the number of insertions refused.
int32_t fill_tree(const TreeShape& shape)
{
    auto insert = [](const char* name, const char* parent, const std::u16string& label) {
        return ui_do_operation(kDialog, "tree", UI_insert_item_Op, nullptr, name, UI_ParentName_Attr, parent,
                               UI_Label_Attr, label.c_str(), UI_Expanded_Attr, 1, 0) == 0
                   ? 0
                   : 1;
    };
    int32_t refused = insert("root", nullptr, u"All items");
    refused += ui_modify(kDialog, "tree", UI_TreeDisplayRoot_Attr, shape.root_shown ? 1 : 0) == 0 ? 0 : 1;
    if (shape.groups == 0) {
        for (int32_t item = 0; item < shape.items; ++item)
            refused += insert(tree_item_name(-1, item).c_str(), "root", tree_item_label(-1, item));
        return refused;
    }
    for (int32_t group = 0; group < shape.groups; ++group) {
        const std::string name = "g" + std::to_string(group);
        const std::string label = "Group " + std::to_string(group);
        refused += insert(name.c_str(), "root", std::u16string(label.begin(), label.end()));
        for (int32_t item = 0; item < shape.items; ++item)
            refused += insert(tree_item_name(group, item).c_str(), name.c_str(), tree_item_label(group, item));
    }
    return refused;
}

struct TreeItem {
    std::string parent;
    int32_t children = -1;
    int32_t index = -1;
};

TreeItem tree_item(const std::string& name)
{
    TreeItem item;
    char* parent = nullptr;
    int32_t count = 0;
    char** children = nullptr;
    if (ui_do_operation(kDialog, "tree", UI_item_inquire_Op, name.c_str(), UI_ParentName_Attr, &parent,
                        UI_ChildNames_Attr, &count, &children, UI_Index_Attr, &item.index, 0) != 0)
        return TreeItem{};
    item.parent = parent != nullptr ? parent : "";
    item.children = count;
    (void)ui_free(UI_ParentName_Attr, parent, UI_ChildNames_Attr, count, children);
    return item;
}

// The row of an item on the screen; empty when the Tree does not show it.
ui_rect tree_row(const std::string& name)
{
    ui_rect rect{0, 0, 0, 0};
    if (ui_do_operation(kDialog, "tree", UI_item_inquire_Op, name.c_str(), UI_Rectangle_Attr, &rect, 0) != 0 ||
        rect.width <= 0 || rect.height <= 0)
        return ui_rect{0, 0, 0, 0};
    const ui_rect tree = screen_rect("tree");
    return {tree.x + rect.x, tree.y + rect.y, rect.width, rect.height};
}

// The rightmost column of a row's pixels that holds text, -1 for none.
int32_t text_end(const Pixels& row)
{
    int32_t end = -1;
    for (int32_t y = 0; y < row.rect.height; ++y)
        for (int32_t x = 0; x < row.rect.width; ++x)
            if (luminance(row.at(x, y)) < 90 && x > end)
                end = x;
    return end;
}

// Refusals are printed: a test reads the toolkit's reason from standard
// error, as a programmer does with these settings.
class ProgramTree : public ProgramDialog {
protected:
    void SetUp() override
    {
        setenv("UI_MSG_AUDIENCE", "APPLICATION", 1);
        setenv("UI_MSG_LEVEL", "~INFO", 1);
        ProgramDialog::SetUp();
    }
};

// Thousands of items, in one level and in two, are all taken, stand under
// their parents in order, and the rows shown, at the top and after a
// scroll to the last item, draw their labels.
TEST_F(ProgramTree, ThousandsOfItemsFillATreeAndShowTheirLabels)
{
    const TreeShape shapes[] = {{"flat", 0, 4000, false}, {"nested", 40, 100, true}};
    for (const TreeShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const int32_t groups = shape.groups;
        const std::string last = tree_item_name(groups - 1, shape.items - 1);
        // The items shown first, in the order of their rows, with the
        // length of their labels.
        std::vector<std::pair<std::string, size_t>> top;
        if (shape.root_shown)
            top.emplace_back("root", std::u16string(u"All items").size());
        if (groups > 0)
            top.emplace_back("g0", std::u16string(u"Group 0").size());
        const int32_t first_group = groups > 0 ? 0 : -1;
        for (int32_t item = 0; item < 6; ++item)
            top.emplace_back(tree_item_name(first_group, item), tree_item_label(first_group, item).size());
        ASSERT_EQ(fill_tree(shape), 0);

        EXPECT_EQ(tree_item("root").children, groups > 0 ? groups : shape.items);
        for (int32_t group : {0, groups / 2, groups - 1}) {
            if (groups == 0)
                break;
            EXPECT_EQ(tree_item("g" + std::to_string(group)).children, shape.items);
            EXPECT_EQ(tree_item(tree_item_name(group, 57)).parent, "g" + std::to_string(group));
            EXPECT_EQ(tree_item(tree_item_name(group, 57)).index, 57);
        }
        const TreeItem end = tree_item(last);
        EXPECT_EQ(end.parent, groups > 0 ? "g" + std::to_string(groups - 1) : "root");
        EXPECT_EQ(end.index, shape.items - 1);
        EXPECT_EQ(end.children, 0);

        std::vector<std::pair<ui_rect, Pixels>> rows;
        ui_rect last_row{}, pane{};
        Pixels last_pixels;
        run_steps({
            {100, [] { show_page("trees"); }},
            {400,
             [&] {
                 pane = screen_rect("tree");
                 for (const auto& item : top) {
                     const ui_rect row = tree_row(item.first);
                     rows.emplace_back(row, grab(row));
                 }
                 ASSERT_EQ(ui_do_operation(kDialog, "tree", UI_tree_set_node_scroll_pos_Op, last.c_str(), 0), 0);
             }},
            {400,
             [&] {
                 last_row = tree_row(last);
                 last_pixels = grab(last_row);
             }},
        });
        ASSERT_EQ(rows.size(), top.size());
        for (size_t at = 0; at < rows.size(); ++at) {
            const auto& [row, pixels] = rows[at];
            SCOPED_TRACE(top[at].first);
            ASSERT_FALSE(pixels.rgb.empty()) << "the row is not shown";
            EXPECT_GE(row.y, pane.y);
            EXPECT_LE(row.y + row.height, pane.y + pane.height);
            if (at > 0) {
                EXPECT_GE(row.y, rows[at - 1].first.y + rows[at - 1].first.height) << "rows out of order";
            }
            // Text runs over the length of the label, four pixels or more
            // a character: the name would be a few characters long.
            EXPECT_GT(text_end(pixels), static_cast<int32_t>(top[at].second) * 4) << "the row does not show its label";
        }
        // An item in a group is indented past its group.
        if (groups > 0) {
            EXPECT_GT(rows.back().first.x, rows[shape.root_shown ? 1 : 0].first.x);
        }
        ASSERT_FALSE(last_pixels.rgb.empty()) << "the last item is not shown after the scroll";
        EXPECT_GE(last_row.y, pane.y);
        EXPECT_LE(last_row.y + last_row.height, pane.y + pane.height);
        EXPECT_GT(text_end(last_pixels), static_cast<int32_t>(tree_item_label(groups - 1, shape.items - 1).size()) * 4);
        // The next shape fills an empty Tree.
        ASSERT_EQ(ui_do_operation(kDialog, "tree", UI_delete_item_Op, "root"), 0);
        EXPECT_EQ(tree_item("root").children, -1);
    }
}

// A second item without a parent is refused, and so is one whose first
// argument names the parent: the Tree says why and keeps what it had.
TEST_F(ProgramTree, AnItemWithoutAParentIsRefusedWithTheReason)
{
    ASSERT_EQ(ui_do_operation(kDialog, "tree", UI_insert_item_Op, nullptr, "root", UI_Label_Attr, u"Root", 0), 0);
    ASSERT_EQ(ui_do_operation(kDialog, "tree", UI_insert_item_Op, nullptr, "a", UI_ParentName_Attr, "root", 0), 0);
    ASSERT_EQ(ui_do_operation(kDialog, "tree", UI_insert_item_Op, nullptr, "b", UI_ParentName_Attr, "a", 0), 0);
    const struct {
        const char* what;
        std::function<int()> insert;
        const char* reason;
    } cases[] = {
        {"a second item without a parent",
         [] { return ui_do_operation(kDialog, "tree", UI_insert_item_Op, nullptr, "x", UI_Label_Attr, u"X", 0); },
         "Tree: Parent name is NULL for tree@program"},
        {"the empty name as the first argument",
         [] { return ui_do_operation(kDialog, "tree", UI_insert_item_Op, "", "x", UI_Label_Attr, u"X", 0); },
         "Tree: Parent name is NULL for tree@program"},
        {"the parent as the first argument",
         [] { return ui_do_operation(kDialog, "tree", UI_insert_item_Op, "root", "x", UI_Label_Attr, u"X", 0); },
         "Tree: Parent name is NULL for tree@program"},
        {"a sibling under another parent",
         [] {
             return ui_do_operation(kDialog, "tree", UI_insert_item_Op, "b", "x", UI_ParentName_Attr, "root", 0);
         },
         "Tree: Parent root has no child named b for tree@program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        const int result = c.insert();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1);
        EXPECT_NE(printed.find(c.reason), std::string::npos) << printed;
        int32_t exists = -1;
        ASSERT_EQ(ui_do_operation(kDialog, "tree", UI_tree_node_exist_Op, "x", &exists), 0);
        EXPECT_EQ(exists, 0);
    }
    EXPECT_EQ(tree_item("root").children, 1);
    EXPECT_EQ(tree_item("a").children, 1);
}

} // namespace
#endif
