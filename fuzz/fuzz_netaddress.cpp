// "host:port" texts from outside: the last ':' splits host and port, a
// text without one (or ending in it) is a host alone, and "a::1" keeps
// its port at 0. The host, when set, is exactly the text before the colon.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srcnet/btksocket.h"

#include <cstring>
#include <string>

ZV_FUZZ_TARGET(netaddress)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text = input.substr(0, input.find('\0'));
    btkNetAddress address(text.c_str());
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) {
        ZV_FUZZ_CHECK(address.GetPort() == 0);
        if (!text.empty())
            ZV_FUZZ_CHECK(address.HostIsSet());
    } else if (colon > 0) {
        // Reading the host of a set host resolves nothing.
        ZV_FUZZ_CHECK(address.HostIsSet());
        const btkString host = address.GetHost();
        ZV_FUZZ_CHECK(std::string(host.Text(), static_cast<size_t>(host.Length())) == text.substr(0, colon));
    }
    btkNetAddress copy(address);
    ZV_FUZZ_CHECK(copy.GetPort() == address.GetPort() && copy.HostIsSet() == address.HostIsSet());
}
