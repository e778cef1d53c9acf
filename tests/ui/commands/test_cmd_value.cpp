// Command values: comparing, the setters, deep copies and who frees a
// string array's texts, the values a command keeps per palette, its value
// function, and the values taken from components by kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/commands/cmd_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

using namespace uicmd;

namespace {

// A value that frees what it holds when it goes.
struct held_value {
    uicmd_value value{};
    explicit held_value(int32_t type) { uicmd_value_init(&value, type); }
    // Two holders of the same value would free its texts twice, so copying is ruled out. That is
    // also why the helpers below hand out pointers.
    held_value(const held_value&) = delete;
    held_value& operator=(const held_value&) = delete;
    ~held_value() { uicmd_value_free(&value); }
    // The arrow goes straight to the fields of the held value, so held->type is the type of the
    // value itself.
    uicmd_value* operator->() { return &value; }
    uicmd_value* get() { return &value; }
};

// The caller owns the result and has to delete it, or put it in a unique_ptr. Integers and
// booleans both keep their number in the integer field, so one helper serves both.
held_value* integer_of(int32_t type, int32_t number)
{
    auto* held = new held_value(type);
    held->value.integer = number;
    return held;
}

held_value* real_of(double number)
{
    auto* held = new held_value(UI_CMD_VAL_DOUBLE);
    held->value.real = number;
    return held;
}

// A null text gives a value without a text, which the comparisons treat as different from an empty
// one.
held_value* text_of(const char* text)
{
    auto* held = new held_value(UI_CMD_VAL_STRING);
    uicmd_set_char_value(held->get(), text);
    return held;
}

held_value* wide_of(const char16_t* text)
{
    auto* held = new held_value(UI_CMD_VAL_WSTRING);
    uicmd_set_wchar_value(held->get(), text);
    return held;
}

// A string array holding the texts as given (copies when copy is set).
held_value* array_of(std::initializer_list<const char*> texts)
{
    auto* held = new held_value(UI_CMD_VAL_STRING_ARRAY);
    // This array is only a carrier. Its elements are the caller's literals with the const cast
    // away, and a null among them stays null.
    auto** array = static_cast<char**>(xar_alloc(static_cast<int32_t>(texts.size()), sizeof(char*), 4));
    int32_t i = 0;
    for (const char* text : texts)
        array[i++] = const_cast<char*>(text);
    uicmd_set_char_array_value(held->get(), array);
    // Only the carrier is freed, not the texts in it. The held value has its own copies by now,
    // which it frees with itself.
    xar_free(&array);
    return held;
}

// Texts no reader may follow.
char* const kUnreadable = reinterpret_cast<char*>(uintptr_t{8});

// A string array around texts it does not own.
held_value* borrowed_array_of(int32_t count)
{
    auto* held = new held_value(UI_CMD_VAL_STRING_ARRAY);
    // Without ownership, freeing the value releases the array but not its elements, which are no
    // heap blocks.
    held->value.owns_texts = 0;
    held->value.texts = static_cast<char**>(xar_alloc(count, sizeof(char*), 4));
    // Each element gets an address that cannot be read, so a comparison that looks at a text
    // before it has settled the matter by the counts would crash the test.
    for (int32_t i = 0; i < count; ++i)
        held->value.texts[i] = kUnreadable;
    return held;
}

int64_t blocks_in_use()
{
    int64_t blocks = 0;
    int64_t size = 0;
    // Only the number of blocks is of use here; the other two are there to receive what the call
    // reports. Two readings are compared, so blocks that were in use before a test do not matter.
    int64_t total = 0;
    (void)memmgr_statistics(&blocks, &size, &total, nullptr);
    return blocks;
}

enum : int32_t {
    VALUE_ATTR = 15,
    SET_ATTR = 31,
    SELECTED_NAMES_ATTR = 72,
    INTEGER_ATTR = 115,
    STRING_ATTR = 250,
    WIDE_STRING_ATTR = 251,
    DOUBLE_ATTR = 252,
    LAST_ENTERED_ITEM_ATTR = 346,
    LAST_ENTERED_ITEM_ID_ATTR = 347,
};

} // namespace

