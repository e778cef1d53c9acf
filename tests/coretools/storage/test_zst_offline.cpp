// The storage client without a connection manager: every request that needs
// the session fails at once with its failure value and report; the entry
// points check their arguments; addresses, the debug event log and the
// in-memory chapter bundles work on their own.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../../support/scratch_dir.h"
#include "coretools/files/dka.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/ct_diag.h"
#include "coretools/storage/internal/zst_internal.h"
#include "coretools/storage/zst_startup.h"
#include "coretools/storage/zst_storage.h"
#include "coretools/storage/zst_support.h"
#include "platform/plat_thread.h"
#include "zarevud/baselib/srcsys/btkstartup.h"

namespace {

// Runs the storage client's start-up steps and captures its reports.
class NoManager : public testing::Test {
protected:
    // The start-up steps run before reporting is turned on. The reporting settings belong to the
    // process rather than to this object, so TearDown has to undo them.
    void SetUp() override
    {
        // The array holds one entry, which must agree with the count of 1 passed on the next line.
        const btkStartupSteps steps[] = { zst_startup_steps() };
        btk_startup_run(steps, 1);
        dbg_err_crash_enable(1);
        // The path text belongs to a member, so the pointer stays valid through the test body and
        // until TearDown takes the setting back.
        dbg_fatal_set_message_file(m_reports.c_str());
    }
    void TearDown() override
    {
        // The file name is withdrawn while m_reports still exists. Left set, it would send a later
        // test's reports to this test's scratch folder.
        dbg_fatal_set_message_file(nullptr);
        dbg_err_crash_enable(0);
    }
    std::string reports() { return read_file(m_reports); }

