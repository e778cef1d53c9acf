// Compiled database files: a key with its whole subtree serialised into an
// XDR buffer and rebuilt from one. A key record stores only the attribute
// values that differ from its component class's key; the reader copies
// every other value from there. Texts that are message references travel
// as message handles under an alias id. The file is outside input: the
// reader checks every count against the bytes left before it allocates,
// refuses nesting beyond DB_COMPILED_MAX_DEPTH and never reads outside the
// buffer. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

struct xdrbuf;

inline constexpr int32_t DB_COMPILED_SIGNATURE = 998001;
inline constexpr int DB_COMPILED_MAX_DEPTH = 1000;

// Attributes the format knows by id.
enum : int32_t {
    DB_ATTR_LABEL = 2,
    DB_ATTR_HELP_TEXT = 25,
    DB_ATTR_ITEM_HELP_TEXT = 41,
    DB_ATTR_LABELS = 68,
    DB_ATTR_RESOURCE_HINTS = 95,
    DB_ATTR_LABEL_MSG_ID = 455,
    DB_ATTR_HELP_TEXT_MSG_ID = 456,
    DB_ATTR_LABELS_MSG_IDS = 457,
    DB_ATTR_ITEM_HELP_TEXT_MSG_IDS = 458,
    DB_ATTR_LAYOUT = 792,
};

// The version the database was started with; setting gives the previous.
[[nodiscard]] int db_get_compiled_file_version();
int db_set_compiled_file_version(int version);

// The int32 at the cursor (a file's version), or -1 after a report.
[[nodiscard]] int32_t db_read_compiled_file_version(xdrbuf* buffer);

// Writes key's record and subtree: 1, or 0 when something failed or did
// not fit (the buffer then holds a partial record the caller discards).
// top adds the version and the translation-file names (a growable array of
// texts, null for none); structure_only leaves out the top key's
// attributes.
int db_write_key_information_to_file(db_handle key, xdrbuf* buffer, int top, int structure_only, char** names);
// Rebuilds a record into key (an existing, empty key: it keeps its name
// and place and takes the file's keyclass), its subtree below it. The
// flags must be the writer's. 1, or 0 with a partial tree under key that
// the caller deletes.
int db_read_key_information_from_file(db_handle key, xdrbuf* buffer, int32_t index, int top, int structure_only);

// The attribute entries the writer emits for key against its class key, -1
// after a report.
[[nodiscard]] int db_count_diff_attr_in_key(db_handle key, db_handle class_key);
// 0 same as the class key, 1 differs, 2 differs and is stored twice (an
// array mixing message references with texts), -1 error.
[[nodiscard]] int db_is_diff_attr(int32_t attribute, db_handle key, db_handle class_key);
// One entry (two for difference 2) of key's attribute: 1 / 0.
int db_write_attr_information_to_file(xdrbuf* buffer, int32_t attribute, db_handle key, int difference);
// One entry read from the buffer (from_file 1; attribute may be an alias
// id) or one value copied from the class key (0) into key: 1 / 0.
// mixed_half marks the alias entry that follows its own id's entry.
int db_read_attr_information_from_file(xdrbuf* buffer, int32_t attribute, db_handle key, db_handle class_key,
                                       int from_file, int mixed_half);

// Translates the wide texts of a freshly read key in place: 1 / 0.
int dbkey_fix_translations(db_handle key);
