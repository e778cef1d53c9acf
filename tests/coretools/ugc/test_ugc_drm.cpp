// DRM frame prefixes: the bytes written, and the prefixes refused before
// anything is allocated for their enciphered bytes.
#include "coretools/ugc/ugc_drm.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the prefix both ways: each frame is written, compared byte for byte, then read back from
// the same buffer. The first byte is 0x91, or 0x99 when the frame is marked last. The plain and
// enciphered lengths follow as four bytes each, lowest byte first, so 0x20010 is stored as 10 00
// 02 00.
TEST(UgcDrmPrefix, WrittenPrefixesReadBack)
{
    struct Case {
        ugc_drm_frame frame;
        std::string bytes;
    };
    // The strings are built with an explicit length of 9 because they hold zero bytes, which would
    // end a plain C string early.
    const Case cases[] = {
        {{5, 16, 0}, std::string("\x91\x05\x00\x00\x00\x10\x00\x00\x00", 9)},
        {{0x20000, 0x20010, 1}, std::string("\x99\x00\x00\x02\x00\x10\x00\x02\x00", 9)},
        {{0x7FFFFFFF, 0, 1}, std::string("\x99\xFF\xFF\xFF\x7F\x00\x00\x00\x00", 9)},
    };
    for (const Case& c : cases) {
        unsigned char prefix[UGC_DRM_PREFIX_BYTES];
        ugc_drm_write_prefix(prefix, c.frame);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(prefix), 9), c.bytes);
        ugc_drm_frame back{};
        // The enciphered length is also given as the number of bytes left, so this covers the
        // exact fit, including 0 bytes with 0 left in the last case.
        ASSERT_EQ(ugc_drm_read_prefix(prefix, c.frame.enciphered, &back), 0);
        EXPECT_EQ(back.plain, c.frame.plain);
        EXPECT_EQ(back.enciphered, c.frame.enciphered);
        EXPECT_EQ(back.last, c.frame.last);
    }
}

// Pairs each refused prefix with the rule it breaks: the high nibble of the first byte must be 9,
// neither length may have its top bit set, and the enciphered length may not exceed the bytes
// left. With 16 left, a length of 0x10 passes and 0x11 fails.
TEST(UgcDrmPrefix, InvalidPrefixes)
{
    struct Case {
        std::string bytes;
        int64_t left;
        int32_t result;
    };
    // The case with 1LL << 40 bytes left makes room for even 0x80000010 read as unsigned, so only
    // the top bit of the enciphered length can cause that refusal.
    const Case cases[] = {
        {std::string("\x91\x05\x00\x00\x00\x10\x00\x00\x00", 9), 16, 0},
        {std::string("\x81\x05\x00\x00\x00\x10\x00\x00\x00", 9), 16, -1},  // not a frame
        {std::string("\x11\x05\x00\x00\x00\x10\x00\x00\x00", 9), 16, -1},
        {std::string("\x9F\x05\x00\x00\x00\x10\x00\x00\x00", 9), 16, 0},   // low nibble free
        {std::string("\x91\x05\x00\x00\x80\x10\x00\x00\x00", 9), 16, -1},  // plain length's top bit
        {std::string("\x91\x05\x00\x00\x00\x10\x00\x00\x80", 9), 1LL << 40, -1},
        {std::string("\x91\x05\x00\x00\x00\x11\x00\x00\x00", 9), 16, -1},  // overlong
        {std::string("\x91\x05\x00\x00\x00\xFF\xFF\xFF\x7F", 9), 100, -1},
    };
    for (const Case& c : cases) {
        // The -1 values cannot come from an accepted prefix, so they show whether a refused read
        // wrote to the frame.
        ugc_drm_frame frame{-1, -1, -1};
        EXPECT_EQ(ugc_drm_read_prefix(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.left, &frame),
                  c.result) << static_cast<int>(static_cast<unsigned char>(c.bytes[0]));
        if (c.result != 0) {
            EXPECT_EQ(frame.plain, -1); // untouched
        }
    }
}

} // namespace

// ---- The file's DRM record ------------------------------------------------------------------

#include <cstring>

#include "coretools/services/ct_dbmsop.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_support.h"

