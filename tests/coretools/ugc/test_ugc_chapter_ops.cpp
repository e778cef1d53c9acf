// Whole-chapter operations: copies between flat files, deletion in place,
// the copy filter, closing records and companion names.
#include "coretools/ugc/ugc_chapter_ops.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_hints.h"
#include "coretools/files/dka_name.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_keys.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "tests/support/child_process.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using ugc_test::Container;
using ugc_test::empty_container;

// Both numeric arguments after the size are 0, the second being the flags, so the chapter is
// stored neither compressed nor enciphered. The result is the writer's own status, 0 on success.
int32_t ops_write(ugc_file* file, const char16_t* tag, const std::string& data)
{
    return ugc_write_binary_tag_low(file, tag, data.data(), static_cast<int32_t>(data.size()), 0, 0, nullptr);
}

// Reads a chapter in a single call and trims the buffer to the count returned. A negative count
// becomes the text "<failed>", so a chapter that cannot be read differs from one that is empty.
std::string ops_read(ugc_file* file, const char16_t* tag)
{
    // One call fills at most 1 MiB, so a test chapter has to stay below that size to compare
    // equal; the largest one here has 200000 bytes.
    std::string out(1 << 20, '\0');
    int32_t got = ugc_read_binary_tag_low(file, tag, out.data(), static_cast<int32_t>(out.size()), 0, nullptr);
    out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return got < 0 ? "<failed>" : out;
}

TEST(UgcChapterCopy, FlatToFlatKeepsTheStoredChapter)
{
    Container source(empty_container());
    Container target(empty_container(), 1885, "b.prt");
    std::string data = "chapter data\nwith lines\n";
    ASSERT_EQ(ops_write(source.file, u"Data", data), 0);
    const ugc_toc_entry* from = ugc_toc_find(source.file, u"Data");

    // Copying to the link name reports success although it adds nothing, so a caller cannot tell
    // from the result that the chapter was left out.
    EXPECT_EQ(ugc_copy_tagstruct(source.file, u"Data", target.file, u"NEXT_TOC_ENTRY"), 0);
    EXPECT_EQ(ugc_toc_count(target.file), 0) << "nothing is copied to the link name";

    ASSERT_EQ(ugc_copy_tagstruct(source.file, u"Data", target.file, u"Data"), 0);
    ASSERT_EQ(ugc_copy_tagstruct(source.file, u"Data", target.file, u"Renamed"), 0);
    // Reopening and reading the table again makes the checks below run against what was stored in
    // the target, not against entries left in memory by the copy.
    target.open();
    ASSERT_EQ(read_toc_from_file_low(target.file), 0);
    for (const char16_t* tag : {u"Data", u"Renamed"}) {
        const ugc_toc_entry* to = ugc_toc_find(target.file, tag);
        ASSERT_NE(to, nullptr);
        // The stored size includes the chapter's name, so it changes with a rename while the data
        // fields do not. "Data" has 4 characters and "Renamed" has 7, which makes the renamed
        // chapter 3 bytes longer than its source.
        EXPECT_EQ(to->bytes, from->bytes - 4 + static_cast<int64_t>(std::u16string(tag).size()));
        EXPECT_EQ(to->datlen, from->datlen);
        EXPECT_EQ(to->check1, from->check1);
        EXPECT_EQ(to->check2, from->check2);
        EXPECT_EQ(to->ratio, from->ratio);
        EXPECT_EQ(to->format, from->format);
        EXPECT_EQ(ops_read(target.file, tag), data);
    }
    // The two refusals differ: a chapter absent from the source is not found, while source and
    // target being the same file is a bad state, even though the chapter exists.
    EXPECT_EQ(ugc_copy_tagstruct(source.file, u"Missing", target.file, u"Missing"), UGC_NOT_FOUND);
    EXPECT_EQ(ugc_copy_tagstruct(source.file, u"Data", source.file, u"Data"), UGC_BAD_STATE);
}

// This copy goes through ugc_copy_tag_data instead of ugc_copy_tagstruct. The target is not
// reopened, so its table entry must be usable at once, with the same size and checksums as the
// source's.
TEST(UgcChapterCopy, ACopyByRewritingReadsBackEqual)
{
    Container source(empty_container());
    Container target(empty_container(), 1885, "b.prt");
    std::string data(200000, 'q');
    ASSERT_EQ(ops_write(source.file, u"Big", data), 0);
    ASSERT_EQ(ugc_copy_tag_data(source.file, u"Big", target.file, u"Big"), 0);
    const ugc_toc_entry* from = ugc_toc_find(source.file, u"Big");
    const ugc_toc_entry* to = ugc_toc_find(target.file, u"Big");
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->bytes, from->bytes);
    EXPECT_EQ(to->check1, from->check1);
    EXPECT_EQ(to->check2, from->check2);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both strings of 200000
    // characters.
    EXPECT_TRUE(ops_read(target.file, u"Big") == data);
}

