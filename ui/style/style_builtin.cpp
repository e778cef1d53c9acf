// The two styles compiled into the toolkit: Default, which answers for
// every part no other style defines, and Windows Classic. Both are made on
// first use from small images (colour indices, so they follow the colour
// scheme; one-bit masks drawn in the foreground colour) and field settings,
// and kept for the process. Default's sizes from the system metrics and its
// group header underline are refreshed on every call.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "coretools/services/ct_strdup.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/style/internal/style_data.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Colour indices of the pictures.
constexpr uint8_t VL = 16; // very light shadow
constexpr uint8_t LT = 17; // light shadow
constexpr uint8_t DK = 18; // dark shadow
constexpr uint8_t VD = 19; // very dark shadow
constexpr uint8_t WB = 20; // window background
constexpr uint8_t WT = 21; // window text
constexpr uint8_t SB = 22; // sunken background
constexpr uint8_t MB = 24; // menu background
constexpr uint8_t PB = 28; // popup help background
constexpr uint8_t PT = 29; // popup help text
constexpr uint8_t AB = 32; // active window border
constexpr uint8_t NO = 255; // transparent

// Position of the computed picture in s_default_pictures; refresh_underline uses it for both the
// picture and its handle.
constexpr int32_t UNDERLINE_IMAGE = 2;
constexpr int32_t UNDERLINE_FROM = 43;
constexpr int32_t UNDERLINE_TO = 22;

// How a picture is drawn.
enum class Paint {
    Given,    // the pixels of the row
    Bevel,    // two rings and a face: colours a b (top-left outer, inner), c d (bottom-right inner, outer), e face
    Fill,     // every pixel colour a
    Arrow,    // a filled triangle pointing a (0 up, 1 down, 2 left, 3 right) in colour b, shadow c (255 none)
    Box,      // a framed square in a (frame) b (face) with a mark c: 0 none, 1 plus, 2 minus, 3 check, 4 dot, 5 grey
    Round,    // a sunken ring (a, b) around a face c with a dot d (255 none)
    Chunk,    // a run of colour a over the first b pixels along the long side, the rest transparent
    Grip,     // diagonal ridges of a and b
    Balloon,  // a help balloon, tail at a (0 up-left, 1 up-right, 2 down-left, 3 down-right)
    Mask,     // a one-bit glyph: a 0 minimize, 1 maximize, 2 restore, 3 close, 4 help, 5 arrow up, 6 arrow right
    Computed, // made on every call
};

// The meaning of a to e depends on paint. The pixels pointer is read for Given alone and must hold
// width times height bytes, row by row.
struct Picture {
    int32_t width;
    int32_t height;
    int32_t depth;
    Paint paint;
    uint8_t a, b, c, d, e;
    const uint8_t* pixels;
};

const uint8_t s_separator_h[] = {DK, VL};
const uint8_t s_separator_v[] = {DK, VL};
const uint8_t s_menu_frame[] = {DK, DK, DK, DK, MB, DK, DK, DK, DK};
const uint8_t s_menu_bar_line[] = {WB, MB};
const uint8_t s_popup_frame[] = {DK, DK, DK, DK, WB, DK, DK, DK, DK};
const uint8_t s_sash_h[] = {VL, LT, NO, DK, VD};
const uint8_t s_sash_v[] = {VL, LT, NO, DK, VD};
const uint8_t s_help_frame[] = {PT, PT, PT, PT, PB, PT, PT, PT, PT};

// An entry's position is its number in set_default_fields, where D[17] is the minimize glyph. A
// sunken caption button must directly follow its raised one, because the second is reached as the
// first plus one.
const Picture s_default_pictures[] = {
    {8, 8, 8, Paint::Arrow, 0, DK, NO, 0, 0, nullptr},            // 0 header up arrow
    {8, 8, 8, Paint::Arrow, 1, DK, NO, 0, 0, nullptr},            // 1 header down arrow
    {300, 13, 24, Paint::Computed, 0, 0, 0, 0, 0, nullptr},       // 2 group header underline
    {11, 11, 8, Paint::Box, DK, WB, 1, 0, 0, nullptr},            // 3 collapsed
    {11, 11, 8, Paint::Box, DK, WB, 2, 0, 0, nullptr},            // 4 expanded
    {1, 2, 8, Paint::Given, 0, 0, 0, 0, 0, s_separator_h},        // 5
    {2, 1, 8, Paint::Given, 0, 0, 0, 0, 0, s_separator_v},        // 6
    {3, 3, 8, Paint::Given, 0, 0, 0, 0, 0, s_menu_frame},         // 7
    {1, 2, 8, Paint::Given, 0, 0, 0, 0, 0, s_menu_bar_line},      // 8
    {3, 3, 8, Paint::Given, 0, 0, 0, 0, 0, s_popup_frame},        // 9
    {1, 5, 8, Paint::Given, 0, 0, 0, 0, 0, s_sash_h},             // 10
    {5, 1, 8, Paint::Given, 0, 0, 0, 0, 0, s_sash_v},             // 11
    {3, 3, 8, Paint::Given, 0, 0, 0, 0, 0, s_help_frame},         // 12
    {40, 30, 8, Paint::Balloon, 0, 0, 0, 0, 0, nullptr},          // 13
    {40, 30, 8, Paint::Balloon, 1, 0, 0, 0, 0, nullptr},          // 14
    {40, 30, 8, Paint::Balloon, 2, 0, 0, 0, 0, nullptr},          // 15
    {40, 30, 8, Paint::Balloon, 3, 0, 0, 0, 0, nullptr},          // 16
    {11, 9, 1, Paint::Mask, 0, 0, 0, 0, 0, nullptr},              // 17 minimize
    {6, 7, 8, Paint::Bevel, VL, LT, DK, VD, WB, nullptr},         // 18 raised, first of a group
    {6, 7, 8, Paint::Bevel, VD, DK, LT, VL, WB, nullptr},         // 19 sunken
    {10, 9, 1, Paint::Mask, 1, 0, 0, 0, 0, nullptr},              // 20 maximize
    {6, 7, 8, Paint::Bevel, VL, LT, DK, VD, WB, nullptr},         // 21 raised, middle
    {6, 7, 8, Paint::Bevel, VD, DK, LT, VL, WB, nullptr},         // 22 sunken
    {11, 9, 1, Paint::Mask, 2, 0, 0, 0, 0, nullptr},              // 23 restore
    {10, 9, 1, Paint::Mask, 3, 0, 0, 0, 0, nullptr},              // 24 close
    {7, 7, 8, Paint::Bevel, VL, LT, DK, VD, WB, nullptr},         // 25 raised, close and help
    {7, 7, 8, Paint::Bevel, VD, DK, LT, VL, WB, nullptr},         // 26 sunken
    {10, 9, 1, Paint::Mask, 4, 0, 0, 0, 0, nullptr},              // 27 help
    {9, 9, 8, Paint::Bevel, LT, VL, AB, DK, AB, nullptr},         // 28 active frame
    {9, 9, 8, Paint::Bevel, LT, VL, AB, DK, AB, nullptr},         // 29 inactive frame
};

// Classic pictures: the four the look rests on are given as they are.
const uint8_t s_raised[] = {VL, VL, VL, VL, VD, VL, LT, LT, DK, VD, VL, LT, WB, DK, VD,
                            VL, DK, DK, DK, VD, VD, VD, VD, VD, VD};
const uint8_t s_pressed[] = {VD, VD, VD, VD, VL, VD, DK, DK, LT, VL, VD, DK, WB, LT, VL,
                             VD, LT, LT, LT, VL, VL, VL, VL, VL, VL};
