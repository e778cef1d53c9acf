// Data dictionaries of the container files: the member entry that describes
// one member of a C structure (type, kind, default, dimensions, hooks), the
// flag bits, the dictionary lookups, array lengths and the text-to-value
// conversion used for defaults and text values. Dictionaries are constant
// tables of the program; their cached member numbers and default images are
// written while a file is read or written, so one thread uses a dictionary
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct ugc_struct_io;
struct ugc_dd_entry;

// Value types (low four bits of the flags).
inline constexpr int32_t UGC_TYPE_STRUCT = 0;
inline constexpr int32_t UGC_TYPE_INT = 1;
inline constexpr int32_t UGC_TYPE_DOUBLE = 2;
inline constexpr int32_t UGC_TYPE_STRING = 3;
inline constexpr int32_t UGC_TYPE_CHAR = 4;
inline constexpr int32_t UGC_TYPE_SHORT = 5;
inline constexpr int32_t UGC_TYPE_FLOAT = 6;
inline constexpr int32_t UGC_TYPE_UCHAR = 7;
inline constexpr int32_t UGC_TYPE_USHORT = 8;
inline constexpr int32_t UGC_TYPE_UINT = 9;
inline constexpr int32_t UGC_TYPE_WSTRING = 10;
inline constexpr int32_t UGC_TYPE_SLOT = 11; // 8-byte slot holding a 32-bit signed integer
inline constexpr int32_t UGC_TYPE_COUNT = 12;

// Flag bits of an entry.
inline constexpr uint32_t UGC_DD_TYPE_MASK = 0xF;
inline constexpr uint32_t UGC_DD_GROWABLE = 0x10;
inline constexpr uint32_t UGC_DD_FIXED = 0x20;
inline constexpr uint32_t UGC_DD_LENGTH_FIELD = 0x40;
inline constexpr uint32_t UGC_DD_FIXED_ALLOC = 0x80;
inline constexpr uint32_t UGC_DD_LENGTH_ALLOC = 0x100;
inline constexpr uint32_t UGC_DD_LENGTH_INPLACE = 0x200;
inline constexpr uint32_t UGC_DD_LENGTH_UPDATE = 0x340; // these kinds carry their length in the sibling field
inline constexpr uint32_t UGC_DD_POINTER = 0x400;
inline constexpr uint32_t UGC_DD_END = 0x800;
inline constexpr uint32_t UGC_DD_GLOBAL = 0x1000;
inline constexpr uint32_t UGC_DD_PER_INSTANCE = 0x2000;
inline constexpr uint32_t UGC_DD_POST_READ_VALUES = 0x4000;
inline constexpr uint32_t UGC_DD_LINKED_LIST = 0x8000;
inline constexpr uint32_t UGC_DD_SEGMENTED = 0x10000;
inline constexpr uint32_t UGC_DD_DECIMAL_ONLY = 0x20000; // added when default texts are converted
inline constexpr uint32_t UGC_DD_NEVER_WRITTEN = 0x40000;
inline constexpr uint32_t UGC_DD_ALIAS = 0x80000;
inline constexpr uint32_t UGC_DD_CONDITIONAL = 0x100000;
inline constexpr uint32_t UGC_DD_BOUNDED_WIDE = 0x800000;
inline constexpr uint32_t UGC_DD_LIST_SAME_LEVEL = 0x1000000;
inline constexpr uint32_t UGC_DD_PRE_ONCE = 0x2000000;
inline constexpr uint32_t UGC_DD_READ_IGNORED = 0x10000000;
inline constexpr uint32_t UGC_DD_ARRAY = 0x103F0;
inline constexpr uint32_t UGC_DD_ALLOCATED_ARRAY = 0x101D0;

// The choice hook's answer that writes a conditional member unconditionally.
inline constexpr int32_t UGC_DD_WRITE_ALWAYS = 783;
// Deepest structure nesting the readers and writers follow.
inline constexpr int32_t UGC_MAX_NESTING = 256;
// The run mode that traces every member a dictionary lacks, not only the first.
inline constexpr int32_t UGC_RUN_MODE_EVERY_UNKNOWN = 636679;

