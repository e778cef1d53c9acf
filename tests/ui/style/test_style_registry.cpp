// The style registry: loading by name once, remembering names whose file is
// missing until a search path changes, removing and unloading, the sources
// of style text (files, memory, resource libraries, archives), trimming
// stretched backgrounds, compaction, and components' style indices.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "coretools/files/dka_archive.h"
#include "coretools/files/dka_name.h"
#include "tests/support/pe_image.h"
#include "tests/ui/style/style_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/style/style_start.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Drives the style registry through its public calls and checks indices, counts, messages and the
// fakes' records. Each test writes small style texts into a scratch folder or hands them over in
// memory, loads them by name, then asks the layer for colours, images or part maps. The fakes
// shared through style_fakes() count opened files, hold images and supply the search-path hash, so
// a test can tell a fresh read from a remembered answer. Layers 0 and 1 are taken by the base
// styles, which is why the first successful load is expected at index 2.
const char* const PUSH_RED = "Name = Test Style\n[PushButton]\nFGColor = Red\nGlyph = dot.png\n";

// The base fixture has to be set up before the registry starts on top of it. Tests go through
// load() unless they need a capture of their own.
struct StyleRegistryTest : StyleTest {
    void SetUp() override
    {
        StyleTest::SetUp();
        style_registry_start();
    }

    // Loads name (reports captured into *out when given).
    int32_t load(const char* name, std::string* out = nullptr, const char* text = nullptr, int32_t search = 0)
    {
        // Google Test allows one stderr capture at a time, so load() must not be called between a
        // test's own CaptureStderr and GetCapturedStderr.
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load(name, 0, search, text);
        const std::string said = testing::internal::GetCapturedStderr();
        // The text is assigned, not appended, so a reused string holds the reports of the latest
        // load alone.
        if (out != nullptr)
            *out = said;
        return index;
    }
};

TEST_F(StyleRegistryTest, ANameIsReadOnceAndKeepsItsIndex)
{
    style_file("mine.sdf", PUSH_RED);
    std::string out;
    const int32_t index = load("mine", &out);
    ASSERT_EQ(index, 2);
    EXPECT_NE(out.find("Loaded visual style from mine"), std::string::npos) << out;
    EXPECT_EQ(load("mine"), index);
    // Still 1 after two loads: the second was answered from the remembered name without opening
    // the file.
    EXPECT_EQ(style_fakes().opened, 1);
    EXPECT_EQ(_ui_style_find("mine"), index);
    // The displayed name comes from the text's Name entry, while the source is the name passed to
    // load. Lookups use the latter.
    EXPECT_STREQ(_ui_style_get_name(index), "Test Style");
    EXPECT_STREQ(_ui_style_source(index), "mine");
    EXPECT_STREQ(_ui_style_source(0), "");
    EXPECT_STREQ(_ui_style_source(1), "");
    EXPECT_STREQ(_ui_style_get_name(0), "Base Scheme");
    EXPECT_EQ(_ui_style_get_text_color(index, 0, 0), 9);
    char** names = nullptr;
    // Layer 0 is listed as Default although its own name is Base Scheme, and a loaded style is
    // listed by its load name, not as Test Style.
    ASSERT_EQ(_ui_style_list_names(&names), 3);
    EXPECT_STREQ(names[0], "Default");
    EXPECT_STREQ(names[1], "Glass");
    EXPECT_STREQ(names[2], "mine");
    // The caller owns the strings and the array, so the strings go first, while the array can
    // still reach them.
    for (int i = 0; i < 3; ++i)
        freemem_and_null(&names[i]);
    freemem_and_null(&names);
}

TEST_F(StyleRegistryTest, AMissingFileIsLookedForAgainOnlyAfterTheSearchPathChanges)
{
    std::string out;
    EXPECT_EQ(load("absent", &out), -1);
    EXPECT_NE(out.find("Could not open style definition file 'absent'"), std::string::npos) << out;
    // A remembered miss returns -1 again but is not reported a second time.
    EXPECT_EQ(load("absent", &out), -1);
    EXPECT_EQ(out.find("Could not open"), std::string::npos) << out;
    // The file appears, but the path is unchanged: still not looked for.
    style_file("absent.sdf", PUSH_RED);
    EXPECT_EQ(load("absent"), -1);
    EXPECT_EQ(style_fakes().opened, 0);
    // A new hash stands for a changed search path and makes the registry look again. The load then
    // gets index 2, so the earlier misses used up no slot.
    style_fakes().path_hash = 2;
    EXPECT_EQ(load("absent"), 2);
    EXPECT_EQ(style_fakes().opened, 1);
}

