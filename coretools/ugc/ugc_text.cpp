// This module implements structure chapters in the text forms and the
// entry points of every structure form. A text line is the level, a blank,
// the field (its name, or in the compact form its numeric id declared once
// by an "@" line), a blank and the value; arrays have a dimension line and
// value lines with runs ("3*5") that wrap after 78 characters. Reads run
// under the decoding guard and the "ugc_readstruct" timer.
#include "coretools/ugc/ugc_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/services/qor_registry.h"
#include "coretools/ugc/ugc_guard.h"
#include "coretools/ugc/ugc_stream.h"
#include "zarevud/baselib/srclog/btkperftimer.h"
#include "zarevud/rtlcore/btk_text_table.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t READ_TIMER = 43;
// Bytes that may wait in the window without a line feed before next_raw_line reports the data as
// corrupt; this bounds how far a text without line ends is read on.
constexpr int32_t MAX_LINE = 1 << 20;
// Bytes in the copies handed to the value hook. The longest texts ugc_maybe_mod_val accepts, 4095
// narrow or 2047 wide characters, take 4096 bytes with their terminator and so fit.
constexpr int32_t HOOK_SCRATCH = 4356;
// Element count assumed for a growable or segmented array when the io version is below 10 and
// neither dimensions nor a "ugc_xar_len" line gave one.
constexpr int32_t OLD_GROWABLE_COUNT = 999;

// ---- Output ---------------------------------------------------------------------------

int32_t emit(ugc_struct_io* io, const char* text, int32_t length)
{
    // Room is reserved before cursor is used as the target. An empty text or a failed reserve adds
    // nothing and returns 0, so the callers' sums count only characters that were really stored.
    if (length <= 0 || ugc_io_reserve(io, length) != UGC_OK)
        return 0;
    std::memcpy(io->cursor, text, static_cast<size_t>(length));
    io->cursor += length;
    return length;
}

int32_t emit(ugc_struct_io* io, const char* text)
{
    return emit(io, text, static_cast<int32_t>(std::strlen(text)));
}

bool compact(const ugc_struct_io* io)
{
    return io->text_form == UGC_TEXT_FORM_COMPACT;
}

// The field's id in the compact form, declaring it with an "@" line the
// first time.
int32_t compact_id(ugc_struct_io* io, const ugc_dd_entry* entry, const char* instance, int32_t* written)
{
    // The key is the entry's address together with the instance dictionary name, so one member
    // that points to two different dictionaries gets two ids. The search is linear over the names
    // declared so far.
    const int32_t n = xar_count(&io->compact_names);
    for (int32_t i = 0; i < n; ++i)
        if (io->compact_names[i].entry == entry && std::strcmp(io->compact_names[i].dictionary, instance) == 0)
            return io->compact_names[i].id;
    ugc_compact_name record{};
    record.entry = entry;
    std::snprintf(record.dictionary, sizeof record.dictionary, "%s", instance);
    // The counter is raised first, so the id is one above the last one given out, and the record
    // is appended before the line is written.
    record.id = ++io->next_compact_id;
    xar_alloc_or_append(&io->compact_names, 1, sizeof record, 16, &record);
    char line[128];
    // A per-instance member is declared as a structure whatever its own entry says, because the
    // name in parentheses selects a structure dictionary.
    const int32_t type = instance[0] ? UGC_TYPE_STRUCT : ugc_dd_type(ugc_dd_resolve(entry)->flags);
    if (instance[0])
        std::snprintf(line, sizeof line, "@%s(%s) %d %d\n", entry->name, instance, record.id, type);
    else
        std::snprintf(line, sizeof line, "@%s %d %d\n", entry->name, record.id, type);
    *written += emit(io, line);
    return record.id;
}

// "level field" with the field's name (and per-instance dictionary) or id.
int32_t field_prefix(ugc_struct_io* io, int32_t level, const ugc_dd_entry* entry, const char* instance,
                     const int32_t* indexes, int32_t index_count)
{
    int32_t written = 0;
    char text[160];
    if (compact(io)) {
        // This must come before anything of the current line is emitted: it may write a whole "@"
        // line of its own, which would otherwise land in the middle of this one.
        const int32_t id = compact_id(io, entry, instance ? instance : "", &written);
        std::snprintf(text, sizeof text, "%d %d", level, id);
    } else if (instance && instance[0]) {
        std::snprintf(text, sizeof text, "%d %s(%s)", level, entry->name, instance);
    } else {
        std::snprintf(text, sizeof text, "%d %s", level, entry->name);
    }
    written += emit(io, text);
    // Indexes follow the field without a blank, as in "NAME[2][3]". The reader takes the first
    // blank as the end of the field, so a blank here would turn them into part of the value.
    for (int32_t i = 0; i < index_count; ++i) {
        std::snprintf(text, sizeof text, "[%d]", indexes[i]);
        written += emit(io, text);
    }
    return written;
}

// ---- Value lines ----------------------------------------------------------------------

int32_t flush_run(ugc_struct_io* io)
{
    // Writes the values collected in io->run as one item and empties the run. The values 5, 5, 5,
    // 7 arrive as two runs and come out as "3*5,7".
    ugc_text_run& run = io->run;
    if (run.count <= 0)
        return 0;
    int32_t written = 0;
    if (!run.first) {
        // The comma stays at the end of the full line: read_value_lines takes a comma with nothing
        // behind it as the sign that the values go on. The new line then starts with "$" or with
        // the level and a blank.
        if (run.line_length >= UGC_LINE_WRAP) {
            char text[32];
            if (compact(io))
                std::snprintf(text, sizeof text, ",\n$");
            else
                std::snprintf(text, sizeof text, ",\n%d ", run.level);
            written += emit(io, text);
            // Only what stands on the new line counts, so the comma and the line feed are taken
            // off: ",\n$" leaves a length of 1, and ",\n4 " leaves 2.
            run.line_length = static_cast<int32_t>(std::strlen(text)) - 2;
        } else {
            written += emit(io, ",");
            ++run.line_length;
        }
    }
    char item[300];
    if (run.count > 1)
        std::snprintf(item, sizeof item, "%d*%s", run.count, run.value);
    else
        std::snprintf(item, sizeof item, "%s", run.value);
    const int32_t n = emit(io, item);
    written += n;
    run.line_length += n;
    run.count = 0;
    run.first = 0;
    return written;
}

// Compares a value with the run being collected and lengthens that run when they are equal.
// Integers are compared as numbers, other values by their text. A different value first flushes
// the old run, so the returned length belongs to the earlier values and the new one stays
// unwritten until the next flush.
int32_t add_run_value(ugc_struct_io* io, const char* text, int64_t integer, int32_t is_integer)
{
    ugc_text_run& run = io->run;
    if (run.count > 0 && ((is_integer && run.is_integer && run.integer == integer) ||
                          (!is_integer && !run.is_integer && std::strcmp(run.value, text) == 0))) {
        ++run.count;
        return 0;
    }
    const int32_t written = flush_run(io);
    // A text longer than the run's buffer is cut to fit, with one byte kept for the terminator.
    const size_t n = std::min(std::strlen(text), sizeof run.value - 1);
    std::memcpy(run.value, text, n);
    run.value[n] = 0;
    run.integer = integer;
    run.is_integer = is_integer;
    run.count = 1;
    return written;
}

// The text of one value after the value hook.
int32_t format_value(ugc_struct_io* io, const ugc_dd_entry* entry, const void* value, char* out, int32_t size,
                     int64_t* integer, int32_t* is_integer)
{
    const uint32_t flags = ugc_dd_resolve(entry)->flags;
    const int32_t type = ugc_dd_type(flags);
    // With a hook installed the value is formatted from a copy, so a change made by the hook
    // reaches the output but not the caller's structure.
    if (io->value_hook && type != UGC_TYPE_STRUCT) {
        alignas(8) uint8_t copy[HOOK_SCRATCH];
        int32_t length = 0;
        const void* source = value;
        if (flags & UGC_DD_POINTER)
            std::memcpy(&source, value, sizeof source);
        // The copy holds the characters themselves and not an address, so the pointer flag must
        // go; otherwise ugc_format would read the first bytes of the text as a pointer.
        uint32_t copy_flags = flags & ~UGC_DD_POINTER;
        if (type == UGC_TYPE_STRING || type == UGC_TYPE_WSTRING) {
            if (!source) {
                source = type == UGC_TYPE_STRING ? static_cast<const void*>("") : static_cast<const void*>(u"");
            }
            const size_t unit = type == UGC_TYPE_STRING ? 1 : 2;
            size_t n = 0;
            // Counts units of one or two bytes up to the terminator. Comparing bytes avoids a
            // typed read, so the same loop serves narrow and wide texts.
            while (std::memcmp(static_cast<const uint8_t*>(source) + n * unit, "\0\0", unit) != 0)
                ++n;
            // A text that would not fit the copy is formatted straight from the storage, without
            // the hook. With 4356 - 8 = 4348 bytes, that starts at 4348 narrow characters, whose
            // terminator makes 4349.
            if ((n + 1) * unit > sizeof copy - 8) {
                dbg_info_msg("ugc_maybe_mod_val", "buffer overflow");
                return ugc_format(io, out, size, flags, value, integer, is_integer);
            }
            std::memcpy(copy, source, (n + 1) * unit);
            length = static_cast<int32_t>(n);
        } else {
            length = ugc_dd_type_size(type);
            std::memcpy(copy, value, static_cast<size_t>(length));
        }
        ugc_maybe_mod_val(io, io->instance_name[0] ? io->instance_name : nullptr, entry->name, copy_flags, copy,
                          length);
        return ugc_format(io, out, size, copy_flags, copy, integer, is_integer);
    }
    return ugc_format(io, out, size, flags, value, integer, is_integer);
}

