// Windows without a display: the creation and destruction message order,
// the tree, placement messages, properties, stale handles and classes.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_thread.h"
#include "tests/support/plat_message_pump.h"
#include "tests/support/saved_env.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One delivery to recording_window_proc. The tests compare only who got which message and in what
// order, so wparam and lparam are not kept.
struct WindowSeen {
    PlatHwnd hwnd;
    uint32_t message;
};
// Shared by all tests here and by the CBT hooks below. SetUp empties it, and a test empties it
// again just before the action whose messages it wants to see alone.
std::vector<WindowSeen> s_window_seen;

// Records before handing on to the default procedure, so a message sent during the default
// handling lands after the one that caused it. Recording after the call would turn that order
// round.
PlatLresult recording_window_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    s_window_seen.push_back({hwnd, message});
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

// Compares handle values only, so it works for a window that is already destroyed. The result is a
// copy in delivery order and does not follow later messages.
std::vector<uint32_t> messages_of(PlatHwnd hwnd)
{
    std::vector<uint32_t> out;
    for (const WindowSeen& s : s_window_seen)
        if (s.hwnd == hwnd)
            out.push_back(s.message);
    return out;
}

// Whether want appears in order within got.
bool in_order(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want)
{
    // Index of the next message still wanted; others may come between. With got {1, 5, 2}, want
    // {1, 2} takes at from 0 to 1 and then 2, a match, while want {2, 1} stops at 1 and fails.
    // Each delivery advances it by one at most, so a message wanted twice must arrive twice.
    size_t at = 0;
    for (uint32_t m : got)
        if (at < want.size() && m == want[at])
            ++at;
    return at == want.size();
}

// m_display is built with the fixture object, before SetUp unsets DISPLAY, and is destroyed after
// TearDown. Saving the variable inside SetUp after the unsetenv would save nothing.
class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        s_window_seen.clear();
        PlatWndClassW wc{};
        wc.wnd_proc = recording_window_proc;
        // Room for two pointer-sized values, at offsets 0 and 8. PropertiesWordsAndTree writes at
        // 8 and expects offset 9 to fail, so a change here must be matched there.
        wc.wnd_extra = 16;
        wc.class_name = u"WindowTest";
        ASSERT_NE(plat_register_class_w(&wc), 0);
    }
    // ClassesRefuseDuplicatesAndUnknownNames has already unregistered the class itself when this
    // runs, so the release has to cope with a name that is gone.
    void TearDown() override { release_test_window_class(u"WindowTest"); }
    // The tests run headless; the tests after them in the process find the
    // display again.
    SavedEnv m_display{"DISPLAY"};
    // The fixed place and size, 200 by 100 at 10,20, and the text "title" are relied on by later
    // checks: restored sizes, mapped points, the width the CBT hook looks for, the copied window
    // text. For a child, 10,20 counts from the parent's client area.
    PlatHwnd make(uint32_t style, PlatHwnd parent = nullptr, uint32_t ex_style = 0)
    {
        return plat_create_window_ex_w(ex_style, u"WindowTest", u"title", style, 10, 20, 200, 100, parent, 0,
                                       nullptr, nullptr);
    }
};

TEST_F(Windows, CreationAndDestructionFollowTheWindowsOrder)
{
    PlatHwnd top = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_NE(top, nullptr);
    // in_order allows other messages between these, so the list pins their relative order and not
    // the complete traffic.
    EXPECT_TRUE(in_order(messages_of(top), {PLAT_WM_NCCREATE, PLAT_WM_NCCALCSIZE, PLAT_WM_CREATE, PLAT_WM_SIZE,
                                            PLAT_WM_MOVE, PLAT_WM_SHOWWINDOW, PLAT_WM_WINDOWPOSCHANGING,
                                            PLAT_WM_ACTIVATE, PLAT_WM_WINDOWPOSCHANGED}));
    PlatHwnd child = make(PLAT_WS_CHILD | PLAT_WS_VISIBLE, top);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(in_order(messages_of(top), {PLAT_WM_PARENTNOTIFY}));
    s_window_seen.clear();
    ASSERT_EQ(plat_destroy_window(top), 1);
    // order and who are filled side by side: the same index in both is one delivery. All other
    // messages of the destruction are dropped first, which leaves two for each of the two windows.
    std::vector<uint32_t> order;
    std::vector<PlatHwnd> who;
    for (const WindowSeen& s : s_window_seen)
        if (s.message == PLAT_WM_DESTROY || s.message == PLAT_WM_NCDESTROY) {
            order.push_back(s.message);
            who.push_back(s.hwnd);
        }
    // An ASSERT, since the checks below index up to 3 and would read past the end of a shorter
    // list.
    ASSERT_EQ(order.size(), 4u);
    // WM_DESTROY parent first, WM_NCDESTROY children first.
    EXPECT_EQ(order[0], PLAT_WM_DESTROY);
    EXPECT_EQ(who[0], top);
    EXPECT_EQ(order[1], PLAT_WM_DESTROY);
    EXPECT_EQ(who[1], child);
    EXPECT_EQ(order[2], PLAT_WM_NCDESTROY);
    EXPECT_EQ(who[2], child);
    EXPECT_EQ(order[3], PLAT_WM_NCDESTROY);
    EXPECT_EQ(who[3], top);
    EXPECT_EQ(plat_is_window(top), 0);
    EXPECT_EQ(plat_is_window(child), 0);
    // A second destroy of the same handle must fail with an error rather than reach the freed
    // window.
    EXPECT_EQ(plat_destroy_window(top), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_WINDOW_HANDLE);
}

