// The drag-and-drop machine over real DrawingAreas at display kind 0 (no
// drag view): arming and starting, a drag over a component that takes the
// type and over one that does not, drops, Esc, a blocked dialog, and the
// actions each component sees, in order.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/xdnd_source.h"
#include "tests/ui/components/viewers/drawarea_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_start.h"
#include "ui/platform/internal/plat_drag_state.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_start.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Drives the drag machine step by step and compares the actions that the components receive. A
// test starts a drag with start(), moves it on with _ui_dnd_action, view events or a real pointer,
// and note_action appends whatever arrives to the one record behind seen(). taken() runs the event
// queue and empties that record, so a comparison covers what happened since the call before it.
// The later fixtures build on DragMachine and add native windows, an X server with a foreign drag
// source, a second window, or recorded feedback operations.
constexpr int32_t kMapped = 43;
constexpr int32_t kTracking = 128;
constexpr int32_t kValidDropTypes = 404;
constexpr int32_t kValidDragSite = 423;
constexpr int32_t kUserInput = 30;
// An action number, passed to _ui_krn_process_action; the five above are attribute numbers for
// _ui_attr_modify_int.
constexpr int32_t kInputStateChanged = 130;

// The actions that watch() listens for. Anything else, such as UI_ACTION_MOVE, stays out of the
// record unless a test adds its own callback.
constexpr int32_t kDragActions[] = {
    UI_ACTION_DRAG,          UI_ACTION_DRAG_ENTER,     UI_ACTION_DRAG_OVER,         UI_ACTION_DRAG_LEAVE,
    UI_ACTION_DROP,          UI_ACTION_DROP_OVER_NOTHING, UI_ACTION_DRAG_OVER_NOTHING, UI_ACTION_DRAG_FINISHED,
    UI_ACTION_DRAG_CANCELLED,
};

// Which area saw which action, in order.
struct Seen {
    char area;
    int32_t action;
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Seen.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Seen& seen, std::ostream* out)
{
    *out << seen.area << ':' << seen.action;
}

// Callbacks are plain functions without an object, so the record is a static one. All areas share
// it, which is what keeps the order between a target's actions and the source's.
std::vector<Seen>& seen()
{
    static std::vector<Seen> record;
    return record;
}

// Both arguments were chosen by watch(): data is the action's number and extra the letter of the
// area.
int note_action(intptr_t data, intptr_t extra)
{
    seen().push_back(Seen{static_cast<char>(extra), static_cast<int32_t>(data)});
    return 0;
}

// Three drawing areas decide every case. A drag of the source has type 8, a component, which the
// taker's ValidDropTypes 8 accepts and the refuser's 1 does not. The value is a set of bits, so
// some tests widen or replace the refuser's to make it a target as well.
struct DragMachine : DrawingAreaTest {
    db_handle source = DB_HANDLE_ERROR;
    db_handle taker = DB_HANDLE_ERROR;   // takes component drags
    db_handle refuser = DB_HANDLE_ERROR; // takes text only
    // Only its address matters: it gives the dialog a class parts pointer that is not null.
    // TearDown takes the pointer out again before this member goes away.
    int32_t parts = 0;

    void SetUp() override
    {
        DrawingAreaTest::SetUp();
        _ui_platform_start();
        // The drag fires its actions through the event loop.
        _ui_loop_start();
        // Every cursor image exists.
        ui_img_queries images{};
        images.size = sizeof images;
        // Any name yields the same non-null pointer, so cursor names do not fall back to the arrow
        // and the tests can tell them apart. The variable is static because its address is used
        // after the call returns.
        images.image_get_cursor_by_name = [](const char*) -> void* {
            static int cursor = 0;
            return &cursor;
        };
        _ui_img_set_queries(&images);
        // The record outlives a test, so leftovers of the previous one are dropped here.
        seen().clear();
        source = area("(.ValidDragSite 1)", "", "S");
        taker = area("(.ValidDropTypes 8)", "", "T");
        refuser = area("(.ValidDropTypes 1)", "", "R");
        show(source, 100, 80, "S");
        show(taker, 100, 80, "T");
        show(refuser, 100, 80, "R");
        // The source's dialog counts as realised and shown.
        const db_handle dialog = _ui_krn_get_device(source);
        ASSERT_EQ(_ui_attr_modify_ptr(dialog, UI_ATTR_CLASS_PARTS, &parts), 0);
        ASSERT_EQ(_ui_attr_modify_int(dialog, kMapped, 1), 0);
        watch(source, 's');
        watch(taker, 't');
        watch(refuser, 'r');
    }
    // The order matters. A drag that a failed test left running is cancelled while its components
    // still exist, then the dialog loses its pointer into this fixture and the source is disarmed.
    // The loop and platform tables are removed only after the base fixture is down.
    void TearDown() override
    {
        (void)uiplat::_ui_dnd_action(_ui_dnd_get_source(), UI_ACTION_DRAG_CANCELLED);
        (void)_ui_attr_modify_ptr(_ui_krn_get_device(source), UI_ATTR_CLASS_PARTS, nullptr);
        (void)uiplat::_ui_dnd_arm(DB_HANDLE_ERROR, 0, 0, nullptr);
        (void)_ui_dnd_set_type(0);
        _ui_img_set_queries(nullptr);
        DrawingAreaTest::TearDown();
        _ui_loop_set_queries(nullptr);
        _ui_plat_set_queries(nullptr);
    }
    // The Windows display kind and the native row over the layer's windows.
    static void use_native_windows()
    {
        // The display kind and the row are chosen before the application window is created, so
        // that it is made as a native one. The static char merely lends its address as an instance
        // handle that is not null.
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        static char module;
        _uint_set_instance(reinterpret_cast<PlatHinstance>(&module));
        ASSERT_EQ(_uint_create_app_window(), 0);
    }
    // Undoes use_native_windows() in reverse: the application window is closed while the native
    // row and the display kind are still set.
    static void leave_native_windows()
    {
        _uint_app_window_close();
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        _ui_set_display_kind(UI_DISPLAY_NONE);
    }
    // The action is passed twice, once as what to listen for and once as the data that note_action
    // writes down; the area's letter goes along as the extra value.
    static void watch(db_handle component, char name)
    {
        for (int32_t action : kDragActions)
            ASSERT_EQ(_ui_krn_add_action(component, action, note_action, action, name), 0);
    }
    // The actions seen since the last call, the queue run first.
    static std::vector<Seen> taken()
    {
        // The limit of 100 entries keeps actions that queue further actions from hanging the test.
        for (int32_t guard = 0; guard < 100 && _ui_krn_actions_pending() > 0; ++guard)
            (void)_ui_krn_process_queued_entry();
        std::vector<Seen> out;
        // Swapping with an empty vector hands over the record and clears it in one step.
        out.swap(seen());
        return out;
    }
    // Arms the source at its middle and leaves its rectangle.
    int start()
    {
        // The source is 100 x 80, so 50, 40 is its middle. With no rectangle given the whole
        // component is armed, and x 120 lies beyond its right edge. The result is that of
        // _ui_dnd_check_start: 0 if a drag began, -1 if not.
        EXPECT_EQ(uiplat::_ui_dnd_arm(source, 50, 40, nullptr), 0);
        return uiplat::_ui_dnd_check_start(source, 120, 40);
    }
};

