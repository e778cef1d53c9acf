// This module implements the clipboard row of the Windows display kind:
// text as CF_UNICODETEXT (CR LF on the clipboard, LF in the toolkit),
// images as the registered "PNG" format, and rich text as the registered
// "Rich Text Format" written and read by our own RTF code (with the plain
// text beside it, as a rich-text control puts both). The clipboard is opened
// for each operation and closed at once.
#include "ui/platform/internal/plat_clip_internal.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/display/plat_clipboard.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/graphics/gfx_text.h"
#include "ui/platform/internal/plat_clip_rtf.h"
#include "ui/platform/plat_clip.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t PNG_FORMAT_FLAGS = 0x07000000; // the PNG writer in the format bits
constexpr int32_t FORMAT_BITS = static_cast<int32_t>(0xFF000000u);

// Registered on first use and kept.
uint32_t png_format()
{
    static const uint32_t format = plat_register_clipboard_format_w(u"PNG");
    return format;
}

uint32_t rtf_format()
{
    static const uint32_t format = plat_register_clipboard_format_w(u"Rich Text Format");
    return format;
}

int32_t text_length(const char16_t* text)
{
    int32_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// A CF_UNICODETEXT block of the text converted for native controls (LF to
// CR LF), or null.
PlatHglobal native_text_block(const char16_t* text)
{
    const char16_t* native = _ui_text_to_native(nullptr, text, text_length(text), 0);
    if (native == nullptr)
        return nullptr;
    return plat_global_from_bytes(native, (static_cast<size_t>(text_length(native)) + 1) * sizeof(char16_t));
}

// Sets the blocks as the clipboard's whole content (none: it is emptied).
// Blocks the clipboard did not take are freed.
void replace_clipboard(std::initializer_list<std::pair<uint32_t, PlatHglobal>> formats)
{
    if (plat_open_clipboard(nullptr) == 0) {
        for (const auto& [format, block] : formats)
            plat_global_free(block);
        return;
    }
    (void)plat_empty_clipboard();
    for (const auto& [format, block] : formats) {
        if (block != nullptr && plat_set_clipboard_data(format, block) == nullptr)
            plat_global_free(block);
    }
    (void)plat_close_clipboard();
}

// The bytes of the format on the clipboard; false when it is not there.
bool clipboard_bytes(uint32_t format, std::string* bytes)
{
    if (plat_open_clipboard(nullptr) == 0)
        return false;
    PlatHglobal block = plat_get_clipboard_data(format);
    const auto* data = block != nullptr ? static_cast<const char*>(plat_global_lock(block)) : nullptr;
    if (data != nullptr) {
        bytes->assign(data, plat_global_size(block));
        plat_global_unlock(block);
    }
    (void)plat_close_clipboard();
    return data != nullptr;
}

// The default font's face, character set and weight.
ui_rtf_font default_font()
{
    ui_rtf_font font{"", 0, 400};
    const char* family = nullptr;
    int32_t style = 0;
    double size = 0;
    if (_ui_font_get_info(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT), &family, &style, &size) == 0) {
        font.face = family != nullptr ? family : "";
        font.charset = static_cast<int32_t>(static_cast<uint32_t>(style & UI_FONT_CHARSET_MASK) >> 24);
        font.weight = (style & UI_FONT_BOLD) ? 700 : (style & UI_FONT_SEMIBOLD) ? 600 : (style & UI_FONT_LIGHT) ? 300 : 400;
    }
    return font;
}

int set_rich(int32_t markup_kind, const char16_t* markup)
{
    if (markup == nullptr || markup[0] == 0)
        return 0;
    ui_rtext_run first = UI_RTEXT_DEFAULT_RUN;
    char16_t* plain = nullptr;
    if (_ui_rtext_from_markup(markup, markup_kind, &first, nullptr, &plain) != 0)
        return 0;
    const std::string document = _uint_rtf_write(plain, &first, default_font());
    _ui_rtext_free_runs(&first.next);
    replace_clipboard({{rtf_format(), plat_global_from_bytes(document.data(), document.size())},
                       {PLAT_CF_UNICODETEXT, native_text_block(plain)}});
    freemem(plain);
    return 0;
}

int get_rich(int32_t markup_kind, void* out)
{
    if (out == nullptr || plat_is_clipboard_format_available(rtf_format()) == 0)
        return -1;
    std::string document;
    if (!clipboard_bytes(rtf_format(), &document))
        return -1;
    ui_rtext_run first = UI_RTEXT_DEFAULT_RUN;
    char16_t* plain = nullptr;
    if (_uint_rtf_read(document, &first, &plain) != 0)
        return -1;
    const int result = _ui_rtext_to_markup(plain, markup_kind, &first, nullptr, static_cast<char16_t**>(out));
    _ui_rtext_free_runs(&first.next);
    freemem(plain);
    return result;
}

} // namespace

int _uint_clipboard_set_text(void* value)
{
    const auto* text = static_cast<const char16_t*>(value);
    if (text == nullptr || text[0] == 0)
        return 0;
    replace_clipboard({{PLAT_CF_UNICODETEXT, native_text_block(text)}});
    return 0;
}

int _uint_clipboard_get_text(void* out)
{
    if (out == nullptr)
        return plat_is_clipboard_format_available(PLAT_CF_UNICODETEXT) != 0 ? 0 : -1;
    std::string bytes;
    std::u16string text;
    if (clipboard_bytes(PLAT_CF_UNICODETEXT, &bytes)) {
        text.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / sizeof(char16_t));
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
    }
    auto* copy = static_cast<char16_t*>(getmem((text.size() + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return -1;
    (void)_ui_text_strip_cr(text.c_str(), copy);
    *static_cast<char16_t**>(out) = copy;
    return 0;
}

int _uint_clipboard_set_image(void* value)
{
    const auto* image = static_cast<const ui_image_info*>(value);
    PlatHglobal png = nullptr;
    if (_ui_clipboard_image_complete(image) != 0) {
        ui_image_info record = *image;
        record.flags = (record.flags & ~FORMAT_BITS) | PNG_FORMAT_FLAGS;
        uint8_t* data = nullptr;
        size_t size = 0;
        if (_ui_img_write_data("UI Clipboard image", &record, &data, &size) == 0) {
            png = plat_global_from_bytes(data, size);
            freemem(data);
        }
    }
    // An incomplete image (or one that did not encode) leaves the
    // clipboard empty.
    if (png != nullptr)
        replace_clipboard({{png_format(), png}});
    else
        replace_clipboard({});
    return 0;
}

int _uint_clipboard_get_image(void* out)
{
    if (out == nullptr)
        return plat_is_clipboard_format_available(png_format()) != 0 ? 0 : -1;
    auto* image = static_cast<ui_image_info*>(out);
    *image = ui_image_info{};
    std::string bytes;
    if (!clipboard_bytes(png_format(), &bytes))
        return -1;
    return _ui_img_decode_data("UI Clipboard image", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               image) == 0
               ? 0
               : -1;
}

int _uint_clipboard_set_rtf_markup(void* value)
{
    return set_rich(UI_CLIP_MARKUP_RTF, static_cast<const char16_t*>(value));
}

int _uint_clipboard_get_rtf_markup(void* out)
{
    return get_rich(UI_CLIP_MARKUP_RTF, out);
}

int _uint_clipboard_set_html_markup(void* value)
{
    return set_rich(UI_CLIP_MARKUP_HTML, static_cast<const char16_t*>(value));
}

int _uint_clipboard_get_html_markup(void* out)
{
    return get_rich(UI_CLIP_MARKUP_HTML, out);
}
