// The keyword tables of style definition files, part and state names, and
// the small helpers every query uses: part sets, fitting margins and the
// names of colour pseudo-images.
#include <cstdio>
#include <cstring>

#include "ui/kernel/krn_seams.h"
#include "ui/style/internal/style_data.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Every table is sorted by name without regard to case; synonyms of the
// state and property tables carry a count above the low byte.
const ui_style_keyword s_parts[] = {
    {"BalloonDownLeft", 197},
    {"BalloonDownRight", 198},
    {"BalloonUpLeft", 195},
    {"BalloonUpRight", 196},
    {"Body", 193},
    {"Border", 192},
    {"CheckButtonMixed", 6},
    {"CheckButtonSet", 5},
    {"CheckButtonUnset", 4},
    {"CloseButton", 205},
    {"CloseButtonLeft", 210},
    {"ComboBox", 59},
    {"ComboBoxButton", 60},
    {"ComboBoxDropDown", 62},
    {"ComboBoxFlatButton", 61},
    {"DefaultButton", 1},
    {"ErrorImage", 234},
    {"Frame", 214},
    {"FrameGrip", 215},
    {"GroupHeaderCollapsed", 70},
    {"GroupHeaderCollapsedButton", 72},
    {"GroupHeaderCollapsedLeftButton", 71},
    {"GroupHeaderCollapsedLine", 73},
    {"GroupHeaderCollapsedRightButton", 72},
    {"GroupHeaderExpanded", 74},
    {"GroupHeaderExpandedButton", 76},
    {"GroupHeaderExpandedLeftButton", 75},
    {"GroupHeaderExpandedLine", 77},
    {"GroupHeaderExpandedRightButton", 76},
    {"HeaderHorzButton", 37},
    {"HeaderHorzDownArrow", 41},
    {"HeaderHorzDownButton", 40},
    {"HeaderHorzSplitButton", 42},
    {"HeaderHorzSplitVertButton", 43},
    {"HeaderHorzUpArrow", 39},
    {"HeaderHorzUpButton", 38},
    {"HeaderVertButton", 44},
    {"HelpButton", 206},
    {"HelpButtonLeft", 211},
    {"InactiveCloseButton", 222},
    {"InactiveCloseButtonLeft", 227},
    {"InactiveFrame", 231},
    {"InactiveFrameGrip", 232},
    {"InactiveHelpButton", 223},
    {"InactiveHelpButtonLeft", 228},
    {"InactiveMaxButton", 220},
    {"InactiveMaxButtonLeft", 225},
    {"InactiveMaxFrame", 233},
    {"InactiveMaxTitle", 218},
    {"InactiveMaxTitleBar", 230},
    {"InactiveMinButton", 219},
    {"InactiveMinButtonLeft", 224},
    {"InactiveRestoreButton", 221},
    {"InactiveRestoreButtonLeft", 226},
    {"InactiveTitle", 217},
    {"InactiveTitleBar", 229},
    {"InfoImage", 238},
    {"Layout", 93},
    {"LayoutBody", 94},
    {"List", 63},
    {"ListBody", 67},
    {"ListBothScroll", 66},
    {"ListColumnSeparator", 69},
    {"ListHorzScroll", 64},
    {"ListItem", 68},
    {"ListVertScroll", 65},
    {"Mask", 191},
    {"MaxButton", 203},
    {"MaxButtonLeft", 208},
    {"MaxFrame", 216},
    {"MaxTitle", 201},
    {"MaxTitleBar", 213},
    {"Menu", 161},
    {"MenuBar", 165},
    {"MenuBarButton", 166},
    {"MenuBarVert", 167},
    {"MenuBody", 162},
    {"MenuButton", 30},
    {"MenuCheckButtonMixed", 34},
    {"MenuCheckButtonSet", 33},
    {"MenuCheckButtonUnset", 32},
    {"MenuGutter", 163},
    {"MenuHorzButton", 31},
    {"MenuRadioButtonSet", 36},
    {"MenuRadioButtonUnset", 35},
    {"MenuSeparator", 164},
    {"MenuText", 92},
    {"MinButton", 202},
    {"MinButtonLeft", 207},
    {"OptionMenu", 55},
    {"OptionMenuButton", 56},
    {"OptionMenuDropDown", 58},
    {"OptionMenuFlatButton", 57},
    {"PopupHelp", 194},
    {"ProgressHorz", 135},
    {"ProgressHorzBar", 136},
    {"ProgressHorzChunk", 140},
    {"ProgressHorzChunkBar", 141},
    {"ProgressHorzChunkErrorBar", 142},
    {"ProgressHorzChunkPartialBar", 144},
    {"ProgressHorzChunkPausedBar", 143},
    {"ProgressHorzErrorBar", 137},
    {"ProgressHorzMarquee", 146},
    {"ProgressHorzPartialBar", 139},
    {"ProgressHorzPausedBar", 138},
    {"ProgressHorzPulse", 145},
    {"ProgressVert", 147},
    {"ProgressVertBar", 148},
    {"ProgressVertChunk", 152},
    {"ProgressVertChunkBar", 153},
    {"ProgressVertChunkErrorBar", 154},
    {"ProgressVertChunkPartialBar", 156},
    {"ProgressVertChunkPausedBar", 155},
    {"ProgressVertErrorBar", 149},
    {"ProgressVertMarquee", 158},
    {"ProgressVertPartialBar", 151},
    {"ProgressVertPausedBar", 150},
    {"ProgressVertPulse", 157},
    {"PushButton", 0},
    {"QuestionImage", 240},
    {"RadioButtonSet", 8},
    {"RadioButtonUnset", 7},
    {"RestoreButton", 204},
    {"RestoreButtonLeft", 209},
    {"SashHorzButton", 185},
    {"SashHorzFlatButton", 186},
    {"SashVertButton", 187},
    {"SashVertFlatButton", 188},
    {"ScrollBarBottomTrack", 48},
    {"ScrollBarDownButton", 49},
    {"ScrollBarHorzThumbButton", 52},
    {"ScrollBarLeftButton", 50},
    {"ScrollBarLeftTrack", 51},
    {"ScrollBarRightButton", 54},
    {"ScrollBarRightTrack", 53},
    {"ScrollBarTopTrack", 46},
    {"ScrollBarUpButton", 45},
    {"ScrollBarVertThumbButton", 47},
    {"ScrolledArea", 95},
    {"SeparatorHorz", 159},
    {"SeparatorVert", 160},
    {"SizeBox", 199},
    {"SliderHorzBar", 127},
    {"SliderHorzBottomButton", 126},
    {"SliderHorzButton", 124},
    {"SliderHorzTopButton", 125},
    {"SliderVertBar", 131},
    {"SliderVertButton", 128},
    {"SliderVertLeftButton", 129},
    {"SliderVertRightButton", 130},
    {"SmallErrorImage", 235},
    {"SmallInfoImage", 239},
    {"SmallQuestionImage", 241},
    {"SmallWarningImage", 237},
    {"SpinBox", 132},
    {"SpinBoxDownButton", 134},
    {"SpinBoxUpButton", 133},
    {"SplitButton", 9},
    {"SplitButtonHorzButton", 11},
    {"SplitButtonRightButton", 10},
    {"SplitButtonVertButton", 12},
    {"SplitDefaultButton", 16},
    {"SplitDefaultButtonHorzButton", 18},
    {"SplitDefaultButtonRightButton", 17},
    {"SplitDefaultButtonVertButton", 19},
    {"SplitDownButton", 13},
    {"SplitDownButtonBottomButton", 14},
    {"SplitDownButtonVertButton", 15},
    {"SplitDownDefaultButton", 20},
    {"SplitDownDefaultButtonBottomButton", 21},
    {"SplitDownDefaultButtonVertButton", 22},
    {"SplitDownToolButton", 27},
    {"SplitDownToolButtonBottomButton", 28},
    {"SplitDownToolButtonVertButton", 29},
    {"SplitToolButton", 23},
    {"SplitToolButtonHorzButton", 25},
    {"SplitToolButtonRightButton", 24},
    {"SplitToolButtonVertButton", 26},
    {"Status", 190},
    {"TabBody", 102},
    {"TabBottom", 103},
    {"TabBottomBody", 109},
    {"TabBottomBothButton", 107},
    {"TabBottomButton", 104},
    {"TabBottomLeftButton", 105},
    {"TabBottomPage", 108},
    {"TabBottomRightButton", 106},
    {"Table", 78},
    {"TableBody", 82},
    {"TableBothScroll", 81},
    {"TableCell", 83},
    {"TableCellSeparator", 84},
    {"TabLeft", 110},
    {"TabLeftBody", 116},
    {"TabLeftBothButton", 114},
    {"TabLeftBottomButton", 113},
    {"TabLeftButton", 111},
    {"TabLeftPage", 115},
    {"TabLeftTopButton", 112},
    {"TableHorzScroll", 79},
    {"TableVertScroll", 80},
    {"TabPage", 101},
    {"TabRight", 117},
    {"TabRightBody", 123},
    {"TabRightBothButton", 121},
    {"TabRightBottomButton", 120},
    {"TabRightButton", 118},
    {"TabRightPage", 122},
    {"TabRightTopButton", 119},
    {"TabTop", 96},
    {"TabTopBody", 102},
    {"TabTopBothButton", 100},
    {"TabTopButton", 97},
    {"TabTopLeftButton", 98},
    {"TabTopPage", 101},
    {"TabTopRightButton", 99},
    {"Text", 91},
    {"TextArea", 85},
    {"TextAreaBody", 89},
    {"TextAreaBothScroll", 88},
    {"TextAreaContent", 90},
    {"TextAreaHorzScroll", 86},
    {"TextAreaVertScroll", 87},
    {"ThumbWheel", 189},
    {"Title", 200},
    {"TitleBar", 212},
    {"ToggleButton", 2},
    {"ToolBarHorz", 177},
    {"ToolBarHorzButton", 178},
    {"ToolBarHorzPopup", 180},
    {"ToolBarHorzSeparator", 179},
    {"ToolBarVert", 181},
    {"ToolBarVertButton", 182},
    {"ToolBarVertPopup", 184},
    {"ToolBarVertSeparator", 183},
    {"ToolButton", 3},
    {"Tree", 168},
    {"TreeBody", 172},
    {"TreeBothScroll", 171},
    {"TreeCollapsedNode", 175},
    {"TreeExpandedNode", 176},
    {"TreeHorzScroll", 169},
    {"TreeNode", 174},
    {"TreeRow", 173},
    {"TreeVertScroll", 170},
    {"WarningImage", 236},
};

