// Typed value codes of the container files: the code space (bytes 0xE0 and
// above are codes), the compact codes of integers, characters, strings,
// doubles and floats, repeat runs of equal array elements, and the per-file
// handler tables that pick reader, writer and comparer by value type. Also
// the per-file record of the structure encoding (ugc_struct_io) that every
// structure reader and writer works on. The code tables are built once per
// process and then only read; an io record belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coretools/ugc/ugc_dict.h"
#include "coretools/ugc/ugc_file.h"

class btkUConverter;
struct memmgr_clump;

// ---- Byte codes ------------------------------------------------------------------
enum : uint8_t {
    UGC22C_FIRST_CODE = 0xE0,
    UGC22C_DECLARATOR = 0xE0,
    UGC22C_NULL_PTR = 0xE1,
    UGC22C_STRUCT = 0xE2,
    UGC22C_POINTER = 0xE3,
    UGC22C_REPEAT_1 = 0xE4, // 0xE4..0xE6: 1..3 more copies
    UGC22C_REPEAT_N = 0xE7,
    UGC22C_ESCAPE = 0xE8,
    UGC22C_LONG_3 = 0xEA,
    UGC22C_LONG_4 = 0xEB,
    UGC22C_DOUBLE_7 = 0xEC,
    UGC22C_DOUBLE_8 = 0xED,
    UGC22C_REPEAT_BYTE = 0xEE,
    UGC22C_POPS_0 = 0xF0, // 0xF0..0xF3: 0..3 levels up
    UGC22C_POPS_N = 0xF4,
    UGC22C_NEGATIVE = 0xF5,
    UGC22C_MINUS_ONE = 0xF6,
    UGC22C_SELECT = 0xF7,
    UGC22C_DIMS_1 = 0xF8,
    UGC22C_DIMS_2 = 0xF9,
    UGC22C_DIMS_N = 0xFA,
    UGC22C_NO_DIMS = 0xFB,
    UGC22C_FIRST_DIM = 0xFC,
};

// Readers rely on this: no value is longer, and the refill mark lies this
// far before the end of the valid data.
inline constexpr int32_t UGC22_REFILL_MARGIN = 1600;
inline constexpr int32_t UGC22_WIDE_TEXT_BYTES = 4096;
// Longest converted string, and the length used for a string member
// without one.
inline constexpr int32_t UGC_DEFAULT_STRING_BYTES = 1600;
// Room behind the valid data for the four sentinel pops.
inline constexpr int32_t UGC22_SENTINEL_BYTES = 12;

// Result codes used here.
enum : int32_t {
    UGC_E_NOT_FOUND = 4,
    UGC_E_CORRUPT = 26,
    UGC_E_INVALID = 92,
    UGC_E_REFUSED = 100,
    UGC_E_GUARD_DISABLED = 137,
};

// ---- Handler tables ------------------------------------------------------------------
// Readers and writers advance io's cursor; readers answer 0 or the io's
// error code. size is the element size or the buffer length in bytes.
using ugc22_writer = void(ugc_struct_io* io, const void* value, int32_t size);
using ugc22_reader = int32_t(ugc_struct_io* io, void* value, int32_t size);
using ugc22_comparer = int32_t(const void* first, const void* second); // 1 when equal

struct ugc22_type_row {
    int32_t type;
    ugc22_writer* writer;
    ugc22_comparer* comparer;
    ugc22_reader* reader;
    int32_t size;
};

// ---- The io record -------------------------------------------------------------------
// Pulls up to max bytes of the chapter; 0 at its end, negative on failure.
using ugc_io_pull_fn = int32_t(void* source, uint8_t* buffer, int32_t max);
// Pushes bytes out; 0 when all were taken.
using ugc_io_push_fn = int32_t(void* sink, const uint8_t* data, int32_t size);

// One declared member number of the typed stream.
struct ugc22_slot {
    int32_t type;
    int32_t successor; // member number that followed last time
    int32_t pops; // levels popped before that successor
    int32_t dims[4];
    int32_t dim_count;
};

