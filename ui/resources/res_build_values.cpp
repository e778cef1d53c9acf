// The values of parse nodes stored into keys: settings by their kind, texts
// translated on the way, and the gathered names of tabs, menu bars and menus.
#include "ui/resources/internal/res_build_values.h"

#include <cstring>
#include <initializer_list>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"
#include "ui/resources/internal/res_mgr_ids.h"
#include "ui/resources/res_resolve.h"
#include "ui/resources/res_trans.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Writes the values of parse nodes into database keys. res_store_settings goes through a node's
// settings and picks the database type by the kind of each. Texts declared narrow are stored as
// they are, and the rest become wide text, translated except for accelerators. The other entry
// points record names that come from related nodes: menus, a cascade button's menu, and the
// entries of a tab or menu bar as parallel arrays. They run after res_store_settings on the same
// key, since they replace or look at what it stored.
bool declared_narrow(const ui_attr_setting& setting)
{
    int32_t kind = 0;
    int32_t size = 0;
    int32_t count = 0;
    // Without a value handle, or when its information cannot be read, the setting counts as not
    // narrow and is stored as wide text.
    if (setting.value_handle == DB_HANDLE_ERROR || setting.value_handle == 0 ||
        db_value_info_tsc(setting.value_handle, &kind, &size, &count) == -1)
        return false;
    return kind == DB_KIND_ASCII || kind == (DB_KIND_ARRAY | DB_KIND_ASCII);
}

// The registry's type of the attribute when it is of the family wanted.
uint32_t value_type(int32_t attribute, uint32_t fallback, std::initializer_list<int32_t> family)
{
    int32_t type = -1;
    // An attribute registered as DB_TYPE_INT8 keeps that type. One whose type is not in the
    // family, or cannot be found, gets the fallback, which is DB_TYPE_INT32 for the integer
    // settings.
    if (krn_attr_value_class(attribute, &type) == 0) {
        for (int32_t member : family) {
            if (member == type)
                return static_cast<uint32_t>(type);
        }
    }
    return fallback;
}

// Replaces a value of the plain key, or adds it.
db_handle put_value(db_handle key, int32_t attribute, uint32_t type, const void* data, int32_t count)
{
    (void)db_del_value(key, attribute);
    // The result of the delete is ignored because the key may not hold the attribute yet; only the
    // add decides the outcome.
    return db_add_value(key, static_cast<uint32_t>(attribute), type, data, count);
}

// The wide text stored for a resource text: its translation, else the text.
char16_t* stored_text(const char* lookup_key, const char* text, int32_t attribute)
{
    // Both branches give a text that the caller must release with freemem.
    char16_t* wide = _ui_trans_attr_string(lookup_key, text, attribute);
    return wide != nullptr ? wide : strtows_dup(text != nullptr ? text : "");
}

// In id display mode the text's lookup id is shown in the component's help text, provided its
// class has one. *label is set only by a label that is not declared narrow.
int store_text(db_handle key, const ui_parse_node* node, int32_t class_id, const ui_attr_setting& setting,
               int32_t attribute, const char** label)
{
    if (declared_narrow(setting))
        return put_value(key, attribute, DB_TYPE_ASCII, setting.string_value != nullptr ? setting.string_value : "", 0) ==
                       DB_HANDLE_ERROR
                   ? -1
                   : 0;
    // Accelerators are stored wide but neither translated nor shown as ids.
    const bool accelerator = attribute == RES_ATTR_ACCELERATOR || attribute == RES_ATTR_MAC_ACCELERATOR;
    char lookup[UI_TRANS_KEY_MAX + 1];
    // The last argument is -1 for a single text; store_text_array passes the element's index
    // there.
    _ui_trans_make_lookup_key(lookup, node->text, node->class_name, attribute,
                              static_cast<const ui_attr_setting*>(node->payload), node->count, -1);
    // The lookup key is made from the attribute the setting stands for, but the translation is
    // given setting.id, so a message-id form can still be told apart.
    char16_t* wide = accelerator ? strtows_dup(setting.string_value != nullptr ? setting.string_value : "")
                                 : stored_text(lookup, setting.string_value, setting.id);
    int result = 0;
    const bool ids = _ui_trans_id_display_mode() != 0;
    // In id display mode the help text attribute carries the ids, so the component's own help text
    // is not stored.
    if (!(ids && attribute == UI_ATTR_HELP_TEXT))
        result = put_value(key, attribute, DB_TYPE_WCHAR, wide, 0) == DB_HANDLE_ERROR ? -1 : 0;
    freemem(wide);
    if (ids && !accelerator && _ui_krn_class_id_has_attr(class_id, UI_ATTR_HELP_TEXT) == 1) {
        char display[UI_TRANS_DISPLAY_MAX + 1];
        _ui_trans_create_display_text(display, lookup, setting.string_value);
        char16_t* shown = strtows_dup(display);
        (void)put_value(key, UI_ATTR_HELP_TEXT, DB_TYPE_WCHAR, shown, 0);
        freemem(shown);
    }
    // Hands back the source text, not the translation. It still belongs to the parse node.
    if (attribute == UI_ATTR_LABEL)
        *label = setting.string_value;
    return result;
}

