// Named images: size variants, loading along the search path with
// placeholders, cursor checks, images from info records, info queries and
// removal.
#include "tests/ui/images/img_fixtures.h"
#include "tests/ui/images/img_store_fixture.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_codec.h"
#include "ui/images/img_services.h"
#include "ui/images/img_store.h"

#include <gtest/gtest.h>

#include <string>

namespace imgstore {

namespace {

// The files a test's image folder holds, and what the loads asked for.
struct image_folder {
    // Keyed by the full name with its extension, such as "gone.png"; the reader compares whole
    // strings, so a name in another case or without its extension is not found.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::vector<std::string> asked; // "name.extension" of every try
    // Counts calls of the reader, not names tried: one call that tries two extensions adds one
    // here and two entries to asked.
    int32_t searches = 0;
    // Handed out as the hash of the search path. A test raises it to make the store believe the
    // path has changed, without touching the path itself.
    int32_t checksum = 1;
};

// The services are plain function pointers and captureless lambdas, which can carry no state, so
// they reach the folder through this function. The object outlives a single test, which is why
// SetUp assigns a fresh one.
image_folder& folder()
{
    static image_folder s_folder;
    return s_folder;
}

// Tries the name with extension first and with alternative second, and returns 0 at the first
// match. The caller gets its own copy of the bytes, marked by setting *owned to 1; on -1 the three
// outputs are left untouched.
int read_from_folder(const char* name, const char* extension, const char* alternative, const char*, void** data,
                     int32_t* size, int32_t* owned, int32_t)
{
    ++folder().searches;
    for (const char* ext : {extension, alternative}) {
        if (ext == nullptr)
            continue;
        const std::string file = std::string(name) + ext;
        // Recorded before the lookup, so misses are listed too and a test can check the order of
        // the tries.
        folder().asked.push_back(file);
        for (const auto& [stored, bytes] : folder().files)
            if (stored == file) {
                *data = pixel_copy(bytes);
                *size = static_cast<int32_t>(bytes.size());
                *owned = 1;
                return 0;
            }
    }
    return -1;
}

// A BIF file of a one-colour picture.
std::vector<uint8_t> bif_file(int32_t width, int32_t height, int32_t depth, int32_t hot_x = -1, int32_t hot_y = -1)
{
    // Depths below 24 take one byte a pixel here, even depth 4: 4 x 4 at depth 8 is 16 bytes, at
    // depth 32 it is 64. The fill value 3 also fits a 4-bit pixel.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * (depth >= 24 ? 4 : 1), 3);
    ui_image_info info = borrowed_info(width, height, depth, pixels, UI_IMGINFO_DECODED | UI_IMGINFO_HOTSPOT);
    info.hot_x = hot_x;
    info.hot_y = hot_y;
    uint8_t* text = nullptr;
    size_t size = 0;
    EXPECT_EQ(_ui_image_format_bif("file", &info, &text, &size), 0);
    // The last byte counted in size is left out of the file. The bytes are copied before text is
    // freed, so the result does not depend on the encoder's buffer.
    std::vector<uint8_t> bytes(text, text + size - 1);
    freemem(text);
    return bytes;
}

// Runs each test on the store of the base fixture, with file access replaced by the in-memory
// folder.
struct ImageFindTest : ImageStoreTest {
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        folder() = image_folder{};
        // Value-initialised, so the services not assigned below stay null.
        ui_img_services services{};
        services.size = sizeof services;
        services.mgr_read_image_file = read_from_folder;
        services.image_search_path = [](int32_t) { return "images"; };
        services.search_path_hash = [](const char*) { return folder().checksum; };
        _ui_img_set_services(&services);
        _ui_image_reset_png_decision();
        (void)_ui_image_set_format_flag(1);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the services go first, then the base fixture tears
        // down.
        _ui_img_set_services(nullptr);
        ImageStoreTest::TearDown();
    }
    // Returns a copy, so a test can go on changing the store while holding it. A count of zero or
    // below gives an empty vector.
    static std::vector<int32_t> list_of(db_handle image)
    {
        const int32_t* list = nullptr;
        const int32_t count = _ui_image_db_get_lists(image, &list, nullptr);
        return count > 0 ? std::vector<int32_t>(list, list + count) : std::vector<int32_t>{};
    }
};

} // namespace