const uint8_t s_scroll_button[] = {LT, LT, LT, LT, VD, LT, VL, VL, DK, VD, LT, VL, WB, DK, VD,
                                   LT, DK, DK, DK, VD, VD, VD, VD, VD, VD};
const uint8_t s_sunken_field[] = {DK, DK, DK, DK, VL, DK, VD, VD, LT, VL, DK, VD, SB, LT, VL,
                                  DK, LT, LT, LT, VL, VL, VL, VL, VL, VL};
// Two pixels by two in a checker pattern. The parts that use it tile it; stretched, it would turn
// into four large blocks.
const uint8_t s_track[] = {VL, WB, WB, VL};
const uint8_t s_track_pressed[] = {VD};

#define RAISED(w, h) {w, h, 8, Paint::Bevel, VL, LT, DK, VD, WB, nullptr}
#define SUNKEN(w, h) {w, h, 8, Paint::Bevel, VD, DK, LT, VL, WB, nullptr}
// Only the outer ring shows, because the inner ring has the colour of the face.
#define FLAT(w, h) {w, h, 8, Paint::Bevel, DK, WB, WB, DK, WB, nullptr}
#define ARROW(w, h, dir, ink, shadow) {w, h, 8, Paint::Arrow, dir, ink, shadow, 0, 0, nullptr}

// Positions matter here as well. Check and radio pictures stand in threes, the tab buttons of a
// side are reached as a first picture and the one after it, and the chunks stand in fours in the
// order of bar_colors.
const Picture s_classic_pictures[] = {
    {5, 5, 8, Paint::Given, 0, 0, 0, 0, 0, s_raised},               // 0 raised button
    {5, 5, 8, Paint::Given, 0, 0, 0, 0, 0, s_pressed},              // 1 pressed button
    {7, 7, 8, Paint::Bevel, VD, VL, DK, VD, WB, nullptr},           // 2 default button
    {7, 7, 8, Paint::Bevel, VD, DK, DK, VD, WB, nullptr},           // 3 default pressed
    {7, 7, 8, Paint::Bevel, DK, VL, DK, VD, WB, nullptr},           // 4 default disabled
    {6, 6, 8, Paint::Bevel, VD, DK, LT, VL, VL, nullptr},           // 5 toggle checked
    {3, 3, 8, Paint::Bevel, VL, NO, NO, DK, NO, nullptr},           // 6 tool hot
    {3, 3, 8, Paint::Bevel, DK, NO, NO, VL, NO, nullptr},           // 7 tool pressed
    {4, 4, 8, Paint::Bevel, DK, VL, VL, VL, VL, nullptr},           // 8 tool checked
    {13, 13, 8, Paint::Box, DK, SB, 0, 0, 0, nullptr},              // 9 check unset
    {13, 13, 8, Paint::Box, DK, WB, 0, 0, 0, nullptr},              // 10 pressed
    {13, 13, 8, Paint::Box, DK, WB, 0, 0, 0, nullptr},              // 11 disabled
    {13, 13, 8, Paint::Box, DK, SB, 3, 0, 0, nullptr},              // 12 check set
    {13, 13, 8, Paint::Box, DK, WB, 3, 0, 0, nullptr},              // 13
    {13, 13, 8, Paint::Box, DK, WB, 3, 0, 0, nullptr},              // 14
    {13, 13, 8, Paint::Box, DK, SB, 5, 0, 0, nullptr},              // 15 check mixed
    {13, 13, 8, Paint::Box, DK, WB, 5, 0, 0, nullptr},              // 16
    {13, 13, 8, Paint::Box, DK, WB, 5, 0, 0, nullptr},              // 17
    {12, 12, 8, Paint::Round, DK, VD, SB, NO, 0, nullptr},          // 18 radio unset
    {12, 12, 8, Paint::Round, DK, VD, WB, NO, 0, nullptr},          // 19
    {12, 12, 8, Paint::Round, DK, VD, WB, NO, 0, nullptr},          // 20
    {12, 12, 8, Paint::Round, DK, VD, SB, WT, 0, nullptr},          // 21 radio set
    {12, 12, 8, Paint::Round, DK, VD, WB, WT, 0, nullptr},          // 22
    {12, 12, 8, Paint::Round, DK, VD, WB, DK, 0, nullptr},          // 23
    ARROW(4, 5, 3, WT, NO),                                         // 24
    ARROW(4, 5, 3, DK, VL),                                         // 25
    ARROW(5, 6, 3, WT, NO),                                         // 26
    {3, 5, 1, Paint::Mask, 6, 0, 0, 0, 0, nullptr},                 // 27 one-bit arrow right
    {5, 3, 1, Paint::Mask, 5, 0, 0, 0, 0, nullptr},                 // 28 one-bit arrow up
    ARROW(5, 4, 1, WT, NO),                                         // 29
    ARROW(5, 4, 1, DK, VL),                                         // 30
    ARROW(6, 5, 1, WT, NO),                                         // 31
    ARROW(5, 7, 2, WT, NO),                                         // 32
    ARROW(5, 7, 2, WT, NO),                                         // 33
    ARROW(5, 7, 2, DK, VL),                                         // 34
    ARROW(6, 7, 3, WT, NO),                                         // 35
    ARROW(6, 7, 3, WT, NO),                                         // 36
    ARROW(6, 7, 3, DK, VL),                                         // 37
    ARROW(7, 5, 0, WT, NO),                                         // 38
    ARROW(7, 5, 0, WT, NO),                                         // 39
    ARROW(7, 5, 0, DK, VL),                                         // 40
    ARROW(7, 6, 1, WT, NO),                                         // 41
    ARROW(7, 6, 1, WT, NO),                                         // 42
    ARROW(7, 6, 1, DK, VL),                                         // 43
    {2, 5, 8, Paint::Bevel, VL, VL, DK, DK, WB, nullptr},           // 44 header divider
    {2, 5, 8, Paint::Bevel, DK, DK, VL, VL, WB, nullptr},           // 45
    ARROW(7, 4, 0, WT, NO),                                         // 46 scroll up glyph
    {5, 5, 8, Paint::Given, 0, 0, 0, 0, 0, s_scroll_button},        // 47 scroll button
    FLAT(5, 5),                                                     // 48 scroll button pressed
    ARROW(9, 6, 0, DK, VL),                                         // 49 scroll up disabled
    {2, 2, 8, Paint::Given, 0, 0, 0, 0, 0, s_track},                // 50 track
    {1, 1, 8, Paint::Given, 0, 0, 0, 0, 0, s_track_pressed},        // 51 track pressed
    ARROW(7, 4, 1, WT, NO),                                         // 52 scroll down glyph
    ARROW(9, 6, 1, DK, VL),                                         // 53
    ARROW(4, 7, 2, WT, NO),                                         // 54 scroll left glyph
    ARROW(6, 9, 2, DK, VL),                                         // 55
    ARROW(4, 7, 3, WT, NO),                                         // 56 scroll right glyph
    ARROW(6, 9, 3, DK, VL),                                         // 57
    {5, 5, 8, Paint::Bevel, DK, SB, SB, VL, SB, nullptr},           // 58 thin sunken
    {5, 5, 8, Paint::Given, 0, 0, 0, 0, 0, s_sunken_field},         // 59 sunken field
    ARROW(7, 4, 1, WT, NO),                                         // 60 drop-down glyph
    RAISED(5, 5),                                                   // 61 drop-down button
    ARROW(9, 6, 1, DK, VL),                                         // 62
    // The pages stretch by a 3-pixel edge: two rings of bevel and one of
    // face, so that no stretched piece overlaps another.
    {7, 7, 8, Paint::Bevel, VL, LT, DK, VD, WB, nullptr},           // 63 tab top pages
    {5, 5, 8, Paint::Bevel, VL, LT, DK, VD, WB, nullptr},           // 64 tab top button
    {5, 5, 8, Paint::Bevel, VL, LT, DK, VD, WB, nullptr},           // 65 tab top selected
    RAISED(5, 5), RAISED(5, 5), RAISED(5, 5), RAISED(5, 5),         // 66-69 tab bottom
    RAISED(5, 5), RAISED(5, 5), RAISED(5, 5), RAISED(5, 5),         // 70-73 tab left
    RAISED(5, 5), RAISED(5, 5), RAISED(5, 5), RAISED(5, 5),         // 74-77 tab right
    SUNKEN(5, 5), SUNKEN(5, 5), RAISED(5, 5),                       // 78-80 spin box and slider
    {6, 6, 8, Paint::Bevel, DK, VD, VL, LT, WB, nullptr},           // 81 slider bar
    RAISED(11, 8),                                                  // 82 slider thumb top
    RAISED(11, 21),                                                 // 83
    RAISED(11, 8),                                                  // 84
    RAISED(11, 21),                                                 // 85
    SUNKEN(5, 5),                                                   // 86
    RAISED(21, 11),                                                 // 87 vertical slider thumbs
    RAISED(21, 11),                                                 // 88
    RAISED(8, 11),                                                  // 89
    RAISED(21, 11),                                                 // 90
    ARROW(3, 2, 0, WT, NO),                                         // 91 spin glyphs
    ARROW(5, 4, 0, DK, VL),                                         // 92
    ARROW(3, 2, 1, WT, NO),                                         // 93
    ARROW(5, 4, 1, DK, VL),                                         // 94
    {11, 1, 8, Paint::Chunk, 26, 9, 0, 0, 0, nullptr},              // 95 chunk
    {11, 1, 8, Paint::Chunk, 9, 9, 0, 0, 0, nullptr},               // 96 error chunk
    {11, 1, 8, Paint::Chunk, 11, 9, 0, 0, 0, nullptr},              // 97 paused chunk
    {11, 1, 8, Paint::Chunk, 14, 9, 0, 0, 0, nullptr},              // 98 partial chunk
    {1, 11, 8, Paint::Chunk, 26, 9, 0, 0, 0, nullptr},              // 99 vertical chunks
    {1, 11, 8, Paint::Chunk, 9, 9, 0, 0, 0, nullptr},               // 100
    {1, 11, 8, Paint::Chunk, 11, 9, 0, 0, 0, nullptr},              // 101
    {1, 11, 8, Paint::Chunk, 14, 9, 0, 0, 0, nullptr},              // 102
    SUNKEN(5, 5),                                                   // 103 status
    {9, 9, 8, Paint::Box, DK, SB, 1, 0, 0, nullptr},                // 104 tree collapsed
    {9, 9, 8, Paint::Box, DK, SB, 2, 0, 0, nullptr},                // 105 tree expanded
    {7, 3, 8, Paint::Bevel, VL, VL, DK, DK, WB, nullptr},           // 106 tool bar grip
    {3, 7, 8, Paint::Bevel, VL, VL, DK, DK, WB, nullptr},           // 107
    {3, 3, 8, Paint::Given, 0, 0, 0, 0, 0, s_help_frame},           // 108 popup help frame
    {13, 13, 8, Paint::Grip, VL, DK, 0, 0, 0, nullptr},             // 109 size box
};

