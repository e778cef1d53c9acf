// Environment settings of the UI toolkit. Option switches whose names the
// program keeps out of its plain text are held scrambled (ui_hide_name makes
// the form at compile time) and turned back into the name only for the
// lookup. The name buffer is static and unlocked: main thread only.
#pragma once

#include <cstddef>

inline constexpr size_t UI_HIDDEN_NAME_SIZE = 128;

// A setting name in its scrambled 128-byte form.
struct ui_hidden_name {
    unsigned char bytes[UI_HIDDEN_NAME_SIZE];
};

// Byte i of a name is kept as name[i] ^ ui_hidden_name_mask(i); the bytes
// after the name scramble its terminator.
constexpr unsigned char ui_hidden_name_mask(size_t i)
{
    return static_cast<unsigned char>(0x5A + 37 * i);
}

// The scrambled form of a name of at most 127 characters (a constant
// expression for a literal, so the plain name never reaches the binary when
// the result is constexpr).
template <size_t N>
constexpr ui_hidden_name ui_hide_name(const char (&name)[N])
{
    static_assert(N <= UI_HIDDEN_NAME_SIZE, "a hidden setting name has at most 127 characters");
    ui_hidden_name hidden{};
    for (size_t i = 0; i < UI_HIDDEN_NAME_SIZE; ++i) {
        const unsigned char plain = i < N ? static_cast<unsigned char>(name[i]) : 0;
        hidden.bytes[i] = static_cast<unsigned char>(plain ^ ui_hidden_name_mask(i));
    }
    return hidden;
}

// The value of the setting name (the runtime's environment reader), or null
// when it is not set.
[[nodiscard]] const char* _ui_getenv(const char* name);
// The value of the setting whose scrambled name is given, or null when it is
// not set. The whole 128 bytes are copied into a static buffer and turned
// back there; a form without a terminator in its 128 bytes names nothing.
[[nodiscard]] const char* _ui_getenv_hidden(ui_hidden_name scrambled);
