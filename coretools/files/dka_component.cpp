// Name components of the file object.
#include "coretools/files/dka_component.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/files/internal/dka_internal.h"

#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// Folds only a to z. Other letters, accented ones included, pass unchanged, so the comparisons
// that ignore case do so for ASCII alone.
char16_t upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Points into the object's one shared name buffer and is not zero-terminated at the component's
// end, so it has to be read together with length_of. Callers that go on to change the object copy
// the text first.
const char16_t* text_of(const dka* object, int32_t component)
{
    return object->name + object->ranges[component].start;
}

int32_t length_of(const dka* object, int32_t component)
{
    return object->ranges[component].end - object->ranges[component].start;
}

// The capacity counts the terminating zero: with 32, a text of 31 fits, while one of 32 leaves out
// empty and answers DKA_FAILED. Nothing is ever cut short.
int32_t copy_out(const char16_t* text, int32_t length, char16_t* out, int32_t capacity)
{
    if (length >= capacity) {
        out[0] = 0;
        return DKA_FAILED;
    }
    std::memcpy(out, text, sizeof(char16_t) * length);
    out[length] = 0;
    return DKA_OK;
}

// A public change: the kind releases its data, the slots go, the flags clear.
void name_changed(dka* object)
{
    // The kind's DkaFree has to run while the slots still exist. Without slots there is nothing to
    // release and only the flags are cleared.
    if (object->slots != nullptr) {
        dkaloc_call_F(object, DkaFree);
        dataslot_free_all(&object->slots);
    }
    object->flags &= ~(DKA_F_KEEP_CASE | DKA_F_FILE_KIND);
}

int32_t compare_texts(const char16_t* a, int32_t a_length, const char16_t* b, int32_t b_length, bool nocase)
{
    // Length decides before content, so "b" sorts before "aa". That suits equality tests but is
    // not alphabetical order; dka_compare_low orders whole names differently.
    if (a_length != b_length)
        return a_length - b_length;
    for (int32_t i = 0; i < a_length; ++i) {
        const char16_t x = nocase ? upper(a[i]) : a[i];
        const char16_t y = nocase ? upper(b[i]) : b[i];
        if (x != y)
            return static_cast<int32_t>(x) - static_cast<int32_t>(y);
    }
    return 0;
}

// A directory whose name is empty takes its last path element back as name.
void directory_name_back(dka* object, int32_t type)
{
    if (!dka_is_dir(object) || length_of(object, DKA_NAME) > 0)
        return;
    int32_t path_length = length_of(object, DKA_LOC3);
    const char16_t* path = text_of(object, DKA_LOC3);
    // With the path "a/b/" end drops from 4 to 3 and start stops at 2, so the element is "b" and
    // the path left over is "a/". The path "/" gives an empty element and nothing changes.
    int32_t end = path_length;
    if (end > 0 && path[end - 1] == u'/')
        --end;
    int32_t start = end;
    while (start > 0 && path[start - 1] != u'/')
        --start;
    const int32_t element = end - start;
    // An element of 32 characters or more becomes a name only for the outside and unknown types;
    // for other types the object keeps its path as it is.
    if (element == 0 || (element >= 32 && type != DKA_TYPE_OUTSIDE && type != DKA_TYPE_UNKNOWN))
        return;
    char16_t name[DKA_NAME_MAX];
    // The element is copied out first because path points into the buffer that the next call
    // rewrites.
    std::memcpy(name, path + start, sizeof(char16_t) * element);
    dka_set_component(object, DKA_LOC3, path, start);
    dka_set_component(object, DKA_NAME, name, element);
}

// Changes the type and makes the texts agree with it. A directory type folds the name into the
// path, another type takes a directory's last element back as name, and the extension follows the
// type. The outside type leaves all texts alone.
int32_t put_obj_type(dka* object, int32_t type, bool lower_case)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    // An object that already has the type is left untouched, so its extension is not rewritten or
    // put in lower case here.
    if (object->obj_type == type)
        return DKA_OK;
    object->flags &= ~DKA_F_FILE_KIND;
    // Going to outside, or from outside back to unknown, changes only the type number; the
    // extension the object carries stays.
    if (type == DKA_TYPE_OUTSIDE || (type == DKA_TYPE_UNKNOWN && object->obj_type == DKA_TYPE_OUTSIDE)) {
        object->obj_type = type;
        return DKA_OK;
    }
    if (type == DKA_TYPE_DIR) {
        char16_t name[DKA_NAME_MAX];
        // The full name has to be fetched before the extension and name are cleared below, since
        // it is built from them and becomes the last path element.
        dka_get_full_name_low(object, name, 0, DKA_C_NAME | DKA_C_EXT | DKA_C_VERSION);
        const int32_t length = dka_wide_length(name);
        dka_set_component(object, DKA_EXT, nullptr, 0);
        dka_set_component(object, DKA_NAME, nullptr, 0);
        object->version = 0;
        object->obj_type = DKA_TYPE_DIR;
        if (length > 0) {
            // a/b.c becomes the directory a/b.c/
            const int32_t path_length = length_of(object, DKA_LOC3);
            char16_t path[DKA_NAME_MAX];
            if (path_length + length + 1 >= DKA_NAME_MAX)
                return DKA_BAD_ARGUMENT;
            // For the path "a/" and the name "b.c", lengths 2 and 3, the slash lands at index 5
            // and the new path is "a/b.c/" with length 6.
            std::memcpy(path, text_of(object, DKA_LOC3), sizeof(char16_t) * path_length);
            std::memcpy(path + path_length, name, sizeof(char16_t) * length);
            path[path_length + length] = u'/';
            dka_set_component(object, DKA_LOC3, path, path_length + length + 1);
        }
        dka_set_component(object, DKA_EXT, u"DIR", 3);
        return DKA_OK;
    }
    // Does nothing unless the object is a directory with an empty name; then "a/b/" is split into
    // the path "a/" and the name "b" before the new extension is set.
    directory_name_back(object, type);
    char16_t ext[32];
    obj_type_wext(type, ext);
    // A type without an extension is refused, with one exception: a directory turned unknown,
    // where the empty text set below clears the "DIR" extension.
    if (ext[0] == 0 && !(type == DKA_TYPE_UNKNOWN && dka_is_dir(object)))
        return DKA_BAD_ARGUMENT;
    if (lower_case)
        for (char16_t* c = ext; *c != 0; ++c)
            *c = lower(*c);
    if (dka_set_component(object, DKA_EXT, ext, dka_wide_length(ext)) != DKA_OK)
        return DKA_BAD_ARGUMENT;
    // Stored last, so a refused extension leaves the old type number in place.
    object->obj_type = type;
    return DKA_OK;
}

} // namespace

