// The Standard scheme's part queries (slots 0 to 18): definitions, margins,
// sizes, text measuring and fonts, colours, state transitions, hit tests
// and regions, asked of the visual-styles library through the part map,
// with the scheme's own fixed values where the library's metrics do not
// suit the toolkit. Lengths are worked out in the system's pixels and
// scaled by the theme ratio once, at the end.
#include <algorithm>
#include <initializer_list>

#include "platform/display/plat_cursor.h"
#include "platform/display/plat_screen.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_screen.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/internal/style_theme_rules.h"

namespace {

// Answers the toolkit's questions about a part by finding its row in ui_theme_part_map, getting
// the theme data for it and asking the library. A return of 0 means answered and -1 leaves the
// question to another layer. Ids are first swapped for the part that stands for them, then library
// values are taken, fixed values replace those that do not suit, and the ratio comes last.
// theme_content_margins_unscaled feeds other queries with lengths that are not scaled yet, so that
// none is scaled twice. The map has to be filled before any of this runs.
constexpr int32_t kPropertyFillColor = 3802;
constexpr int32_t kPropertyTextColor = 3803;
constexpr int32_t kPropertyFillType = 4003;
constexpr int32_t kPropertyTransitions = 6000;
constexpr int32_t kPartSizeMinimum = 0;
constexpr int32_t kPartSizeTrue = 1;
// The probe box for size and margin questions. Its side of 100 is built into later code: margins
// are taken as 100 minus the content's right and bottom edges, and a size of 100 by 100 is read as
// "stretched to the box".
constexpr PlatRect kHundred = {0, 0, 100, 100};

// A fixed length in the system's pixels: scaled by the ratio at the end it
// becomes the scheme's s(n).
int32_t design(int32_t n)
{
    // At ratio 256 the scaling at the end changes nothing, so the screen scale has to go in here.
    // At ratio 384 a length of 8 stays 8 here and becomes 12 at the end.
    return ui_style_theme_ratio == 256 ? _ui_scale(n) : n;
}

ui_style_margins all_sides(int32_t n)
{
    return {n, n, n, n};
}

ui_style_margins scaled(const ui_style_margins& m)
{
    return {_ui_style_theme_scaled(m.left), _ui_style_theme_scaled(m.top), _ui_style_theme_scaled(m.right),
            _ui_style_theme_scaled(m.bottom)};
}

// The state id for a query about the row as a whole (state index 0).
int32_t base_state(int32_t part)
{
    return theme_state(ui_theme_part_map[part], 0);
}

// ---- Slot 0 to 3 ----------------------------------------------------------------------------

int part_defined(void*, const int32_t*, int32_t part, int32_t state)
{
    // The id can be replaced through the pointer, so the row has to be looked up after this call.
    _ui_style_map_checked_part(&part, state);
    const ui_theme_part_row* row = theme_row(part);
    // A row can name a class and still be refused, when its handle is UI_THEME_NONE. The range
    // test has to come before state is used as an index below.
    if (row == nullptr || row->theme_class == nullptr || row->theme_handle == UI_THEME_NONE ||
        state < 0 || state >= UI_STYLE_STATE_COUNT)
        return -1;
    // Index 0 counts as defined even when the list holds 0, as in rows that give no states; a
    // higher index needs a non-zero entry. The glyph has no such exception and needs a state at
    // index 0 too.
    if (row->theme_part >= 0 && (state == 0 || row->states[state] != 0))
        return 0;
    return row->glyph_part != 0 && row->glyph_states[state] != 0 ? 0 : -1;
}

int part_solid(void*, const int32_t*, int32_t part, int32_t state, int32_t* out)
{
    ThemeTarget t{};
    if (!theme_target(part, state, &t))
        return -1;
    // When the library gives no fill type, the part is answered as not solid with a return of 0,
    // rather than left unanswered.
    int32_t fill = -1;
    *out = _uint_GetThemeEnumValue(t.theme, t.row->theme_part, t.state_id, kPropertyFillType, &fill) == UINT_S_OK &&
           fill == 0;
    return 0;
}

// Takes the library's margins, turns them by the row's transform and then corrects the window
// parts. The result stays in the system's pixels, without the theme ratio.
int sizing_margins(void*, const int32_t*, int32_t part, ui_style_margins* out)
{
    const ui_theme_part_row* row = theme_row(part);
    if (row == nullptr)
        return -1;
    UintHtheme theme = theme_usable(part, base_state(part));
    if (theme == nullptr)
        return -1;
    ThemeDc dc(part);
    UintMargins library{};
    if (_uint_GetThemeMargins(theme, dc.dc(), row->theme_part, 0, THEME_PROPERTY_SIZING_MARGINS, &kHundred, &library) !=
        UINT_S_OK)
        return -1;
    ui_style_margins m{};
    _ui_style_theme_permute(row->transform, library, &m);
    if (theme_among(part, 212, 213, 229, 230)) {
        ui_style_margins frame{};
        // The frame's thickness comes off the left, top and right of a bar, and the bottom stays.
        // A left margin of 30 with a frame of 8 gives 22.
        if (theme_content_margins_unscaled(214, &frame) == 0) {
            m.left -= frame.left;
            m.top -= frame.top;
            m.right -= frame.right;
        }
    } else if (part == 214 || part == 231) {
        // A window frame is put together from several library parts: the row's own as caption, 7
        // on the left, 8 on the right and 9 at the bottom. The top margin is the caption's height
        // plus the larger top margin of the two sides, and the bottom margin is built the same way
        // from part 9.
        const PlatSize left = theme_true_size(theme, dc.dc(), 7, 0);
        const PlatSize right = theme_true_size(theme, dc.dc(), 8, 0);
        const UintMargins left_margins = theme_sizing_margins(theme, dc.dc(), 7, 0);
        const UintMargins right_margins = theme_sizing_margins(theme, dc.dc(), 8, 0);
        m.left = std::max(m.left, left.cx);
        m.top = theme_true_size(theme, dc.dc(), row->theme_part, 0).cy +
                std::max(left_margins.top, right_margins.top);
        m.right = std::max(m.right, right.cx);
        m.bottom = theme_true_size(theme, dc.dc(), 9, 0).cy + std::max(left_margins.bottom, right_margins.bottom);
    }
    *out = m;
    return 0;
}

// ---- Slot 4 ------------------------------------------------------------------------------

struct FixedMargins {
    // An initializer_list does not own its elements. It works here because the table is a constant
    // with static storage, which keeps the lists alive; a FixedMargins filled at run time from a
    // temporary list would dangle.
    std::initializer_list<int32_t> parts;
    ui_style_margins margins;
};

// Margins are left, top, right, bottom in design pixels. Pieces that join another have less room
// on the joined side: rows 10 to 12 have 3 on the left, rows 14 and 15 have 3 at the top. An id
// belongs in one row, since the search stops at the first match.
const FixedMargins kFixedContent[] = {
    {{0, 1, 2, 9, 13, 16, 20}, {8, 4, 8, 4}},
    {{3, 23, 27, 91, 190}, {4, 4, 4, 4}},
    {{4, 5, 6, 7, 8, 37, 38, 40, 42, 43, 44}, {2, 2, 2, 2}},
    {{10, 11, 12, 17, 18, 19}, {3, 4, 8, 4}},
    {{14, 15, 21, 22}, {8, 3, 8, 4}},
    {{24, 25, 26}, {3, 4, 4, 4}},
    {{28, 29}, {4, 3, 4, 4}},
    {{97, 98, 99, 100}, {6, 3, 6, 2}},
    {{104, 105, 106, 107}, {6, 2, 6, 3}},
    {{111, 112, 113, 114}, {6, 3, 4, 3}},
    {{118, 119, 120, 121}, {4, 3, 6, 3}},
    {{57, 61}, {0, 0, 0, 0}},
};

// The library's content margins of the part (100 x 100), adjusted by part,
// before the transform; -1 when the row is not usable.
int library_content_margins(int32_t part, UintMargins* out)
{
    const ui_theme_part_row& row = ui_theme_part_map[part];
    UintHtheme theme = theme_usable(part, base_state(part));
    if (theme == nullptr)
        return -1;
    ThemeDc dc(part);
    PlatRect content{};
    if (_uint_GetThemeBackgroundContentRect(theme, dc.dc(), row.theme_part, 0, &kHundred, &content) != UINT_S_OK)
        return -1;
    // The library's struct is ordered left, right, top, bottom. The margins are distances to the
    // probe box, so a content right edge of 97 gives a right margin of 3.
    UintMargins m = {content.left, 100 - content.right, content.top, 100 - content.bottom};
    // Content as large as the box means that the library describes no padding; the list, edit and
    // item parts below then take their margins from elsewhere.
    const bool whole = content.left == 0 && content.top == 0 && content.right == 100 && content.bottom == 100;
    if (theme_among(part, 30, 92)) {
        m = {};
    } else if (whole && (theme_between(part, 63, 66) || theme_between(part, 78, 81) || theme_between(part, 85, 88) || part == 132 ||
                         theme_between(part, 168, 171) || part == 192)) {
        // Without padding, the border given by the sizing margins keeps the content off the frame.
        m = theme_sizing_margins(theme, dc.dc(), row.theme_part, 0);
    } else if (whole && (part == 70 || part == 74)) {
        // Left 9, right 5, top 2 and bottom 2, in the library's side order.
        m = {design(9), design(5), design(2), design(2)};
    } else if (theme_among(part, 101, 108, 115, 122) && theme_newer_system()) {
        // Halves are cut down, so a left margin of 5 becomes 2. The right margin stays as the
        // library gives it.
        m.left /= 2;
        m.top /= 2;
        m.bottom -= 1;
    } else if (part == 161) {
        const int32_t three = design(3);
        m = {three, three, three, three};
    } else if (part == 165 && theme_newer_system()) {
        m = {0, 0, 0, 1};
    } else if (part == 166) {
        // Exchanges opposite sides, left with right and top with bottom. The new struct is
        // complete before it is assigned, so no side is read after it has changed.
        m = {m.right, m.left, m.bottom, m.top};
    } else if (theme_between(part, 195, 198)) {
        // The stem takes room on its own side: the top for 195 and 196, the bottom for 197 and
        // 198. One design pixel comes off, so at ratio 384 a stem 20 high adds 19 before scaling.
        const int32_t stem = theme_true_size(theme, dc.dc(), row.glyph_part, theme_glyph_state(row, 0)).cy;
        (part <= 196 ? m.top : m.bottom) += stem - design(1);
    } else if ((part == 212 && theme_newer_system()) || part == 167) {
        // Row 167 is transposed afterwards by the caller; four equal sides come out of that
        // unchanged.
        const int32_t one = design(1);
        m = {one, one, one, one};
    }
    *out = m;
    return 0;
}

} // namespace

