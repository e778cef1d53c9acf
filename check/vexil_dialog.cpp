// The verdict dialog, the About dialog and their callbacks.
#include "check/vexil_dialog.h"

#include <cstring>
#include <string>

#include "check/vexil_extract.h"
#include "check/vexil_product.h"
#include "check/vexil_startup.h"
#include "coretools/messages/msg_format.h"
#include "coretools/paths/qor_search_paths.h"
#include "coretools/services/ct_strdup.h"
#include "platform/display/plat_clipboard.h"
#include "platform/plat_global.h"
#include "platform/plat_lasterror.h"
#include "ui/database/ids/loop_attr_ids.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/loop/loop_api.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr const char* RUN_LINK = "RunOrvoLink";
constexpr const char* PAGE_TAB = "OptionsTab";
// Bounds every index into VEXIL_PAGE_NAMES and VEXIL_PAGE_LABELS, so it must change together with
// these two arrays.
constexpr int PAGE_COUNT = 5;
// The buffers of the "Cannot Run Orvo" texts, in characters.
constexpr int32_t CANNOT_RUN_TEXT_LENGTH = 127;
constexpr int32_t CANNOT_RUN_TITLE_LENGTH = 80;

// The launch texts kept for the run link.
std::string& kept_program_path()
{
    // Slot 0 holds the program path and slot 1 the release text. Both accessors return references,
    // through which vexil_show_verdict_dialog stores the texts and the run callback later reads
    // them.
    return *vexil_launch_texts[0];
}

std::string& kept_release_text()
{
    return *vexil_launch_texts[1];
}

// Tells the user that the installed product could not be started.
void show_cannot_run()
{
    // The results of the formatting calls are dropped. Zeroed buffers make a text that was never
    // filled in show as empty instead of as stray characters.
    char16_t text[CANNOT_RUN_TEXT_LENGTH] = {};
    char16_t title[CANNOT_RUN_TITLE_LENGTH] = {};
    (void)msg_fmt_id(text, CANNOT_RUN_TEXT_LENGTH, VEXIL_MSG_CANNOT_RUN_TEXT, kept_release_text().c_str());
    (void)msg_fmt_id(title, CANNOT_RUN_TITLE_LENGTH, VEXIL_MSG_CANNOT_RUN_TITLE);
    (void)ui_message_dialog(UI_MESSAGE_ERROR, title, text, 0, UI_MESSAGE_OK, UI_MESSAGE_OK);
}

} // namespace

// Works in a fixed order: copy the definition out, point UI_USER_RESOURCE at the directory, copy
// the translation out, create the device, delete both files. The files must lie there until
// ui_create_device returns. For the name "VexilDlg" they are VexilDlg.res and VexilDlg.txt, names
// that the signal cleanup in vexil_extract.cpp lists as well.
int vexil_create_dialog_from_resource(int definition_id, int translation_id, const char* name)
{
    const std::string base = name;
    std::string definition;
    if (!vexil_extract_resource(definition_id, VEXIL_TYPE_DIALOG, (base + ".res").c_str(), &definition))
        return -1;
    const std::string& directory = vexil_temp_directory();
    if (!directory.empty()) {
        char16_t* wide = strtows_dup(directory.c_str());
        // When the wide copy cannot be made the search component stays as it was, and the creation
        // is still tried.
        if (wide != nullptr)
            qor_search_component_set(u"UI_USER_RESOURCE", wide);
        freemem(wide);
    }
    // Stays empty when there is no translation, and vexil_delete_file passes over an empty path. A
    // failed copy is ignored, so the dialog then comes up without its translation.
    std::string translation;
    if (translation_id > 0)
        (void)vexil_extract_resource(translation_id, VEXIL_TYPE_TRANSLATION, (base + ".txt").c_str(), &translation);
    const int result = ui_create_device(name, name);
    // Without our own directory the names are the user's files: left alone.
    if (!directory.empty()) {
        vexil_delete_file(translation);
        vexil_delete_file(definition);
    }
    return result;
}

int vexil_show_verdict_dialog(int page, const char* program_path, const char* release_text)
{
    const char* dialog = VEXIL_VERDICT_DIALOG;
    const int created = vexil_create_dialog_from_resource(VEXIL_ID_VERDICT_DIALOG,
                                                          vexil_language_resource_id(VEXIL_KIND_VERDICT_TRANSLATION),
                                                          dialog);
    // Nothing has been connected or stored at this point, so a failed creation needs no clean-up
    // here.
    if (created != 0)
        return created;
    (void)ui_set_action(dialog, dialog, UI_ACTION_CLOSE, vexil_close_dialog_callback, 0, 0);
    (void)ui_set_action(dialog, "closeBtn", UI_ACTION_ACTIVATE, vexil_close_dialog_callback, 0, 0);
    (void)ui_set_action(dialog, RUN_LINK, UI_ACTION_ACTIVATE, vexil_run_product_callback, 0, 0);
    (void)ui_set_action(dialog, "ClipBoardBtn", UI_ACTION_ACTIVATE, vexil_copy_callback, 0, 0);
    (void)ui_set_action(dialog, "AboutBtn", UI_ACTION_ACTIVATE, vexil_about_callback, 0, 0);
    (void)ui_modify(dialog, RUN_LINK, UI_ATTR_VISIBLE, 0);
    // A page outside 0 to 4 leaves the tab as the definition has it.
    if (page >= 0 && page < PAGE_COUNT)
        (void)ui_modify(dialog, PAGE_TAB, UI_ATTR_SELECTED_NAME, VEXIL_PAGE_NAMES[page]);
    // The callbacks are registered with zero client data, so the run callback can only reach these
    // texts through the kept strings. They are set before the event loop starts, and a null
    // becomes an empty text, which keeps the link hidden.
    kept_program_path() = program_path != nullptr ? program_path : "";
    kept_release_text() = release_text != nullptr ? release_text : "";
    if (!kept_program_path().empty())
        (void)ui_modify(dialog, RUN_LINK, UI_ATTR_VISIBLE, 1);
    // Pages 1, 2 and 3 show the warning picture; pages 0 and 4 keep the one from the definition.
    if (page >= 1 && page <= 3)
        (void)ui_modify(dialog, "ImageLabel", UI_ATTR_BITMAP, "UI warning image");
    (void)ui_activate_device(dialog);
    (void)ui_destroy_device(dialog);
    return 0;
}

