// The global operations on colours, colour schemes, fonts, images and the
// data of a drag: their argument checks, then the colour manager, the font
// layer, the image store or drag and drop through their tables.
#include <cstddef>
#include <cstdint>

#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_global_args.h"

namespace {

// A colour value with this bit set already holds its RGB; without it the colour manager has to
// look the value up.
constexpr uint32_t RGB_FLAG = 0x01000000u;
constexpr int32_t CAPTURE_DEPTH = 32;

bool blank_name(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// A value that carries RGB_FLAG is stored unchanged, flag included: 0x01FF8000 comes back as
// 0x01FF8000. A value such as 5 lacks the bit and is looked up in the colour manager. When that
// fails the output is left as it was.
int color_rgb(krn_global_args& in)
{
    const int32_t color = in.integer();
    auto* out = in.pointer<int32_t>();
    if (out == nullptr)
        return -1;
    if ((static_cast<uint32_t>(color) & RGB_FLAG) != 0) {
        *out = color;
        return 0;
    }
    uint32_t rgb = 0;
    if (_ui_krn_color_get_rgb(color, &rgb) != 0)
        return -1;
    *out = static_cast<int32_t>(rgb);
    return 0;
}

// Only the output pointer is checked; the name goes on as given, null included. The flags come
// back through the output while the status stays 0.
int scheme_flags(krn_global_args& in)
{
    const char* name = in.text();
    auto* out = in.pointer<int32_t>();
    if (out == nullptr)
        return -1;
    *out = _ui_krn_color_scheme_flags(name);
    return 0;
}

// The parser takes the address of the local text pointer, so any advance it makes ends here: the
// caller gets the status and the scheme record, not the place where parsing stopped.
int parse_scheme(krn_global_args& in)
{
    const char* text = in.text();
    auto* scheme = in.pointer<ui_color_scheme>();
    return _ui_krn_color_parse_scheme(&text, scheme);
}

int color_modified(krn_global_args& in)
{
    const int32_t index = in.integer();
    auto* out = in.pointer<int32_t>();
    if (out == nullptr)
        return -1;
    *out = _ui_krn_color_is_modified(index);
    return 0;
}

int temp_scheme(krn_global_args& in)
{
    const char* name = in.text();
    const int32_t on = in.integer();
    if (name == nullptr)
        return krn_global_refuse("%s: NULL color scheme name specified", "UI_global_set_temp_color_scheme_Op");
    // An unknown scheme changes nothing and is answered as the failure it is.
    return _ui_krn_gfx_set_temp_color_scheme(name, on) == 0 ? 0 : -1;
}

// The font operations that take one family or file name: null or empty
// fails before the font layer is asked.
int font_name(krn_global_args& in, int (*call)(const char* name))
{
    const char* name = in.text();
    return blank_name(name) ? -1 : call(name);
}

int parse_image(krn_global_args& in)
{
    const char* text = in.text();
    const char* name = in.text();
    auto* info = in.pointer<ui_image_info>();
    // The parser gets a copy of the pointer that it may move, so text still points at the start
    // for the message below.
    const char* cursor = text;
    if (_ui_krn_image_parse_bif_string(name, &cursor, info) == 0)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "Could not parse image \"%s\"", text != nullptr ? text : "");
    return -1;
}

int capture_image(krn_global_args& in)
{
    void* source = in.pointer<void>();
    auto* info = in.pointer<ui_image_info>();
    if (source == nullptr || info == nullptr)
        return -1;
    // The depth is set before the capture and replaces what the caller had; the rest of the record
    // goes in as the caller filled it. It stays changed even when the capture fails.
    info->depth = CAPTURE_DEPTH;
    return _ui_krn_image_capture(source, 0, info);
}

// The data of the current drag, in the shapes its type hands out: a new
// wide text; an image record with new pixels; a count and a new array of
// new names; new copies of the device's and the component's names.
int get_drag_data(krn_global_args& in)
{
    // The drag type decides how many arguments are read and of what kind, so it is asked for
    // before any read. A caller has to pass outputs that fit the current type: two pointers for
    // files or a component, one for text or an image. With any other type nothing is read and the
    // answer is -1.
    switch (_ui_dnd_get_type()) {
    case UI_DND_TEXT:
        return _ui_krn_dnd_get_data(in.pointer<char16_t*>());
    case UI_DND_IMAGE:
        return _ui_krn_dnd_get_data(in.pointer<ui_image_info>());
    case UI_DND_FILES: {
        auto* count = in.pointer<int32_t>();
        auto* names = in.pointer<char**>();
        // Both outputs are checked before the data is fetched, since the new array would otherwise
        // have no one to take it over.
        if (count == nullptr || names == nullptr)
            return -1;
        ui_dnd_file_list list{};
        if (_ui_krn_dnd_get_data(&list) != 0)
            return -1;
        *count = list.count;
        *names = list.names;
        return 0;
    }
    case UI_DND_COMPONENT: {
        auto* device = in.pointer<char*>();
        auto* component = in.pointer<char*>();
        if (device == nullptr || component == nullptr)
            return -1;
        ui_dnd_component_names names{};
        if (_ui_krn_dnd_get_data(&names) != 0)
            return -1;
        *device = names.device;
        *component = names.component;
        return 0;
    }
    default:
        return -1;
    }
}

// Replaces the drag data with data of the current drag type, read in the
// order the type takes it.
int set_drag_data(krn_global_args& in)
{
    // The type is kept in a local so that the choice of arguments and the type passed along with
    // them come from the same answer.
    const int32_t type = _ui_dnd_get_type();
    switch (type) {
    case UI_DND_TEXT:
        return _ui_dnd_set_data(type, in.pointer<const char16_t>());
    case UI_DND_IMAGE:
        return _ui_dnd_set_data(type, in.pointer<const ui_image_info>());
    case UI_DND_FILES: {
        // The record is built on the stack from three arguments in the order count, names,
        // make_absolute. It is gone when this function returns.
        ui_dnd_files files{};
        files.count = in.integer();
        files.names = in.pointer<const char* const>();
        files.make_absolute = in.integer();
        return _ui_dnd_set_data(type, &files);
    }
    case UI_DND_COMPONENT: {
        ui_dnd_component_name name{};
        name.device = in.text();
        name.component = in.text();
        return _ui_dnd_set_data(type, &name);
    }
    default:
        return -1;
    }
}

int drag_point(krn_global_args& in, int (*get)(ui_point* position), const char* name)
{
    auto* out = in.pointer<ui_point>();
    if (out == nullptr)
        return krn_global_refuse("%s: NULL position specified", name);
    return get(out);
}

// Unlike in drag_point, the getter here returns the number itself and has no status, so the answer
// is 0 once the output is given. The format must hold one %s for the name; the two callers differ
// in its wording, integer or key.
int drag_number(krn_global_args& in, int32_t (*get)(), const char* format, const char* name)
{
    auto* out = in.pointer<int32_t>();
    if (out == nullptr)
        return krn_global_refuse(format, name);
    *out = get();
    return 0;
}

// The default branch serves 6055 alone because krn_global_graphics_operation passes on just the
// ids it lists for this function. An id added there without a case here would run temp_scheme. The
// font, image and drag switches below rest on the same rule.
int colour_operation(int32_t operation, krn_global_args& in)
{
    switch (operation) {
    case 6017: {
        // The index is read in its own statement because C++ does not fix the order in which call
        // arguments are evaluated. With both reads inside the call, the index and the colour could
        // trade places; a single read left in the call has no such problem.
        const int32_t index = in.integer();
        return _ui_krn_color_set_user(index, static_cast<uint32_t>(in.integer()));
    }
    case 6018:
        return color_rgb(in);
    case 6019: {
        const int32_t index = in.integer();
        return _ui_krn_color_set_alias(index, in.integer());
    }
    case 6020:
        return _ui_krn_color_reset(in.integer());
    case 6021:
        return _ui_krn_color_get_scheme_colors(in.pointer<ui_color_scheme>());
    case 6022:
        return _ui_krn_color_add_scheme_record(in.pointer<const ui_color_scheme>());
    case 6023:
        return _ui_krn_color_delete_scheme_named(in.text());
    case 6024:
        return scheme_flags(in);
    case 6025:
        return parse_scheme(in);
    case 6026: {
        const auto* scheme = in.pointer<const ui_color_scheme>();
        return _ui_krn_color_write_scheme(scheme, in.pointer<char*>());
    }
    case 6035:
        return color_modified(in);
    default: // 6055
        return temp_scheme(in);
    }
}

int font_operation(int32_t operation, krn_global_args& in)
{
    switch (operation) {
    case 6027: {
        // This argument has to be read even though its name says it is unused: it is passed on,
        // and skipping it would make in.real() take the wrong slot.
        const int32_t unused = in.integer();
        const double size = in.real();
        auto* count = in.pointer<int32_t>();
        return _ui_krn_font_list_families(unused, size, count, in.pointer<char**>());
    }
    case 6028: {
        const char* family = in.text();
        const double size = in.real();
        auto* count = in.pointer<int32_t>();
        return _ui_krn_font_list_styles(family, size, count, in.pointer<int32_t*>());
    }
    case 6029: {
        const char* family = in.text();
        const int32_t style = in.integer();
        auto* count = in.pointer<int32_t>();
        return _ui_krn_font_list_sizes(family, style, count, in.pointer<double*>());
    }
    case 6091:
        return font_name(in, _ui_krn_font_add_fallback);
    case 6092:
        return font_name(in, _ui_krn_font_remove_fallback);
    case 6093:
        return font_name(in, _ui_krn_font_add_private_file);
    default: { // 6094
        const char* name = in.text();
        const void* image = in.pointer<const void>();
        return _ui_krn_font_add_private(name, image, in.integer());
    }
    }
}

int image_operation(int32_t operation, krn_global_args& in)
{
    switch (operation) {
    case 6030:
    case 6031: {
        const char* name = in.text();
        auto* info = in.pointer<ui_image_info>();
        const auto* rect = in.pointer<const ui_rect>();
        return operation == 6030 ? _ui_krn_image_get_info(name, info, rect) : _ui_krn_image_set_info(name, info, rect);
    }
    case 6032:
        return _ui_krn_image_remove_named(in.text());
    case 6033:
        return parse_image(in);
    case 6034: {
        const char* name = in.text();
        const auto* info = in.pointer<const ui_image_info>();
        return _ui_krn_image_write_bif(name, info, in.pointer<char*>());
    }
    case 6046: {
        const char* name = in.text();
        const auto* data = in.pointer<const uint8_t>();
        const int32_t size = in.integer();
        auto* info = in.pointer<ui_image_info>();
        // A negative size is refused before the cast: -1 as size_t would become the largest value
        // the type can hold. A size of 0 passes and is left to the decoder.
        return size < 0 ? -1 : _ui_img_decode_data(name, data, static_cast<size_t>(size), info);
    }
    case 6069:
        return capture_image(in);
    default: { // 6071
        const char* name = in.text();
        const auto* info = in.pointer<const ui_image_info>();
        auto* data = in.pointer<uint8_t*>();
        return _ui_img_write_data(name, info, data, in.pointer<size_t>());
    }
    }
}

int drag_operation(int32_t operation, krn_global_args& in)
{
    switch (operation) {
    case 6040:
        return get_drag_data(in);
    case 6068:
        return set_drag_data(in);
    case 6041:
        return drag_point(in, _ui_krn_dnd_get_pointer_pos, "UI_get_drag_drop_position_Op");
    case 6042:
        return drag_number(in, _ui_krn_dnd_get_drop_zone, "%s: NULL integer specified", "UI_get_drag_drop_corner_Op");
    case 6043:
        return drag_point(in, _ui_krn_dnd_get_target_pos, "UI_get_drag_drop_origin_Op");
    default: // 6044
        return drag_number(in, _ui_krn_dnd_get_modifiers, "%s: NULL key specified", "UI_get_drag_drop_key_Op");
    }
}

} // namespace

// Returns whether the id belongs to this group, not whether the operation worked: a failed one
// still gives true, with -1 in *result. For a foreign id *result is left alone, so the caller can
// try the next group. Each id must be listed here and handled in the function it is sent to.
bool krn_global_graphics_operation(int32_t operation, krn_global_args& in, int* result)
{
    switch (operation) {
    case 6017:
    case 6018:
    case 6019:
    case 6020:
    case 6021:
    case 6022:
    case 6023:
    case 6024:
    case 6025:
    case 6026:
    case 6035:
    case 6055:
        *result = colour_operation(operation, in);
        return true;
    case 6027:
    case 6028:
    case 6029:
    case 6091:
    case 6092:
    case 6093:
    case 6094:
        *result = font_operation(operation, in);
        return true;
    case 6030:
    case 6031:
    case 6032:
    case 6033:
    case 6034:
    case 6046:
    case 6069:
    case 6071:
        *result = image_operation(operation, in);
        return true;
    case 6040:
    case 6041:
    case 6042:
    case 6043:
    case 6044:
    case 6068:
        *result = drag_operation(operation, in);
        return true;
    default:
        return false;
    }
}
