// This module implements the clipboard's front end, its driver rows and
// the in-memory store; the Windows kind's row is in plat_clip_win.cpp.
#include "ui/platform/plat_clip.h"

#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/platform/internal/plat_clip_internal.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Sends each clipboard request through a table of set and get functions chosen by the display
// kind. The front end checks the kind and, for a get, the output pointer; the chosen function then
// does the work. The memory functions share one store that holds a single item, so a successful
// set of one kind drops the others. Getters hand out copies, and called with a null output they
// only answer whether the data is there, which is how the presence question is asked.
constexpr int32_t COMPLETE_IMAGE = UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS;

// The one item of the in-memory store.
struct memory_store {
    char16_t* text = nullptr;
    char16_t* rtf = nullptr;
    char16_t* html = nullptr;
    ui_image_info image = {};
};

memory_store s_store;

// Widened before multiplying so that large sizes do not overflow 32 bits. Depths below 24 take one
// byte a pixel, others four: 100 by 50 is 5000 bytes at depth 8 and 20000 at depth 24 or 32.
int64_t pixel_bytes(const ui_image_info& image)
{
    return static_cast<int64_t>(image.width) * image.height * (image.depth < 24 ? 1 : 4);
}

// The stored text of a kind, null when none.
char16_t** stored_text(int32_t kind)
{
    switch (kind) {
    case UI_CLIP_TEXT: return &s_store.text;
    case UI_CLIP_RTF: return &s_store.rtf;
    case UI_CLIP_HTML: return &s_store.html;
    default: return nullptr;
    }
}

// An empty text changes nothing, as on the native clipboard.
int store_text(int32_t kind, const char16_t* text)
{
    if (text == nullptr || text[0] == u'\0')
        return 0;
    // Copied before the store is cleared: a failed copy leaves the old content in place, and the
    // text may itself lie in the store.
    char16_t* copy = wcstr_dup(text);
    if (copy == nullptr)
        return -1;
    _ui_memclip_clear();
    *stored_text(kind) = copy;
    return 0;
}

// The copy belongs to the caller. A null output makes no copy and reports success, which serves as
// the presence answer.
int give_copy(const char16_t* text, void* out)
{
    if (out != nullptr) {
        char16_t* copy = wcstr_dup(text);
        if (copy == nullptr)
            return -1;
        *static_cast<char16_t**>(out) = copy;
    }
    return 0;
}

int set_text(void* value)
{
    return store_text(UI_CLIP_TEXT, static_cast<const char16_t*>(value));
}

int set_rtf(void* value)
{
    return store_text(UI_CLIP_RTF, static_cast<const char16_t*>(value));
}

int set_html(void* value)
{
    return store_text(UI_CLIP_HTML, static_cast<const char16_t*>(value));
}

// Text, else the plain text of the stored markup; with nothing stored an
// empty text (a null out then fails).
int get_text(void* out)
{
    if (s_store.text != nullptr)
        return give_copy(s_store.text, out);
    const char16_t* markup = s_store.html != nullptr ? s_store.html : s_store.rtf;
    if (markup != nullptr) {
        // The presence question is answered without converting the markup.
        if (out == nullptr)
            return 0;
        char16_t* plain = nullptr;
        if (_ui_rtext_from_markup(markup, s_store.html != nullptr ? UI_CLIP_MARKUP_HTML : UI_CLIP_MARKUP_RTF, nullptr, nullptr,
                                  &plain) != 0)
            return -1;
        *static_cast<char16_t**>(out) = plain;
        return 0;
    }
    if (out == nullptr)
        return -1;
    return give_copy(u"", out);
}

int get_markup(const char16_t* markup, void* out)
{
    return markup == nullptr ? -1 : give_copy(markup, out);
}

int get_rtf(void* out)
{
    return get_markup(s_store.rtf, out);
}

int get_html(void* out)
{
    return get_markup(s_store.html, out);
}

// Unlike a text, an image that is null or incomplete still empties the store, and the call returns
// 0.
int set_image(void* value)
{
    const auto* image = static_cast<const ui_image_info*>(value);
    _ui_memclip_clear();
    if (_ui_clipboard_image_complete(image) == 0)
        return 0;
    const int64_t bytes = pixel_bytes(*image);
    auto* pixels = static_cast<uint8_t*>(getmem(static_cast<size_t>(bytes)));
    if (pixels == nullptr)
        return -1;
    std::memcpy(pixels, image->pixels, static_cast<size_t>(bytes));
    s_store.image = *image;
    // The structure copy brought the caller's pixel pointer along; it is replaced by the store's
    // own copy, which is the one freed on clearing.
    s_store.image.pixels = pixels;
    return 0;
}

