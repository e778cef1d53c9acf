// How readers judge the layout of a flat container file: the CR LF banner
// record, the CR LF stripping decision, the corrupt-file report and the
// judgement of a failed chapter read by the file's length.
#include "coretools/ugc/ugc_layout.h"

#include <cstring>

#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "coretools/files/dka.h"
#include "coretools/ugc/internal/ugc_bound.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_message.h"
#include "coretools/ugc/ugc_toc.h"

namespace {

constexpr int32_t INPUT_MODE_GO_ON = 3;
constexpr int32_t RUN_MODE_STOP_ON_CORRUPT = 2677878;
constexpr int32_t REGRESSION_MODES[] = {9029, 9129, 9229, 9329};
constexpr int32_t RUN_MODE_LENIENT = -151;

using CorruptFileFn = void(int32_t* go_on);

// The bound function, null when nothing is bound. Looked up at each report
// (once per file): a binding made or taken back later is seen.
CorruptFileFn* corrupt_file_function()
{
    return ugc_bound_function<CorruptFileFn>("corruptfile_main");
}

} // namespace

// Returns 1 when the banner line ends in CR LF. The verdict is stored in the file's state, so once
// a real banner has been judged, later calls ignore the line they are given.
int32_t ugc_check_record_banner_dossed(ugc_file* file, const char* line)
{
    if (!ugc_file_is_valid(file))
        return 0;
    if (file->state & UGC_S_LINES_CHECKED)
        return (file->state & UGC_S_DOS_LINES) ? 1 : 0;
    size_t length = line ? std::strlen(line) : 0;
    // The length test comes first so that an empty, null or one-character line is not indexed
    // before its start.
    int32_t dossed = length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n' ? 1 : 0;
    // Only a genuine product header settles the question. For any other line the answer is
    // returned but not stored, so the next call judges afresh.
    if (line && is_product_file_header(line)) {
        file->state |= UGC_S_LINES_CHECKED;
        if (dossed)
            file->state |= UGC_S_DOS_LINES;
    } else {
        (void)dbg_order_debug_msg("ugc_check_record_banner_dossed", "called with fishy banner line %s",
                                  line ? line : "");
    }
    return dossed;
}

// Returns 1 to go on with stripping and 0 to refuse the file. The regression modes are tested
// first, so they refuse even when the lenient mode is set as well.
int32_t handle_errors_stripping()
{
    for (int32_t mode : REGRESSION_MODES) {
        if (run_mode_is(mode)) {
            (void)dbg_err_crash("handle_errors_stripping", "corrupt UGC file (NT CR's)");
            return 0;
        }
    }
    if (run_mode_is(RUN_MODE_LENIENT)) {
        (void)dbg_info_msg("handle_errors_stripping", "corrupt UGC file (NT CR's)");
        return 1;
    }
    // The input mode decides only whether a message is written; the answer is 1 either way.
    if (get_input_mode() == INPUT_MODE_GO_ON)
        (void)dbg_info_msg("handle_errors_stripping", "corrupt UGC file (NT CR's)");
    return 1;
}

// Returns 1 to go on with the file and 0 to stop, which is also the answer for an invalid file.
// The run mode sets the default, and a bound function may change it through the pointer it
// receives.
int32_t corruptfile_main(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return 0;
    CorruptFileFn* function = corrupt_file_function();
    int32_t go_on = run_mode_is(RUN_MODE_STOP_ON_CORRUPT) ? 0 : 1;
    if (file->corrupt_reported)
        return go_on;
    // Set before the message and the bound function run, so a further report on the same file from
    // inside either of them returns at once instead of repeating.
    file->corrupt_reported = 1;
    ugc_user_message(UGC_MSG_CORRUPT, file->name);
    if (function)
        function(&go_on);
    return go_on;
}

// Returns 1 when the file is unusable or too short for the attempted read, and 0 when its length
// does not explain the failure. The span from start to end is what the caller tried to read.
int32_t ugc_check_toc_error(ugc_file* file, const char16_t* tag, int64_t start, int64_t end)
{
    const char* name = "ugc_check_toc_error";
    if (!ugc_file_is_valid(file))
        return 1;
    if (tag)
        (void)dbg_info_msg(name, "e_error %d for tag %s", file->error, ugc_narrow(tag).c_str());
    if (file->zfile || ugc_is_chapter_file(file, nullptr, 0)) {
        // The storage client keeps no flags of its files here: nothing tells
        // a truncated chapter file.
        (void)dbg_info_msg(name, "orvostorage");
        return 0;
    }
    dka* object = ugc_file_dka(file);
    if (!dka_is_valid(object)) {
        (void)dbg_info_msg(name, "file %s has invalid dka", ugc_narrow(file->name).c_str());
        return 1;
    }
    const int64_t length = ugc_file_length(file);
    int64_t data_end = 0;
    // A complete file ends with the end mark right after its data. When the data end cannot be
    // found, -1 disables the comparison further down, but the truncation test still works because
    // it needs only the actual length.
    const int64_t expected = ugc_get_data_end(file, &data_end) == 0 ? data_end + UGC_END_MARK_BYTES : -1;
    // The end is exclusive: with a length of 5000, a read up to 5000 fits and one up to 5001
    // counts as truncated.
    if (length < end) {
        (void)dbg_info_msg(name, "file %s truncated at %lu of %ld, reading %ld to %ld", ugc_narrow(file->name).c_str(),
                           static_cast<unsigned long>(length), static_cast<long>(expected), static_cast<long>(start),
                           static_cast<long>(end));
        ugc_user_message(UGC_MSG_TRUNCATED, file->name);
        return 1;
    }
    // A wrong total length is only logged, since the span itself lay inside the file, and the
    // result stays 0. The user is told in one case: with 5000 bytes expected, a length of 5001
    // while reading "AssMrgPrt" in a file of version 997 or 998.
    if (expected >= 0 && length != expected) {
        (void)dbg_info_msg(name, "file %s actual length %lu != expected length %ld", ugc_narrow(file->name).c_str(),
                           static_cast<unsigned long>(length), static_cast<long>(expected));
        if (length == expected + 1 && tag && ugc_name_is(tag, u"AssMrgPrt") &&
            (file->version == 997 || file->version == 998))
            ugc_user_message(UGC_MSG_EXTRA_BYTE, file->name);
    }
    return 0;
}
