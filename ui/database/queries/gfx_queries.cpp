// The table of graphics queries with its defaults.
#include "ui/database/queries/gfx_queries.h"

#include "ui/database/queries/ui_query_table.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Stands in for html_document_free until an engine fills the slot. The default html_parse answers
// null, so there is no document to release; clearing the caller's variable is the whole job, and
// the image flag is left unnamed because nothing uses it.
void html_document_forget(void** document, int32_t)
{
    // The test is on the address of the caller's variable, not on the document in it; a variable
    // that already holds null is simply set to null again.
    if (document != nullptr)
        *document = nullptr;
}

// This record is the starting value of s_queries, the source of fallbacks on install and the
// reference for the is-default test, so it stays const. A new slot in ui_gfx_queries needs a line
// here at the same place in the order: an omitted member would be a null pointer, and the
// forwarders below call their slots without a null test. Choose the answer that callers read as
// failure or "nothing there", such as -1 for color_get_rgb but 0 for color_is_modified.
const ui_gfx_queries s_defaults = {
    .size = sizeof(ui_gfx_queries),
    .text_encode_pointer = ui_query_answer<GfxEncodePointerFn, nullptr>::call,
    .text_decode_pointer = ui_query_answer<GfxDecodePointerFn, 0>::call,
    .text_scratch_buffer = ui_query_answer<GfxScratchFn, nullptr>::call,
    .text_scratch_wbuffer = ui_query_answer<GfxWideScratchFn, nullptr>::call,
    .text_to_narrow_scratch = ui_query_answer<GfxNarrowScratchFn, nullptr>::call,
    .font_get_component_info = ui_query_answer<GfxFontInfoFn, -1>::call,
    .font_attrs_changed = ui_query_answer<GfxComponentFn, -1>::call,
    .font_class_changed = ui_query_answer<GfxComponentFn, -1>::call,
    .label_get_parts = ui_query_answer<GfxLabelPartsFn, -1>::call,
    .color_init = ui_query_default<-1>{},
    .font_init = ui_query_default<-1>{},
    .font_close = ui_query_default<-1>{},
    .font_get_role_table = ui_query_default<nullptr>{},
    .text_of_message = ui_query_default<nullptr>{},
    .context_native = ui_query_default<nullptr>{},
    .html_is_html_text = ui_query_default<0>{},
    .html_parse = ui_query_default<nullptr>{},
    .html_layout = ui_query_default<>{},
    .html_get_extent = ui_query_default<>{},
    .html_draw = ui_query_default<-1>{},
    .html_document_free = html_document_forget,
    .html_text_runs = ui_query_default<-1>{},
    .color_refresh_all = ui_query_default<0>{},
    .context_new = ui_query_default<nullptr>{},
    .context_delete = ui_query_default<>{},
    .close = ui_query_default<-1>{},
    .get_bounds = ui_query_default<-1>{},
    .pen_create = ui_query_default<0>{},
    .pen_delete = ui_query_default<-1>{},
    .draw_polyline = ui_query_default<-1>{},
    .set_fg_color = ui_query_default<-1>{},
    .get_native_fg_color = ui_query_default<0>{},
    .set_native_fg_color = ui_query_default<-1>{},
    .fill_rect = ui_query_default<-1>{},
    .fill_region = ui_query_default<-1>{},
    .region_create_rect = ui_query_default<nullptr>{},
    .region_combine = ui_query_default<-1>{},
    .region_combine_rect = ui_query_default<-1>{},
    .region_delete = ui_query_default<-1>{},
    .clip_region = ui_query_default<nullptr>{},
    .rtext_symbols_to_markup = ui_query_default<-1>{},
    .rtext_markup_to_symbols = ui_query_default<-1>{},
    .color_to_native = ui_query_default<-1>{},
    .font_role_native = ui_query_default<nullptr>{},
    .open_offscreen = ui_query_default<-1>{},
    .detach_bitmap = ui_query_default<nullptr>{},
    .bitmap_delete = ui_query_default<-1>{},
    .context_depth = ui_query_default<0>{},
    .color_set_user = ui_query_default<-1>{},
    .color_get_rgb = ui_query_default<-1>{},
    .color_set_alias = ui_query_default<-1>{},
    .color_reset = ui_query_default<-1>{},
    .color_is_modified = ui_query_default<0>{},
    .color_get_scheme_colors = ui_query_default<-1>{},
    .color_add_scheme = ui_query_default<-1>{},
    .color_delete_scheme = ui_query_default<-1>{},
    .color_scheme_flags = ui_query_default<0>{},
    .color_parse_scheme = ui_query_default<-1>{},
    .color_write_scheme = ui_query_default<-1>{},
    .set_temp_color_scheme = ui_query_default<-1>{},
    .color_set_scheme = ui_query_default<-1>{},
    .color_get_scheme_name = ui_query_default<-1>{},
    .color_list_schemes = ui_query_default<0>{},
    .font_list_families = ui_query_default<-1>{},
    .font_list_styles = ui_query_default<-1>{},
    .font_list_sizes = ui_query_default<-1>{},
    .font_add_fallback = ui_query_default<-1>{},
    .font_remove_fallback = ui_query_default<-1>{},
    .font_add_private_file = ui_query_default<-1>{},
    .font_add_private = ui_query_default<-1>{},
};

