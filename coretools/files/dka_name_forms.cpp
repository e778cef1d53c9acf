// Further name forms of the file object: files of a type, relative tests,
// partial names, temporary names, location setters, version clean-up, the
// underlying location and the open tracker.
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_assoc.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_types.h"
#include "coretools/files/internal/dka_internal.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

// The fold covers a to z alone, so other letters must match exactly. Both strings have to end
// together: "prt" equals "PRT", but "prt" against "PRTX" stops at the X and gives false.
bool case_insensitive_equal(const char16_t* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        char16_t x = *a >= u'a' && *a <= u'z' ? static_cast<char16_t>(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        // Going through unsigned char keeps a byte above 127 positive; where char is signed it
        // would otherwise be promoted to a negative number and could not equal a wide character.
        if (x != static_cast<unsigned char>(y))
            return false;
    }
    return *a == 0 && *b == 0;
}

// Gives the caller an object to free, or null. The failure path leans on dka_free_qor_file writing
// null into the pointer it is given, so the single return at the end serves both outcomes.
dka* parse_file(const char16_t* name)
{
    dka* object = nullptr;
    if (dka_alloc_qor_file(&object) != DKA_OK)
        return nullptr;
    if (dka_w_parse_to_qor_file_private(object, nullptr, name, DKA_FOLDER_FILE) != DKA_OK)
        dka_free_qor_file(&object);
    return object;
}

// Files are opened and closed on any thread: the switch and the count are
// atomic.
std::atomic<int32_t> s_tracking{0};
// Moves only while tracking is on, and neither starting nor stopping resets it. It is the balance
// of additions and removals that were reported, not a census of open files.
std::atomic<int32_t> s_open_count{0};

} // namespace

// Builds a file object from a name and a wanted type, adding the type's extension where the name
// lacks it. The caller owns the result and must test for null. The object can carry another type
// than the one asked for: an extension that already names a known type wins over the argument.
dka* dka_alloc_wfile_of_type(const char16_t* name, int32_t type)
{
    if (type == DKA_TYPE_DIR)
        return dka_new_dir_from_wpath(name);
    // The directory case has left before this test, so a null name with DKA_TYPE_DIR is passed on
    // to dka_new_dir_from_wpath and is not reported here.
    if (type == DKA_TYPE_INVALID || name == nullptr) {
        dbg_err_crash("dka_alloc_wfile_of_type", "invalid input");
        return nullptr;
    }
    // These two types say nothing about the extension, so the real type is read from the name
    // itself. A name without an extension leaves nothing to decide by and yields null.
    if (type == DKA_TYPE_OUTSIDE || type == DKA_TYPE_DERIVE) {
        dka* probe = parse_file(name);
        // Freeing is fine when the parse gave null: dka_free_qor_file returns an error code for an
        // empty slot and does nothing else.
        if (probe == nullptr || !dka_has_ext(probe)) {
            dka_free_qor_file(&probe);
            return nullptr;
        }
        char16_t ext[DKA_NAME_MAX];
        const bool readable = dka_get_ext(probe, ext) == DKA_OK;
        dka_free_qor_file(&probe);
        if (!readable)
            return nullptr;
        const int32_t found = obj_type_of_wext(ext);
        // The same extension can stand for two types here: found type 2 becomes 872 for
        // DKA_TYPE_OUTSIDE but stays 2 for DKA_TYPE_DERIVE.
        type = (type == DKA_TYPE_OUTSIDE && found == 2) ? 872 : found;
    }
    // When the lookup hands back an entry for some other type, this type has no entry of its own
    // to take an extension from, so the name is parsed just as it was given.
    if (type == 12905 || type == 1005 || search_by_type(type)->type != type)
        return dka_new_from_wpath(name);
    char16_t type_ext[32];
    obj_type_wext(type, type_ext);
    char16_t text[DKA_NAME_MAX];
    const int32_t length = dka_wide_length(name);
    bool has_dot = false;
    // A dot anywhere counts, including one in a folder, so "a.b/bolt" is first tried without an
    // added extension. The second attempt below can still add it.
    for (int32_t i = 0; i < length; ++i)
        has_dot = has_dot || name[i] == u'.';
    // Must come before the copy: text holds DKA_NAME_MAX units and the copy takes length + 1 of
    // them, terminator included.
    if (length >= DKA_NAME_MAX)
        return nullptr;
    std::memcpy(text, name, sizeof(char16_t) * (length + 1));
    auto append_ext = [&]() {
        const int32_t at = dka_wide_length(text);
        const int32_t ext_length = dka_wide_length(type_ext);
        // Counts the present text, the dot and the extension. With 10 units and a three-letter
        // extension the new length is 14; the longest result let through is DKA_NAME_MAX - 2. On
        // refusal text is unchanged.
        if (at + 1 + ext_length >= DKA_NAME_MAX - 1)
            return false;
        text[at] = u'.';
        std::memcpy(text + at + 1, type_ext, sizeof(char16_t) * (ext_length + 1));
        return true;
    };
    if (!has_dot && !append_ext())
        return nullptr;
    // The first pass trusts the extension in the name; the second runs only after the type's own
    // extension has been appended. For a type with extension "prt", "bolt.v2" becomes
    // "bolt.v2.prt" if v2 is parsed as the extension and belongs to no known type.
    for (int attempt = 0; attempt < 2; ++attempt) {
        dka* object = parse_file(text);
        if (object == nullptr)
            return nullptr;
        char16_t parsed[DKA_NAME_MAX];
        dka_get_component(object, DKA_EXT, parsed);
        const char* wanted = obj_type_ext(type);
        if (case_insensitive_equal(parsed, wanted)) {
            // The parse may settle on another type that shares this extension, so the requested
            // one is put in its place.
            if (object->obj_type != type)
                dka_put_obj_type_keep_ext(object, type);
            return object;
        }
        int32_t parsed_type = obj_type_of_wext(parsed);
        const bool known = parsed_type >= 0 || parsed_type == DKA_TYPE_DIR || (type == 37 && parsed_type == 1);
        // A known extension ends the search even though it is not the wanted one, and the second
        // attempt returns whatever it parsed. Callers that need the exact type must check
        // obj_type.
        if (known || attempt == 1)
            return object;
        if (obj_type_max_name_len(type) == 32 && dka_has_name(object) && parsed[0] != 0)
            dbg_err_crash("dka_alloc_wfile_of_type", "File name %ws of type %ws shouldn't have dots\n", text,
                          type_ext);
        dka_free_qor_file(&object);
        if (!append_ext())
            return nullptr;
    }
    return nullptr;
}