int store_text_array(db_handle key, const ui_parse_node* node, const ui_attr_setting& setting, int32_t attribute)
{
    const bool ids = _ui_trans_id_display_mode() != 0;
    if (declared_narrow(setting))
        return put_value(key, attribute, DB_TYPE_ASCII_ARRAY, setting.strings, setting.count) == DB_HANDLE_ERROR ? -1 : 0;
    // The item help array already exists in this mode, made by res_store_settings to receive the
    // ids. Storing the node's own texts would delete it along with what the labels had put in.
    if (ids && attribute == UI_ATTR_ITEM_HELP_TEXT)
        return 0;
    // The array starts empty and grows by one element at a time, because each element has its own
    // lookup key and translation.
    const db_handle array = put_value(key, attribute, DB_TYPE_WCHAR_ARRAY, nullptr, 0);
    if (array == DB_HANDLE_ERROR)
        return -1;
    // Stays DB_HANDLE_ERROR when the class has no item help. Otherwise each label appends one
    // display text, so the two arrays run in parallel.
    const db_handle help = ids && attribute == UI_ATTR_LABELS ? db_value_by_name(key, UI_ATTR_ITEM_HELP_TEXT)
                                                              : DB_HANDLE_ERROR;
    for (int32_t i = 0; i < setting.count; ++i) {
        // A missing element becomes "" and is not skipped, which keeps every later element at its
        // index.
        const char* text = setting.strings != nullptr && setting.strings[i] != nullptr ? setting.strings[i] : "";
        char lookup[UI_TRANS_KEY_MAX + 1];
        _ui_trans_make_lookup_key(lookup, node->text, node->class_name, attribute,
                                  static_cast<const ui_attr_setting*>(node->payload), node->count, i);
        if (help != DB_HANDLE_ERROR) {
            char display[UI_TRANS_DISPLAY_MAX + 1];
            _ui_trans_create_display_text(display, lookup, text);
            char16_t* shown = strtows_dup(display);
            (void)db_append_to_value_array(help, &shown, 1);
            freemem(shown);
        }
        char16_t* wide = stored_text(lookup, text, setting.id);
        // The result is kept until wide has been released, so a failure does not leak the text.
        const int appended = db_append_to_value_array(array, &wide, 1);
        freemem(wide);
        if (appended == -1)
            return -1;
    }
    return 0;
}

} // namespace

