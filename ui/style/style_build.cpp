// Building style data: finding a style file, telling its kind (text, an
// archive through the file layer's handler, a data-only resource library),
// applying the parsed entries to 242 part records, loading the images they
// name, and the two size savings: trimming the uniform middle of stretched
// backgrounds and compacting the records of the parts a style defines.
#include <algorithm>
#include <cstring>
#include <vector>

#include "coretools/files/dka_archive.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_name.h"
#include "coretools/messages/qor_resdll.h"
#include "coretools/services/ct_strdup.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/style/internal/style_data.h"
#include "zarevud/baselib/btk_utf.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Also the size the caller's name_buffer must have: applying a name entry writes all 1024 bytes,
// because strncpy pads a shorter text with zeros.
constexpr int32_t NAME_BUFFER = 1024;
constexpr ui_hidden_name RESDLL_SWITCH = ui_hide_name("UI_STYLE_RESOURCE_LIBRARIES");

int32_t s_identity[UI_STYLE_PART_COUNT];
int s_identity_made = 0;
// Negative means not read yet. style_switch_on turns it into 0 or 1, and style_switches_forget
// makes it negative again.
int32_t s_resdll_switch = -1;
// The caches of the switches read since the process started.
std::vector<int32_t*> s_switches_read;
// One buffer shared by the calls of _ui_style_resolve_path. A later call overwrites the path, so a
// caller that needs it longer must copy it first, as _ui_style_load_image does.
char s_resolved[DKA_NAME_MAX * 4];

// Where a style's text came from, and what must be closed after building.
struct Source {
    dka* file = nullptr;          // the open text file
    dka* archive = nullptr;       // the archive's contents, closed through the handler
    ResourceDll* library = nullptr;
    const char* text = nullptr;   // text in memory
    int32_t length = 0;
    // Not owned: when set it is the same pointer as file, so close_source leaves it alone. When it
    // is null, image names go through the library if there is one, else through the search id.
    dka* image_base = nullptr;    // images are resolved next to this file
};

// The text file is disposed of first, because in the archive case it lies in the contents that the
// handler closes next.
void close_source(Source* source)
{
    dka_dispose(&source->file);
    if (source->archive != nullptr)
        dka_archive_close(&source->archive);
    resource_dll_unload(&source->library);
}

// Compares the extension without regard to ASCII case. The loop runs over four characters, the
// terminator included, so "SDF" passes but "sdfx" and "sd" do not.
int ends_with_sdf(dka* file)
{
    char16_t ext[DKA_NAME_MAX] = {};
    if (dka_get_ext(file, ext) != 0)
        return 0;
    const char16_t want[] = u"sdf";
    for (int i = 0; i < 4; ++i) {
        char16_t c = ext[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != want[i])
            return 0;
    }
    return 1;
}

// The file's name and extension with the extension "sdf" ("orvo4.sdf").
int sdf_member_name(dka* file, char* out, size_t size)
{
    char16_t name[DKA_NAME_MAX] = {};
    if (dka_get_name(file, name) != 0 || name[0] == 0)
        return -1;
    size_t count = 0;
    // Four bytes are held back from the converter, so that the ".sdf" appended afterwards still
    // fits in out.
    if (btk_wide_to_utf8_buf(out, size - 4, &count, name, static_cast<size_t>(-1)) != 0)
        return -1;
    std::strcat(out, ".sdf");
    return 0;
}

