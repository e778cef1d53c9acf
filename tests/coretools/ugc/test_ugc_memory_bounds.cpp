// Memory a small chapter or file can make the reader take: structure
// chapters that declare large arrays and give one element, compressed
// chapters and old compressed files whose streams expand far past what they
// state (runs of one byte value), and chapters of the bound compressor that
// state a length their bytes cannot give. Each is read while the memory
// manager's statistics are watched at every allocation; beside them, files
// of the same kinds that give everything they declare read in full.
#include "coretools/files/dka.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/qor_registry.h"
#include "coretools/ugc/ugc_chapter.h"
#include "coretools/ugc/ugc_open.h"
#include "coretools/ugc/ugc_text.h"
#include "coretools/ugc/ugc_toc.h"
#include "tests/coretools/ugc/ugc_test_container.h"
#include "tests/coretools/ugc/ugc_test_dict.h"
#include "tests/coretools/ugc/ugc_test_io.h"
#include "tests/support/memory_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace ugc_memory_bounds {

using ugc_test::BANNER;
using ugc_test::Container;
using ugc_test::Leaf;
using ugc_test::member;
using ugc_test::structure;
using ugc_test::toc_table;

// Memory a read may take whatever the chapter says: the codec's dictionary,
// a stored block, a piece of output and the buffers of the reader.
constexpr int64_t FIXED_ALLOWANCE = 3 << 20;
// Beyond it, a read takes at most this many times the declared data length.
constexpr int64_t DATA_FACTOR = 4;

// ---- Structure chapters ----------------------------------------------------------

struct Holder {
    int32_t* grow;
    void* seg;
    int32_t count;
    int32_t* counted; // count elements
    Leaf* leaves;
};

ugc_dd_entry s_holder_members[] = {
    member("grow", UGC_TYPE_INT | UGC_DD_GROWABLE, offsetof(Holder, grow)),
    member("seg", UGC_TYPE_INT | UGC_DD_SEGMENTED, offsetof(Holder, seg)),
    member("count", UGC_TYPE_INT, offsetof(Holder, count), "0"),
    member("counted", UGC_TYPE_INT | UGC_DD_LENGTH_ALLOC, offsetof(Holder, counted)),
    structure("leaves", UGC_TYPE_STRUCT | UGC_DD_GROWABLE, offsetof(Holder, leaves), sizeof(Leaf),
              ugc_test::s_leaf_members, 2),
};

const ugc_dd_entry* holder_dictionary()
{
    static ugc_dd_entry s_holder =
        structure("Holder", UGC_TYPE_STRUCT | UGC_DD_POINTER, 0, sizeof(Holder), s_holder_members, 5);
    s_holder_members[3].length_field = "count";
    return &s_holder;
}

void free_holder(Holder* h)
{
    if (!h)
        return;
    xar_free(&h->grow);
    if (h->seg)
        ugc_test::free_segmented(&h->seg);
    freemem(h->counted);
    xar_free(&h->leaves);
    freemem(h);
}

enum class Form { Typed, Plain, Compact };

// The elements the structure's one array holds, with its length field
// agreeing; -1 when they disagree.
int64_t held(const Holder& h)
{
    if (h.grow)
        return xar_count(&h.grow);
    if (h.seg)
        return har_count(&h.seg);
    if (h.counted)
        return h.count;
    if (h.leaves)
        return xar_count(&h.leaves);
    return 0;
}

// Reads the chapter: the elements held, or minus the read's error.
int64_t read_holder(Form form, const Bytes& bytes)
{
    TestIo t;
    t->cursor_mode = form == Form::Typed;
    t->text_form = form == Form::Compact ? UGC_TEXT_FORM_COMPACT : UGC_TEXT_FORM_PLAIN;
    t.begin_read(bytes);
    Holder* h = nullptr;
    const int32_t rc = ugc_readstruct(t.get(), 0, holder_dictionary(), &h, form != Form::Typed);
    const int64_t outcome = rc != 0 ? -rc : h ? held(*h) : -1000;
    free_holder(h);
    return outcome;
}

