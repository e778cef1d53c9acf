// The table of platform-layer queries with its defaults.
#include "ui/database/queries/plat_queries.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// An application hands its module instance over before the toolkit starts:
// the first one given is kept here until the platform layer's start takes
// it over.
void* s_kept_instance = nullptr;

// Serves as the default of the get_instance slot, so _uint_get_instance can answer the
// application's instance before a platform table is installed. The answer is null until
// keep_instance has stored something.
void* kept_instance()
{
    return s_kept_instance;
}

// Default of the set_native_instance slot and the sole writer of s_kept_instance. With two
// instances A and B: keeping A answers 0, then B answers -1 and leaves A in place, then A again
// answers 0. Nothing here clears the value, so a later change of instance needs a filled slot.
int keep_instance(void* instance)
{
    // A null instance passed while nothing is kept stores null again and answers 0, so the place
    // stays open for a real one.
    if (s_kept_instance == nullptr)
        s_kept_instance = instance;
    // Comparing after the possible store covers both successes with one test: the instance was
    // kept just now, or it is the one already held. Once a real instance is kept, null answers -1.
    return s_kept_instance == instance ? 0 : -1;
}

// The three component slots share this one function, since they have the same signature and the
// same failure answer.
constexpr PlatDndComponentFn* no_component = ui_query_answer<PlatDndComponentFn, DB_HANDLE_ERROR>::call;

// Serves both as the starting content of s_queries and as the reference that the slot check
// compares with. The wrappers below call their slot without a null test, so each function slot
// needs an entry: one left out of this list would be null and the first call through it would
// crash. Entries must follow the order of the struct's fields, as C++ designated initialisers
// require. The answer follows each slot's contract: null for pointers, 0 where 0 means unknown or
// none, otherwise mostly -1.
const ui_plat_queries s_query_defaults = {
    .size = sizeof(ui_plat_queries),
    .dnd_get_source = no_component,
    .dnd_get_drag_component = no_component,
    .dnd_get_target = no_component,
    .dnd_get_type = ui_query_answer<PlatDndTypeFn, -1>::call,
    .dnd_set_type = ui_query_answer<PlatDndSetTypeFn, -1>::call,
    .dnd_set_data = ui_query_answer<PlatDndSetDataFn, -1>::call,
    .dnd_set_drag_cursor = ui_query_answer<PlatDndCursorFn, -1>::call,
    .dnd_set_illegal_cursor = ui_query_answer<PlatDndCursorFn, -1>::call,
    .sysdep_open = ui_query_default<-1>{},
    .sysdep_close = ui_query_default<-1>{},
    .timer_init = ui_query_default<-1>{},
    .timer_close = ui_query_default<-1>{},
    .timer_start = ui_query_default<nullptr>{},
    .timer_kill = ui_query_default<-1>{},
    .view_get_geometry = ui_query_default<-1>{},
    .view_is_hidden = ui_query_default<-1>{},
    .view_set_geometry = ui_query_default<-1>{},
    .view_set_hidden = ui_query_default<-1>{},
    .view_invalidate = ui_query_default<-1>{},
    .view_set_focus = ui_query_default<-1>{},
    .view_set_position = ui_query_default<-1>{},
    .app_window_set_handler = ui_query_default<-1>{},
    .view_reparent = ui_query_default<-1>{},
    .get_compatible_dc = ui_query_default<nullptr>{},
    .release_compatible_dc = ui_query_default<-1>{},
    .kept_unique_atom = ui_query_default<0>{},
    .get_app_window = ui_query_default<nullptr>{},
    .get_instance = kept_instance,
    .get_os_version = ui_query_default<0>{},
    .call_window_proc = ui_query_default<0>{},
    .set_window_region = ui_query_default<-1>{},
    .view_retain = ui_query_default<-1>{},
    .view_release = ui_query_default<-1>{},
    .view_redraw_now = ui_query_default<-1>{},
    .view_get_window = ui_query_default<nullptr>{},
    .view_get_parent = ui_query_default<nullptr>{},
    .anim_start = ui_query_default<nullptr>{},
    .anim_stop = ui_query_default<-1>{},
    .view_transition_hooks = ui_query_default<nullptr>{},
    .system_settings = ui_query_default<nullptr>{},
    .timer_get_time = ui_query_default<-1>{},
    .set_native_instance = keep_instance,
    .cursor_get_pos = ui_query_default<-1>{},
    .window_from_point = ui_query_default<nullptr>{},
    .window_translate_coords = ui_query_default<-1>{},
    .view_translate_coords = ui_query_default<-1>{},
    .view_hit_test = ui_query_default<nullptr>{},
    .window_root_view = ui_query_default<nullptr>{},
    .view_owner = ui_query_default<DB_HANDLE_ERROR>{},
    .open_view_gfx = ui_query_default<-1>{},
    .view_get_opaque = ui_query_default<-1>{},
    .view_set_opaque = ui_query_default<-1>{},
    .view_defer_paint = ui_query_default<0>{},
    .cursor_set = ui_query_default<-1>{},
    .cursor_set_pos = ui_query_default<-1>{},
    .dnd_get_pointer_pos = ui_query_default<-1>{},
    .dnd_get_target_pos = ui_query_default<-1>{},
    .dnd_get_drop_zone = ui_query_default<0>{},
    .dnd_get_modifiers = ui_query_default<0>{},
    .dnd_show_drag_menu = ui_query_default<-1>{},
    .dnd_get_data = ui_query_default<-1>{},
};

