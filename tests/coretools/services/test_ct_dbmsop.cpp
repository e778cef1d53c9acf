// Operation options blocks: the default blocks, initialisation with names
// and parents, the getters' fallback with its reports, setters and their
// refusals, walks up the parent chain and the release of owned data.
#include "coretools/services/ct_dbmsop.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/dka.h"
#include "tests/support/runtime_streams.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Widens byte by byte, which is right for ASCII text only.
std::u16string wide(const char* text)
{
    return std::u16string(text, text + std::strlen(text));
}

// Reports of dbg_info_msg (standard output, non-zero run modes) and
// dbg_err_crash (standard error, while switched on) of body.
template<typename Body>
std::string reports(Body body)
{
    // The two captures are nested so that one run of body serves both streams. The result puts
    // standard output before standard error, whatever order the messages were written in.
    std::string err;
    const std::string out = captured_stdout([&] { err = captured_stderr(body); });
    return out + err;
}

// Switches both kinds of report on for each test and off again afterwards. The settings live
// outside the fixture, so a test may change the run mode itself and still leave the normal state
// behind.
class DbmsOpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_run_mode(5);
        dbg_err_crash_enable(1);
    }
    void TearDown() override
    {
        dbg_err_crash_enable(0);
        set_run_mode(0);
    }
};

} // namespace

TEST_F(DbmsOpTest, DefaultBlocksPerActionAndInvalidActions)
{
    for (int32_t action = 0; action < DBMSOP_ACTION_COUNT; action++) {
        const DbmsOp_Info* block = dbmsop_info_get_default(action);
        EXPECT_EQ(block->action, action);
        EXPECT_EQ(block->object_type, -1);
        EXPECT_EQ(block->tag, DBMSOP_VALID_TAG);
        EXPECT_EQ(block->name[0], u'\0');
    }
    const DbmsOp_Info* retrieve = dbmsop_info_get_default(DBMSOP_ACTION_RETRIEVE);
    EXPECT_EQ(retrieve->retrieve.one, 1);
    EXPECT_EQ(retrieve->retrieve.option, -1);
    EXPECT_EQ(retrieve->retrieve.retrieve_mode, 2);
    EXPECT_EQ(retrieve->retrieve.minus_one, -1);
    EXPECT_EQ(retrieve->retrieve.appdata_id, -1);
    const DbmsOp_Info* save = dbmsop_info_get_default(DBMSOP_ACTION_SAVE);
    EXPECT_EQ(save->save.minus_one, -1);
    EXPECT_EQ(save->save.wrapper_generation, 0);
    EXPECT_EQ(dbmsop_info_get_default(DBMSOP_ACTION_COPY)->copy.minus_one, -1);
    // These numbers lie beyond the two ends of the action range. Both give the block of action 0,
    // and the report names the number that was asked for.
    for (int32_t action : {11, -1}) {
        const DbmsOp_Info* fallback = nullptr;
        const std::string text = reports([&] { fallback = dbmsop_info_get_default(action); });
        // Comparing addresses shows that the default blocks are shared objects and not copies made
        // for each call.
        EXPECT_EQ(fallback, dbmsop_info_get_default(0));
        EXPECT_NE(text.find("invalid action " + std::to_string(action)), std::string::npos) << text;
    }
}

