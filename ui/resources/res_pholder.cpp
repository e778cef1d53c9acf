// Replacing placeholders in running dialogs by the layouts they name, and
// preloading placeholder files.
#include "ui/resources/res_pholder.h"

#include <cstdio>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/krn_instances.h"
#include "ui/resources/internal/res_mgr_ids.h"
#include "ui/resources/res_build.h"
#include "ui/resources/res_copy.h"
#include "ui/resources/res_device.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_parser.h"
#include "ui/resources/res_read.h"
#include "ui/resources/res_resolve.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The room of each name buffer here. _ui_get_info_about_pholder writes its three results with this
// bound and is not told their sizes, so a caller's prefix, name and suffix buffers must each have
// at least this many bytes.
constexpr size_t PHOLDER_NAME_ROOM = 1024;

// An attribute that is absent, unreadable or null gives an empty string, so callers can compare or
// print the result without a null check. They do not free it.
const char* text_of(db_handle key, int32_t attribute)
{
    const char* text = nullptr;
    if (!res_holds(key, attribute) || _ui_attr_retrieve(key, attribute, &text) == -1 || text == nullptr)
        return "";
    return text;
}

// Replaces an owned string; a null name clears the slot. The old string is freed before the copy
// is made, so name must not point into the slot's own string.
void set_owned(char** slot, const char* name)
{
    freemem(*slot);
    *slot = name != nullptr ? cstr_dup(name) : nullptr;
}

// The first key under root (pre-order) a visitor stops at, or DB_HANDLE_ERROR;
// *failed set when the walk failed.
db_handle search(db_handle root, MgrWalkFn* visitor, const char* name, bool* failed)
{
    db_handle found = DB_HANDLE_ERROR;
    // A missing root counts as nothing found, not as a failure, so a device without a resource key
    // simply moves the caller on to its next place to look.
    if (root == DB_HANDLE_ERROR)
        return DB_HANDLE_ERROR;
    // The visitors used with this search return 0 at a match and 1 to go on. They read the name as
    // a plain string, so casting away const does no harm.
    if (res_mgr_descend(root, &found, res_mgr_skip_private, visitor, const_cast<char*>(name)) == -1)
        *failed = true;
    return found;
}

// The instance of the dummy layout in the device, by the names it may have.
db_handle find_dummy_instance(const char* device, const char* prefix, const char* name, const char* suffix)
{
    char candidate[PHOLDER_NAME_ROOM * 3];
    // The letters beside each form tell which names it needs: p for the prefix, s for the suffix.
    const char* forms[4][2] = {{"%s..ph.%s.%s", "ps"}, {".ph.%s.%s", "s"}, {"%s..ph.%s", "p"}, {".ph.%s", ""}};
    for (const auto& form : forms) {
        const bool wants_prefix = std::strchr(form[1], 'p') != nullptr;
        const bool wants_suffix = std::strchr(form[1], 's') != nullptr;
        // The four rows cover the four combinations of empty and filled prefix and suffix, so
        // exactly one passes this test and one lookup is made. Prefix "dlg", name "page" and
        // suffix "3" give "dlg..ph.page.3"; the name alone gives ".ph.page".
        if (wants_prefix != (prefix[0] != 0) || wants_suffix != (suffix[0] != 0))
            continue;
        if (wants_prefix && wants_suffix)
            btk_snprintf(candidate, sizeof candidate, "%s..ph.%s.%s", prefix, name, suffix);
        else if (wants_prefix)
            btk_snprintf(candidate, sizeof candidate, "%s..ph.%s", prefix, name);
        else if (wants_suffix)
            btk_snprintf(candidate, sizeof candidate, ".ph.%s.%s", name, suffix);
        else
            btk_snprintf(candidate, sizeof candidate, ".ph.%s", name);
        const db_handle found = _ui_mgr_find_component(device, candidate);
        if (found != DB_HANDLE_ERROR)
            return found;
    }
    return DB_HANDLE_ERROR;
}

// One menu to be copied along with a layout. The name is a duplicate made by note_menu and freed
// at the end of _ui_fixup_rename_layout.
struct menu_use {
    char* menu;          // the menu pane's name
    db_handle component; // the component that pops it up
};

// The walk data of collect_menus. The file and device settle where a menu name is looked up; the
// list stays null until the first menu is noted.
struct menu_collection {
    const char* file;
    db_handle device;
    menu_use* uses; // xar
};

bool menu_exists(const menu_collection& menus, const char* menu)
{
    // The file name "." stands for the device itself, whose direct subkeys are searched; with
    // another name the menu must be a loaded layout of that placeholder file.
    if (std::strcmp(menus.file, ".") == 0)
        return db_subkey_by_name(menus.device, menu) != DB_HANDLE_ERROR;
    return _ui_mgr_find_pholder_resource(menus.file, menu) != DB_HANDLE_ERROR;
}

