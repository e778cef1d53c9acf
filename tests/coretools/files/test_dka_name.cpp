// Names inside the file object: splitting name, extension, version and
// iteration; claims of the file system; substitution; composing and
// resolving names.
#include "coretools/files/dka_name.h"

#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The buffer is turned into a string up to its terminator, so this relies on the call ending the
// text. For a component that is not set the tests expect an empty string.
std::u16string name_component(const dka* object, int32_t which)
{
    char16_t text[DKA_NAME_MAX];
    dka_get_component(object, which, text);
    return text;
}

std::u16string location_string(dka* object)
{
    char16_t text[DKA_NAME_MAX];
    EXPECT_EQ(dka_get_location_string(object, text, nullptr), DKA_OK);
    return text;
}

std::u16string neutral_location(dka* object)
{
    char16_t text[DKA_NAME_MAX];
    EXPECT_EQ(dka_get_neutral_location(object, text, nullptr), DKA_OK);
    return text;
}

// Holds one file object for the length of a test and frees it on every way out, including a failed
// ASSERT. The constructor uses EXPECT because the ASSERT macros return from the function and
// cannot be used in a constructor.
struct Fixture {
    dka* object = nullptr;
    Fixture() { EXPECT_EQ(dka_alloc_qor_file(&object), DKA_OK); }
    ~Fixture() { dka_free_qor_file(&object); }
};

} // namespace

TEST(DkaNameParse, NameExtensionVersionAndIteration)
{
    struct Case {
        const char16_t* text;
        const char16_t* name;
        const char16_t* ext;
        const char16_t* iter;
        int32_t version;
    };
    // A last part that is a plain number becomes the version, so "a.b.3" leaves "a" and "b". A
    // leading zero or a letter stops that: "03" and "3a" become extensions. A single bar starts
    // the iteration, which may contain dots, while a doubled bar stays in the name. A dot at the
    // very start does not begin an extension.
    const Case cases[] = {
        {u"a.b.3", u"a", u"b", u"", 3},       {u"a.b.03", u"a.b", u"03", u"", 0},
        {u"a.b|A.1", u"a", u"b", u"A.1", 0},  {u"a||b.c", u"a||b", u"c", u"", 0},
        {u".profile", u".profile", u"", u"", 0}, {u"x.prt.-1", u"x", u"prt", u"", -1},
        {u"x.3", u"x", u"", u"", 3},          {u"x.3a", u"x", u"3a", u"", 0},
        {u"x.", u"x", u"", u"", 0},
    };
    Fixture f;
    for (const Case& c : cases) {
        // One object takes all the rows, so each parse must also clear what the previous one left.
        // The second row expects version 0 right after the first has set 3.
        ASSERT_EQ(dka_parse_wname(f.object, -1, c.text, 1, 0, DKA_FOLDER_FILE), DKA_OK);
        EXPECT_EQ(name_component(f.object, DKA_NAME), c.name);
        EXPECT_EQ(name_component(f.object, DKA_EXT), c.ext);
        EXPECT_EQ(name_component(f.object, DKA_ITER), c.iter);
        EXPECT_EQ(f.object->version, c.version);
    }
    // Types come from the extension in any case; unknown ones are outside the table.
    ASSERT_EQ(dka_w_parse_to_qor_file(f.object, u"/w/box.PrT"), DKA_OK);
    EXPECT_EQ(dka_get_obj_type(f.object), 2);
    ASSERT_EQ(dka_w_parse_to_qor_file(f.object, u"/w/box.qqq"), DKA_OK);
    EXPECT_EQ(dka_get_obj_type(f.object), DKA_TYPE_OUTSIDE);

    // A text of DKA_NAME_MAX characters leaves no room for a terminator in a buffer of that size
    // and is refused. The first 259 characters of it are accepted.
    std::u16string long_path(DKA_NAME_MAX, u'a');
    EXPECT_EQ(dka_w_parse_to_qor_file(f.object, long_path.c_str()), DKA_BAD_ARGUMENT);
    EXPECT_EQ(dka_w_parse_to_qor_file(f.object, long_path.substr(0, 259).c_str()), DKA_OK);
    EXPECT_EQ(dka_w_parse_to_qor_file(f.object, nullptr), DKA_BAD_ARGUMENT);
}

