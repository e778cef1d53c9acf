// The stand-ins of the C library's file functions for the codec libraries'
// default streams: each goes through the file object.
#include "ui/images/img_stdio.h"

#include "coretools/files/dka_io.h"

// Lets stream code written for the C library work on a dka file object by turning its status
// results into 0 or -1 and its transfers into counts. Sizes and positions are held to the signed
// 32-bit range the object takes. Closing disposes through the address of the local parameter, so
// the caller's pointer keeps its old value and must not be used again.
int _ui_image_fclose(dka* file)
{
    return dka_dispose(&file) == 0 ? 0 : -1;
}

int _ui_image_fflush(dka* file)
{
    return dka_flush_file(file) == 0 ? 0 : -1;
}

size_t _ui_image_fread(void* buffer, size_t size, size_t count, dka* file)
{
    // Dividing avoids overflowing the product: with size 4, count may reach 536870911, and
    // 536870912 returns 0.
    if (size == 0 || count == 0 || count > 0x7FFFFFFF / size)
        return 0;
    int32_t got = 0;
    (void)dka_read_file(file, static_cast<int32_t>(size * count), &got, static_cast<char*>(buffer));
    return got > 0 ? static_cast<size_t>(got) : 0;
}

int _ui_image_fseek(dka* file, long offset, int origin)
{
    int32_t position = 0;
    switch (origin) {
    case 0:
        return offset >= 0 && offset <= 0x7FFFFFFF && dka_set_file_position(file, static_cast<int32_t>(offset)) == 0 ? 0 : -1;
    case 1:
        if (dka_get_file_position(file, &position) != 0 || position + offset < 0 || position + offset > 0x7FFFFFFF)
            return -1;
        return dka_set_file_position(file, static_cast<int32_t>(position + offset)) == 0 ? 0 : -1;
    case 2:
        // Moves to the end first, then applies the offset from there: in a 100-byte file, -10
        // gives position 90.
        if (dka_unwind_file(file) != 0)
            return -1;
        if (offset == 0)
            return 0;
        if (dka_get_file_position(file, &position) != 0 || position + offset < 0 || position + offset > 0x7FFFFFFF)
            return -1;
        return dka_set_file_position(file, static_cast<int32_t>(position + offset)) == 0 ? 0 : -1;
    default:
        return -1;
    }
}

size_t _ui_image_fwrite(const void* buffer, size_t size, size_t count, dka* file)
{
    if (size == 0 || count == 0 || count > 0x7FFFFFFF / size)
        return 0;
    (void)dka_write_file(file, static_cast<int32_t>(size * count), static_cast<const char*>(buffer));
    return size * count;
}
