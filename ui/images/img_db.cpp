// This module implements the image records' accessors over the UI database:
// one direct-keyclass key per image under "UI_IMAGE", named by a counter,
// with its values by number, and the name hash the kernel keeps as the
// "UI_IMAGE" key's value 0.
#include <cstdio>
#include <cstring>

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/images/img_record.h"
#include "ui/kernel/krn_name_hash.h"
#include "zarevud/rtlcore/memmgr.h"

namespace imgstore {
namespace {

// The numbers are the names of a record's values. 0 to 11 are created with the record, 12 to 15 by
// _ui_image_db_set_lists when first needed. Loops run over 2 to 5 as integers, 6 to 10 as pointers
// and 7 to 10 as the system objects, so these groups must stay together and in this order.
enum : int32_t {
    VALUE_FLAGS = 0,
    VALUE_NAME = 1,
    VALUE_WIDTH = 2,
    VALUE_HEIGHT = 3,
    VALUE_DEPTH = 4,
    VALUE_HOT_SPOT = 5,
    VALUE_PIXELS = 6,
    VALUE_COLOR = 7,
    VALUE_MASK = 8,
    VALUE_MONO = 9,
    VALUE_CURSOR = 10,
    VALUE_SOURCE = 11,
    VALUE_LIST = 12,
    VALUE_DELAYS = 13,
    VALUE_FRAME = 14,
    VALUE_TIMER = 15,
};

// The key of the records, kept while it is the same key.
db_handle images_key()
{
    static db_handle s_key = DB_HANDLE_ERROR;
    // A kept handle may have gone stale or now stand for another key, so both its validity and its
    // name are checked before it is used again.
    if (db_is_key_handle(s_key)) {
        const char* name = db_key_name(s_key);
        if (name != nullptr && std::strcmp(name, "UI_IMAGE") == 0)
            return s_key;
    }
    s_key = db_key_by_name("/UI/UI_KERNEL/UI_IMAGE");
    return s_key;
}

// The counter that names records lives in the key (value 1), so a new
// database counts from 0 again; names only have to be unique under it.
int32_t take_record_number(db_handle key)
{
    int32_t next = 0;
    // The first call stores 1 and hands out 0; later calls hand out the stored number and store
    // the next, giving 0, 1, 2 and so on. Numbers of removed records are not used again.
    if (db_value_by_name(key, 1) == DB_HANDLE_ERROR) {
        if (db_add_value(key, 1, DB_TYPE_INT32, db_int_data(1), 0) == DB_HANDLE_ERROR)
            return -1;
        return 0;
    }
    // The number is handed out only when the increment was stored; otherwise two records could get
    // the same key name.
    if (db_inquire_value_by_name(key, 1, &next, 0) == nullptr ||
        db_modify_value_by_name(key, 1, db_int_data(next + 1), 0) != 1)
        return -1;
    return next;
}

ui_name_hash_t* name_hash()
{
    // The hash is looked up on each call and not kept, so it follows the key when the database
    // changes. Null means the key or its value 0 is absent, and callers then treat names as not
    // found.
    const db_handle key = images_key();
    if (key == DB_HANDLE_ERROR)
        return nullptr;
    void* hash = nullptr;
    const db_handle value = db_value_by_name(key, 0);
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &hash) == nullptr)
        return nullptr;
    return static_cast<ui_name_hash_t*>(hash);
}

bool is_record(db_handle image)
{
    return image != DB_HANDLE_ERROR && db_is_key_handle(image);
}

int32_t get_int(db_handle image, int32_t name, int32_t fallback)
{
    int32_t value = fallback;
    // The fallback covers both a handle that is no record and a value that cannot be read, so
    // callers cannot tell these from a stored value equal to it.
    if (is_record(image) && db_inquire_value_by_name(image, name, &value, 0) == nullptr)
        return fallback;
    return value;
}

int set_int(db_handle image, int32_t name, int32_t value)
{
    if (!is_record(image))
        return -1;
    // The database reports the number 1 for a changed value; the accessors turn that into 0 and
    // everything else into -1.
    return db_modify_value_by_name(image, name, db_int_data(value), 0) == 1 ? 0 : -1;
}

