// The object-type table: lookups by type and extension and the columns.
#include "coretools/files/dka_types.h"

#include "tests/coretools/files/dka_test_support.h"

#include <gtest/gtest.h>

#include <string>

// The lookup ignores case, so "PRT", "prt" and "Prt" all give type 2. An empty extension has a row
// of its own with type -1, while an extension that is not in the table gives -2.
TEST(ObjTypeTable, ExtensionsFindTheFirstRowInAnyCase)
{
    struct Case {
        const char* extension;
        int32_t type;
    };
    const Case cases[] = {{"PRT", 2}, {"prt", 2}, {"Prt", 2}, {"ASM", 1},  {"DRW", 4},  {"SEC", 11},
                          {"INT", 124}, {"CSV", 757}, {"DIR", -5}, {"", -1}, {"txt", 146}, {"XLSM", 74301},
                          {"NOPE", -2}, {"3dxml", 1051}};
    for (const Case& c : cases)
        EXPECT_EQ(obj_type_of_ext(c.extension), c.type) << c.extension;
    // Null counts as not found and gives -2, not the -1 of an empty string.
    EXPECT_EQ(obj_type_of_ext(nullptr), -2);
    EXPECT_EQ(obj_type_of_wext(u"asm"), 1);
    EXPECT_EQ(obj_type_of_wext(u"pr\u00e9"), -2);
    EXPECT_EQ(obj_type_of_wext(nullptr), -2);
}

// A search never comes back empty-handed: an unknown type gets the row of type -1, so callers can
// read its columns without a null check.
TEST(ObjTypeTable, UnknownTypesGiveTheFallbackRowAndColumnsFollowTheRows)
{
    const ObjTypeRow* fallback = search_by_type(123456);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->type, -1);
    EXPECT_STREQ(fallback->extension, "");
    EXPECT_EQ(fallback->flags, OBJ_TYPE_F_FAMILY);
    EXPECT_EQ(search_by_type(2)->type, 2);
    EXPECT_EQ(search_by_type(2), search_by_type(2)); // the kept row
    // The fallback is again the same row, even after a search for another type in between.
    EXPECT_EQ(search_by_type(123456), fallback);

    EXPECT_EQ(obj_type_keeps_case(2), 0);
    EXPECT_EQ(obj_type_keeps_case(146), 1);
    EXPECT_EQ(obj_type_has_family(1), 1);
    EXPECT_EQ(obj_type_keeps_whole_name(-5), 1);
    EXPECT_EQ(obj_type_is_exchange(134), 1);
    EXPECT_EQ(obj_type_max_name_len(2), 32);
    EXPECT_EQ(obj_type_max_name_len(146), 256);
    EXPECT_EQ(obj_type_max_name_len(1053), 260);
    EXPECT_EQ(obj_type_max_name_len(12913), 247);
    EXPECT_EQ(obj_type_model_class(10016), 4);
    EXPECT_EQ(obj_type_container_type(128), 28);
    EXPECT_EQ(obj_type_container_type(162), 28);
    EXPECT_STREQ(obj_type_ext(4), "DRW");
    char16_t ext[16];
    EXPECT_EQ(obj_type_wext(1, ext), 1);
    EXPECT_EQ(std::u16string(ext), u"ASM");
    // An unknown type has no extension to write, which the result 0 reports.
    EXPECT_EQ(obj_type_wext(123456, ext), 0);
    EXPECT_EQ(std::u16string(obj_type_wext_static(2)), u"PRT");
    const int32_t* list = nullptr;
    EXPECT_EQ(obj_type_foreign_model_list(&list), 10);
    EXPECT_EQ(obj_type_is_foreign_model(886), 1);
    EXPECT_EQ(obj_type_is_foreign_model(2), 0);
    // The result is the number of entries, so a missing place for the list is told apart by -1.
    EXPECT_EQ(obj_type_foreign_model_list(nullptr), -1);
}
TEST(ObjTypeTable, ContainerTypesAreVerifiedAgainstAFunction)
{
    auto same = [](int32_t type) { return obj_type_container_type(type); };
    std::string quiet = dka_test_errors([&] { EXPECT_EQ(obj_type_verify_ugc_types(same), 1); });
    EXPECT_EQ(quiet, "");
    auto off_for_parts = [](int32_t type) { return type == 2 ? 99 : obj_type_container_type(type); };
    // A mismatch is reported but does not change the result, which stays 1. The message is the
    // only sign: the function said 99 where the table has 1 for type 2.
    std::string errors = dka_test_errors([&] { EXPECT_EQ(obj_type_verify_ugc_types(off_for_parts), 1); });
    EXPECT_NE(errors.find("ugc type 99 != 1 for type 2"), std::string::npos) << errors;
}

