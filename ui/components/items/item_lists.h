// The index lists of the item-holding kinds (RadioGroup, List): the
// selectable and shown items kept twice, by index (_SelectableItems,
// _VisibleItems: sorted indices into Names) and by name (SelectableNames,
// VisibleNames), each rebuilt from the other. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// _SelectableItems becomes the indices in Names of the names (count below
// 0: of SelectableNames); unknown names are skipped. 0, or -1.
int _ui_selectable_items_from_names(db_handle component, int32_t count, const char* const* names);
// SelectableNames becomes the Names entries at the indices of
// _SelectableItems, in that order; none makes it empty. 0, or -1.
int _ui_names_from_selectable_items(db_handle component);
// The same pair for _VisibleItems and VisibleNames.
int _ui_visible_items_from_names(db_handle component, int32_t count, const char* const* names);
int _ui_names_from_visible_items(db_handle component);
