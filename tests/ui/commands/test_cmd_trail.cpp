// Commands in trail lines: the action words, values written and read by
// the command's kind, the hover flag, refused values, and the component a
// read value is replayed on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coretools/services/ct_strdup.h"
#include "tests/ui/commands/cmd_stage_fixture.h"
#include "ui/commands/cmd_trail.h"
#include "ui/database/ids/loop_attr_ids.h"
#include "ui/trails/trl_codec.h"
#include "zarevud/rtlcore/xar.h"

using namespace uicmd;

namespace {

// The line sink is a plain function pointer and its lambda captures nothing, so what it collects
// has to live in static storage. Being static, the text outlives a test, which is why SetUp clears
// it.
std::u16string& written()
{
    static std::u16string text;
    return text;
}

// The operations replayed on components: "<component> <operation> <first
// argument> <second argument>".
std::vector<std::string>& operations()
{
    static std::vector<std::string> done;
    return done;
}

struct TrailLineTest : CommandStageTest {
    void SetUp() override
    {
        CommandStageTest::SetUp();
        written().clear();
        operations().clear();
        // Each line handed to the sink is appended, not stored over the last one, so a test that
        // writes several times either clears the text in between or expects the lines joined. The
        // 0 tells the writer that the line was taken.
        _ui_trail_set_line_sink([](const char16_t* text) {
            written() += text;
            return 0;
        });
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        // The size is set before the call and the two functions are replaced after it, so the fill
        // cannot overwrite the replacements. Entries not named here stay as the fill left them.
        _ui_krn_fill_queries(&queries);
        queries.is_managed = [](db_handle) { return 1; };
        // Stands in for the real component operation and records it as one string. It reads two
        // argument slots without a count, so an operation replayed here has to pass at least two.
        queries.class_do_operation = [](db_handle component, int32_t operation, void* arguments) {
            const auto* slots = static_cast<const ui_attr_slot*>(arguments);
            operations().push_back(std::string(_ui_krn_get_name(component)) + " " + std::to_string(operation) + " " +
                                   std::to_string(slots[0]) + " " + std::to_string(slots[1]));
            return 0;
        };
        _ui_krn_set_queries(&queries);
    }
    void TearDown() override
    {
        // The sink goes before the base fixture is torn down, so nothing written during that
        // teardown reaches this test's text.
        _ui_trail_set_line_sink(nullptr);
        CommandStageTest::TearDown();
    }
};

} // namespace

TEST_F(TrailLineTest, ActionsBelowHoverAreCommandsAndHoverHasAWordOfItsOwn)
{
    struct Case {
        int32_t action;
        const char* word;
    };
    // The cases sit on both sides of each boundary: 135 is the last number with the plain word,
    // 136 alone has the hover word, and 137 has none.
    const Case cases[] = {{0, "Command"}, {135, "Command"}, {136, "CommandHover"}, {137, nullptr}};
    for (const Case& c : cases) {
        const char* word = _uicmd_action_word(c.action);
        // A std::string cannot be built from a null pointer, so a missing word is compared as
        // "none" on both sides.
        EXPECT_EQ(word == nullptr ? std::string("none") : std::string(word),
                  c.word == nullptr ? std::string("none") : std::string(c.word))
            << c.action;
    }
    // The start value -5 is no answer of either lookup, so the 136 and the 0 below must have been
    // written by them. The refused word then has to leave that 0 alone.
    int32_t action = -5;
    EXPECT_EQ(_uicmd_action_from_word("CommandHover", &action), 0);
    EXPECT_EQ(action, 136);
    EXPECT_EQ(_uicmd_action_from_word("Command", &action), 0);
    EXPECT_EQ(action, 0);
    // "Commands" begins with a known word, so this shows that the whole word has to match and not
    // just its start.
    EXPECT_EQ(_uicmd_action_from_word("Commands", &action), -1);
    EXPECT_EQ(action, 0);
    EXPECT_NE(_uicmd_is_command_word("CommandHover"), 0);
    EXPECT_EQ(_uicmd_is_command_word("Activate"), 0);
}

