// The old whole-file compressed form: the checks of each kind over files
// with the stream at their start, after the banner and after the table of
// contents; the expansion into a plain copy: the plain part copied, the
// stream expanded over many blocks, the end mark appended; a corrupt stream
// or a short plain part fails.
#include "coretools/ugc/ugc_oldcomp.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_file.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string compressed(const std::string& text)
{
    std::string out(static_cast<size_t>(lzw_compress_bound(int64_t(text.size()))), '\0');
    auto* cursor = reinterpret_cast<unsigned char*>(out.data());
    LzwCompressState* state = nullptr;
    lzw_compress_chunk(&cursor, reinterpret_cast<const unsigned char*>(text.data()), &state,
                       static_cast<int32_t>(text.size()), 0);
    lzw_compress_finish(&cursor, &state);
    out.resize(static_cast<size_t>(cursor - reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

class UgcOldCompressed : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (dka*& object : m_objects)
            dka_dispose(&object);
    }
    dka* opened(const std::string& name, const char* mode)
    {
        dka* made = dka_new_file_from_path((m_dir / name).c_str());
        m_objects.push_back(made);
        EXPECT_EQ(dka_fopen_str(made, 0, mode), DKA_OK) << name;
        return made;
    }
    // Expands the file's content into "plain" and answers the result.
    int32_t expand(const std::string& content, int64_t plain_length)
    {
        EXPECT_TRUE(write_file(m_dir / "packed", content));
        dka* source = opened("packed", "rb");
        dka* target = opened("plain", "wb");
        const int32_t result = ugc_expand_old_compressed(source, target, plain_length);
        EXPECT_EQ(dka_close(target), DKA_OK);
        return result;
    }
    ScratchDir m_dir;
    std::vector<dka*> m_objects;
};

TEST_F(UgcOldCompressed, ThePlainPartAndTheExpandedRest)
{
    const std::string head = "#UGC:2 MODEL 1200 0 1 0 0\n#UGC_TOC 1 0 1\nBODY 0 0 0\n";
    std::string body;
    for (int i = 0; body.size() < (3u << 20); ++i)
        body += "line " + std::to_string(i % 977) + " of the body\n";
    ASSERT_EQ(expand(head + compressed(body), int64_t(head.size())), 1);
    EXPECT_TRUE(read_file(m_dir / "plain") == head + body + "#END_OF_UGC\n");

    ASSERT_EQ(expand(compressed("x"), 0), 1);
    EXPECT_EQ(read_file(m_dir / "plain"), "x#END_OF_UGC\n");
}

TEST_F(UgcOldCompressed, FailedExpansions)
{
    struct Case {
        std::string content;
        int64_t plain_length;
    };
    const std::string bad_code("\x1F\x9D\x10\x61\x00\x03", 6); // 97, then 384
    const Case cases[] = {
        {"head" + bad_code, 4},
        {"short", 10},
        {std::string("\x1F\x9D\x91\x61\x00", 5), 0}, // largest width 17
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.content, c.plain_length), 0) << c.content.size();
}

// Files of each layout the checks tell apart: the position of the
// signature bytes 0x1F 0x9D in each is known.
struct Layouts {
    const std::string stream = ugc_test::lzw_stream("1 body\n2 of the file\n");
    const std::string banner = ugc_test::HEADER + ugc_test::BANNER;
    const std::string table = banner + ugc_test::toc_table(2, 4, 80, {});
    std::string old_table = "#UGC:1 PART 1200 1269 0 0 0 0\n" + ugc_test::BANNER + "@Toc \n";
    Layouts()
    {
        for (int i = 0; i < 128; i++)
            old_table += "2 1 " + std::string(80, '#') + "\n";
    }
};

struct CheckCase {
    bool whole_file; // ugc_is_file_compressed, else ugc_is_old_compressed
    const char* layout; // "whole", "banner", "table", "old", "plain"
    int32_t version;
    bool at_table_end; // checked from the end of the "table" layout's table of contents, else from 0
    int32_t kind;
    int32_t want;
    int64_t offset; // the answer's offset; UNTOUCHED when it is left alone
};
constexpr int64_t UNTOUCHED = -7;

std::string layout_bytes(const Layouts& l, const std::string& name)
{
    if (name == "whole")
        return l.stream;
    if (name == "banner")
        return l.banner + l.stream;
    if (name == "table")
        return l.table + l.stream;
    if (name == "old")
        return l.old_table + l.stream;
    return ugc_test::empty_container();
}