// One field name of a chapter (member number or text-form id).
struct ugc_field_name_entry {
    char name[36];
    char dims[36]; // the "(...)" part
    const ugc_dd_entry* entry; // the entry last matched
    const ugc_dd_entry* alias; // its alias target or per-instance choice
    const ugc_dd_entry* parent; // the dictionary it was matched in
};
inline constexpr int32_t UGC_FIELD_BLOCK_SIZE = 4096;
// A block's entries are made a page at a time, when an id of the page is
// first asked for: a chapter naming a few fields fills a few kilobytes, not
// the block's 384 KB.
inline constexpr int32_t UGC_FIELD_PAGE_SIZE = 64;
struct ugc_field_name_block {
    ugc_field_name_entry* pages[UGC_FIELD_BLOCK_SIZE / UGC_FIELD_PAGE_SIZE];
};

// Member numbers of a dictionary chosen per instance, for one write pass.
struct ugc_instance_member {
    int32_t number;
    int32_t pass;
    const char* member; // the dictionary entry's name (program constant)
};
struct ugc_instance_dict {
    char name[40];
    ugc_instance_member* members; // xar
};

inline constexpr int32_t UGC_NAME_STACK = 128;
inline constexpr int32_t UGC_DICT_NAME_MAX = 31;

// A field declared in the compact text form.
struct ugc_compact_name {
    const ugc_dd_entry* entry;
    char dictionary[UGC_DICT_NAME_MAX + 1]; // per-instance dictionary name, or empty
    int32_t id;
};

// The value line being written: a pending run and the line's length.
struct ugc_text_run {
    char value[264];
    int32_t count;
    int64_t integer;
    int32_t is_integer;
    int32_t line_length;
    int32_t level;
    int32_t first; // no item on the line yet
};

using ugc_value_hook = int32_t(void* context, void* value, const char* display_name, int32_t type, int32_t length);

struct ugc_struct_io {
    // Window: buffer[0, valid) holds chapter bytes (plus the sentinel pops at
    // the end); the cursor walks it.
    uint8_t* buffer;
    int32_t capacity;
    int32_t valid;
    uint8_t* cursor;
    uint8_t* refill_mark; // a member starting at or past it refills first
    ugc_io_pull_fn* pull; // null: the window holds the whole chapter
    void* source;
    int32_t exhausted; // the pull answered its end
    int32_t sentinel_placed;
    ugc_io_push_fn* push; // writing: where a flush sends the bytes
    void* sink;
    int32_t writing;

    // File facts.
    int32_t version;
    int32_t text_form; // 0 plain, 1 compact, 2 memory-mapped, 4 XML
    int32_t hex_doubles; // doubles in the compact hexadecimal text form
    int32_t refuses_globals; // version 1417 or later opened outside the normal run mode
    int32_t line_number;
    char mode[4]; // "rb", "wb", "wb+" or "rb+"
    char16_t name[260];
    memmgr_clump* memory; // the owner's memory context (null: default)
    int32_t error; // 0 while fine
    int32_t truncated; // a string was cut to its member
    int32_t hook_modified; // the value hook changed a written value
    int32_t valid_mark; // UGC_IO_MARK while open
    ugc_file* file; // the open file whose record this is (null: a record of its own)
    int32_t busy; // a structure chapter of the file is being read or written

    // Text converters.
    int32_t converters_made;
    int32_t transcoding;
    btkUConverter* conv_file;
    btkUConverter* conv_process;
    btkUConverter* conv_binary;

    // Handler tables (value members, pointer members).
    int32_t tables_made;
    ugc22_type_row value_rows[UGC_TYPE_COUNT];
    ugc22_type_row pointer_rows[UGC_TYPE_COUNT];

    // Typed stream state.
    ugc22_slot* slots; // xar, indexed by member number
    int32_t current; // slot of the previous member
    int32_t depth;
    int32_t highest; // highest declared member number
    int32_t header_read; // the current member's field header was read
    int32_t header_number;

    // Field names of the chapter.
    ugc_field_name_block* field_blocks[UGC_FIELD_BLOCKS];
    int32_t highest_id;

