// The Windows font row against the test display with the project's fonts:
// enumeration, native fonts, smoothing, role system fonts, kerning pair
// checks and the stock fonts at another DPI.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>
#include <string>

#include "platform/display/internal/font_internal.h"
#include "platform/display/plat_font.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_screen.h"
#include "coretools/services/qor_registry.h"
#include "platform/plat_env.h"
#include "tests/support/child_process.h"
#include "tests/support/font_file.h"
#include "tests/support/saved_env.h"
#include "tests/support/spawn_child.h"
#include "tests/support/x_server_lock.h"
#include "tests/ui/graphics/graphics_fixture.h"
#include "ui/kernel/krn_class.h"
#include "ui/database/db_key.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/internal/win_font_internal.h"
#include "zarevud/rtlcore/xar.h"
#include "zarevud/rtlcore/memmgr.h"

// Xlib's macros after every other header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Checks the Windows font row by asking for fonts through the ui_font calls and then reading back
// from the platform layer which native font came out. The fixture rebuilds the font key of the
// database and selects the Windows display kind; its tests set their environment or seams first
// and then call _ui_font_init, because the start is what reads them. Two tests use a child
// process, one to contain a setting and one to see another DPI. The last test builds a name table
// in memory and needs neither a display nor the fixture.
std::string face_of(void* native)
{
    const PlatHdc dc = plat_create_compatible_dc(nullptr);
    // A context reports the face of the font selected into it. GDI wants the previous object
    // selected again before the context is deleted.
    const PlatHgdiobj previous = plat_select_object(dc, static_cast<PlatHgdiobj>(native));
    char16_t face[PLAT_LF_FACESIZE] = {};
    (void)plat_get_text_face_w(dc, PLAT_LF_FACESIZE, face);
    (void)plat_select_object(dc, previous);
    (void)plat_delete_dc(dc);
    // Narrows each unit to a char, which is enough for the ASCII face names compared here.
    return std::string(face, face + std::char_traits<char16_t>::length(face));
}

PlatLogFontW logfont_of(void* native)
{
    // Holds the attributes the font was created with, such as lfHeight, and not the face the
    // mapper chose; face_of reports that one.
    PlatLogFontW font{};
    (void)plat_get_object_w(static_cast<PlatHgdiobj>(native), sizeof font, &font);
    return font;
}

std::string family_of(ui_font font)
{
    const char* name = nullptr;
    // The placeholder makes a failed lookup show up as a readable mismatch, where a string built
    // from a null pointer would be undefined behaviour.
    return _ui_font_get_info(font, &name, nullptr, nullptr) == 0 ? name : "(none)";
}

