// The UI message reporter: settings, the kept message, printing, the
// breakpoint substrings, the fatal policy and component paths.
#include "ui/database/ui_msg.h"
#include "ui/database/ui_msg_settings.h"

#include "coretools/services/ct_breakpoint.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_getenv.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <cctype>
#include <cstring>

namespace {

constexpr ui_hidden_name AUDIENCE_SETTING = ui_hide_name("UI_MSG_AUDIENCE");
constexpr ui_hidden_name FATAL_SETTING = ui_hide_name("UI_MSG_FATAL");
constexpr ui_hidden_name LEVEL_SETTING = ui_hide_name("UI_MSG_LEVEL");
constexpr ui_hidden_name BREAKPOINT_SETTING = ui_hide_name("UI_MSG_BREAKPOINT");

constexpr uint32_t MASK_INFO = 1;
constexpr uint32_t MASK_ERROR = 2;
// As a number this is 0xFFFFFFF0, so it leaves the INFO and ERROR bits alone; values 4 and 8 are
// switched on only by ALL.
constexpr uint32_t MASK_DEBUG = ~0xFu; // every bit of value 16 and above
constexpr uint32_t MASK_ALL = ~0u;
constexpr size_t LEVEL_ITEM_MAX = 40;
constexpr size_t PATH_BUFFER_REUSE = 1024;

struct AudienceName {
    const char* name;
    int32_t audience;
};

// The words accepted in the settings, compared without regard to case. They need not match what
// uimsg_audience_name prints: the internal audience is printed as UI-INTERNAL. An entry with
// audience 0 would look like a failed lookup.
const AudienceName s_audience_settings[] = {
    {"USER", UIMSG_USER}, {"APPLICATION", UIMSG_APPLICATION}, {"HOOKWORM", UIMSG_UI_INTERNAL}, {"COMMAND", UIMSG_COMMAND}};

bool s_initialised;
int32_t s_audience_setting = UIMSG_USER;
uint32_t s_level_mask = MASK_INFO | MASK_ERROR;
bool s_fatal_switch;
int32_t s_fatal_audience = UIMSG_USER;
char s_kept[UIMSG_KEPT_SIZE];
// While set, s_kept holds a message nobody has fetched, and emit does not overwrite it; the first
// user message therefore wins over later ones.
bool s_kept_flag;
// Becomes 1 with the first error sent to the application audience and stays so until
// uimsg_clear_last_error; it is also what uimsg_verror returns.
int s_sticky;

// Breakpoint substrings: the saved list and the working copy of a group.
char* s_breakpoint_text; // the setting's copy, cut at blanks
// These pointers lead into s_breakpoint_text, so the count must drop to 0 whenever that text is
// freed.
const char* s_saved[UIMSG_MAX_BREAKPOINTS];
int s_saved_count;
const char* s_working[UIMSG_MAX_BREAKPOINTS];
int s_working_count;
bool s_breakpoints_loaded;
// True when the next message starts a new group, which makes breakpoint_list restore the working
// copy.
bool s_refresh = true;
int32_t s_breakpoint_hits;

char* s_path_buffer;
size_t s_path_size;

// The audience setting's value for a name, or 0.
int32_t audience_of_name(const char* value)
{
    for (const AudienceName& entry : s_audience_settings) {
        if (btk_strcasecmp(value, entry.name) == 0)
            return entry.audience;
    }
    return 0;
}

bool is_one_of(const char* value, const char* a, const char* b, const char* c)
{
    return btk_strcasecmp(value, a) == 0 || btk_strcasecmp(value, b) == 0 || btk_strcasecmp(value, c) == 0;
}

void read_audience_setting()
{
    const char* value = _ui_getenv_hidden(AUDIENCE_SETTING);
    if (value == nullptr)
        return;
    const int32_t audience = audience_of_name(value);
    if (audience != 0) {
        s_audience_setting = audience;
        return;
    }
    // The default is put back before reporting, because the report itself passes through emit and
    // is filtered by this value.
    s_audience_setting = UIMSG_USER;
    uimsg_error(UIMSG_USER, "Unknown value '%s' in audience environment variable\n", value);
}

// Takes three kinds of value: an off word changes nothing, an on word sets s_fatal_switch, and an
// audience name sets s_fatal_audience instead. uimsg_verror tests the two separately.
void read_fatal_setting()
{
    const char* value = _ui_getenv_hidden(FATAL_SETTING);
    if (value == nullptr || is_one_of(value, "FALSE", "OFF", "NO"))
        return;
    if (is_one_of(value, "TRUE", "ON", "YES")) {
        s_fatal_switch = true;
        return;
    }
    const int32_t audience = audience_of_name(value);
    if (audience != 0) {
        s_fatal_audience = audience;
        return;
    }
    uimsg_error(UIMSG_USER, "Unknown value '%s' in fatal error environment variable\n", value);
}

// One item of the level setting, blanks and tabs around it removed.
void apply_level_item(const char* item, size_t length)
{
    while (length > 0 && (*item == ' ' || *item == '\t')) {
        ++item;
        --length;
    }
    while (length > 0 && (item[length - 1] == ' ' || item[length - 1] == '\t'))
        --length;
    if (length == 0)
        return;
    // Room for 40 characters and the terminator; a leading '~' counts towards the 40. A longer
    // item leaves the level mask unchanged.
    char text[LEVEL_ITEM_MAX + 1];
    if (length > LEVEL_ITEM_MAX) {
        char* copy = static_cast<char*>(getmem(length + 1));
        if (copy != nullptr) {
            std::memcpy(copy, item, length);
            uimsg_error(UIMSG_USER, "Environment item <%s> too long (max=%d)", copy, static_cast<int>(LEVEL_ITEM_MAX));
            freemem(copy);
        }
        return;
    }
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(item[i])));
    text[length] = '\0';
    // A leading '~' takes the named bits out of the mask. Starting from the default 3,
    // "~INFO,DEBUG" gives 2 and then 0xFFFFFFF2. Items apply from left to right on top of the
    // default, so their order can matter.
    const bool remove = text[0] == '~';
    const char* name = remove ? text + 1 : text;
    uint32_t bits = 0;
    if (std::strcmp(name, "INFO") == 0)
        bits = MASK_INFO;
    else if (std::strcmp(name, "ERROR") == 0)
        bits = MASK_ERROR;
    else if (std::strcmp(name, "DEBUG") == 0)
        bits = MASK_DEBUG;
    else if (std::strcmp(name, "ALL") == 0)
        bits = MASK_ALL;
    if (bits == 0) {
        // The length is the same as that of the upper-case copy, so the terminator set above still
        // ends the text.
        std::memcpy(text, item, length); // reported as written
        uimsg_error(UIMSG_USER, "Unknown option <%s> in environment variable", text);
        return;
    }
    s_level_mask = remove ? s_level_mask & ~bits : s_level_mask | bits;
}

