// Folder listings of the local file-system kinds: the listing made when a
// folder is opened (a folder search through the layer, the drives
// pseudo-folder or a network list), the directory record in the stream
// slot, the reuse of a kept listing with a name filter, and the turning of
// each entry into a file object.
#include "coretools/files/dkafs.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/internal/dkafs_dir.h"
#include "coretools/files/dkafs_stream.h"
#include "platform/plat_utf16.h"
#include "platform/plat_winfile.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>
#include <string>
#include <vector>

// One entry is spread over parallel vectors under the same index, which also serves as the entry's
// identity in dkafs_dir_entry_details. Names and attributes must grow together, and with details
// so must times and sizes. next is the read position.
struct DkafsListing {
    std::vector<std::string> names;
    std::vector<uint32_t> attributes;
    std::vector<int64_t> times; // seconds since 1970, with details only
    std::vector<uint32_t> sizes; // low 32 bits, with details only
    bool details = false;
    size_t next = 0;
};

void dkafs_listing_add(DkafsListing* listing, const char* name, uint32_t attributes)
{
    listing->names.emplace_back(name);
    listing->attributes.push_back(attributes);
    // Entries added this way have no time or size, but zeros are stored so that the indexes stay
    // in step.
    if (listing->details) {
        listing->times.push_back(0);
        listing->sizes.push_back(0);
    }
}

namespace {

// This and the next code are returned by dkafs_dir_open after the record is in place, so the
// folder is open in spite of a result other than DKA_OK.
constexpr int32_t NO_CACHE_VALIDATION = 19;
constexpr int32_t PATTERN_DROPPED = 22;
constexpr int32_t ENTRY_NAME_MAX = 260;

bool is_drive_list(const dka* object)
{
    // True only if the range is the single character '/'; a longer text that begins with '/' is an
    // ordinary location.
    const dka_range& device = object->ranges[DKA_LOC2];
    return device.end - device.start == 1 && object->name[device.start] == u'/';
}

// A name beginning with two backslashes that names the network root, a
// server or a server's shares.
bool is_network_text(const char* folder)
{
    if (folder[0] != '\\' || folder[1] != '\\')
        return false;
    const char* rest = folder + 2;
    const char* slash = std::strchr(rest, '\\');
    // "\\server" and "\\server\" qualify, "\\server\share" does not: a share is searched like a
    // folder.
    return slash == nullptr || slash[1] == 0;
}

// Lists a folder through the layer's search; false when the search text
// cannot be made (9 or 3 in *result).
bool search_folder(const char* folder, const char16_t* pattern, DkafsListing* listing, int32_t* result)
{
    std::string text = folder;
    // Exactly one separator must stand before the pattern: "/data" becomes "/data/", while
    // "/data/" stays. An empty folder becomes a lone backslash.
    if (text.empty() || (text.back() != '/' && text.back() != '\\'))
        text += text.empty() ? "\\" : "/";
    if (pattern != nullptr) {
        char narrow[DKA_LONG_NAME_MAX];
        // The length is tested before the conversion, which is not told the size of the buffer.
        if (dka_wide_length(pattern) >= DKA_NAME_MAX || ct_wstostr(narrow, pattern) == nullptr) {
            *result = DKA_CANNOT_OPEN;
            return false;
        }
        // The pattern is a beginning, not a full mask: "rep" on "/data" searches for "/data/rep*".
        text += narrow;
        text += "*";
    } else {
        text += "*.*";
    }
    if (text.size() + 1 > static_cast<size_t>(DKA_LONG_NAME_MAX)) {
        *result = DKA_BAD_ARGUMENT;
        return false;
    }
    char16_t* wide = plat_utf8_to_u16_dup(text.c_str());
    if (wide == nullptr) {
        *result = DKA_CANNOT_OPEN;
        return false;
    }
    PlatFindDataW found{};
    PlatHandle search = plat_find_first_file_w(wide, &found);
    std::free(wide);
    // The caller gets success with an empty listing, so an unreadable folder and an empty one look
    // alike here.
    if (search == PLAT_INVALID_HANDLE_VALUE)
        return true; // a folder that cannot be searched lists nothing
    do {
        char name[ENTRY_NAME_MAX * 4];
        // Entries with names too long or not convertible are left out. The continue still runs the
        // loop condition, so the search moves on.
        if (plat_u16_length(found.name) >= static_cast<size_t>(ENTRY_NAME_MAX) || ct_wstostr(name, found.name) == nullptr)
            continue;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        listing->names.emplace_back(name);
        listing->attributes.push_back(found.attributes);
        // Filled in the same pass as the name, so that index n means the same entry in all four
        // vectors.
        if (listing->details) {
            listing->sizes.push_back(found.size_low);
            listing->times.push_back(plat_file_time_to_unix(found.last_write_time));
        }
    } while (plat_find_next_file_w(search, &found));
    plat_find_close(search);
    return true;
}

void free_record(DkafsDirRecord* record)
{
    // The listing comes from new and the record from getmem_null, so each goes back its own way.
    // The caller must clear the stream's pointer to the record.
    delete record->listing;
    nt_directory_cache_invalidate(&record->change);
    freemem(record);
}

void set_filter(DkafsDirRecord* record, const char16_t* pattern)
{
    // Cleared first, so a null, too long or unconvertible pattern leaves an empty filter, which
    // accepts every name.
    record->filter[0] = 0;
    record->filter_length = 0;
    if (pattern == nullptr)
        return;
    char narrow[DKA_LONG_NAME_MAX];
    if (dka_wide_length(pattern) >= DKA_NAME_MAX || ct_wstostr(narrow, pattern) == nullptr ||
        std::strlen(narrow) >= sizeof record->filter)
        return;
    std::strcpy(record->filter, narrow);
    // Without its terminator the filter selects names that begin with it.
    record->filter_length = static_cast<int32_t>(std::strlen(narrow));
}

bool filter_accepts(const DkafsDirRecord* record, const std::string& name)
{
    if (record->filter_length == 0)
        return true;
    // Also keeps the loop inside the name. The filter "rep" accepts "Report.txt" and refuses "re".
    if (name.size() < static_cast<size_t>(record->filter_length))
        return false;
    for (int32_t i = 0; i < record->filter_length; ++i) {
        // The bytes go through unsigned char so that those from 0x80 up do not turn negative
        // before the case conversion.
        const auto a = static_cast<unsigned char>(name[i]);
        const auto b = static_cast<unsigned char>(record->filter[i]);
        if (ct_towlower(a) != ct_towlower(b))
            return false;
    }
    return true;
}

} // namespace

