/*
 * Checks btkPropertyMap, a map of named, typed fields that can hold further maps, and its tagged
 * text form. Each test fills a map from text, then prints it with tagged or text_of and compares
 * strings, or reads the text back into a second map. In that form a field is an opening tag with
 * name and type letter, the value, and a closing tag with the name. Readable tests use square
 * brackets as marks; files use the bytes 5 and 6. The refused cases matter as much as the accepted
 * ones: they fix which error comes back and what the map holds afterwards.
 */
#include "zarevud/baselib/srclog/btkpropmap.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// Tagged text with '[' and ']' standing for the file's control characters.
std::string tagged(btkPropertyMap& map)
{
    btkString text;
    EXPECT_EQ(map.ToText(text, '[', ']'), E_OK);
    return text.Text() ? text.Text() : "";
}

// A failure becomes the text "error" with its code, so a comparison that goes wrong shows the
// code.
std::string text_of(btkPropertyMap& map, const char* name)
{
    btkString text;
    const int32_t rc = map.GetText(name, text);
    return rc == E_OK ? std::string(text.Text()) : "error " + std::to_string(rc);
}

// A map owned by the test (counted objects are released, not deleted).
struct OwnedMap {
    btkPropertyMap* map = new btkPropertyMap;
    // The map is held by one reference from here to the destructor. Nested maps got from it are
    // used as plain pointers in these tests and must not be used after the OwnedMap ends.
    OwnedMap() { map->AddRef(); }
    ~OwnedMap() { map->Release(); }
    btkPropertyMap* operator->() const { return map; }
    btkPropertyMap& operator*() const { return *map; }
};

}  // namespace

TEST(BtkPropertyMap, NewFieldsFromTextAreStrings)
{
    OwnedMap map;
    // A field that does not exist yet is created as a string whatever the text looks like, so "42"
    // stays text. To get a number, the field must first be made with GetOrCreate and a type.
    ASSERT_EQ(map->SetFromText("n", "42"), E_OK);
    int32_t type = -100;
    EXPECT_EQ(map->GetType("n", &type), E_OK);
    EXPECT_EQ(type, BTK_PROP_STRING);
    EXPECT_EQ(text_of(*map, "n"), "42");
    EXPECT_EQ(map->GetType("", &type), E_INVALID_ARG);
    EXPECT_EQ(map->GetType("missing", &type), E_NOT_FOUND);
    EXPECT_EQ(map->SetFromText(nullptr, "x"), E_INVALID_ARG);
}

TEST(BtkPropertyMap, TypedFieldsParseAndPrint)
{
    struct Case {
        int32_t type;
        const char* text;
        int32_t rc;
        const char* printed;  // after a successful parse
    };
    // Numbers are read from the front and the rest is dropped, so "12abc" gives 12, but text with
    // no leading number is refused with the code of its type. Bytes are signed. A double too large
    // is refused, while one too small becomes zero.
    const Case cases[] = {
        { BTK_PROP_INT, "12abc", E_OK, "12" },
        { BTK_PROP_INT, "-7", E_OK, "-7" },
        { BTK_PROP_BYTE, "-5", E_OK, "-5" },
        { BTK_PROP_SHORT, "1234", E_OK, "1234" },
        { BTK_PROP_LONG, "-9000000000", E_OK, "-9000000000" },
        { BTK_PROP_DOUBLE, "0.5", E_OK, "5.00000000000000000e-01" },
        { BTK_PROP_BOOL, "yes", E_OK, "t" },
        { BTK_PROP_BOOL, "False", E_OK, "f" },
        { BTK_PROP_CHAR, "xy", E_OK, "x" },
        { BTK_PROP_INT, "abc", E_PARSE_INT, nullptr },
        { BTK_PROP_BYTE, "z", E_PARSE_BYTE, nullptr },
        { BTK_PROP_SHORT, "", E_PARSE_SHORT, nullptr },
        { BTK_PROP_LONG, "q", E_PARSE_LONG, nullptr },
        { BTK_PROP_DOUBLE, "pt", E_PARSE_DOUBLE, nullptr },
        // Beyond a double's range there is no text to print back: refused.
        { BTK_PROP_DOUBLE, "5.E5000", E_PARSE_DOUBLE, nullptr },
        { BTK_PROP_DOUBLE, "-1e400", E_PARSE_DOUBLE, nullptr },
        { BTK_PROP_DOUBLE, "1e-400", E_OK, "0.00000000000000000e+00" },
        { BTK_PROP_BOOL, "1", E_PARSE_BOOL, nullptr },
        { BTK_PROP_UINT64, "none", E_PARSE_POINTER, nullptr },
        { BTK_PROP_CHAR, "", E_PARSE_CHAR, nullptr },
    };
    for (const Case& c : cases) {
        OwnedMap map;
        int32_t error = 0;
        ASSERT_NE(map->GetOrCreate("f", c.type, &error), nullptr);
        // Every field first gets a valid value, so that a failed parse has something to preserve.
        // Booleans need "t", because "1" is itself one of the refused texts.
        const char* initial = c.type == BTK_PROP_BOOL ? "t" : "1";
        ASSERT_EQ(map->SetFromText("f", initial), E_OK);
        const std::string before = text_of(*map, "f");
        EXPECT_EQ(map->SetFromText("f", c.text), c.rc) << c.type << " " << c.text;
        if (c.printed)
            EXPECT_EQ(text_of(*map, "f"), c.printed) << c.text;
        else
            EXPECT_EQ(text_of(*map, "f"), before) << "a failed parse keeps the value: " << c.text;
    }
}

