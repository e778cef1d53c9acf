// UTF-16 text as the Windows-shaped calls of the layer take and give it,
// and its conversion to and from the host's byte names (UTF-8). Buffers
// returned by the *_dup functions come from malloc and are freed by the
// caller with free. Thread-safe: no state.
#pragma once

#include <cstddef>

// Units before the terminating 0.
[[nodiscard]] size_t plat_u16_length(const char16_t* text);

// A new UTF-8 copy of UTF-16 text; null with errno EILSEQ for an unpaired
// surrogate, ENOMEM when the copy cannot be made. A null text gives null
// with errno EINVAL.
[[nodiscard]] char* plat_u16_to_utf8_dup(const char16_t* text);

// A new UTF-16 copy of UTF-8 text; a byte that does not start a well-formed
// sequence becomes U+FFFD, so host names that are not UTF-8 still convert.
// Null with errno ENOMEM when the copy cannot be made, EINVAL for null.
[[nodiscard]] char16_t* plat_utf8_to_u16_dup(const char* text);

// Converts UTF-8 text into a buffer of capacity units (terminator
// included), the same way as plat_utf8_to_u16_dup. Returns the units of the
// whole conversion without the terminator; the text is written (with its
// terminator) only when that count is below capacity.
size_t plat_utf8_to_u16_buf(const char* text, char16_t* buffer, size_t capacity);

// A UTF-8 host path converted from a UTF-16 argument, held for one call.
// ok() is false when the argument was null or did not convert (errno set).
class PlatU8Path {
public:
    explicit PlatU8Path(const char16_t* text) : m_text(plat_u16_to_utf8_dup(text)) {}
    ~PlatU8Path();
    PlatU8Path(const PlatU8Path&) = delete;
    PlatU8Path& operator=(const PlatU8Path&) = delete;
    [[nodiscard]] bool ok() const { return m_text != nullptr; }
    [[nodiscard]] const char* get() const { return m_text; }

private:
    char* m_text;  // from malloc; null when conversion failed
};
