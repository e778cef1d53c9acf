// This module implements the text encodings of an open container file.
#include "coretools/ugc/ugc_transcode.h"

#include <cstdlib>

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"

#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_values.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/baselib/btk_ucnv.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Chooses an open file's encoding codes, opens its converters and converts chapter names between
// the file's charset and wide text. ugc_set_transcoding has to run first: while converters_made is
// 0 the name functions convert nothing. They share conv_file with the structure readers and
// writers that ugc_io_take_transcoding serves, so they reset it before and after each name.
// ugc_free_transcoding drops it all and lets the set-up run again.
constexpr int32_t LANGUAGE_CUSTOM_MULTIBYTE = 6;
constexpr int32_t LANGUAGE_GENERIC_SINGLE_BYTE = 11;
constexpr int32_t ENCODING_CUSTOM_LOCALE = 25;

int32_t s_always = -1; // -1 unread

// Turns the library's 0 for success into 1, so that opens can be chained with && and stop at the
// first failure.
int32_t open_converter(btkUConverter** holder, int32_t code, int32_t mode)
{
    return btk_ucnv_open(holder, code, mode) == 0 ? 1 : 0;
}

// The converter of a legacy charset for names (the file's own when it
// converts that charset), opened once; null when names stay as they are.
btkUConverter* name_converter(ugc_file* file, int32_t charset)
{
    if (!ugc_file_is_valid(file) || !file->converters_made || charset <= 0 || charset == UGC_ENCODING_UTF8)
        return nullptr;
    // The set-up leaves conv_file null when the text needs no transcoding; a legacy name then
    // opens it here, and ugc_free_transcoding closes it.
    if (!file->conv_file && !open_converter(&file->conv_file, charset, UGC_CONVERTER_MODE))
        return nullptr;
    return file->conv_file;
}

} // namespace

int32_t ugc_name_charset(const ugc_file* file)
{
    return file->native ? UGC_ENCODING_UTF8 : file->encoding;
}

int32_t ugc_name_from_file(ugc_file* file, int32_t charset, const char* bytes, int32_t length, char16_t* out,
                           int32_t size)
{
    btkUConverter* converter = name_converter(file, charset);
    if (!converter)
        return 0;
    btk_ucnv_reset(converter);
    UChar* target = out;
    const char* source = bytes;
    // One unit of out is held back for the terminator: with size 35, at most 34 units are
    // converted.
    const int32_t status = btk_ucnv_to_unicode(converter, &target, out + size - 1, &source, bytes + length, nullptr,
                                               true);
    btk_ucnv_reset(converter);
    // Bytes left over count as failure even with status 0. On -1 no terminator has been written,
    // so out must not be read as a string.
    if (status != 0 || source != bytes + length)
        return -1;
    *target = 0;
    return 1;
}

std::string ugc_name_to_file(ugc_file* file, int32_t charset, const char16_t* name, const char* reporter)
{
    btkUConverter* converter = name_converter(file, charset);
    if (!converter || !name)
        return ugc_narrow(name);
    const int32_t length = ugc_wide_length(name);
    // Reserves four bytes per unit and 8 more, so a name of 10 units gets 48; the resize below
    // cuts this to the bytes written.
    std::string out(static_cast<size_t>(length) * 4 + 8, '\0');
    char* target = out.data();
    const UChar* source = name;
    btk_ucnv_reset(converter);
    const int32_t status =
        btk_ucnv_from_unicode(converter, &target, out.data() + out.size(), &source, name + length, true);
    btk_ucnv_reset(converter);
    if (status != 0 || source != name + length) {
        (void)dbg_info_msg(reporter, "problem transcoding");
        return ugc_narrow(name);
    }
    out.resize(static_cast<size_t>(target - out.data()));
    return out;
}

