// This module implements the TextArea's change lists: while a mapkey is
// being defined and the trail is written in full, each replacement is kept
// (typing merged into the record whose text it continues) so that the
// trail line carries the edits rather than the whole text; applying a list
// repeats the edits, relative to the caret while a mapkey runs; the
// change marking of a replayed change; and the class's trail lines, whose
// Update and Input carry the value or the change list, Activate a value
// that fires Update, Move the selection and Key the key pressed.
#include <algorithm>
#include <string>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_bound.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_focus.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_family.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

namespace {

using MapkeyDefinitionFn = int();

int write_int(int32_t value)
{
    return _ui_trail_write_value_by_type(0, reinterpret_cast<const void*>(static_cast<intptr_t>(value)), UI_TRL_INT, 0,
                                         -1);
}

// The count, then each record's start, end, flag and text; each text but
// the last ends its physical line with the continuation mark.
int put_change_list(db_handle area)
{
    area_record* record = area_of(area);
    if (record == nullptr)
        return -1;
    std::vector<change_record> changes = std::move(record->changes);
    record->changes.clear();
    const auto count = static_cast<int32_t>(changes.size());
    if (count == 0)
        return _ui_trail_write_value_by_type(0, nullptr, UI_TRL_INT, 0, uitrl::TRL_END_LINE);
    int result = write_int(count);
    for (int32_t i = 0; i < count && result == 0; ++i) {
        const change_record& change = changes[static_cast<size_t>(i)];
        result = write_int(change.start) == 0 && write_int(change.end) == 0 && write_int(change.flag) == 0 ? 0 : -1;
        if (result == 0)
            result = _ui_trail_write_value_by_type(0, change.text.c_str(), UI_TRL_WSTRING, 0,
                                                   i + 1 == count ? uitrl::TRL_END_LINE : 0);
    }
    return result;
}

// The value, each of a password's characters written as a star.
int put_value(db_handle area)
{
    rebuild_stale_values(area);
    const char16_t* value = comp::wide_text_or_null(area, ATTR_VALUE);
    std::u16string text = value != nullptr ? value : u"";
    if (int_of(area, ATTR_PASSWORD) != 0)
        text.assign(text.size(), u'*');
    return _ui_trail_write_value_by_type(0, text.c_str(), UI_TRL_WSTRING, 0, uitrl::TRL_END_LINE);
}

int read_int(const char16_t** cursor, int32_t* out)
{
    return *cursor != nullptr && _ui_trail_read_value_by_type(out, cursor, UI_TRL_INT) == 1 ? 0 : -1;
}

int get_change_list(db_handle area, const char16_t* line)
{
    static const char* const caller = "textarea_trl_get_change_list";
    const char16_t* cursor = line;
    int32_t count = 0;
    if (read_int(&cursor, &count) != 0 || count < 0) {
        uimsg_error(UIMSG_APPLICATION, "%s: Failed to read item count", caller);
        return -1;
    }
    // Each item may follow on the next line (the cursor then null).
    const auto next_int = [&cursor](int32_t* out) {
        return _ui_trail_read_value_by_type(out, &cursor, UI_TRL_INT) == 1 ? 0 : -1;
    };
    for (int32_t i = 0; i < count; ++i) {
        change_record change{};
        if (next_int(&change.start) != 0) {
            uimsg_error(UIMSG_APPLICATION, "%s: Failed to read item %d sel_start", caller, i);
            return -1;
        }
        if (next_int(&change.end) != 0) {
            uimsg_error(UIMSG_APPLICATION, "%s: Failed to read item %d sel_end", caller, i);
            return -1;
        }
        if (next_int(&change.flag) != 0) {
            uimsg_error(UIMSG_APPLICATION, "%s: Failed to read item %d insertpt", caller, i);
            return -1;
        }
        char16_t* text = nullptr;
        if (_ui_trail_read_value_by_type(&text, &cursor, UI_TRL_WSTRING) != 1) {
            uimsg_error(UIMSG_APPLICATION, "%s: Failed to read item %d text", caller, i);
            return -1;
        }
        change.text = text != nullptr ? text : u"";
        freemem(text);
        if (apply_changes(area, &change, 1) != 0)
            return -1;
    }
    return 0;
}

} // namespace

KrnActionFn*& superclass_write_trail()
{
    static KrnActionFn* slot = nullptr;
    return slot;
}

KrnReadTrailFn*& superclass_read_trail()
{
    static KrnReadTrailFn* slot = nullptr;
    return slot;
}

int write_trail(db_handle area, int32_t action)
{
    switch (action) {
    case UI_ACTION_UPDATE:
    case UI_ACTION_INPUT:
        if (int_of(area, ATTR_PASSWORD) == 0 && _ui_trail_output_enabled(area) == 2 && mapkey_definition_mode())
            return put_change_list(area);
        return put_value(area);
    case UI_ACTION_MOVE:
        return uitrl::_ui_trl_put_selection_position(area);
    case UI_ACTION_KEY:
        return uitrl::_ui_trl_put_key_pressed(area);
    default: {
        KrnActionFn* parent = superclass_write_trail();
        return parent != nullptr ? parent(area, action) : -1;
    }
    }
}

int read_trail(db_handle area, int32_t action, const char16_t* data)
{
    if (action == UI_ACTION_UPDATE || action == UI_ACTION_INPUT) {
        const char16_t* line = data;
        if (line == nullptr) {
            line = _ui_trail_next_source_line();
            if (line == nullptr) {
                uimsg_error(UIMSG_UI_INTERNAL, "Unexpected end of trail file");
                return -1;
            }
        }
        while (*line == u' ' || *line == u'\t')
            ++line;
        return *line >= u'0' && *line <= u'9' ? get_change_list(area, line) : uitrl::_ui_trl_get_value(area, action, line);
    }
    switch (action) {
    case UI_ACTION_ACTIVATE:
        return uitrl::_ui_trl_get_value_update(area, action, data);
    case UI_ACTION_MOVE:
        return uitrl::_ui_trl_get_selection_position(area, action, data);
    case UI_ACTION_KEY:
        return uitrl::_ui_trl_get_key_pressed(area, action, data);
    default: {
        KrnReadTrailFn* parent = superclass_read_trail();
        return parent != nullptr ? parent(area, action, data) : 0;
    }
    }
}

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
