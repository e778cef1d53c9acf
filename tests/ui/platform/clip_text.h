// The clipboard's text or markup of a kind as a string, for comparing.
#pragma once

#include <string>

#include "ui/platform/plat_clip.h"
#include "zarevud/rtlcore/memmgr.h"

// "(failed)" when the get fails.
inline std::u16string clipboard_text_of(int32_t kind)
{
    char16_t* text = nullptr;
    if (_ui_clipboard_get(kind, &text) != 0)
        return u"(failed)";
    std::u16string copy = text != nullptr ? text : u"(null)";
    freemem(text);
    return copy;
}
