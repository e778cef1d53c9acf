// Opening and closing the tool: its dialog made from the definition text
// the program holds, the actions bound to the tool's state, and the tree's
// first levels.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/svc_spy.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"
#include "ui/spy/spy_find.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"

namespace {

// Operation code used by free_device_name to ask whether the dialog exists; the answer comes back
// through the integer passed with it.
constexpr int32_t OP_COMPONENT_EXIST = 6006;
// Attribute set to 0 on the dialog when the tool is opened for the text finder alone, to keep it
// off the screen.
constexpr int32_t SPY_ATTR_MAPPED = 43;

// Renames of the dialog while "UI Spy" exists, for the whole process.
int s_rename_counter = 0;

// The definition of the tool's dialog in the toolkit's text resource form.
// That form has no escape but the quoted double quote, so a column header's
// tab is the tab character itself, put between the raw pieces.
const char kDefinition[] = R"def((Dialog uispy
  (Components (MenuBar MenuBar1 MenuPane1 MenuPane5 MenuPane2 MenuPane3 MenuPane4) (SashLayout Sash1)
    (Menu db_menu) (Menu attr_menu) (Menu action_menu))
  (Resources (.DialogStyle 4) (.MaximizeButton True) (.MinimizeButton True) (.Label "UI Spy")
    (.Layout (Grid (Rows 1) (Cols 1) Sash1))))
(MenuPane MenuPane1 (Components (PushButton refresh) (PushButton exit))
  (Resources (.Label "&File") (refresh.Label "&Refresh") (refresh.AcceleratorCode 1245184) (exit.Label "E&xit")))
(MenuPane MenuPane5
  (Components (PushButton find) (PushButton find_text) (Separator search_separator) (RadioGroup hotkey))
  (Resources (.Label "S&earch") (find.Label "&Find Component...") (find.AcceleratorCode 38141952)
    (find_text.Label "Find &Text...") (find_text.AcceleratorCode 39059456)
    (hotkey.Names "component" "text") (hotkey.Labels "HotKey Component" "HotKey Text")))
(MenuPane MenuPane3 (Components (RadioGroup global_style))
  (Resources (.Label "&Style") (global_style.Names "0" "1" "2" "3" "4")
    (global_style.Labels "" "High Contrast #&1" "High Contrast #&2" "High Contrast &Black" "High Contrast &White")))
(MenuPane MenuPane4 (Components (PushButton dump_mem) (PushButton show_focus) (PushButton collector))
  (Resources (.Label "&Debug") (dump_mem.Label "Show UI DB &Mem Usage") (show_focus.Label "Show &Focus...")
    (collector.Label "State &Collector...")))
(MenuPane db_menu
  (Components (PushButton component_highlight) (PushButton snapshot) (PushButton collect_state))
  (Resources (component_highlight.Label "&Highlight") (snapshot.Label "Take &Snapshot...")
    (collect_state.Label "&Add to State Collector...")))
(MenuPane attr_menu (Components (PushButton attr_modify)) (Resources (attr_modify.Label "&Modify")))
(MenuPane action_menu (Components (PushButton action_copy)) (Resources (action_copy.Label "&Copy to clipboard")))
(MenuPane MenuPane2
  (Components (PushButton expand_one) (PushButton expand_branch) (PushButton expand_all) (PushButton collapse_branch))
  (Resources (.Label "&Tree") (expand_one.Label "Expand &One Level") (expand_one.AcceleratorCode 36765696)
    (expand_branch.Label "Expand &Branch") (expand_branch.AcceleratorCode 36372480)
    (expand_all.Label "Expand &All")
    (collapse_branch.Label "&Collapse Branch") (collapse_branch.AcceleratorCode 36503552)))
