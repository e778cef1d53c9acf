// The text encodings of container files: which encodings a file's language
// and the process give, when narrow text is transcoded, and structures of a
// Japanese file whose narrow strings are stored in the file's encoding and
// read back as the process's UTF-8.
#include "coretools/ugc/ugc_transcode.h"

#include "coretools/ugc/ugc_chapter.h"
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
    const Case cases[] = {
        {JAPANESE, 0, 0, ROW_EUC_JP, 1}, {ENGLISH, 0, 0, ROW_LATIN, 1}, {6, 0, 0, 25, 1}, {11, 0, 0, 25, 1},
        {-1, 0, 0, UGC_ENCODING_UTF8, 0}, {-1, 0, 1, UGC_ENCODING_UTF8, 1}, {JAPANESE, 1, 0, UGC_ENCODING_UTF8, 0},
        {JAPANESE, 1, 1, UGC_ENCODING_UTF8, 1},
    };
    for (const Case& k : cases) {
        AlwaysTranscode always(k.always);
        Container c(empty_container());
        ugc_set_transcoding(c.file, k.language, k.keep_process, 0);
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
    const Case cases[] = {{0, 0, false}, {1, 1, true}};
    for (const Case& k : cases) {
        AlwaysTranscode always(k.always);
        Container c(empty_container());
        ugc_set_transcoding(c.file, JAPANESE, k.keep_process, 0);
        ASSERT_EQ(c.file->transcode, 1);
        ugc_test::Everything* e = ugc_test::make_everything();
        std::strcpy(e->s, japanese);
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

} // namespace
