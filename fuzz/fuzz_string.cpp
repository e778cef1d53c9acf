// The string class's parsers of outside text: ParseInt against the C
// library's reading of a base-10 int, tokens and fields by a delimiter set
// or text, and Replace, which must leave a text alone when a piece is
// replaced by itself and must never touch the copies that share it.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/btkstring.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A null string and an empty one both come back empty, so comparisons through this helper don't
// tell them apart.
std::string text_of(const btkString& s)
{
    return s.IsNull() ? std::string() : std::string(s.Text(), static_cast<size_t>(s.Length()));
}

// Parsing must succeed exactly when strtol converts at least one digit and the result fits an int.
// Text after the number is accepted: "12ab" gives 12, while "2147483648" must fail.
void check_parse_int(const std::string& text)
{
    // strtol sets errno only on failure, so an old value would look like an overflow.
    errno = 0;
    char* end = nullptr;
    const long reference = std::strtol(text.c_str(), &end, 10);
    const bool expected = end != text.c_str() && errno == 0 && reference >= INT_MIN && reference <= INT_MAX;
    // These two marker values show that a failed parse leaves both the output and errno untouched.
    int value = 12345;
    errno = 77;
    const bool parsed = btkString::ParseInt(text.c_str(), &value);
    ZV_FUZZ_CHECK_MSG(parsed == expected, text);
    if (parsed)
        ZV_FUZZ_CHECK(value == static_cast<int>(reference));
    else
        ZV_FUZZ_CHECK(value == 12345 && errno == 77);
}

}  // namespace

ZV_FUZZ_TARGET(string)
{
    FuzzInput in(data, size);
    const uint8_t choice = in.Byte();
    const std::string delimiters(in.ShortText(4));
    const std::string with(in.ShortText(8));
    const int index = static_cast<int>(in.Byte() % 16);
    // Runs from -1 to 6; Replace takes a negative count as no limit, and GetFields gets 100
    // instead.
    const int count = static_cast<int>(in.Byte() % 8) - 1;
    const std::string text(in.Rest());
    const btkString subject(text.c_str());

    switch (choice % 3) {
    case 0:
        check_parse_int(text);
        break;
    case 1: {
        // Bits 2 to 5 of the choice byte: 61 selects this case (61 % 3 is 1) and gives flags 15.
        const int flags = (choice >> 2) & 15;
        const int tokens = subject.CountTokens(delimiters.c_str(), flags);
        ZV_FUZZ_CHECK(tokens >= 0 && tokens <= subject.Length() + 1);
        size_t total = 0;
        for (int i = 0; i < tokens && i < 64; ++i) {
            const btkString token = subject.GetToken(delimiters.c_str(), i, flags);
            total += static_cast<size_t>(token.Length());
        }
        ZV_FUZZ_CHECK(total <= static_cast<size_t>(subject.Length()));
        const btkString past = subject.GetToken(delimiters.c_str(), tokens, flags);
        ZV_FUZZ_CHECK(past.Length() == 0);
        const btkString fields = subject.GetFields(index, count < 0 ? 100 : count, delimiters.c_str(), flags);
        ZV_FUZZ_CHECK(fields.Length() <= subject.Length());
        break;
    }
    case 2: {
        // Cut at the first NUL, so that what.size() matches the text Replace sees through c_str().
        const std::string what = delimiters.substr(0, delimiters.find('\0'));
        if (what.empty())
            break;
        btkString same(subject);
        same.Replace(what.c_str(), what.c_str(), 1 + index % 4, count);
        ZV_FUZZ_CHECK(text_of(same) == text_of(subject));
        btkString changed(subject);
        const int replaced = changed.Replace(what.c_str(), with.c_str(), 1 + index % 4, count);
        ZV_FUZZ_CHECK(replaced >= 0 && (count < 0 || replaced <= count));
        // Compared with the input itself, so a write through shared storage shows up.
        ZV_FUZZ_CHECK(text_of(subject) == text.substr(0, text.find('\0')));
        // Signed, because the text may shrink: three replacements of "ab" by "x" give 3 * (1 - 2)
        // = -3.
        const long grown = static_cast<long>(replaced) * (static_cast<long>(std::strlen(with.c_str())) -
                                                          static_cast<long>(what.size()));
        ZV_FUZZ_CHECK(changed.Length() == subject.Length() + grown);
        break;
    }
    }
}
