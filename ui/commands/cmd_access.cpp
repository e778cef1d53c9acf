// This module implements access evaluation: the access-function table and
// its caches, the states of lists, attribute objects, palettes, commands
// and groups, the palette's access stages around one check, tracing, and
// the default palette lookup.
#include "ui/commands/cmd_access.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/qor_registry.h"
#include "ui/commands/cmd_attributes.h"
#include "ui/commands/internal/cmd_access_stages.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/loop/loop_dispatch.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/xar.h"

namespace uicmd {

namespace {

// The setting that names the one traced command (empty: every command).
constexpr ui_hidden_name kTracedCommandSwitch = ui_hide_name("UI_CMD_TRACE_COMMAND");

bool s_table_made = false;
uicmd_access_func* s_access_buckets[UICMD_ACCESS_BUCKETS];
uicmd_attr_object** s_attr_objects = nullptr; // growable; every attribute object made
UicmdTkAccessFn* s_tk_access = nullptr;
int32_t s_access_trace = 0;

// The traced-command setting as read at the first question.
struct traced_setting {
    // Keeps an unset or unknown name from being looked up again; access_table_clear makes the
    // setting be read anew.
    bool read;
    bool every;
    // Null when no name is set or the name was not found at the first question, in which case no
    // single command is traced.
    const uicmd_command* command;
};
traced_setting s_traced_setting = {};

const char* record_name(const uicmd_access_func* record)
{
    return record->name != nullptr ? record->name : "<undefined>";
}

uicmd_palette_handle palette_or_none(uicmd_palette_handle palette)
{
    return _uicmd_lookup_palatte(palette) != nullptr ? palette : nullptr;
}

uicmd_context* context_of(uicmd_palette_handle palette)
{
    const uicmd_palette* record = _uicmd_lookup_palatte(palette);
    return record != nullptr ? record->context : nullptr;
}

int ask_record(void* value, void* datum)
{
    return _uicmd_access_get_state(static_cast<uicmd_access_func*>(value), static_cast<uicmd_access_query*>(datum));
}

// What one access list said about a command, folded into the running
// state: a disallow is only marked, a lower state is taken.
void fold_command_answer(int32_t answer, const uicmd_command* command, int32_t* state, bool* disallow)
{
    if (answer == ACCESS_AVAILABLE)
        return;
    uimsg_info(UIMSG_COMMAND, "%s: command '%s' is not available", "_uicmd_command_is_accessible",
               _uicmd_command_debug_name(command));
    // A disallow does not touch the state, so the lists that follow are still asked and a lower
    // state from one of them can win. _uicmd_command_is_accessible weighs the mark at the end.
    if (answer == ACCESS_DISALLOW)
        *disallow = true;
    else if (answer < *state)
        *state = answer;
}

int collect_palette(uicmd_palette_handle palette, void* datum)
{
    return xar_append(datum, 1, &palette) != nullptr ? 1 : -1;
}

} // namespace

// Runs the pre functions and then opens the access bracket, stopping at the first failure. The
// outcome is left in failed, and uicmd_cmd_is_accessible calls close() in either case.
access_stages::access_stages(uicmd_palette_handle stages_palette, const char* stages_caller, int32_t stages_audience)
    : palette(stages_palette), caller(stages_caller), audience(stages_audience)
{
    if (_uicmd_pal_do_access_pre_func(palette) == -1) {
        uimsg_error(audience, "%s: error doing access pre funcs for palette", caller);
        failed = true;
        return;
    }
    refused = _uicmd_pal_do_access_bracket_func(palette, 1, nullptr);
    if (refused != nullptr) {
        uimsg_error(audience, "%s: error doing access bracket funcs for palette", caller);
        failed = true;
    }
}

// Takes the stages in reverse: the bracket is closed before the post functions run. Only a failing
// post stage gives -1; the result of closing the bracket is ignored.
int access_stages::close()
{
    (void)_uicmd_pal_do_access_bracket_func(palette, 0, refused);
    if (_uicmd_pal_do_access_post_func(palette) == -1) {
        uimsg_error(UIMSG_COMMAND, "%s: error doing access post funcs for palette", caller);
        return -1;
    }
    return 0;
}

const char* _uicmd_access_state_name(int32_t state)
{
    switch (state) {
    case ACCESS_REMOVE:
        return "ACCESS_REMOVE";
    case ACCESS_INVISIBLE:
        return "ACCESS_INVISIBLE";
    case ACCESS_UNAVAILABLE:
        return "ACCESS_UNAVAILABLE";
    case ACCESS_DISALLOW:
        return "ACCESS_DISALLOW";
    case ACCESS_AVAILABLE:
        return "ACCESS_AVAILABLE";
    default:
        return "<ILLEGAL VALUE>";
    }
}

// ---- Records and the table ----

void _uicmd_access_init()
{
    if (s_table_made)
        return;
    // Marked before the lookup, so a toolkit function bound later is not noticed until the table
    // has been cleared.
    s_table_made = true;
    if (qor_is_bound("call_tk_access_command_func"))
        s_tk_access = reinterpret_cast<UicmdTkAccessFn*>(
            reinterpret_cast<void (*)()>(qor_call("call_tk_access_command_func")));
}

// Makes a record that the table owns until access_table_clear; the name is copied. Names are not
// checked for duplicates, so a second record of the same name goes in front of the first in its
// bucket. A negative tk_func_id means that there is no toolkit function. Returns null when there
// is no memory for the record.
uicmd_access_func* uicmd_access_func_make(const char* name, UicmdAccessFn* function, int32_t cached,
                                          int32_t tk_app_id, int32_t tk_func_id)
{
    _uicmd_access_init();
    auto* record = static_cast<uicmd_access_func*>(getmem_null(sizeof(uicmd_access_func)));
    if (record == nullptr)
        return nullptr;
    record->name = name != nullptr ? cstr_dup(name) : nullptr;
    record->function = function;
    record->flags = cached != 0 ? UICMD_ACCESS_CACHED : 0;
    record->tk_app_id = tk_app_id;
    record->tk_func_id = tk_func_id;
    // The bucket is the name's; records without a name share the first.
    const uint32_t bucket =
        name != nullptr ? static_cast<uint32_t>(_uicmd_name_hash(name)) % UICMD_ACCESS_BUCKETS : 0;
    record->hash_next = s_access_buckets[bucket];
    s_access_buckets[bucket] = record;
    return record;
}

// Makes an attribute object and enters it in s_attr_objects, which is how access_table_clear finds
// it. An object that cannot be entered is freed again and null returned, so none exists outside
// the list.
uicmd_attr_object* uicmd_attr_object_make()
{
    auto* object = static_cast<uicmd_attr_object*>(getmem_null(sizeof(uicmd_attr_object)));
    if (object == nullptr)
        return nullptr;
    _uicmd_func_list_init(&object->pre_functions);
    _uicmd_func_list_init(&object->post_functions);
    if (xar_alloc_or_append(&s_attr_objects, 1, sizeof(uicmd_attr_object*), 8, &object) == nullptr) {
        freemem(object);
        return nullptr;
    }
    return object;
}

// Frees all records and attribute objects, so pointers to them held elsewhere are invalid
// afterwards. The next _uicmd_access_init looks up the toolkit function again.
void access_table_clear()
{
    for (uicmd_access_func*& bucket : s_access_buckets) {
        for (uicmd_access_func* record = bucket; record != nullptr;) {
            uicmd_access_func* next = record->hash_next;
            xar_free(&record->cache);
            freemem(record->name);
            freemem(record);
            record = next;
        }
        bucket = nullptr;
    }
    for (int32_t i = 0; i < xar_count(&s_attr_objects); ++i) {
        uicmd_attr_object* object = s_attr_objects[i];
        func_list_clear(&object->pre_functions);
        func_list_clear(&object->post_functions);
        list_clear(&object->access_functions);
        freemem(object);
    }
    xar_free(&s_attr_objects);
    s_table_made = false;
    s_tk_access = nullptr;
    s_traced_setting = {};
}

// ---- Caches ----

int _uicmd_access_cache_lookup(uicmd_access_func* record, uicmd_context* context, int32_t* state)
{
    // There is at most one entry for a context, because the store overwrites. A record that has no
    // cache yet counts as 0 entries. On a miss the state is left alone. Whether the record is
    // stale is for the caller to check.
    for (int32_t i = 0; i < xar_count(&record->cache); ++i) {
        if (record->cache[i].context == context) {
            *state = record->cache[i].state;
            return 0;
        }
    }
    return -1;
}

// Remembers a state for one context. A record not marked as cached gives -1, as does a failed
// append; _uicmd_access_get_state ignores that, since it already has its answer.
int _uicmd_access_cache_store(uicmd_access_func* record, uicmd_context* context, int32_t state)
{
    if ((record->flags & UICMD_ACCESS_CACHED) == 0)
        return -1;
    if ((record->flags & UICMD_ACCESS_STALE) != 0) {
        // Staleness holds for the record as a whole: with entries for contexts A and B, storing
        // for A drops both, and B has to be asked again. Entries left here would count as fresh
        // once the flag is cleared.
        xar_free(&record->cache);
        // A record served only by the toolkit stays stale: its answers are
        // never taken from the cache.
        if (record->function != nullptr)
            record->flags &= ~UICMD_ACCESS_STALE;
    }
    for (int32_t i = 0; i < xar_count(&record->cache); ++i) {
        if (record->cache[i].context == context) {
            record->cache[i].state = state;
            return 0;
        }
    }
    const uicmd_access_entry entry = {state, context};
    return xar_alloc_or_append(&record->cache, 1, sizeof(uicmd_access_entry), 4, &entry) != nullptr ? 0 : -1;
}

void _uicmd_access_invalidate_all()
{
    // Only the flag is set; the old entries are freed by the next store.
    for (uicmd_access_func* bucket : s_access_buckets) {
        for (uicmd_access_func* record = bucket; record != nullptr; record = record->hash_next)
            record->flags |= UICMD_ACCESS_STALE;
    }
}

// ---- Evaluation ----

int _uicmd_access_get_state(uicmd_access_func* record, uicmd_access_query* query)
{
    static const char* const caller = "_uicmd_access_get_state";
    // Starting from the running state means that a path without an answer changes nothing.
    int32_t answer = query->state;
    if (query->mode == UICMD_ACCESS_QUERY) {
        const bool fresh = (record->flags & (UICMD_ACCESS_CACHED | UICMD_ACCESS_STALE)) == UICMD_ACCESS_CACHED;
        if (query->use_cache != 0 && fresh && _uicmd_access_cache_lookup(record, query->context, &answer) == 0) {
            if (s_access_trace != 0)
                _uicmd_trace_printf("Access func '%s' cached state is %s\n", record_name(record),
                                    _uicmd_access_state_name(answer));
        } else {
            // The record's own function comes before the toolkit's. With neither at hand the
            // record counts as available and restricts nothing.
            if (record->function != nullptr) {
                answer = record->function(UICMD_ACCESS_QUERY);
                if (s_access_trace != 0)
                    _uicmd_trace_printf("Access func '%s' returned %s\n", record_name(record),
                                        _uicmd_access_state_name(answer));
            } else if (record->tk_func_id >= 0) {
                if (s_tk_access != nullptr) {
                    answer = s_tk_access(record->tk_app_id, record->tk_func_id, UICMD_ACCESS_QUERY);
                } else {
                    uimsg_error(UIMSG_COMMAND, "%s - Attempt to call QorToolkit function, but no func bound", caller);
                    answer = ACCESS_AVAILABLE;
                }
            } else {
                uimsg_error(UIMSG_UI_INTERNAL, "%s: no access function found to get state from", caller);
                answer = ACCESS_AVAILABLE;
            }
            (void)_uicmd_access_cache_store(record, query->context, answer);
        }
    } else if (query->mode == UICMD_ACCESS_EXECUTE) {
        // Executing may change what a query would answer, so the cached states are given up for
        // all contexts.
        record->flags |= UICMD_ACCESS_STALE;
        if (record->function != nullptr) {
            answer = record->function(UICMD_ACCESS_EXECUTE);
            if (s_access_trace != 0)
                _uicmd_trace_printf("Access func '%s' returned %s\n", record_name(record),
                                    _uicmd_access_state_name(answer));
        } else if (s_tk_access != nullptr && record->tk_func_id >= 0) {
            answer = s_tk_access(record->tk_app_id, record->tk_func_id, UICMD_ACCESS_EXECUTE);
        } else {
            uimsg_error(UIMSG_COMMAND, "%s - Attempt to call QorToolkit function, but no func bound", caller);
        }
    }
    if (answer < query->state)
        query->state = answer;
    // 1 while the state is still above the threshold, 0 once it has sunk to it and further answers
    // no longer matter to the caller.
    return query->state > query->threshold ? 1 : 0;
}

int32_t _uicmd_access_eval(uicmd_list_node* list, int32_t mode, int32_t threshold, int32_t use_cache,
                           uicmd_context* context)
{
    _uicmd_access_init();
    if (list == nullptr)
        return ACCESS_AVAILABLE;
    uicmd_access_query query = {mode, ACCESS_AVAILABLE, threshold, context, use_cache};
    (void)_uicmd_list_enum(list, ask_record, &query);
    return query.state;
}

int32_t _uicmd_attr_is_accessible(uicmd_attr_object* object, int32_t mode, int32_t threshold, int32_t use_cache,
                                  uicmd_context* context)
{
    const int32_t state = _uicmd_access_eval(object->access_functions, mode, threshold, use_cache, context);
    if (state != ACCESS_AVAILABLE)
        uimsg_info(UIMSG_COMMAND, "%s: Attribute is inaccessible", "_uicmd_attr_is_accessible");
    return state;
}

int32_t _uicmd_palette_is_accessible(uicmd_palette_handle palette, int32_t mode, int32_t threshold,
                                     int32_t use_cache, uicmd_context* context)
{
    static const char* const caller = "_uicmd_palette_is_accessible";
    uicmd_palette* record = _uicmd_lookup_palatte(palette);
    // A palette that cannot be found or is inactive is unavailable whatever its access functions
    // would say, and they are not called.
    if (record == nullptr) {
        uimsg_info(UIMSG_COMMAND, "%s: Palette is NULL", caller);
        return ACCESS_UNAVAILABLE;
    }
    if (record->active == 0) {
        uimsg_info(UIMSG_COMMAND, "%s: Palette \"%s\" is inactive", caller, record->name);
        return ACCESS_UNAVAILABLE;
    }
    const int32_t state = _uicmd_access_eval(record->access_functions, mode, threshold, use_cache, context);
    if (state != ACCESS_AVAILABLE)
        uimsg_info(UIMSG_COMMAND, "%s: Palette \"%s\" is inaccessible", caller, record->name);
    return state;
}

// The palette is asked first, then the command's list, its attribute objects and, for a group, its
// sub-commands. Up to the group a lower state replaces a higher one, and asking stops once the
// state is no longer above threshold. With raw set, a disallow from the command's own lists does
// not show in the result, and low states are not turned into ACCESS_DISALLOW.
int32_t _uicmd_command_is_accessible(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context,
                                     int32_t mode, int32_t use_cache, int32_t threshold, int32_t raw)
{
    static const char* const caller = "_uicmd_command_is_accessible";
    const int traced = _uicmd_command_is_traced(command);
    // This context is in force while the access functions run and is popped before the group pass,
    // in which each sub-command pushes its own.
    _ui_krn_push_action_context(DB_HANDLE_ERROR, DB_HANDLE_ERROR, command, palette_or_none(palette),
                                context_of(palette));
    int32_t old_trace = 0;
    if (traced != 0) {
        _uicmd_trace_printf("Check accessibility of command '%s'\n", _uicmd_command_debug_name(command));
        old_trace = _uicmd_access_set_trace(1);
    }
    int32_t state = ACCESS_AVAILABLE;
    int32_t palette_state = ACCESS_AVAILABLE;
    if ((command->flags & UICMD_FLAG_PLACEHOLDER) != 0) {
        uimsg_info(UIMSG_COMMAND, "%s: Command '%s' not registered - Only a placeholder", caller,
                   _uicmd_command_debug_name(command));
        state = ACCESS_REMOVE;
    } else {
        palette_state = _uicmd_palette_is_accessible(palette, mode, threshold, use_cache, context);
        state = palette_state;
        if (state != ACCESS_AVAILABLE)
            uimsg_info(UIMSG_COMMAND, "%s: Palette containing command '%s' is not available", caller,
                       _uicmd_command_debug_name(command));
    }
    if (state > threshold) {
        bool disallow = false;
        // A palette that disallows settles the matter: state already holds ACCESS_DISALLOW and the
        // command's lists are not asked.
        if (palette_state != ACCESS_DISALLOW) {
            fold_command_answer(_uicmd_access_eval(command->access_functions, mode, threshold, use_cache, context),
                                command, &state, &disallow);
            // A disallow that was only marked does not end this loop, so a later object can still
            // bring a lower state.
            for (int32_t i = 0; i < command->attr_object_count && state > threshold && state != ACCESS_DISALLOW;
                 ++i)
                fold_command_answer(
                    _uicmd_attr_is_accessible(command->attr_objects[i], mode, threshold, use_cache, context), command,
                    &state, &disallow);
        }
        // A marked disallow replaces an available state. Another state, for example
        // ACCESS_INVISIBLE from an attribute object, is replaced too unless the palette is known
        // and keeps low states.
        if (disallow && raw == 0 && state > threshold &&
            (state == ACCESS_AVAILABLE || palette_or_none(palette) == nullptr ||
             _uicmd_palette_keep_low_states(palette) == 0))
            state = ACCESS_DISALLOW;
    }
    _ui_krn_pop_action_context();
    // A group that is itself available takes the best state of its sub-commands. They are asked in
    // query mode even when the group is being executed.
    if (state == ACCESS_AVAILABLE && command->group != 0)
        state = _uicmd_command_group_is_accessible(command, palette, context, UICMD_ACCESS_QUERY, use_cache, raw);
    // Tracing is restored only after the group pass, so the records of the sub-commands are traced
    // too.
    if (traced != 0) {
        _uicmd_trace_printf("      accessibility of command '%s' is: %s\n", _uicmd_command_debug_name(command),
                            _uicmd_access_state_name(state));
        (void)_uicmd_access_set_trace(old_trace);
    }
    if (raw == 0 && state < ACCESS_DISALLOW && _uicmd_palette_low_states_disallow(palette) != 0)
        state = ACCESS_DISALLOW;
    return state;
}

// Answers with the highest state among the sub-commands, so one available member makes the group
// available. The list is circular: the loop ends back at the first node, or earlier at
// ACCESS_AVAILABLE. With invisible, available, disallow it stops after the second. An empty group
// is reported as an error and gives ACCESS_REMOVE.
int32_t _uicmd_command_group_is_accessible(uicmd_command* group, uicmd_palette_handle palette,
                                           uicmd_context* context, int32_t mode, int32_t use_cache, int32_t raw)
{
    if (group->sub_commands == nullptr) {
        uimsg_error(UIMSG_COMMAND, "%s: attempt to enumerate empty list", "_uicmd_command_group_is_accessible");
        return ACCESS_REMOVE;
    }
    // Below every state, so that the first answer is taken.
    int32_t best = ACCESS_REMOVE - 1;
    const uicmd_list_node* node = group->sub_commands;
    do {
        auto* sub_command = static_cast<uicmd_command*>(node->value);
        // Passes -1 as threshold, so the limit given by the group's caller does not cut a
        // sub-command's evaluation short.
        const int32_t answer = _uicmd_command_is_accessible(sub_command, palette, context, mode, use_cache, -1, raw);
        if (answer > best) {
            best = answer;
            _uicmd_command_group_set_shared_source(group, sub_command, best);
        }
        node = node->next;
    } while (node != group->sub_commands && best != ACCESS_AVAILABLE);
    return best;
}

// In a group flagged as shared, an available sub-command that stores all shared attributes becomes
// the source. In every other case a source left from an earlier evaluation is cleared.
void _uicmd_command_group_set_shared_source(uicmd_command* group, uicmd_command* sub_command, int32_t state)
{
    if ((group->flags & UICMD_FLAG_GROUP_SHARED) != 0 && state == ACCESS_AVAILABLE &&
        _uicmd_command_group_is_shared_attrs(group, sub_command) != 0)
        group->shared_source = sub_command;
    else
        group->shared_source = nullptr;
}

// The first shared attribute that the sub-command does not store ends the search with 0. A command
// that is no group, or a group without shared attributes, gives 1.
int _uicmd_command_group_is_shared_attrs(uicmd_command* group, uicmd_command* sub_command)
{
    if (group == nullptr || sub_command == nullptr) {
        uimsg_error(UIMSG_COMMAND, "%s: Invalid NULL command id", "_uicmd_command_group_is_shared_attrs");
        return 0;
    }
    if (group->group == 0)
        return 1;
    for (int32_t i = 0; i < xar_count(&group->shared_attributes); ++i) {
        if (uicmd_default_attr_stored(sub_command, nullptr, group->shared_attributes[i]) == 0)
            return 0;
    }
    return 1;
}

// Makes palette the current one during the check and puts the former back. With stages the cache
// is bypassed; without them it may answer. Returns -1 when a stage fails before the check, so test
// for that before using the result as a state.
int32_t uicmd_cmd_is_accessible(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context,
                                int32_t with_stages, int32_t raw)
{
    static const char* const caller = "uicmd_cmd_is_accessible";
    const uicmd_palette_handle kept = _uicmd_get_current_palette();
    _uicmd_set_current_palette(palette);
    int32_t result = -1;
    if (with_stages != 0) {
        // A failed pre or bracket stage skips the check but not close(), whose own failure does
        // not alter the result.
        access_stages stages(palette, caller, UIMSG_COMMAND);
        if (!stages.failed)
            result = _uicmd_command_is_accessible(command, palette, context, UICMD_ACCESS_QUERY, 0, -1, raw);
        (void)stages.close();
    } else {
        result = _uicmd_command_is_accessible(command, palette, context, UICMD_ACCESS_QUERY, 1, -1, raw);
    }
    if (result != -1 && result != ACCESS_AVAILABLE)
        uimsg_info(UIMSG_COMMAND, "%s: Command \"%s\" not accessible", caller, _uicmd_command_debug_name(command));
    // Put back only after close(), so the closing stages still find the palette current.
    _uicmd_set_current_palette(kept);
    return result;
}

// ---- Tracing ----

int _uicmd_command_is_traced(const uicmd_command* command)
{
    if (!s_traced_setting.read) {
        s_traced_setting.read = true;
        const char* setting = _ui_getenv_hidden(kTracedCommandSwitch);
        if (setting != nullptr && setting[0] == '\0')
            s_traced_setting.every = true;
        else if (setting != nullptr)
            s_traced_setting.command = _uicmd_command_find(setting);
    }
    if (s_traced_setting.every)
        return command != nullptr ? 1 : 0;
    return command != nullptr && command == s_traced_setting.command ? 1 : 0;
}

// Returns the former value even when the new one is not taken, so a caller can restore it
// unconditionally. The new value is taken only with crash debugging enabled and outside the normal
// run mode.
int _uicmd_access_set_trace(int32_t value)
{
    const int32_t previous = s_access_trace;
    if (dbg_err_crash_is_enabled() != 0 && is_normal_run_mode() == 0)
        s_access_trace = value;
    return previous;
}

void _uicmd_trace_printf(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    (void)btk_vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::fputs(text, stdout);
    // Flushed at once so that the line is not lost in the buffer if an access function crashes.
    std::fflush(stdout);
}

// ---- The default palette lookup ----

uicmd_palette_handle _dui_find_palette_default(uicmd_context* context, uicmd_command* command)
{
    // All handles are collected first, so the checks below run only after the enumeration has
    // ended.
    auto* palettes = static_cast<uicmd_palette_handle*>(xar_alloc(0, sizeof(uicmd_palette_handle), 8));
    if (palettes == nullptr)
        return nullptr;
    (void)_uicmd_context_enum_palettes(context, collect_palette, &palettes);
    uicmd_palette_handle found = nullptr;
    for (int32_t i = 0; i < xar_count(&palettes) && found == nullptr; ++i) {
        // Membership is tested first, so stages and access functions run only for palettes that
        // hold the command. The first such palette in the collected order where it is available
        // wins. With raw set, a disallow from the command's own lists does not rule a palette out.
        if (_uicmd_palette_find_command(palettes[i], command) == 1 &&
            uicmd_cmd_is_accessible(command, palettes[i], context, 1, 1) == ACCESS_AVAILABLE)
            found = palettes[i];
    }
    xar_free(&palettes);
    return found;
}

} // namespace uicmd
