// The debug memory tracker, switched on here as nothing in the product does:
// slot ids in block tags, reuse of released ids, slot pages, known leaks of
// a leak file, the check, the busy counter, owner names, typed data slots
// and labels. Each test runs in a process of its own, so the tracker a test
// installs on the default clump stays its own.
#include "coretools/services/ct_debugmem.h"

#include "coretools/files/dka_io.h"
#include "platform/plat_thread.h"
#include "tests/coretools/files/working_directory.h"
#include "tests/support/runtime_streams.h"
#include "tests/support/scratch_dir.h"
#include "tests/zarevud/rtlcore/memory_test_support.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

int32_t tag_of(void* block)
{
    return *reinterpret_cast<int32_t*>(static_cast<char*>(block) - 8);
}

// Tags are computed while the default clump has a tracker. The tests
// allocate in a clump of their own, which the runtime and the test
// framework never use: it gets its tracker through the attach hook at its
// first allocation, or from the test first.
memmgr_clump* tracked_clump(int32_t file_index = -2)
{
    debugmem_enable(memmgr_default_clump(), -1, nullptr);
    memmgr_clump* clump = memmgr_clump_create(0, 0);
    if (file_index != -2)
        debugmem_enable(clump, file_index, nullptr);
    return clump;
}

int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// The tracker hangs off a clump's hook cell and reads the block tags of the
// pool manager; the plain-heap manager has neither clumps nor tags.
class DebugMemory : public ::testing::Test {
protected:
    void SetUp() override { SKIP_UNLESS_POOL_MANAGER(); }
};

} // namespace

TEST_F(DebugMemory, FirstTrackedBlockGetsSlotOneAgainAfterItsFree)
{
    memmgr_clump* clump = tracked_clump();
    EXPECT_EQ(debugmem_record_of(clump), nullptr);
    void* first = memmgr_getmem(clump, 24);
    ASSERT_NE(first, nullptr);
    debugmem_record* record = debugmem_record_of(clump);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->active, 1);
    EXPECT_EQ(tag_of(first), 1);
    char name[DEBUGMEM_OWNER_NAME_MAX];
    EXPECT_STREQ(debugmem_owner_name(clump, record, 1, name), "-");
    void* second = memmgr_getmem(clump, 100);
    EXPECT_EQ(tag_of(second), 2);
    freemem(first);
    void* third = memmgr_getmem(clump, 24);
    EXPECT_EQ(tag_of(third), 1);
    // Owner "-" counts its requests from 0.
    EXPECT_EQ(debugmem_slot_access(clump, record, 1, 0)->request, 2u);
    freemem(second);
    freemem(third);
    EXPECT_EQ(debugmem_owner_name(clump, record, 5000, name), nullptr);
}

TEST_F(DebugMemory, Id16384OpensTheSecondPage)
{
    memmgr_clump* clump = tracked_clump(-1);
    debugmem_record* record = debugmem_record_of(clump);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(xar_count(&record->pages), 1);
    std::vector<void*> blocks;
    while (blocks.size() < DEBUGMEM_SLOTS_PER_PAGE - 1)
        blocks.push_back(memmgr_getmem(clump, 8));
    EXPECT_EQ(tag_of(blocks.back()), 16383);
    EXPECT_EQ(xar_count(&record->pages), 1);
    blocks.push_back(memmgr_getmem(clump, 8));
    EXPECT_EQ(tag_of(blocks.back()), 16384);
    EXPECT_EQ(xar_count(&record->pages), 2);
    for (void* block : blocks)
        freemem(block);
    EXPECT_EQ(record->free_head, 16384u); // released ids are reused newest first
}

TEST_F(DebugMemory, SlotsBeyondTheCountAreReported)
{
    memmgr_clump* clump = tracked_clump(-1);
    debugmem_record* record = debugmem_record_of(clump);
    ASSERT_NE(record, nullptr);
    const uint32_t count = record->slot_count;
    const std::string text = captured_stdout([&] {
        EXPECT_EQ(debugmem_slot_access(clump, record, count, 0), nullptr);
        EXPECT_EQ(debugmem_slot_access(clump, record, count + 5, 1), nullptr);
    });
    EXPECT_EQ(text, "debugmem_slot_access: unintentionally tried to access next slot (MEMMGR_INFO)\n"
                    "debugmem_slot_access: tried to access slot " + std::to_string(count + 5) +
                        " before adding slot " + std::to_string(count) + " (MEMMGR_INFO)\n");
}

