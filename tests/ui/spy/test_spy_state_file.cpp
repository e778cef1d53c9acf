// The tool's state files: the scan of a file's text (quotes, backslashes,
// nesting, lines without values, unknown components), the escapes, and on
// the toolkit started without graphics the block written for a PushButton,
// the attributes worth recording and the names read back to ids.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/ui/spy/spy_state_fixture.h"
#include "ui/commands/cmd_define.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_state_file.h"

namespace {

constexpr int32_t SSF_ATTR_MODAL_OVERRIDE = 42;

// "device/component:name,name;..." of the blocks, the unknown device "x"
// left unread.
std::string scanned(const std::string& text)
{
    const auto blocks = _ui_spy_state_scan(text.data(), text.size(), [](const std::string& device, const std::string&) {
        return device != "x";
    });
    std::string out;
    for (const ui_spy_state_block& block : blocks) {
        out += (out.empty() ? "" : ";") + block.device + "/" + block.component + ":";
        for (size_t i = 0; i < block.attributes.size(); ++i)
            out += (i == 0 ? "" : ",") + block.attributes[i];
    }
    return out;
}

TEST(SpyStateScan, FindsEachClosedBlockAndItsAttributeNames)
{
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"(PushButton d/ok\n    (ok.Label \"OK\")\n    (ok.Visible 1)\n)\n\n", "d/ok:Label,Visible"},
        // Parentheses inside quotes, and a quote after a backslash, are text.
        {"(PushButton d/ok\n    (ok.Label \"a \\\") (b\")\n    (ok.Visible 1)\n)\n\n(Label d/l\n    (l.Label \"(\")\n)\n",
         "d/ok:Label,Visible;d/l:Label"},
        // An even run of backslashes leaves the quote a quote.
        {"(Label d/l\n    (l.Label \"a\\\\\\\\\")\n    (l.Visible 0)\n)\n", "d/l:Label,Visible"},
        // A line without values (an empty array) still closes.
        {"(List d/l\n    (l.Names)\n    (l.Visible 1)\n)\n(List d/m\n)\n", "d/l:Names,Visible;d/m:"},
        // An unknown component's block is passed over, quotes and all.
        {"(PushButton x/gone\n    (gone.Label \")\")\n)\n(PushButton d/ok\n    (ok.ModalOveride 1)\n)\n",
         "d/ok:ModalOveride"},
        // Deeper nesting, a word without a dot and a block left open.
        {"(Tree d/t\n    (t.Names (\"a\" \"b\"))\n    (nodot 1)\n)\n(Tree d/u\n    (u.Rows 3)\n", "d/t:Names"},
        // Stray closing parentheses and a header without a component.
        {")) (Label nodevice\n    (a.Label 1)\n)\n(Label d/z\n)", "d/z:"},
        {"(", ""},
        {"(Label d/l\n    (", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scanned(c.text), c.want) << c.text;
}

TEST(SpyStateScan, StaysInsideTextThatIsNotTerminated)
{
    // The scan is given a length: what follows it is never read.
    const char text[] = "(Label d/l\n    (l.Label \"x\")\n)XXXX";
    const auto blocks = _ui_spy_state_scan(text, sizeof text - 6, nullptr);
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(_ui_spy_state_scan(text, sizeof text - 5, nullptr).size(), 1u);
    EXPECT_TRUE(_ui_spy_state_scan(nullptr, 10, nullptr).empty());
}

