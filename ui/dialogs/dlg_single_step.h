// The single-step dialogs of trail playback. The status function the
// coordinator polls before each trail action stops replay in a small dialog
// made at run time on the desktop: in the normal run mode with Step,
// Continue and End; in the other run modes also Run to a line, a pause mode
// for repairs when the trail goes out of sequence, and a second dialog that
// lists the trail file with the current line highlighted. Main thread only.
#pragma once

#include <cstdint>

inline constexpr const char* UI_SINGLE_STEP_DEVICE = "ui_single_step";
inline constexpr const char* UI_SINGLE_STEP_TRAIL_DEVICE = "ui_singlestep_trail_dlg";

// The codes the coordinator polls with.
enum : int {
    UI_STEP_BEFORE_ACTION = 0,
    UI_STEP_OUT_OF_SEQUENCE = 1,
    UI_STEP_INPUT_CLOSED = 2,
};

// The status function: -1 when no input trail is open, when single step is
// off outside the single-step run mode, or when a dialog cannot be made;
// otherwise the button that ended the dialog (0 End, 1 Step or Run to,
// 2 Continue, 4 pause mode switched), which replay acts on.
int _ui_single_step_status(int code);
// The out-of-sequence interceptor: enters pause mode unless paused already.
int _ui_single_step_intercept(intptr_t data1, intptr_t data2);
// The Activate of "pause_resume": switches pause mode.
int _ui_single_step_pause(intptr_t data, intptr_t extra);
// The Activate of "show_file": the trail list, made once, shown again.
int _ui_single_step_show_file(intptr_t data, intptr_t extra);
// The Close of the trail list and the Activate of its "close_pb": hides it.
int _ui_single_step_hide_file(intptr_t data, intptr_t extra);
// Moves the trail list's highlight to line n (counted from 1).
void _ui_single_step_highlight(int32_t line);
