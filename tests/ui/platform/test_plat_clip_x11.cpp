// The Windows display kind's clipboard on a real X server, exchanged with
// another program (xclip): text with its line ends, empty texts, images as
// PNG, rich text through RTF both ways, and an image without pixels
// emptying the clipboard. Skipped, saying so, without a display or xclip.
#include "ui/platform/plat_clip.h"

#include <gtest/gtest.h>

#include "tests/ui/platform/clip_text.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/x_server_lock.h"
#include "tests/support/xclip_tool.h"
#include "ui/graphics/gfx_rtext.h"
#include "ui/images/img_start.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Exchanges clipboard contents with xclip through a real X server, in both directions. The toolkit
// side uses the portable clipboard calls under UI_DISPLAY_WINDOWS; xclip_tool::get reads what the
// toolkit offers, and xclip_tool::put makes xclip the owner so that the toolkit reads from it.
// SetUp opens its own connection, checks for xclip and takes the server lock before it touches the
// clipboard. TearDown takes the selection back while the Windows kind is still set, and only then
// changes the kind and closes the connection.
class SystemClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        // The connection is opened inside the condition, so probe stays null whenever this skip is
        // taken for lack of a display.
        if (display == nullptr || display[0] == '\0' || (probe = XOpenDisplay(nullptr)) == nullptr)
            GTEST_SKIP() << "no X display (the test command starts Xvfb)";
        if (!xclip_tool::available())
            GTEST_SKIP() << "xclip is not installed (the test command installs it)";
        // The selection is the server's: one test process at a time.
        ASSERT_TRUE(lock.Take());
        _ui_images_start();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped; a null probe means there is no display to clean
        // up on.
        if (probe == nullptr)
            return;
        // Taking the selection back (empty) ends any xclip still serving.
        ui_image_info nothing{};
        (void)_ui_clipboard_set(UI_CLIP_IMAGE, &nothing);
        // This comes after the emptying call above, which would otherwise go to the in-memory
        // store and leave the X selection alone.
        _ui_set_display_kind(UI_DISPLAY_NONE);
        XCloseDisplay(probe);
    }


    // The test's own connection, used to hand the selection to xclip and to ask who owns it.
    Display* probe = nullptr;
    XServerLock lock;
};

// A run's flags and length.
struct FlagsAndLength {
    // The run's attribute bits, or 0xFFFFFFFF for a run that has a colour.
    uint32_t flags;
    int32_t length;
    bool operator==(const FlagsAndLength&) const = default;
};

// Parses markup into a list of runs and stores its plain text in *plain. When parsing fails the
// list is empty and *plain keeps its old value, so a caller that reuses the string should compare
// the runs too.
std::vector<FlagsAndLength> runs_of(const std::u16string& markup, int32_t markup_kind, std::u16string* plain)
{
    std::vector<FlagsAndLength> runs;
    ui_rtext_run first = UI_RTEXT_DEFAULT_RUN;
    char16_t* text = nullptr;
    if (_ui_rtext_from_markup(markup.c_str(), markup_kind, &first, nullptr, &text) != 0)
        return runs;
    for (const ui_rtext_run* run = &first; run != nullptr; run = run->next) {
        // The tests here expect no colours, so a coloured run gets a flag value that matches none
        // of the expected ones and fails the comparison.
        if (run->foreground != -1 || run->background != -1)
            runs.push_back(FlagsAndLength{0xFFFFFFFF, run->length});
        else
            runs.push_back(FlagsAndLength{run->flags, run->length});
    }
    // The first run is a local variable; only those linked behind it are freed.
    _ui_rtext_free_runs(&first.next);
    *plain = text;
    freemem(text);
    return runs;
}

// The markup kind passed to _ui_rtext_from_markup for text read as UI_CLIP_HTML.
constexpr int32_t TAGS = 2;

} // namespace

