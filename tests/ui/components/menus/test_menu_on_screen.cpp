// Menus on the X server, in dialogs the started toolkit realises and shows,
// the pointer and keys moved through XTest: a CascadeButton posting its
// MenuPane below itself, a click on an item choosing it; the drag menu: a
// drag over a component that takes nothing opens the menu that the
// component's container names, whose items take the drop, as does a drag
// entering a Tree that takes it; a drag entering a CascadeButton opens its
// menu when an item takes the drag; context menus at a right-button press.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/x_server_lock.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/components/menus/internal/menu_pane_internal.h"
#include "ui/components/menus/internal/menubar_internal.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_popup.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/resources/res_mgr.h"
#include "ui/trees/graph.h"
#include "ui/trees/internal/tree_internal.h"

#if __has_include(<X11/extensions/XTest.h>)
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#define MOS_HAVE_XTEST 1
#endif

#ifdef MOS_HAVE_XTEST
namespace {

constexpr int32_t MOS_ATTR_DRAG_MENU = 552;

// What the components saw, as "component:action".
std::vector<std::string>& mos_seen()
{
    static std::vector<std::string> seen;
    return seen;
}

std::string mos_action_name(int32_t action)
{
    switch (action) {
    case UI_ACTION_ACTIVATE: return "Activate";
    case UI_ACTION_DRAG: return "Drag";
    case UI_ACTION_DROP: return "Drop";
    case UI_ACTION_DROP_OVER_NOTHING: return "DropOverNothing";
    case UI_ACTION_DRAG_FINISHED: return "DragFinished";
    case UI_ACTION_DRAG_CANCELLED: return "DragCancelled";
    default: return std::to_string(action);
    }
}

int mos_note(intptr_t data, intptr_t extra)
{
    mos_seen().push_back(std::string(reinterpret_cast<const char*>(extra)) + ":" +
                         mos_action_name(static_cast<int32_t>(data)));
    return 0;
}

// Notes the actions on the component of the running dialog.
void mos_watch(const char* component, std::initializer_list<int32_t> actions)
{
    for (int32_t action : actions)
        (void)ui_add_action(onscreen::running_dialog().c_str(), component, action, mos_note, action,
                            reinterpret_cast<intptr_t>(component));
}

std::vector<std::string> mos_taken()
{
    std::vector<std::string> out;
    out.swap(mos_seen());
    return out;
}

db_handle mos_component(const char* name)
{
    return _ui_mgr_find_component(onscreen::running_dialog().c_str(), name);
}

// The menu is open: on the active menus.
bool mos_open(const char* menu)
{
    const db_handle* menus = nullptr;
    const int32_t count = _ui_get_active_menus(&menus);
    const db_handle wanted = mos_component(menu);
    for (int32_t i = 0; i < count; ++i) {
        if (menus[i] == wanted)
            return true;
    }
    return false;
}

struct MosPointer {
    Display* x = nullptr;

    void move_to(int32_t px, int32_t py) const
    {
        XTestFakeMotionEvent(x, -1, px, py, 0);
        XSync(x, False);
    }
    void move_into(const ui_rect& rect) const { move_to(rect.x + rect.width / 2, rect.y + rect.height / 2); }
    void button(bool down) const
    {
        XTestFakeButtonEvent(x, 1, down ? True : False, 0);
        XSync(x, False);
    }
    void escape() const
    {
        key(XK_Escape, true);
        key(XK_Escape, false);
    }
    void key(KeySym symbol, bool down) const
    {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, symbol), down ? True : False, 0);
        XSync(x, False);
    }
    void right_click() const
    {
        XTestFakeButtonEvent(x, 3, True, 0);
        XTestFakeButtonEvent(x, 3, False, 0);
        XSync(x, False);
    }
};

struct MenusOnScreen : ::testing::Test {
    XServerLock lock;
    Display* x = nullptr;
    MosPointer pointer;
    std::string printed;

    void SetUp() override
    {
        if (!onscreen::have_display())
            GTEST_SKIP() << "no X display";
        ASSERT_TRUE(lock.Take());
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        pointer.x = x;
        mos_seen().clear();
    }
    void TearDown() override
    {
        if (x == nullptr)
            return;
        pointer.button(false);
        XCloseDisplay(x);
    }
};

} // namespace

