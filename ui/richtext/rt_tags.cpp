// This module implements the tag table of the rich text engine: one
// handler per HTML element it understands. Each handler copies the style
// state before changing it, so that an element's changes reach only its
// content, and hands the two flow flags back to its parent's style.
#include <algorithm>
#include <iterator>
#include <cstring>
#include <strings.h>

#include "coretools/files/dka_io.h"
#include "coretools/services/ct_color.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_screen.h"
#include "ui/richtext/internal/rt_engine.h"
#include "ui/richtext/rt_markup.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Colour indexes of the engine.
constexpr int32_t COLOR_LIGHT_3D = 16;
// Stands in for the link colour when the style's link_color is -1, that is, when none has been
// set.
constexpr int32_t COLOR_LINK = 42;

// The answer for a character set name the table does not hold, and for a null name.
constexpr int32_t ENCODING_WINDOWS_1252 = 37;
// The longest style sheet a document may link: a few megabytes of rules.
constexpr int32_t RT_STYLE_SHEET_MAX_BYTES = 4 * 1024 * 1024;

// Null means the attribute is absent, which differs from present with an empty value. NOWRAP,
// NOSHADE and CLEAR count by presence alone, while BORDER gives the empty value a meaning of its
// own. The result points at the element's own value, so it must not be freed or kept longer than
// the markup.
const char* attr(const markup_element* element, const char* name)
{
    const markup_attr* pair = _markup_attr_get(element, name);
    return pair != nullptr ? pair->value : nullptr;
}

// Accepts null, so an attribute lookup can be passed in directly. A true result also proves the
// pointer is not null, which leading_number and parse_length depend on. A signed value such as
// "-5" is refused.
bool starts_with_digit(const char* value)
{
    return value != nullptr && value[0] >= '0' && value[0] <= '9';
}

// Reads digits up to the first other character: "12px" gives 12, and text without a leading digit
// gives 0. The value must not be null.
int32_t leading_number(const char* value)
{
    int64_t n = 0;
    // The cap applies after every digit, so n * 10 plus a digit never passes 10,000,009 however
    // long the text is. "12345678" reaches 1234567, is cut to 1000000, and stays there after the
    // last digit.
    for (const char* at = value; *at >= '0' && *at <= '9'; ++at)
        n = std::min<int64_t>(n * 10 + (*at - '0'), 1000000);
    return static_cast<int32_t>(n);
}

// A length: pixels, or the negative of a percentage; false when the value
// does not start with a digit.
bool parse_length(const char* value, int32_t* length)
{
    // On false the target is left untouched, so callers store their default first and may ignore
    // the result.
    if (!starts_with_digit(value))
        return false;
    // "120" gives 120 and "50%" gives -50. Only the last character decides, so "50% " with a
    // trailing space is read as 50 pixels. The index is valid because the check above ensures at
    // least one character.
    const int32_t n = leading_number(value);
    *length = value[std::strlen(value) - 1] == '%' ? -n : n;
    return true;
}

// The unscaled size of an image, or of the placeholder that stands for it
// when it failed to load.
ui_size natural_size(db_handle image)
{
    ui_image_draw_rec record{};
    // A failed image is measured through its placeholder, so the sides filled in by tag_img are
    // those of the picture that stands in for it.
    record.ref.image = _ui_html_image_failed(image) ? _ui_html_broken_image() : image;
    record.ref.name = _ui_img_db_get_name(record.ref.image);
    record.hot_x = record.hot_y = -1;
    // An image without a name, or one whose size cannot be read, measures 0 by 0 instead of
    // reporting an error.
    if (record.ref.name == nullptr || _ui_img_ref_get_unscaled_size(&record) != 0)
        return ui_size{0, 0};
    return ui_size{record.width, record.height};
}

// The zoomed copy a background needs, 0 when the image itself serves.
db_handle zoomed_copy(db_handle image, const rt_style* style)
{
    // The zoom call may return the handle it was given. Turning that case into 0 keeps the
    // original out of the zoomed_image field, whose old value tag_body removes from the image
    // database.
    const db_handle zoomed = _ui_html_zoomed_image(image, style);
    return zoomed != image ? zoomed : 0;
}

// Hands the flow flags of an element's style back to its parent's.
void hand_back(rt_style* parent, const rt_style& inner)
{
    // Everything else in the inner style, such as font, colours, wrapping and link, is dropped
    // with the copy. These two describe the flow so far and must outlive the element: block_break
    // tells the next block whether it has to close a paragraph first.
    parent->content = inner.content;
    parent->block_break = inner.block_break;
}

// Must follow a change to the parameters a font is chosen by, otherwise the style would keep the
// handle made for the old face or size.
void reset_font(rt_style* style)
{
    style->font = UI_FONT_NONE;
}

// Keeps the pointer, not a copy, so the text has to outlive the style. The callers pass a literal
// or an attribute value of the element being processed.
void set_face(rt_style* style, const char* face)
{
    style->params.face = face;
    reset_font(style);
}

// Indexes run from 0 to 14, the same range as _ui_html_parse_font_size. BIG at 14 and SMALL at 0
// therefore have no effect.
void set_size_index(rt_style* style, int32_t index)
{
    index = std::clamp(index, 0, 14);
    // An unchanged index keeps the font the style already holds, which saves choosing it again.
    if (index != style->params.size_index) {
        style->params.size_index = index;
        reset_font(style);
    }
}

// The style reference of the style onto a box.
void set_reference(rt_box* box, const rt_style* style)
{
    box->style_id = style->params.style_id;
    box->style_part = style->params.style_part;
    box->style_state = style->params.style_state;
}

// Common tail of the inline tags. The caller passes its own copy with the tag's changes already
// made; the element's attributes come after them, so a style rule or STYLE declaration can
// override what the tag set. Only then may the children run, as they copy from this style.
void process_inline(const markup_element* element, rt_style* style, rt_box** current, rt_style* inner)
{
    _ui_html_apply_attributes(element, inner);
    _ui_html_process_children(element, inner, current);
    hand_back(style, *inner);
}

// ---- Inline elements ----------------------------------------------------------------------------

void tag_span(const markup_element* element, rt_style* style, rt_box** current)
{
    // Changes nothing of its own, which makes it the fallback for element names missing from the
    // tag table: their content still appears and their attributes still count.
    rt_style inner = *style;
    process_inline(element, style, current, &inner);
}

void tag_a(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    // Only an anchor with HREF takes the look of a link. One with just a NAME keeps the
    // surrounding colour and has no underline.
    if (const char* href = attr(element, "HREF")) {
        inner.params.text_color = style->params.link_color != -1 ? style->params.link_color : COLOR_LINK;
        inner.params.run_flags |= RT_RUN_UNDERLINE;
        inner.href = href;
    }
    if (const char* name = attr(element, "NAME"))
        inner.name = name;
    // Without children there is no content to carry the link, so no attributes are applied and no
    // box is added. The parent's block_break stays as it was.
    if (element->child_count == 0) {
        style->content = 0;
        return;
    }
    process_inline(element, style, current, &inner);
}

void tag_bold(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    (void)_ui_html_set_font_bit(&inner, RT_RUN_BOLD, true);
    process_inline(element, style, current, &inner);
}

void tag_italic(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    (void)_ui_html_set_font_bit(&inner, RT_RUN_ITALIC, true);
    process_inline(element, style, current, &inner);
}

