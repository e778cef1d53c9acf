// This module implements the drag state and its data. The state is one
// record for the process; emptying the data frees what the record owns, so
// every store starts from nothing and a failed store leaves type 0.
#include "ui/platform/plat_drag.h"

#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_clip.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

using uiplat::DragShown;

// Holds the one record s_drag, through which the drag machine and the component accessors share
// the data, the handles, the positions and the cursor names. Storing data runs empty_data first; a
// store helper then copies the caller's value and sets the type after it, so the type tells which
// of text, image, files or dragged is meant. Reading switches on that type and hands out new
// copies. The cursor names and the other handles are kept apart from the data and survive its
// emptying. Lower layers come in by the query table filled at the end.
constexpr const char* ARROW_CURSOR = "UI arrow cursor image";
constexpr const char* ILLEGAL_CURSOR = "UI illegal cursor image";
constexpr size_t RESOLVED_NAME_SIZE = 1024;
constexpr int32_t OP_GET_COMP_DEP_INFO = 2092;

uiplat::DragState s_drag;

using uiplat::dnd_int_attr;
using uiplat::dnd_live;

char* copy_text(const char* text)
{
    return cstr_dup(text != nullptr ? text : "");
}

// A depth below 24 takes one byte a pixel, any other four: 10 x 4 gives 40 bytes at depth 8 and
// 160 at depth 24. The cast comes first so that the product is formed in 64 bits.
int64_t drag_pixel_bytes(const ui_image_info& image)
{
    return static_cast<int64_t>(image.width) * image.height * (image.depth < 24 ? 1 : 4);
}

// Leaves source, target, drag_component, positions and cursors alone. Each freed pointer is
// cleared too, since the next store comes through here again and would free it twice.
void empty_data()
{
    freemem(s_drag.text);
    s_drag.text = nullptr;
    for (int32_t i = 0; i < s_drag.file_count; ++i)
        freemem(s_drag.files[i]);
    freemem(s_drag.files);
    s_drag.files = nullptr;
    s_drag.file_count = 0;
    freemem(s_drag.image.pixels);
    s_drag.image = ui_image_info{0, 0, 0, 0, -1, -1, nullptr};
    s_drag.dragged = DB_HANDLE_ERROR;
    s_drag.type = 0;
}

// The name made absolute: the resolved directory followed by the name part
// (a directory keeps none); as given when it does not resolve or the
// result does not fit.
char* resolved_name(const char* name)
{
    dka* file = dka_new_file_from_path(name);
    char full[RESOLVED_NAME_SIZE] = {};
    const bool resolved = file != nullptr && dka_make_full(file) == 0 && dka_get_full_name_str(file, full) == 0;
    (void)dka_dispose(&file);
    return copy_text(resolved ? full : name);
}

// An empty list is no error: it returns 0 and leaves type 0, so a caller who must know whether
// files were stored reads the type.
int store_files(const ui_dnd_files* files)
{
    if (files == nullptr || files->count <= 0 || files->names == nullptr)
        return 0;
    s_drag.files = static_cast<char**>(getmem(static_cast<size_t>(files->count) * sizeof(char*)));
    if (s_drag.files == nullptr)
        return -1;
    for (int32_t i = 0; i < files->count; ++i) {
        const char* name = files->names[i] != nullptr ? files->names[i] : "";
        s_drag.files[i] = files->make_absolute != 0 && name[0] != 0 ? resolved_name(name) : copy_text(name);
        // Raised entry by entry, so file_count covers just the slots already filled and empty_data
        // meets no unset pointer.
        s_drag.file_count = i + 1;
    }
    s_drag.type = UI_DND_FILES;
    return 0;
}

int store_image(const ui_image_info* image)
{
    if (_ui_clipboard_image_complete(image) == 0)
        return 0;
    const auto bytes = static_cast<size_t>(drag_pixel_bytes(*image));
    auto* pixels = static_cast<uint8_t*>(getmem(bytes));
    if (pixels == nullptr)
        return -1;
    std::memcpy(pixels, image->pixels, bytes);
    s_drag.image = *image;
    // The struct copy brought the caller's pointer along; the record must hold its own pixels,
    // because empty_data frees them.
    s_drag.image.pixels = pixels;
    s_drag.type = UI_DND_IMAGE;
    return 0;
}

