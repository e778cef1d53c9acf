// Line ends of container files: the "#UGC" header test and the copy that
// turns CR LF into LF, both through the file object.
#include "coretools/paths/qor_filenames.h"

#include "coretools/services/ct_printf.h"
#include "coretools/files/dka_io.h"

#include <cstring>
#include <vector>

namespace {

// Bytes asked for per read in the copy; the output buffer is sized from it with one byte to spare.
constexpr int32_t k_block_size = 32768;

// A line cut short by the read size carries no line end and so gives false. The length test comes
// first, so an empty or one-character line is not indexed before its start.
bool ends_in_crlf(const char* line)
{
    size_t length = std::strlen(line);
    return length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n';
}

// A line of at most size - 1 bytes; false at the end or on a failure
// (*status receives a failure other than the end).
bool read_line(dka* file, char* line, int32_t size, int32_t* status)
{
    int32_t got = 0;
    int32_t result = dka_fgets(file, size, &got, line);
    if (result != DKA_OK && result != DKA_EOF && status != nullptr)
        *status = result;
    return result == DKA_OK && got > 0;
}

} // namespace

int32_t dka_ugc_header_has_crlf(dka* file, int32_t* status, char* format)
{
    if (status != nullptr)
        *status = 0;
    if (!dka_is_open(file))
        return 0;
    char line[162];
    int32_t result = 0;
    // The first line holds at most 80 characters.
    if (read_line(file, line, 82, status) && std::strncmp(line, "#UGC", 4) == 0) {
        // Eight fields are skipped and the ninth, cut to four characters, is kept. The copy takes
        // all five bytes with the terminator, so format needs room for five; it stays untouched
        // when the line has no ninth field.
        if (format != nullptr) {
            char word[5] = {};
            if (ct_sscanf(line, "%*s %*s %*d %*d %*d %*d %*d %*d %4s", word) == 1)
                std::memcpy(format, word, sizeof word);
        }
        if (ends_in_crlf(line)) {
            result = 1;
        } else {
            // With no CR LF on the first line, the first later line that starts with "#Qornex"
            // decides alone; if none turns up the result stays 0.
            while (read_line(file, line, sizeof line, status)) {
                if (std::strncmp(line, "#Qornex", 7) == 0) {
                    result = ends_in_crlf(line) ? 1 : 0;
                    break;
                }
            }
        }
    }
    // Puts the file back at its start, which the copy below relies on to include the header lines
    // it just tested.
    dka_rewind_file(file);
    return result;
}

// Returns 1 once the copy has begun, even if it then fails, so callers must look at status as
// well. 0 means nothing was copied: a file did not open or no CR LF was found.
int32_t dka_correct_line_ends(dka* file, dka* target, int32_t* status, char* format)
{
    int32_t ignored = 0;
    if (status == nullptr)
        status = &ignored;
    *status = dka_fopen_str(file, 0, "rb");
    if (*status != DKA_OK)
        return 0;
    if (!dka_ugc_header_has_crlf(file, status, format)) {
        dka_close(file);
        return 0;
    }
    *status = dka_fopen_str(target, 0, "wb");
    if (*status != DKA_OK) {
        dka_close(file);
        return 0;
    }
    std::vector<char> in_block(k_block_size);
    std::vector<char> out_block(k_block_size + 1);
    char* s_in = in_block.data();
    char* s_out = out_block.data();
    bool held_cr = false;
    for (;;) {
        int32_t count = 0;
        int32_t result = dka_read_file(file, k_block_size, &count, s_in);
        if (result != DKA_OK || count == 0) {
            if (result != DKA_EOF && result != DKA_OK)
                *status = result;
            break;
        }
        // A CR held from the previous block goes out first unless LF follows: "a\r" then "\nb"
        // gives "a\nb", while "a\r" then "b" keeps the CR. A full block plus that CR is 32769
        // bytes, hence the larger output buffer.
        int32_t used = 0;
        if (held_cr && s_in[0] != '\n')
            s_out[used++] = '\r';
        held_cr = false;
        for (int32_t i = 0; i < count; ++i) {
            if (s_in[i] == '\r') {
                if (i + 1 == count) {
                    held_cr = true; // decided by the next block
                    continue;
                }
                // Only the CR is dropped; the LF is copied on the next round. A lone CR stays, so
                // "a\r\r\nb" becomes "a\r\nb".
                if (s_in[i + 1] == '\n')
                    continue;
            }
            s_out[used++] = s_in[i];
        }
        result = dka_write_file(target, used, s_out);
        if (result != DKA_OK) {
            *status = result;
            break;
        }
    }
    // The file ended in a CR that no LF can follow, so it is still owed to the target.
    if (held_cr && *status == DKA_OK)
        *status = dka_write_file(target, 1, "\r");
    dka_close(file);
    // Closing can fail too, but an earlier error is kept in preference to it.
    int32_t closed = dka_close(target);
    if (closed != DKA_OK && *status == DKA_OK)
        *status = closed;
    return 1;
}