Bytes text_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The typed form of a structure whose one array has one element, with the
// array's dimension code made to declare count elements.
Bytes typed_declaring(const char* name, uint32_t count)
{
    Holder h{};
    const int32_t one = 5;
    if (std::string(name) == "grow") {
        h.grow = static_cast<int32_t*>(xar_alloc(1, sizeof(int32_t), 4));
        h.grow[0] = one;
    } else if (std::string(name) == "seg") {
        h.seg = har_alloc(nullptr, sizeof(int32_t), 4);
        har_append(&h.seg, 1, &one);
    } else if (std::string(name) == "counted") {
        h.count = 1;
        h.counted = static_cast<int32_t*>(getmem(sizeof(int32_t)));
        h.counted[0] = one;
    } else {
        h.leaves = static_cast<Leaf*>(xar_alloc(1, sizeof(Leaf), 4));
        h.leaves[0] = Leaf{1, 1.5};
    }
    TestIo writer;
    writer->cursor_mode = 1;
    writer.begin_write();
    EXPECT_EQ(ugc_writestruct(writer.get(), 0, holder_dictionary(), &h, nullptr), 0);
    Bytes bytes = writer.written();
    xar_free(&h.grow);
    if (h.seg)
        ugc_test::free_segmented(&h.seg);
    freemem(h.counted);
    xar_free(&h.leaves);
    // The member's declarator, then its dimension code for one element.
    Bytes declarator = {UGC22C_DECLARATOR};
    const size_t at = std::search(bytes.begin(), bytes.end(), declarator.begin(), declarator.end()) - bytes.begin();
    const std::string key = std::string(name) + '\0';
    auto named = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), key.begin(), key.end());
    const Bytes one_element = {UGC22C_DIMS_1, 1};
    auto dims = std::search(named, bytes.end(), one_element.begin(), one_element.end());
    EXPECT_NE(dims, bytes.end()) << name;
    TestIo number;
    number.begin_write();
    ugc22_write_unsigned_int(number.get(), count);
    const Bytes encoded = number.written();
    const auto position = dims - bytes.begin() + 1;
    bytes.erase(bytes.begin() + position);
    bytes.insert(bytes.begin() + position, encoded.begin(), encoded.end());
    return bytes;
}

// The typed form of a structure whose growable array holds count equal
// values: one value and a repeat run.
Bytes typed_run(int32_t count)
{
    Holder h{};
    h.grow = static_cast<int32_t*>(xar_alloc(count, sizeof(int32_t), 4));
    std::fill(h.grow, h.grow + count, 5);
    TestIo writer;
    writer->cursor_mode = 1;
    writer.begin_write();
    EXPECT_EQ(ugc_writestruct(writer.get(), 0, holder_dictionary(), &h, nullptr), 0);
    xar_free(&h.grow);
    return writer.written();
}

// ---- Coded chapters and old compressed files ------------------------------------------

// A container file whose one chapter "Coded" stores the given bytes under
// the format word and states datlen data bytes.
std::string coded_file(int32_t format, const std::string& stored, int64_t datlen)
{
    const std::string header = "#UGC:1 PART 1885 1269 0 0 0 0\n";
    const std::string name_line = "#Coded\n";
    const int32_t lines = 4;
    const int64_t offset = static_cast<int64_t>(BANNER.size() + toc_table(2, lines, 80, {}).size());
    char entry[128];
    std::snprintf(entry, sizeof entry, "Coded %llx %llx %llx 1885 %x 99 0 0", static_cast<unsigned long long>(offset),
                  static_cast<unsigned long long>(name_line.size() + stored.size()),
                  static_cast<unsigned long long>(datlen), format);
    return header + BANNER + toc_table(2, lines, 80, {entry}) + name_line + stored + "#END_OF_UGC\n";
}

