// Opening a container file for reading: the open of a file object with its
// header read, the opens by wide name and by file object, the content hints
// handed to the file object, the header read of every open, the DOS check,
// the correction hook, the tag control of chapters, and the read-ahead of
// chapter blocks on a second thread (used only once threading is on and the
// read-ahead is wanted). A record is used by one thread; the read-ahead
// thread touches it only between the hand-overs of its two semaphores.
#pragma once

#include <cstdint>

struct dka;
struct DbmsOp_Info;
struct ugc_file;
struct ugc_zcb_reader;
struct zst_txn;

// What the post-function of an open receives besides the file.
struct ugc_pmeta_info {
    char16_t name[260]; // the replacement name, empty when none
    int32_t numbers[2]; // filled by the function bound as "unload_pmeta"
};

// Runs before the file is opened: 0 makes the open fail; an error code it
// leaves in the file is reported.
using ugc_pre_fn = int32_t(ugc_file* file, dka* object, void* data);
// Runs after the header was read; an error code it leaves in the file fails
// the open.
using ugc_post_fn = void(ugc_file* file, ugc_pmeta_info* info, int32_t version, const char16_t* name);

// What the function bound as "correctfile_main" (ugc_correct_fn) fills in:
// the corrected flag and the path of the corrected copy.
struct ugc_correct_output {
    int32_t corrected;
    char path[1040];
};
using ugc_correct_fn = int32_t(ugc_file* file, ugc_correct_output* output);

// The header arguments of an open. All members may stay zero.
struct ugc_header_args {
    int32_t language; // out: the file's language, -1 unknown
    char16_t* replacement_name; // in/out: UGC_NAME_MAX units, or null
    int32_t header_text_given; // the buffer already holds the header text
    int32_t check_body; // look for the old whole-file compression after the banner
    ugc_post_fn* post;
};

// ---- Opens -------------------------------------------------------------------------------
// Opens path for reading as a container file of the open kind: with a ZCB
// reader (kind 70 only) the record reads the in-memory bundle. The header is
// read; the table of contents when the file's form asks for it. Null on
// failure (the context's retrieve status: 4 missing, 9 unreadable, 387 no
// header). path stays the caller's; the record holds a copy.
ugc_file* ugc_low_open_input(dka* path, ugc_zcb_reader* reader, int32_t kind, zst_txn* storage,
                             ugc_header_args* header, ugc_pre_fn* pre, void* pre_data, int32_t check_dir,
                             DbmsOp_Info* context);
// Opens the file named name (or the context's retrieve file object).
ugc_file* ugc_open_input_dbmsop(const char16_t* name, int32_t kind, ugc_header_args* header, DbmsOp_Info* context);
// Opens object with a retrieve context made from its own name.
ugc_file* ugc_open_input_from_dka(dka* object, int32_t kind, ugc_header_args* header);

// ---- Header ------------------------------------------------------------------------------
// Reads the header of an opened record (flat: from the file's start;
// chapter file: the "UGC_HEADER" chapter) and sets the version, language,
// text form and hexadecimal flag, the model name of model kinds, and reads
// the table of contents where the kind takes it now. 1, or 0 with the
// file object closed.
int32_t ugc_get_header(ugc_file* file, int32_t kind, ugc_header_args* header);
// Asks for the header and the chapter key table to be read again before
// the file's next chapter read (nothing in the library asks it by itself).
void ugc_request_header_reload(ugc_file* file);
// 1 when the file has CR LF line ends (cached in the state word).
int32_t ugc_check_dos_lines(ugc_file* file);
// Replaces the file by the copy that the function bound as
// "correctfile_main" corrected: 1 when replaced, 0 otherwise.
int32_t correctfile_main_hook(ugc_file* file);
// 0, 64 or 128: whether a chapter (or, without tag, the table of contents)
// goes to the location (64), to the dependency file or graphics companion (128).
int32_t ugc_get_tag_control(ugc_file* file, const char16_t* tag, int32_t tag_flags);
// Hands the file's content hints to object; with_version 0 also attaches
// the version record. 0, or the file layer's failure.
int32_t ugc_set_dka_context(ugc_file* file, dka* object, int32_t without_version);

// ---- Read-ahead --------------------------------------------------------------------------
// The process-wide read-ahead mode (1 in the product: wanted for chapters
// being decompressed and large remote chapters; 2 always; 0 never): the
// previous mode.
int32_t ugc_read_ahead_mode_exchange(int32_t mode);
// Called after each refill: wakes or starts the read-ahead thread for the
// next block when one is wanted (threading on), else sets the state to 0.
void ugc_maybe_start_thread(ugc_file* file);
// The refill's side of the hand-over: when the thread holds the next
// block, takes it into the buffer. 1 when it did (the valid count set), 0
// when the caller reads directly.
int32_t ugc_read_ahead_take(ugc_file* file);
// Waits for a block in flight and gives its bytes back to the chapter (the
// file position, the decoded position and the remaining count as before
// it), so that a seek or a chapter switch starts from a settled file.
void ugc_read_ahead_settle(ugc_file* file);
// Ends the thread and releases its objects and buffer.
void ugc_read_ahead_stop(ugc_file* file);