// The answer comes from parsing into a scratch object and asking whether that holds a full path.
// Zero is also returned when the allocation or the parse fails, so zero alone does not prove that
// the path is absolute.
int32_t dka_is_relative_wpath(const char16_t* path)
{
    dka* object = nullptr;
    if (dka_alloc_qor_file(&object) != DKA_OK)
        return 0;
    int32_t relative = 0;
    if (dka_parse_wname(object, -1, path, 1, 0, DKA_FOLDER_FILE) == DKA_OK)
        relative = dka_is_full_path(object) ? 0 : 1;
    dka_free_qor_file(&object);
    return relative;
}

int32_t dka_resolve_in_dir(dka* directory, dka* object)
{
    if (!dka_valid(directory) || !dka_valid(object))
        return DKA_INVALID;
    if (!dka_has_location(directory, nullptr))
        return DKA_BAD_FORM;
    // A full path has nothing left to resolve against another directory. The directory itself is
    // let through, so it may be passed as both arguments.
    if (dka_is_full_path(object) && object != directory)
        return DKA_IMPOSSIBLE_PATH;
    return dka_resolve_own_name(directory, object);
}

// Writes the parts of the name chosen by the component bits. Asking for the whole location or none
// of it goes straight to dka_get_full_name_low; a partial location is made by blanking the
// unwanted parts in a clone, which leaves the caller's object as it was.
int32_t dka_get_file_name_mixed_case(dka* object, int32_t components, char16_t* out, int32_t case_flag)
{
    // Emptied before the checks, so a caller that ignores the error code still reads a terminated
    // string.
    if (out != nullptr)
        out[0] = 0;
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    if (!(components & DKA_C_PATH) && !dka_has_name(object) && !(components & (DKA_C_HOST | DKA_C_DEVICE)))
        return dka_get_name(object, out);
    const int32_t location = components & DKA_C_LOCATION;
    if (location == 0 || location == DKA_C_LOCATION)
        return dka_get_full_name_low(object, out, case_flag, components);
    if (object->loc_type != DKA_LOC_STD_FS) {
        dbg_err_crash("dka_get_file_name_mixed_case", "can't split non-standard location %d %ws", object->loc_type,
                      object->name);
        return DKA_BAD_ARGUMENT;
    }
    dka* scratch = dka_clone(object);
    if (scratch == nullptr)
        return DKA_NO_MEMORY;
    const int32_t bits[3] = {DKA_C_HOST, DKA_C_DEVICE, DKA_C_PATH};
    // The slot that holds host, device or path is asked of the location kind, not assumed. An
    // answer outside 0 to 2 means there is no such slot among the three location components, and
    // it is skipped below.
    const int32_t indexes[3] = {dkaloc_call_F(scratch, DkaHostIdx), dkaloc_call_F(scratch, DkaDeviceIdx),
                                dkaloc_call_F(scratch, DkaPathIdx)};
    for (int32_t i = 0; i < 3; ++i)
        if (!(components & bits[i]) && indexes[i] >= 0 && indexes[i] <= 2)
            dka_set_component(scratch, indexes[i], nullptr, 0);
    // The full location can be requested now because the unwanted parts are empty. When only the
    // path was asked for, host and device were blanked in the clone and add no text.
    int32_t result = dka_get_full_name_low(scratch, out, case_flag, components | DKA_C_LOCATION);
    dka_free_qor_file(&scratch);
    return result;
}

