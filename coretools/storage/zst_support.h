// The small pieces around the storage client: the exported entry that loads
// a storage client library and calls its factory, the in-use check, the
// per-user install root, the recorder of system files that subscribing
// offers every file to (off unless a base directory is set), and the
// process-wide temporary names removed at exit. The recorder and the install
// root are computed without locks on first use (main thread); TempNames
// guards its set and busy flag with its own mutex.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkstring.h"

struct dka;
struct btk_sync_handle;

// Loads the storage client library (STORAGECLIENT_DLL when it is an
// absolute path, then "storageclient.dll" by the system's search, then the
// installation search) and answers what its entry point returns when called
// with 0; 0 when the library or the entry cannot be had. The result goes
// back to the caller only.
extern "C" void* storageclient_debug_bind_hack(void* unused, const char* entry);

// The storage in-use flag. The first call prints the stack with the prefix
// "KVX_PDB_CHECK>    " when KVX_PDB_CHECK is set.
[[nodiscard]] int32_t zst_storage_in_use();
void zst_set_storage_in_use(int32_t on);

// 1 with the install root's path in buffer (at most size bytes) when it
// exists or could be made; 0 leaves the buffer untouched.
int32_t zst_get_install_root(char* buffer, int32_t size);
// The folder of the function bound as "GetRootFolder" (260 bytes); false
// when nothing is bound or it answers 0.
bool GetRootFolder(char* buffer);

// ---- Recorder ---------------------------------------------------------------------
// Switches the recorder on with a copy of the base directory (null: off).
void zst_recorder_set_base(dka* base);
// 1 when at least one file was newly recorded; 0 while the recorder is off.
int32_t zst_record_system_files(int32_t count, dka* const* files);
// Whether a path counts as a system file (the recorder's classification).
[[nodiscard]] int32_t zst_is_system_file(const char* path);
// The recorded path prefixes (null before the first recording).
[[nodiscard]] const btkXArray<char*>* zst_recorded_list();

// ---- Temporary names ------------------------------------------------------------------
class TempNames {
public:
    TempNames();
    ~TempNames();
    TempNames(const TempNames&) = delete;
    TempNames& operator=(const TempNames&) = delete;

    // Deletes the queued files; their names join the set when they came from
    // the owning directory ("not from here!" otherwise).
    void cleanup();
    // Makes a copy of the directory the owning one (null: none).
    void set_directory(dka* directory);
    // Queues the file object for deletion at cleanup (taken over). 1, or 0.
    int32_t queue(dka* file);
    [[nodiscard]] bool has_name(const char* name) const;

private:
    int32_t m_limit = 256;
    dka* m_directory = nullptr;
    btkStringSet m_names;
    btkXArray<dka*> m_queue;
    btk_sync_handle* m_mutex = nullptr;
    int32_t m_busy = 0;
};
