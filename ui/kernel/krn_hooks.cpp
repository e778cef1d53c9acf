// Functions applications may bind by name, with the toolkit's behaviour
// when none is bound, the popup filter and mapkey hook, and the entry
// points whose answer is fixed.
#include "ui/kernel/krn_input.h"

#include "coretools/services/ct_sorted.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Connects the toolkit to functions an application supplies, either found by name in the registry
// or stored through a setter, and falls back to a fixed answer when there is none. dbg_show_image
// does the most work: it descends a component's sub-tree, gathers the records of the images named
// there, drops those already flagged and hands the remaining names to the bound viewer. The
// filter, its data, the mapkey hook and the looked-up pointers are static and unlocked, so all
// calls belong on one thread.
constexpr int32_t UI_ATTR_MAPPED = 43;

KrnPopupFilterFn* s_popup_filter = nullptr;
intptr_t s_popup_filter_data = 0;
KrnMapkeyRunningFn* s_mapkey_hook = nullptr;

// The image attributes a dialog's components name images in.
constexpr int32_t s_image_attributes[] = {1, 438, 45, 44, 46, 401, 242, 321, 328};
constexpr int32_t s_image_list_attributes[] = {87, 130, 39, 278, 444, 466};

using KrnShowImagesFn = int(const char* const* names, int32_t count);

// A tab page is a Layout whose database parent is a Tab.
bool is_tab_page(db_handle component)
{
    return krn_get_class_id(component) == KRN_CLASS_LAYOUT &&
           krn_get_class_id(krn_get_db_parent(component)) == KRN_CLASS_TAB;
}

bool shown(db_handle component)
{
    // A component without the visible attribute counts as shown. A tab page counts as shown even
    // when its attribute is 0, so the images on such pages are collected too.
    return !krn_has_attr(component, KRN_ATTR_VISIBLE) || _ui_attr_retrieve_int(component, KRN_ATTR_VISIBLE) != 0 ||
           is_tab_page(component);
}

int skip_hidden(db_handle key, void*)
{
    return shown(key) ? 0 : 1;
}

void collect(int32_t** records, const char* name)
{
    // Image attributes may be null or empty, and such names are dropped before the look-up. A name
    // without an image record adds nothing either.
    if (name == nullptr || name[0] == '\0')
        return;
    const db_handle record = _ui_image_db_find(name);
    if (record != DB_HANDLE_ERROR)
        (void)xar_int_set_add(records, static_cast<int32_t>(record));
}

int collect_images(db_handle key, void* data)
{
    auto** records = static_cast<int32_t**>(data);
    for (const int32_t attribute : s_image_attributes) {
        if (krn_has_attr(key, attribute))
            collect(records, static_cast<const char*>(_ui_attr_retrieve_ptr(key, attribute)));
    }
    for (const int32_t attribute : s_image_list_attributes) {
        if (!krn_has_attr(key, attribute))
            continue;
        // The look-up returns the number of names and sets the array. With a count of zero or less
        // the loop does not run, so names is not read.
        char** names = nullptr;
        const int count = _ui_attr_retrieve(key, attribute, &names);
        for (int i = 0; i < count; ++i)
            collect(records, names[i]);
    }
    return 1;
}

// Every component from the component up to its device is shown, and the
// device is mapped and managed.
bool visible_on_screen(db_handle component)
{
    const db_handle device = krn_get_device(component);
    // One hidden ancestor is enough to answer false. The walk ends at the device, at a key without
    // a parent, or at a key that is its own parent, which would otherwise loop forever.
    for (db_handle key = component; key != DB_HANDLE_ERROR; key = krn_get_db_parent(key)) {
        if (!shown(key))
            return false;
        if (key == device || krn_get_db_parent(key) == key)
            break;
    }
    if (device == DB_HANDLE_ERROR)
        return false;
    // A device without the mapped attribute counts as mapped, but the managed answer must be
    // exactly 1, so an error value counts as not managed.
    return (!krn_has_attr(device, UI_ATTR_MAPPED) || _ui_attr_retrieve_int(device, UI_ATTR_MAPPED) != 0) &&
           _ui_krn_is_managed(device) == 1;
}

} // namespace