struct WindowsFontTest : GraphicsTest {
    void SetUp() override
    {
        if (!have_display())
            GTEST_SKIP() << "no X display";
        // fontconfig reads this variable when it loads its configuration, so it must be set before
        // anything asks for a font.
        setenv("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF, 1);
        GraphicsTest::SetUp();
        graphics_test_settings().display_device = 17;
        _ui_graphics_install();
        (void)_ui_font_close();
        const db_handle kernel = db_subkey_by_name(root, "UI_KERNEL");
        // Deletes the font key and builds it again, so that the start in each test does not meet
        // entries left from before. The 1 confirms that there was a key to delete.
        ASSERT_EQ(db_del_key(db_subkey_by_name(kernel, "UI_FONT")), 1);
        ASSERT_EQ(_ui_krn_init_font_db(kernel), 0);
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp has skipped, and then GraphicsTest::SetUp has
        // not run, so there is nothing to undo.
        if (!have_display())
            return;
        (void)_ui_font_close();
        GraphicsTest::TearDown();
    }
};

TEST_F(WindowsFontTest, WindowsFaceNamesFindTheirMetricCompatibleFaces)
{
    ASSERT_EQ(_ui_font_init(), 0);
    const ui_font arial = _ui_font_find_family("arial", UI_FONT_VALID, 10);
    // The database keeps the Windows name while the native font resolves to another face, so both
    // are checked. The lower-case request also shows that the lookup ignores case.
    EXPECT_EQ(family_of(arial), "Arial");
    ASSERT_NE(_ui_font_get_native(arial), nullptr);
    EXPECT_EQ(face_of(_ui_font_get_native(arial)), "Liberation Sans");
}

TEST_F(WindowsFontTest, ARegularTrueTypeFaceIsOneAnyStyleEntry)
{
    ASSERT_EQ(_ui_font_init(), 0);
    const db_handle family = _ui_krn_font_family_find("Liberation Sans");
    ASSERT_NE(family, DB_HANDLE_ERROR);
    int32_t any_style = 0;
    // The subkeys of a family are its font entries, and the handle of an entry serves as its
    // ui_font value.
    for (int32_t i = 0; i < db_subkey_count(family); ++i) {
        int32_t style = 0;
        double size = -1;
        ASSERT_EQ(_ui_krn_font_entry_info(static_cast<ui_font>(db_subkey_by_index(family, i)), nullptr, &style, &size,
                                          nullptr),
                  0);
        if (style == static_cast<int32_t>(0x19000000 | UI_FONT_ANY_STYLE)) {
            ++any_style;
            // Size 0 stands for an entry that is not tied to one size. The starting value of -1
            // makes sure that the call really wrote it.
            EXPECT_EQ(size, 0);
        }
    }
    EXPECT_EQ(any_style, 1);
    const ui_font bold = _ui_font_lookup("Liberation Sans", 0x19000000 | UI_FONT_BOLD | UI_FONT_VALID, 12);
    const PlatLogFontW font = logfont_of(_ui_font_get_native(bold));
    EXPECT_EQ(font.lfWeight, 700);
    // A negative lfHeight asks for an em height rather than a cell height: 12 * 96 / 72 = 16.
    EXPECT_EQ(font.lfHeight, -16) << "12 points at 96 dpi";
    EXPECT_EQ(font.lfItalic, 0);
    int32_t count = 0;
    char** names = nullptr;
    ASSERT_EQ(_ui_font_list_families(0, 0, &count, &names), 0);
    for (int32_t i = 0; i < count; ++i) {
        // Windows puts an @ before the name of a family's variant for vertical text; such names do
        // not belong in the list.
        EXPECT_NE(names[i][0], '@') << names[i];
        // The caller owns every name as well as the array, so each is freed before the array
        // itself.
        freemem(names[i]);
    }
    freemem(names);
}

// Every face goes into the database, yet the start opens a face no more
// than once for its metrics, each family's name table once (not once per
// character set the family covers), and the fonts of the roles.
TEST_F(WindowsFontTest, TheStartOpensEachFaceOnceAndEachNameTableOnce)
{
    // The counter keeps running, so the share of this start is the difference between two
    // readings.
    const size_t before = plat_font::faces_opened();
    ASSERT_EQ(_ui_font_init(), 0);
    const size_t opened = plat_font::faces_opened() - before;
    struct Listed {
        std::vector<std::u16string> families;
        std::vector<std::u16string> faces;
    } listed;
    // Captures nothing, so that it converts to the plain callback pointer; the lists come in
    // through data instead. Returning 1 continues the enumeration, 0 would end it.
    auto keep = [](const PlatEnumLogFontExW* elf, const PlatNewTextMetricExW*, uint32_t, PlatLparam data) -> int32_t {
        auto* into = reinterpret_cast<Listed*>(data);
        into->families.push_back(elf->elfLogFont.lfFaceName);
        into->faces.push_back(std::u16string(elf->elfLogFont.lfFaceName) + u"/" + elf->elfStyle);
        return 1;
    };
    const PlatHdc dc = plat_create_compatible_dc(nullptr);
    // An empty face name lists the families, while a named one, as in the loop below, lists the
    // styles of that family.
    PlatLogFontW every{};
    every.lfCharSet = PLAT_DEFAULT_CHARSET;
    (void)plat_enum_font_families_ex_w(dc, &every, keep, reinterpret_cast<PlatLparam>(&listed), 0);
    // A copy, because keep goes on appending to listed.families during the loop, and growing a
    // vector while iterating over it would invalidate the iterators.
    const std::vector<std::u16string> families = listed.families;
    for (const std::u16string& family : families) {
        PlatLogFontW named{};
        named.lfCharSet = PLAT_DEFAULT_CHARSET;
        // The name came out of an lfFaceName, so it fits here, and the zeroed structure supplies
        // the terminator.
        std::copy(family.begin(), family.end(), named.lfFaceName);
        (void)plat_enum_font_families_ex_w(dc, &named, keep, reinterpret_cast<PlatLparam>(&listed), 0);
    }
    (void)plat_delete_dc(dc);
    // The enumeration reports a family once for each character set it covers. Duplicates would
    // raise the limit below and let repeated opens pass unnoticed. unique removes neighbours only,
    // hence the sort.
    for (std::vector<std::u16string>* names : {&listed.families, &listed.faces}) {
        std::sort(names->begin(), names->end());
        names->erase(std::unique(names->begin(), names->end()), names->end());
    }
    // Shows that the second pass did find several styles in some family; with one face each, the
    // limit would say little.
    ASSERT_GT(listed.faces.size(), listed.families.size());
    EXPECT_NE(_ui_krn_font_family_find("DejaVu Sans"), DB_HANDLE_ERROR);
    EXPECT_LE(opened, listed.faces.size() + listed.families.size() + UI_FONT_ROLE_COUNT)
        << listed.faces.size() << " faces of " << listed.families.size() << " families";
}

TEST_F(WindowsFontTest, TheDefaultRoleTakesTheMessageFont)
{
    ASSERT_EQ(_ui_font_init(), 0);
    // The message font is the layer's "Segoe UI", the stock GUI font the
    // sans-serif family itself.
    EXPECT_EQ(family_of(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT)), "Segoe UI");
    EXPECT_EQ(family_of(_ui_krn_logical_font(UI_FONT_ROLE_MENU)), "Segoe UI");
    const ui_font fixed = _ui_krn_logical_font(UI_FONT_ROLE_FIXED);
    EXPECT_EQ(family_of(fixed), "DejaVu Sans Mono");
    double size = 0;
    ASSERT_EQ(_ui_font_get_info(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT), nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 9);
    EXPECT_GT(_ui_font_get_height(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT)), 0);
    const ui_unicode_range_t* ranges = nullptr;
    const int32_t count = _ui_font_get_unicode_ranges(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT), &ranges);
    ASSERT_GT(count, 0);
    for (int32_t i = 1; i < count; ++i)
        EXPECT_LT(ranges[i - 1].first, ranges[i].first);
}

