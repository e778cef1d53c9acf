// The tool's pages of the kernel's data on the X server: the page chosen for
// each area of the tree and what the colour, font, image and style pages
// show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/ui/components/on_screen_fixture.h"
#include "tests/ui/spy/spy_label_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/graphics/gfx_font.h"
#include "ui/images/img_record.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"
#include "ui/style/style.h"

namespace spy_pages_on_screen {

constexpr int32_t OP_OPEN_SPY = 6084;
constexpr const char* kSpy = "UI Spy";

// Cuts each character to one byte, which is enough for the ASCII texts compared here. A null text
// gives an empty string.
std::string narrow(const char16_t* text)
{
    std::string out;
    for (const char16_t* c = text; c != nullptr && *c != 0; ++c)
        out += static_cast<char>(*c);
    return out;
}

db_handle part_of(const char* component)
{
    return _ui_mgr_find_component(kSpy, component);
}

// A wide text attribute of a component of the tool.
std::string wide_text(const char* component, const char* attribute)
{
    char16_t* wide = nullptr;
    const int32_t id = _ui_spy_attr_id(attribute);
    // The inquiry answers how many values it gave. With a count other than 1 there is no text to
    // read, and the function leaves before the free.
    if (_ui_attr_inquire(part_of(component), id, &wide) != 1)
        return "<none>";
    // The text is copied before it is given back on the next line, since wide must not be read
    // after that.
    const std::string out = narrow(wide);
    (void)_ui_attr_free(id, &wide, 1);
    return out;
}

// The page is known by the selected name of the component "properties". Tests compare it with
// names such as "no_prop" or "color_prop".
std::string shown_page()
{
    char** names = nullptr;
    const int32_t id = _ui_spy_attr_id("_SelectedNames");
    const int count = _ui_attr_inquire(part_of("properties"), id, &names);
    // A page is reported for exactly one selected name. The name is copied here because the array
    // is freed before the function returns.
    const std::string out = count == 1 && names[0] != nullptr ? names[0] : "<none>";
    (void)_ui_attr_free(id, &names, count);
    return out;
}

// Copies an array of wide texts, one string for each element and in the same order, so that an
// index here is the row's index in the tool. A count of zero or less gives an empty vector.
std::vector<std::string> wide_array(const char* component, const char* attribute)
{
    char16_t** texts = nullptr;
    const int32_t id = _ui_spy_attr_id(attribute);
    const int count = _ui_attr_inquire(part_of(component), id, &texts);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(narrow(texts[i]));
    (void)_ui_attr_free(id, &texts, count);
    return out;
}

std::vector<int32_t> int_array(const char* component, const char* attribute)
{
    int32_t* values = nullptr;
    const int32_t id = _ui_spy_attr_id(attribute);
    const int count = _ui_attr_inquire(part_of(component), id, &values);
    // A negative count is taken as zero, so a failed inquiry gives an empty range instead of an
    // end before the beginning.
    std::vector<int32_t> out(values, values + (count > 0 ? count : 0));
    (void)_ui_attr_free(id, &values, count);
    return out;
}

// Asks for the page directly and leaves the tree's selection out of it. Tests that depend on the
// selected item use select_in_tree instead.
void show(const std::string& path)
{
    _ui_spy_show_properties(kSpy, path.c_str(), nullptr);
}

// Selects the path in the tool's tree as a click would: its way is
// filled, the item selected and the tree's Select pushed.
void select_in_tree(const std::string& path)
{
    const db_handle tree = part_of("db");
    _ui_spy_tree_fill(tree, "/", 0, 1);
    // The search starts at 1 to pass over the leading slash. For "/UI/A/B" this fills "/UI" and
    // then "/UI/A", after the "/" above; the last part is the item to select and is not filled
    // itself.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        _ui_spy_tree_fill(tree, path.substr(0, slash).c_str(), 0, 1);
    // The way has to be filled first so that the item is there to select. Setting the name is
    // followed by a pushed Select, which stands for the user's click.
    ASSERT_EQ(ui_modify(kSpy, "db", _ui_spy_attr_id("_SelectedName"), path.c_str()), 0);
    ASSERT_EQ(ui_push_action(kSpy, "db", UI_ACTION_SELECT), 0);
}

// Runs the steps while a host dialog of that name, with the components and
// resources given, is on the screen, and then ends the host's loop; its
// answer shows that every step ran.
void run_over_host(const std::string& name, const std::string& body, std::vector<onscreen::step> steps)
{
    // Added after the caller's steps, so it runs last. The name of the running dialog is asked for
    // when the step runs, not when the list is built.
    steps.emplace_back(100, [] { (void)ui_exit_device(onscreen::running_dialog().c_str(), 1); });
    const std::string host = "(Dialog " + name + " " + body + ")\n";
    std::string printed;
    // The steps are moved into the callback and from there into run_steps, so the callback has
    // something to run just once. That is also why the lambda is mutable.
    const int answer = onscreen::run_dialog(
        name.c_str(), name.c_str(), host,
        [steps = std::move(steps)]() mutable { onscreen::run_steps(std::move(steps)); }, &printed);
    EXPECT_EQ(answer, 1) << printed;
}

// Loads the style from its text and answers the tool's key of its part
// Body (and of the style itself), or DB_HANDLE_ERROR.
db_handle body_of_loaded_style(const char* name, const char* text, db_handle* style_key)
{
    if (_ui_style_load(name, 0, 0, text) <= 0)
        return DB_HANDLE_ERROR;
    // The order matters: the styles' key is refreshed before the new style is looked up by name,
    // and the style's own key before its part is.
    const db_handle styles = _ui_spy_styles_key();
    if (_ui_spy_refresh_key(styles) == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    const db_handle style = db_subkey_by_name(styles, name);
    if (style == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    (void)_ui_spy_refresh_key(style);
    // The style's key is handed out as soon as the style is found, whether or not the part Body is
    // found after it.
    if (style_key != nullptr)
        *style_key = style;
    return db_subkey_by_name(style, "Body");
}

struct SpyPagesOnScreen : onscreen::OnScreenTest {};

// All areas are gone through in one step, because the page can be read as soon as show returns. An
// ASSERT that fails leaves this step, but the step that ends the host still runs.
TEST_F(SpyPagesOnScreen, EachAreaShowsItsPageWithTheKernelsData)
{
    std::vector<onscreen::step> steps;
    steps.emplace_back(20, [&] {
        ASSERT_EQ(ui_global_do_operation(OP_OPEN_SPY), 0);
        // Nothing is selected yet.
        EXPECT_EQ(shown_page(), "no_prop");

        show(_ui_spy_root_path(12));
        EXPECT_EQ(shown_page(), "color_prop");
        // A row is number, value and name with tabs between them. The checks take the name as what
        // follows the last tab, as in "255\t- n/a -\tUI_COLOR_TRANSPARENT".
        const std::vector<std::string> rows = wide_array("color_colors", "Labels");
        ASSERT_EQ(rows.size(), 54u);
        EXPECT_EQ(rows[0].substr(0, 3), "0\t(");
        EXPECT_EQ(rows[0].substr(rows[0].rfind('\t')), "\tUI_COLOR_BLACK");
        for (size_t unnamed = 38; unnamed <= 41; ++unnamed)
            EXPECT_EQ(rows[unnamed].back(), '\t') << rows[unnamed];
        // A row's index is not its colour number: row 45 holds colour 128 and row 53, the last of
        // the 54, holds 255. The background checked below for row 45 is therefore 128 and not 45.
        EXPECT_EQ(rows[45].substr(0, 4), "128\t");
        EXPECT_EQ(rows[53], "255\t- n/a -\tUI_COLOR_TRANSPARENT");
        const std::vector<int32_t> text_colors = int_array("color_colors", "ItemForegroundColors");
        ASSERT_EQ(text_colors.size(), 54u);
        // BLACK carries white text.
        EXPECT_EQ(text_colors[0], 15);
        // The row of the transparent colour gets -1 in place of a colour number for its text.
        EXPECT_EQ(text_colors[53], -1);
        const std::vector<int32_t> backgrounds = int_array("color_colors", "ItemBackgroundColors");
        ASSERT_EQ(backgrounds.size(), 54u);
        EXPECT_EQ(backgrounds[45], 128);
        // The colour list keeps to the page it is given: the tool fits the screen.
        ui_rect spy{};
        ASSERT_EQ(ui_do_operation(kSpy, kSpy, 2348, &spy), 0);
        EXPECT_GT(spy.height, 0);
        EXPECT_LT(spy.height, 1024);

        show(_ui_spy_root_path(5));
        EXPECT_EQ(shown_page(), "font_class_prop");
        // Just the separator between the parts of the font's description is looked for, so the
        // test does not depend on which default font is in force.
        EXPECT_NE(wide_text("font_default", "Value").find(", "), std::string::npos);

        const db_handle family = _ui_krn_font_family("spy page family");
        // This entry has size 0.0, which the page words as "Scalable"; the next one has 10.0 and
        // reads "10 point".
        const ui_font scalable = _ui_krn_font_add_entry(family, 0x0B000000 | 0x18, 0.0, nullptr);
        ASSERT_NE(scalable, UI_FONT_NONE);
        show(db_key_path(scalable));
        EXPECT_EQ(shown_page(), "font_prop");
        EXPECT_EQ(wide_text("font_name", "Value"), "spy page family");
        EXPECT_EQ(wide_text("font_style", "Value"), "Bold");
        EXPECT_EQ(wide_text("font_size", "Value"), "Scalable");
        EXPECT_EQ(wide_text("font_encoding", "Value"), "Western European (ISO)");
        // The any-style value names no single style, so the style field falls back to "- n/a -".
        // The encoding of this entry has no name either and reads "Unknown".
        const ui_font unknown = _ui_krn_font_add_entry(family, 0x0D000000 | UI_FONT_ANY_STYLE, 10.0, nullptr);
        show(db_key_path(unknown));
        EXPECT_EQ(wide_text("font_style", "Value"), "- n/a -");
        EXPECT_EQ(wide_text("font_size", "Value"), "10 point");
        EXPECT_EQ(wide_text("font_encoding", "Value"), "Unknown");
        // A family is no font.
        show(db_key_path(family));
        EXPECT_EQ(shown_page(), "no_prop");
        (void)db_del_key(family);

        const db_handle image = imgstore::_ui_image_db_add("spy page image", 0);
        ASSERT_NE(image, DB_HANDLE_ERROR);
        (void)imgstore::_ui_image_db_set_geometry(image, 31, 28, 24, 511, nullptr);
        // The geometry above gives the hotspot as one offset into the image, row times width plus
        // column. With a width of 31, 511 is 16 * 31 + 15, which the page shows as (15, 16).
        show(db_key_path(image));
        EXPECT_EQ(shown_page(), "image_prop");
        EXPECT_EQ(wide_text("image_name", "Value"), "spy page image");
        EXPECT_EQ(wide_text("image_size", "Value"), "31x28");
        EXPECT_EQ(wide_text("image_format", "Value"), "TrueColor");
        EXPECT_EQ(wide_text("image_hotspot", "Value"), "(15, 16)");
        (void)imgstore::_ui_image_db_set_geometry(image, 31, 28, 1, -1, nullptr);
        // The record was changed in place: depth 1 instead of 24 and -1 for the hotspot. The page
        // is asked for again so that its fields are read anew, and -1 shows as no hotspot.
        show(db_key_path(image));
        EXPECT_EQ(wide_text("image_format", "Value"), "Monochrome");
        EXPECT_EQ(wide_text("image_hotspot", "Value"), "- n/a -");
        (void)imgstore::_ui_image_db_remove(image);
        // The images' own key shows nothing.
        show(_ui_spy_root_path(7));
        EXPECT_EQ(shown_page(), "no_prop");

        db_handle style_key = DB_HANDLE_ERROR;
        // The text sets a foreground but no background, so the page is expected to show a colour
        // name for the one and "- n/a -" for the other.
        const db_handle body = body_of_loaded_style("spy page style",
                                                    "[Body]\nSizingMargins = 1, 2, 3, 4\nContentMargins = 5, 6, 7, 8\n"
                                                    "Size = 9, 10\nFGColor = Red\n",
                                                    &style_key);
        ASSERT_NE(body, DB_HANDLE_ERROR);
        // The style's own key and the key of its part are both shown, because just the part has a
        // page.
        show(db_key_path(style_key));
        EXPECT_EQ(shown_page(), "no_prop");
        show(db_key_path(body));
        EXPECT_EQ(shown_page(), "style_prop");
        EXPECT_EQ(wide_text("style_sizing_margins", "Label"), "1, 2, 3, 4");
        EXPECT_EQ(wide_text("style_content_margins", "Label"), "5, 6, 7, 8");
        EXPECT_EQ(wide_text("style_size", "Label"), "9x10");
        EXPECT_EQ(wide_text("style_text_color", "Label"), "UI_COLOR_RED");
        EXPECT_EQ(wide_text("style_background_color", "Label"), "- n/a -");
        // Both searches must find the same place: if the font's text has a comma, its first one is
        // followed by a space. A text without a comma passes as well, since both then give npos.
        EXPECT_EQ(wide_text("style_font", "Label").find(", "), wide_text("style_font", "Label").find(','));

        show("/UI");
        EXPECT_EQ(shown_page(), "no_prop");

        // The sample boxes draw images and text centred.
        EXPECT_EQ(_ui_spy_draw_image_in_box(kSpy, "image_sample", "UI CheckButton sel image"), 0);
        EXPECT_EQ(_ui_spy_draw_image_in_box(kSpy, "image_sample", ""), 0);
        // A name for which no image is stored answers -1, unlike the two calls above.
        EXPECT_EQ(_ui_spy_draw_image_in_box(kSpy, "image_sample", "spy no such image"), -1);
        // An unknown family still draws and answers 0, and so does the null family in the next
        // call.
        EXPECT_EQ(_ui_spy_draw_font_sample(kSpy, "font_sample", "spy no family", 0x01000008, 12.0), 0);
        EXPECT_EQ(_ui_spy_draw_font_sample(kSpy, "font_sample", nullptr, UI_FONT_ANY_STYLE, 12.0), 0);
        // Starts at -1 so that the 0 expected below can come just from the inquiry.
        int32_t font_class = -1;
        ASSERT_EQ(ui_inquire(kSpy, "font_sample", _ui_spy_attr_id("FontClass"), &font_class), 0);
        EXPECT_EQ(font_class, 0);
        EXPECT_EQ(ui_push_action(kSpy, "exit", UI_ACTION_ACTIVATE), 0);
    });
    run_over_host(
        "SpyHost",
        "(Components (Label l)) (Resources (.Label \"Host\") (.Layout (Grid (Rows 1) (Cols 1) l)))",
        std::move(steps));
}

// The style page's box shows the selected part's background, at the part's
// size in the left half and growing down the right, once the page is up.
TEST_F(SpyPagesOnScreen, TheStyleSampleShowsThePartsBackgroundsOnTheScreen)
{
    constexpr uint32_t kRed = 0xFF0000;
    // The box and the pixels live outside the steps: the second step fills them and the checks
    // follow after the host has ended.
    ui_rect box{};
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t between = 0;
    std::vector<onscreen::step> steps;
    // The style is loaded before the tool is opened and its part selected. The sample is read in a
    // later step, when the page has had time to be drawn.
    steps.emplace_back(20, [&] {
        const db_handle body =
            body_of_loaded_style("spy sample style", "[Body]\nSize = 40, 20\nBGColor = Red\n", nullptr);
        ASSERT_NE(body, DB_HANDLE_ERROR);
        ASSERT_EQ(ui_global_do_operation(OP_OPEN_SPY), 0);
        select_in_tree(db_key_path(body));
    });
    steps.emplace_back(600, [&] {
        EXPECT_EQ(shown_page(), "style_prop");
        ASSERT_EQ(ui_do_operation(kSpy, "style_sample", onscreen::OP_GET_COMP_SCREEN_RECT, &box), 0);
        // This is the middle of the left half, where the sample at the part's own size of 40 by 20
        // is expected.
        left = reader.Pixel(box.x + box.width / 4, box.y + box.height / 2);
        // The largest of the three, a quarter of the box each way.
        const int32_t top = box.height / 8 + box.height / 16 + box.height / 16 + box.height / 8 + box.height / 16;
        // With a box 160 high, top is 20 + 10 + 10 + 20 + 10 = 70. The largest sample is a quarter
        // of the box, 40 high, so the pixel is read at its middle, 70 + 20 = 90, and across at the
        // middle of the right half.
        right = reader.Pixel(box.x + box.width - box.width / 4, box.y + top + box.height / 8);
        // The centre of the box lies between the left sample and the right ones. It must not be
        // red, or a box filled all over would pass too.
        between = reader.Pixel(box.x + box.width / 2, box.y + box.height / 2);
        EXPECT_EQ(ui_push_action(kSpy, "exit", UI_ACTION_ACTIVATE), 0);
    });
    run_over_host(
        "SpySampleHost",
        "(Components (Label l)) (Resources (.Label \"Host\") (.Layout (Grid (Rows 1) (Cols 1) l)))",
        std::move(steps));
    // The box must be wider than 80 for its left half to hold a sample 40 wide. A box still at
    // zero, because the step that measures it stopped early, also fails here, before the pixels
    // are compared.
    ASSERT_GT(box.width, 80);
    ASSERT_GT(box.height, 40);
    EXPECT_EQ(left, kRed);
    EXPECT_EQ(right, kRed);
    EXPECT_NE(between, kRed);
}

} // namespace spy_pages_on_screen

namespace spy_component_on_screen {

using spy_pages_on_screen::int_array;
using spy_pages_on_screen::part_of;
using spy_pages_on_screen::run_over_host;
using spy_pages_on_screen::select_in_tree;
using spy_pages_on_screen::shown_page;
using spy_pages_on_screen::wide_array;
using spy_pages_on_screen::wide_text;

constexpr const char* kSpy = "UI Spy";

// Does nothing when called. It is set on the button so that the tool's list of actions has a
// function to show for the activate action.
int host_callback(intptr_t, intptr_t)
{
    return 0;
}

// Gives the handle as eight upper-case hexadecimal digits with leading zeros, so 0x1A2B becomes
// "00001A2B". The component page's handle field is compared with this text.
std::string handle_text(db_handle handle)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", handle);
    return text;
}

// The row of the list whose label begins with the prefix, with its
// background; "<none>" when there is none.
std::string row_of(const char* list, const std::string& prefix, int32_t* background = nullptr)
{
    // Labels and backgrounds are two arrays that belong together by index. Callers end the prefix
    // with the tab, so that "Label\t" does not also match a longer attribute name that begins with
    // Label.
    const std::vector<std::string> labels = wide_array(list, "Labels");
    const std::vector<int32_t> backgrounds = int_array(list, "ItemBackgroundColors");
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].rfind(prefix, 0) != 0)
            continue;
        // A row for which there is no colour gives -2, which differs from the -1 that the tests
        // take for a row without a colour of its own.
        if (background != nullptr)
            *background = i < backgrounds.size() ? backgrounds[i] : -2;
        return labels[i];
    }
    return "<none>";
}