TEST_F(DebugMemory, KnownLeaksOfTheLeakFileAreReportedByRequest)
{
    ScratchDir dir;
    WorkingDirectory back;
    ASSERT_TRUE(back.enter(dir.path()));
    const std::string thread = std::to_string(plat_current_thread_id());
    const std::string long_name(300, 'x');
    // The owner's last line is matched first; a name too long for the
    // reader leaves its line out; a malformed line is skipped.
    ASSERT_TRUE(write_file(dir / "memmgr7.dat", "- " + thread + " 5 48\n" + long_name + " " + thread +
                                                    " 0 8\nnot a line\n- " + thread + " 3 48\nother 1 0 8\n"));
    memmgr_clump* clump = tracked_clump(7);
    debugmem_record* record = debugmem_record_of(clump);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->known_leaks_loaded, 1);
    const size_t sizes[] = {16, 16, 16, 48, 16, 40};
    void* blocks[6];
    const std::string output = captured_stdout([&] {
        for (size_t i = 0; i < 6; i++)
            blocks[i] = memmgr_getmem(clump, sizes[i]);
    });
    char fourth[128];
    std::snprintf(fourth, sizeof fourth,
                  "debug_memory_not_released: 48 bytes at %lx won't get released. (owner: -) (MEMMGR_INFO)\n",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(blocks[3])));
    char sixth[256];
    std::snprintf(sixth, sizeof sixth,
                  "debugmem_check_for_known_leak: Problem reproducing results: - request id 5 size doesn't match "
                  "(MEMMGR_INFO)\n"
                  "debug_memory_not_released: 40 bytes at %lx won't get released. (owner: -) (MEMMGR_INFO)\n",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(blocks[5])));
    EXPECT_EQ(output, std::string(fourth) + sixth);
    for (void* block : blocks)
        freemem(block);
}

// Lines longer than the reader's buffer: the first part is read as the
// line, and the rest of the line is passed over, never read as lines of its
// own (a long owner name's end, or words after many blanks).
TEST(DebugMemoryLeakFile, RestOfALongLineIsNotReadAsALine)
{
    ScratchDir dir;
    const std::string path = dir / "memmgr3.dat";
    ASSERT_TRUE(write_file(path, "- 7 1 16\n" + std::string(1100, 'x') + " 7 0 8\n" + "ok 7 2 32" +
                                     std::string(1100, ' ') + "tail 7 9 9\n" + "- 7 3 48\n"));
    dka* file = dka_fopen_path(path.c_str(), "r", 0);
    ASSERT_NE(file, nullptr);
    std::string read;
    debugmem_read_leak_file(
        file,
        [](const char* owner, int32_t thread, int32_t request, int32_t size, void* data) {
            *static_cast<std::string*>(data) += std::string(owner) + " " + std::to_string(thread) + " " +
                                                std::to_string(request) + " " + std::to_string(size) + ";";
        },
        &read);
    dka_dispose(&file);
    EXPECT_EQ(read, "- 7 1 16;ok 7 2 32;- 7 3 48;");
}

TEST_F(DebugMemory, CheckCountsTrackedBlocksAndFollowsMovedOnes)
{
    memmgr_clump* clump = tracked_clump(-1);
    debugmem_record* record = debugmem_record_of(clump);
    ASSERT_NE(record, nullptr);
    void* a = memmgr_getmem(clump, 40);
    void* b = memmgr_getmem(clump, 200);
    EXPECT_EQ(captured_stdout([&] { debugmem_check(clump, record); }),
              "debugmem_check:  The chain of 2 areas checks OK.  (MEMMGR_INFO)\n"
              "debugmem_check:  Application size of tracked memory: 240  (MEMMGR_INFO)\n");
    // A block that moves keeps being tracked under a new slot, which takes
    // the old one along when it is released.
    const int32_t before = tag_of(b);
    b = relocmem(b, 5000);
    EXPECT_NE(tag_of(b), 0);
    EXPECT_NE(tag_of(b), before);
    EXPECT_EQ(debugmem_slot_access(clump, record, static_cast<uint32_t>(tag_of(b)), 0)->replaced,
              static_cast<uint32_t>(before));
    EXPECT_EQ(captured_stdout([&] { debugmem_check(clump, record); }),
              "debugmem_check:  The chain of 2 areas checks OK.  (MEMMGR_INFO)\n"
              "debugmem_check:  Application size of tracked memory: 5040  (MEMMGR_INFO)\n");
    freemem(a);
    freemem(b);
    EXPECT_EQ(captured_stdout([&] { debugmem_check(clump, record); }),
              "debugmem_check:  The chain of 0 areas checks OK.  (MEMMGR_INFO)\n"
              "debugmem_check:  Application size of tracked memory: 0  (MEMMGR_INFO)\n");
}

