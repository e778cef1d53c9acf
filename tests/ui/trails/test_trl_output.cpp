// Trail output through the started toolkit: the header and the texts
// written before the start, the default file name and its versions, action
// lines of real components with their registered values, the TrailOutput
// switches, the line-end character and the usage lines.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "coretools/services/qor_registry.h"
#include "platform/plat_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/components/buttons/internal/pushbtn_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_global.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_coord.h"
#include "zarevud/rtlcore/memmgr.h"
#include "ui/trails/trl_output.h"

namespace {

// Attribute numbers as ui_modify takes them. The tests set the first on the CheckButton `c`, whose
// Activate line then ends in 1, and the second on a dialog to turn the trail lines of its
// components on or off.
constexpr int32_t kAttrSet = 31;
constexpr int32_t kAttrTrailOutput = 203;

// Reads the bytes as they stand, so line ends compare exactly. A file that can't be opened gives
// an empty string, so a comparison with "" holds for a missing file as well as for an empty one.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What an exact comparison of a whole trail has to begin with. The name in the second line is the
// "app" that started() passes to the start, so a test starting under another name can't compare
// against it.
const char* const kHeader = "!UI trail file version 1\n!Application name  `app`\n";

// Drives the process-wide trail output through one cycle for each test: the toolkit is started,
// the output state is reset, the test names a file in its own scratch folder and starts the
// output, and the teardown resets again. Since that state outlives a test, whatever a test
// switches has to be undone here, or the exact file comparisons of later tests would see it.
class TrailOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(msgbox_start_toolkit(false), 0);
        fresh();
    }
    void TearDown() override
    {
        // The line-end character would show in every line of a later test, so it goes back to 0,
        // which stands for none.
        uitrl::_ui_trail_set_line_end_char(0);
        fresh();
        (void)uitrl::_ui_trail_set_output_enabled(0);
        // A reset leaves the output on, as fresh() relies on, so the switch has to be turned off
        // once more after it. With the order reversed, the output would stay on after the test.
        uitrl::_ui_trail_output_reset();
        (void)uitrl::_ui_trail_set_output_enabled(0);
    }
    // A process that has written no trail yet, its output on.
    static void fresh()
    {
        uitrl::_tc_reset();
        uitrl::_ui_trail_output_reset();
    }
    // Starts the output into the scratch file out.txt.
    std::string started()
    {
        const std::string path = m_dir / "out.txt";
        // These are EXPECT and not ASSERT because the method returns a value, and a fatal
        // assertion needs a function returning void. A failed start therefore shows here and again
        // in the caller's comparison.
        EXPECT_EQ(uitrl::_ui_trail_set_output_file(path.c_str()), 0);
        EXPECT_EQ(uitrl::_ui_trail_output_start("app"), 0);
        return path;
    }

    ScratchDir m_dir;
};

TEST_F(TrailOutput, TheFileStartsWithTheHeaderThenTheTextsWrittenBeforeTheStart)
{
    const std::string path = m_dir / "early.txt";
    ASSERT_EQ(uitrl::_ui_trail_set_output_file(path.c_str()), 0);
    EXPECT_EQ(uitrl::_ui_trail_write_text(u"early one\n"), 0);
    EXPECT_EQ(uitrl::_ui_trail_printf_comment("note %d\n", 5), 0);
    EXPECT_EQ(read_all(path), "") << "nothing before the start";
    ASSERT_EQ(uitrl::_ui_trail_output_start("app"), 0);
    EXPECT_EQ(uitrl::_ui_trail_write_text(u"after\n"), 0);
    // Texts given before the start are held and come out behind the header in the order they were
    // written. The comment text gets its "! " from the writer: "note %d\n" with 5 becomes "! note
    // 5".
    EXPECT_EQ(read_all(path), std::string(kHeader) + "early one\n! note 5\nafter\n");
}

