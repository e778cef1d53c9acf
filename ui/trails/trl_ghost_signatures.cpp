// This module implements the signature rows of the operations a ghost
// session records and the writer of their arguments.
#include "ui/trails/internal/trl_ghost_signatures.h"

#include <string>

#include "coretools/services/ct_strdup.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_image_info.h"
#include "ui/kernel/krn_class.h"
#include "ui/loop/loop_keys.h"
#include "ui/trails/trl_codec.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uitrl {

namespace {

// These two attributes end an attribute list early, because what follows them is a nested
// operation or action and not a plain value.
constexpr int32_t kAttrOperation = 245;
constexpr int32_t kAttrAction = 246;

// Component operations, sorted by id.
const ghost_signature s_component_rows[] = {
    {2001, "ChangeItemlabel", {13, 15, 0}, 0},
    {2002, "DialogReconfigure", {8, 8, 8, 8, 0}, 0},
    {2009, "RaiseDialog", {0}, 0},
    {2010, "ActivateDialog", {0}, 0},
    {2051, "SetFractionValue", {20, 0}, 0},
    {2053, "AddComponent", {13, 14, 2, 0}, 0},
    {2054, "InsertComponent", {8, 13, 13, 14, 2, 0}, 0},
    {2117, "FindText", {15, 8, 8, 1, 0}, 0},
    {2130, "InsertRows", {13, 29, 32, 3, 0}, 0},
    {2166, "CellComponentDoOperation", {13, 13, 4, 0}, 0},
    {2173, "InsertKey", {9, 0}, 0},
    {2297, "SetComponentRect", {25, 0}, 0},
};

// Each row holds the id, the name, the argument codes ended by 0 and a class id, which the global
// lookup does not use. For example, {29, 32, 32, 0} means a count followed by two arrays of texts
// that both have that many elements. Codes 2 and 3 hand the rest of the arguments to the attribute
// list writer, so they must come last in a row.
const ghost_signature s_global_rows[] = {
    {6017, "SetColorRGB", {8, 10, 0}, 0},
    {6019, "CopyColor", {8, 8, 0}, 0},
    {6020, "ResetColor", {8, 0}, 0},
    {6023, "RemoveColorScheme", {13, 0}, 0},
    {6031, "SetImageInfo", {13, 22, 25, 0}, 0},
    {6032, "RemoveImage", {13, 0}, 0},
    {6045, "CreateDialogComponent", {13, 2, 0}, 0},
    {6054, "DestroyDialogResource", {13, 0}, 0},
    {6055, "SetTempColorScheme", {13, 8, 0}, 0},
    {6070, "RemoveStyle", {13, 0}, 0},
    {6079, "CreateVirtualDialogComponent", {13, 13, 13, 2, 0}, 0},
    {6082, "SetStylePrefixes", {29, 32, 32, 0}, 0},
};

// Reads a slot as a pointer. The step through intptr_t gives the value the width of a pointer
// before the cast.
template <typename T>
T slot_as(ui_attr_slot slot)
{
    return reinterpret_cast<T>(static_cast<intptr_t>(slot));
}

// Image information: the flags, then each field its flag names; pixels as
// two upper-case hexadecimal digits a byte.
int put_image_info(const ui_image_info* info)
{
    // No information is written as flags of 0, the same as a structure that names no fields.
    if (info == nullptr)
        return ghost_put_int(0);
    (void)ghost_put_int(info->flags);
    if ((info->flags & UI_IMGINFO_WIDTH) != 0)
        (void)ghost_put_int(info->width);
    if ((info->flags & UI_IMGINFO_HEIGHT) != 0)
        (void)ghost_put_int(info->height);
    if ((info->flags & UI_IMGINFO_DEPTH) != 0)
        (void)ghost_put_int(info->depth);
    if ((info->flags & UI_IMGINFO_HOTSPOT) != 0) {
        (void)ghost_put_int(info->hot_x);
        (void)ghost_put_int(info->hot_y);
    }
    if ((info->flags & UI_IMGINFO_PIXELS) != 0) {
        // One byte a pixel below a depth of 24, otherwise four: a 16 by 16 image takes 256 bytes
        // at depth 8 and 1024 at depth 24, giving 512 or 2048 digits. Width, height and depth are
        // used here even if their own flags are not set. The product is formed in 64 bits so that
        // the limit below can judge it.
        const int64_t bytes = static_cast<int64_t>(info->width) * info->height * (info->depth < 24 ? 1 : 4);
        // Refuses a negative size, more than 2 to the power of 30 bytes, and missing pixels. An
        // image with no bytes passes and writes an empty text.
        if (bytes < 0 || bytes > (int64_t{1} << 30) || (bytes > 0 && info->pixels == nullptr))
            return -1;
        static const char digits[] = "0123456789ABCDEF";
        std::string hex;
        hex.reserve(static_cast<size_t>(bytes) * 2);
        for (int64_t i = 0; i < bytes; ++i) {
            // High half first: the byte 0x3F becomes "3F".
            hex.push_back(digits[info->pixels[i] >> 4]);
            hex.push_back(digits[info->pixels[i] & 0xF]);
        }
        (void)ghost_put_text(hex.c_str());
    }
    return 0;
}

// Writes attributes as name, number and value until the list ends, moving the caller's cursor past
// what it reads. The end is written as an empty name and the number 0. Returns 0 for a list that
// ended with 0, and -1 for one cut short by a nested operation or action or by an attribute of
// unknown type.
int write_attribute_list(db_handle component, const ui_attr_slot** cursor)
{
    for (;;) {
        const auto attribute = static_cast<int32_t>(*(*cursor)++);
        if (attribute == 0 || attribute == kAttrOperation || attribute == kAttrAction) {
            // Nested operations and actions are not recorded: the list ends
            // at them.
            (void)ghost_put_text("");
            (void)ghost_put_int(0);
            return attribute == 0 ? 0 : -1;
        }
        int32_t type = 0;
        // Without a type it is not known how many slots the value takes, so the next attribute
        // cannot be found and the walk has to stop.
        if (_ui_krn_attr_type(attribute, &type) != 0 || type == 0)
            return -1;
        // The value still has to be stepped over, or it would be read as the next attribute: two
        // slots for an array, its count and its address, and one for anything else.
        if (!ghost_value_type_recorded(type)) {
            // A pointer attribute is left out with its value.
            *cursor += (type & UI_TRL_ARRAY) != 0 ? 2 : 1;
            continue;
        }
        (void)ghost_put_text(_ui_krn_attr_name(component, attribute));
        (void)ghost_put_int(attribute);
        if ((type & UI_TRL_ARRAY) != 0) {
            const auto count = static_cast<int32_t>(*(*cursor)++);
            const void* items = slot_as<const void*>(*(*cursor)++);
            (void)_ui_trail_write_value_by_type(count, items, type, 0, -1);
        } else if (type == UI_TRL_DOUBLE) {
            // A double is passed by address, unlike the integers, which sit in the slot itself. A
            // null address is written as 0.0.
            const auto* value = slot_as<const double*>(*(*cursor)++);
            const double real = value != nullptr ? *value : 0.0;
            (void)_ui_trail_write_value_by_type(0, &real, UI_TRL_DOUBLE, 0, -1);
        } else if (type == UI_TRL_STRING || type == UI_TRL_WSTRING) {
            const void* text = slot_as<const void*>(*(*cursor)++);
            (void)_ui_trail_write_value_by_type(0, text != nullptr ? text : (type == UI_TRL_STRING ? static_cast<const void*>("") : u""),
                                                type, 0, -1);
        } else {
            (void)ghost_put_int(static_cast<int32_t>(*(*cursor)++));
        }
    }
}

} // namespace

