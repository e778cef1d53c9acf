// Ghost session records from outside, as a played trail offers them: the
// toolkit started without graphics in ghost playback holds one small
// dialog (a PushButton, a TextArea and a List), made afresh for each
// input. The input is up to eight lines; each line's first byte chooses
// the record (a file copy, a modify, an operation on one of the dialog's
// components, the image information global operation whose pixels come as
// hex text, under a name of the target's own, a callback block's Begin or End, a Perform), its second byte
// the component, and the rest is the record's values as the recorder
// writes them. Records that would show, run or end dialogs, create
// devices from files or reach other global operations are left out: they
// do what the session asks by design. Whatever the values, nothing reads
// or writes outside its memory, every record is done, replayed or
// refused, and the dialog keeps its components.
#include "fuzz/fuzz_target.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/plat_env.h"
#include "ui/database/queries/res_queries.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_toolkit.h"
#include "ui/trails/trl_ghost.h"

namespace {

constexpr const char* kGhostDialog = "gp";
constexpr const char* kGhostComponents[] = {"b", "ta", "l"};
constexpr size_t kGhostLineLimit = 8;
constexpr int32_t kRemoveImage = 6032;

bool ghost_session_started()
{
    static const bool started = [] {
        if (!plat_env_set("UI_GHOST_SESSION", "1") || !plat_env_set("UI_GHOST_OPTIONS", "play"))
            return false;
        static std::string program = "fuzzghost";
        static std::string no_graphics = "-nographics";
        static std::string no_trail = "-uinolog";
        static char* argv[] = {program.data(), no_trail.data(), no_graphics.data(), nullptr};
        int32_t argc = 3;
        return ui_initialize(&argc, argv, "FuzzGhost", "FuzzGhost") == 0 && uitrl::_ui_ghost_playback() == 1;
    }();
    return started;
}

bool ghost_dialog_made()
{
    const char* text = "(Dialog gp (Components (PushButton b) (TextArea ta) (List l))"
                       " (Resources (b.Label \"B\") (l.Names \"n1\" \"n2\" \"n3\") (l.Labels \"one\" \"two\" \"three\")"
                       " (.Layout (Grid (Rows 1 1 1) (Cols 1) b ta l))))\n";
    return ui_create_device_from_string(kGhostDialog, kGhostDialog, text) == 0;
}

// The record line for the chosen row; empty when the byte chooses none.
std::u16string ghost_record(uint8_t row, uint8_t component, const std::string& values)
{
    const std::string target =
        std::string("`gp` `") + kGhostComponents[component % (sizeof kGhostComponents / sizeof kGhostComponents[0])] + "` ";
    std::string line;
    switch (row % 7) {
    case 0:
        line = "~ GhostFile " + values;
        break;
    case 1:
        line = "~ GhostModify " + target + "`A` " + values;
        break;
    case 2:
        line = "~ GhostExecute " + target + "`Op` " + values;
        break;
    case 3:
        line = "~ GhostGlobalExecute `SetImageInfo` 6031 `ghost image` " + values;
        break;
    case 4:
        line = "~ GhostBegin " + target + "`Action` " + values;
        break;
    case 5:
        line = "~ GhostEnd " + target + "`Action` " + values;
        break;
    default:
        line = "~ GhostPerform " + target + "`Action` " + values;
        break;
    }
    return std::u16string(line.begin(), line.end());
}

} // namespace

ZV_FUZZ_TARGET(ghost_play)
{
    ZV_FUZZ_CHECK_MSG(ghost_session_started(), "the toolkit started in ghost playback");
    ZV_FUZZ_CHECK_MSG(ghost_dialog_made(), "the dialog of the session was made");
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (size_t lines = 0; lines < kGhostLineLimit && at + 2 <= input.size(); ++lines) {
        const size_t end = std::min(input.find('\n', at), input.size());
        if (end - at >= 2) {
            std::string values = input.substr(at + 2, end - at - 2);
            values.erase(std::find(values.begin(), values.end(), '\0'), values.end());
            const std::u16string line =
                ghost_record(static_cast<uint8_t>(input[at]), static_cast<uint8_t>(input[at + 1]), values);
            const int done = uitrl::_ui_ghost_dispatch_line(line.c_str());
            ZV_FUZZ_CHECK_MSG(done == 0 || done == -2, "a record is done, replayed or refused");
        }
        at = end + 1;
    }
    for (const char* name : kGhostComponents)
        ZV_FUZZ_CHECK_MSG(_ui_krn_mgr_find_component(kGhostDialog, name) != DB_HANDLE_ERROR,
                          std::string("the dialog keeps ") + name);
    uitrl::_ui_ghost_play_reset();
    (void)ui_global_do_operation(kRemoveImage, "ghost image");
    ZV_FUZZ_CHECK_MSG(ui_destroy_device(kGhostDialog) == 0, "the dialog of the session was destroyed");
}
