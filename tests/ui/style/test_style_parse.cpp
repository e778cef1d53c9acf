// The style definition reader: keywords, line errors, section inheritance,
// colour values and pseudo-images, text values, margins, window colours
// and class defaults.
#include <cstring>
#include <string>

#include "tests/ui/style/style_fixture.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The fixture owns the entry list of the latest parse() and frees it on teardown. Data from
// build() is released by the test itself through style_data_free.
struct StyleParseTest : StyleTest {
    ui_style_entry* entries = nullptr;

    void TearDown() override
    {
        style_free_entries(&entries);
        StyleTest::TearDown();
    }

    // Parses text; the messages it reported.
    std::string parse(const std::string& text, ui_color_scheme** scheme = nullptr,
                      ui_style_class_default** defaults = nullptr)
    {
        // Drops the previous list, so a test may parse several texts and each count covers the
        // newest one only. Pointers into the older entries are invalid from here on.
        style_free_entries(&entries);
        const ui_style_source source = {text.c_str(), static_cast<int32_t>(text.size()), nullptr};
        // The reader reports bad lines on stderr, which is the only place the tests can see them.
        // GoogleTest allows one stderr capture at a time, so each capture has to be ended before
        // the next begins.
        testing::internal::CaptureStderr();
        entries = _ui_style_parse_lines(&source, scheme, nullptr, defaults);
        return testing::internal::GetCapturedStderr();
    }

    // The style data of text, not compacted.
    ui_style_part_record* build(const std::string& text)
    {
        char name[1024] = "";
        testing::internal::CaptureStderr();
        // The result is kept as an untyped pointer, because style_data_free takes the address of
        // one, and is also returned as an array of records indexed by part id. After data is
        // freed, the returned pointer must not be used. The captured messages are discarded, so
        // callers check for null instead.
        data = _ui_style_build_data("test", nullptr, text.c_str(), static_cast<int32_t>(text.size()), 0, name,
                                    nullptr, nullptr, nullptr, nullptr, -1);
        testing::internal::GetCapturedStderr();
        return static_cast<ui_style_part_record*>(data);
    }
    void* data = nullptr;
};

TEST_F(StyleParseTest, KeywordsLookUpWithoutCaseAndNameParts)
{
    EXPECT_EQ(_ui_style_part_id("pushbutton"), 0);
    // Several keywords may share one part id, so looking up a name and then its id does not always
    // give the same word back: this one maps to 72, whose name is GroupHeaderCollapsedButton.
    // TabTopPage and TabPage share 101 in the same way.
    EXPECT_EQ(_ui_style_part_id("GroupHeaderCollapsedRightButton"), 72);
    EXPECT_EQ(_ui_style_part_id("TabTopPage"), 101);
    EXPECT_EQ(_ui_style_part_id(""), -1);
    EXPECT_EQ(_ui_style_part_id("NoSuchPart"), -1);
    EXPECT_STREQ(_ui_style_part_name(72), "GroupHeaderCollapsedButton");
    EXPECT_STREQ(_ui_style_part_name(101), "TabPage");
    EXPECT_STREQ(_ui_style_part_name(241), "SmallQuestionImage");
    // Part 241 is the last one with a name, and the id after it gives null instead of reading on.
    EXPECT_EQ(_ui_style_part_name(242), nullptr);
    EXPECT_EQ(_ui_style_state_keyword("HOTCHECKED"), 6);
    EXPECT_EQ(_ui_style_property_keyword("backgroundimage"), UI_STYLE_PROP_BG_IMAGE);
    EXPECT_EQ(_ui_style_color_keyword("3DText"), 36);
    EXPECT_EQ(_ui_style_color_keyword("transparent"), 255);
    EXPECT_EQ(_ui_style_sizing_keyword("TrueSize"), 4);
    EXPECT_EQ(_ui_style_position_keyword("Middle"), 5);
    EXPECT_EQ(_ui_style_font_keyword("DesktopFont"), 6);
}

TEST_F(StyleParseTest, ErroneousLinesAreReportedWithTheirNumberAndAddNothing)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"[PushButton(Hot]", "Missing )"},
        {"[PushButton", "Missing ]"},
        {"[NoSuchPart]", "Unknown token"},
        {"[PushButton(Sideways)]", "Unknown token"},
        {"NoSuchProperty = 1", "Unknown token"},
        {"FGColor = NoColour", "Missing value"},
        {"GlyphPosition = Nowhere", "Missing value"},
        {"ContentMargins = 1, 2, 3", "Missing values"},
        {"Size = 4", "Missing values"},
        {"TransitionDuration = soon", "Missing value"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("[ListItem]\n") + c.line + "\n";
        const std::string out = parse(text);
        const std::string want = std::string(c.line) + ": " + c.error + " at line 2";
        EXPECT_NE(out.find(want), std::string::npos) << c.line << " gave " << out;
        // The count is zero although the ListItem header was accepted, because a header adds no
        // entry of its own.
        EXPECT_EQ(xar_count(&entries), 0) << c.line;
    }
    // A property before any section.
    const std::string out = parse("FGColor = Red\n");
    // FGColor and Red are both known words, yet with no section open the property is reported as
    // an unknown token.
    EXPECT_NE(out.find("FGColor = Red: Unknown token at line 1"), std::string::npos) << out;
}