TEST_F(DbmsOpTest, FreshRetrieveBlockReadsItsDefaults)
{
    DbmsOp_Info block;
    // The block is uninitialised memory until this call fills it, and the result is the block
    // itself. The final argument 1 takes the name as it stands; 0 would have it parsed into a full
    // name.
    EXPECT_EQ(dbmsop_info_init(&block, DBMSOP_ACTION_RETRIEVE, 2, u"model.prt", nullptr, 1), &block);
    EXPECT_EQ(std::u16string(block.name), u"model.prt");
    EXPECT_EQ(block.object_type, 2);
    EXPECT_EQ(dbmsop_info_is_valid(&block), 1);
    EXPECT_EQ(dbmsop_retr_get_retrmode(&block), 2);
    EXPECT_EQ(block.retrieve.appdata_id, -1);
    EXPECT_EQ(dbmsop_retr_can_retr_too_new(&block), 0);
    block.retrieve.too_new = DBMSOP_TOO_NEW_ALLOWED;
    EXPECT_EQ(dbmsop_retr_can_retr_too_new(&block), 1);
    // The file version is unknown until the open stores it.
    EXPECT_EQ(dbmsop_retr_get_file_version(&block), 0);
    EXPECT_EQ(dbmsop_retr_set_file_version(&block, 1460), 0);
    EXPECT_EQ(dbmsop_retr_get_file_version(&block), 1460);
    EXPECT_EQ(dbmsop_retr_get_file_version(nullptr), 0);
    // A null block reads the default without a word.
    EXPECT_EQ(reports([] { EXPECT_EQ(dbmsop_retr_get_retrmode(nullptr), 2); }), "");
    // A null block gives null back, with nothing to initialise.
    EXPECT_EQ(dbmsop_info_init(nullptr, 9, 2, u"x", nullptr, 1), nullptr);
    EXPECT_EQ(dbmsop_info_clear(&block), 0);
}

TEST_F(DbmsOpTest, GetterOfAnotherActionReportsAndReadsTheDefault)
{
    DbmsOp_Info save;
    dbmsop_info_init(&save, DBMSOP_ACTION_SAVE, 2, u"model.prt", nullptr, 1);
    save.retrieve.retrieve_mode = 77; // the save fields overlap; never read
    int32_t mode = 0;
    // The report names the getter that was called and the two action numbers that differ.
    EXPECT_EQ(reports([&] { mode = dbmsop_retr_get_retrmode(&save); }),
              "dbmsop_retr_get_retrmode:  9 != 10 (INFO MESSAGE)\n");
    // The result is the 2 of the default retrieve block, not the 77 stored in the overlapping
    // memory.
    EXPECT_EQ(mode, 2);
    // In the normal run mode the same read says nothing.
    set_run_mode(0);
    // Silence changes the report only: the getter still refuses the save block and returns the
    // default status 0.
    EXPECT_EQ(captured_stdout([&] { EXPECT_EQ(dbmsop_retr_get_status(&save), 0); }), "");
    EXPECT_EQ(dbmsop_info_clear(&save), 0);
}

TEST_F(DbmsOpTest, ClearedBlocksReadDefaultsAndReleaseWhatTheyOwn)
{
    DbmsOp_Info block;
    dbmsop_info_init(&block, DBMSOP_ACTION_RETRIEVE, 2, u"model.prt", nullptr, 1);
    EXPECT_EQ(dbmsop_retr_set_status(&block, 7), 0);
    // From here the block gets a file, a piece of memory and an array. They belong to the block
    // once stored, so the test does not release them itself and leaves that to dbmsop_info_clear.
    ASSERT_EQ(dka_alloc_qor_file(&block.retrieve.file), DKA_OK);
    block.retrieve.owned[1] = getmem(32);
    block.retrieve.arrays[0] = xar_alloc(4, 8, 4);
    // A fresh block has -1 here. Any appdata id still set when the block is cleared is reported as
    // a leftover, but the clear goes on and returns 0.
    block.retrieve.appdata_id = 12;
    EXPECT_EQ(dbmsop_retr_get_status(&block), 7);
    EXPECT_EQ(reports([&] { EXPECT_EQ(dbmsop_info_clear(&block), 0); }),
              "dbmsop_info_clear:  leftover appdata (INFO MESSAGE)\n");
    // The changed tag is what marks the block as used up: later getters and a second clear see it
    // and do not touch the fields again.
    EXPECT_EQ(block.tag, DBMSOP_CLEARED_TAG);
    EXPECT_EQ(block.retrieve.file, nullptr);
    EXPECT_EQ(block.retrieve.owned[1], nullptr);
    EXPECT_EQ(block.retrieve.arrays[0], nullptr);
    int32_t status = -1;
    const std::string text = reports([&] { status = dbmsop_retr_get_status(&block); });
    // The stored status was 7, so 0 shows that a cleared block is no longer read and the default
    // takes its place.
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find("dbmsop_retr_get_status : ***\n\tinvalid DbmsOp_Info struct"), std::string::npos) << text;
    EXPECT_EQ(dbmsop_info_is_valid(&block), 0);
    // A second clear is refused, so nothing is released twice. A null block has a result of its
    // own, -1.
    EXPECT_EQ(dbmsop_info_clear(&block), DBMSOP_REFUSED);
    EXPECT_EQ(dbmsop_info_clear(nullptr), -1);

    DbmsOp_Info save;
    dbmsop_info_init(&save, DBMSOP_ACTION_SAVE, 2, u"model.prt", nullptr, 1);
    void* element = getmem(16);
    // The array gets one element, itself a pointer to allocated memory, so the block is handed
    // both the array and what it points to.
    xar_alloc_or_append(&save.save.owned_array, 1, sizeof(void*), 4, &element);
    ASSERT_EQ(dka_alloc_qor_file(&save.save.second_file), DKA_OK);
    EXPECT_EQ(dbmsop_info_clear(&save), 0);
    EXPECT_EQ(save.save.owned_array, nullptr);
    EXPECT_EQ(save.save.second_file, nullptr);

    DbmsOp_Info copy;
    dbmsop_info_init(&copy, DBMSOP_ACTION_COPY, 2, u"model.prt", nullptr, 1);
    // A copy block cleared while this flag is still set is reported, though its memory is released
    // all the same.
    copy.copy.being_copied = 1;
    copy.copy.owned = getmem(8);
    EXPECT_EQ(reports([&] { EXPECT_EQ(dbmsop_info_clear(&copy), 0); }),
              "dbmsop_info_clear:  leftover obj_being_copied (INFO MESSAGE)\n");
    EXPECT_EQ(copy.copy.owned, nullptr);
}

