// Whole-chapter operations of open container files: copying a chapter as
// stored or by rewriting it, deleting a chapter in place, the copy filter
// of the post-save copy with its two per-file chapter lists, closing and
// disposing records, and the names of companion files. One thread uses a
// record at a time.
#pragma once

#include <cstdint>

struct ugc_file;
struct dka;

inline constexpr int32_t UGC_FILLER_LINE = 81; // 80 "#" and LF

// Copies the chapter as stored (as rewritten where the target cannot take
// the stored form): 0 or a code.
int32_t ugc_copy_tagstruct(ugc_file* source, const char16_t* source_tag, ugc_file* target, const char16_t* target_tag);
// Copies the chapter by reading and rewriting its data: 0 or a code.
int32_t ugc_copy_tag_data(ugc_file* source, const char16_t* source_tag, ugc_file* target, const char16_t* target_tag);
// Deletes the chapter: its bytes become lines of "#", its entry the empty
// space. 0 or a code.
int32_t ugc_delete_tagstruct(ugc_file* file, const char16_t* tag);

// The per-file chapter lists the copy filter reads (filled by the modelling
// system): prefixes and patterns of at most 34 characters. 0, 92 or 26.
int32_t ugc_add_copy_prefix(ugc_file* file, const char16_t* prefix);
int32_t ugc_add_copy_pattern(ugc_file* file, const char16_t* pattern);
void ugc_free_copy_lists(ugc_file* file);
// 1 when the post-save copy may copy the chapter.
int32_t ugc_chapter_copy_allowed(ugc_file* file, const char16_t* name);

// After the file was saved under a new name: copies from the file it was
// saved from (file->source_name) the chapters the saved file lacks, for
// sources of version 1800 and later, then forgets the source and frees
// the chapter lists. 0 or a code (4 when nothing could be done).
int32_t post_save_copy_unsaved_chapters(ugc_file* file);

// Closes a file opened for input and frees its record: the LEGACY_BODY
// chapter is closed, the instantiators registered with the file's own
// file object are told of the close (once), a decompression still on is
// finished. 0, or 100 when the final release failed; an invalid record is
// reported and left alone (0).
int32_t ugc_close_input(ugc_file* file);
// A new file object named after object's full name with ".mzr" (no
// chapter) or ".<chapter>.tag"; null when it cannot be made.
dka* ugc_companion_dka(dka* object, const char16_t* chapter);
