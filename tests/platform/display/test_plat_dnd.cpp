// Drops from other programs: dropped-file handles, registration, and, on a
// real X server (skipped, saying so, without a display), a small XDND
// source in its own thread dragging over our windows: types in offered
// order, text with CR LF, uri-lists made safe, a move answered as a copy,
// a refusal, a leave, files dropped on a window taking only files, and the
// bounds of reading a uri-list that trickles or floods.
#include <gtest/gtest.h>

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_clipboard.h"
#include "platform/display/plat_dnd.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/support/plat_message_pump.h"
#include "tests/support/selection_answers.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/x_window_settle.h"
#include "tests/support/xdnd_source.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Asks twice: a null buffer returns the length without its terminator, then a buffer one unit
// longer takes the text. The second answer must equal the first, and the resize cuts the
// terminator off so the result compares equal to a plain literal.
std::u16string dropped_name(PlatHdrop drop, uint32_t index)
{
    const uint32_t length = plat_drag_query_file_w(drop, index, nullptr, 0);
    std::u16string name(length + 1, u'\0');
    EXPECT_EQ(plat_drag_query_file_w(drop, index, name.data(), length + 1), length);
    name.resize(length);
    return name;
}

} // namespace

// Builds handles directly, without a window or an X server, so this test runs where the drag tests
// are skipped.
TEST(DroppedFiles, NamesCountAndPointComeFromTheHandle)
{
    // The names go in as UTF-8 and come back as UTF-16: the second is 14 bytes here and 12 units
    // when read, since each accented letter shrinks from two bytes to one unit. The letter j and
    // the space end the hex escapes before them.
    const char* names[] = {"/tmp/one", "/tmp/d\xc3\xa9j\xc3\xa0 vu"};
    PlatHdrop drop = plat_make_hdrop(names, 2, PlatPoint{12, 34}, 0);
    ASSERT_NE(drop, nullptr);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(plat_drag_query_file_w(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(dropped_name(drop, 0), u"/tmp/one");
    EXPECT_EQ(dropped_name(drop, 1), u"/tmp/d\u00e9j\u00e0 vu");
    // With two names the valid indexes are 0 and 1, so 2 is the first past the end and answers a
    // length of 0.
    EXPECT_EQ(plat_drag_query_file_w(drop, 2, nullptr, 0), 0u);
    // A short buffer takes what fits, terminated.
    char16_t short_buffer[5];
    // The size passed counts the terminator, the size returned does not: five units hold the four
    // of "/tmp" and a NUL.
    EXPECT_EQ(plat_drag_query_file_w(drop, 0, short_buffer, 5), 4u);
    EXPECT_EQ(std::u16string(short_buffer), u"/tmp");
    PlatPoint point{};
    EXPECT_EQ(plat_drag_query_point(drop, &point), 1);
    EXPECT_EQ(point.x, 12);
    EXPECT_EQ(point.y, 34);
    plat_drag_finish(drop);

    PlatHdrop outside = plat_make_hdrop(names, 1, PlatPoint{-3, 5}, 1);
    // The result tells whether the point lay in the client area, not whether the call worked. This
    // handle was made with 1 as its last argument, the first with 0, which is why that one
    // answered 1.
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
    // Must stay the first member: of() casts the address of base straight to the whole struct,
    // which holds only while both start at the same place. Its methods pointer has to be set
    // before the target is registered.
    PlatDropTarget base;
    // Counts the references others hold. The target is owned by the test, so reaching 0 frees
    // nothing; a registered target with no drag under way stands at 1.
    int refs = 0;
    // Given back unchanged by enter, over and drop, whatever the source offered, so a test can
    // pick an effect outside the offer or refuse with none.
    uint32_t answer = PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_LINK;
    uint32_t read_format = PLAT_CF_UNICODETEXT; // taken at enter and at drop
    std::vector<std::string> calls;
    std::vector<uint32_t> formats;
    uint32_t offered = 0;
    std::string data; // the format's bytes (texts: UTF-8 of the wide text; files: the names, one a line)
    PlatPoint point{0, 0};

    static RecordingTarget* of(PlatDropTarget* self) { return reinterpret_cast<RecordingTarget*>(self); }
    // Runs at enter and again at drop, replacing formats and data each time, so after a completed
    // drag they show what the drop was given, and after a refused one what enter saw.
    void take(PlatDataObject* object)
    {
        // The call with a null array only counts the formats; the vector is sized from it, and the
        // second call must fill exactly that many.
        formats.assign(static_cast<size_t>(plat_data_object_formats(object, nullptr, 0)), 0);
        EXPECT_EQ(plat_data_object_formats(object, formats.data(), static_cast<int32_t>(formats.size())),
                  static_cast<int32_t>(formats.size()));
        // Stays in place when the object cannot give read_format, which keeps "not offered" apart
        // from data that is present but empty.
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
                // Units below 0x80 are kept and each other unit becomes one '?', so expected
                // values for names and wide text should be ASCII. A surrogate pair would show as
                // two question marks.
                for (const char16_t* c = name; *c != 0; ++c)
                    data += static_cast<char>(*c < 0x80 ? *c : '?');
                data += '\n';
            }
        } else if (read_format == PLAT_CF_TEXT || read_format == PLAT_CF_BITMAP) {
            // These formats are copied by the size of the block, not up to a NUL, so a terminator
            // or padding inside the block would show in data.
            const auto* bytes = static_cast<const char*>(plat_global_lock(medium.hglobal));
            data.assign(bytes, plat_global_size(medium.hglobal));
            plat_global_unlock(medium.hglobal);
        } else {
            // Wide text, and any registered format such as the link, is read up to its NUL, so the
            // block has to be terminated and bytes after the terminator are ignored.
            const auto* text = static_cast<const char16_t*>(plat_global_lock(medium.hglobal));
            for (const char16_t* c = text; *c != 0; ++c)
                data += static_cast<char>(*c < 0x80 ? *c : '?');
            plat_global_unlock(medium.hglobal);
        }
        // Comes after the last read and unlock, because the block belongs to the medium and is
        // gone once released. The release must also clear the handle, which the next line checks.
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
    // The effect goes both ways: on entry it holds what the source allows, on return the target's
    // answer. It has to be saved before the answer overwrites it.
    target->offered = *effect;
    target->point = point;
    *effect = target->answer;
    return PLAT_S_OK;
}
// Gets no data object, so formats, data and offered keep what enter recorded; only the point moves
// on.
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
// Reads the data afresh but leaves offered alone, so tests see the offer made at enter.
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
// Window procedure of both the top-level and its child in the X tests. It acts on dropped files
// alone and passes other messages to the default procedure. The handle arrives in wparam and is
// this procedure's to finish, after the names and the point have been read.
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
        // Each unit is cut to its low byte, which is exact only for ASCII names such as those the
        // tests drop.
        for (const char16_t* c = name; *c != 0; ++c)
            narrow += static_cast<char>(*c);
        s_dropped_files.push_back(narrow);
    }
    PlatPoint point{};
    const int32_t inside = plat_drag_query_point(drop, &point);
    // The point follows the names as an entry of its own, so one file dropped at (250, 150) in the
    // client area gives two entries: the name, then "250,150".
    s_dropped_files.push_back(std::to_string(point.x) + "," + std::to_string(point.y) + (inside ? "" : " outside"));
    plat_drag_finish(drop);
    return 0;
}

} // namespace

