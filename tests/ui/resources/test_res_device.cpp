// Devices created from resource files and texts, copies of live sub-trees
// and placeholders, placeholder fix-ups, and compiled resources.
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/directory_guard.h"
#include "tests/ui/resources/mgr_fixture.h"
#include "tests/ui/resources/search_fixture.h"
#include "ui/graphics/gfx_text.h"
#include "ui/database/db_value_access.h"
#include "ui/images/img_services.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_grid.h"
#include "ui/resources/internal/res_mgr_ids.h"
#include "zarevud/rtlcore/xar.h"
#include "ui/resources/internal/res_text.h"
#include "ui/resources/res_compiled.h"
#include "ui/resources/res_copy.h"
#include "ui/resources/res_device.h"
#include "ui/resources/res_pholder.h"

namespace {

// Follows devices from resource text to live instances: loading from files, strings and compiled
// buffers, copying into the instance database, and replacing placeholders by layouts. Each test
// writes its files into a scratch directory that the search path points to, creates devices, and
// reads keys and attributes back by path. Resources are cached by name in the database, so the
// order of writing, creating, removing and destroying within a test is part of what it checks.
// Reports are captured into printed and refer to the last captured call.
struct DeviceTest : MgrTest {
    ScratchDir scratch;
    DirectoryGuard back;

    // The environment variable is cleared before res_switches_reset, so that the switches are
    // taken afresh from a known state and not from the shell that runs the tests.
    void SetUp() override
    {
        MgrTest::SetUp();
        // The table starts zeroed and carries its own size. Just the role table and the text
        // services are filled in.
        ui_gfx_queries graphics{};
        graphics.size = sizeof graphics;
        graphics.font_get_role_table = ui_fill_detail::role_table;
        // The graphics layer's own text services, which the compiled
        // writer and reader use.
        _ui_text_fill_queries(&graphics);
        _ui_gfx_set_queries(&graphics);
        plat_env_unset("UI_RELOAD_RESOURCES");
        res_switches_reset();
        start_search_paths_in(scratch.path());
    }
    // Undoes the process-wide settings, so a test that turned reloading on does not change the
    // tests after it. The base fixture goes down last.
    void TearDown() override
    {
        _ui_search_path_reset();
        plat_env_unset("UI_RELOAD_RESOURCES");
        res_switches_reset();
        MgrTest::TearDown();
    }

