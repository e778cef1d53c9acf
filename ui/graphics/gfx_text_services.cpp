// Small text services used all over the UI: the Unicode mode, legacy
// characters, fallback fonts, mnemonics, the native form handed to the
// platform's text calls, the shared scratch buffers, texts that carry a
// message handle, and message texts. Each shared buffer follows its own
// growth rule so that one huge text does not keep a huge buffer for good.
#include <algorithm>
#include <cstring>

#include "coretools/messages/msg_format.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/graphics/internal/gfx_text_internal.h"
#include "zarevud/baselib/btk_lwide.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Converts and prepares UI strings and picks fonts for characters, handing many results back in
// process-wide buffers instead of fresh memory. A result in such a buffer lasts only until a later
// call rewrites or resizes that buffer, so whoever needs it longer must copy it. Conversion to the
// native form runs in a fixed order: reverse the lines, double the ampersands, then one pass that
// rewrites line ends, quotes and direction marks. The pointer texts and the narrow and wide
// scratch buffers are reached from outside through a query table.
constexpr int32_t kServicesWindowsDisplay = 17;
constexpr int32_t kMinimumBuffer = 1024;
constexpr int32_t kLargeBuffer = 65536;
constexpr int32_t kMessageBuffer = 1040;
constexpr int32_t kPointerBuffer = 40;
constexpr char16_t kLeftToRightOverride = 0x202D;
constexpr char16_t kLeftToRightMark = 0x200E;

// A process-wide buffer of elements of T with its size in elements.
template <typename T>
struct SharedBuffer {
    T* data = nullptr;
    int32_t size = 0;

    // Exactly n elements (contents not kept); false when none could be had.
    bool resize(int32_t n)
    {
        // The data test matters for a first request of 0 elements: the size already matches, but
        // nothing is allocated yet, and one element is then taken.
        if (n == size && data != nullptr)
            return true;
        T* fresh = static_cast<T*>(getmem_null(sizeof(T) * static_cast<size_t>(std::max(n, 1))));
        if (fresh == nullptr)
            return false;
        // The old block goes only once the new one exists, so a failed request leaves the buffer
        // as it was. Pointers handed out earlier dangle from here on.
        freemem(data);
        data = fresh;
        size = n;
        return true;
    }
    // The scratch rule: max(n, 1024) at first, n when larger, back to
    // max(n, 1024) once 65536 or more when n fits.
    T* scratch(int32_t n)
    {
        if (n < 0)
            return nullptr;
        if (data == nullptr)
            return resize(std::max(n, kMinimumBuffer)) ? data : nullptr;
        if (n > size)
            return resize(n) ? data : nullptr;
        // After a request for 70000 elements the buffer holds 70000; a following request for 10
        // shrinks it to 1024, and one for 69000 makes it exactly 69000.
        if (size >= kLargeBuffer)
            return resize(std::max(n, kMinimumBuffer)) ? data : nullptr;
        return data;
    }
};

SharedBuffer<char> s_narrow;
SharedBuffer<char16_t> s_wide;
SharedBuffer<char16_t> s_stripped;
SharedBuffer<char16_t> s_native;
SharedBuffer<char16_t> s_cr_stripped;
char16_t s_message[kMessageBuffer];
char16_t s_pointer[kPointerBuffer];

// The range test comes first, so the cast never sees a code point that needs more than one UTF-16
// unit.
bool is_space(uint32_t c)
{
    return c <= 0xFFFF && btk_iswspace(static_cast<btk_wint>(c)) != 0;
}

// A character that ends a lone "&": the end, or white space.
bool ends_marker(char16_t c)
{
    return c == 0 || is_space(c);
}

// These are the marks, embeddings and overrides that the native conversion drops from its input,
// so that the ones it writes itself are the only ones of this set among the converted characters.
bool is_direction_control(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E);
}

char* narrow_scratch(int32_t size)
{
    return s_narrow.scratch(size);
}

char16_t* wide_scratch(int32_t size)
{
    return s_wide.scratch(size);
}