void* get_pointer(db_handle image, int32_t name)
{
    void* pointer = nullptr;
    if (!is_record(image))
        return nullptr;
    const db_handle value = db_value_by_name(image, name);
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &pointer) == nullptr)
        return nullptr;
    return pointer;
}

int set_pointer(db_handle image, int32_t name, void* pointer)
{
    if (!is_record(image))
        return -1;
    // The address of the pointer is passed, so the value holds the pointer itself and not what it
    // points at.
    return db_modify_value_by_name(image, name, &pointer, 0) == 1 ? 0 : -1;
}

// The array of value name with its count, or null and 0.
const int32_t* get_array(db_handle image, int32_t name, int32_t* count)
{
    *count = 0;
    const db_handle value = db_value_by_name(image, name);
    if (value == DB_HANDLE_ERROR || db_value_info_count(value, count) == 0)
        return nullptr;
    int32_t* elements = nullptr;
    (void)db_retrieve_value(value, &elements);
    // Keeps the count and the pointer in step: a null array is reported with count 0.
    if (elements == nullptr)
        *count = 0;
    return elements;
}

// Adds value name when the record lacks it, else replaces its elements.
int store_array(db_handle image, int32_t name, const int32_t* elements, int32_t count)
{
    // Null elements with count 0 are used by _ui_image_db_set_lists to create an empty value or to
    // empty an existing one.
    if (db_value_by_name(image, name) == DB_HANDLE_ERROR)
        return db_add_value(image, static_cast<uint32_t>(name), DB_TYPE_INT_ARRAY, elements, count) ==
                       DB_HANDLE_ERROR
                   ? -1
                   : 0;
    return db_modify_value_array_by_name(image, name, elements, count) == 1 ? 0 : -1;
}

} // namespace

db_handle _ui_image_db_add(const char* name, int32_t static_flag)
{
    if (name == nullptr)
        return DB_HANDLE_ERROR;
    // Adding a known name returns its record unchanged; static_flag has no effect on it.
    const db_handle existing = _ui_image_db_find(name);
    if (existing != DB_HANDLE_ERROR)
        return existing;
    const db_handle key = images_key();
    ui_name_hash_t* hash = name_hash();
    // The hash is checked first, so no number is used up when the record could not be entered in
    // it.
    const int32_t number = hash != nullptr ? take_record_number(key) : -1;
    if (number < 0)
        return DB_HANDLE_ERROR;
    // The longest number, 2147483647, takes 10 digits and the NUL, which fits in 16.
    char key_name[16];
    (void)std::snprintf(key_name, sizeof key_name, "%d", number);
    const db_handle image = db_add_subkey(key, key_name, DB_KEYCLASS_DIRECT);
    if (image == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    const void* none = nullptr;
    // The values are added in the order of their numbers, from flags to source. The first failure
    // clears added, which skips all later steps up to the clean-up below.
    bool added = db_add_value(image, VALUE_FLAGS, DB_TYPE_INT32, db_int_data(static_flag ? UI_IMG_STATIC : 0), 0) !=
                     DB_HANDLE_ERROR &&
                 db_add_value(image, VALUE_NAME, DB_TYPE_ASCII, name, 0) != DB_HANDLE_ERROR;
    for (int32_t value = VALUE_WIDTH; added && value <= VALUE_HOT_SPOT; ++value)
        added = db_add_value(image, static_cast<uint32_t>(value), DB_TYPE_INT32, db_int_data(0), 0) != DB_HANDLE_ERROR;
    for (int32_t value = VALUE_PIXELS; added && value <= VALUE_CURSOR; ++value)
        added = db_add_value(image, static_cast<uint32_t>(value), DB_TYPE_VOID, &none, 0) != DB_HANDLE_ERROR;
    // DB_HANDLE_ERROR as the source means that the image has none.
    added = added && db_add_value(image, VALUE_SOURCE, DB_TYPE_INT32, db_int_data(static_cast<int32_t>(DB_HANDLE_ERROR)),
                                  0) != DB_HANDLE_ERROR;
    // The hash is given the name as the record holds it, not the caller's string.
    const char* stored = added ? _ui_image_db_get_name(image) : nullptr;
    // A record that cannot be found by name would be of no use, so its key is deleted again when
    // the hash refuses it or a value could not be added.
    if (stored == nullptr || _ui_name_hash_insert(hash, stored, static_cast<int32_t>(image)) != 0) {
        (void)db_del_key(image);
        return DB_HANDLE_ERROR;
    }
    return image;
}

db_handle _ui_image_db_find(const char* name)
{
    ui_name_hash_t* hash = name_hash();
    if (hash == nullptr || name == nullptr)
        return DB_HANDLE_ERROR;
    // Compares the whole name, where _ui_image_db_find_len passes on a length.
    return _ui_name_hash_find_entry(hash, name, UI_NAME_HASH_WHOLE_NAME);
}

db_handle _ui_image_db_find_len(const char* name, int32_t n)
{
    ui_name_hash_t* hash = name_hash();
    // A negative length is refused here so that it cannot reach the hash.
    if (hash == nullptr || name == nullptr || n < 0)
        return DB_HANDLE_ERROR;
    return _ui_name_hash_find_entry(hash, name, n);
}

int32_t _ui_image_db_get_flags(db_handle image)
{
    // 0 also for a handle that is no record, so a flag test on it comes out as not set.
    return get_int(image, VALUE_FLAGS, 0);
}

int _ui_image_db_set_flags(db_handle image, int32_t flags)
{
    return set_int(image, VALUE_FLAGS, flags);
}

const char* _ui_image_db_get_name(db_handle image)
{
    if (!is_record(image))
        return nullptr;
    const char* name = nullptr;
    const db_handle value = db_value_by_name(image, VALUE_NAME);
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &name) == nullptr)
        return nullptr;
    return name;
}

