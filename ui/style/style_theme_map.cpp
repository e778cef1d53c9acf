// The visual-styles part map: the base template (every part id), the
// newer-system template (the rows that replace base rows on newer systems
// and always for the Glass layer), the run-time map they fill, and the
// scaling and margin layout every Standard and Glass operation shares.
#include "ui/style/style_theme.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_screen.h"

// Tells for each toolkit part id which visual-styles class, part and states draw it, and turns
// library margins into the toolkit's side order. Two constant templates are built once, on first
// use. _ui_style_theme_map_fill copies the base one into ui_theme_part_map and lays the newer rows
// that name a class over it. The queries read that map and keep run-time values such as font_cache
// in it, so it has to be filled before a part is asked for, and a later fill wipes those values.
// Lengths go through ui_style_theme_ratio.
ui_theme_part_row ui_theme_part_map[UI_STYLE_PART_COUNT];
// Fixed point with 256 as one: 384 enlarges a length by half and 128 halves it. The exact value
// 256 has a second effect, because _ui_style_theme_fixed then applies the screen scale instead.
int32_t ui_style_theme_ratio = 256;

namespace {

using StateList = std::array<int32_t, UI_STYLE_STATE_COUNT>;

// The named state lists of the base template, for state indexes 0 to 10.
const StateList kPush = {1, 2, 3, 0, 4, 3, 3, 2, 4, 3, 3};
// The index is the toolkit's state and the value is the library's state id. A 0 marks a state the
// part lacks: part_defined refuses it above index 0 unless the glyph has a state there. Against
// kPush, index 0 gives 5 rather than 1, and index 5 gives 0 rather than 3.
const StateList kDefault = {5, 2, 3, 0, 4, 0, 3, 2, 4, 3, 3};
const StateList kTool = {1, 2, 3, 2, 4, 5, 6, 2, 5, 3, 5};
const StateList kToolArrow = {1, 2, 3, 2, 4, 3, 3, 2, 5, 3, 5};
// Entries left out of a short list are 0, so states 8 to 10 count as missing here.
const StateList kHeader = {1, 2, 3, 0, 0, 0, 0, 2};
const StateList kTab = {1, 2, 3, 3, 4, 0, 3, 2};
const StateList kCaptionButton = {1, 2, 3, 0, 4, 3, 3, 2};
// Each non-zero id is the active list's id plus 4: index 4 gives 4 for an active button and 8 for
// an inactive one.
const StateList kInactiveCaptionButton = {5, 6, 7, 0, 8, 7, 7, 6};
const StateList kThumb = {1, 2, 3, 4, 5, 0, 0, 2};
const StateList kListBody = {1, 0, 0, 0, 4};
const StateList kNewerList = {1, 3, 0, 2, 4};

// One template row's values; the run-time fields start unopened.
struct RowTemplate {
    // Null means that the row names no library class; in the newer template it also means that the
    // base row stays. The pointer is stored as it is, so it needs text that lives as long as the
    // program, as literals do.
    const char16_t* theme_class = nullptr;
    // -1 says that the row has no background part and is drawn by its glyph; 0 is a valid library
    // part number.
    int32_t part = 0;
    // 0 means no glyph, so library part 0 cannot serve as one.
    int32_t glyph = 0;
    // A part id of this same map, not a library part number: row 200 names row 212 as the source
    // of its text.
    int32_t text = -1;
    int32_t transform = UI_THEME_PLAIN;
    int32_t tint = -1;
    StateList states = {};
    StateList glyph_states = {};
};

// Clears the row before writing, so nothing of an earlier row survives and run-time fields such as
// font_cache start afresh. The handle then gets its own unopened mark instead of relying on the
// cleared value.
void put(ui_theme_part_row* table, int32_t id, const RowTemplate& model)
{
    ui_theme_part_row& row = table[id];
    row = {};
    row.theme_class = model.theme_class;
    row.theme_part = model.part;
    row.glyph_part = model.glyph;
    row.text_part = model.text;
    row.transform = model.transform;
    row.tint = model.tint;
    row.theme_handle = UI_THEME_NOT_OPENED;
    std::copy(model.states.begin(), model.states.end(), row.states);
    std::copy(model.glyph_states.begin(), model.glyph_states.end(), row.glyph_states);
}

// The same row for several ids.
void put_all(ui_theme_part_row* table, std::initializer_list<int32_t> ids, RowTemplate model)
{
    for (int32_t id : ids)
        put(table, id, model);
}

// The row for each id with the part (and the per-id field) taken in turn.
void put_parts(ui_theme_part_row* table, std::initializer_list<int32_t> ids, std::initializer_list<int32_t> parts,
               RowTemplate model)
{
    // parts must hold at least as many numbers as ids, because the loop ends on ids alone. Pairs
    // go by position: {46, 48} with {6, 7} gives row 46 part 6 and row 48 part 7.
    auto part = parts.begin();
    for (int32_t id : ids) {
        model.part = *part++;
        put(table, id, model);
    }
}

// The four forms of a progress bar (plain, Error, Paused, Partial) from the
// first id on; the base template tints them, the newer one gives states.
constexpr int32_t kBarTints[4] = {-1, 0x010000FF, 0x0100FFFF, 0x01FFFF00};

// Writes the rows first to first + 3. With first = 136, row 137 gets 0x010000FF, full red in the
// layout color_value also returns: red in the low byte, 0x01 in the top byte. Row 136 keeps -1 and
// stays untinted.
void put_base_bars(ui_theme_part_row* table, int32_t first, RowTemplate model)
{
    for (int32_t form = 0; form < 4; ++form) {
        model.tint = kBarTints[form];
        put(table, first + form, model);
    }
}

// Sets state index 0 and leaves the rest 0, so each of these rows has one state: with first = 136,
// rows 136 to 139 get library states 1 to 4.
void put_newer_bars(ui_theme_part_row* table, int32_t first, RowTemplate model)
{
    for (int32_t form = 0; form < 4; ++form) {
        model.states = {form + 1};
        put(table, first + form, model);
    }
}

// Each row is first written empty, so an id not named further down has a null class and -1 in text
// and tint instead of zeros.
void build_base(ui_theme_part_row* t)
{
    for (int32_t id = 0; id < UI_STYLE_PART_COUNT; ++id)
        put(t, id, {});
    const char16_t* button = u"BUTTON";
    const char16_t* toolbar = u"TOOLBAR";
    put_all(t, {0, 2}, {.theme_class = button, .part = 1, .states = kPush});
    put(t, 1, {.theme_class = button, .part = 1, .states = kDefault});
    put(t, 3, {.theme_class = toolbar, .part = 1, .text = 2, .states = kTool});
    // Rows 4, 5 and 6 share library part 3 as their glyph and differ in their block of four
    // states: index 0 gives 1, 5 and 9, and index 4 gives 4, 8 and 12.
    put(t, 4, {.theme_class = button, .part = -1, .glyph = 3, .glyph_states = {1, 2, 3, 0, 4, 0, 0, 2, 4, 3, 3}});
    put(t, 5, {.theme_class = button, .part = -1, .glyph = 3, .glyph_states = {5, 6, 7, 0, 8, 0, 0, 6, 8, 7, 7}});
    put(t, 6, {.theme_class = button, .part = -1, .glyph = 3,
               .glyph_states = {9, 10, 11, 0, 12, 0, 0, 10, 12, 11, 11}});
    put(t, 7, {.theme_class = button, .part = -1, .glyph = 2, .glyph_states = {1, 2, 3, 0, 4, 0, 0, 2, 4, 3, 3}});
    put(t, 8, {.theme_class = button, .part = -1, .glyph = 2, .glyph_states = {5, 6, 7, 0, 8, 0, 0, 6, 8, 7, 7}});

    // Split buttons: the main part hides its arrow side, the arrow parts
    // hide the side they share with the main part.
    put(t, 9, {.theme_class = button, .part = 1, .transform = UI_THEME_HIDE_RIGHT, .states = kPush});
    put_all(t, {10, 11, 12}, {.theme_class = button, .part = 1, .transform = UI_THEME_HIDE_LEFT, .states = kPush});
    put(t, 13, {.theme_class = button, .part = 1, .transform = UI_THEME_HIDE_BOTTOM, .states = kPush});
    put_all(t, {14, 15}, {.theme_class = button, .part = 1, .transform = UI_THEME_HIDE_TOP, .states = kPush});
    // Rows 16 to 22 repeat rows 9 to 15 seven ids further on, with the kDefault states. A change
    // to the transforms of one set belongs in the other as well.
    put(t, 16, {.theme_class = button, .part = 1, .transform = UI_THEME_HIDE_RIGHT, .states = kDefault});
    put_all(t, {17, 18, 19},
            {.theme_class = button, .part = 1, .transform = UI_THEME_HIDE_LEFT, .states = kDefault});
    put(t, 20, {.theme_class = button, .part = 1, .transform = UI_THEME_HIDE_BOTTOM, .states = kDefault});
    put_all(t, {21, 22}, {.theme_class = button, .part = 1, .transform = UI_THEME_HIDE_TOP, .states = kDefault});
    // Library parts 3 and 4 are used for the halves in rows 23 and 26, so these hide nothing. Rows
    // 24, 25 and 27 to 29 cut up the plain button part 1 instead.
    put(t, 23, {.theme_class = toolbar, .part = 3, .text = 9, .states = kTool});
    put(t, 24, {.theme_class = toolbar, .part = 1, .text = 10, .transform = UI_THEME_HIDE_LEFT,
                .states = kToolArrow});
    put(t, 25, {.theme_class = toolbar, .part = 1, .text = 11, .transform = UI_THEME_HIDE_LEFT,
                .states = kToolArrow});
    put(t, 26, {.theme_class = toolbar, .part = 4, .text = 12, .states = kToolArrow});
    put(t, 27, {.theme_class = toolbar, .part = 1, .text = 13, .transform = UI_THEME_HIDE_BOTTOM, .states = kTool});
    put(t, 28, {.theme_class = toolbar, .part = 1, .text = 14, .transform = UI_THEME_HIDE_TOP,
                .states = kToolArrow});
    put(t, 29, {.theme_class = toolbar, .part = 1, .text = 15, .transform = UI_THEME_HIDE_TOP,
                .states = kToolArrow});

    const char16_t* header = u"HEADER";
    put_all(t, {37, 38, 40, 43}, {.theme_class = header, .part = 1, .states = kHeader});
    // Uses the same library part as row 43 with the axes exchanged, which makes library_part_size
    // swap width and height and _ui_style_theme_permute move the margins.
    put(t, 44, {.theme_class = header, .part = 1, .transform = UI_THEME_TRANSPOSE, .states = kHeader});

    const char16_t* scrollbar = u"SCROLLBAR";
    // The arrow rows share library part 1 and are told apart by state alone: 1 to 4 for row 45, 5
    // to 8 for 49, 9 to 12 for 50 and 13 to 16 for 54.
    put(t, 45, {.theme_class = scrollbar, .part = 1, .states = {1, 2, 3, 0, 4}});
    put(t, 49, {.theme_class = scrollbar, .part = 1, .states = {5, 6, 7, 0, 8}});
    put(t, 50, {.theme_class = scrollbar, .part = 1, .states = {9, 10, 11, 0, 12}});
    put(t, 54, {.theme_class = scrollbar, .part = 1, .states = {13, 14, 15, 0, 16}});
    put_parts(t, {46, 48, 51, 53}, {6, 7, 4, 5}, {.theme_class = scrollbar, .states = {1, 2, 3, 0, 4}});
    put(t, 47, {.theme_class = scrollbar, .part = 3, .glyph = 9, .states = {1, 2, 3, 0, 4}});
    put(t, 52, {.theme_class = scrollbar, .part = 2, .glyph = 8, .states = {1, 2, 3, 0, 4}});

    const char16_t* combobox = u"COMBOBOX";
    put(t, 55, {.theme_class = combobox, .part = 0, .states = {1, 2, 3, 0, 4, 2, 0, 2}});
    put_all(t, {56, 57}, {.theme_class = combobox, .part = 1, .states = {1, 2, 3, 0, 4, 2, 0, 2}});
    put(t, 59, {.theme_class = combobox, .part = 0, .states = {1, 2, 3, 0, 4}});
    put_all(t, {60, 61}, {.theme_class = combobox, .part = 1, .states = {1, 2, 3, 0, 4}});
    put_all(t, {63, 64, 65, 66, 78, 79, 80, 81, 168, 169, 170, 171, 192},
            {.theme_class = u"LISTVIEW", .part = 0, .states = kListBody});
    put_all(t, {85, 86, 87, 88, 132}, {.theme_class = u"EDIT", .part = 0, .states = {1, 0, 0, 5, 4, 6}});
    put(t, 90, {.theme_class = u"EDIT", .part = 1, .states = {1, 2, 0, 5, 4, 6, 3, 2}});
    put(t, 91, {.theme_class = toolbar, .part = 1, .text = 2, .states = kListBody});
    put(t, 93, {.theme_class = button, .part = 4, .states = {1, 0, 0, 0, 2}});

    const char16_t* tab = u"TAB";
    // The ids run in steps of 7 per side: four tab forms, the page, then the row after the page.
    // Side 2 with form 3 gives id 111 + 3 = 114, drawn transposed with library part 7, the same
    // part as form 2.
    const int32_t tab_parts[4] = {5, 6, 7, 7};
    const int32_t tab_first[4] = {97, 104, 111, 118};
    const int32_t tab_transform[4] = {UI_THEME_PLAIN, UI_THEME_MIRROR_VERT, UI_THEME_TRANSPOSE,
                                      UI_THEME_TRANSPOSE_MIRROR_H};
    const int32_t tab_page[4] = {101, 108, 115, 122};
    for (int32_t side = 0; side < 4; ++side) {
        for (int32_t form = 0; form < 4; ++form)
            put(t, tab_first[side] + form, {.theme_class = tab, .part = tab_parts[form],
                                            .transform = tab_transform[side], .states = kTab});
        // The page keeps the library's orientation on all four sides, while the row after it takes
        // the transform of its side.
        put(t, tab_page[side], {.theme_class = tab, .part = 9});
        put(t, tab_page[side] + 1, {.theme_class = tab, .part = 10, .transform = tab_transform[side]});
    }

    const char16_t* trackbar = u"TRACKBAR";
    put_parts(t, {124, 125, 126, 128, 129, 130}, {3, 5, 4, 6, 7, 8}, {.theme_class = trackbar, .states = kThumb});
    // UI_THEME_MIN_SIZE makes library_part_size ask for the minimum size of these rows rather than
    // the true size.
    put_parts(t, {127, 131}, {1, 2}, {.theme_class = trackbar, .transform = UI_THEME_MIN_SIZE, .states = {1}});
    put_parts(t, {133, 134}, {1, 2}, {.theme_class = u"SPIN", .states = {1, 2, 3, 0, 4, 0, 0, 2}});

    const char16_t* progress = u"PROGRESS";
    put_all(t, {135, 140, 189}, {.theme_class = progress, .part = 1});
    put_all(t, {147, 152}, {.theme_class = progress, .part = 2});
    // The transform decides the size as well as the look: a chunk row is measured as one chunk
    // plus its space, a fill row as an ordinary part.
    put_base_bars(t, 136, {.theme_class = progress, .part = 3, .transform = UI_THEME_FILL_HORZ});
    put_base_bars(t, 141, {.theme_class = progress, .part = 3, .transform = UI_THEME_CHUNKS_HORZ});
    put_base_bars(t, 148, {.theme_class = progress, .part = 4, .transform = UI_THEME_FILL_VERT});
    put_base_bars(t, 153, {.theme_class = progress, .part = 4, .transform = UI_THEME_CHUNKS_VERT});

    put(t, 161, {.theme_class = u"MENU", .part = 2});
    put(t, 165, {.theme_class = u"REBAR", .part = 0});
    put(t, 167, {.theme_class = u"REBAR", .part = 0, .transform = UI_THEME_TRANSPOSE});
    put(t, 175, {.theme_class = u"TREEVIEW", .part = -1, .glyph = 2, .glyph_states = {1}});
    put(t, 176, {.theme_class = u"TREEVIEW", .part = -1, .glyph = 2, .glyph_states = {2}});
    put_parts(t, {178, 182}, {2, 1}, {.theme_class = u"REBAR", .states = {1}});
    put_parts(t, {179, 183}, {6, 5}, {.theme_class = toolbar});
    put(t, 190, {.theme_class = u"STATUS", .part = 0, .glyph = 1, .text = 2});
    put(t, 194, {.theme_class = u"TOOLTIP", .part = 1, .states = {1}});
    put(t, 199, {.theme_class = u"STATUS", .part = -1, .glyph = 3});

    // Titles have no image of their own; their text comes from the bars.
    const int32_t title_ids[4] = {200, 201, 217, 218};
    const int32_t title_bars[4] = {212, 213, 229, 230};
    // With no class set, part_defined refuses the title rows themselves; text is the one field
    // that carries a value here.
    for (int32_t i = 0; i < 4; ++i)
        put(t, title_ids[i], {.text = title_bars[i]});
    const char16_t* window = u"WINDOW";
    put_parts(t, {202, 203, 204, 205, 206}, {15, 17, 21, 18, 23},
              {.theme_class = window, .states = kCaptionButton});
    // Inactive window rows lie 17 ids after the active ones: 202 pairs with 219, 212 with 229 and
    // 214 with 231. Each pair uses the same library part and differs in its states.
    put_parts(t, {219, 220, 221, 222, 223}, {15, 17, 21, 18, 23},
              {.theme_class = window, .states = kInactiveCaptionButton});
    put_parts(t, {212, 213, 214}, {1, 5, 1}, {.theme_class = window, .states = {1, 0, 0, 0, 3}});
    put_parts(t, {229, 230, 231}, {1, 5, 1}, {.theme_class = window, .states = {2, 0, 0, 0, 3}});

    // Message images: the system icon ids, large in the part, small in the glyph.
    const int32_t icons[4] = {32513, 32515, 32516, 32514};
    // For i = 1 this fills rows 236 and 237 with 32515. The class stays null, which is how
    // part_size, own_image_size and part_image tell icon rows from library rows.
    for (int32_t i = 0; i < 4; ++i) {
        put(t, 234 + 2 * i, {.part = icons[i]});
        put(t, 235 + 2 * i, {.glyph = icons[i]});
    }
}

// A row left empty here keeps its base row in the map. A row given here replaces the base row
// whole, transform and glyph included, so whatever is still wanted from the base has to be
// repeated.
void build_newer(ui_theme_part_row* t)
{
    for (int32_t id = 0; id < UI_STYLE_PART_COUNT; ++id)
        put(t, id, {});
    const char16_t* menu = u"MENU";
    put(t, 30, {.theme_class = menu, .part = 14, .states = {1, 2, 1, 2, 3, 0, 4, 2}});
    put(t, 33, {.theme_class = menu, .part = 12, .glyph = 11, .states = {2, 0, 0, 0, 1, 0, 1},
                .glyph_states = {1, 0, 0, 0, 2, 0, 2}});
    // A glyph of -1 is not the same as 0: the row enters the glyph test in own_image_size, and
    // when the library does not define that glyph, image_size goes on to the twin, row 33.
    put(t, 34, {.theme_class = menu, .part = 12, .glyph = -1, .states = {2, 0, 0, 0, 1, 0, 1}});
    put(t, 36, {.theme_class = menu, .part = 12, .glyph = 11, .states = {2, 0, 0, 0, 1, 0, 1},
                .glyph_states = {3, 0, 0, 0, 4, 0, 4}});
    const char16_t* header = u"HEADER";
    // Rows 38 and 40 differ in the glyph's state, 1 against 2. The glyph has a state for index 0
    // alone, while the background changes with the state.
    put(t, 38, {.theme_class = header, .part = 1, .glyph = 4, .states = {4, 5, 6, 0, 1, 0, 0, 5},
                .glyph_states = {1}});
    put(t, 40, {.theme_class = header, .part = 1, .glyph = 4, .states = {4, 5, 6, 0, 1, 0, 0, 5},
                .glyph_states = {2}});
    // The sort arrows are drawn as the header buttons' glyphs only.
    put_all(t, {39, 41}, {.theme_class = u""});
    t[39].theme_handle = UI_THEME_NONE;
    t[41].theme_handle = UI_THEME_NONE;
    put(t, 43, {.theme_class = header, .part = 5, .states = {1, 3, 3, 0, 0, 0, 0, 2}});

    const char16_t* scrollbar = u"SCROLLBAR";
    // Index 7 gains a library state of its own for the arrows, 17 to 20, where the base rows hold
    // 0.
    put(t, 45, {.theme_class = scrollbar, .part = 1, .states = {1, 2, 3, 0, 4, 0, 0, 17}});
    put(t, 49, {.theme_class = scrollbar, .part = 1, .states = {5, 6, 7, 0, 8, 0, 0, 18}});
    put(t, 50, {.theme_class = scrollbar, .part = 1, .states = {9, 10, 11, 0, 12, 0, 0, 19}});
    put(t, 54, {.theme_class = scrollbar, .part = 1, .states = {13, 14, 15, 0, 16, 0, 0, 20}});
    const StateList bar_states = {1, 2, 3, 0, 4, 0, 0, 5};
    put_parts(t, {46, 48, 51, 53}, {6, 7, 4, 5}, {.theme_class = scrollbar, .states = bar_states});
    put(t, 47, {.theme_class = scrollbar, .part = 3, .glyph = 9, .states = bar_states});
    put(t, 52, {.theme_class = scrollbar, .part = 2, .glyph = 8, .states = bar_states});

    const char16_t* combobox = u"COMBOBOX";
    put(t, 55, {.theme_class = combobox, .part = 5, .states = {1, 2, 3, 0, 4, 0, 3, 2}});
    put(t, 56, {.theme_class = combobox, .part = 6, .states = {1, 0, 0, 0, 4}});
    put(t, 57, {.theme_class = combobox, .part = 6, .states = {1, 2, 3, 0, 4, 2, 3, 2}});
    put(t, 59, {.theme_class = combobox, .part = 4, .states = {1, 2, 3, 3, 4, 0, 3, 2}});
    put_all(t, {60, 61}, {.theme_class = combobox, .part = 6, .states = {1, 2, 3, 0, 4, 0, 3}});

    const char16_t* listbox = u"LISTBOX";
    // The parts follow the order of the four ids: for first = 78, rows 78 to 81 get parts 3, 1, 4
    // and 2.
    for (int32_t first : {63, 78, 168})
        put_parts(t, {first, first + 1, first + 2, first + 3}, {3, 1, 4, 2},
                  {.theme_class = listbox, .states = kNewerList});
    put(t, 192, {.theme_class = listbox, .part = 3, .states = kNewerList});

    const char16_t* listview = u"LISTVIEW";
    const StateList item_states = {9, 10, 13, 0, 0, 12, 11};
    put(t, 68, {.theme_class = listview, .part = 6, .text = 66, .states = item_states});
    put(t, 69, {.theme_class = listview, .part = 10});
    put(t, 70, {.theme_class = listview, .part = 6, .states = item_states});
    put(t, 72, {.theme_class = listview, .part = -1, .glyph = 8, .glyph_states = {1, 2, 3, 0, 0, 0, 0, 2}});
    put(t, 73, {.theme_class = listview, .part = 7, .states = {9, 10, 13, 0, 0, 12, 11, 10}});
    put(t, 74, {.theme_class = listview, .part = 6, .states = {1, 2, 5, 0, 0, 4, 3}});
    put(t, 76, {.theme_class = listview, .part = -1, .glyph = 9, .glyph_states = {1, 2, 3, 0, 0, 0, 0, 2}});
    put(t, 77, {.theme_class = listview, .part = 7, .states = {1, 2, 5, 0, 0, 4, 3, 2}});

    const StateList edit_states = {1, 2, 0, 3, 4};
    put_parts(t, {85, 86, 87, 88}, {6, 7, 8, 9}, {.theme_class = u"EDIT", .states = edit_states});
    put(t, 132, {.theme_class = u"EDIT", .part = 6, .states = edit_states});
    put(t, 92, {.theme_class = menu, .part = 14, .states = {1, 0, 0, 0, 3, 0, 3}});

    const char16_t* progress = u"PROGRESS";
    // No transform is given, so rows 141 and 153 lose the chunk measuring of the base rows and
    // take the fixed size library_part_size has for them.
    put_newer_bars(t, 136, {.theme_class = progress, .part = 5});
    put_newer_bars(t, 141, {.theme_class = progress, .part = 5});
    put_newer_bars(t, 148, {.theme_class = progress, .part = 6});
    put_newer_bars(t, 153, {.theme_class = progress, .part = 6});
    // Rows 145, 146, 157 and 158 are empty in the base template, so these parts exist only in a
    // map filled with the newer rows.
    put_parts(t, {145, 157}, {7, 9}, {.theme_class = progress});
    put(t, 146, {.theme_class = progress, .part = 8, .glyph = 3, .transform = UI_THEME_MARQUEE, .states = {1}});
    put(t, 158, {.theme_class = progress, .part = 10, .glyph = 4, .transform = UI_THEME_MARQUEE, .states = {1}});

    put_parts(t, {161, 162, 163, 164}, {10, 9, 13, 15}, {.theme_class = menu});
    // Class and part both change against the base, which has REBAR part 0 here, so theme data
    // opened for one does not fit the other.
    put(t, 165, {.theme_class = menu, .part = 7, .states = {1, 0, 0, 0, 2}});
    put(t, 167, {.theme_class = menu, .part = 7, .transform = UI_THEME_TRANSPOSE, .states = {1, 0, 0, 0, 2}});
    put(t, 166, {.theme_class = menu, .part = 8, .states = {1, 2, 3, 2, 4, 0, 5, 2}});

    // Library states of glyph part 6 for rows 195 to 198, so row 197 gets state 6.
    // library_content_margins counts the stem at the top for the first two rows and at the bottom
    // for the last two.
    const int32_t stems[4] = {1, 3, 6, 4};
    for (int32_t i = 0; i < 4; ++i)
        put(t, 195 + i, {.theme_class = u"TOOLTIP", .part = 3, .glyph = 6, .states = {1},
                         .glyph_states = {stems[i]}});
}

struct Templates {
    ui_theme_part_row base[UI_STYLE_PART_COUNT];
    ui_theme_part_row newer[UI_STYLE_PART_COUNT];
};

// The language runs the initialiser of a function-local static once, even when several threads
// arrive together. The tables lie in static storage, so row pointers taken from them stay valid
// for the whole run.
const Templates& templates()
{
    static const Templates* s_templates = [] {
        static Templates built;
        build_base(built.base);
        build_newer(built.newer);
        return &built;
    }();
    return *s_templates;
}

} // namespace

