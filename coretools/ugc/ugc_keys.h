// The keys of enciphered chapters: the per-file table of chapter keys (a
// sorted array of tag names and their 16-byte keys, kept in the file as the
// structure chapter "FeatRefData"), fresh chapter keys from the host's
// strong random source, and the 32-byte key that enciphers the table
// itself, which is a setting of the machine and never part of the program.
// A table belongs to one file and is not locked; the table key is read
// once per process.
#pragma once

#include <cstdint>

inline constexpr int32_t UGC_KEY_TAG_LENGTH = 34; // characters of a tag name, terminator apart
inline constexpr int32_t UGC_CHAPTER_KEY_BYTES = 16;
inline constexpr int32_t UGC_TABLE_KEY_BYTES = 32;
inline constexpr int32_t UGC_KEYTABLE_MODIFIED = 17; // the mark of a table a value hook changed

// Where the table key is kept: a binary value of exactly 32 bytes under the
// local machine's key.
inline constexpr const char* UGC_TABLE_KEY_PATH = "SOFTWARE\\Zarevud\\Container files";
inline constexpr const char* UGC_TABLE_KEY_VALUE = "Table key";

struct ugc_key_entry {
    char16_t tag[UGC_KEY_TAG_LENGTH + 1];
    unsigned char key[UGC_CHAPTER_KEY_BYTES];
};

struct ugc_key_table {
    ugc_key_entry* entries; // sorted by tag, code unit by code unit
    int32_t count;
    int32_t capacity;
    int32_t mark; // UGC_KEYTABLE_MODIFIED after a value hook changed data
    int32_t read; // set once read from the file
};

// A new empty table (null when memory runs out); freed with
// ugc_keytable_free, which accepts null and empties the pointer.
[[nodiscard]] ugc_key_table* ugc_keytable_make();
void ugc_keytable_free(ugc_key_table** table);
// Adds the tag's key, or replaces it: 0 new, 101 replaced, 92 for a null
// table, key or tag, an empty tag or one longer than 34 characters, and 26
// when memory runs out.
int32_t ugc_keytable_add(ugc_key_table* table, const char16_t* tag, const unsigned char key[UGC_CHAPTER_KEY_BYTES]);
// Copies the tag's key into key: 1 found, else 0 (key untouched).
int32_t ugc_keytable_get(const ugc_key_table* table, const char16_t* tag, unsigned char key[UGC_CHAPTER_KEY_BYTES]);

// A fresh chapter key: 0, or -1 when the random source fails.
int32_t ugc_new_chapter_key(unsigned char key[UGC_CHAPTER_KEY_BYTES]);
// The table key from the machine's setting, read on the first call: 1 with
// the key copied, 0 when the setting is missing or not 32 bytes (enciphered
// chapters are then neither written nor read).
int32_t ugc_table_key(unsigned char key[UGC_TABLE_KEY_BYTES]);
