/*
 * Loads small translation files and checks the table read from them and the texts looked up
 * through it. The fixture supplies the current language and the two functions that turn message
 * numbers into text references and back, then points the search paths at a scratch folder. A test
 * writes a file with load, which keeps the error output in printed, and asks for translations
 * afterwards. The table, the language, the run mode and the text functions are shared by the whole
 * process, so the fixture sets them up and takes them down around each test.
 */
#include "coretools/messages/msg_files.h"
#include "tests/coretools/messages/msg_test_files.h"
#include "tests/support/directory_guard.h"
#include "tests/ui/resources/search_fixture.h"

#include "ui/database/queries/gfx_queries.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_clip.h"
#include "ui/resources/res_trans.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Kept outside the fixture because the language function has no captures. SetUp puts it back to 2
// for the next test.
int32_t s_language = 2;

// Takes over the text and frees it, so a lookup result can be compared in one expression. Null is
// turned into "<null>" to keep it apart from an empty translation.
std::string narrow_and_free(char16_t* text)
{
    const std::string result = text != nullptr ? narrow(text) : "<null>";
    freemem(text);
    return result;
}

// Message references as the text layer makes them: "\r<hex>L".
char16_t s_reference[32];
// Returns one shared buffer that the next call overwrites, so a caller that needs the text for
// longer has to copy it. Message 0x9649001 becomes "\r9649001L".
const char16_t* encode(int32_t message)
{
    char text[32];
    std::snprintf(text, sizeof text, "\r%xL", static_cast<unsigned>(message));
    for (int i = 0; i < 32; ++i)
        s_reference[i] = static_cast<char16_t>(text[i]);
    return s_reference;
}
int32_t decode(const char16_t* text)
{
    if (text == nullptr || text[0] != u'\r')
        return 0;
    char* narrow_text = wstostr_dup(text + 1);
    // The number ends at the 'L', which is not a hexadecimal digit. A text without the leading
    // '\r' has already given 0.
    const int32_t value = narrow_text != nullptr ? static_cast<int32_t>(std::strtoul(narrow_text, nullptr, 16)) : 0;
    freemem(narrow_text);
    return value;
}

} // namespace

struct TranslationTest : ::testing::Test {
    ScratchDir scratch;
    DirectoryGuard back;
    std::string printed;

    void SetUp() override
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        s_language = 2;
        ui_krn_seams seams{};
        seams.size = sizeof seams;
        seams.get_language = [] { return s_language; };
        _ui_krn_set_seams(&seams);
        ui_gfx_queries text{};
        text.size = sizeof text;
        text.text_encode_pointer = encode;
        text.text_decode_pointer = decode;
        _ui_gfx_set_queries(&text);
        _ui_trans_reset();
        start_search_paths_in(scratch.path());
    }
    void TearDown() override
    {
        _ui_trans_reset();
        _ui_search_path_reset();
        _ui_krn_set_seams(nullptr);
        _ui_gfx_set_queries(nullptr);
        set_run_mode(0);
    }

    // Replaces printed each time, so reported speaks of the latest load alone.
    int load(const std::string& name, const std::string& text)
    {
        EXPECT_TRUE(write_file(scratch / (name + ".txt"), text));
        testing::internal::CaptureStderr();
        const int status = _ui_trans_init_simple(name.c_str());
        printed = testing::internal::GetCapturedStderr();
        return status;
    }
    [[nodiscard]] bool reported(const std::string& text) const { return printed.find(text) != std::string::npos; }
};

