// Link hover over rich text on a real Label: the HTML actions that pointer
// movement fires as the link under the pointer changes, the tooltips and
// the popup menu choice the boxes show, and the RichText switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_popup.h"
#include "ui/richtext/internal/rt_engine.h"
#include "ui/richtext/rt_html.h"

namespace {

constexpr int32_t HOVER_HTML_ID = 557;

// What reached the application and the help.
struct hover_log {
    std::vector<std::string> fired; // "Enter:identity:handler"
    std::vector<int32_t> notices;
};

hover_log& hover_seen()
{
    static hover_log log;
    return log;
}

int hover_fired(intptr_t data, intptr_t extra)
{
    const auto component = static_cast<db_handle>(data);
    const char* id = static_cast<const char*>(_ui_attr_retrieve_ptr(component, HOVER_HTML_ID));
    const char* handler = static_cast<const char*>(_ui_attr_retrieve_ptr(component, UI_ATTR_HTML_ACTION));
    const char* name = extra == UI_ACTION_HTML_ENTER ? "Enter" : extra == UI_ACTION_HTML_EXIT ? "Exit"
                                                             : extra == UI_ACTION_HTML_ACTIVATE ? "Activate"
                                                                                                : "RButtonArm";
    hover_seen().fired.push_back(std::string(name) + ":" + (id != nullptr ? id : "") + ":" +
                                 (handler != nullptr ? handler : ""));
    return 1;
}

struct RichHoverTest : ButtonKindTest {
    db_handle label = DB_HANDLE_ERROR;
    rt_box* document = nullptr;
    std::vector<rt_box*> texts;

    void SetUp() override
    {
        ButtonKindTest::SetUp();
        if (HasFatalFailure())
            return;
        hover_seen() = hover_log{};
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        loop.help_notify = [](db_handle, int32_t event) {
            hover_seen().notices.push_back(event);
            return 0;
        };
        _ui_loop_set_queries(&loop);
        build("(Label tip)", "(tip.Label \"x\")");
        label = component("tip");
        ASSERT_NE(label, DB_HANDLE_ERROR) << printed;
    }
    void TearDown() override
    {
        // A fresh cycle frees what the last one kept and clears the tooltip.
        _ui_html_hover_begin(0, 0);
        _ui_html_hover_update();
        _ui_html_document_free(&document, 0);
        (void)_ui_html_pointer_event(label, UI_ACTION_EXIT, 0, 0);
        (void)_ui_help_set_tooltip_text(nullptr);
        (void)_ui_krn_set_popup_menu_name(nullptr);
        _ui_loop_set_queries(nullptr);
        ButtonKindTest::TearDown();
    }

