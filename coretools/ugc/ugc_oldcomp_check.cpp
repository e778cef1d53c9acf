// This module implements the checks for the old compressed form: a peek at
// the two signature bytes through the file's buffer, set small for the
// peek so that it reads no more than it looks at, at the position, after
// the banner line, or after the table of contents.
#include "coretools/ugc/ugc_oldcomp.h"

#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_printf.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_layout.h"

namespace {

constexpr int32_t PEEK_BUFFER = 4;
constexpr int32_t BANNER_REGION_BUFFER = 512;
constexpr int32_t OLD_BANNER_BUFFER = 260;
constexpr int32_t VERSION_FIRST_BODY_CHECK = 956;
constexpr int32_t VERSION_LAST_OLD_TOC = 1250;
constexpr unsigned char SIGNATURE[2] = {0x1F, 0x9D};

// The signature at the position, which stays: 1 with *at its offset.
int32_t peek_signature(ugc_file* file, int64_t* at)
{
    (void)ugc_buffer_tell(file, at);
    int32_t lowered = 0;
    int32_t old_size = 0;
    ugc_temp_buffer_size(file, PEEK_BUFFER, &lowered, &old_size);
    unsigned char bytes[2] = {};
    const int32_t got = ugc_read_chapter_bytes(file, reinterpret_cast<char*>(bytes), 2, 1);
    ugc_temp_restore_buffer_size(file, PEEK_BUFFER, lowered, old_size);
    return got == 2 && std::memcmp(bytes, SIGNATURE, 2) == 0 ? 1 : 0;
}

// The signature right after the banner line (whose line ends are recorded
// on the way): 1 with *at its offset.
int32_t peek_after_banner(ugc_file* file, int64_t* at)
{
    char line[UGC_LINE_MAX] = {};
    int32_t lowered = 0;
    int32_t old_size = 0;
    ugc_temp_buffer_size(file, BANNER_REGION_BUFFER, &lowered, &old_size);
    const int32_t found = go_to_ugc_banner_low(file, line, 1) == 0 ? 1 : 0;
    ugc_temp_restore_buffer_size(file, BANNER_REGION_BUFFER, lowered, old_size);
    if (!found)
        return 0;
    (void)ugc_check_record_banner_dossed(file, line);
    return peek_signature(file, at);
}

// Files up to version 1250 hold their table of contents as level lines:
// past the header, the first line holding "#" whose third word begins
// with "#" shows that the banner and a table are there.
int32_t find_old_banner(ugc_file* file)
{
    if (!ugc_buffer_seek(file, file->banner_position > 0 ? file->banner_position : file->header_bytes))
        return 0;
    int32_t lowered = 0;
    int32_t old_size = 0;
    ugc_temp_buffer_size(file, OLD_BANNER_BUFFER, &lowered, &old_size);
    int32_t found = 0;
    int32_t count = 0;
    while (!found && ugc_bgets(file, nullptr, &count)) {
        char word[9] = {};
        found = std::strchr(file->line, '#') && ct_sscanf(file->line, "%*s %*s %8s", word) == 1 && word[0] == '#'
                    ? 1
                    : 0;
    }
    ugc_temp_restore_buffer_size(file, OLD_BANNER_BUFFER, lowered, old_size);
    return found;
}

// The signature right after the table of contents of a file of version
// 956 and later.
int32_t body_is_compressed(ugc_file* file, int64_t* offset)
{
    if (file->version < VERSION_FIRST_BODY_CHECK)
        return 0;
    if (file->version <= VERSION_LAST_OLD_TOC && !find_old_banner(file))
        return 0;
    return ugc_goto_after_toc(file) == 0 ? ugc_is_old_compressed(file, offset, UGC_CHECK_AT_OFFSET) : 0;
}

} // namespace

int32_t ugc_is_old_compressed(ugc_file* file, int64_t* offset, int32_t kind)
{
    if (!ugc_file_is_valid(file))
        return 0;
    if (kind < UGC_CHECK_START_OR_BANNER || kind > UGC_CHECK_CHAPTER) {
        (void)dbg_err_crash("ugc_is_old_compressed", "forget something?");
        return 0;
    }
    if (kind == UGC_CHECK_BODY)
        return 0;
    int64_t at = -1;
    int32_t found = kind != UGC_CHECK_BANNER ? peek_signature(file, &at) : 0;
    if (!found && (kind == UGC_CHECK_BANNER || kind == UGC_CHECK_START_OR_BANNER))
        found = peek_after_banner(file, &at);
    if (found && offset)
        *offset = at;
    else if (!found && kind == UGC_CHECK_START && offset)
        *offset = -1;
    return found;
}

int32_t ugc_is_file_compressed(ugc_file* file, int64_t* offset, int32_t kind)
{
    if (!ugc_file_is_valid(file))
        return 0;
    if (kind < UGC_CHECK_START_OR_BANNER || kind > UGC_CHECK_AT_OFFSET) {
        (void)dbg_err_crash("ugc_is_file_compressed", "Unsupported Compression Type");
        return 0;
    }
    int64_t saved = 0;
    (void)ugc_buffer_tell(file, &saved);
    int32_t found = 0;
    if (kind == UGC_CHECK_START_OR_BANNER || kind == UGC_CHECK_START)
        found = ugc_buffer_seek(file, 0) ? ugc_is_old_compressed(file, offset, kind) : 0;
    else if (kind == UGC_CHECK_BODY)
        found = body_is_compressed(file, offset);
    else
        found = ugc_is_old_compressed(file, offset, kind);
    if (!found)
        (void)ugc_buffer_seek(file, saved);
    return found;
}
