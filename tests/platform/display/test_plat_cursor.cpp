// Icons and cursors without a display: what the bitmaps give is what
// GetIconInfo hands back, system cursors are shared, SetCursor keeps the
// thread's current one and stale handles fail.
#include <gtest/gtest.h>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_screen.h"
#include "platform/plat_lasterror.h"
#include "tests/support/saved_env.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads a bitmap of whatever depth back as 32-bit pixels, so a one-bit mask and a colour bitmap
// can be compared in the same way. A short read fails the test but still returns the vector, whose
// unread pixels stay 0. The bitmap remains the caller's to delete.
std::vector<uint32_t> pixels_of(PlatHbitmap bitmap, int32_t width, int32_t height)
{
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    PlatBitmapInfo info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for the top row first, so out[0] is the top left pixel and the result
    // lines up with the arrays the tests write down. A positive height would hand back the bottom
    // row first.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> out(static_cast<size_t>(width * height));
    EXPECT_EQ(plat_get_di_bits(dc, bitmap, 0, static_cast<uint32_t>(height), out.data(), &info, PLAT_DIB_RGB_COLORS),
              height);
    plat_delete_dc(dc);
    return out;
}

// One bit a pixel, the leftmost in the high bit of the row's first byte. Each row is padded to 16
// bits, so up to 16 pixels take two bytes and rows must hold 2 * height of them; no length is
// passed on that could catch a shorter vector.
PlatHbitmap mono(int32_t width, int32_t height, const std::vector<uint8_t>& rows)
{
    return plat_create_bitmap(width, height, 1, 1, rows.data());
}

class Cursors : public ::testing::Test {
protected:
    // The fixture's members are built before SetUp runs, so m_display has seen the variable before
    // it is cleared here.
    void SetUp() override { unsetenv("DISPLAY"); }
    // The tests run headless; the tests after them in the process find the
    // display again.
    SavedEnv m_display{"DISPLAY"};
};

TEST_F(Cursors, AnIconKeepsItsColoursMaskAndCentre)
{
    const uint32_t colours[8] = {0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF,
                                 0x40102030, 0xFF000000, 0x11223344, 0xC0C0C0C0};
    PlatHbitmap colour = plat_create_bitmap(4, 2, 1, 32, colours);
    // Rows of 16 bits: the first row's second pixel shows the screen.
    PlatHbitmap mask = mono(4, 2, {0x40, 0x00, 0x00, 0x00});
    // The hot spot handed in is 0, 0, yet 2, 1 is expected back: half of the width 4 and half of
    // the height 2.
    PlatIconInfo info{1, 0, 0, mask, colour};
    PlatHicon icon = plat_create_icon_indirect(&info);
    ASSERT_NE(icon, nullptr);
    // The sources go before anything is read back, so the checks below also show that the icon
    // does not depend on the caller's bitmaps.
    plat_delete_object(colour);
    plat_delete_object(mask);

    PlatIconInfo back{};
    ASSERT_EQ(plat_get_icon_info(icon, &back), 1);
    EXPECT_EQ(back.icon, 1);
    EXPECT_EQ(back.x_hotspot, 2u) << "an icon's hot spot is its centre";
    EXPECT_EQ(back.y_hotspot, 1u);
    ASSERT_NE(back.color, nullptr);
    // All 32 bits are compared here, so the alpha bytes must come through unchanged, whether 0x00,
    // 0x11 or 0xFF.
    EXPECT_EQ(pixels_of(back.color, 4, 2), std::vector<uint32_t>(colours, colours + 8));
    // 0x40 is 0100 0000 in bits: pixel 1 of the top row reads as white and the other seven as
    // black. The top byte is masked off since a one-bit bitmap has no alpha to compare.
    const std::vector<uint32_t> mask_pixels = pixels_of(back.mask, 4, 2);
    for (size_t i = 0; i < mask_pixels.size(); ++i)
        EXPECT_EQ(mask_pixels[i] & 0xFFFFFF, i == 1 ? 0xFFFFFFu : 0u) << i;
    // The two bitmaps in back are made for the caller of the icon query, who has to delete them.
    plat_delete_object(back.color);
    plat_delete_object(back.mask);

    EXPECT_EQ(plat_destroy_icon(icon), 1);
    // Cleared first, so that the code read two lines on can only come from the second destroy.
    plat_set_last_error(0);
    EXPECT_EQ(plat_destroy_icon(icon), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_CURSOR_HANDLE);
    EXPECT_EQ(plat_get_icon_info(icon, &back), 0);
}