// ---- Getters ------------------------------------------------------------------------------

int32_t dka_get_name(const dka* object, char16_t* out)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    // Anything but a directory answers with its name component, even when that is empty. Only a
    // directory without a name goes on to look through its location.
    if (!dka_is_dir(object) || length_of(object, DKA_NAME) > 0)
        return copy_out(text_of(object, DKA_NAME), length_of(object, DKA_NAME), out, DKA_NAME_MAX);
    // Searches from the last location component back to the first, and the first with text besides
    // a closing slash supplies the name: "a/b/" gives "b". A component that is just "/" counts as
    // empty.
    for (int32_t component = DKA_LOC3; component >= DKA_LOC1; --component) {
        const char16_t* text = text_of(object, component);
        int32_t end = length_of(object, component);
        if (end > 0 && text[end - 1] == u'/')
            --end;
        if (end <= 0)
            continue;
        int32_t start = end;
        while (start > 0 && text[start - 1] != u'/')
            --start;
        return copy_out(text + start, end - start, out, DKA_NAME_MAX);
    }
    // A directory with no usable element, such as a root, has an empty name, and that is a
    // success.
    out[0] = 0;
    return DKA_OK;
}

int32_t dka_get_ext(const dka* object, char16_t* out)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    const int32_t length = length_of(object, DKA_EXT);
    // An extension of up to 4 characters is always accepted. A longer one must not exceed the
    // length of the type's own extension, unless the type is outside: 6 characters on a type whose
    // extension has 3 answer DKA_INVALID.
    if (length > 4 && object->obj_type != DKA_TYPE_OUTSIDE &&
        length > static_cast<int32_t>(std::strlen(obj_type_ext(object->obj_type))))
        return DKA_INVALID;
    return copy_out(text_of(object, DKA_EXT), length, out, DKA_NAME_MAX);
}

namespace {

// Asks the location kind which of the three location components holds the wanted part, because the
// place differs by kind, then copies that component.
int32_t get_indexed(dka* object, int32_t method, char16_t* out)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    const int32_t index = dkaloc_call_F(object, method);
    // An index outside 0 to 2 means the kind has no such part; the caller gets an empty text and
    // DKA_OK, not an error.
    if (index < 0 || index > 2) {
        out[0] = 0;
        return DKA_OK;
    }
    // The limit is 32 whatever the size of the caller's buffer, so a part of 32 characters or more
    // answers DKA_FAILED with an empty text.
    return copy_out(text_of(object, index), length_of(object, index), out, 32);
}

} // namespace

int32_t dka_get_host(dka* object, char16_t* out)
{
    return get_indexed(object, DkaHostIdx, out);
}

int32_t dka_get_device(dka* object, char16_t* out)
{
    return get_indexed(object, DkaDeviceIdx, out);
}

// Takes the path component the kind names, cuts it after its last slash, collapses its dot
// elements and writes it with backslashes. Paths with one of three prefixes keep their slashes and
// dots.
int32_t dka_get_dir(dka* object, char16_t* out)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_INVALID;
    out[0] = 0;
    const int32_t index = dkaloc_call_F(object, DkaPathIdx);
    if (index < 0 || index > 2)
        return DKA_OK;
    const char16_t* path = text_of(object, index);
    int32_t length = length_of(object, index);
    // Cuts back to the last slash and keeps it: "/a/b/c" becomes "/a/b/", and a path without a
    // slash becomes empty.
    while (length > 0 && path[length - 1] != u'/')
        --length;
    char16_t text[DKA_NAME_MAX];
    std::memcpy(text, path, sizeof(char16_t) * length);
    text[length] = 0;
    // A text shorter than the prefix fails at its terminating zero, so the loop does not run past
    // its end.
    auto starts = [&](const char16_t* prefix) {
        for (int32_t i = 0; prefix[i] != 0; ++i)
            if (text[i] != prefix[i])
                return false;
        return true;
    };
    if (starts(u"zqpub:") || starts(u"zqws:") || starts(u"jqw:"))
        return copy_out(text, length, out, DKA_NAME_MAX);
    dka_collapse_dots(text);
    int32_t at = 0;
    for (int32_t i = 0; text[i] != 0; ++i) {
        if (text[i] == u'/') {
            // A run of slashes yields a single backslash, so "a//b/" comes out as "a\b\".
            if (at > 0 && out[at - 1] == u'\\')
                continue;
            out[at++] = u'\\';
        } else {
            out[at++] = text[i];
        }
    }
    out[at] = 0;
    return DKA_OK;
}

