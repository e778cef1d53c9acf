// The LZSS coding of BIF's four-byte pixels: a 4096-byte ring of blanks
// written from 4080, groups of a flag byte (literals where a bit is set,
// least significant first) and up to eight items; a match is two bytes of
// ring position (12 bits) and length - 3 (4 bits).
#pragma once

#include <cstddef>
#include <cstdint>

using LzssSinkFn = void(void* context, uint8_t value);

// Compresses count bytes into the stream, handing each stream byte to sink.
void _ui_image_encode_lzss_hex(const uint8_t* bytes, size_t count, LzssSinkFn* sink, void* context);
// Decompresses the stream into out, stopping at capacity bytes; returns the
// bytes produced. An item the stream cuts short is not decoded.
size_t _ui_image_decode_lzss(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity);
