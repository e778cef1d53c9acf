// The properties pages of the kernel's data: the colour table, the default
// fonts, one font of the font cache, one image and one part or state of a
// style; and the choice of page for a path of the tree.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/images/img_record.h"
#include "ui/loop/loop_api.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"
#include "ui/style/style.h"
#include "zarevud/baselib/btk_utf.h"

namespace {

// Fills the properties pages and decides which one is visible. _ui_spy_show_properties is the way
// in: it resolves the path to a live key, switches on the path's area, lets the matching show
// function push its values into named components of the device, and then sets the page name on the
// "properties" component. The show functions read from the kernel, image and style queries and
// write through the small setters, which turn attribute names into ids and ignore the result of
// ui_modify. When no case fits the path, the page stays "no_prop".
constexpr int32_t kWindowText = 21;
// Doubles as the last index of the colour table loop, where it is the one entry listed without an
// RGB value.
constexpr int32_t kTransparent = 255;

// "family, style words, size" of a font entry.
std::string font_text(ui_font font)
{
    const char* family = nullptr;
    int32_t style = 0;
    double size = 0;
    // An unreadable font gives an empty string, so the caller blanks the field instead of keeping
    // the text of an earlier font.
    if (_ui_font_get_info(font, &family, &style, &size) != 0)
        return {};
    const std::string name = family != nullptr ? family : "";
    const std::string words = _ui_spy_font_style_text(style);
    return name + ", " + words + ", " + _ui_spy_font_size_text(size);
}

// The attribute takes two arguments, the element count and then the array, so the pair must stay
// together in this order.
void set_array_ints(const char* device, const char* component, const char* attribute,
                    const std::vector<int32_t>& values)
{
    (void)ui_modify(device, component, _ui_spy_attr_id(attribute), static_cast<int32_t>(values.size()),
                    values.data());
}

// True for a path strictly below the area's root. With a root of "/A/B", the path "/A/B" fails
// because 4 is not greater than 4, while "/A/B/c" goes on to _ui_spy_path_in_root.
bool in_area_below_root(const std::string& path, int area)
{
    const std::string root = _ui_spy_root_path(area);
    return path.size() > root.size() && _ui_spy_path_in_root(path.c_str(), area) != 0;
}

} // namespace

std::u16string _ui_spy_wide(const std::string& text)
{
    // The first pass has no destination and just measures; the count leaves out the terminator.
    const size_t needed = btk_utf8_mbstowcs(nullptr, text.c_str(), 0);
    // Text that cannot be converted becomes an empty string, which is what the setters then show.
    if (needed == static_cast<size_t>(-1))
        return {};
    // One extra unit gives the second pass room for the terminator, and the resize drops it again:
    // three units need a buffer of four and end as a string of size three.
    std::u16string result(needed + 1, u'\0');
    (void)btk_utf8_mbstowcs(result.data(), text.c_str(), result.size());
    result.resize(needed);
    return result;
}

void _ui_spy_set_text(const char* device, const char* component, const char* attribute, const std::string& text)
{
    // The converted text needs a name of its own because ui_modify receives a bare pointer into
    // it.
    const std::u16string wide = _ui_spy_wide(text);
    (void)ui_modify(device, component, _ui_spy_attr_id(attribute), wide.c_str());
}

void _ui_spy_set_int(const char* device, const char* component, const char* attribute, int32_t value)
{
    (void)ui_modify(device, component, _ui_spy_attr_id(attribute), value);
}

// Passes the strings as bytes, without the conversion of _ui_spy_set_wide_texts. The pointers
// borrow from texts, which must stay unchanged until ui_modify returns.
void _ui_spy_set_texts(const char* device, const char* component, const char* attribute,
                       const std::vector<std::string>& texts)
{
    std::vector<const char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());
    (void)ui_modify(device, component, _ui_spy_attr_id(attribute), static_cast<int32_t>(pointers.size()),
                    pointers.data());
}

void _ui_spy_set_wide_texts(const char* device, const char* component, const char* attribute,
                            const std::vector<std::string>& texts)
{
    std::vector<std::u16string> wide;
    for (const std::string& text : texts)
        wide.push_back(_ui_spy_wide(text));
    // Pointers are collected in a second loop, once wide has stopped growing. Taken during the
    // first loop they could dangle, since growth moves the strings and a short string keeps its
    // characters inside the object.
    std::vector<const char16_t*> pointers;
    for (const std::u16string& text : wide)
        pointers.push_back(text.c_str());
    (void)ui_modify(device, component, _ui_spy_attr_id(attribute), static_cast<int32_t>(pointers.size()),
                    pointers.data());
}