// The same at the Windows display kind over the layer's own windows (no X
// server): the drag view takes the pointer and the keyboard.
struct DragViewMachine : DragMachine {
    // The display that SetUp takes away, given back after the test.
    SavedEnv display_env{"DISPLAY"};
    void SetUp() override
    {
        // Comes before the base SetUp, so that nothing started there can still find a display to
        // connect to.
        plat_env_unset("DISPLAY");
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        DragMachine::SetUp();
        use_native_windows();
    }
    void TearDown() override
    {
        // The base goes first because it cancels a running drag, and the drag view of that drag
        // lives on the native windows removed next.
        DragMachine::TearDown();
        leave_native_windows();
    }
    // Read afresh on each use, since the view exists only while a drag runs and is null otherwise.
    static ui_view* drag_view() { return uiplat::dnd_state().drag_view; }
    // An event of the type delivered to the drag view.
    static void deliver(int32_t type, int32_t key = 0)
    {
        // Hands the event straight to the view's dispatcher, so neither a pointer nor a keyboard
        // is involved. Fields that are not set here stay zero.
        ui_view* view = drag_view();
        ASSERT_NE(view, nullptr);
        ui_view_event event{};
        event.type = type;
        event.window = view->window;
        event.key = key;
        _ui_view_dispatch_event(view, &event);
    }
};

// Drops from another program over a toolkit window of the test's whose
// root view shows the text taker, under the test command's X server, with a
// small XDND source.
struct DropsFromOtherPrograms : DragMachine {
    void SetUp() override
    {
        // A skip returns from this SetUp only. The null probe is what tells TearDown and the
        // derived fixture that nothing was set up.
        if (!std::getenv("DISPLAY") || !(probe = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X display (the test command starts Xvfb)";
        // The X server has one pointer and one set of windows for all its clients, so the lock is
        // held before the first window appears.
        ASSERT_TRUE(lock.Take());
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        DragMachine::SetUp();
        use_native_windows();
        // The window covers x 100 to 299 and y 100 to 199 of the screen, so the point 150, 150
        // used by offer() lies inside it.
        shows(refuser, ui_rect{100, 100, 200, 100}, u"drops from others", &window, &view);
        ASSERT_EQ(uiplat::_ui_dnd_register_window(window->native), 0);
        pump();
        // The foreign source addresses its target by X window id. It is looked up by title over
        // the probe connection, after pump() has let the new window's messages through.
        xid = x_window_titled(probe, "drops from others");
        ASSERT_NE(xid, None);
    }
    // Takes things down from the outside in: the drop registration, then the windows and views,
    // which refer to the components, then the components in the base fixture, and last the native
    // windows and the probe connection.
    void TearDown() override
    {
        if (probe == nullptr)
            return;
        if (window != nullptr)
            (void)uiplat::_ui_dnd_unregister_window(window->native);
        // The pair is bound by reference because the destroy functions take the address of the
        // pointer.
        for (auto& [made, root] : made_windows) {
            _ui_view_set_window(root, nullptr);
            _ui_window_destroy(&made);
            _ui_view_destroy(&root);
        }
        DragMachine::TearDown();
        leave_native_windows();
        XCloseDisplay(probe);
    }
    // A shown toolkit window at rect whose root view shows the component.
    void shows(db_handle component, ui_rect rect, const char16_t* title, ui_window** made, ui_view** root)
    {
        *made = _ui_window_create(static_cast<int32_t>(sizeof(ui_window)), nullptr, 0, nullptr);
        ASSERT_NE(*made, nullptr);
        *root = _ui_view_create(static_cast<int32_t>(sizeof(ui_view)), nullptr);
        ASSERT_NE(*root, nullptr);
        // TearDown destroys whatever is listed here, so callers keep their pointers for use only
        // and do not free them.
        made_windows.emplace_back(*made, *root);
        (*root)->component = component;
        _ui_view_set_window(*root, *made);
        _ui_window_set_rect(*made, &rect);
        _ui_window_set_title(*made, title);
        // The view's geometry is relative to its window. For the window at 100, 100 with size 200
        // x 100 it is 0, 0, 200, 100.
        const ui_rect local{0, 0, rect.width, rect.height};
        _ui_view_set_geometry(*root, &local, 0, 0);
        _ui_view_set_hidden(*root, 0);
        _ui_window_set_hidden_many(made, 1, 0, 1);
    }
    // Handles what is already queued, for whichever window, and returns without waiting.
    static void pump()
    {
        PlatMsg msg;
        while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE))
            plat_dispatch_message_w(&msg);
    }
    XdndHeard offer(std::vector<std::pair<std::string, std::string>> types, const char* action = "XdndActionCopy")
    {
        XdndSource source(xid, XdndScript{std::move(types), {{150, 150}}, action, true});
        // The source needs this program's answers to get on, so messages are pumped while it runs.
        // A wait ends early when input arrives; the limit is therefore 1000 turns of at most 10 ms
        // each, not a fixed ten seconds.
        for (int waited = 0; waited < 10000 && !source.done(); waited += 10) {
            pump();
            (void)plat_msg_wait_for_multiple_objects_ex(0, nullptr, 10, PLAT_QS_ALLINPUT, 0);
        }
        EXPECT_TRUE(source.done());
        return source.heard();
    }

