// This module implements the CheckButton's mnemonic step, which every
// label-like kind uses to register the "&" character of its label.
#include "ui/components/internal/checkbtn_internal.h"

#include "ui/components/internal/button_internal.h"
#include "ui/database/ui_genclass.h"
#include "ui/graphics/gfx_text.h"
#include "ui/kernel/krn_focus.h"

void checkbtn_set_mnemonic(db_handle component, int32_t add)
{
    const char16_t* text = btn::wide_text_or_null(component, btn::ATTR_LABEL);
    if (text == nullptr || _ui_label_is_shown(component) != 1)
        return;
    char16_t character = 0;
    if (_ui_text_find_mnemonic(text, &character) < 0 || character == 0)
        return;
    if (add != 0)
        (void)_ui_krn_set_mnemonic(component, character);
    else
        (void)_ui_krn_remove_mnemonic(component, character);
}
