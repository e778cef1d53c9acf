// The command-line dispatch, the flag help and the entry guard's filter.
#include "check/vexil_modes.h"

#include "coretools/services/ct_console.h"
#include "platform/plat_guard.h"
#include "platform/plat_thread.h"
#include "platform/plat_utf16.h"
#include "zarevud/baselib/srcsys/btktraceback.h"

#include <cstdlib>

namespace {

// Both options compared here, "-logfile=" and "-ipcport=", are nine characters long with their
// '='. An option of another length needs a count of its own.
constexpr size_t OPTION_LENGTH = 9;

bool has_option(const char16_t* argument, const char16_t* option)
{
    // A shorter argument is not read past its end, because its terminating zero already differs
    // from the option's character at that place.
    for (size_t i = 0; i < OPTION_LENGTH; i++) {
        if (argument[i] != option[i])
            return false;
    }
    return true;
}

// The text after the first '=' of an argument that begins with an option.
const char16_t* option_value(const char16_t* argument)
{
    // The loop does not look for the terminator, so has_option must have matched first, which
    // proves an '=' at index 8. "-logfile=a.txt" gives "a.txt". The result points into the
    // argument and lives no longer than it.
    while (*argument != u'=')
        argument++;
    return argument + 1;
}

// The arguments as wide texts, freed with the object.
class WideArguments {
public:
    WideArguments(int argc, const char* const* argv) : m_count(argc > 0 ? argc : 0), m_texts(nullptr), m_ok(true)
    {
        if (m_count == 0)
            return;
        // Zeroed slots let the destructor walk the whole array after a conversion failed half way,
        // since free does nothing on null.
        m_texts = static_cast<char16_t**>(std::calloc(static_cast<size_t>(m_count), sizeof *m_texts));
        m_ok = m_texts != nullptr;
        for (int i = 0; m_ok && i < m_count; i++) {
            m_texts[i] = plat_utf8_to_u16_dup(argv[i]);
            m_ok = m_texts[i] != nullptr;
        }
    }
    ~WideArguments()
    {
        for (int i = 0; m_texts && i < m_count; i++)
            std::free(m_texts[i]);
        std::free(m_texts);
    }
    // A copy would free the same texts a second time.
    WideArguments(const WideArguments&) = delete;
    WideArguments& operator=(const WideArguments&) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] const char16_t* at(int i) const { return m_texts[i]; }

private:
    int m_count;
    char16_t** m_texts; // from the C heap, as the platform's conversion gives them
    bool m_ok;
};

} // namespace

int vexil_dispatch_command_line(int argc, const char* const* argv)
{
    const WideArguments arguments(argc, argv);
    if (!arguments.ok())
        return vexil_print_help();
    if (arguments.count() == 1)
        return vexil_run_dialog_module();
    // A count of 0, or of 3 and more, falls through to the help, as does a single argument with
    // neither option, such as -help.
    if (arguments.count() == 2) {
        const char16_t* argument = arguments.at(1);
        if (has_option(argument, u"-logfile="))
            return vexil_run_log_mode(option_value(argument));
        if (has_option(argument, u"-ipcport="))
            return vexil_run_ipc_client(option_value(argument));
    }
    return vexil_print_help();
}

int vexil_print_help()
{
    console_printf("\nflag options:\n\n");
    console_printf(" -logfile=<path>: path to log file (relative or absolute)\n");
    console_printf(" -help:  show this message \n\n");
    return 0;
}

int vexil_traceback_filter(PlatExceptionPointers* pointers, void*)
{
    btkTraceback_SetProcessName("KVXVexil", 1);
    // The path is printed before the traceback is written, so the user has it even when the
    // writing fails.
    const char* path = btkTraceback_FileName();
    console_printf("Generating automatic traceback in %s...\n", path);
    btkTraceback_Write(pointers, path, plat_current_thread_id());
    return 1;
}
