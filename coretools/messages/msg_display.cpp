// This module implements the message display (lookup, formatting, the
// "process_message" main-thread task, the output function and the trail
// hook), the missing-translation report and the pseudo-translation of run
// mode 744.
#include "coretools/messages/msg_display.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_tasks.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/messages/msg_files.h"
#include "coretools/services/qor_registry.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstring>

namespace {

constexpr int32_t RUN_MODE_CLASS_PREFIX = 674257;
constexpr int32_t MAX_FILTERS = 8;
constexpr int32_t TAIL_MAX = 263;
constexpr int32_t TAIL_USED_MAX = 10;
constexpr int32_t CRASH_SETTING_MAX = 31;
// The record is built on the caller's stack, so the queue needs its own copy: by the time the main
// thread runs the task, the original may be gone.
constexpr int32_t TASK_COPIED = 0x80; // the task record is copied into the queue

// Both on and fixed in this system.
constexpr bool s_display_on = true;
constexpr bool s_to_trail = true;

MsgOutputFn* s_output = nullptr;
MsgOutputFilterFn* s_filters[MAX_FILTERS] = {};
int32_t s_filter_count = 0;
// Index of the one filter that is asked. Registering another makes that one current; earlier
// filters keep their slots but are no longer consulted.
int32_t s_current_filter = -1; // -1: none

char16_t s_last_text[MSG_LAST_TEXT];
char16_t s_last_formatted[MSG_LAST_TEXT];
bool s_have_last = false;
char16_t s_display[MSG_DISPLAY_BUFFER + 1];

using StopActionFn = void();
using PutInTrailFn = void(const char16_t* text, int32_t classification);
// Set before the lookup, so it happens once: a "stop_action" bound after the first queued message
// is not picked up.
bool s_stop_action_looked_up = false;
StopActionFn* s_stop_action = nullptr;
PutInTrailFn* s_put_in_trail = nullptr; // looked up at each display until bound

bool s_crash_read = false;
int32_t s_crash_on_missing = 0;

bool s_pseudo_set_up = false;
char16_t s_tail[TAIL_MAX + 1];
bool s_replace_vowels = true;

// "process_message": copies of the texts and the key, freed by the body.
struct DisplayTask {
    mt_task head;
    char16_t* formatted;
    char16_t* text;
    void* key_bytes;
    int32_t classification;
    uint32_t handle;
    int32_t same_as_last;
};
// The task's own fields must end before the offset where the result part of a task record begins,
// or the two would overlap.
static_assert(sizeof(DisplayTask) <= MT_TASK_RESULT_OFFSET);

// Gives null when the name is not bound, so callers test the pointer before calling. The cast
// checks nothing: Function must match the signature of what was bound.
template<typename Function>
Function* bound_hook(const char* name)
{
    return qor_is_bound(name) ? reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(qor_call(name))) : nullptr;
}

// The size counts the terminator and must be at least 1: with size 4, "abcdef" becomes "abc". The
// result is always terminated, and out may equal text, since each unit is then written onto
// itself.
void copy_cut(char16_t* out, const char16_t* text, int32_t size)
{
    int32_t i = 0;
    for (; i < size - 1 && text[i]; i++)
        out[i] = text[i];
    out[i] = 0;
}

// A handle other than -1 takes precedence and gives a copy of its four bytes; otherwise the narrow
// key is duplicated. Either way the result is heap memory that msg_display_task frees, and it can
// be null.
void* copy_key_bytes(const void* key_bytes, uint32_t handle)
{
    if (handle != static_cast<uint32_t>(-1)) {
        auto* copy = static_cast<uint32_t*>(getmem(sizeof handle));
        if (copy)
            *copy = handle;
        return copy;
    }
    return key_bytes ? cstr_dup(static_cast<const char*>(key_bytes)) : nullptr;
}

// ---- pseudo-translation ------------------------------------------------------------

constexpr char16_t DEFAULT_TAIL[] = {0x30BD, 0x2116, 0x5341, 0x7533, 0x52C9, 0x5F37,
                                     0x906E, 0x7E2E, 0x7C9B, 0x5DCC, 0x63E1, 0};