TEST_F(DbmsOpTest, InnerBlocksFindTheirEnclosingOperations)
{
    // Three blocks are nested: the retrieve has the save as its parent, and the save has the copy.
    // They are linked by address, so an enclosing block must stay in place for as long as an inner
    // one may walk up to it.
    DbmsOp_Info copy;
    DbmsOp_Info save;
    DbmsOp_Info retrieve;
    dbmsop_info_init(&copy, DBMSOP_ACTION_COPY, 2, u"a.prt", nullptr, 1);
    copy.copy.being_copied = 1;
    dbmsop_info_init(&save, DBMSOP_ACTION_SAVE, 2, u"b.prt", &copy, 1);
    save.save.wrapper_generation = 1;
    save.save.temporary_model = 4;
    dbmsop_info_init(&retrieve, DBMSOP_ACTION_RETRIEVE, 2, u"c.prt", &save, 1);
    int32_t flag = 0;
    // The flag is two levels up: the walk passes the retrieve and the save before it reaches the
    // copy block.
    EXPECT_EQ(dbmsop_copy_get_being_copied_flag(&retrieve, &flag), 1);
    EXPECT_EQ(flag, 1);
    DbmsOp_Info* found = nullptr;
    EXPECT_EQ(dbmsop_info_find_action(&retrieve, DBMSOP_ACTION_SAVE, &found), 1);
    EXPECT_EQ(found, &save);
    // The search begins with the block itself, so asking a retrieve block for a retrieve returns
    // that same block and not an outer one.
    EXPECT_EQ(dbmsop_info_find_action(&retrieve, DBMSOP_ACTION_RETRIEVE, &found), 1);
    EXPECT_EQ(found, &retrieve);
    EXPECT_EQ(dbmsop_info_find_action(&retrieve, 5, &found), 0);

    // Now the chain is inner save, retrieve, save, copy. The inner save has default values of its
    // own, so the 1 and the 4 below can come only from the outer save.
    DbmsOp_Info inner_save;
    dbmsop_info_init(&inner_save, DBMSOP_ACTION_SAVE, 2, u"d.prt", &retrieve, 1);
    EXPECT_EQ(dbmsop_save_is_for_wrapper_gen(&inner_save), 1);
    EXPECT_EQ(dbmsop_save_get_is_temp_model(&inner_save), 4);
    // The parent of this block is the save that holds 4, yet the result is 0, since the walk for
    // this value has to start at a save block.
    EXPECT_EQ(dbmsop_save_get_is_temp_model(&retrieve), 0); // only from a save block
    EXPECT_EQ(dbmsop_save_is_for_wrapper_gen(nullptr), 0);
    EXPECT_EQ(dbmsop_copy_get_being_copied_flag(&copy, nullptr), 0);

    // A block with a bad tag on the chain ends the walk, reported.
    EXPECT_EQ(dbmsop_info_clear(&save), 0);
    // The variable still holds 1 from the first walk. The copy block keeps its flag, but it lies
    // behind the cleared save, so a value that stays 0 shows that the walk stopped there.
    flag = 0;
    const std::string text = reports([&] { EXPECT_EQ(dbmsop_copy_get_being_copied_flag(&retrieve, &flag), 0); });
    EXPECT_NE(text.find("invalid parent DbmsOp_Info struct"), std::string::npos) << text;
    EXPECT_EQ(flag, 0);
    // A parent that is not valid is left out.
    DbmsOp_Info orphan;
    // The save was cleared above and its tag is no longer valid. The new block is initialised all
    // the same, but without a parent.
    EXPECT_EQ(reports([&] { dbmsop_info_init(&orphan, DBMSOP_ACTION_RETRIEVE, 2, u"e.prt", &save, 1); }),
              "dbmsop_info_init:  bad parent (INFO MESSAGE)\n");
    EXPECT_EQ(orphan.parent, nullptr);
}

