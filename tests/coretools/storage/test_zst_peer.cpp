// The storage client against a real storage client library that keeps its
// data in PostgreSQL: the session and its identity, transaction options,
// nested and borrowed transactions, chapters in groups with their
// properties and contents, flags, and subscriptions.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "../../support/scratch_dir.h"
#include "coretools/files/dka.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/ct_diag.h"
#include "coretools/storage/internal/zst_internal.h"
#include "storage_peer.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using storage_test::StoragePeer;

// Keeps the low byte of each unit, which is exact for the ASCII texts compared here. Null gives an
// empty string, so an absent text and an empty one look alike.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; text++)
        out += char(*text);
    return out;
}

// A file object of a path (the test frees it).
dka* file_of(const std::string& path)
{
    return dka_new_file_from_path(path.c_str());
}

// The bytes of a chapter's content as the layer addresses them.
std::string content_of(zst_chapter* chapter)
{
    // The layer answers with a place rather than bytes: a file, an offset in it and a length. The
    // function opens that file and reads the stretch itself.
    zst_zca* zca = zschapter_get_content(chapter);
    if (!zca || !zca->file)
        return "(no content)";
    std::string bytes;
    // Both calls report success as 0. The offset is narrowed to 32 bits, so content lying further
    // into a file than that cannot be reached by this helper.
    if (dka_fopen_str(zca->file, 0, "rb") == 0 && dka_set_file_position(zca->file, int32_t(zca->offset)) == 0) {
        bytes.resize(size_t(zca->length));
        int32_t got = 0;
        // An empty chapter skips the read and leaves got at 0, which gives an empty string.
        if (zca->length > 0 && dka_read_file(zca->file, int32_t(zca->length), &got, bytes.data()) != 0)
            bytes = "(unreadable)";
        // Cutting to the count really read makes a short read show up as a shorter string instead
        // of as trailing zeros.
        bytes.resize(size_t(got));
        dka_close(zca->file);
    }
    // The record is released after the last use of its file, offset and length.
    zst_zca_free(zca);
    return bytes;
}

// Adds nothing to the peer but a suite name. Its tests start with no transaction open, unlike
// those of StorageTransactions.
class StorageSession : public StoragePeer {};

TEST_F(StorageSession, IdentityAndOptionsReachTheServer)
{
    // Each name is split at its first dot into key and value. The first has no dot and yields an
    // empty value; the second yields "UGE_ORIGINAL_VERSION" and "a.b/c.prt", keeping its later
    // dots.
    const char16_t* names[] = { u"ZCF_TYPE_UG", u"UGE_ORIGINAL_VERSION.a.b/c.prt" };
    zst_txn* txn = zstt_transaction_begin(nullptr, 0, names, 2);
    ASSERT_NE(txn, nullptr);
    EXPECT_EQ(zstt_transaction_is_atomic(txn), 1);
    // Room for 32 hexadecimal digits and the closing zero.
    char id[33] = {};
    ASSERT_EQ(zst_client_id(id), 0);
    EXPECT_EQ(std::string(id).find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(std::strlen(id), 32u);
    // The peer reads through its own connection, so it sees what the library has stored on the
    // server while the transaction is still open.
    const storage_test::Rows sessions = query("SELECT client_id, application, name, closed FROM zs_sessions");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0][0], id);
    EXPECT_EQ(sessions[0][1], "ORVOApp");
    EXPECT_EQ(sessions[0][2], "zbaseSession-" + std::to_string(getpid()));
    EXPECT_EQ(sessions[0][3], "f");
    // Descending order puts the ZCF key before the UGE key, matching the order of the names above.
    const storage_test::Rows options = query("SELECT key, value FROM zs_options ORDER BY key DESC");
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0], (std::vector<std::string>{ "ZCF_TYPE_UG", "" }));
    EXPECT_EQ(options[1], (std::vector<std::string>{ "UGE_ORIGINAL_VERSION", "a.b/c.prt" }));
    EXPECT_EQ(value("SELECT count(*) FROM zs_names"), "2");
    // Releasing the last use of a transaction commits it and sets the caller's handle to null, as
    // the next checks show.
    EXPECT_EQ(zstt_transaction_context_release(&txn), 0);
    EXPECT_EQ(txn, nullptr);
    EXPECT_EQ(value("SELECT state FROM zs_transactions"), "committed");
}

