// The interactive mode under the X server: the verdict dialog's window, its
// pages, texts and ink, the copy to the clipboard, the About dialog and
// closing, run in children of this program (the toolkit starts once per
// process) and as the check program itself; and the program's start
// without a display.
#include "check/vexil_dialog.h"

// The test framework before the X headers, whose macros (None, Bool) would
// rename its declarations.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check/vexil_extract.h"
#include "check/vexil_modes.h"
#include "check/vexil_releases.h"
#include "check/vexil_verdict.h"
#include "coretools/messages/msg_format.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_diag.h"
#include "platform/display/internal/plat_display_internal.h"
#include "platform/plat_env.h"
#include "platform/plat_registry.h"
#include "platform/plat_resource.h"
#include "tests/check/check_child.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/x_server_lock.h"
#include "tests/support/xclip_tool.h"
#include "ui/database/ids/loop_attr_ids.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/graphics/gfx_font.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_class.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_toolkit.h"
#include "zarevud/baselib/btk_i18n.h"

#if __has_include(<X11/extensions/XTest.h>)
#include <X11/extensions/XTest.h>
#define ZV_HAVE_XTEST 1
#endif

namespace {

constexpr const char* TITLE = "Orvo Lumaris - GPU Hardware Check ";
constexpr const char* PASSED_TEXT = "Congratulations, your current graphic card (GPU) supports Orvo Lumaris\n";
// The theme's dialog background, 0xRRGGBB.
constexpr uint32_t DIALOG_BACKGROUND = 0xF0F3F7;

bool have_display()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

// A component's rectangle on the screen.
ui_rect screen_rect(const char* dialog, const char* component)
{
    ui_rect rect{-1, -1, 0, 0};
    (void)ui_do_operation(dialog, component, UI_OP_GET_COMP_SCREEN_RECT, &rect);
    return rect;
}

std::string wide_label(const char* dialog, const char* component)
{
    char16_t* label = nullptr;
    if (ui_inquire(dialog, component, UI_ATTR_LABEL, &label) != 0)
        return "<none>";
    const std::string text = narrow(label);
    (void)ui_free(UI_ATTR_LABEL, label);
    return text;
}

int32_t int_attr(const char* dialog, const char* component, int32_t attribute)
{
    int32_t value = -1;
    (void)ui_inquire(dialog, component, attribute, &value);
    return value;
}

std::string text_attr(const char* dialog, const char* component, int32_t attribute)
{
    char* value = nullptr;
    if (ui_inquire(dialog, component, attribute, &value) != 0 || value == nullptr)
        return "<none>";
    const std::string text = value;
    (void)ui_free(attribute, value);
    return text;
}

// What the screen shows in a rectangle, read through a connection of our
// own, as 0xRRGGBB values row by row.
std::vector<uint32_t> screen_pixels(const ui_rect& rect)
{
    std::vector<uint32_t> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || rect.width <= 0 || rect.height <= 0)
        return pixels;
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, static_cast<unsigned>(rect.width),
                              static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (image != nullptr) {
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

// Ink: pixels dark enough to be text or a picture's outline.
size_t ink_in(const ui_rect& rect)
{
    size_t count = 0;
    for (uint32_t pixel : screen_pixels(rect)) {
        const uint32_t r = pixel >> 16, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        if (r * 299 + g * 587 + b * 114 < 128 * 1000)
            ++count;
    }
    return count;
}

// The top-level window whose _NET_WM_NAME is the title when it is viewable,
// else 0: a child of the root, or of a frame a window manager put it in.
Window viewable_window_under(Display* display, Window under, const char* title, int depth)
{
    const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XWindowAttributes attributes{};
        const bool named = XGetWindowProperty(display, children[i], net_name, 0, 256, False, utf8, &type, &format,
                                              &items, &after, &data) == Success &&
                           data != nullptr && std::string(reinterpret_cast<char*>(data), items) == title;
        if (data != nullptr)
            XFree(data);
        if (named && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
            found = children[i];
        else if (!named && depth > 0)
            found = viewable_window_under(display, children[i], title, depth - 1);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

Window viewable_window(Display* display, const char* title)
{
    return viewable_window_under(display, DefaultRootWindow(display), title, 2);
}

// ---- The dialog in a child of this program ----------------------------------------------------

// What runs inside the loop of the dialog the child shows next, once it
// shows: its window is viewable on the server and what the mapping brought
// the toolkit's connection (the exposures, the painting they ask for) is
// handled.
struct ShownStep {
    const char* title = nullptr;
    void (*step)() = nullptr;
    bool ran = false;
};
// One record per dialog awaited, each named by its timers: a step that
// shows a dialog of its own runs that dialog's loop inside its timer's
// callback, where the same timer may tick again, and such a tick must
// neither run the step twice nor take the inner dialog's step.
std::deque<ShownStep> s_shown_steps;

int run_shown_step(intptr_t record, intptr_t)
{
    ShownStep& shown = *reinterpret_cast<ShownStep*>(record);
    if (shown.ran)
        return 0;
    shown.ran = true;
    // Whatever waits to be drawn is drawn first, and the drawing has reached
    // the server before another connection reads the screen.
    (void)ui_update();
    XSync(plat_display_connection(plat_queue_current()), False);
    shown.step();
    std::fflush(stdout);
    return 0;
}

// Looks for the dialog's window every 10 ms (for up to 20 s; then the step
// runs all the same, and its checks tell what was not shown).
int await_shown(intptr_t tries, intptr_t record)
{
    static Display* probe = XOpenDisplay(nullptr);
    const ShownStep& shown = *reinterpret_cast<const ShownStep*>(record);
    if ((probe == nullptr || viewable_window(probe, shown.title) == 0) && tries < 2000 &&
        ui_set_timer(10, await_shown, tries + 1, record) != nullptr)
        return 0;
    // Every event of the mapping is read from the toolkit's connection now:
    // the loop handles them, and paints, before it takes the next timer.
    XSync(plat_display_connection(plat_queue_current()), False);
    if (ui_set_timer(1, run_shown_step, record, 0) == nullptr)
        return run_shown_step(record, 0);
    return 0;
}

// False when no timer could be set. What the toolkit asked of the server
// before (a dialog of the same title destroyed a moment ago, say) is done
// there first, so that the look-out cannot take that dialog's window for
// the one to come.
bool when_shown(const char* title, void (*step)())
{
    XSync(plat_display_connection(plat_queue_current()), False);
    ShownStep& shown = s_shown_steps.emplace_back();
    shown.title = title;
    shown.step = step;
    return ui_set_timer(10, await_shown, 0, reinterpret_cast<intptr_t>(&shown)) != nullptr;
}

// The checks of a child run, written inside the dialog's loop once it
// shows, one "name=value" line each; the parent compares them.
using Inspector = void (*)();
Inspector s_inspector = nullptr;

void inspect_and_close()
{
    s_inspector();
    std::fflush(stdout);
    (void)vexil_close_dialog_callback(0, 0);
}

// Starts the toolkit as the program does and shows the verdict dialog on
// the page; the inspector runs once it shows. The child's exit code is 0
// when the dialog was made and closed.
// The child ends without running its exit handler, so its private
// directory is made in a folder of the test's, which goes with the test.
ForkResult show_in_child(int page, const char* program_path, const char* release_text, Inspector inspector,
                         Inspector before_start = nullptr)
{
    const ScratchDir temporary;
    const std::string base = temporary.path();
    return run_in_child([=] {
        plat_env_set("TEMP", base.c_str());
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        if (before_start != nullptr)
            before_start();
        if (vexil_start_ui(0, nullptr) != 0)
            return 10;
        s_inspector = inspector;
        if (!when_shown(TITLE, inspect_and_close))
            return 11;
        return vexil_show_verdict_dialog(page, program_path, release_text) == 0 ? 0 : 12;
    });
}

std::string line_of(const std::string& out, const std::string& name)
{
    const std::string key = name + "=";
    const size_t at = out.find(key);
    if (at == std::string::npos)
        return "<missing>";
    const size_t end = out.find('\n', at);
    return out.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

void print_rect(const char* name, const ui_rect& rect)
{
    std::printf("%s=%d,%d,%d,%d\n", name, rect.x, rect.y, rect.width, rect.height);
}

void inspect_passed_page()
{
    const char* dialog = VEXIL_VERDICT_DIALOG;
    std::printf("label=%s\n", wide_label(dialog, "HWVOrvoVLabel").c_str());
    std::printf("copy=%s\n", wide_label(dialog, "ClipBoardBtn").c_str());
    std::printf("about=%s\n", wide_label(dialog, "AboutBtn").c_str());
    std::printf("close=%s\n", wide_label(dialog, "closeBtn").c_str());
    std::printf("link=%s\n", wide_label(dialog, "RunOrvoLink").c_str());
    std::printf("link_visible=%d\n", int_attr(dialog, "RunOrvoLink", UI_ATTR_VISIBLE));
    for (const char* shown : {"HWVOrvoVLabel", "ClipBoardBtn", "AboutBtn", "closeBtn", "RunOrvoLink", "ImageLabel"})
        std::printf("ink_%s=%d\n", shown, ink_in(screen_rect(dialog, shown)) > 0 ? 1 : 0);
    const ui_rect close = screen_rect(dialog, "closeBtn");
    const ui_rect whole = screen_rect(dialog, dialog);
    // The empty cell of the button row, left of the Close button.
    const ui_rect empty = {whole.x + 4, close.y, close.x - 44 - whole.x, close.height};
    std::printf("ink_empty=%d\n", ink_in(empty) > 0 ? 1 : 0);
    const std::vector<uint32_t> corner = screen_pixels({empty.x + empty.width / 2, empty.y + empty.height / 2, 1, 1});
    // Inside the theme's four-pixel frame.
    const std::vector<uint32_t> bottom = screen_pixels({whole.x + 8, whole.y + whole.height - 8, 1, 1});
    std::printf("background=%06X,%06X\n", corner.empty() ? 0u : corner[0], bottom.empty() ? 0u : bottom[0]);
    print_rect("copy_rect", screen_rect(dialog, "ClipBoardBtn"));
    print_rect("dialog_rect", whole);
}

} // namespace

TEST(VexilDialog, ThePassedPageShowsItsTextButtonsAndLinkInInk)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ForkResult child = show_in_child(0, "/opt/orvo/bin/trivane.exe", "5.0.3.0", inspect_passed_page);
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    EXPECT_EQ(line_of(child.out, "label"), "Congratulations, your current graphic card (GPU) supports Orvo Lumaris")
        << child.out;
    EXPECT_EQ(line_of(child.out, "copy"), "Copy to Clipboard");
    EXPECT_EQ(line_of(child.out, "about"), "About...");
    EXPECT_EQ(line_of(child.out, "close"), "Close");
    EXPECT_EQ(line_of(child.out, "link"), "Click here to start Orvo and use Orvo Lumaris");
    EXPECT_EQ(line_of(child.out, "link_visible"), "1");
    for (const char* shown : {"HWVOrvoVLabel", "ClipBoardBtn", "AboutBtn", "closeBtn", "RunOrvoLink", "ImageLabel"})
        EXPECT_EQ(line_of(child.out, std::string("ink_") + shown), "1") << shown << "\n" << child.out;
    EXPECT_EQ(line_of(child.out, "ink_empty"), "0") << child.out;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%06X,%06X", DIALOG_BACKGROUND, DIALOG_BACKGROUND);
    EXPECT_EQ(line_of(child.out, "background"), expected) << child.out;
}

namespace {

void inspect_page_choice()
{
    const char* dialog = VEXIL_VERDICT_DIALOG;
    std::printf("page=%s\n", text_attr(dialog, "OptionsTab", UI_ATTR_SELECTED_NAME).c_str());
    std::printf("image=%s\n", text_attr(dialog, "ImageLabel", UI_ATTR_BITMAP).c_str());
    std::printf("link_visible=%d\n", int_attr(dialog, "RunOrvoLink", UI_ATTR_VISIBLE));
}

} // namespace

TEST(VexilDialog, EachPageShowsItsTabImageAndLinkOnlyWithAProgram)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    struct Case {
        int page;
        const char* program;
        const char* tab;
        const char* image;
        const char* link_visible;
    };
    const Case cases[] = {
        {0, "/opt/orvo/bin/trivane.exe", "HWVOrvoVopt", "UI info image", "1"},
        {1, "", "HWXopt", "UI warning image", "0"},
        {2, "", "DRVXopt", "UI warning image", "0"},
        {3, "/opt/orvo/bin/trivane.exe", "RAMXopt", "UI warning image", "1"},
        {3, "", "RAMXopt", "UI warning image", "0"},
        {4, "", "HWVOrvoXopt", "UI info image", "0"},
    };
    for (const Case& c : cases) {
        const ForkResult child = show_in_child(c.page, c.program, "5.0.3.0", inspect_page_choice);
        ASSERT_EQ(child.exit_code, 0) << c.page << child.out << child.err;
        EXPECT_EQ(line_of(child.out, "page"), c.tab) << c.page;
        EXPECT_EQ(line_of(child.out, "image"), c.image) << c.page;
        EXPECT_EQ(line_of(child.out, "link_visible"), c.link_visible) << c.page << " " << c.program;
    }
}

namespace {

void copy_low_memory_page()
{
    std::printf("copied=%d\n", vexil_copy_callback(0, 0));
    int status = -1;
    const std::string clipboard = xclip_tool::get("UTF8_STRING", &status);
    std::printf("same=%d\n", clipboard == wide_label(VEXIL_VERDICT_DIALOG, "RAMXLabel") ? 1 : 0);
    std::printf("length=%zu\n", clipboard.size());
}

} // namespace

TEST(VexilDialog, CopyPutsTheShownPagesTextOnTheClipboard)
{
    if (!have_display() || !xclip_tool::available())
        GTEST_SKIP() << "no X display or no xclip";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ForkResult child = show_in_child(3, "", "", copy_low_memory_page);
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    EXPECT_EQ(line_of(child.out, "copied"), "0");
    EXPECT_EQ(line_of(child.out, "same"), "1") << child.out;
    EXPECT_NE(line_of(child.out, "length"), "0");
}

TEST(VexilDialog, CopyWithoutTheDialogCopiesNothing)
{
    const ForkResult child = run_in_child([] {
        std::printf("copied=%d\n", vexil_copy_callback(0, 0));
        return 0;
    });
    EXPECT_EQ(line_of(child.out, "copied"), "-1");
}

// ---- The check program itself -------------------------------------------------------------------

namespace {

// The check program run in the background, to be driven while it shows.
struct RunningCheck {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

RunningCheck start_gpucheck(const std::vector<std::string>& added, const std::string& library_dir)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "VEXILDBG=", 9) != 0 && std::strncmp(*entry, "LD_LIBRARY_PATH=", 16) != 0 &&
            std::strncmp(*entry, "FAKE_CUDA_", 10) != 0 && std::strncmp(*entry, "TMPDIR=", 7) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back("LD_LIBRARY_PATH=" + library_dir);
    for (const std::string& entry : added)
        environment.push_back(entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(GPUCHECK_PATH), nullptr};
    RunningCheck running;
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        return running;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (posix_spawn(&running.pid, GPUCHECK_PATH, &actions, nullptr, argv, envp.data()) != 0)
        running.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    running.out = out_pipe[0];
    running.err = err_pipe[0];
    return running;
}

// The top-level window whose _NET_WM_NAME is the title, once it is viewable
// (up to the time-out); 0 when none came.
Window wait_for_window(Display* display, const char* title, int seconds)
{
    for (int tries = 0; tries < seconds * 10; ++tries) {
        if (const Window found = viewable_window(display, title))
            return found;
        usleep(100000);
    }
    return 0;
}

std::string wm_name(Display* display, Window window)
{
    XTextProperty property{};
    std::string name;
    if (XGetWMName(display, window, &property) != 0 && property.value != nullptr) {
        name.assign(reinterpret_cast<char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return name;
}

// Writes what the screen shows of the rectangle as a PNG for people to
// look at (the tests never compare it).
void keep_screenshot(Display* display, const ui_rect& rect, const std::string& path)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                              static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), AllPlanes,
                              ZPixmap);
    if (image == nullptr)
        return;
    std::vector<png_byte> rows(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) * 3);
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            png_byte* at = &rows[(static_cast<size_t>(y) * static_cast<size_t>(rect.width) + static_cast<size_t>(x)) * 3];
            at[0] = static_cast<png_byte>((pixel >> 16) & 0xFF);
            at[1] = static_cast<png_byte>((pixel >> 8) & 0xFF);
            at[2] = static_cast<png_byte>(pixel & 0xFF);
        }
    XDestroyImage(image);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(rect.width);
    png.height = static_cast<png_uint_32>(rect.height);
    png.format = PNG_FORMAT_RGB;
    (void)png_image_write_to_file(&png, path.c_str(), 0, rows.data(), 0, nullptr);
}