TEST_F(CommandManagerTest, ValuesOfOneTypeCompareInOrder)
{
    struct Case {
        const char* what;
        held_value* first;
        held_value* second;
        int32_t want;
    };
    // Numbers give their difference, 5 - 3 = 2 and 0 - 1 = -1, while the other types give -1, 0 or
    // 1. The byte C3 counts as 195 and sorts after "a", which is 97; as a signed byte it would be
    // negative and sort before. For arrays the counts decide first, then the first element that
    // differs: "b" against "a" gives 1 although the second pair would give the opposite.
    const Case cases[] = {
        {"integers give their difference", integer_of(UI_CMD_VAL_INT, 5), integer_of(UI_CMD_VAL_INT, 3), 2},
        {"booleans too", integer_of(UI_CMD_VAL_BOOL, 0), integer_of(UI_CMD_VAL_BOOL, 1), -1},
        {"doubles", real_of(1.5), real_of(2.5), -1},
        {"NaN is equal to anything", real_of(std::nan("")), real_of(1.0), 0},
        {"an empty text against none", text_of(""), text_of(nullptr), 1},
        {"none against a text", text_of(nullptr), text_of("a"), -1},
        {"texts by unsigned bytes", text_of("\xC3"), text_of("a"), 1},
        {"wide texts", wide_of(u"b"), wide_of(u"a"), 1},
        {"equal wide texts", wide_of(u"same"), wide_of(u"same"), 0},
        {"arrays of 2 and 3 without reading a text", borrowed_array_of(2), borrowed_array_of(3), -1},
        {"equal arrays", array_of({"a", "b"}), array_of({"a", "b"}), 0},
        {"a missing element before a text", array_of({"a", nullptr}), array_of({"a", "b"}), -1},
        {"the first difference", array_of({"b", "a"}), array_of({"a", "z"}), 1},
    };
    for (const Case& c : cases) {
        // What is printed is collected too, because a valid comparison has to stay silent. That
        // includes a NaN and a missing text.
        const std::string printed =
            printed_by([&] { EXPECT_EQ(uicmd_value_compare(c.first->get(), c.second->get()), c.want) << c.what; });
        EXPECT_EQ(printed, "") << c.what;
        // The table owns the values, and each is used in one case only, so both can go at the end
        // of its round.
        delete c.first;
        delete c.second;
    }
}

TEST_F(CommandManagerTest, ValuesOfDifferentOrUnknownTypesDoNotCompare)
{
    held_value number(UI_CMD_VAL_INT);
    held_value text(UI_CMD_VAL_STRING);
    std::string printed = printed_by([&] { EXPECT_EQ(uicmd_value_compare(number.get(), text.get()), -2); });
    EXPECT_TRUE(holds(printed, "%UIMSG-COMMAND-ERROR, uicmd_value_compare: Values are not of the same type")) << printed;
    // Both values get the same unknown type, so they pass the check for equal types and reach the
    // one for types that cannot be compared.
    held_value odd(9);
    held_value other(9);
    printed = printed_by([&] { EXPECT_EQ(uicmd_value_compare(odd.get(), other.get()), -2); });
    EXPECT_TRUE(holds(printed, "uicmd_value_compare: unrecognized data type for value")) << printed;
}

TEST_F(CommandManagerTest, ASetterOfAnotherTypeChangesNothing)
{
    held_value wide(UI_CMD_VAL_WSTRING);
    uicmd_set_wchar_value(wide.get(), u"kept");
    // The address is kept as well as the text: a setter that freed and rebuilt the text before
    // refusing would change the pointer.
    char16_t* before = wide->wide;
    held_value text(UI_CMD_VAL_STRING);
    struct Case {
        const char* want;
        std::function<void()> call;
    };
    // Each call meets a value of the wrong type. The last one also passes a null array and still
    // gets the message about the type, so the type is checked first.
    const Case cases[] = {
        {"uicmd_set_char_value: Command value are is not type UI_CMD_VAL_STRING\n",
         [&] { uicmd_set_char_value(wide.get(), "lost"); }},
        {"uicmd_set_wchar_value: Command value are is not type UI_CMD_VAL_WSTRING\n",
         [&] { uicmd_set_wchar_value(text.get(), u"lost"); }},
        {"uicmd_set_char_value: Command value are is not type UI_CMD_VAL_STRING_ARRAY\n",
         [&] { uicmd_set_char_array_value(text.get(), nullptr); }},
    };
    for (const Case& c : cases) {
        const std::string printed = printed_by(c.call);
        EXPECT_TRUE(holds(printed, std::string("%UIMSG-APPLICATION-ERROR, ") + c.want)) << printed;
    }
    EXPECT_EQ(wide->type, UI_CMD_VAL_WSTRING);
    EXPECT_EQ(wide->wide, before);
    // This value never had a text, so a refused setter has to leave the null from its
    // initialisation.
    EXPECT_EQ(text->text, nullptr);
}