(Sash Sash1
  (Components (Tree db)
    (Tab properties no_prop font_class_prop font_prop color_prop image_prop component_prop style_prop))
  (Resources (.Gravity 9) (db.SelectionPolicy 2) (db.Rows 24) (db.Columns 16) (db.TreeLinkStyle 95)
    (db.TreeDisplayRoot False) (db.FontClass 6) (db.AutoHorzScroll True) (db.PopupMenu "db_menu")
    (db.TreeNodeTypeNames "root" "node" "current")
    (db.TreeNodeTypeHelpTexts "" "" "") (db.TreeNodeTypePrefixs "" "" "") (db.TreeNodeTypeAppends "" "" "")
    (db.TreeNodeTypeExpandedImages "UI host image" "UI dir closed image" "UI dir open image")
    (db.TreeNodeTypeCollapsedImages "UI host image" "UI dir closed image" "UI dir open image")))
(Layout no_prop (Components (Label no_prop_text))
  (Resources (.Label "No properties") (no_prop_text.Label "No properties available")
    (.Layout (Grid (Rows 1) (Cols 1) no_prop_text))))
(Layout component_prop (Components (SubLayout component_container))
  (Resources (.Layout (Grid (Rows 1) (Cols 1) component_container))))
(Layout component_container (Components (Tab component_view simple_view advanced_view))
  (Resources (.Label "Properties") (.Decorated True) (.Layout (Grid (Rows 1) (Cols 1) component_view))))
(Layout simple_view
  (Components (Label device_caption) (InputPanel device) (Label component_caption) (InputPanel component)
    (Label handle_caption) (InputPanel handle) (Label resource_caption) (PushButton resource)
    (Label prev_caption) (PushButton prev) (Label next_caption) (PushButton next)
    (Label child_menu_caption) (PushButton child_menu) (Label popup_menu_caption) (PushButton popup_menu)
    (Separator separator1) (Label caption_caption) (InputPanel caption) (Label icon_caption) (DrawingArea icon)
    (Label cursor_caption) (DrawingArea cursor) (Separator separator2) (Label style_caption) (PushButton style)
    (Label class_caption) (Label class) (Label rect_caption) (Label screen_rect) (Label rect) (Label size)
    (Label visible) (Label mapped) (Label resizable) (Label sensitive) (PushButton advanced))
  (Resources
    (device_caption.Label "Device:") (device.Editable False) (component_caption.Label "Component:")
    (component.Editable False) (handle_caption.Label "Handle:") (handle.Editable False)
    (handle.Value "000000000000") (handle.SizeByContents True)
    (resource_caption.Label "Resource:") (resource.ButtonStyle 4) (resource.Resizeable True)
    (prev_caption.Label "Previous:") (prev.ButtonStyle 4) (prev.Resizeable True)
    (next_caption.Label "Next:") (next.ButtonStyle 4) (next.Resizeable True)
    (child_menu_caption.Label "Child Menu:") (child_menu.ButtonStyle 4) (child_menu.Resizeable True)
    (popup_menu_caption.Label "Popup Menu:") (popup_menu.ButtonStyle 4) (popup_menu.Resizeable True)
    (caption_caption.Label "Caption:") (caption.Editable False)
    (icon_caption.Label "Icon:") (cursor_caption.Label "Cursor:")
    (style_caption.Label "Style:") (style.ButtonStyle 4) (style.Resizeable True)
    (class_caption.Label "Class:") (class.Label "") (class.Resizeable True)
    (rect_caption.Label "Rect:") (screen_rect.Label "(%d, %d)-(%d, %d) (Screen)") (screen_rect.Resizeable True)
    (rect.Label "(%d, %d)-(%d, %d)") (rect.Resizeable True) (size.Label "%dx%d") (size.Resizeable True)
    (visible.Label "Visible") (visible.Bitmap "UI CheckButton unsel image")
    (mapped.Label "Mapped") (mapped.Bitmap "UI CheckButton unsel image")
    (resizable.Label "Resizable") (resizable.Bitmap "UI CheckButton unsel image")
    (sensitive.Label "Sensitive") (sensitive.Bitmap "UI CheckButton unsel image")
    (advanced.Label "Ad&vanced >>")
    (.Layout (Grid (Rows 0 0 0 0 0 0 0 0 0 1) (Cols 1)
      (Grid (Rows 0 0 0 0 0 0 0 0) (Cols 0 1) device_caption device component_caption component handle_caption handle
        resource_caption resource prev_caption prev next_caption next child_menu_caption child_menu
        popup_menu_caption popup_menu)
      separator1
      (Grid (Rows 0 0 0) (Cols 0 1) caption_caption caption icon_caption icon cursor_caption cursor)
      separator2
      (Grid (Rows 0 0 0) (Cols 0 1) style_caption style class_caption class rect_caption screen_rect)
      rect size
      (Grid (Rows 0) (Cols 0 0 0 0) visible mapped resizable sensitive)
      advanced))))