// A font of a point size has the metrics of its face at the em of that size
// at 96 dpi, read from the face's own file: the cell height, the ascent and
// the character width (the ascent, unless the widest advance is narrower).
// The default role's "Segoe UI", which the host lacks, is the sans-serif
// face at 9 points, not whichever face scores best on weight and slant.
TEST_F(WindowsFontTest, AFontOfAPointSizeHasItsFacesMetricsAtThatSize)
{
    ASSERT_EQ(_ui_font_init(), 0);
    struct Case {
        const char* family; // nullptr: the default role's font
        double points;
        const char* file;
        const char* face;
    };
    const Case cases[] = {
        {"DejaVu Sans", 9, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"},
        {"Liberation Sans", 12, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "Liberation Sans"},
        {"Liberation Serif", 10, "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", "Liberation Serif"},
        {"DejaVu Sans Mono", 10, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "DejaVu Sans Mono"},
        {nullptr, 9, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        const std::string name = c.family != nullptr ? c.family : "(default role)";
        const ui_font font = c.family != nullptr ? _ui_font_lookup(c.family, 1, c.points)
                                                 : _ui_krn_logical_font(UI_FONT_ROLE_DEFAULT);
        ASSERT_NE(font, UI_FONT_NONE) << name;
        void* native = _ui_font_get_native(font);
        ASSERT_NE(native, nullptr) << name;
        EXPECT_EQ(face_of(native), c.face) << name;
        // Adding 36, half of 72, rounds to the nearest pixel before the cast cuts off the
        // fraction: 10 points give 996 / 72 = 13.8 and so 13, and 9 points give 900 / 72 = 12.5
        // and so 12.
        const int32_t em = static_cast<int32_t>((c.points * 96 + 36) / 72);
        EXPECT_EQ(logfont_of(native).lfHeight, -em) << name;
        const font_file::Figures face = font_file::figures(c.file);
        ASSERT_GT(face.upem, 0) << c.file;
        // Ascent and descent are brought to whole pixels separately and added afterwards; scaling
        // their sum could differ by a pixel.
        const int32_t ascent = font_file::scaled(face.win_ascent, em, face.upem);
        const int32_t descent = font_file::scaled(face.win_descent, em, face.upem);
        const int32_t widest = font_file::scaled(face.widest, em, face.upem);
        int32_t width = 0, height = 0;
        ASSERT_EQ(_ui_font_get_metrics(font, &width, &height), 0) << name;
        EXPECT_EQ(_ui_font_get_ascent(font), ascent) << name;
        EXPECT_EQ(height, ascent + descent) << name;
        EXPECT_EQ(width, std::min(ascent, widest)) << name;
    }
}

TEST_F(WindowsFontTest, TheClearTypeSwitchSetsQualityAndSmoothing)
{
    // The child keeps the quality setting away from later tests and lets the test search its
    // output. The fixture has not called _ui_font_init yet, so the child makes the start itself.
    // Exit code 1 means that the start failed, 2 that the font has another quality.
    const ForkResult child = run_in_child([] {
        plat_env_set("UI_FONT_QUALITY", "clear");
        if (_ui_font_init() != 0)
            return 1;
        const PlatLogFontW font = logfont_of(_ui_font_get_native(_ui_font_lookup("DejaVu Sans", 1, 10)));
        return font.lfQuality == PLAT_CLEARTYPE_QUALITY ? 0 : 2;
    });
    EXPECT_EQ(child.exit_code, 0) << child.err;
    EXPECT_NE((child.out + child.err).find("Using ClearType font smoothing"), std::string::npos) << child.out;
}

TEST_F(WindowsFontTest, KerningPairChecksAgainstTheNativeWidth)
{
    ASSERT_EQ(_ui_font_init(), 0);
    const ui_font font = _ui_font_lookup("DejaVu Sans", 1, 12);
    void* native = _ui_font_get_native(font);
    const PlatHdc dc = plat_create_compatible_dc(nullptr);
    const PlatHgdiobj previous = plat_select_object(dc, static_cast<PlatHgdiobj>(native));
    // PLAT_DT_CALCRECT draws nothing and writes the size of the text into box.
    PlatRect box{0, 0, 0, 0};
    (void)plat_draw_text_w(dc, u"AV", 2, &box, PLAT_DT_CALCRECT | PLAT_DT_NOPREFIX | PLAT_DT_SINGLELINE);
    (void)plat_select_object(dc, previous);
    (void)plat_delete_dc(dc);
    // Kerning amounts and predictions count sixteenths of a pixel: a text 20 pixels wide is 320.
    const int32_t native_width = 16 * (box.right - box.left);
    ASSERT_GT(native_width, 0);
    struct Case {
        int16_t amount;
        int32_t predicted;
        int verified;
        int16_t amount_after;
    };
    // Take a native width of 320. The second and fourth cases both predict 304 and differ in the
    // amount. Without its -16 the second would be 320, the native width, so the native text has no
    // kerning and the pair is refused. Without its -32 the fourth would be 336, so the native text
    // is kerned, but by less: the missing 16 is added and -16 remains.
    const Case cases[] = {
        {-16, native_width, 1, -16},           // the prediction is the native width
        {-16, native_width - 16, 0, -16},      // the native width is the unkerned prediction
        {-16, native_width + 8, 0, -16},       // the native text is wider than predicted
        {-32, native_width - 16, 1, -16},      // too tight: the amount comes back to the native width
    };
    for (const Case& c : cases) {
        // A fresh pair for each case, since the check may rewrite the amount in place.
        ui_kern_pair_t pair{u'A', u'V', c.amount, 0};
        EXPECT_EQ(_ui_font_check_kerning_pair(font, &pair, c.predicted), c.verified) << c.predicted;
        EXPECT_EQ(pair.amount, c.amount_after) << c.predicted;
    }
}

// Role fonts from settings and bound functions, each relative to the
// role's own system font.
struct WindowsRoleTest : WindowsFontTest {
    void TearDown() override
    {
        // The environment belongs to the whole process, so a setting left behind would change the
        // role fonts of later tests.
        for (const char* name : {"UI_DEFAULT_FONT", "UI_MENU_FONT"})
            (void)plat_env_unset(name);
        WindowsFontTest::TearDown();
    }
    static std::string described(int32_t role)
    {
        const char* name = nullptr;
        double size = 0;
        if (_ui_font_get_info(_ui_krn_logical_font(role), &name, nullptr, &size) != 0)
            return "(none)";
        // Writes the size in tenths of a point, so that 9 points read as "90" and a fraction would
        // still show.
        return std::string(name) + " " + std::to_string(static_cast<int>(size * 10));
    }
};

const char* no_menu_font()
{
    // Null names no font, and the test below expects the roles to keep the font of the default
    // setting even so.
    return nullptr;
}

TEST_F(WindowsRoleTest, TheDefaultSettingServesEveryRoleButFixed)
{
    ASSERT_TRUE(plat_env_set("UI_DEFAULT_FONT", "dejavu serif, 9"));
    (void)qor_bind("get_dialog_menu_font", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(no_menu_font)));
    ASSERT_EQ(_ui_font_init(), 0);
    for (int32_t role : {0, 1, 2, 3, 4, 6})
        EXPECT_EQ(described(role), "DejaVu Serif 90") << role;
    EXPECT_EQ(described(UI_FONT_ROLE_FIXED), "DejaVu Sans Mono 100");
}

TEST_F(WindowsRoleTest, AMenuSettingIsRelativeToTheMenuSystemFont)
{
    ASSERT_TRUE(plat_env_set("UI_MENU_FONT", "+2"));
    ASSERT_EQ(_ui_font_init(), 0);
    // The sign makes the size relative: 9 points of the system font plus 2 are 11. The two roles
    // checked next stay at 9, so the setting does not spread.
    EXPECT_EQ(described(UI_FONT_ROLE_MENU), "Segoe UI 110");
    EXPECT_EQ(described(UI_FONT_ROLE_DEFAULT), "Segoe UI 90");
    EXPECT_EQ(described(UI_FONT_ROLE_TITLEBAR), "Segoe UI 90");
}

TEST_F(WindowsRoleTest, ForcedScalingGivesEveryRoleTheScaledDefaultSize)
{
    ui_krn_seams seams{};
    seams.size = sizeof seams;
    seams.get_look_and_feel = [] { return int32_t{0}; };
    // Integer arithmetic drops the half: 9 * 3 / 2 is 13, which reads as "130" below, while the
    // fixed font's 10 becomes 15.
    seams.scale_init = [](int32_t size) { return size * 3 / 2; };
    seams.get_scale_setting = [] { return int32_t{384}; };
    _ui_krn_set_seams(&seams);
    ASSERT_EQ(_ui_font_init(), 0);
    for (int32_t role : {0, 1, 2, 3, 4, 6})
        EXPECT_EQ(described(role), "Segoe UI 130") << role;
    EXPECT_EQ(described(UI_FONT_ROLE_FIXED), "DejaVu Sans Mono 150");
}

// The stock fonts are sized from the system DPI, so that they describe in
// the same points at any DPI. The server's resources are changed for a
// child that reads them first, and put back: a program started afresh,
// since a fork would share this process's connection and inherit the DPI
// that it read already.
TEST(WindowsStockFontTest, StockFontsKeepTheirPointsAtAnotherDpi)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    // The same test body serves parent and child. The variable marks the child, which makes its
    // checks and returns before it could change the server's resources or start another child.
    if (std::getenv("ZV_STOCK_FONT_CHILD") != nullptr) {
        // Proves that the changed resource has arrived; at the usual 96 dpi the checks below would
        // say nothing about scaling.
        ASSERT_EQ(plat_get_dpi_for_system(), 120u);
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        const ui_font_driver* row = _ui_font_driver(UI_DISPLAY_WINDOWS);
        struct Case {
            int32_t stock;
            double points;
        };
        const Case cases[] = {{PLAT_DEFAULT_GUI_FONT, 9}, {PLAT_SYSTEM_FIXED_FONT, 10}, {PLAT_SYSTEM_FONT, 10}};
        for (const Case& c : cases) {
            const char* name = nullptr;
            int32_t style = 0;
            double size = 0;
            EXPECT_EQ(row->describe(plat_get_stock_object(c.stock), &name, &style, &size), 0) << c.stock;
            EXPECT_EQ(size, c.points) << c.stock;
        }
        return;
    }
    const SavedEnv fonts_env{"FONTCONFIG_FILE"};
    setenv("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF, 1);
    // The resources hang on the root window, which all clients of the server share, so tests that
    // take this lock must not overlap.
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    const char* old = XResourceManagerString(display);
    // Xlib owns the string and returns null when the property is missing, so the test keeps a copy
    // of its own.
    const std::string saved = old != nullptr ? old : "";
    const std::string changed = saved + "Xft.dpi:\t120\n";
    XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(changed.c_str()), static_cast<int>(changed.size()));
    // Waits until the server has handled the change. Xlib buffers requests, and the child could
    // otherwise read the old resources.
    XSync(display, False);
    // Drops an inherited copy of the variable, so that the one added next is the only one.
    std::vector<std::string> environment = spawn_child::environment_without({"ZV_STOCK_FONT_CHILD="});
    environment.emplace_back("ZV_STOCK_FONT_CHILD=1");
    const spawn_child::Run child = spawn_child::run(environment, spawn_child::current_test());
    // An empty string stands for a property that was not there, so it is deleted again rather than
    // left behind empty.
    if (saved.empty())
        XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
    else
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(saved.c_str()), static_cast<int>(saved.size()));
    XSync(display, False);
    XCloseDisplay(display);
    // Judged last, when the resources are back and the connection is closed, so that a failing
    // child does not leave the server at 120 dpi.
    spawn_child::expect_passed(child);
}

} // namespace

