#include "coretools/services/ct_diag.h"
#include "coretools/messages/msg_keytable.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/coretools/files/working_directory.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

int32_t place(const char16_t* key)
{
    const int32_t slot = msg_getplace(key, u"test.txt", 1);
    msg_key_table()[slot].key = key;
    msg_key_table()[slot].text = key;
    return slot;
}

// The key table is the process's; its entries point at the tests' own
// strings, which are gone when a test ends: each test leaves no table.
class MessageKeys : public ::testing::Test {
protected:
    void TearDown() override { msg_table_clear(); }
};

} // namespace

TEST_F(MessageKeys, FuzzyEqualityAndHash)
{
    msg_table_resize(97);
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t equal;
    };
    const Case cases[] = {
        {u"Save As", u"save-as", 1},  {u"A%0sB", u"A%0xB", 0}, {u"A%0sB", u"a%1sb", 1},
        {u"--", u"--", 1},            {u"--", u"..", 0},       {u"ab", u"ab.", 1},
        {u"ab", u"abc", 0},           {u"", u"", 1},           {u"x%", u"X", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(msg_key_equal(c.a, c.b), c.equal) << std::string(c.a, c.a + 3);
    EXPECT_EQ(msg_key_hash(u"Save As"), msg_key_hash(u"save-as"));
    EXPECT_EQ(msg_key_hash(u"A%0sB"), msg_key_hash(u"A%0xB"));
    EXPECT_EQ(msg_key_hash(u"AB"), msg_key_hash(u"A%0xB"));
    // A key ending in '%' or "%<digit>" hashes without reading past its end.
    EXPECT_EQ(msg_key_hash(u"AB%"), msg_key_hash(u"AB"));
    EXPECT_EQ(msg_key_hash(u"AB%1"), msg_key_hash(u"AB"));
}

TEST_F(MessageKeys, DuplicatesAreReportedAndBothKept)
{
    ScratchDir scratch;
    WorkingDirectory here;
    ASSERT_TRUE(here.enter(scratch.path()));
    msg_table_resize(31);
    const int32_t first = place(u"%CESave As");
    set_run_mode(4);
    const std::string out = dka_test_output([] { place(u"save-as"); });
    set_run_mode(0);
    EXPECT_EQ(out, "Duplicate message: 'save-as'\n");
    EXPECT_TRUE(read_file(scratch / "msgerror.txt").ends_with("\nDuplicate Message: on line 1 in file test.txt\n  save-as\n"));
    EXPECT_EQ(msg_errors_written(), 1);
    // The first stays where lookups probe first.
    EXPECT_EQ(msg_key_table()[first].key, std::u16string(u"%CESave As"));
    EXPECT_EQ(msg_key_body(u"%CESave As"), std::u16string(u"Save As"));
    // In the normal run mode duplicates are silent.
    EXPECT_EQ(dka_test_output([] { place(u"SAVE AS"); }), "");
}

TEST_F(MessageKeys, TheTableGrowsAndKeepsEveryKey)
{
    msg_table_resize(4);
    msg_table_set_estimate(400, 0);
    std::vector<std::u16string> keys;
    for (int i = 0; i < 50; ++i)
        keys.push_back(u"key" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                       std::u16string(1, static_cast<char16_t>(u'a' + i / 26)));
    for (const std::u16string& key : keys)
        place(key.c_str());
    EXPECT_GT(msg_key_table_size(), 50);
    EXPECT_GT(msg_table_probe_limit(), 8);
    for (const std::u16string& key : keys) {
        bool found = false;
        for (int32_t slot = msg_key_hash(key.c_str()); msg_key_table()[slot].key != nullptr;
             slot = (slot + 1) % msg_key_table_size())
            if (msg_key_table()[slot].key == key) {
                found = true;
                break;
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(MessageKeys, FormatCheckKinds)
{
    struct Case {
        const char* text;
        int32_t strict;
        int32_t count;
        int32_t kind; // of the first error
    };
    const Case cases[] = {
        {"%(5.2)f", 0, 1, MSG_FMT_ERR_NO_INDEX},     {"%0(5.2f", 0, 1, MSG_FMT_ERR_NO_CLOSE},
        {"% 0d", 0, 1, MSG_FMT_ERR_BLANK_AFTER_PERCENT}, {"a %Q b", 0, 1, MSG_FMT_ERR_COLOUR_NOT_FIRST},
        {"%1Q", 0, 1, MSG_FMT_ERR_BAD_CONVERSION},   {"%12d", 0, 0, -1},
        {"%12d", 1, 1, MSG_FMT_ERR_NOT_COMPLIANT},   {"%%", 1, 0, -1},
        {"%Qred", 1, 0, -1},                         {"%0.d", 0, 1, MSG_FMT_ERR_NO_PRECISION},
        {"%0( )d", 0, 1, MSG_FMT_ERR_EMPTY_WIDTH},  {"%0", 0, 1, MSG_FMT_ERR_NO_CONVERSION},
        {"%0ws", 0, 0, -1},                          {"%0ws", 1, 1, MSG_FMT_ERR_NOT_COMPLIANT},
        {"%0(-6.2)f and %1s", 1, 0, -1},             {"%05d", 1, 1, MSG_FMT_ERR_NOT_COMPLIANT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(msg_check_format(c.text, c.strict), c.count) << c.text;
        int32_t kind = -1;
        int32_t column = 0;
        if (c.count > 0) {
            ASSERT_EQ(msg_format_error(0, &kind, &column), 0) << c.text;
            EXPECT_EQ(kind, c.kind) << c.text;
        } else {
            EXPECT_EQ(msg_format_error(0, &kind, &column), -1) << c.text;
        }
    }
}

TEST_F(MessageKeys, FormatReportsPointAtTheFaultAndKeepFifty)
{
    ScratchDir scratch;
    WorkingDirectory here;
    ASSERT_TRUE(here.enter(scratch.path()));
    ASSERT_EQ(msg_check_format("ab% x", 0), 1);
    const std::string out = dka_test_output([] { msg_report_format_errors("f.txt", 7, "ab% x"); });
    const std::string expected = "\n**** f.txt Compile Errors ****\n"
                                 "Use '%%' to display a '%'\n"
                                 "   f.txt(7): ab% x\n"
                                 "                ^\n";
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(read_file(scratch / "msgerror.txt").ends_with(expected));

    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += "% ";
    EXPECT_EQ(msg_check_format(sixty.c_str(), 0), 60);
    const std::string report = dka_test_output([&] { msg_report_format_errors("g.txt", 1, sixty.c_str()); });
    size_t lines = 0;
    for (size_t at = report.find("Use '%%'"); at != std::string::npos; at = report.find("Use '%%'", at + 1))
        ++lines;
    EXPECT_EQ(lines, 50u);
}

TEST_F(MessageKeys, AnErrorFileThatCannotBeOpenedIsReportedOnce)
{
    ScratchDir scratch;
    WorkingDirectory here;
    ASSERT_TRUE(here.enter(scratch.path()));
    ASSERT_EQ(mkdir((scratch / "msgerror.txt").c_str(), 0700), 0);
    msg_error_reset();
    // The note goes out as a developer note (its switch on for the test).
    dbg_err_crash_enable(1);
    const std::string first = dka_test_output([] { EXPECT_EQ(msg_append_error(u"one"), 0); });
    const std::string second = dka_test_output([] { EXPECT_EQ(msg_append_error(u"two"), 0); });
    dbg_err_crash_enable(0);
    EXPECT_NE(first.find("Cannot open file to log errors!"), std::string::npos) << first;
    EXPECT_EQ(second.find("Cannot open file to log errors!"), std::string::npos) << second;
    EXPECT_EQ(msg_errors_written(), 1);
    msg_error_reset();
    EXPECT_EQ(msg_errors_written(), 0);
}

TEST_F(MessageKeys, LookupsSeeEveryChangeOfTheTable)
{
    msg_table_resize(7);
    EXPECT_EQ(msg_key_table_find(u"Open"), -1);
    const int32_t slot = msg_getplace(u"Open", u"t", 1);
    msg_key_table()[slot] = msg_table_entry{u"Open", u"Ouvrir"};
    EXPECT_EQ(msg_key_table_find(u"open"), slot);
    EXPECT_EQ(msg_key_table_find(u"%CIOPEN"), slot);
    for (int i = 0; i < 20; ++i) // enough lookups for the index to be made
        EXPECT_EQ(msg_key_table_find(u"open"), slot);
    // A table full of other keys: the probe stops after one circle.
    msg_table_resize(3);
    for (const char16_t* key : {u"a1", u"b2", u"c3"}) {
        const int32_t place = msg_getplace(key, u"t", 1);
        msg_key_table()[place] = msg_table_entry{key, key};
    }
    EXPECT_EQ(msg_key_table_find(u"zz"), -1);
    EXPECT_GE(msg_key_table_find(u"B2"), 0);
    msg_table_clear();
    EXPECT_EQ(msg_key_table_find(u"B2"), -1);
}

// A large table, as loading files leaves it: keys placed by probing (the
// key hash crowds them), same-named keys, keys equal to others but with
// another home ("a%sb" hashes without its s), keys without letters, and
// keys a file stored at slots of its own, some past a free slot from their
// home. Every lookup, through the index the table gets once it stands
// still, answers what probing slot by slot from the key's home answers.
TEST_F(MessageKeys, IndexedLookupsAnswerAsProbingDoes)
{
    msg_table_resize(4001);
    msg_table_set_estimate(0, 100000); // no growth: the slots stay as placed
    std::vector<std::u16string> keys;
    auto text = [](const std::string& narrow) { return std::u16string(narrow.begin(), narrow.end()); };
    for (int i = 0; i < 2400; ++i) {
        keys.push_back(text("Message " + std::to_string(i) + " of %s"));
        if (i % 50 == 0)
            keys.push_back(text("MESSAGE-" + std::to_string(i) + " OF %s")); // a duplicate, placed after
        if (i % 70 == 0)
            keys.push_back(text("Message " + std::to_string(i) + " of s")); // equal, another home
    }
    for (const char* punctuation : {"--", "...", "?!"})
        keys.push_back(text(punctuation));
    // Keys whose argument marks the hash and equality pass over apart, keys
    // of letters outside ASCII, and keys longer than a lookup keeps of its
    // key for comparing, some differing only at their end.
    for (const char16_t* odd : {u"Ends in %", u"Ends in %1", u"Twice %%5 here", u"Mark %5% here", u"%0", u"%%",
                                u"A%1sB%2", u"Caf\u00e9 %0s", u"CAF\u00c9 %1s", u"\u00dcber %s", u"\u00fcBER s",
                                u"\u0418\u043c\u044f %0s"})
        keys.emplace_back(odd);
    const std::u16string long_key(300, u'k');
    for (const char16_t* end : {u"", u"a", u"b", u" %0s", u"-A"})
        keys.push_back(long_key + end);
    keys.push_back(std::u16string(127, u'q') + u"%1s");
    keys.push_back(std::u16string(128, u'q') + u"s");
    for (const std::u16string& key : keys)
        place(key.c_str());
    // Keys stored where a file put them: an empty slot of the table each,
    // whatever their home.
    std::vector<std::u16string> stored;
    for (int i = 0; i < 40; ++i)
        stored.push_back(text("Stored " + std::to_string(i)));
    int32_t slot = 0;
    for (const std::u16string& key : stored) {
        slot = (slot + 97) % msg_key_table_size();
        while (msg_key_table()[slot].key != nullptr)
            slot = (slot + 1) % msg_key_table_size();
        msg_key_table()[slot] = msg_table_entry{key.c_str(), key.c_str()};
    }
    msg_key_table_changed();

    auto probed = [](const std::u16string& key) {
        const char16_t* body = msg_key_body(key.c_str());
        int32_t at = msg_key_hash(body);
        for (int32_t step = 0; step < msg_key_table_size() && msg_key_table()[at].key != nullptr;
             ++step, at = (at + 1) % msg_key_table_size())
            if (msg_key_equal(msg_key_body(msg_key_table()[at].key), body))
                return at;
        return -1;
    };
    std::vector<std::u16string> lookups = keys;
    lookups.insert(lookups.end(), stored.begin(), stored.end());
    for (const std::u16string& key : keys) {
        lookups.push_back(u"%CE" + key);
        lookups.push_back(key + u"x"); // absent
    }
    lookups.push_back(u"..."); // identical only
    lookups.push_back(u"..");
    for (const char16_t* odd : {u"ends-in", u"twice % 5 here", u"Mark%5%HERE", u"caf\u00c9", u"\u00fcber", u"%1",
                                u"%", u"A%3sB"})
        lookups.emplace_back(odd);
    lookups.push_back(std::u16string(128, u'Q') + u"%2s");
    lookups.push_back(long_key.substr(0, 299) + u"K-a");
    int32_t found = 0;
    for (int round = 0; round < 2; ++round) {
        for (const std::u16string& key : lookups) {
            const int32_t expected = probed(key);
            ASSERT_EQ(msg_key_table_find(key.c_str()), expected) << std::string(key.begin(), key.end());
            found += expected >= 0 ? 1 : 0;
        }
    }
    // Both outcomes were asked often: found keys, and stored keys a probe
    // cannot reach past a free slot.
    EXPECT_GT(found, 4000);
    int32_t unreachable = 0;
    for (const std::u16string& key : stored)
        unreachable += probed(key) < 0 ? 1 : 0;
    EXPECT_GT(unreachable, 0);
    msg_table_clear();
}