// Reads the chapter in pieces of 64 KiB: the bytes handed out, or -1 when
// the read ended in a failure.
int64_t read_coded(Container& c)
{
    if (read_toc_from_file_low(c.file) != 0)
        return -2;
    constexpr int32_t PIECE = 1 << 16;
    std::string piece(PIECE, '\0');
    int64_t total = 0;
    int32_t phase = UGC_PORTION_BEGIN;
    int32_t got = 0;
    while ((got = ugc_read_binary_tag_low(c.file, u"Coded", piece.data(), PIECE, phase, nullptr)) > 0) {
        total += got;
        phase = UGC_PORTION_CONTINUE;
    }
    (void)ugc_read_binary_tag_low(c.file, u"Coded", piece.data(), PIECE, UGC_PORTION_FINISH, nullptr);
    return got < 0 ? -1 : total;
}

// Opens a file whose whole content is an old compressed stream: 1 when it
// opened, 0 when it was refused.
int64_t open_old(const std::string& path)
{
    dka* object = dka_new_file_from_path(path.c_str());
    ugc_file* file = ugc_low_open_input(object, nullptr, 1, nullptr, nullptr, nullptr, nullptr, 1, nullptr);
    (void)dka_free_qor_file(&object);
    if (!file)
        return 0;
    (void)ugc_close_input(file);
    return 1;
}

// A codec for the bound compressor's name that fills what it is given.
int32_t filling_codec(const unsigned char*, int32_t, unsigned char* out, int64_t capacity, int64_t* out_count)
{
    std::fill(out, out + capacity, 'z');
    *out_count = capacity;
    return 0;
}

void bind_filling_codec()
{
    if (!qor_is_bound("qor_zlib_uncompress"))
        (void)qor_bind("qor_zlib_uncompress", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(filling_codec)));
}

// ---- The table -----------------------------------------------------------------------

struct Case {
    std::string name;
    // The data length the chapter states (a file: its size), or what the
    // chapter stores where it states more than its bytes can give.
    int64_t declared;
    int64_t outcome; // what the read answers
    std::function<void()> prepare;
    std::function<int64_t()> read;
};

std::string run_of(char value, size_t length)
{
    return std::string(length, value);
}