int32_t dka_get_file_name(dka* object, int32_t components, char16_t* out)
{
    return dka_get_file_name_mixed_case(object, components, out, dka_default_case_flag(object));
}

// Replaces the object's name with a generated temporary one and gives it the type. Until the parse
// near the end the object is only read, so a failure to generate a name leaves it unchanged.
int32_t dka_make_temp_name(dka* object, int32_t type)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    // The object's own folder when it is known and writable, else the
    // temporary directory.
    char folder[DKA_LONG_NAME_MAX];
    folder[0] = 0;
    char16_t location[DKA_NAME_MAX] = {};
    if (object->obj_type != DKA_TYPE_UNKNOWN && dka_has_location(object, nullptr) && dka_is_reachable(object) == 1 &&
        dka_get_location_string(object, location, nullptr) == DKA_OK) {
        dka* parent = dka_new_dir_from_wpath(location);
        if (parent != nullptr) {
            dka_set_keep_case(parent, 1);
            // Either failure empties folder, and an empty folder is what later selects the
            // temporary directory. A folder whose name has no narrow form is therefore treated
            // like one that cannot be written.
            if (!dka_access(parent, 2) || dka_wstrtos(location, folder, sizeof folder) != DKA_OK)
                folder[0] = 0;
        }
        dka_free_qor_file(&parent);
    }
    const bool directory_type = type == DKA_TYPE_DIR;
    char extension[24] = "";
    if (!directory_type) {
        const char* ext = obj_type_ext(type);
        if (ext != nullptr && ext[0] != 0) {
            extension[0] = '.';
            int32_t i = 0;
            // At most 20 letters are taken, so dot, letters and terminator need 22 of the 24
            // bytes. Capitals are lowered on the way: "PRT" gives ".prt".
            for (; ext[i] != 0 && i < 20; ++i)
                extension[i + 1] = static_cast<char>(ext[i] >= 'A' && ext[i] <= 'Z' ? ext[i] - 'A' + 'a' : ext[i]);
            extension[i + 1] = 0;
        }
    }
    // The extra byte leaves room for the slash that is added to a directory name.
    char name[DKA_LONG_NAME_MAX + 1];
    if (!qor_make_temp_name_kind(folder[0] != 0 ? folder : nullptr, nullptr, extension[0] != 0 ? extension : nullptr,
                                 directory_type ? 1 : 0, name))
        return DKA_FAILED;
    // The slash marks the last element as a folder for the parse that follows.
    if (directory_type)
        std::strcat(name, "/");
    const int32_t result = dka_parse_to_qor_file_private(object, nullptr, name,
                                                         directory_type ? DKA_FOLDER_DIR : DKA_FOLDER_FILE);
    if (result != DKA_OK)
        return result;
    dka_set_keep_case(object, 1);
    return dka_put_obj_type(object, type);
}