TEST_F(CommandManagerTest, ACopyOwnsItsOwnTexts)
{
    std::unique_ptr<held_value> source(text_of("open"));
    // The destination starts without a type, so the copy has to bring the type along with the
    // text.
    held_value copy(UI_CMD_VAL_NONE);
    uicmd_value_copy(copy.get(), source->get());
    ASSERT_EQ(copy->type, UI_CMD_VAL_STRING);
    // Equal text at a different address shows a real copy. Both holders free what they have, so a
    // shared pointer would be freed twice.
    EXPECT_NE(copy->text, source->value.text);
    EXPECT_STREQ(copy->text, "open");

    // Without a source the destination keeps its type, empty.
    uicmd_value_copy(copy.get(), nullptr);
    EXPECT_EQ(copy->type, UI_CMD_VAL_STRING);
    EXPECT_EQ(copy->text, nullptr);

    std::unique_ptr<held_value> array(array_of({"a", "b"}));
    held_value array_copy(UI_CMD_VAL_NONE);
    uicmd_value_copy(array_copy.get(), array->get());
    ASSERT_EQ(xar_count(&array_copy->texts), 2);
    // The elements are separate copies too, not just the array around them, while the comparison
    // below still finds the two arrays equal.
    EXPECT_NE(array_copy->texts[0], array->value.texts[0]);
    EXPECT_EQ(uicmd_value_compare(array_copy.get(), array->get()), 0);
}

// A string array made by a copy or a setter frees its texts with itself;
// one taken from a component's selection leaves the database's texts alone.
TEST_F(CommandManagerTest, AStringArrayFreesTheTextsItOwnsAndNoOthers)
{
    // The count is taken before the inner scope and compared after it, when both holders are gone.
    // A text that was left behind would raise the count.
    const int64_t before_copy = blocks_in_use();
    {
        std::unique_ptr<held_value> made(array_of({"first", "second", "third"}));
        held_value copy(UI_CMD_VAL_NONE);
        uicmd_value_copy(copy.get(), made->get());
        // The setter replaces its own texts.
        uicmd_set_char_array_value(copy.get(), made->value.texts);
    }
    EXPECT_EQ(blocks_in_use(), before_copy);

    dialog_with({"list"}, KRN_CLASS_LIST);
    put_names(component("list"), SELECTED_NAMES_ATTR, {"one", "two"});
    uicmd_command* command = uicmd_define_command("pick");
    uicmd_define_kind(command, UICMD_KIND_MULTI_SELECT);
    // This is read after the list and the command are set up, so only what taking the value
    // allocates can change the count.
    const int64_t before_taking = blocks_in_use();
    {
        held_value taken(UI_CMD_VAL_NONE);
        ASSERT_EQ(uicmd::_uicmd_command_get_component_value(command, component("list"), taken.get()), 0);
        ASSERT_EQ(taken->type, UI_CMD_VAL_STRING_ARRAY);
        // Without this 0 the holder would free texts that belong to the database when the scope
        // ends.
        EXPECT_EQ(taken->owns_texts, 0);
        ASSERT_EQ(xar_count(&taken->texts), 2);
        char** stored = nullptr;
        // The call returns the number of stored names, here 2, and points at the database's own
        // array. The equal pointers below show that the value took over the addresses without
        // copying the texts.
        ASSERT_EQ(_ui_attr_retrieve(component("list"), SELECTED_NAMES_ATTR, &stored), 2);
        EXPECT_EQ(taken->texts[1], stored[1]);
    }
    EXPECT_EQ(blocks_in_use(), before_taking);
    char** stored = nullptr;
    // The names are read again after the taken value has been freed, to show that the stored texts
    // survived it.
    ASSERT_EQ(_ui_attr_retrieve(component("list"), SELECTED_NAMES_ATTR, &stored), 2);
    EXPECT_STREQ(stored[0], "one");
    EXPECT_STREQ(stored[1], "two");
}