(Layout advanced_view
  (Components (CheckButton show_all) (PushButton simple) (List attributes) (List item_attributes) (List actions))
  (Resources (show_all.Label "Sho&w unmodified attributes") (simple.Label "<< Si&mple")
    (attributes.SelectionPolicy 2) (attributes.VisibleRows 12) (attributes.Columns 40) (attributes.TabStops 12)
    (attributes.ColumnLabel "Property)def" "\t" R"def(Value")
    (attributes.ListType 1) (attributes.GroupNames "public" "private")
    (attributes.GroupLabels "Attributes with a published API" "Private Attributes")
    (attributes.PopupMenu "attr_menu") (attributes.SymbolNames "0" "1" "2")
    (attributes.SymbolImages "UI CheckButton unsel image" "UI CheckButton sel image" "UI CheckButton mv image")
    (item_attributes.VisibleRows 8) (item_attributes.Columns 40) (item_attributes.TabStops 12)
    (item_attributes.ColumnLabel "Item Property)def" "\t" R"def(Item Value") (item_attributes.ListType 1)
    (item_attributes.SymbolNames "0" "1" "2")
    (item_attributes.SymbolImages "UI CheckButton unsel image" "UI CheckButton sel image" "UI CheckButton mv image")
    (actions.VisibleRows 8) (actions.Columns 40) (actions.TabStops 12) (actions.ColumnLabel "Action)def" "\t" R"def(Function")
    (actions.ListType 1)
    (actions.PopupMenu "action_menu")
    (.Layout (Grid (Rows 0 1 0 0) (Cols 1) (Grid (Rows 0) (Cols 1 0) show_all simple) attributes item_attributes
      actions))))
(Layout color_prop
  (Components (Label color_visual_caption) (InputPanel color_visual) (Label color_colormap_caption)
    (InputPanel color_colormap) (Label color_depth_caption) (InputPanel color_depth) (List color_colors))
  (Resources (.Label "Properties") (.Decorated True)
    (color_visual_caption.Label "Visual:") (color_visual.Editable False) (color_visual.InputType 0)
    (color_colormap_caption.Label "Colormap:") (color_colormap.Editable False) (color_colormap.InputType 0)
    (color_depth_caption.Label "Depth:") (color_depth.Editable False) (color_depth.InputType 2)
    (color_colors.SelectionPolicy 0) (color_colors.Columns 1) (color_colors.TabStops 3 12)
    (color_colors.ColumnLabel ")def" "\t" R"def(RGB)def" "\t" R"def(Name") (color_colors.ListType 1)
    (color_colors.GroupNames "basic" "window" "user" "private")
    (color_colors.GroupLabels "Basic Colors" "Dynamic (Window) Colors" "User-Defined Colors" "Private")
    (color_colors.GroupStates 1 1 1 1)
    (.Layout (Grid (Rows 0 1) (Cols 1)
      (Grid (Rows 0 0 0) (Cols 0 1) color_visual_caption color_visual color_colormap_caption color_colormap
        color_depth_caption color_depth)
      color_colors))))
