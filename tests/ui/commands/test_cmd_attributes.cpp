// Command attributes: a command's defaults, a palette's values fetched from
// the command's components, and the copies of a palette's node onto a
// component, directly (only what differs, stopping at an attribute the
// component lacks) and through its class (with its exclusions, each write
// told to the ghost session).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/ui/commands/cmd_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"

using namespace uicmd;

namespace {

// The numbers are the attribute ids themselves and reappear in the recorded events: a class write
// of LABEL on component b is logged as "modify b 2". Changing a value here means changing the
// expected strings below.
enum : int32_t {
    LABEL = 2,
    SENSITIVE = 5,
    COLUMNS = 12,
    ATTACH_LEFT = 59,
    ATTACH_BOTTOM = 62,
    NAMES = 67,
    INTEGER = 115,
    ACCELERATOR = 209,
    TOP_OFFSET = 214,
    RIGHT_OFFSET = 217,
    STRING = 250,
    NO_OP_COMMAND_ID = 299,
    MANAGED = 313,
    CASCADE_SENSITIVE = 547,
};

// A missing text becomes an empty string, because building a std::u16string from a null pointer is
// undefined. A missing and an empty attribute therefore look alike to the tests.
std::u16string wide(db_handle key, int32_t attribute)
{
    const auto* text = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(key, attribute));
    return text != nullptr ? text : u"";
}

struct AttributeTest : CommandManagerTest {
    void SetUp() override
    {
        CommandManagerTest::SetUp();
        tools = uicmd_define_palette("tools", 0);
        command = uicmd_define_command("run");
        ASSERT_EQ(uicmd::_uicmd_palette_add_command(tools, command), 0);
        // Adding the command to the palette made a node named after the palette under the
        // command's attributes. The tests put palette values there, and the copies read them from
        // it.
        node = db_subkey_by_name(command->attributes, "tools");
        ASSERT_NE(node, DB_HANDLE_ERROR);
        dialog_with({"b", "a"});
        button = component("b");
        // The copies that are given no palette look it up through this attribute of the component;
        // without it they report an error, as the last test shows.
        ASSERT_EQ(_ui_attr_modify_ptr(button, uicmd_palette_id_attr, tools), 0);
        // The button starts unmanaged, so geometry attributes are not held back unless a test
        // manages it.
        put(button, MANAGED, db_int_data(0));
        // What an application may inquire and modify, for the direct copies.
        const int32_t application[] = {LABEL, COLUMNS, NAMES, INTEGER, STRING};
        ASSERT_EQ(_ui_krn_add_appl_attrs(_ui_krn_get_class_key_by_id(KRN_CLASS_PUSH_BUTTON), application,
                                         static_cast<int32_t>(std::size(application))),
                  0);
        // The setup has written attributes itself, and its events must not show up in
        // class_writes().
        events().clear();
    }
    // The attributes written through the class, in order.
    static std::vector<std::string> class_writes()
    {
        std::vector<std::string> writes;
        for (const std::string& event : events()) {
            // A search from the end limited to position 0 matches only at the start of the event,
            // so this is a prefix test. Other kinds of events are dropped and the order of the
            // rest is kept.
            if (event.rfind("modify ", 0) == 0 || event.rfind("ghost 9 ", 0) == 0)
                writes.push_back(event);
        }
        return writes;
    }

    uicmd_palette_handle tools = nullptr;
    uicmd_command* command = nullptr;
    // The palette's attribute node of the command, which is the source of the copies, while button
    // is their target.
    db_handle node = DB_HANDLE_ERROR;
    db_handle button = DB_HANDLE_ERROR;
};

} // namespace

TEST_F(AttributeTest, ModifyingDefaultsMakesTheirNodeAndInquiringGivesCopies)
{
    // Asking whether a default is stored must not create the defaults node; only the modify call
    // below does.
    EXPECT_EQ(uicmd_default_attr_stored(command, nullptr, INTEGER), 0);
    EXPECT_EQ(db_subkey_by_name(command->attributes, "DEFAULT_CMD_ATTR"), DB_HANDLE_ERROR);
    const char* names[] = {"x", "y"};
    // The arguments are pairs of attribute and value, except that an array attribute such as NAMES
    // takes a count and then the array.
    ASSERT_EQ(uicmd_default_modify(nullptr, "run", INTEGER, 5, STRING, "text", NAMES, 2, names), 0);
    EXPECT_NE(db_subkey_by_name(command->attributes, "DEFAULT_CMD_ATTR"), DB_HANDLE_ERROR);
    EXPECT_EQ(uicmd_default_attr_stored(command, nullptr, INTEGER), 1);
    // Defaults live in their own node, so storing one leaves the palette's values untouched.
    EXPECT_EQ(_uicmd_attribute_is_stored(command, tools, INTEGER), 0);

    int32_t number = 0;
    char* text = nullptr;
    int32_t count = 0;
    char** copies = nullptr;
    // The inquiry mirrors the modify call, with addresses in place of values. The text and the
    // name array handed back are copies that belong to the caller, hence the frees below.
    ASSERT_EQ(_uicmd_attribute_inquire(command, INTEGER, &number, STRING, &text, NAMES, &count, &copies), 0);
    EXPECT_EQ(number, 5);
    EXPECT_STREQ(text, "text");
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(copies[1], "y");
    (void)_ui_attr_free(STRING, &text, 0);
    (void)_ui_attr_free(NAMES, &copies, count);

    const std::string printed = printed_by([&] {
        // LABEL was never given a default, so the inquiry fails with a message naming the
        // attribute and the command. Modifying through a name that no command has fails as well.
        EXPECT_EQ(uicmd_default_inquire(command, nullptr, LABEL, &text), -1);
        EXPECT_EQ(uicmd_default_modify(nullptr, "nobody", INTEGER, 1), -1);
    });
    EXPECT_TRUE(holds(printed, "inquire_default_attr - error inquire attribute <Label> for command <run>")) << printed;
    EXPECT_TRUE(holds(printed, "uicmd_default_modify: NULL uiCmdCommand")) << printed;
}