TEST_F(StyleParseTest, AnErroneousHeaderKeepsThePreviousSectionAndABadBaseStillOpensItsOwn)
{
    // The state Nope is unknown, so PushButton stays open and Red goes to part 0. The ListItem
    // header has an unknown base but a valid part, so it opens part 68 without inheriting, and
    // Blue, colour 12, lands there.
    parse("[PushButton]\n[PushButton(Nope)]\nFGColor = Red\n[ListItem = NoSuchPart]\nBGColor = Blue\n");
    ASSERT_EQ(xar_count(&entries), 2);
    EXPECT_EQ(entries[0].part, 0);
    EXPECT_EQ(entries[0].kind, UI_STYLE_PROP_FG);
    EXPECT_EQ(entries[1].part, 68);
    EXPECT_EQ(entries[1].values[0], 12);
}

TEST_F(StyleParseTest, InheritanceCopiesTheNamedStates)
{
    // The headers cover the ways to inherit. A state on the left alone takes the same state of the
    // base, a state on the right alone is copied into Normal, and no state on either side copies
    // the whole record.
    ui_style_part_record* records = build("[TableCell(Selected)]\nFGColor = Red\n"
                                          "[TableCell(Hot)]\nBGColor = Blue\nContentOffset = 2, 3\n"
                                          "[ListItem(Selected) = TableCell]\n"
                                          "[ListItem = TableCell(Hot)]\n"
                                          "[TreeNode =TableCell]\n"
                                          "[MenuText= TableCell]\n");
    ASSERT_NE(records, nullptr);
    const ui_style_part_record& list = records[68];
    EXPECT_EQ(list.fg[UI_STYLE_SELECTED], 9);  // Selected into Selected
    EXPECT_EQ(list.bg[UI_STYLE_NORMAL], 12);   // Hot into Normal
    EXPECT_EQ(list.offset[UI_STYLE_NORMAL].x, 2);
    // Hot was copied into Normal only, so the Hot state of ListItem stays unset at -1.
    EXPECT_EQ(list.bg[UI_STYLE_HOT], -1);
    EXPECT_EQ(records[174].fg[UI_STYLE_SELECTED], 9); // the whole record
    EXPECT_EQ(records[174].bg[UI_STYLE_HOT], 12);
    // A header word running into "=" is a plain header.
    EXPECT_EQ(records[92].fg[UI_STYLE_SELECTED], -1);
    style_data_free(&data);
}

