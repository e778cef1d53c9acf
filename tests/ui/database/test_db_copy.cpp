// Copies of keys, subtrees and value contents, and the memory report.
#include "ui/database/db_copy.h"

#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_store.h"
#include "tests/ui/database/db_test_fixture.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include "coretools/files/dka_io.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Builds small key trees under ui, copies a node, a subtree or one value's contents, and reads the
// result back through the ordinary lookups. The fixture's tree flattens a subtree into lines, so a
// copied shape is compared as one list, while count shows whether a copy resized an array. The
// last two tests take the memory report of a single key, first through collect, which gathers it
// in a string, then through a file.
struct Copies : DatabaseTest {

    // Every key below key as "path" lines, depth first.
    void tree(db_handle key, const std::string& prefix, std::vector<std::string>* out)
    {
        for (int32_t i = 0; i < db_subkey_count(key); ++i) {
            const db_handle child = db_subkey_by_index(key, i);
            out->push_back(prefix + db_key_name(child));
            tree(child, prefix + db_key_name(child) + "/", out);
        }
    }
    int32_t count(db_handle value)
    {
        // Starts at -1 so that a call that leaves n alone cannot pass for an array of 0 elements.
        int32_t n = -1;
        db_value_info_count(value, &n);
        return n;
    }
};

void collect(void* user, const char* line)
{
    static_cast<std::string*>(user)->append(line);
}

} // namespace

