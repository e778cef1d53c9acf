// The log mode: the summary file of one check.
#include "check/vexil_modes.h"

#include "check/vexil_probe.h"
#include "check/vexil_verdict.h"
#include "coretools/services/ct_console.h"
#include "platform/plat_utf16.h"

#include <fstream>

namespace {

constexpr size_t COMPUTER_NAME_SIZE = 257; // 256 bytes and the terminator

void write_summary(std::ofstream& file, int verdict, const char* machine, int count, const CudaDeviceInfo* records)
{
    file << "Orvo Lumaris - GPU Hardware Check Summary:\n";
    file << "\n";
    file << "Status: " << (verdict == VEXIL_PASSED ? "Passed" : "Failed") << "\n";
    file << "Machine Name: " << machine << "\n";
    file << "Maximum Cuda Version Supported By Driver: ";
    if (count <= 0 || !records)
        file << "Unsupported";
    else
        file << records[0].major << "." << records[0].minor;
    file << "\n";
    file << "Number of Nvidia Cards found: " << count << "\n";
    file << "\n";
    for (int i = 0; records && i < count; i++)
        file << i + 1 << ": " << records[i].name << ", RAM: " << static_cast<double>(records[i].memory_mb)
             << " Mb\n";
}

} // namespace

int vexil_run_log_mode(const char16_t* path)
{
    const PlatU8Path host_path(path);
    std::ofstream file;
    if (host_path.ok() && host_path.get()[0] != '\0')
        file.open(host_path.get(), std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        console_printf("Error: Cannot create file %ws\n", path);
        return -1;
    }

    char machine[COMPUTER_NAME_SIZE] = "";
    if (!ct_get_computer_name(machine, sizeof machine))
        machine[0] = '\0';

    const int verdict = vexil_check_verdict();
    // A second probe without a minimum shows the version of a driver too old
    // for the check as well.
    int count = 0;
    CudaDeviceInfo* records = nullptr;
    cuda_probe_devices(0, CUDA_INTERFACE_DRIVER, &count, &records);

    write_summary(file, verdict, machine, count, records);
    vexil_free_buffer(&records);
    file.close();
    // A summary that did not reach the file whole is not written.
    if (file.fail()) {
        console_printf("Error: Cannot write file %ws\n", path);
        return -1;
    }
    console_printf("log written to %ws\n", path);
    return 0;
}
