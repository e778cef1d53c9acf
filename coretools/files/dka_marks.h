// Marks of a file object that tell the container file layer how to open
// the file: the version-zero mark, set on the file a version-zero retrieve
// opens (and on the source of a copy made after a save), so that the file
// is opened the way such a retrieve does; and the "ZCF_STSDLL" mark, set
// on a file whose storage-container transaction is to carry that option
// word. Each mark travels with the object's data slots (copies keep it)
// and lives until the object is freed. A record belongs to one thread at a
// time.
#pragma once

#include <cstdint>

struct dka;

// Sets (on non-zero) or clears the mark: 1, or 0 for an invalid object.
int32_t dka_set_version_zero_mark(dka* object, int32_t on);
int32_t dka_set_stsdll_mark(dka* object, int32_t on);
// 1 when the object carries the mark; 0 otherwise or for an invalid object.
[[nodiscard]] int32_t dka_has_version_zero_mark(dka* object);
[[nodiscard]] int32_t dka_has_stsdll_mark(dka* object);
