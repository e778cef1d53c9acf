// The path arithmetic, pattern matching and list filling of the file and
// folder selection dialogs.
#include "ui/dialogs/dlg_fsel_lists.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "coretools/files/dka.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dkafs.h"
#include "coretools/services/ct_mbconv.h"
#include "ui/loop/loop_api.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Attribute and operation numbers for the ui_* calls. Those calls take a loose argument list, so
// each number has to be followed by values of the kind it expects; FSEL_ATTR_NAMES, for instance,
// is followed by a count and then an array.
enum : int32_t {
    FSEL_ATTR_BITMAP = 1,
    FSEL_ATTR_LABEL = 2,
    FSEL_ATTR_SELECTION_POLICY = 10,
    FSEL_ATTR_RELATIVE_PLACEMENT = 24,
    FSEL_ATTR_ITEM_VISIBLE = 33,
    FSEL_ATTR_NAMES = 67,
    FSEL_ATTR_LABELS = 68,
    FSEL_ATTR_SELECTED_NAMES = 72,
    FSEL_ATTR_REDRAW = 137,
    FSEL_ATTR_MIXED_VALUE = 177,
    FSEL_ATTR_STRING = 250,
    FSEL_OP_INSERT_ITEMS_BY_INDEX = 2300,
    FSEL_OP_ITEM_MODIFY = 2201,
};

enum : int32_t {
    FSEL_SINGLE_SELECT = 1,
    FSEL_BROWSE_SELECT = 2,
};

// The trailing blank separates token and name in the label. _ui_fsel_fill_dirs searches the
// finished labels for kFslCurrentToken, so a token that began with the same text would be taken
// for the current folder.
constexpr const char16_t* kFslOpenToken = u"<open> ";
constexpr const char16_t* kFslCurrentToken = u"<current> ";
constexpr const char16_t* kFslClosedToken = u"<closed> ";

// Copies text into a path buffer; false when it does not fit.
bool fsl_copy_path(char* out, const char* text)
{
    const size_t length = std::strlen(text);
    // A text of exactly UI_FSEL_PATH_MAX bytes is refused too, because the terminator needs a
    // place. On refusal out keeps what it held, which lets callers fall back to another text.
    if (length >= static_cast<size_t>(UI_FSEL_PATH_MAX))
        return false;
    std::memcpy(out, text, length + 1);
    return true;
}

// The separator of a directory part: network names and drive paths
// written with backslashes keep them, host paths use "/".
char fsl_separator_of(const char* path)
{
    // The first character decides for the whole path, so a mixed path such as "/a\b" counts as a
    // host path.
    return path[0] == '\\' ? '\\' : '/';
}

bool fsl_is_separator(char c)
{
    return c == '/' || c == '\\';
}

// The root folder's directory part for a drive part.
const char* fsl_root_of(const char* drive)
{
    // Agrees with fsl_separator_of: the root given here for a drive yields the backslash when its
    // separator is asked for.
    return drive[0] != 0 ? "\\" : "/";
}

