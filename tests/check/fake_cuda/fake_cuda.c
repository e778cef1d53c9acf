/* A stand-in for the CUDA driver library, loaded by the check program in
 * place of the real one through the library search path. What it reports is
 * read from the environment at each call:
 *   FAKE_CUDA_VERSION  driver version in the driver's encoding (default 11040)
 *   FAKE_CUDA_DEVICES  devices as "name=bytes" items separated by ';'
 *                      (none when unset)
 *   FAKE_CUDA_FAIL     "entry=code" items separated by ';': the entry point
 *                      returns code instead of succeeding; an item
 *                      "entry@index=code" fails only for that device index
 *   FAKE_CUDA_FAULT    names of entry points, separated by ';', that make an
 *                      invalid memory access when called; "load" faults
 *                      while the library is being loaded
 * Built in variants that differ in their exports: the full one has the
 * 64-bit memory query under both names, FAKE_CUDA_LEGACY_MEMORY keeps only
 * the old 32-bit one, FAKE_CUDA_NO_MEMORY has no memory query at all. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum { NOT_INITIALIZED = 3, INVALID_DEVICE = 101, INVALID_VALUE = 1 };

static const char* setting(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

/* Finds item "<key>" or "<key>=..." in a ';'-separated list; returns the
 * text after '=' (or the end of the key) or NULL. */
static const char* find_item(const char* list, const char* key)
{
    size_t key_length = strlen(key);
    const char* item = list;
    while (*item) {
        const char* end = strchr(item, ';');
        size_t length = end ? (size_t)(end - item) : strlen(item);
        if (length >= key_length && strncmp(item, key, key_length) == 0
            && (length == key_length || item[key_length] == '='))
            return item[key_length] == '=' ? item + key_length + 1 : item + key_length;
        if (!end)
            break;
        item = end + 1;
    }
    return NULL;
}

static void fault_if_asked(const char* entry)
{
    if (find_item(setting("FAKE_CUDA_FAULT"), entry)) {
        volatile int* volatile target = NULL;
        *target = 1;
    }
}

__attribute__((constructor)) static void on_load(void)
{
    fault_if_asked("load");
}

/* The configured failure code of an entry (for one device when index >= 0),
 * else 0. */
static int failure(const char* entry, int index)
{
    const char* list = setting("FAKE_CUDA_FAIL");
    const char* code = find_item(list, entry);
    if (!code && index >= 0) {
        char key[96];
        snprintf(key, sizeof key, "%s@%d", entry, index);
        code = find_item(list, key);
    }
    return code ? atoi(code) : 0;
}

/* Device index (the handle is the index) -> name and byte count; false
 * past the last device. */
static int device_at(int index, char* name, size_t name_size, uint64_t* bytes)
{
    const char* item = setting("FAKE_CUDA_DEVICES");
    for (int i = 0; *item; i++) {
        const char* end = strchr(item, ';');
        size_t length = end ? (size_t)(end - item) : strlen(item);
        if (i == index) {
            const char* equals = memchr(item, '=', length);
            size_t name_length = equals ? (size_t)(equals - item) : length;
            if (name && name_size) {
                size_t copied = name_length < name_size - 1 ? name_length : name_size - 1;
                memcpy(name, item, copied);
                name[copied] = 0;
            }
            if (bytes)
                *bytes = equals ? strtoull(equals + 1, NULL, 10) : 0;
            return 1;
        }
        if (!end)
            break;
        item = end + 1;
    }
    return 0;
}

static int device_count(void)
{
    int count = 0;
    while (device_at(count, NULL, 0, NULL))
        count++;
    return count;
}

EXPORT int cuInit(unsigned int flags)
{
    fault_if_asked("cuInit");
    if (flags != 0)
        return INVALID_VALUE;
    return failure("cuInit", -1);
}

EXPORT int cuDriverGetVersion(int* version)
{
    fault_if_asked("cuDriverGetVersion");
    int code = failure("cuDriverGetVersion", -1);
    if (code)
        return code;
    const char* text = getenv("FAKE_CUDA_VERSION");
    *version = text ? atoi(text) : 11040;
    return 0;
}

EXPORT int cuDeviceGetCount(int* count)
{
    fault_if_asked("cuDeviceGetCount");
    int code = failure("cuDeviceGetCount", -1);
    if (code)
        return code;
    *count = device_count();
    return 0;
}

EXPORT int cuDeviceGet(int* device, int index)
{
    fault_if_asked("cuDeviceGet");
    int code = failure("cuDeviceGet", index);
    if (code)
        return code;
    if (!device_at(index, NULL, 0, NULL))
        return INVALID_DEVICE;
    *device = index;
    return 0;
}

EXPORT int cuDeviceGetName(char* name, int length, int device)
{
    fault_if_asked("cuDeviceGetName");
    int code = failure("cuDeviceGetName", device);
    if (code)
        return code;
    if (length <= 0 || !device_at(device, name, (size_t)length, NULL))
        return INVALID_VALUE;
    return 0;
}

#ifndef FAKE_CUDA_NO_MEMORY
static int total_memory(uint64_t* bytes, int device)
{
    fault_if_asked("cuDeviceTotalMem");
    int code = failure("cuDeviceTotalMem", device);
    if (code)
        return code;
    return device_at(device, NULL, 0, bytes) ? 0 : INVALID_DEVICE;
}

/* The old entry point counts in 32 bits, as the real one does. */
EXPORT int cuDeviceTotalMem(uint32_t* bytes, int device)
{
    uint64_t total = 0;
    int code = total_memory(&total, device);
    if (code == 0)
        *bytes = (uint32_t)total;
    return code;
}

#ifndef FAKE_CUDA_LEGACY_MEMORY
EXPORT int cuDeviceTotalMem_v2(uint64_t* bytes, int device)
{
    return total_memory(bytes, device);
}
#endif
#endif