// Each kind of both checks on a file of each layout: the answer, the offset
// given, and the position left (at the signature when found; a whole-file
// check that finds nothing keeps the position it started from).
TEST(UgcOldCompressedCheck, EachKindLooksWhereItShould)
{
    const Layouts l;
    const int64_t banner_end = static_cast<int64_t>(l.banner.size());
    const int64_t table = static_cast<int64_t>(l.table.size());
    const int64_t old_table = static_cast<int64_t>(l.old_table.size());
    const CheckCase cases[] = {
        {false, "whole", 1885, false, UGC_CHECK_START_OR_BANNER, 1, 0},
        {false, "banner", 1885, false, UGC_CHECK_START_OR_BANNER, 1, banner_end},
        {false, "plain", 1885, false, UGC_CHECK_START_OR_BANNER, 0, UNTOUCHED},
        {false, "whole", 1885, false, UGC_CHECK_START, 1, 0},
        {false, "banner", 1885, false, UGC_CHECK_START, 0, -1},
        {false, "banner", 1885, false, UGC_CHECK_BANNER, 1, banner_end},
        {false, "plain", 1885, false, UGC_CHECK_BANNER, 0, UNTOUCHED},
        {false, "table", 1885, true, UGC_CHECK_BODY, 0, UNTOUCHED},
        {false, "table", 1885, true, UGC_CHECK_AT_OFFSET, 1, table},
        {false, "table", 1885, false, UGC_CHECK_AT_OFFSET, 0, UNTOUCHED},
        {false, "whole", 1885, false, UGC_CHECK_CHAPTER, 1, 0},
        {false, "plain", 1885, false, UGC_CHECK_CHAPTER, 0, UNTOUCHED},
        // The whole file: kinds 0 and 1 look from the start whatever the position.
        {true, "whole", 1885, true, UGC_CHECK_START_OR_BANNER, 1, 0},
        {true, "banner", 1885, true, UGC_CHECK_START_OR_BANNER, 1, banner_end},
        {true, "plain", 1885, true, UGC_CHECK_START_OR_BANNER, 0, UNTOUCHED},
        {true, "whole", 1885, true, UGC_CHECK_START, 1, 0},
        {true, "banner", 1885, true, UGC_CHECK_START, 0, -1},
        {true, "banner", 1885, false, UGC_CHECK_BANNER, 1, banner_end},
        // Kind 3: behind the table of contents, for files from version 956 on.
        {true, "table", 1885, false, UGC_CHECK_BODY, 1, table},
        {true, "old", 1200, false, UGC_CHECK_BODY, 1, old_table},
        {true, "old", 955, false, UGC_CHECK_BODY, 0, UNTOUCHED},
        {true, "plain", 1885, false, UGC_CHECK_BODY, 0, UNTOUCHED},
        {true, "table", 1885, true, UGC_CHECK_AT_OFFSET, 1, table},
        {true, "table", 1885, false, UGC_CHECK_AT_OFFSET, 0, UNTOUCHED},
    };
    for (const CheckCase& c : cases) {
        ugc_test::Container container(layout_bytes(l, c.layout), c.version);
        container.open(c.version, UGC_FORM_READ);
        const int64_t start = c.at_table_end ? table : 0;
        ASSERT_TRUE(ugc_buffer_seek(container.file, start));
        int64_t offset = UNTOUCHED;
        const int32_t answer = c.whole_file ? ugc_is_file_compressed(container.file, &offset, c.kind)
                                            : ugc_is_old_compressed(container.file, &offset, c.kind);
        int64_t after = -1;
        (void)ugc_buffer_tell(container.file, &after);
        const std::string row = std::string(c.whole_file ? "file " : "old ") + c.layout + " " + std::to_string(c.kind);
        EXPECT_EQ(answer, c.want) << row;
        EXPECT_EQ(offset, c.offset) << row;
        if (c.want) {
            EXPECT_EQ(after, c.offset) << row;
        } else if (c.whole_file) {
            EXPECT_EQ(after, start) << row;
        }
    }
}

TEST(UgcOldCompressedCheck, UnknownKindsAreReported)
{
    const Layouts l;
    struct Case {
        bool whole_file;
        int32_t kind;
        const char* message;
    };
    const Case cases[] = {
        {false, -1, "ugc_is_old_compressed : ***\n\tforget something?"},
        {false, 6, "ugc_is_old_compressed : ***\n\tforget something?"},
        {true, -1, "ugc_is_file_compressed : ***\n\tUnsupported Compression Type"},
        {true, UGC_CHECK_CHAPTER, "ugc_is_file_compressed : ***\n\tUnsupported Compression Type"},
    };
    for (const Case& c : cases) {
        ugc_test::Container container(layout_bytes(l, "whole"));
        int64_t offset = UNTOUCHED;
        int32_t answer = -1;
        const std::string errors = ugc_test_errors([&] {
            answer = c.whole_file ? ugc_is_file_compressed(container.file, &offset, c.kind)
                                  : ugc_is_old_compressed(container.file, &offset, c.kind);
        });
        EXPECT_EQ(answer, 0) << c.kind;
        EXPECT_EQ(offset, UNTOUCHED) << c.kind;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

} // namespace
