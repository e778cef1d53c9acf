// Enciphered chapters: the stored layout (clear compressor prefix, whole
// groups enciphered, a scrambled tail), kinds 3 and 4 with and without
// format bit 0x80 read back through the key table written as "FeatRefData"
// and read at open, a missing key, a missing table key, and copies.
#include "coretools/ugc/ugc_crypto.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_chapter_ops.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_keys.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_transcode.h"
#include "platform/plat_registry.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_dict.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ugc_test::BANNER;
using ugc_test::Container;
using ugc_test::toc_table;

// The file kind the tests give a container that is to keep a key table. It is set on the written
// file and passed again when the file is opened.
constexpr int32_t PART_KIND = 1;

// A container without chapters: the header line, the banner, a table of contents with no entries
// and the end mark. Each test writes its own chapters into it.
std::string cipher_file_bytes()
{
    return "#UGC:1 PART 1885 1269 0 0 0 0\n" + BANNER + toc_table(2, 12, 80, {}) + "#END_OF_UGC\n";
}

int32_t write_chapter(ugc_file* file, const char16_t* tag, const std::string& data, int32_t flags)
{
    return ugc_write_binary_tag_low(file, tag, data.data(), static_cast<int32_t>(data.size()), 0, flags, nullptr);
}

// A failed read returns "<failed>" and not an empty string, so that it cannot pass for an empty
// chapter. The default room of 2,097,152 bytes exceeds the largest chapter written here.
std::string read_chapter_back(ugc_file* file, const char16_t* tag, size_t room = 1 << 21)
{
    std::string out(room, '\0');
    int32_t got = ugc_read_binary_tag_low(file, tag, out.data(), static_cast<int32_t>(out.size()), 0, nullptr);
    out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return got < 0 ? "<failed>" : out;
}

// The stored bytes of a chapter after its name line.
std::string stored_stream(const Container& c, const char16_t* tag)
{
    const ugc_toc_entry* entry = ugc_toc_find(c.file, tag);
    if (!entry)
        return "<none>";
    // The name line is two bytes longer than the tag, so "Noise" takes 7 bytes. The entry's byte
    // count includes this line, which is why it is subtracted again below.
    size_t name_line = ugc_narrow(tag).size() + 2;
    // The entry's offset counts from the banner and not from the start of the file.
    size_t at = static_cast<size_t>(entry->offset + c.file->banner_position) + name_line;
    return c.bytes().substr(at, static_cast<size_t>(entry->bytes) - name_line);
}

std::string sample_text(size_t size)
{
    std::string text;
    for (int32_t i = 0; text.size() < size; i++)
        text += "line " + std::to_string(i) + " of an enciphered chapter\n";
    text.resize(size);
    return text;
}

std::string noise(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t seed = 99;
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        // The byte is taken from bits 23 to 30 of the seed. The low bits of such a generator
        // repeat after short periods and would let the data compress.
        byte = static_cast<char>(seed >> 23);
    }
    return bytes;
}

