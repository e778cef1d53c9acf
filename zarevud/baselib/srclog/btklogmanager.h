// The log manager: the process-wide entry point of logging. It decides once,
// at process start, whether logging is on (KVX_LOG_ACTIVATE exactly "t" and a
// configuration file found), reads and applies the configuration on first
// demand, and hands out loggers. While logging is off every entry answers
// with dummy objects that accept every call and write nothing. All entries
// are thread-safe.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkobject.h"
#include "zarevud/baselib/srclog/btklogconfig.h"
#include "zarevud/baselib/srclog/btklogger.h"

class btkLogManager : public btkObject {
public:
    // A top-level logger; the caller owns one reference.
    virtual btkLogger* CreateLogger(const char* name, const char* description, int32_t* error) = 0;
    // The logger of a full name with a reference added, or the dummy logger.
    virtual btkLogger* FindLogger(const char* full_name) = 0;
};

// The module start-up; runs once, from the first call of any logging entry
// (the start-up of the program's global objects makes that call).
int32_t btk_log_module_init();
// The manager: the dummy one while logging is off, else the configured one
// (error receives the result of reading and applying the configuration).
btkLogManager* btk_log_get_manager(int32_t* error);
// Reads and applies the remembered configuration file once; path and
// directory are not used. A non-zero error cell gives the dummy manager.
btkLogManager* btk_log_manager_init(const char* path, const char* directory, int32_t* error);
// The current manager without reading any configuration.
btkLogManager* btk_log_manager();
// Looks for the configuration file (name, else the configured path) as an
// absolute path, or by its file name in the current directory, the home
// directory, then directory (or $QOR_DIRECTORY/text); true when a file is
// remembered, now or earlier.
bool btk_log_find_config(const char* name, const char* directory);
// Appends config (when given) to the configuration list and applies the
// whole list. Callers hold the manager mutex.
int32_t btk_log_apply_config(btkLogConfig* config);
// Finishes the main thread's operations and releases its loggers.
void btk_log_module_term();

// Whether logging is on (after the start-up).
[[nodiscard]] bool btk_log_is_on();
// The manager mutex, for callers of btk_log_area_set_level.
void btk_log_lock_manager();
void btk_log_unlock_manager();
