// The storage client's process-wide objects, built by the program's start-up
// in their places (3 to 13) and torn down at exit in reverse order: the
// recorder's prefix tables and recorded list, the temporary names, the
// session mutex, the option map, the session's ready event and the install
// root's entries. Each pointer is null before its step and after its exit
// function. Built and torn down while the process has one thread.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/btksync.h"
#include "zarevud/baselib/srcsys/btkstartup.h"

class btkFSEntry;
class TempNames;
struct btk_sync_handle;

// 3: the system directory's sub-directory prefixes of the recorder.
extern std::set<std::string>* zst_system_prefixes;
// 4: the recorder's temporary-folder prefixes (TMP, TEMP).
extern btkStringSet* zst_temp_prefixes;
// 5: the recorder's root prefixes (install root, root folder, project texts).
extern btkStringSet* zst_root_prefixes;
// 6: the recorded path prefixes, in recording order (owned narrow copies).
extern btkXArray<char*>* zst_recorded_paths;
// 7: the recorder's system directory and PLATFORM value, once computed.
extern std::vector<std::string>* zst_system_texts;
// 8: the temporary names removed at exit.
extern TempNames* zst_temp_names;
// 9: the session mutex.
extern btk_sync_handle* zst_session_mutex;
// 10: the option map of the transaction being made.
extern btkClassMap<btkWString, btkWString>* zst_option_map;
// 11: the session's readiness event (manual reset, created signalled).
extern btkHandle zst_ready_event;
// 12: the install root, empty until computed.
extern btkFSEntry* zst_install_root_entry;
// 13: the install root's last component ".ts".
extern btkFSEntry* zst_ts_entry;

btkStartupSteps zst_startup_steps();