void read_level_setting()
{
    const char* value = _ui_getenv_hidden(LEVEL_SETTING);
    if (value == nullptr)
        return;
    const char* start = value;
    const char* end = value + std::strlen(value);
    const char* open = start + std::strspn(start, " \t");
    const char* close = end;
    while (close > open && (close[-1] == ' ' || close[-1] == '\t'))
        --close;
    // Brackets are dropped only as a pair around the whole value: "(INFO, DEBUG)" is read as
    // "INFO, DEBUG". The test for a non-blank value comes first, so that neither end is read when
    // nothing is left.
    if (open < close && *open == '(' && close[-1] == ')') {
        start = open + 1;
        end = close - 1;
    }
    // An end equal to start is let through: after a trailing comma the search covers zero bytes,
    // the item is empty and apply_level_item ignores it, then the loop stops.
    while (start <= end) {
        const char* comma = static_cast<const char*>(std::memchr(start, ',', static_cast<size_t>(end - start)));
        const char* item_end = comma != nullptr ? comma : end;
        apply_level_item(start, static_cast<size_t>(item_end - start));
        if (comma == nullptr)
            break;
        start = comma + 1;
    }
}

void load_breakpoints()
{
    // Set before anything can fail, so a missing setting or a failed allocation is not tried again
    // until uimsg_forget_settings.
    s_breakpoints_loaded = true;
    const char* value = _ui_getenv_hidden(BREAKPOINT_SETTING);
    if (value == nullptr || *value == '\0')
        return;
    const size_t length = std::strlen(value);
    s_breakpoint_text = static_cast<char*>(getmem(length + 1));
    if (s_breakpoint_text == nullptr)
        return;
    std::memcpy(s_breakpoint_text, value, length + 1);
    int count = 0;
    for (char* token = s_breakpoint_text; *token != '\0';) {
        token += std::strspn(token, " ");
        if (*token == '\0')
            break;
        char* end = token + std::strcspn(token, " ");
        // Must be noted before the cut below, which makes every token end in a terminator. Without
        // it the step past the end of the last token would leave the copy.
        const bool last = *end == '\0';
        *end = '\0';
        if (count == UIMSG_MAX_BREAKPOINTS) {
            count = 0; // more than the list holds: no list at all
            break;
        }
        s_saved[count++] = token;
        token = last ? end : end + 1;
    }
    s_saved_count = count;
}

