// This module implements the typed binary structure stream: field headers
// over the member slots, dimension codes, the structure writer with its
// per-instance dictionaries and linked lists, the reader that matches
// members by name, and the skipper. Nesting that the data controls is
// bounded, so a damaged chapter ends the read with 26 instead of
// exhausting the stack.
#include "coretools/ugc/ugc_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_guard.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Writes structures described by ugc_dd_entry dictionaries as a compact byte stream and reads them
// back, with both sides predicting the next header. A slot per member number remembers its
// dimensions, the member that last followed it and the pops between them; only changes cost bytes.
// Writing runs from ugc22_write_top through write_element and write_children; reading runs from
// ugc22_read_top through read_structure and read_members, which hands unwanted members to
// skip_member. All paths must update slots, depth and current member in the same order, or later
// headers are misread.
constexpr int32_t MAX_MEMBER_NUMBER = UGC_FIELD_BLOCKS * UGC_FIELD_BLOCK_SIZE - 1;
constexpr int32_t FIELD_NAME_MAX = 35;
constexpr int32_t DECLARED_NAME_MAX = 256;

// A null cursor counts as no bytes left, so the pointer subtraction is not reached with it.
inline bool stream_has(ugc_struct_io* io, int32_t n)
{
    return io->cursor && io->buffer + io->valid - io->cursor >= n;
}

// Gives 0 at the end of the buffered bytes, which looks the same as a real zero byte. Where the
// difference matters, stream_has must be asked as well, as ugc22_read_declarator does.
inline uint8_t peek(ugc_struct_io* io)
{
    return stream_has(io, 1) ? *io->cursor : 0;
}

// When no room can be made the byte is dropped without a return value, so callers watch io->error
// instead.
inline void stream_put(ugc_struct_io* io, uint8_t b)
{
    if (ugc_io_reserve(io, 1) == UGC_OK)
        *io->cursor++ = b;
}

// The reference points into an array that add_slot may move. It must not be kept over anything
// that can declare a member; code that needs the values for longer copies the slot.
ugc22_slot& slot_of(ugc_struct_io* io, int32_t number)
{
    return io->slots[number];
}


// Appends a slot and returns its number, or -1 when the numbers or the memory run out. After
// ugc22_reset_slots the array holds slot 0 alone and highest is 0, so the first member gets number
// 1 and highest stays the index of the last slot.
int32_t add_slot(ugc_struct_io* io, int32_t type)
{
    if (io->highest >= MAX_MEMBER_NUMBER)
        return -1;
    const ugc22_slot fresh{type, 0, 0, {0, 0, 0, 0}, 0};
    if (!xar_append(&io->slots, 1, &fresh))
        return -1;
    return ++io->highest;
}

// Up to three pops fit in the code byte itself: 2 is written as UGC22C_POPS_0 + 2, while 5 is
// written as UGC22C_POPS_N followed by the number 5.
void write_pops(ugc_struct_io* io, int32_t pops)
{
    if (pops <= 3) {
        stream_put(io, static_cast<uint8_t>(UGC22C_POPS_0 + pops));
    } else {
        stream_put(io, UGC22C_POPS_N);
        ugc22_write_unsigned_int(io, static_cast<uint32_t>(pops));
    }
}

// Gives 0 for no dimensions and -1 for a negative dimension or a product above INT32_MAX. {3, 4}
// gives 12; {65536, 65536} gives 4294967296 and so -1.
int64_t product(const int32_t* dims, int32_t n)
{
    int64_t count = n > 0 ? 1 : 0;
    for (int32_t i = 0; i < n; ++i) {
        if (dims[i] < 0)
            return -1;
        count *= dims[i];
        // Checked after each factor: both operands are then at most INT32_MAX, so the 64-bit
        // multiplication cannot overflow.
        if (count > INT32_MAX)
            return -1;
    }
    return count;
}

// True stops the caller from touching the member's storage. The refusal is reported as corruption,
// whereas the writer ends in dbg_err_crash for the same case.
bool refused_global(ugc_struct_io* io, const ugc_dd_entry* entry, const char* reader)
{
    if (!(entry->flags & UGC_DD_GLOBAL) || !io->refuses_globals)
        return false;
    ugc_report_corruptf(io, reader, "unauthorized UGC_GLOBAL %s", entry->name ? entry->name : "", nullptr);
    return true;
}

// ---- Writing ------------------------------------------------------------------------------

int32_t member_number(ugc_struct_io* io, const ugc_dd_entry* header, const char* instance, bool* declare)
{
    // A number counts only for the write pass that gave it out. Comparing passes makes the numbers
    // of earlier structures stale without clearing any dictionary.
    const int32_t pass = ugc_write_pass();
    *declare = false;
    if (!instance || !instance[0]) {
        if (header->write_pass == pass && header->write_id > 0)
            return header->write_id;
        *declare = true;
        return 0;
    }
    const int32_t n = xar_count(&io->instance_dicts);
    for (int32_t i = 0; i < n; ++i) {
        ugc_instance_dict& d = io->instance_dicts[i];
        if (std::strcmp(d.name, instance) != 0)
            continue;
        const int32_t m = xar_count(&d.members);
        // The member is matched by the address of its name, not by its text, so the lookup works
        // only with the same dictionary entry that was remembered.
        for (int32_t k = 0; k < m; ++k)
            if (d.members[k].member == header->name && d.members[k].pass == pass)
                return d.members[k].number;
    }
    *declare = true;
    return 0;
}

// Plain members keep their number in the dictionary entry itself, which is therefore written to
// although it is passed as const. Members with an instance get a record per instance name, since
// one entry then stands for several numbers.
void remember_instance_number(ugc_struct_io* io, const ugc_dd_entry* header, const char* instance, int32_t number)
{
    const int32_t pass = ugc_write_pass();
    if (!instance || !instance[0]) {
        auto* e = const_cast<ugc_dd_entry*>(header);
        e->write_id = number;
        e->write_pass = pass;
        return;
    }
    const int32_t n = xar_count(&io->instance_dicts);
    ugc_instance_dict* dict = nullptr;
    for (int32_t i = 0; i < n && !dict; ++i)
        if (std::strcmp(io->instance_dicts[i].name, instance) == 0)
            dict = &io->instance_dicts[i];
    if (!dict) {
        ugc_instance_dict fresh{};
        std::strncpy(fresh.name, instance, sizeof fresh.name - 1);
        dict = static_cast<ugc_instance_dict*>(xar_alloc_or_append(&io->instance_dicts, 1, sizeof fresh, 4, &fresh));
        // Without the record the number is merely forgotten: member_number asks for a new
        // declaration the next time.
        if (!dict)
            return;
    }
    const ugc_instance_member record{number, pass, header->name};
    xar_alloc_or_append(&dict->members, 1, sizeof record, 8, &record);
}

