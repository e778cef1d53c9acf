// Structure chapters: round trips of a dictionary with every kind of member
// through the typed binary, plain and compact forms, readers with fewer or
// more members, the value lines with runs and wraps, number formats, NULL
// values, the refusals (unknown put type, over-long and miscounted array
// values, the memory-mapped form, the XML form) and the value hook.
#include "coretools/ugc/ugc_text.h"

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_guard.h"
#include "tests/coretools/ugc/ugc_test_dict.h"
#include "tests/coretools/ugc/ugc_test_io.h"
#include "tests/support/runtime_streams.h"

#include <gtest/gtest.h>

namespace {

using ugc_test::Everything;
using ugc_test::member;
using ugc_test::structure;

// Binary is selected through cursor_mode and the two text forms through text_form, so a test that
// loops over these values must go through set_form rather than set one field.
enum class Form { Binary, Plain, Compact };

// Called before begin_write or begin_read throughout these tests. Binary also leaves text_form at
// plain, so no compact setting from an earlier call survives in the same TestIo.
void set_form(TestIo& t, Form form)
{
    t->cursor_mode = form == Form::Binary;
    t->text_form = form == Form::Compact ? UGC_TEXT_FORM_COMPACT : UGC_TEXT_FORM_PLAIN;
}

// Writes the same structure the given number of times back to back into one stream. A write that
// fails is recorded but does not stop the loop, so the returned bytes may then be short.
Bytes write_form(Form form, const ugc_dd_entry* dictionary, void* structure, int32_t times = 1)
{
    TestIo t;
    set_form(t, form);
    t.begin_write();
    for (int32_t k = 0; k < times; ++k)
        EXPECT_EQ(ugc_writestruct(t.get(), 0, dictionary, structure, nullptr), 0);
    return t.written();
}

// With reuse the bytes argument is ignored: the caller has already set the form and begun the
// read, and each call goes on where the last one stopped. The reader gets the address of a null
// pointer and leaves the structure there, which the caller releases with free_everything.
Everything* read_form(Form form, const ugc_dd_entry* dictionary, const Bytes& bytes, int32_t* rc, TestIo* reuse = nullptr)
{
    TestIo local;
    TestIo& t = reuse ? *reuse : local;
    if (!reuse) {
        set_form(t, form);
        t.begin_read(bytes);
    }
    Everything* back = nullptr;
    *rc = ugc_readstruct(t.get(), 0, dictionary, &back, form != Form::Binary);
    return back;
}

// Two copies lie in one stream and are read one after the other. The second pass fails if the
// first read took too few or too many bytes, which a single copy would not show.
TEST(UgcStructForms, EveryKindOfMemberReadsBackEqual)
{
    ugc_dd_entry* dictionary = ugc_test::everything_dictionary();
    Everything* e = ugc_test::make_everything();
    for (Form form : {Form::Binary, Form::Plain, Form::Compact}) {
        const Bytes bytes = write_form(form, dictionary, e, 2);
        TestIo t;
        set_form(t, form);
        t.begin_read(bytes);
        for (int pass = 0; pass < 2; ++pass) {
            int32_t rc = -1;
            Everything* back = read_form(form, dictionary, bytes, &rc, &t);
            EXPECT_EQ(rc, 0) << static_cast<int>(form);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(ugc_test::compare_everything(*e, *back), "") << static_cast<int>(form) << " pass " << pass;
            ugc_test::free_everything(back);
        }
    }
    ugc_test::free_everything(e);
}

TEST(UgcStructForms, ReadersWithFewerOrMoreMembersReadBothWays)
{
    Everything* e = ugc_test::make_everything();
    // Differs from the dictionary default of 77, so that a 77 read back further down can come from
    // the default alone and not from the source structure.
    e->defaulted = 1234;
    for (Form form : {Form::Binary, Form::Plain, Form::Compact}) {
        // Written with every member, read by a dictionary that lacks the last.
        const Bytes full = write_form(form, ugc_test::everything_dictionary(), e);
        int32_t rc = -1;
        // The shortened dictionary meets a member in the data that it does not know; the read must
        // step over it and still return 0.
        Everything* back = read_form(form, ugc_test::everything_dictionary(ugc_test::EVERYTHING_MEMBERS - 1), full, &rc);
        EXPECT_EQ(rc, 0);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(ugc_test::compare_everything(*e, *back, false), "") << static_cast<int>(form);
        ugc_test::free_everything(back);
        // Written without it, read by the full dictionary: its default.
        const Bytes fewer = write_form(form, ugc_test::everything_dictionary(ugc_test::EVERYTHING_MEMBERS - 1), e);
        back = read_form(form, ugc_test::everything_dictionary(), fewer, &rc);
        EXPECT_EQ(rc, 0);
        ASSERT_NE(back, nullptr);
        // The last argument leaves the member defaulted out of the comparison, since here it
        // differs on purpose: 1234 in e, 77 in back.
        EXPECT_EQ(ugc_test::compare_everything(*e, *back, false), "") << static_cast<int>(form);
        EXPECT_EQ(back->defaulted, 77);
        ugc_test::free_everything(back);
    }
    ugc_test::free_everything(e);
}

// Arrays far larger than the storage a read starts them with, with runs of
// equal values across the points where it grows, read back whole in every
// form.
TEST(UgcStructForms, LargeArraysReadBackWhole)
{
    ugc_dd_entry* dictionary = ugc_test::everything_dictionary();
    Everything* e = ugc_test::make_everything();
    // The structure owns this array, so the fixture's small one is released before the pointer is
    // replaced; free_everything later releases the new one.
    xar_free(&e->grow);
    e->grow = static_cast<double*>(xar_alloc(5000, sizeof(double), 4));
    // Runs and changing values alternate in blocks of 700: elements 0 to 699, 2100 to 2799 and
    // 4200 to 4899 are 0.5, the others are a quarter of their index. Element 700, for example, is
    // 175.
    for (int32_t k = 0; k < 5000; ++k)
        e->grow[k] = (k / 700) % 3 == 0 ? 0.5 : k * 0.25;
    // Appended one at a time, without clearing seg first. One run of 9000 sevens comes first, then
    // values that change at each step, starting with 9000 % 11 = 2.
    for (int32_t k = 0; k < 12000; ++k) {
        const int32_t value = k < 9000 ? 7 : k % 11;
        har_append(&e->seg, 1, &value);
    }
    // This array comes from getmem and has no count of its own, so the count member must be
    // changed together with it; otherwise the writer would go by the old length.
    freemem(e->counted);
    e->count = 6000;
    e->counted = static_cast<int32_t*>(getmem(sizeof(int32_t) * 6000));
    // In each thousand the first 600 elements are -1 and the other 400 hold their own index, so
    // runs and single values follow each other six times.
    for (int32_t k = 0; k < 6000; ++k)
        e->counted[k] = k % 1000 < 600 ? -1 : k;
    // Covers growth for elements that are structures, where each has members of its own to be
    // read, and not just single numbers.
    xar_free(&e->leaves);
    e->leaves = static_cast<ugc_test::Leaf*>(xar_alloc(1500, sizeof(ugc_test::Leaf), 4));
    for (int32_t k = 0; k < 1500; ++k)
        e->leaves[k] = ugc_test::Leaf{k, k * 0.5};
    for (Form form : {Form::Binary, Form::Plain, Form::Compact}) {
        const Bytes bytes = write_form(form, dictionary, e);
        int32_t rc = -1;
        Everything* back = read_form(form, dictionary, bytes, &rc);
        EXPECT_EQ(rc, 0) << static_cast<int>(form);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(ugc_test::compare_everything(*e, *back), "") << static_cast<int>(form);
        ugc_test::free_everything(back);
    }
    ugc_test::free_everything(e);
}

// An array whose chapter gives fewer elements than it declares holds the
// elements that arrived, and its length field says how many.
TEST(UgcStructForms, AShortArrayHoldsTheElementsThatArrived)
{
    ugc_dd_entry* dictionary = ugc_test::everything_dictionary();
    // The text is a plain form chapter written by hand; grow and count are the lengths expected
    // after the read. A member that the text does not mention is expected to stay at 0.
    struct Case {
        const char* text;
        int64_t grow;
        int32_t count;
    };
    // The declared size is not trusted for the result: 5000000 declared with the run 2*1.5 gives
    // two elements, and 9000000 declared with 4,5 gives a count of 2. The last case declares just
    // what arrives, as a comparison.
    const Case cases[] = {
        {"0 Everything ->\n1 grow[5]\n2 grow[0] 1.5,2.5,3.5\n", 3, 0},
        {"0 Everything ->\n1 grow[5000000]\n2 grow[0] 2*1.5\n", 2, 0},
        {"0 Everything ->\n1 counted[9000000]\n2 counted[0] 4,5\n", 0, 2},
        {"0 Everything ->\n1 counted[2]\n2 counted[0] 4,5\n", 0, 2},
    };
    for (const Case& c : cases) {
        int32_t rc = -1;
        Everything* back = read_form(Form::Plain, dictionary, Bytes(c.text, c.text + std::strlen(c.text)), &rc);
        EXPECT_EQ(rc, 0) << c.text;
        ASSERT_NE(back, nullptr) << c.text;
        EXPECT_EQ(xar_count(&back->grow), c.grow) << c.text;
        EXPECT_EQ(back->count, c.count) << c.text;
        if (c.count > 0) {
            ASSERT_NE(back->counted, nullptr);
            // Both texts for counted end in 5, so element count - 1, here element 1, shows that
            // the last value to arrive was stored.
            EXPECT_EQ(back->counted[c.count - 1], 5) << c.text;
        }
        ugc_test::free_everything(back);
    }
}

// Small enough to check its text line by line: values holds a run, real and big lie at the ends of
// the number format, text and next are pointers that may be NULL, and many is long enough to wrap.
struct Numbers {
    int32_t values[4];
    double real;
    double big;
    char* text;
    Numbers* next;
    int32_t many[40];
};
// The counts 4 and 40 must agree with the arrays in Numbers. The put type test takes entry 1 as
// real, so the order matters too. The entry for next lists no members, as it stays NULL in these
// tests.
ugc_dd_entry s_numbers_members[] = {
    member("values", UGC_TYPE_INT | UGC_DD_FIXED, offsetof(Numbers, values), "0", 4),
    member("real", UGC_TYPE_DOUBLE, offsetof(Numbers, real)),
    member("big", UGC_TYPE_DOUBLE, offsetof(Numbers, big)),
    member("text", UGC_TYPE_STRING | UGC_DD_POINTER, offsetof(Numbers, text), "NULL"),
    structure("next", UGC_TYPE_STRUCT | UGC_DD_POINTER, offsetof(Numbers, next), sizeof(Numbers), nullptr, 0),
    member("many", UGC_TYPE_INT | UGC_DD_FIXED, offsetof(Numbers, many), "0", 40),
};
// The final 6 is the number of entries in s_numbers_members and has to change with that table.
ugc_dd_entry s_numbers = structure("Numbers", UGC_TYPE_STRUCT, 0, sizeof(Numbers), s_numbers_members, 6);

// Writes one Numbers structure and returns the text. A nonzero hex makes the doubles come out as
// hexadecimal digits instead of decimal numbers.
std::string write_text(Form form, void* structure, int32_t hex = 0)
{
    TestIo t;
    set_form(t, form);
    t->hex_doubles = hex;
    t.begin_write();
    EXPECT_EQ(ugc_writestruct(t.get(), 0, &s_numbers, structure, nullptr), 0);
    return t.text();
}

TEST(UgcStructForms, PlainLinesWithRunsWrapsAndNumbers)
{
    Numbers n{};
    const int32_t values[4] = {5, 5, 5, 7};
    std::memcpy(n.values, values, sizeof values);
    // Too small for the plain form: it is written as 0. and so reads back as exactly 0.0, while
    // 1e31 survives the round trip in exponent form.
    n.real = 1e-31;
    n.big = 1e31;
    for (int32_t k = 0; k < 40; ++k)
        n.many[k] = 1000000 + k;
    const std::string text = write_text(Form::Plain, &n);
    EXPECT_NE(text.find("0 Numbers \n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 values[4]\n2 values[0] 3*5,7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 real 0.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 big 1.000000e+31\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 text NULL\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 next NULL\n"), std::string::npos) << text;
    // The many values wrap once a line has reached 78 characters.
    const size_t first = text.find("2 many[0] ");
    ASSERT_NE(first, std::string::npos);
    const size_t end = text.find('\n', first);
    // The heading takes 10 characters and each value 8 with its comma. Eight values give 74, still
    // below 78, and the ninth gives 82, where the line ends; the upper bound leaves room for one
    // value past the limit.
    EXPECT_GE(end - first, 78u);
    EXPECT_LT(end - first, 78u + 9);
    // The break comes after a comma, and the next line repeats the leading 2, so the reader can
    // tell that the value list goes on.
    EXPECT_EQ(text[end - 1], ',');
    EXPECT_EQ(text.compare(end + 1, 2, "2 "), 0);

    const std::string compact = write_text(Form::Compact, &n);
    EXPECT_NE(compact.find("@values 2 1\n"), std::string::npos) << compact;
    EXPECT_NE(compact.find("$3*5,7\n"), std::string::npos) << compact;

    for (Form form : {Form::Plain, Form::Compact}) {
        TestIo t;
        set_form(t, form);
        const std::string written = form == Form::Plain ? text : compact;
        t.begin_read(written);
        Numbers back{};
        // A pointer that is not NULL, so that finding NULL afterwards proves the reader stored it
        // and did not just leave the member alone.
        back.text = reinterpret_cast<char*>(&back);
        // Here the address of the structure itself is passed, not of a pointer as in read_form,
        // because s_numbers describes a plain structure that is filled in place.
        ASSERT_EQ(ugc_readstruct(t.get(), 0, &s_numbers, &back, 1), 0);
        EXPECT_EQ(std::memcmp(back.values, n.values, sizeof n.values), 0);
        EXPECT_EQ(back.real, 0.0);
        EXPECT_EQ(back.big, 1e31);
        EXPECT_EQ(back.text, nullptr);
        EXPECT_EQ(back.next, nullptr);
        EXPECT_EQ(std::memcmp(back.many, n.many, sizeof n.many), 0);
    }
}

TEST(UgcStructForms, HexadecimalDoubles)
{
    // The text is the 16 digits of the double's bits, highest first, without the trailing zeros:
    // 1.0 is 3FF0000000000000 and becomes 3FF. A final R repeats the digit before it to the full
    // width, so 3FD5R stands for 3FD5555555555555.
    struct Case {
        double value;
        const char* text;
        // The bits expected after parsing, kept apart from value because two cases lose something:
        // 1e-31 becomes 0, and 3FEFFFFFFFFFFFFF, just below 1.0, is rounded up to 3FF.
        uint64_t reads;
    };
    // Only a final run of F digits rounds (up by one unit); a last digit
    // other than its run is kept.
    const Case cases[] = {
        {1.0, "3FF", 0x3FF0000000000000ull},
        {1e-31, "0", 0},
        {0.5, "3FE", 0x3FE0000000000000ull},
        {-2.0, "C", 0xC000000000000000ull},
        {0.1, "3FB999999999999A", 0x3FB999999999999Aull},
        {1.0 / 3.0, "3FD5R", 0x3FD5555555555555ull},
        {1.5 + 0x1p-40, "3FF8000000001", 0x3FF8000000001000ull},
        {1.0 + 10 * 0x1p-52, "3FF000000000000A", 0x3FF000000000000Aull},
        {1.0 - 0x1p-53, "3FF", 0x3FF0000000000000ull},
    };
    for (const Case& c : cases) {
        char out[20];
        EXPECT_STREQ(ugc_format_hex_double(c.value, out), c.text) << c.value;
        double back = -1;
        ASSERT_EQ(ugc_parse_hex_double(out, &back), 1);
        uint64_t bits;
        // Comparing the bits shows a difference in the last digit, and in the sign of a zero, that
        // comparing or printing doubles could hide.
        std::memcpy(&bits, &back, 8);
        EXPECT_EQ(bits, c.reads) << c.text;
    }
    double d;
    EXPECT_EQ(ugc_parse_hex_double("1.5", &d), 0);
    float f = 0;
    char out[12];
    ASSERT_EQ(ugc_parse_hex_float(ugc_format_hex_float(2.5f, out), &f), 1);
    EXPECT_EQ(f, 2.5f);

    Numbers n{};
    n.real = 1.0;
    const std::string text = write_text(Form::Plain, &n, 1);
    EXPECT_NE(text.find("1 real 3FF\n"), std::string::npos) << text;
    TestIo t;
    // The reader is given the same switch as the writer, so that 3FF is taken as the digits of
    // 1.0.
    t->hex_doubles = 1;
    t.begin_read(text);
    Numbers back{};
    ASSERT_EQ(ugc_readstruct(t.get(), 0, &s_numbers, &back, 1), 0);
    EXPECT_EQ(back.real, 1.0);
}

TEST(UgcStructForms, NullAndOverlongAndMiscountedValues)
{
    set_run_mode(3);
    setenv("UGC_DEBUG", "1", 1);
    // The reset follows each change of UGC_DEBUG, here and at the end of the test, so that the
    // trace does not go on with the earlier setting.
    ugc_debug_trace_reset();
    const std::string value260(260, '7');
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"0 Numbers \n1 values[4]\n2 values[0] " + value260 + ",1,2,3\n",
         " ugc file line 3 :str value is more then STR_LEN char"},
        {"0 Numbers \n1 values[4]\n2 values[0] 1,2,3\n", " array element - does not match "},
        {"0 Numbers \n1 values[4]\n2 values[0] 1,2,3,4,5\n", " array element - does not match "},
    };
    for (const Case& c : cases) {
        TestIo t;
        t.begin_read(c.text);
        Numbers back{};
        // The read still returns 0 for these texts, so the printed message is the one sign of the
        // bad value that the test can check. Too few and too many values give the same message.
        std::string out = captured_stdout([&] { EXPECT_EQ(ugc_readstruct(t.get(), 0, &s_numbers, &back, 1), 0); });
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    unsetenv("UGC_DEBUG");
    ugc_debug_trace_reset();
    set_run_mode(0);
}