struct SpyComponentOnScreen : onscreen::OnScreenTest {
    // The scheme read in one step and compared in the next. It is a member because a local of the
    // first step would be gone by then.
    std::string steps_scheme;
};

TEST_F(SpyComponentOnScreen, TheViewsShowTheComponentsFactsAndFormattedAttributes)
{
    // The host's button exists just while the dialog runs, so its handle is looked up in the first
    // step and shared with the later ones by reference.
    db_handle button = DB_HANDLE_ERROR;
    std::string resource_path;
    std::vector<onscreen::step> steps;
    // Selects the button in the tool's tree as a click would.
    const auto show_button = [&] { select_in_tree(db_key_path(button)); };
    steps.emplace_back(20, [&] {
        ASSERT_EQ(ui_global_do_operation(6084), 0);
        button = _ui_mgr_find_component("SpyButtonHost", "b");
        ASSERT_NE(button, DB_HANDLE_ERROR);
        ASSERT_EQ(ui_set_action("SpyButtonHost", "b", UI_ACTION_ACTIVATE, host_callback, 0, 0), 0);
        // The label holds a tab and quotes so that the views have characters to escape.
        ASSERT_EQ(ui_modify("SpyButtonHost", "b", _ui_spy_attr_id("Label"), u"Tab\there \"q\""), 0);
        show_button();
    });
    steps.emplace_back(50, [&] {
        EXPECT_EQ(shown_page(), "component_prop");
        // The simple view shows first.
        EXPECT_EQ(wide_text("device", "Value"), "SpyButtonHost");
        EXPECT_EQ(wide_text("component", "Value"), "b");
        EXPECT_EQ(wide_text("handle", "Value"), handle_text(button));
        EXPECT_EQ(wide_text("class", "Label"), "PushButton");
        // The simple view escapes the tab and the quotes but puts no quotes around the whole. The
        // list of attributes, checked further down, adds those.
        EXPECT_EQ(wide_text("caption", "Value"), "Tab\\there \\\"q\\\"");
        // The texts set after the dialog was laid out show in full.
        for (const char* field : {"resource", "style", "class", "screen_rect", "rect", "size"})
            EXPECT_EQ(spy_cut_label(kSpy, field), "");

        // The resource link goes to the button's parsed resource.
        int32_t resource = 0;
        // The attribute holds the key of the parsed resource as an integer, which is turned back
        // into a handle to get its path.
        ASSERT_TRUE(_ui_spy_read_int(button, _ui_spy_attr_id("_ResourceId"), &resource));
        resource_path = db_key_path(static_cast<db_handle>(resource));
        EXPECT_EQ(wide_text("resource", "Label"), "b");
        // The link is followed here and its effect read in the next step, which is why
        // resource_path is kept outside the steps.
        ASSERT_EQ(ui_push_action(kSpy, "resource", UI_ACTION_ACTIVATE), 0);
    });
    steps.emplace_back(50, [&] {
        EXPECT_EQ(_ui_spy_selected_items(part_of("db")), std::vector<std::string>{resource_path});
        // A click on the icon goes to the image the button shows.
        show_button();
    });
    steps.emplace_back(50, [&] {
        // The icon carries the image's name as its help text, the same name that the host's
        // resources give as the button's Bitmap.
        EXPECT_EQ(wide_text("icon", "HelpText"), "UI CheckButton sel image");
        ASSERT_EQ(ui_push_action(kSpy, "icon", UI_ACTION_L_BUTTON_ACTIVATE), 0);
    });
    steps.emplace_back(50, [&] {
        const db_handle image = imgstore::_ui_image_db_find("UI CheckButton sel image");
        ASSERT_NE(image, DB_HANDLE_ERROR);
        EXPECT_EQ(_ui_spy_selected_items(part_of("db")), std::vector<std::string>{db_key_path(image)});
        EXPECT_EQ(shown_page(), "image_prop");
        // The icon has moved the selection to the image, so the button is selected again before
        // the advanced view is asked for.
        show_button();
    });
    steps.emplace_back(50, [&] {
        ASSERT_EQ(ui_push_action(kSpy, "advanced", UI_ACTION_ACTIVATE), 0);
    });
    steps.emplace_back(50, [&] {
        EXPECT_EQ(wide_text("component_container", "Label"), "PushButton Properties");
        // The lists' headers hold their columns apart with a tab.
        EXPECT_EQ(wide_text("attributes", "ColumnLabel"), "Property\tValue");
        EXPECT_EQ(wide_text("item_attributes", "ColumnLabel"), "Item Property\tItem Value");
        EXPECT_EQ(wide_text("actions", "ColumnLabel"), "Action\tFunction");
        ui_rect spy{};
        ASSERT_EQ(ui_do_operation(kSpy, kSpy, 2348, &spy), 0);
        EXPECT_GT(spy.height, 0);
        EXPECT_LT(spy.height, 1024);
        int32_t background = 0;
        // The list writes a text value in quotes with its special characters escaped, so the tab
        // in the label cannot be taken for the one between the columns.
        EXPECT_EQ(row_of("attributes", "Label\t", &background), "Label\t\"Tab\\there \\\"q\\\"\"");
        EXPECT_EQ(background, SPY_MODIFIED_ROW_COLOR);
        // The host's resources set the number 5, which the list spells out as two flag names
        // joined by a bar.
        EXPECT_EQ(row_of("attributes", "ValidDropTypes\t"), "ValidDropTypes\tUI_DRAGDROP_TEXT | UI_DRAGDROP_FILES");
        // A pointer of a 64-bit process in all its sixteen digits.
        const std::string pointer = row_of("attributes", "ClassParts\t");
        // "ClassParts\t0x" is 13 characters long and 16 digits follow, so the row must have 29.
        // The two checks below use the same 13 as the place where the digits begin.
        ASSERT_EQ(pointer.size(), std::string("ClassParts\t0x").size() + 16) << pointer;
        EXPECT_EQ(pointer.substr(0, 13), "ClassParts\t0x");
        EXPECT_EQ(pointer.find_first_not_of("0123456789abcdef", 13), std::string::npos) << pointer;
        // Without show_all every row is a modified one.
        for (int32_t color : int_array("attributes", "ItemBackgroundColors"))
            EXPECT_EQ(color, SPY_MODIFIED_ROW_COLOR);
        const std::vector<std::string> rows = wide_array("attributes", "Labels");
        // The function names are not switched on yet, so the row of the action is there but says
        // that its function is unavailable.
        EXPECT_EQ(row_of("actions", "UI_ACTIVATE_ACTION\t"),
                  std::string("UI_ACTIVATE_ACTION\t") + SPY_FUNCTION_UNAVAILABLE);

        // The toggle's state is set first and its action pushed after it, as a click does both.
        // Pushing activate on the list of actions then switches on the function names.
        ASSERT_EQ(ui_modify(kSpy, "show_all", _ui_spy_attr_id("Set"), 1), 0);
        ASSERT_EQ(ui_push_action(kSpy, "show_all", UI_ACTION_ACTIVATE), 0);
        ASSERT_EQ(ui_push_action(kSpy, "actions", UI_ACTION_ACTIVATE), 0);
    });
    steps.emplace_back(50, [&] {
        const std::vector<int32_t> colors = int_array("attributes", "ItemBackgroundColors");
        // With show_all set, at least one row must now have -1 as its background, where before
        // every row had the colour of a modified one.
        EXPECT_NE(std::find(colors.begin(), colors.end(), -1), colors.end());
        EXPECT_GT(colors.size(), wide_array("attributes", "Labels").size() / 2);
        // Unmodified rows are listed too: the class default of Sensitive.
        int32_t background = 0;
        EXPECT_NE(row_of("attributes", "Sensitive\t", &background), "<none>");
        const std::string action = row_of("actions", "UI_ACTIVATE_ACTION\t");
        EXPECT_EQ(action.find(SPY_FUNCTION_UNAVAILABLE), std::string::npos) << action;
        EXPECT_TRUE(_ui_spy_function_names_enabled());
        EXPECT_EQ(ui_push_action(kSpy, "exit", UI_ACTION_ACTIVATE), 0);
    });
    run_over_host(
        "SpyButtonHost",
        "(Components (PushButton b)) (Resources (.Label \"Host\")\n"
        "  (b.Label \"Go\") (b.ValidDropTypes 5) (b.Bitmap \"UI CheckButton sel image\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) b)))",
        std::move(steps));
}

