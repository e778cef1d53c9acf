// Style queries: each walks the layer chain (the asked layer, layer 0, the
// built-in fallback layer) and ends in a fixed answer of its own, so that
// the toolkit stays usable when no style defines a part.
#include <initializer_list>

#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trace.h"
#include "ui/style/internal/style_chain.h"
#include "ui/style/internal/style_data.h"
#include "ui/style/internal/style_draw.h"
#include "ui/style/internal/style_slots.h"

namespace {

// Answers how a part looks and behaves in a given style: colours, images, fonts, margins, sizes,
// hit areas and window shape. Most questions hand a lambda to style_chain; it calls one method
// slot of a layer and turns the return code into yes or no, and style_chain_walk tries the layers
// in order until one says yes. When none does, the answer comes from the part lists and fixed
// functions at the top, or from a constant. Touch padding is worked in last for content margins
// and sizes, whoever answered. No answer is cached, so a change of layers counts from the next
// question on.
constexpr int32_t TITLE_BAR_FONT = 4;
constexpr int32_t SCALED_IMAGE = 0x40;

// Ranges include both ends, and each list closes with {-1, -1}; a new range goes before that pair.
// The digit in s_sizing_1, s_content_1 and s_margins_2 is the margin that fixed_margin gives their
// parts.
const ui_style_part_range s_sizing_1[] = {{55, 55},   {58, 59},   {62, 66},   {78, 81},   {85, 88},
                                          {132, 132}, {135, 135}, {140, 140}, {147, 147}, {152, 152},
                                          {168, 171}, {190, 190}, {192, 192}, {-1, -1}};
const ui_style_part_range s_margins_2[] = {{93, 93}, {124, 131}, {133, 134}, {-1, -1}};
const ui_style_part_range s_tab_pages[] = {{101, 101}, {108, 108}, {115, 115}, {122, 122}, {-1, -1}};
const ui_style_part_range s_content_1[] = {{37, 38},   {40, 40},   {42, 44},   {55, 55},   {58, 59},   {62, 66},
                                           {78, 81},   {85, 88},   {132, 132}, {135, 135}, {140, 140}, {147, 147},
                                           {152, 152}, {168, 171}, {190, 190}, {192, 192}, {200, 200}, {212, 213},
                                           {217, 217}, {229, 230}, {-1, -1}};
const ui_style_part_range s_frame_grips[] = {{215, 215}, {232, 232}, {-1, -1}};
const ui_style_part_range s_spin_buttons[] = {{133, 134}, {-1, -1}};
const ui_style_part_range s_title_parts[] = {{200, 200}, {212, 213}, {217, 217}, {229, 230}, {-1, -1}};

const ui_style_part_range s_button_text[] = {{0, 29},   {37, 38},   {40, 40},   {42, 45},   {47, 47},
                                             {49, 50},  {52, 52},   {54, 54},   {56, 57},   {60, 61},
                                             {97, 100}, {104, 107}, {111, 114}, {118, 121}, {-1, -1}};
const ui_style_part_range s_menu_buttons[] = {{31, 36}, {-1, -1}};
const ui_style_part_range s_bar_text[] = {{136, 139}, {141, 144}, {148, 151}, {153, 156}, {-1, -1}};
const ui_style_part_range s_window_text[] = {{55, 55},   {58, 59},   {62, 66},   {78, 81},   {85, 88},   {93, 93},
                                             {132, 132}, {168, 171}, {190, 190}, {192, 192}, {-1, -1}};
const ui_style_part_range s_shadow_text[] = {{101, 101}, {108, 108}, {115, 115}, {122, 122}, {124, 131},
                                             {133, 135}, {140, 140}, {147, 147}, {152, 152}, {175, 176},
                                             {-1, -1}};

const ui_style_part_range s_window_background[] = {
    {0, 29},   {37, 38},   {40, 40},   {42, 45},   {47, 47},   {49, 50},   {52, 52},   {54, 54},
    {56, 57},  {60, 61},   {93, 93},   {95, 95},   {97, 102},  {104, 109}, {111, 116}, {118, 131},
    {133, 134}, {190, 190}, {-1, -1}};
const ui_style_part_range s_sunken_background[] = {{58, 58},   {62, 62},   {78, 81},   {132, 132},
                                                   {135, 135}, {140, 140}, {147, 147}, {152, 152},
                                                   {168, 171}, {192, 192}, {-1, -1}};
const ui_style_part_range s_tracks[] = {{46, 46}, {48, 48}, {51, 51}, {53, 53}, {-1, -1}};

const ui_style_part_range s_solid_by_colors[] = {
    {0, 3},     {9, 29},    {37, 38},   {40, 40},   {42, 45},   {47, 47},   {49, 50},   {52, 52},
    {54, 66},   {78, 81},   {85, 88},   {93, 93},   {97, 101},  {104, 108}, {111, 115}, {118, 122},
    {124, 135}, {140, 140}, {147, 147}, {152, 152}, {168, 171}, {190, 190}, {192, 192}, {-1, -1}};

// {parts, width, height} of the fixed sizes.
struct FixedSize {
    // Room for six ranges and the closing pair. A row must carry its own {-1, -1}, since the
    // places left over behind it are not filled with one.
    ui_style_part_range parts[7];
    int32_t width;
    int32_t height;
};
// Sizes before scaling, with 0 for a side that has no fixed length. No part stands in two rows, so
// the loop in style_get_size, which keeps the last match, does not depend on their order.
const FixedSize s_fixed_sizes[] = {
    {{{4, 8}, {-1, -1}}, 4, 2},
    {{{10, 12}, {17, 19}, {24, 26}, {133, 134}, {-1, -1}}, 13, 0},
    {{{14, 15}, {21, 22}, {28, 29}, {-1, -1}}, 0, 13},
    {{{43, 43}, {-1, -1}}, 16, 0},
    {{{124, 126}, {-1, -1}}, 9, 0},
    {{{128, 130}, {-1, -1}}, 0, 9},
    {{{178, 178}, {-1, -1}}, 7, 0},
    {{{182, 182}, {-1, -1}}, 0, 7},
};

// The caller's list decides who gets 1; the lists for 2 and 3 are shared, and other parts get 0.
// Part 37 gets 0 with s_sizing_1 but 1 with s_content_1, while part 125 gets 2 with either.
int fixed_margin(int32_t part, const ui_style_part_range* ones)
{
    if (style_part_in(part, ones))
        return 1;
    if (style_part_in(part, s_margins_2))
        return 2;
    return style_part_in(part, s_tab_pages) ? 3 : 0;
}

void fill_margins(ui_style_margins* out, int32_t value)
{
    *out = {value, value, value, value};
}

// The lists do not overlap, so their order does not matter. Part 33 gives 27 in state 2, 23 in
// state 6 and 25 in state 3. A part found nowhere gives -1, which the caller receives as the
// colour.
int32_t fixed_text_color(int32_t part, int32_t state)
{
    if (style_part_in(part, s_button_text))
        return state == 4 || state == 8 ? 23 : 36;
    if (style_part_in(part, s_menu_buttons)) {
        if (state == 1 || state == 2)
            return 27;
        return state == 6 ? 23 : 25;
    }
    if (style_part_in(part, s_bar_text))
        return 27;
    if (style_part_in(part, s_window_text))
        return 21;
    if (part == 84)
        return state == 5 ? 19 : 17;
    if (style_part_in(part, s_shadow_text))
        return 18;
    if (part == 200 || part == 212 || part == 213)
        return 31;
    if (part == 217 || part == 229 || part == 230)
        return 34;
    return -1;
}

int32_t fixed_background_color(int32_t part, int32_t state)
{
    if (style_part_in(part, s_window_background))
        return 20;
    if (style_part_in(part, s_menu_buttons))
        return state == 1 || state == 2 || state == 6 ? 26 : 24;
    if (style_part_in(part, s_sunken_background))
        return 22;
    if (style_part_in(part, s_tracks))
        return 37;
    // The runs that start at 136, 141, 148 and 153 each give 26, 9, 11 and 14 for their four parts
    // in order, so part 149, the second of its run, gives 9.
    switch (part) {
    case 136: case 141: case 148: case 153:
        return 26;
    case 137: case 142: case 149: case 154:
        return 9;
    case 138: case 143: case 150: case 155:
        return 11;
    case 139: case 144: case 151: case 156:
        return 14;
    case 212: case 213:
        return 30;
    case 214: case 216:
        return 32;
    case 229: case 230:
        return 33;
    case 231: case 233:
        return 35;
    default:
        return -1;
    }
}

// The image's size by reference: display size, or unscaled with 0x40.
int image_ref_size(const char* name, int32_t flags, ui_size* out, db_handle* handle)
{
    ui_image_draw_rec record = style_named_record(name);
    const int rc = (flags & SCALED_IMAGE) != 0 ? _ui_img_ref_get_unscaled_size(&record)
                                               : _ui_img_ref_get_size(&record);
    // Handed out before the result is checked, so that style_get_image_size can still look up the
    // image's style part when its size could not be read.
    if (handle != nullptr)
        *handle = record.ref.image;
    if (rc != 0)
        return -1;
    *out = {record.width, record.height};
    return 0;
}

} // namespace