void tag_underline(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    inner.params.run_flags |= RT_RUN_UNDERLINE;
    // SPELLCHECK with an empty value or TRUE turns the line into a red wavy one. Any other value,
    // such as FALSE, leaves the plain underline.
    if (const char* spellcheck = attr(element, "SPELLCHECK")) {
        if (spellcheck[0] == '\0' || strcasecmp(spellcheck, "TRUE") == 0) {
            inner.decoration_color = static_cast<int32_t>(ui_color_rgb(255, 51, 0));
            inner.decoration_style = RT_DECORATION_WAVY;
        }
    }
    process_inline(element, style, current, &inner);
}

void tag_strike(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    inner.params.run_flags |= RT_RUN_LINE_THROUGH;
    process_inline(element, style, current, &inner);
}

// Shared by SUB and SUP: sets one script bit and clears the other, so the two are not both on
// after a nested pair. SUP inside SUB ends with only the superscript bit.
void shift_script(const markup_element* element, rt_style* style, rt_box** current, int32_t set, int32_t clear)
{
    rt_style inner = *style;
    // Has to be read before the flags change. The font is dropped only on the step from normal
    // text into a script; swapping one script for the other keeps the font in use.
    const bool either = (inner.params.run_flags & (RT_RUN_SUBSCRIPT | RT_RUN_SUPERSCRIPT)) != 0;
    inner.params.run_flags = (inner.params.run_flags | set) & ~clear;
    if (!either)
        reset_font(&inner);
    process_inline(element, style, current, &inner);
}

void tag_sub(const markup_element* element, rt_style* style, rt_box** current)
{
    shift_script(element, style, current, RT_RUN_SUBSCRIPT, RT_RUN_SUPERSCRIPT);
}

void tag_sup(const markup_element* element, rt_style* style, rt_box** current)
{
    shift_script(element, style, current, RT_RUN_SUPERSCRIPT, RT_RUN_SUBSCRIPT);
}

// FACE, SIZE and COLOR are applied to the copy before process_inline, so a STYLE attribute on the
// same element has the last word.
void tag_font(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    const char* face = attr(element, "FACE");
    // An empty face, or one equal to the current face apart from case, is skipped so that the font
    // in hand is kept.
    if (face != nullptr && face[0] != '\0' && (inner.params.face == nullptr || strcasecmp(face, inner.params.face) != 0))
        set_face(&inner, face);
    // The inherited index is the base for relative sizes: at index 5, "+2" gives 7, while a plain
    // "3" gives 7 whatever the base.
    if (const char* size = attr(element, "SIZE"))
        set_size_index(&inner, _ui_html_parse_font_size(size, inner.params.size_index));
    (void)_ui_html_parse_color(attr(element, "COLOR"), &inner.params.text_color);
    process_inline(element, style, current, &inner);
}

// Moves one step up from the inherited size, so nested BIG elements add up until the clamp stops
// them at 14. The children are processed directly, without applying the element's own attributes.
void tag_big(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    set_size_index(&inner, inner.params.size_index + 1);
    _ui_html_process_children(element, &inner, current);
    hand_back(style, inner);
}

void tag_small(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    set_size_index(&inner, inner.params.size_index - 1);
    _ui_html_process_children(element, &inner, current);
    hand_back(style, inner);
}

// Sets the face before process_inline, so attributes can still replace it. The face is a literal
// and outlives every style that points to it.
void fixed_pitch(const markup_element* element, rt_style* style, rt_box** current, rt_style* inner)
{
    set_face(inner, "courier new, courier");
    process_inline(element, style, current, inner);
}

// Serves KBD and TT. Unlike CODE and PRE it leaves wrapping as the parent had it.
void tag_kbd(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    fixed_pitch(element, style, current, &inner);
}

void tag_code(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    inner.wrap = 0;
    fixed_pitch(element, style, current, &inner);
}

void tag_pre(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    // Nested elements copy this style, so the flag and the disabled wrapping hold for the whole
    // content and end with the element.
    inner.preformatted = 1;
    inner.wrap = 0;
    fixed_pitch(element, style, current, &inner);
}

void tag_nobr(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    inner.wrap = 0;
    _ui_html_process_children(element, &inner, current);
    hand_back(style, inner);
}

// Does not visit the children, so the text of SCRIPT, SELECT, OPTION and TITLE does not become
// boxes. The flow flags stay as they were, as if the element were not there.
void tag_ignored(const markup_element*, rt_style*, rt_box**)
{
}

// ---- Breaks and rules -------------------------------------------------------------------------------

void tag_br(const markup_element* element, rt_style* style, rt_box** current)
{
    if (_ui_html_accepts_child(*current, RT_LINE_BREAK) == 0)
        return;
    rt_style inner = *style;
    // The attributes go to a copy, so a CLASS on the break affects the reference and font of its
    // box but not the text that follows.
    _ui_html_apply_attributes(element, &inner);
    if (rt_box* box = _ui_html_add_box(*current, RT_LINE_BREAK)) {
        set_reference(box, &inner);
        box->font = _ui_html_style_font(&inner);
        // Presence alone counts: LEFT, RIGHT and ALL have the same effect, and the box is then
        // marked as clearing floats.
        box->clear = attr(element, "CLEAR") != nullptr ? 1 : 0;
        box->float_kind = box->clear != 0 ? RT_FLOAT_CLEAR : RT_FLOAT_NONE;
    }
    // Runs even when no box could be added. block_break is left alone, since a line break does not
    // settle whether the next block must end a paragraph.
    style->content = 0;
}

void tag_hr(const markup_element* element, rt_style* style, rt_box** current)
{
    if (_ui_html_accepts_child(*current, RT_RULE) == 0)
        return;
    // Text or another block stands before the rule, so its paragraph is closed first and the rule
    // starts on its own.
    if (style->block_break != 0)
        _ui_html_add_paragraph_end(style, *current);
    rt_box* box = _ui_html_add_box(*current, RT_RULE);
    if (box != nullptr) {
        set_reference(box, style);
        box->font = _ui_html_style_font(style);
        box->text_color = RT_COLOR_DARK_EDGE;
        box->image_height = 2;
        box->shaded = 1;
        if (const char* size = attr(element, "SIZE"); starts_with_digit(size))
            box->image_height = leading_number(size);
        if (attr(element, "NOSHADE") != nullptr)
            box->shaded = 0;
        // The parser returns 0 when it stored a colour. An explicit colour turns the shading off,
        // as NOSHADE does, so that the rule is drawn in that colour alone.
        if (_ui_html_parse_color(attr(element, "COLOR"), &box->text_color) == 0)
            box->shaded = 0;
        // A SIZE of 0 is kept as 0 and does not go through the zoom.
        if (box->image_height >= 1)
            box->image_height = _ui_html_zoom(style, box->image_height);
    }
    style->content = 0;
    // Makes the block after the rule open with a paragraph end.
    style->block_break = 1;
}

// ---- Blocks ---------------------------------------------------------------------------------------------

// Adds the paragraph end and line break that open a block after other
// content.
void open_block(rt_style* style, rt_box* current)
{
    // A zero flag adds nothing, so blocks that already supplied their separation, such as
    // headings, are not followed by a second gap. When it is set, two children are added, a number
    // tag_paragraph counts on.
    if (style->block_break != 0) {
        _ui_html_add_paragraph_end(style, current);
        _ui_html_add_line_break(style, current);
    }
}