// Creation can be refused at two points, with a different answer at each: 0 to WM_NCCREATE, -1 to
// WM_CREATE. Both must end with a null result and a dead handle.
TEST_F(Windows, RefusedCreationAnswersNullAndLeavesNoWindow)
{
    struct Case {
        uint32_t message;
        PlatLresult answer;
    };
    for (const Case c : {Case{PLAT_WM_NCCREATE, 0}, Case{PLAT_WM_CREATE, -1}}) {
        // Static because the window procedure is a plain function pointer. Only a lambda without
        // captures converts to one, and such a lambda can still name a static local. The
        // assignment below sets it anew each round; an initialiser here would run only in the
        // first.
        static Case current;
        current = c;
        PlatWndClassW wc{};
        wc.wnd_proc = [](PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam) -> PlatLresult {
            s_window_seen.push_back({hwnd, message});
            if (message == current.message)
                return current.answer;
            return plat_def_window_proc_w(hwnd, message, wparam, lparam);
        };
        // Each round needs its own name, as registering the same name twice is refused.
        wc.class_name = c.message == PLAT_WM_CREATE ? u"RefuseCreate" : u"RefuseNcCreate";
        ASSERT_NE(plat_register_class_w(&wc), 0);
        s_window_seen.clear();
        EXPECT_EQ(plat_create_window_ex_w(0, wc.class_name, nullptr, PLAT_WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr,
                                          nullptr),
                  nullptr);
        // The creation returned null, so the only way to learn the window's handle is from the
        // first message it got. front() and back() need a list that is not empty.
        ASSERT_FALSE(s_window_seen.empty());
        EXPECT_EQ(plat_is_window(s_window_seen.front().hwnd), 0);
        // Both refusals end in WM_NCDESTROY, even the one at WM_NCCREATE, so a procedure that
        // frees its data there gets the chance in either case.
        EXPECT_EQ(s_window_seen.back().message, PLAT_WM_NCDESTROY);
    }
}

// What the CBT hooks of the thread saw: "<name>:<code>:<state>", the state
// "fresh" for a window that had no message yet, "live" for one that had no
// WM_DESTROY yet.
struct HookSeen {
    std::vector<std::string> calls;
    PlatHhook newer = nullptr;
    // What older_hook answers to a creation, and below to a destruction. 0 lets the window through
    // and anything else refuses. The test must set these back to 0 before its next step that
    // should succeed.
    PlatLresult refuse_create = 0;
    PlatLresult refuse_destroy = 0;
};
// Global because a hook procedure gets no pointer to data of its own. The test assigns a new
// HookSeen at its start to drop what an earlier run left.
HookSeen s_hooks;

// Writes one entry and then calls the next hook, so with both hooks set the newer one's entry
// stands before the older one's. A creation by make gives "newer:3:fresh:create" and then
// "older:3:fresh:create".
PlatLresult seen_by(const char* name, int32_t code, PlatWparam wparam, PlatLparam lparam)
{
    const auto hwnd = reinterpret_cast<PlatHwnd>(wparam);
    // The state is worked out from s_window_seen, so that list must not be cleared while a window
    // is alive whose destruction is checked: the window would then read "fresh" instead of "live".
    const std::vector<uint32_t> had = messages_of(hwnd);
    const bool destroyed = std::find(had.begin(), had.end(), PLAT_WM_DESTROY) != had.end();
    std::string call = std::string(name) + ":" + std::to_string(code) + ":" +
                       (had.empty() ? "fresh" : destroyed ? "destroyed" : "live");
    // Only for this code is lparam a PlatCbtCreateWnd, so it must not be read for the others. The
    // class name and the width of 200 show that the hook is given the arguments make passed.
    if (code == PLAT_HCBT_CREATEWND) {
        const PlatCreateStructW* create = reinterpret_cast<PlatCbtCreateWnd*>(lparam)->create;
        call += std::u16string(create->class_name) == u"WindowTest" && create->cx == 200 ? ":create" : ":other";
    }
    s_hooks.calls.push_back(call);
    // Returns what the next hook answers. That is how a refusal by older_hook gets back through
    // newer_hook, which is called first.
    return plat_call_next_hook_ex(nullptr, code, wparam, lparam);
}

// Runs the rest of the chain first, then answers creations and destructions from s_hooks whatever
// the chain said. Other codes pass the chain's answer on.
PlatLresult older_hook(int32_t code, PlatWparam wparam, PlatLparam lparam)
{
    const PlatLresult next = seen_by("older", code, wparam, lparam);
    if (code == PLAT_HCBT_CREATEWND)
        return s_hooks.refuse_create;
    return code == PLAT_HCBT_DESTROYWND ? s_hooks.refuse_destroy : next;
}

PlatLresult newer_hook(int32_t code, PlatWparam wparam, PlatLparam lparam)
{
    return seen_by("newer", code, wparam, lparam);
}

