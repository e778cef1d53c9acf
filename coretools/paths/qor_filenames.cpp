// Name-syntax and name-character tests, splits and joins of file names.
#include "coretools/paths/qor_filenames.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Every entry must stay below 128, because qor_is_name_syntax_char uses each one as an index into
// a 128-entry map. The '.', '/' and '\\' entries also steer parsing: a path with none of these
// characters is taken as a plain name and is never split.
constexpr char16_t k_syntax_chars[] = u".@;/[]\\$<>~!():";

// The index just past the last separator (0 when there is none).
int32_t name_start(const char16_t* path)
{
    int32_t start = 0;
    for (int32_t i = 0; path[i] != 0; ++i) {
        if (dka_is_separator(path[i]))
            start = i + 1;
    }
    return start;
}

// A null out means the caller does not want that part. Otherwise out needs room for count + 1
// characters and must not overlap text, since memcpy is used; callers whose buffers may overlap
// copy the source first.
void copy_n(char16_t* out, const char16_t* text, int32_t count)
{
    if (out == nullptr)
        return;
    std::memcpy(out, text, static_cast<size_t>(count) * sizeof(char16_t));
    out[count] = 0;
}

void clear(char16_t* out)
{
    if (out != nullptr)
        out[0] = 0;
}

// The first '.' in path[start + 1, end): a leading dot belongs to the
// name. -1 when there is none.
int32_t extension_dot(const char16_t* path, int32_t start, int32_t end)
{
    // The search starts one past start, so ".cfg" has no extension, and it stops at the first dot,
    // so "a.b.c" gives the extension "b.c".
    for (int32_t i = start + 1; i < end; ++i) {
        if (path[i] == u'.')
            return i;
    }
    return -1;
}

// The length of the trailing ".digits" version suffix of path (0 when none)
// and its value.
int32_t version_suffix(const char16_t* path, int32_t start, int32_t* version)
{
    int32_t length = ct_wcslen(path);
    int32_t i = length;
    while (i > start && path[i - 1] >= u'0' && path[i - 1] <= u'9')
        --i;
    // Needs at least one digit, a dot before the digits, and at least one name character before
    // that dot. "bolt.12" gives i = 5 and a suffix length of 3; ".12" and "12" are names without a
    // version.
    if (i == length || i <= start + 1 || path[i - 1] != u'.')
        return 0;
    int32_t value = 0;
    for (int32_t k = i; k < length; ++k) {
        // Tested before each further digit, so the value ends at 999999 at most and cannot
        // overflow. A longer number is no version at all and stays in the name or extension text.
        if (value > 99999)
            return 0;
        value = value * 10 + (path[k] - u'0');
    }
    *version = value;
    return length - i + 1;
}

// Splits path into its parts; the version text is the suffix's number when
// non-zero. 0, or 100 when the name part exceeds name_max.
int32_t split_path(const char16_t* path, char16_t* directory, int32_t directory_size, char16_t* base,
                   int32_t base_size, char16_t* extension, int32_t extension_size, char16_t* version,
                   int32_t version_size, const char* reporter)
{
    // For "c:/d/bolt.prt.3" start is 5, the suffix ".3" has length 2 and number 3, end is 13 and
    // dot is 9. That leaves a name of 4 characters and an extension of 13 - 9 - 1 = 3.
    int32_t start = name_start(path);
    int32_t number = 0;
    int32_t suffix = version_suffix(path, start, &number);
    int32_t end = ct_wcslen(path) - suffix;
    int32_t dot = extension_dot(path, start, end);
    int32_t name_end = dot < 0 ? end : dot;
    int32_t name_length = name_end - start;
    int32_t extension_length = dot < 0 ? 0 : end - dot - 1;
    // The sizes count the terminator, hence >=. All limits are tested before the first copy, so a
    // failure writes to none of the outputs, and they apply even to a part whose output is null.
    if (start >= directory_size || extension_length >= extension_size) {
        dbg_info_msg(reporter, "name too long");
        return 100;
    }
    if (name_length >= base_size) {
        dbg_info_msg(reporter, "name too long");
        return 100;
    }
    copy_n(directory, path, start);
    copy_n(base, path + start, name_length);
    copy_n(extension, path + name_end + (dot < 0 ? 0 : 1), extension_length);
    if (version != nullptr) {
        version[0] = 0;
        // A ".0" suffix is still cut from the name but yields an empty version text. More than 6
        // characters are required because the number can have six digits plus the terminator; a
        // smaller buffer gets the empty text even for a short number.
        if (number != 0 && version_size > 6) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", number);
            for (int32_t i = 0; text[i] != 0; ++i)
                version[i] = static_cast<char16_t>(text[i]), version[i + 1] = 0;
        }
    }
    return 0;
}

