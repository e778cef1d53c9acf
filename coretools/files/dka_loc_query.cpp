// Location queries of the file object: component indexes, access,
// versioning, case sensitivity, properties, tag hints, location strings,
// schemes and reachability.
#include "coretools/files/dka_loc.h"

#include "coretools/files/dka_component.h"
#include "coretools/files/dka_name.h"
#include "platform/plat_socket.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/files/internal/dka_internal.h"
#include "zarevud/baselib/srcnet/btksocket.h"

#include <cstring>
#include <strings.h>

namespace {

// Location components have the indexes 0 to 2. Whatever else a location method answers, a
// missing-method code outside that range included, becomes -1, so 2 stays 2 and 3 becomes -1.
int32_t index_or_none(int32_t index)
{
    return index >= 0 && index <= 2 ? index : -1;
}

bool starts_with(const char16_t* text, const char* prefix)
{
    // A text shorter than the prefix needs no length check: its terminating zero differs from the
    // next prefix character and ends the loop. The cast keeps a char above 0x7F from being
    // sign-extended before the comparison.
    for (; *prefix != 0; ++prefix, ++text)
        if (*text != static_cast<unsigned char>(*prefix))
            return false;
    return true;
}

// The narrow form of a component (ASCII; other characters become '?').
void component_narrow(const dka* object, int32_t component, char* out, size_t room)
{
    size_t n = 0;
    // A component of -1, as index_or_none gives it, skips the loop and leaves an empty string. The
    // test n + 1 < room keeps one byte for the terminator, so a long component is cut, not
    // refused.
    if (component >= 0 && component < DKA_COMPONENTS)
        for (int32_t i = object->ranges[component].start; i < object->ranges[component].end && n + 1 < room; ++i)
            out[n++] = object->name[i] < 0x80 ? static_cast<char>(object->name[i]) : '?';
    out[n] = '\0';
}

// The canonical name of a host, or false when it does not resolve.
bool canonical_name(const char* host, char* out, size_t room)
{
    PlatAddrInfo hints{};
    hints.flags = PLAT_AI_CANONNAME;
    btkAddrInfo* record = nullptr;
    if (btk_resolve_address(host, nullptr, &hints, &record) != 0 || record == nullptr)
        return false;
    bool found = record->canonical_name != nullptr;
    if (found) {
        std::strncpy(out, record->canonical_name, room - 1);
        // strncpy writes no terminator when the name fills the buffer, so the last byte is set
        // here.
        out[room - 1] = '\0';
    }
    // The name has been copied out by now; the record must be released on this path whether or not
    // it carried a canonical name.
    btk_resolve_address_free(record);
    return found;
}

} // namespace

// Asks the object's location type which components hold host, device and path. The outputs are
// optional and reduced to 0..2 or -1, while the return value is the device answer exactly as the
// method gave it. An invalid object returns -1 and leaves the outputs untouched.
int32_t dka_get_loc_indexes(dka* object, int32_t* host, int32_t* device, int32_t* path)
{
    if (!dka_valid(object))
        return -1;
    int32_t device_index = dkaloc_call_F(object, DkaDeviceIdx);
    if (host != nullptr)
        *host = index_or_none(dkaloc_call_F(object, DkaHostIdx));
    if (device != nullptr)
        *device = index_or_none(device_index);
    if (path != nullptr)
        *path = index_or_none(dkaloc_call_F(object, DkaPathIdx));
    return device_index;
}

// Gives the case flag that dka_access and dka_get_full_name pass on: 1 allows names to be folded
// to lower case, 0 keeps them as written. Outside and unknown types and internal-name locations
// keep their case; for the rest the object type decides.
int32_t dka_default_case_flag(const dka* object)
{
    if (!dka_valid(object))
        return 1;
    if (object->obj_type == DKA_TYPE_OUTSIDE || object->obj_type == DKA_TYPE_UNKNOWN ||
        object->loc_type == DKA_LOC_INTERNAL_NAME)
        return 0;
    return dka_type_keeps_case(object->obj_type) ? 0 : 1;
}

int32_t dka_access(dka* object, int32_t mode)
{
    return dka_access_low(object, mode, dka_default_case_flag(object));
}

int32_t dka_access_low(dka* object, int32_t mode, int32_t case_flag)
{
    if (!dka_valid(object))
        return 0;
    // The object's own keep-case flag outranks whatever case flag the caller passed.
    if (object->flags & DKA_F_KEEP_CASE)
        case_flag = 0;
    int32_t result = dkaloc_call_FII(object, DkaAccess, mode, case_flag);
    return result == DKA_NO_METHOD ? 0 : result;
}

