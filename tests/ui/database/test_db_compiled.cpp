// Compiled database files: the buffer's items, the exact bytes of key
// records, what is read back, and the refusals of damaged files.
#include "compiled_fixture.h"

#include "ui/database/db_value_access.h"
#include "ui/database/ui_msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {




// Pins the compiled record format from both sides. The helpers be32, be16, text and cat spell out
// bytes by hand, so expected and damaged files do not depend on the writer under test, while wide
// and wide_array copy values out of the database for comparison. The database tests copy the
// fixture's class key, change a few attributes and send the key through compile and read_back. A
// top record opens with version, signature and a count before its class id; a nested record has
// its signature directly followed by the class id. In full mode both go on with name, keyclass,
// index, attribute entries and subkeys.
Bytes be32(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<unsigned char>(bits >> 24), static_cast<unsigned char>(bits >> 16),
            static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)};
}

// Keeps the low 16 bits, high byte first: 0x7FFF gives 7F FF, and higher bits are dropped by the
// casts.
Bytes be16(int32_t value)
{
    return {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

// The closing NUL is part of the stored item, so text("ok") is three bytes and text("") is a
// single zero byte.
Bytes text(const char* value)
{
    Bytes bytes(value, value + std::strlen(value));
    bytes.push_back(0);
    return bytes;
}

// Taking Bytes parts lets a bare braced list such as {0x01, 0xC7} stand between helper calls;
// parts are joined in order with nothing between them.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Copies the text, so the result outlives later changes to the key. The attribute must hold a
// text: building a string from a null pointer is undefined.
std::u16string wide(db_handle key, int32_t attribute)
{
    return static_cast<const char16_t*>(_ui_attr_retrieve_ptr(key, attribute));
}

// Copies each element in order; a count of zero or less gives an empty vector, since the loop does
// not run.
std::vector<std::u16string> wide_array(db_handle key, int32_t attribute)
{
    char16_t** elements = nullptr;
    const int count = _ui_attr_retrieve(key, attribute, &elements);
    std::vector<std::u16string> all;
    for (int i = 0; i < count; ++i)
        all.emplace_back(elements[i]);
    return all;
}

} // namespace

TEST(XdrBuffer, ItemsAreBigEndianWithoutPaddingAndFailuresKeepTheCursor)
{
    unsigned char memory[32] = {};
    xdrbuf* buffer = nullptr;
    ASSERT_EQ(xdrbuf_create_writer(memory, sizeof memory, &buffer), 1);
    EXPECT_EQ(xdrbuf_put_int(buffer, 0x0F3A71), 1);
    // Wider arguments lose their high bits: 0x123456 is stored as 34 56, and 0x1FF below as FF.
    EXPECT_EQ(xdrbuf_put_short(buffer, 0x123456), 1);
    EXPECT_EQ(xdrbuf_put_char(buffer, 0x1FF), 1);
    EXPECT_EQ(xdrbuf_put_double(buffer, 1.0), 1);
    // A null text is stored as the empty text, one NUL, which is why a lone zero stands before 'a'
    // in the expected bytes.
    EXPECT_EQ(xdrbuf_put_string(buffer, nullptr), 1);
    EXPECT_EQ(xdrbuf_put_string(buffer, "ab"), 1);
    // The items take 4 + 2 + 1 + 8 + 1 + 3 = 19 bytes, which leaves 13 of the 32 for the refusals
    // below.
    const Bytes want = {0x00, 0x0F, 0x3A, 0x71, 0x34, 0x56, 0xFF, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 0};
    EXPECT_EQ(Bytes(memory, memory + want.size()), want);
    EXPECT_EQ(xdrbuf_put_string(buffer, "0123456789abc"), 0); // 14 bytes in 13 left
    // Fits only because the refused text left the cursor at 19: the double ends at 27 and the int
    // at 31, so the next int would need 35 of 32 bytes.
    EXPECT_EQ(xdrbuf_put_double(buffer, 2.0), 1);
    EXPECT_EQ(xdrbuf_put_int(buffer, 7), 1);
    EXPECT_EQ(xdrbuf_put_int(buffer, 8), 0);
    int32_t used = 0;
    EXPECT_EQ(xdrbuf_close(&buffer, &used), 1);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(used, 31);
    // The first close set the pointer to null, and closing again reports 0.
    EXPECT_EQ(xdrbuf_close(&buffer, &used), 0);

    ASSERT_EQ(xdrbuf_create_reader(memory, 19, &buffer), 1);
    int32_t integer = 0;
    uint16_t shorter = 0;
    uint8_t byte = 0;
    double real = 0;
    char* string = nullptr;
    EXPECT_EQ(xdrbuf_get_int(buffer, &integer), 1);
    EXPECT_EQ(integer, 0x0F3A71);
    EXPECT_EQ(xdrbuf_get_short(buffer, &shorter), 1);
    EXPECT_EQ(shorter, 0x3456);
    EXPECT_EQ(xdrbuf_get_char(buffer, &byte), 1);
    EXPECT_EQ(byte, 0xFF);
    EXPECT_EQ(xdrbuf_get_double(buffer, &real), 1);
    EXPECT_EQ(real, 1.0);
    EXPECT_EQ(xdrbuf_close(&buffer, nullptr), 1);

    // A text without its NUL before the end is refused, cursor unmoved.
    ASSERT_EQ(xdrbuf_create_reader(memory + 16, 2, &buffer), 1);
    // Offset 16 is where "ab" begins; a size of two leaves its NUL outside the buffer.
    EXPECT_EQ(xdrbuf_get_string(buffer, 1, &string), 0);
    EXPECT_EQ(buffer->cursor, memory + 16);
    EXPECT_EQ(xdrbuf_close(&buffer, nullptr), 1);

    // One bad argument per row: no memory, zero size, negative size, and nowhere to put the
    // buffer.
    const struct {
        void* memory;
        int32_t size;
        xdrbuf** out;
    } refused[] = {{nullptr, 4, &buffer}, {memory, 0, &buffer}, {memory, -1, &buffer}, {memory, 4, nullptr}};
    for (const auto& c : refused)
        EXPECT_EQ(xdrbuf_open(c.memory, c.size, XDRBUF_READ, c.out), 0);
}

TEST_F(CompiledTest, AMessageReferenceLabelIsStoredAsItsHandle)
{
    const db_handle key = instance(ui, "ok");
    ASSERT_EQ(_ui_attr_modify_str(key, 2, ui_fakes::encode_pointer(0x1234)), 0);
    // The changed label makes the single attribute entry. It goes under the id 0x01C7 with a
    // four-byte handle in place of a text, and the last zero is the subkey count.
    const Bytes want = cat({be32(29), be32(998001), be32(0), be32(TEST_CLASS_ID), text("ok"), be16(keyclass),
                            be32(db_key_index(key)), be32(1), {0x01, 0xC7}, be32(0x1234), be32(0)});
    EXPECT_EQ(compile(key), want);

    int result = 0;
    const db_handle read = read_back(want, &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(ui_fakes::decode_pointer(static_cast<const char16_t*>(_ui_attr_retrieve_ptr(read, 2))), 0x1234);
    // The file names its key "ok", but the top key handed to the reader keeps the name it was
    // created with.
    EXPECT_STREQ(db_key_name(read), "read");
}

TEST_F(CompiledTest, AKeyEqualToItsClassWritesNoEntriesAndReadsTheClassValues)
{
    // The class must change before the instance is made: the copy then carries the same value, and
    // no difference is left to write.
    ASSERT_EQ(_ui_attr_modify_str(class_key, 1, "class.png"), 0);
    const db_handle key = instance(ui, "same");
    const Bytes bytes = compile(key);
    const Bytes tail = cat({be32(0), be32(0)}); // no entries, no subkeys
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - 8, bytes.end()), tail);

    int result = 0;
    const db_handle read = read_back(bytes, &result);
    ASSERT_EQ(result, 1);
    // None of these values is in the bytes. The reader has to take them from the class key it
    // finds through the class id.
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(read, 1)), "class.png");
    EXPECT_EQ(_ui_attr_retrieve_double(read, 120), 0.5);
    EXPECT_EQ(_ui_attr_retrieve_int(read, 82), -1);
}