// The working list of the current group, refreshed at its start; null when
// there is no list.
const char** breakpoint_list()
{
    if (!s_breakpoints_loaded)
        load_breakpoints();
    // Within a continued group the working copy keeps its removals, so the substrings may be found
    // in different messages of that group.
    if (s_refresh) {
        std::memcpy(s_working, s_saved, sizeof(s_saved[0]) * static_cast<size_t>(s_saved_count));
        s_working_count = s_saved_count;
    }
    // Judged by the saved count, not the working one: a list whose substrings have all been found
    // is still a list, and emit needs that to recognise a hit.
    return s_saved_count > 0 ? s_working : nullptr;
}

void initialise()
{
    if (s_initialised)
        return;
    // Those reports call uimsg_error, which enters this function again; with the flag still clear
    // that would recurse without end.
    s_initialised = true; // before reading: the settings report their own faults
    s_kept_flag = false;
    read_audience_setting();
    read_fatal_setting();
    read_level_setting();
}

// Keeps, filters, matches and prints one message, in that order. A null format prints and matches
// nothing and drops the continuation bit, so such a call just closes the group that is open.
void emit(int32_t audience, int32_t level, const char* format, va_list args)
{
    const char* text = nullptr;
    va_list copy;
    // Keeping comes before the audience filter, so uimsg_get_last_error can return a message that
    // was never printed. Formatting works on a copy of the arguments, which leaves the caller's
    // list usable for a second attempt further down.
    if (format != nullptr && !s_kept_flag && (audience & UIMSG_USER) != 0) {
        va_copy(copy, args);
        text = ct_vsprintf(nullptr, format, copy);
        va_end(copy);
        if (text != nullptr) {
            std::strncpy(s_kept, text, UIMSG_KEPT_SIZE - 1);
            s_kept[UIMSG_KEPT_SIZE - 1] = '\0';
            s_kept_flag = true;
        }
    }
    // With the audience setting at USER only errors can go on, and only if they are not addressed
    // to the internal audience and the run mode is neither normal nor regression. Whatever returns
    // here leaves the breakpoint group as it was.
    if (s_audience_setting == UIMSG_USER &&
        !(level == UIMSG_LEVEL_ERROR && (audience & ~UIMSG_CONTINUATION) != UIMSG_UI_INTERNAL &&
          !is_normal_run_mode() && !is_regression_run_mode()))
        return;
    const char** list = breakpoint_list();
    if (format == nullptr) {
        audience &= ~UIMSG_CONTINUATION;
    } else {
        if (text == nullptr) {
            va_copy(copy, args);
            text = ct_vsprintf(nullptr, format, copy);
            va_end(copy);
        }
        if (text == nullptr)
            text = "";
        if (list != nullptr) {
            // Going downwards makes removal by swapping sound: the entry moved into the gap comes
            // from the end and has already been tested. With three entries and a match at 1, entry
            // 2 moves to 1, the count becomes 2 and the loop goes on with 0.
            for (int i = s_working_count - 1; i >= 0; --i) {
                if (std::strstr(text, s_working[i]) != nullptr) {
                    s_working[i] = s_working[--s_working_count];
                }
            }
        }
        const size_t format_length = std::strlen(format);
        const bool ends_line = format_length > 0 && format[format_length - 1] == '\n';
        // A user error reads "%UIMSG-USER-ERROR, text". The line break is judged by the format,
        // not by the finished text, so a format of "%s" gets one added even if its argument ends
        // in one.
        console_fprintf(btk_get_stderr(), "%s%s-%s-%s, %s%s", "%", "UIMSG", uimsg_audience_name(audience),
                        uimsg_level_name(level), text, ends_line ? "" : "\n");
    }
    const bool ends_group = (audience & UIMSG_CONTINUATION) == 0;
    s_refresh = ends_group;
    // A hit needs every saved substring to have been found by the end of the group; one left over
    // means no hit, and the next group starts again with the full list.
    if (ends_group && list != nullptr && s_working_count == 0) {
        ++s_breakpoint_hits;
        wqn_breakpoint_stack_dump();
    }
}

