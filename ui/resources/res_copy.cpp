// Copying resource trees and live sub-trees into instances, with the menu
// panes they name, and renaming instantiated placeholder layouts.
#include "ui/resources/res_copy.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_instances.h"
#include "ui/resources/internal/res_mgr_ids.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_pholder.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Null and "" count alike, so a caller may give either for a prefix, suffix or name part it does
// not want.
bool empty(const char* text)
{
    return text == nullptr || text[0] == 0;
}

// The key's grid record, or null.
ui_grid_t* grid_of(db_handle key)
{
    void* grid = nullptr;
    // res_holds is asked first so that a key without the attribute is answered with null and no
    // retrieval is tried. The pointer is the stored one, not a copy: whoever gives the grid to
    // another key has to go through _ui_copy_grid.
    if (!res_holds(key, RES_ATTR_LAYOUT) || _ui_attr_retrieve(key, RES_ATTR_LAYOUT, &grid) == -1)
        return nullptr;
    return static_cast<ui_grid_t*>(grid);
}

// text_of, join and renamed write up to this many bytes without being told the size of out, so a
// buffer passed to them must have at least this room.
constexpr size_t COPY_NAME_ROOM = 1024; // a built name: parts, separators and the NUL

// A text attribute of key copied into out ("" when it has none).
const char* text_of(db_handle key, int32_t attribute, char* out)
{
    const char* text = nullptr;
    // Set before the lookup, so a missing attribute, a failed retrieval and a null text all leave
    // a readable "" and the caller can test the first character alone.
    out[0] = 0;
    if (res_holds(key, attribute) && _ui_attr_retrieve(key, attribute, &text) != -1 && text != nullptr)
        btk_snprintf(out, COPY_NAME_ROOM, "%s", text);
    return out;
}

// A copy of a text attribute of key (freemem), or null when it has none.
char* whole_text_of(db_handle key, int32_t attribute)
{
    const char* text = nullptr;
    if (!res_holds(key, attribute) || _ui_attr_retrieve(key, attribute, &text) == -1 || text == nullptr)
        return nullptr;
    // Unlike text_of this has no length bound; the duplicate belongs to the caller.
    return cstr_dup(text);
}

// Whether instantiating the resource looks up menus: the menu names of a
// dialog, layout or scrolled layout, a cascade button's child or popup menu.
bool refers_to_menus(int32_t class_id, db_handle resource)
{
    // Scratch room only: the two texts are tested for being non-empty, and the second may
    // overwrite the first.
    char menu[COPY_NAME_ROOM];
    switch (class_id) {
    case KRN_CLASS_DIALOG:
    case KRN_CLASS_LAYOUT:
    case KRN_CLASS_SCROLLED_LAYOUT:
        return res_holds(resource, RES_ATTR_MENU_NAMES) && _ui_attr_count(resource, RES_ATTR_MENU_NAMES) > 0;
    case KRN_CLASS_CASCADE_BUTTON:
        return text_of(resource, RES_ATTR_CHILD_MENU, menu)[0] != 0 || text_of(resource, RES_ATTR_POPUP_MENU, menu)[0] != 0;
    default:
        return false;
    }
}

int copy_value(db_handle to_key, db_handle from_key, int32_t attribute)
{
    // A value absent on either side is no failure but a 0, as there is nothing to transfer. Only a
    // copy that was tried and failed gives -1, which lets callers combine several results with |
    // and test for non-zero.
    const db_handle to = db_value_by_name(to_key, attribute);
    const db_handle from = db_value_by_name(from_key, attribute);
    if (to == DB_HANDLE_ERROR || from == DB_HANDLE_ERROR)
        return 0;
    return db_copy_value_contents(to, from) != 0 ? 0 : -1;
}

// The names a copied component refers to take the suffix, by its class.
void suffix_references(db_handle key, int32_t class_id, char separator, const char* suffix)
{
    // The rewrites' results are dropped, so a name that cannot be rewritten does not stop the
    // copy. Dialogs and layouts carry names in two places, the menu list and the grid, and both
    // must change together; for a scrolled layout only the menu list is rewritten.
    switch (class_id) {
    case KRN_CLASS_TAB:
        (void)add_suffix_to_tab_names(key, separator, suffix);
        break;
    case KRN_CLASS_DIALOG:
    case KRN_CLASS_LAYOUT:
        (void)add_suffix_to_menu_names(key, separator, suffix);
        (void)add_suffix_to_grid_names(key, separator, suffix);
        break;
    case KRN_CLASS_SCROLLED_LAYOUT:
        (void)add_suffix_to_menu_names(key, separator, suffix);
        break;
    case KRN_CLASS_CASCADE_BUTTON:
        (void)add_suffix_to_submenu_name(key, separator, suffix);
        break;
    default:
        break;
    }
}

