// The probe over the driver and runtime interfaces, the entry-point map and
// the guarded calls.
#include "check/vexil_probe.h"

#include "coretools/services/ct_console.h"
#include "platform/plat_guard.h"
#include "platform/plat_library.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Loads a CUDA library at run time, stores the addresses of its functions in one process-wide map,
// and queries the devices through them. cuda_probe_devices creates the probe, whose constructor
// loads the library; cuda_probe_enumerate then counts the devices and queries them one by one
// under the guard, and deleting the probe unloads the library. The map is shared by successive
// runs and each load overwrites the names it resolves, so an address may be called only while the
// probe that loaded its library is alive. Counting must come first, because it also initialises
// the driver.
std::map<std::string, void*>* cuda_entry_points = nullptr;

namespace {

void free_entry_points()
{
    // Nulling the pointer makes a later lookup build a new map instead of reading the deleted one.
    delete cuda_entry_points;
    cuda_entry_points = nullptr;
}

}  // namespace

void vexil_build_entry_points()
{
    // A map that exists is kept, so repeated calls neither lose addresses nor register the exit
    // handler twice.
    if (cuda_entry_points != nullptr)
        return;
    cuda_entry_points = new std::map<std::string, void*>;
    std::atexit(free_entry_points);
}

namespace {

constexpr int REQUIRED_VERSION = 10010;

// The runtime's device-property block of release 9: the name at byte 0, the
// total memory at 256, the compute capability at 328 and 332.
constexpr size_t PROPERTY_BLOCK_SIZE = 688;
constexpr size_t PROPERTY_TOTAL_MEMORY = 256;
constexpr size_t PROPERTY_MAJOR = 328;
constexpr size_t PROPERTY_MINOR = 332;

using CuInitFn = int(unsigned int flags);
using CuDriverGetVersionFn = int(int* version);
using CuDeviceGetCountFn = int(int* count);
using CuDeviceGetFn = int(int* device, int ordinal);
using CuDeviceGetNameFn = int(char* name, int length, int device);
using CuDeviceTotalMemFn = int(uint64_t* bytes, int device);
using CudaGetDeviceCountFn = int(int* count);
using CudaGetDevicePropertiesFn = int(void* properties, int device);

// These strings are also the map keys. A function that a probe looks up but that is not listed
// here comes back null, and the probe then answers CUDA_PROBE_CALL_FAILED.
const char* const s_driver_entry_points[] = {"cuInit",      "cuDeviceGetCount", "cuDriverGetVersion",
                                             "cuDeviceGet", "cuDeviceGetName",  "cuDeviceTotalMem"};
const char* const s_runtime_entry_points[] = {"cudaGetDeviceCount", "cudaGetDeviceProperties"};

// The unversioned memory query of the driver counts in 32 bits; its 64-bit
// successor is taken when the library has it, under the same map name.
constexpr const char* TOTAL_MEMORY_ENTRY = "cuDeviceTotalMem";
constexpr const char* TOTAL_MEMORY_ENTRY_64 = "cuDeviceTotalMem_v2";

// Stores a null address too when a symbol is not found, which replaces whatever an earlier load
// left under that name; a stale address is thus not mistaken for one of this library.
void resolve_entry_points(PlatLibrary* module, const char* const* names, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        void* address = nullptr;
        if (std::strcmp(names[i], TOTAL_MEMORY_ENTRY) == 0)
            address = plat_library_symbol(module, TOTAL_MEMORY_ENTRY_64);
        if (!address)
            address = plat_library_symbol(module, names[i]);
        vexil_build_entry_points();
        (*cuda_entry_points)[names[i]] = address;
    }
}

// The cast is unchecked: Fn must match the signature of the function called name. Callers test the
// result for null before calling it.
template<typename Fn>
Fn* entry_point(const CudaLibrary* library, const char* name)
{
    return reinterpret_cast<Fn*>(cuda_lookup_entry_point(library, name));
}

void warn_failed(const char* name, int code)
{
    console_printf("warning: cuda api: %s failed with code:%d\n", name, code);
}

// Bytes to MB: through single precision, halves away from zero.
uint64_t bytes_to_mb(uint64_t bytes)
{
    // 1572864 bytes are 1.5 MB and give 2; 8589934592 bytes give exactly 8192. A float holds whole
    // megabytes exactly up to 16777216, so larger totals may lose their last digits.
    const float mb = static_cast<float>(static_cast<double>(bytes) * (1.0 / 1048576.0));
    return static_cast<uint64_t>(std::roundf(mb));
}