TEST(UgcStructForms, RefusedFormsAndPutTypes)
{
    set_run_mode(3);
    Numbers n{};
    {
        TestIo t;
        t->text_form = UGC_TEXT_FORM_MEMMAP;
        t.begin_write();
        const std::string out = captured_stdout([&] {
            EXPECT_EQ(ugc_writestruct(t.get(), 0, &s_numbers, &n, nullptr), 26);
            // The stream was begun for writing, yet the read gives the same 26: the form is
            // refused whichever way the call goes.
            EXPECT_EQ(ugc_readstruct(t.get(), 0, &s_numbers, &n, 1), 26);
        });
        EXPECT_NE(out.find("memmap"), std::string::npos);
    }
    {
        TestIo t;
        t->text_form = UGC_TEXT_FORM_XML;
        t.begin_write();
        const std::string out = captured_stdout([&] {
            EXPECT_EQ(ugc_writestruct(t.get(), 0, &s_numbers, &n, nullptr), 4);
            EXPECT_EQ(ugc_readstruct(t.get(), 0, &s_numbers, &n, 1), 4);
        });
        EXPECT_NE(out.find("Call xml_ddt_register_entry to register table."), std::string::npos) << out;
        EXPECT_EQ(check_if_xml_ddt_entry_registered(t.get(), &s_numbers, 0, 0), 0);
        ASSERT_EQ(xml_ddt_register_entry("QorXMLInfo", &s_numbers, 1), 1);
        EXPECT_EQ(check_if_xml_ddt_entry_registered(t.get(), &s_numbers, 1, 1), 1);
        // With one table entry registered, the arguments 1 and 1 find it while 2 and 1 do not;
        // before the registration the check gave 0 as well.
        EXPECT_EQ(check_if_xml_ddt_entry_registered(t.get(), &s_numbers, 2, 1), 0);
        // Registered, the form still needs its document functions.
        EXPECT_EQ(ugc_writestruct(t.get(), 0, &s_numbers, &n, nullptr), 4);
        // The same name is registered again without a table, so that the pointer to s_numbers does
        // not stay behind under it.
        xml_ddt_register_entry("QorXMLInfo", nullptr, 0);
        EXPECT_EQ(xmldoc_move_to_next_node(nullptr), 4);
        char* value = nullptr;
        EXPECT_EQ(ugc_xmldoc_next_value(nullptr, &value, 0), 4);
        int32_t length = 0;
        EXPECT_EQ(xmldoc_get_active_arrlen_attr(nullptr, &length), 4);
    }
    TestIo t;
    t.begin_write();
    // The call returns 0 in spite of the unknown type, so the test relies on the message and on
    // nothing being pending in the stream afterwards.
    const std::string out = captured_stdout(
        [&] { EXPECT_EQ(ugc_putfield(t.get(), 1, &s_numbers_members[1], &n.real, 8, 0, nullptr, 0), 0); });
    EXPECT_NE(out.find("ugc_putfield: error- unknown 'UGC_PUT_' type"), std::string::npos) << out;
    EXPECT_EQ(ugc_io_pending(t.get()), 0);
    set_run_mode(0);
}