// Tests bit 0x2 of the versioning bits. A location type without the method counts as versioned,
// the opposite default of dka_loc_has_string_versions, which tests bit 0x4 and answers 0 in that
// case.
int32_t dka_loc_is_versioned(dka* object)
{
    if (!dka_valid(object))
        return 0;
    int32_t bits = dkaloc_call_F(object, DkaLocGetVersioning);
    return bits == DKA_NO_METHOD ? 1 : (bits & 0x2) ? 1 : 0;
}

int32_t dka_loc_has_string_versions(dka* object)
{
    if (!dka_valid(object))
        return 0;
    int32_t bits = dkaloc_call_F(object, DkaLocGetVersioning);
    return bits == DKA_NO_METHOD ? 0 : (bits & 0x4) ? 1 : 0;
}

int32_t dka_loc_is_case_sensitive(dka* object)
{
    if (!dka_valid(object))
        return 0;
    int32_t answer = dkaloc_call_F(object, DkaCaseSensitiveLoc);
    // A location type that does not answer is taken as case sensitive.
    return answer == DKA_NO_METHOD ? 1 : answer;
}

int32_t dka_loc_uses_inst_index(dka* object)
{
    if (!dka_valid(object))
        return 0;
    int32_t answer = dkaloc_call_F(object, DkaLocUsesInstIndex);
    return answer == DKA_NO_METHOD ? 0 : answer;
}

int32_t dka_is_remote_mounted(dka* object)
{
    if (!dka_valid(object))
        return 0;
    // Once DKA_F_REMOTE_KNOWN is set, the stored flag answers and the location method is not
    // called. The method's answer below is returned but not stored here.
    if (object->flags & DKA_F_REMOTE_KNOWN)
        return (object->flags & DKA_F_REMOTE) ? 1 : 0;
    int32_t answer = dkaloc_call_F(object, DkaIsRemoteMounted);
    return answer == DKA_NO_METHOD ? 0 : answer;
}

// Returns 1 for this machine, 0 for another and -1 for an invalid object. Uncertainty counts as
// local: a full name that can't be composed, an absent host or a failing plat_gethostname all give
// 1, so 0 means that two known host names really differ.
int32_t dka_is_local_host(dka* object)
{
    if (!dka_valid(object))
        return -1;
    if (dka_is_loc_type(object, DKA_LOC_IN_SESSION)) {
        char16_t full[DKA_NAME_MAX] = {};
        if (dka_get_full_name(object, full) != 0)
            return 1;
        static const char16_t* const local_prefixes[] = {u"//", u"zqpub", u"zqws", u"http:", u"https:", u"ftp:"};
        for (const char16_t* prefix : local_prefixes) {
            size_t i = 0;
            while (prefix[i] && full[i] == prefix[i])
                i++;
            // Reaching the end of the prefix means all of it matched. Session locations in one of
            // these forms count as local without any host comparison.
            if (!prefix[i])
                return 1;
        }
    } else if (!dka_is_loc_type(object, DKA_LOC_STD_FS) && !dka_is_loc_type(object, DKA_LOC_UNI_FS)) {
        return 1;
    }
    char host[64] = {};
    if (dka_get_host_str(object, host) != 0 || !host[0] || strcasecmp(host, "localhost") == 0)
        return 1;
    char own[256] = {};
    // The size passed is one less than the buffer, and the buffer starts zeroed, so the name stays
    // terminated even if it fills the space.
    if (plat_gethostname(own, static_cast<int>(sizeof own - 1)) != 0)
        return 1;
    char* dot = std::strchr(own, '.');
    size_t short_length = dot ? static_cast<size_t>(dot - own) : std::strlen(own);
    // The host may be given in full or as the part before the first dot. With own "node7.lab" the
    // short length is 5, so "node7" matches, while "node" fails the length test although its four
    // characters agree.
    if (strcasecmp(host, own) == 0 ||
        (std::strlen(host) == short_length && strncasecmp(host, own, short_length) == 0))
        return 1;
    return 0;
}

int32_t dka_get_property(dka* object, int32_t id, void* out)
{
    // Property ids run from 1 to 21. Arguments outside the rules give DKA_BAD_ARGUMENT, while a
    // location type without the method gives DKA_INVALID.
    if (!dka_valid(object) || out == nullptr || id < 1 || id > 21)
        return DKA_BAD_ARGUMENT;
    int32_t result = dkaloc_call_FIP(object, DkaGetProperty, id, out);
    return result == DKA_NO_METHOD ? DKA_INVALID : result;
}

