// Another program dragging over our windows by XDND (version 5): its own
// thread and X connection own XdndSelection and serve it while the script
// runs (XdndEnter with the types, XdndPosition at each point waiting for
// XdndStatus, then XdndDrop waiting for XdndFinished, or XdndLeave), and
// record what it heard back. One offered type may be answered at length
// (slowly or in a flood). The test dispatches its own messages until
// done() holds, or calls drag_from_another_program, which does that.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/display/plat_message.h"
#include "platform/display/plat_wintypes.h"
#include "tests/support/plat_message_pump.h"
#include "tests/support/selection_answers.h"

// The X window of our top-level titled title (no window manager: a child
// of the root), None when there is none.
inline ::Window x_window_titled(Display* display, const char* title)
{
    ::Window root = None, parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ::Window found = None;
    XSync(display, False);
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr && std::string(name) == title)
            found = children[i];
        XFree(name);
    }
    XFree(children);
    return found;
}

// What the source sends and what it heard back.
struct XdndScript {
    std::vector<std::pair<std::string, std::string>> offer; // type and bytes, in order
    std::vector<PlatPoint> positions;                       // screen points
    const char* action = "XdndActionCopy";
    bool drop = true; // else it leaves after the last position
    std::vector<std::string> action_list = {}; // XdndActionList, none when empty
    std::string long_type = {};                // an offered type answered as long_answer says, none when empty
    LongAnswer long_answer = {};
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
        XSelectionEvent reply = selection_reply(request, None);
        const std::string target = name(request.target);
        m_heard.served.push_back(target);
        if (!m_script.long_type.empty() && target == m_script.long_type) {
            (void)answer_at_length(m_display, request, m_script.long_answer, nullptr);
            return;
        }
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
        std::vector<long> actions;
        for (const std::string& action : m_script.action_list)
            actions.push_back(static_cast<long>(atom(action.c_str())));
        if (!actions.empty())
            XChangeProperty(m_display, m_window, atom("XdndActionList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(actions.data()), static_cast<int>(actions.size()));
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

// Runs a source with script against target while this thread dispatches its
// messages (up to 10 s), then dispatches what is left. *done says whether
// the script ran to its end.
inline XdndHeard drag_from_another_program(::Window target, XdndScript script, bool* done)
{
    XdndSource source(target, std::move(script));
    *done = pump_messages_until([&] { return source.done(); }, 10000);
    PlatMsg msg;
    while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE))
        plat_dispatch_message_w(&msg);
    return source.heard();
}