using ugc_dd_storage_hook = void(void* storage, const ugc_dd_entry* entry, ugc_struct_io* io, int32_t level);
using ugc_dd_pre_hook = void(const ugc_dd_entry* entry, ugc_struct_io* io);
// Flag 0x2000: the dictionary entry for the instance (null: none); flag
// 0x100000: 0 skips the member, 783 writes it unconditionally.
using ugc_dd_choice_hook = intptr_t(void* storage, const ugc_dd_entry* entry, ugc_struct_io* io);
using ugc_dd_allocator_hook = void*(size_t size, const ugc_dd_entry* entry, ugc_struct_io* io);
using ugc_dd_address_hook = void*(const ugc_dd_entry* entry, ugc_struct_io* io, void* parent, int32_t index);

// One member of a data dictionary. The caches at the end are written while
// files are read and written.
struct ugc_dd_entry {
    const char* name; // null: not written
    uint32_t flags;
    int32_t reserved;
    const void* default_value; // narrow text ("NULL" for none); wide text for wide-string members
    int32_t dims[4]; // fixed dimensions; for strings the last used one is the string length
    const char* length_field; // sibling member holding the array length
    ugc_dd_storage_hook* after_create;
    ugc_dd_storage_hook* post_read;
    ugc_dd_storage_hook* pre_children;
    ugc_dd_storage_hook* post_children;
    int32_t size; // structure size (type 0)
    ugc_dd_entry* children; // members; with 0x80000 the entry this one stands for
    int32_t child_count;
    ugc_dd_pre_hook* pre;
    ugc_dd_choice_hook* choice;
    void* fixed_address; // flag 0x1000: the value's storage
    int32_t offset; // position inside the parent structure
    int32_t write_id; // member number in the write pass write_pass
    int32_t write_pass;
    int32_t default_pass; // pass of default_image
    void* default_image; // the structure filled with its defaults
    int32_t hook_pass; // flag 0x2000000: pass in which pre last ran
    ugc_dd_allocator_hook* allocator;
    ugc_dd_address_hook* address;
};

[[nodiscard]] inline int32_t ugc_dd_type(uint32_t flags)
{
    return static_cast<int32_t>(flags & UGC_DD_TYPE_MASK);
}
// The entry an alias stands for (the entry itself otherwise).
[[nodiscard]] const ugc_dd_entry* ugc_dd_resolve(const ugc_dd_entry* entry);
// Element size of the value type (strings: one character; structures: 0).
[[nodiscard]] int32_t ugc_dd_type_size(int32_t type);
// The buffer length of a string member held in place: its last used
// dimension for arrays, its first for scalars; 0 when unspecified.
[[nodiscard]] int32_t ugc_dd_string_length(const ugc_dd_entry* entry);

// ---- Members of a structure ------------------------------------------------------
// Where a member's value lives: the address hook's answer, the fixed
// address of a global, or the parent's storage plus the offset.
[[nodiscard]] void* ugc_dd_member_address(ugc_struct_io* io, const ugc_dd_entry* raw, const ugc_dd_entry* entry,
                                          void* parent, int32_t index);
// New zeroed storage for a structure: the member's or the dictionary's
// allocator hook, else the io's memory.
[[nodiscard]] void* ugc_dd_alloc_structure(ugc_struct_io* io, const ugc_dd_entry* raw, const ugc_dd_entry* entry);
// Runs the entry's pre hook (once per pass with 0x2000000).
void ugc_dd_run_pre_hook(ugc_struct_io* io, const ugc_dd_entry* entry, int32_t pass);
// A structure about to be read: for as_pointer new storage (preset's when
// given, "no memory" under reader otherwise) stored at storage; then its
// defaults and after-create hook. The structure's storage, or null.
void* ugc_dd_prepare_structure(ugc_struct_io* io, const ugc_dd_entry* raw, const ugc_dd_entry* entry, void* storage,
                               void* preset, bool as_pointer, int32_t level, const char* reader);
// The dictionary a per-instance member chooses for the pointed structure
// (null: none or no choice hook); its name goes to instance, cut to 31
// characters ("DD Table name too long" under writer).
const ugc_dd_entry* ugc_dd_choose_instance(ugc_struct_io* io, const ugc_dd_entry* entry, void* pointed,
                                           char (&instance)[32], const char* writer);
