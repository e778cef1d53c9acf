// A description of the machine for file names, trails and display decisions:
// the Windows release the system reports, the processor and a hypervisor
// below it, and the core services' event-log holder. The description, the
// release id and the family test are computed once per process (the first
// call is thread-safe) and never refreshed; the hypervisor vendor buffer is
// process-wide and unlocked, for the main thread.
#pragma once

#include <cstdint>

#include "platform/plat_system.h"

class btkLogger;

constexpr int CT_SYSTEM_TEXT_SIZE = 260;
constexpr int CT_SYSTEM_RELEASE_SIZE = 520;

struct CtSystemDescription {
    char os_name[CT_SYSTEM_TEXT_SIZE];       // "Windows 10", "Unknown", ...
    char os_version[CT_SYSTEM_TEXT_SIZE];    // "<major>.<minor>"
    char release[CT_SYSTEM_RELEASE_SIZE];    // release id, or the build number before Windows 10
    char processor[CT_SYSTEM_TEXT_SIZE];     // "<identifier> <vendor> <n> MHz", or the processor type's name
};

// The log object of the core services.
struct CtEventLog {
    btkLogger* logger = nullptr; // "qore.event log" (one reference), the dummy logger while logging is off
};

// ---- system description -----------------------------------------------------

// The description, built on the first call; never null.
[[nodiscard]] const CtSystemDescription* get_cpu_description();
// The name of the first row of the Windows version names that the record
// matches, "Unknown" when none does.
[[nodiscard]] const char* ct_os_version_name(const PlatOsVersionInfoExA* version);
// The name of a processor type of the system information ("Pentium" for 586),
// "Unknown" for a type without one.
[[nodiscard]] const char* ct_processor_type_name(uint32_t type);
// The release id of Windows 10 and later (1507 when the system does not
// state one), 0 before Windows 10. Remembered after the first call.
[[nodiscard]] int os_release_id();
// 1 when the system is not of the NT family, else 0. Remembered.
[[nodiscard]] int os_is_not_nt();

// ---- processor --------------------------------------------------------------

// 1 when the processor reports that a hypervisor runs it, else 0.
[[nodiscard]] int cpu_has_hypervisor();
// The hypervisor's 12-character signature, read again on every call when the
// processor reports a hypervisor; otherwise the buffer as it stands (empty
// unless an earlier call filled it).
[[nodiscard]] const char* cpu_hypervisor_vendor();
// The four result registers of the identification instruction for leaf,
// sub-leaf 0; each out-register may be null. All 0 on a processor without
// the instruction.
void cpu_query(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx);

// ---- start-up ---------------------------------------------------------------

// Takes the "event log" logger of the family "qore" into holder.
void event_log_init(CtEventLog* holder);
// Releases the holder's logger, at exit.
void event_log_term(CtEventLog* holder);
