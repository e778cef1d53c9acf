// The machine's network adapters as the kernel lists them under a
// /sys/class/net tree: hardware address, interface type (6 wired, 71
// wireless) and whether the device sits on the PCI bus. The tree's root is an
// argument so that a described tree can stand in for the real one.
#pragma once

#include <cstdint>

constexpr int32_t PLAT_NET_TYPE_ETHERNET = 6;
constexpr int32_t PLAT_NET_TYPE_WIRELESS = 71;

struct PlatNetAdapter {
    char name[64];
    uint8_t address[32];
    int32_t address_length; // bytes
    int32_t type;           // 6, 71, or 0 for other link types
    bool pci;
};

// Fills up to max adapters from root (null: "/sys/class/net"); the count
// found, or -1 when the tree cannot be read.
int32_t plat_net_adapters(const char* root, PlatNetAdapter* out, int32_t max);