// The table in force, which the forwarders below call through. It starts as a full copy of the
// defaults, so a call made before the graphics layer starts still reaches a function. It must stay
// below s_defaults, from which it is copied.
ui_gfx_queries s_queries = s_defaults;

// The handles a reference text was made of in this process, sorted. A text
// that merely reads like a reference (say a message key of hexadecimal
// letters in a resource file) carries no handle from here and is never
// taken for one.
int32_t* s_issued = nullptr; // xar

// The index of message in s_issued, or where it belongs (found false).
int32_t issued_position(int32_t message, bool* found)
{
    // A lower-bound search over the half-open range from low to high: entries before low are
    // smaller than message, entries from high on are not.
    int32_t low = 0;
    // Lookups can come before the first insert, while s_issued is still null; the search then
    // relies on xar_count giving 0, which skips the loop and keeps the final test from reading an
    // element.
    int32_t high = xar_count(&s_issued);
    // With 4, 9, 15 stored and message 10: middle 1 holds 9, so low becomes 2; middle 2 holds 15,
    // so high becomes 2 and the loop ends. Position 2 is not a match, and inserting there puts 10
    // before 15. For message 9 the loop ends at position 1, which matches.
    while (low < high) {
        // Adding half the distance avoids overflow in low + high. Rounding down keeps middle below
        // high, so setting high to middle still shrinks the range and the loop ends.
        const int32_t middle = low + (high - low) / 2;
        if (s_issued[middle] < message)
            low = middle + 1;
        else
            high = middle;
    }
    *found = low < xar_count(&s_issued) && s_issued[low] == message;
    // The position equals the count when message is larger than all stored handles. That is valid
    // for an insert but not as an index, so look at found before reading the element.
    return low;
}

// Keeps s_issued sorted and free of duplicates, which the binary search depends on. Nothing here
// removes a handle, so one that was recorded once counts as issued from then on.
void remember_issued(int32_t message)
{
    bool found = false;
    // The position stays right for the insert below because nothing changes the elements in
    // between; on an empty array it is 0.
    const int32_t position = issued_position(message, &found);
    if (found)
        return;
    // The array is made on first use. If that fails, s_issued stays null, this handle goes
    // unrecorded and the next new handle tries again.
    if (s_issued == nullptr)
        s_issued = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 64));
    // A separate test rather than an else, since the allocation above may have left null. A failed
    // insert is not reported: the reference text is still returned to the caller, but
    // _ui_text_pointer_issued will answer 0 for its handle.
    if (s_issued != nullptr)
        (void)xar_insert(&s_issued, position, 1, &message);
}

} // namespace

// The defaults go along with the live table so that slots missing from the given record can fall
// back to them. A subsystem that fills a few slots should therefore start from
// _ui_gfx_get_queries, change its own and install the result. The issued handles are kept apart
// and survive an install.
void _ui_gfx_set_queries(const ui_gfx_queries* table)
{
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

// The offset is what offsetof gives, for example offsetof(ui_gfx_queries, html_parse).
int _ui_gfx_query_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_queries, s_defaults, at);
}

