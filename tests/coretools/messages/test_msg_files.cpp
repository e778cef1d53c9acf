/*
 * Checks how message files named by an index are loaded, and the lookups that follow. A typical
 * test makes a MessageFolder, adds its files and "t.ndx", calls QorIDMsgInit and then asks for
 * texts. "#ID-based" files answer numeric handles through translated or msg_fmt_id, while
 * "#compiled" and source text files fill the key table behind msg_lookup_by_key. Search
 * components, run mode, loaded files and key table belong to the process, so the folder must exist
 * before the start, and changed settings are put back for later tests. Starts that should end the
 * process, or that need a resource limit, run in a child which answers by its exit code.
 */
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_lang.h"
#include "coretools/messages/msg_files.h"
#include "coretools/messages/msg_format.h"
#include "coretools/messages/msg_keytable.h"
#include "coretools/paths/qor_search_paths.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/coretools/messages/msg_test_files.h"
#include "tests/support/wide_test_text.h"
#include "tests/support/child_process.h"
#include "tests/coretools/files/working_directory.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/memmgr.h"
#include "platform/plat_sanitizers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Message 1 of the fixture as msg_fmt_id must give it: "2025.1" stands in place of %0s, and the
// stored backslash and n have become a real line break.
const char* const RUN_FAILURE = "We could not run Orvo 2025.1 which is installed on your machine.\nPlease try and run Orvo "
                                "manually.";

// A folder with the given files, searched through QOR_TEXT_DIR and QOR_NDX_DIR.
class MessageFolder {
public:
    // Must run before QorIDMsgInit, which finds the index and its files through these two
    // components. Nothing sets them back afterwards, so a test that loads needs a folder of its
    // own.
    MessageFolder()
    {
        const std::u16string path = wide(m_dir.path());
        qor_search_component_set(u"QOR_TEXT_DIR", path.c_str());
        qor_search_component_set(u"QOR_NDX_DIR", path.c_str());
    }
    // A failed write is recorded as a test failure but does not stop the test, so later failures
    // may only be its consequence.
    void add(const std::string& name, const std::string& bytes) { EXPECT_TRUE(write_file(m_dir / name, bytes)); }
    [[nodiscard]] const ScratchDir& dir() const { return m_dir; }

private:
    ScratchDir m_dir;
};

// The sanitizers' shadow memory needs more address space than a limit leaves.
bool address_space_limit_usable()
{
#if PLAT_SANITIZE_ADDRESS || PLAT_SANITIZE_THREAD
    return false;
#else
    return true;
#endif
}

// Starts the message system on index "t" in a child whose address space
// has 128 MiB to spare, so that an allocation for sizes a file only
// announces fails and is reported: exit 1 on such a report, 2 when
// refused() is false afterwards, else 0.
template <typename Refused>
ForkResult start_with_little_room(Refused refused)
{
    // The limit is set in the child because a lowered one would stay with the test process. Exits
    // 3 and 4 mean that the set-up failed, which keeps them apart from the two findings, 1 and 2.
    return run_in_child([&] {
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
            return 3;
        std::fclose(statm);
        // The first number of statm is the process's present size in pages. The limit is that size
        // in bytes plus 134217728, so a request for 200000000 bytes fails while ordinary loading
        // still has room.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (128u << 20);
        const rlimit space{limit, limit};
        if (address_space_limit_usable() && setrlimit(RLIMIT_AS, &space) != 0)
            return 4;
        QorIDMsgInit(u"t", 0);
        // Asked before refused(), so that a file which was refused only because its allocation
        // failed still counts as a failure.
        if (memmgr_out_of_memory())
            return 1;
        return refused() ? 0 : 2;
    });
}

// Looks a handle up and gives its text in narrow form. When nothing is found, msg_translate still
// supplies a text, its own error message, which the tests of unknown handles compare; the answer
// in found tells the two cases apart.
std::string translated(uint32_t handle, int32_t* found = nullptr)
{
    const char16_t* text = nullptr;
    const int32_t result = msg_translate(handle, &text);
    if (found != nullptr)
        *found = result;
    return narrow(text);
}

} // namespace