// Brings the stream to the given level and makes the member current. The second time member 1 is
// followed by member 2 with the same pops, slot 1 already predicts both, and no header byte is
// written at all. The order declarator, pops, select is the one ugc22_read_field_header expects.
int32_t write_header(ugc_struct_io* io, int32_t level, const ugc_dd_entry* header, const char* instance)
{
    if (io->cursor >= io->refill_mark)
        ugc_io_flush(io);
    bool declare = false;
    int32_t number = member_number(io, header, instance, &declare);
    if (declare) {
        const ugc_dd_entry* typed = ugc_dd_resolve(header);
        // A member with an instance is declared as a structure whatever its own entry says,
        // because the chosen dictionary describes what it points to.
        const int32_t type = instance && instance[0] ? UGC_TYPE_STRUCT : ugc_dd_type(typed->flags);
        number = add_slot(io, type);
        if (number < 0) {
            io->error = UGC_E_CORRUPT;
            return 0;
        }
        char name[DECLARED_NAME_MAX];
        // Member "shape" with instance "box" is declared as "shape(box)"; ugc_store_field_name
        // splits the two again on reading.
        if (instance && instance[0])
            std::snprintf(name, sizeof name, "%s(%s)", header->name ? header->name : "", instance);
        else
            std::snprintf(name, sizeof name, "%s", header->name ? header->name : "");
        stream_put(io, UGC22C_DECLARATOR);
        ugc22_write_unsigned_int(io, static_cast<uint32_t>(type));
        ugc22_write_string(io, name);
        // A declared member is by rule the successor of the current one, so no select code follows
        // a declarator. The reader sets the same successor after reading it.
        slot_of(io, io->current).successor = number;
        remember_instance_number(io, header, instance, number);
    }
    // The pops are the levels to leave: at depth 4 a member of level 2 needs 2. They are kept in
    // the slot of the member being left, not in that of the new one.
    const int32_t pops = io->depth - level;
    ugc22_slot& current = slot_of(io, io->current);
    if (pops != current.pops) {
        write_pops(io, pops < 0 ? 0 : pops);
        current.pops = pops;
    }
    if (number != current.successor) {
        stream_put(io, UGC22C_SELECT);
        ugc22_write_unsigned_int(io, static_cast<uint32_t>(number));
        current.successor = number;
    }
    // After this the depth equals level, whichever codes were written.
    io->depth -= pops;
    io->current = number;
    return number;
}

void write_children(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* storage,
                    ugc_dd_list_link* link);

// One structure element: header, code, members, hooks and the linked list
// that follows it.
void write_element(ugc_struct_io* io, int32_t level, const ugc_dd_entry* header, const ugc_dd_entry* dictionary,
                   void* storage, bool as_pointer, const char* instance)
{
    // On return the depth is still raised by the element just entered, and the next header's pops
    // bring it down. For an element at level 1 the members stand at level 2, so a sibling that
    // follows them needs 2 - 1 = 1 pop.
    const int32_t number = write_header(io, level, header, instance);
    if (io->error)
        return;
    ugc22_slot& slot = slot_of(io, number);
    // The slot may still carry dimensions from an array header, because array elements use the
    // array's own number. They are taken off first, or the reader would take this single element
    // for another array.
    if (slot.dim_count > 0) {
        stream_put(io, UGC22C_NO_DIMS);
        slot.dim_count = 0;
        std::memset(slot.dims, 0, sizeof slot.dims);
    }
    if (!storage) {
        // A null structure has no members, so the depth is not raised and no hook runs.
        stream_put(io, UGC22C_NULL_PTR);
        return;
    }
    stream_put(io, as_pointer ? UGC22C_POINTER : UGC22C_STRUCT);
    ++io->depth;
    int32_t members = level + 1;
    for (;;) {
        ugc_dd_run_pre_hook(io, dictionary, ugc_write_pass());
        ugc_io_push_name(io, dictionary->name);
        if (dictionary->pre_children)
            dictionary->pre_children(storage, dictionary, io, members);
        // write_children only notes a list's next pointer here instead of following it. The list
        // is thus written by this loop and not by recursion, and its length costs no stack.
        ugc_dd_list_link link{};
        write_children(io, members, dictionary, storage, &link);
        if (dictionary->post_children)
            dictionary->post_children(storage, dictionary, io, members - 1);
        ugc_io_pop_name(io);
        if (!link.pending || io->error)
            return;
        // The next element follows at the next level after its link, with
        // no structure header of its own.
        write_header(io, members, link.member, nullptr);
        if (!link.next) {
            stream_put(io, UGC22C_NULL_PTR);
            return;
        }
        stream_put(io, UGC22C_POINTER);
        // Every further list element lies one level deeper than the one before: with the first
        // element's members at level 2, those of the second are at level 3. read_members follows
        // with the same step.
        ++io->depth;
        ++members;
        storage = link.next;
    }
}

void write_array(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, const ugc_dd_entry* raw,
                 const ugc_dd_entry* child, void* storage, void* address)
{
    // The element layout comes from the resolved entry, while the header is written for raw, the
    // entry inside the parent, because that one owns the member number.
    const uint32_t flags = child->flags;
    const int32_t type = ugc_dd_type(flags);
    const int32_t string_length = ugc_dd_string_length(child);
    const int32_t size = ugc_dd_element_size(child);
    int32_t dims[4];
    int32_t dim_count = 0;
    void* data = nullptr;
    const int64_t count = ugc_dd_array_extent(io, dictionary, child, storage, address, dims, &dim_count, &data);
    // An empty array leaves no trace in the stream, not even a header, so the reader does not
    // touch that member.
    if (count < 1 || size <= 0)
        return;
    const int32_t number = write_header(io, level, raw, nullptr);
    if (io->error)
        return;
    ugc22_write_change_array(io, &slot_of(io, number), dims, dim_count);
    // The elements stand one level below the array header: for an array at level 1, element
    // headers are at level 2 and their members at level 3. This step has no byte of its own;
    // read_array and skip_one make the same one.
    ++io->depth;
    for (int64_t i = 0; i < count && !io->error;) {
        // A segmented array goes chunk by chunk, its elements contiguous
        // inside each chunk.
        int64_t run = 0;
        uint8_t* first = ugc_dd_array_run(child, address, data, i, count - i, size, &run);
        if (!first || run <= 0)
            break;
        // Plain values need no header per element; each run follows the dimensions directly.
        if (type != UGC_TYPE_STRUCT) {
            ugc22_write_data(io, first, flags, static_cast<int32_t>(run), string_length);
        } else {
            for (int64_t k = 0; k < run && !io->error; ++k) {
                uint8_t* element = first + k * size;
                if (!(flags & UGC_DD_POINTER)) {
                    write_element(io, level + 1, raw, child, element, false, nullptr);
                    continue;
                }
                void* pointed = *reinterpret_cast<void**>(element);
                if (!pointed && (flags & UGC_DD_CONDITIONAL))
                    continue;
                const ugc_dd_entry* chosen = child;
                char instance[UGC_DICT_NAME_MAX + 1] = "";
                // A null pointer needs no dictionary and is written as a null element under the
                // array's own number. For others the chosen instance leads write_header to a
                // number of its own.
                if ((flags & UGC_DD_PER_INSTANCE) && pointed &&
                    !(chosen = ugc_dd_choose_instance(io, child, pointed, instance, "ugc22_write_structure")))
                    continue;
                write_element(io, level + 1, raw, chosen, pointed, true, instance);
            }
        }
        i += run;
    }
    // Takes back only the level added for the array. Levels still open from the last element are
    // left to the pops of the next header.
    --io->depth;
}