TEST(DropRegistration, ATargetIsRegisteredOnceAndHeldWhileRegistered)
{
    ASSERT_NE(test_window_class(u"DropRegistration", plat_def_window_proc_w), 0);
    PlatHwnd hwnd = plat_create_window_ex_w(0, u"DropRegistration", u"", 0, 0, 0, 50, 50, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    RecordingTarget target;
    target.base.methods = &s_recording_methods;
    // Registering takes one reference and records the target as a window property; revoking undoes
    // both. The failed attempts in between must leave the count at 1, or the target would never
    // get back to 0.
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
    // Accepting files is nothing more than this extended style bit as far as the window shows, so
    // it is masked out and compared in both states.
    EXPECT_EQ(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_ACCEPTFILES, PLAT_WS_EX_ACCEPTFILES);
    plat_drag_accept_files(hwnd, 0);
    EXPECT_EQ(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE) & PLAT_WS_EX_ACCEPTFILES, 0);
    plat_destroy_window(hwnd);
    // A destroyed window is reported as an invalid handle, not as one without a registration, so
    // the handle is checked before the registration is.
    EXPECT_EQ(plat_register_drag_drop(hwnd, &target.base), PLAT_DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(plat_revoke_drag_drop(hwnd), PLAT_DRAGDROP_E_INVALIDHWND);
}

namespace {

// A top-level at (100, 100), 300 x 200, with a child at (20, 20) of its
// client area, 100 x 80.
class DropsOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: without DISPLAY the connection is never tried and probe stays null. A
        // skip still runs TearDown, which uses that null to know there is nothing to take down.
        if (!std::getenv("DISPLAY") || !(probe = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X display (the test command starts Xvfb on :99)";
        ASSERT_TRUE(server_lock.Take());
        // The list is a global filled by the window procedure, so names from an earlier test would
        // otherwise still be in it.
        s_dropped_files.clear();
        ASSERT_NE(test_window_class(u"DropsOnX", files_proc), 0);
        // A popup without a border has its client area start at the window's own corner, (100,
        // 100). The client coordinates expected for dropped files depend on that.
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
        // Destroying the top-level takes the child with it, so the child needs no call of its own.
        plat_destroy_window(top);
        settle_windows_on_x();
        XCloseDisplay(probe);
    }
    ::Window top_xid() { return plat_window_from_handle(top)->xid; }
    // Runs the source against the top-level while dispatching our messages.
    XdndHeard drag(XdndScript script)
    {
        bool done = false;
        XdndHeard heard = drag_from_another_program(top_xid(), std::move(script), &done);
        EXPECT_TRUE(done);
        return heard;
    }
    // Reads the XdndAware property of the top-level over the probe's separate connection, as
    // another program would see it. Gives the version advertised, or -1 when the property is
    // absent.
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
        // Xlib hands back 32-bit properties as an array of long, even where a long has 64 bits,
        // hence the cast. A missing property comes back with a count of 0.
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

// Screen coordinates. The child covers x 120 to 219 and y 120 to 199, so the first two points fall
// on it; (350, 250) is outside it but still on the top-level, which reaches x 399 and y 299.
constexpr PlatPoint OVER_CHILD{150, 150};
constexpr PlatPoint OVER_CHILD_AGAIN{160, 155};
constexpr PlatPoint BESIDE_CHILD{350, 250};

} // namespace

TEST_F(DropsOnX, TextTypesComeInOfferedOrderAndTheDropIsACopy)
{
    ASSERT_EQ(plat_register_drag_drop(child, &target.base), PLAT_S_OK);
    // The target is registered on the child, yet the property is read from the top-level: that is
    // the window a source looks at. It must go again when the last registration does, as the end
    // of the test checks.
    EXPECT_EQ(aware_version(), 5);
    const XdndHeard heard = drag({{{"text/plain", "plain"}, {"UTF8_STRING", "one\ntwo"}},
                                  {OVER_CHILD, OVER_CHILD_AGAIN}});
    // The first position over the child becomes enter, the second over, and the release drop. The
    // source hears one status for each position, so two here.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target.formats, (std::vector<uint32_t>{PLAT_CF_TEXT, PLAT_CF_UNICODETEXT}));
    EXPECT_EQ(target.data, "one\r\ntwo");
    EXPECT_EQ(target.offered, PLAT_DROPEFFECT_COPY);
    // The drop reports the last position, still in screen coordinates rather than the child's own.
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
    // The number of a registered format is known only at run time, so the expected lists are built
    // from this value.
    const uint32_t url = plat_register_clipboard_format_w(u"UniformResourceLocatorW");
    // In the first list the comment, the web link and the file on another host fall out, %20
    // becomes a space, and localhost counts as this machine, leaving two names. In the last, an
    // encoded NUL, a query, a relative path and a broken escape each disqualify their line, so
    // only the text remains.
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
        // Set before the drag starts, since the target already reads this format at enter.
        target.read_format = c.read;
        drag({{{"text/uri-list", c.list}, {"UTF8_STRING", "text"}}, {OVER_CHILD}});
        EXPECT_EQ(target.formats, c.formats) << c.what;
        EXPECT_EQ(target.data, c.data) << c.what;
    }
    EXPECT_EQ(plat_revoke_drag_drop(child), PLAT_S_OK);
}

// A source offering both copy and move (its XdndActionList, asking or
// suggesting one): the target sees both offered, and whichever it takes is
// answered copy; an action list without copy still gets the copy.
TEST_F(DropsOnX, AnOfferOfCopyAndMoveIsAnsweredCopy)
{
    struct Case {
        const char* action;
        std::vector<std::string> list;
        uint32_t answer;
        uint32_t offered;
    };
    const std::vector<std::string> both = {"XdndActionCopy", "XdndActionMove"};
    // In the last case the source lists only move and link, yet copy is offered too: the target
    // sees all three, answers move, and the source is still told copy.
    const Case cases[] = {
        {"XdndActionAsk", both, PLAT_DROPEFFECT_MOVE, PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_MOVE},
        {"XdndActionAsk", both, PLAT_DROPEFFECT_COPY, PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_MOVE},
        {"XdndActionCopy", both, PLAT_DROPEFFECT_MOVE, PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_MOVE},
        {"XdndActionMove", both, PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_MOVE,
         PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_MOVE},
        {"XdndActionAsk", {"XdndActionMove", "XdndActionLink"}, PLAT_DROPEFFECT_MOVE,
         PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_MOVE | PLAT_DROPEFFECT_LINK},
    };
    ASSERT_EQ(plat_register_drag_drop(child, &target.base), PLAT_S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " answered " + std::to_string(c.answer));
        target.calls.clear();
        target.answer = c.answer;
        XdndScript script{{{"UTF8_STRING", "either"}}, {OVER_CHILD, OVER_CHILD_AGAIN}, c.action};
        script.action_list = c.list;
        const XdndHeard heard = drag(script);
        EXPECT_EQ(target.offered, c.offered);
        EXPECT_EQ(heard.statuses, (std::vector<std::string>{"accept XdndActionCopy", "accept XdndActionCopy"}));
        EXPECT_EQ(heard.finished, "accepted XdndActionCopy");
        EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "drop"}));
        EXPECT_EQ(target.data, "either");
    }
    EXPECT_EQ(plat_revoke_drag_drop(child), PLAT_S_OK);
}