// Searches in a fixed order: the design table, then the related part that answers for this one,
// then the library. Parts in the table are answered even when their theme data cannot be opened.
// Code that adds these lengths to others uses this form and scales the sum.
int theme_content_margins_unscaled(int32_t part, ui_style_margins* out)
{
    if (part < 0 || part >= UI_STYLE_PART_COUNT || part == 68)
        return -1;
    for (const FixedMargins& fixed : kFixedContent) {
        if (std::find(fixed.parts.begin(), fixed.parts.end(), part) != fixed.parts.end()) {
            const ui_style_margins& m = fixed.margins;
            *out = {design(m.left), design(m.top), design(m.right), design(m.bottom)};
            return 0;
        }
    }
    // Rows 57 and 61 have already been answered with zeros by the table, while 56 and 60 take the
    // margins of 59.
    if (part == 56 || part == 60)
        return theme_content_margins_unscaled(59, out);
    if (part == 133 || part == 134)
        return theme_content_margins_unscaled(132, out);
    // For a window frame the margins are the thickness of its border. sizing_margins and part_size
    // take the same values off the title bars.
    if (theme_among(part, 214, 215, 231, 232)) {
        *out = theme_frame_thickness();
        return 0;
    }
    if (theme_among(part, 200, 201, 213, 217, 218, 229, 230))
        return theme_content_margins_unscaled(212, out);
    UintMargins library{};
    if (library_content_margins(part, &library) != 0) {
        // These three parts fall back to one design pixel on each side when their row gives
        // nothing; other parts stay unanswered.
        if (!theme_among(part, 167, 177, 181))
            return -1;
        *out = all_sides(design(1));
        return 0;
    }
    // Library margins describe the part before it is turned, so the transform still has to be
    // applied. Table values do not come this way, as they are written for the part as shown.
    _ui_style_theme_permute(ui_theme_part_map[part].transform, library, out);
    return 0;
}