TEST_F(SpyComponentOnScreen, TheStyleMenuNamesTheBaseStyleAndThePopupShowsItsEntriesForOneLiveComponent)
{
    std::vector<onscreen::step> steps;
    // Starts at -1, so an inquiry that fails matches neither the hidden 0 nor the shown 1.
    const auto visible = [](const char* entry) {
        int32_t shown = -1;
        (void)ui_inquire(kSpy, entry, _ui_spy_attr_id("Visible"), &shown);
        return shown;
    };
    steps.emplace_back(20, [&] {
        ASSERT_EQ(ui_global_do_operation(6084), 0);
        const char16_t* label = nullptr;
        ASSERT_EQ(ui_do_operation(kSpy, "global_style", 2281, 0, _ui_spy_attr_id("Label"), &label), 0);
        // The menu's first item is expected to carry the name of style 0. A style without a name
        // is compared as an empty text.
        const char* base = _ui_style_get_name(0);
        EXPECT_EQ(_ui_spy_narrow(label), base != nullptr ? base : "");
        const char* scheme_before = nullptr;
        ASSERT_EQ(ui_global_inquire(4024, &scheme_before), 0);
        // Copied into a string at once, so that the later comparison does not rest on a pointer
        // obtained before the style was selected.
        const std::string before = scheme_before != nullptr ? scheme_before : "";
        // The first item puts back the scheme in force at the opening.
        ASSERT_EQ(ui_modify(kSpy, "global_style", _ui_spy_attr_id("_SelectedName"), "0"), 0);
        // Choosing the first item must change nothing here: the next step reads the scheme again
        // and compares it with the one read above.
        ASSERT_EQ(ui_push_action(kSpy, "global_style", UI_ACTION_SELECT), 0);

        // Nothing selected: the popup hides its entries.
        ASSERT_EQ(ui_push_action(kSpy, "db_menu", UI_ACTION_POPUP), 0);
        steps_scheme = before;
    });
    steps.emplace_back(50, [&] {
        const char* scheme = nullptr;
        ASSERT_EQ(ui_global_inquire(4024, &scheme), 0);
        EXPECT_EQ(std::string(scheme != nullptr ? scheme : ""), steps_scheme);
        for (const char* entry : {"component_highlight", "snapshot", "collect_state"})
            EXPECT_EQ(visible(entry), 0) << entry;
        const db_handle button = _ui_mgr_find_component("SpyMenuHost", "b");
        ASSERT_NE(button, DB_HANDLE_ERROR);
        select_in_tree(db_key_path(button));
        // The popup is pushed again after the selection, because its entries are brought in line
        // with the selected item when it opens.
        ASSERT_EQ(ui_push_action(kSpy, "db_menu", UI_ACTION_POPUP), 0);
    });
    steps.emplace_back(50, [&] {
        for (const char* entry : {"component_highlight", "snapshot", "collect_state"})
            EXPECT_EQ(visible(entry), 1) << entry;
        EXPECT_EQ(ui_push_action(kSpy, "exit", UI_ACTION_ACTIVATE), 0);
    });
    run_over_host(
        "SpyMenuHost",
        "(Components (PushButton b)) (Resources (.Label \"Host\")\n"
        "  (b.Label \"Go\") (.Layout (Grid (Rows 1) (Cols 1) b)))",
        std::move(steps));
}

