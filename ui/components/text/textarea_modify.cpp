// This module implements the TextArea's kernel-facing attribute slots:
// inquire with the stale values rebuilt first, validation of a new text
// (an over-long one is reported and kept whole), modify and the reaction
// to every attribute afterwards, and the instance's follow-ups on the
// pre-callback, colour refresh, unmanage and unrealize.
#include <algorithm>
#include <string>

#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trace.h"
#include "ui/database/queries/style_queries.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

namespace {

const char* const INQUIRE = "textarea_inquire";
const char* const MODIFY = "textarea_modify";

// Takes each byte as one character, so a multi-byte sequence becomes several characters. The step
// through unsigned char matters where char is signed: byte 0xE9 becomes 0x00E9, while a direct
// cast would extend the sign and give 0xFFE9. The text must not be null.
std::u16string widened(const char* narrow)
{
    std::u16string wide;
    for (const char* c = narrow; *c != 0; ++c)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return wide;
}

// Counts UTF-16 units and not visible characters, so a surrogate pair counts as 2. MaxLen is
// compared against this count. The caller must rule out null, as textarea_validate does.
int32_t text_length(const char16_t* text)
{
    int32_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// Fixed here means that the area does not grow with its text. Only then do the callers show the
// caret and lay the area out again themselves.
bool managed_and_fixed(db_handle area)
{
    return is_managed(area) && !grow_with_text(area);
}

void relayout(db_handle area)
{
    (void)textarea_redraw(area, REDRAW_RELAYOUT);
}

// Limits recomputed; every line wrapped again when the text width moved.
void limits_and_wrap(db_handle area)
{
    // LeftPos is compared before and after the limits are computed, and a difference stands for a
    // moved text width. Without a difference the present line breaks still hold and the cost of
    // wrapping the whole text is saved.
    const int32_t width = int_of(area, ATTR_LEFT_POS);
    compute_scroll_limits(area);
    if (int_of(area, ATTR_LEFT_POS) != width)
        wrap_lines(area, 0, -1);
}

// The line store from the text again, with totals.
void rebuild(db_handle area, bool from_rich, bool fresh_height)
{
    // The stored text must be brought up to date first, because build_lines makes the lines from
    // it. In the other order, edits held only in the lines would be lost.
    rebuild_stale_values(area);
    build_lines(area, from_rich);
    (void)compute_totals(area, fresh_height);
}

void caret_to_gravity(db_handle area)
{
    // Gravity 7 and 9 put the caret at the end of the text, others at the start. With 5
    // characters, gravity 9 gives position 5 and the default gravity 1 gives 0. Anchor and caret
    // get the same position, so nothing stays selected.
    const int32_t gravity = int_of(area, ATTR_GRAVITY);
    const int32_t at = gravity == 7 || gravity == 9 ? int_of(area, ATTR_VALUE_LENGTH) : 0;
    textarea_select_range(area, at, at);
}

// What a new text leads to (Value, RichValue, the token attributes and
// the password switches).
void text_replaced(db_handle area, int32_t attribute)
{
    // The flag tells which form has just been written: 1 for RichValue, 2 for Value. The token
    // attributes give 0, since their caller has rebuilt the stored values just before.
    set_int(area, ATTR_VALUE_CHANGED, attribute == ATTR_RICH_VALUE ? 1 : attribute == ATTR_VALUE ? 2 : 0);
    set_int(area, ATTR_TEXT_CHANGED, 0);
    set_int(area, ATTR_BANDING, 0);
    // A new Value is taken as plain text even when the area is rich. For RichValue and the token
    // attributes the markup is read again, provided the area is rich.
    build_lines(area, attribute != ATTR_VALUE && rich(area));
    (void)compute_totals(area, false);
    // caret_to_gravity reads ValueLength, so it has to wait until the new text has been built and
    // totalled.
    caret_to_gravity(area);
    compute_scroll_limits(area);
    wrap_lines(area, 0, -1);
    update_caret_record(area);
    // Undo entries hold start and end positions in the text they were made for. Applied to the new
    // text they would change the wrong characters, so they are dropped.
    free_undo(area);
    if (managed_and_fixed(area)) {
        (void)textarea_show_caret(area, nullptr, 0);
        relayout(area);
    }
}

// The parent told of a new natural or minimum size for Rows or Columns
// and their minimums.
void size_attribute(db_handle area, int32_t attribute)
{
    // An area that is not managed has no size to renegotiate with its parent yet, so nothing is
    // recorded here.
    if (!is_managed(area))
        return;
    ui_size natural{};
    ui_size minimum{};
    natural_size(area, &natural, &minimum);
    const bool height = attribute == ATTR_ROWS || attribute == ATTR_MIN_ROWS;
    const int32_t wanted = height ? natural.height : natural.width;
    const int32_t least = height ? minimum.height : minimum.width;
    const int32_t current = int_of(area, height ? ATTR_HEIGHT : ATTR_WIDTH);
    const bool primary = attribute == ATTR_ROWS || attribute == ATTR_COLUMNS;
    // Rows and Columns apply the natural size whenever it differs from the current one. The
    // minimum attributes do so only when the natural size equals the minimum. Say MinRows changes,
    // the height is 40 and the natural height 60: a minimum of 60 resizes the area to 60, while a
    // minimum of 20 goes to the other branch and only updates the minimum.
    if (wanted != current && (primary || wanted == least)) {
        set_int(area, height ? ATTR_INIT_HEIGHT : ATTR_INIT_WIDTH, wanted);
        set_int(area, height ? ATTR_HEIGHT : ATTR_WIDTH, wanted);
        (void)_ui_krn_child_resized(_ui_krn_get_parent(area), area);
    } else if (least != int_of(area, height ? ATTR_MIN_HEIGHT : ATTR_MIN_WIDTH)) {
        set_int(area, height ? ATTR_MIN_HEIGHT : ATTR_MIN_WIDTH, least);
        (void)_ui_krn_child_min_resized(area);
    }
}

void max_len_lowered(db_handle area)
{
    // Runs for each change of MaxLen, raised or lowered, and leaves at once when the text still
    // fits. A negative MaxLen counts as 0, which empties the text.
    const int32_t most = std::max(int_of(area, ATTR_MAX_LEN), 0);
    if (int_of(area, ATTR_VALUE_LENGTH) <= most)
        return;
    rebuild_stale_values(area);
    const int32_t attribute = rich(area) ? ATTR_RICH_VALUE : ATTR_VALUE;
    const char16_t* text = wide_text_or_null(area, attribute);
    std::u16string cut = text != nullptr ? text : u"";
    if (attribute == ATTR_VALUE) {
        size_t at = std::min(cut.size(), static_cast<size_t>(most));
        // A cut must not split a surrogate pair. Take two letters followed by one pair, 4 units in
        // all, and a limit of 3: unit 3 is the low half, so the cut moves back to 2 and the whole
        // pair goes.
        if (at > 0 && at < cut.size() && cut[at] >= 0xDC00 && cut[at] <= 0xDFFF)
            --at;
        cut.resize(at);
    } else {
        // Markup cannot be cut by characters: the plain text is cut and
        // the lines keep their runs up to it.
        const char16_t* plain = wide_text_or_null(area, ATTR_VALUE);
        cut = plain != nullptr ? std::u16string(plain).substr(0, static_cast<size_t>(most)) : u"";
        (void)_ui_attr_modify_str(area, ATTR_VALUE, cut.c_str());
        // Removes the tail through the normal editing path so that the remaining runs survive.
        // With 10 characters and a limit of 6, the range 6 to 10 is selected and replaced by
        // nothing. No undo entry is made, as undoing it would bring back text beyond the limit.
        textarea_select_range(area, static_cast<int32_t>(cut.size()), int_of(area, ATTR_VALUE_LENGTH));
        (void)textarea_replace_selection(area, nullptr, 1, TEXTAREA_UNDO_NONE, 1, 0);
        free_undo(area);
        return;
    }
    (void)_ui_attr_modify_str(area, ATTR_VALUE, cut.c_str());
    set_int(area, ATTR_VALUE_CHANGED, 2);
    build_lines(area, false);
    (void)compute_totals(area, false);
    compute_scroll_limits(area);
    wrap_lines(area, 0, -1);
    // Unlike a new Value, which sends the caret where Gravity says, a shortened text leaves it at
    // the cut.
    const auto end = static_cast<int32_t>(cut.size());
    textarea_set_selection(area, end, end);
    free_undo(area);
    if (managed_and_fixed(area))
        relayout(area);
}

void font_changed(db_handle area, int32_t attribute)
{
    // The old line height has to be read before compute_totals is asked for a fresh one; the
    // difference decides further down whether a one-row area is resized.
    const int32_t before = line_height(area);
    rebuild_stale_values(area);
    build_lines(area, rich(area));
    (void)compute_totals(area, true);
    // New symbol images start the caret over at its gravity position. The font attributes keep the
    // caret, wrap the text again for the new character widths and pass the font on to the platform
    // level.
    if (attribute == ATTR_SYMBOL_IMAGES) {
        caret_to_gravity(area);
    } else {
        compute_scroll_limits(area);
        wrap_lines(area, 0, -1);
        update_caret_record(area);
        (void)attribute_changed(area, ATTR_FONT);
    }
    if (!is_managed(area))
        return;
    const int32_t change = line_height(area) - before;
    // Only a one-row area follows its font in height. If the line height goes from 16 to 20, a
    // height of 30 becomes 34. An area with more rows keeps its size and shows more or fewer
    // lines.
    if (int_of(area, ATTR_ROWS) == 1 && change != 0) {
        ui_size wanted = {int_of(area, ATTR_WIDTH), int_of(area, ATTR_HEIGHT) + change};
        (void)_ui_krn_child_resize(area, &wanted);
    } else if (!grow_with_text(area)) {
        (void)textarea_show_caret(area, nullptr, 0);
        relayout(area);
    }
}

void bars_changed(db_handle area)
{
    if (!is_managed(area))
        return;
    // The bars are settled first, so that the limits are computed for the bars now in place. The
    // text is wrapped again only if its width moved, and the caret record follows the final line
    // breaks.
    ensure_scroll_bars(area, false);
    limits_and_wrap(area);
    update_caret_record(area);
    relayout(area);
}

void wrap_changed(db_handle area)
{
    // Switching on only needs the present lines wrapped. Switching off builds the lines anew to
    // remove the wrap breaks, so anchor and caret are read beforehand and set again afterwards.
    if (int_of(area, ATTR_WRAP) != 0) {
        wrap_lines(area, 0, -1);
    } else {
        const int32_t anchor = int_of(area, ATTR_SEL_ANCHOR_POS);
        const int32_t caret = int_of(area, ATTR_CARET_POS);
        rebuild(area, false, false);
        compute_scroll_limits(area);
        textarea_select_range(area, anchor, caret);
    }
    relayout(area);
}

// A line and column pair as a position: lines and columns limited to the
// text.
int32_t position_of_pair(db_handle area, int32_t line, int32_t column)
{
    line_store* store = store_of(area);
    if (store == nullptr || line < 0)
        return 0;
    if (line >= store->count())
        return int_of(area, ATTR_VALUE_LENGTH);
    return store->offset_of(line) + std::clamp(column, 0, store->length(line));
}

// RichText switched: the text taken in the old form and set again in the
// new one.
int rich_text_changed(db_handle area)
{
    // RichText already holds the new setting when this runs, so the form the lines were built in
    // is taken from TextAreaFormat. That attribute must be updated on each path, or the next
    // switch would compare with the wrong form.
    const int32_t old_form = int_of(area, ATTR_TEXTAREA_FORMAT);
    const int32_t new_form = int_of(area, ATTR_RICH_TEXT);
    // Both forms plain or both rich: the text needs no conversion. Going from one rich form to
    // another adds bit 2 to the flag, so 1 becomes 3 and an earlier mark is kept.
    if ((old_form != 0) == (new_form != 0)) {
        if (old_form != new_form && new_form != 0)
            set_int(area, ATTR_VALUE_CHANGED, int_of(area, ATTR_VALUE_CHANGED) | 2);
        set_int(area, ATTR_TEXTAREA_FORMAT, new_form);
        return 0;
    }
    // The old form is put back for a moment so that the stale values are rebuilt under the form
    // the lines were made in. The new form is set again as soon as the text has been read.
    set_int(area, ATTR_RICH_TEXT, old_form);
    rebuild_stale_values(area);
    const char16_t* held = wide_text_or_null(area, old_form != 0 ? ATTR_RICH_VALUE : ATTR_VALUE);
    // A copy is needed because the pointer leads to text held by the attribute, which the modify
    // calls below replace.
    const std::u16string text = held != nullptr ? held : u"";
    set_int(area, ATTR_RICH_TEXT, new_form);
    set_int(area, ATTR_TEXTAREA_FORMAT, new_form);
    // The text of RichValue, markup included, becomes the plain Value here. Going through
    // textarea_modify gives it the same length report and reactions as a Value set by an
    // application.
    if (new_form == 0)
        return textarea_modify(area, ATTR_VALUE, text.c_str(), 1);
    // Plain text becomes markup of one default run per line.
    set_int(area, ATTR_VALUE_CHANGED, 0);
    (void)_ui_attr_modify_str(area, ATTR_VALUE, text.c_str());
    text_replaced(area, ATTR_VALUE);
    return 0;
}

} // namespace

int attribute_changed(db_handle area, int32_t attribute)
{
    // Before realization there is no platform object to tell, and that counts as success. The
    // generic modify receives this function as its callback, so a failure here would count against
    // the modify.
    if (!is_realized(area))
        return 0;
    return call_row_slot(area_platform().attribute_changed, area, attribute);
}

int textarea_inquire_notify(db_handle area, int32_t attribute)
{
    // Values are rebuilt only when someone asks for one of the text forms, which spares each edit
    // the cost. Other attributes are read as stored.
    if (attribute == ATTR_VALUE || attribute == ATTR_STRING || attribute == ATTR_WIDE_STRING ||
        attribute == ATTR_RICH_VALUE)
        rebuild_stale_values(area);
    return 0;
}

int textarea_inquire(db_handle area, int32_t attribute, void* out, int32_t* count)
{
    if (textarea_inquire_notify(area, attribute) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to pre-inquire attribute: %s, of component: %s", INQUIRE,
                    _ui_krn_attr_name(area, attribute), _ui_msg_component_path(area));
        return -1;
    }
    // String has no stored value of its own; it is made from Value on request. Characters below
    // 0x100 keep their code as one byte and others become a question mark, so a surrogate pair
    // gives two of them. The copy is allocated with getmem and handed over through out.
    if (attribute == ATTR_STRING) {
        const char16_t* value = wide_text_or_null(area, ATTR_VALUE);
        std::string narrow;
        for (const char16_t* c = value != nullptr ? value : u""; *c != 0; ++c)
            narrow.push_back(*c < 0x100 ? static_cast<char>(*c) : '?');
        auto* copy = static_cast<char*>(getmem(narrow.size() + 1));
        if (copy == nullptr || out == nullptr) {
            freemem(copy);
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", INQUIRE,
                        _ui_krn_attr_name(area, attribute), _ui_msg_component_path(area));
            return -1;
        }
        std::copy(narrow.begin(), narrow.end(), copy);
        copy[narrow.size()] = 0;
        *static_cast<char**>(out) = copy;
        if (count != nullptr)
            *count = 1;
        return 0;
    }
    // WideString is read straight from Value, which the notify step above has already brought up
    // to date.
    if (_ui_genclass_inquire(area, attribute == ATTR_WIDE_STRING ? int32_t{ATTR_VALUE} : attribute, out, count) !=
        0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", INQUIRE,
                    _ui_krn_attr_name(area, attribute), _ui_msg_component_path(area));
        return -1;
    }
    return 0;
}