(Layout font_class_prop
  (Components (Label font_default_caption) (InputPanel font_default) (Label font_menu_caption) (InputPanel font_menu)
    (Label font_desktop_caption) (InputPanel font_desktop) (Label font_help_caption) (InputPanel font_help)
    (Label font_message_caption) (InputPanel font_message) (Label font_titlebar_caption)
    (InputPanel font_titlebar) (Label font_fixed_caption) (InputPanel font_fixed))
  (Resources (.Label "Default Fonts") (.Decorated True)
    (font_default_caption.Label "Default:") (font_default.Editable False) (font_default.MaxLen 128)
    (font_menu_caption.Label "Menu:") (font_menu.Editable False) (font_menu.MaxLen 128) (font_menu.FontClass 1)
    (font_desktop_caption.Label "Desktop:") (font_desktop.Editable False) (font_desktop.MaxLen 128)
    (font_desktop.FontClass 6)
    (font_help_caption.Label "PopupHelp:") (font_help.Editable False) (font_help.MaxLen 128) (font_help.FontClass 2)
    (font_message_caption.Label "Message:") (font_message.Editable False) (font_message.MaxLen 128)
    (font_message.FontClass 3)
    (font_titlebar_caption.Label "TitleBar:") (font_titlebar.Editable False) (font_titlebar.MaxLen 128)
    (font_titlebar.FontClass 4)
    (font_fixed_caption.Label "Fixed:") (font_fixed.Editable False) (font_fixed.MaxLen 128) (font_fixed.FontClass 5)
    (.Layout (Grid (Rows 0 0 0 0 0 0 0 1) (Cols 0 1) font_default_caption font_default font_menu_caption font_menu
      font_desktop_caption font_desktop font_help_caption font_help font_message_caption font_message
      font_titlebar_caption font_titlebar font_fixed_caption font_fixed))))
(Layout font_prop
  (Components (Label font_name_caption) (InputPanel font_name) (Label font_style_caption) (InputPanel font_style)
    (Label font_size_caption) (InputPanel font_size) (Label font_encoding_caption) (InputPanel font_encoding)
    (Label font_sample_caption) (DrawingArea font_sample))
  (Resources (.Label "Properties") (.Decorated True)
    (font_name_caption.Label "Name:") (font_name.Editable False)
    (font_style_caption.Label "Style:") (font_style.Editable False)
    (font_size_caption.Label "Size:") (font_size.Editable False)
    (font_encoding_caption.Label "Encoding:") (font_encoding.Editable False)
    (font_sample_caption.Label "Sample:")
    (.Layout (Grid (Rows 0 0 0 0 1) (Cols 0 1) font_name_caption font_name font_style_caption font_style
      font_size_caption font_size font_encoding_caption font_encoding font_sample_caption font_sample))))
(Layout image_prop
  (Components (Label image_name_caption) (InputPanel image_name) (Label image_size_caption) (InputPanel image_size)
    (Label image_format_caption) (InputPanel image_format) (Label image_hotspot_caption)
    (InputPanel image_hotspot) (Label image_sample_caption) (DrawingArea image_sample))
  (Resources (.Label "Properties") (.Decorated True)
    (image_name_caption.Label "Name:") (image_name.Editable False)
    (image_size_caption.Label "Size:") (image_size.Editable False)
    (image_format_caption.Label "Format:") (image_format.Editable False)
    (image_hotspot_caption.Label "Hotspot:") (image_hotspot.Editable False)
    (image_sample_caption.Label "Sample:")
    (.Layout (Grid (Rows 0 0 0 0 1) (Cols 0 1) image_name_caption image_name image_size_caption image_size
      image_format_caption image_format image_hotspot_caption image_hotspot image_sample_caption image_sample))))