void _ui_spy_show_colors(const char* device)
{
    _ui_spy_set_text(device, "color_visual", "Value", _ui_spy_format("%p", _ui_krn_color_get_driver_data()));
    _ui_spy_set_text(device, "color_colormap", "Value", _ui_spy_format("%p", _ui_krn_color_get_palette()));
    _ui_spy_set_int(device, "color_depth", "Integer", _ui_krn_color_get_depth());
    // Four parallel arrays: every colour that is kept appends one element to each, so that
    // position n means the same item in all of them.
    std::vector<std::string> names;
    std::vector<std::string> labels;
    std::vector<int32_t> foregrounds;
    std::vector<int32_t> backgrounds;
    for (int32_t color = 0; color <= kTransparent; ++color) {
        const char* name = _ui_spy_color_name(color);
        // Unnamed indexes are skipped, so an item's position can differ from its colour index; the
        // item's name carries the index instead. If 0, 1 and 3 are named, position 2 is called
        // "3".
        if (name == nullptr)
            continue;
        names.push_back(_ui_spy_format("%d", color));
        if (color == kTransparent) {
            labels.push_back(_ui_spy_format("%d\t- n/a -\t%s", color, name));
            // Placeholders keep the two colour arrays as long as the names and labels.
            foregrounds.push_back(SPY_NO_COLOR);
            backgrounds.push_back(SPY_NO_COLOR);
            continue;
        }
        uint32_t rgb = 0;
        (void)_ui_color_get_rgb(color, &rgb);
        // Red sits in the lowest byte and blue in the third: 0xFF8000 splits into red 0, green 128
        // and blue 255.
        const int32_t red = static_cast<int32_t>(rgb & 0xFF);
        const int32_t green = static_cast<int32_t>((rgb >> 8) & 0xFF);
        const int32_t blue = static_cast<int32_t>((rgb >> 16) & 0xFF);
        labels.push_back(_ui_spy_format("%d\t(%d, %d, %d)\t%s", color, red, green, blue, name));
        // Dark colours carry white text, light ones black.
        foregrounds.push_back(299 * red + 587 * green + 114 * blue < 129000 ? 15 : 0);
        // The background is the table index, not the RGB value. The weights of the brightness sum
        // above add up to 1000, so grey 128 gives 128000 and white text, while grey 129 gives
        // 129000 and black.
        backgrounds.push_back(color);
    }
    _ui_spy_set_texts(device, "color_colors", "Names", names);
    _ui_spy_set_wide_texts(device, "color_colors", "Labels", labels);
    set_array_ints(device, "color_colors", "ItemForegroundColors", foregrounds);
    set_array_ints(device, "color_colors", "ItemBackgroundColors", backgrounds);
    // Groups are given by item name, using the same decimal strings as names, so skipped indexes
    // do not shift them.
    _ui_spy_set_texts(device, "color_colors", "GroupItems", {"0", "16", "128", "255"});
}

void _ui_spy_show_default_fonts(const char* device)
{
    // Pairs each text field of the page with the role whose font it shows; another role needs one
    // more row here and a component of that name.
    static const struct {
        const char* field;
        int32_t role;
    } kFields[] = {
        {"font_default", UI_FONT_ROLE_DEFAULT}, {"font_menu", UI_FONT_ROLE_MENU},
        {"font_desktop", UI_FONT_ROLE_DESKTOP}, {"font_help", UI_FONT_ROLE_POPUPHELP},
        {"font_message", UI_FONT_ROLE_MESSAGE}, {"font_titlebar", UI_FONT_ROLE_TITLEBAR},
        {"font_fixed", UI_FONT_ROLE_FIXED},
    };
    for (const auto& field : kFields)
        _ui_spy_set_text(device, field.field, "Value", font_text(_ui_krn_logical_font(field.role)));
}

