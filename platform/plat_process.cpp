// This module implements program start-up over posix_spawn and exec, the
// Windows command-line rules, and the wide-text view of the environment.
#include "platform/plat_process.h"

#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts programs, expands variables in text and serves wide copies of environment values and of
// the process's own command line. The exec and spawn entry points all end in exec_program or
// spawn_program, the wide ones by way of with_narrow, which converts their texts first. The two
// create-process calls gather their arguments into a ProcessRequest, and create_process splits the
// command line and builds the child's file actions; it shares spawn_child with spawn_program.
// Argument and environment lists are held in TextVector, whose owner must stay alive until the
// start call returns. The state kept between calls is the locked list of wide values and the
// command line text, which is built once.
extern char** environ;

namespace {

// A null-terminated vector of texts from malloc, each element too.
class TextVector {
public:
    TextVector() = default;
    ~TextVector()
    {
        for (size_t i = 0; i < m_count; ++i)
            std::free(m_items[i]);
        std::free(m_items);
    }
    // The destructor frees the array and its texts, so a copy would free them twice.
    TextVector(const TextVector&) = delete;
    TextVector& operator=(const TextVector&) = delete;

    // Appends a text that the vector now owns; false (and the text freed)
    // when the vector cannot grow.
    bool push(char* text)
    {
        // A failed duplication arrives here as null, so callers can push the result of strdup or a
        // converter directly and check one return value.
        if (text == nullptr)
            return false;
        // Room is needed for the new text and the null after it. With capacity 8 the eighth push
        // finds 7 + 2 > 8 and grows the array to 16.
        if (m_count + 2 > m_capacity) {
            const size_t capacity = m_capacity == 0 ? 8 : m_capacity * 2;
            auto items = static_cast<char**>(std::realloc(m_items, capacity * sizeof(char*)));
            // A failed realloc leaves the old array valid and still owned by m_items, so only the
            // new text has to be freed.
            if (items == nullptr) {
                std::free(text);
                return false;
            }
            m_items = items;
            m_capacity = capacity;
        }
        m_items[m_count++] = text;
        m_items[m_count] = nullptr;
        return true;
    }
    [[nodiscard]] char* const* items()
    {
        // A vector that never received a text has no array yet. Callers need a terminated list
        // even then, so one holding just the null is made; null comes back only when that
        // allocation fails.
        if (m_items == nullptr && !ensure_empty())
            return nullptr;
        return m_items;
    }
    [[nodiscard]] size_t count() const { return m_count; }

private:
    bool ensure_empty()
    {
        m_items = static_cast<char**>(std::calloc(1, sizeof(char*)));
        m_capacity = m_items != nullptr ? 1 : 0;
        return m_items != nullptr;
    }
    char** m_items = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
};

// Converts a null-terminated wide list to UTF-8. On failure the texts already pushed stay in out
// and are freed with it. The last check makes an empty list yield a real, empty array.
bool convert_vector(const char16_t* const* wide, TextVector* out)
{
    for (size_t i = 0; wide[i] != nullptr; ++i) {
        if (!out->push(plat_u16_to_utf8_dup(wide[i])))
            return false;
    }
    return out->items() != nullptr;
}

enum class Search { Path, Exact };

// Starts a child; 0 with *pid set, or an errno value.
int spawn_child(const char* path, char* const* argv, char* const* envp, Search search, bool own_group,
                posix_spawn_file_actions_t* actions, pid_t* pid)
{
    posix_spawnattr_t attributes;
    int rc = posix_spawnattr_init(&attributes);
    if (rc != 0)
        return rc;
    sigset_t empty;
    sigemptyset(&empty);
    // The child would otherwise inherit the calling thread's blocked signals; with this flag it
    // starts with none blocked. The attribute values count only for the flags set below.
    short flags = POSIX_SPAWN_SETSIGMASK;
    (void)posix_spawnattr_setsigmask(&attributes, &empty);
    if (own_group) {
        // Group 0 means a new group whose id is the child's own pid, which separates it from
        // signals sent to the caller's group.
        flags |= POSIX_SPAWN_SETPGROUP;
        (void)posix_spawnattr_setpgroup(&attributes, 0);
    }
    (void)posix_spawnattr_setflags(&attributes, flags);
    char* const* environment = envp != nullptr ? envp : environ;
    // Both calls return the error number instead of setting errno, so rc can be handed back as it
    // is. The first looks the name up in PATH when it has no slash; the second takes it as a path.
    rc = search == Search::Path ? posix_spawnp(pid, path, actions, &attributes, argv, environment)
                                : posix_spawn(pid, path, actions, &attributes, argv, environment);
    posix_spawnattr_destroy(&attributes);
    return rc;
}

// Blocks until the child ends and folds its status into one number: exit(3) gives 3, death by
// signal 9 gives 128 + 9 = 137. A wait interrupted by a signal is repeated; another failure gives
// -1 with errno from waitpid.
int wait_exit_code(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

intptr_t fail_errno(int err)
{
    errno = err;
    return -1;
}

// Replaces the running program, so it returns only on failure, always with -1. errno is then
// EINVAL for a null path or argument list, or whatever exec set. A null envp stands for the
// current environment.
intptr_t exec_program(const char* path, const char* const* argv, const char* const* envp, Search search)
{
    if (path == nullptr || argv == nullptr)
        return fail_errno(EINVAL);
    // exec is declared with non-const element pointers but does not change the texts, so dropping
    // the const is sound here.
    auto args = const_cast<char* const*>(argv);
    auto environment = envp != nullptr ? const_cast<char* const*>(envp) : environ;
    if (search == Search::Path)
        execvpe(path, args, environment);
    else
        execve(path, args, environment);
    return -1;
}

intptr_t spawn_program(int mode, const char* path, const char* const* argv, const char* const* envp, Search search)
{
    // Overlay mode is handled before the mode check below and returns only when exec fails, in
    // which case no child exists.
    if (mode == PLAT_P_OVERLAY)
        return exec_program(path, argv, envp, search);
    if (path == nullptr || argv == nullptr
        || (mode != PLAT_P_WAIT && mode != PLAT_P_NOWAIT && mode != PLAT_P_NOWAITO && mode != PLAT_P_DETACH))
        return fail_errno(EINVAL);
    pid_t pid = 0;
    // Only the detach mode asks for a process group of its own. A null envp passes through, and
    // spawn_child puts the current environment in its place.
    const int rc = spawn_child(path, const_cast<char* const*>(argv), const_cast<char* const*>(envp), search,
                               mode == PLAT_P_DETACH, nullptr, &pid);
    if (rc != 0)
        return fail_errno(rc);
    // Wait mode returns the child's exit code, or -1 if waiting fails. The other modes return at
    // once with a process handle made from the pid, and nothing here waits for that child.
    if (mode == PLAT_P_WAIT)
        return wait_exit_code(pid);
    return reinterpret_cast<intptr_t>(plat_handle_make(PlatHandleKind::Process, static_cast<uintptr_t>(pid)));
}

// The wide forms convert path, arguments and environment, then run the
// narrow form.
template <typename Run>
intptr_t with_narrow(const char16_t* path, const char16_t* const* argv, const char16_t* const* envp, Run run)
{
    if (path == nullptr || argv == nullptr)
        return fail_errno(EINVAL);
    PlatU8Path narrow_path(path);
    // These locals own the converted texts and are freed on return, so run must not keep the
    // pointers it is given. An exec that succeeds never comes back here, and one that fails lets
    // them be freed normally.
    TextVector args, environment;
    if (!narrow_path.ok() || !convert_vector(argv, &args) || (envp != nullptr && !convert_vector(envp, &environment)))
        return -1;
    // A null environment has to stay null, since it means the caller's own. An empty vector would
    // instead hand the child an environment with no variables.
    return run(narrow_path.get(), args.items(), envp != nullptr ? environment.items() : nullptr);
}

// Splits a command line by the Windows rules into args.
bool split_command_line(const char* line, TextVector* args)
{
    // Every unit written uses up at least one unit of the line, so a buffer as long as the whole
    // line plus a terminator holds any single argument.
    const size_t length = std::strlen(line);
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == 0)
            return true;
        auto arg = static_cast<char*>(std::malloc(length + 1));
        if (arg == nullptr)
            return false;
        size_t n = 0;
        bool quoted = false;
        // Blanks end an argument only outside quotes. An unclosed quote therefore runs to the end
        // of the line, and a pair of quotes standing alone still makes an empty argument.
        while (*p != 0 && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t slashes = 0;
                while (*p == '\\') {
                    ++slashes;
                    ++p;
                }
                // Backslashes are special only in front of a quote, where each pair becomes one.
                // Three and a quote give one backslash and a literal quote; two and a quote give
                // one backslash, and the quote is left for the next pass to open or close quoting.
                if (*p == '"') {
                    for (size_t i = 0; i < slashes / 2; ++i)
                        arg[n++] = '\\';
                    if (slashes % 2 == 1) {
                        arg[n++] = '"';
                        ++p;
                    }
                } else {
                    // Without a quote after them they are plain text, so C:\dir\x comes through
                    // unchanged.
                    for (size_t i = 0; i < slashes; ++i)
                        arg[n++] = '\\';
                }
            } else if (*p == '"') {
                // Inside quotes a doubled quote stands for one literal quote and quoting goes on:
                // "a""b" yields a"b.
                if (quoted && p[1] == '"') {
                    arg[n++] = '"';
                    p += 2;
                } else {
                    // The quote is dropped and only switches the mode, so it may stand in
                    // mid-argument: a" "b is the single argument a b.
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg[n++] = *p++;
            }
        }
        arg[n] = 0;
        // push frees arg when it fails, so it must not be freed again here.
        if (!args->push(arg))
            return false;
    }
}