// Scales at the very end: part 0 at ratio 384 goes from {8, 4, 8, 4} to {12, 6, 12, 6}.
int theme_content_margins(void*, const int32_t*, int32_t part, ui_style_margins* out)
{
    ui_style_margins m{};
    if (theme_content_margins_unscaled(part, &m) != 0)
        return -1;
    *out = scaled(m);
    return 0;
}

namespace {

// ---- Slots 6 and 7 ---------------------------------------------------------------------------

int32_t measured_as(int32_t part)
{
    // Arrow halves of push and toolbar split buttons are measured as row 26, so they come out
    // equally wide.
    if (theme_between(part, 10, 12) || theme_between(part, 17, 19) || part == 24 || part == 25)
        return 26;
    // Active and inactive caption buttons share the size of row 205, so a window does not change
    // its layout when it loses activation.
    if (theme_among(part, 202, 203, 204, 206) || theme_between(part, 219, 223))
        return 205;
    if (theme_among(part, 213, 229, 230))
        return 212;
    return part == 231 ? 214 : part;
}

// In icon rows the part and glyph fields hold system icon ids, and the field in use picks the
// metric: row 234 fills the part and gets the large size, row 235 fills the glyph and gets the
// small one.
int icon_size(const ui_theme_part_row& row, PlatSize* out)
{
    if (row.theme_part != 0)
        *out = {plat_get_system_metrics(PLAT_SM_CXICON), plat_get_system_metrics(PLAT_SM_CYICON)};
    else if (row.glyph_part != 0)
        *out = {plat_get_system_metrics(PLAT_SM_CXSMICON), plat_get_system_metrics(PLAT_SM_CYSMICON)};
    else
        return -1;
    return 0;
}

// The part's library size in the system's pixels, before the part's own
// adjustments; -1 when unknown.
int library_part_size(int32_t part, UintHtheme theme, PlatHdc dc, PlatSize* out)
{
    const ui_theme_part_row& row = ui_theme_part_map[part];
    const int32_t vscroll = plat_get_system_metrics(PLAT_SM_CXVSCROLL);
    const int32_t hscroll = plat_get_system_metrics(PLAT_SM_CYHSCROLL);
    // A chunk bar is measured as one step of its pattern: chunk plus space along the bar, and the
    // library's thickness across it. A chunk of 6 with a space of 2 gives 8.
    if (row.transform == UI_THEME_CHUNKS_HORZ || row.transform == UI_THEME_CHUNKS_VERT) {
        const int32_t id = base_state(part);
        int32_t chunk = 0;
        int32_t space = 0;
        if (_uint_GetThemeInt(theme, row.theme_part, id, THEME_PROPERTY_CHUNK_SIZE, &chunk) != UINT_S_OK ||
            _uint_GetThemeInt(theme, row.theme_part, id, THEME_PROPERTY_SPACE_SIZE, &space) != UINT_S_OK)
            return -1;
        const PlatSize whole = theme_true_size(theme, dc, row.theme_part, 0);
        *out = row.transform == UI_THEME_CHUNKS_HORZ ? PlatSize{chunk + space, whole.cy}
                                                     : PlatSize{whole.cx, chunk + space};
        return 0;
    }
    // Squares with the system's width of a vertical scroll bar, so the library's own size is not
    // asked. Rows 50, 52 and 54 do the same with the height of a horizontal bar.
    if (theme_among(part, 45, 47, 49)) {
        *out = {vscroll, vscroll};
        return 0;
    }
    // The system sets the width and the library the height; rows 51 and 53 do this with the axes
    // exchanged.
    if (theme_among(part, 46, 48, 56, 57, 60, 61)) {
        *out = {vscroll, theme_true_size(theme, dc, row.theme_part, 0).cy};
        return 0;
    }
    if (theme_among(part, 50, 52, 54)) {
        *out = {hscroll, hscroll};
        return 0;
    }
    if (part == 51 || part == 53) {
        *out = {theme_true_size(theme, dc, row.theme_part, 0).cx, hscroll};
        return 0;
    }
    // Reached when the row has no chunk transform, as in the newer template. The step is then a
    // single pixel along the bar, with 0 across it.
    if (part == 141 || part == 153) {
        *out = part == 141 ? PlatSize{1, 0} : PlatSize{0, 1};
        return 0;
    }
    const int32_t kind = row.transform == UI_THEME_MIN_SIZE ? kPartSizeMinimum : kPartSizeTrue;
    PlatSize size{};
    if (_uint_GetThemePartSize(theme, dc, row.theme_part, 0, &kHundred, kind, &size) != UINT_S_OK)
        return -1;
    // A size equal to the probe box means that the part stretches and has no size of its own, so
    // the minimum is asked for instead. If that fails, 100 by 100 stays.
    if (size.cx == 100 && size.cy == 100) {
        PlatSize minimum{};
        if (_uint_GetThemePartSize(theme, dc, row.theme_part, 0, &kHundred, kPartSizeMinimum, &minimum) == UINT_S_OK)
            size = minimum;
    }
    // Relies on the transpose transforms having consecutive values; the test for the four hide
    // transforms below does the same.
    if (row.transform >= UI_THEME_TRANSPOSE && row.transform <= UI_THEME_TRANSPOSE_MIRROR_V)
        std::swap(size.cx, size.cy);
    if (row.transform >= UI_THEME_HIDE_LEFT && row.transform <= UI_THEME_HIDE_BOTTOM) {
        // A hidden border takes no room, so the size loses the sizing margin of that side: a width
        // of 75 with a hidden left margin of 5 gives 70.
        const UintMargins m = theme_sizing_margins(theme, dc, row.theme_part, 0);
        switch (row.transform) {
        case UI_THEME_HIDE_LEFT: size.cx -= m.left; break;
        case UI_THEME_HIDE_RIGHT: size.cx -= m.right; break;
        case UI_THEME_HIDE_TOP: size.cy -= m.top; break;
        default: size.cy -= m.bottom; break;
        }
    }
    *out = size;
    return 0;
}

// The size is looked up under the id measured_as gives, so 219 gets that of 205. Corrections are
// made in unscaled pixels, and the ratio is applied once on the way out.
int part_size(void*, const int32_t*, int32_t asked, ui_size* out)
{
    const int32_t part = measured_as(asked);
    const ui_theme_part_row* row = theme_row(part);
    if (row == nullptr)
        return -1;
    PlatSize size{};
    // Rows without a class are answered only for ids 234 to 241, the message icons, whose size
    // comes from the system metrics.
    if (row->theme_class == nullptr) {
        if (!theme_between(part, 234, 241) || icon_size(*row, &size) != 0)
            return -1;
        *out = {_ui_style_theme_scaled(size.cx), _ui_style_theme_scaled(size.cy)};
        return 0;
    }
    UintHtheme theme = theme_usable(part, base_state(part));
    if (theme == nullptr)
        return -1;
    ThemeDc dc(part);
    if (library_part_size(part, theme, dc.dc(), &size) != 0)
        return -1;
    const bool newer = theme_newer_system();
    // On a newer system at ratio 384, a library width of 10 is raised to 12, grows to 14 and
    // leaves as 21. Elsewhere a width of 0 stays 0, because the extra 2 is added to a positive
    // width alone.
    if (part == 26) {
        if (newer)
            size.cx = std::max(size.cx, design(12));
        if (size.cx > 0)
            size.cx += design(2);
    } else if (part == 43) {
        size.cx = std::max(size.cx, design(16));
    } else if (part == 124 && newer) {
        size.cx = std::max(size.cx, design(11));
    } else if ((part == 133 || part == 134) && newer) {
        size.cx = std::max(size.cx, design(15));
    } else if (part == 205) {
        // With composition on, the size is fixed: 28 by 15 at version 0x600 and 31 by 17 above it.
        // The title bar's margins are added afterwards in each case, so these numbers must not
        // include them.
        if (newer) {
            const int32_t version = _uint_get_os_version();
            if (_ui_style_composition_enabled() == 0)
                (void)_ui_style_caption_button_size(5, &size.cx, &size.cy);
            else if (version > 0x600)
                size = {design(31), design(17)};
            else
                size = {design(28), design(15)};
        }
        ui_style_margins title{};
        if (theme_content_margins_unscaled(212, &title) == 0) {
            size.cx += title.left + title.right;
            size.cy += title.top + title.bottom;
        }
    } else if (part == 212) {
        // The two frame sides come off the width, as the bar lies between them. The height is the
        // system's caption height and not the library's.
        ui_style_margins frame{};
        if (theme_content_margins_unscaled(214, &frame) == 0)
            size.cx -= frame.left + frame.right;
        size.cy = plat_get_system_metrics(PLAT_SM_CYCAPTION);
    } else if (part == 214) {
        const PlatSize left = theme_true_size(theme, dc.dc(), 7, 0);
        const PlatSize right = theme_true_size(theme, dc.dc(), 8, 0);
        const PlatSize bottom = theme_true_size(theme, dc.dc(), 9, 0);
        ui_style_margins frame{};
        (void)theme_content_margins_unscaled(214, &frame);
        // Finds the smallest window that still fits its pieces. The width is the largest of
        // caption, both sides together, bottom and frame margins; the height stacks the caption,
        // the taller side and the bottom.
        size.cx = std::max({size.cx, left.cx + right.cx, bottom.cx, frame.left + frame.right});
        size.cy = std::max(plat_get_system_metrics(PLAT_SM_CYCAPTION) + std::max(left.cy, right.cy) + bottom.cy,
                           frame.top + frame.bottom);
    }
    *out = {_ui_style_theme_scaled(size.cx), _ui_style_theme_scaled(size.cy)};
    return 0;
}

// Names the row whose image size is used when a menu row has none. Rows such as 32 and 33 point at
// each other, which cannot loop because image_size follows a single step.
int32_t menu_twin(int32_t part)
{
    switch (part) {
    case 32:
    case 34: return 33;
    case 33: return 32;
    case 35: return 36;
    case 36: return 35;
    default: return -1;
    }
}

int own_image_size(int32_t part, ui_size* out)
{
    const ui_theme_part_row& row = ui_theme_part_map[part];
    if (row.theme_class != nullptr && row.glyph_part != 0) {
        UintHtheme theme = theme_open(part);
        int32_t glyph_state = row.glyph_states[0];
        // A negative entry makes the glyph follow the background's state at index 0.
        if (glyph_state < 0)
            glyph_state = row.states[0];
        if (theme != nullptr && _uint_IsThemePartDefined(theme, row.glyph_part, glyph_state)) {
            ThemeDc dc(part);
            PlatSize size = theme_true_size(theme, dc.dc(), row.glyph_part, glyph_state);
            PlatRect extent{};
            const PlatRect content = {0, 0, size.cx, size.cy};
            // Behind a background part, the glyph's full extent can be larger than its content,
            // and the larger value is taken per axis: a 13 by 13 glyph with an extent of 17 by 15
            // gives 17 by 15. A glyph-only row keeps its true size.
            if (row.theme_part >= 0 &&
                _uint_GetThemeBackgroundExtent(theme, dc.dc(), row.glyph_part, glyph_state, &content, &extent) ==
                    UINT_S_OK)
                size = {std::max(size.cx, extent.right - extent.left), std::max(size.cy, extent.bottom - extent.top)};
            *out = {_ui_style_theme_scaled(size.cx), _ui_style_theme_scaled(size.cy)};
            return 0;
        }
    }
    if (row.theme_class == nullptr) {
        PlatSize size{};
        if (icon_size(row, &size) != 0)
            return -1;
        *out = {size.cx, size.cy};
        return 0;
    }
    // A class name without characters marks an image that takes no room. Answering 0 by 0 with
    // success keeps image_size from trying the twin.
    if (row.theme_class[0] == 0) {
        *out = {0, 0};
        return 0;
    }
    return -1;
}

int image_size(void*, const int32_t*, int32_t part, const char* image, int32_t, ui_size* out)
{
    // An image named by the caller is not the theme's to measure, so it is left to another layer.
    if (image != nullptr || theme_row(part) == nullptr)
        return -1;
    if (own_image_size(part, out) == 0)
        return 0;
    const int32_t twin = menu_twin(part);
    return twin >= 0 ? own_image_size(twin, out) : -1;
}

// ---- Slots 8 and 9 ---------------------------------------------------------------------------

int measure_text(void*, const int32_t*, int32_t asked, ui_font font, const char16_t* text, int32_t length,
                 int32_t flags, ui_size* out)
{
    const int32_t part = theme_text_part(asked);
    const ui_theme_part_row* row = theme_row(part);
    if (row == nullptr || text == nullptr)
        return -1;
    // 0 means that the row has no library part to draw text with, and the query then ends without
    // asking for theme data.
    const int32_t drawn = theme_text_drawn_part(*row);
    UintHtheme theme = drawn != 0 ? theme_usable(part, base_state(part)) : nullptr;
    if (theme == nullptr)
        return -1;
    {
        // The library measures with its own font, so text in a different font has to be measured
        // elsewhere. The inner block ends this ThemeDc before theme_text_extent is called.
        ThemeDc dc(part);
        if (theme_font_differs(theme, dc.dc(), drawn, 0, font))
            return -1;
    }
    return theme_text_extent(part, theme, drawn, font, text, length, flags, out);
}

int part_font(void*, const int32_t*, int32_t asked, ui_font* font)
{
    const int32_t part = theme_text_part(asked);
    ui_theme_part_row* row = theme_row(part);
    if (row == nullptr)
        return -1;
    const int32_t drawn = theme_text_drawn_part(*row);
    UintHtheme theme = drawn != 0 ? theme_usable(part, base_state(part)) : nullptr;
    if (theme == nullptr)
        return -1;
    // font_cache has three meanings: 0 for not asked yet, UI_FONT_NONE for asked without result,
    // and otherwise the adopted font. Keeping the failure spares further library calls until the
    // map is filled again.
    if (row->font_cache == 0) {
        ThemeDc dc(part);
        PlatLogFontW library{};
        row->font_cache = _uint_GetThemeFont(theme, dc.dc(), drawn, 0, THEME_PROPERTY_FONT, &library) == UINT_S_OK
                              ? theme_adopt_font(library)
                              : UI_FONT_NONE;
    }
    if (row->font_cache == UI_FONT_NONE)
        return -1;
    *font = row->font_cache;
    return 0;
}

// ---- Slots 10 to 13 --------------------------------------------------------------------------

int content_offset(void*, const int32_t*, int32_t part, int32_t state, ui_point* out)
{
    if (!theme_among(state, 2, 5, 6, 8, 9, 10))
        return -1;
    // A zero offset is an answer and differs from -1: it keeps another layer from moving the
    // content of these parts.
    if (theme_between(part, 0, 2) || theme_between(part, 9, 22) || theme_among(part, 45, 49, 50, 54, 56, 57, 60, 61, 133, 134, 166)) {
        *out = {0, 0};
        return 0;
    }
    // One pixel to the right and down. It follows the screen scale and not the theme ratio.
    if (part == 3 || theme_between(part, 23, 29) || theme_among(part, 37, 38, 40, 42, 43, 44)) {
        *out = {_ui_scale(1), _ui_scale(1)};
        return 0;
    }
    return -1;
}

// A library colour as a colour value; a palette index as its palette entry
// when the display uses a palette.
int32_t color_value(PlatColorRef color, PlatHdc dc)
{
    // A top byte of 0x01 marks a palette index in the platform's colour format. On a palette
    // display the index has to be looked up, or its bits would pass for red and green.
    if ((color & 0xFF000000u) == 0x01000000u &&
        (plat_get_device_caps(dc, PLAT_RASTERCAPS) & PLAT_RC_PALETTE) != 0) {
        PlatPaletteEntry entry{};
        auto* palette = static_cast<PlatHpalette>(plat_get_stock_object(PLAT_DEFAULT_PALETTE));
        if (plat_get_palette_entries(palette, color & 0xFFFF, 1, &entry) == 1)
            color = static_cast<PlatColorRef>(entry.peRed | entry.peGreen << 8 | entry.peBlue << 16);
    }
    // The top byte goes out as 0x01 whatever came in: red 255, green 128 and blue 0 give
    // 0x010080FF. No real colour can therefore equal -1, the value for none.
    return static_cast<int32_t>((color & 0x00FFFFFFu) | 0x01000000u);
}

// The colour property of the library part in the state (row's theme data
// through the row's usable test): answered -1 when the library has none or
// gives the Normal colour for another state.
int state_color(int32_t row_part, int32_t library_part, int32_t state_id, int32_t normal_id, int32_t state,
                int32_t property, int32_t* out)
{
    // Two outcomes are kept apart. A return of -1 means that the row has no usable theme data; a
    // return of 0 with -1 in out means that the library was asked and has no distinct colour.
    UintHtheme theme = theme_usable(row_part, state_id);
    if (theme == nullptr)
        return -1;
    PlatColorRef color = 0;
    PlatColorRef normal = 0;
    // State 0 is not compared with Normal, since it would equal itself and lose its colour.
    if (_uint_GetThemeColor(theme, library_part, state_id, property, &color) != UINT_S_OK ||
        (state != 0 && _uint_GetThemeColor(theme, library_part, normal_id, property, &normal) == UINT_S_OK &&
         normal == color)) {
        *out = -1;
        return 0;
    }
    ThemeDc dc(row_part);
    *out = color_value(color, dc.dc());
    return 0;
}

int row_color(int32_t row_part, int32_t state, int32_t property, int32_t* out)
{
    const ui_theme_part_row& row = ui_theme_part_map[row_part];
    return state_color(row_part, row.theme_part, theme_state(row, state), theme_state(row, 0), state, property, out);
}

// LISTVIEW part 1 in state 4 through the List row, for lists and tables.
int disabled_list_color(int32_t state, int32_t property, int32_t* out)
{
    // Library part and state ids are given outright, 4 against a normal of 1. Row 63 lends its
    // theme data but not its own part number, which is 0 in the base map.
    return state == 4 ? state_color(63, 1, 4, 1, state, property, out) : -1;
}

} // namespace