// The low byte is the state number, and several words share one because its meaning depends on the
// part. ReadOnly is 5, Checked is 0x105 and HotSelected is 0x205; all three come out of
// _ui_style_state_keyword as 5. _ui_style_state_name makes the way back and needs the part for it.
const ui_style_keyword s_states[] = {
    {"Activated", 9},
    {"Blended", 0x107},
    {"Checked", 0x105},
    {"CheckedActivated", 10},
    {"CheckedDisabled", 8},
    {"Disabled", 4},
    {"Focused", 3},
    {"Hot", 1},
    {"HotChecked", 0x106},
    {"HotDisabled", 0x206},
    {"HotSelected", 0x205},
    {"Hover", 7},
    {"Normal", 0},
    {"Pressed", 2},
    {"ReadOnly", 5},
    {"Selected", 6},
    {"SelectedNotFocus", 0x102},
};

// The low byte is the property number. FGColor, ForegroundColor and TextColor are 2, 0x102 and
// 0x202 and so set the same property, just as Image and Glyph both give 6.
const ui_style_keyword s_properties[] = {
    {"BackgroundColor", 0x103},
    {"BackgroundImage", 0x109},
    {"BGColor", 3},
    {"BGImage", 9},
    {"ContentMargins", 10},
    {"ContentOffset", 15},
    {"FGColor", 2},
    {"Font", 16},
    {"ForegroundColor", 0x102},
    {"GlowColor", 5},
    {"Glyph", 6},
    {"GlyphMargins", 8},
    {"GlyphPosition", 7},
    {"Image", 0x106},
    {"ImageMargins", 0x108},
    {"ImagePosition", 0x107},
    {"Size", 13},
    {"SizingMargins", 11},
    {"SizingType", 12},
    {"TextColor", 0x202},
    {"TextShadowColor", 4},
    {"TransitionDuration", 14},
};

