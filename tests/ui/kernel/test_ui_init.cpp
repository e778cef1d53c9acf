// The toolkit's start stages, its shutdown and the process-wide switches,
// over the working fills of tests/support (display kind 0 unless a test
// says otherwise).
#include "ui/kernel/ui_init.h"

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_version.h"
#include "platform/plat_env.h"
#include "tests/support/directory_guard.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/ui_kernel_fills.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/ui_msg_settings.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// An argument count and vector shaped like those main receives, which the toolkit may shorten in
// place. The texts own the characters and the pointers refer into them, so a copied Args would
// still point at the strings of the original.
struct Args {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int32_t count = 0;

    explicit Args(std::vector<std::string> given) : texts(std::move(given))
    {
        // Pointers are taken only once the texts have reached their final place; growing the
        // vector later would leave them dangling.
        for (std::string& text : texts)
            pointers.push_back(text.data());
        // The closing null is part of the array but not of the count, as in main.
        pointers.push_back(nullptr);
        count = static_cast<int32_t>(texts.size());
    }
    // Goes by count and pointers, which the toolkit changes, and not by texts, which keep the
    // original arguments.
    std::vector<std::string> left() const
    {
        std::vector<std::string> result;
        for (int32_t i = 0; i < count; ++i)
            result.emplace_back(pointers[static_cast<size_t>(i)]);
        return result;
    }
};

// Matches the whole entry, including an argument after the colon such as "modify_notify:1". It
// says nothing about order or repetition; tests that need those compare the complete list.
bool called(const std::string& call)
{
    const auto& calls = ui_fill_log().calls;
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

struct InitTest : ::testing::Test {
    void SetUp() override
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        // The reporter reads its settings on the first report of the
        // process: read again with these, whatever an earlier test left.
        uimsg_forget_settings();
        set_run_mode(1111);
        // Gives the resource directory variable a value, so a start does not report it as missing.
        // The test of that report unsets it again.
        plat_env_set("TESTAPP_DIRECTORY", ".");
        plat_env_unset("UI_THREAD_SAFE");
        // Saved before any test changes it, because TearDown has to put it back.
        kind = _ui_get_display_kind();
        ui_fill_install_all();
    }
    // The start's choices outlive the close by design (the display kind, the
    // thread-safe API): the tests after these find them as they were.
    void TearDown() override
    {
        (void)_ui_close();
        // Only after the close, since closing still calls into the fills.
        ui_fill_remove_all();
        (void)_ui_set_thread_safe(0);
        _ui_set_display_kind(kind);
        // A trail the flags started plays on stand-ins that never end it.
        _ui_krn_set_trail_playing(0);
        plat_env_unset("UI_MSG_AUDIENCE");
        plat_env_unset("TESTAPP_DIRECTORY");
    }
    int32_t kind = -1;

    // The first two stages without graphics; the captured reports in *printed.
    int start(std::string* printed = nullptr)
    {
        // The flag is consumed by the argument stage and selects the start without a display.
        // Initialization runs only when that stage returned 0. The application is not opened here;
        // tests that need it open call _ui_open_application themselves.
        Args args({"prog", "-nographics"});
        testing::internal::CaptureStderr();
        int result = _ui_process_args(&args.count, args.pointers.data(), "TestApp");
        if (result == 0)
            result = _ui_initialize(&args.count, args.pointers.data(), "TestClass", "TestApp");
        // Taken on success and failure alike, because a capture left running would break the next
        // one.
        const std::string text = testing::internal::GetCapturedStderr();
        if (printed != nullptr)
            *printed = text;
        return result;
    }
};

} // namespace