void write_children(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* storage,
                    ugc_dd_list_link* link)
{
    // The loop ends with the first error, so a failed member is not followed by headers that no
    // longer fit.
    for (int32_t i = 0; i < dictionary->child_count && !io->error; ++i) {
        // raw is the entry in this parent, with the name and number used in the stream; child is
        // what it resolves to and gives type, flags and layout. They must not be exchanged.
        const ugc_dd_entry* raw = &dictionary->children[i];
        const ugc_dd_entry* child = ugc_dd_resolve(raw);
        void* address = ugc_dd_child_to_write(io, dictionary, i, storage);
        // Without an address the member is left out altogether, header included.
        if (!address)
            continue;
        if ((child->flags & UGC_DD_GLOBAL) && io->refuses_globals)
            dbg_err_crash("ugc22_write_structure", "unauthorized UGC_GLOBAL %s", raw->name);
        const int32_t type = ugc_dd_type(child->flags);
        if (child->flags & UGC_DD_ARRAY) {
            write_array(io, level, dictionary, raw, child, storage, address);
            continue;
        }
        if (type != UGC_TYPE_STRUCT) {
            write_header(io, level, raw, nullptr);
            ugc22_write_data(io, address, child->flags, 1, ugc_dd_string_length(child));
            continue;
        }
        // A link to the next element of the same list is put off until the other members are
        // written. write_element then sends it last, and read_members relies on that to finish one
        // element before starting the next.
        if (ugc_dd_take_list_link(dictionary, raw, child, address, link, "ugc22_write_structure"))
            continue;
        if (!(child->flags & UGC_DD_POINTER)) {
            write_element(io, level, raw, child, address, false, nullptr);
            continue;
        }
        void* pointed = *static_cast<void**>(address);
        // The dictionary depends on what the pointer leads to. When none is chosen, the member is
        // left out.
        if (child->flags & UGC_DD_PER_INSTANCE) {
            char instance[UGC_DICT_NAME_MAX + 1];
            if (const ugc_dd_entry* chosen =
                    ugc_dd_choose_instance(io, child, pointed, instance, "ugc22_write_structure"))
                write_element(io, level, raw, chosen, pointed, true, instance);
            continue;
        }
        write_element(io, level, raw, child, pointed, true, nullptr);
    }
}

// ---- Reading ------------------------------------------------------------------------------

struct Reader {
    ugc_struct_io* io;
    // Counts the structures open in the reader's own recursion, not io->depth: a linked list
    // raises the depth with each element but is read in a loop and uses no further nesting.
    int32_t nesting;
};

int32_t skip_until(Reader& r, int32_t level);

// The header of an array's next structure element at element_level, made
// current with its 0xFB; -1 when the member that follows is not one (the
// header stays read for the caller).
int32_t element_header(ugc_struct_io* io, int32_t element_level, int32_t number, bool any_number)
{
    // The level test comes before the header is consumed. With element level 2 and depth 3, one
    // pending pop gives 2 and the next element, while two pops give 1: the array has ended, and
    // the header stays pending for the loop outside.
    const int32_t element = ugc22_read_field_header(io);
    if (element < 0 || io->depth - ugc22_pending_pops(io) < element_level)
        return -1;
    // Elements normally repeat the array's number. Other numbers are allowed where each instance
    // is declared as a member of its own, or where the caller only skips.
    if (element < 1 || element > io->highest || (element != number && !any_number)) {
        ugc_report_corrupt(io, "ugc22_read_struct", "unexpected struct/ptr type");
        return -1;
    }
    ugc22_make_current(io, element);
    // Matches the code write_element sends when the array's dimensions are still on the slot.
    if (peek(io) == UGC22C_NO_DIMS) {
        ++io->cursor;
        slot_of(io, element).dim_count = 0;
    }
    return element;
}

// Passes over one value or a whole array. For a single structure it takes only the code and raises
// the depth; its members are left to skip_until.
int32_t skip_one(Reader& r, int32_t number)
{
    ugc_struct_io* io = r.io;
    // Dimension changes must be applied to skipped members too, because the next occurrence states
    // only what differs from this one.
    if (ugc22_read_arr_change(io, &slot_of(io, number)) != UGC_OK)
        return io->error;
    // A copy, since skipping the elements can declare new members and so move the slot array.
    const ugc22_slot slot = slot_of(io, number);
    if (slot.dim_count > 0) {
        const int64_t count = product(slot.dims, slot.dim_count);
        if (count < 0)
            return ugc_report_corrupt(io, "ugc22_read_arr_change", "too long");
        if (slot.type != UGC_TYPE_STRUCT)
            return ugc22_skip_values(io, slot.type, count);
        // Arrays of structures recurse through skip_until, so they count against the same limit as
        // structures that are read.
        if (++r.nesting > UGC_MAX_NESTING)
            return ugc_report_corrupt(io, "ugc22_read_struct", "nesting too deep");
        ++io->depth;
        const int32_t element_level = io->depth;
        for (int64_t i = 0; i < count && !io->error; ++i) {
            // Number 0 with any_number set accepts every valid member, as no dictionary is known
            // here to compare with.
            if (element_header(io, element_level, 0, true) < 0)
                break;
            const uint8_t code = peek(io);
            if (code == UGC22C_NULL_PTR) {
                ++io->cursor;
            } else if (code == UGC22C_STRUCT || code == UGC22C_POINTER) {
                ++io->cursor;
                ++io->depth;
                skip_until(r, io->depth);
            } else {
                ugc_report_corrupt(io, "ugc22_read_struct", "unexpected struct/ptr type");
            }
        }
        --io->depth;
        --r.nesting;
        return io->error;
    }
    if (slot.type != UGC_TYPE_STRUCT)
        return ugc22_skip_values(io, slot.type, 1);
    const uint8_t code = peek(io);
    if (code == UGC22C_NULL_PTR) {
        ++io->cursor;
    } else if (code == UGC22C_STRUCT || code == UGC22C_POINTER) {
        // The members that follow are deeper; the caller's loop takes them.
        ++io->cursor;
        ++io->depth;
    } else {
        return ugc_report_corrupt(io, "ugc22_read_struct", "unexpected struct/ptr type");
    }
    return io->error;
}

// Skips members until a header lies above level, and leaves that header pending for the caller.
// Structures inside are not recursed into: skip_one raises the depth, and their members pass
// through this same loop.
int32_t skip_until(Reader& r, int32_t level)
{
    ugc_struct_io* io = r.io;
    while (!io->error) {
        if (io->cursor >= io->refill_mark && ugc22_fill_buffer(io) != UGC_OK)
            break;
        const int32_t number = ugc22_read_field_header(io);
        // For level 3 at depth 4, one pending pop gives 3 and the loop goes on, while two give 2
        // and end it.
        if (number < 0 || io->depth - ugc22_pending_pops(io) < level)
            break;
        if (number < 1 || number > io->highest)
            return ugc_report_corrupt(io, "ugc22_read_struct", "Illegal UGC22C");
        ugc22_make_current(io, number);
        if (skip_one(r, number) != UGC_OK)
            break;
    }
    return io->error;
}

