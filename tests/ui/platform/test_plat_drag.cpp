// The drag state's data and accessors, headless: types, stored copies and
// the copies handed out, names made absolute, the drop zone and the
// cursors' defaults, through the query table as the layers below see them.
#include "ui/platform/plat_drag.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "ui/database/queries/plat_queries.h"
#include "ui/platform/plat_start.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Stores one payload after another with _ui_dnd_set_data, reads it back through the matching
// _ui_dnd_get_data overload and frees what was handed out. The calls take no state object, so what
// one test stored would still be there for the next; that is why both SetUp and TearDown go back
// to type 0.
class DragData : public ::testing::Test {
protected:
    void SetUp() override
    {
        _ui_platform_start();
        ASSERT_EQ(_ui_dnd_set_type(0), 0);
    }
    void TearDown() override
    {
        (void)_ui_dnd_set_type(0);
        // The start's table answers for a toolkit that is not there.
        _ui_plat_set_queries(nullptr);
    }
};

// Turns the stored file list into strings and releases it: each name is its own allocation, and so
// is the array. An ASSERT cannot be used in a function that returns a value, so a failed read
// comes back as the single entry "(failed)", which shows up in the caller's comparison.
std::vector<std::string> stored_files()
{
    ui_dnd_file_list list{};
    std::vector<std::string> names;
    if (uiplat::_ui_dnd_get_data(&list) != 0)
        return {"(failed)"};
    for (int32_t i = 0; i < list.count; ++i) {
        // The text is copied before it is freed. A name that was stored as null has to arrive here
        // as an empty string, because a std::string must not be built from a null pointer.
        names.emplace_back(list.names[i]);
        freemem(list.names[i]);
    }
    freemem(list.names);
    return names;
}

} // namespace

TEST_F(DragData, TypesAreSetOnlyForWhatWasStored)
{
    ASSERT_EQ(_ui_dnd_set_data(UI_DND_TEXT, u"dragged"), 0);
    EXPECT_EQ(_ui_dnd_set_type(16), -1) << "file drops are no drag type";
    EXPECT_EQ(_ui_dnd_get_type(), UI_DND_TEXT) << "a refused type leaves the data";
    char16_t* text = nullptr;
    ASSERT_EQ(uiplat::_ui_dnd_get_data(&text), 0);
    EXPECT_EQ(std::u16string(text), u"dragged");
    freemem(text);

    // Null text is accepted and stored as an empty text, so the read still succeeds and hands out
    // a buffer that has to be freed.
    EXPECT_EQ(_ui_dnd_set_data(UI_DND_TEXT, nullptr), 0);
    ASSERT_EQ(uiplat::_ui_dnd_get_data(&text), 0);
    EXPECT_EQ(std::u16string(text), u"");
    freemem(text);

    EXPECT_EQ(_ui_dnd_set_data(3, u"x"), -1);
    EXPECT_EQ(_ui_dnd_set_type(0), 0);
    EXPECT_EQ(uiplat::_ui_dnd_get_data(&text), -1) << "nothing to hand out for type 0";
    // Text is stored again first, so that the -1 on the next line comes from the null destination
    // and not from an empty store.
    EXPECT_EQ(_ui_dnd_set_data(UI_DND_TEXT, u"x"), 0);
    EXPECT_EQ(uiplat::_ui_dnd_get_data(nullptr), -1);

    // A component that is not there: type 8 with empty names.
    const ui_dnd_component_name missing{"NoDevice", "NoComponent"};
    ASSERT_EQ(_ui_dnd_set_data(UI_DND_COMPONENT, &missing), 0);
    EXPECT_EQ(_ui_dnd_get_type(), UI_DND_COMPONENT);
    ui_dnd_component_names names{};
    ASSERT_EQ(uiplat::_ui_dnd_get_data(&names), 0);
    EXPECT_STREQ(names.device, "");
    EXPECT_STREQ(names.component, "");
    // Empty names are allocations too, each released on its own.
    freemem(names.device);
    freemem(names.component);
    // Setting a drag component that is not live clears it and the type.
    EXPECT_EQ(uiplat::_ui_dnd_set_drag_component(DB_HANDLE_ERROR), 0);
    EXPECT_EQ(_ui_dnd_get_type(), 0);
    EXPECT_EQ(_ui_dnd_get_drag_component(), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR) << "no drag in progress";
    EXPECT_EQ(uiplat::_ui_dnd_accepts_drag(DB_HANDLE_ERROR), 0);
    EXPECT_EQ(uiplat::_ui_dnd_is_drop_site(DB_HANDLE_ERROR), 0);
}