TEST_F(InitTest, CommandLineFlagsAreTakenOut)
{
    // trail_result is what the trail layer answers when asked to open the input file, and result
    // is what argument processing returns. A null message means that the output is not checked.
    struct Case {
        std::vector<std::string> given;
        int trail_result;
        int result;
        std::vector<std::string> left;
        const char* message;
    };
    // Flags are removed as they are handled. When the trail file fails first, nothing has been
    // removed, but a -uinolog standing before it is already gone. A -uitrail or -uirunmode at the
    // very end has no value and is dropped without an error, even when the trail layer would fail.
    // The first argument is examined like the others, and flags match only in full and in lower
    // case.
    const Case cases[] = {
        {{"prog", "-uitrail", "t.txt", "-uinolog", "x"}, 0, 0, {"prog", "x"}, nullptr},
        {{"prog", "-uitrail", "t.txt", "-uinolog", "x"}, -1, -1, {"prog", "-uitrail", "t.txt", "-uinolog", "x"},
         "Can not open trail file 't.txt'"},
        {{"prog", "-uinolog", "-uitrail", "t.txt", "x"}, -1, -1, {"prog", "-uitrail", "t.txt", "x"},
         "Can not open trail file 't.txt'"},
        {{"prog", "x", "-uitrail"}, -1, 0, {"prog", "x"}, nullptr},
        {{"-uinolog", "-nographics", "y"}, 0, 0, {"y"}, nullptr},
        {{"prog", "-uitrailout", "o.txt", "-uirunmode", "12", "-uirunmode"}, 0, 0, {"prog"}, nullptr},
        {{"prog", "-UITRAIL", "-uitrailx"}, 0, 0, {"prog", "-UITRAIL", "-uitrailx"}, nullptr},
    };
    for (const Case& c : cases) {
        // Each row begins with newly installed fills, and only then gets its own trail answer.
        ui_fill_install_all();
        ui_fill_log().trail_input_result = c.trail_result;
        Args args(c.given);
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_process_args(&args.count, args.pointers.data(), "TestApp"), c.result) << c.given[1];
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(args.left(), c.left) << c.given[1];
        // After success the shortened array must again end in null at the new count. After a
        // failure this is not required.
        EXPECT_EQ(args.pointers[static_cast<size_t>(args.count)] == nullptr || c.result == -1, true);
        if (c.message != nullptr) {
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        }
    }
    ui_fill_install_all();
    Args out({"prog", "-uitrailout", "o.txt"});
    ui_fill_log().trail_output_result = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_process_args(&out.count, out.pointers.data(), "TestApp"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Can not open output trail file 'o.txt'"),
              std::string::npos);
    // The failing output flag and its file name both stay, so the count is still 3.
    EXPECT_EQ(out.count, 3);
}

TEST_F(InitTest, TrailFlagsReachTheTrailLayer)
{
    Args args({"prog", "-uitrail", "t.txt", "-uinolog", "x"});
    ASSERT_EQ(_ui_process_args(&args.count, args.pointers.data(), "TestApp"), 0);
    // The whole list is compared, so order matters: the file is set before input starts, and the
    // later -uinolog turns output off last.
    const std::vector<std::string> expected = {"trail_set_input_file:t.txt", "trail_input_start",
                                               "trail_set_output_enabled:0"};
    EXPECT_EQ(ui_fill_log().calls, expected);
}

TEST(RunMode, TextsParseAsKeypadNumbers)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // Letters count as the digits of a telephone keypad: R, U, N give 7, 8, 6, so "RUN" is 786.
    // Parsing stops at the first character without a digit, such as Q, Z or a space: "1Q2" gives 1
    // and "Z9" gives 0. A leading minus is accepted. 4294967297 is 2^32 + 1 and wraps to 1.
    const Case cases[] = {{"-12", -12}, {"RUN", 786}, {"run", 786},  {"1Q2", 1},   {"", 0},
                          {"Z9", 0},    {"-", 0},     {"wxy", 999},  {"12 3", 12}, {"PRS", 777},
                          {"4294967297", 1}}; // wraps instead of overflowing
    for (const Case& c : cases)
        EXPECT_EQ(_ui_parse_run_mode(c.text), c.value) << c.text;
    EXPECT_EQ(_ui_keypad_digit('q'), -1);
    // The slash comes directly before '0' in ASCII, so it probes the lower edge of the digit
    // range.
    EXPECT_EQ(_ui_keypad_digit('/'), -1);
    EXPECT_EQ(_ui_keypad_digit('\0'), -1);
    EXPECT_EQ(_ui_set_run_mode_text(nullptr), 0);
    EXPECT_EQ(_ui_set_run_mode_text("-uirunmode never fails"), 0);
}

