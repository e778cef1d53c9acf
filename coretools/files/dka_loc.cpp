// Location kinds and method dispatch of the file object: the method table,
// the registry of method rows, lookup with substitute streams, the call
// wrappers, claiming and the location queries.
#include "coretools/files/dka_loc.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/internal/dka_internal.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>

namespace {

// Indexed directly by the DKA_LOC_* number, so the strings must stay in enum order. The last one
// is empty because kind 17 has no printed name.
const char* const s_kind_names[DKA_LOC_KINDS] = {
    "NoLocation",   "DkaStdFilesystem", "UniFilesystem", "DkaWorkspace", "DkaUNC",     "DkaInSession",
    "DkaBrevlock",  "DkaList",          "DkaStdio",      "DkaCommonspace", "DkaFavorites", "DkaZip",
    "DkaIdeas",     "DkaSearch",        "DkaTryOut",     "DkaBufferSet", "DkaSandbox", "",
};

// One string per PLM_CALL_* code in enum order. A code inserted in the enum needs its string at
// the same position here, or the messages about shapes name the wrong one.
const char* const s_shape_names[PLM_CALL_SHAPES] = {
    "PLM_CALL_F", "PLM_CALL_FF", "PLM_CALL_FFP", "PLM_CALL_FI", "PLM_CALL_FII", "PLM_CALL_FIP",
    "PLM_CALL_FL", "PLM_CALL_FLFL", "PLM_CALL_FLFLPP", "PLM_CALL_FLI", "PLM_CALL_FLP", "PLM_CALL_FLPI",
    "PLM_CALL_FLPII", "PLM_CALL_FLPIII", "PLM_CALL_FLPPI", "PLM_CALL_FLPPPI", "PLM_CALL_FLPPIPII",
    "PLM_CALL_FP", "PLM_CALL_FPP", "PLM_CALL_FPPP", "PLM_CALL_FPPS", "PLM_CALL_PP", "PLM_CALL_PPP",
    "PLM_CALL_PPPP", "PLM_CALL_PPPPP", "PLM_CALL_FPIPPPP", "PLM_CALL_FFIIIPP", "PLM_CALL_FPPPP",
    "PLM_CALL_P", "PLM_CALL_FLPP", "PLM_CALL_FIPP", "PLM_CALL_FIIPP", "PLM_CALL_FIPPP",
    "PLM_CALL_FLFIIIPPP", "PLM_CALL_FFPPPP", "PLM_CALL_FPPPPP", "PLM_CALL_FIIIPP", "",
};

// A row's position is the method number, so rows must keep the order of the method enum.
// Registration and lookup both compare against the shape given here. The third field is separate
// from the shape: DkaCloseFile takes a stream but has 0, so it runs on the original object, while
// DkaDirCacheEligible has no L in its shape but still moves to a substitute.
const DkaMethodInfo s_methods[DKA_METHODS] = {
    {"DkaDeviceIdx", PLM_CALL_F, 0}, // 0
    {"DkaHostIdx", PLM_CALL_F, 0}, // 1
    {"DkaPathIdx", PLM_CALL_F, 0}, // 2
    {"DkaClaimLocation", PLM_CALL_FPPP, 0}, // 3
    {"DkaGetLocationString", PLM_CALL_FPPS, 0}, // 4
    {"DkaGetNeutralLocation", PLM_CALL_FPPS, 0}, // 5
    {"DkaFgetc", PLM_CALL_FL, 1}, // 6
    {"DkaUngetc", PLM_CALL_FLI, 1}, // 7
    {"DkaDbgShowStream", PLM_CALL_FL, 1}, // 8
    {"DkaOpen", PLM_CALL_FLPIII, 1}, // 9
    {"DkaFopen", PLM_CALL_FLPPIPII, 1}, // 10
    {"DkaCloseFile", PLM_CALL_FL, 0}, // 11
    {"DkaSetbuf", PLM_CALL_FLP, 1}, // 12
    {"DkaSetvbuf", PLM_CALL_FLPII, 1}, // 13
    {"DkaGetFilePosition", PLM_CALL_FLP, 1}, // 14
    {"DkaSetFilePosition", PLM_CALL_FLP, 1}, // 15
    {"DkaRewindFile", PLM_CALL_FL, 1}, // 16
    {"DkaUnwindFile", PLM_CALL_FL, 1}, // 17
    {"DkaReadFile", PLM_CALL_FLPPI, 1}, // 18
    {"DkaFseek", PLM_CALL_FLPIII, 1}, // 19
    {"DkaFgets", PLM_CALL_FLPPI, 1}, // 20
    {"DkaWriteFile", PLM_CALL_FLPII, 1}, // 21
    {"DkaFputs", PLM_CALL_FLP, 1}, // 22
    {"DkaCopyThruCookie", PLM_CALL_FLFLPP, 1}, // 23
    {"DkaFlushFile", PLM_CALL_FL, 1}, // 24
    {"DkaDeleteFile", PLM_CALL_F, 0}, // 25
    {"DkaTruncateFile", PLM_CALL_FLP, 1}, // 26
    {"DkaMakeDir", PLM_CALL_F, 0}, // 27
    {"DkaRemoveDir", PLM_CALL_F, 0}, // 28
    {"DkaMoveDir", PLM_CALL_FF, 0}, // 29
    {"DkaDirOpen", PLM_CALL_FLPPPI, 1}, // 30
    {"DkaDirClose", PLM_CALL_FL, 1}, // 31
    {"DkaDirReadNext", PLM_CALL_FLPPPI, 1}, // 32
    {"DkaDirCacheEligible", PLM_CALL_FP, 1}, // 33
    {"DkaDirCacheInvalid", PLM_CALL_FLP, 1}, // 34
    {"DkaAccess", PLM_CALL_FII, 0}, // 35
    {"DkaGetFileTime", PLM_CALL_FPPP, 0}, // 36
    {"DkaSetFileMTime", PLM_CALL_FP, 0}, // 37
    {"DkaGetMode", PLM_CALL_FP, 0}, // 38
    {"DkaGetFileSize", PLM_CALL_FP, 0}, // 39
    {"DkaGetOwners", PLM_CALL_FPPP, 0}, // 40
    {"DkaChmod", PLM_CALL_FI, 0}, // 41
    {"DkaChown", PLM_CALL_FPP, 0}, // 42
    {"DkaGetAvailBlocks", PLM_CALL_FPP, 0}, // 43
    {"DkaMakeHidden", PLM_CALL_F, 0}, // 44
    {"DkaRenameFile", PLM_CALL_FPP, 0}, // 45
    {"DkaTopLevelFolders", PLM_CALL_PP, 0}, // 46
    {"DkaGetUIInfo", PLM_CALL_FFPPPP, 0}, // 47
    {"DkaTopParentName", PLM_CALL_FP, 0}, // 48
    {"DkaMakeParent", PLM_CALL_FF, 0}, // 49
    {"DkaIsFolder", PLM_CALL_F, 0}, // 50
    {"DkaGetBrowserConfigVals", PLM_CALL_PPP, 0}, // 51
    {"DkaGetBrowserShortcuts", PLM_CALL_PPPPP, 0}, // 52
    {"DkaDirHasDetailConfigs", PLM_CALL_FPP, 0}, // 53
    {"DkaDirGetDetailConfigs", PLM_CALL_FPPPP, 0}, // 54
    {"DkaDirSetDetailConfig", PLM_CALL_FPP, 0}, // 55
    {"DkaDirFreeDetailConfigData", PLM_CALL_P, 0}, // 56
    {"DkaDirAllowedDispModes", PLM_CALL_FPP, 0}, // 57
    {"DkaDirNumDetailColumns", PLM_CALL_FP, 0}, // 58
    {"DkaDirGetColumnInfo", PLM_CALL_FPIPPPP, 0}, // 59
    {"DkaDirGetEntryInfo", PLM_CALL_FLFIIIPPP, 1}, // 60
    {"DkaDirRlsEntryInfo", PLM_CALL_FP, 1}, // 61
    {"DkaAltNameInDir", PLM_CALL_FPPP, 0}, // 62
    {"DkaDirCanOpenSubset", PLM_CALL_F, 0}, // 63
    {"DkaQuickSubclassCheck", PLM_CALL_FP, 0}, // 64
    {"DkaCaseSensitiveLoc", PLM_CALL_F, 0}, // 65
    {"DkaIsVirtualFolder", PLM_CALL_F, 0}, // 66
    {"DkaLibrarySearch", PLM_CALL_FIPPP, 0}, // 67
    {"DkaLocUGCTagControl", PLM_CALL_FIP, 0}, // 68
    {"DkaLocUgcTagHint", PLM_CALL_FIP, 0}, // 69
    {"DkaGetFileVersion", PLM_CALL_FIIPP, 0}, // 70
    {"DkaOpenTransaction", PLM_CALL_FIP, 0}, // 71
    {"DkaAddTransactionHints", PLM_CALL_FIP, 0}, // 72
    {"DkaTestTransaction", PLM_CALL_FIPPP, 0}, // 73
    {"DkaCloseTransaction", PLM_CALL_FIPP, 0}, // 74
    {"DkaTxnMsgGetInfo", PLM_CALL_PPPP, 0}, // 75
    {"DkaTxnMsgFree", PLM_CALL_P, 0}, // 76
    {"DkaGetNeutralData", PLM_CALL_FIPPP, 0}, // 77
    {"DkaPutNeutralData", PLM_CALL_FIP, 0}, // 78
    {"DkaLocDisallowsTarnis", PLM_CALL_F, 0}, // 79
    {"DkaGetPropertiesURL", PLM_CALL_FP, 0}, // 80
    {"DkaLocUsesInstIndex", PLM_CALL_F, 0}, // 81
    {"DkaLocSupportsMethod", PLM_CALL_FI, 0}, // 82
    {"DkaGetTransactionOwner", PLM_CALL_FF, 0}, // 83
    {"DkaSetContentHints", PLM_CALL_F, 0}, // 84
    {"DkaFree", PLM_CALL_F, 0}, // 85
    {"DkaLocIsTransient", PLM_CALL_F, 0}, // 86
    {"DkaIsRemoteMounted", PLM_CALL_F, 0}, // 87
    {"DkaGet2ndContentMsg", PLM_CALL_FPPPPP, 0}, // 88
    {"DkaLocGetVersioning", PLM_CALL_F, 0}, // 89
    {"DkaLocQuickUGPartCheck", PLM_CALL_FP, 0}, // 90
    {"DkaLocQuickMarkupModel", PLM_CALL_FP, 0}, // 91
    {"DkaGetContentNames", PLM_CALL_FPPPP, 0}, // 92
    {"DkaDirGetCategoriesForType", PLM_CALL_FIIIPP, 0}, // 93
    {"DkaGetProperty", PLM_CALL_FIP, 0}, // 94
    {"DkaWildcardSearch", PLM_CALL_FPP, 0}, // 95
    {"DkaRenameFiles", PLM_CALL_PPPP, 0}, // 96
    {"DkaLocIsLogicalOffline", PLM_CALL_F, 0}, // 97
    {"DkaGetIconPaths", PLM_CALL_FPP, 0}, // 98
    {"DkaGetNeutralDataBatch", PLM_CALL_UNNAMED_37, 0}, // 99
    {"DkaRenamePI", PLM_CALL_FPP, 0}, // 100
    {"DkaInvalidateCache", PLM_CALL_F, 0}, // 101
};

// Entry 0 of a row holds the kind's own number once registered (row 0
// counts as registered: NoLocation); entries 1..102 the methods 0..101.
constexpr int32_t ROW_SIZE = DKA_METHODS + 1;
// One flat array of 18 * 103 = 1854 slots. Method m of a kind sits at kind * 103 + 1 + m, so
// DkaOpen (9) of kind 4 is slot 422.
PlmFn** s_method_rows = nullptr; // DKA_LOC_KINDS rows, made on the first registration
// The kind whose registration is in progress, or 0 when none is open. It is set and cleared with
// the registration lock held.
int32_t s_open_kind = 0;
// The registry's lock, made once whichever thread comes first.
thrMutex* register_lock()
{
    // Recursive, so a thread that already holds an open registration reaches the checks in
    // dka_loc_register_setup instead of blocking on itself.
    static thrMutex* const s_lock = thrCreateRecursiveMutex();
    return s_lock;
}

// Points at the marker slot, so callers read method m at index 1 + m. The kind is not checked here
// and must already lie in 0..17.
PlmFn* const* row_of(int32_t kind)
{
    return s_method_rows == nullptr ? nullptr : s_method_rows + kind * ROW_SIZE;
}

// A row is registered when its slot 0 holds its own kind number stored as a pointer value, for
// example 4 in slot 412 for kind 4. Kind 0 passes even before the table exists. Callers check the
// range first.
bool row_marked(int32_t kind)
{
    if (kind == DKA_LOC_NONE)
        return true;
    return s_method_rows != nullptr && reinterpret_cast<intptr_t>(s_method_rows[kind * ROW_SIZE]) == kind;
}

} // namespace

