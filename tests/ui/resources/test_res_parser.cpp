/*
 * Parses small resource texts and checks the status, the printed reports and the definitions a
 * parse leaves in the context. The plain parser tests work on text alone, while the include tests
 * add a scratch folder as search path and write the included files there. The context keeps its
 * definitions from one parse to the next, so tests that parse independent texts release it in
 * between. The strict setting is not part of the context and has to be put back by hand.
 */
#include "tests/ui/resources/parser_fixture.h"

#include "tests/support/directory_guard.h"
#include "tests/ui/resources/search_fixture.h"
#include "ui/resources/res_read.h"

TEST_F(ParserTest, ShapesOfTheTextAndTheirReports)
{
    struct Case {
        const char* text;
        int status;
        const char* report; // null: nothing reported
    };
    const Case cases[] = {
        {"  \n! only a comment\n\t", 0, nullptr},
        {"()", -1, "Line 1: Unexpected ')' (Function name missing)."},
        {"\n((", -1, "Line 2: Function name missing"},
        {"(Label a)\n\nstray", -1, "Line 3: Expected '('"},
        {"(Label a))", -1, "Line 1: Expected '('"},
        {"(Dialog d (Components", -1, "Unexpected end of file found"},
        {"(Label \"open", -1, "Unexpected end of file found"},
        {"# include <x", -1, "Unexpected end of file found"},
        {"#inclde <x>", -1, "Line 1: Expected `include`"},
        {"#include [x]", -1, "Line 1: Expected `<>`"},
        {"(dialog d)", 0, nullptr}, // no keyword: skipped
    };
    for (const Case& c : cases) {
        _ui_parser_release_context(context.get());
        EXPECT_EQ(parse(c.text), c.status) << c.text;
        // A null report skips this check, so such a row proves only the status and the empty
        // table.
        if (c.report != nullptr) {
            EXPECT_TRUE(reported(c.report)) << c.text << "\n" << printed;
        }
        // Two rows hold a complete (Label a) ahead of the error, and the count must still be 0: a
        // failed parse takes back the definitions it had already made.
        EXPECT_EQ(context->count, 0) << c.text;
    }
}

TEST_F(ParserTest, WordsUpTo255Characters)
{
    struct Case {
        std::string text;
        const char* too_long;
    };
    const std::string w255(255, 'w');
    const std::string w256(256, 'w');
    const Case cases[] = {
        {"(" + w255 + ")", nullptr},
        {"(" + w256 + ")", "Line 1: Function name too long"},
        {"(Label " + w255 + ")", nullptr},
        {"(Label " + w256 + ")", "Line 1: Argument name too long"},
        {"#include <" + w255 + ">", nullptr},
        {"#include \"" + w256 + "\"", "Line 1: include name too long"},
    };
    for (const Case& c : cases) {
        _ui_parser_release_context(context.get());
        const int status = parse(c.text);
        if (c.too_long != nullptr) {
            EXPECT_EQ(status, -1);
            EXPECT_TRUE(reported(c.too_long)) << printed;
        } else {
            // Only the length report is ruled out here. The status stays unchecked because a word
            // that fits can still fail for another reason: no file is written for the 255-letter
            // include.
            EXPECT_EQ(printed.find("too long"), std::string::npos) << printed;
        }
    }
    // The loop ends on a failing row, so the longest name is parsed once more to see that it is
    // stored without being cut.
    _ui_parser_release_context(context.get());
    ASSERT_EQ(parse("(Label " + w255 + ")"), 0);
    ASSERT_EQ(context->count, 1);
    EXPECT_EQ(std::string(context->layouts[0].name), w255);
}

TEST_F(ParserTest, TheLayoutsTableHolds512Definitions)
{
    std::string text;
    for (int i = 0; i < 512; ++i)
        text += "(Label l" + std::to_string(i) + ")\n";
    ASSERT_EQ(parse(text), 0);
    EXPECT_EQ(context->count, 512);
    // Without the release the 512 definitions already held would count against the second text,
    // and it would fail before reaching the extra one.
    _ui_parser_release_context(context.get());
    EXPECT_EQ(parse(text + "(Label extra)"), -1);
    EXPECT_TRUE(reported("Too many layouts in one resource file")) << printed;
}