TEST_F(StyleRegistryTest, AFileThatParsesToNothingOrHasAnotherExtensionIsRefused)
{
    // The file opens, but a comment and an unknown section define no part, so the report is about
    // parsing rather than opening.
    style_file("empty.sdf", "! only a comment\n\n[NoPart]\n");
    std::string out;
    EXPECT_EQ(load("empty", &out), -1);
    EXPECT_NE(out.find("Could not parse style definition file 'empty'"), std::string::npos) << out;
    style_file("other.txt", PUSH_RED);
    // The content is valid style text; the extension alone makes this count as a file that could
    // not be opened.
    EXPECT_EQ(load("other.txt", &out), -1);
    EXPECT_NE(out.find("Could not open style definition file 'other.txt'"), std::string::npos) << out;
}

TEST_F(StyleRegistryTest, RemovingUnloadsAndFreesSlotsForNewNames)
{
    for (const char* name : {"a", "b", "c"})
        style_file(std::string(name) + ".sdf", PUSH_RED);
    ASSERT_EQ(load("a"), 2);
    ASSERT_EQ(load("b"), 3);
    ASSERT_EQ(load("c"), 4);
    EXPECT_EQ(_ui_style_count(), 5);
    // The built-in layers cannot be removed under any of these names, and a refused removal leaves
    // the count at 5.
    EXPECT_EQ(_ui_style_remove("Glass"), -1);
    EXPECT_EQ(_ui_style_remove("Default"), -1);
    EXPECT_EQ(_ui_style_remove("Base Scheme"), -1);
    EXPECT_EQ(_ui_style_remove("nothing"), -1);
    EXPECT_EQ(_ui_style_count(), 5);

    testing::internal::CaptureStderr();
    // c is the last layer, at index 4, so removing it shrinks the count from 5 to 4.
    EXPECT_EQ(_ui_style_remove("c"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unloaded visual style from c"), std::string::npos);
    EXPECT_EQ(_ui_style_count(), 4);
    EXPECT_EQ(_ui_style_remove("a"), 0);
    // a sat at index 2, below b at 3. Shrinking would change b's index, so the slot stays as a
    // hole and the count remains 4.
    EXPECT_EQ(_ui_style_count(), 4);
    EXPECT_EQ(_ui_style_find("a"), -1);
    // An unloaded index is asked as the base style.
    EXPECT_EQ(_ui_style_get_text_color(2, 0, 0), 36);
    style_file("d.sdf", PUSH_RED);
    // The hole left by a is reused before the table grows.
    EXPECT_EQ(load("d"), 2);
}

TEST_F(StyleRegistryTest, UnloadingKeepsImagesAnotherLoadedStyleUses)
{
    style_fakes().add("shared", 2, 2, 8, {1, 2, 3, 4});
    style_fakes().add("own", 2, 2, 8, {1, 2, 3, 4});
    // Both styles name shared, while own belongs to the first alone. That difference decides what
    // each removal may release.
    style_file("one.sdf", "[PushButton]\nGlyph = shared\nBGImage = own\n");
    style_file("two.sdf", "[ListItem]\nGlyph = shared\n");
    ASSERT_EQ(load("one"), 2);
    ASSERT_EQ(load("two"), 3);
    char** names = nullptr;
    ASSERT_EQ(_ui_style_list_images(2, &names), 2);
    freemem_and_null(&names[0]);
    freemem_and_null(&names[1]);
    freemem_and_null(&names);
    // An index without a style gives -1, which differs from 0 for a style with no images. A null
    // list pointer asks for the count alone.
    EXPECT_EQ(_ui_style_list_images(9, nullptr), -1);
    // The kernel's list operation finds the style by name; the base style
    // (which defines no images here) for no name.
    EXPECT_EQ(_ui_krn_style_list_images("one", nullptr), 2);
    EXPECT_EQ(_ui_krn_style_list_images("two", nullptr), 1);
    EXPECT_EQ(_ui_krn_style_list_images("", nullptr), 0);
    EXPECT_EQ(_ui_krn_style_list_images("nothing", nullptr), -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_style_remove("one"), 0);
    // The list of removed images is cumulative. Only own goes with the first style, because two
    // still uses shared; removing two then releases it.
    EXPECT_EQ(style_fakes().removed, (std::vector<std::string>{"own"}));
    EXPECT_EQ(_ui_style_remove("two"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(style_fakes().removed, (std::vector<std::string>{"own", "shared"}));
}

TEST_F(StyleRegistryTest, StylesLoadFromTextInMemoryAndFromFullPathsWithTheirImagesBeside)
{
    // With text supplied, the name serves just as the registry key, so no file is opened.
    EXPECT_EQ(load("inline", nullptr, PUSH_RED), 2);
    EXPECT_EQ(_ui_style_get_text_color(2, 0, 0), 9);
    EXPECT_EQ(style_fakes().opened, 0);

    const std::string path = style_file("full.sdf", PUSH_RED);
    // The fakes stand in for real image decoding, so the bytes don't matter. The file only has to
    // exist beside the style for its full path to become the image name.
    ASSERT_TRUE(write_file(scratch / "dot.png", "not read"));
    ASSERT_EQ(load(path.c_str()), 3);
    const db_handle glyph = _ui_style_get_image(3, 0, 0);
    ASSERT_NE(glyph, DB_HANDLE_ERROR);
    EXPECT_EQ(style_fakes().images[glyph].name, scratch / "dot.png");
}

TEST_F(StyleRegistryTest, AResourceLibraryHoldsTheStyleTextAndItsImages)
{
    const std::string text = PUSH_RED;
    // The style text is a resource named after the library file, in capitals. The Glyph entry
    // dot.png likewise finds the resource DOT.PNG.
    const std::string library = pe_image::build_image(
        true, 0x2102, {{u"DOT.PNG", 0, "PIXELDATA"}, {u"LIBSTYLE.SDF", 0, text}});
    ASSERT_TRUE(write_file(scratch / "libstyle.sdf", library));
    ASSERT_EQ(load("libstyle"), 2);
    const db_handle glyph = _ui_style_get_image(2, 0, 0);
    ASSERT_NE(glyph, DB_HANDLE_ERROR);
    EXPECT_EQ(style_fakes().images[glyph].name, "dot.png");
    EXPECT_EQ(style_fakes().images[glyph].width, 9); // the fake's picture of the nine bytes
    // A library without the style's text gives no style.
    const std::string bare = pe_image::build_image(true, 0x2102, {{u"DOT.PNG", 0, "PIXELDATA"}});
    ASSERT_TRUE(write_file(scratch / "bare.sdf", bare));
    std::string out;
    // The library itself opens, so the failure is reported as a parse error.
    EXPECT_EQ(load("bare", &out), -1);
    EXPECT_NE(out.find("Could not parse style definition file 'bare'"), std::string::npos) << out;
}

TEST_F(StyleRegistryTest, StyleTextOfTheLoadedLibrariesIsUsedUnlessAFileWins)
{
    // The text comes from the fake's table of library files, so the load succeeds with no file
    // opened.
    style_fakes().library_files["held.sdf"] = PUSH_RED;
    ASSERT_EQ(load("held"), 2);
    EXPECT_EQ(style_fakes().opened, 0);
    EXPECT_EQ(_ui_style_get_text_color(2, 0, 0), 9);
}

// A stored (uncompressed) zip archive of the members.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string zip;
    // Writes the low byte first, as zip requires: 0x04034b50 becomes the bytes P, K, 3, 4.
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            zip += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // Each member is a 30-byte local header, its name and its data. For dot.png holding "picture"
    // that is 30 + 7 + 7 = 44 bytes. No central directory follows, because open_test_archive walks
    // the local headers.
    for (const auto& [name, data] : members) {
        put(0x04034b50, 4);
        put(10, 2);
        put(0, 2);
        put(0, 2); // stored
        put(0, 4);
        put(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size())), 4);
        // The compressed and plain sizes are equal because the data is stored as it is.
        put(static_cast<uint32_t>(data.size()), 4);
        put(static_cast<uint32_t>(data.size()), 4);
        put(static_cast<uint32_t>(name.size()), 2);
        put(0, 2);
        zip += name + data;
    }
    return zip;
}

// The test's archive handler: the members are written into a folder beside
// the archive, whose file object stands for the contents.
std::string s_extracted;

int32_t open_test_archive(dka* archive, dka** contents)
{
    char path[1040];
    if (dka_get_full_name_str(archive, path) != 0)
        return 3;
    std::string bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, got);
        std::fclose(f);
    }
    std::filesystem::create_directories(s_extracted);
    size_t at = 0;
    // Reads back what put wrote, starting from the highest byte. The cast to uint8_t keeps bytes
    // above 127 from being sign-extended into the value.
    auto get = [&](size_t offset, int count) {
        uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
        return value;
    };
    // Stops when fewer than 30 bytes remain or the next four are not a local header signature.
    while (at + 30 <= bytes.size() && get(at, 4) == 0x04034b50) {
        // The compressed size is at offset 18 and the name length at 26. The extra-field length at
        // 28 is not read, which works because stored_zip writes it as 0.
        const uint32_t size = get(at + 18, 4);
        const uint32_t name_length = get(at + 26, 2);
        const std::string name = bytes.substr(at + 30, name_length);
        write_file(s_extracted + "/" + name, bytes.substr(at + 30 + name_length, size));
        at += 30 + name_length + size;
    }
    *contents = dka_new_from_path((s_extracted + "/").c_str());
    return *contents != nullptr ? 0 : 3;
}