// Notes a menu under the first component that names it. Empty names and names menu_exists cannot
// find are passed over, and a repeated name adds no entry, so a menu shared by several components
// is copied once.
void note_menu(menu_collection& menus, const char* menu, db_handle component)
{
    if (menu[0] == 0 || !menu_exists(menus, menu))
        return;
    for (int32_t i = 0; i < xar_count(&menus.uses); ++i) {
        if (std::strcmp(menus.uses[i].menu, menu) == 0)
            return;
    }
    if (menus.uses == nullptr)
        menus.uses = static_cast<menu_use*>(xar_alloc(0, sizeof(menu_use), 4));
    const menu_use use = {cstr_dup(menu), component};
    if (menus.uses != nullptr)
        (void)xar_append(&menus.uses, 1, &use);
}

// A visitor that returns 1 for every key, so the walk covers the whole layout.
int collect_menus(db_handle key, void* data)
{
    auto& menus = *static_cast<menu_collection*>(data);
    const char* popup = text_of(key, RES_ATTR_POPUP_MENU);
    note_menu(menus, popup, key);
    const char* child = text_of(key, RES_ATTR_CHILD_MENU);
    // A key with the same name for both menus, or with neither, needs no second lookup.
    if (std::strcmp(child, popup) != 0)
        note_menu(menus, child, key);
    return 1;
}

// Walks each menu of the collection with the visitor.
int walk_menus(db_handle* created, MgrWalkFn* visitor, void* data)
{
    for (int32_t i = 0; i < xar_count(&created); ++i) {
        db_handle stop = DB_HANDLE_ERROR;
        // The first failed walk ends the loop, leaving the remaining trees unvisited; stop is
        // needed by the call but its value is not used.
        if (res_mgr_descend(created[i], &stop, res_mgr_skip_private, visitor, data) == -1)
            return -1;
    }
    return 0;
}

// The failure after the placeholder took its stand-in name: its own name back.
db_handle restore(db_handle pholder, const char* name, ui_parser_context* context)
{
    (void)db_rename_key_name(pholder, name);
    (void)_ui_krn_add_to_device_hash(pholder);
    // The context is freed here as well, so a caller must return this result at once and not use
    // the context again.
    res_free_context(context);
    return DB_HANDLE_ERROR;
}

} // namespace

// ---- Context names ------------------------------------------------------------------------------

void _ui_fixup_set_pholder_fname(ui_parser_context* context, const char* name)
{
    // The context keeps its own copy, so the caller's string may go away afterwards. Null clears
    // the field, as _ui_res_preload_placeholder does once it has finished.
    set_owned(&context->pholder_file, name);
}

void _ui_fixup_set_device_resource(ui_parser_context* context, const char* name)
{
    set_owned(&context->pholder_resource, name);
}

const char* _ui_fixup_get_pholder_fname(const ui_parser_context* context)
{
    // The string belongs to the context and is freed by the next call that sets this name, so it
    // must not be kept across one.
    return context->pholder_file;
}

const char* _ui_fixup_get_device_resource(const ui_parser_context* context)
{
    return context->pholder_resource;
}

// ---- Visitors --------------------------------------------------------------------------------------

int _ui_container_has_sublayout(db_handle component, void* data)
{
    // A visitor for search: it returns 0, which ends the walk, at a Tab or MenuBar whose list of
    // names contains the string in data, and 1 for every other component.
    const int32_t class_id = krn_get_class_id(component);
    if (class_id != KRN_CLASS_TAB && class_id != KRN_CLASS_MENU_BAR)
        return 1;
    const char** names = nullptr;
    const int32_t count = res_holds(component, RES_ATTR_NAMES) ? _ui_attr_retrieve(component, RES_ATTR_NAMES, &names) : 0;
    // An unreadable list is reported but does not end the walk, so a later container can still
    // match.
    if (count < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire %s from tab", "_ui_container_has_sublayout", "Names");
        return 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] != nullptr && std::strcmp(names[i], static_cast<const char*>(data)) == 0)
            return 0;
    }
    return 1;
}

// A visitor for search that stops at a placeholder whose whole name equals the string in data. A
// component of another class with that name does not match.
int _ui_pholder_named(db_handle component, void* data)
{
    const char* name = db_key_name(component);
    return krn_get_class_id(component) == KRN_CLASS_P_HOLDER && name != nullptr &&
                   std::strcmp(name, static_cast<const char*>(data)) == 0
               ? 0
               : 1;
}

// A visitor that reports duplicate names but changes none; it returns 1 throughout, so a duplicate
// does not fail the walk. Sub-components are passed over.
int _ui_recheck_component_name(db_handle component, void*)
{
    if (krn_is_sub_component(component) != 0)
        return 1;
    (void)_ui_krn_remove_from_device_hash(component);
    // The component has just been taken out of the device hash. Otherwise the lookup could find
    // the component itself and report a unique name as a duplicate. It is entered again
    // afterwards, whether or not the name was unique.
    const char* name = db_key_name(component);
    if (name != nullptr && krn_find_in_device_hash(krn_get_device(component), name) != DB_HANDLE_ERROR)
        uimsg_error(UIMSG_USER, "Component named '%s' is not unique", name);
    (void)_ui_krn_add_to_device_hash(component);
    return 1;
}

