// JPEG over libjpeg: a source manager that reads from memory, a destination
// that writes to a growing buffer, and an error exit that returns to the
// toolkit instead of ending the process. Images come out as opaque depth-24
// pixels and are written at quality 100.
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

#include "ui/images/img_codec.h"
#include "ui/images/internal/img_bytes.h"
#include "ui/images/internal/img_exact.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// The most that one refill copies from the input.
constexpr size_t INPUT_BUFFER_SIZE = 4096;
// libjpeg compares this and the structure size passed with it against its own when an object is
// created, and raises an error if they differ.
constexpr int JPEG_LIBRARY_VERSION = 62;
constexpr int QUALITY = 100;

// Ties the recovery point to the error manager, so that the error exit can find it from the
// libjpeg object alone. The recovery point must be set before the first libjpeg call that can
// fail.
struct jpeg_error_record {
    jpeg_error_mgr manager; // first: libjpeg hands its address back
    jmp_buf recovery;
};

// libjpeg requires that this handler does not return. The jump lands at the most recent setjmp on
// the same record, whose function must still be running.
void _ui_jpeg_error_exit(j_common_ptr info)
{
    auto* record = reinterpret_cast<jpeg_error_record*>(info->err);
    longjmp(record->recovery, 1);
}

// Feeds libjpeg from memory through a small buffer. The position counts the bytes already copied
// into that buffer, not those the decoder has used.
struct jpeg_memory_source {
    jpeg_source_mgr manager; // first: libjpeg's public fields
    JOCTET* buffer;
    boolean start_of_data;
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Handed out when the data runs out, so that a truncated picture still ends for the decoder.
const JOCTET END_OF_IMAGE[2] = {0xFF, JPEG_EOI};

void _ui_jpeg_init_source(j_decompress_ptr info)
{
    reinterpret_cast<jpeg_memory_source*>(info->src)->start_of_data = TRUE;
}

// Copies the next piece of input; it returns TRUE each time, so the decoder never suspends. An
// input of 10000 bytes arrives as 4096, 4096 and 1808.
boolean _ui_jpeg_fill_input(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<jpeg_memory_source*>(info->src);
    const size_t left = source->size - source->position;
    if (left == 0) {
        // No byte was ever supplied, so there is nothing to decode; ERREXIT does not come back.
        // Once something has been read, running out is only a warning and decoding goes on.
        if (source->start_of_data)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->manager.next_input_byte = END_OF_IMAGE;
        source->manager.bytes_in_buffer = sizeof END_OF_IMAGE;
    } else {
        const size_t take = left > INPUT_BUFFER_SIZE - 1 ? INPUT_BUFFER_SIZE : left;
        std::memcpy(source->buffer, source->data + source->position, take);
        source->position += take;
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = take;
    }
    source->start_of_data = FALSE;
    return TRUE;
}

// Skips across refills. To skip 5000 with 1000 buffered, it drops those, loads 4096, moves on by
// 4000 and leaves 96. Past the end the refill keeps supplying the two marker bytes, so the loop
// still finishes.
void _ui_jpeg_skip_input(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        (void)_ui_jpeg_fill_input(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Nothing to release: the input belongs to the caller and the buffer to libjpeg's pool.
void term_nothing(j_decompress_ptr) {}

// Must run after the decompressor is created, since it allocates from its memory manager. The
// permanent pool keeps source and buffer until the decompressor is destroyed.
void install_source(j_decompress_ptr info, const uint8_t* data, size_t size)
{
    auto* source = static_cast<jpeg_memory_source*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_memory_source)));
    source->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, INPUT_BUFFER_SIZE));
    source->manager.init_source = _ui_jpeg_init_source;
    source->manager.fill_input_buffer = _ui_jpeg_fill_input;
    source->manager.skip_input_data = _ui_jpeg_skip_input;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = term_nothing;
    // An empty buffer makes the decoder call the refill on its first read.
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = nullptr;
    source->data = data;
    source->size = size;
    source->position = 0;
    info->src = &source->manager;
}

