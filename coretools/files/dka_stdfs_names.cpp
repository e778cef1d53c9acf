// The standard file system's naming methods (indexes, claim, native and
// neutral location strings, case sensitivity) and the registration of the
// built-in location kinds.
//
// On this platform a name that begins with exactly one '/' is a host path:
// no host, no drive, the path component holds it with '/' separators, and
// its native location string equals its neutral one. Drive names
// ("c:\dir\"), the "///drive" and "/////host" neutral forms, named prefixes
// and "dkafs:drives" keep their own grammar; they are not host paths.
#include "coretools/files/dka.h"

#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/dkafs_stream.h"
#include "coretools/files/internal/dkafs_dir.h"
#include "platform/plat_crtfile.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstring>

namespace {

// Splits a location text into host, drive and path components and writes them back in a neutral or
// a native spelling. A claim clears the old location, picks a grammar from the leading characters
// and the colon, and stores any host or drive. Apart from the drive list, the rest goes to
// claim_path_part, which stores the path through dka_put_path and reports how many units were
// used; what follows is left to the caller. The string methods read the same three slots and
// append to the caller's text. dka_register_builtin_kinds ties these methods to the standard kind
// and starts the registration of the others.
constexpr int32_t TOKEN_MAX = 31;
// Twelve units plus the terminator. The claim compares all of them, terminator included, so a
// longer name with this beginning does not match; the writers append the twelve alone.
constexpr char16_t DRIVES_NAME[] = u"dkafs:drives";

bool is_ascii_letter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool starts_with(const char16_t* text, const char16_t* prefix)
{
    // A text shorter than the prefix fails at its own terminator, so nothing past its end is read.
    for (; *prefix != 0; ++prefix, ++text)
        if (*text != *prefix)
            return false;
    return true;
}

// Length of a token up to the next '|' or '/' (or end).
int32_t token_length(const char16_t* text)
{
    int32_t n = 0;
    while (text[n] != 0 && text[n] != u'|' && text[n] != u'/')
        ++n;
    return n;
}

int stdfs_host_idx(dka*)
{
    // The three index methods name the slots used throughout: the host in DKA_LOC1, the drive in
    // DKA_LOC2 and the path in DKA_LOC3.
    return DKA_LOC1;
}

int stdfs_device_idx(dka*)
{
    return DKA_LOC2;
}

int stdfs_path_idx(dka*)
{
    return DKA_LOC3;
}

// Host names are case-sensitive on this platform.
int stdfs_case_sensitive(dka*)
{
    return 1;
}

// Roots have no parent: the host root, a drive root, the drive list.
int stdfs_make_parent(dka*, dka*)
{
    return DKA_IMPOSSIBLE_PATH;
}

// 12 for a host path naming an existing directory. Drive, host and share
// names are not host paths: nothing is asked of the system for them.
int stdfs_is_folder(dka* object)
{
    if (object->ranges[DKA_LOC2].end > object->ranges[DKA_LOC2].start ||
        object->ranges[DKA_LOC1].end > object->ranges[DKA_LOC1].start)
        return 0;
    const int32_t path_start = object->ranges[DKA_LOC3].start;
    if (object->ranges[DKA_LOC3].end == path_start || object->name[path_start] != u'/')
        return 0;
    char16_t wide[DKA_NAME_MAX];
    int32_t at = 0;
    // Path and name lie next to each other in object->name, so one run from the path's start to
    // the name's end copies both.
    for (int32_t i = path_start; i < object->ranges[DKA_NAME].end; ++i)
        wide[at++] = object->name[i];
    if (object->ranges[DKA_EXT].end > object->ranges[DKA_EXT].start) {
        // The extension is held without its dot, which is put back here: "/a/b" and "c" give
        // "/a/b.c".
        wide[at++] = u'.';
        for (int32_t i = object->ranges[DKA_EXT].start; i < object->ranges[DKA_EXT].end && at < DKA_NAME_MAX - 1; ++i)
            wide[at++] = object->name[i];
    }
    wide[at] = 0;
    char narrow[DKA_NAME_MAX * 4];
    if (ct_wstostr(narrow, wide) == nullptr)
        return 0;
    PlatStat64i32 status{};
    if (btk_stat(narrow, &status) != 0)
        return 0;
    return (status.mode & PLAT_S_IFDIR) ? 12 : 0;
}

// The path part: everything up to the last separator becomes the path; a
// final "." or ".." is taken into it. Returns the claim's result.
int32_t claim_path_part(dka* object, const char16_t* text, int32_t offset, int32_t* consumed)
{
    if (starts_with(text, u"\\\\?\\")) {
        text += 4;
        offset += 4;
    }
    int32_t last = -1;
    for (int32_t i = 0; text[i] != 0; ++i)
        if (dka_is_separator(text[i]))
            last = i;
    // With "/a/b/c.txt" the last separator is at 4, so the path is the 5 units "/a/b/" and "c.txt"
    // is left over. Without a separator, last stays -1 and the path is empty.
    int32_t path_length = last + 1;
    const char16_t* file = text + path_length;
    char16_t path[DKA_NAME_MAX];
    // The margin leaves room for the two dots and the slash that may be added below.
    if (path_length >= DKA_NAME_MAX - 4)
        return DKA_BAD_ARGUMENT;
    std::memcpy(path, text, sizeof(char16_t) * path_length);
    // Units taken from the text are counted apart from path_length, because the stored path can be
    // longer than what was read: "/a/.." takes 5 units but builds the 6 units "/a/../".
    int32_t taken = path_length;
    if (file[0] == u'.' && file[1] == 0) {
        // A lone "." is kept as the path. After a separator the dot adds nothing, so "/a/." stores
        // "/a/" and only counts the dot as used.
        if (path_length == 0)
            path[path_length++] = u'.';
        taken += 1;
    } else if (file[0] == u'.' && file[1] == u'.' && file[2] == 0) {
        path[path_length++] = u'.';
        path[path_length++] = u'.';
        if (taken > 0)
            path[path_length++] = u'/';
        taken += 2;
    }
    if (dka_put_path(object, path, path_length) != DKA_OK)
        return DKA_BAD_ARGUMENT;
    *consumed = offset + taken;
    return DKA_OK;
}

int stdfs_claim_location(dka* object, void* name_arg, void* colon_arg, void* consumed_arg)
{
    const auto* name = static_cast<const char16_t*>(name_arg);
    const auto* colon = static_cast<const char16_t*>(colon_arg);
    auto* consumed = static_cast<int32_t*>(consumed_arg);
    int32_t scratch = 0;
    if (consumed == nullptr)
        consumed = &scratch;
    // The old location is cleared before anything is checked, and a host may be stored before its
    // drive is refused, so a failed claim does not leave the object as it was.
    dka_set_location(object, nullptr, 0, nullptr, 0, nullptr, 0);

    // A host path: exactly one leading '/'.
    if (name[0] == u'/' && name[1] != u'/')
        return claim_path_part(object, name, 0, consumed);

    const int32_t n = colon != nullptr ? static_cast<int32_t>(colon - name) : -1;
    if (n == 5 && std::memcmp(name, DRIVES_NAME, sizeof DRIVES_NAME) == 0) {
        // The single "/" is a marker for the drive list, which is_drive_list looks for. The whole
        // name is used up.
        dka_set_component(object, DKA_LOC2, u"/", 1);
        *consumed = dka_wide_length(name);
        return DKA_OK;
    }
    // This must precede the "///" test, which would match the same text. For "/////srv///c/dir/f"
    // the host is "srv", the drive "c", and the rest starts at 5+3+3+1 = 12; the path "/dir/"
    // brings consumed to 17.
    if (starts_with(name, u"/////")) {
        const char16_t* host = name + 5;
        int32_t host_length = token_length(host);
        if (host_length == 0 || host_length > TOKEN_MAX)
            return DKA_BAD_ARGUMENT;
        dka_set_component(object, DKA_LOC1, host, host_length);
        const char16_t* rest = host + host_length;
        if (starts_with(rest, u"///")) {
            const char16_t* drive = rest + 3;
            int32_t drive_length = token_length(drive);
            if (drive_length == 0 || drive_length > TOKEN_MAX)
                return DKA_BAD_ARGUMENT;
            dka_set_component(object, DKA_LOC2, drive, drive_length);
            rest = drive + drive_length;
        }
        return claim_path_part(object, rest, static_cast<int32_t>(rest - name), consumed);
    }
    if (starts_with(name, u"///") && name[3] != 0) {
        if (name[3] != u'/') {
            const char16_t* drive = name + 3;
            int32_t drive_length = token_length(drive);
            if (drive_length > TOKEN_MAX)
                return DKA_BAD_ARGUMENT;
            dka_set_component(object, DKA_LOC2, drive, drive_length);
            const char16_t* rest = drive + drive_length;
            return claim_path_part(object, rest, static_cast<int32_t>(rest - name), consumed);
        }
        const char16_t* rest = name;
        // Only a name with exactly four leading slashes gets here. The loop moves on to the last
        // of them, so "////a" is claimed as "/a" with offset 3.
        while (rest[0] == u'/' && rest[1] == u'/')
            ++rest;
        return claim_path_part(object, rest, static_cast<int32_t>(rest - name), consumed);
    }
    // The limit on n keeps a host within the 31 units of TOKEN_MAX; a colon further along falls
    // through to the plain path claim at the end.
    if (colon != nullptr && n < 32) {
        const char16_t c = colon[1];
        const char16_t* rest = name;
        bool host = true;
        // A host needs "::" or ":/" after it. One letter before ":/" is a drive, as in "c:/dir",
        // and the listed prefixes are not hosts either, so their text stays whole for the steps
        // below.
        if (c != u':' && c != u'/')
            host = false;
        else if (c == u'/' && n <= 1)
            host = false;
        else if (c == u'/' && colon[2] == u'/' &&
                 ((n == 3 && (starts_with(name, u"jqw:") || starts_with(name, u"ftp:"))) ||
                  (n == 4 && (starts_with(name, u"vdcs:") || starts_with(name, u"vdws:") ||
                              starts_with(name, u"http:"))) ||
                  (n == 6 && starts_with(name, u"dkazip:"))))
            host = false;
        else if (c == u'/' && ((n == 5 && starts_with(name, u"zqpub:")) || (n == 4 && starts_with(name, u"zqws:"))))
            host = false;
        if (host) {
            if (n == 0)
                return DKA_BAD_ARGUMENT;
            dka_set_component(object, DKA_LOC1, name, n);
            // Of "::" both colons are skipped, but of ":/" the slash stays as the start of the
            // path: "srv:/dir/f" gives the host "srv" and the rest "/dir/f" at offset 4.
            rest = colon + (c == u':' ? 2 : 1);
        }
        // This runs with or without a host, so both "c:/dir/f" and "srv::c:/dir/f" give the drive
        // "c".
        if (rest[0] != 0 && rest[1] == u':' && is_ascii_letter(rest[0])) {
            dka_set_component(object, DKA_LOC2, rest, 1);
            rest += 2;
        } else if (rest[0] == u'$') {
            int32_t drive_length = 0;
            while (rest[1 + drive_length] != 0 && rest[1 + drive_length] != u'/')
                ++drive_length;
            // A "$" name is a drive only when a slash ends it: "srv::$data/f" gives the drive
            // "data" and the rest "/f". Without the slash the text stays as it is for the path
            // claim.
            if (rest[1 + drive_length] == u'/') {
                if (drive_length == 0 || drive_length > TOKEN_MAX)
                    return DKA_BAD_ARGUMENT;
                dka_set_component(object, DKA_LOC2, rest + 1, drive_length);
                rest += 1 + drive_length;
            }
        }
        return claim_path_part(object, rest, static_cast<int32_t>(rest - name), consumed);
    }
    if (colon == nullptr && name[0] == u'\\' && name[1] == u'\\') {
        const char16_t* server = name + 2;
        int32_t server_length = 0;
        while (server[server_length] != 0 && server[server_length] != u'\\')
            ++server_length;
        if (server[server_length] == 0)
            return claim_path_part(object, name, 0, consumed);
        if (server_length == 0 || server_length > TOKEN_MAX)
            return DKA_BAD_ARGUMENT;
        const char16_t* share = server + server_length + 1;
        // Only a one-letter share followed by "$\" is read as a drive, so \\srv\c$\dir gives the
        // host "srv" and the drive "c". The rest then starts at the backslash after "$", which
        // keeps the path rooted.
        if (!(is_ascii_letter(share[0]) && share[1] == u'$' && share[2] == u'\\'))
            return DKA_BAD_ARGUMENT; // a share name: the UNC kind's
        dka_set_component(object, DKA_LOC1, server, server_length);
        dka_set_component(object, DKA_LOC2, share, 1);
        const char16_t* rest = share + 2;
        return claim_path_part(object, rest, static_cast<int32_t>(rest - name), consumed);
    }
    return claim_path_part(object, name, 0, consumed);
}

bool append(char16_t* out, int32_t& at, const char16_t* text, int32_t length)
{
    return dka_wide_append(out, at, text, length);
}

// A view into object->name: the pointers are not zero-terminated, so the lengths must be used, and
// they hold only while the object's name stays unchanged. Length 0 means the component is absent.
struct Components {
    const char16_t* host;
    int32_t host_length;
    const char16_t* drive;
    int32_t drive_length;
    const char16_t* path;
    int32_t path_length;
};

Components components_of(const dka* object)
{
    auto part = [&](int32_t i) { return object->name + object->ranges[i].start; };
    auto length = [&](int32_t i) { return object->ranges[i].end - object->ranges[i].start; };
    return {part(DKA_LOC1), length(DKA_LOC1), part(DKA_LOC2), length(DKA_LOC2), part(DKA_LOC3), length(DKA_LOC3)};
}

int32_t append_neutral_path(const Components& c, char16_t* out, int32_t& at);

bool is_drive_list(const Components& c)
{
    // No real drive can look like this, because drive tokens end before a '/'.
    return c.drive_length == 1 && c.drive[0] == u'/';
}

// The neutral form: "/////" host, "///" drive, the path with '/' and
// collapsed parent references, "|" for a host or drive without a path.
int32_t neutral_location(const dka* object, char16_t* out, int32_t& at)
{
    const Components c = components_of(object);
    if (c.host_length > 0 && (!append(out, at, u"/////", 5) || !append(out, at, c.host, c.host_length)))
        return DKA_BAD_FORM;
    if (is_drive_list(c))
        return append(out, at, DRIVES_NAME, 12) ? DKA_OK : DKA_BAD_FORM;
    if (c.drive_length > 0 && (!append(out, at, u"///", 3) || !append(out, at, c.drive, c.drive_length)))
        return DKA_BAD_FORM;
    if (c.path_length == 0) {
        // A host "srv" alone gives "/////srv|", and a drive "c" alone "///c|". token_length stops
        // at the bar, so the name reads back without it.
        if (c.host_length > 0 || c.drive_length > 0)
            return append(out, at, u"|", 1) ? DKA_OK : DKA_BAD_FORM;
        return DKA_OK;
    }
    return append_neutral_path(c, out, at);
}

// The path part of the neutral form: '/' separators, parent references
// collapsed, a final '/'.
int32_t append_neutral_path(const Components& c, char16_t* out, int32_t& at)
{
    const int32_t start = at;
    if (!append(out, at, c.path, c.path_length))
        return DKA_BAD_FORM;
    // The bare root is complete as it stands and skips the rewriting.
    if (!(c.path_length == 1 && c.path[0] == u'/')) {
        for (int32_t i = start; i < at; ++i)
            if (out[i] == u'\\')
                out[i] = u'/';
        if (out[at - 1] != u'/' && !append(out, at, u"/", 1))
            return DKA_BAD_FORM;
        // Only the text from start on is collapsed, so the slashes of a host or drive prefix are
        // not touched. The result may be shorter, so the end is looked up again for the caller.
        dka_collapse_dots(out + start);
        at = start;
        while (out[at] != 0)
            ++at;
    }
    return DKA_OK;
}

int stdfs_neutral_location(dka* object, void* out_arg, void*, int16_t)
{
    auto* out = static_cast<char16_t*>(out_arg);
    // The result is added after the text already in out, so the caller must pass a zero-terminated
    // string, empty for a fresh one.
    int32_t at = 0;
    while (out[at] != 0)
        ++at;
    return neutral_location(object, out, at);
}

// The native form: drive "c:" with backslashes; a host path with '/'.
int stdfs_location_string(dka* object, void* out_arg, void*, int16_t)
{
    auto* out = static_cast<char16_t*>(out_arg);
    int32_t at = 0;
    while (out[at] != 0)
        ++at;
    const Components c = components_of(object);
    if (c.host_length == 0 && c.drive_length == 0)
        return neutral_location(object, out, at); // a host path or a relative one
    if (c.host_length > 0 && c.drive_length > 0) {
        // Host and drive together give the share form, for example \\srv\c$ followed by \dir\.
        if (!append(out, at, u"\\\\", 2) || !append(out, at, c.host, c.host_length) || !append(out, at, u"\\", 1) ||
            !append(out, at, c.drive, c.drive_length) || !append(out, at, u"$", 1))
            return DKA_BAD_FORM;
    } else if (c.host_length > 0) {
        if (!append(out, at, c.host, c.host_length) || !append(out, at, u":", 1))
            return DKA_BAD_FORM;
    } else if (is_drive_list(c)) {
        return append(out, at, DRIVES_NAME, 12) ? DKA_OK : DKA_BAD_FORM;
    } else if (!append(out, at, c.drive, c.drive_length) || !append(out, at, u":", 1)) {
        return DKA_BAD_FORM;
    }
    if (c.path_length > 0) {
        const int32_t start = at;
        if (!append(out, at, c.path, c.path_length))
            return DKA_BAD_FORM;
        for (int32_t i = start; i < at; ++i)
            if (out[i] == u'/')
                out[i] = u'\\';
        if (c.host_length > 0 && c.drive_length == 0 && out[start] == u'\\')
            out[start] = u'/';
    }
    return DKA_OK;
}

} // namespace