// The rows are shared and constant; handles and fonts found at run time belong in
// ui_theme_part_map.
const ui_theme_part_row* _ui_style_theme_base_template()
{
    return templates().base;
}

// A null class in these rows means "no replacement", not "undefined", so a reader has to go back
// to the base row of the same id.
const ui_theme_part_row* _ui_style_theme_newer_template()
{
    return templates().newer;
}

// Whole rows are overwritten, handle and font fields included. Nothing is closed or freed here, so
// whatever the old rows still hold has to be released before the call.
void _ui_style_theme_map_fill(int32_t newer)
{
    const Templates& source = templates();
    std::copy(source.base, source.base + UI_STYLE_PART_COUNT, ui_theme_part_map);
    if (newer == 0)
        return;
    // Row 0 has no newer row and stays BUTTON part 1; row 165 has one and turns from REBAR into
    // MENU.
    for (int32_t id = 0; id < UI_STYLE_PART_COUNT; ++id)
        if (source.newer[id].theme_class != nullptr)
            ui_theme_part_map[id] = source.newer[id];
}

// The product is made in 64 bits so that a long length cannot overflow before the division. The
// division cuts toward zero: 15 at ratio 384 gives 5760 / 256 = 22, and -15 gives -22.
int32_t _ui_style_theme_scaled(int32_t length)
{
    return static_cast<int32_t>(static_cast<int64_t>(length) * ui_style_theme_ratio / 256);
}

