// The TextArea component kind: multi-line text editing with a caret and
// a selection, rich-text runs, symbols and links, scroll bars, the input
// method and the mouse. Offers the kind's method filler (class 32), the
// one routine every change of the text goes through, the two selection
// setters, redraw requests, vertical scrolling and keeping the caret in
// view, for the kind's editing steps and the kinds that hold a TextArea
// (InputPanel, SpinBox). Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_class.h"

namespace textarea {
struct scroll_state;
}

// Fills the TextArea's class record over the superclass defaults: 0, or -1
// after a report.
int _ui_textarea_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                             ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);

// How a replacement is recorded for undo.
enum textarea_undo_mode : int32_t {
    TEXTAREA_UNDO_NONE = 0,
    TEXTAREA_UNDO_RECORD = 1,
    TEXTAREA_UNDO_CHAIN = 2, // recorded and undone with the entry after it
};

// Replaces the selection with text (null or empty: deletes it); force lets
// it through a TextArea that is not Editable; caret_after puts the caret
// after the inserted text (else at its start); markup: the text is markup
// of the RichText form. 1 when handled (changed, or refused with a beep),
// 0 when there was nothing to do or editing is not allowed.
int textarea_replace_selection(db_handle area, const char16_t* text, int32_t force, textarea_undo_mode undo,
                               int32_t caret_after, int32_t markup);
// Sets the selection with snapping to character boundaries and the Move
// step: anchor < 0 collapses it at the caret; caret < 0 selects
// _ValueLength - anchor characters from the anchor.
void textarea_set_selection(db_handle area, int32_t anchor, int32_t caret);
// Sets the selection without snapping and without the Move step.
void textarea_select_range(db_handle area, int32_t anchor, int32_t caret);

// A redraw request (REDRAW_* bits of the kind): collected while
// _TextAreaRedraw is non-zero. The platform level's answer, or 0.
int textarea_redraw(db_handle area, int32_t flags);
// Scrolls vertically by the key number of reason (0: to value): 1 when
// _VertScroll changed.
int textarea_scroll_vert(db_handle area, int32_t reason, int32_t count, int32_t value, int32_t redraw_text);
// Scrolls the caret into view with margin lines above and below it,
// against the state saved before an edit (null: none): 1 when anything
// scrolled.
int textarea_show_caret(db_handle area, const textarea::scroll_state* saved, int32_t margin);

// The font of the style part for the component's style, its _Font by
// default.
[[nodiscard]] ui_font _ui_component_style_font(db_handle component, int32_t part);