char* to_narrow_scratch(const char16_t* text)
{
    if (text == nullptr)
        return nullptr;
    // Three bytes per unit are enough for UTF-8, where a surrogate pair takes four bytes for its
    // two units; ten units reserve 31 bytes with the terminator.
    char* buffer = s_narrow.scratch(gfx_text_length(text) * 3 + 1);
    return buffer != nullptr ? ct_wstostr(buffer, text) : nullptr;
}

// The leading carriage return is what decode_pointer recognizes. Going through uint32_t keeps a
// negative handle from being sign-extended to a wider pointer. Each call overwrites the same
// static text.
const char16_t* encode_pointer(int32_t message)
{
    (void)ct_swprintf(s_pointer, "\r%pL", reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(message))));
    return s_pointer;
}

// Reads back what encode_pointer wrote and keeps the low 32 bits. It answers 0 for a text without
// the leading carriage return or without a readable pointer, and 0 also stands for no message in
// _ui_text_of_message.
int32_t decode_pointer(const char16_t* text)
{
    if (text == nullptr || text[0] != u'\r')
        return 0;
    void* value = nullptr;
    if (ct_swscanf(text + 1, "%p", &value) != 1)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value)));
}

const char16_t* message_text(int32_t message)
{
    return _ui_text_of_message(message, 0);
}

} // namespace

// ---- Characters and fonts ---------------------------------------------------------------

int _ui_text_unicode_mode()
{
    // The conditional applies to the whole "or", and the library is asked only when the display
    // kind does not already decide.
    return _ui_get_display_device_kind() == kServicesWindowsDisplay || btk_unicode_enabled() != 0 ? 1 : 0;
}

// Converts a single legacy unit by way of the wide-character library. Values above 0xFFFF are
// taken as already converted, and a unit that fails to convert, or converts to nothing or to zero,
// comes back unchanged.
uint32_t _ui_text_char_to_unicode(uint32_t c)
{
    if (c > 0xFFFF)
        return c;
    const char16_t in[1] = {static_cast<char16_t>(c)};
    char16_t out[2] = {};
    const char16_t* from = in;
    char16_t* to = out;
    if (btk_uni_lwide_to_wide(&to, out + 2, &from, in + 1) < 0 || to == out || out[0] == 0)
        return c;
    // A surrogate pair becomes one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    if (to - out == 2 && gfx_text_is_high_surrogate(out[0]) && gfx_text_is_low_surrogate(out[1]))
        return 0x10000 + ((out[0] - 0xD800u) << 10) + (out[1] - 0xDC00u);
    return out[0];
}

// Returns a new block that the caller must free. It has two units for each input unit because one
// legacy unit may turn into a surrogate pair; units below 0x80 skip the conversion.
char16_t* gfx_text_legacy_to_unicode(const char16_t* text)
{
    const int32_t length = gfx_text_length(text);
    auto* out = static_cast<char16_t*>(getmem(sizeof(char16_t) * (2 * static_cast<size_t>(length) + 1)));
    int32_t written = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t c = text[i] >= 0x80 ? _ui_text_char_to_unicode(text[i]) : text[i];
        if (c > 0xFFFF) {
            out[written++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[written++] = static_cast<char16_t>(c);
        }
    }
    out[written] = 0;
    return out;
}

// The order of the fonts is their priority: the first one whose ranges hold the character wins.
// ASCII and white space never ask for a fallback.
ui_font _ui_text_fallback_font_for_char(uint32_t c, int32_t count, const ui_font* fonts)
{
    if (c < 0x80 || is_space(c) || fonts == nullptr)
        return UI_FONT_NONE;
    for (int32_t i = 0; i < count; ++i) {
        const ui_unicode_range_t* ranges = nullptr;
        const int32_t n = _ui_font_get_unicode_ranges(fonts[i], &ranges);
        if (n <= 0)
            continue;
        // The binary search needs the ranges sorted by their first character and not overlapping.
        // It finds the first range starting after c, so only the one before it can hold c. With
        // 0x400-0x4FF and 0x600-0x6FF, 0x500 is checked against the first range and rejected.
        const ui_unicode_range_t* at = std::upper_bound(
            ranges, ranges + n, c, [](uint32_t value, const ui_unicode_range_t& range) { return value < range.first; });
        if (at != ranges && c <= (at - 1)->last)
            return fonts[i];
    }
    return UI_FONT_NONE;
}