#undef RAISED
#undef SUNKEN
#undef FLAT
#undef ARROW

// Catches an entry added or dropped without its handle array, and the numbers used by the field
// settings, being brought into line.
static_assert(std::size(s_default_pictures) == 30);
static_assert(std::size(s_classic_pictures) == 110);

// Draws by rings, where a pixel's ring is its distance to the nearest edge: ring 0 is the outer
// line, ring 1 the inner one and the rest is face. Small pictures run out of rings. In a 3 by 3
// picture the centre is ring 1 and takes colour c, and a picture two pixels wide has no ring but
// 0.
void paint_bevel(uint8_t* p, const Picture& pic)
{
    const int32_t w = pic.width;
    const int32_t h = pic.height;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            int32_t ring = x;
            for (const int32_t d : {y, w - 1 - x, h - 1 - y})
                ring = d < ring ? d : ring;
            // The right and bottom sides win at the corners. In a 5 by 5 picture the top right
            // pixel (4,0) is in ring 0 and far, so it takes d; so does the bottom left one.
            const int far = x == w - 1 - ring || y == h - 1 - ring;
            uint8_t v = pic.e;
            if (ring == 0)
                v = far ? pic.d : pic.a;
            else if (ring == 1)
                v = far ? pic.c : pic.b;
            p[y * w + x] = v;
        }
    }
}

// Draws the triangle line by line from its tip. The work is done in two axes, along the arrow and
// across it, and the switch inside turns them into x and y, so one loop serves four directions.
void paint_arrow(uint8_t* p, const Picture& pic)
{
    const int32_t w = pic.width;
    const int32_t h = pic.height;
    std::memset(p, NO, static_cast<size_t>(w) * h);
    const int vertical = pic.a <= 1;
    const int32_t along = vertical ? h : w;   // the arrow's length axis
    const int32_t across = vertical ? w : h;
    // A triangle that widens by one pixel on each side fills the width after (across + 1) / 2
    // lines, or is cut off earlier by the picture. For 8 by 8 that gives 4 lines with 2 empty ones
    // before the tip.
    const int32_t depth = (across + 1) / 2 < along ? (across + 1) / 2 : along;
    const int32_t start = (along - depth) / 2;
    for (int32_t i = 0; i < depth; ++i) {
        // Row i from the tip: 2i + 1 pixels wide.
        const int32_t half = i;
        const int32_t mid = (across - 1) / 2;
        // An even width has two middle pixels, so each line gets one more: a picture 8 wide has
        // lines of 2, 4, 6 and 8, one 7 wide has 1, 3, 5 and 7.
        for (int32_t j = mid - half; j <= mid + half + (across % 2 == 0 ? 1 : 0); ++j) {
            if (j < 0 || j >= across)
                continue;
            const int32_t t = start + i;
            int32_t x = 0, y = 0;
            switch (pic.a) {
            case 0: x = j; y = t; break;
            case 1: x = j; y = h - 1 - t; break;
            case 2: x = t; y = j; break;
            default: x = w - 1 - t; y = j; break;
            }
            p[y * w + x] = pic.b;
            // The shadow falls one pixel right and down, on transparent pixels only. Ink is
            // written without a test, so where both meet the ink stays on top, whichever line is
            // drawn first.
            if (pic.c != NO && x + 1 < w && y + 1 < h && p[(y + 1) * w + x + 1] == NO)
                p[(y + 1) * w + x + 1] = pic.c;
        }
    }
}