// Runs body in a child whose registry holds the table key (or none); the
// child's failed checks fail the test.
template<typename Body>
void in_child_with_table_key(bool with_key, Body body)
{
    const ForkResult result = run_in_child([&] {
        ScratchDir registry;
        // Both variables are set before the first registry call, so the key is written to and
        // looked up in the scratch directory.
        setenv("KVX_REGISTRY_DIR", registry.path().c_str(), 1);
        setenv("KVX_REGISTRY_MACHINE_DIR", (registry / "machine").c_str(), 1);
        if (with_key) {
            uint8_t value[UGC_TABLE_KEY_BYTES];
            // The key value is the same on every call, so a file written in one child can be read
            // in another. One test below relies on this.
            for (int i = 0; i < UGC_TABLE_KEY_BYTES; ++i)
                value[i] = static_cast<uint8_t>(7 * i + 1);
            PlatHKey key = nullptr;
            if (plat_reg_create_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, UGC_TABLE_KEY_PATH, 0, nullptr, 0,
                                         PLAT_KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0 ||
                plat_reg_set_value_ex_a(key, UGC_TABLE_KEY_VALUE, 0, PLAT_REG_BINARY, value, sizeof value) != 0)
                return 2;
            plat_reg_close_key(key);
        }
        body();
        // Failures recorded in the child stay in its memory, so they travel back as exit code 1; a
        // registry that could not be set up gives 2. An ASSERT in body merely leaves body, and
        // this line still sees it.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

TEST(UgcCrypto, TheStoredStreamKeepsOnlyThePrefixAndTheTailUnenciphered)
{
    Container c(cipher_file_bytes());
    // 37 bytes are one group of 32 and a tail of 5. The group is enciphered, while each tail byte
    // is combined with the scramble mask by exclusive or, as the loop over bytes 32 to 36 checks.
    const std::string text(37, 'x');
    ASSERT_EQ(write_chapter(c.file, u"Plain", text, UGC_TAG_ENCIPHER), 0);
    const ugc_toc_entry* entry = ugc_toc_find(c.file, u"Plain");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->format, UGC_FMT_CIPHER | UGC_FMT_RAW);
    EXPECT_EQ(entry->ratio, -1);
    EXPECT_EQ(entry->datlen, 37);
    std::string stored = stored_stream(c, u"Plain");
    ASSERT_EQ(stored.size(), 37u) << "enciphering keeps the length";
    EXPECT_EQ(stored.find("xxxx"), std::string::npos);
    for (size_t i = 32; i < 37; i++)
        EXPECT_EQ(static_cast<unsigned char>(stored[i]), 'x' ^ UGC_SCRAMBLE_MASK) << i;

    const std::string long_text = sample_text(300000);
    ASSERT_EQ(write_chapter(c.file, u"Packed", long_text, UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS), 0);
    entry = ugc_toc_find(c.file, u"Packed");
    EXPECT_EQ(entry->format, UGC_FMT_LZW_CIPHER | UGC_FMT_RAW);
    // A compressed chapter records a real ratio, where one stored without compression has -1.
    EXPECT_GT(entry->ratio, 1);
    stored = stored_stream(c, u"Packed");
    EXPECT_EQ(stored.substr(0, 3), "\x1F\x9D\x10") << "the compressor's prefix is in the clear";
    EXPECT_EQ(c.bytes().find("of an enciphered chapter"), std::string::npos);

    // A first block that does not compress leaves the chapter enciphered
    // as it is.
    const std::string random = noise(50000);
    ASSERT_EQ(write_chapter(c.file, u"Noise", random, UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS), 0);
    entry = ugc_toc_find(c.file, u"Noise");
    EXPECT_EQ(entry->format, UGC_FMT_CIPHER | UGC_FMT_RAW);
    EXPECT_EQ(entry->ratio, -1);
    // The 7 bytes are the name line: "Noise" and two more characters. The data itself keeps its
    // 50,000 bytes, which shows that the compressor's attempt left no trace.
    EXPECT_EQ(entry->bytes, 50000 + 7);

    // The keys are in the file's table; the chapters read back.
    ASSERT_NE(c.file->keys, nullptr);
    // Three enciphered chapters were written, and each has its own entry in the key table.
    EXPECT_EQ(c.file->keys->count, 3);
    EXPECT_EQ(read_chapter_back(c.file, u"Plain"), text);
    EXPECT_TRUE(read_chapter_back(c.file, u"Packed") == long_text);
    EXPECT_TRUE(read_chapter_back(c.file, u"Noise") == random);
}

// With no data there is neither a group to encipher nor a tail to scramble, and a compressor has
// no first block to judge. All three ways of writing must still leave an entry that reads as empty
// and not as failed.
TEST(UgcCrypto, AnEmptyEncipheredChapterIsWrittenAndReadsBackEmpty)
{
    Container c(cipher_file_bytes());
    for (int32_t flags : {static_cast<int32_t>(UGC_TAG_ENCIPHER), UGC_TAG_ENCIPHER | UGC_TAG_CIPHER_0X80,
                          UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS}) {
        ASSERT_EQ(write_chapter(c.file, u"Empty", "", flags), 0) << flags;
        const ugc_toc_entry* entry = ugc_toc_find(c.file, u"Empty");
        ASSERT_NE(entry, nullptr) << flags;
        EXPECT_EQ(entry->datlen, 0) << flags;
        EXPECT_EQ(read_chapter_back(c.file, u"Empty"), "") << flags;
    }
}

TEST(UgcCrypto, WithBit0x80IncompleteGroupsWaitForTheNextBlock)
{
    Container scratch(cipher_file_bytes());
    ugc_file* file = scratch.file;
    ASSERT_EQ(ugc_crypto_start(file, u"Chapter", TWOFISH_DIR_ENCRYPT, 1, 1), 0);
    int64_t offset = 0;
    const std::string prefix(4, 'p');
    // The first four bytes go out as the prefix and do not count towards the groups: the 0x20000
    // bytes after them leave nothing over.
    ASSERT_EQ(ugc_crypto_write(file, reinterpret_cast<const unsigned char*>(prefix.data()), 4, &offset), 0);
    EXPECT_EQ(offset, 4);
    struct Step {
        int32_t length;
        int32_t leftover;
    };
    // The groups here are 16 bytes long. 0x20000 is a multiple of 16, 0x20001 leaves one byte
    // waiting, the next 15 complete that group, and a last single byte waits again.
    const Step steps[] = {{0x20000, 0}, {0x20001, 1}, {15, 0}, {1, 1}};
    for (const Step& step : steps) {
        std::string bytes(static_cast<size_t>(step.length), 'c');
        ASSERT_EQ(ugc_crypto_write(file, reinterpret_cast<const unsigned char*>(bytes.data()), step.length, &offset),
                  0);
        EXPECT_EQ(file->compress->leftover_count, step.leftover) << step.length;
    }
    // No further block can complete the last group, so the finish writes the waiting byte. The
    // offset then equals the sum of all lengths, because enciphering adds nothing.
    ASSERT_EQ(ugc_crypto_finish(file, &offset), 0);
    EXPECT_EQ(offset, 4 + 0x20000 + 0x20001 + 15 + 1);
    EXPECT_EQ(file->compress->leftover_count, 0);
    ugc_crypto_end(file);
    EXPECT_EQ(file->compress, nullptr);

    Container c(cipher_file_bytes());

    // Chapters with the bit read back like those without it.
    const std::string text = sample_text(0x20000 + 1);
    for (int32_t flags : {UGC_TAG_ENCIPHER | UGC_TAG_CIPHER_0X80,
                          UGC_TAG_ENCIPHER | UGC_TAG_CIPHER_0X80 | UGC_TAG_COMPRESS}) {
        ASSERT_EQ(write_chapter(c.file, u"Whole", text, flags), 0);
        // The write flag shows in the entry as this format bit. Reading passes no flags, so the
        // entry is what tells the reader how the groups were formed.
        EXPECT_TRUE(ugc_toc_find(c.file, u"Whole")->format & UGC_FMT_TAG_0X200);
        EXPECT_TRUE(read_chapter_back(c.file, u"Whole") == text) << flags;
    }
}

TEST(UgcCrypto, AChapterWithoutItsKeyIsMissing)
{
    Container c(cipher_file_bytes());
    ASSERT_EQ(write_chapter(c.file, u"Secret", "plain words", UGC_TAG_ENCIPHER), 0);
    EXPECT_EQ(c.bytes().find("plain words"), std::string::npos);
    // The container is opened afresh. Its key table was never written to a chapter, so the key
    // held in memory is gone while the enciphered chapter is still there.
    c.open();
    int32_t answer = 0;
    // The begin must fail with a note and also end the chapter, so the file is left ready for
    // another read.
    std::string notes = ugc_test_notes([&] { answer = ugc_tagstruct_begin_read(c.file, u"Secret", nullptr, nullptr, 1); });
    EXPECT_EQ(answer, UGC_CORRUPT);
    EXPECT_NE(notes.find("Secret missing"), std::string::npos) << notes;
    EXPECT_EQ(c.file->remaining, -1) << "the chapter was ended";
    EXPECT_EQ(read_chapter_back(c.file, u"Secret"), "<failed>");
}

// The key table goes into "FeatRefData" (enciphered with the table key)
// and comes back at open, through which kinds 3 and 4, typed structures
// included, read back.
TEST(UgcCrypto, TheKeyTableIsWrittenAndReadAsItsChapter)
{
    in_child_with_table_key(true, [] {
        Container c(cipher_file_bytes());
        // The table is written just for model files, so the kind has to be set before
        // ugc_write_sbox.
        c.file->kind = PART_KIND;
        ugc_set_transcoding(c.file, 0, 0, 0); // as the header's language asks
        const std::string text = sample_text(5000);
        // 400,000 bytes span four blocks of 0x20000, so the compressed chapter is enciphered
        // across block boundaries.
        const std::string packed = sample_text(400000);
        ASSERT_EQ(write_chapter(c.file, u"Text", text, UGC_TAG_ENCIPHER), 0);
        ASSERT_EQ(write_chapter(c.file, u"Packed", packed, UGC_TAG_ENCIPHER | UGC_TAG_COMPRESS), 0);
        ugc_test::Everything* e = ugc_test::make_everything();
        ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Struct", ugc_test::everything_dictionary(), e, UGC_TAG_ENCIPHER,
                                       nullptr),
                  0);
        EXPECT_EQ(ugc_toc_find(c.file, u"Struct")->format & UGC_FMT_KIND_MASK, UGC_FMT_CIPHER);
        ASSERT_EQ(ugc_write_sbox(c.file), 0);
        const ugc_toc_entry* table = ugc_toc_find(c.file, UGC_FEAT_REF_DATA);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->format & UGC_FMT_KIND_MASK, UGC_FMT_CIPHER);
        // Written again, the table replaces its chapter.
        ASSERT_EQ(ugc_write_sbox(c.file), 0);
        int32_t count = 0;
        char16_t (*names)[35] = nullptr;
        ASSERT_EQ(ugc_toc_tags_array(c.file, &count, &names), 0);
        EXPECT_EQ(count, 3) << "the table is no chapter of the caller's";
        xar_free(&names);
        c.close();

        dka* object = dka_new_file_from_path(c.path.c_str());
        // The caller's object is released right after the open, whether it succeeded or not; the
        // chapters are read through the returned file afterwards.
        ugc_file* file = ugc_low_open_input(object, nullptr, PART_KIND, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
        (void)dka_free_qor_file(&object);
        ASSERT_NE(file, nullptr);
        ASSERT_NE(file->keys, nullptr);
        // The flag tells that this table came from its chapter. The count is that of the three
        // enciphered chapters, so the table's own chapter has no entry in it.
        EXPECT_EQ(file->keys->read, 1);
        EXPECT_EQ(file->keys->count, 3);
        EXPECT_EQ(read_chapter_back(file, u"Text"), text);
        EXPECT_TRUE(read_chapter_back(file, u"Packed") == packed);
        ugc_test::Everything* back = nullptr;
        ASSERT_EQ(ugc_read_tagstruct(file, u"Struct", ugc_test::everything_dictionary(), &back, nullptr), 0);
        EXPECT_EQ(ugc_test::compare_everything(*e, *back), "");
        ugc_test::free_everything(back);
        ugc_test::free_everything(e);

        // A copy as stored takes the key along; the target reads it.
        Container target(cipher_file_bytes());
        // The stored bytes are copied without deciphering, so the target can read them only if the
        // key is added to its own table.
        ASSERT_EQ(ugc_copy_tagstruct(file, u"Text", target.file, u"Copied"), 0);
        EXPECT_EQ(read_chapter_back(target.file, u"Copied"), text);
        // A copy by rewriting enciphers afresh under a key of its own.
        ASSERT_EQ(ugc_copy_tag_data(file, u"Packed", target.file, u"Rewritten"), 0);
        EXPECT_TRUE(read_chapter_back(target.file, u"Rewritten") == packed);
        // One key came with "Copied" and one was made for "Rewritten".
        EXPECT_EQ(target.file->keys->count, 2);
        EXPECT_EQ(ugc_close_input(file), 0);
    });
}

