// The clipboard without graphics: the in-memory store behind the portable
// entry points, its texts, markups and images, and the rows of the other
// display kinds.
#include "ui/platform/plat_clip.h"

#include <gtest/gtest.h>

#include "tests/ui/platform/clip_text.h"

#include <string>

#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Runs the portable clipboard calls against the in-memory store that serves UI_DISPLAY_NONE. Items
// go in through _ui_clipboard_set and come back through _ui_clipboard_get or the clipboard_text_of
// helper, while _ui_clipboard_has_data tells which kinds can be read. The store is shared by the
// tests of the process, so the fixture clears it on both sides of each one. The last test changes
// the display kind and puts it back itself, since TearDown only clears the store.
struct ClipboardTest : ::testing::Test {
    void SetUp() override
    {
        _ui_set_display_kind(UI_DISPLAY_NONE);
        _ui_memclip_clear();
    }
    void TearDown() override { _ui_memclip_clear(); }
};

} // namespace

TEST_F(ClipboardTest, EmptyTextsChangeNothingAndAnEmptyClipboardGivesAnEmptyText)
{
    // Reading text from an empty store succeeds with an empty string; a failed read would show as
    // "(failed)", as the RTF read in the next test does.
    EXPECT_EQ(clipboard_text_of(UI_CLIP_TEXT), u"");
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_TEXT), 0);
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, u"one\ntwo"), 0);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_TEXT), 1);
    // The cast gives both list elements one pointer type, which a bare nullptr would not. Both
    // count as success yet leave the earlier text in place.
    for (const char16_t* empty : {u"", static_cast<const char16_t*>(nullptr)}) {
        EXPECT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, empty), 0);
        EXPECT_EQ(clipboard_text_of(UI_CLIP_TEXT), u"one\ntwo");
    }
}

TEST_F(ClipboardTest, MarkupIsKeptByItsKindAndReadAsPlainText)
{
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_HTML, u"<B>bold</B> word"), 0);
    EXPECT_EQ(clipboard_text_of(UI_CLIP_TEXT), u"bold word");
    EXPECT_EQ(clipboard_text_of(UI_CLIP_HTML), u"<B>bold</B> word");
    EXPECT_EQ(clipboard_text_of(UI_CLIP_RTF), u"(failed)");
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_HTML), 1);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_RTF), 0);
    // A new item replaces the old one.
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, u"plain"), 0);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_HTML), 0);
}

TEST_F(ClipboardTest, KindsOutsideTheFourAndMissingOutputsFail)
{
    struct Case {
        int32_t kind;
        int has;
    };
    // -1 and 4 lie just outside the four kinds. The query answers 0 for them, while set and get
    // answer -1.
    for (const Case& c : {Case{-1, 0}, Case{4, 0}, Case{100, 0}}) {
        EXPECT_EQ(_ui_clipboard_has_data(c.kind), c.has) << c.kind;
        EXPECT_EQ(_ui_clipboard_set(c.kind, u"x"), -1) << c.kind;
        char16_t* text = nullptr;
        EXPECT_EQ(_ui_clipboard_get(c.kind, &text), -1) << c.kind;
    }
    // Text can be read even from an empty clipboard, so the -1 here comes from the null output
    // alone.
    EXPECT_EQ(_ui_clipboard_get(UI_CLIP_TEXT, nullptr), -1);
}

TEST_F(ClipboardTest, AnImageComesBackAsItsOwnCopyAndAnIncompleteOneEmptiesTheClipboard)
{
    uint8_t pixels[2 * 2 * 4] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    ui_image_info image{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS, 2, 2, 32, 0, 0,
                        pixels};
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, u"text"), 0);
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_IMAGE, &image), 0);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_IMAGE), 1);
    EXPECT_EQ(clipboard_text_of(UI_CLIP_TEXT), u"");
    ui_image_info back{};
    ASSERT_EQ(_ui_clipboard_get(UI_CLIP_IMAGE, &back), 0);
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.depth, 32);
    ASSERT_NE(back.pixels, nullptr);
    // A different address shows that the reader got its own copy, which it must release with
    // freemem.
    EXPECT_NE(back.pixels, pixels);
    EXPECT_EQ(std::string(back.pixels, back.pixels + sizeof pixels), std::string(pixels, pixels + sizeof pixels));
    freemem(back.pixels);

    // Only the pointer is cleared; the UI_IMGINFO_PIXELS bit stays set, so the null pointer by
    // itself makes the image incomplete.
    ui_image_info blank = image;
    blank.pixels = nullptr;
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_IMAGE, &blank), 0);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_IMAGE), 0);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_TEXT), 0);
}

TEST_F(ClipboardTest, DisplayKindOneKeepsOnlyImagesAndKindThreeNothing)
{
    uint8_t pixel[4] = {1, 2, 3, 4};
    ui_image_info image{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS, 1, 1, 32, 0, 0,
                        pixel};
    _ui_set_display_kind(1);
    EXPECT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, u"text"), -1);
    EXPECT_EQ(_ui_clipboard_set(UI_CLIP_IMAGE, &image), 0);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_IMAGE), 1);
    _ui_set_display_kind(3);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_IMAGE), 0);
    EXPECT_EQ(_ui_clipboard_set(UI_CLIP_IMAGE, &image), -1);
    _ui_set_display_kind(UI_DISPLAY_NONE);
}
