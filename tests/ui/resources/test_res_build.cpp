// Resolution of resource texts into one tree per dialog, the build of the
// tree into the resource root, and the resource-file check.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/ui/resources/mgr_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/resources/res_build.h"
#include "ui/resources/res_resolve.h"

namespace {

// Checks how resource text becomes database keys, in three stages: resolving the definitions of a
// text into one tree, building that tree under the resource root, and checking a resource file on
// disk. The fixture owns one parser context, which the resolving and building helpers share. Both
// helpers capture stderr into printed, and the tests then search it for the expected report. Built
// results are read back through the database, by key path and attribute number, rather than from
// what the builder returns.
struct BuildTest : MgrTest {
    std::unique_ptr<ui_parser_context> context = std::make_unique<ui_parser_context>();

    // The base fixture comes up first and goes down last, so the parser context and the resource
    // root are made and used within its lifetime.
    void SetUp() override
    {
        MgrTest::SetUp();
        _ui_parser_init_context(context.get());
        _ui_mgr_build_into_resources();
    }
    void TearDown() override
    {
        _ui_parser_release_context(context.get());
        MgrTest::TearDown();
    }

    // Builds text as the resource name; the reports go to printed.
    db_handle build(const char* name, const std::string& text)
    {
        testing::internal::CaptureStderr();
        const db_handle key = mgr_parse_res_string(name, text.c_str(), 1, context.get());
        printed = testing::internal::GetCapturedStderr();
        return key;
    }
    // The resolved tree of text (null on failure).
    ui_parse_node* resolve(const std::string& text, int* status)
    {
        _ui_parser_release_context(context.get());
        ui_parse_node* tree = nullptr;
        testing::internal::CaptureStderr();
        *status = _ui_parser_resource_tree("d", text.c_str(), context.get(), &tree);
        printed = testing::internal::GetCapturedStderr();
        return tree;
    }
    static db_handle key_at(const char* path)
    {
        return db_key_by_name((std::string("/UI/UI_COMPONENT_DB/_UI_RESOURCE_DB/") + path).c_str());
    }
    // Copies the array into strings so that a whole attribute can be compared at once. A null item
    // becomes an empty string, so an expected empty entry matches either form.
    static std::vector<std::u16string> wide_array(db_handle key, int32_t attribute)
    {
        std::vector<std::u16string> texts;
        const char16_t** items = nullptr;
        const int32_t count = _ui_attr_retrieve(key, attribute, &items);
        for (int32_t i = 0; i < count; ++i)
            texts.emplace_back(items[i] != nullptr ? items[i] : u"");
        return texts;
    }
};

std::vector<std::string> child_names(const ui_parse_node* node)
{
    std::vector<std::string> names;
    // Walks one level of the sibling chain. Nested layouts are checked by calling this again on
    // the child.
    for (const ui_parse_node* child = res_children(node); child != nullptr; child = child->next)
        names.emplace_back(child->text != nullptr ? child->text : "");
    return names;
}

TEST_F(BuildTest, ResolutionReplacesReferencesAndRefusesWhatCannotBeOneTree)
{
    int status = 0;
    ui_parse_node* tree = resolve("(Dialog d (Components (Label a) (SubLayout Body) (Label z)) (Resources))\n"
                                  "(Layout Body (Components (Label b1) (Label b2)) (Resources))",
                                  &status);
    ASSERT_NE(tree, nullptr) << printed;
    // The reference stays in its place between a and z and takes the layout's components as its
    // own children, so sibling order survives the replacement.
    EXPECT_EQ(child_names(tree), (std::vector<std::string>{"a", "Body", "z"}));
    EXPECT_EQ(child_names(res_children(tree)->next), (std::vector<std::string>{"b1", "b2"}));

    // Ext has no definition here, but the placeholder of the same name stands in for it. The
    // reference turns into a dummy layout named ".ph.Ext" and the placeholder keeps the name Ext.
    // The order matters: with the placeholder listed first, the same pair is refused in the table
    // below.
    tree = resolve("(Dialog d (Components (SubLayout Ext) (PHolder Ext)) (Resources))", &status);
    ASSERT_NE(tree, nullptr) << printed;
    EXPECT_EQ(child_names(tree), (std::vector<std::string>{".ph.Ext", "Ext"}));
    EXPECT_EQ(res_children(tree)->kind, UI_NODE_DUMMY_LAYOUT);

    struct refusal {
        const char* text;
        const char* report;
    };
    // The first two rows are cycles. In the first, d refers to B, B to L and L to B again, so the
    // second reference to B is what stops the resolution. A layout can therefore be placed once in
    // a tree.
    const refusal refusals[] = {
        {"(Dialog d (Components (SubLayout B) (Label x)) (Resources))\n"
         "(Layout L (Components (SubLayout B)) (Resources))\n(Layout B (Components (SubLayout L)) (Resources))",
         "More than one reference to layout 'B'"},
        {"(Dialog d (Components (SubLayout B)) (Resources))\n(Layout B (Components (SubLayout B)) (Resources))",
         "More than one reference to layout 'B'"},
        {"(Dialog d (Components (SubLayout d)) (Resources))",
         "SubLayout 'd' does not reference a Layout or ScrolledLayout component"},
        {"(Dialog d (Components (SubLayout Ext)) (Resources))", "Missing definition for container 'Ext'"},
        {"(Dialog d (Components (PHolder Ext) (SubLayout Ext)) (Resources))", "Missing definition for container 'Ext'"},
        {"(Dialog d (Components) (Resources))\n(Dialog e (Components) (Resources))", "More than one dialog definition."},
        {"(Dialog d (Components (SubLayout B)) (Resources))\n(Layout B (Components) (Resources))\n"
         "(Layout B (Components) (Resources))",
         "Non unique complex component's (dialog/layout 1 & 2) name 'B'."},
    };
    for (const refusal& r : refusals) {
        EXPECT_EQ(resolve(r.text, &status), nullptr) << r.text;
        EXPECT_EQ(status, -1) << r.text;
        EXPECT_TRUE(reported(r.report)) << r.text << "\n" << printed;
    }

    // A dummy placeholder layout takes a place in the layouts table: with
    // 512 definitions there is none left for it.
    std::string full = "(Dialog d (Components (SubLayout Ext) (PHolder Ext)) (Resources))\n";
    // The loop adds l1 to l511, which with the dialog makes 512 definitions.
    for (int i = 1; i < 512; ++i)
        full += "(Layout l" + std::to_string(i) + " (Components) (Resources))\n";
    EXPECT_EQ(resolve(full, &status), nullptr);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(reported("Too many layouts in one resource file")) << printed;
    // Cuts the last layout off, from its opening bracket to the end. That leaves 511 definitions
    // and one free place, which the dummy layout takes.
    full.erase(full.rfind("(Layout"));
    EXPECT_NE(resolve(full, &status), nullptr) << printed;
}

TEST_F(BuildTest, ATabGathersItsPagesIntoParallelArrays)
{
    const db_handle dialog = build("d", "(Dialog d (Components (Tab t p1 p2 p3)) (Resources))\n"
                                        "(Layout p1 (Components) (Resources))\n"
                                        "(Layout p2 (Components) (Resources (.Label \"Two\")))\n"
                                        "(Layout p3 (Components) (Resources (.ForegroundColor 5)))");
    ASSERT_NE(dialog, DB_HANDLE_ERROR) << printed;
    const db_handle tab = key_at("d/t");
    ASSERT_NE(tab, DB_HANDLE_ERROR);
    // Each page contributes one element at its own position, set or not. Only p2 has a label, so
    // it lands at index 1 with empty texts around it.
    EXPECT_EQ(wide_array(tab, 68), (std::vector<std::u16string>{u"", u"Two", u""}));
    EXPECT_EQ(_ui_attr_count(tab, 87), 3);
    EXPECT_EQ(_ui_attr_count(tab, 41), 3);
    const int32_t* colours = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(tab, 451, &colours), 3);
    // A page without a colour is filled in with -1, which keeps index 2 for the 5 of p3.
    EXPECT_EQ(std::vector<int32_t>(colours, colours + 3), (std::vector<int32_t>{-1, -1, 5}));
    // Gathering the settings does not replace the pages: they are still built as keys below the
    // tab.
    EXPECT_NE(key_at("d/t/p3"), DB_HANDLE_ERROR);
}