// ---- The chain ----------------------------------------------------------------------------

int style_chain_walk(int32_t style, StyleChainAsk* ask, void* context, int32_t* owner)
{
    // With no registered layer the fallback is not asked either, and callers go straight to their
    // fixed answer.
    if (_ui_style_count() == 0)
        return 0;
    // An index outside the registry counts as style 0. A layer that exists but is not loaded stays
    // first here and is passed over in the loop.
    const int32_t first = style > 0 && _ui_style_layer(style) != nullptr ? style : 0;
    // -2 marks a place to skip, so that layer 0 is not asked twice. Style 5 gives 5, 0, -1; style
    // 0 gives 0, skip, -1.
    const int32_t order[3] = {first, first != 0 ? 0 : -2, -1};
    for (const int32_t index : order) {
        if (index == -2)
            continue;
        const ui_style_layer* layer = _ui_style_layer(index);
        // An empty part_defined slot marks a record whose method table was not filled. The lambdas
        // call their own slots without a null check, so a table that sets part_defined has to set
        // the others too.
        if (layer == nullptr || layer->methods.part_defined == nullptr)
            continue;
        // The fallback is exempt because _ui_style_layer_init does not set loaded.
        if (index >= 0 && !layer->loaded)
            continue;
        if (ask(layer, context)) {
            if (owner != nullptr)
                *owner = index;
            return 1;
        }
    }
    return 0;
}