TEST_F(Cursors, AMaskOnlyCursorIsHalfItsMaskHigh)
{
    // 2 x 2: AND rows, then XOR rows.
    PlatHbitmap mask = mono(2, 4, {0x80, 0, 0x00, 0, 0x40, 0, 0xC0, 0});
    // The first field is 0, which makes this a cursor: its hot spot 1, 0 is kept as given and not
    // moved to the centre.
    PlatIconInfo info{0, 1, 0, mask, nullptr};
    PlatHcursor cursor = plat_create_icon_indirect(&info);
    ASSERT_NE(cursor, nullptr);
    PlatIconInfo back{};
    ASSERT_EQ(plat_get_icon_info(cursor, &back), 1);
    EXPECT_EQ(back.icon, 0);
    EXPECT_EQ(back.x_hotspot, 1u);
    EXPECT_EQ(back.y_hotspot, 0u);
    EXPECT_EQ(back.color, nullptr);
    PlatBitmap facts{};
    // The mask comes back whole, 4 rows for a cursor 2 high, because the AND half and the XOR half
    // are stacked in one bitmap.
    ASSERT_NE(plat_get_object_w(back.mask, sizeof facts, &facts), 0);
    EXPECT_EQ(facts.bmWidth, 2);
    EXPECT_EQ(facts.bmHeight, 4);
    std::vector<uint32_t> bits = pixels_of(back.mask, 2, 4);
    for (uint32_t& b : bits)
        b &= 0xFFFFFF;
    // Row by row, 0x80 gives white, black; 0x00 gives two blacks; 0x40 gives black, white; 0xC0
    // gives two whites.
    EXPECT_EQ(bits, (std::vector<uint32_t>{0xFFFFFF, 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    plat_delete_object(back.mask);
    plat_delete_object(mask);
    EXPECT_EQ(plat_destroy_cursor(cursor), 1);
}

TEST_F(Cursors, RefusedBitmaps)
{
    const uint32_t colours[4] = {};
    PlatHbitmap colour = plat_create_bitmap(2, 2, 1, 32, colours);
    PlatHbitmap mask = mono(4, 4, {0, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        PlatHbitmap mask;
        PlatHbitmap colour;
    };
    // The first case has colours but no mask, the second a 4 x 4 mask beside 2 x 2 colours. Both
    // must be turned down as a bad parameter and make no icon.
    for (const Case& c : {Case{nullptr, colour}, Case{mask, colour}}) {
        PlatIconInfo info{1, 0, 0, c.mask, c.colour};
        plat_set_last_error(0);
        EXPECT_EQ(plat_create_icon_indirect(&info), nullptr);
        EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(plat_create_icon_indirect(nullptr), nullptr);
    plat_delete_object(colour);
    plat_delete_object(mask);
}

TEST_F(Cursors, SystemCursorsAreSharedAndSetCursorKeepsTheCurrentOne)
{
    PlatHcursor arrow = plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW)), arrow);
    PlatHcursor beam = plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_IBEAM));
    ASSERT_NE(beam, nullptr);
    EXPECT_NE(beam, arrow);
    EXPECT_NE(plat_load_icon_w(nullptr, plat_make_int_resource(PLAT_IDI_APPLICATION)), nullptr);
    // Neither number names a system cursor, so both must fail as a resource that is not found and
    // not fall back to some default.
    for (uint16_t unknown : {uint16_t(1), uint16_t(32600)}) {
        plat_set_last_error(0);
        EXPECT_EQ(plat_load_cursor_w(nullptr, plat_make_int_resource(unknown)), nullptr);
        EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
    EXPECT_EQ(plat_destroy_cursor(arrow), 1) << "a shared cursor stays";
    // Loading again must give the same handle, which shows that the destroy above reported success
    // without taking the shared cursor away.
    EXPECT_EQ(plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW)), arrow);

    // Each set answers with the cursor that was current before it, so the calls hand back null,
    // arrow and beam in turn. The first check needs a thread on which no earlier test left a
    // cursor set.
    EXPECT_EQ(plat_get_cursor(), nullptr);
    EXPECT_EQ(plat_set_cursor(arrow), nullptr);
    EXPECT_EQ(plat_set_cursor(beam), arrow);
    EXPECT_EQ(plat_get_cursor(), beam);
    EXPECT_EQ(plat_set_cursor(nullptr), beam);

    // A destroyed cursor is refused, and the one shown goes with it.
    PlatHbitmap mask = mono(1, 2, {0, 0, 0x80, 0});
    PlatIconInfo info{0, 0, 0, mask, nullptr};
    PlatHcursor own = plat_create_icon_indirect(&info);
    plat_delete_object(mask);
    ASSERT_NE(own, nullptr);
    // The cursor is made current before it is destroyed, so the null read afterwards shows that
    // the destroy also cleared the thread's current cursor.
    plat_set_cursor(own);
    EXPECT_EQ(plat_destroy_cursor(own), 1);
    EXPECT_EQ(plat_get_cursor(), nullptr);
    plat_set_last_error(0);
    // Null is also the answer when there was no cursor before, so the last error is what tells a
    // refusal from a success here.
    EXPECT_EQ(plat_set_cursor(own), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_CURSOR_HANDLE);
}