// Builds the listing in full at open time and hangs it on the stream; dkafs_dir_read_next then
// only walks it, and dkafs_dir_close frees it.
int dkafs_dir_open(dka* folder, dka_stream* stream, void*, void* pattern_arg, void* details, int)
{
    const auto* pattern = static_cast<const char16_t*>(pattern_arg);
    if (stream == nullptr)
        return DKA_BAD_ARGUMENT;
    // A record still on the stream is reused: the folder is not searched again, only the read
    // position and the filter start afresh.
    if (auto* kept = static_cast<DkafsDirRecord*>(stream->file)) {
        kept->listing->next = 0;
        set_filter(kept, pattern);
        return DKA_OK;
    }
    if (dka_is_reachable(folder) != 1)
        return DKA_CANNOT_OPEN;
    int32_t result = DKA_OK;
    // When all listings are cached, the whole folder is read so that the listing can serve other
    // patterns later. The special result tells the caller that it must expect unfiltered entries.
    if (pattern != nullptr && dka_dir_cache_is_cache_all()) {
        pattern = nullptr;
        result = PATTERN_DROPPED;
    }
    char16_t wide[DKA_NAME_MAX];
    wide[0] = 0;
    char folder_text[DKA_LONG_NAME_MAX];
    if (dka_get_location_string(folder, wide, nullptr) != DKA_OK || ct_wstostr(folder_text, wide) == nullptr)
        return DKA_BAD_FORM;
    // Owned by this function until the record takes it over, so each failure up to then has to
    // delete it.
    auto* listing = new DkafsListing;
    listing->details = details != nullptr;
    // The drives pseudo-folder is tested first, then network names; whatever is left is searched
    // as a folder.
    const bool drives = is_drive_list(folder);
    if (drives) {
        dkafs_list_drives(listing);
    } else if (is_network_text(folder_text)) {
        dkafs_list_network(folder_text, listing);
    } else {
        int32_t failure = DKA_OK;
        if (!search_folder(folder_text, pattern, listing, &failure)) {
            delete listing;
            return failure;
        }
    }
    auto* record = static_cast<DkafsDirRecord*>(getmem_null(sizeof(DkafsDirRecord)));
    if (record == nullptr) {
        delete listing;
        return DKA_NO_MEMORY;
    }
    record->listing = listing;
    // Gives the handle a defined "none" value for listings that are not registered below.
    record->change = PLAT_INVALID_HANDLE_VALUE;
    // Only a complete listing may be registered for reuse. One narrowed by a pattern would later
    // pass for the whole folder, and the drives list has no folder behind it.
    if (pattern == nullptr && !drives)
        dkafs_dir_cache_register(folder_text, &record->eligible, &record->change, &record->last_write);
    stream->file = record;
    // A dropped pattern is reported ahead of missing cache validation, so the caller does not
    // learn of both.
    if (result == PATTERN_DROPPED)
        return result;
    return record->eligible ? DKA_OK : NO_CACHE_VALIDATION;
}

