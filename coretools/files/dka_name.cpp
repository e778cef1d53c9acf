// Names inside the file object: parsing, substitution, composing,
// resolution, constructors and the current and home directory objects.
#include "coretools/files/dka_name.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_types.h"
#include "coretools/files/dkafs.h"
#include "coretools/files/internal/dka_internal.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int32_t NARROW_LONG = DKA_LONG_NAME_MAX;

// Folds only the ASCII letters A to Z, for names being composed; other characters pass unchanged.
// has_upper_case uses the wider ct_towlower instead.
char16_t name_lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// A version number: optional '-', digits to the end, no leading '0'.
bool is_version_text(const char16_t* text, int32_t length, int32_t* version)
{
    int32_t i = 0;
    bool negative = false;
    if (i < length && text[i] == u'-') {
        negative = true;
        ++i;
    }
    // Rejects an empty text, a lone "-", "0" and anything with a leading zero such as "-07". The
    // output is written only on success, so a caller's initial version of 0 survives a rejected
    // text.
    if (i >= length || text[i] == u'0')
        return false;
    int32_t value = 0;
    for (; i < length; ++i) {
        // Checking before the multiplication bounds the value: 3276 may take one more digit and
        // reach at most 32769, and the test after the loop then refuses 32768 and 32769. An
        // accepted version therefore fits the int16_t field of the object with either sign.
        if (text[i] < u'0' || text[i] > u'9' || value > 3276)
            return false;
        value = value * 10 + (text[i] - u'0');
    }
    if (value > 32767)
        return false;
    *version = negative ? -value : value;
    return true;
}

// Result of splitting name, extension and version or iteration.
struct NameSplit {
    // All starts and lengths count characters from the beginning of the text given to
    // parse_name_ext_vers. A length of 0 means that the part is absent, and its start is then 0.
    int32_t name_length;
    int32_t ext_start, ext_length;
    int32_t iter_start, iter_length;
    int32_t version;
    int32_t obj_type;
    bool instance_found; // a family type's name of the form instance<generic>
};

// instance<generic>: a '<' and the '>' that ends the name.
bool is_instance_form(const char16_t* name, int32_t length)
{
    if (length < 3 || name[length - 1] != u'>')
        return false;
    // The scan stops before index 0, so at least one character must stand in front of the '<':
    // "a<>" has the form, "<b>" does not.
    for (int32_t i = length - 2; i > 0; --i)
        if (name[i] == u'<')
            return true;
    return false;
}

// Whether lower-casing would change any character of the text.
bool has_upper_case(const char16_t* text, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        if (static_cast<char16_t>(ct_towlower(text[i])) != text[i])
            return true;
    return false;
}

// The type a split name keeps under its type's name rules (-6 when it
// breaks them). A family type's instance form keeps its type; a type with
// its own name rule checks only the length; any other type also refuses
// upper case when the case flag asks and the type keeps names in lower
// case, and the characters it forbids.
int32_t checked_type(const char16_t* text, const NameSplit& split, bool case_flag, bool* instance_found)
{
    const int32_t type = split.obj_type;
    // A name below 32 characters passes whatever the type's own limit says. From 32 on it must
    // stay below that limit: with a limit of 40, 39 characters pass and 40 are too long.
    const bool too_long = split.name_length >= 32 && split.name_length >= obj_type_max_name_len(type);
    if (obj_type_has_family(type) && is_instance_form(text, split.name_length)) {
        *instance_found = true;
        return type;
    }
    if (obj_type_keeps_whole_name(type))
        return too_long ? DKA_TYPE_OUTSIDE : type;
    if (case_flag && !obj_type_keeps_case(type) &&
        (has_upper_case(text, split.name_length) || has_upper_case(text + split.ext_start, split.ext_length)))
        return DKA_TYPE_OUTSIDE;
    if (too_long || obj_type_forbids_name(type, text, split.name_length))
        return DKA_TYPE_OUTSIDE;
    return type;
}

// Finds the last two dots and the first single pipe in one pass, then cuts from the right.
// "a.b.12" has dots at 1 and 3; "12" is a version, so the end moves to 3 and the dot at 1 starts
// the extension "b". "a.12" has no earlier dot and gives name "a" without an extension, while
// "a.b|main" gives name "a", extension "b" and iteration "main".
NameSplit parse_name_ext_vers(const char16_t* text, int32_t length, bool instance_flag, bool case_flag)
{
    NameSplit split{length, 0, 0, 0, 0, 0, DKA_TYPE_OUTSIDE, false};
    int32_t pipe = -1;
    bool pipes_off = false;
    int32_t last_dot = -1;
    int32_t dot_before = -1;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c == u'|' && !pipes_off) {
            if (i + 1 < length && text[i + 1] == u'|') {
                pipes_off = true; // "||" belongs to the name
                // Steps over the second pipe of the pair. From here to the end of the text no
                // further pipe can start an iteration.
                ++i;
                continue;
            }
            if (pipe >= 0)
                dbg_err_crash("parse_name_ext_vers", "not expecting two");
            pipe = i;
            continue;
        }
        // A dot in first place belongs to the name, so ".profile" has no extension. Dots after the
        // pipe are part of the iteration and must not move the extension.
        if (c == u'.' && i > 0 && pipe < 0) {
            dot_before = last_dot;
            last_dot = i;
        }
    }
    int32_t end = length; // end of name and extension
    int32_t ext_dot = last_dot;
    // Text after the pipe is taken whole as the iteration, and no version is looked for in that
    // case. A pipe at the very end is dropped and leaves the iteration empty.
    if (pipe >= 0 && pipe + 1 < length) {
        split.iter_start = pipe + 1;
        split.iter_length = length - pipe - 1;
        end = pipe;
    } else if (pipe >= 0) {
        end = pipe;
    } else if (last_dot >= 0 && is_version_text(text + last_dot + 1, length - last_dot - 1, &split.version)) {
        end = last_dot;
        // The last dot introduced the version, so the extension starts at the dot before it, or is
        // absent when that is -1.
        ext_dot = dot_before;
    }
    if (ext_dot >= 0 && ext_dot < end) {
        split.name_length = ext_dot;
        split.ext_start = ext_dot + 1;
        split.ext_length = end - ext_dot - 1;
    } else {
        split.name_length = end;
    }
    if (split.ext_length > 0) {
        char16_t ext[DKA_NAME_MAX];
        std::memcpy(ext, text + split.ext_start, sizeof(char16_t) * split.ext_length);
        ext[split.ext_length] = 0;
        split.obj_type = obj_type_of_wext(ext);
    }
    // An extension alone does not make a directory; the parsers do that through make_directory. An
    // empty name is likewise treated as outside the known types.
    if (split.obj_type == -2 || split.obj_type == -1 || split.obj_type == DKA_TYPE_DIR || split.name_length == 0)
        split.obj_type = DKA_TYPE_OUTSIDE;
    // The name rules apply only to a recognized type, and an instance_flag of true would skip
    // them. A name that breaks them keeps its split parts and loses only its type.
    if (split.obj_type >= 0 && !instance_flag)
        split.obj_type = checked_type(text, split, case_flag, &split.instance_found);
    return split;
}