// Synonyms here simply repeat the value, as DarkBlue and DkBlue do with 4, and nothing is masked
// off on lookup. The digit in 3DText sorts before the letters, hence its place at the top.
const ui_style_keyword s_colors[] = {
    {"3DText", 36},
    {"ActiveTitleBarBackground", 30},
    {"ActiveTitleBarGradient", 43},
    {"ActiveTitleBarText", 31},
    {"ActiveWindowBorder", 32},
    {"Black", 0},
    {"Blue", 12},
    {"Clear", 255},
    {"Cyan", 14},
    {"Dark3DShadow", 18},
    {"DarkBlue", 4},
    {"DarkCyan", 6},
    {"DarkGreen", 2},
    {"DarkGrey", 8},
    {"DarkMagenta", 5},
    {"DarkRed", 1},
    {"DarkYellow", 3},
    {"DisabledBackground", 38},
    {"DisabledText", 23},
    {"Dk3DShadow", 18},
    {"DkBlue", 4},
    {"DkCyan", 6},
    {"DkGreen", 2},
    {"DkGrey", 8},
    {"DkMagenta", 5},
    {"DkRed", 1},
    {"DkYellow", 3},
    {"Green", 10},
    {"InactiveTitleBarBackground", 33},
    {"InactiveTitleBarGradient", 44},
    {"InactiveTitleBarText", 34},
    {"InactiveWindowBorder", 35},
    {"Light3DShadow", 17},
    {"LightGrey", 7},
    {"LinkText", 42},
    {"Lt3DShadow", 17},
    {"LtGrey", 7},
    {"Magenta", 13},
    {"MenuBackground", 24},
    {"MenuText", 25},
    {"PopupHelpBackground", 28},
    {"PopupHelpText", 29},
    {"Red", 9},
    {"ScrollBarBackground", 37},
    {"SelectedBackground", 26},
    {"SelectedText", 27},
    {"SunkenBackground", 22},
    {"Transparent", 255},
    {"VeryDark3DShadow", 19},
    {"VeryDk3DShadow", 19},
    {"VeryLight3DShadow", 16},
    {"VeryLt3DShadow", 16},
    {"White", 15},
    {"WindowBackground", 20},
    {"WindowText", 21},
    {"Yellow", 11},
};

