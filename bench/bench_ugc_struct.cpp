// Typed structure stream against msgpack-c: one million records (two
// integers, three doubles, a short string and sixteen doubles) written and
// read back, ours as a growable array of structures in the typed binary
// form, msgpack's as maps keyed by member name packed into one buffer and
// unpacked into the same records.
#include "coretools/ugc/ugc_text.h"
#include "zarevud/rtlcore/xar.h"

#include <benchmark/benchmark.h>
#include <msgpack.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Also the length of the array in both streams. Each pass checks that the count read back equals
// it.
constexpr int32_t RECORDS = 1000000;

// The members fill 176 bytes without gaps: 8 for the integers, 24 for x, y and z, 16 for the name
// and 128 for the values. The dictionary below and the msgpack code both name each member, so a
// change here has to be made in both.
struct Record {
    int32_t id;
    int32_t count;
    double x, y, z;
    char name[16];
    double values[16];
};

// The top-level structure that the typed stream writes and reads; the dictionary describes its one
// member as a growable array of Record.
struct Table {
    Record* records; // growable array
};

// Fills one dictionary line and leaves what it does not set at zero. d0 is the length of an array
// member and stays 0 for a single value. Only the name pointer is stored, so the name must outlive
// the entry; the callers pass literals.
ugc_dd_entry entry(const char* name, uint32_t flags, size_t offset, int32_t d0 = 0)
{
    ugc_dd_entry e{};
    e.name = name;
    e.flags = flags;
    e.default_value = "0";
    e.dims[0] = d0;
    e.offset = static_cast<int32_t>(offset);
    return e;
}

// Describes Record member by member, with offsets taken from the structure itself. The two lengths
// of 16 must match the arrays declared there, and the number of entries must match child_count in
// table_dictionary.
ugc_dd_entry s_record[] = {
    entry("id", UGC_TYPE_INT, offsetof(Record, id)),
    entry("count", UGC_TYPE_INT, offsetof(Record, count)),
    entry("x", UGC_TYPE_DOUBLE, offsetof(Record, x)),
    entry("y", UGC_TYPE_DOUBLE, offsetof(Record, y)),
    entry("z", UGC_TYPE_DOUBLE, offsetof(Record, z)),
    entry("name", UGC_TYPE_STRING, offsetof(Record, name), 16),
    entry("values", UGC_TYPE_DOUBLE | UGC_DD_FIXED, offsetof(Record, values), 16),
};

// Ties the two levels together: Table holds records, whose elements are described by s_record. The
// entries are static because the returned pointer and the children pointers have to stay valid
// after the call; calling it again just writes the same values.
ugc_dd_entry* table_dictionary()
{
    static ugc_dd_entry members[1];
    static ugc_dd_entry table{};
    members[0] = entry("records", UGC_TYPE_STRUCT | UGC_DD_GROWABLE, offsetof(Table, records));
    // The size of one element, not of the pointer held in Table, since this member describes an
    // array of structures.
    members[0].size = sizeof(Record);
    members[0].children = s_record;
    members[0].child_count = 7;
    table.name = "Table";
    table.flags = UGC_TYPE_STRUCT;
    table.size = sizeof(Table);
    table.children = members;
    table.child_count = 1;
    return &table;
}

// Fills the array from the index alone, so both benchmarks start from identical records. The
// caller frees it with xar_free.
Record* make_records()
{
    auto* records = static_cast<Record*>(xar_alloc(RECORDS, sizeof(Record), 4));
    for (int32_t i = 0; i < RECORDS; ++i) {
        Record& r = records[i];
        r.id = i;
        r.count = i % 97;
        r.x = i * 0.37;
        // The + 1 keeps record 0 from dividing by zero.
        r.y = 1.0 / (i + 1);
        r.z = -0.5 * i;
        // Always 10 characters, as the largest index, 999999, still fits in seven digits: record
        // 42 is rec0000042. With its terminator it takes 11 of the 16 bytes.
        std::snprintf(r.name, sizeof r.name, "rec%07d", i);
        // Each value depends on both indexes: for i = 8 and k = 3 it is 11 × 0.125 + 1 = 2.375.
        for (int32_t k = 0; k < 16; ++k)
            r.values[k] = (i + k) * 0.125 + k / 3.0;
    }
    return records;
}

