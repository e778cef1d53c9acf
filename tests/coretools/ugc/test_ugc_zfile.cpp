// The storage-container side of an open container file against the tests'
// storage client library: the option words of an open in their order, the
// refused write, the close that commits and unsubscribes, and the object
// type read from a storage container's header chapter.
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../../support/scratch_dir.h"
#include "../storage/storage_peer.h"
#include "coretools/files/dka.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_hints.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_marks.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/services/ct_dbmsop.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_chapter_ops.h"
#include "coretools/ugc/ugc_crypto.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "tests/support/runtime_streams.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using storage_test::StoragePeer;

// Builds open-file records by hand, so that the storage side can be tried without opening a real
// container. A test calls record, adjusts the hints or the context, calls ugc_zfile_alloc, and
// then queries the peer's tables for what arrived. release has to follow, as it ends the
// transaction.
class StorageContainer : public StoragePeer {
protected:
    // A record of an open of path with the mode and kind.
    ugc_file* record(const std::string& path, const char* mode, int32_t kind)
    {
        int32_t error = 0;
        ugc_file* file = ugc_file_alloc(nullptr, &error);
        EXPECT_NE(file, nullptr);
        if (!file)
            return nullptr;
        // ugc_zfile_alloc derives its option words from the mode and the kind, so both have to be
        // set before it is called.
        std::strcpy(file->mode, mode);
        file->kind = kind;
        file->file = dka_new_file_from_path(path.c_str());
        return file;
    }
    void release(ugc_file* file)
    {
        // The pointer is copied because ugc_dispose takes the record away while the file object is
        // still to be freed. The storage side is closed first, with the object it was opened for.
        dka* object = file->file;
        ugc_zfile_close(&file->zfile, object);
        file->file = nullptr;
        (void)ugc_dispose(&file, 0);
        dka_free_qor_file(&object);
    }
    // The names the last transaction registered, in order.
    std::string last_names()
    {
        // The highest transaction id is taken as the last one, so this must be called before
        // anything else begins a transaction. The result is an empty text when that transaction
        // registered no names.
        std::string names;
        for (const auto& row : query("SELECT name FROM zs_names WHERE transaction_id ="
                                     " (SELECT max(id) FROM zs_transactions) ORDER BY id"))
            names += row[0] + ";";
        return names;
    }

    ScratchDir m_scratch;
};

TEST_F(StorageContainer, OptionWordsInTheirOrder)
{
    struct Case {
        int32_t kind;
        const char* mode;
        const char16_t* category; // null: no content hints
        const char* want;
    };
    // Kind 68 opened "rb+" gets no UGC_EDIT, while kind 7 gets it ahead of its own word. Kind 1
    // adds no word, so its list holds just the category.
    const Case cases[] = {
        { 68, "rb", nullptr, "UGC_HEADER_ONLY;" },
        { 7, "rb", nullptr, "UGC_NEUTRAL;" },
        { 7, "rb+", nullptr, "UGC_EDIT;UGC_NEUTRAL;" },
        { 68, "rb+", u"Parts", "UGC_HEADER_ONLY;ContentCategory.Parts;" },
        { 1, "rb", u"Parts", "ContentCategory.Parts;" },
    };
    int n = 0;
    for (const Case& c : cases) {
        ugc_file* file = record(m_scratch / ("m" + std::to_string(n++) + ".prt"), c.mode, c.kind);
        ASSERT_NE(file, nullptr);
        if (c.category) {
            // The hints must be in place before the allocation, which takes the object name from
            // them. Without hints the name is ".orvo", as checked below.
            ASSERT_EQ(dka_set_content_hints(file->file, u"model.prt", 0, 0, c.category, 0, nullptr), 0);
        }
        ASSERT_EQ(ugc_zfile_alloc(file, nullptr), 0) << c.kind << c.mode;
        ASSERT_NE(file->zfile, nullptr);
        EXPECT_NE(file->zfile->bundle, nullptr);
        EXPECT_EQ(last_names(), c.want) << c.kind << c.mode;
        EXPECT_EQ(std::u16string(file->zfile->object_name), c.category ? u"model.prt" : u".orvo");
        release(file);
    }
}

// "ZCF_STSDLL" comes after the words of the context and before those of the
// file's own type, graphics-only retrieve and content category.
TEST_F(StorageContainer, TheStsdllMarkTakesItsPlaceAmongTheOptionWords)
{
    struct Case {
        int32_t kind;
        const char* mode;
        int32_t action; // -1: no context
        bool mark;
        bool foreign; // object type 872
        const char* want;
    };
    // In the third row the kind gives UGC_NEUTRAL and the context SKIP_PENDING; then come the
    // mark, ZCF_TYPE_UG for type 872, GRAPHICS_ONLY and the category. The last row takes
    // EPHEMERAL_MODEL from the save part of its context instead.
    const Case cases[] = {
        {1, "rb", -1, true, false, "ZCF_STSDLL;"},
        {1, "rb", -1, false, false, ""},
        {7, "rb", DBMSOP_ACTION_RETRIEVE, true, true,
         "UGC_NEUTRAL;SKIP_PENDING;ZCF_STSDLL;ZCF_TYPE_UG;GRAPHICS_ONLY;ContentCategory.Parts;"},
        {7, "rb+", DBMSOP_ACTION_SAVE, true, false, "UGC_EDIT;UGC_NEUTRAL;EPHEMERAL_MODEL;ZCF_STSDLL;ContentCategory.Parts;"},
    };
    int n = 0;
    for (const Case& c : cases) {
        ugc_file* file = record(m_scratch / ("s" + std::to_string(n++) + ".prt"), c.mode, c.kind);
        ASSERT_NE(file, nullptr);
        DbmsOp_Info context{};
        if (c.action >= 0) {
            (void)dbmsop_info_init(&context, c.action, -1, u"s.prt", nullptr, 1);
            if (c.action == DBMSOP_ACTION_RETRIEVE) {
                context.retrieve.skip_pending_chapters = 1;
                context.retrieve.graphics_only = 1;
            } else {
                context.save.temporary_model = 1;
            }
            // The record keeps the address of a local variable. It is set back to null before the
            // context is cleared, so that release does not reach into a cleared context.
            file->context = &context;
            ASSERT_EQ(dka_set_content_hints(file->file, u"model.prt", 0, 0, u"Parts", 0, nullptr), 0);
        }
        if (c.foreign) {
            // Gives the object type 872 although its name still ends in ".prt", so the word for
            // the type depends on the stored type and not on the extension.
            ASSERT_EQ(dka_put_obj_type_keep_ext(file->file, 872), 0);
        }
        ASSERT_EQ(dka_set_stsdll_mark(file->file, c.mark ? 1 : 0), 1);
        ASSERT_EQ(ugc_zfile_alloc(file, nullptr), 0) << c.want;
        EXPECT_EQ(last_names(), c.want);
        file->context = nullptr;
        if (c.action >= 0)
            (void)dbmsop_info_clear(&context);
        release(file);
    }
}

