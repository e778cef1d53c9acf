// Ghost sessions, the recording side: the option words that switch a
// session on, the ghost directory, and the hook through which the kernel,
// the API and the resource search report their calls, which a recording
// session writes as "~ Ghost..." record lines into the output trail (with
// copies of the files the toolkit read and, on request, a copy of the
// trail text in "ghost.txt"). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/database/db_handle.h"

namespace uitrl {

// Rows of the hook table.
enum : int32_t {
    GHOST_FILE = 0,
    GHOST_LIBRARY_FILE = 1,
    GHOST_CREATE = 2,
    GHOST_CREATE_FROM_STRING = 3,
    GHOST_DESTROY = 4,
    GHOST_MANAGE = 5,
    GHOST_UNMANAGE = 6,
    GHOST_ACTIVATE = 7,
    GHOST_EXIT = 8,
    GHOST_MODIFY = 9,
    GHOST_EXECUTE = 10,
    GHOST_GLOBAL_MODIFY = 11,
    GHOST_GLOBAL_EXECUTE = 12,
    GHOST_BEGIN = 13,
    GHOST_END = 14,
    GHOST_PERFORM = 15,
    GHOST_TRAIL = 16,
    GHOST_ROWS = 17,
};

// 1 when the word is on in the session's option text (decided once).
[[nodiscard]] int _ui_ghost_word_on(const char* word);
// 1 while a session records: the word "rec" without "play" (reported once).
[[nodiscard]] int _ui_ghost_recording();
// The row's recording function while recording: its result (0, or -1 when
// nothing was recorded); -1 otherwise.
int _ui_ghost_hook(int32_t event, db_handle component, intptr_t first, intptr_t second, int32_t count);
// The path of a ghost file: in the ghost directory when the setting names
// an existing one, else in the current directory.
[[nodiscard]] std::string _ui_ghost_file_path(const std::string& name);

// ---- Playback ------------------------------------------------------------------------------------
// 1 while a session plays back: the word "play" (decided once, reported,
// the end of the trail then ends playback).
[[nodiscard]] int _ui_ghost_playback();
// Offers a logical trail line: -1 for a line replay handles itself, 0 for
// a line done (carried out, kept for a callback block, or skipped after a
// report), -2 to stop reading for this turn of the loop.
int _ui_ghost_dispatch_line(const char16_t* line);
// The kernel is about to run (has run) the application's callbacks of the
// action: the next recorded block is carried out (used ones are dropped).
// 0, or -1 without a block.
int _ui_ghost_live_begin(db_handle component, int32_t action);
int _ui_ghost_live_end(db_handle component, int32_t action);
// 1 while playing back when a recorded block waits for the action.
[[nodiscard]] int _ui_ghost_action_is_set(db_handle component, int32_t action);
// The copy recorded for the file while playing back, else null.
[[nodiscard]] const char16_t* _ui_ghost_replay_file_lookup(const char16_t* name, const char16_t* type);
void _ui_ghost_play_reset();

// Forgets the decisions, the recorded files, the pending Begins and the
// trail copy (a process that never asked).
void _ui_ghost_reset();

} // namespace uitrl