    // The markup as a document placed at (0, 0), recorded by a hover cycle
    // as the label's redraw would record it; its text boxes in order.
    void show(const char* html)
    {
        ui_html_params params{};
        params.zoom = 100;
        params.style_id = params.style_part = params.style_state = -1;
        for (int32_t& margin : params.margins)
            margin = 0;
        params.text_color = params.background_color = params.link_color = -1;
        params.base_font = static_cast<int32_t>(UI_FONT_NONE);
        // The no-graphics text row: 10 pixels a character.
        (void)_ui_krn_font_add("Arial", UI_FONT_ANY_STYLE, 0, nullptr);
        params.face = "Arial";
        params.size = 12;
        params.size_index = 7;
        document = _ui_html_parse(html, &params);
        ASSERT_NE(document, nullptr);
        _ui_html_layout(document, 400);
        ui_rect rect{0, 0, 400, 0};
        _ui_html_get_extent(document, &rect);
        _ui_html_hover_begin(0, 0);
        const ui_rect clip{0, 0, 400, 100};
        _ui_html_hover_register(document, &clip);
        _ui_html_hover_update();
        texts.clear();
        collect(document);
        for (const rt_box* text : texts)
            ASSERT_GT(text->width, 0) << "the text boxes need sizes to be found";
    }
    void collect(rt_box* box)
    {
        if (box->kind == RT_TEXT)
            texts.push_back(box);
        for (int32_t i = 0; i < _ui_html_child_count(box); ++i)
            collect(box->children[i]);
    }
    void listen(std::initializer_list<int32_t> actions)
    {
        for (const int32_t action : actions)
            ASSERT_EQ(_ui_krn_add_action(label, action, hover_fired, static_cast<intptr_t>(label), action), 0);
    }
    int move_to(int32_t action, const rt_box* box)
    {
        return _ui_html_pointer_event(label, action, box->x + 1, box->y + 1);
    }
    static std::u16string tooltip()
    {
        const char16_t* shown = _ui_help_set_tooltip_text(nullptr);
        const std::u16string out = shown != nullptr ? shown : u"";
        (void)_ui_help_set_tooltip_text(shown);
        return out;
    }
    static std::string popup_menu()
    {
        const char* pending = _ui_krn_set_popup_menu_name(nullptr);
        const std::string out = pending != nullptr ? pending : "";
        (void)_ui_krn_set_popup_menu_name(pending);
        return out;
    }
};

TEST_F(RichHoverTest, WordsOfOneIdentifiedLinkFireNoExitAndEnter)
{
    listen({UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT});
    show("<html><a id=L href=x onmousemove=m>one <b>two</b></a> <span title=a onmousemove=s1>three</span>"
         "<span title=b onmousemove=s2>four</span>");
    ASSERT_EQ(texts.size(), 5u);
    (void)move_to(UI_ACTION_MOVE, texts[0]);
    EXPECT_EQ(hover_seen().fired, std::vector<std::string>{"Enter:L:m"});
    (void)move_to(UI_ACTION_MOVE, texts[1]);
    EXPECT_EQ(hover_seen().fired.size(), 1u) << "the same identity";
    // Identities made of serials differ from box to box.
    hover_seen().fired.clear();
    (void)move_to(UI_ACTION_MOVE, texts[3]);
    (void)move_to(UI_ACTION_MOVE, texts[4]);
    const std::string three = "::" + std::to_string(texts[3]->serial);
    const std::string four = "::" + std::to_string(texts[4]->serial);
    EXPECT_EQ(hover_seen().fired,
              (std::vector<std::string>{"Exit:L:m", "Enter:" + three + ":s1", "Exit:" + three + ":s1",
                                        "Enter:" + four + ":s2"}));
    // Leaving the label fires the exit of what was hovered.
    hover_seen().fired.clear();
    EXPECT_EQ(_ui_html_pointer_event(label, UI_ACTION_EXIT, 0, 0), 0);
    EXPECT_EQ(hover_seen().fired, std::vector<std::string>{"Exit:" + four + ":s2"});
}

// Components free the document they drew at once; until the next cycle
// begins its links are still found, and still hovered.
TEST_F(RichHoverTest, ADocumentFreedAfterItsDrawingKeepsItsLinksUntilTheNextCycle)
{
    listen({UI_ACTION_HTML_ENTER, UI_ACTION_HTML_EXIT});
    show("<html><a id=L onmousemove=m>one</a> <a id=M onmousemove=n>two</a>");
    ASSERT_EQ(texts.size(), 3u);
    const ui_point first = {texts[0]->x + 1, texts[0]->y + 1};
    _ui_html_document_free(&document, 0);
    ASSERT_EQ(document, nullptr);
    (void)move_to(UI_ACTION_MOVE, texts[0]);
    (void)move_to(UI_ACTION_MOVE, texts[2]);
    EXPECT_EQ(hover_seen().fired, (std::vector<std::string>{"Enter:L:m", "Exit:L:m", "Enter:M:n"}));
    // The next cycle frees it: its links are found no more.
    _ui_html_hover_begin(0, 0);
    _ui_html_hover_update();
    hover_seen().fired.clear();
    EXPECT_EQ(_ui_html_pointer_event(label, UI_ACTION_MOVE, first.x, first.y), 0);
    EXPECT_TRUE(hover_seen().fired.empty());
}

TEST_F(RichHoverTest, TitlesShowAsTooltipsWithoutAnyCallback)
{
    show("<html><span title='a &lt;tip&gt;'>tipped</span> <span>plain</span>");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(std::string(_ui_html_link_id(texts[0])), "::" + std::to_string(texts[0]->serial));
    (void)move_to(UI_ACTION_MOVE, texts[0]);
    EXPECT_EQ(tooltip(), u"a <tip>");
    EXPECT_EQ(hover_seen().notices, std::vector<int32_t>{3});
    EXPECT_TRUE(hover_seen().fired.empty());
    // Moving off the titled box takes the tooltip away.
    (void)move_to(UI_ACTION_MOVE, texts[2]);
    EXPECT_EQ(tooltip(), u"");
    EXPECT_EQ(hover_seen().notices, (std::vector<int32_t>{3, 2}));
    // The help keeps the tooltip's text: it is the engine's own copy, still
    // whole after the document that gave it was freed.
    (void)move_to(UI_ACTION_MOVE, texts[0]);
    _ui_html_document_free(&document, 0);
    _ui_html_hover_begin(0, 0);
    EXPECT_EQ(tooltip(), u"a <tip>");
}

TEST_F(RichHoverTest, AContextMenuPicksThePopupAndFiresWithoutACallback)
{
    listen({UI_ACTION_HTML_ACTIVATE});
    show("<html><span oncontextmenu=EditMenu onclick=go>menu</span>");
    ASSERT_EQ(texts.size(), 1u);
    (void)move_to(UI_ACTION_MOVE, texts[0]);
    EXPECT_EQ(popup_menu(), "EditMenu");
    hover_seen().fired.clear();
    const std::string identity = "::" + std::to_string(texts[0]->serial);
    // HTMLRButtonArm fires even though no callback asks for it: the
    // attributes show that it went through.
    // Without a callback the press is not taken from the label.
    EXPECT_EQ(move_to(UI_ACTION_R_BUTTON_ARM, texts[0]), 0);
    const char* id = static_cast<const char*>(_ui_attr_retrieve_ptr(label, HOVER_HTML_ID));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(std::string(id), identity);
    // A press the application hears is the link's.
    EXPECT_EQ(move_to(UI_ACTION_L_BUTTON_ARM, texts[0]), 1);
    EXPECT_EQ(hover_seen().fired, std::vector<std::string>{"Activate:" + identity + ":go"});
    // Over nothing the choice goes.
    EXPECT_EQ(_ui_html_pointer_event(label, UI_ACTION_MOVE, 399, 99), 0);
    EXPECT_EQ(popup_menu(), "");
}

TEST_F(RichHoverTest, OnlyRichTextTwoIsRich)
{
    for (const int32_t rich : {0, 1, 2, 3}) {
        ASSERT_EQ(_ui_attr_modify_int(label, UI_ATTR_RICH_TEXT, rich), 0);
        const char16_t* text = u"<html>x";
        EXPECT_EQ(_ui_html_component_is_html(label, &text), rich == 2 ? 1 : 0) << rich;
        const char16_t* later = u"x<html>";
        EXPECT_EQ(_ui_html_component_is_html(label, &later), 0) << rich;
    }
}

} // namespace