TEST_F(TrailLineTest, AToggleIsWrittenAsAnIntegerOfEitherValueTypeAndReadBackAsBool)
{
    uicmd_define_kind(command, UICMD_KIND_TOGGLE);
    // The value's type may differ from the one a toggle reads back: both types give the same text,
    // a blank, the number and a line end.
    for (int32_t type : {UI_CMD_VAL_INT, UI_CMD_VAL_BOOL}) {
        written().clear();
        uicmd_value value;
        uicmd_value_init(&value, type);
        value.integer = 1;
        EXPECT_EQ(_uicmd_trail_write_command_value(command, 4, &value), 0) << type;
        EXPECT_EQ(written(), u" 1\n") << type;
    }
    // The text has no line end here, so the number may also be the last thing in the line. The
    // value starts without a type, and the toggle kind alone makes it a bool.
    const char16_t* cursor = u" 1";
    uicmd_value read;
    uicmd_value_init(&read, UI_CMD_VAL_NONE);
    EXPECT_EQ(_uicmd_trail_read_command_value(&cursor, command, 4, context, &read), 0);
    EXPECT_EQ(read.type, UI_CMD_VAL_BOOL);
    EXPECT_EQ(read.integer, 1);
}

TEST_F(TrailLineTest, AMultiSelectValueTravelsWithItsCount)
{
    uicmd_define_kind(command, UICMD_KIND_MULTI_SELECT);
    uicmd_value value;
    uicmd_value_init(&value, UI_CMD_VAL_STRING_ARRAY);
    const char* names[] = {"a b", "c"};
    // The array starts with no elements and grows as names are appended. The append gets the
    // address of the pointer because growing may move the array.
    auto* texts = static_cast<char**>(xar_alloc(0, sizeof(char*), 1));
    for (const char* name : names) {
        // Each name is copied to the heap because the value is about to own its texts and will
        // free them; the literals must not end up there.
        char* copy = cstr_dup(name);
        (void)xar_append(&texts, 1, &copy);
    }
    value.texts = texts;
    // From here uicmd_value_free releases the two copies along with the array, so the test does
    // not free them itself.
    value.owns_texts = 1;
    EXPECT_EQ(_uicmd_trail_write_command_value(command, 4, &value), 0);
    // The count 2 comes first, and the back quotes keep the blank inside "a b" from splitting it
    // into two names.
    EXPECT_EQ(written(), u" 2 `a b` `c`\n");
    uicmd_value_free(&value);
    // The line just written is read back, after the value it came from has been freed. The cursor
    // points into the collected text, so nothing may be written until the read is done.
    const char16_t* cursor = written().c_str();
    uicmd_value read;
    uicmd_value_init(&read, UI_CMD_VAL_NONE);
    ASSERT_EQ(_uicmd_trail_read_command_value(&cursor, command, 4, context, &read), 0);
    ASSERT_EQ(xar_count(&read.texts), 2);
    EXPECT_STREQ(read.texts[0], "a b");
    EXPECT_STREQ(read.texts[1], "c");
    uicmd_value_free(&read);
}

TEST_F(TrailLineTest, AHoverLineSetsOrClearsTheHoverFlag)
{
    // Each round first sets the flag to the opposite, 1 - flag, so the expected state can only
    // come from the line that is read. A hover line needs no value to fill, hence the null.
    for (int32_t flag : {1, 0}) {
        const std::u16string line = flag != 0 ? u" 1" : u" 0";
        const char16_t* cursor = line.c_str();
        (void)_uicmd_command_set_hover(command, 1 - flag);
        EXPECT_EQ(_uicmd_trail_read_command_value(&cursor, command, 136, context, nullptr), 0);
        EXPECT_EQ(_uicmd_command_get_hover(command), flag);
    }
    // The loop ended with the flag at 0, and that is what the write below takes from the command,
    // with no value passed.
    written().clear();
    EXPECT_EQ(_uicmd_trail_write_command_value(command, 136, nullptr), 0);
    EXPECT_EQ(written(), u" 0\n");
}

