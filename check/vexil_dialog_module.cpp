// The interactive mode's loader: the dialog module from the program's own
// folder, its entry, and the account of a module that cannot serve.
#include "check/vexil_modes.h"

#include <cstring>
#include <string>

#include "coretools/services/ct_console.h"
#include "platform/plat_library.h"
#include "platform/plat_system.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

namespace {

constexpr const char* DIALOG_MODULE_FILE = "gpucheck_dialog.so";
constexpr const char* DIALOG_MODULE_ENTRY = "vexil_dialog_module_run";
// Characters of the program's own path.
constexpr uint32_t PROGRAM_PATH_MAX = 4096;
// Characters of a build id in hexadecimal, with the terminator.
constexpr size_t BUILD_ID_MAX = 129;

using DialogModuleEntry = int (*)();

// The interactive mode fails as a toolkit that cannot start does.
int report_unusable_module(const std::string& reason)
{
    console_fprintf(btk_get_stderr(), "Cannot load the dialog module: %s\nError initializing UI\n", reason.c_str());
    return 1;
}

} // namespace

const char* vexil_dialog_module_expected_id = nullptr;

std::string vexil_dialog_module_path()
{
    char program[PROGRAM_PATH_MAX];
    const uint32_t length = plat_get_module_file_name_a(nullptr, program, PROGRAM_PATH_MAX);
    if (length == 0 || length >= PROGRAM_PATH_MAX)
        return {};
    std::string path(program, length);
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos)
        return {};
    path.resize(separator + 1);
    return path + DIALOG_MODULE_FILE;
}

int vexil_run_dialog_module()
{
    const std::string path = vexil_dialog_module_path();
    if (path.empty())
        return report_unusable_module("the program's own folder is unknown");
    if (vexil_dialog_module_expected_id != nullptr) {
        char id[BUILD_ID_MAX];
        // A file that is no whole library is left to the loader, whose
        // account says what is wrong with it.
        const int length = plat_library_file_build_id(path.c_str(), id, sizeof id);
        if (length >= 0 && std::strcmp(id, vexil_dialog_module_expected_id) != 0)
            return report_unusable_module(path + " is not the dialog module of this program");
    }
    // Loaded once for the rest of the process: the toolkit it holds keeps
    // windows, threads and exit handlers that outlive any call.
    PlatLibrary* module = plat_library_load(path.c_str());
    if (module == nullptr)
        return report_unusable_module(plat_library_load_failure());
    const auto entry = reinterpret_cast<DialogModuleEntry>(plat_library_symbol(module, DIALOG_MODULE_ENTRY));
    if (entry == nullptr)
        return report_unusable_module(path + " has no entry " + DIALOG_MODULE_ENTRY);
    return entry();
}
