// This module implements the network address class and the local host's
// short name.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zarevud/baselib/srcnet/btksocket.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Splits address text into a host and a port, and finds the local machine's name when an address
// carries no host. The host is settled lazily: construction just records whether one was given,
// and the first read without one asks the resolver.
constexpr int LOCAL_NAME_SIZE = 256;

// The port as the C library's string-to-integer conversion reads it, held
// within the int32 range.
int32_t read_port(const char* text)
{
    // Text without a leading number reads as 0 and trailing text is dropped, so "80x" gives 80;
    // the range of valid ports is not checked here.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

}  // namespace

btkNetAddress::btkNetAddress(const btkNetAddress& other)
    : btkObject(other), m_port(other.m_port), m_host(other.m_host), m_host_set(other.m_host_set)
{
}

btkNetAddress::btkNetAddress(int32_t port, const char* host) : m_port(port)
{
    if (host)
        SetHost(host);
}

btkNetAddress::btkNetAddress(const char* text)
{
    if (!text)
        return;
    const char* colon = std::strrchr(text, ':');
    // With nothing after the last colon the entire text is the host, so "host:" keeps its colon.
    if (!colon || colon[1] == '\0') {
        SetHost(text);
        return;
    }
    // "a::1" is no host and port: the port stays 0.
    if (colon == text || colon[-1] != ':')
        m_port = read_port(colon + 1);
    // "host:80" has its colon at index 4, so four characters are kept; ":80" sets a port and no
    // host.
    if (colon > text) {
        btkString host(text);
        host.SetLength(int(colon - text));
        m_host = host;
        m_host_set = true;
    }
}

btkNetAddress& btkNetAddress::operator=(const btkNetAddress& other)
{
    m_port = other.m_port;
    m_host = other.m_host;
    m_host_set = other.m_host_set;
    return *this;
}

btkString btkNetAddress::GetHost()
{
    // A failed lookup leaves the flag false, so the next call tries again.
    if (!m_host_set)
        m_host_set = btkResolveLocalHost(m_host);
    return m_host;
}

void btkNetAddress::SetHost(const char* host)
{
    m_host = host ? host : "";
    m_host_set = true;
}

bool btkResolveLocalHost(btkString& out)
{
    char name[LOCAL_NAME_SIZE];
    if (btk_gethostname(name, sizeof name) != 0)
        return false;
    // A truncated name may come back without its terminator.
    name[sizeof name - 1] = '\0';
    PlatAddrInfo hints{};
    hints.flags = PLAT_AI_CANONNAME;
    btkAddrInfo* record = nullptr;
    if (btk_resolve_address(name, nullptr, &hints, &record) != 0)
        return false;
    bool found = record->canonical_name != nullptr;
    if (found) {
        btkString short_name(record->canonical_name);
        const char* dot = std::strchr(record->canonical_name, '.');
        if (dot)
            short_name.SetLength(int(dot - record->canonical_name));
        out = short_name;
    }
    btk_resolve_address_free(record);
    return found;
}