// ---- Definitions -----------------------------------------------------------------------------

int _ui_style_part_defined(int32_t style, int32_t part, int32_t state)
{
    return _ui_style_part_owner(style, part, state) >= 0 ? 1 : 0;
}

// Finds the layer that defines the part in this state, or -1 when none does. The slot reports a
// defined part with 0, so the lambda tests for 0 and not, as for part_solid, for anything but -1.
int32_t _ui_style_part_owner(int32_t style, int32_t part, int32_t state)
{
    int32_t owner = -1;
    const bool found = style_chain([&](const ui_style_layer* l) {
        return l->methods.part_defined(l->data, l->map, part, state) == 0;
    }, style, &owner);
    if (!found)
        return -1;
    // The fallback's index is -1, which would read as not found, so its parts are reported as
    // style 0. Callers cannot tell the two apart.
    return owner > 0 ? owner : 0;
}

int _ui_style_part_is_opaque(int32_t style, int32_t part, int32_t state)
{
    // Starts as the answer for a part that no layer knows, which is why the chain's own result is
    // dropped.
    int32_t out = 1;
    style_chain([&](const ui_style_layer* l) {
        return l->methods.part_opaque(l->data, l->map, part, state, &out) == 0;
    }, style);
    return out;
}

int _ui_style_part_is_solid(int32_t style, int32_t part, int32_t state)
{
    int32_t out = 0;
    if (style_chain([&](const ui_style_layer* l) {
            return l->methods.part_solid(l->data, l->map, part, state, &out) != -1;
        }, style))
        return out;
    // Each colour takes its own walk, so one may come from a layer and the other from the fixed
    // functions. With fixed colours, part 10 in state 1 has 36 and 20, which differ, and the
    // answer is 0.
    if (style_part_in(part, s_solid_by_colors))
        return style_get_text_color(style, part, state) == _ui_style_get_background_color(style, part, state)
                   ? 1
                   : 0;
    return part == 167 ? 0 : 1;
}