TEST(BtkPropertyMap, TaggedTextRoundTrip)
{
    OwnedMap map;
    ASSERT_EQ(map->SetFromText("a", "x"), E_OK);
    int32_t error = 0;
    btkPropertyMap* nested = map->GetOrCreateMap("m", &error);
    ASSERT_NE(nested, nullptr);
    // The type comes first and the text second; otherwise k would be created as a string and
    // printed with the letter s instead of i.
    ASSERT_NE(nested->GetOrCreate("k", BTK_PROP_INT, &error), nullptr);
    ASSERT_EQ(nested->SetFromText("k", "1"), E_OK);
    const std::string text = tagged(*map);
    EXPECT_EQ(text, "[a:s]x[/a][m:g][k:i]1[/k][/m]");

    OwnedMap copy;
    ASSERT_EQ(copy->FromText(text.c_str(), '[', ']'), E_OK);
    EXPECT_EQ(tagged(*copy), text);
    ASSERT_NE(copy->GetMap("m", nullptr), nullptr) << "a read map field is a property map";

    // Blanks and line breaks between elements are accepted.
    ASSERT_EQ(copy->FromText("[a:s]x[/a]\r\n \t[b:b]t[/b]\n", '[', ']'), E_OK);
    EXPECT_EQ(tagged(*copy), "[a:s]x[/a][b:b]t[/b]");

    error = 0;
    // An existing map is returned together with E_ALREADY_EXISTS, so callers must judge success by
    // the pointer, not by the error code.
    EXPECT_EQ(map->GetOrCreateMap("m", &error), nested);
    EXPECT_EQ(error, E_ALREADY_EXISTS);
    error = 0;
    EXPECT_EQ(map->GetMap("a", &error), nullptr);
    EXPECT_EQ(error, E_TYPE_MISMATCH);
}

TEST(BtkPropertyMap, MalformedTextLeavesTheMapEmpty)
{
    // The last two cases hold a character field whose value is itself a mark, which is refused for
    // the opening and the closing mark alike.
    const char* cases[] = {
        "[a:s]x[/b]",                     // wrong closing name
        "[a:s]x[/a",                      // missing close character
        "[a:s]x",                         // never closed
        "[a:q]x[/a]",                     // unknown type letter
        "[a]x[/a]",                       // no type
        "[i:i]zz[/i]",                    // a value that does not parse
        "[c:c][[/c]",                     // a character that is a tag mark
        "[c:c]][/c]",
    };
    for (const char* text : cases) {
        OwnedMap map;
        // Put in beforehand so that a count of 0 shows the old content was dropped too, not merely
        // that nothing was added.
        ASSERT_EQ(map->SetFromText("keep", "1"), E_OK);
        const int32_t rc = map->FromText(text, '[', ']');
        EXPECT_NE(rc, E_OK) << text;
        EXPECT_EQ(map->Count(), 0) << text;
    }
    OwnedMap map;
    // Broken structure gives the general code, while a value that does not parse passes on the
    // code of its type.
    EXPECT_EQ(map->FromText("[a:s]x[/b]", '[', ']'), E_PARSE_ERROR);
    EXPECT_EQ(map->FromText("[i:i]zz[/i]", '[', ']'), E_PARSE_INT);
}

