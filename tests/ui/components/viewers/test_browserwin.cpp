// The BrowserWindow at display kind 0 with recording stand-ins bound under
// the browser's names in the function registry: without the whole set the
// window makes no browser call and keeps Value as an attribute; with it,
// Value goes to the browser, the sizes, live resizing, the dialog's
// blocking, the browser's notifications and the Trail lines reach it. The
// registry keeps a binding for the whole process, so the suite without a
// browser runs first (and alone under ctest).
#include <string>
#include <vector>

#include "coretools/services/qor_registry.h"
#include "tests/ui/components/viewers/drawarea_fixture.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "ui/kernel/internal/krn_switches.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_screen.h"
#include "ui/platform/plat_settings.h"
#include "ui/components/viewers/browserwin.h"
#include "ui/trails/trl_codec.h"

namespace {

// Attribute ids, save for BW_INPUT_STATE_CHANGED, which is an action number and goes to
// _ui_krn_process_action.
enum : int32_t {
    BW_VALUE = 15,
    BW_TRAIL_NAME = 155,
    BW_NAKED_WINDOW = 161,
    BW_NAKED_WIDTH = 162,
    BW_NAKED_MIN_WIDTH = 326,
    BW_HIGH_DPI_ENABLED = 490,
    BW_TRAIL_DATA = 469,
    BW_BROWSER_WIDTH = 616,
    BW_INPUT_STATE_CHANGED = 130,
    BW_BLOCKING_LEVEL = 793,
};

// What the stand-in browser was asked, one line per call.
std::vector<std::string>& calls()
{
    static std::vector<std::string> list;
    return list;
}

// Cuts each UTF-16 unit down to its low byte, so comparisons hold for ASCII text alone. A null
// pointer gives the same empty string as empty text, and a caller cannot tell the two apart.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

int browser_handle_storage = 0;
void* const kBrowser = &browser_handle_storage;

// Where the stand-in keeps the callbacks it was given.
struct given_callbacks {
    void (*open)(void*, intptr_t) = nullptr;
    intptr_t open_window = 0;
    void (*url)(void*, void*, int32_t*, intptr_t) = nullptr;
    intptr_t url_window = 0;
};
// fake_create and fake_add_url_cb fill this in, and a test then calls through it as the browser
// would, passing back the window value it was registered with. There is room for one window:
// creating a second overwrites the first one's entries.
given_callbacks& given()
{
    static given_callbacks callbacks;
    return callbacks;
}

// A load that, once, sets the Value of another window from inside it.
db_handle& reentrant_target()
{
    // DB_HANDLE_ERROR means that no inner Value is to be set, the state in which a load is just
    // recorded.
    static db_handle target = DB_HANDLE_ERROR;
    return target;
}

int fake_create(void** handle, void*, void*, int32_t x, int32_t y, int32_t width, int32_t height, void*,
                     double scale, void (*open)(void*, intptr_t), intptr_t window)
{
    // The scale is cut to four characters, so 1.5, which to_string writes as "1.500000", is
    // recorded as "1.50".
    calls().push_back("create " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                      std::to_string(height) + " scale " + std::to_string(scale).substr(0, 4));
    given().open = open;
    given().open_window = window;
    *handle = kBrowser;
    return 0;
}
int fake_add_url_cb(void*, void (*url)(void*, void*, int32_t*, intptr_t), intptr_t window, int32_t)
{
    calls().push_back("add_url_cb");
    given().url = url;
    given().url_window = window;
    return 0;
}
int fake_set_trail_cb(void*, void (*callback)(void*, const char16_t*, intptr_t), intptr_t, int32_t)
{
    // A null callback is how the window takes its callback back, so it gets a line of its own. The
    // callback itself is not kept, and no test can call it.
    calls().push_back(callback != nullptr ? "set_trail_cb" : "clear_trail_cb");
    return 0;
}
int fake_destroy(void*)
{
    calls().push_back("destroy");
    return 0;
}
int fake_resize(void*, int32_t x, int32_t y, int32_t width, int32_t height, int32_t live)
{
    calls().push_back("resize " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                      std::to_string(height) + " live " + std::to_string(live));
    return 0;
}
int fake_trail(void*, const char16_t* data)
{
    calls().push_back("trail " + narrow(data));
    return 0;
}
int fake_load(void*, const char16_t* url, int32_t)
{
    calls().push_back("load " + narrow(url));
    const db_handle target = reentrant_target();
    if (target != DB_HANDLE_ERROR) {
        // The target is cleared before the inner Value is set, because that modification comes
        // back into this function; left in place, it would set the Value again without end. The
        // inner call goes straight to the kernel instead of through the fixture's modify(), which
        // is capturing stderr at that moment, and GoogleTest allows one such capture at a time.
        reentrant_target() = DB_HANDLE_ERROR;
        (void)_ui_krn_class_modify(target, BW_VALUE, u"inner", 1);
    }
    return 0;
}
const char16_t* fake_get_url(void*)
{
    // The address returned differs from every Value the tests set, so seeing it in an inquiry
    // proves that the browser was asked.
    calls().push_back("get_url");
    return u"https://browser.test/page";
}
int fake_blocked(void*, int32_t on)
{
    calls().push_back("blocked " + std::to_string(on));
    return 0;
}
int fake_focusable(void*, int32_t on)
{
    calls().push_back("focusable " + std::to_string(on));
    return 0;
}

struct fake_binding {
    const char* name;
    qor_func function;
};

template <typename Fn>
qor_func as_bound(Fn* function)
{
    return reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(function));
}