// A text shorter than the prefix is safely refused: its terminator differs from the prefix
// character at that place, and the loop ends before reading further.
bool fsl_starts_with_nocase(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix) {
        // std::tolower is defined for unsigned char values and EOF, so bytes above 127 must be
        // cast before the call where char is signed.
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

void fsl_lower_in_place(char* text)
{
    for (; *text != 0; ++text)
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

// The folder holding the last name of X, with its final separator; the
// root when nothing is left.
void fsl_parent_of(const char* drive, const char* path, char* out)
{
    size_t end = std::strlen(path);
    // A final separator belongs to the last name and is dropped first; otherwise "/usr/lib/" would
    // be its own parent. The loop then walks back to the previous separator and leaves "/usr/".
    // The test for end > 1 keeps the root "/" whole, so the root's parent is the root.
    if (end > 1 && fsl_is_separator(path[end - 1]))
        --end;
    while (end > 0 && !fsl_is_separator(path[end - 1]))
        --end;
    if (end == 0) {
        (void)fsl_copy_path(out, fsl_root_of(drive));
        return;
    }
    std::memcpy(out, path, end);
    out[end] = 0;
}

// X of a folder object: the whole path part with a final separator; of a
// file object: the folder part of it.
void fsl_folder_part(dka* directory, const char* drive, char* out)
{
    char path[UI_FSEL_PATH_MAX];
    _ui_fsel_path_part(directory, path);
    // An object that is not a directory, which includes one that does not exist if dka_is_dir
    // denies it, yields the folder in front of its last name.
    if (!dka_is_dir(directory)) {
        fsl_parent_of(drive, path, out);
        return;
    }
    const size_t length = std::strlen(path);
    // The separator is added when there is room for it and the terminator; a path that fills the
    // buffer stays without one. Its style follows the path's own first character.
    if (length > 0 && !fsl_is_separator(path[length - 1]) && length + 1 < static_cast<size_t>(UI_FSEL_PATH_MAX)) {
        path[length] = fsl_separator_of(path);
        path[length + 1] = 0;
    }
    (void)fsl_copy_path(out, path);
}

// Returns a new wide text which the caller releases with freemem, or null when memory runs out. A
// text that cannot be converted becomes an empty one, so null means lack of memory alone. The
// buffer has one unit for each byte of the source and one for the terminator.
char16_t* fsl_widen(const char* text)
{
    auto* wide = static_cast<char16_t*>(getmem((std::strlen(text) + 1) * sizeof(char16_t)));
    if (wide != nullptr && ct_strtows(wide, text) == nullptr)
        wide[0] = 0;
    return wide;
}

char* fsl_copy_text(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(getmem(length));
    if (copy != nullptr)
        std::memcpy(copy, text, length);
    return copy;
}

// label = indent blanks, the token and the name, as one wide text.
char16_t* fsl_make_label(int32_t indent, const char16_t* token, const char* name)
{
    char16_t* wide_name = fsl_widen(name);
    if (wide_name == nullptr)
        return nullptr;
    size_t token_length = 0;
    while (token[token_length] != 0)
        ++token_length;
    size_t name_length = 0;
    while (wide_name[name_length] != 0)
        ++name_length;
    // Indent 2, the token "<open> " and the name "usr" need 2 + 7 + 3 + 1 = 13 units, the last one
    // for the terminator.
    const size_t total = static_cast<size_t>(indent) + token_length + name_length + 1;
    auto* label = static_cast<char16_t*>(getmem(total * sizeof(char16_t)));
    if (label != nullptr) {
        char16_t* cursor = label;
        for (int32_t i = 0; i < indent; ++i)
            *cursor++ = u' ';
        std::memcpy(cursor, token, token_length * sizeof(char16_t));
        cursor += token_length;
        // The extra unit copies the terminator of wide_name, which ends the label.
        std::memcpy(cursor, wide_name, (name_length + 1) * sizeof(char16_t));
    }
    freemem(wide_name);
    return label;
}

// Orders by lower-case code units, not by the rules of a language. "Makefile" and "makefile"
// compare equal, so _ui_fsel_insert_item places the later one in front of the earlier.
int fsl_compare_nocase(const char16_t* a, const char16_t* b)
{
    for (;; ++a, ++b) {
        const wint_t x = std::towlower(static_cast<wint_t>(*a));
        const wint_t y = std::towlower(static_cast<wint_t>(*b));
        if (x != y)
            return x < y ? -1 : 1;
        // Both characters are equal here up to case, so the end of a is also the end of b.
        if (*a == 0)
            return 0;
    }
}

// Makes room for at least wanted items in both arrays. Capacity starts at 16 and doubles: a
// seventeenth item raises it to 32. False means that memory ran out, and the items already held
// remain in place.
bool fsl_reserve(UiFselItems* items, int32_t wanted)
{
    if (wanted <= items->capacity)
        return true;
    int32_t capacity = items->capacity > 0 ? items->capacity : 16;
    while (capacity < wanted)
        capacity *= 2;
    auto* names = static_cast<char**>(relocmem(items->names, static_cast<size_t>(capacity) * sizeof(char*)));
    if (names == nullptr)
        return false;
    // Stored before the labels are requested: if that second request fails, items already refers
    // to the relocated array, and the old capacity is still true for both.
    items->names = names;
    auto* labels =
        static_cast<char16_t**>(relocmem(items->labels, static_cast<size_t>(capacity) * sizeof(char16_t*)));
    if (labels == nullptr)
        return false;
    items->labels = labels;
    items->capacity = capacity;
    return true;
}

} // namespace

// Takes over name and label in every case: they end up in items or are freed, so callers can pass
// fresh allocations without testing them for null. The labels from first to the end must already
// be in order; items before first are not looked at. Returns 0, or -1 when memory ran out.
int _ui_fsel_insert_item(UiFselItems* items, int32_t first, char* name, char16_t* label)
{
    if (name == nullptr || label == nullptr || !fsl_reserve(items, items->count + 1)) {
        freemem(name);
        freemem(label);
        return -1;
    }
    int32_t low = first;
    int32_t high = items->count;
    // Finds the first label in the range that is not less than the new one. With b, d, f and a new
    // d, the range 0..3 shrinks to 0..1 and then to 1..1, so the new item goes to place 1, in
    // front of its equal.
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (fsl_compare_nocase(label, items->labels[middle]) <= 0)
            high = middle;
        else
            low = middle + 1;
    }
    const auto later = static_cast<size_t>(items->count - low);
    // Names and labels move together, because the same index in both arrays describes one item.
    // The ranges overlap, hence memmove.
    std::memmove(items->names + low + 1, items->names + low, later * sizeof(char*));
    std::memmove(items->labels + low + 1, items->labels + low, later * sizeof(char16_t*));
    items->names[low] = name;
    items->labels[low] = label;
    ++items->count;
    return 0;
}

