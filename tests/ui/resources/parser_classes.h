// The component classes the resource tests declare: the working fills of
// tests/support for every kind, with the class defaults of Label, Dialog
// and Layout that their component kinds would give.
#pragma once

#include <cstring>

#include "tests/support/ui_kernel_fills.h"
#include "ui/database/db_value.h"
#include "ui/database/ui_attr.h"

// Class defaults of the classes the tests declare, given as the component
// kinds give them when their classes are registered: one attribute of each
// parser value type on Label, the grid and texts on Dialog and Layout.
namespace parser_classes {

inline int label_get_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    static const double zero = 0.0;
    const ui_attr_default label[] = {
        {2, reinterpret_cast<intptr_t>(u"")}, {3, 1}, {13, 0}, {25, reinterpret_cast<intptr_t>(u"")}, {41, 0}, {42, 0},
        {47, 0}, {68, 0}, {252, reinterpret_cast<intptr_t>(&zero)}, {463, 0}, {509, 0}, {UI_ATTR_END, 0},
    };
    return _ui_attr_add_defaults(key, label);
}

inline int container_get_methods(db_handle key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    const ui_attr_default container[] = {
        {2, reinterpret_cast<intptr_t>(u"")}, {234, reinterpret_cast<intptr_t>("")}, {792, 0}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, container);
}

// A dialog holds the container defaults and a device's attributes.
inline int dialog_get_methods(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                              ui_krn_inst_methods* inst_methods)
{
    if (container_get_methods(key, class_methods, setup_methods, inst_methods) != 0)
        return -1;
    return ui_fill_detail::device_get_methods(key, class_methods, setup_methods, inst_methods);
}

// A service table whose every slot is fill, as the working fills give them.
template <typename Table>
Table every_slot(KrnGetMethodsFn* fill)
{
    Table table{};
    table.size = sizeof table;
    auto* slots = reinterpret_cast<unsigned char*>(&table) + sizeof(size_t);
    for (size_t at = 0; at + sizeof fill <= sizeof table - sizeof(size_t); at += sizeof fill)
        std::memcpy(slots + at, &fill, sizeof fill);
    return table;
}

// Installs the fills, then the kinds of Label, Dialog and Layout above.
inline void install()
{
    ui_fill_install_all();
    auto buttons = every_slot<ui_buttons_services>(ui_fill_detail::kind_get_methods);
    buttons.label_get_methods = label_get_methods;
    _ui_krn_set_buttons_services(&buttons);
    auto dialogs = every_slot<ui_dialogs_services>(ui_fill_detail::kind_get_methods);
    dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
    dialogs.dialog_get_methods = dialog_get_methods;
    // The blocking stack and the size groups are no method fillers.
    dialogs.blocking_dialog_top = nullptr;
    dialogs.group_width = nullptr;
    dialogs.group_height = nullptr;
    _ui_krn_set_dialogs_services(&dialogs);
    auto containers = every_slot<ui_containers_services>(ui_fill_detail::kind_get_methods);
    containers.layout_get_methods = container_get_methods;
    _ui_krn_set_containers_services(&containers);
}

} // namespace parser_classes