// A directory is marked in two places that must agree: the extension component "DIR" and the
// object type. Code that composes names leaves this extension out for directories.
void make_directory(dka* object)
{
    dka_set_component(object, DKA_EXT, u"DIR", 3);
    object->obj_type = DKA_TYPE_DIR;
}

// The location texts of the object's standard-layout components.
bool component_is(const dka* object, int32_t component)
{
    // Ranges are half-open offsets into object->name, so equal start and end mean an absent
    // component.
    return object->ranges[component].end > object->ranges[component].start;
}


// Environment references in a narrow text; false when the result does not fit.
bool substitute_variables(const char* in, char* out, size_t room)
{
    size_t at = 0;
    for (const char* cursor = in; *cursor != '\0';) {
        if (*cursor != '$') {
            if (at + 1 >= room)
                return false;
            out[at++] = *cursor++;
            continue;
        }
        const char* name = cursor + 1;
        // A variable name runs up to a dot, a slash, a backslash, a closing bracket or the end of
        // the text. With ROOT set to "/srv", "$ROOT/a" becomes "/srv/a", while in "$ROOT-x" the
        // name looked up is "ROOT-x".
        size_t length = std::strcspn(name, "./\\]");
        char key[256];
        const char* value = nullptr;
        // A bare '$' and a name of 256 bytes or more are not looked up and go the way of an unset
        // variable.
        if (length > 0 && length < sizeof key) {
            std::memcpy(key, name, length);
            key[length] = '\0';
            value = std::getenv(key);
        }
        if (value == nullptr) {
            // The trailing reference itself is left out, so "dir/$NOPE" gives "dir/" when NOPE is
            // not set.
            if (name[length] == '\0')
                break; // an unset reference at the end ends the substitution
            // Elsewhere an unset reference is copied as written, together with the character that
            // ended its name, and the scan goes on behind it.
            size_t keep = length + 1;
            if (at + keep >= room)
                return false;
            std::memcpy(out + at, cursor, keep);
            at += keep;
            cursor += keep;
            continue;
        }
        size_t value_length = std::strlen(value);
        if (at + value_length >= room)
            return false;
        std::memcpy(out + at, value, value_length);
        at += value_length;
        // Continues at the character that ended the name. The inserted value is not scanned again,
        // so a '$' inside it stays as it is.
        cursor = name + length;
    }
    out[at] = '\0';
    return true;
}

} // namespace

// ---- Substitution ------------------------------------------------------------------------

int32_t dka_substitute_env(const char16_t* path, char16_t* result, int32_t length)
{
    // Returns 1 when the result went through substitution, even if no character changed, and 0
    // when it holds the original text, cut to length - 1 characters if need be. For null pointers
    // or a length below 1 nothing is written.
    if (path == nullptr || result == nullptr || length <= 0)
        return 0;
    // Made once whichever thread comes first.
    static thrMutex* const s_substitute_lock = thrCreateMutex();
    thrMutexGuard guard(s_substitute_lock);
    // Allows four narrow bytes for each character plus a terminator. The same count serves all
    // three buffers, in bytes for the narrow ones and in characters for the wide one.
    const int32_t room = 4 * length + 4;
    char* narrow = static_cast<char*>(getmem(room));
    char* substituted = static_cast<char*>(getmem(room));
    char16_t* wide = static_cast<char16_t*>(getmem(sizeof(char16_t) * room));
    bool used = false;
    if (dka_wide_length(path) < length && ct_wstostr(narrow, path) != nullptr &&
        substitute_variables(narrow, substituted, room)) {
        bool fits = true;
        // A tilde counts only when it stands alone or before a separator, so "~name/x" is left as
        // it is. The test follows the variable substitution, so a variable whose value starts with
        // "~/" is expanded too.
        if (substituted[0] == '~' && (substituted[1] == '\0' || substituted[1] == '/' || substituted[1] == '\\')) {
            // Stays false until the home directory is in place. Any failure on the way, or a
            // result that is too long, falls back to copying the original path below.
            fits = false;
            dka* home = nullptr;
            char16_t home_name[DKA_NAME_MAX];
            if (dka_alloc_qor_file(&home) == DKA_OK && dka_home_dir(home) == DKA_OK &&
                dka_get_full_name_low(home, home_name, 0, DKA_C_LOCATION) == DKA_OK) {
                char home_narrow[NARROW_LONG * 4];
                ct_wstostr(home_narrow, home_name);
                size_t home_length = std::strlen(home_narrow);
                // Skips the tilde and its separator, because the home location is built by
                // dka_new_dir_from_path with a closing separator: "/home/u/" and "src" join to
                // "/home/u/src".
                const char* tail = substituted[1] == '\0' ? "" : substituted + 2;
                if (home_length + std::strlen(tail) + 1 < static_cast<size_t>(room)) {
                    // The tail has to move before the home text is written, since both live in
                    // this buffer and a longer home would overwrite the tail. memmove is needed
                    // because the old and new places may overlap.
                    std::memmove(substituted + home_length, tail, std::strlen(tail) + 1);
                    std::memcpy(substituted, home_narrow, home_length);
                    fits = true;
                }
            }
            dka_free_qor_file(&home);
        }
        // The caller's buffer is touched only once the whole converted text is known to fit with
        // its terminator.
        if (fits && ct_strtows(wide, substituted) != nullptr && dka_wide_length(wide) < length) {
            std::memcpy(result, wide, sizeof(char16_t) * (dka_wide_length(wide) + 1));
            used = true;
        }
    }
    // The result may be the path buffer itself; the original is then already in place and must not
    // be cut.
    if (!used && result != path) {
        int32_t n = dka_wide_length(path);
        if (n >= length)
            n = length - 1;
        std::memmove(result, path, sizeof(char16_t) * n);
        result[n] = 0;
    }
    freemem(narrow);
    freemem(substituted);
    freemem(wide);
    return used ? 1 : 0;
}