int _ui_image_db_get_geometry(db_handle image, int32_t* width, int32_t* height, int32_t* depth, int32_t* hot_spot,
                              uint8_t** pixels)
{
    // Returns 0 without touching the outputs, so callers have to initialise them before the call.
    if (!is_record(image))
        return 0;
    // Each output may be null. An integer that cannot be read keeps the caller's value, while
    // pixels becomes null.
    if (width != nullptr)
        *width = get_int(image, VALUE_WIDTH, *width);
    if (height != nullptr)
        *height = get_int(image, VALUE_HEIGHT, *height);
    if (depth != nullptr)
        *depth = get_int(image, VALUE_DEPTH, *depth);
    if (hot_spot != nullptr)
        *hot_spot = get_int(image, VALUE_HOT_SPOT, *hot_spot);
    if (pixels != nullptr)
        *pixels = static_cast<uint8_t*>(get_pointer(image, VALUE_PIXELS));
    return 0;
}

int _ui_image_db_set_geometry(db_handle image, int32_t width, int32_t height, int32_t depth, int32_t hot_spot,
                              uint8_t* pixels)
{
    // Stops at the first failure; values written before it stay changed.
    if (set_int(image, VALUE_WIDTH, width) != 0 || set_int(image, VALUE_HEIGHT, height) != 0 ||
        set_int(image, VALUE_DEPTH, depth) != 0 || set_int(image, VALUE_HOT_SPOT, hot_spot) != 0)
        return -1;
    // Null pixels with a positive size mean that the stored pointer is kept: 16 by 16 with null
    // changes only the numbers, 0 by 0 with null clears the pointer. An old buffer is not freed
    // here; that is left to the caller.
    if (pixels != nullptr || width <= 0 || height <= 0)
        return set_pointer(image, VALUE_PIXELS, pixels);
    return 0;
}

int _ui_image_db_get_sysdep(db_handle image, void** color, void** mask, void** mono, void** cursor)
{
    if (!is_record(image))
        return -1;
    void** outs[] = {color, mask, mono, cursor};
    // Steps through the values 7 to 10 in the order of the parameters, which therefore has to
    // match the numbering of the values.
    for (int32_t i = 0; i < 4; ++i)
        if (outs[i] != nullptr)
            *outs[i] = get_pointer(image, VALUE_COLOR + i);
    return 0;
}

