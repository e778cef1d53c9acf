// Symbols: a component's token characters, symbol names and images
// gathered into a text format record; loading and releasing the symbol
// images (glyph-like 24-bit images become one-bit, so that they draw in
// the text colour); and the conversions between symbol tokens and markup
// in which each symbol is a picture.
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/internal/gfx_ftext_internal.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t kTokenStart = 182; // _TokenStart
constexpr int32_t kTokenEnd = 183;   // _TokenEnd

// The lists are only pointed to and are not freed here. Entry i of names belongs with entry i of
// images, which can hold only when the two counts are equal, so the users of this record compare
// the counts first.
struct SymbolLists {
    const char* const* names = nullptr;
    const char* const* images = nullptr;
    int32_t name_count = 0;
    int32_t image_count = 0;
};

SymbolLists symbol_lists(db_handle component)
{
    SymbolLists lists;
    void* names = nullptr;
    void* images = nullptr;
    lists.name_count = _ui_attr_retrieve(component, UI_ATTR_SYMBOL_NAMES, &names);
    lists.image_count = _ui_attr_retrieve(component, UI_ATTR_SYMBOL_IMAGES, &images);
    lists.names = static_cast<const char* const*>(names);
    lists.images = static_cast<const char* const*>(images);
    return lists;
}

// A pixel a glyph-like image may hold: black, transparent, a kind byte
// with bit 1, or a direct near-black pixel.
bool glyph_pixel(const uint8_t* pixel)
{
    if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 0)
        return true;
    if (pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 0)
        return true;
    if ((pixel[3] & 0x2) != 0)
        return true;
    // With bit 0 set, the first three bytes are read as a direct colour: 24, 24, 24 still counts
    // as black, while a single byte of 25 makes the pixel, and with it the whole image, coloured.
    return (pixel[3] & 0x1) != 0 && pixel[0] < 25 && pixel[1] < 25 && pixel[2] < 25;
}

int32_t markup_kind(db_handle component)
{
    return _ui_attr_retrieve_int(component, UI_ATTR_RICH_TEXT);
}

} // namespace

int _ui_text_get_symbols(db_handle component, ui_text_format* format)
{
    if (format == nullptr)
        return -1;
    format->token_start = static_cast<char16_t>(_ui_attr_retrieve_int(component, kTokenStart));
    format->token_end = static_cast<char16_t>(_ui_attr_retrieve_int(component, kTokenEnd));
    const SymbolLists lists = symbol_lists(component);
    format->symbol_names = lists.names;
    format->symbol_images = lists.images;
    // Lists of different lengths cannot be paired, so 5 names with 4 images give a count of 0. The
    // pointers stay set even then, so it is the count that must bound any indexing.
    format->symbol_count = lists.name_count == lists.image_count && lists.name_count > 0 ? lists.name_count : 0;
    return 0;
}

int _ui_text_load_symbol_image(const char* name, int32_t path_index)
{
    ui_image_info known{};
    known.flags = UI_IMGINFO_DEPTH;
    // A name that already answers a depth query is left as it is: it is neither loaded again nor
    // tested a second time for being glyph-like.
    if (_ui_gfx_image_get_info(name, &known, nullptr) == 0)
        return 0;
    const int result = _ui_image_load(name, path_index);
    if (result != 0)
        return result;
    ui_image_info info{};
    info.flags = UI_IMGINFO_DECODED;
    // The load itself has succeeded by now, so failing to get the decoded pixels is not reported
    // as an error; the image just keeps its depth.
    if (_ui_gfx_image_get_info(name, &info, nullptr) != 0)
        return 0;
    bool glyph = info.depth == 24 && info.pixels != nullptr;
    // The product is formed in 64 bits, since two large 32-bit sides could overflow. Each pixel
    // takes four bytes although the depth is 24, hence the i * 4 below, and the scan ends at the
    // first pixel that is not glyph-like.
    const int64_t count = static_cast<int64_t>(info.width) * info.height;
    for (int64_t i = 0; glyph && i < count; ++i)
        glyph = glyph_pixel(info.pixels + i * 4);
    // The decoded pixels are released here, ahead of the early return that coloured images take.
    freemem(info.pixels);
    if (!glyph)
        return 0;
    ui_image_info depth{};
    depth.flags = UI_IMGINFO_DEPTH;
    depth.depth = 1;
    (void)_ui_gfx_image_set_info(name, &depth, nullptr);
    return 0;
}

int _ui_text_load_symbol_images(db_handle component, int32_t path_index)
{
    const SymbolLists lists = symbol_lists(component);
    if (lists.name_count != lists.image_count || lists.images == nullptr)
        return 0;
    for (int32_t i = lists.image_count - 1; i >= 0; --i) {
        // The result is dropped so that one image that fails to load does not keep the others from
        // loading.
        if (lists.images[i] != nullptr)
            (void)_ui_text_load_symbol_image(lists.images[i], path_index);
    }
    return 0;
}