TEST_F(ParserTest, QuotedStringsAndComments)
{
    // The comment inside the word runs to the end of its line and is dropped together with the
    // newline, so "t" and "ail" join to the component name tail. Inside quotes the '!' is ordinary
    // text, \" becomes a quote, "\r\n" becomes "\n", and a backslash before another letter stays.
    ASSERT_EQ(parse("(Dialog d (Components (Label t!a comment\nail)) ! after\n"
                    "(Resources (tail.Label \"say \\\"hi\\\"\r\nback\\slash ! kept\")))"),
              0)
        << printed;
    int32_t count = 0;
    const ui_attr_setting* settings = settings_of(definition("d"), "tail", &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(settings[0].id, 2);
    EXPECT_STREQ(settings[0].string_value, "say \"hi\"\nback\\slash ! kept");
}

TEST_F(ParserTest, ScrolledLayoutDeclaredFirstMakesAScrolledDefinition)
{
    // The dialog names body as a ScrolledLayout before body is defined, and the later (Layout body
    // ...) takes that class and type -32. A plain SubLayout reference leaves early at -1.
    ASSERT_EQ(parse("(Layout early (Components (Label a)) (Resources))\n"
                    "(Dialog d (Components (ScrolledLayout body) (SubLayout early)) (Resources))\n"
                    "(Layout body (Components (Label b)) (Resources))"),
              0)
        << printed;
    ASSERT_NE(definition("early"), nullptr);
    ASSERT_NE(definition("body"), nullptr);
    EXPECT_EQ(definition("early")->type, -1);
    EXPECT_EQ(definition("body")->type, -32);
    EXPECT_STREQ(definition("body")->class_name, "ScrolledLayout");
}

TEST_F(ParserTest, StrictCheckFailsWhatIsOtherwiseSkipped)
{
    // The setter returns the earlier value, which is restored before the last parse. That parse
    // repeats the text that failed under the strict check and expects 0.
    const int previous = _ui_parser_set_strict_check(1);
    EXPECT_EQ(parse("(dialog d)"), -1);
    EXPECT_TRUE(reported("Line 1: Unknown keyword 'dialog'")) << printed;
    _ui_parser_release_context(context.get());
    EXPECT_EQ(parse("(Dialog d (Components (SubLayout s)) (Resources (s.Label \"x\")))"), -1);
    (void)_ui_parser_set_strict_check(previous);
    _ui_parser_release_context(context.get());
    EXPECT_EQ(parse("(Dialog d (Components (SubLayout s)) (Resources (s.Label \"x\")))"), 0) << printed;
}

// Runs the parser against included files. The search paths are started after the base fixture and
// reset before it is torn down.
struct IncludeTest : ParserTest {
    ScratchDir scratch;
    DirectoryGuard back;

    void SetUp() override
    {
        ParserTest::SetUp();
        start_search_paths_in(scratch.path());
    }
    void TearDown() override
    {
        _ui_search_path_reset();
        ParserTest::TearDown();
    }
};

TEST_F(IncludeTest, IncludedFilesAreReadOnceAfterTheText)
{
    ASSERT_TRUE(write_file(scratch / "common.res", "(Label shared)\n#include \"more.res\"\n"));
    ASSERT_TRUE(write_file(scratch / "more.res", "(Label more)\n"));
    // Both spellings name the same resource once ".res" is dropped, so the second is reported and
    // not read again. Included files wait until the including text is finished, which puts own
    // before shared and more.
    ASSERT_EQ(parse("#include <common.res>\n#include \"common\"\n(Label own)\n"), 0) << printed;
    ASSERT_EQ(include_res_array_count(context.get()), 2);
    EXPECT_STREQ(include_res_array_get(context.get(), 0), "common");
    EXPECT_STREQ(include_res_array_get(context.get(), 1), "more");
    ASSERT_EQ(context->count, 3);
    EXPECT_STREQ(context->layouts[0].name, "own");
    EXPECT_STREQ(context->layouts[1].name, "shared");
    EXPECT_STREQ(context->layouts[2].name, "more");
    EXPECT_TRUE(reported("resource name already exists \"common\"")) << printed;
    EXPECT_STREQ(context->file_name, "more.res");
}

TEST_F(IncludeTest, FailuresInIncludedFilesFailTheParse)
{
    ASSERT_TRUE(write_file(scratch / "broken.res", "\n()\n"));
    ASSERT_TRUE(write_file(scratch / "after.res", "(Label after)\n"));
    ASSERT_EQ(parse("(Label kept)"), 0);
    // Marks the first label as kept, so the failing parses below fall back to a count of 1 instead
    // of 0.
    context->kept = context->count;
    EXPECT_EQ(parse("#include <missing>\n(Label a)\n"), -1);
    EXPECT_TRUE(reported("Failed to load included resource file 'missing'")) << printed;
    EXPECT_EQ(context->count, 1);
    // Taken before the next parse, because the counter is not set back between parses. The three
    // newlines of the including text and the one ahead of "()" in broken.res make line + 4.
    const int32_t line = context->line;
    EXPECT_EQ(parse("#include <broken>\n#include <after>\n(Label b)\n"), -1);
    // The count goes on from the including text's last line.
    EXPECT_TRUE(reported("Line " + std::to_string(line + 4) + ": Unexpected ')' (Function name missing).")) << printed;
    EXPECT_EQ(context->count, 1);
    EXPECT_EQ(definition("after"), nullptr);
}

TEST_F(IncludeTest, ResourceTextsAreReadWhole)
{
    // The sizes lie at 4096, one to either side of it, at nothing and well beyond, where a reader
    // that works in blocks could lose or repeat characters. An empty file must give an empty
    // string, not null.
    for (const size_t size : {size_t{0}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{9000}}) {
        const std::string text(size, 'x');
        ASSERT_TRUE(write_file(scratch / "whole.res", text));
        char* read = _ui_mgr_read_res_file_text("whole", 0, nullptr, context.get());
        ASSERT_NE(read, nullptr) << size;
        EXPECT_EQ(std::string(read), text);
        freemem(read);
        EXPECT_STREQ(context->file_name, "whole.res");
        read = _ui_mgr_read_text_file((scratch / "whole.res").c_str());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::strlen(read), size);
        freemem(read);
    }
    EXPECT_EQ(_ui_mgr_read_res_file_text("absent", 0, nullptr, context.get()), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_mgr_read_text_file((scratch / "absent.txt").c_str()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open file '" + (scratch / "absent.txt") + "'"),
              std::string::npos);
}