// A kind-7 block with the style's alignment holding the content; -1 when
// not allowed or empty (then removed).
int make_block(const markup_element* element, rt_style* style, rt_box** current)
{
    // Receives the address of current, because finding a box that accepts a block may move the
    // insertion point.
    if (_ui_html_can_add(current, RT_BLOCK) == 0)
        return -1;
    // Blocks never nest: a new one closes the block it stands in.
    while (*current != nullptr && (*current)->kind == RT_BLOCK && (*current)->parent != nullptr)
        *current = (*current)->parent;
    rt_box* block = _ui_html_add_box(*current, RT_BLOCK);
    if (block == nullptr)
        return -1;
    // Alignment is read here, before the content runs, so the caller must have settled
    // style->align before the call.
    block->align = style->align;
    style->content = 0;
    // The content gets its own insertion pointer. A block nested in it moves that pointer up to
    // this block's parent through the loop above, so later content lands beside this block and not
    // inside it.
    rt_box* inner = block;
    _ui_html_process_children(element, style, &inner);
    style->content = 0;
    style->block_break = 1;
    // The block is removed only if it is still the last child of the current box; once other
    // content has been placed after it, it stays. The caller sees -1 in both cases.
    if (_ui_html_child_count(block) == 0) {
        const int32_t count = _ui_html_child_count(*current);
        if (count > 0 && (*current)->children[count - 1] == block)
            _ui_html_remove_children(*current, count - 1, 1);
        return -1;
    }
    // The content ended in another box, so the caller has to continue there.
    if (inner != block)
        *current = inner;
    return 0;
}

void heading(const markup_element* element, rt_style* style, rt_box** current, int32_t size_index)
{
    rt_style inner = *style;
    // Size and weight are set on a copy, so the text after the heading returns to the parent's
    // font.
    set_size_index(&inner, size_index);
    (void)_ui_html_set_font_bit(&inner, RT_RUN_BOLD, true);
    // Tests with a copy of the pointer: a refused heading must leave the insertion point where it
    // was and add no breaks.
    rt_box* probe = *current;
    if (_ui_html_can_add(&probe, RT_BLOCK) == 0)
        return;
    rt_box* parent = *current;
    // Marks where the heading's children begin. If the heading stays empty, everything from this
    // index on is removed again. With 4 children before and 2 breaks added, the removal starts at
    // index 4 and takes 2.
    const int32_t before = _ui_html_child_count(parent);
    open_block(&inner, parent);
    (void)_ui_html_parse_align(attr(element, "ALIGN"), &inner.align);
    // The separation has just been added, so the first block inside must not add it again.
    inner.block_break = 0;
    if (make_block(element, &inner, current) != 0) {
        _ui_html_remove_children(parent, before, _ui_html_child_count(parent) - before);
        return;
    }
    // The heading supplies its own line break and then clears the flags, so the next block adds no
    // further separation. The inner flags are not handed back, because make_block left block_break
    // at 1.
    _ui_html_add_line_break(style, *current);
    style->content = 0;
    style->block_break = 0;
}

// The indexes are on the scale of FONT SIZE, where a digit n means n + 4: H1 at 12 matches SIZE=8
// and H4 at 7 matches SIZE=3.
void tag_h1(const markup_element* e, rt_style* s, rt_box** c) { heading(e, s, c, 12); }
void tag_h2(const markup_element* e, rt_style* s, rt_box** c) { heading(e, s, c, 10); }
void tag_h3(const markup_element* e, rt_style* s, rt_box** c) { heading(e, s, c, 8); }
void tag_h4(const markup_element* e, rt_style* s, rt_box** c) { heading(e, s, c, 7); }
void tag_h5(const markup_element* e, rt_style* s, rt_box** c) { heading(e, s, c, 6); }
void tag_h6(const markup_element* e, rt_style* s, rt_box** c) { heading(e, s, c, 4); }

void tag_center(const markup_element* element, rt_style* style, rt_box** current)
{
    // Ends the paragraph without the extra line break of open_block, so centred content follows
    // without a blank gap.
    if (style->block_break != 0)
        _ui_html_add_paragraph_end(style, *current);
    rt_style inner = *style;
    // 2 is the value for centred, also used for header cells and for the block around a centred
    // table.
    inner.align = 2;
    (void)make_block(element, &inner, current);
    // If make_block could not place a block, the copy's flags are unchanged and the parent's stay
    // as they were.
    hand_back(style, inner);
}

// Serves both P and DIV. The check on a copy of the pointer keeps a refused paragraph from moving
// the insertion point.
void tag_paragraph(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_box* probe = *current;
    if (_ui_html_can_add(&probe, RT_BLOCK) == 0)
        return;
    rt_style inner = *style;
    _ui_html_apply_attributes(element, &inner);
    (void)_ui_html_parse_align(attr(element, "ALIGN"), &inner.align);
    // Without a sibling before it there is nothing to separate from, so no block and no breaks are
    // created.
    if (*current != nullptr && _ui_html_child_count(*current) == 0) {
        // First in its container: the content goes in directly.
        _ui_html_process_children(element, &inner, current);
        style->block_break = inner.block_break;
        return;
    }
    rt_box* parent = *current;
    const int32_t before = _ui_html_child_count(parent);
    // Must be read before open_block and make_block, because make_block sets the flag to 1 in the
    // same style.
    const bool breaks = inner.block_break != 0;
    open_block(&inner, parent);
    // The closing line break is added only when the paragraph left exactly its own children
    // behind: paragraph end, line break and block when it opened with breaks, otherwise just the
    // block. From 2 children that means 5 or 3. Content that moved elsewhere or added siblings
    // brings its own separation.
    if (make_block(element, &inner, current) == 0 && *current == parent &&
        _ui_html_child_count(parent) == before + (breaks ? 3 : 1))
        _ui_html_add_line_break(&inner, parent);
    // The separation is settled here, so the next block adds none of its own.
    style->block_break = 0;
}

// The block pattern of lists, definition lists and quotations: the box
// holds the content with the parent's style; removed with its breaks when
// it stays empty. The new box, or null.
rt_box* block_pattern(const markup_element* element, rt_style* style, rt_box** current, int32_t kind,
                      void (*fill)(rt_box* box, const markup_element* element, const rt_style* style))
{
    // May move current to an enclosing box that accepts this kind, so the parent is read only
    // afterwards.
    if (_ui_html_can_add(current, kind) == 0)
        return nullptr;
    rt_box* parent = *current;
    const int32_t before = _ui_html_child_count(parent);
    // Works on the parent's style itself, not on a copy, so the flow flags need no handing back.
    open_block(style, parent);
    rt_box* box = _ui_html_add_box(parent, kind);
    if (box == nullptr)
        return nullptr;
    // Runs before the content, because list items copy the list's type while the children are
    // processed.
    if (fill != nullptr)
        fill(box, element, style);
    style->content = 0;
    rt_box* inner = box;
    _ui_html_process_children(element, style, &inner);
    style->content = 0;
    // Removing from the remembered count takes the opening breaks away along with the empty box,
    // so an empty list leaves no gap.
    if (_ui_html_child_count(box) == 0) {
        _ui_html_remove_children(parent, before, _ui_html_child_count(parent) - before);
        return nullptr;
    }
    // Adds closing breaks only if the content left block_break set; after a list whose last item
    // cleared it, nothing is added.
    open_block(style, parent);
    return box;
}

// The disc is stored first, so it stands when TYPE does not replace it. tag_li copies the result
// to each item.
void fill_list(rt_box* box, const markup_element* element, const rt_style* style)
{
    box->text_color = style->params.text_color;
    box->list_type = RT_LIST_DISC;
    (void)_ui_html_parse_list_type(attr(element, "TYPE"), &box->list_type);
}

void tag_list(const markup_element* element, rt_style* style, rt_box** current)
{
    (void)block_pattern(element, style, current, RT_LIST, fill_list);
}