// Skips the member just made current and, for a structure, its members.
int32_t skip_member(Reader& r, int32_t number)
{
    ugc_struct_io* io = r.io;
    const int32_t depth = io->depth;
    if (skip_one(r, number) != UGC_OK)
        return io->error;
    // A raised depth means that a structure was entered. From depth 2 it becomes 3, so everything
    // at level 3 or deeper belongs to the skipped member.
    if (io->depth > depth)
        skip_until(r, depth + 1);
    return io->error;
}

int32_t read_members(Reader& r, int32_t level, const ugc_dd_entry* dictionary, void* target);

// Reads a structure into the storage of entry; for as_pointer, storage is
// the address that receives the new structure (or preset's).
int32_t read_structure(Reader& r, int32_t level, const ugc_dd_entry* raw, const ugc_dd_entry* entry, void* storage,
                       void* preset, bool as_pointer)
{
    ugc_struct_io* io = r.io;
    // The counter is taken back on this early return as well, so that it stays balanced for the
    // callers still running.
    if (++r.nesting > UGC_MAX_NESTING) {
        --r.nesting;
        return ugc_report_corrupt(io, "ugc22_read_struct", "nesting too deep");
    }
    // The name is pushed only when the top of the stack is not already this entry's name, compared
    // by address, and popped only when it was pushed here. The count is checked against the stack
    // size before it serves as an index.
    const bool pushed = !(io->name_count > 0 && io->name_count <= UGC_NAME_STACK &&
                          io->names[io->name_count - 1] == entry->name);
    if (pushed)
        ugc_io_push_name(io, entry->name);
    ugc_dd_run_pre_hook(io, entry, ugc_read_pass());
    if (!refused_global(io, entry, "ugc22_read_struct")) {
        // May supply new storage for a pointer; without a target no member is read here.
        void* target =
            ugc_dd_prepare_structure(io, raw, entry, storage, preset, as_pointer, level, "ugc22_read_struct");
        if (target)
            read_members(r, level, entry, target);
    }
    if (pushed)
        ugc_io_pop_name(io);
    --r.nesting;
    return io->error;
}

int32_t read_array(Reader& r, int32_t level, const ugc_dd_entry* dictionary, const ugc_dd_entry* raw,
                   const ugc_dd_entry* member, const ugc_dd_entry* chosen, int32_t number, void* parent,
                   void* address)
{
    ugc_struct_io* io = r.io;
    const uint32_t flags = member->flags;
    const int32_t type = ugc_dd_type(flags);
    // Copied because the element headers read below can declare members and move the slot array.
    const ugc22_slot slot = slot_of(io, number);
    const int32_t string_length = ugc_dd_string_length(member);
    const bool pointer_elements = (flags & UGC_DD_POINTER) != 0;
    const int32_t size = ugc_dd_element_size(member);
    if (size <= 0)
        return ugc_report_corrupt(io, "ugc22_read_struct", "eggplant");
    // count is what the stream holds. A fixed member takes the product of all dimensions, so {5,
    // 8} gives 40, while growable and segmented members take the first one alone, here 5.
    int64_t count = product(slot.dims, slot.dim_count);
    const bool expandable = (flags & (UGC_DD_GROWABLE | UGC_DD_SEGMENTED)) != 0;
    if (expandable) {
        if (type == UGC_TYPE_STRUCT && slot.dim_count > 1)
            return ugc_report_corruptf(io, "ugc22_read_struct", "dual-dim x-h array %s - %s",
                                       dictionary->name ? dictionary->name : "", raw->name);
        count = slot.dim_count > 0 ? slot.dims[0] : 0;
        if (count == 0)
            return ugc_report_corrupt(io, "ugc22_read_struct", "thought this was an array...");
    }
    ugc_dd_array_fill fill;
    if (ugc_dd_array_begin(&fill, io, dictionary, raw, member, parent, address, count, 1, "ugc22_read_struct") !=
        UGC_OK)
        return io->error;
    // keep is how many elements the member has room for. The rest must still be consumed, or the
    // next header would be looked for among values.
    const int64_t keep = fill.keep;
    int64_t arrived = 0;
    ++io->depth;
    if (type != UGC_TYPE_STRUCT) {
        const void* repeat_source = nullptr;
        int32_t repeat_count = 0;
        while (arrived < keep && !io->error) {
            int64_t run = 0;
            uint8_t* first = ugc_dd_array_reach(&fill, arrived, keep - arrived, &run);
            if (!first || run <= 0)
                break;
            // A repeat copies the element before: find it again, since
            // the storage may have moved as it grew.
            if (repeat_count > 0 && arrived > 0)
                repeat_source = ugc_dd_array_element(member, address, fill.data, arrived - 1, size);
            // May finish a run with part of a repeat still open; repeat_count carries that part
            // into the next run.
            if (ugc22_read_data(io, flags, first, static_cast<int32_t>(run), string_length, &repeat_source,
                                &repeat_count) != UGC_OK)
                break;
            arrived += run;
        }
        // Gets the number of elements that really arrived, which after an early break is less than
        // the dimensions promised.
        ugc_dd_array_end(&fill, arrived);
        if (keep < count && !io->error) {
            // Elements beyond the member's room: a pending run covers some.
            const int64_t rest = count - keep - repeat_count;
            if (rest > 0)
                ugc22_skip_values(io, type, rest);
        }
        if (!io->error && (flags & UGC_DD_POST_READ_VALUES) && member->post_read)
            member->post_read(address, member, io, level);
    } else {
        const int32_t element_level = io->depth;
        for (int64_t i = 0; i < count && !io->error; ++i) {
            // Elements of a per-instance array carry their dictionary in
            // their own member number.
            const bool per_instance = (flags & UGC_DD_PER_INSTANCE) != 0;
            const int32_t element = element_header(io, element_level, number, per_instance);
            // The member after the array came early or the header was refused; the loop ends with
            // the elements read so far.
            if (element < 0)
                break;
            const ugc_dd_entry* element_chosen = chosen;
            // Reached only for per-instance arrays, as element_header refuses other numbers
            // elsewhere. The element must still belong to this very member and name a known
            // instance.
            if (element != number) {
                const ugc_dd_entry* element_raw = nullptr;
                if (!ugc22_find_field_entry(io, dictionary, element, &element_raw, &element_chosen) ||
                    element_raw != raw) {
                    ugc_report_corrupt(io, "ugc22_read_struct", "unexpected struct/ptr type");
                    break;
                }
            }
            const uint8_t code = peek(io);
            int64_t run = 0;
            // Elements beyond the room get no address, and the code below still consumes them.
            uint8_t* slot_address = i < keep ? ugc_dd_array_reach(&fill, i, 1, &run) : nullptr;
            if (i < keep && !slot_address)
                break;
            // Counts null elements as arrived as well, but does not go above keep.
            arrived = std::min(i + 1, keep);
            if (code == UGC22C_NULL_PTR) {
                ++io->cursor;
                if (!pointer_elements)
                    ugc_report_corrupt(io, "ugc22_read_struct", "unexpected UGC22C_NULL_PTR");
                else if (slot_address)
                    std::memset(slot_address, 0, 8);
                continue;
            }
            if (code != UGC22C_STRUCT && code != UGC22C_POINTER) {
                ugc_report_corrupt(io, "ugc22_read_struct", "unexpected struct/ptr type");
                break;
            }
            ++io->cursor;
            ++io->depth;
            if (!slot_address) {
                skip_until(r, io->depth);
                continue;
            }
            // An instance the dictionary does not know is passed over while its place in the array
            // is kept.
            if ((flags & UGC_DD_PER_INSTANCE) && !element_chosen) {
                skip_until(r, io->depth);
                continue;
            }
            const ugc_dd_entry* dict = element_chosen ? ugc_dd_resolve(element_chosen) : member;
            read_structure(r, io->depth, raw, dict, slot_address, nullptr, pointer_elements);
            // read_members has run the hook of the chosen dictionary only; the member's own hook
            // follows here.
            if (element_chosen && member->post_read && !io->error)
                member->post_read(slot_address, member, io, level);
        }
        ugc_dd_array_end(&fill, arrived);
    }
    --io->depth;
    return io->error;
}

