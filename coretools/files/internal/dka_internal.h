// Shared private declarations of the file-object modules.
#pragma once

#include "coretools/files/dka.h"
#include "coretools/files/dka_loc.h"

// The run mode under which the file object traces its operations.
inline constexpr int32_t DKA_TRACE_RUN_MODE = 9998;

// A location method of any signature as the registry stores it.
template <typename Fn>
PlmFn* dka_as_method(Fn* function)
{
    return reinterpret_cast<PlmFn*>(function);
}

inline bool dka_valid(const dka* object)
{
    return dka_is_valid(object) != 0;
}

// Characters before the terminating zero.
inline int32_t dka_wide_length(const char16_t* text)
{
    int32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

class thrMutex;
// A new thread-library mutex (recursive when asked) for a lock made once.
[[nodiscard]] thrMutex* dka_make_mutex(int32_t recursive);

// The one-time start of the file object (built-in kinds, the record pool);
// every allocation and claim runs it first. Safe to call repeatedly.
void dka_module_init();
// Registers the built-in location kinds; called once by dka_module_init.
void dka_register_builtin_kinds();
// Replaces the three location components (host, device, path of the
// standard layout) by the given texts, keeping name, extension and
// iteration. 0, or 4 when the result would not fit the name buffer.
int32_t dka_set_location(dka* object, const char16_t* host, int32_t host_length, const char16_t* device,
                         int32_t device_length, const char16_t* path, int32_t path_length);
// The object's default case flag: 1 (names lower-cased on output) unless
// the type is -6 or -4, the kind is the internal-name kind or the type keeps
// case; 1 for a null object.
[[nodiscard]] int32_t dka_default_case_flag(const dka* object);
// Whether a type-table type keeps the case of its names.
[[nodiscard]] int32_t dka_type_keeps_case(int32_t obj_type);
// Replaces one component's text (the others move along). 0, 4 when the
// name would not fit, 11 for an invalid object or component.
int32_t dka_set_component(dka* object, int32_t component, const char16_t* text, int32_t length);
// Normalises a path text into the path component: separators become '/',
// "./" elements go, repeated separators merge and a non-empty path ends in
// '/'. A text that normalises to nothing stores an empty path. 0, 4, 11.
int32_t dka_put_path(dka* object, const char16_t* text, int32_t length);
// Appends length characters to out at *at (260 characters of room, kept
// terminated); false when they do not fit.
bool dka_wide_append(char16_t* out, int32_t& at, const char16_t* text, int32_t length);
// The local file system's claim of a path part: everything up to the last
// separator becomes the path component; *consumed is where the name starts.
int32_t dkafs_claim_path_part(dka* object, const char16_t* text, int32_t offset, int32_t* consumed);
// Appends the neutral form of the object's path component ('/' separators,
// parent references collapsed, a final '/') to out (260 characters).
int32_t dkafs_append_neutral_path(const dka* object, char16_t* out);
// While on, composing a numbered name on a scheme location is not reported.
void dka_version_report_suppress(int32_t on);
// Resolves the object's own composed name in the directory, keeping a
// directory a directory.
int32_t dka_resolve_own_name(dka* directory, dka* object);

// Frees the object's stream (converters, engine, record) and nulls it.
void dka_free_stream(dka* object);
// Counts an object just opened on a remote or non-local location.
void dka_count_remote_open(dka* object);
// Releases the stream's conversion engine (null safe); dka_free_stream runs it.
void dka_stream_free_engine(dka_stream* stream);

// Allocates with alloc and runs parse on the new object; null (the object
// freed) when either fails.
template <typename Parse>
dka* dka_construct(int32_t (*alloc)(dka**), Parse parse)
{
    dka* object = nullptr;
    if (alloc(&object) != DKA_OK)
        return nullptr;
    if (parse(object) != DKA_OK)
        dka_free_qor_file(&object);
    return object;
}