TEST_F(DragData, AnImageComesBackAsItsOwnCopyOfEveryPixel)
{
    struct Case {
        int32_t depth;
        size_t bytes; // of a 3 x 2 image
    };
    // The buffer sizes are for 3 x 2 pixels: 6 bytes at depth 8, but 24 at both 24 and 32, so a
    // 24-bit pixel also takes four bytes.
    const Case cases[] = {{8, 6}, {24, 24}, {32, 24}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(c.bytes);
        // The pattern runs from 1 at byte 0 to 162 at byte 23, so no two bytes are equal and none
        // is 0. Zeroing the source buffer below therefore cannot go unnoticed if the store still
        // pointed at it.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 7 + 1);
        const ui_image_info image{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS,
                                  3, 2, c.depth, -1, -1, pixels.data()};
        ASSERT_EQ(_ui_dnd_set_data(UI_DND_IMAGE, &image), 0);
        EXPECT_EQ(_ui_dnd_get_type(), UI_DND_IMAGE);
        pixels.assign(pixels.size(), 0); // the store has its own copy
        ui_image_info out{};
        ASSERT_EQ(uiplat::_ui_dnd_get_data(&out), 0);
        ASSERT_NE(out.pixels, nullptr);
        EXPECT_EQ(out.width, 3);
        EXPECT_EQ(out.depth, c.depth);
        for (size_t i = 0; i < c.bytes; ++i)
            ASSERT_EQ(out.pixels[i], static_cast<uint8_t>(i * 7 + 1)) << c.depth << " byte " << i;
        freemem(out.pixels);
    }
    // Without pixels (or any of the four facts) the type stays 0.
    const ui_image_info no_pixels{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH, 3, 2, 24, -1, -1, nullptr};
    EXPECT_EQ(_ui_dnd_set_data(UI_DND_IMAGE, &no_pixels), 0);
    EXPECT_EQ(_ui_dnd_get_type(), 0);
}

TEST_F(DragData, FileNamesAreCopiedAndMadeAbsoluteOnRequest)
{
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const char* names[] = {"/tmp/absolute.txt", "relative.txt", nullptr};
    ui_dnd_files files{3, names, 0};
    ASSERT_EQ(_ui_dnd_set_data(UI_DND_FILES, &files), 0);
    EXPECT_EQ(_ui_dnd_get_type(), UI_DND_FILES);
    EXPECT_EQ(stored_files(), (std::vector<std::string>{"/tmp/absolute.txt", "relative.txt", ""}));

    // The same three names again, now with the flag set: only the relative one changes. With a
    // working directory of /work it would come back as /work/relative.txt, while the null name is
    // still an empty string and gets no directory.
    files.make_absolute = 1;
    ASSERT_EQ(_ui_dnd_set_data(UI_DND_FILES, &files), 0);
    EXPECT_EQ(stored_files(), (std::vector<std::string>{"/tmp/absolute.txt", std::string(cwd) + "/relative.txt", ""}));

    // A name too long to resolve stays as given.
    const std::string long_name(1500, 'n');
    const char* long_names[] = {long_name.c_str()};
    const ui_dnd_files too_long{1, long_names, 1};
    ASSERT_EQ(_ui_dnd_set_data(UI_DND_FILES, &too_long), 0);
    EXPECT_EQ(stored_files(), (std::vector<std::string>{long_name}));

    // The count decides, not the array: names still points at three entries, yet a count of 0
    // succeeds and leaves type 0.
    const ui_dnd_files none{0, names, 0};
    EXPECT_EQ(_ui_dnd_set_data(UI_DND_FILES, &none), 0);
    EXPECT_EQ(_ui_dnd_get_type(), 0);
}

