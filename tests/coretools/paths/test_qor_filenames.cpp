// File-name helpers: name tests, splits, joins, versions, authors, headers,
// the input mode and the line-end correction of container files.
#include "coretools/paths/qor_filenames.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/services/qor_registry.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// UTF-8 to UTF-16. The converter returns an allocated buffer, which is copied into the string and
// then released with btk_free.
std::u16string w(const char* text)
{
    char16_t* wide = btk_utf8_to_wide_dup(text);
    std::u16string result = wide;
    btk_free(wide);
    return result;
}

// The way back, to UTF-8, so that results compare with plain literals and show up readable in
// failure messages. The allocated buffer is released as in w().
std::string n(const char16_t* text)
{
    char* narrow = btk_wide_to_utf8_dup(text);
    std::string result = narrow;
    btk_free(narrow);
    return result;
}

// Gives each test an empty folder of its own, with helpers that take names relative to it. Used
// directly through aliases and as the base of the line-end tests.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_scratch.path().empty()); }
    std::string path(const char* name) const { return m_scratch / name; }
    // The ASSERT ends only this helper, so a test goes on after a failed write.
    void write(const char* name, const std::string& bytes) const { ASSERT_TRUE(write_file(path(name), bytes)); }
    std::string read(const char* name) const { return read_file(path(name)); }
    ScratchDir m_scratch;
    // Must stay below m_scratch: members are initialised in the order of declaration, and this one
    // reads it.
    const std::string& m_dir = m_scratch.path();
};

TEST(QorNames, SyntaxAndBadCharacters)
{
    EXPECT_EQ(qor_name_has_syntax_chars(u"plainword"), 0);
    EXPECT_EQ(qor_name_has_syntax_chars(u"a.prt"), 1);
    EXPECT_EQ(qor_name_has_syntax_chars(u"a<b>"), 1);
    EXPECT_EQ(qor_is_name_syntax_char(u'\\'), 1);
    EXPECT_EQ(qor_is_name_syntax_char(u'_'), 0);
    // The low byte of 0x12E is 0x2E, the full stop. The result 0 shows that the whole character is
    // compared and not just its low byte.
    EXPECT_EQ(qor_is_name_syntax_char(0x12E), 0);

    struct Case {
        const char16_t* name;
        // With 0 the accented letter is a bad character; with 1 it is accepted, but the dotted
        // capital I (U+0130) and the dotless small i (U+0131) still are not.
        int32_t wide;
        // Position of the first bad character, or the length of the name when there is none:
        // "abc_09-Z" gives 8. A hyphen is bad only in first place, so "-abc" gives 0.
        int32_t index;
    };
    const Case cases[] = {
        {u"abc_09-Z", 0, 8}, {u"-abc", 0, 0}, {u"ab c", 0, 2}, {u"ab\u00e9", 0, 2},
        {u"ab\u00e9", 1, 3}, {u"a\u0130", 1, 1}, {u"a\u0131", 1, 1},
        {u"\u00c9t\u00e9", 1, 3}, // upper-case letters round-trip as their lower-case forms do
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qor_name_bad_char_index(c.name, c.wide), c.index) << n(c.name) << " wide " << c.wide;
        // An index that lands on the terminator means a good name, so the yes-or-no test can be
        // checked from the same table.
        bool bad = c.name[c.index] != 0;
        EXPECT_EQ(qor_name_has_bad_char(c.name, c.wide), bad ? 1 : 0) << n(c.name);
    }
}

TEST(QorNames, ParseFilenameBuffer)
{
    char16_t dir[QOR_PATH_SIZE], name[QOR_PATH_SIZE], ext[QOR_PATH_SIZE], ver[32];
    // The directory keeps its closing separator, while extension and version come back without
    // their dots.
    ASSERT_EQ(parse_filename_buffer(u"/data/parts/bolt.prt.12", dir, name, ext, ver), 0);
    EXPECT_EQ(n(dir), "/data/parts/");
    EXPECT_EQ(n(name), "bolt");
    EXPECT_EQ(n(ext), "prt");
    EXPECT_EQ(n(ver), "12");

    // A dot in first place belongs to the name, so ".hidden.txt" splits at its second dot. With no
    // version in the path, that output is emptied.
    ASSERT_EQ(parse_filename_buffer(u"c:\\work\\.hidden.txt", dir, name, ext, ver), 0);
    EXPECT_EQ(n(dir), "c:\\work\\");
    EXPECT_EQ(n(name), ".hidden");
    EXPECT_EQ(n(ext), "txt");
    EXPECT_EQ(n(ver), "");

    // A plain name is copied whole, beyond the 80-character name limit too.
    std::u16string plain(200, u'x');
    ASSERT_EQ(parse_filename_buffer(plain.c_str(), dir, name, ext, ver), 0);
    EXPECT_EQ(std::u16string(name), plain);
    // As many characters as the buffer has places, which leaves none for the terminator: the
    // result is 100.
    std::u16string too_long(QOR_PATH_SIZE, u'x');
    EXPECT_EQ(parse_filename_buffer(too_long.c_str(), dir, name, ext, ver), 100);

    // Once the path has a directory and an extension, the name may have at most 80 characters.
    // With 81 the call returns 100 and leaves the name empty.
    std::u16string long_name = u"/d/" + std::u16string(81, u'n') + u".prt";
    EXPECT_EQ(parse_filename_buffer(long_name.c_str(), dir, name, ext, ver), 100);
    EXPECT_EQ(name[0], 0);
    // Parts that the caller does not want may be null.
    EXPECT_EQ(parse_filename_buffer(u"/d/a.prt", nullptr, name, nullptr, nullptr), 0);
    EXPECT_EQ(n(name), "a");
}

