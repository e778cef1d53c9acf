// Drops from other programs: dropped-file handles, registration, and, on a
// real X server (skipped, saying so, without a display), a small XDND
// source in its own thread dragging over our windows: types in offered
// order, text with CR LF, uri-lists made safe, a move answered as a copy,
// a refusal, a leave, and files dropped on a window taking only files.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_clipboard.h"
#include "platform/display/plat_dnd.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include "tests/support/x_server_lock.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::u16string dropped_name(PlatHdrop drop, uint32_t index)
{
    const uint32_t length = plat_drag_query_file_w(drop, index, nullptr, 0);
    std::u16string name(length + 1, u'\0');
    EXPECT_EQ(plat_drag_query_file_w(drop, index, name.data(), length + 1), length);
    name.resize(length);
    return name;
}

} // namespace

TEST(DroppedFiles, NamesCountAndPointComeFromTheHandle)
{
    const char* names[] = {"/tmp/one", "/tmp/d\xc3\xa9j\xc3\xa0 vu"};
    PlatHdrop drop = plat_make_hdrop(names, 2, PlatPoint{12, 34}, 0);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(plat_drag_query_file_w(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(dropped_name(drop, 0), u"/tmp/one");
    EXPECT_EQ(dropped_name(drop, 1), u"/tmp/d\u00e9j\u00e0 vu");
    EXPECT_EQ(plat_drag_query_file_w(drop, 2, nullptr, 0), 0u);
    // A short buffer takes what fits, terminated.
    char16_t short_buffer[5];
    EXPECT_EQ(plat_drag_query_file_w(drop, 0, short_buffer, 5), 4u);
    EXPECT_EQ(std::u16string(short_buffer), u"/tmp");
    PlatPoint point{};
    EXPECT_EQ(plat_drag_query_point(drop, &point), 1);
    EXPECT_EQ(point.x, 12);
    EXPECT_EQ(point.y, 34);
    plat_drag_finish(drop);

    PlatHdrop outside = plat_make_hdrop(names, 1, PlatPoint{-3, 5}, 1);
    EXPECT_EQ(plat_drag_query_point(outside, &point), 0);
    plat_drag_finish(outside);
    // Blocks that are not dropped files answer nothing.
    PlatHglobal small = plat_global_from_bytes("xy", 2);
    EXPECT_EQ(plat_drag_query_file_w(small, 0xFFFFFFFFu, nullptr, 0), 0u);
    EXPECT_EQ(plat_drag_query_point(small, &point), 0);
    plat_global_free(small);
}

namespace {

// A drop target recording its calls and what the data offers.
struct RecordingTarget {
    PlatDropTarget base;
    int refs = 0;
    uint32_t answer = PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_LINK;
    uint32_t read_format = PLAT_CF_UNICODETEXT; // taken at enter and at drop
    std::vector<std::string> calls;
    std::vector<uint32_t> formats;
    uint32_t offered = 0;
    std::string data; // the format's bytes (texts: UTF-8 of the wide text; files: the names, one a line)
    PlatPoint point{0, 0};

    static RecordingTarget* of(PlatDropTarget* self) { return reinterpret_cast<RecordingTarget*>(self); }
    void take(PlatDataObject* object)
    {
        formats.assign(static_cast<size_t>(plat_data_object_formats(object, nullptr, 0)), 0);
        EXPECT_EQ(plat_data_object_formats(object, formats.data(), static_cast<int32_t>(formats.size())),
                  static_cast<int32_t>(formats.size()));
        data = "(none)";
        PlatStgMedium medium{};
        if (plat_data_object_get_data(object, read_format, &medium) != PLAT_S_OK)
            return;
        EXPECT_EQ(medium.tymed, PLAT_TYMED_HGLOBAL);
        data.clear();
        if (read_format == PLAT_CF_HDROP) {
            const uint32_t count = plat_drag_query_file_w(medium.hglobal, 0xFFFFFFFFu, nullptr, 0);
            for (uint32_t i = 0; i < count; ++i) {
                char16_t name[1024];
                plat_drag_query_file_w(medium.hglobal, i, name, 1024);
                for (const char16_t* c = name; *c != 0; ++c)
                    data += static_cast<char>(*c < 0x80 ? *c : '?');
                data += '\n';
            }
        } else if (read_format == PLAT_CF_TEXT || read_format == PLAT_CF_BITMAP) {
            const auto* bytes = static_cast<const char*>(plat_global_lock(medium.hglobal));
            data.assign(bytes, plat_global_size(medium.hglobal));
            plat_global_unlock(medium.hglobal);
        } else {
            const auto* text = static_cast<const char16_t*>(plat_global_lock(medium.hglobal));
            for (const char16_t* c = text; *c != 0; ++c)
                data += static_cast<char>(*c < 0x80 ? *c : '?');
            plat_global_unlock(medium.hglobal);
        }
        plat_release_stg_medium(&medium);
        EXPECT_EQ(medium.hglobal, nullptr);
    }
};

int32_t recording_query(PlatDropTarget* self, uint32_t interface_id, void** object)
{
    *object = interface_id == PLAT_IID_DROP_TARGET || interface_id == PLAT_IID_UNKNOWN ? self : nullptr;
    return *object != nullptr ? PLAT_S_OK : PLAT_E_NOINTERFACE;
}
uint32_t recording_add_ref(PlatDropTarget* self)
{
    return static_cast<uint32_t>(++RecordingTarget::of(self)->refs);
}
uint32_t recording_release(PlatDropTarget* self)
{
    return static_cast<uint32_t>(--RecordingTarget::of(self)->refs);
}
int32_t recording_enter(PlatDropTarget* self, PlatDataObject* data, uint32_t, PlatPoint point, uint32_t* effect)
{
    RecordingTarget* target = RecordingTarget::of(self);
    target->calls.push_back("enter");
    target->take(data);
    target->offered = *effect;
    target->point = point;
    *effect = target->answer;
    return PLAT_S_OK;
}
int32_t recording_over(PlatDropTarget* self, uint32_t, PlatPoint point, uint32_t* effect)
{
    RecordingTarget* target = RecordingTarget::of(self);
    target->calls.push_back("over");
    target->point = point;
    *effect = target->answer;
    return PLAT_S_OK;
}
int32_t recording_leave(PlatDropTarget* self)
{
    RecordingTarget::of(self)->calls.push_back("leave");
    return PLAT_S_OK;
}
int32_t recording_drop(PlatDropTarget* self, PlatDataObject* data, uint32_t, PlatPoint point, uint32_t* effect)
{
    RecordingTarget* target = RecordingTarget::of(self);
    target->calls.push_back("drop");
    target->take(data);
    target->point = point;
    *effect = target->answer;
    return PLAT_S_OK;
}

const PlatDropTargetMethods s_recording_methods = {
    .query_interface = recording_query,
    .add_ref = recording_add_ref,
    .release = recording_release,
    .drag_enter = recording_enter,
    .drag_over = recording_over,
    .drag_leave = recording_leave,
    .drop = recording_drop,
};

std::vector<std::string> s_dropped_files; // what WM_DROPFILES brought, one name a line, then the point
PlatLresult files_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message != PLAT_WM_DROPFILES)
        return plat_def_window_proc_w(hwnd, message, wparam, lparam);
    auto drop = reinterpret_cast<PlatHdrop>(wparam);
    const uint32_t count = plat_drag_query_file_w(drop, 0xFFFFFFFFu, nullptr, 0);
    for (uint32_t i = 0; i < count; ++i) {
        char16_t name[1024];
        plat_drag_query_file_w(drop, i, name, 1024);
        std::string narrow;
        for (const char16_t* c = name; *c != 0; ++c)
            narrow += static_cast<char>(*c);
        s_dropped_files.push_back(narrow);
    }
    PlatPoint point{};
    const int32_t inside = plat_drag_query_point(drop, &point);
    s_dropped_files.push_back(std::to_string(point.x) + "," + std::to_string(point.y) + (inside ? "" : " outside"));
    plat_drag_finish(drop);
    return 0;
}

} // namespace

