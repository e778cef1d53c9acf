// The check program's command line and its modes: the flag help, the log
// mode's summary file, the IPC client, and the interactive mode's entry.
// Each mode's result is the process exit code (-1 is the host's 255). Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

struct CudaDeviceInfo;
struct PlatExceptionPointers;
class btkOStream;

// Chooses the mode from the arguments (argv[0] is the program) and returns
// its result; anything it does not know prints the help.
int vexil_dispatch_command_line(int argc, const char* const* argv);
// Prints the flag help; 0.
int vexil_print_help();
// The entry guard's filter: writes the automatic traceback; 1.
int vexil_traceback_filter(PlatExceptionPointers* pointers, void* data);

// Interactive mode as the program runs it: loads the dialog module beside
// the program (vexil_dialog_module_path) and runs its entry, which runs
// vexil_run_dialog_mode. A module that is missing or cannot be loaded (not
// a library, cut short, from another build, without the entry) makes it print
// "Cannot load the dialog module: <reason>\nError initializing UI\n" on
// standard error and answer 1, as a toolkit that cannot start.
int vexil_run_dialog_module();
// The build id of the dialog module built with the program, set by the
// program's entry before the dispatch: a module of another build is then
// refused before anything of it runs ("<path> is not the dialog module of
// this program"). Null: any module is taken.
extern const char* vexil_dialog_module_expected_id;
// The dialog module's file: "gpucheck_dialog.so" in the program's own
// folder; empty when the program's path is unknown.
[[nodiscard]] std::string vexil_dialog_module_path();
// The dialog module's entry (exported by name from the module alone).
extern "C" int vexil_dialog_module_run();
// Interactive mode: 0 after the verdict dialog has closed, 1 when the user
// interface could not be started or the dialog could not be made.
int vexil_run_dialog_mode();
// Log mode: writes the summary file at path; 0 when it was written, -1 when
// it could not be created or written.
int vexil_run_log_mode(const char16_t* path);
// IPC client mode: sends the probe's results to the local port; -1 for a
// port that is not a positive decimal number, else 1.
int vexil_run_ipc_client(const char16_t* port_text);
// Writes one record's memory, name, major and minor; returns the stream.
btkOStream& vexil_send_device_record(btkOStream& stream, const CudaDeviceInfo& record);
