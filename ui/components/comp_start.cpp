// Filling the kernel's tables of class method fillers with the kinds of this folder.
#include "ui/components/comp_start.h"

#include "ui/components/menus/cascade.h"
#include "ui/components/buttons/checkbtn.h"
#include "ui/components/buttons/radio.h"
#include "ui/components/viewers/drawarea.h"
#include "ui/components/menus/flyout.h"
#include "ui/components/buttons/gifwin.h"
#include "ui/components/viewers/browserwin.h"
#include "ui/components/viewers/htmlwin.h"
#include "ui/components/values/inputpanel.h"
#include "ui/components/buttons/label.h"
#include "ui/components/containers/layout.h"
#include "ui/components/lists/list.h"
#include "ui/components/menus/menu_pane.h"
#include "ui/components/menus/menubar.h"
#include "ui/components/viewers/mzrwin.h"
#include "ui/components/viewers/nakedwin.h"
#include "ui/components/menus/option.h"
#include "ui/components/containers/pholder.h"
#include "ui/components/values/progress.h"
#include "ui/components/buttons/pushbtn.h"
#include "ui/components/containers/scrlayout.h"
#include "ui/components/containers/sash.h"
#include "ui/components/values/scrollbar.h"
#include "ui/components/buttons/separator.h"
#include "ui/components/containers/shadow.h"
#include "ui/components/values/slider.h"
#include "ui/components/values/spinbox.h"
#include "ui/components/containers/tab.h"
#include "ui/components/lists/table.h"
#include "ui/components/text/textarea.h"
#include "ui/components/values/thumbwheel.h"
#include "ui/components/buttons/toolbar.h"
#include "ui/components/containers/userdef.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/kernel/svc_containers.h"
#include "ui/kernel/svc_entries.h"
#include "ui/kernel/svc_lists.h"
#include "ui/kernel/svc_viewers.h"

// Connects the component kinds to the kernel by storing their functions in five service tables:
// containers, entries, buttons, viewers and lists. Each table goes through the same three steps:
// the current one is copied into a local, the slots for these kinds are overwritten, and the local
// is handed back through the matching setter. The functions are only stored here, not called, so
// what matters is that this runs before the kernel looks them up. The five blocks do not depend on
// each other, but the steps inside a block must keep their order.
void _ui_components_start()
{
    // The slots of kinds built elsewhere stay as they are.
    ui_containers_services containers = *_ui_krn_containers_services();
    // A new container kind needs its own assignment between the copy above and the setter below;
    // without it the slot keeps whatever the kernel's table held before.
    containers.layout_get_methods = _ui_layout_get_methods;
    // Unlike its neighbours this slot takes no method filler but a layout function, which the
    // kernel can then reach through the table.
    containers.adjust_layout = _ui_adjust_layout;
    containers.pholder_get_methods = _ui_pholder_get_methods;
    containers.tab_get_methods = _ui_tab_get_methods;
    containers.scrlayout_get_methods = _ui_scrlayout_get_methods;
    containers.sash_get_methods = _ui_sash_get_methods;
    containers.user_get_methods = _ui_userdef_get_methods;
    containers.shadow_get_methods = _ui_shadow_get_methods;
    // Until this call the assignments exist only in the local copy, so a slot set after it would
    // not reach the kernel.
    _ui_krn_set_containers_services(&containers);
    // Starting from the current table rather than an empty one matters: the setter receives a
    // whole table, so a slot not named below must already carry its earlier value.
    ui_entries_services entries = *_ui_krn_entries_services();
    entries.scrollbar_get_methods = _ui_scrollbar_get_methods;
    entries.textarea_get_methods = _ui_textarea_get_methods;
    entries.slider_get_methods = _ui_slider_get_methods;
    entries.progressbar_get_methods = _ui_progressbar_get_methods;
    entries.thumbwheel_get_methods = _ui_thumbwheel_get_methods;
    entries.input_get_methods = _ui_input_get_methods;
    entries.spinbox_get_methods = _ui_spinbox_get_methods;
    _ui_krn_set_entries_services(&entries);
    // This table takes the menu kinds as well as the buttons: the cascade button, menu, flyout,
    // menu bar and option fillers go here, not into a table of their own.
    ui_buttons_services buttons = *_ui_krn_buttons_services();
    buttons.label_get_methods = _ui_label_get_methods;
    buttons.cascadebtn_get_methods = _ui_cascadebtn_get_methods;
    buttons.checkbtn_get_methods = _ui_checkbtn_get_methods;
    buttons.pushbtn_get_methods = _ui_pushbtn_get_methods;
    buttons.separator_get_methods = _ui_separator_get_methods;
    buttons.toolbar_get_methods = _ui_toolbar_get_methods;
    buttons.menu_get_methods = _ui_menu_get_methods;
    buttons.flyout_get_methods = _ui_flyout_get_methods;
    buttons.gifwin_get_methods = _ui_gifwin_get_methods;
    buttons.radio_get_methods = _ui_radio_get_methods;
    buttons.menubar_get_methods = _ui_menubar_get_methods;
    buttons.option_get_methods = _ui_option_get_methods;
    _ui_krn_set_buttons_services(&buttons);
    ui_viewers_services viewers = *_ui_krn_viewers_services();
    viewers.drawarea_get_methods = _ui_drawarea_get_methods;
    viewers.nakedwin_get_methods = _ui_nakedwin_get_methods;
    viewers.htmlwin_get_methods = _ui_htmlwin_get_methods;
    viewers.browserwin_get_methods = _ui_browserwin_get_methods;
    viewers.mzrwin_get_methods = _ui_mzrwin_get_methods;
    _ui_krn_set_viewers_services(&viewers);
    // The getter's result is dereferenced directly, here as in the blocks above, so the kernel
    // must already have a table to give.
    ui_lists_services lists = *_ui_krn_lists_services();
    lists.list_get_methods = _ui_list_get_methods;
    lists.table_get_methods = _ui_table_get_methods;
    // A closing function rather than a method filler; it travels in the same table so that the
    // kernel can call it without naming the list kinds.
    lists.lists_close = _ui_lists_close;
    _ui_krn_set_lists_services(&lists);
}