// Fills the square, draws its one-pixel frame, then lays the mark over the face.
void paint_box(uint8_t* p, const Picture& pic)
{
    const int32_t w = pic.width;
    const int32_t h = pic.height;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p[y * w + x] = x == 0 || y == 0 || x == w - 1 || y == h - 1 ? pic.a : pic.b;
    const int32_t mx = w / 2;
    const int32_t my = h / 2;
    switch (pic.c) {
    // The plus draws its upright and falls through to the minus for the level stroke. In 11 by 11
    // the upright is column 5, rows 2 to 8, which leaves a pixel of face next to the frame.
    case 1:
        for (int32_t i = 2; i < h - 2; ++i)
            p[i * w + mx] = WT;
        [[fallthrough]];
    case 2:
        for (int32_t i = 2; i < w - 2; ++i)
            p[my * w + i] = WT;
        break;
    // The columns are fixed for a 13 by 13 box, with my at 6. The first stroke goes from column 3,
    // rows 5 to 7, to column 5, rows 7 to 9; the second goes from column 6, rows 7 to 9, up to
    // column 9, rows 4 to 6. A box under 11 wide would lose its frame to the tick.
    case 3:
        // A tick: down from the left, then up to the right.
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t k = 0; k < 3; ++k)
                p[(my - 1 + i + k) * w + 3 + i] = WT;
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t k = 0; k < 3; ++k)
                p[(my + 1 - i + k) * w + 6 + i] = WT;
        break;
    // The mixed mark is a checker of dark and face pixels that keeps two pixels clear of the
    // frame.
    case 5:
        for (int32_t y = 3; y < h - 3; ++y)
            for (int32_t x = 3; x < w - 3; ++x)
                p[y * w + x] = (x + y) % 2 == 0 ? DK : pic.b;
        break;
    default:
        break;
    }
}

// Colours each pixel by its squared distance from the centre. The radii are fixed at 4, 5 and 6
// for a picture 12 wide, and the centre is taken from the width alone, so the picture has to be
// square.
void paint_round(uint8_t* p, const Picture& pic)
{
    const int32_t w = pic.width;
    const double centre = (w - 1) / 2.0;
    for (int32_t y = 0; y < pic.height; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const double dx = x - centre;
            const double dy = y - centre;
            const double r2 = dx * dx + dy * dy;
            uint8_t v = NO;
            // With the centre at 5.5 the limit 2.5 takes in offsets such as (1.5, 0.5) but not
            // (1.5, 1.5), which makes a dot of 12 pixels. With d transparent the test fails and
            // the face colour is used.
            if (r2 <= 2.5 && pic.d != NO)
                v = pic.d;
            else if (r2 <= 16.0)
                v = pic.c;
            else if (r2 <= 25.0)
                v = dx + dy < 0 ? pic.a : VL;
            else if (r2 <= 36.0)
                v = dx + dy < 0 ? pic.b : LT;
            p[y * w + x] = v;
        }
    }
}

void paint_balloon(uint8_t* p, const Picture& pic)
{
    const int32_t w = pic.width;
    const int32_t h = pic.height;
    const int up = pic.a <= 1;
    const int left = pic.a % 2 == 0;
    std::memset(p, NO, static_cast<size_t>(w) * h);
    // The body is 13 rows high in a picture of 30: rows 17 to 29 with the tail above, rows 0 to 12
    // with the tail below. The other 17 rows are for the tail.
    const int32_t body_top = up ? 17 : 0;
    const int32_t body_bottom = up ? h - 1 : h - 18;
    for (int32_t y = body_top; y <= body_bottom; ++y)
        for (int32_t x = 0; x < w; ++x)
            p[y * w + x] = y == body_top || y == body_bottom || x == 0 || x == w - 1 ? PT : PB;
    // The tail: a right triangle 16 rows high whose vertical side stands
    // over column 12 (or its mirror), opening into the body.
    for (int32_t i = 0; i < 17; ++i) {
        // Counts from the tip towards the body. With the tail up, i = 0 is row 1 and i = 16 is row
        // 17, the body's own top line; with the tail down the rows run from 28 to 12.
        const int32_t row = up ? body_top - 16 + i : body_bottom + 16 - i;
        // The slope: the tail reaches 12 columns beyond its upright after 16 rows. At i = 8 the
        // width is 6, so a left tail covers columns 12 to 18.
        const int32_t width = i * 12 / 16;
        for (int32_t k = 0; k <= width; ++k) {
            const int32_t col = left ? 12 + k : w - 13 - k;
            const int edge = k == 0 || k == width;
            // On the body's border line the inner pixels are painted as background, which opens
            // the tail into the body. Its two end pixels keep the border colour, so the outline
            // stays closed.
            if (row == body_top || row == body_bottom)
                p[row * w + col] = k == 0 || k == width ? p[row * w + col] : PB;
            else
                p[row * w + col] = edge ? PT : PB;
        }
    }
}

// Writes one byte per pixel, 0 or 1, although the picture's depth is 1; the pixels are not packed
// into bits.
void paint_mask(uint8_t* p, const Picture& pic)
{
    const int32_t w = pic.width;
    const int32_t h = pic.height;
    std::memset(p, 0, static_cast<size_t>(w) * h);
    // Drops points outside the picture, so the shapes below may run over its edge.
    auto set = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            p[y * w + x] = 1;
    };
    auto box = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thick_top) {
        for (int32_t x = x0; x <= x1; ++x) {
            for (int32_t t = 0; t < thick_top; ++t)
                set(x, y0 + t);
            set(x, y1);
        }
        for (int32_t y = y0; y <= y1; ++y) {
            set(x0, y);
            set(x1, y);
        }
    };
    switch (pic.a) {
    case 0: // minimize: a bar at the bottom
        for (int32_t x = 2; x < 8; ++x) {
            set(x, h - 3);
            set(x, h - 2);
        }
        break;
    case 1: // maximize
        box(0, 0, w - 2, h - 1, 2);
        break;
    case 2: // restore: two windows
        box(3, 0, w - 2, 5, 2);
        box(0, 3, w - 5, h - 1, 2);
        break;
    // Two strokes, each two pixels wide. In the 10 by 9 picture row 0 sets columns 1, 2 and 7, 8;
    // they meet in columns 4 and 5 at row 3 and end at row 7 in 8, 9 and 0, 1.
    case 3: // close
        for (int32_t i = 0; i < h - 1; ++i) {
            set(1 + i, i);
            set(2 + i, i);
            set(w - 2 - i, i);
            set(w - 3 - i, i);
        }
        break;
    case 4: // help: a question mark
        for (int32_t x = 3; x <= 6; ++x)
            set(x, 0);
        set(2, 1);
        set(7, 1);
        set(7, 2);
        set(6, 3);
        set(5, 4);
        set(4, 5);
        set(4, 6);
        set(4, 8);
        break;
    // Each row is one pixel wider on both sides: in 5 by 3 the rows are 1, 3 and 5 wide. The arrow
    // to the right does the same by columns, from the widest at the left down to its tip.
    case 5: // arrow up
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = w / 2 - y; x <= w / 2 + y; ++x)
                set(x, y);
        break;
    default: // arrow right
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = h / 2 - (w - 1 - x); y <= h / 2 + (w - 1 - x); ++y)
                set(x, y);
        break;
    }
}

