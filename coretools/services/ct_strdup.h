// New strings of the core services: copies, converted copies and split
// fields, from getmem (freed by the caller with freemem), from a given
// memory context, or from a managed area (freed with the area). A null text
// gives null. Reentrant.
#pragma once

#include <cstdint>

struct memmgr_clump;
struct memmgr_area;

char* cstr_dup(const char* text);
char* cstr_dup_ctx(memmgr_clump* context, const char* text);
char* cstr_dup_in(memmgr_area* area, const char* text);
// At most n-1 bytes and a terminator; null when n < 1.
char* cstr_ndup(const char* text, int32_t n);
char16_t* wcstr_dup(const char16_t* text);
// At most n-1 units and a terminator in n units; null when n < 1.
char16_t* wcstr_ndup(const char16_t* text, int32_t n);

// Converted copies (null, keeping nothing, when the conversion fails).
char16_t* strtows_dup(const char* text);
char16_t* strtows_dup_ctx(memmgr_clump* context, const char* text);
char* wstostr_dup(const char16_t* text);
char* wstostr_dup_mode(const char16_t* text, int32_t mode);
char* wstostr_dup_in(memmgr_area* area, const char16_t* text);

// Fields: 0 for null, 1 for an empty text, else separators + 1, a separator
// at the very end adding none.
[[nodiscard]] int32_t cstr_count_fields(const char* text, char separator);
[[nodiscard]] int32_t wcstr_count_fields(const char16_t* text, char16_t separator);
// Splits a copy of text at every separator into *fields (one pointer per
// field, the first pointing at the copy); the field count. Nothing is
// allocated for a count of 0. Free with cstr_split_free.
int32_t cstr_split(const char* text, char separator, char*** fields);
// The same from a managed area (null: getmem); not freed one by one then.
int32_t cstr_split_in(memmgr_area* area, const char* text, char separator, char*** fields);
int32_t wcstr_split(const char16_t* text, char16_t separator, char16_t*** fields);
// Frees the copy and the array of a split; null does nothing.
void cstr_split_free(void* fields);

// Two growable arrays, the first holding strings from getmem.
struct str_list {
    char** strings; // xar
    void* other; // xar
};
// Frees every string of the first array, then both arrays.
void str_list_free(str_list* list);