// The record has room for six names: a seventh refuses the transaction.
TEST_F(StorageSession, SeventhNameRefusesTheTransaction)
{
    const char16_t* seven[] = { u"a", u"b", u"c", u"d", u"e", u"f", u"g" };
    EXPECT_EQ(zstt_transaction_begin(nullptr, 0, seven, 7), nullptr);
    // The same array is passed with a count of 6, so the count alone makes the difference between
    // refusal and success.
    zst_txn* six = zstt_transaction_begin(nullptr, 0, seven, 6);
    ASSERT_NE(six, nullptr);
    // Exactly six rows also shows that the refused call left no names behind.
    EXPECT_EQ(value("SELECT count(*) FROM zs_names"), "6");
    EXPECT_EQ(zstt_transaction_rollback(six, nullptr, nullptr), 0);
    EXPECT_EQ(value("SELECT state FROM zs_transactions"), "rolled back");
}

// Runs in a child process. A failed start leaves through _exit(3), which skips the exit handlers
// and cannot be taken for success. The good path uses ct_exit, since the closing of the session on
// the way out is what the test looks for.
void open_session_and_exit()
{
    zst_txn* txn = zstt_transaction_get(0, nullptr);
    if (!txn)
        _exit(3);
    (void)zstt_transaction_context_release(&txn);
    ct_exit(0);
}

TEST_F(StorageSession, SessionClosesAtExit)
{
    // The child shares this test's database through the environment set by the peer, so the
    // session row it leaves can be read here after it has ended.
    EXPECT_EXIT(open_session_and_exit(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(value("SELECT closed FROM zs_sessions"), "t");
}

class StorageTransactions : public StoragePeer {
protected:
    // Opens a top transaction and one bundle record for model.prt, which the tests of this class
    // and of StorageChapters build on.
    void SetUp() override
    {
        StoragePeer::SetUp();
        // A skip or a failed assertion in the base SetUp returns from that function alone. Without
        // this check the lines below would run with no cluster or manager.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_file = file_of(m_scratch / "model.prt");
        m_top = zstt_transaction_begin(nullptr, 0, nullptr, 0);
        ASSERT_NE(m_top, nullptr);
        m_pis = zstt_get_pis(m_top, 1, &m_file);
        ASSERT_NE(m_pis, nullptr);
    }
    // Runs after a skipped or failed SetUp too, hence the null checks. The base comes last,
    // because it withdraws the manager and drops the database that the releases above still need.
    void TearDown() override
    {
        if (m_pis) {
            // The record and the array that holds it are separate allocations: zst_pi_free for the
            // one, freemem for the other.
            zst_pi_free(m_pis[0]);
            freemem(m_pis);
        }
        // Commits a transaction the test left open. A test that has ended it must leave m_top
        // null: release does that by itself, rollback does not.
        if (m_top)
            (void)zstt_transaction_context_release(&m_top);
        dka_free_qor_file(&m_file);
        StoragePeer::TearDown();
    }

    // Writes one chapter outside groups in txn.
    void write_chapter(zst_txn* txn, const char16_t* name, const std::string& bytes)
    {
        // The call takes a list of names and returns a list of writers in step with it, so one
        // chapter means arrays of one. The assertions leave just this helper when they fail, not
        // the calling test.
        const char16_t* names[] = { name };
        ZstChapterWriter** writers = zspi_write_chapters_low_ungrouped(txn, m_pis[0], 1, names);
        ASSERT_NE(writers, nullptr);
        ASSERT_NE(writers[0], nullptr);
        EXPECT_EQ(zschapterwriter_write(writers[0], int32_t(bytes.size()), bytes.data()), 0);
        // After finish the writer itself is not freed here, only the array that held it.
        EXPECT_EQ(zschapterwriter_finish(writers[0]), 0);
        freemem(writers);
    }

    // The committed chapters outside groups, seen from outside the session.
    std::string committed()
    {
        // The query runs on the peer's own connection, which PostgreSQL does not let see rows that
        // another connection has not committed. A space follows each name, so two chapters read
        // "Kept Top ".
        std::string names;
        for (const auto& row : query("SELECT name FROM zs_chapters WHERE grp = '' ORDER BY name"))
            names += row[0] + " ";
        return names;
    }

    ScratchDir m_scratch;
    dka* m_file = nullptr;
    zst_txn* m_top = nullptr;
    zst_pi** m_pis = nullptr;
};

TEST_F(StorageTransactions, NestedCommitReachesTheServerAtOnce)
{
    zst_txn* nested = zstt_transaction_begin(m_top, 0, nullptr, 0);
    ASSERT_NE(nested, nullptr);
    // The parent points at its open nested transaction; the link must be gone once that one ends.
    EXPECT_EQ(m_top->child, nested);
    write_chapter(nested, u"A", "alpha");
    int32_t count = 0;
    char16_t** results = nullptr;
    EXPECT_EQ(zstt_transaction_commit(nested, &count, &results), 0);
    ASSERT_EQ(count, 1);
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix.
    EXPECT_EQ(narrow(results[0]).rfind("committed ", 0), 0u);
    zstt_free_results(count, results);
    // The savepoint is released and the record gone; the parent stays open.
    EXPECT_EQ(m_top->child, nullptr);
    // Ordered by id, the top transaction comes first and is the one without a parent. Its state is
    // already visible from outside, while the chapter is not until the top commits.
    const storage_test::Rows states = query("SELECT parent_id IS NULL, state FROM zs_transactions ORDER BY id");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], (std::vector<std::string>{ "t", "open" }));
    EXPECT_EQ(states[1], (std::vector<std::string>{ "f", "committed" }));
    EXPECT_EQ(committed(), "");
    // The nested commit was provisional: chapter A becomes visible to others with this release.
    EXPECT_EQ(zstt_transaction_context_release(&m_top), 0);
    EXPECT_EQ(committed(), "A ");
}

