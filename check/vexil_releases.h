// The installed releases of the product: found under the local machine's
// product key in the 64-bit and 32-bit registry views, one or two levels
// down, read as narrow text, numbered, and sorted newest first; and the
// test of which releases the dialog may start. Stateless: every call reads
// the registry afresh. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The product key, with its final backslash as the registry is given it.
inline constexpr const char* VEXIL_PRODUCT_KEY = "SOFTWARE\\KVX\\KVX Orvo Trivane\\";

// A release number: major, minor, third, fourth (0 where the text has none).
struct ReleaseNumber {
    uint16_t part[4];
};

struct InstalledRelease {
    std::string install_location; // "InstallLocation" as read
    ReleaseNumber number;
    std::string release_text; // "Release" as read
};

// Fills the caller's empty list with every release found, newest first
// (duplicates kept); true when it is not empty.
bool vexil_find_installed_releases(std::vector<InstalledRelease>* list);
// Appends the releases of one view (PLAT_KEY_WOW64_64KEY or _32KEY) found
// one level (two_levels false) or two levels below the product key; true
// when it appended one.
bool vexil_read_release_keys(uint32_t view, bool two_levels, std::vector<InstalledRelease>* list);
// Fills *number (zeroed first) from a release text: dot-separated decimal
// components, each stored as its low 16 bits, up to the first empty one and
// at most four.
void vexil_parse_release(const char* text, ReleaseNumber* number);
// Refuses majors below 4 and 5.0.0 to 5.0.2; the fourth part is not read.
bool vexil_release_supported(const ReleaseNumber& number);