TEST_F(Windows, TheCbtHookSeesEachWindowMadeAndDestroyedBeforeItsMessages)
{
    s_hooks = HookSeen{};
    PlatHhook older = plat_set_windows_hook_ex_w(PLAT_WH_CBT, older_hook, nullptr, plat_current_thread_id());
    // Thread 0 ties the hook to no single thread, and it is called for this one as well. It is set
    // last of those that run here, so it is called first.
    PlatHhook newer = plat_set_windows_hook_ex_w(PLAT_WH_CBT, newer_hook, nullptr, 0);
    // A hook of another thread is not run on this one.
    PlatHhook elsewhere = plat_set_windows_hook_ex_w(PLAT_WH_CBT, newer_hook, nullptr, plat_current_thread_id() + 1);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    ASSERT_NE(elsewhere, nullptr);

    PlatHwnd top = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    ASSERT_NE(top, nullptr);
    PlatHwnd child = make(PLAT_WS_CHILD, top);
    ASSERT_NE(child, nullptr);
    PlatHwnd owned = make(PLAT_WS_POPUP, top);
    ASSERT_NE(owned, nullptr);
    // Newest first, each before the window's first message.
    EXPECT_EQ(s_hooks.calls, (std::vector<std::string>{"newer:3:fresh:create", "older:3:fresh:create",
                                                       "newer:3:fresh:create", "older:3:fresh:create",
                                                       "newer:3:fresh:create", "older:3:fresh:create"}));

    // The top-level's destruction, and its owned window's, each before the
    // window's WM_DESTROY; the child goes with its parent.
    s_hooks.calls.clear();
    ASSERT_EQ(plat_destroy_window(top), 1);
    EXPECT_EQ(s_hooks.calls,
              (std::vector<std::string>{"newer:4:live", "older:4:live", "newer:4:live", "older:4:live"}));
    EXPECT_EQ(plat_is_window(child), 0);
    EXPECT_EQ(plat_is_window(owned), 0);

    // An answer other than 0 refuses: the window is never made, and is not
    // destroyed.
    s_hooks.calls.clear();
    // Emptied so that the empty list two steps on can only mean that the refused window itself got
    // no message.
    s_window_seen.clear();
    s_hooks.refuse_create = 1;
    EXPECT_EQ(make(PLAT_WS_POPUP), nullptr);
    EXPECT_TRUE(s_window_seen.empty()) << "no message reaches a refused window";
    // Has to be back at 0 before the next make, or kept would be refused as well.
    s_hooks.refuse_create = 0;
    PlatHwnd kept = make(PLAT_WS_POPUP);
    ASSERT_NE(kept, nullptr);
    s_hooks.refuse_destroy = 1;
    EXPECT_EQ(plat_destroy_window(kept), 0);
    // After the refused destroy the handle must still be good, since kept is destroyed for real
    // further down.
    EXPECT_EQ(plat_is_window(kept), 1);
    s_hooks.refuse_destroy = 0;

    // Unhooked, a hook is called no more; a second unhook fails.
    EXPECT_EQ(plat_unhook_windows_hook_ex(newer), 1);
    EXPECT_EQ(plat_unhook_windows_hook_ex(newer), 0);
    EXPECT_EQ(plat_get_last_error(), 1404u);
    s_hooks.calls.clear();
    ASSERT_EQ(plat_destroy_window(kept), 1);
    // One entry only: newer is unhooked, and elsewhere, though still set, belongs to another
    // thread.
    EXPECT_EQ(s_hooks.calls, (std::vector<std::string>{"older:4:live"}));
    // TearDown releases only the window class, so each hook has to be taken off here; one left
    // behind would go on recording in later tests.
    EXPECT_EQ(plat_unhook_windows_hook_ex(older), 1);
    EXPECT_EQ(plat_unhook_windows_hook_ex(elsewhere), 1);
    s_hooks.calls.clear();
    PlatHwnd unhooked = make(PLAT_WS_POPUP);
    EXPECT_TRUE(s_hooks.calls.empty());
    ASSERT_EQ(plat_destroy_window(unhooked), 1);
    // A hook without a procedure is refused at once, with null for the handle.
    EXPECT_EQ(plat_set_windows_hook_ex_w(PLAT_WH_CBT, nullptr, nullptr, 0), nullptr);
}

// Were the second window given the first one's handle value, code still holding the old handle
// would silently reach the wrong window. The values must therefore differ, and both a query and a
// post with the old one must fail.
TEST_F(Windows, StaleHandleStaysInvalidAfterItsSlotIsReused)
{
    PlatHwnd first = make(PLAT_WS_POPUP);
    ASSERT_TRUE(plat_destroy_window(first));
    PlatHwnd second = make(PLAT_WS_POPUP);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(plat_is_window(first), 0);
    EXPECT_EQ(plat_post_message_w(first, PLAT_WM_USER, 0, 0), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_WINDOW_HANDLE);
}

// Without a display a window has no X side to give; nor has a stale handle.
TEST_F(Windows, AWindowWithoutAnXWindowGivesNoConnectionOrId)
{
    PlatHwnd window = make(PLAT_WS_POPUP);
    ASSERT_NE(window, nullptr);
    // Filled with values that are not zero, so the zeros checked after the call prove that a
    // failing call clears the record rather than leaving it as it was. It is filled again for the
    // stale handle for the same reason.
    PlatXWindow x{reinterpret_cast<void*>(1), 7};
    EXPECT_EQ(plat_window_get_x_window(window, &x), -1);
    EXPECT_EQ(x.display, nullptr);
    EXPECT_EQ(x.window, 0u);
    ASSERT_TRUE(plat_destroy_window(window));
    x = PlatXWindow{reinterpret_cast<void*>(1), 7};
    EXPECT_EQ(plat_window_get_x_window(window, &x), -1);
    EXPECT_EQ(x.window, 0u);
    // With no record to clear, the call must still answer -1 and not write through the null
    // pointer.
    EXPECT_EQ(plat_window_get_x_window(nullptr, nullptr), -1);
}