TEST_F(ImageFindTest, SizeVariantsAreMadeOnceAndKept)
{
    const db_handle icon = add_image("icon", 32, 32, 8, std::vector<uint8_t>(1024, 9));
    const db_handle small = _ui_image_find("icon:16x16");
    ASSERT_NE(small, DB_HANDLE_ERROR);
    EXPECT_STREQ(_ui_image_db_get_name(small), "icon:16x16");
    EXPECT_EQ(_ui_image_db_get_flags(small), UI_IMG_GENERATED);
    // The variant is 32 bits deep although its source has 8, so its depth can't be taken from the
    // base image.
    EXPECT_EQ(_ui_image_get_depth("icon:16x16"), 32);
    EXPECT_EQ(_ui_image_get_width("icon:16x16"), 16);
    EXPECT_EQ(_ui_image_db_get_source(small), icon);
    // Making the variant also enters it in the base's list, behind the base itself.
    EXPECT_EQ(list_of(icon), (std::vector<int32_t>{static_cast<int32_t>(icon), static_cast<int32_t>(small)}));
    EXPECT_EQ(_ui_image_find("icon:16x16"), small);

    // In turn: text after the height, a zero width, no size at all, no base name, an unknown base
    // and a size too large to make.
    for (const char* name : {"icon:16x16x", "icon:0x16", "icon:", ":16x16", "nosuch:16x16", "icon:100000x100000"})
        EXPECT_EQ(_ui_image_find(name), DB_HANDLE_ERROR) << name;
    // Finding works on the images already in the store; even the unknown base did not lead to a
    // file search.
    EXPECT_EQ(folder().searches, 0);
}

TEST_F(ImageFindTest, ScalingSourceAndAnimations)
{
    // 48 x 48 loaded and 64 x 64 generated: 40 x 40 comes from the 48.
    const db_handle base = add_image("pic", 16, 16, 32, rgba_fill(256, 1, 1, 1, 255));
    // The three pictures differ in their first byte (1, 200 and 0), so the first byte of the 40 x
    // 40 result tells which one it was scaled from.
    const db_handle loaded = add_image("pic:48x48", 48, 48, 32, rgba_fill(48 * 48, 200, 0, 0, 255));
    const db_handle made = add_image("pic:64x64", 64, 64, 32, rgba_fill(64 * 64, 0, 0, 200, 255));
    (void)imgstore::_ui_image_db_set_flags(made, UI_IMG_GENERATED);
    const int32_t list[] = {static_cast<int32_t>(base), static_cast<int32_t>(loaded), static_cast<int32_t>(made)};
    ASSERT_EQ(_ui_image_db_set_lists(base, 3, list, nullptr), 0);
    const db_handle forty = _ui_image_find("pic:40x40");
    ASSERT_NE(forty, DB_HANDLE_ERROR);
    EXPECT_EQ(pixels_of(forty)[0], 200);

    // An animation gets no variant: its best fit, or itself.
    const db_handle anim = add_image("anim", 8, 8, 8, std::vector<uint8_t>(64, 1));
    const int32_t frames[] = {static_cast<int32_t>(anim)};
    const int32_t delays[] = {100};
    // The delays make this list an animation; the same list without them would only name
    // alternatives.
    ASSERT_EQ(_ui_image_db_set_lists(anim, 1, frames, delays), 0);
    EXPECT_EQ(_ui_image_find("anim:4x4"), anim);
    // This lookup makes nothing, so it shows that the find above left no variant behind under the
    // requested name.
    EXPECT_EQ(_ui_image_db_find("anim:4x4"), DB_HANDLE_ERROR);
}

TEST_F(ImageFindTest, MissingFilesAreSearchedOncePerSearchPath)
{
    EXPECT_EQ(_ui_image_load("gone", 0), -1);
    // The first failure left a placeholder, and the path's hash is still 1, so this call fails
    // without asking the reader again.
    EXPECT_EQ(_ui_image_load("gone", 0), -1);
    EXPECT_EQ(folder().searches, 1);
    const db_handle placeholder = _ui_image_db_find("gone");
    EXPECT_NE(_ui_image_db_get_flags(placeholder) & UI_IMG_PLACEHOLDER, 0);
    ui_image_info info{UI_IMGINFO_WIDTH, 0, 0, 0, -1, -1, nullptr};
    // A placeholder has an entry in the store but no picture, so a query for its width fails as
    // for a missing image.
    EXPECT_EQ(GetImageInfo("gone", &info, nullptr), -1);

    // With a new hash the placeholder no longer answers for the file, and the next load searches
    // again.
    folder().checksum = 2;
    // The bytes are BIF under a .png name: the load succeeds because the content decides the
    // decoder, not the extension.
    folder().files.push_back({"gone.png", bif_file(4, 4, 8)});
    EXPECT_EQ(_ui_image_load("gone", 0), 0);
    EXPECT_EQ(folder().searches, 2);
    // The picture is filled into the placeholder's entry, so a handle taken before the file
    // existed stays good.
    EXPECT_EQ(_ui_image_db_find("gone"), placeholder);
    EXPECT_EQ(_ui_image_db_get_flags(placeholder) & UI_IMG_PLACEHOLDER, 0);
    EXPECT_EQ(_ui_image_get_width("gone"), 4);
}