TEST_F(CompiledTest, HandleZeroReadsBackAsTheEmptyText)
{
    const db_handle key = instance(ui, "k");
    ASSERT_EQ(_ui_attr_modify_str(key, 2, u"before"), 0);
    // Just the entry's value, without the attribute id, because the id is passed to the reading
    // function as an argument. The earlier text u"before" shows that handle zero replaces the
    // value and does not leave it alone.
    const Bytes zero = be32(0);
    unsigned char memory[4];
    std::memcpy(memory, zero.data(), 4);
    xdrbuf* buffer = nullptr;
    ASSERT_EQ(xdrbuf_create_reader(memory, 4, &buffer), 1);
    EXPECT_EQ(db_read_attr_information_from_file(buffer, DB_ATTR_LABEL_MSG_ID, key, class_key, 1, 0), 1);
    xdrbuf_close(&buffer, nullptr);
    EXPECT_EQ(wide(key, 2), u"");
}

TEST_F(CompiledTest, AMixedLabelsArrayIsStoredTwiceAndReadsBackWhole)
{
    const db_handle key = instance(ui, "list");
    const char16_t* reference = ui_fakes::encode_pointer(77);
    const std::u16string middle = reference;
    const char16_t* labels[] = {u"one", middle.c_str(), u"three"};
    ASSERT_EQ(_ui_attr_modify(key, 68, labels, 3), 0);
    // Two is the number of entries this one attribute needs, one for its texts and one for its
    // handles, so the count for the whole key is also 2.
    EXPECT_EQ(db_is_diff_attr(68, key, class_key), 2);
    EXPECT_EQ(db_count_diff_attr_in_key(key, class_key), 2);
    const Bytes bytes = compile(key);
    // Both entries keep all three positions. The text entry has an empty text where the reference
    // stands, and the handle entry has 0 where a plain text stands: (one, "", three) and (0, 77,
    // 0). The reader merges them by index, so neither may drop its placeholders.
    const Bytes entries = cat({be32(2), {0x00, 0x44}, be32(3), text("one"), text(""), text("three"), {0x01, 0xC9},
                               be32(3), be32(0), be32(77), be32(0), be32(0)});
    ASSERT_GE(bytes.size(), entries.size());
    EXPECT_EQ(Bytes(bytes.end() - static_cast<long>(entries.size()), bytes.end()), entries);

    int result = 0;
    const db_handle read = read_back(bytes, &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(wide_array(read, 68), (std::vector<std::u16string>{u"one", middle, u"three"}));
}

TEST_F(CompiledTest, ResourceHintsAreNeverWritten)
{
    const db_handle key = instance(ui, "hinted");
    const char* hints[] = {"wide"};
    ASSERT_EQ(_ui_attr_modify(key, 95, hints, 1), 0);
    // The hint does differ from the class here, so the zero comes from the attribute being left
    // out, not from equal values.
    EXPECT_EQ(db_is_diff_attr(95, key, class_key), 0);
    EXPECT_EQ(db_count_diff_attr_in_key(key, class_key), 0);
}

TEST_F(CompiledTest, AStructureOnlyTopKeyHasNoAttributeCount)
{
    const db_handle key = instance(ui, "top");
    // A difference from the class, so that an attribute entry would exist to be written in full
    // mode.
    ASSERT_EQ(_ui_attr_modify_str(key, 1, "own.png"), 0);
    const db_handle child = instance(key, "child");
    ASSERT_NE(child, DB_HANDLE_ERROR);
    const Bytes bytes = compile(key, 1);
    // After the index comes the subkey count 1 and at once the child's signature. An attribute
    // count would also be 1 here, so it is the signature behind it that proves the field is
    // absent.
    const Bytes head = cat({be32(29), be32(998001), be32(0), be32(TEST_CLASS_ID), text("top"), be16(keyclass),
                            be32(db_key_index(key)), be32(1), be32(998001)});
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);

    int result = 0;
    const db_handle read = read_back(bytes, &result, 1);
    ASSERT_EQ(result, 1);
    EXPECT_STREQ(db_key_name(db_first_subkey(read)), "child");
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(read, 1)), ""); // not read: cleared
}