TEST(DropRegistration, ATargetIsRegisteredOnceAndHeldWhileRegistered)
{
    static const uint16_t s_class = [] {
        PlatWndClassW wc{};
        wc.wnd_proc = plat_def_window_proc_w;
        wc.class_name = u"DropRegistration";
        return plat_register_class_w(&wc);
    }();
    ASSERT_NE(s_class, 0);
    PlatHwnd hwnd = plat_create_window_ex_w(0, u"DropRegistration", u"", 0, 0, 0, 50, 50, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    RecordingTarget target;
    target.base.methods = &s_recording_methods;
    EXPECT_EQ(plat_register_drag_drop(hwnd, &target.base), PLAT_S_OK);
    EXPECT_EQ(target.refs, 1);
    EXPECT_NE(plat_get_prop_w(hwnd, u"OleDropTargetInterface"), 0);
    EXPECT_EQ(plat_register_drag_drop(hwnd, &target.base), PLAT_DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(plat_register_drag_drop(hwnd, nullptr), PLAT_E_INVALIDARG);
    EXPECT_EQ(target.refs, 1);
    EXPECT_EQ(plat_revoke_drag_drop(hwnd), PLAT_S_OK);
    EXPECT_EQ(target.refs, 0);
    EXPECT_EQ(plat_get_prop_w(hwnd, u"OleDropTargetInterface"), 0);
    EXPECT_EQ(plat_revoke_drag_drop(hwnd), PLAT_DRAGDROP_E_NOTREGISTERED);

    plat_drag_accept_files(hwnd, 1);
    EXPECT_EQ(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_ACCEPTFILES, PLAT_WS_EX_ACCEPTFILES);
    plat_drag_accept_files(hwnd, 0);
    EXPECT_EQ(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_ACCEPTFILES, 0);
    plat_destroy_window(hwnd);
    EXPECT_EQ(plat_register_drag_drop(hwnd, &target.base), PLAT_DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(plat_revoke_drag_drop(hwnd), PLAT_DRAGDROP_E_INVALIDHWND);
}

namespace {

// What the source sends and what it heard back.
struct XdndScript {
    std::vector<std::pair<std::string, std::string>> offer; // type and bytes, in order
    std::vector<PlatPoint> positions;                       // screen points
    const char* action = "XdndActionCopy";
    bool drop = true; // else it leaves after the last position
};
struct XdndHeard {
    std::vector<std::string> statuses; // "accept <action>" or "refuse"
    std::string finished = "(none)";   // "accepted <action>", "refused" or "(none)"
    std::vector<std::string> served;   // targets the source converted
};

// Another program dragging over a window: runs in its own thread with its
// own connection, serving XdndSelection while it waits for answers.
class XdndSource {
public:
    XdndSource(::Window target, XdndScript script) : m_target(target), m_script(std::move(script))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~XdndSource() { m_thread.join(); }
    bool done() const { return m_done; }
    const XdndHeard& heard() const { return m_heard; }

private:
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }
    std::string name(Atom value)
    {
        if (value == None)
            return "None";
        char* text = XGetAtomName(m_display, value);
        std::string copy = text != nullptr ? text : "";
        XFree(text);
        return copy;
    }
    void send(const char* type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(m_window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(m_display, m_target, False, NoEventMask, &event);
        XFlush(m_display);
    }
    void serve(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        const std::string target = name(request.target);
        m_heard.served.push_back(target);
        for (const auto& [type, bytes] : m_script.offer) {
            if (type != target)
                continue;
            XChangeProperty(m_display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            reply.property = request.property;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(m_display);
    }
    // Serves requests until a message of the type comes (up to 5 s).
    bool wait_for(const char* type, XClientMessageEvent* out)
    {
        const Atom wanted = atom(type);
        for (int waited = 0; waited < 5000;) {
            if (!XPending(m_display)) {
                pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
                poll(&fd, 1, 10);
                waited += 10;
                continue;
            }
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionRequest) {
                serve(event.xselectionrequest);
            } else if (event.type == ClientMessage && event.xclient.message_type == wanted) {
                *out = event.xclient;
                return true;
            }
        }
        return false;
    }
    void run()
    {
        m_display = XOpenDisplay(nullptr);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, atom("XdndSelection"), m_window, CurrentTime);
        std::vector<long> types;
        for (const auto& offered : m_script.offer)
            types.push_back(static_cast<long>(atom(offered.first.c_str())));
        const bool listed = types.size() > 3;
        if (listed)
            XChangeProperty(m_display, m_window, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
        types.resize(3, None);
        send("XdndEnter", (5L << 24) | (listed ? 1 : 0), types[0], types[1], types[2]);
        for (const PlatPoint& point : m_script.positions) {
            send("XdndPosition", 0, (static_cast<long>(point.x) << 16) | point.y, CurrentTime,
                 static_cast<long>(atom(m_script.action)));
            XClientMessageEvent status{};
            if (!wait_for("XdndStatus", &status)) {
                m_heard.statuses.push_back("(no status)");
                break;
            }
            m_heard.statuses.push_back((status.data.l[1] & 1) ? "accept " + name(static_cast<Atom>(status.data.l[4]))
                                                              : "refuse");
        }
        if (m_script.drop) {
            send("XdndDrop", 0, CurrentTime, 0, 0);
            XClientMessageEvent finished{};
            if (wait_for("XdndFinished", &finished))
                m_heard.finished = (finished.data.l[1] & 1)
                                       ? "accepted " + name(static_cast<Atom>(finished.data.l[2]))
                                       : "refused";
        } else {
            send("XdndLeave", 0, 0, 0, 0);
            XSync(m_display, False);
        }
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
        m_done = true;
    }

    ::Window m_target;
    XdndScript m_script;
    Display* m_display = nullptr;
    ::Window m_window = None;
    XdndHeard m_heard;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
};

// A top-level at (100, 100), 300 x 200, with a child at (20, 20) of its
// client area, 100 x 80.
class DropsOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !(probe = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X display (the test command starts Xvfb on :99)";
        ASSERT_TRUE(server_lock.Take());
        s_dropped_files.clear();
        static const uint16_t s_class = [] {
            PlatWndClassW wc{};
            wc.wnd_proc = files_proc;
            wc.class_name = u"DropsOnX";
            return plat_register_class_w(&wc);
        }();
        ASSERT_NE(s_class, 0);
        top = plat_create_window_ex_w(0, u"DropsOnX", u"drops", PLAT_WS_POPUP, 100, 100, 300, 200, nullptr, 0,
                                      nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        child = plat_create_window_ex_w(0, u"DropsOnX", u"", PLAT_WS_CHILD | PLAT_WS_VISIBLE, 20, 20, 100, 80, top, 0,
                                        nullptr, nullptr);
        ASSERT_NE(child, nullptr);
        plat_show_window(top, 1);
        target.base.methods = &s_recording_methods;
    }
    void TearDown() override
    {
        if (probe == nullptr)
            return;
        plat_destroy_window(top);
        XCloseDisplay(probe);
    }
    ::Window top_xid() { return plat_window_from_handle(top)->xid; }
    // Runs the source against the top-level while dispatching our messages.
    XdndHeard drag(XdndScript script)
    {
        XdndSource source(top_xid(), std::move(script));
        for (int waited = 0; waited < 10000 && !source.done(); waited += 10) {
            PlatMsg msg;
            while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE))
                plat_dispatch_message_w(&msg);
            (void)plat_msg_wait_for_multiple_objects_ex(0, nullptr, 10, PLAT_QS_ALLINPUT, 0);
        }
        EXPECT_TRUE(source.done());
        PlatMsg msg;
        while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE))
            plat_dispatch_message_w(&msg);
        return source.heard();
    }
    long aware_version()
    {
        // What our connection sent is on the server before the probe asks.
        XSync(plat_display_connection(plat_queue_current()), False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(probe, top_xid(), XInternAtom(probe, "XdndAware", False), 0, 1, False, XA_ATOM, &type,
                           &format, &count, &after, &data);
        const long version = count == 1 ? *reinterpret_cast<long*>(data) : -1;
        XFree(data);
        return version;
    }

    Display* probe = nullptr;
    XServerLock server_lock;
    PlatHwnd top = nullptr;
    PlatHwnd child = nullptr;
    RecordingTarget target;
};

constexpr PlatPoint OVER_CHILD{150, 150};
constexpr PlatPoint OVER_CHILD_AGAIN{160, 155};
constexpr PlatPoint BESIDE_CHILD{350, 250};

} // namespace

TEST_F(DropsOnX, TextTypesComeInOfferedOrderAndTheDropIsACopy)
{
    ASSERT_EQ(plat_register_drag_drop(child, &target.base), PLAT_S_OK);
    EXPECT_EQ(aware_version(), 5);
    const XdndHeard heard = drag({{{"text/plain", "plain"}, {"UTF8_STRING", "one\ntwo"}},
                                  {OVER_CHILD, OVER_CHILD_AGAIN}});
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target.formats, (std::vector<uint32_t>{PLAT_CF_TEXT, PLAT_CF_UNICODETEXT}));
    EXPECT_EQ(target.data, "one\r\ntwo");
    EXPECT_EQ(target.offered, PLAT_DROPEFFECT_COPY);
    EXPECT_EQ(target.point.x, OVER_CHILD_AGAIN.x);
    EXPECT_EQ(target.point.y, OVER_CHILD_AGAIN.y);
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"accept XdndActionCopy", "accept XdndActionCopy"}));
    EXPECT_EQ(heard.finished, "accepted XdndActionCopy");
    EXPECT_EQ(target.refs, 1) << "the drag's reference is given back";
    EXPECT_EQ(plat_revoke_drag_drop(child), PLAT_S_OK);
    EXPECT_EQ(aware_version(), -1);
}