int count_private_directories(const std::string& folder)
{
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            count += std::strncmp(entry->d_name, "gpucheck-", 9) == 0 ? 1 : 0;
        closedir(dir);
    }
    return count;
}

} // namespace

// The program without argument under the X server: a passing card and an
// accepted release. Its window maps with the title, the copy button puts
// the verdict on the clipboard for other programs, and closing the window
// ends the program with 0, no output and its private directory gone.
TEST(VexilDialogProgram, TheWindowMapsCopiesTheVerdictAndClosesCleanly)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!have_display() || !xclip_tool::available())
        GTEST_SKIP() << "no X display or no xclip";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    // Where the copy button is: from the same dialog in a child.
    const ForkResult shown = show_in_child(0, "/opt/orvo/bin/trivane.exe", "5.0.3.0", inspect_passed_page);
    ASSERT_EQ(shown.exit_code, 0) << shown.out << shown.err;
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(line_of(shown.out, "copy_rect").c_str(), "%d,%d,%d,%d", &x, &y, &width, &height), 4);
    ui_rect dialog{};
    ASSERT_EQ(std::sscanf(line_of(shown.out, "dialog_rect").c_str(), "%d,%d,%d,%d", &dialog.x, &dialog.y,
                          &dialog.width, &dialog.height),
              4);

    ScratchFolder folder;
    const std::string registry = folder.path() + "/registry";
    plat_env_set("KVX_REGISTRY_DIR", registry.c_str());
    plat_env_set("KVX_REGISTRY_MACHINE_DIR", (registry + "/machine").c_str());
    PlatHKey key = nullptr;
    const std::string path = std::string(VEXIL_PRODUCT_KEY) + "Orvo 5";
    ASSERT_EQ(plat_reg_create_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                       PLAT_KEY_ALL_ACCESS | PLAT_KEY_WOW64_64KEY, nullptr, &key, nullptr),
              0);
    for (const auto& [name, value] :
         {std::pair<const char*, std::string>{"InstallLocation", folder.path() + "/Orvo 5"},
          std::pair<const char*, std::string>{"Release", "5.0.3.0"}})
        ASSERT_EQ(plat_reg_set_value_ex_a(key, name, 0, PLAT_REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                                          static_cast<uint32_t>(value.size() + 1)),
                  0);
    (void)plat_reg_close_key(key);
    const std::string temporary = folder.path() + "/tmp";
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);

    const RunningCheck running = start_gpucheck(
        {"TMPDIR=" + temporary, std::string("FONTCONFIG_FILE=") + ZV_TEST_FONTS_CONF, "KVX_REGISTRY_DIR=" + registry, "KVX_REGISTRY_MACHINE_DIR=" + registry + "/machine",
         "FAKE_CUDA_VERSION=11040", "FAKE_CUDA_DEVICES=Big Card=8589934592"},
        FAKE_CUDA_FULL_DIR);
    ASSERT_GT(running.pid, 0);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = wait_for_window(display, TITLE, 60);
    EXPECT_NE(window, 0u);
    if (window != 0) {
        EXPECT_EQ(wm_name(display, window), TITLE);
        // Painted by now: what it shows is kept for people.
        usleep(500000);
        (void)mkdir(ZV_ARTIFACT_DIR, 0755);
        keep_screenshot(display, {dialog.x - 8, dialog.y - 32, dialog.width + 16, dialog.height + 40},
                        std::string(ZV_ARTIFACT_DIR) + "/verdict_dialog.png");

        XTestFakeMotionEvent(display, -1, x + width / 2, y + height / 2, 0);
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
        std::string copied;
        int status = -1;
        for (int tries = 0; tries < 50 && copied != PASSED_TEXT; ++tries) {
            usleep(100000);
            copied = xclip_tool::get("UTF8_STRING", &status);
        }
        EXPECT_EQ(copied, PASSED_TEXT);

        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &close);
        XSync(display, False);
    }
    XCloseDisplay(display);
    if (window == 0)
        (void)kill(running.pid, SIGTERM);
    const std::string out = read_all(running.out);
    const std::string err = read_all(running.err);
    int wait_status = 0;
    ASSERT_EQ(waitpid(running.pid, &wait_status, 0), running.pid);
    ASSERT_TRUE(WIFEXITED(wait_status)) << out << err;
    EXPECT_EQ(WEXITSTATUS(wait_status), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_EQ(count_private_directories(temporary), 0);
#endif
}

