// The display scale and its table.
#include "ui/kernel/krn_screen.h"

#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_switches.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_settings.h"

namespace {

// Scales sizes by a fixed-point factor in which 256 stands for 100 percent. The first call that
// needs the factor takes it from the platform or from a larger setting, fills a table for 0 to 256
// and keeps both until krn_scale_reset. s_scale being 0 marks the factor as not yet known, so
// _ui_scale leaves the table alone until then.
constexpr ui_hidden_name kScaleSwitch = ui_hide_name("UI_DISPLAY_SCALING");
constexpr int32_t UNIT = 256;
constexpr int32_t TABLE_SIZE = UNIT + 1;

int32_t s_scale = 0;
int32_t s_scale_table[TABLE_SIZE];
int32_t s_scale_setting = 0;

int32_t scale_by(int64_t size, int64_t scale)
{
    const int64_t product = size * scale;
    // Shifting the magnitude rounds both signs toward zero: at 384, 3 gives 4 and -3 gives -4,
    // where shifting -1152 itself would give -5.
    const int64_t scaled = product >= 0 ? product >> 8 : -((-product) >> 8);
    if (scaled > INT32_MAX)
        return INT32_MAX;
    if (scaled < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

} // namespace

int32_t _ui_scale_init(int32_t size)
{
    if (s_scale == 0) {
        const ui_system_settings_table* row = _ui_settings_row();
        int32_t scale = row != nullptr && row->dpi_scale != nullptr ? row->dpi_scale(UNIT) : UNIT;
        if (scale <= 0)
            scale = UNIT;
        const int32_t requested = _ui_get_scale_setting();
        if (requested > UNIT)
            scale = requested;
        // The table is filled before s_scale is set, because a non-zero s_scale lets _ui_scale
        // read it.
        _ui_scale_fill_table(scale);
        s_scale = scale;
        krn_forget_settled_resize(); // what a resize found settled was found at another scale
        (void)_ui_set_attr_default(UI_DEFAULT_DISPLAY_SCALE, s_scale_table[UNIT]);
        uimsg_info(UIMSG_UI_INTERNAL, "Using %d%% display scaling", s_scale_table[100]);
    }
    return scale_by(size, s_scale);
}

int32_t _ui_scale(int32_t n)
{
    // Outside the table, and before the table exists, the computed value
    // is the table's own.
    if (n < 0 || n >= TABLE_SIZE || s_scale == 0)
        return _ui_scale_init(n);
    return s_scale_table[n];
}

int32_t _ui_scale_inverse(int32_t scaled)
{
    return _ui_scale_inverse_by(scaled, _ui_scale(UNIT));
}

int32_t _ui_scale_inverse_by(int32_t scaled, int32_t scale)
{
    const int64_t s = scale;
    if (s <= 0)
        return scaled;
    const int64_t v = scaled;
    // Rounds away from zero to undo the rounding of scale_by: at 384, 3 scales to 4, and 4 gives
    // (1024 + 383) / 384 = 3 again.
    const int64_t design = v >= 0 ? (v * UNIT + s - 1) / s : -((s - v * UNIT - 1) / s);
    return static_cast<int32_t>(design);
}

int32_t _ui_scale_delta(int32_t n)
{
    return _ui_scale_init(n + 1) - _ui_scale(1);
}

int32_t _ui_get_scale_setting()
{
    if (s_scale_setting == 0) {
        const char* value = _ui_getenv_hidden(kScaleSwitch);
        const int32_t percent = value != nullptr && value[0] != '\0' ? krn_switch_number(value) : 0;
        const int64_t scale = static_cast<int64_t>(percent) * UNIT / 100;
        // A setting of 150 gives 384. The result is at least UNIT, so 0 can mean not yet read.
        s_scale_setting = percent <= 100 ? UNIT : scale > INT32_MAX ? INT32_MAX : static_cast<int32_t>(scale);
    }
    return s_scale_setting;
}

void _ui_scale_fill_table(int32_t scale)
{
    int64_t entry = static_cast<int64_t>(UNIT) * scale;
    for (int32_t n = UNIT; n >= 0; --n) {
        // Entry n is n * scale / 256, reached by subtraction: at 384, entry 100 is 150.
        s_scale_table[n] = static_cast<int32_t>(entry >> 8);
        entry -= scale;
    }
}

void krn_scale_reset()
{
    s_scale = 0;
    krn_forget_settled_resize();
    s_scale_setting = 0;
}