// A written file stays subscribed after its close when the file-type layer
// lists its type or relates it to another; a file of any other type is
// unsubscribed.
TEST_F(StorageContainer, ClosingKeepsTheSubscriptionOfListedAndRelatedTypes)
{
    // The type lists are shared by the whole process. Restoring them in a destructor also covers
    // an ASSERT that leaves the test early; otherwise later tests would find types 1 and 4 still
    // listed.
    struct Lists {
        Lists()
        {
            (void)obj_type_set_special(1, 1);
            (void)obj_type_set_related_type(4, 2);
        }
        ~Lists()
        {
            (void)obj_type_set_special(1, 0);
            (void)obj_type_set_related_type(4, -1);
        }
    } lists;
    struct Case {
        const char* name;
        int32_t type;
        const char* mode;
        const char* subscribed;
    };
    // The types follow from the extensions: asm gives 1, which is listed, drw gives 4, which is
    // related to 2, and prt gives 2, which is neither. Being the target of a relation does not
    // keep a subscription.
    const Case cases[] = {
        {"listed.asm", 1, "wb", "1"},
        {"related.drw", 4, "rb+", "1"},
        {"plain.prt", 2, "wb", "0"},
    };
    for (const Case& c : cases) {
        ugc_file* file = record(m_scratch / c.name, c.mode, 1);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(dka_get_obj_type(file->file), c.type) << c.name;
        ASSERT_EQ(ugc_zfile_alloc(file, nullptr), 0) << c.name;
        // The query is narrowed to this case's file because subscriptions kept by earlier cases
        // are still in the table.
        const std::string count =
            "SELECT count(*) FROM zs_subscriptions WHERE address LIKE '%" + std::string(c.name) + "'";
        EXPECT_EQ(value(count), "1") << c.name;
        release(file);
        EXPECT_EQ(value(count), c.subscribed) << c.name;
    }
}

TEST_F(StorageContainer, EditOpenSubscribesUntilClose)
{
    ugc_file* file = record(m_scratch / "edited.prt", "rb+", 1);
    ASSERT_EQ(ugc_zfile_alloc(file, nullptr), 0);
    // The edit open subscribes and begins a transaction at once. Both are looked at while the file
    // is open, since the close removes the one and commits the other.
    EXPECT_EQ(value("SELECT mode FROM zs_subscriptions"), "3");
    EXPECT_EQ(value("SELECT state FROM zs_transactions"), "open");
    release(file);
    EXPECT_EQ(value("SELECT count(*) FROM zs_subscriptions"), "0");
    EXPECT_EQ(value("SELECT state FROM zs_transactions"), "committed");
}

TEST_F(StorageContainer, WriteIntoUnwritableFileIsRefused)
{
    const std::string path = m_scratch / "locked.prt";
    // The file has to exist before its write permission is taken away; a path without a file would
    // have nothing to refuse.
    ASSERT_TRUE(write_file(path, "x"));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ugc_file* file = record(path, "wb", 1);
    EXPECT_EQ(ugc_zfile_alloc(file, nullptr), 100);
    // A refused open leaves no storage record behind. The file record must still be released, so
    // the close has to accept a null zfile.
    EXPECT_EQ(file->zfile, nullptr);
    release(file);
}

// A version-zero retrieve, asked by the context or marked on the file
// object, starts the open file at position 1.
TEST_F(StorageContainer, AVersionZeroRetrieveStartsAtPositionOne)
{
    const std::string path = m_scratch / "zero.prt";
    ASSERT_TRUE(write_file(path, "0123456789"));
    struct Case {
        bool mark;
        int32_t context_flag;
        int32_t position;
    };
    const Case cases[] = {{false, 0, 0}, {true, 0, 1}, {false, 1, 1}};
    for (const Case& c : cases) {
        ugc_file* file = record(path, "rb", 1);
        // The local file is opened first because the position is a property of the open file.
        // ugc_zfile_alloc then moves it, and the mark or the context flag alone is enough for
        // that.
        ASSERT_EQ(dka_fopen_str(file->file, 0, "rb"), 0);
        DbmsOp_Info context{};
        (void)dbmsop_info_init(&context, DBMSOP_ACTION_RETRIEVE, -1, u"zero.prt", nullptr, 1);
        context.retrieve.version_zero = c.context_flag;
        file->context = &context;
        if (c.mark) {
            ASSERT_EQ(dka_set_version_zero_mark(file->file, 1), 1);
        }
        ASSERT_EQ(ugc_zfile_alloc(file, nullptr), 0);
        int32_t at = -1;
        EXPECT_EQ(dka_get_file_position(file->file, &at), 0);
        EXPECT_EQ(at, c.position) << c.mark << c.context_flag;
        file->context = nullptr;
        (void)dbmsop_info_clear(&context);
        release(file);
    }
}

