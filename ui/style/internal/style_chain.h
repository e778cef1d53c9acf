// The query chain of the style layers: the asked layer (an index that names
// no slot counts as 0; a layer not loaded is passed over), layer 0, then
// the built-in fallback layer.
#pragma once

#include <cstdint>
#include <type_traits>

#include "ui/style/style.h"

using StyleChainAsk = bool(const ui_style_layer* layer, void* context);

// 1 when a layer answered (its index, -1 for the fallback layer, in *owner).
int style_chain_walk(int32_t style, StyleChainAsk* ask, void* context, int32_t* owner);

// Asks ask(layer) along the chain until it answers true.
template <typename Ask>
bool style_chain(Ask&& ask, int32_t style, int32_t* owner = nullptr)
{
    using Plain = std::remove_reference_t<Ask>;
    StyleChainAsk* thunk = [](const ui_style_layer* layer, void* context) -> bool {
        return (*static_cast<Plain*>(context))(layer);
    };
    return style_chain_walk(style, thunk, &ask, owner) != 0;
}