// Enough to be tempting, short of a browser: browser_trail and
// browser_get_url are missing.
const fake_binding kPartial[] = {
    {"browser_create", as_bound(fake_create)},     {"browser_add_url_cb", as_bound(fake_add_url_cb)},
    {"browser_set_trail_cb", as_bound(fake_set_trail_cb)}, {"browser_destroy", as_bound(fake_destroy)},
    {"browser_resize", as_bound(fake_resize)},     {"browser_load", as_bound(fake_load)},
    {"browser_blocked", as_bound(fake_blocked)},   {"browser_focusable", as_bound(fake_focusable)},
};
// The two names that complete the set. They stay in a table of their own so that the suite without
// a browser can bind kPartial alone.
const fake_binding kRest[] = {
    {"browser_trail", as_bound(fake_trail)},
    {"browser_get_url", as_bound(fake_get_url)},
};

// Names already bound are passed over, which lets SetUp call this before every test although the
// bindings outlive each of them.
void bind_all(const fake_binding* bindings, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (qor_is_bound(bindings[i].name) == 0)
            (void)qor_bind(bindings[i].name, bindings[i].function);
    }
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t bw_occurrences(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

int bw_record(intptr_t action, intptr_t)
{
    calls().push_back("action " + std::to_string(action));
    return 0;
}

} // namespace