int32_t ugc_always_transcode()
{
    // Only the variable's presence counts: UGC_ALWAYS_TRANSCODE=0 switches it on too.
    if (s_always < 0)
        s_always = std::getenv("UGC_ALWAYS_TRANSCODE") ? 1 : 0;
    return s_always;
}

int32_t ugc_always_transcode_exchange(int32_t value)
{
    // Going through the reader means the previous value is a real setting and not the unread mark.
    // Passing -1 makes the next call read the environment again.
    const int32_t previous = ugc_always_transcode();
    s_always = value;
    return previous;
}

void ugc_free_transcoding(ugc_file* file)
{
    btk_ucnv_close(&file->conv_file);
    btk_ucnv_close(&file->conv_process);
    btk_ucnv_close(&file->conv_binary);
    freemem_and_null(&file->conversion_buffers[0]);
    freemem_and_null(&file->conversion_buffers[1]);
    file->converters_made = 0;
    file->transcode = 0;
}

void ugc_set_transcoding(ugc_file* file, int32_t language, int32_t keep_process, int32_t alternate)
{
    if (!ugc_file_is_valid(file) || file->converters_made)
        return;
    ugc_free_transcoding(file);
    int32_t process = 0;
    int32_t binary = UGC_ENCODING_NONE;
    if (btk_unicode_enabled()) {
        process = UGC_ENCODING_UTF8;
        // The binary form's strings are the process's bytes.
        binary = UGC_ENCODING_UTF8;
    } else {
        process = btk_lang_legacy_charset(BTK_LANG_CURRENT);
    }
    int32_t encoding = UGC_ENCODING_UTF8;
    if (!keep_process) {
        const int32_t index = btk_lang_index_of_id(language);
        // An index of 0 or below gives charset 0 and so takes the same fallback as a language
        // without a legacy charset.
        encoding = index > 0 ? btk_lang_legacy_charset(index) : 0;
        if (encoding <= 0)
            encoding = language == LANGUAGE_CUSTOM_MULTIBYTE || language == LANGUAGE_GENERIC_SINGLE_BYTE
                           ? ENCODING_CUSTOM_LOCALE
                           : process;
    }
    const int32_t mode = alternate ? UGC_CONVERTER_MODE_ALTERNATE : UGC_CONVERTER_MODE;
    file->encoding = encoding;
    // Set before any converter is opened, so the choice stands even when none is needed or an open
    // fails; transcode alone says whether text is converted.
    file->converters_made = 1;
    // With process 1 (UTF-8), a file encoding of 12 gives 1. Encodings 12 and 14 give 0, since
    // neither is UTF-8, and that text stays as it is.
    const int32_t differ = encoding != process && (encoding == UGC_ENCODING_UTF8 || process == UGC_ENCODING_UTF8);
    if (!differ && !(encoding == process && ugc_always_transcode()))
        return;
    // The binary converter is opened only in the UTF-8 mode; otherwise binary is UGC_ENCODING_NONE
    // and conv_binary stays null.
    if (open_converter(&file->conv_file, encoding, mode) && open_converter(&file->conv_process, process, mode) &&
        (binary == UGC_ENCODING_NONE || open_converter(&file->conv_binary, binary, mode))) {
        file->transcode = 1;
        return;
    }
    // Without its converters the file's text goes as it is.
    btk_ucnv_close(&file->conv_file);
    // Closes whatever was opened before the failure. converters_made stays 1, so a legacy name may
    // still open conv_file for itself later.
    btk_ucnv_close(&file->conv_process);
    btk_ucnv_close(&file->conv_binary);
}

// Only the pointers are handed over and the file still owns the converters, so io must not use
// them once ugc_free_transcoding has run.
void ugc_io_take_transcoding(ugc_struct_io* io, const ugc_file* file)
{
    io->converters_made = 1;
    io->transcoding = file->transcode;
    io->conv_file = file->conv_file;
    io->conv_process = file->conv_process;
    io->conv_binary = file->conv_binary;
}