    Display* probe = nullptr;
    XServerLock lock;
    ui_window* window = nullptr;
    ui_view* view = nullptr;
    ::Window xid = None;
    std::vector<std::pair<ui_window*, ui_view*>> made_windows;
};

// A drag inside the program between two toolkit windows, the pointer moved
// by XTest while the drag view holds the grab.
struct DragBetweenWindows : DropsFromOtherPrograms {
    void SetUp() override
    {
        DropsFromOtherPrograms::SetUp();
        // The base may have skipped, and its skip does not stop this function.
        if (probe == nullptr)
            return;
        ui_window* made = nullptr;
        ui_view* root = nullptr;
        // The source's window covers x 400 to 599, clear of the refuser's, which ends at 299. The
        // tests aim at 500, 150 and 150, 150 to hit one or the other.
        shows(source, ui_rect{400, 100, 200, 100}, u"drag source", &made, &root);
        // A drag of the source is a component drag, so the refuser must take that type here to
        // become a target.
        ASSERT_EQ(_ui_attr_modify_int(refuser, kValidDropTypes, UI_DND_TEXT | UI_DND_COMPONENT), 0);
        pump();
    }
    void TearDown() override
    {
        if (probe != nullptr) {
            // Lets go of the button even if the test stopped halfway. The server would otherwise
            // keep it pressed for the next test that uses it.
            XTestFakeButtonEvent(probe, 1, False, 0);
            XSync(probe, False);
        }
        DropsFromOtherPrograms::TearDown();
    }
    void move_to(int x, int y)
    {
        // Screen -1 is the one the pointer is on, and x and y are absolute there. XSync makes sure
        // the server has processed the motion before settle() handles what it caused.
        XTestFakeMotionEvent(probe, -1, x, y, 0);
        XSync(probe, False);
        settle();
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(probe, 1, down ? True : False, 0);
        XSync(probe, False);
        settle();
    }
    // Runs the window system's messages for a while.
    static void settle()
    {
        // There is no single event that marks the end, so this gives the program 30 turns of up to
        // 10 ms. The last pump() takes what arrived during the final wait.
        for (int waited = 0; waited < 300; waited += 10) {
            pump();
            (void)plat_msg_wait_for_multiple_objects_ex(0, nullptr, 10, PLAT_QS_ALLINPUT, 0);
        }
        pump();
    }
};

} // namespace

