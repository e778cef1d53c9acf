// The growing output buffer of the image writers: bytes appended to a getmem
// block that doubles when full; take() shrinks it to the exact size and
// hands it over. A failed growth is remembered and fails take().
#pragma once

#include <cstddef>
#include <cstdint>

struct img_out {
    uint8_t* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool failed = false;

    img_out() = default;
    explicit img_out(size_t first_capacity);
    img_out(const img_out&) = delete;
    img_out& operator=(const img_out&) = delete;
    ~img_out();

    // Room for n more bytes; null (and failed) when it cannot grow.
    uint8_t* reserve(size_t n);
    void append(const void* bytes, size_t n);
    void byte(uint8_t value);
    void le16(uint32_t value);
    void le32(uint32_t value);
    // Appends text formatted by printf.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // 0 with the buffer, shrunk to its size, in *out and the size in
    // *out_size; -1 when a growth failed. The buffer is the caller's after.
    [[nodiscard]] int take(uint8_t** out, size_t* out_size);
};
