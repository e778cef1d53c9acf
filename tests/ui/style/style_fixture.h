// The style tests' set-up: the kernel over the working fills, the image
// store and the resource search replaced by the fakes of style_fakes.h, a
// scratch folder for style files, and a registry whose base layer and
// Glass layer define nothing (so the fallback layer and the fixed answers
// show).
#pragma once

#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/ui/graphics/graphics_fixture.h"
#include "tests/ui/style/style_fakes.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/style.h"
#include "ui/style/style_startup.h"

// Starts the registry with empty base and Glass layers.
inline void style_registry_start()
{
    static ui_style_layer base{};
    static ui_style_layer glass{};
    ASSERT_EQ(_ui_style_layer_init(&base, style_data_create(), nullptr, "Base Scheme", 1), 0);
    ASSERT_EQ(_ui_style_layer_init(&glass, style_data_create(), nullptr, "Glass", 1), 0);
    ASSERT_EQ(_ui_style_registry_set_base(&base, &glass), 0);
}

// The records of a style's data for a part (through its map).
inline ui_style_part_record* style_test_record(int32_t index, int32_t part)
{
    ui_style_layer* layer = _ui_style_layer(index);
    return layer != nullptr ? style_record(layer->data, layer->map, part) : nullptr;
}

struct StyleTest : GraphicsTest {
    ScratchDir scratch;

    void SetUp() override
    {
        GraphicsTest::SetUp();
        style_fakes_install();
        style_fakes().folder = scratch.path();
    }
    void TearDown() override
    {
        _ui_style_close();
        style_fakes_remove();
        GraphicsTest::TearDown();
    }

    // Writes a style file into the scratch folder: its path.
    std::string style_file(const std::string& name, const std::string& text)
    {
        const std::string path = scratch / name;
        EXPECT_TRUE(write_file(path, text));
        return path;
    }
};