std::string dialog_text(const char* component, const char* attribute)
{
    char16_t* wide = nullptr;
    const int32_t id = _ui_spy_attr_id(attribute);
    // Unlike _ui_attr_inquire, which answers a count, ui_inquire answers 0 for success. On failure
    // there is no text to free.
    if (ui_inquire(SPY_ATTR_DIALOG, component, id, &wide) != 0)
        return "<none>";
    const std::string out = _ui_spy_narrow(wide);
    (void)ui_free(id, wide);
    return out;
}

bool dialog_open()
{
    int32_t exists = 0;
    return ui_global_do_operation(6006, SPY_ATTR_DIALOG, SPY_ATTR_DIALOG, &exists) == 0 && exists == 1;
}

// Opens the attribute editor on the row of the attribute.
void edit(const char* attribute)
{
    // The rows of the list are named by the attribute's id in decimal. The string must outlive the
    // ui_modify call below, since names just points into it.
    const std::string row = std::to_string(_ui_spy_attr_id(attribute));
    const char* names[] = {row.c_str()};
    ASSERT_EQ(ui_modify(kSpy, "attributes", _ui_spy_attr_id("_SelectedNames"), 1, names), 0);
    ASSERT_EQ(ui_push_action(kSpy, "attributes", UI_ACTION_ACTIVATE), 0);
}

