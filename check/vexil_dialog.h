// The interactive mode's user interface: the toolkit's start with the
// program's own theme and messages, the verdict dialog with its page, run
// link, copy and About buttons, the About dialog, and the clipboard copy.
// Both dialogs are built from the definitions the program carries, copied
// out to the private temporary directory for the time of their creation.
// Main thread only: every callback runs inside the toolkit's event loop.
#pragma once

#include <cstdint>

// The dialogs, and the components the program reads and writes.
inline constexpr const char* VEXIL_VERDICT_DIALOG = "VexilDlg";
inline constexpr const char* VEXIL_ABOUT_DIALOG = "VexilAbout";

// The page names of the verdict dialog's tab and their labels, by page.
inline constexpr const char* VEXIL_PAGE_NAMES[5] = {"HWVOrvoVopt", "HWXopt", "DRVXopt", "RAMXopt", "HWVOrvoXopt"};
inline constexpr const char* VEXIL_PAGE_LABELS[5] = {"HWVOrvoVLabel", "HWXLabel", "DRVXLabel", "RAMXLabel",
                                                     "HWVOrvoXLabel"};

// The messages of the program's message file.
inline constexpr uint32_t VEXIL_MSG_CANNOT_RUN_TEXT = 0x9645001;
inline constexpr uint32_t VEXIL_MSG_CANNOT_RUN_TITLE = 0x9645002;

// Starts the toolkit for the program (standard streams unbuffered,
// VEXILDLG_DIRECTORY "." when unset, the theme, the module, the output trail
// off, the messages); argc and argv as ui_initialize takes them. The
// toolkit's result: 0, or -1 after "<last error>\nError initializing UI\n"
// on standard error.
int vexil_start_ui(int32_t argc, char** argv);
// Copies the theme out and makes it the toolkit's user style file; the file
// is removed at exit. Before the toolkit starts.
void vexil_install_theme();
// Copies the message file and its index out, starts the message system
// over them and removes both.
void vexil_init_messages();

// Creates the device name from the program's definition (and translation,
// when translation_id is above 0): ui_create_device's result, or -1 when
// the definition could not be copied out.
int vexil_create_dialog_from_resource(int definition_id, int translation_id, const char* name);
// Creates the verdict dialog on the page (0 to 4) with the run link shown
// only for a program path, runs it until it is closed and destroys it: 0,
// or the creation's failure (nothing shown).
int vexil_show_verdict_dialog(int page, const char* program_path, const char* release_text);
// Runs the About dialog in a loop of its own: 0, or the creation's failure.
int vexil_show_about();

// The dialogs' callbacks (no client data).
int vexil_close_dialog_callback(intptr_t data, intptr_t extra);
int vexil_close_about_callback(intptr_t data, intptr_t extra);
int vexil_about_callback(intptr_t data, intptr_t extra);
int vexil_run_product_callback(intptr_t data, intptr_t extra);
int vexil_copy_callback(intptr_t data, intptr_t extra);

// Puts text on the clipboard as Unicode text: 0, or the system error (8
// when no block could be had; the clipboard is then left as it was).
uint32_t vexil_copy_to_clipboard(const char16_t* text);
