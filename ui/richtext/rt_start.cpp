// The rich text engine's start: its slots in the lower subsystems' tables.
#include "ui/richtext/rt_start.h"

#include "ui/database/queries/gfx_queries.h"
#include "ui/images/img_markup.h"
#include "ui/richtext/rt_html.h"
#include "ui/richtext/rt_markup.h"

namespace {

// The service tables pass trees and areas as untyped handles, and these wrappers restore the
// types. A null pool parses onto the heap.
void* markup_parse(void* pool, const char* text, int32_t length)
{
    return _markup_parse(static_cast<memmgr_area*>(pool), text, length);
}

void* markup_find(void* tree, const char* tag, const char* attribute, const char* value)
{
    return _markup_find(static_cast<markup_element*>(tree), tag, attribute, value);
}

// The typed local is needed because a void** cannot be passed as a markup_element**. The caller's
// handle is therefore cleared here, as the call clears only the local.
void markup_free(void** tree)
{
    auto* element = static_cast<markup_element*>(*tree);
    _markup_free(&element);
    *tree = nullptr;
}

// The box returned here is the document handle that the layout, extent, draw and free wrappers
// cast back, so they accept no other kind of pointer.
void* html_parse(const void* text, const ui_html_params* params)
{
    return _ui_html_parse(text, params);
}

void html_layout(void* document, int32_t width)
{
    _ui_html_layout(static_cast<rt_box*>(document), width);
}

void html_get_extent(void* document, ui_rect* rectangle)
{
    _ui_html_get_extent(static_cast<rt_box*>(document), rectangle);
}

int html_draw(ui_gfx* gfx, void* document, const ui_rect* clip, const ui_point* origin, int32_t selection_start,
              int32_t selection_end)
{
    return _ui_html_draw(gfx, static_cast<rt_box*>(document), clip, origin, selection_start, selection_end);
}

// Works through a typed local as markup_free does, and clears the caller's handle itself.
void html_document_free(void** document, int32_t remove_images)
{
    auto* box = static_cast<rt_box*>(*document);
    _ui_html_document_free(&box, remove_images);
    *document = nullptr;
}

} // namespace

void _ui_richtext_start()
{
    const ui_img_markup_services markup = {
        .size = sizeof(ui_img_markup_services),
        .markup_parse = markup_parse,
        .markup_find = markup_find,
        .markup_free = markup_free,
    };
    _ui_img_set_markup_services(&markup);
    // Only the engine's slots change; the graphics layer's own stay.
    ui_gfx_queries queries{};
    // The current table must be read first: the slots not assigned below would otherwise be
    // written back as the zeros of the initializer.
    _ui_gfx_get_queries(&queries);
    queries.html_is_html_text = _ui_html_is_html_text;
    queries.html_parse = html_parse;
    queries.html_layout = html_layout;
    queries.html_get_extent = html_get_extent;
    queries.html_draw = html_draw;
    queries.html_document_free = html_document_free;
    queries.html_text_runs = _ui_html_text_runs;
    _ui_gfx_set_queries(&queries);
}
