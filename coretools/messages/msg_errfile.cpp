// The error file msgerror.txt: appended errors of the message system and
// the printed report of format errors.
#include "coretools/messages/msg_keytable.h"

#include "coretools/services/ct_console.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/files/dka_io.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

#include <cstring>

namespace {

// Collects message-system errors in msgerror.txt, which this code only appends to. One shared
// handle, guarded by a mutex, stays open from the first append until the file is closed, and a
// flag tells the start-up code that an error occurred. Format errors take a separate route: their
// report opens its own handle and repeats everything on the console.
constexpr const char* ERROR_FILE = "msgerror.txt";

dka* s_file = nullptr; // open between an append and its close
int32_t s_written = 0;
bool s_open_failure_reported = false;

thrMutex* error_lock()
{
    // Made once whichever thread comes first.
    static thrMutex* const s_lock = thrCreateMutex();
    return s_lock;
}

} // namespace

int32_t msg_append_error(const char16_t* text)
{
    thrMutexGuard guard(error_lock());
    // Set before the open is tried, so an error counts even when the file cannot be written.
    s_written = 1;
    if (s_file == nullptr)
        s_file = dka_fopen_path(ERROR_FILE, "a", DKA_VERSION_AS_NAMED);
    if (s_file == nullptr) {
        if (!s_open_failure_reported) {
            s_open_failure_reported = true;
            dbg_order_debug_msg("msg_append_error", "Cannot open file to log errors!");
        }
        return 0;
    }
    dka_fprintf(s_file, "%ws", text != nullptr ? text : u"");
    return 1;
}

void msg_error_file_close()
{
    thrMutexGuard guard(error_lock());
    dka_dispose(&s_file);
}

void msg_error_reset()
{
    s_written = 0;
}

int32_t msg_errors_written()
{
    return s_written;
}

// Leaves s_written alone, so format errors by themselves do not make QorIDMsgInit abort.
void msg_report_format_errors(const char* file, int32_t line, const char* text)
{
    if (file == nullptr)
        file = "";
    if (text == nullptr)
        text = "";
    dka* out = dka_fopen_path(ERROR_FILE, "ab", DKA_VERSION_AS_NAMED);
    auto write_both = [&](const char* format, auto... args) {
        if (out != nullptr)
            dka_fprintf(out, format, args...);
        console_printf(format, args...);
    };
    write_both("\n**** %s Compile Errors ****\n", file);
    char prefix[600];
    std::snprintf(prefix, sizeof prefix, "   %.300s(%-d): ", file, line);
    int32_t kind = 0;
    int32_t column = 0;
    // The caret's field is as wide as the prefix plus the column: a 14-character prefix and column
    // 5 give 19, under the text's fifth character.
    for (int32_t i = 0; msg_format_error(i, &kind, &column) == 0; ++i)
        write_both("%s\n%s%s\n%*c\n", msg_format_error_text(kind), prefix, text,
                   static_cast<int>(std::strlen(prefix)) + column, '^');
    dka_dispose(&out);
}