// Returns a new buffer that belongs to the caller, or null when memory runs out. make_images
// passes it straight to style_set_pixels, which takes it over.
uint8_t* paint(const Picture& pic)
{
    const size_t count = static_cast<size_t>(pic.width) * pic.height;
    auto* p = static_cast<uint8_t*>(getmem(count * (pic.depth >= 24 ? 4 : 1)));
    if (p == nullptr)
        return nullptr;
    switch (pic.paint) {
    case Paint::Given:
        // Copies one byte per pixel, so given pictures must have a depth below 24.
        std::memcpy(p, pic.pixels, count);
        break;
    case Paint::Bevel:
        paint_bevel(p, pic);
        break;
    case Paint::Fill:
        std::memset(p, pic.a, count);
        break;
    case Paint::Arrow:
        paint_arrow(p, pic);
        break;
    case Paint::Box:
        paint_box(p, pic);
        break;
    case Paint::Round:
        paint_round(p, pic);
        break;
    case Paint::Chunk:
        // Counts through the buffer without regard to rows, which is right for pictures one pixel
        // thick. In the 11 by 1 and 1 by 11 chunks, 9 pixels are coloured and 2 stay clear; these
        // form the gap when the chunk is tiled.
        for (size_t i = 0; i < count; ++i)
            p[i] = i < pic.b ? pic.a : NO;
        break;
    case Paint::Grip:
        for (int32_t y = 0; y < pic.height; ++y)
            for (int32_t x = 0; x < pic.width; ++x) {
                // Numbers the diagonals from the one between the top right and bottom left
                // corners. Those before it are transparent; from there the pattern repeats by
                // four: clear, a, b, b. In 13 by 13 the pixel (12,1) is on diagonal 1 and takes a.
                const int32_t d = (x + y) - (pic.width - 1);
                p[y * pic.width + x] = d < 0 ? NO : (d % 4 == 1 ? pic.a : (d % 4 == 2 || d % 4 == 3 ? pic.b : NO));
            }
        break;
    case Paint::Balloon:
        paint_balloon(p, pic);
        break;
    case Paint::Mask:
        paint_mask(p, pic);
        break;
    // Nothing is drawn here. The buffer gives the image its geometry, and refresh_underline
    // supplies the pixels when Default is asked for.
    case Paint::Computed:
        break;
    }
    return p;
}

// Makes the pictures as static images; their handles into handles.
void make_images(const Picture* pictures, int32_t count, const char* format, db_handle* handles)
{
    // A picture's place in the table becomes the number in its name and the index of its handle,
    // which ties the three together.
    for (int32_t i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, format, i);
        handles[i] = _ui_image_db_add(name, 1);
        // The slot keeps DB_HANDLE_ERROR, which in a record means no image, and the remaining
        // pictures are still made.
        if (handles[i] == DB_HANDLE_ERROR)
            continue;
        style_set_pixels(handles[i], pictures[i].width, pictures[i].height, pictures[i].depth, paint(pictures[i]));
        // The static mark makes trim_image leave these pictures alone.
        _ui_image_db_set_flags(handles[i], UI_IMG_STATIC);
    }
}

// ---- Field settings ----------------------------------------------------------------------

struct Records {
    // Borrowed, not owned: the struct only gives short names for setting fields of records that
    // live in the style's data.
    ui_style_part_record* r;

    ui_style_part_record& operator[](int32_t part) { return r[part]; }

    template <typename Value>
    static void set_states(Value* field, std::initializer_list<std::pair<int32_t, Value>> values)
    {
        // Only the states listed are written. After a copy this lets a part change a few states
        // and keep the others from its model.
        for (const auto& [state, value] : values)
            field[state] = value;
    }
    void fg(int32_t part, std::initializer_list<std::pair<int32_t, int32_t>> values)
    {
        set_states(r[part].fg, values);
    }
    void bg(int32_t part, std::initializer_list<std::pair<int32_t, int32_t>> values)
    {
        set_states(r[part].bg, values);
    }
    void bg_image(int32_t part, std::initializer_list<std::pair<int32_t, db_handle>> values)
    {
        set_states(r[part].bg_image, values);
    }
    void glyph(int32_t part, std::initializer_list<std::pair<int32_t, db_handle>> values)
    {
        set_states(r[part].glyph, values);
    }
    void offset(int32_t part, std::initializer_list<int32_t> states, int32_t x, int32_t y)
    {
        for (const int32_t s : states)
            r[part].offset[s] = {x, y};
    }
    void content(int32_t part, int32_t l, int32_t t, int32_t rr, int32_t b) { r[part].content = {l, t, rr, b}; }
    void sizing(int32_t part, int32_t l, int32_t t, int32_t rr, int32_t b) { r[part].sizing = {l, t, rr, b}; }
    void size(int32_t part, int32_t w, int32_t h) { r[part].size = {w, h}; }
    void tile(int32_t part, uint8_t h, uint8_t v)
    {
        r[part].tile_h = h;
        r[part].tile_v = v;
    }
    // Copies a whole record (its font text duplicated).
    void copy(int32_t to, int32_t from)
    {
        // A snapshot: the model has to be complete before it is copied, and later changes to it do
        // not carry over. The target should not hold a font yet, since its pointer is overwritten.
        // The duplicate lets each record free its own text, and the cache stays with the model.
        r[to] = r[from];
        r[to].font = r[from].font != nullptr ? cstr_dup(r[from].font) : nullptr;
        r[to].font_cache = nullptr;
    }
};

db_handle s_default_images[30];
db_handle s_classic_images[110];
// Made on first use and then kept at the same address, even when the contents are made anew.
void* s_default_data = nullptr;
void* s_classic_data = nullptr;