// Gives a string for any number, so messages can print a kind that has not been checked.
const char* dka_loc_kind_name(int32_t kind)
{
    return kind >= 0 && kind < DKA_LOC_KINDS ? s_kind_names[kind] : "?";
}

const char* dka_loc_shape_name(int32_t shape)
{
    return shape >= 0 && shape < PLM_CALL_SHAPES ? s_shape_names[shape] : "?";
}

// The result points into the constant table and stays valid for the life of the program. Callers
// with an unchecked number must test for null.
const DkaMethodInfo* dka_loc_method_info(int32_t method)
{
    return method >= 0 && method < DKA_METHODS ? &s_methods[method] : nullptr;
}

// ---- Registration -------------------------------------------------------------------

int32_t dka_loc_register_setup(int32_t kind)
{
    static const char* const name = "dka_loc_register_setup";
    if (kind == DKA_LOC_NONE) {
        // Without an open registration there is no lock to give back, so the unlock below must not
        // be reached.
        if (s_open_kind == 0) {
            dbg_err_crash(name, "closing unopened registry");
            return 0;
        }
        // Cleared while the lock is still held. After the unlock another thread may open its own
        // kind, and a late store of 0 would wipe that out.
        s_open_kind = 0;
        thrMutexUnlock(register_lock());
        return 1;
    }
    // Checked before locking, so this refusal leaves the lock untouched.
    if (kind < 1 || kind >= DKA_LOC_KINDS) {
        dbg_err_crash(name, "invalid type index %d", kind);
        return 0;
    }
    // On success the lock stays held after the return, and the closing call with DKA_LOC_NONE
    // releases it. The same thread has to open and close, and other threads that open a kind wait
    // here meanwhile.
    thrMutexLock(register_lock());
    // A single allocation serves all kinds. Testing under the lock keeps two first registrations
    // from each making a table.
    if (s_method_rows == nullptr)
        s_method_rows = static_cast<PlmFn**>(getmem(sizeof(PlmFn*) * ROW_SIZE * DKA_LOC_KINDS));
    if (row_marked(kind)) {
        dbg_err_crash(name, "type %s (%d) already registered", dka_loc_kind_name(kind), kind);
        // A refused opening gives back the lock it took, so the caller must not make a closing
        // call for it.
        thrMutexUnlock(register_lock());
        return 0;
    }
    // The mark is set on opening, not on closing, so dka_loc_is_registered already answers 1 while
    // the methods are still being stored.
    s_method_rows[kind * ROW_SIZE] = reinterpret_cast<PlmFn*>(static_cast<intptr_t>(kind));
    s_open_kind = kind;
    return 1;
}