// Called from the verdict dialog's About button, this runs a second event loop inside the first.
// Its close callback exits only the About device, so the verdict dialog goes on afterwards.
int vexil_show_about()
{
    const char* dialog = VEXIL_ABOUT_DIALOG;
    const int created = vexil_create_dialog_from_resource(VEXIL_ID_ABOUT_DIALOG,
                                                          vexil_language_resource_id(VEXIL_KIND_ABOUT_TRANSLATION),
                                                          dialog);
    if (created != 0)
        return created;
    (void)ui_set_action(dialog, dialog, UI_ACTION_CLOSE, vexil_close_about_callback, 0, 0);
    (void)ui_set_action(dialog, "CloseBtn", UI_ACTION_ACTIVATE, vexil_close_about_callback, 0, 0);
    (void)ui_activate_device(dialog);
    (void)ui_destroy_device(dialog);
    return 0;
}

int vexil_close_dialog_callback(intptr_t, intptr_t)
{
    // Only -1 is passed on as a failure; every other result of ui_exit_device becomes 0.
    return ui_exit_device(VEXIL_VERDICT_DIALOG, 0) == -1 ? -1 : 0;
}

int vexil_close_about_callback(intptr_t, intptr_t)
{
    return ui_exit_device(VEXIL_ABOUT_DIALOG, 0) == -1 ? -1 : 0;
}

int vexil_about_callback(intptr_t, intptr_t)
{
    (void)vexil_show_about();
    return 0;
}

// The link is made insensitive before the start, so that a second click cannot launch the product
// twice. It is not switched back on here, whether the start succeeds or fails. The message box
// appears only on failure.
int vexil_run_product_callback(intptr_t, intptr_t)
{
    (void)ui_modify(VEXIL_VERDICT_DIALOG, RUN_LINK, UI_ATTR_SENSITIVE, 0);
    if (vexil_start_product(kept_program_path()) == 0)
        return 0;
    show_cannot_run();
    return -1;
}

int vexil_copy_callback(intptr_t, intptr_t)
{
    int32_t page = -1;
    // The page indexes VEXIL_PAGE_LABELS below, so a failed inquiry or a value outside 0 to 4 must
    // end the callback here.
    if (ui_inquire(VEXIL_VERDICT_DIALOG, PAGE_TAB, UI_ATTR_SELECTED_ITEM, &page) != 0 || page < 0 || page >= PAGE_COUNT)
        return -1;
    char16_t* label = nullptr;
    // The toolkit hands out the label text and gets it back through ui_free once the clipboard has
    // its own copy. A null label is copied as an empty text.
    const int inquired = ui_inquire(VEXIL_VERDICT_DIALOG, VEXIL_PAGE_LABELS[page], UI_ATTR_LABEL, &label);
    if (inquired != 0)
        return inquired;
    (void)vexil_copy_to_clipboard(label != nullptr ? label : u"");
    (void)ui_free(UI_ATTR_LABEL, label);
    return 0;
}

uint32_t vexil_copy_to_clipboard(const char16_t* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    // Counts the terminator too, which the Unicode clipboard format requires: "OK" takes (2 + 1) *
    // 2 = 6 bytes.
    const size_t bytes = (length + 1) * sizeof(char16_t);
    PlatHglobal block = plat_global_alloc(PLAT_GMEM_MOVEABLE | PLAT_GMEM_DDESHARE, bytes);
    void* into = block != nullptr ? plat_global_lock(block) : nullptr;
    if (into == nullptr) {
        (void)plat_global_free(block);
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
    std::memcpy(into, text, bytes);
    (void)plat_global_unlock(block);
    if (plat_open_clipboard(nullptr) == 0) {
        // The error is read before the block is freed, because a later system call may replace it.
        const uint32_t error = plat_get_last_error();
        (void)plat_global_free(block);
        return error;
    }
    (void)plat_empty_clipboard();
    uint32_t result = 0;
    // Once the clipboard accepts the block it belongs to the system and must not be freed here.
    // Only a refused block is still ours. The former contents are gone in both cases, as the
    // clipboard was emptied just before.
    if (plat_set_clipboard_data(PLAT_CF_UNICODETEXT, block) == nullptr) {
        result = plat_get_last_error();
        (void)plat_global_free(block);
    }
    (void)plat_close_clipboard();
    return result;
}
