// Opening a container file for reading and reading its header. The open
// builds the record, hands the content hints to the file object, opens the
// stream, reads the header (which may replace the stream by a corrected or
// expanded copy) and the table of contents where the kind wants it, and
// leaves a flat file at its first level line.
#include "coretools/ugc/ugc_open.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "coretools/files/dka.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_hints.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_remove.h"
#include "coretools/paths/qor_assoc.h"
#include "coretools/paths/qor_filekind.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_dbmsop.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "coretools/ugc/internal/ugc_bound.h"
#include "coretools/ugc/internal/ugc_chapter_names.h"
#include "coretools/ugc/internal/ugc_widen.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_chapter_ops.h"
#include "coretools/ugc/ugc_crypto.h"
#include "coretools/ugc/ugc_drm.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_header.h"
#include "coretools/ugc/ugc_layout.h"
#include "coretools/ugc/ugc_oldcomp.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_transcode.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/baselib/btk_charset.h"
#include "zarevud/baselib/btk_i18n.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t VERSION_KEY_TABLE = 956;
constexpr int32_t VERSION_LAST_OLD_COMPRESSED = 1250;
constexpr int32_t VERSION_EARLY_TOC = 1254;
constexpr int32_t VERSION_NEWER_CHECKS = 1416;
constexpr int32_t VERSION_DEPENDENCY_FILE = 1460;
// Both ends count: a model kind opened at version 164 or 708 keeps the model name "NULL".
constexpr int32_t VERSION_MODEL_FIRST = 165;
constexpr int32_t VERSION_MODEL_LAST = 707;
constexpr int32_t VERSION_BODY_CHECK = 1066;
constexpr int32_t RETRIEVE_NO_HEADER = 387;
constexpr int32_t STATUS_MISSING = 4;
constexpr int32_t STATUS_UNREADABLE = 9;
constexpr int32_t OBJ_TYPE_DIRECTORY = -5;
constexpr int32_t OBJ_TYPE_TEMPORARY = -6;
constexpr int32_t NAME_COMPONENTS = 62;
constexpr int32_t RUN_MODE_LOCALE_REPORT = 2000;
constexpr int32_t LANGUAGE_GENERIC_SB = 11;
constexpr int32_t LANGUAGE_MAX = 64;
constexpr int32_t MODEL_LINE_BUFFER = 4096;
constexpr int32_t DOS_CHECK_BUFFER = 256;
constexpr int32_t TAG_CONTROL_LOCATION = 0x40;
constexpr int32_t TAG_CONTROL_ATTACHED = 0x80;

// Kinds whose table of contents takes no tag control (and is read later).
constexpr int32_t NO_TAG_CONTROL_KINDS[] = {7, 15, 20, 25, 36, 37, 38, 39, 42, 45, 46, 55, 57, 63};
// For these kinds ugc_get_header looks for a model name. When it finds one other than "NULL",
// ugc_low_open_input returns the record at once, before the key table and the search for the first
// level line.
constexpr int32_t MODEL_KINDS[] = {1, 2, 50, 51};

template <size_t N>
bool in_list(const int32_t (&list)[N], int32_t value)
{
    for (int32_t item : list) {
        if (item == value)
            return true;
    }
    return false;
}

bool header_only_kind(int32_t kind)
{
    return kind == UGC_KIND_HEADER_29 || kind == UGC_KIND_HEADER_35 || kind == UGC_KIND_HEADER_ONLY;
}

bool takes_tag_control(int32_t kind)
{
    return !in_list(NO_TAG_CONTROL_KINDS, kind);
}

// Decides for flat files only: ugc_get_header reads the table of a chapter file whatever the kind.
bool toc_read_later(int32_t kind)
{
    return !takes_tag_control(kind) || header_only_kind(kind);
}

// Each byte goes through unsigned char, so 0xE9 becomes 0x00E9 and not a sign-extended 0xFFE9. The
// ending zero is copied too, so destination needs one unit more than the text has bytes.
void set_wide_text(char16_t* destination, const char* text)
{
    while ((*destination++ = static_cast<char16_t>(static_cast<unsigned char>(*text++))) != 0) {
    }
}

// When the lookup fails, file->name keeps the text it had, so after a switch to a copy it may
// still show the earlier name.
void fill_name(ugc_file* file)
{
    dka* object = ugc_file_dka(file);
    char16_t name[DKA_NAME_MAX] = {};
    int32_t got = dka_is_loc_type(object, DKA_LOC_STD_FS) ? dka_get_file_name(object, NAME_COMPONENTS, name)
                                                          : dka_get_full_name(object, name);
    if (got == 0)
        ugc_wide_copy(file->name, name, UGC_NAME_MAX);
}