TEST_F(DebugMemory, TwelfthPauseIsFishy)
{
    memmgr_clump* clump = tracked_clump(-1);
    debugmem_record* record = debugmem_record_of(clump);
    ASSERT_NE(record, nullptr);
    std::string text = captured_stdout([&] {
        for (int i = 0; i < 11; i++)
            debugmem_pause(clump, record, 1);
    });
    EXPECT_EQ(text, "");
    text = captured_stdout([&] {
        debugmem_pause(clump, record, 1);
        debugmem_pause(clump, record, 1);
    });
    EXPECT_EQ(count_of(text, "debugmem_pause: fishy busy counter (MEMMGR_INFO)\n"), 2);
    // Paused, nothing is tracked.
    void* untracked = memmgr_getmem(clump, 16);
    EXPECT_EQ(tag_of(untracked), 0);
    for (int i = 0; i < 13; i++)
        debugmem_pause_context(clump, 0);
    EXPECT_EQ(record->busy, 0);
    freemem(untracked);
}

TEST_F(DebugMemory, TypedDataSlotsWithoutTrackingAndLabels)
{
    memmgr_clump* clump = memmgr_clump_create(0, 0);
    void** slot = nullptr;
    int32_t type = -1;
    dataslot_type_id(nullptr, nullptr, nullptr, &type);
    EXPECT_EQ(debugmem_record_slot(clump, type, 0, &slot), 0);
    ASSERT_EQ(debugmem_record_slot(clump, type, 1, &slot), 1);
    *slot = reinterpret_cast<void*>(uintptr_t{77});
    debugmem_record* record = debugmem_record_of(clump);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->active, 0); // installed for the data, not tracking
    void* block = memmgr_getmem(clump, 16);
    EXPECT_EQ(tag_of(block), 0);
    freemem(block);
    ASSERT_EQ(debugmem_record_slot(clump, type, 0, &slot), 1);
    EXPECT_EQ(*slot, reinterpret_cast<void*>(uintptr_t{77}));

    EXPECT_EQ(get_label_recording(), 0);
    EXPECT_EQ(context_labels(clump, "first"), nullptr);
    set_label_recording(1);
    const char* first = context_labels(clump, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(context_labels(clump, "first"), first); // each text once
    context_labels(clump, "second");
    EXPECT_EQ(captured_stdout([&] { print_context_labels(clump); }), "! second\n! first\n");
}

// A block moved while the tracker is paused leaves tracking: its old slot
// is released, not lost, and the next tracked block takes it again.
TEST_F(DebugMemory, BlockMovedWhilePausedReleasesItsSlot)
{
    memmgr_clump* clump = tracked_clump(-1);
    debugmem_record* record = debugmem_record_of(clump);
    ASSERT_NE(record, nullptr);
    void* block = memmgr_getmem(clump, 40);
    const int32_t slot = tag_of(block);
    ASSERT_NE(slot, 0);
    debugmem_pause_context(clump, 1);
    block = relocmem(block, 4000);
    debugmem_pause_context(clump, 0);
    EXPECT_EQ(tag_of(block), 0);
    EXPECT_EQ(record->free_head, static_cast<uint32_t>(slot));
    void* next = memmgr_getmem(clump, 16);
    EXPECT_EQ(tag_of(next), slot);
    freemem(block);
    freemem(next);
    EXPECT_EQ(captured_stdout([&] { debugmem_check(clump, record); }),
              "debugmem_check:  The chain of 0 areas checks OK.  (MEMMGR_INFO)\n"
              "debugmem_check:  Application size of tracked memory: 0  (MEMMGR_INFO)\n");
}
