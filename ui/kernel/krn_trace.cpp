// The trace value formatter and the trail playback state.
#include "ui/kernel/krn_trace.h"

#include <cstdarg>
#include <cstring>

#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_input.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Appends to a trace buffer, cutting what does not fit.
struct TraceText {
    // Must have room for KRN_TRACE_BUFFER_SIZE units, since the appenders test against that
    // constant and not against a size given by the caller. used stays at most one below it, which
    // leaves a place for the terminator.
    char16_t* buffer;
    int32_t used = 0;

    void ascii(const char* text)
    {
        // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended into a
        // unit such as 0xFF80.
        for (; *text != '\0' && used < KRN_TRACE_BUFFER_SIZE - 1; ++text)
            buffer[used++] = static_cast<unsigned char>(*text);
        buffer[used] = 0;
    }
    void wide(const char16_t* text, int32_t limit)
    {
        for (int32_t i = 0; text[i] != 0 && i < limit && used < KRN_TRACE_BUFFER_SIZE - 1; ++i)
            buffer[used++] = text[i];
        buffer[used] = 0;
    }
    void format(const char* format, ...)
    {
        // Large enough for the longest form, the arc: eight integers of up to 11 characters and 13
        // fixed characters make 101, plus the terminator.
        char narrow[128];
        va_list args;
        va_start(args, format);
        btk_vsnprintf(narrow, sizeof narrow, format, args);
        va_end(args);
        ascii(narrow);
    }
    // Between double quotes, the first 1024 characters and "..." of a longer text.
    void quoted(const char16_t* text)
    {
        int32_t length = 0;
        // Counts no further than one past the limit, enough to tell a longer text. A text of
        // exactly 1024 characters stops at 1024 and gets no "...".
        while (text[length] != 0 && length <= KRN_TRACE_TEXT_LIMIT)
            ++length;
        ascii("\"");
        wide(text, KRN_TRACE_TEXT_LIMIT);
        if (length > KRN_TRACE_TEXT_LIMIT)
            ascii("...");
        ascii("\"");
    }
    // A narrow text as UTF-8, widened unit by unit into the quotes.
    void quoted_narrow(const char* text)
    {
        // The loop can store one unit past the limit, at index 1024, and the terminator then goes
        // to index 1025. The extra unit is not printed; it is what makes quoted() see a longer
        // text and add "...".
        char16_t wide_text[KRN_TRACE_TEXT_LIMIT + 2];
        int32_t length = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text);
        while (*bytes != 0 && length <= KRN_TRACE_TEXT_LIMIT) {
            uint32_t code = *bytes++;
            // The lead byte tells how many bytes follow, and the mask keeps its payload bits: 0x1F
            // for one, 0x0F for two, 0x07 for three. The bytes E2 82 AC start as 0x2, become 0x82
            // and end as 0x20AC. A byte below 0xC0 stands for itself.
            int follow = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
            if (follow > 0)
                code &= 0x3Fu >> follow;
            // Stops at the first byte that is not a continuation byte. The terminating zero is
            // such a byte, so a sequence cut short at the end of the text does not read past it.
            for (; follow > 0 && (*bytes & 0xC0) == 0x80; --follow)
                code = (code << 6) | (*bytes++ & 0x3Fu);
            // A code above 0xFFFF needs two units: 0x1F600 less 0x10000 is 0xF600, which gives
            // 0xD83D and 0xDE00. The test on length keeps room for both; at index 1024 a single
            // unit is stored, and that one is not printed.
            if (code >= 0x10000 && length < KRN_TRACE_TEXT_LIMIT) {
                code -= 0x10000;
                wide_text[length++] = static_cast<char16_t>(0xD800 + (code >> 10));
                code = 0xDC00 + (code & 0x3FF);
            }
            wide_text[length++] = static_cast<char16_t>(code);
        }
        wide_text[length] = 0;
        quoted(wide_text);
    }
};

