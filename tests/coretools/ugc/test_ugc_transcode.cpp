// The text encodings of container files: which encodings a file's language
// and the process give, when narrow text is transcoded, and structures of a
// Japanese file whose narrow strings are stored in the file's encoding and
// read back as the process's UTF-8.
#include "coretools/ugc/ugc_transcode.h"

#include "coretools/ugc/ugc_chapter.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_dict.h"
#include "zarevud/rtlcore/btk_rtl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using ugc_test::Container;
using ugc_test::empty_container;

constexpr int32_t JAPANESE = 1;
constexpr int32_t ENGLISH = 0;
constexpr int32_t ROW_EUC_JP = 50; // the Japanese legacy charset
constexpr int32_t ROW_LATIN = 11; // the English one

// Restores the switch when a test ends.
struct AlwaysTranscode {
    int32_t saved;
    // The exchange returns the former value, so construction both sets the switch and remembers
    // what the destructor has to put back. A test that leaves early through an ASSERT still
    // restores it.
    explicit AlwaysTranscode(int32_t value) : saved(ugc_always_transcode_exchange(value)) {}
    ~AlwaysTranscode() { (void)ugc_always_transcode_exchange(saved); }
};

TEST(UgcTranscode, EncodingsOfTheLanguageAndTheProcess)
{
    ASSERT_EQ(btk_unicode_enabled(), 1) << "the tests run in the UTF-8 mode";
    struct Case {
        int32_t language;
        int32_t keep_process;
        int32_t always;
        int32_t encoding;
        int32_t transcode;
    };
    // A known language picks its own charset row, and languages 6 and 11 share row 25. Language -1
    // or keep_process gives UTF-8 instead, and there transcoding is on just when the switch asks
    // for it.
    const Case cases[] = {
        {JAPANESE, 0, 0, ROW_EUC_JP, 1}, {ENGLISH, 0, 0, ROW_LATIN, 1}, {6, 0, 0, 25, 1}, {11, 0, 0, 25, 1},
        {-1, 0, 0, UGC_ENCODING_UTF8, 0}, {-1, 0, 1, UGC_ENCODING_UTF8, 1}, {JAPANESE, 1, 0, UGC_ENCODING_UTF8, 0},
        {JAPANESE, 1, 1, UGC_ENCODING_UTF8, 1},
    };
    for (const Case& k : cases) {
        AlwaysTranscode always(k.always);
        Container c(empty_container());
        ugc_set_transcoding(c.file, k.language, k.keep_process, 0);
        // converters_made says that the decision was taken, not that converters exist: it is 1
        // even in the rows where transcode is 0 and both converters stay null. Freeing sets it
        // back to 0.
        EXPECT_EQ(c.file->converters_made, 1);
        EXPECT_EQ(c.file->encoding, k.encoding) << k.language;
        EXPECT_EQ(c.file->transcode, k.transcode) << k.language << " " << k.always;
        EXPECT_EQ(c.file->conv_file != nullptr, k.transcode == 1);
        EXPECT_EQ(c.file->conv_binary != nullptr, k.transcode == 1);
        // Made once: another language changes nothing until they are freed.
        ugc_set_transcoding(c.file, 11, 0, 0);
        EXPECT_EQ(c.file->encoding, k.encoding);
        ugc_free_transcoding(c.file);
        EXPECT_EQ(c.file->converters_made, 0);
        EXPECT_EQ(c.file->conv_file, nullptr);
    }
}

TEST(UgcTranscode, NarrowStringsAreStoredInTheFilesEncoding)
{
    const char* const japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // three characters in UTF-8
    const std::string euc = "\xC6\xFC\xCB\xDC\xB8\xEC"; // the same in EUC-JP
    struct Case {
        int32_t keep_process;
        int32_t always;
        bool stored_utf8;
    };
    // Both cases transcode, but towards different encodings. In the second the file's encoding is
    // UTF-8 as well, so the strings pass through the converters and are stored as the same nine
    // bytes instead of the six of EUC-JP.
    const Case cases[] = {{0, 0, false}, {1, 1, true}};
    for (const Case& k : cases) {
        AlwaysTranscode always(k.always);
        Container c(empty_container());
        ugc_set_transcoding(c.file, JAPANESE, k.keep_process, 0);
        ASSERT_EQ(c.file->transcode, 1);
        ugc_test::Everything* e = ugc_test::make_everything();
        std::strcpy(e->s, japanese);
        // The structure owns the string behind ps, so the old one is freed before a new copy
        // replaces it. free_everything releases the copy at the end.
        freemem(e->ps);
        e->ps = ugc_test::copy_text(japanese);
        ASSERT_EQ(ugc_insert_tagstruct(c.file, u"Names", ugc_test::everything_dictionary(), e, 0, nullptr), 0);
        const std::string bytes = c.bytes();
        EXPECT_EQ(bytes.find(euc) != std::string::npos, !k.stored_utf8);
        EXPECT_EQ(bytes.find(japanese) != std::string::npos, k.stored_utf8);
        ugc_test::Everything* back = nullptr;
        ASSERT_EQ(ugc_read_tagstruct(c.file, u"Names", ugc_test::everything_dictionary(), &back, nullptr), 0);
        EXPECT_EQ(ugc_test::compare_everything(*e, *back), "");
        ugc_test::free_everything(back);
        ugc_test::free_everything(e);
    }
}

