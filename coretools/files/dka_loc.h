// Location kinds and method dispatch of the file object. Each of the 18
// location kinds has a row of 102 method functions in one process-wide
// registry; every method has one fixed calling shape (38 shape codes) and
// is called only through the typed wrappers below, which follow substitute
// streams and answer -1 when the kind lacks the method. Registration is
// serialised by a registration lock held from opening a kind until closing
// it; lookups take no lock (the table is complete before any object exists).
//
// Adding a kind: dka_loc_register_setup(kind); dka_loc_method_register for
// each method with the method's own shape code (or inherit rows of an
// already registered kind); dka_loc_register_setup(DKA_LOC_NONE).
#pragma once

#include <cstdint>

#include "coretools/files/dka.h"

// ---- Location kinds -------------------------------------------------------------
enum : int32_t {
    DKA_LOC_NONE = 0, // NoLocation: no methods, calls find nothing and stay silent
    DKA_LOC_STD_FS = 1, // DkaStdFilesystem
    DKA_LOC_UNI_FS = 2,
    DKA_LOC_WORKSPACE = 3,
    DKA_LOC_UNC = 4,
    DKA_LOC_IN_SESSION = 5,
    DKA_LOC_BREVLOCK = 6,
    DKA_LOC_LIST = 7,
    DKA_LOC_STDIO = 8,
    DKA_LOC_COMMONSPACE = 9,
    DKA_LOC_FAVORITES = 10,
    DKA_LOC_ZIP = 11,
    DKA_LOC_IDEAS = 12,
    DKA_LOC_SEARCH = 13,
    DKA_LOC_TRYOUT = 14,
    DKA_LOC_BUFFER_SET = 15,
    DKA_LOC_SANDBOX = 16,
    DKA_LOC_INTERNAL_NAME = 17,
    DKA_LOC_KINDS = 18,
};

// The kind's printed name ("" for 17, "?" outside 0..17).
[[nodiscard]] const char* dka_loc_kind_name(int32_t kind);

// ---- Calling shapes --------------------------------------------------------------
// Letters after PLM_CALL_: F a dka*, L the object's dka_stream*, P a pointer,
// I an int, S an int16. Every method returns an int.
enum : int32_t {
    PLM_CALL_F = 0, PLM_CALL_FF, PLM_CALL_FFP, PLM_CALL_FI, PLM_CALL_FII, PLM_CALL_FIP,
    PLM_CALL_FL, PLM_CALL_FLFL, PLM_CALL_FLFLPP, PLM_CALL_FLI, PLM_CALL_FLP, PLM_CALL_FLPI,
    PLM_CALL_FLPII, PLM_CALL_FLPIII, PLM_CALL_FLPPI, PLM_CALL_FLPPPI, PLM_CALL_FLPPIPII,
    PLM_CALL_FP, PLM_CALL_FPP, PLM_CALL_FPPP, PLM_CALL_FPPS, PLM_CALL_PP, PLM_CALL_PPP,
    PLM_CALL_PPPP, PLM_CALL_PPPPP, PLM_CALL_FPIPPPP, PLM_CALL_FFIIIPP, PLM_CALL_FPPPP,
    PLM_CALL_P, PLM_CALL_FLPP, PLM_CALL_FIPP, PLM_CALL_FIIPP, PLM_CALL_FIPPP,
    PLM_CALL_FLFIIIPPP, PLM_CALL_FFPPPP, PLM_CALL_FPPPPP, PLM_CALL_FIIIPP,
    PLM_CALL_UNNAMED_37, // declared by method 99 only; no wrapper
    PLM_CALL_SHAPES,
};
// The shape's name ("" for 37).
[[nodiscard]] const char* dka_loc_shape_name(int32_t shape);