TEST_F(BuildTest, SettingsAreStoredAndNamesMustBeUnique)
{
    const db_handle dialog =
        build("d", "(Dialog d (Components (PushButton ok) (SubLayout inner)) (Resources (ok.LabelMsgID Press)))\n"
                   "(Layout inner (Components (PushButton ok2)) (Resources))");
    ASSERT_NE(dialog, DB_HANDLE_ERROR) << printed;
    const char16_t* label = nullptr;
    // Retrieving a single value returns 0, while an array returns its count, as in the tab test.
    ASSERT_EQ(_ui_attr_retrieve(key_at("d/ok"), 2, &label), 0);
    EXPECT_EQ(std::u16string(label), u"Press");

    // A clash of the dialog's own name fails the whole build, unlike the component clash below.
    EXPECT_EQ(build("d", "(Dialog d (Components) (Resources))"), DB_HANDLE_ERROR);
    EXPECT_TRUE(reported("_ui_mgr_create_resource: Device name <d> not unique")) << printed;

    // Names must be unique across the device, not just within one layout: ok in the dialog clashes
    // with ok inside In. The clash is reported, yet the build still returns a device.
    const db_handle second = build("e", "(Dialog e (Components (PushButton ok) (SubLayout In)) (Resources))\n"
                                        "(Layout In (Components (PushButton ok) (Label after)) (Resources))");
    EXPECT_NE(second, DB_HANDLE_ERROR);
    EXPECT_TRUE(reported("_ui_mgr_create_resource: Component name <ok> in device <e> not unique")) << printed;
    EXPECT_NE(key_at("e/ok"), DB_HANDLE_ERROR);
    // In lists two components, but one subkey is found under it after the clash.
    EXPECT_EQ(db_subkey_count(key_at("e/In")), 1);
}