// ---- Mnemonics ------------------------------------------------------------------------------

int32_t _ui_text_find_mnemonic(const char16_t* label, char16_t* character)
{
    if (character != nullptr)
        *character = 0;
    label = gfx_text_start(label);
    if (label == nullptr)
        return -1;
    for (int32_t i = 0; label[i] != 0; ++i) {
        if (label[i] != u'&')
            continue;
        // A doubled ampersand stands for a literal one, so both units are stepped over and the
        // second cannot start a mnemonic.
        if (label[i + 1] == u'&') {
            ++i;
            continue;
        }
        if (ends_marker(label[i + 1]))
            continue;
        if (character != nullptr)
            *character = label[i + 1];
        // The index counts units of the label with its ampersands still in place: "Save && &Quit"
        // gives 9, whereas _ui_text_strip_mnemonic reports 7 for the same label.
        return i + 1;
    }
    return -1;
}

// Removes the markers and reports the first mnemonic with its index in the stripped text. Later
// markers are removed too but not reported. The result is null when there is no label or no
// buffer.
const char16_t* _ui_text_strip_mnemonic(const char16_t* label, int32_t length, char16_t* character, int32_t* index)
{
    if (character != nullptr)
        *character = 0;
    if (index != nullptr)
        *index = -1;
    label = gfx_text_start(label);
    if (label == nullptr)
        return nullptr;
    const int32_t n = gfx_text_span_length(label, length);
    // Without an ampersand nothing is copied: the result points into the caller's label and is not
    // cut off at length.
    if (std::find(label, label + n, u'&') == label + n)
        return label;
    char16_t* out = nullptr;
    if (s_stripped.data == nullptr)
        out = s_stripped.resize(std::max(n + 1, kMinimumBuffer)) ? s_stripped.data : nullptr;
    else if (n >= s_stripped.size)
        out = s_stripped.resize(n + 1) ? s_stripped.data : nullptr;
    else if (s_stripped.size >= kLargeBuffer)
        out = s_stripped.resize(std::max(n + 1, kMinimumBuffer)) ? s_stripped.data : nullptr;
    else
        out = s_stripped.data;
    if (out == nullptr)
        return nullptr;
    int32_t written = 0;
    bool after_marker = false;
    bool found = false;
    for (int32_t i = 0; i < n; ++i) {
        // The end of the span counts as a terminator, so an ampersand in its last place stays
        // literal even when the label goes on behind it.
        const char16_t next = i + 1 < n ? label[i + 1] : char16_t{0};
        // Requiring that the previous unit was no marker lets the second ampersand of "&&" fall
        // through and be written once.
        if (label[i] == u'&' && !after_marker && !ends_marker(next)) {
            after_marker = true;
            continue;
        }
        if (after_marker && !found && label[i] != u'&') {
            found = true;
            if (character != nullptr)
                *character = label[i];
            // The index is taken before the character is written, so it is the character's own
            // place in the output.
            if (index != nullptr)
                *index = written;
        }
        after_marker = false;
        out[written++] = label[i];
    }
    out[written] = 0;
    return out;
}

// ---- The native form --------------------------------------------------------------------------

char16_t* _ui_text_double_ampersands(const char16_t* text, int32_t* length)
{
    if (text == nullptr || length == nullptr)
        return nullptr;
    const int32_t n = *length;
    // Counting first gives the exact allocation and lets a text with nothing to double return null
    // with its length untouched. "R & D" becomes "R && D", and the length goes from 5 to 6.
    int32_t doubled = 0;
    for (int32_t i = 0; i < n; ++i)
        doubled += text[i] == u'&' && (i + 1 >= n || ends_marker(text[i + 1])) ? 1 : 0;
    if (doubled == 0)
        return nullptr;
    auto* out = static_cast<char16_t*>(getmem(sizeof(char16_t) * (static_cast<size_t>(n + doubled) + 1)));
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        out[written++] = text[i];
        if (text[i] == u'&' && (i + 1 >= n || ends_marker(text[i + 1])))
            out[written++] = u'&';
    }
    out[written] = 0;
    *length = written;
    return out;
}

