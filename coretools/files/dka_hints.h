// Content hints and instantiator records of file objects. Hints tell the
// location kind which model a file holds (its name, how the file depends on
// it, flags, a category and up to 9 numbered properties); they ride as a
// data slot, are copied with the object, dropped when its name changes, and
// announced to the location whenever they are set or copied. Instantiator
// records (never copied) carry instance names to the registered
// instantiators; no registry is installed in this system unless a caller
// installs one.
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

inline constexpr int32_t DKA_HINT_PROPERTIES_MAX = 9;

struct DkaHintProperty {
    int32_t id;
    char* text; // owned by the record
};

struct DkaContentHints {
    char16_t model[DKA_NAME_MAX]; // the model's name with extension
    char16_t category[DKA_NAME_MAX];
    int32_t dependency; // 2 to 4 require a model
    int32_t flags;
    int32_t property_count; // 0 to 9
    DkaHintProperty* properties; // null when the count is 0
};

// 0; 2 no hints (every output cleared); 9 invalid object or a null
// dependency or flags output. *hints is null when the model name is empty,
// *category null when empty.
int32_t dka_get_content_hints(dka* object, const DkaContentHints** hints, int32_t* dependency, int32_t* flags,
                              const char16_t** category, int32_t* property_count,
                              const DkaHintProperty** properties);
// 0 (with *has 0 or 1), 9 for an invalid object.
int32_t dka_has_content_hints(dka* object, int32_t* has);
// 0; 9 invalid object or a dependency of 2 to 4 without a composable model;
// 3 the slot cannot be made; 6 no memory.
int32_t dka_set_content_hints_dka(dka* object, dka* model, int32_t dependency, int32_t flags,
                                  const char16_t* category, int32_t property_count,
                                  const DkaHintProperty* properties);
int32_t dka_set_content_hints(dka* object, const char16_t* model_path, int32_t dependency, int32_t flags,
                              const char16_t* category, int32_t property_count, const DkaHintProperty* properties);
// Renames the object after its hints' model (when the location asks for
// content names and the dependency is not 1).
int32_t dka_name_from_content(dka* object);

// ---- Instantiators -------------------------------------------------------------------
struct NdInstantiator;
// The names a propagation may fall back on (flag 0x2).
struct NdContext {
    int32_t count;
    const char16_t* const* names;
};
// Hooks of an instantiator registry, installed by whoever keeps one.
struct NdRegistry {
    int32_t size; // sizeof(NdRegistry); the table grows only by appending
    // The instantiators of the names into *out (a count is returned).
    int32_t (*collect)(NdRegistry* registry, int32_t count, const char16_t* const* names, int32_t type,
                       NdInstantiator*** out);
    // 0 when the instantiator took the name.
    int32_t (*instantiate)(NdInstantiator* instantiator, const char16_t* name, int32_t flags, void* data);
    void (*release)(NdInstantiator* instantiator);
    void (*release_list)(NdInstantiator** list);
};
void qore_set_ndreg(NdRegistry* registry);
// The installed registry; null ("NOT REGISTERED" on the order-debug channel) when none.
[[nodiscard]] NdRegistry* qore_get_ndreg();
// The number of instantiators that took the name.
int32_t ndinst_propagate(NdRegistry* registry, int32_t count, const char16_t* const* names, int32_t type,
                         const char16_t* name, int32_t flags, const NdContext* context, void* data);

// The instantiator record of an object.
struct DkaInstantiatorRecord {
    int32_t flags;
    char16_t* name; // the name to propagate
    int32_t instantiator_count;
    char16_t** instantiators;
    int32_t extra_count; // further names of the record
    char16_t** extra_names;
};
// Attaches a record (copied) to the object. 0, 6, 11.
int32_t dka_set_instantiators(dka* object, const DkaInstantiatorRecord* record);
// Propagates the record's names; the number of instantiators that took them.
int32_t dka_propagate_instances(dka* object);
// The event an instantiator gets (as the flags of its instantiation hook,
// with the record's name) when the file of its object is being closed.
inline constexpr int32_t DKA_ND_EVENT_CLOSE = 65485;
// Tells the object's instantiators that its file is being closed: the
// number that took the notice; 0 without a record, instantiator names or
// registry.
int32_t dka_propagate_close(dka* object);
// Prints the hints' lines of the debug print (nothing without hints).
void dka_print_content_hints(const dka* object);