// Adds the BrowserWindow kind to the DrawingArea fixture. A test builds with windows() or
// window(), lets managed() create the browsers, and then compares what taken_calls() returns after
// each step.
struct BrowserWindowTest : DrawingAreaTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        // The base goes first because it installs its own viewers table; copying the current table
        // afterwards keeps its DrawingArea entry while one more is replaced. The inherited
        // TearDown takes the table out again.
        DrawingAreaTest::install_kinds(containers, buttons);
        ui_viewers_services viewers = *_ui_krn_viewers_services();
        viewers.browserwin_get_methods = _ui_browserwin_get_methods;
        _ui_krn_set_viewers_services(&viewers);
    }
    void SetUp() override
    {
        DrawingAreaTest::SetUp();
        _ui_browserwin_forget_api();
        // These are statics shared by all tests of the process. A target left over from an earlier
        // test would make the next load set the Value of a handle that belonged to that test.
        calls().clear();
        given() = given_callbacks{};
        reentrant_target() = DB_HANDLE_ERROR;
    }
    // The windows of layout "l" (named in components) with the resources.
    void windows(const std::string& components, const std::string& resources)
    {
        // Builds without managing, which leaves a test room to change attributes before the
        // browser exists. The resources go to the layout, so a window's own must carry its name,
        // as in "(b.NakedWidth 120)", and the caller supplies the .Layout grid.
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components " +
                                 components + ") (Resources " + resources + "))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
    }
    // The window "b", made (with its browser) as the layout is managed.
    db_handle window(const std::string& resources = "")
    {
        windows("(BrowserWindow b)", resources + " (.Layout (Grid (Rows 0) (Cols 0) b))");
        const db_handle made = component("b");
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        // Replaces the text in printed: after window() returns, it holds what managing the layout
        // reported, no longer what the build did.
        managed();
        return made;
    }
    void managed()
    {
        testing::internal::CaptureStderr();
        manage(component("l"));
        printed = testing::internal::GetCapturedStderr();
    }
    // Reads the attribute as it is stored, past the window kind's own inquiry. Set against
    // value_inquired(), it shows whether an answer came from the attribute or from the browser.
    std::string value_stored(db_handle made)
    {
        return narrow(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(made, BW_VALUE)));
    }
    std::string value_inquired(db_handle made)
    {
        char16_t* text = nullptr;
        // A refused inquiry and a null text both come out as "(failed)", which keeps them apart
        // from a Value that is merely empty.
        if (inquire(made, BW_VALUE, &text) != 0 || text == nullptr)
            return "(failed)";
        // The text is copied before it is released, since the inquiry leaves the caller to free
        // it.
        const std::string out = narrow(text);
        (void)_ui_attr_free(BW_VALUE, &text, 1);
        return out;
    }
    // Swapping empties the shared list, so each check sees the calls made since the one before.
    // Tests drop the lines of the creation by calling this and ignoring the result.
    std::vector<std::string> taken_calls()
    {
        std::vector<std::string> out;
        out.swap(calls());
        return out;
    }
};

// ---- Without a browser (first: the registry keeps what later suites bind) ---------------------------

using BrowserWindowBare = BrowserWindowTest;

TEST_F(BrowserWindowBare, APartialBrowserIsNoBrowserAndValueStaysAnAttribute)
{
    // browser_trail belongs to kRest, so finding it bound means that the full set may already be
    // in place and the partial case can no longer be produced.
    if (qor_is_bound("browser_trail") != 0)
        GTEST_SKIP() << "a browser is bound in this process already; this suite runs in a process of its own";
    bind_all(kPartial, std::size(kPartial));
    windows("(BrowserWindow b) (BrowserWindow c)", "(.Layout (Grid (Rows 0 0) (Cols 0) b c))");
    const db_handle made = component("b");
    ASSERT_NE(made, DB_HANDLE_ERROR) << printed;
    // Both windows are made with the layout's management.
    testing::internal::CaptureStderr();
    manage(component("l"));
    place(component("l"), 300, 200);
    printed = testing::internal::GetCapturedStderr();
    // Two windows have been made by now, so a count of one shows that the message comes once and
    // not per window.
    EXPECT_EQ(bw_occurrences(printed, "Not using embedded browser API"), 1u) << printed;
    // The search minds capitals: the "using" in "Not using embedded browser API" does not match
    // the "Using" looked for here.
    EXPECT_EQ(bw_occurrences(printed, "Using embedded browser API"), 0u) << printed;
    ASSERT_EQ(modify(made, BW_VALUE, u"https://example.test/"), 0) << printed;
    EXPECT_EQ(value_stored(made), "https://example.test/");
    EXPECT_EQ(value_inquired(made), "https://example.test/");
    // Unlike Value, trail data has no use without a browser, so the modification fails instead of
    // being kept for later.
    ASSERT_EQ(modify(made, BW_TRAIL_DATA, u"step"), -1);
    EXPECT_TRUE(reported("BrowserWindow: Cannot replay trail file as no browser has been created for ")) << printed;
    ASSERT_EQ(_ui_krn_delete_component_by_handle(component("l"), component("c")), 0);
    ASSERT_EQ(_ui_krn_delete_component_by_handle(component("l"), made), 0);
    // Covers the whole test, deletions included: although eight of the ten names are bound, none
    // of them was called.
    EXPECT_EQ(taken_calls(), std::vector<std::string>{});
}

