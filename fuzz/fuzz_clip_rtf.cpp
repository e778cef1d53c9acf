// RTF documents other programs put on the clipboard: each input is read
// into a plain text and runs, which must describe that text; the result
// goes out as both markups the way a paste hands it on, and is written as
// a document of our own that must read back to the same text and runs.
#include "fuzz/fuzz_target.h"

#include <string>
#include <vector>

#include "ui/graphics/gfx_rtext.h"
#include "ui/platform/internal/plat_clip_rtf.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

struct ReadRun {
    uint32_t flags;
    int32_t foreground;
    int32_t background;
    int32_t length;
    bool operator==(const ReadRun&) const = default;
};

struct ReadResult {
    std::u16string text;
    std::vector<ReadRun> runs;
};

// Reads the document and checks the runs against the text; false when the
// reader refuses it.
bool read_checked(const std::string& document, ReadResult* result, ui_rtext_run* first, char16_t** plain)
{
    *first = UI_RTEXT_DEFAULT_RUN;
    *plain = nullptr;
    if (_uint_rtf_read(document, first, plain) != 0) {
        ZV_FUZZ_CHECK(*plain == nullptr && first->next == nullptr);
        return false;
    }
    ZV_FUZZ_CHECK(*plain != nullptr);
    result->text = *plain;
    size_t covered = 0;
    for (const ui_rtext_run* run = first; run != nullptr; run = run->next) {
        ZV_FUZZ_CHECK((run->next == nullptr) == (run->length == 0));
        ZV_FUZZ_CHECK((run->flags & (UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT)) !=
                      (UI_RTEXT_SUPERSCRIPT | UI_RTEXT_SUBSCRIPT));
        covered += static_cast<size_t>(run->length);
        result->runs.push_back(ReadRun{run->flags, run->foreground, run->background, run->length});
    }
    ZV_FUZZ_CHECK_MSG(covered <= result->text.size(),
                      "runs cover " + std::to_string(covered) + " of " + std::to_string(result->text.size()));
    return true;
}

// Characters our writer has no form for.
bool writable(const std::u16string& text)
{
    for (char16_t c : text) {
        if (c < 0x20 && c != u'\n' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace

ZV_FUZZ_TARGET(clip_rtf)
{
    if (size > (1u << 20))
        return;
    const std::string document(reinterpret_cast<const char*>(data), size);
    ReadResult read;
    ui_rtext_run first;
    char16_t* plain = nullptr;
    const bool accepted = read_checked(document, &read, &first, &plain);
    ZV_FUZZ_CHECK(accepted == (document.compare(0, 5, "{\\rtf") == 0));
    if (!accepted)
        return;

    for (int32_t kind : {0, UI_RTEXT_CONTROL_WORDS}) {
        char16_t* markup = nullptr;
        ZV_FUZZ_CHECK(_ui_rtext_to_markup(plain, kind, &first, nullptr, &markup) == 0);
        freemem(markup);
    }

    if (writable(read.text)) {
        const std::string written = _uint_rtf_write(plain, &first, ui_rtf_font{"Face", 0, 400});
        ReadResult again;
        ui_rtext_run again_first;
        char16_t* again_plain = nullptr;
        ZV_FUZZ_CHECK(read_checked(written, &again, &again_first, &again_plain));
        ZV_FUZZ_CHECK_MSG(again.text == read.text && again.runs == read.runs, written);
        _ui_rtext_free_runs(&again_first.next);
        freemem(again_plain);
    }
    _ui_rtext_free_runs(&first.next);
    freemem(plain);
}