TEST_F(CommandManagerTest, ACommandWithoutPaletteValuesAlwaysAnswersItsDefault)
{
    uicmd_palette_handle tools = uicmd_define_palette("tools", 0);
    uicmd_command* command = uicmd_define_command("count");
    uicmd_define_kind(command, UICMD_KIND_INTEGER);
    std::unique_ptr<held_value> seven(integer_of(UI_CMD_VAL_INT, 7));
    uicmd_define_default_value(command, seven->get());
    // The null needs its cast because the elements of the braced list must have one type. With and
    // without a palette the answer is the default, 7.
    for (uicmd_palette_handle palette : {tools, static_cast<uicmd_palette_handle>(nullptr)}) {
        uicmd_value out{};
        EXPECT_EQ(_uicmd_command_stored_value(command, palette, &out), 0);
        EXPECT_EQ(out.type, UI_CMD_VAL_INT);
        EXPECT_EQ(out.integer, 7);
    }
    // Asking for the value must not create palette entries as a side effect.
    EXPECT_EQ(command->palette_values, nullptr);
    // The search accepts a null place for the result, so it can be used just to ask whether there
    // is an entry.
    EXPECT_EQ(_uicmd_command_find_palette_value(command, tools, nullptr), -1);
}

TEST_F(CommandManagerTest, PaletteValuesAreSeededFromTheDefaultAndStoredForTheContext)
{
    uicmd_context* editing = uicmd_define_context("editing");
    uicmd_palette_handle holding = uicmd_define_palette("holding", 0);
    uicmd_palette_handle lacking = uicmd_define_palette("lacking", 0);
    ASSERT_EQ(uicmd_define_context_palette(editing, holding), 0);
    // Both palettes belong to the same context but only one gets the command. That lets a store
    // made through one palette be observed in the other.
    ASSERT_EQ(uicmd_define_context_palette(editing, lacking), 0);
    uicmd_command* command = uicmd_define_command("name");
    uicmd_define_kind(command, UICMD_KIND_STRING);
    // Without this call the command would keep answering its default, as in the test above.
    uicmd_define_palette_values(command);
    ASSERT_EQ(uicmd::_uicmd_palette_add_command(holding, command), 0);
    std::unique_ptr<held_value> initial(text_of("initial"));
    uicmd_define_default_value(command, initial->get());

    uicmd_value out{};
    EXPECT_EQ(_uicmd_command_stored_value(command, holding, &out), 0);
    EXPECT_STREQ(out.text, "initial");
    uicmd_value_and_pal* entry = nullptr;
    // There is an entry for the palette by now, filled from the default. Its text has to be a
    // copy, so that storing a new value cannot touch or free the default's text.
    ASSERT_EQ(_uicmd_command_find_palette_value(command, holding, &entry), 0);
    EXPECT_NE(entry->value.text, command->default_value.text); // a copy of its own

    std::unique_ptr<held_value> executed(text_of("executed"));
    std::unique_ptr<held_value> wrong(integer_of(UI_CMD_VAL_INT, 1));
    // A value of another type also returns 0, so the result does not tell whether something was
    // stored.
    EXPECT_EQ(_uicmd_command_store_palette_values(command, lacking, wrong->get()), 0);
    // The palette passed in does not hold the command. The store goes through its context and
    // lands in the other palette, which is why that one answers "executed" below while the default
    // stays "initial".
    EXPECT_EQ(_uicmd_command_store_palette_values(command, lacking, executed->get()), 0);
    EXPECT_EQ(xar_count(&command->palette_values), 1); // only the palette holding the command
    EXPECT_EQ(_uicmd_command_stored_value(command, holding, &out), 0);
    EXPECT_STREQ(out.text, "executed");
    EXPECT_STREQ(command->default_value.text, "initial");
}

