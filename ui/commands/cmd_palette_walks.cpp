// This module implements the contexts and their walks, and the runners of
// a palette's function lists.
#include <cstring>

#include "ui/commands/cmd_palette.h"
#include "ui/commands/internal/cmd_tables.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uicmd {

namespace {

// Owns its contexts: context_list_clear frees the records and their names.
uicmd_context* s_contexts = nullptr; // in order of making

// What one runner prints: the name for an invalid handle, the name of its
// other messages, the announcement and the stop message.
struct runner_texts {
    // Kept apart from the next name because the two differ for the access pre functions.
    const char* invalid_caller;
    const char* caller;
    // A format that takes the caller, the function's address bits and the function's name, in that
    // order; its conversions must match.
    const char* announce;
    // A format that takes the caller and the function's name.
    const char* stopped;
};

// Narrows the address to what %x expects. Where pointers are wider than unsigned, only the low
// bits appear, so the result serves for messages and not for calling or comparing.
unsigned address_bits(uicmd_func function)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(function));
}

uicmd_palette* runner_palette(uicmd_palette_handle palette, const char* caller)
{
    uicmd_palette* record = _uicmd_lookup_palatte(palette);
    if (record == nullptr)
        uimsg_error(UIMSG_COMMAND, "%s: palette is NULL", caller);
    return record;
}

// Shared by the four pre and post runners; the member pointer selects the list inside the record.
// An empty list gives 0, as its head links to itself.
int run_functions(uicmd_palette_handle palette, uicmd_func_node uicmd_palette::*list, const runner_texts& texts)
{
    uicmd_palette* record = runner_palette(palette, texts.invalid_caller);
    if (record == nullptr)
        return -1;
    uicmd_func_node* head = &(record->*list);
    // The next link is read after the call, so a function must not remove its own node or the
    // palette while it runs.
    for (uicmd_func_node* node = head->next; node != head; node = node->next) {
        uimsg_info(UIMSG_COMMAND, texts.announce, texts.caller, address_bits(node->function), func_node_name(node));
        // The nodes hold a generic function pointer, and calling through it is valid only if the
        // function really has the type UicmdPaletteFn. Whoever fills these lists has to keep to
        // that.
        if (reinterpret_cast<UicmdPaletteFn*>(node->function)(palette) == 0) {
            uimsg_info(UIMSG_COMMAND, texts.stopped, texts.caller, func_node_name(node));
            return -1;
        }
    }
    return 0;
}

// Opening runs forwards and closing backwards, so the brackets nest. With A, B and C where B
// refuses, opening gives B's node; closing with that node calls B and then A, and C is never
// called. The result of opening can be passed on as the stop node as it is, since null, meaning
// all ran, makes closing begin at the last node.
uicmd_func_node* run_brackets(uicmd_palette_handle palette, uicmd_func_node uicmd_palette::*list, int32_t opening,
                              uicmd_func_node* stop, const char* caller)
{
    uicmd_palette* record = runner_palette(palette, caller);
    if (record == nullptr)
        return nullptr;
    uicmd_func_node* head = &(record->*list);
    if (opening != 0) {
        for (uicmd_func_node* node = head->next; node != head; node = node->next) {
            uimsg_info(UIMSG_COMMAND, "%s: (Pre)  Invoking bracket function at %%x%x (%s)", caller,
                       address_bits(node->function), func_node_name(node));
            if (reinterpret_cast<UicmdPaletteBracketFn*>(node->function)(palette, 1, node->user_data) == 0) {
                uimsg_info(UIMSG_COMMAND, "%s: Brackets terminated by call to function at %%x%x (%s)", caller,
                           address_bits(node->function), func_node_name(node));
                // The refusing node is given back and not the one before it, so closing also calls
                // the function that refused.
                return node;
            }
        }
        return nullptr;
    }
    // The stop node must still be in this same list, because the loop ends only on reaching this
    // head. In an empty list the head's previous link is the head itself, so nothing runs. Results
    // are ignored here: a closing function cannot stop the others.
    for (uicmd_func_node* node = stop != nullptr ? stop : head->previous; node != head; node = node->previous) {
        uimsg_info(UIMSG_COMMAND, "%s: (Post) Invoking bracket function at %%x%x (%s)", caller,
                   address_bits(node->function), func_node_name(node));
        (void)reinterpret_cast<UicmdPaletteBracketFn*>(node->function)(palette, 0, node->user_data);
    }
    return nullptr;
}

// Carries the wanted name into the context walk and the match back out.
struct context_search {
    const char* name;
    uicmd_context* found;
};

int match_context(uicmd_context* context, UicmdPaletteVisitFn*, void* datum)
{
    auto* search = static_cast<context_search*>(datum);
    // Contexts without a name are passed over, which also keeps null away from strcmp. The 1 means
    // go on; the 0 after a match ends the walk.
    if (context->name == nullptr || std::strcmp(context->name, search->name) != 0)
        return 1;
    search->found = context;
    return 0;
}

// Packs the visitor and its datum into the single pointer that a list walk can carry.
struct palette_walk {
    UicmdPaletteVisitFn* function;
    void* datum;
};

int walk_super_context(void* value, void* datum)
{
    // The call goes back into _uicmd_context_enum_palettes, so the super-contexts of a
    // super-context are walked too. Nothing records which contexts were visited: a palette reached
    // by two paths is visited twice, and the links must not form a circle. A visitor's 0 comes
    // back as something other than -1 and is turned into 1, so the remaining super-contexts still
    // get their turn.
    const auto* walk = static_cast<palette_walk*>(datum);
    // -1 ends the walk of the super-contexts; any other result goes on.
    return _uicmd_context_enum_palettes(static_cast<uicmd_context*>(value), walk->function, walk->datum) == -1 ? -1
                                                                                                              : 1;
}

} // namespace