(Layout style_prop
  (Components (Label style_sizing_margins_caption) (Label style_sizing_margins)
    (Label style_content_margins_caption) (Label style_content_margins) (Label style_content_offset_caption)
    (Label style_content_offset) (Label style_size_caption) (Label style_size)
    (Label style_transition_duration_caption) (Label style_transition_duration) (Label style_text_color_caption)
    (Label style_text_color) (Label style_background_color_caption) (Label style_background_color)
    (Label style_font_caption) (Label style_font) (DrawingArea style_sample))
  (Resources (.Label "Properties") (.Decorated True)
    (style_sizing_margins_caption.Label "SizingMargins:") (style_sizing_margins.Label "0, 0, 0, 0")
    (style_content_margins_caption.Label "ContentMargins:") (style_content_margins.Label "0, 0, 0, 0")
    (style_content_offset_caption.Label "ContentOffset:") (style_content_offset.Label "0, 0")
    (style_size_caption.Label "Size:") (style_size.Label "0x0")
    (style_transition_duration_caption.Label "TransitionDuration:") (style_transition_duration.Label "0ms")
    (style_text_color_caption.Label "TextColor:") (style_text_color.Label "")
    (style_background_color_caption.Label "BackgroundColor:") (style_background_color.Label "")
    (style_font_caption.Label "Font:") (style_font.Label "")
    (style_sample.BackgroundColor 255) (style_sample.DoubleBuffered False)
    (.Layout (Grid (Rows 0 1) (Cols 1)
      (Grid (Rows 0 0 0 0 0 0 0 0) (Cols 0 1) style_sizing_margins_caption style_sizing_margins
        style_content_margins_caption style_content_margins style_content_offset_caption style_content_offset
        style_size_caption style_size style_transition_duration_caption style_transition_duration
        style_text_color_caption style_text_color style_background_color_caption style_background_color
        style_font_caption style_font)
      style_sample))))
)def";

// Turns the integer carried by an action back into the state pointer that _ui_spy_open registered.
// Each open dialog has its own state, so handlers need no global, but the pointer is good only
// until on_close deletes it.
ui_spy_state* state_of(intptr_t data)
{
    return reinterpret_cast<ui_spy_state*>(data);
}

// Looks the tree up by name on each call, using the device name stored in the state. That name
// must therefore be set before the first call, and it keeps several open dialogs apart, since
// their trees are all called "db".
db_handle tree_of(const ui_spy_state* state)
{
    return _ui_mgr_find_component(state->device.c_str(), "db");
}

// Passes 1 as the last argument, as on_refresh does, whereas the first call made while the dialog
// opens passes 0.
int on_select(intptr_t data, intptr_t)
{
    _ui_spy_selection_changed(state_of(data), tree_of(state_of(data)), 1);
    return 0;
}

// Asks the tree which node the current expand or collapse action concerns. This is not the
// selection: a node can be opened without being selected, so on_expand and on_collapse must use
// this and not the_selected. An empty string means the tree gave no name, and the callers then do
// nothing.
std::string expanded_or_collapsed(const ui_spy_state* state)
{
    // Starts as null so that the test and the free below see a defined value even when the inquiry
    // fails. The name is copied into the result before the attribute's storage is given back,
    // because the pointer can't be used after that.
    char* name = nullptr;
    std::string result;
    if (_ui_attr_inquire(tree_of(state), tree::ATTR_TREE_EXP_COL_NODE, &name) == 1 && name != nullptr)
        result = name;
    (void)_ui_attr_free(tree::ATTR_TREE_EXP_COL_NODE, &name, 1);
    return result;
}

// Fills the node named by the tree when it is opened. The third argument of the fill is 0 here, as
// in on_expand_one; on_expand_branch and on_expand_all pass 1 to take in the whole branch.
int on_expand(intptr_t data, intptr_t)
{
    ui_spy_state* state = state_of(data);
    const std::string node = expanded_or_collapsed(state);
    if (!node.empty())
        _ui_spy_tree_fill(tree_of(state), node.c_str(), 0, 1);
    return 0;
}