void tag_dl(const markup_element* element, rt_style* style, rt_box** current)
{
    (void)block_pattern(element, style, current, RT_DEFINITION_LIST, nullptr);
}

void tag_blockquote(const markup_element* element, rt_style* style, rt_box** current)
{
    (void)block_pattern(element, style, current, RT_QUOTATION, nullptr);
}

void tag_li(const markup_element* element, rt_style* style, rt_box** current)
{
    // May move the insertion point up to the list, for instance out of the previous item. The
    // item's type and number are taken from the box found here.
    if (_ui_html_can_add(current, RT_LIST_ITEM) == 0)
        return;
    rt_box* list = *current;
    rt_box* item = _ui_html_add_box(list, RT_LIST_ITEM);
    if (item == nullptr)
        return;
    set_reference(item, style);
    item->text_color = style->params.text_color;
    item->font = _ui_html_style_font(style);
    // The list's marker is the default and the item's own TYPE is read over it, so one item can
    // differ without changing its siblings.
    item->list_type = list->list_type;
    (void)_ui_html_parse_list_type(attr(element, "TYPE"), &item->list_type);
    // The counter lives in the list box, so nested lists count separately and an outer list goes
    // on where it stopped. It is raised before use: a counter at 2 numbers this item 3.
    item->number = ++list->number;
    _ui_html_add_paragraph_end(style, list);
    style->content = 0;
    // The item starts on a fresh line, so a block that comes first in it adds no break.
    style->block_break = 0;
    rt_box* inner = item;
    _ui_html_process_children(element, style, &inner);
    style->content = 0;
}

// Shared by DT and DD. The content runs with its own insertion pointer, so current stays on the
// box that took this part and the next term or definition becomes its sibling.
void definition_part(const markup_element* element, rt_style* style, rt_box** current, int32_t kind)
{
    if (_ui_html_can_add(current, kind) == 0)
        return;
    rt_box* box = _ui_html_add_box(*current, kind);
    if (box == nullptr)
        return;
    style->content = 0;
    rt_box* inner = box;
    _ui_html_process_children(element, style, &inner);
    style->content = 0;
}

void tag_dt(const markup_element* element, rt_style* style, rt_box** current)
{
    definition_part(element, style, current, RT_TERM);
}

void tag_dd(const markup_element* element, rt_style* style, rt_box** current)
{
    definition_part(element, style, current, RT_DEFINITION);
}

// ---- Images ---------------------------------------------------------------------------------------------

void tag_img(const markup_element* element, rt_style* style, rt_box** current)
{
    if (_ui_html_accepts_child(*current, RT_IMAGE) == 0)
        return;
    rt_style inner = *style;
    // Translates the inherited image alignment: 2 becomes 1, 3 stays 3 and anything else becomes
    // 0. It is done before the attributes are applied, so they can still change it.
    inner.valign = inner.params.image_alignment == 2 ? 1 : (inner.params.image_alignment == 3 ? 3 : 0);
    _ui_html_apply_attributes(element, &inner);
    rt_box* box = _ui_html_add_box(*current, RT_IMAGE);
    if (box == nullptr)
        return;
    box->block = 0;
    set_reference(box, &inner);
    box->text_color = inner.params.text_color;
    box->background_color = inner.params.background_color;
    box->run_flags = inner.params.run_flags;
    box->valign = inner.valign;
    const char* source = attr(element, "SRC");
    // An empty SRC counts as no source: nothing is loaded, and missing sides are not filled in
    // from an image.
    const bool named = source != nullptr && source[0] != '\0';
    if (named) {
        box->image = _ui_html_load_image(&inner, source);
        box->image_by_name = box->image != 0 ? 1 : 0;
    }
    // ALIGN serves two purposes. LEFT, RIGHT and CENTER choose a float; the same word is then
    // offered to the vertical alignment parser, which handles the rest.
    if (const char* align = attr(element, "ALIGN")) {
        const struct {
            const char* word;
            int32_t value;
        } floats[] = {{"LEFT", RT_FLOAT_LEFT}, {"RIGHT", RT_FLOAT_RIGHT}, {"CENTER", RT_FLOAT_CENTER}};
        for (const auto& f : floats) {
            if (strcasecmp(align, f.word) == 0)
                box->float_kind = f.value;
        }
        (void)_ui_html_parse_valign(align, &box->valign);
    }
    // Each result tells whether the document gave that side; a percentage counts as given and is
    // stored as a negative number.
    const bool has_width = parse_length(attr(element, "WIDTH"), &box->image_width);
    const bool has_height = parse_length(attr(element, "HEIGHT"), &box->image_height);
    if (named && (!has_width || !has_height)) {
        // The missing side from the image's own size, or the placeholder's
        // when it failed to load.
        const ui_size natural = natural_size(box->image);
        if (!has_width)
            box->image_width = natural.width;
        if (!has_height)
            box->image_height = natural.height;
    }
    (void)parse_length(attr(element, "HSPACE"), &box->hspace);
    (void)parse_length(attr(element, "VSPACE"), &box->vspace);
    // A percentage is stored as a negative number and spacing has no use for one: HSPACE="10%"
    // gives -10 and ends as 0.
    box->hspace = std::max(0, box->hspace);
    box->vspace = std::max(0, box->vspace);
    // Zooming comes after the natural size was filled in. That size is unscaled, so given and
    // measured sides are zoomed alike, once each.
    box->image_width = _ui_html_zoom(&inner, box->image_width);
    box->image_height = _ui_html_zoom(&inner, box->image_height);
    box->hspace = _ui_html_zoom(&inner, box->hspace);
    box->vspace = _ui_html_zoom(&inner, box->vspace);
    _ui_html_copy_link_fields(box, &inner);
    // An image counts as content on the line, and a block after it must close the paragraph first.
    style->content = 1;
    style->block_break = 1;
}

// ---- Tables -------------------------------------------------------------------------------------------

void edge_attributes(const markup_element* element, rt_box* box)
{
    // BORDERCOLOR sets both edges and must come first, so that the dark and light attributes can
    // then replace their own edge.
    if (_ui_html_parse_color(attr(element, "BORDERCOLOR"), &box->dark_edge) == 0)
        box->light_edge = box->dark_edge;
    (void)_ui_html_parse_color(attr(element, "BORDERCOLORDARK"), &box->dark_edge);
    (void)_ui_html_parse_color(attr(element, "BORDERCOLORLIGHT"), &box->light_edge);
}

// Lightness of a colour value, 0 to 1.
double lightness(int32_t color)
{
    uint32_t rgb = 0;
    // A value with the RGB bit carries its channels itself; any other is a colour index that has
    // to be looked up. A failed lookup counts as black, lightness 0.
    if ((static_cast<uint32_t>(color) & UI_COLOR_RGB_BIT) != 0)
        rgb = static_cast<uint32_t>(color);
    else if (_ui_color_get_rgb(color, &rgb) != 0)
        return 0;
    // Red is the low byte, green the second and blue the third, each scaled from 0-255 to 0-1.
    // White gives lightness 1 and pure red 0.5.
    const ct_rgb channels{static_cast<double>(rgb & 0xFF) / 255.0, static_cast<double>((rgb >> 8) & 0xFF) / 255.0,
                          static_cast<double>((rgb >> 16) & 0xFF) / 255.0};
    return rgb_to_hsl(channels).lightness;
}