namespace {

// Holds the cookie last passed to make_key, and its address serves as the key. One string
// therefore shows both what the key was made from and which key comes back at release.
std::string s_key_cookie;
int32_t s_freed = 0;

// The key is set even when the cookie is "refuse" and 1 is returned, so the caller has to go by
// the result and not by a non-null key.
int32_t make_key(const unsigned char* cookie, int32_t length, void** key)
{
    s_key_cookie.assign(reinterpret_cast<const char*>(cookie), static_cast<size_t>(length));
    *key = &s_key_cookie;
    return s_key_cookie == "refuse" ? 1 : 0;
}

// Reports failure on every call. The tests that install it only read the table and close the file,
// so they need no deciphered data.
int32_t decipher(void*, const unsigned char*, int32_t, unsigned char**, int32_t*)
{
    return 1;
}

// Counts a release only when the key is the one make_key gave out and the cookie matches the text
// it was made from. The cookie is compared as a C string, so the record has to hand it over with a
// terminating zero.
void free_data(void* key, const unsigned char* cookie)
{
    if (key == &s_key_cookie && cookie && s_key_cookie == reinterpret_cast<const char*>(cookie))
        s_freed++;
}

// A flat file whose table lists "AppendTOC" with the cookie as its bytes.
struct CookieFile {
    ugc_test::Container c;
    explicit CookieFile(const std::string& cookie) : c(ugc_test::empty_container())
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. The size leaves out the terminating zero.
        EXPECT_EQ(ugc_write_binary_tag_low(c.file, u"AppendTOC", cookie.data(), static_cast<int32_t>(cookie.size()),
                                           0, 0, nullptr),
                  0);
        c.open(1885, UGC_FORM_READ);
    }
};

// With no functions installed, reading the table fails, and the same UGC_NO_KEY must appear in the
// result, the file's error and the status of the attached context. This relies on other tests
// putting back the functions they replaced.
TEST(UgcDrmRecord, AnAppendTocWithoutItsFunctionsMakesTheTableUnreadable)
{
    CookieFile f("cookie");
    DbmsOp_Info context{};
    (void)dbmsop_info_init(&context, DBMSOP_ACTION_RETRIEVE, -1, u"x", nullptr, 1);
    f.c.file->context = &context;
    int32_t result = 0;
    // The helper returns the notes as text, so the call's own result is carried out through the
    // captured variable.
    std::string notes = ugc_test_notes([&] { result = read_toc_from_file_low(f.c.file); });
    EXPECT_EQ(result, UGC_NO_KEY);
    EXPECT_NE(notes.find("no function"), std::string::npos) << notes;
    EXPECT_EQ(f.c.file->error, UGC_NO_KEY);
    EXPECT_EQ(dbmsop_retr_get_status(&context), UGC_NO_KEY);
    EXPECT_EQ(f.c.file->drm, nullptr);
    // The context is declared after f and so is destroyed before it. Detaching it here keeps the
    // file from holding a dangling pointer while f is torn down.
    f.c.file->context = nullptr;
    (void)dbmsop_info_clear(&context);
}

