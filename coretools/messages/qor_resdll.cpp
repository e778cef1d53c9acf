// Resource libraries: loading by mapping or reading the image, fetching
// resources with the in-page retry, and unloading.
#include "coretools/messages/qor_resdll.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dkafs.h"
#include "coretools/files/dkafs_stream.h"
#include "coretools/messages/internal/qor_resdll_internal.h"
#include "platform/plat_filemap.h"
#include "platform/plat_guard.h"
#include "platform/plat_winfile.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/xar.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Counts runs, the first included, so a library is reopened at most nine times per request.
constexpr int32_t ATTEMPTS = 10;
constexpr int32_t ENUMERATED_NAME_GROWTH = 16; // names an enumeration gathers at a time
// Less than the usual 4096-byte page, so stepping by it reaches each page of the data.
constexpr int32_t TOUCH_STRIDE = 1024;
constexpr int32_t PREFIX_ROOM = 260;
constexpr uint32_t DLL_CHARACTERISTIC = 0x2000;

// Stays empty when no usable directory is given, and resource_dll_load then tries only the path it
// was passed.
char s_prefix[PREFIX_ROOM] = "";
bool s_prefix_read = false;

// ---- Kinds ------------------------------------------------------------------------------

int32_t image_enumerate(ResourceDll* record, const void* type, const ResourceDllEnumCallback* callback)
{
    return resdll_walk_enumerate(record->image, record->image_size, static_cast<const ResourceKey*>(type), callback,
                                 record->handle, record->name_buffer);
}

const void* image_find_data(ResourceDll* record, const void* name, const void* type, uint32_t* size)
{
    return resdll_walk_find(record->image, record->image_size, static_cast<const ResourceKey*>(type),
                            static_cast<const ResourceKey*>(name), size);
}

// Bitmaps, icons and cursors are made by the UI's platform layer.
void* no_picture(ResourceDll*, const void*)
{
    return nullptr;
}

// The image is already in memory, so there is nothing to reopen; 0 ends the retry loop after the
// first failure.
int32_t no_reload(ResourceDll*)
{
    return 0;
}

int32_t mapped_close(ResourceDll* record)
{
    // A record without a view counts as unmapped, which lets map_image call this for a
    // half-finished opening. The fields are cleared below, so a later close does not release the
    // same handles again.
    const int32_t unmapped = record->image == nullptr || plat_unmap_view_of_file(record->image);
    if (record->mapping != nullptr)
        plat_close_handle(record->mapping);
    if (record->file != nullptr && record->file != PLAT_INVALID_HANDLE_VALUE)
        plat_close_handle(record->file);
    record->image = nullptr;
    record->mapping = nullptr;
    record->file = nullptr;
    return unmapped ? 1 : 0;
}

int32_t raw_close(ResourceDll* record)
{
    freemem(const_cast<unsigned char*>(record->image));
    record->image = nullptr;
    return 1;
}

// Declared ahead because of a cycle: map_image stores MAPPED, MAPPED names mapped_reload, and that
// calls map_image.
bool map_image(ResourceDll* record, const char* path);

int32_t mapped_reload(ResourceDll* record)
{
    // The old view goes before the new one is made, and the new one may lie at another address.
    // Pointers fetched from this record earlier do not survive a reload.
    mapped_close(record);
    return map_image(record, record->name) ? 1 : 0;
}

const ResourceDllMethods MAPPED = {
    .close = mapped_close,
    .reload = mapped_reload,
    .enumerate = image_enumerate,
    .find_data = image_find_data,
    .bitmap = no_picture,
    .icon = no_picture,
    .cursor = no_picture,
};

const ResourceDllMethods RAW = {
    .close = raw_close,
    .reload = no_reload,
    .enumerate = image_enumerate,
    .find_data = image_find_data,
    .bitmap = no_picture,
    .icon = no_picture,
    .cursor = no_picture,
};

bool map_image(ResourceDll* record, const char* path)
{
    char16_t* wide = strtows_dup(path);
    if (wide == nullptr)
        return false;
    record->file = plat_create_file_w(wide, PLAT_GENERIC_READ, PLAT_FILE_SHARE_READ | PLAT_FILE_SHARE_WRITE, nullptr,
                                      PLAT_OPEN_EXISTING, 0, nullptr);
    freemem(wide);
    // Turned into null so that the record knows just one mark for "no file".
    if (record->file == PLAT_INVALID_HANDLE_VALUE) {
        record->file = nullptr;
        return false;
    }
    record->mapping = plat_create_file_mapping(record->file, PLAT_PAGE_READONLY | PLAT_SEC_COMMIT, 0);
    void* view = record->mapping != nullptr ? plat_map_view_of_file(record->mapping, PLAT_FILE_MAP_READ, 0, 0) : nullptr;
    // The size is the view's own: the file may change between any look at
    // it by name and the mapping.
    const size_t size = view != nullptr ? plat_get_view_size(view) : 0;
    record->image = static_cast<const unsigned char*>(view);
    // image_size is a signed 32-bit number, so larger views are refused. This also catches a
    // failed mapping, whose size is 0, and mapped_close releases whatever had been opened.
    if (size == 0 || size > INT32_MAX) {
        mapped_close(record);
        return false;
    }
    record->image_size = static_cast<int32_t>(size);
    // Set only on success; after a failure read_image can choose RAW for the same record.
    record->methods = &MAPPED;
    return true;
}