int get_image(void* out)
{
    const bool stored = s_store.image.pixels != nullptr;
    if (out == nullptr)
        return stored ? 0 : -1;
    auto* image = static_cast<ui_image_info*>(out);
    *image = s_store.image;
    // Cleared at once so that the caller never holds the store's own buffer, even when the
    // allocation below fails.
    image->pixels = nullptr;
    // With no image stored the call still returns 0, so the caller has to look at the pixels
    // pointer to know whether it got one.
    if (!stored)
        return 0;
    const int64_t bytes = pixel_bytes(s_store.image);
    image->pixels = static_cast<uint8_t*>(getmem(static_cast<size_t>(bytes)));
    if (image->pixels == nullptr)
        return -1;
    std::memcpy(image->pixels, s_store.image.pixels, static_cast<size_t>(bytes));
    return 0;
}

int refuse(void*)
{
    return -1;
}

// A set and a get function for each kind, in the order text, image, RTF, HTML. The lookup computes
// positions from this order, so the rows must all keep it.
const ui_clipboard_driver kMemoryRow = {{set_text, get_text, set_image, get_image, set_rtf, get_rtf, set_html,
                                         get_html}};
const ui_clipboard_driver kImageRow = {{refuse, refuse, set_image, get_image, refuse, refuse, refuse, refuse}};
const ui_clipboard_driver kWindowsRow = {{_uint_clipboard_set_text, _uint_clipboard_get_text,
                                          _uint_clipboard_set_image, _uint_clipboard_get_image,
                                          _uint_clipboard_set_rtf_markup, _uint_clipboard_get_rtf_markup,
                                          _uint_clipboard_set_html_markup, _uint_clipboard_get_html_markup}};
const ui_clipboard_driver kRefusingRow = {{refuse, refuse, refuse, refuse, refuse, refuse, refuse, refuse}};

bool valid_kind(int32_t kind)
{
    return kind >= UI_CLIP_TEXT && kind <= UI_CLIP_HTML;
}

// The kind is used as an index unchecked, so callers test it first. Kind 2 with get set gives 2 *
// 2 + 1 = 5, the RTF getter.
UiClipFn* slot(int32_t kind, bool get)
{
    return _ui_clipboard_driver(_ui_get_display_kind())->slots[kind * 2 + (get ? 1 : 0)];
}

} // namespace

const ui_clipboard_driver* _ui_clipboard_driver(int32_t display_kind)
{
    switch (display_kind) {
    case 0:
        return &kMemoryRow;
    case 2:
        return &kWindowsRow;
    case 1:
        return &kImageRow;
    default:
        return &kRefusingRow;
    }
}

// Each getter in a row must therefore accept a null output and return 0 only when it has data.
int _ui_clipboard_has_data(int32_t kind)
{
    return valid_kind(kind) && slot(kind, true)(nullptr) == 0 ? 1 : 0;
}

int _ui_clipboard_get(int32_t kind, void* out)
{
    // A null output is turned away here, since the getter would take it for the presence question.
    if (out == nullptr || !valid_kind(kind))
        return -1;
    return slot(kind, true)(out);
}

int _ui_clipboard_vget(int32_t kind, va_list arguments)
{
    return _ui_clipboard_get(kind, va_arg(arguments, void*));
}

int _ui_clipboard_set(int32_t kind, const void* value)
{
    if (!valid_kind(kind))
        return -1;
    // All slots share one signature with a plain pointer; the memory setters turn it back to const
    // and do not write through it.
    return slot(kind, false)(const_cast<void*>(value));
}

int _ui_clipboard_vset(int32_t kind, va_list arguments)
{
    return _ui_clipboard_set(kind, va_arg(arguments, const void*));
}

int _ui_clipboard_image_complete(const ui_image_info* image)
{
    return image != nullptr && (image->flags & COMPLETE_IMAGE) == COMPLETE_IMAGE && image->width > 0 &&
                   image->height > 0 && image->depth > 0 && image->pixels != nullptr
               ? 1
               : 0;
}

void _ui_memclip_clear()
{
    freemem(s_store.text);
    freemem(s_store.rtf);
    freemem(s_store.html);
    freemem(s_store.image.pixels);
    // Resets every field, so no pointer to freed memory remains and the presence tests on text,
    // markup and pixels answer no.
    s_store = memory_store{};
}