namespace {

int fsl_append(UiFselItems* items, char* name, char16_t* label)
{
    // Starting the search at the end leaves it an empty range, so the item goes last without
    // regard to order. The path items depend on this to stay in sequence from the root down.
    return _ui_fsel_insert_item(items, items->count, name, label);
}

// A file object parsed from D + X, or null.
dka* fsl_parse_folder(const char* drive, const char* path)
{
    char text[UI_FSEL_PATH_MAX];
    // snprintf returns the length the whole text would have had, so this rejects a path that was
    // cut short instead of parsing a different folder.
    if (std::snprintf(text, sizeof text, "%s%s", drive, path) >= UI_FSEL_PATH_MAX)
        return nullptr;
    dka* object = nullptr;
    if (dka_alloc_qor_file(&object) != DKA_OK)
        return nullptr;
    // The object was allocated before parsing, so a failed parse must release it here. On success
    // the caller releases it with dka_free_qor_file.
    if (dka_parse_to_qor_file(object, text) != DKA_OK) {
        (void)dka_free_qor_file(&object);
        return nullptr;
    }
    return object;
}

// The entries of the folder D + X of one kind (DKA_LIST_FILES or
// DKA_LIST_DIRS), owned by the caller (dka_free_array); the count, 0 when
// the folder cannot be listed.
int32_t fsl_scan(const char* drive, const char* path, int32_t kind, dka*** entries)
{
    *entries = nullptr;
    dka* folder = fsl_parse_folder(drive, path);
    if (folder == nullptr)
        return 0;
    int32_t count = 0;
    if (dka_scandir_filtered(folder, kind | DKA_LIST_CALLER_OWNS, nullptr, &count, entries, 0) != DKA_OK) {
        // A failed listing may have left something in entries; it is released so that a count of 0
        // goes with nothing for the caller to use.
        dka_free_array(entries);
        count = 0;
    }
    (void)dka_free_qor_file(&folder);
    return count;
}

// Does without the parts that separators end: compares X with a parsed
// path part, either of them with or without its final separator.
bool fsl_same_folder(const char* a, const char* b)
{
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    // "/usr/" and "/usr" both shrink to length 4 and are equal, while the root keeps its single
    // separator. The names themselves are compared with regard to case.
    if (la > 1 && fsl_is_separator(a[la - 1]))
        --la;
    if (lb > 1 && fsl_is_separator(b[lb - 1]))
        --lb;
    return la == lb && std::strncmp(a, b, la) == 0;
}

// Appends one folder of the path to the list. Returns 0 when it was added, 1 when it was skipped
// because it could not be parsed or named, and -1 when memory ran out. The item's name is the full
// name, which identifies the folder; the label shows just its last name.
int fsl_add_path_item(UiFselItems* items, const char* drive, const char* path, const char* current, int32_t indent)
{
    dka* object = fsl_parse_folder(drive, path);
    if (object == nullptr)
        return 1; // skipped: the indent does not grow
    char part[UI_FSEL_PATH_MAX];
    char name[UI_FSEL_PATH_MAX];
    char full[DKA_LONG_NAME_MAX];
    _ui_fsel_path_part(object, part);
    // The root has no last name to show, so its label is the drive with the separator, such as
    // "c:\", or "/" when there is no drive.
    if (_ui_fsel_is_root(object))
        (void)std::snprintf(name, sizeof name, "%s%c", drive, fsl_separator_of(part));
    else
        _ui_fsel_last_name(object, name);
    const bool got_full = dka_get_full_name_str_long(object, full) == DKA_OK;
    (void)dka_free_qor_file(&object);
    if (!got_full)
        return 1;
    const char16_t* token = fsl_same_folder(part, current) ? kFslCurrentToken : kFslOpenToken;
    return fsl_append(items, fsl_copy_text(full), fsl_make_label(indent, token, name));
}

} // namespace

// ---- Paths -----------------------------------------------------------------------------

int _ui_fsel_set_dir(dka* directory, const char* drive, const char* path)
{
    char text[UI_FSEL_PATH_MAX];
    // A text that does not fit is refused before parsing, so directory is not touched in that
    // case.
    if (std::snprintf(text, sizeof text, "%s%s", drive, path) >= UI_FSEL_PATH_MAX)
        return -1;
    return dka_parse_to_qor_file(directory, text) == DKA_OK ? 0 : -1;
}

// Writes the drive of an object to out, which must hold UI_FSEL_PATH_MAX bytes. With a host the
// result is host and device joined; with a device alone, "c" becomes "c:"; with neither, or when a
// part cannot be read or does not fit, it is empty, which the other methods take to mean a host
// path.
void _ui_fsel_drive_part(dka* object, char* out)
{
    out[0] = 0;
    char host[DKA_LONG_NAME_MAX];
    char device[DKA_LONG_NAME_MAX];
    if (dka_get_host_str(object, host) != DKA_OK || dka_get_device_str(object, device) != DKA_OK)
        return;
    int written = 0;
    if (host[0] != 0)
        written = std::snprintf(out, UI_FSEL_PATH_MAX, "%s%s", host, device);
    else if (device[0] != 0)
        written = std::snprintf(out, UI_FSEL_PATH_MAX, "%s:", device);
    if (written < 0 || written >= UI_FSEL_PATH_MAX) {
        out[0] = 0;
        return;
    }
    for (char* c = out; *c != 0; ++c) {
        if (*c == '/')
            *c = '\\';
    }
}

