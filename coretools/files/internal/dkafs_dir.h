// The local file-system kinds' folder listings, drive table and change
// validation, shared between their modules.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"
#include "platform/plat_handle.h"
#include "platform/plat_winfile.h"

// A listing made when a folder is opened; never changed afterwards.
struct DkafsListing;

// The directory record in the stream slot of a folder open for listing.
struct DkafsDirRecord {
    DkafsListing* listing;
    int32_t eligible; // non-zero: the listing may be kept by the directory cache
    PlatHandle change; // change-notification handle, PLAT_INVALID_HANDLE_VALUE when none
    PlatFileTime last_write; // the folder's last-write time when listed
    char filter[36]; // set when a kept listing is reopened with a pattern
    int32_t filter_length; // characters of filter compared; 0: no filter
};

// The narrow name of the drives pseudo-folder.
inline constexpr char DKAFS_DRIVES_NAME[] = "dkafs:drives";

// ---- Listings -------------------------------------------------------------------
// Appends a name and its attribute word (DKAFS_ATTR_*) to a listing.
void dkafs_listing_add(DkafsListing* listing, const char* name, uint32_t attributes);
// The drives pseudo-folder's entries, and servers or shares of a network text.
void dkafs_list_drives(DkafsListing* listing);
void dkafs_list_network(const char* folder, DkafsListing* listing);

// ---- Validation of kept listings --------------------------------------------------
// The validation mode: 0 none, 1 change handles, 2 last-write times.
[[nodiscard]] int32_t dkafs_dir_cache_mode();
// Sets the mode (tests only; the product runs mode 2); the previous mode.
int32_t dkafs_dir_cache_set_mode(int32_t mode);
[[nodiscard]] int32_t dkafs_dir_cache_eligible_path(const char* folder);
void dkafs_dir_cache_register(const char* folder, int32_t* eligible, PlatHandle* handle, PlatFileTime* time);
[[nodiscard]] int32_t dkafs_dir_cache_still_valid(const char* folder, int32_t close, PlatHandle* handle,
                                                  PlatFileTime time);
int32_t nt_directory_cache_invalidate(PlatHandle* handle);
int32_t dkafs_remote_time_offset(const char* folder, int64_t* offset);
// The location methods of both file-system kinds.
int dkafs_dir_cache_eligible_method(dka* object, void* path);
int dkafs_dir_cache_invalid_method(dka* object, dka_stream* stream, void* path);

// Methods of the file-system kinds' folder listings.
int dkafs_dir_open(dka* folder, dka_stream* stream, void* location, void* pattern, void* details, int flags);
int dkafs_dir_read_next(dka* folder, dka_stream* stream, void* target, void* callback, void* data, int flags);
int dkafs_dir_close(dka* folder, dka_stream* stream);
int dkafs_dir_can_open_subset(dka* folder);
// Registers the listing and validation methods into the open kind.
void dkafs_register_dir_methods(int32_t kind);
// Registers access, owner, attribute and free-space methods into the open kind.
void dkafs_register_security_methods(int32_t kind);
// Register the share and standard-stream kinds (after the file system's).
void dkafs_register_stdio();
void dkafs_register_unc();