// ---- Text writer ------------------------------------------------------------------------

void write_text_children(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* storage,
                         ugc_dd_list_link* link);

// Writes one structure: its own line at level, then its members at level + 1. raw is the entry
// whose name goes on the line, while entry is the dictionary whose members are written; the two
// differ for members whose dictionary is chosen per instance.
void write_text_element(ugc_struct_io* io, int32_t level, const ugc_dd_entry* raw, const ugc_dd_entry* entry,
                        void* storage, bool as_pointer, const char* instance, const int32_t* indexes,
                        int32_t index_count)
{
    char saved[UGC_DICT_NAME_MAX + 1];
    // io->instance_name is shared state: ugc_putfield puts it behind member names and format_value
    // hands it to the hook. Nested elements overwrite it, so each way out of this function
    // restores the saved name.
    std::memcpy(saved, io->instance_name, sizeof saved);
    std::snprintf(io->instance_name, sizeof io->instance_name, "%s", instance ? instance : "");
    field_prefix(io, level, raw, instance, indexes, index_count);
    if (as_pointer)
        emit(io, storage ? " ->\n" : " NULL\n");
    else
        emit(io, " \n");
    if (!storage) {
        std::memcpy(io->instance_name, saved, sizeof saved);
        return;
    }
    // A linked list is written in this loop and not by recursion. Each further element follows at
    // the same levels as the first, so a long list deepens neither the call stack nor the level
    // numbers.
    for (;;) {
        ugc_dd_run_pre_hook(io, entry, ugc_write_pass());
        ugc_io_push_name(io, entry->name);
        if (entry->pre_children)
            entry->pre_children(storage, entry, io, level + 1);
        ugc_dd_list_link link{};
        write_text_children(io, level + 1, entry, storage, &link);
        if (entry->post_children)
            entry->post_children(storage, entry, io, level);
        ugc_io_pop_name(io);
        if (!link.pending)
            break;
        // The link is written after all other members of the element. On reading "->" the reader
        // switches to the next element at once, so a member written later would end up in the
        // wrong one.
        field_prefix(io, level + 1, link.member, nullptr, nullptr, 0);
        emit(io, link.next ? " ->\n" : " NULL\n");
        if (!link.next)
            break;
        storage = link.next;
    }
    std::memcpy(io->instance_name, saved, sizeof saved);
}

// Writes an array as a dimension line at level and its contents at level + 1. Scalars share value
// lines with runs, while strings and structures get a line for each element.
void write_text_array(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, const ugc_dd_entry* raw,
                      const ugc_dd_entry* child, void* storage, void* address)
{
    const uint32_t flags = child->flags;
    const int32_t type = ugc_dd_type(flags);
    const int32_t size = ugc_dd_element_size(child);
    const bool strings = type == UGC_TYPE_STRING || type == UGC_TYPE_WSTRING;
    int32_t dims[4];
    int32_t dim_count = 0;
    void* data = nullptr;
    const int64_t count = ugc_dd_array_extent(io, dictionary, child, storage, address, dims, &dim_count, &data);
    // An empty array leaves no line at all, so a reader does not meet the member.
    if (count < 1 || size <= 0)
        return;
    ugc_putfield(io, level, raw, nullptr, UGC_PUT_DIMS_LINE, UGC_REPEAT_NONE, dims, dim_count);
    auto element = [&](int64_t i) { return ugc_dd_array_element(child, address, data, i, size); };
    if (type != UGC_TYPE_STRUCT && !strings) {
        // The repeat mode tells ugc_putfield where the value stands. Three values go out as FIRST,
        // MIDDLE, LAST; a single value uses LAST + 1, which both opens and closes the value line.
        for (int64_t i = 0; i < count; ++i)
            ugc_putfield(io, level + 1, raw, element(i), UGC_PUT_VALUE,
                         count == 1 ? UGC_REPEAT_LAST + 1 : i == 0 ? UGC_REPEAT_FIRST
                                                          : i == count - 1 ? UGC_REPEAT_LAST
                                                                           : UGC_REPEAT_MIDDLE,
                         dims, dim_count);
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        // Elements are numbered in one sequence even when the array has several dimensions: in a 2
        // by 3 array the last one is [5]. The compact form leaves the number out and relies on the
        // order of the lines.
        const int32_t index[1] = {static_cast<int32_t>(i)};
        uint8_t* p = element(i);
        if (!p)
            break;
        if (strings) {
            field_prefix(io, level + 1, raw, nullptr, compact(io) ? nullptr : index, compact(io) ? 0 : 1);
            char text[UGC22_WIDE_TEXT_BYTES + 8];
            int64_t integer = 0;
            int32_t is_integer = 0;
            format_value(io, raw, p, text, sizeof text, &integer, &is_integer);
            emit(io, " ");
            emit(io, text);
            emit(io, "\n");
            continue;
        }
        if (!(flags & UGC_DD_POINTER)) {
            write_text_element(io, level + 1, raw, child, p, false, nullptr, index, compact(io) ? 0 : 1);
            continue;
        }
        void* pointed = *reinterpret_cast<void**>(p);
        const ugc_dd_entry* chosen = child;
        char instance[UGC_DICT_NAME_MAX + 1] = "";
        // The dictionary is chosen by looking at the structure pointed to, so a null pointer skips
        // the choice and is written as a NULL line.
        if ((flags & UGC_DD_PER_INSTANCE) && pointed &&
            !(chosen = ugc_dd_choose_instance(io, child, pointed, instance, "ugc_write_structure")))
            continue;
        write_text_element(io, level + 1, raw, chosen, pointed, true, instance, index, compact(io) ? 0 : 1);
    }
}

void write_text_children(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* storage,
                         ugc_dd_list_link* link)
{
    // Members go out in dictionary order, and the loop ends at the first stream error.
    for (int32_t i = 0; i < dictionary->child_count && !io->error; ++i) {
        const ugc_dd_entry* raw = &dictionary->children[i];
        const ugc_dd_entry* child = ugc_dd_resolve(raw);
        // A null address means this member is not to be written, and no line marks the gap.
        void* address = ugc_dd_child_to_write(io, dictionary, i, storage);
        if (!address)
            continue;
        const int32_t type = ugc_dd_type(child->flags);
        if (child->flags & UGC_DD_ARRAY) {
            write_text_array(io, level, dictionary, raw, child, storage, address);
            continue;
        }
        if (type != UGC_TYPE_STRUCT) {
            ugc_putfield(io, level, raw, address, UGC_PUT_VALUE, UGC_REPEAT_NONE, nullptr, 0);
            continue;
        }
        // The list link is only noted in link here; write_text_element writes it after the members
        // and goes on with the next element.
        if (ugc_dd_take_list_link(dictionary, raw, child, address, link, "ugc_write_structure"))
            continue;
        if (!(child->flags & UGC_DD_POINTER)) {
            write_text_element(io, level, raw, child, address, false, nullptr, nullptr, 0);
            continue;
        }
        void* pointed = *static_cast<void**>(address);
        if (child->flags & UGC_DD_PER_INSTANCE) {
            char instance[UGC_DICT_NAME_MAX + 1];
            // Without a chosen dictionary there is nothing to describe the structure by, so the
            // member is left out.
            if (const ugc_dd_entry* chosen = ugc_dd_choose_instance(io, child, pointed, instance, "UGC"))
                write_text_element(io, level, raw, chosen, pointed, true, instance, nullptr, 0);
            continue;
        }
        write_text_element(io, level, raw, child, pointed, true, nullptr, nullptr, 0);
    }
}