// A nested open commits into the transaction it was opened below.
TEST_F(StorageContainer, OpenBelowACallersTransaction)
{
    zst_txn* top = zstt_transaction_begin(nullptr, 0, nullptr, 0);
    ASSERT_NE(top, nullptr);
    ugc_file* file = record(m_scratch / "nested.prt", "rb", 7);
    // Passing top makes the new transaction a child of it, which is visible as a parent_id.
    // Without it the open would start a transaction of its own.
    ASSERT_EQ(ugc_zfile_alloc(file, top), 0);
    EXPECT_EQ(value("SELECT count(*) FROM zs_transactions WHERE parent_id IS NOT NULL"), "1");
    release(file);
    EXPECT_EQ(value("SELECT state FROM zs_transactions WHERE parent_id IS NOT NULL"), "committed");
    // Closing the file commits the child alone. The caller's transaction stays open until its
    // owner releases it in the next step.
    EXPECT_EQ(value("SELECT state FROM zs_transactions WHERE parent_id IS NULL"), "open");
    EXPECT_EQ(zstt_transaction_context_release(&top), 0);
}

// Stores a header chapter for the file, in a group or outside groups.
void store_header(const std::string& path, const char16_t* group, const std::string& header)
{
    // The file object is needed just for the address under which the chapter is stored; a later
    // object made from the same path finds it. A failed ASSERT in this helper leaves the helper,
    // not the test that called it.
    dka* file = dka_new_file_from_path(path.c_str());
    zst_txn* txn = zstt_transaction_begin(nullptr, 0, nullptr, 0);
    zst_pi** pis = zstt_get_pis(txn, 1, &file);
    ASSERT_NE(pis, nullptr);
    const char16_t* names[] = { u"UGC_HEADER" };
    // Without a group the chapter is stored outside groups, which needs a different call. The two
    // calls return the same kind of array of writers.
    ZstChapterWriter** writers = group ? zspi_write_chapters_low(txn, pis[0], group, 1, names)
                                       : zspi_write_chapters_low_ungrouped(txn, pis[0], 1, names);
    ASSERT_NE(writers, nullptr);
    EXPECT_EQ(zschapterwriter_write(writers[0], int32_t(header.size()), header.data()), 0);
    // Each writer has to be finished after its bytes are written. The array that held the writers
    // is freed separately.
    EXPECT_EQ(zschapterwriter_finish(writers[0]), 0);
    freemem(writers);
    zst_pi_free(pis[0]);
    freemem(pis);
    EXPECT_EQ(zstt_transaction_context_release(&txn), 0);
    dka_free_qor_file(&file);
}

TEST_F(StorageContainer, ObjectTypeFromTheHeaderChapter)
{
    const std::string orvo = m_scratch / "a.asm";
    const std::string plain = m_scratch / "b.prt";
    const std::string both = m_scratch / "c.prt";
    const std::string none = m_scratch / "d.prt";
    store_header(orvo, u".orvo", "#UGC:2 ASSEMBLY 1460 1269 0 0 1 0 0 0 1a4\n#-END_OF_UGC_HEADER\n");
    store_header(plain, nullptr, "#UGC:1 PART 1460 1269 0 0 1 1a4\n");
    // The object name's chapter comes first.
    store_header(both, u".orvo", "#UGC:1 DRAWING 1460 1269 0 0 1 1a4\n");
    // The ungrouped header is stored second, so the expected type 4 shows that the lookup prefers
    // the group of the object name and does not go by the order of storing.
    store_header(both, nullptr, "#UGC:1 PART 1460 1269 0 0 1 1a4\n");
    struct Case {
        const std::string& path;
        int32_t want;
    };
    // The word in the header decides the type: ASSEMBLY gives 1, PART 2 and DRAWING 4. A file with
    // no stored header gives -1, as does a null file.
    const Case cases[] = { { orvo, 1 }, { plain, 2 }, { both, 4 }, { none, -1 } };
    for (const Case& c : cases) {
        dka* file = dka_new_file_from_path(c.path.c_str());
        EXPECT_EQ(zs_get_ugc_obj_type(nullptr, file, 0), c.want) << c.path;
        dka_free_qor_file(&file);
    }
    EXPECT_EQ(zs_get_ugc_obj_type(nullptr, nullptr, 0), -1);
}

// Stores chapters of the file under the object name ".orvo".
void store_chapters(const std::string& path, const std::vector<const char16_t*>& names)
{
    dka* file = dka_new_file_from_path(path.c_str());
    zst_txn* txn = zstt_transaction_begin(nullptr, 0, nullptr, 0);
    zst_pi** pis = zstt_get_pis(txn, 1, &file);
    ASSERT_NE(pis, nullptr);
    ZstChapterWriter** writers =
        zspi_write_chapters_low(txn, pis[0], u".orvo", static_cast<int32_t>(names.size()), names.data());
    ASSERT_NE(writers, nullptr);
    for (size_t i = 0; i < names.size(); i++) {
        // Writes the bare five bytes, without a name line and without properties. Tests that use
        // these chapters can check listing and fetching, but cannot expect lengths from the
        // service.
        EXPECT_EQ(zschapterwriter_write(writers[i], 5, "bytes"), 0);
        EXPECT_EQ(zschapterwriter_finish(writers[i]), 0);
    }
    freemem(writers);
    zst_pi_free(pis[0]);
    freemem(pis);
    EXPECT_EQ(zstt_transaction_context_release(&txn), 0);
    dka_free_qor_file(&file);
}