void tag_table(const markup_element* element, rt_style* style, rt_box** current)
{
    if (_ui_html_accepts_child(*current, RT_TABLE) == 0)
        return;
    if (style->block_break != 0)
        _ui_html_add_paragraph_end(style, *current);
    rt_style inner = *style;
    _ui_html_apply_attributes(element, &inner);
    rt_box* parent = *current;
    rt_box* wrapper = nullptr;
    int32_t float_kind = RT_FLOAT_NONE;
    if (const char* align = attr(element, "ALIGN")) {
        if (strcasecmp(align, "LEFT") == 0)
            float_kind = RT_FLOAT_LEFT;
        else if (strcasecmp(align, "RIGHT") == 0)
            float_kind = RT_FLOAT_RIGHT;
        else if (strcasecmp(align, "CENTER") == 0) {
            // A centred table is placed in a block of its own with centred alignment. If that
            // block cannot be created, the table goes straight into the parent.
            wrapper = _ui_html_add_box(parent, RT_BLOCK);
            if (wrapper != nullptr) {
                wrapper->align = 2;
                parent = wrapper;
            }
        }
    }
    rt_box* table = _ui_html_add_box(parent, RT_TABLE);
    if (table == nullptr)
        return;
    // A floating table is not a block, as the text runs beside it.
    if (float_kind != RT_FLOAT_NONE) {
        table->float_kind = float_kind;
        table->block = 0;
    }
    table->dark_edge = RT_COLOR_DARK_EDGE;
    table->light_edge = RT_COLOR_LIGHT_EDGE;
    table->spacing = 2;
    table->padding = 1;
    // -1 means no border colour came from the style. Otherwise both edges take it and the table
    // gets a border of 1, which a BORDER attribute may still change.
    if (inner.border_color != -1) {
        table->dark_edge = inner.border_color;
        table->light_edge = inner.border_color;
        table->border = 1;
    }
    // Applies only while the light edge is still the default. If that default is at least as light
    // as the new background, the 3D light colour is used instead. This runs before
    // edge_attributes, so an explicit edge colour wins.
    if (_ui_html_parse_color(attr(element, "BGCOLOR"), &inner.params.background_color) == 0 &&
        table->light_edge == RT_COLOR_LIGHT_EDGE && lightness(RT_COLOR_LIGHT_EDGE) >= lightness(inner.params.background_color))
        table->light_edge = COLOR_LIGHT_3D;
    edge_attributes(element, table);
    if (const char* border = attr(element, "BORDER")) {
        // BORDER without a value means a border of 1. Text that does not start with a digit is
        // ignored and keeps the earlier width.
        if (border[0] == '\0')
            table->border = 1;
        else if (starts_with_digit(border))
            table->border = leading_number(border);
    }
    if (const char* spacing = attr(element, "CELLSPACING"); starts_with_digit(spacing))
        table->spacing = leading_number(spacing);
    if (const char* padding = attr(element, "CELLPADDING"); starts_with_digit(padding))
        table->padding = leading_number(padding);
    (void)parse_length(attr(element, "WIDTH"), &table->image_width);
    (void)parse_length(attr(element, "HEIGHT"), &table->image_height);
    // Cells get a border of 1 whatever the table's width: BORDER=5 gives 5 around the table and 1
    // around each cell. It must be set before the rows run, because they copy it.
    table->cell_border = table->border > 0 ? 1 : 0;
    table->background_color = inner.params.background_color;
    // The table box now holds the background, so rows start without one and do not paint it again.
    // -1 in align and valign means not set, which lets each cell fall back to its own default.
    rt_style rows = inner;
    rows.params.background_color = -1;
    rows.align = -1;
    rows.valign = -1;
    rows.content = 0;
    rt_box* at = table;
    _ui_html_process_children(element, &rows, &at);
    style->content = rows.content;
    style->block_break = 1;
    // Sizes are zoomed only after the content has run. Rows copy these fields unscaled and zoom
    // their own copies, so zooming earlier would scale them twice.
    table->border = _ui_html_zoom(style, table->border);
    table->cell_border = _ui_html_zoom(style, table->cell_border);
    table->spacing = _ui_html_zoom(style, table->spacing);
    table->padding = _ui_html_zoom(style, table->padding);
    table->image_width = _ui_html_zoom(style, table->image_width);
    table->image_height = _ui_html_zoom(style, table->image_height);
}

void tag_tr(const markup_element* element, rt_style* style, rt_box** current)
{
    if (_ui_html_can_add(current, RT_ROW) == 0)
        return;
    // Read after the check above, which may have moved the insertion point from an earlier row or
    // cell up to the table.
    rt_box* table = *current;
    rt_box* row = _ui_html_add_box(table, RT_ROW);
    if (row == nullptr)
        return;
    row->block = 0;
    // The row starts from the table's edges, border and padding, then applies its own attributes.
    // Cells take theirs from the row, so a change here reaches only this row.
    row->dark_edge = table->dark_edge;
    row->light_edge = table->light_edge;
    row->cell_border = table->cell_border;
    row->spacing = table->spacing;
    row->padding = table->padding;
    rt_style inner = *style;
    _ui_html_apply_attributes(element, &inner);
    // A border colour on the row gives its cells a border of 1 even when the table has none.
    if (inner.border_color != -1) {
        row->dark_edge = inner.border_color;
        row->light_edge = inner.border_color;
        row->cell_border = 1;
    }
    (void)_ui_html_parse_color(attr(element, "BGCOLOR"), &inner.params.background_color);
    edge_attributes(element, row);
    (void)_ui_html_parse_align(attr(element, "ALIGN"), &inner.align);
    (void)_ui_html_parse_valign(attr(element, "VALIGN"), &inner.valign);
    inner.content = 0;
    // A separate pointer for the content keeps current on the table, where the next row belongs.
    rt_box* at = row;
    _ui_html_process_children(element, &inner, &at);
    style->content = 0;
    style->block_break = 0;
    // As in tag_table, zooming waits until the cells have copied the unscaled values.
    row->cell_border = _ui_html_zoom(style, row->cell_border);
    row->spacing = _ui_html_zoom(style, row->spacing);
    row->padding = _ui_html_zoom(style, row->padding);
}