// Reads the version kept as text in DKA_ITER, not the number in the version field. An empty text
// is reported as DKA_NOT_FOUND, unlike the other getters, which answer success.
int32_t dka_get_string_wversion(const dka* object, char16_t* out)
{
    if (!dka_valid(object) || out == nullptr)
        return DKA_BAD_ARGUMENT;
    if (run_mode_is(9998))
        dbg_info_msg("dka_get_string_wversion", "Getting");
    if (length_of(object, DKA_ITER) == 0) {
        out[0] = 0;
        return DKA_NOT_FOUND;
    }
    return copy_out(text_of(object, DKA_ITER), length_of(object, DKA_ITER), out, DKA_NAME_MAX);
}

int32_t dka_has_component(const dka* object, int32_t component)
{
    return dka_get_component_length(object, component) > 0 ? 1 : 0;
}

int32_t dka_has_name(const dka* object)
{
    return dka_has_component(object, DKA_NAME);
}

int32_t dka_has_ext(const dka* object)
{
    return dka_has_component(object, DKA_EXT);
}

// Answers 0 for an invalid object or component number as well, so a caller cannot tell these from
// an empty component.
int32_t dka_get_component_length(const dka* object, int32_t component)
{
    if (!dka_valid(object) || component < 0 || component >= DKA_COMPONENTS)
        return 0;
    return length_of(object, component);
}

// A negative length means the text is zero-terminated and gets measured here. The sign of the
// result follows compare_texts, where the shorter text comes first whatever its letters.
int32_t dka_compare_component(const dka* object, int32_t component, const char16_t* text, int32_t length)
{
    if (!dka_valid(object) || text == nullptr || component < 0 || component >= DKA_COMPONENTS)
        return DKA_INVALID;
    return compare_texts(text_of(object, component), length_of(object, component), text,
                         length < 0 ? dka_wide_length(text) : length, false);
}

int32_t dka_compare_component_nocase(const dka* object, int32_t component, const char16_t* text, int32_t length)
{
    if (!dka_valid(object) || text == nullptr || component < 0 || component >= DKA_COMPONENTS)
        return DKA_INVALID;
    return compare_texts(text_of(object, component), length_of(object, component), text,
                         length < 0 ? dka_wide_length(text) : length, true);
}

// ---- Setters ----------------------------------------------------------------------------------

int32_t dka_put_component(dka* object, int32_t component, const char16_t* text, int32_t length)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    if (component < 0 || component >= DKA_COMPONENTS || (text == nullptr && length > 0))
        return DKA_BAD_ARGUMENT;
    if (length < 0)
        length = text != nullptr ? dka_wide_length(text) : 0;
    // Clearing a component that is already empty is no change, so the slots and flags survive.
    if (length == 0 && length_of(object, component) == 0)
        return DKA_OK;
    // The end of DKA_ITER is the length of the whole name, so this tests the total after the
    // exchange: a whole of 20 with a component going from 5 to 8 gives 23, which must stay below
    // DKA_NAME_MAX.
    if (object->ranges[DKA_ITER].end - length_of(object, component) + length >= DKA_NAME_MAX)
        return DKA_BAD_ARGUMENT;
    // Comes after every check, so a refused call does not lose the slots or flags.
    name_changed(object);
    return dka_set_component(object, component, text, length) == DKA_OK ? DKA_OK : DKA_BAD_ARGUMENT;
}

int32_t dka_put_name(dka* object, const char16_t* text)
{
    if (!dka_valid(object) || text == nullptr)
        return DKA_INVALID;
    const int32_t length = dka_wide_length(text);
    // The type's own name limit matters only from 32 characters up. With a limit of 40, a name of
    // 39 keeps the type and one of 40 makes it outside, as does a name the type forbids. Negative
    // types are not tested.
    if (object->obj_type >= 0 && ((length >= 32 && length >= obj_type_max_name_len(object->obj_type)) ||
                                  obj_type_forbids_name(object->obj_type, text, length)))
        object->obj_type = DKA_TYPE_OUTSIDE;
    return dka_put_component(object, DKA_NAME, text, length);
}

int32_t dka_put_ext(dka* object, const char16_t* text)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    // A null text clears the extension, and the derivation below then makes the type outside.
    int32_t result = dka_put_component(object, DKA_EXT, text, text != nullptr ? dka_wide_length(text) : 0);
    if (result != DKA_OK)
        return result;
    return dka_derive_obj_type(object, length_of(object, DKA_NAME), 0);
}

int32_t dka_put_path(dka* object, const char16_t* text)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    if (text == nullptr || dka_wide_length(text) >= DKA_NAME_MAX)
        return DKA_BAD_ARGUMENT;
    // The kind has to be set before the path index is asked for, since the answer depends on the
    // location kind.
    if (object->loc_type == DKA_LOC_NONE)
        object->loc_type = DKA_LOC_STD_FS;
    const int32_t index = dkaloc_call_F(object, DkaPathIdx);
    // Only kinds that keep their path in the third location component take a path here.
    if (index != DKA_LOC3)
        return DKA_INVALID;
    name_changed(object);
    // This is the overload with a length, which does the storing; it is not a recursive call.
    return dka_put_path(object, text, dka_wide_length(text)) == DKA_OK ? DKA_OK : DKA_BAD_ARGUMENT;
}