std::vector<int32_t> ints_of(db_handle key, const char* attribute)
{
    const void* elements = nullptr;
    int32_t kind = 0;
    int32_t count = 0;
    // An attribute that is not there and an array without elements both give an empty vector. The
    // elements are read as int32_t, so this is for attributes that hold integers.
    if (db_read_array(key, _ui_spy_attr_id(attribute), &elements, &kind, &count) == 0 || count == 0)
        return {};
    const auto* values = static_cast<const int32_t*>(elements);
    return std::vector<int32_t>(values, values + count);
}

TEST_F(SpyComponentOnScreen, TheAttributeEditorWritesScalarsOnApplyAndOkAndNothingOnCloseArraysOrPointers)
{
    db_handle button = DB_HANDLE_ERROR;
    std::vector<int32_t> states_before;
    void* parts_before = nullptr;
    std::vector<onscreen::step> steps;
    // Reads the label from the button itself and not from the tool, so it tells whether a change
    // really reached the component.
    const auto label_of_button = [&] {
        char16_t* wide = nullptr;
        const int32_t id = _ui_spy_attr_id("Label");
        if (_ui_attr_inquire(button, id, &wide) != 1)
            return std::string("<none>");
        const std::string out = _ui_spy_narrow(wide);
        (void)_ui_attr_free(id, &wide, 1);
        return out;
    };
    steps.emplace_back(20, [&] {
        ASSERT_EQ(ui_global_do_operation(6084), 0);
        button = _ui_mgr_find_component("SpyEditHost", "b");
        ASSERT_NE(button, DB_HANDLE_ERROR);
        select_in_tree(db_key_path(button));
        // The editor is opened from the list of attributes, which belongs to the advanced view, so
        // that view comes first.
        ASSERT_EQ(ui_push_action(kSpy, "advanced", UI_ACTION_ACTIVATE), 0);
    });
    steps.emplace_back(50, [&] { edit("Label"); });
    steps.emplace_back(100, [&] {
        ASSERT_TRUE(dialog_open());
        // The input holds the plain text, without the quotes that the list puts around it.
        EXPECT_EQ(dialog_text("scalar_input", "WideString"), "Go");
        ASSERT_EQ(ui_modify(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("WideString"), u"Changed"), 0);
        ASSERT_EQ(ui_push_action(SPY_ATTR_DIALOG, "apply_button", UI_ACTION_ACTIVATE), 0);
    });
    steps.emplace_back(50, [&] {
        // Apply writes at once and keeps the dialog.
        EXPECT_EQ(label_of_button(), "Changed");
        EXPECT_TRUE(dialog_open());
        // Apply must also bring the tool's list up to date, not just the component.
        EXPECT_EQ(row_of("attributes", "Label\t"), "Label\t\"Changed\"");
        // This text is entered but not applied, so that closing the dialog has something to drop.
        ASSERT_EQ(ui_modify(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("WideString"), u"Dropped"), 0);
        // Esc on the dialog, which holds the keyboard.
        onscreen::key(reader.display(), XK_Escape);
    });
    steps.emplace_back(50, [&] {
        // Closing writes nothing.
        EXPECT_FALSE(dialog_open());
        EXPECT_EQ(label_of_button(), "Changed");
        // The states are kept before the editor opens, to be compared once OK has been pushed on
        // it.
        states_before = ints_of(button, "_StyleStates");
        ASSERT_FALSE(states_before.empty());
        edit("_StyleStates");
    });
    steps.emplace_back(100, [&] {
        ASSERT_TRUE(dialog_open());
        char** names = nullptr;
        const int32_t id = _ui_spy_attr_id("Names");
        const int count = _ui_attr_inquire(_ui_mgr_find_component(SPY_ATTR_DIALOG, "array_list"), id, &names);
        std::vector<std::string> listed;
        for (int i = 0; i < count; ++i)
            listed.emplace_back(names[i]);
        (void)_ui_attr_free(id, &names, count);
        // The dialog names the elements of an array by their index, so three states would be
        // listed as "0", "1" and "2".
        std::vector<std::string> expected;
        for (size_t i = 0; i < states_before.size(); ++i)
            expected.push_back(std::to_string(i));
        EXPECT_EQ(listed, expected);
        ASSERT_EQ(ui_push_action(SPY_ATTR_DIALOG, "ok_button", UI_ACTION_ACTIVATE), 0);
    });
    steps.emplace_back(50, [&] {
        EXPECT_FALSE(dialog_open());
        EXPECT_EQ(ints_of(button, "_StyleStates"), states_before);
        // An id above the ones applications name opens nothing.
        edit("_ClassParts");
    });
    steps.emplace_back(100, [&] {
        EXPECT_FALSE(dialog_open());
        // The command the button names is held as a pointer.
        ASSERT_EQ(db_read_value(button, _ui_spy_attr_id("_ActivateCommandID"), &parts_before), 1);
        // A null pointer here would make the comparison in the last step say nothing about a kept
        // value.
        ASSERT_NE(parts_before, nullptr);
        edit("_ActivateCommandID");
    });
    steps.emplace_back(100, [&] {
        ASSERT_TRUE(dialog_open());
        int32_t editable = -1;
        (void)ui_inquire(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("Editable"), &editable);
        EXPECT_EQ(editable, 0);
        // The field does not let the user type, so the text is set from the program. OK then has a
        // changed value before it, and the pointer must still stay as it was.
        ASSERT_EQ(ui_modify(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("String"), "0x1"), 0);
        ASSERT_EQ(ui_push_action(SPY_ATTR_DIALOG, "ok_button", UI_ACTION_ACTIVATE), 0);
    });
    steps.emplace_back(50, [&] {
        EXPECT_FALSE(dialog_open());
        // A pointer is shown, never written.
        void* parts = nullptr;
        // Read from the button again and compared with the pointer from before the dialog. Only
        // the address is compared; neither pointer is followed.
        ASSERT_EQ(db_read_value(button, _ui_spy_attr_id("_ActivateCommandID"), &parts), 1);
        EXPECT_EQ(parts, parts_before);
        EXPECT_EQ(ui_push_action(kSpy, "exit", UI_ACTION_ACTIVATE), 0);
    });
    run_over_host(
        "SpyEditHost",
        "(Components (PushButton b)) (Resources (.Label \"Host\")\n"
        "  (b.Label \"Go\") (b.ActivateCommand \"spy_edit_command\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) b)))",
        std::move(steps));
}

