// The file and directory selection dialogs on the X server: made once and
// reused, their lists filled from a scratch folder, names and patterns
// typed into the name field and ended with Enter through XTest, the
// questions they ask through the message box, and what the calls answer
// and leave as the process's current directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/coretools/files/working_directory.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/dialogs/dlg_file_select.h"
#include "ui/dialogs/dlg_fsel_lists.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/loop/loop_api.h"
#include "zarevud/rtlcore/memmgr.h"

#ifdef ON_SCREEN_HAVE_XTEST
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace {

// Attribute numbers passed to ui_inquire and ui_modify. Names and FSO_ATTR_STRING are read as char
// text, while labels and FSO_ATTR_VALUE come as char16_t, so the variable that receives them must
// match.
enum : int32_t {
    FSO_ATTR_LABEL = 2,
    FSO_ATTR_VISIBLE = 3,
    FSO_ATTR_NAMES = 67,
    FSO_ATTR_LABELS = 68,
    FSO_ATTR_SELECTED_NAMES = 72,
    FSO_ATTR_VALUE = 15,
    FSO_ATTR_STRING = 250,
    FSO_ATTR_MANAGED = 313,
};

constexpr const char* kDialog = UI_FILE_SELECT_DIALOG;

std::vector<std::string> fso_names_of(const char* component, int32_t attribute = FSO_ATTR_NAMES,
                                      const char* dialog = kDialog)
{
    int32_t count = 0;
    char** names = nullptr;
    std::vector<std::string> out;
    if (ui_inquire(dialog, component, attribute, &count, &names) != 0)
        return {"<none>"};
    // The names are copied before the array is given back; ui_free needs the same attribute and
    // count that the inquiry used.
    for (int32_t i = 0; i < count; ++i)
        out.emplace_back(names[i]);
    (void)ui_free(attribute, count, names);
    return out;
}

// Steps use this as their condition, both to wait for the box and to wait until it has gone.
bool fso_message_box_shown()
{
    return msgbox_integer(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_DIALOG_NAME, FSO_ATTR_MANAGED) == 1;
}

// The message box's lines joined by line feeds.
std::string fso_message_text()
{
    std::string text;
    // The box shows each line as a component of its own: message.0, message.1 and so on. The loop
    // has no count to go by and ends at the first one that does not exist, so three lines are
    // joined by two line feeds and message.3 ends it.
    for (int line = 0;; ++line) {
        const std::string component = "message." + std::to_string(line);
        const std::string shown = msgbox_wide_text(UI_MESSAGE_DIALOG_NAME, component.c_str(), FSO_ATTR_LABEL);
        if (shown == "<none>")
            return text;
        text += (line > 0 ? "\n" : "") + shown;
    }
}

std::string fso_current_directory()
{
    char now[PATH_MAX];
    return getcwd(now, sizeof now) != nullptr ? std::string(now) : std::string();
}

// getcwd answers a path free of symbolic links, so the scratch folder's path is resolved before
// the two are compared. A path that cannot be resolved is returned as it was given.
std::string fso_real(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

struct FileSelectOnScreen : onscreen::PointerOnScreenTest {
    ScratchDir scratch;
    // Declared after scratch and therefore destroyed before it, while the scratch folder still
    // exists.
    WorkingDirectory back;
    std::string base;

    void SetUp() override
    {
        onscreen::PointerOnScreenTest::SetUp();
        // A skip or a fatal failure in the base's SetUp returns only from that function, so it has
        // to be asked for here before the display is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        (void)ui_global_modify(onscreen::GLOBAL_NATIVE_INSTANCE,
                               static_cast<void*>(plat_get_module_handle_w(nullptr)));
        ASSERT_EQ(msgbox_start_toolkit(true), 0);
        base = fso_real(scratch.path());
        // The tests count on exactly these names: one matches "*.c", one "*.h" and one "*.txt",
        // and src is the only sub-folder.
        for (const char* file : {"main.c", "util.h", "notes.txt", "Makefile"})
            ASSERT_TRUE(write_file(base + "/" + file, "x"));
        ASSERT_EQ(mkdir((base + "/src").c_str(), 0700), 0);
        ASSERT_TRUE(write_file(base + "/src/inner.c", "x"));
        // Every test starts with the scratch folder as the current directory. Typed relative names
        // and the checks of the directory afterwards build on that.
        ASSERT_TRUE(back.enter(base));
    }

    // Types text into the name field and presses Enter.
    void type_and_enter(const std::string& text) const
    {
        (void)ui_modify(kDialog, "name", FSO_ATTR_STRING, text.c_str());
        // The text is set directly, but Enter is a real key event, so the dialog handles it the
        // way it handles a user's.
        onscreen::key(x(), XK_Return);
    }

    // Runs the dialog with the steps inside its loop; the path it answers.
    std::string run(int32_t flags, std::vector<onscreen::step> steps, const char16_t* title = u"Load State",
                    const char* initial_type = "*.c", const char* initial_path = nullptr)
    {
        // Patterns and descriptions belong together by position, and the 3 in the call below must
        // match the length of both.
        static const char* const patterns[] = {"*.c", "*.txt", "*"};
        static const char16_t* const descriptions[] = {u"C sources", u"Texts", u"All Files (*)"};
        // The on-screen helpers work on the running dialog, so it is named before any step can
        // run.
        onscreen::running_dialog() = kDialog;
        // The call below does not return until the dialog has ended, so the steps are handed over
        // beforehand and started once it shows. They are moved out when they run, which is why the
        // lambda is mutable and serves for one showing only.
        msgbox_when_shown([steps = std::move(steps)]() mutable {
            onscreen::start_in_loop([&steps] { onscreen::run_steps(std::move(steps)); });
        });
        testing::internal::CaptureStderr();
        char* chosen =
            ui_file_select_dialog(title, 3, patterns, descriptions, initial_type, initial_path, nullptr, flags);
        printed = testing::internal::GetCapturedStderr();
        onscreen::end_run();
        // Cancelling gives a null path, kept as "<null>" so that it cannot be mistaken for an
        // empty one. The text is copied first, since the returned path is the caller's to free.
        std::string answer = chosen != nullptr ? std::string(chosen) : "<null>";
        freemem(chosen);
        return answer;
    }

    // Runs the directory dialog opened in initial_path with the steps
    // inside its loop; the path it answers.
    std::string run_directory(int32_t flags, const char* initial_path, std::vector<onscreen::step> steps)
    {
        // Works like run(), but names the directory dialog as the running one and leaves the title
        // out.
        onscreen::running_dialog() = UI_DIR_SELECT_DIALOG;
        msgbox_when_shown([steps = std::move(steps)]() mutable {
            onscreen::start_in_loop([&steps] { onscreen::run_steps(std::move(steps)); });
        });
        testing::internal::CaptureStderr();
        char* chosen = ui_dir_select_dialog(nullptr, initial_path, flags);
        printed = testing::internal::GetCapturedStderr();
        onscreen::end_run();
        std::string answer = chosen != nullptr ? std::string(chosen) : "<null>";
        freemem(chosen);
        return answer;
    }
    void type_into_directory_dialog(const std::string& text) const
    {
        (void)ui_modify(UI_DIR_SELECT_DIALOG, "name", FSO_ATTR_STRING, text.c_str());
        onscreen::key(x(), XK_Return);
    }
    static std::string directory_field()
    {
        // FSO_ATTR_VALUE gives the field's text as char16_t, unlike FSO_ATTR_STRING, which the
        // file dialog's tests read as char text.
        char16_t* text = nullptr;
        if (ui_inquire(UI_DIR_SELECT_DIALOG, "name", FSO_ATTR_VALUE, &text) != 0 || text == nullptr)
            return "<none>";
        const std::u16string wide = text;
        (void)ui_free(FSO_ATTR_VALUE, text);
        // Each unit is cut down to one char, which is right for ASCII paths only.
        return std::string(wide.begin(), wide.end());
    }

    // The stderr output of the latest run, shown beside a failed expectation.
    std::string printed;
};

// The width of the part of the top-level X window under the screen point
// that the server shows (its bounding shape), -1 when there is none.
int32_t fso_shown_width(Display* x, int32_t at_x, int32_t at_y)
{
    const Window root = DefaultRootWindow(x);
    int local_x = 0;
    int local_y = 0;
    Window top = None;
    // Translating from the root to the root leaves the point as it is; the call is made for its
    // last result, the child of the root under that point, which is the top-level window. Over
    // bare background that is None.
    if (!XTranslateCoordinates(x, root, root, at_x, at_y, &local_x, &local_y, &top) || top == None)
        return -1;
    Bool bounding = False;
    int shape_x = 0;
    int shape_y = 0;
    unsigned width = 0;
    unsigned height = 0;
    Bool clip = False;
    int clip_x = 0;
    int clip_y = 0;
    unsigned clip_width = 0;
    unsigned clip_height = 0;
    // The server fills in both the bounding and the clip extents and needs a place for each; just
    // the bounding width is used.
    if (!XShapeQueryExtents(x, top, &bounding, &shape_x, &shape_y, &width, &height, &clip, &clip_x, &clip_y,
                            &clip_width, &clip_height))
        return -1;
    return static_cast<int32_t>(width);
}

// The rows of the rectangle that hold more than one colour (text drawn
// over a plain background), as offsets from its top.
std::vector<int32_t> fso_rows_with_text(XPixelReader& reader, const ui_rect& area)
{
    const std::vector<uint32_t> pixels = reader.Pixels(area.x, area.y, area.width, area.height);
    std::vector<int32_t> rows;
    for (int32_t row = 0; row < area.height; ++row) {
        // The pixels lie row after row in one vector, so with a width of 100 row 3 begins at index
        // 300. The multiplication is done in ptrdiff_t so that it cannot overflow 32 bits.
        const auto first = pixels.begin() + static_cast<std::ptrdiff_t>(row) * area.width;
        // A row is compared with its own first pixel, not with a fixed background colour. A row of
        // one colour throughout does not count, whatever that colour is.
        if (std::any_of(first, first + area.width, [&](uint32_t p) { return p != *first; }))
            rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST_F(FileSelectOnScreen, TheListsShowTheFolderAndTypedPatternsFilterThem)
{
    std::vector<std::string> first_files;
    std::vector<std::string> dirs;
    std::vector<std::string> filtered;
    std::string field;
    std::string title;
    const std::string answer = run(0, {
        {50, [&] {
             // Read before anything is typed, so this is the list as filtered by the initial type
             // "*.c".
             first_files = fso_names_of("files");
             dirs = fso_names_of("dirs");
             title = msgbox_wide_text(kDialog, kDialog, FSO_ATTR_LABEL);
             type_and_enter("*.c, *.h");
         }},
        {50, [&] { return fso_names_of("files").size() == 2; },
         [&] {
             filtered = fso_names_of("files");
             // The field is read back after the filter has taken effect, to see how the dialog
             // rewrote what was typed.
             field = msgbox_text(kDialog, "name", FSO_ATTR_STRING);
             onscreen::key(x(), XK_Escape);
         }},
    });
    EXPECT_EQ(answer, "<null>") << printed;
    EXPECT_EQ(title, "Load State");
    EXPECT_EQ(first_files, (std::vector<std::string>{"main.c"}));
    // front() and back() are undefined on an empty vector, so an empty list has to stop the test
    // here.
    ASSERT_FALSE(dirs.empty());
    // The folder list starts at the root and ends with the current folder's sub-folders, each
    // written as a full path with a slash at the end.
    EXPECT_EQ(dirs.front(), "/");
    EXPECT_EQ(dirs.back(), base + "/src/");
    EXPECT_EQ(filtered, (std::vector<std::string>{"main.c", "util.h"}));
    // The patterns were typed as "*.c, *.h"; the dialog shows them again without the blank.
    EXPECT_EQ(field, "*.c,*.h");
    EXPECT_EQ(fso_current_directory(), base) << "a cancelled dialog leaves the directory alone";
}

TEST_F(FileSelectOnScreen, AFolderNameEntersTheFolderAndAnAbsolutePathAccepts)
{
    std::vector<std::string> inner;
    const std::string answer = run(0, {
        {50, [&] { type_and_enter("src"); }},
        {50, [&] { return fso_names_of("files") == std::vector<std::string>{"inner.c"}; },
         [&] {
             inner = fso_names_of("files");
             type_and_enter(base + "/notes.txt");
         }},
    });
    EXPECT_EQ(inner, (std::vector<std::string>{"inner.c"})) << printed;
    EXPECT_EQ(answer, base + "/notes.txt");
    // The dialog stood in src when the path was accepted, so this tells the accepted file's folder
    // apart from the folder last shown.
    EXPECT_EQ(fso_current_directory(), base) << "the accepted file's folder becomes the current directory";
}

TEST_F(FileSelectOnScreen, AcceptingInAnotherFolderMakesItCurrentUnlessFlagEightIsGiven)
{
    for (const int32_t flags : {int32_t{0}, int32_t{UI_FSEL_KEEP_CUR_DIR}}) {
        // The pass without the flag leaves the process in src, so the next one has to go back, or
        // "src/inner.c" would be looked for below src.
        ASSERT_TRUE(back.enter(base));
        const std::string answer = run(flags, {{50, [&] { type_and_enter("src/inner.c"); }}});
        EXPECT_EQ(answer, base + "/src/inner.c") << flags << printed;
        EXPECT_EQ(fso_current_directory(), flags == 0 ? base + "/src" : base) << flags;
    }
}

TEST_F(FileSelectOnScreen, TheQuestionsDecideWhetherANameIsTaken)
{
    const struct {
        const char* what;
        int32_t flags;
        const char* typed;
        int32_t reply; // the button chosen; 0: Enter presses the box's only button
        std::string expected_message;
        // Replacing a file has "no" as its default and creating one has "yes", so a bare Enter
        // does not overwrite anything. The box for a missing file has just "ok".
        const char* default_button; // as the box shows it
        bool accepted;
    } cases[] = {
        {"must exist", UI_FSEL_MUST_EXIST | UI_FSEL_KEEP_CUR_DIR, "missing.c", 0,
         "missing.c\nFile not found.\nPlease verify the correct file name was given", "ok", false},
        {"replace, no", UI_FSEL_ASK_REPLACE | UI_FSEL_KEEP_CUR_DIR, "main.c", UI_MESSAGE_NO,
         "main.c already exists.\nDo you want to replace it ?", "no", false},
        {"replace, yes", UI_FSEL_ASK_REPLACE | UI_FSEL_KEEP_CUR_DIR, "main.c", UI_MESSAGE_YES,
         "main.c already exists.\nDo you want to replace it ?", "no", true},
        {"create, yes", UI_FSEL_ASK_CREATE, "new.c", UI_MESSAGE_YES,
         "Cannot find the file new.c.\nDo you want to create a new file ?", "yes", true},
        {"create, no", UI_FSEL_ASK_CREATE, "new.c", UI_MESSAGE_NO,
         "Cannot find the file new.c.\nDo you want to create a new file ?", "yes", false},
    };
    // "create, yes" runs before "create, no", and both expect the question about a missing new.c:
    // accepting a name does not create the file.
    for (const auto& c : cases) {
        std::string message;
        std::string shown_default;
        bool still_open = false;
        const std::string answer = run(c.flags, {
            {50, [&] { type_and_enter(c.typed); }},
            {20, fso_message_box_shown,
             [&] {
                 // The box's text and default button are read before it is answered, while it is
                 // still shown.
                 message = fso_message_text();
                 shown_default = msgbox_text(UI_MESSAGE_DIALOG_NAME, UI_MESSAGE_DIALOG_NAME,
                                             MSGBOX_ATTR_DEFAULT_BUTTON);
                 if (c.reply != 0)
                     (void)ui_exit_device(UI_MESSAGE_DIALOG_NAME, c.reply);
                 else
                     onscreen::key(x(), XK_Return);
             }},
            {50, [&] { return !fso_message_box_shown(); },
             [&] {
                 // After a refusal the file dialog is still managed and has to be cancelled, or
                 // run() would not return. After an accepted name it has already ended, and there
                 // is nothing to press Escape for.
                 still_open = msgbox_integer(kDialog, kDialog, FSO_ATTR_MANAGED) == 1;
                 if (still_open)
                     onscreen::key(x(), XK_Escape);
             }},
        });
        EXPECT_EQ(message, c.expected_message) << c.what << printed;
        EXPECT_EQ(shown_default, c.default_button) << c.what;
        // An accepted name comes back as a full path, for example base + "/main.c" for "main.c"; a
        // refused one ends in the Escape above and gives null.
        EXPECT_EQ(answer, c.accepted ? base + "/" + c.typed : "<null>") << c.what;
        EXPECT_EQ(still_open, !c.accepted) << c.what;
    }
}

TEST_F(FileSelectOnScreen, TheDialogIsMadeOnceAndTypesAndTitlesFallBack)
{
    std::string title;
    std::vector<std::string> selected_type;
    std::string field;
    // Three inputs are unusual here: no title, an initial type that is not among the three
    // patterns, and a path that is a bare file name.
    const std::string answer = run(0,
                                   {{50,
                                     [&] {
                                         title = msgbox_wide_text(kDialog, kDialog, FSO_ATTR_LABEL);
                                         selected_type = fso_names_of("types", FSO_ATTR_SELECTED_NAMES);
                                         field = msgbox_text(kDialog, "name", FSO_ATTR_STRING);
                                         (void)ui_exit_device(kDialog, -1);
                                     }}},
                                   nullptr, "*.pdf", "notes.txt");
    EXPECT_EQ(answer, "<null>") << printed;
    EXPECT_EQ(title, "Open File");
    // "*.pdf" is not in the type list, so the first pattern is selected instead.
    EXPECT_EQ(selected_type, (std::vector<std::string>{"*.c"}));
    EXPECT_EQ(field, "notes.txt") << "the initial path's name is shown";
    // The device outlives the call and is the one the next call shows.
    EXPECT_EQ(ui_action_is_set(kDialog, "ok", UI_ACTION_ACTIVATE), 1);
}

TEST_F(FileSelectOnScreen, TheDirectoryDialogsDefinitionMakesItsDevice)
{
    testing::internal::CaptureStderr();
    // The device is made straight from the definition text, without ui_dir_select_dialog, so an
    // error in the definition shows up as a non-zero result with its message in printed.
    const int made = ui_create_device_from_string("UI Dir Select Dialog", "ui_dir_select_dialog",
                                                  _ui_dir_select_definition());
    printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(made, 0) << printed;
    for (const char* component : {"name", "dirs", "drives", "ok", "cancel", "drives_tab"}) {
        // The operation's result only tells that the question could be asked; the answer is
        // written here, so it starts as 0 for each component.
        int32_t exists = 0;
        EXPECT_EQ(ui_global_do_operation(6006, "UI Dir Select Dialog", component, &exists), 0);
        EXPECT_EQ(exists, 1) << component;
    }
    EXPECT_EQ(msgbox_wide_text("UI Dir Select Dialog", "UI Dir Select Dialog", FSO_ATTR_LABEL), "Choose Directory");
    // This device was made by the test itself, so the test also removes it.
    EXPECT_EQ(ui_destroy_device("UI Dir Select Dialog"), 0);
}

// Showing a drive the menu lists already selects it again and adds no
// second item: a network name stays once at the top, and a drive whose
// information cannot be read keeps the label the menu shows.
TEST_F(FileSelectOnScreen, ADriveShownAgainIsSelectedWithoutASecondItem)
{
    std::vector<std::string> names;
    std::vector<std::string> labels;
    std::vector<std::string> selected;
    const std::string answer = run(0, {{50, [&] {
                                            // The menu first gets "q:" with a label of its own.
                                            // That label must still be there at the end, although
                                            // the drive is shown twice.
                                            const char* const listed[] = {"q:"};
                                            (void)ui_do_operation(kDialog, "drives", 2300, 0, 1, listed,
                                                                  FSO_ATTR_LABEL, u"q: Work");
                                            // Each drive is shown twice and in turn, so every
                                            // repeat finds the other one selected and has to
                                            // change the selection without adding an item.
                                            for (const char* drive : {"\\\\host\\share", "q:", "\\\\host\\share", "q:"})
                                                _ui_fsel_show_drive(kDialog, drive);
                                            names = fso_names_of("drives");
                                            selected = fso_names_of("drives", FSO_ATTR_SELECTED_NAMES);
                                            int32_t count = 0;
                                            char16_t** shown = nullptr;
                                            // Labels come as char16_t strings, which fso_names_of
                                            // cannot read, so they are fetched and freed here.
                                            if (ui_inquire(kDialog, "drives", FSO_ATTR_LABELS, &count, &shown) == 0) {
                                                for (int32_t n = 0; n < count; ++n) {
                                                    const std::u16string label = shown[n];
                                                    labels.emplace_back(label.begin(), label.end());
                                                }
                                                (void)ui_free(FSO_ATTR_LABELS, count, shown);
                                            }
                                            (void)ui_exit_device(kDialog, -1);
                                        }}});
    EXPECT_EQ(answer, "<null>") << printed;
    // The network name was added after "q:" but stands before it.
    EXPECT_EQ(names, (std::vector<std::string>{"\\\\host\\share", "q:"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"\\\\host\\share", "q: Work"}));
    // "q:" was shown last, so it alone is selected.
    EXPECT_EQ(selected, (std::vector<std::string>{"q:"}));
}

// The directory dialog opens in the folder given, shows its folders and
// its path; a folder typed and taken with Enter is the answer, and becomes
// the current directory.
TEST_F(FileSelectOnScreen, TheDirectoryDialogWalksTheFoldersAndTakesOne)
{
    std::vector<std::string> folders;
    std::string field;
    const std::string answer = run_directory(0, base.c_str(), {
        {50, [] { return directory_field() != "<none>" && !directory_field().empty(); },
         [&] {
             folders = fso_names_of("dirs", FSO_ATTR_NAMES, UI_DIR_SELECT_DIALOG);
             field = directory_field();
             type_into_directory_dialog("src");
         }},
    });
    EXPECT_EQ(field, base + "/") << printed;
    // The folder list also holds other folders, so src is looked for anywhere in it.
    EXPECT_NE(std::find(folders.begin(), folders.end(), base + "/src/"), folders.end())
        << testing::PrintToString(folders);
    // The answer is resolved first, so the folder it names is compared and not how the path is
    // written.
    EXPECT_EQ(fso_real(answer), base + "/src") << answer;
    EXPECT_EQ(fso_current_directory(), base + "/src");
}

// A file is no folder, and a missing folder is refused when it must exist;
// the dialog stays until cancelled.
TEST_F(FileSelectOnScreen, TheDirectoryDialogRefusesAFileAndAMissingFolder)
{
    struct Case {
        const char* typed;
        int32_t flags;
        const char* want;
    };
    // The first case needs no flag: a file is refused in any case. The missing folder is refused
    // with UI_FSEL_MUST_EXIST set.
    const Case cases[] = {
        {"notes.txt", 0, "notes.txt is not a directory"},
        {"missing", UI_FSEL_MUST_EXIST, "missing\nDirectory not found.\nPlease verify the correct path was given"},
    };
    for (const Case& c : cases) {
        const char* const typed = c.typed;
        const char* const want = c.want;
        std::string message;
        const std::string answer = run_directory(c.flags, base.c_str(), {
            {50, [&] { type_into_directory_dialog(typed); }},
            {50, [] { return fso_message_box_shown(); },
             [&] {
                 // The text is read before Enter closes the box. The next step waits until it has
                 // gone and only then cancels the directory dialog, which is still open after the
                 // refusal.
                 message = fso_message_text();
                 onscreen::key(x(), XK_Return);
             }},
            {50, [] { return !fso_message_box_shown(); },
             [] { (void)ui_exit_device(UI_DIR_SELECT_DIALOG, -1); }},
        });
        EXPECT_EQ(message, want) << typed << printed;
        EXPECT_EQ(answer, "<null>") << typed;
        // A cancelled dialog leaves the current directory alone, and the next case relies on that,
        // as it does not enter base again.
        EXPECT_EQ(fso_current_directory(), base) << typed;
    }
}

// Its lists are filled after it is made and before it shows, which makes
// it wider: the window shows all of it (its right end with Cancel and the
// close box are not cut off), and the type chosen in the field is drawn
// whole inside the field, not half above it.
TEST_F(FileSelectOnScreen, TheDialogFilledBeforeItShowsIsDrawnWholeAndSoIsTheTypeInItsField)
{
    // Three hundred long names that match the initial type "*.txt" below, so filling the file list
    // makes the dialog wider than it was when made.
    for (int32_t i = 0; i < 300; ++i)
        ASSERT_TRUE(write_file(base + "/a_rather_long_file_name_of_the_folder_" + std::to_string(i) + ".txt", "x"));
    ui_rect whole{};
    ui_rect type{};
    int32_t shown_width = -1;
    std::vector<int32_t> text_rows;
    const std::string answer = run(UI_FSEL_KEEP_CUR_DIR,
                                   {{50,
                                     [&] {
                                         whole = onscreen::screen_rect(kDialog);
                                         type = onscreen::screen_rect("types");
                                         // The point lies 5 pixels inside the dialog's top left
                                         // corner, so the top-level window found there is the
                                         // dialog's own.
                                         shown_width = fso_shown_width(x(), whole.x + 5, whole.y + 5);
                                         // The field without its frame and drop-down button.
                                         const ui_rect field = {type.x + 4, type.y + 2, type.width - 26,
                                                                type.height - 4};
                                         // The area leaves out 4 pixels on the left, 22 on the
                                         // right and 2 each above and below: a field of 200 by 24
                                         // is searched over 174 by 20.
                                         text_rows = fso_rows_with_text(reader, field);
                                         (void)ui_exit_device(kDialog, -1);
                                     }}},
                                   nullptr, "*.txt", (base + "/notes.txt").c_str());
    EXPECT_EQ(answer, "<null>") << printed;
    EXPECT_GT(whole.width, 0);
    // The whole width is what the toolkit believes and the shown width is what the X server
    // displays; they differ when the window's shape was not updated.
    EXPECT_EQ(shown_width, whole.width) << "the window is cut to the size it had before its lists were filled";
    ASSERT_FALSE(text_rows.empty()) << "no type text in the field";
    // Row 0 of the area may not hold text: that would mean the text reaches up to the field's
    // frame or beyond it.
    EXPECT_GT(text_rows.front(), 0) << "the type's text starts above the field";
    // The span is counted from the first to the last row with text, both included: rows 6 to 15
    // make 10.
    EXPECT_GE(text_rows.back() - text_rows.front() + 1, 8) << "only part of the type's text is drawn";
}

// A drive chosen in either dialog's drive menu, as a user chooses it (the
// menu's mnemonic, then the arrow key), refreshes the dialog in that
// drive's current directory. The host names no drive by a letter, so the
// test gives the menu two and shows its row; a letter that names no folder
// leaves the dialog in the process's current directory, here the scratch
// folder, while the dialog was opened in its sub-folder.
TEST_F(FileSelectOnScreen, ADriveChosenInEitherDialogsDriveMenuRefreshesTheDialog)
{
    struct Case {
        const char* dialog;
        const char* row;        // what shows the drive menu
        const char* drive_page; // the row's page holding it, for a Tab
    };
    const Case cases[] = {
        {kDialog, "drives_layout", nullptr},
        {UI_DIR_SELECT_DIALOG, "drives_tab", "dir_drives_layout"},
    };
    for (const Case& c : cases) {
        // Only the directory dialog's case names a page, so this field also tells the two dialogs
        // apart.
        const bool directory_dialog = c.drive_page != nullptr;
        // The two dialogs show their folder in different places: one in the name field, the other
        // in the label "dir".
        const auto shown_folder = [&] {
            return directory_dialog ? directory_field() : msgbox_wide_text(kDialog, "dir", FSO_ATTR_LABEL);
        };
        std::string before;
        std::string after;
        std::vector<std::string> chosen;
        const std::vector<onscreen::step> steps = {
            {50,
             [&] {
                 const char* const names[] = {"p:", "q:"};
                 const char16_t* const labels[] = {u"p: Work", u"q: Home"};
                 // An ASSERT in this lambda leaves only the lambda, not the test; the steps after
                 // it still run.
                 ASSERT_EQ(ui_modify(c.dialog, "drives", FSO_ATTR_NAMES, 2, names, FSO_ATTR_LABELS, 2, labels), 0);
                 ASSERT_EQ(ui_modify(c.dialog, c.row, FSO_ATTR_VISIBLE, 1), 0);
                 // The directory dialog keeps the drive menu on one page of a Tab, so making the
                 // row visible is not enough: the page has to be selected as well.
                 if (c.drive_page != nullptr) {
                     const char* const page[] = {c.drive_page};
                     ASSERT_EQ(ui_modify(c.dialog, c.row, FSO_ATTR_SELECTED_NAMES, 1, page), 0);
                 }
                 // Noted before any key is sent, because the next step waits for the shown folder
                 // to differ from it.
                 before = shown_folder();
                 // Alt+V, the drive label's mnemonic, then the next drive.
                 key(XK_Alt_L, true);
                 onscreen::key(x(), XK_v);
                 key(XK_Alt_L, false);
                 onscreen::key(x(), XK_Down);
             }},
            {50, [&] { return shown_folder() != before; },
             [&] {
                 after = shown_folder();
                 chosen = fso_names_of("drives", FSO_ATTR_SELECTED_NAMES, c.dialog);
                 (void)ui_exit_device(c.dialog, -1);
             }},
        };
        // Both dialogs open in src while the process stays in base. The shown folder can therefore
        // change from src to base only by the refresh that choosing a drive causes.
        const std::string answer = directory_dialog
                                       ? run_directory(UI_FSEL_KEEP_CUR_DIR, (base + "/src").c_str(), steps)
                                       : run(UI_FSEL_KEEP_CUR_DIR, steps, nullptr, "*.c", (base + "/src/inner.c").c_str());
        EXPECT_EQ(answer, "<null>") << c.dialog << printed;
        EXPECT_EQ(before, base + "/src/") << c.dialog;
        EXPECT_EQ(after, base + "/") << c.dialog << ": the drive's Select did not refresh the dialog";
        // Exactly one drive must be selected; which of the two it is does not matter to this test.
        EXPECT_EQ(chosen.size(), 1u) << c.dialog << testing::PrintToString(chosen);
        // UI_FSEL_KEEP_CUR_DIR and the cancel leave the process in base, which the second case
        // needs for its own expected folder.
        EXPECT_EQ(fso_current_directory(), base) << c.dialog;
    }
}

#endif