// The order is by name, as the search needs, and not by the font number each row gives.
const ui_style_keyword s_fonts[] = {
    {"DefaultFont", 0},
    {"DesktopFont", 6},
    {"FixedFont", 5},
    {"MenuFont", 1},
    {"MessageFont", 3},
    {"PopupHelpFont", 2},
    {"TitleBarFont", 4},
};

// The numbers count a grid of three by three, row by row: 1 to 3 along the top, 4 to 6 in the
// middle, 7 to 9 at the bottom. BottomLeft, in the third row and first column, is 2 * 3 + 1 = 7.
// Default and Middle are further words for the centre, 5.
const ui_style_keyword s_positions[] = {
    {"Bottom", 8},
    {"BottomLeft", 7},
    {"BottomRight", 9},
    {"Center", 5},
    {"Default", 5},
    {"Left", 4},
    {"Middle", 5},
    {"Right", 6},
    {"Top", 2},
    {"TopLeft", 1},
    {"TopRight", 3},
};

// TileHorz is 0, so a caller has to test for a negative answer to find an unknown word, not for
// zero. NoResize and TrueSize mean the same.
const ui_style_keyword s_sizing[] = {
    {"NoResize", 4},
    {"Stretch", 3},
    {"Tile", 2},
    {"TileHorz", 0},
    {"TileVert", 1},
    {"TrueSize", 4},
};