TEST_F(AttributeTest, APalettesValueIsFetchedFromTheLastComponentOnceAndThenRead)
{
    const db_handle other = component("a");
    ASSERT_EQ(_ui_attr_modify_ptr(other, uicmd_palette_id_attr, tools), 0);
    put(button, LABEL, u"from b");
    put(other, LABEL, u"from a");
    // The order of registration matters: the button comes first and the other component last, and
    // the palette's value is taken from the last one.
    ASSERT_EQ(uicmd::_uicmd_cmd_register_action(command, button, UI_ACTION_ACTIVATE), 0);
    ASSERT_EQ(uicmd::_uicmd_cmd_register_action(command, other, UI_ACTION_ACTIVATE), 0);

    char16_t* label = nullptr;
    ASSERT_EQ(uicmd_cmd_inquire(command, tools, LABEL, &label), 0);
    EXPECT_EQ(std::u16string(label), u"from a");
    (void)_ui_attr_free(LABEL, &label, 0);

    // The first inquiry stored the fetched label for the palette, so a later change on the
    // component is not seen and the second inquiry still gives "from a".
    put(other, LABEL, u"changed");
    ASSERT_EQ(uicmd_cmd_inquire(command, tools, LABEL, &label), 0);
    EXPECT_EQ(std::u16string(label), u"from a");
    (void)_ui_attr_free(LABEL, &label, 0);

    const std::string printed = printed_by([&] { EXPECT_EQ(uicmd_cmd_inquire(command, nullptr, LABEL, &label), -1); });
    EXPECT_TRUE(holds(printed, "%UIMSG-APPLICATION-ERROR, _uicmd_command_vinquire - Invalid NULL palette ID")) << printed;
}

TEST_F(AttributeTest, AComponentHoldingANoOpCommandReceivesNothing)
{
    put(node, LABEL, u"from the palette");
    put(button, LABEL, u"own");
    put(button, NO_OP_COMMAND_ID, &command);
    // The key's stamp is compared afterwards as well as the label, so a write to the component
    // would show even if it left the text the same.
    const uint32_t stamp = db_key_stamp(button);
    // The three calls cover the direct copy of all values, the direct copy of one attribute and
    // the copy through the class. Each reports success although it writes nothing.
    EXPECT_EQ(uicmd::_uicmd_command_set_component_values(command, button), 0);
    EXPECT_EQ(command_set_component_attr(command, tools, button, LABEL), 0);
    EXPECT_EQ(uicmd::_uicmd_modify_comp_from_palette(command, tools, button), 0);
    EXPECT_EQ(wide(button, LABEL), u"own");
    EXPECT_EQ(db_key_stamp(button), stamp);
    EXPECT_TRUE(class_writes().empty());
}

TEST_F(AttributeTest, TheClassCopyKeepsTheGeometryOfAManagedComponentAndSkipsItsExclusions)
{
    const int16_t columns = 5;
    const int16_t offset = 7;
    put(node, LABEL, u"copied");
    put(node, COLUMNS, db_int_data(columns));
    put(node, TOP_OFFSET, db_int_data(offset));
    put(node, RIGHT_OFFSET, db_int_data(offset));
    put(node, ACCELERATOR, u"Ctrl+R");
    put(node, ATTACH_LEFT, db_int_data(1));
    put(node, ATTACH_BOTTOM, db_int_data(1));
    put(node, CASCADE_SENSITIVE, db_int_data(1));
    // Every attribute gets a value on the button that differs from the palette's, so one missing
    // from the writes was left out on purpose and not because the values were equal or the
    // component lacked it.
    for (int32_t attribute : {LABEL, COLUMNS, TOP_OFFSET, RIGHT_OFFSET, ACCELERATOR, ATTACH_LEFT, ATTACH_BOTTOM,
                              CASCADE_SENSITIVE})
        put(button, attribute, db_int_data(0));
    put(button, MANAGED, db_int_data(1));
    ASSERT_EQ(uicmd::_uicmd_modify_comp_from_palette(command, tools, button), 0);
    // While the button is managed only the label goes through. Columns and the two offsets are
    // held back as geometry; the accelerator, the attachments and the cascade attribute are
    // exclusions that stay out of the second run too.
    EXPECT_EQ(class_writes(), (std::vector<std::string>{"modify b 2", "ghost 9 b 2"}));
    EXPECT_EQ(wide(button, LABEL), u"copied");
    EXPECT_EQ(_ui_attr_retrieve_int(button, COLUMNS), 0);

    events().clear();
    put(button, MANAGED, db_int_data(0));
    ASSERT_EQ(uicmd::_uicmd_modify_comp_from_palette(command, tools, button), 0);
    // Once unmanaged, columns (12) and the offsets (214 and 217) are written too, each modify
    // followed by its ghost event. The label appears again although the first run already copied
    // it, so equal label text does not suppress a class write.
    EXPECT_EQ(class_writes(), (std::vector<std::string>{"modify b 2", "ghost 9 b 2", "modify b 12", "ghost 9 b 12",
                                                        "modify b 214", "ghost 9 b 214", "modify b 217",
                                                        "ghost 9 b 217"}));
    EXPECT_EQ(_ui_attr_retrieve_int(button, COLUMNS), 5);
    EXPECT_EQ(_ui_attr_retrieve_int(button, TOP_OFFSET), 7);
}