TEST_F(InitTest, StartWithoutGraphics)
{
    std::string printed;
    ASSERT_EQ(start(&printed), 0) << printed;
    EXPECT_EQ(_ui_get_display_kind(), UI_DISPLAY_NONE);
    EXPECT_EQ(_ui_get_sysdep_row(), UI_SYSDEP_ROW_NONE);
    // Without a display there is no system dependent level to open, yet the timers, the wakeup
    // function and the search path are still set up.
    EXPECT_FALSE(called("sysdep_open"));
    EXPECT_EQ(_ui_krn_get_num_classes(), 39);
    EXPECT_TRUE(called("timer_init"));
    EXPECT_TRUE(called("main_thread_set_wakeup_func"));
    EXPECT_TRUE(called("search_path_init"));
    EXPECT_NE(printed.find("Using thread-safe API"), std::string::npos) << printed;
    EXPECT_NE(printed.find("character sets"), std::string::npos) << printed;
    // Two of the three stages have run; the toolkit counts as open only after
    // _ui_open_application.
    EXPECT_EQ(_ui_is_open(), 0);

    ASSERT_EQ(_ui_open_application("TestClass", "TestApp"), 0);
    EXPECT_EQ(_ui_is_open(), 1);
    for (const char* step : {"color_init", "image_init_builtin", "modify_notify:1", "font_init", "help_text_init",
                             "style_init:6", "trail_output_start:TestApp"})
        EXPECT_TRUE(called(step)) << step;
    // Opening again while open succeeds.
    EXPECT_EQ(_ui_open_application("TestClass", "TestApp"), 0);

    // Drops the entries of the start, so the exact comparison below sees nothing but the steps of
    // the close, in their order.
    ui_fill_log().calls.clear();
    EXPECT_EQ(_ui_close(), 0);
    const std::vector<std::string> closing = {"mgr_term", "timer_close", "font_close", "image_destroy_all_sysdep",
                                              "help_text_close", "resdll_unload_all"};
    EXPECT_EQ(ui_fill_log().calls, closing);
    // Closing the toolkit takes the database down too, so even a low handle no longer names a key.
    EXPECT_EQ(db_is_key_handle(1), 0);
    ui_fill_log().calls.clear();
    // A second close succeeds without calling any of the layers again.
    EXPECT_EQ(_ui_close(), 0);
    EXPECT_TRUE(ui_fill_log().calls.empty());
}

TEST_F(InitTest, DisplayKindsChooseTheirRow)
{
    struct Case {
        int32_t kind;
        const char* native_row_switch;
        int32_t row;
        int result;
    };
    // Rows that give a result of -1 stop at the system dependent level, but the row has been
    // chosen by then and can be checked. Kind 7 keeps its own row only because the switch is "F";
    // kind 5 gets the native row with the switch unset or "TRUE". Kind -1 stands for no choice yet
    // and starts successfully.
    const Case cases[] = {
        {1, nullptr, UI_SYSDEP_ROW_NATIVE, -1},
        {3, "false", UI_SYSDEP_ROW_NATIVE, -1},
        {5, nullptr, UI_SYSDEP_ROW_NATIVE, -1},
        {5, "TRUE", UI_SYSDEP_ROW_NATIVE, -1},
        {7, "F", 7, -1},
        {-1, nullptr, UI_SYSDEP_ROW_NATIVE, 0},
    };
    for (const Case& c : cases) {
        // A null entry must actively unset the variable, or the value of the previous row would
        // still apply.
        if (c.native_row_switch != nullptr)
            plat_env_set("UI_NATIVE_SYSDEP_ROW", c.native_row_switch);
        else
            plat_env_unset("UI_NATIVE_SYSDEP_ROW");
        _ui_set_display_kind(c.kind);
        Args args({"prog"});
        testing::internal::CaptureStderr();
        const int result = _ui_initialize(&args.count, args.pointers.data(), "TestClass", "TestApp");
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.kind;
        EXPECT_EQ(_ui_get_sysdep_row(), c.row) << c.kind;
        if (c.result == -1) {
            EXPECT_NE(printed.find("Failed to open system dependent level"), std::string::npos) << printed;
        }
        // A successful start leaves the database open, and the next row needs to begin without it.
        if (result == 0)
            db_close();
    }
    plat_env_unset("UI_NATIVE_SYSDEP_ROW");
    // The last row began with -1, so this shows that initialization settled on the Windows kind by
    // itself.
    EXPECT_EQ(_ui_get_display_kind(), UI_DISPLAY_WINDOWS);
    EXPECT_TRUE(called("sysdep_open"));
}