TEST_F(DragMachine, ADragStartsOnlyOutsideTheArmedRectangleOfAValidDragSite)
{
    ASSERT_EQ(uiplat::_ui_dnd_arm(source, 50, 40, nullptr), 0);
    EXPECT_EQ(uiplat::_ui_dnd_check_start(source, 99, 79), -1) << "still inside 0, 0, 100, 80";
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    // The point is outside the rectangle, but arming remembers the component as well, and the
    // taker is not the armed one.
    EXPECT_EQ(uiplat::_ui_dnd_check_start(taker, 150, 40), -1) << "another component was armed";
    EXPECT_TRUE(taken().empty());

    // A given rectangle replaces the component's.
    const ui_rect small{40, 30, 20, 20};
    ASSERT_EQ(uiplat::_ui_dnd_arm(source, 50, 40, &small), 0);
    // The rectangle 40, 30 with size 20 x 20 ends at x 59 and y 49, so 59, 49 is the last point
    // inside and x 60 the first one out.
    EXPECT_EQ(uiplat::_ui_dnd_check_start(source, 59, 49), -1);
    EXPECT_EQ(uiplat::_ui_dnd_check_start(source, 60, 40), 0);
    EXPECT_EQ(_ui_dnd_get_source(), source);
    EXPECT_EQ(_ui_dnd_get_type(), UI_DND_COMPONENT);
    EXPECT_EQ(_ui_dnd_get_drag_component(), source);
    const std::vector<Seen> begun = taken();
    // Only the first action is compared here; starting over the source also brings a
    // DRAG_OVER_NOTHING, which another test checks.
    ASSERT_FALSE(begun.empty());
    EXPECT_EQ(begun.front(), (Seen{'s', UI_ACTION_DRAG}));
    EXPECT_EQ(uiplat::_ui_dnd_check_start(source, 300, 300), -1) << "a drag already runs";
    EXPECT_EQ(uiplat::_ui_dnd_arm(taker, 0, 0, nullptr), 0) << "arming is ignored during a drag";
    ASSERT_EQ(uiplat::_ui_dnd_action(source, UI_ACTION_DRAG_CANCELLED), 0);
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    (void)taken();

    // Without ValidDragSite nothing starts.
    ASSERT_EQ(_ui_attr_modify_int(source, kValidDragSite, 0), 0);
    // Arming succeeds for a component that is no drag site. The refusal comes only when the start
    // is checked.
    ASSERT_EQ(uiplat::_ui_dnd_arm(source, 50, 40, nullptr), 0);
    EXPECT_EQ(uiplat::_ui_dnd_check_start(source, 120, 40), -1);
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    EXPECT_TRUE(taken().empty());

    // Nor in a dialog that is not shown.
    ASSERT_EQ(_ui_attr_modify_int(source, kValidDragSite, 1), 0);
    // The drag site is valid again by now, so the unmapped dialog is the only reason left for the
    // refusal.
    ASSERT_EQ(_ui_attr_modify_int(_ui_krn_get_device(source), kMapped, 0), 0);
    ASSERT_EQ(uiplat::_ui_dnd_arm(source, 50, 40, nullptr), 0);
    EXPECT_EQ(uiplat::_ui_dnd_check_start(source, 120, 40), -1);
    EXPECT_TRUE(taken().empty());
}

TEST_F(DragMachine, ADropOnATargetThatTakesTheTypeReachesItAndEndsTheDrag)
{
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG}, {'s', UI_ACTION_DRAG_OVER_NOTHING}}))
        << "the drag starts over the source, which does not take its own type";
    EXPECT_STREQ(uiplat::_ui_dnd_cursor_name(), "UI illegal cursor image") << "over the source, which takes nothing";

    // The caller always sends DRAG_OVER. The machine turns the first one over a new target into
    // DRAG_ENTER and passes the next one on as it is.
    ASSERT_EQ(uiplat::_ui_dnd_action(taker, UI_ACTION_DRAG_OVER), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'t', UI_ACTION_DRAG_ENTER}}));
    EXPECT_EQ(_ui_dnd_get_target(), taker);
    EXPECT_STREQ(uiplat::_ui_dnd_cursor_name(), "UI drag move cursor image") << "the source's DragCursor";
    ASSERT_EQ(uiplat::_ui_dnd_action(taker, UI_ACTION_DRAG_OVER), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'t', UI_ACTION_DRAG_OVER}}));

    // One drop gives three actions in a fixed order: the target is left, then gets the drop, and
    // the source hears last that the drag is finished. Source and target are both cleared by then.
    ASSERT_EQ(uiplat::_ui_dnd_action(taker, UI_ACTION_DROP), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'t', UI_ACTION_DRAG_LEAVE}, {'t', UI_ACTION_DROP}, {'s', UI_ACTION_DRAG_FINISHED}}));
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_dnd_get_target(), DB_HANDLE_ERROR);
    EXPECT_STREQ(uiplat::_ui_dnd_cursor_name(), "UI arrow cursor image");
}

TEST_F(DragMachine, OverAComponentWithoutTheTypeTheSourceHearsOfNothing)
{
    ASSERT_EQ(start(), 0);
    (void)taken();
    ASSERT_EQ(uiplat::_ui_dnd_action(refuser, UI_ACTION_DRAG_OVER), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG_OVER_NOTHING}}));
    EXPECT_STREQ(uiplat::_ui_dnd_cursor_name(), "UI illegal cursor image");
    // DB_HANDLE_ERROR as the component means that nothing is under the pointer. The source hears
    // the same action as over a component that refuses the type.
    ASSERT_EQ(uiplat::_ui_dnd_action(DB_HANDLE_ERROR, UI_ACTION_DRAG_OVER), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG_OVER_NOTHING}})) << "over nothing at all";

    ASSERT_EQ(uiplat::_ui_dnd_action(refuser, UI_ACTION_DROP), 0);
    // There is no DRAG_LEAVE, because the refuser was never entered; the drag finishes all the
    // same.
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DROP_OVER_NOTHING}, {'s', UI_ACTION_DRAG_FINISHED}}));
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
}

