// The typed binary structure stream: member numbers and remembered
// successors, pops and select codes, the sentinel pops at a chapter's end,
// members skipped by name or type, null pointers, linked lists, the
// structure code check and refused globals, and the read window over a
// source read in small blocks.
#include "coretools/ugc/ugc_stream.h"

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_text.h"
#include "tests/coretools/ugc/ugc_test_dict.h"
#include "tests/coretools/ugc/ugc_test_io.h"
#include "tests/support/runtime_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using ugc_test::member;
using ugc_test::structure;

struct Abc {
    int32_t a, b, c;
};
struct Row {
    Abc items[10];
    int32_t z;
};

ugc_dd_entry s_abc[] = {
    member("a", UGC_TYPE_INT, offsetof(Abc, a)),
    member("b", UGC_TYPE_INT, offsetof(Abc, b)),
    member("c", UGC_TYPE_INT, offsetof(Abc, c)),
};
// The array is marked as fixed but its element count is not given here; the test that uses the
// table fills in dims[0] first.
ugc_dd_entry s_row_members[] = {
    structure("items", UGC_TYPE_STRUCT | UGC_DD_FIXED, offsetof(Row, items), sizeof(Abc), s_abc, 3),
    member("z", UGC_TYPE_INT, offsetof(Row, z), "-1"),
};
ugc_dd_entry s_row = structure("Row", UGC_TYPE_STRUCT, 0, sizeof(Row), s_row_members, 2);

// Writes one structure to a fresh stream and returns its bytes, which the tests then search, cut
// or read back. A failing write is reported but does not stop the caller.
Bytes write_top(const ugc_dd_entry* dictionary, void* structure)
{
    TestIo t;
    t.begin_write();
    EXPECT_EQ(ugc22_write_top(t.get(), dictionary, structure), 0);
    return t.written();
}

TEST(UgcStream, RepeatedMembersCostNoSelectors)
{
    // s_row refers to this member table, so setting the count here is enough for both the write
    // and the read below.
    s_row_members[0].dims[0] = 10;
    Row row{};
    for (int k = 0; k < 10; ++k)
        row.items[k] = Abc{k, k + 1, k + 2};
    row.z = 9;
    const Bytes bytes = write_top(&s_row, &row);
    // Declarators: the structure, the array, its three members and z.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), UGC22C_DECLARATOR), 6);
    // Split at the element codes: from the second element on, each element
    // is its code and three one-byte values.
    std::vector<size_t> starts;
    // The search goes over raw bytes and knows nothing of the format, so it works as long as no
    // value or name byte equals the code. The small values used here keep clear of it, and the
    // count of eleven asserted next would show if they did not.
    for (size_t k = 0; k < bytes.size(); ++k)
        if (bytes[k] == UGC22C_STRUCT)
            starts.push_back(k);
    ASSERT_EQ(starts.size(), 11u); // the row itself and ten elements
    // Starts at the second element, because starts[0] is the row and starts[1] the first element,
    // which still carries the declarations of its members. The last element has no start after it
    // to measure to. Each distance is 1 code byte and 3 value bytes, 4 in all.
    for (size_t e = 2; e + 1 < starts.size(); ++e)
        EXPECT_EQ(starts[e + 1] - starts[e], 4u) << e;

    TestIo t;
    t.begin_read(bytes);
    Row back{};
    ASSERT_EQ(ugc22_read_top(t.get(), &s_row, &back, nullptr), 0);
    // Comparing memory works because Row is made of int32_t alone, 31 of them, and has no padding
    // whose content could differ.
    EXPECT_EQ(std::memcmp(&back, &row, sizeof row), 0);
}

struct Inner {
    int32_t p, q;
};
struct Outer {
    Inner inner;
    int32_t z;
};
// Each default in these tables is a different negative number, so a value found after a read tells
// which member was left out. The table is shared by several of the structures below.
ugc_dd_entry s_inner[] = {member("p", UGC_TYPE_INT, offsetof(Inner, p), "-5"),
                          member("q", UGC_TYPE_INT, offsetof(Inner, q), "-6")};