// ---- Names ------------------------------------------------------------------------------------------

int _ui_get_info_about_pholder(db_handle pholder, char* prefix, char* name, char* suffix)
{
    // Splits the placeholder's name into prefix, name and suffix. The suffix holds one part for
    // each scrolled row the placeholder lies in. For "dlg.page.3" inside one such row the results
    // are "dlg", "page" and "3"; without the row they are "dlg.page", "3" and an empty suffix.
    static const char* const caller = "_ui_get_info_about_pholder";
    const char* own = db_key_name(pholder);
    if (own == nullptr)
        return -1;
    // ScrolledLayout ancestors whose rows the placeholder is an instance of.
    int32_t scrolled = 0;
    // Climbs from the placeholder with child one level below at. The loop ends at an invalid
    // parent, at a key that is its own parent, or after the database root has been looked at.
    for (db_handle child = pholder, at = db_parent_key(pholder); db_is_key_handle(at) && at != child;
         child = at, at = db_parent_key(at)) {
        // The row position is held by the key directly below the ScrolledLayout, so it is child
        // that is asked. A negative position means it is not a row instance.
        if (krn_get_class_id(at) == KRN_CLASS_SCROLLED_LAYOUT && res_holds(child, RES_ATTR_INSTANCE_POS) &&
            _ui_attr_retrieve_int(child, RES_ATTR_INSTANCE_POS) >= 0)
            ++scrolled;
        if (_ui_mgr_is_db_root(at))
            break;
    }
    char whole[PHOLDER_NAME_ROOM];
    btk_snprintf(whole, sizeof whole, "%s", own);
    suffix[0] = 0;
    const char* cut = nullptr;
    // Counts dots from the end and cuts at the one whose number equals scrolled. With two rows
    // "dlg.page.3.5" is cut before "3.5". A name with fewer dots than rows is left whole and the
    // suffix stays empty.
    for (int32_t dots = 0, i = static_cast<int32_t>(std::strlen(whole)) - 1; scrolled > 0 && i >= 0; --i) {
        if (whole[i] == '.' && ++dots == scrolled) {
            cut = whole + i;
            break;
        }
    }
    // The suffix is taken off before the name is split.
    if (cut != nullptr) {
        btk_snprintf(suffix, PHOLDER_NAME_ROOM, "%s", cut + 1);
        whole[cut - whole] = 0;
    }
    const char* dot = std::strrchr(whole, '.');
    if (dot == nullptr) {
        prefix[0] = 0;
        // Without a prefix, the name of the resource key the placeholder was made from is
        // preferred; what is left of its own name serves when there is no such key.
        const db_handle resource = res_holds(pholder, RES_ATTR_RESOURCE_ID)
                                       ? static_cast<db_handle>(_ui_attr_retrieve_int(pholder, RES_ATTR_RESOURCE_ID))
                                       : DB_HANDLE_ERROR;
        const char* resource_name = db_is_key_handle(resource) ? db_key_name(resource) : nullptr;
        btk_snprintf(name, PHOLDER_NAME_ROOM, "%s", resource_name != nullptr ? resource_name : whole);
        return 0;
    }
    if (krn_get_device(pholder) == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: failed to find device handle of placeholder %s", caller, own);
        return -1;
    }
    // The split is at the last dot, so the prefix may itself contain dots: "a.b.c" gives prefix
    // "a.b" and name "c".
    btk_snprintf(prefix, PHOLDER_NAME_ROOM, "%.*s", static_cast<int>(dot - whole), whole);
    btk_snprintf(name, PHOLDER_NAME_ROOM, "%s", dot + 1);
    return 0;
}

// ---- Preloading --------------------------------------------------------------------------------------