// Counterpart of on_expand, using the node the tree reports and not the selected one. The menu's
// collapse command goes through on_collapse_branch instead.
int on_collapse(intptr_t data, intptr_t)
{
    ui_spy_state* state = state_of(data);
    const std::string node = expanded_or_collapsed(state);
    if (!node.empty())
        _ui_spy_tree_collapse(tree_of(state), node.c_str());
    return 0;
}

// The one selected item, or "".
std::string the_selected(const ui_spy_state* state)
{
    // With nothing selected, or with two or more items selected, the result is empty. The commands
    // that work on one node treat that as nothing to do, so selecting three nodes and choosing
    // Expand Branch changes nothing.
    const std::vector<std::string> selected = _ui_spy_selected_items(tree_of(state));
    return selected.size() == 1 ? selected[0] : std::string();
}

// Reads the expanded flag straight from the tree's graph. A tree without a record, or an item that
// isn't in the graph, counts as not expanded, so on_activate_node will try to fill it.
bool item_expanded(db_handle tree, const char* item)
{
    tree::uiTreeData* data = tree::tree_data(tree);
    const uiGraphNode* node = data != nullptr ? _ui_graph_find_node(data->graph, item) : nullptr;
    return node != nullptr && (node->flags & NODE_EXPANDED) != 0;
}

// Activating a node toggles it: an expanded one is collapsed, any other is filled by one level.
// The choice depends on the flag in the graph at that moment, so nothing about open nodes has to
// be kept in the tool's state.
int on_activate_node(intptr_t data, intptr_t)
{
    ui_spy_state* state = state_of(data);
    const std::string node = the_selected(state);
    if (node.empty())
        return 0;
    if (item_expanded(tree_of(state), node.c_str()))
        _ui_spy_tree_collapse(tree_of(state), node.c_str());
    else
        _ui_spy_tree_fill(tree_of(state), node.c_str(), 0, 1);
    return 0;
}

// Menu command for the selected node. It makes the same fill call as on_expand but takes its node
// from the selection, because a menu action has no expanded or collapsed node to report.
int on_expand_one(intptr_t data, intptr_t)
{
    ui_spy_state* state = state_of(data);
    const std::string node = the_selected(state);
    if (!node.empty())
        _ui_spy_tree_fill(tree_of(state), node.c_str(), 0, 1);
    return 0;
}

// Differs from on_expand_one only in the third argument of the fill, 1 instead of 0, which asks
// for the levels below as well.
int on_expand_branch(intptr_t data, intptr_t)
{
    ui_spy_state* state = state_of(data);
    const std::string node = the_selected(state);
    if (!node.empty())
        _ui_spy_tree_fill(tree_of(state), node.c_str(), 1, 1);
    return 0;
}

// Starts from "/", the root item inserted by _ui_spy_open, so it works whatever is selected,
// including nothing.
int on_expand_all(intptr_t data, intptr_t)
{
    _ui_spy_tree_fill(tree_of(state_of(data)), "/", 1, 1);
    return 0;
}

// Collapses the one selected node, whether or not it is expanded; unlike on_activate_node it
// doesn't look at the flag first, so it never opens a node.
int on_collapse_branch(intptr_t data, intptr_t)
{
    ui_spy_state* state = state_of(data);
    const std::string node = the_selected(state);
    if (!node.empty())
        _ui_spy_tree_collapse(tree_of(state), node.c_str());
    return 0;
}

// Runs the selection update again for the item already selected. The tree itself is not filled
// again here, so its nodes stay as they are until they are expanded or collapsed.
int on_refresh(intptr_t data, intptr_t)
{
    _ui_spy_selection_changed(state_of(data), tree_of(state_of(data)), 1);
    return 0;
}