// The live table that the wrappers read. It starts as a full copy of the defaults, so they can be
// called before any install, and it must stay below s_query_defaults because objects in one source
// file are initialised in order of definition.
ui_plat_queries s_queries = s_query_defaults;

} // namespace

// Installing leaves s_kept_instance alone. When null brings the defaults back, _uint_get_instance
// therefore answers the application's first instance again.
void _ui_plat_set_queries(const ui_plat_queries* table)
{
    ui_query_table_install_sized(s_queries, s_query_defaults, table);
}

// The argument is a byte offset such as offsetof(ui_plat_queries, timer_start), not a slot index;
// offset 0 is the size field. A slot at its default does not always fail: get_instance and
// set_native_instance work on the kept instance.
int _ui_plat_query_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_queries, s_query_defaults, at);
}

// The default answer is DB_HANDLE_ERROR, so compare with that constant before using the handle.
// The next two getters behave alike.
db_handle _ui_dnd_get_source()
{
    return s_queries.dnd_get_source();
}

db_handle _ui_dnd_get_drag_component()
{
    return s_queries.dnd_get_drag_component();
}

db_handle _ui_dnd_get_target()
{
    return s_queries.dnd_get_target();
}

// The default -1 has every bit set, so a mask test such as type & UI_DND_FILES would succeed on
// it. Rule out -1 first or compare for equality.
int32_t _ui_dnd_get_type()
{
    return s_queries.dnd_get_type();
}

int _ui_dnd_set_type(int32_t type)
{
    return s_queries.dnd_set_type(type);
}

// The type decides how the untyped data is read, for example as ui_dnd_files for type 4, so the
// two arguments must match.
int _ui_dnd_set_data(int32_t type, const void* data)
{
    return s_queries.dnd_set_data(type, data);
}

int _ui_dnd_set_drag_cursor(const char* image)
{
    return s_queries.dnd_set_drag_cursor(image);
}

int _ui_dnd_set_illegal_cursor(const char* image)
{
    return s_queries.dnd_set_illegal_cursor(image);
}

// ---- The kernel's slots ----

int _ui_krn_sysdep_open(int32_t* argc, char** argv, const char* class_name)
{
    // Until the platform layer has filled the slot this answers -1, which the caller sees as a
    // native level that did not open.
    return s_queries.sysdep_open(argc, argv, class_name);
}

int _ui_krn_sysdep_close()
{
    return s_queries.sysdep_close();
}

int _ui_krn_timer_init()
{
    return s_queries.timer_init();
}

int _ui_krn_timer_close()
{
    return s_queries.timer_close();
}