// Packs the arguments and the result of one count, because the guard passes its callback a single
// untyped pointer.
struct CountCall {
    CudaProbe* probe;
    int* count;
    int code;
};

struct DeviceInfoCall {
    CudaProbe* probe;
    unsigned index;
    CudaDeviceInfo* info;
    int code;
};

void run_count(void* data)
{
    auto* call = static_cast<CountCall*>(data);
    call->code = call->probe->CountDevices(call->count);
}

void run_device_info(void* data)
{
    auto* call = static_cast<DeviceInfoCall*>(data);
    call->code = call->probe->GetDeviceInfo(call->index, call->info);
}

} // namespace

// Failure to load is reported through IsLoaded rather than thrown, so a probe can still be built
// around this object and answers CUDA_PROBE_NO_LIBRARY when queried. The version matters to the
// runtime kind alone, where it selects the library file.
CudaLibrary::CudaLibrary(int version, int kind) : m_loaded(true), m_module(nullptr)
{
    if (kind == CUDA_INTERFACE_DRIVER) {
        m_module = plat_library_load("nvcuda.dll");
        if (!m_module) {
            m_loaded = false;
            return;
        }
        resolve_entry_points(m_module, s_driver_entry_points, std::size(s_driver_entry_points));
    } else if (kind == CUDA_INTERFACE_RUNTIME) {
        if (!cuda_load_runtime_library(version, &m_module)) {
            m_loaded = false;
            return;
        }
        resolve_entry_points(m_module, s_runtime_entry_points, std::size(s_runtime_entry_points));
    }
}

CudaLibrary::~CudaLibrary()
{
    if (m_module)
        plat_library_free(m_module);
}

CudaProbe::CudaProbe(int minimum_version, CudaLibrary* library)
    : m_minimum_version(minimum_version), m_library(library)
{
}

CudaProbe::~CudaProbe()
{
    // Unloads the library as well, so no entry point taken from it may be called after this.
    delete m_library;
}

CudaDriverProbe::CudaDriverProbe(int minimum_version)
    : CudaProbe(minimum_version, new CudaLibrary(minimum_version, CUDA_INTERFACE_DRIVER))
{
}

// Leaves *count at 0 when the library, an entry point, the initialisation or the version check
// fails, since the count is queried last.
int CudaDriverProbe::CountDevices(int* count)
{
    *count = 0;
    if (!m_library->IsLoaded())
        return CUDA_PROBE_NO_LIBRARY;
    auto* init = entry_point<CuInitFn>(m_library, "cuInit");
    auto* get_count = entry_point<CuDeviceGetCountFn>(m_library, "cuDeviceGetCount");
    auto* get_version = entry_point<CuDriverGetVersionFn>(m_library, "cuDriverGetVersion");
    if (!init || !get_count || !get_version)
        return CUDA_PROBE_CALL_FAILED;

    // The driver interface has to be initialised before its device functions are used;
    // GetDeviceInfo relies on this call having been made.
    int code = init(0);
    if (code != 0) {
        warn_failed("cuInit", code);
        return CUDA_PROBE_CALL_FAILED;
    }
    int version = 0;
    code = get_version(&version);
    if (code != 0) {
        warn_failed("cuDriverGetVersion", code);
        return CUDA_PROBE_CALL_FAILED;
    }
    // With a minimum of 10010 a driver reporting 10000 stops here with CUDA_PROBE_OLD_DRIVER; a
    // minimum of 0 lets it through, which is how the log mode learns the version of an old driver.
    if (version < m_minimum_version)
        return CUDA_PROBE_OLD_DRIVER;
    code = get_count(count);
    if (code != 0) {
        warn_failed("cuDeviceGetCount", code);
        return CUDA_PROBE_CALL_FAILED;
    }
    // Zero devices has its own code, so CUDA_PROBE_OK implies there is something to query.
    return *count == 0 ? CUDA_PROBE_NO_DEVICE : CUDA_PROBE_OK;
}