// Fills fresh records for Default; fields not named here keep the values of style_record_init. D
// holds the handles in the order of s_default_pictures. The sizes that depend on the system are
// added afterwards by refresh_metrics.
void set_default_fields(Records& d, const db_handle* D)
{
    d.fg(30, {{0, 25}, {1, 27}, {2, 27}, {4, 23}, {6, 23}});
    // 255 is the transparent index, so nothing is filled behind the part in state 0.
    d.bg(30, {{0, 255}, {1, 26}, {2, 26}, {6, 26}});
    d.content(30, 1, 1, 1, 1);
    d.glyph(39, {{0, D[0]}});
    d.glyph(41, {{0, D[1]}});
    d.fg(68, {{0, 21}, {4, 23}, {5, 27}, {6, 27}});
    d.bg(68, {{0, 22}, {2, 20}, {5, 26}, {6, 26}});
    d.content(68, 3, 1, 3, 1);
    // These copies must follow the settings of part 68, as they take over only what is set by now.
    d.copy(83, 68);
    d.copy(174, 68);
    d.fg(70, {{0, 21}, {4, 23}});
    d.glyph(70, {{0, D[2]}});
    d.content(70, 14, 5, 3, 16);
    d[70].glyph_position = 7;
    // Allocated and not a literal, because the record owns its font text and frees it.
    d[70].font = cstr_dup("bold");
    // Part 74 also gets the underline picture, the margins and a font text of its own.
    d.copy(74, 70);
    d.glyph(72, {{0, D[3]}});
    d.glyph(76, {{0, D[4]}});
    d.fg(90, {{0, 21}, {4, 23}, {6, 27}});
    d.bg(90, {{0, 22}, {4, 20}, {5, 20}, {6, 26}});
    d.content(90, 2, 2, 2, 2);
    for (const int32_t part : {96, 103, 110, 117})
        d.content(part, 2, 2, 2, 2);
    for (int32_t part = 97; part <= 100; ++part)
        d.content(part, 6, 3, 6, 2);
    for (int32_t part = 104; part <= 107; ++part)
        d.content(part, 6, 2, 6, 3);
    for (int32_t part = 111; part <= 114; ++part)
        d.content(part, 6, 3, 4, 3);
    for (int32_t part = 118; part <= 121; ++part)
        d.content(part, 4, 3, 6, 3);
    for (const int32_t part : {159, 164, 179}) {
        // Two pixels is the thickness of the separator picture; its length comes from stretching.
        // The upright separators below do the same with the width.
        d.bg_image(part, {{0, D[5]}});
        d.size(part, 0, 2);
    }
    for (const int32_t part : {160, 183}) {
        d.bg_image(part, {{0, D[6]}});
        d.size(part, 2, 0);
    }
    d.bg(161, {{0, 24}});
    d.bg_image(161, {{0, D[7]}});
    d.sizing(161, 1, 1, 1, 1);
    d.content(161, 3, 3, 3, 3);
    d.bg(162, {{0, 24}});
    d.bg(165, {{0, 20}});
    d.bg_image(165, {{0, D[8]}});
    d.sizing(165, 0, 0, 0, 1);
    d.content(165, 0, 0, 0, 1);
    d.fg(166, {{0, 25}, {1, 27}, {2, 27}, {3, 27}, {4, 23}, {6, 23}});
    d.bg(166, {{0, 255}, {1, 26}, {2, 26}, {3, 26}, {6, 26}});
    d.content(166, 6, 4, 6, 4);
    for (const int32_t part : {180, 184}) {
        d.bg_image(part, {{0, D[9]}});
        d.sizing(part, 1, 1, 1, 1);
        d.content(part, 3, 3, 3, 3);
    }
    d.bg_image(185, {{0, D[10]}});
    d.size(185, 0, 6);
    // The sash picture has 5 rows: two light, one clear, two dark. With 2 fixed at each end and a
    // size of 6, the clear row is stretched to two and the edges stay as drawn.
    d.sizing(185, 0, 2, 0, 2);
    d.bg(186, {{0, 255}});
    d.size(186, 0, 4);
    d.bg_image(187, {{0, D[11]}});
    d.size(187, 6, 0);
    d.sizing(187, 2, 0, 2, 0);
    d.bg(188, {{0, 255}});
    d.size(188, 4, 0);
    d.fg(194, {{0, 29}});
    d.bg(194, {{0, 28}});
    d.bg_image(194, {{0, D[12]}});
    d.sizing(194, 1, 1, 1, 1);
    d.content(194, 1, 1, 1, 1);
    struct Balloon {
        int32_t part;
        int32_t image;
        ui_style_margins sizing;
        ui_style_margins content;
    };
    // Each tail lies whole inside one fixed corner. For the first balloon it covers columns 12 to
    // 24 and rows 1 to 17, within the corner of 33 by 23, so stretching the balloon does not
    // distort it. The content margin of 25 on the tail's side keeps the text below the tail; the
    // other three are mirrored.
    const Balloon balloons[] = {{195, 13, {33, 23, 6, 6}, {8, 25, 8, 8}},
                                {196, 14, {6, 23, 33, 6}, {8, 25, 8, 8}},
                                {197, 15, {33, 6, 6, 23}, {8, 8, 8, 25}},
                                {198, 16, {6, 6, 33, 23}, {8, 8, 8, 25}}};
    for (const Balloon& b : balloons) {
        // The copy brings the colours of popup help; its image and margins are then replaced, as
        // they suit only the plain frame.
        d.copy(b.part, 194);
        d.bg_image(b.part, {{0, D[b.image]}});
        d[b.part].sizing = b.sizing;
        d[b.part].content = b.content;
    }
    d.fg(200, {{0, 31}});
    d.bg(200, {{0, 255}});
    d.fg(217, {{0, 34}});
    d.bg(217, {{0, 255}});
    struct Caption {
        int32_t part;
        int32_t glyph;
        int32_t raised;
        int32_t width;
        ui_style_margins sizing;
    };
    const Caption captions[] = {{202, 17, 18, 17, {3, 3, 2, 3}}, {203, 20, 21, 17, {2, 3, 3, 3}},
                                {204, 23, 21, 17, {2, 3, 3, 3}}, {205, 24, 25, 18, {3, 3, 3, 3}},
                                {206, 27, 25, 18, {3, 3, 3, 3}}};
    for (const Caption& c : captions) {
        // Foreground 18 with shadow 16 gives state 4 an etched look. The glyphs are one-bit masks,
        // so they take the foreground colour too.
        d.fg(c.part, {{4, 18}});
        d[c.part].shadow[4] = 16;
        d.glyph(c.part, {{0, D[c.glyph]}});
        // State 2 uses the sunken picture that follows the raised one, and the offset of one pixel
        // moves the glyph along with it.
        d.bg_image(c.part, {{0, D[c.raised]}, {2, D[c.raised + 1]}});
        d.offset(c.part, {2}, 1, 1);
        d.size(c.part, c.width, 16);
        d[c.part].sizing = c.sizing;
        // The same button is repeated 17 parts further on: 202 is copied to 219 and 206 to 223.
        // The frames 214 and 231 below are the same distance apart.
        d.copy(c.part + 17, c.part);
    }
    d.bg_image(214, {{0, D[28]}});
    d.sizing(214, 4, 4, 4, 4);
    d.content(214, 4, 4, 4, 4);
    d.copy(231, 214);
    // This replaces the image just copied from part 214, so the two frames can differ while their
    // margins stay equal.
    d.bg_image(231, {{0, D[29]}});
    d.content(215, 4, 4, 4, 4);
    d.content(232, 4, 4, 4, 4);
}