bool read_image(ResourceDll* record, const char* path)
{
    char* buffer = nullptr;
    int32_t length = 0;
    int32_t encoding = 0;
    if (dka_read_whole_file_path(path, "rb", DKA_VERSION_AS_NAMED, &buffer, &length, &encoding) != DKA_OK ||
        buffer == nullptr) {
        // A failed read may still have left a buffer, so it is released on this path too.
        freemem(buffer);
        return false;
    }
    record->image = reinterpret_cast<unsigned char*>(buffer);
    record->image_size = length;
    record->methods = &RAW;
    return true;
}

// ---- Names ------------------------------------------------------------------------------

// Normalises a name or type; *owned receives a wide name to free.
bool normalise(const char* given, ResourceKey* key, char16_t** owned)
{
    *owned = nullptr;
    const uintptr_t value = reinterpret_cast<uintptr_t>(given);
    // Small values are integer ids passed in place of a pointer, as Windows resource calls do, and
    // must not be dereferenced. Null would pass as id 0, so the public functions turn it away
    // first.
    if (value < 0x10000) {
        *key = ResourceKey{static_cast<int32_t>(value), nullptr};
        return true;
    }
    if (given[0] == '#') {
        int32_t id = 0;
        const char* digit = given + 1;
        // The loop stops once id passes 0xFFFF, so a long run of digits cannot overflow: "#70000"
        // ends at 70000 and is refused below, while "#10" gives 10.
        for (; *digit >= '0' && *digit <= '9' && id <= 0xFFFF; ++digit)
            id = id * 10 + (*digit - '0');
        // Refuses a lone "#", trailing characters as in "#12a", and ids above 65535. None of these
        // is then tried as a name.
        if (digit == given + 1 || *digit != 0 || id > 0xFFFF)
            return false;
        *key = ResourceKey{id, nullptr};
        return true;
    }
    char16_t* wide = strtows_dup(given);
    if (wide == nullptr)
        return false;
    // Resource compilers store names in upper case, so raising the given one makes the lookup
    // independent of its case.
    for (char16_t* c = wide; *c != 0; ++c)
        *c = ct_towupper(*c);
    *key = ResourceKey{-1, wide};
    *owned = wide;
    return true;
}

// One fetch, under a guard: the data is found and touched.
struct Fetch {
    ResourceDll* record;
    const ResourceKey* name;
    const ResourceKey* type;
    // Volatile, so that the touching reads are really carried out although their sum is unused.
    const volatile unsigned char* data;
    uint32_t size;
};

void fetch_and_touch(void* argument)
{
    Fetch* fetch = static_cast<Fetch*>(argument);
    fetch->size = 0;
    // Looked up afresh on each attempt, since a reload replaces the image and an earlier pointer
    // would lead into the old view.
    fetch->data = static_cast<const unsigned char*>(
        fetch->record->methods->find_data(fetch->record, fetch->name, fetch->type, &fetch->size));
    if (fetch->data == nullptr || fetch->size == 0)
        return;
    unsigned char sum = 0;
    for (uint32_t at = 0; at < fetch->size; at += TOUCH_STRIDE)
        sum ^= fetch->data[at];
    // The stride can step over the end of the data. For 2500 bytes the loop reads offsets 0, 1024
    // and 2048, and this reads 2499, which may lie on a further page.
    sum ^= fetch->data[fetch->size - 1];
    (void)sum;
}

void read_prefix_once()
{
    if (s_prefix_read)
        return;
    // Set before the checks, so an unset or unusable variable is not looked at again; later
    // changes to the environment have no effect.
    s_prefix_read = true;
    const char* directory = std::getenv("RESOURCE_DLL_PATH");
    if (directory == nullptr || directory[0] == 0)
        return;
    char16_t* wide = strtows_dup(directory);
    const int32_t attributes = wide != nullptr ? dkafs_get_attributes(wide) : -1;
    freemem(wide);
    const size_t length = std::strlen(directory);
    // Two more characters are needed, a separator and the terminator, so at most 257 characters of
    // directory are accepted in the 260.
    if (attributes < 0 || !(attributes & DKAFS_ATTR_DIRECTORY) || length + 2 >= sizeof s_prefix)
        return;
    std::strcpy(s_prefix, directory);
    if (directory[length - 1] != '/' && directory[length - 1] != '\\')
        std::strcat(s_prefix, "/");
}