// Pairs the setup of a stream with its release, so the writer and reader of each pass are cleaned
// up when their scope ends. The type tables are set up after ugc_io_init, which prepares the
// structure they go into.
struct Io {
    ugc_struct_io io{};
    Io()
    {
        ugc_io_init(&io, 1885, nullptr);
        io.converters_made = 1;
        ugc_setup_type_tables(&io);
        io.cursor_mode = 1;
    }
    ~Io() { ugc_io_release(&io); }
};

// Writes the table to memory and reads it back in the same pass. The setup of both streams, the
// allocation of the result and its release are all inside the timing.
void BM_UgcTypedStream(benchmark::State& state)
{
    Table table{make_records()};
    ugc_dd_entry* dictionary = table_dictionary();
    int64_t bytes = 0;
    for (auto _ : state) {
        Io writer;
        ugc_io_write_begin(&writer.io, nullptr, nullptr);
        if (ugc_writestruct(&writer.io, 0, dictionary, &table, nullptr) != 0)
            state.SkipWithError("write failed");
        bytes = ugc_io_pending(&writer.io);
        Io reader;
        // Reads straight from the writer's buffer, so the writer has to live as long as the
        // reader. Both last to the end of the pass, and the reader, declared later, is destroyed
        // first. The length is passed in 32 bits, so the stream has to stay below 2 GB.
        ugc_io_read_memory(&reader.io, writer.io.buffer, static_cast<int32_t>(bytes));
        Table back{};
        // The order matters: the last record is touched only after the read has succeeded and the
        // count is right. The value compared is the very last one written, 1,000,014 × 0.125 + 5 =
        // 125,006.75.
        if (ugc_readstruct(&reader.io, 0, dictionary, &back, 0) != 0 || xar_count(&back.records) != RECORDS ||
            back.records[RECORDS - 1].values[15] != table.records[RECORDS - 1].values[15])
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.records);
        xar_free(&back.records);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    xar_free(&table.records);
}

// A msgpack string is a length header followed by its bytes, so the two calls belong together and
// must be given the same length. No terminator is stored.
void pack_key(msgpack_packer* pk, const char* key)
{
    const size_t n = std::strlen(key);
    msgpack_pack_str(pk, n);
    msgpack_pack_str_body(pk, key, n);
}

// The type is tested before the union is read as a string. The packed string has no terminator, so
// lengths are compared first and then the bytes.
bool key_is(const msgpack_object& key, const char* name)
{
    const size_t n = std::strlen(name);
    return key.type == MSGPACK_OBJECT_STR && key.via.str.size == n && std::memcmp(key.via.str.ptr, name, n) == 0;
}

// msgpack-c keeps both float widths in f64, so one branch serves them. Integers are converted
// according to the sign their type shows. The values packed here are doubles and take the first
// branch.
double as_double(const msgpack_object& o)
{
    return o.type == MSGPACK_OBJECT_FLOAT64 || o.type == MSGPACK_OBJECT_FLOAT32 ? o.via.f64
           : o.type == MSGPACK_OBJECT_NEGATIVE_INTEGER                          ? static_cast<double>(o.via.i64)
                                                                                : static_cast<double>(o.via.u64);
}

