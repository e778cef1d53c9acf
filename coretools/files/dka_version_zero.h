// The version-zero mark of a file object: set on the file a version-zero
// retrieve opens (and on the source of a copy made after a save), so that
// the container file layer opens that file the way such a retrieve does.
// The mark travels with the object's data slots (copies keep it) and lives
// until the object is freed. A record belongs to one thread at a time.
#pragma once

#include <cstdint>

struct dka;

// Sets (on non-zero) or clears the mark: 1, or 0 for an invalid object.
int32_t dka_set_version_zero_mark(dka* object, int32_t on);
// 1 when the object carries the mark; 0 otherwise or for an invalid object.
[[nodiscard]] int32_t dka_has_version_zero_mark(dka* object);
