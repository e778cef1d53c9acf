// The global operations and attributes: lists of attributes with their
// failures, read-only and redirected attributes, argument checks of the
// operations, key texts, the trail playback state and unknown ids.
#include "ui/kernel/krn_global.h"

#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_strdup.h"
#include "tests/ui/kernel/kernel_fixture.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/svc_spy.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_keys.h"
#include "ui/platform/plat_settings.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises the kernel's global interface: attributes read and changed one at a time or through
// lists ended by 0, and operations chosen by number. Integers and addresses travel in the same
// kind of slot, so tests cast the address of a local in and read the result from that local. Where
// the kernel hands work to the platform, loop, trail, style or inspection tool module, a test
// installs a table of function pointers and checks what its stubs received and returned. The
// constant is the attribute that takes the value when 4064 is modified.
constexpr int32_t HIGH_DPI = 490;

// Answer of the trail_input_started stub. It has static storage because a lambda used as a
// function pointer cannot capture.
int s_started = 0;
// Answer of the application's own playback test, which is registered through operation 6061.
int s_playing = 0;

struct GlobalOpsTest : KernelTest {
    // GoogleTest runs this even when an ASSERT has ended the test body early, so the global
    // playback state and the loop and platform tables are reset on that path too.
    void TearDown() override
    {
        _ui_krn_set_trail_playing_func(nullptr);
        _ui_krn_set_trail_playing(0);
        _ui_loop_set_queries(nullptr);
        _ui_plat_set_queries(nullptr);
        KernelTest::TearDown();
    }
    // The braces at the call site make a temporary that lives until the call ends, so begin()
    // stays valid while the operation runs. No count or end mark is passed: a test must supply as
    // many arguments as the operation reads.
    static int op(int32_t operation, const std::initializer_list<ui_attr_slot>& arguments)
    {
        return _ui_krn_global_do_voperation(operation, arguments.begin());
    }
    // The result with what was reported.
    template <typename Call>
    static std::string reported(Call call, int* result)
    {
        // GoogleTest allows one stderr capture at a time, so the call passed in must not start
        // another.
        testing::internal::CaptureStderr();
        *result = call();
        return testing::internal::GetCapturedStderr();
    }
};

// Does nothing; only its address matters, for registering and for comparing with the lookup.
void start_here(const char*) {}

} // namespace