TEST_F(DragData, ZonesPositionsAndCursorDefaults)
{
    struct Case {
        ui_point point;
        int32_t zone;
    };
    // The area is 100 x 60, and its middle belongs to the far half: x 49 is left and x 50 right, y
    // 29 is upper and y 30 lower. That gives 1 for upper left, 3 for upper right, 7 for lower left
    // and 9 for lower right.
    const Case cases[] = {{{0, 0}, 1}, {{49, 29}, 1}, {{50, 0}, 3}, {{0, 30}, 7}, {{50, 30}, 9}, {{99, 59}, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(uiplat::_ui_dnd_zone_of(c.point, 100, 60), c.zone) << c.point.x << "," << c.point.y;

    // Each setter gets a different value, so a getter that answered from another's field would be
    // noticed.
    uiplat::_ui_dnd_set_pointer_pos(ui_point{5, 6});
    uiplat::_ui_dnd_set_target_pos(ui_point{7, 8});
    uiplat::_ui_dnd_set_drop_zone(9);
    uiplat::_ui_dnd_set_modifiers(0x10000);
    ui_point point{};
    ASSERT_EQ(_ui_krn_dnd_get_pointer_pos(&point), 0);
    EXPECT_EQ(point.x, 5);
    ASSERT_EQ(_ui_krn_dnd_get_target_pos(&point), 0);
    EXPECT_EQ(point.y, 8);
    EXPECT_EQ(_ui_krn_dnd_get_pointer_pos(nullptr), -1);
    EXPECT_EQ(_ui_krn_dnd_get_drop_zone(), 9);
    EXPECT_EQ(_ui_krn_dnd_get_modifiers(), 0x10000);

    // Names that are no cursor image fall back; nothing is shown outside a drag.
    EXPECT_EQ(_ui_dnd_set_drag_cursor("no such cursor"), 0);
    EXPECT_EQ(_ui_dnd_set_illegal_cursor(nullptr), 0);
    EXPECT_STREQ(uiplat::_ui_dnd_cursor_name(), "UI arrow cursor image");
}

// Needs no fixture, as it works only on drop handles built here. Of a CR LF pair just the CR goes,
// and the UTF-8 bytes of the third name pass unchanged. The caller owns the names and the array,
// while the handle stays the test's to finish.
TEST(DroppedFileNames, EveryNameComesNarrowWithoutCrLf)
{
    const char* names[] = {"/tmp/plain", "/tmp/two\r\nlines", "/tmp/\xc3\xa9t\xc3\xa9"};
    PlatHdrop drop = plat_make_hdrop(names, 3, PlatPoint{0, 0}, 0);
    char** listed = nullptr;
    ASSERT_EQ(uiplat::_ui_dnd_list_dropped_files(drop, &listed), 3);
    EXPECT_STREQ(listed[0], "/tmp/plain");
    EXPECT_STREQ(listed[1], "/tmp/two\nlines");
    EXPECT_STREQ(listed[2], "/tmp/\xc3\xa9t\xc3\xa9");
    for (int i = 0; i < 3; ++i)
        freemem(listed[i]);
    freemem(listed);
    plat_drag_finish(drop);
    // A block that holds no drop list gives a count of 0. listed still has the address freed
    // above, so the null check also shows that the call writes its result when there is nothing to
    // list.
    PlatHglobal nothing = plat_global_from_bytes("x", 1);
    EXPECT_EQ(uiplat::_ui_dnd_list_dropped_files(nothing, &listed), 0);
    EXPECT_EQ(listed, nullptr);
    plat_global_free(nothing);
}