int _ui_image_db_set_sysdep(db_handle image, void* const* color, void* const* mask, void* const* mono,
                            void* const* cursor)
{
    if (!is_record(image))
        return -1;
    void* const* ins[] = {color, mask, mono, cursor};
    int result = 0;
    // A null argument leaves its value alone, and the address of a null pointer clears it. One
    // failure does not stop the others but makes the result -1.
    for (int32_t i = 0; i < 4; ++i)
        if (ins[i] != nullptr && set_pointer(image, VALUE_COLOR + i, *ins[i]) != 0)
            result = -1;
    return result;
}

db_handle _ui_image_db_get_source(db_handle image)
{
    // The handle is stored as a 32-bit integer and cast back; an unreadable source gives
    // DB_HANDLE_ERROR, the same as none.
    return static_cast<db_handle>(get_int(image, VALUE_SOURCE, static_cast<int32_t>(DB_HANDLE_ERROR)));
}

int _ui_image_db_set_source(db_handle image, db_handle source)
{
    return set_int(image, VALUE_SOURCE, static_cast<int32_t>(source));
}

int32_t _ui_image_db_get_lists(db_handle image, const int32_t** list, const int32_t** delays)
{
    const int32_t flags = _ui_image_db_get_flags(image);
    int32_t count = 0;
    // The flag is tested first because the list value may exist only as an empty place holder.
    if (list != nullptr) {
        *list = (flags & UI_IMG_HAS_LIST) != 0 ? get_array(image, VALUE_LIST, &count) : nullptr;
        if (*list == nullptr)
            count = 0;
    }
    if (delays != nullptr) {
        // When both arrays are asked for, the count returned is that of the delays: an image with
        // a list of four and no animation gives 0, with *list still set. Ask for the list alone to
        // get its length.
        count = 0;
        *delays = (flags & UI_IMG_ANIMATED) != 0 ? get_array(image, VALUE_DELAYS, &count) : nullptr;
        if (*delays == nullptr)
            count = 0;
    }
    return count;
}

int _ui_image_db_set_lists(db_handle image, int32_t count, const int32_t* list, const int32_t* delays)
{
    if (!is_record(image))
        return -1;
    int32_t flags = _ui_image_db_get_flags(image);
    // The values keep their numbers as positions: the list comes before
    // the delays even when only delays are stored.
    if (count > 0 && list != nullptr) {
        // A new list replaces the old one. Without a new list an existing one is emptied, but its
        // flag stays set.
        if (store_array(image, VALUE_LIST, list, count) != 0)
            return -1;
        flags |= UI_IMG_HAS_LIST;
    } else if ((flags & UI_IMG_HAS_LIST) != 0) {
        (void)store_array(image, VALUE_LIST, nullptr, 0);
    } else if (delays != nullptr && db_value_by_name(image, VALUE_LIST) == DB_HANDLE_ERROR) {
        (void)store_array(image, VALUE_LIST, nullptr, 0);
    }
    // Also entered for an animated image that gets no new delays: its delays are emptied and its
    // frame goes back to 0.
    if (delays != nullptr || (flags & UI_IMG_ANIMATED) != 0) {
        if (store_array(image, VALUE_DELAYS, delays, delays != nullptr && count > 0 ? count : 0) != 0)
            return -1;
        const void* none = nullptr;
        // Frame and timer are created together with the first delays, so testing for the frame
        // covers both. Later calls reset them to 0 and null; the timer itself is not stopped here,
        // only its pointer is cleared.
        if (db_value_by_name(image, VALUE_FRAME) == DB_HANDLE_ERROR) {
            if (db_add_value(image, VALUE_FRAME, DB_TYPE_INT32, db_int_data(0), 0) == DB_HANDLE_ERROR ||
                db_add_value(image, VALUE_TIMER, DB_TYPE_VOID, &none, 0) == DB_HANDLE_ERROR)
                return -1;
        } else {
            (void)set_int(image, VALUE_FRAME, 0);
            (void)set_pointer(image, VALUE_TIMER, nullptr);
        }
        // The animated flag is only ever set here, not cleared.
        if (delays != nullptr)
            flags |= UI_IMG_ANIMATED;
    }
    // The flags are written last, so a failure above leaves them as they were and they do not
    // announce an array that was not stored.
    return _ui_image_db_set_flags(image, flags);
}

