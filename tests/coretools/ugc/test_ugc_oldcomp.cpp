// The old whole-file compressed form expanded into a plain copy: the plain
// part copied, the stream expanded over many blocks, the end mark
// appended; a corrupt stream or a short plain part fails.
#include "coretools/ugc/ugc_oldcomp.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/ugc/ugc_compress.h"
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

} // namespace