// ---- The run link and the About dialog -------------------------------------------------------------

namespace {

int s_about_opened = 0;

void close_about()
{
    ++s_about_opened;
    std::printf("about_title=%s\n", wide_label(VEXIL_ABOUT_DIALOG, VEXIL_ABOUT_DIALOG).c_str());
    (void)vexil_close_about_callback(0, 0);
}

void open_about_twice()
{
    for (int round = 0; round < 2; ++round) {
        (void)when_shown("About Orvo - GPU hardware Check", close_about);
        std::printf("about_%d=%d\n", round, vexil_show_about());
    }
    std::printf("about_opened=%d\n", s_about_opened);
}

} // namespace

namespace {

std::string one_line(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = c == '\n' ? '|' : c;
    return out;
}

void read_and_end_the_box()
{
    std::printf("box_title=%s\n", wide_label(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_DIALOG_NAME).c_str());
    std::printf("box_text=%s\n", one_line(wide_label(UI_MESSAGE_DIALOG_NAME, "message.0")).c_str());
    std::fflush(stdout);
    (void)ui_exit_device(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_OK);
}

void run_a_missing_product()
{
    (void)when_shown("Cannot Run Orvo", read_and_end_the_box);
    const int ran = vexil_run_product_callback(0, 0);
    std::printf("\nran=%d\n", ran);
    std::printf("sensitive=%d\n", int_attr(VEXIL_VERDICT_DIALOG, "RunOrvoLink", UI_ATTR_SENSITIVE));
}

} // namespace

// A program that is not there: the console line with the system's code,
// then a message box that tells the user, and the link stays insensitive.
TEST(VexilDialog, AMissingProgramIsReportedOnTheConsoleAndInAMessageBox)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const std::string program = "/nonexistent/Orvo 5/bin/trivane.exe";
    const ForkResult child = show_in_child(0, program.c_str(), "5.0.3.0", run_a_missing_product);
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    EXPECT_EQ(child.out.find("ERROR: couldn't launch " + program + " (2) "), 0u) << child.out;
    EXPECT_EQ(line_of(child.out, "ran"), "-1");
    EXPECT_EQ(line_of(child.out, "sensitive"), "0");
    EXPECT_EQ(line_of(child.out, "box_title"), "Cannot Run Orvo") << child.out;
    EXPECT_EQ(line_of(child.out, "box_text"),
              "We could not run Orvo 5.0.3.0 which is installed on your machine.|Please try and run Orvo manually.");
}

namespace {

void read_the_box_width()
{
    std::printf("\nbox_width=%d\n", screen_rect(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_DIALOG_NAME).width);
    std::printf("message_width=%d\n", screen_rect(UI_MESSAGE_DIALOG_NAME, "message.0").width);
    std::fflush(stdout);
    (void)ui_exit_device(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_OK);
}

void run_a_missing_product_for_its_width()
{
    (void)when_shown("Cannot Run Orvo", read_the_box_width);
    (void)vexil_run_product_callback(0, 0);
}

} // namespace

// A release text in Arabic is joined in the Cannot Run box: ten letters beh
// take the room of their joined forms, well short of the same ten letters
// in their isolated presentation forms, which nothing joins.
TEST(VexilDialog, AnArabicReleaseTextIsJoinedInTheCannotRunBox)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const std::string program = "/nonexistent/Orvo 5/bin/trivane.exe";
    std::string joined_release, isolated_release;
    for (int i = 0; i < 10; ++i) {
        joined_release += "\u0628";   // beh
        isolated_release += "\uFE8F"; // beh, isolated form
    }
    const ForkResult joined = show_in_child(0, program.c_str(), joined_release.c_str(), run_a_missing_product_for_its_width);
    ASSERT_EQ(joined.exit_code, 0) << joined.out << joined.err;
    const ForkResult isolated =
        show_in_child(0, program.c_str(), isolated_release.c_str(), run_a_missing_product_for_its_width);
    ASSERT_EQ(isolated.exit_code, 0) << isolated.out << isolated.err;
    const int joined_box = std::atoi(line_of(joined.out, "box_width").c_str());
    const int isolated_box = std::atoi(line_of(isolated.out, "box_width").c_str());
    const int joined_message = std::atoi(line_of(joined.out, "message_width").c_str());
    const int isolated_message = std::atoi(line_of(isolated.out, "message_width").c_str());
    ASSERT_GT(joined_box, 0) << joined.out;
    ASSERT_GT(joined_message, 0) << joined.out;
    RecordProperty("joined_box", joined_box);
    RecordProperty("isolated_box", isolated_box);
    // Each joined letter is a few pixels narrower than its isolated form.
    EXPECT_LE(joined_message + 30, isolated_message) << joined.out << isolated.out;
    EXPECT_LE(joined_box + 30, isolated_box) << joined.out << isolated.out;
}

// About opens its own dialog in a loop of its own; closed, it can be opened
// again.
TEST(VexilDialog, AboutClosesAloneAndOpensAgain)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ForkResult child = show_in_child(4, "", "", open_about_twice);
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    EXPECT_EQ(line_of(child.out, "about_0"), "0");
    EXPECT_EQ(line_of(child.out, "about_1"), "0") << child.err;
    EXPECT_EQ(line_of(child.out, "about_opened"), "2");
    EXPECT_EQ(line_of(child.out, "about_title"), "About Orvo - GPU hardware Check");
}

// A verdict dialog that cannot be made (its definition's name taken by a
// folder) ends the mode with 1, and nothing is shown.
TEST(VexilDialog, ADialogThatCannotBeMadeEndsTheModeWithOne)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ScratchDir temporary;
    const ForkResult child = run_in_child([&temporary] {
        plat_env_set("TEMP", temporary.path().c_str());
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        const std::string& directory = vexil_temp_directory();
        if (directory.empty() || mkdir((directory + "/VexilDlg.res").c_str(), 0700) != 0)
            return 20;
        const int result = vexil_run_dialog_mode();
        (void)rmdir((directory + "/VexilDlg.res").c_str());
        return result;
    });
    EXPECT_EQ(child.exit_code, 1) << child.out << child.err;
}

// ---- The verdict dialog's tab, buttons and keys -------------------------------------------------