ugc_dd_entry s_outer_members[] = {
    structure("inner", UGC_TYPE_STRUCT, offsetof(Outer, inner), sizeof(Inner), s_inner, 2),
    member("z", UGC_TYPE_INT, offsetof(Outer, z), "-7"),
};
ugc_dd_entry s_outer = structure("Outer", UGC_TYPE_STRUCT, 0, sizeof(Outer), s_outer_members, 2);

TEST(UgcStream, MemberOneLevelUpGetsPopsOne)
{
    Outer outer{{1, 2}, 3};
    const Bytes bytes = write_top(&s_outer, &outer);
    // The whole declaration of z as bytes: the declarator code, the type, the name with its
    // closing 0, the pop, and the value 3. The 0xF1 is the pop of one level, needed because the
    // writer is still inside inner when it comes to z.
    const Bytes z_declared = {UGC22C_DECLARATOR, UGC_TYPE_INT, 'z', 0, 0xF1, 3};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), z_declared.begin(), z_declared.end()), bytes.end());
}

TEST(UgcStream, ChapterEndingInsideANestedStructureEndsAtTheSentinelPops)
{
    Outer outer{{1, 2}, 3};
    Bytes bytes = write_top(&s_outer, &outer);
    // Cut right after q's value: the rest (z and the closing pops) is gone.
    const auto q = std::find(bytes.begin(), bytes.end(), 'q');
    ASSERT_NE(q, bytes.end());
    // From the 'q' on, the stream holds the name, its closing 0 and the one-byte value 2, so q + 3
    // is the first byte after the value.
    bytes.erase(q + 3, bytes.end());
    TestIo t;
    t.begin_read(bytes);
    Outer back{};
    // The end of the data closes the levels still open, so the read succeeds although the closing
    // pops are missing. Members read before the cut keep their values, and z, which was not
    // reached, gets its default -7 in place of the 0 it started with.
    EXPECT_EQ(ugc22_read_top(t.get(), &s_outer, &back, nullptr), 0);
    EXPECT_EQ(back.inner.p, 1);
    EXPECT_EQ(back.inner.q, 2);
    EXPECT_EQ(back.z, -7);
}

struct Wide {
    int32_t x;
    double extra;
    Inner nested;
    int32_t y;
};
struct Narrow {
    int32_t x;
    char extra[8]; // declared as a string here
    int32_t y;
    int32_t missing;
};
ugc_dd_entry s_wide_members[] = {
    member("x", UGC_TYPE_INT, offsetof(Wide, x)),
    member("extra", UGC_TYPE_DOUBLE, offsetof(Wide, extra)),
    structure("nested", UGC_TYPE_STRUCT, offsetof(Wide, nested), sizeof(Inner), s_inner, 2),
    member("y", UGC_TYPE_INT, offsetof(Wide, y)),
};
// Carries the same name, "Shape", as s_narrow, so the two descriptions differ in their members
// alone and one can read what the other wrote.
ugc_dd_entry s_wide = structure("Shape", UGC_TYPE_STRUCT, 0, sizeof(Wide), s_wide_members, 4);
// Beside a member of another type there is one that the wide table does not know. Both have a
// default, "keep" and 42, which is what a reader must end up with.
ugc_dd_entry s_narrow_members[] = {
    member("x", UGC_TYPE_INT, offsetof(Narrow, x)),
    member("extra", UGC_TYPE_STRING, offsetof(Narrow, extra), "keep", 8),
    member("y", UGC_TYPE_INT, offsetof(Narrow, y)),
    member("missing", UGC_TYPE_INT, offsetof(Narrow, missing), "42"),
};
ugc_dd_entry s_narrow = structure("Shape", UGC_TYPE_STRUCT, 0, sizeof(Narrow), s_narrow_members, 4);