// Fills target with the members found in the stream, in whatever order they come. Unknown ones are
// skipped, and members that are absent keep what target already held.
int32_t read_members(Reader& r, int32_t level, const ugc_dd_entry* dictionary, void* target)
{
    ugc_struct_io* io = r.io;
    bool traced_unknown = false;
    while (!io->error) {
        if (io->cursor >= io->refill_mark && ugc22_fill_buffer(io) != UGC_OK)
            break;
        const int32_t number = ugc22_read_field_header(io);
        if (number < 0)
            break;
        // The header belongs to an outer structure. With level 2 and depth 2, one pending pop
        // gives 1, so the loop ends without consuming it and the caller's loop reads the same
        // header again.
        if (io->depth - ugc22_pending_pops(io) < level)
            break;
        if (number < 1 || number > io->highest) {
            ugc_report_corrupt(io, "ugc22_read_struct", "Illegal UGC22C");
            break;
        }
        const ugc_dd_entry* raw = nullptr;
        const ugc_dd_entry* chosen = nullptr;
        ugc22_find_field_entry(io, dictionary, number, &raw, &chosen);
        // Applies the pops and clears the pending header, so it has to come before any code that
        // reads or skips the member's contents.
        ugc22_make_current(io, number);
        const ugc_dd_entry* member = raw ? ugc_dd_resolve(raw) : nullptr;
        const ugc22_slot& slot = slot_of(io, number);
        // Members are skipped when the dictionary does not have them, gives them neither flags nor
        // children, or marks them as ignored on reading.
        bool skip = !member || (member->flags == 0 && !member->children) || (member->flags & UGC_DD_READ_IGNORED);
        // Outside the normal run mode the first unknown member of a structure is traced; the rest
        // are traced only in the mode that asks for every one.
        if (!raw && !is_normal_run_mode() && (!traced_unknown || run_mode_is(UGC_RUN_MODE_EVERY_UNKNOWN))) {
            const ugc_field_name_entry* name = ugc_field_name_of(io, number, 0);
            ugc_debug_trace(io, name ? name->name : "", "-does not exist");
            traced_unknown = true;
        }
        // A single per-instance pointer cannot be read without its dictionary. In arrays the
        // choice is made later, for each element.
        if (!skip && (member->flags & UGC_DD_PER_INSTANCE) && !(member->flags & UGC_DD_ARRAY) && !chosen)
            skip = true;
        if (!skip) {
            // The type declared in the stream must match the dictionary's. A member whose type
            // differs is skipped rather than converted, and reading goes on behind it.
            const int32_t declared = chosen ? UGC_TYPE_STRUCT : ugc_dd_type(member->flags);
            if (declared != slot.type)
                skip = true;
        }
        if (!skip && (member->flags & UGC_DD_ARRAY)) {
            if (ugc22_read_arr_change(io, &slot_of(io, number)) != UGC_OK)
                break;
            // Without dimensions the stream holds a single value here, which is not spread into an
            // array member.
            if ((member->flags & (UGC_DD_GROWABLE | UGC_DD_SEGMENTED)) && slot_of(io, number).dim_count == 0) {
                skip_member(r, number);
                continue;
            }
            if (slot_of(io, number).dim_count == 0) {
                skip_member(r, number);
                continue;
            }
        }
        // A pointer member is filled from the pointer or null code only; a structure stored in
        // line is skipped.
        if (!skip && ugc_dd_type(member->flags) == UGC_TYPE_STRUCT && (member->flags & UGC_DD_POINTER) &&
            !(member->flags & UGC_DD_ARRAY) && peek(io) == UGC22C_STRUCT)
            skip = true;
        if (skip) {
            skip_member(r, number);
            continue;
        }
        void* address = ugc_dd_member_address(io, raw, member, target, 0);
        if (refused_global(io, member, "ugc22_read_struct") || !address)
            break;
        const uint32_t flags = member->flags;
        const int32_t type = ugc_dd_type(flags);
        if (flags & UGC_DD_ARRAY) {
            read_array(r, level, dictionary, raw, member, chosen, number, target, address);
            continue;
        }
        if (type != UGC_TYPE_STRUCT) {
            ugc_dd_release_string(member, address);
            if (ugc22_read_data(io, flags, address, 1, ugc_dd_string_length(member), nullptr, nullptr) != UGC_OK)
                break;
            if ((flags & UGC_DD_POST_READ_VALUES) && member->post_read)
                member->post_read(address, member, io, level);
            continue;
        }
        const uint8_t code = peek(io);
        if (code == UGC22C_NULL_PTR) {
            ++io->cursor;
            // Only a pointer can take a null; for a structure held in place the code is corrupt.
            if (!(flags & UGC_DD_POINTER)) {
                ugc_report_corrupt(io, "ugc22_read_struct", "unexpected UGC22C_NULL_PTR");
                break;
            }
            std::memset(address, 0, sizeof(void*));
            continue;
        }
        if (code != UGC22C_STRUCT && code != UGC22C_POINTER) {
            ugc_report_corrupt(io, "ugc22_read_struct", "unexpected struct/ptr type");
            break;
        }
        ++io->cursor;
        ++io->depth;
        // Sharing the children array with the current dictionary marks the member as a link to an
        // element of the same kind. Any other pointer goes through read_structure below.
        if ((flags & UGC_DD_LINKED_LIST) && (flags & UGC_DD_POINTER) && member->children == dictionary->children &&
            code == UGC22C_POINTER) {
            // The next element of the list: finish this one and go on one
            // level deeper in the same loop.
            void* next = ugc_dd_alloc_structure(io, raw, dictionary);
            if (!next) {
                ugc_report_corrupt(io, "ugc22_read_struct", "no memory");
                break;
            }
            std::memcpy(address, &next, sizeof next);
            // The writer sends the link after all other members, so the current element is
            // complete and its hook can run before target moves on. The last element gets its hook
            // after the loop.
            if (dictionary->post_read)
                dictionary->post_read(target, dictionary, io, level);
            target = next;
            // Mirrors the deeper level write_element uses for each further element: a list begun
            // at level 1 reads its third element at level 3.
            ++level;
            // The new element skips read_structure, so its defaults and creation hook are applied
            // here, before its first member is read.
            ugc_dd_apply_defaults(io, dictionary, target);
            if (dictionary->after_create)
                dictionary->after_create(target, dictionary, io, level);
            traced_unknown = false;
            continue;
        }
        const ugc_dd_entry* dict = chosen ? ugc_dd_resolve(chosen) : member;
        read_structure(r, level + 1, raw, dict, address, nullptr, (flags & UGC_DD_POINTER) != 0);
        if (chosen && member->post_read && !io->error)
            member->post_read(address, member, io, level);
    }
    // After an error the structure is incomplete, and its post-read hook is not run.
    if (io->error) {
        ugc_debug_trace(io, "W Can not find ' ' ", nullptr);
        return io->error;
    }
    if (dictionary->post_read)
        dictionary->post_read(target, dictionary, io, level);
    return io->error;
}

} // namespace