// Returning 1 reports a changed value. A string is changed in place at the same length, and the
// length test keeps an empty one from losing its terminator. For doubles the buffer is overwritten
// but 0 is returned, so that change must not count.
int32_t shout(void*, void* value, const char* name, int32_t type, int32_t length)
{
    if (type == UGC_TYPE_STRING && std::strcmp(name, "text") == 0 && length > 0) {
        static_cast<char*>(value)[0] = 'X';
        return 1;
    }
    if (type == UGC_TYPE_DOUBLE) {
        std::strcpy(static_cast<char*>(value), "much longer");
        return 0;
    }
    return 0;
}

// Reports a change that turns two characters into six. The hook does not look at the length it is
// given, so the buffer it receives must hold at least seven bytes.
int32_t lengthen(void*, void* value, const char*, int32_t, int32_t)
{
    std::strcpy(static_cast<char*>(value), "abcdef");
    return 1;
}

TEST(UgcStructForms, ValueHookChangesWhatIsWrittenNotTheStructure)
{
    Numbers n{};
    n.text = ugc_test::copy_text("hello");
    TestIo t;
    t->value_hook = shout;
    t.begin_write();
    ASSERT_EQ(ugc_writestruct(t.get(), 0, &s_numbers, &n, nullptr), 0);
    EXPECT_NE(t.text().find("1 text Xello\n"), std::string::npos) << t.text();
    EXPECT_STREQ(n.text, "hello");
    // The hook was also handed the doubles and wrote over their text, but returned 0 for them;
    // text is the one member it reported as changed.
    EXPECT_EQ(t->hook_modified, 1);
    char grow[8] = "ab";
    EXPECT_EQ(ugc_maybe_mod_val(t.get(), nullptr, "text", UGC_TYPE_STRING, grow, 2), 1);
    EXPECT_STREQ(grow, "Xb");
    t->value_hook = lengthen;
    // The result abcdef is longer than the length of 2 passed in, so it is turned down although
    // the hook returned 1, and grow keeps the Xb of the call before.
    EXPECT_EQ(ugc_maybe_mod_val(t.get(), nullptr, "text", UGC_TYPE_STRING, grow, 2), 0);
    EXPECT_STREQ(grow, "Xb");
    freemem(n.text);
}

} // namespace