// ---- Text reader ------------------------------------------------------------------------

// The end of the text (the sentinel pops of the typed form are not text).
uint8_t* text_end(ugc_struct_io* io)
{
    return io->buffer + io->valid - (io->sentinel_placed ? UGC22_SENTINEL_BYTES : 0);
}

// The next raw line: [*start, *start + *length), the cursor past its end.
// False at the end of the data.
bool next_raw_line(ugc_struct_io* io, const char** start, int32_t* length)
{
    if (!io->buffer)
        return false;
    for (;;) {
        // The end is worked out anew on each pass, because filling the buffer changes what it is
        // computed from.
        uint8_t* end = text_end(io);
        if (io->cursor >= end && io->exhausted)
            return false;
        const void* newline =
            io->cursor < end ? std::memchr(io->cursor, '\n', static_cast<size_t>(end - io->cursor)) : nullptr;
        // At the end of the data the rest counts as a line even without a line feed, so a last
        // line that is not closed is still read.
        if (newline || io->exhausted) {
            const uint8_t* stop = newline ? static_cast<const uint8_t*>(newline) : end;
            *start = reinterpret_cast<const char*>(io->cursor);
            *length = static_cast<int32_t>(stop - io->cursor);
            io->cursor = const_cast<uint8_t*>(stop) + (newline ? 1 : 0);
            if (*length > 0 && (*start)[*length - 1] == '\r')
                --*length;
            ++io->line_number;
            return true;
        }
        if (end - io->cursor > MAX_LINE) {
            ugc_report_corrupt(io, "ugc_read_text_structure", "line too long");
            return false;
        }
        // A line longer than the window: read on until its end is there.
        const int32_t before = io->valid;
        ugc22_fill_buffer(io);
        // No new bytes and no end of data means no progress; leaving here keeps the loop from
        // running forever.
        if (io->valid == before && !io->exhausted)
            return false;
    }
}

bool keep_line(ugc_struct_io* io, const char* text, int32_t length)
{
    // The new buffer is obtained before the old one is freed, so the old line survives a failed
    // allocation. The 64 spare bytes save a new allocation for slightly longer lines. text must
    // not point into io->line, which is gone by the time of the copy.
    if (length + 1 > io->line_capacity) {
        const int32_t capacity = length + 64;
        auto* line = static_cast<char*>(ugc_io_alloc(io, static_cast<size_t>(capacity)));
        if (!line) {
            ugc_report_corrupt(io, "ugc_read_text_structure", "no memory");
            return false;
        }
        freemem(io->line);
        io->line = line;
        io->line_capacity = capacity;
    }
    std::memcpy(io->line, text, static_cast<size_t>(length));
    io->line[length] = 0;
    return true;
}

// The pending line's value part: after the field and one blank ("" when
// the line ends at the field).
const char* value_of(const char* line)
{
    const char* blank = std::strchr(line, ' ');
    return blank ? blank + 1 : line + std::strlen(line);
}

// Makes the kept line the pending level line: 0, or -1 for a declaration
// (stored) or a line without a level (traced), which the caller passes over.
int32_t parse_level_line(ugc_struct_io* io)
{
    if (io->line[0] == '@') {
        ugc_io_store_declaration(io, io->line + 1, io->line_number);
        return -1;
    }
    char* after = nullptr;
    // For "3 NAME 12" the level becomes 3 and the kept line becomes "NAME 12". Pointers taken into
    // io->line before this call no longer match its contents.
    const long level = std::strtol(io->line, &after, 10);
    if (after == io->line || level < 0 || level > INT32_MAX) {
        ugc_debug_trace(io, " No level found in ugc_file-", io->line);
        return -1;
    }
    io->level = static_cast<int32_t>(level);
    const char* rest = *after == ' ' ? after + 1 : after;
    // Source and target overlap in the same buffer, which calls for memmove; the added 1 carries
    // the terminator along.
    std::memmove(io->line, rest, std::strlen(rest) + 1);
    return 0;
}

// What one line says about a member. raw is the entry in the dictionary, or null for an unknown
// field, and chosen is the dictionary named in parentheses, if any. value points into io->line and
// goes stale with the next line read, whereas name is a copy.
struct TextField {
    const ugc_dd_entry* raw;
    const ugc_dd_entry* chosen;
    const char* value;
    int32_t dims[4];
    int32_t dim_count;
    char name[40];
};

// Finds the entry of the pending line's field in the dictionary.
void find_text_field(ugc_struct_io* io, const ugc_dd_entry* dictionary, TextField* field)
{
    *field = TextField{};
    const char* line = io->line;
    const char* end_of_field = line + std::strcspn(line, " ");
    field->value = *end_of_field ? end_of_field + 1 : end_of_field;
    // Bracketed dimensions after the name.
    const char* bracket = static_cast<const char*>(std::memchr(line, '[', static_cast<size_t>(end_of_field - line)));
    const char* name_end = bracket ? bracket : end_of_field;
    // Reads "[2][3]" into dims 2 and 3. Dimensions after the fourth are dropped, negative ones
    // become 0, large ones are held at INT32_MAX, and a missing "]" ends the loop.
    for (const char* p = bracket; p && p < end_of_field && *p == '[' && field->dim_count < 4;) {
        char* close = nullptr;
        const long d = std::strtol(p + 1, &close, 10);
        field->dims[field->dim_count++] = d < 0 ? 0 : d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
        p = close && *close == ']' ? close + 1 : nullptr;
    }
    ugc_field_name_entry* entry = nullptr;
    if (compact(io)) {
        char* after = nullptr;
        const long id = std::strtol(line, &after, 10);
        if (after == line || id < 0 || id >= UGC_FIELD_BLOCKS * UGC_FIELD_BLOCK_SIZE) {
            ugc_debug_trace(io, "W- did not find id line :", line);
            if (!run_mode_is(-5264))
                dbg_info_msg("ugc_get_entry_and_name", "No ID.");
            return;
        }
        // The lookup does not create an entry, so an id that no "@" line declared leaves raw null
        // and the line is passed over as unknown.
        entry = ugc_field_name_of(io, static_cast<int32_t>(id), 0);
        if (!entry)
            return;
    } else {
        char text[80];
        const size_t n = static_cast<size_t>(name_end - line) < sizeof text - 1 ? static_cast<size_t>(name_end - line)
                                                                                 : sizeof text - 1;
        std::memcpy(text, line, n);
        text[n] = 0;
        // The plain form has no ids and uses entry 0 as a work area for each line; storing the
        // name there also splits off the part in parentheses.
        if (ugc_store_field_name(io, 0, text) != UGC_OK)
            return;
        entry = ugc_field_name_of(io, 0, 0);
    }
    std::snprintf(field->name, sizeof field->name, "%s", entry->name);
    // A lookup made earlier is reused only for the same parent dictionary, because the same field
    // name may mean another member elsewhere.
    if (entry->entry && entry->parent == dictionary) {
        field->raw = entry->entry;
        field->chosen = entry->alias;
        return;
    }
    const ugc_dd_entry* found = ugc_find_dd_entry(dictionary, entry->name, io);
    const ugc_dd_entry* pick = nullptr;
    // A per-instance member needs its dictionary name. For "(ABC)" the length is 5 and the 3
    // characters between the parentheses are looked up. An unknown name makes the whole member
    // unknown, so its contents are skipped rather than read by the wrong dictionary.
    if (found && (ugc_dd_resolve(found)->flags & UGC_DD_PER_INSTANCE)) {
        const size_t length = std::strlen(entry->dims);
        if (length >= 2) {
            char inner[36] = {};
            std::memcpy(inner, entry->dims + 1, length - 2);
            pick = ugc_find_dd_entry(ugc_dd_resolve(found), inner, io);
            if (!pick)
                found = nullptr;
        } else if (!(ugc_dd_resolve(found)->flags & UGC_DD_ARRAY)) {
            found = nullptr;
        }
    }
    // Only the compact form keeps the result, as its ids stay tied to one name; entry 0 of the
    // plain form is overwritten by the next line.
    if (compact(io)) {
        entry->entry = found;
        entry->alias = pick;
        entry->parent = dictionary;
    }
    field->raw = found;
    field->chosen = pick;
}

// State of one text read. nesting counts the open structures against UGC_MAX_NESTING, and
// xar_length is used up by the first expandable array without dimensions.
struct TextReader {
    ugc_struct_io* io;
    int32_t nesting;
    int32_t xar_length; // an old file's "ugc_xar_len" for the next growable array
};

