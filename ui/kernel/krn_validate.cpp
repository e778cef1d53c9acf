// Attribute validation: the type dispatch, the rule table of the integer
// attributes, and the text, double and array rules.
#include "ui/kernel/krn_validate.h"

#include <span>

#include "coretools/services/ct_diag.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

namespace {

// Data type codes of the registry.
enum : int32_t {
    // The scalar codes select a branch in validate_scalar, apart from byte and short, which
    // _ui_krn_attr_validate handles itself. 256 is used as a bit: 257 is that bit plus TYPE_INT,
    // an array of integers.
    TYPE_INT = 1,
    TYPE_DOUBLE = 2,
    TYPE_STRING = 3,
    TYPE_WSTRING = 4,
    TYPE_DATA = 5,
    TYPE_BOOLEAN = 6,
    TYPE_BYTE = 7,
    TYPE_SHORT = 8,
    TYPE_ARRAY = 256,
    TYPE_INT_ARRAY = 257,
};


// How a rule decides.
enum class Check : uint8_t {
    AtLeast,         // low or more
    Range,           // low to high
    RangeOrFrom,     // low to high, or from and more
    Set,             // a value below 32 whose bit is set in the mask
    LowBits,         // the value's low 4 bits at most high
    NotLowShort,     // the value's low 16 bits are not 0x8000
    ButtonAlignment, // the decimal digit rules of ButtonAlignment
    Accelerator,     // 0 or a key code that is a valid shortcut
    Never,
};

// What the rule's message takes after its format.
enum class Lead : uint8_t {
    ValueName, // value, attribute name, then the symbol pairs
    Value,     // value, then the symbol pairs
    None,      // the symbol pairs only
    Numbers,   // value, attribute name, then the two numbers
};

struct Symbol {
    const char* name;
    int32_t value;
};

struct IntRule {
    // Refers to one of the constant id arrays without copying it, so the array must live as long
    // as the table.
    std::span<const int32_t> ids;
    Check check;
    // Read as the check requires: AtLeast uses low alone, LowBits high alone, and Set,
    // NotLowShort, ButtonAlignment, Accelerator and Never use neither.
    int32_t low;
    int32_t high;
    int32_t extra;                  // RangeOrFrom's from, Set's mask
    // A printf format whose conversions must agree with lead, and with the number of symbols,
    // because nothing checks them against each other. Null for the accelerator rule, which
    // report() words itself.
    const char* message;
    Lead lead;
    std::span<const Symbol> symbols;
    // Printed and never tested, so they may differ from low and high to suit the wording: the grid
    // cells test up to 31 and print "< %d" with 32.
    int32_t numbers[2];
    bool accepted_anyway;           // reports and still passes
    bool boolean;                   // one of _ui_krn_validate_bool's rules
};

// An id belongs in one list only. int_rule returns the first rule that names it, so a second entry
// further down the table would have no effect.
constexpr int32_t kNonNegative[] = {11,  12,  13,  18,  19,  37,  38,  49,  57,  58,  119, 120, 214,
                                    215, 216, 217, 248, 304, 368, 377, 408, 445, 447, 453, 546, 796};
constexpr int32_t kPositive[] = {32, 70, 71, 82, 83, 118, 122, 125, 127, 131, 132, 162, 163, 257, 271, 326, 327};
constexpr int32_t kSelectionPolicy[] = {10};
// Apart from kSelectionPolicy because the ranges differ: these two end at 4, that one at 5.
constexpr int32_t kItemSelectionPolicies[] = {465, 491};
constexpr int32_t kDialogStyle[] = {16};
constexpr int32_t kOrientation[] = {20};
constexpr int32_t kUserInput[] = {30};
constexpr int32_t kStartLocation[] = {35};
constexpr int32_t kButtonStyle[] = {36};
constexpr int32_t kHighlightStyle[] = {40};
constexpr int32_t kModalOverride[] = {42};
constexpr int32_t kListType[] = {88};
constexpr int32_t kRate[] = {121};
constexpr int32_t kSashPosition[] = {302};
constexpr int32_t kAlignment[] = {124};
constexpr int32_t kHelpTextAlignment[] = {545};
constexpr int32_t kProgressStyle[] = {126};
constexpr int32_t kLineStyle[] = {135};
constexpr int32_t kDrawingMode[] = {136};
constexpr int32_t kTokens[] = {182, 183};
constexpr int32_t kWidthGroup[] = {188};
constexpr int32_t kHorzPoints[] = {218, 222};
// Vertical points take 2 to 4 and horizontal ones 0 to 2. They share the numbering of the
// alignments, with 2 as the middle of both.
constexpr int32_t kVertPoints[] = {224, 228};
constexpr int32_t kMethods[] = {219, 225};
constexpr int32_t kPositions[] = {220, 226, 240, 241};
constexpr int32_t kPosOffsets[] = {223, 229};
constexpr int32_t kButtonAlignment[] = {235};
constexpr int32_t kInputType[] = {259};
constexpr int32_t kGravities[] = {270, 340};
constexpr int32_t kCascadeDirection[] = {362};
constexpr int32_t kAcceleratorCode[] = {310};
constexpr int32_t kFillMode[] = {322};
constexpr int32_t kShadowStyles[] = {329, 378};
constexpr int32_t kSortArrow[] = {333};
constexpr int32_t kFontClass[] = {360};
constexpr int32_t kAllowMouseWheel[] = {428};
constexpr int32_t kGridCells[] = {429, 430};
constexpr int32_t kGridSpans[] = {434, 435};
constexpr int32_t kArcDirection[] = {473};
constexpr int32_t kArcFillMode[] = {474};
constexpr int32_t kPolygonFillMode[] = {475};
constexpr int32_t kRichText[] = {505};
constexpr int32_t kClassId[] = {551};
// These also take 2, while kBoolean stops at 1. Both lists share one message and are the two that
// _ui_krn_validate_bool looks at.
constexpr int32_t kTriState[] = {31, 142, 547};
constexpr int32_t kBoolean[] = {
    3,   5,   14,  17,  34,  59,  60,  61,  62,  78,  79,  81,  97,  101, 106, 123, 128, 137, 141, 158,
    160, 167, 168, 169, 178, 181, 196, 201, 204, 205, 206, 212, 230, 231, 239, 244, 247, 249, 268, 269,
    274, 275, 314, 320, 323, 324, 330, 331, 337, 341, 344, 345, 357, 358, 359, 361, 364, 365, 366, 367,
    373, 375, 379, 385, 387, 389, 391, 395, 405, 409, 414, 415, 417, 423, 433, 450, 476, 477, 479, 480,
    481, 482, 483, 494, 517, 526, 528, 532, 533, 539};

// The symbol tables only fill in messages; what passes is decided by the rule's check and numbers.
// Adding a value here does not make it valid, and the format needs a further "%s (%d)" to show it.
constexpr Symbol kSelectionNames[] = {{"UI_NO_SELECT", 0},
                                      {"UI_SINGLE_SELECT", 1},
                                      {"UI_BROWSE_SELECT", 2},
                                      {"UI_MULTIPLE_SELECT", 3},
                                      {"UI_EXTENDED_SELECT", 4}};
// Listed in the order the message prints them, which need not be the order of the values.
constexpr Symbol kDialogStyleNames[] = {{"UI_MENU_MODAL", 0},     {"UI_MODELESS", 1},
                                        {"UI_MESSAGE_MODELESS", 4}, {"UI_MENU_MODELESS", 5},
                                        {"UI_PARENT_MODAL", 2},   {"UI_APPLICATION_MODAL", 3},
                                        {"UI_WORKING", 6}};
constexpr Symbol kOrientationNames[] = {{"UI_HORIZONTAL", 0}, {"UI_VERTICAL", 1}};
constexpr Symbol kUserInputNames[] = {{"UI_ACTIVE", 0}, {"UI_BLOCKED", 2}, {"UI_IN_CALLBACK", 1}};
// The message prints the first alone and the others as two ranges, 1 to 9 and 10 to 18, so the
// order of the five matters.
constexpr Symbol kStartLocationNames[] = {{"UI_DEFAULT_LOCATION", 0},
                                          {"UI_TOP_LEFT", 1},
                                          {"UI_BOTTOM_RIGHT", 9},
                                          {"UI_CURSOR_LOCATION_TOP_LEFT", 10},
                                          {"UI_CURSOR_LOCATION_BOTTOM_RIGHT", 18}};
constexpr Symbol kButtonStyleNames[] = {
    {"UI_CHECK_STYLE", 0}, {"UI_TOGGLE_STYLE", 1}, {"UI_TOOL_STYLE", 2}, {"UI_FLAT_STYLE", 3}, {"UI_LINK_STYLE", 4}};
constexpr Symbol kHighlightNames[] = {{"UI_HIGHLIGHT_ALL", 0}, {"UI_HIGHLIGHT_ITEM", 1}};
constexpr Symbol kModalOverrideNames[] = {
    {"UI_NORMAL", 0}, {"UI_ASYNC", 1}, {"UI_ALWAYS_DISMISS_MENUS", 4}, {"UI_CAN_DISMISS_MENUS", 2}};
constexpr Symbol kListTypeNames[] = {
    {"UI_STANDARD_LIST", 0}, {"UI_TAB_LIST", 1}, {"UI_CHECK_LIST", 2}, {"UI_TAB_CHECK_LIST", 3}};
constexpr Symbol kAlignmentNames[] = {
    {"UI_LEFT", 0}, {"UI_RIGHT", 1}, {"UI_CENTER", 2}, {"UI_TOP", 3}, {"UI_BOTTOM", 4}};
constexpr Symbol kHelpTextAlignmentNames[] = {{"UI_LEFT", 0}, {"UI_CENTER", 2}, {"UI_RIGHT", 1}};
constexpr Symbol kProgressNames[] = {
    {"UI_NO_VALUE", 0}, {"UI_VALUE", 1}, {"UI_PERCENTAGE_VALUE", 2}, {"UI_INTERVAL_VALUE", 3}};
constexpr Symbol kLineStyleNames[] = {{"UI_SOLID", 0}, {"UI_DOTTED", 1}, {"UI_DASHED", 2}};
constexpr Symbol kDrawingModeNames[] = {{"UI_COPY", 0}, {"UI_NOT", 1}, {"UI_AND", 2}, {"UI_OR", 3}, {"UI_XOR", 4}};
constexpr Symbol kHorzPointNames[] = {{"UI_LEFT", 0}, {"UI_MIDDLE", 2}, {"UI_RIGHT", 1}};
constexpr Symbol kVertPointNames[] = {{"UI_TOP", 3}, {"UI_MIDDLE", 2}, {"UI_BOTTOM", 4}};
constexpr Symbol kMethodNames[] = {{"UI_ABSOLUTE", 0}, {"UI_RELATIVE", 1}};
constexpr Symbol kInputTypeNames[] = {{"UI_STRING", 0},  {"UI_WSTRING", 1},  {"UI_INTEGER", 2},
                                      {"UI_DOUBLE", 3},  {"UI_FRACTION", 4}, {"UI_RELATION", 5}};
// Nine pairs, the most that report() passes on. A longer table would need more arguments there.
constexpr Symbol kGravityNames[] = {{"UI_TOP_LEFT", 1},     {"UI_TOP_MIDDLE", 2},    {"UI_TOP_RIGHT", 3},
                                    {"UI_MIDDLE_LEFT", 4},  {"UI_MIDDLE_MIDDLE", 5}, {"UI_MIDDLE_RIGHT", 6},
                                    {"UI_BOTTOM_LEFT", 7},  {"UI_BOTTOM_MIDDLE", 8}, {"UI_BOTTOM_RIGHT", 9}};
constexpr Symbol kFillModeNames[] = {
    {"UI_SOLID", 0}, {"UI_LIGHT_STIPPLE", 1}, {"UI_MEDIUM_STIPPLE", 2}, {"UI_HEAVY_STIPPLE", 3}};
constexpr Symbol kShadowNames[] = {{"UI_SHADOW_IN", 0},        {"UI_SHADOW_OUT", 1},
                                   {"UI_SHADOW_BUTTON_IN", 2}, {"UI_SHADOW_BUTTON_OUT", 3},
                                   {"UI_SHADOW_ETCHED_IN", 4}, {"UI_SHADOW_ETCHED_OUT", 5}};
constexpr Symbol kSortArrowNames[] = {
    {"UI_SORT_ARROW_NONE", 0}, {"UI_SORT_ARROW_ASCENDING", 1}, {"UI_SORT_ARROW_DESCENDING", 2}};
constexpr Symbol kFontClassNames[] = {{"UI_DEFAULT_FONT", 0},   {"UI_MENU_FONT", 1},    {"UI_DESKTOP_FONT", 6},
                                      {"UI_POPUPHELP_FONT", 2}, {"UI_MESSAGE_FONT", 3}, {"UI_TITLEBAR_FONT", 4}};
constexpr Symbol kArcDirectionNames[] = {{"UI_CLOCKWISE", 0}, {"UI_COUNTERCLOCKWISE", 1}};
constexpr Symbol kArcFillNames[] = {{"UI_PIE", 0}, {"UI_CHORD", 1}};
constexpr Symbol kPolygonFillNames[] = {{"UI_WINDING", 0}, {"UI_ALTERNATE", 1}};
constexpr Symbol kRichTextNames[] = {{"UI_TEXT", 0}, {"UI_RICHTEXT", 1}, {"UI_HTML", 2}};

constexpr const char* kTrueOrFalse = "Value: %d, found for attribute: %s. Must be TRUE or FALSE";
// Names exactly three choices, so a rule that uses it needs a table of three symbols, as the
// horizontal and vertical points have.
constexpr const char* kInvalidPoint =
    "Invalid point: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d)";
constexpr const char* kGravityMessage =
    "Invalid value: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d) , %s (%d), %s (%d), "
    "%s (%d), %s (%d), %s (%d), %s (%d)";
constexpr const char* kTwoChoices = "Invalid value: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d)";
constexpr const char* kSelectionMessage = "Invalid value: %d, found for attribute: %s. Must be one of: %s (%d), "
                                          "%s (%d), %s (%d), %s (%d), %s (%d)";
// Goes with Lead::Numbers: the last two conversions take the rule's numbers, not its low and high,
// so both pairs must be kept in step by hand.
constexpr const char* kRangeMessage = "Invalid value: %d, found for attribute: %s. Must be in the range: %d to %d";
constexpr const char* kShadowMessage = "Invalid style: %d, found for attribute: %s. Must be one of: %s (%d), "
                                       "%s (%d), %s (%d), %s (%d), %s (%d), %s (%d)";

// The rules by attribute; an attribute in none of them takes any value.
const IntRule kIntRules[] = {
    {kNonNegative, Check::AtLeast, 0, 0, 0, "Negative value (%d), found for attribute: %s. Must be >= 0",
     Lead::ValueName, {}, {}, false, false},
    {kPositive, Check::AtLeast, 1, 0, 0, "Negative or zero value (%d), found for attribute: %s. Must be > 0",
     Lead::ValueName, {}, {}, false, false},
    {kSelectionPolicy, Check::Range, 0, 5, 0, kSelectionMessage, Lead::ValueName, kSelectionNames, {}, false, false},
    {kItemSelectionPolicies, Check::Range, 0, 4, 0, kSelectionMessage, Lead::ValueName, kSelectionNames, {}, false,
     false},
    {kDialogStyle, Check::Set, 0, 0, 0x7f | (1 << 21),
     "Invalid style: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d), %s (%d), %s (%d), "
     "%s (%d), %s (%d)",
     Lead::ValueName, kDialogStyleNames, {}, false, false},
    {kOrientation, Check::Range, 0, 1, 0,
     "Invalid value: %d, found for attribute: %s. Must be: %s (%d), or: %s (%d)", Lead::ValueName,
     kOrientationNames, {}, false, false},
    {kUserInput, Check::Range, 0, 3, 0,
     "Invalid user input state: %d. Must be %s (%d) or combination of %s (%d) and %s (%d)", Lead::Value,
     kUserInputNames, {}, false, false},
    {kStartLocation, Check::RangeOrFrom, 0, 18, 100,
     "Invalid value: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d) to %s (%d), %s (%d) to %s (%d) "
     "or > 100 for user defined start locations",
     Lead::ValueName, kStartLocationNames, {}, false, false},
    {kButtonStyle, Check::Range, 0, 4, 0,
     "Invalid style: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d), %s (%d), %s (%d)",
     Lead::ValueName, kButtonStyleNames, {}, false, false},
    {kHighlightStyle, Check::Range, 0, 1, 0,
     "Invalid style: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d)", Lead::ValueName,
     kHighlightNames, {}, false, false},
    {kModalOverride, Check::Set, 0, 0, 0x17,
     "Invalide modal override value, must be one of %s (%d), %s (%d), %s (%d), %s (%d)", Lead::None,
     kModalOverrideNames, {}, false, false},
    {kListType, Check::Range, 0, 3, 0,
     "Invalid style: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d), %s (%d)",
     Lead::ValueName, kListTypeNames, {}, false, false},
    {kRate, Check::Range, 1, 1000, 0, kRangeMessage, Lead::Numbers, {}, {1, 1000}, false, false},
    {kSashPosition, Check::Range, 0, 100, 0, kRangeMessage, Lead::Numbers, {}, {0, 100}, false, false},
    {kAlignment, Check::Range, 0, 4, 0,
     "Invalid alignment: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d), %s (%d), %s (%d)",
     Lead::ValueName, kAlignmentNames, {}, false, false},
    {kHelpTextAlignment, Check::Range, 0, 2, 0,
     "Invalid alignment: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d)", Lead::ValueName,
     kHelpTextAlignmentNames, {}, false, false},
    {kProgressStyle, Check::LowBits, 0, 3, 0,
     "Invalid progress style: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d), %s (%d)",
     Lead::ValueName, kProgressNames, {}, false, false},
    {kLineStyle, Check::Range, 0, 2, 0,
     "Invalid line style: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d)", Lead::ValueName,
     kLineStyleNames, {}, false, false},
    {kDrawingMode, Check::Range, 0, 4, 0,
     "Invalid value: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d) , %s (%d), %s (%d)",
     Lead::ValueName, kDrawingModeNames, {}, false, false},
    {kTokens, Check::Range, 0, 127, 0, "Invalid value: %d, for attribute: %s. Must be ASCII value > 0",
     Lead::ValueName, {}, {}, false, false},
    {kWidthGroup, Check::NotLowShort, 0, 0, 0, "Invalid value: %d, for attribute: %s", Lead::ValueName, {}, {}, false,
     false},
    {kHorzPoints, Check::Range, 0, 2, 0, kInvalidPoint, Lead::ValueName, kHorzPointNames, {}, false, false},
    {kVertPoints, Check::Range, 2, 4, 0, kInvalidPoint, Lead::ValueName, kVertPointNames, {}, false, false},
    {kMethods, Check::Range, 0, 1, 0,
     "Invalid positioning method: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d)", Lead::ValueName,
     kMethodNames, {}, false, false},
    {kPositions, Check::Range, 0, 1000, 0,
     "Out of range value (%d), found for attribute: %s. Must be between 0 and %d", Lead::Numbers, {}, {1000, 0},
     false, false},
    {kPosOffsets, Check::Range, -1000, 1000, 0,
     "Out of range value (%d), found for attribute: %s. Must be between -%d and +%d", Lead::Numbers, {},
     {1000, 1000}, false, false},
    {kButtonAlignment, Check::ButtonAlignment, 0, 0, 0, "Invalid button alignment attribute: %d", Lead::Value, {},
     {}, false, false},
    {kInputType, Check::Range, 0, 5, 0,
     "Invalid value: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d), %s (%d), %s (%d), "
     "%s (%d)",
     Lead::ValueName, kInputTypeNames, {}, false, false},
    {kGravities, Check::Range, 1, 9, 0, kGravityMessage, Lead::ValueName, kGravityNames, {}, false, false},
    {kCascadeDirection, Check::Range, 0, 9, 0, kGravityMessage, Lead::ValueName, kGravityNames, {}, false, false},
    {kAcceleratorCode, Check::Accelerator, 0, 0, 0, nullptr, Lead::None, {}, {}, false, false},
    {kFillMode, Check::Range, 0, 3, 0,
     "Invalid value: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d) , %s (%d)",
     Lead::ValueName, kFillModeNames, {}, false, false},
    {kShadowStyles, Check::Range, 0, 5, 0, kShadowMessage, Lead::ValueName, kShadowNames, {}, false, false},
    {kSortArrow, Check::Range, 0, 2, 0,
     "Invalid sort arrow: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d)", Lead::ValueName,
     kSortArrowNames, {}, false, false},
    {kFontClass, Check::Range, 0, 6, 0,
     "Invalid value: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d), %s (%d), %s (%d), "
     "%s (%d)",
     Lead::ValueName, kFontClassNames, {}, false, false},
    {kAllowMouseWheel, Check::Range, 0, 2, 0, "Invalid value: %d, found for attribute: %s", Lead::ValueName, {}, {},
     false, false},
    {kGridCells, Check::Range, -32, 31, 0, "Invalid value (%d),found for attribute: %s, Must be >= %d and < %d",
     Lead::Numbers, {}, {-32, 32}, true, false},
    {kGridSpans, Check::Range, 1, 32, 0, "Invalid value (%d),found for attribute: %s, Must be > 0 and <= %d",
     Lead::Numbers, {}, {32, 0}, true, false},
    {kArcDirection, Check::Range, 0, 1, 0, kTwoChoices, Lead::ValueName, kArcDirectionNames, {}, false, false},
    {kArcFillMode, Check::Range, 0, 1, 0, kTwoChoices, Lead::ValueName, kArcFillNames, {}, false, false},
    {kPolygonFillMode, Check::Range, 0, 1, 0, kTwoChoices, Lead::ValueName, kPolygonFillNames, {}, false, false},
    {kRichText, Check::Range, 0, 2, 0,
     "Invalid type: %d, found for attribute: %s. Must be one of: %s (%d), %s (%d), %s (%d)", Lead::ValueName,
     kRichTextNames, {}, false, false},
    {kClassId, Check::Never, 0, 0, 0, "UI_class_id_Attr cannot be modified", Lead::None, {}, {}, false, false},
    {kTriState, Check::Range, 0, 2, 0, kTrueOrFalse, Lead::ValueName, {}, {}, false, true},
    {kBoolean, Check::Range, 0, 1, 0, kTrueOrFalse, Lead::ValueName, {}, {}, false, true},
};

// Searches the rules in table order. Null means that the attribute has no integer rule, which the
// callers treat as valid. The result points into the constant table and stays usable.
const IntRule* int_rule(int32_t attribute)
{
    for (const IntRule& rule : kIntRules) {
        for (int32_t id : rule.ids) {
            if (id == attribute)
                return &rule;
        }
    }
    return nullptr;
}

const char* attr_name(int32_t attribute)
{
    const char* name = _ui_krn_registry_attr_name(DB_HANDLE_ERROR, attribute);
    // The name goes straight into "%s" conversions, so an attribute without one must give an empty
    // text and not null.
    return name != nullptr ? name : "";
}

// The digits of ButtonAlignment from the units up: one digit any; two, the
// units not 0; three, the tens not 0 and the units 1 to 4; four, the
// hundreds not 0, the tens 1 to 4 and the units 1 to 6.
bool button_alignment_valid(int32_t value)
{
    // Rules out zero and negative numbers as well, so the single digits that pass are 1 to 9, and
    // the remainders below are never negative.
    if (value < 1 || value > 9999)
        return false;
    const int32_t units = value % 10;
    const int32_t tens = value / 10 % 10;
    const int32_t hundreds = value / 100 % 10;
    // Tested from the shortest number up, so each later test knows how many digits there are. 21
    // passes and 20 does not; 214 passes and 215 fails on its units; 2146 passes and 2150 fails on
    // its tens.
    if (value < 10)
        return true;
    if (value < 100)
        return units != 0;
    if (value < 1000)
        return tens != 0 && units >= 1 && units <= 4;
    return hundreds != 0 && tens >= 1 && tens <= 4 && units >= 1 && units <= 6;
}

bool passes(const IntRule& rule, int32_t value)
{
    switch (rule.check) {
    case Check::AtLeast:
        // No upper bound: low is 0 for the non-negative attributes and 1 for the positive ones.
        return value >= rule.low;
    case Check::Range:
        return value >= rule.low && value <= rule.high;
    case Check::RangeOrFrom:
        // For the start location, 0 to 18 and everything from 100 up pass, and 19 to 99 fail.
        return (value >= rule.low && value <= rule.high) || value >= rule.extra;
    case Check::Set:
        // The bounds must come before the shift, since shifting a 32-bit value by a negative count
        // or by 32 or more is undefined. The modal override mask 0x17 has bits 0, 1, 2 and 4, so 4
        // passes and 3 fails. The dialog style mask takes 0 to 6 and also 21.
        return value >= 0 && value < 32 && ((static_cast<uint32_t>(rule.extra) >> value) & 1u) != 0;
    case Check::LowBits:
        // The higher bits are ignored: 0x12 passes on its low 2, and 0x14 fails on its low 4.
        return (value & 0xf) <= rule.high;
    case Check::NotLowShort:
        // Looks at the low half only, so both 0x8000 and -32768 fail, while 0x8001 passes.
        return (value & 0xffff) != 0x8000;
    case Check::ButtonAlignment:
        return button_alignment_valid(value);
    case Check::Accelerator:
        // Zero is accepted before the key test is asked, so an accelerator can be cleared.
        return value == 0 || _ui_key_is_shortcut(value) != 0;
    case Check::Never:
        // Every value fails, which makes the class id attribute impossible to modify through this
        // check.
        return false;
    }
    // Reached only with a check value outside the enumeration, which is refused.
    return false;
}

// The symbol at index, or an empty pair past the rule's symbols (a format
// reads only as many pairs as it lists).
Symbol symbol(const IntRule& rule, size_t index)
{
    return index < rule.symbols.size() ? rule.symbols[index] : Symbol{"", 0};
}

void report(const IntRule& rule, int32_t attribute, int32_t value)
{
    // Must come before the general path, because this rule has no message to format. The key is
    // shown as text and not as a number.
    if (rule.check == Check::Accelerator) {
        const char* key = _ui_key_to_text(value, 0, 0);
        uimsg_error(UIMSG_APPLICATION, "Invalid %s \"%s\"\n", attr_name(KRN_ATTR_ACCELERATOR), key != nullptr ? key : "");
        return;
    }
    const char* name = attr_name(attribute);
    // Fetches nine pairs whatever the rule holds, so that one call per lead serves every format.
    // Unused places get an empty text and 0, which are valid for "%s" and "%d".
    const Symbol s0 = symbol(rule, 0), s1 = symbol(rule, 1), s2 = symbol(rule, 2), s3 = symbol(rule, 3),
                 s4 = symbol(rule, 4), s5 = symbol(rule, 5), s6 = symbol(rule, 6), s7 = symbol(rule, 7),
                 s8 = symbol(rule, 8);
    // Arguments beyond those a format names are ignored, but their order and types must match it.
    // Value passes three pairs and None four; a rule with more symbols under those leads needs the
    // call extended.
    switch (rule.lead) {
    case Lead::ValueName:
        uimsg_error(UIMSG_APPLICATION, rule.message, value, name, s0.name, s0.value, s1.name, s1.value, s2.name,
                    s2.value, s3.name, s3.value, s4.name, s4.value, s5.name, s5.value, s6.name, s6.value, s7.name,
                    s7.value, s8.name, s8.value);
        break;
    case Lead::Value:
        uimsg_error(UIMSG_APPLICATION, rule.message, value, s0.name, s0.value, s1.name, s1.value, s2.name, s2.value);
        break;
    case Lead::None:
        uimsg_error(UIMSG_APPLICATION, rule.message, s0.name, s0.value, s1.name, s1.value, s2.name, s2.value,
                    s3.name, s3.value);
        break;
    case Lead::Numbers:
        // A format may use only the first number, as the positions do with their 1000. The offsets
        // write the minus sign in the text, so both of their numbers are stored as 1000.
        uimsg_error(UIMSG_APPLICATION, rule.message, value, name, rule.numbers[0], rule.numbers[1]);
        break;
    }
}

// A byte or short outside its storage range: reported, with the serious-
// error report under the modify's name, then the validation failure.
int out_of_range(int32_t attribute, intptr_t value)
{
    const char* name = attr_name(attribute);
    // Narrowed to 32 bits to match "%d", so a wider value appears in the message without its upper
    // bits.
    const auto shown = static_cast<int32_t>(value);
    uimsg_error(UIMSG_APPLICATION, "Value %d out of range for attribute: %s", shown, name);
    dbg_err_crash("ui_modify", "Value %d out of range for attribute: %s", shown, name);
    // Issued here because the caller returns this result at once and skips its own closing report.
    uimsg_error(UIMSG_APPLICATION, "Error validating attribute: %s", name);
    return -1;
}

int validate_scalar(int32_t attribute, int32_t data_type, const void* value)
{
    // Keeps the full pointer width. The boolean case tests this and not the narrowed integer, so a
    // value with only upper bits set still counts as true.
    const intptr_t number = reinterpret_cast<intptr_t>(value);
    switch (data_type) {
    case TYPE_INT:
        return _ui_krn_validate_int(attribute, krn_as_int(value));
    case TYPE_DOUBLE:
        // A double travels by address, unlike the integers, so null has to be refused before it is
        // read.
        if (value == nullptr) {
            uimsg_error(UIMSG_APPLICATION, "Float value is NULL for attribute: %s", attr_name(attribute));
            return -1;
        }
        return _ui_krn_validate_double(attribute, *static_cast<const double*>(value));
    case TYPE_STRING:
    case TYPE_WSTRING:
        return _ui_krn_validate_data(attribute, value);
    // Plain data has no rules at all; even null is accepted.
    case TYPE_DATA:
        return 0;
    case TYPE_BOOLEAN:
        // Any non-zero value is judged as 1, so a boolean given as 5 does not fail the 0 to 1
        // range.
        return _ui_krn_validate_int(attribute, number != 0 ? 1 : 0);
    // An unknown type is noted as information and accepted, so a new type code goes unchecked
    // until it gets a case here.
    default:
        uimsg_info(UIMSG_UI_INTERNAL, "%s - don't know how to validate attribute: %s", "_ui_krn_attr_validate",
                   attr_name(attribute));
        return 0;
    }
}

} // namespace