TEST_F(DropsOnX, UriListsGiveLocalFilesAloneOrOneLink)
{
    struct Case {
        const char* what;
        std::string list;
        std::vector<uint32_t> formats;
        uint32_t read;
        std::string data;
    };
    const uint32_t url = plat_register_clipboard_format_w(u"UniformResourceLocatorW");
    const Case cases[] = {
        {"files decoded, the link and another host's file left out",
         "# a comment\r\nhttp://example.invalid/page\r\nfile:///tmp/a%20b\r\nfile://otherhost/etc/passwd\r\n"
         "file://localhost/tmp/c\r\n",
         {PLAT_CF_HDROP, PLAT_CF_UNICODETEXT}, PLAT_CF_HDROP, "/tmp/a b\n/tmp/c\n"},
        {"a list without a file is its first link",
         "https://example.invalid/one\nhttps://example.invalid/two\n", {url, PLAT_CF_UNICODETEXT}, url,
         "https://example.invalid/one"},
        {"file URIs that are no plain path are neither",
         "file:///tmp/x%00y\r\nfile:///tmp/q?x=1\r\nfile:relative\r\nfile:///tmp/bad%zz\r\n", {PLAT_CF_UNICODETEXT},
         PLAT_CF_HDROP, "(none)"},
    };
    ASSERT_EQ(plat_register_drag_drop(child, &target.base), PLAT_S_OK);
    for (const Case& c : cases) {
        target.calls.clear();
        target.read_format = c.read;
        drag({{{"text/uri-list", c.list}, {"UTF8_STRING", "text"}}, {OVER_CHILD}});
        EXPECT_EQ(target.formats, c.formats) << c.what;
        EXPECT_EQ(target.data, c.data) << c.what;
    }
    EXPECT_EQ(plat_revoke_drag_drop(child), PLAT_S_OK);
}