// Shared by TD and TH, which differ only in the alignment used when neither the row nor the cell
// gives one.
void cell(const markup_element* element, rt_style* style, rt_box** current, int32_t default_align)
{
    if (_ui_html_can_add(current, RT_CELL) == 0)
        return;
    rt_box* row = *current;
    rt_box* box = _ui_html_add_box(row, RT_CELL);
    if (box == nullptr)
        return;
    rt_style inner = *style;
    box->block = 0;
    box->dark_edge = row->dark_edge;
    box->light_edge = row->light_edge;
    box->cell_border = row->cell_border;
    box->padding = row->padding;
    // -1 means that no alignment was inherited. TD then gets 0 and TH gets 2, which is centred;
    // the cell's own ALIGN is read over this further down.
    box->align = inner.align == -1 ? default_align : inner.align;
    box->valign = inner.valign == -1 ? 1 : inner.valign;
    box->wrap = 1;
    box->row_span = 1;
    box->column_span = 1;
    box->min_width = -1;
    box->max_width = -1;
    _ui_html_apply_attributes(element, &inner);
    if (inner.border_color != -1) {
        box->dark_edge = inner.border_color;
        box->light_edge = inner.border_color;
        box->cell_border = 1;
    }
    (void)_ui_html_parse_color(attr(element, "BGCOLOR"), &inner.params.background_color);
    box->background_color = inner.params.background_color;
    if (const char* background = attr(element, "BACKGROUND"); background != nullptr && background[0] != '\0') {
        box->image = _ui_html_load_image(&inner, background);
        box->image_by_name = box->image != 0 ? 1 : 0;
    }
    edge_attributes(element, box);
    (void)_ui_html_parse_align(attr(element, "ALIGN"), &box->align);
    (void)_ui_html_parse_valign(attr(element, "VALIGN"), &box->valign);
    // Both are needed: the box records it for the cell itself, the style passes it on to the
    // content.
    if (attr(element, "NOWRAP") != nullptr) {
        box->wrap = 0;
        inner.wrap = 0;
    }
    (void)parse_length(attr(element, "WIDTH"), &box->image_width);
    (void)parse_length(attr(element, "HEIGHT"), &box->image_height);
    // A span of 0 is raised to 1, so a cell covers at least one row and one column.
    if (const char* span = attr(element, "ROWSPAN"); starts_with_digit(span))
        box->row_span = std::max(1, leading_number(span));
    if (const char* span = attr(element, "COLSPAN"); starts_with_digit(span))
        box->column_span = std::max(1, leading_number(span));
    // The cell box keeps the background, and the content starts without one so that it is not
    // painted a second time.
    inner.params.background_color = -1;
    inner.content = 0;
    inner.block_break = 1;
    rt_box* at = box;
    _ui_html_process_children(element, &inner, &at);
    style->content = 0;
    style->block_break = 0;
    // A cell with neither content nor a size is dropped. An empty cell with a WIDTH or HEIGHT
    // stays, as documents use such cells as spacers.
    if (_ui_html_child_count(box) == 0 && box->image_width == 0 && box->image_height == 0) {
        const int32_t count = _ui_html_child_count(row);
        if (count > 0 && row->children[count - 1] == box)
            _ui_html_remove_children(row, count - 1, 1);
        return;
    }
    // Made only for a cell that stays, so a dropped one leaves no zoomed copy behind.
    box->zoomed_image = zoomed_copy(box->image, style);
    box->cell_border = _ui_html_zoom(style, box->cell_border);
    box->padding = _ui_html_zoom(style, box->padding);
    const int32_t inset = 2 * box->cell_border + 2 * box->padding;
    if (box->image_width > 0)
        box->image_width = _ui_html_zoom(style, box->image_width + inset);
    if (box->image_height > 0)
        box->image_height = _ui_html_zoom(style, box->image_height + inset);
}

void tag_td(const markup_element* element, rt_style* style, rt_box** current)
{
    cell(element, style, current, 0);
}

void tag_th(const markup_element* element, rt_style* style, rt_box** current)
{
    cell(element, style, current, 2);
}

// ---- Head, style sheets and the body -------------------------------------------------------------------

void tag_head(const markup_element* element, rt_style* style, rt_box** current)
{
    rt_style inner = *style;
    // LINK, STYLE and META inside the head write their results into this copy.
    _ui_html_process_children(element, &inner, current);
    // Sorted once, after all sheets were read, and before the body matches its elements against
    // the rules.
    _ui_html_sort_rules(&inner);
    // Only the rules and the encoding leave the head; other changes made to the copy end here.
    style->rules = inner.rules;
    style->params.encoding = inner.params.encoding;
}

void tag_meta(const markup_element* element, rt_style* style, rt_box**)
{
    // The first character set found wins, and an encoding set from outside is not replaced.
    if (style->params.encoding != 0)
        return;
    // The pair that names the character set, then a CONTENT after it.
    for (int32_t i = 0; i < element->attribute_count; ++i) {
        const markup_attr& pair = element->attributes[i];
        const bool by_name = strcasecmp(pair.name, "NAME") == 0 && strcasecmp(pair.value, "CHARSET") == 0;
        const bool by_type = strcasecmp(pair.name, "HTTP-EQUIV") == 0 && strcasecmp(pair.value, "Content-Type") == 0;
        if (!by_name && !by_type)
            continue;
        // CONTENT is searched only after the attribute that names the purpose, so the order within
        // the element matters.
        for (int32_t j = i + 1; j < element->attribute_count; ++j) {
            if (strcasecmp(element->attributes[j].name, "CONTENT") != 0)
                continue;
            const char* content = element->attributes[j].value;
            // With NAME=CHARSET the whole CONTENT is the character set name; with a content type
            // it has to be picked out of the parts below.
            if (by_name) {
                style->params.encoding = _ui_html_charset_encoding(content);
                return;
            }
            const char* at = content;
            while (*at != '\0') {
                // Takes one part up to the next semicolon or the end. "text/html; charset=utf-8"
                // gives two parts, and the second yields UTF-8.
                const char* end = std::strchr(at, ';');
                if (end == nullptr)
                    end = at + std::strlen(at);
                const char* cursor = at;
                markup_attr part{};
                if (_markup_next_attr(style->pool, &cursor, end, 0, &part) == 0 &&
                    strcasecmp(part.name, "CHARSET") == 0) {
                    style->params.encoding = _ui_html_charset_encoding(part.value);
                    return;
                }
                // Moves by the end of the part and not by the parser's cursor, so a part that
                // cannot be parsed is skipped and the loop still advances.
                at = *end == ';' ? end + 1 : end;
            }
            // Only the first CONTENT is examined. If it names no character set, the encoding stays
            // 0 and a later META may set it.
            return;
        }
    }
}

void tag_link(const markup_element* element, rt_style* style, rt_box**)
{
    const char* rel = attr(element, "REL");
    const char* type = attr(element, "TYPE");
    const char* href = attr(element, "HREF");
    // All three attributes are required, and REL and TYPE must match in full apart from case. A
    // link without a TYPE is ignored.
    if (rel == nullptr || type == nullptr || href == nullptr || strcasecmp(rel, "stylesheet") != 0 ||
        strcasecmp(type, "text/css") != 0)
        return;
    char* path = _ui_html_file_path(style, href);
    if (path == nullptr)
        return;
    char* text = nullptr;
    int32_t length = 0;
    int32_t encoding = 0;
    // A sheet is read only from a regular file of a sensible size: a name a
    // document gives may reach a pipe or a device.
    if (dka_read_regular_file_path(path, "r", RT_STYLE_SHEET_MAX_BYTES, &text, &length, &encoding) == 0 &&
        text != nullptr)
        _ui_html_parse_rules(style->pool, text, style);
    // Both buffers belong to this handler and are released whether or not the sheet could be read.
    // The rules are parsed before that.
    freemem(text);
    freemem(path);
}

void tag_style(const markup_element* element, rt_style* style, rt_box**)
{
    const char* type = attr(element, "TYPE");
    // A STYLE element without a TYPE of text/css is ignored altogether.
    if (type == nullptr || strcasecmp(type, "text/css") != 0)
        return;
    for (int32_t i = 0; i < element->child_count; ++i) {
        // Each text child is parsed as a sheet of its own; children of other kinds, such as
        // comments, are passed over.
        if (element->children[i]->kind == MARKUP_TEXT)
            _ui_html_parse_rules(style->pool, element->children[i]->text, style);
    }
}