TEST(UgcTranscode, ChapterNamesAreHeldInTheFilesEncoding)
{
    const char16_t* short_name = u"\u65E5\u672C\u8A9E";
    const std::string short_euc = "\xC6\xFC\xCB\xDC\xB8\xEC";
    // Twenty characters: forty bytes in the file, twenty units in the table.
    std::u16string long_name;
    std::string long_euc;
    for (int32_t i = 0; i < 10; i++) {
        long_name += u"\u65E5\u672C";
        long_euc += "\xC6\xFC\xCB\xDC";
    }
    Container c(empty_container());
    ugc_set_transcoding(c.file, JAPANESE, 0, 0);
    ASSERT_EQ(c.file->encoding, ROW_EUC_JP);
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, short_name, "abc", 3, 0, 0, nullptr), 0);
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, long_name.c_str(), "defg", 4, 0, 0, nullptr), 0);
    const std::string bytes = c.bytes();
    EXPECT_NE(bytes.find("#" + short_euc + "\n"), std::string::npos) << "the name line";
    EXPECT_NE(bytes.find("\n" + short_euc + " "), std::string::npos) << "the entry line";
    EXPECT_NE(bytes.find("\n" + long_euc + " "), std::string::npos);
    c.open();
    // The new open has no converters yet. They must be set up before the first lookup by name,
    // because the names in the table are converted while it is read.
    ugc_set_transcoding(c.file, JAPANESE, 0, 0);
    char back[8] = {};
    EXPECT_EQ(ugc_read_binary_tag_low(c.file, short_name, back, 3, 0, nullptr), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
    EXPECT_EQ(ugc_read_binary_tag_low(c.file, long_name.c_str(), back, 4, 0, nullptr), 4);
    EXPECT_EQ(std::string(back, 4), "defg");
    // Before the encodings are known, names are taken byte by byte.
    c.open();
    ASSERT_TRUE(ugc_toc_ready(c.file));
    EXPECT_EQ(ugc_toc_find(c.file, short_name), nullptr);
    // Without an encoding each stored byte becomes one unit of the name. The three characters are
    // six bytes in EUC-JP, so the entry is found under six units starting with 0x00C6 and 0x00FC,
    // and not under the Japanese name.
    std::u16string widened;
    for (unsigned char b : short_euc)
        widened += static_cast<char16_t>(b);
    EXPECT_NE(ugc_toc_find(c.file, widened.c_str()), nullptr);
}

TEST(UgcTranscode, EntryNamesTooLongForTheTableMakeNoEntry)
{
    Container c(empty_container());
    ugc_set_transcoding(c.file, JAPANESE, 0, 0);
    ASSERT_EQ(ugc_init_toc_struct(c.file), 0);
    // Thirty-four characters fit; thirty-five do not.
    std::string fits;
    for (int32_t i = 0; i < 34; i++)
        fits += "\xC6\xFC";
    int32_t error = 0;
    // The numbers after the name are offset and size in hexadecimal: "10" reads as 16 and "20" as
    // 32. The name takes 68 bytes in the line but 34 units in the entry, so the limit applies to
    // converted characters, not to bytes.
    ugc_toc_entry* entry = string_to_toc((fits + " 10 20 0 1885 1 -1 0 0").c_str(), c.file, ROW_EUC_JP, &error);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::u16string(entry->name), std::u16string(34, u'\u65E5'));
    EXPECT_EQ(entry->offset, 0x10);
    EXPECT_EQ(entry->bytes, 0x20);
    // A name that is too long yields a null entry and a note, while error stays 0. A caller that
    // looks at error alone does not see that the entry was dropped.
    const std::string notes = ugc_test_notes([&] {
        entry = string_to_toc((fits + "\xC6\xFC 10 20 0 1885 1 -1 0 0").c_str(), c.file, ROW_EUC_JP, &error);
    });
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_NE(notes.find("problem parsing tag"), std::string::npos) << notes;
    // A UTF-8 file's names are taken as they are.
    entry = string_to_toc("\xC6\xFC 10 20 0 1885 1 -1 0 0", c.file, UGC_ENCODING_UTF8, &error);
    ASSERT_NE(entry, nullptr);
    // The two bytes that made one character under EUC-JP become two units here, because a UTF-8
    // file's names are widened without conversion.
    EXPECT_EQ(std::u16string(entry->name), u"\u00C6\u00FC");
}

} // namespace
