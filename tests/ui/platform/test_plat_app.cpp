// The Windows level's start, the application window and its handlers, the
// keyboard-language guard, the compatible-context cache, unique atoms and
// the version line.
#include "ui/platform/plat_app.h"

#include <cstdlib>
#include <functional>
#include <initializer_list>

#include "coretools/services/ct_sysinfo.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "tests/support/on_other_thread.h"
#include "tests/support/saved_env.h"
#include "tests/support/spawn_child.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/platform/platform_fixture.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/platform/plat_start.h"
#include "ui/platform/plat_winsvc.h"
#include "zarevud/rtlcore/btk_rtl.h"

namespace {

struct AppTest : ::testing::Test {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    void SetUp() override
    {
        plat_env_unset("DISPLAY");
        platform_use_test_fonts();
        platform_show_reports();
        platform_fill_install();
        ASSERT_EQ(_uint_create_app_window(), 0);
        window = uiplat::_uint_get_app_window();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        _uint_app_window_close();
        platform_fill_remove();
    }
    PlatHwnd window = nullptr;
};

std::u16string atom_name(uint16_t atom)
{
    char16_t buffer[256] = {};
    const uint32_t length = plat_global_get_atom_name_w(atom, buffer, 256);
    return std::u16string(buffer, length);
}

intptr_t first_handler(void*, uint32_t, uintptr_t, intptr_t)
{
    return 11;
}

intptr_t second_handler(void*, uint32_t, uintptr_t, intptr_t)
{
    return 22;
}

} // namespace

TEST_F(AppTest, UniqueAtomsCountUpAndGoAtClose)
{
    const uint16_t first = uiplat::_uint_add_unique_atom(u"AppTestAtom");
    const uint16_t second = uiplat::_uint_add_unique_atom(u"AppTestAtom");
    const uint16_t third = uiplat::_uint_add_unique_atom(u"AppTestAtom");
    ASSERT_NE(first, 0);
    EXPECT_EQ(atom_name(first), u"AppTestAtom");
    EXPECT_EQ(atom_name(second), u"AppTestAtom:1");
    EXPECT_EQ(atom_name(third), u"AppTestAtom:2");
    _uint_app_window_close();
    EXPECT_EQ(plat_global_find_atom_w(u"AppTestAtom"), 0);
    EXPECT_EQ(plat_global_find_atom_w(u"AppTestAtom:2"), 0);
}

// An atom kept across calls is made once; the close deletes it and clears
// the place keeping it, so that the next use makes it anew rather than
// naming an atom the close gave away.
TEST_F(AppTest, AKeptAtomIsMadeOnceAndAnewAfterTheClose)
{
    static uint16_t kept = 0;
    kept = 0;
    const uint16_t atom = uiplat::_uint_kept_unique_atom(&kept, u"AppKeptAtom");
    ASSERT_NE(atom, 0);
    EXPECT_EQ(uiplat::_uint_kept_unique_atom(&kept, u"AppKeptAtom"), atom);
    EXPECT_EQ(atom_name(kept), u"AppKeptAtom");
    _uint_app_window_close();
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(plat_global_find_atom_w(u"AppKeptAtom"), 0);
    ASSERT_EQ(_uint_create_app_window(), 0);
    EXPECT_NE(uiplat::_uint_kept_unique_atom(&kept, u"AppKeptAtom"), 0);
    EXPECT_EQ(atom_name(kept), u"AppKeptAtom");
}

TEST_F(AppTest, OnlyTheFirstHandlerOfAMessageRuns)
{
    constexpr uint32_t message = PLAT_WM_APP + 5;
    EXPECT_EQ(uiplat::_uint_app_window_set_handler(message, first_handler), 0);
    EXPECT_EQ(uiplat::_uint_app_window_set_handler(message, second_handler), 0);
    EXPECT_EQ(plat_send_message_w(window, message, 0, 0), 11);
    // Messages without a handler take the default processing.
    EXPECT_EQ(plat_send_message_w(window, PLAT_WM_APP + 6, 0, 0), 0);
    // The window is never shown, and counts as the toolkit's.
    EXPECT_EQ(plat_is_window_visible(window), 0);
    EXPECT_EQ(_uint_is_toolkit_window(window), 1);
}