namespace {

// A 'name' table: the header, the records, then the UTF-16BE strings.
std::vector<uint8_t> name_table(const std::vector<std::array<uint16_t, 4>>& records,
                                const std::vector<std::u16string>& strings, uint16_t bad_offset = 0)
{
    std::vector<uint8_t> table;
    auto put = [&](uint16_t value) {
        // Font tables are big-endian, so the high byte goes first: 0x409 becomes 04 09.
        table.push_back(static_cast<uint8_t>(value >> 8));
        table.push_back(static_cast<uint8_t>(value));
    };
    put(0);
    put(static_cast<uint16_t>(records.size()));
    // The strings begin after 6 bytes of header and 12 bytes for each record; the seven records of
    // the test below put them at 90.
    put(static_cast<uint16_t>(6 + 12 * records.size()));
    uint16_t offset = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        for (uint16_t field : records[i])
            put(field);
        // The length counts bytes, two for each UTF-16 unit, so "Beispiel" has 16.
        put(static_cast<uint16_t>(2 * strings[i].size()));
        // A nonzero bad_offset replaces the offset of the last record alone. Its text is still
        // written, so the table differs from a sound one in that field only.
        put(i + 1 == records.size() && bad_offset != 0 ? bad_offset : offset);
        offset = static_cast<uint16_t>(offset + 2 * strings[i].size());
    }
    for (const std::u16string& text : strings)
        for (char16_t c : text)
            put(c);
    return table;
}

} // namespace