// Replaces the file's stream by a new one at path (closed old stream kept
// as the first file, the new path deleted at close).
int32_t switch_to_copy(ugc_file* file, dka* copy, const char* path)
{
    if (file->file && dka_is_open(file->file))
        (void)dka_close(file->file);
    // Only the first stream to be replaced is kept. When first_file is already taken, by an
    // earlier switch or by the remote object in open_stream, the stream in between is disposed of,
    // so first_file still stands for the file the open began with.
    if (!file->first_file)
        file->first_file = file->file;
    else
        (void)dka_dispose(&file->file);
    file->file = copy;
    size_t length = std::strlen(path) + 1;
    // A filled slot 0, for instance the local copy of a remote file, is left alone and the new
    // path goes to slot 1; otherwise the earlier temporary path would be lost.
    int32_t slot = file->temp_names[0] ? 1 : 0;
    freemem_and_null(&file->temp_names[slot]);
    file->temp_names[slot] = static_cast<char*>(memmgr_getmem(file->owner, length));
    if (file->temp_names[slot])
        std::memcpy(file->temp_names[slot], path, length);
    fill_name(file);
    // The buffer still describes the old stream. Offset, position and valid count go to zero and
    // the cursor to the buffer's start, so that the next read fetches from the copy and does not
    // serve stale bytes.
    file->buffer_offset = 0;
    file->position = 0;
    file->valid = 0;
    file->cursor = file->buffer;
    return 1;
}

// A flat file whose body after the table of contents is one compress-format
// stream (files up to version 1250): expanded into a plain temporary copy
// that replaces the stream, positioned at its end mark. 1 converted, 0 not
// compressed, -1 a failed conversion.
int32_t convert_old_compressed_body(ugc_file* file)
{
    int64_t saved = 0;
    (void)ugc_buffer_tell(file, &saved);
    // A file without a table has no body to look at: its failed read is
    // no error of the open.
    int32_t error = file->error;
    int32_t bad_toc = file->bad_toc;
    // The offset of the signature is at the same time the length of the plain part: with the
    // signature at offset 3000, bytes 0 to 2999 are copied as they are and the expansion starts at
    // 3000.
    int64_t body = -1;
    if (ugc_is_file_compressed(file, &body, UGC_CHECK_BODY)) {
        char path[1040] = {};
        dka* source = ugc_file_dka(file);
        dka* copy = nullptr;
        if (!dkafs_tempnam(nullptr, "ugcoc", path) || !(copy = dka_fopen_path(path, "wb+", 0)))
            return -1;
        // The order matters: the expansion copies from the source's start, so the source is
        // rewound first, and the copy is closed after writing before it is opened again for
        // reading. The first step that fails ends the chain, and the record keeps its old stream
        // because the switch comes only afterwards.
        if (dka_set_file_position(source, 0) != 0 || !ugc_expand_old_compressed(source, copy, body) ||
            dka_close(copy) != 0 || dka_fopen_str(copy, 0, "rb") != 0) {
            (void)dka_close(copy);
            (void)dka_delete_file(copy, 0);
            (void)dka_dispose(&copy);
            return -1;
        }
        (void)switch_to_copy(file, copy, path);
        // The mark keeps ugc_low_open_input from looking for a compressed body again and from
        // searching for the first level line, which would move the position away from the end mark
        // found below.
        file->state = (file->state & ~static_cast<uint32_t>(UGC_S_ALLOCATED)) | UGC_S_CONVERTED_OLD;
        file->compressing = 0;
        (void)ugc_find_end_mark(file);
        return 1;
    }
    file->error = error;
    file->bad_toc = bad_toc;
    (void)ugc_buffer_seek(file, saved);
    return 0;
}

// The model name of model kinds: the first line that is not a "#" line of a
// flat file, or the start of a chapter file's "LEGACY_INST" chapter.
void read_model_name(ugc_file* file, int32_t chapter_file)
{
    // "NULL" as text means that no model name was found; ugc_low_open_input compares against it.
    // It is set first so that every early return below leaves it in place.
    set_wide_text(file->model_name, "NULL");
    if (file->version < VERSION_MODEL_FIRST || file->version > VERSION_MODEL_LAST)
        return;
    char text[UGC_LINE_MAX + 1] = {};
    if (chapter_file) {
        // At most UGC_LINE_MAX bytes are asked for and the array holds one more, so the zero
        // written at text[got] fits even when the chapter fills the read.
        int32_t got = ugc_read_binary_tag_low(file, u"LEGACY_INST", text, UGC_LINE_MAX, 0, nullptr);
        if (got <= 0)
            return;
        text[got] = 0;
    } else {
        int32_t lowered = 0;
        int32_t old_size = 0;
        ugc_temp_buffer_size(file, MODEL_LINE_BUFFER, &lowered, &old_size);
        const char* line = nullptr;
        do {
            line = ugc_buffer_read_line(file, text, -1);
        } while (line && line[0] == '#');
        // The size is put back before line is tested, so that running out of lines and finding a
        // name both leave the buffer as it was.
        ugc_temp_restore_buffer_size(file, MODEL_LINE_BUFFER, lowered, old_size);
        if (!line)
            return;
    }
    // Chapter text may run over several lines, so the name ends at the first newline or, without
    // one, at the end of the text. The loop then drops the line end: for "PART\r\n" end starts at
    // the newline, steps back over the CR, and "PART" remains.
    char* end = std::strchr(text, '\n');
    if (!end)
        end = text + std::strlen(text);
    while (end > text && (end[-1] == '\r' || end[-1] == '\n'))
        --end;
    *end = 0;
    ugc_text_to_wide(file->model_name, UGC_NAME_MAX, text, BTK_CHARSET_UTF8);
}