void set_up_pseudo_translation()
{
    s_pseudo_set_up = true;
    set_fatal_signal_mode(1);
    const char* tail = btk_getenv("PIGLATIN_TAIL");
    if (tail && tail[0]) {
        char16_t wide[TAIL_MAX * 2 + 2];
        if (ct_strtows(wide, tail) != nullptr) {
            // Cuts a longer setting to TAIL_MAX units. If the conversion fails, control falls
            // through to the default tail.
            copy_cut(s_tail, wide, TAIL_MAX + 1);
            return;
        }
    }
    copy_cut(s_tail, DEFAULT_TAIL, TAIL_MAX + 1);
}

bool is_space(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

char16_t accented(char16_t c)
{
    switch (c) {
    case u'a': return 0x00E1;
    case u'e': return 0x00E9;
    case u'i': return 0x00ED;
    case u'o': return 0x00F3;
    case u'u': return 0x00FA;
    case u'A': return 0x00C1;
    case u'E': return 0x00C9;
    case u'I': return 0x00CD;
    case u'O': return 0x00D3;
    case u'U': return 0x00DA;
    default: return c;
    }
}

// Replaces the vowels of text[0..end) outside tags and conversions; the
// opening position (where the '[' goes).
int32_t replace_vowels(char16_t* text, int32_t end)
{
    // Stays -1 until the first position that is not part of a complete leading tag, so "<b>Open"
    // gives 3 and the '[' lands after the tag. Text made of tags alone, or empty text, gives 0.
    int32_t opening = -1;
    int32_t i = 0;
    while (i < end) {
        const char16_t c = text[i];
        if (is_space(c)) {
            if (opening < 0)
                opening = i;
            i++;
            continue;
        }
        // A '<' followed by a space, as in "a < b", or one with no '>' before the end, is not a
        // tag and is handled as an ordinary character.
        if (c == u'<' && i + 1 < end && !is_space(text[i + 1])) {
            int32_t close = i + 1;
            while (close < end && text[close] != u'>')
                close++;
            if (close < end) {
                i = close + 1; // a complete tag stays as it is
                continue;
            }
        }
        if (opening < 0)
            opening = i;
        // A conversion is passed over up to the next white space, because changing a letter in it
        // would break later formatting. Anything attached to it, such as the rest of "%d.item",
        // stays unchanged too.
        if (c == u'%' && !(i + 1 < end && text[i + 1] == u'%')) {
            while (i < end && !is_space(text[i]))
                i++;
            continue;
        }
        if (s_replace_vowels)
            text[i] = accented(c);
        i++;
    }
    return opening < 0 ? 0 : opening;
}

// Moves length - at + 1 units, so the terminator travels along. The caller must have made sure
// that count more units fit in the buffer.
void insert_at(char16_t* text, int32_t length, int32_t at, const char16_t* part, int32_t count)
{
    std::memmove(text + at + count, text + at, sizeof(char16_t) * static_cast<size_t>(length - at + 1));
    std::memcpy(text + at, part, sizeof(char16_t) * static_cast<size_t>(count));
}

} // namespace

// ---- Registration -----------------------------------------------------------------------

MsgOutputFn* msg_set_output_function(MsgOutputFn* function)
{
    MsgOutputFn* previous = s_output;
    s_output = function;
    return previous;
}

int32_t msg_register_output_filter(MsgOutputFilterFn* filter)
{
    if (s_filter_count == MAX_FILTERS)
        return -1;
    s_filters[s_filter_count] = filter;
    s_current_filter = s_filter_count;
    return s_filter_count++;
}

bool msg_output_enabled()
{
    if (s_current_filter < 0 || !s_filters[s_current_filter])
        return true;
    return s_filters[s_current_filter]() != 0;
}

bool msg_trail_enabled()
{
    return s_to_trail;
}

// ---- Showing ------------------------------------------------------------------------------

int32_t msg_display_low(int32_t by_handle, const void* handle_or_key, const MsgArgList* args)
{
    if (!msg_output_enabled())
        return -1;
    // Held until the display is queued, because the text found by the lookup is used directly, and
    // the last-message texts are compared and replaced on the way.
    thrMutexGuard guard(msg_mutex());
    if (!s_display_on)
        return -1;
    int32_t classification = -1;
    const char16_t* text = nullptr;
    uint32_t handle = static_cast<uint32_t>(-1);
    if (!msg_find_text(by_handle, handle_or_key, &classification, &text, &handle) || !text)
        return -1;
    // Exactly one identification is passed on: a message shown by handle has a null key, one shown
    // by key has handle -1. copy_key_bytes relies on this to choose what it copies.
    return msg_queue_display(classification, text, by_handle ? nullptr : handle_or_key,
                             by_handle ? handle : static_cast<uint32_t>(-1), args);
}

