// New strings of the core services.
#include "coretools/services/ct_strdup.h"

#include "coretools/services/ct_mbconv.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/xar.h"

#include <cstring>

namespace {

// Memory from a managed area, a context, or getmem.
struct Source {
    memmgr_area* area = nullptr;
    memmgr_clump* context = nullptr;

    // The area is tested first, then the context, and with both null the block comes from getmem,
    // so Source{} selects getmem.
    void* get(size_t size) const
    {
        if (area)
            return managed_getmem(area, size);
        return context ? memmgr_getmem(context, size) : getmem(size);
    }
    // Gives a block back after a failed conversion or split. An area's block is left alone because
    // it goes with the whole area; blocks from a context or getmem go to freemem.
    void release(void* block) const
    {
        if (!area)
            freemem(block);
    }
};

// Counts units, not bytes. The text must not be null, which the callers test first.
template<typename Char>
size_t length_of(const Char* text)
{
    size_t length = 0;
    while (text[length])
        length++;
    return length;
}

// Adds the terminator itself, so text need not end at length; cstr_ndup relies on this to cut a
// longer text. For char16_t and a length of 3 it requests 8 bytes.
template<typename Char>
Char* duplicate(const Source& source, const Char* text, size_t length)
{
    auto* copy = static_cast<Char*>(source.get((length + 1) * sizeof(Char)));
    if (copy) {
        std::memcpy(copy, text, length * sizeof(Char));
        copy[length] = 0;
    }
    return copy;
}

char16_t* widen(const Source& source, const char* text)
{
    if (!text)
        return nullptr;
    // One char16_t for each source byte plus the terminator: "abc" gets 2 * 3 + 2 = 8 bytes.
    // ct_strtows is not told the size, so this bound has to cover the longest result.
    auto* wide = static_cast<char16_t*>(source.get(2 * length_of(text) + 2));
    if (wide && !ct_strtows(wide, text)) {
        source.release(wide);
        return nullptr;
    }
    return wide;
}

char* narrow(const Source& source, const char16_t* text, int32_t mode)
{
    if (!text)
        return nullptr;
    // Four bytes for each source unit plus the terminator, so two units get 9 bytes. The converter
    // is not told this size either.
    auto* narrowed = static_cast<char*>(source.get(4 * length_of(text) + 1));
    if (narrowed && !ct_wstostr_mode(narrowed, text, mode)) {
        source.release(narrowed);
        return nullptr;
    }
    return narrowed;
}

template<typename Char>
int32_t count_fields(const Char* text, Char separator)
{
    if (!text)
        return 0;
    int32_t fields = 1;
    for (const Char* p = text; *p; p++) {
        // A separator counts only when something follows it: "a,b" and "a,b," both give 2, "a,,b"
        // gives 3 with an empty middle field. split sizes its pointer array by this count.
        if (*p == separator && p[1])
            fields++;
    }
    return fields;
}

template<typename Char>
int32_t split(const Source& source, const Char* text, Char separator, Char*** fields)
{
    *fields = nullptr;
    const int32_t count = count_fields(text, separator);
    if (count <= 0)
        return count;
    Char* copy = duplicate(source, text, length_of(text));
    auto** array = static_cast<Char**>(source.get(static_cast<size_t>(count) * sizeof(Char*)));
    if (!copy || !array) {
        source.release(copy);
        source.release(array);
        return 0;
    }
    int32_t field = 0;
    array[field++] = copy;
    for (Char* p = copy; *p; p++) {
        if (*p != separator)
            continue;
        *p = 0;
        // A separator at the very end is overwritten but starts no field, and this test keeps the
        // store inside the array. For "a,b," the count is 2, so the second comma finds field at 2
        // and stores nothing.
        if (field < count)
            array[field++] = p + 1;
    }
    *fields = array;
    return count;
}

} // namespace

char* cstr_dup(const char* text)
{
    return text ? duplicate(Source{}, text, length_of(text)) : nullptr;
}

char* cstr_dup_ctx(memmgr_clump* context, const char* text)
{
    return text ? duplicate(Source{nullptr, context}, text, length_of(text)) : nullptr;
}

char* cstr_dup_in(memmgr_area* area, const char* text)
{
    return text ? duplicate(Source{area, nullptr}, text, length_of(text)) : nullptr;
}

char* cstr_ndup(const char* text, int32_t n)
{
    if (!text || n < 1)
        return nullptr;
    // Reads at most n - 1 bytes, so text may lack a terminator when it is at least that long. With
    // n = 4, "abcdef" becomes "abc".
    const size_t length = strnlen(text, static_cast<size_t>(n - 1));
    return duplicate(Source{}, text, length);
}

char16_t* wcstr_dup(const char16_t* text)
{
    return text ? duplicate(Source{}, text, length_of(text)) : nullptr;
}

char16_t* wcstr_ndup(const char16_t* text, int32_t n)
{
    if (!text || n < 1)
        return nullptr;
    size_t length = 0;
    // The bound is tested before the unit is read, so nothing beyond the first n - 1 units of text
    // is touched.
    while (length < static_cast<size_t>(n - 1) && text[length])
        length++;
    auto* copy = static_cast<char16_t*>(getmem(static_cast<size_t>(n) * sizeof(char16_t)));
    if (copy)
        std::memcpy(copy, text, length * sizeof(char16_t));
    return copy;
}

char16_t* strtows_dup(const char* text)
{
    return widen(Source{}, text);
}

char16_t* strtows_dup_ctx(memmgr_clump* context, const char* text)
{
    return widen(Source{nullptr, context}, text);
}

char* wstostr_dup(const char16_t* text)
{
    return wstostr_dup_mode(text, 0);
}

char* wstostr_dup_mode(const char16_t* text, int32_t mode)
{
    return narrow(Source{}, text, mode);
}

char* wstostr_dup_in(memmgr_area* area, const char16_t* text)
{
    return narrow(Source{area, nullptr}, text, 0);
}

int32_t cstr_count_fields(const char* text, char separator)
{
    return count_fields(text, separator);
}

int32_t wcstr_count_fields(const char16_t* text, char16_t separator)
{
    return count_fields(text, separator);
}

int32_t cstr_split(const char* text, char separator, char*** fields)
{
    return split(Source{}, text, separator, fields);
}

int32_t cstr_split_in(memmgr_area* area, const char* text, char separator, char*** fields)
{
    return split(Source{area, nullptr}, text, separator, fields);
}

int32_t wcstr_split(const char16_t* text, char16_t separator, char16_t*** fields)
{
    return split(Source{}, text, separator, fields);
}

void cstr_split_free(void* fields)
{
    if (!fields)
        return;
    auto** array = static_cast<void**>(fields);
    // The first field is the start of the single copy that holds all fields, so this frees them
    // together. The caller must not have changed array[0], and it has to be read before the array
    // goes.
    freemem(array[0]);
    freemem(array);
}

void str_list_free(str_list* list)
{
    if (!list)
        return;
    // The strings go before the array that holds their pointers. The str_list object itself stays
    // with the caller.
    for (int32_t i = 0; i < xar_count(&list->strings); i++)
        freemem(list->strings[i]);
    xar_free(&list->strings);
    xar_free(&list->other);
}