TEST(MessageFiles, TheDialogsMessageRoadRunsEndToEnd)
{
    // The check dialog's message set-up on a temporary folder.
    ScratchDir root;
    ScratchDir temp;
    setenv("QOR_DIRECTORY", root.path().c_str(), 1);
    qor_search_set_lang_text_dirs(lang_canonical_entry(lang_get_language()), 1);
    // Set first to the language folder under the root and replaced below by the temporary folder;
    // the value in force when msg_init runs is the one that counts.
    qor_search_component_set(u"QOR_NDX_DIR", wide(root.path() + "/apps/Vexil/text/usascii").c_str());
    const std::string fixture = msg_test_vexil_file();
    ASSERT_EQ(fixture.size(), 234u);
    ASSERT_TRUE(write_file(temp / "Vexil.cmp", fixture));
    qor_search_component_set(u"QOR_TEXT_DIR", wide(temp.path()).c_str());
    // Four of the five listed files do not exist, and the last line has no line break. The start
    // must pass over the absent ones silently and still read the final name.
    ASSERT_TRUE(write_file(temp / "Vexil_msg.ndx", "message.cmp\ncoreutils.cmp\nui.cmp\nui_comdlg.cmp\nVexil.cmp"));
    qor_search_component_set(u"QOR_NDX_DIR", wide(temp.path()).c_str());
    const std::string said = dka_test_output([] { msg_init(u"Vexil_msg"); });
    EXPECT_EQ(said, "");
    // With both files gone before the first text is asked for, the lookups below cannot read them
    // from their paths any more.
    EXPECT_EQ(std::remove((temp / "Vexil.cmp").c_str()), 0);
    EXPECT_EQ(std::remove((temp / "Vexil_msg.ndx").c_str()), 0);
    EXPECT_TRUE(msg_is_initialized());
    EXPECT_EQ(msg_key_table_size(), 0); // only the "#ID-based" file was found

    char16_t message[127];
    char16_t title[80];
    // A handle holds the file number from bit 20, the classification from bit 12 and the message
    // number below: 0x9645001 is file 0x96 = 150, 0x45 = 'E', message 1. The sizes passed count
    // char16_t units, not bytes.
    ASSERT_NE(msg_fmt_id(message, 127, 0x9645001, "2025.1"), nullptr);
    EXPECT_EQ(narrow(message), RUN_FAILURE);
    ASSERT_NE(msg_fmt_id(title, 80, 0x9645002), nullptr);
    EXPECT_EQ(narrow(title), "Cannot Run Orvo");
    // A second start does nothing.
    msg_init(u"Vexil_msg");
    // The index is already deleted, so this title can only come from the first start.
    EXPECT_EQ(narrow(msg_fmt_id(title, 80, 0x9645002)), "Cannot Run Orvo");
}

TEST(MessageFiles, HandlesFindTheirTextsWhateverTheClassification)
{
    MessageFolder folder;
    folder.add("Vexil.cmp", msg_test_vexil_file());
    folder.add("t.ndx", "Vexil.cmp\nVexil.cmp\n");
    QorIDMsgInit(u"t", 0);
    int32_t found = 0;
    const std::string first = translated(0x9645001, &found);
    EXPECT_EQ(found, 1);
    // 0x55 ('U') replaces 0x45 ('E') in the classification bits; the file and message numbers are
    // unchanged, so the text must be the same.
    EXPECT_EQ(translated(0x9655001), first);
    EXPECT_EQ(translated(0x9645002), "Cannot Run Orvo");
    EXPECT_EQ(translated(0x9645003, &found), "msg_translate: ERROR: message 3 not found in file 150 (\"Vexil\")");
    EXPECT_EQ(found, 0);
    // Message numbers begin at 1, so 0 is refused just as 3 is in a file of two texts.
    EXPECT_EQ(translated(0x9645000, &found), "msg_translate: ERROR: message 0 not found in file 150 (\"Vexil\")");
    EXPECT_EQ(translated(0x0145001, &found), "msg_translate: ERROR: message file 1 not found");
    EXPECT_EQ(found, 0);
    // The file listed twice is loaded once.
    EXPECT_EQ(msg_addfile(u"Vexil.cmp", 0), 105);
    // An absent file answers 4, while the 105 above is the answer for a file that is already
    // loaded.
    EXPECT_EQ(msg_addfile(u"absent.cmp", 0), 4);
}