// Takes the row count from the array type, so a table can grow without a count to keep in step. It
// works on the arrays themselves, not on pointers to them.
template <size_t N>
int32_t lookup(const ui_style_keyword (&table)[N], const char* word)
{
    return _ui_style_lookup_keyword(table, static_cast<int32_t>(N), word);
}

// The ranges include both ends, and a negative first number closes the list. Parts 39 and 41, the
// header arrows, are left out and so keep the default state names. This set, the menu buttons and
// the items share no part, so the order in which _ui_style_state_name tries them does not affect
// its answer.
const ui_style_part_range s_button_parts[] = {{0, 29}, {37, 38}, {40, 40}, {42, 54}, {124, 131}, {202, 211},
                                              {219, 228}, {-1, -1}};
// MenuButton to MenuRadioButtonUnset, and MenuBarButton. In these parts state 6 means HotDisabled,
// which is why _ui_style_state_is_disabled uses the set too.
const ui_style_part_range s_menu_button_parts[] = {{30, 36}, {166, 166}, {-1, -1}};
// ListItem, TableCell and TreeNode, the parts where state 2 means SelectedNotFocus and state 5
// means HotSelected.
const ui_style_part_range s_item_parts[] = {{68, 68}, {83, 83}, {174, 174}, {-1, -1}};
// Wider than the button set in some places and narrower in others: it takes in list items and tab
// buttons, but leaves out the slider bars 127 and 131, which the button set includes.
const ui_style_part_range s_touch_parts[] = {
    {0, 31},    {37, 38},   {40, 40},   {42, 54},   {56, 57},   {60, 61},   {68, 68},   {70, 72},
    {74, 76},   {83, 83},   {90, 90},   {97, 100},  {104, 107}, {111, 114}, {118, 121}, {124, 126},
    {128, 130}, {133, 134}, {163, 163}, {166, 166}, {173, 176}, {178, 178}, {180, 180}, {182, 182},
    {184, 189}, {202, 211}, {215, 215}, {219, 228}, {232, 232}, {-1, -1}};

// Indexed by state number, so the order must follow the low bytes in the state table. Parts in
// none of the three sets above use these names for every state.
const char* const s_default_state_names[UI_STYLE_STATE_COUNT] = {
    "Normal", "Hot", "Pressed", "Focused", "Disabled", "ReadOnly", "Selected", "Hover", "CheckedDisabled",
    "Activated", "CheckedActivated"};

// One buffer for every caller of _ui_style_color_image_name. The text takes 11 characters and its
// closing null, 12 bytes in all.
char s_color_image_name[16];

// The bit of the display configuration that style_touch_display tests.
constexpr int32_t TOUCH_DISPLAY = 0x400;

} // namespace

int style_part_in(int32_t part, const ui_style_part_range* ranges)
{
    // Each range is tried in turn, so a list need not be sorted. A part of -1, the answer for an
    // unknown name, lies in no range because every first number before the end mark is zero or
    // more.
    for (; ranges->first >= 0; ++ranges)
        if (part >= ranges->first && part <= ranges->last)
            return 1;
    return 0;
}