// Closing a written file writes its table; without the table key the table
// is neither written nor read, and a file holding one does not open.
TEST(UgcCrypto, WithoutTheTableKeyTheTableIsNeitherWrittenNorRead)
{
    // The directory belongs to the parent, so the file that the first child leaves there is still
    // present for the other two.
    ScratchDir shared;
    const std::string path = shared / "keyed.prt";
    in_child_with_table_key(true, [&] {
        Container c(cipher_file_bytes());
        c.file->kind = PART_KIND;
        ASSERT_EQ(write_chapter(c.file, u"Text", "some words", UGC_TAG_ENCIPHER), 0);
        c.close(); // which writes the table
        write_file(path, c.bytes());
    });
    in_child_with_table_key(false, [&] {
        Container c(cipher_file_bytes());
        c.file->kind = PART_KIND;
        ASSERT_EQ(write_chapter(c.file, u"Text", "some words", UGC_TAG_ENCIPHER), 0);
        // A file with keys but no table key must report failure, and must not leave a table that
        // was partly written or is unenciphered.
        EXPECT_EQ(ugc_write_sbox(c.file), UGC_FAILED);
        EXPECT_EQ(ugc_toc_find(c.file, UGC_FEAT_REF_DATA), nullptr);

        dka* object = dka_new_file_from_path(path.c_str());
        ugc_file* file = ugc_low_open_input(object, nullptr, PART_KIND, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
        (void)dka_free_qor_file(&object);
        EXPECT_EQ(file, nullptr);
    });
    // With the table key back, the same file opens and reads. The refusal in the child before
    // therefore came from the missing key and not from the file.
    in_child_with_table_key(true, [&] {
        dka* object = dka_new_file_from_path(path.c_str());
        ugc_file* file = ugc_low_open_input(object, nullptr, PART_KIND, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
        (void)dka_free_qor_file(&object);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(read_chapter_back(file, u"Text"), "some words");
        EXPECT_EQ(ugc_close_input(file), 0);
    });
}

// The chapters a location that takes hints is told of, in the order told.
std::vector<std::u16string> s_hints;

// The callback has no argument for caller data, so the names go to s_hints. They are copied as
// strings and do not depend on the array after the call.
int record_hints(dka*, int count, void* names)
{
    for (int i = 0; i < count; ++i)
        s_hints.emplace_back(static_cast<char16_t**>(names)[i]);
    return 0;
}

// A location kind keeping files like the standard file system that takes
// chapter hints (registered in the child that runs the test).
constexpr int32_t HINTED_KIND = DKA_LOC_TRYOUT;

// An ASSERT that fails here leaves this function but not its caller; the child still reports it
// through its exit code.
void register_hinted_kind()
{
    dka* warm = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&warm), DKA_OK);
    ASSERT_EQ(dka_free_qor_file(&warm), DKA_OK);
    ASSERT_EQ(dka_loc_register_setup(HINTED_KIND), 1);
    // The methods of the standard file system are taken over first and the hint is registered
    // after them, so that inheriting cannot replace it.
    ASSERT_EQ(dka_loc_type_inherit_methods(HINTED_KIND, DKA_LOC_STD_FS), 1);
    ASSERT_EQ(dka_loc_method_register(HINTED_KIND, DkaLocUgcTagHint, PLM_CALL_FIP,
                                      reinterpret_cast<PlmFn*>(record_hints)),
              1);
    ASSERT_EQ(dka_loc_register_setup(DKA_LOC_NONE), 1);
}