// Passes over everything below a member that is not wanted. At the end of the data
// ugc_read_level_line sets the level to -1, which ends this loop too.
void skip_deeper(ugc_struct_io* io, int32_t level)
{
    while (!io->error && io->level > level)
        if (ugc_read_level_line(io) != 0)
            break;
}

int32_t read_text_members(TextReader& r, int32_t level, const ugc_dd_entry* dictionary, void* target);

// Reads one structure whose own line is already consumed: the pending line is its first member,
// and level is the level of the members. If no target can be prepared the members stay pending,
// and the caller's loop passes over them as deeper lines.
int32_t read_text_structure(TextReader& r, int32_t level, const ugc_dd_entry* raw, const ugc_dd_entry* entry,
                            void* storage, void* preset, bool as_pointer)
{
    ugc_struct_io* io = r.io;
    // Levels come from the file, so the depth is limited before the recursion goes on. Every way
    // out lowers the count again.
    if (++r.nesting > UGC_MAX_NESTING) {
        --r.nesting;
        return ugc_report_corrupt(io, "ugc_read_text_structure", "nesting too deep");
    }
    ugc_io_push_name(io, entry->name);
    ugc_dd_run_pre_hook(io, entry, ugc_read_pass());
    void* target =
        ugc_dd_prepare_structure(io, raw, entry, storage, preset, as_pointer, level, "ugc_read_text_structure");
    if (target)
        read_text_members(r, level, entry, target);
    ugc_io_pop_name(io);
    --r.nesting;
    return io->error;
}

// Reads the kept values of a scalar array from value lines that start at the
// pending line's value (plain form) or the next "$" line (compact form);
// the values that arrived.
int64_t read_value_lines(ugc_struct_io* io, ugc_dd_array_fill* fill, const char* first_text)
{
    const uint32_t flags = fill->entry->flags;
    const int64_t count = fill->keep;
    char text_buffer[UGC_TEXT_VALUE_MAX + 1];
    const char* cursor = first_text;
    int64_t done = 0;
    while (done < count && !io->error) {
        // An empty rest ends the values early: nothing was there, or the last value had no comma
        // behind it.
        if (!*cursor)
            break;
        int32_t run = 1;
        const int32_t length = ugc_get_arr_svalue(&cursor, text_buffer, &run);
        if (length > UGC_TEXT_VALUE_MAX)
            dbg_info_msg("ugc_get_arr_svalue", " ugc file line %d :str value is more then STR_LEN char\n",
                         io->line_number);
        // A run below 1, as in "0*5", still counts as one value, so the loop moves on.
        if (run < 1)
            run = 1;
        // Stores the same text run times, but not beyond the elements kept: with 2 places left,
        // "3*5" fills 2. ugc_dd_array_reach may give fewer neighbouring elements than asked for,
        // so the run is stored piece by piece.
        for (int64_t left = std::min<int64_t>(run, count - done); left > 0;) {
            int64_t together = 0;
            uint8_t* first = ugc_dd_array_reach(fill, done, left, &together);
            if (!first)
                return done;
            for (int64_t k = 0; k < together; ++k)
                ugc_set_value_from_text(io, text_buffer, flags & ~UGC_DD_POINTER, first + k * fill->size,
                                        fill->size);
            done += together;
            left -= together;
        }
        if (*cursor == ',') {
            ++cursor;
            if (!*cursor) {
                // The values go on on the next line.
                const char* start = nullptr;
                int32_t line_length = 0;
                // keep_line may free the buffer that cursor points into, which is why cursor is
                // set anew right after it.
                if (!next_raw_line(io, &start, &line_length) || !keep_line(io, start, line_length))
                    break;
                cursor = io->line;
                // Skips the start of the continuation line: one "$" in the compact form, or the
                // level up to its blank in the plain form, so "4 7,8" goes on at "7,8".
                if (*cursor == '$') {
                    ++cursor;
                } else {
                    while (*cursor && *cursor != ' ')
                        ++cursor;
                    if (*cursor)
                        ++cursor;
                }
            }
        }
    }
    // Too few or too many values are only traced. The caller learns the number that arrived and
    // closes the array with it.
    if (done != count || *cursor)
        ugc_debug_trace(io, " array element - does not match ", nullptr);
    return done;
}

// Reads an array from its dimension line onwards. On return the line after the array is pending,
// except after an early error. Elements beyond fill.keep are still consumed from the text but not
// stored.
int32_t read_text_array(TextReader& r, int32_t level, const ugc_dd_entry* dictionary, const TextField& field,
                        const ugc_dd_entry* member, void* parent, void* address)
{
    ugc_struct_io* io = r.io;
    const uint32_t flags = member->flags;
    const int32_t type = ugc_dd_type(flags);
    const bool strings = type == UGC_TYPE_STRING || type == UGC_TYPE_WSTRING;
    const bool pointer_elements = (flags & UGC_DD_POINTER) != 0;
    const int32_t size = ugc_dd_element_size(member);
    if (size <= 0)
        return ugc_report_corrupt(io, "ugc_read_text_structure", "eggplant");
    // The dimensions 2 and 3 give 6. The loop stops as soon as the product passes INT32_MAX; both
    // factors are at most INT32_MAX before each step, so the 64-bit product cannot overflow.
    int64_t count = field.dim_count > 0 ? 1 : 0;
    for (int32_t i = 0; i < field.dim_count && count <= INT32_MAX; ++i)
        count *= field.dims[i];
    const bool expandable = (flags & (UGC_DD_GROWABLE | UGC_DD_SEGMENTED)) != 0;
    if (expandable && field.dim_count == 0) {
        // The noted length is cleared after use, so it cannot leak into a later array. From
        // version 10 on, an expandable array with neither length nor dimensions has 0 elements.
        count = r.xar_length > 0 ? r.xar_length : io->version < 10 ? OLD_GROWABLE_COUNT : 0;
        r.xar_length = 0;
    }
    ugc_dd_array_fill fill;
    if (ugc_dd_array_begin(&fill, io, dictionary, field.raw, member, parent, address, count, io->version > 27,
                           "ugc_read_text_structure") != UGC_OK)
        return io->error;
    const int64_t keep = fill.keep;
    int64_t arrived = 0;
    if (type != UGC_TYPE_STRUCT && !strings) {
        // The values: one contiguous scratch run, then into place.
        // The value lines follow the dimension line; a line that is not one
        // stays pending for the caller.
        bool pending = true;
        if (keep > 0) {
            const char* first = "";
            if (compact(io)) {
                // Compact value lines carry "$" and no level, so the line is read raw. If it is an
                // ordinary line after all, it is parsed and kept for the caller; a declaration is
                // stored and a further line is still needed.
                const char* start = nullptr;
                int32_t length = 0;
                if (next_raw_line(io, &start, &length) && keep_line(io, start, length)) {
                    if (io->line[0] == '$')
                        first = io->line + 1;
                    else
                        pending = parse_level_line(io) != 0;
                }
            } else if (ugc_read_level_line(io) == 0) {
                // Values stand one level below the dimension line. A line at another level belongs
                // to a following member and must not be read past.
                if (io->level == level + 1)
                    first = value_of(io->line);
                else
                    pending = false;
            }
            arrived = read_value_lines(io, &fill, first);
        }
        ugc_dd_array_end(&fill, arrived);
        // Needed when the last line read held values or was a declaration, so that the caller
        // again finds an unread level line.
        if (pending)
            ugc_read_level_line(io);
        if ((flags & UGC_DD_POST_READ_VALUES) && member->post_read && !io->error)
            member->post_read(address, member, io, level);
        return io->error;
    }
    ugc_read_level_line(io);
    // The level test ends the array early when the text has fewer elements than the dimensions
    // promise.
    for (int64_t i = 0; i < count && !io->error && io->level == level + 1; ++i) {
        int64_t run = 0;
        uint8_t* p = i < keep ? ugc_dd_array_reach(&fill, i, 1, &run) : nullptr;
        if (i < keep && !p)
            break;
        // Counts by position and is held at keep, so lines that are read but not stored do not
        // raise it.
        arrived = std::min(i + 1, keep);
        const char* value = value_of(io->line);
        if (strings) {
            if (p) {
                // Tested while value is still valid, since reading the next line overwrites
                // io->line. The same holds for the field and value of structure elements below.
                const bool null_text = std::strcmp(value, "NULL") == 0;
                if (pointer_elements && fill.data != address) {
                    void* old = nullptr;
                    std::memcpy(&old, p, sizeof old);
                    freemem(old);
                }
                ugc_set_value_from_text(io, null_text ? nullptr : value, flags, p, size);
            }
            ugc_read_level_line(io);
            continue;
        }
        TextField element_field;
        find_text_field(io, dictionary, &element_field);
        const ugc_dd_entry* chosen = element_field.chosen;
        if (std::strcmp(value, "NULL") == 0) {
            if (p && pointer_elements)
                std::memset(p, 0, 8);
            ugc_read_level_line(io);
            continue;
        }
        // Moves from the element's own line to its first member, as read_text_structure expects.
        ugc_read_level_line(io);
        if (!p || ((flags & UGC_DD_PER_INSTANCE) && !chosen)) {
            skip_deeper(io, level + 1);
            continue;
        }
        const ugc_dd_entry* dict = chosen ? ugc_dd_resolve(chosen) : member;
        // The array stands at level and the element line at level + 1, so the element's members
        // are at level + 2.
        read_text_structure(r, level + 2, field.raw, dict, p, nullptr, pointer_elements);
        // The chosen dictionary's own post_read has already run in read_text_members; this one
        // belongs to the member that pointed to it.
        if (chosen && member->post_read && !io->error)
            member->post_read(p, member, io, level);
    }
    ugc_dd_array_end(&fill, arrived);
    return io->error;
}