// Follows one record from cookie to release, then a cookie that make_key refuses, then a close
// with no release function. The installed table is a local variable, so the previous one has to be
// put back before the test returns.
TEST(UgcDrmRecord, TheCookieMakesTheKeyAndTheCloseReleasesIt)
{
    ugc_drm_functions functions{};
    functions.decipher = decipher;
    functions.make_key = make_key;
    functions.free_data = free_data;
    const ugc_drm_functions* previous = ugc_drm_install(&functions);
    {
        CookieFile f("cookie bytes");
        ASSERT_EQ(read_toc_from_file_low(f.c.file), 0);
        ASSERT_NE(f.c.file->drm, nullptr);
        EXPECT_EQ(s_key_cookie, "cookie bytes");
        EXPECT_EQ(f.c.file->drm->key, &s_key_cookie);
        // Twelve is the length of "cookie bytes" without a terminating zero.
        EXPECT_EQ(f.c.file->drm->cookie_length, 12);
        // Reset just before the close, so that the count of 1 belongs to this close alone.
        s_freed = 0;
        EXPECT_EQ(ugcd_close_file(f.c.file), 1);
        EXPECT_EQ(s_freed, 1);
        EXPECT_EQ(f.c.file->drm, nullptr);
        // A second close returns 0, and the record pointer is already null by then, so the key is
        // not released twice.
        EXPECT_EQ(ugcd_close_file(f.c.file), 0);
    }
    {
        CookieFile f("refuse");
        std::string notes = ugc_test_notes([&] { EXPECT_EQ(read_toc_from_file_low(f.c.file), UGC_NO_KEY); });
        EXPECT_NE(notes.find("couldn't decrypt"), std::string::npos) << notes;
    }
    // The table is changed after it was installed, so the note expected below depends on the
    // installed functions being read through their address and not from a copy.
    functions.free_data = nullptr;
    {
        CookieFile f("cookie");
        ASSERT_EQ(read_toc_from_file_low(f.c.file), 0);
        // A missing release function is only noted; the close still returns 1.
        std::string notes = ugc_test_notes([&] { EXPECT_EQ(ugcd_close_file(f.c.file), 1); });
        EXPECT_NE(notes.find("no free func"), std::string::npos) << notes;
    }
    (void)ugc_drm_install(previous);
}

TEST(UgcDrmRecord, TheLevelIdTextOfTheLastTable)
{
    ugc_test::Container c(ugc_test::empty_container());
    ASSERT_EQ(read_toc_from_file_low(c.file), 0);
    EXPECT_EQ(ugc_set_toc_levid_str(c.file, 5), 1);
    const ugc_toc_table& last = c.file->toc->tables[c.file->toc->table_count - 1];
    // The level passed in, 5, is the second number of the text. The string is built from
    // prefix_length, which counts the trailing space, so the result is four characters.
    EXPECT_EQ(std::string(last.prefix, static_cast<size_t>(last.prefix_length)), "2 5 ");
    std::string notes = ugc_test_notes([&] { EXPECT_EQ(ugc_set_toc_levid_str(c.file, 0), 0); });
    EXPECT_NE(notes.find("bad input"), std::string::npos) << notes;
}

} // namespace

// ---- Frames ------------------------------------------------------------------------------------

#include <cstdlib>

#include "coretools/ugc/internal/ugc_chapter_names.h"

namespace {

// XOR with the same mask undoes itself, so one constant serves both directions.
constexpr unsigned char FRAME_MASK = 0x33;

// Frames one byte longer than their plain bytes: the bytes XORed, and a trailer.
int32_t frame_encipher(void*, const unsigned char* data, int32_t length, unsigned char** out, int32_t* out_length)
{
    // The extra byte holds the trailer. The block passes to the caller, which frees it through
    // frame_release or, in test_frame, with std::free.
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1));
    for (int32_t i = 0; i < length; i++)
        block[i] = data[i] ^ FRAME_MASK;
    block[length] = 0xEE;
    *out = block;
    *out_length = length + 1;
    return 0;
}

int32_t frame_decipher(void*, const unsigned char* data, int32_t length, unsigned char** plain, int32_t* plain_length)
{
    // An empty block or a wrong trailer is refused before anything is allocated, and the outputs
    // are left as they were. This is how a damaged frame becomes a cipher failure.
    if (length < 1 || data[length - 1] != 0xEE)
        return 1;
    // One byte more than the plain data needs, so a frame with no plain bytes still asks for a
    // block of nonzero size.
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
    for (int32_t i = 0; i < length - 1; i++)
        block[i] = data[i] ^ FRAME_MASK;
    *plain = block;
    *plain_length = length - 1;
    return 0;
}

void frame_release(unsigned char* block)
{
    std::free(block);
}

// Succeeds with a null key, which the frame functions ignore. The file must still get a DRM
// record, so a null key cannot be taken as failure.
int32_t frame_key(const unsigned char*, int32_t, void** key)
{
    *key = nullptr;
    return 0;
}