// The table of contents lists chapters A, B (marked for prefetch with
// mark_b) and C.
void list_chapters(ugc_file* file, int32_t mark_b)
{
    for (const char16_t* tag : {u"A", u"B", u"C"}) {
        // The entry starts zeroed, so setting the first unit of the name leaves it terminated. The
        // table is filled by hand to control which chapter is marked, without asking the service
        // for a listing.
        ugc_toc_entry entry{};
        entry.name[0] = tag[0];
        entry.bytes = 5;
        entry.prefetch = tag[0] == u'B' ? mark_b : 0;
        ASSERT_NE(ugc_toc_store(file, &entry, -1), nullptr);
    }
}

// The prefetch switches for one test, read again at their next use.
struct PrefetchSwitches {
    explicit PrefetchSwitches(const char* mode)
    {
        setenv("UGC_ZSC_MODE", mode, 1);
        setenv("UGC_ZSC_LOG", "", 1);
        // The environment is looked at again only after this call, so it has to follow both setenv
        // calls. The destructor does the same after unsetting them, or later tests would keep the
        // old mode.
        ugc_reread_switches();
    }
    ~PrefetchSwitches()
    {
        unsetenv("UGC_ZSC_MODE");
        unsetenv("UGC_ZSC_LOG");
        ugc_reread_switches();
    }
};

// A chapter is fetched with those the prefetch mode asks along; the handles
// stay in the table of contents until taken.
TEST_F(StorageContainer, ChaptersAreFetchedAheadByTheirMode)
{
    const std::string path = m_scratch / "fetch.prt";
    store_chapters(path, {u"A", u"B", u"C"});
    struct Case {
        const char* mode;
        int32_t mark_b;
        const char* log;
        bool held_b;
        bool held_c;
    };
    // In mode "1" the asked chapter is fetched alone unless an entry carries the prefetch mark, so
    // marking B raises the request from one chapter to two. Mode "all" brings C along without a
    // mark.
    const Case cases[] = {
        {"1", 0, "ugczs: request single chapter A for ", false, false},
        {"1", 1, "ugczs: requesting 2 chapters for ", true, false},
        {"all", 0, "ugczs: requesting 3 chapters for ", true, true},
    };
    std::string expected;
    std::string out = captured_stdout([&] {
        for (const Case& k : cases) {
            PrefetchSwitches switches(k.mode);
            ugc_file* file = record(path, "rb", 1);
            ASSERT_EQ(ugc_zfile_alloc(file, nullptr), 0);
            list_chapters(file, k.mark_b);
            // With take at 0 the handle stays with the table, which is why the entry holds the
            // same pointer afterwards.
            zst_chapter* chapter = ugc_get_zschapter(file, u"A", 0, nullptr, 0);
            EXPECT_NE(chapter, nullptr) << k.mode;
            EXPECT_EQ(ugc_toc_find(file, u"A")->chapter, chapter);
            EXPECT_EQ(ugc_toc_find(file, u"B")->chapter != nullptr, k.held_b) << k.mode << k.mark_b;
            EXPECT_EQ(ugc_toc_find(file, u"C")->chapter != nullptr, k.held_c) << k.mode;
            // Asked again, the held handle answers without a request; take lets go of it.
            EXPECT_EQ(ugc_get_zschapter(file, u"A", 1, nullptr, 0), chapter);
            EXPECT_EQ(ugc_toc_find(file, u"A")->chapter, nullptr);
            // After the call with take at 1 the test owns this handle and must free it. Handles
            // still held for B and C belong to the table, which is freed before the container is
            // closed.
            zst_chapter_free(chapter);
            (void)ugc_toc_free(file);
            release(file);
            expected += std::string(k.log) + "\n";
        }
    });
    // One request per case, for the file's name (empty here).
    EXPECT_EQ(out, expected);
}

// The table of contents of a file in a storage container lists its group,
// once.
TEST_F(StorageContainer, TheTableOfContentsListsTheGroup)
{
    const std::string path = m_scratch / "listed.prt";
    store_chapters(path, {u"A", u"B", u"C"});
    ugc_file* file = record(path, "rb", 1);
    ASSERT_EQ(ugc_zfile_alloc(file, nullptr), 0);
    int32_t count = -1;
    ugc_toc_entry** entries = nullptr;
    // There is no table yet, so this call has to list the group from the service first.
    ASSERT_EQ(ugc_toc_entries(file, &count, &entries), 0);
    EXPECT_EQ(count, 3);
    for (const char16_t* tag : {u"A", u"B", u"C"})
        EXPECT_NE(ugc_toc_find(file, tag), nullptr);
    EXPECT_EQ(file->toc->tables[0].count, 3);
    EXPECT_EQ(entries[0]->bytes, 0) << "the properties come when the chapter is opened";
    // A second call must find the table complete. If it listed the group again, the count would
    // rise from 3 to 6.
    ASSERT_EQ(ugc_ensure_toc(file), 0);
    EXPECT_EQ(ugc_toc_count(file), 3);
    (void)ugc_toc_free(file);
    release(file);
}

