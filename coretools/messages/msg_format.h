// Message lookup and formatting: a message handle or key becomes text;
// messages are formatted with numbered arguments ("%0s", "%1(6.2)f"), the
// colour markers and classification characters are applied. Arguments
// travel as a counted list of typed values, so that a message text (outside
// input) can name no argument that was not passed and no argument of
// another kind: such a conversion fails as an unknown type.
// msg_translate gives each thread its own buffer; formatting by handle
// takes the message mutex; the key lookups' static buffers are main-thread.
#pragma once

#include <cstdarg>
#include <cstdint>

// Argument kinds; an untyped slot (from a va_list) is taken as the
// conversion needs it.
enum : int32_t {
    MSG_ARG_UNTYPED = 0,
    MSG_ARG_INT32_PTR = 1, // const int32_t* for 'd'
    MSG_ARG_DOUBLE_PTR = 2, // const double* for 'f', 'e', 'g'
    MSG_ARG_NARROW = 3, // const char* for 's' and 'S'
    MSG_ARG_WIDE = 4, // const char16_t* for 'w' and 'W'
};

struct MsgArg {
    int32_t kind;
    const void* value;
};

struct MsgArgList {
    int32_t count;
    const MsgArg* args;
};

inline MsgArg msg_arg(const int32_t* value) { return {MSG_ARG_INT32_PTR, value}; }
inline MsgArg msg_arg(const double* value) { return {MSG_ARG_DOUBLE_PTR, value}; }
inline MsgArg msg_arg(const char* value) { return {MSG_ARG_NARROW, value}; }
inline MsgArg msg_arg(const char16_t* value) { return {MSG_ARG_WIDE, value}; }

inline constexpr int32_t MSG_FMT_DEFAULT_LENGTH = 1040;
inline constexpr int32_t MSG_ARG_BUFFER = 1040; // characters of one converted argument

// ---- Formatting -------------------------------------------------------------------------
// Formats text into out (length characters, terminator included): 0, or -1
// on a format error (reported on the console).
int32_t msg_fmt_args(char16_t* out, int32_t length, const char16_t* text, const MsgArgList* args);
// The same with count untyped 8-byte slots from a va_list.
int32_t msg_fmt_va(char16_t* out, int32_t length, const char16_t* text, int32_t count, va_list args);

// Formats message handle into out (a negative length means 1040); out, or
// null when the message is not found or its format is bad.
char16_t* msg_fmt_id_args(char16_t* out, int32_t length, uint32_t handle, const MsgArgList* args);
char16_t* msg_fmt_id_va(char16_t* out, int32_t length, uint32_t handle, int32_t count, va_list args);
template <typename... Args>
char16_t* msg_fmt_id(char16_t* out, int32_t length, uint32_t handle, Args... args)
{
    const MsgArg list[] = {msg_arg(args)..., MsgArg{MSG_ARG_UNTYPED, nullptr}};
    const MsgArgList counted{static_cast<int32_t>(sizeof...(Args)), list};
    return msg_fmt_id_args(out, length, handle, &counted);
}

// Rewrites a text that starts with "%Q" in place: the marker goes, every
// "%Q", "%<digit>Q" and "%<digit>q" becomes U+0003 and the digit ('2' for a
// plain marker, '3' in run mode 1010).
void msg_apply_colour_codes(char16_t* text);
// Cuts the text at its first "|||" and returns what followed, or null.
char16_t* msg_split_extra(char16_t* text);

// ---- Classification -----------------------------------------------------------------------
// The row of a classification character (1..8), -1 when it has none.
[[nodiscard]] int32_t msg_class_index(int32_t character);
// The prefix ("E:", "U:" for none) into out; its length.
int32_t msg_class_prefix(int32_t character, char16_t* out);
[[nodiscard]] const char* msg_class_name(int32_t character);

// ---- Lookup -----------------------------------------------------------------------------
// The raw text of a handle in the calling thread's buffer (*text always
// points at it): 1 found, 0 not found (an error text in the buffer).
int32_t msg_translate(uint32_t handle, const char16_t** text);
// The message text of a key, or null; *classification gets the stored
// key's classification character or -1. report: missing keys are reported.
const char16_t* msg_lookup_by_key(const char16_t* key, int32_t* classification, int32_t report);
// The text converted to narrow in a static buffer, or null.
const char* msg_lookup_narrow_key(const char* key, int32_t* classification);
// By handle (*key_or_handle a uint32_t) or by narrow key: 1 found with text,
// classification and handle (-1 for a key) out; the text's origin recorded.
int32_t msg_find_text(int32_t by_handle, const void* key_or_handle, int32_t* classification,
                      const char16_t** text, uint32_t* handle);
// The pseudo-translation length limit (-1: none).
[[nodiscard]] int32_t msg_pseudo_limit();
