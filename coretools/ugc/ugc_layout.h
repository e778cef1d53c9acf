// The layout of a flat container file as its readers judge it: the CR LF
// record of the banner line, whether reading a CR LF file may go on, the
// once-per-file report of a corrupt file and the judgement of a failed
// chapter read. Used by one thread per file;
// the late-bound corrupt-file function is looked up once per process.
#pragma once

#include <cstdint>

struct ugc_file;

// Whether the file is a CR LF file: the stored answer once a banner line
// was given; otherwise whether line ends in CR LF, stored only when line
// is a banner line. 0 for an invalid file.
int32_t ugc_check_record_banner_dossed(ugc_file* file, const char* line);
// 1 when reading a CR LF file that must be stripped of its CRs may go on.
int32_t handle_errors_stripping();
// Shows the corrupt-file message once per file and answers whether reading
// may go on (0 in run mode 2677878; a function bound as "corruptfile_main"
// may change the answer through its address). 0 for an invalid file.
int32_t corruptfile_main(ugc_file* file);
// Judges a failed read of the chapter tag (null: none) between the file
// offsets start and end: a flat file shorter than end is damaged (the
// truncation message shown, 1); a length other than the data end plus the
// end mark is reported, and one byte too many in a file of version 997 or
// 998 while reading "AssMrgPrt" shows its own message (0). Chapter files
// are only reported (0); 1 for an invalid file or file object.
int32_t ugc_check_toc_error(ugc_file* file, const char16_t* tag, int64_t start, int64_t end);