// A chapter the table lists but the service no longer has.
TEST_F(StorageContainer, AChapterGoneBeforeItsFetchIsReported)
{
    const std::string path = m_scratch / "gone.prt";
    store_chapters(path, {u"A", u"B"});
    PrefetchSwitches switches("all");
    ugc_file* file = record(path, "rb", 1);
    ASSERT_EQ(ugc_zfile_alloc(file, nullptr), 0);
    // Lists A, B and C although just A and B were stored. In mode "all" three chapters are asked
    // for and two come back, which is the mismatch the message reports.
    list_chapters(file, 0);
    zst_chapter* chapter = nullptr;
    const int32_t saved = set_run_mode(7);
    std::string out = captured_stdout([&] { chapter = ugc_get_zschapter(file, u"A", 0, nullptr, 0); });
    (void)set_run_mode(saved);
    EXPECT_NE(out.find("zspit returned wrong number of chapters"), std::string::npos) << out;
    EXPECT_NE(chapter, nullptr);
    EXPECT_EQ(ugc_toc_find(file, u"A")->chapter, chapter);
    // B does exist in the service, yet its handle is not kept. After a mismatch the asked chapter
    // is the one that stays in the table, and the others are left to be fetched later.
    EXPECT_EQ(ugc_toc_find(file, u"B")->chapter, nullptr) << "released";
    (void)ugc_toc_free(file);
    release(file);
}

// A record of path opened with form, as the open would leave it.
ugc_file* opened(const std::string& path, int32_t form, bool open_hints = false)
{
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    if (!file)
        return nullptr;
    (void)ugc_set_open_mode(file, form);
    file->kind = 1;
    file->version = 1885;
    file->chapter_file = 1;
    file->file = dka_new_file_from_path(path.c_str());
    // The hints belong on the file object before ugc_zfile_alloc runs, because the object name,
    // and with it the chapter group, is settled there.
    if (open_hints)
        (void)ugc_set_dka_context(file, file->file, 1);
    EXPECT_EQ(ugc_zfile_alloc(file, nullptr), 0);
    return file;
}

void close_record(ugc_file* file)
{
    // Unlike release in the fixture, this leaves the storage side to ugc_dispose, with the file
    // object still in place. The object itself is freed afterwards through the copied pointer.
    dka* object = file->file;
    (void)ugc_dispose(&file, 0);
    dka_free_qor_file(&object);
}

std::string read_back(ugc_file* file, const char16_t* tag)
{
    // One megabyte is more than the largest chapter the tests write, 300000 bytes. A failed read
    // gives "<failed>", so that it cannot be mistaken for a chapter without data.
    std::string out(1 << 20, '\0');
    const int32_t got = ugc_read_binary_tag_low(file, tag, out.data(), int32_t(out.size()), 0, nullptr);
    out.resize(got < 0 ? 0 : size_t(got));
    return got < 0 ? "<failed>" : out;
}

// The lines repeat after 97 numbers, which gives the compression something to find. The loop may
// run past n, and the final resize cuts the text to exactly n bytes.
std::string pattern(size_t n)
{
    std::string text;
    for (size_t i = 0; text.size() < n; i++)
        text += "line " + std::to_string(i % 97) + " of a compressible chapter\n";
    text.resize(n);
    return text;
}

// Chapters written to a file in a storage container reach the service with
// their name line and their ten properties, printed, and read back from a
// later open, marked as storage chapters.
TEST_F(StorageContainer, ChaptersWrittenThereReadBack)
{
    const std::string path = m_scratch / "written.prt";
    const std::string packed = pattern(300000);
    ugc_file* file = opened(path, UGC_FORM_EDIT);
    ASSERT_NE(file, nullptr);
    // While a chapter is being written, file->file points to the chapter's own file object. The
    // original is remembered here to check that it has been put back after the writes.
    dka* own = file->file;
    ASSERT_EQ(ugc_write_binary_tag_low(file, u"Raw", "ab", 2, 0, UGC_TAG_RAW, nullptr), 0);
    ASSERT_EQ(ugc_write_binary_tag_low(file, u"Packed", packed.data(), int32_t(packed.size()), 0,
                                       UGC_TAG_RAW | UGC_TAG_COMPRESS, nullptr),
              0);
    EXPECT_EQ(file->file, own) << "the own file object is back";
    EXPECT_EQ(file->zfile->chapter_open, 0);
    close_record(file);

    EXPECT_EQ(value("SELECT encode(content, 'escape') FROM zs_chapters WHERE name = 'Raw'"), "#Raw\nab");
    std::string properties;
    for (const auto& row : query("SELECT p.name, p.value FROM zs_properties p JOIN zs_chapters c ON"
                                 " c.id = p.chapter_id WHERE c.name = 'Raw' ORDER BY p.position"))
        properties += row[0] + "=" + row[1] + ";";
    // bytes counts the name line, "#Raw\n" and "ab" being 5 + 2 = 7, while datlen counts the data.
    // The checks agree with sums over the data in hexadecimal: 61 + 62 = c3 for the first, and the
    // running sums 61 + c3 = 124 for the second.
    EXPECT_EQ(properties, "bytes=7;datlen=2;version=1885;format=11;ratio=-1;check1=c3;check2=124;id=;filename=;"
                          "rev_count=0;");
    EXPECT_EQ(value("SELECT grp FROM zs_chapters WHERE name = 'Packed'"), ".orvo");

    ugc_file* reader = opened(path, UGC_FORM_READ);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(read_back(reader, u"Raw"), "ab");
    EXPECT_TRUE(read_back(reader, u"Packed") == packed);
    const ugc_toc_entry* entry = ugc_toc_find(reader, u"Packed");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->format, UGC_FMT_STORAGE | UGC_FMT_RAW | UGC_FMT_LZW);
    // datlen is the length before compression, so a reader can size its buffer from the entry
    // without unpacking the chapter.
    EXPECT_EQ(entry->datlen, int64_t(packed.size()));
    EXPECT_GT(entry->ratio, 1);
    // Read again, the chapter's file object kept from the first read serves.
    EXPECT_EQ(std::u16string(reader->zfile->kept_name), u"Packed");
    EXPECT_TRUE(read_back(reader, u"Packed") == packed);
    // The length is that of the data, 2, not the 7 stored bytes. The missing chapter gives null
    // without leaving a chapter open.
    EXPECT_EQ(ugc_chapter_length(reader, u"Raw"), 2);
    EXPECT_EQ(ugc_find_chapter(reader, u"Missing"), nullptr);
    EXPECT_EQ(reader->zfile->chapter_open, 0);
    close_record(reader);
}