// Cuts the drive part off the full name: "C:\tmp" with the drive "C:" gives "\tmp". The prefix is
// compared without regard to case. When the full name cannot be read, nothing follows the drive or
// the rest is too long, out receives the root, so it is not left empty.
void _ui_fsel_path_part(dka* object, char* out)
{
    char drive[UI_FSEL_PATH_MAX];
    _ui_fsel_drive_part(object, drive);
    char full[DKA_LONG_NAME_MAX];
    if (dka_get_full_name_str_long(object, full) != DKA_OK)
        full[0] = 0;
    const char* rest = full;
    if (drive[0] != 0 && fsl_starts_with_nocase(full, drive))
        rest += std::strlen(drive);
    if (rest[0] == 0 || !fsl_copy_path(out, rest))
        (void)fsl_copy_path(out, fsl_root_of(drive));
}

void _ui_fsel_last_name(dka* object, char* out)
{
    char path[UI_FSEL_PATH_MAX];
    _ui_fsel_path_part(object, path);
    size_t end = std::strlen(path);
    // For "/usr/lib/" this drops the final separator, and the loop below walks from 8 back to 5,
    // leaving "lib". The root has length 1 and keeps its separator, which _ui_fsel_is_root relies
    // on.
    if (end > 1 && fsl_is_separator(path[end - 1]))
        path[--end] = 0;
    size_t start = end;
    while (start > 0 && !fsl_is_separator(path[start - 1]))
        --start;
    // A part without separator, or the root, is its own name.
    if (start == 0 || end == 1)
        start = 0;
    (void)fsl_copy_path(out, path + start);
}

int _ui_fsel_is_root(dka* object)
{
    char name[UI_FSEL_PATH_MAX];
    _ui_fsel_last_name(object, name);
    // Other names start behind a separator and so cannot consist of one; a single separator
    // identifies the root.
    return fsl_is_separator(name[0]) && name[1] == 0 ? 1 : 0;
}

// Turns directory into one that dka_access accepts, if it can, and splits it into drive and path.
// It tries the object as given, then its parent, then the current directory and at last "/"; -1
// means that not even "/" could be set. Both output buffers need UI_FSEL_PATH_MAX bytes.
int _ui_fsel_normalize_dir(dka* directory, char* drive, char* path)
{
    _ui_fsel_drive_part(directory, drive);
    fsl_lower_in_place(drive);
    if (!dka_access(directory, 0)) {
        char part[UI_FSEL_PATH_MAX];
        char parent[UI_FSEL_PATH_MAX];
        _ui_fsel_path_part(directory, part);
        fsl_parent_of(drive, part, parent);
        (void)_ui_fsel_set_dir(directory, drive, parent);
    }
    // Asked again because directory may now be the parent; if that is accepted, the current
    // directory is not consulted.
    if (!dka_access(directory, 0)) {
        dka* current = dka_get_cur_dir();
        if (current == nullptr || dka_copy(current, directory) != DKA_OK) {
            if (_ui_fsel_set_dir(directory, "", "/") != 0)
                return -1;
        }
    }
    // The steps above may have changed directory, so the drive is read anew. It is put in lower
    // case to equal the names made by _ui_fsel_list_drives, which _ui_fsel_show_drive compares
    // exactly.
    _ui_fsel_drive_part(directory, drive);
    fsl_lower_in_place(drive);
    fsl_folder_part(directory, drive, path);
    return 0;
}

// ---- Drives ------------------------------------------------------------------------------

namespace {

// These have the same numbering as the results of the Win32 call GetDriveType.
enum : int32_t {
    FSEL_DRIVE_REMOVABLE = 2,
    FSEL_DRIVE_FIXED = 3,
    FSEL_DRIVE_REMOTE = 4,
    FSEL_DRIVE_CDROM = 5,
    FSEL_DRIVE_RAMDISK = 6,
};

const char* fsl_removable_image(int32_t media_type)
{
    switch (media_type) {
    case 2: case 3: case 5: case 14: case 17: case 18:
        return "UI floppy device image";
    case 1: case 6: case 7: case 8: case 9: case 10: case 15: case 16: case 19: case 22:
        return "UI floppy 5.25 device image";
    // Numbers in neither list, such as 4 or 11, receive the general removable image.
    default:
        return "UI removable device image";
    }
}

} // namespace