// Stores over whatever the slot holds, so a kind can inherit a whole row and then replace single
// methods. A null function leaves the kind without that method, since lookup treats null as
// missing.
int32_t dka_loc_method_register(int32_t kind, int32_t method, int32_t shape, PlmFn* function)
{
    static const char* const name = "dka_loc_method_register";
    if (kind < 0 || kind >= DKA_LOC_KINDS || method < 0 || method >= DKA_METHODS) {
        dbg_err_crash(name, "invalid input");
        return 0;
    }
    // No lock is taken here. The caller is expected to hold it from dka_loc_register_setup.
    if (kind != s_open_kind) {
        dbg_err_crash(name, "registry open for type %s, not type %s", dka_loc_kind_name(s_open_kind),
                      dka_loc_kind_name(kind));
        return 0;
    }
    if (shape < 0 || shape >= PLM_CALL_SHAPES) {
        dbg_err_crash(name, "unknown calling sequence code %d", shape);
        return 0;
    }
    // Stored functions lose their type, so this comparison is what makes the later cast in the
    // wrappers match. A function offered for DkaOpen as PLM_CALL_FLPII is refused, because DkaOpen
    // is PLM_CALL_FLPIII and would be called with one more int.
    if (shape != s_methods[method].shape) {
        dbg_err_crash(name, "%s should be %s, not %s", s_methods[method].name,
                      dka_loc_shape_name(s_methods[method].shape), dka_loc_shape_name(shape));
        return 0;
    }
    s_method_rows[kind * ROW_SIZE + 1 + method] = function;
    return 1;
}