TEST_F(DropsOnX, AMoveIsAnsweredAsACopyAndARefusalDropsNothing)
{
    ASSERT_EQ(plat_register_drag_drop(child, &target.base), PLAT_S_OK);
    target.answer = PLAT_DROPEFFECT_MOVE;
    XdndHeard heard = drag({{{"UTF8_STRING", "moved"}}, {OVER_CHILD}, "XdndActionMove"});
    EXPECT_EQ(target.offered, PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_MOVE);
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"accept XdndActionCopy"}));
    EXPECT_EQ(heard.finished, "accepted XdndActionCopy");

    target.calls.clear();
    target.answer = PLAT_DROPEFFECT_NONE;
    heard = drag({{{"UTF8_STRING", "refused"}}, {OVER_CHILD}});
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"refuse"}));
    EXPECT_EQ(heard.finished, "refused");
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave"}));

    // Leaving the target, then the drag leaving altogether.
    target.calls.clear();
    target.answer = PLAT_DROPEFFECT_COPY;
    heard = drag({{{"UTF8_STRING", "passing"}}, {OVER_CHILD, BESIDE_CHILD, OVER_CHILD}, "XdndActionCopy", false});
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"accept XdndActionCopy", "refuse", "accept XdndActionCopy"}));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave", "enter", "leave"}));
    EXPECT_EQ(heard.finished, "(none)");
    EXPECT_EQ(target.refs, 1);
    EXPECT_EQ(plat_revoke_drag_drop(child), PLAT_S_OK);
}

TEST_F(DropsOnX, AWindowTakingFilesGetsThemAsDroppedFiles)
{
    // The top-level takes files; its child has a target of its own.
    plat_drag_accept_files(top, 1);
    ASSERT_EQ(plat_register_drag_drop(child, &target.base), PLAT_S_OK);
    XdndHeard heard = drag({{{"text/uri-list", "file:///tmp/dropped%21\r\n"}}, {BESIDE_CHILD}});
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"accept XdndActionCopy"}));
    EXPECT_EQ(heard.finished, "accepted XdndActionCopy");
    EXPECT_EQ(s_dropped_files, (std::vector<std::string>{"/tmp/dropped!", "250,150"}));
    EXPECT_TRUE(target.calls.empty());

    s_dropped_files.clear();
    heard = drag({{{"UTF8_STRING", "no files"}}, {BESIDE_CHILD}});
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"refuse"}));
    EXPECT_EQ(heard.finished, "refused");
    EXPECT_TRUE(s_dropped_files.empty());
    EXPECT_EQ(plat_revoke_drag_drop(child), PLAT_S_OK);
    plat_drag_accept_files(top, 0);
    EXPECT_EQ(aware_version(), -1);
}
