// The check program's dialog definitions made into components by the real
// kinds, without graphics: each component's key has the kind its
// definition names and holds the attribute values the program relies on.
// The toolkit starts in a child of the test program (once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/vexil_dialog.h"
#include "check/vexil_extract.h"
#include "platform/plat_env.h"
#include "tests/support/child_process.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_keys.h"
#include "ui/toolkit/ui_toolkit.h"

namespace {

// Attribute numbers passed to the retrieval calls. The enum is unscoped with a fixed int32_t type,
// so a name converts straight into key_row::attribute. The same number is printed in the child's
// output lines and used to find them again.
enum : int32_t {
    KEYS_LABEL = 2,
    KEYS_VISIBLE = 3,
    KEYS_HELP_TEXT = 25,
    KEYS_DECORATED = 34,
    KEYS_BUTTON_STYLE = 36,
    KEYS_KEYBOARD_INPUT = 201,
    KEYS_NAMES = 67,
    KEYS_WRAP = 123,
    KEYS_RESIZEABLE = 160,
    KEYS_ACCELERATOR_CODE = 310,
    KEYS_COLLAPSABLE = 212,
    KEYS_TOP_OFFSET = 214,
    KEYS_BOTTOM_OFFSET = 215,
    KEYS_LEFT_OFFSET = 216,
    KEYS_RIGHT_OFFSET = 217,
    KEYS_DEFAULT_BUTTON = 234,
    KEYS_MAX_COLUMNS = 332,
};

// Chooses the retrieval call and the pointer type that held_value casts to, so a row's choice has
// to match how the attribute is stored: wide_text is read as char16_t units, text as plain char.
enum class held { integer, text, wide_text, names };

// One expectation. A component equal to the dialog's name means the dialog itself. Dialog,
// component and attribute together must be unique in the table, since the test takes the first
// output line that carries them.
struct key_row {
    const char* dialog;
    const char* component;
    int32_t kind;
    int32_t attribute;
    held type;
    std::string value;
    bool prefix = false; // the value begins with the row's value
};

// What the component's key holds, as text: numbers in decimal, names
// joined by "|"; "<no key>" or "<unset>" when there is none.
std::string held_value(const key_row& row)
{
    // The dialog's own key is found by its name alone, other components within their dialog. The
    // std::string makes this a comparison of characters, not of pointers.
    const db_handle key = std::string(row.component) == row.dialog ? _ui_krn_device_by_name(row.dialog)
                                                                   : _ui_krn_mgr_find_component(row.dialog, row.component);
    // Returned without the "kind" prefix that expected_value puts first, so a missing component
    // can't match a row.
    if (key == DB_HANDLE_ERROR)
        return "<no key>";
    // The class id goes in front of the value, so one string comparison checks both the kind and
    // the attribute.
    std::string value = "kind " + std::to_string(krn_get_class_id(key)) + ": ";
    switch (row.type) {
    case held::integer:
        return value + std::to_string(_ui_attr_retrieve_int(key, row.attribute));
    case held::text: {
        // A null pointer is replaced by a marker, because appending a null char pointer to a
        // std::string is undefined.
        const auto* text = static_cast<const char*>(_ui_attr_retrieve_ptr(key, row.attribute));
        return value + (text != nullptr ? text : "<unset>");
    }
    case held::wide_text: {
        const auto* text = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(key, row.attribute));
        if (text == nullptr)
            return value + "<unset>";
        // Copied unit by unit up to the terminating zero. Units from 0x80 up become '?', so a
        // surrogate pair gives two of them; table values for wide text must therefore be ASCII.
        for (; *text != 0; ++text)
            value.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
        return value;
    }
    case held::names: {
        const char* const* names = nullptr;
        // The call points names at the array and returns its length; a count of zero or less
        // leaves just the prefix. A null entry counts as empty text: "a", null, "b" gives "a||b".
        const int count = _ui_attr_retrieve(key, row.attribute, &names);
        for (int i = 0; i < count; ++i)
            value += std::string(i > 0 ? "|" : "") + (names[i] != nullptr ? names[i] : "");
        return value;
    }
    }
    return value;
}