// ---- Margins and sizes ---------------------------------------------------------------------

int _ui_style_get_sizing_margins(int32_t style, int32_t part, ui_style_margins* out)
{
    // Layers write straight into out. The fixed answer sets all four sides, so nothing a refusing
    // layer left there survives. Unlike the fixed content margin, this one is not scaled.
    if (!style_chain([&](const ui_style_layer* l) {
            return l->methods.sizing_margins(l->data, l->map, part, out) != -1;
        }, style))
        fill_margins(out, fixed_margin(part, s_sizing_1));
    return 0;
}

int _ui_style_get_content_margins(int32_t style, int32_t part, ui_style_margins* out)
{
    if (!style_chain([&](const ui_style_layer* l) {
            return l->methods.content_margins(l->data, l->map, part, out) != -1;
        }, style)) {
        int32_t value = fixed_margin(part, s_content_1);
        // These parts are in none of fixed_margin's lists and would otherwise get 0.
        if (style_part_in(part, s_frame_grips))
            value = 4;
        fill_margins(out, style_scale(value));
    }
    // Takes the middle between the plain and the padded margin, for layer and fixed answers alike:
    // if _ui_touch_padding made 10 of 3, the margin would be (3 + 10) / 2 = 6. Parts 133 and 134
    // are left out here, but style_get_size makes no such exception.
    if (_ui_style_part_uses_touch_padding(part) && !style_part_in(part, s_spin_buttons)) {
        for (int32_t* m : {&out->left, &out->top, &out->right, &out->bottom})
            *m = (*m + _ui_touch_padding(*m)) / 2;
    }
    return 0;
}

int _ui_style_get_content_rect(int32_t style, int32_t part, const ui_rect* rect, ui_rect* out)
{
    ui_style_margins m{};
    // The result is not held at zero: a rect 10 wide with margins of 6 on both sides comes out -2
    // wide, so callers must expect negative sizes.
    _ui_style_get_content_margins(style, part, &m);
    *out = {rect->x + m.left, rect->y + m.top, rect->width - m.left - m.right, rect->height - m.top - m.bottom};
    return 0;
}

int _ui_style_get_outer_rect(int32_t style, int32_t part, const ui_rect* rect, ui_rect* out)
{
    ui_style_margins m{};
    // Adds the same margins that _ui_style_get_content_rect takes off, touch padding included, so
    // a width of 100 with margins 4 and 6 becomes 110.
    _ui_style_get_content_margins(style, part, &m);
    *out = {rect->x - m.left, rect->y - m.top, rect->width + m.left + m.right, rect->height + m.top + m.bottom};
    return 0;
}