// Fills fresh records for Windows Classic, with C in the order of s_classic_pictures. A few parts
// serve as models and are copied to their relatives, so the order of the statements matters: a
// model must be finished before its first copy.
void set_classic_fields(Records& c, const db_handle* C)
{
    // Push buttons and everything drawn like them.
    c.fg(0, {{4, 18}});
    c[0].shadow[4] = 16;
    c.bg_image(0, {{0, C[0]}, {2, C[1]}});
    c.offset(0, {2}, 1, 1);
    // The button picture is 5 pixels wide: 2 of bevel, 1 of face, 2 of bevel. Only the one face
    // pixel is stretched.
    c.sizing(0, 2, 2, 2, 2);
    c.content(0, 8, 4, 8, 4);
    c.copy(1, 0);
    c.bg_image(1, {{0, C[2]}, {2, C[3]}, {4, C[4]}});
    // The default button has a 7 by 7 picture, so its fixed edge is 3 and again a single pixel is
    // left to stretch. The text margins stay those of part 0.
    c.sizing(1, 3, 3, 3, 3);
    c.copy(2, 0);
    // Only states 5 and 6 are added; the raised and pressed pictures remain from part 0.
    c.bg_image(2, {{5, C[5]}, {6, C[5]}});
    c.offset(2, {5, 6}, 1, 1);
    c.tile(2, 1, 1);
    c.bg(3, {{0, 255}});
    // State 0 has no picture and a transparent background, so the button is flat until one of the
    // listed states applies: a raised edge for 1, 3 and 7, a sunken one for 2 and 6, and the
    // checked picture for 5.
    c.bg_image(3, {{1, C[6]}, {3, C[6]}, {7, C[6]}, {2, C[7]}, {6, C[7]}, {5, C[8]}});
    c.offset(3, {2, 5, 6}, 1, 1);
    c.sizing(3, 1, 1, 1, 1);
    c.content(3, 4, 4, 4, 4);
    c.tile(3, 1, 1);
    for (int32_t part = 4; part <= 6; ++part) {
        // Three pictures for each part, used for states 0, 2 and 4: part 4 starts at 9, part 5 at
        // 12 and part 6 at 15.
        const int32_t first = 9 + (part - 4) * 3;
        c.glyph(part, {{0, C[first]}, {2, C[first + 1]}, {4, C[first + 2]}});
        c.content(part, 2, 2, 2, 2);
    }
    for (int32_t part = 7; part <= 8; ++part) {
        // The same scheme for the round pictures: part 7 starts at 18 and part 8 at 21.
        const int32_t first = 18 + (part - 7) * 3;
        c.glyph(part, {{0, C[first]}, {2, C[first + 1]}, {4, C[first + 2]}});
        c.content(part, 2, 2, 2, 2);
    }
    for (int32_t part = 9; part <= 29; ++part)
        c.copy(part, part == 16 || part == 20 ? 1 : (part >= 23 ? 3 : 0));
    // Menu buttons: the selection look of the menu.
    c.fg(30, {{0, 25}, {1, 27}, {2, 27}, {4, 23}, {6, 23}});
    c.bg(30, {{0, 255}, {1, 26}, {2, 26}, {6, 26}});
    c.content(30, 1, 1, 1, 1);
    for (const int32_t part : {37, 38, 40, 42, 43, 44})
        c.copy(part, 0);
    // Scroll bars.
    const int32_t arrows[][2] = {{46, 49}, {52, 53}, {54, 55}, {56, 57}};
    const int32_t buttons[] = {45, 49, 50, 54};
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t part = buttons[i];
        c.glyph(part, {{0, C[arrows[i][0]]}, {4, C[arrows[i][1]]}});
        c.bg_image(part, {{0, C[47]}, {2, C[48]}});
        c.offset(part, {2}, 1, 1);
        c.sizing(part, 2, 2, 2, 2);
    }
    for (const int32_t part : {46, 48, 51, 53}) {
        c.bg_image(part, {{0, C[50]}, {2, C[51]}});
        // Both flags are needed to repeat the 2 by 2 checker in each direction; the single pixel
        // of state 2 looks the same either way.
        c.tile(part, 1, 1);
    }
    for (const int32_t part : {47, 52}) {
        c.bg_image(part, {{0, C[47]}});
        c.sizing(part, 2, 2, 2, 2);
    }
    // Fields: option menus, combo boxes, lists, tables, text areas, trees.
    for (const int32_t part : {55, 59, 63, 64, 65, 66, 78, 79, 80, 81, 85, 86, 87, 88, 168, 169, 170, 171, 132}) {
        c.fg(part, {{4, 23}});
        c.bg_image(part, {{0, C[59]}});
        c.sizing(part, 2, 2, 2, 2);
        c.content(part, 2, 2, 2, 2);
    }
    for (const int32_t part : {56, 57, 60, 61}) {
        c.glyph(part, {{0, C[60]}, {4, C[62]}});
        c.bg_image(part, {{0, C[61]}, {2, C[48]}});
        c.offset(part, {2}, 1, 1);
        c.sizing(part, 2, 2, 2, 2);
    }
    c.bg(93, {{0, 20}});
    // Tabs: each side's buttons and pages.
    struct Side {
        int32_t first_button;
        int32_t page;
        int32_t image;
        ui_style_margins sizing;
        ui_style_margins content;
    };
    // The image is that of the side's buttons in state 0; the next one serves state 6. The margins
    // turn with the side. For the top, a picture of 5 by 5 is cut into columns 2, 1, 2 and rows 3,
    // 1, 1; for the bottom the rows are 1, 1, 3.
    const Side sides[] = {{97, 101, 64, {2, 3, 2, 1}, {6, 3, 6, 2}},
                          {104, 108, 67, {2, 1, 2, 3}, {6, 2, 6, 3}},
                          {111, 115, 71, {3, 2, 1, 2}, {6, 3, 4, 3}},
                          {118, 122, 75, {1, 2, 3, 2}, {4, 3, 6, 3}}};
    for (const Side& s : sides) {
        for (int32_t part = s.first_button; part < s.first_button + 4; ++part) {
            c.bg_image(part, {{0, C[s.image]}, {6, C[s.image + 1]}});
            c[part].sizing = s.sizing;
            c[part].content = s.content;
        }
        // One page picture serves the four sides: 7 by 7 with an edge of 3 leaves one pixel of
        // face to stretch.
        c.bg_image(s.page, {{0, C[63]}});
        c.sizing(s.page, 3, 3, 3, 3);
        c.content(s.page, 3, 3, 3, 3);
    }
    // Sliders.
    const int32_t thumbs[] = {82, 83, 84, 85, 87, 88, 89, 90};
    for (int32_t part = 124; part <= 131; ++part) {
        const int bar = part == 127 || part == 131;
        c.bg_image(part, {{0, bar ? C[81] : C[thumbs[part - 124]]}});
        c.sizing(part, 2, 2, 2, 2);
    }
    // The track is its sunken picture's thickness across the slider; left
    // without a size it would be a line of no height, and the thumb would
    // slide over nothing.
    c.size(127, 0, 6);
    c.size(131, 6, 0);
    // Spin box.
    c.glyph(133, {{0, C[91]}, {4, C[92]}});
    c.glyph(134, {{0, C[93]}, {4, C[94]}});
    for (const int32_t part : {133, 134}) {
        c.bg_image(part, {{0, C[80]}, {2, C[48]}});
        c.offset(part, {2}, 1, 1);
        c.sizing(part, 2, 2, 2, 2);
    }
    // Progress bars.
    for (const int32_t part : {135, 140, 147, 152}) {
        // The frame that holds the bar; the content margin of 1 keeps the bar inside its border
        // line.
        c.bg_image(part, {{0, C[58]}});
        c.sizing(part, 1, 1, 1, 1);
        c.content(part, 1, 1, 1, 1);
    }
    const int32_t bar_colors[] = {26, 9, 11, 14};
    for (int32_t i = 0; i < 4; ++i) {
        // One pass sets the same colour in both directions and in both forms, solid and chunked.
        // For i = 2, parts 138 and 150 get background 11, and parts 143 and 155 get the chunks
        // painted in 11.
        for (const int32_t part : {136 + i, 148 + i}) {
            c.fg(part, {{0, 27}});
            c.bg(part, {{0, bar_colors[i]}});
        }
        c.bg_image(141 + i, {{0, C[95 + i]}});
        c.size(141 + i, 11, 0);
        // The chunks are tiled along the bar only; across it they are stretched. The size of 11
        // matches the picture's length, so the coloured runs and gaps are repeated at the size
        // they were drawn.
        c.tile(141 + i, 1, 0);
        c.bg_image(153 + i, {{0, C[99 + i]}});
        c.size(153 + i, 0, 11);
        c.tile(153 + i, 0, 1);
    }
    // These two take the first chunk, colour 26, along with its size and tiling.
    c.copy(145, 141);
    c.copy(146, 141);
    // Menus and menu bars.
    c.bg(161, {{0, 24}});
    c.bg_image(161, {{0, C[2]}});
    c.sizing(161, 3, 3, 3, 3);
    c.content(161, 3, 3, 3, 3);
    c.bg(165, {{0, 20}});
    c.bg(167, {{0, 20}});
    // The menu bar items are shown by an edge and not by a filled selection: state 0 is
    // transparent, 1 and 3 are raised, 2 is sunken and shifted by one pixel.
    c.fg(166, {{1, 25}, {2, 25}, {3, 25}, {4, 18}});
    c.bg(166, {{0, 255}});
    c.bg_image(166, {{1, C[6]}, {3, C[6]}, {2, C[7]}});
    c.offset(166, {2}, 1, 1);
    c.content(166, 6, 4, 6, 4);
    // Tree nodes.
    c.glyph(175, {{0, C[104]}});
    c.glyph(176, {{0, C[105]}});
    // Tool bars.
    c.bg_image(177, {{0, C[106]}});
    c.sizing(177, 1, 1, 1, 1);
    c.bg_image(181, {{0, C[107]}});
    c.sizing(181, 1, 1, 1, 1);
    // Copies of the tool button, so a change to part 3 above reaches these as well as parts 23 to
    // 29.
    c.copy(178, 3);
    c.copy(182, 3);
    c.bg_image(189, {{0, C[78]}, {2, C[79]}});
    c.sizing(189, 2, 2, 2, 2);
    c.bg_image(190, {{0, C[103]}});
    c.sizing(190, 1, 1, 1, 1);
    c.content(190, 1, 1, 1, 1);
    c.bg_image(192, {{0, C[0]}});
    c.sizing(192, 2, 2, 2, 2);
    c.content(192, 2, 2, 2, 2);
    c.fg(194, {{0, 29}});
    c.bg(194, {{0, 28}});
    c.bg_image(194, {{0, C[108]}});
    c.sizing(194, 1, 1, 1, 1);
    c.content(194, 1, 1, 1, 1);
    c.glyph(199, {{0, C[109]}});
}