void tag_body(const markup_element* element, rt_style* style, rt_box** current)
{
    // Creates the document box when the caller supplies none. A body met inside any other kind of
    // box is ignored, content included.
    if (*current == nullptr) {
        *current = _ui_html_add_box(nullptr, RT_DOCUMENT);
        if (*current == nullptr)
            return;
    } else if ((*current)->kind != RT_DOCUMENT) {
        return;
    }
    rt_box* document = *current;
    rt_style inner = *style;
    document->image = 0;
    document->fixed_background = 0;
    // The default margin of 10 is set on all four sides first; the attributes below then replace
    // single ones.
    for (int32_t& margin : document->margins)
        margin = _ui_scale(10);
    (void)_ui_html_parse_color(attr(element, "BGCOLOR"), &inner.params.background_color);
    (void)_ui_html_parse_color(attr(element, "TEXT"), &inner.params.text_color);
    (void)_ui_html_parse_color(attr(element, "LINK"), &inner.params.link_color);
    if (const char* background = attr(element, "BACKGROUND"); background != nullptr && background[0] != '\0') {
        document->image = _ui_html_load_image(&inner, background);
        document->image_by_name = document->image != 0 ? 1 : 0;
    }
    if (const char* fixed = attr(element, "BGPROPERTIES"); fixed != nullptr && strcasecmp(fixed, "FIXED") == 0)
        document->fixed_background = 1;
    // The order must match the indexes of the box's margins: left, top, right, bottom.
    const char* const margins[] = {"LEFTMARGIN", "TOPMARGIN", "RIGHTMARGIN", "BOTTOMMARGIN"};
    for (int i = 0; i < 4; ++i) {
        if (const char* margin = attr(element, margins[i]); starts_with_digit(margin))
            document->margins[i] = leading_number(margin);
    }
    // Comes after BGCOLOR, TEXT and LINK, so style rules and STYLE declarations override those
    // attributes.
    _ui_html_apply_attributes(element, &inner);
    document->text_color = inner.params.text_color;
    // -1 means no background was given, and the box then keeps the colour it already has.
    if (inner.params.background_color != -1)
        document->background_color = inner.params.background_color;
    document->link_color = inner.params.link_color;
    inner.params.background_color = -1;
    inner.content = 0;
    rt_box* at = document;
    _ui_html_process_children(element, &inner, &at);
    // The document box may have been filled before, so an earlier zoomed copy is removed before
    // its handle is overwritten.
    if (document->zoomed_image != 0)
        (void)_ui_img_remove(document->zoomed_image);
    document->zoomed_image = zoomed_copy(document->image, style);
    // Runs after the attributes were read, so defaults and given margins are zoomed alike.
    for (int32_t& margin : document->margins)
        margin = _ui_html_zoom(style, margin);
    style->content = 0;
    style->block_break = 1;
}

// One row of the dispatch table. Names must be in upper case, since the lookup compares them
// exactly.
struct Tag {
    const char* name;
    rt_tag_handler* handler;
};

// Sorted by name.
const Tag s_tags[] = {
    {"A", tag_a},           {"B", tag_bold},          {"BIG", tag_big},         {"BLOCKQUOTE", tag_blockquote},
    {"BODY", tag_body},     {"BR", tag_br},           {"CENTER", tag_center},   {"CITE", tag_italic},
    {"CODE", tag_code},     {"DD", tag_dd},           {"DIV", tag_paragraph},   {"DL", tag_dl},
    {"DT", tag_dt},         {"EM", tag_italic},       {"FONT", tag_font},       {"H1", tag_h1},
    {"H2", tag_h2},         {"H3", tag_h3},           {"H4", tag_h4},           {"H5", tag_h5},
    {"H6", tag_h6},         {"HEAD", tag_head},       {"HR", tag_hr},           {"I", tag_italic},
    {"IMG", tag_img},       {"KBD", tag_kbd},         {"LI", tag_li},           {"LINK", tag_link},
    {"META", tag_meta},     {"NOBR", tag_nobr},       {"OL", tag_list},         {"OPTION", tag_ignored},
    {"P", tag_paragraph},   {"PRE", tag_pre},         {"S", tag_strike},        {"SAMP", tag_code},
    {"SCRIPT", tag_ignored}, {"SELECT", tag_ignored}, {"SMALL", tag_small},     {"SPAN", tag_span},
    {"STRIKE", tag_strike}, {"STRONG", tag_bold},     {"STYLE", tag_style},     {"SUB", tag_sub},
    {"SUP", tag_sup},       {"TABLE", tag_table},     {"TD", tag_td},           {"TH", tag_th},
    {"TITLE", tag_ignored}, {"TR", tag_tr},           {"TT", tag_kbd},          {"U", tag_underline},
    {"UL", tag_list},       {"VAR", tag_italic},
};
// Catches a row lost or added by accident. It does not check the order, so a new row must be put
// in its sorted place by hand and the count raised.
static_assert(std::size(s_tags) == 54);

// Several names may share one encoding number, one row for each alias.
struct Charset {
    const char* name;
    int32_t encoding;
};

// Searched from the front without regard to case, so the order carries no meaning and one spelling
// covers all its case variants.
const Charset s_charsets[] = {
    {"UTF-8", 1}, {"UTF_8", 1}, {"UTF8", 1}, {"unicode", 2}, {"utf-16", 2}, {"unicodeFFFE", 3},
    {"cp819", 11}, {"csISO", 11}, {"ibm819", 11}, {"ISO-8859-1", 11}, {"iso-ir-100", 11}, {"iso_8859-1", 11},
    {"iso_8859-1:1987", 11}, {"iso8859-1", 11}, {"l1", 11}, {"Latin1", 11}, {"ISO-8859-2", 12},
    {"ISO-8859-3", 13}, {"iso-ir-109", 13}, {"ISO_8859-3", 13}, {"ISO_8859-3:1988", 13}, {"l3", 13},
    {"Latin3", 13}, {"csISOLatin4", 14}, {"ISO-8859-4", 14}, {"iso-ir-110", 14}, {"ISO_8859-4", 14},
    {"ISO_8859-4:1988", 14}, {"l4", 14}, {"Latin4", 14}, {"csISOLatin5", 15}, {"csISOLatinCyrillic", 15},
    {"cyrillic", 15}, {"ISO-8859-5", 15}, {"iso-ir-144", 15}, {"ISO_8859-5", 15}, {"ISO_8859-5:1988", 15},
    {"arabic", 16}, {"csISOLatinArabic", 16}, {"ECMA-114", 16}, {"ISO-8859-6", 16}, {"iso-ir-127", 16},
    {"ISO_8859-6", 16}, {"ISO_8859-6:1987", 16}, {"csISOLatinGreek", 17}, {"ECMA-118", 17}, {"ELOT_928", 17},
    {"greek", 17}, {"greek8", 17}, {"ISO-8859-7", 17}, {"iso-ir-126", 17}, {"ISO_8859-7", 17},
    {"ISO_8859-7:1987", 17}, {"csISOLatinHebrew", 18}, {"hebrew", 18}, {"ISO-8859-8", 18}, {"iso-ir-138", 18},
    {"ISO_8859-8", 18}, {"ISO_8859-8:1988", 18}, {"visual", 18}, {"windows-1255", 18}, {"ISO-8859-9", 19},
    {"iso-ir-148", 19}, {"ISO_8859-9", 19}, {"ISO_8859-9:1989", 19}, {"l5", 19}, {"Latin5", 19},
    {"ISO-8859-15", 25}, {"ISO_8859-15", 25}, {"l9", 25}, {"Latin9", 25}, {"DOS-874", 30}, {"ISO-8859-11", 30},
    {"TIS-620", 30}, {"windows-874", 30}, {"windows-1250", 35}, {"x-cp1250", 35}, {"windows-1251", 36},
    {"x-cp1251", 36}, {"windows-1253", 38}, {"windows-1254", 39}, {"ANSI_X3.4-1968", 37}, {"ANSI_X3.4-1986", 37},
    {"ascii", 37}, {"cp367", 37}, {"csASCII", 37}, {"IBM367", 37}, {"iso-ir-6", 37}, {"ISO_646.irv:1991", 37},
    {"ISO646-US", 37}, {"us", 37}, {"us-ascii", 37}, {"windows-1252", 37}, {"x-ansi", 37}, {"chinese", 45},
    {"CN-GB", 45}, {"csGB2312", 45}, {"csGB231280", 45}, {"csISO58GB231280", 45}, {"GB2312", 45},
    {"GB2312-80", 45}, {"GB231280", 45}, {"GB_2312-80", 45}, {"iso-ir-58", 45}, {"Big5", 46}, {"cn-big5", 46},
    {"csbig5", 46}, {"x-x-big5", 46}, {"GBK", 51}, {"csShiftJIS", 47}, {"csWindows31J", 47}, {"ms_Kanji", 47},
    {"Shift-JIS", 47}, {"Shift_JIS", 47}, {"SJIS", 47}, {"x-ms-cp932", 47}, {"x-sjis", 47},
    {"csEUCPkdFmtJapanese", 50}, {"EUC-JP", 50}, {"Extended_UNIX_Code_Packed_Format_for_Japanese", 50},
    {"x-euc", 50}, {"x-euc-jp", 50}, {"csEUCKR", 48}, {"csKSC56011987", 48}, {"EUC-KR", 48}, {"iso-ir-149", 48},
    {"korean", 48}, {"ks_c_5601", 48}, {"ks_c_5601-1989", 48}, {"ks_c_5601_1987", 48}, {"KSC_5601", 48},
    {"KSC5601", 48}, {"csKOI8R", 55}, {"koi", 55}, {"KOI8-R", 55}, {"koi8", 55}, {"koi8r", 55},
};

} // namespace