// The address of the child at index when the structure writes it (it has a
// name, is neither never-written nor an end marker, its condition agrees,
// and it is not the length field its array carries); else null.
void* ugc_dd_child_to_write(ugc_struct_io* io, const ugc_dd_entry* dictionary, int32_t index, void* storage);
// True when the child at index is the length field of the array after it
// (the array carries its length, so the field is not written).
[[nodiscard]] bool ugc_dd_length_carried(const ugc_dd_entry* dictionary, int32_t index);
// Frees the string a pointer member holds before a read replaces it. Only
// members with a default text, whose storage the defaults or an earlier
// occurrence set; any other may hold the caller's memory.
void ugc_dd_release_string(const ugc_dd_entry* entry, void* address);
// The element dimensions of an array (an in-place string array's last
// dimension is its string length and is left out); their number.
int32_t ugc_dd_element_dims(const ugc_dd_entry* entry, const int32_t* dims, int32_t dim_count, int32_t out[4]);

// Element size of a member's values or structures (pointer elements 8).
[[nodiscard]] int32_t ugc_dd_element_size(const ugc_dd_entry* entry);
// An array member to write: its element dimensions, their number and its
// element count (below 1: nothing to write), with *data the first element
// (null for a segmented array, reached through address).
int64_t ugc_dd_array_extent(ugc_struct_io* io, const ugc_dd_entry* dictionary, const ugc_dd_entry* entry,
                            void* structure, void* address, int32_t dims[4], int32_t* dim_count, void** data);
// Element index of an array (segmented arrays through their handle at
// address, others from data).
[[nodiscard]] uint8_t* ugc_dd_array_element(const ugc_dd_entry* entry, void* address, void* data, int64_t index,
                                            int32_t size);
// The elements from index that lie together (a segmented array's rest of
// the chunk, else all left): the first, with their number in *run.
[[nodiscard]] uint8_t* ugc_dd_array_run(const ugc_dd_entry* entry, void* address, void* data, int64_t index,
                                        int64_t left, int32_t size, int64_t* run);
// The storage of an array member being read. It grows as the elements
// arrive, so that a count the chapter declares takes memory only for the
// elements the chapter gives (a repeat run gives its whole run); a file
// that gives every element ends with the same array as one allocation of
// the declared count would give.
struct ugc_dd_array_fill {
    ugc_struct_io* io;
    const ugc_dd_entry* dictionary;
    const ugc_dd_entry* raw; // the member as its dictionary lists it (its length field)
    const ugc_dd_entry* entry;
    void* structure;
    void* address; // the member's storage in the structure
    const char* reader;
    void* data; // the contiguous elements; null for a segmented array
    int64_t count; // elements declared
    int64_t keep; // of them stored (an in-place array keeps those that fit)
    int64_t reserved; // elements the storage holds now
    int32_t size;
    bool grows; // the read allocates the storage
    bool has_length; // the storage's count lives in a length field
    bool follows_length; // the read keeps that field equal to the storage
};
// Starts the storage for count elements: new growable, segmented or
// allocated storage stored at address (holding the first elements only),
// or the member's room in place; the length field is updated for the kinds
// that have one when update_length. 0, or 26 reported under reader.
int32_t ugc_dd_array_begin(ugc_dd_array_fill* fill, ugc_struct_io* io, const ugc_dd_entry* dictionary,
                           const ugc_dd_entry* raw, const ugc_dd_entry* entry, void* structure, void* address,
                           int64_t count, int32_t update_length, const char* reader);
// The elements from index (below keep) that lie together, at most want of
// them, growing the storage when index lies beyond it: the first, with
// their number in *run. Null when memory runs out (reported under the
// reader) or index is not kept.
[[nodiscard]] uint8_t* ugc_dd_array_reach(ugc_dd_array_fill* fill, int64_t index, int64_t want, int64_t* run);
// Ends the read with the elements that arrived: a growable or segmented
// array counts only them, and a length field says as much.
void ugc_dd_array_end(ugc_dd_array_fill* fill, int64_t arrived);