// Puts writer and reader into the same starting state, which both need since numbers are given out
// by counting declarations. Slot 0 stands for the place before the first member and belongs to no
// member itself.
void ugc22_reset_slots(ugc_struct_io* io)
{
    xar_resize(&io->slots, 1);
    io->slots[0] = ugc22_slot{0, 1, 0, {0, 0, 0, 0}, 0};
    io->current = 0;
    io->highest = 0;
    io->header_read = 0;
    io->header_number = 0;
    io->depth = 0;
    // The pages stay allocated for the next structure. Clearing them drops the names and also the
    // dictionary matches cached by ugc22_find_field_entry, which belonged to the old numbers.
    for (ugc_field_name_block* block : io->field_blocks)
        if (block)
            for (ugc_field_name_entry* page : block->pages)
                if (page)
                    std::memset(page, 0, sizeof(ugc_field_name_entry) * UGC_FIELD_PAGE_SIZE);
}

// ---- Field headers --------------------------------------------------------------------------

int32_t ugc22_write_field_header(ugc_struct_io* io, int32_t level, const ugc_dd_entry* entry)
{
    // The instance name set in io serves one header only. It is copied and cleared first, so that
    // the next header does not inherit it.
    char instance[UGC_DICT_NAME_MAX + 1];
    std::memcpy(instance, io->instance_name, sizeof instance);
    io->instance_name[0] = 0;
    return write_header(io, level, entry, instance);
}

// Returns the declared type, or -1 on failure. It neither gives out a number nor stores the name;
// ugc22_read_field_header does both.
int32_t ugc22_read_declarator(ugc_struct_io* io, char* name, int32_t size)
{
    if (!stream_has(io, 1) || *io->cursor != UGC22C_DECLARATOR)
        return ugc_report_corrupt(io, "ugc22_read_declarator", "Illegal UGC22C"), -1;
    ++io->cursor;
    uint32_t type = 0;
    if (ugc22_read_unsigned_int(io, &type) != UGC_OK)
        return -1;
    // Types from the stream go into slots and later choose how values are read, so an unknown one
    // is refused here.
    if (type >= UGC_TYPE_COUNT)
        return ugc_report_corrupt(io, "ugc22_read_declarator", "Illegal UGC22C"), -1;
    if (ugc22_read_string_buf(io, name, size) != UGC_OK)
        return -1;
    return static_cast<int32_t>(type);
}

// Returns the number of the next member without moving to it: the depth and the current member
// change only in ugc22_make_current. The result may be 0, because a fresh slot has no successor
// yet, so callers test the number before using it.
int32_t ugc22_read_field_header(ugc_struct_io* io)
{
    if (io->error)
        return -1;
    // Repeated calls give the same header until ugc22_make_current. Nested loops use this to stop
    // at a header and leave it to the loop outside.
    if (io->header_read)
        return io->header_number;
    if (peek(io) == UGC22C_DECLARATOR) {
        char name[DECLARED_NAME_MAX];
        const int32_t type = ugc22_read_declarator(io, name, sizeof name);
        if (type < 0)
            return -1;
        const int32_t number = add_slot(io, type);
        if (number < 0) {
            ugc_report_corrupt(io, "ugc22_read_declarator", "too long");
            return -1;
        }
        if (ugc_store_field_name(io, number, name) != UGC_OK)
            return -1;
        // Read through slot_of only now, since add_slot may have moved the array.
        slot_of(io, io->current).successor = number;
    }
    const uint8_t code = peek(io);
    if (code >= UGC22C_POPS_0 && code <= UGC22C_POPS_N) {
        ++io->cursor;
        uint32_t pops = code - UGC22C_POPS_0;
        if (code == UGC22C_POPS_N && ugc22_read_code_unsigned(io, &pops) != UGC_OK)
            return -1;
        // Stored on the member being left, where it stays as the prediction for next time. The
        // limit keeps the value positive as int32_t.
        slot_of(io, io->current).pops = pops > 0x7FFFFFF ? 0x7FFFFFF : static_cast<int32_t>(pops);
    }
    if (peek(io) == UGC22C_SELECT) {
        ++io->cursor;
        uint32_t number = 0;
        if (ugc22_read_unsigned_int(io, &number) != UGC_OK)
            return -1;
        // Only numbers already declared can be selected, so the result is a valid slot index.
        if (number < 1 || number > static_cast<uint32_t>(io->highest)) {
            ugc_report_corrupt(io, "ugc22_read_unsigned_int", "Illegal UGC22C");
            return -1;
        }
        slot_of(io, io->current).successor = static_cast<int32_t>(number);
    }
    io->header_read = 1;
    io->header_number = slot_of(io, io->current).successor;
    return io->header_number;
}

// Meaningful once ugc22_read_field_header has run. The pending member's level is the depth minus
// this number, which is how each reading loop decides whether the member is still its own.
int32_t ugc22_pending_pops(const ugc_struct_io* io)
{
    return io->slots[io->current].pops;
}

// Consumes the pending header, and must be called once for each header taken. The pops come from
// the slot of the old current member, so they are applied before current changes.
void ugc22_make_current(ugc_struct_io* io, int32_t number)
{
    io->depth -= io->slots[io->current].pops;
    io->current = number;
    io->header_read = 0;
}