TEST_F(TrailOutput, TextsWrittenBeforeAStartWithOutputOffNeverAppear)
{
    const std::string path = m_dir / "off.txt";
    ASSERT_EQ(uitrl::_ui_trail_set_output_file(path.c_str()), 0);
    EXPECT_EQ(uitrl::_ui_trail_write_text(u"early\n"), 0);
    EXPECT_EQ(uitrl::_ui_trail_set_output_enabled(0), 1);
    // Starting with the output off still succeeds, yet the held text is not written, and the
    // checks below find the file empty.
    ASSERT_EQ(uitrl::_ui_trail_output_start("app"), 0);
    EXPECT_EQ(read_all(path), "");
    // The two writers answer differently while the output is off: a comment is dropped with 0, a
    // raw line is refused with -1.
    EXPECT_EQ(uitrl::_ui_trail_printf_comment("hidden\n"), 0);
    EXPECT_EQ(uitrl::_ui_trail_write_raw_line(u"raw\n"), -1);
    EXPECT_EQ(read_all(path), "");
}

TEST_F(TrailOutput, WithoutANameTheFileIsTheApplicationsNextTextVersion)
{
    const std::string application = m_dir / "app";
    // Each round resets the state, so the second start has to choose a name again. It finds
    // version 1 from the first round and takes version 2: app_trl.txt.1, then app_trl.txt.2.
    for (int run = 1; run <= 2; ++run) {
        fresh();
        ASSERT_EQ(uitrl::_ui_trail_output_start(application.c_str()), 0);
        EXPECT_EQ(uitrl::_ui_trail_write_text(u"x\n"), 0);
        const std::string expected = application + "_trl.txt." + std::to_string(run);
        EXPECT_EQ(access(expected.c_str(), F_OK), 0) << expected;
    }
}

TEST_F(TrailOutput, ALongCommentFormatIsCutWithoutSplittingAConversion)
{
    const std::string path = started();
    // The cut at 498 characters would fall inside "%d": it goes with the rest.
    const std::string format = std::string(497, 'f') + "%d and more\n";
    EXPECT_EQ(uitrl::_ui_trail_printf_comment(format.c_str(), 7), 0);
    // The 497 letters fill indexes 0 to 496, so "%" is at 497 and "d" at 498. Keeping 498
    // characters would leave a lone "%", so only the letters stay. The 7 is not printed, and the
    // line break, being behind the cut, is missing too.
    EXPECT_EQ(read_all(path), std::string(kHeader) + "! " + std::string(497, 'f'));
}