// One name is left of seven records. The first repeats the family passed in, the third has name id
// 4, the fourth is for platform 1, the fifth has language 0, the sixth brings "Beispiel" again
// under platform 0, and the last points to 0x7FF0, far past the end of the table.
TEST(WindowsFontNames, FamilyNamesOfTheNameTable)
{
    // platform, encoding, language, name id
    const std::vector<uint8_t> table = name_table(
        {{3, 1, 0x409, 1}, {3, 1, 0x407, 1}, {3, 1, 0x409, 4}, {1, 0, 0x409, 1}, {3, 1, 0, 1}, {0, 3, 0x411, 1},
         {3, 1, 0x40C, 1}},
        {u"Sample Sans", u"Beispiel", u"Sample Sans Bold", u"Mac Name", u"No Language", u"Beispiel", u"Far Away"},
        0x7FF0);
    char** names = nullptr;
    _uint_font_read_family_names(table.data(), table.size(), "Sample Sans", &names);
    ASSERT_EQ(xar_count(&names), 1);
    EXPECT_STREQ(names[0], "Beispiel");
    for (int32_t i = 0; i < xar_count(&names); ++i)
        freemem(names[i]);
    xar_free(&names);
    // A table cut short contributes what lies inside it.
    _uint_font_read_family_names(table.data(), 20, "Sample Sans", &names);
    // Twenty bytes hold the header, the first record and 2 bytes of the second, while the strings
    // would start at 90, so no name can be read.
    EXPECT_EQ(xar_count(&names), 0);
    _uint_font_read_family_names(nullptr, 0, "Sample Sans", &names);
    // Without data nothing is appended and the pointer stays null, so there is nothing to free.
    EXPECT_EQ(names, nullptr);
}
