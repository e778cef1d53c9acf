// The tool's database areas and its tree filled from the database: which
// keys each area lists, under which labels and in which order, and what a
// collapse forgets. The Tree is the real kind at display kind 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "coretools/paths/qor_search_paths.h"
#include "tests/ui/trees/tree_fixture.h"
#include "ui/database/db_key.h"
#include "ui/images/img_record.h"
#include "ui/database/db_keyclass.h"
#include "ui/graphics/gfx_font.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"
#include "ui/style/style.h"

namespace {

// The numbers are area indexes, and the longest area path that the given path begins with wins.
// "/UI/UI_KERNEL/UI_FONT/UI_FONT_FONTS/a/b" also begins with "/" and "/UI", yet gives 14. A path
// that no area begins, such as one without a leading slash, gives -1.
TEST(SpyAreas, APathBelongsToTheDeepestAreaItBeginsWith)
{
    struct Case {
        const char* path;
        int area;
    };
    // The pair for 6 and 13 shows the match at its edge: ".../UI_COLOR/UI_COLOR" stops short of
    // "UI_COLOR_SCHEMES", so it falls back to the enclosing colour area.
    const Case cases[] = {
        {"/", 0},
        {"/Other", 0},
        {"/UI", 1},
        // A plain prefix test over the area path's length.
        {"/UIX", 1},
        {"/UI/UI_CLASS/PushButton", 2},
        {"/UI/UI_KERNEL/UI_IMAGE/img", 7},
        {"/UI/UI_KERNEL/UI_STYLES", 8},
        {"/UI/UI_COMPONENT_DB/_UI_INSTANCE_DB/D/D", 10},
        {"/UI/UI_KERNEL/UI_COLOR/UI_COLOR_SCHEMES/x", 13},
        {"/UI/UI_KERNEL/UI_COLOR/UI_COLOR", 6},
        {"/UI/UI_KERNEL/UI_FONT/UI_FONT_FONTS/a/b", 14},
        {"relative", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_spy_path_kind(c.path), c.area) << c.path;
    // Index 14 still has a path, while 15 gives an empty string and not null, so the result can be
    // used as text either way.
    EXPECT_STREQ(_ui_spy_root_path(14), "/UI/UI_KERNEL/UI_FONT/UI_FONT_FONTS");
    EXPECT_STREQ(_ui_spy_root_path(15), "");
    // A null path lies in no area, not even in area 0, whose path "/" begins every absolute path.
    EXPECT_EQ(_ui_spy_path_in_root(nullptr, 0), 0);
}

// Drives the fill, collapse and selection functions on a real Tree against the live database.
// Items are named by the full database path of their key, so one string serves to make a key, to
// fill its item and to look the item up. Keys a test makes must go through key() or be pushed to
// added, or they outlive the test.
struct SpyTreeTest : TreeTest {
    db_handle tree = DB_HANDLE_ERROR;
    std::vector<db_handle> added; // keys to delete, deepest last

    void SetUp() override
    {
        TreeTest::SetUp();
        // The three type names are what the tests later read from an item's type: "root" for
        // "/UI", "node" for ordinary items and "current" for the selected one.
        tree = make_tree("(t.Decorated 0) (t.TreeNodeTypeNames \"root\" \"node\" \"current\")");
        ASSERT_NE(tree, DB_HANDLE_ERROR);
        // The attributes are id and value pairs ended by a 0, with the string passed as an integer
        // of pointer size.
        const intptr_t root[] = {tree::ATTR_NAME, reinterpret_cast<intptr_t>("/"), 0};
        // The "/" item is put in by hand, because a fill adds children below an item and the first
        // fill in each test starts from this one.
        ASSERT_EQ(tree::tree_insert_item(tree, data_of(tree)->graph, "", INT32_MIN, nullptr, root), 0);
    }
    void TearDown() override
    {
        // Newest first: key() records a parent before the child made under it, so going backwards
        // deletes each child before its parent.
        for (auto key = added.rbegin(); key != added.rend(); ++key)
            (void)db_del_key(*key);
        // The base fixture goes last, the reverse of SetUp, so the keys are deleted while what it
        // set up is still there.
        TreeTest::TearDown();
    }
    // The key at path (made when missing, and then deleted at the end).
    db_handle key(const std::string& path)
    {
        // A key that already exists is returned without being recorded, so areas that the toolkit
        // made itself, such as "/UI/UI_CLASS", are not deleted at the end of the test.
        const db_handle found = _ui_spy_live_key(path.c_str());
        if (found != DB_HANDLE_ERROR)
            return found;
        const size_t slash = path.rfind('/');
        // The recursion climbs to the nearest existing ancestor and makes the missing keys on the
        // way back. With only "/UI" present, "/UI/a/b" makes a and then b. For a path like "/a"
        // the slash is at 0 and the parent would come out as an empty string, so "/" is named
        // outright.
        const db_handle parent = key(slash == 0 ? "/" : path.substr(0, slash));
        const db_handle made = db_add_subkey(parent, path.substr(slash + 1).c_str(), DB_KEYCLASS_PLAIN);
        EXPECT_NE(made, DB_HANDLE_ERROR) << path;
        added.push_back(made);
        return made;
    }
    uiGraphNode* item(const std::string& name) { return _ui_graph_find_node(data_of(tree)->graph, name.c_str()); }
    // The children of an item as "name=label" in tree order.
    std::vector<std::string> children(const std::string& name)
    {
        std::vector<std::string> out;
        const uiGraphNode* parent = item(name);
        // A missing item gives one marker string instead of an empty list, so that it cannot be
        // mistaken for an item without children.
        if (parent == nullptr)
            return {"<no item " + name + ">"};
        for (uiGraphNode* child = _ui_graph_first_child(parent); child != nullptr;
             child = _ui_graph_next_sibling(child)) {
            std::string label;
            // Each UTF-16 unit is cut down to one char, which is right only for ASCII labels like
            // those compared here. A null label reads as empty.
            for (const char16_t* c = child->label; c != nullptr && *c != 0; ++c)
                label += static_cast<char>(*c);
            out.push_back(std::string(child->name) + "=" + label);
        }
        return out;
    }
    // Fills every prefix of path, one level each, as an expansion does.
    void open_down_to(const std::string& path)
    {
        // Each level has to be listed before the next can be filled, since the fill of a key needs
        // its item. For "/UI/UI_CLASS/x" the calls are "/", "/UI", "/UI/UI_CLASS" and then the
        // whole path. The search starts at 1 because the leading slash would give an empty prefix.
        _ui_spy_tree_fill(tree, "/", 0, 1);
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            _ui_spy_tree_fill(tree, path.substr(0, slash).c_str(), 0, 1);
        _ui_spy_tree_fill(tree, path.c_str(), 0, 1);
    }
};

// The database gets three keys that must not show up, "/UI/UI_SPY_CACHE", "/UI/Stray" and
// "/Elsewhere", beside the ones that must. The exact comparisons of the upper levels fail if one
// of them is listed.
TEST_F(SpyTreeTest, TheTopLevelsListOnlyTheirOwnKeysUnderTheirOwnLabels)
{
    (void)key("/UI/UI_CLASS");
    (void)key("/UI/UI_KERNEL/UI_FONT/UI_FONT_FONTS");
    (void)key("/UI/UI_KERNEL/UI_STYLES");
    (void)key("/UI/UI_COMPONENT_DB/_UI_INSTANCE_DB");
    (void)key("/UI/UI_SPY_CACHE/x");
    (void)key("/UI/Stray");
    (void)key("/Elsewhere");
    open_down_to("/UI");
    // The "/UI" item is labelled with the product prefix and not with its key name. A null prefix
    // counts as an empty label.
    const char* prefix = qor_get_product_prefix();
    EXPECT_EQ(children("/"), (std::vector<std::string>{"/UI=" + std::string(prefix != nullptr ? prefix : "")}));
    ASSERT_NE(item("/UI"), nullptr);
    EXPECT_STREQ(item("/UI")->type->name, "root");
    std::vector<std::string> top = children("/UI");
    // Sorted here because this level keeps the database's order, which depends on which keys
    // existed before the test made the rest.
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"/UI/UI_CLASS=Classes", "/UI/UI_COMPONENT_DB=Component Database",
                                             "/UI/UI_KERNEL=Kernel Database"}));
    _ui_spy_tree_fill(tree, "/UI/UI_KERNEL", 0, 1);
    const std::vector<std::string> kernel = children("/UI/UI_KERNEL");
    // Only searched for, as the kernel area may list further keys of the toolkit.
    EXPECT_NE(std::find(kernel.begin(), kernel.end(), "/UI/UI_KERNEL/UI_STYLES=Styles"), kernel.end());
    EXPECT_NE(std::find(kernel.begin(), kernel.end(), "/UI/UI_KERNEL/UI_FONT=Fonts"), kernel.end());
    _ui_spy_tree_fill(tree, "/UI/UI_KERNEL/UI_FONT", 0, 1);
    EXPECT_EQ(children("/UI/UI_KERNEL/UI_FONT"),
              (std::vector<std::string>{"/UI/UI_KERNEL/UI_FONT/UI_FONT_FONTS=Font Cache"}));
    EXPECT_STREQ(item("/UI/UI_KERNEL/UI_FONT")->type->name, "node");
}