// Entry point for rules that depend only on the attribute: its registered type selects the array,
// byte and short, or scalar path. _ui_krn_validate asks the component's class instead. Neither
// calls the other, so a caller that wants both checks has to make both calls.
int _ui_krn_attr_validate(int32_t attribute, const void* value, int32_t count)
{
    int32_t data_type = -1;
    if (krn_attr_type(attribute, &data_type) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - attempt to modify unknown attribute: %d", "_ui_krn_attr_validate",
                    attribute);
        return -1;
    }
    int result = 0;
    // Tested as a bit and before the other types, so arrays of every element type take this path.
    if ((data_type & TYPE_ARRAY) != 0) {
        result = _ui_krn_validate_array(attribute, data_type, value, count);
    } else if (data_type == TYPE_BYTE || data_type == TYPE_SHORT) {
        const intptr_t number = reinterpret_cast<intptr_t>(value);
        const bool byte = data_type == TYPE_BYTE;
        // Compared at full width, before krn_as_int makes an int of it, so that a larger number
        // cannot shrink into the range. Signed and unsigned readings are both allowed: a byte may
        // be 200 or -56, but not 256 or -129.
        if (number < (byte ? -128 : -32768) || number > (byte ? 255 : 65535))
            return out_of_range(attribute, number);
        // Fitting the storage is not enough; the attribute's integer rule applies as well.
        result = _ui_krn_validate_int(attribute, krn_as_int(value));
    } else {
        result = validate_scalar(attribute, data_type, value);
    }
    // Follows the more specific report of the failed check, so one bad value normally produces two
    // messages, the detail first.
    if (result != 0)
        uimsg_error(UIMSG_APPLICATION, "Error validating attribute: %s", attr_name(attribute));
    return result != 0 ? -1 : 0;
}