// "<first><separator><second>" into out, or first alone for an empty second.
const char* join(char* out, const char* first, char separator, const char* second)
{
    // The separator is written only when something follows it: "menu", '.' and "2" give "menu.2",
    // while "menu", '.' and "" give "menu". A null first counts as "". Chained calls use a
    // separate buffer for each step, because out must not be one of the inputs.
    if (empty(second))
        btk_snprintf(out, COPY_NAME_ROOM, "%s", first != nullptr ? first : "");
    else
        btk_snprintf(out, COPY_NAME_ROOM, "%s%c%s", first != nullptr ? first : "", separator, second);
    return out;
}

// The prefixed placeholder name, and a component's new name under it.
const char* prefixed_holder(const rename_context& rename, char* out)
{
    return empty(rename.prefix) ? join(out, rename.name, '.', nullptr) : join(out, rename.prefix, '.', rename.name);
}

const char* renamed(const rename_context& rename, const char* name, char* out)
{
    // With prefix "dlg", name "ph" and suffix "1", the component "ok" goes through "dlg.ph" and
    // "dlg.ph.ok" to "dlg.ph.ok.1". The component called "ph" itself becomes "dlg.ph.1", as its
    // name is not repeated. name must not be null, since it goes to strcmp.
    char holder[COPY_NAME_ROOM];
    char named[COPY_NAME_ROOM];
    (void)prefixed_holder(rename, holder);
    (void)join(named, holder, '.', std::strcmp(name, rename.name) != 0 ? name : nullptr);
    return join(out, named, '.', rename.suffix);
}

int copy_info_from_instance(db_handle copy, db_handle source)
{
    static const char* const caller = "_ui_mgr_copy_info_from_instance";
    // The attribute list is that of the copy, so values are taken over only for attributes the
    // copy has a place for.
    const int32_t values = krn_num_attrs(copy);
    for (int32_t i = 0; i < values; ++i) {
        int32_t attribute = -1;
        (void)krn_comp_attr_by_index(copy, i, &attribute);
        // A failed index lookup leaves attribute at -1, which the lower bound drops. The managed
        // state is left out, so the copy keeps its own instead of taking over the source's.
        if (attribute < 1 || attribute >= UI_ATTR_LIST_END || attribute == RES_ATTR_MANAGED ||
            krn_appl_attr_is_valid(copy, attribute) != 1)
            continue;
        (void)copy_value(copy, source, attribute);
    }
    // Values that name other components or own memory are handled by class below, apart from the
    // plain values of the loop.
    const int32_t class_id = krn_get_class_id(source);
    int result = 0;
    switch (class_id) {
    case -1:
        return -1;
    case KRN_CLASS_CASCADE_BUTTON:
        // The bitwise | is deliberate: both copies are carried out even if the first fails, and a
        // single -1 makes the result non-zero. With || the second would be skipped after a
        // failure.
        result = copy_value(copy, source, RES_ATTR_POPUP_MENU) | copy_value(copy, source, RES_ATTR_CHILD_MENU);
        break;
    case KRN_CLASS_DIALOG:
    case KRN_CLASS_LAYOUT:
        result = copy_value(copy, source, RES_ATTR_MENU_NAMES);
        // Source and copy must not share a grid, so the source's is duplicated; a source without
        // one leaves the copy with null.
        if (res_holds(copy, RES_ATTR_LAYOUT)) {
            // Fetched before the attribute is overwritten, as the old grid could not be reached
            // afterwards.
            ui_grid_t* old = grid_of(copy);
            ui_grid_t* grid = grid_of(source) != nullptr ? _ui_copy_grid(grid_of(source)) : nullptr;
            // Ownership follows the outcome: if the new grid could not be stored it is freed here
            // and the old one stays in place; if it was stored, the old one is freed.
            if (_ui_attr_modify_ptr(copy, RES_ATTR_LAYOUT, grid) == -1) {
                _ui_free_grid(&grid);
                result = -1;
            } else {
                _ui_free_grid(&old);
            }
        }
        break;
    case KRN_CLASS_SCROLLED_LAYOUT:
        result = copy_value(copy, source, RES_ATTR_MENU_NAMES);
        break;
    case KRN_CLASS_TAB:
        result = copy_value(copy, source, RES_ATTR_NAMES) | copy_value(copy, source, RES_ATTR_SELECTED_NAMES);
        break;
    default:
        break;
    }
    // Reached with -1 from any class-specific value above; failures of the plain values in the
    // loop do not count.
    if (result != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error copying info from template instance: %s to %s", caller,
                    db_key_name(source), db_key_name(copy));
        return -1;
    }
    return 0;
}