TEST_F(SystemClipboardTest, TextGoesOutWithLineFeedsAndEmptyTextsChangeNothing)
{
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, u"first line\nsecond \u00e9"), 0);
    // Starts at -1 so that the check for 0 below passes only if the call has written it.
    int status = -1;
    // The line end goes out as a bare line feed, and U+00E9 as its two UTF-8 bytes C3 A9.
    EXPECT_EQ(xclip_tool::get("UTF8_STRING", &status), "first line\nsecond \xc3\xa9");
    EXPECT_EQ(status, 0);
    for (const char16_t* empty : {u"", static_cast<const char16_t*>(nullptr)})
        EXPECT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, empty), 0);
    EXPECT_EQ(clipboard_text_of(UI_CLIP_TEXT), u"first line\nsecond \u00e9");
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_RTF), 0);
    EXPECT_EQ(_ui_clipboard_has_data(4), 0);

    // xclip now owns the selection, so the reads below no longer see the toolkit's own item. The
    // closing line feed must survive as well.
    ASSERT_TRUE(xclip_tool::put(probe, "UTF8_STRING", "from\nelsewhere\n"));
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_TEXT), 1);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_IMAGE), 0);
    EXPECT_EQ(clipboard_text_of(UI_CLIP_TEXT), u"from\nelsewhere\n");
}

TEST_F(SystemClipboardTest, AnImageGoesAsPngAndComesBackEqual)
{
    // Partly transparent, so that decoding keeps 32 bits.
    uint8_t pixels[3 * 2 * 4] = {255, 0,   0,   255, 0,  255, 0,  128, 0,  0,  255, 64,
                                 10,  20,  30,  40,  50, 60,  70, 80,  90, 100, 110, 120};
    ui_image_info image{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS, 3, 2, 32, 0, 0,
                        pixels};
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_IMAGE, &image), 0);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_IMAGE), 1);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_TEXT), 0);
    int status = -1;
    // The first eight bytes of a PNG file are its fixed signature, enough to tell the format
    // without decoding.
    EXPECT_EQ(xclip_tool::get("image/png", &status).compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);

    ui_image_info back{};
    ASSERT_EQ(_ui_clipboard_get(UI_CLIP_IMAGE, &back), 0);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.depth, 32);
    ASSERT_NE(back.pixels, nullptr);
    // Compared as byte strings with explicit ends, because the pixels contain zero bytes.
    EXPECT_EQ(std::string(back.pixels, back.pixels + sizeof pixels), std::string(pixels, pixels + sizeof pixels));
    freemem(back.pixels);

    // Without pixels the clipboard is emptied.
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_TEXT, u"text"), 0);
    ui_image_info blank = image;
    blank.pixels = nullptr;
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_IMAGE, &blank), 0);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_IMAGE), 0);
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_TEXT), 0);
    EXPECT_EQ(clipboard_text_of(UI_CLIP_TEXT), u"");
    // With nothing on offer xclip fails, which shows the emptying from another program's side and
    // not just from the toolkit's.
    xclip_tool::get("UTF8_STRING", &status);
    EXPECT_NE(status, 0);
}