// Copies a plain name whole; 0, or 100 beyond the path limit.
int32_t copy_plain_name(const char16_t* path, char16_t* name, int32_t size, const char* reporter)
{
    int32_t length = ct_wcslen(path);
    if (length >= size) {
        dbg_info_msg(reporter, "name too long");
        return 100;
    }
    copy_n(name, path, length);
    return 0;
}

// The bounds of instance<generic> in name: '<' and a later '>' that is the
// last character. -1 when the name has no such form.
int32_t family_open_bracket(const char16_t* name, int32_t length)
{
    // Only the last character may close the form, and the first '<' opens it, so "a<b<c>>" splits
    // into "a" and "b<c>". Either part may be empty: "<b>" gives index 0.
    if (length < 2 || name[length - 1] != u'>')
        return -1;
    for (int32_t i = 0; i < length - 1; ++i) {
        if (name[i] == u'<')
            return i;
    }
    return -1;
}

// One body for the narrow and wide add_dir_delim overloads. An existing trailing '\\' or '/'
// counts as a delimiter whatever delimiter was asked for, so mixed styles do not get doubled.
template <typename Char>
int32_t append_delim(Char* text, int32_t capacity, Char delimiter, int32_t add_to_empty)
{
    if (text == nullptr)
        return 0;
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    if (length == 0 && !add_to_empty)
        return 0;
    if (length > 0 && (text[length - 1] == Char('\\') || text[length - 1] == Char('/')))
        return 0;
    // Room is needed for the delimiter and the terminator: with capacity 10, a text of 8
    // characters is extended using indexes 8 and 9, while one of 9 is left as it is.
    if (capacity != -1 && static_cast<int64_t>(length) >= capacity - 1) {
        dbg_info_msg("add_dir_delim", "max len of %d exceeded", capacity);
        return 0;
    }
    text[length] = delimiter;
    text[length + 1] = 0;
    return 1;
}

} // namespace

int32_t qor_is_name_syntax_char(char16_t c)
{
    static bool s_map[128];
    static std::once_flag s_once;
    // call_once lets several threads make the first call together; afterwards the map is only
    // read.
    std::call_once(s_once, [] {
        for (const char16_t* p = k_syntax_chars; *p != 0; ++p)
            s_map[*p] = true;
    });
    // The range test must come first, as it keeps wide characters from indexing past the map.
    return c < 128 && s_map[c] ? 1 : 0;
}

int32_t qor_name_has_syntax_chars(const char16_t* name)
{
    if (name == nullptr)
        return 0;
    for (; *name != 0; ++name) {
        if (qor_is_name_syntax_char(*name))
            return 1;
    }
    return 0;
}

// The result is an index and not a verdict: 0 can mean null, an empty name, a leading '-' or a bad
// first character. "bolt 5" gives 4, the position of the blank.
int32_t qor_name_bad_char_index(const char16_t* name, int32_t wide)
{
    if (name == nullptr || name[0] == u'-')
        return 0;
    int32_t i = 0;
    for (; name[i] != 0; ++i) {
        char16_t c = name[i];
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
            c == u'_')
            continue;
        // The case round trip of the character classes: an upper-case letter
        // passes as well as its lower-case form.
        if (wide && c > 127 && is_valid_wc_low(c, 1))
            continue;
        break;
    }
    return i;
}