// ---- With a browser -----------------------------------------------------------------------------------

struct BrowserWindowFake : BrowserWindowTest {
    void SetUp() override
    {
        // Binding here is early enough, because the windows are made in the test bodies, after
        // SetUp has completed the set.
        BrowserWindowTest::SetUp();
        bind_all(kPartial, std::size(kPartial));
        bind_all(kRest, std::size(kRest));
    }
};

TEST_F(BrowserWindowFake, CreationHandsTheBrowserTheWindowAndDestructionTakesItBack)
{
    const db_handle made = window();
    EXPECT_TRUE(reported("Using embedded browser API")) << printed;
    EXPECT_EQ(taken_calls(), (std::vector<std::string>{"create 0,0,100,100 scale 1.00", "add_url_cb", "set_trail_cb",
                                                       "focusable 1"}));
    EXPECT_EQ(_ui_attr_retrieve_ptr(made, BW_NAKED_WINDOW), kBrowser);
    ASSERT_EQ(_ui_krn_delete_component_by_handle(component("l"), made), 0);
    // The trail callback is withdrawn while the browser still exists; the order of the two lines
    // is part of what is checked.
    EXPECT_EQ(taken_calls(), (std::vector<std::string>{"clear_trail_cb", "destroy"}));
}

TEST_F(BrowserWindowFake, ValueGoesToTheBrowserAndIsAskedOfIt)
{
    const db_handle made = window();
    (void)taken_calls();
    ASSERT_EQ(modify(made, BW_VALUE, u"https://example.test/a"), 0) << printed;
    EXPECT_EQ(taken_calls(), std::vector<std::string>{"load https://example.test/a"});
    // The stored attribute stays empty once a browser has taken the Value, so an inquiry has to be
    // answered by browser_get_url.
    EXPECT_EQ(value_stored(made), "");
    EXPECT_EQ(value_inquired(made), "https://browser.test/page");
}

TEST_F(BrowserWindowFake, AValueSetFromInsideAnotherLoadIsToldOfAndStillLoads)
{
    windows("(BrowserWindow b) (BrowserWindow c)", "(.Layout (Grid (Rows 0 0) (Cols 0) b c))");
    managed();
    const db_handle outer = component("b");
    const db_handle inner = component("c");
    (void)taken_calls();
    reentrant_target() = inner;
    ASSERT_EQ(modify(outer, BW_VALUE, u"outer"), 0) << printed;
    // "load outer" comes first because fake_load records its line before it sets the inner Value.
    // The message checked below names b, the window whose load was still running.
    EXPECT_EQ(taken_calls(), (std::vector<std::string>{"load outer", "load inner"}));
    EXPECT_TRUE(reported("Cannot modify Value of ")) << printed;
    EXPECT_TRUE(reported(" whilst modifying b")) << printed;
    // Outside any load nothing is told.
    ASSERT_EQ(modify(inner, BW_VALUE, u"again"), 0) << printed;
    EXPECT_FALSE(reported("whilst modifying")) << printed;
}

TEST_F(BrowserWindowFake, TheHandleIsTheWindowsOnceManaged)
{
    windows("(BrowserWindow b)", "(.Layout (Grid (Rows 0) (Cols 0) b))");
    const db_handle made = component("b");
    // A pointer attribute's value is passed by its address.
    int other = 0;
    // The address of a local is just some value different from kBrowser. Before management the
    // attribute accepts it, and creating the browser then overwrites it; after management the same
    // change is refused.
    void* before = &other;
    ASSERT_EQ(modify(made, BW_NAKED_WINDOW, &before), 0) << printed;
    managed();
    EXPECT_EQ(_ui_attr_retrieve_ptr(made, BW_NAKED_WINDOW), kBrowser);
    void* after = &other;
    ASSERT_EQ(modify(made, BW_NAKED_WINDOW, &after), -1);
    EXPECT_TRUE(reported("BrowserWindow: Cannot modify _NakedWindow of ")) << printed;
}