using PlmFnF = int(dka*);
using PlmFnFF = int(dka*, dka*);
using PlmFnFI = int(dka*, int);
using PlmFnFII = int(dka*, int, int);
using PlmFnFIP = int(dka*, int, void*);
using PlmFnFIIPP = int(dka*, int, int, void*, void*);
using PlmFnFIPPP = int(dka*, int, void*, void*, void*);
using PlmFnFL = int(dka*, dka_stream*);
using PlmFnFLI = int(dka*, dka_stream*, int);
using PlmFnFLP = int(dka*, dka_stream*, void*);
using PlmFnFLFLPP = int(dka*, dka_stream*, dka*, dka_stream*, void*, void*);
using PlmFnFLPII = int(dka*, dka_stream*, void*, int, int);
using PlmFnFLPIII = int(dka*, dka_stream*, void*, int, int, int);
using PlmFnFLPPI = int(dka*, dka_stream*, void*, void*, int);
using PlmFnFLPPPI = int(dka*, dka_stream*, void*, void*, void*, int);
using PlmFnFLPPIPII = int(dka*, dka_stream*, void*, void*, int, void*, int, int);
using PlmFnFP = int(dka*, void*);
using PlmFnFPP = int(dka*, void*, void*);
using PlmFnFPPP = int(dka*, void*, void*, void*);
using PlmFnFPPS = int(dka*, void*, void*, int16_t);
// Any method as stored in the registry; cast to its shape's type to call.
using PlmFn = void();

// ---- Methods -------------------------------------------------------------------------
enum : int32_t {
    DkaDeviceIdx = 0, DkaHostIdx, DkaPathIdx, DkaClaimLocation, DkaGetLocationString,
    DkaGetNeutralLocation, DkaFgetc, DkaUngetc, DkaDbgShowStream, DkaOpen, DkaFopen,
    DkaCloseFile, DkaSetbuf, DkaSetvbuf, DkaGetFilePosition, DkaSetFilePosition, DkaRewindFile,
    DkaUnwindFile, DkaReadFile, DkaFseek, DkaFgets, DkaWriteFile, DkaFputs, DkaCopyThruCookie,
    DkaFlushFile, DkaDeleteFile, DkaTruncateFile, DkaMakeDir, DkaRemoveDir, DkaMoveDir,
    DkaDirOpen, DkaDirClose, DkaDirReadNext, DkaDirCacheEligible, DkaDirCacheInvalid,
    DkaAccess, DkaGetFileTime, DkaSetFileMTime, DkaGetMode, DkaGetFileSize, DkaGetOwners,
    DkaChmod, DkaChown, DkaGetAvailBlocks, DkaMakeHidden, DkaRenameFile, DkaTopLevelFolders,
    DkaGetUIInfo, DkaTopParentName, DkaMakeParent, DkaIsFolder, DkaGetBrowserConfigVals,
    DkaGetBrowserShortcuts, DkaDirHasDetailConfigs, DkaDirGetDetailConfigs,
    DkaDirSetDetailConfig, DkaDirFreeDetailConfigData, DkaDirAllowedDispModes,
    DkaDirNumDetailColumns, DkaDirGetColumnInfo, DkaDirGetEntryInfo, DkaDirRlsEntryInfo,
    DkaAltNameInDir, DkaDirCanOpenSubset, DkaQuickSubclassCheck, DkaCaseSensitiveLoc,
    DkaIsVirtualFolder, DkaLibrarySearch, DkaLocUGCTagControl, DkaLocUgcTagHint,
    DkaGetFileVersion, DkaOpenTransaction, DkaAddTransactionHints, DkaTestTransaction,
    DkaCloseTransaction, DkaTxnMsgGetInfo, DkaTxnMsgFree, DkaGetNeutralData,
    DkaPutNeutralData, DkaLocDisallowsTarnis, DkaGetPropertiesURL, DkaLocUsesInstIndex,
    DkaLocSupportsMethod, DkaGetTransactionOwner, DkaSetContentHints, DkaFree,
    DkaLocIsTransient, DkaIsRemoteMounted, DkaGet2ndContentMsg, DkaLocGetVersioning,
    DkaLocQuickUGPartCheck, DkaLocQuickMarkupModel, DkaGetContentNames,
    DkaDirGetCategoriesForType, DkaGetProperty, DkaWildcardSearch, DkaRenameFiles,
    DkaLocIsLogicalOffline, DkaGetIconPaths, DkaGetNeutralDataBatch, DkaRenamePI,
    DkaInvalidateCache,
    DKA_METHODS, // 102
};