db_handle _ui_res_preload_placeholder(const char* file, const char* resource, const char* text, int32_t search_id,
                                      ui_parser_context* context)
{
    static const char* const caller = "_ui_res_preload_placeholder";
    // When resources are to be reloaded, a file already loaded is destroyed first, so that the
    // lookup below misses and the file is read again. Otherwise a loaded layout is returned
    // without parsing.
    if (_ui_mgr_reload_resources() && _ui_mgr_find_pholder_file(file) != DB_HANDLE_ERROR)
        (void)_ui_mgr_destroy_pholder_resource(file, "");
    db_handle layout = _ui_mgr_find_pholder_resource(file, resource);
    if (layout != DB_HANDLE_ERROR)
        return layout;
    // Both names are set before the parse, so that code given this context can ask for them while
    // the file is read and built. They are cleared again at the end, on success and failure alike.
    _ui_fixup_set_pholder_fname(context, file);
    _ui_fixup_set_device_resource(context, resource);
    if (_ui_mgr_parse_xtra_res_filename(file, file, text, search_id, context) != DB_HANDLE_ERROR) {
        ui_parse_node* tree = _ui_parser_find_layout(resource, context);
        if (tree != nullptr && tree->kind == UI_NODE_COMPONENT) {
            if (_ui_make_parser_tree(tree, context) == 0) {
                // Where the build goes is shared state. It is switched to the placeholders for
                // this layout and switched back below, unless it was already there, so a preload
                // made during a placeholder build leaves that build's target alone.
                const db_handle root = _ui_mgr_build_root();
                _ui_mgr_build_into_pholders();
                if (_ui_mgr_psr_build_dev_section(file, nullptr, tree, context) == DB_HANDLE_ERROR)
                    uimsg_error(UIMSG_USER, "%s: failed to build section of device for new layout %s", caller, resource);
                if (root != _ui_mgr_pholder_db())
                    _ui_mgr_build_into_resources();
            }
            // The result of the build is judged by this lookup: if making the tree or building the
            // section failed, the layout is normally not found and the message below reports it.
            layout = _ui_mgr_find_pholder_resource(file, resource);
        } else {
            // No component tree of that name came out of the parse, so the layout is sought
            // directly among the subkeys of the file's key.
            const db_handle key = _ui_mgr_find_pholder_file(file);
            layout = key != DB_HANDLE_ERROR ? db_subkey_by_name(key, resource) : DB_HANDLE_ERROR;
        }
    }
    if (layout == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_APPLICATION, "%s: failed to find loaded layout corresponding to pholder %s", caller, resource);
    _ui_fixup_set_pholder_fname(context, nullptr);
    _ui_fixup_set_device_resource(context, nullptr);
    return layout;
}

// Loads a layout ahead of its use: 0 when it is loaded or nothing needs loading, -1 on failure. A
// null file, or "." for the device's own layouts, needs nothing. A null resource means the layout
// named like the file.
int _ui_mgr_preload_pholder(const char* file, const char* resource, const char* text, int preload_images,
                            int32_t search_id)
{
    if (file == nullptr || std::strcmp(file, ".") == 0)
        return 0;
    const char* wanted = resource != nullptr ? resource : file;
    // A layout that is already loaded ends the call here, so its images are not preloaded even
    // when preload_images is set.
    if (_ui_mgr_find_pholder_resource(file, wanted) != DB_HANDLE_ERROR)
        return 0;
    ui_parser_context* context = res_new_context();
    if (context == nullptr)
        return -1;
    const db_handle layout = _ui_res_preload_placeholder(file, wanted, text, search_id, context);
    // The context serves the parse alone. The layout is a database key and stays usable after the
    // context is freed.
    res_free_context(context);
    if (layout == DB_HANDLE_ERROR)
        return -1;
    if (preload_images) {
        // The result of the image walk is ignored, so an image that cannot be loaded does not fail
        // the preload.
        db_handle stop = DB_HANDLE_ERROR;
        (void)res_mgr_descend(layout, &stop, res_mgr_skip_private, _ui_mgr_preload_comp_images, nullptr);
    }
    return 0;
}

// Finds the name of an unreferenced container of a resource file. Index 1 reads the file into the
// context; other indexes rely on what is there already, so a caller must begin with 1 and keep the
// same context for the rest.
int _ui_mgr_parse_pholder_container(const char* path, int32_t index, ui_parser_context* context, char** name)
{
    *name = nullptr;
    if (path == nullptr) {
        std::fprintf(stderr, "File name/path error\n");
        return -1;
    }
    const char* slash = std::strrchr(path, '/');
    char base[PHOLDER_NAME_ROOM];
    btk_snprintf(base, sizeof base, "%s", slash != nullptr ? slash + 1 : path);
    // The name without directory and last extension: "dir/main.res" gives "main", and "a.b.res"
    // gives "a.b".
    if (char* dot = std::strrchr(base, '.'))
        *dot = 0;
    if (index == 1) {
        char* text = _ui_mgr_read_text_file(path);
        if (text == nullptr) {
            std::fprintf(stderr, "Failed to open resource file: %s\n", path);
            return -1;
        }
        const int parsed = _ui_parse_resource(base, text, -1, context);
        freemem(text);
        if (parsed == -1) {
            std::fprintf(stderr, "Failed to parse resource file: %s\n", path);
            return -1;
        }
    }
    if (_ui_parser_unreferenced_container(base, index, context, name) == -1) {
        uimsg_info(UIMSG_APPLICATION, "Failed to get container name: %s", path);
        return -1;
    }
    return 0;
}

// ---- The fix-up ----------------------------------------------------------------------------------------