// No C++ object lives across the recovery point.
int _ui_jpeg_decode(const uint8_t* data, size_t size, ui_image_info* info)
{
    jpeg_decompress_struct decompressor;
    jpeg_error_record error;
    // Volatile because it changes after setjmp and is read after a longjmp; a plain local could
    // then hold an indeterminate value.
    uint8_t* volatile pixels = nullptr;
    // The error manager goes in before the object is created, as creation itself can fail.
    decompressor.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = _ui_jpeg_error_exit;
    if (setjmp(error.recovery)) {
        // Finishing may fail in turn; the recovery point then lands here
        // again with the pixels already gone.
        if (pixels != nullptr) {
            freemem(pixels);
            pixels = nullptr;
            // The recovery point is set anew, so an error in this call skips it and goes on to the
            // destroy below.
            if (!setjmp(error.recovery))
                jpeg_finish_decompress(&decompressor);
        }
        jpeg_destroy_decompress(&decompressor);
        return -1;
    }
    jpeg_CreateDecompress(&decompressor, JPEG_LIBRARY_VERSION, sizeof decompressor);
    install_source(&decompressor, data, size);
    (void)jpeg_read_header(&decompressor, TRUE);
    // Only grey and RGB output are taken. libjpeg presents YCbCr files as RGB by default, while
    // CMYK ones end here as a failure.
    int components = 0;
    if (decompressor.out_color_space == JCS_GRAYSCALE)
        components = 1;
    else if (decompressor.out_color_space == JCS_RGB)
        components = 3;
    if (components == 0) {
        jpeg_destroy_decompress(&decompressor);
        return -1;
    }
    (void)jpeg_start_decompress(&decompressor);
    // The output sides are valid only once decompression has started. A negative result means the
    // size is refused.
    const int32_t bytes = img_buffer_size(decompressor.output_width, decompressor.output_height, 4);
    if (bytes < 0) {
        jpeg_destroy_decompress(&decompressor);
        return -1;
    }
    // One row of samples from the image pool, which the destroy call releases on every way out.
    JSAMPARRAY row = (*decompressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompressor), JPOOL_IMAGE,
                                                        decompressor.output_width * static_cast<JDIMENSION>(components), 1);
    pixels = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(bytes)));
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&decompressor);
        return -1;
    }
    const JDIMENSION width = decompressor.output_width;
    while (decompressor.output_scanline < decompressor.output_height) {
        // The target row is worked out before the read, because reading advances output_scanline.
        uint8_t* out = pixels + static_cast<size_t>(decompressor.output_scanline) * width * 4;
        (void)jpeg_read_scanlines(&decompressor, row, 1);
        const JSAMPLE* sample = row[0];
        for (JDIMENSION x = 0; x < width; ++x, out += 4, sample += components) {
            out[0] = sample[0];
            // A grey picture has one sample per pixel, which is repeated for all three colours.
            out[1] = sample[components == 3 ? 1 : 0];
            out[2] = sample[components == 3 ? 2 : 0];
            out[3] = UI_IMG_KIND_DIRECT;
        }
    }
    // Finishing reads up to the end marker and may fail: the picture is
    // handed over only after it, so that a failure leaves no pixels behind.
    (void)jpeg_finish_decompress(&decompressor);
    *info = ui_image_info{UI_IMGINFO_DECODED, static_cast<int32_t>(decompressor.output_width),
                          static_cast<int32_t>(decompressor.output_height), 24, -1, -1, pixels};
    // The caller owns the pixels from here on, so an error during the destroy must not free them.
    pixels = nullptr;
    jpeg_destroy_decompress(&decompressor);
    return 0;
}

// ---- Writing ---------------------------------------------------------------------

struct memory_destination {
    jpeg_destination_mgr manager; // first: libjpeg's public fields
    uint8_t* buffer; // getmem, grown when full
    size_t capacity;
};

// Nothing to set up: _ui_jpeg_encode fills in the buffer pointers before compression starts.
void init_nothing(j_compress_ptr) {}
void term_nothing_out(j_compress_ptr) {}

// A full buffer doubles; the compressor then writes on after what it has.
boolean grow_destination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<memory_destination*>(info->dest);
    // libjpeg calls this only when the buffer is full, so the whole capacity is in use. From 1024
    // it grows to 2048, with writing resumed at 1024 and 1024 bytes free.
    const size_t used = destination->capacity;
    auto* grown = static_cast<uint8_t*>(relocmem(destination->buffer, used * 2));
    // The error is raised before the record changes, so the old buffer is still there for the
    // recovery code to free.
    if (grown == nullptr)
        ERREXIT(info, JERR_OUT_OF_MEMORY);
    destination->buffer = grown;
    destination->capacity = used * 2;
    destination->manager.next_output_byte = grown + used;
    destination->manager.free_in_buffer = used;
    return TRUE;
}

