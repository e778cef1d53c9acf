// Lines of rich text that mix right-to-left text with other boxes: after
// placement such a line is put into display order as one text (every box
// other than text standing for one left-to-right letter), and its pieces
// laid out again from the line's start in that order.
#include <algorithm>
#include <cstdlib>

#include "ui/graphics/gfx_text.h"
#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t PIECE_GROWTH = 4;
// What a box other than text is in the line's text.
constexpr char16_t OTHER_BOX = u'X';

// One character of the line's logical text: the line item it comes from
// and, for text, its offset in the box's text.
struct LineChar {
    int32_t item;
    int32_t offset;
};

int32_t fragment_of(const rt_flow_item& item)
{
    return item.fragment < 0 ? 0 : item.fragment;
}

void reverse_order(int32_t* order, int32_t from, int32_t to)
{
    std::reverse(order + from, order + to);
}

// Reorders one line [first, first + count) of the container's items.
void reorder_line(rt_box* container, int32_t first, int32_t count)
{
    int32_t length = 0;
    bool mixed = false;
    int32_t pieces = 0;
    for (int32_t i = first; i < first + count; ++i) {
        const rt_flow_item& item = container->items[i];
        if (item.fragment == -2)
            continue;
        ++pieces;
        if (item.box->kind == RT_TEXT) {
            const int32_t f = fragment_of(item);
            length += item.box->fragment_lengths != nullptr ? item.box->fragment_lengths[f]
                                                            : rt_text_length(item.box->text);
            mixed = mixed || (item.box->run_flags & RT_RUN_RTL) != 0;
        } else {
            ++length;
        }
    }
    if (!mixed || pieces < 2 || length == 0)
        return;
    auto* text = static_cast<char16_t*>(getmem((static_cast<size_t>(length) + 1) * sizeof(char16_t)));
    auto* chars = static_cast<LineChar*>(getmem(static_cast<size_t>(length) * sizeof(LineChar)));
    auto* order = static_cast<int32_t*>(getmem(static_cast<size_t>(length) * sizeof(int32_t)));
    if (text == nullptr || chars == nullptr || order == nullptr) {
        freemem(text);
        freemem(chars);
        freemem(order);
        return;
    }
    int32_t at = 0;
    for (int32_t i = first; i < first + count; ++i) {
        const rt_flow_item& item = container->items[i];
        if (item.fragment == -2)
            continue;
        if (item.box->kind != RT_TEXT) {
            chars[at] = LineChar{i, 0};
            text[at++] = OTHER_BOX;
            continue;
        }
        const int32_t f = fragment_of(item);
        const int32_t start = item.box->fragment_starts != nullptr ? item.box->fragment_starts[f] : 0;
        const int32_t n = item.box->fragment_lengths != nullptr ? item.box->fragment_lengths[f]
                                                                : rt_text_length(item.box->text);
        for (int32_t k = 0; k < n; ++k) {
            chars[at] = LineChar{i, start + k};
            text[at++] = item.box->text[start + k];
        }
    }
    text[length] = 0;
    // The display order as the plain text reordering makes it: number
    // groups reversed first so that reversing their stretch restores them.
    int32_t* boundaries = nullptr;
    int32_t group_ints = 0;
    int32_t* groups = nullptr;
    const int32_t bounds = _ui_text_bidi_runs(text, 0, &boundaries, &group_ints, &groups);
    for (int32_t v = 0; v < length; ++v)
        order[v] = v;
    for (int32_t g = 0; g + 1 < group_ints; g += 2)
        reverse_order(order, std::clamp(groups[g], 0, length), std::clamp(groups[g] + groups[g + 1], 0, length));
    for (int32_t b = 0; b < bounds; b += 2)
        reverse_order(order, std::clamp(boundaries[b], 0, length),
                      b + 1 < bounds ? std::clamp(boundaries[b + 1], 0, length) : length);
    freemem(boundaries);
    freemem(groups);
    bool moved = false;
    for (int32_t v = 0; v < length && !moved; ++v)
        moved = order[v] != v;
    if (moved) {
        // Laid out again from the line's first x, left to right in display
        // order: each stretch of one text fragment becomes a piece.
        int32_t x = INT32_MAX;
        for (int32_t i = first; i < first + count; ++i) {
            const rt_flow_item& item = container->items[i];
            if (item.fragment == -2)
                continue;
            x = std::min(x, item.box->kind == RT_TEXT ? item.box->fragments[fragment_of(item)].x : item.box->x);
        }
        for (int32_t v = 0; v < length;) {
            const LineChar& head = chars[order[v]];
            const rt_flow_item& item = container->items[head.item];
            rt_box* box = item.box;
            if (box->kind != RT_TEXT) {
                box->x = x;
                x += box->width;
                ++v;
                continue;
            }
            int32_t w = v + 1;
            while (w < length && chars[order[w]].item == head.item &&
                   std::abs(chars[order[w]].offset - chars[order[w - 1]].offset) == 1)
                ++w;
            const int32_t low = std::min(chars[order[v]].offset, chars[order[w - 1]].offset);
            const int32_t n = w - v;
            const rt_fragment& fragment = box->fragments[fragment_of(item)];
            rt_visual_piece piece{fragment_of(item), rt_fragment{x, fragment.y, _ui_html_measure_text(box, low, n),
                                                                 fragment.height},
                                  static_cast<char16_t*>(getmem((static_cast<size_t>(n) + 1) * sizeof(char16_t))),
                                  n};
            if (piece.text != nullptr) {
                for (int32_t k = 0; k < n; ++k)
                    piece.text[k] = box->text[chars[order[v + k]].offset];
                piece.text[n] = 0;
                if (rt_xar_append(&box->pieces, 1, sizeof piece, PIECE_GROWTH, &piece) == nullptr)
                    freemem(piece.text);
            }
            x += piece.rect.width;
            v = w;
        }
        // A fragment covers its pieces, so that points find it.
        for (int32_t i = first; i < first + count; ++i) {
            const rt_flow_item& item = container->items[i];
            if (item.fragment == -2 || item.box->kind != RT_TEXT)
                continue;
            const int32_t f = fragment_of(item);
            int32_t left = INT32_MAX;
            int32_t right = INT32_MIN;
            for (int32_t p = 0; p < xar_count(&item.box->pieces); ++p) {
                const rt_visual_piece& piece = item.box->pieces[p];
                if (piece.fragment != f)
                    continue;
                left = std::min(left, piece.rect.x);
                right = std::max(right, piece.rect.x + piece.rect.width);
            }
            if (left <= right) {
                item.box->fragments[f].x = left;
                item.box->fragments[f].width = right - left;
            }
        }
    }
    freemem(text);
    freemem(chars);
    freemem(order);
}

} // namespace

void _ui_html_free_pieces(rt_box* box)
{
    for (int32_t p = 0; p < xar_count(&box->pieces); ++p)
        freemem(box->pieces[p].text);
    xar_free(&box->pieces);
}

void _ui_html_bidi_lines(rt_box* container)
{
    bool any = false;
    for (int32_t i = 0; i < _ui_html_child_count(container) && !any; ++i)
        any = container->children[i]->kind == RT_TEXT && (container->children[i]->run_flags & RT_RUN_RTL) != 0;
    if (!any)
        return;
    const int32_t item_count = xar_count(&container->items);
    for (int32_t l = 0; l < xar_count(&container->lines); ++l) {
        const rt_flow_line& line = container->lines[l];
        const int32_t first = std::clamp(line.first_item, 0, item_count);
        reorder_line(container, first, std::min(line.items, item_count - first));
    }
}