namespace {

enum : int32_t {
    GLOBAL_NATIVE_INSTANCE = 4041,
    GLOBAL_TRAIL_OUTPUT = 4005,
};

// Ends a dialog that did not close by itself, noting it.
int close_late(intptr_t, intptr_t)
{
    std::printf("closed_late=1\n");
    std::fflush(stdout);
    (void)vexil_close_dialog_callback(0, 0);
    return 0;
}

// Like show_in_child, but the inspector leaves the dialog open (it closes
// it through the user's input); after 8 s it is closed and that noted.
// Without the theme the toolkit starts as the program does otherwise.
ForkResult show_until_closed(int page, Inspector inspector, bool themed = true, const char* program_path = "",
                             const char* release_text = "")
{
    const ScratchDir temporary;
    const std::string base = temporary.path();
    return run_in_child([=] {
        plat_env_set("TEMP", base.c_str());
        plat_env_set("FONTCONFIG_FILE", ZV_TEST_FONTS_CONF);
        if (themed) {
            if (vexil_start_ui(0, nullptr) != 0)
                return 10;
        } else {
            (void)plat_env_set("VEXILDLG_DIRECTORY", ".");
            (void)ui_global_modify(GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
            int32_t count = 0;
            if (ui_initialize(&count, nullptr, "VexilDlg", "VexilDlg") != 0)
                return 10;
            (void)ui_global_modify(GLOBAL_TRAIL_OUTPUT, 0);
            vexil_init_messages();
        }
        if (!when_shown(TITLE, inspector) || ui_set_timer(8000, close_late, 0, 0) == nullptr)
            return 11;
        return vexil_show_verdict_dialog(page, program_path, release_text) == 0 ? 0 : 12;
    });
}

// Moves the pointer over the middle of the rectangle and presses and
// releases there through XTest, times times: the key when keysym is not 0,
// else the first button. Presses are 700 ms apart, more than a double
// click takes.
void press_over(const ui_rect& rect, unsigned long keysym, int times = 1)
{
#ifdef ZV_HAVE_XTEST
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XTestFakeMotionEvent(display, -1, rect.x + rect.width / 2, rect.y + rect.height / 2, 0);
    const KeyCode code = keysym != 0 ? XKeysymToKeycode(display, keysym) : 0;
    for (int press = 0; press < times; ++press) {
        if (press > 0) {
            XSync(display, False);
            usleep(700000);
        }
        if (keysym != 0) {
            XTestFakeKeyEvent(display, code, True, 0);
            XTestFakeKeyEvent(display, code, False, 0);
        } else {
            XTestFakeButtonEvent(display, 1, True, 0);
            XTestFakeButtonEvent(display, 1, False, 0);
        }
    }
    XSync(display, False);
    XCloseDisplay(display);
#else
    (void)rect;
    (void)keysym;
    (void)times;
#endif
}

// Moves the pointer to the screen's top left corner, off every dialog: a
// button under a resting pointer shows its hot face, whichever test left
// the pointer there.
void park_pointer()
{
#ifdef ZV_HAVE_XTEST
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XTestFakeMotionEvent(display, -1, 0, 0, 0);
    XSync(display, False);
    XCloseDisplay(display);
#endif
}

ui_rect rect_line(const std::string& out, const std::string& name)
{
    ui_rect rect{0, 0, 0, 0};
    (void)std::sscanf(line_of(out, name).c_str(), "%d,%d,%d,%d", &rect.x, &rect.y, &rect.width, &rect.height);
    return rect;
}

void inspect_low_memory_page_and_press_esc()
{
    const char* dialog = VEXIL_VERDICT_DIALOG;
    std::printf("page=%s\n", text_attr(dialog, "OptionsTab", UI_ATTR_SELECTED_NAME).c_str());
    std::printf("item=%d\n", int_attr(dialog, "OptionsTab", UI_ATTR_SELECTED_ITEM));
    for (const char* page : VEXIL_PAGE_NAMES)
        std::printf("shown_%s=%d\n", page, int_attr(dialog, page, UI_ATTR_VISIBLE));
    print_rect("tab_rect", screen_rect(dialog, "OptionsTab"));
    print_rect("page_rect", screen_rect(dialog, "RAMXopt"));
    print_rect("separator_rect", screen_rect(dialog, "CommitSeparator"));
    print_rect("close_rect", screen_rect(dialog, "closeBtn"));
    const ui_rect whole = screen_rect(dialog, dialog);
    print_rect("dialog_rect", whole);
    std::fflush(stdout);
    press_over(whole, XK_Escape);
}

} // namespace

// The undecorated tab shows the low-memory page at that page's height, the
// dialog is centred on the screen with the separator above Close, and Esc
// closes it.
TEST(VexilDialog, TheTabShowsTheLowMemoryPageAtItsHeightAndEscCloses)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#endif
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ForkResult child = show_until_closed(3, inspect_low_memory_page_and_press_esc);
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    EXPECT_EQ(line_of(child.out, "page"), "RAMXopt") << child.out;
    EXPECT_EQ(line_of(child.out, "item"), "3");
    for (const char* page : VEXIL_PAGE_NAMES)
        EXPECT_EQ(line_of(child.out, std::string("shown_") + page), std::string(page) == "RAMXopt" ? "1" : "0")
            << page;
    const ui_rect tab = rect_line(child.out, "tab_rect");
    const ui_rect page = rect_line(child.out, "page_rect");
    EXPECT_GT(page.height, 0) << child.out;
    EXPECT_EQ(tab.height, page.height) << child.out;
    EXPECT_EQ(tab.y, page.y);
    const ui_rect whole = rect_line(child.out, "dialog_rect");
    EXPECT_NEAR(whole.x + whole.width / 2, 1280 / 2, 1) << child.out;
    EXPECT_NEAR(whole.y + whole.height / 2, 1024 / 2, 1) << child.out;
    const ui_rect separator = rect_line(child.out, "separator_rect");
    const ui_rect close = rect_line(child.out, "close_rect");
    EXPECT_GT(separator.width, 0);
    EXPECT_LE(separator.y + separator.height, close.y) << child.out;
    EXPECT_LT(separator.x, close.x + close.width);
    EXPECT_GT(separator.x + separator.width, close.x);
    EXPECT_EQ(line_of(child.out, "closed_late"), "<missing>") << "Esc did not close the dialog";
}

namespace {

// The theme's push-button face, ORVO4/BUTTON_NORMAL.PNG.
constexpr uint32_t THEME_FACE = 0xE6EEF8;

void inspect_copy_button_face()
{
    const ui_rect copy = screen_rect(VEXIL_VERDICT_DIALOG, "ClipBoardBtn");
    const std::vector<uint32_t> pixels = screen_pixels(copy);
    size_t face = 0;
    for (uint32_t pixel : pixels)
        face += pixel == THEME_FACE ? 1 : 0;
    std::printf("face_share=%zu\n", pixels.empty() ? 0 : face * 100 / pixels.size());
    (void)vexil_close_dialog_callback(0, 0);
}

} // namespace

// The copy button's face is the theme's picture when the theme is the user
// style file, and the built-in style's without it.
TEST(VexilDialog, AButtonsFaceIsTheThemesPictureOnlyWithTheTheme)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    park_pointer();
    const ForkResult themed = show_until_closed(0, inspect_copy_button_face);
    ASSERT_EQ(themed.exit_code, 0) << themed.out << themed.err;
    EXPECT_GE(std::stoi(line_of(themed.out, "face_share")), 50) << themed.out;
    const ForkResult plain = show_until_closed(0, inspect_copy_button_face, false);
    ASSERT_EQ(plain.exit_code, 0) << plain.out << plain.err;
    EXPECT_EQ(line_of(plain.out, "face_share"), "0") << plain.out;
}

namespace {

void inspect_long_page_size()
{
    const char* dialog = VEXIL_VERDICT_DIALOG;
    int32_t width = 0, height = 0;
    (void)_ui_font_get_metrics(_ui_krn_logical_font(UI_FONT_ROLE_DEFAULT), &width, &height);
    std::printf("char_width=%d\nchar_height=%d\n", width, height);
    print_rect("label_rect", screen_rect(dialog, "HWXLabel"));
    print_rect("dialog_rect", screen_rect(dialog, dialog));
    std::fflush(stdout);
    (void)vexil_close_dialog_callback(0, 0);
}

} // namespace

// The page with the longest verdict, 50 columns of the dialog font wide,
// fits the screen: the font's character cell is that of a 9-point face at
// 96 dpi (a 12-pixel em), so the wrapped text is a few hundred pixels wide.
TEST(VexilDialog, TheLongestPageFitsTheScreenInColumnsOfTheDialogFont)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screen_width = DisplayWidth(display, DefaultScreen(display));
    const int screen_height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ForkResult child = show_until_closed(1, inspect_long_page_size);
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    const int char_width = std::stoi(line_of(child.out, "char_width"));
    const int char_height = std::stoi(line_of(child.out, "char_height"));
    EXPECT_GE(char_width, 6) << child.out;
    EXPECT_LE(char_width, 12) << child.out;
    EXPECT_GE(char_height, 12) << child.out;
    EXPECT_LE(char_height, 18) << child.out;
    const ui_rect label = rect_line(child.out, "label_rect");
    EXPECT_LE(label.width, 50 * char_width) << child.out;
    EXPECT_GE(label.width, 40 * char_width) << "the long paragraphs wrap near the column limit\n" << child.out;
    EXPECT_GE(label.height, 8 * char_height) << child.out;
    const ui_rect whole = rect_line(child.out, "dialog_rect");
    EXPECT_GE(whole.x, 0) << child.out;
    EXPECT_GE(whole.y, 0) << child.out;
    EXPECT_LE(whole.x + whole.width, screen_width) << child.out;
    EXPECT_LE(whole.y + whole.height, screen_height) << child.out;
    EXPECT_LT(whole.width, 50 * char_width + 250) << "the picture, margins and tab around the label\n" << child.out;
}

// ---- Clicks on the shown dialog -----------------------------------------------------------------

namespace {

void print_link_state(const char* name)
{
    std::printf("%s=%d,%d\n", name, int_attr(VEXIL_VERDICT_DIALOG, "RunOrvoLink", UI_ATTR_SENSITIVE),
                int_attr(VEXIL_VERDICT_DIALOG, "RunOrvoLink", UI_ATTR_VISIBLE));
}

void click_the_link_twice()
{
    print_link_state("link_before");
    press_over(screen_rect(VEXIL_VERDICT_DIALOG, "RunOrvoLink"), 0, 2);
    // The clicks' events are read from the toolkit's connection now: the
    // loop handles them before it takes the next timer, which reads the
    // link and closes the dialog.
    XSync(plat_display_connection(plat_queue_current()), False);
    if (ui_set_timer(1, [](intptr_t, intptr_t) {
            print_link_state("link_after");
            std::fflush(stdout);
            return vexil_close_dialog_callback(0, 0);
        }, 0, 0) == nullptr)
        std::printf("no_timer=1\n");
}

void click_close()
{
    press_over(screen_rect(VEXIL_VERDICT_DIALOG, "closeBtn"), 0);
}

} // namespace

// Two clicks on the run link start the installed program once, by its exact
// path alone (a folder with a blank and a semicolon): the link stays shown
// but takes no second press.
TEST(VexilDialog, TheRunLinkStartsTheProgramOnceByItsPath)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#endif
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    ScratchFolder folder;
    const std::string location = folder.path() + "/Orvo 5; x";
    const std::string program = location + "/bin/trivane.exe";
    const std::string record = folder.path() + "/argv.txt";
    ASSERT_EQ(std::system(("mkdir -p '" + location + "/bin'").c_str()), 0);
    {
        FILE* script = std::fopen(program.c_str(), "w");
        ASSERT_NE(script, nullptr);
        std::fprintf(script, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%%s|' \"$a\"; done >> '%s'\n",
                     record.c_str());
        std::fclose(script);
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    }
    const ForkResult child = show_until_closed(0, click_the_link_twice, true, program.c_str(), "5.0.3.0");
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    EXPECT_EQ(line_of(child.out, "link_before"), "1,1") << child.out;
    EXPECT_EQ(line_of(child.out, "link_after"), "0,1") << child.out;
    EXPECT_EQ(line_of(child.out, "closed_late"), "<missing>") << child.out;
    std::string argv;
    for (int tries = 0; tries < 50 && argv.empty(); ++tries) {
        usleep(100000);
        argv = read_file_or_missing(record) == "<missing>" ? "" : read_file_or_missing(record);
    }
    // A second run would have added its own line a moment later.
    usleep(500000);
    EXPECT_EQ(read_file_or_missing(record), program + "|");
}

// A click on Close ends the dialog, and with it the mode, with 0.
TEST(VexilDialog, AClickOnCloseEndsTheDialog)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#endif
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ForkResult child = show_until_closed(4, click_close);
    EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
    EXPECT_EQ(line_of(child.out, "closed_late"), "<missing>") << "the click did not close the dialog";
}

