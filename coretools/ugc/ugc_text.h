// Structure chapters of the container files: the entry points that read
// and write one structure in the file's form (the typed binary stream in
// cursor mode, the plain and compact text forms, the XML document form
// through late-bound document functions, the memory-mapped form refused),
// the text writer with its value lines and runs, the text reader with its
// array rules, value formatting with the compact hexadecimal doubles, and
// the value hook. One thread uses an io record at a time.
#pragma once

#include <cstdint>

#include "coretools/ugc/ugc_dict.h"
#include "coretools/ugc/ugc_values.h"

// Structure forms of an io record's text_form.
enum : int32_t {
    UGC_TEXT_FORM_PLAIN = 0,
    UGC_TEXT_FORM_COMPACT = 1,
    UGC_TEXT_FORM_MEMMAP = 2,
};

// UGC_PUT_ types of ugc_putfield.
enum : int32_t {
    UGC_PUT_POINTER = 1,
    UGC_PUT_VALUE = 2,
    UGC_PUT_NULL = 3,
    UGC_PUT_DIMS = 4,
    UGC_PUT_DIMS_LINE = 5,
    UGC_PUT_NULL_VALUE = 6,
    UGC_PUT_DIMS_FIXED = 7,
};
// Repeat modes of array values.
enum : int32_t {
    UGC_REPEAT_NONE = 0,
    UGC_REPEAT_FIRST = 1,
    UGC_REPEAT_MIDDLE = 2,
    UGC_REPEAT_LAST = 3,
};

inline constexpr int32_t UGC_LINE_WRAP = 78;
inline constexpr int32_t UGC_TEXT_VALUE_MAX = 259;

// ---- Entry points ----------------------------------------------------------------------
// Writes one structure in the io's form: typed binary when cursor_mode is
// set, else text at depth level. 0 or a code (26 for the memory-mapped
// form, 4 for the XML form without document functions).
int32_t ugc_writestruct(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* structure,
                        void* parent);
// Reads one structure under the decoding guard. For a pointer dictionary
// structure is the address that receives the new structure. With
// read_first_line the first level line is read first. 0 or a code: 26
// memory-mapped form or corrupt data, 100 "no UGC22C_POINTER", 4 XML.
int32_t ugc_readstruct(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* structure,
                       int32_t read_first_line);

// ---- Text writer -----------------------------------------------------------------------
int32_t ugc_write_structure(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* structure,
                            void* parent);
// Writes one line or value of a field; bytes written (0 for an unknown put
// type, "ugc_putfield: error- unknown 'UGC_PUT_' type").
int32_t ugc_putfield(ugc_struct_io* io, int32_t level, const ugc_dd_entry* entry, const void* value,
                     int32_t put_type, int32_t repeat_mode, const int32_t* dims, int32_t dim_count);
// Formats a value of the entry flags into out (at least 64 bytes, strings
// up to their length); *integer and *is_integer report small integers for
// the run comparison. 1 when text was produced.
int32_t ugc_format(ugc_struct_io* io, char* out, int32_t out_size, uint32_t flags, const void* value,
                   int64_t* integer, int32_t* is_integer);

// ---- Text reader -----------------------------------------------------------------------
int32_t ugc_read_text_structure(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* structure,
                                void* preset);
// Reads the next level line into io->level and io->line (declaration "@"
// lines are stored and passed over); 0, or -1 at the end of the data.
int32_t ugc_read_level_line(ugc_struct_io* io);
// Stores a field declaration ("@" line without its "@": name, blank, id)
// in the field-name table; an id that is no number reports "invalid field
// name line %s at line %d" and uses id 0. 0, or 26.
int32_t ugc_io_store_declaration(ugc_struct_io* io, const char* text, int32_t line_number);
// One array element's text from a value line: up to "," or the end, at
// most 259 characters; *run the count before a "*" (1 without).
int32_t ugc_get_arr_svalue(const char** cursor, char* out, int32_t* run);

// ---- Compact hexadecimal numbers ------------------------------------------------------------
// Writes the shortened hexadecimal form ("0" for zero); returns out.
char* ugc_format_hex_double(double value, char out[20]);
char* ugc_format_hex_float(float value, char out[12]);
// 1 when text is in the hexadecimal form (no "."), with the value.
int32_t ugc_parse_hex_double(const char* text, double* value);
int32_t ugc_parse_hex_float(const char* text, float* value);

// ---- Value hook --------------------------------------------------------------------------------
// Passes a copy of the value to the io's hook (when set); when it answers
// 1 the value is replaced (a string may not grow: "user tried to lengthen
// string"). 1 when the value changed.
int32_t ugc_maybe_mod_val(ugc_struct_io* io, const char* dictionary_name, const char* field_name, uint32_t flags,
                          void* value, int32_t length);

// ---- XML document form ---------------------------------------------------------------------------
// Each calls the function bound under its own name in the registry, and
// answers 4 when none is bound.
int32_t xmldoc_add_ent_and_value(void* document, const char* name, const char* value);
int32_t xmldoc_visit_array_nodes(void* document, int32_t* count);
int32_t xmldoc_get_cur_element_name(void* document, char** name);
int32_t xmldoc_get_cur_element_value(void* document, char** value);
int32_t xmldoc_move_to_next_node(void* document);
int32_t xmldoc_push_active_node(void* document, const char* name);
int32_t xmldoc_pop_active_node(void* document);
int32_t xmldoc_reset_act_attr_idx(void* document);
int32_t xmldoc_get_active_arrlen_attr(void* document, int32_t* length);
// Moves to the next node and, when that answers 0, returns its value with 0.
int32_t ugc_xmldoc_next_value(void* document, char** value, int32_t flag);
