// Wide-string functions and new strings: the places where they differ from
// the runtime library (padding, termination, unsigned compares, the token
// rules), field splitting, and duplicates.
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_wstr.h"

#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WideStrings, CopiesPadAndTerminateAsDocumented)
{
    char16_t buffer[8];
    // The # marks show where writing stops: a count of 5 writes two letters and three zeros and
    // leaves the sixth unit alone.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    ct_wcsncpy(buffer, u"ab", 5);
    EXPECT_EQ(std::u16string(buffer, 6), (std::u16string{u'a', u'b', 0, 0, 0, u'#'}));
    // A count of zero writes nothing, not even a terminator.
    ct_wcsncpy(buffer, u"xyz", 0);
    EXPECT_EQ(buffer[0], u'a');

    char16_t text[16] = u"ab";
    ct_wcsncat(text, u"cdef", 2);
    EXPECT_EQ(std::u16string(text), u"abcd");
    ct_wcsncat(text, u"zz", 0);
    EXPECT_EQ(std::u16string(text), u"abcd");

    // Overlapping copies move the text.
    char16_t overlap[16] = u"abcdef";
    // Copying forwards unit by unit would overwrite the terminator before it was read and never
    // stop. The moved text ends at unit 9, within the 16 available.
    ct_wcscpy(overlap + 2, overlap);
    EXPECT_EQ(std::u16string(overlap), u"ababcdef");
    ct_wcscat(overlap, u"!");
    EXPECT_EQ(ct_wcslen(overlap), 9);
}

TEST(WideStrings, ComparesAndSearches)
{
    // Units compare as unsigned; as a signed 16-bit value 0xFFFF would be -1 and sort before the
    // letter.
    EXPECT_GT(ct_wcscmp(u"\uffff", u"a"), 0);
    EXPECT_LT(ct_wcscmp(u"ab", u"abc"), 0);
    EXPECT_EQ(ct_wcscmp(u"", u""), 0);
    EXPECT_EQ(ct_wcsncmp(u"abX", u"abY", 2), 0);
    EXPECT_EQ(ct_wcsncmp(u"a", u"b", 0), 0);
    // Case is ignored beyond ASCII as well, here for an accented letter.
    EXPECT_EQ(ct_wcsicmp(u"\u00c9t\u00c9", u"\u00e9T\u00e9"), 0);
    EXPECT_NE(ct_wcsicmp(u"a", u"b"), 0);
    EXPECT_EQ(ct_wcsnicmp(u"HELLO world", u"hello WORLD!", 11), 0);

    const char16_t* text = u"a/b/c";
    EXPECT_EQ(ct_wcschr(text, u'/'), text + 1);
    EXPECT_EQ(ct_wcsrchr(text, u'/'), text + 3);
    // Searching for zero finds the terminator, from either end.
    EXPECT_EQ(ct_wcschr(text, 0), text + 5);
    EXPECT_EQ(ct_wcsrchr(text, 0), text + 5);
    EXPECT_EQ(ct_wcschr(text, u'z'), nullptr);

    EXPECT_EQ(wcstr_find_index(u"hello", u"ll"), 2);
    EXPECT_EQ(wcstr_find_index(u"hello", u"lo!"), -1);
    // An empty pattern is found at the end of the text, where wcsstr would give the start.
    EXPECT_EQ(wcstr_find_index(u"hello", u""), 5);
    EXPECT_EQ(ct_wtoi(u"  -42abc"), -42);
    EXPECT_EQ(wcstr_is_blank(u" \t "), 1);
    EXPECT_EQ(wcstr_is_blank(nullptr), 1);
    EXPECT_EQ(wcstr_is_blank(u" x"), 0);
}

TEST(WideStrings, TokensKeepEmptyFieldsAndOnePosition)
{
    // A writable array, as the tokenizer ends each token in place. Passing null continues from the
    // one remembered position, so two texts cannot be split in turns.
    char16_t text[] = u",a;b,,c";
    std::vector<std::u16string> tokens;
    for (char16_t* token = ct_wcstok(text, u",;"); token; token = ct_wcstok(nullptr, u",;"))
        tokens.emplace_back(token);
    // Neighbouring separators enclose an empty token, which wcstok would skip.
    EXPECT_EQ(tokens, (std::vector<std::u16string>{u"", u"a", u"b", u"", u"c"}));

    char16_t rest[] = u"a,b";
    // With no separators the whole rest is one token, and the next call gives null.
    EXPECT_EQ(std::u16string(ct_wcstok(rest, u"")), u"a,b");
    EXPECT_EQ(ct_wcstok(nullptr, u""), nullptr);
}