namespace {

// Shared by both inherit calls, and its messages carry the name of the whole-row call even when a
// single method was asked for.
bool inherit_allowed(int32_t kind, int32_t source_kind)
{
    static const char* const name = "dka_loc_type_inherit_methods";
    if (kind < 0 || kind >= DKA_LOC_KINDS || source_kind < 0 || source_kind >= DKA_LOC_KINDS) {
        dbg_err_crash(name, "args out of range");
        return false;
    }
    // The test for 0 is needed because kind 0 would equal s_open_kind whenever nothing is open.
    if (kind != s_open_kind || s_open_kind == 0) {
        dbg_err_crash(name, "not currently registering %s", dka_loc_kind_name(kind));
        return false;
    }
    // The source must be registered first, so kinds that build on others depend on the order of
    // registration.
    if (!row_marked(source_kind)) {
        dbg_err_crash(name, "can't inherit methods from as-yet-unregistered %s", dka_loc_kind_name(source_kind));
        return false;
    }
    return true;
}

} // namespace

// A result of 0 can mean a refusal or a source without the method. In the second case the null is
// still copied and removes any function stored in that slot before.
int32_t dka_loc_type_inherit_method(int32_t kind, int32_t source_kind, int32_t method)
{
    // A method number out of range gives 0 without a message, unlike the failures inside
    // inherit_allowed.
    if (method < 0 || method >= DKA_METHODS || !inherit_allowed(kind, source_kind))
        return 0;
    PlmFn* entry = s_method_rows[source_kind * ROW_SIZE + 1 + method];
    s_method_rows[kind * ROW_SIZE + 1 + method] = entry;
    return entry != nullptr ? 1 : 0;
}

