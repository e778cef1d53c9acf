// Data other programs drag over a window becomes the drag data: the format
// chosen by the kinds a component accepts and the order of the offer, under
// the test command's X server (skipped, saying so, without a display), with
// a small XDND source in the test.
#include "ui/platform/plat_drag.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/plat_message.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/xdnd_source.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/images/img_codec.h"
#include "ui/platform/plat_start.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// A drop target that takes the offer, at enter, for the kinds it accepts.
struct TakingTarget {
    // Must stay the first member: the platform only hands back a pointer to this base, and
    // taking() casts that pointer to the whole struct.
    PlatDropTarget base;
    int32_t accepted = 0;
    // Starts at -2, a value no test expects, so a drag that never reaches drag_enter fails the
    // check instead of passing on a leftover 0 or -1.
    int taken = -2; // the take's result
};

TakingTarget* taking(PlatDropTarget* self)
{
    return reinterpret_cast<TakingTarget*>(self);
}

int32_t taking_enter(PlatDropTarget* self, PlatDataObject* data, uint32_t, PlatPoint point, uint32_t* effect)
{
    // The whole take happens here, at enter; the drop handler reads nothing. The result is kept
    // for the test to compare, and the source is offered a copy only when it is 0.
    taking(self)->taken = uiplat::_ui_dnd_take_offered_data(taking(self)->accepted, data, ui_point{point.x, point.y});
    *effect = taking(self)->taken == 0 ? PLAT_DROPEFFECT_COPY : PLAT_DROPEFFECT_NONE;
    return PLAT_S_OK;
}

int32_t taking_query(PlatDropTarget*, uint32_t, void** object)
{
    *object = nullptr;
    return PLAT_E_NOINTERFACE;
}
uint32_t taking_count(PlatDropTarget*)
{
    // A fixed count, because the target is a member of the fixture and lives and dies with it;
    // releasing it must free nothing.
    return 1;
}
int32_t taking_over(PlatDropTarget*, uint32_t, PlatPoint, uint32_t* effect)
{
    *effect = PLAT_DROPEFFECT_NONE;
    return PLAT_S_OK;
}
int32_t taking_leave(PlatDropTarget*)
{
    return PLAT_S_OK;
}
int32_t taking_drop(PlatDropTarget*, PlatDataObject*, uint32_t, PlatPoint, uint32_t* effect)
{
    *effect = PLAT_DROPEFFECT_NONE;
    return PLAT_S_OK;
}

const PlatDropTargetMethods s_taking_methods = {
    .query_interface = taking_query,
    .add_ref = taking_count,
    .release = taking_count,
    .drag_enter = taking_enter,
    .drag_over = taking_over,
    .drag_leave = taking_leave,
    .drop = taking_drop,
};

// What the drag data holds, as text: "text:...", "files:a|b", "(none)".
std::string drag_data()
{
    // Reads back through the same type and data calls a component would use. The type has to be
    // asked first, since it decides what kind of object the data call fills in.
    switch (uiplat::_ui_dnd_get_type()) {
    case UI_DND_TEXT: {
        char16_t* text = nullptr;
        if (uiplat::_ui_dnd_get_data(&text) != 0)
            return "(failed)";
        std::string narrow = "text:";
        // A line break is written as '|' so that it shows in the expected strings. The cast keeps
        // one byte per character, which is enough only while the test texts are ASCII.
        for (const char16_t* c = text; *c != 0; ++c)
            narrow += *c == u'\n' ? '|' : static_cast<char>(*c);
        // The returned text belongs to the caller, so each read has to free it.
        freemem(text);
        return narrow;
    }
    case UI_DND_FILES: {
        ui_dnd_file_list list{};
        if (uiplat::_ui_dnd_get_data(&list) != 0)
            return "(failed)";
        std::string joined = "files:";
        // Every name is its own allocation and so is the array that holds them: names are freed as
        // they are joined, the array after the loop.
        for (int32_t i = 0; i < list.count; ++i) {
            joined += (i > 0 ? "|" : "") + std::string(list.names[i]);
            freemem(list.names[i]);
        }
        freemem(list.names);
        return joined;
    }
    default: return "(none)";
    }
}