int textarea_validate(db_handle area, int32_t attribute, const void* value, int32_t)
{
    // RichValue is not measured here, since its markup would count towards the length. A null text
    // is refused, which makes the whole modify fail before anything is stored.
    if (attribute != ATTR_VALUE && attribute != ATTR_WIDE_STRING && attribute != ATTR_STRING)
        return 0;
    if (value == nullptr)
        return -1;
    const int32_t length = attribute == ATTR_STRING ? static_cast<int32_t>(widened(static_cast<const char*>(value)).size())
                                                    : text_length(static_cast<const char16_t*>(value));
    const int32_t most = int_of(area, ATTR_MAX_LEN);
    // The report does not change the result. With MaxLen 32, a text of 40 units is reported and
    // still returns 0, so the modify goes on.
    if (length > most)
        uimsg_error(UIMSG_UI_INTERNAL,
                    "%s - new value of length %d is longer than maxlen (%d) characters for component: %s",
                    "textarea_validate", length, most, _ui_msg_component_path(area));
    return 0;
}

int textarea_modify(db_handle area, int32_t attribute, const void* value, int32_t count)
{
    // Validation runs on the attribute as given, because the attribute tells whether value points
    // to narrow or wide characters. After the conversion below, that difference is gone.
    if (textarea_validate(area, attribute, value, count) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed validating attributes for TextArea: %s", MODIFY,
                    _ui_msg_component_path(area));
        return -1;
    }
    // Declared at function level because value points into it after a String conversion and is
    // still used by the last call, the one for the sub-components.
    std::u16string wide;
    if (attribute == ATTR_STRING) {
        wide = widened(static_cast<const char*>(value));
        value = wide.c_str();
        attribute = ATTR_VALUE;
    } else if (attribute == ATTR_WIDE_STRING) {
        attribute = ATTR_VALUE;
    }
    // The bars get the change after the reactions below.
    if (_ui_genclass_modify(area, attribute, value, count, nullptr, nullptr, nullptr, attribute_changed,
                            GenSubComponents::LeftToKind) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed modifying attributes of TextArea: %s", MODIFY,
                    _ui_msg_component_path(area));
        return -1;
    }
    // ReadOnly gets the reaction written for Editable. Only this call sees the substitute; the
    // bars below still receive the attribute that was stored.
    if (textarea_post_modify(area, attribute == ATTR_READ_ONLY ? int32_t{ATTR_EDITABLE} : attribute) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed in post modifying of attributes for TextArea: %s", MODIFY,
                    _ui_msg_component_path(area));
        return -1;
    }
    if (_ui_krn_modify_sub_component(area, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed in modifying of attributes for sub-components of TextArea: %s",
                    MODIFY, _ui_msg_component_path(area));
        return -1;
    }
    return 0;
}