// value1 and value2 are the arguments of the UiTimerFn callback. Null means that no timer was
// started; any other result is the record that _ui_krn_timer_kill takes.
void* _ui_krn_timer_start(int32_t milliseconds, UiTimerFn* function, intptr_t value1, intptr_t value2)
{
    return s_queries.timer_start(milliseconds, function, value1, value2);
}

int _ui_krn_timer_kill(void* timer)
{
    return s_queries.timer_kill(timer);
}

// Read geometry only after an answer of 0.
int _ui_krn_view_get_geometry(void* view, ui_rect* geometry)
{
    return s_queries.view_get_geometry(view, geometry);
}

// The answer has three values, and -1 counts as true in a plain condition. Compare with 1 or 0 so
// that a failure is not taken for a hidden view.
int _ui_krn_view_is_hidden(void* view)
{
    return s_queries.view_is_hidden(view);
}

int _ui_krn_view_set_geometry(void* view, const ui_rect* geometry, int32_t redraw)
{
    return s_queries.view_set_geometry(view, geometry, redraw);
}

int _ui_krn_view_set_hidden(void* view, int32_t hidden)
{
    return s_queries.view_set_hidden(view, hidden);
}

int _ui_krn_view_invalidate(void* view, const ui_rect* area)
{
    return s_queries.view_invalidate(view, area);
}

int _ui_krn_view_set_focus(void* view)
{
    return s_queries.view_set_focus(view);
}

int _ui_krn_view_set_position(void* view, const ui_point* position, int32_t redraw)
{
    return s_queries.view_set_position(view, position, redraw);
}

// As the first handler for a message wins, check the result: a caller that ignores it cannot tell
// whether its handler was accepted.
int _uint_app_window_set_handler(uint32_t message,
                                 intptr_t (*handler)(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam))
{
    return s_queries.app_window_set_handler(message, handler);
}

int _ui_krn_view_reparent(void* view, void* new_parent)
{
    return s_queries.view_reparent(view, new_parent);
}

void* _uint_get_compatible_dc(void* native)
{
    return s_queries.get_compatible_dc(native);
}

int _uint_release_compatible_dc(void* memory)
{
    return s_queries.release_compatible_dc(memory);
}

// Failure is 0 here, not -1: the result is unsigned, and -1 would turn into 0xFFFF, which looks
// like an atom.
uint16_t _uint_kept_unique_atom(uint16_t* slot, const char16_t* name)
{
    return s_queries.kept_unique_atom(slot, name);
}

void* _uint_get_app_window()
{
    return s_queries.get_app_window();
}

// Before the platform layer fills the slot this reads what _ui_krn_set_native_instance kept, so it
// can answer a real instance earlier than the other getters.
void* _uint_get_instance()
{
    return s_queries.get_instance();
}

// The unknown version 0 is lower than any real one, so a test for "at least 0xMMmm" fails when no
// platform layer has answered.
int32_t _uint_get_os_version()
{
    return s_queries.get_os_version();
}

// A window procedure may itself answer 0, so this result cannot show whether the procedure ran.
intptr_t _uint_call_window_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return s_queries.call_window_proc(window, message, wparam, lparam);
}

int _uint_set_window_region(void* window, void* region, int32_t redraw)
{
    return s_queries.set_window_region(window, region, redraw);
}

int _ui_view_retain(void* view)
{
    return s_queries.view_retain(view);
}

int _ui_view_release(void* view)
{
    return s_queries.view_release(view);
}

int _ui_view_redraw_now(void* view, void* region, int32_t flag)
{
    return s_queries.view_redraw_now(view, region, flag);
}

void* _ui_view_get_window(void* view)
{
    return s_queries.view_get_window(view);
}

void* _ui_view_get_parent(void* view)
{
    return s_queries.view_get_parent(view);
}

// Null also stands for a platform layer that has not started. A non-null result is the handle for
// _ui_anim_stop.
void* _ui_anim_start(int32_t easing, int32_t from, int32_t to, int32_t duration, int32_t fps, UiAnimStepFn* step,
                     void* data)
{
    return s_queries.anim_start(easing, from, to, duration, fps, step, data);
}