TEST(MessageFiles, VersionStampsAndDamagedFilesAreRefused)
{
    struct Case {
        std::string bytes;
        bool loads;
    };
    // The head takes 91 bytes and index lines take 10. The first line is the 0 entry, so message
    // 1's line starts at 101; its 122 becomes 999 in a file of 234 bytes.
    std::string bad_offset = msg_test_vexil_file();
    bad_offset.replace(101, 3, "999"); // message 1 beyond the text area
    // The last byte of the file is the null that closes message 2; without it that text would run
    // past the end of the file.
    std::string unterminated = msg_test_vexil_file();
    unterminated.back() = 'x';
    std::string bad_count = msg_test_vexil_file();
    // Bytes 10 to 29 of the head hold the number of texts, so the file now announces 5000 where it
    // has two.
    bad_count.replace(10, 20, msg_test_field("5000"));
    const Case cases[] = {
        {msg_test_vexil_file(""), true},
        {msg_test_vexil_file("3502020044"), true},
        {msg_test_vexil_file("3402020044"), false},
        {bad_offset, false},
        {unterminated, false},
        {bad_count, false},
        {msg_test_vexil_file().substr(0, 200), false},
    };
    for (const Case& c : cases) {
        MessageFolder folder;
        folder.add("Vexil.cmp", c.bytes);
        folder.add("t.ndx", "Vexil.cmp\n");
        // Without the reset, file 150 from an earlier case would still be loaded and could answer
        // for a file that this case expects to be refused.
        msg_file_table_reset();
        QorIDMsgInit(u"t", 0);
        int32_t found = 0;
        // Message 2 is asked for even where only message 1's offset is damaged: one bad entry
        // refuses the whole file.
        translated(0x9645002, &found);
        // Bytes 70 to 89 are the field with the file number and stamp, printed to tell the cases
        // apart.
        EXPECT_EQ(found, c.loads ? 1 : 0) << c.bytes.substr(70, 20);
    }
}

TEST(MessageFiles, AnIdBasedHeadAskingForMoreThanTheFileHoldsIsRefused)
{
    // A text area the file does not hold is refused before it is allocated.
    std::string long_area = msg_test_vexil_file();
    // The second field, at byte 30, is the size of the text area. 200000000 bytes is more than the
    // 128 MiB the child has to spare, so an allocation made before the check would be reported.
    long_area.replace(30, 20, msg_test_field("200000000"));
    MessageFolder folder;
    folder.add("Vexil.cmp", long_area);
    folder.add("t.ndx", "Vexil.cmp\n");
    const ForkResult child = start_with_little_room([] {
        // Either outcome counts as refused: no record for file 150, or a record that was left
        // without texts.
        const msg_file_entry* record = msg_file_record(150);
        return record == nullptr || record->texts == nullptr;
    });
    EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
}

