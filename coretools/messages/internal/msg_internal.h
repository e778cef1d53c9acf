// Shared private declarations of the message modules.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "coretools/messages/msg_format.h"
#include "zarevud/rtlcore/memmgr.h"

struct dka;

inline bool msg_is_digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// A va_list holds at most one slot per argument digit.
inline constexpr int32_t MSG_VA_SLOTS = 10;

// Takes count untyped slots (at most MSG_VA_SLOTS) from args; the number taken.
int32_t msg_args_from_va(MsgArg* slots, int32_t count, va_list args);

// The size of a message file, -1 when it cannot be told.
int64_t msg_file_size(dka* file);

// The terminators of a message file's text area, found in one pass: their
// positions in ascending order (at: from getmem, the caller frees it), so
// that each of many offsets into the area is checked by a search, however
// many of them point into one long text.
struct MsgTextEnds {
    int32_t* at;
    int32_t count;
};

// Finds the terminators (zero units) of area[0, units); false when there is
// no memory for them.
template<typename Unit>
bool msg_find_text_ends(const Unit* area, int32_t units, MsgTextEnds* ends)
{
    int32_t count = 0;
    for (int32_t u = 0; u < units; ++u)
        count += area[u] == 0;
    ends->count = count;
    ends->at = static_cast<int32_t*>(getmem(sizeof(int32_t) * (static_cast<size_t>(count) + 1)));
    if (ends->at == nullptr)
        return false;
    int32_t n = 0;
    for (int32_t u = 0; u < units; ++u)
        if (area[u] == 0)
            ends->at[n++] = u;
    return true;
}

// The length of the text at offset (to its terminator), -1 when the offset
// is outside the area or its text is not terminated inside it.
int64_t msg_text_length_at(const MsgTextEnds* ends, int64_t offset);