// Finds whole words only, without regard to case, and gives -1 for null or an unknown word. The
// value comes back as it stands in the table, so tables with counted synonyms need the mask their
// own functions apply.
int32_t _ui_style_lookup_keyword(const ui_style_keyword* table, int32_t rows, const char* word)
{
    if (word == nullptr)
        return -1;
    for (int32_t i = 0; i < rows; ++i) {
        const int order = btk_strcasecmp(table[i].name, word);
        if (order == 0)
            return table[i].value;
        // The table name is already past the word, so no later row can match: "Disable" stops at
        // "Disabled". A row put in out of order could therefore be missed. The order goes by
        // letters and not by groups, which is why TabLeft stands between TableCellSeparator and
        // TableHorzScroll.
        if (order > 0)
            break;
    }
    return -1;
}

// Part synonyms repeat the plain number, so there is nothing to mask.
int32_t _ui_style_part_keyword(const char* word)
{
    return lookup(s_parts, word);
}

int32_t _ui_style_state_keyword(const char* word)
{
    const int32_t value = lookup(s_states, word);
    // The test for failure must come before the mask, as -1 & 0xFF would turn an unknown word into
    // 255.
    return value < 0 ? -1 : value & 0xFF;
}

int32_t _ui_style_property_keyword(const char* word)
{
    const int32_t value = lookup(s_properties, word);
    // Drops the synonym count, so that callers see one number for a property whichever word the
    // file used.
    return value < 0 ? -1 : value & 0xFF;
}

int32_t _ui_style_color_keyword(const char* word)
{
    // Returned whole: 255 is a real answer here, given for Clear and Transparent.
    return lookup(s_colors, word);
}

int32_t _ui_style_font_keyword(const char* word)
{
    return lookup(s_fonts, word);
}

int32_t _ui_style_position_keyword(const char* word)
{
    return lookup(s_positions, word);
}

int32_t _ui_style_sizing_keyword(const char* word)
{
    return lookup(s_sizing, word);
}

// Differs from the keyword lookup only in turning away an empty name before the search.
int32_t _ui_style_part_id(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    return _ui_style_part_keyword(name);
}

const char* _ui_style_part_name(int32_t part)
{
    if (part < 0 || part >= UI_STYLE_PART_COUNT)
        return nullptr;
    // The table is sorted by name, so a number has to be sought through all rows. Where two names
    // share a number the first in the table is given: 72 yields GroupHeaderCollapsedButton, not
    // GroupHeaderCollapsedRightButton, and 102 yields TabBody, not TabTopBody. The string is the
    // table's own and must not be freed.
    for (const ui_style_keyword& row : s_parts)
        if (row.value == part)
            return row.name;
    return nullptr;
}

// The same number has different names in different parts. State 5 is HotSelected for TreeNode,
// Checked for PushButton and ReadOnly for Body; state 6 is HotDisabled for MenuButton, HotChecked
// for PushButton and Selected for Body. Each name given here leads back to the same number through
// _ui_style_state_keyword. The part is not checked, so an unknown one gets the default names.
const char* _ui_style_state_name(int32_t part, int32_t state)
{
    // Guards the array access at the end; a state out of range gives null.
    if (state < 0 || state >= UI_STYLE_STATE_COUNT)
        return nullptr;
    if (style_part_in(part, s_item_parts)) {
        if (state == 2)
            return "SelectedNotFocus";
        if (state == 5)
            return "HotSelected";
    } else if (style_part_in(part, s_menu_button_parts)) {
        if (state == 5)
            return "Checked";
        if (state == 6)
            return "HotDisabled";
    } else if (style_part_in(part, s_button_parts)) {
        if (state == 5)
            return "Checked";
        if (state == 6)
            return "HotChecked";
    }
    return s_default_state_names[state];
}

int _ui_style_state_is_disabled(int32_t part, int32_t state)
{
    if (state == UI_STYLE_DISABLED || state == UI_STYLE_CHECKED_DISABLED)
        return 1;
    // For menu buttons the number otherwise called Selected stands for HotDisabled, so it counts
    // as disabled there and nowhere else.
    return state == UI_STYLE_SELECTED && style_part_in(part, s_menu_button_parts) ? 1 : 0;
}