// ---- Parsing --------------------------------------------------------------------------------

int32_t dka_parse_wname(dka* object, int32_t kind, const char16_t* name, int32_t /*copy*/, int32_t case_flag,
                        int32_t folder_mode)
{
    // Rebuilds the object from a text in three steps: clear the record, let a location type claim
    // the front, then split the rest into name, extension, iteration and version. The name must
    // not point into the object's own storage, because it is read after that has been cleared;
    // dka_resolve_own_name composes into a local buffer first.
    if (name == nullptr)
        return DKA_BAD_ARGUMENT;
    if (!dka_valid(object))
        return DKA_INVALID;
    // Reset the name, keeping the record alive and its marked bit.
    const uint32_t kept = object->flags & DKA_F_ALLOC_MARK;
    const int32_t encoding = object->encoding;
    dka_reset(object);
    // The stream is read after dka_reset, so what survives the memset is the value that dka_reset
    // left. Only the allocation mark, encoding and stream are carried over; all other flags are
    // lost, and callers that need one must restore it.
    dka_stream* stream = object->stream;
    std::memset(object, 0, sizeof *object);
    object->marker = DKA_MARKER;
    object->obj_type = DKA_TYPE_UNKNOWN;
    object->loc_type = DKA_LOC_STD_FS;
    object->encoding = encoding;
    object->flags = kept;
    object->stream = stream;
    // The parse works on its own copy of the text.
    char16_t text[DKA_NAME_MAX];
    // The record is already cleared here, so a name that is too long leaves a blank object and not
    // the former name.
    const int32_t length = dka_wide_length(name);
    if (length >= DKA_NAME_MAX)
        return DKA_BAD_ARGUMENT;
    std::memcpy(text, name, sizeof(char16_t) * (length + 1));
    int32_t consumed = 0;
    // The claim reports in consumed how many characters the location took. With "src/" claimed
    // from "src/a.cc", consumed is 4 and "a.cc" remains to be split. DKA_LOC_NONE skips the claim
    // and treats the whole text as a name.
    if (kind != DKA_LOC_NONE) {
        int32_t claimed = dka_claim_location(object, text, &consumed, kind, DKA_LOC_NONE);
        if (claimed != DKA_OK) {
            dka_set_location(object, nullptr, 0, nullptr, 0, nullptr, 0);
            return claimed;
        }
    }
    const char16_t* rest = text + consumed;
    const int32_t rest_length = length - consumed;
    // Nothing is left after the location, so the object is a directory in every folder mode,
    // DKA_FOLDER_FILE included.
    if (rest_length == 0) {
        make_directory(object);
        return DKA_OK;
    }
    // The caller states that this is a directory: the rest is stored whole as the name, so dots in
    // it do not start an extension or a version.
    if (folder_mode == DKA_FOLDER_DIR) {
        dka_set_component(object, DKA_NAME, rest, rest_length);
        make_directory(object);
        return DKA_OK;
    }
    const NameSplit split = parse_name_ext_vers(rest, rest_length, false, case_flag != 0);
    int32_t result = dka_set_component(object, DKA_NAME, rest, split.name_length);
    if (result == DKA_OK)
        result = dka_set_component(object, DKA_EXT, rest + split.ext_start, split.ext_length);
    if (result == DKA_OK)
        result = dka_set_component(object, DKA_ITER, rest + split.iter_start, split.iter_length);
    if (result != DKA_OK)
        return result;
    // The narrowing loses nothing, as is_version_text accepts only values from -32767 to 32767.
    object->version = static_cast<int16_t>(split.version);
    object->obj_type = split.obj_type;
    if (split.instance_found)
        object->flags |= DKA_F_INSTANCE;
    // The method receives nothing but the object, so the components, version and type must be
    // stored before it is asked. Only the answer 12 turns the name into a directory.
    if (folder_mode == DKA_FOLDER_DECIDE && dkaloc_call_F(object, DkaIsFolder) == 12)
        make_directory(object);
    return DKA_OK;
}

// Common end of the path parsers: substitute variables, add a drive where one applies, parse, then
// resolve a relative result against the reference. Without a usable reference a relative name
// stays relative; dka_make_full is the call that ties it to the current directory.
int32_t dka_w_parse_to_qor_file_private(dka* object, dka* reference, const char16_t* path, int32_t folder_mode)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    // The shared current directory object is refused as a target, since parsing would overwrite it
    // for all its users.
    if (path == nullptr || object == dka_cur_dir_object() || dka_wide_length(path) >= DKA_NAME_MAX)
        return DKA_BAD_ARGUMENT;
    char16_t text[DKA_NAME_MAX + 2];
    // A tilde matters only as the first character, a '$' anywhere in the path.
    bool has_reference = path[0] == u'~';
    for (const char16_t* c = path; *c != 0 && !has_reference; ++c)
        has_reference = *c == u'$';
    if (has_reference)
        dka_substitute_env(path, text, DKA_NAME_MAX);
    else // nothing to substitute: skip the lock and the scratch buffers
        std::memcpy(text, path, sizeof(char16_t) * (dka_wide_length(path) + 1));
    // A text rooted without a drive takes the drive of the reference (or of
    // the current directory) when that has one.
    dkafs_root_on_drive(text, dka_valid(reference) ? reference : nullptr);
    int32_t result = dka_parse_wname(object, -1, text, 1, 0, folder_mode);
    if (result != DKA_OK)
        return result;
    if (!dka_is_full_path(object) && !dkafs_is_drive_relative(object) && dka_valid(reference) && dka_has_location(reference, nullptr)) {
        dka* directory = reference;
        dka* parent = nullptr;
        // A reference that is a file stands for the directory it lies in: relative to "/src/a.cc",
        // "b.cc" resolves to "/src/b.cc". The name, iteration and version are removed from a
        // clone, so the caller's reference is not changed.
        if (!dka_is_dir(reference)) {
            parent = dka_clone(reference);
            if (parent == nullptr)
                return DKA_NO_MEMORY;
            dka_set_component(parent, DKA_NAME, nullptr, 0);
            dka_set_component(parent, DKA_ITER, nullptr, 0);
            parent->version = 0;
            make_directory(parent);
            directory = parent;
        }
        result = dka_resolve_own_name(directory, object);
        dka_free_qor_file(&parent);
    }
    return result;
}

