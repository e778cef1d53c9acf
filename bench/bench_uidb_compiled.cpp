// Compiled database files: the item stream of a 5,000-key tree (ten
// attributes a key) written and read through our XDR buffer and through
// libtirpc's xdrmem (which pads every item to four bytes); the whole tree
// written and read by the compiled-file writer and reader; and the
// attribute read by id against the database's read by value handle. Each
// benchmark reports items_per_s or ops_per_s.
#include "tests/ui/database/ui_fakes.h"
#include "ui/database/db_compiled.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ui_attr.h"
#include "ui/database/xdrbuf.h"

#include <benchmark/benchmark.h>
#include <rpc/xdr.h>

#include <string>
#include <vector>

namespace {

// The tree below has 50 parents with 99 children each, so parents and children together make these
// 5,000 keys, with the top key beside them.
constexpr int KEYS = 5000;
constexpr int ATTRIBUTES = 10;
// 4 MiB, far more than the item stream needs: with four-byte padding an item takes at most 108
// bytes (40 for ten ids, 16 for integers, 16 for doubles, 28 for the two strings, 8 for the small
// values), so 5,000 items stay within 540,000 bytes.
constexpr size_t ROOM = 4 << 20;

// The ten attributes of one key. Their ids in the stream are 0 to 3 for the integers, 4 and 5 for
// the reals, 6 and 7 for the texts, 8 for small and 9 for tiny.
struct Item {
    int32_t integers[4];
    double reals[2];
    std::string texts[2];
    int16_t small;
    int8_t tiny;
};

// Values are computed from the index alone, so every run encodes the same data. Item 100 holds
// integers 700 to 703, reals 50 and -25, and the texts key100 and image_3.png.
std::vector<Item> make_items()
{
    std::vector<Item> items(KEYS);
    for (int i = 0; i < KEYS; ++i) {
        Item& item = items[static_cast<size_t>(i)];
        for (int j = 0; j < 4; ++j)
            item.integers[j] = i * 7 + j;
        item.reals[0] = i * 0.5;
        item.reals[1] = -i * 0.25;
        item.texts[0] = "key" + std::to_string(i);
        item.texts[1] = "image_" + std::to_string(i % 97) + ".png";
        item.small = static_cast<int16_t>(i);
        // Keeps only the low eight bits, so the values repeat every 256 items and include negative
        // ones: item 200 stores -56.
        item.tiny = static_cast<int8_t>(i);
    }
    return items;
}

// Built at the first call and then shared, so both item benchmarks encode the very same values.
const std::vector<Item>& items()
{
    static const std::vector<Item> all = make_items();
    return all;
}

// One iteration encodes all items into memory, then decodes them from the same memory. The ids are
// read but not used to choose a getter, so the reading calls must follow the writing calls in
// exact type and order.
void BM_Items_XdrBuf(benchmark::State& state)
{
    ui_fakes::install();
    std::vector<unsigned char> memory(ROOM);
    for (auto _ : state) {
        xdrbuf* buffer = nullptr;
        xdrbuf_create_writer(memory.data(), static_cast<int32_t>(ROOM), &buffer);
        for (const Item& item : items()) {
            for (int j = 0; j < 4; ++j) {
                xdrbuf_put_short(buffer, j);
                xdrbuf_put_int(buffer, item.integers[j]);
            }
            // Reals and texts alternate, so the ids run 4, 6, 5, 7 in the stream; the reading loop
            // repeats this order.
            for (int j = 0; j < 2; ++j) {
                xdrbuf_put_short(buffer, 4 + j);
                xdrbuf_put_double(buffer, item.reals[j]);
                xdrbuf_put_short(buffer, 6 + j);
                xdrbuf_put_string(buffer, item.texts[j].c_str());
            }
            xdrbuf_put_short(buffer, 8);
            xdrbuf_put_short(buffer, item.small);
            xdrbuf_put_short(buffer, 9);
            xdrbuf_put_char(buffer, item.tiny);
        }
        int32_t used = 0;
        // Closing the writer yields the number of bytes used, which then bounds the reader. The
        // bytes themselves stay in the vector, which outlives both buffers.
        xdrbuf_close(&buffer, &used);
        xdrbuf_create_reader(memory.data(), used, &buffer);
        int64_t sum = 0;
        for (int i = 0; i < KEYS; ++i) {
            uint16_t id = 0;
            int32_t integer = 0;
            double real = 0;
            char* text = nullptr;
            uint8_t byte = 0;
            for (int j = 0; j < 4; ++j) {
                xdrbuf_get_short(buffer, &id);
                xdrbuf_get_int(buffer, &integer);
                sum += integer;
            }
            for (int j = 0; j < 2; ++j) {
                xdrbuf_get_short(buffer, &id);
                xdrbuf_get_double(buffer, &real);
                xdrbuf_get_short(buffer, &id);
                xdrbuf_get_string(buffer, 0, &text);
                sum += text[0];
            }
            xdrbuf_get_short(buffer, &id);
            // This middle read takes the value of small, not an id. The next one overwrites it
            // with id 9, so the sum gains 9 plus the byte.
            xdrbuf_get_short(buffer, &id);
            xdrbuf_get_short(buffer, &id);
            xdrbuf_get_char(buffer, &byte);
            sum += id + byte;
        }
        xdrbuf_close(&buffer, nullptr);
        // The sum depends on the decoded values; handing it over keeps the compiler from dropping
        // the work on them.
        benchmark::DoNotOptimize(sum);
    }
    // Each iteration counts 100,000 items: 5,000 keys of ten attributes, once written and once
    // read. An id and its value count as one item.
    state.counters["items_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * KEYS * ATTRIBUTES * 2, benchmark::Counter::kIsRate);
    ui_fakes::uninstall();
}
BENCHMARK(BM_Items_XdrBuf);

// The same sequence of ids and values as the XDR buffer benchmark, through libtirpc. Its filters
// take a pointer for both directions, so each value is first copied to a local variable that the
// call can point to.
void BM_Items_XdrMem(benchmark::State& state)
{
    std::vector<char> memory(ROOM);
    // Room for the longest string that the decoder accepts, 255 characters, and its terminating
    // zero.
    std::vector<char> text_room(256);
    for (auto _ : state) {
        XDR xdr;
        xdrmem_create(&xdr, memory.data(), static_cast<u_int>(ROOM), XDR_ENCODE);
        for (const Item& item : items()) {
            for (int j = 0; j < 4; ++j) {
                u_short id = static_cast<u_short>(j);
                int integer = item.integers[j];
                xdr_u_short(&xdr, &id);
                xdr_int(&xdr, &integer);
            }
            for (int j = 0; j < 2; ++j) {
                u_short id = static_cast<u_short>(4 + j);
                double real = item.reals[j];
                xdr_u_short(&xdr, &id);
                xdr_double(&xdr, &real);
                id = static_cast<u_short>(6 + j);
                // The cast is only there for the signature: when encoding, xdr_string reads the
                // text and does not change it.
                char* text = const_cast<char*>(item.texts[j].c_str());
                xdr_u_short(&xdr, &id);
                xdr_string(&xdr, &text, 255);
            }
            u_short id = 8;
            short small = item.small;
            xdr_u_short(&xdr, &id);
            xdr_short(&xdr, &small);
            id = 9;
            char tiny = static_cast<char>(item.tiny);
            xdr_u_short(&xdr, &id);
            xdr_char(&xdr, &tiny);
        }
        // The position after encoding is the stream's length. It must be taken before the stream
        // is destroyed, and it limits what the decoder may read.
        const u_int used = xdr_getpos(&xdr);
        xdr_destroy(&xdr);
        xdrmem_create(&xdr, memory.data(), used, XDR_DECODE);
        int64_t sum = 0;
        for (int i = 0; i < KEYS; ++i) {
            u_short id = 0;
            int integer = 0;
            double real = 0;
            short small = 0;
            char tiny = 0;
            for (int j = 0; j < 4; ++j) {
                xdr_u_short(&xdr, &id);
                xdr_int(&xdr, &integer);
                sum += integer;
            }
            for (int j = 0; j < 2; ++j) {
                // Set anew for each string: given a pointer that is not null, xdr_string decodes
                // into that room, while a null one would make it allocate memory.
                char* text = text_room.data();
                xdr_u_short(&xdr, &id);
                xdr_double(&xdr, &real);
                xdr_u_short(&xdr, &id);
                xdr_string(&xdr, &text, 255);
                sum += text[0];
            }
            xdr_u_short(&xdr, &id);
            xdr_short(&xdr, &small);
            xdr_u_short(&xdr, &id);
            xdr_char(&xdr, &tiny);
            sum += id + tiny;
        }
        xdr_destroy(&xdr);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["items_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * KEYS * ATTRIBUTES * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Items_XdrMem);

// A database with one class of ten attributes and a tree of KEYS instances
// (100 under each of 50 parents), every value differing from the class.
struct Tree {
    db_handle top = DB_HANDLE_ERROR;

    // The order matters: the defaults go onto the class key first, then the keyclass is made from
    // that key, and only then are instances copied with its id.
    Tree()
    {
        ui_fakes::install();
        db_init(29);
        const db_handle ui = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        const db_handle class_key = db_add_subkey(ui, "Thing", DB_KEYCLASS_PLAIN);
        // Doubles and strings are passed as addresses in the integer field of a default. Static
        // storage keeps this address valid after the constructor returns, as it does for the
        // string literals.
        static const double zero = 0;
        const ui_attr_default defaults[] = {
            {551, 5}, {146, 0}, {334, 0}, {553, 0}, {120, reinterpret_cast<intptr_t>(&zero)},
            {1, reinterpret_cast<intptr_t>("")}, {2, reinterpret_cast<intptr_t>(u"")}, {82, 0}, {127, 0}, {784, 0},
            {UI_ATTR_END, 0},
        };
        (void)_ui_attr_add_defaults(class_key, defaults);
        uint16_t keyclass = 0;
        db_add_keyclass(class_key, &keyclass);
        // The slot is the same 5 that the defaults give attribute 551, which the instances below
        // leave unchanged.
        ui_fakes::state().class_keys[5] = class_key;
        top = db_copy_node(ui, "top", keyclass, class_key);
        for (int p = 0; p < KEYS / 100; ++p) {
            const db_handle parent = db_copy_node(top, ("p" + std::to_string(p)).c_str(), keyclass, class_key);
            for (int c = 0; c < 99; ++c) {
                // Numbers run on by 100 for each parent, so the value 99 of each hundred is not
                // used: parent 3, child 7 gives 307.
                const int i = p * 100 + c;
                const db_handle key = db_copy_node(parent, ("k" + std::to_string(c)).c_str(), keyclass, class_key);
                _ui_attr_modify_int(key, 146, i);
                _ui_attr_modify_int(key, 334, i + 1);
                _ui_attr_modify_int(key, 553, i + 2);
                _ui_attr_modify_double(key, 120, i * 0.5);
                _ui_attr_modify_str(key, 1, ("image_" + std::to_string(i % 97)).c_str());
                _ui_attr_modify_str(key, 2, (u"label " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26))).c_str());
                _ui_attr_modify_int(key, 82, i % 1000);
                _ui_attr_modify_int(key, 127, i % 100);
                _ui_attr_modify_int(key, 784, 1);
            }
        }
    }
    ~Tree()
    {
        // Undoes the constructor in reverse: the database closes while the fakes it was started
        // under are still installed.
        db_close();
        ui_fakes::uninstall();
    }
};

// Each iteration writes the tree under top to memory, reads it back under a new key, and deletes
// that key. Adding and deleting the copy are part of the measured time.
void BM_Tree_WriteRead(benchmark::State& state)
{
    Tree tree;
    std::vector<unsigned char> memory(ROOM);
    for (auto _ : state) {
        xdrbuf* buffer = nullptr;
        xdrbuf_create_writer(memory.data(), static_cast<int32_t>(ROOM), &buffer);
        const int written = db_write_key_information_to_file(tree.top, buffer, 1, 0, nullptr);
        int32_t used = 0;
        xdrbuf_close(&buffer, &used);
        const db_handle copy = db_add_subkey(db_key_by_name("/UI"), "copy", DB_KEYCLASS_PLAIN);
        xdrbuf_create_reader(memory.data(), used, &buffer);
        const int read = db_read_key_information_from_file(copy, buffer, -1, 1, 0);
        xdrbuf_close(&buffer, nullptr);
        // Frees the name copy for the next iteration and keeps the database from growing by a
        // whole tree each time.
        db_del_key(copy);
        if (written != 1 || read != 1)
            state.SkipWithError("the tree did not round-trip");
    }
    // Here a key counts once for the whole round trip, unlike the item rates, which count writing
    // and reading separately.
    state.counters["keys_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * KEYS, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tree_WriteRead)->Unit(benchmark::kMillisecond);

// The key is looked up before the loop, so only the read by attribute id is timed. The value read
// is 308, since child 7 of parent 3 has number 307 and attribute 334 holds one more.
void BM_AttrRetrieveInt(benchmark::State& state)
{
    Tree tree;
    const db_handle key = db_key_by_name("/UI/top/p3/k7");
    for (auto _ : state)
        benchmark::DoNotOptimize(_ui_attr_retrieve_int(key, 334));
    state.counters["ops_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AttrRetrieveInt);

// Reads the same attribute of the same key as the benchmark above, but both the path and the
// value's name are resolved to a handle before timing starts.
void BM_ReadByHandle(benchmark::State& state)
{
    Tree tree;
    const db_handle value = db_value_by_name(db_key_by_name("/UI/top/p3/k7"), 334);
    int32_t read = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(db_inquire_value(value, &read, 0));
    state.counters["ops_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadByHandle);

} // namespace

BENCHMARK_MAIN();