// Copies go from a plain key into a classed one, from the same source into a child whose keyclass
// takes name 4 from its parent, and from that child back into a plain key.
TEST_F(Copies, NodeCopiesIntoAClassedKey)
{
    const db_handle source = db_add_subkey(ui, "source", DB_KEYCLASS_PLAIN);
    const int32_t ints[] = {1, 2, 3};
    ASSERT_NE(db_add_value(source, 4, DB_TYPE_ASCII, "text", 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(source, 5, DB_TYPE_INT_ARRAY, ints, 3), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(source, 6, DB_TYPE_INT1, db_int_data(1), 0), DB_HANDLE_ERROR);
    const db_handle model = db_add_subkey(ui, "model", DB_KEYCLASS_PLAIN);
    // The model carries names and types only, with null data, since it exists to be turned into a
    // keyclass.
    for (uint32_t name : {4u, 5u, 6u}) {
        const uint32_t type = name == 4 ? DB_TYPE_ASCII : name == 5 ? DB_TYPE_INT_ARRAY : DB_TYPE_INT1;
        ASSERT_NE(db_add_value(model, name, type, nullptr, 0), DB_HANDLE_ERROR);
    }
    uint16_t id = 0;
    ASSERT_EQ(db_add_keyclass(model, &id), 1);
    // Inheritance is set on a duplicate, so keyclass id still holds its own name 4 and classed can
    // store the text that its child will read.
    const int32_t shared = db_keyclass_duplicate(id);
    const int32_t on_parent[] = {4};
    db_keyclass_inherit_values(static_cast<uint32_t>(shared), 1, on_parent);

    const db_handle classed = db_copy_node(ui, "classed", id, source);
    ASSERT_NE(classed, DB_HANDLE_ERROR);
    EXPECT_STREQ(static_cast<const char*>(db_inquire_value_by_name(classed, 4, nullptr, 0)), "text");
    int value = 0;
    ASSERT_NE(db_inquire_value_by_name(classed, 5, &value, 2), nullptr);
    EXPECT_EQ(value, 3);
    ASSERT_NE(db_inquire_value_by_name(classed, 6, &value, 0), nullptr);
    EXPECT_EQ(value, 1);

    // Name 4 is the parent's under the shared keyclass: the child's copy
    // skips it and reads the parent's.
    const db_handle child = db_copy_node(classed, "child", static_cast<uint16_t>(shared), source);
    ASSERT_NE(child, DB_HANDLE_ERROR);
    // The parent's text is changed after the copy: a child with its own entry would still read
    // "text", so reading the new text proves the lookup goes up to classed.
    EXPECT_EQ(db_modify_value_by_name(classed, 4, "parent's", 0), 1);
    EXPECT_STREQ(static_cast<const char*>(db_inquire_value_by_name(child, 4, nullptr, 0)), "parent's");

    // Back into a plain key: entries only for the values really copied.
    const db_handle plain = db_copy_node(ui, "plain", DB_KEYCLASS_PLAIN, child);
    EXPECT_EQ(db_value_count(plain), 2);
    ASSERT_NE(db_inquire_value_by_name(plain, 5, &value, 1), nullptr);
    EXPECT_EQ(value, 2);
}

TEST_F(Copies, DeepCopyIntoItselfCopiesTheSubtreeOnce)
{
    const db_handle key = db_add_subkey(ui, "k", DB_KEYCLASS_PLAIN);
    const db_handle a = db_add_subkey(key, "a", DB_KEYCLASS_PLAIN);
    ASSERT_NE(db_add_subkey(a, "a1", DB_KEYCLASS_PLAIN), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_subkey(key, "b", DB_KEYCLASS_PLAIN), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(a, 2, DB_TYPE_ASCII, "in a", 0), DB_HANDLE_ERROR);

    // The destination is also the source, so the new key n becomes one of the children being
    // copied. The guard has to leave it out: n receives a, a/a1 and b but no n/n, where a copy
    // that followed its own output would never end.
    const db_handle copy = db_copy(key, "n", key);
    ASSERT_NE(copy, DB_HANDLE_ERROR);
    // 0 is what db_copy gives for a source handle it refuses, as the end of this test shows, so
    // checking DB_HANDLE_ERROR alone would not catch that failure.
    ASSERT_NE(copy, 0u);
    std::vector<std::string> names;
    tree(key, "", &names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a/a1", "b", "n", "n/a", "n/a/a1", "n/b"}));
    EXPECT_STREQ(static_cast<const char*>(db_inquire_value_by_name(db_key_by_name("/UI/k/n/a"), 2, nullptr, 0)),
                 "in a");

    // Into a descendant the same way; the guard is clear again after each.
    ASSERT_NE(db_copy(a, "m", key), DB_HANDLE_ERROR);
    EXPECT_NE(db_key_by_name("/UI/k/a/m/n/b"), DB_HANDLE_ERROR);
    // Only a1 sits in the copied a; a count of 2 would mean that m had been copied into itself.
    EXPECT_EQ(db_subkey_count(db_key_by_name("/UI/k/a/m/a")), 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(db_copy(ui, "x", DB_HANDLE_ERROR), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Copies, ValueContentsTakeTheSourcesElements)
{
    const db_handle key = db_add_subkey(ui, "k", DB_KEYCLASS_PLAIN);
    const char* two[] = {"a", "b"};
    const char* five[] = {"1", "2", "3", "4", "5"};
    const db_handle small = db_add_value(key, 1, DB_TYPE_ASCII_ARRAY, two, 2);
    const db_handle large = db_add_value(key, 2, DB_TYPE_ASCII_ARRAY, five, 5);
    // Keeps five elements for the second copy, because large is cut down to two by the first.
    const db_handle other = db_add_value(key, 3, DB_TYPE_ASCII_ARRAY, five, 5);
    ASSERT_EQ(db_copy_value_contents(large, small), 1);
    EXPECT_EQ(count(large), 2);
    EXPECT_STREQ(static_cast<const char*>(db_inquire_value(large, nullptr, 1)), "b");
    ASSERT_EQ(db_copy_value_contents(small, other), 1);
    EXPECT_EQ(count(small), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(static_cast<const char*>(db_inquire_value(small, nullptr, i)), five[i]);

    const double reals[] = {0.5, 1.5, 2.5};
    const db_handle f = db_add_value(key, 4, DB_TYPE_FLOAT_ARRAY, reals, 3);
    const db_handle g = db_add_value(key, 5, DB_TYPE_FLOAT_ARRAY, nullptr, 0);
    ASSERT_EQ(db_copy_value_contents(g, f), 1);
    EXPECT_EQ(*static_cast<double*>(db_inquire_value(g, nullptr, 2)), 2.5);
    const db_handle i = db_add_value(key, 6, DB_TYPE_INT32, db_int_data(4), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_copy_value_contents(i, f), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_copy_value_contents - kinds differ (1, 258)\n");
}

// A 32-bit integer goes into a value of a narrower integer type, which
// keeps its type.
TEST_F(Copies, IntegersCopyAcrossWidths)
{
    const db_handle key = db_add_subkey(ui, "k", DB_KEYCLASS_PLAIN);
    // 300 is 1 * 256 + 44, so a copy that moved only the low byte would read back as 44.
    const db_handle wide = db_add_value(key, 1, DB_TYPE_INT32, db_int_data(300), 0);
    const db_handle flag = db_add_value(key, 2, DB_TYPE_INT1, db_int_data(0), 0);
    const db_handle half = db_add_value(key, 3, DB_TYPE_INT16, db_int_data(0), 0);
    const db_handle text = db_add_value(key, 4, DB_TYPE_ASCII, "x", 0);
    const db_handle one = db_add_value(key, 5, DB_TYPE_INT32, db_int_data(1), 0);
    ASSERT_EQ(db_copy_value_contents(half, wide), 1);
    ASSERT_EQ(db_copy_value_contents(flag, one), 1);
    int value = 0;
    ASSERT_NE(db_inquire_value(half, &value, 0), nullptr);
    EXPECT_EQ(value, 300);
    ASSERT_NE(db_inquire_value(flag, &value, 0), nullptr);
    EXPECT_EQ(value, 1);
    int32_t kind = 0;
    ASSERT_NE(db_value_info(half, nullptr, nullptr, nullptr, &kind, nullptr, nullptr), 0);
    EXPECT_EQ(kind, 8); // still 16-bit
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_copy_value_contents(text, wide), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("kinds differ"), std::string::npos);
}

TEST_F(Copies, MemoryReportOfOnePlainKey)
{
    const db_handle key = db_add_subkey(ui, "one", DB_KEYCLASS_PLAIN);
    const db_handle value = db_add_value(key, 3, DB_TYPE_ASCII, "abc", 0);
    char* text = nullptr;
    db_retrieve_value(value, &text);
    // The allocator may hand out more than the 4 bytes "abc" needs, and the report counts the
    // whole block, so the expected figures start from the block's size.
    const size_t usable = getmem_size(text);
    void* entries = db_key_record(key)->values;
    // xar_reserved_size takes the address of the array pointer, hence the local copy. The report
    // counts the reserved entries, not just the one in use.
    const double entry_bytes = static_cast<double>(xar_reserved_size(&entries)) * sizeof(DBValue);

    std::string report;
    db_dbug_write_memory_usage(collect, &report, "/UI/one");
    char expected[512];
    // %f and %g expect doubles, which is why the byte counts are cast. The table line is 1024 * 16
    // = 16384, and the row's total size is the string's block plus 32.
    std::snprintf(expected, sizeof expected,
                  "Total # of keys: %12d\n"
                  "Total memory use (bytes): %12f\n"
                  "Handle table size = %d\n"
                  "Attribute data:\n"
                  "%-34s: %-12s%-12s%-12s%-8s\n"
                  "%s\n"
                  "%-34s: %-12d%-12g%-12g%-8s\n"
                  "%s\n",
                  1, entry_bytes + static_cast<double>(usable), 1024 * 16, "Attribute", "count", "child size",
                  "total size", "binary?", std::string(69, '-').c_str(), "(3) (3)", 1, static_cast<double>(usable),
                  static_cast<double>(usable) + 32, "N", std::string(69, '-').c_str());
    EXPECT_EQ(report, expected);
}

TEST_F(Copies, MemoryReportWrittenToAFileObject)
{
    const db_handle key = db_add_subkey(ui, "two", DB_KEYCLASS_PLAIN);
    ASSERT_NE(db_add_value(key, 3, DB_TYPE_ASCII, "abc", 0), DB_HANDLE_ERROR);
    std::string expected;
    db_dbug_write_memory_usage(collect, &expected, "/UI/two");

    // mkstemp replaces the six X's in place, so this must be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/dbreport_XXXXXX";
    const int descriptor = mkstemp(pattern);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    dka* file = dka_fopen_path(pattern, "wb", 0);
    ASSERT_NE(file, nullptr);
    db_dbug_print_memory_usage(file, "/UI/two");
    // Disposal comes before reading, as bytes still held in a buffer would be missing from the
    // file.
    ASSERT_EQ(dka_dispose(&file), DKA_OK);
    std::ifstream in(pattern, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(pattern);
    EXPECT_EQ(written, expected);
}