// Packs the records as maps that repeat each member name, then unpacks them and assigns by name.
// As on the typed side, allocating and freeing buffers and records is part of each pass.
void BM_MsgpackMaps(benchmark::State& state)
{
    Record* records = make_records();
    int64_t bytes = 0;
    for (auto _ : state) {
        msgpack_sbuffer buffer;
        msgpack_sbuffer_init(&buffer);
        msgpack_packer pk;
        msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
        msgpack_pack_array(&pk, RECORDS);
        for (int32_t i = 0; i < RECORDS; ++i) {
            const Record& r = records[i];
            // Announces seven pairs, so exactly seven keys with their values must follow, or the
            // reader would take the rest of the stream for something else.
            msgpack_pack_map(&pk, 7);
            pack_key(&pk, "id");
            msgpack_pack_int32(&pk, r.id);
            pack_key(&pk, "count");
            msgpack_pack_int32(&pk, r.count);
            pack_key(&pk, "x");
            msgpack_pack_double(&pk, r.x);
            pack_key(&pk, "y");
            msgpack_pack_double(&pk, r.y);
            pack_key(&pk, "z");
            msgpack_pack_double(&pk, r.z);
            pack_key(&pk, "name");
            const size_t n = std::strlen(r.name);
            msgpack_pack_str(&pk, n);
            msgpack_pack_str_body(&pk, r.name, n);
            pack_key(&pk, "values");
            msgpack_pack_array(&pk, 16);
            for (double v : r.values)
                msgpack_pack_double(&pk, v);
        }
        bytes = static_cast<int64_t>(buffer.size);
        auto* back = static_cast<Record*>(xar_alloc(RECORDS, sizeof(Record), 4));
        msgpack_unpacked unpacked;
        msgpack_unpacked_init(&unpacked);
        size_t offset = 0;
        // Parses the whole buffer into one tree of objects; the loop below then walks that tree
        // and copies it into the records.
        if (msgpack_unpack_next(&unpacked, buffer.data, buffer.size, &offset) != MSGPACK_UNPACK_SUCCESS ||
            unpacked.data.type != MSGPACK_OBJECT_ARRAY || unpacked.data.via.array.size != RECORDS)
            state.SkipWithError("unpack failed");
        for (uint32_t i = 0; i < unpacked.data.via.array.size; ++i) {
            const msgpack_object& map = unpacked.data.via.array.ptr[i];
            Record& r = back[i];
            for (uint32_t k = 0; k < map.via.map.size; ++k) {
                const msgpack_object& key = map.via.map.ptr[k].key;
                const msgpack_object& value = map.via.map.ptr[k].val;
                // Keys are matched by name, so the order of the pairs does not matter. It costs up
                // to seven comparisons for each key, most of which end at the differing length.
                if (key_is(key, "id"))
                    r.id = static_cast<int32_t>(value.via.i64);
                else if (key_is(key, "count"))
                    r.count = static_cast<int32_t>(value.via.i64);
                else if (key_is(key, "x"))
                    r.x = as_double(value);
                else if (key_is(key, "y"))
                    r.y = as_double(value);
                else if (key_is(key, "z"))
                    r.z = as_double(value);
                else if (key_is(key, "name")) {
                    // Copies at most 15 bytes, which leaves room for the terminator that the
                    // stream does not carry. The 10-character names here are copied whole.
                    const size_t n = value.via.str.size < sizeof r.name - 1 ? value.via.str.size : sizeof r.name - 1;
                    std::memcpy(r.name, value.via.str.ptr, n);
                    r.name[n] = 0;
                } else if (key_is(key, "values")) {
                    // Stops at the shorter of the packed array and the 16 slots of the record, so
                    // a longer array can't write past the end.
                    for (uint32_t v = 0; v < value.via.array.size && v < 16; ++v)
                        r.values[v] = as_double(value.via.array.ptr[v]);
                }
            }
        }
        if (back[RECORDS - 1].values[15] != records[RECORDS - 1].values[15])
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back);
        msgpack_unpacked_destroy(&unpacked);
        msgpack_sbuffer_destroy(&buffer);
        xar_free(&back);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    xar_free(&records);
}

// Both rows run exactly three passes, and each also reports the size of its stream as a counter,
// so speed can be weighed against size.
BENCHMARK(BM_UgcTypedStream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MsgpackMaps)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