// Reads the table of contents, with the tag-control bit while it runs when
// the control applies: 0 or the read's error.
int32_t read_toc_now(ugc_file* file, int32_t with_control)
{
    if (with_control)
        file->state |= UGC_S_TOC_TAG_CONTROL;
    int32_t ready = ugc_toc_ready(file);
    // Dropped after a failed read too: ugc_set_dka_context reports the bit when it meets it, and
    // ugc_get_header takes it after the post step as a request to read the table.
    file->state &= ~static_cast<uint32_t>(UGC_S_TOC_TAG_CONTROL);
    // A table that is not ready although no error was recorded must not come back as 0, which the
    // callers take for success. Only the answer says UGC_CORRUPT; file->error stays 0.
    if (!ready && file->error == 0)
        return UGC_CORRUPT;
    return file->error;
}

void close_stream(ugc_file* file)
{
    dka* object = ugc_file_dka(file);
    if (object && dka_is_open(object))
        (void)dka_close(object);
}

// The header text of the file: from the stream's start (flat file) or the
// "UGC_HEADER" chapter. 1 with the fields, 0 when none was read.
int32_t read_header_text(ugc_file* file, int32_t chapter_file, ugc_header_fields* fields, int32_t* count,
                         int32_t* cr_flag)
{
    char line[UGC_HEADER_LINE_MAX] = {};
    char text[UGC_HEADER_TEXT_MAX] = {};
    char first_word[UGC_HEADER_WORD_MAX] = {};
    char16_t wide_name[UGC_HEADER_WIDE_MAX] = {};
    char message[UGC_HEADER_MESSAGE_MAX] = {};
    int32_t form = 0;
    int32_t version = 0;
    int32_t length = 0;
    if (chapter_file) {
        // The chapter holds the header text itself: its first line and,
        // for form 2, the continuation lines.
        char chapter[UGC_HEADER_TEXT_MAX] = {};
        int32_t got = ugc_read_binary_tag_low(file, u"UGC_HEADER", chapter, UGC_HEADER_TEXT_MAX - 1, 0, nullptr);
        if (got <= 0)
            return 0;
        chapter[got] = 0;
        const char* first_end = std::strchr(chapter, '\n');
        // The first line has to end within the size of a header line and begin with "#UGC". A
        // chapter that fails this is reported and refused before any of it reaches the parser.
        if (!first_end || first_end - chapter >= UGC_HEADER_LINE_MAX - 1 || std::strncmp(chapter, "#UGC", 4) != 0) {
            (void)dbg_info_msg("ugc_get_header", "%s  : can not open for reading, bad magic number",
                               ugc_narrow(file->name).c_str());
            return 0;
        }
        std::memcpy(text, chapter, static_cast<size_t>(got) + 1);
        length = got;
        *cr_flag = first_end > chapter && first_end[-1] == '\r' ? 1 : 0;
    } else {
        dka* object = ugc_file_dka(file);
        if (dka_set_file_position(object, 0) != 0)
            return 0;
        length = header_file(file->name, object, 0, line, text, first_word, &form, wide_name, &version, message,
                             nullptr, cr_flag);
        if (length <= 0) {
            if (message[0])
                (void)dbg_info_msg("ugc_get_header", "%s", message);
            // A cr_flag of -1 beside a failed length is reported as a compressed file; the header
            // still counts as not read.
            if (*cr_flag == -1)
                (void)dbg_info_msg("ugc_get_header", "compressed %s", ugc_narrow(file->name).c_str());
            return 0;
        }
    }
    // The parser starts from the form the record has so far. ugc_get_header takes the parsed form
    // back only when at least 7 fields were counted, so a shorter header leaves it unchanged.
    fields->chapter_form = file->text_form;
    *count = ugc_parse_header(text, fields, nullptr, nullptr, nullptr);
    // The version found by header_file stands in when the parser gave none. For a chapter file the
    // local version is still 0, so a missing version ends as 0.
    if (fields->version <= 0)
        fields->version = version;
    // Later steps depend on this length: ugc_get_header reads a flat file's table early only when
    // it is above 0, and the compressed-body check starts its banner search here when no banner
    // position is known.
    file->header_bytes = length;
    return 1;
}

// Closes the stream but does not free the record, which still belongs to the caller;
// ugc_low_open_input disposes of it when it gets the 0.
int32_t fail_header(ugc_file* file)
{
    close_stream(file);
    return 0;
}

} // namespace

// ---- Header ------------------------------------------------------------------------------