TEST(SpyEscapes, ControlCharactersQuotesAndBackslashes)
{
    struct Case {
        std::u16string text;
        std::u16string want;
    };
    const Case cases[] = {
        {u"plain", u"plain"},
        {u"\a\b\t\n\v\f\r\x1a", u"\\a\\b\\t\\n\\v\\f\\r\\z"},
        {u"say \"hi\"\\", u"say \\\"hi\\\"\\\\"},
        {u"\x1b\x06\x0e\u00e9", u"\x1b\x06\x0e\u00e9"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_spy_escape_wide(c.text), c.want);
    EXPECT_EQ(_ui_spy_escape("a\t\"b\""), "a\\t\\\"b\\\"");
}

TEST(SpyPointerText, TheWholeAddressIsPrinted)
{
    struct Case {
        uintptr_t address;
        const char* want;
    };
    const Case cases[] = {
        {0, "NULL"},
        {0x7ffd12345678, "0x00007ffd12345678"},
        {0xdeadbeef00000010, "0xdeadbeef00000010"},
        {0x123456789abcdef0, "0x123456789abcdef0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_spy_pointer_text(reinterpret_cast<const void*>(c.address)), c.want) << c.want;
}

class SpyStateFile : public SpyStateDialogTest {
protected:
    std::string block(db_handle component, std::vector<int32_t> attributes)
    {
        std::string text;
        EXPECT_EQ(_ui_spy_state_write_component(&text, component, attributes.data(),
                                                static_cast<int32_t>(attributes.size())),
                  0);
        return text;
    }
};

TEST_F(SpyStateFile, WritesTheBlockOfAPushButton)
{
    EXPECT_EQ(block(m_ok, {SPY_FIXTURE_ATTR_LABEL, SPY_FIXTURE_ATTR_VISIBLE}),
              "(PushButton d/ok\n    (ok.Label \"OK\")\n    (ok.Visible 1)\n)\n\n");
    EXPECT_EQ(block(m_ok, {}), "(PushButton d/ok\n)\n\n");
    // Ids without a name or a type are left out.
    EXPECT_EQ(block(m_ok, {0, 599, SPY_FIXTURE_ATTR_VISIBLE}), "(PushButton d/ok\n    (ok.Visible 1)\n)\n\n");
    std::string text;
    EXPECT_EQ(_ui_spy_state_write_component(&text, DB_HANDLE_ERROR, nullptr, 0), -1);
    EXPECT_EQ(text, "");
}

TEST_F(SpyStateFile, AnImageThatCannotBeFoundIsMarked)
{
    const int32_t bitmap = _ui_spy_state_attr_id(m_ok, "Bitmap");
    ASSERT_GT(bitmap, 0);
    struct Case {
        const char* image;
        const char* want;
    };
    const Case cases[] = {
        {"UI dir open image", "    (ok.Bitmap \"UI dir open image\")\n"},
        {"spy no such picture", "    (ok.Bitmap \"spy no such picture (NOT FOUND)\")\n"},
        {"", "    (ok.Bitmap \"\")\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_attr_modify_str(m_ok, bitmap, c.image), 0) << c.image;
        EXPECT_NE(block(m_ok, {bitmap}).find(c.want), std::string::npos) << block(m_ok, {bitmap});
    }
}

TEST_F(SpyStateFile, ALabelWithQuotesAndParenthesesLoadsBackWithEveryBlock)
{
    const std::u16string label = u"say \"(hi)\"\t\u00e9";
    ASSERT_EQ(_ui_attr_modify_str(m_ok, SPY_FIXTURE_ATTR_LABEL, label.c_str()), 0);
    const db_handle list = _ui_mgr_find_component("d", "names");
    ASSERT_NE(list, DB_HANDLE_ERROR);
    const int32_t names_id = _ui_spy_state_attr_id(list, "Names");
    ASSERT_GT(names_id, 0);
    const std::string text = block(m_ok, {SPY_FIXTURE_ATTR_LABEL, SSF_ATTR_MODAL_OVERRIDE}) + block(list, {names_id}) +
                             block(m_ok, {SPY_FIXTURE_ATTR_VISIBLE});
    EXPECT_NE(text.find("(ok.Label \"say \\\"(hi)\\\"\\t\xc3\xa9\")\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    (ok.ModalOveride 0)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    (names.Names)\n"), std::string::npos) << text;
    EXPECT_EQ(scanned(text), "d/ok:Label,ModalOveride;d/names:Names;d/ok:Visible");
}

TEST_F(SpyStateFile, NamesReadBackToTheirIds)
{
    struct Case {
        const char* name;
        int32_t want;
    };
    const Case cases[] = {
        {"Label", SPY_FIXTURE_ATTR_LABEL},
        {"Visible", SPY_FIXTURE_ATTR_VISIBLE},
        {"ModalOveride", SSF_ATTR_MODAL_OVERRIDE},
        {"ModalOverride", SSF_ATTR_MODAL_OVERRIDE},
        {"Expanded", 4}, // "_Expanded" with its "_" ignored
        {"label", -1},
        {"NoSuchAttribute", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_spy_state_attr_id(m_ok, c.name), c.want) << c.name;
}

TEST_F(SpyStateFile, CollectsNamedAttributesSortedAndMarksTheModified)
{
    std::vector<ui_spy_attr_entry> before;
    ASSERT_GT(_ui_spy_collect_attrs(m_ok, &before), 0);
    ASSERT_EQ(_ui_attr_modify_int(m_ok, SPY_FIXTURE_ATTR_VISIBLE, 0), 0);
    std::vector<ui_spy_attr_entry> entries;
    const int collected = _ui_spy_collect_attrs(m_ok, &entries);
    ASSERT_EQ(collected, static_cast<int>(entries.size()));
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].name, entries[i].name);
    auto find = [](const std::vector<ui_spy_attr_entry>& list, int32_t id) -> const ui_spy_attr_entry* {
        for (const ui_spy_attr_entry& entry : list)
            if (entry.id == id)
                return &entry;
        return nullptr;
    };
    const ui_spy_attr_entry* visible_before = find(before, SPY_FIXTURE_ATTR_VISIBLE);
    const ui_spy_attr_entry* visible = find(entries, SPY_FIXTURE_ATTR_VISIBLE);
    ASSERT_NE(visible_before, nullptr);
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible_before->modified, 0);
    EXPECT_EQ(visible->modified, 1);
    // The label the resource gave differs from the class's empty one.
    const ui_spy_attr_entry* label = find(entries, SPY_FIXTURE_ATTR_LABEL);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->modified, 1);
    const ui_spy_attr_entry* modal = find(entries, SSF_ATTR_MODAL_OVERRIDE);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->name, "ModalOveride");
    for (const ui_spy_attr_entry& entry : entries) {
        EXPECT_FALSE(entry.name.empty());
        EXPECT_NE(entry.name[0], '_') << entry.name;
        int32_t kind = 0;
        ASSERT_EQ(_ui_krn_attr_type(entry.id, &kind), 0);
        EXPECT_NE(kind & 0xff, 5) << entry.name << " is an address";
    }
}