// Tells only whether the part is in the touch set; whether the display is a touch display is a
// separate question, answered by style_touch_display.
int style_part_is_touch_padded(int32_t part)
{
    return style_part_in(part, s_touch_parts);
}

int32_t style_scale(int32_t size)
{
    return _ui_krn_seam_scale_init(size);
}

int style_touch_display()
{
    const int32_t config = _ui_krn_seam_get_display_config();
    // The -1 has to be ruled out first: all its bits are set, so the bit test alone would report a
    // touch display.
    return config != -1 && (config & TOUCH_DISPLAY) != 0 ? 1 : 0;
}

// Shrinks margins that do not fit into the given size, for width and height separately. Margins
// that fit are passed on unchanged.
void _ui_style_fit_margins(const ui_rect* size, const ui_style_margins* margins, ui_style_margins* out)
{
    auto fit = [](int32_t extent, int32_t first, int32_t second, int32_t* out_first, int32_t* out_second) {
        *out_first = first;
        *out_second = second;
        // A pair that fills the extent exactly still fits.
        if (extent >= first + second)
            return;
        const int32_t smaller = first < second ? first : second;
        // Not even twice the smaller margin fits, so the extent is split in half and the second
        // side takes the odd unit: margins 4 and 6 in an extent of 5 become 2 and 3. Otherwise the
        // smaller margin is kept and the larger gets the rest: 3 and 12 in 10 become 3 and 7.
        // Either way the two add up to the extent.
        if (extent < 2 * smaller) {
            *out_first = extent / 2;
            *out_second = extent - extent / 2;
        } else if (first == smaller) {
            *out_second = extent - smaller;
        } else {
            *out_first = extent - smaller;
        }
    };
    // Filled completely before it is copied out, so the output may be the same object as the input
    // margins.
    ui_style_margins result;
    fit(size->width, margins->left, margins->right, &result.left, &result.right);
    fit(size->height, margins->top, margins->bottom, &result.top, &result.bottom);
    *out = result;
}

int _ui_style_parse_color_image_name(const char* name, int32_t* red, int32_t* green, int32_t* blue, int32_t* alpha)
{
    // The form is a space, "0x" and exactly eight hex digits, 3 + 8 = 11 characters. The leading
    // space is required, so plain "0x80ff0010" is not taken as a colour.
    if (name == nullptr || std::strncmp(name, " 0x", 3) != 0 || std::strlen(name) != 11)
        return 0;
    uint32_t value = 0;
    for (int i = 3; i < 11; ++i) {
        const char c = name[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        // Eight digits of four bits fill the 32 bits exactly. The type is unsigned so that a first
        // digit of 8 or more does not run into a sign bit.
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    // The digits run alpha, blue, green, red, the reverse of the parameters: " 0x80ff0010" gives
    // alpha 128, blue 255, green 0 and red 16. Each output may be null if it is not wanted, and
    // none is written unless the whole name was valid.
    if (alpha != nullptr)
        *alpha = static_cast<int32_t>(value >> 24);
    if (blue != nullptr)
        *blue = static_cast<int32_t>((value >> 16) & 0xFF);
    if (green != nullptr)
        *green = static_cast<int32_t>((value >> 8) & 0xFF);
    if (red != nullptr)
        *red = static_cast<int32_t>(value & 0xFF);
    return 1;
}

const char* _ui_style_color_image_name(int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    // The masks keep each value to two digits, so the name has the length the parser demands; 256
    // is written as 00 and -1 as ff. Red 16, green 0, blue 255 and alpha 128 give " 0x80ff0010",
    // which parses back to the same four values.
    std::snprintf(s_color_image_name, sizeof s_color_image_name, " 0x%02x%02x%02x%02x", alpha & 0xFF, blue & 0xFF,
                  green & 0xFF, red & 0xFF);
    // Holds only until the next call, which writes over the shared buffer; a caller that needs the
    // name longer must copy it.
    return s_color_image_name;
}
