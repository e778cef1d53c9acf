// The machine's description from the system version, the registry and the
// processor's identification instruction.
#include "coretools/services/ct_sysinfo.h"

#include "coretools/services/ct_console.h"
#include "coretools/paths/qor_assoc.h"
#include "platform/plat_cpu.h"
#include "platform/plat_registry.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srclog/btklogmanager.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

#include <cstring>

namespace {

constexpr uint32_t PLATFORM_WINDOWS = 1;
constexpr uint32_t PLATFORM_NT = 2;
constexpr uint8_t PRODUCT_WORKSTATION = 1;
constexpr int ANY = -1;

// WORKSTATION and SERVER rows are told apart by the product type; ANY_KIND rows match whatever it
// is.
enum class ProductKind { ANY_KIND, WORKSTATION, SERVER };

struct VersionName {
    uint32_t platform_id;
    int major; // ANY: the row matches the whole platform
    int minor;
    ProductKind kind;
    const char* name;
};

// Looked up in order; the first row that matches names the system.
const VersionName VERSION_NAMES[] = {
    {PLATFORM_NT, 10, 0, ProductKind::WORKSTATION, "Windows 10"},
    {PLATFORM_NT, 10, 0, ProductKind::SERVER, "Windows Server 2016"},
    {PLATFORM_NT, 6, 3, ProductKind::WORKSTATION, "Windows 8.1"},
    {PLATFORM_NT, 6, 3, ProductKind::SERVER, "Windows Server 2012 R2"},
    {PLATFORM_NT, 6, 2, ProductKind::WORKSTATION, "Windows 8"},
    {PLATFORM_NT, 6, 2, ProductKind::SERVER, "Windows Server 2012"},
    {PLATFORM_NT, 6, 1, ProductKind::WORKSTATION, "Windows 7"},
    {PLATFORM_NT, 6, 1, ProductKind::SERVER, "Windows Server 2008 R2"},
    {PLATFORM_NT, 6, 0, ProductKind::WORKSTATION, "Windows Vista"},
    {PLATFORM_NT, 6, 0, ProductKind::SERVER, "Windows Server 2008"},
    {PLATFORM_NT, 5, 2, ProductKind::WORKSTATION, "Windows XP"},
    {PLATFORM_NT, 5, 2, ProductKind::SERVER, "Windows Server 2003"},
    {PLATFORM_NT, 5, 1, ProductKind::ANY_KIND, "Windows XP"},
    {PLATFORM_NT, 5, 0, ProductKind::ANY_KIND, "Windows 2000"},
    {PLATFORM_WINDOWS, ANY, ANY, ProductKind::ANY_KIND, "Windows 95"},
};

struct ProcessorTypeName {
    uint32_t type;
    const char* name;
};

const ProcessorTypeName PROCESSOR_TYPE_NAMES[] = {
    {386, "386"}, {486, "486"}, {586, "Pentium"}, {4000, "Mips R4000"}, {21064, "Alpha 21064"},
};

constexpr const char* PROCESSOR_KEY = "hardware\\description\\system\\centralprocessor";
constexpr const char* VERSION_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr uint32_t RELEASE_ID_SIZE = 16;
constexpr int FIRST_RELEASE_ID = 1507;
constexpr uint32_t HYPERVISOR_LEAF = 0x40000000;
constexpr uint32_t HYPERVISOR_BIT = 1u << 31;

// Twelve vendor characters and a terminator. Static storage starts zeroed, so this is an empty
// text until cpu_hypervisor_vendor fills it.
char s_hypervisor_vendor[13];

bool read_version(PlatOsVersionInfoExA* version)
{
    std::memset(version, 0, sizeof *version);
    // The size tells the system which version structure it is given, so it is set after the
    // clearing, which would wipe it, and before the call.
    version->size = PLAT_OSVERSIONINFOEXA_SIZE;
    return btkGetVersionInfo(version) != 0;
}

// A string value of key into buffer (size bytes, always ended); false when
// it is missing, not text or does not fit.
bool read_text_value(PlatHKey key, const char* name, char* buffer, uint32_t size)
{
    uint32_t type = 0;
    // One byte is held back for the terminator, as a registry string may be stored without one.
    // With a size of 16 at most 15 bytes are accepted, so buffer[length] stays inside the buffer.
    uint32_t length = size - 1;
    if (plat_reg_query_value_ex_a(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(buffer), &length) != 0
        || (type != PLAT_REG_SZ && type != PLAT_REG_EXPAND_SZ))
        return false;
    buffer[length] = '\0';
    return true;
}

bool read_number_value(PlatHKey key, const char* name, uint32_t* value)
{
    uint32_t type = 0;
    uint32_t length = sizeof *value;
    // The type and the length are both checked, so a value of another kind is not taken for a
    // number.
    return plat_reg_query_value_ex_a(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(value), &length) == 0
        && type == PLAT_REG_DWORD && length == sizeof *value;
}

// "<identifier> <vendor> <n> MHz" of the first processor key that opens,
// leaving out what cannot be read; false when no processor key opens.
bool describe_processor_from_registry(char* text, size_t size)
{
    PlatHKey processors = nullptr;
    if (plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, PROCESSOR_KEY, 0,
                               PLAT_KEY_QUERY_VALUE | PLAT_KEY_ENUMERATE_SUB_KEYS, &processors)
        != 0)
        return false;
    bool described = false;
    char name[CT_SYSTEM_TEXT_SIZE];
    // Stops at the first processor key that opens or when the enumeration gives no more keys. A
    // key that does not open is passed over and the next index is tried.
    for (uint32_t index = 0; !described; index++) {
        // Set anew in each round because the enumeration call replaces it with the length of the
        // name it found.
        uint32_t name_size = sizeof name;
        if (plat_reg_enum_key_ex_a(processors, index, name, &name_size, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        PlatHKey processor = nullptr;
        if (plat_reg_open_key_ex_a(processors, name, 0, PLAT_KEY_QUERY_VALUE, &processor) != 0)
            continue;
        char identifier[CT_SYSTEM_TEXT_SIZE];
        char vendor[CT_SYSTEM_TEXT_SIZE];
        uint32_t mhz = 0;
        const bool has_identifier = read_text_value(processor, "identifier", identifier, sizeof identifier);
        const bool has_vendor = read_text_value(processor, "vendoridentifier", vendor, sizeof vendor);
        const bool has_mhz = read_number_value(processor, "~MHz", &mhz);
        // Each part brings its own following space, so a missing part leaves no double space. The
        // arguments for missing parts are empty texts, as their buffers may hold nothing usable.
        btk_snprintf(text, size, "%s%s%s%s", has_identifier ? identifier : "", has_identifier ? " " : "",
                     has_vendor ? vendor : "", has_vendor ? " " : "");
        if (has_mhz) {
            // The speed is appended behind what is already there, within the space that remains.
            const size_t used = std::strlen(text);
            btk_snprintf(text + used, size - used, "%u MHz", mhz);
        }
        plat_reg_close_key(processor);
        described = true;
    }
    plat_reg_close_key(processors);
    return described;
}

// The release id as the system states it in the registry, 0 when it does not.
int read_release_id()
{
    char text[RELEASE_ID_SIZE]; // a longer value does not fit and counts as missing
    int release = 0;
    // A failed read or parse both end in 0, whatever the parse left in release; os_release_id then
    // puts its lowest release in place of the 0.
    if (!registry_read_value(PLAT_HKEY_LOCAL_MACHINE, VERSION_KEY, "ReleaseId", sizeof text, text) ||
        !btkString::ParseInt(text, &release))
        release = 0;
    return release;
}

CtSystemDescription make_description()
{
    CtSystemDescription description;
    ct_memset(&description, sizeof description, 0);
    PlatOsVersionInfoExA version;
    read_version(&version);
    btk_snprintf(description.os_name, sizeof description.os_name, "%s", ct_os_version_name(&version));
    btk_snprintf(description.os_version, sizeof description.os_version, "%1d.%1d", static_cast<int>(version.major),
                 static_cast<int>(version.minor));
    // Systems before major version 10 have no release id and give 0, so the build number is shown
    // instead: version 6.1 with build 7601 gives "7601".
    const int release = os_release_id();
    btk_snprintf(description.release, sizeof description.release, "%1d",
                 release != 0 ? release : static_cast<int>(version.build));
    // The processor type is only the fallback for when no processor key could be opened. A key
    // that opens but holds none of the values still counts as described and leaves the text empty.
    if (!describe_processor_from_registry(description.processor, sizeof description.processor))
        btk_snprintf(description.processor, sizeof description.processor, "%s",
                     ct_processor_type_name(plat_processor_type()));
    return description;
}

} // namespace

const char* ct_os_version_name(const PlatOsVersionInfoExA* version)
{
    // Product types other than 1 count as servers. For platform 2, version 6.1 and product type 3,
    // the "Windows 7" row fails the kind test and the next row gives "Windows Server 2008 R2".
    const bool workstation = version->product_type == PRODUCT_WORKSTATION;
    for (const VersionName& row : VERSION_NAMES) {
        if (row.platform_id != version->platform_id)
            continue;
        // Has to come before the version comparison, where ANY, being -1, would turn into a huge
        // unsigned number and match nothing.
        if (row.major == ANY)
            return row.name;
        // Both numbers must match exactly; a version that is not in the table falls through to
        // "Unknown".
        if (static_cast<uint32_t>(row.major) != version->major || static_cast<uint32_t>(row.minor) != version->minor)
            continue;
        if (row.kind == ProductKind::ANY_KIND || (row.kind == ProductKind::WORKSTATION) == workstation)
            return row.name;
    }
    return "Unknown";
}

const char* ct_processor_type_name(uint32_t type)
{
    for (const ProcessorTypeName& row : PROCESSOR_TYPE_NAMES) {
        if (row.type == type)
            return row.name;
    }
    return "Unknown";
}

const CtSystemDescription* get_cpu_description()
{
    // Built on the first call and kept, so later calls read no registry and the pointer stays
    // valid until the program ends. The caller does not free it.
    static const CtSystemDescription s_description = make_description();
    return &s_description;
}

int os_release_id()
{
    static const int s_release = [] {
        PlatOsVersionInfoExA version;
        if (!read_version(&version) || version.major < 10)
            return 0;
        const int release = read_release_id();
        // From major version 10 on, the result is never below 1507: a missing id gives 1507, while
        // "1809" gives 1809. A result of 0 therefore means an older system or a failed version
        // query.
        return release >= FIRST_RELEASE_ID ? release : FIRST_RELEASE_ID;
    }();
    return s_release;
}

int os_is_not_nt()
{
    // Asked once and cached, since the platform cannot change while the program runs.
    static const int s_not_nt = [] {
        PlatOsVersionInfoExA version;
        read_version(&version);
        return version.platform_id != PLATFORM_NT ? 1 : 0;
    }();
    return s_not_nt;
}

int cpu_has_hypervisor()
{
    uint32_t ecx = 0;
    // Leaf 1 reports in bit 31 of ecx whether the program runs under a hypervisor; the other
    // registers are not needed.
    cpu_query(1, nullptr, nullptr, &ecx, nullptr);
    return (ecx & HYPERVISOR_BIT) != 0 ? 1 : 0;
}

const char* cpu_hypervisor_vendor()
{
    // The hypervisor leaf has a meaning only when the hypervisor bit is set, so without it the
    // buffer is returned untouched.
    if (!cpu_has_hypervisor())
        return s_hypervisor_vendor;
    uint32_t registers[3] = {};
    // The vendor text lies in ebx, ecx, edx in this order, unlike the processor's own vendor text
    // in leaf 0, which runs ebx, edx, ecx. Swapping them would scramble the groups of four
    // characters.
    cpu_query(HYPERVISOR_LEAF, nullptr, &registers[0], &registers[1], &registers[2]);
    std::memcpy(s_hypervisor_vendor, registers, 12);
    s_hypervisor_vendor[12] = '\0';
    return s_hypervisor_vendor;
}

// Runs the instruction with subleaf 0 and stores only the registers whose pointers are not null,
// so callers name just those they want.
void cpu_query(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx)
{
    PlatCpuidRegisters registers;
    plat_cpuid(leaf, 0, &registers);
    if (eax)
        *eax = registers.eax;
    if (ebx)
        *ebx = registers.ebx;
    if (ecx)
        *ecx = registers.ecx;
    if (edx)
        *edx = registers.edx;
}

void event_log_init(CtEventLog* holder)
{
    // The first request starts the logging module and reads its
    // configuration; while logging is off the answer is the dummy logger.
    btk_log_manager_init(nullptr, nullptr, nullptr);
    holder->logger = btk_log_get_logger("qore", "event log", "event log", nullptr);
}

void event_log_term(CtEventLog* holder)
{
    if (holder->logger)
        holder->logger->Release();
    // Cleared after the release so that a second call does not release the same logger twice.
    holder->logger = nullptr;
}
