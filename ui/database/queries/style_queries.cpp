// The table of style-manager queries with its defaults.
#include "ui/database/queries/style_queries.h"

#include "ui/database/queries/ui_query_table.h"
#include "coretools/services/ct_strdup.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The user style file may be named before the toolkit starts: the path is
// kept here until the style manager's start takes it over.
char* s_kept_user_style_file = nullptr;

// Default of the set_user_style_file slot, so it runs only while no start has filled that slot.
// The last call wins, and a null or empty path leaves nothing kept.
int keep_user_style_file(const char* path)
{
    // The earlier copy goes first, so naming a second file neither leaks the first nor leaves it
    // in force when the new path is empty.
    freemem_and_null(&s_kept_user_style_file);
    if (path != nullptr && path[0] != '\0')
        s_kept_user_style_file = cstr_dup(path);
    // Naming a file early counts as success, unlike the slots that answer -1 until they are
    // filled.
    return 0;
}

// Every slot needs an entry here: the installer falls back to this record and the forwarders call
// without a null check. It is also what slots are compared with to tell whether they were filled,
// so it must stay unchanged.
const ui_style_queries s_defaults = {
    .size = sizeof(ui_style_queries),
    .update_component_style_id = ui_query_answer<StyleUpdateFn, -1>::call,
    .update_component_part_id = ui_query_answer<StyleUpdateFn, -1>::call,
    .style_init = ui_query_default<-1>{},
    .get_font = [](int32_t, int32_t, int32_t font) { return font; },
    .measure_text = ui_query_default<-1>{},
    .draw_text = ui_query_default<-1>{},
    .draw_image = ui_query_default<-1>{},
    .get_image_size = ui_query_default<-1>{},
    .get_text_color = ui_query_default<-1>{},
    .draw_background = ui_query_default<-1>{},
    .get_content_offset = [](int32_t, int32_t, int32_t, ui_point* out) {
        if (out != nullptr)
            *out = {0, 0};
        return 0;
    },
    .get_size = ui_query_default<-1>{},
    .set_user_style_file = keep_user_style_file,
    .get_base_style_name = ui_query_default<nullptr>{},
    .set_prefixes = ui_query_default<-1>{},
    .states_differ = ui_query_default<0>{},
    .content_margins = [](int32_t, int32_t, int32_t* margins) {
        // The null test sits in the loop condition, so null margins writes nothing; otherwise the
        // caller needs room for four values.
        for (int32_t i = 0; margins != nullptr && i < 4; ++i)
            margins[i] = 0;
        return 0;
    },
    .shape_window = ui_query_default<-1>{},
    .list_names = [](char*** out) {
        // Pairs the count of 0 with a null array, so the caller's pointer is not left unset.
        if (out != nullptr)
            *out = nullptr;
        return int32_t{0};
    },
    .remove_style = ui_query_default<-1>{},
    .list_images = ui_query_default<-1>{},
    .style_close = [] {},
};

// Starts as a copy of the defaults, so the functions below can be called before anything is
// installed.
ui_style_queries s_queries = s_defaults;

} // namespace

// Each install rebuilds the whole table: a slot left null goes back to its default even if an
// earlier table filled it. With 8-byte pointers, a table whose size is 24 supplies the slots at
// offsets 8 and 16, and those from 24 on get defaults.
void _ui_style_set_queries(const ui_style_queries* table)
{
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

// With 8-byte pointers, 8 names the first slot, while 0 (the size field) and 12 (between slots)
// answer 0, the same answer as for a filled slot.
int _ui_style_query_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_queries, s_defaults, at);
}

char* _ui_style_take_user_style_file()
{
    char* path = s_kept_user_style_file;
    // Cleared because ownership passes to the caller; otherwise a later keep_user_style_file would
    // free the same pointer again.
    s_kept_user_style_file = nullptr;
    return path;
}

int _ui_style_update_component_style_id(db_handle component)
{
    return s_queries.update_component_style_id(component);
}