TEST_F(DbmsOpTest, EmbedDataComesFromTheParentAndIsNotOverwritten)
{
    // The two integers serve only as distinct addresses; their values are not used.
    int outer_data = 0;
    int other_data = 0;
    DbmsOp_Info outer;
    DbmsOp_Info inner;
    dbmsop_info_init(&outer, DBMSOP_ACTION_RETRIEVE, 2, u"a.prt", nullptr, 1);
    EXPECT_EQ(dbmsop_retr_set_embed_data(&outer, &outer_data, 0), 0);
    dbmsop_info_init(&inner, DBMSOP_ACTION_RETRIEVE, 2, u"b.prt", &outer, 1);
    // The inner block was given no data of its own. It has the outer block's pointer because that
    // block was named as its parent at initialisation.
    EXPECT_EQ(dbmsop_retr_get_embed_data(&inner), &outer_data);
    // With a last argument of 0 existing data stays. The call still returns 0, so a caller learns
    // of the refused change from the report and not from the result.
    const std::string text = reports([&] { EXPECT_EQ(dbmsop_retr_set_embed_data(&inner, &other_data, 0), 0); });
    EXPECT_NE(text.find("embed data exists"), std::string::npos) << text;
    EXPECT_EQ(dbmsop_retr_get_embed_data(&inner), &outer_data);
    // A last argument of 1 allows the replacement.
    EXPECT_EQ(dbmsop_retr_set_embed_data(&inner, &other_data, 1), 0);
    EXPECT_EQ(dbmsop_retr_get_embed_data(&inner), &other_data);
}

TEST_F(DbmsOpTest, SuppressingTheTooNewMessage)
{
    struct Case {
        int32_t before;
        int32_t after;
        const char* report;
    };
    // The starting value decides the result: 0 becomes 3 and 1 becomes 2. A value of 3 is what an
    // earlier call leaves behind, so suppressing twice from 0 goes 0, 3, 2, and the second step is
    // reported as unexpected.
    const Case cases[] = {{0, 3, ""}, {1, 2, ""}, {3, 2, "dbmsop_retr_suppress_too_new_msg:  unexpected (INFO MESSAGE)\n"}};
    for (const Case& c : cases) {
        DbmsOp_Info block;
        dbmsop_info_init(&block, DBMSOP_ACTION_RETRIEVE, 2, u"a.prt", nullptr, 1);
        block.retrieve.too_new = c.before;
        EXPECT_EQ(reports([&] { EXPECT_EQ(dbmsop_retr_suppress_too_new_msg(&block), 0); }), c.report) << c.before;
        EXPECT_EQ(block.retrieve.too_new, c.after) << c.before;
    }
}

