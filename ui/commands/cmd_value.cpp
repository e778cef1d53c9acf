// This module implements the command value record: initialising, freeing,
// copying, comparing and the setters, and the value types of the kinds.
#include "ui/commands/cmd_value.h"

#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace uicmd {

namespace {

// Each operation here switches on the record's type, because that tag alone tells which member of
// the shared union is valid. A record is first given a type and an empty payload by the
// initialiser, then filled by a setter or the deep copy. The setters free the old payload before
// storing a duplicate, so they need a record whose pointer is null or owned. Copying goes through
// those same setters, and comparison reports mismatched types instead of reading the wrong member.
int32_t sign_of(int difference)
{
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

// Two optional texts: none before any text; narrow texts by unsigned
// bytes, wide texts by the core's comparison.
int32_t compare_texts(const char* first, const char* second)
{
    // Nulls are settled before strcmp, which may not be given one: two nulls give 0, and null
    // against "a" gives -1.
    if (first == nullptr)
        return second != nullptr ? -1 : 0;
    if (second == nullptr)
        return 1;
    return sign_of(std::strcmp(first, second));
}

int32_t compare_wide(const char16_t* first, const char16_t* second)
{
    if (first == nullptr)
        return second != nullptr ? -1 : 0;
    if (second == nullptr)
        return 1;
    return sign_of(ct_wcscmp(first, second));
}

int32_t compare_arrays(char* const* first, char* const* second)
{
    // The counts decide first, whatever the texts hold: 2 texts against 5 give -3. Only arrays of
    // equal length reach the element loop.
    const int32_t count = xar_count(&first);
    if (count != xar_count(&second))
        return count - xar_count(&second);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t order = compare_texts(first[i], second[i]);
        if (order != 0)
            return order;
    }
    return 0;
}

// Frees a string array, and its texts when they are the value's own.
void free_array(uicmd_value* value)
{
    if (value->texts == nullptr)
        return;
    // The texts must go before the array, since their pointers are stored in it. Borrowed texts
    // are left alone and only the array holding them is freed.
    if (value->owns_texts != 0) {
        for (int32_t i = 0; i < xar_count(&value->texts); ++i)
            freemem(value->texts[i]);
    }
    xar_free(&value->texts);
}

} // namespace

int32_t _uicmd_kind_value_type(int32_t kind)
{
    // Indexed by kind, so the order must follow the kind constants: kind 5 gives the string array,
    // and kinds 2 and 6 both give a string. The range test below keeps kinds such as 8 from
    // reading past the end.
    static const int32_t types[] = {
        UI_CMD_VAL_NONE,         UI_CMD_VAL_BOOL,   UI_CMD_VAL_STRING, UI_CMD_VAL_INT,
        UI_CMD_VAL_DOUBLE,       UI_CMD_VAL_STRING_ARRAY, UI_CMD_VAL_STRING, UI_CMD_VAL_WSTRING,
    };
    return kind >= 1 && kind <= UICMD_KIND_WSTRING ? types[kind] : UI_CMD_VAL_NONE;
}

void uicmd_value_init(uicmd_value* value, int32_t type)
{
    switch (type) {
    case UI_CMD_VAL_NONE:
    case UI_CMD_VAL_DOUBLE:
        value->real = 0.0;
        value->words[0] = -1;
        value->words[1] = -1;
        break;
    case UI_CMD_VAL_STRING:
    case UI_CMD_VAL_WSTRING:
    case UI_CMD_VAL_STRING_ARRAY:
        value->texts = nullptr;
        break;
    case UI_CMD_VAL_INT:
    case UI_CMD_VAL_BOOL:
        value->real = 0.0; // the whole payload, the integer 0 in it
        break;
    default:
        break;
    }
    // An array starts out owning its texts, so code that stores borrowed ones must clear the flag
    // afterwards.
    value->owns_texts = type == UI_CMD_VAL_STRING_ARRAY ? 1 : 0;
    value->type = type;
}

void uicmd_value_free(uicmd_value* value)
{
    if (value == nullptr)
        return;
    switch (value->type) {
    case UI_CMD_VAL_STRING:
        // Nulling the pointer matters because the type stays: a later setter or free still treats
        // the member as a string and must not meet the old address.
        freemem_and_null(&value->text);
        break;
    case UI_CMD_VAL_WSTRING:
        freemem_and_null(&value->wide);
        break;
    case UI_CMD_VAL_STRING_ARRAY:
        free_array(value);
        break;
    default:
        break;
    }
}

