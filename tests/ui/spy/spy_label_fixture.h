// Test helper: whether a label-like part of one of the tool's dialogs (a
// Label or a PushButton) shows its whole Label on the screen, measured by
// the part itself.
#pragma once

#include <string>

#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy_views.h"

// "" when the part's width on the screen holds its text, else what is cut.
inline std::string spy_cut_label(const char* device, const char* component)
{
    constexpr int32_t OP_GET_STRING_SIZE = 2074;
    constexpr int32_t OP_GET_COMP_SCREEN_RECT = 2348;
    char16_t* label = nullptr;
    const int32_t id = _ui_spy_attr_id("Label");
    if (_ui_attr_inquire(_ui_mgr_find_component(device, component), id, &label) != 1)
        return std::string(component) + ": no Label";
    const std::u16string text = label != nullptr ? label : u"";
    (void)_ui_attr_free(id, &label, 1);
    std::string shown_text;
    for (char16_t c : text)
        shown_text += c < 0x80 ? static_cast<char>(c) : '?';
    ui_size needed{0, 0};
    if (ui_do_operation(device, component, OP_GET_STRING_SIZE, text.c_str(), &needed) != 0)
        return std::string(component) + ": not measured";
    ui_rect shown{};
    (void)ui_do_operation(device, component, OP_GET_COMP_SCREEN_RECT, &shown);
    if (!text.empty() && shown.width > 0 && shown.width >= needed.width)
        return "";
    return std::string(component) + " \"" + shown_text + "\": " + std::to_string(shown.width) + " of " +
           std::to_string(needed.width) + " pixels";
}
