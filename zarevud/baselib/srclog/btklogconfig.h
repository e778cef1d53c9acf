// Logging configurations: property maps restricted to the sixteen known keys,
// read from a text file of "key value" lines (btkLogFileConfig), merged with
// the defaults for the header of a log file (btkLogMemConfig), and the plain
// maps of the sections "enable", "disable", "tie" and "untie"
// (btkLogLevel2Config). A configuration belongs to one thread while it is
// read; once applied it is only read, under the log manager's locks.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/srclog/btkpropmap.h"

// Levels and their words in the file.
using LogLevelT = int32_t;
enum : int32_t {
    BTK_LOG_DISABLED = -1,
    BTK_LOG_ERROR = 0,
    BTK_LOG_WARNING = 1,
    BTK_LOG_INFO = 2,
    BTK_LOG_DEBUG = 3,
    BTK_LOG_TRACE = 4,
};

// The known key of name, or null.
struct btkLogKey {
    const char* name;
    int32_t type;
};
const btkLogKey* btk_log_known_key(const char* name);
// The keys in byte order.
const btkLogKey* btk_log_known_keys(int32_t* count);

class btkLogConfig : public btkPropertyMap {
public:
    virtual bool HasChanged() = 0;
    virtual int32_t Reload() = 0;

    // Shared by the file and memory configurations.
    bool IsValidName(const char* name) override;
    int32_t GetType(const char* name, int32_t* type) override;
    // The text form: key, blank, value (quoted strings, quoted character,
    // numbers, YES/NO); one "key name value\n" line per section entry;
    // E_UNSUPPORTED for report_areas and suppress_mute_loggers.
    int32_t GetText(const char* name, btkString& text) override;
    // Quotes removed, then parsed by the key's type; section keys store
    // entries (see the file's grammar).
    int32_t SetFromText(const char* name, const char* text) override;
};

class btkLogFileConfig : public btkLogConfig {
public:
    btkLogFileConfig() = default;

    // Reads the file: E_OK or the last failing line's code; E_INVALID_ARG,
    // E_NOT_FOUND, E_NOT_FILE or E_NOT_ACCESSIBLE before reading.
    int32_t Read(const char* path);

    btkPropertyMap* CreateMap(const char* name, int32_t* error) override;
    bool HasChanged() override;
    int32_t Reload() override;

    const btkString& Path() const { return m_path; }

private:
    int32_t read_lines(const char* text, int32_t length);

    btkString m_path;          // the file last read; null until then
    int64_t m_modified = -1;   // its modification time
};

// The merged view of configurations, newest first, over the defaults.
class btkLogMemConfig : public btkLogConfig {
public:
    // configs in the order they were added; program the program's base name.
    btkLogMemConfig(btkXArray<btkLogConfig*>& configs, const char* program);

    btkPropertyMap* CreateMap(const char* name, int32_t* error) override;
    bool HasChanged() override { return false; }
    int32_t Reload() override;
};

// The entries of one section: any name, values set from text are strings.
class btkLogLevel2Config : public btkPropertyMap {
public:
    btkPropertyMap* CreateMap(const char* name, int32_t* error) override;
};

// Splits text like a configuration line: the first field (after leading
// blanks and tabs) and the rest from the second field on, trailing blanks
// and tabs dropped. False when there is no first field.
bool btk_log_split_fields(const char* text, btkString& first, btkString& rest);
// Replaces the level words in text by their numbers.
void btk_log_replace_level_words(btkString& text);
