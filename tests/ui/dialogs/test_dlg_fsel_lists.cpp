// The path parts, pattern matching and item lists of the selection
// dialogs, on real folders of the host.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "coretools/files/dka.h"
#include "coretools/files/dka_name.h"
#include "tests/coretools/files/working_directory.h"
#include "tests/support/scratch_dir.h"
#include "ui/dialogs/dlg_fsel_lists.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Each code unit is cut to its low byte, so the result is faithful only for text below 256, which
// covers the ASCII names and labels used here. The text must be non-null and end in a zero unit.
std::string fsl_narrow(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The buffer comes from getmem because it is handed to _ui_fsel_insert_item as a label; nothing in
// the test frees it itself.
char16_t* fsl_wide_copy(const std::string& text)
{
    auto* out = static_cast<char16_t*>(getmem((text.size() + 1) * sizeof(char16_t)));
    // The loop runs up to and including size(), so the terminating zero is copied too. Going
    // through unsigned char keeps a byte of 128 or more from being sign-extended into a unit like
    // 0xFFE9.
    for (size_t i = 0; i <= text.size(); ++i)
        out[i] = static_cast<unsigned char>(text.c_str()[i]);
    return out;
}

char* fsl_text_copy(const std::string& text)
{
    auto* out = static_cast<char*>(getmem(text.size() + 1));
    // One byte more than size() takes the terminator along: "zz" needs three bytes.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

// A file object parsed from a path, freed at the end of the scope.
struct FslParsed {
    dka* object = nullptr;
    // EXPECT is used because a constructor cannot hold the return that ASSERT makes. A failed
    // parse is therefore recorded with its path, and the test goes on with the object as it is.
    explicit FslParsed(const std::string& path)
    {
        EXPECT_EQ(dka_alloc_qor_file(&object), DKA_OK);
        EXPECT_EQ(dka_parse_to_qor_file(object, path.c_str()), DKA_OK) << path;
    }
    ~FslParsed() { (void)dka_free_qor_file(&object); }
    // The destructor frees the object, so a copy would free the same pointer twice.
    FslParsed(const FslParsed&) = delete;
    FslParsed& operator=(const FslParsed&) = delete;
};

// Holds one item list for a scope and releases it at the end. The list starts zeroed, so a test
// that stops before filling it still hands defined values to the release.
struct FslItems {
    UiFselItems items{};
    ~FslItems() { _ui_fsel_free_items(&items); }
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < items.count; ++i)
            out.push_back(fsl_narrow(items.labels[i]));
        return out;
    }
    // With a count of 0 both ends of the range are the same pointer and the result is empty.
    std::vector<std::string> names() const { return std::vector<std::string>(items.names, items.names + items.count); }
};

// Resolves symbolic links, since a current directory is reported without them and a temporary
// folder may be reached through one. If the path cannot be resolved, it is returned unchanged.
std::string fsl_real(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

} // namespace

TEST(FselPatterns, WildcardsMatchIgnoringCaseAndListsSplitOnEverySeparator)
{
    // The case flag 0 ignores case and 1 compares exactly, which is the only difference between
    // the first two rows.
    const struct {
        const char16_t* name;
        const char16_t* pattern;
        int32_t case_flag;
        int expected;
    } matches[] = {
        {u"A.TXT", u"*.txt", 0, 1},
        {u"A.TXT", u"*.txt", 1, 0},
        {u"a", u"a?", 0, 1}, // a trailing question mark also matches nothing
        {u"ab", u"a?", 0, 1},
        {u"abc", u"a?", 0, 0},
        {u"a", u"a*?", 0, 1}, // a star then a question mark matches an empty rest
        {u"abc", u"*?", 0, 1},
        {u"", u"*", 0, 1},
        {u"", u"", 0, 1},
        {u"x", u"", 0, 0},
        {u"report.tar.gz", u"*.gz", 0, 1},
        {u"report.tar.gz", u"*.tar", 0, 0},
        {u"aXbXc", u"a*b*c", 0, 1},
        {u"aXbX", u"a*b*c", 0, 0},
        {u"abab", u"*ab", 0, 1}, // the first candidate fails, a later one matches
        {u"readme", u"r?a*e", 0, 1},
    };
    for (const auto& m : matches)
        EXPECT_EQ(_ui_fsel_wild_match(m.name, m.pattern, m.case_flag), m.expected)
            << fsl_narrow(m.name) << " against " << fsl_narrow(m.pattern) << " case " << m.case_flag;

    // Runs of separators yield no empty patterns: ", " between a and b is two separators but
    // splits only once.
    const struct {
        const char* list;
        std::vector<std::string> patterns;
    } splits[] = {
        {"a, b\tc\nd", {"a", "b", "c", "d"}},
        {"*.JPG,*.JPEG", {"*.JPG", "*.JPEG"}},
        {"  ,, ", {}},
        {"", {}},
    };
    for (const auto& s : splits) {
        // Reset for each row, because the array belongs to one split and is freed with its own
        // count at the end of the row.
        char** patterns = nullptr;
        const int32_t count = _ui_fsel_split_patterns(s.list, &patterns);
        EXPECT_EQ(std::vector<std::string>(patterns, patterns + count), s.patterns) << s.list;
        _ui_fsel_free_patterns(patterns, count);
    }

    char** patterns = nullptr;
    const int32_t count = _ui_fsel_split_patterns("*.JPG,*.JPEG", &patterns);
    // "x.jpeg" fails the first pattern and fits the second when case is ignored, so one mismatch
    // must not end the search.
    EXPECT_EQ(_ui_fsel_match_any("x.jpeg", count, patterns, 0), 1);
    EXPECT_EQ(_ui_fsel_match_any("x.png", count, patterns, 0), 0);
    _ui_fsel_free_patterns(patterns, count);
}