int32_t msg_queue_display(int32_t classification, const char16_t* text, const void* key_bytes, uint32_t handle,
                          const MsgArgList* args)
{
    if (!s_stop_action_looked_up) {
        s_stop_action_looked_up = true;
        s_stop_action = bound_hook<StopActionFn>("stop_action");
    }
    // Runs before formatting, so it is called even for a message that then fails to format and is
    // not shown.
    if (s_stop_action)
        s_stop_action();
    char16_t formatted[MSG_DISPLAY_TEXT];
    const MsgArgList none{0, nullptr};
    if (msg_fmt_args(formatted, MSG_DISPLAY_TEXT, text, args ? args : &none) != 0)
        return -1;
    // The unformatted texts are compared, so "File %s saved" counts as the same message whatever
    // its arguments. The very first message also counts as the same, as there is no earlier one to
    // differ from.
    const int32_t same_as_last = !s_have_last || ct_wcsncmp(text, s_last_text, MSG_LAST_TEXT) == 0 ? 1 : 0;
    copy_cut(s_last_text, text, MSG_LAST_TEXT);
    copy_cut(s_last_formatted, formatted, MSG_LAST_TEXT);
    s_have_last = true;
    // The union pads the task to a full MT_TASK_SIZE record and zeroes it, so that copying a whole
    // record into the queue stays within this object.
    union {
        DisplayTask task;
        unsigned char record[MT_TASK_SIZE];
    } packed{};
    packed.task.head.function = msg_display_task;
    // The task runs later, outside the message mutex, so it gets its own copies instead of
    // pointers to this stack buffer and to the looked-up text.
    packed.task.formatted = wcstr_dup(formatted);
    packed.task.text = wcstr_dup(text);
    packed.task.key_bytes = copy_key_bytes(key_bytes, handle);
    packed.task.classification = classification;
    packed.task.handle = handle;
    packed.task.same_as_last = same_as_last;
    MainThread_do_task("process_message", packed.record, MT_TASK_ASYNC | TASK_COPIED);
    return 0;
}

void msg_display_task(void* record)
{
    auto* task = static_cast<DisplayTask*>(record);
    // A null formatted copy, as after a failed duplication, shows as an empty message.
    msg_display_ws_low(task->formatted ? task->formatted : u"", task->classification, task->text, task->key_bytes,
                       task->handle, task->same_as_last, 1);
    freemem(task->formatted);
    freemem(task->text);
    freemem(task->key_bytes);
    task->formatted = nullptr;
    task->text = nullptr;
    task->key_bytes = nullptr;
}

int32_t msg_display_ws_low(const char16_t* text, int32_t classification, const char16_t*, const void*, uint32_t,
                           int32_t same_as_last, int32_t to_trail)
{
    if (!s_put_in_trail)
        s_put_in_trail = bound_hook<PutInTrailFn>("msg_put_in_trl");
    s_display[0] = 0;
    if (run_mode_is(RUN_MODE_CLASS_PREFIX))
        msg_class_prefix(classification, s_display);
    const int32_t prefix = ct_wcslen(s_display);
    // The class prefix, if any, uses up part of the buffer, so the message is cut earlier: a
    // prefix of 3 units leaves 260, terminator included.
    copy_cut(s_display + prefix, text ? text : u"", MSG_DISPLAY_BUFFER - prefix);
    const char16_t* extra = msg_split_extra(s_display);
    // Done after the prefix was chosen, so the prefix reflects 'L' while the output function and
    // the trail both receive 'D'.
    if (classification == 'L')
        classification = 'D';
    msg_putwstr(s_display, 0, classification, same_as_last);
    if (to_trail && msg_trail_enabled()) {
        // Sized for the shown text and the extra part, each bounded by the display buffer, plus
        // the brackets and terminator; the formatting call is given no size.
        char16_t trail[MSG_DISPLAY_BUFFER * 2 + 4];
        if (extra)
            ct_swprintf(trail, "%ws [%ws]", s_display, extra);
        else
            copy_cut(trail, s_display, MSG_DISPLAY_BUFFER + 1);
        if (s_put_in_trail)
            s_put_in_trail(trail, classification);
    }
    return 1;
}

