// DPI, display detection, window regions, toolkit windows, direct calls,
// capture and window animation.
#include "ui/platform/plat_winsvc.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_registry.h"
#include "tests/support/saved_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/spawn_child.h"
#include "tests/support/x_input_method.h"
#include "tests/ui/platform/platform_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/platform/plat_app.h"

#include "platform/display/internal/plat_display_internal.h"

namespace {

// Exercises the window services against the platform's own windows, registry and input method,
// mostly with DISPLAY removed. Two tests need an X server: they start a private one, run
// themselves again in a child process marked by an environment variable, and make their real
// checks there, which is what this function tells apart. Registry tests point the registry at a
// scratch directory and write the values the code under test then reads. Calls the services make
// to the rest of the toolkit are recorded by the installed platform fill and looked up by text
// such as "set_attr_default:4070=384".
bool in_child()
{
    return std::getenv("ZV_PLATFORM_CHILD") != nullptr;
}

struct WindowTest : ::testing::Test {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    void SetUp() override
    {
        // The member above was constructed before SetUp runs, so the old value is already saved
        // when the variable is removed here.
        plat_env_unset("DISPLAY");
        platform_use_test_fonts();
        platform_fill_install();
        PlatWndClassW wc{};
        // The class uses count_proc, so a test can tell from the result whether a message really
        // reached this window's procedure.
        wc.wnd_proc = count_proc;
        wc.class_name = u"WinsvcTestClass";
        // The module instance the platform keeps: none in a fresh process,
        // the one an earlier test gave it otherwise.
        wc.instance = uiplat::_uint_get_instance();
        atom = plat_register_class_w(&wc);
        ASSERT_NE(atom, 0);
        // Made without PLAT_WS_VISIBLE, so the popup starts hidden; the animation test relies on
        // that.
        parent = plat_create_window_ex_w(0, u"WinsvcTestClass", nullptr, PLAT_WS_POPUP, 0, 0, 200, 200, nullptr, 0,
                                         wc.instance, nullptr);
        // A child without a border, so its client rectangle is (0, 0, 50, 40), the rectangle that
        // the region test passes in.
        child = plat_create_window_ex_w(0, u"WinsvcTestClass", nullptr, PLAT_WS_CHILD | PLAT_WS_VISIBLE, 10, 10, 50,
                                        40, parent, 0, wc.instance, nullptr);
        ASSERT_NE(child, nullptr);
    }
    // Destroying the parent destroys the child with it. The class can be unregistered only once no
    // window uses it, so that comes second.
    void TearDown() override
    {
        (void)plat_destroy_window(parent);
        (void)plat_unregister_class_w(u"WinsvcTestClass", uiplat::_uint_get_instance());
        platform_fill_remove();
    }

    static PlatLresult count_proc(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam)
    {
        // 77 is an answer the default procedure does not give for this message, which makes it
        // proof that count_proc was called.
        if (message == PLAT_WM_APP)
            return 77;
        return plat_def_window_proc_w(window, message, wparam, lparam);
    }

    int32_t region_kind(PlatHwnd window)
    {
        // The query needs an existing region to copy into. For a window without a region the
        // result is neither PLAT_SIMPLEREGION nor PLAT_COMPLEXREGION, and the tests recognise a
        // removed region by that.
        const PlatHrgn scratch = plat_create_rect_rgn(0, 0, 0, 0);
        const int32_t kind = plat_get_window_rgn(window, scratch);
        (void)plat_delete_object(scratch);
        return kind;
    }