void uicmd_value_copy(uicmd_value* destination, const uicmd_value* source)
{
    // This has to precede the type assignment, as the destination's old type selects how its
    // payload is released.
    uicmd_value_free(destination);
    if (source == nullptr)
        return;
    destination->type = source->type;
    switch (source->type) {
    case UI_CMD_VAL_INT:
    case UI_CMD_VAL_BOOL:
        destination->integer = source->integer;
        break;
    case UI_CMD_VAL_DOUBLE:
        destination->real = source->real;
        destination->words[0] = source->words[0];
        destination->words[1] = source->words[1];
        break;
    case UI_CMD_VAL_STRING:
        // The setter frees whatever pointer it finds. If the destination held the integer 5
        // before, those bits would be taken for an address, so the member is nulled first.
        destination->text = nullptr;
        uicmd_set_char_value(destination, source->text);
        break;
    case UI_CMD_VAL_WSTRING:
        destination->wide = nullptr;
        uicmd_set_wchar_value(destination, source->wide);
        break;
    case UI_CMD_VAL_STRING_ARRAY:
        destination->texts = nullptr;
        // The copy owns its texts even when the source only borrowed them, because the setter
        // duplicates each one.
        destination->owns_texts = 1;
        uicmd_set_char_array_value(destination, source->texts);
        break;
    default:
        break;
    }
}

int32_t uicmd_value_compare(const uicmd_value* first, const uicmd_value* second)
{
    static const char* const caller = "uicmd_value_compare";
    // Past this check both records use the same union member, so testing the first one's type is
    // enough.
    if (first->type != second->type) {
        uimsg_error(UIMSG_COMMAND, "%s: Values are not of the same type", caller);
        return -2;
    }
    switch (first->type) {
    case UI_CMD_VAL_INT:
    case UI_CMD_VAL_BOOL:
        return first->integer - second->integer;
    case UI_CMD_VAL_DOUBLE:
        return first->real < second->real ? -1 : first->real > second->real ? 1 : 0;
    case UI_CMD_VAL_STRING:
        return compare_texts(first->text, second->text);
    case UI_CMD_VAL_WSTRING:
        return compare_wide(first->wide, second->wide);
    case UI_CMD_VAL_STRING_ARRAY:
        return compare_arrays(first->texts, second->texts);
    default:
        uimsg_error(UIMSG_USER | UIMSG_APPLICATION, "%s: unrecognized data type for value", caller);
        return -2;
    }
}

void uicmd_set_char_value(uicmd_value* value, const char* text)
{
    // The type test guards the free below: with another type, the union's bits might not be a text
    // pointer at all.
    if (value->type != UI_CMD_VAL_STRING) {
        uimsg_error(UIMSG_APPLICATION, "%s: Command value are is not type UI_CMD_VAL_STRING", "uicmd_set_char_value");
        return;
    }
    freemem(value->text);
    value->text = cstr_dup(text);
}

void uicmd_set_wchar_value(uicmd_value* value, const char16_t* text)
{
    if (value->type != UI_CMD_VAL_WSTRING) {
        uimsg_error(UIMSG_APPLICATION, "%s: Command value are is not type UI_CMD_VAL_WSTRING",
                    "uicmd_set_wchar_value");
        return;
    }
    freemem(value->wide);
    value->wide = wcstr_dup(text);
}

void uicmd_set_char_array_value(uicmd_value* value, char* const* texts)
{
    if (value->type != UI_CMD_VAL_STRING_ARRAY) {
        uimsg_error(UIMSG_APPLICATION, "%s: Command value are is not type UI_CMD_VAL_STRING_ARRAY",
                    "uicmd_set_char_value");
        return;
    }
    // The old array goes with its texts when they were the value's; the
    // new one holds copies, which are.
    free_array(value);
    value->owns_texts = 1;
    const int32_t count = xar_count(&texts);
    // A null source ends here with the old array already released, leaving the value without an
    // array.
    if (texts == nullptr)
        return;
    value->texts = static_cast<char**>(xar_alloc(count, sizeof(char*), count > 0 ? count : 1));
    // If the allocation fails, the loop is skipped and the value simply holds no array; nothing is
    // reported.
    for (int32_t i = 0; value->texts != nullptr && i < count; ++i)
        value->texts[i] = cstr_dup(texts[i]);
}

void _uicmd_value_and_pal_init(uicmd_value_and_pal* entry, const uicmd_value* value, uicmd_palette_handle palette)
{
    if (entry == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: invalid return param", "_uicmd_value_and_pal_init");
        return;
    }
    entry->palette = palette;
    if (value == nullptr)
        return;
    // The entry's memory may be uninitialised, and the copy begins by freeing its destination.
    // Setting the source's type with an empty payload first gives that free a null pointer instead
    // of leftover bits. Without a value, only the palette is written.
    uicmd_value_init(&entry->value, value->type);
    uicmd_value_copy(&entry->value, value);
}

} // namespace uicmd
