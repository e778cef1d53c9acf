// Shared between the session recorder's modules: its settings, path joining,
// the divergence exit and the per-controller file lists.
#pragma once

#include <cstdint>
#include <string>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srclog/btksbrecorder.h"

struct btkSbSettings {
    int32_t mode = 0;
    int32_t disabled = 0;
    std::string record_directory;
    std::string replay_directory;
    btkString recording_name;
    std::string marker_directory;
    std::string record_content_directory;
    int32_t process_number = 0;
    std::string replay_content_directory;
    std::string replay_source_content_directory;
    std::string record_stream_directory;
    std::string replay_stream_directory;
};
extern btkSbSettings s_sb_settings;

// directory + "/" + name (no doubled separator).
std::string btk_sb_join(const std::string& directory, const std::string& name);
// The replay no longer matches its recording: one line naming the event on
// standard error, every stream flushed, the process ends with a failure.
[[noreturn]] void btk_sb_diverge(const char* event);

// Makes the key map and the stream maps when they are missing.
void btk_sb_setup_keys();
// Closes and releases every per-object stream still open (module end), so
// that what their writers left in the streams' caches reaches the files.
void btk_sb_close_streams();

btkSbController::Files* btk_sb_new_files();
void btk_sb_delete_files(btkSbController::Files* files);
