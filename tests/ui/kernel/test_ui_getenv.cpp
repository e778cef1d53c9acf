// Settings read by plain and by scrambled name, and the kernel query table.
#include "ui/database/ui_getenv.h"

#include "platform/plat_env.h"
#include "ui/database/queries/krn_queries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// As a constexpr constant the scrambled form is computed while compiling, and both lookups below
// use this one value.
constexpr ui_hidden_name kHiddenSwitch = ui_hide_name("UI_TEST_HIDDEN_SWITCH");

} // namespace

TEST(UiGetenv, PlainAndScrambledNamesReadTheSameSetting)
{
    // Clears anything inherited from the environment of the run, so that both lookups must answer
    // null.
    plat_env_unset("UI_TEST_HIDDEN_SWITCH");
    EXPECT_EQ(_ui_getenv("UI_TEST_HIDDEN_SWITCH"), nullptr);
    EXPECT_EQ(_ui_getenv_hidden(kHiddenSwitch), nullptr);

    plat_env_set("UI_TEST_HIDDEN_SWITCH", "TRUE");
    ASSERT_NE(_ui_getenv_hidden(kHiddenSwitch), nullptr);
    EXPECT_STREQ(_ui_getenv_hidden(kHiddenSwitch), "TRUE");
    EXPECT_STREQ(_ui_getenv("UI_TEST_HIDDEN_SWITCH"), "TRUE");
    plat_env_set("UI_TEST_HIDDEN_SWITCH", "");
    EXPECT_STREQ(_ui_getenv_hidden(kHiddenSwitch), ""); // present but empty
    plat_env_unset("UI_TEST_HIDDEN_SWITCH");
}

TEST(UiGetenv, TheScrambledFormHidesTheName)
{
    // The length is passed explicitly because scrambled bytes may include zeros, which would cut a
    // C string short. The search thus covers the whole array.
    const std::string bytes(reinterpret_cast<const char*>(kHiddenSwitch.bytes), sizeof kHiddenSwitch.bytes);
    EXPECT_EQ(bytes.find("UI_TEST_HIDDEN_SWITCH"), std::string::npos);
    EXPECT_EQ(bytes.find("HIDDEN"), std::string::npos);
}

TEST(UiGetenv, AFormWithoutTerminatorNamesNothing)
{
    ui_hidden_name unterminated{};
    // Each byte unmasks to 'A' at its position, so the decoded text fills the array with no zero
    // to end it. The lookup must then give up rather than read on.
    for (size_t i = 0; i < UI_HIDDEN_NAME_SIZE; ++i)
        unterminated.bytes[i] = static_cast<unsigned char>('A' ^ ui_hidden_name_mask(i));
    EXPECT_EQ(_ui_getenv_hidden(unterminated), nullptr);
    EXPECT_EQ(_ui_getenv(nullptr), nullptr);
    EXPECT_EQ(_ui_getenv(""), nullptr);
}

namespace {

db_handle owner_is_parent(db_handle component)
{
    return component - 1;
}

} // namespace

TEST(KernelQueries, DefaultsAnswerNoneAndATableOverridesItsSlots)
{
    // Without a table the name falls back to the attribute number in parentheses.
    EXPECT_STREQ(_ui_krn_attr_name(DB_HANDLE_ERROR, 42), "(42)");
    EXPECT_EQ(_ui_krn_get_owner(5), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_device(5), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_name(5), nullptr);
    EXPECT_EQ(_ui_krn_is_sub_component(5), 0);

    // Value initialization leaves the slots null; only get_owner is then filled, so handle 5 gets
    // owner 4.
    ui_krn_queries table{};
    table.size = sizeof table;
    table.get_owner = owner_is_parent;
    _ui_krn_set_queries(&table);
    EXPECT_EQ(_ui_krn_get_owner(5), 4u);
    EXPECT_EQ(_ui_krn_get_device(5), DB_HANDLE_ERROR); // an empty slot keeps its default
    // Null brings the defaults back, so later tests in the process do not see this owner function.
    _ui_krn_set_queries(nullptr);
    EXPECT_EQ(_ui_krn_get_owner(5), DB_HANDLE_ERROR);
}