TEST_F(Windows, PlacementSendsPositionMessagesAndMapsPoints)
{
    PlatHwnd top = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE | PLAT_WS_BORDER);
    PlatHwnd child = make(PLAT_WS_CHILD | PLAT_WS_VISIBLE, top);
    s_window_seen.clear();
    // The arguments are left, top, width and height, while the rectangles read back hold edges:
    // the bottom is 50 + 200 = 250.
    ASSERT_TRUE(plat_set_window_pos(top, nullptr, 100, 50, 300, 200, PLAT_SWP_NOZORDER));
    EXPECT_TRUE(in_order(messages_of(top), {PLAT_WM_WINDOWPOSCHANGING, PLAT_WM_NCCALCSIZE,
                                            PLAT_WM_WINDOWPOSCHANGED, PLAT_WM_MOVE, PLAT_WM_SIZE}));
    PlatRect rect;
    plat_get_window_rect(top, &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.bottom, 250);
    plat_get_client_rect(top, &rect);
    EXPECT_EQ(rect.right, 298);  // one-pixel border each side
    PlatPoint point{0, 0};
    // A null target means the screen. The child's client origin is the top-level's corner, plus
    // its border, plus the child's own place: 100 + 1 + 10 = 111 across and 50 + 1 + 20 = 71 down.
    plat_map_window_points(child, nullptr, &point, 1);
    EXPECT_EQ(point.x, 100 + 1 + 10);
    EXPECT_EQ(point.y, 50 + 1 + 20);
    PlatRect adjust{0, 0, 100, 100};
    // Turns a client rectangle into the window rectangle around it. It grows outward from 0,0,
    // which is why left and top come out negative.
    plat_adjust_window_rect_ex(&adjust, PLAT_WS_OVERLAPPEDWINDOW, 0, 0);
    EXPECT_EQ(adjust.left, -8);
    EXPECT_EQ(adjust.top, -31);
    // Moving without a change sends nothing.
    s_window_seen.clear();
    plat_set_window_pos(top, nullptr, 100, 50, 300, 200, PLAT_SWP_NOZORDER | PLAT_SWP_NOSENDCHANGING);
    // Only WM_SIZE and WM_MOVE are ruled out; the loop does not object to any other message.
    for (uint32_t m : messages_of(top))
        EXPECT_TRUE(m != PLAT_WM_SIZE && m != PLAT_WM_MOVE) << m;
}

TEST_F(Windows, PropertiesWordsAndTree)
{
    PlatHwnd owner = make(PLAT_WS_POPUP);
    PlatHwnd owned = make(PLAT_WS_POPUP, owner);
    PlatHwnd a = make(PLAT_WS_CHILD, owner);
    PlatHwnd b = make(PLAT_WS_CHILD, owner);
    EXPECT_EQ(plat_get_window(owned, PLAT_GW_OWNER), owner);
    // For a popup, which has no parent, plat_get_parent answers the owner.
    EXPECT_EQ(plat_get_parent(owned), owner);
    EXPECT_EQ(plat_get_window(owner, PLAT_GW_CHILD), a) << "children keep creation order";
    EXPECT_EQ(plat_get_window(a, PLAT_GW_HWNDNEXT), b);
    EXPECT_EQ(plat_get_ancestor(b, PLAT_GA_ROOT), owner);
    EXPECT_EQ(plat_is_child(owner, b), 1);
    EXPECT_EQ(plat_set_prop_w(a, u"Record", 42), 1);
    EXPECT_EQ(plat_get_prop_w(a, u"record"), 42) << "names compare without case";
    EXPECT_EQ(plat_remove_prop_w(a, u"Record"), 42);
    EXPECT_EQ(plat_get_prop_w(a, u"Record"), 0);
    // The answer is the value replaced, 0 here because the extra bytes start zeroed. Offset 8 is
    // the second half of the class's 16 bytes.
    EXPECT_EQ(plat_set_window_long_ptr_w(a, 8, 77), 0);
    EXPECT_EQ(plat_get_window_long_ptr_w(a, 8), 77);
    // Eight bytes from offset 9 would end at 17, past the 16 there are. 0 is also a possible
    // stored value, so only the last error tells the failure apart.
    EXPECT_EQ(plat_get_window_long_ptr_w(a, 9), 0) << "past the extra bytes";
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_INDEX);
    char16_t text[8];
    // The size of 3 counts the terminator, so "title" is cut to "ti": two characters reported and
    // a 0 at index 2.
    EXPECT_EQ(plat_get_window_text_w(a, text, 3), 2);
    EXPECT_EQ(text[0], u't');
    EXPECT_EQ(text[2], 0);
    // Destroying the owner takes its owned window along.
    ASSERT_TRUE(plat_destroy_window(owner));
    EXPECT_EQ(plat_is_window(owned), 0);
}

// A property named by its string holds the name's atom while it lives; one
// named by an atom someone else added does not, so neither the window's end
// nor the property's removal takes that owner's reference.
TEST_F(Windows, PropertiesHoldOnlyTheAtomsTheirNamesAdded)
{
    const uint16_t shared = plat_global_add_atom_w(u"SharedPropertyName");
    ASSERT_NE(shared, 0);
    // The atom's number is put in the pointer itself in place of an address. It must never be read
    // as a string.
    const auto* by_atom = reinterpret_cast<const char16_t*>(uintptr_t{shared});
    PlatHwnd first = make(PLAT_WS_POPUP);
    EXPECT_EQ(plat_set_prop_w(first, by_atom, 1), 1);
    // The window ends with the property still set, the first of the two ways in which the shared
    // atom could wrongly lose a reference. Removal from the second window is the other.
    ASSERT_TRUE(plat_destroy_window(first));
    PlatHwnd second = make(PLAT_WS_POPUP);
    EXPECT_EQ(plat_set_prop_w(second, by_atom, 2), 1);
    // Set by atom and removed by string: both forms have to find the same property.
    EXPECT_EQ(plat_remove_prop_w(second, u"SharedPropertyName"), 2);
    EXPECT_EQ(plat_global_find_atom_w(u"SharedPropertyName"), shared) << "the adder's reference is still there";
    // Set by its string and taken off by atom: the property's own reference goes.
    EXPECT_EQ(plat_set_prop_w(second, u"OwnPropertyName", 3), 1);
    // Finding an atom adds no reference. If it did, the atom would outlive the removal below and
    // the later lookup would not answer 0.
    const uint16_t own = plat_global_find_atom_w(u"OwnPropertyName");
    ASSERT_NE(own, 0);
    EXPECT_EQ(plat_remove_prop_w(second, reinterpret_cast<const char16_t*>(uintptr_t{own})), 3);
    EXPECT_EQ(plat_global_find_atom_w(u"OwnPropertyName"), 0);
    // 0 is success here. There was one add, so one delete must end the atom; the lookup after it
    // would still succeed if the properties had left a reference behind.
    EXPECT_EQ(plat_global_delete_atom(shared), 0);
    EXPECT_EQ(plat_global_find_atom_w(u"SharedPropertyName"), 0);
    ASSERT_TRUE(plat_destroy_window(second));
}

