// The text of a message handle as the item and cell modifies of the
// selecting kinds take it: a handle without text is reported against the
// component being modified. Main thread only.
#pragma once

#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_text.h"

namespace comp {

// The message's text, or null after the report.
inline const char16_t* message_text_or_report(db_handle component, int32_t message)
{
    const char16_t* text = message != 0 ? _ui_text_of_message(message, 0) : nullptr;
    if (text == nullptr)
        uimsg_error(UIMSG_APPLICATION, "Cannot find message id %08x found modifying component: %s",
                    static_cast<unsigned>(message), path(component));
    return text;
}

} // namespace comp