// Reverses each line in place within a copy that the caller must free; the line feeds keep their
// positions. "ab\ncd" becomes "ba\ndc".
char16_t* _ui_text_reverse_lines(const char16_t* text, int32_t length)
{
    if (text == nullptr)
        return nullptr;
    char16_t* out = gfx_text_copy(text, length);
    int32_t start = 0;
    while (start <= length) {
        int32_t end = start;
        while (end < length && text[end] != u'\n')
            ++end;
        int32_t to = end;
        for (int32_t i = start; i < end; ++i) {
            // A surrogate pair moves as a unit, because swapping its halves would leave no valid
            // character.
            if (gfx_text_is_high_surrogate(text[i]) && i + 1 < end && gfx_text_is_low_surrogate(text[i + 1])) {
                to -= 2;
                out[to] = text[i];
                out[to + 1] = text[i + 1];
                ++i;
            } else {
                out[--to] = text[i];
            }
        }
        start = end + 1;
    }
    return out;
}

// Returns the shared native buffer, which is resized to fit each text exactly, or null when there
// is no text or no buffer.
const char16_t* _ui_text_to_native_ex(const char16_t* text, int32_t length, int32_t flags, int32_t override_directions,
                                      const char16_t* newline)
{
    text = gfx_text_start(text);
    if (text == nullptr)
        return nullptr;
    int32_t n = gfx_text_span_length(text, length);
    char16_t* reversed = (flags & UI_TEXT_RTL) != 0 ? _ui_text_reverse_lines(text, n) : nullptr;
    const char16_t* source = reversed != nullptr ? reversed : text;
    // Doubling may lengthen the text and updates n to match, so everything below must use source
    // together with n, not the original length.
    char16_t* doubled = (flags & UI_TEXT_MNEMONIC) != 0 ? _ui_text_double_ampersands(source, &n) : nullptr;
    source = doubled != nullptr ? doubled : source;
    const bool prefix = newline == nullptr && override_directions != 0;
    const char16_t line_feed[] = u"\n";
    const char16_t* line_end = newline != nullptr ? newline : line_feed;
    const int32_t line_end_length = gfx_text_length(line_end);
    // Every character may bring a mark or an override with it; a line end
    // brings its newline text and the prefix.
    int32_t room = 2 * n + 1;
    // With a newline of two units, "a\nb" needs 2 * 3 + 1 + 3 = 10 units, and the terminator makes
    // 11. The writing loop does no bounds check and relies on this sum.
    for (int32_t i = 0; i < n; ++i)
        room += source[i] == u'\n' ? line_end_length + 1 : 0;
    char16_t* out = s_native.resize(room + 1) ? s_native.data : nullptr;
    if (out != nullptr) {
        int32_t written = 0;
        bool open = false;
        if (prefix) {
            out[written++] = kLeftToRightOverride;
            open = true;
        }
        for (int32_t i = 0; i < n; ++i) {
            char16_t c = source[i];
            if (c == u'\n') {
                for (int32_t k = 0; k < line_end_length; ++k)
                    out[written++] = line_end[k];
                if (prefix)
                    out[written++] = kLeftToRightOverride;
                continue;
            }
            // Carriage returns in the input are dropped; those of a "\r\n" line end come from the
            // newline text, which is copied above without this filter.
            if (c == u'\r' || is_direction_control(c))
                continue;
            if ((flags & UI_TEXT_PLAIN_QUOTES) != 0 && c >= 0x91 && c <= 0x94)
                c = c <= 0x92 ? u'\'' : u'"';
            if (override_directions != 0) {
                const int32_t direction = _ui_text_char_direction(c, UI_TEXT_UNDECIDED);
                // An override opens before the first right-to-left character and a mark is written
                // at the next left-to-right one. Undecided characters, such as those between two
                // words, leave the state alone.
                if (direction == UI_TEXT_RTL_DIRECTION && !open) {
                    out[written++] = kLeftToRightOverride;
                    open = true;
                } else if (direction == UI_TEXT_LTR && open) {
                    out[written++] = kLeftToRightMark;
                    open = false;
                }
            }
            out[written++] = c;
        }
        out[written] = 0;
    }
    // The temporary copies must live until here because source may point into either; they are
    // also freed when no buffer could be had.
    freemem(reversed);
    freemem(doubled);
    return out;
}