int32_t qor_name_has_bad_char(const char16_t* name, int32_t wide)
{
    if (name == nullptr)
        return 0;
    // The name is good exactly when the index lands on the terminator, so an empty name passes and
    // one starting with '-' fails. Null has to be handled beforehand, because the index function
    // answers 0 for it.
    return name[qor_name_bad_char_index(name, wide)] != 0 ? 1 : 0;
}

int32_t parse_filename_buffer(const char16_t* path, char16_t* directory, char16_t* name, char16_t* extension,
                              char16_t* version)
{
    // The outputs are emptied before path is read, so path must not share a buffer with any of
    // them. In return, every failure leaves all parts empty.
    clear(directory);
    clear(name);
    clear(extension);
    clear(version);
    if (path == nullptr)
        return 100;
    // The limit differs by branch: a 100-character name without syntax characters is accepted, but
    // the same name followed by ".prt" is split and fails the 80-character limit.
    if (!qor_name_has_syntax_chars(path))
        return copy_plain_name(path, name, QOR_PATH_SIZE, "parse_filename_buffer");
    return split_path(path, directory, QOR_PATH_SIZE, name, QOR_NAME_PART_MAX + 1, extension, QOR_PATH_SIZE,
                      version, 32, "parse_filename_buffer");
}

int32_t generic_parse_filename_buffers(const char16_t* path, char16_t* directory, int32_t directory_size,
                                       char16_t* instance, int32_t instance_size, char16_t* name, int32_t name_size,
                                       char16_t* extension, int32_t extension_size, char16_t* version,
                                       int32_t version_size)
{
    clear(directory);
    clear(instance);
    clear(name);
    clear(extension);
    clear(version);
    if (path == nullptr)
        return 100;
    if (!qor_name_has_syntax_chars(path))
        return copy_plain_name(path, name, name_size, "generic_parse_filename_buffer");
    char16_t base[QOR_PATH_SIZE];
    // name_size bounds the whole instance<generic> text here, not just the generic part, because
    // the brackets are still in base at this point.
    int32_t status = split_path(path, directory, directory_size, base, name_size, extension, extension_size,
                                version, version_size, "generic_parse_filename_buffer");
    if (status != 0)
        return status;
    int32_t length = ct_wcslen(base);
    int32_t open = family_open_bracket(base, length);
    if (open >= 0 && length - open - 2 <= QOR_INSTANCE_MAX) {
        if (open >= instance_size) {
            dbg_err_crash("generic_parse_filename_buffers", "instance name too long");
            // split_path has already filled these three, so they are emptied again to match the
            // other failures; instance and name are still empty from the start.
            clear(directory);
            clear(extension);
            clear(version);
            return 100;
        }
        // For "m6<bolt>" open is 2 and length 8: the instance is the first 2 characters, and the
        // name is the 8 - 2 - 2 = 4 characters after the '<'.
        copy_n(instance, base, open);
        copy_n(name, base + open + 1, length - open - 2);
        return 0;
    }
    copy_n(name, base, length);
    return 0;
}

int32_t generic_parse_filename_buffer(const char16_t* path, char16_t* directory, char16_t* instance, char16_t* name,
                                      char16_t* extension, char16_t* version)
{
    return generic_parse_filename_buffers(path, directory, QOR_PATH_SIZE, instance, 32, name, 81, extension,
                                          QOR_PATH_SIZE, version, 32);
}

