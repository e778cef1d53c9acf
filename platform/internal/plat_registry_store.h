// The registry's key trees, their export-format text, the files that hold
// them and the synthesised processor keys. Names are UTF-8; string data is
// kept as the stored UTF-16 bytes. A tree belongs to its root's state and
// is only touched under that state's lock (plat_reg_with_root).
#pragma once

#include "platform/plat_winfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat_reg {

struct Value {
    std::string name;  // "" is the default value
    uint32_t type = 0;
    std::vector<uint8_t> data;
    bool fixed = false;  // also given by a read-only layer: cannot be deleted
};

struct Node {
    std::string name;
    std::vector<Value> values;                   // in the order they were made
    std::vector<std::unique_ptr<Node>> children;  // sorted by name without case
    bool fixed = false;      // also given by a read-only layer: cannot be deleted
    bool read_only = false;  // synthesised: refuses every change

    [[nodiscard]] Node* child(std::string_view name) const;
    // The child of that name, made (keeping the order) when missing.
    Node& ensure_child(std::string_view name, bool* created = nullptr);
    bool remove_child(std::string_view name);
    [[nodiscard]] Value* value(std::string_view name);
    [[nodiscard]] const Value* value(std::string_view name) const;
    Value& set_value(std::string_view name, uint32_t type, std::vector<uint8_t> data);
    bool remove_value(std::string_view name);
};

// Names compare without case for ASCII letters (negative, 0, positive).
[[nodiscard]] int compare_names(std::string_view a, std::string_view b);

// UTF-16 units (embedded zeros kept) to UTF-8 and back; unpaired surrogates
// and malformed bytes become U+FFFD.
[[nodiscard]] std::string utf8_from_units(const char16_t* units, size_t count);
[[nodiscard]] std::u16string units_from_utf8(std::string_view text);
// Little-endian bytes of UTF-16 units and back (an odd last byte is dropped).
[[nodiscard]] std::vector<uint8_t> bytes_from_units(std::u16string_view units);
[[nodiscard]] std::u16string units_from_bytes(const uint8_t* bytes, size_t size);

// Keys lie at most this many levels below their root, as in the host
// registry of the system's design; deeper ones are refused.
constexpr size_t PLAT_REG_MAX_KEY_DEPTH = 512;

// The number of levels below the root that a bracketed key path
// ("HKEY_CURRENT_USER\\a\\b" is 2) names; empty components do not count.
[[nodiscard]] size_t key_depth(std::string_view path);

// Why parse_export refused a key or value of a file.
enum class Refusal {
    None,
    TooDeep,        // a key deeper than PLAT_REG_MAX_KEY_DEPTH
    KeyNameNul,     // a key path holding a NUL: no call could open it
    ValueNameNul,   // a value name holding a NUL: no call could ask for it
};

// The first refusal of a text: its line (from 1) and why.
struct Refused {
    size_t line = 0;
    Refusal reason = Refusal::None;
};

// What a refusal says after the file's name and line.
[[nodiscard]] const char* refusal_text(Refusal reason);

// Adds the keys of export-format text under root_name ("HKEY_CURRENT_USER")
// to root; lines that do not parse and keys of other roots are skipped. A
// key deeper than PLAT_REG_MAX_KEY_DEPTH or whose path holds a NUL is
// refused with its values, a value whose name holds a NUL alone (the calls
// take names up to their first NUL, so neither could ever be reached); the
// first refusal is stored in *refused when that holds none yet.
void parse_export(std::string_view text, std::string_view root_name, Node& root, Refused* refused = nullptr);
// The export-format text of the root's own values and every key below it.
[[nodiscard]] std::string format_export(const Node& root, std::string_view root_name);

// The processor keys (HARDWARE\DESCRIPTION\System\CentralProcessor\<n>)
// described by text in the host's /proc/cpuinfo format; frequency(n) gives
// the nominal MHz of processor n, or 0 to use the text's own figure.
using FrequencyFn = uint32_t(int processor);
void add_processor_keys(std::string_view cpuinfo, FrequencyFn* frequency, Node& root);

enum class Root { User, Machine };

// What a call sees of a root: the merged tree of the writable file, the
// read-only layer and the synthesised keys, the writable tree alone, and
// the time of the last change.
struct RootView {
    Node* merged;
    Node* writable;
    PlatFileTime last_write;
    bool changed;  // set by a writing call that changed the writable tree
};

// Runs fn with the root's view, refreshed from the files, under the root's
// lock; the result is fn's. With for_write, the writable file is also
// locked against other processes and read afresh, and when fn answers 0
// having set view.changed, the writable tree is saved (atomically) before
// the lock is released; a failed save answers its error and drops the
// unsaved change.
using RootFn = int32_t(RootView& view, void* data);
[[nodiscard]] int32_t with_root(Root root, bool for_write, RootFn* fn, void* data);

}  // namespace plat_reg