int32_t dka_w_parse_to_qor_file(dka* object, const char16_t* path)
{
    return dka_w_parse_to_qor_file_private(object, nullptr, path, DKA_FOLDER_DECIDE);
}

int32_t dka_w_parse_to_qor_file_rel(dka* object, dka* reference, const char16_t* path)
{
    return dka_w_parse_to_qor_file_private(object, reference, path, DKA_FOLDER_DECIDE);
}

// Narrow entry to the path parsers: converts the text and leaves the rest to
// dka_w_parse_to_qor_file_private. A path that is too long is refused before the conversion writes
// into the fixed buffer.
int32_t dka_parse_to_qor_file_private(dka* object, dka* reference, const char* path, int32_t folder_mode)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    if (path == nullptr || object == dka_cur_dir_object())
        return DKA_BAD_ARGUMENT;
    if (std::strlen(path) >= static_cast<size_t>(NARROW_LONG))
        return DKA_BAD_ARGUMENT;
    char16_t wide[NARROW_LONG];
    if (ct_strtows(wide, path) == nullptr) {
        dbg_order_debug_msg("dka_parse_to_qor_file_private", "btkStrMultibyteToWide returned %s for %s", "error",
                            path);
        return DKA_BAD_ARGUMENT;
    }
    return dka_w_parse_to_qor_file_private(object, reference, wide, folder_mode);
}

int32_t dka_parse_to_qor_file(dka* object, const char* path)
{
    return dka_parse_to_qor_file_private(object, nullptr, path, DKA_FOLDER_DECIDE);
}

int32_t dka_parse_to_qor_file_rel(dka* object, dka* reference, const char* path)
{
    return dka_parse_to_qor_file_private(object, reference, path, DKA_FOLDER_DECIDE);
}

// ---- Constructors ------------------------------------------------------------------------------


dka* dka_new_from_path(const char* path)
{
    return dka_construct(dka_alloc_qor_file, [&](dka* object) { return dka_parse_to_qor_file(object, path); });
}

// DKA_FOLDER_FILE keeps the parser from asking the location type whether the name is a folder. A
// path that is entirely location still comes out as a directory.
dka* dka_new_file_from_path(const char* path)
{
    return dka_construct(dka_alloc_qor_file,
        [&](dka* object) { return dka_parse_to_qor_file_private(object, nullptr, path, DKA_FOLDER_FILE); });
}

dka* dka_new_dir_from_path(const char* path)
{
    // The two extra places are for the slash that may be added and the terminator.
    if (path == nullptr || std::strlen(path) + 2 >= static_cast<size_t>(NARROW_LONG))
        return nullptr;
    char text[NARROW_LONG];
    std::strcpy(text, path);
    size_t length = std::strlen(text);
    // A closing separator makes the last element part of the location, so "src/lib" is parsed as
    // "src/lib/". An empty path becomes "/", and the name "dkafs:drives" must be passed on without
    // a slash.
    if (std::strcmp(text, "dkafs:drives") != 0 && (length == 0 || (text[length - 1] != '/' && text[length - 1] != '\\')))
        std::strcat(text, "/");
    return dka_construct(dka_alloc_qor_file,
        [&](dka* object) { return dka_parse_to_qor_file_private(object, nullptr, text, DKA_FOLDER_DIR); });
}

dka* dka_new_from_wpath(const char16_t* path)
{
    return dka_construct(dka_alloc_qor_file, [&](dka* object) { return dka_w_parse_to_qor_file_rel(object, nullptr, path); });
}

dka* dka_new_from_wpath_rel(dka* reference, const char16_t* path)
{
    return dka_construct(dka_alloc_qor_file, [&](dka* object) { return dka_w_parse_to_qor_file_rel(object, reference, path); });
}

dka* dka_new_dir_from_wpath(const char16_t* path)
{
    char narrow[NARROW_LONG * 4];
    // The length is checked twice: in characters, so that the conversion fits its buffer of four
    // bytes per character, and in bytes, because the narrow constructor works with NARROW_LONG
    // bytes.
    if (path == nullptr || dka_wide_length(path) >= NARROW_LONG || ct_wstostr(narrow, path) == nullptr ||
        std::strlen(narrow) >= static_cast<size_t>(NARROW_LONG))
        return nullptr;
    return dka_new_dir_from_path(narrow);
}

dka* dka_new_file_from_wpath(const char16_t* path)
{
    char narrow[NARROW_LONG * 4];
    // Unlike dka_new_dir_from_wpath this refuses an empty path; the length checks are the same.
    if (path == nullptr || path[0] == 0 || dka_wide_length(path) >= NARROW_LONG || ct_wstostr(narrow, path) == nullptr ||
        std::strlen(narrow) >= static_cast<size_t>(NARROW_LONG))
        return nullptr;
    return dka_new_file_from_path(narrow);
}

// ---- Composing ------------------------------------------------------------------------------------

int32_t dka_get_component(const dka* object, int32_t component, char16_t* out)
{
    if (!dka_valid(object) || out == nullptr || component < 0 || component >= DKA_COMPONENTS)
        return DKA_INVALID;
    const dka_range range = object->ranges[component];
    const int32_t length = range.end - range.start;
    // The components lie unterminated in one buffer, so the terminator is added in the copy. An
    // absent component still writes an empty string before DKA_NOT_FOUND is returned, and out
    // needs room for the component plus one character.
    std::memcpy(out, object->name + range.start, sizeof(char16_t) * length);
    out[length] = 0;
    return length > 0 ? DKA_OK : DKA_NOT_FOUND;
}

