// The open container file's record: allocation defaults, release, the
// open-file list, the open forms and the chapter-file decision.
#include "coretools/ugc/ugc_file.h"

#include "coretools/files/dka.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_filenames.h"
#include "tests/coretools/ugc/ugc_test_support.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks a new record's defaults, then that a released one is refused by the calls that follow.
// Those calls can still look at the record because ugc_free marks it released without giving back
// its memory.
TEST(UgcFile, AllocationDefaultsAndRelease)
{
    int32_t error = 0;
    ugc_file* file = ugc_file_alloc(nullptr, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->mark, UGC_FILE_MARK);
    EXPECT_EQ(file->level, -1);
    EXPECT_EQ(file->state, UGC_S_ALLOCATED);
    EXPECT_EQ(file->remaining, -1);
    EXPECT_EQ(file->stored_length, -1);
    EXPECT_EQ(file->obj_type, -1);
    EXPECT_EQ(file->chapter_file, -1);
    EXPECT_EQ(std::u16string(file->model_name), u"NULL");
    EXPECT_EQ(file->buffer_size, 0x20000);
    // The capacity is 0x400 bytes more than the buffer size.
    EXPECT_EQ(file->buffer_capacity, 0x20400);
    EXPECT_EQ(file->cursor, file->buffer);
    EXPECT_EQ(ugc_file_arr_count(), 1);

    // Success is 1 here, while ugc_dispose reports success as 0 in the tests below.
    EXPECT_EQ(ugc_free(file), 1);
    EXPECT_EQ(ugc_file_arr_count(), 0);
    EXPECT_EQ(ugc_free(file), UGC_INVALID) << "a second release";
    EXPECT_EQ(ugc_set_open_mode(file, UGC_FORM_READ), 0);
    EXPECT_EQ(ugc_file_dka(file), nullptr);
    // Refused as well, so it frees nothing and the two freemem calls below do not free the memory
    // twice.
    EXPECT_EQ(ugc_dispose(&file, 1), UGC_INVALID);
    // A released record's memory stays with its owner.
    freemem(file->buffer);
    // The record goes last, since the buffer's address is read from it.
    freemem(file);
}

// Covers the list's growth, the reuse of a freed slot and the removal of a file that is not
// listed. The first 128 files fit without a note; the 129th brings the note and takes the slots
// from 128 to 136, a step of 8.
TEST(UgcFile, ListGrowsPastManyPendingFilesWithANote)
{
    std::vector<ugc_file*> files;
    std::string notes = ugc_test_notes([&] {
        for (int i = 0; i < 128; i++)
            files.push_back(ugc_file_alloc(nullptr, nullptr));
    });
    EXPECT_EQ(notes.find("pending retrievals"), std::string::npos);
    EXPECT_EQ(ugc_file_arr_slots(), 128);
    notes = ugc_test_notes([&] { files.push_back(ugc_file_alloc(nullptr, nullptr)); });
    EXPECT_NE(notes.find("ugc_file_arr_add:  that's a lot of pending retrievals"), std::string::npos) << notes;
    ASSERT_NE(files.back(), nullptr);
    EXPECT_EQ(ugc_file_arr_count(), 129);
    EXPECT_EQ(ugc_file_arr_slots(), 136);

    // A freed slot is taken again before the list grows.
    ugc_file* third = files[2];
    ASSERT_EQ(ugc_dispose(&files[2], 1), 0);
    // Index 2 was just emptied, so the new file must land there and not at the end.
    ugc_file* again = ugc_file_alloc(nullptr, nullptr);
    EXPECT_EQ(ugc_file_arr_at(2), again);
    (void)third;
    // Put back in the vector so that the loop below disposes of it with the others and the count
    // returns to 0.
    files[2] = again;
    for (ugc_file*& file : files)
        EXPECT_EQ(ugc_dispose(&file, 1), 0);
    EXPECT_EQ(ugc_file_arr_count(), 0);

    // A file taken off the list by hand can still be disposed of: the second removal returns 0
    // with a note, yet ugc_dispose succeeds.
    ugc_file* stray = ugc_file_alloc(nullptr, nullptr);
    ASSERT_EQ(ugc_file_arr_remove(stray), 1);
    notes = ugc_test_notes([&] { EXPECT_EQ(ugc_file_arr_remove(stray), 0); });
    EXPECT_NE(notes.find("ugc_file_arr_remove:  not found"), std::string::npos) << notes;
    EXPECT_EQ(ugc_dispose(&stray, 1), 0);
}