// Fills target from the pending line onwards. One line is pending at a time in io->level and
// io->line: each branch consumes its member's lines and leaves the next unread one. A smaller
// level, including -1 at the end of the data, ends the structure. A branch that fails to read on
// would repeat the same line endlessly.
int32_t read_text_members(TextReader& r, int32_t level, const ugc_dd_entry* dictionary, void* target)
{
    ugc_struct_io* io = r.io;
    while (!io->error && io->level >= level) {
        if (io->level > level) {
            skip_deeper(io, level);
            continue;
        }
        TextField field;
        find_text_field(io, dictionary, &field);
        if (io->error)
            break;
        // These versions put the length of a growable array on a line of its own before the array.
        // It is not a member, so it is caught before the unknown-field check.
        if ((io->version < 20 || io->version == 25) && std::strcmp(field.name, "ugc_xar_len") == 0) {
            r.xar_length = std::atoi(field.value);
            ugc_read_level_line(io);
            continue;
        }
        if (!field.raw) {
            // Once a trace is refused, untraced_unknown suppresses further ones until run_read
            // clears it, unless the run mode asks for every unknown field.
            if (!is_normal_run_mode() && (!io->untraced_unknown || run_mode_is(UGC_RUN_MODE_EVERY_UNKNOWN))) {
                if (!ugc_debug_trace(io, field.name, "-does not exist"))
                    io->untraced_unknown = 1;
            }
            // An unknown member may be a structure, so its deeper lines have to go as well.
            ugc_read_level_line(io);
            skip_deeper(io, level);
            continue;
        }
        const ugc_dd_entry* member = ugc_dd_resolve(field.raw);
        if (member->flags & UGC_DD_READ_IGNORED) {
            ugc_read_level_line(io);
            skip_deeper(io, level);
            continue;
        }
        const uint32_t flags = member->flags;
        const int32_t type = ugc_dd_type(flags);
        void* address = ugc_dd_member_address(io, field.raw, member, target, 0);
        // Stops the read with an error instead of skipping, so that data from the file does not
        // get into global storage when this io refuses it.
        if ((flags & UGC_DD_GLOBAL) && io->refuses_globals) {
            ugc_report_corruptf(io, "ugc_readstruct", "unauthorized UGC_GLOBAL %s", field.raw->name, nullptr);
            break;
        }
        if (!address) {
            ugc_read_level_line(io);
            skip_deeper(io, level);
            continue;
        }
        if (flags & UGC_DD_ARRAY) {
            read_text_array(r, level, dictionary, field, member, target, address);
            continue;
        }
        if (type != UGC_TYPE_STRUCT) {
            const bool null_text = std::strcmp(field.value, "NULL") == 0;
            // The old text is released before the new value takes its place.
            ugc_dd_release_string(member, address);
            int32_t size = ugc22_element_size(flags & ~UGC_DD_POINTER, ugc_dd_string_length(member));
            // The word NULL means a null text for string types only; other types get it as
            // ordinary value text.
            if ((type == UGC_TYPE_STRING || type == UGC_TYPE_WSTRING) && null_text)
                ugc_set_value_from_text(io, nullptr, flags, address, size);
            else
                ugc_set_value_from_text(io, field.value, flags, address, size);
            if ((flags & UGC_DD_POST_READ_VALUES) && member->post_read)
                member->post_read(address, member, io, level);
            ugc_read_level_line(io);
            continue;
        }
        // value points into io->line, so both comparisons are made before a further line is read.
        const char* value = field.value;
        const bool null_value = std::strcmp(value, "NULL") == 0;
        const bool pointed = std::strcmp(value, "->") == 0;
        if (null_value) {
            if (flags & UGC_DD_POINTER)
                std::memset(address, 0, sizeof(void*));
            ugc_read_level_line(io);
            skip_deeper(io, level);
            continue;
        }
        // The link to the next list element: its member list is the same as the one being read.
        // The reader moves target on and stays in this loop at the same level, which mirrors the
        // loop in write_text_element and avoids recursion for each element.
        if ((flags & UGC_DD_LINKED_LIST) && (flags & UGC_DD_POINTER) && member->children == dictionary->children &&
            pointed) {
            void* next = ugc_dd_alloc_structure(io, field.raw, dictionary);
            if (!next) {
                ugc_report_corrupt(io, "ugc_read_text_structure", "no memory");
                break;
            }
            // The finished element gets its link before its post_read runs, so that callback
            // already sees the next element. Only then does target change, and the new element
            // receives its defaults before any of its members are read.
            std::memcpy(address, &next, sizeof next);
            if (dictionary->post_read)
                dictionary->post_read(target, dictionary, io, level);
            target = next;
            ugc_dd_apply_defaults(io, dictionary, target);
            if (dictionary->after_create)
                dictionary->after_create(target, dictionary, io, level);
            ugc_read_level_line(io);
            continue;
        }
        ugc_read_level_line(io);
        // Without a dictionary for this instance the member lines cannot be interpreted, so they
        // are skipped.
        if ((flags & UGC_DD_PER_INSTANCE) && !field.chosen) {
            skip_deeper(io, level);
            continue;
        }
        const ugc_dd_entry* dict = field.chosen ? ugc_dd_resolve(field.chosen) : member;
        read_text_structure(r, level + 1, field.raw, dict, address, nullptr, (flags & UGC_DD_POINTER) != 0);
        if (field.chosen && member->post_read && !io->error)
            member->post_read(address, member, io, level);
    }
    // For a linked list this is the last element; the earlier ones had their call when the reader
    // moved on. After an error the callback does not see a half-read structure.
    if (!io->error && dictionary->post_read)
        dictionary->post_read(target, dictionary, io, level);
    return io->error;
}

// ---- Hexadecimal numbers ------------------------------------------------------------------

const char s_hex[] = "0123456789ABCDEF";

// Shortens the digits of a bit pattern so that parse_hex can restore them. x is the last digit but
// one, y the last, and q the place where the run of x begins. Zeros at the end are dropped and
// another repeated digit is written once with "R": 3FD5555555555555 becomes "3FD5R", and
// 3FF0000000000000 becomes "3FF".
char* shorten_hex(const char* digits, int32_t width, int32_t long_run, char* out)
{
    const char x = digits[width - 2];
    const char y = digits[width - 1];
    int32_t q = width - 2;
    while (q > 0 && digits[q - 1] == x)
        --q;
    int32_t n = 0;
    // The short forms that drop the last digit are kept for a last digit
    // equal to its run: dropping another one would change the value by up
    // to fifteen units, and the longer text reads back exactly.
    if (q >= long_run || y != x) {
        if (y != x) {
            std::memcpy(out, digits, static_cast<size_t>(width));
            // A single 0 at the end can go, because parse_hex fills up with zeros.
            n = y == '0' ? width - 1 : width;
        } else {
            std::memcpy(out, digits, static_cast<size_t>(q));
            n = q;
            if (x != '0') {
                out[n++] = x;
                out[n++] = 'R';
            }
        }
    } else {
        std::memcpy(out, digits, static_cast<size_t>(q));
        n = q;
        // A long run of F is rounded up into the digit before it: 3FEFFFFFFFFFFFFF becomes "3FF",
        // one unit in the last place higher. That digit cannot be F itself, or it would belong to
        // the run, so no carry goes further.
        if (x == 'F' && q > 0) {
            char& before = out[q - 1];
            before = before == '9' ? 'A' : static_cast<char>(before + 1);
        } else if (x != '0') {
            out[n++] = x;
            out[n++] = 'R';
        }
    }
    // All digits were zeros and were dropped, but the text must not be empty.
    if (n == 0)
        out[n++] = '0';
    out[n] = 0;
    return out;
}