// Overwrites all 102 method entries, null ones included, so it has to come before the kind's own
// dka_loc_method_register calls, or those are lost.
int32_t dka_loc_type_inherit_methods(int32_t kind, int32_t source_kind)
{
    if (!inherit_allowed(kind, source_kind))
        return 0;
    // Both addresses skip slot 0. Copying it would put the source's number in the open kind's
    // marker, and the row would no longer count as registered.
    std::memcpy(s_method_rows + kind * ROW_SIZE + 1, s_method_rows + source_kind * ROW_SIZE + 1,
                sizeof(PlmFn*) * DKA_METHODS);
    return 1;
}

int32_t dka_loc_is_registered(int32_t kind)
{
    if (kind < 0 || kind >= DKA_LOC_KINDS)
        return 0;
    return row_marked(kind) ? 1 : 0;
}

// ---- Lookup ---------------------------------------------------------------------------

int32_t dkaloc_get_func_low(int32_t kind, int32_t method, int32_t shape, PlmFn** out)
{
    static const char* const name = "dkaloc_get_func_low";
    if (method < 0 || method >= DKA_METHODS) {
        dbg_err_crash(name, "no such method %d", method);
        return 0;
    }
    // Guards the cast made by the caller: a function is handed out only under the shape it was
    // registered with.
    if (shape != s_methods[method].shape) {
        dbg_err_crash(name, "tried to call %s with attrs %d", s_methods[method].name, shape);
        return 0;
    }
    if (kind < 0 || kind >= DKA_LOC_KINDS) {
        dbg_err_crash(name, "unknown location type %d (out of range)", kind);
        return 0;
    }
    PlmFn* const* row = row_of(kind);
    // An unregistered table and an empty slot both end as null here, so callers see a single "no
    // method" case.
    PlmFn* entry = row == nullptr ? nullptr : row[1 + method];
    // Written even when the entry is null, but left untouched by the refusals above. Callers
    // should go by the return value.
    if (out != nullptr)
        *out = entry;
    // A missing method is a normal answer, so it is not reported as an error. The message appears
    // only in this run mode, and not for kind 0.
    if (entry == nullptr && kind != DKA_LOC_NONE && run_mode_is(9998))
        dbg_order_debug_msg(name, "calling undefined %s method for %s", s_methods[method].name,
                            dka_loc_kind_name(kind));
    return entry != nullptr ? 1 : 0;
}

