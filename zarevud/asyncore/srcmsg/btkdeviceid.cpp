// The device id from the adapters or the registry.
#include "zarevud/asyncore/srcmsg/btkdeviceid.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/plat_netadapters.h"
#include "zarevud/baselib/srcsys/btkregistry.h"
#include "zarevud/baselib/srcsys/btkuuid.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

// Works out one id for this machine and keeps it for the life of the process. A nil cache means
// nothing is known yet. The main entry point then tries a name-based UUID of a network adapter's
// address, and falls back to the id stored in the user's registry, which is made on first use.
// Both routes end by filling the cache, so later calls touch neither adapters nor registry.
uint8_t s_cache[BTK_UUID_SIZE]; // nil until the first success
constexpr int32_t MAX_ADAPTERS = 256;

bool cached_text(char* text)
{
    return btkUuid_ToText(text, BTK_DEVICE_ID_TEXT, nullptr, s_cache, BTK_UUID_FORM_COMPACT, 0) == E_OK;
}

bool is_nil(const uint8_t* value)
{
    return std::all_of(value, value + BTK_UUID_SIZE, [](uint8_t b) { return b == 0; });
}

} // namespace

bool btkUuid_NewText(char* text)
{
    if (text == nullptr)
        return false;
    uint8_t value[BTK_UUID_SIZE];
    return btkUuid_Make(value, BTK_UUID_RANDOM, 0) == E_OK &&
           btkUuid_ToText(text, BTK_DEVICE_ID_TEXT, nullptr, value, BTK_UUID_FORM_COMPACT, 0) == E_OK;
}

bool btkDeviceId_MacText(char* text, const char* net_root)
{
    if (text == nullptr)
        return false;
    std::vector<PlatNetAdapter> adapters(MAX_ADAPTERS);
    const int32_t count = plat_net_adapters(net_root, adapters.data(), MAX_ADAPTERS);
    if (count <= 0)
        return false;
    using Address = std::array<uint8_t, 6>;
    std::vector<Address> wired;
    std::vector<Address> wireless;
    for (int32_t i = 0; i < count; ++i) {
        const PlatNetAdapter& adapter = adapters[static_cast<size_t>(i)];
        // The length test also guards the fixed six-byte copy below.
        if (adapter.address_length != 6 || !adapter.pci)
            continue;
        Address address;
        std::memcpy(address.data(), adapter.address, 6);
        if (adapter.type == PLAT_NET_TYPE_ETHERNET)
            wired.push_back(address);
        else if (adapter.type == PLAT_NET_TYPE_WIRELESS)
            wireless.push_back(address);
    }
    // Wireless addresses count only when there is no wired one at all, even if a wireless address
    // is smaller.
    std::vector<Address>& chosen = wired.empty() ? wireless : wired;
    if (chosen.empty())
        return false;
    // Arrays compare byte by byte from the first, so 00-0c-ff-00-00-00 wins over
    // 00-1b-00-00-00-00. Taking the smallest makes the result independent of the order in which
    // adapters are listed.
    const Address smallest = *std::min_element(chosen.begin(), chosen.end());
    // Six pairs of digits, five dashes and the terminator make 18 bytes.
    std::snprintf(text, 18, "%02x-%02x-%02x-%02x-%02x-%02x", smallest[0], smallest[1], smallest[2], smallest[3],
                  smallest[4], smallest[5]);
    return true;
}

bool btkDeviceId_FromRegistry(char* text)
{
    if (text == nullptr)
        return false;
    btkUserRegistry registry;
    if (!registry.OpenRootDefault(BTK_REG_READ_WRITE))
        return false;
    btkRegistryKey software;
    if (!software.Open(registry.RootKey(), "Software") && !software.Create(registry.RootKey(), "Software"))
        return false;
    btkRegistryKey orvo;
    if (!orvo.Create(software, "KVX\\Orvo"))
        return false;
    btkString stored;
    if (orvo.GetString("DeviceID", stored)) {
        // The buffer holds 32 characters: a longer value is cut.
        std::snprintf(text, BTK_DEVICE_ID_TEXT, "%s", stored.Text() != nullptr ? stored.Text() : "");
        return true;
    }
    if (!btkUuid_NewText(text))
        return false;
    // A new id that cannot be stored counts as failure, although text is already filled: the next
    // call would make a different one.
    return orvo.SetString("DeviceID", btkString(text));
}

bool btkDeviceId_Get(char* text, const char* net_root)
{
    if (text == nullptr)
        return false;
    if (!is_nil(s_cache))
        return cached_text(text);
    char mac[18];
    uint8_t value[BTK_UUID_SIZE];
    if (btkDeviceId_MacText(mac, net_root) && btkUuid_MakeNamed(value, BTK_UUID_SHA1, "nil", mac) == E_OK) {
        std::memcpy(s_cache, value, BTK_UUID_SIZE);
        return cached_text(text);
    }
    if (!btkDeviceId_FromRegistry(text))
        return false;
    // Registry text must parse as a UUID before it is cached. Otherwise the cache stays nil and
    // the next call starts over.
    if (btkUuid_FromText(value, text, BTK_UUID_TERMINATED, nullptr, BTK_UUID_FORM_COMPACT) != E_OK)
        return false;
    std::memcpy(s_cache, value, BTK_UUID_SIZE);
    return true;
}