TEST_F(Windows, ClassesRefuseDuplicatesAndUnknownNames)
{
    PlatWndClassW wc{};
    wc.wnd_proc = recording_window_proc;
    // In lower case on purpose: class names compare without case, so this counts as a duplicate of
    // the fixture's "WindowTest".
    wc.class_name = u"windowtest";
    EXPECT_EQ(plat_register_class_w(&wc), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(plat_create_window_ex_w(0, u"NoSuchClass", nullptr, 0, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_CANNOT_FIND_WND_CLASS);
    PlatHwnd hwnd = make(PLAT_WS_POPUP);
    // A class cannot go while a window of it lives, so the same call is refused here and succeeds
    // once hwnd is destroyed.
    EXPECT_EQ(plat_unregister_class_w(u"WindowTest", nullptr), 0);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_CLASS_HAS_WINDOWS);
    plat_destroy_window(hwnd);
    EXPECT_EQ(plat_unregister_class_w(u"WindowTest", nullptr), 1);
}

TEST_F(Windows, FocusMovesWithKillAndSetAndActivationFollowsTheTopLevel)
{
    PlatHwnd first = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    PlatHwnd edit = make(PLAT_WS_CHILD | PLAT_WS_VISIBLE, first);
    // Made without WS_VISIBLE, so its creation does not take the activation and first is still the
    // active window below.
    PlatHwnd second = make(PLAT_WS_POPUP);
    PlatHwnd button = make(PLAT_WS_CHILD | PLAT_WS_VISIBLE, second);
    EXPECT_EQ(plat_get_active_window(), first);
    EXPECT_EQ(plat_get_focus(), first) << "the default WM_ACTIVATE focuses the window";
    s_window_seen.clear();
    // Answers the window that had the focus before. Both windows are in one top-level, so no
    // activation takes part, and the exact comparisons below allow one message each.
    EXPECT_EQ(plat_set_focus(edit), first);
    EXPECT_EQ(messages_of(first), std::vector<uint32_t>{PLAT_WM_KILLFOCUS});
    EXPECT_EQ(messages_of(edit), std::vector<uint32_t>{PLAT_WM_SETFOCUS});
    // Focus into another top-level activates it first.
    s_window_seen.clear();
    plat_set_focus(button);
    EXPECT_EQ(plat_get_active_window(), second);
    EXPECT_EQ(plat_get_focus(), button);
    EXPECT_TRUE(in_order(messages_of(first), {PLAT_WM_NCACTIVATE, PLAT_WM_ACTIVATE}));
    EXPECT_TRUE(in_order(messages_of(edit), {PLAT_WM_KILLFOCUS}));
    // second gets the focus and loses it again: its activation focuses second itself through the
    // default WM_ACTIVATE, and only then does the focus go on to button.
    EXPECT_TRUE(in_order(messages_of(second), {PLAT_WM_NCACTIVATE, PLAT_WM_ACTIVATE, PLAT_WM_SETFOCUS, PLAT_WM_KILLFOCUS}));
    EXPECT_TRUE(in_order(messages_of(button), {PLAT_WM_SETFOCUS}));
    // Disabling the focus window's parent takes the focus away.
    plat_enable_window(second, 0);
    EXPECT_EQ(plat_get_focus(), nullptr);
    EXPECT_EQ(plat_is_window_enabled(second), 0);
    // Hiding the active window activates another.
    plat_show_window(second, PLAT_SW_SHOWNA);
    EXPECT_EQ(plat_get_active_window(), second);
    plat_show_window(second, PLAT_SW_HIDE);
    EXPECT_EQ(plat_get_active_window(), first);
    // Capture changes tell the loser.
    s_window_seen.clear();
    plat_set_capture(edit);
    plat_set_capture(first);
    // The exact comparison also shows that gaining the capture sends edit nothing; its one message
    // comes when first takes the capture over.
    EXPECT_EQ(messages_of(edit), std::vector<uint32_t>{PLAT_WM_CAPTURECHANGED});
    EXPECT_EQ(plat_get_capture(), first);
    plat_release_capture();
    EXPECT_EQ(plat_get_capture(), nullptr);
}

TEST_F(Windows, ShowCommandsMinimiseMaximiseAndRestore)
{
    PlatHwnd top = make(PLAT_WS_OVERLAPPEDWINDOW);
    // The answer is whether the window was visible before the call, not whether the call worked.
    // It is 0 here because make was given no WS_VISIBLE.
    EXPECT_EQ(plat_show_window(top, PLAT_SW_SHOWMAXIMIZED), 0);
    EXPECT_EQ(plat_is_zoomed(top), 1);
    PlatRect rect;
    plat_get_window_rect(top, &rect);
    PlatRect work;
    plat_system_parameters_info_w(PLAT_SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(rect.right - rect.left, work.right - work.left);
    s_window_seen.clear();
    EXPECT_EQ(plat_show_window(top, PLAT_SW_MINIMIZE), 1);
    EXPECT_EQ(plat_is_iconic(top), 1);
    EXPECT_EQ(plat_is_zoomed(top), 0);
    plat_show_window(top, PLAT_SW_RESTORE);
    plat_get_window_rect(top, &rect);
    // The left edge of 10 and the width of 200 are the ones make gave, so they have outlived both
    // the maximising and the minimising.
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right - rect.left, 200) << "restored to the size before maximising";
    EXPECT_EQ(plat_show_window(top, PLAT_SW_HIDE), 1);
    EXPECT_EQ(plat_show_window(top, PLAT_SW_HIDE), 0);
    EXPECT_EQ(plat_show_window(top, 99), 0);

    // Shown without activation, a minimized window comes back to its size
    // and stays inactive; SW_SHOWNA keeps it minimized.
    PlatHwnd other = make(PLAT_WS_OVERLAPPEDWINDOW);
    plat_show_window(other, PLAT_SW_SHOW);
    plat_show_window(top, PLAT_SW_MINIMIZE);
    // Set outright, so the check at the end starts from a known active window whatever minimising
    // top did to the activation.
    plat_set_active_window(other);
    plat_show_window(top, PLAT_SW_SHOWNA);
    EXPECT_EQ(plat_is_iconic(top), 1);
    plat_show_window(top, PLAT_SW_SHOWNOACTIVATE);
    EXPECT_EQ(plat_is_iconic(top), 0);
    plat_get_window_rect(top, &rect);
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(plat_get_active_window(), other);
    // Gone before the recording procedure's list is.
    EXPECT_EQ(plat_destroy_window(other), 1);
    EXPECT_EQ(plat_destroy_window(top), 1);
}

TEST_F(Windows, DeferredPositionsApplyTogetherAndMergePerWindow)
{
    PlatHwnd top = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    PlatHwnd a = make(PLAT_WS_CHILD | PLAT_WS_VISIBLE, top);
    PlatHwnd b = make(PLAT_WS_CHILD | PLAT_WS_VISIBLE, top);
    // Two windows but three requests, two of them for a. The handle is taken from the answer of
    // every call, as a failed one answers null in its place.
    PlatHdwp batch = plat_begin_defer_window_pos(2);
    batch = plat_defer_window_pos(batch, a, nullptr, 1, 2, 0, 0, PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
    batch = plat_defer_window_pos(batch, b, nullptr, 0, 0, 30, 40, PLAT_SWP_NOMOVE | PLAT_SWP_NOZORDER);
    // The zeros beside NOMOVE must not overwrite the 1,2 asked for earlier. The merged request for
    // a holds that position and this size, 5 by 6.
    batch = plat_defer_window_pos(batch, a, nullptr, 0, 0, 5, 6, PLAT_SWP_NOMOVE | PLAT_SWP_NOZORDER);
    s_window_seen.clear();
    ASSERT_EQ(plat_end_defer_window_pos(batch), 1);
    PlatRect rect;
    plat_get_window_rect(a, &rect);
    // top has no border and lies at 10 across, so taking 10 off the child's screen position leaves
    // its place in the parent, 1.
    EXPECT_EQ(rect.left - 10, 1);
    EXPECT_EQ(rect.right - rect.left, 5);
    plat_get_client_rect(b, &rect);
    EXPECT_EQ(rect.bottom, 40);
    // One WM_WINDOWPOSCHANGED per window.
    int changed = 0;
    for (const WindowSeen& seen : s_window_seen)
        changed += seen.message == PLAT_WM_WINDOWPOSCHANGED;
    // Two and not three: the two requests for a became one change, and top, which was not in the
    // batch, got none.
    EXPECT_EQ(changed, 2);
    // A stale window ends the batch.
    PlatHdwp broken = plat_begin_defer_window_pos(1);
    EXPECT_EQ(plat_defer_window_pos(broken, reinterpret_cast<PlatHwnd>(uintptr_t{0x7FFF0001}), nullptr, 0, 0, 0, 0, 0),
              nullptr);
}

TEST_F(Windows, RedrawReachesChildrenPerTheirClipping)
{
    PlatHwnd top = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    PlatHwnd child = make(PLAT_WS_CHILD | PLAT_WS_VISIBLE, top);
    PlatMsg msg;
    // Paints off what the creation left invalid, so the rows start from empty update regions. The
    // loop ends because dispatching lets the default procedure validate the window; a window still
    // invalid would keep giving WM_PAINT.
    while (plat_peek_message_w(&msg, nullptr, PLAT_WM_PAINT, PLAT_WM_PAINT, PLAT_PM_REMOVE))
        plat_dispatch_message_w(&msg);
    struct Case {
        uint32_t parent_style;
        uint32_t flags;
        bool child_invalid;
    };
    const Case cases[] = {
        {0, PLAT_RDW_INVALIDATE, true},
        {PLAT_WS_CLIPCHILDREN, PLAT_RDW_INVALIDATE, false},
        {PLAT_WS_CLIPCHILDREN, PLAT_RDW_INVALIDATE | PLAT_RDW_ALLCHILDREN, true},
        {0, PLAT_RDW_INVALIDATE | PLAT_RDW_NOCHILDREN, false},
    };
    for (const Case& c : cases) {
        // Replaces the whole style, so WS_POPUP and WS_VISIBLE have to be given again; without the
        // latter the window would count as hidden.
        plat_set_window_long_ptr_w(top, PLAT_GWL_STYLE, PLAT_WS_POPUP | PLAT_WS_VISIBLE | c.parent_style);
        const PlatRect over_child{15, 25, 20, 30};  // the child sits at 10,20
        plat_redraw_window(top, &over_child, nullptr, c.flags);
        PlatRect update;
        EXPECT_EQ(plat_get_update_rect(child, &update, 0) != 0, c.child_invalid) << c.flags;
        if (c.child_invalid) {
            // The update rectangle is in the child's own coordinates: 15 - 10 = 5 across and 25 -
            // 20 = 5 down.
            EXPECT_EQ(update.left, 5);
            EXPECT_EQ(update.top, 5);
        }
        // Clears top and child for the next row, whatever this row invalidated. The peek then
        // makes sure that no paint is carried over.
        plat_redraw_window(top, nullptr, nullptr, PLAT_RDW_VALIDATE | PLAT_RDW_ALLCHILDREN);
        EXPECT_EQ(plat_peek_message_w(&msg, nullptr, PLAT_WM_PAINT, PLAT_WM_PAINT, PLAT_PM_NOREMOVE), 0);
    }
    // UPDATENOW paints before it returns.
    s_window_seen.clear();
    plat_redraw_window(top, nullptr, nullptr, PLAT_RDW_INVALIDATE | PLAT_RDW_UPDATENOW | PLAT_RDW_ALLCHILDREN);
    EXPECT_TRUE(in_order(messages_of(top), {PLAT_WM_PAINT}));
    EXPECT_TRUE(in_order(messages_of(child), {PLAT_WM_PAINT}));
    // Hidden windows get no WM_PAINT.
    plat_show_window(top, PLAT_SW_HIDE);
    // The child keeps its own WS_VISIBLE; it is hidden only through its parent, and that must be
    // enough to hold the paint back.
    plat_invalidate_rect(child, nullptr, 1);
    EXPECT_EQ(plat_peek_message_w(&msg, nullptr, PLAT_WM_PAINT, PLAT_WM_PAINT, PLAT_PM_NOREMOVE), 0);
}

// A rectangle is held only when the update region holds all of it,
// whether inside one part of the region or spread over two that touch.
TEST_F(Windows, TheUpdateRegionHoldsOnlyRectanglesWhollyInsideIt)
{
    PlatHwnd top = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    PlatMsg msg;
    while (plat_peek_message_w(&msg, nullptr, PLAT_WM_PAINT, PLAT_WM_PAINT, PLAT_PM_REMOVE))
        plat_dispatch_message_w(&msg);
    (void)plat_validate_rect(top, nullptr);
    const PlatRect inside{10, 10, 20, 20};
    // With nothing invalid, no rectangle is held, not even one inside the window.
    EXPECT_EQ(plat_update_rgn_holds_rect(top, &inside), 0);
    // An L: the top band and the left column below it.
    const PlatRect band{0, 0, 100, 30};
    const PlatRect column{0, 30, 40, 80};
    (void)plat_invalidate_rect(top, &band, 0);
    (void)plat_invalidate_rect(top, &column, 0);
    struct Case {
        PlatRect rect;
        int32_t holds;
    };
    // The band covers 0 to 100 across and 0 to 30 down, the column 0 to 40 across and 30 to 80
    // down. {30, 20, 50, 40} lies within the box around both, yet its part from 40,30 to 50,40 is
    // in neither, so comparing with the bounding box would not do. Right and bottom edges are
    // exclusive, which lets the band hold itself.
    const Case cases[] = {
        {{10, 10, 20, 20}, 1},   // in the band
        {{10, 20, 30, 60}, 1},   // across both parts
        {{0, 0, 100, 30}, 1},    // the band itself
        {{30, 20, 50, 40}, 0},   // reaches out of the corner
        {{90, 20, 110, 25}, 0},  // past the right edge
        {{50, 50, 60, 60}, 0},   // outside
        {{10, 10, 10, 20}, 0},   // empty
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat_update_rgn_holds_rect(top, &c.rect), c.holds)
            << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
    }
    EXPECT_EQ(plat_update_rgn_holds_rect(nullptr, &inside), 0);
    plat_destroy_window(top);
    // A destroyed window answers 0 just as a null handle does.
    EXPECT_EQ(plat_update_rgn_holds_rect(top, &inside), 0);
}

TEST_F(Windows, KeyStateFollowsTheInputMessagesRead)
{
    PlatHwnd top = make(PLAT_WS_POPUP | PLAT_WS_VISIBLE);
    EXPECT_EQ(plat_map_virtual_key_w('A', PLAT_MAPVK_VK_TO_VSC), 0x1Eu);
    // The EX mapping tells left from right, so scan code 0x36 gives the right shift and not the
    // plain one.
    EXPECT_EQ(plat_map_virtual_key_w(0x36, PLAT_MAPVK_VSC_TO_VK_EX), PLAT_VK_RSHIFT);
    EXPECT_EQ(plat_map_virtual_key_w(0x1E, PLAT_MAPVK_VSC_TO_VK), uint32_t{'A'});
    EXPECT_EQ(plat_map_virtual_key_w(0xBC, PLAT_MAPVK_VK_TO_CHAR), uint32_t{','});
    // The state changes as input messages are read, not as they arrive.
    PlatThreadQueue* queue = plat_queue_current();
    // Puts a key message straight into this thread's input queue. The scan code sits in lparam
    // from bit 16 up, so 0x36 becomes 0x360000, and it is all that tells the right shift from the
    // left, as vk is the plain shift.
    auto key = [&](uint32_t message, uint32_t vk, uint32_t scan) {
        plat_queue_post_input(queue, PlatMsg{top, message, vk, static_cast<PlatLparam>(scan << 16), 0, {}});
    };
    key(PLAT_WM_KEYDOWN, PLAT_VK_SHIFT, 0x36);
    // Posted after the key but read before it. That gives a read between arrival and delivery of
    // the key, at which the shift must still be up.
    plat_post_message_w(top, PLAT_WM_USER, 0, 0);
    EXPECT_EQ(plat_get_key_state(PLAT_VK_SHIFT), 0);
    PlatMsg msg;
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, PLAT_WM_USER) << "posted messages come before input";
    EXPECT_EQ(plat_get_key_state(PLAT_VK_SHIFT), 0);
    ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, PLAT_WM_KEYDOWN);
    // 0x8000 is the bit for a key held down. The plain shift and the right one must both have it
    // after this one message.
    EXPECT_NE(plat_get_key_state(PLAT_VK_SHIFT) & 0x8000, 0);
    EXPECT_NE(plat_get_key_state(PLAT_VK_RSHIFT) & 0x8000, 0) << "the scan code names the right shift";
    EXPECT_EQ(plat_get_key_state(PLAT_VK_LSHIFT) & 0x8000, 0);
    // Caps Lock toggles on each press that follows a release.
    for (int round = 0; round < 2; ++round) {
        key(PLAT_WM_KEYDOWN, PLAT_VK_CAPITAL, 0x3A);
        key(PLAT_WM_KEYUP, PLAT_VK_CAPITAL, 0x3A);
        ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
        ASSERT_EQ(plat_get_message_w(&msg, nullptr, 0, 0), 1);
        // Both messages have been read, so the key is up and the down bit is clear; what is left
        // is the toggle in the lowest bit. It is 1 after the first press and 0 again after the
        // second.
        EXPECT_EQ(plat_get_key_state(PLAT_VK_CAPITAL), round == 0 ? 1 : 0);
    }
    // TranslateMessage answers non-zero for key messages even with no text.
    EXPECT_EQ(plat_translate_message(&msg), 1);
    PlatMsg other{top, PLAT_WM_USER, 0, 0, 0, {}};
    EXPECT_EQ(plat_translate_message(&other), 0);
}

} // namespace