TEST(MessageFiles, AnIdBasedTextTooLongToUseIsRefusedWithTheFile)
{
    // A stored text of 4096 bytes or more would stop the process when it is
    // used: such a file is refused as a damaged one when it loads, and its
    // messages are not found.
    const struct {
        size_t length;
        bool loads;
    } cases[] = {{4095, true}, {4096, false}, {100000, false}};
    for (const auto& c : cases) {
        MessageFolder folder;
        folder.add("Vexil.cmp", msg_test_id_file(150, "", {std::string(c.length, 'a'), "Cannot Run Orvo"}));
        folder.add("t.ndx", "Vexil.cmp\n");
        // Run in a child because a text that loads although it is too long would stop the process
        // when it is used.
        const ForkResult child = run_in_child([&] {
            msg_file_table_reset();
            QorIDMsgInit(u"t", 0);
            int32_t found = -1;
            const std::string text = translated(0x9645001, &found);
            if (found != (c.loads ? 1 : 0))
                return 10;
            // The length is compared only for a file that should load; for a refused one the text
            // is the error message.
            return !c.loads || text.size() == c.length ? 0 : 11;
        });
        EXPECT_EQ(child.exit_code, 0) << c.length << child.out << child.err;
    }
}

TEST(MessageFiles, CompiledFilesFillTheKeyTable)
{
    MessageFolder folder;
    // With a second compiled file the stored slots are not used: keys are hashed.
    folder.add("one.cmp", msg_test_compiled_file({{u"%CESave As", u"Save the file", 0}, {u"Open", u"Open it", 0}}, 7));
    // Both files announce a table of 7 slots, and the loaded table has 14, the sum. The slots
    // stored in them are all 0 and would collide if they were used.
    folder.add("two.cmp", msg_test_compiled_file({{u"Close", u"Close it", 0}}, 7));
    folder.add("t.ndx", "one.cmp\ntwo.cmp\n");
    QorIDMsgInit(u"t", 0);
    EXPECT_EQ(msg_key_table_size(), 14);
    int32_t classification = 0;
    // The "%CE" in front of the stored key is not part of it but gives the classification 'E'. The
    // lookup matches in spite of the different case and the hyphen in place of the space.
    EXPECT_EQ(narrow(msg_lookup_by_key(u"save-as", &classification, 0)), "Save the file");
    EXPECT_EQ(classification, 'E');
    EXPECT_EQ(narrow(msg_lookup_by_key(u"OPEN", &classification, 0)), "Open it");
    // A key without a "%C" prefix answers -1, which also replaces the 'E' left by the lookup
    // before.
    EXPECT_EQ(classification, -1);
    EXPECT_EQ(narrow(msg_lookup_by_key(u"close", nullptr, 0)), "Close it");
    EXPECT_EQ(msg_lookup_by_key(u"missing", nullptr, 0), nullptr);
    EXPECT_EQ(std::string(msg_lookup_narrow_key("Open", nullptr)), "Open it");
}

TEST(MessageFiles, ASingleCompiledFileUsesItsSlotsAndBadSlotsAreRefused)
{
    // The table gets the size the file will announce before the keys are hashed, so that the
    // stored slots are the ones a lookup in the loaded table goes to.
    msg_table_resize(11);
    const int32_t save_slot = msg_key_hash(u"Save");
    const int32_t quit_slot = msg_key_hash(u"Quit");
    {
        MessageFolder folder;
        folder.add("one.cmp", msg_test_compiled_file({{u"Save", u"Saved", save_slot}, {u"Quit", u"Bye", quit_slot}}, 11));
        folder.add("t.ndx", "one.cmp\n");
        QorIDMsgInit(u"t", 0);
        ASSERT_EQ(msg_key_table_size(), 11);
        // Reads the slot directly, which shows that the entry went where the file said and not
        // merely that a lookup finds it.
        EXPECT_EQ(narrow(msg_key_table()[save_slot].text), "Saved");
        EXPECT_EQ(narrow(msg_lookup_by_key(u"quit", nullptr, 0)), "Bye");
    }
    {
        MessageFolder folder;
        // Slots of an 11-slot table run from 0 to 10, so 11 is the first one outside. The null
        // answer below also shows that "Save" from the previous start is gone.
        folder.add("one.cmp", msg_test_compiled_file({{u"Save", u"Saved", 11}}, 11));
        folder.add("t.ndx", "one.cmp\n");
        QorIDMsgInit(u"t", 0);
        EXPECT_EQ(msg_lookup_by_key(u"Save", nullptr, 0), nullptr);
    }
}