TEST(UgcStream, UnknownMembersAndOtherTypesAreSkipped)
{
    // For the narrow reader, extra has the right name but the wrong type and nested is unknown.
    // Both have to be passed over in full, with nested's own p and q, or the 20 of y behind them
    // would not be found.
    Wide wide{10, 2.5, {7, 8}, 20};
    const Bytes bytes = write_top(&s_wide, &wide);
    TestIo t;
    t.begin_read(bytes);
    Narrow back{};
    ASSERT_EQ(ugc22_read_top(t.get(), &s_narrow, &back, nullptr), 0);
    EXPECT_EQ(back.x, 10);
    EXPECT_STREQ(back.extra, "keep");
    EXPECT_EQ(back.y, 20);
    EXPECT_EQ(back.missing, 42);
    // And the other way round: the narrow writer's extra members are skipped
    // by the wide reader, which keeps its defaults.
    Narrow narrow{1, "abc", 2, 3};
    const Bytes other = write_top(&s_narrow, &narrow);
    TestIo u;
    u.begin_read(other);
    Wide wide_back{};
    ASSERT_EQ(ugc22_read_top(u.get(), &s_wide, &wide_back, nullptr), 0);
    EXPECT_EQ(wide_back.x, 1);
    EXPECT_EQ(wide_back.y, 2);
    // The narrow stream holds no nested at all. The defaults are still filled in below the missing
    // structure, so p gets the -5 of the inner table.
    EXPECT_EQ(wide_back.nested.p, -5);
}

struct WithPointer {
    Inner* inner;
};
struct WithValue {
    Inner inner;
};
ugc_dd_entry s_pointer_members[] = {
    structure("inner", UGC_TYPE_STRUCT | UGC_DD_POINTER, 0, sizeof(Inner), s_inner, 2)};
ugc_dd_entry s_with_pointer = structure("Holder", UGC_TYPE_STRUCT, 0, sizeof(WithPointer), s_pointer_members, 1);
// Same structure name and same member name as in the pointer table; the one difference is that
// inner lies in the holder itself.
ugc_dd_entry s_value_members[] = {structure("inner", UGC_TYPE_STRUCT, 0, sizeof(Inner), s_inner, 2)};
ugc_dd_entry s_with_value = structure("Holder", UGC_TYPE_STRUCT, 0, sizeof(WithValue), s_value_members, 1);

TEST(UgcStream, NullPointerCodeNeedsAPointerMember)
{
    WithPointer holder{nullptr};
    const Bytes bytes = write_top(&s_with_pointer, &holder);
    EXPECT_NE(std::find(bytes.begin(), bytes.end(), UGC22C_NULL_PTR), bytes.end());
    {
        TestIo t;
        t.begin_read(bytes);
        // Starts from an address that is not null, so that the null found afterwards must have
        // been stored by the read. The address is not followed.
        WithPointer back{reinterpret_cast<Inner*>(&back)};
        EXPECT_EQ(ugc22_read_top(t.get(), &s_with_pointer, &back, nullptr), 0);
        EXPECT_EQ(back.inner, nullptr);
    }
    TestIo t;
    t.begin_read(bytes);
    WithValue back{};
    // A structure held by value has no way to be absent, so the null code cannot be stored and the
    // read ends with 26.
    EXPECT_EQ(ugc22_read_top(t.get(), &s_with_value, &back, nullptr), 26);
}

TEST(UgcStream, LinkedListIsItsFirstElementThenPointerCodesThenNull)
{
    ugc_test::everything_members(); // links the node table to itself
    ugc_dd_entry list = structure("List", UGC_TYPE_STRUCT | UGC_DD_POINTER, 0, sizeof(ugc_test::Node),
                                  ugc_test::s_node_members, 3);
    // Built from the last node to the first, because each one needs the address of its successor.
    ugc_test::Node third{3, ugc_test::copy_text("c"), nullptr};
    ugc_test::Node second{2, ugc_test::copy_text("b"), &third};
    ugc_test::Node first{1, ugc_test::copy_text("a"), &second};
    const Bytes bytes = write_top(&list, &first);
    // The three pointer codes are those of the list itself, of first.next and of second.next;
    // third.next gives the single null code.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), UGC22C_POINTER), 3);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), UGC22C_NULL_PTR), 1);
    // "next" is declared once; its value is the code alone each time.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), UGC22C_DECLARATOR), 4);
    TestIo t;
    t.begin_read(bytes);
    ugc_test::Node* back = nullptr;
    ASSERT_EQ(ugc22_read_top(t.get(), &list, &back, nullptr), 0);
    int32_t expected = 1;
    for (ugc_test::Node* n = back; n; ++expected) {
        EXPECT_EQ(n->value, expected);
        // Taken before the node is freed, since n->next must not be read afterwards. The reader
        // has allocated each node and its label separately, so both are freed, label first.
        ugc_test::Node* next = n->next;
        freemem(n->label);
        freemem(n);
        n = next;
    }
    // Counts from 1 and goes up once for each node, so 4 means that exactly three nodes came back.
    EXPECT_EQ(expected, 4);
    // The written nodes are local variables; only their labels were allocated and need freeing.
    freemem(first.label);
    freemem(second.label);
    freemem(third.label);
}

