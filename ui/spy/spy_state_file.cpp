// The attributes the collector records, one component's block of a state
// file and the scan of a state file's text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/database/db_handle.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_image_info.h"
#include "ui/images/img_store.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_state_file.h"
#include "ui/spy/spy_views.h"
#include "zarevud/baselib/btk_conv_steps.h"

namespace {

// State files name the attributes below the class-private ids.
constexpr int32_t LAST_STATE_ATTRIBUTE = 599;

// Selection and caret state a user changes by using a component: recording
// it would only record the last click.
constexpr const char* kStateTransientNames[] = {"_SelectedItems", "_SelAnchorRow",    "_SelAnchorColumn",
                                           "_SelectableItems", "_SelectedName",  "_SelectedItem",
                                           "CmdUpdateMode",  "_CaretRow",        "_CaretColumn"};

// The match is on the whole name, case included, and the table keeps the leading underscore.
// Callers must therefore pass the kernel's name: "_CaretRow" matches, while the display form
// "CaretRow" does not.
bool state_is_transient(const char* name)
{
    return std::any_of(std::begin(kStateTransientNames), std::end(kStateTransientNames),
                       [name](const char* transient) { return std::strcmp(name, transient) == 0; });
}

// The attribute's storage kind from the kernel's registry, 0 when unknown.
int32_t state_registered_kind(int32_t attribute)
{
    int32_t kind = 0;
    // The out value counts only when the query returns 0. The array flag stays in the result, so a
    // caller that compares it with a plain kind has to mask DB_KIND_ARRAY off first.
    return _ui_krn_attr_type(attribute, &kind) == 0 ? kind : 0;
}

// Works unit by unit, and ASCII is copied without a call to the converter. A surrogate pair such
// as D83D DE00 gives four bytes and uses up two units; other characters use up one.
void state_append_utf8(std::string* out, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            out->push_back(static_cast<char>(unit));
            continue;
        }
        // At the end of the text the following unit is taken as 0, so a high surrogate in last
        // place counts as a lone one and becomes "?".
        const char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
        char bytes[4];
        const int32_t written = btk_utf16_to_utf8(bytes, sizeof bytes, unit, next);
        if (written <= 0) {
            out->push_back('?'); // a lone surrogate has no UTF-8 form
            continue;
        }
        out->append(bytes, static_cast<size_t>(written));
        if (written == 4)
            ++i; // the pair's second unit went with the first
    }
}

// Attributes that name images: a state file says which of them the
// program could not find.
constexpr const char* kStateImageNames[] = {"Bitmap",        "Images",          "Selected_image",    "Unselected_image",
                                            "Dont_care_image", "ItemImage",     "GroupImages",       "Cursor",
                                            "SymbolImages",  "DragCursor",      "IllegalDragCursor", "GifImage",
                                            "TitleBarImage"};

bool state_names_images(db_handle component, int32_t attribute)
{
    // The name is fetched through the component, and an attribute without a name counts as no
    // image.
    const char* name = _ui_krn_attr_name(component, attribute);
    return name != nullptr && std::any_of(std::begin(kStateImageNames), std::end(kStateImageNames),
                                          [name](const char* image) { return std::strcmp(name, image) == 0; });
}

// The image's name, marked when neither the image database nor the
// component's image search path holds it.
std::string state_image_text(db_handle component, const std::string& name)
{
    // An attribute without an image is not a missing image, so the empty name goes back unmarked.
    if (name.empty())
        return name;
    // Loading is tried only for a name the database does not hold yet. Its result can be ignored
    // because the GetImageInfo call below decides: an unknown "a.gif" is returned as "a.gif (NOT
    // FOUND)".
    if (imgstore::_ui_image_find(name.c_str()) == DB_HANDLE_ERROR)
        (void)imgstore::_ui_image_load(name.c_str(), _ui_krn_get_res_search_id(component));
    ui_image_info info{};
    if (imgstore::GetImageInfo(name.c_str(), &info, nullptr) != 0)
        return name + " (NOT FOUND)";
    return name;
}

