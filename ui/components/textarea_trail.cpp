// This module implements the TextArea's change lists: while a mapkey is
// being defined and the trail is written in full, each replacement is kept
// (typing merged into the record whose text it continues) so that the
// trail line carries the edits rather than the whole text; applying a list
// repeats the edits, relative to the caret while a mapkey runs; and the
// change marking of a replayed change.
#include <algorithm>
#include <string>

#include "ui/components/internal/textarea_internal.h"
#include "ui/components/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/kernel/internal/krn_bound.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_focus.h"

namespace textarea {

namespace {

using MapkeyDefinitionFn = int();

} // namespace

bool mapkey_definition_mode()
{
    static MapkeyDefinitionFn* s_bound = nullptr;
    static bool s_looked = false;
    MapkeyDefinitionFn* bound = krn_bound_once("mapkey_definition_mode", s_bound, s_looked);
    return bound != nullptr && bound() != 0;
}

void record_change(db_handle area, int32_t start, int32_t end, int32_t flag, const char16_t* text, int32_t length)
{
    area_record* record = area_of(area);
    if (record == nullptr)
        return;
    const std::u16string piece = text != nullptr && length > 0 ? std::u16string(text, static_cast<size_t>(length))
                                                               : std::u16string();
    std::vector<change_record>& changes = record->changes;
    // A selection's replacement comes as a deletion, then an insertion with
    // nothing selected: only typing that continues a record's text merges.
    if (!changes.empty() && start == end && !piece.empty()) {
        change_record& last = changes.back();
        if (!last.text.empty() && start == last.end + 1 && flag == last.flag) {
            last.text += piece;
            last.end += length;
            return;
        }
    }
    changes.push_back({piece, start, end, flag});
}

int apply_changes(db_handle area, const change_record* records, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const change_record& change = records[i];
        if (_ui_mapkey_running() == 0) {
            // Outside a running mapkey a text goes in at its start with
            // nothing selected, so that a merged record replaces nothing.
            if (!change.text.empty())
                textarea_set_selection(area, change.start, change.start);
            else
                textarea_set_selection(area, change.start, change.end);
        } else if (change.text.empty()) {
            const int32_t caret = int_of(area, ATTR_CARET_POS);
            const int32_t span = std::max(change.end - change.start, 0);
            if (change.flag != 0)
                textarea_set_selection(area, std::max(caret - span, 0), caret);
            else
                textarea_set_selection(area, caret, caret + span);
        }
        if (textarea_replace_selection(area, change.text.c_str(), 1, TEXTAREA_UNDO_RECORD, change.flag, 0) != 0) {
            (void)mark_changed(area);
            (void)textarea_redraw(area, REDRAW_RELAYOUT);
        }
        if (db_is_key_handle(area) != 1)
            return -1;
    }
    return 0;
}

int mark_changed(db_handle area)
{
    if (int_of(area, ATTR_EDITABLE) == 0 || int_of(area, ATTR_USER_INPUT) != 0)
        return 0;
    if (_ui_get_focus_component() == area || _ui_trail_output_enabled(area) == 2) {
        set_int(area, ATTR_CHANGED, 1);
        set_int(area, ATTR_TEXT_CHANGED, 1);
        return 0;
    }
    if (_ui_krn_is_active(area) != 1)
        return 0;
    set_int(area, ATTR_CHANGED, 1);
    set_int(area, ATTR_TEXT_CHANGED, 1);
    if (_ui_krn_trail_is_playing() != 0)
        return 0;
    fire(area, UI_ACTION_UPDATE);
    return 1;
}

} // namespace textarea
