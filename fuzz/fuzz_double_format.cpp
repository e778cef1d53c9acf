// The print format of doubles that a resource or an application gives the
// input kinds: a format the check refuses prints nothing; an empty one
// stands for the default; one it accepts
// prints a value of any kind (NaN and the infinities too) at any precision
// without leading blanks, the sign in front when asked, and no longer than
// its width and precision allow.
#include "fuzz/fuzz_target.h"

#include "ui/components/typed_values/internal/typed_value_internal.h"

#include <cmath>
#include <cstring>
#include <string>

ZV_FUZZ_TARGET(double_format)
{
    FuzzInput input(data, size);
    double value = 0.0;
    const uint64_t bits = input.U64();
    std::memcpy(&value, &bits, sizeof value);
    const auto digits = static_cast<int32_t>(static_cast<int8_t>(input.Byte()));
    const bool show_sign = (input.Byte() & 1) != 0;
    // The format ends at its first NUL, as a text attribute does.
    const std::string_view rest = input.Rest();
    const std::string format(rest.substr(0, rest.find('\0')));
    // An empty format stands for the default one of the digits.
    const bool accepted = format.empty() || typed_value::is_double_format(format.c_str()) == 1;
    const std::string text = typed_value::format_double(value, format.c_str(), digits, show_sign);
    if (!accepted) {
        ZV_FUZZ_CHECK_MSG(text.empty(), format);
        return;
    }
    ZV_FUZZ_CHECK_MSG(text.empty() || (text[0] != ' ' && text[0] != '\t'), format);
    if (show_sign && value > 0 && !text.empty())
        ZV_FUZZ_CHECK_MSG(text[0] == '+', format);
    // A width and a precision of three digits each, the widest exponent
    // and the literal text bound what one conversion prints.
    ZV_FUZZ_CHECK_MSG(text.size() <= format.size() + 2 * 999 + 330, format);
}