TEST_F(DropsOnX, AMoveIsAnsweredAsACopyAndARefusalDropsNothing)
{
    ASSERT_EQ(plat_register_drag_drop(child, &target.base), PLAT_S_OK);
    target.answer = PLAT_DROPEFFECT_MOVE;
    XdndHeard heard = drag({{{"UTF8_STRING", "moved"}}, {OVER_CHILD}, "XdndActionMove"});
    // The source suggests only a move, but copy is added to the offer. The target answers move and
    // the source hears copy, so it has no reason to delete its original.
    EXPECT_EQ(target.offered, PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_MOVE);
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"accept XdndActionCopy"}));
    EXPECT_EQ(heard.finished, "accepted XdndActionCopy");

    target.calls.clear();
    target.answer = PLAT_DROPEFFECT_NONE;
    heard = drag({{{"UTF8_STRING", "refused"}}, {OVER_CHILD}});
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"refuse"}));
    EXPECT_EQ(heard.finished, "refused");
    // After a refusal the target is told leave and never drop, so the data it took at enter is all
    // it sees.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave"}));

    // Leaving the target, then the drag leaving altogether.
    target.calls.clear();
    target.answer = PLAT_DROPEFFECT_COPY;
    // The final false makes the source leave without dropping. Three positions give accept,
    // refuse, accept, and the target sees two full enter and leave pairs; as nothing was dropped,
    // no finished message is heard.
    heard = drag({{{"UTF8_STRING", "passing"}}, {OVER_CHILD, BESIDE_CHILD, OVER_CHILD}, "XdndActionCopy", false});
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"accept XdndActionCopy", "refuse", "accept XdndActionCopy"}));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave", "enter", "leave"}));
    EXPECT_EQ(heard.finished, "(none)");
    // Each enter must give back its reference at the matching leave; only the registration's own
    // is left after two visits.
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
    // The name is decoded, %21 to '!', and the point is in client coordinates: (350, 250) less the
    // corner at (100, 100) is (250, 150).
    EXPECT_EQ(s_dropped_files, (std::vector<std::string>{"/tmp/dropped!", "250,150"}));
    EXPECT_TRUE(target.calls.empty());

    s_dropped_files.clear();
    // A window that only accepts files has no use for plain text, so the drag is refused at the
    // first position and no message reaches the window.
    heard = drag({{{"UTF8_STRING", "no files"}}, {BESIDE_CHILD}});
    EXPECT_EQ(heard.statuses, (std::vector<std::string>{"refuse"}));
    EXPECT_EQ(heard.finished, "refused");
    EXPECT_TRUE(s_dropped_files.empty());
    EXPECT_EQ(plat_revoke_drag_drop(child), PLAT_S_OK);
    plat_drag_accept_files(top, 0);
    // Both reasons to advertise are gone by now, the child's target and the top-level's file
    // style, so the property must be too.
    EXPECT_EQ(aware_version(), -1);
}