// The start names the dialog's folder "." only when nobody named one.
TEST(VexilDialog, TheDialogFolderIsTheCurrentOneOnlyWhenUnset)
{
    const char* const cases[][2] = {{nullptr, "."}, {"/opt/vexil dialogs", "/opt/vexil dialogs"}};
    for (const auto& c : cases) {
        const ScratchDir temporary;
        const ForkResult child = run_in_child([&c, &temporary] {
            plat_env_set("TEMP", temporary.path().c_str());
            // Without a display the toolkit does not start, after the folder is set.
            plat_env_unset("DISPLAY");
            if (c[0] != nullptr)
                plat_env_set("VEXILDLG_DIRECTORY", c[0]);
            else
                plat_env_unset("VEXILDLG_DIRECTORY");
            (void)vexil_start_ui(0, nullptr);
            const char* folder = plat_env_get("VEXILDLG_DIRECTORY");
            std::printf("folder=%s\n", folder != nullptr ? folder : "<unset>");
            return 0;
        });
        EXPECT_EQ(line_of(child.out, "folder"), c[1]) << child.out << child.err;
    }
}

namespace {

constexpr int32_t OP_ADD_COMPONENT = 2053;

// With a sixth page shown, the tab's selection is outside the verdict pages.
void copy_from_a_sixth_page()
{
    const char* dialog = VEXIL_VERDICT_DIALOG;
    Display* probe = XOpenDisplay(nullptr);
    std::printf("put=%d\n", probe != nullptr && xclip_tool::put(probe, "UTF8_STRING", "left alone") ? 1 : 0);
    std::printf("added=%d\n", ui_do_operation(dialog, "OptionsTab", OP_ADD_COMPONENT, "ExtraPage", "Layout"));
    std::printf("selected=%d\n", ui_modify(dialog, "OptionsTab", UI_ATTR_SELECTED_NAME, "ExtraPage"));
    std::printf("item=%d\n", int_attr(dialog, "OptionsTab", UI_ATTR_SELECTED_ITEM));
    std::printf("copied=%d\n", vexil_copy_callback(0, 0));
    int status = -1;
    std::printf("clipboard=%s\n", xclip_tool::get("UTF8_STRING", &status).c_str());
    if (probe != nullptr)
        XCloseDisplay(probe);
}

} // namespace

// A selection outside the five verdict pages copies nothing: the clipboard
// keeps what another program put there.
TEST(VexilDialog, CopyFromAPageOutsideTheVerdictsLeavesTheClipboard)
{
    if (!have_display() || !xclip_tool::available())
        GTEST_SKIP() << "no X display or no xclip";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ForkResult child = show_in_child(3, "", "", copy_from_a_sixth_page);
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    ASSERT_EQ(line_of(child.out, "put"), "1") << child.out;
    EXPECT_EQ(line_of(child.out, "added"), "0");
    EXPECT_EQ(line_of(child.out, "selected"), "0");
    EXPECT_EQ(line_of(child.out, "item"), "5");
    EXPECT_EQ(line_of(child.out, "copied"), "-1");
    EXPECT_EQ(line_of(child.out, "clipboard"), "left alone") << child.out;
}

// ---- The private directory's files --------------------------------------------------------------

namespace {

// The private directory's files as the kernel saw them change, in order,
// from before the start until the dialog shows: "<letter><file>" with C
// created, W written and closed, O opened, R read and closed, D deleted.
int s_file_events = -1;

std::string file_events()
{
    std::string log;
    alignas(inotify_event) char buffer[8192];
    ssize_t got = 0;
    while (s_file_events >= 0 && (got = read(s_file_events, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const char letter = (event->mask & IN_CREATE) != 0        ? 'C'
                                : (event->mask & IN_CLOSE_WRITE) != 0  ? 'W'
                                : (event->mask & IN_OPEN) != 0         ? 'O'
                                : (event->mask & IN_CLOSE_NOWRITE) != 0 ? 'R'
                                : (event->mask & IN_DELETE) != 0       ? 'D'
                                                                       : '?';
            if (event->len > 0 && letter != '?')
                log += std::string(" ") + letter + event->name;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return log;
}

void watch_the_private_directory()
{
    s_file_events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s_file_events >= 0)
        (void)inotify_add_watch(s_file_events, vexil_temp_directory().c_str(),
                                IN_CREATE | IN_CLOSE_WRITE | IN_OPEN | IN_CLOSE_NOWRITE | IN_DELETE);
    // The message system names each file it looks for from the index.
    (void)set_run_mode(QOR_DEBUG_SEARCH_RUN_MODE);
}

void print_file_events()
{
    std::printf("events=%s\n", file_events().c_str());
    std::printf("directory=%s\n", vexil_temp_directory().c_str());
    std::printf("theme=%d\n", access((vexil_temp_directory() + "/orvo4.sdf").c_str(), F_OK) == 0 ? 1 : 0);
}

} // namespace
// The private directory's files live as long as they are used: the message
// file and the index from before the message system starts until it has
// read them (the index, open all along, is closed last), the dialog's
// definition until the dialog has been made from it, the theme while the
// program runs (its exit removes it: VexilExtract). The message system
// reads the index's five names in order.
TEST(VexilDialog, EachPrivateFileLastsAsLongAsItsUse)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ForkResult child = show_in_child(4, "", "", print_file_events, watch_the_private_directory);
    ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
    const std::string directory = line_of(child.out, "directory");
    size_t at = 0;
    for (const std::string name : {"message.cmp", "coreutils.cmp", "ui.cmp", "ui_comdlg.cmp"}) {
        at = child.out.find("Valid file " + name + " with extension cmp was not found", at);
        EXPECT_NE(at, std::string::npos) << name << "\n" << child.out;
    }
    EXPECT_NE(child.out.find("msg_addfile:: " + directory + "/Vexil.cmp", at), std::string::npos) << child.out;
    // The theme's own events (it is read whenever it is needed) aside.
    const std::string all = line_of(child.out, "events");
    std::istringstream tokens(all);
    std::string events;
    for (std::string token; tokens >> token;)
        events += token.find("orvo4.sdf") == std::string::npos ? " " + token : "";
    const std::regex lives(" CVexil\\.cmp OVexil\\.cmp WVexil\\.cmp CVexil_msg\\.ndx OVexil_msg\\.ndx WVexil_msg\\.ndx "
                           "OVexil_msg\\.ndx( OVexil\\.cmp RVexil\\.cmp)+ RVexil_msg\\.ndx DVexil\\.cmp DVexil_msg\\.ndx "
                           "CVexilDlg\\.res OVexilDlg\\.res WVexilDlg\\.res( OVexilDlg\\.res RVexilDlg\\.res)+ DVexilDlg\\.res");
    EXPECT_TRUE(std::regex_match(events, lives)) << events;
    EXPECT_EQ(all.find(" Corvo4.sdf"), 0u) << all;
    EXPECT_EQ(all.find("Dorvo4.sdf"), std::string::npos) << all;
    EXPECT_EQ(line_of(child.out, "theme"), "1");
}

// ---- Languages ----------------------------------------------------------------------------------

namespace {

// The program's resources, and the French message file (107, the box's
// title translated in place: offsets hold) and translation of the verdict
// dialog (108) when the test adds them.
void attach_resources(bool french)
{
    static PlatResourceEntry entries[6];
    static std::string messages;
    static const char dialog[] = "#{1}[1] VexilDlg.closeBtn.Label\nClose\nFermer\n";
    size_t count = 0;
    for (const auto& [type, id] : {std::pair<uint16_t, uint16_t>{VEXIL_TYPE_DIALOG, VEXIL_ID_VERDICT_DIALOG},
                                   {VEXIL_TYPE_DIALOG, VEXIL_ID_ABOUT_DIALOG},
                                   {VEXIL_TYPE_MESSAGES, VEXIL_ID_ENGLISH_MESSAGES},
                                   {VEXIL_TYPE_THEME, VEXIL_ID_THEME}}) {
        if (PlatHrsrc found = plat_find_resource_w(nullptr, plat_make_int_resource(id), plat_make_int_resource(type)))
            entries[count++] = *found;
    }
    if (french && count == 4) {
        messages.assign(reinterpret_cast<const char*>(entries[2].begin), reinterpret_cast<const char*>(entries[2].end));
        const size_t title = messages.find("Cannot Run Orvo");
        if (title != std::string::npos)
            messages.replace(title, 15, "Orvo impossible");
        const auto* bytes = reinterpret_cast<const unsigned char*>(messages.data());
        entries[count++] = {VEXIL_TYPE_MESSAGES, 107, bytes, bytes + messages.size()};
        const auto* text = reinterpret_cast<const unsigned char*>(dialog);
        entries[count++] = {VEXIL_TYPE_TRANSLATION, 108, text, text + sizeof dialog - 1};
    }
    plat_attach_program_resources(entries, count);
}

// French, as QOR_LANG=french chooses it at a program's start.
void start_in_french()
{
    (void)btk_i18n_setup_locale("french");
    vexil_verbose = true;
}

void start_in_french_with_translations()
{
    attach_resources(true);
    start_in_french();
}

void print_translated_texts()
{
    char16_t title[80] = {};
    (void)msg_fmt_id(title, 80, VEXIL_MSG_CANNOT_RUN_TITLE);
    std::printf("box_title=%s\n", narrow(title).c_str());
    std::printf("close=%s\n", wide_label(VEXIL_VERDICT_DIALOG, "closeBtn").c_str());
}

} // namespace

// In French the program takes the French message file and the translation
// of its dialog when it carries them; without the messages it says so and
// takes the English ones.
TEST(VexilDialog, FrenchTakesItsOwnMessagesAndTranslationOrFallsBackToEnglish)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    struct Case {
        Inspector start;
        const char* title;
        const char* close;
        bool reported;
    };
    const Case cases[] = {
        {start_in_french_with_translations, "Orvo impossible", "Fermer", false},
        {start_in_french, "Cannot Run Orvo", "Close", true},
    };
    for (const Case& c : cases) {
        const ForkResult child = show_in_child(4, "", "", print_translated_texts, c.start);
        ASSERT_EQ(child.exit_code, 0) << child.out << child.err;
        EXPECT_EQ(line_of(child.out, "box_title"), c.title) << child.out;
        EXPECT_EQ(line_of(child.out, "close"), c.close) << child.out;
        EXPECT_EQ(child.out.find("cant load resource 107, FindResource error = 1814\n") != std::string::npos,
                  c.reported)
            << child.out;
    }
}

