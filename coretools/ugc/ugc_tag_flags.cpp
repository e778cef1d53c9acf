// The tag-flag rules that turn a writer's wishes into a chapter's format
// word, and the process switches of chapter handling (read once).
#include <cstring>

#include "coretools/files/dka_dm_path.h"
#include "coretools/services/ct_dbmsop.h"
#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_toc.h"
#include "coretools/ugc/ugc_zfile.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// The lowest file version at which ugc_determine_tag_flags grants the encipher wish; below it the
// wish is dropped without a message.
constexpr int32_t VERSION_CIPHER = 1062;
constexpr int32_t TYPED_BY_DEFAULT = 1;

struct Switches {
    int32_t read;
    int32_t zsc_mode;
    int32_t zsc_log;
    int32_t defer;
};
// Process-wide cache behind the accessors below. Clearing its read mark is enough to make the next
// access fetch all three environment variables again.
Switches s_switches{};

const Switches& switches()
{
    if (!s_switches.read) {
        s_switches.read = 1;
        s_switches.zsc_mode = ugc_zsc_mode_of(btk_getenv("UGC_ZSC_MODE"));
        s_switches.zsc_log = btk_getenv("UGC_ZSC_LOG") ? 1 : 0;
        s_switches.defer = ugc_defer_switch_of(btk_getenv("UGC_DEFER_COMPCRYPTO"));
    }
    return s_switches;
}

} // namespace

int32_t ugc_zsc_mode_of(const char* value)
{
    // Only the exact text "all" gives 2; an unset variable and other texts give 1.
    return value && std::strcmp(value, "all") == 0 ? 2 : 1;
}

int32_t ugc_defer_switch_of(const char* value)
{
    // Only the first letter counts: "False" and "f" leave deferral off, as does an unset variable,
    // while "0" switches it on.
    return value && value[0] != 'F' && value[0] != 'f' ? 1 : 0;
}

int32_t ugc_zsc_mode()
{
    return switches().zsc_mode;
}

int32_t ugc_zsc_log()
{
    return switches().zsc_log;
}

void ugc_reread_switches()
{
    s_switches.read = 0;
}

int32_t ugc_defer_compcrypto_on(ugc_file* file)
{
    if (!switches().defer)
        return 0;
    // Without a file the process switch alone decides.
    if (!file)
        return 1;
    // The validity test stands first because the tests after it read the file's fields.
    if (!ugc_file_is_valid(file) || file->drm || (file->state & UGC_S_NO_DEFER) ||
        !ugc_is_chapter_file(file, nullptr, 0))
        return 0;
    // A save for wrapper generation into a data-management workspace
    // writes its chapters finished.
    if (dka_is_dm_path(ugc_file_own_dka(file)) && dbmsop_save_is_for_wrapper_gen(file->context) == 1)
        return 0;
    return 1;
}

void ugc_determine_tag_flags(ugc_file* file, int32_t tag_flags, const char16_t* name, int32_t flag, int32_t copy,
                             ugc_tag_decisions* out)
{
    // Every decision starts at 0, so a branch that does not apply can simply leave its field
    // alone.
    std::memset(out, 0, sizeof *out);
    int32_t version = ugc_file_version(file);
    out->drm = (file && (file->state & UGC_S_DRM)) && name && !ugc_is_structural_name(name) &&
                       !ugc_name_is(name, UGC_APPEND_TOC)
                   ? 1
                   : 0;
    out->raw = (tag_flags & UGC_TAG_RAW) ? 1 : 0;
    out->chapter_file = file ? ugc_is_chapter_file(file, nullptr, 0) : 0;
    // DRM and the ordinary cipher exclude each other here: a DRM chapter takes state_8000 and,
    // further down, compression, but not encipher.
    if (out->drm) {
        out->state_8000 = 1;
    } else if ((tag_flags & UGC_TAG_ENCIPHER) && version >= VERSION_CIPHER) {
        out->encipher = 1;
        if (tag_flags & UGC_TAG_CIPHER_0X80)
            out->state_8000 = 1;
    }
    int32_t modified = file && file->value_modified;
    if ((tag_flags & UGC_TAG_COMPRESS) || out->drm)
        out->compress = 1;
    else if (!(tag_flags & UGC_TAG_NO_COMPRESS) && modified)
        out->compress = 1;
    // A deferred wish moves from compress or encipher to its defer_ twin. Both of a pair must not
    // stay set, as select_ugc_format reports that combination through dbg_err_crash.
    if (!copy && ugc_defer_compcrypto_on(file)) {
        if (out->drm || !out->chapter_file)
            (void)dbg_err_crash("ugc_determine_tag_flags", "shouldn't happen");
        out->defer_compress = out->compress;
        out->defer_cipher = out->encipher;
        out->compress = 0;
        out->encipher = 0;
    }
    if (copy)
        out->method = (tag_flags & UGC_TAG_METHOD) ? 1 : 0;
    // NOT_TYPED holds only with flag, with copy, or when compress is 0 at this point, which it
    // also is after a deferral. Otherwise it falls through: NOT_TYPED with COMPRESS, no flag, no
    // copy and no deferral ends at TYPED_BY_DEFAULT, so typed is 1.
    if (out->raw || modified)
        out->typed = 0;
    else if ((tag_flags & UGC_TAG_NOT_TYPED) && (flag || copy || !out->compress))
        out->typed = 0;
    else if (tag_flags & UGC_TAG_TYPED)
        out->typed = 1;
    else
        out->typed = TYPED_BY_DEFAULT;
}