TEST_F(SpyComponentOnScreen, TheItemTheFinderPointedAtListsItsOwnAttributes)
{
    std::vector<onscreen::step> steps;
    const auto item_list_visible = [] {
        int32_t shown = -1;
        (void)ui_inquire(kSpy, "item_attributes", _ui_spy_attr_id("Visible"), &shown);
        return shown;
    };
    steps.emplace_back(20, [&] {
        ASSERT_EQ(ui_global_do_operation(6084), 0);
        const db_handle list = _ui_mgr_find_component("SpyItemHost", "x");
        ASSERT_NE(list, DB_HANDLE_ERROR);
        // The view is called with the item's name directly, in place of pointing at it. "b" is the
        // second of the host's Names, so its label is the second of the Labels, "Bee".
        _ui_spy_show_advanced(kSpy, list, "b");
        EXPECT_EQ(item_list_visible(), 1);
        EXPECT_EQ(row_of("item_attributes", "Label\t"), "Label\t\"Bee\"");
        // An item the component does not know gives no rows.
        _ui_spy_show_advanced(kSpy, list, "zz");
        EXPECT_EQ(row_of("item_attributes", "Label\t"), "<none>");
        _ui_spy_show_advanced(kSpy, list, nullptr);
        // Without an item the list of item attributes is hidden, whereas for the unknown item
        // above just its rows were checked.
        EXPECT_EQ(item_list_visible(), 0);
        EXPECT_EQ(ui_push_action(kSpy, "exit", UI_ACTION_ACTIVATE), 0);
    });
    run_over_host(
        "SpyItemHost",
        "(Components (List x)) (Resources (.Label \"Host\")\n"
        "  (x.Names \"a\" \"b\") (x.Labels \"Ay\" \"Bee\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) x)))",
        std::move(steps));
}