// Stops at the first setting that cannot be stored and returns -1, leaving the key partly filled.
// create_node_key then deletes that scratch key without creating a component from it.
int res_store_settings(db_handle key, ui_parse_node* node, int32_t class_id, ui_parser_context* context)
{
    // The array for the ids has to exist before the loop, since the labels can stand anywhere
    // among the settings. It is added without a delete first, so the key must not hold it yet.
    if (_ui_trans_id_display_mode() && _ui_krn_class_id_has_attr(class_id, UI_ATTR_ITEM_HELP_TEXT) == 1 &&
        db_add_value(key, UI_ATTR_ITEM_HELP_TEXT, DB_TYPE_WCHAR_ARRAY, nullptr, 0) == DB_HANDLE_ERROR)
        return -1;
    auto* settings = static_cast<ui_attr_setting*>(node->payload);
    const char* label = nullptr;
    for (int32_t i = 0; settings != nullptr && i < node->count; ++i) {
        ui_attr_setting& setting = settings[i];
        // The marker is skipped and does not end the loop; node->count sets the end.
        if (setting.id == UI_ATTR_LIST_END)
            continue;
        // Message-id settings stand for the attribute they name.
        const int32_t attribute = krn_text_attribute_of(setting.id);
        int result = 0;
        switch (setting.value_type) {
        case UI_PVAL_INT:
        case UI_PVAL_BOOL:
            // Booleans are read from int_value like integers. The registry may ask for a narrower
            // integer type than the 32-bit default.
            result = put_value(key, attribute,
                               value_type(attribute, DB_TYPE_INT32, {DB_TYPE_INT32, DB_TYPE_INT1, DB_TYPE_INT8, DB_TYPE_INT16}),
                               db_int_data(setting.int_value), 0) == DB_HANDLE_ERROR
                         ? -1
                         : 0;
            break;
        case UI_PVAL_DOUBLE:
            result = put_value(key, attribute, DB_TYPE_FLOAT, &setting.double_value, 0) == DB_HANDLE_ERROR ? -1 : 0;
            break;
        case UI_PVAL_TEXT:
            result = store_text(key, node, class_id, setting, attribute, &label);
            break;
        case UI_PVAL_INT_ARRAY:
            result = put_value(key, attribute, DB_TYPE_INT_ARRAY, setting.ints, setting.count) == DB_HANDLE_ERROR ? -1 : 0;
            break;
        case UI_PVAL_BOOL_ARRAY:
            // Boolean elements also sit in the ints field; only the database type differs from an
            // integer array.
            result = put_value(key, attribute, DB_TYPE_INT1_ARRAY, setting.ints, setting.count) == DB_HANDLE_ERROR ? -1 : 0;
            break;
        case UI_PVAL_DOUBLE_ARRAY:
            result = put_value(key, attribute, DB_TYPE_FLOAT_ARRAY, setting.doubles, setting.count) == DB_HANDLE_ERROR ? -1 : 0;
            break;
        case UI_PVAL_TEXT_ARRAY:
            result = store_text_array(key, node, setting, attribute);
            break;
        case UI_PVAL_GRID: {
            // The value is the pointer itself, so the address of a local copy is passed.
            void* grid = setting.grid;
            result = put_value(key, attribute, DB_TYPE_VOID, &grid, 0) == DB_HANDLE_ERROR ? -1 : 0;
            // The grid outlives the parse in the key.
            if (result == 0 && grid != nullptr) {
                // Taken out of the context and cleared in the setting only once it is stored.
                // Otherwise a later release of the context could free a grid the key still points
                // to.
                _ui_parser_release_grid(context, grid);
                setting.grid = nullptr;
            }
            break;
        }
        // Settings of other kinds are passed over without an error.
        default:
            break;
        }
        if (result == -1)
            return -1;
    }
    // Waits until the loop is done, so that the order of label and help text among the settings
    // does not matter.
    if (label != nullptr && _ui_get_keep_source_labels() && _ui_krn_class_id_has_attr(class_id, UI_ATTR_HELP_TEXT) == 1)
        (void)_ui_trans_tag_with_name(key, label);
    return 0;
}

// Only the first entry is used. Its name goes to the popup menu attribute if that is still free,
// otherwise to the child menu attribute, so a menu named in the button's settings is kept.
void res_store_cascade_menu(db_handle key, const ui_parse_node* entries)
{
    if (entries == nullptr || entries->text == nullptr)
        return;
    // A text value is read into the database's scratch buffer.
    const db_handle value = db_value_by_name(key, RES_ATTR_POPUP_MENU);
    const auto* popup =
        value != DB_HANDLE_ERROR ? static_cast<const char*>(db_inquire_value(value, nullptr, 0)) : nullptr;
    // An empty text counts as not set. This is decided before the write below, because popup
    // points into a scratch buffer.
    const bool set = popup != nullptr && popup[0] != 0;
    (void)put_value(key, set ? RES_ATTR_CHILD_MENU : RES_ATTR_POPUP_MENU, DB_TYPE_ASCII, entries->text, 0);
}