int _ui_fixup_tab_page(db_handle instance, const char* page)
{
    // Carries the label, image and help text of a new page over to its Tab. The instance must
    // already be a child of the Tab, because the Tab is taken from its parent key.
    const db_handle tab = db_parent_key(instance);
    const char** names = nullptr;
    const int32_t count = res_holds(tab, RES_ATTR_NAMES) ? _ui_attr_retrieve(tab, RES_ATTR_NAMES, &names) : 0;
    int32_t index = -1;
    for (int32_t i = 0; i < count; ++i) {
        // The loop runs on after a match, so with a name listed twice the last position is used.
        // An unreadable list gives a negative count and ends as not found.
        if (names[i] != nullptr && std::strcmp(names[i], page) == 0)
            index = i;
    }
    if (index < 0)
        return -1;
    const char16_t** labels = nullptr;
    // Comparing the count with the index covers both a failed read (-1) and a list too short to
    // have this page. A label the Tab already has is kept; just a null or empty one is filled in
    // from the page.
    if (res_holds(tab, UI_ATTR_LABELS) && _ui_attr_retrieve(tab, UI_ATTR_LABELS, &labels) > index &&
        (labels[index] == nullptr || labels[index][0] == 0) && res_holds(instance, UI_ATTR_LABEL)) {
        const char16_t* label = nullptr;
        if (_ui_attr_retrieve(instance, UI_ATTR_LABEL, &label) != -1 && label != nullptr)
            (void)db_modify_value_by_name(tab, UI_ATTR_LABELS, label, index);
    }
    // Unlike the label, the page's image replaces whatever the Tab has at that position. The count
    // check keeps the write within the existing list; the help text below is handled the same way.
    if (res_holds(tab, RES_ATTR_ITEM_IMAGE) && res_holds(instance, RES_ATTR_BITMAP) &&
        _ui_attr_count(tab, RES_ATTR_ITEM_IMAGE) > index)
        (void)db_modify_value_by_name(tab, RES_ATTR_ITEM_IMAGE, text_of(instance, RES_ATTR_BITMAP), index);
    if (res_holds(tab, UI_ATTR_ITEM_HELP_TEXT) && res_holds(instance, UI_ATTR_HELP_TEXT) &&
        _ui_attr_count(tab, UI_ATTR_ITEM_HELP_TEXT) > index) {
        const char16_t* help = nullptr;
        if (_ui_attr_retrieve(instance, UI_ATTR_HELP_TEXT, &help) != -1 && help != nullptr)
            (void)db_modify_value_by_name(tab, UI_ATTR_ITEM_HELP_TEXT, help, index);
    }
    return 0;
}

// Reads each value of key and hands it to sink in the form its kind calls for, if keep accepts the
// attribute for target. Unreadable values are skipped and sink results ignored, so the return
// value is 0 even when a setting was refused.
int _ui_res_pass_values(db_handle key, ResValueKeepFn* keep, ResValueSinkFn* sink, db_handle target)
{
    const int32_t count = db_value_count(key);
    for (int32_t i = 0; i < count; ++i) {
        int32_t attribute = -1;
        int32_t kind = 0;
        int32_t size = 0;
        int32_t elements = 0;
        const db_handle value = db_value_by_index(key, i);
        if (value == DB_HANDLE_ERROR || db_value_info_name(value, &attribute) == -1 ||
            db_value_info_tsc(value, &kind, &size, &elements) == -1 || !keep(target, attribute))
            continue;
        // The array flag is removed first, so that an array and a single value of the same base
        // kind pass the same range test. The test depends on the numeric order of the kind
        // constants.
        const int32_t base = kind & ~DB_KIND_ARRAY;
        if (base < DB_KIND_INT32 || base > DB_KIND_INT16)
            continue;
        // An array goes to sink as its block together with the number of elements read.
        if ((kind & DB_KIND_ARRAY) != 0) {
            void* block = nullptr;
            const int32_t n = _ui_attr_retrieve(key, attribute, &block);
            (void)sink(target, attribute, block, n);
        } else if (base == DB_KIND_FLOAT) {
            // A floating value is read into a double and passed by address, which stays valid
            // during the sink call and no longer.
            double number = 0.0;
            (void)_ui_attr_retrieve(key, attribute, &number);
            (void)sink(target, attribute, &number, 1);
        } else if (base == DB_KIND_ASCII || base == DB_KIND_WCHAR || base == DB_KIND_VOID) {
            // A text is passed as the string pointer itself, but a plain pointer value as the
            // address of the variable holding it. Mixing the two up would make sink read the wrong
            // memory.
            void* address = nullptr;
            (void)_ui_attr_retrieve(key, attribute, &address);
            (void)sink(target, attribute, base == DB_KIND_VOID ? &address : address, 1);
        } else {
            int number = 0;
            (void)_ui_attr_retrieve(key, attribute, &number);
            (void)sink(target, attribute, db_int_data(number), 1);
        }
    }
    return 0;
}