// The caller gets a copy, so later installs do not show in it and changes to it have no effect
// until it is installed. The pointer must not be null.
void _ui_gfx_get_queries(ui_gfx_queries* table)
{
    *table = s_queries;
}

// Goes through the installed encoder first and records the handle afterwards. This is the one
// place that records, so calling the slot directly from a copied table would make a text whose
// handle is not known as issued.
const char16_t* _ui_text_encode_pointer(int32_t message)
{
    const char16_t* text = s_queries.text_encode_pointer(message);
    // A null text means no reference was made, as with the default. Handle 0 is left out because
    // the decoder uses 0 for "no reference".
    if (text != nullptr && message != 0)
        remember_issued(message);
    return text;
}

// A pure lookup by handle that does not involve the installed table. Handle 0 gives 0, since it is
// never recorded.
int _ui_text_pointer_issued(int32_t message)
{
    // Only the match matters here, so the position is dropped.
    bool found = false;
    (void)issued_position(message, &found);
    return found ? 1 : 0;
}

// Does not consult the issued handles: a nonzero answer says that the text reads as a reference,
// not that this process made it. For outside input, pass the result on to _ui_text_pointer_issued.
int32_t _ui_text_decode_pointer(const char16_t* text)
{
    return s_queries.text_decode_pointer(text);
}

// Null until the slot is filled. The narrow scratch is shared with _ui_text_to_narrow_scratch, so
// do not expect its contents to survive a call to either.
char* _ui_text_scratch_buffer(int32_t size)
{
    return s_queries.text_scratch_buffer(size);
}

// The size counts characters, not bytes as in the narrow variant: 100 asks for room for 100
// char16_t.
char16_t* _ui_text_scratch_wbuffer(int32_t size)
{
    return s_queries.text_scratch_wbuffer(size);
}

char* _ui_text_to_narrow_scratch(const char16_t* text)
{
    return s_queries.text_to_narrow_scratch(text);
}

// Read the three outputs only after an answer of 0.
int _ui_font_get_component_info(db_handle component, const char** family, int32_t* style, int32_t* size)
{
    return s_queries.font_get_component_info(component, family, style, size);
}

int _ui_font_attrs_changed(db_handle component)
{
    return s_queries.font_attrs_changed(component);
}

int _ui_font_class_changed(db_handle component)
{
    return s_queries.font_class_changed(component);
}

// A caller that ignores the answer must set the three outputs beforehand, because the default
// leaves them untouched.
int _ui_label_get_parts(int32_t alignment, int32_t flags, int* image, int* text, int* accelerator)
{
    return s_queries.label_get_parts(alignment, flags, image, text, accelerator);
}

// ---- The kernel's slots ----

int _ui_krn_color_init()
{
    return s_queries.color_init();
}

int _ui_krn_font_init()
{
    return s_queries.font_init();
}

int _ui_krn_font_close()
{
    return s_queries.font_close();
}

const ui_font_role_entry* _ui_krn_font_get_role_table()
{
    return s_queries.font_get_role_table();
}

const char16_t* _ui_krn_text_of_message(int32_t message)
{
    return s_queries.text_of_message(message);
}

void* _ui_krn_gfx_native(const ui_gfx* gfx)
{
    return s_queries.context_native(gfx);
}

int _ui_krn_rtext_symbols_to_markup(db_handle component, const char16_t* text, char16_t** markup)
{
    return s_queries.rtext_symbols_to_markup(component, text, markup);
}

int _ui_krn_rtext_markup_to_symbols(db_handle component, const char16_t* markup, char16_t** text)
{
    return s_queries.rtext_markup_to_symbols(component, markup, text);
}

int _ui_gfx_html_is_html_text(const char16_t** text)
{
    return s_queries.html_is_html_text(text);
}

// The text is untyped because params->encoding says how to read it, for example 1 for UTF-8 or 2
// for wide characters.
void* _ui_gfx_html_parse(const void* text, const ui_html_params* params)
{
    return s_queries.html_parse(text, params);
}

