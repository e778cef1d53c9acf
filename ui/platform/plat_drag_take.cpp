// This module implements taking the data another program drags over a
// component: the format chosen from those offered, in the order offered,
// by the kinds the component accepts, and its conversion into the drag
// data. Dropped-file names are read from the window system's handle.
#include "ui/platform/plat_drag.h"

#include <cstring>
#include <string>

#include "coretools/services/ct_strdup.h"
#include "platform/display/plat_clipboard.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Bounds the array of offered formats in _ui_dnd_take_offered_data; a format listed after the 64th
// is not considered.
constexpr int32_t MOST_FORMATS = 64;
constexpr uint32_t DROPPED_NAME_UNITS = 1024;

// The registered formats of file and link drops.
struct FileFormats {
    uint32_t url_wide = plat_register_clipboard_format_w(u"UniformResourceLocatorW");
    uint32_t url = plat_register_clipboard_format_w(u"UniformResourceLocator");
    uint32_t name_wide = plat_register_clipboard_format_w(u"FileNameW");
    uint32_t name = plat_register_clipboard_format_w(u"FileName");
};

// The static is built on the first call, so the four formats are registered once, and
// choose_format and store_block compare against the same numbers.
const FileFormats& file_formats()
{
    static const FileFormats s_formats;
    return s_formats;
}

// Copies up to the first zero or to units, whichever comes first, and drops a CR only when an LF
// follows it: "a\r\nb" becomes "a\nb", while "a\rb" stays as it is.
std::u16string without_cr_lf(const char16_t* text, size_t units)
{
    std::u16string folded;
    folded.reserve(units);
    for (size_t i = 0; i < units && text[i] != 0; ++i) {
        // The i + 1 < units test comes before the look ahead, so a CR in the last unit is kept and
        // nothing past the block is read.
        if (!(text[i] == u'\r' && i + 1 < units && text[i + 1] == u'\n'))
            folded += text[i];
    }
    return folded;
}

// The format to take: a wide link at once; other file formats noted (a
// later one replacing an earlier); while none is noted, an image or wide
// text at once, narrow text noted. 0 when nothing fits.
uint32_t choose_format(int32_t accepted, const uint32_t* offered, int32_t count)
{
    // With files and text both accepted, an offer of CF_HDROP, then CF_UNICODETEXT gives CF_HDROP,
    // but the reverse order returns the wide text at once, since no file format is noted yet.
    // CF_TEXT followed by CF_HDROP gives CF_HDROP, because the noted text is replaced.
    const FileFormats& files = file_formats();
    uint32_t noted = 0;
    bool file_noted = false;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t format = offered[i];
        if (accepted & UI_DND_FILES) {
            if (format == files.url_wide)
                return format;
            if (format == files.url || format == PLAT_CF_HDROP || format == files.name_wide ||
                format == files.name) {
                noted = format;
                file_noted = true;
                continue;
            }
        }
        // The loop goes on instead of returning the noted file format, because a wide link further
        // down the offer still wins.
        if (file_noted)
            continue;
        if ((accepted & UI_DND_IMAGE) && format == PLAT_CF_BITMAP)
            return format;
        if ((accepted & UI_DND_TEXT) && format == PLAT_CF_UNICODETEXT)
            return format;
        if ((accepted & UI_DND_TEXT) && format == PLAT_CF_TEXT)
            noted = format;
    }
    return noted;
}

// The array and the struct are locals that borrow the characters of name, so the pointers handed
// on are good only until this call returns. An empty name is refused before anything is stored.
int store_one_name(const std::string& name)
{
    if (name.empty())
        return -1;
    const char* names[] = {name.c_str()};
    const ui_dnd_files one{1, names, 0};
    return uiplat::_ui_dnd_set_data(UI_DND_FILES, &one);
}