TEST_F(CompiledTest, AnOlderVersionIsRefusedBeforeTheSignatureForTheUser)
{
    int result = 0;
    // Clears any earlier message, so the text compared below must come from this read.
    uimsg_clear_last_error();
    // The second int is not the signature 998001 either, so the file is wrong in two ways and the
    // message shows which check comes first.
    read_back(cat({be32(28), be32(0)}), &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(uimsg_get_last_error(), "Wrong compiled resource version 28 - file version 29 - Abort loading");

    // A program expecting 28 takes the same file as far as its signature.
    EXPECT_EQ(db_set_compiled_file_version(28), 29);
    EXPECT_EQ(db_get_compiled_file_version(), 28);
    testing::internal::CaptureStderr();
    read_back(cat({be32(28), be32(0)}), &result);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("signature error"), std::string::npos);
    // Puts 29 back, and the returned 28 confirms that the lower version was in force during the
    // read.
    EXPECT_EQ(db_set_compiled_file_version(29), 28);
}

TEST_F(CompiledTest, DamagedRecordsAreRefusedWithTheirReport)
{
    struct Case {
        Bytes bytes;
        const char* want; // the error printed, or "" for none
    };
    // Each case is sound up to one field: the signature, class id 42 in place of 5, keyclass
    // 0x7FFF, then oversized counts for the subkeys, the int after the top signature, and the
    // elements of array attribute 68.
    const Case cases[] = {
        {cat({be32(29), be32(998002)}), "db_read_key_information_from_file: signature error"},
        {cat({be32(29), be32(998001), be32(0), be32(42), text("x"), be16(keyclass), be32(0), be32(0), be32(0)}),
         "db_read_key_information_from_file: class_id error"},
        {cat({be32(29), be32(998001), be32(0), be32(TEST_CLASS_ID), text("x"), be16(0x7FFF), be32(0)}),
         "db_read_key_information_from_file: DBValue information"},
        // Counts far beyond the bytes left: refused before anything is made.
        {cat({be32(29), be32(998001), be32(0), be32(TEST_CLASS_ID), text("x"), be16(keyclass), be32(0), be32(0),
              be32(0x7FFFFFFF)}),
         ""},
        {cat({be32(29), be32(998001), be32(0x7FFFFFFF)}), ""},
        {cat({be32(29), be32(998001), be32(0), be32(TEST_CLASS_ID), text("x"), be16(keyclass), be32(0), be32(1),
              {0x00, 0x44}, be32(0x7FFFFFFF)}),
         ""},
    };
    for (const Case& c : cases) {
        int result = 1;
        testing::internal::CaptureStderr();
        const db_handle key = read_back(c.bytes, &result);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        // An empty want asks for a silent refusal, so the output is searched for any error line
        // instead of a given one.
        if (c.want[0] != 0)
            EXPECT_NE(printed.find(c.want), std::string::npos) << printed;
        else
            EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
        // A refused read still leaves its key behind, which must remain whole enough to delete.
        EXPECT_EQ(db_del_key(key), 1);
    }
}