// Either output may be the buffer of name itself. A family name is therefore copied to the stack
// first, and only that form has a length limit: 520 characters or more return 100. The outputs
// carry no sizes, so the caller must make them large enough.
int32_t qor_split_instance_generic(const char16_t* name, char16_t* generic, char16_t* instance)
{
    if (name == nullptr || generic == nullptr || instance == nullptr)
        return 92;
    int32_t length = ct_wcslen(name);
    int32_t open = family_open_bracket(name, length);
    if (open < 0) {
        // name may be generic itself
        std::memmove(generic, name, (static_cast<size_t>(length) + 1) * sizeof(char16_t));
        // Emptied only after the move, so that a call with instance equal to name still delivers
        // the generic.
        instance[0] = 0;
        return 0;
    }
    char16_t copy[QOR_PATH_SIZE * 2];
    if (length >= QOR_PATH_SIZE * 2)
        return 100;
    copy_n(copy, name, length);
    copy_n(generic, copy + open + 1, length - open - 2);
    copy_n(instance, copy, open);
    return 0;
}

// Follows the same rules as the wide version, but takes its scratch copy on the heap and so has no
// length limit.
int32_t qor_split_instance_generic_str(const char* name, char* generic, char* instance)
{
    if (name == nullptr || generic == nullptr || instance == nullptr)
        return 92;
    size_t length = std::strlen(name);
    const char* open = length >= 2 && name[length - 1] == '>' ? std::strchr(name, '<') : nullptr;
    if (open == nullptr || open == name + length - 1) {
        std::memmove(generic, name, length + 1);
        instance[0] = 0;
        return 0;
    }
    size_t at = static_cast<size_t>(open - name);
    std::string copy(name, length); // the outputs may overlap the name
    size_t generic_length = length - at - 2;
    std::memcpy(generic, copy.data() + at + 1, generic_length);
    generic[generic_length] = 0;
    std::memcpy(instance, copy.data(), at);
    instance[at] = 0;
    return 0;
}

// Unlike parse_filename_buffer, this keeps the dot in the extension and knows no versions:
// "c:/d/bolt.prt.3" gives "c:/d/", "bolt" and ".prt.3".
int32_t wpath_split_dir_name_ext(const char16_t* path, char16_t* directory, char16_t* name, char16_t* extension)
{
    if (path == nullptr) {
        clear(directory);
        clear(name);
        clear(extension);
        return 0;
    }
    int32_t start = name_start(path);
    int32_t length = ct_wcslen(path);
    int32_t dot = extension_dot(path, start, length);
    int32_t name_end = dot < 0 ? length : dot;
    // Outputs may alias path: fill from the back.
    if (extension != nullptr && dot >= 0)
        std::memmove(extension, path + dot, (static_cast<size_t>(length - dot) + 1) * sizeof(char16_t));
    else
        clear(extension);
    if (name != nullptr) {
        std::memmove(name, path + start, static_cast<size_t>(name_end - start) * sizeof(char16_t));
        name[name_end - start] = 0;
    }
    // The directory goes last because its terminator lands on the first character of the name when
    // directory is path itself.
    if (directory != nullptr) {
        std::memmove(directory, path, static_cast<size_t>(start) * sizeof(char16_t));
        directory[start] = 0;
    }
    return 0;
}

int32_t qor_strip_extension(const char16_t* path, char16_t* result)
{
    if (path == nullptr || result == nullptr)
        return 1;
    int32_t length = ct_wcslen(path);
    int32_t end = length;
    // The scan begins at the first character of the name, so a leading dot counts here, in
    // contrast to extension_dot: ".cfg" becomes empty. Dots in directory names are skipped, and
    // "c:/d/bolt.prt.3" becomes "c:/d/bolt".
    for (int32_t i = name_start(path); i < length; ++i) {
        if (path[i] == u'.') {
            end = i;
            break;
        }
    }
    std::memmove(result, path, static_cast<size_t>(end) * sizeof(char16_t));
    result[end] = 0;
    return 1;
}