TEST_F(AppTest, ReleasedCachedContextsAreReusedAndForeignOnesDeleted)
{
    const PlatHdc screen = plat_create_compatible_dc(nullptr);
    ASSERT_NE(screen, nullptr);
    std::string printed;
    PlatHdc first = nullptr;
    printed = printed_by([&] { first = uiplat::_uint_get_compatible_dc(screen); });
    EXPECT_NE(printed.find("Using DC caching for compatible contexts"), std::string::npos) << printed;
    ASSERT_NE(first, nullptr);
    const PlatHdc second = uiplat::_uint_get_compatible_dc(screen);
    EXPECT_NE(second, first);

    // The caller's bitmap is freed from the context on release.
    const PlatHbitmap bitmap = plat_create_compatible_bitmap(first, 8, 8);
    const PlatHbitmap original = plat_select_object(first, bitmap);
    EXPECT_EQ(uiplat::_uint_release_compatible_dc(first), 1);
    EXPECT_EQ(plat_select_object(first, original), original);
    EXPECT_NE(plat_delete_object(bitmap), 0);
    EXPECT_EQ(uiplat::_uint_get_compatible_dc(screen), first);

    const PlatHdc foreign = plat_create_compatible_dc(screen);
    EXPECT_NE(uiplat::_uint_release_compatible_dc(foreign), 0);
    EXPECT_EQ(plat_delete_dc(foreign), 0);
    EXPECT_EQ(uiplat::_uint_release_compatible_dc(first), 1);
    EXPECT_EQ(uiplat::_uint_release_compatible_dc(second), 1);
    (void)plat_delete_dc(screen);
}

// A context back in the cache is as it was made: whoever takes it next
// finds none of the last user's colours, modes, objects, origin or clip,
// but what a context made anew has.
TEST_F(AppTest, AReleasedCachedContextComesBackInTheStateItWasMadeIn)
{
    const PlatHdc screen = plat_create_compatible_dc(nullptr);
    ASSERT_NE(screen, nullptr);
    const PlatHdc fresh = plat_create_compatible_dc(screen);
    ASSERT_NE(fresh, nullptr);
    const PlatHbrush brush = plat_create_solid_brush(0x0000FFFF);
    const PlatHpen pen = plat_create_pen(PLAT_PS_SOLID, 3, 0x000000FF);
    PlatLogPalette logical{0x300, 1, {{250, 230, 160, 0}}};
    const PlatHpalette palette = plat_create_palette(&logical);
    const PlatHrgn clip = plat_create_rect_rgn(2, 2, 6, 6);
    const PlatHbitmap bitmap = plat_create_compatible_bitmap(screen, 8, 8);
    const auto object = [](uint32_t type) {
        return [type](PlatHdc dc) { return reinterpret_cast<intptr_t>(plat_get_current_object(dc, type)); };
    };
    struct kept {
        const char* what;
        std::function<void(PlatHdc)> change;
        std::function<intptr_t(PlatHdc)> read;
    };
    const kept states[] = {
        {"text colour", [](PlatHdc dc) { (void)plat_set_text_color(dc, 0x00A5ECFD); },
         [](PlatHdc dc) { return static_cast<intptr_t>(plat_get_text_color(dc)); }},
        {"background colour", [](PlatHdc dc) { (void)plat_set_bk_color(dc, 0x00FF0000); },
         [](PlatHdc dc) { return static_cast<intptr_t>(plat_get_bk_color(dc)); }},
        {"background mode", [](PlatHdc dc) { (void)plat_set_bk_mode(dc, PLAT_TRANSPARENT); },
         [](PlatHdc dc) { return static_cast<intptr_t>(plat_get_bk_mode(dc)); }},
        {"drawing mode", [](PlatHdc dc) { (void)plat_set_rop2(dc, PLAT_R2_XORPEN); },
         [](PlatHdc dc) { return static_cast<intptr_t>(plat_get_rop2(dc)); }},
        {"brush", [brush](PlatHdc dc) { (void)plat_select_object(dc, brush); }, object(PLAT_OBJ_BRUSH)},
        {"pen", [pen](PlatHdc dc) { (void)plat_select_object(dc, pen); }, object(PLAT_OBJ_PEN)},
        {"font", [](PlatHdc dc) { (void)plat_select_object(dc, plat_get_stock_object(PLAT_ANSI_FIXED_FONT)); },
         object(PLAT_OBJ_FONT)},
        {"palette", [palette](PlatHdc dc) { (void)plat_select_palette(dc, palette, 0); }, object(PLAT_OBJ_PAL)},
        {"bitmap", [bitmap](PlatHdc dc) { (void)plat_select_object(dc, bitmap); }, object(PLAT_OBJ_BITMAP)},
        {"origin", [](PlatHdc dc) { (void)plat_set_window_org_ex(dc, 5, 7, nullptr); },
         [](PlatHdc dc) {
             PlatPoint origin{-1, -1};
             (void)plat_get_window_org_ex(dc, &origin);
             return static_cast<intptr_t>(origin.x * 1000 + origin.y);
         }},
        {"clip", [clip](PlatHdc dc) { (void)plat_select_clip_rgn(dc, clip); },
         [](PlatHdc dc) {
             const PlatHrgn probe = plat_create_rect_rgn(0, 0, 0, 0);
             const intptr_t has_clip = plat_get_clip_rgn(dc, probe);
             (void)plat_delete_object(probe);
             return has_clip;
         }},
    };
    for (const kept& state : states) {
        SCOPED_TRACE(state.what);
        const PlatHdc taken = uiplat::_uint_get_compatible_dc(screen);
        ASSERT_NE(taken, nullptr);
        const intptr_t made = state.read(fresh);
        state.change(taken);
        ASSERT_NE(state.read(taken), made) << "the change took no hold";
        EXPECT_EQ(uiplat::_uint_release_compatible_dc(taken), 1);
        const PlatHdc again = uiplat::_uint_get_compatible_dc(screen);
        EXPECT_EQ(again, taken);
        EXPECT_EQ(state.read(again), made);
        EXPECT_EQ(uiplat::_uint_release_compatible_dc(again), 1);
    }
    // What the cache let go of is the caller's again, to delete.
    for (PlatHgdiobj own : std::initializer_list<PlatHgdiobj>{brush, pen, palette, clip, bitmap})
        EXPECT_NE(plat_delete_object(own), 0);
    (void)plat_delete_dc(fresh);
    (void)plat_delete_dc(screen);
}

