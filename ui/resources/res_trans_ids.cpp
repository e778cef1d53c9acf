// String-id display: the display mode, the display texts of resource texts,
// the string-id dialog and the showing of ids; the library switches of the
// translation files.
#include "ui/resources/res_trans.h"

#include <cstdio>
#include <cstring>

#include "coretools/services/ct_diag.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/ui_getenv.h"

namespace {

constexpr int32_t RUN_MODE_NUMERIC_IDS = 43;

constexpr ui_hidden_name kIdDisplay = ui_hide_name("UI_STRING_ID_DISPLAY");
constexpr ui_hidden_name kTransUseDlls = ui_hide_name("UI_TRANS_USE_RESOURCE_DLLS");
constexpr ui_hidden_name kTransCheckCopy = ui_hide_name("UI_TRANS_CHECK_RESDLL_COPY");

int s_numeric_ids = 0;
int s_text_ids = 0;
int s_decided = 0;

} // namespace

int _ui_trans_id_display_mode()
{
    if (!s_decided) {
        if (run_mode_is(RUN_MODE_NUMERIC_IDS))
            s_numeric_ids = 1;
        // Counted on the first query too, so that the mode never changes
        // after the toolkit's start has asked.
        const char* value = _ui_getenv_hidden(kIdDisplay);
        if (value != nullptr && std::strcmp(value, "numeric") == 0) {
            s_numeric_ids = 1;
            s_text_ids = 0;
        } else if (value != nullptr && value[0] != 0) {
            s_text_ids = 1;
            s_numeric_ids = 0;
        }
        s_decided = 1;
    }
    return s_numeric_ids || s_text_ids ? 1 : 0;
}

int _ui_trans_id_display_numeric()
{
    (void)_ui_trans_id_display_mode();
    return s_numeric_ids;
}

int _ui_trans_use_resource_dlls()
{
    const char* value = _ui_getenv_hidden(kTransUseDlls);
    return value != nullptr && (value[0] == 'F' || value[0] == 'f') ? 0 : 1;
}

int _ui_trans_check_resdll_copy()
{
    const char* value = _ui_getenv_hidden(kTransCheckCopy);
    return value != nullptr && (value[0] == 'T' || value[0] == 't') && _ui_trans_use_resource_dlls() ? 1 : 0;
}