TEST_F(ImageFindTest, ExtensionsFramesAndCursorChecks)
{
    folder().files.push_back({"pic.bif", bif_file(2, 2, 8)});
    EXPECT_EQ(_ui_image_load("pic.bif", 0), 0);
    // The extension in the name is split off and tried second, after .png; the image is still
    // stored under its full name.
    EXPECT_EQ(folder().asked, (std::vector<std::string>{"pic.png", "pic.bif"}));
    EXPECT_NE(_ui_image_db_find("pic.bif"), DB_HANDLE_ERROR);

    // An icon file of two entries holds its main entry and every entry:
    // frames without delays are alternatives, not an animation.
    const Bytes ico = icon_file({16, 48});
    folder().files.push_back({"icons.ico", std::vector<uint8_t>(ico.begin(), ico.end())});
    EXPECT_EQ(_ui_image_load("icons.ico", 0), 0);
    const db_handle icons = _ui_image_db_find("icons.ico");
    const db_handle second = _ui_image_db_find("icons.ico:1");
    const db_handle third = _ui_image_db_find("icons.ico:2");
    ASSERT_NE(second, DB_HANDLE_ERROR);
    // Three handles for a file of two entries: the main entry under the file's name, then both
    // entries as :1 and :2.
    EXPECT_EQ(list_of(icons), (std::vector<int32_t>{static_cast<int32_t>(icons), static_cast<int32_t>(second),
                                                    static_cast<int32_t>(third)}));
    EXPECT_EQ(_ui_image_db_get_flags(icons) & UI_IMG_ANIMATED, 0);
    EXPECT_EQ(_ui_image_db_get_source(second), icons);
    EXPECT_EQ(_ui_image_get_width("icons.ico:1"), 16);
    // A size the file holds is found, not made.
    EXPECT_EQ(_ui_image_find("icons.ico:16x16"), second);

    struct Case {
        const char* name;
        int32_t width, height;
        const char* said;
    };
    const Case cases[] = {
        {"small", 24, 24, "Cursor image \"small\" is too small (24x24)"},
        {"large", 48, 32, "Cursor image \"large\" is too large (48x32)"},
    };
    for (const Case& c : cases) {
        // The hotspot is given as (1, 1) so that the size is the only thing left to complain
        // about; the test checks that no message mentions a hotspot.
        folder().files.push_back({std::string(c.name) + ".png", bif_file(c.width, c.height, 4, 1, 1)});
        ::testing::internal::CaptureStderr();
        // A wrong size is only reported: the load still returns 0 and the image keeps the size of
        // its file.
        EXPECT_EQ(_ui_image_load_cursor(c.name, 0), 0) << c.name;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("hotspot"), std::string::npos) << said;
        EXPECT_EQ(_ui_image_get_width(c.name), c.width);
    }
}

// A class loads its cursors when the kernel starts, before the built-in
// images exist: the name is a placeholder until the built-ins take it over,
// and then loads as the static built-in.
TEST_F(ImageFindTest, ABuiltInNamedBeforeTheStartTakesItsPlaceholderOver)
{
    const char* name = "UI drag move cursor image";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_image_load_cursor(name, 0), -1);
    (void)::testing::internal::GetCapturedStderr();
    // Finding returns the placeholder's handle rather than an error, so callers must check the
    // flag to know whether there is a picture.
    const db_handle placeholder = _ui_image_find(name);
    ASSERT_NE(placeholder, DB_HANDLE_ERROR);
    EXPECT_NE(_ui_image_db_get_flags(placeholder) & UI_IMG_PLACEHOLDER, 0);

    ASSERT_EQ(_ui_image_init_builtin(), 0);
    // Taken after the built-ins are set up, so the comparison covers the load alone.
    const int32_t searches = folder().searches;
    EXPECT_EQ(_ui_image_load_cursor(name, 0), 0);
    EXPECT_EQ(folder().searches, searches); // no file is looked for
    const db_handle image = _ui_image_find(name);
    EXPECT_EQ(image, placeholder);
    // Masking both bits checks in one step that static is set and placeholder is cleared.
    EXPECT_EQ(_ui_image_db_get_flags(image) & (UI_IMG_PLACEHOLDER | UI_IMG_STATIC), UI_IMG_STATIC);
    EXPECT_EQ(_ui_image_get_width(name), 32);
}