TEST(UgcChapterDelete, DeletedChaptersBecomeFillerAndEmptySpace)
{
    struct Case {
        int32_t bytes;
        std::string filler;
    };
    // Filler keeps the exact length of the deleted chapter, in lines of 80 marks and a newline, 81
    // bytes each. 100 bytes leave 19 for a second line, 18 marks and a newline. 83 leave 2, one
    // mark and a newline. 82 would leave a single byte, too short for a mark and its newline, so
    // the first line takes 81 marks instead.
    const Case cases[] = {
        {100, std::string(80, '#') + "\n" + std::string(18, '#') + "\n"},
        {82, std::string(81, '#') + "\n"},
        {83, std::string(80, '#') + "\n" + "#\n"},
    };
    for (const Case& k : cases) {
        Container c(empty_container());
        ASSERT_EQ(ops_write(c.file, u"Keep", "kept"), 0);
        // The stored size is the data plus 6 bytes: the 4 characters of "Data" and 2 more. For the
        // case of 100 bytes the data is therefore 94 characters.
        ASSERT_EQ(ops_write(c.file, u"Data", std::string(static_cast<size_t>(k.bytes - 6), 'd')), 0);
        ASSERT_EQ(ugc_toc_find(c.file, u"Data")->bytes, k.bytes);
        // Entry offsets count from the banner, so the banner's position is added to get a place in
        // the file. This must be worked out before the deletion, after which the entry can no
        // longer be found.
        int64_t at = ugc_toc_find(c.file, u"Data")->offset + c.file->banner_position;
        ASSERT_EQ(ugc_delete_tagstruct(c.file, u"Data"), 0);
        EXPECT_EQ(c.bytes().substr(static_cast<size_t>(at), static_cast<size_t>(k.bytes)), k.filler) << k.bytes;
        EXPECT_EQ(ugc_delete_tagstruct(c.file, u"Data"), UGC_NOT_FOUND);

        c.open();
        ASSERT_EQ(read_toc_from_file_low(c.file), 0);
        // The count stays at 2 after the deletion: the entry of "Data" is not removed but turns
        // into a placeholder in the same slot, index 1 behind "Keep", with size and offset 0.
        ASSERT_EQ(ugc_toc_count(c.file), 2);
        const ugc_toc_entry* empty = ugc_toc_at(c.file, 1);
        EXPECT_EQ(std::u16string(empty->name), u"EMPTY_SPACE_FOR_REUSE");
        EXPECT_EQ(empty->version, 1885);
        EXPECT_EQ(empty->format, 1);
        EXPECT_EQ(empty->ratio, -1);
        EXPECT_EQ(empty->bytes, 0);
        EXPECT_EQ(empty->offset, 0);
        EXPECT_EQ(ugc_toc_find(c.file, u"Data"), nullptr);
        EXPECT_EQ(ops_read(c.file, u"Keep"), "kept");
        // The space of the deleted chapter's line is taken by the next one.
        ASSERT_EQ(ops_write(c.file, u"Next", "n"), 0);
        c.open();
        ASSERT_EQ(read_toc_from_file_low(c.file), 0);
        EXPECT_EQ(ops_read(c.file, u"Next"), "n");
    }
}

TEST(UgcChapterDelete, RefusedDeletions)
{
    Container c(empty_container());
    ASSERT_EQ(ops_write(c.file, u"Data", "x"), 0);
    // The kind is overwritten on a file that is otherwise writable and does hold the chapter, so
    // the refusal below can come only from the kind.
    c.file->kind = UGC_KIND_HEADER_ONLY;
    std::string notes = ugc_test_notes([&] { EXPECT_EQ(ugc_delete_tagstruct(c.file, u"Data"), UGC_FAILED); });
    EXPECT_NE(notes.find("header only"), std::string::npos) << notes;
    c.open(1885, UGC_FORM_READ);
    EXPECT_EQ(ugc_delete_tagstruct(c.file, u"Data"), UGC_BAD_STATE) << "a file open for reading";
}

