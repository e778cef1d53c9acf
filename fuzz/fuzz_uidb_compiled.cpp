// Compiled database files from outside: each input is read as a compiled
// file in full and in structure-only mode into a fresh empty key under a
// database holding one component class; whatever the bytes, the reader
// stays inside them, and the partial tree it leaves deletes cleanly. A tree
// read in full is written back, and what is written reads back to a tree
// that writes the same bytes.
#include "fuzz/fuzz_target.h"

#include "tests/ui/database/ui_fakes.h"
#include "ui/database/db_compiled.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/ui_attr.h"
#include "ui/database/xdrbuf.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The class of the seed files: class id 5, its keyclass the first made.
db_handle start_database()
{
    db_init(29);
    const db_handle ui = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
    const db_handle classes = db_add_subkey(ui, "UI_CLASS", DB_KEYCLASS_PLAIN);
    const db_handle class_key = db_add_subkey(classes, "Thing", DB_KEYCLASS_PLAIN);
    static const double minimum = 0.5;
    const ui_attr_default defaults[] = {
        {551, 5}, {2, reinterpret_cast<intptr_t>(u"")}, {25, reinterpret_cast<intptr_t>(u"")}, {41, 0}, {68, 0},
        {67, 0}, {1, reinterpret_cast<intptr_t>("")}, {120, reinterpret_cast<intptr_t>(&minimum)}, {121, 0},
        {122, 0}, {123, 0}, {124, reinterpret_cast<intptr_t>(u"")}, {125, 0}, {127, 0}, {82, -1}, {784, 0},
        {95, 0}, {UI_ATTR_END, 0},
    };
    ZV_FUZZ_CHECK(_ui_attr_add_defaults(class_key, defaults) == 0);
    uint16_t keyclass = 0;
    ZV_FUZZ_CHECK(db_add_keyclass(class_key, &keyclass) == 1);
    ui_fakes::state().class_keys[5] = class_key;
    return ui;
}

// Reads the bytes into a new key "read" under ui: 1 / 0 in *read.
db_handle read_into(db_handle ui, const uint8_t* data, size_t size, int structure_only, int* read)
{
    const db_handle key = db_add_subkey(ui, "read", DB_KEYCLASS_PLAIN);
    *read = 0;
    xdrbuf* buffer = nullptr;
    if (xdrbuf_create_reader(const_cast<uint8_t*>(data), static_cast<int32_t>(size), &buffer) == 1) {
        *read = db_read_key_information_from_file(key, buffer, -1, 1, structure_only);
        ZV_FUZZ_CHECK(*read == 0 || *read == 1);
        ZV_FUZZ_CHECK(buffer->cursor >= buffer->start && buffer->cursor <= buffer->end);
        xdrbuf_close(&buffer, nullptr);
    }
    return key;
}

// The compiled bytes of a tree; a tree the reader built must write.
std::vector<uint8_t> written(db_handle key, size_t input_size)
{
    std::vector<uint8_t> memory(input_size * 8 + 4096);
    xdrbuf* buffer = nullptr;
    ZV_FUZZ_CHECK(xdrbuf_create_writer(memory.data(), static_cast<int32_t>(memory.size()), &buffer) == 1);
    const int result = db_write_key_information_to_file(key, buffer, 1, 0, nullptr);
    int32_t used = 0;
    xdrbuf_close(&buffer, &used);
    ZV_FUZZ_CHECK_MSG(result == 1, "a tree the reader took is written back");
    memory.resize(static_cast<size_t>(used));
    return memory;
}

void read_once(db_handle ui, const uint8_t* data, size_t size, int structure_only)
{
    int read = 0;
    const db_handle key = read_into(ui, data, size, structure_only, &read);
    if (read == 1 && structure_only == 0) {
        const std::vector<uint8_t> first = written(key, size);
        // The key goes first, so that the copy takes the same place.
        ZV_FUZZ_CHECK(db_del_key(key) == 1);
        // An exact copy: a read past the written bytes is a finding.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[first.size()]);
        std::memcpy(bytes.get(), first.data(), first.size());
        const db_handle copy = read_into(ui, bytes.get(), first.size(), 0, &read);
        ZV_FUZZ_CHECK_MSG(read == 1, "what was written reads back");
        ZV_FUZZ_CHECK_MSG(written(copy, first.size()) == first, "what was read back writes the same bytes");
        ZV_FUZZ_CHECK(db_del_key(copy) == 1);
        return;
    }
    ZV_FUZZ_CHECK(db_del_key(key) == 1);
}

} // namespace

ZV_FUZZ_TARGET(uidb_compiled)
{
    if (size == 0 || size > (1u << 20))
        return;
    ui_fakes::install();
    const db_handle ui = start_database();
    // An exact copy: a read past the input is a sanitizer finding.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    std::memcpy(bytes.get(), data, size);
    read_once(ui, bytes.get(), size, 0);
    read_once(ui, bytes.get(), size, 1);
    db_close();
    ui_fakes::uninstall();
}