// Ends one dialog and the state that belongs to it. It serves the window's close action, the Exit
// command and the close action pushed after a lone text search. Handlers must not touch the state
// once this has run.
int on_close(intptr_t data, intptr_t)
{
    ui_spy_state* state = state_of(data);
    // Copied because the dialog is destroyed by name after the state that holds the name has been
    // deleted.
    const std::string device = state->device;
    // The views and the hot key are given the state as an argument, so they have to be released
    // while it still exists. Moving either call below the delete would hand them a dangling
    // pointer.
    _ui_spy_release_views(state);
    (void)_ui_spy_hotkey_bind(state, 0);
    // Undoes the two hot key calls of _ui_spy_open in reverse order: first the binding, then the
    // enabling.
    _ui_spy_hotkey_enable(0);
    // The state owns this array, so it must come from new[] or be null, which delete[] accepts. It
    // has to go before the state, since the pointer to it is stored there.
    delete[] state->item;
    delete state;
    (void)ui_destroy_device(device.c_str());
    return 0;
}

// Bound to both update and resize of the drawing area, so the sample is drawn again after either.
// It is the one handler here that passes on the result of its callee instead of returning 0.
int on_style_sample(intptr_t data, intptr_t)
{
    return _ui_spy_draw_style_sample_cb(state_of(data));
}

// One row of the action table: which component, which action, and the handler to call. The state
// pointer isn't part of a row, so the same table serves every dialog that is opened.
struct binding {
    const char* component; // null: the dialog
    int32_t action;
    UiActionFn* function;
};

// The names must match components declared in kDefinition, where "style_sample" for instance
// belongs to the style page. The results of the registration calls are ignored, so a misspelt name
// would show only as a command that does nothing. Find, Debug and pop-up menu commands have no row
// here.
const binding kBindings[] = {
    {nullptr, UI_ACTION_CLOSE, on_close},
    {"exit", UI_ACTION_ACTIVATE, on_close},
    {"refresh", UI_ACTION_ACTIVATE, on_refresh},
    {"db", UI_ACTION_SELECT, on_select},
    {"db", UI_ACTION_ACTIVATE, on_activate_node},
    {"db", UI_ACTION_EXPAND, on_expand},
    {"db", UI_ACTION_COLLAPSE, on_collapse},
    {"expand_one", UI_ACTION_ACTIVATE, on_expand_one},
    {"expand_branch", UI_ACTION_ACTIVATE, on_expand_branch},
    {"expand_all", UI_ACTION_ACTIVATE, on_expand_all},
    {"collapse_branch", UI_ACTION_ACTIVATE, on_collapse_branch},
    {"style_sample", UI_ACTION_UPDATE, on_style_sample},
    {"style_sample", UI_ACTION_RESIZE, on_style_sample},
};

// The tool opened for its text finder alone: the finder runs once the
// loop takes over, and the hidden tool goes with it.
void run_text_finder_then_close(intptr_t data, intptr_t)
{
    // Runs as a callback that _ui_spy_open queued with the state as its data. The dialog was never
    // activated, so no user action on it is relied on to close it; the close pushed at the end
    // leads to on_close, which frees the state.
    ui_spy_state* state = state_of(data);
    const std::string device = state->device;
    (void)_ui_spy_find_text_cb(state);
    (void)ui_push_action(device.c_str(), device.c_str(), UI_ACTION_CLOSE);
}

// Gives the plain name "UI Spy" when the query fails or finds no such dialog. Otherwise it adds
// the counter, so the first extra dialog is "UI Spy 0" and the next "UI Spy 1". The counter
// doesn't go back when dialogs close, so a number isn't handed out again soon after.
std::string free_device_name()
{
    int32_t exists = 0;
    if (ui_global_do_operation(OP_COMPONENT_EXIST, "UI Spy", "UI Spy", &exists) != 0 || exists == 0)
        return "UI Spy";
    // Large enough for any counter value: seven characters of prefix, at most eleven for a 32-bit
    // integer and the terminator make nineteen.
    char name[32];
    std::snprintf(name, sizeof name, "UI Spy %d", s_rename_counter++);
    return name;
}

} // namespace

