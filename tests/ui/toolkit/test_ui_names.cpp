// The names header programs include (ui/toolkit/ui_names.h) against the
// kernel's attribute and operation registries: its text is made here from
// the registries themselves and must equal the file, so a row added to,
// renamed in or removed from either registry fails this test until the
// header is written anew (the test leaves the text it wants beside itself).
// A program built on the header reaches the registries' own ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ui/database/db_value.h"
#include "ui/kernel/internal/krn_attr_table.h"
#include "ui/kernel/krn_operation.h"
#include "ui/toolkit/ui_program.h"

namespace {

// How a program passes one argument of the type code, in the words of the
// header's argument lines; null for a code the registry never uses.
const char* names_argument_form(int32_t code)
{
    switch (code) {
    case 1: return "attribute/value pairs for the new component..., 0";
    case 2: return "attribute/value pairs..., 0";
    case 3: return "attribute/address pairs for the answers..., 0";
    case 4: return "operation id, its arguments...";
    case 5: return "tree node attribute/value pairs..., 0";
    case 6: return "int flag";
    case 8: return "int32_t* out flag";
    case 9: return "int32_t* out flag or null";
    case 12: return "int32_t";
    case 13: return "const int32_t* array";
    case 14: return "int32_t* out";
    case 15: return "int32_t* out or null";
    case 17: return "int32_t** out array";
    case 19: return "double";
    case 20: return "const double* array";
    case 21: return "double* out";
    case 25: return "const char*";
    case 26: return "char* out buffer";
    case 27: return "const char** array";
    case 28: return "char** out";
    case 29: return "char** out or null";
    case 31: return "char*** out array";
    case 33: return "const char16_t*";
    case 34: return "char16_t* out buffer";
    case 35: return "const char16_t** array";
    case 36: return "char16_t** out";
    case 37: return "char16_t** out or null";
    case 39: return "char16_t*** out array";
    case 40: return "long word";
    case 45: return "void*";
    case 47: return "void** out";
    case 49: return "void** out or null";
    case 50: return "ui_point packed in one slot";
    case 51: return "const ui_point* (one or more)";
    case 52: return "ui_point* out";
    case 55: return "const ui_rect*";
    case 56: return "const ui_rect* (one or more)";
    case 57: return "ui_rect* out";
    case 59: return "ui_rect** out array";
    case 61: return "ui_size packed in one slot";
    case 62: return "const ui_size* (one or more)";
    case 63: return "ui_size* out";
    case 66: return "const arc* {ui_rect, ui_point start, ui_point end}";
    case 67: return "const arc* (one or more)";
    case 68: return "arc* out";
    case 71: return "const int32_t fraction[3] {whole, numerator, denominator}";
    case 73: return "int32_t fraction[3] out";
    case 76: return "const tree node type record*";
    case 77: return "const tree node type record* (one or more)";
    case 78: return "tree node type record* out";
    case 81: return "UiActionFn*";
    case 83: return "UiActionFn** out";
    case 85: return "UiActionFn** out or null";
    case 87: return "UiTimerCallbackFn*";
    case 91: return "enumeration function*";
    case 95: return "int32_t key code";
    case 97: return "int32_t* out key code";
    case 98: return "int32_t* out key code or null";
    case 101: return "int32_t colour";
    case 103: return "int32_t* out colour";
    case 104: return "int32_t* out colour or null";
    case 107: return "int32_t attribute id";
    case 109: return "int32_t* out attribute id";
    case 110: return "int32_t* out attribute id or null";
    case 112: return "int32_t** out attribute id array";
    case 114: return "int32_t operation id";
    case 116: return "int32_t* out operation id";
    case 117: return "int32_t* out operation id or null";
    case 119: return "int32_t** out operation id array";
    case 121: return "int32_t action id";
    case 123: return "int32_t* out action id";
    case 124: return "int32_t* out action id or null";
    case 126: return "int32_t** out action id array";
    case 128: return "int32_t class id";
    default: return nullptr;
    }
}

// The type of an attribute's name: text attributes say which text their
// value is, so that a program's list that gives the other kind of text
// does not compile; every other attribute is a plain id.
const char* names_attribute_type(int32_t value_type)
{
    switch (value_type) {
    case DB_TYPE_WCHAR: return "krn_text_attr<char16_t>";
    case DB_TYPE_WCHAR_ARRAY: return "krn_text_attr<char16_t, true>";
    case DB_TYPE_ASCII: return "krn_text_attr<char>";
    case DB_TYPE_ASCII_ARRAY: return "krn_text_attr<char, true>";
    default: return "int32_t";
    }
}

// The header's text as the registries give it. A registry name with a
// leading underscore loses it: an identifier with two underscores in a
// row is the compiler's own.
std::string names_header_text(std::string* unknown_codes)
{
    std::ostringstream out;
    out << "// The names of the toolkit's attributes and operations, as programs pass\n"
           "// them to ui_inquire, ui_modify, ui_free and ui_do_operation: every row\n"
           "// of the kernel's attribute and operation registries as UI_<name>_Attr\n"
           "// and UI_<name>_Op (a leading underscore of a name dropped), each\n"
           "// operation with its arguments in the order it takes them. Written from\n"
           "// the registries; tests/ui/toolkit/test_ui_names.cpp keeps it equal.\n"
           "// A text attribute's name says which text its value is (char16_t wide,\n"
           "// char narrow): a list that gives it the other kind does not compile.\n"
           "#pragma once\n"
           "\n"
           "#include <cstdint>\n"
           "\n"
           "#include \"ui/kernel/krn_modify.h\"\n"
           "\n"
           "// ---- Attributes ------------------------------------------------------------------------\n";
    for (const krn_attr_row& row : g_krn_attr_rows) {
        const char* name = row.name[0] == '_' ? row.name + 1 : row.name;
        const char* type = names_attribute_type(row.value_type);
        const bool plain = std::strcmp(type, "int32_t") == 0;
        out << "inline constexpr " << type << " UI_" << name << "_Attr" << (plain ? " = " : "{") << row.id
            << (plain ? ";\n" : "};\n");
    }
    out << "\n"
           "// ---- Operations: the arguments after the operation id ----------------------------------\n";
    for (int32_t id = KRN_FIRST_OPERATION; id <= KRN_LAST_OPERATION; ++id) {
        const krn_operation_row* row = krn_find_operation_row(id);
        if (row == nullptr)
            continue;
        out << "inline constexpr int32_t UI_" << row->name << "_Op = " << id << "; // (";
        for (int32_t i = 0; i < KRN_OPERATION_CODES && row->codes[i] != 0; ++i) {
            const char* form = names_argument_form(row->codes[i]);
            if (form == nullptr)
                *unknown_codes += " " + std::to_string(row->codes[i]);
            out << (i > 0 ? ", " : "") << (form != nullptr ? form : "?");
        }
        out << ")\n";
    }
    return out.str();
}

// Whether the public list calls take such arguments after the device and
// component.
template <typename... Args>
constexpr bool modify_takes = requires(Args... args) { ui_modify("d", "c", args...); };
template <typename... Args>
constexpr bool inquire_takes = requires(Args... args) { ui_inquire("d", "c", args...); };

using Wide = decltype(UI_Value_Attr);
using Narrow = decltype(UI_String_Attr);
using WideArray = decltype(UI_Labels_Attr);
using NarrowArray = decltype(UI_Names_Attr);

// A text attribute takes text of its own kind only; a value that points at
// no text (a null to clear it, an integer) and every other attribute pass
// as before. Checked where the program is compiled.
static_assert(modify_takes<Wide, const char16_t*> && !modify_takes<Wide, const char*> &&
              !modify_takes<Wide, const wchar_t*> && !modify_takes<Wide, char*>);
static_assert(modify_takes<Narrow, const char*> && !modify_takes<Narrow, const char16_t*>);
static_assert(modify_takes<WideArray, int, const char16_t**> && !modify_takes<WideArray, int, const char**>);
static_assert(modify_takes<NarrowArray, int, const char* const*> && !modify_takes<NarrowArray, int, const char16_t**>);
static_assert(inquire_takes<Wide, char16_t**> && !inquire_takes<Wide, char**>);
static_assert(modify_takes<Wide, std::nullptr_t> && modify_takes<decltype(UI_Visible_Attr), int>);
static_assert(modify_takes<decltype(UI_Visible_Attr), int, Wide, const char16_t*> &&
              !modify_takes<decltype(UI_Visible_Attr), int, Wide, const char*>);

TEST(UiNames, HeaderIsTheRegistries)
{
    std::string unknown_codes;
    const std::string want = names_header_text(&unknown_codes);
    EXPECT_EQ(unknown_codes, "") << "argument type codes the header has no words for";
    std::ifstream in(std::string(ZV_UI_SOURCE_DIR) + "/toolkit/ui_names.h", std::ios::binary);
    std::stringstream have;
    have << in.rdbuf();
    if (have.str() != want) {
        const char* written = zv_test_path("ui_names.h.wanted");
        std::ofstream(written, std::ios::binary) << want;
        ADD_FAILURE() << "ui/toolkit/ui_names.h differs from the registries; the wanted text is in " << written;
    }
}

TEST(UiNames, NamesAreDistinctIdentifiers)
{
    std::set<std::string> attributes;
    for (const krn_attr_row& row : g_krn_attr_rows) {
        const std::string name = row.name[0] == '_' ? row.name + 1 : row.name;
        EXPECT_TRUE(attributes.insert(name).second) << "two attributes would be UI_" << name << "_Attr";
        EXPECT_EQ(name.find("__"), std::string::npos) << name;
    }
}

// A few names programs reach for, against the ids the kernel answers by
// name: the header's value is the registry's.
TEST(UiNames, ProgramNamesAreTheKernelIds)
{
    struct Case {
        int32_t named;
        int32_t id;
    };
    const Case cases[] = {
        {UI_Value_Attr, 15},           {UI_ColumnLabel_Attr, 48},       {UI_SelectedName_Attr, 468},
        {UI_Label_Attr, 2},            {UI_insert_item_Op, 2331},       {UI_undo_Op, 2126},
        {UI_get_comp_screen_rect_Op, 2348}, {UI_change_item_label_Op, 2001}, {UI_get_symbol_text_Op, 2448},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.named, c.id);
    EXPECT_STREQ(krn_find_operation_row(UI_insert_item_Op)->name, "insert_item");
}

} // namespace
