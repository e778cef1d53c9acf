// How the tool shows attribute values: the row texts of values held by a
// key, read back through the attribute registry, and the test whether a
// component's value is its class's default.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/db_keyclass.h"
#include "ui/spy/spy_views.h"

namespace {

// Stores known attribute values on a scratch key and checks the texts, names and default flags
// read back from them. The fixture gives its tests a fresh plain subkey of the tree root; a test
// puts values there with hold and reads the shown text with row, both finding the attribute
// through id. The enumeration, escaping, default and style-menu checks call the tool's functions
// directly, the default check with a real tree component beside its class key. A value has to be
// held before its row is read, since a missing one yields a marker text instead.
struct SpyValuesTest : TreeTest {
    db_handle values = DB_HANDLE_ERROR;

    void SetUp() override
    {
        // The base set-up comes first because root is the parent of the new key.
        TreeTest::SetUp();
        values = db_add_subkey(root, "spy_values", DB_KEYCLASS_PLAIN);
        ASSERT_NE(values, DB_HANDLE_ERROR);
    }
    int32_t id(const char* name)
    {
        // Zero means the name is unknown. The function returns a value, so it can only use EXPECT:
        // the failure is reported and the caller goes on with 0.
        const int32_t found = _ui_spy_attr_id(name);
        EXPECT_NE(found, 0) << name;
        return found;
    }
    // Adds the attribute's value to the key with the registry's type.
    void hold(const char* name, const void* data, int32_t count = 0)
    {
        int32_t type = 0;
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on and the value then shows up as a missing row.
        ASSERT_EQ(_ui_krn_attr_value_class(id(name), &type), 0) << name;
        ASSERT_NE(db_add_value(values, static_cast<uint32_t>(id(name)), static_cast<uint32_t>(type), data, count),
                  DB_HANDLE_ERROR)
            << name;
    }
    std::string row(const char* name, bool item_list = false)
    {
        std::string text;
        // The marker keeps an absent row apart from a row whose text is empty.
        if (!_ui_spy_attr_row(values, id(name), &text, item_list))
            return "<no row>";
        return text;
    }
};

TEST_F(SpyValuesTest, RowsShowNamesWithoutTheirLeadingMarkAndValuesByTheirKindAndMeaning)
{
    // The double and the pointer are handed to hold by their address, the texts as the text
    // pointer itself, and the integers through db_int_data.
    const double ratio = 0.25;
    void* const far_pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(0x0000123456789abcull));
    const char16_t* label = u"a\tb\"c\\";
    const int32_t doubles_count = 3;
    hold("SelectionPolicy", db_int_data(3));
    hold("Gravity", db_int_data(42));
    hold("Visible", db_int_data(1));
    hold("Sensitive", db_int_data(0));
    hold("DialogStyle", db_int_data(-1));
    // 5 has two bits set, 1 and 4, so the row lists two names joined by a bar.
    hold("ValidDropTypes", db_int_data(5));
    hold("AcceleratorCode", db_int_data(0));
    hold("_X", db_int_data(-32768));
    // Red sits in the low byte, green in the next and blue in the third: 227, 254 and 200 pack to
    // 0x01C8FEE3. The bit above them makes the row read as an RGB triple, while the plain 39 below
    // stays a number.
    hold("BackgroundColor", db_int_data(0x01000000 | 227 | (254 << 8) | (200 << 16)));
    hold("ForegroundColor", db_int_data(39));
    hold("_Parent", db_int_data(static_cast<int32_t>(root)));
    hold("FontStyle", db_int_data(0x18));
    hold("Double", &ratio);
    hold("Label", label);
    hold("Bitmap", "x\ny");
    hold("_UserData", &far_pointer);
    // Arrays are held with a count and no data; the row tells only the count, 3 giving "3 items"
    // and 0 giving "- empty -".
    hold("Doubles", nullptr, doubles_count);
    hold("Labels", nullptr, 0);
    struct Case {
        const char* name;
        std::string row;
    };
    // The Boolean texts are split into two literals because a hex escape takes in as many hex
    // digits as follow: written in one piece, \x01 and the digit 1 would become a single escape.
    const Case cases[] = {
        {"SelectionPolicy", "SelectionPolicy\tUI_MULTIPLE_SELECT"},
        // Outside its table an enumerated value shows its number.
        {"Gravity", "Gravity\t42"},
        // Booleans 0 to 2 show the check symbols between the token marks.
        {"Visible", "Visible\t\x01" "1\x02"},
        {"Sensitive", "Sensitive\t\x01" "0\x02"},
        {"DialogStyle", "DialogStyle\t-1"},
        {"ValidDropTypes", "ValidDropTypes\tUI_DRAGDROP_TEXT | UI_DRAGDROP_FILES"},
        {"AcceleratorCode", "AcceleratorCode\tNone"},
        {"_X", "X\tUI_UNUSED"},
        {"BackgroundColor", "BackgroundColor\tUI_COLOR_RGB (227, 254, 200)"},
        // A table colour without a name shows its number.
        {"ForegroundColor", "ForegroundColor\t39"},
        {"_Parent", "Parent\t" + [&] {
             // The handle of root is known only at run time, so its eight zero-padded hex digits
             // are built here; with the terminator they need 9 of the 16 characters.
             char text[16];
             std::snprintf(text, sizeof text, "%08x", root);
             return std::string(text);
         }() + " (UI)"},
        {"FontStyle", "FontStyle\tBold"},
        {"Double", "Double\t0.25"},
        {"Label", "Label\t\"a\\tb\\\"c\\\\\""},
        {"Bitmap", "Bitmap\t\"x\\ny\""},
        // All sixteen digits of a 64-bit address.
        {"_UserData", "UserData\t0x0000123456789abc"},
        {"Doubles", "Doubles\t3 items"},
        {"Labels", "Labels\t- empty -"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row(c.name), c.row) << c.name;
    // A handle that names no key.
    ASSERT_EQ(db_modify_value_by_name(values, id("_Parent"), db_int_data(0x7ff0), 0), 1);
    // One held value has two texts: the item_list flag swaps "unknown" for "<invalid>".
    EXPECT_EQ(row("_Parent"), "Parent\tunknown");
    EXPECT_EQ(row("_Parent", true), "Parent\t<invalid>");
    // An attribute the key does not hold has no row.
    EXPECT_EQ(row("Mapped"), "<no row>");
}

TEST_F(SpyValuesTest, EnumerationsNameOnlyValuesInsideTheirTables)
{
    struct Case {
        const char* attribute;
        int32_t value;
        const char* name; // null: none
    };
    // The pair 5 and 6 tests both sides of a table's upper end, and -1 the lower side. _PowerState
    // has the text "0" as a name, which is not the same as having none. Label holds text, so it
    // has no names to give.
    const Case cases[] = {
        {"RowSelectionPolicy", 5, "UI_TREE_SPARSE_SELECT"},
        {"RowSelectionPolicy", 6, nullptr},
        {"CascadeDirection", 9, "UI_BOTTOM_RIGHT"},
        {"ModalOverride", 4, "UI_ALWAYS_DISMISS_MENUS"},
        {"_PowerState", 0, "0"},
        {"LabelAlignment", 2, "UI_CENTER"},
        {"CmdUpdateMode", 1, "UI_CMD_UPDATE_VISIBLE_ONLY"},
        {"SystemFunction", 8, "UI_SYSTEM_FUNCTION_SIZE"},
        {"FontClass", -1, nullptr},
        {"Label", 0, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = _ui_spy_enum_name(id(c.attribute), c.value);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << c.attribute << " " << c.value;
        else
            EXPECT_STREQ(name, c.name) << c.attribute << " " << c.value;
    }
}

TEST(SpyEscapes, ControlCharactersQuotesAndBackslashesAreEscapedAndTheRestStays)
{
    struct Case {
        const char16_t* text;
        const char16_t* escaped;
    };
    // Besides the quote and the backslash, only the control characters with a letter of their own
    // change, 0x1a becoming \z. Others such as 0x01 and 0x1b pass through, as does the accented
    // letter.
    const Case cases[] = {
        {u"plain \u00e9", u"plain \u00e9"},
        {u"\a\b\t\n\v\f\r\x1a", u"\\a\\b\\t\\n\\v\\f\\r\\z"},
        {u"say \"hi\" \\ there", u"say \\\"hi\\\" \\\\ there"},
        {u"\x01\x1b", u"\x01\x1b"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_spy_escape_wide(c.text), std::u16string(c.escaped));
    // A null text gives an empty string, the same result as an empty text.
    EXPECT_EQ(_ui_spy_escape_wide(nullptr), std::u16string());
    EXPECT_EQ(_ui_spy_escape("a\"b\\c\n"), "a\\\"b\\\\c\\n");
}

TEST_F(SpyValuesTest, AValueIsDefaultWhenItsClassKeyHoldsTheSame)
{
    // Both attributes are given values meant to differ from those of the class, which the loop
    // confirms before relying on it.
    const db_handle tree = make_tree("(t.Decorated 0) (t.TreeLinkStyle 95)");
    ASSERT_NE(tree, DB_HANDLE_ERROR);
    const db_handle class_key = _ui_krn_get_class_key_by_id(_ui_krn_get_class_id(tree));
    ASSERT_NE(class_key, DB_HANDLE_ERROR);
    for (const char* name : {"Decorated", "TreeLinkStyle"}) {
        int32_t ours = 0;
        int32_t theirs = 0;
        ASSERT_TRUE(_ui_spy_read_int(tree, id(name), &ours)) << name;
        ASSERT_TRUE(_ui_spy_read_int(class_key, id(name), &theirs)) << name;
        // If both keys agreed from the start, the expected 0 below could not show that a
        // difference is noticed.
        ASSERT_NE(ours, theirs) << name;
        EXPECT_EQ(_ui_spy_attr_is_default(tree, id(name)), 0) << name;
        // Writing the class's own value to the component must turn the answer from 0 to 1, so the
        // result depends on the value and not on whether it was set explicitly.
        ASSERT_EQ(db_modify_value_by_name(tree, id(name), db_int_data(theirs), 0), 1) << name;
        EXPECT_EQ(_ui_spy_attr_is_default(tree, id(name)), 1) << name;
    }
    // Texts compare by their characters, not their addresses.
    const int32_t help = id("HelpText");
    ASSERT_EQ(db_modify_value_by_name(class_key, help, u"same", 0), 1);
    ASSERT_EQ(db_modify_value_by_name(tree, help, u"same", 0), 1);
    EXPECT_EQ(_ui_spy_attr_is_default(tree, help), 1);
    // Only the component's text changes here; the class key still holds "same", so the answer
    // returns to 0.
    ASSERT_EQ(db_modify_value_by_name(tree, help, u"other", 0), 1);
    EXPECT_EQ(_ui_spy_attr_is_default(tree, help), 0);
    // A value the class key does not hold counts as modified; the managed
    // flag never does.
    EXPECT_EQ(_ui_spy_attr_is_default(values, id("Decorated")), 0);
    EXPECT_EQ(_ui_spy_attr_is_default(tree, id("_Managed")), 1);
}

} // namespace

namespace spy_menu_values {

TEST(SpyStyleMenu, TheFirstItemGivesTheRememberedSchemeAndOthersTheirLabelsWithoutMarkers)
{
    struct Case {
        const char* item;
        const char16_t* label;
        const char* remembered;
        std::string scheme;
    };
    // Item "0" ignores its label and gives the remembered name, or an empty text when there is
    // none. Other items give their label without the ampersand, so "High Contrast #&1" becomes
    // "High Contrast #1"; a null label gives an empty text even if a scheme is remembered.
    const Case cases[] = {
        {"0", u"Base", "Standard", "Standard"},
        {"0", u"Base", nullptr, ""},
        {"1", u"High Contrast #&1", "Standard", "High Contrast #1"},
        {"3", u"High Contrast &Black", nullptr, "High Contrast Black"},
        {"4", nullptr, "Standard", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_spy_scheme_of_item(c.item, c.label, c.remembered), c.scheme) << c.item;
}

} // namespace spy_menu_values
