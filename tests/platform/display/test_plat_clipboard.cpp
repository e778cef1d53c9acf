// The clipboard calls: registered formats, opening rules,
// and, on a real X server (skipped, saying so, without a display), the
// CLIPBOARD selection against another program (xclip) and a raw X client:
// line ends both ways, TARGETS, an emptied clipboard, INCR both ways, losing
// the selection, the hand-over to a clipboard manager, the bounds of a read
// from an owner that trickles or floods, and many requests of a large
// clipboard at once.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_selection.h"
#include "platform/display/plat_clipboard.h"
#include "platform/plat_global.h"
#include "platform/plat_lasterror.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/selection_answers.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/xclip_tool.h"

#include <algorithm>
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
    // A conversion asked of the client, waiting 10 ms for one; false
    // without.
    bool next_request(XSelectionRequestEvent* request)
    {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, SelectionRequest, &event)) {
            *request = event.xselectionrequest;
            return true;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 10);
        return false;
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
        return pieces(event.xselection.property, format);
    }
    // The bytes of an answer in pieces to the property, whose INCR value was
    // taken.
    std::string pieces(Atom property, int* format)
    {
        std::string bytes;
        for (;;) {
            XEvent event;
            if (!wait_for(PropertyNotify, &event))
                return "(stalled)";
            if (event.xproperty.state != PropertyNewValue || event.xproperty.atom != property)
                continue;
            std::string piece_type;
            const std::string piece = take(property, &piece_type, format);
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
            XSelectionRequestEvent request;
            if (!m_client.next_request(&request))
                continue;
            XSelectionEvent reply = selection_reply(request, None);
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

namespace {

// Another program owning CLIPBOARD: it lists the targets (with None and an
// atom the server does not know among them) and answers each of them at
// length, recording the targets asked for, until stopped.
class LongAnswerOwner {
public:
    LongAnswerOwner(std::vector<std::string> targets, LongAnswer answer)
        : m_targets(std::move(targets)), m_answer(std::move(answer))
    {
        XSetSelectionOwner(m_client.display, m_client.atom("CLIPBOARD"), m_client.window, CurrentTime);
        XSync(m_client.display, False);
        m_thread = std::thread([this] { run(); });
    }
    ~LongAnswerOwner() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Once stopped.
    const std::vector<std::string>& asked() const { return m_asked; }

private:
    void run()
    {
        const Atom targets = m_client.atom("TARGETS");
        while (!m_stop) {
            XSelectionRequestEvent request;
            if (!m_client.next_request(&request))
                continue;
            const std::string target = m_client.name(request.target);
            m_asked.push_back(target);
            XSelectionEvent reply = selection_reply(request, None);
            if (request.target == targets) {
                std::vector<long> listed{static_cast<long>(targets), None, UNKNOWN_ATOM};
                for (const std::string& name : m_targets)
                    listed.push_back(static_cast<long>(m_client.atom(name.c_str())));
                XChangeProperty(m_client.display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(listed.data()), static_cast<int>(listed.size()));
                reply.property = request.property;
            } else if (std::find(m_targets.begin(), m_targets.end(), target) != m_targets.end()) {
                (void)answer_at_length(m_client.display, request, m_answer, &m_stop);
                continue;
            }
            XSendEvent(m_client.display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(m_client.display);
        }
    }

    static constexpr long UNKNOWN_ATOM = 0x1FFFFFF0; // past any atom a test server interns
    RawClient m_client;
    std::vector<std::string> m_targets;
    LongAnswer m_answer;
    std::vector<std::string> m_asked;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

} // namespace

// An owner that trickles or floods: the paste ends by its deadline (one
// for the whole paste, however many targets it could try) or at its
// ceiling with nothing, asks no target past the deadline, and the next
// paste reads as ever.
TEST_F(ClipboardOnX, APasteFromAnOwnerThatTricklesOrFloodsEndsAtItsDeadlineOrCeiling)
{
    constexpr uint32_t DEADLINE_MS = 2500;
    constexpr size_t CEILING = 4 << 20;
    const LoweredReadLimits limits(DEADLINE_MS, CEILING);
    struct Case {
        const char* what;
        std::vector<std::string> targets;
        LongAnswer answer;
        std::vector<std::string> asked;
    };
    const std::vector<std::string> utf8{"UTF8_STRING"};
    const std::vector<std::string> every_text{"UTF8_STRING", "text/plain;charset=utf-8", "STRING"};
    const std::vector<std::string> asked_utf8{"TARGETS", "UTF8_STRING"};
    const LongAnswer trickle{LongAnswer::PIECES, "slow ", 1024, 1500, 12 * 1024, true};
    const Case cases[] = {
        {"1 KB every 1.5 s", utf8, trickle, asked_utf8},
        {"1 KB every 1.5 s for every text target", every_text, trickle, asked_utf8},
        {"1 MB pieces as fast as taken, 32 MB declared", utf8,
         {LongAnswer::PIECES, "flood ", 1 << 20, 0, 32 << 20, true}, asked_utf8},
        {"1 MB pieces as fast as taken, no size declared", utf8,
         {LongAnswer::PIECES, "flood ", 1 << 20, 0, 32 << 20, false}, asked_utf8},
        {"one property of 16 MB", utf8, {LongAnswer::ONE_PROPERTY, "large ", 1 << 20, 0, 16 << 20, false},
         asked_utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongAnswerOwner owner(c.targets, c.answer);
        const auto start = std::chrono::steady_clock::now();
        const std::u16string text = clipboard_text();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(text == u"(none)") << text.size() << " units pasted";
        EXPECT_LT(elapsed, DEADLINE_MS + 1500);
        owner.stop();
        EXPECT_EQ(owner.asked(), c.asked);
        ASSERT_TRUE(xclip_tool::put(probe, "UTF8_STRING", "after\n"));
        EXPECT_EQ(clipboard_text(), u"after\r\n");
    }
}

// Many requests of a large clipboard at once: the answers in pieces hold
// one copy of the data between them, a bounded number go at once and the
// rest are refused, a new request of the same window and property takes
// the place of the answer there, and an answer read to its end is whole.
TEST_F(ClipboardOnX, ManyRequestsInPiecesShareOneCopyAndAreBounded)
{
    std::string expected;
    std::u16string large;
    while (expected.size() < 2 << 20) {
        const std::string line = "line " + std::to_string(expected.size()) + " of the clipboard\n";
        expected += line;
        large += std::u16string(line.begin(), line.end() - 1) + u"\r\n";
    }
    publish({{PLAT_CF_UNICODETEXT, unicode_block(large)}});
    RawClient client;
    const Atom clipboard = client.atom("CLIPBOARD");
    const Atom utf8 = client.atom("UTF8_STRING");
    constexpr int REQUESTS = 300;
    std::vector<Atom> properties;
    for (int i = 0; i < REQUESTS; ++i)
        properties.push_back(client.atom(("PLAT_TEST_PIECES_" + std::to_string(i)).c_str()));
    for (Atom property : properties)
        XConvertSelection(client.display, clipboard, utf8, property, client.window, CurrentTime);
    XFlush(client.display);
    size_t answered = 0, refused = 0;
    for (int i = 0; i < REQUESTS; ++i) {
        XEvent event;
        ASSERT_TRUE(client.wait_for(SelectionNotify, &event)) << i;
        ++(event.xselection.property != None ? answered : refused);
    }
    EXPECT_EQ(answered, PLAT_SELECTION_MOST_TRANSFERS);
    EXPECT_EQ(refused, REQUESTS - PLAT_SELECTION_MOST_TRANSFERS);
    PlatSelectionServing serving{};
    ASSERT_TRUE(plat_selection_serving(&serving));
    EXPECT_EQ(serving.transfers, PLAT_SELECTION_MOST_TRANSFERS);
    EXPECT_EQ(serving.copies, 1u);

    XConvertSelection(client.display, clipboard, utf8, properties[0], client.window, CurrentTime);
    XEvent event;
    ASSERT_TRUE(client.wait_for(SelectionNotify, &event));
    ASSERT_EQ(event.xselection.property, properties[0]);
    ASSERT_TRUE(plat_selection_serving(&serving));
    EXPECT_EQ(serving.transfers, PLAT_SELECTION_MOST_TRANSFERS);
    std::string type;
    int format = 0;
    client.take(properties[0], &type, &format);
    EXPECT_EQ(type, "INCR");
    const std::string whole = client.pieces(properties[0], &format);
    EXPECT_EQ(whole.size(), expected.size());
    EXPECT_TRUE(whole == expected);
    ASSERT_TRUE(plat_selection_serving(&serving));
    EXPECT_EQ(serving.transfers, PLAT_SELECTION_MOST_TRANSFERS - 1) << "an answer read to its end is let go";
    EXPECT_EQ(serving.copies, 1u);
}