TEST(UgcStream, WrongStructureCodeIsRefusedWith100)
{
    // The run mode stays set for the process, so the test puts it to 0 at its end. The message is
    // looked for in the captured standard output.
    set_run_mode(3);
    Outer outer{{1, 2}, 3};
    const Bytes bytes = write_top(&s_outer, &outer);
    // A copy gets the pointer flag, so that s_outer stays as it is for the other tests. The stream
    // begins with the code of a structure held by value, while the reader now expects a pointer
    // code first.
    ugc_dd_entry as_pointer = s_outer;
    as_pointer.flags |= UGC_DD_POINTER;
    TestIo t;
    t.begin_read(bytes);
    Outer* back = nullptr;
    const std::string out =
        captured_stdout([&] { EXPECT_EQ(ugc22_read_top(t.get(), &as_pointer, &back, nullptr), 100); });
    EXPECT_NE(out.find("no UGC22C_POINTER"), std::string::npos) << out;
    set_run_mode(0);
}

int32_t s_global_value = 0;

TEST(UgcStream, GlobalsAreRefusedInFilesThatRefuseThem)
{
    set_run_mode(3);
    ugc_dd_entry members[] = {member("g", UGC_TYPE_INT | UGC_DD_GLOBAL, 0)};
    // The value of a global is found through this address and not through an offset into the
    // structure. That is why the structure passed in is a mere placeholder.
    members[0].fixed_address = &s_global_value;
    ugc_dd_entry holder = structure("Holder", UGC_TYPE_STRUCT, 0, sizeof(int32_t), members, 1);
    s_global_value = 5;
    int32_t unused = 0;
    const Bytes bytes = write_top(&holder, &unused);
    // Set to 0 between the write and the read, so that the 5 found afterwards can have come from
    // the stream alone.
    s_global_value = 0;
    {
        TestIo t;
        t.begin_read(bytes);
        ASSERT_EQ(ugc22_read_top(t.get(), &holder, &unused, nullptr), 0);
        EXPECT_EQ(s_global_value, 5);
    }
    s_global_value = 0;
    TestIo t(1417);
    // The same bytes were accepted a moment ago by a stream without this mark. It has to be set
    // before the read starts.
    t->refuses_globals = 1;
    t.begin_read(bytes);
    const std::string out =
        captured_stdout([&] { EXPECT_EQ(ugc22_read_top(t.get(), &holder, &unused, nullptr), 26); });
    EXPECT_NE(out.find("unauthorized UGC_GLOBAL g"), std::string::npos) << out;
    // The refusal comes before anything is stored: the read fails with 26 and the global still
    // holds its 0.
    EXPECT_EQ(s_global_value, 0);
    set_run_mode(0);
}

struct Chunks {
    const Bytes* bytes;
    size_t at;
    size_t block;
};

// Hands out the next bytes, at most the smallest of the block size, what is left and what the
// caller has room for, and moves on by that much. With blocks of 333, a source of 1000 bytes gives
// 333, 333, 333, 1 and then 0, which marks its end.
int32_t pull_chunk(void* source, uint8_t* buffer, int32_t max)
{
    auto* c = static_cast<Chunks*>(source);
    const size_t n = std::min({c->block, c->bytes->size() - c->at, static_cast<size_t>(max)});
    std::memcpy(buffer, c->bytes->data() + c->at, n);
    c->at += n;
    return static_cast<int32_t>(n);
}

