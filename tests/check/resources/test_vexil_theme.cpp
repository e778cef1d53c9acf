// The check program's theme library: a 64-bit DLL image of type-10
// resources that the resource-library reader and an outside resource lister
// both read alike; its style definition reads without a line report, every
// picture it names is in the library as an 8-bit RGBA PNG, and as the user
// style file it draws the push buttons' faces.
#include <png.h>

#include <cstdio>
#include <set>
#include <string>

#include "coretools/messages/qor_resdll.h"
#include "platform/plat_env.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "tests/ui/images/img_store_fixture.h"
#include "tests/ui/style/style_fixture.h"
#include "ui/images/img_start.h"
#include "ui/kernel/krn_global.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/style_start.h"
#include "ui/style/style_startup.h"
#include "zarevud/rtlcore/xar.h"

namespace {

const std::string THEME_LIBRARY = std::string(ZV_CHECK_RESOURCE_DIR) + "/orvo4.dll";
const std::string THEME_SOURCE = std::string(ZV_CHECK_RESOURCE_SOURCE_DIR) + "/orvo4.sdf";

struct ThemeLibrary {
    ResourceDll* library = resource_dll_load(THEME_LIBRARY.c_str());
    ~ThemeLibrary() { (void)resource_dll_unload(&library); }

    [[nodiscard]] std::string data(const std::string& name) const
    {
        uint32_t size = 0;
        const void* bytes = resource_dll_get_data(library, name.c_str(), resource_id(RESOURCE_TYPE_RCDATA), &size);
        return bytes != nullptr ? std::string(static_cast<const char*>(bytes), size) : std::string();
    }
    [[nodiscard]] std::set<std::string> names() const
    {
        std::set<std::string> found;
        const ResourceDllEnumCallback callback = {
            [](void* data, void*, const char* name, intptr_t) { static_cast<std::set<std::string>*>(data)->insert(name); },
            &found, 0};
        (void)resource_dll_enumerate(library, resource_id(RESOURCE_TYPE_RCDATA), &callback);
        return found;
    }
};

// The names of the type-10 resources that wrestool lists ("--type=10
// --name='X' ..." a line); a line of another type is kept as "type?X".
std::set<std::string> listed_by_wrestool(const std::string& path)
{
    std::set<std::string> listed;
    std::FILE* pipe = popen(("wrestool -l '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return listed;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text = line;
        const size_t name = text.find("--name='");
        if (name == std::string::npos) {
            listed.insert("unexpected line: " + text);
            continue;
        }
        const size_t end = text.find('\'', name + 8);
        const std::string found = text.substr(name + 8, end - name - 8);
        listed.insert(text.rfind("--type=10 ", 0) == 0 ? found : "type?" + found);
    }
    const int status = pclose(pipe);
    if (status != 0)
        listed.insert("wrestool status " + std::to_string(status));
    return listed;
}

// Empty when bytes are an 8-bit RGBA PNG that decodes, else what is wrong.
std::string png_fault(const std::string& bytes)
{
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 33 || bytes.compare(0, 8, reinterpret_cast<const char*>(signature), 8) != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return "no PNG";
    if (bytes[24] != 8 || bytes[25] != 6) // bit depth, colour type RGBA
        return "not 8-bit RGBA";
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
        return image.message;
    image.format = PNG_FORMAT_RGBA;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
        return image.message;
    return image.width > 0 && image.height > 0 ? "" : "empty";
}

} // namespace

TEST(VexilTheme, TheLibraryIsA64BitDllThatBothListersReadAlike)
{
    const std::string image = read_file(THEME_LIBRARY);
    ASSERT_GE(image.size(), 2u);
    EXPECT_EQ(image.substr(0, 2), "MZ");
    int32_t bits = 0;
    EXPECT_EQ(resource_dll_is_dll_image(THEME_LIBRARY.c_str(), &bits), 1);
    EXPECT_EQ(bits, 64);

    ThemeLibrary theme;
    ASSERT_NE(theme.library, nullptr);
    // Found by the name the style reader asks, in lower case.
    EXPECT_EQ(theme.data("orvo4.sdf"), read_file(THEME_SOURCE));
    const std::set<std::string> names = theme.names();
    EXPECT_EQ(names.count("ORVO4.SDF"), 1u);
    EXPECT_GT(names.size(), 1u);
    EXPECT_EQ(listed_by_wrestool(THEME_LIBRARY), names);
}

struct VexilThemeStyleTest : StyleTest {};

TEST_F(VexilThemeStyleTest, TheStyleReadsWithoutReportsAndEveryPictureDecodes)
{
    // The style reader takes the library as a style file of the same name.
    const std::string path = scratch / "orvo4.sdf";
    ASSERT_TRUE(write_file(path, read_file(THEME_LIBRARY)));
    char name[1024] = "";
    ui_color_scheme* scheme = nullptr;
    ui_style_font_entry* fonts = nullptr;
    ui_style_class_default* defaults = nullptr;
    testing::internal::CaptureStderr();
    void* data = _ui_style_parse_file(path.c_str(), -1, name, &scheme, &fonts, &defaults, -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(data, nullptr) << printed;
    EXPECT_STREQ(name, "KVX Orvo 4");
    EXPECT_EQ(printed.find(" at line "), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Failed to load image"), std::string::npos) << printed;
    EXPECT_NE(scheme, nullptr); // the window colours
    style_data_free(&data);
    style_free_fonts(&fonts);
    xar_free(&defaults);

    // Every picture the text names is in the library and decodes; every
    // picture of the library is named.
    ThemeLibrary theme;
    const std::string text = theme.data("ORVO4.SDF");
    const ui_style_source source = {text.c_str(), static_cast<int32_t>(text.size()), nullptr};
    ui_style_entry* entries = _ui_style_parse_lines(&source, nullptr, nullptr, nullptr);
    ASSERT_NE(entries, nullptr);
    std::set<std::string> named;
    for (int32_t i = 0; i < xar_count(&entries); ++i) {
        if (entries[i].kind == UI_STYLE_PROP_BG_IMAGE || entries[i].kind == UI_STYLE_PROP_GLYPH)
            named.insert(entries[i].text);
    }
    style_free_entries(&entries);
    ASSERT_FALSE(named.empty());
    for (const std::string& picture : named) {
        EXPECT_EQ(picture.rfind("ORVO4/", 0), 0u) << picture;
        EXPECT_EQ(png_fault(theme.data(picture)), "") << picture;
    }
    std::set<std::string> held = theme.names();
    held.erase("ORVO4.SDF");
    EXPECT_EQ(held, named);
}

// A push button's face drawn by the base style on a context of the drawing
// layer, with the real image store decoding the theme's pictures.
struct VexilThemeFaceTest : DrawingTest {
    ScratchDir scratch;

    void SetUp() override
    {
        DrawingTest::SetUp();
        for (const char* name : {"UI_STYLE", "UI_STYLE_FILE"})
            plat_env_unset(name);
        _ui_images_start();
        _ui_style_start();
    }
    void TearDown() override
    {
        _ui_style_close();
        free_image_pixels();
        _ui_style_set_queries(nullptr);
        _ui_img_set_queries(nullptr);
        _ui_img_set_services(nullptr);
        DrawingTest::TearDown();
    }

    // The colour in the middle of a 60 x 24 push button face.
    uint32_t face_middle()
    {
        ui_gfx face{};
        open(&face, 32, 60, 24);
        paint(face, 0xFF000000);
        const ui_rect rect = {0, 0, 60, 24};
        EXPECT_EQ(_ui_style_draw_background(&face, 0, 0, 0, &rect, nullptr, nullptr), 0);
        const uint32_t colour = rgb(face, 30, 12);
        (void)_ui_gfx_close_memory(&face);
        return colour;
    }
};

TEST_F(VexilThemeFaceTest, APushButtonsFaceIsTheThemesOnlyAsTheUserStyle)
{
    testing::internal::CaptureStderr();
    ASSERT_EQ(_ui_style_init(6), 0);
    const uint32_t built_in = face_middle();
    const std::string path = scratch / "orvo4.sdf";
    ASSERT_TRUE(write_file(path, read_file(THEME_LIBRARY)));
    ASSERT_EQ(krn_global_modify_one(4045, reinterpret_cast<intptr_t>(path.c_str())), 0);
    ASSERT_EQ(_ui_style_init(6), 0);
    const uint32_t themed = face_middle();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(_ui_style_get_name(0), "KVX Orvo 4") << printed;
    EXPECT_EQ(themed, 0xE6EEF8u) << printed; // the face of ORVO4/BUTTON_NORMAL.PNG
    // The built-in style drew its own face over the black paint.
    EXPECT_NE(built_in, 0u);
    EXPECT_NE(built_in, 0xE6EEF8u) << std::hex << built_in;
}