namespace {
// Shared by the whole process and read by dka_get_full_name_low. It is a plain switch and not a
// count, so the first call with 0 turns the report on again however many calls had turned it off.
int32_t s_version_report_off = 0;
} // namespace

void dka_version_report_suppress(int32_t on)
{
    s_version_report_off = on;
}

// Composes the requested components in a fixed order: location, name, ".ext", then "|iteration" or
// ".version". The buffer must hold DKA_NAME_MAX characters. A rejected request or a component that
// does not fit leaves it empty, so no partly built name reaches the caller.
int32_t dka_get_full_name_low(dka* object, char16_t* out, int32_t case_flag, int32_t components)
{
    if (out != nullptr)
        out[0] = 0;
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    // The location bits must come all together or not at all, since one method call delivers the
    // location as a single text.
    const int32_t location_bits = components & DKA_C_LOCATION;
    if (location_bits != 0 && location_bits != DKA_C_LOCATION) {
        dbg_err_crash("dka_get_full_name_low", "can't split location");
        return DKA_BAD_ARGUMENT;
    }
    // A diagnostic outside the normal run mode: a name under one of the known schemes that carries
    // a version other than 0, -1 or -2 is reported. The composing goes on afterwards.
    if (!is_normal_run_mode() && !s_version_report_off && object->version != 0 && object->version != -1 &&
        object->version != -2 && dka_loc_scheme_test(object, 0, 0, 0, 0))
        dbg_err_crash("dka_get_full_name_low", "%d on %ws", object->version, object->name);
    int32_t at = 0;
    if (location_bits != 0) {
        int32_t result = dkaloc_call_FPPS(object, DkaGetLocationString, out, nullptr, DKA_NAME_MAX);
        // A location type without the method is not an error here; the output is still empty and
        // the name follows without a location.
        if (result != DKA_OK && result != DKA_NO_METHOD) {
            out[0] = 0;
            return DKA_BAD_ARGUMENT;
        }
        at = dka_wide_length(out);
        // A directory without a location gets the prefix ".\", so a directory called "sub"
        // composes as ".\sub". dka_resolve_own_name depends on this form and takes the two
        // characters off again.
        if (at == 0 && dka_is_dir(object)) {
            out[0] = u'.';
            out[1] = u'\\';
            out[2] = 0;
            at = 2;
        }
    }
    const bool fold = case_flag && !(object->flags & DKA_F_KEEP_CASE);
    auto put = [&](int32_t component, const char16_t* prefix) {
        const dka_range range = object->ranges[component];
        const int32_t length = range.end - range.start;
        const int32_t prefix_length = prefix != nullptr ? 1 : 0;
        // Counts the prefix and the component and demands one more place for the terminator before
        // anything is written.
        if (at + prefix_length + length >= DKA_NAME_MAX)
            return false;
        if (prefix != nullptr)
            out[at++] = *prefix;
        // Folding covers the name and the extension; an iteration keeps its case because its text
        // must stay exact.
        for (int32_t i = 0; i < length; ++i)
            out[at++] = fold && component != DKA_ITER ? name_lower(object->name[range.start + i]) : object->name[range.start + i];
        out[at] = 0;
        return true;
    };
    bool fits = true;
    if (components & DKA_C_NAME)
        fits = put(DKA_NAME, nullptr);
    if (fits && (components & DKA_C_EXT) && !dka_is_dir(object) && component_is(object, DKA_EXT))
        fits = put(DKA_EXT, u".");
    // An iteration takes precedence over a version: when both are asked for and present, only the
    // iteration is written.
    if (fits && (components & DKA_C_ITER) && component_is(object, DKA_ITER)) {
        fits = put(DKA_ITER, u"|");
    } else if (fits && (components & DKA_C_VERSION) && object->version != 0) {
        char16_t number[16];
        int32_t n = 0;
        int32_t value = object->version < 0 ? -object->version : object->version;
        char16_t digits[8];
        int32_t d = 0;
        // Digits come out lowest first and are then copied backwards. Version -12 fills digits
        // with "21" and gives ".-12". The version field is 16 bits wide, so five digits at most
        // are needed.
        do {
            digits[d++] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        number[n++] = u'.';
        if (object->version < 0)
            number[n++] = u'-';
        while (d > 0)
            number[n++] = digits[--d];
        if (at + n < DKA_NAME_MAX) {
            std::memcpy(out + at, number, sizeof(char16_t) * n);
            at += n;
            out[at] = 0;
        }
    }
    if (!fits) {
        out[0] = 0;
        return DKA_BAD_ARGUMENT;
    }
    return DKA_OK;
}

int32_t dka_get_full_name(dka* object, char16_t* out)
{
    return dka_get_full_name_low(object, out, dka_default_case_flag(object), DKA_C_ALL);
}

int32_t dka_get_full_name_str(dka* object, char* out)
{
    if (out == nullptr)
        return DKA_BAD_ARGUMENT;
    out[0] = '\0';
    char16_t wide[DKA_NAME_MAX];
    int32_t result = dka_get_full_name(object, wide);
    return result != DKA_OK ? result : dka_wstrtos(wide, out, DKA_NAME_MAX);
}

// Composes the location alone and keeps its case. A directory without a location gives ".\" here
// and not an empty text.
int32_t dka_get_dir_name(dka* object, char16_t* out)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    return dka_get_full_name_low(object, out, 0, DKA_C_LOCATION);
}

// ---- Making absolute and relating names ---------------------------------------------------------