int32_t dka_put_version(dka* object, int16_t version)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    // The number is not part of the name text, so the slots stay and only the flag for kept case
    // is cleared.
    object->version = version;
    object->flags &= ~DKA_F_KEEP_CASE;
    return DKA_OK;
}

int32_t dka_put_version_str(dka* object, const char16_t* text)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    // The version text replaces the number, which therefore goes back to 0 on success.
    int32_t result = dka_put_component(object, DKA_ITER, text, text != nullptr ? dka_wide_length(text) : 0);
    if (result == DKA_OK) {
        object->version = 0;
        // Needed for an empty text over an empty one, where dka_put_component returns early
        // without dropping the slots although the number has just been reset.
        name_changed(object);
    }
    return result;
}

// ---- Object type ------------------------------------------------------------------------------

int32_t dka_put_obj_type(dka* object, int32_t type)
{
    // The type's extension is written in lower case, but a directory still gets "DIR" in capitals.
    return put_obj_type(object, type, true);
}

// Changes the type number while leaving the extension text alone. It compares the extensions
// belonging to the two types, not the text the object carries, and refuses only when both exist
// and differ. A directory going to a type without an extension is the one case where the text is
// cleared.
int32_t dka_put_obj_type_keep_ext(dka* object, int32_t type)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    const char* current = obj_type_ext(object->obj_type);
    const char* wanted = obj_type_ext(type);
    if (!dka_is_dir(object) || wanted[0] != '\0') {
        if (current[0] != '\0' && wanted[0] != '\0' && std::strcmp(current, wanted) != 0) {
            dbg_err_crash("dka_put_obj_type_keep_ext", "extension mismatch");
            return DKA_FAILED;
        }
    } else if (dka_set_component(object, DKA_EXT, nullptr, 0) != DKA_OK) {
        dbg_err_crash("dka_put_obj_type_keep_ext", "can't clear");
        return DKA_FAILED;
    }
    object->obj_type = type;
    object->flags &= ~DKA_F_FILE_KIND;
    return DKA_OK;
}

// Finds the type from the extension text. No extension, or one that maps to -1 or -2, gives
// outside. A name too long for the type, or a set flag on a type that does not keep whole names,
// also gives outside.
int32_t dka_derive_obj_type(dka* object, int32_t name_length, int32_t flag)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    const int32_t ext_length = length_of(object, DKA_EXT);
    int32_t type = DKA_TYPE_OUTSIDE;
    if (ext_length > 0) {
        char16_t ext[DKA_NAME_MAX];
        copy_out(text_of(object, DKA_EXT), ext_length, ext, DKA_NAME_MAX);
        type = obj_type_of_wext(ext);
        if (type == -2 || type == -1)
            type = DKA_TYPE_OUTSIDE;
    }
    // An instance form holds two names and two brackets in one component, so the limits for a
    // single name are not applied to it.
    if (type != DKA_TYPE_OUTSIDE && !(object->flags & DKA_F_INSTANCE)) {
        const bool too_long = name_length >= 32 && name_length >= obj_type_max_name_len(type);
        if (too_long || (flag && !obj_type_keeps_whole_name(type)))
            type = DKA_TYPE_OUTSIDE;
    }
    // A directory that gets an ordinary type needs a name again, so its last path element is moved
    // back; outside objects and directories keep their path.
    if (type != DKA_TYPE_OUTSIDE && type != DKA_TYPE_DIR)
        directory_name_back(object, type);
    object->obj_type = type;
    object->flags &= ~DKA_F_FILE_KIND;
    return DKA_OK;
}

// ---- Instance form ------------------------------------------------------------------------------

namespace {

// Start of the '<' of an instance form, or -1.
int32_t instance_bracket(const dka* object)
{
    const char16_t* name = text_of(object, DKA_NAME);
    const int32_t length = length_of(object, DKA_NAME);
    // The shortest form accepted is three characters, such as "<a>", for which the answer is 0.
    // Callers that need an instance name in front have to test for more than -1.
    if (length < 3 || name[length - 1] != u'>')
        return -1;
    // The search runs from the end, so with several brackets the last '<' counts.
    for (int32_t i = length - 2; i >= 0; --i)
        if (name[i] == u'<')
            return i;
    return -1;
}

} // namespace