// Another program's text on the clipboard, then an image without pixels:
// the clipboard is ours and empty, no program reads anything from it.
TEST_F(SystemClipboardTest, AnImageWithoutPixelsEmptiesWhatAnotherProgramPutThere)
{
    ASSERT_TRUE(xclip_tool::put(probe, "UTF8_STRING", "theirs"));
    ASSERT_EQ(clipboard_text_of(UI_CLIP_TEXT), u"theirs");
    const Atom clipboard = XInternAtom(probe, "CLIPBOARD", False);
    // Noted before the clipboard is emptied, to compare with the owner afterwards.
    const ::Window theirs = XGetSelectionOwner(probe, clipboard);
    ui_image_info blank{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS, 2, 2, 32, 0, 0,
                        nullptr};
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_IMAGE, &blank), 0);
    for (int32_t kind : {UI_CLIP_TEXT, UI_CLIP_HTML, UI_CLIP_RTF, UI_CLIP_IMAGE})
        EXPECT_EQ(_ui_clipboard_has_data(kind), 0) << kind;
    EXPECT_EQ(clipboard_text_of(UI_CLIP_TEXT), u"");
    XSync(probe, False);
    const ::Window owner = XGetSelectionOwner(probe, clipboard);
    EXPECT_NE(owner, theirs);
    // Emptying means owning the selection with nothing to give, not leaving it without an owner;
    // hence the owner must be neither xclip's window nor None.
    EXPECT_NE(owner, static_cast<::Window>(None));
    int status = 0;
    for (const char* target : {"UTF8_STRING", "STRING", "image/png", "text/rtf"}) {
        // Reset for each target, so that a non-zero status has to come from this read and not from
        // the one before.
        status = 0;
        EXPECT_EQ(xclip_tool::get(target, &status), "") << target;
        EXPECT_NE(status, 0) << target;
    }
    // The owner may still answer a request for its list of targets, so only the absence of text
    // and image formats is checked.
    const std::string targets = xclip_tool::get("TARGETS", &status);
    EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("image/png"), std::string::npos) << targets;
}

TEST_F(SystemClipboardTest, ABoldWordRoundTripsThroughRtfWithDefaultAttributesElsewhere)
{
    // Given as tagged markup, but offered to other programs as RTF with plain text beside it.
    ASSERT_EQ(_ui_clipboard_set(UI_CLIP_HTML, u"one <B>two</B> three"), 0);
    int status = -1;
    const std::string rtf = xclip_tool::get("text/rtf", &status);
    EXPECT_EQ(rtf.compare(0, 6, "{\\rtf1"), 0) << rtf;
    EXPECT_NE(rtf.find("{\\b two}"), std::string::npos) << rtf;
    // The plain text goes beside it.
    EXPECT_EQ(xclip_tool::get("UTF8_STRING", &status), "one two three");

    // "one " is 4 units, "two" is 3, and the last run's 0 covers " three". The HTML and RTF
    // readings below must both give this list.
    const std::vector<FlagsAndLength> expected = {{0, 4}, {UI_RTEXT_BOLD, 3}, {0, 0}};
    std::u16string plain;
    EXPECT_EQ(runs_of(clipboard_text_of(UI_CLIP_HTML), TAGS, &plain), expected);
    EXPECT_EQ(plain, u"one two three");
    EXPECT_EQ(runs_of(clipboard_text_of(UI_CLIP_RTF), UI_RTEXT_CONTROL_WORDS, &plain), expected);
    EXPECT_EQ(plain, u"one two three");

    // Rich text of another program.
    ASSERT_TRUE(xclip_tool::put(probe, "text/rtf",
                                "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 say {\\i it}\\par again}"));
    // "say " is 4 units and "it" 2; \par becomes the line feed, which belongs to the last run.
    EXPECT_EQ(runs_of(clipboard_text_of(UI_CLIP_HTML), TAGS, &plain),
              (std::vector<FlagsAndLength>{{0, 4}, {UI_RTEXT_ITALIC, 2}, {0, 0}}));
    EXPECT_EQ(plain, u"say it\nagain");
    // xclip offers text/rtf alone here, so no plain text is reported even though the markup above
    // could be read.
    EXPECT_EQ(_ui_clipboard_has_data(UI_CLIP_TEXT), 0);

    // A Japanese document, its character written as two escapes in the
    // document's code page.
    ASSERT_TRUE(xclip_tool::put(probe, "text/rtf", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}"));
    // Two escapes become one character with default attributes, so a single run reaching to the
    // end is all there is.
    EXPECT_EQ(runs_of(clipboard_text_of(UI_CLIP_HTML), TAGS, &plain), (std::vector<FlagsAndLength>{{0, 0}}));
    EXPECT_EQ(plain, u"\u3042");
}