bool dka_wide_append(char16_t* out, int32_t& at, const char16_t* text, int32_t length)
{
    // One unit is kept for the terminator, so at + length may reach DKA_NAME_MAX - 1 at most. On
    // refusal neither out nor at changes.
    if (at + length >= DKA_NAME_MAX)
        return false;
    std::memcpy(out + at, text, sizeof(char16_t) * length);
    at += length;
    out[at] = 0;
    return true;
}

int32_t dkafs_claim_path_part(dka* object, const char16_t* text, int32_t offset, int32_t* consumed)
{
    // Gives code outside this unit the same path rules; offset is the number of units before text,
    // so that consumed counts from the start of the whole name.
    return claim_path_part(object, text, offset, consumed);
}

int32_t dkafs_append_neutral_path(const dka* object, char16_t* out)
{
    int32_t at = dka_wide_length(out);
    const Components c = components_of(object);
    // Without a path nothing is added, not even the bar that neutral_location would write.
    if (c.path_length == 0)
        return DKA_OK;
    return append_neutral_path(c, out, at);
}

int32_t dka_put_path(dka* object, const char16_t* text, int32_t length)
{
    if (!dka_is_valid(object))
        return DKA_INVALID;
    char16_t path[DKA_NAME_MAX];
    int32_t at = 0;
    int32_t i = 0;
    // Rewrites the path so that runs of separators become one '/', "." elements go and a '/'
    // closes it: "a//./b" becomes "a/b/". Elements ".." are kept, as collapsing them is left to
    // the neutral form.
    while (i < length) {
        if (dka_is_separator(text[i])) {
            if (at == 0 || path[at - 1] != u'/')
                path[at++] = u'/';
            ++i;
            continue;
        }
        // "./" (or a final ".") as a whole element goes.
        const bool element_start = i == 0 || dka_is_separator(text[i - 1]);
        if (element_start && text[i] == u'.' && (i + 1 == length || dka_is_separator(text[i + 1])) &&
            !(i + 1 == length && i == 0)) {
            i += 1;
            // The separators after a dropped dot go with it; otherwise "./a" would be stored as
            // the rooted "/a/".
            while (i < length && dka_is_separator(text[i]))
                ++i;
            continue;
        }
        // This leaves room for one more separator, which the code above and below writes without a
        // check of its own.
        if (at >= DKA_NAME_MAX - 2)
            return DKA_BAD_FORM;
        path[at++] = text[i++];
    }
    // A lone "." or ".." stays without the closing slash; an empty path stays empty.
    if (at > 0 && path[at - 1] != u'/' && !(at == 1 && path[0] == u'.') && !(at == 2 && path[0] == u'.' && path[1] == u'.'))
        path[at++] = u'/';
    return dka_set_component(object, DKA_LOC3, path, at);
}