// Reads the kind of an open file and turns it into a source of text.
int open_source(dka** file, int32_t search_id, Source* source)
{
    // The kind decides who owns *file afterwards. Plain text moves into source and leaves the
    // caller's pointer null. For an archive or a library the file object is closed but stays with
    // the caller, who must still dispose of it.
    char magic[4] = {};
    const size_t got = dka_fread(magic, 1, 4, *file);
    if (got >= 4 && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 && magic[3] == 4) {
        if (!dka_has_archive_handler())
            return -1;
        char member[NAME_BUFFER];
        // The style inside is found by the container's own name: an archive "orvo4.zip" has to
        // hold "orvo4.sdf". The library branch asks for its resource by the same rule.
        if (sdf_member_name(*file, member, sizeof member) != 0)
            return -1;
        dka_close(*file);
        dka* archive = *file;
        if (dka_archive_open(archive, &source->archive) != 0)
            return -1;
        const char* path = _ui_style_resolve_path(source->archive, member);
        source->file = dka_fopen_path(path, "r", 0);
        if (source->file == nullptr)
            return -1;
        // The style text was opened from the archive's contents, so the images it names are looked
        // for beside it there, whatever the search id is.
        source->image_base = source->file;
        return 0;
    }
    if (got >= 2 && magic[0] == 'M' && magic[1] == 'Z') {
        char path[DKA_NAME_MAX * 4];
        char member[NAME_BUFFER];
        // The full path is fetched because the library is loaded by path and not through the open
        // file.
        if (dka_get_full_name_str(*file, path) != 0 || sdf_member_name(*file, member, sizeof member) != 0)
            return -1;
        dka_close(*file);
        source->library = resource_dll_load(path);
        if (source->library == nullptr)
            return -1;
        uint32_t size = 0;
        // The text is used in place, in the library's memory. The library must therefore stay
        // loaded until the lines are parsed and the images are taken from it; close_source unloads
        // it after that.
        source->text = static_cast<const char*>(
            resource_dll_get_data(source->library, member, resource_id(RESOURCE_TYPE_RCDATA), &size));
        if (source->text == nullptr || size == 0)
            return -1;
        source->length = static_cast<int32_t>(size);
        return 0;
    }
    // The test above has already read up to four bytes, and the parser needs the text from its
    // start.
    if (dka_rewind_file(*file) != 0)
        return -1;
    source->file = *file;
    *file = nullptr;
    // Without a search id there are no search paths to try, so image names are taken relative to
    // the style file itself.
    if (search_id == -1)
        source->image_base = source->file;
    return 0;
}

