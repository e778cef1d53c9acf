// Content hints and instantiator records as data slots of file objects.
#include "coretools/files/dka_hints.h"

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_printf.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/paths/qor_filekind.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>

namespace {

constexpr int32_t HINTS_RUN_MODE = 7324468;
constexpr int32_t FALLBACK_NAMES_FLAG = 0x2;
constexpr int32_t PRESERVING_TYPE = 872;

// Stays negative until hints_type first runs, which happens only when hints are set; hints_of
// takes a negative id to mean that no object can carry hints yet.
int32_t s_hints_type = -1;
NdRegistry* s_registry = nullptr;

bool tracing()
{
    return run_mode_is(DKA_TRACE_RUN_MODE) || run_mode_is(HINTS_RUN_MODE);
}

// Gives null both for a null text and when memory runs out, so callers cannot tell the two apart;
// the length + 1 carries the terminator along.
char* copy_text(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(getmem_null(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void free_properties(DkaHintProperty* properties, int32_t count)
{
    if (properties == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        freemem(properties[i].text);
    freemem(properties);
}

// Copies count properties; null when count is 0 or memory runs out.
DkaHintProperty* copy_properties(const DkaHintProperty* source, int32_t count)
{
    if (count <= 0 || source == nullptr)
        return nullptr;
    auto* copy = static_cast<DkaHintProperty*>(getmem_null(sizeof(DkaHintProperty) * count));
    if (copy == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        copy[i].id = source[i].id;
        // A text that cannot be duplicated leaves its entry with the id and a null text; the other
        // entries are still copied.
        copy[i].text = copy_text(source[i].text);
    }
    return copy;
}

void free_hints(void* value)
{
    auto* hints = static_cast<DkaContentHints*>(value);
    if (hints == nullptr)
        return;
    free_properties(hints->properties, hints->property_count);
    freemem(hints);
}

// Slot callback for copying an object. The destination is nulled first, so a null source or a
// failed allocation leaves the new object without hints instead of with a half-made record.
void copy_hints(void* source_value, void** destination)
{
    const auto* source = static_cast<const DkaContentHints*>(source_value);
    *destination = nullptr;
    if (source == nullptr)
        return;
    auto* copy = static_cast<DkaContentHints*>(getmem_null(sizeof(DkaContentHints)));
    if (copy == nullptr)
        return;
    // The flat copy also takes over the source's properties pointer. The next statement replaces
    // it with a deep copy, without which both records would free the same array.
    std::memcpy(copy, source, sizeof *copy);
    copy->properties = copy_properties(source->properties, source->property_count);
    // Keeps the rule that a null properties pointer goes with a count of 0, also when the copy ran
    // out of memory.
    if (copy->properties == nullptr)
        copy->property_count = 0;
    *destination = copy;
}

// The copy's new owner hears of its hints.
void announce_hints(void*, void** destination, void* context)
{
    if (destination != nullptr && *destination != nullptr && dka_is_valid(static_cast<dka*>(context)))
        dkaloc_call_F(static_cast<dka*>(context), DkaSetContentHints);
}

// Hands the registry the free, copy and announce callbacks together with s_hints_type, where the
// id is kept. Setters go through here, while lookups read s_hints_type directly and so register
// nothing.
int32_t hints_type()
{
    dataslot_type_id(free_hints, copy_hints, announce_hints, &s_hints_type);
    return s_hints_type;
}

DkaContentHints* hints_of(dka* object)
{
    if (s_hints_type < 0)
        return nullptr;
    // The last argument is 0 for a pure lookup; the setter passes 1 because it needs a slot to
    // fill. An absent slot and an empty one both count as no hints.
    void** slot = dka_get_data_slot(object, s_hints_type, 0);
    return slot != nullptr ? static_cast<DkaContentHints*>(*slot) : nullptr;
}

// The output must hold DKA_NAME_MAX characters. Longer text is cut to DKA_NAME_MAX - 1 so that the
// terminator fits, and a null text gives an empty string.
void copy_wide(char16_t* out, const char16_t* text)
{
    int32_t i = 0;
    for (; text != nullptr && text[i] != 0 && i < DKA_NAME_MAX - 1; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// ---- Instantiator records -------------------------------------------------------

void free_names(char16_t** names, int32_t count)
{
    if (names == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        freemem(names[i]);
    freemem(names);
}

char16_t* copy_wide_dup(const char16_t* text)
{
    if (text == nullptr)
        return nullptr;
    const int32_t length = dka_wide_length(text);
    auto* copy = static_cast<char16_t*>(getmem_null(sizeof(char16_t) * (length + 1)));
    if (copy != nullptr)
        std::memcpy(copy, text, sizeof(char16_t) * (length + 1));
    return copy;
}

char16_t** copy_names(char16_t* const* names, int32_t count)
{
    if (count <= 0 || names == nullptr)
        return nullptr;
    auto* copy = static_cast<char16_t**>(getmem_null(sizeof(char16_t*) * count));
    if (copy == nullptr)
        return nullptr;
    // A null or failed name stays as a null entry at its own index, so the positions still match
    // the source's.
    for (int32_t i = 0; i < count; ++i)
        copy[i] = copy_wide_dup(names[i]);
    return copy;
}

void free_instantiators(void* value)
{
    auto* record = static_cast<DkaInstantiatorRecord*>(value);
    if (record == nullptr)
        return;
    freemem(record->name);
    free_names(record->instantiators, record->instantiator_count);
    free_names(record->extra_names, record->extra_count);
    freemem(record);
}

int32_t instantiator_type()
{
    // No copy callback is given, as a record stays with the object it was attached to.
    dataslot_type_id(free_instantiators, nullptr, nullptr, dka_instantiator_slot_type());
    return *dka_instantiator_slot_type();
}

} // namespace

// Returns pointers into the object's own record, not copies. The caller must not free them, and
// the next setting of hints frees the properties and rewrites the record in place, so they should
// be used before that.
int32_t dka_get_content_hints(dka* object, const DkaContentHints** hints, int32_t* dependency, int32_t* flags,
                              const char16_t** category, int32_t* property_count,
                              const DkaHintProperty** properties)
{
    if (!dka_valid(object) || dependency == nullptr || flags == nullptr)
        return DKA_BAD_ARGUMENT;
    const DkaContentHints* found = hints_of(object);
    // Outputs are cleared before the lookup result is examined, so the not-found return leaves no
    // stale values behind.
    if (hints != nullptr)
        *hints = nullptr;
    if (category != nullptr)
        *category = nullptr;
    if (property_count != nullptr)
        *property_count = 0;
    if (properties != nullptr)
        *properties = nullptr;
    *dependency = 0;
    *flags = 0;
    if (found == nullptr) {
        if (tracing())
            dbg_info_msg("dka_get_content_hints", "clueless");
        return DKA_NOT_FOUND;
    }
    if (hints != nullptr && found->model[0] != 0)
        *hints = found;
    if (category != nullptr && found->category[0] != 0)
        *category = found->category;
    *dependency = found->dependency;
    *flags = found->flags;
    if (property_count != nullptr)
        *property_count = found->property_count;
    if (properties != nullptr)
        *properties = found->properties;
    if (tracing())
        dbg_info_msg("dka_get_content_hints", "model %ws dep %d flags %d", found->model, found->dependency,
                     found->flags);
    return DKA_OK;
}

int32_t dka_has_content_hints(dka* object, int32_t* has)
{
    if (has != nullptr)
        *has = 0;
    if (!dka_valid(object))
        return DKA_BAD_ARGUMENT;
    if (has != nullptr)
        *has = hints_of(object) != nullptr ? 1 : 0;
    return DKA_OK;
}

// Composes the model's name and type first, then finds or makes the slot, fills the record and
// finally tells the location. The properties passed in must not be the object's own array, because
// that one is freed before the new ones are copied.
int32_t dka_set_content_hints_dka(dka* object, dka* model, int32_t dependency, int32_t flags,
                                  const char16_t* category, int32_t property_count,
                                  const DkaHintProperty* properties)
{
    static const char* const name = "dka_set_content_hints_dka";
    if (!dka_valid(object))
        return DKA_BAD_ARGUMENT;
    char16_t model_name[DKA_NAME_MAX];
    model_name[0] = 0;
    bool composed = false;
    int32_t model_type = DKA_TYPE_UNKNOWN;
    if (dka_valid(model)) {
        // An internal name stands for another object, so name and type are taken from the resolved
        // one when that succeeds and from the model itself otherwise. Both are read before the
        // resolved object is freed below.
        dka* real = model;
        dka* resolved = nullptr;
        if (model->loc_type == DKA_LOC_INTERNAL_NAME && dkainame_get_real_dka(model, &resolved) == 0 &&
            dka_valid(resolved))
            real = resolved;
        composed = dka_get_full_name_low(real, model_name, 0, DKA_C_NAME | DKA_C_EXT) == DKA_OK && model_name[0] != 0;
        model_type = real->obj_type;
        if (resolved)
            dka_free_qor_file(&resolved);
    }
    // Checked before the slot is touched, so a refused call leaves earlier hints as they were. For
    // example, dependency 3 with a null model returns DKA_BAD_ARGUMENT, while dependency 1 goes on
    // with an empty model name.
    if (dependency >= 2 && dependency <= 4 && !composed)
        return DKA_BAD_ARGUMENT;
    void** slot = dka_get_data_slot(object, hints_type(), 1);
    if (slot == nullptr)
        return DKA_CANNOT_OPEN;
    auto* hints = static_cast<DkaContentHints*>(*slot);
    if (hints != nullptr) {
        dbg_info_msg(name, "overwriting existing data");
        free_properties(hints->properties, hints->property_count);
        // The record is reused, so the freed array is detached at once and the count goes to 0
        // with it.
        hints->properties = nullptr;
        hints->property_count = 0;
    } else {
        hints = static_cast<DkaContentHints*>(getmem_null(sizeof(DkaContentHints)));
        if (hints == nullptr) {
            // Takes the still empty slot away again, so that a failed call leaves no slot without
            // a record.
            dataslot_remove(&object->slots, s_hints_type, nullptr);
            return DKA_NO_MEMORY;
        }
        *slot = hints;
    }
    // Names are stored in lower case unless the model's type keeps its case; an unknown or missing
    // model therefore gets lower case.
    const bool keep_case = model_type >= 0 && obj_type_keeps_case(model_type);
    for (int32_t i = 0; i < DKA_NAME_MAX; ++i) {
        hints->model[i] = keep_case ? model_name[i] : ct_towlower(model_name[i]);
        if (model_name[i] == 0)
            break;
    }
    // Only a null category is filled in; an empty string from the caller stays empty. With a null
    // category, dependency 5 and a foreign model type give "GENERAL", while dependency 2 gives ""
    // for the same model.
    const bool general = (dependency == 1 || dependency == 5 || dependency == 9 || dependency == 13) &&
                         model_type >= 0 && obj_type_is_foreign_model(model_type);
    copy_wide(hints->category, category != nullptr ? category : general ? u"GENERAL" : u"");
    hints->dependency = dependency;
    hints->flags = flags;
    // Too many properties are dropped altogether, not cut to the limit: if the error call returns,
    // a count of 10 is stored as 0 and the remaining hints are still set.
    if (property_count > DKA_HINT_PROPERTIES_MAX) {
        dbg_err_crash(name, "unexpected number of properties");
        property_count = 0;
    } else if (property_count > 0 && properties == nullptr) {
        dbg_err_crash(name, "NULL properties");
        property_count = 0;
    }
    hints->properties = copy_properties(properties, property_count);
    // The count follows the copied array, so when memory runs out the hints are kept without
    // properties and the call still succeeds.
    hints->property_count = hints->properties != nullptr ? property_count : 0;
    if (tracing())
        dbg_info_msg(name, "setting %ws %ws %d %d for %s", hints->model, hints->category, dependency, flags,
                     str_ret(object->name));
    // Comes last because the location may read the hints back during the call and needs to find
    // the record complete.
    dkaloc_call_F(object, DkaSetContentHints);
    return DKA_OK;
}

int32_t dka_set_content_hints(dka* object, const char16_t* model_path, int32_t dependency, int32_t flags,
                              const char16_t* category, int32_t property_count, const DkaHintProperty* properties)
{
    if (!dka_valid(object))
        return DKA_BAD_ARGUMENT;
    dka* model = model_path != nullptr ? dka_new_from_wpath(model_path) : nullptr;
    // For dependencies 1 and 5 an object of this type passes its type on to the model. That has to
    // precede the call below, which reads the model's type to choose letter case and default
    // category.
    if (model != nullptr && (dependency == 1 || dependency == 5) && object->obj_type == PRESERVING_TYPE)
        dka_put_obj_type_keep_ext(model, PRESERVING_TYPE);
    const int32_t result =
        dka_set_content_hints_dka(object, model, dependency, flags, category, property_count, properties);
    // The model can go now, since the hints hold its name as text and keep no reference to the
    // object.
    dka_free_qor_file(&model);
    return result;
}

// Having nothing to rename by counts as success: without hints, with an empty model name, with
// dependency 1 or with a location that lacks the method, the object keeps its name and DKA_OK is
// returned.
int32_t dka_name_from_content(dka* object)
{
    if (!dka_valid(object))
        return DKA_INVALID;
    const DkaContentHints* hints = hints_of(object);
    if (hints == nullptr || hints->model[0] == 0 || hints->dependency == 1 ||
        !dkaloc_supports_method(object, DkaGetContentNames))
        return DKA_OK;
    // Works on a local copy because changing the object's name drops its hints, and the extension
    // is still needed after dka_put_name.
    char16_t model[DKA_NAME_MAX];
    copy_wide(model, hints->model);
    // Splits at the last dot: "a.b.c" gives the name "a.b" and the extension "c". Without a dot,
    // or with nothing after it, the extension is passed as null.
    char16_t* dot = ct_wcsrchr(model, u'.');
    const char16_t* ext = u"";
    if (dot != nullptr) {
        *dot = 0;
        ext = dot + 1;
    }
    int32_t result = dka_put_name(object, model);
    if (result == DKA_OK)
        result = dka_put_ext(object, ext[0] != 0 ? ext : nullptr);
    return result;
}

void qore_set_ndreg(NdRegistry* registry)
{
    // Only the pointer is kept, so the caller's table must stay alive until another registry or
    // null is set.
    s_registry = registry;
}

NdRegistry* qore_get_ndreg()
{
    if (s_registry == nullptr)
        dbg_order_debug_msg("qore_get_ndreg", "NOT REGISTERED");
    return s_registry;
}

// Collects the instantiators of the names, offers each one the name and counts those that return
// 0. The collect and instantiate hooks are required, the two release hooks optional. If 3 are
// collected and 2 accept, it reports 1 out of 3 and returns 2.
int32_t ndinst_propagate(NdRegistry* registry, int32_t count, const char16_t* const* names, int32_t type,
                         const char16_t* name, int32_t flags, const NdContext* context, void* data)
{
    if (registry == nullptr || registry->collect == nullptr || registry->instantiate == nullptr)
        return 0;
    NdInstantiator** list = nullptr;
    int32_t found = registry->collect(registry, count, names, type, &list);
    // The second attempt needs flag 0x2 and a context with names, and runs only when the first
    // found nothing. A list from the first attempt is released beforehand, as its pointer is about
    // to be overwritten.
    if (found <= 0 && (flags & FALLBACK_NAMES_FLAG) && context != nullptr && context->count > 0) {
        if (list != nullptr && registry->release_list != nullptr)
            registry->release_list(list);
        list = nullptr;
        found = registry->collect(registry, context->count, context->names, type, &list);
    }
    int32_t succeeded = 0;
    for (int32_t i = 0; i < found && list != nullptr; ++i) {
        if (registry->instantiate(list[i], name, flags, data) == 0)
            ++succeeded;
        // Each instantiator is released whether or not it took the name; the list that held them
        // follows after the loop.
        if (registry->release != nullptr)
            registry->release(list[i]);
    }
    if (list != nullptr && registry->release_list != nullptr)
        registry->release_list(list);
    if (succeeded < found)
        dbg_order_debug_msg("ndinst_propagate", ": %d out of %d ND instantiators failed for %s", found - succeeded,
                            found, str_ret(name));
    return succeeded;
}

int32_t dka_set_instantiators(dka* object, const DkaInstantiatorRecord* record)
{
    if (!dka_valid(object) || record == nullptr)
        return DKA_INVALID;
    // The deep copy is made before the old record is removed, so running out of memory here leaves
    // the object's present record in place.
    auto* copy = static_cast<DkaInstantiatorRecord*>(getmem_null(sizeof(DkaInstantiatorRecord)));
    if (copy == nullptr)
        return DKA_NO_MEMORY;
    copy->flags = record->flags;
    copy->name = copy_wide_dup(record->name);
    copy->instantiator_count = record->instantiator_count;
    copy->instantiators = copy_names(record->instantiators, record->instantiator_count);
    copy->extra_count = record->extra_count;
    copy->extra_names = copy_names(record->extra_names, record->extra_count);
    const int32_t type = instantiator_type();
    // The old record has to go first, because storing into the slot below frees nothing.
    dataslot_remove(&object->slots, type, nullptr);
    void** slot = dka_get_data_slot(object, type, 1);
    if (slot == nullptr) {
        // The slot never took ownership, so the copy is freed here; the earlier record is already
        // gone by then.
        free_instantiators(copy);
        return DKA_NO_MEMORY;
    }
    *slot = copy;
    return DKA_OK;
}

namespace {

// The instantiator record of a listed object: null without one or without
// instantiator names.
const DkaInstantiatorRecord* instantiators_of(dka* object)
{
    // A negative type id means that no record was ever attached, and it is tested without
    // registering the type.
    if (!dka_valid(object) || *dka_instantiator_slot_type() < 0)
        return nullptr;
    void** slot = dka_get_data_slot(object, *dka_instantiator_slot_type(), 0);
    const auto* record = slot != nullptr ? static_cast<const DkaInstantiatorRecord*>(*slot) : nullptr;
    return record != nullptr && record->instantiator_count > 0 ? record : nullptr;
}

} // namespace

// Sums the acceptances over all names, so one instantiator can count several times: 2
// instantiators that accept 2 names give 4. No context is passed, hence flag 0x2 in the record has
// no effect here.
int32_t dka_propagate_instances(dka* object)
{
    const DkaInstantiatorRecord* record = instantiators_of(object);
    if (record == nullptr || record->name == nullptr)
        return 0;
    NdRegistry* registry = qore_get_ndreg();
    if (registry == nullptr)
        return 0;
    const auto* const* names = record->instantiators;
    int32_t total =
        ndinst_propagate(registry, record->instantiator_count, names, object->obj_type, record->name, record->flags,
                         nullptr, nullptr);
    for (int32_t i = 0; i < record->extra_count; ++i) {
        // With the name A and the extras A, null and B, only B is propagated here, since A was
        // done above. Extras are not compared with each other, so a repeated B would go out twice.
        if (record->extra_names[i] == nullptr || ct_wcscmp(record->extra_names[i], record->name) == 0)
            continue;
        total += ndinst_propagate(registry, record->instantiator_count, names, object->obj_type,
                                  record->extra_names[i], record->flags, nullptr, nullptr);
    }
    return total;
}

int32_t dka_propagate_close(dka* object)
{
    const DkaInstantiatorRecord* record = instantiators_of(object);
    if (record == nullptr)
        return 0;
    NdRegistry* registry = qore_get_ndreg();
    if (registry == nullptr)
        return 0;
    // Sends only the main name, not the extra ones, and the event value takes the place of the
    // record's own flags.
    return ndinst_propagate(registry, record->instantiator_count, record->instantiators, object->obj_type,
                            record->name, DKA_ND_EVENT_CLOSE, nullptr, nullptr);
}

void dka_print_content_hints(const dka* object)
{
    // The cast only satisfies the signature of hints_of, which looks the slot up without asking
    // for a new one.
    const DkaContentHints* hints = hints_of(const_cast<dka*>(object));
    if (hints == nullptr)
        return;
    if (hints->model[0] != 0)
        ct_printf(" modelname: %ws\n", hints->model);
    if (hints->category[0] != 0)
        ct_printf("  category: %ws\n", hints->category);
}