TEST_F(AppTest, TheVersionIsWindows10WithItsReleaseInTheLine)
{
    int32_t version = 0;
    const std::string printed = printed_by([&] { version = uiplat::_uint_get_os_version(); });
    EXPECT_EQ(version, 0xA00);
    const std::string ending = std::string(" (Version ") + get_cpu_description()->release + ")";
    const size_t line = printed.find("Using ");
    ASSERT_NE(line, std::string::npos) << printed;
    const std::string text = printed.substr(line, printed.find('\n', line) - line);
    EXPECT_EQ(text.substr(0, 6 + std::strlen(get_cpu_description()->os_name)),
              std::string("Using ") + get_cpu_description()->os_name);
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
    // Computed once: the line is not repeated.
    EXPECT_EQ(printed_by([] { (void)uiplat::_uint_get_os_version(); }), "");
}

TEST_F(AppTest, TheInstanceKeepsTheFirstHandle)
{
    auto* first = reinterpret_cast<PlatHinstance>(uintptr_t{0x1000});
    auto* second = reinterpret_cast<PlatHinstance>(uintptr_t{0x2000});
    EXPECT_EQ(_uint_set_native_instance(first), 0);
    EXPECT_EQ(_uint_set_native_instance(second), -1);
    PlatHinstance kept = nullptr;
    EXPECT_EQ(_uint_get_native_instance(&kept), 0);
    EXPECT_EQ(kept, first);
    EXPECT_EQ(uiplat::_uint_get_instance(), first);
}

// An application hands its module instance over before the toolkit starts
// (global attribute 4041): the platform keeps it from then on.
TEST(AppInstanceTest, TheInstanceGivenBeforeTheStartIsKept)
{
    _ui_plat_set_queries(nullptr);
    PlatHinstance given = uiplat::_uint_get_instance();
    if (given == nullptr)
        given = reinterpret_cast<PlatHinstance>(uintptr_t{0x1000});
    EXPECT_EQ(::_ui_krn_set_native_instance(given), 0);
    EXPECT_EQ(::_uint_get_instance(), given);
    EXPECT_EQ(::_ui_krn_set_native_instance(reinterpret_cast<PlatHinstance>(uintptr_t{0x3000})), -1);
    EXPECT_EQ(::_uint_get_instance(), given);
}