int theme_text_color(void*, const int32_t*, int32_t asked, int32_t state, int32_t* out)
{
    const int32_t part = theme_text_part(asked);
    if (part < 0 || part >= UI_STYLE_PART_COUNT)
        return -1;
    // Toolkit states 4 and 8 both count as disabled; row 2, used for them below, gives library
    // state 4 for each.
    const bool disabled = state == 4 || state == 8;
    if (theme_between(part, 0, 2) || theme_between(part, 9, 22) || theme_among(part, 30, 68, 83, 92, 93, 166, 174, 194))
        return row_color(part, state, kPropertyTextColor, out);
    // Disabled toolbar buttons, headers and tabs borrow the colour of push button row 2. In other
    // states they use their own row.
    if (part == 3 || theme_between(part, 23, 29) || theme_among(part, 37, 38, 40, 42, 43, 44, 91) || theme_between(part, 97, 100) ||
        theme_between(part, 104, 107) || theme_between(part, 111, 114) || theme_between(part, 118, 121))
        return row_color(disabled ? 2 : part, state, kPropertyTextColor, out);
    // The edit-like parts share row 90 and have a colour in states 4 and 5 alone, for which its
    // list gives library states 4 and 6.
    if (theme_among(part, 55, 59, 85, 90, 132))
        return state == 4 || state == 5 ? row_color(90, state, kPropertyTextColor, out) : -1;
    if (part == 63 || part == 78)
        return disabled_list_color(state, kPropertyTextColor, out);
    if (part == 66)
        return row_color(state == 4 ? 66 : 68, state, kPropertyTextColor, out);
    // Check and radio glyph rows are drawn by their glyph part alone, which
    // the usable-row test leaves to the next layer.
    return -1;
}

