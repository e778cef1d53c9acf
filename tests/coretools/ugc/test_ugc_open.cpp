// Opening container files: the input open over flat files on disk, the
// header read with its checks, the model name, the old compressed body,
// the correction of CR LF files, content hints, tag control and the
// read-ahead thread.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "coretools/files/dka.h"
#include "coretools/files/dka_hints.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/ct_dbmsop.h"
#include "coretools/services/ct_tasks.h"
#include "coretools/services/qor_registry.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_chapter_ops.h"
#include "coretools/ugc/ugc_compress.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/support/child_process.h"
#include "tests/support/runtime_streams.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_diag.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using ugc_test::BANNER;
using ugc_test::Container;
using ugc_test::toc_table;

// The second number, 1269, is read back as compat_number and the third, 0, as language, so the
// checks on those two fields depend on the constants here. The line ends in a bare LF; a CR LF
// ending is a case of its own, tested further down.
std::string header(int32_t version, const char* type = "PART", int32_t chapter_form = 0)
{
    return "#UGC:1 " + std::string(type) + " " + std::to_string(version) + " 1269 0 0 " +
           std::to_string(chapter_form) + " 0\n";
}

// A flat file of the version with the chapters (raw) written into it.
struct Fixture {
    Container c;
    // An expectation is used for the chapter writes because gtest's fatal assertions cannot stand
    // in a constructor: they return from the function. A failed write therefore marks the test as
    // failed but lets it run on with the chapter missing.
    explicit Fixture(int32_t version, const std::vector<std::pair<const char16_t*, std::string>>& chapters = {},
                     const std::string& name = "a.prt")
        : c(header(version) + BANNER + toc_table(2, 8, 80, {}) + "#END_OF_UGC\n", version, name)
    {
        for (const auto& [tag, data] : chapters)
            EXPECT_EQ(ugc_write_binary_tag_low(c.file, tag, data.data(), static_cast<int32_t>(data.size()), 0, 0,
                                               nullptr),
                      0);
        // Closed before any test starts, so that the tests open a finished file through its path.
        // The Container still gives the path and the bytes afterwards.
        c.close();
    }
};

// Opens a path as the tests need it, returning null when the open refuses the file. The dka made
// here is given up right after the call on success and on failure alike, and the tests go on using
// the returned file, including its own file->file. Whoever gets a file back ends it with
// ugc_close_input, which the tests expect to return 0.
ugc_file* open_path(const std::string& path, int32_t kind, DbmsOp_Info* context = nullptr,
                    ugc_header_args* args = nullptr)
{
    dka* object = dka_new_file_from_path(path.c_str());
    ugc_file* file = ugc_low_open_input(object, nullptr, kind, nullptr, args, nullptr, nullptr, 1, context);
    (void)dka_free_qor_file(&object);
    return file;
}

// Gives the whole chapter as a string. A read that fails comes back as "<failed>" and not as an
// empty string, so a comparison can tell a failed read from a chapter without bytes. A chapter
// longer than room, 1 MiB by default, does not fit.
std::string read_chapter(ugc_file* file, const char16_t* tag, size_t room = 1 << 20)
{
    std::string out(room, '\0');
    int32_t got = ugc_read_binary_tag_low(file, tag, out.data(), static_cast<int32_t>(out.size()), 0, nullptr);
    // A negative result must not reach the cast: -1 as size_t is the largest value there is, and
    // resize would throw.
    out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return got < 0 ? "<failed>" : out;
}

bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