int32_t ugc_check_dos_lines(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return 0;
    // Two bits hold the answer: UGC_S_LINES_CHECKED says that the question is settled,
    // UGC_S_DOS_LINES what the answer is. ugc_get_header and correctfile_main_hook set them as
    // well, and then the file is not looked at here.
    if (file->state & UGC_S_LINES_CHECKED)
        return (file->state & UGC_S_DOS_LINES) ? 1 : 0;
    int64_t saved = 0;
    (void)ugc_buffer_tell(file, &saved);
    int32_t lowered = 0;
    int32_t old_size = 0;
    ugc_temp_buffer_size(file, DOS_CHECK_BUFFER, &lowered, &old_size);
    char line[UGC_LINE_MAX + 1] = {};
    int32_t dossed = 0;
    if (ugc_buffer_seek(file, 0) && ugc_buffer_read_line(file, line, DOS_CHECK_BUFFER - 1)) {
        size_t length = std::strlen(line);
        // The length test keeps length - 2 inside the line: a lone newline has length 1 and is no
        // CR LF line. A header line without CR LF can still count as one through the answer stored
        // from an earlier banner line.
        if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n')
            dossed = 1;
        else if (is_product_file_header(line))
            dossed = ugc_check_record_banner_dossed(file, line);
    }
    ugc_temp_restore_buffer_size(file, DOS_CHECK_BUFFER, lowered, old_size);
    (void)ugc_buffer_seek(file, saved);
    // The question counts as settled even when the seek or the read failed; the answer 0 is then
    // remembered and later calls do not try again.
    file->state |= UGC_S_LINES_CHECKED;
    if (dossed)
        file->state |= UGC_S_DOS_LINES;
    else
        file->state &= ~static_cast<uint32_t>(UGC_S_DOS_LINES);
    return dossed;
}

// Lets the function bound as "correctfile_main" write a corrected copy and moves the record onto
// it. Each 0 is answered before switch_to_copy, so the record then still has its current stream; 1
// means that the copy is open and in place.
int32_t correctfile_main_hook(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return 0;
    ugc_correct_fn* function = ugc_bound_function<ugc_correct_fn>("correctfile_main");
    if (!function)
        return 0;
    ugc_correct_output output{};
    if (function(file, &output) != 0 || !output.corrected)
        return 0;
    // The path was filled by the bound function, so it is ended here before it is used as a
    // string.
    output.path[sizeof output.path - 1] = 0;
    dka* corrected = dka_new_file_from_path(output.path);
    if (!corrected)
        return 0;
    dka* current = ugc_file_dka(file);
    (void)dka_put_obj_type(corrected, dka_get_obj_type(current));
    if (dka_fopen_str(corrected, 0, "rb") != 0) {
        (void)dka_free_qor_file(&corrected);
        return 0;
    }
    (void)switch_to_copy(file, corrected, output.path);
    // The cached answer belonged to the replaced stream. Without clearing UGC_S_DOS_LINES the next
    // ugc_check_dos_lines would still answer 1 for the corrected copy.
    file->state = (file->state & ~static_cast<uint32_t>(UGC_S_DOS_LINES)) | UGC_S_LINES_CHECKED;
    return 1;
}

// Answers 0, 0x40 or 0x80. The record's own rules come first, and what they leave open is asked of
// the file's location.
int32_t ugc_get_tag_control(ugc_file* file, const char16_t* tag, int32_t tag_flags)
{
    if (!ugc_file_is_valid(file))
        return 0;
    if (tag) {
        // From version 1460 on, a file with an attached companion settles named tags without
        // asking the location: "ND:abc", "DEPDB_DATA" or a tag with the dependency flag gives
        // 0x80, and the test after this one gives 0 for the others. A companion itself has
        // graphics set and goes on to the location's answer.
        if (file->version >= VERSION_DEPENDENCY_FILE && file->attached && !file->graphics &&
            ((tag_flags & UGC_TAG_DEPENDENCY) || (tag[0] == u'N' && tag[1] == u'D' && tag[2] == u':') ||
             ugc_name_is(tag, u"DEPDB_DATA")))
            return TAG_CONTROL_ATTACHED;
        if (file->version >= VERSION_DEPENDENCY_FILE && file->attached && !file->graphics)
            return 0;
    } else if (tag_flags == 256 && file->version >= 1 && file->version < VERSION_DEPENDENCY_FILE) {
        return 0;
    }
    dka* object = ugc_file_dka(file);
    if (!object)
        return 0;
    int32_t answer = dkaloc_ugc_tag_control(object, tag, tag_flags);
    // Callers compare with 0x80 or test for non-zero, so an unexpected value would be taken for a
    // control; it is reported and becomes 0.
    if (answer != 0 && answer != TAG_CONTROL_LOCATION && answer != TAG_CONTROL_ATTACHED) {
        (void)dbg_info_msg("ugc_get_tag_control", "invalid result %d", answer);
        return 0;
    }
    return answer;
}

void ugc_request_header_reload(ugc_file* file)
{
    if (ugc_file_is_valid(file))
        file->header_reload = 1;
}