// size is read as well as written. If no layer answers for parts 141 to 144 or 153 to 156, one
// side is the caller's own value, so it must be set before the call. Other parts get their scaled
// row of s_fixed_sizes, or 0 by 0 without one.
int style_get_size(int32_t style, int32_t part, ui_size* size)
{
    ui_size answer{};
    if (style_chain([&](const ui_style_layer* l) {
            return l->methods.part_size(l->data, l->map, part, &answer) != -1;
        }, style)) {
        *size = answer;
    } else {
        // Clears whatever a refusing layer may have written.
        answer = {0, 0};
        for (const FixedSize& row : s_fixed_sizes)
            if (style_part_in(part, row.parts))
                answer = {row.width, row.height};
        answer = {style_scale(answer.width), style_scale(answer.height)};
        // Chunk bars keep the caller's other side.
        if (part >= 141 && part <= 144)
            answer = {style_scale(11), size->height};
        else if (part >= 153 && part <= 156)
            answer = {size->width, style_scale(11)};
        *size = answer;
    }
    // Applies to layer and fixed answers, and to a side of 0 as well.
    if (_ui_style_part_uses_touch_padding(part))
        *size = {_ui_touch_padding(size->width), _ui_touch_padding(size->height)};
    return 0;
}

// An image may belong to a style part. If the chain defines that part, the layers are asked about
// it without a name; otherwise they get the caller's part and the name. The size read from the
// image itself serves when no layer answers, which leaves -1 for a null name or an image whose
// size could not be read.
int style_get_image_size(int32_t style, int32_t part, const char* image, int32_t flags, ui_size* out)
{
    int32_t asked = part;
    const char* name = image;
    ui_size looked{};
    int found = -1;
    if (name != nullptr) {
        db_handle handle = DB_HANDLE_ERROR;
        found = image_ref_size(name, flags, &looked, &handle);
        const int32_t image_part = handle != DB_HANDLE_ERROR ? _ui_img_style_part(handle) : -1;
        // Looks in state 0 and through the whole chain, so the asked style need not define the
        // part itself.
        if (image_part >= 0 && _ui_style_part_defined(style, image_part, 0)) {
            asked = image_part;
            name = nullptr;
        }
    }
    if (style_chain([&](const ui_style_layer* l) {
            return l->methods.image_size(l->data, l->map, asked, name, flags, out) != -1;
        }, style))
        return 0;
    if (found != 0)
        return -1;
    *out = looked;
    return 0;
}

int style_measure_text(int32_t style, int32_t part, ui_font font, const char16_t* text, int32_t length,
                           int32_t flags, ui_size* out)
{
    // Keeps the layer's own code, since any result other than -1 counts as an answer and is passed
    // on unchanged.
    int result = -1;
    if (style_chain([&](const ui_style_layer* l) {
            result = l->methods.measure_text(l->data, l->map, part, font, text, length, flags, out);
            return result != -1;
        }, style))
        return result;
    // Layers see all flag bits, the plain measuring only the lower 16: 0x10020 arrives as 0x20.
    return _ui_text_measure(text, length, flags & 0xFFFF, font, out);
}

ui_font style_get_font(int32_t style, int32_t part, ui_font font)
{
    ui_font answer = font;
    if (style_chain([&](const ui_style_layer* l) {
            // A fresh copy for each layer, so that one which changes the font and then refuses
            // affects neither the next layer nor the final answer.
            ui_font asked = font;
            if (l->methods.part_font(l->data, l->map, part, &asked) == -1)
                return false;
            answer = asked;
            return true;
        }, style))
        return answer;
    return style_part_in(part, s_title_parts) ? _ui_krn_logical_font(TITLE_BAR_FONT) : font;
}

int style_get_content_offset(int32_t style, int32_t part, int32_t state, ui_point* out)
{
    if (!style_chain([&](const ui_style_layer* l) {
            return l->methods.content_offset(l->data, l->map, part, state, out) != -1;
        }, style))
        *out = {0, 0};
    return 0;
}

// ---- Colours and images ------------------------------------------------------------------------

namespace {

// A per-state answer of the chain's slot, or fallback.
int32_t state_query(int32_t style, StylePartFlagFn* ui_style_methods::*slot, int32_t part, int32_t state,
                    int32_t fallback)
{
    // slot selects the method, so one walk serves text colour, background colour and image. When
    // all layers refuse, fallback is returned and not out, because a refusing layer may have
    // written to out.
    int32_t out = fallback;
    if (style_chain([&](const ui_style_layer* l) {
            return (l->methods.*slot)(l->data, l->map, part, state, &out) != -1;
        }, style))
        return out;
    return fallback;
}

} // namespace

