// Line ends of container files: the "#UGC" header test and the copy that
// turns CR LF into LF.
#include "coretools/qor_filenames.h"

#include "coretools/internal/dkafs_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t k_block_size = 32768;
constexpr int32_t k_status_open_failed = 2;
constexpr int32_t k_status_read_failed = 4;
constexpr int32_t k_status_write_failed = 6;

bool ends_in_crlf(const char* line)
{
    size_t length = std::strlen(line);
    return length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n';
}

FILE* open_host(const char16_t* path, const char* mode)
{
    std::string host;
    return dkafs_host_name(path, &host) ? std::fopen(host.c_str(), mode) : nullptr;
}

} // namespace

// Returns 1 when the "#UGC" line ends in CR LF or, failing that, when the first later line
// starting with "#Qornex" does. format must have room for 5 bytes and is left alone when the
// header has no ninth word.
int32_t qor_ugc_header_has_crlf_stream(FILE* stream, int32_t* status, char* format)
{
    if (status != nullptr)
        *status = 0;
    if (stream == nullptr)
        return 0;
    char line[162];
    int32_t result = 0;
    // The first line holds at most 80 characters.
    if (std::fgets(line, 82, stream) == nullptr) {
        if (status != nullptr && std::ferror(stream))
            *status = k_status_read_failed;
    } else if (std::strncmp(line, "#UGC", 4) == 0) {
        if (format != nullptr) {
            char word[5] = {};
            if (std::sscanf(line, "%*s %*s %*d %*d %*d %*d %*d %*d %4s", word) == 1)
                std::memcpy(format, word, sizeof word);
        }
        if (ends_in_crlf(line)) {
            result = 1;
        } else {
            while (std::fgets(line, sizeof line, stream) != nullptr) {
                if (std::strncmp(line, "#Qornex", 7) == 0) {
                    result = ends_in_crlf(line) ? 1 : 0;
                    break;
                }
            }
        }
    }
    // The copy in qor_correct_line_ends_paths must start at the first byte. rewind also clears the
    // stream's error flag, so ferror has to be asked before this point.
    std::rewind(stream);
    return result;
}

// Returns 1 once the copy has begun, even if it then fails, so callers must look at status too. A
// source without CR LF gives 0 and leaves target untouched. The paths must name different files,
// because opening target empties it before source is copied.
int32_t qor_correct_line_ends_paths(const char16_t* source, const char16_t* target, int32_t* status, char* format)
{
    int32_t ignored = 0;
    if (status == nullptr)
        status = &ignored;
    *status = 0;
    FILE* in = open_host(source, "rb");
    if (in == nullptr) {
        *status = k_status_open_failed;
        return 0;
    }
    if (!qor_ugc_header_has_crlf_stream(in, status, format)) {
        std::fclose(in);
        return 0;
    }
    FILE* out = open_host(target, "wb");
    if (out == nullptr) {
        *status = k_status_open_failed;
        std::fclose(in);
        return 0;
    }
    std::vector<char> in_block(k_block_size);
    // The spare byte is for a CR held from the previous block: with 32768 kept bytes after it, the
    // output is 32769 long.
    std::vector<char> out_block(k_block_size + 1);
    char* s_in = in_block.data();
    char* s_out = out_block.data();
    bool held_cr = false;
    for (;;) {
        size_t count = std::fread(s_in, 1, k_block_size, in);
        if (count == 0) {
            if (std::ferror(in))
                *status = k_status_read_failed;
            break;
        }
        size_t used = 0;
        // A CR that ended the previous block is settled here: before a '\n' it is dropped, before
        // any other byte it is written out first.
        if (held_cr && s_in[0] != '\n')
            s_out[used++] = '\r';
        held_cr = false;
        for (size_t i = 0; i < count; ++i) {
            if (s_in[i] == '\r') {
                if (i + 1 == count) {
                    held_cr = true; // decided by the next block
                    continue;
                }
                if (s_in[i + 1] == '\n')
                    continue;
            }
            s_out[used++] = s_in[i];
        }
        if (std::fwrite(s_out, 1, used, out) != used) {
            *status = k_status_write_failed;
            break;
        }
    }
    // A CR that was the last byte of the file has no next block to settle it, and is kept.
    if (held_cr && *status == 0 && std::fputc('\r', out) == EOF)
        *status = k_status_write_failed;
    std::fclose(in);
    // fclose flushes what is still buffered, so a failed write may show only here. An earlier
    // status is not overwritten.
    if (std::fclose(out) != 0 && *status == 0)
        *status = k_status_write_failed;
    return 1;
}