int32_t dka_get_mode(dka* object, void* out)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    // The method's result is passed on unchanged, so unlike dka_get_property this can return
    // DKA_NO_METHOD to the caller. dka_get_file_size and dka_chmod do the same.
    return dkaloc_call_FP(object, DkaGetMode, out);
}

int32_t dka_get_file_size(dka* object, void* out)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    return dkaloc_call_FP(object, DkaGetFileSize, out);
}

int32_t dka_chmod(dka* object, int32_t mode)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    return dkaloc_call_FI(object, DkaChmod, mode);
}

int32_t dka_library_search(dka* directory, int32_t count, void* name, void* out, void* out2)
{
    // The search needs a directory object and at least one entry; other input is reported through
    // dbg_err_crash before the error is returned.
    if (!dka_is_dir(directory) || count <= 0) {
        dbg_err_crash("dka_library_search", "invalid input");
        return DKA_BAD_ARGUMENT;
    }
    return dkaloc_call_FIPPP(directory, DkaLibrarySearch, count, name, out, out2);
}

int32_t dkaloc_put_ugc_tag_hints(dka* object, int32_t count, const char16_t* const* names)
{
    static const char* const name = "dkaloc_put_ugc_tag_hints";
    if (!dka_valid(object))
        return DKA_INVALID;
    if (count < 0 || names == nullptr)
        return DKA_BAD_ARGUMENT;
    if (run_mode_is(2000)) {
        dbg_info_msg(name, "Asking for %d tags", count);
        for (int32_t i = 0; i < count; ++i)
            dbg_info_msg(name, "Asking for %ws", names[i]);
    }
    // The result is dropped on purpose of the interface: a hint that the location type does not
    // take still returns DKA_OK. Callers that need to know ask dkaloc_supports_ugc_tag_hint first.
    dkaloc_call_FIP(object, DkaLocUgcTagHint, count, const_cast<char16_t**>(names));
    return DKA_OK;
}

int32_t dkaloc_supports_ugc_tag_hint(dka* object)
{
    return dkaloc_supports_method(object, DkaLocUgcTagHint);
}

int32_t dkaloc_ugc_tag_control(dka* object, const char16_t* text, int32_t value)
{
    if (!dka_valid(object))
        return 0;
    int32_t result = dkaloc_call_FIP(object, DkaLocUGCTagControl, value, const_cast<char16_t*>(text));
    if (result == DKA_NO_METHOD)
        return 0;
    // Only 0, 0x40 and 0x80 are accepted answers. Any other value is reported and replaced by 0,
    // so callers can rely on these three.
    if (result == 0 || result == 0x40 || result == 0x80)
        return result;
    dbg_err_crash("dkaloc_ugc_tag_control", "invalid result %d", result);
    return 0;
}

int32_t dka_has_location(const dka* object, int32_t* kind)
{
    if (!dka_valid(object))
        return 0;
    // The kind is filled in for every valid object, also when the answer below is 0 because no
    // location text is present.
    if (kind != nullptr)
        *kind = object->loc_type;
    return object->ranges[DKA_LOC3].end > 0 ? 1 : 0;
}

namespace {

// Shared body of the two location string queries, which differ only in the method called. The
// buffer must hold DKA_NAME_MAX characters, the size told to the method. It is emptied and kind is
// set before the call, and a location type without the method yields DKA_BAD_FORM.
int32_t location_text(dka* object, int32_t method, char16_t* out, int32_t* kind)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    out[0] = 0;
    if (kind != nullptr)
        *kind = object->loc_type;
    int32_t result = dkaloc_call_FPPS(object, method, out, nullptr, static_cast<int16_t>(DKA_NAME_MAX));
    return result == DKA_NO_METHOD ? DKA_BAD_FORM : result;
}

} // namespace

int32_t dka_get_location_string(dka* object, char16_t* out, int32_t* kind)
{
    return location_text(object, DkaGetLocationString, out, kind);
}

int32_t dka_get_neutral_location(dka* object, char16_t* out, int32_t* kind)
{
    return location_text(object, DkaGetNeutralLocation, out, kind);
}

