// What the tool records of a component: its attribute values read whole,
// the test of a value against its class's, the backslash escapes of texts,
// the list of attributes worth recording, one component's block of a state
// file and the scan of a state file's text back into blocks. The scan takes
// text from outside the program: it reads words whole and never leaves the
// text it is given. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/database/db_handle.h"

// One element of an attribute value as the database holds it.
struct ui_spy_element {
    int64_t integer = 0;      // the integer kinds
    double real = 0.0;        // doubles
    std::string narrow;       // narrow texts (UTF-8)
    std::u16string wide;      // wide texts
    bool null_text = false;   // a text kind holding no text
    const void* address = nullptr; // void values
};

// A whole attribute value: its storage kind without the array flag, whether
// it is an array, and its elements (one for a scalar).
struct ui_spy_value {
    int32_t kind = 0;
    bool array = false;
    std::vector<ui_spy_element> elements;
};

// Value attribute of key (a component, a copy or a class key), without a
// report when the key holds none: 0, or -1.
[[nodiscard]] int _ui_spy_read_value(db_handle key, int32_t attribute, ui_spy_value* value);
// 1 when the component's class key holds the same value for the attribute
// (texts equal unit by unit, two missing texts equal; a `WidthGroup` of
// -32768 and any `_Managed` value count as equal), 0 when it differs or the
// class key holds no such value.
[[nodiscard]] int _ui_spy_attr_is_default(db_handle component, int32_t attribute, const ui_spy_value& value);
// The text with the characters 7 to 13 and 26 written as \a \b \t \n \v \f
// \r \z and a backslash before each double quote and backslash.
[[nodiscard]] std::u16string _ui_spy_escape_wide(const std::u16string& text);
[[nodiscard]] std::string _ui_spy_escape(const std::string& text);

// The text of a pointer value: "NULL" for null, else the whole address in
// hexadecimal, "0x" and 16 digits where the host's "%p" form is longer than
// 8 characters, else 8 digits.
[[nodiscard]] std::string _ui_spy_pointer_text(const void* address);

// One attribute the collector lists.
struct ui_spy_attr_entry {
    int32_t id = 0;
    std::string name; // the kernel's name without its leading "_"
    int modified = 0; // 1 when the value differs from the class's
};

inline constexpr int32_t SPY_ATTR_MODAL_OVERRIDE = 42;
// The name the collector and its files give attribute 42.
inline constexpr const char* SPY_MODAL_OVERRIDE_NAME = "ModalOveride";

// The name the collector shows for the component's attribute: "" when the
// attribute has none, or is private ("_" first) and no application
// attribute of the class.
[[nodiscard]] std::string _ui_spy_attr_display_name(db_handle component, int32_t attribute);
// The attributes of the component worth recording, sorted by name in byte
// order (pointers and the selection and caret state left out when they
// differ from the class): their number.
int _ui_spy_collect_attrs(db_handle component, std::vector<ui_spy_attr_entry>* entries);
// The device and component names the tool records for handle: the
// snapshot's when the handle is its component or copy, else the key's own.
// 0, or -1 for a key without names.
int _ui_spy_component_names(db_handle handle, std::string* device, std::string* component);
// Appends the block of a state file for the component and the attributes
// (in the order given; those without a name or type skipped) to text, as
// UTF-8: 0, or -1 when the component has no names.
int _ui_spy_state_write_component(std::string* text, db_handle component, const int32_t* attributes, int32_t count);

// The attribute id of 0 to 598 whose name (without a leading "_") is name
// for the component, "ModalOveride" standing for attribute 42; -1 for none.
[[nodiscard]] int32_t _ui_spy_state_attr_id(db_handle component, const std::string& name);

// One component block found in a state file's text.
struct ui_spy_state_block {
    std::string class_name;
    std::string device;
    std::string component;
    std::vector<std::string> attributes; // names after the last "." of each attribute line
};
// Whether the scan should read the attribute lines of a block.
using SpyStateBlockWanted = std::function<bool(const std::string& device, const std::string& component)>;
// The blocks of the text whose header wanted accepts and whose closing
// parenthesis was met, in text order. Parentheses inside double quotes do
// not count; a quote after an odd number of backslashes is no quote.
[[nodiscard]] std::vector<ui_spy_state_block> _ui_spy_state_scan(const char* text, size_t length,
                                                                 const SpyStateBlockWanted& wanted);