bool is_output(int32_t code)
{
    // The codes whose printed form starts with "(OUT) ". An integer 42 prints as "42" under code
    // 12 and as "(OUT) 42" under code 14.
    static constexpr int32_t kOutputs[] = {8,  9,  14, 15, 17, 21,  26,  28,  29,  34,  36,  37,
                                           47, 49, 52, 57, 59, 63,  68,  73,  78,  83,  85,  97,
                                           98, 103, 104, 109, 110, 112, 116, 117, 119, 123, 124, 126};
    for (int32_t output : kOutputs) {
        if (output == code)
            return true;
    }
    return false;
}

template <typename T>
const T* record(const void* value)
{
    // Nothing is checked here: the caller picks T by the type code and must have dealt with null
    // before it dereferences the result.
    return static_cast<const T*>(value);
}

void print_pointer(TraceText& out, const void* address)
{
    if (address == nullptr) {
        out.ascii("NULL");
        return;
    }
    const void* pointer = *static_cast<const void* const*>(address);
    const auto bits = reinterpret_cast<uintptr_t>(pointer);
    // Small values are shown as numbers, so 0x1f prints as "0x001f" and a stored null pointer as
    // "0x0000"; "NULL" is kept for a missing address. From 0x10000 up a fixed text replaces the
    // value, so traces carry no addresses that differ between runs.
    if (bits < 0x10000)
        out.format("0x%04x", static_cast<unsigned>(bits));
    else
        out.ascii("(pointer value)");
}

void print_function(TraceText& out, const void* address)
{
    // Unlike print_pointer, a missing address and a stored null function both print "NULL".
    const void* function = address != nullptr ? *static_cast<const void* const*>(address) : nullptr;
    if (function == nullptr) {
        out.ascii("NULL");
        return;
    }
    char* name = _ui_function_name(function);
    out.ascii(name != nullptr ? name : "(pointer value)");
    // The looked-up name belongs to this function, and it may be released now because ascii() has
    // copied its characters.
    freemem(name);
}