TEST_F(StorageTransactions, NestedRollbackDropsOnlyItsChapters)
{
    // Three chapters at three places: one in the top, one in a nested transaction that commits and
    // one in a nested transaction that rolls back. The last alone must be missing at the end.
    write_chapter(m_top, u"Top", "t");
    zst_txn* kept = zstt_transaction_begin(m_top, 0, nullptr, 0);
    ASSERT_NE(kept, nullptr);
    write_chapter(kept, u"Kept", "k");
    EXPECT_EQ(zstt_transaction_commit(kept, nullptr, nullptr), 0);
    // A second nested transaction can be opened because the commit above has cleared the parent's
    // child link.
    zst_txn* dropped = zstt_transaction_begin(m_top, 1, nullptr, 0);
    ASSERT_NE(dropped, nullptr);
    write_chapter(dropped, u"Dropped", "d");
    EXPECT_EQ(zstt_transaction_rollback(dropped, nullptr, nullptr), 0);
    EXPECT_EQ(m_top->child, nullptr);
    EXPECT_EQ(zstt_transaction_context_release(&m_top), 0);
    EXPECT_EQ(committed(), "Kept Top ");
}

// Ending an atomic transaction that another user borrows marks it; the
// service hears of it when the last user ends it.
TEST_F(StorageTransactions, BorrowedAtomicWaitsForItsLastUser)
{
    // With a transaction already open, get hands out that same one and raises its borrow count
    // from 0 to 1 instead of starting another.
    EXPECT_EQ(zstt_transaction_get(0, nullptr), m_top);
    EXPECT_EQ(m_top->borrow.load(), 1);
    write_chapter(m_top, u"Shared", "s");
    // Release nulls the handle it is given, so the first release works on a copy and m_top stays
    // usable for the second.
    zst_txn* borrowed = m_top;
    dbg_err_crash_enable(1);
    ScratchDir reports;
    dbg_fatal_set_message_file((reports / "r.txt").c_str());
    // Reporting also writes the event log to standard output; capturing it keeps it out of the
    // test's own output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zstt_transaction_context_release(&borrowed), 0);
    (void)testing::internal::GetCapturedStdout();
    dbg_fatal_set_message_file(nullptr);
    dbg_err_crash_enable(0);
    EXPECT_NE(read_file(reports / "r.txt").find("borrowed atomic"), std::string::npos);
    // The first release has used up the borrow but sent nothing: the server still shows the
    // transaction open and the chapter is invisible.
    EXPECT_EQ(value("SELECT state FROM zs_transactions"), "open");
    EXPECT_EQ(committed(), "");
    EXPECT_EQ(zstt_transaction_context_release(&m_top), 0);
    EXPECT_EQ(value("SELECT state FROM zs_transactions"), "committed");
    EXPECT_EQ(committed(), "Shared ");
}