// A name that cannot be appended is reported and the rest are still tried, with -1 as the final
// result. Without the array itself there is nothing to append to, so that failure returns at once.
int res_menu_names(db_handle key, const ui_parse_node* children)
{
    db_handle names = DB_HANDLE_ERROR;
    int result = 0;
    for (const ui_parse_node* child = children; child != nullptr; child = child->next) {
        if (child->type != UI_TYPE_MENU)
            continue;
        // The array is made at the first menu, so a component without menus gets no such value.
        if (names == DB_HANDLE_ERROR) {
            names = put_value(key, RES_ATTR_MENU_NAMES, DB_TYPE_ASCII_ARRAY, nullptr, 0);
            if (names == DB_HANDLE_ERROR) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s - error adding UI_menu_names_Attr to attributes", "_ui_parser_menu_names");
                return -1;
            }
        }
        const char* name = child->text;
        if (db_append_to_value_array(names, &name, 1) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error adding name: %s, to UI_menu_names_Attr", "_ui_parser_menu_names",
                        name != nullptr ? name : "");
            result = -1;
        }
    }
    return result;
}

// The four arrays are made even when the key had none, because _ui_parser_build_names appends to
// them without a test. Values that the component's own settings put there are lost.
int clean_arrays(db_handle key)
{
    static const struct {
        int32_t attribute;
        uint32_t type;
    } arrays[] = {{RES_ATTR_NAMES, DB_TYPE_ASCII_ARRAY}, {UI_ATTR_LABELS, DB_TYPE_WCHAR_ARRAY},
                  {RES_ATTR_ITEM_IMAGE, DB_TYPE_ASCII_ARRAY}, {UI_ATTR_ITEM_HELP_TEXT, DB_TYPE_WCHAR_ARRAY}};
    int result = 0;
    for (const auto& array : arrays) {
        if (put_value(key, array.attribute, array.type, nullptr, 0) == DB_HANDLE_ERROR)
            result = -1;
    }
    for (int32_t colours : {RES_ATTR_ITEM_FOREGROUND_COLORS, RES_ATTR_ITEM_BACKGROUND_COLORS}) {
        // Colour arrays are emptied only where they exist; append_colour makes a missing one when
        // the first colour turns up.
        if (db_value_by_name(key, colours) != DB_HANDLE_ERROR &&
            put_value(key, colours, DB_TYPE_INT_ARRAY, nullptr, 0) == DB_HANDLE_ERROR)
            result = -1;
    }
    if (result == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - unable to clean out existing name, label and image arrays for tab",
                    "_ui_parser_build_names");
    return result;
}

namespace {

// Appends a colour, the array made on first need with -1 for the entries before.
int append_colour(db_handle key, int32_t attribute, int32_t entry, int32_t colour)
{
    db_handle value = db_value_by_name(key, attribute);
    // As long as no entry has a colour, no array is made at all.
    if (value == DB_HANDLE_ERROR && colour == -1)
        return 0;
    if (value == DB_HANDLE_ERROR) {
        value = db_add_value(key, static_cast<uint32_t>(attribute), DB_TYPE_INT_ARRAY, nullptr, 0);
        const int32_t none = -1;
        // Fills in the earlier entries so that positions agree. If entries 0 and 1 have no colour
        // and entry 2 has colour 5, the array becomes -1, -1, 5, and a later entry without a
        // colour adds another -1.
        for (int32_t i = 0; value != DB_HANDLE_ERROR && i < entry; ++i)
            (void)db_append_to_value_array(value, &none, 1);
    }
    return value == DB_HANDLE_ERROR ? -1 : db_append_to_value_array(value, &colour, 1);
}

// The node's setting of the attribute or of its message-id form.
const ui_attr_setting* setting_of(const ui_parse_node* node, int32_t id, int32_t message_id = 0)
{
    const auto* settings = static_cast<const ui_attr_setting*>(node->payload);
    for (int32_t i = 0; settings != nullptr && i < node->count; ++i) {
        // The first setting in either form wins. A message_id of 0 means that there is no second
        // form to look for.
        if (settings[i].id == id || (message_id != 0 && settings[i].id == message_id))
            return &settings[i];
    }
    return nullptr;
}

// Gives -1 both for a missing value and for one whose information cannot be read, which keeps
// these cases apart from an empty array with count 0.
int32_t count_of(db_handle key, int32_t attribute)
{
    int32_t kind = 0;
    int32_t size = 0;
    int32_t count = -1;
    const db_handle value = db_value_by_name(key, attribute);
    return value != DB_HANDLE_ERROR && db_value_info_tsc(value, &kind, &size, &count) != -1 ? count : -1;
}

} // namespace