int32_t dka_is_full_path(dka* object)
{
    if (!dka_valid(object) || object->loc_type == DKA_LOC_NONE)
        return 0;
    int32_t host = -1;
    int32_t device = -1;
    int32_t path = -1;
    dka_get_loc_indexes(object, &host, &device, &path);
    // The tests run from strongest to weakest: a host makes the name full, a device does so unless
    // the name is drive-relative, and a location type without a path component has nothing that
    // could be relative. Only then does the path text itself decide.
    if (host >= 0 && component_is(object, host))
        return 1;
    const char16_t* path_text = path >= 0 ? object->name + object->ranges[path].start : nullptr;
    const bool has_path = path >= 0 && component_is(object, path);
    if (device >= 0 && component_is(object, device)) {
        return dkafs_is_drive_relative(object) ? 0 : 1;
    }
    if (path < 0)
        return 1;
    if (!has_path)
        return 0;
    if (path_text[0] == u'/')
        return 1;
    auto starts = [&](const char16_t* prefix) {
        // The range end has to be checked for each character, because the next component follows
        // directly in the same buffer and could otherwise complete the prefix.
        for (int32_t i = 0; prefix[i] != 0; ++i)
            if (object->ranges[path].start + i >= object->ranges[path].end || path_text[i] != prefix[i])
                return false;
        return true;
    };
    return starts(u"zqpub:") || starts(u"zqws:") || starts(u"jqw:") ? 1 : 0;
}

int32_t dka_collapse_dots(char16_t* path)
{
    if (path == nullptr)
        return 0;
    bool changed = false;
    // Elements between '/' separators; "." goes, ".." takes the one before.
    int32_t length = dka_wide_length(path);
    // Removes "." elements in place: "/a/./b" becomes "/a/b". The index stays put after a cut so
    // that "/././" collapses fully. An element needs a slash on both sides, so a leading "./" and
    // a closing "/." are kept.
    for (int32_t i = 0; i + 2 < length;) {
        if (path[i] == u'/' && path[i + 1] == u'.' && path[i + 2] == u'/') {
            std::memmove(path + i, path + i + 2, sizeof(char16_t) * (length - i - 1));
            length -= 2;
            changed = true;
            continue;
        }
        ++i;
    }
    // Removes ".." with the element before it. In "/a/b/../c" the dots stand at 5, the element "b"
    // starts at 3 and the text continues at 8, which gives "/a/c". The length is kept in step with
    // each cut because both loops depend on it.
    for (int32_t i = 1; i + 2 <= length;) {
        // ".." as a whole element at i, preceded by '/'
        if (path[i - 1] == u'/' && path[i] == u'.' && path[i + 1] == u'.' && (i + 2 == length || path[i + 2] == u'/')) {
            int32_t start = i - 1; // the '/' before ".."
            int32_t previous = start - 1;
            while (previous >= 0 && path[previous] != u'/')
                --previous;
            const int32_t element = previous + 1;
            const bool parent_is_dots = start - element == 2 && path[element] == u'.' && path[element + 1] == u'.';
            // A ".." stays when nothing stands before it, as in "/../x", or when its parent is
            // itself "..", as in "../../x"; cancelling those two against each other would change
            // the meaning.
            if (element < start && !parent_is_dots) {
                const int32_t cut_end = i + 2 == length ? i + 2 : i + 3;
                std::memmove(path + element, path + cut_end, sizeof(char16_t) * (length - cut_end + 1));
                length -= cut_end - element;
                changed = true;
                // Resumes where the removed element began, so that a following ".." is tested
                // against the new parent. The index must be at least 1 because the loop reads the
                // character before it.
                i = element > 0 ? element : 1;
                continue;
            }
        }
        ++i;
    }
    return changed ? 1 : 0;
}

// Joins a text to a directory's neutral location, collapses the ".." elements and parses the
// outcome into the target. The double-sized buffer lets the joined text exceed DKA_NAME_MAX for a
// while; only the collapsed text has to be shorter.
int32_t dka_resolve_rel(dka* directory, dka* target, const char16_t* text)
{
    if (!dka_valid(directory) || !dka_valid(target) || text == nullptr)
        return DKA_INVALID;
    if (!dka_is_dir(directory))
        return DKA_BAD_ARGUMENT;
    char16_t location[DKA_NAME_MAX * 2];
    location[0] = 0;
    // An empty text names the directory itself. An open target is refused here, before the copy
    // replaces its contents.
    if (text[0] == 0) {
        if (dka_is_open(target))
            return DKA_FAILED;
        dka_copy(directory, target);
        return DKA_OK;
    }
    if (dka_get_neutral_location(directory, location, nullptr) != DKA_OK)
        return DKA_BAD_FORM;
    int32_t at = dka_wide_length(location);
    // A closing '|' is taken off before the slash is added, so that the pipe does not end up in
    // the middle of the joined path.
    if (at > 0 && location[at - 1] == u'|')
        location[--at] = 0;
    if (at == 0 || location[at - 1] != u'/')
        location[at++] = u'/';
    const int32_t text_length = dka_wide_length(text);
    if (at + text_length >= DKA_NAME_MAX * 2 - 1)
        return DKA_BAD_FORM;
    std::memcpy(location + at, text, sizeof(char16_t) * (text_length + 1));
    // Collapse each "/.." element against the element before it.
    for (int32_t i = 0; location[i] != 0;) {
        if (location[i] == u'/' && location[i + 1] == u'.' && location[i + 2] == u'.' &&
            (location[i + 3] == u'/' || location[i + 3] == 0)) {
            int32_t previous = i - 1;
            while (previous >= 0 && location[previous] != u'/')
                --previous;
            if (previous == 0)
                return DKA_IMPOSSIBLE_PATH;
            // In "/a/b/../c" the slash before the dots is at 4 and the one before "b" at 2, so the
            // tail "/c" moves to 2 and leaves "/a/c". The scan resumes there, which lets a second
            // ".." remove the next element up.
            const int32_t keep = previous < 0 ? 0 : previous;
            const int32_t tail = location[i + 3] == u'/' ? i + 3 : i + 3;
            std::memmove(location + keep, location + tail, sizeof(char16_t) * (dka_wide_length(location + tail) + 1));
            i = keep;
            continue;
        }
        ++i;
    }
    if (dka_wide_length(location) >= DKA_NAME_MAX)
        return DKA_BAD_FORM;
    // Parsing with the directory's own location kind asks for the result to be claimed as the same
    // kind of location.
    const int32_t kind = directory->loc_type;
    return dka_parse_wname(target, kind, location, 1, 0, DKA_FOLDER_DECIDE);
}