// The steps build on each other. The header text gives the version, and the version decides
// whether a model name, an old compressed body or an early table read applies, so these come after
// it. The post step comes last and sees a record whose version, language and text form are set.
int32_t ugc_get_header(ugc_file* file, int32_t kind, ugc_header_args* header)
{
    const char* name = "ugc_get_header";
    if (!ugc_file_is_valid(file))
        return 0;
    int32_t chapter_file = ugc_is_chapter_file(file, nullptr, 0);
    if (header && header->header_text_given && file->valid >= UGC_LINE_MAX) {
        (void)dbg_info_msg(name, "line too long");
        return fail_header(file);
    }
    (void)ugc_buffer_reset(file);
    ugc_header_fields fields{};
    int32_t count = 0;
    int32_t cr_flag = 0;
    if (!read_header_text(file, chapter_file, &fields, &count, &cr_flag))
        return fail_header(file);
    // The header read has already seen the CR, so both bits are set and ugc_check_dos_lines can
    // answer without reading the first line again.
    if (cr_flag == 1)
        file->state |= UGC_S_DOS_LINES | UGC_S_LINES_CHECKED;
    if (chapter_file && !header_only_kind(kind) && ugc_check_append_toc(file) != 0)
        return fail_header(file);
    (void)ugc_buffer_seek(file, 0);
    file->version = fields.version;
    file->header_format = fields.form;
    file->compat_number = fields.compat_number;
    if (fields.banner_position > 0)
        file->banner_position = fields.banner_position;
    std::memcpy(file->header_record, fields.record, sizeof file->header_record);
    file->header_number = fields.record[0];
    file->state |= UGC_S_HEADER_READ;

    // A CR LF flat file is read through the corrected copy.
    if (!chapter_file && kind != UGC_KIND_HEADER_29 && kind != UGC_KIND_HEADER_ONLY) {
        dka* object = ugc_file_dka(file);
        // Where the object supports the tag hint, only the CR seen by the header read counts.
        // Otherwise ugc_check_dos_lines decides, which also considers the answer stored from a
        // banner line.
        int32_t dossed =
            dkaloc_supports_ugc_tag_hint(object) ? (cr_flag == 1 ? 1 : 0) : ugc_check_dos_lines(file);
        if (dossed) {
            // The correction replaces the stream, so the header is read a second time: fields and
            // header_bytes then describe the copy. When no correcting function is bound the hook
            // answers 0, and a CR LF file cannot be opened by this path.
            if (!correctfile_main_hook(file) || !read_header_text(file, 0, &fields, &count, &cr_flag))
                return fail_header(file);
            (void)ugc_buffer_seek(file, 0);
        }
    }

    int32_t type = 0;
    if (!ugc_check_version_dbtype(file, kind, fields.type_word, &type))
        return fail_header(file);

    // Language: the native offset was taken off by the parser.
    if (count >= 5 && fields.native) {
        file->native = 1;
        file->convert_old_language = 1;
    }
    // A native file with this language is reported only in run mode 2000, any other file each
    // time. The report does not stop the open.
    if (count >= 5 && fields.language == LANGUAGE_GENERIC_SB &&
        (!fields.native || run_mode_is(RUN_MODE_LOCALE_REPORT)))
        (void)dbg_info_msg(name, "generic_SB; file saved with bad $LANG or $QOR_LANG");
    // Only 0 to 63 from a header with at least five fields is kept. A language of 64 and a header
    // with four fields both give -1, which is also what the transcoding and the caller's header
    // arguments receive.
    file->language = count >= 5 && fields.language >= 0 && fields.language < LANGUAGE_MAX ? fields.language : -1;
    if (header)
        header->language = file->language;
    ugc_set_transcoding(file, file->language, 0, 0);
    // The count tells how far the header went: language needs 5 fields, the number form 6 and the
    // chapter form 7. A header with five fields thus gets number form 0.
    file->hex_doubles = count >= 6 ? fields.number_form : 0;
    if (count >= 7)
        file->text_form = fields.chapter_form;
    // Mapped text ends the header read as a success: no model name, table of contents or post step
    // follows, and ugc_low_open_input returns such a record without further positioning.
    if (file->text_form == UGC_TEXT_MAPPED)
        return 1;

    if (in_list(MODEL_KINDS, kind))
        read_model_name(file, chapter_file);
    int32_t toc_read = 0;
    int32_t control = ugc_get_tag_control(file, nullptr, 0) != 0 ? 1 : 0;
    if (chapter_file) {
        if (read_toc_now(file, control) != 0)
            return fail_header(file);
        toc_read = 1;
    } else {
        // An old compressed body is expanded before the table is read, because the switch to the
        // copy empties the buffer. Model kinds take this step only below version 1066, other kinds
        // up to 1250. Without check_body the attempt is left to ugc_low_open_input.
        if (header && header->check_body && (!in_list(MODEL_KINDS, kind) || file->version < VERSION_BODY_CHECK) &&
            file->version <= VERSION_LAST_OLD_COMPRESSED && convert_old_compressed_body(file) < 0)
            return fail_header(file);
        if (file->version >= VERSION_EARLY_TOC && file->header_bytes > 0 && !toc_read_later(kind)) {
            int32_t error = read_toc_now(file, control);
            toc_read = 1;
            // With a post step a failed table ends the header read, since the step would otherwise
            // run on it. Without one the error stays in file->error, and ugc_low_open_input judges
            // it after the search for the level line.
            if (error != 0 && header && header->post)
                return 0;
        }
    }
    if (header && header->post) {
        // The post step gets this block as initialised unless a replacement name was given; then
        // the name is filled in, and a function bound as "unload_pmeta", if there is one, may fill
        // the numbers.
        ugc_pmeta_info info{};
        using UnloadFn = int32_t(const char16_t* name, int32_t* numbers);
        if (header->replacement_name && header->replacement_name[0]) {
            ugc_wide_copy(info.name, header->replacement_name, UGC_NAME_MAX);
            if (UnloadFn* unload = ugc_bound_function<UnloadFn>("unload_pmeta"))
                (void)unload(info.name, info.numbers);
        }
        int32_t error_before = file->error;
        // For kinds that take the control the bit is set while the post step runs, and if it is
        // still set afterwards the table is read with it. For other kinds the bit is cleared after
        // the step, so that it cannot start that read.
        int32_t later_control = control && takes_tag_control(kind) && !header_only_kind(kind);
        if (later_control)
            file->state |= UGC_S_TOC_TAG_CONTROL;
        header->post(file, &info, file->version, header->replacement_name);
        // Only a change of file->error counts as a failure of the step; an error that was there
        // before is not held against it.
        if (file->error != error_before) {
            (void)dbg_info_msg(name, "error in post_func");
            return fail_header(file);
        }
        if (!later_control)
            file->state &= ~static_cast<uint32_t>(UGC_S_TOC_TAG_CONTROL);
        if (file->state & UGC_S_TOC_TAG_CONTROL) {
            file->state &= ~static_cast<uint32_t>(UGC_S_TOC_TAG_CONTROL);
            (void)read_toc_now(file, 1);
        } else if (!toc_read && file->version >= VERSION_KEY_TABLE && !chapter_file) {
            (void)ugc_goto_after_toc(file);
        }
    } else if (!toc_read && control) {
        (void)read_toc_now(file, 1);
    }
    return 1;
}