// The placeholder file a resource lies in, or DB_HANDLE_ERROR.
db_handle pholder_file_of(db_handle resource, db_handle dialog_resource)
{
    const db_handle root = _ui_mgr_pholder_db();
    // Climbs until the parent is the placeholder root; the key reached then is the file. For a
    // menu M in layout L in file F, the steps are M, L, F, and F is returned. Meeting the dialog
    // resource ends the climb, as the resource then belongs to the dialog and not to a placeholder
    // file.
    for (db_handle at = resource; db_is_key_handle(at) && at != dialog_resource;) {
        const db_handle parent = db_parent_key(at);
        if (parent == root)
            return at;
        // Guards the loop against a key that is its own parent and against a failed lookup, either
        // of which means the placeholder root was not met.
        if (parent == at || parent == DB_HANDLE_ERROR)
            break;
        at = parent;
    }
    return DB_HANDLE_ERROR;
}

// An existing menu pane taken for reuse: its menu unmanaged.
db_handle reuse_menu(db_handle existing, const char* caller)
{
    // Only a pane that reports itself managed is unmanaged. Any answer but 1 from the unmanaging
    // makes the reuse fail, so a caller does not receive a pane that is still managed.
    if (krn_is_managed(existing) == 1 && _ui_krn_unmanage(existing) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error unmanaging old instance of MenuPane: %s", caller,
                    _ui_msg_component_path(existing));
        return DB_HANDLE_ERROR;
    }
    return existing;
}

int create_menu(db_handle device, char separator, const rename_context* rename, const char* suffix, db_handle pfile,
                db_handle dialog_resource, const char* menu, const char* owner, int rename_flag, db_handle** collection)
{
    static const char* const caller = "_ui_mgr_create_menus";
    // The menu is searched under the name as the resource spells it, without suffix; the suffix is
    // added when the instance is named.
    const db_handle resource = _ui_mgr_find_menu_resource(pfile, dialog_resource, menu);
    if (resource == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding MenuPane: %s, for %s", caller, menu, owner);
        return -1;
    }
    int created = 0;
    // The device is the parent, so panes become its direct children, where later lookups by name
    // find them. The call is recursive: a pane's cascade buttons lead through _ui_mgr_create_menus
    // back here. The 0 for menu_child allows an existing pane to be reused.
    const db_handle instance =
        _ui_mgr_create_sub_tree(device, separator, rename, suffix, resource, 0, rename_flag, collection, &created);
    if (instance == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create instance tree beneath: %s", caller,
                    _ui_msg_component_path(device));
        return -1;
    }
    // Only panes made by this call and without a suffix are collected; a reused pane has created
    // at 0 and is left out.
    if (created && empty(suffix) && collection != nullptr) {
        // The array is allocated on first need, so the caller can start with a null one.
        if (*collection == nullptr)
            *collection = static_cast<db_handle*>(xar_alloc(0, sizeof(db_handle), 4));
        bool present = false;
        // Keeps the collection free of duplicates by a linear search before the insertion.
        for (int32_t i = 0; *collection != nullptr && i < xar_count(collection) && !present; ++i)
            present = (*collection)[i] == instance;
        if (!present && *collection != nullptr)
            (void)xar_insert(collection, 0, 1, &instance);
    }
    return 0;
}

} // namespace

// ---- Names referred to ---------------------------------------------------------------------