// Creates a dialog, fills its tree and either shows it or, with a nonzero argument, queues the
// text finder and leaves it hidden. It returns the creation error if the dialog can't be made, and
// 0 otherwise; failures of later steps are not reported. Each call makes a new dialog with its own
// state.
int _ui_spy_open(int text_finder_only)
{
    const std::string device = free_device_name();
    const int made = ui_create_device_from_string(device.c_str(), "uispy", kDefinition);
    // Leaving here needs no cleanup, because the state is allocated only after the dialog has been
    // made.
    if (made != 0)
        return made;
    // Ownership passes to the dialog's handlers: nothing in this function deletes the state, and
    // on_close does so when the dialog ends.
    auto* state = new ui_spy_state;
    // Has to be set before tree_of is used below, as that looks the tree up under this name.
    state->device = device;
    const intptr_t data = reinterpret_cast<intptr_t>(state);
    // All handlers receive the same state pointer as their data, which state_of turns back.
    // Binding comes before the tree is filled and before the dialog is shown, so the handlers are
    // in place by the time a user can act.
    for (const binding& bound : kBindings) {
        // A row without a component stands for the dialog itself, whose component name equals its
        // device name. For a second dialog that might be "UI Spy 0", which is why the table can't
        // hold the name.
        const char* component = bound.component != nullptr ? bound.component : device.c_str();
        (void)ui_set_action(device.c_str(), component, bound.action, bound.function, data, 0);
    }
    const db_handle tree = tree_of(state);
    tree::uiTreeData* tree_record = tree::tree_data(tree);
    if (tree_record != nullptr) {
        // Attribute and value pairs closed by a 0: the only pair names the item "/". This root
        // must exist before the fills below, which look for it by that name. The empty string
        // after the graph is the parent, as the root has none.
        const intptr_t root[] = {tree::ATTR_NAME, reinterpret_cast<intptr_t>("/"), 0};
        (void)tree::tree_insert_item(tree, tree_record->graph, "", INT32_MIN, nullptr, root);
    }
    _ui_spy_bind_component_page(state);
    _ui_spy_bind_menus(state);
    for (const char* list : {"attributes", "item_attributes"})
        (void)ui_modify(device.c_str(), list, _ui_spy_attr_id("_TokenStart"), 1, _ui_spy_attr_id("_TokenEnd"), 2);
    (void)_ui_spy_styles_key();
    // The levels are filled from the top down, first the root and then "/UI" beneath it, so that
    // the parent's entries are there before one of them is opened.
    _ui_spy_tree_fill(tree, "/", 0, 1);
    _ui_spy_tree_fill(tree, "/UI", 0, 1);
    // Marks that no component is current before the selection update runs for the first time and
    // the pages are brought in line with the new tree.
    state->current = DB_HANDLE_ERROR;
    _ui_spy_selection_changed(state, tree, 0);
    // Enabled first and bound second; on_close takes the two apart in the opposite order.
    _ui_spy_hotkey_enable(1);
    (void)_ui_spy_hotkey_bind(state, 1);
    // The finder isn't called directly from here: it is queued, so this function returns first and
    // the finder runs from the main loop. Activation is skipped on this path, and the state stays
    // alive until the pushed close action is handled.
    if (text_finder_only != 0) {
        (void)ui_modify(device.c_str(), device.c_str(), SPY_ATTR_MAPPED, 0);
        (void)_main_thread_add_callback(run_text_finder_then_close, data, 0);
        return 0;
    }
    (void)ui_activate_device(device.c_str());
    return 0;
}

// Registers _ui_spy_open as the way to open the tool and creates no dialog itself. The dialog's
// definition is therefore not parsed until someone asks for the tool.
void _ui_spy_start()
{
    // The braces zero every member not set below, so a service this tool doesn't provide is null
    // rather than a stray value. The size is filled in from the structure as compiled here and
    // follows along when members are added.
    ui_spy_services services{};
    services.size = sizeof services;
    services.open = _ui_spy_open;
    _ui_krn_set_spy_services(&services);
}
