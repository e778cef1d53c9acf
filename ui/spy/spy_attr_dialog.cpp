// The Modify Attribute dialog: one attribute of the shown component, its
// value edited as text, a number or a wide text and written through the
// component class's own modify step; arrays are shown, not written, and so
// are pointers, which a text cannot give back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_views.h"

namespace {

// Lets the user edit one attribute of the component on show. The callback at the end reads the
// selected row, creates the dialog, binds its buttons, fills the array or the scalar page, and
// destroys the device once activation returns. OK and Apply share one step that reads the input
// back, writes it, renews the snapshot and redraws the component. The state object travels as
// callback data and carries the component and the attribute number from the callback to that step.
constexpr int32_t kLastEditable = 776;
constexpr int32_t INPUT_STRING = 0;
constexpr int32_t INPUT_WSTRING = 1;
constexpr int32_t INPUT_INTEGER = 2;
constexpr int32_t INPUT_DOUBLE = 3;

// The dialog's layout in the toolkit's text form.
const char kAttrDialog[] = R"def((Dialog uispy_attr_mod_dlg
  (Components (Tab value_tab scalar_page array_page) (SubLayout button_layout))
  (Resources (.Label "Modify Attribute") (.AcceleratorCode 65536) (.DefaultButton "cancel_button") (.DialogStyle 3)
    (value_tab.AttachLeft True) (value_tab.AttachRight True) (value_tab.Collapsable True)
    (.Layout (Grid (Rows 1 0) (Cols 1) value_tab button_layout))))
(Layout button_layout (Components (PushButton ok_button) (PushButton apply_button) (PushButton cancel_button))
  (Resources (.AttachLeft True) (.AttachRight True)
    (ok_button.Label "OK") (ok_button.TopOffset 2) (apply_button.Label "&Apply") (apply_button.TopOffset 2)
    (cancel_button.Label "Cancel") (cancel_button.TopOffset 2)
    (.Layout (Grid (Rows 0) (Cols 1 0 0 0) (Grid (Rows 0) (Cols 0)) ok_button apply_button cancel_button))))
(Layout scalar_page (Components (Label scalar_label) (InputPanel scalar_input))
  (Resources (scalar_label.Label "Value:") (scalar_label.AttachRight True) (scalar_input.AttachLeft True)
    (scalar_input.AttachRight True) (scalar_input.MaxLen 65535)
    (.Layout (Grid (Rows 0) (Cols 0 1) scalar_label scalar_input))))
(Layout array_page
  (Components (List array_list) (InputPanel array_input) (PushButton array_add) (PushButton array_sub))
  (Resources (array_list.AttachLeft True) (array_list.AttachRight True) (array_list.VisibleRows 8)
    (array_list.SelectionPolicy 2) (array_input.AttachLeft True) (array_input.AttachRight True)
    (array_add.Label "+") (array_add.AttachRight True) (array_add.Sensitive False)
    (array_sub.Label "-") (array_sub.AttachRight True) (array_sub.Sensitive False)
    (.Layout (Grid (Rows 1 0 0) (Cols 1) array_list array_input
      (Grid (Rows 0) (Cols 1 0 0) (Grid (Rows 0) (Cols 0)) array_add array_sub)))))
)def";

// Callback data is the state's address held as an integer, so the state must outlive the dialog
// that was given it.
ui_spy_state* editing_state(intptr_t data)
{
    return reinterpret_cast<ui_spy_state*>(data);
}

// A failed type lookup gives 0, which callers take as no kind: the dialog is not opened and
// nothing is written.
int32_t kind_of(int32_t attribute)
{
    int32_t kind = 0;
    return _ui_krn_attr_type(attribute, &kind) == 0 ? kind : 0;
}

// The kinds that share the integer input and are written back through db_int_data, whatever their
// width.
bool is_integer(int32_t kind)
{
    return kind == DB_KIND_INT32 || kind == DB_KIND_INT1 || kind == DB_KIND_INT8 || kind == DB_KIND_INT16;
}

