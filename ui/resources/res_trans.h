// Translation of resource texts: the string-id display mode and the
// switches of translation files in the resource libraries. The display
// flags are decided once per process. Main thread only.
#pragma once

// 1 while string ids are displayed.
[[nodiscard]] int _ui_trans_id_display_mode();
// 1 when the ids are numeric.
[[nodiscard]] int _ui_trans_id_display_numeric();
// The switches of translation files in the resource libraries.
[[nodiscard]] int _ui_trans_use_resource_dlls();
[[nodiscard]] int _ui_trans_check_resdll_copy();