TEST_F(CommandManagerTest, AValueFunctionAnswersForTheCommandAndAnUnboundToolkitLeavesTheOutput)
{
    uicmd_command* command = uicmd_define_command("computed");
    uicmd_define_kind(command, UICMD_KIND_INTEGER);
    uicmd_define_value_function(
        command,
        [](uicmd_command*, uicmd_value* value) {
            value->integer = 41;
            // The 5 is an arbitrary result that has to come back unchanged from the call that asks
            // for the value.
            return 5;
        },
        "answer");
    uicmd_value out{};
    uicmd_value_init(&out, UI_CMD_VAL_INT);
    std::string printed = printed_by([&] { EXPECT_EQ(_uicmd_command_get_value(command, nullptr, &out), 5); });
    EXPECT_EQ(out.integer, 41);
    EXPECT_TRUE(holds(printed, "uicmd_command_get_value: Invoking value function (answer) for command 'computed'"))
        << printed;

    // Once a toolkit value is defined it is used instead of the value function, so the output
    // keeps the -5 set below and does not become 41.
    uicmd_define_toolkit_value(command, 3, 12);
    out.integer = -5;
    // Both calls are collected in one text, so a message printed by each of them would be found
    // twice.
    printed = printed_by([&] {
        EXPECT_EQ(_uicmd_command_get_value(command, nullptr, &out), 0);
        EXPECT_EQ(_uicmd_command_get_value(command, nullptr, &out), 0);
    });
    EXPECT_EQ(out.integer, -5);
    const std::string unbound = "_uicmd_command_get_value: call_tk_value_func was not bound";
    // The message has to be present before the next line means anything: if it were missing, both
    // searches would give the same "not found" and pass.
    ASSERT_TRUE(holds(printed, unbound)) << printed;
    EXPECT_EQ(printed.find(unbound), printed.rfind(unbound)); // looked up once
}

TEST_F(CommandManagerTest, EachKindTakesItsValueFromTheComponent)
{
    dialog_with({"c"});
    const db_handle c = component("c");
    const double real = 2.5;
    // All the attributes are put on one component with different contents, so only the command's
    // kind can decide which one is read.
    put(c, SET_ATTR, db_int_data(1));
    put(c, INTEGER_ATTR, db_int_data(42));
    put(c, DOUBLE_ATTR, &real);
    put(c, STRING_ATTR, "text");
    put(c, VALUE_ATTR, u"plain");
    struct Case {
        int32_t kind;
        int32_t type;
        std::string want;
    };
    auto shown = [](const uicmd_value& value) -> std::string {
        switch (value.type) {
        case UI_CMD_VAL_INT:
        case UI_CMD_VAL_BOOL:
            return std::to_string(value.integer);
        case UI_CMD_VAL_DOUBLE:
            // The two words are shown next to the number so that the test covers them as well. For
            // 2.5 the text is "2.500000", a blank, and -1 twice.
            return std::to_string(value.real) + " " + std::to_string(value.words[0]) + std::to_string(value.words[1]);
        case UI_CMD_VAL_STRING:
            return value.text;
        case UI_CMD_VAL_WSTRING:
            // Each 16-bit unit is narrowed to one char, which is enough for the plain ASCII texts
            // used here.
            return std::string(value.wide, value.wide + std::char_traits<char16_t>::length(value.wide));
        default:
            return "";
        }
    };
    const Case cases[] = {
        {UICMD_KIND_NONE, UI_CMD_VAL_NONE, ""},
        {UICMD_KIND_TOGGLE, UI_CMD_VAL_BOOL, "1"},
        {UICMD_KIND_INTEGER, UI_CMD_VAL_INT, "42"},
        {UICMD_KIND_DOUBLE, UI_CMD_VAL_DOUBLE, "2.500000 -1-1"},
        {UICMD_KIND_STRING, UI_CMD_VAL_STRING, "text"},
        {UICMD_KIND_WSTRING, UI_CMD_VAL_WSTRING, "plain"}, // Value without a WideString
    };
    uicmd_command* command = uicmd_define_command("taken");
    // The command is given a new kind each round, while the value starts fresh without a type, so
    // nothing is carried over from the round before.
    for (const Case& c_ : cases) {
        uicmd_define_kind(command, c_.kind);
        held_value value(UI_CMD_VAL_NONE);
        EXPECT_EQ(uicmd::_uicmd_command_get_component_value(command, c, value.get()), 0) << c_.kind;
        EXPECT_EQ(value->type, c_.type) << c_.kind;
        EXPECT_EQ(shown(value.value), c_.want) << c_.kind;
    }
    // With both attributes present the wide string wins over Value, which was only the fallback in
    // the loop above.
    put(c, WIDE_STRING_ATTR, u"wide");
    uicmd_define_kind(command, UICMD_KIND_WSTRING);
    held_value wide(UI_CMD_VAL_NONE);
    ASSERT_EQ(uicmd::_uicmd_command_get_component_value(command, c, wide.get()), 0);
    EXPECT_EQ(shown(wide.value), "wide");
}