void _ui_gfx_html_layout(void* document, int32_t width)
{
    s_queries.html_layout(document, width);
}

void _ui_gfx_html_get_extent(void* document, ui_rect* rectangle)
{
    s_queries.html_get_extent(document, rectangle);
}

int _ui_gfx_html_draw(ui_gfx* gfx, void* document, const ui_rect* clip, const ui_point* origin,
                      int32_t selection_start, int32_t selection_end)
{
    return s_queries.html_draw(gfx, document, clip, origin, selection_start, selection_end);
}

// The call reaches the engine installed now, not the one that made the document, so free documents
// before replacing the table. The same holds for pens, regions and contexts.
void _ui_gfx_html_document_free(void** document, int32_t remove_images)
{
    s_queries.html_document_free(document, remove_images);
}

int _ui_gfx_html_text_runs(const char16_t* text, char16_t** characters, ui_rtext_run** runs, int32_t** lengths,
                           int32_t** serials)
{
    return s_queries.html_text_runs(text, characters, runs, lengths, serials);
}

int _ui_krn_color_refresh_all()
{
    return s_queries.color_refresh_all();
}

ui_gfx* _ui_krn_gfx_new()
{
    return s_queries.context_new();
}

void _ui_krn_gfx_delete(ui_gfx* gfx)
{
    s_queries.context_delete(gfx);
}

int _ui_krn_gfx_close(ui_gfx* gfx)
{
    return s_queries.close(gfx);
}

int _ui_krn_gfx_get_bounds(ui_gfx* gfx, ui_rect* out)
{
    return s_queries.get_bounds(gfx, out);
}

// Pens are integers, so failure is 0 here rather than -1 or null.
uintptr_t _ui_krn_gfx_pen_create(ui_gfx* gfx, int32_t color, int32_t style, int32_t width)
{
    return s_queries.pen_create(gfx, color, style, width);
}

int _ui_krn_gfx_pen_delete(uintptr_t* pen)
{
    return s_queries.pen_delete(pen);
}

int _ui_krn_gfx_draw_polyline(ui_gfx* gfx, uintptr_t pen, const ui_point* points, int32_t count)
{
    return s_queries.draw_polyline(gfx, pen, points, count);
}

int _ui_krn_gfx_set_fg_color(ui_gfx* gfx, int32_t color)
{
    return s_queries.set_fg_color(gfx, color);
}

int32_t _ui_krn_gfx_get_native_fg_color(ui_gfx* gfx)
{
    return s_queries.get_native_fg_color(gfx);
}

int _ui_krn_gfx_set_native_fg_color(ui_gfx* gfx, int32_t native)
{
    return s_queries.set_native_fg_color(gfx, native);
}

int _ui_krn_gfx_fill_rect(ui_gfx* gfx, uintptr_t brush, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return s_queries.fill_rect(gfx, brush, x, y, width, height);
}

int _ui_krn_gfx_fill_region(ui_gfx* gfx, uintptr_t brush, void* region)
{
    return s_queries.fill_region(gfx, brush, region);
}

void* _ui_krn_gfx_region_create_rect(const ui_rect* rect)
{
    return s_queries.region_create_rect(rect);
}

int _ui_krn_gfx_region_combine(void** destination, void* a, void* b, int32_t mode)
{
    return s_queries.region_combine(destination, a, b, mode);
}

int _ui_krn_gfx_region_combine_rect(void** region, const ui_rect* rect, int32_t mode)
{
    return s_queries.region_combine_rect(region, rect, mode);
}

int _ui_krn_gfx_region_delete(void** region)
{
    return s_queries.region_delete(region);
}

void* _ui_krn_gfx_clip_region(const ui_gfx* gfx)
{
    return s_queries.clip_region(gfx);
}

// The default answer is -1, unlike the 0 of _ui_krn_gfx_get_native_fg_color, so the two have no
// common failure value.
int32_t _ui_krn_color_to_native(int32_t color)
{
    return s_queries.color_to_native(color);
}

void* _ui_krn_font_role_native(int32_t role)
{
    return s_queries.font_role_native(role);
}