int res_rewrite_names(db_handle key, int32_t attribute, char separator, const char* prefix, const char* suffix)
{
    // Nothing to rewrite counts as success, whether the attribute is missing or both parts are
    // empty.
    if (!res_holds(key, attribute) || (empty(prefix) && empty(suffix)))
        return 0;
    // Prefix and suffix can both apply, the prefix first: prefix "a.ph", entry "m", separator '.'
    // and suffix "2" give "a.ph.m" in front and then "a.ph.m.2" in out.
    auto rewrite = [&](const char* entry, char* out) {
        char front[COPY_NAME_ROOM];
        return join(out, empty(prefix) ? entry : join(front, prefix, separator, entry), separator, suffix);
    };
    int32_t kind = 0;
    int32_t size = 0;
    int32_t count = 0;
    // The stored kind decides between one string and an array, so the same function serves single
    // menu names and lists of names.
    if (db_value_info_tsc(db_value_by_name(key, attribute), &kind, &size, &count) == -1)
        return -1;
    char text[COPY_NAME_ROOM];
    if ((kind & DB_KIND_ARRAY) == 0) {
        char entry[COPY_NAME_ROOM];
        // The entry is copied out before the attribute is modified, so the new text does not
        // depend on the stored one while that is being replaced. An empty string is left alone.
        return text_of(key, attribute, entry)[0] == 0 ? 0 : _ui_attr_modify_str(key, attribute, rewrite(entry, text));
    }
    char** items = nullptr;
    const int32_t n = _ui_attr_inquire(key, attribute, &items);
    // Zero entries return 0 and a failed inquiry hands its negative count on; in neither case is
    // there a list to rewrite.
    if (n <= 0)
        return n;
    auto* rewritten = static_cast<char**>(getmem(sizeof(char*) * static_cast<size_t>(n)));
    // Empty entries stay in the list as "" so that the positions hold: "a", "", "b" with suffix
    // "1" become "a.1", "", "b.1". Each result is duplicated at once because text is reused on the
    // next turn.
    for (int32_t i = 0; i < n; ++i)
        rewritten[i] = cstr_dup(empty(items[i]) ? "" : rewrite(items[i], text));
    // The result is kept so that both lists are released whether or not the modification worked.
    const int result = _ui_attr_modify(key, attribute, rewritten, n);
    (void)_ui_attr_free(attribute, &rewritten, n);
    (void)_ui_attr_free(attribute, &items, n);
    return result;
}

int add_suffix_to_tab_names(db_handle key, char separator, const char* suffix)
{
    // The selected names have to match entries of the tab's names, so both attributes take the
    // same suffix. Both rewrites run before the results are combined, and a failure of either
    // shows in the return value.
    const int names = res_rewrite_names(key, RES_ATTR_NAMES, separator, nullptr, suffix);
    return res_rewrite_names(key, RES_ATTR_SELECTED_NAMES, separator, nullptr, suffix) | names;
}

int add_suffix_to_menu_names(db_handle key, char separator, const char* suffix)
{
    // An empty suffix ends in res_rewrite_names with 0, so callers need not test for it.
    if (res_rewrite_names(key, RES_ATTR_MENU_NAMES, separator, nullptr, suffix) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error modiying UI_menu_names_Attr of layout: %s", "add_suffix_to_menu_names",
                    _ui_msg_component_path(key));
        return -1;
    }
    return 0;
}

int add_suffix_to_submenu_name(db_handle key, char separator, const char* suffix)
{
    // A cascade button may hold a popup menu, a child menu or neither; an attribute it lacks adds
    // 0 to the result.
    const int popup = res_rewrite_names(key, RES_ATTR_POPUP_MENU, separator, nullptr, suffix);
    return res_rewrite_names(key, RES_ATTR_CHILD_MENU, separator, nullptr, suffix) | popup;
}

int add_suffix_to_grid_names(db_handle key, char separator, const char* suffix)
{
    // This is the grid stored at the key, not a copy. The key must already have its own grid when
    // this runs, or the names in the resource's grid would be changed for later instances too;
    // _ui_mgr_create_instance sees to that before suffix_references is reached.
    ui_grid_t* grid = grid_of(key);
    if (empty(suffix) || grid == nullptr)
        return 0;
    return _ui_add_grid_name_suffix(krn_get_device(key), grid, separator, suffix);
}

// ---- Copies ------------------------------------------------------------------------------------

int _ui_mgr_copy_grid(db_handle instance, db_handle resource)
{
    static const char* const caller = "_ui_mgr_copy_grid";
    // A resource without the attribute, or with a null grid, needs no work and counts as success.
    if (!res_holds(resource, RES_ATTR_LAYOUT))
        return 0;
    void* grid = nullptr;
    if (_ui_attr_retrieve(resource, RES_ATTR_LAYOUT, &grid) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_grid_Attr of comp: %s", caller,
                    _ui_msg_component_path(resource));
        return -1;
    }
    if (grid == nullptr)
        return 0;
    ui_grid_t* copy = _ui_copy_grid(static_cast<const ui_grid_t*>(grid));
    // Without a copy the instance holds no grid rather than the resource's.
    if (copy == nullptr)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to copy grid", caller);
    // Once stored, the copy belongs to the instance. If storing fails nobody else holds it, so it
    // is freed here.
    if (_ui_attr_modify_ptr(instance, RES_ATTR_LAYOUT, copy) == -1) {
        _ui_free_grid(&copy);
        uimsg_error(UIMSG_APPLICATION, "%s - failed to modify UI_grid_Attr for component: %s", caller,
                    _ui_msg_component_path(instance));
        return -1;
    }
    return 0;
}