// Records the error and returns 0, letting callers report and leave in one statement. Here 0 is
// the failure result of the create and expand calls.
int32_t fail_code(uint32_t code)
{
    plat_set_last_error(code);
    return 0;
}

// Common form of the narrow and wide create calls. It owns none of its pointers; the caller keeps
// the texts alive until create_process returns.
struct ProcessRequest {
    const char* application;
    const char* command_line;
    bool inherit_handles;
    uint32_t flags;
    char* const* environment;  // null: the process's own
    const char* current_directory;
    bool use_std_handles;
    PlatHandle std_handles[3];
};

int32_t create_process(const ProcessRequest& request, PlatProcessInformation* information)
{
    // A suspended start is refused before anything is allocated or started, so a caller never gets
    // a running child when it asked for a stopped one.
    if ((request.flags & PLAT_CREATE_SUSPENDED) != 0)
        return fail_code(PLAT_ERROR_NOT_SUPPORTED);
    if (information == nullptr || (request.application == nullptr && request.command_line == nullptr))
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    TextVector args;
    // The command line, when given, supplies the whole argument list, program name included. With
    // only an application, its path becomes the sole argument.
    if (request.command_line != nullptr ? !split_command_line(request.command_line, &args)
                                        : !args.push(strdup(request.application)))
        return fail_code(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    // A command line of nothing but blanks splits into no arguments. The application's path then
    // stands in as the first one; without an application the request is invalid.
    if (args.count() == 0 && request.application != nullptr && !args.push(strdup(request.application)))
        return fail_code(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    if (args.count() == 0)
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    const char* program = request.application != nullptr ? request.application : args.items()[0];
    // PATH is searched only for a bare name taken from the command line. The line "ls -l" searches
    // for ls, while "./tool" or a given application is used exactly as written.
    const Search search =
        request.application == nullptr && std::strchr(program, '/') == nullptr ? Search::Path : Search::Exact;

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return fail_code(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    // rc carries the first error through the following steps, each of which runs only while it is
    // 0. That leaves one place to destroy the actions and one to report.
    int rc = 0;
    if (request.current_directory != nullptr)
        rc = posix_spawn_file_actions_addchdir_np(&actions, request.current_directory);
    // Index i is also the child's descriptor number: 0 input, 1 output, 2 error. A handle without
    // a descriptor adds no action, so the child keeps what it inherits at that number.
    for (int i = 0; rc == 0 && request.use_std_handles && i < 3; ++i) {
        const int fd = plat_handle_descriptor(request.std_handles[i]);
        if (fd >= 0)
            rc = posix_spawn_file_actions_adddup2(&actions, fd, i);
    }
    // File actions run in the child in the order they were added. Closing from 3 upward must come
    // after the duplications, or their source descriptors would already be gone.
    if (rc == 0 && !request.inherit_handles)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    if (rc == 0)
        rc = spawn_child(program, args.items(), request.environment, search,
                         (request.flags & PLAT_CREATE_NEW_PROCESS_GROUP) != 0, &actions, &pid);
    posix_spawn_file_actions_destroy(&actions);
    // On failure information is left unwritten, and the errno value is turned into the last-error
    // code.
    if (rc != 0) {
        plat_set_last_error_from_errno(rc);
        return 0;
    }
    // Both handles and both ids carry the same pid; the two handles differ only in their kind.
    information->process = plat_handle_make(PlatHandleKind::Process, static_cast<uintptr_t>(pid));
    information->thread = plat_handle_make(PlatHandleKind::Thread, static_cast<uintptr_t>(pid));
    information->process_id = static_cast<uint32_t>(pid);
    information->thread_id = static_cast<uint32_t>(pid);
    return 1;
}

// The block is a run of terminated texts closed by an empty one: "A=1\0B=2\0\0" gives two entries.
// Adding 1 to the length steps over each terminator. A block that starts with the empty text gives
// an empty environment, not an inherited one.
bool narrow_environment_block(const char* block, TextVector* out)
{
    for (const char* p = block; *p != 0; p += std::strlen(p) + 1) {
        if (!out->push(strdup(p)))
            return false;
    }
    return out->items() != nullptr;
}

// Same layout in 16-bit units: the length and the step count units, and each entry is converted to
// UTF-8 as it is pushed.
bool wide_environment_block(const char16_t* block, TextVector* out)
{
    for (const char16_t* p = block; *p != 0; p += plat_u16_length(p) + 1) {
        if (!out->push(plat_u16_to_utf8_dup(p)))
            return false;
    }
    return out->items() != nullptr;
}

// Appends count units of text to the expansion, keeping the total.
template <typename Char>
void emit(const Char* text, size_t count, Char* destination, uint32_t size, size_t* used)
{
    // The total advances even for units that do not fit. With size 0 nothing is written and
    // destination may be null, which is how the measuring pass works.
    for (size_t i = 0; i < count; ++i, ++*used) {
        if (*used < size)
            destination[*used] = text[i];
    }
}

// These overloads, like the two of variable_value, let the expansion template serve both text
// widths.
size_t text_length(const char* text)
{
    return std::strlen(text);
}

size_t text_length(const char16_t* text)
{
    return plat_u16_length(text);
}

// The value of a variable named by units [name, name + length), in the
// text's own width, into a block from malloc; null when it is unset.
char* variable_value(const char* name, size_t length)
{
    // The name lies inside the source text and ends at a percent sign, not a terminator, so the
    // lookup needs its own copy.
    char* key = strndup(name, length);
    if (key == nullptr)
        return nullptr;
    const char* value = plat_env_get(key);
    std::free(key);
    // The duplicate gives both widths the same ownership rule: expand_into frees whatever it
    // receives.
    return value != nullptr ? strdup(value) : nullptr;
}

char16_t* variable_value(const char16_t* name, size_t length)
{
    auto key = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (key == nullptr)
        return nullptr;
    std::memcpy(key, name, length * sizeof(char16_t));
    key[length] = 0;
    // The environment is looked up by UTF-8 name, so the wide name is narrowed for the lookup and
    // the value found is widened again.
    char* narrow = plat_u16_to_utf8_dup(key);
    std::free(key);
    if (narrow == nullptr)
        return nullptr;
    const char* value = plat_env_get(narrow);
    std::free(narrow);
    return value != nullptr ? plat_utf8_to_u16_dup(value) : nullptr;
}

template <typename Char>
size_t expand_into(const Char* source, Char* destination, uint32_t size)
{
    // Counts the terminator too: with HOME set to /root, "%HOME%/x" becomes "/root/x" and the
    // result is 7 + 1 = 8.
    size_t used = 0;
    const Char* p = source;
    while (*p != 0) {
        const Char* close = nullptr;
        if (*p == '%') {
            close = p + 1;
            while (*close != 0 && *close != '%')
                ++close;
        }
        // A percent sign with no partner, or directly followed by another, is copied as one plain
        // character. In "%%A%" the first is copied and the second then opens the name A.
        if (close == nullptr || *close == 0 || close == p + 1) {
            emit(p, 1, destination, size, &used);
            ++p;
            continue;
        }
        Char* value = variable_value(p + 1, static_cast<size_t>(close - p - 1));
        if (value != nullptr) {
            emit(value, text_length(value), destination, size, &used);
            std::free(value);
        } else {
            // An unset name stays in the text with both percent signs, so "%NO%" is copied as its
            // 4 characters.
            emit(p, static_cast<size_t>(close - p + 1), destination, size, &used);
        }
        // Scanning resumes after the closing sign, so percent signs inside an inserted value are
        // not expanded again.
        p = close + 1;
    }
    const Char terminator = 0;
    emit(&terminator, 1, destination, size, &used);
    return used;
}

// Measures first, so that a result that does not fit leaves the
// destination untouched.
template <typename Char>
uint32_t expand_environment(const Char* source, Char* destination, uint32_t size)
{
    if (source == nullptr)
        return static_cast<uint32_t>(fail_code(PLAT_ERROR_INVALID_PARAMETER));
    const size_t needed = expand_into(source, static_cast<Char*>(nullptr), 0);
    // The needed count is returned whether or not the text was written. A caller sees from a
    // result above size that it must retry with a larger buffer, and can pass a null destination
    // just to measure.
    if (destination != nullptr && needed <= size)
        expand_into(source, destination, size);
    return static_cast<uint32_t>(needed);
}

// Wide values handed out by plat_wgetenv, one per name.
struct WideValue {
    char* name;
    // Owned by the entry, yet callers hold this same pointer, so freeing or replacing it ends the
    // life of what they were given.
    char16_t* value;
    WideValue* next;
};

// Guards the list and the values in it; plat_wgetenv holds it from the lookup until the result is
// chosen.
pthread_mutex_t s_wide_lock = PTHREAD_MUTEX_INITIALIZER;
WideValue* s_wide_values = nullptr;

}  // namespace

intptr_t plat_execv(const char* path, const char* const* argv)
{
    return exec_program(path, argv, nullptr, Search::Exact);
}

intptr_t plat_execvp(const char* path, const char* const* argv)
{
    return exec_program(path, argv, nullptr, Search::Path);
}

// The parameter hides the global environ inside this function. Passing null still selects the
// global one, because exec_program makes that choice.
intptr_t plat_execve(const char* path, const char* const* argv, const char* const* environ)
{
    return exec_program(path, argv, environ, Search::Exact);
}

intptr_t plat_execvpe(const char* path, const char* const* argv, const char* const* environ)
{
    return exec_program(path, argv, environ, Search::Path);
}

intptr_t plat_wexecv(const char16_t* path, const char16_t* const* argv)
{
    // No environment was given, so the lambda ignores its third argument and passes null, which
    // keeps the current environment.
    return with_narrow(path, argv, nullptr, [](const char* p, char* const* a, char* const*) {
        return exec_program(p, a, nullptr, Search::Exact);
    });
}

intptr_t plat_wexecvp(const char16_t* path, const char16_t* const* argv)
{
    return with_narrow(path, argv, nullptr, [](const char* p, char* const* a, char* const*) {
        return exec_program(p, a, nullptr, Search::Path);
    });
}

intptr_t plat_wexecve(const char16_t* path, const char16_t* const* argv, const char16_t* const* environ)
{
    return with_narrow(path, argv, environ, [](const char* p, char* const* a, char* const* e) {
        return exec_program(p, a, e, Search::Exact);
    });
}

intptr_t plat_wexecvpe(const char16_t* path, const char16_t* const* argv, const char16_t* const* environ)
{
    return with_narrow(path, argv, environ, [](const char* p, char* const* a, char* const* e) {
        return exec_program(p, a, e, Search::Path);
    });
}

intptr_t plat_spawnv(int mode, const char* path, const char* const* argv)
{
    return spawn_program(mode, path, argv, nullptr, Search::Exact);
}

intptr_t plat_spawnvp(int mode, const char* path, const char* const* argv)
{
    return spawn_program(mode, path, argv, nullptr, Search::Path);
}

intptr_t plat_spawnve(int mode, const char* path, const char* const* argv, const char* const* environ)
{
    return spawn_program(mode, path, argv, environ, Search::Exact);
}

intptr_t plat_spawnvpe(int mode, const char* path, const char* const* argv, const char* const* environ)
{
    return spawn_program(mode, path, argv, environ, Search::Path);
}

intptr_t plat_wspawnv(int mode, const char16_t* path, const char16_t* const* argv)
{
    // The mode travels in the capture and is checked in spawn_program, after the texts have been
    // converted.
    return with_narrow(path, argv, nullptr, [mode](const char* p, char* const* a, char* const*) {
        return spawn_program(mode, p, a, nullptr, Search::Exact);
    });
}

intptr_t plat_wspawnvp(int mode, const char16_t* path, const char16_t* const* argv)
{
    return with_narrow(path, argv, nullptr, [mode](const char* p, char* const* a, char* const*) {
        return spawn_program(mode, p, a, nullptr, Search::Path);
    });
}

intptr_t plat_wspawnve(int mode, const char16_t* path, const char16_t* const* argv, const char16_t* const* environ)
{
    return with_narrow(path, argv, environ, [mode](const char* p, char* const* a, char* const* e) {
        return spawn_program(mode, p, a, e, Search::Exact);
    });
}

intptr_t plat_wspawnvpe(int mode, const char16_t* path, const char16_t* const* argv, const char16_t* const* environ)
{
    return with_narrow(path, argv, environ, [mode](const char* p, char* const* a, char* const* e) {
        return spawn_program(mode, p, a, e, Search::Path);
    });
}

int plat_wsystem(const char16_t* command)
{
    // A null command asks the C library whether a shell is available, so it must bypass the
    // conversion. For a real command, -1 also covers text that could not be converted.
    if (command == nullptr)
        return std::system(nullptr);
    PlatU8Path text(command);
    return text.ok() ? std::system(text.get()) : -1;
}

int32_t plat_create_process_a(const char* application, char* command_line, PlatSecurityAttributes* process_security,
                              PlatSecurityAttributes* thread_security, int32_t inherit_handles, uint32_t flags,
                              void* environment, const char* current_directory, PlatStartupInfoA* startup,
                              PlatProcessInformation* information)
{
    (void)process_security;
    (void)thread_security;
    // Declared before the request because the request borrows its array, which must last until
    // create_process returns.
    TextVector block;
    if (environment != nullptr && !narrow_environment_block(static_cast<const char*>(environment), &block))
        return fail_code(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    // The three handles in startup are read only when this flag is set; otherwise they are passed
    // as null and no descriptor is redirected.
    const bool std_handles = startup != nullptr && (startup->flags & PLAT_STARTF_USESTDHANDLES) != 0;
    const ProcessRequest request = {
        .application = application,
        .command_line = command_line,
        .inherit_handles = inherit_handles != 0,
        .flags = flags,
        .environment = environment != nullptr ? block.items() : nullptr,
        .current_directory = current_directory,
        .use_std_handles = std_handles,
        .std_handles = {std_handles ? startup->std_input : nullptr, std_handles ? startup->std_output : nullptr,
                        std_handles ? startup->std_error : nullptr},
    };
    return create_process(request, information);
}

int32_t plat_create_process_w(const char16_t* application, char16_t* command_line,
                              PlatSecurityAttributes* process_security, PlatSecurityAttributes* thread_security,
                              int32_t inherit_handles, uint32_t flags, void* environment,
                              const char16_t* current_directory, PlatStartupInfoW* startup,
                              PlatProcessInformation* information)
{
    (void)process_security;
    (void)thread_security;
    PlatU8Path app(application), line(command_line), directory(current_directory);
    // Each of these texts may be null, meaning not given, so a conversion counts as failed only
    // when there was a text to convert.
    if ((application != nullptr && !app.ok()) || (command_line != nullptr && !line.ok())
        || (current_directory != nullptr && !directory.ok()))
        return fail_code(PLAT_ERROR_INVALID_PARAMETER);
    TextVector block;
    if (environment != nullptr) {
        // The flag tells how the untyped block is laid out. Reading it at the wrong width would
        // misplace the terminators and so the end of the block.
        const bool converted = (flags & PLAT_CREATE_UNICODE_ENVIRONMENT) != 0
                                   ? wide_environment_block(static_cast<const char16_t*>(environment), &block)
                                   : narrow_environment_block(static_cast<const char*>(environment), &block);
        if (!converted)
            return fail_code(PLAT_ERROR_NOT_ENOUGH_MEMORY);
    }
    const bool std_handles = startup != nullptr && (startup->flags & PLAT_STARTF_USESTDHANDLES) != 0;
    const ProcessRequest request = {
        .application = app.get(),
        .command_line = line.get(),
        .inherit_handles = inherit_handles != 0,
        .flags = flags,
        .environment = environment != nullptr ? block.items() : nullptr,
        .current_directory = directory.get(),
        .use_std_handles = std_handles,
        .std_handles = {std_handles ? startup->std_input : nullptr, std_handles ? startup->std_output : nullptr,
                        std_handles ? startup->std_error : nullptr},
    };
    return create_process(request, information);
}

uint32_t plat_expand_environment_strings_a(const char* source, char* destination, uint32_t size)
{
    // Here size counts bytes; in the wide form it counts 16-bit units. Both include the
    // terminator.
    return expand_environment(source, destination, size);
}

uint32_t plat_expand_environment_strings_w(const char16_t* source, char16_t* destination, uint32_t size)
{
    return expand_environment(source, destination, size);
}

// The result belongs to the list and must not be freed by the caller. It is null when the variable
// is unset or a conversion or allocation fails.
char16_t* plat_wgetenv(const char16_t* name)
{
    PlatU8Path narrow(name);
    if (!narrow.ok())
        return nullptr;
    pthread_mutex_lock(&s_wide_lock);
    char16_t* result = nullptr;
    const char* value = plat_env_get(narrow.get());
    char16_t* wide = value != nullptr ? plat_utf8_to_u16_dup(value) : nullptr;
    if (wide != nullptr) {
        WideValue* entry = s_wide_values;
        while (entry != nullptr && std::strcmp(entry->name, narrow.get()) != 0)
            entry = entry->next;
        if (entry == nullptr) {
            entry = static_cast<WideValue*>(std::malloc(sizeof(WideValue)));
            char* key = strdup(narrow.get());
            // Either allocation may have failed. Freeing null does nothing, so one path cleans up
            // both, drops the wide text and leaves the list as it was.
            if (entry == nullptr || key == nullptr) {
                std::free(entry);
                std::free(key);
                std::free(wide);
                wide = nullptr;
                errno = ENOMEM;
            } else {
                *entry = WideValue{key, wide, s_wide_values};
                s_wide_values = entry;
                result = wide;
            }
        } else if (plat_u16_length(entry->value) == plat_u16_length(wide)
                   && std::memcmp(entry->value, wide, plat_u16_length(wide) * sizeof(char16_t)) == 0) {
            // Callers may still hold the earlier copy of an unchanged value.
            std::free(wide);
            result = entry->value;
        } else {
            // The value changed, so the old copy is released. A pointer from an earlier call for
            // this name is invalid from here on, and a caller that needs it longer must keep its
            // own copy.
            std::free(entry->value);
            entry->value = wide;
            result = wide;
        }
    }
    pthread_mutex_unlock(&s_wide_lock);
    return result;
}

int plat_wputenv(const char16_t* assignment)
{
    PlatU8Path narrow(assignment);
    if (!narrow.ok())
        return -1;
    // The text must have the form NAME=value. A missing equals sign and a refusal by plat_env_put
    // are both reported as EINVAL.
    if (std::strchr(narrow.get(), '=') == nullptr || !plat_env_put(narrow.get())) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

const char16_t* plat_get_command_line_w()
{
    // The initializer runs once, even when several threads call first, and later calls return the
    // same pointer. The text is kept for the life of the process.
    static const char16_t* const s_line = [] {
        std::string text;
        std::string arguments;
        if (FILE* file = std::fopen("/proc/self/cmdline", "rb")) {
            char buffer[4096];
            size_t n = 0;
            // Files under /proc do not report their length beforehand, so the text is gathered in
            // pieces until a read returns nothing.
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                arguments.append(buffer, n);
            std::fclose(file);
        }
        size_t start = 0;
        while (start < arguments.size()) {
            // Arguments are separated by zero bytes; a last one without its zero runs to the end
            // of the data. The bytes "a\0b c\0" become the line a "b c".
            size_t end = arguments.find('\0', start);
            if (end == std::string::npos)
                end = arguments.size();
            const std::string argument = arguments.substr(start, end - start);
            if (!text.empty())
                text += ' ';
            // An empty argument needs quotes too, or it would vanish between two blanks.
            if (argument.empty() || argument.find_first_of(" \t\"") != std::string::npos) {
                text += '"';
                for (char c : argument) {
                    if (c == '"')
                        text += '\\';
                    text += c;
                }
                text += '"';
            } else {
                text += argument;
            }
            start = end + 1;
        }
        char16_t* wide = plat_utf8_to_u16_dup(text.c_str());
        // A failed conversion yields a static empty text, so callers never receive null.
        return wide != nullptr ? static_cast<const char16_t*>(wide) : u"";
    }();
    return s_line;
}