int textarea_modify_notify(db_handle area, int32_t attribute)
{
    // The value is already in place, so only the reactions run. If the generic part fails, the
    // TextArea's own part is skipped.
    if (_ui_genclass_modify_notify(area, attribute, attribute_changed) != 0)
        return -1;
    return textarea_post_modify(area, attribute);
}

int textarea_post_modify(db_handle area, int32_t attribute)
{
    // Without its record an area has no lines to update. This covers the time after area_destroy
    // has freed the record and the generic destroy is still running.
    if (area_of(area) == nullptr)
        return 0;
    switch (attribute) {
    case ATTR_LABEL:
        // The label matters to the drawing only while the text is empty, so no redraw is needed
        // otherwise.
        if (int_of(area, ATTR_VALUE_LENGTH) == 0)
            (void)textarea_redraw(area, REDRAW_TEXT);
        return 0;
    // These change how the text is painted but not its lines or positions, so drawing again is
    // enough.
    case ATTR_SELECTION_VISIBLE:
    case ATTR_FOREGROUND:
    case ATTR_LINK_COLOR:
    case ATTR_RESERVED_WORDS:
    case ATTR_RESERVED_FG_COLORS:
    case ATTR_RESERVED_BG_COLORS:
    case ATTR_RESERVED_DELIMITERS:
    case ATTR_AUTO_SENSITIVE:
        (void)textarea_redraw(area, REDRAW_TEXT);
        return 0;
    case ATTR_VISIBLE:
    case ATTR_MAPPED:
        (void)_ui_visible_post_modify(area, attribute);
        return 0;
    case ATTR_SENSITIVE: {
        // A bar is sensitive only when the area is and there is something to scroll. With RightPos
        // 0 the horizontal bar gets 0 even in a sensitive area. A bar that does not exist is
        // passed over.
        const bool on = sensitive(area);
        const db_handle horizontal = _ui_krn_get_sub_component(area, BAR_HORIZONTAL);
        const db_handle vertical = _ui_krn_get_sub_component(area, BAR_VERTICAL);
        if (horizontal != DB_HANDLE_ERROR)
            (void)_ui_krn_class_modify(horizontal, ATTR_SENSITIVE,
                                       db_int_data(on && int_of(area, ATTR_RIGHT_POS) > 0 ? 1 : 0), 1);
        if (vertical != DB_HANDLE_ERROR)
            (void)_ui_krn_class_modify(vertical, ATTR_SENSITIVE,
                                       db_int_data(on && int_of(area, ATTR_BOTTOM_POS) > 0 ? 1 : 0), 1);
        free_undo(area);
        (void)textarea_redraw(area, REDRAW_TEXT);
        if (!on)
            stop_caret_timer(area);
        return 0;
    }
    case ATTR_EDITABLE:
        free_undo(area);
        (void)textarea_redraw(area, REDRAW_TEXT);
        return 0;
    case ATTR_ROWS:
    case ATTR_MIN_ROWS:
    case ATTR_COLUMNS:
    case ATTR_MIN_COLUMNS:
        size_attribute(area, attribute);
        return 0;
    case ATTR_MAX_LEN:
        max_len_lowered(area);
        return 0;
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_TOKEN_LINK:
        // The lines are about to be built from the stored text again, so edits that are still only
        // in the lines must be written back first.
        rebuild_stale_values(area);
        text_replaced(area, attribute);
        return 0;
    case ATTR_VALUE:
        text_replaced(area, attribute);
        return 0;
    case ATTR_RICH_VALUE:
        // On a plain area a RichValue is stored but changes neither lines nor caret.
        if (rich(area))
            text_replaced(area, attribute);
        return 0;
    // Switching in either direction empties Value. text_replaced then builds an empty text and
    // drops the undo entries, so earlier characters cannot return through undo.
    case ATTR_PASSWORD:
        (void)_ui_attr_modify_str(area, ATTR_VALUE, u"");
        text_replaced(area, ATTR_VALUE);
        return 0;
    case ATTR_PASSWORD_CHAR:
        rebuild_stale_values(area);
        build_lines(area, false);
        (void)compute_totals(area, false);
        compute_scroll_limits(area);
        update_caret_record(area);
        text_replaced(area, ATTR_VALUE);
        return 0;
    case ATTR_SYMBOL_IMAGES:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_FONT_CLASS:
        font_changed(area, attribute);
        return 0;
    case ATTR_SCROLL_BAR_POSITION:
    case ATTR_SCROLL_BARS_WHEN_NEEDED:
    case ATTR_READING_ORDER:
        bars_changed(area);
        return 0;
    case ATTR_WRAP:
        wrap_changed(area);
        return 0;
    case ATTR_TRACKING:
        // Switching Tracking off also ends a band in progress; switching it on needs nothing.
        if (int_of(area, ATTR_TRACKING) == 0)
            set_int(area, ATTR_BANDING, 0);
        return 0;
    case ATTR_REDRAW:
    case ATTR_BACKGROUND:
        (void)textarea_redraw(area, REDRAW_RELAYOUT_NOW);
        return 0;
    case ATTR_STYLE_AWARE:
    case ATTR_STYLE:
        (void)textarea_refresh_colors(area, 2);
        relayout(area);
        return 0;
    // A change to one of the four sets the whole selection from all four attributes. An
    // application that sets row and column in turn therefore passes through a state with the new
    // row and the old column, limited to the text.
    case ATTR_SEL_ANCHOR_ROW:
    case ATTR_SEL_ANCHOR_COLUMN:
    case ATTR_CARET_ROW:
    case ATTR_CARET_COLUMN:
        textarea_set_selection(
            area, position_of_pair(area, int_of(area, ATTR_SEL_ANCHOR_ROW), int_of(area, ATTR_SEL_ANCHOR_COLUMN)),
            position_of_pair(area, int_of(area, ATTR_CARET_ROW), int_of(area, ATTR_CARET_COLUMN)));
        (void)textarea_redraw(area, REDRAW_TEXT | REDRAW_HORZ_BAR | REDRAW_VERT_BAR);
        return 0;
    case ATTR_CARET_VISIBLE:
        update_caret_record(area);
        (void)textarea_redraw(area, REDRAW_TEXT);
        return 0;
    case ATTR_GRAVITY:
        compute_scroll_limits(area);
        update_caret_record(area);
        (void)textarea_redraw(area, 255);
        return 0;
    case ATTR_UNDO_BUFFER_SIZE:
        trim_undo(area);
        return 0;
    case ATTR_RICH_TEXT:
        return rich_text_changed(area);
    default:
        return 0;
    }
}