int32_t dkaloc_get_func(dka** object, int32_t method, int32_t shape, PlmFn** out, int32_t* status)
{
    static const char* const name = "dkaloc_get_func";
    if (status != nullptr)
        *status = 0;
    if (object == nullptr || !dka_valid(*object))
        return 0;
    dka* self = *object;
    // Only stream methods move to the substitute. DkaDeleteFile, for example, has needs_stream 0
    // and still runs on the original object.
    if ((self->flags & DKA_F_SUBSTITUTE) != 0) {
        // The table is indexed just below, before dkaloc_get_func_low makes its own range check.
        if (method < 0 || method >= DKA_METHODS) {
            dbg_err_crash(name, "no such method %d", method);
            return 0;
        }
        if (s_methods[method].needs_stream) {
            if (self->stream == nullptr || !dka_valid(static_cast<dka*>(self->stream->file))) {
                dbg_err_crash(name, "dka_stream missing");
                // Lets the wrappers answer DKA_NO_STREAM instead of DKA_NO_METHOD for this
                // failure.
                if (status != nullptr)
                    *status = DKA_NO_STREAM;
                return 0;
            }
            // From here the substitute's own kind selects the row. One step is followed, even if
            // the substitute is itself flagged. The caller's pointer has moved too, and stays
            // moved when the lookup below finds nothing.
            self = static_cast<dka*>(self->stream->file);
            *object = self;
        }
    }
    return dkaloc_get_func_low(self->loc_type, method, shape, out);
}

int32_t dkaloc_bind(dka* object, int32_t method, int32_t shape, DkaBoundMethod* out)
{
    if (out == nullptr)
        return 0;
    // Set before the lookup, so a failed bind leaves a null function for callers to test.
    out->function = nullptr;
    out->object = object;
    PlmFn* function = nullptr;
    // The lookup gets the address of out->object, so a substitute replaces the object in place.
    // The stream is tested afterwards, on the object the method will run on, because
    // dkaloc_bound_FLPPI passes it on without a test. After a failure out->object may already be
    // the substitute.
    if (!dkaloc_get_func(&out->object, method, shape, &function) || out->object->stream == nullptr)
        return 0;
    out->function = function;
    return 1;
}

int32_t dkaloc_supports_method(dka* object, int32_t method)
{
    if (!dka_valid(object))
        return 0;
    // Tested before row_of, which computes an address from the kind without checking it.
    if (object->loc_type < 0 || object->loc_type >= DKA_LOC_KINDS) {
        dbg_err_crash("dkaloc_supports_method", "unknown location type %d (out of range)", object->loc_type);
        return 0;
    }
    PlmFn* const* row = row_of(object->loc_type);
    if (method < 0 || method >= DKA_METHODS || row == nullptr || row[1 + method] == nullptr)
        return 0;
    // A kind may provide DkaLocSupportsMethod to refuse single methods for a given object. It is
    // asked only when the entry exists, so it can withdraw a method but not add one. Without it,
    // the entry alone decides.
    PlmFn* supports = row[1 + DkaLocSupportsMethod];
    if (supports == nullptr)
        return 1;
    // Called directly on the object as given. A substitute is not followed here, even for stream
    // methods.
    return reinterpret_cast<PlmFnFI*>(supports)(object, method);
}

// ---- Call wrappers ------------------------------------------------------------------

namespace {

// The function of the method, with *object moved to a substitute where the
// method needs the stream; null with *result set when none can be called.
template <typename Fn>
Fn* lookup(dka*& object, int32_t method, int32_t shape, int32_t* result)
{
    // The parameter object refers to the wrapper's own pointer, so a move to a substitute also
    // changes the object the wrapper then passes to the method.
    PlmFn* function = nullptr;
    int32_t status = 0;
    if (!dkaloc_get_func(&object, method, shape, &function, &status)) {
        *result = status == DKA_NO_STREAM ? DKA_NO_STREAM : DKA_NO_METHOD;
        return nullptr;
    }
    // The lookup has matched the shape code, so the cast holds as long as the wrapper names the
    // function type that belongs to that code.
    return reinterpret_cast<Fn*>(function);
}

// For L shapes: the stream, or null after reporting under the wrapper's name.
dka_stream* stream_of(const dka* object, const char* wrapper)
{
    if (object->stream == nullptr)
        dbg_err_crash(wrapper, "dka_stream missing");
    return object->stream;
}

} // namespace

// Expects parameters called object and method, and declares result and function in the wrapper. It
// returns from the wrapper when nothing can be called. The type and the shape code must be changed
// together.
#define DKALOC_LOOKUP(type, shape)                                                                                \
    int32_t result = DKA_NO_METHOD;                                                                               \
    auto* function = lookup<type>(object, method, shape, &result);                                                \
    if (function == nullptr)                                                                                      \
        return result

