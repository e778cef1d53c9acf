// Loggers, areas, levels and ties. An area names a topic and carries the
// level that messages must reach; a logger names the writing component (a
// dotted hierarchy) and is bound through the newest matching tie to the log
// stream its lines go to; each thread has a current logger and a stack of
// open operations. While logging is off every call answers with a dummy or
// neutral result. Everything here is thread-safe under the log manager's
// locks (manager, logger, tie, format, then stream); level tests read
// without a lock.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkobject.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srclog/btklogconfig.h"
#include "zarevud/baselib/srclog/btklogstream.h"

struct btkLogArea {
    LogLevelT own_level = BTK_LOG_DISABLED;
    LogLevelT effective_level = BTK_LOG_DISABLED;  // tests read this one
    btkString name;                                // empty for the primary area
    btkString description;
    btkXArray<btkLogArea*> members;                // areas of a group
    btkXArray<btkLogArea*> groups;                 // groups this area belongs to
};

class btkImplLogger;

// One entry of a thread's operation stack; holds a logger reference.
struct LogOpT {
    btkImplLogger* logger;
    int32_t id;
};

class btkLogger : public btkObject {
public:
    using OStream = btkLoggerOStream;

    btkLogger(const char* parent, const char* name);

    virtual btkLogger* CreateSibling(const char* name, const char* description, int32_t* error) = 0;
    virtual btkLogger* CreateChild(const char* name, const char* description, int32_t* error) = 0;
    // A sub-stream for one message; write, then Release it.
    virtual OStream* OpenStream(btkLogArea* area, LogLevelT level) = 0;
    virtual void StartOperation(const char* name) = 0;
    virtual void FinishOperation() = 0;

    const btkString& FullName() const { return m_full_name; }
    const btkString& ParentName() const { return m_parent_name; }
    const char* OwnName() const { return m_full_name.Text() + m_own_start; }

protected:
    void SetNames(const char* parent, const char* name);

    btkString m_parent_name;
    btkString m_full_name;   // parent "." name, or the name alone
    int32_t m_own_start = 0;
};

// ---- areas and levels ---------------------------------------------------------

// Whether a message of level passes area (the primary area for null); false
// while logging is off. An area exists only while logging is on, so a given
// one is tested in line.
[[nodiscard]] bool btk_log_primary_level_enabled(LogLevelT level);
[[nodiscard]] inline bool btk_log_level_enabled(btkLogArea* area, LogLevelT level)
{
    if (area)
        return __atomic_load_n(&area->effective_level, __ATOMIC_RELAXED) >= level;
    return btk_log_primary_level_enabled(level);
}
// The area of name (made with the configured level or -1); null while
// logging is off. A second registration keeps the first description.
btkLogArea* btk_log_area_register(const char* name, const char* description);
// A group area over the null-terminated member areas.
btkLogArea* btk_log_area_group_register(const char* name, const char* description, ...);
// Sets the own level and propagates effective levels to the groups; callers
// outside the configuration hold the manager mutex (btk_log_lock_manager).
void btk_log_area_set_level(btkLogArea* area, LogLevelT level);

// ---- loggers and threads ---------------------------------------------------------

// The logger parent.name (name alone for an empty parent), made when missing
// and tied; E_ALREADY_EXISTS when it existed. The caller owns one reference.
btkLogger* btk_log_get_logger(const char* parent, const char* name, const char* description, int32_t* error);
// The calling thread's current logger with a reference added (the dummy
// logger when it has none).
btkLogger* btk_log_current_logger();
// Replaces the thread's current logger (null: the dummy logger); the
// previous one is returned with the stack's reference.
btkLogger* btk_log_set_thread_logger(btkLogger* logger);
// The calling thread's logger stack and operation stack (made on first use
// on threads other than the main one); null when they cannot be made.
btkXArray<btkLogger*>* btk_log_thread_loggers();
btkXArray<LogOpT>* btk_log_thread_ops();
// The current logger's sub-stream for one message; the level is not tested.
btkLoggerOStream* btk_log_open_stream(btkLogArea* area, LogLevelT level);

// ---- ties -----------------------------------------------------------------------------

// Each answers E_OK and does nothing while logging is off.
int32_t btk_log_tie(const char* pattern, const char* exclusion, const char* directory, const char* file_name);
int32_t btk_log_tie_path(const char* pattern, const char* exclusion, const char* path);
int32_t btk_log_untie(const char* pattern, const char* exclusion);
// Checks or makes the directory and makes it the log directory for streams
// made later.
int32_t btk_log_set_dir(const char* path);
