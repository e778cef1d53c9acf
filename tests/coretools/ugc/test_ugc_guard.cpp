// Decoding guard and diagnostics: nested guarded reads that fault, damaged
// chapters read without the guard (a fault would end the test), the
// disabled guard, the UGC_DEBUG trace and the exit report of open files.
#include "coretools/ugc/ugc_guard.h"

#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_stream.h"
#include "coretools/ugc/ugc_text.h"
#include "tests/coretools/ugc/ugc_test_dict.h"
#include "tests/coretools/ugc/ugc_test_io.h"
#include "tests/support/child_process.h"
#include "tests/support/runtime_streams.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// An address below the first page: the store faults, and the undefined
// behaviour sanitizer's null check does not stop it first.
volatile uintptr_t s_unmapped_address = 16;

void fault(void*)
{
    *reinterpret_cast<volatile int*>(s_unmapped_address) = 1;
}

struct Nested {
    int32_t inner_rc = -1;
    int32_t after_inner = 0;
    int32_t second_inner_rc = -1;
};

void outer_read(void* data)
{
    auto* n = static_cast<Nested*>(data);
    n->inner_rc = ugc_readstruct_guarded(fault, nullptr);
    n->after_inner = 1;
    // The handlers are back for the outer read: a second inner fault is
    // caught as well.
    n->second_inner_rc = ugc_readstruct_guarded(fault, nullptr);
}

TEST(UgcGuard, NestedFaultReturns26ToTheInnerCallerOnly)
{
    Nested n;
    EXPECT_EQ(ugc_readstruct_guarded(outer_read, &n), 0);
    EXPECT_EQ(n.inner_rc, 26);
    EXPECT_EQ(n.after_inner, 1);
    EXPECT_EQ(n.second_inner_rc, 26);
    EXPECT_EQ(ugc_readstruct_guarded(fault, nullptr), 26);
    EXPECT_GE(ugc_readstruct_fault_count(), 3);
}

TEST(UgcGuard, DisabledInRunModeMinus151)
{
    set_run_mode(-151);
    int ran = 0;
    EXPECT_EQ(ugc_readstruct_guarded([](void* d) { ++*static_cast<int*>(d); }, &ran), 137);
    EXPECT_EQ(ran, 0);
    set_run_mode(0);
}

// With the guard disabled a fault would end this test: every damaged
// chapter must read to 0 or a refusal by checks alone.
TEST(UgcGuard, DamagedChaptersReadWithoutFaults)
{
    set_run_mode(-151);
    ugc_dd_entry* dictionary = ugc_test::everything_dictionary();
    ugc_test::Everything* e = ugc_test::make_everything();
    Bytes chapter;
    {
        TestIo t;
        t->cursor_mode = 1;
        t.begin_write();
        ASSERT_EQ(ugc_writestruct(t.get(), 0, dictionary, e, nullptr), 0);
        chapter = t.written();
    }
    // Codes and data bytes; long numbers are left out, since a damaged
    // count of millions of elements is a valid (and slow) allocation.
    const uint8_t replacements[] = {0x00, 0x7F, 0x80, 0xE0, 0xE1, 0xE3, 0xE7, 0xF4, 0xF7, 0xFA, 0xFF};
    for (size_t at = 0; at < chapter.size(); ++at)
        for (uint8_t replacement : replacements) {
            Bytes damaged = chapter;
            if (damaged[at] == replacement)
                continue;
            damaged[at] = replacement;
            TestIo t;
            t->cursor_mode = 1;
            t.begin_read(damaged);
            ugc_test::Everything* back = nullptr;
            const int32_t rc = ugc_readstruct(t.get(), 0, dictionary, &back, 0);
            EXPECT_TRUE(rc == 0 || rc == 26 || rc == 100) << at << " " << int(replacement) << " " << rc;
            ugc_test::free_everything(back);
        }
    // Cut short at every length as well.
    for (size_t length = 0; length < chapter.size(); ++length) {
        TestIo t;
        t->cursor_mode = 1;
        t.begin_read(Bytes(chapter.begin(), chapter.begin() + static_cast<ptrdiff_t>(length)));
        ugc_test::Everything* back = nullptr;
        const int32_t rc = ugc_readstruct(t.get(), 0, dictionary, &back, 0);
        EXPECT_TRUE(rc == 0 || rc == 26 || rc == 100) << length << " " << rc;
        ugc_test::free_everything(back);
    }
    ugc_test::free_everything(e);
    set_run_mode(0);
}

TEST(UgcGuard, TraceFollowsUgcDebug)
{
    TestIo t;
    t->line_number = 12;
    t->name[0] = u'f';
    t->name[1] = u'.';
    t->name[2] = u'u';
    struct Case {
        int32_t run_mode;
        const char* setting; // null: unset
        const char* expected;
    };
    const Case cases[] = {
        {3, "false", ""},
        {3, "FaLsE", ""},
        {3, "", "UGC file f.u(12):hello world\nUGC:bare \n"},
        {3, "yes", "UGC file f.u(12):hello world\nUGC:bare \n"},
        {3, nullptr, ""},
        {0, "yes", ""},
    };
    for (const Case& c : cases) {
        set_run_mode(c.run_mode);
        if (c.setting)
            setenv("UGC_DEBUG", c.setting, 1);
        else
            unsetenv("UGC_DEBUG");
        ugc_debug_trace_reset();
        const std::string out = captured_stdout([&] {
            ugc_debug_trace(t.get(), "hello", "world");
            ugc_debug_trace(nullptr, "bare", nullptr);
        });
        EXPECT_EQ(out, c.expected) << (c.setting ? c.setting : "(unset)") << " mode " << c.run_mode;
    }
    unsetenv("UGC_DEBUG");
    ugc_debug_trace_reset();
    set_run_mode(0);
}

TEST(UgcGuard, ExitReportListsOpenFilesUnlessExitCodeIsOne)
{
    struct Case {
        int32_t status;
        const char* expected;
    };
    const Case cases[] = {
        {0, ""},
        {3, "mode rb file: model.u\nTop\n Middle\n  Bottom\n"},
    };
    for (const Case& c : cases) {
        const ForkResult r = run_in_child([&] {
            static TestIo t;
            const char16_t name[] = u"model.u";
            std::memcpy(t->name, name, sizeof name);
            ugc_io_push_name(t.get(), "Top");
            ugc_io_push_name(t.get(), "Middle");
            ugc_io_push_name(t.get(), "Bottom");
            ct_exit(c.status);
        });
        EXPECT_EQ(r.out, c.expected) << c.status;
    }
}

} // namespace