class TakingDrops : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without DISPLAY the second half is not evaluated and probe stays null, which is how
        // TearDown knows that there is nothing to undo.
        if (!std::getenv("DISPLAY") || !(probe = XOpenDisplay(nullptr)))
            GTEST_SKIP() << "no X display (the test command starts Xvfb)";
        ASSERT_TRUE(lock.Take());
        // The platform's start loads fonts: the project's configuration.
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        _ui_platform_start();
        // SetUp runs for each test but the class name can be registered only once in a process, so
        // the static keeps the first result for later tests.
        static const uint16_t s_class = [] {
            PlatWndClassW wc{};
            wc.wnd_proc = plat_def_window_proc_w;
            wc.class_name = u"TakingDrops";
            return plat_register_class_w(&wc);
        }();
        ASSERT_NE(s_class, 0);
        window = plat_create_window_ex_w(0, u"TakingDrops", u"taking drops", PLAT_WS_POPUP, 100, 100, 200, 100, nullptr, 0,
                                         nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        plat_show_window(window, 1);
        // The method table has to be in place before the target is registered, as the platform
        // calls through it from then on.
        target.base.methods = &s_taking_methods;
        ASSERT_EQ(plat_register_drag_drop(window, &target.base), PLAT_S_OK);
        // Works off the messages queued by creating and showing the window before it is looked up
        // by its title on the probe's own connection.
        PlatMsg msg;
        while (plat_peek_message_w(&msg, nullptr, 0, 0, PLAT_PM_REMOVE))
            plat_dispatch_message_w(&msg);
        xid = x_window_titled(probe, "taking drops");
        ASSERT_NE(xid, None);
    }
    void TearDown() override
    {
        // Runs after a skipped SetUp too. Otherwise the target is revoked while its window still
        // exists, and the drag type is reset so that no data carries over into the next test.
        if (probe == nullptr)
            return;
        (void)plat_revoke_drag_drop(window);
        plat_destroy_window(window);
        (void)uiplat::_ui_dnd_set_type(0);
        _ui_plat_set_queries(nullptr);
        XCloseDisplay(probe);
    }
    // Runs one complete drag over the window. The order of types is the order of the offer. The
    // pointer goes to 150, 150, which lies inside the window: it covers 100 to 300 across and 100
    // to 200 down.
    void offer(int32_t accepted, std::vector<std::pair<std::string, std::string>> types)
    {
        target.accepted = accepted;
        target.taken = -2;
        bool done = false;
        (void)drag_from_another_program(xid, XdndScript{std::move(types), {{150, 150}}, "XdndActionCopy", false},
                                        &done);
        EXPECT_TRUE(done);
    }

    Display* probe = nullptr;
    XServerLock lock;
    PlatHwnd window = nullptr;
    ::Window xid = None;
    TakingTarget target;
};

} // namespace