TEST(QorNames, GenericParseSplitsFamilyForm)
{
    // The sizes are those the limits below need: 31 characters and a terminator for the instance,
    // 80 and a terminator for the name.
    char16_t dir[QOR_PATH_SIZE], inst[32], name[81], ext[QOR_PATH_SIZE], ver[32];
    ASSERT_EQ(generic_parse_filename_buffer(u"/lib/inst<gen>.prt.2", dir, inst, name, ext, ver), 0);
    EXPECT_EQ(n(dir), "/lib/");
    EXPECT_EQ(n(inst), "inst");
    EXPECT_EQ(n(name), "gen");
    EXPECT_EQ(n(ext), "prt");
    EXPECT_EQ(n(ver), "2");

    // The ">" has to be the last character before the extension. With "x" after it, the whole text
    // is the name and the instance is empty.
    ASSERT_EQ(generic_parse_filename_buffer(u"inst<gen>x.prt", dir, inst, name, ext, ver), 0);
    EXPECT_EQ(n(inst), "");
    EXPECT_EQ(n(name), "inst<gen>x");

    // A generic of more than 31 characters is no family form.
    std::u16string wide_generic = u"i<" + std::u16string(32, u'g') + u">.prt";
    ASSERT_EQ(generic_parse_filename_buffer(wide_generic.c_str(), dir, inst, name, ext, ver), 0);
    EXPECT_EQ(n(inst), "");
    // The name is everything but the four characters of ".prt", angle brackets included.
    EXPECT_EQ(name, wide_generic.substr(0, wide_generic.size() - 4));

    // An instance that is too long is an error, unlike a generic that is too long, which merely
    // turns the text into a plain name.
    std::u16string long_instance = std::u16string(32, u'i') + u"<g>.prt";
    EXPECT_EQ(generic_parse_filename_buffer(long_instance.c_str(), dir, inst, name, ext, ver), 100);
    std::u16string long_name = std::u16string(81, u'n') + u".prt";
    EXPECT_EQ(generic_parse_filename_buffer(long_name.c_str(), dir, inst, name, ext, ver), 100);
}