// Looks at the element type without the array bit, so an array is recorded exactly when its
// elements are. The recorder and the attribute list writer share this test.
bool ghost_value_type_recorded(int32_t type)
{
    switch (type & ~UI_TRL_ARRAY) {
    case UI_TRL_INT:
    case UI_TRL_DOUBLE:
    case UI_TRL_STRING:
    case UI_TRL_WSTRING:
    case UI_TRL_BOOLEAN:
    case UI_TRL_BYTE:
    case UI_TRL_SHORT:
        return true;
    default:
        return false;
    }
}

// How many integers an argument code from 16 to 20 stands for; other codes give 0. Codes 23 to 27
// use the same table after 7 is taken off, so code 25 has the four integers of code 18.
int32_t ghost_record_ints(int32_t type)
{
    switch (type) {
    case 16:
    case 17:
        return 2;
    case 18:
        return 4;
    case 19:
        return 8;
    case 20:
        return 3;
    default:
        return 0;
    }
}

int ghost_put_int(int64_t value)
{
    // The codec takes a scalar inside the data pointer, so the number is cast to a pointer and not
    // passed by address.
    return _ui_trail_write_value_by_type(0, reinterpret_cast<const void*>(static_cast<intptr_t>(value)), UI_TRL_INT, 0,
                                         -1);
}

int ghost_put_text(const char* text)
{
    return _ui_trail_write_value_by_type(0, text != nullptr ? text : "", UI_TRL_STRING, 0, -1);
}

int ghost_put_wide(const char16_t* text)
{
    return _ui_trail_write_value_by_type(0, text != nullptr ? text : u"", UI_TRL_WSTRING, 0, -1);
}

int ghost_put_double(double value)
{
    // Unlike an integer, a double goes to the codec by address.
    return _ui_trail_write_value_by_type(0, &value, UI_TRL_DOUBLE, 0, -1);
}

// Prefers a row made for the given class and falls back to one with class id 0, which fits any
// class. The whole table is searched, so the order of the two rows does not matter. Returns null
// for an unknown operation.
const ghost_signature* _ui_ghost_signature(int32_t operation, int32_t class_id)
{
    const ghost_signature* any = nullptr;
    for (const ghost_signature& row : s_component_rows) {
        if (row.id != operation)
            continue;
        if (row.class_id == class_id)
            return &row;
        if (row.class_id == 0)
            any = &row;
    }
    return any;
}