TEST_F(BrowserWindowFake, TheBrowsersNotificationsBecomeActions)
{
    const db_handle made = window();
    ASSERT_NE(given().url, nullptr);
    ASSERT_NE(given().open, nullptr);
    ASSERT_EQ(_ui_krn_add_action(made, UI_ACTION_OPEN, bw_record, UI_ACTION_OPEN, 0), 0);
    ASSERT_EQ(_ui_krn_add_action(made, UI_ACTION_UPDATE, bw_record, UI_ACTION_UPDATE, 0), 0);
    (void)taken_calls();
    // Open runs at once.
    given().open(nullptr, given().open_window);
    EXPECT_EQ(taken_calls(), std::vector<std::string>{"action " + std::to_string(UI_ACTION_OPEN)});
    // A finished URL (status 0) queues Update; another status does not.
    int32_t status = 1;
    given().url(nullptr, nullptr, &status, given().url_window);
    EXPECT_EQ(_ui_krn_count_queued_dialog_actions(made, UI_ACTION_UPDATE), 0);
    status = 0;
    given().url(nullptr, nullptr, &status, given().url_window);
    // Still waiting at this point: Update runs when fired() works through the queue. The list
    // fired() returns is ignored, because bw_record writes to calls() instead.
    EXPECT_EQ(_ui_krn_count_queued_dialog_actions(made, UI_ACTION_UPDATE), 1);
    (void)fired();
    EXPECT_EQ(taken_calls(), std::vector<std::string>{"action " + std::to_string(UI_ACTION_UPDATE)});
    // A window gone is left alone.
    ASSERT_EQ(_ui_krn_delete_component_by_handle(component("l"), made), 0);
    (void)taken_calls();
    // The window value passed back here is that of the deleted window, as when a browser reports
    // late. Neither callback may run or queue an action for it.
    given().open(nullptr, given().open_window);
    given().url(nullptr, nullptr, &status, given().url_window);
    EXPECT_EQ(_ui_krn_actions_pending(), 0);
    EXPECT_EQ(taken_calls(), std::vector<std::string>{});
}

TEST_F(BrowserWindowFake, TheDialogsBlockingReachesTheBrowser)
{
    const db_handle made = window();
    // Fetched while the window exists, since the last part of the test needs the dialog after the
    // window has been deleted.
    const db_handle dialog = _ui_krn_get_device(made);
    (void)taken_calls();
    // A blocking level below zero blocks the dialog's input.
    for (const int32_t level : {-1, 0}) {
        SCOPED_TRACE(level);
        // The loop takes -1 first and then 0, so the browser is seen to be blocked and then
        // released: "blocked 1", then "blocked 0". The call is expected once the action below has
        // been processed.
        ASSERT_EQ(_ui_attr_modify_int(dialog, BW_BLOCKING_LEVEL, level), 0);
        (void)_ui_krn_process_action(dialog, BW_INPUT_STATE_CHANGED);
        EXPECT_EQ(taken_calls(), std::vector<std::string>{level < 0 ? "blocked 1" : "blocked 0"});
    }
    // Once the window is gone its dialog tells nobody.
    ASSERT_EQ(_ui_krn_delete_component_by_handle(component("l"), made), 0);
    (void)taken_calls();
    (void)_ui_krn_process_action(dialog, BW_INPUT_STATE_CHANGED);
    EXPECT_EQ(taken_calls(), std::vector<std::string>{});
}