TEST_F(ImageFindTest, InfoRecordsQueriesAndRemoval)
{
    // Two rows of three: 1 2 3 and 4 5 6.
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
    ui_image_info info = borrowed_info(3, 2, 8, pixels, UI_IMGINFO_DECODED | UI_IMGINFO_HOTSPOT);
    info.hot_x = 2;
    info.hot_y = 1;
    ASSERT_EQ(_ui_image_set_info("made", &info, nullptr), 0);

    // A rectangle at a negative x copies from column 0.
    ui_image_info out{UI_IMGINFO_DECODED | UI_IMGINFO_HOTSPOT | UI_IMGINFO_RECT, 0, 0, 0, -1, -1, nullptr};
    // Starts at row 1 of a picture two rows high, so the height is cut to one row. Columns 0 and 1
    // of that row are the bytes 4 and 5.
    const ui_rect part = {-2, 1, 2, 5};
    ASSERT_EQ(GetImageInfo("made", &out, &part), 0);
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 1);
    // The hotspot stays in the coordinates of the whole picture: column 2 lies outside the two
    // columns copied.
    EXPECT_EQ(out.hot_x, 2);
    EXPECT_EQ(out.hot_y, 1);
    EXPECT_EQ(std::vector<uint8_t>(out.pixels, out.pixels + 2), (std::vector<uint8_t>{4, 5}));
    // The pixels handed out belong to the caller, who frees them.
    freemem(out.pixels);

    ::testing::internal::CaptureStderr();
    ui_image_info unknown{UI_IMGINFO_WIDTH, 0, 0, 0, -1, -1, nullptr};
    EXPECT_EQ(GetImageInfo("nothing", &unknown, nullptr), -1);
    EXPECT_EQ(RemoveImage("nothing"), -1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("GetImageInfo: Failed to find image \"nothing\""), std::string::npos);
    EXPECT_NE(said.find("RemoveImage: Failed to find image \"nothing\""), std::string::npos);

    // A variant is not removed by name; its base goes with its variants.
    ASSERT_NE(_ui_image_find("made:6x4"), DB_HANDLE_ERROR);
    EXPECT_EQ(RemoveImage("made:6x4"), -1);
    EXPECT_EQ(RemoveImage("made"), 0);
    EXPECT_EQ(_ui_image_db_find("made"), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_image_db_find("made:6x4"), DB_HANDLE_ERROR);

    // A static image stays.
    const db_handle fixed = _ui_image_db_add("fixed", 1);
    // Removing a static image reports success yet leaves it in place, so the result alone doesn't
    // show that an image is gone.
    EXPECT_EQ(_ui_image_remove(fixed), 0);
    EXPECT_EQ(_ui_image_db_find("fixed"), fixed);
}

TEST_F(ImageFindTest, DisplaySizesAndReferences)
{
    graphics_test_settings().scale_of_100 = 150;
    (void)add_image("sized", 16, 8, 8, std::vector<uint8_t>(128, 2));
    ui_image_draw_rec draw{};
    // Without a handle the reference is resolved by its name.
    draw.ref = {DB_HANDLE_ERROR, "sized"};
    ASSERT_EQ(_ui_image_ref_get_size(&draw), 0);
    // At a scale of 150 percent, 16 x 8 becomes 24 x 12.
    EXPECT_EQ(draw.width, 24);
    EXPECT_EQ(draw.height, 12);
    // Writes to the same width and height fields, replacing the scaled size.
    ASSERT_EQ(_ui_image_ref_get_unscaled_size(&draw), 0);
    EXPECT_EQ(draw.width, 16);
    EXPECT_EQ(_ui_image_ref_get_flags(&draw.ref), UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR | UI_IMG_NO_WINDOW_COLORS);

    ui_image_ref missing{DB_HANDLE_ERROR, ""};
    EXPECT_EQ(_ui_image_ref_resolve(&missing), -1);
    ui_image_draw_rec unknown{};
    unknown.ref = {DB_HANDLE_ERROR, "unknown"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_image_ref_get_size(&unknown), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Failed to find image \"unknown\""), std::string::npos);
    // A failed lookup leaves the size at zero.
    EXPECT_EQ(unknown.width, 0);
}

} // namespace imgstore