int32_t select_ugc_format(int32_t encipher, int32_t compress, int32_t method, int32_t typed, int32_t drm,
                          int32_t tag_flags, int32_t defer_compress, int32_t defer_cipher)
{
    if ((compress && defer_compress) || (encipher && defer_cipher))
        (void)dbg_err_crash("select_ugc_format", "shouldn't happen");
    int32_t format = 0;
    // The method chooses between BOUND and LZW and so matters only when compressing; without
    // compression it leaves no trace in the format.
    if (compress)
        format = method ? (encipher ? UGC_FMT_BOUND_CIPHER : UGC_FMT_BOUND)
                        : (encipher ? UGC_FMT_LZW_CIPHER : UGC_FMT_LZW);
    else
        format = encipher ? UGC_FMT_CIPHER : UGC_FMT_PLAIN;
    if (defer_compress)
        format |= UGC_FMT_DEFER_COMPRESS;
    if (defer_cipher)
        format |= UGC_FMT_DEFER_CIPHER;
    // Set for a cipher applied now and for one still to come, so a deferred chapter keeps the wish
    // in its format word.
    if ((encipher || defer_cipher) && (tag_flags & UGC_TAG_CIPHER_0X80))
        format |= UGC_FMT_TAG_0X200;
    if (typed)
        format |= UGC_FMT_TYPED;
    if (tag_flags & UGC_TAG_RAW)
        format |= UGC_FMT_RAW;
    if (drm)
        format |= UGC_FMT_DRM;
    if (tag_flags & UGC_TAG_SECONDARY)
        (void)dbg_err_crash("select_ugc_format", "no secondary");
    return format;
}

// Translates a format word back into wishes. The defer and DRM bits have no counterpart here, so a
// chapter with deferred compression comes back as NO_COMPRESS.
int32_t ugc_tag_flags_of_format(int32_t format)
{
    int32_t kind = format & UGC_FMT_KIND_MASK;
    int32_t flags = (format & UGC_FMT_TYPED) ? UGC_TAG_TYPED : UGC_TAG_NOT_TYPED;
    bool compressed = kind == UGC_FMT_LZW || kind == UGC_FMT_LZW_CIPHER || kind == UGC_FMT_BOUND ||
                      kind == UGC_FMT_BOUND_CIPHER;
    flags |= compressed ? UGC_TAG_COMPRESS : UGC_TAG_NO_COMPRESS;
    if (kind == UGC_FMT_BOUND || kind == UGC_FMT_BOUND_CIPHER)
        flags |= UGC_TAG_METHOD;
    if (kind == UGC_FMT_CIPHER || kind == UGC_FMT_LZW_CIPHER || kind == UGC_FMT_BOUND_CIPHER)
        flags |= UGC_TAG_ENCIPHER;
    if (format & UGC_FMT_TAG_0X200)
        flags |= UGC_TAG_CIPHER_0X80;
    if (format & UGC_FMT_RAW)
        flags |= UGC_TAG_RAW;
    return flags;
}