TEST(DkaNameParse, TypesKeepOnlyNamesTheirRulesAllow)
{
    // PRT (2) keeps names in lower case and has no name rule of its own;
    // CSV (757) keeps names whole; MAC (48) keeps case.
    struct Case {
        const char16_t* text;
        int32_t case_flag;
        int32_t type;
    };
    // A name that breaks its type's rules is still parsed successfully; only the type falls back
    // to DKA_TYPE_OUTSIDE. With the case flag a capital in either the name or the extension is
    // enough to lose the PRT type, while CSV and MAC names pass with capitals.
    const Case cases[] = {
        {u"a_b-1.prt", 0, 2},
        {u"a b.prt", 0, DKA_TYPE_OUTSIDE}, // a blank is no name character
        {u"a.b.prt", 0, DKA_TYPE_OUTSIDE}, // nor is a dot
        {u"-ab.prt", 0, DKA_TYPE_OUTSIDE}, // a name may not begin with '-'
        {u"\u00C9t\u00E9.prt", 0, 2}, // wide letters that keep their case round trip
        {u"Model.PRT", 0, 2},
        {u"Model.prt", 1, DKA_TYPE_OUTSIDE}, // the case flag asks for lower case
        {u"model.PRT", 1, DKA_TYPE_OUTSIDE},
        {u"model.prt", 1, 2},
        {u"a b.csv", 0, 757},
        {u"A b.CSV", 1, 757},
        {u"Mac.MAC", 1, 48},
        {u"a b.mac", 1, DKA_TYPE_OUTSIDE},
        {u"bolt<screw>.prt", 1, 2}, // a family type's instance form
        {u"bolt<screw>.mac", 0, DKA_TYPE_OUTSIDE},
    };
    Fixture f;
    for (const Case& c : cases) {
        ASSERT_EQ(dka_parse_wname(f.object, -1, c.text, 1, c.case_flag, DKA_FOLDER_FILE), DKA_OK);
        // Cutting each character down to a char garbles the accented letters, which matters only
        // for the text of a failure message.
        EXPECT_EQ(f.object->obj_type, c.type) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    ASSERT_EQ(dka_parse_wname(f.object, -1, u"bolt<screw>.prt", 1, 0, DKA_FOLDER_FILE), DKA_OK);
    EXPECT_NE(f.object->flags & DKA_F_INSTANCE, 0u);

    // The family tails follow the same rules.
    DkaNameTail tail{};
    // This parser fills a tail structure and needs no file object, so it is checked separately to
    // give the same types as the full parse.
    ASSERT_EQ(dka_parse_filename_tail(u"/w/a b.prt", 0, &tail), DKA_OK);
    EXPECT_EQ(tail.obj_type, DKA_TYPE_OUTSIDE);
    ASSERT_EQ(dka_parse_filename_tail(u"/w/ab.prt", 0, &tail), DKA_OK);
    EXPECT_EQ(tail.obj_type, 2);
}

TEST(DkaNameParse, ClaimsOfTheFileSystem)
{
    // Each row gives the input, the components it splits into, and then the location written back
    // in two ways: the location string and the neutral form.
    struct Case {
        const char16_t* text;
        const char16_t* host;
        const char16_t* drive;
        const char16_t* path;
        const char16_t* name;
        const char16_t* location;
        const char16_t* neutral;
    };
    // One letter before a colon is a drive, while a longer word is a host only if a separator or a
    // second colon follows; otherwise "abc:rest" is all name. A colon after a slash is plain path
    // text. Backslashes are stored as slashes, and doubled separators and "." parts are dropped.
    // The neutral form puts three slashes before a drive and five before a host, so "\\srv\d$\x\"
    // becomes "/////srv///d/x/". A host without a path ends in a bar instead of a slash.
    const Case cases[] = {
        {u"/home/u/f.txt", u"", u"", u"/home/u/", u"f", u"/home/u/", u"/home/u/"},
        {u"/tmp/a:/b", u"", u"", u"/tmp/a:/", u"b", u"/tmp/a:/", u"/tmp/a:/"},
        {u"c:\\dir\\f.txt", u"", u"c", u"/dir/", u"f", u"c:\\dir\\", u"///c/dir/"},
        {u"abc:/y", u"abc", u"", u"/", u"y", u"abc:/", u"/////abc/"},
        {u"abc:rest", u"", u"", u"", u"abc:rest", u"", u""},
        {u"abc::rest", u"abc", u"", u"", u"rest", u"abc:", u"/////abc|"},
        {u"///c/a/b", u"", u"c", u"/a/", u"b", u"c:\\a\\", u"///c/a/"},
        {u"\\\\srv\\d$\\x\\y.txt", u"srv", u"d", u"/x/", u"y", u"\\\\srv\\d$\\x\\", u"/////srv///d/x/"},
        {u"\\a\\\\b\\.\\c\\f", u"", u"", u"/a/b/c/", u"f", u"/a/b/c/", u"/a/b/c/"},
        {u"./x", u"", u"", u"", u"x", u"", u""},
        {u"/", u"", u"", u"/", u"", u"/", u"/"},
    };
    Fixture f;
    for (const Case& c : cases) {
        // Adds the input text to every failure in this pass of the loop, since the checks below do
        // not name their row.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        ASSERT_EQ(dka_parse_wname(f.object, -1, c.text, 1, 0, DKA_FOLDER_FILE), DKA_OK);
        EXPECT_EQ(f.object->loc_type, DKA_LOC_STD_FS);
        EXPECT_EQ(name_component(f.object, DKA_LOC1), c.host);
        EXPECT_EQ(name_component(f.object, DKA_LOC2), c.drive);
        EXPECT_EQ(name_component(f.object, DKA_LOC3), c.path);
        EXPECT_EQ(name_component(f.object, DKA_NAME), c.name);
        EXPECT_EQ(location_string(f.object), c.location);
        EXPECT_EQ(neutral_location(f.object), c.neutral);
    }
    // This special text is stored with "/" in the drive component, counts as a directory, and
    // comes back unchanged in both written forms.
    ASSERT_EQ(dka_parse_wname(f.object, -1, u"dkafs:drives", 1, 0, DKA_FOLDER_FILE), DKA_OK);
    EXPECT_EQ(name_component(f.object, DKA_LOC2), u"/");
    EXPECT_EQ(location_string(f.object), u"dkafs:drives");
    EXPECT_EQ(neutral_location(f.object), u"dkafs:drives");
    EXPECT_EQ(dka_is_dir(f.object), 1);
    // A share name is left to the share kind.
    EXPECT_EQ(dka_parse_wname(f.object, DKA_LOC_STD_FS, u"\\\\srv\\share\\y", 1, 0, DKA_FOLDER_FILE),
              DKA_BAD_ARGUMENT);
    ASSERT_EQ(dka_w_parse_to_qor_file(f.object, u"/home/u/f.txt"), DKA_OK);
    EXPECT_EQ(dka_loc_is_case_sensitive(f.object), 1);
    EXPECT_EQ(name_component(f.object, DKA_EXT), u"txt");
}

TEST(DkaNameParse, EnvironmentAndHomeSubstitution)
{
    // These settings belong to the whole process and remain after the test. A fixed HOME makes the
    // results for "~" predictable; the cases that need HOME to be missing remove it themselves.
    setenv("DKA_TEST_X", "/var/data", 1);
    unsetenv("DKA_TEST_UNSET");
    setenv("HOME", "/home/tester", 1);
    struct Case {
        const char16_t* text;
        const char16_t* result;
        int32_t used;
    };
    // A variable name ends at the first character that cannot belong to one, so the dot in
    // "$DKA_TEST_X.txt" stays. The value goes in as it is, which gives the doubled slash in
    // "a//var/data.txt". An unset variable is left standing, and "~" counts only at the start. The
    // return value 1 means that the result fitted, not that something was replaced.
    const Case cases[] = {
        {u"$DKA_TEST_X/f", u"/var/data/f", 1},
        {u"$DKA_TEST_UNSET/f", u"$DKA_TEST_UNSET/f", 1},
        {u"a/$DKA_TEST_X.txt", u"a//var/data.txt", 1},
        {u"~/f", u"/home/tester/f", 1},
        {u"~", u"/home/tester/", 1},
        {u"x~/f", u"x~/f", 1},
    };
    for (const Case& c : cases) {
        char16_t result[DKA_NAME_MAX];
        EXPECT_EQ(dka_substitute_env(c.text, result, DKA_NAME_MAX), c.used);
        EXPECT_EQ(std::u16string(result), c.result);
    }
    char16_t small[8];
    // The result "/var/data/f" needs 11 characters and a terminator. Instead the buffer receives
    // the beginning of the original text, 7 characters and a terminator.
    EXPECT_EQ(dka_substitute_env(u"$DKA_TEST_X/f", small, 8), 0); // does not fit: unchanged
    EXPECT_EQ(std::u16string(small), u"$DKA_TE");

    Fixture f;
    // The parser does the substitution itself, so callers can hand it a name with "~" directly.
    ASSERT_EQ(dka_w_parse_to_qor_file(f.object, u"~/notes.txt"), DKA_OK);
    EXPECT_EQ(name_component(f.object, DKA_LOC3), u"/home/tester/");
    EXPECT_EQ(name_component(f.object, DKA_NAME), u"notes");
}

TEST(DkaNameCompose, FullNamesAndComponentFlags)
{
    Fixture f;
    ASSERT_EQ(dka_w_parse_to_qor_file(f.object, u"c:\\Dir\\Box.PRT.4"), DKA_OK);
    char16_t out[DKA_NAME_MAX];
    ASSERT_EQ(dka_get_full_name(f.object, out), DKA_OK);
    EXPECT_EQ(std::u16string(out), u"c:\\Dir\\box.prt.4"); // a part type lower-cases its name
    // The components keep the case they were parsed with. The full name above was put in lower
    // case only while it was being composed, and this call with explicit flags returns the stored
    // spelling.
    ASSERT_EQ(dka_get_full_name_low(f.object, out, 0, DKA_C_NAME | DKA_C_EXT), DKA_OK);
    EXPECT_EQ(std::u16string(out), u"Box.PRT");
    // The name has no host, so asking for the host alone fails. The output is emptied as well, so
    // a caller does not find the earlier "Box.PRT" in it.
    EXPECT_EQ(dka_get_full_name_low(f.object, out, 0, DKA_C_HOST), DKA_BAD_ARGUMENT);
    EXPECT_EQ(std::u16string(out), u"");

    ASSERT_EQ(dka_w_parse_to_qor_file(f.object, u"/srv/Notes.txt|rev.A"), DKA_OK);
    ASSERT_EQ(dka_get_full_name(f.object, out), DKA_OK);
    EXPECT_EQ(std::u16string(out), u"/srv/Notes.txt|rev.A"); // a text type keeps case

    // The text has no slash at its end, yet "tmp" becomes part of the path, because this
    // constructor takes the whole text as a directory.
    dka* directory = dka_new_dir_from_path("c:/tmp");
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(dka_is_dir(directory), 1);
    EXPECT_EQ(name_component(directory, DKA_LOC2), u"c");
    EXPECT_EQ(name_component(directory, DKA_LOC3), u"/tmp/");
    EXPECT_EQ(neutral_location(directory), u"///c/tmp/");
    ASSERT_EQ(dka_get_full_name(directory, out), DKA_OK);
    EXPECT_EQ(std::u16string(out), u"c:\\tmp\\");
    dka_free_qor_file(&directory);
}

TEST(DkaNameResolve, RelativeTextsInDirectories)
{
    dka* directory = dka_new_dir_from_path("c:/a/b/");
    ASSERT_NE(directory, nullptr);
    Fixture f;
    // Going up removes "b" from the directory, and the drive is carried over from it, although the
    // relative text names none.
    ASSERT_EQ(dka_resolve_rel(directory, f.object, u"../x"), DKA_OK);
    EXPECT_EQ(name_component(f.object, DKA_LOC2), u"c");
    EXPECT_EQ(name_component(f.object, DKA_LOC3), u"/a/");
    EXPECT_EQ(name_component(f.object, DKA_NAME), u"x");
    dka_free_qor_file(&directory);

    directory = dka_new_dir_from_path("/a/");
    ASSERT_NE(directory, nullptr);
    // Starting in "/a/", directly under the root, the step up is refused. The ".." in the next
    // call passes because it only cancels the "sub" that comes before it in the same text.
    EXPECT_EQ(dka_resolve_rel(directory, f.object, u"../x"), DKA_IMPOSSIBLE_PATH);
    ASSERT_EQ(dka_resolve_rel(directory, f.object, u"sub/../y.txt"), DKA_OK);
    EXPECT_EQ(name_component(f.object, DKA_LOC3), u"/a/");
    EXPECT_EQ(name_component(f.object, DKA_NAME), u"y");
    // The object still holds "/a/y.txt" from the call before, so it cannot serve as a base
    // directory.
    EXPECT_EQ(dka_resolve_rel(f.object, f.object, u"z"), DKA_BAD_ARGUMENT); // not a directory

    // A relative name parsed against a reference lands in its directory.
    dka* file = dka_new_from_wpath_rel(directory, u"sub/f.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(name_component(file, DKA_LOC3), u"/a/sub/");
    dka_free_qor_file(&file);
    dka_free_qor_file(&directory);

    // Made absolute in the current directory.
    dka* cur_dir = dka_get_cur_dir();
    ASSERT_NE(cur_dir, nullptr);
    file = dka_new_from_path("sub/f.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dka_is_full_path(file), 0);
    ASSERT_EQ(dka_make_full(file), DKA_OK);
    EXPECT_EQ(dka_is_full_path(file), 1);
    // The expected path is built from the current directory of the moment, so the test does not
    // depend on where it is started.
    EXPECT_EQ(name_component(file, DKA_LOC3), name_component(cur_dir, DKA_LOC3) + u"sub/");
    EXPECT_EQ(name_component(file, DKA_NAME), u"f");
    dka_free_qor_file(&file);

    // The path is rewritten in place, hence the writable arrays. The "." part vanishes and ".."
    // removes the "b" before it, leaving "/a/c/". In the second path ".." has nothing before it to
    // remove, and the call answers 0.
    char16_t path[] = u"/a/./b/../c/";
    EXPECT_EQ(dka_collapse_dots(path), 1);
    EXPECT_EQ(std::u16string(path), u"/a/c/");
    char16_t kept[] = u"/../x/";
    EXPECT_EQ(dka_collapse_dots(kept), 0);
}

TEST(DkaNameDirs, HomeFromTheWindowsPairWithoutHome)
{
    // HOME has to go first, as the case is about the pair used in its absence. "C:" and "\Users\x"
    // are joined and a separator is added at the end, since the result is a directory.
    unsetenv("HOME");
    setenv("HOMEDRIVE", "C:", 1);
    setenv("HOMEPATH", "\\Users\\x", 1);
    Fixture f;
    ASSERT_EQ(dka_home_dir(f.object), DKA_OK);
    EXPECT_EQ(dka_is_dir(f.object), 1);
    char16_t out[DKA_NAME_MAX];
    ASSERT_EQ(dka_get_full_name(f.object, out), DKA_OK);
    EXPECT_EQ(std::u16string(out), u"C:\\Users\\x\\");

    // Instance names of family types are recognised by the parse.
    ASSERT_EQ(dka_w_parse_to_qor_file(f.object, u"/w/m6<bolt>.prt"), DKA_OK);
    // The angle brackets alone do not make an instance. The type must be a family type, which the
    // PRT file is and the text file is not.
    EXPECT_EQ(dka_is_instance(f.object), 1);
    ASSERT_EQ(dka_w_parse_to_qor_file(f.object, u"/w/m6<bolt>.txt"), DKA_OK);
    EXPECT_EQ(dka_is_instance(f.object), 0);
}

TEST(DkaNameDirs, NoHomeAtAll)
{
    // All four variables are removed, as the earlier cases or the surrounding system may have set
    // them.
    unsetenv("HOME");
    unsetenv("HOMESHARE");
    unsetenv("HOMEDRIVE");
    unsetenv("HOMEPATH");
    Fixture f;
    EXPECT_EQ(dka_home_dir(f.object), DKA_FAILED);
    char16_t result[DKA_NAME_MAX];
    dka_substitute_env(u"~/f", result, DKA_NAME_MAX);
    EXPECT_EQ(std::u16string(result), u"~/f"); // left as it is
}

TEST(DkaNameFamily, TailsAndFamilyComponents)
{
    struct Case {
        const char16_t* text;
        int32_t family;
        const char16_t* name;
        const char16_t* generic;
        const char16_t* ext;
        const char16_t* iter;
        int32_t version;
    };
    // With the family flag the angle brackets split the name, so "m6<bolt>" gives the name "m6"
    // and the generic "bolt", and a name without brackets gets an empty generic. Without the flag
    // the brackets stay in the name and the generic buffer is not written, so it still holds "-".
    const Case cases[] = {
        {u"lib/m6<bolt>.prt.4", 1, u"m6", u"bolt", u"prt", u"", 4},
        {u"lib/bolt.prt", 1, u"bolt", u"", u"prt", u"", 0},
        {u"lib/m6<bolt>.prt", 0, u"m6<bolt>", u"-", u"prt", u"", 0},
        {u"a:b/c.asm|A.1", 0, u"c", u"-", u"asm", u"A.1", 0},
    };
    for (const Case& c : cases) {
        char16_t name[DKA_NAME_MAX] = u"";
        char16_t generic[DKA_NAME_MAX] = u"-";
        char16_t ext[DKA_NAME_MAX];
        char16_t iter[DKA_NAME_MAX];
        // No row expects -9, so the check on the version also proves that the call wrote it.
        int32_t version = -9;
        ASSERT_EQ(dka_parse_to_family_components(c.text, c.family, nullptr, nullptr, name, generic, ext, iter,
                                                 &version),
                  DKA_OK);
        EXPECT_EQ(std::u16string(name), c.name);
        EXPECT_EQ(std::u16string(generic), c.generic);
        EXPECT_EQ(std::u16string(ext), c.ext);
        EXPECT_EQ(std::u16string(iter), c.iter);
        EXPECT_EQ(version, c.version);
    }
    char16_t location[DKA_NAME_MAX];
    char16_t name[DKA_NAME_MAX];
    char16_t generic[DKA_NAME_MAX];
    int32_t kind = -1;
    // This call leaves out the other outputs. Null is accepted for each part the caller does not
    // want, except that the generic may not be null when the family flag is set, as the last call
    // shows.
    ASSERT_EQ(dka_parse_to_family_components(u"c:\\lib\\m6<bolt>.prt", 1, location, &kind, name, generic, nullptr,
                                             nullptr, nullptr),
              DKA_OK);
    EXPECT_EQ(std::u16string(location), u"c:\\lib\\");
    EXPECT_EQ(kind, DKA_LOC_STD_FS);
    EXPECT_EQ(std::u16string(name), u"m6");
    EXPECT_EQ(std::u16string(generic), u"bolt");
    EXPECT_EQ(dka_parse_to_family_components(u"x", 1, nullptr, nullptr, name, nullptr, nullptr, nullptr, nullptr),
              DKA_BAD_ARGUMENT);

    DkaNameTail tail;
    // With the second argument set to 1 the last part of the path is taken as the directory's own
    // name: "/a/" is the path of length 3 and "sub" the name of length 3.
    ASSERT_EQ(dka_parse_filename_tail(u"/a/sub/", 1, &tail), DKA_OK);
    EXPECT_EQ(tail.obj_type, DKA_TYPE_DIR);
    EXPECT_EQ(tail.path_length, 3);
    EXPECT_EQ(tail.name_length, 3);
    // The bar is found before the slash matters. Everything after it, "a/b" with its 3 characters,
    // is the iteration, so no path is split off.
    ASSERT_EQ(dka_parse_filename_tail(u"v|a/b", 0, &tail), DKA_OK); // a separator in the version stays
    EXPECT_EQ(tail.path_length, 0);
    EXPECT_EQ(tail.iter_length, 3);
}