// The forms of one family; false for a code no family names.
bool print_family(TraceText& out, const void* value, int32_t code)
{
    // For the integer families the value itself carries the number, not an address. The families
    // that take an address ignore this result.
    const int32_t number = krn_as_int(value);
    switch (code) {
    case 6: case 8: case 9:
        out.ascii(number != 0 ? "TRUE" : "FALSE");
        return true;
    case 12: case 14: case 15: case 114: case 116: case 117: case 121: case 123: case 124:
        out.format("%d", number);
        return true;
    case 19: case 21:
        if (value == nullptr)
            out.ascii("NULL");
        else
            out.format("%g", *record<double>(value));
        return true;
    case 25: case 26: case 28: case 29:
        if (value == nullptr)
            out.ascii("NULL");
        else
            out.quoted_narrow(static_cast<const char*>(value));
        return true;
    case 33: case 34: case 36: case 37:
        if (value == nullptr)
            out.ascii("NULL");
        else
            out.quoted(static_cast<const char16_t*>(value));
        return true;
    case 40:
        out.format("0x%xL", static_cast<unsigned>(number));
        return true;
    case 45: case 47:
        print_pointer(out, value);
        return true;
    case 81: case 87: case 91:
        print_function(out, value);
        return true;
    case 95: case 97: case 98: {
        const char* key = _ui_key_to_text(number, 0, 0);
        out.ascii("<");
        out.ascii(key != nullptr ? key : "");
        out.ascii(">");
        return true;
    }
    case 101: case 103: case 104:
        // Red is the lowest byte: 0x00FF8040 prints as "RGB (64,128,255)".
        out.format("RGB (%d,%d,%d)", number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
        return true;
    case 107: case 109: case 110: {
        const char* name = _ui_krn_attr_name(DB_HANDLE_ERROR, number);
        out.ascii(name != nullptr ? name : "(arg)");
        return true;
    }
    case 128:
        if (number == 0)
            out.ascii("NULL");
        else
            out.quoted_narrow(_ui_krn_class_name(static_cast<intptr_t>(number)));
        return true;
    default:
        break;
    }
    // This list must match the cases of the next switch. Those read through value without a test
    // of their own, so a code added there and not here would dereference null.
    if (value == nullptr &&
        (code == 50 || code == 51 || code == 52 || code == 55 || code == 56 || code == 57 || code == 61 ||
         code == 62 || code == 63 || code == 66 || code == 67 || code == 68 || code == 71 || code == 73 ||
         code == 76 || code == 77 || code == 78)) {
        out.ascii("NULL");
        return true;
    }
    switch (code) {
    case 50: case 51: case 52: {
        const auto* point = record<int32_t>(value);
        out.format("(%d,%d)", point[0], point[1]);
        return true;
    }
    case 55: case 56: case 57: {
        const auto* rect = record<int32_t>(value);
        out.format("(%d,%d) %dx%d", rect[0], rect[1], rect[2], rect[3]);
        return true;
    }
    case 61: case 62: case 63: {
        const auto* size = record<int32_t>(value);
        out.format("%dx%d", size[0], size[1]);
        return true;
    }
    case 66: case 67: case 68: {
        const auto* arc = record<int32_t>(value);
        // Reads eight consecutive integers; the record behind value must hold them all.
        out.format("(%d,%d) %dx%d (%d,%d) (%d,%d)", arc[0], arc[1], arc[2], arc[3], arc[4], arc[5], arc[6], arc[7]);
        return true;
    }
    case 71: case 73: {
        const auto* fraction = record<int32_t>(value);
        // Whole part, numerator, denominator: {2,0,1} prints "2", {0,3,4} prints "3/4" and {1,3,4}
        // prints "1 3/4". Testing the numerator first makes a zero fraction print "0".
        if (fraction[1] == 0)
            out.format("%d", fraction[0]);
        else if (fraction[0] == 0)
            out.format("%d/%d", fraction[1], fraction[2]);
        else
            out.format("%d %d/%d", fraction[0], fraction[1], fraction[2]);
        return true;
    }
    case 76: case 77: case 78:
        out.ascii("(node data)");
        return true;
    default:
        return false;
    }
}

// The three variables work together in _ui_krn_trail_is_playing: an installed test replaces the
// flag, and polling overrides both.
int s_playing = 0;
int s_polling = 0;
KrnTrailPlayingFn* s_playing_test = nullptr;

} // namespace

void _ui_krn_format_trace_value(const void* value, int32_t code, char16_t* buffer)
{
    TraceText out{buffer};
    buffer[0] = 0;
    // Written before the value, so an output without an address reads "(OUT) NULL". print_family
    // writes nothing when it returns false, which lets the fallback text follow the prefix
    // directly.
    if (is_output(code))
        out.ascii("(OUT) ");
    if (print_family(out, value, code))
        return;
    // Arrays and every other code: the value is not printed.
    out.ascii(value != nullptr ? "(arg)" : "NULL");
}

int _ui_krn_trace_masks_text(db_handle component)
{
    return krn_has_attr(component, UI_ATTR_PASSWORD) != 0 && _ui_attr_retrieve_int(component, UI_ATTR_PASSWORD) != 0
               ? 1
               : 0;
}

int _ui_krn_trail_is_playing()
{
    // While a test is installed, s_playing is not looked at. Setting the flag then changes nothing
    // here until the test is removed.
    const int playing = s_playing_test != nullptr ? s_playing_test() : s_playing;
    return playing != 0 && s_polling == 0 ? 1 : 0;
}

void _ui_krn_set_trail_playing(int on)
{
    s_playing = on != 0 ? 1 : 0;
}

int _ui_krn_get_trail_playing_flag()
{
    // The bare flag, without the installed test or the polling state, so it can differ from
    // _ui_krn_trail_is_playing.
    return s_playing;
}

void _ui_krn_set_trail_playing_func(KrnTrailPlayingFn* test)
{
    s_playing_test = test;
}

KrnTrailPlayingFn* _ui_krn_get_trail_playing_func()
{
    return s_playing_test;
}

void _ui_krn_set_trail_polling(int on)
{
    s_polling = on != 0 ? 1 : 0;
}