TEST_F(BrowserWindowFake, AMinimumAboveTheWidthGrowsTheContentAndABelowOneOnlyTellsTheParent)
{
    const db_handle made = window("(b.NakedWidth 120) (b.NakedHeight 80) (b.Decorated False)");
    place(component("l"), 120, 80);
    ASSERT_EQ(attr(made, 70), 120);
    (void)taken_calls();
    // 60 lies below the width of 120, so the content keeps its 120 and the browser hears nothing;
    // attribute 192 alone follows the new minimum.
    ASSERT_EQ(modify_int(made, BW_NAKED_MIN_WIDTH, 60), 0) << printed;
    EXPECT_EQ(attr(made, BW_NAKED_WIDTH), 120);
    EXPECT_EQ(attr(made, 192), 60);
    EXPECT_EQ(taken_calls(), std::vector<std::string>{});
    // 200 exceeds the width of 120, so the content, the browser's width and the width asked of the
    // parent all rise to 200.
    ASSERT_EQ(modify_int(made, BW_NAKED_MIN_WIDTH, 200), 0) << printed;
    EXPECT_EQ(attr(made, 192), 200);
    EXPECT_EQ(attr(made, BW_NAKED_WIDTH), 200);
    EXPECT_EQ(attr(made, BW_BROWSER_WIDTH), 200);
    EXPECT_EQ(attr(made, 70), 200) << "the width asked of the parent";
}

TEST_F(BrowserWindowFake, ResizingAndTheDialogsSizeLoopResizeTheBrowser)
{
    const db_handle made = window("(b.Decorated False)");
    (void)taken_calls();
    const ui_rect rect = {0, 0, 140, 90};
    ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    EXPECT_EQ(taken_calls(), std::vector<std::string>{"resize 0,0,140,90 live 0"});
    // Between the dialog's ENTER and EXIT a resize is passed on as live. The same resize outside
    // the loop, as above, carries live 0.
    const db_handle dialog = _ui_krn_get_device(made);
    (void)_ui_krn_process_action(dialog, UI_ACTION_ENTER);
    const ui_rect wider = {0, 0, 160, 90};
    ASSERT_EQ(_ui_krn_resize(made, &wider), 0);
    (void)_ui_krn_process_action(dialog, UI_ACTION_EXIT);
    (void)_ui_krn_process_action(dialog, UI_ACTION_EXIT);
    // The two EXITs together give one closing resize: it repeats the last size, 160 x 90, with
    // live 0, and the surplus EXIT adds nothing.
    EXPECT_EQ(taken_calls(), (std::vector<std::string>{"resize 0,0,160,90 live 1", "resize 0,0,160,90 live 0"}));
}

TEST_F(BrowserWindowFake, TrailLinesWithANameKeepItAndOnlyDataGoesToTheBrowser)
{
    const db_handle made = window();
    (void)taken_calls();
    struct Case {
        const char16_t* line;
        const char* name;
        const char* data;
        std::vector<std::string> browser;
    };
    // The order matters: the second line has no name, so finding an empty name after it shows that
    // "saved" from the first case was cleared and not left standing.
    const Case cases[] = {
        {u"\"saved\" \"step one\"", "saved", "step one", {}},
        {u"\"step two\"", "", "step two", {"trail step two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        testing::internal::CaptureStderr();
        const int read = _ui_krn_read_trail_data(made, UI_ACTION_TRAIL, c.line);
        printed = testing::internal::GetCapturedStderr();
        ASSERT_EQ(read, 0) << printed;
        EXPECT_EQ(std::string(static_cast<const char*>(_ui_attr_retrieve_ptr(made, BW_TRAIL_NAME))), c.name);
        EXPECT_EQ(narrow(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(made, BW_TRAIL_DATA))), c.data);
        ASSERT_EQ(_ui_krn_pre_callback(made, UI_ACTION_TRAIL), 0);
        // Taken after both the reading and the pre-callback, so for the named line neither step
        // may have called the browser.
        EXPECT_EQ(taken_calls(), c.browser);
    }
    // A line without data is refused.
    EXPECT_EQ(_ui_krn_read_trail_data(made, UI_ACTION_TRAIL, u""), -1);
}

// What the window writes for Trail is what it reads back.
std::u16string& written_line()
{
    // Static because the line sink is a lambda without captures and cannot reach a string local to
    // the test.
    static std::u16string line;
    return line;
}

TEST_F(BrowserWindowFake, TheTrailLineItWritesReadsBack)
{
    const db_handle made = window();
    _ui_trail_set_line_sink([](const char16_t* text) {
        // Appends, so that a line handed over in several pieces is still joined up. That is why
        // each case has to clear the string first.
        written_line() += text;
        return 0;
    });
    const struct {
        const char* name;
        const char16_t* data;
    } cases[] = {{"named", u"with \"quotes\" inside"}, {"", u"plain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        written_line().clear();
        ASSERT_EQ(_ui_attr_modify(made, BW_TRAIL_NAME, c.name, 1), 0);
        ASSERT_EQ(_ui_attr_modify(made, BW_TRAIL_DATA, c.data, 1), 0);
        ASSERT_EQ(_ui_krn_write_trail_data(made, UI_ACTION_TRAIL), 0);
        // Overwrites both attributes with other values, so the ones compared below can have come
        // from the line alone. The first case has quotes inside its data and so also tests that
        // they survive the round trip.
        ASSERT_EQ(_ui_attr_modify(made, BW_TRAIL_NAME, "x", 1), 0);
        ASSERT_EQ(_ui_attr_modify(made, BW_TRAIL_DATA, u"y", 1), 0);
        ASSERT_EQ(_ui_krn_read_trail_data(made, UI_ACTION_TRAIL, written_line().c_str()), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(_ui_attr_retrieve_ptr(made, BW_TRAIL_NAME))), c.name);
        EXPECT_EQ(narrow(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(made, BW_TRAIL_DATA))), narrow(c.data));
    }
    // Takes the sink out again, so that nothing later writes into written_line().
    _ui_trail_set_line_sink(nullptr);
}