    // Creates a device and keeps what was printed meanwhile, so reported() speaks of this call
    // until the next capture.
    db_handle create(const char* device, const char* file)
    {
        testing::internal::CaptureStderr();
        const db_handle created = _ui_mgr_create_device_with_context(device, file, 0);
        printed = testing::internal::GetCapturedStderr();
        return created;
    }
    // Takes a path that begins with the device name, as in "VexilDlg/Body/verdict", and finds live
    // components, not the resources they were copied from.
    static db_handle instance(const std::string& path)
    {
        return db_key_by_name(("/UI/UI_COMPONENT_DB/_UI_INSTANCE_DB/" + path).c_str());
    }
    static std::string text(db_handle key, int32_t attribute)
    {
        const char* value = nullptr;
        return _ui_attr_retrieve(key, attribute, &value) == -1 || value == nullptr ? "<none>" : value;
    }
    static std::u16string wide(db_handle key, int32_t attribute)
    {
        const char16_t* value = nullptr;
        return _ui_attr_retrieve(key, attribute, &value) == -1 || value == nullptr ? u"<none>" : value;
    }
};

const char* const VEXIL = "(Dialog VexilDlg (Components (SubLayout Body) (PushButton ok)) (Resources))\n"
                          "(Layout Body (Components (Label verdict)) (Resources (verdict.Label \"v1\")))\n";

TEST_F(DeviceTest, DevicesAreCopiedFromResourcesLoadedOnce)
{
    ASSERT_TRUE(write_file(scratch / "VexilDlg.res", VEXIL));
    const db_handle first = create("VexilDlg", "VexilDlg.res");
    ASSERT_NE(first, DB_HANDLE_ERROR) << printed;
    // The device's hash finds a nested component by its bare name and must lead to the same key as
    // the full path through Body.
    EXPECT_EQ(instance("VexilDlg/Body/verdict"), krn_find_in_device_hash(first, "verdict"));
    EXPECT_NE(instance("VexilDlg/ok"), DB_HANDLE_ERROR);
    EXPECT_EQ(wide(instance("VexilDlg/Body/verdict"), 2), u"v1");

    // The resource stays: a second device reads no file.
    ASSERT_EQ(std::remove((scratch / "VexilDlg.res").c_str()), 0);
    // The resource is named without ".res" here and with it above; both lead to the same loaded
    // resource.
    const db_handle second = create("Second", "VexilDlg");
    ASSERT_NE(second, DB_HANDLE_ERROR) << printed;
    EXPECT_NE(instance("Second/Body/verdict"), DB_HANDLE_ERROR);

    // Counted after both devices exist. The failing calls below must leave this number unchanged,
    // which shows that no half-made device stays behind.
    const int32_t devices = db_subkey_count(_ui_mgr_instance_db());
    EXPECT_EQ(create("Second", "VexilDlg"), DB_HANDLE_ERROR);
    EXPECT_TRUE(reported("_ui_mgr_create_device: Non unique device name <Second>")) << printed;
    EXPECT_EQ(db_subkey_count(_ui_mgr_instance_db()), devices);

    struct missing {
        const char* file;
        const char* name;
    };
    // The report gives the name as looked for. "Up.RES" appears whole, since a suffix in capitals
    // is not cut off.
    for (const missing m : {missing{"Gone", "Gone"}, missing{"Up.RES", "Up.RES"}}) {
        EXPECT_EQ(create(m.file, m.file), DB_HANDLE_ERROR) << m.file;
        EXPECT_TRUE(reported(std::string("Could not open resource file '") + m.name + "'")) << printed;
        EXPECT_TRUE(reported("_ui_mgr_create_device: _ui_mgr_parse_resource_file FAILED")) << printed;
    }
    EXPECT_EQ(db_subkey_count(_ui_mgr_instance_db()), devices);
}

TEST_F(DeviceTest, TheReloadSwitchReadsTheFileAgainUnlessAnInstanceLives)
{
    // Setting the variable is not enough by itself: the switches are reset afterwards so that the
    // new value is picked up.
    plat_env_set("UI_RELOAD_RESOURCES", "1");
    res_switches_reset();
    ASSERT_TRUE(write_file(scratch / "VexilDlg.res", VEXIL));
    const db_handle first = create("VexilDlg", "VexilDlg");
    ASSERT_NE(first, DB_HANDLE_ERROR) << printed;
    std::string changed = VEXIL;
    changed.replace(changed.find("v1"), 2, "v2");
    ASSERT_TRUE(write_file(scratch / "VexilDlg.res", changed));
    // The first device is still alive, so the changed file is not loaded. The refusal is reported,
    // but Other is created all the same from the resource already there and shows v1.
    ASSERT_NE(create("Other", "VexilDlg"), DB_HANDLE_ERROR) << printed;
    EXPECT_TRUE(reported("Error reloading resource <VexilDlg>, dialog exists")) << printed;
    EXPECT_EQ(wide(instance("Other/Body/verdict"), 2), u"v1");

    // Both instances of the dialog have to go before the reload is allowed. Destroying just one
    // would leave the same refusal as above.
    ASSERT_EQ(_ui_mgr_destroy(first), 0);
    ASSERT_EQ(_ui_mgr_destroy(instance("Other")), 0);
    ASSERT_NE(create("Third", "VexilDlg"), DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(wide(instance("Third/Body/verdict"), 2), u"v2");
}

TEST_F(DeviceTest, ADeviceFromTextIsBuiltOnceAndCopied)
{
    testing::internal::CaptureStderr();
    // The first name is the device's and the second is the resource's, so the component is found
    // at "t/a" and not under TextDlg.
    const db_handle device = _ui_mgr_create_device_from_string("t", "TextDlg", "(Dialog TextDlg (Components (Label a)) (Resources))");
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(device, DB_HANDLE_ERROR) << printed;
    EXPECT_NE(instance("t/a"), DB_HANDLE_ERROR);
    // The text is no valid definition, so success here shows that it was not parsed once TextDlg
    // exists as a resource.
    EXPECT_NE(_ui_mgr_create_device_from_string("u", "TextDlg", "ignored: the resource is there"), DB_HANDLE_ERROR);
    EXPECT_NE(instance("u/a"), DB_HANDLE_ERROR);
    int32_t status = -1;
    ASSERT_TRUE(write_file(scratch / "Here.res", "(Dialog Here (Components) (Resources))"));
    // The answer comes back in status, while the return value is 0 in both cases. Here.res has not
    // been loaded: being found along the search path is enough for a 1.
    EXPECT_EQ(_ui_global_resource_exist("Here", &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(_ui_global_resource_exist("Nowhere", &status), 0);
    EXPECT_EQ(status, 0);
}

// The parser's tables of class defaults are the database's: a database
// started after another one (the toolkit closed and started again, in one
// process) builds its devices from its own classes, not from the handles
// and names of the closed one's.
TEST_F(DeviceTest, ADatabaseStartedAfterAnotherBuildsFromItsOwnClasses)
{
    const char* definition = "(Dialog AgainDlg (Components (Label a)) (Resources (a.Label \"Again\")))";
    // This first build fills the parser's class tables from the first database, which is the state
    // the second half has to get rid of.
    ASSERT_NE(_ui_mgr_create_device_from_string("t", "AgainDlg", definition), DB_HANDLE_ERROR);
    db_close();
    ASSERT_EQ(db_init(29), 1);
    // The new database's keys lie elsewhere than the closed one's.
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(db_add_subkey(0, ("Before" + std::to_string(i)).c_str(), DB_KEYCLASS_PLAIN), DB_HANDLE_ERROR);
    // The fixture's root is replaced as well, since the old handle belonged to the closed
    // database.
    root = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
    ASSERT_NE(root, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_krn_initialize(root), 0);
    testing::internal::CaptureStderr();
    const db_handle device = _ui_mgr_create_device_from_string("u", "AgainDlg", definition);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(device, DB_HANDLE_ERROR) << printed;
    // Handles from the closed database could go wrong without failing the build, so the output is
    // also searched for the database's own reports.
    EXPECT_EQ(printed.find("DB:"), std::string::npos) << printed;
    EXPECT_EQ(wide(instance("u/a"), 2), u"Again");
}

TEST_F(DeviceTest, ACopyWithASuffixSuffixesItsNamesAndTheNamesItRefersTo)
{
    // The row refers to its menu in two ways, through the cascade button and through its own menu
    // list, while the menu pane itself is built beside the row. The copy has to follow both
    // references and duplicate the pane too.
    ASSERT_TRUE(write_file(scratch / "Rows.res",
                           "(Dialog Rows (Components (SubLayout row)) (Resources))\n"
                           "(Layout row (Components (PushButton b) (CascadeButton c m) (Menu m))\n"
                           " (Resources (.Layout (Grid (Rows 0 0) (Cols 0) b c))))\n"
                           "(MenuPane m (Components (PushButton item)) (Resources))\n"));
    const db_handle device = create("Rows", "Rows");
    ASSERT_NE(device, DB_HANDLE_ERROR) << printed;
    const db_handle row = instance("Rows/row");
    ASSERT_NE(row, DB_HANDLE_ERROR);
    // The separator and suffix are joined to each copied name, so row with '.' and "2" becomes
    // "row.2".
    const db_handle copy = _ui_krn_copy_sub_tree(device, '.', "2", row);
    ASSERT_NE(copy, DB_HANDLE_ERROR);
    EXPECT_STREQ(db_key_name(copy), "row.2");
    EXPECT_NE(instance("Rows/row.2/b.2"), DB_HANDLE_ERROR);
    // The reference held as text is renamed along with the component. If it stayed "m", the copied
    // button would open the template's menu.
    EXPECT_EQ(text(instance("Rows/row.2/c.2"), 207), "m.2");
    const char** menus = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(copy, 208, &menus), 1);
    EXPECT_STREQ(menus[0], "m.2");
    // The copied menu lies directly under the device, as its original does, and its own components
    // carry the suffix too.
    EXPECT_NE(instance("Rows/m.2/item.2"), DB_HANDLE_ERROR);
    // Its grid holds the copies, not the template's components.
    ui_grid_t* grid = nullptr;
    ASSERT_EQ(_ui_attr_retrieve(copy, RES_ATTR_LAYOUT, &grid), 0);
    ASSERT_NE(grid, nullptr);
    std::vector<std::string> placed;
    // Cells are resolved against the copy, not the template. One that leads to no component is
    // listed as "?", so it shows up in the comparison instead of being passed over.
    for (int32_t i = 0; i < xar_count(&grid->cells); ++i)
        if (grid->cells[i].kind != UI_CELL_EMPTY) {
            const db_handle held = _ui_grid_comp_id_from_cell(copy, &grid->cells[i]);
            placed.emplace_back(held != DB_HANDLE_ERROR ? db_key_name(held) : "?");
        }
    EXPECT_EQ(placed, (std::vector<std::string>{"b.2", "c.2"}));
}

TEST_F(DeviceTest, PlaceholderComponentsArePrefixedWithTheirPlaceholder)
{
    const db_handle device = dialog("pdlg", UI_MODELESS);
    const db_handle holder = layout(device, "ph");
    const db_handle ok = _ui_krn_create_component(holder, "Ok", KRN_CLASS_PUSH_BUTTON);
    const db_handle other = _ui_krn_create_component(holder, "Other", KRN_CLASS_PUSH_BUTTON);
    ASSERT_NE(ok, DB_HANDLE_ERROR);
    ASSERT_NE(other, DB_HANDLE_ERROR);
    // The holder refers to Ok, which exists, and Ok refers to Missing, which does not. The two
    // cases are treated differently below.
    ASSERT_EQ(_ui_attr_modify_str(holder, 29, "Ok"), 0);
    ASSERT_EQ(_ui_attr_modify_str(ok, 207, "Missing"), 0);
    // With prefix "p" and placeholder name "ph", a component Ok becomes "p.ph.Ok". The placeholder
    // itself, whose name is already ph, becomes "p.ph" and does not get the name twice.
    rename_context rename = {"p", "ph", "", 0};
    db_handle stop = DB_HANDLE_ERROR;
    // Components first, so that Focus finds its renamed target.
    ASSERT_EQ(_ui_mgr_rename_pholder_comp(ok, &rename), 1);
    ASSERT_EQ(_ui_mgr_rename_pholder_comp(other, &rename), 1);
    ASSERT_EQ(_ui_mgr_rename_pholder_comp(holder, &rename), 1);
    (void)stop;
    EXPECT_STREQ(db_key_name(ok), "p.ph.Ok");
    EXPECT_STREQ(db_key_name(holder), "p.ph");
    EXPECT_EQ(text(holder, 29), "p.ph.Ok");
    // A reference without a matching component is left alone, because it may mean something
    // outside the placeholder.
    EXPECT_EQ(text(ok, 207), "Missing");
    // With force set, the reference is renamed even though no such component exists, using the
    // name now in the context: "Missing" becomes "p.Other.Missing".
    rename.force = 1;
    rename.name = "Other";
    ASSERT_EQ(_ui_mgr_rename_pholder_comp(ok, &rename), 1);
    EXPECT_EQ(text(ok, 207), "p.Other.Missing");
}

TEST_F(DeviceTest, APlaceholderIsReplacedByTheLayoutItNames)
{
    // Three cases in one dialog: Ext comes from another file and also has a SubLayout reference
    // waiting for it, Own uses "." to name a layout of this same file, and Lost asks for a layout
    // that other.res does not define.
    ASSERT_TRUE(write_file(scratch / "main.res",
                           "(Dialog main (Components (Label before) (SubLayout Ext) (PHolder Ext) (PHolder Own) (PHolder Lost))\n"
                           " (Resources (Ext.FileName \"other.res\") (Ext.ResName \"Ext\") (Own.FileName \".\")\n"
                           "  (Own.ResName \"Lay\") (Lost.FileName \"other\") (Lost.ResName \"Nothing\")))\n"
                           "(Layout Lay (Components (Label inside)) (Resources))\n"));
    ASSERT_TRUE(write_file(scratch / "other.res", "(Layout Ext (Components (PushButton ok)) (Resources))\n"));
    // The placeholders are resolved while the device is created, with no separate fix-up call. The
    // unresolved Lost does not fail the creation.
    const db_handle device = create("main", "main");
    ASSERT_NE(device, DB_HANDLE_ERROR) << printed;
    const db_handle ext = instance("main/Ext");
    ASSERT_NE(ext, DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(krn_get_class_id(ext), KRN_CLASS_LAYOUT);
    // The components brought in are prefixed with the placeholder's name, so ok becomes "Ext.ok".
    // This keeps names unique in the device when several placeholders bring in the same ones.
    EXPECT_NE(instance("main/Ext/Ext.ok"), DB_HANDLE_ERROR) << printed;
    // The dummy layout that held the place of the SubLayout reference is gone once the real one is
    // there.
    EXPECT_EQ(instance("main/.ph.Ext"), DB_HANDLE_ERROR);
    EXPECT_EQ(krn_get_class_id(instance("main/Own")), KRN_CLASS_LAYOUT) << printed;
    EXPECT_NE(instance("main/Own/Own.inside"), DB_HANDLE_ERROR) << printed;
    // A layout the file does not define leaves the placeholder as it was.
    EXPECT_TRUE(reported("_ui_res_preload_placeholder: failed to find loaded layout corresponding to pholder Nothing"))
        << printed;
    EXPECT_EQ(krn_get_class_id(instance("main/Lost")), KRN_CLASS_P_HOLDER);
    EXPECT_TRUE(reported("Failed to resolve placeholder 'Lost@main', with 'Nothing'")) << printed;
}

TEST_F(DeviceTest, SettingsMadeOnAPlaceholderReachItsLayout)
{
    ASSERT_TRUE(write_file(scratch / "later.res", "(Dialog later (Components (PHolder Slot)) (Resources))\n"));
    ASSERT_TRUE(write_file(scratch / "parts.res", "(Layout Part (Components (Label inside)) (Resources))\n"));
    // Slot names no file yet, so it is still a placeholder after creation and can be given
    // settings first.
    const db_handle device = create("later", "later");
    ASSERT_NE(device, DB_HANDLE_ERROR) << printed;
    const db_handle holder = instance("later/Slot");
    ASSERT_EQ(krn_get_class_id(holder), KRN_CLASS_P_HOLDER);
    // The values are added to the key directly. The label, 2, suits a layout too and must be
    // carried over; 263 is the placeholder's file name and belongs to the placeholder alone.
    const db_handle values = db_add_subkey(holder, ".values", DB_KEYCLASS_PLAIN);
    ASSERT_NE(db_add_value(values, 2, DB_TYPE_WCHAR, u"Set early", 0), DB_HANDLE_ERROR);
    ASSERT_NE(db_add_value(values, 263, DB_TYPE_ASCII, "not a layout's", 0), DB_HANDLE_ERROR);
    // File and layout name are set last, which gives the fix-up below what it needs to find Part
    // in parts.res.
    ASSERT_EQ(_ui_attr_modify_str(holder, 263, "parts.res"), 0);
    ASSERT_EQ(_ui_attr_modify_str(holder, 264, "Part"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_mgr_fixup_pholders(device), 0);
    printed = testing::internal::GetCapturedStderr();
    // The component is looked up again by path, because the placeholder has been replaced and the
    // old handle no longer stands for what is there.
    const db_handle part = instance("later/Slot");
    ASSERT_EQ(krn_get_class_id(part), KRN_CLASS_LAYOUT) << printed;
    EXPECT_EQ(wide(part, 2), u"Set early");
    EXPECT_NE(instance("later/Slot/Slot.inside"), DB_HANDLE_ERROR);
}

TEST_F(DeviceTest, APlaceholdersFileKeepsACapitalSuffixAndALongNameIsNeverCut)
{
    ASSERT_TRUE(write_file(scratch / "slots.res", "(Dialog slots (Components (PHolder Caps) (PHolder Long)) (Resources))\n"));
    ASSERT_TRUE(write_file(scratch / "Up.RES", "(Layout Cap (Components (Label inside)) (Resources))\n"));
    const db_handle device = create("slots", "slots");
    ASSERT_NE(device, DB_HANDLE_ERROR) << printed;
    // Both placeholders start without a file, so they are still unresolved here and are completed
    // by the single fix-up call below.
    const db_handle caps = instance("slots/Caps");
    const db_handle lengthy = instance("slots/Long");
    // Only ".res" is cut from a placeholder's file name: "Up.RES" is the file.
    ASSERT_EQ(_ui_attr_modify_str(caps, 263, "Up.RES"), 0);
    ASSERT_EQ(_ui_attr_modify_str(caps, 264, "Cap"), 0);
    // A name longer than the room for it fails the fix-up, uncut.
    const std::string too_long(UI_PHOLDER_FILE_MAX + 1, 'u');
    ASSERT_EQ(_ui_attr_modify_str(lengthy, 263, too_long.c_str()), 0);
    ASSERT_EQ(_ui_attr_modify_str(lengthy, 264, "Cap"), 0);
    testing::internal::CaptureStderr();
    (void)_ui_mgr_fixup_pholders(device);
    printed = testing::internal::GetCapturedStderr();
    // One pass handles both: Caps is replaced although Long fails in the same call.
    EXPECT_EQ(krn_get_class_id(instance("slots/Caps")), KRN_CLASS_LAYOUT) << printed;
    EXPECT_NE(instance("slots/Caps/Caps.inside"), DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(krn_get_class_id(instance("slots/Long")), KRN_CLASS_P_HOLDER);
    // The report names the layout that was wanted, Cap, and not the overlong file name.
    EXPECT_TRUE(reported("_ui_fixup_pholder_refs: failed to find pholder component called Cap")) << printed;
}

TEST_F(DeviceTest, APlaceholderInScrolledRowsTakesTheirSuffixes)
{
    // Builds s1 / r1 / s2 / r2 with the placeholder innermost, so that two scrolled rows enclose
    // it.
    const db_handle device = dialog("s", UI_MODELESS);
    const db_handle outer = _ui_krn_create_component(device, "s1", KRN_CLASS_SCROLLED_LAYOUT);
    const db_handle row1 = layout(outer, "r1");
    const db_handle inner = _ui_krn_create_component(row1, "s2", KRN_CLASS_SCROLLED_LAYOUT);
    const db_handle row2 = layout(inner, "r2");
    const db_handle holder = _ui_krn_create_component(row2, "a.b.c", KRN_CLASS_P_HOLDER);
    ASSERT_NE(holder, DB_HANDLE_ERROR);
    char prefix[1024];
    char name[1024];
    char suffix[1024];
    // Setting attribute 334 on a row makes that row count as one level of suffix. With just the
    // inner row set, one part is taken from the end of "a.b.c", which gives "c".
    ASSERT_EQ(_ui_attr_modify_int(row2, 334, 0), 0);
    ASSERT_EQ(_ui_get_info_about_pholder(holder, prefix, name, suffix), 0);
    EXPECT_STREQ(suffix, "c");
    // With the outer row set too, two parts are taken: the suffix is "b.c" and the name left over
    // is "a".
    ASSERT_EQ(_ui_attr_modify_int(row1, 334, 0), 0);
    ASSERT_EQ(_ui_get_info_about_pholder(holder, prefix, name, suffix), 0);
    EXPECT_STREQ(suffix, "b.c");
    EXPECT_STREQ(name, "a");
}

// A dialog with a sub-layout, texts and grids goes through its compiled
// form whole: the texts, the grid and the sub-layout's place come back,
// and a device copied from what was read holds them.
TEST_F(DeviceTest, CompiledResourcesAreWrittenAndReadBack)
{
    // The two grids have different shapes, two rows by one column and one row by two columns, so a
    // mix-up of rows and columns or of the two layouts would show. The texts hold escaped quotes
    // and a letter outside ASCII.
    ASSERT_TRUE(write_file(scratch / "Comp.res",
                           "(Dialog Comp (Components (SubLayout Body) (PushButton ok))\n"
                           "  (Resources (ok.Label \"OK\") (.Layout (Grid (Rows 1 0) (Cols 1) Body ok))))\n"
                           "(Layout Body (Components (Label a) (Label b))\n"
                           "  (Resources (a.Label \"First \\\"text\\\"\") (b.Label \"Zweite Zeile \u00e4\")\n"
                           "    (.Layout (Grid (Rows 0) (Cols 0 0) a b))))\n"));
    void* buffer = nullptr;
    int32_t size = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(WriteCompiledResourceFile((scratch / "Comp.res").c_str(), &buffer, &size), 0);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_GE(size, 8);
    // The compiled form must begin with exactly these eight bytes. The last test step changes the
    // fourth of them.
    const unsigned char start[] = {0x00, 0x00, 0x00, 0x1D, 0x00, 0x0F, 0x3A, 0x71};
    EXPECT_EQ(std::memcmp(buffer, start, sizeof start), 0);
    // Writing leaves no Comp resource behind, so the one found after reading can have come from
    // the compiled file alone.
    EXPECT_EQ(_ui_mgr_find_resource(_ui_mgr_resource_db(), "Comp"), DB_HANDLE_ERROR);

    // The length is passed explicitly because the data contains zero bytes, the very first one
    // included. The buffer belongs to the caller and is given back with freemem once copied.
    const std::string compiled(static_cast<const char*>(buffer), static_cast<size_t>(size));
    freemem(buffer);
    ASSERT_TRUE(write_file(scratch / "Comp.bin", compiled));
    int32_t status = -1;
    EXPECT_EQ(_ui_global_read_compiled_resource((scratch / "Comp.bin").c_str(), "Comp", &status), 0);
    EXPECT_EQ(status, 1);
    const db_handle read = _ui_mgr_find_resource(_ui_mgr_resource_db(), "Comp");
    ASSERT_NE(read, DB_HANDLE_ERROR);
    const db_handle body = db_subkey_by_name(read, "Body");
    ASSERT_NE(body, DB_HANDLE_ERROR);
    EXPECT_EQ(wide(db_subkey_by_name(body, "a"), 2), u"First \"text\"");
    EXPECT_EQ(wide(db_subkey_by_name(body, "b"), 2), u"Zweite Zeile \u00e4");
    EXPECT_EQ(wide(db_subkey_by_name(read, "ok"), 2), u"OK");
    struct grid_shape {
        db_handle key;
        int32_t rows;
        int32_t columns;
    };
    // The number of entries after Rows and Cols gives the size: "(Rows 1 0) (Cols 1)" is two rows
    // and one column.
    for (const grid_shape g : {grid_shape{read, 2, 1}, grid_shape{body, 1, 2}}) {
        const auto* grid = static_cast<const ui_grid_t*>(_ui_attr_retrieve_ptr(g.key, 792));
        ASSERT_NE(grid, nullptr) << db_key_name(g.key);
        int32_t rows = 0;
        int32_t columns = 0;
        (void)_ui_grid_get_size(grid, &rows, &columns);
        EXPECT_EQ(rows, g.rows) << db_key_name(g.key);
        EXPECT_EQ(columns, g.columns) << db_key_name(g.key);
    }
    // Comp is already loaded as a resource, so this device is copied from what was read, although
    // Comp.res still lies in the directory.
    ASSERT_NE(create("FromCompiled", "Comp"), DB_HANDLE_ERROR) << printed;
    EXPECT_EQ(wide(instance("FromCompiled/Body/b"), 2), u"Zweite Zeile \u00e4");

    std::string other_version = compiled;
    // A single changed byte, 0x1D to 0x1E, is enough for the file to be turned down. The call
    // still returns 0, so a caller has to look at status to learn that nothing was loaded.
    other_version[3] = 0x1E;
    ASSERT_TRUE(write_file(scratch / "Next.bin", other_version));
    EXPECT_EQ(_ui_global_read_compiled_resource((scratch / "Next.bin").c_str(), "Next", &status), 0);
    EXPECT_EQ(status, 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_read_compiled_resource_file(-1, _ui_mgr_resource_db(), "Comp", 0), DB_HANDLE_ERROR);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported("_ui_read_compiled_resource_file : search_id is undefined")) << printed;
}

TEST_F(DeviceTest, APlaceholderFileIsCompiledByItsSectionsAndReadBackAsOne)
{
    // This file has a layout but no dialog, so it is handled as a placeholder file and not as a
    // dialog resource.
    ASSERT_TRUE(write_file(scratch / "Parts.res", "(Layout Ext (Components (PushButton ok)) (Resources))"));
    void* buffer = nullptr;
    int32_t size = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(WriteCompiledResourceFile((scratch / "Parts.res").c_str(), &buffer, &size), 0);
    printed = testing::internal::GetCapturedStderr();
    // The sections stay in the placeholder root.
    EXPECT_NE(_ui_mgr_find_pholder_resource("Parts", "Ext"), DB_HANDLE_ERROR) << printed;
    const std::string compiled(static_cast<const char*>(buffer), static_cast<size_t>(size));
    freemem(buffer);
    // The sections are destroyed before reading, otherwise the lookups below could find those left
    // by the writer.
    ASSERT_EQ(_ui_mgr_destroy_pholder_resource("Parts", ""), 0);

    ASSERT_TRUE(write_file(scratch / "Parts.bin", compiled));
    int32_t status = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_global_read_compiled_resource((scratch / "Parts.bin").c_str(), "Parts", &status), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << printed;
    // What was read goes to the placeholder root, under a key for the file, and not among the
    // dialog resources.
    EXPECT_EQ(_ui_mgr_find_resource(_ui_mgr_resource_db(), "Parts"), DB_HANDLE_ERROR);
    const db_handle file = _ui_mgr_find_pholder_file("Parts");
    ASSERT_NE(file, DB_HANDLE_ERROR);
    EXPECT_EQ(krn_get_class_id(file), KRN_CLASS_EXTERNAL_FILE);
    EXPECT_NE(_ui_mgr_find_pholder_resource("Parts", "ok"), DB_HANDLE_ERROR);
}

TEST_F(DeviceTest, ImageFilesAreReadWholeAlongTheImagePath)
{
    // The length of 7 is needed because of the zero byte in the middle. Without it the string
    // would end after four bytes, and a reader that stops at a zero would go unnoticed.
    const std::string bytes("\x89PNG\0\x01\x02", 7);
    ASSERT_TRUE(write_file(scratch / "pic.png", bytes));
    struct read {
        const char* name;
        const char* second;
        int32_t search_id;
        int result;
        bool reported;
    };
    // The second row tries ".gif" first, which does not exist, and then finds the file with the
    // second suffix. The last two rows both fail, but a search id of -1 does so without a report.
    const read reads[] = {
        {"pic", nullptr, 0, 0, false}, {"pic", ".png", 0, 0, false}, {"gone", nullptr, 0, -1, true},
        {"gone", nullptr, -1, -1, false},
    };
    for (const read& r : reads) {
        // Through the image store's table, as the store reads its files.
        uint8_t* data = nullptr;
        size_t size = 0;
        int32_t owned = 0;
        testing::internal::CaptureStderr();
        const int result =
            _ui_img_read_image_file(r.name, r.second != nullptr ? ".gif" : ".png", r.second, &data, &size, &owned,
                                    r.search_id);
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, r.result) << r.name;
        EXPECT_EQ(reported(std::string("Could not open image file '") + r.name + "'"), r.reported) << printed;
        if (result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), bytes);
            // An owned value of 1 means the data was allocated for the caller, who frees it.
            EXPECT_EQ(owned, 1);
            freemem(data);
        }
    }
}

// Labels of 4,000 characters: 200 fit in the 1 MiB buffer, 300 do not.
TEST_F(DeviceTest, ACompiledResourceLargerThanItsBufferFails)
{
    const std::string label(4000, 'x');
    // The label texts alone come to 800,000 bytes for 200 labels and 1,200,000 for 300, on either
    // side of the buffer's 1,048,576.
    for (const int labels : {200, 300}) {
        std::string text = "(Dialog Big (Components";
        std::string settings;
        for (int i = 0; i < labels; ++i) {
            text += " (Label l" + std::to_string(i) + ")";
            settings += " (l" + std::to_string(i) + ".Label \"" + label + "\")";
        }
        text += ") (Resources" + settings + "))";
        ASSERT_TRUE(write_file(scratch / "Big.res", text));
        void* buffer = nullptr;
        int32_t size = 0;
        testing::internal::CaptureStderr();
        const int written = WriteCompiledResourceFile((scratch / "Big.res").c_str(), &buffer, &size);
        printed = testing::internal::GetCapturedStderr();
        freemem(buffer);
        if (labels == 200) {
            EXPECT_EQ(written, 0) << printed;
            // The names and settings come on top of the label texts, so the size has to be above
            // 800,000. A smaller one would mean that texts were lost.
            EXPECT_GT(size, labels * 4000);
        } else {
            // Running out of room is an error with a report, not a shortened file.
            EXPECT_EQ(written, -1);
            EXPECT_TRUE(reported("WriteCompiledResourceFile: Error writing output file")) << printed;
        }
    }
}

} // namespace