    ScratchDir m_scratch;
    // Members are initialised in the order they are declared, so m_scratch must stay above this
    // line, which builds the path from it.
    std::string m_reports = m_scratch / "reports.txt";
};

TEST_F(NoManager, RequestsNeedingTheSessionFailAtOnce)
{
    // This makes a file object for a path; the test writes no such file to disk, because the
    // requests are expected to fail before its contents could matter.
    dka* file = dka_new_file_from_path((m_scratch / "a.prt").c_str());
    ASSERT_NE(file, nullptr);
    // The clock covers all four requests together. A request that waited for a session would push
    // the total past the ten-second bound.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zstt_transaction_begin(nullptr, 0, nullptr, 0), nullptr);
    EXPECT_EQ(zstt_transaction_get(1, u"x"), nullptr);
    EXPECT_EQ(zst_subscribe_pis(1, &file), nullptr);
    // The failure value here is 0, where the three calls above answer null.
    EXPECT_EQ(zst_unsubscribe_from_pis(1, &file), 0);
    // The ready event was created signalled: nothing waits for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The file is read once, after the last request, so one text holds the reports of all four.
    const std::string text = reports();
    EXPECT_NE(text.find("Unable to get connection manager."), std::string::npos) << text;
    // The report spells the function zst_subscribe_to_pis although the call is zst_subscribe_pis,
    // so the search has to use the reported spelling.
    EXPECT_NE(text.find("zst_subscribe_to_pis : ***\n\tcan't connect to storage service"), std::string::npos) << text;
    EXPECT_NE(text.find("zst_unsubscribe_from_pis : ***\n\tcan't connect to storage service"), std::string::npos)
        << text;
    // A failed request must not leave storage marked as in use.
    EXPECT_EQ(zst_storage_in_use(), 0);
    dka_free_qor_file(&file);
}

TEST_F(NoManager, EntryPointsRefuseMissingArguments)
{
    EXPECT_EQ(zstt_transaction_commit(nullptr, nullptr, nullptr), 0);
    // The reports are read straight after the commit, before the other refused calls can add text
    // of their own.
    EXPECT_NE(reports().find("invalid input"), std::string::npos);
    // Release takes the address of a handle, so two things can be missing: the handle, as with
    // none, or the address itself. Both give 92.
    zst_txn* none = nullptr;
    EXPECT_EQ(zstt_transaction_context_release(&none), 92);
    EXPECT_EQ(zstt_transaction_context_release(nullptr), 92);
    EXPECT_EQ(zstt_transaction_test(nullptr, u"Truncated"), nullptr);
    EXPECT_EQ(zstt_transaction_is_atomic(nullptr), 0);
    EXPECT_EQ(zstt_get_pis(nullptr, 0, nullptr), nullptr);
    // With no bytes to write the answer is 0 even for a null writer, while three bytes on the same
    // null writer give 100. The empty write therefore counts as done before the writer matters.
    EXPECT_EQ(zschapterwriter_write(nullptr, 0, ""), 0);
    EXPECT_EQ(zschapterwriter_write(nullptr, 3, "abc"), 100);
    EXPECT_EQ(zschapterwriter_finish(nullptr), 100);
    EXPECT_EQ(zschapterwriter_toc_properties_set(nullptr, nullptr), 92);
    EXPECT_EQ(zspi_add_chapter_group(nullptr, nullptr, u"g", 0, nullptr, nullptr), 0);
    // Refusal is -1 here because 0 already has a meaning: the peer tests get 1 for a deleted
    // chapter and 0 for one that is not there.
    EXPECT_EQ(zspi_delete_chapter_in_group(nullptr, nullptr, u"g", u"c"), -1);
    EXPECT_EQ(zspi_write_chapters_low(nullptr, nullptr, u"g", 0, nullptr), nullptr);
    int32_t count = 7;
    EXPECT_EQ(zspit_list_chapters(nullptr, nullptr, &count), nullptr);
    const char16_t* names[] = { u"a" };
    EXPECT_EQ(zspit_get_named_chapters(nullptr, nullptr, 1, names), nullptr);
    EXPECT_EQ(zschapter_get_content(nullptr), nullptr);
    EXPECT_EQ(zschapter_all_properties_get(nullptr), nullptr);
    EXPECT_EQ(zst_chapter_dka(nullptr), nullptr);
    // The free functions have no result to check; the test passes if these calls return.
    zst_chapter_free(nullptr);
    zst_pi_free(nullptr);
    zst_properties_free(nullptr);
    zst_zca_free(nullptr);
}

// With the report on, a close without any transaction writes its line to
// the debug event log.
TEST_F(NoManager, CloseWithoutTransactionIsLogged)
{
    // The event log goes to standard output, so the capture must surround both calls and end
    // before the text is examined.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zstt_transaction_commit(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(zstt_transaction_rollback(nullptr, nullptr, nullptr), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The log line ends with the number of the calling thread, which is this one, so the expected
    // text is built at run time.
    const std::string thread = std::to_string(plat_current_thread_id());
    // No transaction: the chain's letters are empty.
    const std::string commit = "ERROR: commit txn called but no txn found. thread " + thread + "\n";
    const std::string rollback = "ERROR: rollback txn called but no txn found. thread " + thread + "\n";
    // The heading is located first and both searches below start from it, so a message standing
    // before any heading would not count.
    const size_t first = out.find("=====================================================\n ZST oper ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(" : " + commit, first), std::string::npos) << out;
    EXPECT_NE(out.find(" : " + rollback, first), std::string::npos) << out;
    EXPECT_NE(reports().find("NULL"), std::string::npos);
}

// An in-memory chapter of the tests: its bytes, read in order.
struct MemoryReader : ZstZcbReader {
    std::string bytes;
    // It must not pass bytes.size(), or the subtraction in memory_read would wrap round to a huge
    // number.
    size_t position = 0;
};

// Copies what is asked or what is left, whichever is less, and moves on by that much. With 11
// bytes, position 4 and a count of 20 it copies 7 and returns 7. A negative count would become a
// huge size_t and fetch all the rest.
int32_t memory_read(ZstZcbReader* r, void* buffer, int32_t count)
{
    auto* reader = static_cast<MemoryReader*>(r);
    const size_t n = std::min(size_t(count), reader->bytes.size() - reader->position);
    std::memcpy(buffer, reader->bytes.data() + reader->position, n);
    reader->position += n;
    return int32_t(n);
}

// This is the whole length, whatever has been read: it stays 11 after the reads.
int64_t memory_length(ZstZcbReader* r)
{
    return int64_t(static_cast<MemoryReader*>(r)->bytes.size());
}

// The first field is the table's size in bytes, by which the layer decides which slots it may use.
// It has to cover each slot meant to be reachable.
const ZstZcbReaderMethods MEMORY_READER = { sizeof(ZstZcbReaderMethods), memory_read, memory_length };
// A table of an older library that has no length slot.
const ZstZcbReaderMethods SHORT_TABLE = { offsetof(ZstZcbReaderMethods, length), memory_read, memory_length };

TEST(ZcbBundles, ReadsCheckArgumentsAndShortAnswers)
{
    MemoryReader reader;
    reader.methods = &MEMORY_READER;
    reader.bytes = "FeatRefData";
    // The zero fill ends the text after the last bytes read, which lets the buffer be compared as
    // a string.
    char buffer[32] = {};
    struct Case {
        ZstZcbReader* reader;
        void* buffer;
        int32_t count;
        int32_t want;
    };
    // The cases share one reader, so their order matters. The three refused calls and the empty
    // read leave the position at 0, the fifth takes "Feat", and the last asks for 20 bytes, finds
    // 7 and reports 5 for a short answer.
    const Case cases[] = {
        { nullptr, buffer, 4, 9 }, { &reader, nullptr, 4, 9 }, { &reader, buffer, -1, 9 },
        { &reader, buffer, 0, 0 }, { &reader, buffer, 4, 0 },  { &reader, buffer, 20, 5 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zst_zcb_reader_read(c.reader, c.buffer, c.count), c.want) << c.count;
    // The 4 bytes read first, then the short read's rest over them.
    EXPECT_EQ(std::string(buffer), "RefData");
    EXPECT_EQ(zst_zcb_reader_length(&reader), 11);
    EXPECT_EQ(zst_zcb_reader_length(nullptr), 0);
    // This table has memory_length filled in, but its size ends where that slot begins. The answer
    // 0 instead of 11 shows that the size decides.
    reader.methods = &SHORT_TABLE;
    EXPECT_EQ(zst_zcb_reader_length(&reader), 0);
}

TEST(ZcbBundles, WriterKeepsCopiesInOrder)
{
    zst_zcb_writer* writer = zst_zcb_writer_new();
    ASSERT_NE(writer, nullptr);
    // An array rather than a literal, so that its bytes can be changed after the append.
    char block[] = "first";
    EXPECT_EQ(zst_zcb_writer_append(writer, block, 5), 0);
    // If the writer kept the pointer instead of the bytes, block 0 would read "Xirst" below.
    block[0] = 'X';
    EXPECT_EQ(zst_zcb_writer_append(writer, "second", 6), 0);
    // A refused append must add no block either: index 2 is still past the end further down.
    EXPECT_EQ(zst_zcb_writer_append(writer, nullptr, 3), 92);
    EXPECT_EQ(zst_zcb_writer_append(nullptr, "a", 1), 92);
    int32_t length = 0;
    const void* first = zst_zcb_writer_buffer(writer, 0, &length);
    ASSERT_NE(first, nullptr);
    // The text is built from pointer and length, so the test does not rely on a closing zero in
    // the block.
    EXPECT_EQ(std::string(static_cast<const char*>(first), size_t(length)), "first");
    const void* second = zst_zcb_writer_buffer(writer, 1, &length);
    EXPECT_EQ(std::string(static_cast<const char*>(second), size_t(length)), "second");
    EXPECT_EQ(zst_zcb_writer_buffer(writer, 2, &length), nullptr);
    // The block pointers are not released one by one, and they are not used after this call.
    zst_zcb_writer_free(writer);
}

// Makes null visible as "(null)". Building a string from a null pointer is undefined, and turning
// null into empty text would hide the difference between an absent field and an empty one.
std::u16string text_of(const char16_t* text)
{
    return text ? std::u16string(text) : std::u16string(u"(null)");
}

TEST(ZstAddresses, NamesAndSchemes)
{
    struct Case {
        const char* path;
        bool directory;
        const char16_t* name;
        const char16_t* scheme;
    };
    // The service prefix does not reach the name, and a path without another scheme is given
    // "file". The folder row also loses its closing separator: "/d/e/" becomes "/d/e".
    const Case cases[] = {
        { "storageservice:/d/a.prt", false, u"/d/a.prt", u"file" },
        { "storageservice:/d/e/f/a.prt", false, u"/d/e/f/a.prt", u"file" },
        // The file layer keeps one separator of a run.
        { "storageservice:ftp://h/x", false, u"ftp:/h/x", u"ftp" },
        { "http://h/y.prt", false, u"http:/h/y.prt", u"http" },
        { "mailto:x", false, u"mailto:x", u"mailto" },
        { "/d/e/", true, u"/d/e", u"file" },
        { "/d/b.prt", false, u"/d/b.prt", u"file" },
    };
    for (const Case& c : cases) {
        dka* file = c.directory ? dka_new_dir_from_path(c.path) : dka_new_file_from_path(c.path);
        ASSERT_NE(file, nullptr) << c.path;
        ZstAddress* address = zStorage::create_piaddress(file);
        ASSERT_NE(address, nullptr) << c.path;
        EXPECT_EQ(text_of(address->name), c.name) << c.path;
        EXPECT_EQ(text_of(address->scheme), c.scheme) << c.path;
        // The three remaining fields must be empty texts and not null, which text_of would show as
        // "(null)".
        EXPECT_EQ(text_of(address->file_name_extra), u"") << c.path;
        EXPECT_EQ(text_of(address->blank), u"") << c.path;
        EXPECT_EQ(text_of(address->extra), u"") << c.path;
        // The address and the file object are released separately, each by its own function.
        zStorage::free_piaddress(address);
        dka_free_qor_file(&file);
    }
    EXPECT_EQ(zStorage::create_piaddress(nullptr), nullptr);
}

// A method table shorter than the layer knows answers like a missing slot.
TEST(ZstSlots, ShortTablesHideLaterSlots)
{
    // The two tables differ in their size field alone: the first covers the whole struct, the
    // second ends just before finish.
    const ZstChapterWriterMethods full = { sizeof(ZstChapterWriterMethods), nullptr, nullptr, nullptr, nullptr };
    const ZstChapterWriterMethods old = { int32_t(offsetof(ZstChapterWriterMethods, finish)), nullptr, nullptr,
                                          nullptr, nullptr };
    // The lambda captures nothing, so it converts to the plain function pointer the slot needs.
    auto finish = [](ZstChapterWriter*) { return int32_t(0); };
    ZstChapterWriterMethods with_finish = full;
    with_finish.finish = finish;
    EXPECT_NE(zst_slot(&with_finish, &ZstChapterWriterMethods::finish), nullptr);
    ZstChapterWriterMethods short_table = old;
    // The slot holds a real function, so the null answer below can come from the size alone.
    short_table.finish = finish;
    EXPECT_EQ(zst_slot(&short_table, &ZstChapterWriterMethods::finish), nullptr);
    EXPECT_EQ(zst_slot(static_cast<const ZstChapterWriterMethods*>(nullptr), &ZstChapterWriterMethods::write),
              nullptr);
    // The layer's writer calls go through the same check.
    ZstChapterWriter writer{ &short_table };
    // The hidden function would return 0. The answer 100 is the one a null writer gets, so the
    // function was not called.
    EXPECT_EQ(zschapterwriter_finish(&writer), 100);
}

} // namespace