TEST(UgcOpen, AFlatFileOpensWithItsHeaderAndTableOfContents)
{
    Fixture f(1885, {{u"Data", "chapter bytes"}, {u"More", "more"}});
    ugc_file* file = open_path(f.c.path, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->version, 1885);
    EXPECT_EQ(file->compat_number, 1269);
    EXPECT_EQ(file->language, 0);
    EXPECT_STREQ(file->mode, "rb");
    EXPECT_EQ(file->form, UGC_FORM_READ);
    EXPECT_TRUE(file->state & UGC_S_HEADER_READ);
    EXPECT_EQ(std::u16string(file->model_name), u"NULL") << "version outside the model-name versions";
    EXPECT_NE(file->toc, nullptr) << "read with the header";
    EXPECT_EQ(file->level, -1) << "the first level line is looked for at the data end";
    EXPECT_EQ(file->error, 0);
    EXPECT_EQ(read_chapter(file, u"Data"), "chapter bytes");
    EXPECT_EQ(read_chapter(file, u"More"), "more");
    EXPECT_EQ(ugc_close_input(file), 0);

    // The wrong type, a header that is no header, and kinds that read
    // their table later.
    EXPECT_EQ(open_path(f.c.path, 2), nullptr) << "a PART where an assembly is expected";
    // The same PART file is refused for two different kinds, which shows that the kind passed in
    // is held against the type word of the header. Kind 1 accepted it above.
    file = open_path(f.c.path, UGC_KIND_NEUTRAL);
    EXPECT_EQ(file, nullptr) << "a PART file is no neutral file";
    file = open_path(f.c.path, UGC_KIND_HEADER_ONLY);
    ASSERT_NE(file, nullptr);
    // The header alone was read, so the table that the kind 1 open had filled in by this point is
    // still null here.
    EXPECT_EQ(file->toc, nullptr);
    EXPECT_EQ(ugc_close_input(file), 0);
}

TEST(UgcOpen, TheRetrieveLearnsTheVersionOpened)
{
    Fixture f(1885, {{u"Data", "bytes"}});
    DbmsOp_Info context{};
    (void)dbmsop_info_init(&context, DBMSOP_ACTION_RETRIEVE, -1, u"x", nullptr, 1);
    // The context goes in with the open and carries the result out: the version read from the
    // header, and status 0 for success.
    ugc_file* file = open_path(f.c.path, 1, &context);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dbmsop_retr_get_file_version(&context), 1885);
    EXPECT_EQ(dbmsop_retr_get_status(&context), 0);
    EXPECT_EQ(ugc_close_input(file), 0);
    // A failed open leaves the version unknown.
    DbmsOp_Info failed{};
    (void)dbmsop_info_init(&failed, DBMSOP_ACTION_RETRIEVE, -1, u"x", nullptr, 1);
    // The suffix makes a path at which no file lies, so the open ends before there is a header to
    // take a version from, and the context keeps 0.
    EXPECT_EQ(open_path(f.c.path + ".missing", 1, &failed), nullptr);
    EXPECT_EQ(dbmsop_retr_get_file_version(&failed), 0);
    (void)dbmsop_info_clear(&failed);
    (void)dbmsop_info_clear(&context);
}