// A frame of the test cipher: the prefix byte, then the plain bytes enciphered.
std::string test_frame(unsigned char first, const std::string& plain)
{
    unsigned char* block = nullptr;
    int32_t length = 0;
    (void)frame_encipher(nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
                         static_cast<int32_t>(plain.size()), &block, &length);
    unsigned char prefix[UGC_DRM_PREFIX_BYTES];
    ugc_drm_write_prefix(prefix, ugc_drm_frame{static_cast<int32_t>(plain.size()), length, 0});
    // The prefix is written with valid lengths first and its first byte replaced afterwards, so a
    // caller can ask for 0x99 or for an invalid byte such as 0x81. A plain "x" gives 9 + 2 = 11
    // bytes.
    prefix[0] = first;
    std::string frame(reinterpret_cast<char*>(prefix), UGC_DRM_PREFIX_BYTES);
    frame.append(reinterpret_cast<char*>(block), static_cast<size_t>(length));
    std::free(block);
    return frame;
}

// A file with a DRM record made from its "AppendTOC" chapter, writing frames.
struct FramedFile {
    // Installed by address, so the table must live as long as it is installed. Declared before c,
    // it is also destroyed after it.
    ugc_drm_functions functions{};
    const ugc_drm_functions* previous = nullptr;
    ugc_test::Container c{ugc_test::empty_container(8)};
    FramedFile()
    {
        functions.decipher = frame_decipher;
        functions.encipher = frame_encipher;
        functions.make_key = frame_key;
        functions.release = frame_release;
        previous = ugc_drm_install(&functions);
        EXPECT_EQ(ugc_write_binary_tag_low(c.file, u"AppendTOC", "cookie", 6, 0, 0, nullptr), 0);
        c.open();
        EXPECT_EQ(read_toc_from_file_low(c.file), 0);
        EXPECT_NE(c.file->drm, nullptr);
        // Set only after the table was read and the record made. From here on chapters are written
        // as frames, until a test clears the bit.
        c.file->state |= UGC_S_DRM;
    }
    ~FramedFile()
    {
        // The close runs while this fixture's functions are still installed; the previous ones
        // return only afterwards.
        c.close();
        (void)ugc_drm_install(previous);
    }
    std::string read(const char16_t* tag)
    {
        std::string out(1 << 20, '\0');
        // A negative count becomes the text "<failed>", which keeps a failed read apart from an
        // empty chapter. The buffer of 1 << 20 bytes is larger than any chapter these tests read.
        int32_t got = ugc_read_binary_tag_low(c.file, tag, out.data(), static_cast<int32_t>(out.size()), 0, nullptr);
        out.resize(got < 0 ? 0 : static_cast<size_t>(got));
        return got < 0 ? "<failed>" : out;
    }
};

TEST(UgcDrmFrames, ChaptersAreWrittenAsFramesAndReadBack)
{
    FramedFile f;
    // Pseudo-random bytes with a fixed seed are the same on each run and offer nothing to
    // compress, so the frame sizes below can be stated exactly.
    std::string noise(300000, '\0');
    uint32_t seed = 5;
    for (char& byte : noise) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 23);
    }
    ASSERT_EQ(ugc_write_binary_tag_low(f.c.file, u"Framed", noise.data(), static_cast<int32_t>(noise.size()), 0, 0,
                                       nullptr),
              0);
    const ugc_toc_entry* entry = ugc_toc_find(f.c.file, u"Framed");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->format & UGC_FMT_DRM);
    EXPECT_EQ(entry->datlen, 300000);
    // Three frames: two of 0x20000 bytes and the last one.
    const std::string bytes = f.c.bytes();
    size_t at = static_cast<size_t>(entry->offset + f.c.file->banner_position) + 8;
    // The last size is 300000 - 262144 = 37856.
    const int32_t sizes[] = {0x20000, 0x20000, 300000 - 0x40000};
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_EQ(static_cast<unsigned char>(bytes[at]), i == 2 ? 0x99 : 0x91) << i;
        ugc_drm_frame frame{};
        ASSERT_EQ(ugc_drm_read_prefix(reinterpret_cast<const unsigned char*>(bytes.data() + at), 1 << 20, &frame), 0);
        EXPECT_EQ(frame.plain, sizes[i]);
        EXPECT_EQ(frame.enciphered, sizes[i] + 1);
        at += UGC_DRM_PREFIX_BYTES + static_cast<size_t>(frame.enciphered);
    }
    // The walk must end exactly where the entry does: 8 + 3 * 9 prefix bytes + 300003 enciphered
    // bytes = 300038.
    EXPECT_EQ(static_cast<int64_t>(at), entry->offset + f.c.file->banner_position + entry->bytes);
    EXPECT_TRUE(f.read(u"Framed") == noise);

    // Text compresses inside its frames.
    std::string text;
    for (int32_t i = 0; text.size() < 200000; i++)
        text += "framed line " + std::to_string(i) + "\n";
    ASSERT_EQ(ugc_write_binary_tag_low(f.c.file, u"Text", text.data(), static_cast<int32_t>(text.size()), 0, 0,
                                       nullptr),
              0);
    EXPECT_EQ(ugc_toc_find(f.c.file, u"Text")->format & (UGC_FMT_KIND_MASK | UGC_FMT_DRM), UGC_FMT_LZW | UGC_FMT_DRM);
    EXPECT_TRUE(f.read(u"Text") == text);
}

