// The machine type table, the build stamp and the version stamp.
#include "coretools/services/ct_version.h"

#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

#include <cstdlib>
#include <cstring>

namespace {

// The name is stored inside the row, so it can have at most 31 characters before its terminator.
struct MachineRow {
    int32_t code;
    char name[32];
};

// The rows are not in code order (21 stands between 4 and 5), so a look-up has to scan them rather
// than index or halve. Codes 2 and 15 carry an empty name, which a caller cannot tell from a code
// that has no row.
const MachineRow s_machine_types[] = {
    {1, "vax"},          {2, ""},           {3, "sun386"},        {4, "nec"},          {21, "nec_risc"},
    {5, "apollo"},       {7, "decstation"}, {8, "hp300"},         {9, "ibm_ps2"},      {10, "ibm_rt"},
    {11, "tek"},         {12, "hp800"},     {13, "mitsubishi"},   {14, "ibm_rs6000"},  {15, ""},
    {16, "dg"},          {17, "i486"},      {18, "sun3"},         {19, "sun4"},        {22, "mips_risc"},
    {25, "m88k"},        {26, "alpha_vms"}, {24, "alpha_unix"},   {27, "alpha_nt"},    {29, "i486_nt"},
    {28, "r4000_nt"},    {30, "hitachi"},   {32, "power_nt"},     {33, "nec_mips"},    {34, "i486_linux"},
    {35, "ia64_nt"},     {36, "x86e_win64"}, {37, "x86e_linux64"}, {38, "apple_osx"},
};
static_assert(sizeof s_machine_types / sizeof s_machine_types[0] == 34);

// The build code lives as the last seven characters of a marker text that
// tools can find in the binary.
char s_build_marker[] = "$#797307#2020044";
constexpr size_t BUILD_CODE_LENGTH = 7;
// The marker has 16 characters, so its sizeof is 17 and the code begins at 17 - 1 - 7 = 9, on
// "2020044". The array must stay writable, because build_stamp stores the normalised code back
// through this pointer.
char* const s_build_code = s_build_marker + sizeof s_build_marker - 1 - BUILD_CODE_LENGTH;

const char* const RELEASE = "35.0";
constexpr int32_t FIRST_YEAR = 1985;
constexpr int32_t LAST_YEAR = 2084;
constexpr const char* INVALID = "INVALID";

char s_version[64];

// Normalises code into out ("%04d%02d%1d"); false when it is malformed.
bool normalise(const char* code, char* out)
{
    long n = std::strtol(code, nullptr, 10);
    int length = static_cast<int>(std::strlen(code));
    if (n < 0)
        length = 0;
    int day = 0;
    // The length of the text decides its shape: 5 and 7 end in a day digit, 4 and 6 have none and
    // get day 0. A negative number had its length set to 0 above, so it is refused here.
    if (length == 5 || length == 7) {
        day = static_cast<int>(n % 10);
        n /= 10;
    } else if (length != 4 && length != 6) {
        return false;
    }
    long year = n / 100;
    const long week = n % 100;
    // Two-digit years turn at 85: 84 becomes 2084 and 85 becomes 1985, the two ends of the
    // accepted range. "2004" thus gives year 2020 and week 4, written as "2020040".
    if (length == 4 || length == 5)
        year += year < 85 ? 2000 : 1900;
    // This check comes before the write, so out is untouched on failure. It also holds the year to
    // four digits and the week to two, which makes the result exactly seven characters.
    if (year < FIRST_YEAR || year > LAST_YEAR || !build_week_valid(static_cast<int32_t>(week)))
        return false;
    btk_snprintf(out, BUILD_CODE_LENGTH + 1, "%04ld%02ld%1d", year, week, day);
    return true;
}

} // namespace

int32_t get_machine_type()
{
    return CT_MACHINE_TYPE;
}

const char* machine_type_name(int32_t code)
{
    // The override is looked at before the code, so it also answers for codes without a row.
    if (const char* alternative = btk_getenv("ALT_QMT"))
        return alternative;
    for (const MachineRow& row : s_machine_types) {
        if (row.code == code)
            return row.name;
    }
    return "";
}

int32_t build_week_valid(int32_t week)
{
    return week >= 0 && week <= 53 ? 1 : 0;
}

const char* build_stamp_of(const char* code, char* out)
{
    // "INVALID" is seven characters long and so fits the same 8 bytes as a valid stamp.
    if (!normalise(code, out))
        std::strcpy(out, INVALID);
    return out;
}

const char* build_stamp()
{
    char normal[BUILD_CODE_LENGTH + 1];
    if (!normalise(s_build_code, normal))
        return INVALID;
    // Only the seven characters are copied, and the array's own terminator stays in place behind
    // them. A later call normalises the result to itself.
    std::memcpy(s_build_code, normal, BUILD_CODE_LENGTH);
    return s_build_code;
}

const char* version_stamp()
{
    const int release = static_cast<int>(std::strtod(RELEASE, nullptr) * 10);
    // Release "35.0" becomes 350, so the text is "350" and the stamp, or "350INVALID" when the
    // build code is malformed.
    btk_snprintf(s_version, sizeof s_version, "%-d%s", release, build_stamp());
    return s_version;
}