// Asking for a chapter while another is current closes the other first.
TEST_F(StorageContainer, AskingForASecondChapterClosesTheFirst)
{
    const std::string path = m_scratch / "second.prt";
    store_chapters(path, {u"A", u"B"});
    ugc_file* file = opened(path, UGC_FORM_READ);
    ASSERT_NE(file, nullptr);
    dka* own = file->file;
    ASSERT_EQ(ugc_create_orvostorage_tag_file(file, u"A", 0), 0);
    // The chapter's file object has taken the place of the file's own, so reads now go to the
    // chapter. Asking for the same chapter again succeeds and changes nothing.
    EXPECT_NE(file->file, own);
    EXPECT_EQ(ugc_create_orvostorage_tag_file(file, u"A", 0), 0) << "open already";
    dka* b = nullptr;
    const int32_t saved = set_run_mode(7);
    std::string out = captured_stdout([&] { b = get_orvostorage_chapter_dka(file, u"B", 0); });
    (void)set_run_mode(saved);
    EXPECT_NE(out.find("asking about B while A open"), std::string::npos) << out;
    EXPECT_NE(b, nullptr);
    // get_orvostorage_chapter_dka returns the object for B but does not put it into the record. B
    // is current while file->file is the own object again.
    EXPECT_EQ(file->file, own) << "A was closed";
    EXPECT_EQ(std::u16string(file->zfile->current), u"B");
    // C was not stored, so the open fails. The failure must not leave the record pointing at a
    // chapter object, which the next check covers.
    EXPECT_EQ(ugc_create_orvostorage_tag_file(file, u"C", 0), UGC_CANNOT_OPEN);
    EXPECT_EQ(file->file, own);
    EXPECT_EQ(ugc_close_orvostorage_tag_file(file, 1), 0) << "nothing open";
    close_record(file);
}

// Deleting a chapter of a file in a storage container deletes it there and
// drops its entry.
TEST_F(StorageContainer, DeletedChaptersLeaveTheContainer)
{
    const std::string path = m_scratch / "deleted.prt";
    ugc_file* file = opened(path, UGC_FORM_EDIT);
    ASSERT_NE(file, nullptr);
    for (const char16_t* tag : {u"A", u"B"})
        ASSERT_EQ(ugc_write_binary_tag_low(file, tag, "data", 4, 0, UGC_TAG_RAW, nullptr), 0);
    EXPECT_EQ(ugc_delete_tagstruct(file, u"A"), 0);
    EXPECT_EQ(ugc_toc_find(file, u"A"), nullptr);
    EXPECT_NE(ugc_toc_find(file, u"B"), nullptr);
    EXPECT_EQ(ugc_toc_count(file), 1);
    // The entry went with the first deletion, so a second one reports that nothing was found and
    // does not succeed silently.
    EXPECT_EQ(ugc_delete_tagstruct(file, u"A"), UGC_NOT_FOUND);
    close_record(file);
    // The service is queried after the close, when the file's transaction has been committed.
    EXPECT_EQ(value("SELECT string_agg(name, ',') FROM zs_chapters"), "B");
}

// With compression and encipherment deferred, chapters of a chapter file
// are stored as they are, their format saying what waits; a model file
// without keys then keeps no key table in the container.
TEST_F(StorageContainer, DeferredChaptersAreStoredAsTheyAre)
{
    setenv("UGC_DEFER_COMPCRYPTO", "1", 1);
    ugc_reread_switches();
    const std::string path = m_scratch / "deferred.prt";
    // Puts an old key table into the container before the file is edited. The check after the
    // close needs it, to show that it is removed and not just left unwritten.
    store_chapters(path, {u"FeatRefData"});
    const std::string text = pattern(200000);
    ugc_file* file = opened(path, UGC_FORM_EDIT);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ugc_write_binary_tag_low(file, u"Later", text.data(), int32_t(text.size()), 0,
                                       UGC_TAG_RAW | UGC_TAG_COMPRESS | UGC_TAG_ENCIPHER, nullptr),
              0);
    const ugc_toc_entry* entry = ugc_toc_find(file, u"Later");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->format, UGC_FMT_PLAIN | UGC_FMT_RAW | UGC_FMT_DEFER_COMPRESS | UGC_FMT_DEFER_CIPHER);
    // The 7 extra bytes are the name line "#Later\n". Neither compression nor encipherment has
    // touched the text, and the format bits record that both are still to be done.
    EXPECT_EQ(entry->bytes, int64_t(text.size()) + 7) << "stored as it is";
    EXPECT_EQ(file->keys, nullptr) << "no key was made";
    // The record has no keys, so there is nothing to store. The call still succeeds, and the old
    // "FeatRefData" chapter is gone afterwards.
    EXPECT_EQ(ugc_write_sbox(file), 0);
    close_record(file);
    // The switch is turned off before the reading, so the reader has to recognise the waiting
    // chapter by its stored format and not by the environment.
    unsetenv("UGC_DEFER_COMPCRYPTO");
    ugc_reread_switches();
    EXPECT_EQ(value("SELECT string_agg(name, ',') FROM zs_chapters"), "Later") << "the stale table went";
    EXPECT_EQ(value("SELECT length(content) FROM zs_chapters WHERE name = 'Later'"),
              std::to_string(text.size() + 7));

    ugc_file* reader = opened(path, UGC_FORM_READ);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(read_back(reader, u"Later") == text);
    close_record(reader);
}