db_handle _ui_mgr_create_instance(db_handle parent, const char* name, db_handle resource, db_handle* device)
{
    static const char* const caller = "_ui_mgr_create_instance";
    // Makes the one node only; the callers walk the resource's children and call again for them.
    const db_handle key = db_copy_node(parent, name, krn_get_inst_keyclass(resource), resource);
    if (key == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy resource to instance: %s", caller,
                    _ui_msg_component_path(resource));
        return DB_HANDLE_ERROR;
    }
    // The resource's grid is the resource's: the instance gets its own below.
    if (res_holds(key, RES_ATTR_LAYOUT))
        (void)_ui_attr_modify_ptr(key, RES_ATTR_LAYOUT, nullptr);
    // At the top of a tree there is no device yet, so the new key becomes it. This must come
    // before the setup, which is given the device.
    const bool top = *device == DB_HANDLE_ERROR;
    if (top)
        *device = key;
    // Both steps must succeed for the key to be returned; a failure in either falls through to the
    // shared clean-up below.
    if (_ui_krn_setup_instance(key, resource, *device) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: failed to create instance", caller);
    } else if (_ui_mgr_copy_grid(key, resource) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: failed to copy instance grid", caller);
    } else {
        return key;
    }
    // The key is about to be deleted, so a device set by this call is taken back; otherwise the
    // caller would be left with the handle of a deleted key. A device that was passed in is
    // untouched.
    if (top)
        *device = DB_HANDLE_ERROR;
    (void)db_del_key(key);
    return DB_HANDLE_ERROR;
}

db_handle _copy_instance(db_handle parent, const char* name, db_handle resource, db_handle* device)
{
    static const char* const caller = "_copy_instance";
    const db_handle key = _ui_mgr_create_instance(parent, name, resource, device);
    if (key == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create instance: %s", caller, name != nullptr ? name : "");
        return DB_HANDLE_ERROR;
    }
    // The parent exists before its children, which are created beneath it with the same device
    // pointer, so the whole tree shares the top key as device. Unlike _ui_mgr_create_sub_tree,
    // this adds no suffix, visits sub-components too and does not instantiate menus.
    for (db_handle child = db_first_subkey(resource); child != DB_HANDLE_ERROR; child = db_next_subkey(resource, child)) {
        const char* child_name = db_key_name(child);
        if (child_name == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to get name of child of resource", caller);
            return DB_HANDLE_ERROR;
        }
        if (_copy_instance(key, child_name, child, device) == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create instance tree beneath: %s", caller,
                        _ui_msg_component_path(key));
            return DB_HANDLE_ERROR;
        }
    }
    return key;
}

db_handle _ui_mgr_copy_sub_tree(db_handle parent, char separator, const char* suffix, db_handle source)
{
    static const char* const caller = "_ui_mgr_copy_sub_tree";
    // The parent must already belong to a device; this function does not start a new one.
    db_handle device = _ui_mgr_get_device_value(parent);
    if (device == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    const int32_t class_id = krn_get_class_id(source);
    if (class_id < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting class_id of resource: %s", caller,
                    _ui_msg_component_path(source));
        return DB_HANDLE_ERROR;
    }
    // The resource the source was made from, if it records one; it decides below how the copy is
    // built.
    const db_handle resource =
        res_holds(source, RES_ATTR_RESOURCE_ID) ? static_cast<db_handle>(_ui_attr_retrieve_int(source, RES_ATTR_RESOURCE_ID))
                                            : DB_HANDLE_ERROR;
    char name[COPY_NAME_ROOM];
    (void)join(name, db_key_name(source), separator, suffix);
    // Panes are looked up under the device by their suffixed name: copying "file" with '.' and "2"
    // looks for "file.2". If it exists it is reused, so several components that name the same menu
    // share one pane.
    if (class_id == KRN_CLASS_MENU_PANE) {
        const db_handle existing = db_subkey_by_name(device, name);
        if (existing != DB_HANDLE_ERROR)
            return reuse_menu(existing, caller);
    }
    // With a usable template the copy is made from the resource, otherwise directly from the live
    // source. Either way copy_info_from_instance follows, since the source's current values may
    // differ from those of the template.
    const db_handle copy = db_is_key_handle(resource)
                               ? _ui_mgr_create_instance(parent, name, resource, &device)
                               : _ui_krn_copy_instance(parent, name, source);
    if (copy == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create instance: %s", caller, name);
        return DB_HANDLE_ERROR;
    }
    if (copy_info_from_instance(copy, source) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to copy instance info: %s", caller, name);
        return DB_HANDLE_ERROR;
    }
    for (db_handle child = db_first_subkey(source); child != DB_HANDLE_ERROR; child = db_next_subkey(source, child)) {
        // Sub-components are passed over here and in _ui_mgr_create_sub_tree; only true children
        // are copied by the recursion.
        if (krn_is_sub_component(child) != 0)
            continue;
        if (_ui_mgr_copy_sub_tree(copy, separator, suffix, child) == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create instance tree beneath: %s", caller, name);
            return DB_HANDLE_ERROR;
        }
    }
    // Must come after copy_info_from_instance, which would overwrite the suffixed names with the
    // source's.
    suffix_references(copy, class_id, separator, suffix);
    // The source is passed, not the copy, because its names are still without suffix. For "file"
    // and suffix "2" the copy now refers to "file.2", while the lookup uses "file" and creates the
    // pane "file.2" to match.
    if (_ui_mgr_create_menus(device, separator, nullptr, suffix, class_id, source, 0, nullptr) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error copying menus referenced by %s: %s", caller,
                    _ui_krn_class_name_of_id(class_id), name);
        return DB_HANDLE_ERROR;
    }
    return copy;
}

