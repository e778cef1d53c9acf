// The GPU probe: asks the CUDA driver library, loaded at run time, for the
// driver's CUDA version and each device's name and memory. Every run loads
// the library, queries it and unloads it; only the entry-point map outlives
// a run. Faults inside the library are caught and reported. Main thread
// only: nothing here is locked.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct PlatLibrary;

// One device. For the driver interface major and minor are the driver's
// CUDA version, the same for every device.
struct CudaDeviceInfo {
    char name[256];     // always NUL-terminated
    uint64_t memory_mb; // total memory in MB, rounded
    int32_t major;
    int32_t minor;
};

// Probe codes.
constexpr int CUDA_PROBE_OK = 0;
constexpr int CUDA_PROBE_NO_LIBRARY = 1;   // not loaded, no probe, or a fault inside a call
constexpr int CUDA_PROBE_NO_DEVICE = 2;
constexpr int CUDA_PROBE_OLD_DRIVER = 3;   // driver version below the minimum
constexpr int CUDA_PROBE_CALL_FAILED = 4;  // an entry point missing or a call failed

// Interface kinds.
constexpr int CUDA_INTERFACE_DRIVER = 0;
constexpr int CUDA_INTERFACE_RUNTIME = 1;

// Entry-point name -> address, built empty by the start-up, kept for the
// whole process and never cleared. Addresses of a library that was unloaded
// stay; they are called only after the current run has loaded the library
// and refreshed them.
extern std::map<std::string, void*>* cuda_entry_points;
// Builds the map when the start-up has not (deleted at exit).
void vexil_build_entry_points();

// The loaded library of one probe run.
class CudaLibrary {
public:
    // Loads the driver library (kind 0) or the runtime library of release
    // version (kind 1) and stores its entry points in cuda_entry_points.
    CudaLibrary(int version, int kind);
    ~CudaLibrary();
    CudaLibrary(const CudaLibrary&) = delete;
    CudaLibrary& operator=(const CudaLibrary&) = delete;

    [[nodiscard]] bool IsLoaded() const { return m_loaded; }
    [[nodiscard]] PlatLibrary* Module() const { return m_module; }

private:
    bool m_loaded;
    PlatLibrary* m_module; // null when nothing was loaded
};

class CudaProbe {
public:
    virtual ~CudaProbe();
    CudaProbe(const CudaProbe&) = delete;
    CudaProbe& operator=(const CudaProbe&) = delete;

    // Sets *count (0 first) and returns a probe code.
    virtual int CountDevices(int* count) = 0;
    // Fills the record field by field, each only after its call succeeded.
    virtual int GetDeviceInfo(unsigned index, CudaDeviceInfo* info) = 0;

protected:
    CudaProbe(int minimum_version, CudaLibrary* library);

    int m_minimum_version;
    CudaLibrary* m_library; // owned
};

class CudaDriverProbe : public CudaProbe {
public:
    explicit CudaDriverProbe(int minimum_version);
    int CountDevices(int* count) override;
    int GetDeviceInfo(unsigned index, CudaDeviceInfo* info) override;
};

// Complete, but nothing in the system selects it.
class CudaRuntimeProbe : public CudaProbe {
public:
    explicit CudaRuntimeProbe(int version);
    int CountDevices(int* count) override;
    int GetDeviceInfo(unsigned index, CudaDeviceInfo* info) override;
};

// The probe of the check: the driver interface with the required version.
// *records (a new array of *count records, or null) belongs to the caller,
// who frees it with vexil_free_buffer.
int vexil_probe_gpus(int* count, CudaDeviceInfo** records);
// 10010, CUDA 10.1 in the driver's encoding.
[[nodiscard]] int cuda_required_version();
// One probe run of the given interface kind: version is the minimum driver
// version for the driver interface, the release to load for the runtime
// one. Another kind makes no probe and returns 1 with *count untouched.
int cuda_probe_devices(int version, int kind, int* count, CudaDeviceInfo** records);
// Counts, then (when records is given and counting succeeded) queries every
// device; returns the code of the last device's query.
int cuda_probe_enumerate(CudaProbe* probe, int* count, CudaDeviceInfo** records);
// The probe's operations under a crash guard: a fault prints its exception
// code and gives 1, as does a null probe.
int cuda_probe_count(CudaProbe* probe, int* count);
int cuda_probe_device_info(CudaProbe* probe, unsigned index, CudaDeviceInfo* info);
// Frees a buffer the check made with new[] (a probe's record array, a
// resource's copy) and clears the pointer; null does nothing.
template <typename T>
void vexil_free_buffer(T** buffer)
{
    if (buffer == nullptr)
        return;
    delete[] *buffer;
    *buffer = nullptr;
}

// The address stored under name (null when never resolved or not exported);
// the library is not consulted.
[[nodiscard]] void* cuda_lookup_entry_point(const CudaLibrary* library, const char* name);
// The runtime library of release 9000, 9010 or 9020; false for others.
bool cuda_runtime_dll_name(int version, const char** name);
// Loads that runtime library; false for an unknown release or a failed load.
bool cuda_load_runtime_library(int version, PlatLibrary** module);
