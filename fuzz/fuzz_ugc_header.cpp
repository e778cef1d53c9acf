// The object-file header of a container file, read from outside bytes:
// header_file takes the header text from the start of a file, and
// ugc_parse_header parses it (and the bytes themselves as a header text).
// Every text stays inside its buffer, every field keeps its bounds, and
// the reader's answer agrees with the text it gives out.
#include "fuzz/fuzz_target.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/ugc/ugc_header.h"

#include <cstring>
#include <string>

namespace {

int32_t count_calls(void* context, int32_t, int32_t, const char16_t* name, const char16_t*, const char16_t*,
                    int32_t, int32_t, int32_t, int32_t, const char16_t*, const char* comment)
{
    ZV_FUZZ_CHECK(name != nullptr);
    int length = 0;
    while (name[length])
        length++;
    ZV_FUZZ_CHECK(length < 2 * UGC_HEADER_WIDE_MAX + 2);
    ZV_FUZZ_CHECK(!comment || std::strlen(comment) < static_cast<size_t>(UGC_HEADER_COMMENT_MAX));
    ++*static_cast<int*>(context);
    return 0;
}

void check_parse(const char* text)
{
    ugc_header_fields fields{};
    ugc_header_info info;
    int calls = 0;
    int32_t count = ugc_parse_header(text, &fields, &calls, count_calls, &info);
    ZV_FUZZ_CHECK(count >= 0 && count <= 11);
    ZV_FUZZ_CHECK(std::strlen(fields.first_word) < sizeof fields.first_word);
    ZV_FUZZ_CHECK(std::strlen(fields.type_word) < sizeof fields.type_word);
    ZV_FUZZ_CHECK(fields.form >= 0 && fields.form <= 2);
    ZV_FUZZ_CHECK(fields.banner_position >= 0);
    if (count >= 3 && fields.form == 2) {
        ZV_FUZZ_CHECK(info.comment_length >= 0 && info.comment_length < UGC_HEADER_COMMENT_MAX);
        ZV_FUZZ_CHECK(std::strlen(info.comment) == static_cast<size_t>(info.comment_length));
        ZV_FUZZ_CHECK(info.next_row >= 0 && info.next_row < UGC_HEADER_EXT_ROWS);
    }
}

} // namespace

ZV_FUZZ_TARGET(ugc_header)
{
    // As a header text: the parser takes at most a header's worth.
    std::string text(reinterpret_cast<const char*>(data), size < UGC_HEADER_TEXT_MAX ? size : UGC_HEADER_TEXT_MAX - 1);
    check_parse(text.c_str());

    // As the start of a file.
    static const std::string path = zv_fuzz_folder() + "/header.prt";
    zv_fuzz_write_file(path, data, size);
    dka* file = dka_fopen_path(path.c_str(), "rb", 0);
    ZV_FUZZ_CHECK(file != nullptr);
    char line[UGC_HEADER_LINE_MAX];
    char header_text[UGC_HEADER_TEXT_MAX];
    char first_word[UGC_HEADER_WORD_MAX];
    char16_t name[UGC_HEADER_WIDE_MAX] = {};
    char message[UGC_HEADER_MESSAGE_MAX] = {};
    int32_t form = 0;
    int32_t version = 0;
    int32_t cr_flag = 0;
    int32_t length = header_file(u"header.prt", file, 0, line, header_text, first_word, &form, name, &version,
                                 message, nullptr, &cr_flag);
    dka_dispose(&file);
    ZV_FUZZ_CHECK(std::strlen(message) < sizeof message);
    ZV_FUZZ_CHECK(length >= -1 && length < UGC_HEADER_TEXT_MAX);
    if (length > 0) {
        ZV_FUZZ_CHECK(static_cast<size_t>(length) == std::strlen(header_text));
        ZV_FUZZ_CHECK(std::strcmp(first_word, "#UGC") == 0);
        check_parse(header_text);
    }
    if (length == -1) {
        ZV_FUZZ_CHECK(version == -1 || version == -2);
    }
    ZV_FUZZ_CHECK(cr_flag >= -1 && cr_flag <= 1);
}
