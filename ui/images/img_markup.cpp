// The table of the rich text engine's markup parser with its defaults.
#include "ui/images/img_markup.h"

#include "ui/database/queries/ui_query_table.h"

namespace {

// Clears the pointer but frees nothing.
void default_free(void** tree)
{
    if (tree != nullptr)
        *tree = nullptr;
}

const ui_img_markup_services s_default_markup = {
    .size = sizeof(ui_img_markup_services),
    .markup_parse = ui_query_answer<ImgMarkupParseFn, nullptr>::call,
    .markup_find = ui_query_answer<ImgMarkupFindFn, nullptr>::call,
    .markup_free = default_free,
};

// Starts as a copy of the defaults, so the wrappers below call through the slots without testing
// for null.
ui_img_markup_services s_markup_services = s_default_markup;

} // namespace

void _ui_img_set_markup_services(const ui_img_markup_services* table)
{
    ui_query_table_install_sized(s_markup_services, s_default_markup, table);
}

int _ui_img_markup_services_slot_is_default(size_t at)
{
    return ui_query_table_slot_is_default(s_markup_services, s_default_markup, at);
}

// Both the parser and the finder must have been replaced; the slot that frees a tree is not
// considered.
int _ui_img_markup_available()
{
    return s_markup_services.markup_parse != s_default_markup.markup_parse && s_markup_services.markup_find != s_default_markup.markup_find;
}

void* _ui_img_markup_parse(const char* text, int32_t length)
{
    return s_markup_services.markup_parse(nullptr, text, length);
}

void* _ui_img_markup_find(void* tree, const char* tag)
{
    // The null attribute and value leave the tag as the only condition.
    return s_markup_services.markup_find(tree, tag, nullptr, nullptr);
}

void _ui_img_markup_free(void** tree)
{
    s_markup_services.markup_free(tree);
}