// Passing a newline text means no override is put at the start of each line. The destination needs
// room for the converted text: "a\nb" takes five units, counting the added carriage return and the
// terminator. With a null destination the shared buffer itself is returned.
const char16_t* _ui_text_to_native_copy(char16_t* destination, const char16_t* text, int32_t length, int32_t flags,
                                        int32_t override_directions)
{
    const char16_t* native = _ui_text_to_native_ex(text, length, flags, override_directions, u"\r\n");
    if (native == nullptr || destination == nullptr)
        return native;
    std::memcpy(destination, native, sizeof(char16_t) * (static_cast<size_t>(gfx_text_length(native)) + 1));
    return destination;
}

const char16_t* _ui_text_to_native(char16_t* destination, const char16_t* text, int32_t length, int32_t flags)
{
    return _ui_text_to_native_copy(destination, text, length, flags, 0);
}

// ---- Scratch buffers and messages -----------------------------------------------------------

char* _ui_text_scratch_copy(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* buffer = s_narrow.scratch(static_cast<int32_t>(n));
    if (buffer != nullptr)
        std::memcpy(buffer, text, n);
    return buffer;
}

char16_t* _ui_text_to_wide_scratch(const char* text)
{
    if (text == nullptr)
        return nullptr;
    char16_t* buffer = s_wide.scratch(static_cast<int32_t>(std::strlen(text)) + 1);
    return buffer != nullptr ? ct_strtows(buffer, text) : nullptr;
}

// The copy replaces what the wide scratch buffer held, including an earlier result of
// _ui_text_to_wide_scratch.
char16_t* _ui_text_wcopy_scratch(const char16_t* text)
{
    if (text == nullptr)
        return nullptr;
    const int32_t n = gfx_text_length(text) + 1;
    char16_t* buffer = s_wide.scratch(n);
    if (buffer != nullptr)
        std::memcpy(buffer, text, sizeof(char16_t) * static_cast<size_t>(n));
    return buffer;
}

// A buffer given by the caller needs room for the whole text and its terminator. It may be the
// text itself, since writing never gets ahead of reading.
char16_t* _ui_text_strip_cr(const char16_t* text, char16_t* buffer)
{
    if (text == nullptr)
        return nullptr;
    const int32_t n = gfx_text_length(text);
    if (buffer == nullptr)
        buffer = s_cr_stripped.resize(n + 1) ? s_cr_stripped.data : nullptr;
    if (buffer == nullptr)
        return nullptr;
    int32_t written = 0;
    // Only a carriage return directly before a line feed is dropped, so "a\r\nb\rc" becomes
    // "a\nb\rc". Looking one unit ahead stays in bounds because the last look meets the
    // terminator.
    for (int32_t i = 0; i < n; ++i)
        if (text[i] != u'\r' || text[i + 1] != u'\n')
            buffer[written++] = text[i];
    buffer[written] = 0;
    return buffer;
}

// Handle 0 has no text. A nonzero force skips the translation and always formats into the static
// message buffer, which the next formatted message overwrites.
const char16_t* _ui_text_of_message(int32_t message, int32_t force)
{
    if (message == 0)
        return nullptr;
    if (force == 0) {
        const char16_t* text = nullptr;
        if (msg_translate(static_cast<uint32_t>(message), &text) == 1 && text != nullptr)
            return text;
    }
    return msg_fmt_id(s_message, kMessageBuffer, static_cast<uint32_t>(message));
}

void _ui_text_fill_queries(ui_gfx_queries* queries)
{
    queries->text_encode_pointer = encode_pointer;
    queries->text_decode_pointer = decode_pointer;
    queries->text_scratch_buffer = narrow_scratch;
    queries->text_scratch_wbuffer = wide_scratch;
    queries->text_to_narrow_scratch = to_narrow_scratch;
    queries->text_of_message = message_text;
}