int _ui_krn_validate(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    const ui_krn_inst_methods* methods = krn_reported_inst_methods("_ui_krn_validate", component);
    if (methods == nullptr)
        return -1;
    // A class without a validate slot accepts every value.
    if (methods->validate == nullptr)
        return 0;
    const int result = methods->validate(component, attribute, value, count);
    // Only -1 is reported. Any other result of the slot goes back to the caller unchanged and
    // without a message.
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to validate: %s, for component: %s", "_ui_krn_validate",
                    _ui_krn_registry_attr_name(component, attribute), _ui_msg_component_path(component));
    return result;
}

int _ui_krn_validate_int(int32_t attribute, int32_t value)
{
    const IntRule* rule = int_rule(attribute);
    if (rule == nullptr || passes(*rule, value))
        return 0;
    report(*rule, attribute, value);
    // The grid cell and span rules report and still pass: a grid cell of 40 gives the message and
    // returns 0, so a 0 from here does not mean that nothing was reported.
    return rule->accepted_anyway ? 0 : -1;
}

int _ui_krn_validate_bool(int32_t attribute, int32_t value)
{
    const IntRule* rule = int_rule(attribute);
    // Silent, unlike _ui_krn_validate_int, and blind to rules not marked boolean: those give 0 for
    // any value. A 2 fails for an attribute of kBoolean and passes for one of kTriState.
    return rule != nullptr && rule->boolean && !passes(*rule, value) ? -1 : 0;
}

