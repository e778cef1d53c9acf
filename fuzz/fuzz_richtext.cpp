// Rich text from outside: each input is parsed as markup into a managed
// area and onto the heap, the two trees must agree in shape, and the heap
// tree is freed; then it is read as a rich-text document, laid out for a
// narrow width, placed, and its plain text taken before it is freed.
#include "fuzz/fuzz_target.h"

#include <string>

#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_class.h"
#include "ui/richtext/rt_html.h"
#include "ui/richtext/rt_markup.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"
#include "zarevud/rtlcore/memmgr_managed.h"

namespace {

bool same_shape(const markup_element* a, const markup_element* b, int32_t depth)
{
    ZV_FUZZ_CHECK(depth <= MARKUP_MAX_DEPTH + 1);
    if (a->kind != b->kind || a->child_count != b->child_count || a->attribute_count != b->attribute_count)
        return false;
    for (int32_t i = 0; i < a->child_count; ++i) {
        ZV_FUZZ_CHECK(a->children[i]->parent == a && b->children[i]->parent == b);
        if (!same_shape(a->children[i], b->children[i], depth + 1))
            return false;
    }
    return true;
}

} // namespace

ZV_FUZZ_TARGET(richtext)
{
    if (size > (1u << 20))
        return;
    const char* text = reinterpret_cast<const char*>(data);
    const auto length = static_cast<int32_t>(size);
    memmgr_area* area = manage_memory(nullptr, 0, MANAGED_OVERSIZE);
    markup_element* pooled = _markup_parse(area, text, length);
    markup_element* heap = _markup_parse(nullptr, text, length);
    ZV_FUZZ_CHECK(pooled != nullptr && heap != nullptr);
    ZV_FUZZ_CHECK(same_shape(pooled, heap, 1));
    (void)_markup_find(heap, "svg", "width", "1");
    _markup_free(&heap);
    manage_memory_free(area);

    const std::string terminated(text, size);
    ui_html_params params{};
    params.zoom = 100;
    params.style_id = params.style_part = params.style_state = -1;
    for (int32_t& margin : params.margins)
        margin = -1;
    params.text_color = params.background_color = params.link_color = -1;
    params.base_font = static_cast<int32_t>(UI_FONT_NONE);
    params.size = 12;
    params.size_index = 7;
    rt_box* document = _ui_html_parse(terminated.c_str(), &params);
    ZV_FUZZ_CHECK(document != nullptr);
    _ui_html_layout(document, static_cast<int32_t>(size % 300));
    ui_rect rect{0, 0, 200, 0};
    _ui_html_get_extent(document, &rect);
    (void)_ui_html_hit_test(document, 10, 10);
    char16_t* characters = nullptr;
    ui_rtext_run* runs = nullptr;
    int32_t* lengths = nullptr;
    int32_t* serials = nullptr;
    (void)_ui_html_number_boxes(document, nullptr);
    if (_ui_html_get_text(document, &characters, &runs, &lengths, &serials) == 0)
        ZV_FUZZ_CHECK(xar_count(&runs) == xar_count(&lengths) && xar_count(&lengths) == xar_count(&serials));
    xar_free(&characters);
    xar_free(&runs);
    xar_free(&lengths);
    xar_free(&serials);
    _ui_html_document_free(&document, 0);
}