int32_t close_test_archive(dka** contents)
{
    // Releases the file object only; the extracted files stay on disk, where the style's image
    // names point.
    return dka_dispose(contents);
}

TEST_F(StyleRegistryTest, AnArchiveIsReadThroughTheInstalledHandlerWithItsImagesBeside)
{
    const std::string zip = stored_zip({{"zipped.sdf", PUSH_RED}, {"dot.png", "picture"}});
    ASSERT_TRUE(write_file(scratch / "zipped.sdf", zip));
    // Without a handler an archive is no style.
    EXPECT_EQ(load("zipped"), -1);
    // Must be set before the load, since the handler reads it to decide where to unpack.
    s_extracted = scratch / "contents";
    dka_set_archive_handler(open_test_archive, close_test_archive);
    // The failed load above was remembered, so without a new hash the handler would not be tried
    // for this name.
    style_fakes().path_hash = 5;
    EXPECT_EQ(load("zipped"), 2);
    // The handler is global, so it is taken out again before it can affect other tests.
    dka_set_archive_handler(nullptr, nullptr);
    EXPECT_EQ(_ui_style_get_text_color(2, 0, 0), 9);
    const db_handle glyph = _ui_style_get_image(2, 0, 0);
    ASSERT_NE(glyph, DB_HANDLE_ERROR);
    EXPECT_EQ(style_fakes().images[glyph].name, s_extracted + "/dot.png");
}