// Turns the name "part" with the instance "bolt" into "bolt<part>". On an object already flagged
// as an instance it changes nothing and only checks that the same instance name is there.
int32_t dka_make_instance(dka* object, const char16_t* instance)
{
    if (!dka_valid(object) || instance == nullptr)
        return DKA_BAD_ARGUMENT;
    const int32_t instance_length = dka_wide_length(instance);
    if (object->flags & DKA_F_INSTANCE) {
        const int32_t bracket = instance_bracket(object);
        // The bracket's index equals the length of the instance name, 4 for "bolt<part>", so a
        // mere prefix such as "bol" is a mismatch. The comparison is exact in case.
        if (bracket != instance_length ||
            std::memcmp(text_of(object, DKA_NAME), instance, sizeof(char16_t) * instance_length) != 0)
            return DKA_INSTANCE_MISMATCH;
        return DKA_OK;
    }
    const int32_t name_length = length_of(object, DKA_NAME);
    // The 2 stands for the two brackets: "bolt" and "part" make 4 + 4 + 2 = 10 characters.
    if (object->ranges[DKA_ITER].end + instance_length + 2 >= DKA_NAME_MAX)
        return DKA_BAD_ARGUMENT;
    char16_t name[DKA_NAME_MAX];
    std::memcpy(name, instance, sizeof(char16_t) * instance_length);
    name[instance_length] = u'<';
    std::memcpy(name + instance_length + 1, text_of(object, DKA_NAME), sizeof(char16_t) * name_length);
    name[instance_length + 1 + name_length] = u'>';
    // The flag is set only after the name has been stored, so a refused name does not leave a
    // plain object marked as an instance.
    int32_t result = dka_put_component(object, DKA_NAME, name, instance_length + name_length + 2);
    if (result == DKA_OK)
        object->flags |= DKA_F_INSTANCE;
    return result;
}

// Goes by the brackets in the name, not by the instance flag. Without them the whole name is the
// generic one and the instance name is empty. Both buffers need room for DKA_NAME_MAX characters.
int32_t dka_split_instance(const dka* object, char16_t* generic, char16_t* instance)
{
    if (!dka_valid(object) || generic == nullptr || instance == nullptr)
        return DKA_BAD_ARGUMENT;
    const int32_t bracket = instance_bracket(object);
    const char16_t* name = text_of(object, DKA_NAME);
    const int32_t length = length_of(object, DKA_NAME);
    if (bracket < 0) {
        copy_out(name, length, generic, DKA_NAME_MAX);
        instance[0] = 0;
        return DKA_OK;
    }
    // For "bolt<part>" the bracket is at 4 and the length is 10, so the generic name starts at 5
    // and has 10 - 4 - 2 = 4 characters.
    copy_out(name + bracket + 1, length - bracket - 2, generic, DKA_NAME_MAX);
    copy_out(name, bracket, instance, DKA_NAME_MAX);
    return DKA_OK;
}

// Reduces "bolt<part>" to "part" and answers 1, or 0 when there was no instance form. The instance
// name goes to buffer if one is given, which needs room for DKA_NAME_MAX bytes.
int32_t dka_remove_inst(dka* object, char* buffer, int32_t clean)
{
    if (!dka_valid(object))
        return 0;
    const int32_t bracket = instance_bracket(object);
    if (bracket < 0)
        return 0;
    char16_t generic[DKA_NAME_MAX];
    char16_t instance[DKA_NAME_MAX];
    // Both names are copied out before the name component is replaced, because the instance part
    // is still needed for the buffer at the end.
    dka_split_instance(object, generic, instance);
    object->flags &= ~DKA_F_INSTANCE;
    dka_put_component(object, DKA_NAME, generic, dka_wide_length(generic));
    // With clean set, the version text and number go too, unless the location kind answers with a
    // positive index.
    if (clean && dkaloc_call_F(object, DkaLocUsesInstIndex) <= 0) {
        dka_put_component(object, DKA_ITER, nullptr, 0);
        object->version = 0;
    }
    if (buffer != nullptr) {
        char narrow[DKA_NAME_MAX * 4];
        // A failed or too long conversion empties the buffer but does not undo the change; the
        // answer is still 1.
        if (ct_wstostr(narrow, instance) == nullptr || std::strlen(narrow) >= static_cast<size_t>(DKA_NAME_MAX)) {
            dbg_err_crash("dka_remove_inst", "not enough space");
            buffer[0] = '\0';
        } else {
            std::strcpy(buffer, narrow);
        }
    }
    return 1;
}

int32_t dka_lower_name(dka* object)
{
    if (!dka_valid(object))
        return DKA_BAD_ARGUMENT;
    // Works in place on the name and extension. The lengths do not change, so the ranges stay
    // valid, and the slots and flags are left as they are.
    for (int32_t i = object->ranges[DKA_NAME].start; i < object->ranges[DKA_EXT].end; ++i)
        object->name[i] = lower(object->name[i]);
    return DKA_OK;
}

// ---- Directory derivations ------------------------------------------------------------------------

dka* dka_new_dir_part(const dka* object)
{
    // The caller owns the clone, and a null answer means it could not be made. A directory comes
    // back as a plain copy; "a/b.c" is reduced to the directory "a/".
    dka* copy = dka_clone(object);
    if (copy == nullptr || dka_is_dir(copy))
        return copy;
    dka_set_component(copy, DKA_NAME, nullptr, 0);
    dka_set_component(copy, DKA_ITER, nullptr, 0);
    dka_set_component(copy, DKA_EXT, u"DIR", 3);
    copy->version = 0;
    copy->obj_type = DKA_TYPE_DIR;
    return copy;
}