// Must build the same prefix as held_value, character for character, or every row fails.
std::string expected_value(const key_row& row)
{
    return "kind " + std::to_string(row.kind) + ": " + row.value;
}

// Line feeds and backslashes escaped, so that each value is one line.
std::string one_line(const std::string& text)
{
    // Backslashes are doubled so that a real line feed and a backslash followed by 'n' stay
    // distinct. Escaping goes character by character, so a prefix of the raw text is still a
    // prefix afterwards, which the prefix rows need.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out.push_back(c);
    }
    return out;
}

const std::vector<key_row>& key_rows()
{
    // Built on the first call. The child walks this table to print values and the test walks it to
    // compare them.
    static const std::vector<key_row> rows = {
        {"VexilDlg", "VexilDlg", KRN_CLASS_DIALOG, KEYS_LABEL, held::wide_text, "Orvo Lumaris - GPU Hardware Check "},
        {"VexilDlg", "VexilDlg", KRN_CLASS_DIALOG, KEYS_RESIZEABLE, held::integer, "0"},
        {"VexilDlg", "VexilDlg", KRN_CLASS_DIALOG, KEYS_DEFAULT_BUTTON, held::text, "closeBtn"},
        // The accelerator "Esc" as its key code (the key number in bits 16 to 23).
        {"VexilDlg", "VexilDlg", KRN_CLASS_DIALOG, KEYS_ACCELERATOR_CODE, held::integer,
         std::to_string(UI_KEY_ESC << 16)},
        {"VexilDlg", "closeBtn", KRN_CLASS_PUSH_BUTTON, KEYS_LABEL, held::wide_text, "Close"},
        {"VexilDlg", "closeBtn", KRN_CLASS_PUSH_BUTTON, KEYS_TOP_OFFSET, held::integer, "10"},
        {"VexilDlg", "closeBtn", KRN_CLASS_PUSH_BUTTON, KEYS_BOTTOM_OFFSET, held::integer, "10"},
        {"VexilDlg", "closeBtn", KRN_CLASS_PUSH_BUTTON, KEYS_LEFT_OFFSET, held::integer, "40"},
        {"VexilDlg", "closeBtn", KRN_CLASS_PUSH_BUTTON, KEYS_RIGHT_OFFSET, held::integer, "10"},
        {"VexilDlg", "CommitSeparator", KRN_CLASS_SEPARATOR, KEYS_VISIBLE, held::integer, "1"},
        {"VexilDlg", "OptionsTab", KRN_CLASS_TAB, KEYS_NAMES, held::names,
         "HWVOrvoVopt|HWXopt|DRVXopt|RAMXopt|HWVOrvoXopt"},
        {"VexilDlg", "OptionsTab", KRN_CLASS_TAB, KEYS_COLLAPSABLE, held::integer, "1"},
        {"VexilDlg", "OptionsTab", KRN_CLASS_TAB, KEYS_DECORATED, held::integer, "0"},
        {"VexilDlg", "RunOrvoLink", KRN_CLASS_PUSH_BUTTON, KEYS_BUTTON_STYLE, held::integer, "4"},
        {"VexilDlg", "RunOrvoLink", KRN_CLASS_PUSH_BUTTON, KEYS_KEYBOARD_INPUT, held::integer, "1"},
        {"VexilDlg", "ClipBoardBtn", KRN_CLASS_PUSH_BUTTON, KEYS_LABEL, held::wide_text, "Copy to Clipboard"},
        {"VexilDlg", "ClipBoardBtn", KRN_CLASS_PUSH_BUTTON, KEYS_HELP_TEXT, held::wide_text,
         "Copy the message text to the clipboard."},
        {"VexilDlg", "AboutBtn", KRN_CLASS_PUSH_BUTTON, KEYS_LABEL, held::wide_text, "About..."},
        {"VexilDlg", "HWVOrvoVLabel", KRN_CLASS_LABEL, KEYS_LABEL, held::wide_text,
         "Congratulations, your current graphic card (GPU) supports Orvo Lumaris\n"},
        {"VexilDlg", "HWVOrvoXLabel", KRN_CLASS_LABEL, KEYS_LABEL, held::wide_text,
         "Congratulations, your current graphic card (GPU) supports Orvo Lumaris. \nHowever, Orvo does not appear "
         "to be installed.\n\n"},
        {"VexilDlg", "RAMXLabel", KRN_CLASS_LABEL, KEYS_MAX_COLUMNS, held::integer, "50"},
        {"VexilDlg", "RAMXLabel", KRN_CLASS_LABEL, KEYS_WRAP, held::integer, "1"},
        {"VexilAbout", "VexilAbout", KRN_CLASS_DIALOG, KEYS_LABEL, held::wide_text, "About Orvo - GPU hardware Check"},
        {"VexilAbout", "VexilAbout", KRN_CLASS_DIALOG, KEYS_RESIZEABLE, held::integer, "0"},
        {"VexilAbout", "CloseBtn", KRN_CLASS_PUSH_BUTTON, KEYS_LABEL, held::wide_text, "Close"},
        {"VexilAbout", "Separator", KRN_CLASS_SEPARATOR, KEYS_TOP_OFFSET, held::integer, "7"},
        {"VexilAbout", "IconLab", KRN_CLASS_LABEL, KEYS_LEFT_OFFSET, held::integer, "10"},
        // The About text's first two lines.
        {"VexilAbout", "AboutLab", KRN_CLASS_LABEL, KEYS_LABEL, held::wide_text,
         "Orvo Lumaris hardware check\nVersion: Orvo 4.0 M130\n", true},
    };
    return rows;
}