TEST_F(CompiledTest, NestingBeyondTheLimitIsRefused)
{
    // Builds a chain with one subkey per level. The top record announces one child, and level <
    // depth makes the last record announce none, so the bytes are well formed at any depth from 1
    // up and only the nesting can cause a refusal.
    const auto nested = [&](int depth) {
        Bytes bytes = cat({be32(29), be32(998001), be32(0), be32(TEST_CLASS_ID), text("top"), be16(keyclass), be32(0),
                           be32(0), be32(1)});
        for (int level = 1; level <= depth; ++level) {
            const Bytes record = cat({be32(998001), be32(TEST_CLASS_ID), text("k"), be16(keyclass), be32(0), be32(0),
                                      be32(level < depth ? 1 : 0)});
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        return bytes;
    };
    int result = 0;
    // The limit counts levels below the top key: exactly DB_COMPILED_MAX_DEPTH nested records are
    // still accepted.
    db_del_key(read_back(nested(DB_COMPILED_MAX_DEPTH), &result));
    EXPECT_EQ(result, 1);
    db_del_key(read_back(nested(2000), &result));
    EXPECT_EQ(result, 0);
}

TEST_F(CompiledTest, EveryPrefixOfAFileFailsAndItsPartialTreeDeletes)
{
    const db_handle key = instance(ui, "top");
    ASSERT_EQ(_ui_attr_modify_str(key, 2, u"Label"), 0);
    // A plain text beside a reference makes this array take two entries, so the cuts below also
    // fall between and inside both.
    const char16_t* labels[] = {u"a", ui_fakes::encode_pointer(3)};
    const std::u16string second = labels[1];
    // Points the array at the local copy, so it no longer relies on the storage encode_pointer
    // returned.
    labels[1] = second.c_str();
    const db_handle child = instance(key, "child");
    ASSERT_EQ(_ui_attr_modify(child, 68, labels, 2), 0);
    const double values[] = {1.5, -2.0};
    ASSERT_EQ(_ui_attr_modify(child, 121, values, 2), 0);
    ASSERT_EQ(_ui_attr_modify_str(child, 1, "image"), 0);
    const Bytes bytes = compile(key);
    ASSERT_FALSE(bytes.empty());
    // Stops one byte short of the whole file. The last item is the child's subkey count, so even
    // the longest prefix lacks part of a required item.
    for (size_t size = 1; size < bytes.size(); ++size) {
        int result = 1;
        testing::internal::CaptureStderr();
        // Sizes advance by one byte, so cuts land inside ints, texts and doubles as well as
        // between them, at the top key and in its child.
        const db_handle read = read_back(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)), &result);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << size;
        EXPECT_EQ(db_del_key(read), 1);
    }
}