TEST_F(StyleRegistryTest, AStretchedBackgroundWithAUniformMiddleIsTrimmedToItsMargins)
{
    // Ten columns, alike from the smallest left margin to the smallest right one.
    std::vector<uint8_t> pixels;
    // Row 0 is 1, seven 7s, 4, 5, and each further row adds 10, so a mixed-up row or column shows
    // in the result.
    for (int y = 0; y < 3; ++y)
        for (uint8_t v : {1, 7, 7, 7, 7, 7, 7, 7, 4, 5})
            pixels.push_back(static_cast<uint8_t>(v + 10 * y));
    const db_handle wide = style_fakes().add("wide", 10, 3, 8, pixels);
    const db_handle fixed = style_fakes().add("fixed", 10, 3, 8, pixels, UI_IMG_STATIC);
    // The first and third margins are left and right. Two parts share wide, so the trimmed picture
    // must keep the largest of each: 2 and 3.
    style_file("trim.sdf", "[PushButton]\nBGImage = wide\nSizingMargins = 2, 0, 3, 0\n"
                           "[ListItem]\nBGImage = wide\nSizingMargins = 1, 0, 2, 0\n"
                           "[TableCell]\nBGImage = fixed\nSizingMargins = 1, 0, 1, 0\n");
    ASSERT_EQ(load("trim"), 2);
    const StyleFakeImage& trimmed = style_fakes().images[wide];
    EXPECT_EQ(trimmed.width, 6); // largest left 2 + largest right 3 + 1
    EXPECT_EQ(trimmed.height, 3);
    // Row 0 keeps the left columns 1, 7, one middle column 7 and the right columns 7, 4, 5.
    EXPECT_EQ(trimmed.pixels, (std::vector<uint8_t>{1, 7, 7, 7, 4, 5, 11, 17, 17, 17, 14, 15, 21, 27, 27, 27, 24, 25}));
    EXPECT_EQ(style_fakes().images[fixed].width, 10);
}