    // Kept because toolkit windows are registered by class atom together with their procedure.
    uint16_t atom = 0;
    PlatHwnd parent = nullptr;
    PlatHwnd child = nullptr;
};

// Creates the key if it is not there yet and replaces a value of the same name. A failed ASSERT
// leaves this helper alone; the calling test carries on.
void set_registry_dword(PlatHKey root, const char16_t* path, const char16_t* name, uint32_t value)
{
    PlatHKey key = nullptr;
    ASSERT_EQ(plat_reg_create_key_ex_w(root, path, 0, nullptr, 0, PLAT_KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    ASSERT_EQ(plat_reg_set_value_ex_w(key, name, 0, PLAT_REG_DWORD, reinterpret_cast<const uint8_t*>(&value),
                                      sizeof value),
              0);
    plat_reg_close_key(key);
}

void set_registry_text(PlatHKey root, const char16_t* path, const char16_t* name, const char16_t* text)
{
    PlatHKey key = nullptr;
    ASSERT_EQ(plat_reg_create_key_ex_w(root, path, 0, nullptr, 0, PLAT_KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    // The size is in bytes and includes the terminating null: "144" gives (3 + 1) * 2 = 8.
    const size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
    ASSERT_EQ(plat_reg_set_value_ex_w(key, name, 0, PLAT_REG_SZ, reinterpret_cast<const uint8_t*>(text),
                                      static_cast<uint32_t>(bytes)),
              0);
    plat_reg_close_key(key);
}

} // namespace

TEST(DpiTest, HighDpiOnA144DpiDesktopScalesByOneAndAHalf)
{
    if (!in_child()) {
        // The display must stay alive until the child has finished, so it is a local of the branch
        // that waits for it.
        PrivateDisplay display;
        if (display.name().empty())
            GTEST_SKIP() << "Xvfb cannot be started";
        // The resolution is stored as a resource on the root window before the child starts, so
        // the child finds it on connecting.
        const std::string set = "xprop -display " + display.name() +
                                " -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: 144'";
        if (std::system(set.c_str()) != 0)
            GTEST_SKIP() << "xprop cannot set the display's resources";
        // Inherited values are dropped first, so that the child's environment holds one entry for
        // each name set below.
        std::vector<std::string> environment = spawn_child::environment_without({"DISPLAY=", "UI_HIGH_DPI_ENABLED="});
        environment.push_back("DISPLAY=" + display.name());
        environment.emplace_back("UI_HIGH_DPI_ENABLED=T");
        environment.emplace_back("ZV_PLATFORM_CHILD=1");
        spawn_child::expect_passed(spawn_child::run(environment, spawn_child::current_test()));
        // The parent's part ends with the child's verdict; everything below runs in the child.
        return;
    }
    platform_use_test_fonts();
    platform_show_reports();
    platform_fill_install();
    int32_t scaled = 0;
    // The first scaling call is made inside the capture because the DPI values are decided once
    // per process, and the two report lines belong to that decision.
    const std::string printed = printed_by([&] { scaled = _uint_get_dpi_scale(256); });
    // 144 / 96 = 1.5, and 256 * 1.5 = 384. The same number is expected as the attribute default
    // below.
    EXPECT_EQ(scaled, 384);
    EXPECT_EQ(_uint_high_dpi_enabled(), 1);
    EXPECT_NE(printed.find("Using 150% (144dpi) desktop scaling"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Using 100% (96dpi) user scaling"), std::string::npos) << printed;
    EXPECT_TRUE(platform_called("set_attr_default:4070=384"));
    EXPECT_EQ(_uint_get_dpi_scale(10), 15);
    // Negative lengths scale by the same factor and keep their sign.
    EXPECT_EQ(_uint_get_dpi_scale(-10), -15);
    platform_fill_remove();
}

TEST(DpiTest, WithHighDpiOffAt96DpiTheAppliedDpiIsTheUsers)
{
    const SavedEnv display_env{"DISPLAY"};
    plat_env_unset("DISPLAY");
    ScratchDir scratch;
    // Sends registry access to an empty scratch directory, so the value written below is the only
    // AppliedDPI to be found.
    plat_env_set("KVX_REGISTRY_DIR", scratch.path().c_str());
    plat_env_set("UI_HIGH_DPI_ENABLED", "false");
    platform_use_test_fonts();
    set_registry_dword(PLAT_HKEY_CURRENT_USER, u"Control Panel\\Desktop\\WindowMetrics", u"AppliedDPI", 120);
    platform_fill_install();
    // The values are decided once per process: an earlier test may have
    // decided them already, and this one's user DPI is left to no other.
    _uint_forget_dpi();
    EXPECT_EQ(_uint_high_dpi_enabled(), 0);
    // The desktop is at 96 DPI, so ordinary scaling leaves 256 as it is. The user's 120 shows up
    // elsewhere: 256 * 120 / 96 = 320 in the attribute default, and 96 becomes 120 in
    // _uint_scale_user_dpi.
    EXPECT_EQ(_uint_get_dpi_scale(256), 256);
    EXPECT_TRUE(platform_called("set_attr_default:4070=320"));
    EXPECT_EQ(_uint_scale_user_dpi(96), 120);
    // Forgotten once more so that a later test in this process does not inherit the 120.
    _uint_forget_dpi();
    platform_fill_remove();
}

TEST(DpiTest, TheAppliedDpiIsADword)
{
    ScratchDir scratch;
    plat_env_set("KVX_REGISTRY_DIR", scratch.path().c_str());
    // With no value stored the reader falls back to 96.
    EXPECT_EQ(_uint_read_applied_dpi(), 96);
    set_registry_text(PLAT_HKEY_CURRENT_USER, u"Control Panel\\Desktop\\WindowMetrics", u"AppliedDPI", u"144");
    // The text "144" is stored under the right name but with the wrong type, so it is passed over
    // and the fallback stays.
    EXPECT_EQ(_uint_read_applied_dpi(), 96);
    set_registry_dword(PLAT_HKEY_CURRENT_USER, u"Control Panel\\Desktop\\WindowMetrics", u"AppliedDPI", 144);
    // The reader takes the current registry value on every call, so no _uint_forget_dpi is needed
    // between these steps.
    EXPECT_EQ(_uint_read_applied_dpi(), 144);
}

TEST(DisplayDetectionTest, AVirtualAdapterProviderMarksTheDisplayVirtual)
{
    const SavedEnv display_env{"DISPLAY"};
    plat_env_unset("DISPLAY");
    platform_show_reports();
    ScratchDir scratch;
    plat_env_set("KVX_REGISTRY_DIR", scratch.path().c_str());
    // Driver classes are read from the machine's part of the registry, which has a directory
    // variable of its own; both parts share the scratch directory here.
    plat_env_set("KVX_REGISTRY_MACHINE_DIR", scratch.path().c_str());
    const char16_t* display_class = u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";
    const char16_t* other_class = u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96b-e325-11ce-bfc1-08002be10318}";
    // Another class's driver names the word too: only display drivers count.
    set_registry_text(PLAT_HKEY_LOCAL_MACHINE, other_class, u"Class", u"Keyboard");
    // A driver's entry is a numbered subkey of its class, and the provider name sits there, while
    // the Class value sits on the class key itself.
    set_registry_text(PLAT_HKEY_LOCAL_MACHINE, (std::u16string(other_class) + u"\\0000").c_str(), u"ProviderName",
                      u"VMware, Inc.");
    int32_t flags = 0;
    std::string printed = printed_by([&] { flags = _uint_detect_display(); });
    EXPECT_EQ(flags, 0x11);
    EXPECT_NE(printed.find("Using X11 display display"), std::string::npos) << printed;

    set_registry_text(PLAT_HKEY_LOCAL_MACHINE, display_class, u"Class", u"Display");
    set_registry_text(PLAT_HKEY_LOCAL_MACHINE, (std::u16string(display_class) + u"\\0000").c_str(), u"ProviderName",
                      u"VMware, Inc.");
    // Detection looks at the registry anew on each call, so the entry just added counts without a
    // reset.
    printed = printed_by([&] { flags = _uint_detect_display(); });
    // Compared with the first result, 0x11, the one new bit is 0x200.
    EXPECT_EQ(flags, 0x211);
    EXPECT_NE(printed.find("Using virtual display <X11 display>"), std::string::npos) << printed;
}

TEST_F(WindowTest, ARegionEqualToAChildsClientRectangleIsRemoved)
{
    EXPECT_NE(uiplat::_uint_set_window_region(child, plat_create_rect_rgn(0, 0, 20, 20), 0), 0);
    EXPECT_EQ(region_kind(child), PLAT_SIMPLEREGION);
    // The same region again changes nothing.
    (void)uiplat::_uint_set_window_region(child, plat_create_rect_rgn(0, 0, 20, 20), 0);
    // A second, equal region must leave the first in place. It still differs from the client
    // rectangle, so the removal rule does not apply.
    EXPECT_EQ(region_kind(child), PLAT_SIMPLEREGION);
    (void)uiplat::_uint_set_window_region(child, plat_create_rect_rgn(0, 0, 50, 40), 0);
    // A region covering the whole 50 by 40 client area cuts nothing off, so the child ends up with
    // none. It takes both inequalities to show that.
    EXPECT_NE(region_kind(child), PLAT_SIMPLEREGION);
    EXPECT_NE(region_kind(child), PLAT_COMPLEXREGION);
    // A top-level window keeps such a region.
    (void)uiplat::_uint_set_window_region(parent, plat_create_rect_rgn(0, 0, 200, 200), 0);
    // The region equals the popup's full 200 by 200 area, yet it is kept, because the removal
    // applies to child windows.
    EXPECT_EQ(region_kind(parent), PLAT_SIMPLEREGION);
    (void)uiplat::_uint_set_window_region(parent, nullptr, 0);
    EXPECT_NE(region_kind(parent), PLAT_SIMPLEREGION);
}

TEST_F(WindowTest, ToolkitWindowsAreKnownByClassOrProcedureAndCarryTheirComponent)
{
    EXPECT_EQ(_uint_is_toolkit_window(child), 0);
    // Neither the child nor its parent names a component yet, so the search runs out and gives
    // DB_HANDLE_ERROR.
    EXPECT_EQ(_uint_find_window_component(child), DB_HANDLE_ERROR);
    (void)_uint_register_window_proc(count_proc, atom);
    (void)_uint_register_window_proc(count_proc, atom);
    // One registration makes both the atom and the procedure known. It was made twice above, and
    // the repeat must do no harm.
    EXPECT_EQ(_uint_is_toolkit_atom(atom), 1);
    EXPECT_EQ(_uint_is_toolkit_window_proc(count_proc), 1);
    EXPECT_EQ(_uint_is_toolkit_window(child), 1);
    EXPECT_EQ(_uint_is_toolkit_window(nullptr), 0);
    // The nearest window up the tree that names a component.
    (void)plat_set_window_long_ptr_w(parent, PLAT_GWLP_USERDATA, 0x1234);
    // The child carries no user data of its own, so the search climbs to the parent and finds
    // 0x1234 there.
    EXPECT_EQ(_uint_find_window_component(child), static_cast<db_handle>(0x1234));
    PlatMsg message{};
    message.hwnd = child;
    EXPECT_EQ(_uint_component_of_window(&message), static_cast<db_handle>(0x1234));
    EXPECT_EQ(_uint_window_get_device(child, nullptr), 1);
}

TEST_F(WindowTest, WindowProceduresOfThisModuleAreCalledDirectly)
{
    // The windows were made with the module instance the platform keeps; a
    // window of another instance is foreign.
    EXPECT_EQ(uiplat::_uint_call_window_proc(child, PLAT_WM_APP, 0, 0), 77);
    (void)plat_set_window_long_ptr_w(child, PLAT_GWLP_HINSTANCE, 0x4000);
    // With a foreign instance value in the window, count_proc is no longer reached and the result
    // is 0 instead of 77.
    EXPECT_EQ(uiplat::_uint_call_window_proc(child, PLAT_WM_APP, 0, 0), 0);
}

TEST_F(WindowTest, AnimatingShowsAndHidesAtOnceWhereTheSystemCannot)
{
    EXPECT_EQ(plat_is_window_visible(parent), 0);
    EXPECT_EQ(_uint_animate_window(parent, 200, PLAT_AW_ACTIVATE), 1);
    EXPECT_NE(plat_is_window_visible(parent), 0);
    // Without the show or hide flag there is nothing to do, and 0 reports that.
    EXPECT_EQ(_uint_animate_window(parent, 200, 0), 0);
    EXPECT_NE(_uint_animate_window(parent, 200, PLAT_AW_HIDE), 0);
    EXPECT_EQ(plat_is_window_visible(parent), 0);
}

TEST_F(WindowTest, ReleasingTheCaptureRaisesGrabRemoved)
{
    // The fill records an invoked global action as this prefix followed by the action's number.
    const std::string grab_removed = "global_invoke:" + std::to_string(UI_ACTION_GRAB_REMOVED);
    EXPECT_EQ(_uint_set_capture(child), child);
    EXPECT_EQ(_uint_has_capture(child), 1);
    EXPECT_NE(_uint_release_capture(), 0);
    EXPECT_EQ(_uint_has_capture(child), 0);
    EXPECT_TRUE(platform_called(grab_removed));

    // Without menu grabs the capture stays as it is.
    platform_fill().menu_grab = 0;
    // The first release left the same text in the record; without this the last check would pass
    // on the old entry.
    platform_fill().calls.clear();
    // With menu grabs off no window takes the capture, so null comes back. Releasing still reports
    // 1 and still raises the action.
    EXPECT_EQ(_uint_set_capture(child), nullptr);
    EXPECT_EQ(_uint_release_capture(), 1);
    EXPECT_TRUE(platform_called(grab_removed));
}

TEST_F(WindowTest, TheUserInputStateOfADialog)
{
    platform_show_reports();
    // The error handle gives 0 before any seam is installed.
    EXPECT_EQ(_uint_dlg_can_get_user_input(DB_HANDLE_ERROR), 0);
    ui_krn_seams seams{};
    seams.size = sizeof seams;
    seams.user_input_state = [](db_handle) { return 2; };
    _ui_krn_set_seams(&seams);
    EXPECT_EQ(_uint_dlg_can_get_user_input(5), 2);
    // A negative answer means the state could not be read. It becomes 0 with a printed report,
    // whereas the 2 above was passed through unchanged.
    seams.user_input_state = [](db_handle) { return -1; };
    _ui_krn_set_seams(&seams);
    // Starts at -1 so that the 0 expected below can come only from the call.
    int32_t state = -1;
    const std::string printed = printed_by([&] { state = _uint_dlg_can_get_user_input(5); });
    EXPECT_EQ(state, 0);
    EXPECT_NE(printed.find("_uint_dlg_can_get_user_input - failed to get user input state for dialog: "),
              std::string::npos)
        << printed;
    // Both wheel settings are expected at 3 here, where the test has set neither.
    EXPECT_EQ(_uint_get_wheel_scroll_lines(), 3);
    EXPECT_EQ(_uint_get_wheel_scroll_chars(), 3);
}

TEST_F(WindowTest, WithoutAnInputContextTheInputMethodCallsFail)
{
    // The arguments are valid, so each -1 below comes from the missing input context and not from
    // a bad position or buffer.
    const PlatPoint point{5, 5};
    const PlatRect area{0, 0, 50, 40};
    char16_t buffer[8];
    EXPECT_EQ(_uint_ime_set_position(child, &point, &area), -1);
    EXPECT_EQ(_uint_ime_get_composition(child, buffer, 8), -1);
    EXPECT_EQ(_uint_ime_set_font(child, nullptr), -1);
}

TEST(ImeTest, AnUnchangedPositionSetsNothing)
{
    if (!in_child()) {
        PrivateDisplay display;
        if (display.name().empty())
            GTEST_SKIP() << "Xvfb cannot be started";
        // The input method server attaches to the private display, so it starts second and, as a
        // later local, is destroyed first. A missing display skips the test, but an input method
        // that does not register fails it.
        UimServer input_method(display.name(), UimServer::Method::INSTALLED);
        ASSERT_TRUE(input_method.ready()) << "uim-xim did not register on " << display.name();
        spawn_child::expect_passed(spawn_child::run(
            x_input_method::child_environment(display.name(), "ZV_PLATFORM_CHILD", {}), spawn_child::current_test()));
        return;
    }
    platform_use_test_fonts();
    platform_fill_install();
    PlatWndClassW wc{};
    wc.wnd_proc = plat_def_window_proc_w;
    wc.class_name = u"ImeTestClass";
    ASSERT_NE(plat_register_class_w(&wc), 0);
    PlatHwnd top = plat_create_window_ex_w(0, u"ImeTestClass", nullptr, PLAT_WS_POPUP, 0, 0, 200, 200, nullptr, 0,
                                           nullptr, nullptr);
    PlatHwnd field = plat_create_window_ex_w(0, u"ImeTestClass", nullptr, PLAT_WS_CHILD | PLAT_WS_VISIBLE, 10, 10, 50,
                                             40, top, 0, nullptr, nullptr);
    ASSERT_NE(field, nullptr);
    // Without a context the position call would fail before sending anything, and the request
    // counts below would mean nothing.
    ASSERT_NE(plat_imm_get_context(field), nullptr) << "no input context over the input method";
    Display* x = plat_display_connection(plat_queue_current());
    ASSERT_NE(x, nullptr);
    // What a call said to the input method: the X requests it made.
    const auto requests = [x, field](const PlatPoint& point, const PlatRect& area) {
        // XNextRequest gives the serial number the next request will carry, so the difference
        // between two readings is the number of requests made in between. The call must return 0
        // even when it sends nothing: an unchanged position counts as success.
        const unsigned long before = XNextRequest(x);
        EXPECT_EQ(_uint_ime_set_position(field, &point, &area), 0);
        return XNextRequest(x) - before;
    };
    const PlatPoint spot{5, 5};
    const PlatRect area{0, 0, 50, 40};
    EXPECT_GT(requests(spot, area), 0u) << "a new position goes to the input method";
    EXPECT_EQ(requests(spot, area), 0u) << "the same position again sets nothing";
    // Only the area's bottom edge differs, 41 instead of 40, so the area is part of the
    // comparison. The next call moves the point alone, from x = 5 to 6, to show the same for the
    // position.
    EXPECT_GT(requests(spot, PlatRect{0, 0, 50, 41}), 0u) << "another composition area is set";
    EXPECT_GT(requests(PlatPoint{6, 5}, PlatRect{0, 0, 50, 41}), 0u);
    // Reads the form back from the context to show that the last accepted point and area were
    // really stored, besides causing traffic.
    PlatCompositionForm form{};
    ASSERT_NE(plat_imm_get_composition_window(plat_imm_get_context(field), &form), 0);
    EXPECT_EQ(form.current_pos.x, 6);
    EXPECT_EQ(form.area.bottom, 41);
    (void)plat_destroy_window(top);
    platform_fill_remove();
}
