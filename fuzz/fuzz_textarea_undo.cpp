// TextArea edits against a string model: the toolkit started without
// graphics holds three TextAreas (compressed undos with a long history,
// uncompressed with a long one, uncompressed with ten characters). The
// first byte chooses one and its start text; each later group of bytes
// replaces a range by a short text, recorded in the history, or made while
// a trail plays, or forced into the TextArea made read-only for the edit.
// After every edit the text is the model's. Then undo runs until it has
// nothing left: each step gives a text the TextArea held before, never
// a newer one; with nothing unrecorded in a long history the last is the
// start text. Redo then runs to the end and gives the last text again.
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_toolkit_start.h"

#include <string>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"

namespace {

constexpr const char* kUndoAreas[] = {"c", "u", "s"};

bool undo_session_started()
{
    static const bool started = [] {
        if (!zv_fuzz_start_toolkit("FuzzUndo"))
            return false;
        const char* text = "(Dialog fu (Components (TextArea c) (TextArea u) (TextArea s))"
                           " (Resources (c.MaxLen 100000) (c.UndoBufferSize 100000) (c.CompressUndos 1)"
                           " (u.MaxLen 100000) (u.UndoBufferSize 100000) (u.CompressUndos 0)"
                           " (s.MaxLen 100000) (s.UndoBufferSize 10) (s.CompressUndos 0)"
                           " (.Layout (Grid (Rows 1 1 1) (Cols 1) c u s))))\n";
        return ui_create_device_from_string("fu", "fu", text) == 0;
    }();
    return started;
}

std::u16string undo_text_of(db_handle area)
{
    textarea::rebuild_stale_values(area);
    const char16_t* text = comp::wide_text_or_null(area, textarea::ATTR_VALUE);
    return text != nullptr ? text : u"";
}

// A short text of letters and line feeds from the input.
std::u16string undo_piece(const uint8_t*& at, const uint8_t* end, size_t length)
{
    static const char16_t alphabet[] = u"abcdefgh\nXYZ 0123";
    std::u16string out;
    while (out.size() < length && at < end)
        out.push_back(alphabet[*at++ % (sizeof alphabet / sizeof alphabet[0] - 1)]);
    return out;
}

std::string undo_shown(const std::u16string& text)
{
    std::string out = "\"";
    for (char16_t c : text)
        out += c == u'\n' ? '|' : static_cast<char>(c);
    return out + "\"";
}

// The latest snapshot at or before limit that equals text, or -1.
int undo_match(const std::vector<std::u16string>& snapshots, int limit, const std::u16string& text)
{
    for (int i = limit; i >= 0; --i) {
        if (snapshots[static_cast<size_t>(i)] == text)
            return i;
    }
    return -1;
}

} // namespace

ZV_FUZZ_TARGET(textarea_undo)
{
    ZV_FUZZ_CHECK_MSG(undo_session_started(), "the TextAreas of the session were made");
    if (size == 0)
        return;
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    const size_t choice = *at++ % (sizeof kUndoAreas / sizeof kUndoAreas[0]);
    const db_handle area = _ui_mgr_find_component("fu", kUndoAreas[choice]);
    ZV_FUZZ_CHECK(area != DB_HANDLE_ERROR);
    const bool long_history = choice != 2;
    // A new value empties the history.
    std::u16string model = undo_piece(at, end, at < end ? *at++ % 24 : 0);
    ZV_FUZZ_CHECK(_ui_krn_class_modify(area, textarea::ATTR_VALUE, model.c_str(), 1) == 0);
    ZV_FUZZ_CHECK(undo_text_of(area) == model);
    std::vector<std::u16string> snapshots = {model};
    bool unrecorded = false;
    int edits = 0;
    while (end - at >= 4 && edits++ < 64) {
        const uint8_t how = *at++;
        const auto length = static_cast<int32_t>(model.size());
        auto from = static_cast<int32_t>(*at++ % (length + 1));
        auto to = static_cast<int32_t>(*at++ % (length + 1));
        const std::u16string text = undo_piece(at, end, *at++ % 14);
        if (from > to)
            std::swap(from, to);
        textarea_select_range(area, from, to);
        switch (how % 8) {
        case 6:
            _ui_krn_set_trail_playing(1);
            (void)textarea_replace_selection(area, text.c_str(), 0, TEXTAREA_UNDO_RECORD, 1, 0);
            _ui_krn_set_trail_playing(0);
            unrecorded = true;
            break;
        case 7:
            (void)_ui_attr_modify_int(area, textarea::ATTR_EDITABLE, 0);
            (void)textarea_replace_selection(area, text.c_str(), 1, TEXTAREA_UNDO_RECORD, 1, 0);
            (void)_ui_attr_modify_int(area, textarea::ATTR_EDITABLE, 1);
            unrecorded = true;
            break;
        default:
            (void)textarea_replace_selection(area, text.c_str(), 0, TEXTAREA_UNDO_RECORD, 1, 0);
            break;
        }
        // A selection replaced by text goes in two steps, the deletion
        // first: without compression they are two entries of the history.
        if (from < to && !text.empty())
            snapshots.push_back(model.substr(0, static_cast<size_t>(from)) + model.substr(static_cast<size_t>(to)));
        model = model.substr(0, static_cast<size_t>(from)) + text + model.substr(static_cast<size_t>(to));
        ZV_FUZZ_CHECK_MSG(undo_text_of(area) == model, "an edit changes the text as the model does");
        snapshots.push_back(model);
    }
    int reached = static_cast<int>(snapshots.size()) - 1;
    for (int steps = 0; textarea::undo(area) == 1; ++steps) {
        ZV_FUZZ_CHECK_MSG(steps <= 2 * edits + 2, "undo ends");
        const std::u16string now = undo_text_of(area);
        const int match = undo_match(snapshots, reached, now);
        ZV_FUZZ_CHECK_MSG(match >= 0, "an undo gives a text held before, never a newer one: " + undo_shown(now) +
                                          " after " + undo_shown(snapshots[static_cast<size_t>(reached)]));
        reached = match;
    }
    if (long_history && !unrecorded) {
        ZV_FUZZ_CHECK_MSG(undo_text_of(area) == snapshots.front(), "undoing everything gives the start text");
    }
    for (int steps = 0; textarea::redo(area) == 1; ++steps)
        ZV_FUZZ_CHECK_MSG(steps <= 2 * edits + 2, "redo ends");
    ZV_FUZZ_CHECK_MSG(undo_text_of(area) == model, "redoing everything gives the last text");
}