TEST(UgcOpen, FailedOpensTellTheContextWhy)
{
    ScratchDir dir;
    struct Case {
        const char* name;
        std::string bytes; // empty: no file
        mode_t mode;
        int32_t status;
    };
    // The status tells how far the open came. 4 means that nothing lies at the path, 9 that the
    // file is there but its mode 0000 forbids reading, and 387 that the file could be read but its
    // first line is no header. "#UGC PART" is close to a header, yet it lacks the ":1" after the
    // magic and all the numbers, and it gets the same 387 as plain text.
    const Case cases[] = {
        {"missing.prt", "", 0644, 4},
        {"unreadable.prt", header(1885) + BANNER, 0000, 9},
        {"noheader.prt", "no header here\n", 0644, 387},
        {"badmagic.prt", "#UGC PART\n", 0644, 387},
    };
    for (const Case& c : cases) {
        if (c.mode == 0000 && geteuid() == 0)
            continue; // root reads it anyway
        std::string path = dir / c.name;
        if (!c.bytes.empty()) {
            write_file(path, c.bytes);
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        DbmsOp_Info context{};
        (void)dbmsop_info_init(&context, DBMSOP_ACTION_RETRIEVE, -1, u"x", nullptr, 1);
        // Counted anew for each case, so the comparison below measures this one open and holds
        // whatever files earlier tests have left in the list.
        int32_t listed = ugc_file_arr_count();
        EXPECT_EQ(open_path(path, 1, &context), nullptr) << c.name;
        EXPECT_EQ(dbmsop_retr_get_status(&context), c.status) << c.name;
        EXPECT_EQ(ugc_file_arr_count(), listed) << "a failed open leaves nothing listed";
        (void)dbmsop_info_clear(&context);
    }
}

TEST(UgcOpen, ABundleReaderGoesWithKind70Only)
{
    // An address with no object behind it. The test compares the pointer and does not follow it,
    // which is enough to see where the open stores it.
    auto* reader = reinterpret_cast<ugc_zcb_reader*>(0x10);
    // Reader and kind must agree in both directions: a reader with another kind is refused, and so
    // is the bundle kind without a reader. The third call gives both and succeeds without any dka,
    // which is why the name is the fixed "<ZCB>".
    EXPECT_EQ(ugc_low_open_input(nullptr, reader, 5, nullptr, nullptr, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(ugc_low_open_input(nullptr, nullptr, UGC_KIND_ZCB, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              nullptr);
    ugc_file* file = ugc_low_open_input(nullptr, reader, UGC_KIND_ZCB, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->zcb_reader, reader);
    EXPECT_EQ(std::u16string(file->name), u"<ZCB>");
    EXPECT_STREQ(file->mode, "rb");
    // Taken out before the dispose, which must not find a reader to release: the address leads to
    // no object.
    file->zcb_reader = nullptr;
    EXPECT_EQ(ugc_dispose(&file, 1), 0);
}

TEST(UgcOpen, ModelFilesNameTheirModelUpToVersion707)
{
    ScratchDir dir;
    // The two versions lie on either side of the limit. The 707 file has a name line between the
    // comment line and the first level line, while the 708 file goes straight on to "1 data" and
    // keeps the name "NULL".
    for (int32_t version : {707, 708}) {
        std::string path = dir / ("m" + std::to_string(version) + ".prt");
        // The name line ends in CR LF, yet the name expected below is "engine_block" without the
        // CR, so the ending has to be stripped whole. The "#comment" line before it must be passed
        // over and not be taken for the name.
        write_file(path, header(version) + BANNER + "#comment\n" + (version == 707 ? "engine_block\r\n" : "") +
                             "1 data\n#END_OF_UGC\n");
        ugc_file* file = open_path(path, 1);
        ASSERT_NE(file, nullptr) << version;
        EXPECT_EQ(std::u16string(file->model_name), version == 707 ? u"engine_block" : u"NULL") << version;
        EXPECT_EQ(ugc_close_input(file), 0);
    }
}

TEST(UgcOpen, AnOldCompressedBodyIsReadThroughAPlainCopyRemovedAtClose)
{
    // The front of the file stays readable text: header, banner and a table of 128 filler lines.
    // What follows it is a compressed stream, so header and table can be read directly but the
    // level lines cannot.
    std::string plain = header(1200) + BANNER + "@Toc \n";
    for (int i = 0; i < 128; i++)
        plain += "2 1 " + std::string(80, '#') + "\n";
    std::string body = "1 first\n2 second\n";
    ScratchDir dir;
    std::string path = dir / "old.prt";
    write_file(path, plain + ugc_test::lzw_stream(body));
    ugc_header_args args{};
    // The body check is asked for through the header arguments; the open passes them on with kind
    // UGC_KIND_ANY, so no particular type is expected of the file.
    args.check_body = 1;
    ugc_file* file = open_path(path, UGC_KIND_ANY, nullptr, &args);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->state & UGC_S_CONVERTED_OLD);
    ASSERT_NE(file->temp_names[0], nullptr);
    // Copied into a string while the file is still open, because the name belongs to the file and
    // is needed after the close to see that the copy is gone.
    std::string copy = file->temp_names[0];
    // The copy is the front unchanged, the expanded body, and an end line that neither of the two
    // contained. The expansion adds that line itself.
    EXPECT_EQ(read_file(copy), plain + body + "#END_OF_UGC\n");
    EXPECT_EQ(ugc_close_input(file), 0);
    EXPECT_FALSE(exists(copy));
    EXPECT_TRUE(exists(path));
}

TEST(UgcOpen, AWholeFileInTheOldCompressedFormIsReadThroughAPlainCopy)
{
    Fixture f(1885, {{u"Data", "chapter bytes"}});
    std::string plain = f.c.bytes();
    // The end line is 11 characters and a newline, so 12 bytes are cut. The check makes sure that
    // the cut takes exactly this line and no chapter bytes.
    ASSERT_EQ(plain.substr(plain.size() - 12), "#END_OF_UGC\n");
    plain.resize(plain.size() - 12); // the expansion ends the copy with it
    ScratchDir dir;
    std::string path = dir / "whole.prt";
    // Here even the header is inside the compressed stream, unlike in the test before, so nothing
    // can be read until the expansion has been made. The version and the chapter checked below
    // therefore both come from the copy.
    write_file(path, ugc_test::lzw_stream(plain));
    ugc_file* file = open_path(path, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->state & UGC_S_CONVERTED_OLD);
    EXPECT_EQ(file->version, 1885);
    EXPECT_EQ(read_chapter(file, u"Data"), "chapter bytes");
    ASSERT_NE(file->temp_names[0], nullptr);
    std::string copy = file->temp_names[0];
    EXPECT_EQ(ugc_close_input(file), 0);
    EXPECT_FALSE(exists(copy));
    // Not compressed: the check's peek leaves the header to be read from the start.
    file = open_path(f.c.path, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->state & UGC_S_CONVERTED_OLD);
    EXPECT_EQ(read_chapter(file, u"Data"), "chapter bytes");
    EXPECT_EQ(ugc_close_input(file), 0);
}

// A binding lasts for the process: the hook corrects only while a path is set.
std::string s_corrected_path;

// Stands in for the correction program. A return of 1 leaves the output untouched and means that
// no correction was made; 0 together with corrected set to 1 hands over the path of a file to be
// read in place of the one being opened.
int32_t correct_file(ugc_file*, ugc_correct_output* out)
{
    if (s_corrected_path.empty())
        return 1;
    out->corrected = 1;
    std::strncpy(out->path, s_corrected_path.c_str(), sizeof out->path - 1);
    return 0;
}

TEST(UgcOpen, CrLfFilesOpenOnlyThroughTheCorrection)
{
    Fixture f(1885, {{u"Data", "clean"}});
    ScratchDir dir;
    std::string dossed = dir / "dos.prt";
    std::string text = f.c.bytes();
    // One CR before the first LF is enough: the header line alone ends in CR LF and everything
    // after it stays as it was, moved on by one byte.
    text.insert(text.find('\n'), "\r");
    write_file(dossed, text);
    EXPECT_EQ(open_path(dossed, 1), nullptr) << "nothing corrects it";

    s_corrected_path = dir / "corrected.prt";
    // The corrected file is the fixture before the CR went in, so its table of contents fits its
    // bytes and the chapter can be read back.
    write_file(s_corrected_path, f.c.bytes());
    (void)qor_bind("correctfile_main", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(correct_file)));
    ASSERT_TRUE(qor_is_bound("correctfile_main"));
    ugc_file* file = open_path(dossed, 1);
    s_corrected_path.clear();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_chapter(file, u"Data"), "clean");
    // Both bits are masked together, so this checks two things: the line endings were looked at,
    // and the file now being read is not marked as having CR LF lines, since it is the corrected
    // one.
    EXPECT_EQ(file->state & (UGC_S_DOS_LINES | UGC_S_LINES_CHECKED), static_cast<uint32_t>(UGC_S_LINES_CHECKED));
    EXPECT_EQ(ugc_close_input(file), 0);
    EXPECT_FALSE(exists(s_corrected_path)) << "the corrected copy is the file's own temporary";
}

TEST(UgcOpen, ContentHintsNameTheModel)
{
    Fixture f(1885);
    // The context names engine.prt while the file on disk is the fixture's a.prt. A hint that
    // holds "engine.prt" can then have come from the retrieve context and not from the path that
    // was opened.
    DbmsOp_Info context{};
    (void)dbmsop_info_init(&context, DBMSOP_ACTION_RETRIEVE, -1, u"/models/engine.prt", nullptr, 1);
    ugc_file* file = open_path(f.c.path, 1, &context);
    ASSERT_NE(file, nullptr);
    const DkaContentHints* hints = nullptr;
    int32_t dependency = 0;
    // The starting values of flags and count differ from the 0 expected of them, so the checks
    // show that the call has written both.
    int32_t flags = -1;
    const char16_t* category = nullptr;
    int32_t count = -1;
    const DkaHintProperty* properties = nullptr;
    ASSERT_EQ(dka_get_content_hints(file->file, &hints, &dependency, &flags, &category, &count, &properties), 0);
    ASSERT_NE(hints, nullptr);
    EXPECT_NE(std::u16string(hints->model).find(u"engine.prt"), std::u16string::npos);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(count, 0) << "the open hands no version record";

    // The hints follow the file's present fields when the context is set again: with graphics on,
    // flags go from 0 to 0xa and the properties from none to two. The field is put back to 0
    // before the close, so the file closes as what it was opened as.
    file->graphics = 1;
    ASSERT_EQ(ugc_set_dka_context(file, file->file, 0), 0);
    ASSERT_EQ(dka_get_content_hints(file->file, &hints, &dependency, &flags, &category, &count, &properties), 0);
    EXPECT_EQ(flags, 0xa);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(properties[1].text, "4.0");
    file->graphics = 0;
    EXPECT_EQ(ugc_close_input(file), 0);
    (void)dbmsop_info_clear(&context);
}

TEST(UgcOpen, TagControlSendsDependencyChaptersToTheDependencyFile)
{
    // Both files are put together by hand and nothing is opened on disk. The answers below rest on
    // the version, the attached file, the chapter's name and the flags passed in.
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    ugc_file* dependency = ugc_file_alloc(nullptr, nullptr);
    file->file = dka_new_file_from_path("/tmp/none.prt");
    file->version = 1460;
    file->attached = dependency;
    // Each of three signs is enough by itself: the prefix "ND:", the name DEPDB_DATA, or the bit
    // 0x100 with any other name. Without one of them the answer is 0. The 128 is the same value as
    // the 0x80 that answer_attached gives further down.
    EXPECT_EQ(ugc_get_tag_control(file, u"ND:x", 0), 128);
    EXPECT_EQ(ugc_get_tag_control(file, u"DEPDB_DATA", 0), 128);
    EXPECT_EQ(ugc_get_tag_control(file, u"Other", 0x100), 128);
    EXPECT_EQ(ugc_get_tag_control(file, u"Other", 0), 0);
    // One version lower, the same "ND:x" is no longer sent to the attached file, which makes 1460
    // the first version with this routing. The next check passes a null tag, which must be
    // accepted as well.
    file->version = 1459;
    EXPECT_EQ(ugc_get_tag_control(file, u"ND:x", 0), 0) << "the location answers";
    EXPECT_EQ(ugc_get_tag_control(file, nullptr, 256), 0);
    EXPECT_EQ(ugc_dispose(&file, 1), 0);
}

// The read-ahead needs threading, which stays on for the rest of a
// process: it runs in a child.
TEST(UgcOpen, TheReadAheadThreadGivesTheSameBytes)
{
    // Each line carries its own number, so a block that is lost, doubled or out of order changes
    // the text. The length is at least 5 MiB, 5242880 bytes; the first part read below is 4194304
    // + 524288 = 4718592, which leaves half a megabyte or more for the second part.
    std::string text;
    for (int32_t i = 0; text.size() < 5u * 1024 * 1024; i++)
        text += std::to_string(i) + " read ahead line of a long chapter\n";
    Container c(ugc_test::empty_container());
    std::string stream = ugc_test::lzw_stream(text);
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"Long", stream.data(), static_cast<int32_t>(stream.size()), 0, 0,
                                       nullptr),
              0);
    // The same text stored as it is: mode 1 reads it without a thread (the
    // file lies on no remote mount).
    ASSERT_EQ(ugc_write_binary_tag_low(c.file, u"Stored", text.data(), static_cast<int32_t>(text.size()), 0,
                                       UGC_TAG_RAW | UGC_TAG_NO_COMPRESS, nullptr),
              0);
    // The chapter was written as ready-made compressed bytes with no format of its own, so its
    // table entry is rewritten by hand to say what the bytes are. The entry is changed in a copy
    // and then written back at the index of the one found.
    ugc_toc_entry entry = *ugc_toc_find(c.file, u"Long");
    entry.format = UGC_FMT_LZW | UGC_FMT_RAW;
    // The length after expansion, not the length of the stream that was stored.
    entry.datlen = static_cast<int64_t>(text.size());
    ASSERT_EQ(ugc_write_toc_entry(c.file, &entry, ugc_toc_index_of(c.file, ugc_toc_find(c.file, u"Long"))), 0);
    c.close();
    // Past the first buffer (4 MB), so that the second block comes from the thread.
    constexpr int32_t kFirstPart = (4 << 20) + (1 << 19);
    // Results leave the child as its exit code, since an assertion failing there would not reach
    // the parent's test. Tens name the check and units the mode: 31 means that mode 1 peeked the
    // wrong bytes, 42 that mode 2 ran without its thread. 10, 11 and 50 stand alone.
    ForkResult result = run_in_child([&]() -> int {
        if (!thrEnableThreading())
            return 10;
        // Mode 1 wants the thread for a chapter being decompressed, given
        // more than one worker and the pooled memory manager.
        const bool mode_1_threads = mt_worker_thread_count() > 1 && !memmgr_use_plain_getmem();
        for (int32_t mode : {2, 1, 0}) {
            int32_t previous = ugc_read_ahead_mode_exchange(mode);
            c.open(1885, UGC_FORM_READ);
            std::string back(text.size() + 16, '\0');
            // In parts, with a peek and a seek between, as readers do.
            int32_t got = ugc_read_binary_tag_low(c.file, u"Long", back.data(), kFirstPart, UGC_PORTION_BEGIN, nullptr);
            // Looked at between the two parts, while the chapter is still being read and a thread,
            // if there is one, is at work on it.
            bool threaded = c.file->thread != nullptr;
            char peek[64];
            // The last argument makes this a peek: the 64 bytes from kFirstPart on are handed out,
            // but the position stays. The second part must bring the same bytes again, or the
            // comparison with the text fails.
            if (ugc_read_chapter_bytes(c.file, peek, 64, 1) != 64)
                return 11;
            got += ugc_read_binary_tag_low(c.file, u"Long", back.data() + got, static_cast<int32_t>(text.size()),
                                           UGC_PORTION_FINISH, nullptr);
            // Cut to the count of bytes actually read, so a read that is too short or too long
            // differs from the text in its length.
            back.resize(static_cast<size_t>(got));
            (void)ugc_read_ahead_mode_exchange(previous);
            if (back != text)
                return 20 + mode;
            if (std::memcmp(peek, text.data() + kFirstPart, 64) != 0)
                return 30 + mode;
            // Mode 2 must have a thread, mode 0 must have none, and mode 1 follows the conditions
            // worked out before the loop, so the test holds on a machine with a single worker too.
            if (threaded != (mode == 2 || (mode == 1 && mode_1_threads)))
                return 40 + mode;
            if (mode == 1) {
                // A fresh open, so that a thread seen below belongs to the stored chapter and is
                // not left over from the compressed one.
                c.close();
                c.open(1885, UGC_FORM_READ);
                std::string stored(text.size() + 16, '\0');
                got = ugc_read_binary_tag_low(c.file, u"Stored", stored.data(), kFirstPart, UGC_PORTION_BEGIN,
                                              nullptr);
                const bool stored_threaded = c.file->thread != nullptr;
                got += ugc_read_binary_tag_low(c.file, u"Stored", stored.data() + got,
                                               static_cast<int32_t>(text.size()), UGC_PORTION_FINISH, nullptr);
                stored.resize(static_cast<size_t>(got));
                if (stored != text || stored_threaded)
                    return 50;
            }
            c.close();
        }
        return 0;
    });
    EXPECT_EQ(result.exit_code, 0) << result.err;
}