// Expects CountDevices to have succeeded on the same probe, and index to be below its count. A
// failure part-way leaves the fields filled so far and does not touch the rest.
int CudaDriverProbe::GetDeviceInfo(unsigned index, CudaDeviceInfo* info)
{
    if (!m_library->IsLoaded())
        return CUDA_PROBE_NO_LIBRARY;
    auto* get_device = entry_point<CuDeviceGetFn>(m_library, "cuDeviceGet");
    auto* get_name = entry_point<CuDeviceGetNameFn>(m_library, "cuDeviceGetName");
    auto* total_memory = entry_point<CuDeviceTotalMemFn>(m_library, TOTAL_MEMORY_ENTRY);
    auto* get_version = entry_point<CuDriverGetVersionFn>(m_library, "cuDriverGetVersion");
    if (!get_device || !get_name || !total_memory || !get_version)
        return CUDA_PROBE_CALL_FAILED;

    int device = -1;
    int code = get_device(&device, static_cast<int>(index));
    if (code != 0) {
        warn_failed("cuDeviceGet", code);
        return CUDA_PROBE_CALL_FAILED;
    }
    // The driver is told of one byte less than the zeroed buffer holds, so the last byte stays a
    // terminator. Using a local copy keeps the record's name unchanged if the call fails.
    char name[sizeof info->name] = {};
    code = get_name(name, sizeof name - 1, device);
    if (code != 0) {
        warn_failed("cuDeviceGetName", code);
        return CUDA_PROBE_CALL_FAILED;
    }
    std::strncpy(info->name, name, sizeof info->name);
    info->name[sizeof info->name - 1] = '\0';

    // Preset to 1: the 32-bit query of old drivers writes only the low half.
    uint64_t bytes = 1;
    code = total_memory(&bytes, device);
    if (code != 0) {
        warn_failed(TOTAL_MEMORY_ENTRY, code);
        return CUDA_PROBE_CALL_FAILED;
    }
    info->memory_mb = bytes_to_mb(bytes);

    int version = 0;
    code = get_version(&version);
    if (code != 0) {
        warn_failed("cuDriverGetVersion", code);
        return CUDA_PROBE_CALL_FAILED;
    }
    // The encoding is 1000 * major + 10 * minor: 10010 gives 10 and 1, and 11020 gives 11 and 2.
    info->major = version / 1000;
    info->minor = (version % 100) / 10;
    return CUDA_PROBE_OK;
}

CudaRuntimeProbe::CudaRuntimeProbe(int version) : CudaProbe(version, new CudaLibrary(version, CUDA_INTERFACE_RUNTIME))
{
}

// Makes no version comparison: the version given to the constructor has already chosen which
// release was loaded.
int CudaRuntimeProbe::CountDevices(int* count)
{
    *count = 0;
    if (!m_library->IsLoaded())
        return CUDA_PROBE_NO_LIBRARY;
    auto* get_count = entry_point<CudaGetDeviceCountFn>(m_library, "cudaGetDeviceCount");
    if (!get_count)
        return CUDA_PROBE_CALL_FAILED;
    const int code = get_count(count);
    if (code != 0) {
        warn_failed("cudaGetDeviceCount", code);
        return CUDA_PROBE_CALL_FAILED;
    }
    return *count == 0 ? CUDA_PROBE_NO_DEVICE : CUDA_PROBE_OK;
}

int CudaRuntimeProbe::GetDeviceInfo(unsigned index, CudaDeviceInfo* info)
{
    if (!m_library->IsLoaded())
        return CUDA_PROBE_NO_LIBRARY;
    auto* get_properties = entry_point<CudaGetDevicePropertiesFn>(m_library, "cudaGetDeviceProperties");
    if (!get_properties)
        return CUDA_PROBE_CALL_FAILED;
    // Left uninitialised, so it may be read only after the call has succeeded.
    alignas(8) unsigned char properties[PROPERTY_BLOCK_SIZE];
    const int code = get_properties(properties, static_cast<int>(index));
    if (code != 0) {
        warn_failed("cudaGetDeviceProperties", code);
        return CUDA_PROBE_CALL_FAILED;
    }
    // The name fills the first 256 bytes of the block, the size of the record's field. The copies
    // by offset stand in for a structure type and avoid misaligned or mistyped reads.
    std::memcpy(info->name, properties, sizeof info->name);
    info->name[sizeof info->name - 1] = '\0';
    uint64_t bytes = 0;
    std::memcpy(&bytes, properties + PROPERTY_TOTAL_MEMORY, sizeof bytes);
    info->memory_mb = bytes_to_mb(bytes);
    // Unlike the driver probe, this stores the device's compute capability, which can differ
    // between devices.
    std::memcpy(&info->major, properties + PROPERTY_MAJOR, sizeof info->major);
    std::memcpy(&info->minor, properties + PROPERTY_MINOR, sizeof info->minor);
    return CUDA_PROBE_OK;
}

