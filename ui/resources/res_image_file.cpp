// Reading the bytes of image files: from the resource libraries or along
// the image search path of a search id, through the image reader bound as
// "dbg_load_image" (this reader unless the application bound its own).
#include <cstring>
#include <string>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/ui_msg.h"
#include "ui/resources/internal/res_text.h"
#include "ui/resources/res_device.h"
#include "ui/resources/res_parser.h"
#include "ui/resources/res_resdll.h"
#include "ui/resources/res_search.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t IMAGE_DEFAULT_SEARCH = -1;

// What an application's own image reader is given: the open file, before
// the default reader closes it.
using ImageFileHookFn = int(dka* file, const char* name);

ImageFileHookFn* s_hook = nullptr;
bool s_hook_looked_up = false;

// The reader bound under "dbg_load_image" when it is not the default one.
ImageFileHookFn* bound_reader()
{
    if (!s_hook_looked_up) {
        s_hook_looked_up = true;
        if (qor_is_bound("dbg_load_image")) {
            s_hook = reinterpret_cast<ImageFileHookFn*>(reinterpret_cast<void (*)()>(qor_call("dbg_load_image")));
            // The default reader bound under its own name is no hook.
            if (reinterpret_cast<void*>(s_hook) == reinterpret_cast<void*>(&dbg_load_image))
                s_hook = nullptr;
        }
    }
    return s_hook;
}

dka* open_image(const char* name, const char* suffix, const char* mode, int32_t search_id)
{
    const char* keywords = _ui_image_search_path(search_id);
    char16_t* wide = strtows_dup(name);
    char16_t* extension = suffix != nullptr ? strtows_dup(suffix) : nullptr;
    // Only a regular file is read, and only one within the 31 bits the image
    // readers take: a name a document gives may reach a pipe, a device or a
    // huge sparse file.
    std::string guarded = mode != nullptr ? mode : "rb";
    guarded += DKA_MODE_REGULAR_FILE;
    dka* file = wide != nullptr && keywords != nullptr && extension != nullptr
                    ? get_ui_files_have_versions(keywords, wide, extension, guarded.c_str(), nullptr)
                    : nullptr;
    freemem(wide);
    freemem(extension);
    return file;
}

// The file's bytes, read in blocks into a buffer sized for the file until
// a read gives nothing; null when they pass 31 bits, the bound of every
// buffer the image readers make. The file is closed.
char* read_bytes(dka* file, int32_t* size)
{
    constexpr int32_t BLOCK = 4096;
    char* data = nullptr;
    int32_t used = 0;
    int32_t capacity = 0;
    int32_t known = 0;
    if (dka_get_file_size(file, &known) != DKA_OK || known < 0)
        known = 0;
    for (;;) {
        if (capacity - used < BLOCK + 1) {
            // Sized for the file at first; then the buffer doubles, so that a
            // file that grows is not copied block by block.
            const int64_t wanted = capacity == 0 ? static_cast<int64_t>(known) + BLOCK + 1
                                                 : static_cast<int64_t>(capacity) * 2 + BLOCK + 1;
            char* grown = wanted <= INT32_MAX ? static_cast<char*>(relocmem(data, static_cast<size_t>(wanted))) : nullptr;
            if (grown == nullptr) {
                freemem(data);
                data = nullptr;
                break;
            }
            data = grown;
            capacity = static_cast<int32_t>(wanted);
        }
        int32_t got = 0;
        const int32_t result = dka_read_file(file, BLOCK, &got, data + used);
        used += got > 0 ? got : 0;
        if (result != DKA_OK || got <= 0)
            break;
    }
    (void)dka_close(file);
    *size = used;
    return data;
}

} // namespace

int dbg_load_image(const char* name, const char* suffix, const char* second_suffix, const char* mode, void** data,
                   int32_t* size, int32_t* owned, int32_t search_id)
{
    if (name == nullptr || data == nullptr || size == nullptr || owned == nullptr)
        return -1;
    dka* file = open_image(name, suffix, mode, search_id);
    if (file == nullptr && second_suffix != nullptr)
        file = open_image(name, second_suffix, mode, search_id);
    if (file == nullptr)
        return -1;
    if (ImageFileHookFn* hook = bound_reader())
        (void)hook(file, name);
    int32_t count = 0;
    char* bytes = read_bytes(file, &count);
    if (bytes == nullptr)
        return -1;
    *data = bytes;
    *size = count;
    *owned = 1;
    return 0;
}

int res_mgr_read_image_file(const char* name, const char* suffix, const char* second_suffix, const char* mode,
                            void** data, int32_t* size, int32_t* owned, int32_t search_id)
{
    static const char* const caller = "_ui_mgr_read_image_file";
    if (name == nullptr || data == nullptr || size == nullptr || owned == nullptr)
        return -1;
    if (res_switch_on_unless_false(RES_SWITCH_IMAGES_FROM_DLLS)) {
        uint32_t found_size = 0;
        const void* found = _ui_resdll_find_file(name, suffix, search_id, 1, &found_size);
        if (found == nullptr && second_suffix != nullptr)
            found = _ui_resdll_find_file(name, second_suffix, search_id, 1, &found_size);
        if (found != nullptr && found_size > 0 && found_size <= INT32_MAX) {
            // A file of the same name along the default path takes precedence.
            if (dbg_load_image(name, suffix, second_suffix, mode, data, size, owned, IMAGE_DEFAULT_SEARCH) == 0)
                return 0;
            *data = const_cast<void*>(found);
            *size = static_cast<int32_t>(found_size);
            *owned = 0;
            return 0;
        }
    }
    if (dbg_load_image(name, suffix, second_suffix, mode, data, size, owned, search_id) != 0) {
        if (search_id != IMAGE_DEFAULT_SEARCH) {
            uimsg_error(UIMSG_UI_INTERNAL, "Could not open image file '%s'", name);
            if (_ui_strict_resource_check())
                (void)dbg_err_crash(caller, "Could not open image file '%s'", name);
        }
        return -1;
    }
    if (search_id != IMAGE_DEFAULT_SEARCH && _ui_mgr_check_resdll_copy()) {
        void* copy = nullptr;
        int32_t copy_size = 0;
        int32_t copy_owned = 0;
        if (dbg_load_image(name, suffix, second_suffix, mode, &copy, &copy_size, &copy_owned, IMAGE_DEFAULT_SEARCH) != 0)
            (void)dbg_err_crash(caller,
                                "Failed to find image file '%s' in a resource DLL\nCheck that resources have been "
                                "compiled and if necessary\nhave also been copied into your local-install\n",
                                name);
        else if (copy_owned)
            freemem(copy);
    }
    return 0;
}