// Starts the toolkit without graphics, as the program names itself: 0.
int start_without_graphics()
{
    // The environment is set before ui_initialize so that the values are in place when the toolkit
    // starts.
    plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
    plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
    (void)plat_env_set("VEXILDLG_DIRECTORY", ".");
    // Writable arrays because argv takes char*, and static so that the pointers stay valid after
    // this function returns. The count of 2 leaves out the closing null.
    static char program[] = "vexilkeys";
    static char no_graphics[] = "-nographics";
    static char* argv[] = {program, no_graphics, nullptr};
    int32_t argc = 2;
    return ui_initialize(&argc, argv, "VexilDlg", "VexilDlg");
}

} // namespace

TEST(VexilDialogKeys, TheRealKindsHoldTheDefinitionsSettings)
{
    // The values come back only as printed text. Exit codes 10, 11 and 12 tell whether the start,
    // the verdict dialog or the about dialog failed.
    const ForkResult child = run_in_child([] {
        if (start_without_graphics() != 0)
            return 10;
        if (vexil_create_dialog_from_resource(VEXIL_ID_VERDICT_DIALOG, 0, VEXIL_VERDICT_DIALOG) != 0)
            return 11;
        if (vexil_create_dialog_from_resource(VEXIL_ID_ABOUT_DIALOG, 0, VEXIL_ABOUT_DIALOG) != 0)
            return 12;
        // Both dialogs exist by now, as the rows look into both. Each row prints one line, such as
        // "VexilDlg.closeBtn.214=kind <id>: 10".
        for (const key_row& row : key_rows())
            std::printf("%s.%s.%d=%s\n", row.dialog, row.component, row.attribute, one_line(held_value(row)).c_str());
        return 0;
    });
    // Stops here on failure, since the output would then lack rows.
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    for (const key_row& row : key_rows()) {
        // The closing "=" keeps attribute 2 of closeBtn from matching the line of attribute 214.
        const std::string key = std::string(row.dialog) + "." + row.component + "." + std::to_string(row.attribute) + "=";
        const size_t at = child.out.find(key);
        ASSERT_NE(at, std::string::npos) << key << "\n" << child.out;
        // The first line feed ends the value, because one_line has escaped those inside it. For
        // "VexilDlg.VexilDlg.160=" at position 0, the value starts at 22.
        const size_t end = child.out.find('\n', at);
        const std::string held = child.out.substr(at + key.size(), end - at - key.size());
        const std::string expected = one_line(expected_value(row));
        // A held value shorter than the expected prefix still fails, as substr then returns the
        // shorter text.
        if (row.prefix)
            EXPECT_EQ(held.substr(0, expected.size()), expected) << key;
        else
            EXPECT_EQ(held, expected) << key;
    }
}