TEST_F(InitTest, AFailingStepUndoesNothing)
{
    _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    // A positive answer counts as a failure too, not just -1.
    ui_fill_log().sysdep_open_result = 1;
    Args args({"prog"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_initialize(&args.count, args.pointers.data(), "TestClass", "TestApp"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to open system dependent level"),
              std::string::npos);
    // The timers come after the system dependent level, so they must not have been touched.
    EXPECT_FALSE(called("timer_init"));

    ui_fill_install_all();
    // Opening succeeds this time, but a scale of 0 is refused and reported with the same message.
    ui_fill_log().scale_of_100 = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_initialize(&args.count, args.pointers.data(), "TestClass", "TestApp"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to open system dependent level"),
              std::string::npos);

    ui_fill_install_all();
    // This table replaces the platform fills and has just two slots filled: the open succeeds so
    // that the start gets as far as the failing timers.
    ui_plat_queries platform{};
    platform.size = sizeof platform;
    platform.sysdep_open = [](int32_t*, char**, const char*) { return 0; };
    platform.timer_init = [] { return -1; };
    _ui_plat_set_queries(&platform);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_initialize(&args.count, args.pointers.data(), "TestClass", "TestApp"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to initialize timers"), std::string::npos);
    EXPECT_EQ(_ui_krn_get_num_classes(), 39); // the kernel stays
    EXPECT_NE(db_key_by_name("/UI/UI_CLASS"), DB_HANDLE_ERROR);
    // The failed start left classes and keys in place, so the test closes the database itself
    // before starting anew.
    db_close();

    ui_fill_install_all();
    // Only the role table and the colours are provided, so opening passes the colour step and then
    // fails at the fonts.
    ui_gfx_queries graphics{};
    graphics.size = sizeof graphics;
    graphics.font_get_role_table = ui_fill_detail::role_table;
    graphics.color_init = [] { return 0; };
    _ui_gfx_set_queries(&graphics); // fonts fail
    ASSERT_EQ(start(), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_open_application("TestClass", "TestApp"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to initialize fonts"), std::string::npos);
    // The image step ran before the fonts failed, and nothing reverses it.
    EXPECT_TRUE(called("image_init_builtin"));
    EXPECT_EQ(_ui_is_open(), 0);
    EXPECT_EQ(_ui_close(), 0); // never opened
    db_close();
}

TEST_F(InitTest, ThreadSafeSettingChoosesTheApiState)
{
    struct Case {
        const char* value;
        int32_t on;
    };
    // Only "false" and "F" turn the thread-safe API off. Unset, empty and even "0" leave it on.
    const Case cases[] = {{nullptr, 1}, {"false", 0}, {"F", 0}, {"0", 1}, {"", 1}, {"TRUE", 1}};
    for (const Case& c : cases) {
        if (c.value != nullptr)
            plat_env_set("UI_THREAD_SAFE", c.value);
        else
            plat_env_unset("UI_THREAD_SAFE");
        ASSERT_EQ(start(), 0);
        EXPECT_EQ(_ui_thread_safe_hook_set(), c.on) << (c.value != nullptr ? c.value : "unset");
        db_close();
    }
}

TEST(ThreadSafeApi, TheFirstThreadStaysTheMainThread)
{
    EXPECT_EQ(_ui_is_main_thread("ui_modify"), 1); // off: every thread passes
    // The setter returns the previous state: 0 on the first call and 1 on the repeated one.
    EXPECT_EQ(_ui_set_thread_safe(1), 0);
    EXPECT_EQ(_ui_set_thread_safe(1), 1);
    EXPECT_EQ(_ui_is_main_thread("ui_modify"), 1);
    // Neither variable starts with a possible answer, so a check that never ran would show up as
    // -1.
    int other_before = -1;
    int other_after = -1;
    // The second thread turns the API off and on again itself. That does not make it the main
    // thread: its last check still answers 0, and the original thread still passes afterwards.
    std::thread other([&] {
        other_before = _ui_is_main_thread("ui_modify");
        EXPECT_EQ(_ui_set_thread_safe(0), 1);
        EXPECT_EQ(_ui_is_main_thread("ui_modify"), 1);
        EXPECT_EQ(_ui_set_thread_safe(1), 0);
        other_after = _ui_is_main_thread("ui_modify");
    });
    // Joining comes before the reads because both results are plain integers written by the other
    // thread.
    other.join();
    EXPECT_EQ(other_before, 0);
    EXPECT_EQ(other_after, 0);
    EXPECT_EQ(_ui_is_main_thread("ui_modify"), 1);
}

TEST(TraceSwitches, SettersReturnThePreviousState)
{
    struct Case {
        int32_t asked;
        int32_t returned;
        int32_t after;
    };
    // The rows depend on their order, each starting from the state the previous one left. Any
    // nonzero request is stored as 1, so asking for 5 reads back as 1, and the last row ends with
    // both switches off.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {5, 1, 1}, {0, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(_ui_set_debug_apis(c.asked), c.returned);
        EXPECT_EQ(_ui_get_debug_apis(), c.after);
        EXPECT_EQ(_ui_set_debug_functions(c.asked), c.returned);
        EXPECT_EQ(_ui_get_debug_functions(), c.after);
    }
}

TEST_F(InitTest, TraceSwitchesAreReadAtStart)
{
    plat_env_set("UI_DEBUG_APIS", "true");
    // "yes" does not turn this switch on, although UI_CLOSE_AT_EXIT accepts the same word.
    plat_env_set("UI_DEBUG_FUNCTIONS", "yes");
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(_ui_get_debug_apis(), 1);
    EXPECT_EQ(_ui_get_debug_functions(), 0);
    plat_env_unset("UI_DEBUG_APIS");
    plat_env_unset("UI_DEBUG_FUNCTIONS");
    db_close();
}

TEST_F(InitTest, AMissingResourceDirectoryBecomesTheCurrentFolder)
{
    // Undoes what SetUp prepared, so the start has to find the variable missing.
    plat_env_unset("TESTAPP_DIRECTORY");
    std::string printed;
    ASSERT_EQ(start(&printed), 0);
    EXPECT_NE(printed.find("System resource directory variable TESTAPP_DIRECTORY not set"), std::string::npos)
        << printed;
    ASSERT_NE(plat_env_get("TESTAPP_DIRECTORY"), nullptr);
    // The fallback is written into the environment itself, so later readers of the variable get it
    // as well.
    EXPECT_STREQ(plat_env_get("TESTAPP_DIRECTORY"), ".");
    db_close();
}

TEST_F(InitTest, CloseAtExitOnlyForItsThreeWords)
{
    struct Case {
        const char* value;
        bool registers;
    };
    // The three words match in differing letter case but only as a whole: "TRUEISH" fails although
    // it begins with one of them, and "1" is not a word that counts.
    const Case cases[] = {{"TRUE", true}, {"yes", true}, {"On", true}, {"1", false}, {"TRUEISH", false},
                          {"", false}};
    for (const Case& c : cases) {
        plat_env_set("UI_CLOSE_AT_EXIT", c.value);
        // Every row goes through a full start, open and close, because the setting is examined
        // while opening.
        ASSERT_EQ(start(), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_open_application("TestClass", "TestApp"), 0);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.find("Closing UI toolkit upon application exit") != std::string::npos, c.registers)
            << c.value;
        EXPECT_NE(printed.find("Using primary display 0 (0,0) 1280x1000 in (0,0) 1280x1024"), std::string::npos)
            << printed;
        EXPECT_EQ(_ui_close(), 0);
    }
    plat_env_unset("UI_CLOSE_AT_EXIT");
}

TEST_F(InitTest, ExtensionsAreLoadedFromTheirFolders)
{
    ScratchDir extensions;
    const std::string machine = machine_type_name(get_machine_type());
    // An empty machine name would collapse the folder path below to one the loader does not look
    // in.
    ASSERT_FALSE(machine.empty());
    // An extension keeps its library under bin, the machine type and obj. The library file bears
    // the name of the extension folder, without a suffix.
    const std::string library_folder = extensions / ("uiexta/bin/" + machine + "/obj");
    // The folder named plain gets none of this layout, so it must be passed over while uiexta
    // loads.
    ASSERT_EQ(std::system(("mkdir -p '" + library_folder + "' '" + (extensions / "uiexta/text/compiled_resource") +
                           "' '" + (extensions / "plain") + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("cp '" ZV_UI_EXTENSION_LIBRARY "' '" + library_folder + "/uiexta'").c_str()), 0);
    // The loaded library leaves its count in this variable, so an old value has to go first.
    // Reading "1" afterwards shows that it ran exactly once.
    plat_env_unset("UI_TEST_EXTENSION_CALLS");
    plat_env_set("UI_EXTENSIONS_DIR", extensions.path().c_str());
    std::string printed;
    ASSERT_EQ(start(&printed), 0);
    ASSERT_NE(plat_env_get("UI_TEST_EXTENSION_CALLS"), nullptr);
    EXPECT_STREQ(plat_env_get("UI_TEST_EXTENSION_CALLS"), "1");
    ASSERT_EQ(ui_fill_log().search_paths.size(), 1u);
    EXPECT_NE(ui_fill_log().search_paths[0].find("uiexta"), std::string::npos) << ui_fill_log().search_paths[0];
    EXPECT_EQ(printed.find("plain"), std::string::npos) << printed; // skipped without a word
    plat_env_unset("UI_EXTENSIONS_DIR");
    db_close();
}

// A relative extensions folder would load code the current directory
// holds: it is skipped as an unset one, and the report says why.
TEST_F(InitTest, RelativeExtensionsFoldersLoadNothing)
{
    ScratchDir current;
    const std::string machine = machine_type_name(get_machine_type());
    ASSERT_FALSE(machine.empty());
    // Loadable extensions are placed where the relative values would lead: "ext" and "./ext" to
    // the first folder, "." to the second. Nothing loading is then due to the refusal and not to a
    // missing library.
    for (const char* folder : {"ext/uiexta", "uiexta"}) {
        const std::string library_folder = current / (std::string(folder) + "/bin/" + machine + "/obj");
        ASSERT_EQ(std::system(("mkdir -p '" + library_folder + "' '" + (current / folder) + "/text/compiled_resource'")
                                  .c_str()),
                  0);
        ASSERT_EQ(std::system(("cp '" ZV_UI_EXTENSION_LIBRARY "' '" + library_folder + "/uiexta'").c_str()), 0);
    }
    // Declared after the scratch folder and so destroyed before it, which lets its cleanup run
    // while that folder still exists.
    DirectoryGuard back;
    ASSERT_EQ(chdir(current.path().c_str()), 0);
    // The empty value is included because it is reported like the relative ones, not treated
    // silently as unset.
    for (const char* value : {"ext", "./ext", ".", ""}) {
        plat_env_unset("UI_TEST_EXTENSION_CALLS");
        plat_env_set("UI_EXTENSIONS_DIR", value);
        // The log keeps growing over the rows, so it is emptied to make the check below speak for
        // this value alone.
        ui_fill_log().search_paths.clear();
        std::string printed;
        ASSERT_EQ(start(&printed), 0) << value;
        EXPECT_EQ(plat_env_get("UI_TEST_EXTENSION_CALLS"), nullptr) << value;
        EXPECT_TRUE(ui_fill_log().search_paths.empty()) << value;
        EXPECT_NE(printed.find("Extensions folder \"" + std::string(value) + "\" is not an absolute path"),
                  std::string::npos)
            << value << ": " << printed;
        (void)_ui_close();
        db_close();
    }
    plat_env_unset("UI_EXTENSIONS_DIR");
}