TEST_F(DragMachine, EscAndABlockedDialogCancelTheDrag)
{
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(uiplat::_ui_dnd_action(taker, UI_ACTION_DRAG_OVER), 0);
    (void)taken();
    // UI_ACTION_EXIT is what Esc amounts to here. The target that had been entered is left first,
    // and the source gets both the cancellation and the finish.
    ASSERT_EQ(uiplat::_ui_dnd_action(source, UI_ACTION_EXIT), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'t', UI_ACTION_DRAG_LEAVE}, {'s', UI_ACTION_DRAG_CANCELLED},
                                          {'s', UI_ACTION_DRAG_FINISHED}}));
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    EXPECT_EQ(uiplat::_ui_dnd_action(source, UI_ACTION_EXIT), -1) << "no drag to cancel";

    // The source's dialog changes its input state: while it takes input
    // the drag goes on, once blocked it is cancelled.
    const db_handle dialog = _ui_krn_get_device(source);
    ASSERT_EQ(start(), 0);
    (void)taken();
    (void)_ui_krn_process_action(dialog, kInputStateChanged);
    EXPECT_EQ(_ui_dnd_get_source(), source);
    // The same action left the drag alone a moment ago, so it is the value 2 in this attribute
    // that makes the next one cancel. No target had been entered, hence no DRAG_LEAVE in the
    // record.
    ASSERT_EQ(_ui_attr_modify_int(dialog, kUserInput, 2), 0);
    (void)_ui_krn_process_action(dialog, kInputStateChanged);
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG_CANCELLED}, {'s', UI_ACTION_DRAG_FINISHED}}));
    // The callback went with the drag.
    (void)_ui_krn_process_action(dialog, kInputStateChanged);
    EXPECT_TRUE(taken().empty());
}

TEST_F(DragMachine, ADragCallbackMayChangeTheDataThatTargetsAreAskedAbout)
{
    // The source offers text from its Drag callback: now the text taker is
    // the one that takes it.
    ASSERT_EQ(_ui_krn_add_action(
                  source, UI_ACTION_DRAG,
                  [](intptr_t, intptr_t) { return _ui_dnd_set_data(UI_DND_TEXT, u"dragged words"); }, 0, 0),
              0);
    ASSERT_EQ(start(), 0);
    // Read before taken() runs the queue, so the Drag callback must have run within the start
    // itself and replaced the component data by then.
    EXPECT_EQ(_ui_dnd_get_type(), UI_DND_TEXT);
    (void)taken();
    // The roles are swapped for text: type 8 no longer fits the data, and the refuser's type 1
    // does.
    ASSERT_EQ(uiplat::_ui_dnd_action(taker, UI_ACTION_DRAG_OVER), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG_OVER_NOTHING}}));
    ASSERT_EQ(uiplat::_ui_dnd_action(refuser, UI_ACTION_DRAG_OVER), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'r', UI_ACTION_DRAG_ENTER}}));
    ASSERT_EQ(uiplat::_ui_dnd_action(refuser, UI_ACTION_DROP), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'r', UI_ACTION_DRAG_LEAVE}, {'r', UI_ACTION_DROP}, {'s', UI_ACTION_DRAG_FINISHED}}));
}

TEST_F(DragMachine, AnAreaPressedAndLeftStartsItsDragAndAReleaseDisarmsIt)
{
    // The DrawingArea's own input: a press arms with the system's drag
    // rectangle around the point, moves inside it start nothing (the area
    // still hears them), leaving it starts the drag.
    ASSERT_EQ(_ui_attr_modify_int(source, kTracking, 1), 0); // moves reach the area
    ASSERT_EQ(_ui_krn_add_action(source, UI_ACTION_MOVE, note_action, UI_ACTION_MOVE, 's'), 0);
    drawarea::translate_input(source, UI_ACTION_L_BUTTON_ARM, 1000, 0, 50, 40);
    // Two pixels away from the press is still inside the drag rectangle, so the area gets an
    // ordinary move. The 20 pixels of the move to x 70 below are outside and start the drag.
    drawarea::translate_input(source, UI_ACTION_MOVE, 1010, 0, 52, 42);
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_MOVE}}));
    drawarea::translate_input(source, UI_ACTION_MOVE, 1020, 0, 70, 40);
    EXPECT_EQ(_ui_dnd_get_source(), source);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG}, {'s', UI_ACTION_DRAG_OVER_NOTHING}}))
        << "the move that started the drag is not the area's";
    ASSERT_EQ(uiplat::_ui_dnd_action(source, UI_ACTION_EXIT), 0);
    (void)taken();

    // A release disarms: a later move outside starts nothing.
    drawarea::translate_input(source, UI_ACTION_L_BUTTON_ARM, 2000, 0, 50, 40);
    // The release is at the point of the press, so only the disarming can explain why the move to
    // x 70, which started a drag above, now does nothing.
    drawarea::translate_input(source, UI_ACTION_L_BUTTON_DISARM, 2010, 0, 50, 40);
    drawarea::translate_input(source, UI_ACTION_MOVE, 2020, 0, 70, 40);
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
}

TEST_F(DragViewMachine, TheDragViewHoldsThePointerUntilEscEndsTheDrag)
{
    ASSERT_EQ(start(), 0);
    ui_view* view = drag_view();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    // The view holds the pointer and its window holds the keys, so input reaches the drag wherever
    // the pointer is. Both grabs have to be gone once the drag ends.
    EXPECT_EQ(_ui_view_get_grab(), view);
    EXPECT_EQ(_ui_window_get_key_grab(), view->window);
    EXPECT_EQ(uiplat::_ui_drag_view_ops(UI_SYSDEP_ROW_NATIVE)->show(1), -1) << "one drag view at a time";
    (void)taken();

    // Another key only becomes the modifiers; Esc cancels.
    deliver(UI_EVENT_KEY_DOWN, 0x00020000 | (42 << 16));
    EXPECT_EQ(_ui_dnd_get_source(), source);
    EXPECT_EQ(uiplat::_ui_dnd_get_modifiers(), 0x00020000 | (42 << 16));
    // The key code sits from bit 16 upwards, and 1 there is Esc. The same event with 42 there left
    // the drag running.
    deliver(UI_EVENT_KEY_DOWN, 1 << 16);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG_CANCELLED}, {'s', UI_ACTION_DRAG_FINISHED}}));
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    EXPECT_EQ(drag_view(), nullptr);
    EXPECT_EQ(_ui_view_get_grab(), nullptr);
    EXPECT_EQ(_ui_window_get_key_grab(), nullptr);
}