// Stores a cursor name: a cursor image's, else the fallback. Whether it
// changed.
bool set_cursor(char** slot, const char* name, const char* fallback)
{
    const char* chosen = name != nullptr && _ui_image_get_cursor_by_name(name) != nullptr ? name : fallback;
    // Also catches a name that is the stored string itself, which would be freed below before it
    // was copied.
    if (*slot != nullptr && std::strcmp(*slot, chosen) == 0)
        return false;
    freemem(*slot);
    *slot = copy_text(chosen);
    return true;
}

// The dialog of the component takes dropped files on its window.
int register_file_drops_of(db_handle component)
{
    const db_handle dialog = dnd_live(component) ? _ui_krn_get_device(component) : DB_HANDLE_ERROR;
    if (!dnd_live(dialog))
        return -1;
    void* native = nullptr;
    // The operation gets the address of native as a number and writes the window there; one that
    // succeeds without writing leaves null and counts as failed.
    ui_attr_slot arguments[] = {static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(&native)), 0, 0};
    if (_ui_krn_class_do_operation(dialog, OP_GET_COMP_DEP_INFO, arguments) != 0 || native == nullptr)
        return -1;
    return uiplat::_ui_dnd_register_file_drops(static_cast<PlatHwnd>(native));
}

db_handle source_query()
{
    return uiplat::_ui_dnd_get_source();
}
db_handle drag_component_query()
{
    return uiplat::_ui_dnd_get_drag_component();
}
db_handle target_query()
{
    return uiplat::_ui_dnd_get_target();
}
int32_t type_query()
{
    return uiplat::_ui_dnd_get_type();
}

} // namespace