TEST_F(Cursors, DrawIconExGoesThroughTheMaskOrTheAlpha)
{
    // Each icon is drawn at 0, 0 over three white pixels of a 32-bit context.
    struct Case {
        const char* what;
        std::vector<uint32_t> colours;  // empty: a mask-only cursor
        std::vector<uint8_t> mask;      // mask rows (AND, then XOR without colours)
        int32_t width;
        uint32_t flags;
        std::vector<uint32_t> want;     // the three pixels afterwards, RGB
    };
    // With a mask, white AND mask XOR colour gives each pixel. 0x40 sets pixel 1, so white stays
    // there while 0 and 2 take red and blue. With alpha, 0x80 black over white leaves 255 - 128 =
    // 127, or 0x7F. Without colours, AND 0x60 and XOR 0x20 give pixel 0 as 0, 0 (black), pixel 1
    // as 1, 0 (screen) and pixel 2 as 1, 1 (white inverted to black). The image flag leaves the
    // mask out, so pixel 1 turns black.
    const Case cases[] = {
        {"mask and colours", {0x00FF0000, 0x00000000, 0x000000FF}, {0x40, 0}, 3, PLAT_DI_NORMAL,
         {0xFF0000, 0xFFFFFF, 0x0000FF}},
        {"alpha", {0x80000000, 0xFF00FF00, 0x00000000}, {0x00, 0}, 3, PLAT_DI_NORMAL, {0x7F7F7F, 0x00FF00, 0xFFFFFF}},
        {"mask-only: shown, screen, inverted", {}, {0x60, 0, 0x20, 0}, 3, PLAT_DI_NORMAL,
         {0x000000, 0xFFFFFF, 0x000000}},
        {"the image alone", {0x00FF0000, 0x00000000, 0x000000FF}, {0x40, 0}, 3, PLAT_DI_IMAGE,
         {0xFF0000, 0x000000, 0x0000FF}},
    };
    for (const Case& c : cases) {
        PlatHdc dc = plat_create_compatible_dc(nullptr);
        const uint32_t white[3] = {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF};
        PlatHbitmap target = plat_create_bitmap(3, 1, 1, 32, white);
        PlatHgdiobj old = plat_select_object(dc, target);
        // Without colours the mask needs a second row for the XOR half, so it is 2 high for a
        // cursor 1 high.
        PlatHbitmap mask = mono(c.width, c.colours.empty() ? 2 : 1, c.mask);
        PlatHbitmap colour = c.colours.empty() ? nullptr : plat_create_bitmap(c.width, 1, 1, 32, c.colours.data());
        PlatIconInfo info{0, 0, 0, mask, colour};
        PlatHicon icon = plat_create_icon_indirect(&info);
        ASSERT_NE(icon, nullptr) << c.what;
        EXPECT_EQ(plat_draw_icon_ex(dc, 0, 0, icon, 0, 0, 0, nullptr, c.flags), 1) << c.what;
        // The target is taken out of the context before it is read and deleted: a bitmap should
        // not be selected into a context for either.
        plat_select_object(dc, old);
        std::vector<uint32_t> got = pixels_of(target, 3, 1);
        // One step of difference is allowed, since blending with an alpha of 0x80 may round to
        // either neighbour.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(double(got[i] & 0xFF), double(c.want[i] & 0xFF), 1.0) << c.what << " " << i;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(double((got[i] >> 16) & 0xFF), double((c.want[i] >> 16) & 0xFF), 1.0) << c.what << " " << i;
        EXPECT_EQ(plat_destroy_icon(icon), 1);
        for (PlatHbitmap b : {target, mask, colour})
            if (b)
                plat_delete_object(b);
        plat_delete_dc(dc);
    }
}

}  // namespace