int _ui_krn_gfx_open_offscreen(ui_gfx* gfx, int32_t width, int32_t height, ui_gfx* out)
{
    return s_queries.open_offscreen(gfx, width, height, out);
}

// Ownership passes to the caller, who ends it with _ui_krn_gfx_bitmap_delete.
void* _ui_krn_gfx_detach_bitmap(ui_gfx* gfx)
{
    return s_queries.detach_bitmap(gfx);
}

int _ui_krn_gfx_bitmap_delete(void** bitmap)
{
    return s_queries.bitmap_delete(bitmap);
}

int32_t _ui_krn_gfx_context_depth(const ui_gfx* gfx)
{
    return s_queries.context_depth(gfx);
}

// The index is passed on unchecked; rejecting one outside the user range is up to the installed
// function.
int _ui_krn_color_set_user(int32_t index, uint32_t rgb)
{
    return s_queries.color_set_user(index, rgb);
}

int _ui_krn_color_get_rgb(int32_t index, uint32_t* rgb)
{
    return s_queries.color_get_rgb(index, rgb);
}

int _ui_krn_color_set_alias(int32_t index, int32_t target)
{
    return s_queries.color_set_alias(index, target);
}

int _ui_krn_color_reset(int32_t index)
{
    return s_queries.color_reset(index);
}

int _ui_krn_color_is_modified(int32_t index)
{
    return s_queries.color_is_modified(index);
}

int _ui_krn_color_get_scheme_colors(ui_color_scheme* scheme)
{
    return s_queries.color_get_scheme_colors(scheme);
}

int _ui_krn_color_add_scheme_record(const ui_color_scheme* scheme)
{
    return s_queries.color_add_scheme(scheme);
}

int _ui_krn_color_delete_scheme_named(const char* name)
{
    return s_queries.color_delete_scheme(name);
}

// The answer is a set of flags, not a status, so the default 0 reads as "no flags".
int32_t _ui_krn_color_scheme_flags(const char* name)
{
    return s_queries.color_scheme_flags(name);
}

int _ui_krn_color_parse_scheme(const char** text, ui_color_scheme* scheme)
{
    return s_queries.color_parse_scheme(text, scheme);
}

int _ui_krn_color_write_scheme(const ui_color_scheme* scheme, char** text)
{
    return s_queries.color_write_scheme(scheme, text);
}

int _ui_krn_gfx_set_temp_color_scheme(const char* name, int on)
{
    return s_queries.set_temp_color_scheme(name, on);
}

int _ui_krn_color_set_scheme(const char* name)
{
    return s_queries.color_set_scheme(name);
}

int _ui_krn_color_get_scheme_name(const char** name)
{
    return s_queries.color_get_scheme_name(name);
}

// The count is the return value, and the default 0 lets a loop over the names run zero times. The
// font lists below return a status instead and hand the count out through a pointer, so test their
// answer first.
int32_t _ui_krn_color_list_schemes(const char*** names)
{
    return s_queries.color_list_schemes(names);
}

// The first argument is still forwarded, despite its name, to keep the slot's signature.
int _ui_krn_font_list_families(int32_t ignored, double size, int32_t* count, char*** names)
{
    return s_queries.font_list_families(ignored, size, count, names);
}

int _ui_krn_font_list_styles(const char* family, double ignored, int32_t* count, int32_t** styles)
{
    return s_queries.font_list_styles(family, ignored, count, styles);
}

int _ui_krn_font_list_sizes(const char* family, int32_t style, int32_t* count, double** sizes)
{
    return s_queries.font_list_sizes(family, style, count, sizes);
}

int _ui_krn_font_add_fallback(const char* name)
{
    return s_queries.font_add_fallback(name);
}

int _ui_krn_font_remove_fallback(const char* name)
{
    return s_queries.font_remove_fallback(name);
}

int _ui_krn_font_add_private_file(const char* name)
{
    return s_queries.font_add_private_file(name);
}

// The image is neither copied nor checked here; the installed function receives the caller's own
// pointer and size.
int _ui_krn_font_add_private(const char* name, const void* image, int32_t size)
{
    return s_queries.font_add_private(name, image, size);
}
