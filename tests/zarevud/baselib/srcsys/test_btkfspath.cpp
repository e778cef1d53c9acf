/*
 * Feeds path texts to the parser and compares the normalised text, the position of each part and
 * the flags with worked rows, then checks joining, copying and the long-path prefix. SetText and
 * SetWideText parse a whole text, and later calls build on the stored result. Positions index the
 * normalised text, not the input, and -1 marks an absent part. The last tests cover free functions
 * that work on plain char buffers and keep rules of their own.
 */
#include "zarevud/baselib/srcsys/btkfspath.h"

#include "zarevud/baselib/btkstring.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A null Text() becomes the visible (null), so it shows up as a mismatch and does not reach the
// std::string constructor.
std::string text_of(btkFSPath& path)
{
    const char* text = path.Text();
    return text ? text : "(null)";
}

}  // namespace

TEST(BtkFSPath, ParsesAndNormalises)
{
    struct Case {
        const char* input;
        const char* want;
        int server, drive, root, directory, name;
        uint32_t flags;
    };
    // C:/a//b/./c/../d/ loses its doubled separator, the dot, c with its .. and the last
    // separator, giving C:\a\b\d with the root at 2, the first directory at 3 and the name at 7. A
    // final dot component, or a component ending in a dot or space, is kept and flagged. On a
    // drive letter or share it also brings the prefix, which moves the drive from 0 to 4 or the
    // server from 2 to 8. Input that already has the prefix keeps its dot components.
    const Case cases[] = {
        { "C:/a//b/./c/../d/", "C:\\a\\b\\d", -1, 0, 2, 3, 7, 0 },
        { "C:\\", "C:\\", -1, 0, 2, 3, -1, 0 },
        { "C:\\a\\..", "\\\\?\\C:\\a\\..", -1, 4, 6, 7, 9, BTK_PATH_DOTTED },
        { "C:\\name.", "\\\\?\\C:\\name.", -1, 4, 6, 7, 7, BTK_PATH_DOTTED },
        { "C:\\dir \\x", "\\\\?\\C:\\dir \\x", -1, 4, 6, 7, 12, BTK_PATH_DOTTED },
        { "\\\\server\\share\\x", "\\\\server\\share\\x", 2, 9, 14, 15, 15, 0 },
        { "\\\\server\\share\\x.", "\\\\?\\UNC\\server\\share\\x.", 8, 15, 20, 21, 21, BTK_PATH_DOTTED },
        { "\\\\server\\share", "\\\\server\\share\\", 2, 9, 14, 15, -1, 0 },
        { "\\\\server", "\\\\server", 2, -1, -1, -1, -1, 0 },
        { "\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b", -1, 4, 6, 7, 12, 0 },
        { "//?/UNC/srv/sh//x", "\\\\?\\UNC\\srv\\sh\\x", 8, 12, 14, 15, 15, 0 },
        { "file:C:/x", "C:\\x", -1, 0, 2, 3, 3, 0 },
        { "file:///C:/x", "C:\\x", -1, 0, 2, 3, 3, 0 },
        { "file://server/share", "\\\\server\\share\\", 2, 9, 14, 15, -1, 0 },
        { "file:name", "name", -1, -1, -1, 0, 0, 0 },
        { "..\\x", "..\\x", -1, -1, -1, 0, 3, BTK_PATH_UNRESOLVED_UP },
        { "a\\..\\..\\x", "..\\x", -1, -1, -1, 0, 3, BTK_PATH_UNRESOLVED_UP },
        { "..\\..\\a\\..", "..\\..\\a\\..", -1, -1, -1, 0, 8, BTK_PATH_UNRESOLVED_UP | BTK_PATH_DOTTED },
        { "\\a\\*.txt", "\\a\\*.txt", -1, -1, 0, 1, 3, BTK_PATH_WILDCARDS },
        { "\\a\\*\\..\\b", "\\a\\b", -1, -1, 0, 1, 3, 0 },  // the wildcard went with its component
        { "\\a?\\b", "\\a?\\b", -1, -1, 0, 1, 4, BTK_PATH_WILDCARDS },
        { "\\", "\\", -1, -1, 0, 1, -1, 0 },
        { "C:name", "C:name", -1, 0, -1, 2, 2, 0 },
        // Any character before ':' is a drive, but only a letter takes the prefix.
        { "=:\\dir.\\x", "=:\\dir.\\x", -1, 0, 2, 3, 8, BTK_PATH_DOTTED },
        { "1:name.", "1:name.", -1, 0, -1, 2, 2, BTK_PATH_DOTTED },
        // A dot component before a dropped trailing separator ends the text.
        { "\\\\?\\C:\\x\\.\\", "\\\\?\\C:\\x\\.", -1, 4, 6, 7, 9, BTK_PATH_DOTTED },
        { "..\\", "..", -1, -1, -1, 0, 0, BTK_PATH_UNRESOLVED_UP | BTK_PATH_DOTTED },
        { "rel/dir/", "rel\\dir", -1, -1, -1, 0, 4, 0 },
    };
    for (const Case& c : cases) {
        btkFSPath path;
        ASSERT_TRUE(path.SetText(c.input)) << c.input;
        EXPECT_EQ(text_of(path), c.want) << c.input;
        EXPECT_EQ(path.ServerPosition(), c.server) << c.input;
        EXPECT_EQ(path.DrivePosition(), c.drive) << c.input;
        EXPECT_EQ(path.RootPosition(), c.root) << c.input;
        EXPECT_EQ(path.DirectoryPosition(), c.directory) << c.input;
        EXPECT_EQ(path.NamePosition(), c.name) << c.input;
        EXPECT_EQ(path.Length(), int(std::string(c.want).size())) << c.input;
        EXPECT_EQ(path.Flags(), c.flags) << c.input;
        // The normalised text is a fixed point of the parser.
        btkFSPath again;
        // The second parse goes in as wide text, so this also checks that both entry points agree.
        ASSERT_TRUE(again.SetWideText(path.WideText())) << c.input;
        EXPECT_EQ(text_of(again), c.want) << c.input;
        EXPECT_EQ(again.Flags(), c.flags) << c.input;
    }
}