int textarea_pre_callback(db_handle area, int32_t action)
{
    // The two parts differ in when they act: Activate gives the focus back each time, while
    // Changed is set only during trail playback, to 1 for Input and 0 for Update.
    if (action == UI_ACTION_ACTIVATE)
        (void)_ui_krn_revert_focus(area);
    else if ((action == UI_ACTION_UPDATE || action == UI_ACTION_INPUT) && _ui_krn_trail_is_playing() != 0)
        set_int(area, ATTR_CHANGED, action == UI_ACTION_INPUT ? 1 : 0);
    return 0;
}

int textarea_refresh_colors(db_handle area, int32_t flags)
{
    // Bits 4 and 8 turn the refresh off altogether. Bit 2 is needed for the margin work below;
    // without it only the platform colours are refreshed.
    if ((flags & (4 | 8)) != 0 || !is_realized(area))
        return 0;
    (void)call_row_slot(area_platform().refresh_colors, area, flags);
    if ((flags & 2) == 0)
        return 0;
    // The order is left, top, right, bottom, as the assignments below show. An area that is not
    // decorated keeps four zeros and so gives up margins it had before.
    int32_t margins[4] = {0, 0, 0, 0};
    if (int_of(area, ATTR_DECORATED) != 0)
        (void)_ui_style_query_content_margins(int_of(area, ATTR_STYLE_ID), PART_TEXTAREA, margins);
    const int32_t before[5] = {int_of(area, ATTR_INNER_SHADOW), int_of(area, ATTR_LEFT_DECOR),
                               int_of(area, ATTR_TOP_DECOR), int_of(area, ATTR_RIGHT_DECOR),
                               int_of(area, ATTR_BOTTOM_DECOR)};
    const int32_t after[5] = {0, margins[0], margins[1], margins[2], margins[3]};
    // Equal margins end the work here, so the parent is not asked for a new size when a refresh
    // changes only colours.
    if (std::equal(std::begin(before), std::end(before), std::begin(after)))
        return 0;
    set_int(area, ATTR_INNER_SHADOW, after[0]);
    set_int(area, ATTR_LEFT_DECOR, after[1]);
    set_int(area, ATTR_TOP_DECOR, after[2]);
    set_int(area, ATTR_RIGHT_DECOR, after[3]);
    set_int(area, ATTR_BOTTOM_DECOR, after[4]);
    // The shadow lies on both sides, hence the factor 2. If it goes from 1 to 0 while left and
    // right margins each go from 2 to 4, a width of 100 becomes 100 - 2 + 2 + 2 = 102, which
    // leaves the text the same room.
    const int32_t shadow = 2 * (after[0] - before[0]);
    ui_size wanted = {int_of(area, ATTR_WIDTH) + shadow + after[1] - before[1] + after[3] - before[3],
                      int_of(area, ATTR_HEIGHT) + shadow + after[2] - before[2] + after[4] - before[4]};
    (void)_ui_krn_child_resize(area, &wanted);
    return 0;
}

int textarea_unmanage(db_handle area)
{
    if (!is_realized(area))
        return 0;
    // CanDraw is cleared before the platform level is told, so the area already counts as not
    // drawable while it is being taken down.
    set_int(area, ATTR_CAN_DRAW, 0);
    return call_row_slot(area_platform().unmanage, area);
}

int textarea_unrealize(db_handle area)
{
    if (!is_realized(area))
        return 0;
    // Timer and drag are stopped first, since both act on the platform object that goes away at
    // the end. The bars are unrealized before the area's own level is dropped.
    stop_caret_timer(area);
    stop_drag(area);
    set_int(area, ATTR_CAN_DRAW, 0);
    for (int32_t which : {BAR_HORIZONTAL, BAR_VERTICAL})
        if (const db_handle bar = _ui_krn_get_sub_component(area, which); bar != DB_HANDLE_ERROR)
            (void)_ui_krn_unrealize(bar);
    return drop_platform_level(area, area_platform().destroy);
}

} // namespace textarea