db_handle _ui_mgr_create_sub_tree(db_handle parent, char separator, const rename_context* rename, const char* suffix,
                                  db_handle resource, int menu_child, int rename_flag, db_handle** collection,
                                  int* created)
{
    static const char* const caller = "_ui_mgr_create_sub_tree";
    db_handle device = _ui_mgr_get_device_value(parent);
    if (device == DB_HANDLE_ERROR || !db_is_key_handle(resource))
        return DB_HANDLE_ERROR;
    const int32_t class_id = krn_get_class_id(resource);
    if (class_id < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting type of resource: %s", caller, _ui_msg_component_path(resource));
        return DB_HANDLE_ERROR;
    }
    char name[COPY_NAME_ROOM];
    (void)join(name, db_key_name(resource), separator, suffix);
    // Looks for a pane to reuse. menu_child other than 0 turns this off, and with rename_flag set
    // a rename context is needed, because the name to look for is built from it.
    if (class_id == KRN_CLASS_MENU_PANE && menu_child == 0 && (rename_flag == 0 || rename != nullptr)) {
        char wanted[COPY_NAME_ROOM];
        // Under a rename the pane is sought by the name _ui_mgr_rename_pholder_comp gives: with
        // name "ph" and no prefix or suffix, "file" is sought as "ph.file".
        const db_handle existing =
            db_subkey_by_name(device, rename_flag != 0 ? renamed(*rename, db_key_name(resource), wanted) : name);
        if (existing != DB_HANDLE_ERROR) {
            if (created != nullptr)
                *created = 0;
            // A pane of that name made from another resource is reported to the user but still
            // reused.
            if (krn_get_resource(existing) != resource)
                uimsg_error(UIMSG_USER, "MenuPane named '%s' is not unique", _ui_msg_component_path(existing));
            return reuse_menu(existing, caller);
        }
    }
    // Set before the instance is made, so it has meaning only when the returned handle is valid.
    if (created != nullptr)
        *created = 1;
    // The key gets its suffixed name here even when a rename context is given; the context only
    // serves the search for existing panes.
    const db_handle key = _ui_mgr_create_instance(parent, name, resource, &device);
    if (key == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create instance: %s", caller, name);
        return DB_HANDLE_ERROR;
    }
    if (!empty(suffix))
        suffix_references(key, class_id, separator, suffix);
    for (db_handle child = db_first_subkey(resource); child != DB_HANDLE_ERROR; child = db_next_subkey(resource, child)) {
        if (krn_is_sub_component(child) != 0)
            continue;
        // Children get null for created, as only the caller's top key is of interest, but they
        // share the collection, so panes named deeper in the tree are gathered too.
        if (_ui_mgr_create_sub_tree(key, separator, rename, suffix, child, 0, rename_flag, collection, nullptr) ==
            DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to create instance tree beneath: %s", caller, name);
            return DB_HANDLE_ERROR;
        }
    }
    // Panes go under the device and not under key, and they are created after the children. The
    // resource's own names are used, as they carry no suffix.
    if (_ui_mgr_create_menus(device, separator, rename, suffix, class_id, resource, rename_flag, collection) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error copying menus referenced by %s: %s", caller,
                    _ui_krn_class_name_of_id(class_id), name);
        return DB_HANDLE_ERROR;
    }
    return key;
}

