// Files in the old whole-file compressed form: a plain part (the header and
// table of contents) followed by one compress-format stream that holds the
// rest. The expansion writes a plain copy that the container layer reads
// instead of the file.
#pragma once

#include <cstdint>

struct dka;

// Copies the first plain_length bytes of source (open for reading at its
// start) to target (open for writing), expands the compressed rest behind
// them and ends the copy with "#END_OF_UGC" and a newline. 1, or 0 when a
// read, the expansion or a write fails.
int32_t ugc_expand_old_compressed(dka* source, dka* target, int64_t plain_length);