// The link of a linked list whose elements have the structure's own
// dictionary: the next element is written after the structure instead of
// inside it.
struct ugc_dd_list_link {
    bool pending;
    void* next;
    const ugc_dd_entry* member;
};
// True when the child is such a link and was taken into *link; a second
// one in the same structure is reported under writer ("LINKLIST PROCESSING
// ERROR\n") and left to be written as a structure.
bool ugc_dd_take_list_link(const ugc_dd_entry* dictionary, const ugc_dd_entry* raw, const ugc_dd_entry* child,
                           void* address, ugc_dd_list_link* link, const char* writer);

// ---- Lookups -------------------------------------------------------------------
// The child of the dictionary with this exact name, searched from after the
// io's last hit and wrapping around (from the first child for another
// dictionary or "merged_srfs"); null when none. A null io searches from the
// first child ("invalid input").
[[nodiscard]] ugc_dd_entry* ugc_find_dd_entry(const ugc_dd_entry* dictionary, const char* name, ugc_struct_io* io);
// The index of a child inside its dictionary (-1 when not a child).
[[nodiscard]] int32_t ugc_dd_child_index(const ugc_dd_entry* dictionary, const ugc_dd_entry* child);

// ---- Array lengths ----------------------------------------------------------------
// Dimensions of a fixed array: from the entry, else the first from the
// length field of the structure. The number of dimensions, or -1
// ("Called with non-array type.", "DD_TABLE has illegal array index.").
int32_t ugc_get_effective_length(ugc_struct_io* io, const ugc_dd_entry* dictionary, const ugc_dd_entry* entry,
                                 const void* structure, int32_t dims[4]);
// One length: the length field's value, else the product of the fixed
// dimensions; -1 for a non-array or a bad length field.
int32_t ugc_get_virtual_length(ugc_struct_io* io, const ugc_dd_entry* dictionary, const ugc_dd_entry* entry,
                               const void* structure);
// Writes a length into the entry's length field; 0, or -1 for a bad field.
int32_t ugc_upd_arrl_dd(ugc_struct_io* io, const ugc_dd_entry* dictionary, const ugc_dd_entry* entry,
                        void* structure, int32_t length);

// ---- Values from text ------------------------------------------------------------
// Sets the target from narrow text by the value type of flags; 1 when the
// target was set, else 0. Strings: pointer members get a new copy (null
// without text), members held in place get the text cut to target_size
// bytes (empty without text). Integers: leading digits, else a signed
// base-10 number; doubles and floats: the compact hexadecimal form first
// when the io writes it and 0x20000 is absent, else decimal; characters,
// 16-bit and 8-bit integers scanned.
int32_t ugc_set_value_from_text(ugc_struct_io* io, const char* text, uint32_t flags, void* target,
                                int32_t target_size);
// True when the entry's default text makes an allocated copy (a string
// pointer member whose default is not "NULL").
[[nodiscard]] bool ugc_dd_default_allocates(const ugc_dd_entry* entry);
// Fills the structure's members from their default texts, recursing into
// structure members held in place; pointers are set to null.
void ugc_dd_set_defaults(ugc_struct_io* io, const ugc_dd_entry* dictionary, void* structure);
// Applies the dictionary's defaults to the structure, through the cached
// default image of the current read pass when the defaults allocate nothing.
void ugc_dd_apply_defaults(ugc_struct_io* io, const ugc_dd_entry* dictionary, void* structure);
// Frees the default images cached in a dictionary and its members (tests
// and the end of a program).
void ugc_dd_release_images(ugc_dd_entry* dictionary);

// ---- XML dictionary registry -----------------------------------------------------
inline constexpr int32_t UGC_TEXT_FORM_XML = 4;
// 1 when the check passes: files outside the XML form always; XML-form files
// only for a registered dictionary (with need_flag, one whose row carries the
// flag). Otherwise "Call xml_ddt_register_entry to register table." and 0.
int32_t check_if_xml_ddt_entry_registered(ugc_struct_io* io, const ugc_dd_entry* dictionary, int32_t flag,
                                          int32_t need_flag);
// Registers a dictionary under one of the registry's row names with the
// row's flag; 1, or 0 for a name that is not a row. Nothing in this system
// registers; tests do.
int32_t xml_ddt_register_entry(const char* row_name, const ugc_dd_entry* dictionary, int32_t flag);