TEST(MessageFiles, CompiledHeadsAskingForMoreThanTheFileHoldsAreRefused)
{
    // Heads whose sizes the file does not hold are refused before anything
    // is allocated for them: no memory report, no key from the file.
    const std::string good = msg_test_compiled_file({{u"Save", u"Saved", 0}}, 7);
    // An entry has two strings and 12 index bytes: 715827884 strings are 357913942 entries, or
    // 4294967304 bytes. Cut to 32 bits that leaves 8, so a check made after such a cut would see a
    // tiny index.
    std::string huge_index = good; // 715827884 strings: an index of 4 GiB and 8 bytes
    huge_index.replace(10, 20, msg_test_field("715827884"));
    huge_index.replace(50, 20, msg_test_field("4294967304"));
    // 178956971 entries of 12 bytes make 2147483652, just above the largest signed 32-bit value,
    // where a signed size would turn negative.
    std::string wrapping_index = good; // 357913942 strings: an index of 2 GiB and 4 bytes
    wrapping_index.replace(10, 20, msg_test_field("357913942"));
    wrapping_index.replace(50, 20, msg_test_field("2147483652"));
    std::string long_area = good;
    // The area is counted in UTF-16 units, so this announces 400000000 bytes in a file of 126.
    long_area.replace(30, 20, msg_test_field("200000000"));
    std::string huge_table = good; // a key table of 3 GiB for one entry
    huge_table.replace(70, 20, msg_test_field("200000000 3502020044"));
    for (const std::string& bytes : {huge_index, wrapping_index, long_area, huge_table}) {
        MessageFolder folder;
        folder.add("one.cmp", bytes);
        folder.add("t.ndx", "one.cmp\n");
        const ForkResult child = start_with_little_room([] { return msg_lookup_by_key(u"Save", nullptr, 0) == nullptr; });
        EXPECT_EQ(child.exit_code, 0) << bytes.substr(10, 80) << child.out << child.err;
    }
    // A key table is sized for the file's keys with room to spare, so it may
    // have more slots than the file has bytes for entries (one entry of a
    // 126-byte file with 16 slots); only a table out of all proportion to
    // the entries is refused.
    const struct {
        int32_t table_size;
        bool loads;
    } sizes[] = {{8, true}, {16, true}, {4160, true}, {4161, false}};
    for (const auto& c : sizes) {
        // The hash has to be taken at the size under test, or the stored slot would belong to a
        // table of another size.
        msg_table_resize(c.table_size);
        const int32_t slot = msg_key_hash(u"Save");
        MessageFolder folder;
        folder.add("one.cmp", msg_test_compiled_file({{u"Save", u"Saved", slot}}, c.table_size));
        folder.add("t.ndx", "one.cmp\n");
        QorIDMsgInit(u"t", 0);
        // The table was given table_size slots just above, so 0 after a refused file shows that
        // the start does not leave the earlier table standing.
        EXPECT_EQ(msg_key_table_size(), c.loads ? c.table_size : 0) << c.table_size;
        EXPECT_EQ(msg_lookup_by_key(u"Save", nullptr, 0) != nullptr, c.loads) << c.table_size;
    }
}