// Walks the filter through its prefixes, its patterns and the key table, then through the state
// after the lists are freed. The result is 1 when a chapter may be copied and 0 when it is held
// back.
TEST(UgcChapterCopy, TheCopyFilter)
{
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    ASSERT_EQ(ugc_add_copy_prefix(file, u"NDpre"), 0);
    // This prefix behaves differently from "NDpre": it holds a name back only if the rest of the
    // name is in the file's key table. "Key_Known" is refused because "Known" is added below,
    // while "Key_Other" passes.
    ASSERT_EQ(ugc_add_copy_prefix(file, u"Key_"), 0);
    ASSERT_EQ(ugc_add_copy_pattern(file, u"CfgTail"), 0);
    ASSERT_EQ(ugc_add_copy_pattern(file, u"mid"), 0);
    file->keys = ugc_keytable_make();
    unsigned char key[UGC_CHAPTER_KEY_BYTES] = {1};
    ASSERT_EQ(ugc_keytable_add(file->keys, u"Known", key), 0);
    struct Case {
        const char16_t* name;
        int32_t allowed;
    };
    // A pattern counts only when it is found after the first character. "XCfgTail" and "amidb"
    // contain theirs at index 1 and are refused; "CfgTail", "CfgTailX" and "mid" have it at index
    // 0 and pass.
    const Case cases[] = {
        {u"NDpreAnything", 0}, {u"Key_Known", 0},  {u"Key_Other", 1}, {u"XCfgTail", 0},
        {u"CfgTail", 1},       {u"CfgTailX", 1},   {u"amidb", 0},     {u"mid", 1},
        {u"Plain", 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ugc_chapter_copy_allowed(file, k.name), k.allowed) << std::string(k.name, k.name + std::u16string(k.name).size());
    ugc_free_copy_lists(file);
    EXPECT_EQ(ugc_chapter_copy_allowed(file, u"NDpreAnything"), 1);
    // With this pattern in the list the test turns round: a name now passes only if it contains
    // "Cfg" and has at least 4 characters, as "OneCfg" does with 6.
    ASSERT_EQ(ugc_add_copy_pattern(file, u""), 0);
    EXPECT_EQ(ugc_chapter_copy_allowed(file, u"Cfg"), 0) << "shorter than 4";
    EXPECT_EQ(ugc_chapter_copy_allowed(file, u"Other"), 0) << "without Cfg";
    EXPECT_EQ(ugc_chapter_copy_allowed(file, u"OneCfg"), 1);
    ugc_keytable_free(&file->keys);
    (void)ugc_dispose(&file, 0);
}

// Null records are accepted quietly with 0. A record with a wrong mark is treated differently by
// the two calls: the close reports an error yet returns 0, whereas the dispose returns UGC_INVALID
// and leaves the caller's pointer set.
TEST(UgcClose, InvalidAndNullRecords)
{
    EXPECT_EQ(ugc_close_input(nullptr), 0);
    ugc_file* null_file = nullptr;
    EXPECT_EQ(ugc_dispose(&null_file, 1), 0);
    EXPECT_EQ(ugc_dispose(nullptr, 1), 0);
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    file->mark = 0;
    std::string errors = ugc_test_errors([&] { EXPECT_EQ(ugc_close_input(file), 0); });
    EXPECT_NE(errors.find("invalid file"), std::string::npos) << errors;
    EXPECT_EQ(ugc_dispose(&file, 1), UGC_INVALID);
    EXPECT_NE(file, nullptr) << "nothing is freed";
    // Putting the mark back makes the record valid again, so that the last close can go through
    // normally.
    file->mark = UGC_FILE_MARK;
    EXPECT_EQ(ugc_close_input(file), 0);
}

namespace {

// The notices the registered instantiators got: the flags and name of each.
std::vector<std::pair<int32_t, std::u16string>> s_notices;

// Plays the registry's lookup: each name pointer is cast to an instantiator pointer and handed
// back. These pointers serve only as tokens and must not be used as real instantiator objects. At
// most 4 are returned, the size of the list.
int32_t collect_instantiators(NdRegistry*, int32_t count, const char16_t* const* names, int32_t,
                              NdInstantiator*** out)
{
    // The list is static because the caller reads it through *out after this function has
    // returned. Each call overwrites the result of the one before.
    static NdInstantiator* s_list[4];
    int32_t found = 0;
    for (int32_t i = 0; i < count && found < 4; ++i)
        s_list[found++] = reinterpret_cast<NdInstantiator*>(const_cast<char16_t*>(names[i]));
    *out = s_list;
    return found;
}

// The name is copied into a string of its own, so the record outlives the caller's buffer; a null
// name is kept as an empty one.
int32_t note_notice(NdInstantiator*, const char16_t* name, int32_t flags, void*)
{
    s_notices.emplace_back(flags, name ? name : u"");
    return 0;
}

} // namespace

// Closing an input file tells each instantiator registered with its file
// object, once, that the file closes; a file without any closes as before.
TEST(UgcClose, RegisteredInstantiatorsHearOfTheCloseOnce)
{
    // The registry lives on this test's stack while the library holds a pointer to it, which is
    // why it has to be unset before the test returns.
    NdRegistry registry{sizeof(NdRegistry), collect_instantiators, note_notice, nullptr, nullptr};
    qore_set_ndreg(&registry);
    char16_t instantiator[] = u"inst";
    char16_t name[] = u"part1";
    char16_t* instantiators[] = {instantiator};
    const DkaInstantiatorRecord record{0, name, 1, instantiators, 0, nullptr};
    // The registry stays set in both rounds. Silence in the second round thus comes from the file
    // object having no instantiators, not from a missing registry.
    for (bool registered : {true, false}) {
        s_notices.clear();
        Container c(empty_container());
        c.open(1885, UGC_FORM_READ);
        if (registered) {
            ASSERT_EQ(dka_set_instantiators(c.file->file, &record), DKA_OK);
        }
        ugc_file* file = c.file;
        // The container gives up its pointer first, since the record is closed here by hand and
        // must not be closed again when the container is destroyed.
        c.file = nullptr;
        EXPECT_EQ(ugc_close_input(file), 0);
        ASSERT_EQ(s_notices.size(), registered ? 1u : 0u) << registered;
        if (registered) {
            EXPECT_EQ(s_notices[0].first, 65485);
            EXPECT_EQ(s_notices[0].second, u"part1");
        }
    }
    qore_set_ndreg(nullptr);
}

// On this versioned file system a companion takes the file's version, or
// version 1 when neither the file nor an existing companion has one.
TEST(UgcClose, CompanionNames)
{
    ScratchDir dir;
    const std::string base = dir / "a.prt";
    // Only this companion is written to disk, without a version in its name. None of the files
    // whose companions are asked for below is created, so the names are worked out without needing
    // them.
    ASSERT_TRUE(write_file(dir / "b.prt.mzr", "companion"));
    struct Case {
        std::string file;
        const char16_t* chapter;
        std::string companion;
    };
    // Without a chapter the ending is ".mzr"; with chapter "X" it is ".X.tag". A file named with
    // ".3" passes that version on. In the last case the companion already exists without a
    // version, and its name comes back as it is, with no ".1" added.
    const Case cases[] = {
        {base, nullptr, base + ".mzr.1"},
        {base, u"X", base + ".X.tag.1"},
        {base + ".3", nullptr, base + ".mzr.3"},
        {dir / "b.prt", nullptr, dir / "b.prt.mzr"},
    };
    for (const Case& c : cases) {
        dka* object = dka_new_file_from_path(c.file.c_str());
        ASSERT_NE(object, nullptr);
        dka* companion = ugc_companion_dka(object, c.chapter);
        ASSERT_NE(companion, nullptr);
        char16_t full[DKA_NAME_MAX];
        ASSERT_EQ(dka_get_full_name(companion, full), 0);
        const std::u16string wide = full;
        EXPECT_EQ(std::string(wide.begin(), wide.end()), c.companion) << c.file;
        (void)dka_dispose(&companion);
        (void)dka_dispose(&object);
    }
}

// The companion of a file on a data-management path keeps the name as
// written; any other is qualified against the current directory.
TEST(UgcClose, CompanionsOfDataManagementPathsAreNotQualified)
{
    // Runs in a child process so that the location kind and location string set here do not reach
    // other tests. The exit code carries the result: 100 or 101 if the setup fails, otherwise the
    // number of wrong names, with 0 as a pass.
    const ForkResult child = run_in_child([]() -> int {
        dka* object = dka_new_file_from_path("/d/a.prt");
        if (!give_test_location_kind(object))
            return 100;
        char cwd[1024] = {};
        if (!getcwd(cwd, sizeof cwd))
            return 101;
        struct Case {
            const char16_t* location;
            std::string companion;
        };
        const Case cases[] = {
            {u"jqw:ws/", "jqw:ws/a.prt.mzr.1"},
            {u"ws/", std::string(cwd) + "/ws/a.prt.mzr.1"},
        };
        int failures = 0;
        for (const Case& c : cases) {
            // The location string is a global shared with the test's location kind, so it has to
            // be set before the companion's name is built from the object.
            s_test_location_string = c.location;
            dka* companion = ugc_companion_dka(object, nullptr);
            char16_t full[DKA_NAME_MAX] = {};
            if (!companion || dka_get_full_name(companion, full) != 0) {
                failures++;
                continue;
            }
            const std::u16string wide = full;
            const std::string name(wide.begin(), wide.end());
            if (name != c.companion) {
                std::printf("%s != %s\n", name.c_str(), c.companion.c_str());
                failures++;
            }
            (void)dka_free_qor_file(&companion);
        }
        (void)dka_free_qor_file(&object);
        return failures;
    });
    EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
}

} // namespace