namespace {

// A kept setting reaches the new component when its key holds the
// attribute, unless it is private and closed to applications.
bool takes_kept_value(db_handle instance, int32_t attribute)
{
    const char* name = _ui_krn_registry_attr_name(instance, attribute);
    // The class id is refused outright, so that the placeholder's class cannot replace that of the
    // layout's component. A leading underscore marks a private attribute name.
    return attribute != UI_ATTR_CLASS_ID && res_holds(instance, attribute) &&
           !(name != nullptr && name[0] == '_' && krn_appl_attr_is_valid(instance, attribute) != 1);
}

} // namespace

// Applies the settings kept under the placeholder's ".values" subkey to the new component. Returns
// -1 when there is no such subkey, which _ui_fixup_pholder_refs does not treat as a failure.
int _ui_fixup_copy_values(db_handle instance, db_handle pholder)
{
    const db_handle values = db_subkey_by_name(pholder, ".values");
    if (values == DB_HANDLE_ERROR)
        return -1;
    return _ui_res_pass_values(values, takes_kept_value, _ui_krn_class_modify, instance);
}

// Renames the components of a new layout and gives it its own copies of the menus it pops up.
// Returns 0, or -1 after a failed walk or menu copy; no further menus are handled after a failure.
int _ui_fixup_rename_layout(db_handle instance, const char* file, const rename_context* rename, int32_t auto_copy)
{
    const db_handle device = krn_get_device(instance);
    // The menus are collected before the rename walk, so the list holds their names as the layout
    // gives them, which is what the lookups of the sources need.
    menu_collection menus{file, device, nullptr};
    db_handle stop = DB_HANDLE_ERROR;
    (void)res_mgr_descend(instance, &stop, res_mgr_skip_private, collect_menus, &menus);
    int result = res_mgr_descend(instance, &stop, res_mgr_skip_private, _ui_mgr_rename_pholder_comp,
                                 const_cast<rename_context*>(rename));
    for (int32_t i = 0; result == 0 && i < xar_count(&menus.uses); ++i) {
        const menu_use& use = menus.uses[i];
        char menu_name[PHOLDER_NAME_ROOM * 3];
        // With prefix "dlg", name "page" and menu "edit" the copy is called "dlg.page.edit";
        // without a prefix it is "page.edit".
        if (rename->prefix != nullptr && rename->prefix[0] != 0)
            btk_snprintf(menu_name, sizeof menu_name, "%s.%s.%s", rename->prefix, rename->name, use.menu);
        else
            btk_snprintf(menu_name, sizeof menu_name, "%s.%s", rename->name, use.menu);
        (void)_ui_attr_modify_str(use.component, RES_ATTR_POPUP_MENU, menu_name);
        // The component already points to the new name at this stage, so an existing copy is
        // shared and not created a second time.
        if (db_subkey_by_name(device, menu_name) != DB_HANDLE_ERROR)
            continue;
        const db_handle source = std::strcmp(file, ".") == 0 ? db_subkey_by_name(device, use.menu)
                                                             : _ui_mgr_find_pholder_resource(file, use.menu);
        db_handle* created = nullptr;
        // The copy is made directly under the device. The trees listed in created are then renamed
        // when auto_copy is set; otherwise their names are just checked for duplicates.
        if (_ui_mgr_create_sub_tree(device, '.', rename, nullptr, source, 0, 1, &created, nullptr) == DB_HANDLE_ERROR) {
            result = -1;
        } else if (walk_menus(created, auto_copy ? _ui_mgr_rename_pholder_comp : _ui_recheck_component_name,
                              const_cast<rename_context*>(rename)) == -1) {
            result = -1;
        }
        xar_free(&created);
    }
    // The names are separate allocations, so they are freed before the list that holds them. This
    // also runs after a failure.
    for (int32_t i = 0; i < xar_count(&menus.uses); ++i)
        freemem(menus.uses[i].menu);
    xar_free(&menus.uses);
    return result;
}

