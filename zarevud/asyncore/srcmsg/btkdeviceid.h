// The device id: a UUID that names this machine in every peer address,
// written as 32 lower-case hexadecimal digits. It is the name-based (SHA-1)
// UUID of the smallest hardware address among the wired PCI adapters (else
// the wireless ones) in the nil namespace; without such an adapter it is a
// random UUID kept as the current user's registry value
// Software\KVX\Orvo "DeviceID". The first successful answer is kept for the
// process.
#pragma once

#include <cstdint>

constexpr int32_t BTK_DEVICE_ID_TEXT = 33; // 32 digits and the terminator

// The device id into text (33 bytes); net_root is the adapters' tree (null:
// the system's). False when no id could be had.
bool btkDeviceId_Get(char* text, const char* net_root = nullptr);
// "aa-bb-cc-dd-ee-ff" of the chosen adapter into text (18 bytes or more).
bool btkDeviceId_MacText(char* text, const char* net_root);
// The registry's id (made and stored when there is none) into text.
bool btkDeviceId_FromRegistry(char* text);
// A random UUID as 32 lower-case digits into text (33 bytes).
bool btkUuid_NewText(char* text);