int _ui_mgr_create_menus(db_handle device, char separator, const rename_context* rename, const char* suffix,
                         int32_t class_id, db_handle resource, int rename_flag, db_handle** collection)
{
    static const char* const caller = "_ui_mgr_create_menus";
    int result = 0;
    const db_handle dialog_resource =
        res_holds(device, RES_ATTR_RESOURCE_ID) ? static_cast<db_handle>(_ui_attr_retrieve_int(device, RES_ATTR_RESOURCE_ID))
                                            : DB_HANDLE_ERROR;
    // A device the program built from components has no dialog resource:
    // that only matters when there is a menu to look up in it.
    if (dialog_resource == DB_HANDLE_ERROR && refers_to_menus(class_id, resource)) {
        uimsg_error(UIMSG_UI_INTERNAL, "_ui_mgr_create_menus - error getting name of device");
        result = -1;
    }
    // Worked out once, as all menus named by this resource are looked up from the same place.
    const db_handle pfile = pholder_file_of(resource, dialog_resource);
    const char* owner = db_key_name(resource);
    switch (class_id) {
    case KRN_CLASS_DIALOG:
    case KRN_CLASS_LAYOUT:
    case KRN_CLASS_SCROLLED_LAYOUT: {
        if (!res_holds(resource, RES_ATTR_MENU_NAMES))
            break;
        // The names are copied: creating a menu may move the database's texts.
        char** names = nullptr;
        const int32_t count = _ui_attr_inquire(resource, RES_ATTR_MENU_NAMES, &names);
        if (count < 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error inquiring UI_menu_names_Attr of %s: %s", caller,
                        _ui_krn_class_name_of_id(class_id), owner);
            return -1;
        }
        // One menu that fails does not stop the others; the failure is remembered in result. A
        // null entry is looked up as "".
        for (int32_t i = 0; i < count; ++i) {
            if (create_menu(device, separator, rename, suffix, pfile, dialog_resource, names[i] != nullptr ? names[i] : "",
                            owner, rename_flag, collection) == -1)
                result = -1;
        }
        (void)_ui_attr_free(RES_ATTR_MENU_NAMES, &names, count);
        break;
    }
    case KRN_CLASS_CASCADE_BUTTON: {
        char menu[COPY_NAME_ROOM];
        // The child menu takes precedence; the popup menu is read into the same buffer only when
        // there is no child menu, so at most one pane is made for a button.
        if (text_of(resource, RES_ATTR_CHILD_MENU, menu)[0] == 0)
            (void)text_of(resource, RES_ATTR_POPUP_MENU, menu);
        if (menu[0] != 0 && create_menu(device, separator, rename, suffix, pfile, dialog_resource, menu, owner,
                                        rename_flag, collection) == -1)
            result = -1;
        break;
    }
    default:
        break;
    }
    return result;
}

db_handle _ui_mgr_find_menu_resource(db_handle pholder_file, db_handle dialog_resource, const char* name)
{
    db_handle found = DB_HANDLE_ERROR;
    // The two places exclude each other: inside a placeholder file the dialog is not searched,
    // even if the file lacks the menu. The general placeholder lookup is the last resort for both.
    if (pholder_file != DB_HANDLE_ERROR)
        found = db_subkey_by_name(pholder_file, name);
    else if (dialog_resource != DB_HANDLE_ERROR)
        found = db_subkey_by_name(dialog_resource, name);
    if (found == DB_HANDLE_ERROR)
        found = _ui_mgr_find_pholder_resource("", name);
    if (found == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error finding menu: %s, in device: %s", "_ui_mgr_find_menu_resource", name,
                    dialog_resource != DB_HANDLE_ERROR ? db_key_name(dialog_resource) : "");
    return found;
}

// ---- Placeholder layouts ---------------------------------------------------------------------

