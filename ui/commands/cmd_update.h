// Component updates: a command's access state and value turned into the
// sensitivity, visibility, user-input mode and value of each component
// registered on it, after an execution, at idle time for every command of
// every active or marked palette, and for one component at a time inside
// a palette scope the caller closes. Palette-update timing (on while the
// timing switch and its file are set) writes one line per palette. Main
// thread only.
#pragma once

#include <cstdint>

#include "ui/commands/cmd_command.h"
#include "ui/commands/cmd_palette.h"

namespace uicmd {

// What an update pushes: an access state and the value (type 0: none).
struct uicmd_update_input {
    int32_t state;
    uicmd_value value;
};

// A per-command function of a palette update, handed {timing list, palette}.
using UicmdPaletteUpdateFn = int(void* command, void* datum);

// 1, or 0 when a write failed (reported).
int _uicmd_command_update_component(uicmd_command* command, uicmd_palette_handle palette,
                                    _uiCmdComponent* registration, const uicmd_update_input* input);
// Updates the registrations of the palette's context unless every one is
// deferred to its popup's opening. 1.
int _uicmd_command_update(uicmd_command* command, uicmd_palette_handle palette, uicmd_context* context);
// One component's registration for the action, inside the scope of its
// palette (opened here when another palette's scope is current): the
// result, -1 when the component is not registered.
int _uicmd_command_one_component_update(db_handle component, uicmd_command* command, int32_t action);
// Closes the current palette's scope: 1, or 0 when its access post
// functions failed.
int _uicmd_command_one_component_update_end();
// Runs the on-update functions for the component (and item). 0.
int _uicmd_command_do_component_on_update_funcs(uicmd_command* command, db_handle component, const char* item);
// One palette's update: 1, or 0 / -1 as the per-command function or the
// stages gave.
int _uicmd_palette_update_func(uicmd_palette_handle palette, int32_t with_stages, uicmd_command* const* commands,
                               int32_t count, int32_t force, UicmdPaletteUpdateFn* function, void* timing);
// Every active or marked palette of every context: 0, or -1.
int _uicmd_palette_update_interface();
// Writes and frees a timing list.
void _uicmd_palette_timing_report(void* timing);

} // namespace uicmd