// ---- The program as its users meet it -----------------------------------------------------------

namespace {

constexpr const char* ABOUT_TITLE = "About Orvo - GPU hardware Check";
constexpr const char* CANNOT_RUN_TITLE = "Cannot Run Orvo";

// The check program shown under the X server for a test that drives it
// with XTest: a passing card, the product's release in the registry when
// the test names its folder, a temporary folder of its own. The window is
// awaited at the start; the end waits for the program's exit (killing it
// after the time-out) and collects what it printed.
class ShownCheck {
public:
    explicit ShownCheck(const std::string& product_folder = "", std::vector<std::string> added = {})
    {
        const std::string registry = m_folder.path() + "/registry";
        if (!product_folder.empty())
            register_product(registry, product_folder);
        m_temporary = m_folder.path() + "/tmp";
        (void)mkdir(m_temporary.c_str(), 0700);
        added.insert(added.end(), {"TEMP=" + m_temporary, std::string("FONTCONFIG_FILE=") + ZV_TEST_FONTS_CONF,
                                   "KVX_REGISTRY_DIR=" + registry,
                                   "KVX_REGISTRY_MACHINE_DIR=" + registry + "/machine", "FAKE_CUDA_VERSION=11040",
                                   "FAKE_CUDA_DEVICES=Big Card=8589934592"});
        m_running = start_gpucheck(added, FAKE_CUDA_FULL_DIR);
        m_display = XOpenDisplay(nullptr);
        // A window the program closed meanwhile is no fault of the test's.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (m_display != nullptr && m_running.pid > 0)
            m_window = wait_for_window(m_display, TITLE, 60);
    }
    ~ShownCheck()
    {
        if (m_running.pid > 0 && !m_ended)
            (void)end(1);
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    ShownCheck(const ShownCheck&) = delete;
    ShownCheck& operator=(const ShownCheck&) = delete;

    [[nodiscard]] Display* display() const { return m_display; }
    [[nodiscard]] Window window() const { return m_window; }
    [[nodiscard]] pid_t pid() const { return m_running.pid; }
    [[nodiscard]] const std::string& temporary() const { return m_temporary; }
    [[nodiscard]] const std::string& out() const { return m_out; }
    [[nodiscard]] const std::string& err() const { return m_err; }

    // Presses and releases each key through XTest, 300 ms apart.
    void keys(std::initializer_list<KeySym> keysyms) const
    {
        for (const KeySym keysym : keysyms) {
            const KeyCode code = XKeysymToKeycode(m_display, keysym);
            XTestFakeKeyEvent(m_display, code, True, 0);
            XTestFakeKeyEvent(m_display, code, False, 0);
            XSync(m_display, False);
            usleep(300000);
        }
    }
    // Asks the window to close as a window manager does.
    void close_window(Window window) const
    {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &close);
        XSync(m_display, False);
    }
    // True once no viewable window has the title (up to the time-out).
    bool wait_gone(const char* title, int seconds) const
    {
        for (int tries = 0; tries < seconds * 10; ++tries) {
            if (viewable_window(m_display, title) == 0)
                return true;
            usleep(100000);
        }
        return false;
    }
    // For a test that collected the program itself.
    void forget_ended()
    {
        m_ended = true;
        m_out = read_all(m_running.out);
        m_err = read_all(m_running.err);
    }
    // The exit code once the program ended by itself within the time-out;
    // -1 when it had to be killed or did not exit normally.
    int end(int seconds)
    {
        m_ended = true;
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < seconds * 10 && (ended = waitpid(m_running.pid, &status, WNOHANG)) == 0; ++tries)
            usleep(100000);
        bool killed = false;
        if (ended == 0) {
            (void)kill(m_running.pid, SIGKILL);
            (void)waitpid(m_running.pid, &status, 0);
            killed = true;
        }
        m_out = read_all(m_running.out);
        m_err = read_all(m_running.err);
        return killed || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
    }

private:
    static void register_product(const std::string& registry, const std::string& product_folder)
    {
        plat_env_set("KVX_REGISTRY_DIR", registry.c_str());
        plat_env_set("KVX_REGISTRY_MACHINE_DIR", (registry + "/machine").c_str());
        PlatHKey key = nullptr;
        const std::string path = std::string(VEXIL_PRODUCT_KEY) + "Orvo 5";
        if (plat_reg_create_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                     PLAT_KEY_ALL_ACCESS | PLAT_KEY_WOW64_64KEY, nullptr, &key, nullptr) != 0)
            return;
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"InstallLocation", product_folder},
                                          std::pair<const char*, std::string>{"Release", "5.0.3.0"}})
            (void)plat_reg_set_value_ex_a(key, name, 0, PLAT_REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                                          static_cast<uint32_t>(value.size() + 1));
        (void)plat_reg_close_key(key);
    }

    ScratchFolder m_folder;
    std::string m_temporary;
    RunningCheck m_running;
    Display* m_display = nullptr;
    Window m_window = 0;
    bool m_ended = false;
    std::string m_out;
    std::string m_err;
};

} // namespace

// Once a box opened from the dialog has closed, by its button's key or by
// the window manager's close, the dialog takes the keyboard again: Escape
// ends it.
TEST(VexilDialogProgram, TheKeyboardWorksAgainAfterABoxCloses)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    enum class Closing { Space, WindowManager };
    for (const Closing closing : {Closing::Space, Closing::WindowManager}) {
        const char* name = closing == Closing::Space ? "space" : "window manager";
        ShownCheck check;
        ASSERT_NE(check.window(), 0u) << name;
        // Copy has the focus first; Tab moves it to About.
        check.keys({XK_Tab, XK_space});
        const Window about = wait_for_window(check.display(), ABOUT_TITLE, 20);
        ASSERT_NE(about, 0u) << name;
        if (closing == Closing::Space)
            check.keys({XK_space});
        else
            check.close_window(about);
        ASSERT_TRUE(check.wait_gone(ABOUT_TITLE, 20)) << name;
        check.keys({XK_Escape});
        EXPECT_EQ(check.end(10), 0) << name << ": Escape did not end the dialog\n" << check.err();
    }
#endif
}

namespace {

// An installed product's folder; with a program, a script that notes each
// start in the folder's started.txt.
class ProductFolder {
public:
    explicit ProductFolder(bool with_program)
    {
        m_location = m_folder.path() + "/Orvo 5";
        (void)mkdir(m_location.c_str(), 0755);
        (void)mkdir((m_location + "/bin").c_str(), 0755);
        if (!with_program)
            return;
        const std::string program = m_location + "/bin/trivane.exe";
        if (FILE* script = std::fopen(program.c_str(), "w")) {
            std::fprintf(script, "#!/bin/sh\necho started >> '%s'\n", record().c_str());
            std::fclose(script);
            (void)chmod(program.c_str(), 0755);
        }
    }
    [[nodiscard]] const std::string& location() const { return m_location; }
    [[nodiscard]] std::string record() const { return m_folder.path() + "/started.txt"; }
    // The starts noted (up to the time-out for the first).
    [[nodiscard]] std::string starts(int seconds) const
    {
        for (int tries = 0; tries < seconds * 10 && read_file_or_missing(record()) == "<missing>"; ++tries)
            usleep(100000);
        return read_file_or_missing(record());
    }

private:
    ScratchFolder m_folder;
    std::string m_location;
};

// The children of a process that have ended and wait to be collected.
int zombie_children(pid_t parent)
{
    int count = 0;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const std::string stat = read_file_or_missing(std::string("/proc/") + entry->d_name + "/stat");
            // pid (name) state ppid ...: the name may hold blanks, so read after its ')'.
            const size_t name_end = stat.rfind(')');
            char state = 0;
            int ppid = 0;
            if (name_end != std::string::npos && std::sscanf(stat.c_str() + name_end + 1, " %c %d", &state, &ppid) == 2 &&
                ppid == parent && state == 'Z')
                ++count;
        }
        closedir(proc);
    }
    return count;
}

// The top-level windows' stacking order on the server, bottom first.
std::vector<Window> stacking_order(Display* display)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> order;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        order.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
    }
    return order;
}

// The root's child that holds the window: the window itself, or the frame a
// window manager put it in.
Window top_level_of(Display* display, Window window)
{
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

// The window's rectangle on the screen.
ui_rect screen_rect_of(Display* display, Window window)
{
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return ui_rect{};
    return ui_rect{x, y, attributes.width, attributes.height};
}

} // namespace

// The run link takes its turn in the tab order (the link, which the dialog
// starts on, then Copy, About and Close) and starts the product with Space
// or Enter, as a link does.
TEST(VexilDialogProgram, TheRunLinkIsReachedWithTabAndStartsTheProductFromTheKeyboard)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    for (const KeySym press : {XK_space, XK_Return}) {
        const ProductFolder product(true);
        ShownCheck check(product.location());
        ASSERT_NE(check.window(), 0u);
        check.keys({XK_Tab, XK_Tab, XK_Tab, XK_Tab, press});
        EXPECT_EQ(product.starts(10), "started\n") << XKeysymToString(press);
        // The product has ended (its script only notes its start): the
        // dialog, still open, has collected it.
        int zombies = -1;
        for (int tries = 0; tries < 50 && zombies != 0; ++tries) {
            usleep(100000);
            zombies = zombie_children(check.pid());
        }
        EXPECT_EQ(zombies, 0) << "the ended product stays a zombie";
        check.close_window(check.window());
        EXPECT_EQ(check.end(10), 0) << check.err();
    }
#endif
}