// A source whose uri-list trickles in or floods: the read ends by its
// deadline or at its ceiling, the window taking files refuses the drag
// having read the list once, and the next drag drops as ever.
TEST_F(DropsOnX, AUriListThatTricklesOrFloodsEndsAtItsDeadlineOrCeiling)
{
    constexpr uint32_t DEADLINE_MS = 2500;
    constexpr int TRICKLE_MS = 1500;
    // The trickle sends 12 KB at 1 KB every 1.5 s, about 18 s in all, so it meets the 2.5 s
    // deadline first. The floods of 8 MB and 4 MB are far over the 1 MB ceiling and end there
    // instead.
    const LoweredReadLimits limits(DEADLINE_MS, 1 << 20);
    struct Case {
        const char* what;
        LongAnswer answer;
    };
    // The large lists name one file of a very long name, which read whole
    // would be dropped.
    const Case cases[] = {
        {"1 KB every 1.5 s", {LongAnswer::PIECES, "file:///tmp/slow\r\n", 1024, TRICKLE_MS, 12 * 1024, true}},
        {"256 KB pieces as fast as taken", {LongAnswer::PIECES, "file:///tmp/", 256 << 10, 0, 8 << 20, false}},
        {"one property of 4 MB", {LongAnswer::ONE_PROPERTY, "file:///tmp/", 1 << 20, 0, 4 << 20, false}},
    };
    plat_drag_accept_files(child, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_dropped_files.clear();
        XdndScript script{{{"text/uri-list", ""}}, {OVER_CHILD}};
        script.long_type = "text/uri-list";
        script.long_answer = c.answer;
        // A steady clock, so that a change of the system time during the drag cannot upset the
        // bound.
        const auto start = std::chrono::steady_clock::now();
        const XdndHeard heard = drag(script);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The source sends one more piece after the read ended and waits
        // for it to be taken before it listens again.
        EXPECT_LT(elapsed, DEADLINE_MS + TRICKLE_MS + LONG_ANSWER_STALL_MS + 1000);
        // A single entry means the list was requested once: the refusal is remembered and the read
        // is not tried again for the same drag.
        EXPECT_EQ(heard.served, (std::vector<std::string>{"text/uri-list"}));
        EXPECT_EQ(heard.statuses, (std::vector<std::string>{"refuse"}));
        EXPECT_EQ(heard.finished, "refused");
        EXPECT_EQ(s_dropped_files.size(), 0u);
    }
    drag({{{"text/uri-list", "file:///tmp/after\r\n"}}, {OVER_CHILD}});
    // Has to stop the test when nothing was dropped, because the next line indexes the first
    // entry.
    ASSERT_FALSE(s_dropped_files.empty());
    EXPECT_EQ(s_dropped_files[0], "/tmp/after");
    plat_drag_accept_files(child, 0);
}