// Turns the list of entries into arrays in which element i of each belongs to entry i. Missing
// names, images and texts are filled with "" to keep that order. With background set, background
// colours are gathered too, as for a menu bar.
int _ui_parser_build_names(db_handle key, const ui_parse_node* entries, int background)
{
    static const char* const caller = "_ui_parser_build_names";
    if (clean_arrays(key) == -1)
        return -1;
    // These handles must be fetched after clean_arrays, which deletes the old values and adds new
    // ones.
    const db_handle names = db_value_by_name(key, RES_ATTR_NAMES);
    const db_handle labels = db_value_by_name(key, UI_ATTR_LABELS);
    const db_handle images = db_value_by_name(key, RES_ATTR_ITEM_IMAGE);
    const db_handle helps = db_value_by_name(key, UI_ATTR_ITEM_HELP_TEXT);
    int32_t entry = 0;
    for (const ui_parse_node* node = entries; node != nullptr; node = node->next, ++entry) {
        const char* name = node->text != nullptr ? node->text : "";
        (void)db_append_to_value_array(names, &name, 1);
        const ui_attr_setting* image = setting_of(node, RES_ATTR_BITMAP);
        const char* bitmap = image != nullptr && image->string_value != nullptr ? image->string_value : "";
        (void)db_append_to_value_array(images, &bitmap, 1);
        const struct {
            int32_t attribute;
            int32_t message_id;
            db_handle array;
        } texts[] = {{UI_ATTR_LABEL, UI_ATTR_LABEL_MSG_ID, labels}, {UI_ATTR_HELP_TEXT, UI_ATTR_HELP_TEXT_MSG_ID, helps}};
        for (const auto& text : texts) {
            const ui_attr_setting* setting = setting_of(node, text.attribute, text.message_id);
            char16_t* wide = nullptr;
            if (setting != nullptr && setting->string_value != nullptr) {
                char lookup[UI_TRANS_KEY_MAX + 1];
                // Here the lookup key is made without the entry's settings (null and 0), from its
                // name, its class and the plain attribute, even when the text came from the
                // message-id form.
                _ui_trans_make_lookup_key(lookup, name, node->class_name, text.attribute, nullptr, 0, -1);
                wide = stored_text(lookup, setting->string_value, setting->id);
            } else {
                // Holds the entry's place; an absent text is not looked up for translation.
                wide = strtows_dup("");
            }
            (void)db_append_to_value_array(text.array, &wide, 1);
            freemem(wide);
        }
        const ui_attr_setting* foreground = setting_of(node, RES_ATTR_FOREGROUND_COLOR);
        // The value -1 stands for no colour, so an entry without the setting still lines up with
        // its name.
        if (append_colour(key, RES_ATTR_ITEM_FOREGROUND_COLORS, entry, foreground != nullptr ? foreground->int_value : -1) == -1)
            return -1;
        const ui_attr_setting* back = background ? setting_of(node, RES_ATTR_BACKGROUND_COLOR) : nullptr;
        if (background &&
            append_colour(key, RES_ATTR_ITEM_BACKGROUND_COLORS, entry, back != nullptr ? back->int_value : -1) == -1)
            return -1;
    }
    // The results of the appends to these four arrays are not looked at in the loop, so a lost
    // element shows up only in these counts.
    const int32_t counts[] = {count_of(key, RES_ATTR_NAMES), count_of(key, UI_ATTR_LABELS),
                              count_of(key, RES_ATTR_ITEM_IMAGE), count_of(key, UI_ATTR_ITEM_HELP_TEXT)};
    for (int32_t count : counts) {
        if (count == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire array info from tab group", caller);
            return -1;
        }
    }
    // With 3 entries and one lost label the counts are 3, 2, 3, 3, which is reported and refused.
    // The colour arrays are left out, because they may rightly be absent.
    if (counts[0] != entry || counts[1] != entry || counts[2] != entry || counts[3] != entry) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - name,label,tab mismatch, %d names, %d labels, %d images, %d help-texts, %d tabs",
                    caller, counts[0], counts[1], counts[2], counts[3], entry);
        return -1;
    }
    return 0;
}