TEST_F(TranslationTest, EntryLinesGiveTheFileAndTheEntry)
{
    // The first entry line carries 7 as file id, 16 as base and 12 as entry number. The second has
    // no braces and still belongs to file 7, which is why there is one file with a count of 2. The
    // blank lines between the entries are skipped.
    ASSERT_EQ(load("dlg", "#{7}(16)[12] dlg.ok.Label\nOK\nD'accord\n\n  \n#[13] dlg.cancel.Label\nCancel\n\n"), 0)
        << printed;
    const translation_table* table = _ui_trans_table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(xar_count(&table->files), 1);
    EXPECT_EQ(table->files[0].file_id, 7);
    EXPECT_EQ(table->files[0].base, 16);
    EXPECT_EQ(table->files[0].count, 2);
    ASSERT_EQ(xar_count(&table->entries), 2);
    EXPECT_STREQ(table->entries[0].resource_id, "dlg.ok.Label");
    EXPECT_EQ(table->entries[0].number, 12);
    EXPECT_EQ(narrow_and_free(_ui_trans_string("dlg.ok.Label", "OK")), "D'accord");
    // An empty translation gives the source; a source differing only in
    // trailing blanks still matches by key, by source only exactly.
    EXPECT_EQ(narrow_and_free(_ui_trans_string("dlg.cancel.Label", "Cancel")), "Cancel");
    EXPECT_EQ(narrow_and_free(_ui_trans_string("dlg.ok.Label", "OK  ")), "D'accord");
    EXPECT_EQ(narrow_and_free(_ui_trans_string("other", "OK")), "D'accord");
    EXPECT_EQ(narrow_and_free(_ui_trans_string("other", "OK ")), "<null>");
    // A source of blanks alone comes back unchanged, even without a key.
    EXPECT_EQ(narrow_and_free(_ui_trans_string(nullptr, "   ")), "   ");
}

TEST_F(TranslationTest, DefectiveFilesEndTheirLoad)
{
    struct Case {
        std::string text;
        int32_t entries; // kept
        const char* report;
    };
    // Entries completed before the defect stay: the first row keeps a.Label and loses b.Label,
    // whose last line has no newline. The Einzel rows that fail in their first entry keep none.
    const Case cases[] = {
        {"#[1] a.Label\nOne\nEins\n\n#[2] b.Label\nTwo\nZwei", 1, nullptr},
        {"#[1] a.Label\nOne\n" + std::string(9000, 'x') + "\n", 0,
         "Line in translation file at line 3 too long (Max = 8191)"},
        {"#[1] a.Label\n\nEins\n", 0, "Missing source string in 'bad', line 3"},
        {"#[1] a.Label\nOne\n", 0, "Premature end of translation file 'bad' on line 2"},
        {"#[1] a.Label\nOne\\tand\\\\two\\n\\q\nEins\n", 1, nullptr},
        {"", 0, "translation file 'bad' is empty"},
    };
    for (const Case& c : cases) {
        const int status = load("bad", c.text);
        const translation_table* table = _ui_trans_table();
        ASSERT_NE(table, nullptr);
        // Row two expects 0 after row one left an entry, so each load has to begin with a new
        // table.
        EXPECT_EQ(xar_count(&table->entries), c.entries) << c.text.substr(0, 40);
        if (c.report != nullptr) {
            EXPECT_TRUE(reported(c.report)) << printed;
        }
        if (c.entries == 1 && c.report == nullptr && c.text.find("\\t") != std::string::npos) {
            EXPECT_EQ(status, 0);
            EXPECT_STREQ(table->entries[0].source, "One\tand\\two\n\\q");
        }
        if (c.text.find("Zwei") != std::string::npos) {
            EXPECT_EQ(status, -1);
        }
    }
}

TEST_F(TranslationTest, DisplayTexts)
{
    plat_env_set("UI_STRING_ID_DISPLAY", "numeric");
    // The reset makes the changed display setting take effect, here and again before the switch to
    // "text".
    _ui_trans_reset();
    ASSERT_EQ(load("ids", "#{7}[12] d.open.Label\n&Open...\n&Ouvrir...\n"), 0) << printed;
    char out[UI_TRANS_DISPLAY_MAX + 1];
    _ui_trans_create_display_text(out, "d.open.Label", "&Open...");
    // 7 is the file id and c the entry number 12 in hexadecimal. The '&' and the trailing dots are
    // left out of the shown text.
    EXPECT_STREQ(out, "[Open #7:c]");
    _ui_trans_reset();
    plat_env_set("UI_STRING_ID_DISPLAY", "text");
    _ui_trans_create_display_text(out, "d.b.Label", "Save <b>all</b>");
    // The table went with the reset, so the file can no longer be named. Markup such as <b> is
    // dropped from the text.
    EXPECT_STREQ(out, "[[unknown file]::d.b.Label = 'Save all']");
    _ui_trans_create_display_text(out, "d.b.Label", "");
    EXPECT_STREQ(out, "[empty string passed]");
    _ui_trans_create_display_text(out, "d.b.Label", "R&&D & co...");
    EXPECT_STREQ(out, "[[unknown file]::d.b.Label = 'RD & co']");
}