TEST(BtkFSPath, RefusesDeviceAndMalformedNames)
{
    // Among the refused texts are device names, a lower-case unc after the prefix, and file: texts
    // with no usable drive or server. The last three would turn into something else by folding:
    // x/../C:y would reduce to C:y, a drive path that the input did not begin with.
    for (const char* input : { "\\\\.\\pipe\\x", "\\\\?\\foo", "file:///x", "\\\\?x", "\\\\.x", "\\\\", "\\\\?\\unc\\s\\x",
                               "\\\\\\?x\\C:a", "///.\\pipe", "file://\\?s\\x", "file:file://x", "file:=:x",
                               "ir\\..\\file:p", "x/../C:y", "x\\..\\=:y" }) {
        btkFSPath path;
        // A good path goes in first, so the checks show that a refused text clears the old path
        // and does not leave it standing.
        ASSERT_TRUE(path.SetText("C:\\old"));
        EXPECT_FALSE(path.SetText(input)) << input;
        EXPECT_TRUE(path.IsEmpty()) << input;
        EXPECT_STREQ(path.Text(), "") << input;
        EXPECT_EQ(path.Length(), -1) << input;
    }
    btkFSPath empty;
    // Null and empty texts are accepted and give an empty path, unlike the refused texts above.
    EXPECT_TRUE(empty.SetText(nullptr));
    EXPECT_TRUE(empty.SetText(""));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(BtkFSPath, LongPathsReceiveThePrefix)
{
    // The length counts the whole text with its C:\, hence length - 3 letters. From
    // BTK_PATH_LONG_LENGTH on, the text gets the prefix although nothing in it is dotted, and the
    // name moves from 3 to 7.
    for (int length : { 246, 247 }) {
        std::string input = "C:\\" + std::string(size_t(length - 3), 'x');
        btkFSPath path;
        ASSERT_TRUE(path.SetText(input.c_str()));
        const bool long_path = length >= BTK_PATH_LONG_LENGTH;
        EXPECT_EQ(path.Flags(), long_path ? BTK_PATH_LONG : 0u) << length;
        EXPECT_EQ(text_of(path), (long_path ? "\\\\?\\" : "") + input) << length;
        EXPECT_EQ(path.NamePosition(), long_path ? 7 : 3);
    }
    // Components beyond the walk's limit are refused, never written past it.
    std::string deep = "C:";
    for (int i = 0; i < 70; ++i)
        deep += "\\d";
    btkFSPath path;
    // The text is only 142 characters long, so it is the 70 components that get it refused, not
    // its length.
    EXPECT_FALSE(path.SetText(deep.c_str()));
    // A text past the longest length is refused too; a long one crosses
    // several chunks of the parser's buffer and back.
    std::string longest = "C:\\" + std::string(20000, 'y') + "\\..\\" + std::string(3000, 'z');
    // The input has 23007 characters. The .. removes all the y letters, but the 3000 letters left
    // are still long enough to need the prefix.
    ASSERT_TRUE(path.SetText(longest.c_str()));
    EXPECT_EQ(text_of(path), "\\\\?\\C:\\" + std::string(3000, 'z'));
    EXPECT_FALSE(path.SetText(("C:\\" + std::string(40000, 'w')).c_str()));
}

TEST(BtkFSPath, AppendsAndJoins)
{
    struct Case {
        const char* base;
        const char* text;
        bool join;
        const char* want;
    };
    const Case cases[] = {
        { "\\", "x", true, "\\x" },
        { "C:\\", "x", true, "C:\\x" },
        { "C:\\dir\\out.", "log", false, "C:\\dir\\out.log" },
        { "C:\\a", "b\\..\\c", true, "C:\\a\\c" },
        { "\\\\srv\\sh\\x.", "y", false, "\\\\srv\\sh\\x.y" },
        { "", "C:/x", true, "C:\\x" },
        { "C:\\x", "", true, "C:\\x" },
        { "C:\\x", "\\\\.\\pipe", true, "C:\\x" },
    };
    for (const Case& c : cases) {
        btkFSPath path;
        ASSERT_TRUE(path.SetText(c.base)) << c.base;
        EXPECT_TRUE(c.join ? path.JoinText(c.text) : path.AppendText(c.text)) << c.base << " " << c.text;
        EXPECT_EQ(text_of(path), c.want) << c.base << " " << c.text;
    }
    btkFSPath path;
    ASSERT_TRUE(path.SetText("C:\\dir"));
    // The sum is a new path and the left side stays as it was. The separator is part of the added
    // text here, because + does not join.
    btkFSPath sum = path + "\\file";
    EXPECT_EQ(text_of(sum), "C:\\dir\\file");
    EXPECT_EQ(text_of(path), "C:\\dir");
    ASSERT_TRUE(path.JoinString(btkString("sub")));
    EXPECT_STREQ(path.GetString().Text(), "C:\\dir\\sub");

    // A prefix kept for the length: the appended part is taken literally.
    std::string long_base = "C:\\" + std::string(250, 'l');
    // At 253 characters the base is stored with the prefix, and dot components under it are not
    // folded, so ..\b stays in the text.
    ASSERT_TRUE(path.SetText(long_base.c_str()));
    ASSERT_TRUE(path.JoinText("..\\b"));
    EXPECT_EQ(text_of(path), "\\\\?\\" + long_base + "\\..\\b");
}

TEST(BtkFSPath, ResolvesTrailingDotsAndCopies)
{
    btkFSPath path;
    ASSERT_TRUE(path.SetText("C:\\a\\.."));
    // SetText keeps a final .. as written, and this call applies it: a goes, the prefix goes with
    // it, and since only the root is left there is no name.
    btkFSPath resolved = path.ResolveTrailingDots();
    EXPECT_EQ(text_of(resolved), "C:\\");
    EXPECT_EQ(resolved.NamePosition(), -1);
    // A final single dot names the directory before it, so resolving drops the dot and keeps a.
    ASSERT_TRUE(path.SetText("C:\\a\\."));
    EXPECT_EQ(text_of(path), "\\\\?\\C:\\a\\.");
    btkFSPath dot = path.ResolveTrailingDots();
    EXPECT_EQ(text_of(dot), "C:\\a");

    ASSERT_TRUE(path.SetText("C:\\plain"));
    // With no trailing dots to resolve, the result is a plain copy, positions included.
    btkFSPath copy = path.ResolveTrailingDots();
    EXPECT_EQ(text_of(copy), "C:\\plain");
    EXPECT_EQ(copy.NamePosition(), 3);

    btkFSPath assigned;
    ASSERT_TRUE(assigned.Assign(path));
    // Clearing the source after Assign shows that the assigned path holds its own text.
    path.Clear();
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(text_of(assigned), "C:\\plain");
    // The shift applies only to parts that are present: the drive moves from 0 to 2, while the
    // absent server must stay at -1 and not become 1.
    assigned.ShiftPositions(2);
    EXPECT_EQ(assigned.DrivePosition(), 2);
    EXPECT_EQ(assigned.ServerPosition(), -1);
}

TEST(BtkFSPath, WideInput)
{
    btkFSPath path;
    ASSERT_TRUE(path.SetWideText(u"D:/\u00e9t\u00e9//x/"));
    const char16_t want[] = u"D:\\\u00e9t\u00e9\\x";
    ASSERT_NE(path.WideText(), nullptr);
    EXPECT_EQ(std::u16string(path.WideText()), std::u16string(want));
    EXPECT_EQ(path.NamePosition(), 7);
}

TEST(BtkPathHelpers, KindsAndNormalisedSeparators)
{
    // A leading separator gives 1, a server name 2 and a drive with a root 3. c:x gives 0 like a
    // plain name, because it depends on the drive's current directory.
    EXPECT_EQ(btkPathKind("\\a"), 1);
    EXPECT_EQ(btkPathKind("\\\\srv"), 2);
    EXPECT_EQ(btkPathKind("c:\\x"), 3);
    EXPECT_EQ(btkPathKind("c:x"), 0);
    EXPECT_EQ(btkPathKind("x"), 0);

    struct Case {
        const char* input;
        const char* want;
        int32_t name;
    };
    // Doubled separators shrink to one except for the pair that opens a server name, and a
    // trailing one goes unless it is the root, as in C:\. The position is that of the last
    // component, 12 in \\srv\share\x, or -1 if there is none.
    const Case cases[] = {
        { "//srv//share//x/", "\\\\srv\\share\\x", 12 },
        { "/a//b/", "\\a\\b", 3 },
        { "C:/", "C:\\", -1 },
        { "a/b", "a\\b", 2 },
        { "name", "name", 0 },
        { "", "", -1 },
    };
    for (const Case& c : cases) {
        char output[64];
        // No row expects 99, so a call that fails to write the position is caught.
        int32_t name = 99;
        EXPECT_EQ(btkPathNormaliseSeparators(output, c.input, &name), int32_t(std::string(c.want).size())) << c.input;
        EXPECT_STREQ(output, c.want) << c.input;
        EXPECT_EQ(name, c.name) << c.input;
    }
}

TEST(BtkPathHelpers, JoinNormalise)
{
    struct Case {
        const char* base;
        const char* relative;
        const char* want;       // null: refused
        int32_t name;
    };
    // Dot components of the relative part are folded into the base, so ..\c on C:\a\b removes b.
    // Climbing above the root is refused. The base's own separators stay as given, which is why
    // a\\b keeps its doubled one. A final .. is kept, as in C:\a/b\.., and a null relative part
    // returns the base.
    const Case cases[] = {
        { "C:\\a\\b", "..\\c", "C:\\a\\c", 5 },
        { "\\", "..\\x", nullptr, -1 },
        { "C:\\a\\", "b\\.\\c", "C:\\a\\b\\c", 7 },
        { "C:\\a", nullptr, "C:\\a", 3 },
        { "C:\\", "x\\", "C:\\x", 3 },
        { "a\\\\b", "c", "a\\\\b\\c", 5 },
        { "C:\\a/b", "..", "C:\\a/b\\..", 7 },
        { "C:\\", nullptr, "C:\\", -1 },
    };
    for (const Case& c : cases) {
        char output[64];
        int32_t name = 99;
        const int32_t length = btkPathJoinNormalise(output, c.base, c.relative, &name);
        // For a refused join only the -1 is checked; the output and the position are not looked
        // at.
        if (!c.want) {
            EXPECT_EQ(length, -1) << c.base;
            continue;
        }
        EXPECT_EQ(length, int32_t(std::string(c.want).size())) << c.base;
        EXPECT_STREQ(output, c.want) << c.base;
        EXPECT_EQ(name, c.name) << c.base;
    }
    std::string deep;
    for (int i = 0; i < 80; ++i)
        deep += "d\\";
    // The buffer is large enough for the whole joined text, so the refusal comes from the number
    // of components and not from a lack of room.
    std::string output(deep.size() + 8, '\0');
    EXPECT_EQ(btkPathJoinNormalise(output.data(), deep.c_str(), "x", nullptr), -1);
}