// Tag control of a location that sends graphics to the companion file.
int answer_attached(dka*, int, void*)
{
    // The answer is the same for each chapter, whatever the arguments.
    return 0x80;
}

// A location kind keeping files like the standard file system whose tag
// control sends graphics to the companion file (registered in the child
// that runs the test).
constexpr int32_t ATTACHED_KIND = DKA_LOC_SEARCH;

bool register_attached_kind()
{
    // One object is made and freed before the registration starts, so that anything the first
    // allocation sets up is there by then.
    dka* warm = nullptr;
    if (dka_alloc_qor_file(&warm) != DKA_OK || dka_free_qor_file(&warm) != DKA_OK)
        return false;
    // The order counts, and the first step that fails ends the chain. The kind inherits the
    // standard file system's methods first and gets its own tag control afterwards, so that
    // answer_attached is the one that stays. The last call puts DKA_LOC_NONE in the place of the
    // kind being set up.
    return dka_loc_register_setup(ATTACHED_KIND) == 1 &&
           dka_loc_type_inherit_methods(ATTACHED_KIND, DKA_LOC_STD_FS) == 1 &&
           dka_loc_method_register(ATTACHED_KIND, DkaLocUGCTagControl, PLM_CALL_FIP,
                                   reinterpret_cast<PlmFn*>(answer_attached)) == 1 &&
           dka_loc_register_setup(DKA_LOC_NONE) == 1;
}