TEST(UgcStream, ReadWindowRefillsFromASource)
{
    ugc_dd_entry* dictionary = ugc_test::everything_dictionary();
    ugc_test::Everything* e = ugc_test::make_everything();
    // The same structure 200 times over: the vector repeats one pointer, so e is freed once at the
    // end and not once for each entry.
    std::vector<ugc_test::Everything*> many(200, e);
    Bytes bytes;
    {
        TestIo t;
        t.begin_write();
        for (ugc_test::Everything* one : many)
            ASSERT_EQ(ugc22_write_top(t.get(), dictionary, one), 0);
        bytes = t.written();
    }
    // Makes sure that the data is many times larger than the refill margin, so that the window has
    // to be refilled while structures are being read.
    ASSERT_GT(bytes.size(), 8u * UGC22_REFILL_MARGIN);
    Chunks chunks{&bytes, 0, 333};
    TestIo t;
    ASSERT_EQ(ugc_io_read_source(t.get(), pull_chunk, &chunks), 0);
    for (size_t k = 0; k < many.size(); ++k) {
        ugc_test::Everything* back = nullptr;
        // All reads go on in one stream, each starting where the one before ended. A refill that
        // lost or repeated a byte would therefore show in this structure or in a later one.
        ASSERT_EQ(ugc22_read_top(t.get(), dictionary, &back, nullptr), 0) << k;
        EXPECT_EQ(ugc_test::compare_everything(*e, *back), "") << k;
        ugc_test::free_everything(back);
    }
    ugc_test::free_everything(e);
}

} // namespace

// The field-name table answers every id of a block it has made, named or
// empty, and nothing for a block no name has reached; a new chapter empties
// it.
TEST(UgcStream, FieldNamesKeepTheirIdsAcrossTheTableAndANewChapterEmptiesThem)
{
    TestIo t;
    // Page and block edges: a name landing on another id's entry shows here.
    const int32_t ids[] = {0, 1, 255, 256, 257, 4095, 4096, 4352, 300000, 409599};
    for (int32_t id : ids) {
        // The text is split at the bracket when it is stored: "f300000(1)" is found again as the
        // name "f300000" and the dims "(1)", as 300000 % 7 is 1.
        const std::string text = "f" + std::to_string(id) + "(" + std::to_string(id % 7) + ")";
        ASSERT_EQ(ugc_store_field_name(t.get(), id, text.c_str()), UGC_OK) << id;
    }
    // A second pass after all names are stored, so that a later name written over an earlier one
    // is noticed.
    for (int32_t id : ids) {
        const ugc_field_name_entry* entry = ugc_field_name_of(t.get(), id, 0);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(std::string(entry->name), "f" + std::to_string(id));
        EXPECT_EQ(std::string(entry->dims), "(" + std::to_string(id % 7) + ")");
    }
    // The highest id is also the last one the table can hold; 409600 is refused both for looking
    // up and for storing.
    EXPECT_EQ(t->highest_id, 409599);

    struct Look {
        int32_t id;
        bool answered; // an (empty) entry, else none
    };
    const Look looks[] = {
        {2, true},       // beside a name
        {1000, true},    // a block that holds names, on a page none reached
        {4096 + 3000, true},
        {8192, false},   // a block no name reached
        {409600, false}, // past the table
        {-1, false},
    };
    for (const Look& look : looks) {
        // Not const, unlike above, since the loop stores a parent in the entry to see whether a
        // second look finds the same one.
        ugc_field_name_entry* entry = ugc_field_name_of(t.get(), look.id, 0);
        ASSERT_EQ(entry != nullptr, look.answered) << look.id;
        if (!entry)
            continue;
        EXPECT_EQ(entry->name[0], 0) << look.id;
        EXPECT_EQ(entry->dims[0], 0) << look.id;
        EXPECT_EQ(entry->entry, nullptr) << look.id;
        // What a reader caches in an empty entry stays in it.
        entry->parent = &s_row;
        EXPECT_EQ(ugc_field_name_of(t.get(), look.id, 0)->parent, &s_row) << look.id;
    }
    EXPECT_NE(ugc_store_field_name(t.get(), 409600, "past"), UGC_OK);

    ugc_io_begin_chapter(t.get());
    EXPECT_EQ(t->highest_id, 0);
    // Beginning a chapter clears the entries but keeps the blocks already made, so these ids still
    // get an answer, now an empty one. 1000 is among them because a parent was put there above,
    // and that has to be gone as well.
    for (int32_t id : {0, 256, 1000, 4352, 409599}) {
        const ugc_field_name_entry* entry = ugc_field_name_of(t.get(), id, 0);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(entry->name[0], 0) << id;
        EXPECT_EQ(entry->parent, nullptr) << id;
    }
    // The block that no name had reached before the new chapter has not been made by it either.
    EXPECT_EQ(ugc_field_name_of(t.get(), 8192, 0), nullptr);
}