int _ui_mgr_rename_pholder_comp(db_handle key, void* data)
{
    // data must point to a rename_context, which is only read.
    const auto& rename = *static_cast<const rename_context*>(data);
    // Sub-components keep their names, and so do the references they hold.
    if (krn_is_sub_component(key) != 0)
        return 1;
    const char* name = db_key_name(key);
    if (name == nullptr)
        return -1;
    char holder[COPY_NAME_ROOM];
    char new_name[COPY_NAME_ROOM];
    (void)prefixed_holder(rename, holder);
    // The new name is complete in its own buffer before the component is renamed, so it does not
    // rely on name, which belongs to the key being changed.
    if (_ui_krn_rename_component(key, renamed(rename, name, new_name)) == -1)
        return -1;
    // Brings "" and null together as null, so the tests below need only one comparison.
    const char* suffix = empty(rename.suffix) ? nullptr : rename.suffix;
    switch (krn_get_class_id(key)) {
    case KRN_CLASS_TAB:
        (void)res_rewrite_names(key, RES_ATTR_NAMES, '.', holder, suffix);
        (void)res_rewrite_names(key, RES_ATTR_SELECTED_NAMES, '.', holder, suffix);
        break;
    case KRN_CLASS_LAYOUT:
        // Grid entries go through the same steps as the component names, prefix first and then
        // suffix, so an entry "ok" under holder "ph" with suffix "1" still finds the component
        // "ph.ok.1".
        if (ui_grid_t* grid = grid_of(key)) {
            (void)_ui_prefix_grid_names(krn_get_device(key), grid, '.', holder);
            if (suffix != nullptr)
                (void)_ui_add_grid_name_suffix(krn_get_device(key), grid, '.', suffix);
        }
        // A layout names menus as well as grid entries, so it shares the menu step with the
        // scrolled layout.
        [[fallthrough]];
    case KRN_CLASS_SCROLLED_LAYOUT:
        (void)res_rewrite_names(key, RES_ATTR_MENU_NAMES, '.', holder, suffix);
        break;
    // With a suffix the submenu takes only that, "file" becoming "file.1". Without one this call
    // changes nothing and the block below adds the holder instead.
    case KRN_CLASS_CASCADE_BUTTON:
        (void)add_suffix_to_submenu_name(key, '.', suffix);
        break;
    default:
        break;
    }
    // Runs for components of any class, not just cascade buttons, since a focus name may be held
    // elsewhere; an attribute that is absent or empty is skipped.
    if (suffix == nullptr) {
        for (int32_t attribute : {RES_ATTR_CHILD_MENU, RES_ATTR_POPUP_MENU, RES_ATTR_FOCUS}) {
            char target[COPY_NAME_ROOM];
            char prefixed[COPY_NAME_ROOM];
            if (text_of(key, attribute, target)[0] == 0)
                continue;
            (void)join(prefixed, holder, '.', target);
            // Without force a reference is changed only when the prefixed name exists in the
            // device, so one that points outside the placeholder layout keeps its target.
            if (rename.force != 0 || krn_find_in_device_hash(krn_get_device(key), prefixed) != DB_HANDLE_ERROR)
                (void)_ui_attr_modify_str(key, attribute, prefixed);
        }
    }
    return 1;
}

int _ui_mgr_fixup_pholder_visitor(db_handle key, void*)
{
    const char* name = db_key_name(key);
    // Anything that is not a PHolder, and the instance root itself, lets the walk go on into its
    // children.
    if (key == _ui_mgr_instance_db() || name == nullptr || krn_get_class_id(key) != KRN_CLASS_P_HOLDER)
        return 1;
    // Such names are skipped before any attribute is read. ".ph.x" and "a..ph.x" match, whereas
    // "a.ph.x" does not.
    if (std::strncmp(name, ".ph.", 4) == 0 || std::strstr(name, "..ph.") != nullptr)
        return 2;
    // Whole copies: the fix-up refuses a file name too long for it, where
    // a cut one could name another file.
    char* file = whole_text_of(key, RES_ATTR_FILE_NAME);
    // A copy is also needed because the message below uses this text after the fix-up has worked
    // on the key.
    char* resource = whole_text_of(key, RES_ATTR_RES_NAME);
    // A PHolder without a file name or resource name has nothing to resolve and is skipped, not
    // treated as an error.
    int answer = 2;
    if (file != nullptr && file[0] != 0 && resource != nullptr && resource[0] != 0) {
        const int auto_copy = res_holds(key, RES_ATTR_AUTO_COPY) ? _ui_attr_retrieve_int(key, RES_ATTR_AUTO_COPY) : 0;
        char path[512];
        // Taken before the fix-up, which may replace the key, so that the message can still tell
        // which placeholder was meant. It is used for nothing else, so its limited room does not
        // affect the result.
        btk_snprintf(path, sizeof path, "%s", _ui_msg_component_path(key));
        answer = 3;
        if (_ui_fixup_pholder_refs(key, file, resource, auto_copy) == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_APPLICATION, "Failed to resolve placeholder '%s', with '%s'", path, resource);
            answer = -1;
        }
    }
    // Both copies are released on this one way out, whichever answer was chosen.
    freemem(file);
    freemem(resource);
    return answer;
}

int _ui_mgr_fixup_pholders(db_handle device)
{
    db_handle stop = DB_HANDLE_ERROR;
    // The visitor does the work for each key the walk hands it. Only -1 from the walk counts as
    // failure; any other outcome is reported as 0.
    if (res_mgr_descend(device, &stop, res_mgr_skip_private, _ui_mgr_fixup_pholder_visitor, nullptr) == -1) {
        uimsg_error(UIMSG_USER, "%s: failed to traverse instance DB for PHolders", "_ui_mgr_fixup_pholders");
        return -1;
    }
    return 0;
}