// Turns a colour name into a one-pixel, 32-bit image registered under that name. The name is the
// key: a second entry with the same colour finds the first image and makes no new one.
// DB_HANDLE_ERROR is returned for a name that is no colour.
db_handle color_image(const char* name)
{
    int32_t r = 0, g = 0, b = 0, a = 0;
    if (!_ui_style_parse_color_image_name(name, &r, &g, &b, &a))
        return DB_HANDLE_ERROR;
    db_handle image = _ui_image_db_find(name);
    if (image != DB_HANDLE_ERROR)
        return image;
    image = _ui_image_db_add(name, 0);
    if (image == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    auto* pixels = static_cast<uint8_t*>(getmem(4));
    if (pixels == nullptr)
        return DB_HANDLE_ERROR;
    pixels[0] = static_cast<uint8_t>(r);
    pixels[1] = static_cast<uint8_t>(g);
    pixels[2] = static_cast<uint8_t>(b);
    pixels[3] = static_cast<uint8_t>(a);
    // The buffer is handed over here: style_set_pixels frees it on failure, so nothing is left to
    // free.
    return style_set_pixels(image, 1, 1, 32, pixels) == 0 ? image : DB_HANDLE_ERROR;
}

// Copies the fields kept per state. Margins, size, font, glyph position and tiling belong to the
// whole part and are not touched.
void copy_state(ui_style_part_record* to, int32_t to_state, const ui_style_part_record* from, int32_t from_state)
{
    to->fg[to_state] = from->fg[from_state];
    to->bg[to_state] = from->bg[from_state];
    to->shadow[to_state] = from->shadow[from_state];
    to->glow[to_state] = from->glow[from_state];
    to->glyph[to_state] = from->glyph[from_state];
    to->bg_image[to_state] = from->bg_image[from_state];
    to->offset[to_state] = from->offset[from_state];
    to->transition[to_state] = from->transition[from_state];
}

// The four values are in the order left, top, right, bottom.
ui_style_margins margins_of(const int32_t* values)
{
    return {values[0], values[1], values[2], values[3]};
}

// Applies one entry; 1 when it marks its part present.
int apply_entry(ui_style_entry* entry, ui_style_part_record* records, int32_t search_id, const Source& source,
                char* name_buffer)
{
    // The name entry is handled before the part check, because it speaks of the style as a whole
    // and needs no valid part.
    if (entry->kind == UI_STYLE_ENTRY_NAME) {
        if (name_buffer != nullptr) {
            std::strncpy(name_buffer, entry->text, NAME_BUFFER - 1);
            name_buffer[NAME_BUFFER - 1] = '\0';
        }
        return 0;
    }
    if (entry->part < 0 || entry->part >= UI_STYLE_PART_COUNT)
        return 0;
    ui_style_part_record* record = &records[entry->part];
    // An entry without a state sets state 0. The inherit case still looks at entry->state itself,
    // since there a missing state can mean the whole part.
    const int32_t state = entry->state < 0 ? 0 : entry->state;
    switch (entry->kind) {
    case UI_STYLE_ENTRY_INHERIT: {
        const int32_t base_part = entry->values[0];
        const int32_t base_state = entry->values[1];
        const ui_style_part_record* base = &records[base_part];
        // When neither side names a state, the whole record is taken over, margins and size
        // included. The base is copied as it stands now, so entries that change it later do not
        // reach this part; the order of entries matters.
        if (entry->state < 0 && base_state < 0) {
            if (base_part == entry->part)
                return 0;
            // The font text is duplicated before the record is overwritten, so that both records
            // own a text and style_data_free can free each one.
            char* font = base->font != nullptr ? cstr_dup(base->font) : nullptr;
            freemem_and_null(&record->font);
            *record = *base;
            record->font = font;
            record->font_cache = nullptr;
            return 0;
        }
        // A base without a state means the same state as the target. For an entry at state 2, a
        // base state of -1 copies 2 to 2, while a base state of 0 copies 0 to 2.
        const int32_t from = base_state < 0 ? state : base_state;
        if (base_part == entry->part && from == state)
            return 0;
        copy_state(record, state, base, from);
        return 0;
    }
    case UI_STYLE_PROP_FG:
        record->fg[state] = entry->values[0];
        return 1;
    case UI_STYLE_PROP_SHADOW:
        record->shadow[state] = entry->values[0];
        return 1;
    case UI_STYLE_PROP_GLOW:
        record->glow[state] = entry->values[0];
        return 1;
    case UI_STYLE_PROP_BG:
        record->bg[state] = entry->values[0];
        // A background that is only a one-pixel colour image, perhaps inherited, would stand in
        // for the colour just set, so it is dropped. A real picture stays.
        if (style_image_is_color(record->bg_image[state]))
            record->bg_image[state] = DB_HANDLE_ERROR;
        return 1;
    case UI_STYLE_PROP_GLYPH:
    case UI_STYLE_PROP_BG_IMAGE: {
        db_handle image = DB_HANDLE_ERROR;
        // Colour names count for backgrounds only; a glyph's text goes to the image loader even if
        // it looks like a colour.
        if (entry->kind == UI_STYLE_PROP_BG_IMAGE && _ui_style_parse_color_image_name(entry->text, nullptr, nullptr,
                                                                                      nullptr, nullptr))
            image = color_image(entry->text);
        else
            image = _ui_style_load_image(entry->text, search_id, source.image_base, source.library);
        // An image that cannot be had leaves the earlier value in place, and this entry does not
        // mark the part present.
        if (image == DB_HANDLE_ERROR)
            return 0;
        (entry->kind == UI_STYLE_PROP_GLYPH ? record->glyph : record->bg_image)[state] = image;
        return 1;
    }
    case UI_STYLE_PROP_GLYPH_POSITION:
        record->glyph_position = entry->values[0];
        return 1;
    case UI_STYLE_PROP_GLYPH_MARGINS:
        record->glyph_margins = margins_of(entry->values);
        return 1;
    case UI_STYLE_PROP_CONTENT_MARGINS:
        record->content = margins_of(entry->values);
        return 1;
    case UI_STYLE_PROP_SIZING_MARGINS:
        record->sizing = margins_of(entry->values);
        return 1;
    case UI_STYLE_PROP_SIZE:
        record->size = {entry->values[0], entry->values[1]};
        return 1;
    case UI_STYLE_PROP_TRANSITION:
        record->transition[state] = entry->values[0];
        return 1;
    case UI_STYLE_PROP_OFFSET:
        record->offset[state] = {entry->values[0], entry->values[1]};
        return 1;
    case UI_STYLE_PROP_SIZING_TYPE: {
        const int32_t type = entry->values[0];
        // Type 0 tiles across, 1 tiles down and 2 does both. Other values clear both flags, which
        // leaves the middle to be stretched.
        record->tile_h = type == 0 || type == 2 ? 1 : 0;
        record->tile_v = type == 1 || type == 2 ? 1 : 0;
        return 1;
    }
    case UI_STYLE_PROP_FONT:
        freemem_and_null(&record->font);
        // The record takes the text over from the entry. Clearing entry->text keeps
        // style_free_entries from freeing what the record now owns.
        record->font = entry->text;
        entry->text = nullptr;
        return 1;
    default:
        return 0;
    }
}

// The smallest and largest sizing margins, side by side, among the parts that share one image.
struct TrimBounds {
    ui_style_margins low;
    ui_style_margins high;
};

// The first margins set both ends. Starting from the zeros of a fresh TrimBounds would pull each
// low value down to 0.
void widen(TrimBounds* bounds, const ui_style_margins& m, int first)
{
    if (first) {
        bounds->low = m;
        bounds->high = m;
        return;
    }
    auto lo = [](int32_t& a, int32_t b) { a = b < a ? b : a; };
    auto hi = [](int32_t& a, int32_t b) { a = b > a ? b : a; };
    lo(bounds->low.left, m.left);
    lo(bounds->low.top, m.top);
    lo(bounds->low.right, m.right);
    lo(bounds->low.bottom, m.bottom);
    hi(bounds->high.left, m.left);
    hi(bounds->high.top, m.top);
    hi(bounds->high.right, m.right);
    hi(bounds->high.bottom, m.bottom);
}

// Cuts the stretched middle of an image down to one column, one row or both, when its pixels are
// the same all through. The largest margins say what must be kept, the smallest say how far the
// middle reaches for some part; both are needed because parts with different margins may share the
// image. Static images are left alone.
void trim_image(db_handle image, const TrimBounds& b)
{
    if ((_ui_img_db_get_flags(image) & UI_IMG_STATIC) != 0)
        return;
    int32_t width = 0, height = 0, depth = 0;
    uint8_t* pixels = nullptr;
    if (_ui_img_db_get_geometry(image, &width, &height, &depth, nullptr, &pixels) != 0 || pixels == nullptr)
        return;
    // Below 24 bits a pixel takes one byte, even at depth 1; from 24 bits up it takes four.
    const int32_t bpp = depth < 24 ? 1 : 4;
    const ui_style_margins& lo = b.low;
    const ui_style_margins& hi = b.high;
    auto at = [&](int32_t x, int32_t y) { return pixels + (static_cast<size_t>(y) * width + x) * bpp; };
    int32_t new_width = width;
    // Example: width 100, left margins 5 to 8, right margins 4 to 6. Columns 5 to 95 must be alike
    // within each row, and the new width is 8 + 6 + 1 = 15. An image already that narrow is not
    // tested.
    if (hi.left + hi.right + 1 < width && lo.left >= 0 && lo.left < width - lo.right) {
        int uniform = 1;
        for (int32_t y = 0; y < height && uniform; ++y)
            for (int32_t x = lo.left; x <= width - lo.right - 1 && uniform; ++x)
                uniform = std::memcmp(at(x, y), at(lo.left, y), static_cast<size_t>(bpp)) == 0;
        if (uniform)
            new_width = hi.left + hi.right + 1;
    }
    int32_t new_height = height;
    if (hi.top + hi.bottom + 1 < height && lo.top >= 0 && lo.top < height - lo.bottom) {
        int uniform = 1;
        // Here whole rows are compared with the first middle row, so columns may differ from one
        // another as long as they do not change downwards.
        for (int32_t y = lo.top; y <= height - lo.bottom - 1 && uniform; ++y)
            uniform = std::memcmp(at(0, y), at(0, lo.top), static_cast<size_t>(width) * bpp) == 0;
        if (uniform)
            new_height = hi.top + hi.bottom + 1;
    }
    if (new_width == width && new_height == height)
        return;
    auto* trimmed = static_cast<uint8_t*>(getmem(static_cast<size_t>(new_width) * new_height * bpp));
    if (trimmed == nullptr)
        return;
    for (int32_t y = 0; y < new_height; ++y) {
        // Rows up to hi.top are copied from the same place, and later ones are counted from the
        // bottom. With height 50, hi.top 3 and hi.bottom 3 the new height is 7: rows 0 to 3 stay,
        // rows 4 to 6 come from 47 to 49.
        const int32_t from_y = y <= hi.top || new_height == height ? y : height - (new_height - y);
        uint8_t* row = trimmed + static_cast<size_t>(y) * new_width * bpp;
        if (new_width == width) {
            std::memcpy(row, at(0, from_y), static_cast<size_t>(width) * bpp);
            continue;
        }
        // The left block has one column more than the margin; that extra column is the middle that
        // will be stretched.
        std::memcpy(row, at(0, from_y), static_cast<size_t>(hi.left + 1) * bpp);
        std::memcpy(row + static_cast<size_t>(hi.left + 1) * bpp, at(width - hi.right, from_y),
                    static_cast<size_t>(hi.right) * bpp);
    }
    style_set_pixels(image, new_width, new_height, depth, trimmed);
}

} // namespace