int32_t add_dir_delim(char* text, int32_t capacity, char delimiter, int32_t add_to_empty)
{
    return append_delim(text, capacity, delimiter, add_to_empty);
}

int32_t add_dir_delim(char16_t* text, int32_t capacity, char16_t delimiter, int32_t add_to_empty)
{
    return append_delim(text, capacity, delimiter, add_to_empty);
}

// Removes one separator per call, so "d//" without keep_root becomes "d/".
int32_t wcstr_strip_trailing_sep(char16_t* path, int32_t keep_root)
{
    if (path == nullptr)
        return 0;
    int32_t length = ct_wcslen(path);
    if (length == 0 || !dka_is_separator(path[length - 1]))
        return 0;
    if (keep_root) {
        if (length == 1)
            return 0;
        char16_t before = path[length - 2];
        // This covers "c:\" and "\\", and with them any path ending in a doubled separator, which
        // is left unchanged.
        if (before == u'/' || before == u':' || before == u'\\')
            return 0;
    }
    path[length - 1] = 0;
    return 1;
}

int32_t cstr_starts_with(const char* text, const char* prefix)
{
    if (text == nullptr || prefix == nullptr)
        return 0;
    // An empty prefix matches every non-null text, since zero characters are compared.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0 ? 1 : 0;
}

int32_t qor_join_name_parts(const char16_t* directory, const char16_t* instance, const char16_t* name,
                            const char16_t* extension, const char16_t* version, char16_t* result)
{
    if (result == nullptr)
        return 92;
    // The parts are assembled here and reach result only at the end, so any input may lie in
    // result. put stops at four path lengths, while put_char has no check: the 8 spare places
    // cover its at most five characters (separator, '<', '>' and two dots).
    char16_t text[QOR_PATH_SIZE * 4 + 8];
    int32_t used = 0;
    auto put = [&](const char16_t* part) {
        for (; part != nullptr && *part != 0 && used < QOR_PATH_SIZE * 4; ++part)
            text[used++] = *part;
    };
    auto put_char = [&](char16_t c) { text[used++] = c; };
    put(directory);
    if (used > 0 && !dka_is_separator(text[used - 1])) {
        // Host paths take '/'; a directory written with backslashes keeps them.
        bool backslash = false;
        for (int32_t i = 0; i < used; ++i)
            backslash = backslash || text[i] == u'\\';
        put_char(backslash ? u'\\' : u'/');
    }
    bool has_name = name != nullptr && name[0] != 0;
    if (instance != nullptr && instance[0] != 0) {
        put(instance);
        // Instance "m6" of "bolt" gives "m6<bolt>". An instance without a name, or equal to it, is
        // written alone.
        if (has_name && ct_wcscmp(instance, name) != 0) {
            put_char(u'<');
            put(name);
            put_char(u'>');
        }
    } else {
        put(name);
    }
    if (extension != nullptr && extension[0] != 0) {
        put_char(u'.');
        put(extension);
    }
    if (version != nullptr && version[0] != 0) {
        put_char(u'.');
        put(version);
    }
    result[0] = 0;
    // Text cut short by put is still far above this limit, so a truncated join is reported as too
    // long and never returned as a path.
    if (used >= QOR_PATH_SIZE)
        return 1;
    copy_n(result, text, used);
    return 0;
}

int32_t qor_join_instance_generic(const char16_t* instance, const char16_t* generic, char16_t* result)
{
    return qor_join_name_parts(nullptr, instance, generic, nullptr, nullptr, result);
}

int32_t qor_join_name_type(const char16_t* instance, const char16_t* generic, int32_t type, char16_t* result)
{
    // Starts out empty so that type -1 adds no extension and no dot; otherwise the join supplies
    // the '.'.
    char16_t extension[32] = {};
    if (type != -1 && obj_type_wext(type, extension))
        ct_wcs_tolower(extension, extension);
    return qor_join_name_parts(nullptr, instance, generic, extension, nullptr, result);
}
