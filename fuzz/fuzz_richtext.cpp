// Rich text from outside: each input is parsed as markup into a managed
// area and onto the heap, the two trees must agree in shape, and the heap
// tree is freed.
#include "fuzz/fuzz_target.h"

#include "ui/richtext/rt_markup.h"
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
}