int _ui_anim_stop(void* animation)
{
    return s_queries.anim_stop(animation);
}

// Test the returned pointer before reading a hook from it, because null is a normal answer and the
// default one.
const ui_view_transition_hooks* _ui_view_transition_hooks(int32_t row)
{
    return s_queries.view_transition_hooks(row);
}

// Two tests are needed before some calls: the row itself may be null, and within a row slots 6 and
// 22 to 25 may be.
const ui_system_settings_table* _ui_system_settings(int32_t display_kind)
{
    return s_queries.system_settings(display_kind);
}

int _ui_krn_timer_get_time(int32_t* seconds, int32_t* microseconds)
{
    return s_queries.timer_get_time(seconds, microseconds);
}

// Before the platform start this reaches keep_instance, so a second, different instance is refused
// with -1.
int _ui_krn_set_native_instance(void* instance)
{
    return s_queries.set_native_instance(instance);
}

int _ui_krn_cursor_get_pos(ui_point* position)
{
    return s_queries.cursor_get_pos(position);
}

void* _ui_krn_window_from_point(const ui_point* position)
{
    return s_queries.window_from_point(position);
}

// x and y are passed by address and translated in place. A null target means the screen here, but
// the outermost ancestor in _ui_krn_view_translate_coords.
int _ui_krn_window_translate_coords(void* target, void* source, int32_t* x, int32_t* y)
{
    return s_queries.window_translate_coords(target, source, x, y);
}

int _ui_krn_view_translate_coords(void* target, void* source, int32_t* x, int32_t* y)
{
    return s_queries.view_translate_coords(target, source, x, y);
}

void* _ui_krn_view_hit_test(void* root, const ui_point* position)
{
    return s_queries.view_hit_test(root, position);
}

void* _ui_krn_window_root_view(void* window)
{
    return s_queries.window_root_view(window);
}

db_handle _ui_krn_view_owner(void* view)
{
    return s_queries.view_owner(view);
}

int _ui_krn_open_view_gfx(void* view, int32_t clip, ui_gfx* gfx)
{
    return s_queries.open_view_gfx(view, clip, gfx);
}

// Do not hand this answer straight to _ui_krn_view_set_opaque when saving and restoring the flag:
// -1 is a failure, yet it would arrive there as a non-zero flag.
int _ui_krn_view_get_opaque(void* view)
{
    return s_queries.view_get_opaque(view);
}

int _ui_krn_view_set_opaque(void* view, int32_t opaque)
{
    return s_queries.view_set_opaque(view, opaque);
}

// The default is 0 rather than -1 because 0 means that the paint was not kept, so the caller goes
// on to paint itself.
int _ui_krn_view_defer_paint(void* event)
{
    return s_queries.view_defer_paint(event);
}

int _ui_krn_cursor_set(const char* name, int32_t flags)
{
    return s_queries.cursor_set(name, flags);
}

int _ui_krn_cursor_set_pos(int32_t x, int32_t y)
{
    return s_queries.cursor_set_pos(x, y);
}

int _ui_krn_dnd_get_pointer_pos(ui_point* position)
{
    return s_queries.dnd_get_pointer_pos(position);
}

int _ui_krn_dnd_get_target_pos(ui_point* position)
{
    return s_queries.dnd_get_target_pos(position);
}

// The default 0 lies outside the four zones 1, 3, 7 and 9, so it can be told from a real quadrant.
int32_t _ui_krn_dnd_get_drop_zone()
{
    return s_queries.dnd_get_drop_zone();
}

// The default 0 reads as no modifier held and cannot be told from that state.
int32_t _ui_krn_dnd_get_modifiers()
{
    return s_queries.dnd_get_modifiers();
}

int _ui_krn_dnd_show_drag_menu(db_handle component)
{
    return s_queries.dnd_show_drag_menu(component);
}

// Ask _ui_dnd_get_type first, as out must point to the shape for that type: for type 4 a
// ui_dnd_file_list, whose names and array are newly made.
int _ui_krn_dnd_get_data(void* out)
{
    return s_queries.dnd_get_data(out);
}