TEST_F(TrailLineTest, ACommandWithoutAKindOrAValueOfAnotherTypeWritesNothing)
{
    // The same double is refused twice for different reasons. Without a kind the write fails
    // silently; once the command is an integer, the mismatch of kind and type is also reported.
    uicmd_value value;
    uicmd_value_init(&value, UI_CMD_VAL_DOUBLE);
    std::string printed = printed_by([&] { EXPECT_EQ(_uicmd_trail_write_command_value(command, 4, &value), -1); });
    EXPECT_EQ(printed, "");
    uicmd_define_kind(command, UICMD_KIND_INTEGER);
    printed = printed_by([&] { EXPECT_EQ(_uicmd_trail_write_command_value(command, 4, &value), -1); });
    EXPECT_TRUE(holds(printed, "_ui_trail_write_command - conflicting cmd and value type for cmd 'cmd'\n")) << printed;
    EXPECT_EQ(written(), u"");
}

TEST_F(TrailLineTest, AValueIsReplayedOnTheVisibleActiveButtonInEitherOrder)
{
    uicmd_define_kind(command, UICMD_KIND_INTEGER);
    uicmd_value value;
    uicmd_value_init(&value, UI_CMD_VAL_INT);
    value.integer = 6;
    // The fixture's own button is taken off action 4 first, otherwise it would be a third
    // candidate for the replay.
    ASSERT_EQ(_uicmd_cmd_unregister_action(command, button, 4), 0);
    // Each round registers the hidden and the visible button in the opposite order, so a replay
    // that just took the first or the last registration would fail in one of them. The names
    // differ per round because the components of the first round still exist in the second.
    for (const bool hidden_first : {true, false}) {
        const std::string hidden = hidden_first ? "h1" : "h2";
        const std::string shown = hidden_first ? "s1" : "s2";
        for (const std::string& name : hidden_first ? std::vector<std::string>{hidden, shown}
                                                    : std::vector<std::string>{shown, hidden}) {
            const db_handle made = palette_ready(make_component(dialog, name.c_str(), KRN_CLASS_PUSH_BUTTON));
            add_value(made, UI_ATTR_VISIBLE, name == hidden ? 0 : 1);
            // Both buttons start insensitive, so the visible one is chosen although it is
            // insensitive at that moment.
            add_value(made, UI_ATTR_SENSITIVE, 0);
            ASSERT_EQ(_uicmd_cmd_register_action(command, made, 4), 0);
        }
        operations().clear();
        EXPECT_EQ(_uicmd_command_replay_value(command, context, &value), 0);
        // Just one operation is expected, on the visible button; its last number, 6, is the
        // value's integer.
        EXPECT_EQ(operations(), (std::vector<std::string>{shown + " 2182 7 6"}));
        // The insensitive button is insensitive again.
        EXPECT_EQ(int_of(component(shown.c_str()), UI_ATTR_SENSITIVE), 0);
        // Both registrations are dropped so that the next round starts empty. After the last round
        // none is left for action 4, and the replay below the loop has to fail.
        ASSERT_EQ(_uicmd_cmd_unregister_action(command, component(hidden.c_str()), 4), 0);
        ASSERT_EQ(_uicmd_cmd_unregister_action(command, component(shown.c_str()), 4), 0);
    }
    EXPECT_EQ(_uicmd_command_replay_value(command, context, &value), -1);
}

TEST_F(TrailLineTest, ACommandWithoutAKindRegisteredForArmReplaysByMovingThePointerToIt)
{
    // The registration moves from action 4 to action 1 and no kind is defined, so the replay
    // cannot depend on a value and gets a null one.
    ASSERT_EQ(_uicmd_cmd_unregister_action(command, button, 4), 0);
    ASSERT_EQ(_uicmd_cmd_register_action(command, button, 1), 0);
    EXPECT_EQ(_uicmd_command_replay_value(command, context, nullptr), 0);
    EXPECT_EQ(operations(), (std::vector<std::string>{"b 2185 -32768 -32768"}));
}