TEST_F(TakingDrops, TheAcceptedKindsAndTheOfferOrderChooseTheData)
{
    struct Case {
        const char* what;
        int32_t accepted;
        std::vector<std::pair<std::string, std::string>> offer;
        int taken;
        std::string data;
    };
    const Case cases[] = {
        {"narrow text offered first, the wide text is taken", UI_DND_TEXT,
         {{"text/plain", "narrow"}, {"UTF8_STRING", "wide\nlines"}}, 0, "text:wide|lines"},
        {"narrow text alone", UI_DND_TEXT, {{"text/plain", "only narrow"}}, 0, "text:only narrow"},
        {"files offered before text win for a component taking both", UI_DND_FILES | UI_DND_TEXT,
         {{"text/uri-list", "file:///tmp/one%20file\r\nfile:///tmp/two\r\n"}, {"UTF8_STRING", "text"}}, 0,
         "files:/tmp/one file|/tmp/two"},
        {"text offered first wins", UI_DND_FILES | UI_DND_TEXT,
         {{"UTF8_STRING", "text first"}, {"text/uri-list", "file:///tmp/later\r\n"}}, 0, "text:text first"},
        {"a link is a one-name list", UI_DND_FILES, {{"text/uri-list", "https://example.invalid/a\r\n"}}, 0,
         "files:https://example.invalid/a"},
        {"files for a component taking only text", UI_DND_TEXT, {{"text/uri-list", "file:///tmp/x\r\n"}}, -1,
         "(none)"},
        {"nothing accepted", 0, {{"UTF8_STRING", "ignored"}}, -1, "(none)"},
    };
    for (const Case& c : cases) {
        offer(c.accepted, c.offer);
        EXPECT_EQ(target.taken, c.taken) << c.what;
        EXPECT_EQ(drag_data(), c.data) << c.what;
        ui_point pointer{};
        ASSERT_EQ(uiplat::_ui_dnd_get_pointer_pos(&pointer), 0);
        // The position is in screen coordinates: relative to the window, whose left edge is at
        // 100, it would be 50. It is expected for refused offers as well.
        EXPECT_EQ(pointer.x, 150) << c.what;
    }
}

TEST_F(TakingDrops, AnOfferedPngBecomesTheImageOfAComponentTakingImages)
{
    // A 2 x 1 picture, red then blue, both opaque.
    static const char png[] = "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x02\x00\x00\x00\x01\x08\x06\x00\x00\x00"
                              "\xf4\x22\x7f\x8a\x00\x00\x00\x0eIDAT\x78\x9c\x63\xf8\xcf\xc0\x00\x42\xff\x01\x0f\xf9\x03"
                              "\xfd\x85\x11\x99\x76\x00\x00\x00\x00IEND\xae\x42\x60\x82";
    // The length is given because the picture contains zero bytes, which would end a plain C
    // string early; the 1 taken off is the literal's own terminator.
    const std::string bytes(png, sizeof png - 1);
    ui_img_queries images{};
    images.size = sizeof images;
    images.image_decode_data = _ui_image_decode_data;
    _ui_img_set_queries(&images);

    // Text offered first still loses to the image for a component taking
    // images only; one taking text as well takes what came first.
    offer(UI_DND_IMAGE, {{"UTF8_STRING", "words"}, {"image/png", bytes}});
    EXPECT_EQ(target.taken, 0);
    ASSERT_EQ(uiplat::_ui_dnd_get_type(), UI_DND_IMAGE);
    ui_image_info image{};
    ASSERT_EQ(uiplat::_ui_dnd_get_data(&image), 0);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    ASSERT_NE(image.pixels, nullptr);
    // Bytes per pixel. Only 4 is accepted below, so the second pixel starts at offset 4; its first
    // three bytes are compared in red, green, blue order and the fourth is left out.
    const int32_t step = image.depth >= 24 ? 4 : 1;
    ASSERT_EQ(step, 4) << image.depth;
    EXPECT_EQ(std::vector<int>(image.pixels, image.pixels + 3), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(std::vector<int>(image.pixels + 4, image.pixels + 7), (std::vector<int>{0, 0, 255}));
    // The pixel buffer was handed over by the data call, so it is released here, after the last
    // comparison.
    freemem(image.pixels);

    offer(UI_DND_IMAGE | UI_DND_TEXT, {{"UTF8_STRING", "words"}, {"image/png", bytes}});
    EXPECT_EQ(drag_data(), "text:words");

    // Bytes that are no picture give nothing.
    offer(UI_DND_IMAGE, {{"image/png", "not a picture"}});
    // The offer before this one left text behind, so "(none)" also shows that a failed decode does
    // not keep the earlier data.
    EXPECT_EQ(target.taken, -1);
    EXPECT_EQ(drag_data(), "(none)");
    _ui_img_set_queries(nullptr);
}