TEST(Fields, CountAndSplit)
{
    struct Case {
        const char* text;
        std::vector<std::string> fields;
    };
    // A separator at the very end opens no further field, so "a,b," has two and "," has one empty
    // field. Empty text still counts as one field, while a null text has none.
    const Case cases[] = {
        {"a,b,", {"a", "b"}}, {"", {""}}, {"a,,b", {"a", "", "b"}}, {",", {""}}, {"abc", {"abc"}}, {",x", {"", "x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cstr_count_fields(c.text, ','), static_cast<int32_t>(c.fields.size())) << c.text;
        char** fields = nullptr;
        const int32_t count = cstr_split(c.text, ',', &fields);
        ASSERT_EQ(count, static_cast<int32_t>(c.fields.size())) << c.text;
        for (int32_t i = 0; i < count; i++)
            EXPECT_EQ(fields[i], c.fields[static_cast<size_t>(i)]) << c.text << " " << i;
        cstr_split_free(fields);
    }
    // A non-null start shows that a null text resets the result.
    char** none = reinterpret_cast<char**>(1);
    EXPECT_EQ(cstr_split(nullptr, ',', &none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(cstr_count_fields(nullptr, ','), 0);

    char16_t** wide = nullptr;
    ASSERT_EQ(wcstr_split(u"x|y", u'|', &wide), 2);
    EXPECT_EQ(std::u16string(wide[1]), u"y");
    // The same function releases wide and narrow splits.
    cstr_split_free(wide);
    EXPECT_EQ(wcstr_count_fields(u"x|y|", u'|'), 2);

    memmgr_area* area = manage_memory(nullptr, 0, 0);
    char** pooled = nullptr;
    // These fields live in the area and go with it, so there is no cstr_split_free for them.
    ASSERT_EQ(cstr_split_in(area, "p q", ' ', &pooled), 2);
    EXPECT_STREQ(pooled[1], "q");
    manage_memory_free(area);
}

TEST(NewStrings, CopiesConvertedCopiesAndBounds)
{
    char* copy = cstr_dup("text");
    EXPECT_STREQ(copy, "text");
    freemem(copy);
    EXPECT_EQ(cstr_dup(nullptr), nullptr);
    // The bound includes the terminator: 4 leaves room for three letters, and 0 leaves no room
    // even for an empty string, hence null.
    char* bounded = cstr_ndup("abcdef", 4);
    EXPECT_STREQ(bounded, "abc");
    freemem(bounded);
    EXPECT_EQ(cstr_ndup("abc", 0), nullptr);
    char16_t* wide_bounded = wcstr_ndup(u"abcdef", 3);
    EXPECT_EQ(std::u16string(wide_bounded), u"ab");
    freemem(wide_bounded);

    // The bytes C3 A9 are the UTF-8 form of U+00E9.
    char16_t* widened = strtows_dup("caf\xc3\xa9");
    EXPECT_EQ(std::u16string(widened), u"caf\u00e9");
    char* narrowed = wstostr_dup(widened);
    EXPECT_STREQ(narrowed, "caf\xc3\xa9");
    freemem(widened);
    freemem(narrowed);
    // Malformed input gives null, not a text with replacement characters. The same holds below for
    // a lone surrogate, which has no UTF-8 form.
    EXPECT_EQ(strtows_dup("bad \xff"), nullptr);
    const char16_t lone[] = {u'a', 0xdc00, 0};
    EXPECT_EQ(wstostr_dup(lone), nullptr);

    char16_t* in_context = strtows_dup_ctx(memmgr_default_clump(), "x");
    EXPECT_EQ(getmem_clump_of(in_context), memmgr_default_clump());
    freemem(in_context);

    str_list list{};
    list.strings = static_cast<char**>(xar_alloc(0, sizeof(char*), 4));
    for (const char* text : {"one", "two"}) {
        // str_list_free releases the strings too, so each item has to be an allocated copy and not
        // the literal.
        char* item = cstr_dup(text);
        // The array is passed by address because growing it may move it.
        xar_append(&list.strings, 1, &item);
    }
    list.other = xar_alloc(3, sizeof(int), 4);
    str_list_free(&list);
    // Both members are reset, so the list holds no stale pointers after it is freed.
    EXPECT_EQ(list.strings, nullptr);
    EXPECT_EQ(list.other, nullptr);
}

} // namespace