TEST_F(StorageTransactions, EventLogShowsTheChainsLetters)
{
    dbg_err_crash_enable(1);
    testing::internal::CaptureStdout();
    // The chain gets one letter per transaction, outermost first: "a" for the top one, "w" for
    // this one, begun with 0, and "r" for the next, begun with 1. With all three open the log
    // shows "awr".
    zst_txn* writing = zstt_transaction_begin(m_top, 0, nullptr, 0);
    zst_txn* reading = zstt_transaction_begin(writing, 1, nullptr, 0);
    ASSERT_NE(reading, nullptr);
    // The inner transaction ends before the one that contains it.
    EXPECT_EQ(zstt_transaction_rollback(reading, nullptr, nullptr), 0);
    EXPECT_EQ(zstt_transaction_commit(writing, nullptr, nullptr), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    dbg_err_crash_enable(0);
    // The search includes the line break before the letters, so "aw" must be the whole chain and
    // not the tail of a longer one.
    EXPECT_NE(out.find("\n=====================================================\naw ZST oper "), std::string::npos)
        << out;
    EXPECT_NE(out.find("awr ZST oper "), std::string::npos) << out;
}

class StorageChapters : public StorageTransactions {};

// The names are deliberately out of alphabetical order, paired by index with the values below
// (b=2, a=1, c=3), so the reading test can tell stored order from sorted order.
const char16_t* const TOC_NAMES[] = { u"b", u"a", u"c" };
const char16_t* const TOC_VALUES[] = { u"2", u"1", u"3" };

// Writes chapter "Body" of group "G" in three blocks with properties.
void write_grouped(const char* path)
{
    // Runs in a child process where a failed assertion would not reach the parent, so each failing
    // step leaves with its own code from 3 to 9 and the exit status names the step.
    dka* file = file_of(path);
    zst_txn* txn = zstt_transaction_begin(nullptr, 0, nullptr, 0);
    zst_pi** pis = txn ? zstt_get_pis(txn, 1, &file) : nullptr;
    if (!pis)
        _exit(3);
    const char16_t* group_names[] = { u"owner" };
    const char16_t* group_values[] = { u"tests" };
    // One group added is reported as 1; 0 is the refusal.
    if (zspi_add_chapter_group(txn, pis[0], u"G", 1, group_names, group_values) != 1)
        _exit(4);
    const char16_t* chapters[] = { u"Body" };
    ZstChapterWriter** writers = zspi_write_chapters_low(txn, pis[0], u"G", 1, chapters);
    if (!writers || !writers[0])
        _exit(5);
    // The map points at static arrays, and the properties are set before the first block is
    // written.
    const ZstPropertyMap toc{ 3, TOC_NAMES, TOC_VALUES };
    if (zschapterwriter_toc_properties_set(writers[0], &toc) != 0)
        _exit(6);
    const std::string middle(3000, 'x');
    // The last block contains a zero byte, so strlen would stop after three characters. Its length
    // is given as 9: eight characters and the literal's closing zero. The leading bar picks it
    // out, and the whole content is 12 + 3000 + 9 = 3021 bytes.
    for (const char* block : { "first block|", middle.c_str(), "|\x01\x02\x00last" }) {
        const int32_t length = block[0] == '|' ? 9 : int32_t(std::strlen(block));
        if (zschapterwriter_write(writers[0], length, block) != 0)
            _exit(7);
    }
    // The chapter is finished before the release that commits it.
    if (zschapterwriter_finish(writers[0]) != 0)
        _exit(8);
    if (zstt_transaction_context_release(&txn) != 0)
        _exit(9);
    ct_exit(0);
}

// The chapter is written by another process (its own session) before this
// one opens its session.
TEST_F(StorageSession, ChapterWrittenInAGroupIsReadFromAnotherSession)
{
    ScratchDir scratch;
    const std::string path = scratch / "model.prt";
    EXPECT_EXIT(write_grouped(path.c_str()), testing::ExitedWithCode(0), "");
    dka* file = file_of(path);
    zst_txn* top = zstt_transaction_begin(nullptr, 0, nullptr, 0);
    ASSERT_NE(top, nullptr);
    zst_pi** pis = zstt_get_pis(top, 1, &file);
    ASSERT_NE(pis, nullptr);
    // One session belongs to the child that wrote the chapter, the other to this process.
    EXPECT_EQ(value("SELECT count(DISTINCT session_id) FROM zs_transactions"), "2");
    int32_t count = 0;
    char16_t** names = zspit_list_chapters_in_group(top, pis[0], u"G", &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(narrow(names[0]), "Body");
    zst_free_names(count, names);
    // Without a transaction of the caller one is borrowed for the call.
    const char16_t* wanted[] = { u"Body", u"Missing" };
    // The answer keeps the order of the names asked for, and a name that does not exist leaves
    // null in its place rather than failing the call.
    zst_chapter** chapters = zspit_get_named_chapters_in_group(nullptr, pis[0], u"G", 2, wanted);
    ASSERT_NE(chapters, nullptr);
    ASSERT_NE(chapters[0], nullptr);
    EXPECT_EQ(chapters[1], nullptr);
    // The explicit length 9 is needed because a string built from the bare literal would end at
    // the zero byte inside it.
    const std::string want = "first block|" + std::string(3000, 'x') + std::string("|\x01\x02\x00last", 9);
    EXPECT_EQ(content_of(chapters[0]), want);
    EXPECT_NE(zst_chapter_dka(chapters[0]), nullptr);
    // Values come in the service's order, whatever order they were asked in.
    const char16_t* asked[] = { u"c", u"a" };
    char16_t* values[2] = {};
    // The service holds b, a, c. Asked for c and a, it gives a first, so values[0] is "1" and
    // values[1] is "3". The caller cannot match values to names by the order it asked in.
    EXPECT_EQ(zschapter_properties_get(chapters[0], 2, asked, 2, values), 0);
    EXPECT_EQ(narrow(values[0]), "1");
    EXPECT_EQ(narrow(values[1]), "3");
    freemem(values[0]);
    freemem(values[1]);
    // Two names with room for one value are refused with 92.
    EXPECT_EQ(zschapter_properties_get(chapters[0], 2, asked, 1, values), 92);
    zst_properties* all = zschapter_all_properties_get(chapters[0]);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->map->count, 3);
    // All properties come back in the order they were written, not sorted.
    EXPECT_EQ(narrow(all->map->names[0]) + narrow(all->map->names[1]) + narrow(all->map->names[2]), "bac");
    zst_properties_free(all);
    zst_chapter_free(chapters[0]);
    freemem(chapters);
    EXPECT_EQ(value("SELECT name || '=' || value FROM zs_groups"), "owner=tests");
    // The first deletion finds the chapter and gives 1. The second gives 0, so a chapter that is
    // already gone is not an error.
    EXPECT_EQ(zspi_delete_chapter_in_group(top, pis[0], u"G", u"Body"), 1);
    EXPECT_EQ(zspi_delete_chapter_in_group(top, pis[0], u"G", u"Body"), 0);
    names = zspit_list_chapters_in_group(top, pis[0], u"G", &count);
    EXPECT_EQ(count, 0);
    // The list is handed back even when its count is 0.
    zst_free_names(count, names);
    zst_pi_free(pis[0]);
    freemem(pis);
    EXPECT_EQ(zstt_transaction_context_release(&top), 0);
    dka_free_qor_file(&file);
}

TEST_F(StorageChapters, RolledBackChapterIsAbsent)
{
    write_chapter(m_top, u"Gone", "g");
    int32_t count = 0;
    // The writing transaction sees its own chapter before any commit.
    char16_t** names = zspit_list_chapters(m_top, m_pis[0], &count);
    EXPECT_EQ(count, 1);
    zst_free_names(count, names);
    EXPECT_EQ(zstt_transaction_rollback(m_top, nullptr, nullptr), 0);
    // Rollback takes the handle by value and cannot clear it, so the test does; otherwise TearDown
    // would release a transaction that has already ended.
    m_top = nullptr;
    names = zspit_list_chapters(nullptr, m_pis[0], &count);
    EXPECT_EQ(count, 0);
    zst_free_names(count, names);
    EXPECT_EQ(committed(), "");
}

TEST_F(StorageChapters, TwoFilesGiveTwoBundlesAndFlags)
{
    dka* second = file_of(m_scratch / "other.prt");
    dka* files[] = { m_file, second };
    zst_pi** pis = zstt_get_pis(m_top, 2, files);
    ASSERT_NE(pis, nullptr);
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(pis[i], nullptr);
        EXPECT_NE(pis[i]->bundle, nullptr);
        EXPECT_EQ(pis[i]->txn, m_top);
        char16_t a[DKA_NAME_MAX] = {};
        char16_t b[DKA_NAME_MAX] = {};
        dka_get_full_name(pis[i]->file, a);
        dka_get_full_name(files[i], b);
        EXPECT_EQ(std::u16string(a), std::u16string(b));
        // The record holds a file object of its own with the same full name, so freeing the record
        // and freeing the caller's file are separate duties.
        EXPECT_NE(pis[i]->file, files[i]);
    }
    // The flag is set on the second file alone, through the peer's connection. One flagged file
    // among the transaction's two is enough for the answer "true"; flags that no file carries give
    // "false".
    query("INSERT INTO zs_flags VALUES('" + (m_scratch / "other.prt") + "', 'Truncated')");
    struct Case {
        const char16_t* flag;
        const char* want;
    };
    const Case cases[] = { { u"Truncated", "true" }, { u"DOSsed", "false" }, { u"counterfeit_UGC", "false" } };
    for (const Case& c : cases) {
        char16_t* answer = zstt_transaction_test(m_top, c.flag);
        EXPECT_EQ(narrow(answer), c.want) << narrow(c.flag);
        // The answer is an allocated text that the caller frees.
        freemem(answer);
    }
    for (int i = 0; i < 2; i++)
        zst_pi_free(pis[i]);
    freemem(pis);
    dka_free_qor_file(&second);
}