int32_t dka_make_full(dka* object)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    if (dka_is_full_path(object))
        return DKA_OK;
    // A drive-relative name needs the drive's own current directory; this
    // host has no drives, so the drive does not exist.
    if (dkafs_is_drive_relative(object))
        return DKA_INVALID;
    dka* cur_dir = dka_get_cur_dir();
    if (!dka_valid(cur_dir))
        return DKA_FAILED;
    // Resolving parses into this same object, and dka_parse_wname clears the flags except the
    // allocation mark, so the keep-case flag is saved and put back afterwards.
    const uint32_t keep_case = object->flags & DKA_F_KEEP_CASE;
    const int32_t result = dka_resolve_own_name(cur_dir, object);
    object->flags |= keep_case;
    return result;
}

int32_t dka_resolve_own_name(dka* directory, dka* object)
{
    char16_t relative[DKA_NAME_MAX];
    // The name is composed into a local buffer because the object is both the source and the
    // target: the parse clears it before reading its text.
    int32_t result = dka_get_full_name_low(object, relative, 0, DKA_C_ALL);
    if (result != DKA_OK)
        return result;
    const bool is_dir = dka_is_dir(object) != 0;
    const char16_t* text = relative;
    // For a directory that had neither location nor name this leaves an empty text, which
    // dka_resolve_rel answers with a copy of the directory.
    if (text[0] == u'.' && dka_is_separator(text[1]) && is_dir)
        text += 2; // the composed form of a directory without location
    result = dka_resolve_rel(directory, object, text);
    // The parse decides about folders by asking the location type, so a directory that it does not
    // recognize would come back as a file. The state from before is therefore restored.
    if (result == DKA_OK && is_dir)
        make_directory(object);
    return result;
}

// ---- Current and home directory ------------------------------------------------------------------

namespace {

// Built by the first successful dka_home_dir and kept from then on, so later changes to the
// environment have no effect. It is read and written under dirs_lock.
dka* s_home = nullptr;

// Guards the cached home directory and the making and refreshing of the current directory object.
// The mutex is recursive, so a thread that already holds it can take it again.
thrMutex* dirs_lock()
{
    // Made once whichever thread comes first.
    static thrMutex* const s_dirs_lock = thrCreateRecursiveMutex();
    return s_dirs_lock;
}

} // namespace

// Makes the current directory object from getcwd on first need; a failure stores nothing, so the
// next call tries again. An existing object is returned as it is, even if the process has changed
// directory since; dka_reset_cur_dir_from_cwd brings one up to date.
dka* dka_get_cur_dir_object_made()
{
    thrMutexGuard guard(dirs_lock());
    if (dka_cur_dir_object() == nullptr) {
        char working[NARROW_LONG];
        if (getcwd(working, sizeof working) == nullptr)
            return nullptr;
        dka* object = dka_new_dir_from_path(working);
        if (object != nullptr)
            dka_set_cur_dir_object(object);
    }
    return dka_cur_dir_object();
}

int32_t dka_reset_cur_dir_from_cwd(dka* cur_dir)
{
    thrMutexGuard guard(dirs_lock());
    char working[NARROW_LONG];
    if (getcwd(working, sizeof working) == nullptr)
        return DKA_FAILED;
    // The new directory is built apart from the caller's object, so a failing getcwd or parse
    // leaves cur_dir unchanged. Copying into the same record also keeps pointers to it usable.
    dka* fresh = dka_new_dir_from_path(working);
    if (fresh == nullptr)
        return DKA_FAILED;
    const int32_t result = dka_copy(fresh, cur_dir);
    dka_free_qor_file(&fresh);
    return result;
}

dka* dka_get_cur_dir()
{
    dka* cur_dir = dka_get_cur_dir_object_made();
    return cur_dir != nullptr ? dka_cur_dir_from_events(cur_dir) : nullptr;
}

// Copies the cached home directory into the caller's object. HOME is preferred; otherwise
// HOMESHARE, or HOMEDRIVE when that is not set, is joined with HOMEPATH, and both parts must
// exist. A failure is not cached, so a later call reads the environment again.
int32_t dka_home_dir(dka* object)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    thrMutexGuard guard(dirs_lock());
    if (s_home == nullptr) {
        char text[NARROW_LONG];
        const char* home = std::getenv("HOME");
        if (home != nullptr && std::strlen(home) < sizeof text) {
            std::strcpy(text, home);
        } else {
            const char* drive = std::getenv("HOMESHARE");
            if (drive == nullptr)
                drive = std::getenv("HOMEDRIVE");
            const char* path = std::getenv("HOMEPATH");
            if (drive == nullptr || path == nullptr || std::strlen(drive) + std::strlen(path) >= 260)
                return DKA_FAILED;
            std::strcpy(text, drive);
            std::strcat(text, path);
        }
        s_home = dka_new_dir_from_path(text);
        if (s_home == nullptr)
            return DKA_FAILED;
    }
    return dka_copy(s_home, object);
}

// ---- Family components ------------------------------------------------------------------------