int _ui_jpeg_encode(const ui_image_info* info, uint8_t** data, size_t* size)
{
    const int32_t first = img_buffer_size(info->width, info->height, 4);
    if (first < 0 || info->pixels == nullptr)
        return -1;
    memory_destination destination{};
    // Room for four bytes per pixel, at least 1024, is the first guess; grow_destination covers
    // the rest.
    destination.capacity = first > 1024 ? static_cast<size_t>(first) : 1024;
    destination.buffer = static_cast<uint8_t*>(getmem_null(destination.capacity));
    auto* row = static_cast<uint8_t*>(getmem_null(static_cast<size_t>(info->width) * 3));
    if (destination.buffer == nullptr || row == nullptr) {
        freemem(destination.buffer);
        freemem(row);
        return -1;
    }
    destination.manager.init_destination = init_nothing;
    destination.manager.empty_output_buffer = grow_destination;
    destination.manager.term_destination = term_nothing_out;
    destination.manager.next_output_byte = destination.buffer;
    destination.manager.free_in_buffer = destination.capacity;

    jpeg_compress_struct compressor;
    jpeg_error_record error;
    compressor.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = _ui_jpeg_error_exit;
    // The failure path of all libjpeg calls below. Finishing is tried under a renewed recovery
    // point, then the compressor and both buffers are released.
    if (setjmp(error.recovery)) {
        if (!setjmp(error.recovery))
            jpeg_finish_compress(&compressor);
        jpeg_destroy_compress(&compressor);
        freemem(destination.buffer);
        freemem(row);
        return -1;
    }
    jpeg_CreateCompress(&compressor, JPEG_LIBRARY_VERSION, sizeof compressor);
    // Set only after creation, which clears the structure apart from its error manager.
    compressor.dest = &destination.manager;
    compressor.image_width = static_cast<JDIMENSION>(info->width);
    compressor.image_height = static_cast<JDIMENSION>(info->height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above, and they reset the quality, so the
    // quality call has to follow.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, QUALITY, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    // Source pixels take four bytes from depth 24 up and one below; each row is converted to
    // packed three-byte RGB before it is passed on.
    const size_t each = info->depth >= 24 ? 4 : 1;
    while (compressor.next_scanline < compressor.image_height) {
        const uint8_t* source = info->pixels + static_cast<size_t>(compressor.next_scanline) * info->width * each;
        _ui_image_convert_row(row, 24, &source, info->depth, info->width);
        JSAMPROW rows[1] = {row};
        (void)jpeg_write_scanlines(&compressor, rows, 1);
    }
    jpeg_finish_compress(&compressor);
    // Counted after finishing, which still writes the tail of the file. A capacity of 4096 with
    // 1000 free gives 3096 bytes.
    const size_t written = destination.capacity - destination.manager.free_in_buffer;
    jpeg_destroy_compress(&compressor);
    freemem(row);
    // Trims the buffer to the bytes written; if that fails, the untrimmed buffer is freed and the
    // caller's outputs stay unset.
    auto* exact = static_cast<uint8_t*>(relocmem(destination.buffer, written));
    if (exact == nullptr) {
        freemem(destination.buffer);
        return -1;
    }
    *data = exact;
    *size = written;
    return 0;
}

} // namespace

// Only the first three bytes decide whether this is a JPEG; any later error counts as a failure of
// the format. The caller's data pointer and size are not advanced.
int _ui_image_read_jpeg(const uint8_t** data, size_t* size, ui_image_info* info)
{
    const uint8_t* bytes = *data;
    if (*size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return UI_IMAGE_NOT_FORMAT;
    return _ui_jpeg_decode(bytes, *size, info) == 0 ? UI_IMAGE_DECODED : UI_IMAGE_FAILED;
}

int _ui_image_write_jpeg(const char*, const ui_image_info* info, uint8_t** data, size_t* size)
{
    if (info == nullptr || data == nullptr || size == nullptr || img_exact_refuses(info, img_exact_rule::jpeg))
        return -1;
    return _ui_jpeg_encode(info, data, size);
}
