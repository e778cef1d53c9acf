// Resource locators from outside ("scheme://user:pw@host:port/path"): any
// text is cut or refused without harm, and the parse agrees with the split
// on scheme and path and never answers port 0 or the "no port" -1.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/srcnet/btkurl.h"

#include <string>

ZV_FUZZ_TARGET(url)
{
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const btkString text(raw.substr(0, raw.find('\0')).c_str());
    btkString scheme, host, user, password, path;
    int32_t port = -7;
    const bool split = btk_url_split(text, scheme, host, port, user, password, path);
    btkString parsed_scheme, parsed_host, parsed_path;
    int32_t parsed_port = -7;
    const bool parsed = btk_url_parse(text, parsed_scheme, parsed_host, parsed_port, parsed_path);
    if (!parsed)
        return;
    ZV_FUZZ_CHECK_MSG(split, "a locator that parses also splits");
    ZV_FUZZ_CHECK_MSG(parsed_port != 0 && parsed_port != -1, raw);
    ZV_FUZZ_CHECK_MSG(parsed_scheme == scheme && parsed_path == path, raw);
}
