// The rich text engine: texts that begin with "<HTML>" parsed into
// documents of boxes, and their plain text with styled runs and the
// selection points kept in the boxes. Documents belong to the caller, who
// frees them with _ui_html_document_free. Main thread only: the engine
// keeps process-wide state (the box serials, the list-marker buffer).
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/queries/gfx_queries.h"

struct rt_box;
struct ui_gfx;
struct ui_point;
struct ui_rect;
struct ui_rtext_run;

// 1 when the text, after a leading origin marker (skipped, and the text
// pointer moved past it), begins with "<HTML>" in any case; else 0.
[[nodiscard]] int _ui_html_is_html_text(const char16_t** text);
// 1 when the component's RichText is 2 and the text is rich.
[[nodiscard]] int _ui_html_component_is_html(db_handle component, const char16_t** text);
// The document of the text (narrow, or wide for encoding 2); null for a
// null text. Any other text gives a document, empty when nothing in it
// makes a box.
[[nodiscard]] rt_box* _ui_html_parse(const void* text, const ui_html_params* params);
// Frees the document and clears the pointer; with remove_images the images
// it loaded by name leave the image store too. Null is accepted.
void _ui_html_document_free(rt_box** document, int32_t remove_images);

// Measures the document for a width (negative: unlimited); afterwards its
// width and height are the size it needs.
void _ui_html_layout(rt_box* document, int32_t width);
// Places every box of a measured document inside the rectangle, whose
// width and height then become the document's.
void _ui_html_get_extent(rt_box* document, ui_rect* rectangle);

// Records the document for link hover, then draws it clipped to clip with
// origin (null: 0, 0) added to every position; the boxes whose serials lie
// from selection_start to selection_end are drawn selected (-1: none).
// 0, or -1 when the context is missing or does not draw.
int _ui_html_draw(ui_gfx* gfx, rt_box* document, const ui_rect* clip, const ui_point* origin,
                  int32_t selection_start, int32_t selection_end);
// The deepest box under the point, or null.
[[nodiscard]] rt_box* _ui_html_hit_test(rt_box* document, int32_t x, int32_t y);
[[nodiscard]] rt_box* _ui_html_box_at_point(rt_box* box, int32_t x, int32_t y);
// The link target and help text a box carries (each null when it has none,
// and for a null box); the texts are the box's.
void _ui_html_box_link(const rt_box* box, const char** target, const char16_t** help);
// The name the document gives the box (its name, else its id), null when
// it has none and for a null box; the text is the box's.
[[nodiscard]] const char* _ui_html_box_name(const rt_box* box);
// The box's place in the document: 0, or -1 for a null box or out.
int _ui_html_box_rect(const rt_box* box, ui_rect* out);
// A text box's own text, null for other boxes.
[[nodiscard]] const char16_t* _ui_html_box_text(const rt_box* box);
// The box's place in the numbering of _ui_html_number_boxes, -1 for a null
// box or one not numbered.
[[nodiscard]] int32_t _ui_html_box_index(const rt_box* box);
// 1 when a selection point can lie in the box (text, images, rules), else 0.
[[nodiscard]] int _ui_html_box_selectable(const rt_box* box);
// The pointer actions Move, LButtonArm, RButtonArm, Enter and Exit over a
// component that shows rich text: fires HTMLExit and HTMLEnter as the link
// under the pointer changes, HTMLActivate and HTMLRButtonArm on presses;
// the result of the press's firing, else 0.
int _ui_html_pointer_event(db_handle component, int32_t action, int32_t x, int32_t y);
// The hover cycle around a redraw: begin before, update after.
void _ui_html_hover_begin(int32_t origin_x, int32_t origin_y);
void _ui_html_hover_update();

// Plain text of a wide rich text with default parameters: 0 with the
// growable arrays filled (characters NUL-terminated, and when asked for
// the run records, run lengths and box serials of the runs), or -1 with
// every array freed when the text gives no characters.
[[nodiscard]] int _ui_html_text_runs(const char16_t* text, char16_t** characters, ui_rtext_run** runs,
                                     int32_t** lengths, int32_t** serials);
// The same for a document.
[[nodiscard]] int _ui_html_get_text(rt_box* document, char16_t** characters, ui_rtext_run** runs,
                                    int32_t** lengths, int32_t** serials);
// Numbers the boxes 0, 1, 2 ... in pre-order; the count, and when asked a
// growable array of the boxes in that order.
int32_t _ui_html_number_boxes(rt_box* document, rt_box*** boxes);
// The marker text of a list item of the type, in a process-wide buffer
// valid until the next call.
[[nodiscard]] const char16_t* _ui_html_list_marker(int32_t list_type, int32_t number);
// The box a point selects in (searched from the last child back), or null.
[[nodiscard]] rt_box* _ui_html_select_box_at(rt_box* box, int32_t x, int32_t y);
// Sets a selection point at the point; flags: 1 the anchor too (a new
// selection), 2 by words, 4 extend forward, 8 extend away from the anchor.
// The box whose point was set, or null.
rt_box* _ui_html_select_at(rt_box* box, int32_t x, int32_t y, int32_t flags);
// Text boxes give their offsets (0x7FFFFFFF past the end), images and
// rules 0x7FFFFFFF for a right side and 0 otherwise, other boxes -1: 0, or
// -1 for no box.
int _ui_html_get_selection(const rt_box* box, int32_t* anchor, int32_t* focus);
// A negative value leaves its point; text offsets are limited to the
// text, images and rules take the side (value > 0).
void _ui_html_set_selection(rt_box* box, int32_t anchor, int32_t focus);