// Reading and writing the key table of a file holding "IndentTag" tell
// the location both chapter names first; other files tell it nothing.
TEST(UgcCrypto, KeyTableHintsGoToALocationThatTakesThem)
{
    in_child_with_table_key(true, [] {
        register_hinted_kind();
        const std::vector<std::u16string> both = { u"FeatRefData", u"IndentTag" };
        for (bool indent : {true, false}) {
            Container c(cipher_file_bytes());
            c.file->kind = PART_KIND;
            // The location kind is switched on a file that is already open. From here on the hints
            // go to record_hints, while reading and writing work as before.
            c.file->file->loc_type = HINTED_KIND;
            ASSERT_EQ(write_chapter(c.file, u"Text", "words", UGC_TAG_ENCIPHER), 0);
            if (indent) {
                ASSERT_EQ(write_chapter(c.file, u"IndentTag", "1", 0), 0);
            }
            // Hints told while the chapters were written are dropped, so the comparison covers
            // ugc_write_sbox alone.
            s_hints.clear();
            ASSERT_EQ(ugc_write_sbox(c.file), 0);
            EXPECT_EQ(s_hints, indent ? both : std::vector<std::u16string>{}) << indent;
            ASSERT_NE(ugc_toc_find(c.file, UGC_FEAT_REF_DATA), nullptr);
            // The table in memory is released first, so that the keys found afterwards must have
            // come from the chapter.
            ugc_keytable_free(&c.file->keys);
            s_hints.clear();
            EXPECT_EQ(ugc_read_sbox(c.file, 0), 1);
            EXPECT_EQ(s_hints, indent ? both : std::vector<std::u16string>{}) << indent;
            ASSERT_NE(c.file->keys, nullptr);
            // The count is 1 in both rounds, because "IndentTag" is written without enciphering
            // and gets no key.
            EXPECT_EQ(c.file->keys->count, 1) << "read back";
        }
    });
}

