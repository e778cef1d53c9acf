// Library files from outside: each input is a file whose build id the
// platform layer reads (the ELF header, its program headers and notes),
// as the check program does with its dialog module before loading it.
// Whatever the bytes, the reader stays inside the file, answers -1 or the
// id's length, and leaves a terminated text that fits the buffer.
#include "fuzz/fuzz_target.h"

#include "platform/plat_library.h"

#include <cstring>
#include <string>

ZV_FUZZ_TARGET(library_file)
{
    const std::string path = zv_fuzz_folder() + "/library.so";
    zv_fuzz_write_file(path, data, size);
    // A small buffer too, so that a long id is cut.
    for (size_t room : {size_t{65}, size_t{9}}) {
        char id[65];
        std::memset(id, 'x', sizeof id);
        const int length = plat_library_file_build_id(path.c_str(), id, room);
        ZV_FUZZ_CHECK(length >= -1);
        ZV_FUZZ_CHECK(std::memchr(id, 0, room) != nullptr);
        if (length >= 0)
            ZV_FUZZ_CHECK(std::strlen(id) == static_cast<size_t>(length) && static_cast<size_t>(length) < room);
    }
}