// ---- Records and data ---------------------------------------------------------------------

int style_set_pixels(db_handle image, int32_t width, int32_t height, int32_t depth, uint8_t* pixels)
{
    // Takes over pixels whatever the outcome: on failure they are freed and -1 is returned, on
    // success the image's former buffer is freed. The old pointer has to be fetched before the new
    // geometry replaces it.
    uint8_t* old = nullptr;
    if (_ui_img_db_get_geometry(image, nullptr, nullptr, nullptr, nullptr, &old) != 0)
        old = nullptr;
    if (_ui_image_db_set_geometry(image, width, height, depth, nullptr, pixels) != 0) {
        freemem_and_null(&pixels);
        return -1;
    }
    // Setting the same buffer again must not free it.
    if (old != pixels)
        freemem_and_null(&old);
    return 0;
}

// Gives a record whose fields read as not set. Zero bytes will not do for colours, images, offsets
// and content margins, where 0 is a real value, so those get marks of their own. Sizing margins,
// size, tiling, transitions and font stay at zero. A font still held must be freed before this
// call.
void style_record_init(ui_style_part_record* record)
{
    std::memset(record, 0, sizeof *record);
    for (int32_t s = 0; s < UI_STYLE_STATE_COUNT; ++s) {
        record->fg[s] = UI_STYLE_UNSET;
        record->bg[s] = UI_STYLE_UNSET;
        record->shadow[s] = UI_STYLE_UNSET;
        record->glow[s] = UI_STYLE_NO_COLOR;
        record->glyph[s] = DB_HANDLE_ERROR;
        record->bg_image[s] = DB_HANDLE_ERROR;
        record->offset[s] = {UI_STYLE_UNSET, UI_STYLE_UNSET};
    }
    record->content = {UI_STYLE_UNSET, UI_STYLE_UNSET, UI_STYLE_UNSET, UI_STYLE_UNSET};
    record->glyph_margins = record->content;
    record->glyph_position = 5;
}