TEST(BtkPropertyMap, NestingDepthIsBounded)
{
    // Builds that many maps inside each other around one string: nest(2) is
    // "[m:g][m:g][v:s]x[/v][/m][/m]".
    auto nest = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; i++)
            text += "[m:g]";
        text += "[v:s]x[/v]";
        for (int i = 0; i < depth; i++)
            text += "[/m]";
        return text;
    };
    OwnedMap map;
    // This load fills the map, so the count of 0 after the next, refused one shows that it was
    // emptied.
    EXPECT_EQ(map->FromText(nest(BTK_PROP_MAX_DEPTH - 1).c_str(), '[', ']'), E_OK);
    EXPECT_EQ(map->FromText(nest(BTK_PROP_MAX_DEPTH + 1).c_str(), '[', ']'), E_PARSE_ERROR);
    EXPECT_EQ(map->Count(), 0);
    // Deep enough to overflow the stack if the reader recursed without limit.
    EXPECT_EQ(map->FromText(nest(200000).c_str(), '[', ']'), E_PARSE_ERROR);
}

TEST(BtkPropertyMap, SelectAndDeepCopy)
{
    OwnedMap map;
    int32_t error = 0;
    btkPropertyMap* a = map->GetOrCreateMap("a", &error);
    btkPropertyMap* b = map->GetOrCreateMap("b", &error);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->SetFromText("kind", "disk"), E_OK);
    ASSERT_EQ(b->SetFromText("kind", "net"), E_OK);
    ASSERT_EQ(map->SetFromText("plain", "1"), E_OK);

    OwnedMap empty;
    error = 0;
    // An empty pattern selects every nested map; the string field "plain" is not a map and is left
    // out.
    btkRef<btkPropertyMap> all(map->Select(empty.map, &error));
    ASSERT_NE(all.Get(), nullptr);
    EXPECT_EQ(tagged(*all.Get()), "[a:g][kind:s]disk[/kind][/a][b:g][kind:s]net[/kind][/b]");
    ASSERT_EQ(a->SetFromText("kind", "changed"), E_OK);
    EXPECT_EQ(text_of(*all->GetMap("a", nullptr), "kind"), "disk") << "the selection is a deep copy";

    OwnedMap pattern;
    // The value is a wildcard pattern, so "n*" takes b with "net" and leaves a, whose kind is now
    // "changed". A pattern field that a nested map lacks does not exclude it: b has no "absent"
    // and is still chosen.
    ASSERT_EQ(pattern->SetFromText("kind", "n*"), E_OK);
    ASSERT_EQ(pattern->SetFromText("absent", "zzz"), E_OK);
    btkRef<btkPropertyMap> some(map->Select(pattern.map, &error));
    ASSERT_NE(some.Get(), nullptr);
    EXPECT_EQ(tagged(*some.Get()), "[b:g][kind:s]net[/kind][/b]");

    ASSERT_EQ(pattern->SetFromText("kind", "none*"), E_OK);
    // When nothing matches, the answer is null rather than an empty map.
    EXPECT_EQ(map->Select(pattern.map, &error), nullptr);

    btkRef<btkPropertyMap> copy(map->Clone());
    EXPECT_EQ(tagged(*copy.Get()), tagged(*map));
}

TEST(BtkPropertyMap, SaveAndLoadFiles)
{
    ScratchDir dir;
    OwnedMap map;
    ASSERT_EQ(map->SetFromText("name", "two\nlines"), E_OK);
    int32_t error = 0;
    btkPropertyMap* nested = map->GetOrCreateMap("sub", &error);
    ASSERT_EQ(nested->SetFromText("x", "y"), E_OK);
    const std::string path = dir / "props";
    ASSERT_EQ(map->SaveToFile(path.c_str()), E_OK);
    // The line feed inside the value is stored as it is, and nothing is added between fields or at
    // the end.
    EXPECT_EQ(read_file(path), "\x05name:s\x06two\nlines\x05/name\x06\x05sub:g\x06\x05x:s\x06y\x05/x\x06\x05/sub\x06");

    OwnedMap loaded;
    ASSERT_EQ(loaded->LoadFromFile(path.c_str()), E_OK);
    EXPECT_EQ(tagged(*loaded), tagged(*map)) << "a value with a line feed reads back whole";

    EXPECT_EQ(loaded->LoadFromFile((dir / "missing").c_str()), E_OPEN_FAILED);
    // The map held the fields read just before; a file that cannot be opened empties it as a
    // malformed text does.
    EXPECT_EQ(loaded->Count(), 0);
    EXPECT_EQ(map->SaveToFile((dir / "no/such/dir/file").c_str()), E_OPEN_FAILED);
    // The literal is split because a hex escape takes every hex digit that follows, and the "a"
    // would be read as part of it.
    ASSERT_TRUE(write_file(dir / "bad", "\x05" "a:s\x06x\x05/b\x06"));
    EXPECT_EQ(loaded->LoadFromFile((dir / "bad").c_str()), E_PARSE_ERROR);
}