// Has three ways to the parent: through the current directory when the source names nothing,
// through the location kind when the path is already at its root, and otherwise by dropping the
// last element from a full copy. Source and target may be the same object.
int32_t dka_get_parent_dir(dka* source, dka* target)
{
    if (!dka_valid(source) || !dka_valid(target))
        return DKA_INVALID;
    if (dka_is_dir(source) && !dka_has_location(source, nullptr) && length_of(source, DKA_NAME) == 0) {
        if (source->loc_type != DKA_LOC_STD_FS)
            return DKA_IMPOSSIBLE_PATH;
        dka* cur_dir = dka_get_cur_dir();
        // A current directory that is the source itself would make the call below repeat without
        // end.
        if (!dka_valid(cur_dir) || cur_dir == source)
            return DKA_IMPOSSIBLE_PATH;
        return dka_get_parent_dir(cur_dir, target);
    }
    const int32_t path_length = length_of(source, DKA_LOC3);
    // An empty path or a lone "/" has no element to drop, so the location kind has to supply the
    // parent.
    if (dka_is_dir(source) && length_of(source, DKA_NAME) == 0 &&
        (path_length == 0 || (path_length == 1 && text_of(source, DKA_LOC3)[0] == u'/'))) {
        int32_t result = dkaloc_call_FF(source, DkaMakeParent, target);
        return result == DKA_OK ? DKA_OK : DKA_IMPOSSIBLE_PATH;
    }
    if (source != target)
        dka_copy(source, target);
    // The name is made full first so that a relative path has its leading elements before one is
    // removed.
    int32_t result = dka_make_full(target);
    if (result != DKA_OK)
        return result;
    if (dka_is_dir(target)) {
        if (length_of(target, DKA_NAME) > 0) {
            dka_set_component(target, DKA_NAME, nullptr, 0); // the named directory's parent is its path
        } else {
            const char16_t* path = text_of(target, DKA_LOC3);
            int32_t end = length_of(target, DKA_LOC3);
            // From "/a/b/" the closing slash is skipped and the cut goes back to the slash before
            // "b", leaving "/a/". If no earlier slash is found there is no parent, and the answer
            // is DKA_NOT_FOUND.
            if (end > 0 && path[end - 1] == u'/')
                --end;
            while (end > 0 && path[end - 1] != u'/')
                --end;
            if (end == 0)
                return DKA_NOT_FOUND;
            dka_set_component(target, DKA_LOC3, path, end);
        }
    } else {
        // For anything but a directory the path already is the parent, so dropping the name is
        // enough.
        dka_set_component(target, DKA_NAME, nullptr, 0);
    }
    dka_set_component(target, DKA_EXT, u"DIR", 3);
    dka_set_component(target, DKA_ITER, nullptr, 0);
    target->obj_type = DKA_TYPE_DIR;
    target->version = 0;
    return DKA_OK;
}

// The parent is a new object that passes to the caller; it is freed here when no parent can be
// found.
dka* dka_new_parent_dir(dka* source)
{
    dka* parent = nullptr;
    if (dka_alloc_qor_file(&parent) != DKA_OK)
        return nullptr;
    if (dka_get_parent_dir(source, parent) != DKA_OK)
        dka_free_qor_file(&parent);
    return parent;
}

// ---- Comparison ---------------------------------------------------------------------------------------