TEST_F(StyleRegistryTest, CompactionKeepsTheDefinedPartsAndOneEmptyRecord)
{
    style_file("small.sdf", "[PushButton]\nFGColor = Red\n[Mask = PushButton]\n[ListItem]\nBGColor = Blue\n");
    ASSERT_EQ(load("small"), 2);
    ui_style_layer* layer = _ui_style_layer(2);
    ASSERT_NE(layer, nullptr);
    // Two parts with entries of their own plus one empty record, which every part without its own
    // entries shares.
    EXPECT_EQ(xar_count(&layer->data), 3);
    EXPECT_EQ(layer->map[0], 0);
    EXPECT_EQ(layer->map[68], 1);
    EXPECT_EQ(layer->map[191], 2); // inherited only: not defined of its own
    EXPECT_EQ(layer->map[241], 2);
    // An owner is reported only for a part the style defines itself; the merely inherited part 191
    // gives -1.
    EXPECT_EQ(_ui_style_part_owner(2, 68, 0), 2);
    EXPECT_EQ(_ui_style_part_owner(2, 191, 0), -1);
}

// Adds the values to a key as a component's attributes.
void add_attributes(db_handle key, std::initializer_list<std::pair<int32_t, intptr_t>> values)
{
    for (const auto& [attribute, value] : values) {
        int32_t type = -1;
        // The attribute's registered type decides how the value is stored, so numbers and string
        // pointers can share one intptr_t list. A failed ASSERT leaves this helper only, and the
        // calling test carries on.
        ASSERT_EQ(krn_attr_value_class(attribute, &type), 0) << attribute;
        ASSERT_NE(db_add_value(key, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type),
                               reinterpret_cast<const void*>(value), 0),
                  DB_HANDLE_ERROR);
    }
}

TEST_F(StyleRegistryTest, ComponentsTurnTheirStyleNamesIntoIndices)
{
    style_file("pre_Fancy.sdf", PUSH_RED);
    char** names = static_cast<char**>(xar_alloc(1, sizeof(char*), 1));
    char** prefixes = static_cast<char**>(xar_alloc(1, sizeof(char*), 1));
    names[0] = const_cast<char*>("Base Scheme");
    prefixes[0] = const_cast<char*>("pre_");
    // Pairs the base style's name with pre_, so a component asking for Fancy gets pre_Fancy.sdf,
    // while the registry still records the source as Fancy.
    _ui_style_registry_set_prefix_table(names, prefixes, 0);

    const db_handle aware = db_add_subkey(root, "Aware", DB_KEYCLASS_PLAIN);
    // 519 and 537 hold the style and part names, 520 and 538 the indices resolved from them. The
    // starting values 7 and 0 differ from the expected 2 and 68, so an update that did nothing
    // would show.
    add_attributes(aware, {{76, 1}, {519, reinterpret_cast<intptr_t>("Fancy")}, {520, 7},
                           {537, reinterpret_cast<intptr_t>("ListItem")}, {538, 0}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_style_update_component_style_id(aware), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(aware, 520), 2);
    EXPECT_EQ(_ui_style_update_component_part_id(aware), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(aware, 538), 68);
    EXPECT_STREQ(_ui_style_source(2), "Fancy");
    // Aware of styles, a missing one is the base style.
    EXPECT_EQ(_ui_style_load_for_component(aware, "Missing"), 0);

    const db_handle plain = db_add_subkey(root, "Plain", DB_KEYCLASS_PLAIN);
    // With 76 at 0, an unknown style is an error instead of falling back to the base. Both failed
    // updates must leave the old indices 7 and 5 untouched.
    add_attributes(plain, {{76, 0}, {519, reinterpret_cast<intptr_t>("Missing")}, {520, 7},
                           {537, reinterpret_cast<intptr_t>("NoSuchPart")}, {538, 5}});
    EXPECT_EQ(_ui_style_update_component_style_id(plain), -1);
    EXPECT_EQ(_ui_attr_retrieve_int(plain, 520), 7);
    EXPECT_EQ(_ui_style_update_component_part_id(plain), -1);
    EXPECT_EQ(_ui_attr_retrieve_int(plain, 538), 5);
    EXPECT_EQ(_ui_style_load_for_component(plain, ""), 0);
    testing::internal::GetCapturedStderr();
    // The table is withdrawn before its arrays are freed, so the registry is not left referring to
    // them. The strings are literals and are not freed.
    _ui_style_registry_set_prefix_table(nullptr, nullptr, -1);
    xar_free(&names);
    xar_free(&prefixes);
    _ui_style_set_queries(nullptr);
}

} // namespace