namespace {

int background_color(void*, const int32_t*, int32_t part, int32_t state, int32_t* out)
{
    // Has to come before the general test for part 55, which leaves state 6 unanswered. Here the
    // answer is that there is no colour.
    if (part == 55 && state == 6 && theme_newer_system()) {
        *out = UI_STYLE_NO_COLOR;
        return 0;
    }
    if (theme_among(part, 55, 59, 85, 90, 132))
        return state == 4 || state == 5 ? row_color(90, state, kPropertyFillColor, out) : -1;
    if (part == 63 || part == 78)
        return disabled_list_color(state, kPropertyFillColor, out);
    if (theme_among(part, 68, 83, 93, 174))
        return row_color(part, state, kPropertyFillColor, out);
    return -1;
}

bool system_icon_loads(const ui_theme_part_row& row)
{
    // Values of 0 and below are skipped, so the row counts by whichever field it fills. The
    // platform shares icons loaded without a module, so the handle needs no release.
    for (int32_t id : {row.theme_part, row.glyph_part})
        if (id > 0 && plat_load_icon_w(nullptr, plat_make_int_resource(static_cast<uint16_t>(id))) != nullptr)
            return true;
    return false;
}

// Success says that the part has an image of its own. DB_HANDLE_ERROR goes into out because a
// library image has no database handle to pass on.
int part_image(void*, const int32_t*, int32_t part, int32_t state, int32_t* out)
{
    const ui_theme_part_row* row = theme_row(part);
    if (row == nullptr)
        return -1;
    bool own = false;
    if (row->theme_class != nullptr && row->glyph_part != 0) {
        // With a background part the glyph counts as present without a library call. A glyph-only
        // row, such as 4, has to be defined by the library in the asked state.
        own = row->theme_part >= 0;
        if (!own) {
            UintHtheme theme = theme_open(part);
            own = theme != nullptr && _uint_IsThemePartDefined(theme, row->glyph_part, theme_glyph_state(*row, state));
        }
    } else if (row->theme_class == nullptr) {
        own = system_icon_loads(*row);
    }
    if (!own)
        return -1;
    *out = static_cast<int32_t>(DB_HANDLE_ERROR);
    return 0;
}

// ---- Slots 14 and 15 -------------------------------------------------------------------------

int32_t same_bar_part(int32_t part)
{
    // Both arrows fold into row 47 or 52 of their bar, so a move between the arrows, or between an
    // arrow and that row, is treated as a change within one library part.
    switch (part) {
    case 45:
    case 49: return 47;
    case 50:
    case 54: return 52;
    case 134: return 133;
    default: return part;
    }
}

bool same_class(const ui_theme_part_row& a, const ui_theme_part_row& b)
{
    // Compares the characters, since equal names may come from separate literals. Neither name may
    // be null; transition_of tests that first.
    size_t i = 0;
    while (a.theme_class[i] != 0 && a.theme_class[i] == b.theme_class[i])
        ++i;
    return a.theme_class[i] == b.theme_class[i];
}

// The library part and the two states a change between the parts goes
// through, or -1 when the parts do not share one.
struct Transition {
    UintHtheme theme;
    int32_t part;
    // These are library state ids, already looked up in the rows' lists, and not toolkit state
    // indexes.
    int32_t from;
    int32_t to;
};

// Both rows have to share a class and one library part, and a background match is preferred to a
// glyph match. out is partly written before the last checks, so its contents count only after a
// return of 0.
int transition_of(int32_t a, int32_t i, int32_t b, int32_t j, Transition* out)
{
    UintHtheme* theme = &out->theme;
    int32_t* part = &out->part;
    int32_t* from = &out->from;
    int32_t* to = &out->to;
    if (theme_row(a) == nullptr || theme_row(b) == nullptr || i < 0 || j < 0 || i >= UI_STYLE_STATE_COUNT ||
        j >= UI_STYLE_STATE_COUNT)
        return -1;
    if (theme_among(b, 2, 3) || theme_between(b, 9, 15) || theme_between(b, 23, 29)) {
        // Row 2 gives library state 3 for index 5 and index 6 alike, which would be refused as no
        // change. Read as 0 and 1, they become library states 1 and 2.
        if (i == 5 && j == 6) {
            i = 0;
            j = 1;
        } else if (i == 6 && j == 5) {
            i = 1;
            j = 0;
        }
    }
    // A check or radio change at rest is shown within the new part alone. From 4 to 5, row 5 goes
    // from index 0 to 2, library states 5 to 7; from 5 to 4, row 4 goes from index 2 to 0, states
    // 3 to 1.
    if (theme_between(b, 4, 8) && a != b && i == 0 && j == 0) {
        a = b;
        const bool unset = b == 4 || b == 7;
        i = unset ? 2 : 0;
        j = unset ? 0 : 2;
    }
    a = same_bar_part(a);
    b = same_bar_part(b);
    const ui_theme_part_row& ra = ui_theme_part_map[a];
    const ui_theme_part_row& rb = ui_theme_part_map[b];
    if (ra.theme_class == nullptr || rb.theme_class == nullptr || !same_class(ra, rb))
        return -1;
    // The test against 0 is needed because glyph-only rows hold -1, and two of them would
    // otherwise match on it.
    if (rb.theme_part >= 0 && rb.theme_part == ra.theme_part) {
        *part = rb.theme_part;
        *from = theme_state(ra, i);
        *to = theme_state(rb, j);
    } else if (rb.glyph_part > 0 && rb.glyph_part == ra.glyph_part) {
        *part = rb.glyph_part;
        *from = theme_glyph_state(ra, i);
        *to = theme_glyph_state(rb, j);
    } else {
        return -1;
    }
    *theme = theme_open(b);
    // Equal states leave nothing to change between. One handle is enough for both checks because
    // the rows have the same class.
    if (*from == *to || *theme == nullptr || !_uint_IsThemePartDefined(*theme, *part, *from) ||
        !_uint_IsThemePartDefined(*theme, *part, *to))
        return -1;
    return 0;
}

// out is either set to 1 or left as it was: a pair without a usable change is reported by the
// return value.
int states_differ(void*, const int32_t*, int32_t a, int32_t i, int32_t b, int32_t j, int32_t* out)
{
    Transition change{};
    if (transition_of(a, i, b, j, &change) != 0)
        return -1;
    *out = 1;
    return 0;
}

int transition_duration(void*, const int32_t*, int32_t a, int32_t i, int32_t b, int32_t j, int32_t* out)
{
    Transition change{};
    uint32_t duration = 0;
    // The library can be asked only after transition_of has filled change, and the order of the
    // two tests ensures that. The duration is in milliseconds.
    if (transition_of(a, i, b, j, &change) != 0 ||
        _uint_GetThemeTransitionDuration(change.theme, change.part, change.from, change.to, kPropertyTransitions,
                                         &duration) != UINT_S_OK)
        return -1;
    *out = static_cast<int32_t>(duration);
    return 0;
}

// ---- Slots 16 to 18 --------------------------------------------------------------------------

bool inside(const PlatRect& rect, const ui_point& point)
{
    // The right and bottom edges lie outside, as in the platform's rectangles: a span from 0 to 10
    // holds 9 but not 10. Strips that touch therefore share no pixel.
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// 1 when the library reports a hit (or fails), 0 when it reports none.
int32_t library_hit(UintHtheme theme, PlatHdc dc, int32_t part, int32_t state, const PlatRect& rect,
                    const ui_point& point)
{
    uint16_t code = 0;
    if (_uint_HitTestThemeBackground(theme, dc, part, state, 0, &rect, nullptr, {point.x, point.y}, &code) !=
        UINT_S_OK)
        return 1;
    return code != 0 ? 1 : 0;
}

// Tests the caption first and then the borders, and asks the library about the strip that holds
// the point. A point within all the borders lies in no strip and gives 0.
int32_t frame_hit(UintHtheme theme, PlatHdc dc, int32_t state, const PlatRect& rect, const ui_point& point)
{
    const PlatRect caption = {rect.left, rect.top, rect.right, rect.top + theme_caption_band()};
    if (inside(caption, point))
        return library_hit(theme, dc, 30, state, caption, point);
    ui_style_margins frame{};
    // The window rectangle is in final pixels, so the scaled form of the margins is needed here.
    if (theme_content_margins(nullptr, nullptr, 214, &frame) != 0)
        return 0;
    // The sides start under the caption. The bottom strip runs the full width and overlaps them in
    // the corners, where the side wins because it comes first.
    const PlatRect strips[3] = {
        {rect.left, caption.bottom, rect.left + frame.left, rect.bottom},
        {rect.right - frame.right, caption.bottom, rect.right, rect.bottom},
        {rect.left, rect.bottom - frame.bottom, rect.right, rect.bottom},
    };
    // Library part numbers of the theme passed in, not ids of the part map; the 30 used for the
    // caption is one too.
    const int32_t parts[3] = {32, 34, 36};
    for (int32_t k = 0; k < 3; ++k)
        if (inside(strips[k], point))
            return library_hit(theme, dc, parts[k], state, strips[k], point);
    return 0;
}

int hit_test(void*, const int32_t*, int32_t part, int32_t state, const ui_rect* rect, const ui_point* point,
             int32_t* out)
{
    ThemeTarget target{};
    if (!theme_target(part, state, &target))
        return -1;
    const ui_theme_part_row* row = target.row;
    const int32_t id = target.state_id;
    UintHtheme theme = target.theme;
    // The part that theme_target settled on has to replace the one asked for, so that it agrees
    // with the row and state id taken from the same target.
    part = target.part;
    ThemeDc dc(part);
    PlatRect area = {rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
    if (part == 214 || part == 231) {
        *out = frame_hit(theme, dc.dc(), id, area, *point);
        return 0;
    }
    if (theme_between(part, 195, 198)) {
        // Narrows the area to the balloon's body. Body and stem are separate library parts, so a
        // point outside the body gets a second test against the stem.
        theme_balloon_body(part, theme, dc.dc(), &area);
        if (!inside(area, *point)) {
            const PlatRect stem = theme_balloon_stem(part, theme, dc.dc(), area);
            *out = inside(stem, *point)
                       ? library_hit(theme, dc.dc(), row->glyph_part, theme_glyph_state(*row, state), stem, *point)
                       : 0;
            return 0;
        }
    }
    *out = inside(area, *point) ? library_hit(theme, dc.dc(), row->theme_part, id, area, *point) : 0;
    return 0;
}

int set_window_shape(void* window, void* data, const int32_t* map, int32_t part, int32_t state, const ui_rect* rect)
{
    ui_gfx_region region = nullptr;
    // A part that fills its whole rectangle ends here as well, since theme_shape_region refuses
    // it; the window is then left as it was.
    if (theme_shape_region(data, map, part, state, rect, &region) != 0)
        return -1;
    (void)_ui_gfx_set_window_translucency(window, 0, 0);
    // The window owns its clipping region from here on.
    if (_uint_set_window_region(window, region, 1) != 0)
        (void)plat_delete_object(static_cast<PlatHrgn>(region));
    return 0;
}

} // namespace

// The library answers the opposite question, whether something shows through the part, so its
// result is turned round.
int theme_part_opaque(void*, const int32_t*, int32_t part, int32_t state, int32_t* out)
{
    ThemeTarget t{};
    if (!theme_target(part, state, &t))
        return -1;
    *out = _uint_IsThemeBackgroundPartiallyTransparent(t.theme, t.row->theme_part, t.state_id) ? 0 : 1;
    return 0;
}

// Builds the region of the body and joins the stem to it for balloons. On success the caller owns
// the region and has to delete it or hand it on, as set_window_shape does.
int theme_shape_region(void*, const int32_t*, int32_t part, int32_t state, const ui_rect* rect, ui_gfx_region* out)
{
    ThemeTarget target{};
    if (!theme_target(part, state, &target))
        return -1;
    const ui_theme_part_row* row = target.row;
    const int32_t id = target.state_id;
    UintHtheme theme = target.theme;
    part = target.part;
    ThemeDc dc(part);
    const PlatRect whole = {rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
    PlatRect body = whole;
    if (theme_between(part, 195, 198))
        theme_balloon_body(part, theme, dc.dc(), &body);
    PlatHrgn region = nullptr;
    if (_uint_GetThemeBackgroundRegion(theme, dc.dc(), row->theme_part, id, &body, &region) != UINT_S_OK ||
        region == nullptr)
        return -1;
    if (theme_between(part, 195, 198)) {
        const PlatRect stem_rect = theme_balloon_stem(part, theme, dc.dc(), body);
        PlatHrgn stem = nullptr;
        // Without a stem region the body is used alone. Combining copies the stem's area, so its
        // own handle can be deleted at once.
        if (_uint_GetThemeBackgroundRegion(theme, dc.dc(), row->glyph_part, theme_glyph_state(*row, state),
                                           &stem_rect, &stem) == UINT_S_OK &&
            stem != nullptr) {
            (void)plat_combine_rgn(region, region, stem, PLAT_RGN_OR);
            (void)plat_delete_object(stem);
        }
    }
    PlatRect box{};
    // An equal box is not enough, because a part with round corners has the same box;
    // PLAT_SIMPLEREGION adds that the region is a single rectangle. There is then nothing to cut
    // off, so the region is released and -1 returned.
    if (plat_get_rgn_box(region, &box) == PLAT_SIMPLEREGION && box.left == whole.left && box.top == whole.top &&
        box.right == whole.right && box.bottom == whole.bottom) {
        (void)plat_delete_object(region);
        return -1;
    }
    *out = region;
    return 0;
}

// Designated initialisers have to keep the order in which the struct declares its slots.
// image_margins answers -1 for any part, which leaves image margins to another layer.
const ui_style_methods ui_style_theme_methods = {
    .part_defined = part_defined,
    .part_opaque = theme_part_opaque,
    .part_solid = part_solid,
    .sizing_margins = sizing_margins,
    .content_margins = theme_content_margins,
    .image_margins = [](void*, const int32_t*, int32_t, ui_style_margins*) { return -1; },
    .part_size = part_size,
    .image_size = image_size,
    .measure_text = measure_text,
    .part_font = part_font,
    .content_offset = content_offset,
    .text_color = theme_text_color,
    .background_color = background_color,
    .part_image = part_image,
    .states_differ = states_differ,
    .transition_duration = transition_duration,
    .hit_test = hit_test,
    .shape_region = theme_shape_region,
    .set_window_shape = set_window_shape,
    .draw_background = theme_draw_background,
    .draw_image = theme_draw_image,
    .draw_text = theme_draw_text,
};