void* style_data_create()
{
    auto* records = static_cast<ui_style_part_record*>(
        xar_alloc(UI_STYLE_PART_COUNT, sizeof(ui_style_part_record), 1));
    if (records == nullptr)
        return nullptr;
    xar_resize(&records, UI_STYLE_PART_COUNT);
    for (int32_t i = 0; i < UI_STYLE_PART_COUNT; ++i)
        style_record_init(&records[i]);
    return records;
}

// Frees what each record owns, then the array. The count comes from the array itself, so compacted
// data and full data are both handled.
void style_data_free(void** data)
{
    auto** records = reinterpret_cast<ui_style_part_record**>(data);
    if (records == nullptr || *records == nullptr)
        return;
    for (int32_t i = 0; i < xar_count(records); ++i) {
        freemem_and_null(&(*records)[i].font);
        xar_free(&(*records)[i].font_cache);
    }
    xar_free(records);
}

// The map in which each part has its own record. It is a static array shared by its users and must
// not be freed, unlike a map from style_compact.
int32_t* style_identity_map()
{
    if (!s_identity_made) {
        for (int32_t i = 0; i < UI_STYLE_PART_COUNT; ++i)
            s_identity[i] = i;
        s_identity_made = 1;
    }
    return s_identity;
}

// Without a map the part number is the index. With a compacted style's map, a part the style does
// not define gives the shared last record and not null; null means a part or index out of range.
ui_style_part_record* style_record(void* data, const int32_t* map, int32_t part)
{
    if (data == nullptr || part < 0 || part >= UI_STYLE_PART_COUNT)
        return nullptr;
    auto* records = static_cast<ui_style_part_record*>(data);
    const int32_t index = map != nullptr ? map[part] : part;
    if (index < 0 || index >= xar_count(&records))
        return nullptr;
    return &records[index];
}

