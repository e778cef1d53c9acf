// This module implements the dialog's window icons: the large and small
// image chosen along the chain of parent dialogs, the class and the
// built-in pairs, and the check of an icon image's size.
#include <cstring>
#include <iterator>

#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_screen.h"

namespace {

// Built-in large icons and their small companions.
struct icon_pair {
    const char* large;
    const char* small;
};
constexpr icon_pair kIconPairs[] = {
    {"KVX logo image", "KVX small logo image"},       {"UI error image", "UI small error image"},
    {"UI warning image", "UI small warning image"},   {"UI info image", "UI small info image"},
    {"UI question image", "UI small question image"},
};

// Parent walks end here at the latest.
constexpr int32_t MAX_PARENT_STEPS = 4096;

bool loadable(db_handle dialog, const char* name)
{
    return name != nullptr && name[0] != '\0' && imgstore::_ui_image_load(name, _ui_krn_get_res_search_id(dialog)) == 0;
}

// The first loadable image the attribute names on the dialog or up its
// _Parent chain, null when none. A chain that comes back to a dialog
// already walked is reported once and ends there.
const char* along_parents(db_handle dialog, int32_t attribute, bool* looped)
{
    db_handle walked[64];
    int32_t count = 0;
    for (db_handle at = dialog; dlg_live(at) && count < MAX_PARENT_STEPS; ++count) {
        for (int32_t i = 0; i < count && i < static_cast<int32_t>(std::size(walked)); ++i) {
            if (walked[i] != at)
                continue;
            if (!*looped)
                uimsg_error(UIMSG_UI_INTERNAL, "%s: Loop in parent list for dialog '%s' at '%s'",
                            "_ui_dialog_get_icons", dlg_name(dialog), dlg_name(at));
            *looped = true;
            return nullptr;
        }
        if (count < static_cast<int32_t>(std::size(walked)))
            walked[count] = at;
        const char* name = dlg_text(at, attribute);
        if (loadable(dialog, name))
            return name;
        const db_handle parent = dlg_handle(at, DLG_ATTR_PARENT);
        if (parent == at)
            break;
        at = parent;
    }
    return nullptr;
}

const char* class_image(db_handle dialog, int32_t attribute)
{
    const char* name = dlg_text(_ui_krn_get_class_key(dialog), attribute);
    return loadable(dialog, name) ? name : nullptr;
}

} // namespace

int _ui_dialog_get_icons(db_handle dialog, const char** large, const char** small)
{
    bool looped = false;
    const char* big = along_parents(dialog, DLG_ATTR_BITMAP, &looped);
    if (big == nullptr)
        big = class_image(dialog, DLG_ATTR_BITMAP);
    if (big == nullptr && loadable(dialog, kIconPairs[0].large))
        big = kIconPairs[0].large;
    const char* little = along_parents(dialog, DLG_ATTR_TITLE_BAR_IMAGE, &looped);
    for (const icon_pair& pair : kIconPairs) {
        if (little == nullptr && big != nullptr && std::strcmp(big, pair.large) == 0)
            little = pair.small;
    }
    if (little == nullptr)
        little = class_image(dialog, DLG_ATTR_TITLE_BAR_IMAGE);
    if (large != nullptr)
        *large = big;
    if (small != nullptr)
        *small = little;
    return 0;
}

void _ui_dialog_check_icon_size(db_handle dialog, int32_t attribute)
{
    const char* name = dlg_text(dialog, attribute);
    if (!loadable(dialog, name))
        return;
    const int32_t width = imgstore::_ui_image_get_width(name);
    const int32_t height = imgstore::_ui_image_get_height(name);
    if (width <= 0 || height <= 0)
        return;
    const int32_t wanted = _ui_scale(attribute == DLG_ATTR_BITMAP ? 32 : 16);
    if (width != wanted || height != wanted)
        uimsg_error(UIMSG_USER, "%s \"%s\" is the wrong size (%dx%d) for %s", _ui_krn_attr_name(dialog, attribute),
                    name, width, height, dlg_name(dialog));
}
