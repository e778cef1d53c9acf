// The rich text engine's start: its slots in the lower subsystems' tables.
#include "ui/richtext/rt_start.h"

#include "ui/images/img_markup.h"
#include "ui/richtext/rt_markup.h"

namespace {

void* markup_parse(void* pool, const char* text, int32_t length)
{
    return _markup_parse(static_cast<memmgr_area*>(pool), text, length);
}

void* markup_find(void* tree, const char* tag, const char* attribute, const char* value)
{
    return _markup_find(static_cast<markup_element*>(tree), tag, attribute, value);
}

void markup_free(void** tree)
{
    auto* element = static_cast<markup_element*>(*tree);
    _markup_free(&element);
    *tree = nullptr;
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
}