namespace uiplat {

// Writes through this reference bypass empty_data: code that sets dragged or type itself must
// empty the data first, as start_drag does with _ui_dnd_set_type(0).
DragState& dnd_state()
{
    return s_drag;
}

bool dnd_live(db_handle component)
{
    return component != DB_HANDLE_ERROR && db_is_key_handle(component) == 1;
}

// The fallback stands in for an absent attribute only; a stored 0 comes back as 0.
int32_t dnd_int_attr(db_handle component, int32_t attribute, int32_t fallback)
{
    return _ui_krn_has_attr(component, attribute) == 1 ? _ui_attr_retrieve_int(component, attribute) : fallback;
}

db_handle _ui_dnd_get_source()
{
    return s_drag.source;
}

db_handle _ui_dnd_get_drag_component()
{
    return s_drag.drag_component;
}

db_handle _ui_dnd_get_target()
{
    return s_drag.target;
}

int32_t _ui_dnd_get_type()
{
    return s_drag.type;
}

int _ui_dnd_set_type(int32_t type)
{
    // Refused before the emptying, so the present data stays. Other numbers are stored unchecked,
    // without data to go with them.
    if (type == UI_DND_FILE_DROPS)
        return -1;
    empty_data();
    s_drag.type = type;
    return 0;
}

// The value must not point into the record, because each known type empties the data before
// reading it. An unknown type returns -1 with the old data intact.
int _ui_dnd_set_data(int32_t type, const void* value)
{
    switch (type) {
    case UI_DND_TEXT: {
        empty_data();
        const auto* text = static_cast<const char16_t*>(value);
        s_drag.text = wcstr_dup(text != nullptr ? text : u"");
        if (s_drag.text == nullptr)
            return -1;
        s_drag.type = UI_DND_TEXT;
        return 0;
    }
    case UI_DND_IMAGE:
        empty_data();
        return store_image(static_cast<const ui_image_info*>(value));
    case UI_DND_FILES:
        empty_data();
        return store_files(static_cast<const ui_dnd_files*>(value));
    case UI_DND_COMPONENT: {
        empty_data();
        const auto* name = static_cast<const ui_dnd_component_name*>(value);
        // With a missing name dragged stays DB_HANDLE_ERROR, yet the type still becomes component.
        // drag_component is not changed here.
        if (name != nullptr && name->device != nullptr && name->component != nullptr)
            s_drag.dragged = _ui_krn_mgr_find_component(name->device, name->component);
        s_drag.type = UI_DND_COMPONENT;
        return 0;
    }
    case UI_DND_FILE_DROPS:
        empty_data();
        return register_file_drops_of(static_cast<db_handle>(reinterpret_cast<uintptr_t>(value)));
    default:
        return -1;
    }
}

// What out must point to depends on the current type, so a caller reads _ui_dnd_get_type first and
// passes the matching structure.
int _ui_dnd_get_data(void* out)
{
    if (out == nullptr)
        return -1;
    switch (s_drag.type) {
    case UI_DND_TEXT: {
        char16_t* copy = wcstr_dup(s_drag.text != nullptr ? s_drag.text : u"");
        if (copy == nullptr)
            return -1;
        *static_cast<char16_t**>(out) = copy;
        return 0;
    }
    case UI_DND_IMAGE: {
        auto* image = static_cast<ui_image_info*>(out);
        *image = s_drag.image;
        // Until replaced, the copied struct points at the record's own pixels; a failed allocation
        // overwrites that pointer with null, so the caller is not left holding memory the record
        // owns.
        if (s_drag.image.pixels != nullptr) {
            const auto bytes = static_cast<size_t>(drag_pixel_bytes(s_drag.image));
            image->pixels = static_cast<uint8_t*>(getmem(bytes));
            if (image->pixels == nullptr)
                return -1;
            std::memcpy(image->pixels, s_drag.image.pixels, bytes);
        }
        return 0;
    }
    case UI_DND_FILES: {
        auto* list = static_cast<ui_dnd_file_list*>(out);
        list->count = 0;
        list->names = static_cast<char**>(getmem(static_cast<size_t>(s_drag.file_count) * sizeof(char*)));
        if (list->names == nullptr)
            return -1;
        for (int32_t i = 0; i < s_drag.file_count; ++i) {
            list->names[i] = copy_text(s_drag.files[i]);
            list->count = i + 1;
        }
        return 0;
    }
    case UI_DND_COMPONENT: {
        auto* names = static_cast<ui_dnd_component_names*>(out);
        // A dragged component that is gone gives two empty strings and still 0, as copy_text turns
        // null into an empty text.
        const bool known = dnd_live(s_drag.dragged);
        const db_handle device = known ? _ui_krn_get_device(s_drag.dragged) : DB_HANDLE_ERROR;
        const char* device_name = dnd_live(device) ? db_key_name(device) : nullptr;
        const char* component_name = known ? db_key_name(s_drag.dragged) : nullptr;
        names->device = copy_text(device_name);
        names->component = copy_text(component_name);
        return 0;
    }
    default:
        return -1;
    }
}

// dragged belongs to the data and goes with the next emptying; drag_component outlives it until it
// is set again.
int _ui_dnd_set_drag_component(db_handle component)
{
    empty_data();
    if (dnd_live(component)) {
        s_drag.type = UI_DND_COMPONENT;
        s_drag.dragged = component;
        s_drag.drag_component = component;
    } else {
        s_drag.drag_component = DB_HANDLE_ERROR;
    }
    return 0;
}

int32_t _ui_dnd_get_drop_zone()
{
    return s_drag.drop_zone;
}

void _ui_dnd_set_drop_zone(int32_t zone)
{
    s_drag.drop_zone = zone;
}

int32_t _ui_dnd_get_modifiers()
{
    return s_drag.modifiers;
}

void _ui_dnd_set_modifiers(int32_t modifiers)
{
    s_drag.modifiers = modifiers;
}

int _ui_dnd_get_pointer_pos(ui_point* position)
{
    if (position == nullptr)
        return -1;
    *position = s_drag.pointer;
    return 0;
}

void _ui_dnd_set_pointer_pos(ui_point position)
{
    s_drag.pointer = position;
}

int _ui_dnd_get_target_pos(ui_point* position)
{
    if (position == nullptr)
        return -1;
    *position = s_drag.target_position;
    return 0;
}

void _ui_dnd_set_target_pos(ui_point position)
{
    s_drag.target_position = position;
}

int32_t _ui_dnd_zone_of(ui_point point, int32_t width, int32_t height)
{
    // In a 100 x 60 target, (20, 10) gives 1, (70, 10) gives 1 + 2 = 3, (20, 40) gives 1 + 6 = 7
    // and (70, 40) gives 9. A point on the middle line counts to the right or bottom, and a target
    // of size 0 gives 9 at (0, 0).
    return 1 + (point.x >= width / 2 ? 2 : 0) + (point.y >= height / 2 ? 6 : 0);
}

int _ui_dnd_accepts_drag(db_handle component)
{
    // Types are bits: ValidDropTypes 5 takes text (1) and files (4) but not an image (2). An
    // absent attribute reads as 0 and accepts nothing.
    return s_drag.type != 0 && dnd_live(component) &&
                   (dnd_int_attr(component, uiplat::DND_ATTR_VALID_DROP_TYPES, 0) & s_drag.type) != 0
               ? 1
               : 0;
}

int _ui_dnd_is_drop_site(db_handle component)
{
    return dnd_live(component) && dnd_int_attr(component, uiplat::DND_ATTR_VALID_DROP_SITE, 1) != 0 ? 1 : 0;
}

int _ui_dnd_set_drag_cursor(const char* name)
{
    // The display is touched only when the stored name changed and this cursor is the one on show;
    // otherwise the name waits for the next _ui_dnd_show_cursor.
    if (set_cursor(&s_drag.drag_cursor, name, ARROW_CURSOR) && s_drag.shown == DragShown::DRAG)
        _ui_dnd_show_cursor(DragShown::DRAG);
    return 0;
}

int _ui_dnd_set_illegal_cursor(const char* name)
{
    if (set_cursor(&s_drag.illegal_cursor, name, ILLEGAL_CURSOR) && s_drag.shown == DragShown::ILLEGAL)
        _ui_dnd_show_cursor(DragShown::ILLEGAL);
    return 0;
}

// Null slots make the next set_cursor store anew, and shown is reset with them, so
// _ui_dnd_cursor_name falls back to the arrow.
void _ui_dnd_forget_cursors()
{
    freemem(s_drag.drag_cursor);
    s_drag.drag_cursor = nullptr;
    freemem(s_drag.illegal_cursor);
    s_drag.illegal_cursor = nullptr;
    s_drag.shown = DragShown::NONE;
}

const char* _ui_dnd_cursor_name()
{
    const char* shown = s_drag.shown == DragShown::DRAG      ? s_drag.drag_cursor
                        : s_drag.shown == DragShown::ILLEGAL ? s_drag.illegal_cursor
                                                         : nullptr;
    return shown != nullptr ? shown : ARROW_CURSOR;
}

// The table must not be null, and only its dnd_ slots are written. Zone, modifiers and positions
// are offered for reading; their setters get no slot.
void _ui_dnd_fill_queries(ui_plat_queries* queries)
{
    queries->dnd_get_source = source_query;
    queries->dnd_get_drag_component = drag_component_query;
    queries->dnd_get_target = target_query;
    queries->dnd_get_type = type_query;
    queries->dnd_set_type = _ui_dnd_set_type;
    queries->dnd_set_data = _ui_dnd_set_data;
    queries->dnd_set_drag_cursor = _ui_dnd_set_drag_cursor;
    queries->dnd_set_illegal_cursor = _ui_dnd_set_illegal_cursor;
    queries->dnd_get_pointer_pos = _ui_dnd_get_pointer_pos;
    queries->dnd_get_target_pos = _ui_dnd_get_target_pos;
    queries->dnd_get_drop_zone = _ui_dnd_get_drop_zone;
    queries->dnd_get_modifiers = _ui_dnd_get_modifiers;
    queries->dnd_show_drag_menu = _ui_dnd_show_drag_menu;
    queries->dnd_get_data = _ui_dnd_get_data;
}

} // namespace uiplat
