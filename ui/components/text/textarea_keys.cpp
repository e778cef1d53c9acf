// This module implements the TextArea's editing keys: command keys mapped
// to their key forms, characters, tokens, the clipboard keys, deleting,
// undo and redo, focus traversal, Enter, the caret movement of the
// navigation keys (by character, word, line and page, mirrored for right
// to left), the caret placement of clicks and drags, the popup key, and
// the type-ahead completion from Values.
#include <algorithm>
#include <string>

#include "coretools/services/ct_case.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_keys.h"
#include "ui/platform/plat_clip.h"
#include "zarevud/rtlcore/memmgr.h"

namespace textarea {

namespace {

// Bits 24 to 27 of a key code. Comparing the masked value as a whole tests for an exact
// combination: Ctrl+Shift+C does not equal KEY_CTRL_BIT.
inline constexpr int32_t MODIFIER_BITS = 0x0F000000;
inline constexpr int32_t KEY_CHAR_A = 65;
inline constexpr int32_t KEY_CHAR_C = 67;
inline constexpr int32_t KEY_CHAR_V = 86;
inline constexpr int32_t KEY_CHAR_X = 88;

int32_t modifiers_of(int32_t code)
{
    return code & MODIFIER_BITS;
}

bool editable(db_handle area)
{
    return int_of(area, ATTR_EDITABLE) != 0;
}

// The command keys and their control-key forms as the keys they stand for.
int32_t mapped_key(int32_t code)
{
    // Several keys are folded into one form so that editing_key needs one case for each operation:
    // Ctrl+C and the Copy key both become Ctrl+Ins, and Ctrl+X becomes Shift+Del. Other codes come
    // back unchanged.
    const int32_t number = key_number_of(code);
    const bool ctrl_only = modifiers_of(code) == KEY_CTRL_BIT;
    if (number == KEY_UNDO)
        return key_code_of(KEY_BACKSPACE, KEY_ALT_BIT);
    if (number == KEY_REDO)
        return key_code_of(KEY_BACKSPACE, KEY_CTRL_BIT);
    if (number == KEY_COPY || (number == KEY_CHAR_C && ctrl_only))
        return key_code_of(KEY_INS, KEY_CTRL_BIT);
    if (number == KEY_CUT || (number == KEY_CHAR_X && ctrl_only))
        return key_code_of(KEY_DEL, KEY_SHIFT_BIT);
    if (number == KEY_PASTE || (number == KEY_CHAR_V && ctrl_only))
        return key_code_of(KEY_INS, KEY_SHIFT_BIT);
    return code;
}

// After an insertion by a key: the pointer hidden while typing, the
// completion and the Input step.
void after_insertion(db_handle area)
{
    // The pointer is left as it is while a trail plays, when no one is typing.
    if (_ui_get_mouse_vanish() != 0 && _ui_krn_trail_is_playing() == 0) {
        (void)_ui_help_notify(area, HELP_RESET);
        (void)attribute_changed(area, ATTR_SHOWN);
    }
    (void)complete_value(area);
    fire(area, UI_ACTION_INPUT);
}

bool insert_typed(db_handle area, const std::u16string& text)
{
    // A key that yields no characters ends here and leaves the selection alone.
    if (text.empty())
        return false;
    if (textarea_replace_selection(area, text.c_str(), 0, TEXTAREA_UNDO_RECORD, 1, 0) == 0)
        return false;
    if (db_is_key_handle(area) == 1)
        after_insertion(area);
    // The result tells that text went in, even if a callback has destroyed the area since.
    return true;
}

std::u16string key_characters(int32_t code)
{
    const char16_t* chars = _ui_key_to_chars(static_cast<uint32_t>(code), nullptr);
    return chars != nullptr ? std::u16string(chars) : std::u16string();
}

bool paste(db_handle area)
{
    const int32_t form = int_of(area, ATTR_RICH_TEXT);
    char16_t* text = nullptr;
    bool markup = false;
    if (form != 0) {
        // A rich text area asks for HTML when the form is 2 and for RTF otherwise. If that fails,
        // the buffer is released and plain text is tried below, with markup left false for the
        // insertion.
        markup = _ui_clipboard_get(form == 2 ? UI_CLIP_HTML : UI_CLIP_RTF, &text) == 0 && text != nullptr;
        if (!markup) {
            freemem(text);
            text = nullptr;
        }
    }
    if (text == nullptr && (_ui_clipboard_get(UI_CLIP_TEXT, &text) != 0 || text == nullptr)) {
        freemem(text);
        return false;
    }
    std::u16string pasted = text;
    freemem(text);
    // The text is cut at the first line break, not joined: "one\ntwo" pastes "one". Without a
    // break, find gives npos and substr keeps the whole. Text that starts with a break becomes
    // empty and pastes nothing.
    if (int_of(area, ATTR_ALLOW_RETURN) == 0)
        pasted = pasted.substr(0, pasted.find(u'\n'));
    if (int_of(area, ATTR_ALLOW_TAB) == 0)
        pasted = pasted.substr(0, pasted.find(u'\t'));
    if (pasted.empty() ||
        textarea_replace_selection(area, pasted.c_str(), 0, TEXTAREA_UNDO_RECORD, 1, markup ? 1 : 0) == 0)
        return false;
    if (db_is_key_handle(area) == 1) {
        (void)complete_value(area);
        fire(area, UI_ACTION_INPUT);
    }
    return true;
}

// Whether the key opens the popup menu.
bool popup_key(db_handle area, int32_t code)
{
    if (key_number_of(code) == KEY_MENU)
        return true;
    const db_handle menu = _ui_krn_get_popup_menu(area);
    const int32_t accelerator = menu != DB_HANDLE_ERROR ? int_or(menu, ATTR_ACCELERATOR_CODE, 0) : 0;
    // The upper halves hold the key and its modifiers, so the character in the lower half plays no
    // part. An accelerator up to 0xFFFF has an empty upper half and is ruled out, or it would
    // match codes that have no key bits.
    return accelerator > 0xFFFF &&
           (static_cast<uint32_t>(code) >> 16) == (static_cast<uint32_t>(accelerator) >> 16);
}

// ---- Caret movement ---------------------------------------------------------------------------------

bool word_character(db_handle area, char16_t c)
{
    // Token characters and those from 128 up count as word characters, as do digits, letters and a
    // few signs. So "3.14" and "a_b@c" are one word each, while a blank, comma or slash ends a
    // word.
    if (c == static_cast<char16_t>(int_of(area, ATTR_TOKEN_START)) ||
        c == static_cast<char16_t>(int_of(area, ATTR_TOKEN_END)) || c >= 128)
        return true;
    return c == u'*' || c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == u'@' ||
           (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

// A place in the text as line and column, walked one character at a
// time across line ends.
struct cursor {
    int32_t line;
    // Runs from 0 to the line's length; the length itself is the place behind the last character.
    int32_t column;
};

// The character after (forward) or before the place; a line end reads as
// a separator.
char16_t char_at(line_store* store, const cursor& at, bool forward)
{
    // Looking ahead reads the character at the column, looking back the one before it, so the
    // caret always stands between the two.
    if (forward) {
        if (at.column < store->length(at.line))
            return store->at(at.line).text[static_cast<size_t>(at.column)];
        return u'\n';
    }
    if (at.column > 0)
        return store->at(at.line).text[static_cast<size_t>(at.column - 1)];
    return u'\n';
}

bool step(line_store* store, cursor* at, bool forward)
{
    if (forward) {
        if (at->column < store->length(at->line)) {
            ++at->column;
            return true;
        }
        // Crossing a line end takes one step, like a character. At either end of the text the
        // place stays unchanged and the result is false.
        if (at->line + 1 >= store->count())
            return false;
        ++at->line;
        at->column = 0;
        return true;
    }
    if (at->column > 0) {
        --at->column;
        return true;
    }
    if (at->line == 0)
        return false;
    --at->line;
    at->column = store->length(at->line);
    return true;
}

// Moves over characters that are (word) or are not word characters.
void skip(db_handle area, line_store* store, cursor* at, bool forward, bool word)
{
    while (true) {
        const char16_t c = char_at(store, *at, forward);
        // At the ends of the text char_at still reads as a line break. Without this test, skipping
        // separators there would loop forever, since step can no longer move.
        const bool at_edge = forward ? (at->line + 1 >= store->count() && at->column >= store->length(at->line))
                                     : (at->line == 0 && at->column == 0);
        if (at_edge || word_character(area, c) != word)
            return;
        (void)step(store, at, forward);
    }
}

cursor moved(db_handle area, int32_t number, int32_t modifiers, cursor at)
{
    line_store* store = store_of(area);
    // In a password area Ctrl is dropped, so Ctrl+Left moves one character and does not show where
    // words begin.
    const bool ctrl = (modifiers & KEY_CTRL_BIT) != 0 && !password(area);
    const bool shift = (modifiers & KEY_SHIFT_BIT) != 0;
    const int32_t last = store->count() - 1;
    switch (number) {
    case KEY_LEFT:
        if (!ctrl) {
            (void)step(store, &at, false);
        } else {
            // Separators go first, then the word: in "one, two" the caret goes from 8 to 5, and
            // the next time from 5 over the comma and blank to 0.
            skip(area, store, &at, false, false);
            skip(area, store, &at, false, true);
        }
        return at;
    case KEY_RIGHT:
        if (!ctrl) {
            (void)step(store, &at, true);
        } else if (!shift) {
            // Without Shift the caret goes to the start of the next word, with Shift to the end of
            // the word. In "one two" from 0 that is 4 and 3. The double click in the input module
            // counts on the Shift form to select no trailing blank.
            skip(area, store, &at, true, true);
            skip(area, store, &at, true, false);
        } else {
            const bool inside = word_character(area, char_at(store, at, true));
            if (!inside)
                skip(area, store, &at, true, false);
            skip(area, store, &at, true, true);
        }
        return at;
    case KEY_UP:
    case KEY_DOWN:
    case KEY_PAGE_UP:
    case KEY_PAGE_DOWN: {
        const bool up = number == KEY_UP || number == KEY_PAGE_UP;
        if ((up && at.line == 0) || (!up && at.line == last))
            return at;
        const int32_t lines = number == KEY_UP || number == KEY_DOWN ? 1 : std::max(int_of(area, ATTR_VISIBLE_LINES), 1);
        // The horizontal place is kept rather than the column, because characters differ in width
        // and the same column may lie elsewhere on another line.
        const int32_t x = x_of_column(area, at.line, at.column);
        at.line = std::clamp(at.line + (up ? -lines : lines), 0, last);
        at.column = column_of_x(area, at.line, x);
        return at;
    }
    case KEY_HOME:
        if (ctrl)
            at.line = 0;
        at.column = 0;
        return at;
    case KEY_END:
        if (ctrl)
            at.line = last;
        at.column = store->length(at.line);
        return at;
    default:
        return at;
    }
}

void after_caret_move(db_handle area, const scroll_state& saved, bool redraw)
{
    update_caret_record(area);
    // The scroll state saved before the move shows whether the view had to scroll. If it did not,
    // the text alone is drawn and the bars are left out.
    const bool scrolled = textarea_show_caret(area, &saved, 0) != 0;
    if (redraw)
        (void)textarea_redraw(area, scrolled ? REDRAW_TEXT | REDRAW_HORZ_BAR | REDRAW_VERT_BAR : REDRAW_TEXT_ONLY);
    fire(area, UI_ACTION_MOVE);
}

int editing_key(db_handle area, int32_t code, bool redraw, int32_t* redraw_caret)
{
    const int32_t number = key_number_of(code);
    const int32_t modifiers = modifiers_of(code);
    const auto character = static_cast<char16_t>(code & 0xFFFF);
    // Returns 1 whether or not the text changed, so a key that belongs to editing is not passed on
    // when it had no effect.
    auto edited = [&](bool changed) {
        if (changed && redraw)
            (void)textarea_redraw(area, REDRAW_RELAYOUT);
        if (changed && redraw && redraw_caret != nullptr)
            *redraw_caret = 1;
        return 1;
    };
    // The command and navigation keys have the numbers 1 to 14 and go to the switch below. The
    // rest are characters.
    if (number == 0 || number > 14) {
        const auto token_start = static_cast<char16_t>(int_of(area, ATTR_TOKEN_START));
        // With token characters below 32, their keys are not inserted. The start key turns
        // ATTR_TOKENISING on and the end key turns it off, and update_caret_record follows the
        // change.
        if (token_start < 32 && number != 0 && editable(area)) {
            if (character == token_start || character == static_cast<char16_t>(int_of(area, ATTR_TOKEN_END))) {
                set_int(area, ATTR_TOKENISING, character == token_start ? 1 : 0);
                update_caret_record(area);
                return 1;
            }
        }
        if (number == KEY_CHAR_A && modifiers == KEY_CTRL_BIT) {
            // As the select-all operation: selecting moves the caret to the
            // end and scrolls it into view without drawing, so the text is
            // drawn here; a relayout alone would update only the bars.
            textarea_set_selection(area, 0, int_of(area, ATTR_VALUE_LENGTH));
            if (redraw)
                (void)textarea_redraw(area, REDRAW_TEXT | REDRAW_HORZ_BAR | REDRAW_VERT_BAR);
            if (redraw && redraw_caret != nullptr)
                *redraw_caret = 1;
            return 1;
        }
        // A code without a key number is plain character input. Other keys need a printable
        // character and no Alt, so Alt combinations stay free for other uses.
        if (number == 0 || (character >= 32 && (modifiers & KEY_ALT_BIT) == 0)) {
            std::u16string text;
            // While tokenising, a typed character goes in as a whole token: start character, the
            // key's character, end character.
            if (token_start < 32 && int_of(area, ATTR_TOKENISING) != 0) {
                text.push_back(token_start);
                text.push_back(_ui_key_char(static_cast<uint32_t>(code)));
                text.push_back(static_cast<char16_t>(int_of(area, ATTR_TOKEN_END)));
            } else {
                text = key_characters(code);
            }
            return edited(insert_typed(area, text));
        }
        return 0;
    }
    switch (number) {
    case KEY_ESC:
        // Esc is used up just when it ends the token mode. Otherwise it returns 0 and stays
        // available to the caller.
        if (modifiers == 0 && int_of(area, ATTR_TOKEN_START) < 32 && int_of(area, ATTR_TOKENISING) != 0) {
            set_int(area, ATTR_TOKENISING, 0);
            update_caret_record(area);
            return 1;
        }
        return 0;
    case KEY_INS:
        if (modifiers == KEY_CTRL_BIT) {
            (void)copy_selection(area);
            return 1;
        }
        if (modifiers == KEY_SHIFT_BIT) {
            // Paste in a read-only area is consumed without effect, while Del and Backspace there
            // return 0.
            if (!editable(area))
                return 1;
            return edited(paste(area));
        }
        return 0;
    case KEY_DEL: {
        if (!editable(area))
            return 0;
        // Shift+Del is the cut: the selection is copied first, then removed by the same deletion
        // as a plain Del.
        if (modifiers == KEY_SHIFT_BIT)
            (void)copy_selection(area);
        // The change is judged by the value's length before and after, so Del at the end of the
        // text fires no Input action.
        const int32_t before = int_of(area, ATTR_VALUE_LENGTH);
        (void)delete_characters(area, 1, false, false);
        const bool changed = int_of(area, ATTR_VALUE_LENGTH) != before;
        if (changed)
            fire(area, UI_ACTION_INPUT);
        return edited(changed);
    }
    case KEY_BACKSPACE: {
        if (!editable(area))
            return 0;
        bool changed = false;
        // Alt+Backspace and Ctrl+Backspace are the forms mapped_key gives to undo and redo.
        if ((modifiers & KEY_ALT_BIT) != 0) {
            changed = undo(area) != 0;
        } else if ((modifiers & KEY_CTRL_BIT) != 0) {
            changed = redo(area) != 0;
        } else {
            const int32_t before = int_of(area, ATTR_VALUE_LENGTH);
            (void)delete_characters(area, 1, true, false);
            changed = int_of(area, ATTR_VALUE_LENGTH) != before;
        }
        if (changed && db_is_key_handle(area) == 1)
            fire(area, UI_ACTION_INPUT);
        return edited(changed);
    }
    case KEY_TAB:
        // These two move the focus even when a plain Tab is typed into the text, so the keyboard
        // can still leave such an area.
        if (modifiers == KEY_SHIFT_BIT || modifiers == KEY_CTRL_BIT) {
            (void)_ui_focus_process_key(area, code);
            return 1;
        }
        if (modifiers != 0)
            return 0;
        if (editable(area) && int_of(area, ATTR_ALLOW_TAB) != 0)
            return edited(insert_typed(area, u"\t"));
        // Reached when Tab is not inserted. An editable area that forbids keyboard navigation
        // hands the key back, while a read-only area goes on to move the focus.
        if (editable(area) && int_of(area, ATTR_ALLOW_KBD_NAVIGATE) == 0)
            return 0;
        (void)_ui_focus_process_key(area, code);
        return 1;
    case KEY_ENTER:
        if (modifiers != 0)
            return 0;
        if (int_of(area, ATTR_ALLOW_RETURN) != 0)
            return edited(insert_typed(area, u"\n"));
        (void)_ui_help_notify(area, HELP_RESET);
        // Where Enter makes no line break, it either activates the area or presses the default
        // button.
        if (int_of(area, ATTR_ACTIVATE_ON_RETURN) != 0)
            fire(area, UI_ACTION_ACTIVATE);
        else
            (void)_ui_krn_press_default_button(area);
        return 1;
    default:
        if ((modifiers & KEY_ALT_BIT) != 0)
            return 0;
        // The navigation key counts as used even if the caret could not move; redraw_caret is set
        // just when it did.
        if (move_caret(area, code, redraw) != 0 && redraw_caret != nullptr)
            *redraw_caret = 1;
        return 1;
    }
}

} // namespace

int key_input(db_handle area, int32_t code, bool redraw, int32_t* redraw_caret)
{
    if (store_of(area) == nullptr)
        return 0;
    code = mapped_key(code);
    if (editing_key(area, code, redraw, redraw_caret) != 0)
        return 1;
    // Editing may have fired callbacks that destroyed the area, so the handle is tested before the
    // popup menu is looked for.
    if (db_is_key_handle(area) != 1 || !popup_key(area, code))
        return 0;
    const db_handle menu = popup_menu(area);
    if (menu != DB_HANDLE_ERROR)
        (void)_ui_krn_accelerator(menu, code);
    return 1;
}

int move_caret(db_handle area, int32_t code, bool redraw)
{
    line_store* store = store_of(area);
    if (store == nullptr)
        return 0;
    scroll_state saved{};
    // Taken before the caret attributes change, because after_caret_move compares the view with
    // it.
    save_scroll_state(area, &saved);
    int32_t number = key_number_of(code);
    // Left and Right are swapped for the mirrored reading order, so the caret goes the way the
    // arrow points. The word moves with Ctrl are swapped along with them.
    if (int_of(area, ATTR_READING_ORDER) == 1 && (number == KEY_LEFT || number == KEY_RIGHT))
        number = number == KEY_LEFT ? KEY_RIGHT : KEY_LEFT;
    const bool shift = (code & KEY_SHIFT_BIT) != 0;
    const cursor from = {std::clamp(int_of(area, ATTR_CARET_ROW), 0, store->count() - 1),
                         int_of(area, ATTR_CARET_COLUMN)};
    cursor to = moved(area, number, modifiers_of(code), from);
    const bool still = to.line == from.line && to.column == from.column;
    // A key that cannot move the caret still drops a selection. With the caret at 0 and the anchor
    // at 5, Left keeps the caret at 0 and brings the anchor there.
    if (still && (shift || int_of(area, ATTR_SEL_ANCHOR_POS) == int_of(area, ATTR_CARET_POS)))
        return 0;
    if (!password(area)) {
        // The snap gets the direction of travel; a caret that stayed in place counts as going
        // forward.
        const bool forward = number == KEY_RIGHT || number == KEY_DOWN || number == KEY_PAGE_DOWN ||
                             number == KEY_END || still;
        to.column = snap_column(area, to.line, to.column, forward);
    }
    // The position is found from the old one plus the distance walked, without counting from the
    // start. Position, row and column must therefore agree beforehand, and are stored together
    // below.
    const int32_t position =
        int_of(area, ATTR_CARET_POS) + distance_between(area, from.line, from.column, to.line, to.column);
    set_int(area, ATTR_CARET_POS, position);
    set_int(area, ATTR_CARET_ROW, to.line);
    set_int(area, ATTR_CARET_COLUMN, to.column);
    if (!shift) {
        set_int(area, ATTR_SEL_ANCHOR_POS, position);
        set_int(area, ATTR_SEL_ANCHOR_ROW, to.line);
        set_int(area, ATTR_SEL_ANCHOR_COLUMN, to.column);
    }
    after_caret_move(area, saved, redraw);
    return 1;
}

void place_caret(db_handle area, int32_t position, int32_t line, int32_t column, int32_t modifiers, bool redraw)
{
    // Anchor and caret are compared one by one, and Shift leaves the anchor alone. A click on the
    // place where both already are returns without drawing and without a Move action.
    bool changed = false;
    if ((modifiers & KEY_SHIFT_BIT) == 0 && int_of(area, ATTR_SEL_ANCHOR_POS) != position) {
        set_int(area, ATTR_SEL_ANCHOR_POS, position);
        set_int(area, ATTR_SEL_ANCHOR_ROW, line);
        set_int(area, ATTR_SEL_ANCHOR_COLUMN, column);
        changed = true;
    }
    if (int_of(area, ATTR_CARET_POS) != position) {
        set_int(area, ATTR_CARET_POS, position);
        set_int(area, ATTR_CARET_ROW, line);
        set_int(area, ATTR_CARET_COLUMN, column);
        changed = true;
    }
    if (!changed)
        return;
    update_caret_record(area);
    (void)textarea_show_caret(area, nullptr, 0);
    if (redraw)
        (void)textarea_redraw(area, REDRAW_TEXT | REDRAW_HORZ_BAR | REDRAW_VERT_BAR);
    fire(area, UI_ACTION_MOVE);
}

int complete_value(db_handle area)
{
    line_store* store = store_of(area);
    const int32_t least = int_of(area, ATTR_MATCH_LENGTH);
    const int32_t total = int_of(area, ATTR_VALUE_LENGTH);
    const int32_t typed = std::min(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS));
    // Completion needs a positive match length, a single line and a selection or caret that
    // reaches the end of the text. The typed part is what lies before the selection, so an earlier
    // completion that is still selected does not count as typed.
    if (store == nullptr || least <= 0 || store->count() != 1 ||
        std::max(int_of(area, ATTR_CARET_POS), int_of(area, ATTR_SEL_ANCHOR_POS)) != total || typed < least)
        return 0;
    const void* elements = nullptr;
    const int32_t count = array_of(area, ATTR_VALUES, &elements);
    const auto* values = static_cast<const char16_t* const*>(elements);
    const std::u16string& text = store->at(0).text;
    const bool match_case = int_of(area, ATTR_MATCH_CASE) != 0;
    for (int32_t i = 0; i < count; ++i) {
        const char16_t* entry = values[i];
        if (entry == nullptr)
            continue;
        const std::u16string candidate = entry;
        // Keeps the comparison below within the entry: with 3 characters typed, an entry of 2 is
        // passed over.
        if (static_cast<int32_t>(candidate.size()) < typed)
            continue;
        bool same = true;
        for (int32_t k = 0; k < typed && same; ++k) {
            const char16_t a = candidate[static_cast<size_t>(k)];
            const char16_t b = text[static_cast<size_t>(k)];
            same = match_case ? a == b : ct_towlower(a) == ct_towlower(b);
        }
        if (!same)
            continue;
        // Typing "be" with "Berlin" among the values gives "Berlin" when the whole text is
        // replaced, and "berlin" when just the rest "rlin" is added. The values are tried in order
        // and the first match wins.
        if (int_of(area, ATTR_COMPLETE_MATCH) != 0) {
            textarea_select_range(area, 0, total);
            (void)textarea_replace_selection(area, candidate.c_str(), 1, TEXTAREA_UNDO_RECORD, 0, 0);
        } else {
            const std::u16string rest = candidate.substr(static_cast<size_t>(typed));
            (void)textarea_replace_selection(area, rest.c_str(), 1, TEXTAREA_UNDO_RECORD, 0, 0);
        }
        // The anchor goes to the end and the caret behind the typed part, here 6 and 2. The added
        // characters are thus selected and the next typed character replaces them.
        textarea_set_selection(area, int_of(area, ATTR_VALUE_LENGTH), typed);
        (void)textarea_redraw(area, REDRAW_RELAYOUT);
        return 1;
    }
    return 0;
}

} // namespace textarea