// Each written element brings its own leading blank, so the values 1, 2 and 3 follow the attribute
// name as " 1 2 3" and the caller needs no separator.
void state_append_element(std::string* out, int32_t kind, const ui_spy_element& element)
{
    char number[64];
    switch (kind) {
    case DB_KIND_INT32:
    case DB_KIND_INT1:
    case DB_KIND_INT8:
    case DB_KIND_INT16:
        std::snprintf(number, sizeof number, " %d", static_cast<int>(element.integer));
        out->append(number);
        break;
    case DB_KIND_FLOAT:
        // "%g" keeps six significant digits: 1234.5678 is written as 1234.57.
        std::snprintf(number, sizeof number, " %g", element.real);
        out->append(number);
        break;
    case DB_KIND_ASCII:
        out->append(" \"");
        // Escaping keeps a quote within the text from ending the quoted part. The scan relies on
        // this to ignore parentheses inside texts.
        out->append(_ui_spy_escape(element.narrow));
        out->push_back('"');
        break;
    case DB_KIND_WCHAR:
        out->append(" \"");
        // The wide text is escaped first and converted afterwards, so the added backslashes pass
        // through as plain ASCII.
        state_append_utf8(out, _ui_spy_escape_wide(element.wide));
        out->push_back('"');
        break;
    default:
        break; // addresses mean nothing in another process
    }
}

} // namespace

std::string _ui_spy_attr_display_name(db_handle component, int32_t attribute)
{
    // Tested before the kernel is asked, so attribute 42 gets this fixed name whatever the kernel
    // calls it. _ui_spy_state_attr_id makes the same exception in the other direction.
    if (attribute == SPY_ATTR_MODAL_OVERRIDE)
        return SPY_MODAL_OVERRIDE_NAME;
    const char* name = _ui_krn_attr_name(component, attribute);
    if (name == nullptr || *name == '\0')
        return "";
    if (*name != '_')
        return name;
    // Only names with a leading underscore reach this test. One that passes loses the underscore
    // in the return below, so "_Foo" is shown as "Foo".
    if (_ui_krn_appl_attr_is_valid(component, attribute) == 0)
        return "";
    return name + 1;
}

int _ui_spy_collect_attrs(db_handle component, std::vector<ui_spy_attr_entry>* entries)
{
    // Entries from an earlier call are dropped, which makes the returned size the count for this
    // component alone.
    entries->clear();
    // A live component may show values its commands have since changed;
    // the snapshot's copy is read as it was taken.
    if (_ui_spy_cache_names(component, nullptr, nullptr) != 0)
        _ui_spy_update_component(component);
    const int32_t held = _ui_krn_num_attrs(component);
    for (int32_t i = 0; i < held; ++i) {
        int32_t attribute = 0;
        if (_ui_krn_comp_attr_by_index(component, i, &attribute) == DB_HANDLE_ERROR)
            continue;
        const std::string name = _ui_spy_attr_display_name(component, attribute);
        const int32_t kind = state_registered_kind(attribute);
        // The array flag is masked off so that arrays of addresses are left out like single ones.
        // An empty display name also drops private attributes that are not application attributes.
        if (name.empty() || kind == 0 || (kind & ~DB_KIND_ARRAY) == DB_KIND_VOID)
            continue;
        ui_spy_value value;
        // The kind that came with the value is tested too, since the test above saw only the
        // registered one.
        if (_ui_spy_read_value(component, attribute, &value) != 0 || value.kind == DB_KIND_VOID)
            continue;
        // The test returns 0 for a value that differs from the class's, hence the inversion.
        const int modified = _ui_spy_attr_is_default(component, attribute, value) == 0 ? 1 : 0;
        const char* kernel_name = _ui_krn_attr_name(component, attribute);
        // Transient state is dropped only when it differs from the class; at its class value it
        // stays in the list as unmodified. The test needs the kernel's name, as the display name
        // has lost its underscore.
        if (modified != 0 && kernel_name != nullptr && state_is_transient(kernel_name))
            continue;
        ui_spy_attr_entry entry{attribute, name, modified};
        // Inserting at the upper bound keeps the list sorted after each step and puts equal names
        // in the order they were met. The order is by bytes, so "Zoom" comes before "alpha".
        const auto at = std::upper_bound(entries->begin(), entries->end(), entry,
                                         [](const ui_spy_attr_entry& a, const ui_spy_attr_entry& b) {
                                             return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
                                         });
        entries->insert(at, std::move(entry));
    }
    return static_cast<int>(entries->size());
}

