// The UI message reporter. Its settings are read once per process, on the
// first report, and every test runs in a process of its own: each test sets
// the settings it needs before its first report.
#include "ui/database/ui_msg.h"

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "ui/database/internal/db_store.h"
#include "ui/database/queries/krn_queries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the separate results of a report: what is printed to stderr, which text
// uimsg_get_last_error keeps, and what the call returns. Run mode, audience and level decide the
// printing, while a user text is kept even when nothing is printed. This helper puts several
// reports under one stderr capture; calls expected to end the process run in a child through
// EXPECT_EXIT. The last test turns to component paths, with a small tree answering the kernel
// queries.
std::string errors_printed(void (*report)())
{
    testing::internal::CaptureStderr();
    report();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(UiMsg, NormalRunModePrintsNothingAndKeepsTheFirstUserText)
{
    set_run_mode(0);
    const std::string printed = errors_printed([] {
        EXPECT_EQ(uimsg_error(UIMSG_USER, "%s - could not find %d", "ui_modify", 7), 0);
        uimsg_error(UIMSG_USER, "second");
        uimsg_error(UIMSG_APPLICATION, "to the application");
    });
    EXPECT_EQ(printed, "");
    // Reading hands out the kept text and clears it, so the next read is empty. "second" arrived
    // while a text was held and was dropped, not queued.
    EXPECT_STREQ(uimsg_get_last_error(), "ui_modify - could not find 7");
    EXPECT_STREQ(uimsg_get_last_error(), "");

    uimsg_info(UIMSG_USER, "information is kept too");
    EXPECT_STREQ(uimsg_get_last_error(), "information is kept too");
    uimsg_error(UIMSG_USER, "cleared by the next public call");
    uimsg_clear_last_error();
    EXPECT_STREQ(uimsg_get_last_error(), "");
    // Texts for the internal audience are not kept, even with nothing else held.
    uimsg_error(UIMSG_UI_INTERNAL, "not for the user");
    EXPECT_STREQ(uimsg_get_last_error(), "");
}

TEST(UiMsg, SingleStepRunModePrintsErrorsOutsideTheInternalAudience)
{
    set_run_mode(1111);
    struct Case {
        int32_t audience;
        const char* format;
        const char* want;
    };
    // The internal audience is hidden alone or with the continuation bit, but printed when joined
    // with USER; two audiences have no common name, hence the empty part in "%UIMSG--ERROR". The
    // fatal bit neither changes the name nor ends the process here. A newline is added just where
    // the text lacks one.
    const Case cases[] = {
        {UIMSG_USER, "bad thing", "%UIMSG-USER-ERROR, bad thing\n"},
        {UIMSG_UI_INTERNAL, "hidden", ""},
        {UIMSG_UI_INTERNAL | UIMSG_CONTINUATION, "hidden", ""},
        {UIMSG_USER | UIMSG_UI_INTERNAL, "mixed", "%UIMSG--ERROR, mixed\n"},
        {UIMSG_APPLICATION | UIMSG_FATAL, "app", "%UIMSG-APPLICATION-ERROR, app\n"},
        {UIMSG_COMMAND, "ends a line\n", "%UIMSG-COMMAND-ERROR, ends a line\n"},
        {UIMSG_USER, "", "%UIMSG-USER-ERROR, \n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        uimsg_error(c.audience, c.format);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want) << c.format;
    }
    testing::internal::CaptureStderr();
    uimsg_info(UIMSG_USER, "information");
    uimsg_debug(16, "debug");
    // A null format prints nothing, unlike the empty string above, which still prints its prefix.
    uimsg_error(UIMSG_USER, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UiMsg, RegressionRunModesPrintNothingByDefault)
{
    // This run mode stops the printing alone; the text is still kept for uimsg_get_last_error.
    set_run_mode(9029);
    EXPECT_EQ(errors_printed([] { uimsg_error(UIMSG_USER, "quiet"); }), "");
    EXPECT_STREQ(uimsg_get_last_error(), "quiet");
}

TEST(UiMsg, TheCommandAudienceShowsCommandInformationOnly)
{
    // Audience names are accepted in lower case as well as in capitals.
    plat_env_set("UI_MSG_AUDIENCE", "command");
    const std::string printed = errors_printed([] {
        uimsg_info(UIMSG_COMMAND, "%s ran", "cmd");
        uimsg_info(UIMSG_USER, "user information");
        uimsg_info(UIMSG_APPLICATION, "application information");
    });
    EXPECT_EQ(printed, "%UIMSG-COMMAND-INFO, cmd ran\n");
    EXPECT_EQ(uimsg_get_audience(), UIMSG_COMMAND);
    // Any audience setting but USER prints every error, in any run mode.
    EXPECT_EQ(errors_printed([] { uimsg_error(UIMSG_UI_INTERNAL, "internal"); }), "%UIMSG-UI-INTERNAL-ERROR, internal\n");
}

TEST(UiMsg, TheApplicationAudienceShowsUserAndApplicationInformation)
{
    plat_env_set("UI_MSG_AUDIENCE", "APPLICATION");
    const std::string printed = errors_printed([] {
        uimsg_info(UIMSG_USER, "u");
        // The continuation bit affects neither the filter nor the printed name.
        uimsg_info(UIMSG_APPLICATION | UIMSG_CONTINUATION, "a");
        uimsg_info(UIMSG_UI_INTERNAL, "i");
    });
    EXPECT_EQ(printed, "%UIMSG-USER-INFO, u\n%UIMSG-APPLICATION-INFO, a\n");
}

TEST(UiMsg, AnUnknownAudienceIsReportedAndTheDefaultKept)
{
    plat_env_set("UI_MSG_AUDIENCE", "EVERYONE");
    // This call's own text is not what gets kept: reading the settings raises the complaint about
    // 'EVERYONE', and that is the text found below.
    uimsg_info(UIMSG_APPLICATION, "first report reads the settings");
    EXPECT_EQ(uimsg_get_audience(), UIMSG_USER);
    EXPECT_STREQ(uimsg_get_last_error(), "Unknown value 'EVERYONE' in audience environment variable\n");
}

TEST(UiMsg, LevelItemsAddAndRemoveBits)
{
    // Blanks, parentheses and commas only separate the items. INFO adds its bit and ~ERROR takes
    // one away, which leaves bit 0 alone.
    plat_env_set("UI_MSG_LEVEL", " (INFO, ~ERROR) ");
    uimsg_debug(16, "reads the settings");
    EXPECT_EQ(uimsg_get_level_mask(), 1u);
}

TEST(UiMsg, TheDebugLevelEnablesDebugClasses)
{
    plat_env_set("UI_MSG_LEVEL", "debug,~info");
    plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
    const std::string printed = errors_printed([] {
        uimsg_debug(16, "%s - class %d", "f", 16);
        uimsg_debug(1, "info class is off");
        uimsg_info(UIMSG_USER, "off");
    });
    EXPECT_EQ(printed, "%UIMSG-UI-INTERNAL-DEBUG, f - class 16\n");
    // ~info cleared bit 0, so class 1 stays silent, while bit 4, value 16, is set and class 16
    // prints.
    EXPECT_EQ(uimsg_get_level_mask(), 0xFFFFFFF2u);
}

TEST(UiMsg, BadLevelItemsAreReportedAndAddNothing)
{
    // 41 letters are over the limit of 40 with or without the ~. ALL sets the full mask, and
    // neither the long item nor the unknown "verbose" changes it. The long item comes first, so
    // its complaint is the one kept.
    const std::string long_item(41, 'X');
    plat_env_set("UI_MSG_LEVEL", ("ALL,~" + long_item + ",verbose").c_str());
    uimsg_debug(16, "reads the settings");
    EXPECT_EQ(uimsg_get_level_mask(), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(uimsg_get_last_error()), "Environment item <~" + long_item + "> too long (max=40)");
}

TEST(UiMsg, AKeptTextIsCutAt1023Characters)
{
    // The 3000 characters are cut without an error; 1023 and the terminator make 1024 bytes.
    const std::string text(3000, 'k');
    uimsg_error(UIMSG_USER, "%s", text.c_str());
    EXPECT_EQ(std::string(uimsg_get_last_error()), text.substr(0, 1023));
}

TEST(UiMsg, TheFatalSettingEndsTheProcessUnderTheInternalAudience)
{
    plat_env_set("UI_MSG_FATAL", "true");
    plat_env_set("UI_MSG_AUDIENCE", "hookworm");
    // EXPECT_EXIT runs the report in a child process and matches its exit code and stderr, so the
    // test itself goes on. The message carries no fatal bit: under this audience a plain user
    // error is enough.
    EXPECT_EXIT(uimsg_error(UIMSG_USER, "deadly"), testing::ExitedWithCode(2), "%UIMSG-USER-ERROR, deadly");
}

TEST(UiMsg, TheFatalSettingUnderTheApplicationAudienceNeedsTheFatalBit)
{
    plat_env_set("UI_MSG_FATAL", "ON");
    plat_env_set("UI_MSG_AUDIENCE", "APPLICATION");
    testing::internal::CaptureStderr();
    // Without the fatal bit the process survives, even for the application audience, and the call
    // returns 1.
    EXPECT_EQ(uimsg_error(UIMSG_APPLICATION, "sticky"), 1); // the sticky flag
    testing::internal::GetCapturedStderr();
    EXPECT_EXIT(uimsg_error(UIMSG_USER | UIMSG_FATAL, "deadly"), testing::ExitedWithCode(2), "deadly");
    // The clear changes the outcome of the next report. The same audience bits that ended the
    // child process above now return 0 and let the process live, so the fatal bit alone does not
    // end it.
    uimsg_clear_last_error();
    testing::internal::CaptureStderr();
    EXPECT_EQ(uimsg_error(UIMSG_USER | UIMSG_FATAL, "not sticky"), 0);
    testing::internal::GetCapturedStderr();
}

TEST(UiMsg, AFatalAudienceReturnsTheSeriousErrorReport)
{
    plat_env_set("UI_MSG_FATAL", "APPLICATION");
    // Run mode 0 switches the report off, so both calls return 0 and the process goes on, although
    // the second is for the very audience named in the fatal setting.
    set_run_mode(0);
    EXPECT_EQ(uimsg_error(UIMSG_USER, "plain"), 0);
    EXPECT_EQ(uimsg_error(UIMSG_APPLICATION, "sets the sticky flag"), 0); // the switched-off report's 0
}

TEST(UiMsg, TheBreakpointFiresWhenAGroupShowedEverySubstring)
{
    // The blanks separate two substrings; the double blank adds no empty one between them.
    plat_env_set("UI_MSG_BREAKPOINT", "alpha  beta");
    plat_env_set("UI_MSG_AUDIENCE", "APPLICATION");
    testing::internal::CaptureStderr();
    // The continuation bit keeps the group open, so "alpha" found here still counts when the next
    // message brings "beta", and the breakpoint fires once for the pair.
    uimsg_error(UIMSG_USER | UIMSG_CONTINUATION, "has alpha");
    EXPECT_EQ(uimsg_breakpoint_count(), 0);
    uimsg_error(UIMSG_USER, "has beta");
    EXPECT_EQ(uimsg_breakpoint_count(), 1);
    uimsg_error(UIMSG_USER, "has beta only"); // a new group starts with the full list
    EXPECT_EQ(uimsg_breakpoint_count(), 1);
    // One message may hold both substrings and complete the group by itself.
    uimsg_error(UIMSG_USER, "alpha and beta");
    EXPECT_EQ(uimsg_breakpoint_count(), 2);
    // The group has shown just "alpha" when the null format closes it, so the count stays at 2.
    uimsg_error(UIMSG_USER | UIMSG_CONTINUATION, "alpha");
    uimsg_error(UIMSG_USER, nullptr); // a null format ends the group too
    EXPECT_EQ(uimsg_breakpoint_count(), 2);
    testing::internal::GetCapturedStderr();
}

TEST(UiMsg, AudienceAndLevelNames)
{
    // The fatal and continuation bits are ignored when naming. Two audiences together give an
    // empty name, not the first of them.
    EXPECT_STREQ(uimsg_audience_name(UIMSG_USER | UIMSG_FATAL | UIMSG_CONTINUATION), "USER");
    EXPECT_STREQ(uimsg_audience_name(UIMSG_COMMAND), "COMMAND");
    EXPECT_STREQ(uimsg_audience_name(UIMSG_USER | UIMSG_APPLICATION), "");
    EXPECT_STREQ(uimsg_level_name(15), "MESSAGE");
    EXPECT_STREQ(uimsg_level_name(11), "UNKNOWN");
}

namespace {

// A small component tree: 1 the device "dlg", 2 its child "ok", 3 a private
// sub-component ".okText" of 2, 4 a component without a name.
db_handle owner_of(db_handle component)
{
    // A private sub-component leads to the visible component it is part of; the others are their
    // own owner.
    return component == 3 ? 2 : component;
}

db_handle device_of(db_handle component)
{
    // 5 is the one component with no device, which its path shows by having no "@" part.
    return component == 5 ? DB_HANDLE_ERROR : 1;
}

const char* name_of(db_handle component)
{
    // 4 takes the default branch and has no name, so its path becomes "<invalid>".
    switch (component) {
    case 1:
        return "dlg";
    case 2:
        return "ok";
    case 3:
        return ".okText";
    case 5:
        return "lonely";
    default:
        return nullptr;
    }
}

int is_sub(db_handle component)
{
    return component == 3 ? 1 : 0;
}

} // namespace

TEST(UiMsg, ComponentPathsNameOwnerDeviceAndSubComponent)
{
    ASSERT_EQ(db_init(29), 1);
    // Element 0 stays unused so that record i gets handle i. The query functions above compare
    // with fixed handle numbers, so the allocation order matters.
    static DBKey records[6];
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(db_alloc_handle(DB_SLOT_KEY, &records[i]), static_cast<db_handle>(i));
    EXPECT_STREQ(_ui_msg_component_path(DB_HANDLE_ERROR), "<DB_HANDLE_ERROR>");
    // The low digits match live handle 2 but the upper bits differ, so the handle must be refused
    // and not taken for component 2.
    EXPECT_STREQ(_ui_msg_component_path(0x00100002), "<invalid>");
    EXPECT_STREQ(_ui_msg_component_path(2), "<invalid>"); // the default table names nothing

    ui_krn_queries table{};
    // The table is zeroed first, so the queries not set below are null.
    table.size = sizeof table;
    table.get_owner = owner_of;
    table.get_device = device_of;
    table.get_name = name_of;
    table.is_sub_component = is_sub;
    _ui_krn_set_queries(&table);
    EXPECT_STREQ(_ui_msg_component_path(2), "ok@dlg");
    // Handle 3 is shown through its owner: "ok" from 2, "dlg" from the device, then its own name
    // in parentheses because is_sub returns 1.
    EXPECT_STREQ(_ui_msg_component_path(3), "ok@dlg (.okText)");
    EXPECT_STREQ(_ui_msg_component_path(5), "lonely");
    EXPECT_STREQ(_ui_msg_component_path(4), "<invalid>");
    // The device answers as its own device, so its name stands on both sides.
    EXPECT_STREQ(_ui_msg_component_path(1), "dlg@dlg");
    _ui_krn_set_queries(nullptr);
    db_close();
}
