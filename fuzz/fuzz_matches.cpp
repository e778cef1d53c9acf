// Wildcard matching of outside texts and patterns (* ? [a-z] and
// backslash): in bounded time for any length, and on short ASCII texts
// the same answer as the plain backtracking matcher.
#include "fuzz/fuzz_target.h"

#include "tests/support/wildcard_reference.h"
#include "zarevud/baselib/btkstring.h"

#include <string>

namespace {

bool ascii(const std::string& s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

ZV_FUZZ_TARGET(matches)
{
    FuzzInput in(data, size);
    const std::string pattern(in.ShortText(64));
    const std::string text(in.Rest());
    const std::string p = pattern.substr(0, pattern.find('\0'));
    const std::string t = text.substr(0, text.find('\0'));
    const bool matched = btkString(t.c_str()).Matches(p.c_str());
    if (t.size() <= 12 && p.size() <= 12 && ascii(t) && ascii(p))
        ZV_FUZZ_CHECK_MSG(matched == reference_match(t.c_str(), p.c_str()), t + " ~ " + p);

    // The text, every character escaped, matches itself.
    if (ascii(t)) {
        std::string escaped;
        for (const char c : t) {
            escaped.push_back('\\');
            escaped.push_back(c);
        }
        ZV_FUZZ_CHECK(btkString(t.c_str()).Matches(escaped.c_str()));
    }
}
