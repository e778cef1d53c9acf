// One-shot actions of the inspection tool's menus: a component saved as an
// image file in the format its file name's extension names, and the UI
// database's memory report written to "ui_memory.txt" and shown. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/database/ui_image_info.h"

struct ui_spy_state;

// The image writer's format id for the path's extension, compared without
// regard to case: "PCX" 1, "BMP" or "RLE" 3, "JPG" or "JPEG" 6, "PNG" 7, any
// other (or none) 0, the toolkit's text image format.
[[nodiscard]] int32_t _ui_spy_snapshot_format(const char* path);
// Writes the picture to path in the format of its extension: 0; -1 with the
// message to show in *failure when the image cannot be written in that
// format or the file cannot be opened for writing. info is not changed.
int _ui_spy_snapshot_save(const ui_image_info& info, const char* path, std::u16string* failure);
// "Take Snapshot": asks for a file and saves the image of the tool's
// current component there, showing a failure in a message box. 0, or -1
// when the current key is no live component, nothing was chosen or the
// image could not be saved.
int _ui_spy_snapshot_cb(ui_spy_state* state);

// The report's file name, in the current directory.
inline constexpr const char* SPY_MEMORY_REPORT_FILE = "ui_memory.txt";
// Writes the memory report of the component database to "ui_memory.txt",
// made as a new file, and shows what was written (a bound viewer gets a name
// of the open file, not the fixed name); when the file cannot be made, or
// something not the user's own file is under the name (reported), the
// report goes to the standard output and nothing is shown. 0 when shown, 1
// when written to the standard output, -1 when writing or the viewer failed.
int _ui_spy_dump_mem_cb();