int _ui_krn_validate_double(int32_t attribute, double value)
{
    // 16777215 times 2 to the power 102, the bounds themselves valid.
    constexpr double DOUBLE_LIMIT = 8.5070586659632215e37;
    const char* name = attr_name(attribute);
    // Written as a negated range on purpose of the result for NaN: each comparison with NaN is
    // false, so the negation refuses it. Testing for below or above the limits would let it
    // through. Infinities fail too.
    if ((attribute == 252 || attribute == 253 || attribute == 254) &&
        !(value >= -DOUBLE_LIMIT && value <= DOUBLE_LIMIT)) {
        uimsg_error(UIMSG_APPLICATION,
                    "Invalid double: %lf, found for attribute: %s. Must be in the range: %lf to %lf", value, name,
                    -DOUBLE_LIMIT, DOUBLE_LIMIT);
        return -1;
    }
    if ((attribute == 410 || attribute == 411) && value < 0.0) {
        uimsg_error(UIMSG_APPLICATION, "Negative value (%lf), found for attribute: %s. Must be >= 0.0", value, name);
        return -1;
    }
    return 0;
}

int _ui_krn_validate_data(int32_t attribute, const void* value)
{
    // The attributes that must have a value. Only the pointer is examined, so an empty text
    // passes, and for every other attribute null is valid.
    static constexpr int32_t kNotNull[] = {7, 92, 263, 264, 283, 798};
    if (value != nullptr)
        return 0;
    for (int32_t id : kNotNull) {
        if (id == attribute) {
            uimsg_error(UIMSG_APPLICATION, "Attribute <%s> has Null value", attr_name(attribute));
            return -1;
        }
    }
    return 0;
}