// Replaces the location and leaves name and extension alone. The old location is cleared first, so
// when the new text is refused the object is left without its former one.
int32_t dka_put_location(dka* object, const char16_t* text, int32_t kind, int32_t clean_up)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    dka_set_location(object, nullptr, 0, nullptr, 0, nullptr, 0);
    // Empty text with DKA_LOC_NONE is the way to remove a location. Empty text with another kind
    // goes on to dka_claim_location, while a null pointer is then an error.
    if ((text == nullptr || text[0] == 0) && kind == DKA_LOC_NONE) {
        object->loc_type = DKA_LOC_NONE;
        return DKA_OK;
    }
    if (text == nullptr)
        return DKA_BAD_ARGUMENT;
    int32_t consumed = 0;
    int32_t result = dka_claim_location(object, text, &consumed, kind, DKA_LOC_NONE);
    if (result == DKA_OK && clean_up)
        dka_clean_up_version(object);
    return result;
}

// Carries over the three location components and the location kind; name, extension and iteration
// stay the target's own.
int32_t dka_copy_location(const dka* source, dka* target)
{
    if (!dka_valid(source) || !dka_valid(target))
        return DKA_INVALID;
    // An open object is refused, since its name would no longer tell where the open file lies.
    if (dka_is_open(target))
        return DKA_FAILED;
    auto part = [&](int32_t i) { return source->name + source->ranges[i].start; };
    auto length = [&](int32_t i) { return source->ranges[i].end - source->ranges[i].start; };
    int32_t result = dka_set_location(target, part(DKA_LOC1), length(DKA_LOC1), part(DKA_LOC2), length(DKA_LOC2),
                                      part(DKA_LOC3), length(DKA_LOC3));
    if (result != DKA_OK)
        return result;
    // The kind has to be in place before the clean-up, which asks the object's location whether it
    // keeps versions.
    target->loc_type = source->loc_type;
    dka_clean_up_version(target);
    return DKA_OK;
}

// Drops version information that the object's location does not support. Returns 1 if something
// was cleared, and 0 if nothing was or the object is invalid.
int32_t dka_clean_up_version(dka* object)
{
    if (!dka_valid(object))
        return 0;
    // Paired with the call at the end. Do not add a return between the two, or suppression stays
    // switched on.
    dka_version_report_suppress(1);
    int32_t cleared = 0;
    // Two forms are handled. With version 0, or in a versioned location, only iteration text can
    // be out of place, and it goes unless the location takes string versions. A nonzero number in
    // an unversioned location is set to 0.
    if (object->version == 0 || dka_loc_is_versioned(object)) {
        if (dka_has_component(object, DKA_ITER) && !dka_loc_has_string_versions(object)) {
            char16_t iteration[DKA_NAME_MAX];
            dka_get_component(object, DKA_ITER, iteration);
            dbg_info_msg("dka_clean_up_version", "clearing version %ws %ws", iteration, object->name);
            dka_set_component(object, DKA_ITER, nullptr, 0);
            cleared = 1;
        }
    } else {
        dbg_info_msg("dka_clean_up_version", "clearing version %d %ws", object->version, object->name);
        object->version = 0;
        cleared = 1;
    }
    dka_version_report_suppress(0);
    return cleared;
}

// The text written to out is the object's own location string; only the kind is looked up further.
// For an in-session object the full name is claimed afresh by a scratch object, and the kind that
// comes out is reported. A null kind is accepted.
int32_t dka_get_underlying_loc(dka* object, char16_t* out, int32_t* kind)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    int32_t result = dka_get_location_string(object, out, kind);
    if (result != DKA_OK || object->loc_type != DKA_LOC_IN_SESSION)
        return result;
    char16_t full[DKA_NAME_MAX];
    if (dka_get_full_name_low(object, full, 0, DKA_C_ALL) != DKA_OK)
        return DKA_FAILED;
    // A name shorter than the prefix fails at its terminator, so the comparison does not run past
    // the end of full.
    auto starts = [&](const char16_t* prefix) {
        for (int32_t i = 0; prefix[i] != 0; ++i)
            if (full[i] != prefix[i])
                return false;
        return true;
    };
    // These two prefixes settle the kind at once, without a scratch object.
    if (starts(u"zqws:") || starts(u"zqpub:")) {
        if (kind != nullptr)
            *kind = DKA_LOC_UNI_FS;
        return DKA_OK;
    }
    dka* scratch = nullptr;
    if (dka_alloc_qor_file(&scratch) != DKA_OK)
        return DKA_NO_MEMORY;
    int32_t consumed = 0;
    result = dka_claim_location(scratch, full, &consumed, -1, DKA_LOC_IN_SESSION);
    if (result == DKA_OK && kind != nullptr)
        *kind = scratch->loc_type;
    dka_free_qor_file(&scratch);
    return result == DKA_OK ? DKA_OK : DKA_BAD_FORM;
}