// The button's command is defined nowhere, so it is not available: brought
// up to date, the button is insensitive, whatever its key held before.
TEST_F(SpyStateFile, ALiveComponentIsBroughtUpToDateFromItsCommandsBeforeItIsRead)
{
    if (_ui_mgr_find_component("dcmd", "b") == DB_HANDLE_ERROR) {
        ASSERT_NE(uicmd::uicmd_define_palette("spy state tools", uicmd::UICMD_PALETTE_GUI_UPDATE), nullptr);
        ASSERT_EQ(ui_create_device_from_string("dcmd", "spystatecommand",
                                               "(Dialog dcmd (Components (PushButton b))"
                                               " (Resources (b.Label \"Go\") (b.ActivateCommand \"spy_state_command\")"
                                               " (.Palette \"spy state tools\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n"),
                  0);
    }
    const db_handle button = _ui_mgr_find_component("dcmd", "b");
    ASSERT_NE(button, DB_HANDLE_ERROR);
    const int32_t sensitive = _ui_spy_state_attr_id(button, "Sensitive");
    ASSERT_GT(sensitive, 0);
    void* const palette = _uicmd_get_default_palette();
    // The update opens the command's palette and its action context; both
    // are closed again when the component is up to date.
    const int32_t contexts = _ui_krn_action_context_depth();
    struct Case {
        const char* reader;
        std::function<bool()> shows_insensitive;
    };
    const Case cases[] = {
        {"the block written",
         [&] { return block(button, {sensitive}).find("(b.Sensitive 0)") != std::string::npos; }},
        {"the attributes collected",
         [&] {
             std::vector<ui_spy_attr_entry> entries;
             (void)_ui_spy_collect_attrs(button, &entries);
             for (const ui_spy_attr_entry& entry : entries)
                 if (entry.id == sensitive)
                     return entry.modified == 1;
             return false;
         }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(_ui_attr_modify_int(button, sensitive, 1), 0);
        EXPECT_TRUE(c.shows_insensitive()) << c.reader;
        EXPECT_EQ(_ui_attr_retrieve_int(button, sensitive), 0) << c.reader;
        EXPECT_EQ(_uicmd_get_default_palette(), palette) << c.reader;
        EXPECT_EQ(_ui_krn_action_context_depth(), contexts) << c.reader;
    }
    // The snapshot's copy is read as it was taken, and the live component
    // is left alone.
    ASSERT_EQ(_ui_attr_modify_int(button, sensitive, 1), 0);
    _ui_spy_cache_set(button);
    EXPECT_NE(block(button, {sensitive}).find("(b.Sensitive 1)"), std::string::npos);
    EXPECT_EQ(_ui_attr_retrieve_int(button, sensitive), 1);
    _ui_spy_cache_set(DB_HANDLE_ERROR);
}

} // namespace