TEST_F(GlobalOpsTest, InquireListsFillEachAddressAndStopAtTheFirstFailure)
{
    ui_plat_queries platform{};
    platform.size = sizeof platform;
    platform.system_settings = _ui_system_settings_row;
    _ui_plat_set_queries(&platform);
    // With no display kind the test expects 1000 for both screen width and height. The locals
    // start at -1, so the values must have been written by the inquiry.
    _ui_set_display_kind(UI_DISPLAY_NONE);
    int32_t width = -1;
    int32_t height = -1;
    const ui_attr_slot list[] = {4001, reinterpret_cast<intptr_t>(&width), 4002, reinterpret_cast<intptr_t>(&height),
                                 0};
    EXPECT_EQ(_ui_krn_global_vinquire(list), 0);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 1000);

    height = -1;
    int32_t unknown = 0;
    // The unknown 4071 stands between two good attributes. The call returns -1 and height keeps
    // its -1, so the entries after the failure are not filled.
    const ui_attr_slot failing[] = {4001, reinterpret_cast<intptr_t>(&width), 4071, reinterpret_cast<intptr_t>(&unknown),
                                    4002, reinterpret_cast<intptr_t>(&height), 0};
    int result = 0;
    const std::string log = reported([&] { return _ui_krn_global_vinquire(failing); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(height, -1);
    EXPECT_NE(log.find("Found unknown global attribute: (4071)"), std::string::npos) << log;
    // A 0 in the place of an address is refused with -1; it is not taken for the end of the list.
    const ui_attr_slot null_address[] = {4001, 0, 0};
    EXPECT_EQ(_ui_krn_global_vinquire(null_address), -1);

    // Starts with a text of its own, which shows that the inquiry replaced the pointer.
    const char* menu = "unset";
    const ui_attr_slot menus[] = {4021, reinterpret_cast<intptr_t>(&menu), 0};
    EXPECT_EQ(_ui_krn_global_vinquire(menus), 0);
    EXPECT_STREQ(menu, "");
}

TEST_F(GlobalOpsTest, ModifyRefusesReadOnlyAttributesAndRedirectsTheScale)
{
    struct Case {
        int32_t attribute;
        int result;
        const char* message;
    };
    // The result and the message are independent: 4039 reports that it cannot be modified and
    // still returns 0, while the others return -1. 4023 and 4071 both fail, but with different
    // texts.
    const Case cases[] = {
        {4001, -1, "Cannot modify the width or height of the screen\n"},
        {4006, -1, "Cannot modify the trail file state\n"},
        {4039, 0, "UI_redraw_pending_Attr cannot be modified"},
        {4023, -1, "Bad global attribute: 4023"},
        {4071, -1, "Found unknown global attribute: (4071)"},
    };
    for (const Case& c : cases) {
        int result = 0;
        const std::string log = reported([&] { return krn_global_modify_one(c.attribute, 5); }, &result);
        EXPECT_EQ(result, c.result) << c.attribute;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.attribute << ": " << log;
    }
    // Read before the change, since modifying 4064 lands in HIGH_DPI: 384 shows up there and 4064
    // keeps this earlier value.
    const intptr_t scale = _ui_get_attr_default(4064);
    ASSERT_EQ(krn_global_modify_one(4064, 384), 0);
    EXPECT_EQ(_ui_get_attr_default(HIGH_DPI), 384);
    EXPECT_EQ(_ui_get_attr_default(4064), scale);

    // A read-only attribute ends a modify list; those before it stay changed.
    const ui_attr_slot list[] = {4059, 1, 4001, 7, 4056, 1, 0};
    // The list is applied from left to right without undoing anything: 4059 becomes 1, 4001
    // refuses and ends the call with -1, and 4056 is not reached.
    EXPECT_EQ(_ui_krn_global_vmodify(list), -1);
    int32_t flag = 0;
    // Starts at 1, so the 0 expected below must have been written by the inquiry.
    int32_t navigation = 1;
    const ui_attr_slot read[] = {4059, reinterpret_cast<intptr_t>(&flag), 4056, reinterpret_cast<intptr_t>(&navigation),
                                 0};
    EXPECT_EQ(_ui_krn_global_vinquire(read), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(navigation, 0);
}

TEST_F(GlobalOpsTest, OperationsCheckTheirArguments)
{
    auto* function = start_here;
    int result = 0;
    // The limit for start location codes lies between 99, refused here, and 100, accepted below.
    std::string log = reported([&] { return op(6007, {99, reinterpret_cast<intptr_t>(function)}); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("UI_global_add_start_location_func_Op: Invalid start_location code specified, must be > 100"),
              std::string::npos);
    EXPECT_EQ(op(6007, {100, reinterpret_cast<intptr_t>(function)}), 0);
    EXPECT_EQ(_ui_krn_start_location_func(100), function);
    // A permitted code is not enough; a null function is refused as well.
    EXPECT_EQ(op(6007, {101, 0}), -1);

    // Both calls return -1, so only the text tells them apart: the class-not-found message must be
    // absent for "Dialog" and present for "NoSuchClass".
    log = reported([&] { return op(6074, {reinterpret_cast<intptr_t>("Dialog"), 1, 0}); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(log.find("UI_register_component_class_user_action_Op"), std::string::npos) << log;
    log = reported([&] { return op(6074, {reinterpret_cast<intptr_t>("NoSuchClass"), 1, 0}); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("UI_register_component_class_user_action_Op: class not found"), std::string::npos) << log;

    log = reported([&] { return op(6099, {}); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("Found unknown global operation: (6099)"), std::string::npos);
    EXPECT_EQ(op(6052, {0}), -1);
    // This test installs no inspection tool, so the operation that opens it fails.
    EXPECT_EQ(op(6084, {}), -1);
    EXPECT_EQ(op(6011, {}), 0);
}

// The inspection tool's openings answer for the operations: the whole tool,
// and the tool that only runs its text finder.
TEST_F(GlobalOpsTest, TheToolOperationOpensTheToolThroughItsSlot)
{
    static int opened = 0;
    static int flag = -1;
    // The initialisers of the statics run once per process, so the values are set again here in
    // case the test is repeated.
    opened = 0;
    flag = -1;
    ui_spy_services spy{};
    spy.size = sizeof spy;
    spy.open = [](int text_finder_only) {
        ++opened;
        flag = text_finder_only;
        return 42;
    };
    _ui_krn_set_spy_services(&spy);
    // The opener's 42 comes back unchanged as the operation's result. 6084 passes 0 to it and 6089
    // passes 1.
    EXPECT_EQ(op(6084, {}), 42);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(op(6089, {}), 42);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(flag, 1);
    // Without the services both operations fail, and the count staying at 2 shows that the former
    // opener is no longer called.
    _ui_krn_set_spy_services(nullptr);
    EXPECT_EQ(op(6084, {}), -1);
    EXPECT_EQ(op(6089, {}), -1);
    EXPECT_EQ(opened, 2);
}

TEST_F(GlobalOpsTest, KeyTextsAndSymbolsDifferForControlLetters)
{
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    // Adapts the signed key of the query slot to the unsigned one that the key text function
    // takes.
    loop.key_to_text = [](int32_t key, int symbols, int translated) {
        return _ui_key_to_text_utf8(static_cast<uint32_t>(key), symbols, translated);
    };
    _ui_loop_set_queries(&loop);
    // The code packs the Ctrl modifier (2) from bit 24, the capital letter from bit 16 and the
    // plain character in the low bits, giving 0x02530073, which reads as Ctrl+S.
    const int32_t ctrl_s = (2 << 24) | ('S' << 16) | 's';
    char16_t* text = nullptr;
    char16_t* symbols = nullptr;
    ASSERT_EQ(op(6014, {ctrl_s, reinterpret_cast<intptr_t>(&text)}), 0);
    ASSERT_EQ(op(6036, {ctrl_s, reinterpret_cast<intptr_t>(&symbols)}), 0);
    // Checked with ASSERT because building a string from a null pointer below would be undefined.
    ASSERT_NE(text, nullptr);
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(std::u16string(text), u"Ctrl+S");
    EXPECT_NE(std::u16string(text), std::u16string(symbols));
    // The operations hand over allocated texts, and the caller must release each with freemem.
    freemem(text);
    freemem(symbols);
    EXPECT_EQ(op(6014, {ctrl_s, 0}), 0); // no address: nothing to fill
}

TEST_F(GlobalOpsTest, ThePlaybackAttributeFollowsTheApplicationsTest)
{
    ui_cmd_queries trails{};
    trails.size = sizeof trails;
    trails.trail_input_started = [] { return s_started; };
    _uicmd_set_queries(&trails);
    s_started = 0;
    // The modify succeeds even when it has no effect, so the result does not tell whether playback
    // was switched on; the flag must be read back.
    ASSERT_EQ(krn_global_modify_one(4043, 1), 0);
    EXPECT_EQ(_ui_krn_get_trail_playing_flag(), 0); // trail input has not started
    s_started = 1;
    ASSERT_EQ(krn_global_modify_one(4043, 1), 0);
    EXPECT_EQ(_ui_krn_get_trail_playing_flag(), 1);
    _ui_krn_set_trail_playing(0);

    s_playing = 0;
    // Once a playback test is registered, 4043 no longer depends on trail input: s_started is 0
    // again below, and the flag still becomes 1.
    ASSERT_EQ(op(6061, {reinterpret_cast<intptr_t>(+[] { return s_playing; })}), 0);
    s_started = 0;
    // Setting 4043 now also moves the global input mode to 1, so the former mode is kept here and
    // put back at the end.
    const int32_t mode = get_input_mode();
    ASSERT_EQ(krn_global_modify_one(4043, 1), 0);
    EXPECT_EQ(_ui_krn_get_trail_playing_flag(), 1);
    EXPECT_EQ(get_input_mode(), 1);
    int32_t playing = -1;
    const ui_attr_slot read[] = {4043, reinterpret_cast<intptr_t>(&playing), 0};
    ASSERT_EQ(_ui_krn_global_vinquire(read), 0);
    EXPECT_EQ(playing, 0); // the application's test answers
    set_input_mode(mode);
}

// The output switch (4005) is the trails' own: modify hands the value to
// them, inquire asks them with no component.
TEST_F(GlobalOpsTest, TheTrailOutputSwitchIsTheTrailsOwn)
{
    static int s_output = 1;
    ui_cmd_queries trails{};
    trails.size = sizeof trails;
    // Returns the former state, which is 1 on the first call. The modify still answers 0, so this
    // value is not passed on as its result.
    trails.trail_set_output_enabled = [](int on) {
        const int previous = s_output;
        s_output = on;
        return previous;
    };
    // Any handle other than DB_HANDLE_ERROR yields -1, so an inquiry that passed a component would
    // fail the checks on the value read.
    trails.trail_output_enabled = [](db_handle component) { return component == DB_HANDLE_ERROR ? s_output : -1; };
    _uicmd_set_queries(&trails);
    int result = -1;
    const std::string log = reported([] { return krn_global_modify_one(4005, 0); }, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log, "");
    EXPECT_EQ(s_output, 0);
    int32_t enabled = -1;
    const ui_attr_slot read[] = {4005, reinterpret_cast<intptr_t>(&enabled), 0};
    ASSERT_EQ(_ui_krn_global_vinquire(read), 0);
    EXPECT_EQ(enabled, 0);
    ASSERT_EQ(krn_global_modify_one(4005, 1), 0);
    ASSERT_EQ(_ui_krn_global_vinquire(read), 0);
    EXPECT_EQ(enabled, 1);
    _uicmd_set_queries(nullptr);
}

namespace {

// What the style stubs received. file serves two of them, holding the name given for removal or
// the path of the user's style file; "unset" and -1 mean that no stub has written yet.
struct StyleWiring {
    std::string file = "unset";
    int32_t prefix_count = -1;
    std::string first_prefix;
};

// One shared record that stubs without captures can reach. It outlives a test, so each test that
// uses it starts by assigning an empty value.
StyleWiring& style_wiring()
{
    static StyleWiring s_wiring;
    return s_wiring;
}

} // namespace

TEST_F(GlobalOpsTest, TheStyleListAndTheStyleOperationsReachTheStyleManager)
{
    style_wiring() = {};
    ui_style_queries style{};
    style.size = sizeof style;
    // The array and the names are allocated one by one because the test, as the receiver, frees
    // every name and then the array with freemem. A null address asks for the count alone.
    style.list_names = [](char*** out) {
        if (out != nullptr) {
            *out = static_cast<char**>(getmem(2 * sizeof(char*)));
            (*out)[0] = cstr_dup("Base");
            (*out)[1] = cstr_dup("Glass");
        }
        return int32_t{2};
    };
    style.remove_style = [](const char* name) {
        style_wiring().file = name != nullptr ? name : "(none)";
        return name != nullptr && std::string(name) == "loaded" ? 0 : -1;
    };
    style.list_images = [](const char* name, char*** out) {
        if (name != nullptr && std::string(name) == "unknown")
            return int32_t{-1};
        if (out != nullptr)
            *out = nullptr;
        // Each return spells out int32_t, since a lambda's deduced return type must be the same in
        // all its return statements.
        return int32_t{3};
    };
    _ui_style_set_queries(&style);

    int32_t count = -1;
    char** names = nullptr;
    // 4047 takes two addresses, one for the count and one for the array, so the ending 0 comes a
    // slot later than with a single value.
    const ui_attr_slot read[] = {4047, reinterpret_cast<intptr_t>(&count), reinterpret_cast<intptr_t>(&names), 0};
    ASSERT_EQ(_ui_krn_global_vinquire(read), 0);
    ASSERT_EQ(count, 2);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "Base");
    EXPECT_STREQ(names[1], "Glass");
    for (int32_t i = 0; i < count; ++i)
        freemem(names[i]);
    freemem(names);
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_global_modify_one(4047, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot modify the list of loaded styles"), std::string::npos);

    // The name reaches remove_style and the stub's answer comes back: 0 for "loaded" and -1 for
    // "Glass", even though "Glass" is in the list of names.
    EXPECT_EQ(op(6070, {reinterpret_cast<intptr_t>("loaded")}), 0);
    EXPECT_EQ(style_wiring().file, "loaded");
    EXPECT_EQ(op(6070, {reinterpret_cast<intptr_t>("Glass")}), -1);

    count = -1;
    // The address for the image names may be 0 and the count is still filled with 3, but the
    // address for the count is required.
    EXPECT_EQ(op(6076, {reinterpret_cast<intptr_t>(""), reinterpret_cast<intptr_t>(&count), 0}), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(op(6076, {reinterpret_cast<intptr_t>(""), 0, 0}), -1); // no count
    EXPECT_EQ(op(6076, {reinterpret_cast<intptr_t>("unknown"), reinterpret_cast<intptr_t>(&count), 0}), -1);
    _ui_style_set_queries(nullptr);
}

TEST_F(GlobalOpsTest, TheBaseStyleAttributeAndThePrefixesReachTheStyleManager)
{
    style_wiring() = {};
    ui_style_queries style{};
    style.size = sizeof style;
    style.set_user_style_file = [](const char* path) {
        style_wiring().file = path != nullptr ? path : "(none)";
        return 0;
    };
    style.get_base_style_name = [] { return "Base Name"; };
    // Looks at prefixes[0] only when the count is above 0, so an empty set does not touch the
    // array. A negative count is answered with -1.
    style.set_prefixes = [](int32_t count, const char* const*, const char* const* prefixes) {
        style_wiring().prefix_count = count;
        style_wiring().first_prefix = count > 0 && prefixes[0] != nullptr ? prefixes[0] : "";
        return count >= 0 ? 0 : -1;
    };
    _ui_style_set_queries(&style);
    const char* path = "/somewhere/own.sdf";
    // Writing and reading 4045 reach different slots: a write hands over a file path, while a read
    // returns the base style's name and not the path just written.
    EXPECT_EQ(krn_global_modify_one(4045, reinterpret_cast<intptr_t>(path)), 0);
    EXPECT_EQ(style_wiring().file, path);
    const char* name = nullptr;
    const ui_attr_slot read[] = {4045, reinterpret_cast<intptr_t>(&name), 0};
    EXPECT_EQ(_ui_krn_global_vinquire(read), 0);
    EXPECT_STREQ(name, "Base Name");
    const char* names[] = {"Base Name"};
    const char* prefixes[] = {"pre_"};
    // The count comes first, followed by two parallel arrays of style names and their prefixes.
    EXPECT_EQ(op(6082, {1, reinterpret_cast<intptr_t>(names), reinterpret_cast<intptr_t>(prefixes)}), 0);
    EXPECT_EQ(style_wiring().prefix_count, 1);
    EXPECT_EQ(style_wiring().first_prefix, "pre_");
    _ui_style_set_queries(nullptr);
}

TEST_F(GlobalOpsTest, TheHelpAttributesReachPopupHelp)
{
    // The slots as the loop's start fills them.
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    loop.get_keep_source_labels = _ui_help_get_keep_source_labels;
    loop.help_set_keep_source_labels = _ui_help_set_keep_source_labels;
    loop.help_get_enabled = _ui_help_get_enabled;
    loop.help_set_enabled = _ui_help_set_enabled;
    loop.help_get_show_names = _ui_help_get_show_names;
    loop.help_set_show_names = _ui_help_set_show_names;
    loop.help_get_current = _ui_help_get_current;
    _ui_loop_set_queries(&loop);
    struct Case {
        int32_t attribute;
        // The popup help getter itself, so each value set through the kernel is checked at its
        // source as well as through the inquiry.
        int32_t (*flag)();
    };
    const Case cases[] = {{4063, _ui_help_get_enabled}, {4013, _ui_help_get_show_names},
                          {4032, _ui_help_get_keep_source_labels}};
    for (const Case& c : cases) {
        const int32_t was = c.flag();
        // Flips the flag and then restores it: a flag that was 1 is set to 0 and back to 1. This
        // relies on the flag being 0 or 1 and leaves popup help as it was found.
        for (int32_t value : {1 - was, was}) {
            ASSERT_EQ(krn_global_modify_one(c.attribute, value), 0) << c.attribute;
            EXPECT_EQ(c.flag(), value) << c.attribute;
            int32_t read = -1;
            const ui_attr_slot list[] = {c.attribute, reinterpret_cast<intptr_t>(&read), 0};
            EXPECT_EQ(_ui_krn_global_vinquire(list), 0);
            EXPECT_EQ(read, value) << c.attribute;
        }
    }
    // No component shows help: no names; they cannot be set.
    const char* device = "unset";
    // Both pointers start as "unset", so the nulls expected below prove that the inquiry wrote
    // them.
    const char* component = "unset";
    const ui_attr_slot names[] = {4014, reinterpret_cast<intptr_t>(&device), 4015,
                                  reinterpret_cast<intptr_t>(&component), 0};
    EXPECT_EQ(_ui_krn_global_vinquire(names), 0);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(component, nullptr);
    for (int32_t attribute : {4014, 4015}) {
        int result = 0;
        const std::string log = reported([&] { return krn_global_modify_one(attribute, 0); }, &result);
        EXPECT_EQ(result, -1);
        EXPECT_NE(log.find("Cannot modify the current help device or component\n"), std::string::npos) << log;
    }
}
