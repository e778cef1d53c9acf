// Structure chapters from outside data: the first byte picks the form
// (typed binary, plain or compact text) and the rest is the chapter, read
// twice over a test dictionary with every kind of member: from memory, and
// from a source that hands the bytes out in small blocks. Both reads must
// give the same result; a structure read without error must write and read
// back in the same form.
#include "fuzz/fuzz_target.h"

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_text.h"
#include "tests/coretools/ugc/ugc_test_dict.h"

#include <algorithm>
#include <cstring>

namespace {

struct StructPieces {
    const uint8_t* data;
    size_t size;
    size_t at;
};

int32_t pull_piece(void* source, uint8_t* buffer, int32_t max)
{
    auto* p = static_cast<StructPieces*>(source);
    const size_t n = std::min({static_cast<size_t>(97), p->size - p->at, static_cast<size_t>(max)});
    std::memcpy(buffer, p->data + p->at, n);
    p->at += n;
    return static_cast<int32_t>(n);
}

void set_up(ugc_struct_io* io, uint8_t form)
{
    ugc_io_init(io, 1885, nullptr);
    io->converters_made = 1;
    ugc_setup_type_tables(io);
    io->cursor_mode = (form & 3) % 3 == 0;
    io->text_form = (form & 3) % 3 == 2 ? 1 : 0;
    io->hex_doubles = (form >> 2) & 1;
}

int32_t read_one(const uint8_t* data, size_t size, uint8_t form, bool pieces, ugc_test::Everything** out)
{
    ugc_struct_io io{};
    set_up(&io, form);
    StructPieces source{data, size, 0};
    if (pieces)
        ugc_io_read_source(&io, pull_piece, &source);
    else
        ugc_io_read_memory(&io, data, static_cast<int32_t>(size));
    const int32_t rc = ugc_readstruct(&io, 0, ugc_test::everything_dictionary(), out, !io.cursor_mode);
    ugc_io_release(&io);
    return rc;
}

} // namespace

ZV_FUZZ_TARGET(ugc_struct)
{
    if (size < 1 || size > 1 << 16)
        return;
    // Damaged chapters must be refused by checks: a caught fault would hide
    // a reader that runs off its data.
    set_run_mode(-151);
    const uint8_t form = data[0];
    ugc_test::Everything* memory_read = nullptr;
    ugc_test::Everything* piece_read = nullptr;
    const int32_t rc = read_one(data + 1, size - 1, form, false, &memory_read);
    const int32_t piece_rc = read_one(data + 1, size - 1, form, true, &piece_read);
    ZV_FUZZ_CHECK(rc == 0 || rc == 26 || rc == 100);
    ZV_FUZZ_CHECK(rc == piece_rc);
    if (rc == 0 && memory_read && piece_read)
        ZV_FUZZ_CHECK_MSG(ugc_test::compare_everything(*memory_read, *piece_read).empty(),
                          ugc_test::compare_everything(*memory_read, *piece_read));
    if (rc == 0 && memory_read) {
        ugc_struct_io io{};
        set_up(&io, form);
        ugc_io_write_begin(&io, nullptr, nullptr);
        ZV_FUZZ_CHECK(ugc_writestruct(&io, 0, ugc_test::everything_dictionary(), memory_read, nullptr) == 0);
        ugc_test::Everything* again = nullptr;
        const int32_t again_rc =
            read_one(io.buffer, static_cast<size_t>(io.cursor - io.buffer), form, false, &again);
        ZV_FUZZ_CHECK(again_rc == 0);
        ugc_io_release(&io);
        ugc_test::free_everything(again);
    }
    ugc_test::free_everything(memory_read);
    ugc_test::free_everything(piece_read);
}