// ---- Content hints -------------------------------------------------------------------------

int32_t ugc_set_dka_context(ugc_file* file, dka* object, int32_t without_version)
{
    if (!ugc_file_is_valid(file) || !object)
        return UGC_INVALID;
    char16_t model[DKA_NAME_MAX] = {};
    // A name in a valid context comes before the object's own name and is used as it stands; the
    // suffix below is cut only from the full name of a temporary object.
    if (file->context && dbmsop_info_is_valid(file->context) && file->context->name[0]) {
        ugc_wide_copy(model, file->context->name, DKA_NAME_MAX);
    } else if (dka_get_full_name(object, model) == 0 && dka_get_obj_type(object) == OBJ_TYPE_TEMPORARY) {
        size_t length = std::char_traits<char16_t>::length(model);
        static const char16_t suffix[] = u".orvo";
        // "part.orvo" has length 9, so the zero goes to index 4 and "part" remains. A name that is
        // only the suffix becomes empty and is handed on as null.
        if (length >= 5 && std::memcmp(model + length - 5, suffix, 5 * sizeof(char16_t)) == 0)
            model[length - 5] = 0;
    }
    int32_t flags = 0;
    if (file->graphics)
        flags |= 0xa;
    if (file->state & UGC_S_TOC_TAG_CONTROL) {
        (void)dbg_info_msg("ugc_set_dka_context", "How did I get here?");
        // The flags of a graphics file, 0xa, already contain 8, so this changes the value only for
        // other files.
        flags |= 8;
    }
    // The version record: one version by the first author, release "4.0".
    char author[64] = {};
    char release[] = "4.0";
    const char* author_text = author_to_string(1);
    // At most 63 bytes go into an array of 64 zeros, so the author text stays terminated however
    // long it is.
    std::strncpy(author, author_text ? author_text : "", sizeof author - 1);
    DkaHintProperty version[2] = {{1, author}, {2, release}};
    return dka_set_content_hints(object, model[0] ? model : nullptr, 0, flags, nullptr, without_version ? 0 : 2,
                                 without_version ? nullptr : version);
}

// ---- Opens -------------------------------------------------------------------------------

namespace {

// Fails the open: the record is closed and freed.
ugc_file* fail_open(ugc_file** file)
{
    (void)ugc_dispose(file, 1);
    return nullptr;
}

using RemoteCopyFn = int32_t(dka* remote, dka** local);

// Opens the stream of the record: remote files through the bound copy
// function, local ones "rb". 0, or the context's status for the failure.
int32_t open_stream(ugc_file* file)
{
    dka* object = file->file;
    if (dka_is_local_host(object) == 0) {
        RemoteCopyFn* copy = ugc_bound_function<RemoteCopyFn>("qorrem_copy_update_file");
        dka* local = nullptr;
        if (!copy || copy(object, &local) != 0 || !local)
            return STATUS_UNREADABLE;
        char path[1040] = {};
        if (dka_get_full_name_str(local, path) != 0 || dka_fopen_str(local, 0, "rb") != 0) {
            (void)dka_dispose(&local);
            return STATUS_UNREADABLE;
        }
        file->form = 0;
        (void)ugc_set_open_mode(file, UGC_FORM_READ_LOCAL_COPY);
        // The remote object moves to first_file and the local copy becomes the stream. A later
        // switch_to_copy therefore disposes of the local copy and leaves the remote object alone.
        file->first_file = file->file;
        file->file = local;
        size_t length = std::strlen(path) + 1;
        file->temp_names[0] = static_cast<char*>(memmgr_getmem(file->owner, length));
        if (file->temp_names[0])
            std::memcpy(file->temp_names[0], path, length);
        return 0;
    }
    (void)ugc_set_open_mode(file, UGC_FORM_READ);
    errno = 0;
    if (dka_fopen_str(object, 0, "rb") == 0)
        return 0;
    // Access is asked only after the open failed: an object that is there but cannot be opened
    // gives 9, one that is not gives 4. A remote file whose copy failed gives 9 in either case.
    return dka_access(object, 0) ? STATUS_UNREADABLE : STATUS_MISSING;
}

} // namespace