void _ui_spy_show_font(const char* device, db_handle font)
{
    db_handle family = DB_HANDLE_ERROR;
    int32_t style = 0;
    double size = 0;
    // Returning before the first setter means that a failed lookup changes none of the fields.
    if (_ui_krn_font_entry_info(font, &family, &style, &size, nullptr) != 0)
        return;
    // May be null: the text field then gets an empty string, and _ui_spy_draw_font_sample makes
    // the same replacement for the raw pointer it is handed below.
    const char* name = db_key_name(family);
    _ui_spy_set_text(device, "font_name", "Value", name != nullptr ? name : "");
    const std::string words = _ui_spy_font_style_text(style);
    _ui_spy_set_text(device, "font_style", "Value", words.empty() ? "- n/a -" : words);
    _ui_spy_set_text(device, "font_size", "Value", _ui_spy_font_size_text(size));
    // The encoding is derived from the same style value as the style words, not from a separate
    // property of the entry.
    const std::string encoding = _ui_spy_encoding_name(style);
    _ui_spy_set_text(device, "font_encoding", "Value", encoding.empty() ? "Unknown" : encoding);
    (void)_ui_spy_draw_font_sample(device, "font_sample", name, style, size);
}

void _ui_spy_show_image(const char* device, db_handle image)
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    // A negative value stands for no hotspot. Otherwise the position is unpacked with the width:
    // 100 in an image 32 wide is x 100 % 32 = 4 and y 100 / 32 = 3. The width is tested first
    // because a zero width would divide by zero.
    int32_t hot_spot = -1;
    const char* name = imgstore::_ui_image_db_get_name(image);
    (void)imgstore::_ui_image_db_get_geometry(image, &width, &height, &depth, &hot_spot, nullptr);
    _ui_spy_set_text(device, "image_name", "Value", name != nullptr ? name : "");
    _ui_spy_set_text(device, "image_size", "Value", _ui_spy_format("%dx%d", width, height));
    std::string format;
    switch (depth) {
    case 1: format = "Monochrome"; break;
    case 2: format = "Greyscale"; break;
    case 3: format = "EGA"; break;
    case 4: format = "Basic"; break;
    case 8: format = "Windows"; break;
    case 24: format = "TrueColor"; break;
    case 32: format = "FullColor"; break;
    // A depth without a name of its own is shown as a number, so 16 reads "16 bits".
    default: format = _ui_spy_format("%d bits", depth); break;
    }
    _ui_spy_set_text(device, "image_format", "Value", format);
    // The record keeps the hotspot as y * width + x.
    _ui_spy_set_text(device, "image_hotspot", "Value",
                     hot_spot < 0 || width <= 0 ? std::string("- n/a -")
                                                : _ui_spy_format("(%d, %d)", hot_spot % width, hot_spot / width));
    (void)_ui_spy_draw_image_in_box(device, "image_sample", name);
}