TEST_F(AttributeTest, EqualNamesAndArraysAreNotWrittenAgain)
{
    // The two arrays are put separately with equal contents, so skipping the write depends on
    // comparing the texts and not the pointers.
    put_names(node, NAMES, {"one", "two"});
    put_names(button, NAMES, {"one", "two"});
    const uint32_t stamp = db_key_stamp(button);
    EXPECT_EQ(command_set_component_attr(command, tools, button, NAMES), 0);
    EXPECT_EQ(db_key_stamp(button), stamp);
    ASSERT_EQ(uicmd::_uicmd_modify_comp_from_palette(command, tools, button), 0);
    EXPECT_TRUE(class_writes().empty());

    // A text that differs is written, through either road.
    put_names(node, NAMES, {"one", "three"});
    EXPECT_EQ(command_set_component_attr(command, tools, button, NAMES), 0);
    char** names = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(button, NAMES, &names), 2);
    EXPECT_STREQ(names[1], "three");
    // Here the number of names differs as well, one against two, and the class copy has to write
    // the array once.
    put_names(node, NAMES, {"four"});
    ASSERT_EQ(uicmd::_uicmd_modify_comp_from_palette(command, tools, button), 0);
    EXPECT_EQ(class_writes(), (std::vector<std::string>{"modify b 67", "ghost 9 b 67"}));
}

TEST_F(AttributeTest, TheDirectCopyStopsAtAnAttributeTheComponentLacks)
{
    put(node, LABEL, u"copied");
    put(node, INTEGER, db_int_data(4));
    put(node, STRING, "not reached");
    put(button, LABEL, u"own");
    put(button, STRING, "own");
    // The test depends on the button lacking this attribute; if it had one, the copy would run
    // through to the string and nothing would stop it.
    ASSERT_EQ(_ui_krn_has_attr(button, INTEGER), 0);
    const std::string printed =
        printed_by([&] { EXPECT_EQ(uicmd::_uicmd_command_set_component_values(command, button), 0); });
    EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-INFO, _uicmd_command_set_component_values: component 'b@d' is wrong "
                               "type for command 'run'"))
        << printed;
    // The label was copied before the copy met the missing attribute and is not rolled back, while
    // the string after it keeps its own value. The call still returns 0, so only the message tells
    // of the partial copy.
    EXPECT_EQ(wide(button, LABEL), u"copied");
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(button, STRING)), "own");
}

TEST_F(AttributeTest, APlaceholderCopiesNothingAndAComponentWithoutAPaletteIsReported)
{
    uicmd_command* holder = uicmd::_uicmd_command_alloc_holder("holder");
    // The holder is added to the palette so that it has a node with a label to copy. The label
    // then stays away because the command is a placeholder, not because a value is missing.
    ASSERT_EQ(uicmd::_uicmd_palette_add_command(tools, holder), 0);
    put(db_subkey_by_name(holder->attributes, "tools"), LABEL, u"never");
    put(button, LABEL, u"own");
    EXPECT_EQ(uicmd::_uicmd_command_set_component_values(holder, button), 0);
    EXPECT_EQ(wide(button, LABEL), u"own");

    const db_handle bare = make_component(dialog, "bare", KRN_CLASS_PUSH_BUTTON);
    // The palette attribute is removed if the new component came with one, so that the inquiry for
    // it is certain to fail.
    if (_ui_krn_has_attr(bare, uicmd_palette_id_attr) != 0)
        (void)db_del_value(bare, uicmd_palette_id_attr);
    const std::string printed =
        printed_by([&] { EXPECT_EQ(uicmd::_uicmd_command_set_component_values(command, bare), -1); });
    EXPECT_TRUE(holds(printed, "_uicmd_command_set_component_values - error inquiring palette of component <bare@d>"))
        << printed;
}