// Restores width digits from the short form and returns false for a text that is not one. A point
// marks a decimal number, which is why the decimal output of ugc_format keeps its point.
bool parse_hex(const char* text, int32_t width, uint64_t* bits)
{
    if (!text || !*text || std::strchr(text, '.'))
        return false;
    char digits[17] = {};
    int32_t n = 0;
    for (const char* p = text; *p && *p != ' ' && *p != ','; ++p) {
        // "R" repeats the digit before it up to the full width: "3FD5R" becomes 3FD followed by 13
        // fives. Without a digit before it there is nothing to repeat.
        if (*p == 'R') {
            if (n == 0)
                return false;
            while (n < width) {
                digits[n] = digits[n - 1];
                ++n;
            }
            continue;
        }
        const char* at = std::strchr(s_hex, *p >= 'a' && *p <= 'f' ? *p - 32 : *p);
        if (!at || !*p || n >= width)
            return false;
        digits[n++] = *at;
    }
    // Missing digits at the end are zeros, so "4" is read as 4000000000000000, the double 2.0.
    while (n < width)
        digits[n++] = '0';
    uint64_t value = 0;
    for (int32_t i = 0; i < width; ++i)
        value = (value << 4) | static_cast<uint64_t>(std::strchr(s_hex, digits[i]) - s_hex);
    *bits = value;
    return true;
}

// ---- Late-bound calls ----------------------------------------------------------------------

struct LateBound {
    const char* name;
    qor_func function;
};

// Looks the name up on first use and keeps the function. A name not yet bound is not remembered as
// missing, so a binding made later is still found.
qor_func late(LateBound& bound)
{
    if (!bound.function && qor_is_bound(bound.name))
        bound.function = qor_call(bound.name);
    return bound.function;
}

LateBound s_add_ent = {"xmldoc_add_ent_and_value", nullptr};
LateBound s_visit = {"xmldoc_visit_array_nodes", nullptr};
LateBound s_element_name = {"xmldoc_get_cur_element_name", nullptr};
LateBound s_element_value = {"xmldoc_get_cur_element_value", nullptr};
LateBound s_next_node = {"xmldoc_move_to_next_node", nullptr};
LateBound s_push_node = {"xmldoc_push_active_node", nullptr};
LateBound s_pop_node = {"xmldoc_pop_active_node", nullptr};
LateBound s_reset_attr = {"xmldoc_reset_act_attr_idx", nullptr};
LateBound s_arrlen = {"xmldoc_get_active_arrlen_attr", nullptr};

// The arguments of ugc_readstruct in one record, because the guard passes a single pointer to the
// function it runs.
struct GuardedRead {
    ugc_struct_io* io;
    int32_t level;
    const ugc_dd_entry* dictionary;
    void* structure;
    int32_t read_first_line;
};

// The body of ugc_readstruct, run with or without the guard. It returns nothing; errors stay in
// io->error, where the caller picks them up.
void run_read(void* data)
{
    auto* g = static_cast<GuardedRead*>(data);
    ugc_struct_io* io = g->io;
    if (io->cursor_mode) {
        ugc22_read_top(io, g->dictionary, g->structure, nullptr);
        return;
    }
    const ugc_dd_entry* dictionary = ugc_dd_resolve(g->dictionary);
    ugc_next_read_pass();
    ++io->read_count;
    io->untraced_unknown = 0;
    // Left out when the caller already has the structure's line pending.
    if (g->read_first_line)
        ugc_read_level_line(io);
    const bool pointer = (dictionary->flags & UGC_DD_POINTER) != 0;
    // The structure's own line may be absent; then the pending line is taken as its first member.
    // When it is there, its value is examined before the next line overwrites it.
    if (io->level == g->level) {
        // The structure's own line.
        const bool null_structure = std::strcmp(value_of(io->line), "NULL") == 0;
        ugc_read_level_line(io);
        // A null structure has no member lines, so the caller's pointer is cleared and the line
        // after it stays pending.
        if (null_structure && pointer) {
            if (g->structure)
                std::memset(g->structure, 0, sizeof(void*));
            return;
        }
    }
    TextReader r{io, 0, 0};
    read_text_structure(r, g->level + 1, dictionary, dictionary, g->structure, nullptr, pointer);
}

int32_t xml_refusal(ugc_struct_io* io, const ugc_dd_entry* dictionary)
{
    // Nothing in this system binds the document functions, so after the
    // registry check the form answers as its calls do.
    if (!check_if_xml_ddt_entry_registered(io, dictionary, 0, 0))
        return UGC_E_NOT_FOUND;
    return xmldoc_push_active_node(io->xml_document, dictionary->name);
}

} // namespace

int32_t ugc_io_store_declaration(ugc_struct_io* io, const char* text, int32_t line_number)
{
    // "name id type": the name up to the first blank.
    const char* blank = std::strchr(text, ' ');
    char* end = nullptr;
    const long id = blank ? std::strtol(blank + 1, &end, 10) : 0;
    // "NAME 7 4" gives id 7; the type after the id is not looked at. A line without a usable id
    // within the field table is reported, and its name goes to entry 0.
    if (!blank || end == blank + 1 || id < 0 || id >= UGC_FIELD_BLOCKS * UGC_FIELD_BLOCK_SIZE) {
        dbg_info_msg("ugc_process_field_name", "invalid field name line %s at line %d", text, line_number);
        return ugc_store_field_name(io, 0, text);
    }
    return ugc_store_field_name(io, static_cast<int32_t>(id), text);
}

// ---- Entry points ---------------------------------------------------------------------------

int32_t ugc_writestruct(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* structure,
                        void* parent)
{
    // The mark tells a set-up io record from other memory before the other fields are used.
    if (!io || io->valid_mark != UGC_IO_MARK || !dictionary)
        return UGC_E_INVALID;
    if (io->text_form == UGC_TEXT_FORM_MEMMAP) {
        dbg_info_msg("ugc_writestruct", "memmap");
        return UGC_E_CORRUPT;
    }
    if (io->text_form == UGC_TEXT_FORM_XML)
        return xml_refusal(io, dictionary);
    // In cursor mode the structure goes to the typed binary stream; level and parent are not used
    // there.
    if (io->cursor_mode) {
        ugc22_write_top(io, dictionary, structure);
    } else {
        ugc_next_write_pass();
        ugc_write_structure(io, level, dictionary, structure, parent);
    }
    // Flushed after both forms, and before the error is returned, so that a failure recorded while
    // flushing is reported too.
    ugc_io_flush(io);
    return io->error;
}

int32_t ugc_readstruct(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* structure,
                       int32_t read_first_line)
{
    if (!io || io->valid_mark != UGC_IO_MARK || !dictionary)
        return UGC_E_INVALID;
    PerfTimer timer{};
    // Started after the argument check and stopped at the single exit below, so refused forms are
    // timed as well.
    PerfTimerStart(&timer, READ_TIMER);
    int32_t rc = UGC_OK;
    if (io->text_form == UGC_TEXT_FORM_MEMMAP) {
        dbg_info_msg("ugc_readstruct", "memmap");
        rc = UGC_E_CORRUPT;
    } else if (io->text_form == UGC_TEXT_FORM_XML) {
        rc = xml_refusal(io, dictionary);
    } else {
        GuardedRead g{io, level, dictionary, structure, read_first_line};
        rc = ugc_readstruct_guarded(run_read, &g);
        // The guard declined to run, so the same read is made without it; its errors are still
        // found in io->error.
        if (rc == UGC_E_GUARD_DISABLED) {
            run_read(&g);
            rc = UGC_OK;
        }
        // A failure seen by the guard itself is put into the io record, so later calls on it find
        // the error as well.
        if (rc != UGC_OK)
            io->error = rc;
        rc = io->error;
    }
    PerfTimerStop(&timer);
    return rc;
}

int32_t ugc_write_structure(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* structure,
                            void*)
{
    dictionary = ugc_dd_resolve(dictionary);
    if (!dictionary || (dictionary->flags & UGC_DD_END))
        return 0;
    // Counts only structures written at level 0, and only in the compact form.
    if (compact(io) && level == 0)
        ++io->structure_count;
    write_text_element(io, level, dictionary, dictionary, structure, (dictionary->flags & UGC_DD_POINTER) != 0,
                       nullptr, nullptr, 0);
    return io->error;
}