// Four names are made in the order beta, Alpha, gamma, Beta. An area that does not sort returns
// them in just that order. The font area gives Alpha, Beta, beta, gamma: case is ignored first,
// and between two names equal but for case the capital comes first, although "beta" was made
// earlier.
TEST_F(SpyTreeTest, SortingAreasOrderByLabelRegardlessOfCaseAndOthersKeepTheDatabaseOrder)
{
    struct Case {
        std::string path;
        bool sorted;
    };
    const Case cases[] = {
        {"/UI/UI_KERNEL/UI_COLOR/UI_COLOR_SCHEMES/spy_sorting", false},
        {"/UI/UI_KERNEL/UI_FONT/UI_FONT_FONTS/spy_sorting", true},
        {"/UI/UI_CLASS/spy_sorting", false},
    };
    for (const Case& c : cases) {
        // Each key holds one of its own, so that the font cache takes it for
        // a family, not an entry.
        for (const char* name : {"beta", "Alpha", "gamma", "Beta"})
            (void)key(c.path + "/" + name + "/held");
        // The fill comes after the keys are made, as it lists what the database holds at that
        // moment.
        open_down_to(c.path);
        const std::vector<std::string> expected =
            c.sorted ? std::vector<std::string>{c.path + "/Alpha=Alpha", c.path + "/Beta=Beta", c.path + "/beta=beta",
                                                c.path + "/gamma=gamma"}
                     : std::vector<std::string>{c.path + "/beta=beta", c.path + "/Alpha=Alpha",
                                                c.path + "/gamma=gamma", c.path + "/Beta=Beta"};
        EXPECT_EQ(children(c.path), expected) << c.path;
    }
}