// A file whose location sends graphics to the companion opens its ".mzr"
// file beside it as an attached graphics file; a companion that is no
// container file is reported and the file opens alone.
TEST(UgcOpen, TheGraphicsCompanionOpensBesideTheFile)
{
    Fixture model(1460, {{u"Text", "words"}});
    Fixture graphics(1460, {{u"Shapes", "lines"}});
    // The suffix is added to the full name and does not replace the extension: a.prt has its
    // companion in a.prt.mzr.
    const std::string companion = model.c.path + ".mzr";
    ForkResult result = run_in_child([&]() -> int {
        if (!register_attached_kind())
            return 10;
        // Differs from open_path in one step: the location kind is set on the object before the
        // open, because the open has to ask that location where graphics go.
        const auto open_attached = [&] {
            dka* object = dka_new_file_from_path(model.c.path.c_str());
            object->loc_type = ATTACHED_KIND;
            ugc_file* file = ugc_low_open_input(object, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
            (void)dka_free_qor_file(&object);
            return file;
        };
        if (!write_file(companion, graphics.c.bytes()))
            return 11;
        ugc_file* file = open_attached();
        if (!file || !file->attached || file->attached->graphics != 1)
            return 12;
        // Each chapter exists in one of the two containers, so reading both shows that the
        // attached file has a table and a position of its own.
        if (read_chapter(file->attached, u"Shapes") != "lines" || read_chapter(file, u"Text") != "words")
            return 13;
        // Closing the main file is all that is done here; the attached one gets no close of its
        // own.
        if (ugc_close_input(file) != 0)
            return 14;
        if (!write_file(companion, "not a container file\n"))
            return 15;
        // The open runs inside the capture, and file is set from within it, so both the note and
        // the result can be checked.
        std::string notes = ugc_test_notes([&] { file = open_attached(); });
        if (!file || file->attached || notes.find("failed to open graphics file") == std::string::npos)
            return 16;
        (void)ugc_close_input(file);
        return 0;
    });
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

// A header reload asked for is served before the next chapter read: the
// header is read again (here changed on disk meanwhile).
TEST(UgcOpen, AHeaderReloadIsServedBeforeTheNextChapterRead)
{
    Fixture f(1460, {{u"Text", "words"}});
    ugc_file* file = open_path(f.c.path, 1);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->version, 1460);
    std::string bytes = f.c.bytes();
    // Makes sure that the version stands at bytes 12 to 15: "#UGC:1 " takes 7 bytes and "PART "
    // another 5. The new version has four digits too, so no byte after it moves and the table of
    // contents stays right for the changed file.
    ASSERT_EQ(bytes.compare(0, 17, "#UGC:1 PART 1460 "), 0);
    bytes.replace(12, 4, "1461");
    ASSERT_TRUE(write_file(f.c.path, bytes));
    EXPECT_EQ(read_chapter(file, u"Text"), "words");
    EXPECT_EQ(file->version, 1460) << "nothing asked for";
    // Asking does not read anything yet. The next chapter read sees the request, reads the header,
    // and sets header_reload back to 0, so one request leads to one reload.
    ugc_request_header_reload(file);
    EXPECT_EQ(read_chapter(file, u"Text"), "words");
    EXPECT_EQ(file->version, 1461);
    EXPECT_EQ(file->header_reload, 0);
    EXPECT_EQ(ugc_close_input(file), 0);
}

TEST(UgcOpen, TheLanguageCodeOfTheHeader)
{
    ScratchDir dir;
    // One header and what must become of it. 811 gives language 11 with conversion on, as 811 -
    // 800 = 11, and 805 gives 5 in the same way; 11 and 3 are below 800, stay as they are and
    // convert nothing.
    struct Case {
        const char* language;
        int32_t run_mode;
        int32_t expected;
        int32_t converts;
        bool reported;
    };
    // 800 and more: written in the native mode, older chapters converted;
    // the generic single-byte locale is reported, with the native offset
    // only in run mode 2000.
    const Case cases[] = {
        {"811", 7, 11, 1, false}, {"811", 2000, 11, 1, true}, {"11", 7, 11, 0, true}, {"805", 7, 5, 1, false},
        {"3", 7, 3, 0, false},
    };
    for (const Case& c : cases) {
        std::string path = dir / (std::string("l") + c.language + ".prt");
        // Written out here because header() fixes the language at 0. The file name comes from the
        // language, so the second 811 case writes over the file of the first with the same bytes.
        write_file(path, "#UGC:1 PART 1885 1269 " + std::string(c.language) + " 0 0 0\n" + BANNER +
                             toc_table(2, 4, 80, {}) + "#END_OF_UGC\n");
        // The run mode holds for the whole process. It is put back right after the open and before
        // the assertions, so a failing one cannot leave it changed for later tests.
        int32_t saved = set_run_mode(c.run_mode);
        ugc_file* file = nullptr;
        // The second and third cases both expect the report, one straight after the other. The
        // message sent before the open comes between them, so that the third is not dropped as a
        // repeat.
        std::string notes = captured_stdout([&] {
            (void)dbg_info_msg("test", "%s", c.language); // a repeated note is shown once
            file = open_path(path, 1);
        });
        (void)set_run_mode(saved);
        ASSERT_NE(file, nullptr) << c.language;
        EXPECT_EQ(file->language, c.expected) << c.language;
        EXPECT_EQ(file->convert_old_language, c.converts) << c.language;
        EXPECT_EQ(notes.find("generic_SB; file saved with bad $LANG or $QOR_LANG") != std::string::npos, c.reported)
            << c.language << " " << c.run_mode << notes;
        EXPECT_EQ(ugc_close_input(file), 0);
    }
}

} // namespace