TEST_F(BuildTest, TheFileCheckComparesArrayCountsAndTheDialogName)
{
    ScratchDir dir;
    struct check {
        const char* file;
        const char* text;
        int result;
        std::vector<const char*> reports;
    };
    // The result is 1 for a file that passes and 0 for one with a mismatch. In r.res, three Names
    // stand against two Labels. In l.res, Names is the sole array, so there is no second count to
    // differ from it.
    const check checks[] = {
        {"r.res", "(Dialog r (Components (RadioGroup g)) (Resources (g.Names \"a\" \"b\" \"c\") (g.Labels \"A\" \"B\")))", 0,
         {"Attribute array count mismatch on component g.\n", "Attribute Names has count of 3, Attribute Labels has count of 2\n"}},
        {"x.res", "(Dialog y (Components) (Resources))", 0, {"The Dialog name doesn't match the resource file name: "}},
        {"l.res", "(Dialog l (Components (SubLayout k)) (Resources))\n(Layout k (Components) (Resources (.Names \"a\" \"b\")))", 1, {}},
    };
    for (const check& c : checks) {
        const std::string path = dir.path() + "/" + c.file;
        ASSERT_TRUE(write_file(path, c.text));
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_mgr_check_res_file(path.c_str()), c.result) << c.file;
        printed = testing::internal::GetCapturedStderr();
        for (const char* report : c.reports)
            EXPECT_TRUE(reported(report)) << c.file << "\n" << printed;
    }
}

} // namespace