// The record works on a clone, so path stays with the caller, who may free it after the call. A
// reader and kind UGC_KIND_ZCB must come together; such a record is returned with neither stream
// nor header. After any later failure the record is disposed of and the answer is null.
ugc_file* ugc_low_open_input(dka* path, ugc_zcb_reader* reader, int32_t kind, zst_txn* storage,
                             ugc_header_args* header, ugc_pre_fn* pre, void* pre_data, int32_t check_dir,
                             DbmsOp_Info* context)
{
    const char* name = "ugc_dka_open_input_low";
    if ((reader != nullptr) != (kind == UGC_KIND_ZCB)) {
        (void)dbg_info_msg("ugc_low_open_input", "mismatch");
        return nullptr;
    }
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    if (!file)
        return nullptr;
    if (reader) {
        if (path || storage || header || pre || context)
            (void)dbg_info_msg("ugc_low_open_input", "unexpected");
        file->zcb_reader = reader;
        file->kind = kind;
        (void)ugc_set_open_mode(file, UGC_FORM_READ);
        set_wide_text(file->name, "<ZCB>");
        return file;
    }
    if (!path)
        return fail_open(&file);
    file->kind = kind;
    file->obj_type = dka_get_obj_type(path);
    file->context = context;
    file->file = dka_clone(path);
    if (!file->file)
        return fail_open(&file);
    int32_t graphics_only = context ? dbmsop_retr_get_graphics_only(context) : 0;
    // A companion is looked for only when the location answers 0x80 for the file as a whole, and
    // not for a graphics-only retrieve. Failing to open it is no error of this open: attached
    // stays null and the main file goes on alone.
    if (kind != UGC_KIND_HEADER_29 && kind != UGC_KIND_HEADER_ONLY && !graphics_only &&
        dkaloc_ugc_tag_control(file->file, nullptr, 0) == TAG_CONTROL_ATTACHED) {
        // The graphics companion holds the graphics chapters.
        dka* companion = ugc_companion_dka(file->file, nullptr);
        if (companion && dka_access(companion, 4)) {
            file->attached = ugc_low_open_input(companion, nullptr, kind, nullptr, nullptr, nullptr, nullptr, 0,
                                                nullptr);
            if (file->attached)
                file->attached->graphics = 1;
            else
                (void)dbg_info_msg(name, "failed to open graphics file");
        }
        (void)dka_free_qor_file(&companion);
    }
    (void)ugc_set_dka_context(file, file->file, 1);
    if (check_dir && (dka_is_dir(file->file) || dka_get_obj_type(file->file) == OBJ_TYPE_DIRECTORY)) {
        (void)dbg_info_msg(name, "problem with is_dir check");
        return fail_open(&file);
    }
    // The step sees the clone before its stream is opened, with the hints already set. An answer
    // of 0 ends the open, while a changed file->error is only reported.
    if (pre) {
        int32_t error_before = file->error;
        if (pre(file, file->file, pre_data) == 0)
            return fail_open(&file);
        if (file->error != error_before)
            (void)dbg_info_msg(name, "error in pre_func");
    }
    int32_t status = open_stream(file);
    if (status != 0) {
        if (context)
            (void)dbmsop_retr_set_status(context, status);
        return fail_open(&file);
    }
    fill_name(file);
    int32_t chapter_file = ugc_is_chapter_file(file, nullptr, 0);
    if (!chapter_file) {
        int64_t plain = -1;
        if (ugc_is_file_compressed(file, &plain, UGC_CHECK_START)) {
            // The whole file in the old compressed form: no plain part.
            char copy_path[1040] = {};
            dka* copy = nullptr;
            if (!dkafs_tempnam(nullptr, "ugcoc", copy_path) || !(copy = dka_fopen_path(copy_path, "wb+", 0)))
                return fail_open(&file);
            // The outcome is judged only after switch_to_copy, so that a copy that failed halfway
            // already belongs to the record and fail_open disposes of it together with its
            // temporary path.
            int32_t ok = dka_set_file_position(file->file, 0) == 0 &&
                         ugc_expand_old_compressed(file->file, copy, plain) && dka_close(copy) == 0 &&
                         dka_fopen_str(copy, 0, "rb") == 0;
            (void)switch_to_copy(file, copy, copy_path);
            if (!ok)
                return fail_open(&file);
            file->state = (file->state & ~static_cast<uint32_t>(UGC_S_ALLOCATED)) | UGC_S_CONVERTED_OLD;
        }
        // The header is read from the stream itself: the check's bytes
        // leave the buffer.
        (void)ugc_buffer_reset(file);
        (void)dka_set_file_position(ugc_file_dka(file), 0);
    } else if (storage && ugc_zfile_alloc(file, storage) != 0) {
        (void)dbg_info_msg(name, "zfile failed");
        return fail_open(&file);
    }
    file->line_number = 0;
    if (!ugc_get_header(file, kind, header)) {
        if (graphics_only)
            (void)dbg_info_msg(name, "couldn't get graphics header");
        // This status is a fallback: one that an earlier step has set is more exact and stays, and
        // none is set while a replacement name is given.
        if (context && (!header || !header->replacement_name || !header->replacement_name[0]) &&
            dbmsop_retr_get_status(context) == 0)
            (void)dbmsop_retr_set_status(context, RETRIEVE_NO_HEADER);
        if (kind != UGC_KIND_HEADER_29 && kind != UGC_KIND_HEADER_ONLY && header && header->replacement_name &&
            header->replacement_name[0]) {
            char16_t replacement[UGC_NAME_MAX] = {};
            ugc_wide_copy(replacement, header->replacement_name, UGC_NAME_MAX);
            // The name is cleared in the caller's arguments before the second open. If that one
            // fails too it finds no replacement and ends; otherwise the two functions would call
            // each other without end.
            header->replacement_name[0] = 0;
            (void)fail_open(&file);
            return ugc_open_input_dbmsop(replacement, kind, header, context);
        }
        return fail_open(&file);
    }
    if (!header_only_kind(kind)) {
        if (file->text_form == UGC_TEXT_MAPPED)
            return file;
        char16_t null_name[5];
        set_wide_text(null_name, "NULL");
        if (in_list(MODEL_KINDS, kind) && !ugc_name_is(file->model_name, null_name))
            return file;
        file->line_number = 0;
        // A key table that cannot be read ends the open, but only from version 956 on and for
        // kinds outside the list; kind 7, for example, goes on without it.
        if (file->version >= VERSION_KEY_TABLE && (kind > 63 || !in_list(NO_TAG_CONTROL_KINDS, kind)) &&
            !ugc_read_sbox(file, 0))
            return fail_open(&file);
        // This reaches files that ugc_get_header did not check, such as those opened without
        // header arguments. A file already found plain is looked at once more, and its position
        // and error are put back.
        if (!chapter_file && file->version <= VERSION_LAST_OLD_COMPRESSED && !(file->state & UGC_S_CONVERTED_OLD)) {
            if (convert_old_compressed_body(file) < 0)
                return fail_open(&file);
        }
        if (!chapter_file && !(file->state & UGC_S_CONVERTED_OLD)) {
            // The first level line; a file with a table of contents has its
            // chapters behind the table, so it is looked for at the data end.
            int64_t end = 0;
            if (file->toc && ugc_toc_ready(file) && ugc_get_data_end(file, &end) == 0)
                (void)ugc_buffer_seek(file, end);
            (void)ugc_next_level_line(file);
            // A missing key does not fail the open: the record is returned with UGC_NO_KEY still
            // in file->error, where the caller can see it.
            if (file->error != 0 && file->error != UGC_NO_KEY)
                return fail_open(&file);
        }
    }
    if (context) {
        // The retrieve's status block learns the version it opened.
        if (dbmsop_info_is_valid(context) && context->action == DBMSOP_ACTION_RETRIEVE)
            (void)dbmsop_retr_set_file_version(context, file->version);
        if (file->version > VERSION_NEWER_CHECKS && !is_normal_run_mode())
            file->no_newer_checks = 1;
    }
    return file;
}