// A chapter whose stored bytes do not begin with its name line is copied
// as stored into a chapter file from its first LF on.
TEST_F(StorageContainer, AMisnamedChapterIsCopiedFromItsFirstLineEnd)
{
    ugc_test::Container source("#UGC:1 PART 1885 1269 0 0 0 0\n" + ugc_test::BANNER +
                               ugc_test::toc_table(2, 12, 80, {}) + "#END_OF_UGC\n");
    ASSERT_EQ(ugc_write_binary_tag_low(source.file, u"Raw", "payload", 7, 0, UGC_TAG_RAW, nullptr), 0);
    const ugc_toc_entry* entry = ugc_toc_find(source.file, u"Raw");
    ASSERT_NE(entry, nullptr);
    // Replaces "#Raw\n" by a line of the same five bytes, so the entry's size and the data behind
    // it stay valid. The offset in the entry counts from the banner base, which has to be added
    // for a position in the file.
    ASSERT_EQ(ugc_write_at(source.file, entry->offset + ugc_banner_base(source.file), "#Xyz\n", 5), 0);
    const std::string path = m_scratch / "copied.prt";
    ugc_file* target = opened(path, UGC_FORM_EDIT);
    ASSERT_NE(target, nullptr);
    target->state |= UGC_S_NO_DEFER;
    int32_t result = -1;
    std::string out = ugc_test_errors([&] { result = ugc_copy_tagstruct(source.file, u"Raw", target, u"Copied"); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("misnamed chapter"), std::string::npos) << out;
    close_record(target);
    // The new name line replaces the stored text up to and including the first LF, so the wrong
    // name does not reach the copy. The mismatch is reported, but the copy itself succeeds.
    EXPECT_EQ(value("SELECT encode(content, 'escape') FROM zs_chapters WHERE name = 'Copied'"), "#Copied\npayload");
}

// The decision that takes files of a "testfiles" folder chapter by chapter,
// for one test.
struct ChapterFilesInTestfiles {
    // Both exchanges return the former values, which the members keep for the destructor. The
    // settings hold for the whole process and would otherwise change how later tests open their
    // files.
    ChapterFilesInTestfiles() : mode(qor_container_mode_exchange(1)), word(ugc_chapter_mode_word_exchange(6)) {}
    ~ChapterFilesInTestfiles()
    {
        (void)qor_container_mode_exchange(mode);
        (void)ugc_chapter_mode_word_exchange(word);
    }
    int32_t mode;
    int32_t word;
};

// A chapter file opens through its "UGC_HEADER" chapter (the header read,
// its chapters listed by the container); without that chapter it does not
// open.
TEST_F(StorageContainer, AChapterFileOpensThroughItsHeaderChapter)
{
    // The folder name matters: the decision set further down applies to files below "testfiles",
    // so the same file elsewhere would not be opened by chapters.
    ASSERT_EQ(mkdir((m_scratch / "testfiles").c_str(), 0755), 0);
    const std::string path = m_scratch / "testfiles/model.prt";
    const std::string bare = m_scratch / "testfiles/bare.prt";
    const std::string header = "#UGC:1 PART 1460 1269 0 0 1 1a4\n";
    // Written under the names an open gives the file.
    ugc_file* writer = opened(path, UGC_FORM_EDIT, true);
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(ugc_write_binary_tag_low(writer, u"UGC_HEADER", header.data(), int32_t(header.size()), 0, UGC_TAG_RAW,
                                       nullptr),
              0);
    ASSERT_EQ(ugc_write_binary_tag_low(writer, u"Body", "words", 5, 0, UGC_TAG_RAW, nullptr), 0);
    close_record(writer);
    // This container has a body but no "UGC_HEADER", which is the case that must fail at the end
    // of the test.
    store_chapters(bare, {u"Body"});
    // The local names the opens find.
    ASSERT_TRUE(write_file(path, ""));
    ASSERT_TRUE(write_file(bare, ""));

    // Takes effect after the chapters are written, so it governs just the two opens below, and it
    // lasts to the end of the test.
    ChapterFilesInTestfiles decision;
    dka* object = dka_new_file_from_path(path.c_str());
    ugc_file* file = ugc_low_open_input(object, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    // The caller frees its own object right after the open. The record goes on reading chapters
    // without it, so it does not depend on that object.
    dka_free_qor_file(&object);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->chapter_file, 1);
    // Version and compatibility number come from the header chapter, "1460 1269". The count of 2
    // is the header chapter itself and Body, as listed by the container.
    EXPECT_EQ(file->version, 1460);
    EXPECT_EQ(file->compat_number, 1269);
    EXPECT_EQ(ugc_toc_count(file), 2);
    EXPECT_EQ(read_back(file, u"Body"), "words");
    EXPECT_EQ(ugc_close_input(file), 0);

    object = dka_new_file_from_path(bare.c_str());
    file = ugc_low_open_input(object, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    dka_free_qor_file(&object);
    // A failed open returns null and leaves no record to close; the caller's object has already
    // been freed above.
    EXPECT_EQ(file, nullptr);
}

// The ten properties as one tab-separated text and back.
// A file written with a content category asks for its chapter group with
// the properties that say what the chapters are, "IsContentForSync" only
// when the save is for wrapper generation; its chapters go into that group
// when the file is edited or saved for synchronisation.
TEST_F(StorageContainer, AContentCategoryMakesTheChapterGroup)
{
    struct Case {
        const char* name;
        int32_t form;
        const char16_t* category; // null: none
        int32_t for_sync;
        const char* properties;
        const char* group; // of the written chapter
    };
    // The group's properties and the place of the chapter are separate matters. "written.prt"
    // creates the group with two properties, yet its chapter is stored outside it, as it is
    // neither edited nor saved for synchronisation. "plain.prt" has no category and so no
    // properties, but its chapter still goes into the group.
    const Case cases[] = {
        {"edited.prt", UGC_FORM_EDIT, u"Parts", 0, "IsSecondaryContent=true;ContentCategory=Parts;", "model.prt"},
        {"synced.prt", UGC_FORM_WRITE, u"Parts", 1,
         "IsSecondaryContent=true;ContentCategory=Parts;IsContentForSync=true;", "model.prt"},
        {"written.prt", UGC_FORM_WRITE, u"Parts", 0, "IsSecondaryContent=true;ContentCategory=Parts;", ""},
        {"plain.prt", UGC_FORM_WRITE, nullptr, 1, "", "model.prt"},
    };
    for (const Case& c : cases) {
        ugc_file* file = ugc_file_alloc(nullptr, nullptr);
        ASSERT_NE(file, nullptr);
        (void)ugc_set_open_mode(file, c.form);
        file->kind = 1;
        file->version = 1885;
        file->chapter_file = 1;
        file->file = dka_new_file_from_path((m_scratch / c.name).c_str());
        ASSERT_EQ(dka_set_content_hints(file->file, u"model.prt", 0, 0, c.category, 0, nullptr), 0);
        DbmsOp_Info context{};
        (void)dbmsop_info_init(&context, DBMSOP_ACTION_SAVE, -1, u"model.prt", nullptr, 1);
        // This one field marks the save as being for wrapper generation, and it has to be set
        // before the allocation, which registers the group's properties.
        context.save.wrapper_generation = c.for_sync;
        file->context = &context;
        ASSERT_EQ(ugc_zfile_alloc(file, nullptr), 0) << c.name;
        EXPECT_EQ(ugc_write_binary_tag_low(file, u"Data", "xy", 2, 0, UGC_TAG_RAW, nullptr), 0) << c.name;
        file->context = nullptr;
        close_record(file);
        (void)dbmsop_info_clear(&context);

        // The cases share one database, so both queries are limited to the bundle of this case's
        // file.
        const std::string bundle = "bundle LIKE '%" + std::string(c.name) + "'";
        std::string properties;
        for (const auto& row : query("SELECT grp, name, value FROM zs_groups WHERE " + bundle + " ORDER BY position")) {
            EXPECT_EQ(row[0], "model.prt") << c.name;
            properties += row[1] + "=" + row[2] + ";";
        }
        EXPECT_EQ(properties, c.properties) << c.name;
        EXPECT_EQ(value("SELECT grp FROM zs_chapters WHERE name = 'Data' AND " + bundle), c.group) << c.name;
    }
}

TEST(StorageChapterProperties, TextRoundTrip)
{
    ugc_toc_entry entry{};
    entry.bytes = 0x1234;
    entry.datlen = -1;
    entry.version = 1885;
    entry.format = 0x12;
    entry.ratio = 7;
    entry.check1 = 0xC3;
    entry.check2 = 0x124;
    std::strcpy(entry.id, "id7");
    std::strcpy(entry.filename, "f.dat");
    entry.rev_count = 3;
    const std::u16string text = ugc_chapter_props_to_text(&entry);
    // Sizes, format and checks are printed in hexadecimal, version and ratio in decimal. A datlen
    // of -1 appears as sixteen f digits and must read back as -1, not as a large positive length.
    EXPECT_EQ(text, u"1234\tffffffffffffffff\t1885\t12\t7\tc3\t124\tid7\tf.dat\t3");
    ugc_toc_entry back{};
    // The text holds ASCII characters here, so copying unit by unit to narrow characters loses
    // nothing.
    const std::string narrow(text.begin(), text.end());
    EXPECT_EQ(ugc_chapter_props_from_text(&back, narrow.c_str()), 10);
    EXPECT_EQ(back.bytes, entry.bytes);
    EXPECT_EQ(back.datlen, -1);
    EXPECT_EQ(back.check2, 0x124);
    EXPECT_STREQ(back.filename, "f.dat");
    EXPECT_EQ(back.rev_count, 3);
    ugc_toc_entry partial{};
    // Reading stops at the first field that does not parse and returns how many were taken. The
    // two before it are stored, with "20" read as 0x20, so a caller has to compare the result with
    // 10 to know that the entry is complete.
    EXPECT_EQ(ugc_chapter_props_from_text(&partial, "10\t20\tnot a number"), 2);
    EXPECT_EQ(partial.datlen, 0x20);
}

// Without a connection manager the request fails at once.
TEST(StorageContainerOffline, ObjectTypeWithoutManager)
{
    dka* file = dka_new_file_from_path("/tmp/x.prt");
    // The answer is the same -1 as for a container without a header, so the result alone does not
    // tell a caller whether the service could be reached.
    EXPECT_EQ(zs_get_ugc_obj_type(nullptr, file, 0), -1);
    dka_free_qor_file(&file);
}

} // namespace