// Gives the image name and label for one drive of the form "c:". The label lies in a static buffer
// that the next call overwrites, so a caller must copy or use it first. An empty label means that
// there is no entry to show, because info is null or drive has another form.
void _ui_fsel_drive_entry(const char* drive, const DkaDriveInfo* info, const char** image, const char16_t** label)
{
    static char16_t s_label[UI_FSEL_PATH_MAX];
    s_label[0] = 0;
    *image = "";
    *label = s_label;
    // The order of the tests matters: each character is read after the one before it proved not to
    // be the terminator, so short names are not read past their end.
    if (info == nullptr || drive[0] == 0 || drive[1] != ':' || drive[2] != 0)
        return;
    char description[UI_FSEL_PATH_MAX] = "";
    switch (info->drive_type) {
    case FSEL_DRIVE_REMOVABLE:
        *image = fsl_removable_image(info->media_type);
        break;
    case FSEL_DRIVE_FIXED:
        *image = "UI fixed device image";
        (void)std::snprintf(description, sizeof description, "%s", info->label);
        break;
    case FSEL_DRIVE_REMOTE:
        *image = "UI remote device image";
        if (info->server[0] != 0 && info->share[0] != 0)
            (void)std::snprintf(description, sizeof description, "\\\\%s\\%s", info->server, info->share);
        break;
    case FSEL_DRIVE_CDROM:
        *image = "UI cdrom device image";
        break;
    case FSEL_DRIVE_RAMDISK:
        *image = "UI memory device image";
        break;
    default:
        break;
    }
    // The label is the letter in lower case, a colon, a blank and the description: a fixed drive C
    // labelled "Data" becomes "c: Data". Without a description the blank remains, so the text is
    // still not empty.
    char text[UI_FSEL_PATH_MAX];
    (void)std::snprintf(text, sizeof text, "%c%s %s", std::tolower(static_cast<unsigned char>(drive[0])), ":",
                        description);
    if (ct_strtows(s_label, text) == nullptr)
        s_label[0] = 0;
}

// Fills three parallel arrays, one entry per drive, and returns their count. The caller releases
// them with _ui_fsel_free_drives. When there are no drives or memory runs out, the result is 0 and
// all three pointers are null.
int32_t _ui_fsel_list_drives(char*** names, char*** images, char16_t*** labels)
{
    *names = nullptr;
    *images = nullptr;
    *labels = nullptr;
    DkaDriveInfo* records = nullptr;
    const int32_t count = win32_list_drives(&records);
    if (count <= 0) {
        xar_free(&records);
        return 0;
    }
    *names = static_cast<char**>(getmem(static_cast<size_t>(count) * sizeof(char*)));
    *images = static_cast<char**>(getmem(static_cast<size_t>(count) * sizeof(char*)));
    *labels = static_cast<char16_t**>(getmem(static_cast<size_t>(count) * sizeof(char16_t*)));
    bool failed = *names == nullptr || *images == nullptr || *labels == nullptr;
    int32_t made = 0;
    for (; !failed && made < count; ++made) {
        const char name[3] = {static_cast<char>(std::tolower(static_cast<unsigned char>(records[made].letter))), ':',
                              0};
        const char* image = nullptr;
        const char16_t* label = nullptr;
        _ui_fsel_drive_entry(name, &records[made], &image, &label);
        size_t length = 0;
        while (label[length] != 0)
            ++length;
        (*names)[made] = fsl_copy_text(name);
        (*images)[made] = fsl_copy_text(image);
        (*labels)[made] = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
        // All three pointers of the entry are set before this test. The loop still advances made
        // after a failure, so the clean-up below also covers the incomplete entry, whose missing
        // texts are null.
        failed = (*names)[made] == nullptr || (*images)[made] == nullptr || (*labels)[made] == nullptr;
        if (!failed)
            std::memcpy((*labels)[made], label, (length + 1) * sizeof(char16_t));
    }
    xar_free(&records);
    if (failed) {
        _ui_fsel_free_drives(made, *names, *images, *labels);
        *names = nullptr;
        *images = nullptr;
        *labels = nullptr;
        return 0;
    }
    return count;
}

void _ui_fsel_free_drives(int32_t count, char** names, char** images, char16_t** labels)
{
    for (int32_t i = 0; i < count; ++i) {
        if (names != nullptr)
            freemem(names[i]);
        if (images != nullptr)
            freemem(images[i]);
        if (labels != nullptr)
            freemem(labels[i]);
    }
    freemem(names);
    freemem(images);
    freemem(labels);
}

// ---- Patterns ----------------------------------------------------------------------------