    // Writing dictionaries chosen per instance.
    char instance_name[UGC_DICT_NAME_MAX + 1];
    ugc_instance_dict* instance_dicts; // xar

    // Structures being read or written.
    const char* names[UGC_NAME_STACK];
    int32_t name_count;

    // Dictionary search cursor.
    const ugc_dd_entry* search_table;
    int32_t search_position;

    // Structure chapters.
    int32_t cursor_mode; // the chapter is in the typed binary form
    void* xml_document; // the XML form's document

    // Text forms.
    int32_t level; // level of the pending line, -1 none
    char* line; // the pending line's text after its level (owned)
    int32_t line_capacity;
    int32_t untraced_unknown; // a trace of an unknown field printed nothing
    ugc_value_hook* value_hook;
    void* value_hook_context;
    int32_t structure_count; // compact form: top-level structures written
    int32_t read_count; // structures read at level 1
    ugc_compact_name* compact_names; // xar: ids given to written fields
    int32_t next_compact_id;
    ugc_text_run run; // the value line being written
};
inline constexpr int32_t UGC_IO_MARK = 7381;

// ---- Setting up ---------------------------------------------------------------------------
// Builds the process's code tables (once; also done by ugc_io_init).
void ugc22_build_code_tables();
// Prepares a zeroed record for a file of the version (mark, slots, line
// state); no window yet. 0, or 26 without memory.
int32_t ugc_io_init(ugc_struct_io* io, int32_t version, memmgr_clump* memory);
// Frees what the record owns (window, slots, names); the record stays.
void ugc_io_release(ugc_struct_io* io);
// Starts the record afresh for the next chapter: every chapter declares its
// own members and field ids so that it reads alone; the value hook, the
// converters and the dictionaries chosen per instance stay.
void ugc_io_begin_chapter(ugc_struct_io* io);
// Frees the window (a file's record keeps no chapter bytes between chapters).
void ugc_io_end_window(ugc_struct_io* io);
// Reading window over the whole chapter in memory (copied), or over a pull
// source read in blocks. 0 or 26.
int32_t ugc_io_read_memory(ugc_struct_io* io, const uint8_t* data, int32_t size);
int32_t ugc_io_read_source(ugc_struct_io* io, ugc_io_pull_fn* pull, void* source);
// Refills the reading window: keeps up to 1,600 bytes before the cursor,
// reads on, and at the chapter's end places the sentinel pops; the refill
// mark becomes 1,600 bytes before the end of the valid data (the end itself
// once the chapter is exhausted). 0 or the io's error.
int32_t ugc22_fill_buffer(ugc_struct_io* io);
// Writing window flushed to push (null: kept in the buffer, which grows).
int32_t ugc_io_write_begin(ugc_struct_io* io, ugc_io_push_fn* push, void* sink);
// Sends what the buffer holds to the sink; 0 or the io's error.
int32_t ugc_io_flush(ugc_struct_io* io);
// Room for size more bytes at the cursor (flushing or growing); 0 or 26.
int32_t ugc_io_reserve(ugc_struct_io* io, int32_t size);
// Bytes written so far and not flushed.
[[nodiscard]] int32_t ugc_io_pending(const ugc_struct_io* io);

// Builds the file's two handler tables; the converters must be made first
// ("need to set up converters first", 0). 1 when built.
int32_t ugc_setup_type_tables(ugc_struct_io* io);
// The row of a member: pointer table for 0x400 members.
[[nodiscard]] const ugc22_type_row* ugc22_type_row_of(const ugc_struct_io* io, uint32_t flags);

// ---- Corrupt data ------------------------------------------------------------------------
// Reports corrupt data under the reading function's name and ends the read:
// the io's error becomes 26. Answers 26.
int32_t ugc_report_corrupt(ugc_struct_io* io, const char* name, const char* text);
// The same with the text formatted ("%s" forms).
int32_t ugc_report_corruptf(ugc_struct_io* io, const char* name, const char* format, const char* a,
                            const char* b);