// Both kinds of slash separate, so "a/b\c.dll" gives "c.dll"; a path without one is returned
// whole, and the result points into the argument.
const char* file_name_of(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != 0; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    return name;
}

} // namespace

int32_t resource_dll_is_dll_image(const char* path, int32_t* bits)
{
    dka* file = path != nullptr ? dka_fopen_path(path, "rb", DKA_VERSION_AS_NAMED) : nullptr;
    if (file == nullptr)
        return 0;
    unsigned char head[64] = {};
    unsigned char header[26] = {};
    int32_t got = 0;
    int32_t result = 0;
    if (dka_read_file(file, 64, &got, reinterpret_cast<char*>(head)) == DKA_OK && got == 64 && head[0] == 'M' &&
        head[1] == 'Z') {
        // The DOS header keeps the offset of the PE header in its last four bytes, low byte first.
        // The top byte is widened before shifting so that it cannot run into the sign of an int.
        const uint32_t offset = head[60] | head[61] << 8 | head[62] << 16 | static_cast<uint32_t>(head[63]) << 24;
        // The 26 bytes are the 4-byte signature, the 20-byte file header and the magic that opens
        // the optional header. The characteristics therefore sit at 4 + 18 = 22 and the magic at
        // 24. The upper bound keeps the offset valid as a signed position.
        if (offset != 0 && offset < 0x7FFFFFFF && dka_set_file_position(file, static_cast<int32_t>(offset)) == DKA_OK &&
            dka_read_file(file, 26, &got, reinterpret_cast<char*>(header)) == DKA_OK && got == 26 &&
            std::memcmp(header, "PE\0\0", 4) == 0) {
            const uint32_t characteristics = header[22] | header[23] << 8;
            const uint32_t magic = header[24] | header[25] << 8;
            // 0x10B marks a 32-bit image and 0x20B a 64-bit one; anything else is refused even
            // when the DLL flag is set.
            if ((characteristics & DLL_CHARACTERISTIC) && (magic == 0x10B || magic == 0x20B)) {
                if (bits != nullptr)
                    *bits = magic == 0x10B ? 32 : 64;
                result = 1;
            }
        }
    }
    dka_dispose(&file);
    return result;
}

ResourceDll* resource_dll_load(const char* path)
{
    static const char* const function = "resource_dll_load";
    if (path == nullptr)
        return nullptr;
    read_prefix_once();
    char substitute[PREFIX_ROOM * 2];
    const char* used = nullptr;
    int32_t bits = 0;
    // A file of the same name in the RESOURCE_DLL_PATH directory wins over the given path, but
    // only if it is itself a DLL image. A name too long for the buffer falls back to the path.
    if (s_prefix[0] != 0 && std::snprintf(substitute, sizeof substitute, "%s%s", s_prefix, file_name_of(path)) <
                                static_cast<int>(sizeof substitute) &&
        resource_dll_is_dll_image(substitute, &bits))
        used = substitute;
    if (used == nullptr && resource_dll_is_dll_image(path, &bits))
        used = path;
    if (used == nullptr)
        return nullptr;
    ResourceDll* record = static_cast<ResourceDll*>(getmem(sizeof(ResourceDll)));
    if (record == nullptr)
        return nullptr;
    record->handle = record;
    // The name of the file actually chosen is kept, because mapped_reload opens the library again
    // by it.
    record->name = cstr_dup(used);
    // 64-bit images are data as 32-bit ones are: mapped, never loaded as code.
    if (record->name == nullptr || !map_image(record, used)) {
        dbg_info_msg(function, "resource_dll_map_load: failed loading dll file %s", used);
        if (record->name == nullptr || !read_image(record, used)) {
            dbg_info_msg(function, "resource_dll_raw_load: failed loading dll file %s", used);
            freemem(record->name);
            freemem(record);
            return nullptr;
        }
    }
    return record;
}