int dbg_show_image(db_handle component)
{
    static KrnShowImagesFn* s_bound = nullptr;
    static bool s_looked = false;
    // s_looked is set before the search, so a viewer bound after the first call is not noticed.
    // parse_lf differs here and keeps looking until it finds one.
    if (!s_looked) {
        s_looked = true;
        if (qor_is_bound("dbg_show_image")) {
            s_bound = reinterpret_cast<KrnShowImagesFn*>(reinterpret_cast<void (*)()>(qor_call("dbg_show_image")));
            // This entry point bound under its own name is no viewer.
            if (reinterpret_cast<void*>(s_bound) == reinterpret_cast<void*>(&dbg_show_image))
                s_bound = nullptr;
        }
    }
    if (s_bound == nullptr || !visible_on_screen(component))
        return 0;
    // Both arrays start null and are freed at the end. The name strings placed in the second array
    // are not freed here.
    int32_t* records = nullptr;
    db_handle stop = DB_HANDLE_ERROR;
    (void)_ui_mgr_descend(component, &stop, skip_hidden, collect_images, &records);
    const char** names = nullptr;
    // The records are walked from last to first, so records 3, 7, 9 give the names of 9, 7, 3.
    for (int32_t i = xar_count(&records) - 1; i >= 0; --i) {
        const auto record = static_cast<db_handle>(records[i]);
        // Starting at 0 makes a value the inquiry leaves untouched count as bit 0 clear, which
        // keeps the image in the list.
        int32_t flags = 0;
        (void)db_inquire_value_by_name(record, 0, &flags, 0);
        if (flags & 0x1)
            continue;
        const char* name = db_key_name(record);
        xar_alloc_or_append(&names, 1, sizeof(const char*), 8, &name);
    }
    // The viewer is not called with an empty list, and its result does not affect the return
    // value.
    if (xar_count(&names) > 0)
        (void)s_bound(names, xar_count(&names));
    xar_free(&names);
    xar_free(&records);
    return 0;
}

int parse_lf(void* object, void* value)
{
    using ParseFn = int(void* object, void* value);
    // Looked up on every call until one is bound.
    static ParseFn* s_bound = nullptr;
    if (s_bound == nullptr && qor_is_bound("parse_lf"))
        s_bound = reinterpret_cast<ParseFn*>(reinterpret_cast<void (*)()>(qor_call("parse_lf")));
    if (s_bound == nullptr)
        return -1;
    // Any non-zero answer of the bound function becomes -1, so callers have only two results to
    // handle.
    return s_bound(object, value) == 0 ? 0 : -1;
}

int _ui_parse_lf_ok(void* object)
{
    // Only acceptance matters here; whatever parse_lf stores in value is dropped.
    intptr_t value = 0;
    return parse_lf(object, &value) == 0 ? 1 : 0;
}

void _ui_set_popup_filter(KrnPopupFilterFn* filter, intptr_t data)
{
    s_popup_filter = filter;
    // Removing the filter also clears its data, so no old pointer stays behind.
    s_popup_filter_data = filter != nullptr ? data : 0;
}

int _ui_popup_filter_allows(void* context)
{
    if (s_popup_filter == nullptr)
        return 1;
    // Any non-zero answer of the filter is reduced to 1.
    return s_popup_filter(context, s_popup_filter_data) == 0 ? 0 : 1;
}

void _ui_set_mapkey_hook(KrnMapkeyRunningFn* function)
{
    s_mapkey_hook = function;
}

int _ui_mapkey_running()
{
    return s_mapkey_hook != nullptr ? s_mapkey_hook() : 0;
}

// Both outputs are written without a null check, so the caller must pass valid addresses. The 0
// result comes with both coordinates set to UI_UNPLACED.
int _ui_default_dialog_pos(db_handle, int32_t, int32_t, int32_t* x, int32_t* y)
{
    *x = UI_UNPLACED;
    *y = UI_UNPLACED;
    return 0;
}

void _ui_flush_actions_hook(int32_t)
{
}

int _ui_native_window_is_foreign(void*)
{
    return 0;
}

int _ui_trail_skip_message_dialogs()
{
    return 0;
}

int _ui_app_key_filter(int32_t)
{
    return 0;
}

int32_t _ui_action_stamp()
{
    return 0;
}

int _ui_redirect_native_message(void*)
{
    return 0;
}

void _ui_popup_help_notify(const char16_t*, db_handle)
{
}
