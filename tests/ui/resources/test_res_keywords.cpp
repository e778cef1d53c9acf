/*
 * Checks how the parser reads Dialog definitions: component declarations, attribute names, and the
 * values that the different attribute types accept, store or refuse. Most tests run a table of
 * texts through parse() and compare the report, while others look into the stored settings and
 * nodes with definition() and settings_of(). Texts reuse the name d, so tests that parse
 * repeatedly release the context in between, or they would meet the earlier definition. The last
 * two tests cover the limit on nested definitions and the point at which a newly registered class
 * becomes known.
 */
#include "tests/ui/resources/parser_fixture.h"

namespace {

// A dialog with one Label "t" and the given settings.
std::string dialog_with(const std::string& settings)
{
    return "(Dialog d (Components (Label t)) (Resources " + settings + "))";
}

} // namespace

TEST_F(ParserTest, AttributeNamesIgnoreCaseAndReachTheDefinition)
{
    // The attribute is written "label" and still resolves to id 2, the same as Label. The
    // component name is looked up as it was declared, "Text".
    ASSERT_EQ(parse("(Dialog d (Components (Label Text) (PushButton ok))\n"
                    "  (Resources (Text.label \"Hello\") (.DefaultButton \"ok\")))"),
              0)
        << printed;
    int32_t count = 0;
    const ui_attr_setting* text = settings_of(definition("d"), "Text", &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(text[0].id, 2);
    EXPECT_STREQ(text[0].string_value, "Hello");
    // The .DefaultButton setting has no component before its dot and so belongs to the dialog
    // itself. The call overwrites count, which held the number for Text.
    const ui_attr_setting* own = settings_of(definition("d"), "", &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(own[0].id, 234);
    EXPECT_STREQ(own[0].string_value, "ok");
}

TEST_F(ParserTest, ValuesByType)
{
    struct Case {
        const char* setting;
        const char* report; // null: accepted
    };
    // The types differ in details that are easy to break. Boolean words are case-sensitive, unlike
    // attribute names: "On" passes and "on" does not. MaxLen takes a leading plus and even a plain
    // word, and needs exactly one value; TabStops refuses "+5" but may be empty. A Label refuses a
    // bare word, and a LabelMsgID refuses a quoted text.
    const Case cases[] = {
        {"(t.Visible True)", nullptr},
        {"(t.Visible On)", nullptr},
        {"(t.Visible Yes)", nullptr},
        {"(t.Visible 1)", nullptr},
        {"(t.Visible on)", "test.res Line 1: Invalid attribute format. Must be 'Yes', 'No', 'On', 'Off', 'True' or 'False'."},
        {"(t.Visible 3)", "test.res Line 1: Invalid attribute format. Must be 'Yes', 'No', 'On', 'Off', 'True' or 'False'."},
        {"(t.MaxLen +5)", nullptr},
        {"(t.MaxLen -5)", nullptr},
        {"(t.MaxLen Maybe)", nullptr},
        {"(t.MaxLen 5x)", "test.res Line 1: Invalid attribute format. (Must be integer value)"},
        {"(t.MaxLen \"5\")", "test.res Line 1: Invalid argument type (expecting a keyword)"},
        {"(t.MaxLen 5 6)", "test.res Line 1: Invalid arguments number (must be 1)"},
        {"(t.MaxLen)", "test.res Line 1: Invalid arguments number (must be 1)"},
        {"(t.TabStops -5 7)", nullptr},
        {"(t.TabStops)", nullptr},
        {"(t.TabStops +5)", "test.res Line 1: Invalid value type. (Must be an integer)"},
        {"(t.TabStops -)", "test.res Line 1: Invalid value type. (Must be an integer)"},
        {"(t.TabStops \"5\")", "test.res Line 1: Invalid argument type (must be a value)"},
        {"(t.Double 2.5e3)", nullptr},
        {"(t.Double 2.5x)", "test.res Line 1: Invalid argument type (must be float value)"},
        {"(t.Doubles 1 -2.5)", nullptr},
        {"(t.Label word)", "test.res Line 1: Invalid argument type (expecting a value)"},
        {"(t.LabelMsgID msg_key)", nullptr},
        {"(t.LabelMsgID \"text\")", "test.res Line 1: Invalid argument type (expecting a keyword)"},
        {"(t.Labels \"a\" \"b\")", nullptr},
        {"(t.Labels a)", "test.res Line 1: Invalid argument type (must be a value)"},
        {"(t.LabelsMsgIDs k1 k2)", nullptr},
        {"(t.Label (Grid (Rows 1) (Cols 1)))", "test.res Line 1: Invalid argument type (must be Grid definition)"},
    };
    for (const Case& c : cases)
        expect_outcome(dialog_with(c.setting), c.report);
}

TEST_F(ParserTest, StoredValues)
{
    // The settings come back in the order they are written, so s[0] is Visible and s[4] is Labels.
    ASSERT_EQ(parse(dialog_with("(t.Visible Mixed) (t.MaxLen -12) (t.TabStops -5 0 7) (t.Double 0.25) "
                                "(t.Labels \"one\" \"two\")")),
              0)
        << printed;
    int32_t count = 0;
    const ui_attr_setting* s = settings_of(definition("d"), "t", &count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(s[0].value_type, UI_PVAL_BOOL);
    // Mixed is accepted as a third boolean state and stored as 2, although the report for a bad
    // boolean does not list it.
    EXPECT_EQ(s[0].int_value, 2);
    EXPECT_EQ(s[1].value_type, UI_PVAL_INT);
    EXPECT_EQ(s[1].int_value, -12);
    // List values keep their length in count and their elements in an array: -5 0 7 gives a count
    // of 3, with 7 at index 2.
    ASSERT_EQ(s[2].count, 3);
    EXPECT_EQ(s[2].ints[0], -5);
    EXPECT_EQ(s[2].ints[2], 7);
    // 0.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(s[3].double_value, 0.25);
    ASSERT_EQ(s[4].count, 2);
    EXPECT_STREQ(s[4].strings[1], "two");
}

TEST_F(ParserTest, DuplicateSettings)
{
    struct Case {
        const char* settings;
        bool duplicate;
    };
    // The check depends on the order. A LabelMsgID after a Label counts as its duplicate, but a
    // Label after a LabelMsgID does not, and both are then kept. ModalOverride and ModalOveride
    // are two spellings of one attribute, so the second is dropped.
    const Case cases[] = {
        {"(t.Label \"a\") (t.Label \"b\")", true},
        {"(t.Label \"a\") (t.LabelMsgID key)", true},
        {"(t.LabelMsgID key) (t.Label \"a\")", false},
        {"(t.ModalOverride 1) (t.ModalOveride 1)", true},
    };
    for (const Case& c : cases) {
        _ui_parser_release_context(context.get());
        // The second setting is dropped (the strict check would fail the parse).
        EXPECT_EQ(parse(dialog_with(c.settings)), 0) << c.settings;
        EXPECT_EQ(reported("Duplicate attribute ("), c.duplicate) << c.settings << "\n" << printed;
        int32_t count = 0;
        (void)settings_of(definition("d"), "t", &count);
        // One setting is left after a duplicate, two otherwise. The parse answers 0 in both cases,
        // so this count and the report are what tell them apart.
        EXPECT_EQ(count, c.duplicate ? 1 : 2) << c.settings;
    }
    _ui_parser_release_context(context.get());
    ASSERT_EQ(parse(dialog_with("(t.Label \"a\") (t.Label \"b\")")), 0);
    EXPECT_TRUE(reported("test.res Line 1: Duplicate attribute (Label) on component (t).")) << printed;
}

TEST_F(ParserTest, DeclarationsAndLists)
{
    struct Case {
        const char* text;
        const char* report;
    };
    // A component name must be unique only within its class: two Labels named a clash, but a Label
    // and a PHolder may share the name. A Tab takes a list of page names after its own, a
    // CascadeButton no more than one menu pane, and a SubLayout just the layout's name.
    const Case cases[] = {
        {"(Dialog d (Components (Label a) (Label a)) (Resources))",
         "test.res Line 1: Component with this name (a) already exists."},
        {"(Dialog d (Components (Label a) (PHolder a)) (Resources))", nullptr},
        {"(Dialog d (Components x) (Resources))", "test.res Line 1: Invalid argument type (must be component name)"},
        // A word after a component of the same name is refused, not compared as a component.
        {"(Dialog d (Components (Tab p) p) (Resources))",
         "test.res Line 1: Invalid argument type (must be component name)"},
        {"(Dialog d (Components (Label a)) (Resources x))", "test.res Line 1: Invalid argument type (must be attribute name)"},
        {"(Dialog d (Components (Label a)))",
         "test.res Line 1: Dialog syntax error. Must be \"(Dialog <Name> (Components ...) (Resources ...))\"."},
        {"(Label a b)", "test.res Line 1: Component syntax error. Must be \"(<Component Type> <Component Name>)\"."},
        {"(Dialog d (Components (Tab pages p1 p2) (MenuBar bar m1) (CascadeButton c m2)) (Resources))", nullptr},
        {"(Dialog d (Components (CascadeButton c m1 m2)) (Resources))",
         "test.res Line 1: CascadeButton component syntax error. Must be \"(CascadeButton <Name> <MenuPane Name>)\"."},
        {"(Dialog d (Components (SubLayout a b)) (Resources))",
         "test.res Line 1: SubLayout syntax error. Must be \"(SubLayout <Layout Name>)\"."},
        {"(Dialog d (Components (Label a)) (Resources (b.Label \"x\")))", "test.res Line 1: No such component (b)."},
        {"(Dialog d (Components (Label a)) (Resources (a.Nothing \"x\")))",
         "test.res Line 1: No such attribute 'Nothing' for component (a)."},
        {"(Dialog d (Components (Label a)) (Resources (a \"x\")))",
         "test.res Line 1: Attribute name missing. Must be \"a.<Attribute>\"."},
    };
    for (const Case& c : cases) {
        _ui_parser_release_context(context.get());
        const int status = parse(c.text);
        if (c.report == nullptr) {
            EXPECT_EQ(status, 0) << c.text << "\n" << printed;
        } else {
            EXPECT_TRUE(reported(c.report)) << c.text << "\n" << printed;
        }
    }
    _ui_parser_release_context(context.get());
    ASSERT_EQ(parse("(Dialog d (Components (Tab pages p1 p2) (Label x)) (Resources))"), 0) << printed;
    // The components hang behind the definition's node in a next chain, in the order declared:
    // first the Tab, then the Label x.
    ui_parse_node* tab = definition("d")->next;
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->type, -4);
    // The page names of a Tab are kept in extra as an array closed by a null pointer, so two pages
    // take three entries.
    auto** pages = static_cast<char**>(tab->extra);
    ASSERT_NE(pages, nullptr);
    EXPECT_STREQ(pages[0], "p1");
    EXPECT_STREQ(pages[1], "p2");
    EXPECT_EQ(pages[2], nullptr);
    EXPECT_STREQ(tab->next->text, "x");
}

TEST_F(ParserTest, NinthPendingComponentListOverflows)
{
    // Builds from the inside out: the text starts as "x" and is wrapped once per level, so d0 is
    // the innermost dialog and the highest number the outermost.
    auto nest = [](int levels) {
        std::string text = "\"x\"";
        for (int i = 0; i < levels; ++i)
            text = "(Dialog d" + std::to_string(i) + " (Components (Label t)) (Resources (.Label " + text + ")))";
        return text;
    };
    // A dialog's component list stays pending while its Resources are read, and here the next
    // dialog stands inside them. Eight levels therefore need eight pending lists, which still fit;
    // the ninth fails the whole parse with -1.
    EXPECT_EQ(parse(nest(8)), 0) << printed;
    _ui_parser_release_context(context.get());
    EXPECT_EQ(parse(nest(9)), -1);
    EXPECT_TRUE(reported("Components stack overflowed.")) << printed;
}

TEST_F(ParserTest, ClassRegisteredLaterIsDeclarableAfterTheNextSetUp)
{
    // An unknown class at the top level is passed over without an error, so the status alone does
    // not show it and the count must be checked.
    EXPECT_EQ(parse("(Gauge g)"), 0);
    EXPECT_EQ(context->count, 0); // not yet a class: skipped
    ASSERT_EQ(_ui_krn_add_class(_ui_krn_class_root(), "Gauge", _ui_krn_get_num_classes(), nullptr), 0);
    // Registering the class does not reach a context already set up. The old content is released
    // first, then the context is initialised again, which makes the new class known to it.
    _ui_parser_release_context(context.get());
    _ui_parser_init_context(context.get());
    ASSERT_EQ(parse("(Gauge g)"), 0) << printed;
    ASSERT_EQ(context->count, 1);
    EXPECT_STREQ(context->layouts[0].node->class_name, "Gauge");
    EXPECT_GT(context->layouts[0].type, 0);
}