namespace {

// Records the path of the file that a save started from, which post_save_copy_unsaved_chapters
// later looks up. The name is allocated with getmem because the file record takes it over.
void record_source(ugc_file* file, const std::string& path)
{
    auto* name = static_cast<char16_t*>(getmem((path.size() + 1) * sizeof(char16_t)));
    // The loop runs up to and including the size, which copies the terminating null. Going through
    // unsigned char keeps bytes above 127 from being sign-extended into wrong 16-bit characters.
    for (size_t i = 0; i <= path.size(); i++)
        name[i] = static_cast<char16_t>(static_cast<unsigned char>(path.c_str()[i]));
    file->source_name = name;
}

TEST(UgcPostSaveCopy, CopiesWhatTheSavedFileLacks)
{
    // The two versions sit on either side of a limit: chapters are carried over from a source of
    // version 1800, but none from one of 1799. The call returns 0 in both cases.
    for (int32_t version : {1800, 1799}) {
        std::string header = "#UGC:1 PART " + std::to_string(version) + " 1269 0 0 1 0\n";
        Container source(header + ugc_test::BANNER + ugc_test::toc_table(2, 8, 80, {}) + "#END_OF_UGC\n", version);
        // Each name tests one rule. "Keep" is to be copied, "NDmodel" falls to the prefix, "XCfg"
        // to the pattern, and "Shared" already exists in the saved file. "P_Object" matches
        // neither list and is still left out.
        for (const char16_t* tag : {u"Keep", u"NDmodel", u"XCfg", u"Shared", u"P_Object"})
            ASSERT_EQ(ops_write(source.file, tag, "from source"), 0);
        source.close();

        Container saved(empty_container(), 1885, "saved.prt");
        ASSERT_EQ(ops_write(saved.file, u"Shared", "saved"), 0);
        ASSERT_EQ(ugc_add_copy_prefix(saved.file, u"ND"), 0);
        ASSERT_EQ(ugc_add_copy_pattern(saved.file, u"Cfg"), 0);
        record_source(saved.file, source.path);
        ASSERT_EQ(post_save_copy_unsaved_chapters(saved.file), 0);
        // The call uses up its input: the source name is cleared and the copy lists are gone, so a
        // second call would need them recorded anew.
        EXPECT_EQ(saved.file->source_name, nullptr);
        EXPECT_EQ(ugc_chapter_copy_allowed(saved.file, u"NDmodel"), 1) << "the lists are freed";
        saved.open();
        ASSERT_EQ(read_toc_from_file_low(saved.file), 0);
        EXPECT_EQ(ops_read(saved.file, u"Keep"), version >= 1800 ? "from source" : "<failed>") << version;
        EXPECT_EQ(ops_read(saved.file, u"Shared"), "saved");
        EXPECT_EQ(ugc_toc_find(saved.file, u"NDmodel"), nullptr);
        EXPECT_EQ(ugc_toc_find(saved.file, u"XCfg"), nullptr);
        EXPECT_EQ(ugc_toc_find(saved.file, u"P_Object"), nullptr);
    }
    Container alone(empty_container());
    EXPECT_EQ(post_save_copy_unsaved_chapters(alone.file), UGC_NOT_FOUND) << "no source recorded";
    // A recorded source that does not exist on disk gives the same result as no recorded source at
    // all.
    record_source(alone.file, alone.dir / "missing.prt");
    EXPECT_EQ(post_save_copy_unsaved_chapters(alone.file), UGC_NOT_FOUND);
}

} // namespace