TEST(QorNames, SplitsOfNamesAndPaths)
{
    char16_t generic[64], instance[64];
    // The generic comes first among the outputs, although it stands second in the text.
    ASSERT_EQ(qor_split_instance_generic(u"bolt<m8>", generic, instance), 0);
    EXPECT_EQ(n(generic), "m8");
    EXPECT_EQ(n(instance), "bolt");
    ASSERT_EQ(qor_split_instance_generic(u"bolt<m8>x", generic, instance), 0);
    EXPECT_EQ(n(generic), "bolt<m8>x");
    EXPECT_EQ(n(instance), "");
    // 92 is the result for a null argument, whether it is the input, as here, or an output, as in
    // the narrow form below.
    EXPECT_EQ(qor_split_instance_generic(nullptr, generic, instance), 92);

    char narrow[32] = "nut<m6>";
    char inst[32];
    ASSERT_EQ(qor_split_instance_generic_str(narrow, narrow, inst), 0); // generic over its own name
    EXPECT_STREQ(narrow, "m6");
    EXPECT_STREQ(inst, "nut");
    EXPECT_EQ(qor_split_instance_generic_str("x", nullptr, inst), 92);

    struct Case {
        const char16_t* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The directory ends at the last separator of either kind. The extension starts at the first
    // dot after the name's first character and keeps that dot, so "file.tar.gz" gives "file" and
    // ".tar.gz", while ".a.b" gives ".a" and ".b".
    const Case cases[] = {
        {u"/a/b/file.tar.gz", "/a/b/", "file", ".tar.gz"},
        {u"c:\\x\\.profile", "c:\\x\\", ".profile", ""},
        {u"c:\\x/.a.b", "c:\\x/", ".a", ".b"},
        {u"plain", "", "plain", ""},
    };
    for (const Case& c : cases) {
        char16_t dir[QOR_PATH_SIZE], name[QOR_PATH_SIZE], ext[QOR_PATH_SIZE];
        ASSERT_EQ(wpath_split_dir_name_ext(c.path, dir, name, ext), 0);
        EXPECT_EQ(n(dir), c.dir) << n(c.path);
        EXPECT_EQ(n(name), c.name) << n(c.path);
        EXPECT_EQ(n(ext), c.ext) << n(c.path);
    }

    char16_t in_place[QOR_PATH_SIZE] = u"/x/y.txt";
    char16_t name[QOR_PATH_SIZE], ext[QOR_PATH_SIZE];
    ASSERT_EQ(wpath_split_dir_name_ext(in_place, in_place, name, ext), 0); // directory over the path
    EXPECT_EQ(n(in_place), "/x/");
    EXPECT_EQ(n(name), "y");
    EXPECT_EQ(n(ext), ".txt");

    // Extension and version go together, and the dot in the directory "/a.b" is left alone. Source
    // and target are the same buffer.
    char16_t path[QOR_PATH_SIZE] = u"/a.b/file.prt.3";
    EXPECT_EQ(qor_strip_extension(path, path), 1);
    EXPECT_EQ(n(path), "/a.b/file");
}

TEST(QorNames, AddDelimiterAndStripSeparator)
{
    set_run_mode(RUN_MODE_SINGLE_STEP); // information messages print
    char text[8] = "abc";
    // "abc", the separator and the terminator need 5 places. A maximum of 4 is refused with a
    // message and the text stays as it was; 5 is just enough.
    std::string said = dka_test_output([&] { EXPECT_EQ(add_dir_delim(text, 4, '/', 0), 0); });
    EXPECT_NE(said.find("max len of 4 exceeded"), std::string::npos) << said;
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(add_dir_delim(text, 5, '/', 0), 1);
    EXPECT_STREQ(text, "abc/");
    EXPECT_EQ(add_dir_delim(text, -1, '/', 0), 0); // ends in a separator
    char empty[4] = "";
    // The last argument decides whether an empty text gets a separator: 0 leaves it empty, 1 turns
    // it into "/". The maximum of -1 does not stop the separator from being added.
    EXPECT_EQ(add_dir_delim(empty, -1, '/', 0), 0);
    EXPECT_EQ(add_dir_delim(empty, -1, '/', 1), 1);
    EXPECT_STREQ(empty, "/");
    char16_t wide[8] = u"ab\\";
    EXPECT_EQ(add_dir_delim(wide, -1, u'\\', 0), 0);
    // The cast picks the narrow overload, since a bare nullptr would fit both widths.
    EXPECT_EQ(add_dir_delim(static_cast<char*>(nullptr), -1, '/', 1), 0);
    // The run mode belongs to the whole process, so it is set back for the tests that follow.
    set_run_mode(RUN_MODE_NORMAL);

    struct Case {
        const char16_t* path;
        int32_t keep_root;
        int32_t removed;
        const char* after;
    };
    // With keep_root set, "/", "//" and "c:\\" count as roots and keep their separator; without it
    // "/" becomes empty. The result tells whether a separator was removed.
    const Case cases[] = {
        {u"/usr/lib/", 1, 1, "/usr/lib"}, {u"/", 1, 0, "/"}, {u"/", 0, 1, ""},
        {u"c:\\", 1, 0, "c:\\"},         {u"//", 1, 0, "//"}, {u"abc", 1, 0, "abc"},
    };
    for (const Case& c : cases) {
        char16_t path[16];
        // std::u16string::copy writes no terminator, so the next line adds it. The limit of 15
        // leaves room for it in the 16 places.
        std::u16string(c.path).copy(path, 15);
        path[std::u16string(c.path).size()] = 0;
        EXPECT_EQ(wcstr_strip_trailing_sep(path, c.keep_root), c.removed) << n(c.path);
        EXPECT_EQ(n(path), c.after);
    }
    EXPECT_EQ(cstr_starts_with("#UGC 1", "#UGC"), 1);
    EXPECT_EQ(cstr_starts_with("#UG", "#UGC"), 0);
    // A null text starts with nothing, not even with the empty prefix.
    EXPECT_EQ(cstr_starts_with(nullptr, ""), 0);
}

TEST(QorNames, Joins)
{
    char16_t result[QOR_PATH_SIZE];
    struct Case {
        const char16_t* dir;
        const char16_t* inst;
        const char16_t* name;
        const char16_t* ext;
        const char16_t* ver;
        const char* expected;
    };
    // The added separator follows the style of the directory: "/lib" gets a slash, "c:\\lib" a
    // backslash, and "/lib/" none. Null and empty parts are left out together with their dots. An
    // instance equal to the name gives no brackets, and an instance without a name stands alone.
    const Case cases[] = {
        {u"/lib", u"bolt", u"m8", u"prt", u"3", "/lib/bolt<m8>.prt.3"},
        {u"c:\\lib", u"", u"m8", u"prt", u"", "c:\\lib\\m8.prt"},
        {u"/lib/", u"m8", u"m8", u"prt", nullptr, "/lib/m8.prt"},
        {nullptr, u"bolt", u"", nullptr, nullptr, "bolt"},
        {u"", nullptr, u"x", nullptr, u"2", "x.2"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(qor_join_name_parts(c.dir, c.inst, c.name, c.ext, c.ver, result), 0) << c.expected;
        EXPECT_EQ(n(result), c.expected);
    }
    // 255 characters, the separator and "name" come to 260, which no longer fits. The call returns
    // 1 and empties the result, so that no cut-off path can be used by mistake.
    std::u16string long_dir(255, u'd');
    EXPECT_EQ(qor_join_name_parts(long_dir.c_str(), nullptr, u"name", nullptr, nullptr, result), 1);
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(qor_join_name_parts(u"/", nullptr, u"x", nullptr, nullptr, nullptr), 92);

    ASSERT_EQ(qor_join_instance_generic(u"bolt", u"m8", result), 0);
    EXPECT_EQ(n(result), "bolt<m8>");
    // Type 2 supplies the extension ".prt", and type -1 supplies none.
    ASSERT_EQ(qor_join_name_type(u"bolt", u"m8", 2, result), 0);
    EXPECT_EQ(n(result), "bolt<m8>.prt");
    ASSERT_EQ(qor_join_name_type(nullptr, u"m8", -1, result), 0);
    EXPECT_EQ(n(result), "m8");
}

TEST(QorNames, AuthorsAndHeaders)
{
    struct Case {
        const char* text;
        int32_t id;
    };
    // The comparison minds case, so "qore" and "catia" are unknown. Unknown, empty and null texts
    // all give 0.
    const Case cases[] = {{"QORE", 1}, {"Qornex", 1}, {"qore", 0}, {"UG", 8},       {"CATIAV5", 5},
                          {"CATIAV6", 15}, {"", 0},   {nullptr, 0}, {"|||", 0},     {"catia", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(string_to_author(c.text), c.id) << (c.text ? c.text : "(null)");
    EXPECT_EQ(author_to_string(16), nullptr);
    EXPECT_EQ(author_to_string(-1), nullptr);
    // The two directions are not inverse: number 3 gives "QORE", while the text "QORE" gives 1.
    EXPECT_STREQ(author_to_string(3), "QORE");
    // Number 0 has an empty text, whereas a number outside the table gives null. Callers can tell
    // the two apart.
    EXPECT_STREQ(author_to_string(0), "");

    EXPECT_EQ(is_product_file_header("#Orvo 3.0"), 1);
    EXPECT_EQ(is_product_file_header("#Qor/A"), 1);
    EXPECT_EQ(is_product_file_header("#KVX OSTREL"), 1);
    // "#Qor" alone is not enough; "#Qor/A" above is accepted.
    EXPECT_EQ(is_product_file_header("#Qor"), 0);
    EXPECT_EQ(is_product_file_header(nullptr), 0);
}

// Notification callback. Its data must point to a std::string, to which each mode is added as
// "3;", so that one comparison checks the values, their order and the number of calls.
void record_mode(int32_t mode, void* data)
{
    static_cast<std::string*>(data)->append(std::to_string(mode) + ";");
}

TEST(QorNames, InputModeAndSettings)
{
    std::string seen;
    int32_t key = qor_input_mode_notify_key();
    ASSERT_GE(key, 0);
    ASSERT_GE(qor_notification_add(key, 0, record_mode, &seen, nullptr), 0);
    EXPECT_EQ(get_input_mode(), 0);
    // Trace: 3 adds "3;", the second 3 adds nothing, 0 adds "0;". The changes to 4 and back after
    // the removal must leave the text at "3;0;".
    set_input_mode(3);
    set_input_mode(3); // unchanged: no call
    set_input_mode(0);
    // The callback's data lives on this stack: it goes before the test ends,
    // so that a later mode change in the process calls nothing of it.
    qor_notification_remove(key, 0, record_mode, &seen);
    set_input_mode(4);
    // Leaves the mode at 0, its value at the start of the test, as other tests share the process.
    set_input_mode(0);
    EXPECT_EQ(seen, "3;0;");
    EXPECT_EQ(get_input_mode(), 0);

    // The exchange returns the value it replaces: setting 5 gives back 0, and setting 0 gives back
    // 5, which also restores the first state.
    EXPECT_EQ(qor_container_mode_exchange(5), 0);
    EXPECT_EQ(qor_container_mode_get(), 5);
    EXPECT_EQ(qor_container_mode_exchange(0), 5);
    EXPECT_EQ(qor_container_flag_get(), 0);

    char16_t description[QOR_PATH_SIZE];
    int32_t written = get_machine_description(description);
    // The returned length counts the terminator, hence the added 1.
    EXPECT_EQ(written, static_cast<int32_t>(std::u16string(description).size()) + 1);
    // The text itself depends on the host, so only its form is checked: three underscores.
    EXPECT_EQ(std::count(description, description + written, u'_'), 3) << n(description);
    EXPECT_EQ(get_machine_description(nullptr), 92);
}

using QorVersions = TempDir;

TEST_F(QorVersions, ResolveBySuffix)
{
    // A file without a version suffix stands for version 1, so these three files are versions 1, 3
    // and 7.
    write("x.prt", "a");
    write("x.prt.3", "b");
    write("x.prt.7", "c");
    char16_t result[QOR_PATH_SIZE];
    struct Case {
        const char* suffix;
        int32_t flags;
        int32_t version;
        const char* name;
    };
    // A positive suffix names that very version: ".3" is found, ".2" is not and gives -1 with an
    // empty result. No suffix, or ".0", takes the highest. A negative one counts back from the
    // highest through those that exist: ".-1" is 3, ".-2" is 1, ".-3" runs out. Flag 1 makes the
    // missing ".2" fall back to 7.
    const Case cases[] = {
        {".3", 0, 3, "x.prt.3"},  {".2", 0, -1, ""},      {".1", 0, 1, "x.prt.1"},
        {"", 0, 7, "x.prt.7"},    {".0", 0, 7, "x.prt.7"}, {".-1", 0, 3, "x.prt.3"},
        {".-2", 0, 1, "x.prt.1"}, {".-3", 0, -1, ""},     {".2", 1, 7, "x.prt.7"},
    };
    for (const Case& c : cases) {
        std::u16string name = w((path("x.prt") + c.suffix).c_str());
        EXPECT_EQ(qor_resolve_file_version(name.c_str(), result, c.flags), c.version) << c.suffix;
        std::string expected = c.name[0] != 0 ? path(c.name) : "";
        EXPECT_EQ(n(result), expected) << c.suffix;
    }

    int16_t* versions = nullptr;
    std::u16string base = w(path("x.prt").c_str());
    // The return value is the number of versions, listed in ascending order with the plain file as
    // 1. The array is allocated for the caller, who releases it with freemem.
    ASSERT_EQ(qor_get_all_versions(base.c_str(), &versions), 3);
    EXPECT_EQ(versions[0], 1);
    EXPECT_EQ(versions[1], 3);
    EXPECT_EQ(versions[2], 7);
    freemem(versions);

    // A suffix beyond 16 bits names no version in the list.
    write("x.prt.40000", "d");
    // 40000 exceeds 32767, the most an int16_t can hold, so the file is left out and the highest
    // version stays 7.
    ASSERT_EQ(qor_get_all_versions(base.c_str(), &versions), 3);
    EXPECT_EQ(versions[2], 7);
    freemem(versions);
}

TEST_F(QorVersions, UnversionedFileAndCase)
{
    write("only.prt", "a");
    write("y.txt", "a");
    char16_t result[QOR_PATH_SIZE];
    std::u16string one = w(path("only.prt.1").c_str());
    // The result is version 1 although no "only.prt.1" is on disk: the plain file stands in for
    // it.
    EXPECT_EQ(qor_resolve_file_version(one.c_str(), result, 0), 1);
    std::u16string plain = w(path("only.prt").c_str());
    EXPECT_EQ(qor_resolve_file_version(plain.c_str(), result, 0), 1);
    EXPECT_EQ(qor_resolve_file_version(plain.c_str(), result, 2), -1); // the plain file is no version then
    // Part names are case-insensitive and kept lower case.
    std::u16string upper = w(path("ONLY.PRT").c_str());
    EXPECT_EQ(qor_resolve_file_version(upper.c_str(), result, 0), 1);
    // The name that comes back is in lower case and carries the suffix ".1", even though the file
    // has none.
    EXPECT_EQ(n(result), path("only.prt.1"));
    std::u16string missing = w(path("none.prt").c_str());
    EXPECT_EQ(qor_resolve_file_version(missing.c_str(), result, 0), -1);
    EXPECT_EQ(qor_get_highest_version(missing.c_str()), 0);
    // With flags 0 the plain file is not counted as a version here, so the highest is 0, whereas
    // qor_resolve_file_version gives 1 for the same name.
    EXPECT_EQ(qor_get_highest_version_flags(plain.c_str(), 0), 0);

    EXPECT_EQ(qor_file_access(plain.c_str(), F_OK), 0);
    EXPECT_EQ(qor_file_access(missing.c_str(), F_OK), -1);
    std::u16string dir = w((m_dir + "/").c_str());
    EXPECT_EQ(qor_path_is_dir(dir.c_str()), 1);
    EXPECT_EQ(qor_path_is_dir(plain.c_str()), 0);
}

// Adds a helper that runs the correction on two files named relative to the folder and checks each
// time that it leaves neither of them open.
class QorLineEnds : public TempDir {
protected:
    // dka_correct_line_ends of two files of the folder.
    int32_t correct(const char* source, const char* target, int32_t* status, char* format)
    {
        // Making an object from a path does not need the file to exist, which lets a test pass a
        // missing source and a target still to be written.
        dka* in = dka_new_file_from_path(path(source).c_str());
        dka* out = dka_new_file_from_path(path(target).c_str());
        int32_t result = dka_correct_line_ends(in, out, status, format);
        // Both must be closed on every outcome, failures included. The sum is 0 only when neither
        // is open.
        EXPECT_EQ(dka_is_open(in) + dka_is_open(out), 0);
        dka_dispose(&in);
        dka_dispose(&out);
        return result;
    }
};

TEST_F(QorLineEnds, CorrectsCrLfAcrossBlocks)
{
    std::string header = "#UGC:2 FILE 1 2 3 4 5 6 ASCI x\r\n";
    std::string body = "a\r\nb\rc\r\n";
    // A CR ending the first 32,768-byte block before an LF.
    std::string filler(32768 - header.size() - body.size() - 1, 'f');
    // Header, body and filler make 32,767 bytes, so the "\r" is the last byte of the first block
    // and its "\n" the first of the next. The pair must still become one LF. In the tail "z\r\r\n"
    // the first CR has no LF after it and stays.
    std::string source = header + body + filler + "\r" + "\nz\r" + "\r\n";
    write("in.ugc", source);
    // Starts at -1, so that the 0 checked below must have been written by the call.
    int32_t status = -1;
    char format[8] = "";
    ASSERT_EQ(correct("in.ugc", "out.ugc", &status, format), 1);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(format, "ASCI");
    // Only a CR directly before an LF is removed; the lone CR between "b" and "c" is kept.
    EXPECT_EQ(read("out.ugc"), "#UGC:2 FILE 1 2 3 4 5 6 ASCI x\na\nb\rc\n" + filler + "\nz\r\n");
}

TEST_F(QorLineEnds, HeaderDecidesAndFailuresReport)
{
    char format[8];
    int32_t status = -1;
    // Line ends already LF: nothing copied.
    write("lf.ugc", "#UGC:2 FILE 1 2 3 4 5 6 ASCI\n#Qornex x\nbody\r\n");
    // The first line and the "#Qornex" line both end in LF, so the CR LF in the body is not acted
    // upon: the result is 0 and no target file appears.
    EXPECT_EQ(correct("lf.ugc", "out.ugc", &status, format), 0);
    EXPECT_EQ(status, 0);
    EXPECT_NE(access(path("out.ugc").c_str(), F_OK), 0);

    // The "#Qornex" line decides when the first line ends in LF.
    write("late.ugc", "#UGC:2 FILE 1 2 3 4 5 6 ASCI\nmid\n#Qornex v\r\ntail\r\n");
    // Once that line has decided, the lines after it are corrected as well, so "tail" also ends in
    // LF.
    EXPECT_EQ(correct("late.ugc", "out.ugc", &status, format), 1);
    EXPECT_EQ(read("out.ugc"), "#UGC:2 FILE 1 2 3 4 5 6 ASCI\nmid\n#Qornex v\ntail\n");

    write("plain.txt", "hello\r\n");
    // Without the "#UGC" header nothing is corrected, whatever the line ends are.
    EXPECT_EQ(correct("plain.txt", "out.ugc", &status, format), 0);

    // The result 0 also stands for a failure, and only the status tells it from a file that needs
    // no change.
    EXPECT_EQ(correct("missing.ugc", "out.ugc", &status, format), 0);
    EXPECT_NE(status, 0);

    // The header test rewinds.
    dka* file = dka_fopen_path(path("late.ugc").c_str(), "rb", 0);
    ASSERT_NE(file, nullptr);
    // The format output may be null when the caller does not need it.
    EXPECT_EQ(dka_ugc_header_has_crlf(file, &status, nullptr), 1);
    int32_t position = -1;
    EXPECT_EQ(dka_get_file_position(file, &position), DKA_OK);
    // A caller can go on to read the file from its first byte after the test.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(dka_dispose(&file), DKA_OK);
}

// ---- path joins ------------------------------------------------------------

TEST(QorCatPaths, FullPathNames)
{
    struct Case {
        const char16_t* host;
        const char16_t* device;
        const char16_t* directory;
        const char16_t* name;
        int32_t version;
        const char16_t* want;
    };
    // A host and a device give the share form "\\\\srv\\c$", a device alone gives "c:", and
    // neither gives the bare directory. Empty strings count as absent, like null. Version 0 adds
    // no suffix, and a missing separator is added in the style of the directory.
    const Case cases[] = {
        {u"srv", u"c", u"\\dir", u"f", 0, u"\\\\srv\\c$\\dir\\f"},
        {u"srv", u"d", u"\\a\\", u"f.txt", 2, u"\\\\srv\\d$\\a\\f.txt.2"},
        {nullptr, u"c", u"\\dir", u"f", 0, u"c:\\dir\\f"},
        {u"", u"e", u"/x/", u"g", 0, u"e:/x/g"},
        {nullptr, nullptr, u"/tmp/a/", u"f", 3, u"/tmp/a/f.3"},
        {u"", u"", u"/tmp/a", u"f", 0, u"/tmp/a/f"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that a join that appended to old content would fail.
        char16_t result[QOR_PATH_SIZE] = u"junk";
        EXPECT_EQ(qor_cat_full_path_name(c.host, c.device, c.directory, c.name, c.version, result), 1);
        EXPECT_EQ(std::u16string(result), c.want);
    }
    char16_t result[QOR_PATH_SIZE];
    EXPECT_EQ(qor_cat_full_path_name_ext(u"srv", u"c", u"\\d\\", u"f", u"prt", 0, result), 1);
    EXPECT_EQ(std::u16string(result), u"\\\\srv\\c$\\d\\f.prt");
    EXPECT_EQ(qor_cat_full_path_name_ext(nullptr, nullptr, u"/d/", u"f", u"prt", 1, result), 1);
    EXPECT_EQ(std::u16string(result), u"/d/f.prt.1");
    // The name fits by itself, but not together with the share and directory before it: the result
    // is 0 and the buffer is emptied.
    const std::u16string long_name(255, u'n');
    EXPECT_EQ(qor_cat_full_path_name(u"srv", u"c", u"\\d", long_name.c_str(), 0, result), 0);
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(qor_cat_full_path_name(u"srv", u"c", u"\\d", u"f", 0, nullptr), 0);
}

TEST(QorCatPaths, DirectoryNameExtensionAndVersion)
{
    char16_t result[QOR_PATH_SIZE];
    EXPECT_EQ(qor_cat_path(u"/x/", -1, u"n", u"prt", 0, result), 1);
    EXPECT_EQ(std::u16string(result), u"/x/n.prt");
    // "/x/y" has no closing separator, so one is added; the extension comes before the version.
    EXPECT_EQ(qor_cat_path(u"/x/y", -1, u"n", u"prt", 4, result), 1);
    EXPECT_EQ(std::u16string(result), u"/x/y/n.prt.4");
    // Without a directory no separator is put in front of the name.
    EXPECT_EQ(qor_cat_path_noext(nullptr, -1, u"bare", 0, result), 1);
    EXPECT_EQ(std::u16string(result), u"bare");
    // The name may be the result buffer itself.
    ct_wcscpy(result, u"self");
    // The directory has to go in front of text that already sits in the same buffer, so the join
    // must not write it before the name is taken out.
    EXPECT_EQ(qor_cat_path(u"/d/", -1, result, u"txt", 0, result), 1);
    EXPECT_EQ(std::u16string(result), u"/d/self.txt");
    // Only the version that does not fit is dropped.
    const std::u16string directory = u"/" + std::u16string(250, u'd') + u"/";
    // Directory and name make 252 + 6 = 258 characters and fit, while ".12" would make 261. The
    // call still returns 1, so a caller cannot tell from the result that the version is missing.
    EXPECT_EQ(qor_cat_path(directory.c_str(), -1, u"abcdef", nullptr, 12, result), 1);
    EXPECT_EQ(std::u16string(result), directory + u"abcdef");
    const std::u16string too_long(300, u'z');
    // A name that does not fit is a failure, unlike a version: the result is 0 and the buffer is
    // empty.
    EXPECT_EQ(qor_cat_path(u"/d/", -1, too_long.c_str(), nullptr, 0, result), 0);
    EXPECT_EQ(result[0], 0);
    EXPECT_EQ(qor_cat_path(u"/d/", -1, u"n", nullptr, 0, nullptr), 0);
}

TEST(QorCatPaths, ReplacedExtensions)
{
    char16_t result[QOR_PATH_SIZE];
    // Success is 0 here, whereas the qor_cat functions above return 1. The directory is dropped
    // from the result.
    EXPECT_EQ(qor_file_name_with_ext(u"/a/b/c.txt", u"csv", result), 0);
    EXPECT_EQ(std::u16string(result), u"c.csv");
    EXPECT_EQ(qor_file_name_with_ext(nullptr, u"csv", result), 92);
    // Extension and version ".txt.3" are both replaced by the new extension, and the directory
    // stays.
    dka* file = qor_new_file_with_ext(u"/a/b/c.txt.3", u"csv", 0);
    ASSERT_NE(file, nullptr);
    char16_t full[DKA_NAME_MAX];
    ASSERT_EQ(dka_get_full_name(file, full), DKA_OK);
    EXPECT_EQ(std::u16string(full), u"/a/b/c.csv");
    EXPECT_EQ(dka_free_qor_file(&file), DKA_OK);
    char16_t cwd[QOR_PATH_SIZE];
    EXPECT_EQ(qor_get_cwd_full_name(cwd), 1);
    EXPECT_EQ(cwd[0], u'/');
}

using QorExists = TempDir;

TEST_F(QorExists, SpellingsAndVersions)
{
    write("DATA.TXT", "x");
    write("plain.prt", "p");
    write("plain.prt.3", "3");
    dka* data = dka_new_file_from_path(path("data.txt").c_str());
    ASSERT_NE(data, nullptr);
    // Asked first, while the object still has the spelling "data.txt". The next call finds
    // "DATA.TXT" and changes the object's name to it. Both results need a file system that minds
    // case.
    EXPECT_EQ(dka_exists_or_unversioned(data), 0);
    EXPECT_EQ(dka_exists_any_case(data), 1);
    char16_t name[DKA_NAME_MAX];
    dka_get_name(data, name);
    EXPECT_EQ(std::u16string(name), u"DATA");
    EXPECT_EQ(qor_file_access(w(path("data.txt").c_str()).c_str(), 0), 0);
    EXPECT_EQ(qor_file_access(w(path("Data.Txt").c_str()).c_str(), 0), 0);
    write("Mixed.txt", "m"); // a spelling none of the four gives
    EXPECT_EQ(qor_file_access(w(path("mixed.txt").c_str()).c_str(), 0), -1);
    dka_free_qor_file(&data);

    dka* first = dka_new_file_from_path(path("plain.prt.1").c_str());
    ASSERT_NE(first, nullptr);
    // "plain.prt.1" does not exist, but the plain file stands for version 1. The object is
    // switched to that file, so its version reads 0 afterwards.
    EXPECT_EQ(dka_exists_or_unversioned(first), 1);
    EXPECT_EQ(dka_get_version(first), 0);
    dka_free_qor_file(&first);
    dka* second = dka_new_file_from_path(path("plain.prt.2").c_str());
    // Only version 1 can fall back on the plain file; version 2 is not found and the object keeps
    // its number.
    EXPECT_EQ(dka_exists_any_case(second), 0);
    EXPECT_EQ(dka_get_version(second), 2);
    dka_free_qor_file(&second);

    std::u16string next = w(path("plain.prt.1").c_str());
    char16_t buffer[QOR_PATH_SIZE];
    // The name is rewritten in place, so it goes into a buffer of full path size that has room for
    // the new suffix.
    ct_wcscpy(buffer, next.c_str());
    // The next version follows the highest on disk, 3, and not the ".1" that was passed in, so the
    // name ends in ".4". A name with no files at all starts at 1.
    EXPECT_EQ(qor_next_version_name(buffer), 1);
    EXPECT_EQ(std::u16string(buffer), w(path("plain.prt.4").c_str()));
    ct_wcscpy(buffer, w(path("fresh.prt").c_str()).c_str());
    EXPECT_EQ(qor_next_version_name(buffer), 1);
    EXPECT_EQ(std::u16string(buffer), w(path("fresh.prt.1").c_str()));
    EXPECT_EQ(qor_get_highest_version_low(w(path("plain.prt").c_str()).c_str(), nullptr, 2, 1), 3);

    EXPECT_EQ(qor_path_is_dir_str((m_dir + "/").c_str()), 1);
    EXPECT_EQ(qor_path_is_dir_str(path("plain.prt").c_str()), 0);
    // The second argument may be null when only the existence matters.
    EXPECT_EQ(qor_wpath_stat_ok(w(path("plain.prt").c_str()).c_str(), nullptr), 1);
    EXPECT_EQ(qor_wpath_stat_ok(w(path("none").c_str()).c_str(), nullptr), 0);
}

} // namespace