int _ui_krn_validate_array(int32_t attribute, int32_t data_type, const void* values, int32_t count)
{
    const char* name = attr_name(attribute);
    // Comes first, so the tests after it can treat the count as zero or more.
    if (count < 0) {
        uimsg_error(UIMSG_APPLICATION, "Negative count for attribute: %s", name);
        return -1;
    }
    if (count > 0 && values == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "No values found but count is: %d, for attribute: %s", count, name);
        return -1;
    }
    // An empty array is valid with or without a pointer. A pointer that comes with it earns an
    // information message, and its contents are not read.
    if (count == 0) {
        if (values != nullptr)
            uimsg_info(UIMSG_APPLICATION, "Values found but count is zero, for attribute: %s", name);
        return 0;
    }
    // Only integer arrays have their items examined; for other element types the count and the
    // pointer are all that is checked.
    if (data_type == TYPE_INT_ARRAY && _ui_krn_validate_items(attribute, static_cast<const int32_t*>(values), count)) {
        uimsg_error(UIMSG_APPLICATION, "Invalid value found in array for attribute: %s", name);
        return -1;
    }
    return 0;
}

int _ui_krn_validate_items(int32_t attribute, const int32_t* items, int32_t count)
{
    // Two attributes have an item rule; the items of any other integer array are accepted unread.
    if (attribute != 85 && attribute != 86)
        return 0;
    int result = 0;
    // Goes on after a bad item so that each one is reported: {3,-1,-2} gives messages for items #1
    // and #2, counted from 0, and a single -1 at the end.
    for (int32_t i = 0; i < count; ++i) {
        if (items[i] < 0) {
            uimsg_error(UIMSG_APPLICATION, "Negative value (%d), found for item #%d, for attribute: %s. Must be >= 0",
                        items[i], i, attr_name(attribute));
            result = -1;
        }
    }
    return result;
}
