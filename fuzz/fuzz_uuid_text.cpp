// UUID texts from outside: each of the three forms parses the input (cut at
// a length of its choice, or up to a terminator); a value that parses
// prints in every form and parses back to itself, with the end pointer
// inside the text.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/srcsys/btkuuid.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <cstring>
#include <string>

ZV_FUZZ_TARGET(uuid_text)
{
    FuzzInput in(data, size);
    const int32_t form = in.Byte() % 4;  // 3 is no form at all
    const bool terminated = in.Byte() & 1;
    const std::string text(in.Rest());

    uint8_t value[BTK_UUID_SIZE];
    const char* end = nullptr;
    const int32_t status =
        btkUuid_FromText(value, text.c_str(), terminated ? BTK_UUID_TERMINATED : text.size(), &end, form);
    if (form > 2) {
        ZV_FUZZ_CHECK(status == E_INVALID_ARG);
        return;
    }
    if (status != E_OK)
        return;
    const size_t limit = terminated ? std::strlen(text.c_str()) : text.size();
    ZV_FUZZ_CHECK(end > text.c_str() && end <= text.c_str() + limit);

    for (int32_t print_form = 0; print_form < 3; ++print_form) {
        for (int32_t upper = 0; upper < 2; ++upper) {
            char printed[64];
            size_t length = 0;
            ZV_FUZZ_CHECK(btkUuid_ToText(printed, sizeof printed, &length, value, print_form, upper) == E_OK);
            ZV_FUZZ_CHECK(length == std::strlen(printed));
            uint8_t again[BTK_UUID_SIZE];
            const char* again_end = nullptr;
            ZV_FUZZ_CHECK_MSG(btkUuid_FromText(again, printed, length, &again_end, print_form) == E_OK, printed);
            ZV_FUZZ_CHECK_MSG(std::memcmp(again, value, BTK_UUID_SIZE) == 0, printed);
            ZV_FUZZ_CHECK(again_end == printed + length);
            // One byte too few for the text and its terminator.
            ZV_FUZZ_CHECK(btkUuid_ToText(printed, length, nullptr, value, print_form, upper) == E_BUFFER_OVERFLOW);
        }
    }
}