int vexil_probe_gpus(int* count, CudaDeviceInfo** records)
{
    return cuda_probe_devices(cuda_required_version(), CUDA_INTERFACE_DRIVER, count, records);
}

int cuda_required_version()
{
    return REQUIRED_VERSION;
}

int cuda_probe_devices(int version, int kind, int* count, CudaDeviceInfo** records)
{
    CudaProbe* probe = nullptr;
    if (kind == CUDA_INTERFACE_DRIVER)
        probe = new CudaDriverProbe(version);
    else if (kind == CUDA_INTERFACE_RUNTIME)
        probe = new CudaRuntimeProbe(version);
    // Neither *count nor *records has been written at this point, so callers should initialise
    // both.
    if (!probe)
        return CUDA_PROBE_NO_LIBRARY;
    const int code = cuda_probe_enumerate(probe, count, records);
    delete probe;
    return code;
}

int cuda_probe_enumerate(CudaProbe* probe, int* count, CudaDeviceInfo** records)
{
    // Cleared before counting, so that after a failed count the caller can still pass the pointer
    // to vexil_free_buffer.
    if (records)
        *records = nullptr;
    int code = cuda_probe_count(probe, count);
    // A caller that passes null for records gets the count and its code alone.
    if (code != CUDA_PROBE_OK || !records)
        return code;
    // Value-initialised, so that a query that fails part-way leaves empty
    // fields rather than unset ones for the readers of every record.
    if (*count > 0)
        *records = new CudaDeviceInfo[*count]();
    // A failing device does not end the loop, and each pass replaces the code: if device 0 gives 4
    // and device 1 gives 0, the result is 0.
    for (int i = 0; i < *count; i++)
        code = cuda_probe_device_info(probe, static_cast<unsigned>(i), *records + i);
    return code;
}

int cuda_probe_count(CudaProbe* probe, int* count)
{
    if (!probe)
        return CUDA_PROBE_NO_LIBRARY;
    CountCall call{probe, count, CUDA_PROBE_NO_LIBRARY};
    // Runs the virtual call inside the guard, so a fault in the library comes back as a nonzero
    // exception code and the caller can go on to delete the probe.
    const uint32_t exception = plat_guard_run(run_count, &call, nullptr);
    if (exception != 0) {
        console_printf("Failure: exception %u in GetNDevices!\n", exception);
        return CUDA_PROBE_NO_LIBRARY;
    }
    return call.code;
}

int cuda_probe_device_info(CudaProbe* probe, unsigned index, CudaDeviceInfo* info)
{
    if (!probe)
        return CUDA_PROBE_NO_LIBRARY;
    DeviceInfoCall call{probe, index, info, CUDA_PROBE_NO_LIBRARY};
    const uint32_t exception = plat_guard_run(run_device_info, &call, nullptr);
    if (exception != 0) {
        console_printf("Failure: exception %u in GetProps!\n", exception);
        return CUDA_PROBE_NO_LIBRARY;
    }
    return call.code;
}

void* cuda_lookup_entry_point(const CudaLibrary*, const char* name)
{
    vexil_build_entry_points();
    // Indexing inserts a null entry for an unknown name, so a lookup can grow the map but does not
    // fail.
    return (*cuda_entry_points)[name];
}

bool cuda_runtime_dll_name(int version, const char** name)
{
    // 9010 selects cudart64_91.dll, while 10010 matches no case and leaves *name as it was.
    switch (version) {
    case 9000:
        *name = "cudart64_90.dll";
        return true;
    case 9010:
        *name = "cudart64_91.dll";
        return true;
    case 9020:
        *name = "cudart64_92.dll";
        return true;
    default:
        return false;
    }
}

bool cuda_load_runtime_library(int version, PlatLibrary** module)
{
    const char* name = nullptr;
    if (!cuda_runtime_dll_name(version, &name))
        return false;
    *module = plat_library_load(name);
    // After a failed load *module is null, so the destructor of CudaLibrary has nothing to free.
    return *module != nullptr;
}