TEST(FselPaths, HostPathsUseTheSlashAndNetworkNamesTheBackslash)
{
    // A network path gives host and share as its drive, and the rest starts at the backslash after
    // them. The last name skips a trailing separator, so "/a/b/" and "/a/b" both give "b"; at a
    // root it is the separator itself.
    const struct {
        const char* path;
        const char* drive;
        const char* part;
        const char* last;
        int root;
    } cases[] = {
        {"/a/b/", "", "/a/b/", "b", 0},
        {"/a/b", "", "/a/b", "b", 0},
        {"/", "", "/", "/", 1},
        {"\\\\host\\share\\dir\\", "\\\\host\\share", "\\dir\\", "dir", 0},
        {"\\\\host\\share\\", "\\\\host\\share", "\\", "\\", 1},
    };
    for (const auto& c : cases) {
        const FslParsed p(c.path);
        // One buffer serves all three calls, so each result has to be checked before the next call
        // overwrites it.
        char text[UI_FSEL_PATH_MAX];
        _ui_fsel_drive_part(p.object, text);
        EXPECT_STREQ(text, c.drive) << c.path;
        _ui_fsel_path_part(p.object, text);
        EXPECT_STREQ(text, c.part) << c.path;
        _ui_fsel_last_name(p.object, text);
        EXPECT_STREQ(text, c.last) << c.path;
        EXPECT_EQ(_ui_fsel_is_root(p.object), c.root) << c.path;
    }
}

TEST(FselPaths, AMissingFolderFallsBackToItsParentThenToTheCurrentDirectory)
{
    ScratchDir scratch;
    // The current directory is a folder apart from the tested tree, so a fallback to it cannot be
    // mistaken for a fallback to a parent.
    ScratchDir elsewhere;
    // Declared after both scratch folders, so it is destroyed before them.
    WorkingDirectory back;
    ASSERT_TRUE(back.enter(elsewhere.path()));
    const std::string base = fsl_real(scratch.path());
    const std::string current = fsl_real(elsewhere.path());
    ASSERT_EQ(mkdir((base + "/kept").c_str(), 0700), 0);

    // Only one level up is tried. For none/gone the parent is missing too, and the result is the
    // current directory although base itself exists. Results end in a slash whether or not the
    // start did.
    const struct {
        std::string start;
        std::string expected;
    } cases[] = {
        {base + "/kept/", base + "/kept/"},
        {base + "/kept", base + "/kept/"},
        {base + "/kept/gone/", base + "/kept/"},
        {base + "/kept/gone", base + "/kept/"},
        {base + "/none/gone/", current + "/"},
    };
    for (const auto& c : cases) {
        FslParsed p(c.start);
        char drive[UI_FSEL_PATH_MAX];
        char path[UI_FSEL_PATH_MAX];
        ASSERT_EQ(_ui_fsel_normalize_dir(p.object, drive, path), 0) << c.start;
        EXPECT_STREQ(drive, "") << c.start;
        EXPECT_EQ(std::string(path), c.expected) << c.start;
    }
}