// Has to follow DKALOC_LOOKUP, because the lookup may have moved object to a substitute and the
// stream must come from that one.
#define DKALOC_STREAM(wrapper)                                                                                    \
    dka_stream* stream = stream_of(object, wrapper);                                                              \
    if (stream == nullptr)                                                                                        \
        return DKA_NO_STREAM

// The method's result is passed on unchanged, so a method that itself returns -1 looks the same as
// a missing one. An invalid object also gives DKA_NO_METHOD, since the lookup refuses it.
int32_t dkaloc_call_F(dka* object, int32_t method)
{
    DKALOC_LOOKUP(PlmFnF, PLM_CALL_F);
    return function(object);
}

// The kind of object alone selects the function. The other object is handed over unchecked.
int32_t dkaloc_call_FF(dka* object, int32_t method, dka* other)
{
    DKALOC_LOOKUP(PlmFnFF, PLM_CALL_FF);
    return function(object, other);
}

int32_t dkaloc_call_FI(dka* object, int32_t method, int a)
{
    DKALOC_LOOKUP(PlmFnFI, PLM_CALL_FI);
    return function(object, a);
}

int32_t dkaloc_call_FII(dka* object, int32_t method, int a, int b)
{
    DKALOC_LOOKUP(PlmFnFII, PLM_CALL_FII);
    return function(object, a, b);
}

int32_t dkaloc_call_FIP(dka* object, int32_t method, int a, void* p)
{
    DKALOC_LOOKUP(PlmFnFIP, PLM_CALL_FIP);
    return function(object, a, p);
}

int32_t dkaloc_call_FIIPP(dka* object, int32_t method, int a, int b, void* p, void* q)
{
    DKALOC_LOOKUP(PlmFnFIIPP, PLM_CALL_FIIPP);
    return function(object, a, b, p, q);
}

int32_t dkaloc_call_FIPPP(dka* object, int32_t method, int a, void* p, void* q, void* r)
{
    DKALOC_LOOKUP(PlmFnFIPPP, PLM_CALL_FIPPP);
    return function(object, a, p, q, r);
}

// For a method with needs_stream 0, such as DkaCloseFile, both the object and the stream are the
// original's, even when a substitute is set.
int32_t dkaloc_call_FL(dka* object, int32_t method)
{
    DKALOC_LOOKUP(PlmFnFL, PLM_CALL_FL);
    DKALOC_STREAM("dkaloc_call_FL");
    return function(object, stream);
}

int32_t dkaloc_call_FLP(dka* object, int32_t method, void* p)
{
    DKALOC_LOOKUP(PlmFnFLP, PLM_CALL_FLP);
    DKALOC_STREAM("dkaloc_call_FLP");
    return function(object, stream, p);
}

// Dispatch goes by the first object's kind only. The second is not moved to a substitute, so the
// method gets it together with its own stream.
int32_t dkaloc_call_FLFLPP(dka* object, int32_t method, dka* other, void* p, void* q)
{
    DKALOC_LOOKUP(PlmFnFLFLPP, PLM_CALL_FLFLPP);
    DKALOC_STREAM("dkaloc_call_FLFLPP");
    // Needed before stream_of, which reads the object without testing it.
    if (!dka_valid(other))
        return DKA_INVALID;
    dka_stream* other_stream = stream_of(other, "dkaloc_call_FLFLPP");
    if (other_stream == nullptr)
        return DKA_NO_STREAM;
    return function(object, stream, other, other_stream, p, q);
}

int32_t dkaloc_call_FLPII(dka* object, int32_t method, void* p, int a, int b)
{
    DKALOC_LOOKUP(PlmFnFLPII, PLM_CALL_FLPII);
    DKALOC_STREAM("dkaloc_call_FLPII");
    return function(object, stream, p, a, b);
}

int32_t dkaloc_call_FLPIII(dka* object, int32_t method, void* p, int a, int b, int c)
{
    DKALOC_LOOKUP(PlmFnFLPIII, PLM_CALL_FLPIII);
    DKALOC_STREAM("dkaloc_call_FLPIII");
    return function(object, stream, p, a, b, c);
}

