// This module implements the environment over glibc's setenv and unsetenv,
// which copy their arguments, so callers may free what they passed.
#include "platform/plat_env.h"

#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

// Re-entrant so that an enumeration callback may read variables.
pthread_mutex_t s_env_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

bool valid_name(const char* name)
{
    if (!name || !*name || std::strchr(name, '=')) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool report(int rc)
{
    // Callers unlock before this reads errno; that works because pthread calls return their errors
    // instead of setting errno.
    if (rc != 0) {
        plat_set_last_error_from_errno(errno);
        return false;
    }
    return true;
}

} // namespace

// The result points into the environment itself, not to a copy, and the lock is released before it
// is returned, so a caller must copy it before the variable is next changed. A null name returns
// null without touching the last error.
const char* plat_env_get(const char* name)
{
    if (!name)
        return nullptr;
    pthread_mutex_lock(&s_env_lock);
    const char* value = std::getenv(name);
    pthread_mutex_unlock(&s_env_lock);
    if (!value)
        plat_set_last_error(PLAT_ERROR_ENVVAR_NOT_FOUND);
    return value;
}

bool plat_env_set(const char* name, const char* value)
{
    if (!valid_name(name))
        return false;
    // Only a null value removes the variable here; an empty one is stored as an empty value,
    // unlike in plat_env_put.
    if (!value)
        return plat_env_unset(name);
    pthread_mutex_lock(&s_env_lock);
    const int rc = setenv(name, value, 1);
    pthread_mutex_unlock(&s_env_lock);
    return report(rc);
}

bool plat_env_unset(const char* name)
{
    if (!valid_name(name))
        return false;
    pthread_mutex_lock(&s_env_lock);
    const int rc = unsetenv(name);
    pthread_mutex_unlock(&s_env_lock);
    return report(rc);
}

bool plat_env_put(const char* assignment)
{
    // The first '=' splits the text, so "A=b=c" sets A to "b=c", while "=x" has no name and is
    // refused.
    const char* sign = assignment ? std::strchr(assignment, '=') : nullptr;
    if (!sign || sign == assignment) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return false;
    }
    const size_t name_length = static_cast<size_t>(sign - assignment);
    char* name = static_cast<char*>(std::malloc(name_length + 1));
    if (!name) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    std::memcpy(name, assignment, name_length);
    name[name_length] = '\0';
    // Nothing after the sign means removal: "A=" unsets A.
    const bool ok = sign[1] == '\0' ? plat_env_unset(name) : plat_env_set(name, sign + 1);
    std::free(name);
    return ok;
}

void plat_env_enumerate(PlatEnvVisitFn* visit, void* data)
{
    if (!visit)
        return;
    pthread_mutex_lock(&s_env_lock);
    // This walks the live array, so visit may read variables but must not set or remove them,
    // which can move the entries being walked.
    for (char** entry = environ; entry && *entry; entry++) {
        if (!visit(*entry, data))
            break;
    }
    pthread_mutex_unlock(&s_env_lock);
}

void plat_wenv_enumerate(PlatWEnvVisitFn* visit, void* data)
{
    if (!visit)
        return;
    pthread_mutex_lock(&s_env_lock);
    for (char** entry = environ; entry && *entry; entry++) {
        char16_t* wide = plat_utf8_to_u16_dup(*entry);
        // An entry that yields no wide text is skipped and the walk goes on. The text is freed
        // right after the call, so visit must copy what it keeps.
        const bool more = wide == nullptr || visit(wide, data);
        std::free(wide);
        if (!more)
            break;
    }
    pthread_mutex_unlock(&s_env_lock);
}