int _ui_spy_component_names(db_handle handle, std::string* device, std::string* component)
{
    if (_ui_spy_cache_names(handle, device, component) == 0)
        return 0;
    // A handle that is neither in the snapshot nor a key is turned away before the kernel queries
    // below see it.
    if (db_is_key_handle(handle) == 0)
        return -1;
    const char* own = _ui_krn_get_name(handle);
    const db_handle top = _ui_krn_get_device(handle);
    const char* device_name = top != DB_HANDLE_ERROR ? _ui_krn_get_name(top) : nullptr;
    // Both names must exist before either output is written. This path writes through both
    // pointers, so neither may be null here.
    if (own == nullptr || device_name == nullptr)
        return -1;
    *device = device_name;
    *component = own;
    return 0;
}

// A finished block looks like "(Class dlg/ok", then lines such as "    (ok.Label "Close")", then
// ")" and a blank line. Text is appended only once the names are known, so a failing call leaves
// it unchanged.
int _ui_spy_state_write_component(std::string* text, db_handle component, const int32_t* attributes, int32_t count)
{
    std::string device;
    std::string name;
    if (_ui_spy_component_names(component, &device, &name) != 0)
        return -1;
    // When the snapshot holds a copy under these names, values are read from it, even if the
    // caller passed the live component.
    const db_handle copy = _ui_spy_cache_find(device.c_str(), name.c_str());
    if (_ui_spy_cache_names(component, nullptr, nullptr) != 0)
        _ui_spy_update_component(component);
    const db_handle source = copy != DB_HANDLE_ERROR ? copy : component;
    const char* class_name = _ui_krn_get_type_name(component);
    text->append("(");
    text->append(class_name != nullptr ? class_name : "");
    text->append(" " + device + "/" + name + "\n");
    for (int32_t i = 0; i < count; ++i) {
        const int32_t attribute = attributes[i];
        const std::string shown = _ui_spy_attr_display_name(source, attribute);
        ui_spy_value value;
        if (shown.empty() || state_registered_kind(attribute) == 0 || _ui_spy_read_value(source, attribute, &value) != 0)
            continue;
        text->append("    (" + name + "." + shown);
        // Only narrow texts can be image names, so an image attribute of another kind is written
        // as it stands.
        const bool images = value.kind == DB_KIND_ASCII && state_names_images(source, attribute);
        for (ui_spy_element& element : value.elements) {
            // The marked name replaces the text in the local value only. The search path comes
            // from the component and not from the copy the values are read from.
            if (images)
                element.narrow = state_image_text(component, element.narrow);
            state_append_element(text, value.kind, element);
        }
        // An empty array writes no elements, which leaves "(ok.Names)"; the scan ends a word at
        // the parenthesis for this case.
        text->append(")\n");
    }
    text->append(")\n\n");
    return 0;
}

int32_t _ui_spy_state_attr_id(db_handle component, const std::string& name)
{
    // Has to come before the loop, which knows only the kernel's names.
    if (name == SPY_MODAL_OVERRIDE_NAME)
        return SPY_ATTR_MODAL_OVERRIDE;
    for (int32_t attribute = 0; attribute < LAST_STATE_ATTRIBUTE; ++attribute) {
        const char* known = _ui_krn_attr_name(component, attribute);
        if (known == nullptr)
            continue;
        // With the underscore skipped, "_Foo" and "Foo" both answer to "Foo", and the lowest id
        // wins. Names left empty are passed over, so an empty name yields -1.
        if (*known == '_')
            ++known;
        if (*known != '\0' && name == known)
            return attribute;
    }
    return -1;
}