// The two scales exclude each other: 8 at ratio 384 gives 12 whatever the screen scale is, and at
// ratio 256 the screen scale alone decides.
int32_t _ui_style_theme_fixed(int32_t length)
{
    return ui_style_theme_ratio == 256 ? _ui_scale(length) : _ui_style_theme_scaled(length);
}

// Rearranges the library's margins to fit the part as it looks after the transform. The output is
// filled by position, left, top, right, bottom, while the library's struct has another order, so
// its sides are read by name.
void _ui_style_theme_permute(int32_t transform, const UintMargins& m, ui_style_margins* out)
{
    switch (transform) {
    case UI_THEME_MIRROR_VERT:
        *out = {m.left, m.bottom, m.right, m.top};
        break;
    // Left 1, top 2, right 3, bottom 4 come out as left 2, top 1, right 4, bottom 3.
    case UI_THEME_TRANSPOSE:
        *out = {m.top, m.left, m.bottom, m.right};
        break;
    // The same input gives 4, 1, 2, 3: the old bottom becomes the left side and the old top the
    // right side.
    case UI_THEME_TRANSPOSE_MIRROR_H:
        *out = {m.bottom, m.left, m.top, m.right};
        break;
    // The same input gives 2, 3, 4, 1: the old right side becomes the top and the old left side
    // the bottom.
    case UI_THEME_TRANSPOSE_MIRROR_V:
        *out = {m.top, m.right, m.bottom, m.left};
        break;
    // A hidden side has no visible border and so no margin; the other three sides keep theirs.
    case UI_THEME_HIDE_LEFT:
        *out = {0, m.top, m.right, m.bottom};
        break;
    case UI_THEME_HIDE_TOP:
        *out = {m.left, 0, m.right, m.bottom};
        break;
    case UI_THEME_HIDE_RIGHT:
        *out = {m.left, m.top, 0, m.bottom};
        break;
    case UI_THEME_HIDE_BOTTOM:
        *out = {m.left, m.top, m.right, 0};
        break;
    // Fill, chunk, marquee and minimum-size rows move no side, so their margins pass through
    // unchanged.
    default:
        *out = {m.left, m.top, m.right, m.bottom};
        break;
    }
}