// Each container lacks one condition: the first has a key but the wrong kind, the second has the
// kind but no key. Both answer 0, which is success with nothing to do, unlike the failure for a
// missing table key.
TEST(UgcCrypto, OnlyModelFilesWithKeysWriteTheTable)
{
    Container c(cipher_file_bytes());
    ASSERT_EQ(write_chapter(c.file, u"Text", "words", UGC_TAG_ENCIPHER), 0);
    c.file->kind = 7; // not a model
    EXPECT_EQ(ugc_write_sbox(c.file), 0);
    EXPECT_EQ(ugc_toc_find(c.file, UGC_FEAT_REF_DATA), nullptr);
    Container plain(cipher_file_bytes());
    plain.file->kind = PART_KIND;
    ASSERT_EQ(write_chapter(plain.file, u"Text", "words", 0), 0);
    EXPECT_EQ(ugc_write_sbox(plain.file), 0);
    EXPECT_EQ(ugc_toc_find(plain.file, UGC_FEAT_REF_DATA), nullptr);
    EXPECT_EQ(ugc_read_sbox(plain.file, 0), 1) << "nothing to read";
}

} // namespace

namespace {

TEST(UgcCrypto, TheBufferOfACompressedChapterFollowsItsRatioOrLength)
{
    Container c(cipher_file_bytes());
    struct Case {
        int32_t ratio;
        int64_t stored;
        int32_t size;
    };
    // Without a stored length the size is the ratio times 0x20000, held between 1 and 99 blocks:
    // 150 counts as 99, and 0 or -1 as 1. A positive stored length takes the place of the ratio
    // and gets 1,600 bytes added. 129,471 + 1,600 is one byte short of 0x20000 and is raised to
    // it, 129,472 + 1,600 meets it exactly, and 20,000,000 is cut to 0xC60000, which again is 99
    // blocks.
    const Case cases[] = {
        {150, 0, 99 * 0x20000}, {3, -1, 3 * 0x20000}, {0, 0, 0x20000}, {-1, 0, 0x20000},
        {5, 129471, 0x20000}, {5, 129472, 129472 + 1600}, {5, 20000000, 0xC60000},
    };
    std::string notes = ugc_test_notes([&] {
        for (const Case& k : cases) {
            EXPECT_EQ(ugc_start_uncompress_and_crypto(c.file, k.ratio, k.stored), 1);
            EXPECT_EQ(c.file->buffer_size, k.size) << k.ratio << " " << k.stored;
        }
    });
    EXPECT_NE(notes.find("big tag"), std::string::npos) << notes;
}

// Past its end a text chapter reads the end mark once; a raw one nothing.
TEST(UgcCrypto, PastAChaptersEndComesTheEndMarkOnce)
{
    Container c(cipher_file_bytes());
    ASSERT_EQ(ugc_start_write_tagstruct(c.file, u"Text", UGC_TAG_NOT_TYPED, 0, 0), 0);
    ASSERT_EQ(ugc_append_bytes(c.file, "1 abc\n2 de\n", 11), 11);
    ASSERT_EQ(ugc_finish_write_tagstruct(c.file, u"Text", UGC_TAG_NOT_TYPED, 0, nullptr), 0);
    ASSERT_EQ(write_chapter(c.file, u"Raw", "raw bytes", 0), 0);
    struct Case {
        const char16_t* tag;
        int32_t raw;
        std::string expected;
    };
    // The text read starts at "2 de", because beginning a read that is not raw already takes the
    // first line, "1 abc". The raw read returns the data from its first byte.
    const Case cases[] = {
        {u"Text", 0, "2 de\n#END_OF_UGC"},
        {u"Raw", 1, "raw bytes"},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(ugc_tagstruct_begin_read(c.file, k.tag, nullptr, nullptr, k.raw), 0);
        std::string all;
        char block[64];
        // The loop runs until a read returns nothing, so an end mark given a second time would
        // appear in all and fail the comparison.
        for (int32_t got; (got = ugc_read_chapter_bytes(c.file, block, sizeof block, 0)) > 0;)
            all.append(block, static_cast<size_t>(got));
        EXPECT_EQ(all, k.expected) << ugc_narrow(k.tag);
        // The chapter is ended before the next one begins, since both reads go through the same
        // file object.
        ugc_tagstruct_end_read(c.file, 0);
    }
}

} // namespace