TEST_F(DragViewMachine, AReleaseOverNoComponentDropsOnNothing)
{
    ASSERT_EQ(start(), 0);
    (void)taken();
    // The view turns a drag event into DRAG_OVER for whatever is under the pointer, and a release
    // into the drop. With no component there, the source gets the "over nothing" form of each.
    deliver(UI_EVENT_LEFT_DRAG);
    deliver(UI_EVENT_LEFT_RELEASE);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG_OVER_NOTHING},
                                          {'s', UI_ACTION_DROP_OVER_NOTHING},
                                          {'s', UI_ACTION_DRAG_FINISHED}}))
        << "no toolkit window under the pointer";
    EXPECT_EQ(drag_view(), nullptr);

    // A lost grab cancels.
    ASSERT_EQ(start(), 0);
    (void)taken();
    deliver(UI_EVENT_CANCEL);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG_CANCELLED}, {'s', UI_ACTION_DRAG_FINISHED}}));
    EXPECT_EQ(drag_view(), nullptr);
}

TEST_F(DropsFromOtherPrograms, OfferedTextReachesTheComponentUnderThePointer)
{
    EXPECT_EQ(uiplat::_ui_dnd_component_from_native(window->native, ui_point{150, 150}), refuser);
    // Without a window the point alone finds the component. Points are in screen coordinates: x 90
    // on the next line is left of the window, which begins at 100.
    EXPECT_EQ(uiplat::_ui_dnd_component_from_native(nullptr, ui_point{150, 150}), refuser);
    EXPECT_EQ(uiplat::_ui_dnd_component_from_native(window->native, ui_point{90, 150}), DB_HANDLE_ERROR);
    // The narrow text is offered first, yet the UTF8_STRING one is stored, so the order of the
    // offer does not decide which format is taken.
    const XdndHeard heard = offer({{"text/plain", "narrow"}, {"UTF8_STRING", "dropped\nwords"}}, "XdndActionMove");
    EXPECT_EQ(heard.finished, "accepted XdndActionCopy") << "a move is answered as a copy";
    ASSERT_FALSE(heard.statuses.empty());
    EXPECT_EQ(heard.statuses.front(), "accept XdndActionCopy");
    // A drag from another program has no source here, so DRAG_FINISHED reaches nobody and the drop
    // is the last action.
    EXPECT_EQ(taken(), (std::vector<Seen>{{'r', UI_ACTION_DRAG_ENTER}, {'r', UI_ACTION_DRAG_LEAVE},
                                          {'r', UI_ACTION_DROP}}));
    ASSERT_EQ(_ui_dnd_get_type(), UI_DND_TEXT);
    char16_t* text = nullptr;
    ASSERT_EQ(uiplat::_ui_dnd_get_data(&text), 0);
    EXPECT_EQ(std::u16string(text), u"dropped\nwords");
    freemem(text);
    ui_point pointer{};
    ASSERT_EQ(uiplat::_ui_dnd_get_pointer_pos(&pointer), 0);
    EXPECT_EQ(pointer.x, 150);
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR) << "no drag source in the program";

    // Files are refused by the text taker: nothing reaches it.
    const XdndHeard files = offer({{"text/uri-list", "file:///tmp/x\r\n"}});
    EXPECT_EQ(files.finished, "refused");
    EXPECT_TRUE(taken().empty());
}

TEST_F(DropsFromOtherPrograms, DroppedFilesReachOnlyAComponentTakingFiles)
{
    // Registering for file drops takes the place of the general drop target that SetUp registered:
    // its window property is gone afterwards.
    ASSERT_EQ(uiplat::_ui_dnd_register_file_drops(window->native), 0);
    EXPECT_EQ(plat_get_prop_w(window->native, u"OleDropTargetInterface"), 0) << "the drop target was revoked";
    (void)offer({{"text/uri-list", "file:///tmp/dropped%20file\r\n"}});
    // The foreign source may be done before the window has handled its own message about the
    // files, so the queue is emptied once more.
    pump();
    EXPECT_TRUE(taken().empty()) << "the text taker takes no files: the drop only finishes";
    EXPECT_EQ(_ui_dnd_get_type(), 0);

    ASSERT_EQ(_ui_attr_modify_int(refuser, kValidDropTypes, UI_DND_TEXT | UI_DND_FILES), 0);
    (void)offer({{"text/uri-list", "file:///tmp/dropped%20file\r\nfile:///tmp/second\r\n"}});
    pump();
    // On this path the component gets the drop alone, with no DRAG_ENTER or DRAG_LEAVE around it.
    EXPECT_EQ(taken(), (std::vector<Seen>{{'r', UI_ACTION_DROP}}));
    ui_dnd_file_list list{};
    ASSERT_EQ(uiplat::_ui_dnd_get_data(&list), 0);
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.names[0], "/tmp/dropped file");
    EXPECT_STREQ(list.names[1], "/tmp/second");
    for (int32_t i = 0; i < list.count; ++i)
        freemem(list.names[i]);
    freemem(list.names);
}