int style_image_is_color(db_handle image)
{
    if (image == DB_HANDLE_ERROR)
        return 0;
    return _ui_style_parse_color_image_name(_ui_img_db_get_name(image), nullptr, nullptr, nullptr, nullptr);
}

// Each background image is trimmed once, with the bounds of all records that use it. Trimming it
// part by part would cut the picture for one part's margins while another still needs more of it.
void style_trim_images(void* data)
{
    auto* records = static_cast<ui_style_part_record*>(data);
    const int32_t count = xar_count(&records);
    db_handle* done = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t s = 0; s < UI_STYLE_STATE_COUNT; ++s) {
            const db_handle image = records[i].bg_image[s];
            if (image == DB_HANDLE_ERROR)
                continue;
            int seen = 0;
            for (int32_t d = 0; d < xar_count(&done) && !seen; ++d)
                seen = done[d] == image;
            if (seen)
                continue;
            xar_alloc_or_append(&done, 1, sizeof image, 16, &image);
            TrimBounds bounds{};
            int first = 1;
            for (int32_t j = 0; j < count; ++j) {
                for (int32_t t = 0; t < UI_STYLE_STATE_COUNT; ++t) {
                    if (records[j].bg_image[t] != image)
                        continue;
                    // Sizing margins belong to the part and not to the state, so one matching
                    // state is enough for this record.
                    widen(&bounds, records[j].sizing, first);
                    first = 0;
                    break;
                }
            }
            trim_image(image, bounds);
        }
    }
    xar_free(&done);
}

// Keeps one record for each present part and a single shared one, placed last, for the rest. With
// 3 present parts there are 4 records: the map sends those parts to 0, 1 and 2 and the other 239
// to 3. The map is left null when nothing is compacted, and the data then stays indexed by part.
void style_compact(void** data, const int32_t* present, int32_t** map)
{
    *map = nullptr;
    auto* records = static_cast<ui_style_part_record*>(*data);
    int32_t parts = 0;
    for (int32_t i = 0; i < UI_STYLE_PART_COUNT; ++i)
        parts += present[i] ? 1 : 0;
    // With 241 parts present the result would again be 242 records and save nothing. The limit
    // also makes sure that at least two parts are absent, so spare is set below.
    if (parts > UI_STYLE_PART_COUNT - 2)
        return;
    auto* new_map = static_cast<int32_t*>(getmem(sizeof(int32_t) * UI_STYLE_PART_COUNT));
    auto* compact = static_cast<ui_style_part_record*>(xar_alloc(parts + 1, sizeof(ui_style_part_record), 1));
    if (new_map == nullptr || compact == nullptr) {
        freemem_and_null(&new_map);
        xar_free(&compact);
        return;
    }
    xar_resize(&compact, parts + 1);
    int32_t next = 0;
    int32_t spare = -1;
    for (int32_t i = 0; i < UI_STYLE_PART_COUNT; ++i) {
        if (present[i]) {
            new_map[i] = next;
            compact[next++] = records[i];
            // The compact record now owns the font and its cache. The old pointers are cleared so
            // that style_data_free does not free them with the old array.
            records[i].font = nullptr;
            records[i].font_cache = nullptr;
        } else {
            new_map[i] = parts;
            if (spare < 0)
                spare = i;
        }
    }
    compact[parts] = records[spare];
    records[spare].font = nullptr;
    records[spare].font_cache = nullptr;
    style_data_free(data);
    *data = compact;
    *map = new_map;
}

// ---- Images ------------------------------------------------------------------------------