// Stores hand-made frames and checks both the result and the note of each read. One chapter is
// sound; the others break the first byte, the length, the number of frames or the cipher's
// trailer.
TEST(UgcDrmFrames, DamagedFramesAreRefused)
{
    FramedFile f;
    // A thousand frames of 11 bytes, none marked last, so the reader has to stop by its own count.
    std::string many;
    for (int32_t i = 0; i < 1000; i++)
        many += test_frame(0x91, "x");
    struct Case {
        const char16_t* tag;
        std::string stored;
        std::string expected;
        const char* note;
    };
    // "Good" ends at its 0x99 frame, so the third frame is never added. "Long" keeps 2 of the 4
    // enciphered bytes its prefix announces. "Wrong" has the right length but 0x01 in place of the
    // trailer, so its prefix passes and only the cipher refuses it.
    const Case cases[] = {
        {u"Good", test_frame(0x91, "first ") + test_frame(0x99, "last") + test_frame(0x91, "ignored"), "first last", ""},
        {u"Bad", test_frame(0x81, "x"), "<failed>", "invalid prefix"},
        {u"Long", test_frame(0x99, "xyz").substr(0, UGC_DRM_PREFIX_BYTES + 2), "<failed>", "invalid prefix"},
        {u"Many", many, "<failed>", "loop max count exceeded"},
        {u"Wrong", test_frame(0x99, "abc").substr(0, UGC_DRM_PREFIX_BYTES + 3) + "\x01", "<failed>", "decrypt failed"},
    };
    // The frames are stored as raw chapters that then say they hold frames.
    f.c.file->state &= ~UGC_S_DRM;
    for (const Case& k : cases) {
        ASSERT_EQ(ugc_write_binary_tag_low(f.c.file, k.tag, k.stored.data(), static_cast<int32_t>(k.stored.size()), 0,
                                           0x2, nullptr),
                  0);
        // Marked only after the write, so the bytes went in untouched and the reader alone treats
        // them as frames.
        ugc_toc_find(f.c.file, k.tag)->format = UGC_FMT_PLAIN | UGC_FMT_RAW | UGC_FMT_DRM;
    }
    // Each chapter's notes follow its name.
    std::string notes = ugc_test_notes([&] {
        for (const Case& k : cases) {
            (void)dbg_info_msg("test", "%s", ugc_narrow(k.tag).c_str());
            EXPECT_EQ(f.read(k.tag), k.expected) << ugc_narrow(k.tag);
        }
    });
    for (const Case& k : cases) {
        const std::string name = "test:  " + ugc_narrow(k.tag) + " ";
        const size_t at = notes.find(name);
        ASSERT_NE(at, std::string::npos) << notes;
        // The search starts past this chapter's own heading, so the slice runs to the next
        // heading, or to the end for the last chapter.
        const size_t next = notes.find("test:  ", at + name.size());
        const std::string own = notes.substr(at, next == std::string::npos ? std::string::npos : next - at);
        EXPECT_NE(own.find(k.note[0] ? k.note : ugc_narrow(k.tag).c_str()), std::string::npos) << own;
        // Compares two truths: a chapter has no "ugcd_" note exactly when its case expects none.
        EXPECT_EQ(own.find("ugcd_") == std::string::npos, k.note[0] == 0) << own;
    }
}

} // namespace