// Goes on from the kept position until an entry passes the filter and the callback, then parses
// that one into the target. Each call yields at most one entry.
int dkafs_dir_read_next(dka* folder, dka_stream* stream, void* target_arg, void* callback_arg, void* data, int flags)
{
    auto* record = stream != nullptr ? static_cast<DkafsDirRecord*>(stream->file) : nullptr;
    auto* target = static_cast<dka*>(target_arg);
    auto* callback = reinterpret_cast<DkaDirEntryFilterFn*>(callback_arg);
    if (record == nullptr)
        return DKA_BAD_ARGUMENT;
    DkafsListing* listing = record->listing;
    const bool drives = is_drive_list(folder);
    for (;;) {
        if (listing->next >= listing->names.size())
            return DKA_EOF;
        // Advanced before any test, so a skipped or failing entry is not met again by the next
        // call.
        const size_t index = listing->next++;
        const std::string& name = listing->names[index];
        if (!filter_accepts(record, name))
            continue;
        const bool is_folder = (listing->attributes[index] & DKAFS_ATTR_DIRECTORY) != 0;
        char16_t wide[DKA_NAME_MAX];
        if (ct_strtows(wide, name.c_str()) == nullptr)
            continue;
        // A non-zero answer rejects the entry. The callback is told of a folder only if the caller
        // set DKA_LIST_FOLDER_BIT; otherwise folders look like files to it.
        if (callback != nullptr &&
            callback(folder, wide, (flags & DKA_LIST_FOLDER_BIT) && is_folder ? 1 : 0, data, 0) != 0)
            continue;
        // Drive names are parsed under the folder's own location type with the case flag off.
        // Other entries are parsed without a type and get the folder's type afterwards.
        const int32_t case_flag = drives ? 0 : ((flags & DKA_LIST_IGNORE_CASE) ? 0 : 1);
        const int32_t result = dka_parse_wname(target, drives ? folder->loc_type : DKA_LOC_NONE, wide, 1, case_flag,
                                               is_folder ? DKA_FOLDER_DIR : DKA_FOLDER_FILE);
        if (result != DKA_OK)
            return result;
        if (!drives)
            target->loc_type = folder->loc_type;
        // Stores the entry's index, not its time and size; dkafs_dir_entry_details looks those up
        // later in the folder's listing.
        if (listing->details) {
            void** slot = dka_get_data_slot(target, dka_shared_slot_type(), 1);
            if (slot != nullptr)
                *slot = reinterpret_cast<void*>(static_cast<uintptr_t>(index));
        }
        // Written for visible entries too, because a caller may pass the same target again and an
        // old mark would stay.
        dka_set_hidden_mark(target, (listing->attributes[index] & DKAFS_ATTR_HIDDEN) ? 1 : 0);
        return DKA_OK;
    }
}

int dkafs_dir_close(dka*, dka_stream* stream)
{
    auto* record = stream != nullptr ? static_cast<DkafsDirRecord*>(stream->file) : nullptr;
    if (record == nullptr)
        return DKA_BAD_ARGUMENT;
    free_record(record);
    // Cleared so that a later open makes a new listing and a second close gets DKA_BAD_ARGUMENT
    // instead of the freed record.
    stream->file = nullptr;
    return DKA_OK;
}

int dkafs_dir_can_open_subset(dka* folder)
{
    // Only remote mounted folders are opened by pattern; others answer 0.
    return dka_is_remote_mounted(folder) ? 1 : 0;
}

// Works only while the folder is open, and the entry must have been read from this same listing,
// because the stored index has no meaning in another one.
int32_t dkafs_dir_entry_details(const dka* folder, const dka* entry, int64_t* time, uint32_t* size)
{
    if (!dka_is_valid(folder) || !dka_is_valid(entry) || folder->stream == nullptr)
        return DKA_INVALID;
    auto* record = static_cast<DkafsDirRecord*>(folder->stream->file);
    void** slot = dka_get_data_slot(const_cast<dka*>(entry), dka_shared_slot_type(), 0);
    // Without details the time and size vectors are empty, so this test must come before they are
    // indexed.
    if (record == nullptr || !record->listing->details || slot == nullptr)
        return DKA_NOT_FOUND;
    const auto index = static_cast<size_t>(reinterpret_cast<uintptr_t>(*slot));
    if (index >= record->listing->names.size())
        return DKA_NOT_FOUND;
    if (time != nullptr)
        *time = record->listing->times[index];
    if (size != nullptr)
        *size = record->listing->sizes[index];
    return DKA_OK;
}

namespace {

} // namespace

void dkafs_register_dir_methods(int32_t kind)
{
    // Files the kind creates, changes or removes drop their folder's kept listing.
    dkafs_set_folder_changed(dka_dir_cache_invalidate_wpath);
    // The call shape must match the method's parameters: FLPPPI stands for folder, stream, three
    // pointers and an int, as in dkafs_dir_open and dkafs_dir_read_next.
    dka_loc_method_register(kind, DkaDirOpen, PLM_CALL_FLPPPI, dka_as_method(dkafs_dir_open));
    dka_loc_method_register(kind, DkaDirReadNext, PLM_CALL_FLPPPI, dka_as_method(dkafs_dir_read_next));
    dka_loc_method_register(kind, DkaDirClose, PLM_CALL_FL, dka_as_method(dkafs_dir_close));
    dka_loc_method_register(kind, DkaDirCanOpenSubset, PLM_CALL_F, dka_as_method(dkafs_dir_can_open_subset));
    dka_loc_method_register(kind, DkaDirCacheEligible, PLM_CALL_FP, dka_as_method(dkafs_dir_cache_eligible_method));
    dka_loc_method_register(kind, DkaDirCacheInvalid, PLM_CALL_FLP, dka_as_method(dkafs_dir_cache_invalid_method));
}