// Writes one line, or one value of a value line, and returns the characters added. Array values
// come in a series of calls from FIRST to LAST that share io->run, so other output must not be
// written to the same io in between.
int32_t ugc_putfield(ugc_struct_io* io, int32_t level, const ugc_dd_entry* entry, const void* value,
                     int32_t put_type, int32_t repeat_mode, const int32_t* dims, int32_t dim_count)
{
    int32_t written = 0;
    switch (put_type) {
    case UGC_PUT_POINTER:
        written += field_prefix(io, level, entry, io->instance_name, nullptr, 0);
        written += emit(io, value ? " ->\n" : " NULL\n");
        return written;
    case UGC_PUT_NULL:
    case UGC_PUT_NULL_VALUE:
        written += field_prefix(io, level, entry, io->instance_name, nullptr, 0);
        written += emit(io, " NULL\n");
        return written;
    case UGC_PUT_DIMS:
    case UGC_PUT_DIMS_LINE:
    case UGC_PUT_DIMS_FIXED:
        written += field_prefix(io, level, entry, io->instance_name, dims, dim_count);
        written += emit(io, "\n");
        return written;
    case UGC_PUT_VALUE:
        break;
    default:
        dbg_info_msg("ugc_putfield", "ugc_putfield: error- unknown 'UGC_PUT_' type");
        return 0;
    }
    char text[UGC22_WIDE_TEXT_BYTES + 8];
    int64_t integer = 0;
    int32_t is_integer = 0;
    if (repeat_mode == UGC_REPEAT_NONE) {
        written += field_prefix(io, level, entry, io->instance_name, nullptr, 0);
        // A value without a text form, such as a structure, leaves an empty value behind the
        // blank.
        if (!format_value(io, entry, value, text, sizeof text, &integer, &is_integer))
            text[0] = 0;
        written += emit(io, " ");
        written += emit(io, text);
        written += emit(io, "\n");
        return written;
    }
    // LAST + 1 marks the only value of an array, so it opens the line here and closes it below.
    if (repeat_mode == UGC_REPEAT_FIRST || repeat_mode == UGC_REPEAT_LAST + 1) {
        io->run = ugc_text_run{};
        io->run.level = level;
        int32_t prefix = 0;
        if (compact(io)) {
            prefix = emit(io, "$");
        } else {
            // A plain value line shows one zero index for each dimension, as in "4 NAME[0][0]
            // 3*5"; at least one is written when no dimensions are given.
            int32_t zeros[4] = {0, 0, 0, 0};
            prefix = field_prefix(io, level, entry, nullptr, zeros, dim_count > 0 ? dim_count : 1);
            prefix += emit(io, " ");
        }
        written += prefix;
        // The prefix counts towards the wrap limit. first keeps flush_run from putting a comma
        // before the first value.
        io->run.line_length = prefix;
        io->run.first = 1;
    }
    format_value(io, entry, value, text, sizeof text, &integer, &is_integer);
    written += add_run_value(io, text, integer, is_integer);
    if (repeat_mode >= UGC_REPEAT_LAST) {
        written += flush_run(io);
        written += emit(io, "\n");
    }
    return written;
}

// Turns one value into text and returns 1, or 0 for a structure or a buffer that is too small.
// integer and is_integer let add_run_value compare whole numbers without their text.
int32_t ugc_format(ugc_struct_io* io, char* out, int32_t out_size, uint32_t flags, const void* value,
                   int64_t* integer, int32_t* is_integer)
{
    *is_integer = 0;
    *integer = 0;
    // The numeric forms rely on this minimum. The longest decimal, just under 9.9e30, has 31
    // digits, a point and 15 decimals; with sign and terminator that is 49 bytes.
    if (out_size < 64)
        return 0;
    const int32_t type = ugc_dd_type(flags);
    switch (type) {
    case UGC_TYPE_STRUCT:
        out[0] = 0;
        return 0;
    case UGC_TYPE_DOUBLE:
    case UGC_TYPE_FLOAT: {
        double v;
        if (type == UGC_TYPE_DOUBLE) {
            std::memcpy(&v, value, 8);
        } else {
            float f;
            std::memcpy(&f, value, 4);
            v = f;
        }
        // Values too close to zero to matter become 0, which also removes a negative zero.
        if (std::fabs(v) < 1e-30)
            v = 0;
        if (io && io->hex_doubles) {
            char hex[20];
            if (type == UGC_TYPE_DOUBLE)
                ugc_format_hex_double(v, hex);
            else
                ugc_format_hex_float(static_cast<float>(v), hex);
            std::snprintf(out, static_cast<size_t>(out_size), "%s", hex);
            return 1;
        }
        if (std::fabs(v) > 9.9e30) {
            std::snprintf(out, static_cast<size_t>(out_size), "%e", v);
            return 1;
        }
        // Zeros at the end are cut but the point stays: 2 becomes "2." and 1.5 becomes "1.5". The
        // point is what lets parse_hex tell a decimal from hexadecimal digits.
        std::snprintf(out, static_cast<size_t>(out_size), "%.15f", v);
        size_t n = std::strlen(out);
        while (n > 0 && out[n - 1] == '0')
            out[--n] = 0;
        return 1;
    }
    case UGC_TYPE_STRING: {
        const char* text = static_cast<const char*>(value);
        if (flags & UGC_DD_POINTER) {
            std::memcpy(&text, value, sizeof text);
            // A null and an empty text behind a pointer are both written as NULL, whereas an empty
            // text stored in place stays empty.
            if (!text || !*text) {
                std::snprintf(out, static_cast<size_t>(out_size), "NULL");
                return 1;
            }
        }
        if (io && io->transcoding)
            ugc_conv_strcpy(io, out, out_size, text, 0);
        else
            std::snprintf(out, static_cast<size_t>(out_size), "%s", text);
        return 1;
    }
    case UGC_TYPE_WSTRING: {
        const char16_t* text = static_cast<const char16_t*>(value);
        if (flags & UGC_DD_POINTER)
            std::memcpy(&text, value, sizeof text);
        // Unlike the narrow case, only a null pointer becomes NULL here; an empty wide text is
        // written as an empty value.
        if (!text) {
            std::snprintf(out, static_cast<size_t>(out_size), "NULL");
            return 1;
        }
        size_t units = 0;
        while (text[units])
            ++units;
        size_t count = 0;
        // A failed conversion gives an empty text. The terminator is set explicitly and kept
        // inside the buffer even if the count reaches its size.
        if (btk_wide_to_mbs_buf(out, static_cast<size_t>(out_size), &count, text, units) != 0)
            count = 0;
        out[count < static_cast<size_t>(out_size) ? count : static_cast<size_t>(out_size - 1)] = 0;
        return 1;
    }
    case UGC_TYPE_CHAR:
        out[0] = *static_cast<const char*>(value);
        out[1] = 0;
        return 1;
    case UGC_TYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, value, 2);
        *integer = v;
        break;
    }
    case UGC_TYPE_UCHAR:
        *integer = *static_cast<const uint8_t*>(value);
        break;
    case UGC_TYPE_USHORT: {
        uint16_t v;
        std::memcpy(&v, value, 2);
        *integer = v;
        break;
    }
    case UGC_TYPE_UINT: {
        uint32_t v;
        std::memcpy(&v, value, 4);
        *integer = v;
        break;
    }
    case UGC_TYPE_INT:
    case UGC_TYPE_SLOT: {
        int32_t v;
        std::memcpy(&v, value, 4);
        *integer = v;
        break;
    }
    default:
        std::snprintf(out, static_cast<size_t>(out_size), "Bad type.");
        return 1;
    }
    *is_integer = 1;
    std::snprintf(out, static_cast<size_t>(out_size), "%lld", static_cast<long long>(*integer));
    return 1;
}

int32_t ugc_read_text_structure(ugc_struct_io* io, int32_t level, const ugc_dd_entry* dictionary, void* structure,
                                void* preset)
{
    // Starts with fresh state: the nesting count begins at 0 and no old array length is carried
    // over. The first member line must already be pending, with level as its level.
    TextReader r{io, 0, 0};
    dictionary = ugc_dd_resolve(dictionary);
    return read_text_structure(r, level, dictionary, dictionary, structure, preset,
                               (dictionary->flags & UGC_DD_POINTER) != 0);
}