struct DkaMethodInfo {
    const char* name;
    int32_t shape; // PLM_CALL_*
    int32_t needs_stream; // 1: runs on the open stream (and on a substitute)
};
// The constant row of a method number, or null outside 0..101.
[[nodiscard]] const DkaMethodInfo* dka_loc_method_info(int32_t method);

// ---- Registration ------------------------------------------------------------------
// Kind 1..17 opens that kind's registration (1), refusing a kind already
// registered; kind 0 closes the open registration. 0 when refused.
int32_t dka_loc_register_setup(int32_t kind);
// Stores a method of the open kind; nothing is stored on a wrong kind,
// method or shape (each reported). 1 when stored, else 0.
int32_t dka_loc_method_register(int32_t kind, int32_t method, int32_t shape, PlmFn* function);
// Copies one / every entry of a registered source kind into the open kind.
int32_t dka_loc_type_inherit_method(int32_t kind, int32_t source_kind, int32_t method);
int32_t dka_loc_type_inherit_methods(int32_t kind, int32_t source_kind);
// 1 when the kind's row is marked registered (row 0 always counts).
[[nodiscard]] int32_t dka_loc_is_registered(int32_t kind);

// ---- Lookup ----------------------------------------------------------------------------
// Non-zero when a function was found. A stream method on an object with a
// substitute stream moves *object to the substitute; a missing stream there
// gives *status 21 (status may be null).
int32_t dkaloc_get_func(dka** object, int32_t method, int32_t shape, PlmFn** out, int32_t* status = nullptr);
int32_t dkaloc_get_func_low(int32_t kind, int32_t method, int32_t shape, PlmFn** out);
[[nodiscard]] int32_t dkaloc_supports_method(dka* object, int32_t method);

// ---- Call wrappers (the method's result; -1 no method; 21 no stream) ------------
int32_t dkaloc_call_F(dka* object, int32_t method);
int32_t dkaloc_call_FF(dka* object, int32_t method, dka* other);
int32_t dkaloc_call_FI(dka* object, int32_t method, int a);
int32_t dkaloc_call_FII(dka* object, int32_t method, int a, int b);
int32_t dkaloc_call_FIP(dka* object, int32_t method, int a, void* p);
int32_t dkaloc_call_FIIPP(dka* object, int32_t method, int a, int b, void* p, void* q);
int32_t dkaloc_call_FIPPP(dka* object, int32_t method, int a, void* p, void* q, void* r);
int32_t dkaloc_call_FL(dka* object, int32_t method);
int32_t dkaloc_call_FLP(dka* object, int32_t method, void* p);
// The second object runs on its own stream.
int32_t dkaloc_call_FLFLPP(dka* object, int32_t method, dka* other, void* p, void* q);
int32_t dkaloc_call_FLPII(dka* object, int32_t method, void* p, int a, int b);
int32_t dkaloc_call_FLPIII(dka* object, int32_t method, void* p, int a, int b, int c);
int32_t dkaloc_call_FLPPI(dka* object, int32_t method, void* p, void* q, int a);
int32_t dkaloc_call_FLPPPI(dka* object, int32_t method, void* p, void* q, void* r, int a);
int32_t dkaloc_call_FLPPIPII(dka* object, int32_t method, void* p, void* q, int a, void* r, int b, int c);
int32_t dkaloc_call_FP(dka* object, int32_t method, void* p);
int32_t dkaloc_call_FPP(dka* object, int32_t method, void* p, void* q);
int32_t dkaloc_call_FPPP(dka* object, int32_t method, void* p, void* q, void* r);
int32_t dkaloc_call_FPPS(dka* object, int32_t method, void* p, void* q, int16_t s);