// The host's cursor size comes from XCURSOR_SIZE; the shared system cursors
// carry their theme's picture at that size (the icons have none). Checked
// in a fresh process, whose shared cursors are made under that size.
TEST_F(Cursors, SystemCursorsCarryTheThemePictureAtTheCursorSize)
{
    // This style runs the test program anew for the child instead of carrying on from a fork, so
    // no shared cursor made earlier in this process exists there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, a different one for each step, so a failed run
    // names the step that went wrong. Reaching the end gives 0.
    const auto check = [] {
        // Set before the first size query and the first cursor load, since the shared cursors take
        // the size they are made under.
        setenv("XCURSOR_SIZE", "48", 1);
        if (plat_get_system_metrics(PLAT_SM_CXCURSOR) != 48 || plat_get_system_metrics(PLAT_SM_CYCURSOR) != 48)
            std::exit(1);
        PlatHcursor arrow = plat_load_cursor_w(nullptr, plat_make_int_resource(PLAT_IDC_ARROW));
        PlatIconInfo info{};
        if (plat_get_icon_info(arrow, &info) == 0 || info.color == nullptr || info.mask == nullptr)
            std::exit(2);
        PlatBitmap facts{};
        (void)plat_get_object_w(info.color, sizeof facts, &facts);
        if (facts.bmWidth != 48 || facts.bmHeight != 48)
            std::exit(3);
        const std::vector<uint32_t> picture = pixels_of(info.color, 48, 48);
        size_t shown = 0;
        for (const uint32_t pixel : picture)
            shown += (pixel >> 24) != 0 ? 1 : 0;
        // A real pointer picture has both kinds of pixel. No pixel with alpha means an empty
        // picture, and alpha in all 48 * 48 = 2304 means there is no clear surround.
        if (shown == 0 || shown == picture.size())
            std::exit(4);
        PlatIconInfo none{};
        if (plat_get_icon_info(plat_load_icon_w(nullptr, plat_make_int_resource(PLAT_IDI_ERROR)), &none) != 0)
            std::exit(5);
        std::exit(0);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
    // The child's setting never reaches this process. Clearing the variable here keeps a value
    // from the surroundings from changing the 32 expected next.
    unsetenv("XCURSOR_SIZE");
    EXPECT_EQ(plat_get_system_metrics(PLAT_SM_CXCURSOR), 32);
}
