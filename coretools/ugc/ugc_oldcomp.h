// Files in the old whole-file compressed form: a plain part (the header and
// table of contents) followed by one compress-format stream that holds the
// rest. The checks find the stream's signature bytes 0x1F 0x9D; the
// expansion writes a plain copy that the container layer reads instead of
// the file.
#pragma once

#include <cstdint>

struct dka;
struct ugc_file;

// Kinds of the checks. ugc_is_old_compressed looks at the bytes:
//   START_OR_BANNER  at the position, and failing that after the banner line;
//   START            at the position (the offset -1 when nothing is there);
//   BANNER           after the banner line;
//   BODY             nowhere (0);
//   AT_OFFSET        at the position;
//   CHAPTER          at the position (a chapter's first bytes).
// ugc_is_file_compressed takes kinds 0 to 4: START_OR_BANNER and START
// look from the file's start, BANNER and AT_OFFSET as above, and BODY after
// the table of contents of a file of version 956 and later.
enum : int32_t {
    UGC_CHECK_START_OR_BANNER = 0,
    UGC_CHECK_START = 1,
    UGC_CHECK_BANNER = 2,
    UGC_CHECK_BODY = 3,
    UGC_CHECK_AT_OFFSET = 4,
    UGC_CHECK_CHAPTER = 5,
};

// 1 when the signature bytes are where kind looks: the position is left at
// them and *offset (may be null) is their file offset. Otherwise 0, with
// the position where the look ended (and *offset -1 for START). A kind
// outside 0 to 5 reports "forget something?" and answers 0.
int32_t ugc_is_old_compressed(ugc_file* file, int64_t* offset, int32_t kind);
// The same for the whole file, kinds 0 to 4 (any other reports
// "Unsupported Compression Type" and answers 0); a file that is not
// compressed keeps its position.
int32_t ugc_is_file_compressed(ugc_file* file, int64_t* offset, int32_t kind);

// Copies the first plain_length bytes of source (open for reading at its
// start) to target (open for writing), expands the compressed rest behind
// them and ends the copy with "#END_OF_UGC" and a newline. 1, or 0 when a
// read, the expansion or a write fails.
int32_t ugc_expand_old_compressed(dka* source, dka* target, int64_t plain_length);