TEST(MessageFiles, ManyEntriesIntoOneLongTextLoadInOnePass)
{
    // Every entry's text starts inside one long text: checking each offset
    // by scanning to its terminator would cost entries x text units (tens of
    // billions of steps here); the load must take one pass. The child has a
    // few seconds of processor time.
    constexpr int32_t ENTRIES = 100000;
    constexpr int32_t LONG_TEXT = 1 << 20;
    // The long text fills units 0 to 1048575 and its null is unit 1048576, so the first key, "k0",
    // starts at 1048577 and "k1" three units later.
    std::u16string area(LONG_TEXT, u'x');
    area += u'\0';
    std::vector<int32_t> index;
    for (int32_t i = 0; i < ENTRIES; ++i) {
        index.push_back(static_cast<int32_t>(area.size()));
        const std::string key = "k" + std::to_string(i);
        area.append(key.begin(), key.end());
        area += u'\0';
        // The text offset and the slot are both i. Entry 7 therefore has its text start at unit 7
        // and sits in slot 7, and the 100000 entries fill the table exactly. The slots are not
        // hashes, so the check reads the table directly.
        index.push_back(i);
        index.push_back(i);
    }
    MessageFolder folder;
    folder.add("one.cmp", msg_test_compiled_bytes(area, index, ENTRIES));
    folder.add("t.ndx", "one.cmp\n");
    const ForkResult child = run_in_child([] {
        // The limit counts processor time, not waiting, so a busy machine does not fail the test.
        // A child that exceeds it is ended by a signal, which is why the signal is checked before
        // the exit code.
        const rlimit seconds{5, 5};
        if (setrlimit(RLIMIT_CPU, &seconds) != 0)
            return 3;
        QorIDMsgInit(u"t", 0);
        if (msg_key_table_size() != ENTRIES)
            return 4;
        const char16_t* text = msg_key_table()[7].text; // stored in the file's own slots
        // Entry 7 skips the first seven units of the long text, which leaves 1048569 up to the
        // shared terminator.
        return std::u16string(text).size() == LONG_TEXT - 7 ? 0 : 5;
    });
    EXPECT_EQ(child.signal, 0) << "the load ran out of time";
    EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
}

TEST(MessageFiles, SourceFilesReadKeyMessageAndTranslation)
{
    MessageFolder folder;
    // An entry is a key line, a message line and an optional translation line. The "#" line after
    // "Plain text" stands where a translation would and ends the entry, so that lookup gives the
    // message; where there is a translation, the lookup gives that instead.
    folder.add("ui.txt", "# a comment\n"
                         "\n"
                         "%CWSave changes\n"
                         "Save changes?\n"
                         "Sauver %0s?\n"
                         "Plain key\n"
                         "Plain text\n"
                         "# no translation\n"
                         "Strict key\n"
                         "text\n"
                         "%12d items\n");
    folder.add("t.ndx", "ui.txt\n");
    const std::string out = dka_test_output([] { QorIDMsgInit(u"t", 0); });
    EXPECT_EQ(out, "");
    int32_t classification = 0;
    EXPECT_EQ(narrow(msg_lookup_by_key(u"save changes", &classification, 0)), "Sauver %0s?");
    EXPECT_EQ(classification, 'W');
    EXPECT_EQ(narrow(msg_lookup_by_key(u"Plain key", nullptr, 0)), "Plain text");
    EXPECT_EQ(narrow(msg_lookup_by_key(u"Strict key", nullptr, 0)), "%12d items");

    // With MSG_COMP_STRICT the translation's conversion is a format error;
    // initialisation goes on.
    ScratchDir work;
    // msgerror.txt is written to the current directory, hence the move. Declared after work, this
    // object is destroyed first, so the process has left the scratch folder before that folder's
    // object goes.
    WorkingDirectory here;
    ASSERT_TRUE(here.enter(work.path()));
    setenv("MSG_COMP_STRICT", "1", 1);
    const std::string strict = dka_test_output([] { QorIDMsgInit(u"t", 0); });
    // Unset at once, so that later starts in this process are not strict.
    unsetenv("MSG_COMP_STRICT");
    EXPECT_NE(strict.find("Format is not Qornex compliant"), std::string::npos) << strict;
    // The 11 is the line of the translation in ui.txt, counting comments and empty lines.
    EXPECT_NE(read_file(work / "msgerror.txt").find("   ui.txt(11): %12d items"), std::string::npos);
    EXPECT_EQ(narrow(msg_lookup_by_key(u"Strict key", nullptr, 0)), "%12d items");
}