TEST_F(TrailOutput, AWideTextWithAPairAtTheBreakReadsBackAndAnUnwritableLineIsReported)
{
    const std::string path = started();
    // The emoji takes two char16_t units, here at indexes 75 and 76, so a break that counted units
    // alone could part them. Reading the text back shows that the halves stayed together.
    const std::u16string text = std::u16string(75, u'a') + u"\U0001F600" + u"z";
    EXPECT_EQ(_ui_trail_write_value_by_type(0, text.c_str(), UI_TRL_WSTRING, 0, 1), 0);
    ASSERT_EQ(uitrl::_tc_open_input(path.c_str()), 1);
    char16_t* record = nullptr;
    ASSERT_EQ(uitrl::_tc_next_record(&record), 1);
    // Each record belongs to the caller, so a header record is freed before the next one
    // overwrites the pointer.
    while (record[0] == u'!') { // the header
        freemem(record);
        ASSERT_EQ(uitrl::_tc_next_record(&record), 1);
    }
    // The parser moves the cursor it is given, so it gets a copy of the pointer and `record` keeps
    // the address that has to be freed.
    const char16_t* cursor = record;
    char16_t* read = nullptr;
    EXPECT_EQ(_ui_parser_read_wstr(&cursor, &read), 1);
    EXPECT_EQ(std::u16string(read != nullptr ? read : u""), text);
    freemem(read);
    freemem(record);
    // A lone half converts to nothing: the line is reported, and the
    // writer hears of it.
    testing::internal::CaptureStderr();
    const char16_t lone[] = {u'x', 0xD800, 0};
    EXPECT_EQ(_ui_trail_write_value_by_type(0, lone, UI_TRL_WSTRING, 0, 1), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Failed to write to trail file " + path), std::string::npos) << printed;
}

// ---- Action lines of components --------------------------------------------------------------

class TrailActionLines : public TrailOutput {
protected:
    void SetUp() override
    {
        TrailOutput::SetUp();
        // Components outlive a test within the process, so the dialog is made only when no earlier
        // test has made it. The attributes below are set each time all the same, because a test
        // may have changed them.
        if (_ui_krn_mgr_find_component("TrlOut", "TrlOut") == DB_HANDLE_ERROR) {
            ASSERT_EQ(ui_create_device_from_string(
                          "TrlOut", "TrlOut",
                          "(Dialog TrlOut (Components (CheckButton c) (PushButton ok))"
                          " (Resources (.Layout (Grid (Rows 1 1) (Cols 1) c ok))))\n"),
                      0);
        }
        m_check = _ui_krn_mgr_find_component("TrlOut", "c");
        m_ok = _ui_krn_mgr_find_component("TrlOut", "ok");
        ASSERT_NE(m_check, DB_HANDLE_ERROR);
        ASSERT_NE(m_ok, DB_HANDLE_ERROR);
        ASSERT_EQ(ui_modify("TrlOut", "TrlOut", kAttrTrailOutput, 1), 0);
        ASSERT_EQ(ui_modify("TrlOut", "c", kAttrSet, 1), 0);
    }

    db_handle m_check = DB_HANDLE_ERROR;
    db_handle m_ok = DB_HANDLE_ERROR;
};

TEST_F(TrailActionLines, AnActivateWritesItsHeadAndTheRegisteredValue)
{
    const std::string path = started();
    EXPECT_EQ(uitrl::_ui_trail_write_action(m_check, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(_ui_krn_trail_write_action(m_ok, UI_ACTION_ACTIVATE), 0) << "through the start's slot";
    // The CheckButton's line ends in its registered value, the 1 set in SetUp, while the
    // PushButton's line stops after its name.
    EXPECT_EQ(read_all(path), std::string(kHeader) + "~ Activate `TrlOut` `c` 1\n~ Activate `TrlOut` `ok`\n");
}

// A RadioGroup's Select carries its selected name, written by the trail
// the program's start installs.
TEST_F(TrailActionLines, ARadioGroupsSelectWritesTheSelectedName)
{
    if (_ui_krn_mgr_find_component("dlg", "dlg") == DB_HANDLE_ERROR) {
        ASSERT_EQ(ui_create_device_from_string("dlg", "dlg",
                                               "(Dialog dlg (Components (RadioGroup radio))"
                                               " (Resources (radio.Names \"a\" \"b\")"
                                               " (.Layout (Grid (Rows 1) (Cols 1) radio))))\n"),
                  0);
    }
    const db_handle radio = _ui_krn_mgr_find_component("dlg", "radio");
    ASSERT_NE(radio, DB_HANDLE_ERROR);
    ASSERT_EQ(ui_modify("dlg", "dlg", kAttrTrailOutput, 1), 0);
    const char* const chosen[] = {"b"};
    ASSERT_EQ(_ui_krn_class_modify(radio, 72, chosen, 1), 0); // SelectedNames
    const std::string path = started();
    EXPECT_EQ(_ui_krn_trail_write_action(radio, UI_ACTION_SELECT), 0);
    // The selection is written as a count and then the names, so one selected name gives 1 `b`.
    EXPECT_EQ(read_all(path), std::string(kHeader) + "~ Select `dlg` `radio` 1 `b`\n");
}

// A ScrollBar's Update and Disarm lines carry its Integer.
TEST_F(TrailActionLines, AScrollBarsUpdateAndDisarmCarryItsInteger)
{
    if (_ui_krn_mgr_find_component("sbd", "sbd") == DB_HANDLE_ERROR) {
        ASSERT_EQ(ui_create_device_from_string("sbd", "sbd",
                                               "(Dialog sbd (Components (ScrollBar bar))"
                                               " (Resources (.Layout (Grid (Rows 1) (Cols 1) bar))))\n"),
                  0);
    }
    const db_handle bar = _ui_krn_mgr_find_component("sbd", "bar");
    ASSERT_NE(bar, DB_HANDLE_ERROR);
    ASSERT_EQ(ui_modify("sbd", "sbd", kAttrTrailOutput, 1), 0);
    ASSERT_EQ(ui_modify("sbd", "bar", 115, 40), 0); // Integer
    const std::string path = started();
    EXPECT_EQ(_ui_krn_trail_write_action(bar, UI_ACTION_UPDATE), 0);
    EXPECT_EQ(_ui_krn_trail_write_action(bar, UI_ACTION_DISARM), 0);
    EXPECT_EQ(read_all(path), std::string(kHeader) + "~ Update `sbd` `bar` 40\n~ Disarm `sbd` `bar` 40\n");
}

// An InputPanel's Update line carries its text, masked with Password.
TEST_F(TrailActionLines, AnInputPanelsUpdateCarriesItsTextMaskedForAPassword)
{
    if (_ui_krn_mgr_find_component("ipd", "ipd") == DB_HANDLE_ERROR) {
        ASSERT_EQ(ui_create_device_from_string("ipd", "ipd",
                                               "(Dialog ipd (Components (InputPanel p) (InputPanel w))"
                                               " (Resources (w.Password 1)"
                                               " (.Layout (Grid (Rows 1 1) (Cols 1) p w))))\n"),
                  0);
    }
    const db_handle plain = _ui_krn_mgr_find_component("ipd", "p");
    const db_handle secret = _ui_krn_mgr_find_component("ipd", "w");
    ASSERT_NE(plain, DB_HANDLE_ERROR);
    ASSERT_NE(secret, DB_HANDLE_ERROR);
    ASSERT_EQ(ui_modify("ipd", "ipd", kAttrTrailOutput, 1), 0);
    ASSERT_EQ(_ui_krn_class_modify(plain, 15, u"open", 1), 0); // Value
    ASSERT_EQ(_ui_krn_class_modify(secret, 15, u"sesame", 1), 0);
    const std::string path = started();
    EXPECT_EQ(_ui_krn_trail_write_action(plain, UI_ACTION_UPDATE), 0);
    EXPECT_EQ(_ui_krn_trail_write_action(secret, UI_ACTION_UPDATE), 0);
    const std::string written = read_all(path);
    EXPECT_NE(written.find("~ Update `ipd` `p` "), std::string::npos) << written;
    EXPECT_NE(written.find("open"), std::string::npos) << written;
    EXPECT_NE(written.find("~ Update `ipd` `w` "), std::string::npos) << written;
    // Six stars for the six characters of "sesame". The check after it makes sure that the text
    // itself is nowhere in the file, not just absent from this line.
    EXPECT_NE(written.find("******"), std::string::npos) << written;
    EXPECT_EQ(written.find("sesame"), std::string::npos) << written;
}

int s_pre_writes = 0;

int count_pre_write(intptr_t, intptr_t)
{
    ++s_pre_writes;
    return 0;
}

TEST_F(TrailActionLines, AnActionThatIsNoTrailActionOfTheClassWritesNothing)
{
    const std::string path = started();
    s_pre_writes = 0;
    ASSERT_EQ(_ui_krn_global_add_action(uitrl::UI_ACTION_TRAIL_PRE_WRITE, count_pre_write, 0, 0), 0);
    EXPECT_EQ(uitrl::_ui_trail_write_action(m_check, UI_ACTION_RESIZE), 0);
    // Even the header is missing, although the output has started: it is written along with the
    // first text, and an ignored action writes none.
    EXPECT_EQ(read_all(path), "");
    EXPECT_EQ(s_pre_writes, 0);
    // Shows that the counter really is hooked up, so that the 0 above means the hook was skipped
    // and not that it was never added.
    EXPECT_EQ(uitrl::_ui_trail_write_action(m_check, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(s_pre_writes, 1) << "a trail action runs it";
}

TEST_F(TrailActionLines, ADialogWithTrailOutputOffWritesDefaultButtonButNotActivate)
{
    const std::string path = started();
    ASSERT_EQ(ui_modify("TrlOut", "TrlOut", kAttrTrailOutput, 0), 0);
    EXPECT_EQ(uitrl::_ui_trail_output_enabled(m_ok), 0);
    EXPECT_EQ(uitrl::_ui_trail_write_action(m_ok, UI_ACTION_ACTIVATE), 0);
    const db_handle dialog = _ui_krn_mgr_find_component("TrlOut", "TrlOut");
    EXPECT_EQ(uitrl::_ui_trail_write_action(dialog, UI_ACTION_DEFAULT_BUTTON), 0);
    const std::string text = read_all(path);
    // Compares only the header and the first line after it. Should that line have no end, find
    // gives npos, adding 1 wraps to 0, and the empty string fails the comparison without throwing.
    EXPECT_EQ(text.substr(0, text.find('\n', std::strlen(kHeader)) + 1),
              std::string(kHeader) + "~ DefaultButton `TrlOut` `TrlOut`\n")
        << text;
}

TEST_F(TrailActionLines, TwoRegisteredAttributesContinueTheLineBetweenThem)
{
    const std::string path = started();
    const int32_t class_id = _ui_krn_get_class_id(m_check);
    constexpr int32_t kUnusedAction = 120;
    const int32_t attributes[] = {kAttrSet, kAttrTrailOutput};
    ASSERT_EQ(uitrl::_ui_trail_register_class_action(class_id, kUnusedAction, 2, attributes), 0);
    const int32_t other[] = {kAttrTrailOutput};
    EXPECT_EQ(uitrl::_ui_trail_register_class_action(class_id, kUnusedAction, 1, other), -1);
    // The array holds two values, so this call relies on the count of 11 being refused before the
    // attributes are read.
    EXPECT_EQ(uitrl::_ui_trail_register_class_action(class_id, kUnusedAction + 1, 11, attributes), -1);
    EXPECT_EQ(uitrl::_ui_trail_write_class_action_attrs(m_check, kUnusedAction), 1);
    EXPECT_EQ(uitrl::_ui_trail_write_class_action_attrs(m_check, kUnusedAction + 1), 0);
    // Each value brings its own leading space, and a backslash before the line break marks that
    // the record goes on: Set first, then TrailOutput, in the order registered.
    EXPECT_EQ(read_all(path), std::string(kHeader) + " 1 \\\n 1\n");
}

std::u16string& concatenated()
{
    static std::u16string pieces;
    return pieces;
}

// Records the flag in the brackets, square for nonzero and angled for 0, so one string shows the
// pieces, their order and their flags.
void concat(const char16_t* text, int flag)
{
    concatenated() += std::u16string(flag != 0 ? u"[" : u"<") + text + (flag != 0 ? u"]" : u">");
}

TEST_F(TrailActionLines, TheLineEndCharacterEndsEveryLineAndReachesTheMapkeyHookAlone)
{
    (void)qor_bind("mapkey_wconcat", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(concat)));
    concatenated().clear();
    const std::string path = started();
    uitrl::_ui_trail_set_line_end_char(u';');
    EXPECT_EQ(uitrl::_ui_trail_write_action(m_ok, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(uitrl::_ui_trail_write_action(m_check, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(read_all(path), std::string(kHeader) + "~ Activate `TrlOut` `ok`;\n~ Activate `TrlOut` `c` 1;\n");
    // The hook gets the line without its end, then the ";" in a call of its own with flag 0. The
    // 30 characters reach just to the bracket that opens the second line's first piece.
    EXPECT_EQ(concatenated().substr(0, 30), u"[~ Activate `TrlOut` `ok`]<;>[");
}

TEST_F(TrailActionLines, UsageLinesOfEnabledKindsAndReadyOnce)
{
    plat_env_set("UI_TRAIL_USAGE_INFO", "All");
    const std::string path = started();
    pushbtn_action_args arguments{};
    (void)pushbtn_action(m_ok, UI_ACTION_ACTIVATE, arguments);
    // READY is logged once: the first call answers 1, the repeat 0. Kind 13 below is not logged
    // either.
    EXPECT_EQ(uitrl::_ui_usage_info_log(UI_USAGE_READY, 0), 1);
    EXPECT_EQ(uitrl::_ui_usage_info_log(UI_USAGE_READY, 0), 0);
    EXPECT_EQ(uitrl::_ui_usage_info_log(13, 0), 0);
    plat_env_set("UI_TRAIL_USAGE_INFO", nullptr);
    // The times differ from run to run, so a pattern stands in for them. The match covers the
    // whole text, so a second READY line or one for kind 13 would fail it.
    const std::regex expected("!UI trail file version 1\n!Application name  `app`\n"
                              "! USAGE_INFO: DEFAULT [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} \\(ok@TrlOut\\)\n"
                              "! USAGE_INFO: READY [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\n");
    const std::string text = read_all(path);
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

} // namespace
