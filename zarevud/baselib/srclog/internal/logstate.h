// The logging module's process-wide state and implementation classes,
// shared by the manager, the loggers and the streams. Which lock guards
// which field is noted at the field; the order of taking them is manager,
// logger, tie, format, header, then stream mutexes.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srclog/btklogconfig.h"
#include "zarevud/baselib/srclog/btklogger.h"
#include "zarevud/baselib/srclog/btklogmanager.h"
#include "zarevud/baselib/srclog/btklogstream.h"
#include "zarevud/rtlcore/btk_errors.h"

class thrMutex;
class thrLocalObject;
class btkFSEntry;
struct btkLogTie;

struct LogOp {
    int32_t id;
    btkString name;
    uint8_t flags;
};

struct btkLogThreadStacks {
    btkXArray<btkLogger*> loggers;  // one reference each
    btkXArray<LogOpT> operations;
};

class btkImplLogger : public btkLogger {
public:
    btkImplLogger(const char* parent, const char* name, const char* description);

    int32_t Release() override;
    btkLogger* CreateSibling(const char* name, const char* description, int32_t* error) override;
    btkLogger* CreateChild(const char* name, const char* description, int32_t* error) override;
    OStream* OpenStream(btkLogArea* area, LogLevelT level) override;
    void StartOperation(const char* name) override;
    void FinishOperation() override;

    // Reuse from the free list under new names.
    void Rename(const char* parent, const char* name, const char* description);
    // Binding to a stream with a mark (" (AUTO)" when ties change); the
    // caller holds the logger mutex.
    void Bind(btkLogStream* stream, const char* mark);
    void Unbind(const char* mark);
    // The id of this logger's latest operation on the calling thread, or -1.
    int32_t OperationId();
    // Writes the pending created line; callers hold the stream mutex.
    void WritePendingCreated();

    btkLogStream* Stream() const { return m_stream; }
    const btkString& Description() const { return m_description; }

    btkLogTime m_created{ 0, 0 };
    btkString m_description;
    btkString m_spare;                    // kept empty
    btkLogStream* m_stream = nullptr;     // one reference; null while unbound
    bool m_pending = false;               // the created line waits for the first line
    btkClassXArray<LogOp> m_operations;   // open operations in start order

private:
    void lifecycle(char type, const char* text, const char* suffix, const char* mark);
};

class btkDummyLogger : public btkLogger {
public:
    btkDummyLogger() : btkLogger("", "$AutoDummy$") {}
    btkObject* AddRef() override { return this; }
    int32_t Release() override { return 1; }
    btkLogger* CreateSibling(const char*, const char*, int32_t*) override { return this; }
    btkLogger* CreateChild(const char*, const char*, int32_t*) override { return this; }
    OStream* OpenStream(btkLogArea*, LogLevelT) override;
    void StartOperation(const char*) override {}
    void FinishOperation() override {}
};

struct btkLogTie {
    btkString pattern;
    btkString exclusion;                  // empty: none
    btkLogStream* stream = nullptr;       // the loggers' bindings hold the references
    btkXArray<btkImplLogger*> loggers;

    bool Matches(const btkString& full_name) const;
    // pattern, or pattern "/" exclusion.
    btkString Key() const;
};

class btkImplLogManager : public btkLogManager {
public:
    btkObject* AddRef() override { return this; }
    int32_t Release() override { return 1; }
    btkLogger* CreateLogger(const char* name, const char* description, int32_t* error) override;
    btkLogger* FindLogger(const char* full_name) override;
};

class btkDummyLogManager : public btkLogManager {
public:
    btkObject* AddRef() override { return this; }
    int32_t Release() override { return 1; }
    btkLogger* CreateLogger(const char* name, const char* description, int32_t* error) override;
    btkLogger* FindLogger(const char* full_name) override;
};

struct btkLogState {
    int32_t status = E_NOT_INITIALIZED;
    int32_t baselib_status = E_NOT_INITIALIZED;
    bool off = true;
    int32_t default_precision = 3;
    btkString config_path;
    btkFSEntry* config_found = nullptr;      // manager mutex once on
    bool configured = false;                 // manager mutex

    btkDummyLogManager* dummy_manager = nullptr;
    btkDummyLogger* dummy_logger = nullptr;
    btkDummyLogStream* dummy_stream = nullptr;
    btkDummyLogSubStream* dummy_substream = nullptr;

    thrLocalObject* thread_slot = nullptr;   // stacks of threads other than the main one
    btkLogThreadStacks* main_stacks = nullptr;

    // Only while logging is on.
    thrMutex* manager_mutex = nullptr;
    btkStringMap<btkLogArea*>* areas = nullptr;   // manager mutex
    btkLogArea* primary = nullptr;
    btkStringMap<int32_t>* levels = nullptr;      // manager mutex
    btkXArray<btkLogConfig*>* configs = nullptr;  // manager mutex

    thrMutex* format_mutex = nullptr;
    btkLogLineFormat* format = nullptr;           // format mutex
    btkString log_dir;                            // format mutex
    btkString base_name;                          // format mutex
    btkString program_name;

    thrMutex* header_mutex = nullptr;             // a leaf: taken under stream mutexes
    btkString header_text;                        // header mutex: the merged configuration's lines

    thrMutex* tie_mutex = nullptr;
    btkStringMap<btkLogStream*>* streams = nullptr;       // tie mutex
    btkImplLogSubStream* free_substreams = nullptr;       // tie mutex: linked through NextFree
    btkXArray<btkLogTie*>* ties = nullptr;                // entry 0 is the default tie

    thrMutex* logger_mutex = nullptr;
    btkStringMap<btkImplLogger*>* loggers = nullptr;      // logger mutex
    btkMap<btkImplLogger*, btkLogTie*>* logger_ties = nullptr;
    btkXArray<btkImplLogger*>* free_loggers = nullptr;

    btkImplLogManager* manager = nullptr;
    btkLogManager* current = nullptr;
};

// The state after the start-up has run.
btkLogState& btk_log_state();
// The calling thread's stacks, made on first use (null when they cannot be).
btkLogThreadStacks* btk_log_thread_stacks();
// Rebuilds the header text from the configuration list; callers hold the
// format mutex.
void btk_log_refresh_header();