// The component-path buffer with room for size bytes, or null: made at the
// need, grown to a larger need, reused while it is at most 1024 bytes, and a
// larger one brought back to the larger of the need and 1024.
char* path_buffer(size_t size)
{
    // With a buffer of 3000 bytes, a need of 20 shrinks it to 1024 and a need of 2000 shrinks it
    // to 2000; with one of 600 bytes, a need of 500 leaves it alone.
    size_t wanted = s_path_size;
    if (s_path_buffer == nullptr || size > s_path_size)
        wanted = size;
    else if (s_path_size > PATH_BUFFER_REUSE)
        wanted = size > PATH_BUFFER_REUSE ? size : PATH_BUFFER_REUSE;
    if (s_path_buffer == nullptr || wanted != s_path_size) {
        void* resized = relocmem(s_path_buffer, wanted);
        // The old pointer and size stay recorded together, so a later call can still use or resize
        // the earlier buffer.
        if (resized == nullptr)
            return nullptr;
        s_path_buffer = static_cast<char*>(resized);
        s_path_size = wanted;
    }
    return s_path_buffer;
}

} // namespace

const char* uimsg_audience_name(int32_t audience)
{
    // The two modifier bits are masked out first, so a fatal or continued message prints the same
    // name as a plain one. Combined audiences match no case and give an empty name.
    switch (audience & ~(UIMSG_FATAL | UIMSG_CONTINUATION)) {
    case UIMSG_USER:
        return "USER";
    case UIMSG_APPLICATION:
        return "APPLICATION";
    case UIMSG_UI_INTERNAL:
        return "UI-INTERNAL";
    case UIMSG_COMMAND:
        return "COMMAND";
    default:
        return "";
    }
}

const char* uimsg_level_name(int32_t level)
{
    switch (level) {
    case UIMSG_LEVEL_INFO:
        return "INFO";
    case UIMSG_LEVEL_ERROR:
        return "ERROR";
    case UIMSG_LEVEL_DEBUG:
        return "DEBUG";
    case UIMSG_LEVEL_MESSAGE:
        return "MESSAGE";
    case UIMSG_LEVEL_COMMAND:
        return "COMMAND";
    default:
        return "UNKNOWN";
    }
}

int uimsg_verror(int32_t audience, const char* format, va_list args)
{
    initialise();
    emit(audience, UIMSG_LEVEL_ERROR, format, args);
    // Set after printing but before the fatal tests, so the very error that makes the state sticky
    // already counts in them.
    if ((audience & UIMSG_APPLICATION) != 0)
        s_sticky = 1;
    // With the switch on, an audience setting of UI_INTERNAL aborts on any error, while
    // APPLICATION needs both the sticky state and a message carrying the fatal bit.
    if (s_fatal_switch && (s_audience_setting == UIMSG_UI_INTERNAL ||
                           (s_audience_setting == UIMSG_APPLICATION && s_sticky && (audience & UIMSG_FATAL) != 0)))
        dbg_fatal_abort();
    // This policy does not look at the fatal bit or the audience setting. At its default of USER
    // it does nothing.
    if (s_fatal_audience == UIMSG_UI_INTERNAL || (s_fatal_audience == UIMSG_APPLICATION && s_sticky))
        return dbg_err_crash("UI", "Fatal error encountered");
    return s_sticky;
}

int uimsg_error(int32_t audience, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = uimsg_verror(audience, format, args);
    va_end(args);
    return result;
}

void uimsg_vinfo(int32_t audience, const char* format, va_list args)
{
    initialise();
    const int32_t plain = audience & ~UIMSG_CONTINUATION;
    // Audience values are compared as numbers, so a setting admits its own audience and those with
    // lower values; COMMAND stands apart and admits only itself. Only the continuation bit is
    // removed before the comparison.
    const bool audience_matches = s_audience_setting == UIMSG_COMMAND ? plain == UIMSG_COMMAND
                                                                      : plain <= s_audience_setting;
    if ((s_level_mask & MASK_INFO) != 0 && audience_matches)
        emit(audience, UIMSG_LEVEL_INFO, format, args);
}