int32_t style_get_text_color(int32_t style, int32_t part, int32_t state)
{
    return state_query(style, &ui_style_methods::text_color, part, state, fixed_text_color(part, state));
}

int32_t _ui_style_get_background_color(int32_t style, int32_t part, int32_t state)
{
    return state_query(style, &ui_style_methods::background_color, part, state,
                       fixed_background_color(part, state));
}

db_handle _ui_style_get_image(int32_t style, int32_t part, int32_t state)
{
    // The handle travels as int32_t so that part_image fits the slot type state_query takes;
    // DB_HANDLE_ERROR comes back when no layer has an image.
    return static_cast<db_handle>(
        state_query(style, &ui_style_methods::part_image, part, state, static_cast<int32_t>(DB_HANDLE_ERROR)));
}

// ---- States --------------------------------------------------------------------------------------

int _ui_style_states_differ(int32_t style, int32_t part1, int32_t state1, int32_t part2, int32_t state2)
{
    // A part of -1 never differs from anything, and the same part in the same state needs no walk.
    if (part1 == -1 || part2 == -1 || (part1 == part2 && state1 == state2))
        return 0;
    int32_t out = 0;
    if (style_chain([&](const ui_style_layer* l) {
            return l->methods.states_differ(l->data, l->map, part1, state1, part2, state2, &out) != -1;
        }, style))
        return out;
    return 0;
}

int32_t _ui_style_get_transition_duration(int32_t style, int32_t part1, int32_t state1, int32_t part2,
                                          int32_t state2)
{
    // Takes the short cuts of _ui_style_states_differ, and is also 0 while a trail plays or is
    // stepped or a mapkey runs, whatever duration the style defines.
    if (part1 == -1 || part2 == -1 || (part1 == part2 && state1 == state2) || _ui_krn_trail_is_playing() ||
        _ui_trail_single_step_active() || _ui_mapkey_running())
        return 0;
    int32_t out = 0;
    if (style_chain([&](const ui_style_layer* l) {
            return l->methods.transition_duration(l->data, l->map, part1, state1, part2, state2, &out) != -1;
        }, style))
        return out;
    return 0;
}

int _ui_style_hit_test(int32_t style, int32_t part, int32_t state, const ui_rect* rect, const ui_point* point)
{
    // The right and bottom edges lie outside: a rect at x 0 and 10 wide takes 0 to 9. Layers are
    // asked only about points inside, so they can narrow the area but not extend it.
    if (point->x < rect->x || point->y < rect->y || point->x >= rect->x + rect->width ||
        point->y >= rect->y + rect->height)
        return 0;
    int32_t out = 1;
    if (style_chain([&](const ui_style_layer* l) {
            return l->methods.hit_test(l->data, l->map, part, state, rect, point, &out) != -1;
        }, style))
        return out;
    return 1;
}

int _ui_style_shape_window(void* window, int32_t style, int32_t part, int32_t state, const ui_rect* rect)
{
    // Only 0 counts as success here; any other code moves on to the next layer and at last to the
    // platform call. A -1 for style, part or state goes to the platform at once.
    if (style != -1 && part != -1 && state != -1 &&
        style_chain([&](const ui_style_layer* l) {
            return l->methods.set_window_shape(window, l->data, l->map, part, state, rect) == 0;
        }, style))
        return 0;
    // The platform call gets the size alone; the position in rect matters only to layers.
    const ui_size size = {rect->width, rect->height};
    return _ui_style_platform_row()->set_window_shape(window, &size, nullptr);
}

int _ui_style_part_uses_touch_padding(int32_t part)
{
    // Without a touch display the answer is 0 for every part, so margins and sizes depend on the
    // display as well as on the style.
    return style_touch_display() && style_part_is_touch_padded(part) ? 1 : 0;
}