int _ui_style_update_component_part_id(db_handle component)
{
    return s_queries.update_component_part_id(component);
}

// ---- The kernel's slots ----

int _ui_krn_style_init(int32_t look_and_feel)
{
    return s_queries.style_init(look_and_feel);
}

// Once the slot is filled, the path goes straight to the filler's function. Installing a table
// does not pass on a path kept earlier; that is fetched with _ui_style_take_user_style_file.
int _ui_krn_style_set_user_style_file(const char* path)
{
    return s_queries.set_user_style_file(path);
}

const char* _ui_krn_style_get_base_name()
{
    return s_queries.get_base_style_name();
}

int _ui_krn_style_set_prefixes(int32_t count, const char* const* names, const char* const* prefixes)
{
    return s_queries.set_prefixes(count, names, prefixes);
}

// ---- Queries and drawing the layers below call ----

int32_t _ui_style_get_font(int32_t style, int32_t part, int32_t font)
{
    // By default this is the font argument itself, so the caller still has a font to use.
    return s_queries.get_font(style, part, font);
}

int _ui_style_measure_text(int32_t style, int32_t part, int32_t font, const char16_t* text, int32_t length,
                           int32_t flags, ui_size* out)
{
    return s_queries.measure_text(style, part, font, text, length, flags, out);
}

int _ui_style_draw_text(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, int32_t font,
                        const char16_t* text, int32_t flags, const ui_rect* rect)
{
    return s_queries.draw_text(gfx, style, part, state, font, text, flags, rect);
}

int _ui_style_draw_image(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const char* image,
                         int32_t flags, const ui_rect* rect)
{
    return s_queries.draw_image(gfx, style, part, state, image, flags, rect);
}

int _ui_style_get_image_size(int32_t style, int32_t part, const char* image, int32_t flags, ui_size* out)
{
    return s_queries.get_image_size(style, part, image, flags, out);
}

// The default's -1 reads as "no colour" here.
int32_t _ui_style_get_text_color(int32_t style, int32_t part, int32_t state)
{
    return s_queries.get_text_color(style, part, state);
}

int _ui_style_draw_background(ui_gfx* gfx, int32_t style, int32_t part, int32_t state, const ui_rect* rect,
                              const ui_rect* clip, const ui_rect* excluded)
{
    return s_queries.draw_background(gfx, style, part, state, rect, clip, excluded);
}

int _ui_style_get_content_offset(int32_t style, int32_t part, int32_t state, ui_point* out)
{
    return s_queries.get_content_offset(style, part, state, out);
}

// The default answers -1 and leaves the caller's size as it was, whereas the content offset and
// margins default to zeros with success.
int _ui_style_get_size(int32_t style, int32_t part, ui_size* size)
{
    return s_queries.get_size(style, part, size);
}

int _ui_style_query_states_differ(int32_t style, int32_t part1, int32_t state1, int32_t part2, int32_t state2)
{
    return s_queries.states_differ(style, part1, state1, part2, state2);
}

int _ui_style_query_content_margins(int32_t style, int32_t part, int32_t* margins)
{
    return s_queries.content_margins(style, part, margins);
}

int _ui_style_query_shape_window(void* window, int32_t style, int32_t part, int32_t state, const ui_rect* rect)
{
    return s_queries.shape_window(window, style, part, state, rect);
}

int32_t _ui_krn_style_list_names(char*** out)
{
    return s_queries.list_names(out);
}

int _ui_krn_style_remove(const char* name)
{
    return s_queries.remove_style(name);
}

// The default does nothing, so closing without a started style manager is harmless. The installed
// slots stay in place afterwards.
void _ui_krn_style_close()
{
    s_queries.style_close();
}

// Unlike the list of names, the default answers -1 and leaves *out unwritten, so check the count
// before reading the array.
int32_t _ui_krn_style_list_images(const char* name, char*** out)
{
    return s_queries.list_images(name, out);
}
