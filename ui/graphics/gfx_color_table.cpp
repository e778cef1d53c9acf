// The colour table's values in the UI database: the driver data, palette,
// depth and the native arrays of "UI_COLOR_CURRENT_COLORS", which the
// kernel's start makes under "UI_COLOR".
#include "ui/graphics/gfx_color.h"

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/graphics/internal/gfx_color_internal.h"
#include "ui/graphics/internal/gfx_keys.h"

namespace {

// These numbers are the value names under the key, so they must agree with those the kernel's
// start uses when it makes the values.
enum : int32_t {
    VALUE_DRIVER_DATA = 0,
    VALUE_PALETTE = 1,
    VALUE_DEPTH = 2,
    VALUE_BASIC = 3,
    VALUE_DEFAULT_TABLE = 4,
    VALUE_TABLE = 5,
    VALUE_INDEX_MAP = 6,
};

db_handle current_colors()
{
    static db_handle s_key = DB_HANDLE_ERROR;
    return gfx_kept_key(&s_key, "/UI/UI_KERNEL/UI_COLOR/UI_COLOR_CURRENT_COLORS", "UI_COLOR_CURRENT_COLORS");
}

// Gives the stored elements themselves and not a copy: apply_scheme changes colours by writing
// through this pointer. Null when the value is missing, so callers test it before indexing.
int32_t* array_value(int32_t name)
{
    const db_handle value = db_value_by_name(current_colors(), name);
    int32_t* elements = nullptr;
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &elements) == nullptr)
        return nullptr;
    return elements;
}

// The value here is itself a pointer. A null result may mean a missing value or a stored null; the
// two cannot be told apart.
void* pointer_value(int32_t name)
{
    const db_handle value = db_value_by_name(current_colors(), name);
    void* pointer = nullptr;
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &pointer) == nullptr)
        return nullptr;
    return pointer;
}

// elements must hold count entries. They are written one at a time, so a failure part way returns
// -1 with the earlier ones already replaced.
int store_array(int32_t name, const int32_t* elements, int32_t count)
{
    const db_handle value = db_value_by_name(current_colors(), name);
    if (value == DB_HANDLE_ERROR)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        if (db_modify_value(value, db_int_data(elements[i]), i) == 0)
            return -1;
    }
    return 0;
}

int store_pointer(int32_t name, void* pointer)
{
    // The address of the pointer is passed because the pointer is the data to store; what it
    // points to is not copied and must outlive its use. The database's 0 for failure becomes -1.
    return db_modify_value_by_name(current_colors(), name, &pointer, 0) == 0 ? -1 : 0;
}

} // namespace

// Found as the parent of the current colours' key, so the scheme code depends on that key having
// been made first.
db_handle gfx_color_key()
{
    const db_handle current = current_colors();
    return current == DB_HANDLE_ERROR ? DB_HANDLE_ERROR : db_parent_key(current);
}

int32_t _ui_krn_color_lookup(int32_t index)
{
    const int32_t* table = array_value(VALUE_TABLE);
    if (table == nullptr)
        return 0;
    // An index outside the table reads entry 0: -1 and UI_COLOR_TABLE_SIZE both give table[0].
    // Without a table the result is 0, which can also be a real native.
    if (index < 0 || index >= UI_COLOR_TABLE_SIZE)
        index = 0;
    return table[index];
}

int32_t* _ui_krn_color_get_table()
{
    return array_value(VALUE_TABLE);
}

int32_t* _ui_krn_color_get_default_table()
{
    return array_value(VALUE_DEFAULT_TABLE);
}

int32_t* _ui_krn_color_get_index_map()
{
    return array_value(VALUE_INDEX_MAP);
}

int32_t* _ui_krn_color_get_basic()
{
    return array_value(VALUE_BASIC);
}

void* _ui_krn_color_get_palette()
{
    return pointer_value(VALUE_PALETTE);
}

void* _ui_krn_color_get_driver_data()
{
    return pointer_value(VALUE_DRIVER_DATA);
}

// 0 stands for a depth that could not be read, so test for it before using the depth in a
// calculation.
int32_t _ui_krn_color_get_depth()
{
    int32_t depth = 0;
    const db_handle value = db_value_by_name(current_colors(), VALUE_DEPTH);
    if (value == DB_HANDLE_ERROR || db_retrieve_value(value, &depth) == nullptr)
        return 0;
    return depth;
}

// natives must hold UI_COLOR_TABLE_SIZE entries, as the whole table is replaced; to change single
// colours, write through _ui_krn_color_get_table.
int _ui_krn_color_set_table(const int32_t* natives)
{
    return store_array(VALUE_TABLE, natives, UI_COLOR_TABLE_SIZE);
}

int _ui_krn_color_set_default_table(const int32_t* natives)
{
    return store_array(VALUE_DEFAULT_TABLE, natives, UI_COLOR_TABLE_SIZE);
}

int _ui_krn_color_set_basic(const int32_t* natives)
{
    return store_array(VALUE_BASIC, natives, UI_COLOR_BASIC_COUNT);
}

int _ui_krn_color_set_depth(int32_t depth)
{
    return db_modify_value_by_name(current_colors(), VALUE_DEPTH, db_int_data(depth), 0) == 0 ? -1 : 0;
}

int _ui_krn_color_set_palette(void* palette)
{
    return store_pointer(VALUE_PALETTE, palette);
}

int _ui_krn_color_set_driver_data(void* data)
{
    return store_pointer(VALUE_DRIVER_DATA, data);
}
