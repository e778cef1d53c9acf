// What the image store's modules share about system objects: the trace
// lines and the clean-up timer.
#pragma once

namespace imgstore {

// Reports the line (a format with one %s) when the image trace is on.
void img_trace(const char* format, const char* name);
// Starts the two-minute clean-up timer unless it runs; stops it.
void img_start_clean_timer();
void img_stop_clean_timer();

} // namespace imgstore