// A CascadeButton opened by its operation posts its MenuPane, in a window
// of its own below the button, on the active menus; a click on an item
// chooses it and takes the menu down; so does a Close read from a trail.
TEST_F(MenusOnScreen, ACascadeButtonPostsItsMenuPaneBelowItAndAClickedItemIsChosen)
{
    const std::string text = "(Dialog MosPost (Components (SubLayout l) (Menu m)) (Resources (.Label \"Menus\")\n"
                             "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
                             "(Layout l (Components (CascadeButton file m) (Label other)) (Resources (.Layout (Grid "
                             "(Rows 0) (Cols 0 0) file other)) (file.Label \"File\") (other.Label \"Other\")))\n"
                             "(MenuPane m (Components (PushButton open) (PushButton save)) (Resources (open.Label "
                             "\"Open\") (save.Label \"Save\")))\n";
    ui_rect button{};
    ui_rect menu{};
    ui_rect save{};
    bool posted = false;
    db_handle top = DB_HANDLE_ERROR;
    db_handle made = DB_HANDLE_ERROR;
    int opened = -2;
    bool window_shown = false;
    bool closed = false;
    int32_t stack_after = -1;
    bool reopened = false;
    int trail_close = -2;
    bool closed_by_trail = false;
    const int answer = onscreen::run_dialog(
        "MosPost", "MosPost", text,
        [&] {
            mos_watch("open", {UI_ACTION_ACTIVATE});
            mos_watch("save", {UI_ACTION_ACTIVATE});
            button = onscreen::screen_rect("file");
            opened = ui_do_operation("MosPost", "file", UI_OP_MENU_POPUP);
            onscreen::later(300, [&] {
                posted = mos_open("m");
                made = mos_component("m");
                const ui_view* outer = menu::outer_view(made);
                window_shown = outer != nullptr && outer->window != nullptr && outer->window->hidden == 0;
                top = _ui_top_active_menu();
                menu = onscreen::screen_rect("m");
                save = onscreen::screen_rect("save");
                pointer.move_into(save);
                pointer.button(true);
                pointer.button(false);
                onscreen::later(300, [&] {
                    closed = !mos_open("m");
                    stack_after = _ui_get_active_menus(nullptr);
                    // Posted again, a Close read from a trail takes it down.
                    (void)ui_do_operation("MosPost", "file", UI_OP_MENU_POPUP);
                    reopened = mos_open("m");
                    trail_close = _ui_krn_read_trail_data(mos_component("file"), UI_ACTION_CLOSE, u"");
                    closed_by_trail = !mos_open("m");
                    (void)ui_exit_device("MosPost", 1);
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(button.width, 0) << printed;
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(posted) << printed;
    EXPECT_EQ(top, made);
    EXPECT_TRUE(window_shown);
    EXPECT_EQ(menu.x, button.x);
    EXPECT_EQ(menu.y, button.y + button.height);
    EXPECT_GT(menu.width, 0);
    EXPECT_GE(save.y, menu.y);
    EXPECT_LE(save.y + save.height, menu.y + menu.height);
    EXPECT_EQ(mos_taken(), (std::vector<std::string>{"save:Activate"}));
    // Closing made the dialog busy, which took the pointer from the button:
    // the menu was not closed a second time from inside the first.
    EXPECT_EQ(printed.find("already in callback"), std::string::npos) << printed;
    EXPECT_TRUE(closed);
    EXPECT_EQ(stack_after, 0);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(trail_close, 0);
    EXPECT_TRUE(closed_by_trail);
}

// The drag menu: a drag from the source over a Label that takes nothing
// opens the menu that the Label's Layout names as its drag menu, posted from
// the CascadeButton whose menu it is; the item under the release takes the
// drop. Esc, or a release over no component, ends the drag with the menu
// closed and the item told nothing.
TEST_F(MenusOnScreen, ADragOverAComponentTakingNothingOpensTheDragMenuAndItsItemTakesTheDrop)
{
    const std::string text =
        "(Dialog MosDrag (Components (SubLayout l) (Menu dm)) (Resources (.Label \"Drag menu\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (PushButton source) (Label target) (CascadeButton drops dm)) (Resources (.Layout "
        "(Grid (Rows 0) (Cols 0 0 0) source target drops)) (source.Label \"Source\") (source.ValidDragSite True) "
        "(target.Label \"Target\") (drops.Label \"Drops\")))\n"
        "(MenuPane dm (Components (PushButton copy) (PushButton move) (PushButton link)) (Resources (copy.Label "
        "\"Copy\") (move.Label \"Move\") (link.Label \"Link\") (copy.ValidDropTypes 8) (move.ValidDropTypes 8) "
        "(link.ValidDropTypes 8)))\n";
    enum class End { OnItem, Esc, OverNothing };
    struct Round {
        const char* what;
        End end;
        std::vector<std::string> seen;
    };
    const Round rounds[] = {
        {"released on an item", End::OnItem, {"move:Drop", "source:DragFinished"}},
        {"Esc", End::Esc, {"source:DragCancelled", "source:DragFinished"}},
        {"released over no component", End::OverNothing, {"source:DropOverNothing", "source:DragFinished"}},
    };
    struct Heard {
        int started = -2;
        bool dragging = false;
        bool opened = false;
        db_handle opened_from = DB_HANDLE_ERROR;
        std::vector<std::string> seen;
        bool open_after = true;
        db_handle source_after = 0;
        bool drag_view_after = true;
    };
    std::vector<Heard> heard(std::size(rounds));
    db_handle drops = DB_HANDLE_ERROR;
    // One round after the other inside the dialog's loop.
    std::function<void(size_t)> round = [&](size_t at) {
        if (at == std::size(rounds)) {
            (void)ui_exit_device("MosDrag", 1);
            return;
        }
        const ui_rect source = onscreen::screen_rect("source");
        const ui_rect target = onscreen::screen_rect("target");
        mos_taken();
        // The button held on the source, the drag starts there (as the
        // source's own press and motion would start it).
        pointer.move_into(source);
        pointer.button(true);
        const db_handle dragged = mos_component("source");
        (void)uiplat::_ui_dnd_arm(dragged, source.width / 2, source.height / 2, nullptr);
        heard[at].started = uiplat::_ui_dnd_check_start(dragged, -32768, -32768);
        onscreen::later(150, [&, at, target] {
            pointer.move_into(target);
            onscreen::later(300, [&, at] {
                Heard& h = heard[at];
                h.dragging = _ui_dnd_get_source() == mos_component("source");
                h.opened = mos_open("dm");
                h.opened_from = static_cast<db_handle>(_ui_attr_retrieve_int(mos_component("dm"), 157));
                pointer.move_into(onscreen::screen_rect("move"));
                onscreen::later(300, [&, at] {
                    switch (rounds[at].end) {
                    case End::OnItem: pointer.button(false); break;
                    case End::Esc: pointer.escape(); break;
                    case End::OverNothing:
                        pointer.move_to(1270, 1010);
                        pointer.button(false);
                        break;
                    }
                    onscreen::later(300, [&, at] {
                        Heard& h = heard[at];
                        h.seen = mos_taken();
                        h.open_after = mos_open("dm");
                        h.source_after = _ui_dnd_get_source();
                        h.drag_view_after = uiplat::dnd_state().drag_view != nullptr;
                        pointer.button(false);
                        onscreen::later(100, [&, at] { round(at + 1); });
                    });
                });
            });
        });
    };
    const int answer = onscreen::run_dialog(
        "MosDrag", "MosDrag", text,
        [&] {
            drops = mos_component("drops");
            ASSERT_EQ(ui_modify("MosDrag", "l", MOS_ATTR_DRAG_MENU, "dm"), 0);
            mos_watch("source", {UI_ACTION_DROP_OVER_NOTHING, UI_ACTION_DRAG_FINISHED, UI_ACTION_DRAG_CANCELLED});
            for (const char* item : {"copy", "move", "link"})
                mos_watch(item, {UI_ACTION_DROP, UI_ACTION_DRAG_FINISHED, UI_ACTION_DRAG_CANCELLED});
            round(0);
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    for (size_t at = 0; at < std::size(rounds); ++at) {
        SCOPED_TRACE(rounds[at].what);
        const Heard& h = heard[at];
        EXPECT_EQ(h.started, 0);
        EXPECT_TRUE(h.dragging) << printed;
        EXPECT_TRUE(h.opened) << printed;
        EXPECT_EQ(h.opened_from, drops);
        EXPECT_EQ(h.seen, rounds[at].seen) << printed;
        EXPECT_FALSE(h.open_after);
        EXPECT_EQ(h.source_after, DB_HANDLE_ERROR);
        EXPECT_FALSE(h.drag_view_after);
    }
}

// A drag entering a Tree that takes it opens the drag menu its Layout
// names, posted from the CascadeButton whose menu it is, and the Tree
// marks the item under the pointer as the drop target; Esc ends the drag
// with the menu closed and the mark gone. The source sits in a Layout of
// its own that names no drag menu, so that only the Tree opens it.
TEST_F(MenusOnScreen, ADragEnteringATreeThatTakesItOpensTheDragMenuAndMarksTheItemUnderIt)
{
    const std::string text =
        "(Dialog MosTreeDrag (Components (SubLayout s) (SubLayout l) (Menu dm)) (Resources (.Label \"Tree drag "
        "menu\")\n  (.Layout (Grid (Rows 1) (Cols 1 1) s l))))\n"
        "(Layout s (Components (PushButton source)) (Resources (.Layout (Grid (Rows 0) (Cols 0) source)) "
        "(source.Label \"Source\") (source.ValidDragSite True)))\n"
        "(Layout l (Components (Tree target) (CascadeButton drops dm)) (Resources (.Layout "
        "(Grid (Rows 0) (Cols 0 0) target drops)) (target.ValidDropTypes 8) (target.Decorated 0) (target.Rows 6) "
        "(target.Columns 16) (drops.Label \"Drops\")))\n"
        "(MenuPane dm (Components (PushButton copy) (PushButton move)) (Resources (copy.Label \"Copy\") "
        "(move.Label \"Move\") (copy.ValidDropTypes 8) (move.ValidDropTypes 8)))\n";
    int started = -2;
    bool dragging = false;
    bool opened = false;
    db_handle opened_from = DB_HANDLE_ERROR;
    std::string marked;
    std::vector<std::string> seen;
    bool open_after = true;
    db_handle source_after = 0;
    std::string marked_after = "?";
    db_handle drops = DB_HANDLE_ERROR;
    const auto add_item = [](db_handle made, const char* name, const char* parent) {
        tree::TreeNodeRequest r{};
        r.info.request = tree::NODE_REQ_INSERT;
        r.info.name = name;
        r.info.parent_name = parent;
        r.info.mask = GINFO_EXPANDED;
        r.info.expanded = 1;
        return tree::tree_node_request(tree::tree_data(made), &r);
    };
    const auto drop_mark = [] {
        const char* name = comp::text_or_null(mos_component("target"), tree::ATTR_TREE_DROP_NODE);
        return std::string(name != nullptr ? name : "");
    };
    const int answer = onscreen::run_dialog(
        "MosTreeDrag", "MosTreeDrag", text,
        [&] {
            drops = mos_component("drops");
            const db_handle made = mos_component("target");
            ASSERT_EQ(ui_modify("MosTreeDrag", "l", MOS_ATTR_DRAG_MENU, "dm"), 0);
            ASSERT_EQ(add_item(made, "root", nullptr), 0);
            ASSERT_EQ(add_item(made, "leaf", "root"), 0);
            mos_watch("source", {UI_ACTION_DROP_OVER_NOTHING, UI_ACTION_DRAG_FINISHED, UI_ACTION_DRAG_CANCELLED});
            onscreen::later(300, [&] {
                const db_handle tree_made = mos_component("target");
                const ui_rect source = onscreen::screen_rect("source");
                const ui_rect target = onscreen::screen_rect("target");
                const tree::TreePaneRegions regions =
                    tree::tree_pane_regions(tree_made, nullptr, tree::tree_data(tree_made));
                const uiGraphNode* leaf = _ui_graph_find_node(tree::tree_data(tree_made)->graph, "leaf");
                ASSERT_NE(leaf, nullptr);
                const int32_t leaf_x = target.x + regions.tree.x + leaf->x + leaf->width / 2;
                const int32_t leaf_y = target.y + regions.tree.y + leaf->y + leaf->height / 2;
                mos_taken();
                pointer.move_into(source);
                pointer.button(true);
                const db_handle dragged = mos_component("source");
                (void)uiplat::_ui_dnd_arm(dragged, source.width / 2, source.height / 2, nullptr);
                started = uiplat::_ui_dnd_check_start(dragged, -32768, -32768);
                onscreen::later(150, [&, leaf_x, leaf_y] {
                    pointer.move_to(leaf_x, leaf_y);
                    onscreen::later(300, [&] {
                        dragging = _ui_dnd_get_source() == mos_component("source");
                        opened = mos_open("dm");
                        opened_from = static_cast<db_handle>(_ui_attr_retrieve_int(mos_component("dm"), 157));
                        marked = drop_mark();
                        pointer.escape();
                        onscreen::later(300, [&] {
                            seen = mos_taken();
                            open_after = mos_open("dm");
                            source_after = _ui_dnd_get_source();
                            marked_after = drop_mark();
                            pointer.button(false);
                            onscreen::later(100, [] { (void)ui_exit_device("MosTreeDrag", 1); });
                        });
                    });
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(dragging) << printed;
    EXPECT_TRUE(opened) << printed;
    EXPECT_EQ(opened_from, drops);
    EXPECT_EQ(marked, "leaf");
    EXPECT_EQ(seen, (std::vector<std::string>{"source:DragCancelled", "source:DragFinished"})) << printed;
    EXPECT_FALSE(open_after);
    EXPECT_EQ(source_after, DB_HANDLE_ERROR);
    EXPECT_EQ(marked_after, "");
}

// A drag entering a CascadeButton that takes it opens the button's menu
// when something in the menu takes the drag too, and not otherwise (the
// menu opened before closes).
TEST_F(MenusOnScreen, ADragEnteringACascadeButtonOpensItsMenuOnlyWhenAnItemTakesTheDrag)
{
    const std::string text =
        "(Dialog MosSpring (Components (SubLayout l) (Menu tm) (Menu fm)) (Resources (.Label \"Spring\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (PushButton source) (CascadeButton takes tm) (CascadeButton files fm)) (Resources "
        "(.Layout (Grid (Rows 0) (Cols 0 0 0) source takes files)) (source.Label \"Source\") (source.ValidDragSite "
        "True) (takes.Label \"Takes\") (takes.ValidDropTypes 8) (files.Label \"Files\") (files.ValidDropTypes 8)))\n"
        "(MenuPane tm (Components (PushButton t1)) (Resources (t1.Label \"Here\") (t1.ValidDropTypes 8)))\n"
        "(MenuPane fm (Components (PushButton f1)) (Resources (f1.Label \"Files only\") (f1.ValidDropTypes 4)))\n";
    int started = -2;
    bool takes_open = false;
    bool files_open = true;
    bool takes_open_after = true;
    const int answer = onscreen::run_dialog(
        "MosSpring", "MosSpring", text,
        [&] {
            const ui_rect source = onscreen::screen_rect("source");
            pointer.move_into(source);
            pointer.button(true);
            const db_handle dragged = mos_component("source");
            (void)uiplat::_ui_dnd_arm(dragged, source.width / 2, source.height / 2, nullptr);
            started = uiplat::_ui_dnd_check_start(dragged, -32768, -32768);
            pointer.move_into(onscreen::screen_rect("takes"));
            onscreen::later(300, [&] {
                takes_open = mos_open("tm");
                pointer.move_into(onscreen::screen_rect("files"));
                onscreen::later(300, [&] {
                    files_open = mos_open("fm");
                    takes_open_after = mos_open("tm");
                    pointer.escape();
                    onscreen::later(200, [&] {
                        pointer.button(false);
                        (void)ui_exit_device("MosSpring", 1);
                    });
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(takes_open) << printed;
    EXPECT_FALSE(files_open) << "no item of its menu takes the dragged component";
    EXPECT_FALSE(takes_open_after);
}

// Context menus at right-button presses made through XTest on the realized
// dialog: nothing, and no report, for an insensitive button without
// PopupWhenInsen; on an HTML Label, a press on a link naming a menu opens
// that menu, the next press past the link the Label's own; a menu hanging
// under the CascadeButton that posted it does not pop up elsewhere; a second
// context menu opens over the first (the entry the input translation calls
// after a press, called twice while the first menu holds the pointer).
TEST_F(MenusOnScreen, ARightPressPopsUpTheNamedMenuOnceThenTheOwnAndNeverForAnInsensitiveButton)
{
    const std::string text =
        "(Dialog MosPopup (Components (SubLayout l) (Menu context) (Menu named) (Menu filemenu)) (Resources "
        "(.Label \"Popups\")\n  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (PushButton plain) (PushButton dull) (CascadeButton file filemenu) (Label linked)) "
        "(Resources (.Layout (Grid (Rows 0 0) (Cols 0 0 0) plain dull file linked)) (plain.Label \"Plain\") "
        "(plain.PopupMenu \"context\") (dull.Label \"Dull\") (dull.Sensitive False) (dull.PopupMenu \"context\") "
        "(file.Label \"File\") (linked.RichText 2) (linked.PopupMenu \"context\") (linked.Label \"<HTML><A ID=one "
        "ONCONTEXTMENU=named>linklinklink</A>\")))\n"
        "(MenuPane context (Components (PushButton c1)) (Resources (c1.Label \"Context\")))\n"
        "(MenuPane named (Components (PushButton n1)) (Resources (n1.Label \"Named\")))\n"
        "(MenuPane filemenu (Components (PushButton f1)) (Resources (f1.Label \"Open\")))\n";
    // Which of the menus were open after each step.
    struct Open {
        bool context;
        bool named;
        bool operator==(const Open&) const = default;
    };
    std::vector<Open> opened;
    int pulled_result = -2;
    db_handle pulled_out = 0;
    db_handle pulled_parent = DB_HANDLE_ERROR;
    db_handle file = DB_HANDLE_ERROR;
    bool pulled_open = false;
    const auto note_open = [&] { opened.push_back(Open{mos_open("context"), mos_open("named")}); };
    const auto right_press = [](const char* name) { return _ui_krn_process_button3(mos_component(name), DB_HANDLE_ERROR); };
    const auto rest_on = [this](const char* name) { pointer.move_into(onscreen::screen_rect(name)); };
    // A point of the Label on its link (the centred text) or past it (a
    // corner).
    const auto rest_on_label = [this](bool link) {
        const ui_rect label = onscreen::screen_rect("linked");
        if (link)
            pointer.move_into(label);
        else
            pointer.move_to(label.x + 2, label.y + 2);
    };
    std::vector<int> results;
    static const char s_named[] = "named";
    const int answer = onscreen::run_dialog(
        "MosPopup", "MosPopup", text,
        [&] {
            onscreen::run_steps({
                {0, [&] { rest_on("dull"); }},
                {100, [&] { pointer.right_click(); }},
                {200, [&] { note_open(); rest_on_label(true); }},
                // The link names its menu for the press on it.
                {150, [&] { pointer.right_click(); }},
                {200, [&] {
                     note_open();
                     (void)ui_do_operation("MosPopup", "named", UI_OP_MENU_CLOSE);
                 }},
                {200, [&] { rest_on_label(false); }},
                {150, [&] { pointer.right_click(); }},
                {200, [&] {
                     note_open();
                     (void)ui_do_operation("MosPopup", "context", UI_OP_MENU_CLOSE);
                 }},
                {200, [&] {
                     note_open();
                     file = mos_component("file");
                     (void)ui_do_operation("MosPopup", "file", UI_OP_MENU_POPUP);
                     pulled_result =
                         _ui_krn_popup_menu(mos_component("plain"), mos_component("filemenu"), &pulled_out);
                     pulled_open = mos_open("filemenu");
                     pulled_parent = static_cast<db_handle>(_ui_attr_retrieve_int(mos_component("filemenu"), 157));
                     (void)ui_do_operation("MosPopup", "file", UI_OP_MENU_CLOSE);
                     // A second context menu while the first is open (the
                     // first loses the pointer to it and closes what it can
                     // below the newer menu: no endless unmanaging).
                     (void)_ui_krn_set_popup_menu_name(s_named);
                     results.push_back(right_press("plain"));
                 }},
                {200, [&] { results.push_back(right_press("plain")); }},
                {200, [&] {
                     note_open();
                     (void)ui_exit_device("MosPopup", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(opened.size(), 5u) << printed;
    EXPECT_EQ(std::vector<Open>(opened.begin(), opened.begin() + 4),
              (std::vector<Open>{{false, false}, {false, true}, {true, false}, {false, false}}))
        << printed;
    EXPECT_TRUE(opened[4].context);
    EXPECT_EQ(results, (std::vector<int>{0, 0}));
    // No error about the insensitive button.
    for (size_t at = printed.find("ERROR"); at != std::string::npos; at = printed.find("ERROR", at + 1)) {
        const std::string line = printed.substr(at, printed.find('\n', at) - at);
        EXPECT_EQ(line.find("dull"), std::string::npos) << line;
    }
    EXPECT_EQ(pulled_result, 0);
    EXPECT_EQ(pulled_out, DB_HANDLE_ERROR);
    EXPECT_TRUE(pulled_open);
    EXPECT_EQ(pulled_parent, file);
}

// Enter on a PushButton inside a pop-up: the key arms the button (pressed,
// nothing fired yet, the pop-up still open) and its release activates it,
// as Space does anywhere; the Activate of a button inside it closes the
// pop-up. The pop-up is a gallery menu (a Layout its first child) opened by
// a right press on its owner; the button is given the keyboard focus.
TEST_F(MenusOnScreen, EnterArmsAButtonInAPopUpOnKeyDownAndActivatesItOnKeyUp)
{
    const std::string text =
        "(Dialog MosEnter (Components (SubLayout l) (Menu gallery)) (Resources (.Label \"Enter\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (PushButton owner)) (Resources (.Layout (Grid (Rows 0) (Cols 0) owner)) "
        "(owner.Label \"Owner\") (owner.PopupMenu \"gallery\")))\n"
        "(MenuPane gallery (Components (SubLayout tiles)) (Resources (.Label \"Gallery\")))\n"
        "(Layout tiles (Components (PushButton red) (PushButton blue)) (Resources (.Layout (Grid (Rows 0) (Cols 0 "
        "0) red blue)) (red.Label \"Red\") (blue.Label \"Blue\")))\n";
    struct Seen {
        bool open = false;
        int32_t pressed = -1;
        std::vector<std::string> fired;
    };
    bool opened = false;
    std::vector<std::string> clicked;
    bool focused = false;
    Seen down;
    Seen up;
    const auto look = [](Seen& seen) {
        const auto* parts = static_cast<ui_view* const*>(_ui_attr_retrieve_ptr(mos_component("red"), 787));
        seen.open = mos_open("gallery");
        seen.pressed = parts != nullptr && parts[0] != nullptr ? parts[0]->state & UI_VIEW_STATE_PRESSED : -1;
        seen.fired = mos_taken();
    };
    const int answer = onscreen::run_dialog(
        "MosEnter", "MosEnter", text,
        [&] {
            mos_watch("red", {UI_ACTION_ACTIVATE});
            mos_watch("blue", {UI_ACTION_ACTIVATE});
            pointer.move_into(onscreen::screen_rect("owner"));
            pointer.right_click();
            onscreen::later(300, [&] {
                opened = mos_open("gallery");
                (void)_ui_krn_set_focus(mos_component("red"));
                onscreen::later(200, [&] {
                    clicked = mos_taken();
                    const ui_view* view = _ui_view_get_focus();
                    focused = view != nullptr && view->component == mos_component("red");
                    pointer.key(XK_Return, true);
                    onscreen::later(200, [&] {
                        look(down);
                        pointer.key(XK_Return, false);
                        onscreen::later(200, [&] {
                            look(up);
                            (void)ui_exit_device("MosEnter", 1);
                        });
                    });
                });
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(opened) << printed;
    EXPECT_TRUE(clicked.empty());
    ASSERT_TRUE(focused) << printed;
    EXPECT_TRUE(down.open) << printed;
    EXPECT_NE(down.pressed, 0);
    EXPECT_TRUE(down.fired.empty());
    EXPECT_EQ(up.pressed, 0);
    EXPECT_EQ(up.fired, (std::vector<std::string>{"red:Activate"}));
    EXPECT_FALSE(up.open);
}

// Enter in a menu posted from its CascadeButton: the items' own views never
// hold the keyboard focus (the menu's content view does), so the key is the
// menu's: Down highlights the first item and Enter activates it and closes
// the menu when the key goes down; its release does nothing more.
TEST_F(MenusOnScreen, EnterInAPostedMenuActivatesTheHighlightedItemAndClosesTheMenu)
{
    const std::string text =
        "(Dialog MosMenuEnter (Components (SubLayout l) (Menu m)) (Resources (.Label \"Menu Enter\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton file m)) (Resources (.Layout (Grid (Rows 0) (Cols 0) file)) "
        "(file.Label \"File\")))\n"
        "(MenuPane m (Components (PushButton open) (PushButton save)) (Resources (open.Label \"Open\") "
        "(save.Label \"Save\")))\n";
    bool posted = false;
    bool open_after_down = true;
    std::vector<std::string> fired_down;
    std::vector<std::string> fired_up;
    const int answer = onscreen::run_dialog(
        "MosMenuEnter", "MosMenuEnter", text,
        [&] {
            mos_watch("open", {UI_ACTION_ACTIVATE});
            mos_watch("save", {UI_ACTION_ACTIVATE});
            (void)ui_do_operation("MosMenuEnter", "file", UI_OP_MENU_POPUP);
            onscreen::run_steps({
                {300, [&] {
                     posted = mos_open("m");
                     pointer.key(XK_Down, true);
                     pointer.key(XK_Down, false);
                 }},
                {200, [&] { pointer.key(XK_Return, true); }},
                {200, [&] {
                     open_after_down = mos_open("m");
                     fired_down = mos_taken();
                     pointer.key(XK_Return, false);
                 }},
                {200, [&] {
                     fired_up = mos_taken();
                     (void)ui_exit_device("MosMenuEnter", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(posted) << printed;
    EXPECT_EQ(fired_down, (std::vector<std::string>{"open:Activate"})) << printed;
    EXPECT_FALSE(open_after_down);
    EXPECT_TRUE(fired_up.empty());
}

#endif

#ifdef MOS_HAVE_XTEST
// Check items in a posted menu: Down lights the first, Enter clicks it
// (its value set, its Activate fired, the menu closed); posted again, the
// item draws its check mark where it drew none; a click on the other item
// sets it. The items stand in the menu's columns, the check row measured.
TEST_F(MenusOnScreen, CheckItemsOfAMenuAreClickedByKeyAndPointerAndDrawTheirMark)
{
    const std::string text =
        "(Dialog MosCheckMenu (Components (SubLayout l) (Menu m)) (Resources (.Label \"Check Menu\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (CascadeButton view m)) (Resources (.Layout (Grid (Rows 0) (Cols 0) view)) "
        "(view.Label \"View\")))\n"
        "(MenuPane m (Components (CheckButton bold) (CheckButton wrap)) (Resources (bold.Label \"Bold\") "
        "(wrap.Label \"Wrap lines\")))\n";
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    bool posted = false;
    bool closed = false;
    std::vector<std::string> fired;
    std::vector<uint32_t> unset_mark;
    std::vector<uint32_t> set_mark;
    int32_t bold_set = -1;
    int32_t wrap_set = -1;
    std::vector<int32_t> columns;
    const auto mark_pixels = [&](const char* item) {
        const ui_rect rect = onscreen::screen_rect(item);
        return reader.Pixels(rect.x, rect.y, std::max(rect.height, 1), std::max(rect.height, 1));
    };
    const int answer = onscreen::run_dialog(
        "MosCheckMenu", "MosCheckMenu", text,
        [&] {
            mos_watch("bold", {UI_ACTION_ACTIVATE});
            (void)ui_do_operation("MosCheckMenu", "view", UI_OP_MENU_POPUP);
            onscreen::run_steps({
                {300, [&] {
                     posted = mos_open("m");
                     unset_mark = mark_pixels("bold");
                     const int32_t* positions = nullptr;
                     const int count = _ui_attr_retrieve(mos_component("m"), 300, &positions);
                     columns.assign(positions, positions + std::max(count, 0));
                     pointer.key(XK_Down, true);
                     pointer.key(XK_Down, false);
                 }},
                {200, [&] {
                     pointer.key(XK_Return, true);
                     pointer.key(XK_Return, false);
                 }},
                {200, [&] {
                     closed = !mos_open("m");
                     fired = mos_taken();
                     bold_set = _ui_attr_retrieve_int(mos_component("bold"), 31);
                     (void)ui_do_operation("MosCheckMenu", "view", UI_OP_MENU_POPUP);
                 }},
                {300, [&] {
                     set_mark = mark_pixels("bold");
                     pointer.move_into(onscreen::screen_rect("wrap"));
                 }},
                {200, [&] {
                     pointer.button(true);
                     pointer.button(false);
                 }},
                {200, [&] {
                     wrap_set = _ui_attr_retrieve_int(mos_component("wrap"), 31);
                     (void)ui_exit_device("MosCheckMenu", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(posted) << printed;
    EXPECT_TRUE(closed);
    EXPECT_EQ(fired, (std::vector<std::string>{"bold:Activate"}));
    EXPECT_EQ(bold_set, 1);
    EXPECT_EQ(wrap_set, 1);
    // The menu laid its columns out: an image column as wide as a check
    // mark before the labels.
    ASSERT_GE(columns.size(), 3u);
    EXPECT_GT(columns[1], 0);
    EXPECT_GE(columns[2], columns[0] + columns[1]);
    ASSERT_FALSE(unset_mark.empty());
    EXPECT_NE(unset_mark, set_mark);
}
#endif

#ifdef MOS_HAVE_XTEST
namespace {

// The top-level X window under the screen point and its rectangle; 0
// when there is none.
Window mos_window_at(Display* x, int32_t px, int32_t py, ui_rect* rect, bool* viewable)
{
    const Window root = DefaultRootWindow(x);
    Window child = 0;
    int cx = 0;
    int cy = 0;
    if (XTranslateCoordinates(x, root, root, px, py, &cx, &cy, &child) == 0 || child == 0)
        return 0;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, child, &attributes) == 0)
        return 0;
    *rect = {attributes.x, attributes.y, attributes.width, attributes.height};
    *viewable = attributes.map_state == IsViewable;
    return child;
}

const char* const kMosLabelMenu =
    "(Dialog MosLabel (Components (SubLayout l) (Menu ctx)) (Resources (.Label \"Label menu\")\n"
    "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
    "(Layout l (Components (PushButton ok) (Label lab)) (Resources (.Layout (Grid (Rows 0) (Cols 0 0) ok lab)) "
    "(ok.Label \"OK\") (ok.PopupMenu \"ctx\") (lab.Label \"Right here\") (lab.PopupMenu \"ctx\")))\n"
    "(MenuPane ctx (Components (PushButton first) (PushButton second)) (Resources (first.Label \"First entry\") "
    "(second.Label \"Second entry\")))\n";

} // namespace

// A right press on a Label with a PopupMenu posts the menu with its corner
// at the pointer: its X window maps at the rectangle the menu was placed
// at and shows the entries; a click on an entry fires its Activate, takes
// the menu down and gives the keyboard focus back to the view that held it.
TEST_F(MenusOnScreen, ARightPressOnALabelPostsItsMenuAtThePointerAndAClickedEntryIsChosen)
{
    XPixelReader reader;
    ASSERT_TRUE(reader.Open());
    ui_point at{};
    bool opened = false;
    ui_rect placed{};
    ui_rect mapped{};
    bool viewable = false;
    std::vector<uint32_t> entry_pixels;
    const ui_view* focus_before = nullptr;
    const ui_view* focus_in_menu = nullptr;
    const ui_view* focus_after = nullptr;
    bool closed = false;
    std::vector<std::string> fired;
    const int answer = onscreen::run_dialog(
        "MosLabel", "MosLabel", kMosLabelMenu,
        [&] {
            mos_watch("first", {UI_ACTION_ACTIVATE});
            mos_watch("second", {UI_ACTION_ACTIVATE});
            (void)_ui_krn_set_focus(mos_component("ok"));
            const ui_rect label = onscreen::screen_rect("lab");
            at = {label.x + label.width / 2, label.y + label.height / 2};
            onscreen::run_steps({
                {100, [&] {
                     focus_before = _ui_view_get_focus();
                     pointer.move_to(at.x, at.y);
                     pointer.right_click();
                 }},
                {300, [&] {
                     opened = mos_open("ctx");
                     const ui_view* outer = menu::outer_view(mos_component("ctx"));
                     if (outer != nullptr && outer->window != nullptr)
                         placed = outer->window->rect;
                     (void)mos_window_at(x, placed.x + placed.width / 2, placed.y + placed.height / 2, &mapped,
                                         &viewable);
                     const ui_rect second = onscreen::screen_rect("second");
                     entry_pixels = reader.Pixels(second.x, second.y, second.width, second.height);
                     focus_in_menu = _ui_view_get_focus();
                     pointer.move_into(second);
                 }},
                {200, [&] {
                     pointer.button(true);
                     pointer.button(false);
                 }},
                {300, [&] {
                     closed = !mos_open("ctx");
                     fired = mos_taken();
                     focus_after = _ui_view_get_focus();
                     (void)ui_exit_device("MosLabel", 1);
                 }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(opened) << printed;
    EXPECT_EQ(placed.x, at.x);
    EXPECT_EQ(placed.y, at.y);
    EXPECT_GT(placed.width, 0);
    EXPECT_EQ(mapped.x, placed.x);
    EXPECT_EQ(mapped.y, placed.y);
    EXPECT_EQ(mapped.width, placed.width);
    EXPECT_EQ(mapped.height, placed.height);
    EXPECT_TRUE(viewable);
    // The entry's label is drawn: more than one colour.
    ASSERT_FALSE(entry_pixels.empty());
    EXPECT_FALSE(onscreen::uniform(entry_pixels));
    EXPECT_EQ(fired, (std::vector<std::string>{"second:Activate"}));
    EXPECT_TRUE(closed);
    ASSERT_NE(focus_before, nullptr);
    EXPECT_NE(focus_in_menu, focus_before);
    EXPECT_EQ(focus_after, focus_before);
}

// A menu posted while actions wait in the queue opens after them: its
// posting waits behind them as a Delay of the menu, which the MenuPane's
// class does not offer to the application.
TEST_F(MenusOnScreen, AMenuPostedBehindWaitingActionsOpensAfterThem)
{
    int posted = -2;
    bool open_at_once = true;
    bool opened = false;
    std::vector<std::string> fired;
    const int answer = onscreen::run_dialog(
        "MosDelayed", "MosLabel", kMosLabelMenu,
        [&] {
            mos_watch("ok", {UI_ACTION_ACTIVATE});
            mos_watch("ctx", {UI_ACTION_POPUP});
            onscreen::run_steps({
                {100, [&] {
                     (void)_ui_krn_fire_action(mos_component("ok"), UI_ACTION_ACTIVATE);
                     posted = _ui_krn_popup_menu_default(mos_component("lab"), mos_component("ctx"));
                     open_at_once = mos_open("ctx");
                 }},
                {300, [&] {
                     opened = mos_open("ctx");
                     fired = mos_taken();
                     (void)ui_do_operation("MosDelayed", "ctx", UI_OP_MENU_CLOSE);
                 }},
                {200, [&] { (void)ui_exit_device("MosDelayed", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(posted, 0) << printed;
    EXPECT_FALSE(open_at_once) << "an action was waiting";
    EXPECT_TRUE(opened) << printed;
    EXPECT_EQ(fired, (std::vector<std::string>{"ok:Activate", "ctx:" + std::to_string(UI_ACTION_POPUP)}))
        << "the waiting action first";
}

// Shift+F10 opens the pop-up menu of the focused component below it,
// without the opening's slide; the next menu opened at the pointer slides
// again.
TEST_F(MenusOnScreen, ShiftF10OpensTheMenuBelowTheFocusedComponentWithoutItsSlideOnce)
{
    bool by_key = false;
    ui_rect ok{};
    ui_rect placed{};
    int32_t key_direction = -1;
    bool closed = false;
    bool by_pointer = false;
    int32_t pointer_direction = -1;
    const int answer = onscreen::run_dialog(
        "MosLabel", "MosLabel", kMosLabelMenu,
        [&] {
            (void)_ui_krn_set_focus(mos_component("ok"));
            ok = onscreen::screen_rect("ok");
            onscreen::run_steps({
                {100, [&] {
                     pointer.move_to(5, 5);
                     pointer.key(XK_Shift_L, true);
                     pointer.key(XK_F10, true);
                     pointer.key(XK_F10, false);
                     pointer.key(XK_Shift_L, false);
                 }},
                {300, [&] {
                     by_key = mos_open("ctx");
                     const db_handle menu = mos_component("ctx");
                     const ui_view* outer = menu::outer_view(menu);
                     if (outer != nullptr && outer->window != nullptr)
                         placed = outer->window->rect;
                     key_direction = _ui_attr_retrieve_int(menu, menu::ATTR_RESIZING);
                     pointer.escape();
                 }},
                {200, [&] {
                     closed = !mos_open("ctx");
                     pointer.move_into(onscreen::screen_rect("lab"));
                     pointer.right_click();
                 }},
                {300, [&] {
                     by_pointer = mos_open("ctx");
                     pointer_direction = _ui_attr_retrieve_int(mos_component("ctx"), menu::ATTR_RESIZING);
                     pointer.escape();
                 }},
                {200, [&] { (void)ui_exit_device("MosLabel", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(by_key) << printed;
    EXPECT_EQ(placed.x, ok.x);
    EXPECT_EQ(placed.y, ok.y + ok.height);
    EXPECT_EQ(key_direction, 0);
    EXPECT_TRUE(closed);
    ASSERT_TRUE(by_pointer) << printed;
    EXPECT_NE(pointer_direction, 0);
}
#endif

#ifdef MOS_HAVE_XTEST
// A dialog added to an open menu's devices (UI_add_dialog_Op) works while
// the menu is open: over its window the menu gives the pointer up, and a
// click there reaches the button under it.
TEST_F(MenusOnScreen, TheDialogsAnOpenMenuLetsWorkTakeThePointer)
{
    bool opened = false;
    int added = -2;
    bool grab_held = false;
    bool grab_over_dialog = true;
    std::vector<std::string> fired;
    const int answer = onscreen::run_dialog(
        "MosLabel", "MosLabel", kMosLabelMenu,
        [&] {
            mos_watch("ok", {UI_ACTION_ACTIVATE});
            const ui_rect label = onscreen::screen_rect("lab");
            onscreen::run_steps({
                {100, [&, label] {
                     pointer.move_to(label.x + label.width / 2, label.y + label.height / 2);
                     pointer.right_click();
                 }},
                {300, [&] {
                     const db_handle menu = mos_component("ctx");
                     opened = mos_open("ctx");
                     grab_held = _ui_view_get_grab() == menu::outer_view(menu);
                     const ui_attr_slot slots[] = {reinterpret_cast<intptr_t>("MosLabel"), 0};
                     added = _ui_krn_class_do_operation(menu, menu::OP_ADD_DIALOG, const_cast<ui_attr_slot*>(slots));
                     pointer.move_into(onscreen::screen_rect("ok"));
                 }},
                {200, [&] {
                     grab_over_dialog = _ui_view_get_grab() == menu::outer_view(mos_component("ctx"));
                     pointer.button(true);
                     pointer.button(false);
                 }},
                {300, [&] {
                     fired = mos_taken();
                     pointer.escape();
                 }},
                {200, [&] { (void)ui_exit_device("MosLabel", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(opened) << printed;
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(grab_held);
    EXPECT_FALSE(grab_over_dialog);
    EXPECT_EQ(fired, (std::vector<std::string>{"ok:Activate"})) << printed;
}
#endif

#ifdef MOS_HAVE_XTEST
// Inside an open gallery the component under the pointer takes the
// keyboard focus when it follows the pointer (_FocusFollowsPointer, which
// the buttons of one parent share); otherwise the focus stays where it is.
TEST_F(MenusOnScreen, InsideAGalleryTheFocusFollowsThePointerToTheComponentsThatAskForIt)
{
    const std::string text =
        "(Dialog MosFollow (Components (SubLayout l) (Menu gallery)) (Resources (.Label \"Follow\")\n"
        "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
        "(Layout l (Components (PushButton owner)) (Resources (.Layout (Grid (Rows 0) (Cols 0) owner)) "
        "(owner.Label \"Owner\") (owner.PopupMenu \"gallery\")))\n"
        "(MenuPane gallery (Components (SubLayout tiles)) (Resources (.Label \"Gallery\")))\n"
        "(Layout tiles (Components (PushButton red) (PushButton blue)) (Resources (.Layout (Grid (Rows 0) (Cols 0 "
        "0) red blue)) (red.Label \"Red\") (blue.Label \"Blue\")))\n";
    bool opened = false;
    db_handle red = DB_HANDLE_ERROR;
    db_handle blue = DB_HANDLE_ERROR;
    db_handle not_following = DB_HANDLE_ERROR;
    db_handle following = DB_HANDLE_ERROR;
    const auto focused = [] {
        const ui_view* view = _ui_view_get_focus();
        return view != nullptr ? view->component : DB_HANDLE_ERROR;
    };
    const int answer = onscreen::run_dialog(
        "MosFollow", "MosFollow", text,
        [&] {
            onscreen::run_steps({
                {100, [&] {
                     pointer.move_into(onscreen::screen_rect("owner"));
                     pointer.right_click();
                 }},
                {300, [&] {
                     opened = mos_open("gallery");
                     red = mos_component("red");
                     blue = mos_component("blue");
                     pointer.move_into(onscreen::screen_rect("red"));
                 }},
                {200, [&] {
                     not_following = focused();
                     (void)_ui_attr_modify_int(red, menu::ATTR_FOCUS_FOLLOWS_POINTER, 1);
                     pointer.move_into(onscreen::screen_rect("blue"));
                 }},
                {200, [&] {
                     following = focused();
                     pointer.escape();
                 }},
                {200, [&] { (void)ui_exit_device("MosFollow", 1); }},
            });
        },
        &printed);
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_TRUE(opened) << printed;
    ASSERT_NE(red, DB_HANDLE_ERROR);
    EXPECT_NE(not_following, red);
    EXPECT_EQ(following, blue);
}
#endif

#ifdef MOS_HAVE_XTEST
// A left click outside an open menu closes it; with ReplayDismissEvent the
// press goes on to the window under the pointer, so that the button there
// is clicked too, and without it the button hears nothing.
TEST_F(MenusOnScreen, AClickOutsideClosesTheMenuAndReachesTheButtonThereOnlyWithReplayDismissEvent)
{
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "replayed" : "not replayed");
        bool opened = false;
        bool closed = false;
        std::vector<std::string> fired;
        const int answer = onscreen::run_dialog(
            "MosLabel", "MosLabel", kMosLabelMenu,
            [&] {
                mos_watch("ok", {UI_ACTION_ACTIVATE});
                (void)_ui_attr_modify_int(mos_component("ctx"), menu::ATTR_REPLAY_DISMISS_EVENT, replay ? 1 : 0);
                const ui_rect label = onscreen::screen_rect("lab");
                onscreen::run_steps({
                    {100, [&, label] {
                         pointer.move_to(label.x + label.width / 2, label.y + label.height / 2);
                         pointer.right_click();
                     }},
                    {300, [&] {
                         opened = mos_open("ctx");
                         pointer.move_into(onscreen::screen_rect("ok"));
                     }},
                    {200, [&] {
                         pointer.button(true);
                         pointer.button(false);
                     }},
                    {300, [&] {
                         closed = !mos_open("ctx");
                         fired = mos_taken();
                         (void)ui_exit_device("MosLabel", 1);
                     }},
                });
            },
            &printed);
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_TRUE(opened) << printed;
        EXPECT_TRUE(closed);
        EXPECT_EQ(fired, replay ? std::vector<std::string>{"ok:Activate"} : std::vector<std::string>{}) << printed;
    }
}
#endif

#ifdef MOS_HAVE_XTEST
namespace {

const char* const kMosFocusMenus =
    "(Dialog MosFocus (Components (SubLayout l) (Menu m) (Menu ctx)) (Resources (.Label \"Focus back\")\n"
    "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
    "(Layout l (Components (PushButton ok) (CascadeButton file m) (Label lab)) (Resources (.Layout (Grid (Rows 0) "
    "(Cols 0 0 0) ok file lab)) (ok.Label \"OK\") (file.Label \"File\") (lab.Label \"Right here\") "
    "(lab.PopupMenu \"ctx\")))\n"
    "(MenuPane m (Components (PushButton open)) (Resources (open.Label \"Open\")))\n"
    "(MenuPane ctx (Components (PushButton first)) (Resources (first.Label \"First entry\")))\n";

} // namespace

// Once a menu posted from a dialog closes, whether its CascadeButton was
// told to post it or it popped up alone at a right press, the dialog's
// window holds the focus again (its action made the dialog busy for a
// moment), and a key pressed then reaches the dialog's button that has the
// keyboard focus: the CascadeButton, which took it to post and opens its
// menu again at Space, or the PushButton that kept it, which activates.
TEST_F(MenusOnScreen, AfterAMenuClosesTheDialogsWindowHasTheFocusAndAKeyReachesItsButton)
{
    struct opening {
        const char* name;
        const char* opener;
        bool right;
        const char* menu;
        const char* item;
        const char* focused;
    };
    for (const opening& way : {opening{"cascade", "file", false, "m", "open", "file"},
                               opening{"pop-up", "lab", true, "ctx", "first", "ok"}}) {
        SCOPED_TRACE(way.name);
        bool opened = false;
        bool closed = false;
        ui_window* window_before = nullptr;
        ui_window* window_after = nullptr;
        db_handle focus_after = DB_HANDLE_ERROR;
        db_handle focused = DB_HANDLE_ERROR;
        bool reopened = false;
        std::vector<std::string> chosen;
        std::vector<std::string> keyed;
        const int answer = onscreen::run_dialog(
            "MosFocus", "MosFocus", kMosFocusMenus,
            [&] {
                mos_watch(way.item, {UI_ACTION_ACTIVATE});
                mos_watch("ok", {UI_ACTION_ACTIVATE});
                (void)_ui_krn_set_focus(mos_component("ok"));
                onscreen::run_steps({
                    {150, [&] {
                         window_before = _ui_window_get_focus();
                         if (way.right) {
                             pointer.move_into(onscreen::screen_rect(way.opener));
                             pointer.right_click();
                         } else {
                             (void)ui_do_operation("MosFocus", way.opener, UI_OP_MENU_POPUP);
                         }
                     }},
                    {300, [&] {
                         opened = mos_open(way.menu);
                         pointer.move_into(onscreen::screen_rect(way.item));
                     }},
                    {200, [&] {
                         pointer.button(true);
                         pointer.button(false);
                     }},
                    {300, [&] {
                         closed = !mos_open(way.menu);
                         chosen = mos_taken();
                         window_after = _ui_window_get_focus();
                         const ui_view* view = _ui_view_get_focus();
                         focus_after = view != nullptr ? view->component : DB_HANDLE_ERROR;
                         focused = mos_component(way.focused);
                         pointer.key(XK_space, true);
                         pointer.key(XK_space, false);
                     }},
                    {300, [&] {
                         keyed = mos_taken();
                         reopened = mos_open(way.menu);
                         (void)ui_exit_device("MosFocus", 1);
                     }},
                });
            },
            &printed);
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_TRUE(opened) << printed;
        EXPECT_TRUE(closed);
        EXPECT_EQ(chosen, (std::vector<std::string>{std::string(way.item) + ":Activate"}));
        ASSERT_NE(window_before, nullptr);
        EXPECT_EQ(window_after, window_before);
        EXPECT_EQ(focus_after, focused);
        if (way.right) {
            EXPECT_EQ(keyed, (std::vector<std::string>{"ok:Activate"})) << printed;
        } else {
            EXPECT_TRUE(keyed.empty());
            EXPECT_TRUE(reopened) << printed;
        }
    }
}
#endif

#ifdef MOS_HAVE_XTEST
namespace {

// A menu's layout as it shows: its window's size, and where its first
// item and that item's label column stand inside it.
struct MosLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t item_x = 0;
    int32_t item_width = 0;
    int32_t label_x = 0;

    bool operator==(const MosLayout&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MosLayout& layout)
{
    return out << layout.width << "x" << layout.height << " item at " << layout.item_x << " width "
               << layout.item_width << " label at " << layout.label_x;
}

MosLayout mos_layout(const char* menu, const char* item)
{
    MosLayout layout;
    const ui_rect outer = onscreen::screen_rect(menu);
    const ui_rect inner = onscreen::screen_rect(item);
    layout.width = outer.width;
    layout.height = outer.height;
    layout.item_x = inner.x - outer.x;
    layout.item_width = inner.width;
    const int32_t* positions = nullptr;
    if (_ui_attr_retrieve(mos_component(menu), menu::ATTR_MENU_POS, &positions) >= 3)
        layout.label_x = positions[2];
    return layout;
}

struct MosOpening {
    const char* what;
    const char* dialog;
    std::string text;
    const char* menu;
    const char* item;
    std::function<void(const MosPointer&)> open;
    // Takes the menu down; Esc when empty.
    std::function<void()> close;
};

} // namespace

// A menu lays itself out the same at its first opening as at every later
// one: its size, its first item's place and its label column; for a
// CascadeButton's menu, a pop-up menu at the pointer and a MenuBar's menu.
TEST_F(MenusOnScreen, AMenuShowsTheSameLayoutAtItsFirstAndItsSecondOpening)
{
    const std::string panes = "(MenuPane m (Components (PushButton open) (CheckButton wrap) (PushButton save)) "
                              "(Resources (.Label \"&Edit\") (open.Label \"Open\") (wrap.Label \"Wrap lines\") "
                              "(save.Label \"Save\") (save.Accelerator \"Ctrl+S\")))\n";
    const std::vector<MosOpening> openings = {
        {"a CascadeButton's menu", "MosFirstCascade",
         "(Dialog MosFirstCascade (Components (SubLayout l) (Menu m)) (Resources (.Label \"Cascade\")\n"
         "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
         "(Layout l (Components (CascadeButton file m) (Label other)) (Resources (.Layout (Grid (Rows 0) (Cols 0 0) "
         "file other)) (file.Label \"File\") (other.Label \"Other\")))\n" +
             panes,
         "m", "open", [](const MosPointer&) { (void)ui_do_operation("MosFirstCascade", "file", UI_OP_MENU_POPUP); },
         {}},
        {"a pop-up menu at the pointer", "MosFirstPopup",
         "(Dialog MosFirstPopup (Components (SubLayout l) (Menu m)) (Resources (.Label \"Pop-up\")\n"
         "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
         "(Layout l (Components (Label lab)) (Resources (.Layout (Grid (Rows 0) (Cols 0) lab)) (lab.Label \"Right "
         "here\") (lab.PopupMenu \"m\")))\n" +
             panes,
         "m", "open",
         [](const MosPointer& pointer) {
             pointer.move_into(onscreen::screen_rect("lab"));
             pointer.right_click();
         },
         {}},
        {"a MenuBar's menu", "MosFirstBar",
         "(Dialog MosFirstBar (Components (MenuBar bar m) (Menu m) (SubLayout l)) (Resources (.Label \"Bar\")\n"
         "  (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
         "(Layout l (Components (PushButton other)) (Resources (.Layout (Grid (Rows 1) (Cols 1) other)) "
         "(other.Label \"Other\")))\n" +
             panes,
         "m", "open",
         [](const MosPointer&) {
             ui_attr_slot slots[] = {reinterpret_cast<intptr_t>("m"), 0};
             (void)_ui_krn_class_do_operation(mos_component("bar"), menubar::OP_MENU_POPUP, slots);
         },
         [] { (void)_ui_krn_class_do_operation(mos_component("bar"), menubar::OP_MENU_CLOSE, nullptr); }},
    };
    for (const MosOpening& opening : openings) {
        SCOPED_TRACE(opening.what);
        MosLayout first;
        MosLayout second;
        bool closed = false;
        const auto shown = [&opening] { return mos_open(opening.menu); };
        const auto close = [&] {
            if (opening.close)
                opening.close();
            else
                pointer.escape();
        };
        const int answer = onscreen::run_dialog(
            opening.dialog, opening.dialog, opening.text,
            [&] {
                onscreen::run_steps({
                    {100, [&] { pointer.move_to(2, 2); }},
                    {50, [&] { opening.open(pointer); }},
                    {0, shown, [] {}},
                    {200,
                     [&] {
                         first = mos_layout(opening.menu, opening.item);
                         close();
                     }},
                    {0, [&] { return !shown(); },
                     [&] {
                         closed = !shown();
                         pointer.move_to(2, 2);
                     }},
                    {50, [&] { opening.open(pointer); }},
                    {0, shown, [] {}},
                    {200,
                     [&] {
                         second = mos_layout(opening.menu, opening.item);
                         close();
                     }},
                    {0, [&] { return !shown(); }, [&] { (void)ui_exit_device(opening.dialog, 1); }},
                });
            },
            &printed);
        ASSERT_EQ(answer, 1) << printed;
        ASSERT_TRUE(closed) << printed;
        ASSERT_GT(first.width, 0) << printed;
        ASSERT_GT(second.width, 0) << printed;
        EXPECT_EQ(first, second) << printed;
    }
}
#endif