int32_t _ui_fsel_split_patterns(const char* list, char*** patterns)
{
    *patterns = nullptr;
    if (list == nullptr)
        return 0;
    char* copy = fsl_copy_text(list);
    if (copy == nullptr)
        return 0;
    // Commas, tabs and newlines become blanks, so the two passes below have one separator to look
    // for. "*.c, *.h" turns into "*.c  *.h" and gives two patterns; the double blank adds no empty
    // one.
    for (char* c = copy; *c != 0; ++c) {
        if (*c == ',' || *c == '\t' || *c == '\n')
            *c = ' ';
    }
    int32_t count = 0;
    for (const char* c = copy; *c != 0;) {
        while (*c == ' ')
            ++c;
        if (*c == 0)
            break;
        ++count;
        while (*c != 0 && *c != ' ')
            ++c;
    }
    if (count > 0)
        *patterns = static_cast<char**>(getmem(static_cast<size_t>(count) * sizeof(char*)));
    int32_t taken = 0;
    for (char* c = copy; *patterns != nullptr && *c != 0;) {
        while (*c == ' ')
            ++c;
        if (*c == 0)
            break;
        char* word = c;
        while (*c != 0 && *c != ' ')
            ++c;
        // The word is ended in place for copying, and the character behind it is put back
        // afterwards. Without that, the loop would meet the terminator and stop after the first
        // pattern.
        const char kept = *c;
        *c = 0;
        (*patterns)[taken] = fsl_copy_text(word);
        if ((*patterns)[taken] == nullptr)
            break;
        ++taken;
        *c = kept;
    }
    freemem(copy);
    // Reached when the array or one of the words could not be allocated. The words copied so far
    // are released and the result is 0, the same as for a list without patterns.
    if (taken < count) {
        _ui_fsel_free_patterns(*patterns, taken);
        *patterns = nullptr;
        return 0;
    }
    return count;
}