void dka_register_builtin_kinds()
{
    dka_loc_register_setup(DKA_LOC_STD_FS);
    // As in the stream table, each shape code must match the method's parameters; the S in
    // PLM_CALL_FPPS is the int16_t at the end.
    dka_loc_method_register(DKA_LOC_STD_FS, DkaHostIdx, PLM_CALL_F, dka_as_method(stdfs_host_idx));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaDeviceIdx, PLM_CALL_F, dka_as_method(stdfs_device_idx));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaPathIdx, PLM_CALL_F, dka_as_method(stdfs_path_idx));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaCaseSensitiveLoc, PLM_CALL_F, dka_as_method(stdfs_case_sensitive));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaClaimLocation, PLM_CALL_FPPP, dka_as_method(stdfs_claim_location));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaGetLocationString, PLM_CALL_FPPS, dka_as_method(stdfs_location_string));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaGetNeutralLocation, PLM_CALL_FPPS,
                            dka_as_method(stdfs_neutral_location));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaMakeParent, PLM_CALL_FF, dka_as_method(stdfs_make_parent));
    dka_loc_method_register(DKA_LOC_STD_FS, DkaIsFolder, PLM_CALL_F, dka_as_method(stdfs_is_folder));
    // The stream, directory and security methods are added to the same standard kind, while the
    // calls after them deal with the other kinds.
    dkafs_register_stream_methods();
    dkafs_register_dir_methods(DKA_LOC_STD_FS);
    dkafs_register_security_methods(DKA_LOC_STD_FS);
    dka_loc_register_setup(DKA_LOC_NONE);
    dkafs_register_stdio();
    dkafs_register_unc();
}