TEST_F(DragBetweenWindows, ThePointerCarriesTheDragToTheOtherWindowAndDropsThere)
{
    // Pointer and button are placed over the source before the drag starts, because the drop below
    // comes from releasing that button. start() calls the machine directly in the source's own
    // coordinates; the real pointer drives the drag from the next move on.
    move_to(500, 150);
    button(true);
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG}, {'s', UI_ACTION_DRAG_OVER_NOTHING}}));
    ASSERT_NE(uiplat::dnd_state().drag_view, nullptr);

    move_to(520, 160);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'s', UI_ACTION_DRAG_OVER_NOTHING}})) << "over the source itself";
    EXPECT_STREQ(uiplat::_ui_dnd_cursor_name(), "UI illegal cursor image");

    move_to(150, 150);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'r', UI_ACTION_DRAG_ENTER}}));
    EXPECT_EQ(_ui_dnd_get_target(), refuser);
    EXPECT_STREQ(uiplat::_ui_dnd_cursor_name(), "UI drag move cursor image");

    // No action is sent by hand here: letting the button go reaches the drag view, which drops on
    // the target under the pointer.
    button(false);
    EXPECT_EQ(taken(), (std::vector<Seen>{{'r', UI_ACTION_DRAG_LEAVE}, {'r', UI_ACTION_DROP},
                                          {'s', UI_ACTION_DRAG_FINISHED}}));
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    EXPECT_EQ(uiplat::dnd_state().drag_view, nullptr);
    EXPECT_EQ(_ui_view_get_grab(), nullptr);
}

// ---- Drop feedback ------------------------------------------------------------------------------------

namespace {

// Operation numbers that feedback_operation picks out. The site and the screen position are
// questions, answered through pointers in the argument slots; show, update and remove are orders,
// which it records.
constexpr int32_t kFeedbackSite = 2387;
constexpr int32_t kFeedbackShow = 2388;
constexpr int32_t kFeedbackUpdate = 2389;
constexpr int32_t kFeedbackRemove = 2390;
constexpr int32_t kScreenPosition = 2005;

// One feedback operation a component ran: the site's letter, the operation
// and the pointer it was given (0, 0 for removal).
struct Feedback {
    char site;
    int32_t operation;
    int32_t x;
    int32_t y;
    bool operator==(const Feedback&) const = default;
};

// Prints an entry as t:2388@10,15, again in the type's own namespace so that GoogleTest finds it.
void PrintTo(const Feedback& feedback, std::ostream* out)
{
    *out << feedback.site << ':' << feedback.operation << '@' << feedback.x << ',' << feedback.y;
}

// The areas answer the feedback operations: each names the site that
// shows its feedback (none unless set) and stands at a screen position of
// the test's.
struct FeedbackAreas {
    struct Area {
        db_handle component;
        char letter;
        db_handle site;
        ui_point screen;
    };
    std::vector<Area> areas;
    std::vector<Feedback> heard;
    // The function that feedback_operation replaces. Null means that the exchange has not taken
    // place, which is what TearDown goes by.
    KrnOperationFn* original = nullptr;

    // Null for a component that is not one of the test's areas; feedback_operation then leaves the
    // call to the original function.
    Area* find(db_handle component)
    {
        for (Area& area : areas) {
            if (area.component == component)
                return &area;
        }
        return nullptr;
    }
};

FeedbackAreas& feedback_areas()
{
    static FeedbackAreas record;
    return record;
}

// Stands in for do_operation in the method table fetched through the taker. The refuser and the
// fourth area are answered from here too, so the table is shared, and whatever is not a listed
// area or a feedback question must go on to the original.
int feedback_operation(db_handle component, int32_t operation, void* arguments)
{
    FeedbackAreas& record = feedback_areas();
    FeedbackAreas::Area* area = record.find(component);
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    if (area == nullptr)
        return record.original(component, operation, arguments);
    switch (operation) {
    case kFeedbackSite:
        *reinterpret_cast<db_handle*>(static_cast<intptr_t>(slots[0])) = area->site;
        return 0;
    // The slots hold integers. For this question they are the addresses of two results, whereas
    // for show and update below they are the coordinates themselves.
    case kScreenPosition:
        *reinterpret_cast<int32_t*>(static_cast<intptr_t>(slots[0])) = area->screen.x;
        *reinterpret_cast<int32_t*>(static_cast<intptr_t>(slots[1])) = area->screen.y;
        return 0;
    case kFeedbackShow:
    case kFeedbackUpdate:
        record.heard.push_back(
            Feedback{area->letter, operation, static_cast<int32_t>(slots[0]), static_cast<int32_t>(slots[1])});
        return 0;
    case kFeedbackRemove:
        record.heard.push_back(Feedback{area->letter, operation, 0, 0});
        return 0;
    default:
        return record.original(component, operation, arguments);
    }
}

// The taker and the refuser (which takes component drags here) show their
// own feedback, a fourth area's is shown by the taker; the source names no
// site.
struct DropFeedback : DragMachine {
    db_handle other = DB_HANDLE_ERROR;