TEST(MessageFiles, AMissingMessageEndsTheStart)
{
    MessageFolder folder;
    folder.add("ui.txt", "First key\n# a comment\nSecond key\nSecond text\n\n");
    folder.add("t.ndx", "ui.txt\n");
    ScratchDir work;
    const ForkResult result = run_in_child([&] {
        if (chdir(work.path().c_str()) != 0)
            return 10;
        // This call is expected to end the child with exit code 2; the return of 0 after it is
        // reached only if the start goes on.
        QorIDMsgInit(u"t", 0);
        return 0;
    });
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "Missing message, after key string on line 2 in file ui.txt\n"
                          "  First key\n"
                          "QorIDMsgInit: errors have been written to file msgerror.txt\n"
                          "Serious internal error; cannot continue.\n");
    EXPECT_NE(read_file(work / "msgerror.txt").find("\nMissing Message (after key string): on line 2 in file ui.txt\n"),
              std::string::npos);
}

TEST(MessageFiles, AMissingIndexEndsTheProcess)
{
    MessageFolder folder;
    // The folder is left empty, so the index is not there to be found. The start ends the process
    // itself, hence the child.
    const ForkResult result = run_in_child([] { QorIDMsgInit(u"nowhere", 0); });
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "Cannot initialize message system; index file nowhere not found.\n"
                          "Serious internal error; cannot continue.\n");
}

TEST(MessageFiles, AnIndexOfMissingFilesLeavesNoKeyTable)
{
    MessageFolder folder;
    folder.add("t.ndx", "message.cmp\nui.cmp\n");
    // Unlike a missing index, missing files listed in an index do not end the process: the start
    // returns and leaves a table of size 0.
    QorIDMsgInit(u"t", 0);
    EXPECT_EQ(msg_key_table_size(), 0);
    ScratchDir work;
    WorkingDirectory here;
    ASSERT_TRUE(here.enter(work.path()));
    // The last argument is 1 here, and the failed lookup is reported both on the output and in
    // msgerror.txt of the current directory.
    const std::string out = dka_test_output([] { EXPECT_EQ(msg_lookup_by_key(u"Save", nullptr, 1), nullptr); });
    EXPECT_EQ(out, "Message DB wasn't loaded.\nMessage not found : Save\nPlease check text tree.\n");
    EXPECT_TRUE(read_file(work / "msgerror.txt").ends_with("\nMessage DB wasn't loaded.\nMessage Not Found:\n  Save\n"));
    // In a non-zero run mode the files not found are named.
    set_run_mode(5);
    const std::string named = dka_test_output([] { QorIDMsgInit(u"t", 0); });
    // Put back before the check, so that a failure cannot carry the run mode into later tests.
    set_run_mode(0);
    EXPECT_NE(named.find("Valid file message.cmp with extension cmp was not found in any of CURRENT_DIR,"),
              std::string::npos)
        << named;
}

TEST(MessageFiles, DebuggingRunModesMarkTheTexts)
{
    MessageFolder folder;
    folder.add("Vexil.cmp", msg_test_vexil_file());
    folder.add("ui.txt", "%CQQuit now\nQuit?\n#\n");
    folder.add("t.ndx", "Vexil.cmp\nui.txt\n");
    QorIDMsgInit(u"t", 0);
    // The mode is changed after loading and still takes effect, so the marks are added at lookup.
    // Mode 43 names the source: the file for a handle's text, "hash-based_" for one from the key
    // table.
    set_run_mode(43);
    EXPECT_EQ(translated(0x9645002), "Vexil.msg_Cannot Run Orvo");
    EXPECT_EQ(narrow(msg_lookup_by_key(u"quit now", nullptr, 0)), "hash-based_Quit?");
    // This mode puts the classification in front instead, the 'Q' from "%CQ" in ui.txt.
    set_run_mode(6742571);
    EXPECT_EQ(narrow(msg_lookup_by_key(u"quit now", nullptr, 0)), "Q:Quit?");
    set_run_mode(0);
    // Back in mode 0 the text is plain again, so the marks were never written into the stored
    // text.
    EXPECT_EQ(narrow(msg_lookup_by_key(u"quit now", nullptr, 0)), "Quit?");
}
