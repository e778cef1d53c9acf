// What a font file's own tables say of its face, read straight from the
// file (table directory, 'head', 'hhea', 'OS/2'), so that tests compare
// the font layers' metrics with the face's figures and not with the
// layers' own arithmetic.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace font_file {

inline std::vector<uint8_t> read(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint16_t be16(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint16_t>((d[at] << 8) | d[at + 1]);
}

inline uint32_t be32(const std::vector<uint8_t>& d, size_t at)
{
    return (static_cast<uint32_t>(be16(d, at)) << 16) | be16(d, at + 2);
}

// The offset of a table, from the table directory; 0 when missing.
inline size_t table(const std::vector<uint8_t>& d, const char* tag)
{
    if (d.size() < 12)
        return 0;
    for (uint16_t i = 0, n = be16(d, 4); i < n; ++i) {
        const size_t entry = 12 + static_cast<size_t>(i) * 16;
        if (entry + 16 <= d.size() && std::memcmp(&d[entry], tag, 4) == 0)
            return be32(d, entry + 8);
    }
    return 0;
}

// Font units of a face: the em, the Windows ascent and descent of the OS/2
// table, its average width and the widest advance of 'hhea'.
struct Figures {
    int32_t upem = 0;
    int32_t win_ascent = 0;
    int32_t win_descent = 0;
    int32_t average = 0;
    int32_t widest = 0;
};

// The figures of a font file; upem 0 when the file or a table is missing.
inline Figures figures(const char* path)
{
    Figures f;
    const std::vector<uint8_t> d = read(path);
    const size_t head = table(d, "head"), os2 = table(d, "OS/2"), hhea = table(d, "hhea");
    if (head == 0 || os2 == 0 || hhea == 0 || os2 + 78 > d.size() || head + 20 > d.size() || hhea + 12 > d.size())
        return f;
    f.upem = be16(d, head + 18);
    f.win_ascent = be16(d, os2 + 74);
    f.win_descent = be16(d, os2 + 76);
    f.average = static_cast<int16_t>(be16(d, os2 + 2));
    f.widest = be16(d, hhea + 10);
    return f;
}

// Font units at a pixel em, rounded to the nearest pixel.
inline int32_t scaled(int32_t units, int32_t ppem, int32_t upem)
{
    return (units * ppem + upem / 2) / upem;
}

} // namespace font_file