namespace {

TEST_F(Windows, TheTitleBarInformationComesFromTheFrame)
{
    PlatHwnd framed = make(PLAT_WS_OVERLAPPEDWINDOW);
    // Has neither the minimize nor the maximize box, unlike framed, so its title bar is expected
    // to show a help button and no minimize button.
    PlatHwnd help = make(PLAT_WS_CAPTION | PLAT_WS_SYSMENU | PLAT_WS_THICKFRAME, nullptr, 0x00000400);
    PlatHwnd bare = make(PLAT_WS_POPUP);
    ASSERT_NE(framed, nullptr);
    PlatTitleBarInfoEx info{};
    // The caller has to fill in the size before sending, since the default procedure checks it
    // before it writes an answer. The last part of this test gives one that is too small.
    info.size = sizeof info;
    ASSERT_EQ(plat_def_window_proc_w(framed, PLAT_WM_GETTITLEBARINFOEX, 0, reinterpret_cast<PlatLparam>(&info)), 1);
    PlatRect window{};
    ASSERT_TRUE(plat_get_window_rect(framed, &window));
    const int32_t caption = plat_get_system_metrics(PLAT_SM_CYCAPTION);
    // The title bar lies inside the window's top edge, in screen coordinates.
    EXPECT_GT(info.title_bar.left, window.left);
    EXPECT_GT(info.title_bar.top, window.top);
    EXPECT_EQ(info.title_bar.bottom - info.title_bar.top, caption);
    EXPECT_EQ(info.state[0], 0u);
    // Close, maximize and minimize from the right, each inside the bar; no
    // help button beside minimize and maximize.
    for (int element : {2, 3, 5}) {
        const PlatRect& r = info.element[element];
        EXPECT_EQ(info.state[element], 0u) << element;
        EXPECT_GT(r.right - r.left, 0) << element;
        EXPECT_GE(r.top, info.title_bar.top) << element;
        EXPECT_LE(r.bottom, info.title_bar.bottom) << element;
    }
    EXPECT_LT(info.element[3].right, info.element[5].left);
    // The + 1 lets the minimize and maximize buttons touch, while the check above asks for a gap
    // before the close button.
    EXPECT_LT(info.element[2].right, info.element[3].left + 1);
    EXPECT_EQ(info.state[4], PLAT_STATE_SYSTEM_INVISIBLE);
    // A missing button has an empty rectangle as well as the invisible state, so a hit test on it
    // finds nothing.
    EXPECT_EQ(info.element[4].right - info.element[4].left, 0);

    PlatTitleBarInfoEx with_help{};
    with_help.size = sizeof with_help;
    ASSERT_EQ(plat_def_window_proc_w(help, PLAT_WM_GETTITLEBARINFOEX, 0, reinterpret_cast<PlatLparam>(&with_help)),
              1);
    EXPECT_GT(with_help.element[4].right - with_help.element[4].left, 0);
    EXPECT_EQ(with_help.state[2], PLAT_STATE_SYSTEM_INVISIBLE);

    PlatTitleBarInfoEx none{};
    none.size = sizeof none;
    // A window without a caption still answers 1; the absence is told through the states, not
    // through a failure.
    ASSERT_EQ(plat_def_window_proc_w(bare, PLAT_WM_GETTITLEBARINFOEX, 0, reinterpret_cast<PlatLparam>(&none)), 1);
    EXPECT_EQ(none.state[0], PLAT_STATE_SYSTEM_INVISIBLE);
    EXPECT_EQ(none.state[5], PLAT_STATE_SYSTEM_INVISIBLE);
    // A record too small for the answer is left alone.
    PlatTitleBarInfoEx small{};
    small.size = 4;
    EXPECT_EQ(plat_def_window_proc_w(framed, PLAT_WM_GETTITLEBARINFOEX, 0, reinterpret_cast<PlatLparam>(&small)), 0);
    EXPECT_EQ(small.state[0], 0u);
    for (PlatHwnd hwnd : {framed, help, bare})
        (void)plat_destroy_window(hwnd);
}

} // namespace