void msg_putwstr(const char16_t* text, int32_t unused, int32_t classification, int32_t same_as_last)
{
    // Without an output function only a debug note is made; the caller still goes on to write the
    // trail.
    if (!s_output) {
        dbg_order_debug_msg("msg_putwstr", "Function is NULL");
        return;
    }
    s_output(text, unused, classification, same_as_last);
}

// ---- Translators' aids ------------------------------------------------------------------

int32_t report_missing_trans_entry(const char16_t* item, const char16_t* source)
{
    dbg_info_msg("MISSING_TRANS_ENTRY", "Item '%ws' is missing from the language version of %ws", item ? item : u"",
                 source ? source : u"");
    if (!s_crash_read) {
        s_crash_read = true;
        const char* setting = btk_getenv("CRASH_ON_MISSING_TRANS_ENTRY");
        const size_t length = setting ? std::strlen(setting) : 0;
        // The length test also covers an unset variable, whose length is taken as 0, so the
        // comparison never sees null. Only "true", in any letter case, enables the crash.
        if (length >= 1 && length <= static_cast<size_t>(CRASH_SETTING_MAX) && btk_strcasecmp(setting, "true") == 0) {
            s_crash_on_missing = 1;
            dbg_info_msg("report_missing_trans_entry", "Crash on missing translation entries enabled.");
        }
    }
    if (s_crash_on_missing)
        dbg_err_crash("report_missing_trans_entry", "Missing translation entry, forcing application to crash.");
    return 1;
}

int32_t msg_crash_on_missing_trans()
{
    return s_crash_on_missing;
}

int32_t msg_pseudo_translate(char16_t* out, const char16_t* text, int32_t length, int32_t)
{
    if (!s_pseudo_set_up)
        set_up_pseudo_translation();
    if (!out || !text || length < 1)
        return 1;
    const char16_t* answer = nullptr;
    // Whole-text matches only: "yes" and "YES" become "YES", but "Yes" is pseudo-translated like
    // other text.
    if (!ct_wcscmp(text, u"yes") || !ct_wcscmp(text, u"YES") || !ct_wcscmp(text, u"WQN ANSWER YES"))
        answer = u"YES";
    else if (!ct_wcscmp(text, u"no") || !ct_wcscmp(text, u"NO") || !ct_wcscmp(text, u"WQN ANSWER NO"))
        answer = u"NO";
    if (answer) {
        copy_cut(out, answer, length);
        return 0;
    }
    copy_cut(out, text, length); // out may be text itself
    int32_t size = ct_wcslen(out);
    const int32_t text_length = size;
    // The part from "|||" on is not accented, and the closing goes in front of it, so the
    // separator survives for the later split.
    const int32_t split = wcstr_find_index(out, u"|||");
    const int32_t end = split >= 0 ? split : size;
    const int32_t opening = replace_vowels(out, end);
    // Without three free units the brackets are left out, but the accented vowels are already in
    // place.
    if (length - 1 - size < 3)
        return 1;
    insert_at(out, size, opening, u"[", 1);
    size++;
    // About one closing unit per five of text, from 1 to 10, with the ']' included. "Open file"
    // has 9 units: 10 / 5 = 2, so one tail character and ']' follow the text. 100 units give 20,
    // limited to 10.
    int32_t tail = (text_length + 1) / 5;
    tail = tail < 1 ? 1 : tail > TAIL_USED_MAX ? TAIL_USED_MAX : tail;
    // The '[' is already counted in size, so at least two units remain here and the closing, which
    // is at most tail units long, fits.
    const int32_t room = length - 1 - size;
    tail = tail > room ? room : tail;
    // A short tail gives only its own characters.
    int32_t from_tail = tail - 1;
    const int32_t tail_length = ct_wcslen(s_tail);
    from_tail = from_tail > tail_length ? tail_length : from_tail;
    char16_t closing[TAIL_USED_MAX + 1];
    std::memcpy(closing, s_tail, sizeof(char16_t) * static_cast<size_t>(from_tail));
    closing[from_tail] = u']';
    // The split index was taken before '[' went in, hence the + 1: in "Save|||hint" it is 4, and
    // the closing goes in at 5, just before the bars.
    const int32_t at = split >= 0 ? split + 1 : size;
    insert_at(out, size, at, closing, from_tail + 1);
    return 1;
}