TEST_F(DbmsOpTest, SettersRefuseBlocksTheyDoNotFit)
{
    DbmsOp_Info save;
    DbmsOp_Info cleared;
    dbmsop_info_init(&save, DBMSOP_ACTION_SAVE, 2, u"a.prt", nullptr, 1);
    dbmsop_info_init(&cleared, DBMSOP_ACTION_RETRIEVE, 2, u"a.prt", nullptr, 1);
    dbmsop_info_clear(&cleared);
    // The three blocks stand for the three grounds of refusal: no block, a valid block of another
    // action, and a block of the right action whose tag is no longer valid.
    for (DbmsOp_Info* block : {static_cast<DbmsOp_Info*>(nullptr), &save, &cleared}) {
        EXPECT_EQ(dbmsop_retr_set_embed_data(block, &save, 1), DBMSOP_REFUSED);
        EXPECT_EQ(dbmsop_retr_set_status(block, 1), DBMSOP_REFUSED);
        EXPECT_EQ(dbmsop_retr_set_file_version(block, 1460), DBMSOP_REFUSED);
        EXPECT_EQ(dbmsop_retr_suppress_too_new_msg(block), DBMSOP_REFUSED);
        EXPECT_EQ(dbmsop_info_mark(block), DBMSOP_REFUSED);
        EXPECT_EQ(dbmsop_info_set_option(block, 4), DBMSOP_REFUSED);
    }
    int32_t value = 5;
    void* pointer = &value;
    EXPECT_EQ(dbmsop_info_get_context(&save, &value, &pointer), 0);
    // Unlike the setters in the loop, the context functions also accept a save block. The getter
    // returns 0 until a context has been stored and 1 afterwards.
    EXPECT_EQ(dbmsop_info_set_context(&save, 3, &save), 0);
    EXPECT_EQ(dbmsop_info_get_context(&save, &value, &pointer), 1);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(pointer, &save);
    EXPECT_EQ(dbmsop_info_set_context(&cleared, 3, nullptr), DBMSOP_REFUSED);
    // The outputs hold 3 and the address of save from the read before. A refused read overwrites
    // them with zero and null, so no old context is left for the caller to use.
    EXPECT_EQ(dbmsop_info_get_context(&cleared, &value, &pointer), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(dbmsop_info_get_handle(&cleared), nullptr);
}

TEST_F(DbmsOpTest, NamesAreParsedUnlessPlain)
{
    DbmsOp_Info block;
    dbmsop_info_init(&block, DBMSOP_ACTION_RETRIEVE, 2, u"sub/model.prt", nullptr, 0);
    const std::u16string name(block.name);
    // The check must come first: for a shorter name, size() - 14 would wrap around and substr
    // would throw.
    ASSERT_GE(name.size(), 14u);
    EXPECT_EQ(name[0], u'/'); // made a full name
    // The front of the full name depends on where the test runs, so only its last 14 characters
    // are compared.
    EXPECT_EQ(name.substr(name.size() - 14), u"/sub/model.prt");
    // A name too long to parse is reported and stays empty.
    const std::u16string long_name = wide(std::string(300, 'a').c_str());
    std::string text = reports([&] { dbmsop_info_init(&block, DBMSOP_ACTION_RETRIEVE, 2, long_name.c_str(), nullptr, 0); });
    // Searching backwards from position 0 can match at the start only, so this tests the beginning
    // of the report and leaves open how much of the long name it prints.
    EXPECT_EQ(text.rfind("dbmsop_info_init:  bad name aaa", 0), 0u) << text;
    EXPECT_EQ(block.name[0], u'\0');
    // With no name at all the report gives the action and the object type instead, the only things
    // left to identify the call.
    text = reports([&] { dbmsop_info_init(&block, 4, 7, nullptr, nullptr, 0); });
    EXPECT_EQ(text, "dbmsop_info_init:  no name for action 4 type 7 (INFO MESSAGE)\n");
}
