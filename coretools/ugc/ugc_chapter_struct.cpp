// The open file's structure record: one per file for its whole life, so
// that what the structure encoding keeps per file (member numbers of the
// dictionaries chosen per instance, the value hook, the names of the
// structures being read or written) stays with the file.
#include "coretools/ugc/internal/ugc_struct_chapter.h"

#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_text.h"
#include "coretools/ugc/ugc_transcode.h"
#include "coretools/ugc/ugc_values.h"
#include "zarevud/rtlcore/memmgr.h"

ugc_struct_io* ugc_file_structure(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return nullptr;
    if (file->structure)
        return file->structure;
    auto* io = static_cast<ugc_struct_io*>(memmgr_getmem_null(file->owner, sizeof(ugc_struct_io)));
    if (!io)
        return nullptr;
    std::memset(io, 0, sizeof *io);
    if (ugc_io_init(io, file->version, file->owner) != 0) {
        ugc_io_release(io);
        freemem(io);
        return nullptr;
    }
    io->file = file;
    std::memcpy(io->mode, file->mode, sizeof io->mode);
    ugc_wide_copy(io->name, file->name, UGC_NAME_MAX);
    file->structure = io;
    return io;
}

void ugc_file_structure_free(ugc_file* file)
{
    if (!file->structure)
        return;
    ugc_io_release(file->structure);
    freemem(file->structure);
    file->structure = nullptr;
}

int32_t ugc_structure_busy(const ugc_file* file)
{
    return file->structure && file->structure->busy ? 1 : 0;
}

ugc_struct_io* ugc_structure_begin(ugc_file* file, int32_t version, int32_t typed, int32_t* error)
{
    ugc_struct_io* io = ugc_file_structure(file);
    if (!io) {
        *error = UGC_NO_MEMORY;
        return nullptr;
    }
    if (io->busy) {
        // One window per file: a chapter opened from inside another's
        // hooks would take the outer chapter's bytes.
        (void)dbg_info_msg("ugc_structure_begin", "structure chapter in progress");
        *error = UGC_BAD_STATE;
        return nullptr;
    }
    ugc_io_begin_chapter(io);
    io->busy = 1;
    io->version = version;
    io->text_form = file->text_form;
    io->hex_doubles = file->hex_doubles;
    io->cursor_mode = typed ? 1 : 0;
    std::memcpy(io->mode, file->mode, sizeof io->mode);
    ugc_wide_copy(io->name, file->name, UGC_NAME_MAX);
    ugc_io_take_transcoding(io, file);
    (void)ugc_setup_type_tables(io);
    *error = 0;
    return io;
}

void ugc_structure_end(ugc_file* file, ugc_struct_io* io)
{
    if (io->error != 0)
        file->error = io->error;
    if (io->hook_modified)
        file->value_modified = 1;
    if (io->truncated)
        file->truncated = 1;
    io->hook_modified = 0;
    io->truncated = 0;
    ugc_io_end_window(io);
    io->busy = 0;
}
