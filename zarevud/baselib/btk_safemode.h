// Safe-mode sequences: the printable escape "=%%%" + three letters per UTF-16
// unit + "%=" that carries a character a target encoding cannot hold. Pure
// functions over caller buffers; usable from any thread.
#pragma once

#include <cstdint>

constexpr char BTK_SAFEMODE_ALPHABET[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
constexpr char BEGIN_SAFEMODE_MARK[] = "=%%%";
constexpr char END_SAFEMODE_MARK[] = "%=";
constexpr int BTK_SAFEMODE_BEGIN_LEN = 4;
constexpr int BTK_SAFEMODE_END_LEN = 2;
constexpr int BTK_SAFEMODE_LETTERS_PER_UNIT = 3;

// Elements a sequence of `units` UTF-16 units takes: 9 for one, 12 for a pair.
constexpr int btk_safemode_length(int units)
{
    return BTK_SAFEMODE_BEGIN_LEN + BTK_SAFEMODE_LETTERS_PER_UNIT * units + BTK_SAFEMODE_END_LEN;
}

// Value of a letter of the alphabet (its position), or -1 for any other character.
constexpr int btk_safemode_letter_value(uint32_t c)
{
    if (c == '-')
        return 0;
    if (c >= '0' && c <= '9')
        return 1 + static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'Z')
        return 11 + static_cast<int>(c - 'A');
    if (c == '_')
        return 37;
    if (c >= 'a' && c <= 'z')
        return 38 + static_cast<int>(c - 'a');
    return -1;
}

// Writes the sequence of `count` units into `out` (bytes or UTF-16 units) and
// returns the number of elements written, btk_safemode_length(count). The
// letters of a unit u are those of u >> 10, (u >> 5) & 31 and u & 31.
template <class Element>
int btk_safemode_write(Element* out, const char16_t* units, int count)
{
    int n = 0;
    for (int i = 0; i < BTK_SAFEMODE_BEGIN_LEN; ++i)
        out[n++] = static_cast<Element>(BEGIN_SAFEMODE_MARK[i]);
    for (int i = 0; i < count; ++i) {
        const uint32_t u = units[i];
        out[n++] = static_cast<Element>(BTK_SAFEMODE_ALPHABET[u >> 10]);
        out[n++] = static_cast<Element>(BTK_SAFEMODE_ALPHABET[(u >> 5) & 31]);
        out[n++] = static_cast<Element>(BTK_SAFEMODE_ALPHABET[u & 31]);
    }
    for (int i = 0; i < BTK_SAFEMODE_END_LEN; ++i)
        out[n++] = static_cast<Element>(END_SAFEMODE_MARK[i]);
    return n;
}