int32_t dka_parse_filename_tail(const char16_t* text, int32_t detect_dirs, DkaNameTail* out)
{
    // Works on the text alone, without a file object or a location method. For "src/part.cc.3" the
    // separator is at 3, so path_length and name_start are 4, the name has 4 characters, the
    // extension starts at 9 with 2 characters, and the version is 3. Offsets count from the start
    // of the whole text.
    static const char* const name = "dka_parse_filename_tail";
    if (text == nullptr || out == nullptr)
        return DKA_BAD_ARGUMENT;
    *out = DkaNameTail{};
    const int32_t length = dka_wide_length(text);
    int32_t separator = -1;
    bool pipe_seen = false;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c == u'|') {
            if (pipe_seen)
                dbg_info_msg(name, "two pipes?");
            pipe_seen = true;
            continue;
        }
        if (c != u'/' && c != u':' && c != u'\\')
            continue;
        if (pipe_seen) {
            // A separator after a pipe is ambiguous. With none before the pipe, as in "x|a/b", it
            // is left in the tail and the iteration becomes "a/b". With an earlier one, as in
            // "d/x|a/b", it counts as a path separator and the tail is just "b".
            if (separator < 0) {
                dbg_info_msg(name, "guessing path seperator in version");
                continue; // stays in the tail
            }
            dbg_info_msg(name, "pipe in path? Or needs dm_allow_unusual_revision_chars");
        }
        separator = i;
    }
    int32_t tail_start = separator + 1;
    // A text ending in a separator after a non-empty element names a directory.
    if (detect_dirs && separator == length - 1 && length > 1) {
        int32_t previous = separator - 1;
        while (previous >= 0 && text[previous] != u'/' && text[previous] != u':' && text[previous] != u'\\')
            --previous;
        // The element before the closing separator must not be empty. "a/b/" gives a directory
        // named "b" with a path length of 2, while "a//" falls through and yields an empty name.
        if (separator - previous > 1) {
            out->path_length = previous + 1;
            out->name_start = previous + 1;
            out->name_length = separator - previous - 1;
            out->obj_type = DKA_TYPE_DIR;
            return DKA_OK;
        }
    }
    // The path part includes its closing separator, and it is 0 when the text has none.
    out->path_length = tail_start;
    const NameSplit split = parse_name_ext_vers(text + tail_start, length - tail_start, false, false);
    out->name_start = tail_start;
    out->name_length = split.name_length;
    out->ext_start = tail_start + split.ext_start;
    out->ext_length = split.ext_length;
    out->iter_start = tail_start + split.iter_start;
    out->iter_length = split.iter_length;
    out->version = split.version;
    out->obj_type = split.obj_type;
    return DKA_OK;
}

namespace {

void put_text(char16_t* out, const char16_t* text, int32_t length)
{
    // A null output is skipped, which lets callers leave out parts they do not want. Other buffers
    // need room for length plus one characters.
    if (out == nullptr)
        return;
    std::memcpy(out, text, sizeof(char16_t) * length);
    out[length] = 0;
}

// Splits instance<generic> into its parts; false when the name has no such form.
bool split_family(const char16_t* name, int32_t length, char16_t* instance, char16_t* generic)
{
    if (length < 3 || name[length - 1] != u'>')
        return false;
    // Searches backwards, so the last '<' divides the name: in "part<base>" it is at 4, which
    // gives "part" and the 4 characters "base". A generic part above 31 characters is refused
    // before anything is written; the instance part has no limit here.
    for (int32_t i = length - 2; i > 0; --i)
        if (name[i] == u'<') {
            if (length - i - 2 > 31)
                return false;
            put_text(instance, name, i);
            put_text(generic, name + i + 1, length - i - 2);
            return true;
        }
    return false;
}

} // namespace

// Splits a text into its parts in one of two ways. When the location or its kind is wanted, a
// scratch object is parsed in full, and its location type may decide that the name is a folder.
// Otherwise only the text is examined. Output pointers may be null, except that family mode
// requires name and generic.
int32_t dka_parse_to_family_components(const char16_t* text, int32_t family, char16_t* location, int32_t* kind,
                                       char16_t* name, char16_t* generic, char16_t* ext, char16_t* iter,
                                       int32_t* version)
{
    if (text == nullptr || dka_wide_length(text) >= DKA_NAME_MAX || (family && (name == nullptr || generic == nullptr)))
        return DKA_BAD_ARGUMENT;
    if (location != nullptr || kind != nullptr) {
        dka* scratch = nullptr;
        if (dka_alloc_qor_file(&scratch) != DKA_OK)
            return DKA_NO_MEMORY;
        int32_t result = dka_parse_wname(scratch, -1, text, 1, 0, DKA_FOLDER_DECIDE);
        // The outputs are written only after a successful parse; on failure they keep what the
        // caller had in them. The scratch object is released on both ways out.
        if (result == DKA_OK) {
            if (location != nullptr)
                dka_get_location_string(scratch, location, nullptr);
            if (kind != nullptr)
                *kind = scratch->loc_type;
            const char16_t* stored = scratch->name + scratch->ranges[DKA_NAME].start;
            const int32_t stored_length = scratch->ranges[DKA_NAME].end - scratch->ranges[DKA_NAME].start;
            if (family) {
                if (!split_family(stored, stored_length, name, generic)) {
                    // A name that closes with '>' but could not be divided, for instance because
                    // its generic part is too long, is reported. It is then still returned whole
                    // as the name, with an empty generic.
                    if (stored_length > 2 && stored[stored_length - 1] == u'>')
                        dbg_err_crash("dka_parse_to_family_components", "bad family");
                    put_text(name, stored, stored_length);
                    put_text(generic, u"", 0);
                }
            } else {
                put_text(name, stored, stored_length);
            }
            const bool is_dir = dka_is_dir(scratch) != 0;
            // The extension "DIR" is only the internal mark of a directory, so callers get an
            // empty extension for one.
            put_text(ext, scratch->name + scratch->ranges[DKA_EXT].start,
                     is_dir ? 0 : scratch->ranges[DKA_EXT].end - scratch->ranges[DKA_EXT].start);
            put_text(iter, scratch->name + scratch->ranges[DKA_ITER].start,
                     scratch->ranges[DKA_ITER].end - scratch->ranges[DKA_ITER].start);
            if (version != nullptr)
                *version = scratch->version;
        }
        dka_free_qor_file(&scratch);
        return result;
    }
    DkaNameTail tail;
    // Directory detection is off, so a text that ends in a separator yields an empty name here.
    if (dka_parse_filename_tail(text, 0, &tail) != DKA_OK) {
        dbg_err_crash("dka_parse_to_family_components", "parse_tail failed");
        return DKA_BAD_FORM;
    }
    // split_family writes its outputs only when it succeeds, so in the other case the whole name
    // is stored and, in family mode, the generic is emptied.
    if (!family || !split_family(text + tail.name_start, tail.name_length, name, generic)) {
        put_text(name, text + tail.name_start, tail.name_length);
        if (family)
            put_text(generic, u"", 0);
    }
    put_text(ext, text + tail.ext_start, tail.ext_length);
    put_text(iter, text + tail.iter_start, tail.iter_length);
    if (version != nullptr)
        *version = tail.version;
    return DKA_OK;
}
