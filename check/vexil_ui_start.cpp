// The toolkit's start for the check program: its theme, its module and its
// message file, copied out of the program's resources.
#include "check/vexil_dialog.h"

#include <cstdio>
#include <string>

#include "check/vexil_extract.h"
#include "coretools/messages/msg_files.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_console.h"
#include "coretools/services/ct_lang.h"
#include "coretools/services/ct_strdup.h"
#include "platform/plat_env.h"
#include "platform/plat_resource.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_toolkit.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

namespace {

constexpr int32_t GLOBAL_TRAIL_OUTPUT = 4005;
constexpr int32_t GLOBAL_NATIVE_INSTANCE = 4041;
constexpr int32_t GLOBAL_USER_STYLE_FILE = 4045;

// The message index: the toolkit's files and then ours, one a line.
constexpr char MESSAGE_INDEX[] = "message.cmp\ncoreutils.cmp\nui.cmp\nui_comdlg.cmp\nVexil.cmp";
// Characters of the index directory formed from QOR_DIRECTORY.
constexpr size_t INDEX_DIRECTORY_MAX = 260;

// Sets a search keyword to a narrow path.
void set_keyword(const char16_t* keyword, const std::string& directory)
{
    char16_t* wide = strtows_dup(directory.c_str());
    if (wide != nullptr)
        qor_search_component_set(keyword, wide);
    freemem(wide);
}

} // namespace

void vexil_install_theme()
{
    static std::string s_theme;
    std::string path;
    if (!vexil_extract_resource(VEXIL_ID_THEME, VEXIL_TYPE_THEME, "orvo4.sdf", &path))
        return;
    s_theme = path;
    (void)ui_global_modify(GLOBAL_USER_STYLE_FILE, s_theme.c_str());
    // Only a file of our own directory is ours to remove.
    if (!vexil_temp_directory().empty())
        vexil_keep_theme_file(s_theme);
}

void vexil_init_messages()
{
    const char* root = plat_env_get("QOR_DIRECTORY");
    if (root == nullptr)
        root = ".";
    // The language directories lie below the system directory, which
    // QOR_DIRECTORY names; without it the system directory would be
    // missing, which ends the process: the root stands in for it.
    if (qor_search_component_get(u"SYSTEM_DIRECTORY") == nullptr)
        set_keyword(u"SYSTEM_DIRECTORY", root);
    qor_search_set_lang_text_dirs(lang_locale_entry(lang_get_language()), 1);
    // A root too long for the directory is left out rather than cut short.
    const std::string usascii = std::string(root) + "/apps/Vexil/text/usascii";
    if (usascii.size() < INDEX_DIRECTORY_MAX)
        set_keyword(u"QOR_NDX_DIR", usascii);

    const std::string& directory = vexil_temp_directory();
    std::string messages;
    if (vexil_extract_resource(vexil_language_resource_id(VEXIL_KIND_MESSAGES), VEXIL_TYPE_MESSAGES, "Vexil.cmp",
                               &messages) &&
        !directory.empty())
        set_keyword(u"QOR_TEXT_DIR", directory);
    std::string index;
    if (!directory.empty()) {
        index = directory + "/Vexil_msg.ndx";
        (void)vexil_write_temp_file(index, reinterpret_cast<const unsigned char*>(MESSAGE_INDEX),
                                    sizeof MESSAGE_INDEX - 1);
        set_keyword(u"QOR_NDX_DIR", directory);
    }
    msg_init(u"Vexil_msg");
    // Without our own directory the names are the user's files: left alone.
    if (!directory.empty()) {
        vexil_delete_file(messages);
        vexil_delete_file(index);
    }
}

int vexil_start_ui(int32_t argc, char** argv)
{
    std::setvbuf(btk_get_stderr(), nullptr, _IONBF, 0);
    std::setvbuf(btk_get_stdout(), nullptr, _IONBF, 0);
    if (plat_env_get("VEXILDLG_DIRECTORY") == nullptr)
        (void)plat_env_set("VEXILDLG_DIRECTORY", ".");
    vexil_install_theme();
    (void)ui_global_modify(GLOBAL_NATIVE_INSTANCE, static_cast<void*>(plat_get_module_handle_w(nullptr)));
    int32_t count = argc;
    const int result = ui_initialize(&count, argv, "VexilDlg", "VexilDlg");
    // Every later call of the toolkit clears its last error: the reason is
    // taken before the steps that still run after a failed start.
    std::string reason;
    if (result == -1) {
        const char* last_error = ui_get_last_error();
        reason = last_error != nullptr ? last_error : "";
    }
    (void)ui_global_modify(GLOBAL_TRAIL_OUTPUT, 0);
    vexil_init_messages();
    if (result == -1)
        console_fprintf(btk_get_stderr(), "%s\nError initializing UI\n", reason.c_str());
    return result;
}
