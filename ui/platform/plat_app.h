// The Windows level's start and end, and the small services the rest of the
// platform layer leans on: the hidden "Application" window that receives
// system messages and every timer, with its list of message handlers; the
// refusal of keyboard-language switches the application's code page cannot
// show; a cache of memory drawing contexts; unique global atoms; the module
// instance; the operating-system version value and its description line.
// Main thread only; the window, its handlers and the atoms live from open to
// close, the context cache and the version value for the process.
//
// The layers below reach the services of namespace uiplat through the
// forwarders of ui/platform/plat_queries.h, which carry the same names in
// the global namespace; the platform start installs these behind them.
#pragma once

#include <cstdint>

#include "platform/display/plat_wintypes.h"

// A message handler of the application window.
using UintWindowProcFn = intptr_t(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// ---- Open and close ------------------------------------------------------------
// Version, display scaling, the visual-styles library, the application
// window, the menu show delay and the keyboard language. 0, or -1 when the
// calling thread gets no display connection. The arguments are ignored.
int _uint_open(int32_t* argc, char** argv, const char* class_name);
// Destroys the application window and frees its atoms and handlers. 0.
int _uint_close();

// ---- The application window -----------------------------------------------------
// Registers the class "Application" and makes the window once: 0, or -1
// after a report.
int _uint_create_app_window();
// Destroys the window, deletes every unique atom (last first) and frees the
// atom and handler lists.
void _uint_app_window_close();
// The class procedure: the first matching handler's answer, else the
// default procedure's.
PlatLresult _uint_app_window_proc(PlatHwnd window, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// The handler of WM_INPUTLANGCHANGEREQUEST and WM_INPUTLANGCHANGE: 0 for a
// refused request, else the default procedure's answer.
intptr_t _uint_input_language_proc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// ---- Instance -------------------------------------------------------------------
// Keeps the first non-null instance only.
void _uint_set_instance(PlatHinstance instance);
// The native instance table's Windows row: 0 / 0 when the given handle is
// the kept one, else -1.
int _uint_get_native_instance(PlatHinstance* instance);
int _uint_set_native_instance(PlatHinstance instance);

// The deferred redraw list's order of {depth, component} keys: deeper first,
// then the greater handle first.
struct ui_redraw_key {
    int32_t depth;
    int32_t component;
};
[[nodiscard]] int _ui_redraw_list_compare(const void* a, const void* b);

namespace uiplat {

// The window, null until made and again from the start of its destruction.
[[nodiscard]] PlatHwnd _uint_get_app_window();
// Appends a handler of message: the first one registered for a message is the
// one called. 0.
int _uint_app_window_set_handler(uint32_t message, UintWindowProcFn* handler);
// A memory context for drawing off screen, from the cache when caching is on.
[[nodiscard]] PlatHdc _uint_get_compatible_dc(PlatHdc context);
// Back to the cache in the state it was made in, its own bitmap selected
// again (1), or deleted (the delete's result) when the cache does not hold it.
int _uint_release_compatible_dc(PlatHdc memory);
// A new global atom for name, or for name with ":1", ":2", ... appended when
// the name is taken; 0 on failure. Deleted at close.
[[nodiscard]] uint16_t _uint_add_unique_atom(const char16_t* name);
// The unique atom for name kept in *slot: made on the first call, and again
// after the close deleted it (the close clears the slot). 0 on failure.
[[nodiscard]] uint16_t _uint_kept_unique_atom(uint16_t* slot, const char16_t* name);
[[nodiscard]] PlatHinstance _uint_get_instance();
// (major << 8) | minor in the form 0xA00, 0x601; the first call reports the
// description line.
[[nodiscard]] int32_t _uint_get_os_version();

} // namespace uiplat