// Finds an entry through a block of 4096 and a page within it: id 5000 lies in block 1 as entry
// 904. create governs only the block. Pages are not moved, so a returned entry stays where it is
// when others are added.
ugc_field_name_entry* ugc_field_name_of(ugc_struct_io* io, int32_t id, int32_t create)
{
    if (id < 0 || id > MAX_MEMBER_NUMBER)
        return nullptr;
    ugc_field_name_block*& block = io->field_blocks[id >> 12];
    if (!block) {
        if (!create)
            return nullptr;
        block = static_cast<ugc_field_name_block*>(memmgr_getmem_null(io->memory, sizeof *block));
        if (!block)
            return nullptr;
    }
    // Every entry of a made block exists, named or empty: its page is made
    // on the first look too.
    const int32_t entry = id & 0xFFF;
    ugc_field_name_entry*& page = block->pages[entry / UGC_FIELD_PAGE_SIZE];
    if (!page) {
        page = static_cast<ugc_field_name_entry*>(
            memmgr_getmem_null(io->memory, sizeof(ugc_field_name_entry) * UGC_FIELD_PAGE_SIZE));
        if (!page)
            return nullptr;
    }
    return &page[entry % UGC_FIELD_PAGE_SIZE];
}

// Splits a declared name: "shape(box)" gives the name "shape" and the dims "(box)", parentheses
// included. Each part is cut to 35 characters, which is traced but is not an error.
int32_t ugc_store_field_name(ugc_struct_io* io, int32_t id, const char* text)
{
    ugc_field_name_entry* entry = ugc_field_name_of(io, id, 1);
    if (!entry)
        return ugc_report_corrupt(io, "ugc_process_field_name", "no memory");
    // Drops an old dictionary match kept for this number, and leaves zeros behind the copied text.
    std::memset(entry, 0, sizeof *entry);
    size_t n = std::strcspn(text, " \n(");
    bool too_long = false;
    if (n > FIELD_NAME_MAX) {
        n = FIELD_NAME_MAX;
        too_long = true;
    }
    std::memcpy(entry->name, text, n);
    const char* open = std::strchr(text, '(');
    if (open) {
        const char* close = std::strchr(open, ')');
        // Counts both parentheses, so "(box)" gives 5. Without a closing one the rest of the text
        // is taken.
        size_t m = close ? static_cast<size_t>(close - open) + 1 : std::strlen(open);
        if (m > FIELD_NAME_MAX) {
            m = FIELD_NAME_MAX;
            too_long = true;
        }
        std::memcpy(entry->dims, open, m);
    }
    if (too_long)
        ugc_debug_trace(io, text, "E- name too long : ");
    if (id > io->highest_id)
        io->highest_id = id;
    return UGC_OK;
}

int32_t ugc22_find_field_entry(ugc_struct_io* io, const ugc_dd_entry* parent, int32_t number,
                               const ugc_dd_entry** member, const ugc_dd_entry** chosen)
{
    *member = nullptr;
    *chosen = nullptr;
    ugc_field_name_entry* name = ugc_field_name_of(io, number, 0);
    if (!name)
        return 0;
    // The match is reused only under the same parent, because one name can mean different members
    // in different structures. A failed search leaves entry null and is made again the next time.
    if (name->entry && name->parent == parent) {
        *member = name->entry;
        *chosen = name->alias;
        // The result tells only whether an instance dictionary was chosen. Plain members give 0
        // although member is set, so callers look at the outputs.
        return *chosen != nullptr;
    }
    const ugc_dd_entry* found = ugc_find_dd_entry(parent, name->name, io);
    const ugc_dd_entry* pick = nullptr;
    if (found && (ugc_dd_resolve(found)->flags & UGC_DD_PER_INSTANCE)) {
        char inner[36] = {};
        const size_t length = std::strlen(name->dims);
        if (length >= 2) {
            // Strips the parentheses: "(box)" has length 5, and the 3 characters from position 1
            // give "box".
            std::memcpy(inner, name->dims + 1, length - 2);
            pick = ugc_find_dd_entry(ugc_dd_resolve(found), inner, io);
            // An unknown instance makes the whole member unknown, so read_members skips it.
            if (!pick)
                found = nullptr;
        } else if (!(ugc_dd_resolve(found)->flags & UGC_DD_ARRAY)) {
            found = nullptr; // a single member needs its chosen dictionary
        }
    }
    name->entry = found;
    name->alias = pick;
    name->parent = parent;
    *member = found;
    *chosen = pick;
    return pick != nullptr;
}

// ---- Dimensions ---------------------------------------------------------------------------

void ugc22_write_change_array(ugc_struct_io* io, ugc22_slot* slot, const int32_t* dims, int32_t dim_count)
{
    // Unchanged dimensions cost no byte, as the reader keeps them in its own slot.
    if (slot->dim_count == dim_count && std::memcmp(slot->dims, dims, sizeof(int32_t) * dim_count) == 0)
        return;
    if (dim_count == 0) {
        stream_put(io, UGC22C_NO_DIMS);
    } else if (dim_count == 1) {
        stream_put(io, UGC22C_DIMS_1);
        // Two dimensions with the same second one need only the first: after {3, 4}, the change to
        // {7, 4} is written as UGC22C_FIRST_DIM and 7.
        ugc22_write_unsigned_int(io, static_cast<uint32_t>(dims[0]));
    } else if (dim_count == 2 && slot->dim_count == 2 && slot->dims[1] == dims[1]) {
        stream_put(io, UGC22C_FIRST_DIM);
        ugc22_write_unsigned_int(io, static_cast<uint32_t>(dims[0]));
    } else if (dim_count == 2) {
        stream_put(io, UGC22C_DIMS_2);
        ugc22_write_unsigned_int(io, static_cast<uint32_t>(dims[0]));
        ugc22_write_unsigned_int(io, static_cast<uint32_t>(dims[1]));
    } else {
        stream_put(io, UGC22C_DIMS_N);
        ugc22_write_unsigned_int(io, static_cast<uint32_t>(dim_count));
        for (int32_t i = 0; i < dim_count; ++i)
            ugc22_write_unsigned_int(io, static_cast<uint32_t>(dims[i]));
    }
    // Unused places are zeroed, so the slot holds exactly what the reader's slot holds after the
    // same code.
    std::memset(slot->dims, 0, sizeof slot->dims);
    std::memcpy(slot->dims, dims, sizeof(int32_t) * dim_count);
    slot->dim_count = dim_count;
}

