// The image records over the UI database: keys, names, geometry, lists,
// removal and the stored analysis flags.
#include "tests/ui/images/img_store_fixture.h"
#include "ui/database/db_key.h"

#include <gtest/gtest.h>

namespace imgstore {

using ImageDbTest = ImageStoreTest;

// Keys are decimal counters starting at 0. The second argument of the add call decides whether a
// new record starts with UI_IMG_STATIC.
TEST_F(ImageDbTest, RecordsAreNumberedAndFoundByName)
{
    const db_handle first = _ui_image_db_add("first", 0);
    const db_handle second = _ui_image_db_add("second", 1);
    ASSERT_NE(first, DB_HANDLE_ERROR);
    EXPECT_STREQ(db_key_name(first), "0");
    EXPECT_STREQ(db_key_name(second), "1");
    EXPECT_EQ(_ui_image_db_get_flags(first), 0);
    EXPECT_EQ(_ui_image_db_get_flags(second), UI_IMG_STATIC);
    EXPECT_STREQ(_ui_image_db_get_name(second), "second");
    EXPECT_EQ(_ui_image_db_get_source(first), DB_HANDLE_ERROR);

    // An existing name comes back untouched.
    ASSERT_EQ(imgstore::_ui_image_db_set_flags(first, UI_IMG_SCRATCH), 0);
    // The 1 would ask for a static image, but the flags of a record that exists are not changed by
    // adding its name again.
    EXPECT_EQ(_ui_image_db_add("first", 1), first);
    EXPECT_EQ(_ui_image_db_get_flags(first), UI_IMG_SCRATCH);

    EXPECT_EQ(_ui_image_db_find("second"), second);
    // A prefix of a stored name is no match; the whole name has to agree.
    EXPECT_EQ(_ui_image_db_find("secon"), DB_HANDLE_ERROR);
    // The length limits the comparison to "first", so a name can be looked up inside a longer text
    // without cutting it out.
    EXPECT_EQ(_ui_image_db_find_len("first:16x16", 5), first);
    EXPECT_EQ(_ui_image_db_find(nullptr), DB_HANDLE_ERROR);

    // The lower layers reach the same records through the query table.
    EXPECT_EQ(::_ui_image_db_find("first"), first);

    // Removal takes the name out; the counter is not reused.
    ASSERT_EQ(_ui_image_db_remove(first), 0);
    EXPECT_EQ(_ui_image_db_find("first"), DB_HANDLE_ERROR);
    // Two records were numbered 0 and 1, so the new one is 2 even though 0 is free again.
    EXPECT_STREQ(db_key_name(_ui_image_db_add("third", 0)), "2");

    // The caller owns both the array and the strings in it, so the strings are freed first and the
    // array last.
    char** names = nullptr;
    ASSERT_EQ(_ui_image_list_names(&names), 2);
    EXPECT_STREQ(names[0], "second");
    EXPECT_STREQ(names[1], "third");
    for (int i = 0; i < 2; ++i)
        freemem(names[i]);
    freemem(names);
    // A null list is allowed and gives just the count.
    EXPECT_EQ(_ui_image_db_list(nullptr), 2);
}

TEST_F(ImageDbTest, GeometryKeepsOrClearsPixels)
{
    const db_handle image = add_image("picture", 2, 1, 8, {3, 4}, 1);
    // The outs start at -5, a value the record does not hold, so an out that was not written would
    // be noticed.
    int32_t width = -5, height = -5, depth = -5, hot = -5;
    uint8_t* pixels = nullptr;
    ASSERT_EQ(_ui_image_db_get_geometry(image, &width, &height, &depth, &hot, &pixels), 0);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(hot, 1);
    ASSERT_NE(pixels, nullptr);

    // No pixels with a positive size keeps them; width 0 clears them.
    ASSERT_EQ(_ui_image_db_set_geometry(image, 1, 2, 8, -1, nullptr), 0);
    // Outs that are not wanted may be null; here only the pixel pointer is read.
    uint8_t* kept = nullptr;
    (void)_ui_image_db_get_geometry(image, nullptr, nullptr, nullptr, nullptr, &kept);
    // The same address, not merely equal pixels: the size changed while the buffer stayed in
    // place.
    EXPECT_EQ(kept, pixels);
    ASSERT_EQ(_ui_image_db_set_geometry(image, 0, 2, 8, -1, nullptr), 0);
    (void)_ui_image_db_get_geometry(image, nullptr, nullptr, nullptr, nullptr, &kept);
    EXPECT_EQ(kept, nullptr);
    // Clearing only drops the record's pointer. The address fetched earlier is the last hold on
    // the buffer, so the test frees it.
    freemem(pixels);

    // A bad handle leaves the outs alone.
    width = 77;
    // The result is 0 here as well, so callers cannot detect a bad handle from it and should set
    // their outs beforehand.
    EXPECT_EQ(_ui_image_db_get_geometry(DB_HANDLE_ERROR, &width, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(width, 77);
    EXPECT_EQ(_ui_image_db_get_flags(DB_HANDLE_ERROR), 0);
    EXPECT_EQ(_ui_image_db_get_frame(DB_HANDLE_ERROR), 0);
    EXPECT_EQ(_ui_image_db_get_timer(DB_HANDLE_ERROR), nullptr);
}

TEST_F(ImageDbTest, ListsDelaysFramesAndObjects)
{
    const db_handle image = _ui_image_db_add("anim", 0);
    // Both pointers start at a non-null dummy that is not dereferenced, to show that a record
    // without lists writes null and does not skip the outs.
    const int32_t* list = reinterpret_cast<const int32_t*>(1);
    const int32_t* delays = reinterpret_cast<const int32_t*>(1);
    EXPECT_EQ(_ui_image_db_get_lists(image, &list, &delays), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(delays, nullptr);

    // The first entry of the frame list is the image's own handle; the others are plain numbers to
    // read back.
    const int32_t frames[] = {static_cast<int32_t>(image), 7, 9};
    // Null delays give a list without animation, so only UI_IMG_HAS_LIST is set. Passing delays
    // below adds UI_IMG_ANIMATED.
    ASSERT_EQ(_ui_image_db_set_lists(image, 3, frames, nullptr), 0);
    EXPECT_EQ(_ui_image_db_get_flags(image), UI_IMG_HAS_LIST);
    ASSERT_EQ(_ui_image_db_get_lists(image, &list, nullptr), 3);
    EXPECT_EQ(list[2], 9);

    const int32_t waits[] = {100, 200, 300};
    ASSERT_EQ(_ui_image_db_set_lists(image, 3, frames, waits), 0);
    EXPECT_EQ(_ui_image_db_get_flags(image), UI_IMG_HAS_LIST | UI_IMG_ANIMATED);
    ASSERT_EQ(_ui_image_db_get_lists(image, &list, &delays), 3);
    EXPECT_EQ(delays[1], 200);
    ASSERT_EQ(_ui_image_db_set_frame(image, 2), 0);
    // The timer is kept as a plain pointer, so the address of a local is enough to check it.
    int timer_object = 0;
    ASSERT_EQ(_ui_image_db_set_timer(image, &timer_object), 0);
    EXPECT_EQ(_ui_image_db_get_frame(image), 2);
    EXPECT_EQ(_ui_image_db_get_timer(image), &timer_object);

    // Emptying keeps the flags and resets the frame and the timer.
    ASSERT_EQ(_ui_image_db_set_lists(image, 0, nullptr, nullptr), 0);
    EXPECT_EQ(_ui_image_db_get_flags(image), UI_IMG_HAS_LIST | UI_IMG_ANIMATED);
    // The flags outlive the list, so whether there are frames must be read from this count and not
    // from UI_IMG_HAS_LIST.
    EXPECT_EQ(_ui_image_db_get_lists(image, &list, nullptr), 0);
    EXPECT_EQ(_ui_image_db_get_frame(image), 0);
    EXPECT_EQ(_ui_image_db_get_timer(image), nullptr);

    int color = 0, cursor = 0;
    void* color_object = &color;
    void* cursor_object = &cursor;
    // Each object is passed by the address of its pointer. A null address leaves that slot null
    // here, as the second object shows.
    ASSERT_EQ(_ui_image_db_set_sysdep(image, &color_object, nullptr, nullptr, &cursor_object), 0);
    void* objects[4] = {};
    ASSERT_EQ(_ui_image_db_get_sysdep(image, &objects[0], &objects[1], &objects[2], &objects[3]), 0);
    EXPECT_EQ(objects[0], &color);
    EXPECT_EQ(objects[1], nullptr);
    EXPECT_EQ(objects[3], &cursor);
}

TEST_F(ImageDbTest, UpdateFlagsReplacesOnlyTheAnalysisBits)
{
    std::vector<uint8_t> pixels = {20, 20};
    const db_handle image = _ui_image_db_add("window colour", 1);
    // Starts with two analysis bits that are wrong for these pixels, next to UI_IMG_STATIC, which
    // is not an analysis bit. Index 20 is a window colour and not transparent, so both wrong bits
    // must go and the static one must stay.
    ASSERT_EQ(imgstore::_ui_image_db_set_flags(image, UI_IMG_STATIC | UI_IMG_NO_WINDOW_COLORS | UI_IMG_ALL_TRANSPARENT), 0);
    ui_image_draw_rec draw{};
    draw.ref = {image, "window colour"};
    draw.width = 2;
    draw.height = 1;
    draw.depth = 8;
    draw.pixels = pixels.data();
    EXPECT_EQ(_ui_image_update_flags(&draw), UI_IMG_STATIC | UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR);
    // The new flags are stored in the record as well as returned.
    EXPECT_EQ(_ui_image_db_get_flags(image), UI_IMG_STATIC | UI_IMG_OPAQUE | UI_IMG_SINGLE_COLOR);
}

} // namespace imgstore
