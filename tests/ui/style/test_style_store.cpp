// The style manager over the image store itself: colour pseudo-images,
// the built-in pictures and unloading, with records of the store.
#include <string>

#include "tests/ui/images/img_store_fixture.h"
#include "ui/images/img_store.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/style.h"

namespace {

struct StyleStoreTest : ImageStoreTest {
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        static ui_style_layer base{};
        static ui_style_layer glass{};
        ASSERT_EQ(_ui_style_layer_init(&base, style_data_create(), nullptr, "Base", 1), 0);
        ASSERT_EQ(_ui_style_layer_init(&glass, style_data_create(), nullptr, "Glass", 1), 0);
        ASSERT_EQ(_ui_style_registry_set_base(&base, &glass), 0);
    }
};

TEST_F(StyleStoreTest, PseudoImagesAndBuiltInPicturesAreRecordsOfTheStore)
{
    testing::internal::CaptureStderr();
    const int32_t style = _ui_style_load("tinted", 0, 0, "[PushButton]\nBGColor = 255 0 0 128\n");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(style, 2);
    const db_handle tint = imgstore::_ui_image_db_find(" 0x800000ff");
    ASSERT_NE(tint, DB_HANDLE_ERROR);
    EXPECT_EQ(pixels_of(tint), (std::vector<uint8_t>{255, 0, 0, 128}));
    // The colour images are left out of the style's images and go with it.
    EXPECT_EQ(_ui_style_list_images(style, nullptr), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_style_remove("tinted"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(imgstore::_ui_image_db_find(" 0x800000ff"), DB_HANDLE_ERROR);

    // The fallback layer's pictures are static records of the listed sizes.
    const db_handle underline = imgstore::_ui_image_db_find("UI Style Manager Default Image 2");
    ASSERT_NE(underline, DB_HANDLE_ERROR);
    EXPECT_NE(imgstore::_ui_image_db_get_flags(underline) & UI_IMG_STATIC, 0);
    EXPECT_EQ(imgstore::_ui_image_get_width("UI Style Manager Default Image 13"), 40);
    (void)_ui_style_classic_data();
    EXPECT_EQ(imgstore::_ui_image_get_height("UI Style Manager Image 83"), 21);
    EXPECT_EQ(imgstore::_ui_image_get_depth("UI Style Manager Image 27"), 1);
    EXPECT_EQ(pixels_of(imgstore::_ui_image_db_find("UI Style Manager Image 59")).front(), 18);
}

// The built-in styles' pictures are records of the image database: a
// toolkit started again has a new one, where they are made again and the
// styles' records name them.
TEST_F(StyleStoreTest, ANewImageDatabaseGetsTheBuiltInPicturesAgain)
{
    void* const default_data = _ui_style_default_data();
    void* const classic_data = _ui_style_classic_data();
    ASSERT_NE(imgstore::_ui_image_db_find("UI Style Manager Default Image 2"), DB_HANDLE_ERROR);
    // A new database, whose start sets the base styles again.
    TearDown();
    SetUp();
    EXPECT_EQ(_ui_style_default_data(), default_data);
    EXPECT_EQ(_ui_style_classic_data(), classic_data);
    const db_handle underline = imgstore::_ui_image_db_find("UI Style Manager Default Image 2");
    ASSERT_NE(underline, DB_HANDLE_ERROR);
    EXPECT_EQ(static_cast<const ui_style_part_record*>(default_data)[70].glyph[0], underline);
    EXPECT_STREQ(static_cast<const ui_style_part_record*>(default_data)[70].font, "bold");
    EXPECT_EQ(imgstore::_ui_image_get_height("UI Style Manager Image 83"), 21);
}

} // namespace