TEST_F(StyleParseTest, FourNumberBackgroundsArePseudoImagesThatAKeywordColourClears)
{
    ui_style_part_record* records = build("[PushButton]\nBGColor = 255 0 0 128\n[PushButton(Hot)]\n"
                                          "BGColor = 255 0 0 128\nBGColor = Red\nGlowColor = 1 2 3 96\n");
    ASSERT_NE(records, nullptr);
    const db_handle image = records[0].bg_image[0];
    ASSERT_NE(image, DB_HANDLE_ERROR);
    const StyleFakeImage& fake = style_fakes().images[image];
    // The name holds the colour with alpha in the top byte and red in the lowest, so 255 0 0 128
    // becomes 0x800000ff. The leading space is part of it: without the space, or with one digit
    // fewer, the name is rejected below.
    EXPECT_EQ(fake.name, " 0x800000ff");
    EXPECT_EQ(fake.depth, 32);
    EXPECT_EQ(fake.pixels, (std::vector<uint8_t>{255, 0, 0, 128}));
    // The image takes the place of the background colour, which stays unset. In the Hot section
    // the order is reversed: the later keyword colour removes the image and sets colour 9.
    EXPECT_EQ(records[0].bg[0], -1);
    EXPECT_EQ(records[0].bg_image[UI_STYLE_HOT], DB_HANDLE_ERROR);
    EXPECT_EQ(records[0].bg[UI_STYLE_HOT], 9);
    // A glow colour with four numbers is packed into one value and not made into an image. Alpha
    // 96 is 0x60, so 1 2 3 96 gives 0x60030201.
    EXPECT_EQ(static_cast<uint32_t>(records[0].glow[UI_STYLE_HOT]), 0x60030201u);
    int32_t r = 0, g = 0, b = 0, a = 0;
    EXPECT_EQ(_ui_style_parse_color_image_name(" 0x800000ff", &r, &g, &b, &a), 1);
    // Compares three components at once. Each is below 1000, so different colours cannot give the
    // same sum.
    EXPECT_EQ(r * 1000000 + g * 1000 + b, 255000000);
    EXPECT_EQ(a, 128);
    EXPECT_EQ(_ui_style_parse_color_image_name(" 0x800000f", nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(_ui_style_parse_color_image_name("0x800000ff", nullptr, nullptr, nullptr, nullptr), 0);
    style_data_free(&data);
}

TEST_F(StyleParseTest, TextValuesEndAtSemicolonsAndMarginsKeepTheirLowBits)
{
    parse("Name = Fancy Style   ; the name\n[PushButton]\nGlyph = my glyph  ; note\nFont = bold\n"
          "ContentMargins = -1, 2, 3, 4\nSizingType = TileVert\n");
    ASSERT_EQ(xar_count(&entries), 5);
    // The style name loses the spaces before the semicolon, but the glyph text keeps its two. Name
    // also stands before the first section, where FGColor would be an error.
    EXPECT_STREQ(entries[0].text, "Fancy Style");
    EXPECT_STREQ(entries[1].text, "my glyph  ");
    EXPECT_STREQ(entries[2].text, "bold");
    // A margin is stored as its low 16 bits, so -1 reads back as 65535.
    EXPECT_EQ(entries[3].values[0], 65535);
    EXPECT_EQ(entries[3].values[3], 4);
    EXPECT_EQ(entries[4].values[0], 1);
}

TEST_F(StyleParseTest, WindowColoursFoldIntoEightUserColours)
{
    std::string text;
    const char* const keys[] = {"VeryLight3DShadow", "Light3DShadow", "Dark3DShadow", "VeryDark3DShadow",
                                "WindowBackground",  "WindowText",    "SunkenBackground", "DisabledText",
                                "MenuBackground"};
    // Each key gets its own blue value, from 10 to 18, so a colour stored in the wrong slot shows
    // up.
    for (int i = 0; i < 9; ++i)
        text += std::string(keys[i]) + " = 1 2 " + std::to_string(10 + i) + "\n";
    text += "MenuText = Red\nSelectedText = 12\n";
    ui_color_scheme* scheme = nullptr;
    parse(text, &scheme);
    ASSERT_NE(scheme, nullptr);
    // The first eight colours move to the user table, and the window slot keeps 0x80 plus the
    // index there.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(scheme->window[i], 0x80u + i) << i;
    // The ninth colour finds the user table full and is stored directly: 1 2 18 becomes
    // 0x01120201, with blue 18 as 0x12.
    EXPECT_EQ(scheme->window[8], 0x01120201u);
    EXPECT_EQ(scheme->user[0], 0x010A0201u);
    // The window array begins at colour 16, so that is subtracted from the colour number. A
    // keyword and a plain number both store an index, here 9 for Red and 12 as written, and a
    // colour that no line sets reads 0xFFFFFFFF.
    EXPECT_EQ(scheme->window[25 - 16], 9u);
    EXPECT_EQ(scheme->window[27 - 16], 12u);
    EXPECT_EQ(scheme->window[30 - 16], 0xFFFFFFFFu);
    // Without window colour lines there is no scheme.
    parse("[PushButton]\nFGColor = Red\n", &scheme);
    EXPECT_EQ(scheme, nullptr);
}

TEST_F(StyleParseTest, ClassDefaultsNameAClassAndOneOfItsAttributes)
{
    ui_style_class_default* defaults = nullptr;
    // DialogStyle is a byte attribute, HelpTag a text one (accepted, not kept).
    const std::string out = parse("Dialog.DialogStyle = 4\nDialog.NoSuchThing = 1\nNoClass.DialogStyle = 1\n"
                                  "Dialog.HelpTag = 3\n",
                                  nullptr, &defaults);
    ASSERT_EQ(xar_count(&defaults), 1) << out;
    EXPECT_EQ(defaults[0].class_id, _ui_krn_class_id_from_name("Dialog"));
    EXPECT_EQ(defaults[0].attribute, 16);
    EXPECT_EQ(defaults[0].value, 4);
    EXPECT_NE(out.find("Dialog.NoSuchThing = 1: Unknown token at line 2"), std::string::npos) << out;
    EXPECT_NE(out.find("NoClass.DialogStyle = 1: Unknown token at line 3"), std::string::npos) << out;
    EXPECT_EQ(out.find("line 4"), std::string::npos) << out;
    // Unlike the entry list, this array belongs to the caller, and the fixture does not free it.
    xar_free(&defaults);
}

} // namespace
