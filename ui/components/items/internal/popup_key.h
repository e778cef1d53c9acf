// The popup menu key of the item kinds (List, Tree): the Menu key, or the
// menu's own accelerator, opens the menu of the entry that has the focus
// below that entry. Main thread only; nothing here reports.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"
#include "ui/database/ui_geometry.h"

namespace comp {

// Whether the key opens a popup menu: the Menu key, or the key number and
// modifiers of the menu's AcceleratorCode (none when menu is invalid).
[[nodiscard]] bool is_popup_menu_key(db_handle menu, int32_t key);
// When the key opens the menu: shows the focus cues of the component and,
// with a valid menu, places the menu below at (a rectangle of the
// component, none to leave the menu where it goes by itself) and passes it
// the key, which opens it. True when the key was the popup key.
bool popup_menu_key(db_handle component, db_handle menu, int32_t key, const ui_rect* at);

} // namespace comp