// A product that cannot be started: the "Cannot Run Orvo" box comes up in
// front of the dialog (there is no window manager to raise it), and once
// Space has closed it the dialog answers Escape.
TEST(VexilDialogProgram, TheCannotRunBoxComesUpInFrontAndTheKeyboardComesBack)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    const ProductFolder product(false);
    ShownCheck check(product.location());
    ASSERT_NE(check.window(), 0u);
    check.keys({XK_space});
    const Window box = wait_for_window(check.display(), CANNOT_RUN_TITLE, 20);
    ASSERT_NE(box, 0u);
    usleep(300000);
    const std::vector<Window> order = stacking_order(check.display());
    const auto box_at = std::find(order.begin(), order.end(), top_level_of(check.display(), box));
    const auto dialog_at = std::find(order.begin(), order.end(), top_level_of(check.display(), check.window()));
    ASSERT_TRUE(box_at != order.end() && dialog_at != order.end());
    EXPECT_GT(box_at, dialog_at) << "the box lies beneath the dialog";
    check.keys({XK_space});
    ASSERT_TRUE(check.wait_gone(CANNOT_RUN_TITLE, 20));
    check.keys({XK_Escape});
    EXPECT_EQ(check.end(10), 0) << "Escape did not end the dialog\n" << check.err();
    EXPECT_EQ(check.out().find("ERROR: couldn't launch " + product.location() + "/bin/trivane.exe (2) "), 0u)
        << check.out();
#endif
}

// A click on the dialog while its About box is open leaves the box in front
// of the dialog (a window manager raises the dialog it was clicked on, and
// the box with it), and the keyboard still reaches the box: Space closes
// it, and then Escape the dialog.
TEST(VexilDialogProgram, TheAboutBoxStaysInFrontWhenTheDialogIsClickedAndTakesTheKeys)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    ShownCheck check;
    ASSERT_NE(check.window(), 0u);
    check.keys({XK_Tab, XK_space});
    const Window about = wait_for_window(check.display(), ABOUT_TITLE, 20);
    ASSERT_NE(about, 0u);
    const ui_rect dialog_rect = screen_rect_of(check.display(), check.window());
    const ui_rect about_rect = screen_rect_of(check.display(), about);
    // A point of the dialog beside the box (which opens over its middle).
    const int click_x = dialog_rect.x + 8;
    const int click_y = dialog_rect.y + dialog_rect.height - 8;
    ASSERT_TRUE(click_x < about_rect.x || click_y >= about_rect.y + about_rect.height) << "the box covers the point";
    XTestFakeMotionEvent(check.display(), -1, click_x, click_y, 0);
    XTestFakeButtonEvent(check.display(), 1, True, 0);
    XTestFakeButtonEvent(check.display(), 1, False, 0);
    XSync(check.display(), False);
    usleep(500000);
    const std::vector<Window> order = stacking_order(check.display());
    const auto about_at = std::find(order.begin(), order.end(), top_level_of(check.display(), about));
    const auto dialog_at = std::find(order.begin(), order.end(), top_level_of(check.display(), check.window()));
    ASSERT_TRUE(about_at != order.end() && dialog_at != order.end());
    EXPECT_GT(about_at, dialog_at) << "the box went behind the dialog";
    check.keys({XK_space});
    EXPECT_TRUE(check.wait_gone(ABOUT_TITLE, 10)) << "the box did not take Space";
    check.keys({XK_Escape});
    EXPECT_EQ(check.end(10), 0) << "Escape did not end the dialog\n" << check.err();
#endif
}

// Ended by a signal from outside (Ctrl+C, a kill, a closed terminal), the
// program leaves no private folder behind, and the signal still ends it.
TEST(VexilDialogProgram, AStopSignalRemovesThePrivateFolder)
{
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        ShownCheck check;
        ASSERT_NE(check.window(), 0u) << signal_number;
        ASSERT_EQ(count_private_directories(check.temporary()), 1) << signal_number;
        ASSERT_EQ(kill(check.pid(), signal_number), 0);
        int status = 0;
        ASSERT_EQ(waitpid(check.pid(), &status, 0), check.pid());
        check.forget_ended();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number << " " << status;
        EXPECT_EQ(count_private_directories(check.temporary()), 0) << signal_number;
    }
}

namespace {

// What a window manager reads of a window: "name,class" and, when the size
// is fixed, "fixed WxH" (min and max the same, which is the window's size),
// else what the hints say.
std::string manager_hints(Display* display, Window window)
{
    std::string out;
    XClassHint class_hint{};
    if (XGetClassHint(display, window, &class_hint) != 0) {
        out = std::string(class_hint.res_name) + "," + class_hint.res_class;
        XFree(class_hint.res_name);
        XFree(class_hint.res_class);
    }
    XSizeHints hints{};
    long supplied = 0;
    XWindowAttributes attributes{};
    if (XGetWMNormalHints(display, window, &hints, &supplied) == 0 ||
        XGetWindowAttributes(display, window, &attributes) == 0)
        return out + " no size hints";
    if ((hints.flags & (PMinSize | PMaxSize)) != (PMinSize | PMaxSize))
        return out + " resizable";
    if (hints.min_width != hints.max_width || hints.min_height != hints.max_height ||
        hints.min_width != attributes.width || hints.min_height != attributes.height)
        return out + " sizes " + std::to_string(hints.min_width) + "x" + std::to_string(hints.min_height) + ".." +
               std::to_string(hints.max_width) + "x" + std::to_string(hints.max_height) + " of " +
               std::to_string(attributes.width) + "x" + std::to_string(attributes.height);
    return out + " fixed";
}

} // namespace

// The fixed-size dialogs tell the window manager their one size (so that
// it offers neither resizing nor maximising), and their class is the
// program's name, which task bars show.
TEST(VexilDialogProgram, TheDialogsTellTheWindowManagerTheirFixedSizeAndTheProgramsName)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    ShownCheck check;
    ASSERT_NE(check.window(), 0u);
    EXPECT_EQ(manager_hints(check.display(), check.window()), "gpucheck,Gpucheck fixed");
    check.keys({XK_Tab, XK_space});
    const Window about = wait_for_window(check.display(), ABOUT_TITLE, 20);
    ASSERT_NE(about, 0u);
    EXPECT_EQ(manager_hints(check.display(), about), "gpucheck,Gpucheck fixed");
    check.keys({XK_space, XK_Escape});
    EXPECT_EQ(check.end(10), 0) << check.err();
#endif
}

// ---- Screenshots of the dialogs as the program shows them -----------------------------------------

namespace {

// The theme's outer frame line (ORVO4/FRAME.PNG), and the close button's
// cross on the active title bar.
constexpr uint32_t FRAME_BORDER = 0x1E4274;
constexpr uint32_t CROSS = 0xFFFFFF;
// The frame's width and the title bar's height, in pixels.
constexpr int FRAME_WIDTH = 4;
constexpr int TITLE_HEIGHT = 16;
constexpr int CLOSE_WIDTH = 18;

// Where a label of a dialog lies on the screen, and how wide its widest
// line is in the dialog font (0 for a picture): printed by a child as
// "place=<name> x,y,w,h,text".
void print_label_place(const char* dialog, const char* label, bool text)
{
    const ui_rect rect = screen_rect(dialog, label);
    int32_t widest = 0;
    char16_t* wide = nullptr;
    if (text && ui_inquire(dialog, label, UI_ATTR_LABEL, &wide) == 0 && wide != nullptr) {
        const ui_font font = _ui_krn_logical_font(UI_FONT_ROLE_DEFAULT);
        const char16_t* line = wide;
        for (const char16_t* at = wide;; ++at) {
            if (*at == u'\n' || *at == 0) {
                // Blanks at a line's end take room but show no ink.
                const char16_t* end = at;
                while (end > line && end[-1] == u' ')
                    --end;
                widest = std::max(widest, _ui_text_width(line, static_cast<int32_t>(end - line), 0, font));
                line = at + 1;
            }
            if (*at == 0)
                break;
        }
        (void)ui_free(UI_ATTR_LABEL, wide);
    }
    std::printf("place=%s %d,%d,%d,%d,%d\n", label, rect.x, rect.y, rect.width, rect.height, widest);
}

int s_shot_page = 0;

void print_verdict_labels()
{
    print_label_place(VEXIL_VERDICT_DIALOG, "ImageLabel", false);
    print_label_place(VEXIL_VERDICT_DIALOG, VEXIL_PAGE_LABELS[s_shot_page], true);
}

void print_about_labels()
{
    print_label_place(VEXIL_ABOUT_DIALOG, "IconLab", false);
    print_label_place(VEXIL_ABOUT_DIALOG, "AboutLab", true);
    std::fflush(stdout);
    (void)vexil_close_about_callback(0, 0);
}

void open_about_for_places()
{
    (void)when_shown(ABOUT_TITLE, print_about_labels);
    (void)vexil_show_about();
}

void print_box_labels()
{
    // The run's console line ends without a line feed.
    std::printf("\n");
    print_label_place(UI_MESSAGE_DIALOG_NAME, "icon", false);
    print_label_place(UI_MESSAGE_DIALOG_NAME, "message.0", true);
    std::fflush(stdout);
    (void)ui_exit_device(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_OK);
}

void open_box_for_places()
{
    (void)when_shown(CANNOT_RUN_TITLE, print_box_labels);
    (void)vexil_run_product_callback(0, 0);
}

struct Placed {
    std::string name;
    ui_rect rect;
    int text_width;
};

std::vector<Placed> places_of(const std::string& out)
{
    std::vector<Placed> places;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("place=", 0) != 0)
            continue;
        Placed placed{};
        char name[64] = {};
        if (std::sscanf(line.c_str(), "place=%63s %d,%d,%d,%d,%d", name, &placed.rect.x, &placed.rect.y,
                        &placed.rect.width, &placed.rect.height, &placed.text_width) == 6) {
            placed.name = name;
            places.push_back(placed);
        }
    }
    return places;
}

bool dark(uint32_t pixel)
{
    const uint32_t r = pixel >> 16, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r * 299 + g * 587 + b * 114 < 128 * 1000;
}

// A window's pixels as the screen shows them, row by row.
struct Shot {
    ui_rect rect{};
    std::vector<uint32_t> pixels;
    [[nodiscard]] uint32_t at(int x, int y) const
    {
        return pixels[static_cast<size_t>(y - rect.y) * static_cast<size_t>(rect.width) + static_cast<size_t>(x - rect.x)];
    }
    [[nodiscard]] bool holds(const ui_rect& r) const
    {
        return r.width > 0 && r.height > 0 && r.x >= rect.x && r.y >= rect.y && r.x + r.width <= rect.x + rect.width &&
               r.y + r.height <= rect.y + rect.height;
    }
};