// Replaces a placeholder in a running dialog by an instance of the layout it names and returns the
// instance. On success the placeholder is destroyed, so its handle must not be used again. On
// failure it stays under its own name and DB_HANDLE_ERROR is returned.
db_handle _ui_fixup_pholder_refs(db_handle pholder, const char* file, const char* resource, int32_t auto_copy)
{
    static const char* const caller = "_ui_fixup_pholder_refs";
    ui_parser_context* context = res_new_context();
    if (context == nullptr || file == nullptr || resource == nullptr) {
        res_free_context(context);
        return DB_HANDLE_ERROR;
    }
    const size_t length = std::strlen(file);
    // This bound is what makes the copy into file_name fit, including its NUL.
    if (length > UI_PHOLDER_FILE_MAX) {
        uimsg_error(UIMSG_USER, "%s: failed to find pholder component called %s", caller, resource);
        res_free_context(context);
        return DB_HANDLE_ERROR;
    }
    char file_name[UI_PHOLDER_FILE_MAX + 1];
    std::memcpy(file_name, file, length + 1);
    // A ".res" ending is dropped if something stands before it: "main.res" becomes "main", while a
    // name of just ".res" is kept.
    if (length > 4 && std::strcmp(file_name + length - 4, ".res") == 0)
        file_name[length - 4] = 0;
    const db_handle device = krn_get_device(pholder);
    const db_handle device_resource = device != DB_HANDLE_ERROR && res_holds(device, RES_ATTR_RESOURCE_ID)
                                          ? static_cast<db_handle>(_ui_attr_retrieve_int(device, RES_ATTR_RESOURCE_ID))
                                          : DB_HANDLE_ERROR;
    const db_handle holder_parent = db_parent_key(pholder);
    // The name is copied because the key is renamed below. restore needs the copy to undo that,
    // and the final message prints it.
    char own_name[PHOLDER_NAME_ROOM];
    btk_snprintf(own_name, sizeof own_name, "%s", db_key_name(pholder) != nullptr ? db_key_name(pholder) : "");
    const bool own_file = std::strcmp(file_name, ".") == 0;
    // A file name of "." means the device's own file, so it is replaced by the name of the
    // device's resource key.
    if (own_file && db_is_key_handle(device_resource))
        btk_snprintf(file_name, sizeof file_name, "%s", db_key_name(device_resource));
    const db_handle layout =
        _ui_res_preload_placeholder(file_name, resource, nullptr, krn_get_res_search_id(pholder), context);
    if (layout == DB_HANDLE_ERROR) {
        res_free_context(context);
        return DB_HANDLE_ERROR;
    }
    char prefix[PHOLDER_NAME_ROOM];
    char name[PHOLDER_NAME_ROOM];
    char suffix[PHOLDER_NAME_ROOM];
    // The split must come before the rename below, because it works on the placeholder's present
    // name.
    if (_ui_get_info_about_pholder(pholder, prefix, name, suffix) == -1) {
        uimsg_error(UIMSG_USER, "%s: failed to find pholder info about  %s", caller, own_name);
        res_free_context(context);
        return DB_HANDLE_ERROR;
    }
    const db_handle previous = db_prev_subkey(holder_parent, pholder);
    (void)_ui_krn_remove_from_device_hash(pholder);
    (void)db_rename_key_name(pholder, "__dummy");
    const char* device_name = db_key_name(device);

    // The container: a Tab or MenuBar listing the name, else the holder of the dummy layout.
    bool failed = false;
    // The device's own resource is searched before the loaded placeholder files, so a container
    // there wins over one elsewhere.
    db_handle container = search(device_resource, _ui_container_has_sublayout, name, &failed);
    if (container == DB_HANDLE_ERROR)
        container = search(_ui_mgr_pholder_db(), _ui_container_has_sublayout, name, &failed);
    if (failed)
        uimsg_error(UIMSG_USER, "%s: failed to find pholder component called %s", caller, name);
    char parent_name[PHOLDER_NAME_ROOM * 2] = {};
    db_handle dummy = DB_HANDLE_ERROR;
    if (container != DB_HANDLE_ERROR) {
        if (prefix[0] != 0)
            btk_snprintf(parent_name, sizeof parent_name, "%s.%s", prefix, db_key_name(container));
        else
            btk_snprintf(parent_name, sizeof parent_name, "%s", db_key_name(container));
    } else {
        // No Tab or MenuBar lists the name, so a dummy placeholder is sought in the resources
        // instead: for name "page" it is called ".ph.page".
        char dummy_name[PHOLDER_NAME_ROOM + 8];
        btk_snprintf(dummy_name, sizeof dummy_name, ".ph.%s", name);
        failed = false;
        db_handle resource_dummy = search(device_resource, _ui_pholder_named, dummy_name, &failed);
        if (resource_dummy == DB_HANDLE_ERROR)
            resource_dummy = search(_ui_mgr_pholder_db(), _ui_pholder_named, dummy_name, &failed);
        if (failed)
            uimsg_error(UIMSG_USER, "%s: failed to find container resource called %s", caller, dummy_name);
        if (resource_dummy != DB_HANDLE_ERROR) {
            // The container found here belongs to the resources, not to the running dialog, so
            // parent_name is prepared to find its instance later. The running dummy is looked up
            // too, since it is destroyed once the layout is in place.
            container = db_parent_key(resource_dummy);
            dummy = find_dummy_instance(device_name, prefix, name, suffix);
            btk_snprintf(parent_name, sizeof parent_name, "%s",
                          prefix[0] != 0 ? db_key_name(holder_parent) : db_key_name(container));
        } else if (krn_get_class_id(layout) != KRN_CLASS_MENU_PANE) {
            // With neither kind of container the layout goes where the placeholder stands. A menu
            // pane is left without a container and so ends up under the device.
            container = holder_parent;
            btk_snprintf(parent_name, sizeof parent_name, "%s", db_key_name(holder_parent));
        }
    }
    // The value -2 means there is no container, which is allowed; -1 is a failed class lookup and
    // ends the fix-up.
    const int32_t container_class = container != DB_HANDLE_ERROR ? krn_get_class_id(container) : -2;
    if (container_class == -1) {
        uimsg_error(UIMSG_USER, "%s: failed to find type of container resource %s", caller, db_key_name(container));
        return restore(pholder, own_name, context);
    }
    // The device remains the parent when there is no container, when it is a MenuBar, or when it
    // is the device or its resource.
    db_handle parent = device;
    if (container != DB_HANDLE_ERROR && container_class != KRN_CLASS_MENU_BAR && container != device_resource &&
        container != device) {
        // The placeholder's own parent is already a running component and is used as it is; a
        // container from the resources has to be turned into its instance by name.
        parent = container == holder_parent ? holder_parent : _ui_mgr_find_component(device_name, parent_name);
        if (parent == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_USER, "%s: failed to find instance of parent for resource for new layout %s", caller,
                        resource);
            return restore(pholder, own_name, context);
        }
    }
    const rename_context rename = {prefix, name, suffix, auto_copy};
    db_handle* created = nullptr;
    const db_handle instance = _ui_mgr_create_sub_tree(parent, '.', &rename, nullptr, layout, 0, 1, &created, nullptr);
    if (instance == DB_HANDLE_ERROR) {
        uimsg_error(UIMSG_USER, "%s: failed to copy instance of resource for new layout %s", caller, resource);
        xar_free(&created);
        return restore(pholder, own_name, context);
    }
    (void)_ui_krn_rename_component(instance, name);
    if (parent != device) {
        // Puts the instance right after the placeholder's former neighbour. If there was none, the
        // placeholder came first, so the instance is moved to the front unless it is there
        // already.
        if (db_is_key_handle(previous))
            (void)_ui_krn_move_component(instance, DB_AFTER, previous);
        else if (db_first_subkey(parent) != instance)
            (void)_ui_krn_move_component(instance, DB_BEFORE, db_first_subkey(parent));
    }
    int renamed = 0;
    // Without a suffix, _ui_fixup_rename_layout renames the instance and also copies its menus.
    // With a suffix, for a placeholder inside a scrolled row, the components are renamed but no
    // menus are collected or copied.
    if (suffix[0] == 0) {
        renamed = walk_menus(created, _ui_mgr_rename_pholder_comp, const_cast<rename_context*>(&rename));
        if (renamed == 0)
            renamed = _ui_fixup_rename_layout(instance, file_name, &rename, auto_copy);
    } else {
        db_handle stop = DB_HANDLE_ERROR;
        renamed = res_mgr_descend(instance, &stop, res_mgr_skip_private, _ui_mgr_rename_pholder_comp,
                                  const_cast<rename_context*>(&rename));
        if (renamed == 0)
            renamed = walk_menus(created, _ui_mgr_rename_pholder_comp, const_cast<rename_context*>(&rename));
    }
    xar_free(&created);
    if (renamed == -1) {
        uimsg_error(UIMSG_USER, "%s: failed to rename components in layout %s", caller, resource);
        return restore(pholder, own_name, context);
    }
    if (container_class == KRN_CLASS_TAB) {
        // The Tab lists its pages by prefix and name, such as "dlg.page", without a suffix. A page
        // that is not listed does not fail the fix-up.
        char page[PHOLDER_NAME_ROOM * 2];
        btk_snprintf(page, sizeof page, "%s%s%s", prefix, prefix[0] != 0 ? "." : "", name);
        (void)_ui_fixup_tab_page(instance, page);
    }
    if (db_is_key_handle(dummy))
        (void)_ui_mgr_destroy_sub_tree(dummy);
    // What is still wanted from the placeholder is taken over before it is destroyed below: its
    // actions, its kept values and its cell in the parent's grid, which is found by the
    // placeholder's handle.
    uimsg_info(UIMSG_UI_INTERNAL, "PHolder fixup for '%s'. It becomes '%s'", own_name, db_key_name(instance));
    (void)_ui_krn_move_actions(instance, pholder);
    (void)_ui_fixup_copy_values(instance, pholder);
    // The grid that placed the placeholder is its parent's (the device's
    // for a placeholder at the top).
    if (ui_grid_t* grid = static_cast<ui_grid_t*>(
            res_holds(holder_parent, RES_ATTR_LAYOUT) ? _ui_attr_retrieve_ptr(holder_parent, RES_ATTR_LAYOUT) : nullptr)) {
        (void)_ui_grid_set_component_id(&grid, pholder, instance);
        // The grid was changed through its pointer and not by setting the attribute, so the parent
        // key is touched explicitly.
        db_touch_key(holder_parent);
    }
    (void)_ui_mgr_destroy_sub_tree(pholder);
    res_free_context(context);
    return instance;
}