// Returns 1 when the location text starts with one of the listed schemes and no raised flag
// excludes that scheme. For "jqw:" flags 2 and 4 exclude, so exclude_2 = 1 gives 0 while exclude_1
// = 1 alone still gives 1. With four zeros it simply asks whether any listed scheme is present.
int32_t dka_loc_scheme_test(dka* object, int32_t exclude_1, int32_t exclude_2, int32_t exclude_3,
                            int32_t exclude_4)
{
    struct Scheme {
        const char* prefix;
        bool by[4]; // excluded by flag 1..4
    };
    static const Scheme schemes[] = {
        {"jqw:", {false, true, false, true}},   {"vdws:", {false, false, true, true}},
        {"vdcs:", {true, false, true, true}},   {"zqws:", {false, true, true, false}},
        {"zqpub:", {true, true, true, false}},
    };
    if (!dka_valid(object))
        return 0;
    int32_t kind = object->loc_type;
    if (kind != DKA_LOC_UNI_FS && kind != DKA_LOC_IN_SESSION && kind != DKA_LOC_INTERNAL_NAME)
        return 0;
    char16_t text[DKA_NAME_MAX];
    if (dka_get_location_string(object, text, nullptr) != DKA_OK)
        return 0;
    const int32_t flags[4] = {exclude_1, exclude_2, exclude_3, exclude_4};
    for (const Scheme& scheme : schemes) {
        // The first scheme that matches decides the answer; the listed prefixes differ from each
        // other before their colons, so their order does not matter.
        if (!starts_with(text, scheme.prefix))
            continue;
        for (int32_t i = 0; i < 4; ++i)
            if (flags[i] && scheme.by[i])
                return 0;
        return 1;
    }
    return 0;
}

int32_t dka_get_host_from_location(dka* object, char16_t* out)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    if (!dka_loc_scheme_test(object, 0, 0, 0, 0))
        return DKA_BAD_ARGUMENT;
    char16_t text[DKA_NAME_MAX];
    if (dka_get_location_string(object, text, nullptr) != DKA_OK)
        return DKA_FAILED;
    const char16_t* cursor = text;
    while (*cursor != 0 && *cursor != u':')
        ++cursor;
    if (*cursor == 0)
        return DKA_FAILED;
    ++cursor;
    while (*cursor == u'/' || *cursor == u'\\')
        ++cursor;
    int32_t n = 0;
    while (cursor[n] != 0 && cursor[n] != u'/' && cursor[n] != u'\\') {
        out[n] = cursor[n];
        ++n;
    }
    out[n] = 0;
    return DKA_OK;
}

int32_t dka_loc_can_be_cur_dir(dka* object)
{
    if (!dka_valid(object))
        return 0;
    // The UNC kind would ask the Windows command processor's setting; this
    // platform has no such working directories.
    return object->loc_type == DKA_LOC_STD_FS ? 1 : 0;
}

// Returns 1 when the object's host is this machine or needs no check, 0 when the host does not
// resolve or is another machine, and -1 for an invalid object. The cheap name comparisons come
// first, so the address lookup runs only for a host that they can't settle.
int32_t dka_is_reachable(dka* object)
{
    if (!dka_valid(object))
        return -1;
    int32_t kind = object->loc_type;
    if (kind != DKA_LOC_NONE && kind != DKA_LOC_STD_FS && kind != DKA_LOC_IN_SESSION)
        return 1; // the UNC kind included
    int32_t host_index = index_or_none(dkaloc_call_F(object, DkaHostIdx));
    char host[DKA_NAME_MAX];
    component_narrow(object, host_index, host, sizeof host);
    char local[DKA_NAME_MAX] = "";
    ct_get_computer_name(local, sizeof local);
    // An empty host, a host of a single character and the local computer name all count as local
    // and spare the lookup.
    if (host[0] == '\0' || host[1] == '\0' || strcasecmp(host, local) == 0)
        return 1;
    if (kind == DKA_LOC_IN_SESSION &&
        (std::strncmp(host, "//", 2) == 0 || std::strncmp(host, "zqpub", 5) == 0 ||
         std::strncmp(host, "zqws", 4) == 0 || std::strncmp(host, "http", 4) == 0 || std::strcmp(host, "ftp") == 0))
        return 1;
    char canonical[DKA_NAME_MAX];
    if (!canonical_name(host, canonical, sizeof canonical))
        return 0;
    static char s_local_canonical[DKA_NAME_MAX];
    static bool s_local_known = false;
    // The local canonical name is kept after the first successful lookup. A failed lookup leaves
    // the flag false, so the next call that gets this far tries again.
    if (!s_local_known)
        s_local_known = canonical_name(local, s_local_canonical, sizeof s_local_canonical);
    return s_local_known && strcasecmp(canonical, s_local_canonical) == 0 ? 1 : 0;
}