    void SetUp() override
    {
        DragMachine::SetUp();
        other = area("(.ValidDropTypes 8)", "", "O");
        show(other, 100, 80, "O");
        // The source's drag is a component drag, so the refuser has to accept that type before its
        // own site can come into play.
        ASSERT_EQ(_ui_attr_modify_int(refuser, kValidDropTypes, UI_DND_COMPONENT), 0);
        FeedbackAreas& record = feedback_areas();
        // The record is static, so areas, entries and the saved function of an earlier test are
        // dropped before it is filled again.
        record = FeedbackAreas{};
        record.areas = {
            {source, 's', DB_HANDLE_ERROR, ui_point{0, 0}},
            {taker, 't', taker, ui_point{300, 200}},
            {refuser, 'r', refuser, ui_point{500, 400}},
            {other, 'o', taker, ui_point{700, 600}},
        };
        ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(taker);
        ASSERT_NE(methods, nullptr);
        // Saved before it is overwritten; the other way round, feedback_operation would end up
        // calling itself.
        record.original = methods->do_operation;
        methods->do_operation = feedback_operation;
    }
    void TearDown() override
    {
        // The original goes back while the taker still exists, since the table is reached through
        // it, and before the base fixture takes the areas down.
        if (feedback_areas().original != nullptr)
            _ui_krn_get_inst_methods(taker)->do_operation = feedback_areas().original;
        DragMachine::TearDown();
    }
    // A move of the drag to the screen point over the component.
    static void over(db_handle component, int32_t x, int32_t y)
    {
        // The action carries no position, so the pointer is stored first; the feedback coordinates
        // are worked out from it.
        uiplat::_ui_dnd_set_pointer_pos(ui_point{x, y});
        ASSERT_EQ(uiplat::_ui_dnd_action(component, UI_ACTION_DRAG_OVER), 0);
    }
    static std::vector<Feedback> heard()
    {
        std::vector<Feedback> out;
        out.swap(feedback_areas().heard);
        return out;
    }
};

} // namespace

TEST_F(DropFeedback, TheSiteShowsUpdatesAndRemovesItsFeedbackAtThePointerInItsOwnPlace)
{
    ASSERT_EQ(start(), 0);
    EXPECT_TRUE(heard().empty()) << "the source names no site";

    // Into the taker: its site shows (and is updated once more as the
    // taker is entered), then follows the pointer.
    over(taker, 310, 215);
    // The site gets the pointer relative to its own screen position: 310 - 300 is 10 and 215 - 200
    // is 15. Entering a target gives two operations, the show and one update.
    EXPECT_EQ(heard(), (std::vector<Feedback>{{'t', kFeedbackShow, 10, 15}, {'t', kFeedbackUpdate, 10, 15}}));
    over(taker, 320, 230);
    EXPECT_EQ(heard(), (std::vector<Feedback>{{'t', kFeedbackUpdate, 20, 30}}));

    // Another target whose feedback the same site shows: only an update,
    // still relative to the site.
    over(other, 705, 610);
    // The fourth area stands at 700, 600, but the taker shows its feedback, so the taker's
    // position counts: 705 - 300 is 405 and 610 - 200 is 410. Measured from the area itself it
    // would be 5, 10. Entering the new target again brings a second operation.
    EXPECT_EQ(heard(), (std::vector<Feedback>{{'t', kFeedbackUpdate, 405, 410}, {'t', kFeedbackUpdate, 405, 410}}));

    // A target with a site of its own: the old one is removed first.
    over(refuser, 505, 406);
    // The old site has to be cleared before the new one shows, so that two sites never show
    // feedback together. The refuser's place is 500, 400, which leaves 5, 6.
    EXPECT_EQ(heard(), (std::vector<Feedback>{{'t', kFeedbackRemove, 0, 0}, {'r', kFeedbackShow, 5, 6},
                                              {'r', kFeedbackUpdate, 5, 6}}));

    // Back over the source, which names none: removed, nothing shown.
    over(source, 20, 20);
    EXPECT_EQ(heard(), (std::vector<Feedback>{{'r', kFeedbackRemove, 0, 0}}));
    over(source, 21, 20);
    // With no site shown any more, a further move over the source must not remove anything a
    // second time.
    EXPECT_TRUE(heard().empty());

    // A drop removes the feedback of the site under it, once.
    over(refuser, 510, 410);
    EXPECT_EQ(heard(), (std::vector<Feedback>{{'r', kFeedbackShow, 10, 10}, {'r', kFeedbackUpdate, 10, 10}}));
    ASSERT_EQ(uiplat::_ui_dnd_action(refuser, UI_ACTION_DROP), 0);
    EXPECT_EQ(heard(), (std::vector<Feedback>{{'r', kFeedbackRemove, 0, 0}}));
    EXPECT_EQ(_ui_dnd_get_source(), DB_HANDLE_ERROR);
    (void)taken();

    // So does cancelling.
    ASSERT_EQ(start(), 0);
    over(taker, 301, 201);
    EXPECT_EQ(heard(), (std::vector<Feedback>{{'t', kFeedbackShow, 1, 1}, {'t', kFeedbackUpdate, 1, 1}}));
    ASSERT_EQ(uiplat::_ui_dnd_action(source, UI_ACTION_EXIT), 0);
    // Esc is sent to the source, but the removal goes to the site that was showing the feedback.
    EXPECT_EQ(heard(), (std::vector<Feedback>{{'t', kFeedbackRemove, 0, 0}}));
}
