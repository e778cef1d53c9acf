// The clipboard calls: registered formats, opening rules,
// and, on a real X server (skipped, saying so, without a display), the
// CLIPBOARD selection against another program (xclip) and a raw X client:
// line ends both ways, TARGETS, an emptied clipboard, INCR both ways, losing
// the selection, and the hand-over to a clipboard manager.
#include <gtest/gtest.h>

#include "platform/display/plat_clipboard.h"
#include "platform/plat_global.h"
#include "platform/plat_lasterror.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/x_server_lock.h"
#include "tests/support/xclip_tool.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A CF_UNICODETEXT block of the text.
PlatHglobal unicode_block(const std::u16string& text)
{
    return plat_global_from_bytes(text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

std::u16string unicode_text(PlatHglobal block)
{
    const auto* text = static_cast<const char16_t*>(plat_global_lock(block));
    if (text == nullptr)
        return u"(no block)";
    std::u16string copy(text);
    plat_global_unlock(block);
    return copy;
}

// Publishes the formats as the clipboard's new content.
void publish(const std::vector<std::pair<uint32_t, PlatHglobal>>& formats)
{
    ASSERT_EQ(plat_open_clipboard(nullptr), 1);
    ASSERT_EQ(plat_empty_clipboard(), 1);
    for (const auto& [format, block] : formats)
        ASSERT_EQ(plat_set_clipboard_data(format, block), block);
    ASSERT_EQ(plat_close_clipboard(), 1);
}

// The CF_UNICODETEXT of the clipboard, "(none)" without.
std::u16string clipboard_text()
{
    EXPECT_EQ(plat_open_clipboard(nullptr), 1);
    PlatHglobal block = plat_get_clipboard_data(PLAT_CF_UNICODETEXT);
    std::u16string text = block != nullptr ? unicode_text(block) : u"(none)";
    EXPECT_EQ(plat_close_clipboard(), 1);
    return text;
}

} // namespace

TEST(ClipboardFormats, NamesRegisterOnceWhateverTheirCase)
{
    const uint32_t png = plat_register_clipboard_format_w(u"PNG");
    EXPECT_GE(png, PLAT_CF_REGISTERED_FIRST);
    EXPECT_EQ(plat_register_clipboard_format_w(u"png"), png);
    EXPECT_NE(plat_register_clipboard_format_w(u"Rich Text Format"), png);
    EXPECT_EQ(plat_register_clipboard_format_w(u""), 0u);
    EXPECT_EQ(plat_register_clipboard_format_w(nullptr), 0u);
}

TEST(ClipboardOpening, OneThreadAtATimeAndOnlyWhileOpen)
{
    EXPECT_EQ(plat_get_clipboard_data(PLAT_CF_UNICODETEXT), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_EQ(plat_empty_clipboard(), 0);
    EXPECT_EQ(plat_close_clipboard(), 0);
    ASSERT_EQ(plat_open_clipboard(nullptr), 1);
    int32_t other = -1;
    std::thread([&other] { other = plat_open_clipboard(nullptr); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(plat_set_clipboard_data(PLAT_CF_UNICODETEXT, nullptr), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(plat_close_clipboard(), 1);
}

namespace {

// Another X client, to look at the selection from outside.
struct RawClient {
    Display* display = XOpenDisplay(nullptr);
    ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    RawClient() { XSelectInput(display, window, PropertyChangeMask); }
    ~RawClient()
    {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    Atom atom(const char* name) { return XInternAtom(display, name, False); }
    std::string name(Atom atom)
    {
        if (atom == None)
            return {};
        char* text = XGetAtomName(display, atom);
        std::string copy = text != nullptr ? text : "";
        XFree(text);
        return copy;
    }
    // Waits (up to 5 s) for an event of the type on the client's window.
    bool wait_for(int type, XEvent* event)
    {
        for (int waited = 0; waited < 5000; waited += 10) {
            if (XCheckTypedWindowEvent(display, window, type, event))
                return true;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 10);
        }
        return false;
    }
    // The reply's bytes, following INCR; type is the reply's first type
    // ("INCR" for an answer in pieces).
    std::string convert(Atom selection, const char* target, std::string* type, int* format)
    {
        XConvertSelection(display, selection, atom(target), atom("RAW_REPLY"), window, CurrentTime);
        XEvent event;
        if (!wait_for(SelectionNotify, &event) || event.xselection.property == None) {
            *type = "(refused)";
            return {};
        }
        std::string bytes = take(event.xselection.property, type, format);
        if (*type != "INCR")
            return bytes;
        bytes.clear();
        for (;;) {
            if (!wait_for(PropertyNotify, &event))
                return "(stalled)";
            if (event.xproperty.state != PropertyNewValue)
                continue;
            std::string piece_type;
            const std::string piece = take(event.xproperty.atom, &piece_type, format);
            // The notice of the INCR property itself, already taken.
            if (piece_type.empty())
                continue;
            if (piece.empty())
                return bytes;
            bytes += piece;
        }
    }
    // The property's value, deleted.
    std::string take(Atom property, std::string* type, int* format)
    {
        Atom actual = None;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &actual, format, &count,
                           &after, &data);
        *type = name(actual);
        const size_t unit = *format == 8 ? 1 : *format == 16 ? sizeof(short) : sizeof(long);
        std::string bytes(reinterpret_cast<const char*>(data), count * unit);
        XFree(data);
        return bytes;
    }
};

class ClipboardOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || !(probe = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X display (the test command starts Xvfb on :99)";
        if (!xclip_tool::available())
            GTEST_SKIP() << "xclip is not installed (the test command installs it)";
        // The selection is the server's: one test process at a time.
        ASSERT_TRUE(server_lock.Take());
    }
    void TearDown() override
    {
        if (probe == nullptr)
            return;
        // Taking the selection back ends any xclip still serving it.
        publish({});
        XCloseDisplay(probe);
    }
    Display* probe = nullptr;
    XServerLock server_lock;
};

} // namespace

TEST_F(ClipboardOnX, TextGoesOutWithLineFeedsAndComesBackWithCrLf)
{
    publish({{PLAT_CF_UNICODETEXT, unicode_block(u"one\r\ntwo \u00e9\u4e2d")}});
    int status = -1;
    EXPECT_EQ(xclip_tool::get("UTF8_STRING", &status), "one\ntwo \xc3\xa9\xe4\xb8\xad");
    EXPECT_EQ(status, 0);
    // Our own data is read without asking anyone.
    EXPECT_EQ(clipboard_text(), u"one\r\ntwo \u00e9\u4e2d");

    ASSERT_TRUE(xclip_tool::put(probe, "UTF8_STRING", "back\nthree\n"));
    EXPECT_EQ(plat_is_clipboard_format_available(PLAT_CF_UNICODETEXT), 1);
    EXPECT_EQ(plat_is_clipboard_format_available(plat_register_clipboard_format_w(u"PNG")), 0);
    EXPECT_EQ(clipboard_text(), u"back\r\nthree\r\n");
}

TEST_F(ClipboardOnX, TargetsNameTheFormatsAndAnEmptiedClipboardOffersNothing)
{
    const uint32_t png = plat_register_clipboard_format_w(u"PNG");
    const std::string picture = "\x89PNG not really";
    publish({{PLAT_CF_UNICODETEXT, unicode_block(u"x")}, {png, plat_global_from_bytes(picture.data(), picture.size())}});
    RawClient client;
    const Atom clipboard = client.atom("CLIPBOARD");
    std::string type;
    int format = 0;
    const std::string targets = client.convert(clipboard, "TARGETS", &type, &format);
    EXPECT_EQ(type, "ATOM");
    std::vector<std::string> names;
    for (size_t i = 0; i + sizeof(long) <= targets.size(); i += sizeof(long)) {
        long atom;
        std::memcpy(&atom, targets.data() + i, sizeof atom);
        names.push_back(client.name(static_cast<Atom>(atom)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8",
                                               "STRING", "image/png"}));
    EXPECT_EQ(client.convert(clipboard, "image/png", &type, &format), picture);
    EXPECT_EQ(type, "image/png");
    client.convert(clipboard, "TIMESTAMP", &type, &format);
    EXPECT_EQ(type, "INTEGER");
    client.convert(clipboard, "text/html", &type, &format);
    EXPECT_EQ(type, "(refused)");

    publish({});
    EXPECT_EQ(plat_is_clipboard_format_available(PLAT_CF_UNICODETEXT), 0);
    EXPECT_EQ(clipboard_text(), u"(none)");
    client.convert(clipboard, "UTF8_STRING", &type, &format);
    EXPECT_EQ(type, "(refused)");
}

TEST_F(ClipboardOnX, LargeTextGoesInPiecesBothWays)
{
    std::u16string large;
    std::string expected;
    for (int line = 0; large.size() < 1536 * 1024; ++line) {
        const std::string text = "line " + std::to_string(line) + " of the large text\n";
        expected += text;
        for (char c : text) {
            if (c == '\n')
                large += u'\r';
            large += static_cast<char16_t>(c);
        }
    }
    publish({{PLAT_CF_UNICODETEXT, unicode_block(large)}});
    RawClient client;
    std::string type;
    int format = 0;
    EXPECT_TRUE(client.convert(client.atom("CLIPBOARD"), "UTF8_STRING", &type, &format) == expected);
    EXPECT_EQ(type, "INCR");
    int status = -1;
    const std::string out = xclip_tool::get("UTF8_STRING", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);

    ASSERT_TRUE(xclip_tool::put(probe, "UTF8_STRING", expected));
    const std::u16string back = clipboard_text();
    EXPECT_EQ(back.size(), large.size());
    EXPECT_TRUE(back == large);
    // The other program sent it in pieces too.
    EXPECT_TRUE(client.convert(client.atom("CLIPBOARD"), "UTF8_STRING", &type, &format) == expected);
    EXPECT_EQ(type, "INCR");
}

TEST_F(ClipboardOnX, AnotherOwnerTakesTheSelectionAwayAndHandedOutBlocksLastUntilClosed)
{
    publish({{PLAT_CF_UNICODETEXT, unicode_block(u"ours")}});
    ASSERT_EQ(plat_open_clipboard(nullptr), 1);
    PlatHglobal ours = plat_get_clipboard_data(PLAT_CF_UNICODETEXT);
    ASSERT_NE(ours, nullptr);
    RawClient client;
    XSetSelectionOwner(client.display, client.atom("CLIPBOARD"), client.window, CurrentTime);
    XSync(client.display, False);
    // The new owner answers nothing: no format is there any more.
    std::thread answer([&client] {
        XEvent event;
        if (client.wait_for(SelectionRequest, &event)) {
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = event.xselectionrequest.requestor;
            reply.selection = event.xselectionrequest.selection;
            reply.target = event.xselectionrequest.target;
            reply.property = None;
            XSendEvent(client.display, reply.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(client.display);
        }
    });
    EXPECT_EQ(plat_is_clipboard_format_available(PLAT_CF_UNICODETEXT), 0);
    answer.join();
    EXPECT_EQ(unicode_text(ours), u"ours");
    EXPECT_EQ(plat_close_clipboard(), 1);
}

namespace {

// A clipboard manager as desktops run one: it owns CLIPBOARD_MANAGER, and
// when an owner asks it to SAVE_TARGETS it copies the clipboard's text,
// takes the selection itself and serves the copy from then on.
class ManagerStandIn {
public:
    ManagerStandIn()
    {
        XSetSelectionOwner(m_client.display, m_client.atom("CLIPBOARD_MANAGER"), m_client.window, CurrentTime);
        XSync(m_client.display, False);
        m_thread = std::thread([this] { run(); });
    }
    ~ManagerStandIn()
    {
        m_stop = true;
        m_thread.join();
    }
    // Waits (up to 5 s) for a save; the text it took ("(none)" without).
    std::string saved()
    {
        for (int waited = 0; waited < 5000 && !m_saved; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_saved ? m_text : "(none)";
    }
    int saves() const { return m_saves; }

private:
    void run()
    {
        const Atom clipboard = m_client.atom("CLIPBOARD");
        const Atom save_targets = m_client.atom("SAVE_TARGETS");
        const Atom utf8 = m_client.atom("UTF8_STRING");
        const Atom targets = m_client.atom("TARGETS");
        while (!m_stop) {
            XEvent event;
            if (!XCheckTypedWindowEvent(m_client.display, m_client.window, SelectionRequest, &event)) {
                pollfd fd{ConnectionNumber(m_client.display), POLLIN, 0};
                poll(&fd, 1, 10);
                continue;
            }
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            // A request without a property names its target as the property.
            const Atom property = request.property != None ? request.property : request.target;
            if (request.target == save_targets && !m_saved) {
                std::string type;
                int format = 0;
                m_text = m_client.convert(clipboard, "UTF8_STRING", &type, &format);
                XSetSelectionOwner(m_client.display, clipboard, m_client.window, CurrentTime);
                XChangeProperty(m_client.display, request.requestor, property, m_client.atom("NULL"), 32,
                                PropModeReplace, nullptr, 0);
                reply.property = property;
                ++m_saves;
                m_saved = type == "UTF8_STRING";
            } else if (request.selection == clipboard && request.target == targets && m_saved) {
                const long offered[] = {static_cast<long>(targets), static_cast<long>(utf8)};
                XChangeProperty(m_client.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
                reply.property = property;
            } else if (request.selection == clipboard && request.target == utf8 && m_saved) {
                XChangeProperty(m_client.display, request.requestor, property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_text.data()),
                                static_cast<int>(m_text.size()));
                reply.property = property;
            }
            XSendEvent(m_client.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(m_client.display);
        }
    }

    RawClient m_client;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_saved{false};
    std::atomic<int> m_saves{0};
    std::string m_text;
};

} // namespace

TEST_F(ClipboardOnX, AtExitTheContentGoesToTheClipboardManager)
{
    // The child publishes and exits; the layer hands its content over on
    // the way out, after which the manager serves it.
    // The child is forked before the manager's thread starts (a thread
    // holding the allocator's lock at the fork would leave the child's
    // exit waiting for ever), and waits for the manager to be there.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // The child's exit flushes what it inherited: nothing may wait there.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(go[1]);
        char ready = 0;
        if (read(go[0], &ready, 1) != 1)
            std::_Exit(1);
        // Exiting (not returning) runs the layer's exit work and keeps the
        // child out of the rest of the tests.
        const bool published = plat_open_clipboard(nullptr) == 1 && plat_empty_clipboard() == 1 &&
                               plat_set_clipboard_data(PLAT_CF_UNICODETEXT,
                                                       unicode_block(u"kept\r\nafter exit")) != nullptr &&
                               plat_close_clipboard() == 1;
        std::exit(published ? 0 : 1);
    }
    close(go[0]);
    ManagerStandIn manager;
    EXPECT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(manager.saved(), "kept\nafter exit");
    int xclip_status = -1;
    EXPECT_EQ(xclip_tool::get("UTF8_STRING", &xclip_status), "kept\nafter exit");
    EXPECT_EQ(xclip_status, 0);
    EXPECT_EQ(clipboard_text(), u"kept\r\nafter exit");
}

TEST_F(ClipboardOnX, TheHandOverAnswersWhetherAManagerTookTheContent)
{
    // Nothing of ours to hand over, and no manager.
    EXPECT_EQ(plat_clipboard_hand_over(500), 0);
    publish({{PLAT_CF_UNICODETEXT, unicode_block(u"handed")}});
    EXPECT_EQ(plat_clipboard_hand_over(500), 0);
    {
        ManagerStandIn manager;
        EXPECT_EQ(plat_clipboard_hand_over(2000), 1);
        EXPECT_EQ(manager.saved(), "handed");
        // The manager owns the selection now: there is nothing of ours left.
        EXPECT_EQ(plat_clipboard_hand_over(500), 0);
        EXPECT_EQ(manager.saves(), 1);
    }
}