namespace {

// Runs step(data) under a guard, reopening the library and running it again
// while its mapped file fails under it (in-page errors), up to ATTEMPTS
// times; false when it never ran through. Any other exception counts as
// having run.
bool run_with_reload(ResourceDll* record, PlatGuardedFn* step, void* data)
{
    for (int32_t attempt = 1; attempt <= ATTEMPTS; ++attempt) {
        if (plat_guard_run(step, data, nullptr) != PLAT_EXCEPTION_IN_PAGE_ERROR)
            return true;
        // The number counts down: the first failure prints 10 and the tenth prints 1.
        std::fprintf(btk_get_stderr(), "EXCEPTION_IN_PAGE_ERROR, count = %d\n", ATTEMPTS + 1 - attempt);
        std::fflush(btk_get_stderr());
        // No reopening after the last attempt, as no run would follow it. A library that was read
        // rather than mapped always stops here at its first failure.
        if (attempt == ATTEMPTS || !record->methods->reload(record))
            break;
    }
    return false;
}

// One enumeration, under a guard: the names are copied out of the image
// into a list owned outside the guard (a fault leaves nothing behind that
// needs freeing by a skipped frame), and the caller's callback runs later,
// outside it.
struct Listing {
    ResourceDll* record;
    const ResourceKey* type;
    char** names; // an xar of texts from cstr_dup
    int32_t count;
};

void add_name(void* data, void*, const char* name, intptr_t)
{
    Listing* listing = static_cast<Listing*>(data);
    // The walk works with one name buffer per record, so each name is copied to outlast this call.
    // A name that cannot be copied is left out of the list.
    char* copy = cstr_dup(name);
    if (copy != nullptr)
        (void)xar_alloc_or_append(&listing->names, 1, sizeof(char*), ENUMERATED_NAME_GROWTH, &copy);
}

void free_names(Listing* listing)
{
    for (int32_t i = 0; i < xar_count(&listing->names); ++i)
        freemem(listing->names[i]);
    xar_free(&listing->names);
}

void list_names(void* argument)
{
    Listing* listing = static_cast<Listing*>(argument);
    free_names(listing); // what an attempt that faulted had gathered
    // The caller's extra value is not needed while gathering; resource_dll_enumerate passes it on
    // later with each name.
    const ResourceDllEnumCallback collect{add_name, listing, 0};
    listing->count = listing->record->methods->enumerate(listing->record, listing->type, &collect);
}

} // namespace

const void* resource_dll_get_data(ResourceDll* record, const char* name, const char* type, uint32_t* size)
{
    if (record == nullptr || record->methods == nullptr || name == nullptr || type == nullptr)
        return nullptr;
    ResourceKey name_key{};
    ResourceKey type_key{};
    char16_t* owned_name = nullptr;
    char16_t* owned_type = nullptr;
    const void* result = nullptr;
    // The type is not looked at when the name is refused. Both owned pointers start as null, so
    // the clean-up below serves every way out.
    if (normalise(name, &name_key, &owned_name) && normalise(type, &type_key, &owned_type)) {
        // Data that faults is never handed out: after the last attempt or a
        // failed reopen there is none.
        Fetch fetch{record, &name_key, &type_key, nullptr, 0};
        if (run_with_reload(record, fetch_and_touch, &fetch)) {
            // The data lies inside the image and belongs to the record: the caller must not free
            // it or use it after unloading. The size is written only when data was found.
            result = const_cast<const unsigned char*>(fetch.data);
            if (result != nullptr && size != nullptr)
                *size = fetch.size;
        }
    }
    freemem(owned_name);
    freemem(owned_type);
    return result;
}

int32_t resource_dll_enumerate(ResourceDll* record, const char* type, const ResourceDllEnumCallback* callback)
{
    if (record == nullptr || record->methods == nullptr || type == nullptr)
        return -1;
    ResourceKey type_key{};
    char16_t* owned = nullptr;
    if (!normalise(type, &type_key, &owned))
        return -1;
    // Made on the first enumeration and kept for the later ones; resource_dll_unload frees it.
    if (record->name_buffer == nullptr)
        record->name_buffer = static_cast<char16_t*>(getmem(sizeof(char16_t) * (RESDLL_NAME_MAX_UNITS + 1)));
    Listing listing{record, &type_key, nullptr, -1};
    const bool listed = record->name_buffer != nullptr && run_with_reload(record, list_names, &listing);
    const int32_t count = listed ? listing.count : -1;
    // Nothing is reported from a listing that did not run through, so the caller never sees part
    // of the names. Each name is freed after the loop, so a callback that wants to keep one must
    // copy it.
    if (listed && callback != nullptr && callback->function != nullptr)
        for (int32_t i = 0; i < xar_count(&listing.names); ++i)
            callback->function(callback->data, record->handle, listing.names[i], callback->extra);
    free_names(&listing);
    freemem(owned);
    return count;
}

int32_t resource_dll_unload(ResourceDll** holder)
{
    if (holder == nullptr || *holder == nullptr)
        return 0;
    ResourceDll* record = *holder;
    // When closing fails, the record and the caller's pointer both stay as they are, and 0 is
    // returned. Only after a successful close is the record freed and the holder set to null.
    if (!record->methods->close(static_cast<ResourceDll*>(record->handle)))
        return 0;
    freemem(record->name);
    freemem(record->name_buffer);
    freemem(record);
    *holder = nullptr;
    return 1;
}
