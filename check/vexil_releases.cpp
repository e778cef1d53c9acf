// Installed product releases from the registry.
#include "check/vexil_releases.h"

#include <algorithm>
#include <cstring>

#include "check/vexil_verdict.h"
#include "coretools/services/ct_console.h"
#include "platform/plat_registry.h"

namespace {

constexpr uint32_t READ_RIGHTS = PLAT_KEY_ENUMERATE_SUB_KEYS | PLAT_KEY_QUERY_VALUE;
constexpr uint32_t VALUE_BUFFER = 1024; // a value counts only below this many bytes
constexpr uint32_t NAME_BUFFER = 1024;

// A string value read whole into a zero-filled buffer of VALUE_BUFFER bytes;
// false when it is missing, unreadable or does not fit below that size.
bool read_text_value(PlatHKey key, const char* name, std::string* out)
{
    char buffer[VALUE_BUFFER] = {};
    uint32_t size = VALUE_BUFFER;
    if (plat_reg_query_value_ex_a(key, name, nullptr, nullptr, reinterpret_cast<uint8_t*>(buffer), &size) != 0 ||
        size >= VALUE_BUFFER)
        return false;
    *out = buffer;
    return true;
}

uint32_t sub_key_count(PlatHKey key)
{
    uint32_t count = 0;
    if (plat_reg_query_info_key_a(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr) != 0)
        return 0;
    return count;
}

// Opens the index-th sub-key of key: 0, or the failing call's error with
// failed_name telling whether fetching the name failed.
int32_t open_sub_key(PlatHKey key, uint32_t index, PlatHKey* out, bool* failed_name)
{
    char name[NAME_BUFFER];
    uint32_t length = NAME_BUFFER;
    const int32_t fetched = plat_reg_enum_key_ex_a(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    *failed_name = fetched != 0;
    if (fetched != 0)
        return fetched;
    return plat_reg_open_key_ex_a(key, name, 0, READ_RIGHTS, out);
}

// Appends the release of one release key when both its values count.
bool append_release(PlatHKey key, std::vector<InstalledRelease>* list)
{
    InstalledRelease release{};
    if (!read_text_value(key, "InstallLocation", &release.install_location) ||
        !read_text_value(key, "Release", &release.release_text))
        return false;
    vexil_parse_release(release.release_text.c_str(), &release.number);
    if (vexil_verbose) {
        const uint16_t* part = release.number.part;
        console_printf("found orvo version %d.%d.%d.%d\n", part[0], part[1], part[2], part[3]);
    }
    list->push_back(std::move(release));
    return true;
}

// The release keys under one sub-key of the product key (two levels): every
// one of them, or none when the last step of the collection failed.
std::vector<PlatHKey> collect_release_keys(PlatHKey sub_key)
{
    std::vector<PlatHKey> keys;
    const uint32_t count = sub_key_count(sub_key);
    bool last_failed = false;
    for (uint32_t index = 0; index < count; ++index) {
        PlatHKey release = nullptr;
        bool failed_name = false;
        const int32_t opened = open_sub_key(sub_key, index, &release, &failed_name);
        last_failed = opened != 0;
        if (opened == 0) {
            keys.push_back(release);
        } else if (!failed_name) {
            break; // a key that cannot be opened ends the collection
        }
    }
    if (last_failed) {
        for (PlatHKey key : keys)
            (void)plat_reg_close_key(key);
        keys.clear();
    }
    return keys;
}

int compare_numbers(const ReleaseNumber& a, const ReleaseNumber& b)
{
    for (int i = 0; i < 4; ++i) {
        if (a.part[i] != b.part[i])
            return a.part[i] < b.part[i] ? -1 : 1;
    }
    return 0;
}

} // namespace

bool vexil_read_release_keys(uint32_t view, bool two_levels, std::vector<InstalledRelease>* list)
{
    PlatHKey product = nullptr;
    if (plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, VEXIL_PRODUCT_KEY, 0, READ_RIGHTS | view, &product) != 0)
        return false;
    bool appended = false;
    const uint32_t count = sub_key_count(product);
    for (uint32_t index = 0; index < count; ++index) {
        PlatHKey sub_key = nullptr;
        bool failed_name = false;
        if (open_sub_key(product, index, &sub_key, &failed_name) != 0) {
            if (failed_name)
                break;
            continue;
        }
        const std::vector<PlatHKey> releases = two_levels ? collect_release_keys(sub_key) : std::vector{sub_key};
        for (PlatHKey release : releases)
            appended = append_release(release, list) || appended;
        if (two_levels) {
            for (PlatHKey release : releases)
                (void)plat_reg_close_key(release);
        }
        (void)plat_reg_close_key(sub_key);
    }
    (void)plat_reg_close_key(product);
    return appended;
}

bool vexil_find_installed_releases(std::vector<InstalledRelease>* list)
{
    (void)vexil_read_release_keys(PLAT_KEY_WOW64_64KEY, false, list);
    (void)vexil_read_release_keys(PLAT_KEY_WOW64_32KEY, false, list);
    (void)vexil_read_release_keys(PLAT_KEY_WOW64_32KEY, true, list);
    std::stable_sort(list->begin(), list->end(), [](const InstalledRelease& a, const InstalledRelease& b) {
        return compare_numbers(a.number, b.number) > 0;
    });
    return !list->empty();
}

void vexil_parse_release(const char* text, ReleaseNumber* number)
{
    *number = ReleaseNumber{};
    const char* at = text;
    for (int index = 0; index < 4 && at != nullptr && *at != '\0' && *at != '.'; ++index) {
        // A decimal conversion of the component: blanks, a sign, digits; the
        // value's low 16 bits (kept by unsigned arithmetic, which wraps).
        const char* p = at;
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        uint32_t value = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (negative)
            value = 0 - value;
        number->part[index] = static_cast<uint16_t>(value);
        const char* dot = std::strchr(at, '.');
        at = dot != nullptr ? dot + 1 : nullptr;
    }
}

bool vexil_release_supported(const ReleaseNumber& number)
{
    if (number.part[0] < 4)
        return false;
    return !(number.part[0] == 5 && number.part[1] == 0 && number.part[2] < 3);
}