const ghost_signature* _ui_ghost_global_signature(int32_t operation)
{
    for (const ghost_signature& row : s_global_rows) {
        if (row.id == operation)
            return &row;
    }
    return nullptr;
}

// Walks the argument codes of a row and the argument slots side by side, writing each argument.
// The cursor belongs to the caller and is left behind the last slot read, which lets a nested call
// carry on in the same list. Returns -1 for missing arguments, an unknown code or a nested part
// that could not be written to its end.
int _ui_ghost_write_arguments(db_handle component, const int32_t* types, const ui_attr_slot** cursor)
{
    // The latest count read by code 29, used by the array codes 30 to 33 after it. A nested call
    // has its own count, starting at 0.
    int32_t elements = 0;
    for (const int32_t* type = types; *type != 0; ++type) {
        if (*cursor == nullptr)
            return -1;
        switch (*type) {
        case 1:
            // This argument takes a slot but is not recorded; it must still be stepped over to
            // keep the codes and slots aligned.
            ++*cursor;
            break;
        case 2:
        case 3:
            // An attribute list runs to its own end, so the codes after it are not looked at.
            return write_attribute_list(component, cursor);
        case 4: {
            // The slot holds the id of another operation, whose arguments follow in the same list.
            // Its row is needed to read them, so an unknown operation ends the writing after an
            // empty name and its id.
            const auto operation = static_cast<int32_t>(*(*cursor)++);
            const ghost_signature* row = _ui_ghost_signature(operation, _ui_krn_get_class_id(component) & 0x7F);
            (void)ghost_put_text(row != nullptr ? row->name : "");
            (void)ghost_put_int(operation);
            if (row == nullptr)
                return -1;
            if (_ui_ghost_write_arguments(component, row->types, cursor) != 0)
                return -1;
            break;
        }
        case 8:
        case 10:
            (void)ghost_put_int(static_cast<int32_t>(*(*cursor)++));
            break;
        case 29:
            elements = static_cast<int32_t>(*(*cursor)++);
            (void)ghost_put_int(elements);
            break;
        case 9: {
            // A key is written twice, as its text and as its number, so it keeps a value even when
            // it has no text.
            const auto key = static_cast<uint32_t>(*(*cursor)++);
            const char16_t* text = _ui_key_to_text(key, 0, 0);
            (void)_ui_trail_write_value_by_type(0, text != nullptr ? text : u"", UI_TRL_WSTRING, 0, -1);
            (void)ghost_put_int(static_cast<int32_t>(key));
            break;
        }
        case 11: {
            const auto attribute = static_cast<int32_t>(*(*cursor)++);
            (void)ghost_put_text(_ui_krn_attr_name(component, attribute));
            (void)ghost_put_int(attribute);
            break;
        }
        case 12: {
            const auto* value = slot_as<const double*>(*(*cursor)++);
            const double real = value != nullptr ? *value : 0.0;
            (void)_ui_trail_write_value_by_type(0, &real, UI_TRL_DOUBLE, 0, -1);
            break;
        }
        case 13:
            (void)ghost_put_text(slot_as<const char*>(*(*cursor)++));
            break;
        case 14:
            (void)ghost_put_text(_ui_krn_class_name(static_cast<intptr_t>(*(*cursor)++)));
            break;
        case 15: {
            const auto* text = slot_as<const char16_t*>(*(*cursor)++);
            (void)_ui_trail_write_value_by_type(0, text != nullptr ? text : u"", UI_TRL_WSTRING, 0, -1);
            break;
        }
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
            // The integers stand in the slots one by one. For the types {20, 0}, three slots are
            // read and three numbers written.
            for (int32_t i = 0; i < ghost_record_ints(*type); ++i)
                (void)ghost_put_int(static_cast<int32_t>(*(*cursor)++));
            break;
        case 22:
            if (put_image_info(slot_as<const ui_image_info*>(*(*cursor)++)) != 0)
                return -1;
            break;
        case 23:
        case 24:
        case 25:
        case 26:
        case 27: {
            // The integers lie behind an address. A 1 or 0 written first tells whether they
            // follow: for code 25 a valid address gives 1 and four numbers, and null gives 0
            // alone.
            const auto* values = slot_as<const int32_t*>(*(*cursor)++);
            (void)ghost_put_int(values != nullptr ? 1 : 0);
            for (int32_t i = 0; values != nullptr && i < ghost_record_ints(*type - 7); ++i)
                (void)ghost_put_int(values[i]);
            break;
        }
        case 30:
        case 31:
        case 32:
        case 33: {
            // Indexed by the code less 30, so code 32 selects texts. The order of the entries must
            // follow the order of the codes.
            static const int32_t element_types[] = {UI_TRL_INT, UI_TRL_DOUBLE, UI_TRL_STRING, UI_TRL_WSTRING};
            // A null array is written with a count of 0, whatever code 29 announced.
            const void* items = slot_as<const void*>(*(*cursor)++);
            (void)_ui_trail_write_value_by_type(items != nullptr ? elements : 0, items,
                                                element_types[*type - 30] | UI_TRL_ARRAY, 0, -1);
            break;
        }
        default:
            return -1;
        }
    }
    return 0;
}

} // namespace uitrl