// A map is written only as text that reads back: names and values that the
// tagged form cannot carry are refused when written, and saving them makes
// no file, instead of reporting success for a text the load then refuses.
TEST(BtkPropertyMap, TextThatCannotBeReadBackIsNeverWritten)
{
    ScratchDir dir;
    const struct {
        const char* name;
        const char* value; // a string, or a character when character is set
        bool character;
        int32_t code;
    } cases[] = {
        {"/x", "y", false, E_PARSE_ERROR},
        {"a\x05" "b", "y", false, E_PARSE_ERROR},
        {"a\x06" "b", "y", false, E_PARSE_ERROR},
        {"x", "a\x05" "b", false, E_PARSE_ERROR},
        {"x", "\x05", true, E_PARSE_CHAR},
        {"x", "\x06", true, E_PARSE_CHAR},
        {"x", "a\x06" "b", false, E_OK}, // a close mark inside a value reads back
        {"x/y", "a/b", false, E_OK},
    };
    for (const auto& c : cases) {
        OwnedMap map;
        // A valid field next to the refused one: where it sorts first, as before "x", the refusal
        // comes after something could already be written, and still no file may appear.
        ASSERT_EQ(map->SetFromText("before", "kept"), E_OK);
        int32_t error = 0;
        if (c.character) {
            ASSERT_NE(map->GetOrCreate(c.name, BTK_PROP_CHAR, &error), nullptr) << c.name;
        }
        // Storing accepts all these names and values; the refusal comes only when the map is
        // written.
        ASSERT_EQ(map->SetFromText(c.name, c.value), E_OK) << c.name;
        btkString text;
        EXPECT_EQ(map->ToText(text, '\x05', '\x06'), c.code) << c.name;
        const std::string path = dir / "props";
        // The directory is shared by all rounds, so an older file has to go first; otherwise the
        // failed open below would prove nothing about this save.
        std::remove(path.c_str());
        EXPECT_EQ(map->SaveToFile(path.c_str()), c.code) << c.name;
        OwnedMap loaded;
        if (c.code == E_OK) {
            ASSERT_EQ(loaded->LoadFromFile(path.c_str()), E_OK) << c.name;
            EXPECT_EQ(tagged(*loaded), tagged(*map)) << c.name;
        } else {
            EXPECT_EQ(loaded->LoadFromFile(path.c_str()), E_OPEN_FAILED) << c.name << ": no file is written";
        }
    }
    // The same in a nested map, as a log configuration line "tie /x y" makes.
    OwnedMap map;
    // The field that cannot be written sits one level down, and its error must still reach the
    // caller of the outermost ToText.
    int32_t error = 0;
    btkPropertyMap* nested = map->GetOrCreateMap("tie", &error);
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->SetFromText("/x", "y"), E_OK);
    btkString text;
    EXPECT_EQ(map->ToText(text, '\x05', '\x06'), E_PARSE_ERROR);
}

TEST(BtkPropertyMap, IteratorWalksInByteOrderAndRemoves)
{
    OwnedMap map;
    for (const char* name : { "b", "B", "a" })
        ASSERT_EQ(map->SetFromText(name, name), E_OK);
    // Unlike the counted maps, the iterator belongs to the caller and is simply deleted.
    std::unique_ptr<btkPropertyMap::Iter> iter(map->NewIterator());
    std::string names;
    for (; !iter->AtEnd(); iter->Next()) {
        names += iter->Name();
        // The name is read before the field is removed. Upper case sorts first by byte, so the
        // walk meets B, a, b: B is removed and Next still lands on a, which stays, and b is
        // removed at the end.
        if (std::string(iter->Name()) != "a")
            iter->RemoveCurrent();
    }
    EXPECT_EQ(names, "Bab") << "removing the first field keeps the walk on its successor";
    EXPECT_EQ(tagged(*map), "[a:s]a[/a]");
}
