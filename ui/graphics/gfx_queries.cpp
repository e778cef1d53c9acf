// The table of graphics queries with its defaults.
#include "ui/graphics/gfx_queries.h"

#include "ui/kernel/ui_query_table.h"

namespace {

// Keeps one shared record of function pointers through which other layers reach graphics, font and
// text code without calling it by name. The record starts as a copy of the defaults,
// _ui_gfx_set_queries replaces its contents, and each forwarding function passes its arguments to
// one slot and returns the answer unchanged. The forwarders do not test a slot before calling it,
// so a new forwarder also needs an entry in the defaults. The record is plain static state without
// a lock.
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
};

// Defined after s_defaults so that the copy is made from an initialised record; a query made
// before an installation then reaches a default answer instead of a null pointer.
ui_gfx_queries s_queries = s_defaults;

} // namespace

void _ui_gfx_set_queries(const ui_gfx_queries* table)
{
    // The defaults are handed over as well, because slots that the given table leaves null or is
    // too short to hold need something to fall back to.
    ui_query_table_install_sized(s_queries, s_defaults, table);
}

const char16_t* _ui_text_encode_pointer(int32_t message)
{
    return s_queries.text_encode_pointer(message);
}

int32_t _ui_text_decode_pointer(const char16_t* text)
{
    return s_queries.text_decode_pointer(text);
}

char* _ui_text_scratch_buffer(int32_t size)
{
    return s_queries.text_scratch_buffer(size);
}

char16_t* _ui_text_scratch_wbuffer(int32_t size)
{
    return s_queries.text_scratch_wbuffer(size);
}

char* _ui_text_to_narrow_scratch(const char16_t* text)
{
    return s_queries.text_to_narrow_scratch(text);
}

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

int _ui_label_get_parts(int32_t alignment, int32_t flags, int* image, int* text, int* accelerator)
{
    // A caller has to look at the result before using the outputs, since the default answer leaves
    // them unwritten.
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