int dka_wcscmp_callback(const void* first, const void* second)
{
    // Each argument is taken as the text itself, not as a pointer to a pointer, so the callback
    // fits arrays of fixed-width texts and not arrays of text pointers.
    const auto* a = static_cast<const char16_t*>(first);
    const auto* b = static_cast<const char16_t*>(second);
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

// Orders by location kind, then by the whole name character by character, then by length, then by
// version number. A null object comes before any other. Unlike compare_texts, it puts "aa" before
// "b".
int32_t dka_compare_low(dka* a, dka* b, int32_t case_flag)
{
    if (a == nullptr)
        return b != nullptr ? -1 : 0;
    if (b == nullptr)
        return 1;
    if (a->loc_type != b->loc_type)
        return a->loc_type < b->loc_type ? -1 : 1;
    // Case counts only when the caller asks for it and the location kind distinguishes it;
    // otherwise ASCII letters are folded.
    const bool exact = case_flag && dka_loc_is_case_sensitive(a);
    const int32_t a_length = a->ranges[DKA_ITER].end;
    const int32_t b_length = b->ranges[DKA_ITER].end;
    for (int32_t i = 0; i < a_length && i < b_length; ++i) {
        const char16_t x = exact ? a->name[i] : upper(a->name[i]);
        const char16_t y = exact ? b->name[i] : upper(b->name[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a_length != b_length)
        return a_length < b_length ? -1 : 1;
    // Version numbers are compared only for kinds that keep versions; elsewhere two objects
    // differing just in that number are equal.
    if (dka_loc_is_versioned(a) && a->version != b->version)
        return a->version < b->version ? -1 : 1;
    return 0;
}

int32_t dka_compare(dka* a, dka* b)
{
    return dka_compare_low(a, b, 1);
}

int32_t dka_compare_nocase(dka* a, dka* b)
{
    return dka_compare_low(a, b, 0);
}

// Compares the three location components and ignores name, extension and version. The first
// component may differ and still match if both sides mean this computer.
int32_t dka_same_location(dka* a, dka* b)
{
    if (!dka_valid(a) || !dka_valid(b) || a->loc_type != b->loc_type)
        return 0;
    const bool nocase = !dka_loc_is_case_sensitive(a);
    for (int32_t component : {DKA_LOC3, DKA_LOC2})
        if (compare_texts(text_of(a, component), length_of(a, component), text_of(b, component),
                          length_of(b, component), nocase) != 0)
            return 0;
    if (compare_texts(text_of(a, DKA_LOC1), length_of(a, DKA_LOC1), text_of(b, DKA_LOC1), length_of(b, DKA_LOC1),
                      nocase) == 0)
        return 1;
    // Only these two kinds treat the first component as a host that may be left out.
    if (a->loc_type != DKA_LOC_STD_FS && a->loc_type != DKA_LOC_IN_SESSION)
        return 0;
    char local[DKA_NAME_MAX] = "";
    ct_get_computer_name(local, sizeof local);
    auto local_or_absent = [&](const dka* object) {
        const int32_t length = length_of(object, DKA_LOC1);
        if (length == 0)
            return true;
        char host[DKA_NAME_MAX];
        for (int32_t i = 0; i < length; ++i)
            host[i] = static_cast<char>(text_of(object, DKA_LOC1)[i]);
        host[length] = '\0';
        return strcasecmp(host, local) == 0;
    };
    // An empty host and this computer's own name count as the same place, but an empty host and
    // another computer's name do not.
    return local_or_absent(a) && local_or_absent(b) ? 1 : 0;
}

// ---- More component operations ----------------------------------------------------------------

namespace {

// The wide getter has run by the time this is entered, as its result is an argument. After a
// failure the wide text may never have been written, so it is not read and out stays empty.
int32_t narrow_of(int32_t result, const char16_t* wide, char* out)
{
    if (out == nullptr)
        return DKA_BAD_ARGUMENT;
    out[0] = '\0';
    return result != DKA_OK ? result : dka_wstrtos(wide, out, DKA_NAME_MAX);
}

bool component_ok(const dka* object, int32_t component)
{
    return dka_valid(object) && component >= 0 && component < DKA_COMPONENTS;
}

} // namespace

int32_t dka_get_name_str(const dka* object, char* out)
{
    char16_t wide[DKA_NAME_MAX];
    return narrow_of(dka_get_name(object, wide), wide, out);
}

int32_t dka_get_ext_str(const dka* object, char* out)
{
    char16_t wide[DKA_NAME_MAX];
    return narrow_of(dka_get_ext(object, wide), wide, out);
}

int32_t dka_get_host_str(dka* object, char* out)
{
    char16_t wide[DKA_NAME_MAX];
    return narrow_of(dka_get_host(object, wide), wide, out);
}

int32_t dka_get_device_str(dka* object, char* out)
{
    char16_t wide[DKA_NAME_MAX];
    return narrow_of(dka_get_device(object, wide), wide, out);
}

int32_t dka_get_dir_str(dka* object, char* out)
{
    char16_t wide[DKA_NAME_MAX];
    return narrow_of(dka_get_dir(object, wide), wide, out);
}

// An empty component answers DKA_NOT_FOUND and leaves out unwritten.
int32_t dka_get_first_char(const dka* object, int32_t component, char16_t* out)
{
    if (!component_ok(object, component) || out == nullptr)
        return DKA_INVALID;
    if (length_of(object, component) == 0)
        return DKA_NOT_FOUND;
    *out = text_of(object, component)[0];
    return DKA_OK;
}

int32_t dka_get_last_char(const dka* object, int32_t component, char16_t* out)
{
    if (!component_ok(object, component) || out == nullptr)
        return DKA_INVALID;
    if (length_of(object, component) == 0)
        return DKA_NOT_FOUND;
    *out = text_of(object, component)[length_of(object, component) - 1];
    return DKA_OK;
}

int32_t dka_component_contains(const dka* object, const char16_t* text, int32_t component)
{
    if (!component_ok(object, component) || text == nullptr)
        return 0;
    const int32_t length = length_of(object, component);
    const int32_t needle = dka_wide_length(text);
    // With 5 characters and a needle of 3, the starts 0 to 2 are tried. A longer needle is never
    // compared, and an empty one is found at once, even in an empty component.
    for (int32_t i = 0; i + needle <= length; ++i)
        if (std::memcmp(text_of(object, component) + i, text, sizeof(char16_t) * needle) == 0)
            return 1;
    return 0;
}

// Asks whether the other object's component begins with this object's: "ab" against "abc" gives 1,
// the reverse gives 0. If either is empty the answer is 1.
int32_t dka_component_starts_like(const dka* object, const dka* other, int32_t component)
{
    if (!component_ok(object, component) || !dka_valid(other))
        return 0;
    const int32_t length = length_of(object, component);
    const int32_t other_length = length_of(other, component);
    if (length == 0 || other_length == 0)
        return 1;
    return other_length >= length &&
                   std::memcmp(text_of(other, component), text_of(object, component), sizeof(char16_t) * length) == 0
               ? 1
               : 0;
}

// Finds the element after the last separator, ignoring one closing separator, and answers 1 if it
// has any characters. The bounds are written even when it is empty.
int32_t dka_find_last_element(const dka* object, int32_t component, char16_t separator, int32_t* start,
                              int32_t* end)
{
    if (!component_ok(object, component))
        return 0;
    const char16_t* text = text_of(object, component);
    int32_t last = length_of(object, component);
    if (last > 0 && text[last - 1] == separator)
        --last;
    int32_t first = last;
    while (first > 0 && text[first - 1] != separator)
        --first;
    // The bounds are positions in the whole name, not in the component: for "a/b/" starting at 10
    // they are 12 and 13, with the end exclusive.
    if (start != nullptr)
        *start = object->ranges[component].start + first;
    if (end != nullptr)
        *end = object->ranges[component].start + last;
    return last > first ? 1 : 0;
}

int32_t dka_compare_components(const dka* object, const dka* other, int32_t component)
{
    if (!component_ok(object, component) || !dka_valid(other))
        return DKA_INVALID;
    return compare_texts(text_of(object, component), length_of(object, component), text_of(other, component),
                         length_of(other, component), false);
}

int32_t dka_compare_components_nocase(const dka* object, const dka* other, int32_t component)
{
    if (!component_ok(object, component) || !dka_valid(other))
        return DKA_INVALID;
    return compare_texts(text_of(object, component), length_of(object, component), text_of(other, component),
                         length_of(other, component), true);
}

int32_t dka_append_to_component(dka* object, int32_t component, const char16_t* text)
{
    if (!component_ok(object, component) || text == nullptr)
        return DKA_BAD_ARGUMENT;
    const int32_t length = length_of(object, component);
    const int32_t added = dka_wide_length(text);
    if (object->ranges[DKA_ITER].end + added >= DKA_NAME_MAX)
        return DKA_FAILED;
    char16_t joined[DKA_NAME_MAX];
    // Old and new text are joined in a separate buffer because the old text lies in the name that
    // dka_put_component rewrites.
    std::memcpy(joined, text_of(object, component), sizeof(char16_t) * length);
    std::memcpy(joined + length, text, sizeof(char16_t) * added);
    return dka_put_component(object, component, joined, length + added) == DKA_OK ? DKA_OK : DKA_FAILED;
}

int32_t dka_append_char_to_component(dka* object, int32_t component, char16_t character)
{
    const char16_t text[2] = {character, 0};
    return dka_append_to_component(object, component, text);
}

int32_t dka_put_name_str(dka* object, const char* text)
{
    if (!dka_valid(object) || text == nullptr)
        return DKA_BAD_ARGUMENT;
    char16_t wide[DKA_NAME_MAX * 4];
    // The length is tested before the conversion, so an overlong text is never converted.
    if (std::strlen(text) >= static_cast<size_t>(DKA_NAME_MAX) || ct_strtows(wide, text) == nullptr)
        return DKA_BAD_ARGUMENT;
    return dka_put_name(object, wide);
}

int32_t dka_put_ext_str(dka* object, const char* text)
{
    // A null text is allowed here, unlike in dka_put_name_str, and clears the extension.
    if (text == nullptr)
        return dka_put_ext(object, nullptr);
    char16_t wide[DKA_NAME_MAX * 4];
    if (std::strlen(text) >= static_cast<size_t>(DKA_NAME_MAX) || ct_strtows(wide, text) == nullptr)
        return DKA_BAD_ARGUMENT;
    return dka_put_ext(object, wide);
}

int32_t dka_copy_component(const dka* source, dka* target, int32_t component)
{
    if (!component_ok(source, component) || !dka_valid(target))
        return DKA_INVALID;
    // An empty source component clears the target's. The target's type is not derived again, even
    // when the extension is copied.
    return dka_put_component(target, component, text_of(source, component), length_of(source, component));
}

int32_t dka_detect_instance(dka* object)
{
    if (!dka_valid(object) || !dka_has_ext(object))
        return 0;
    char16_t ext[DKA_NAME_MAX];
    dka_get_component(object, DKA_EXT, ext);
    const int32_t type = obj_type_of_wext(ext);
    // The extension's type must have families, and the bracket must be past index 0: "a<b>"
    // qualifies, while "<b>" has no instance name and does not.
    if (type < 0 || !obj_type_has_family(type) || instance_bracket(object) <= 0)
        return 0;
    dka_lower_name(object);
    // The flag has to be set before the type is derived, since dka_derive_obj_type skips its name
    // limits only for flagged objects.
    object->flags |= DKA_F_INSTANCE;
    dka_derive_obj_type(object, length_of(object, DKA_NAME), 0);
    return 1;
}

int32_t dka_redrive_obj_type(dka* object, int32_t folder_mode, int32_t forced_type)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    // Only an unknown type is worked out again; a type already settled stays, and the forced type
    // is ignored as well.
    if (object->obj_type != DKA_TYPE_UNKNOWN)
        return DKA_OK;
    const char16_t* name = text_of(object, DKA_NAME);
    const int32_t length = length_of(object, DKA_NAME);
    // The flag: a name starting with '.', or one with a character the
    // extension's type forbids.
    bool flagged = length > 0 && name[0] == u'.';
    if (!flagged && length_of(object, DKA_EXT) > 0) {
        char16_t ext[DKA_NAME_MAX];
        copy_out(text_of(object, DKA_EXT), length_of(object, DKA_EXT), ext, DKA_NAME_MAX);
        const int32_t type = obj_type_of_wext(ext);
        flagged = type >= 0 && obj_type_forbids_name(type, name, length);
    }
    dka_derive_obj_type(object, length, flagged ? 1 : 0);
    // A forced type overrides the derived one, but the derivation has already run and may have
    // moved a directory's name back.
    if (forced_type != DKA_TYPE_UNKNOWN)
        object->obj_type = forced_type;
    // An unreachable object is never made a directory. Otherwise mode 1 makes it one outright,
    // mode -1 does so if the location kind answers 12, and other modes leave the type as it is.
    if (dka_is_reachable(object) == 1 &&
        (folder_mode == 1 || (folder_mode == -1 && dkaloc_call_F(object, DkaIsFolder) == 12)))
        return dka_put_obj_type(object, DKA_TYPE_DIR);
    return DKA_OK;
}