// Fills two parallel lists, the indexes as names and the values as labels. Each pass must add
// exactly one entry to both, or the rows would no longer match their indexes.
void fill_array(db_handle component, int32_t attribute)
{
    const void* elements = nullptr;
    int32_t kind = 0;
    int32_t count = 0;
    // A failed read counts as an empty array, so both lists are still set and the page shows no
    // rows.
    if (db_read_array(component, attribute, &elements, &kind, &count) == 0)
        count = 0;
    std::vector<std::string> names;
    std::vector<std::string> labels;
    for (int32_t i = 0; i < count; ++i) {
        names.push_back(_ui_spy_format("%d", i));
        // The array bit is masked off to leave the element kind. Elements of a kind not named
        // below are read as 32-bit integers.
        switch (kind & ~DB_KIND_ARRAY) {
        case DB_KIND_FLOAT:
            labels.push_back(_ui_spy_format("%g", static_cast<const double*>(elements)[i]));
            break;
        case DB_KIND_ASCII: {
            const char* text = static_cast<const char* const*>(elements)[i];
            // A null element gets an empty label instead of being skipped, which keeps labels and
            // indexes in step.
            labels.emplace_back(text != nullptr ? text : "");
            break;
        }
        case DB_KIND_WCHAR:
            labels.push_back(_ui_spy_narrow(static_cast<const char16_t* const*>(elements)[i]));
            break;
        case DB_KIND_VOID:
            labels.push_back(_ui_spy_format("%p", static_cast<const void* const*>(elements)[i]));
            break;
        default:
            labels.push_back(_ui_spy_format("%d", static_cast<const int32_t*>(elements)[i]));
            break;
        }
    }
    _ui_spy_set_texts(SPY_ATTR_DIALOG, "array_list", "Names", names);
    _ui_spy_set_wide_texts(SPY_ATTR_DIALOG, "array_list", "Labels", labels);
}

// Picks the input type from the kind and sets it in the same call as the value. When no value is
// held, the input starts at 0, 0.0 or an empty text, and a pointer is shown as null.
void fill_scalar(db_handle component, int32_t attribute, int32_t kind)
{
    db_scalar value{};
    const bool held = db_read_value(component, attribute, &value) == 1;
    if (is_integer(kind)) {
        (void)ui_modify(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("InputType"), INPUT_INTEGER,
                        _ui_spy_attr_id("Integer"), held ? value.integer : 0);
    } else if (kind == DB_KIND_FLOAT) {
        // The double is kept in a local because the toolkit is given its address, not the number.
        const double real = held ? value.real : 0.0;
        (void)ui_modify(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("InputType"), INPUT_DOUBLE,
                        _ui_spy_attr_id("Double"), &real);
    } else if (kind == DB_KIND_WCHAR) {
        // A held value may still have a null address, so both the flag and the pointer are tested
        // before the text is used.
        const auto* text = held ? static_cast<const char16_t*>(value.address) : nullptr;
        (void)ui_modify(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("InputType"), INPUT_WSTRING,
                        _ui_spy_attr_id("WideString"), text != nullptr ? text : u"");
    } else if (kind == DB_KIND_ASCII) {
        const auto* text = held ? static_cast<const char*>(value.address) : nullptr;
        (void)ui_modify(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("InputType"), INPUT_STRING,
                        _ui_spy_attr_id("String"), text != nullptr ? text : "");
    } else {
        // A pointer is shown, never written: no text names a valid address.
        const std::string text = _ui_spy_format("%p", held ? value.address : nullptr);
        (void)ui_modify(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("InputType"), INPUT_STRING,
                        _ui_spy_attr_id("String"), text.c_str(), _ui_spy_attr_id("Editable"), 0);
    }
}

// Writes the scalar the input holds; arrays and pointers are not written.
void write_value(db_handle component, int32_t attribute)
{
    // An array's kind keeps its array bit and so matches none of the branches below; OK on the
    // array page writes nothing. A pointer kind has no branch either.
    const int32_t kind = kind_of(attribute);
    if (is_integer(kind)) {
        int32_t integer = 0;
        // When the input cannot be read, the attribute keeps its value; otherwise the initial 0
        // would be written over it.
        if (ui_inquire(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("Integer"), &integer) == 0)
            (void)_ui_krn_class_modify(component, attribute, db_int_data(integer), 0);
    } else if (kind == DB_KIND_FLOAT) {
        double real = 0.0;
        if (ui_inquire(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("Double"), &real) == 0)
            (void)_ui_krn_class_modify(component, attribute, &real, 0);
    } else if (kind == DB_KIND_WCHAR) {
        char16_t* text = nullptr;
        // The inquiry hands over a text that is released with ui_free under the same attribute,
        // and only after the modify step has used it. A null text is written as an empty one.
        if (ui_inquire(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("WideString"), &text) == 0) {
            (void)_ui_krn_class_modify(component, attribute, text != nullptr ? text : u"", 0);
            (void)ui_free(_ui_spy_attr_id("WideString"), text);
        }
    } else if (kind == DB_KIND_ASCII) {
        char* text = nullptr;
        if (ui_inquire(SPY_ATTR_DIALOG, "scalar_input", _ui_spy_attr_id("String"), &text) == 0) {
            (void)_ui_krn_class_modify(component, attribute, text != nullptr ? text : "", 0);
            (void)ui_free(_ui_spy_attr_id("String"), text);
        }
    }
}