// Converts a block of the format into the drag data: 0 when stored.
int store_block(uint32_t format, PlatHglobal block)
{
    // The block's size in bytes bounds the text reads below, so text without a terminating zero
    // ends at the end of the block.
    const size_t size = plat_global_size(block);
    const void* bytes = plat_global_lock(block);
    if (bytes == nullptr)
        return -1;
    // Starting from failure covers a format without a branch and a failed conversion alike, and
    // both still reach the unlock at the end.
    int result = -1;
    const FileFormats& files = file_formats();
    if (format == PLAT_CF_UNICODETEXT || format == files.url_wide || format == files.name_wide) {
        // The size is turned from bytes into whole units: a block of 7 bytes gives 3 units, and
        // the odd byte is left out.
        const std::u16string text = without_cr_lf(static_cast<const char16_t*>(bytes), size / sizeof(char16_t));
        if (format == PLAT_CF_UNICODETEXT) {
            result = uiplat::_ui_dnd_set_data(UI_DND_TEXT, text.c_str());
        } else {
            // The converted copy belongs to this function. It can be freed right after the call
            // because store_one_name works on its own std::string.
            char* narrow = wstostr_dup(text.c_str());
            result = narrow != nullptr ? store_one_name(narrow) : -1;
            freemem(narrow);
        }
    } else if (format == PLAT_CF_TEXT || format == files.url || format == files.name) {
        const auto* text = static_cast<const char*>(bytes);
        const std::string narrow(text, strnlen(text, size));
        if (format == PLAT_CF_TEXT) {
            char16_t* wide = strtows_dup(narrow.c_str());
            result = wide != nullptr ? uiplat::_ui_dnd_set_data(UI_DND_TEXT, wide) : -1;
            freemem(wide);
        } else {
            result = store_one_name(narrow);
        }
    } else if (format == PLAT_CF_HDROP) {
        char** names = nullptr;
        // The list is read through the block handle itself, not through the locked bytes. The
        // names and their array belong to this function and are freed below, after they have been
        // stored.
        const int32_t count = uiplat::_ui_dnd_list_dropped_files(block, &names);
        const ui_dnd_files dropped{count, names, 1};
        result = count > 0 ? uiplat::_ui_dnd_set_data(UI_DND_FILES, &dropped) : -1;
        for (int32_t i = 0; i < count; ++i)
            freemem(names[i]);
        freemem(names);
    } else if (format == PLAT_CF_BITMAP) {
        // The image comes as its PNG file.
        ui_image_info image{};
        if (_ui_img_decode_data("UI Dropped image", static_cast<const uint8_t*>(bytes), size, &image) == 0) {
            result = uiplat::_ui_dnd_set_data(UI_DND_IMAGE, &image);
            freemem(image.pixels);
        }
    }
    plat_global_unlock(block);
    // _ui_dnd_take_offered_data clears the type before the conversion, so a type other than 0 here
    // does not stem from an earlier drag.
    return result == 0 && uiplat::_ui_dnd_get_type() != 0 ? 0 : -1;
}

} // namespace

namespace uiplat {

// Records the pointer and clears the type first, so both change even when no format fits. Then it
// picks a format, fetches that one alone and converts it; the result is 0 when data was stored and
// -1 otherwise.
int _ui_dnd_take_offered_data(int32_t accepted, PlatDataObject* object, ui_point point)
{
    _ui_dnd_set_pointer_pos(point);
    (void)_ui_dnd_set_type(0);
    uint32_t offered[MOST_FORMATS];
    const int32_t count = plat_data_object_formats(object, offered, MOST_FORMATS);
    // The count is cut to the array's length, so a reported 80 formats would search 64. A count of
    // 0 leaves the loop without a choice and gives 0.
    const uint32_t format = choose_format(accepted, offered, count < MOST_FORMATS ? count : MOST_FORMATS);
    if (format == 0)
        return -1;
    PlatStgMedium medium{};
    if (plat_data_object_get_data(object, format, &medium) != PLAT_S_OK)
        return -1;
    // The kind of medium is checked before its handle is used as a memory block. The medium is
    // released after store_block has unlocked the block, whether or not the data was stored.
    const int result = medium.tymed == PLAT_TYMED_HGLOBAL && medium.hglobal != nullptr
                           ? store_block(format, medium.hglobal)
                           : -1;
    plat_release_stg_medium(&medium);
    return result;
}

int _ui_dnd_take_ole_data(db_handle component, PlatDataObject* object, ui_point point)
{
    // A component without the attribute accepts nothing: with 0 no format matches and the take
    // ends in -1.
    const int32_t accepted = _ui_krn_has_attr(component, uiplat::DND_ATTR_VALID_DROP_TYPES) == 1
                                 ? _ui_attr_retrieve_int(component, uiplat::DND_ATTR_VALID_DROP_TYPES)
                                 : 0;
    return _ui_dnd_take_offered_data(accepted, object, point);
}

// Hands the caller an array and count strings, each to be released with freemem. With no files or
// no memory for the array it returns 0 and leaves *names null.
int32_t _ui_dnd_list_dropped_files(PlatHdrop drop, char*** names)
{
    *names = nullptr;
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const uint32_t count = plat_drag_query_file_w(drop, 0xFFFFFFFFu, nullptr, 0);
    if (count == 0)
        return 0;
    auto** list = static_cast<char**>(getmem(count * sizeof(char*)));
    if (list == nullptr)
        return 0;
    char16_t buffer[DROPPED_NAME_UNITS];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t units = plat_drag_query_file_w(drop, i, buffer, DROPPED_NAME_UNITS);
        const std::u16string name = without_cr_lf(buffer, units);
        list[i] = wstostr_dup(name.c_str());
        // A name that can't be converted is replaced by an empty string, so the later names keep
        // their index and the count still holds.
        if (list[i] == nullptr)
            list[i] = cstr_dup("");
    }
    *names = list;
    return static_cast<int32_t>(count);
}

} // namespace uiplat