// Shows the metrics, colours and font of a part, then pushes an Update action to the sample box
// instead of drawing into it here. The sample takes its key from the tool's current key, so that
// one has to be set before this page is filled.
void _ui_spy_show_style_part(const char* device, db_handle key)
{
    int32_t style = -1;
    int32_t part = -1;
    int32_t state = -1;
    // A key that names a style but no part has nothing to show here. The state may still be -1,
    // and is passed on as it is.
    if (_ui_spy_style_key_info(key, &style, &part, &state) != 0 || part < 0)
        return;
    ui_style_margins sizing{};
    ui_style_margins content{};
    ui_point offset{};
    ui_size size{};
    (void)_ui_style_get_sizing_margins(style, part, &sizing);
    (void)_ui_style_get_content_margins(style, part, &content);
    (void)_ui_style_get_content_offset(style, part, state, &offset);
    (void)_ui_style_get_size(style, part, &size);
    _ui_spy_set_text(device, "style_sizing_margins", "Label",
                     _ui_spy_format("%d, %d, %d, %d", sizing.left, sizing.top, sizing.right, sizing.bottom));
    _ui_spy_set_text(device, "style_content_margins", "Label",
                     _ui_spy_format("%d, %d, %d, %d", content.left, content.top, content.right, content.bottom));
    _ui_spy_set_text(device, "style_content_offset", "Label", _ui_spy_format("%d, %d", offset.x, offset.y));
    _ui_spy_set_text(device, "style_size", "Label", _ui_spy_format("%dx%d", size.width, size.height));
    // The duration needs a state to come from: state 0, or state 1 when the shown state is itself
    // 0. State 3 therefore reports the change from 0 to 3, and state 0 the change from 1 to 0.
    _ui_spy_set_text(
        device, "style_transition_duration", "Label",
        _ui_spy_format("%dms", _ui_style_get_transition_duration(style, part, state == 0 ? 1 : 0, part, state)));
    const int32_t text_color = _ui_style_get_text_color(style, part, state);
    const int32_t background = _ui_style_get_background_color(style, part, state);
    const auto color_text = [](int32_t color) {
        // The marker for no colour is caught before the name lookup; a missing or empty name also
        // ends as "- n/a -".
        const char* name = color == SPY_NO_COLOR ? nullptr : _ui_spy_color_name(color);
        return std::string(name != nullptr && name[0] != '\0' ? name : "- n/a -");
    };
    _ui_spy_set_text(device, "style_text_color", "Label", color_text(text_color));
    _ui_spy_set_text(device, "style_background_color", "Label", color_text(background));
    // Both labels get both colours, so each one is a sample of the text on its background. An
    // unset text colour falls back to the window text colour, an unset background to transparent.
    for (const char* label : {"style_text_color", "style_background_color"}) {
        _ui_spy_set_int(device, label, "ForegroundColor", text_color != SPY_NO_COLOR ? text_color : kWindowText);
        _ui_spy_set_int(device, label, "BackgroundColor", background != SPY_NO_COLOR ? background : kTransparent);
    }
    const ui_font font = _ui_style_get_font(style, part, _ui_krn_logical_font(UI_FONT_ROLE_DEFAULT));
    _ui_spy_set_text(device, "style_font", "Label", font_text(font));
    const char* family = nullptr;
    int32_t flags = 0;
    double points = 0;
    // The label is also drawn in the part's font. The name goes as a pointer and the size by
    // address, so both locals must live until ui_modify returns.
    if (_ui_font_get_info(font, &family, &flags, &points) == 0) {
        const std::string name = family != nullptr ? family : "";
        (void)ui_modify(device, "style_font", _ui_spy_attr_id("FontName"), name.c_str(), _ui_spy_attr_id("FontStyle"),
                        flags, _ui_spy_attr_id("FontSize"), &points);
    }
    (void)ui_push_action(device, "style_sample", UI_ACTION_UPDATE);
}

void _ui_spy_show_properties(const char* device, const char* path, const char* item)
{
    if (device == nullptr || path == nullptr)
        return;
    const std::string where(path);
    const db_handle key = _ui_spy_live_key(path);
    // Replaced just in branches that also fill the page they name. A dead key, an area's root
    // where an entry is needed, or an unlisted area leaves it unchanged.
    const char* page = "no_prop";
    if (key != DB_HANDLE_ERROR) {
        switch (const int area = _ui_spy_path_kind(path); area) {
        case 2:
        case 9:
        case 10:
        case 11:
            // The area's own key lists components; those below are one.
            if (in_area_below_root(where, area)) {
                page = "component_prop";
                _ui_spy_show_component(device, key, item);
                if (area == 10)
                    _ui_spy_update_component(key);
            }
            break;
        case 5:
            page = "font_class_prop";
            _ui_spy_show_default_fonts(device);
            break;
        case 7:
            if (in_area_below_root(where, 7)) {
                page = "image_prop";
                _ui_spy_show_image(device, key);
            }
            break;
        case 8: {
            int32_t kind = 0;
            // The tests run left to right: the area's root is turned away before its value is
            // read, and a key whose value is missing or zero gets no style page.
            if (in_area_below_root(where, 8) && _ui_spy_read_int(key, 0, &kind) && kind != 0) {
                page = "style_prop";
                _ui_spy_show_style_part(device, key);
            }
            break;
        }
        case 12:
            page = "color_prop";
            _ui_spy_show_colors(device);
            break;
        case 14:
            // A key that still has subkeys is treated as a grouping level; a leaf below the root
            // is taken as a font entry.
            if (in_area_below_root(where, 14) && db_subkey_count(key) == 0) {
                page = "font_prop";
                _ui_spy_show_font(device, key);
            }
            break;
        default:
            break;
        }
    }
    (void)ui_modify(device, "properties", _ui_spy_attr_id("_SelectedName"), page);
    // Later displays of the same component read the copy taken now.
    _ui_spy_cache_set(std::string(page) == "component_prop" ? key : DB_HANDLE_ERROR);
}