// The context's object is preferred, and name may then be null; otherwise name must be shorter
// than 1040 units. Only an object made here is freed, because made stays null for the context's
// own, and it can go right after the open, which works on a clone.
ugc_file* ugc_open_input_dbmsop(const char16_t* name, int32_t kind, ugc_header_args* header, DbmsOp_Info* context)
{
    const char* here = "ugc_open_input_dbmsop";
    dka* object = context ? dbmsop_retr_get_dka(context) : nullptr;
    dka* made = nullptr;
    if (!object) {
        if (!name || std::char_traits<char16_t>::length(name) >= 1040) {
            (void)dbg_info_msg(here, "invalid name");
            return nullptr;
        }
        made = dka_new_from_wpath(name);
        if (!made) {
            (void)dbg_info_msg(here, "invalid name");
            return nullptr;
        }
        object = made;
    }
    if (dka_is_instance(object)) {
        (void)dbg_info_msg(here, "can't open instances");
        (void)dka_free_qor_file(&made);
        return nullptr;
    }
    ugc_file* file = ugc_low_open_input(object, nullptr, kind, nullptr, header, nullptr, nullptr, 0, context);
    (void)dka_free_qor_file(&made);
    return file;
}

ugc_file* ugc_open_input_from_dka(dka* object, int32_t kind, ugc_header_args* header)
{
    if (!object)
        return nullptr;
    DbmsOp_Info context{};
    char16_t full[DKA_NAME_MAX] = {};
    (void)dka_get_full_name(object, full);
    (void)dbmsop_info_init(&context, DBMSOP_ACTION_RETRIEVE, dka_get_obj_type(object), full, nullptr, 1);
    ugc_file* file = ugc_low_open_input(object, nullptr, kind, nullptr, header, nullptr, nullptr, 0, &context);
    // The context lives on this function's stack and is cleared below, so the record must let go
    // of it before it is handed out; otherwise file->context would point at dead memory.
    if (file)
        file->context = nullptr;
    (void)dbmsop_info_clear(&context);
    return file;
}