TEST_F(CompiledTest, ATooSmallWriteBufferFailsAfterTheItemsThatFit)
{
    const db_handle key = instance(ui, "top");
    ASSERT_EQ(_ui_attr_modify_str(key, 2, u"A label of some length"), 0);
    instance(key, "child");
    // The complete output is the reference: each short buffer must hold exactly its beginning.
    const Bytes full = compile(key);
    for (size_t size = 1; size < full.size(); ++size) {
        std::vector<unsigned char> memory(size);
        xdrbuf* buffer = nullptr;
        ASSERT_EQ(xdrbuf_create_writer(memory.data(), static_cast<int32_t>(size), &buffer), 1);
        EXPECT_EQ(db_write_key_information_to_file(key, buffer, 1, 0, nullptr), 0);
        int32_t used = 0;
        xdrbuf_close(&buffer, &used);
        ASSERT_LE(static_cast<size_t>(used), size);
        // The longest item is the label, 22 characters and a NUL, so whatever did not fit needed
        // at most 23 bytes. Since used plus that item exceeds size, used + 23 must too.
        EXPECT_GT(static_cast<size_t>(used) + 23, size) << "items stop at the first that does not fit";
        // The buffer itself would still take a smaller item after a refusal, so the writer has to
        // stop at the first failure; otherwise later items would follow the gap and break this
        // match.
        EXPECT_EQ(Bytes(memory.begin(), memory.begin() + used), Bytes(full.begin(), full.begin() + used));
    }
}

TEST_F(CompiledTest, TranslationFixUpHandsEachVisibleWideTextOverOnce)
{
    const db_handle key = instance(ui, "k");
    ASSERT_EQ(_ui_attr_modify_str(key, 2, u"source"), 0);
    ASSERT_EQ(_ui_attr_modify_str(key, 124, u"hidden"), 0);
    const char16_t* items[] = {u"x", u"y"};
    ASSERT_EQ(_ui_attr_modify(key, 41, items, 2), 0);
    const Bytes bytes = compile(key);
    // Set after compiling, so the file holds the source texts and the replacements can come only
    // from the read.
    ui_fakes::state().translations[u"source"] = u"translated";
    ui_fakes::state().translations[u"y"] = u"why";
    ui_fakes::state().keep_source_labels = 1;
    int result = 0;
    const db_handle read = read_back(bytes, &result);
    ASSERT_EQ(result, 1);
    std::vector<std::string> calls = ui_fakes::state().translated;
    // Sorting makes the check independent of the order of the calls. The entry for 25 precedes the
    // one for 2 because '5' sorts before ':'.
    std::sort(calls.begin(), calls.end());
    // Label, HelpText (scalars), ItemHelpText per element, and the empty
    // Labels array has no elements; _Hidden is never translated.
    EXPECT_EQ(calls, (std::vector<std::string>{"read:25:none:0", "read:2:none:0", "read:41:key:0", "read:41:key:1"}));
    EXPECT_EQ(wide(read, 2), u"translated");
    EXPECT_EQ(wide(read, 124), u"hidden");
    // "x" has no translation and stays as it was, while its neighbour is replaced in place.
    EXPECT_EQ(wide_array(read, 41), (std::vector<std::u16string>{u"x", u"why"}));
    EXPECT_EQ(ui_fakes::state().tagged, (std::vector<std::u16string>{u"source"}));
}

TEST_F(CompiledTest, AFileTheReaderTakesIsWrittenBackAndReadsBackTheSame)
{
    // Found by fuzzing: the reader took it whole, the writer failed without
    // a word for the tree it built.
    static const unsigned char found[] = {
        0x00, 0x00, 0x00, 0x1d, 0x00, 0x0f, 0x3a, 0x71, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x6c, 0x69,
        0x73, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x44, 0x00, 0x00, 0x00,
        0x03, 0x6f, 0x3b, 0x6e, 0x68, 0x2d, 0x40, 0x00, 0x01, 0x72, 0x65, 0x74, 0x00, 0x01, 0x00, 0x02, 0x27, 0x65,
        0x65, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x6f, 0x3b, 0x6e, 0x68,
        0x2d, 0x00, 0x5d, 0x01, 0x72, 0x65, 0x74, 0x00, 0x65, 0x65, 0x04, 0x00, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
        0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0xc7};
    static_assert(sizeof found == 125);
    int result = 0;
    testing::internal::CaptureStderr();
    const db_handle read = read_back(Bytes(std::begin(found), std::end(found)), &result);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (result == 0) {
        // Refusing what cannot be rebuilt faithfully is sound too.
        EXPECT_FALSE(printed.empty());
        return;
    }
    // The input itself is not compared, since a file may be accepted without being what the writer
    // would produce. What must hold is that the writer's own output is stable: reading it and
    // writing again gives the same bytes.
    const Bytes written = compile(read);
    ASSERT_FALSE(written.empty());
    const db_handle again = read_back(written, &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(compile(again), written);
}