// Returns a usable encoding for any input: "latin1" gives 11, while an unknown name or null gives
// the Windows-1252 value. A caller cannot tell that fallback from a real match.
int32_t _ui_html_charset_encoding(const char* name)
{
    for (const Charset& c : s_charsets) {
        if (name != nullptr && strcasecmp(c.name, name) == 0)
            return c.encoding;
    }
    return ENCODING_WINDOWS_1252;
}

// Turns a FONT SIZE into an index from 0 to 14, given the current one. A null or unreadable value
// such as "large" returns the index unchanged.
int32_t _ui_html_parse_font_size(const char* value, int32_t index)
{
    if (value == nullptr)
        return index;
    // A sign makes the size relative and is limited only on the side it moves to: at index 5, "+2"
    // gives 7, "+20" gives 14 and "-9" gives 0.
    if (value[0] == '+' && starts_with_digit(value + 1))
        return std::min(14, index + leading_number(value + 1));
    if (value[0] == '-' && starts_with_digit(value + 1))
        return std::max(0, index - leading_number(value + 1));
    // A plain number is absolute: "3" gives 7, and "20" would give 24 and is held at 14.
    if (starts_with_digit(value))
        return std::clamp(leading_number(value) + 4, 0, 14);
    return index;
}

// Does not return null: an unknown name gets tag_span. The name must be in upper case and not
// null; "h1" in lower case would be treated as unknown.
rt_tag_handler* _ui_html_tag_handler(const char* name)
{
    const Tag* end = s_tags + std::size(s_tags);
    // A binary search, which works only while the table is sorted in strcmp order.
    const Tag* found = std::lower_bound(s_tags, end, name, [](const Tag& tag, const char* key) {
        return std::strcmp(tag.name, key) < 0;
    });
    // The search gives the first name not less than the key, which may be a different one, so
    // equality has to be checked.
    if (found != end && std::strcmp(found->name, name) == 0)
        return found->handler;
    return tag_span;
}

// Collects the attributes first, then applies the style sheet rules and last the element's own
// declarations, so inline STYLE overrides the sheets whatever the order of the attributes.
void _ui_html_apply_attributes(const markup_element* element, rt_style* style)
{
    const char* id = nullptr;
    const char* class_list = nullptr;
    const char* declarations = nullptr;
    for (int32_t i = 0; i < element->attribute_count; ++i) {
        const markup_attr& pair = element->attributes[i];
        // An empty value counts as absent, so an empty TITLE or ID leaves the inherited one in
        // place.
        if (pair.value[0] == '\0')
            continue;
        // The style keeps pointers to the attribute values, not copies, so the markup has to
        // outlive the styles that hold them.
        if (strcasecmp(pair.name, "ID") == 0)
            id = style->id = pair.value;
        else if (strcasecmp(pair.name, "CLASS") == 0)
            class_list = pair.value;
        else if (strcasecmp(pair.name, "STYLE") == 0)
            declarations = pair.value;
        else if (strcasecmp(pair.name, "TITLE") == 0)
            style->title = pair.value;
        else if (strcasecmp(pair.name, "ONMOUSEMOVE") == 0)
            style->onmousemove = pair.value;
        else if (strcasecmp(pair.name, "ONCLICK") == 0)
            style->onclick = pair.value;
        else if (strcasecmp(pair.name, "ONCONTEXTMENU") == 0)
            style->oncontextmenu = pair.value;
    }
    // Without rules the name need not be converted. With rules, it is matched in upper case
    // whatever the document wrote.
    if (rt_pool_count(style->rules) > 0) {
        char tag[64];
        size_t n = 0;
        // Stops one short of the buffer to leave room for the terminator, so names are cut at 63
        // characters.
        for (; element->text[n] != '\0' && n + 1 < sizeof tag; ++n)
            tag[n] = static_cast<char>(element->text[n] >= 'a' && element->text[n] <= 'z' ? element->text[n] - 32
                                                                                        : element->text[n]);
        tag[n] = '\0';
        _ui_html_match_rules(style->pool, tag, id, class_list, style);
    }
    if (declarations != nullptr)
        _ui_html_apply_declarations(style->pool, declarations, style);
}

// Joins a name from the document to the base directory. The caller owns the result and releases it
// with freemem; null means the allocation failed.
char* _ui_html_file_path(const rt_style* style, const char* name)
{
    const char* folder = style->params.base_directory;
    // A name starting with a slash is used as it stands, and the base directory is then left out.
    const bool absolute = name[0] == '/';
    const size_t folder_length = folder != nullptr && !absolute ? std::strlen(folder) : 0;
    const size_t name_length = std::strlen(name);
    // The two extra bytes are for the slash and the terminator. "/docs" and "a.png" need 5 + 5 + 2
    // = 12 bytes for "/docs/a.png" and its end.
    auto* path = static_cast<char*>(getmem(folder_length + name_length + 2));
    if (path == nullptr)
        return nullptr;
    size_t at = 0;
    if (folder_length > 0) {
        std::memcpy(path, folder, folder_length);
        at = folder_length;
        // A directory that already ends in a slash gets no second one; one byte then stays unused.
        if (path[at - 1] != '/')
            path[at++] = '/';
    }
    // The extra byte copied is the name's terminator, which ends the whole path.
    std::memcpy(path + at, name, name_length + 1);
    return path;
}

db_handle _ui_html_load_image(const rt_style* style, const char* name)
{
    char* path = _ui_html_file_path(style, name);
    if (path == nullptr)
        return 0;
    (void)_ui_image_load(path, style->params.image_flags);
    // The result of the load is ignored; whether the image exists is decided by looking the path
    // up in the image database.
    const db_handle image = _ui_image_db_find(path);
    freemem(path);
    // The database's error value becomes 0, the value callers test for no image.
    return image != DB_HANDLE_ERROR ? image : 0;
}
