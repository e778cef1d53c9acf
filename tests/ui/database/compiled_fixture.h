// A database with the fakes installed and one component class (class id
// 5) whose class key holds a value of every storage kind; instances are
// copies of the class key in its keyclass.
#pragma once

#include "ui/database/db_compiled.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value.h"
#include "ui/database/ui_attr.h"
#include "ui/database/xdrbuf.h"

#include "db_test_fixture.h"
#include "ui_fakes.h"

#include <cstring>
#include <memory>
#include <vector>

inline constexpr int32_t TEST_CLASS_ID = 5;

using Bytes = std::vector<unsigned char>;

// The grid of a Layout: one int32 in the compiled file.
inline int test_grid_write(const void* grid, xdrbuf* buffer)
{
    return xdrbuf_put_int(buffer, *static_cast<const int32_t*>(grid));
}
inline int test_grid_read(void* grid, xdrbuf* buffer)
{
    return xdrbuf_get_int(buffer, static_cast<int32_t*>(grid));
}
inline int32_t test_grid_size()
{
    return sizeof(int32_t);
}

struct CompiledTest : DatabaseTest {
    db_handle class_key = DB_HANDLE_ERROR;
    uint16_t keyclass = 0;

    void SetUp() override
    {
        DatabaseTest::SetUp();
        ui_fakes::install();
        ui_krn_queries kernel = ui_fakes::kernel_table();
        kernel.grid_write = test_grid_write;
        kernel.grid_read = test_grid_read;
        kernel.grid_size = test_grid_size;
        _ui_krn_set_queries(&kernel);

        const db_handle classes = db_add_subkey(ui, "UI_CLASS", DB_KEYCLASS_PLAIN);
        class_key = db_add_subkey(classes, "Thing", DB_KEYCLASS_PLAIN);
        static const double minimum = 0.5;
        const ui_attr_default defaults[] = {
            {551, TEST_CLASS_ID}, {2, reinterpret_cast<intptr_t>(u"")}, {25, reinterpret_cast<intptr_t>(u"")},
            {41, 0}, {68, 0}, {67, 0}, {1, reinterpret_cast<intptr_t>("")}, {120, reinterpret_cast<intptr_t>(&minimum)},
            {121, 0}, {122, 0}, {123, 0}, {124, reinterpret_cast<intptr_t>(u"")}, {125, 0}, {127, 0}, {82, -1},
            {784, 0}, {95, 0}, {792, 0}, {UI_ATTR_END, 0},
        };
        ASSERT_EQ(_ui_attr_add_defaults(class_key, defaults), 0);
        ASSERT_EQ(db_add_keyclass(class_key, &keyclass), 1);
        ui_fakes::state().class_keys[TEST_CLASS_ID] = class_key;
    }
    void TearDown() override
    {
        ui_fakes::uninstall();
        DatabaseTest::TearDown();
    }

    db_handle instance(db_handle parent, const char* name) const
    {
        return db_copy_node(parent, name, keyclass, class_key);
    }

    // The compiled bytes of key (top, full mode unless structure_only).
    static std::vector<unsigned char> compile(db_handle key, int structure_only = 0, size_t room = 1 << 16)
    {
        std::vector<unsigned char> memory(room);
        xdrbuf* buffer = nullptr;
        EXPECT_EQ(xdrbuf_create_writer(memory.data(), static_cast<int32_t>(room), &buffer), 1);
        const int written = db_write_key_information_to_file(key, buffer, 1, structure_only, nullptr);
        int32_t used = 0;
        xdrbuf_close(&buffer, &used);
        EXPECT_EQ(written, 1);
        memory.resize(written == 1 ? static_cast<size_t>(used) : 0);
        return memory;
    }

    // Reads bytes (copied into a block of exactly their size) into a new
    // empty key under UI: 1 / 0; the key is in *key.
    db_handle read_back(const std::vector<unsigned char>& bytes, int* result, int structure_only = 0) const
    {
        const db_handle key = db_add_subkey(ui, "read", DB_KEYCLASS_PLAIN);
        // Exactly the bytes: a read past them is a sanitizer report.
        std::unique_ptr<unsigned char[]> memory(new unsigned char[bytes.size() + (bytes.empty() ? 1 : 0)]);
        std::memcpy(memory.get(), bytes.data(), bytes.size());
        xdrbuf* buffer = nullptr;
        *result = 0;
        if (xdrbuf_create_reader(memory.get(), static_cast<int32_t>(bytes.size()), &buffer) == 1)
            *result = db_read_key_information_from_file(key, buffer, -1, 1, structure_only);
        xdrbuf_close(&buffer, nullptr);
        return key;
    }
};