// The object's own kind is tried first, so an in-session object answers 1 both for
// DKA_LOC_IN_SESSION and for the kind that lies beneath it. A failed lookup counts as no match.
int32_t dka_is_loc_type_underlying(dka* object, int32_t kind)
{
    if (!dka_valid(object))
        return 0;
    if (object->loc_type == kind)
        return 1;
    if (object->loc_type != DKA_LOC_IN_SESSION)
        return 0;
    char16_t text[DKA_NAME_MAX];
    int32_t underlying = -1;
    return dka_get_underlying_loc(object, text, &underlying) == DKA_OK && underlying == kind ? 1 : 0;
}

// Serves two purposes. With a null object it switches tracking on (adding is 1) or off (any other
// value); with an object it logs that file as added or removed.
int32_t _dka_open_tracker(dka* object, int32_t adding)
{
    static const char* const name = "_dka_open_tracker";
    if (object == nullptr) {
        // The exchange reads and sets in one step, so of two threads that start tracking together
        // only one is told that it made the change.
        if (adding == 1)
            return s_tracking.exchange(1) == 0 ? 1 : 0;
        if (s_tracking.exchange(0) == 0)
            return 0;
        dbg_info_msg(name, "stopping with %d files open", s_open_count.load());
        return 1;
    }
    if (s_tracking.load() == 0)
        return 0;
    char16_t full[DKA_NAME_MAX];
    // Such a file is reported but not counted, although the return value is still 1.
    if (dka_get_full_name(object, full) != DKA_OK) {
        dbg_err_crash(name, "bad");
        return 1;
    }
    // fetch_add and fetch_sub return the old value. From a count of 2, adding prints (3), and
    // removing that file prints (3) again and leaves 2.
    if (adding)
        dbg_info_msg(name, "(%d) adding %ws", s_open_count.fetch_add(1) + 1, full);
    else
        dbg_info_msg(name, "(%d) removing %ws", s_open_count.fetch_sub(1), full);
    return 1;
}

// ---- Narrow forms and further constructors ---------------------------------------------------

int32_t dka_wstrtos(const char16_t* text, char* out, int32_t length)
{
    // The length is the size of out in bytes, terminator included. After these checks a failure
    // leaves out as an empty string, not as cut-off text.
    if (text == nullptr || out == nullptr || length <= 0)
        return DKA_BAD_ARGUMENT;
    char narrow[DKA_LONG_NAME_MAX * 4];
    // The length is tested first because ct_wstostr is not told how large narrow is; the order of
    // the two conditions matters.
    if (dka_wide_length(text) >= DKA_LONG_NAME_MAX || ct_wstostr(narrow, text) == nullptr) {
        dbg_info_msg("dka_wstrtos", "invalid wstrtos");
        out[0] = '\0';
        return DKA_BAD_FORM;
    }
    const size_t size = std::strlen(narrow);
    // Equality is refused too, as the terminator needs a byte: a text of 10 bytes needs a length
    // of at least 11.
    if (size >= static_cast<size_t>(length)) {
        dbg_info_msg("dka_wstrtos", "no space for wstrtos");
        out[0] = '\0';
        return DKA_NO_MEMORY;
    }
    std::memcpy(out, narrow, size + 1);
    return DKA_OK;
}

// The caller's buffer must hold DKA_LONG_NAME_MAX bytes, since that size is passed on unchecked.
int32_t dka_get_full_name_str_long(dka* object, char* out)
{
    if (out == nullptr)
        return DKA_BAD_ARGUMENT;
    char16_t wide[DKA_NAME_MAX];
    out[0] = '\0';
    const int32_t result = dka_get_full_name(object, wide);
    return result != DKA_OK ? result : dka_wstrtos(wide, out, DKA_LONG_NAME_MAX);
}