// Updates the slot from a dimension code, if one stands here. Otherwise nothing is consumed and
// the dimensions of the member's last occurrence stay in force.
int32_t ugc22_read_arr_change(ugc_struct_io* io, ugc22_slot* slot)
{
    const uint8_t code = peek(io);
    if (code < UGC22C_DIMS_1)
        return UGC_OK;
    ++io->cursor;
    uint32_t values[4] = {0, 0, 0, 0};
    int32_t n = 0;
    switch (code) {
    case UGC22C_DIMS_1:
        n = 1;
        break;
    case UGC22C_DIMS_2:
        n = 2;
        break;
    case UGC22C_DIMS_N: {
        uint32_t count = 0;
        if (ugc22_read_unsigned_int(io, &count) != UGC_OK)
            return io->error;
        // One and two dimensions have codes of their own, so only 3 and 4 are valid here; this
        // also keeps the count within values.
        if (count != 3 && count != 4)
            return ugc_report_corrupt(io, "ugc22_read_arr_change", "too long");
        n = static_cast<int32_t>(count);
        break;
    }
    case UGC22C_NO_DIMS:
        slot->dim_count = 0;
        std::memset(slot->dims, 0, sizeof slot->dims);
        return UGC_OK;
    case UGC22C_FIRST_DIM: {
        uint32_t d0 = 0;
        if (ugc22_read_unsigned_int(io, &d0) != UGC_OK)
            return io->error;
        if (d0 > INT32_MAX)
            return ugc_report_corrupt(io, "ugc22_read_arr_change", "too long");
        // The second dimension and the dimension count stay as they were, which is the saving this
        // code exists for.
        slot->dims[0] = static_cast<int32_t>(d0);
        return UGC_OK;
    }
    default:
        return UGC_OK; // 0xFD-0xFF: taken, nothing changes
    }
    for (int32_t i = 0; i < n; ++i) {
        if (ugc22_read_unsigned_int(io, &values[i]) != UGC_OK)
            return io->error;
        if (values[i] > INT32_MAX)
            return ugc_report_corrupt(io, "ugc22_read_arr_change", "too long");
    }
    // The slot is changed only after every value was read and checked, so a failed read leaves the
    // old dimensions in place.
    std::memset(slot->dims, 0, sizeof slot->dims);
    for (int32_t i = 0; i < n; ++i)
        slot->dims[i] = static_cast<int32_t>(values[i]);
    slot->dim_count = n;
    return UGC_OK;
}

// ---- Structures -----------------------------------------------------------------------------

int32_t ugc22_write_structure(ugc_struct_io* io, int32_t level, const ugc_dd_entry* entry, void* storage, void*)
{
    entry = ugc_dd_resolve(entry);
    // An end entry marks the close of a dictionary and writes nothing.
    if (!entry || (entry->flags & UGC_DD_END))
        return 0;
    if ((entry->flags & UGC_DD_GLOBAL) && !(entry->flags & UGC_DD_NEVER_WRITTEN) && io->refuses_globals)
        dbg_err_crash("ugc22_write_structure", "unauthorized UGC_GLOBAL %s", entry->name ? entry->name : "");
    char instance[UGC_DICT_NAME_MAX + 1];
    std::memcpy(instance, io->instance_name, sizeof instance);
    io->instance_name[0] = 0;
    write_element(io, level, entry, entry, storage, (entry->flags & UGC_DD_POINTER) != 0, instance);
    // The result is 0 even after a failure; callers look at io->error, as ugc22_write_top does.
    return 0;
}

// Expects the header and the structure or pointer code to be consumed and the depth to be raised
// already, as ugc22_read_top does before calling it.
int32_t ugc22_read_struct(ugc_struct_io* io, int32_t level, const ugc_dd_entry* entry, void* storage, void* preset)
{
    Reader r{io, 0};
    entry = ugc_dd_resolve(entry);
    return read_structure(r, level, entry, entry, storage, preset, (entry->flags & UGC_DD_POINTER) != 0);
}

// The number must be that of the member just made current, because the skip starts at its contents
// and not at its header.
int32_t ugc22_skip_field(ugc_struct_io* io, int32_t, int32_t number)
{
    Reader r{io, 0};
    if (number < 1 || number > io->highest)
        return ugc_report_corrupt(io, "ugc22_read_struct", "Illegal UGC22C");
    return skip_member(r, number);
}

// Skips count plain values, where a repeat code after a value stands for further copies of it.
// Structures have no value form and are refused.
int32_t ugc22_skip_values(ugc_struct_io* io, int32_t type, int64_t count)
{
    if (type == UGC_TYPE_STRUCT)
        return ugc_report_corrupt(io, "ugc22_read_data", "eggplant");
    for (int64_t i = 0; i < count && !io->error;) {
        if (io->cursor >= io->refill_mark && ugc22_fill_buffer(io) != UGC_OK)
            break;
        if (ugc22_skip_value(io, type) != UGC_OK)
            break;
        ++i;
        const uint8_t code = peek(io);
        if (code >= UGC22C_REPEAT_1 && code <= UGC22C_REPEAT_N) {
            ++io->cursor;
            // The code's distance from UGC22C_REPEAT_1 gives the number of copies: UGC22C_REPEAT_1
            // + 1 means 2, so the value and its repeat cover 3 of count. The last code has its
            // number written after it.
            uint32_t n = static_cast<uint32_t>(code - UGC22C_REPEAT_1 + 1);
            if (code == UGC22C_REPEAT_N && ugc22_read_unsigned_int(io, &n) != UGC_OK)
                break;
            i += n;
        }
    }
    return io->error;
}

// Writes one self-contained structure. Slots and pass start afresh, so every member is declared
// again and the result can be read without what came before.
int32_t ugc22_write_top(ugc_struct_io* io, const ugc_dd_entry* dictionary, void* structure)
{
    // Levels still open must be closed before the reset, which sets the depth to 0 and forgets
    // them.
    if (io->depth > 0)
        write_pops(io, io->depth);
    ugc22_reset_slots(io);
    // Makes the numbers kept in the dictionaries stale; they would otherwise refer to slots that
    // the reset has removed.
    ugc_next_write_pass();
    ugc22_write_structure(io, 0, dictionary, structure, nullptr);
    // Closes what the last members left open. A structure with only plain members ends at depth 1
    // and gets a single pop, which is how the reader sees its end.
    if (io->depth > 0) {
        write_pops(io, io->depth);
        io->depth = 0;
    }
    return io->error;
}

// Reads one structure written by ugc22_write_top. The first header and the structure code are
// taken here, and ugc22_read_struct reads the members at level 1.
int32_t ugc22_read_top(ugc_struct_io* io, const ugc_dd_entry* dictionary, void* structure, void* preset)
{
    ugc22_reset_slots(io);
    ugc_next_read_pass();
    dictionary = ugc_dd_resolve(dictionary);
    if (io->cursor >= io->refill_mark && ugc22_fill_buffer(io) != UGC_OK)
        return io->error;
    const int32_t number = ugc22_read_field_header(io);
    if (number < 1 || number > io->highest)
        return io->error ? io->error : ugc_report_corrupt(io, "ugc_readstruct", "Illegal UGC22C");
    ugc22_make_current(io, number);
    const bool pointer = (dictionary->flags & UGC_DD_POINTER) != 0;
    const uint8_t want = pointer ? UGC22C_POINTER : UGC22C_STRUCT;
    // The form in the stream must match the dictionary's. A mismatch is returned as UGC_E_REFUSED
    // and not reported as corruption, and structure is left untouched.
    if (peek(io) != want) {
        dbg_info_msg("ugc_readstruct", "no UGC22C_POINTER");
        io->error = UGC_E_REFUSED;
        return io->error;
    }
    ++io->cursor;
    ++io->depth;
    ugc22_read_struct(io, 1, dictionary, structure, preset);
    // The pops that ended the structure belong to it.
    if (!io->error && io->header_read) {
        // The pending header consists of the closing pops only. Dropping it lets the next
        // structure start at its own declarator, which is still unread because a declarator is
        // looked for before the pops.
        io->depth = 0;
        io->header_read = 0;
    }
    return io->error;
}