// ---- Contexts ----

void context_list_add(uicmd_context* context)
{
    // Cleared first because the record becomes the tail, whatever the link held before. The list
    // takes the record over, and both it and its name must be memory that freemem accepts.
    context->next = nullptr;
    uicmd_context** tail = &s_contexts;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = context;
}

void context_list_clear()
{
    for (uicmd_context* context = s_contexts; context != nullptr;) {
        uicmd_context* next = context->next;
        // Only the nodes go: the palettes belong to the palette table, and the super-contexts are
        // members of this same list with their own turn in the loop.
        list_clear(&context->palettes);
        list_clear(&context->super_contexts);
        freemem(context->name);
        freemem(context);
        context = next;
    }
    s_contexts = nullptr;
}

uicmd_context* _uicmd_context_find(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The walk's return value is 0 with or without a match, so the answer is read from the search
    // record, which stays null when no name fits.
    context_search search = {name, nullptr};
    (void)_uicmd_context_enum(match_context, nullptr, &search);
    return search.found;
}

int _uicmd_context_enum(UicmdContextVisitFn* function, UicmdPaletteVisitFn* inner, void* datum)
{
    int last = 0;
    // The next link is read after the call, unlike in _uicmd_palette_enum, so a visitor must not
    // free the context it is given.
    for (uicmd_context* context = s_contexts; context != nullptr; context = context->next) {
        last = function(context, inner, datum);
        if (last == 0)
            return 0;
    }
    // A -1 does not end the walk and is not reported here; it counts only if it came from the last
    // context.
    return last == -1 ? -1 : 0;
}

int _uicmd_context_enum_palettes(uicmd_context* context, UicmdPaletteVisitFn* function, void* datum)
{
    static const char* const caller = "_uicmd_context_enum_palettes";
    // Without a context a -1 from the visitor does not end the walk, as _uicmd_palette_enum goes
    // on after it; with a context it does.
    if (context == nullptr)
        return _uicmd_palette_enum(function, datum);
    // The list's values are the palette handles themselves, so the visitor gets each one directly.
    // A 0 from it ends this list alone, and the super-contexts below are still walked.
    int result = _uicmd_list_enum(context->palettes, function, datum);
    // A failure among the context's own palettes returns before any super-context is looked at.
    if (result == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to enumerate palettes on context", caller);
        return -1;
    }
    if (context->super_contexts == nullptr)
        return result;
    palette_walk walk = {function, datum};
    // walk_super_context gives only 1 or -1, so the result here is 0 or -1.
    result = _uicmd_list_enum(context->super_contexts, walk_super_context, &walk);
    if (result == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Failed to enumerate palettes on super contexts", caller);
        return -1;
    }
    return result;
}

db_handle _uicmd_context_get_device(const uicmd_context* context)
{
    // No context and a context without a device can look the same to the caller, and nothing is
    // reported.
    return context != nullptr ? context->device : DB_HANDLE_ERROR;
}

const char* context_name(const uicmd_context* context)
{
    return context != nullptr ? context->name : nullptr;
}

// ---- Runners ----

int _uicmd_palette_do_pre_func(uicmd_palette_handle palette)
{
    static const runner_texts texts = {"_uicmd_palette_do_pre_func", "_uicmd_palette_do_pre_func",
                                       "%s: Invoking pre function at at %%x%x (%s)",
                                       "%s: Pre function processing stopped by call to \"%s\""};
    return run_functions(palette, &uicmd_palette::pre_functions, texts);
}

int _uicmd_palette_do_post_func(uicmd_palette_handle palette)
{
    static const runner_texts texts = {"_uicmd_palette_do_post_func", "_uicmd_palette_do_post_func",
                                       "%s: Invoking post function at at %%x%x (%s)",
                                       "%s: Post function processing stopped by call to \"%s\""};
    return run_functions(palette, &uicmd_palette::post_functions, texts);
}

int _uicmd_pal_do_access_pre_func(uicmd_palette_handle palette)
{
    // Here the two names differ: an invalid handle is reported under the first, while the
    // announcements and the stop message use the second.
    static const runner_texts texts = {"_uicmd_pal_do_access_pre_func", "_uicmd_palette_do_access_pre_func",
                                       "%s: Invoking pre function at at %%x%x (%s)",
                                       "%s: Access Pre function processing stopped by call to \"%s\""};
    return run_functions(palette, &uicmd_palette::access_pre_functions, texts);
}

int _uicmd_pal_do_access_post_func(uicmd_palette_handle palette)
{
    static const runner_texts texts = {"_uicmd_pal_do_access_post_func", "_uicmd_pal_do_access_post_func",
                                       "%s: Invoking post function at at %%x%x (%s)",
                                       "%s: Post function processing stopped by call to \"%s\""};
    return run_functions(palette, &uicmd_palette::access_post_functions, texts);
}

uicmd_func_node* _uicmd_palette_do_bracket(uicmd_palette_handle palette, int32_t opening, uicmd_func_node* stop)
{
    return run_brackets(palette, &uicmd_palette::bracket_functions, opening, stop, "_uicmd_palette_do_bracket");
}

uicmd_func_node* _uicmd_pal_do_access_bracket_func(uicmd_palette_handle palette, int32_t opening,
                                                   uicmd_func_node* stop)
{
    // Uses the access brackets, a separate list from the one _uicmd_palette_do_bracket runs, so a
    // stop node from one must not be passed to the other.
    return run_brackets(palette, &uicmd_palette::access_bracket_functions, opening, stop,
                        "_uicmd_pal_do_access_bracket_func");
}

} // namespace uicmd