// Turns a path into its full form by parsing, completing and printing it through a scratch object.
// Each step runs only if the one before succeeded, and a failure in any of them is reported as
// DKA_BAD_ARGUMENT.
int32_t dka_get_canonical_wname(const char16_t* path, char16_t* out)
{
    if (path == nullptr || out == nullptr)
        return DKA_BAD_ARGUMENT;
    // An empty path stands for the current directory. The result code of that lookup is returned
    // as it is.
    if (path[0] == 0)
        return dka_get_full_name(dka_get_cur_dir(), out);
    dka* object = nullptr;
    if (dka_alloc_qor_file(&object) != DKA_OK)
        return DKA_NO_MEMORY;
    int32_t result = dka_w_parse_to_qor_file(object, path);
    if (result == DKA_OK)
        result = dka_make_full(object);
    if (result == DKA_OK)
        result = dka_get_full_name(object, out);
    dka_free_qor_file(&object);
    if (result != DKA_OK) {
        // Both arguments may be the same buffer. In that case the input is not wiped here on
        // failure.
        if (out != path)
            out[0] = 0;
        return DKA_BAD_ARGUMENT;
    }
    return DKA_OK;
}

int32_t parse_to_dka(dka* object, int32_t kind, const char* path)
{
    // Bounding the byte count comes before the conversion because ct_strtows gets no buffer size.
    // The wide length is checked again afterwards.
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(DKA_NAME_MAX))
        return DKA_BAD_ARGUMENT;
    char16_t wide[DKA_NAME_MAX * 2];
    if (ct_strtows(wide, path) == nullptr || dka_wide_length(wide) >= DKA_NAME_MAX) {
        dbg_order_debug_msg("parse_to_dka", "btkStrMultibyteToWide returned %s for %s", "error", path);
        return DKA_BAD_ARGUMENT;
    }
    return dka_parse_wname(object, kind, wide, 1, 0, DKA_FOLDER_DECIDE);
}


dka* dka_new_fs_wpath(const char16_t* path)
{
    if (path == nullptr)
        return nullptr;
    // Two leading backslashes, as in \\host\share, choose the UNC kind; two forward slashes do
    // not. The second character is read only when the first is a backslash, so an empty path is
    // not overrun.
    const int32_t kind = path[0] == u'\\' && path[1] == u'\\' ? DKA_LOC_UNC : DKA_LOC_STD_FS;
    return dka_construct(dka_alloc_qor_file,
                     [&](dka* object) { return dka_parse_wname(object, kind, path, 1, 0, DKA_FOLDER_FILE); });
}

// Same parse as for an ordinary object, but the record comes from dka_alloc_marked, so it carries
// DKA_F_ALLOC_MARK through later resets and copies.
dka* dka_new_from_path_marked(const char* path)
{
    return dka_construct(dka_alloc_marked, [&](dka* object) {
        return dka_parse_to_qor_file_private(object, nullptr, path, DKA_FOLDER_FILE);
    });
}

dka* dka_new_from_wpath_marked(const char16_t* path)
{
    char narrow[DKA_NAME_MAX * 4];
    // The limit given is DKA_NAME_MAX, not the size of the array, so a narrow form of DKA_NAME_MAX
    // bytes or more is refused.
    if (path == nullptr || path[0] == 0 || dka_wstrtos(path, narrow, DKA_NAME_MAX) != DKA_OK)
        return nullptr;
    return dka_new_from_path_marked(narrow);
}

// A version_mode of 4 on entry asks for a choice to be made here; other values are left alone, as
// is the variable when no object could be made.
dka* dka_new_file_from_path_mode(const char* path, const char* mode, int32_t* version_mode)
{
    dka* object = dka_new_file_from_path(path);
    if (object != nullptr && version_mode != nullptr && *version_mode == 4) {
        // A version in the path gives 0. Without one, a mode beginning with w, such as "wb", gives
        // 2, and another mode or a null one gives 1.
        if (object->version != 0)
            *version_mode = 0;
        else
            *version_mode = mode != nullptr && mode[0] == 'w' ? 2 : 1;
    }
    return object;
}

int32_t dka_copy_and_resolve(dka* directory, const dka* source, dka* target)
{
    if (!dka_valid(directory) || !dka_valid(source) || !dka_valid(target))
        return DKA_INVALID;
    // The end of the last component is the length of the whole name, so zero means that the
    // directory holds no text and there is nothing to resolve against.
    if (directory->ranges[DKA_ITER].end == 0) {
        dka_copy(source, target);
        return DKA_OK;
    }
    if (source != target)
        dka_copy(source, target);
    // Tested here because dka_resolve_in_dir would answer a full path with DKA_IMPOSSIBLE_PATH;
    // for this function it is a finished result.
    if (dka_is_full_path(target))
        return DKA_OK;
    return dka_resolve_in_dir(directory, target);
}