void _ui_fsel_free_patterns(char** patterns, int32_t count)
{
    if (patterns == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        freemem(patterns[i]);
    freemem(patterns);
}

// Returns 1 when the whole name fits the pattern, with "*" for any run of characters and "?" for
// one. A case_flag other than 0 demands equal case. Both texts must end in a zero.
int _ui_fsel_wild_match(const char16_t* name, const char16_t* pattern, int32_t case_flag)
{
    const auto same = [case_flag](char16_t a, char16_t b) {
        if (case_flag != 0)
            return a == b;
        return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
    };
    while (*name != 0 && *pattern != 0) {
        if (*pattern == u'*') {
            // A run of "*" and "?" is taken as a single star, so what follows is an ordinary
            // character or the end of the pattern.
            while (*pattern == u'*' || *pattern == u'?')
                ++pattern;
            for (; *name != 0; ++name) {
                // Each place where the next pattern character fits is tried as the end of the
                // star's run. For "a.b.c" and "*.c" the first dot fails, as "b" is not "c", and
                // the second succeeds.
                if (same(*name, *pattern) && _ui_fsel_wild_match(name, pattern, case_flag) != 0)
                    return 1;
            }
            // After a final star no character equals the terminator, so the loop runs through the
            // name and the match holds. With pattern left over, no place has fitted.
            return *pattern == 0 ? 1 : 0;
        }
        if (*pattern != u'?' && !same(*name, *pattern))
            return 0;
        ++name;
        ++pattern;
    }
    if (*name != 0)
        return 0;
    while (*pattern == u'*' || *pattern == u'?')
        ++pattern;
    return *pattern == 0 ? 1 : 0;
}

// Stops at the first pattern that fits. No patterns, or no memory for the wide name, count as no
// match; a pattern that cannot be widened for lack of memory is passed over.
int _ui_fsel_match_any(const char* name, int32_t count, char* const* patterns, int32_t case_flag)
{
    char16_t* wide_name = fsl_widen(name);
    if (wide_name == nullptr)
        return 0;
    int matched = 0;
    for (int32_t i = 0; i < count && matched == 0; ++i) {
        char16_t* wide_pattern = fsl_widen(patterns[i]);
        if (wide_pattern != nullptr)
            matched = _ui_fsel_wild_match(wide_name, wide_pattern, case_flag);
        freemem(wide_pattern);
    }
    freemem(wide_name);
    return matched;
}

// ---- Items ---------------------------------------------------------------------------------

int _ui_fsel_dir_items(const char* drive, const char* path, int32_t subfolders, UiFselItems* items)
{
    const char separator = fsl_separator_of(path);
    const size_t length = std::strlen(path);
    char prefix[UI_FSEL_PATH_MAX];
    int32_t indent = 0;
    for (size_t i = 0; i < length; ++i) {
        // The last name may come without a separator, and its final character then ends a prefix
        // as a separator would; "/usr/lib" gives the same three items as "/usr/lib/".
        const bool last_without_separator = i + 1 == length && path[i] != separator;
        if (path[i] != separator && !last_without_separator)
            continue;
        const size_t end = i + 1;
        std::memcpy(prefix, path, end);
        prefix[end] = 0;
        if (last_without_separator) {
            if (end + 1 >= sizeof prefix)
                break;
            prefix[end] = separator;
            prefix[end + 1] = 0;
        }
        const int added = fsl_add_path_item(items, drive, prefix, path, indent);
        if (added < 0)
            return -1;
        if (added == 0)
            ++indent;
    }
    if (subfolders == 0)
        return 0;
    dka** entries = nullptr;
    const int32_t count = fsl_scan(drive, path, DKA_LIST_DIRS, &entries);
    // Taken after the path items were added, so that sorting is confined to the subfolders and the
    // path items stay in front in their own order.
    const int32_t first = items->count;
    int result = 0;
    for (int32_t i = 0; i < count && result == 0; ++i) {
        char full[DKA_LONG_NAME_MAX];
        char name[UI_FSEL_PATH_MAX];
        if (dka_get_full_name_str_long(entries[i], full) != DKA_OK)
            continue;
        _ui_fsel_last_name(entries[i], name);
        // The subfolders share their parent, so their labels order them
        // as their full names do.
        result = _ui_fsel_insert_item(items, first, fsl_copy_text(full), fsl_make_label(indent, kFslClosedToken, name));
    }
    dka_free_array(&entries);
    return result;
}

int _ui_fsel_file_items(const char* drive, const char* path, const char* patterns, UiFselItems* items)
{
    char** split = nullptr;
    const int32_t pattern_count = _ui_fsel_split_patterns(patterns, &split);
    char16_t** wide_patterns = nullptr;
    if (pattern_count > 0)
        wide_patterns = static_cast<char16_t**>(getmem(static_cast<size_t>(pattern_count) * sizeof(char16_t*)));
    int result = pattern_count > 0 && wide_patterns == nullptr ? -1 : 0;
    for (int32_t i = 0; i < pattern_count && result == 0; ++i) {
        wide_patterns[i] = fsl_widen(split[i]);
        if (wide_patterns[i] == nullptr)
            result = -1;
    }
    dka** entries = nullptr;
    // Without any pattern the folder is not read and the list stays empty; showing all files takes
    // a pattern such as "*".
    const int32_t count = result == 0 && pattern_count > 0 ? fsl_scan(drive, path, DKA_LIST_FILES, &entries) : 0;
    for (int32_t i = 0; i < count && result == 0; ++i) {
        char name[UI_FSEL_PATH_MAX];
        _ui_fsel_last_name(entries[i], name);
        char16_t* label = fsl_widen(name);
        if (label == nullptr) {
            result = -1;
            break;
        }
        bool matched = false;
        // Flag 0 ignores case, so "*.TXT" also finds "a.txt". One fitting pattern is enough, which
        // keeps a file from being listed twice.
        for (int32_t p = 0; p < pattern_count && !matched; ++p)
            matched = _ui_fsel_wild_match(label, wide_patterns[p], 0) != 0;
        // On a match the label passes to items, even if the insertion fails; otherwise it is still
        // owned here and must be freed. The item's name is the bare file name, not the full name
        // used for folders.
        if (matched)
            result = _ui_fsel_insert_item(items, 0, fsl_copy_text(name), label);
        else
            freemem(label);
    }
    dka_free_array(&entries);
    for (int32_t i = 0; wide_patterns != nullptr && i < pattern_count; ++i)
        freemem(wide_patterns[i]);
    freemem(wide_patterns);
    _ui_fsel_free_patterns(split, pattern_count);
    return result;
}

void _ui_fsel_free_items(UiFselItems* items)
{
    for (int32_t i = 0; i < items->count; ++i) {
        freemem(items->names[i]);
        freemem(items->labels[i]);
    }
    freemem(items->names);
    freemem(items->labels);
    *items = UiFselItems{};
}

// ---- The dialog's lists ------------------------------------------------------------------

void _ui_fsel_fill_dirs(const char* device, const char* drive, const char* path, int32_t subfolders)
{
    UiFselItems items{};
    (void)_ui_fsel_dir_items(drive, path, subfolders, &items);
    if (items.count == 0) {
        (void)ui_modify(device, "dirs", FSEL_ATTR_NAMES, 0, static_cast<const char* const*>(nullptr),
                        FSEL_ATTR_LABELS, 0, static_cast<const char16_t* const*>(nullptr));
        return;
    }
    (void)ui_modify(device, "dirs", FSEL_ATTR_NAMES, items.count, items.names, FSEL_ATTR_LABELS, items.count,
                    items.labels);
    // The current folder's item is the last of the path items: the one
    // whose label carries the current token.
    const char* current = nullptr;
    for (int32_t i = 0; i < items.count; ++i) {
        const char16_t* label = items.labels[i];
        // The indent is skipped before the token is compared. A subfolder's "<closed> " parts from
        // "<current> " at its third character, so it cannot be taken for the current folder.
        while (*label == u' ')
            ++label;
        const char16_t* token = kFslCurrentToken;
        while (*token != 0 && *label == *token) {
            ++label;
            ++token;
        }
        if (*token == 0)
            current = items.names[i];
    }
    // The pointer belongs to items, so scrolling to the folder and selecting it must come before
    // the items are freed.
    if (current != nullptr) {
        const char* const selected[] = {current};
        (void)ui_modify(device, "dirs", FSEL_ATTR_ITEM_VISIBLE, current, FSEL_ATTR_SELECTED_NAMES, 1, selected);
    }
    _ui_fsel_free_items(&items);
}

void _ui_fsel_fill_files(const char* device, const char* drive, const char* path, const char* patterns)
{
    (void)ui_modify(device, "files", FSEL_ATTR_NAMES, 0, static_cast<const char* const*>(nullptr),
                    FSEL_ATTR_LABELS, 0, static_cast<const char16_t* const*>(nullptr));
    UiFselItems items{};
    (void)_ui_fsel_file_items(drive, path, patterns, &items);
    if (items.count > 0)
        (void)ui_modify(device, "files", FSEL_ATTR_NAMES, items.count, items.names, FSEL_ATTR_LABELS, items.count,
                        items.labels);
    _ui_fsel_free_items(&items);
    // Filling the list may have changed its selection, so the name field is brought in line with
    // it here as well.
    _ui_fsel_file_selected(device);
}

void _ui_fsel_file_selected(const char* device)
{
    int32_t count = 0;
    char** selected = nullptr;
    if (ui_inquire(device, "files", FSEL_ATTR_SELECTED_NAMES, &count, &selected) != 0)
        return;
    // The name field follows the selection when exactly one file is selected; with none or several
    // it keeps its text.
    if (count == 1) {
        (void)ui_modify(device, "name", FSEL_ATTR_STRING, selected[0]);
        int32_t policy = 0;
        // The first single selection moves the list to the browse policy. Once that is set, later
        // calls skip the whole step.
        if (ui_inquire(device, "files", FSEL_ATTR_SELECTION_POLICY, &policy) == 0 && policy != FSEL_BROWSE_SELECT) {
            char* visible = nullptr;
            int32_t name_count = 0;
            char** names = nullptr;
            (void)ui_inquire(device, "files", FSEL_ATTR_ITEM_VISIBLE, &visible);
            (void)ui_inquire(device, "files", FSEL_ATTR_NAMES, &name_count, &names);
            // Showing the last item first and then the one that was shown
            // puts that one at the top again, so the list keeps its place.
            const char* last = name_count > 0 ? names[name_count - 1] : "";
            const char* const chosen[] = {selected[0]};
            (void)ui_modify(device, "files", FSEL_ATTR_REDRAW, 0, FSEL_ATTR_SELECTION_POLICY, FSEL_BROWSE_SELECT,
                            FSEL_ATTR_ITEM_VISIBLE, last, FSEL_ATTR_ITEM_VISIBLE, visible != nullptr ? visible : "",
                            FSEL_ATTR_SELECTED_NAMES, 1, chosen, FSEL_ATTR_REDRAW, 1);
            (void)ui_free(FSEL_ATTR_ITEM_VISIBLE, visible, FSEL_ATTR_NAMES, name_count, names);
        }
    }
    (void)ui_free(FSEL_ATTR_SELECTED_NAMES, count, selected);
}

namespace {

// A listed drive's entry read again, its volume label included: what the
// list shows is replaced only by an entry that could be read.
void fsl_refresh_drive(const char* device, const char* drive)
{
    DkaDriveInfo info{};
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    const bool known = get_win32_drive_info(letter, &info, 1) == DKA_OK;
    const char* image = nullptr;
    const char16_t* label = nullptr;
    _ui_fsel_drive_entry(drive, known ? &info : nullptr, &image, &label);
    // An empty label comes from a drive that could not be read or is not of the form "c:", such as
    // a network name. The entry already on show is then left alone.
    if (label[0] == 0)
        return;
    (void)ui_do_operation(device, "drives", FSEL_OP_ITEM_MODIFY, drive, FSEL_ATTR_BITMAP, image, FSEL_ATTR_LABEL,
                          label);
}

} // namespace

// Selects drive in the drives list, adding it if it is not there. The comparison is exact, so
// drive must be in lower case as _ui_fsel_normalize_dir delivers it. An empty drive, as host paths
// have, sets the mixed value instead of selecting an entry.
void _ui_fsel_show_drive(const char* device, const char* drive)
{
    if (drive[0] == 0) {
        (void)ui_modify(device, "drives", FSEL_ATTR_MIXED_VALUE, 1);
        return;
    }
    int32_t count = 0;
    char** names = nullptr;
    (void)ui_inquire(device, "drives", FSEL_ATTR_NAMES, &count, &names);
    bool found = false;
    for (int32_t i = 0; i < count && !found; ++i)
        found = std::strcmp(names[i], drive) == 0;
    (void)ui_free(FSEL_ATTR_NAMES, count, names);
    if (found) {
        fsl_refresh_drive(device, drive);
    } else {
        // A drive that is not listed, such as a network name, is added under its own text with the
        // remote image, and the selection below then finds it.
        char16_t* label = fsl_widen(drive);
        const char* const added[] = {drive};
        // Before the first item: an insertion goes after its reference
        // unless told otherwise.
        (void)ui_do_operation(device, "drives", FSEL_OP_INSERT_ITEMS_BY_INDEX, 0, 1, added,
                              FSEL_ATTR_RELATIVE_PLACEMENT, 0, FSEL_ATTR_BITMAP, "UI remote device image",
                              FSEL_ATTR_LABEL, label != nullptr ? label : u"");
        freemem(label);
    }
    const char* const selected[] = {drive};
    (void)ui_modify(device, "drives", FSEL_ATTR_SELECTED_NAMES, 1, selected);
}