// One record goes through the steps in order, and each step depends on the mode left by the one
// before. An unknown form leaves the mode empty, a second ordinary form is refused and keeps "rb",
// and only the reopen form replaces a mode already set, even when repeated.
TEST(UgcFile, OpenFormsSetTheModeOnce)
{
    struct Step {
        int32_t form;
        int32_t result;
        const char* mode;
        // Null means that the step must produce no notes at all.
        const char* note;
    };
    const Step steps[] = {
        {9, 0, "", "invalid input"},
        {UGC_FORM_READ, 1, "rb", nullptr},
        {UGC_FORM_EDIT, 0, "rb", "form already set"},
        {UGC_FORM_REOPEN_EDIT, 1, "rb+", nullptr},
        {UGC_FORM_REOPEN_EDIT, 1, "rb+", nullptr},
    };
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    for (const Step& step : steps) {
        int32_t result = -1;
        std::string notes = ugc_test_notes([&] { result = ugc_set_open_mode(file, step.form); });
        EXPECT_EQ(result, step.result) << step.form;
        EXPECT_STREQ(file->mode, step.mode) << step.form;
        if (step.note)
            EXPECT_NE(notes.find(step.note), std::string::npos) << step.form << notes;
        else
            EXPECT_EQ(notes, "") << step.form;
    }
    // Each form gets a fresh record, because a mode that is already set would refuse it. The write
    // form tried afterwards must fail and leave the mode as it was.
    const std::pair<int32_t, const char*> first_forms[] = {{2, "wb"}, {3, "wb+"}, {7, "rb+"}, {17, "rb"}, {35, "rb+"}};
    for (const auto& [form, mode] : first_forms) {
        ugc_file* fresh = ugc_file_alloc(nullptr, nullptr);
        EXPECT_EQ(ugc_set_open_mode(fresh, form), 1);
        EXPECT_STREQ(fresh->mode, mode) << form;
        EXPECT_EQ(ugc_set_open_mode(fresh, UGC_FORM_WRITE), 0) << form;
        EXPECT_STREQ(fresh->mode, mode) << form;
        EXPECT_EQ(ugc_dispose(&fresh, 1), 0);
    }
    EXPECT_EQ(ugc_dispose(&file, 1), 0);
}

// Tries each mode word on two files, then shows that a record keeps its first answer. The word and
// the container mode are shared by the whole process, so both are set again at the end.
TEST(UgcFile, ChapterFileDecisionFollowsTheModeWord)
{
    ScratchDir scratch;
    // Both paths end in part.prt and differ only in the directory, so a difference in the answers
    // comes from "testfiles".
    std::string in_testfiles = scratch / "testfiles/part.prt";
    std::string elsewhere = scratch / "models/part.prt";
    dka* testfile = dka_new_file_from_path(in_testfiles.c_str());
    dka* other = dka_new_file_from_path(elsewhere.c_str());
    ASSERT_NE(testfile, nullptr);
    ASSERT_NE(other, nullptr);

    // Chapter mode off: every file is flat whatever the word.
    for (int32_t word : {0, 1, 5, 6})
        EXPECT_EQ((ugc_chapter_mode_word_exchange(word), ugc_is_chapter_file(nullptr, testfile, 0)), 0) << word;

    (void)qor_container_mode_exchange(1);
    struct Case {
        int32_t word;
        int32_t testfiles;
        int32_t other;
    };
    // 0 and 1 answer themselves; 3, 4 and 5 ask the location, which keeps
    // local files flat and takes no tag hints; any other word is the
    // "testfiles" rule.
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 1, 0}, {42, 1, 0}};
    // A null record is passed, so no answer can be carried over from one word to the next.
    for (const Case& c : cases) {
        (void)ugc_chapter_mode_word_exchange(c.word);
        EXPECT_EQ(ugc_is_chapter_file(nullptr, testfile, 0), c.testfiles) << c.word;
        EXPECT_EQ(ugc_is_chapter_file(nullptr, other, 0), c.other) << c.word;
    }

    // The answer is kept with the record.
    (void)ugc_chapter_mode_word_exchange(6);
    ugc_file* file = ugc_file_alloc(nullptr, nullptr);
    EXPECT_EQ(ugc_is_chapter_file(file, testfile, 0), 1);
    (void)ugc_chapter_mode_word_exchange(5);
    // Without a kept answer, word 5 would give 0 for this path, as in the table above. The 1
    // decided under word 6 stays.
    EXPECT_EQ(ugc_is_chapter_file(file, testfile, 0), 1);
    EXPECT_EQ(ugc_dispose(&file, 1), 0);
    (void)ugc_chapter_mode_word_exchange(5);
    (void)qor_container_mode_exchange(0);
    dka_free_qor_file(&testfile);
    dka_free_qor_file(&other);
}

} // namespace