TEST(FselItems, TheFolderListShowsThePathThenTheSubfoldersInOrder)
{
    {
        FslItems path_only;
        // With the flag 0 only the path itself is listed, so /a/b need not exist. Each level is
        // indented by one more space, and the names hold the full path down to that level.
        ASSERT_EQ(_ui_fsel_dir_items("", "/a/b/", 0, &path_only.items), 0);
        EXPECT_EQ(path_only.labels(), (std::vector<std::string>{"<open> /", " <open> a", "  <current> b"}));
        EXPECT_EQ(path_only.names(), (std::vector<std::string>{"/", "/a/", "/a/b/"}));
    }

    ScratchDir scratch;
    const std::string base = fsl_real(scratch.path());
    // Created out of order, so the expected order has to come from the list's own sorting.
    for (const char* folder : {"beta", "Alpha", "gamma"})
        ASSERT_EQ(mkdir((base + "/" + folder).c_str(), 0700), 0);
    ASSERT_TRUE(write_file(base + "/file.txt", "x"));
    FslItems items;
    ASSERT_EQ(_ui_fsel_dir_items("", (base + "/").c_str(), 1, &items.items), 0);
    const std::vector<std::string> labels = items.labels();
    ASSERT_GE(labels.size(), 4u);
    // The number of slashes is the indent of the current folder: /tmp/x has two, with the root at
    // 0, tmp at 1 and x at 2. Its subfolders stand one deeper, at 3.
    int32_t depth = 0;
    for (char c : base)
        depth += c == '/' ? 1 : 0;
    const std::string indent(static_cast<size_t>(depth + 1), ' ');
    // Counted from the end, because the number of path items in front depends on where the scratch
    // folder lies. The exact last four also show that file.txt is not listed.
    EXPECT_EQ(labels[labels.size() - 4], std::string(static_cast<size_t>(depth), ' ') + "<current> " +
                                             base.substr(base.rfind('/') + 1));
    EXPECT_EQ(std::vector<std::string>(labels.end() - 3, labels.end()),
              (std::vector<std::string>{indent + "<closed> Alpha", indent + "<closed> beta",
                                        indent + "<closed> gamma"}));
    EXPECT_EQ(items.names().back(), base + "/gamma/");
}

TEST(FselItems, EqualNamesStandInTheReverseOfTheirFindingOrder)
{
    // The first two items stand for path items that the sorting leaves alone.
    FslItems items;
    for (const char* found : {"zz", "yy", "beta", "Alpha", "alpha"}) {
        // The sorted range starts at 0 for zz and at 1 for yy, so it is empty and both are
        // appended. From then on it starts at 2: beta lands there, Alpha goes before beta, and
        // alpha, equal to Alpha when case is ignored, goes before Alpha.
        const int32_t first = items.items.count < 2 ? items.items.count : 2;
        ASSERT_EQ(_ui_fsel_insert_item(&items.items, first, fsl_text_copy(found), fsl_wide_copy(found)), 0);
    }
    EXPECT_EQ(items.names(), (std::vector<std::string>{"zz", "yy", "alpha", "Alpha", "beta"}));
    // An insertion has to shift names and labels together, or the two would no longer pair up.
    EXPECT_EQ(items.labels(), items.names());
}

TEST(FselItems, TheFileListHoldsTheFilesOfAnyPatternSorted)
{
    ScratchDir scratch;
    const std::string base = fsl_real(scratch.path());
    for (const char* file : {"b.c", "A.h", "notes.txt", "d.C", "makefile"})
        ASSERT_TRUE(write_file(base + "/" + file, "x"));
    // A folder whose name fits *.c, to show that only files are listed.
    ASSERT_EQ(mkdir((base + "/dir.c").c_str(), 0700), 0);
    const struct {
        const char* patterns;
        std::vector<std::string> expected;
    } cases[] = {
        {"*.c, *.h", {"A.h", "b.c", "d.C"}},
        {"*", {"A.h", "b.c", "d.C", "makefile", "notes.txt"}},
        {"*.pdf", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        FslItems items;
        ASSERT_EQ(_ui_fsel_file_items("", (base + "/").c_str(), c.patterns, &items.items), 0);
        EXPECT_EQ(items.names(), c.expected) << c.patterns;
        EXPECT_EQ(items.labels(), c.expected) << c.patterns;
    }
    FslItems missing;
    // A folder that does not exist gives success and an empty list, not an error.
    EXPECT_EQ(_ui_fsel_file_items("", (base + "/gone/").c_str(), "*", &missing.items), 0);
    EXPECT_EQ(missing.items.count, 0);
}
