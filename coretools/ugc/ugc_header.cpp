// The object-file header: reading the header text from the start of a file
// object and parsing it into the file's fields. Every text taken from the
// file is copied bounded by its destination (longer text cut, terminator
// kept): the header is outside input.
#include "coretools/ugc/ugc_header.h"

#include <cstdarg>
#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_printf.h"
#include "coretools/ugc/internal/ugc_widen.h"
#include "zarevud/baselib/btk_charset.h"
#include "zarevud/baselib/btk_i18n.h"

namespace {


// Reads the header of an open file object line by line and hands back its raw text for the parser.
// The first line must hold the magic word, a type word and a version; it becomes the start of the
// header text, to which form 2 adds its continuation lines up to the end marker. The versions -1
// and -2 then fetch a name and answer -1 instead of a length. Failures answer 0, some of them with
// a message when the caller gave a buffer.
void format_message(char* message, const char* format, ...)
{
    if (!message)
        return;
    va_list args;
    va_start(args, format);
    (void)ct_vsprintf_utf8(message, UGC_HEADER_MESSAGE_MAX, format, args);
    va_end(args);
}

// Copies at most size - 1 bytes of text and a terminator.
void copy_bounded(char* destination, const char* text, size_t size)
{
    size_t length = std::strlen(text);
    // Text of 300 bytes with a size of 256 is cut to 255, so the terminator lands on the last
    // byte; size must be at least 1.
    if (length >= size)
        length = size - 1;
    std::memcpy(destination, text, length);
    destination[length] = 0;
}

// The header form of a first word, which is cut at its ':'.
int32_t header_form_of(char* word)
{
    int32_t number = ugc_split_magic(word);
    return number == 1 || number == 2 ? number : 0;
}

} // namespace

// ---- Reading ---------------------------------------------------------------------------------

int32_t ugc_split_magic(char* word)
{
    char* colon = word ? std::strchr(word, ':') : nullptr;
    if (!colon)
        return 0;
    *colon = 0;
    int32_t number = 0;
    // "#UGC:2" leaves "#UGC" in word and answers 2. The word stays cut even when no number follows
    // the colon, and the answer is then 0.
    return ct_sscanf(colon + 1, "%d", &number) == 1 ? number : 0;
}

int32_t header_file(const char16_t* name, dka* file, int32_t size_limit, char* line, char* header_text,
                    char* first_word, int32_t* form, char16_t* wide_name, int32_t* version, char* message,
                    const char* prefix, int32_t* cr_flag)
{
    const char16_t* shown = name ? name : u"";
    std::memset(header_text, 0, UGC_HEADER_TEXT_MAX);
    size_t start = 0;
    if (prefix) {
        copy_bounded(line, prefix, UGC_HEADER_LINE_MAX);
        start = std::strlen(line);
    } else {
        line[0] = 0;
    }
    int32_t got = 0;
    int32_t status = 1;
    // A prefix that fills the line leaves nothing to read; status then stays 1 and the prefix
    // alone is parsed.
    if (start < static_cast<size_t>(UGC_HEADER_LINE_CHARS))
        status = dka_fgets(file, static_cast<int32_t>(UGC_HEADER_LINE_MAX - start), &got, line + start);
    if (status != 0)
        line[start] = 0;
    if ((status != 0 && start == 0) || line[0] == 0) {
        format_message(message, "%ws  : can not open for reading\n", shown);
        return 0;
    }
    size_t length = std::strlen(line);
    if (static_cast<unsigned char>(line[0]) == 0x1F && static_cast<unsigned char>(line[1]) == 0x9D) {
        *cr_flag = -1;
        return 0;
    }
    *cr_flag = length >= 2 && line[length - 1] == '\n' && line[length - 2] == '\r' ? 1 : 0;

    char word[UGC_HEADER_WORD_MAX] = {};
    if (ct_sscanf(line, "%255s", word) != 1)
        return 0;
    int32_t header_form = header_form_of(word);
    if (std::strcmp(word, "#UGC") != 0)
        return 0;
    char type_word[UGC_HEADER_WORD_MAX] = {};
    int32_t file_version = 0;
    // This scan puts the uncut word back, so it is split again before it goes to first_word.
    if (ct_sscanf(line, "%255s %255s %d", word, type_word, &file_version) < 3) {
        format_message(message, "%ws  : can not open for reading, bad magic number\n", shown);
        return 0;
    }
    (void)ugc_split_magic(word);
    *version = file_version;
    copy_bounded(header_text, line, UGC_HEADER_LINE_MAX);

    if (header_form == 2) {
        int32_t limit = size_limit > 0 && size_limit < UGC_HEADER_TEXT_MAX ? size_limit : UGC_HEADER_TEXT_MAX;
        size_t used = std::strlen(header_text);
        char next[UGC_HEADER_LINE_MAX];
        for (;;) {
            next[0] = 0;
            if (dka_fgets(file, UGC_HEADER_LINE_MAX, &got, next) != 0 || next[0] != '#') {
                format_message(message, "Error in header_file\n");
                return 0;
            }
            // Lines with '#' but no dash are read past without being kept. The end marker begins
            // with "#-" and so is kept itself.
            if (std::strncmp(next, "#-", 2) == 0) {
                size_t add = std::strlen(next);
                // With a limit of 1024 and 1000 bytes used, a line of 23 fits with its terminator
                // and one of 24 is refused.
                if (used + add >= static_cast<size_t>(limit)) {
                    format_message(message, "Error in header_file\n");
                    return 0;
                }
                std::memcpy(header_text + used, next, add + 1);
                used += add;
            }
            if (std::strncmp(next, "#-END_OF_UGC_HEADER", 19) == 0)
                break;
        }
    }
    // The word and the form are stored only once the continuation lines have been read, so a
    // failure there leaves both outputs as the caller had them.
    copy_bounded(first_word, word, UGC_HEADER_WORD_MAX);
    *form = header_form;

    if (file_version == -1 || file_version == -2) {
        char named[UGC_HEADER_WORD_MAX] = {};
        int32_t found = 0;
        // Version -1 carries the name as the fourth word of the first line, version -2 as the
        // first word of the next line.
        if (file_version == -1) {
            found = ct_sscanf(line, "%*s %*s %*d %255s", named);
        } else {
            char next[UGC_HEADER_LINE_MAX] = {};
            if (dka_fgets(file, UGC_HEADER_LINE_MAX, &got, next) == 0)
                found = ct_sscanf(next, "%255s", named);
        }
        if (wide_name)
            ugc_text_to_wide(wide_name, UGC_HEADER_WIDE_MAX, found == 1 ? named : "", BTK_CHARSET_UTF8);
        return -1;
    }
    return static_cast<int32_t>(std::strlen(header_text));
}