TEST_F(TranslationTest, AShownStringIdIsPrintedAndPutOnTheClipboard)
{
    testing::internal::CaptureStdout();
    // The toolkit without graphics keeps its clipboard in memory.
    const int32_t kind = _ui_get_display_kind();
    _ui_set_display_kind(UI_DISPLAY_NONE);
    ASSERT_EQ(_ui_trans_show_string_id(u"[d.msg::d.b.Label = 'Save all']"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[d.msg::d.b.Label = 'Save all']\n");
    char16_t* copied = nullptr;
    ASSERT_EQ(_ui_clipboard_get(UI_CLIP_TEXT, &copied), 0);
    EXPECT_EQ(narrow_and_free(copied), "[d.msg::d.b.Label = 'Save all']");
    // Empties the clipboard in memory so that the text does not stay behind.
    _ui_memclip_clear();
    EXPECT_EQ(_ui_trans_show_string_id(nullptr), -1);
    _ui_set_display_kind(kind);
}

TEST_F(TranslationTest, LanguageZeroReadsNoFileAndPseudoTranslationNeedsNone)
{
    s_language = 0;
    ASSERT_EQ(load("dlg", "#[1] a.Label\nOne\nEins\n"), 0);
    // The file holds a complete entry, so a count of 0 shows that language 0 keeps it from being
    // read at all.
    EXPECT_EQ(xar_count(&_ui_trans_table()->entries), 0);
    EXPECT_FALSE(reported("Searching for translation file")) << printed;
    s_language = 2;
    EXPECT_EQ(load("absent", ""), 0); // written empty: found, no entries
    std::remove((scratch / "absent.txt").c_str());
    testing::internal::CaptureStderr();
    // The file is gone by now, which makes this the case of a missing file, unlike the empty one
    // before it that was found and gave 0. The report names the file as it was asked for, with its
    // capital.
    EXPECT_EQ(_ui_trans_init_simple("Absent"), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("Did not find resource translation file \"Absent.txt\"")) << printed;

    // In this run mode a lookup alters the source itself and puts brackets in, although the last
    // load failed. Blank text is still left alone.
    set_run_mode(744);
    const std::string pseudo = narrow_and_free(_ui_trans_string("k", "Hello"));
    EXPECT_NE(pseudo, "Hello");
    EXPECT_NE(pseudo.find('['), std::string::npos) << pseudo;
    EXPECT_EQ(narrow_and_free(_ui_trans_string("k", "  ")), "  ");
}

TEST_F(TranslationTest, MessageReferencesOnlyForHandlesTheTextLayerIssued)
{
    // Message file 150 with one text, as the message tools write it.
    char16_t* folder = strtows_dup(scratch.path().c_str());
    // The message files are looked for through these two components, so both have to be set before
    // QorIDMsgInit.
    qor_search_component_set(u"QOR_TEXT_DIR", folder);
    qor_search_component_set(u"QOR_NDX_DIR", folder);
    freemem(folder);
    ASSERT_TRUE(write_file(scratch / "m.cmp", msg_test_id_file(150, "", {"Open"})));
    ASSERT_TRUE(write_file(scratch / "m.ndx", "m.cmp\n"));
    ASSERT_EQ(QorIDMsgInit(u"m", 0), 0);
    // The file number starts at bit 20, the letter at bit 12 and the message number at bit 0: 150,
    // 'I' and 1 give 0x9649001. The other handle asks for number 7 in a file that holds a single
    // text.
    const int32_t open = static_cast<int32_t>((150u << 20) | ('I' << 12) | 1);
    const int32_t silent = static_cast<int32_t>((150u << 20) | ('I' << 12) | 7); // no such message
    auto pointer_text = [](int32_t handle) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        return std::string(text);
    };

    // Words that read as pointers but were never issued stay as written,
    // also when a message of that number exists.
    for (const std::string& text : {std::string("face"), std::string("0xface"), pointer_text(open), std::string("")})
        EXPECT_EQ(narrow_and_free(_ui_trans_attr_string("d.t.LabelMsgID", text.c_str(), 455)), "<null>") << text;

    // Without a text layer no reference is made, so none is issued.
    const int32_t unmade = static_cast<int32_t>((150u << 20) | ('I' << 12) | 2);
    _ui_gfx_set_queries(nullptr);
    ASSERT_EQ(_ui_text_encode_pointer(unmade), nullptr);
    // The text functions are put back before the lookup, so the null that follows can only come
    // from the handle never having been issued.
    ui_gfx_queries text{};
    text.size = sizeof text;
    text.text_encode_pointer = encode;
    text.text_decode_pointer = decode;
    _ui_gfx_set_queries(&text);
    EXPECT_EQ(narrow_and_free(_ui_trans_attr_string("d.t.LabelMsgID", pointer_text(unmade).c_str(), 455)), "<null>");

    // Encoding is what makes a handle count as issued. Both have to pass through here before the
    // cases below, where the same pointer text that gave null earlier now gives "Open".
    ASSERT_NE(_ui_text_encode_pointer(open), nullptr);
    ASSERT_NE(_ui_text_encode_pointer(silent), nullptr);
    // A copy is needed because the table below calls encode again and would overwrite the shared
    // buffer.
    char* reference = wstostr_dup(encode(open));
    const struct {
        std::string text;
        int32_t attribute;
        std::string want;
    } cases[] = {
        {pointer_text(open), 455, "Open"},
        {reference, 456, "Open"},
        {pointer_text(open), 457, "Open"},
        {pointer_text(silent), 455, narrow(encode(silent))}, // kept for later resolution
        {"face", 455, "<null>"},
    };
    // The table holds its own strings by now, so the copy can go.
    freemem(reference);
    for (const auto& c : cases)
        EXPECT_EQ(narrow_and_free(_ui_trans_attr_string("d.t.LabelMsgID", c.text.c_str(), c.attribute)), c.want)
            << c.text;

    // A compiled resource carries the reference the compiled reader made:
    // the message's text replaces it; without a message it stays.
    for (const int32_t handle : {open, silent}) {
        char16_t* stored = wcstr_dup(encode(handle));
        char16_t* text = stored;
        const int replaced = res_trans_translate_compiled("t", 2, DB_HANDLE_ERROR, -1, &text);
        EXPECT_EQ(replaced, handle == open ? 1 : 0);
        EXPECT_EQ(narrow(text), handle == open ? "Open" : narrow(encode(handle)));
        // After a replacement text points to a new string that has to be freed as well. Without
        // one it is still stored, and freeing both would free the same memory twice.
        if (text != stored)
            freemem(text);
        freemem(stored);
    }
}

TEST_F(TranslationTest, TranslatingStringsWithTheTablesOfFiles)
{
    ASSERT_TRUE(write_file(scratch / "one.txt", "#[1] a.Label\nOne\nEins\n"));
    ASSERT_TRUE(write_file(scratch / "two.txt", "#[1] b.Label\nTwo\nZwei\n"));
    const char* files[] = {"one", "two"};
    const char* strings[] = {"One", "Two", "Three"};
    // The null key leaves only the source to match by, which finds "Two" in the second file.
    // "Three" is in neither file and comes back as it is.
    const char* keys[] = {"a.Label", nullptr, "c.Label"};
    char16_t** out = nullptr;
    ASSERT_EQ(_ui_global_translate_strings(2, files, 3, keys, strings, &out), 0);
    ASSERT_EQ(xar_count(&out), 3);
    EXPECT_EQ(narrow(out[0]), "Eins");
    EXPECT_EQ(narrow(out[1]), "Zwei");
    EXPECT_EQ(narrow(out[2]), "Three");
    _ui_global_free_translated_strings(&out);
    EXPECT_EQ(out, nullptr);
    // The tables of the two files served this call only and must not remain as the current one.
    EXPECT_EQ(_ui_trans_table(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_global_translate_strings(0, files, 3, keys, strings, &out), -1);
    EXPECT_EQ(_ui_global_translate_strings(2, files, 3, keys, strings, nullptr), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("UI_translate_strings_Op: Invalid number of input files given")) << printed;
    EXPECT_TRUE(reported("UI_translate_strings_Op: No output strings given")) << printed;
}