// The common path of OK and Apply: write, renew the snapshot, redraw, and for OK leave the dialog.
// The dialog is left last, and a write that fails does not keep it open.
int apply(intptr_t data, bool close)
{
    ui_spy_state* state = editing_state(data);
    // The handle is tested again because the component can have gone while the dialog was up; the
    // refresh below runs either way.
    if (db_is_key_handle(state->current) != 0)
        write_value(state->current, state->attribute);
    // The views read the new value from a fresh snapshot.
    _ui_spy_cache_set(DB_HANDLE_ERROR);
    // The cache returns at once when asked for the component it already holds. Without the
    // clearing call before it, this one would keep the old copy and the views would show the old
    // value.
    _ui_spy_cache_set(state->current);
    _ui_spy_show_component(state->device.c_str(), state->current, state->item);
    if (close)
        (void)ui_exit_device(SPY_ATTR_DIALOG, 0);
    return 0;
}

int on_ok(intptr_t data, intptr_t)
{
    return apply(data, true);
}

int on_apply(intptr_t data, intptr_t)
{
    return apply(data, false);
}

// Serves both Cancel and the window's close. It writes nothing, but values written earlier with
// Apply stay.
int on_leave(intptr_t, intptr_t)
{
    (void)ui_exit_device(SPY_ATTR_DIALOG, 0);
    return 0;
}

// The attribute id of the first selected row, or 0.
int32_t selected_attribute(const char* device)
{
    // Row names in the attribute list are the attribute numbers in decimal, so the selected name
    // is parsed instead of looked up.
    const db_handle list = _ui_mgr_find_component(device, "attributes");
    char** selected = nullptr;
    const int count = _ui_attr_inquire(list, _ui_spy_attr_id("_SelectedNames"), &selected);
    int32_t attribute = 0;
    if (count > 0 && selected[0] != nullptr) {
        char* end = nullptr;
        const long parsed = std::strtol(selected[0], &end, 10);
        // The whole name must be a number from 1 to 776: "12" gives 12, while "12x", an empty
        // name, "0" and "777" leave 0. A number too large for long is clamped by strtol and fails
        // the upper limit as well.
        if (end != selected[0] && *end == '\0' && parsed > 0 && parsed <= kLastEditable)
            attribute = static_cast<int32_t>(parsed);
    }
    (void)_ui_attr_free(_ui_spy_attr_id("_SelectedNames"), &selected, count);
    return attribute;
}

} // namespace

// Opens the dialog for the selected attribute. It returns -1 when no usable row is selected, the
// kind is unknown, the current handle is no key or the device cannot be created, and 0 after the
// dialog has run.
int _ui_spy_attr_modify_cb(intptr_t data, intptr_t)
{
    ui_spy_state* state = editing_state(data);
    const int32_t attribute = selected_attribute(state->device.c_str());
    const int32_t kind = attribute != 0 ? kind_of(attribute) : 0;
    if (kind == 0 || db_is_key_handle(state->current) == 0)
        return -1;
    // Stored before the device is activated, because the OK and Apply callbacks receive only the
    // state and read the attribute number from it.
    state->attribute = attribute;
    if (ui_create_device_from_string(SPY_ATTR_DIALOG, SPY_ATTR_DIALOG, kAttrDialog) != 0)
        return -1;
    (void)ui_set_action(SPY_ATTR_DIALOG, "ok_button", UI_ACTION_ACTIVATE, on_ok, data, 0);
    (void)ui_set_action(SPY_ATTR_DIALOG, "apply_button", UI_ACTION_ACTIVATE, on_apply, data, 0);
    (void)ui_set_action(SPY_ATTR_DIALOG, "cancel_button", UI_ACTION_ACTIVATE, on_leave, data, 0);
    (void)ui_set_action(SPY_ATTR_DIALOG, SPY_ATTR_DIALOG, UI_ACTION_CLOSE, on_leave, data, 0);
    // The array bit alone chooses the page. The pages are filled after the device exists and
    // before it is activated, since filling addresses its components by name.
    if ((kind & DB_KIND_ARRAY) != 0) {
        (void)ui_modify(SPY_ATTR_DIALOG, "value_tab", _ui_spy_attr_id("_SelectedName"), "array_page");
        fill_array(state->current, attribute);
    } else {
        fill_scalar(state->current, attribute, kind);
    }
    (void)ui_activate_device(SPY_ATTR_DIALOG);
    (void)ui_destroy_device(SPY_ATTR_DIALOG);
    return 0;
}