int32_t _ui_image_db_get_frame(db_handle image)
{
    // The readers of frame and timer go by the animated flag, while the setters below go by the
    // presence of the value.
    if ((_ui_image_db_get_flags(image) & UI_IMG_ANIMATED) == 0)
        return 0;
    return get_int(image, VALUE_FRAME, 0);
}

int _ui_image_db_set_frame(db_handle image, int32_t frame)
{
    // The value is not created here: an image that never had delays gives -1.
    return db_value_by_name(image, VALUE_FRAME) == DB_HANDLE_ERROR ? -1 : set_int(image, VALUE_FRAME, frame);
}

void* _ui_image_db_get_timer(db_handle image)
{
    if ((_ui_image_db_get_flags(image) & UI_IMG_ANIMATED) == 0)
        return nullptr;
    return get_pointer(image, VALUE_TIMER);
}

int _ui_image_db_set_timer(db_handle image, void* timer)
{
    return db_value_by_name(image, VALUE_TIMER) == DB_HANDLE_ERROR ? -1 : set_pointer(image, VALUE_TIMER, timer);
}

int _ui_image_db_remove(db_handle image)
{
    if (!is_record(image))
        return -1;
    ui_name_hash_t* hash = name_hash();
    const char* name = _ui_image_db_get_name(image);
    // The entry is taken out of the hash before the key is deleted, because the name needed for it
    // is stored in the record. The pixels and system objects are not released here.
    if (hash != nullptr && name != nullptr)
        (void)_ui_name_hash_remove(hash, name, static_cast<int32_t>(image));
    return db_del_key(image) == 1 ? 0 : -1;
}

int32_t _ui_image_db_list(db_handle** images)
{
    const db_handle key = images_key();
    const int32_t count = key == DB_HANDLE_ERROR ? 0 : db_subkey_count(key);
    // A null argument asks for the count only.
    if (images == nullptr)
        return count < 0 ? 0 : count;
    *images = nullptr;
    if (count <= 0)
        return 0;
    // The array comes from getmem and belongs to the caller. The walk stops at the counted size,
    // and the result is the number of handles really found.
    auto* handles = static_cast<db_handle*>(getmem(sizeof(db_handle) * static_cast<size_t>(count)));
    int32_t found = 0;
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR && found < count;
         child = db_next_subkey(key, child))
        handles[found++] = child;
    *images = handles;
    return found;
}

int32_t _ui_image_list_names(char*** names)
{
    if (names == nullptr)
        return _ui_image_db_list(nullptr);
    db_handle* images = nullptr;
    const int32_t count = _ui_image_db_list(&images);
    *names = nullptr;
    // The handle array is null in this case, so there is nothing to free.
    if (count <= 0)
        return 0;
    auto** copies = static_cast<char**>(getmem(sizeof(char*) * static_cast<size_t>(count)));
    for (int32_t i = 0; i < count; ++i) {
        const char* name = _ui_image_db_get_name(images[i]);
        const size_t length = name != nullptr ? std::strlen(name) : 0;
        // Every name is a copy of its own, to be freed along with the array. The extra byte is the
        // NUL, which relies on getmem returning zeroed memory; a record without a name gives an
        // empty text.
        copies[i] = static_cast<char*>(getmem(length + 1));
        if (length > 0)
            std::memcpy(copies[i], name, length);
    }
    freemem(images);
    *names = copies;
    return count;
}

int32_t _ui_image_update_flags(const ui_image_draw_rec* draw)
{
    if (draw == nullptr)
        return 0;
    const db_handle image = draw->ref.image;
    // The analysis runs on the size and pixels in the draw record, not on those stored in the
    // database, so the two should agree.
    const int32_t analysed = _ui_image_compute_flags(draw->width, draw->height, draw->depth, draw->pixels);
    // Only the analysis bits are replaced; others, such as UI_IMG_STATIC, keep their state.
    const int32_t flags = (_ui_image_db_get_flags(image) & ~UI_IMG_ANALYSIS_BITS) | analysed;
    (void)_ui_image_db_set_flags(image, flags);
    return flags;
}

} // namespace imgstore
