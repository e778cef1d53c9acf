// A fresh UI database with the kernel, the colour table and the image store
// started: the fixture of the tests that keep images as records.
#pragma once

#include <cstring>
#include <vector>

#include "tests/ui/graphics/graphics_fixture.h"
#include "tests/ui/images/img_test_support.h"
#include "ui/database/queries/img_queries.h"
#include "ui/images/img_record.h"
#include "ui/images/img_start.h"

// A record of the name holding a getmem copy of the pixels.
inline db_handle add_image(const char* name, int32_t width, int32_t height, int32_t depth,
                           const std::vector<uint8_t>& pixels, int32_t hot_spot = -1)
{
    const db_handle image = imgstore::_ui_image_db_add(name, 0);
    (void)imgstore::_ui_image_db_set_geometry(image, width, height, depth, hot_spot, pixel_copy(pixels));
    return image;
}

// The record's pixels as bytes.
inline std::vector<uint8_t> pixels_of(db_handle image)
{
    int32_t width = 0, height = 0, depth = 0;
    uint8_t* pixels = nullptr;
    (void)imgstore::_ui_image_db_get_geometry(image, &width, &height, &depth, nullptr, &pixels);
    if (pixels == nullptr)
        return {};
    const size_t each = depth >= 24 ? 4 : 1;
    return {pixels, pixels + static_cast<size_t>(width) * height * each};
}

// The records own their pixels; the database does not free them.
inline void free_image_pixels()
{
    db_handle* images = nullptr;
    const int32_t count = imgstore::_ui_image_db_list(&images);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* pixels = nullptr;
        (void)imgstore::_ui_image_db_get_geometry(images[i], nullptr, nullptr, nullptr, nullptr, &pixels);
        freemem(pixels);
        (void)imgstore::_ui_image_db_set_geometry(images[i], 0, 0, 0, -1, nullptr);
    }
    freemem(images);
}

struct ImageStoreTest : GraphicsTest {
    void SetUp() override
    {
        GraphicsTest::SetUp();
        ASSERT_EQ(_ui_color_init(), 0);
        _ui_images_start();
    }
    void TearDown() override
    {
        free_image_pixels();
        _ui_img_set_queries(nullptr);
        GraphicsTest::TearDown();
    }
};