int32_t dkaloc_call_FLPPI(dka* object, int32_t method, void* p, void* q, int a)
{
    DKALOC_LOOKUP(PlmFnFLPPI, PLM_CALL_FLPPI);
    DKALOC_STREAM("dkaloc_call_FLPPI");
    return function(object, stream, p, q, a);
}

int32_t dkaloc_call_FLPPPI(dka* object, int32_t method, void* p, void* q, void* r, int a)
{
    DKALOC_LOOKUP(PlmFnFLPPPI, PLM_CALL_FLPPPI);
    DKALOC_STREAM("dkaloc_call_FLPPPI");
    return function(object, stream, p, q, r, a);
}

// The arguments follow the letters after FL: two pointers, an int, a pointer, then two ints. The
// object and its stream are put in front.
int32_t dkaloc_call_FLPPIPII(dka* object, int32_t method, void* p, void* q, int a, void* r, int b, int c)
{
    DKALOC_LOOKUP(PlmFnFLPPIPII, PLM_CALL_FLPPIPII);
    DKALOC_STREAM("dkaloc_call_FLPPIPII");
    return function(object, stream, p, q, a, r, b, c);
}

int32_t dkaloc_call_FP(dka* object, int32_t method, void* p)
{
    DKALOC_LOOKUP(PlmFnFP, PLM_CALL_FP);
    return function(object, p);
}

int32_t dkaloc_call_FPP(dka* object, int32_t method, void* p, void* q)
{
    DKALOC_LOOKUP(PlmFnFPP, PLM_CALL_FPP);
    return function(object, p, q);
}

int32_t dkaloc_call_FPPP(dka* object, int32_t method, void* p, void* q, void* r)
{
    DKALOC_LOOKUP(PlmFnFPPP, PLM_CALL_FPPP);
    return function(object, p, q, r);
}

// The last argument stays an int16_t to match PlmFnFPPS, so larger values must be narrowed by the
// caller.
int32_t dkaloc_call_FPPS(dka* object, int32_t method, void* p, void* q, int16_t s)
{
    DKALOC_LOOKUP(PlmFnFPPS, PLM_CALL_FPPS);
    return function(object, p, q, s);
}

#undef DKALOC_LOOKUP
#undef DKALOC_STREAM

// ---- Claiming ---------------------------------------------------------------------------

int32_t dka_claim_location(dka* object, const char16_t* name, int32_t* consumed, int32_t kind,
                           int32_t excluded_kind)
{
    if (!dka_valid(object) || name == nullptr)
        return DKA_INVALID;
    dka_module_init();
    // Kept because the loop overwrites the object's kind for every candidate it tries.
    int32_t remembered = object->loc_type;
    // Kind -1 gives the range 17 down to 1. Any other kind gives first equal to last, so the loop
    // runs once. Kind 0 passes the range check but is skipped in the loop, which leaves
    // DKA_NOT_FOUND.
    int32_t first = kind == -1 ? DKA_LOC_KINDS - 1 : kind;
    int32_t last = kind == -1 ? 1 : kind;
    if (first < 0 || first >= DKA_LOC_KINDS)
        return DKA_BAD_ARGUMENT;
    // Finds the first colon once for all candidates. For "jqw:abc" the claim methods get a pointer
    // to index 3, and for a name without a colon they get null.
    const char16_t* colon = name;
    while (*colon != 0 && *colon != u':')
        ++colon;
    void* colon_arg = *colon == u':' ? const_cast<char16_t*>(colon) : nullptr;
    int32_t result = DKA_NOT_FOUND;
    // Runs from high to low, so when two kinds would accept the same name the higher number wins,
    // and the standard file system, kind 1, is asked last.
    for (int32_t candidate = first; candidate >= last; --candidate) {
        if (candidate == excluded_kind || candidate == DKA_LOC_NONE || !row_marked(candidate))
            continue;
        // Must be set before the call, since the dispatch reads loc_type to choose the row. On
        // success it simply stays, and that is how the object gets its kind.
        object->loc_type = candidate;
        // A registered kind without a claim method yields DKA_NO_METHOD here, and the search goes
        // on with the next one.
        result = dkaloc_call_FPPP(object, DkaClaimLocation, const_cast<char16_t*>(name), colon_arg, consumed);
        if (result == 0)
            return 0;
    }
    // Reached only when no candidate returned 0. The result is that of the last kind tried, so an
    // earlier kind's more specific failure is not kept.
    object->loc_type = remembered;
    return result;
}