// ---- Scalar codes ---------------------------------------------------------------------------
void ugc22_write_unsigned_int(ugc_struct_io* io, uint32_t value);
void ugc22_write_signed_int(ugc_struct_io* io, int32_t value);
void ugc22_write_char(ugc_struct_io* io, uint8_t value);
void ugc22_write_double(ugc_struct_io* io, double value);
void ugc22_write_float(ugc_struct_io* io, float value);
void ugc22_write_string(ugc_struct_io* io, const char* text); // null as empty
int32_t ugc22_read_unsigned_int(ugc_struct_io* io, uint32_t* value);
int32_t ugc22_read_signed_int(ugc_struct_io* io, int32_t* value);
// The unsigned number of a code (pops, select): it may lie in the sentinel
// pops behind the chapter's data.
int32_t ugc22_read_code_unsigned(ugc_struct_io* io, uint32_t* value);
int32_t ugc22_read_char(ugc_struct_io* io, uint8_t* value);
int32_t ugc22_read_double(ugc_struct_io* io, double* value);
int32_t ugc22_read_float(ugc_struct_io* io, float* value);
// Into the member's buffer of size bytes: a longer string is cut there (and
// marks the io truncated).
int32_t ugc22_read_string_buf(ugc_struct_io* io, char* buffer, int32_t size);
// Into a new copy from the io's memory (an empty string gives a 1-byte copy).
int32_t ugc22_read_string_alloc(ugc_struct_io* io, char** copy);
// Steps over one value of the type (0xE1 counts as a null value).
int32_t ugc22_skip_value(ugc_struct_io* io, int32_t type);
// Wide strings.
void ugc22_write_wstring(ugc_struct_io* io, const char16_t* text);
void ugc22_mbconv_write_wstring(ugc_struct_io* io, const char16_t* text);
void ugc22_conv_write_str_low(ugc_struct_io* io, const char* text);
int32_t ugc22_conv_read_string_buf_low(ugc_struct_io* io, char* buffer, int32_t size);
int32_t ugc22_mbconv_read_string_alloc(ugc_struct_io* io, char** copy);

// ---- Arrays with repeat runs -------------------------------------------------------
// Writes count elements of the member's type from first; string_length is
// the string buffer length of in-place strings.
void ugc22_write_data(ugc_struct_io* io, const void* first, uint32_t flags, int32_t count, int32_t string_length);
// Reads count elements; *repeat_source and *repeat_count carry a run that
// goes on past the last element (both may be null). 0 or the io's error.
int32_t ugc22_read_data(ugc_struct_io* io, uint32_t flags, void* first, int32_t count, int32_t string_length,
                        const void** repeat_source, int32_t* repeat_count);
// Element size of a member's values (pointer members 8; in-place strings
// the type size times the string length, 1,600 when unspecified).
[[nodiscard]] int32_t ugc22_element_size(uint32_t flags, int32_t string_length);

// ---- Converted copies -------------------------------------------------------------------
// A new copy of text in the io's memory, converted from the file's character
// set when transcoding; 0 or 26.
int32_t ugc_conv_make_scopy(ugc_struct_io* io, char** copy, const char* text);
// Copies text into target (size bytes), converted file to native when
// direction is 1 and transcoding is on. 0 or 26.
int32_t ugc_conv_strcpy(ugc_struct_io* io, char* target, int32_t size, const char* text, int32_t direction);

// ---- Name stack --------------------------------------------------------------------------
void ugc_io_push_name(ugc_struct_io* io, const char* name);
void ugc_io_pop_name(ugc_struct_io* io);

// ---- Passes -------------------------------------------------------------------------------
// Process-wide counters of structure reads and writes: a default image or a
// once-per-pass hook is redone when the pass changes.
[[nodiscard]] int32_t ugc_read_pass();
[[nodiscard]] int32_t ugc_write_pass();
int32_t ugc_next_read_pass();
int32_t ugc_next_write_pass();

// Memory from the io's context.
[[nodiscard]] void* ugc_io_alloc(ugc_struct_io* io, size_t size);