int32_t ugc_read_level_line(ugc_struct_io* io)
{
    for (;;) {
        const char* start = nullptr;
        int32_t length = 0;
        if (io->error || !next_raw_line(io, &start, &length)) {
            // -1 lies below every real level, so all the loops that compare levels end without a
            // test of their own for the end of the data.
            io->level = -1;
            return -1;
        }
        if (length == 0)
            continue;
        if (!keep_line(io, start, length)) {
            io->level = -1;
            return -1;
        }
        // Declarations and lines without a level are dealt with inside parse_level_line, so
        // callers see only lines with a level.
        if (parse_level_line(io) == 0)
            return 0;
    }
}

// Takes one item off a value line. For "3*5,7" run is 3, out is "5", the result is 1, and the
// cursor stops at the comma, which the caller has to step over.
int32_t ugc_get_arr_svalue(const char** cursor, char* out, int32_t* run)
{
    const char* p = *cursor;
    const char* end = p + std::strcspn(p, ",");
    const char* star = static_cast<const char*>(std::memchr(p, '*', static_cast<size_t>(end - p)));
    *run = 1;
    if (star) {
        *run = std::atoi(p);
        p = star + 1;
    }
    const int32_t length = static_cast<int32_t>(end - p);
    // out gets at most UGC_TEXT_VALUE_MAX characters, but the full length is returned, so the
    // caller can tell that the value was cut.
    const int32_t keep = length < UGC_TEXT_VALUE_MAX ? length : UGC_TEXT_VALUE_MAX;
    std::memcpy(out, p, static_cast<size_t>(keep));
    out[keep] = 0;
    *cursor = end;
    return length;
}

char* ugc_format_hex_double(double value, char out[20])
{
    if (std::fabs(value) < 1e-30 || std::isnan(value)) {
        std::strcpy(out, "0");
        return out;
    }
    // Large values and infinities are held at 1e30 either way, so the pattern written is that of a
    // finite number.
    if (value > 1e30)
        value = 1e30;
    else if (value < -1e30)
        value = -1e30;
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    char digits[16];
    // The highest four bits come first: shifts of 60, 56 and so on down to 0. The text therefore
    // does not depend on the byte order of the machine.
    for (int32_t i = 0; i < 16; ++i)
        digits[i] = s_hex[(bits >> (60 - 4 * i)) & 0xF];
    return shorten_hex(digits, 16, 8, out);
}

char* ugc_format_hex_float(float value, char out[12])
{
    if (std::fabs(value) < 1e-30f || std::isnan(value)) {
        std::strcpy(out, "0");
        return out;
    }
    if (value > 1e30f)
        value = 1e30f;
    else if (value < -1e30f)
        value = -1e30f;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    char digits[8];
    for (int32_t i = 0; i < 8; ++i)
        digits[i] = s_hex[(bits >> (28 - 4 * i)) & 0xF];
    // A float has 8 digits, so the limit for a long run is 4 here, half the width just as 8 is for
    // a double.
    return shorten_hex(digits, 8, 4, out);
}

int32_t ugc_parse_hex_double(const char* text, double* value)
{
    uint64_t bits = 0;
    if (!parse_hex(text, 16, &bits))
        return 0;
    std::memcpy(value, &bits, 8);
    return 1;
}

int32_t ugc_parse_hex_float(const char* text, float* value)
{
    uint64_t bits = 0;
    if (!parse_hex(text, 8, &bits))
        return 0;
    // With a width of 8 the digits fill only the low 32 bits, so the cast loses nothing. value is
    // left untouched when the text is not hexadecimal.
    const uint32_t b = static_cast<uint32_t>(bits);
    std::memcpy(value, &b, 4);
    return 1;
}

// Offers a value to the user's hook and returns 1 when the hook changed it. length is in
// characters without the terminator for texts and in bytes otherwise, and a text must be
// terminated at that length.
int32_t ugc_maybe_mod_val(ugc_struct_io* io, const char* dictionary_name, const char* field_name, uint32_t flags,
                          void* value, int32_t length)
{
    if (!io || !io->value_hook)
        return 0;
    const int32_t type = ugc_dd_type(flags);
    const bool narrow = type == UGC_TYPE_STRING, wide = type == UGC_TYPE_WSTRING;
    if ((narrow && length > 4095) || (wide && length > 2047) || (!narrow && !wide && length > HOOK_SCRATCH)) {
        dbg_info_msg("ugc_maybe_mod_val", "buffer overflow");
        return 0;
    }
    alignas(8) uint8_t scratch[HOOK_SCRATCH];
    const size_t bytes = narrow ? static_cast<size_t>(length) + 1 : wide ? 2 * static_cast<size_t>(length) + 2
                                                                          : static_cast<size_t>(length);
    // The hook works on a copy, so a change that is refused below leaves the caller's value as it
    // was.
    std::memcpy(scratch, value, bytes);
    char display[80];
    if (!field_name)
        std::snprintf(display, sizeof display, "<no-name>");
    else if (dictionary_name)
        std::snprintf(display, sizeof display, "%s %s", dictionary_name, field_name);
    else
        std::snprintf(display, sizeof display, "%s", field_name);
    if (io->value_hook(io->value_hook_context, scratch, display, type, length) != 1)
        return 0;
    if (narrow || wide) {
        size_t n = 0;
        const size_t unit = narrow ? 1 : 2;
        // The search is limited to the bytes copied, because the hook may have overwritten the
        // terminator. Then n ends at length + 1 and the change is refused as too long.
        while (n < bytes / unit && std::memcmp(scratch + n * unit, "\0\0", unit) != 0)
            ++n;
        if (n > static_cast<size_t>(length)) {
            dbg_info_msg("ugc_maybe_mod_val", "user tried to lengthen string");
            return 0;
        }
        // A shorter text is accepted and copied with its terminator, which fits because value held
        // at least that much before.
        std::memcpy(value, scratch, (n + 1) * unit);
    } else {
        std::memcpy(value, scratch, bytes);
    }
    io->hook_modified = 1;
    return 1;
}

// ---- XML document form ------------------------------------------------------------------------

int32_t xmldoc_add_ent_and_value(void* document, const char* name, const char* value)
{
    // This wrapper and the following ones look up their document function on each call and answer
    // UGC_E_NOT_FOUND while it is unbound, so callers need no check of their own.
    qor_func f = late(s_add_ent);
    return f ? static_cast<int32_t>(f(document, name, value)) : UGC_E_NOT_FOUND;
}

int32_t xmldoc_visit_array_nodes(void* document, int32_t* count)
{
    qor_func f = late(s_visit);
    return f ? static_cast<int32_t>(f(document, count)) : UGC_E_NOT_FOUND;
}

int32_t xmldoc_get_cur_element_name(void* document, char** name)
{
    qor_func f = late(s_element_name);
    return f ? static_cast<int32_t>(f(document, name)) : UGC_E_NOT_FOUND;
}

int32_t xmldoc_get_cur_element_value(void* document, char** value)
{
    qor_func f = late(s_element_value);
    return f ? static_cast<int32_t>(f(document, value)) : UGC_E_NOT_FOUND;
}

int32_t xmldoc_move_to_next_node(void* document)
{
    qor_func f = late(s_next_node);
    return f ? static_cast<int32_t>(f(document)) : UGC_E_NOT_FOUND;
}

int32_t xmldoc_push_active_node(void* document, const char* name)
{
    qor_func f = late(s_push_node);
    return f ? static_cast<int32_t>(f(document, name)) : UGC_E_NOT_FOUND;
}

int32_t xmldoc_pop_active_node(void* document)
{
    qor_func f = late(s_pop_node);
    return f ? static_cast<int32_t>(f(document)) : UGC_E_NOT_FOUND;
}

int32_t xmldoc_reset_act_attr_idx(void* document)
{
    qor_func f = late(s_reset_attr);
    return f ? static_cast<int32_t>(f(document)) : UGC_E_NOT_FOUND;
}

int32_t xmldoc_get_active_arrlen_attr(void* document, int32_t* length)
{
    qor_func f = late(s_arrlen);
    return f ? static_cast<int32_t>(f(document, length)) : UGC_E_NOT_FOUND;
}

int32_t ugc_xmldoc_next_value(void* document, char** value, int32_t)
{
    // A failed move keeps its own error code, while a node whose value cannot be read is reported
    // as UGC_E_NOT_FOUND; by then the position has already moved.
    const int32_t rc = xmldoc_move_to_next_node(document);
    if (rc != 0)
        return rc;
    return xmldoc_get_cur_element_value(document, value) == 0 ? 0 : UGC_E_NOT_FOUND;
}
