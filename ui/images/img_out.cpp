// The image writers' output buffer.
#include "ui/images/internal/img_out.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ui/images/internal/img_bytes.h"
#include "zarevud/rtlcore/memmgr.h"

// Collects bytes in one growing heap block that is handed to the caller at the end. Everything
// written goes through reserve, which makes room but leaves size alone, so the writing method adds
// to size once the bytes are in place. The first refusal sets failed, after which reserve returns
// null and take returns -1, so callers may write many pieces and check once.
img_out::img_out(size_t first_capacity)
{
    data = static_cast<uint8_t*>(getmem_null(first_capacity));
    capacity = data != nullptr ? first_capacity : 0;
    failed = data == nullptr && first_capacity > 0;
}

img_out::~img_out()
{
    freemem(data);
}

uint8_t* img_out::reserve(size_t n)
{
    if (failed)
        return nullptr;
    // Comparing n with the room left, not size + n with the limit, keeps a huge n from wrapping
    // round.
    if (n > static_cast<size_t>(IMG_MAX_BUFFER) - size) {
        failed = true;
        return nullptr;
    }
    if (size + n > capacity) {
        // With capacity 1024 and 3000 bytes wanted, grown goes to 2048, then 4096.
        size_t grown = capacity < 1024 ? 1024 : capacity;
        while (grown < size + n)
            grown *= 2;
        auto* moved = static_cast<uint8_t*>(relocmem(data, grown));
        if (moved == nullptr) {
            failed = true;
            return nullptr;
        }
        data = moved;
        capacity = grown;
    }
    return data + size;
}

void img_out::append(const void* bytes, size_t n)
{
    uint8_t* to = reserve(n);
    if (to == nullptr)
        return;
    if (n > 0)
        std::memcpy(to, bytes, n);
    size += n;
}

void img_out::byte(uint8_t value)
{
    append(&value, 1);
}

void img_out::le16(uint32_t value)
{
    uint8_t bytes[2];
    img_put_le16(bytes, value);
    append(bytes, sizeof bytes);
}

void img_out::le32(uint32_t value)
{
    uint8_t bytes[4];
    img_put_le32(bytes, value);
    append(bytes, sizeof bytes);
}

void img_out::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // The extra byte holds vsnprintf's terminator; size grows by length alone, so the next write
    // covers it.
    uint8_t* to = length >= 0 ? reserve(static_cast<size_t>(length) + 1) : nullptr;
    if (to != nullptr) {
        std::vsnprintf(reinterpret_cast<char*>(to), static_cast<size_t>(length) + 1, format, again);
        size += static_cast<size_t>(length);
    } else {
        failed = true;
    }
    va_end(again);
}

int img_out::take(uint8_t** out, size_t* out_size)
{
    if (failed || size == 0)
        return -1;
    auto* exact = static_cast<uint8_t*>(relocmem(data, size));
    if (exact == nullptr)
        return -1;
    *out = exact;
    *out_size = size;
    // The caller owns the block now, so the destructor must not free it.
    data = nullptr;
    size = capacity = 0;
    return 0;
}