// The settings row of a display at 150 percent.
ui_system_settings_table& bw_scaled_row()
{
    // Static because the query below returns its address from a lambda without captures, and the
    // row must still exist whenever the kernel asks.
    static ui_system_settings_table row{};
    return row;
}

TEST_F(BrowserWindowFake, AtOneAndAHalfTheContentSizeIsScaledUnlessHighDPIEnabled)
{
    // Starting from a copy of the real row leaves every setting but the scaling function as it
    // was.
    bw_scaled_row() = *_ui_system_settings_row(UI_DISPLAY_WINDOWS);
    // 384 / 256 is one and a half in whole numbers, rounded towards zero: 100 becomes 150, 40
    // becomes 60, and 256 becomes 384, the value asserted below before any window is made.
    bw_scaled_row().dpi_scale = [](int32_t value) { return value * 384 / 256; };
    ui_plat_queries queries{};
    drawing_fill_platform_table(&queries);
    queries.system_settings = [](int32_t) -> const ui_system_settings_table* { return &bw_scaled_row(); };
    _ui_plat_set_queries(&queries);
    // Follows the change of queries, here and at the end of the test, so that the scale is worked
    // out from the table now in force.
    krn_scale_reset();
    testing::internal::CaptureStderr();
    ASSERT_EQ(_ui_scale(256), 384);
    (void)testing::internal::GetCapturedStderr();
    const db_handle made = window("(b.NakedWidth 100) (b.NakedHeight 40) (b.Decorated False)");
    ui_size natural{};
    ASSERT_EQ(_ui_krn_get_size(made, &natural, nullptr), 0);
    EXPECT_EQ(natural.width, 150);
    EXPECT_EQ(natural.height, 60);
    ASSERT_EQ(_ui_attr_modify_int(made, BW_HIGH_DPI_ENABLED, 1), 0);
    ASSERT_EQ(_ui_krn_get_size(made, &natural, nullptr), 0);
    // With the attribute set, the same NakedWidth of 100 is taken as it stands and no longer
    // becomes 150.
    EXPECT_EQ(natural.width, 100);
    // The browser is told the scale as a fraction.
    bool told = false;
    // Searches all the calls, as creation makes several. The size in the line looked for is still
    // 100 x 100; the scale travels beside it as 1.50.
    for (const std::string& call : taken_calls())
        told = told || call == "create 0,0,100,100 scale 1.50";
    EXPECT_TRUE(told);
    _ui_plat_set_queries(nullptr);
    krn_scale_reset();
}