void uimsg_info(int32_t audience, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    uimsg_vinfo(audience, format, args);
    va_end(args);
}

void uimsg_vdebug(int32_t class_bits, const char* format, va_list args)
{
    initialise();
    // One shared bit is enough to pass. A class made only of bits from 16 upwards stays silent
    // until the level setting has switched on DEBUG or ALL.
    if ((static_cast<uint32_t>(class_bits) & s_level_mask) != 0)
        emit(UIMSG_UI_INTERNAL, UIMSG_LEVEL_DEBUG, format, args);
}

void uimsg_debug(int32_t class_bits, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    uimsg_vdebug(class_bits, format, args);
    va_end(args);
}

const char* uimsg_get_last_error()
{
    if (!s_kept_flag)
        return "";
    // Fetching releases the slot but leaves the text in place. The pointer leads to the static
    // buffer, so the next user message overwrites what the caller sees; the sticky state is not
    // touched.
    s_kept_flag = false;
    return s_kept;
}

void uimsg_clear_last_error()
{
    s_kept_flag = false;
    s_sticky = 0;
}

int32_t uimsg_get_audience()
{
    // Does not read the settings itself: before the first message this is the default, USER.
    return s_audience_setting;
}

int32_t uimsg_breakpoint_count()
{
    return s_breakpoint_hits;
}

uint32_t uimsg_get_level_mask()
{
    return s_level_mask;
}

// Returns the settings to their defaults so that the next message reads the environment again. The
// sticky state and the hit count survive; a kept message is dropped when initialise next runs.
void uimsg_forget_settings()
{
    s_initialised = false;
    s_audience_setting = UIMSG_USER;
    s_level_mask = MASK_INFO | MASK_ERROR;
    s_fatal_switch = false;
    s_fatal_audience = UIMSG_USER;
    if (s_breakpoint_text != nullptr)
        freemem(s_breakpoint_text);
    s_breakpoint_text = nullptr;
    s_saved_count = 0;
    s_working_count = 0;
    s_breakpoints_loaded = false;
    s_refresh = true;
}

// The result is "owner@device", with " (name)" added for a sub-component. It may be a literal, the
// owner's name itself or the shared path buffer, so the caller must not free it and should copy it
// before asking for another path.
const char* _ui_msg_component_path(db_handle component)
{
    if (component == DB_HANDLE_ERROR)
        return "<DB_HANDLE_ERROR>";
    if (db_is_key_handle(component) == 0)
        return "<invalid>";
    const char* owner = _ui_krn_get_name(_ui_krn_get_owner(component));
    if (owner == nullptr) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - could not get name of component", "_ui_msg_component_path");
        return "<invalid>";
    }
    const db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - could not get device of component: %s", "_ui_msg_component_path", owner);
        // From here on a failed device lookup still yields the bare owner name, not "<invalid>".
        return owner;
    }
    const char* device_name = _ui_krn_get_name(device);
    if (device_name == nullptr) {
        uimsg_info(UIMSG_UI_INTERNAL, "%s - could not get name of device for component: %s",
                   "_ui_msg_component_path", owner);
        return owner;
    }
    const char* own_name = _ui_krn_is_sub_component(component) ? _ui_krn_get_name(component) : nullptr;
    // One byte is for '@' and one for the terminator; the 3 below covers the blank and both
    // brackets. For "a@bc (d)" that is 1 + 1 + 2 + 1 + 3 + 1 = 9, eight characters and the
    // terminator. A change to the layout must change this sum too, as the copying below does no
    // checks.
    size_t size = std::strlen(owner) + 1 + std::strlen(device_name) + 1;
    if (own_name != nullptr)
        size += 3 + std::strlen(own_name);
    char* buffer = path_buffer(size);
    if (buffer == nullptr)
        return "<invalid>";
    std::strcpy(buffer, owner);
    std::strcat(buffer, "@");
    std::strcat(buffer, device_name);
    if (own_name != nullptr) {
        std::strcat(buffer, " (");
        std::strcat(buffer, own_name);
        std::strcat(buffer, ")");
    }
    return buffer;
}