const char* _ui_style_resolve_path(dka* style_file, const char* name)
{
    // Returns either name itself or the static buffer, so the result must not be freed. Whenever
    // no path can be made, the name is passed back unchanged.
    if (style_file == nullptr || name == nullptr)
        return name;
    dka* joined = nullptr;
    if (dka_alloc_qor_file(&joined) != 0)
        return name;
    const char* result = name;
    if (dka_parse_to_qor_file_rel(joined, style_file, name) == 0 && dka_get_full_name_str(joined, s_resolved) == 0)
        result = s_resolved;
    dka_free_qor_file(&joined);
    return result;
}

db_handle _ui_style_load_image(const char* name, int32_t search_id, dka* style_file, ResourceDll* library)
{
    // An image already registered under the bare name is reused before a library or file is tried.
    db_handle image = _ui_image_db_find(name);
    if (image != DB_HANDLE_ERROR)
        return image;
    if (library != nullptr) {
        uint32_t size = 0;
        const void* data = resource_dll_get_data(library, name, resource_id(RESOURCE_TYPE_RCDATA), &size);
        if (data != nullptr && _ui_img_create_from_data(name, data, static_cast<int32_t>(size)) == 0)
            image = _ui_image_db_find(name);
        if (image == DB_HANDLE_ERROR)
            uimsg_error(UIMSG_UI_INTERNAL, "Failed to load image \"%s\"", name);
        return image;
    }
    const char* path = style_file != nullptr ? _ui_style_resolve_path(style_file, name) : name;
    // The path may lie in the shared static buffer, and it is needed again after loading, as the
    // key under which the image is looked up.
    char* copy = cstr_dup(path);
    if (copy == nullptr)
        return DB_HANDLE_ERROR;
    if (_ui_image_load(copy, search_id) != 0)
        uimsg_error(UIMSG_UI_INTERNAL, "Failed to load image \"%s\"", name);
    image = _ui_image_db_find(copy);
    freemem_and_null(&copy);
    return image;
}

// ---- Building ------------------------------------------------------------------------------

void* _ui_style_build_data(const char* style_name, dka** file, const char* text, int32_t length, int32_t search_id,
                           char* name_buffer, ui_color_scheme** scheme, ui_style_font_entry** fonts,
                           ui_style_class_default** class_defaults, int32_t** map, int32_t unload_index)
{
    (void)style_name;
    if (map != nullptr)
        *map = nullptr;
    if (scheme != nullptr)
        *scheme = nullptr;
    Source source;
    // Text in memory wins over a file; the file is looked at only when length is below 1.
    if (length >= 1) {
        source.text = text;
        source.length = length;
    } else if (file == nullptr || *file == nullptr || open_source(file, search_id, &source) != 0) {
        if (file != nullptr)
            dka_dispose(file);
        close_source(&source);
        return nullptr;
    }

    const ui_style_source lines = {source.text, source.length, source.file};
    ui_style_entry* entries = _ui_style_parse_lines(&lines, scheme, fonts, class_defaults);
    // Text that yields no entries counts as failure, so null is returned and no half-made style
    // reaches the caller.
    if (xar_count(&entries) == 0) {
        style_free_entries(&entries);
        close_source(&source);
        if (scheme != nullptr)
            *scheme = nullptr;
        return nullptr;
    }
    // The old style is unloaded only when the new text has given at least one entry. A missing or
    // empty file therefore leaves the style in use as it was.
    if (unload_index != -1)
        _ui_style_unload(unload_index);
    void* data = style_data_create();
    int32_t present[UI_STYLE_PART_COUNT] = {};
    if (data != nullptr) {
        auto* records = static_cast<ui_style_part_record*>(data);
        for (int32_t i = 0; i < xar_count(&entries); ++i) {
            ui_style_entry* entry = &entries[i];
            if (apply_entry(entry, records, search_id, source, name_buffer) && entry->part >= 0)
                present[entry->part] = 1;
        }
    }
    style_free_entries(&entries);
    // The source is closed only after the entries are applied, since image loading still uses its
    // file and its library.
    close_source(&source);
    if (file != nullptr)
        dka_dispose(file);
    if (scheme != nullptr && *scheme != nullptr)
        (*scheme)->name = name_buffer;
    if (data == nullptr)
        return nullptr;
    style_trim_images(data);
    // A caller that passes no map gets all 242 records, indexed by part.
    if (map != nullptr)
        style_compact(&data, present, map);
    return data;
}

