// The command manager's process-wide tables as the definition interface
// fills and empties them: entering a palette (which issues its handle) or
// a context, taking a palette out (its handle's generation moves on), and
// clearing every table. Main thread only.
#pragma once

#include "ui/commands/cmd_palette.h"

namespace uicmd {

// Enters a made record in the palette table and the handle table: its new
// handle (also in record->handle), or null when memory ran out.
uicmd_palette_handle palette_table_add(uicmd_palette* record);
// Takes the palette out of both tables and frees it (the commands it held
// stay); later lookups of its handle find nothing. 0, or -1 for an invalid
// handle.
int palette_table_remove(uicmd_palette_handle palette);
// Enters a made context at the head of the context list.
void context_list_add(uicmd_context* context);

// Free every command with its registrations and values; every palette,
// the handle table and the current palette; every context; and forget the
// attribute store (deleting its key when it still lives).
void command_table_clear();
void palette_tables_clear();
void context_list_clear();
void attribute_store_forget();

} // namespace uicmd