// ---- Bound stream methods (hot loops) ----------------------------------------------------
// A stream method resolved once for repeated calls while the object stays
// open: neither the kind nor a substitute changes while a stream is open.
// The object is the one the method runs on (the substitute, if any).
struct DkaBoundMethod {
    PlmFn* function; // null when the kind lacks the method
    dka* object;
};
// 1 and the bound method, 0 when it cannot be found (out->function null).
int32_t dkaloc_bind(dka* object, int32_t method, int32_t shape, DkaBoundMethod* out);
inline int32_t dkaloc_bound_FLPPI(const DkaBoundMethod& bound, void* p, void* q, int a)
{
    return reinterpret_cast<PlmFnFLPPI*>(bound.function)(bound.object, bound.object->stream, p, q, a);
}

// ---- Claiming ---------------------------------------------------------------------------
// Finds the kind that takes the name: kind -1 tries 17 down to 1 (skipping
// unregistered kinds and the excluded one), else only that kind. 0 when
// claimed (the object's kind is set, *consumed is the location's length);
// otherwise the kind is restored and the last result returned (2 when no
// kind was tried).
int32_t dka_claim_location(dka* object, const char16_t* name, int32_t* consumed, int32_t kind,
                           int32_t excluded_kind);

// ---- Location queries ---------------------------------------------------------------------
// Component numbers of host, device and path (-1 outside 0..2); returns the
// device index as the kind gives it (-1 for an invalid object).
int32_t dka_get_loc_indexes(dka* object, int32_t* host, int32_t* device, int32_t* path);
// Non-zero when accessible in the mode (0 existence, 2 write).
[[nodiscard]] int32_t dka_access(dka* object, int32_t mode);
[[nodiscard]] int32_t dka_access_low(dka* object, int32_t mode, int32_t case_flag);
[[nodiscard]] int32_t dka_loc_is_versioned(dka* object);
[[nodiscard]] int32_t dka_loc_has_string_versions(dka* object);
[[nodiscard]] int32_t dka_loc_is_case_sensitive(dka* object);
[[nodiscard]] int32_t dka_loc_uses_inst_index(dka* object);
[[nodiscard]] int32_t dka_is_remote_mounted(dka* object);
// 1 when the file lies on this host, 0 on another host (a file-system
// name whose host component names another machine), -1 for an invalid
// object. Other location kinds, UNC names and in-session names beginning
// "//", "zqpub", "zqws" or a web or file-transfer scheme count as local.
[[nodiscard]] int32_t dka_is_local_host(dka* object);
int32_t dka_get_property(dka* object, int32_t id, void* out);
int32_t dka_get_mode(dka* object, void* out);
int32_t dka_get_file_size(dka* object, void* out);
int32_t dka_chmod(dka* object, int32_t mode);
int32_t dka_library_search(dka* directory, int32_t count, void* name, void* out, void* out2);
int32_t dkaloc_put_ugc_tag_hints(dka* object, int32_t count, const char16_t* const* names);
[[nodiscard]] int32_t dkaloc_supports_ugc_tag_hint(dka* object);
int32_t dkaloc_ugc_tag_control(dka* object, const char16_t* text, int32_t value);
// Whether any location component is present; the kind when asked.
[[nodiscard]] int32_t dka_has_location(const dka* object, int32_t* kind);
// The kind's location string into a 260-character buffer; the kind when asked.
int32_t dka_get_location_string(dka* object, char16_t* out, int32_t* kind);
int32_t dka_get_neutral_location(dka* object, char16_t* out, int32_t* kind);
// Starts with an accepted scheme ("jqw:", "vdws:", "vdcs:", "zqws:",
// "zqpub:"); the flags exclude groups of schemes.
[[nodiscard]] int32_t dka_loc_scheme_test(dka* object, int32_t exclude_1, int32_t exclude_2, int32_t exclude_3,
                                          int32_t exclude_4);
int32_t dka_get_host_from_location(dka* object, char16_t* out);
[[nodiscard]] int32_t dka_loc_can_be_cur_dir(dka* object);
// 1 reachable, 0 not, -1 invalid.
[[nodiscard]] int32_t dka_is_reachable(dka* object);
