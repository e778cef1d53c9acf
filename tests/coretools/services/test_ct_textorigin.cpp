#include "coretools/services/ct_textorigin.h"

#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Each test runs in a process of its own: the switch is read once.

TEST(TextOrigin, WithoutTheVariableTextsPassThrough)
{
    ASSERT_EQ(btk_getenv("TEXT_ORIGIN_TRACKING"), nullptr);
    const char16_t* text = u"Open";
    const char16_t* const original = text;
    EXPECT_EQ(text_origin_tracking_enabled(), 0);
    EXPECT_EQ(text_origin_track(&text, TEXT_ORIGIN_MESSAGE_KEY, "open", nullptr), TEXT_ORIGIN_NONE);
    EXPECT_EQ(text, original);
    EXPECT_EQ(text_origin_skip_marker(text), text);
    EXPECT_EQ(text_origin_find_marker(text), nullptr);
    EXPECT_EQ(text_origin_get_entry(0, nullptr), -1);
}

TEST(TextOrigin, TrackedTextsCarryTheirIndexInFront)
{
    ASSERT_EQ(btk_putenv("TEXT_ORIGIN_TRACKING=1"), 0);
    ASSERT_EQ(text_origin_tracking_enabled(), 1);
    const char16_t* empty = u"";
    EXPECT_EQ(text_origin_track(&empty, TEXT_ORIGIN_MESSAGE_KEY, "k", nullptr), TEXT_ORIGIN_NONE);

    const char16_t* first = u"Open";
    ASSERT_EQ(text_origin_track(&first, TEXT_ORIGIN_MESSAGE_HANDLE, reinterpret_cast<const void*>(0x9645001),
                                nullptr),
              0);
    EXPECT_EQ(first[0], 0xD800);
    EXPECT_EQ(first[1], 0xDC00);
    EXPECT_EQ(std::u16string(text_origin_skip_marker(first)), u"Open");

    // The same handle again gives the same entry and the same marked text;
    // the same text found by key is another origin.
    const char16_t* again = u"Open";
    EXPECT_EQ(text_origin_track(&again, TEXT_ORIGIN_MESSAGE_HANDLE, reinterpret_cast<const void*>(0x9645001),
                                nullptr),
              0);
    EXPECT_EQ(again, first);
    const char16_t* by_key = u"Open";
    EXPECT_EQ(text_origin_track(&by_key, TEXT_ORIGIN_MESSAGE_KEY, "open", nullptr), 1);
    EXPECT_NE(by_key, first);

    // Entries up to index 1024: its marker moves to the next high unit.
    std::u16string texts[1024];
    const char16_t* last = nullptr;
    for (int i = 2; i <= 1024; ++i) {
        texts[i - 1] = u"t" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(0x100 + i);
        last = texts[i - 1].c_str();
        ASSERT_EQ(text_origin_track(&last, TEXT_ORIGIN_OTHER_TEXT, "x", nullptr), i);
    }
    EXPECT_EQ(last[0], 0xD801);
    EXPECT_EQ(last[1], 0xDC00);

    int32_t index = -5;
    EXPECT_EQ(text_origin_get_index(by_key, &index), TEXT_ORIGIN_MESSAGE_KEY);
    EXPECT_EQ(index, 1);
    const char16_t* stored = nullptr;
    EXPECT_EQ(text_origin_get_entry(1024, &stored), TEXT_ORIGIN_OTHER_TEXT);
    EXPECT_EQ(stored, last + 2);
    EXPECT_EQ(text_origin_get_entry(-1, &stored), -1);
    EXPECT_EQ(text_origin_get_entry(1025, &stored), -1);
    EXPECT_EQ(text_origin_get_kind(0), TEXT_ORIGIN_MESSAGE_HANDLE);

    // The marker inside a longer text is found; a genuine surrogate pair
    // whose value is not below the entry count is no marker.
    const std::u16string framed = u"[" + std::u16string(by_key) + u"]";
    EXPECT_EQ(text_origin_find_marker(framed.c_str()), framed.c_str() + 1);
    const char16_t emoji[] = {0xD83D, 0xDE00, u'x', 0};
    EXPECT_EQ(text_origin_skip_marker(emoji), emoji);
    EXPECT_EQ(text_origin_get_index(emoji, &index), -1);
    EXPECT_EQ(index, TEXT_ORIGIN_NONE);
    EXPECT_EQ(text_origin_find_marker(emoji), nullptr);
}

TEST(TextOrigin, ResourceOriginsKeepCopiesOfTheirData)
{
    ASSERT_EQ(btk_putenv("TEXT_ORIGIN_TRACKING=1"), 0);
    char context[] = "dialog";
    char source[] = "Close";
    const char16_t* text = u"Schlie\u00dfen";
    ASSERT_EQ(text_origin_track(&text, TEXT_ORIGIN_RESOURCE, context, source), 0);
    std::strcpy(context, "xxxxxx");
    const void* first = nullptr;
    const void* second = nullptr;
    ASSERT_EQ(text_origin_get_info(0, &first, &second), TEXT_ORIGIN_RESOURCE);
    EXPECT_STREQ(static_cast<const char*>(first), "dialog");
    EXPECT_STREQ(static_cast<const char*>(second), "Close");
    // Another context is another entry; a null context is one of its own.
    const char16_t* other = u"Schlie\u00dfen";
    EXPECT_EQ(text_origin_track(&other, TEXT_ORIGIN_RESOURCE, "menu", "Close"), 1);
    const char16_t* none = u"Schlie\u00dfen";
    EXPECT_EQ(text_origin_track(&none, TEXT_ORIGIN_RESOURCE, nullptr, "Close"), 2);
    const char16_t* again = u"Schlie\u00dfen";
    EXPECT_EQ(text_origin_track(&again, TEXT_ORIGIN_RESOURCE, nullptr, "Close"), 2);
    EXPECT_EQ(again, none);
}