// A library that answers more properties than were asked: the layer keeps
// to the caller's array.
ZstPropertyMap* three_properties(ZstChapter*, const char16_t* const*, int32_t)
{
    // The data is static because the map is returned by pointer and has to outlive the call. The
    // function ignores what was asked and always gives three pairs.
    static const char16_t* const names[] = { u"x", u"y", u"z" };
    static const char16_t* const values[] = { u"1", u"2", u"3" };
    static ZstPropertyMap map{ 3, names, values };
    return &map;
}
// The map above is static storage, so handing it back must free nothing.
void keep_map(ZstChapter*, ZstPropertyMap*) {}

// Uses a chapter built by hand from a method table, so it needs neither a cluster nor a manager.
TEST(ZstProperties, LongerAnswersAreCut)
{
    ZstChapterMethods methods{};
    // Without the size the layer would treat the slots filled in below as missing.
    methods.size = sizeof methods;
    methods.properties_get = three_properties;
    methods.free_properties = keep_map;
    ZstChapter chapter{ &methods };
    zst_chapter record{ &chapter, nullptr, nullptr };
    const char16_t* asked[] = { u"x", u"y" };
    // The third element is a guard: the call is told there is room for two, so "3" must not land
    // here.
    char16_t* values[3] = { nullptr, nullptr, nullptr };
    EXPECT_EQ(zschapter_properties_get(&record, 2, asked, 2, values), 0);
    EXPECT_EQ(narrow(values[0]) + narrow(values[1]), "12");
    EXPECT_EQ(values[2], nullptr);
    freemem(values[0]);
    freemem(values[1]);
}

