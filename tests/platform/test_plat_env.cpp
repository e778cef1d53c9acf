/*
 * Checks the environment calls by changing the real environment of the test process and reading it
 * back. That state is shared by all the tests here, so they use variable names of their own. The
 * walks call back once per "NAME=value" entry and go on while the callback returns true; the
 * callbacks capture nothing and pass results out through the data pointer.
 */
#include "platform/plat_env.h"

#include "platform/plat_lasterror.h"

#include <cstring>
#include <string>
#include <gtest/gtest.h>

TEST(PlatEnv, SetPutAndUnset)
{
    ASSERT_TRUE(plat_env_set("PLAT_TEST_VAR", "one"));
    EXPECT_STREQ(plat_env_get("PLAT_TEST_VAR"), "one");
    // Only the first sign separates name from value, so the value read back is "two=2".
    ASSERT_TRUE(plat_env_put("PLAT_TEST_VAR=two=2"));
    EXPECT_STREQ(plat_env_get("PLAT_TEST_VAR"), "two=2");
    // An empty value after the sign removes the variable.
    ASSERT_TRUE(plat_env_put("PLAT_TEST_VAR="));
    EXPECT_EQ(plat_env_get("PLAT_TEST_VAR"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ENVVAR_NOT_FOUND);
    // Removing a variable that is already gone counts as success.
    EXPECT_TRUE(plat_env_unset("PLAT_TEST_VAR"));

    ASSERT_TRUE(plat_env_set("PLAT_TEST_VAR", ""));
    EXPECT_STREQ(plat_env_get("PLAT_TEST_VAR"), "");
    ASSERT_TRUE(plat_env_unset("PLAT_TEST_VAR"));
    EXPECT_EQ(plat_env_get("PLAT_TEST_VAR"), nullptr);
}

TEST(PlatEnv, BadNamesAreRefused)
{
    // An assignment needs a sign with a name before it. Null is refused too, and is replaced in
    // the message because a null string must not be streamed.
    const char* bad_assignments[] = {"", "=value", "NOSIGN", nullptr};
    for (const char* assignment : bad_assignments)
        EXPECT_FALSE(plat_env_put(assignment)) << (assignment ? assignment : "(null)");
    // A name with a sign in it could not be read back: "A=B=c" would split into A and "B=c".
    EXPECT_FALSE(plat_env_set("A=B", "c"));
    EXPECT_FALSE(plat_env_set("", "c"));
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
}

TEST(PlatEnv, EnumerationSeesEveryEntryAndCanStop)
{
    ASSERT_TRUE(plat_env_set("PLAT_TEST_A", "alpha"));
    ASSERT_TRUE(plat_env_set("PLAT_TEST_B", "beta"));
    struct Seen {
        int ours;
        int total;
    } seen{0, 0};
    plat_env_enumerate(
        [](const char* entry, void* data) {
            Seen* s = static_cast<Seen*>(data);
            s->total++;
            if (std::strcmp(entry, "PLAT_TEST_A=alpha") == 0 || std::strcmp(entry, "PLAT_TEST_B=beta") == 0)
                s->ours++;
            // Reading from inside the walk must not dead-lock.
            return plat_env_get("PLAT_TEST_A") != nullptr;
        },
        &seen);
    // Exactly 2, so each variable is seen once, neither missed nor repeated.
    EXPECT_EQ(seen.ours, 2);
    int visited = 0;
    plat_env_enumerate(
        [](const char*, void* data) {
            ++*static_cast<int*>(data);
            return false;
        },
        &visited);
    // The two variables set above ensure there is more than one entry, so a count of 1 shows that
    // returning false ended the walk.
    EXPECT_EQ(visited, 1);
}

TEST(PlatEnv, WideWalkConvertsEachEntry)
{
    // Two bytes for U+00E9, four for U+1F600 and a stray FF. In UTF-16 they become one unit, a
    // surrogate pair and one replacement unit, so seven bytes turn into four units.
    ASSERT_TRUE(plat_env_set("PLAT_TEST_WIDE", "\xC3\xA9\xF0\x9F\x98\x80\xFF"));
    // Stays false if the walk runs to its end without an exact match.
    bool found = false;
    plat_wenv_enumerate(
        [](const char16_t* entry, void* data) {
            // The byte that is not UTF-8 reads as U+FFFD.
            const std::u16string want = u"PLAT_TEST_WIDE=\u00E9\U0001F600\uFFFD";
            if (entry != want)
                return true;
            *static_cast<bool*>(data) = true;
            return false;
        },
        &found);
    EXPECT_TRUE(found);
}