// ---- Finding files -------------------------------------------------------------------------

int style_switch_on(const ui_hidden_name& name, int32_t* cache)
{
    // The switch is on unless its value starts with F or f; an unset variable therefore means on.
    // The environment is read once and the answer stays in *cache, which must start out negative.
    if (*cache < 0) {
        const char* value = _ui_getenv_hidden(name);
        *cache = value != nullptr && (value[0] == 'F' || value[0] == 'f') ? 0 : 1;
        // The address is kept so that style_switches_forget can reset the cache, so the cache has
        // to live as long as the process. The search keeps it from being listed twice when it is
        // read again after a reset.
        if (std::find(s_switches_read.begin(), s_switches_read.end(), cache) == s_switches_read.end())
            s_switches_read.push_back(cache);
    }
    return *cache;
}

void style_switches_forget()
{
    for (int32_t* cache : s_switches_read)
        *cache = -1;
}

int _ui_style_resdll_allowed()
{
    return style_switch_on(RESDLL_SWITCH, &s_resdll_switch);
}

dka* _ui_style_open_file(const char* name, int32_t* search_id, int32_t from_library, const char** text,
                         uint32_t* length)
{
    if (text != nullptr)
        *text = nullptr;
    dka* probe = dka_new_from_path(name);
    const int full = probe != nullptr && dka_is_full_path(probe);
    dka_free_qor_file(&probe);
    dka* file = nullptr;
    char16_t* wide = btk_utf8_to_wide_dup(name);
    if (wide == nullptr)
        return nullptr;
    if (full) {
        *search_id = -1;
        file = dka_fopen_path(name, "r", 0);
    } else {
        // A null return does not always mean failure: if the library holds the style, *text and
        // *length carry it. The caller must look at *text before giving up, and must pass length
        // whenever it passes text.
        if (from_library && text != nullptr && _ui_style_resdll_allowed()) {
            uint32_t size = 0;
            const void* data = _ui_style_resdll_find_file(name, ".sdf", *search_id, 1, &size);
            if (data != nullptr) {
                // A style file on the search path for id -1 goes before the copy in the library,
                // so the library's text is handed out only when no such file is found.
                const char* global = _ui_style_compiled_search_path(-1);
                file = global != nullptr ? _ui_style_files_have_versions(global, wide, u".sdf", "r", nullptr)
                                         : nullptr;
                if (file == nullptr) {
                    *text = static_cast<const char*>(data);
                    *length = size;
                    btk_free(wide);
                    return nullptr;
                }
            }
        }
        // For a relative name the compiled search path is tried first and the image search path
        // second; the first file found wins.
        const char* compiled = _ui_style_compiled_search_path(*search_id);
        if (file == nullptr && compiled != nullptr)
            file = _ui_style_files_have_versions(compiled, wide, u".sdf", "r", nullptr);
        const char* resources = _ui_style_image_search_path(*search_id);
        if (file == nullptr && resources != nullptr)
            file = _ui_style_files_have_versions(resources, wide, u".sdf", "r", nullptr);
    }
    btk_free(wide);
    // This holds for full paths too: "look.txt" opens, but is closed again and null is returned.
    if (file != nullptr && !ends_with_sdf(file))
        dka_dispose(&file);
    return file;
}

void* _ui_style_parse_file(const char* name, int32_t search_id, char* name_buffer, ui_color_scheme** scheme,
                           ui_style_font_entry** fonts, ui_style_class_default** class_defaults,
                           int32_t unload_index)
{
    dka* file = nullptr;
    if (search_id == -1) {
        file = dka_fopen_path(name, "r", 0);
    } else {
        int32_t id = search_id;
        file = _ui_style_open_file(name, &id, 0, nullptr, nullptr);
    }
    if (file == nullptr)
        return nullptr;
    // The id -1 makes images resolve next to the file, even if the file was found through a search
    // id. No map is asked for, so the records come back uncompacted.
    return _ui_style_build_data(name, &file, nullptr, 0, -1, name_buffer, scheme, fonts, class_defaults, nullptr,
                                unload_index);
}