TEST(UgcMemoryBounds, SmallChaptersAndFilesTakeMemoryByTheirDataLength)
{
    // Streams of a run of zeros and of one letter: a few kilobytes each
    // that expand to tens of megabytes.
    const std::string zeros = ugc_test::lzw_stream(run_of('\0', 48 << 20));
    const std::string letters = ugc_test::lzw_stream(run_of('a', 40 << 20));
    const std::string words = [] {
        std::string text;
        for (int i = 0; text.size() < 3000; ++i)
            text += "word " + std::to_string(i % 50) + "\n";
        return text;
    }();
    ASSERT_LT(zeros.size(), 20000u);
    ASSERT_LT(letters.size(), 20000u);

    const int32_t lzw = UGC_FMT_LZW | UGC_FMT_RAW;
    const int32_t bound = UGC_FMT_BOUND | UGC_FMT_RAW;
    auto structure_case = [](const std::string& name, Form form, const Bytes& bytes, int64_t outcome) {
        return Case{name, static_cast<int64_t>(bytes.size()), outcome, [] {}, [form, bytes] { return read_holder(form, bytes); }};
    };
    auto coded_case = [](const std::string& name, int32_t format, const std::string& stored, int64_t datlen,
                         int64_t declared, int64_t outcome, std::function<void()> prepare = [] {}) {
        auto file = std::make_shared<std::unique_ptr<Container>>();
        const std::string bytes = coded_file(format, stored, datlen);
        return Case{name, declared, outcome,
                    [file, bytes, prepare] {
                        prepare();
                        *file = std::make_unique<Container>(bytes);
                    },
                    [file] { return read_coded(**file); }};
    };
    auto old_case = [](const std::string& name, const std::string& content, int64_t outcome) {
        auto dir = std::make_shared<ScratchDir>();
        const std::string path = *dir / "old.prt";
        return Case{name, static_cast<int64_t>(content.size()), outcome,
                    [dir, path, content] { ASSERT_TRUE(write_file(path, content)); },
                    [dir, path] { return open_old(path); }};
    };
    auto legit_old = [&] {
        // An old file whose stream holds a whole small part.
        std::string part = "#UGC:1 PART 1200 1269 0 0 0 0\n" + BANNER + "@Toc \n";
        for (int i = 0; i < 128; i++)
            part += "2 1 " + std::string(80, '#') + "\n";
        return ugc_test::lzw_stream(part + words);
    };
    std::string counted_values = "0 Holder ->\n1 counted[5000]\n2 counted[0] ";
    for (int i = 0; i < 5000; ++i)
        counted_values += std::to_string(i % 7) + (i + 1 < 5000 ? "," : "\n");

    const Case cases[] = {
        // Structure chapters declaring 16 million values (4 million
        // structures) and giving one: the array holds what arrived.
        structure_case("plain growable", Form::Plain, text_bytes("0 Holder ->\n1 grow[16000000]\n2 grow[0] 5\n"), 1),
        structure_case("plain segmented", Form::Plain, text_bytes("0 Holder ->\n1 seg[16000000]\n2 seg[0] 5\n"), 1),
        structure_case("plain counted", Form::Plain, text_bytes("0 Holder ->\n1 counted[16000000]\n2 counted[0] 5\n"), 1),
        structure_case("plain structures", Form::Plain,
                       text_bytes("0 Holder ->\n1 leaves[4000000]\n2 leaves[0] \n3 id 1\n"), 1),
        structure_case("compact growable", Form::Compact,
                       text_bytes("@Holder 1 0\n0 1 ->\n@grow 2 1\n1 2[16000000]\n$5\n"), 1),
        // The typed form's values end at the chapter's end: the read fails.
        structure_case("typed growable", Form::Typed, typed_declaring("grow", 16000000), -UGC_E_CORRUPT),
        structure_case("typed segmented", Form::Typed, typed_declaring("seg", 16000000), -UGC_E_CORRUPT),
        structure_case("typed counted", Form::Typed, typed_declaring("counted", 16000000), -UGC_E_CORRUPT),
        structure_case("typed structures", Form::Typed, typed_declaring("leaves", 4000000), 1),
        // Chapters that give every element: a repeat run gives its whole
        // run, and the memory is the data's.
        structure_case("typed run", Form::Typed, typed_run(30000), 30000),
        structure_case("plain values", Form::Plain, text_bytes(counted_values), 5000),

        // Compressed chapters stating 4 KiB whose streams expand far past
        // it: refused once past it.
        coded_case("compressed zeros", lzw, zeros, 4096, 4096, -1),
        coded_case("compressed letters", lzw, letters, 4096, 4096, -1),
        coded_case("compressed words", lzw, ugc_test::lzw_stream(words), static_cast<int64_t>(words.size()),
                   static_cast<int64_t>(words.size()), static_cast<int64_t>(words.size())),
        // A chapter of the bound compressor stating 64 MiB from 16 bytes,
        // more than they can give: refused before its room is allocated,
        // bound or not.
        coded_case("bound compressor, 16 bytes", bound, std::string(16, 'x'), 64 << 20, 16, -1),
        coded_case("bound compressor bound, 16 bytes", bound, std::string(16, 'x'), 64 << 20, 16, -1,
                   bind_filling_codec),

        // Old whole-file compressed files: refused past a multiple of
        // their size, before the copy is written out.
        old_case("old file of zeros", zeros, 0),
        old_case("old file of letters", letters, 0),
        old_case("old file of a part", legit_old(), 1),
    };
    for (const Case& c : cases) {
        const MeasuredRun run = measure_memory(c.prepare, c.read);
        ASSERT_TRUE(run.ran) << c.name << "\n" << run.log;
        EXPECT_EQ(run.result, c.outcome) << c.name;
        if (run.peak < 0)
            continue; // the plain heap keeps no statistics
        EXPECT_LE(run.peak, FIXED_ALLOWANCE + DATA_FACTOR * c.declared)
            << c.name << ": took " << run.peak << " for " << c.declared << " declared bytes";
    }
}

} // namespace ugc_memory_bounds