int _ui_text_free_symbol_images(db_handle component)
{
    // The lists are read afresh and the images released by name, so the component must still hold
    // the names it had when they were loaded.
    const SymbolLists lists = symbol_lists(component);
    if (lists.name_count != lists.image_count || lists.images == nullptr)
        return 0;
    for (int32_t i = lists.image_count - 1; i >= 0; --i) {
        if (lists.images[i] != nullptr)
            (void)_ui_image_destroy_sysdep_by_name(lists.images[i]);
    }
    return 0;
}

// Once the arguments pass, *markup receives a new string, to be released with freemem, even when
// splitting the text into runs reports an error; that error is only handed back at the end.
int _ui_rtext_symbols_to_markup_ex(const char16_t* text, const ui_text_format* format, int32_t kind,
                                   char16_t** markup)
{
    if (markup == nullptr)
        return -1;
    *markup = nullptr;
    if (text == nullptr)
        return -1;
    ui_ftext_item* items = nullptr;
    int32_t count = 0;
    const int result = _ui_ftext_make_runs(text, format, &items, &count);
    // The text around symbols is taken as written: a component's symbol
    // text is already in its markup form, and escaping it would break its
    // tags.
    std::u16string out;
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
        const ui_ftext_item& item = items[i];
        if (item.kind == UI_FTEXT_ITEM_IMAGE && item.picture == nullptr && ftext_has_symbols(format)) {
            // A null image entry still yields a picture tag, with an empty name. For an image
            // named dot, control words give \pictdot followed by a space, which keeps the name
            // apart from the text after it.
            const char* image = format->symbol_images[item.index] != nullptr ? format->symbol_images[item.index] : "";
            const std::string tag = kind == UI_RTEXT_CONTROL_WORDS ? std::string("\\pict") + image + " "
                                                                   : std::string("<IMG src=\"") + image + "\">";
            // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9
            // becomes 0x00E9, not 0xFFE9.
            for (char c : tag)
                out += static_cast<char16_t>(static_cast<unsigned char>(c));
            found = true;
        } else {
            char16_t* source = nullptr;
            (void)_ui_ftext_join_items(&item, 1, format, &source);
            out += source;
            freemem(source);
        }
    }
    (void)_ui_ftext_free_lines(&items, count);
    *markup = found ? ftext_copy(out.data(), static_cast<int32_t>(out.size())) : ftext_copy(text, ftext_length(text));
    return result;
}

int _ui_rtext_symbols_to_markup(db_handle component, const char16_t* text, char16_t** markup)
{
    ui_text_format format{};
    format.style_part = -1;
    (void)_ui_text_get_symbols(component, &format);
    return _ui_rtext_symbols_to_markup_ex(text, &format, markup_kind(component), markup);
}

int _ui_rtext_markup_to_symbols_ex(const char16_t* markup, const ui_text_format* format, int32_t kind,
                                   char16_t** text)
{
    if (text == nullptr)
        return -1;
    *text = nullptr;
    if (markup == nullptr)
        return -1;
    const int32_t flags = kind == UI_RTEXT_CONTROL_WORDS ? UI_FTEXT_CONTROL_WORDS : UI_FTEXT_TAGS;
    ftext_line read;
    (void)ftext_read_whole(markup, format, flags, &read);
    bool found = false;
    const int32_t length = ftext_length(read.text);
    int32_t at = 0;
    for (ui_rtext_run* run = read.runs; run != nullptr && at <= length; run = run->next) {
        // A run without a positive length, or the last one, covers the rest of the text. Other
        // runs are clipped to it: a run of 8 at position 5 in a text of 10 gets a share of 5.
        const bool endless = run->length <= 0 || run->next == nullptr;
        const int32_t share = endless ? length - at : std::min(run->length, length - at);
        if ((run->flags & UI_RTEXT_PICTURE) != 0 && share > 0 && ftext_has_symbols(format)) {
            char* name = ftext_narrow(read.text + at, share);
            // Searching from the end means that, of two symbols sharing an image, the one with the
            // higher index is chosen.
            for (int32_t i = format->symbol_count - 1; i >= 0; --i) {
                if (format->symbol_images[i] != nullptr && std::strcmp(format->symbol_images[i], name) == 0) {
                    run->flags |= UI_RTEXT_SYMBOL;
                    // The index is stored plus one, because a zero character would end the string:
                    // symbol 0 is written as 1. Only the first character of the run is
                    // overwritten, and the flag set above marks the run as a symbol for
                    // ftext_write_back.
                    read.text[at] = static_cast<char16_t>(i + 1);
                    found = true;
                    break;
                }
            }
            freemem(name);
        }
        at += share;
        if (endless)
            break;
    }
    *text = found ? ftext_write_back(read.text, read.runs, format, flags) : ftext_copy(markup, ftext_length(markup));
    ftext_line_free(&read);
    return 0;
}

int _ui_rtext_markup_to_symbols(db_handle component, const char16_t* markup, char16_t** text)
{
    ui_text_format format{};
    format.style_part = -1;
    (void)_ui_text_get_symbols(component, &format);
    return _ui_rtext_markup_to_symbols_ex(markup, &format, markup_kind(component), text);
}

void _ui_ftext_fill_queries(ui_gfx_queries* queries)
{
    queries->rtext_symbols_to_markup = _ui_rtext_symbols_to_markup;
    queries->rtext_markup_to_symbols = _ui_rtext_markup_to_symbols;
}