TEST_F(SpyTreeTest, ImagesAreListedByTheirRecordNamesInOrderRegardlessOfCase)
{
    // The names are added with zeta first, so a list in creation order fails the comparison.
    for (const char* name : {"spy zeta", "Spy alpha", "spy Beta"}) {
        const db_handle image = imgstore::_ui_image_db_add(name, 0);
        ASSERT_NE(image, DB_HANDLE_ERROR) << name;
        // The record's handle is a database key like the others, so TearDown can delete it in the
        // same way.
        added.push_back(image);
    }
    const std::string images = _ui_spy_root_path(7);
    open_down_to(images);
    std::vector<std::string> labels;
    // Only the label after the first "=" is compared, since the label is what carries the record's
    // name. Images that do not begin with "spy " or "Spy " are skipped, because the toolkit may
    // have images of its own in this area.
    for (const std::string& child : children(images)) {
        const std::string label = child.substr(child.find('=') + 1);
        if (label.rfind("spy ", 0) == 0 || label.rfind("Spy ", 0) == 0)
            labels.push_back(label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Spy alpha", "spy Beta", "spy zeta"}));
}

TEST_F(SpyTreeTest, FontEntriesAreNamedByEncodingStyleAndSizeAndOnesWithoutANamedEncodingAreLeftOut)
{
    const db_handle family = _ui_krn_font_family("spy labelled family");
    ASSERT_NE(family, DB_HANDLE_ERROR);
    added.push_back(family);
    struct Entry {
        int32_t style;
        double size;
    };
    // The top byte of the style is the encoding and the low bits are the style flags. 0x01 with
    // bold and italic at 12.0 becomes "Unicode (UTF-8), Bold Italic, 12 point". 0x0B without flags
    // at 0.0 becomes "Western European (ISO), Regular, Scalable". 0x19 with any style at 9.5 has
    // no style part at all, not even an empty one between commas, and its size is rounded to 10.
    const Entry entries[] = {
        {0x01000000 | UI_FONT_BOLD | UI_FONT_ITALIC, 12.0},
        {0x0B000000, 0.0},
        // The style of a face that makes every style has no words.
        {0x19000000 | UI_FONT_ANY_STYLE, 9.5},
        // No named encoding: not listed.
        {0x00000000 | UI_FONT_BOLD, 10.0},
        {0x7F000000, 11.0},
    };
    // The database accepts all five entries, including the two without a named encoding. It is the
    // tree that leaves those two out.
    for (const Entry& entry : entries)
        ASSERT_NE(_ui_krn_font_add_entry(family, entry.style, entry.size, nullptr), UI_FONT_NONE);
    const std::string path = std::string(_ui_spy_root_path(14)) + "/spy labelled family";
    open_down_to(path);
    std::vector<std::string> labels;
    for (const std::string& child : children(path))
        labels.push_back(child.substr(child.find('=') + 1));
    EXPECT_EQ(labels, (std::vector<std::string>{"Unicode (UTF-8), Bold Italic, 12 point",
                                                "Western European (ISO), Regular, Scalable",
                                                "Western European (Windows), 10 point"}));
    // The family itself keeps its key name.
    const std::vector<std::string> families = children(_ui_spy_root_path(14));
    EXPECT_NE(std::find(families.begin(), families.end(), path + "=spy labelled family"), families.end());
}

TEST_F(SpyTreeTest, StylesListOneKeyPerLoadedStyleTheirPartsInIdOrderAndOnlyTheStatesTheyDefine)
{
    // The text gives the parts as Body, CheckButtonSet, CheckButtonUnset, while the tree is
    // expected to list them as Unset, Set, Body. This tells id order from both file order and
    // alphabetical order. The two CheckButtonSet sections must end up as one part with two states.
    const std::string plain = layout_fixture::load_named_style(
        "spy styles b", "[Body]\nBGColor = 1 2 3\n[CheckButtonSet(Hot)]\nFGColor = Red\n"
                        "[CheckButtonSet(Disabled)]\nFGColor = Blue\n[CheckButtonUnset]\nFGColor = Green\n");
    const std::string other = layout_fixture::load_named_style("Spy styles a", "[Border]\nFGColor = Red\n");
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(other.empty());
    const db_handle styles = _ui_spy_styles_key();
    ASSERT_NE(styles, DB_HANDLE_ERROR);
    const std::string root = _ui_spy_root_path(8);
    ASSERT_EQ(root, "/UI/UI_KERNEL/UI_STYLES");
    open_down_to(root);
    std::vector<std::string> ours;
    // Other styles may be loaded in the same process, so only the two from this test are kept, in
    // the order in which the tree lists them.
    for (const std::string& child : children(root)) {
        const std::string label = child.substr(child.find('=') + 1);
        if (label == plain || label == other)
            ours.push_back(label);
    }
    // By name regardless of case.
    EXPECT_EQ(ours, (std::vector<std::string>{other, plain}));
    const std::string style = root + "/" + plain;
    _ui_spy_tree_fill(tree, style.c_str(), 0, 1);
    EXPECT_EQ(children(style), (std::vector<std::string>{style + "/CheckButtonUnset=CheckButtonUnset",
                                                         style + "/CheckButtonSet=CheckButtonSet",
                                                         style + "/Body=Body"}));
    const std::string part = style + "/CheckButtonSet";
    _ui_spy_tree_fill(tree, part.c_str(), 0, 1);
    EXPECT_EQ(children(part), (std::vector<std::string>{part + "/Hot=Hot", part + "/Disabled=Disabled"}));

    // Each key tells what it stands for.
    int32_t index[3] = {};
    const int32_t style_index = _ui_style_find(plain.c_str());
    ASSERT_EQ(_ui_spy_style_key_info(_ui_spy_live_key(style.c_str()), &index[0], &index[1], &index[2]), 0);
    // The three numbers are style, part and state. A key for a whole style has -1 as its part and
    // 0 as its state.
    EXPECT_EQ(std::vector<int32_t>(index, index + 3), (std::vector<int32_t>{style_index, -1, 0}));
    ASSERT_EQ(_ui_spy_style_key_info(_ui_spy_live_key((part + "/Disabled").c_str()), &index[0], &index[1], &index[2]),
              0);
    // Part 5 is CheckButtonSet and state 4 is Disabled. These are ids and not positions in the
    // tree, where Disabled is only the second child.
    EXPECT_EQ(std::vector<int32_t>(index, index + 3), (std::vector<int32_t>{style_index, 5, 4}));
    // The area's own key stands for no style. The call fails and also resets the index, which
    // still held the style's number from the call before.
    EXPECT_EQ(_ui_spy_style_key_info(styles, &index[0], &index[1], &index[2]), -1);
    EXPECT_EQ(index[0], -1);

    // A collapse drops the rebuilt keys but keeps the node's children marker,
    // and the next expansion builds them again.
    _ui_spy_tree_collapse(tree, style.c_str());
    EXPECT_EQ(_ui_spy_live_key(part.c_str()), DB_HANDLE_ERROR);
    EXPECT_NE(db_subkey_by_name(_ui_spy_live_key(style.c_str()), "child"), DB_HANDLE_ERROR);
    _ui_spy_tree_fill(tree, style.c_str(), 0, 1);
    EXPECT_EQ(children(style).size(), 3u);
}

TEST(SpyNames, ColoursFontSizesStylesAndEncodingsAreNamedByTheirTables)
{
    struct ColorCase {
        int32_t value;
        const char* name; // null: no name
    };
    // A null result and an empty one differ: 38 and 41 lie inside the table but have no name,
    // while 45 and 127 lie outside it. User colours start at 128, so 135 is number 7 and 136 is
    // already past the end. In the RGB forms red is the lowest byte, and the top byte chooses
    // between the plain form (0x01) and the transparent one (0x03).
    const ColorCase colors[] = {
        {0, "UI_COLOR_BLACK"},
        {21, "UI_COLOR_WINDOW_TEXT"},
        {37, "UI_COLOR_SCROLLBAR_BACKGROUND"},
        {38, ""},
        {41, ""},
        {42, "UI_COLOR_LINK_TEXT"},
        {44, "UI_COLOR_INACTIVE_TITLEBAR_GRADIENT"},
        {45, nullptr},
        {127, nullptr},
        {128, "UI_USER_DEFINED_COLOR (0)"},
        {135, "UI_USER_DEFINED_COLOR (7)"},
        {136, nullptr},
        {255, "UI_COLOR_TRANSPARENT"},
        {-1, "UI_BAD_COLOR"},
        {0x01000000 | 227 | (254 << 8) | (200 << 16), "UI_COLOR_RGB (227, 254, 200)"},
        {0x03000000 | 1 | (2 << 8) | (3 << 16), "UI_COLOR_TRANSPARENT_RGB (1, 2, 3)"},
        {0x02000000, nullptr},
    };
    for (const ColorCase& c : colors) {
        const char* name = _ui_spy_color_name(c.value);
        // Null is tested on its own, so that an empty name is never accepted in its place.
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << c.value;
        else
            EXPECT_STREQ(name, c.name) << c.value;
    }

    EXPECT_STREQ(_ui_spy_font_size_text(0.0), "Scalable");
    EXPECT_STREQ(_ui_spy_font_size_text(12.0), "12 point");
    EXPECT_STREQ(_ui_spy_font_size_text(7.6), "8 point");

    struct StyleCase {
        int32_t flags;
        const char* words;
    };
    // The underline and valid flags add no word, so they still give "Regular". That word stands
    // only when there is nothing else to say: italic alone is "Italic". Any style gives an empty
    // text, whatever encoding is in the top byte.
    const StyleCase styles[] = {
        {0, "Regular"},
        {UI_FONT_VALID | UI_FONT_UNDERLINED, "Regular"},
        // Bold wins over the lighter weights.
        {UI_FONT_BOLD | UI_FONT_LIGHT, "Bold"},
        {UI_FONT_SEMIBOLD | UI_FONT_LIGHT, "SemiBold"},
        {UI_FONT_LIGHT, "Light"},
        {UI_FONT_CONDENSED | UI_FONT_ITALIC, "Condensed Italic"},
        {UI_FONT_SEMIBOLD | UI_FONT_CONDENSED | UI_FONT_ITALIC, "SemiBold Condensed Italic"},
        {UI_FONT_ANY_STYLE, ""},
        {0x2F000000 | UI_FONT_ANY_STYLE, ""},
        {0x2F000000 | UI_FONT_ITALIC, "Italic"},
    };
    for (const StyleCase& c : styles)
        EXPECT_STREQ(_ui_spy_font_style_text(c.flags), c.words) << std::hex << c.flags;

    struct EncodingCase {
        uint32_t flags;
        const char* name;
    };
    // Only the top byte decides: 0x64FFFFFF is "Symbolic" with every lower bit set. The values are
    // unsigned because 0xFF000000 does not fit an int32_t in a braced initialiser, and they are
    // cast at the call.
    const EncodingCase encodings[] = {
        {0x01000000u, "Unicode (UTF-8)"},
        {0x0E000008u, "Baltic (ISO)"},
        {0x2F000000u, "Japanese (Shift-JIS)"},
        {0x64FFFFFFu, "Symbolic"},
        {0x00000000u, ""},
        {0x0D000000u, ""},
        {0xFF000000u, ""},
    };
    for (const EncodingCase& c : encodings)
        EXPECT_STREQ(_ui_spy_encoding_name(static_cast<int32_t>(c.flags)), c.name) << std::hex << c.flags;
}

// Follows one selection as it moves from first to second to "/UI", checking each time the selected
// item, the state's key and remembered item, and the node types.
TEST_F(SpyTreeTest, SelectingAKeyOpensItsWayAndOnlyTheCurrentPlainItemShowsAsCurrent)
{
    const std::string first = "/UI/UI_CLASS/spy_select/first";
    const std::string second = "/UI/UI_CLASS/spy_select/second";
    const db_handle first_key = key(first);
    const db_handle second_key = key(second);
    // Only the top level is filled, so the selection itself has to fill and expand the levels down
    // to the key.
    _ui_spy_tree_fill(tree, "/", 0, 1);
    ui_spy_state state;
    const auto type_of = [&](const std::string& name) {
        const uiGraphNode* found = item(name);
        return std::string(found != nullptr && found->type != nullptr ? found->type->name : "<none>");
    };
    // The remembered item text is handed over as a new[] copy. The test does not free it
    // afterwards, since the state holds on to the pointer until the next change.
    const auto owned = [](const char* text) {
        char* copy = new char[std::strlen(text) + 1];
        std::strcpy(copy, text);
        return copy;
    };

    _ui_spy_select_path(&state, tree, first_key, owned("row 1"), nullptr);
    EXPECT_EQ(_ui_spy_selected_items(tree), std::vector<std::string>{first});
    EXPECT_EQ(state.current, first_key);
    EXPECT_STREQ(state.item, "row 1");
    EXPECT_EQ(type_of(first), "current");
    EXPECT_NE(item("/UI/UI_CLASS/spy_select")->flags & NODE_EXPANDED, 0u);

    // A given path stands for the key's own.
    _ui_spy_select_path(&state, tree, DB_HANDLE_ERROR, nullptr, second.c_str());
    // The new selection replaces the old one instead of adding to it, and with no item text given
    // the earlier "row 1" is dropped.
    EXPECT_EQ(_ui_spy_selected_items(tree), std::vector<std::string>{second});
    EXPECT_EQ(state.current, second_key);
    EXPECT_EQ(state.item, nullptr);
    EXPECT_EQ(type_of(first), "node");
    EXPECT_EQ(type_of(second), "current");

    _ui_spy_select_path(&state, tree, _ui_spy_live_key("/UI"), owned("kept"), nullptr);
    // "/UI" keeps its "root" type even while selected, because only an item of the plain type
    // turns into "current". The item that was current before still goes back to "node".
    EXPECT_EQ(type_of("/UI"), "root");
    EXPECT_EQ(type_of(second), "node");
    // From an action the remembered item goes.
    _ui_spy_selection_changed(&state, tree, 1);
    EXPECT_EQ(state.item, nullptr);
}

TEST_F(SpyTreeTest, CollapsingForgetsTheItemsAndTheNextExpansionReadsTheDatabaseAgain)
{
    const std::string path = "/UI/UI_CLASS/spy_collapse";
    (void)key(path + "/first");
    open_down_to(path);
    EXPECT_EQ(children(path), (std::vector<std::string>{path + "/first=first"}));
    EXPECT_NE(item(path)->flags & NODE_EXPANDED, 0u);
    (void)key(path + "/second");
    // The second key was made while the item was open, so the tree does not know it yet. The
    // collapse throws the listed items away, which is what makes the next fill read both keys.
    _ui_spy_tree_collapse(tree, path.c_str());
    EXPECT_TRUE(children(path).empty());
    EXPECT_EQ(item(path)->flags & NODE_EXPANDED, 0u);
    _ui_spy_tree_fill(tree, path.c_str(), 0, 1);
    EXPECT_EQ(children(path), (std::vector<std::string>{path + "/first=first", path + "/second=second"}));
}

TEST_F(SpyTreeTest, AKeyThatIsGoneLeavesItsItemWithoutTheChildrenMarker)
{
    const std::string path = "/UI/UI_CLASS/spy_gone";
    (void)key(path + "/leaf");
    // The fill stops one level above, so the item is listed with its marker, which it has because
    // of "leaf", but has not been opened yet.
    open_down_to("/UI/UI_CLASS");
    ASSERT_NE(item(path), nullptr);
    EXPECT_NE(item(path)->flags & NODE_INDICATE_CHILDREN, 0u);
    for (auto at = added.rbegin(); at != added.rend(); ++at)
        (void)db_del_key(*at);
    // The handles are dead now, and TearDown would otherwise delete them a second time.
    added.clear();
    // Filling an item whose key has gone adds nothing and takes the marker away, so the item no
    // longer offers to expand.
    _ui_spy_tree_fill(tree, path.c_str(), 0, 1);
    EXPECT_TRUE(children(path).empty());
    EXPECT_EQ(item(path)->flags & NODE_INDICATE_CHILDREN, 0u);
}

} // namespace