Shot shoot(Display* display, Window window, const std::string& artifact)
{
    Shot shot;
    // On the screen: a window manager's frame holds the window at 0,0.
    shot.rect = screen_rect_of(display, window);
    if (shot.rect.width <= 0)
        return shot;
    shot.pixels = screen_pixels(shot.rect);
    (void)mkdir(ZV_ARTIFACT_DIR, 0755);
    keep_screenshot(display, shot.rect, std::string(ZV_ARTIFACT_DIR) + "/" + artifact + ".png");
    return shot;
}

// What a screenshot of an active dialog shows wrong, one finding a line:
// its outer frame line is the theme's; the close button lies on the title
// bar's own colours (each of its pixels is the cross or the colour the
// title bar has in that row left of the title); each label has no frame
// (dark pixels on its edge would be one) and its ink spans the width of
// its widest line (a cut text spans less).
std::string findings(const Shot& shot, const std::vector<Placed>& labels)
{
    std::ostringstream out;
    if (shot.pixels.empty())
        return "no screenshot\n";
    const ui_rect& w = shot.rect;
    int off_frame = 0;
    for (int x = w.x; x < w.x + w.width; ++x)
        off_frame += (shot.at(x, w.y) != FRAME_BORDER) + (shot.at(x, w.y + w.height - 1) != FRAME_BORDER);
    for (int y = w.y; y < w.y + w.height; ++y)
        off_frame += (shot.at(w.x, y) != FRAME_BORDER) + (shot.at(w.x + w.width - 1, y) != FRAME_BORDER);
    if (off_frame > 0)
        out << "frame: " << off_frame << " pixels of the outer line are not the theme's frame\n";
    int off_bar = 0;
    const int close_x = w.x + w.width - FRAME_WIDTH - CLOSE_WIDTH;
    for (int y = w.y + FRAME_WIDTH; y < w.y + FRAME_WIDTH + TITLE_HEIGHT; ++y) {
        const uint32_t bar = shot.at(w.x + FRAME_WIDTH, y);
        for (int x = close_x; x < close_x + CLOSE_WIDTH; ++x)
            off_bar += shot.at(x, y) != bar && shot.at(x, y) != CROSS ? 1 : 0;
    }
    if (off_bar > 0)
        out << "close button: " << off_bar << " pixels are neither the title bar nor the cross\n";
    for (const Placed& label : labels) {
        const ui_rect& r = label.rect;
        if (!shot.holds(r)) {
            out << label.name << ": not inside the window\n";
            continue;
        }
        int edge = 0, edge_dark = 0;
        int ink_left = r.x + r.width, ink_right = -1;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const bool on_edge = y == r.y || y == r.y + r.height - 1 || x == r.x || x == r.x + r.width - 1;
                const bool ink = dark(shot.at(x, y));
                edge += on_edge ? 1 : 0;
                edge_dark += on_edge && ink ? 1 : 0;
                // The text's ink, without what a frame would add.
                if (ink && !on_edge) {
                    ink_left = std::min(ink_left, x);
                    ink_right = std::max(ink_right, x);
                }
            }
        if (edge_dark * 4 > edge)
            out << label.name << ": framed (" << edge_dark << " of " << edge << " edge pixels dark)\n";
        // A text that fits on one line a paragraph shows all of its widest
        // line (the first and last glyphs' bearings aside); a wrapped text's
        // lines are the wrapping's, which the screenshot cannot tell.
        if (label.text_width > 0 && label.text_width <= r.width && ink_right - ink_left + 1 < label.text_width - 4)
            out << label.name << ": text cut (ink " << ink_right - ink_left + 1 << " of " << label.text_width
                << " pixels wide)\n";
    }
    return out.str();
}

} // namespace

// Each verdict page, the About box and the "Cannot Run Orvo" box as the
// program shows them, in screenshots compared on the pixels that matter:
// the theme's frame around each, the close button on the title bar's own
// colours, labels without frames and with their whole text. The pictures
// are kept among the build's artifacts for people to look at.
TEST(VexilDialogProgram, EachDialogShowsTheThemesFrameCloseButtonAndWholeLabels)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    park_pointer();
    struct Case {
        const char* name;
        int page;
        bool installed;
        std::vector<std::string> card;
        enum { Verdict, About, Box } shown;
    };
    const std::vector<std::string> passing = {"FAKE_CUDA_VERSION=11040", "FAKE_CUDA_DEVICES=Big Card=8589934592"};
    const Case cases[] = {
        {"page_0_passed", 0, true, passing, Case::Verdict},
        {"page_1_unsupported", 1, false, {"FAKE_CUDA_VERSION=11040", "FAKE_CUDA_DEVICES="}, Case::Verdict},
        {"page_2_old_driver", 2, false, {"FAKE_CUDA_VERSION=10000", "FAKE_CUDA_DEVICES=Big Card=8589934592"},
         Case::Verdict},
        {"page_3_low_memory", 3, true, {"FAKE_CUDA_VERSION=11040", "FAKE_CUDA_DEVICES=Small=2147483648"},
         Case::Verdict},
        {"page_4_not_installed", 4, false, passing, Case::Verdict},
        {"about", 4, false, passing, Case::About},
        {"cannot_run", 0, true, passing, Case::Box},
    };
    for (const Case& c : cases) {
        // Where the labels are, from the same dialog in a child.
        const ProductFolder product(false);
        const std::string program = product.location() + "/bin/trivane.exe";
        s_shot_page = c.page;
        const Inspector inspector = c.shown == Case::About ? open_about_for_places
                                    : c.shown == Case::Box ? open_box_for_places
                                                           : print_verdict_labels;
        const ForkResult child = show_in_child(c.page, c.installed ? program.c_str() : "", "5.0.3.0", inspector);
        ASSERT_EQ(child.exit_code, 0) << c.name << child.out << child.err;
        const std::vector<Placed> labels = places_of(child.out);
        ASSERT_EQ(labels.size(), 2u) << c.name << "\n" << child.out;

        ShownCheck check(c.installed ? product.location() : "", c.card);
        ASSERT_NE(check.window(), 0u) << c.name;
        Window shown = check.window();
        if (c.shown == Case::About) {
            check.keys({XK_Tab, XK_space});
            shown = wait_for_window(check.display(), ABOUT_TITLE, 20);
        } else if (c.shown == Case::Box) {
            check.keys({XK_space});
            shown = wait_for_window(check.display(), CANNOT_RUN_TITLE, 20);
        }
        ASSERT_NE(shown, 0u) << c.name;
        // Painted by now.
        usleep(500000);
        EXPECT_EQ(findings(shoot(check.display(), shown, c.name), labels), "") << c.name;
        (void)kill(check.pid(), SIGTERM);
        (void)check.end(10);
    }
#endif
}

namespace {

// A shown top-level window of the process other than the one named, 0 when
// none is shown (up to the time-out).
Window other_window_of(Display* display, pid_t pid, Window except, int seconds)
{
    const Atom net_pid = XInternAtom(display, "_NET_WM_PID", False);
    for (int tries = 0; tries < seconds * 10; ++tries) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char* data = nullptr;
                XWindowAttributes attributes{};
                const bool ours = XGetWindowProperty(display, children[i], net_pid, 0, 1, False, XA_CARDINAL, &type,
                                                     &format, &items, &after, &data) == Success &&
                                  data != nullptr && items == 1 && *reinterpret_cast<long*>(data) == pid;
                if (data != nullptr)
                    XFree(data);
                if (ours && children[i] != except && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (children != nullptr)
                XFree(children);
        }
        if (found != 0)
            return found;
        usleep(100000);
    }
    return 0;
}

} // namespace

// The popup help of Copy to Clipboard shows its text, dark on a light
// face, in a light window: text makes a small share of the pixels inside
// its border dark (a black bar makes them all dark, a face without text
// none).
TEST(VexilDialogProgram, CopysPopupHelpShowsItsText)
{
#ifndef ZV_HAVE_XTEST
    GTEST_SKIP() << "no XTest";
#else
    if (!have_display())
        GTEST_SKIP() << "no X display";
    XServerLock lock;
    ASSERT_TRUE(lock.Take());
    park_pointer();
    const ForkResult shown = show_in_child(4, "", "", inspect_passed_page);
    ASSERT_EQ(shown.exit_code, 0) << shown.out << shown.err;
    const ui_rect copy = rect_line(shown.out, "copy_rect");
    ASSERT_GT(copy.width, 0) << shown.out;
    ShownCheck check;
    ASSERT_NE(check.window(), 0u);
    XTestFakeMotionEvent(check.display(), -1, copy.x + copy.width / 2, copy.y + copy.height / 2, 0);
    XSync(check.display(), False);
    usleep(100000);
    XTestFakeMotionEvent(check.display(), -1, copy.x + copy.width / 2 + 2, copy.y + copy.height / 2, 0);
    XSync(check.display(), False);
    const Window help = other_window_of(check.display(), check.pid(), check.window(), 10);
    ASSERT_NE(help, 0u) << "no popup help";
    usleep(500000);
    const Shot shot = shoot(check.display(), help, "popup_help");
    ASSERT_GT(shot.rect.width, 2);
    ASSERT_GT(shot.rect.height, 2);
    size_t inside = 0, ink = 0;
    for (int y = shot.rect.y + 1; y < shot.rect.y + shot.rect.height - 1; ++y)
        for (int x = shot.rect.x + 1; x < shot.rect.x + shot.rect.width - 1; ++x) {
            ++inside;
            ink += dark(shot.at(x, y)) ? 1 : 0;
        }
    EXPECT_GT(ink * 100, inside * 2) << ink << " of " << inside << " pixels dark: no text";
    EXPECT_LT(ink * 100, inside * 50) << ink << " of " << inside << " pixels dark: no light face";
    check.keys({XK_Escape});
    EXPECT_EQ(check.end(10), 0) << check.err();
#endif
}
