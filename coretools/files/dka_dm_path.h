// Data-management paths: file objects whose location string carries one of
// the schemes of a data-management workspace or publication area. Such
// names are not qualified against the current directory, and saves into
// them for wrapper generation are written directly. Thread-safe as far as
// the object is.
#pragma once

#include <cstdint>

struct dka;

// 1 when the object's location string begins with "jqw:", "vdws:",
// "vdcs:", "zqws:" or "zqpub:"; 0 otherwise or for an invalid object.
[[nodiscard]] int32_t dka_is_dm_path(dka* object);