TEST(AppRedrawListTest, DeeperComesFirstThenTheGreaterHandle)
{
    struct Case {
        ui_redraw_key a;
        ui_redraw_key b;
        int want;
    };
    const Case cases[] = {
        {{2, 5}, {3, 1}, 1}, {{3, 1}, {2, 5}, -1}, {{2, 5}, {2, 9}, 4}, {{2, 9}, {2, 5}, -4}, {{2, 5}, {2, 5}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_redraw_list_compare(&c.a, &c.b), c.want) << c.a.depth << "," << c.a.component;
}

// Keyboard-language requests while the UI shows language (not in UTF-8 mode:
// the child is started with the runtime's Unicode mode off).
TEST_F(AppTest, KeyboardLanguageRequestsTheCodePageCannotShowAreRefused)
{
    if (std::getenv("BTK_UNICODE_DISABLED") == nullptr) {
        std::vector<std::string> environment = spawn_child::environment_without({"BTK_UNICODE_DISABLED="});
        environment.emplace_back("BTK_UNICODE_DISABLED=1");
        spawn_child::expect_passed(spawn_child::run(environment, spawn_child::current_test()));
        return;
    }
    ASSERT_FALSE(btk_unicode_enabled());
    struct Case {
        int32_t language;  // the UI's
        uint32_t layout;   // the request's keyboard language
        bool allowed;
    };
    const Case cases[] = {
        {0, 0x0411, false}, // Japanese under English
        {0, 0x0409, true},  // English
        {0, 0x0000, true},  // neutral reads as English
        {0, 0x0419, false}, // Russian: a non-Latin single-byte code page
        {4, 0x0419, true},
        {0, 0x040C, true},  // French shares the Latin code page
        {1, 0x0411, true},
        {12, 0x0409, true},
        {0, 0x0436, true},  // a language without a toolkit id under English
        {2, 0x0436, false},
        {6, 0x0411, true},  // a custom locale takes anything
        {6, 0x0436, true},
    };
    for (const Case& c : cases) {
        platform_fill().language = c.language;
        platform_fill().calls.clear();
        const intptr_t answer = _uint_input_language_proc(window, PLAT_WM_INPUTLANGCHANGEREQUEST, 0,
                                                          static_cast<intptr_t>(c.layout));
        EXPECT_EQ(!platform_fill().calls.empty(), c.allowed) << c.language << " " << std::hex << c.layout;
        if (!c.allowed) {
            EXPECT_EQ(answer, 0);
        }
    }
}

TEST(AppOpenTest, OpeningFailsWithoutADisplay)
{
    const SavedEnv display_env{"DISPLAY"};
    plat_env_unset("DISPLAY");
    // A thread keeps the display it reached for its life: a new thread, which
    // has reached none, is the one without a display.
    int opened = 0;
    PlatHwnd window = nullptr;
    (void)on_other_thread([&] {
        opened = _uint_open(nullptr, nullptr, "TestClass");
        window = uiplat::_uint_get_app_window();
        return 0u;
    });
    EXPECT_EQ(opened, -1);
    EXPECT_EQ(window, nullptr);
}

TEST(AppOpenTest, OpeningMakesTheWindowAndCopiesOnlyAMenuShowDelay)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (DISPLAY unset)";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    platform_use_test_fonts();
    platform_fill_install();
    for (int32_t delay : {0, 250}) {
        platform_fill().menu_show_delay = delay;
        platform_fill().calls.clear();
        ASSERT_EQ(_uint_open(nullptr, nullptr, "TestClass"), 0);
        EXPECT_NE(uiplat::_uint_get_app_window(), nullptr);
        EXPECT_EQ(platform_called("global_modify:4008=250"), delay != 0);
        // The keyboard's language is recorded as the input layout.
        bool recorded = false;
        for (const std::string& call : platform_fill().calls)
            recorded = recorded || call.rfind("set_input_layout:", 0) == 0;
        EXPECT_TRUE(recorded);
        EXPECT_EQ(_uint_close(), 0);
        EXPECT_EQ(uiplat::_uint_get_app_window(), nullptr);
    }
    platform_fill_remove();
}

// The layers below reach the platform's services through the platform table
// once the platform has started.
TEST_F(AppTest, ThePlatformStartServesTheTableOfTheLayersBelow)
{
    EXPECT_EQ(::_uint_get_app_window(), nullptr);
    _ui_platform_start();
    EXPECT_EQ(::_uint_get_app_window(), window);
    EXPECT_EQ(::_uint_get_os_version(), 0xA00);
    uint16_t kept = 0;
    const uint16_t atom = ::_uint_kept_unique_atom(&kept, u"AppTableAtom");
    EXPECT_EQ(atom_name(atom), u"AppTableAtom");
    EXPECT_EQ(kept, atom);
    const PlatHdc screen = plat_create_compatible_dc(nullptr);
    void* memory = ::_uint_get_compatible_dc(screen);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(::_uint_release_compatible_dc(memory), 0);
    EXPECT_EQ(::_uint_get_compatible_dc(screen), memory);
    EXPECT_EQ(::_uint_release_compatible_dc(memory), 0);
    (void)plat_delete_dc(screen);
    EXPECT_EQ(::_uint_set_window_region(window, nullptr, 0), 0);
    int steps = 0;
    void* animation = ::_ui_anim_start(0, 0, 10, 100, 20, [](int32_t, void* data) {
        ++*static_cast<int*>(data);
        return 1;
    }, &steps);
    // No display kind chose a timer row: without a timer there is no animation.
    EXPECT_EQ(animation, nullptr);
    EXPECT_EQ(steps, 0);
    _ui_plat_set_queries(nullptr);
}