TEST_F(SpyComponentOnScreen, SelectingALiveComponentBringsItUpToDateFromItsCommandsFirst)
{
    db_handle button = DB_HANDLE_ERROR;
    void* default_palette = nullptr;
    std::vector<onscreen::step> steps;
    // Reads the value stored for the button. A failed read leaves -1, which is neither of the two
    // states expected.
    const auto sensitive = [&] {
        int32_t value = -1;
        (void)_ui_spy_read_int(button, _ui_spy_attr_id("Sensitive"), &value);
        return value;
    };
    steps.emplace_back(20, [&] {
        ASSERT_EQ(ui_global_do_operation(6084), 0);
        button = _ui_mgr_find_component("SpyUpdateHost", "b");
        ASSERT_NE(button, DB_HANDLE_ERROR);
        // The command the button names is defined nowhere, so it is not
        // available; the button shows sensitive until it is brought up to date.
        ASSERT_EQ(db_modify_value_by_name(button, _ui_spy_attr_id("Sensitive"), db_int_data(1), 0), 1);
        // The starting state is made sure of before the selection, so that the 0 found later can
        // be put down to the update.
        ASSERT_EQ(sensitive(), 1);
        // Kept to check that the update, which works with the commands, leaves the default palette
        // as it found it.
        default_palette = _uicmd_get_default_palette();
        select_in_tree(db_key_path(button));
    });
    steps.emplace_back(50, [&] {
        EXPECT_EQ(shown_page(), "component_prop");
        // The selection alone has turned the button insensitive, since no other step touches it in
        // between.
        EXPECT_EQ(sensitive(), 0);
        EXPECT_EQ(_uicmd_get_default_palette(), default_palette);
        EXPECT_EQ(ui_push_action(kSpy, "exit", UI_ACTION_ACTIVATE), 0);
    });
    run_over_host("SpyUpdateHost",
                  "(Components (PushButton b)) (Resources (.Label \"Host\") (b.Label \"Go\")\n"
                  "  (b.ActivateCommand \"spy_update_command\") (.Layout (Grid (Rows 1) (Cols 1) b)))",
                  std::move(steps));
}

} // namespace spy_component_on_screen