class StorageSubscriptions : public StoragePeer {};

TEST_F(StorageSubscriptions, ModeThreeDropsTheFolderListing)
{
    ScratchDir folder;
    // The file gives the folder something to list, and it is the one subscribed to below.
    ASSERT_TRUE(write_file(folder / "a.prt", "x"));
    (void)dka_dir_cache_set_cache_all(1);
    dka* directory = dka_new_dir_from_path(folder.path().c_str());
    ASSERT_NE(directory, nullptr);
    // Opening the folder fills the directory cache; it is closed again at once because the listing
    // is all that is needed.
    ASSERT_EQ(dka_open_dir(directory), 0);
    dka_close(directory);
    char16_t location[DKA_NAME_MAX] = {};
    ASSERT_EQ(dka_get_location_string(directory, location, nullptr), 0);
    // A state of -1 means that no listing is cached. This has to hold the other way first, or the
    // later check for -1 would prove nothing.
    ASSERT_NE(dka_dir_cache_state(location), -1);
    dka* file = file_of(folder / "a.prt");
    // The answer holds one code per file, 0 for success, in an array the caller frees.
    int32_t* result = zst_subscribe_pis(1, &file);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result[0], 0);
    freemem(result);
    EXPECT_EQ(dka_dir_cache_state(location), -1);
    // The slash binds tighter than the plus, so the path is joined first and the scheme and mode
    // are added to it.
    EXPECT_EQ(value("SELECT address || ' ' || scheme || ' ' || mode FROM zs_subscriptions"),
              folder / "a.prt" + " file 3");
    EXPECT_EQ(zst_unsubscribe_from_pis(1, &file), 1);
    EXPECT_EQ(value("SELECT count(*) FROM zs_subscriptions"), "0");
    // A second removal finds no subscription and gives 0, the same value as without a connection.
    EXPECT_EQ(zst_unsubscribe_from_pis(1, &file), 0);
    dka_free_qor_file(&file);
    dka_free_qor_file(&directory);
}

} // namespace