// Stricter than dka_copy_and_resolve: both inputs must be directories, and a full path in the
// source is not accepted as finished but gets the error from dka_resolve_in_dir, unless target and
// directory are the same object.
int32_t dka_copy_and_resolve_dir(dka* directory, const dka* source, dka* target)
{
    if (!dka_valid(directory) || !dka_valid(source) || !dka_valid(target) || !dka_is_dir(directory) ||
        !dka_is_dir(source))
        return DKA_INVALID;
    if (source != target)
        dka_copy(source, target);
    return dka_resolve_in_dir(directory, target);
}

// The target starts as a copy of the directory, and the text is then resolved into it. The
// directory may itself be the target, in which case it is changed.
int32_t dka_resolve_wtext_in_dir(dka* directory, const char16_t* text, dka* target)
{
    if (!dka_valid(directory) || !dka_valid(target) || text == nullptr || !dka_is_dir(directory))
        return DKA_BAD_ARGUMENT;
    if (directory != target)
        dka_copy(directory, target);
    return dka_resolve_rel(directory, target, text);
}

// Stores in result the part of directory that lies below base. With paths "/a/b" and "/a/b/c/d/"
// the tail is "c/d/". The result must be a different object from the two inputs, because it is
// rewritten before their parts are read. After a later failure it no longer holds its former name.
int32_t dka_rel_tail(dka* base, dka* directory, dka* result)
{
    if (!dka_valid(base) || !dka_valid(directory) || !dka_valid(result) || !dka_is_dir(base) ||
        !dka_is_dir(directory) || base->loc_type != directory->loc_type)
        return DKA_INVALID;
    dka_parse_wname(result, DKA_LOC_NONE, u"", 1, 0, DKA_FOLDER_FILE);
    result->obj_type = DKA_TYPE_UNKNOWN;
    dka_set_component(result, DKA_EXT, nullptr, 0);
    auto part = [](const dka* object, int32_t i) {
        return std::u16string(object->name + object->ranges[i].start, object->ranges[i].end - object->ranges[i].start);
    };
    char local_narrow[DKA_NAME_MAX] = "";
    ct_get_computer_name(local_narrow, sizeof local_narrow);
    const std::u16string local(local_narrow, local_narrow + std::strlen(local_narrow));
    const std::u16string hosts[2] = {part(base, DKA_LOC1), part(directory, DKA_LOC1)};
    // Hosts must be equal, except that an empty host matches this computer's name. The comparison
    // is exact, including case.
    if (hosts[0] != hosts[1] && !(hosts[0].empty() && hosts[1] == local) && !(hosts[1].empty() && hosts[0] == local))
        return DKA_FAILED;
    const std::u16string devices[2] = {part(base, DKA_LOC2), part(directory, DKA_LOC2)};
    // Devices follow the same rule, with an empty one standing for the device of the current
    // directory.
    if (devices[0] != devices[1]) {
        dka* cur_dir = dka_get_cur_dir();
        const std::u16string current = dka_valid(cur_dir) ? part(cur_dir, DKA_LOC2) : std::u16string();
        if (!(devices[0].empty() && devices[1] == current) && !(devices[1].empty() && devices[0] == current))
            return DKA_FAILED;
    }
    // The closing slash makes the prefix end at a folder boundary; without it "/a/b" would also
    // match "/a/bc/".
    std::u16string base_path = part(base, DKA_LOC3);
    if (base_path.empty() || base_path.back() != u'/')
        base_path += u'/';
    const std::u16string path = part(directory, DKA_LOC3);
    if (path.compare(0, base_path.size(), base_path) != 0)
        return DKA_FAILED;
    const std::u16string tail = path.substr(base_path.size());
    result->loc_type = directory->loc_type;
    dka_set_component(result, DKA_LOC3, tail.c_str(), static_cast<int32_t>(tail.size()));
    dka_set_component(result, DKA_EXT, u"DIR", 3);
    result->obj_type = DKA_TYPE_DIR;
    return DKA_OK;
}