// The underline of group headers: a gradient from colour 43 to colour 22
// along its first row, transparent below.
void refresh_underline()
{
    // Looked up again at each call, because the handles are replaced when the pictures are made
    // for a new image database.
    const db_handle image = s_default_images[UNDERLINE_IMAGE];
    if (image == DB_HANDLE_ERROR)
        return;
    const Picture& pic = s_default_pictures[UNDERLINE_IMAGE];
    _ui_image_destroy_sysdep(image);
    const int32_t w = pic.width;
    auto* pixels = static_cast<uint8_t*>(getmem(static_cast<size_t>(w) * pic.height * 4));
    if (pixels == nullptr)
        return;
    for (int32_t i = 0; i < w * pic.height; ++i)
        pixels[i * 4] = UI_IMG_TRANSPARENT_INDEX;
    uint32_t from = 0;
    uint32_t to = 0;
    // The colours are read again each time, so that the gradient follows a change of colour
    // scheme.
    _ui_color_get_rgb(UNDERLINE_FROM, &from);
    _ui_color_get_rgb(UNDERLINE_TO, &to);
    // Keeps the division below from being by zero for a picture one pixel wide.
    const int64_t span = w - 1 > 1 ? w - 1 : 1;
    for (int32_t u = 0; u < w; ++u) {
        // The share of the end colour, from 0 at the left to 65535 at the right. With a width of
        // 300 the span is 299, and pixel 150 gives 32877; a channel going from 100 to 200 is then
        // (32877 * 200 + 32658 * 100) / 65535 = 150.
        const int64_t v = u * 65535 / span;
        for (int32_t channel = 0; channel < 3; ++channel) {
            const int64_t a = (to >> (8 * channel)) & 0xFF;
            const int64_t b = (from >> (8 * channel)) & 0xFF;
            pixels[u * 4 + channel] = static_cast<uint8_t>((v * a + (65535 - v) * b) / 65535);
        }
        // The fourth byte marks the first three as colour values; otherwise they could be read as
        // an index into the scheme.
        pixels[u * 4 + 3] = UI_IMG_KIND_DIRECT;
    }
    // The flags are saved before the pixels are replaced and put back after, so the picture keeps
    // its static mark.
    const int32_t flags = _ui_img_db_get_flags(image);
    style_set_pixels(image, w, pic.height, pic.depth, pixels);
    _ui_image_db_set_flags(image, flags);
}

// The sizes from the system metrics, in the units the operations scale.
void refresh_metrics(ui_style_part_record* d)
{
    int32_t bar = 0, check_width = 0, check_height = 0;
    _ui_get_menu_metrics(&bar, &check_width, &check_height);
    int32_t scroll = _ui_get_scrollbar_width();
    // With the setting at 256 or below, the metrics are turned back into unscaled units, so that
    // scaling them later does not count the factor twice. Above that they are stored as read.
    if (_ui_krn_seam_get_scale_setting() <= 256) {
        bar = _ui_scale_inverse(bar);
        check_width = _ui_scale_inverse(check_width);
        check_height = _ui_scale_inverse(check_height);
        scroll = _ui_scale_inverse(scroll);
    }
    // Only the height is set; the width of the menu bar and its items stays 0.
    d[165].size.height = bar;
    d[166].size.height = bar;
    // Part 31 is left out and keeps its own size.
    for (int32_t part = 30; part <= 36; ++part)
        if (part != 31)
            d[part].size = {check_width, check_height};
    // The arrow buttons are square with the scroll bar's width as their side. The tracks further
    // down get that figure only across their direction: width for 46 and 48, height for 51 and 53.
    for (const int32_t part : {45, 47, 49, 50, 52, 54})
        d[part].size = {scroll, scroll};
    for (const int32_t part : {46, 48, 56, 57, 60, 61})
        d[part].size.width = scroll;
    for (const int32_t part : {51, 53})
        d[part].size.height = scroll;
}

constexpr const char* DEFAULT_FORMAT = "UI Style Manager Default Image %d";
constexpr const char* CLASSIC_FORMAT = "UI Style Manager Image %d";

// Whether the pictures kept are records of the image database in use: the
// database of a toolkit started again holds none of them yet, and a kept
// handle names nothing there or another record.
bool pictures_current(const db_handle* images, const char* format)
{
    char name[64];
    std::snprintf(name, sizeof name, format, 0);
    // The first picture answers for the whole table, since the pictures are made in one go. Both
    // the handle and the name must agree: a stale handle may be a valid number that now belongs to
    // another record.
    return images[0] != DB_HANDLE_ERROR && _ui_image_db_find(name) == images[0];
}

// A built-in style's records, made with their pictures on first use and
// made again, in the same place, for each new image database.
template <size_t Count>
void* built_in(void** data, const Picture (&pictures)[Count], const char* format, db_handle (&images)[Count],
               void (*fill)(Records&, const db_handle*))
{
    // The null test comes first, since before the first use the handles are still zero and say
    // nothing. If the first picture could not be added, this test fails again at the next call,
    // and the style is made anew.
    if (*data != nullptr && pictures_current(images, format))
        return *data;
    if (*data == nullptr) {
        *data = style_data_create();
        if (*data == nullptr)
            return nullptr;
    } else {
        // The array is kept and only its contents are reset, so pointers to the style's data stay
        // good. Fonts and caches are freed before the reset, which would otherwise wipe their
        // pointers.
        auto* records = static_cast<ui_style_part_record*>(*data);
        for (int32_t i = 0; i < UI_STYLE_PART_COUNT; ++i) {
            freemem_and_null(&records[i].font);
            xar_free(&records[i].font_cache);
            style_record_init(&records[i]);
        }
    }
    // The pictures come before the fields, because fill stores their handles in the records.
    make_images(pictures, static_cast<int32_t>(Count), format, images);
    Records records{static_cast<ui_style_part_record*>(*data)};
    fill(records, images);
    return *data;
}

} // namespace

void* _ui_style_default_data()
{
    // The refreshes must come after this call, since making the style anew clears the sizes that
    // refresh_metrics sets.
    if (built_in(&s_default_data, s_default_pictures, DEFAULT_FORMAT, s_default_images, set_default_fields) ==
        nullptr)
        return nullptr;
    refresh_metrics(static_cast<ui_style_part_record*>(s_default_data));
    refresh_underline();
    return s_default_data;
}

// Returns the records kept for the process, which the caller must not free. Nothing is refreshed
// on later calls, and sizes that come from the system metrics are not set here.
void* _ui_style_classic_data()
{
    return built_in(&s_classic_data, s_classic_pictures, CLASSIC_FORMAT, s_classic_images, set_classic_fields);
}