TEST_F(CommandManagerTest, AToggleReadsTheSetOfTheItemLastEntered)
{
    dialog_with({"list"}, KRN_CLASS_LIST);
    const db_handle list = component("list");
    // The list's own Set is 0, so a result of 1 can only have come from the item.
    put(list, SET_ATTR, db_int_data(0));
    put(list, LAST_ENTERED_ITEM_ID_ATTR, db_int_data(2));
    put(list, LAST_ENTERED_ITEM_ATTR, "second");
    // The list's operation is replaced to answer for its item. It expects the item's name in the
    // first slot, the attribute number 31 in the second and the address for the result in the
    // third.
    _ui_krn_get_inst_methods(list)->do_operation = [](db_handle, int32_t operation, void* arguments) {
        auto* slots = static_cast<ui_attr_slot*>(arguments);
        // Any other operation, item or attribute is refused, so a wrong request makes the read
        // differ from the 1 expected below.
        if (operation != 2202 || std::string(reinterpret_cast<const char*>(slots[0])) != "second" || slots[1] != 31)
            return -1;
        *reinterpret_cast<int32_t*>(slots[2]) = 1;
        return 0;
    };
    uicmd_command* command = uicmd_define_command("check");
    uicmd_define_kind(command, UICMD_KIND_TOGGLE);
    uicmd_value value{};
    ASSERT_EQ(uicmd::_uicmd_command_get_component_value(command, list, &value), 0);
    EXPECT_EQ(value.type, UI_CMD_VAL_BOOL);
    EXPECT_EQ(value.integer, 1);
}

TEST_F(CommandManagerTest, ABrowseSelectTakesTheFirstSelectedNameAndNeedsOne)
{
    dialog_with({"list"}, KRN_CLASS_LIST);
    const db_handle list = component("list");
    uicmd_command* command = uicmd_define_command("browse");
    uicmd_define_kind(command, UICMD_KIND_BROWSE_SELECT);
    // Two names are selected although the kind takes one, which shows that the first is used and
    // that the result is a single text, not an array.
    put_names(list, SELECTED_NAMES_ATTR, {"first", "second"});
    held_value value(UI_CMD_VAL_NONE);
    ASSERT_EQ(uicmd::_uicmd_command_get_component_value(command, list, value.get()), 0);
    EXPECT_EQ(value->type, UI_CMD_VAL_STRING);
    EXPECT_STREQ(value->text, "first");

    // An empty selection is an error for this kind, not an empty text: the call returns -1 and the
    // message names the component together with its dialog.
    put_names(list, SELECTED_NAMES_ATTR, {});
    held_value none(UI_CMD_VAL_NONE);
    const std::string printed = printed_by(
        [&] { EXPECT_EQ(uicmd::_uicmd_command_get_component_value(command, list, none.get()), -1); });
    EXPECT_TRUE(holds(printed, "%UIMSG-UI-INTERNAL-ERROR, _uicmd_command_get_component_value: no selection found for "
                               "BrowseSelect command on component <list@d>"))
        << printed;
}
