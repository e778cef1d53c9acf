// This module implements the Label's class record and life: its
// registration, the checks of its named entries at creation, the images it
// loads, attribute changes with their hooks (the entry shown follows the
// selection, an animated image is followed while the Label shows), and
// unrealizing and destruction. Also the attribute and image steps the
// label-like kinds share.
#include <cstring>
#include <initializer_list>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/buttons/internal/checkbtn_internal.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/buttons/internal/label_internal.h"
#include "ui/components/buttons/label.h"
#include "ui/components/containers/layout.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/images/img_anim.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_geometry.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace btn;

namespace btn {

// Guards one attribute of a component: while flag 177 is set, asking for the guarded attribute is
// reported and refused with -1 before value and count are touched. Any other request goes to
// _ui_genclass_inquire, and a failure there is reported too. The caller text only prefixes the
// messages.
int inquire_unless_mixed(db_handle component, int32_t guarded, const char* caller, int32_t attribute, void* value,
                         int32_t* count)
{
    constexpr int32_t mixed_value = 177; // _MixedValue
    if (attribute == guarded && flag(component, mixed_value)) {
        uimsg_error(UIMSG_UI_INTERNAL,
                    "%s - Cannot inquire attribute %s, of component: %s when it is in mixed-value state", caller,
                    _ui_krn_attr_name(component, attribute), path(component));
        return -1;
    }
    if (_ui_genclass_inquire(component, attribute, value, count) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", caller,
                    _ui_krn_attr_name(component, attribute), path(component));
        return -1;
    }
    return 0;
}

// Both reads pass 1 as the fallback, so a component that lacks one of the attributes is not held
// back by it. The Bitmap hooks use this as half of their test for following an animation;
// is_realized is the other half.
bool shown_and_sensitive(db_handle component)
{
    return int_or(component, ATTR_VISIBLE, 1) != 0 && int_or(component, ATTR_SENSITIVE, 1) != 0;
}

// Calls step with each non-empty image name the attribute holds: every
// entry of a text array, else its one text.
template <typename Step>
void for_each_image_name(db_handle component, int32_t attribute, const Step& step)
{
    const void* raw = nullptr;
    int32_t kind = 0;
    int32_t entries = 0;
    // Only the result is used, to tell an array attribute from a single text. The array branch
    // returns even when it finds no entries, so the single-text read below is not tried on an
    // array attribute.
    if (db_read_array(component, attribute, &raw, &kind, &entries) != 0) {
        const void* elements = nullptr;
        const int32_t count = array_of(component, attribute, &elements);
        for (int32_t j = 0; j < count; ++j) {
            const char* name = static_cast<const char* const*>(elements)[j];
            // Null and empty entries are legal gaps: in an array that runs parallel to Names they
            // keep the later entries at their index.
            if (name != nullptr && name[0] != 0)
                step(name);
        }
        return;
    }
    if (const char* name = text_or_null(component, attribute); name != nullptr && name[0] != 0)
        step(name);
}

// Failures are gathered with a bitwise or: 0 | -1 and -1 | 0 both give -1, so one bad image makes
// the result -1 while the remaining cursors and images are still loaded.
int load_images(db_handle component, const int32_t* cursors, int32_t cursor_count, const int32_t* images,
                int32_t image_count)
{
    int result = 0;
    const int32_t place = _ui_krn_get_res_search_id(component);
    for (int32_t i = 0; i < cursor_count; ++i) {
        if (const char* name = text_or_null(component, cursors[i]); name != nullptr && name[0] != 0)
            result |= _ui_image_load_cursor(name, place) != 0 ? -1 : 0;
    }
    for (int32_t i = 0; i < image_count; ++i) {
        for_each_image_name(component, images[i], [&](const char* name) {
            result |= _ui_image_load(name, place) != 0 ? -1 : 0;
        });
    }
    // The symbol images are loaded for every caller, without being named in the lists passed in.
    // Their result is dropped, so a symbol that cannot be loaded does not change what the caller
    // gets back.
    const void* symbols = nullptr;
    const int32_t symbol_count = array_of(component, ATTR_SYMBOL_IMAGES, &symbols);
    for (int32_t i = 0; i < symbol_count; ++i) {
        const char* name = static_cast<const char* const*>(symbols)[i];
        if (name != nullptr && name[0] != 0)
            (void)_ui_symbol_image_load(name, place);
    }
    return result;
}

// Releases images by the names the attributes hold at the time of the call. It must therefore run
// while the component still has its attributes, and a name replaced earlier is not reached from
// here. Results are dropped, so one failure does not stop the rest.
void btn_destroy_images(db_handle component, const int32_t* attributes, int32_t count)
{
    const void* symbols = nullptr;
    const int32_t symbol_count = array_of(component, ATTR_SYMBOL_IMAGES, &symbols);
    for (int32_t i = 0; i < symbol_count; ++i) {
        const char* name = static_cast<const char* const*>(symbols)[i];
        if (name != nullptr && name[0] != 0)
            (void)_ui_image_destroy_sysdep_by_name(name);
    }
    for (int32_t i = 0; i < count; ++i)
        for_each_image_name(component, attributes[i],
                            [](const char* name) { (void)_ui_image_destroy_sysdep_by_name(name); });
}

void follow_bitmap(db_handle component, ImgAnimFn* frame, bool on)
{
    follow_image(component, ATTR_BITMAP, frame, on);
}

// The image name is read from the attribute at the time of the call, and adding and removing pass
// the same name, frame function and component. Stopping must therefore come before the attribute
// gets a new name; afterwards the removal would be asked for the new image and the old one would
// stay followed. An empty name does nothing.
void follow_image(db_handle component, int32_t attribute, ImgAnimFn* frame, bool on)
{
    const char* name = text_or_null(component, attribute);
    if (name == nullptr || name[0] == 0)
        return;
    if (on)
        (void)_ui_image_add_animation_callback_by_name(name, frame, static_cast<intptr_t>(component), 0);
    else
        (void)_ui_image_remove_animation_callback_by_name(name, frame, static_cast<intptr_t>(component), 0);
}

} // namespace btn

namespace {

// Values are kept as intptr_t, so the texts and FONT_SIZE_DEFAULT are stored as addresses and must
// live as long as this table. The UI_ATTR_END pair closes the list and has to stay last.
const auto s_label_class_defaults = comp::after_placement_defaults({
    {ATTR_WIDTH, -1}, {ATTR_HEIGHT, -1},
    {ATTR_WIDTH_GROUP, 0}, {ATTR_HEIGHT_GROUP, 0}, {ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")},
    {ATTR_VISIBLE, 1}, {ATTR_MOUSE_INPUT, 1}, {ATTR_SENSITIVE, 1}, {ATTR_CURSOR, text_default("")}, {ATTR_STYLE, text_default("")},
    {ATTR_FONT_NAME, text_default("")}, {ATTR_BITMAP, text_default("")}, {ATTR_FOCUS, text_default("")}, {ATTR_STYLE_AWARE, 0},
    {ATTR_STYLE_ID, 0}, {ATTR_FONT_CLASS, 0}, {ATTR_FONT, static_cast<int32_t>(DB_HANDLE_ERROR)},
    {ATTR_FONT_STYLE, 0}, {ATTR_FONT_SIZE, reinterpret_cast<intptr_t>(&comp::FONT_SIZE_DEFAULT)},
    {ATTR_FOREGROUND, COLOR_WINDOW_TEXT}, {ATTR_BACKGROUND, COLOR_NONE}, {ATTR_MODAL_OVERRIDE, 0},
    {ATTR_VALID_DROP_SITE, 1}, {ATTR_VALID_DROP_TYPES, 0}, {ATTR_LABEL, reinterpret_cast<intptr_t>(u"")},
    {ATTR_RICH_TEXT, 0}, {ATTR_IMAGE_FG, -1}, {ATTR_IMAGE_BG, -1}, {ATTR_NAMES, 0}, {ATTR_LABELS, 0},
    {ATTR_ITEM_IMAGE, 0}, {ATTR_SELECTED_NAMES, 0}, {ATTR_SYMBOL_NAMES, 0}, {ATTR_SYMBOL_IMAGES, 0},
    {ATTR_ITEM_IMAGE_FG, 0}, {ATTR_ITEM_IMAGE_BG, 0}, {ATTR_TOKEN_START, '<'}, {ATTR_TOKEN_END, '>'},
    {ATTR_BUTTON_ALIGNMENT, 0}, {ATTR_ALIGNMENT, 2}, {ATTR_WRAP, 0}, {ATTR_TRUNCATE_LABEL, 1}, {ATTR_COLUMNS, 0},
    {ATTR_MAX_COLUMNS, 0}, {ATTR_HIGHLIGHT, 0}, {ATTR_RESIZEABLE, 0}, {ATTR_DECORATED, 0}, {ATTR_MAPPED, 0},
    {ATTR_USE_STANDARD_HEIGHT, 1}, {ATTR_ALWAYS_AVAILABLE, 1}, {ATTR_NO_OP_COMMAND, text_default("")},
    {ATTR_NO_OP_COMMAND_ID, 0}, {ATTR_HTML_ID, text_default("")}, {ATTR_HTML_ACTION, text_default("")},
    {ATTR_CLASS_PARTS, 0}, {UI_ATTR_END, 0},
});

// This list is kept apart from the defaults above: ATTR_FONT, ATTR_STYLE_ID, ATTR_HIGHLIGHT and
// ATTR_CLASS_PARTS have a default but are not listed here. A new attribute needs a decision for
// each table.
const int32_t s_label_appl_attrs[] = {
    ATTR_WIDTH_GROUP, ATTR_HEIGHT_GROUP, ATTR_HELP_TEXT, ATTR_VISIBLE, ATTR_MOUSE_INPUT, ATTR_SENSITIVE,
    ATTR_CURSOR, ATTR_STYLE, ATTR_STYLE_AWARE, ATTR_FONT_CLASS, ATTR_FONT_NAME, ATTR_FONT_STYLE, ATTR_FONT_SIZE,
    ATTR_FOREGROUND, ATTR_BACKGROUND, ATTR_USER_DATA, ATTR_VALID_DROP_SITE, ATTR_VALID_DROP_TYPES, ATTR_LABEL,
    ATTR_RICH_TEXT, ATTR_BITMAP, ATTR_IMAGE_FG, ATTR_IMAGE_BG, ATTR_NAMES, ATTR_LABELS, ATTR_ITEM_IMAGE,
    ATTR_ITEM_IMAGE_FG, ATTR_ITEM_IMAGE_BG, ATTR_SELECTED_NAMES, ATTR_SELECTED_ITEMS, ATTR_SELECTED_NAME,
    ATTR_SELECTED_ITEM, ATTR_SYMBOL_NAMES, ATTR_SYMBOL_IMAGES, ATTR_TOKEN_START, ATTR_TOKEN_END, ATTR_ALIGNMENT,
    ATTR_WRAP, ATTR_TRUNCATE_LABEL, ATTR_COLUMNS, ATTR_MAX_COLUMNS, ATTR_FOCUS, ATTR_BUTTON_ALIGNMENT,
    ATTR_RESIZEABLE, ATTR_DECORATED, ATTR_MAPPED, ATTR_USE_STANDARD_HEIGHT, ATTR_ALWAYS_AVAILABLE,
    ATTR_NO_OP_COMMAND, ATTR_NO_OP_COMMAND_ID, ATTR_MODAL_OVERRIDE, ATTR_HTML_ID, ATTR_HTML_ACTION,
};

const int32_t s_label_operations[] = {OP_SET_FONT, OP_GET_IMAGE_SIZE, OP_GET_STRING_SIZE};

// The four arrays here are the ones in s_parallel. A further parallel array has to be added to
// both, and to the case lists of label_validate and label_post_modify.
const ui_krn_attr_dependency s_label_dependencies[] = {
    {ATTR_NAMES, ATTR_LABELS, 1},
    {ATTR_NAMES, ATTR_ITEM_IMAGE, 0},
    {ATTR_NAMES, ATTR_ITEM_IMAGE_FG, 0},
    {ATTR_NAMES, ATTR_ITEM_IMAGE_BG, 0},
};

// The arrays that run parallel to Names.
constexpr int32_t s_parallel[] = {ATTR_LABELS, ATTR_ITEM_IMAGE, ATTR_ITEM_IMAGE_FG, ATTR_ITEM_IMAGE_BG};

// Used when the Label is destroyed. Cursor can stand beside the images here because all are
// released by name through one call, while label_create keeps it separate because cursors have
// their own load function. An attribute loaded there belongs in this list too.
constexpr int32_t s_label_image_attrs[] = {ATTR_CURSOR, ATTR_BITMAP, ATTR_ITEM_IMAGE};

// Called for a followed image. The value is the component handle that follow_image registered.
// ImageFG is reported as changed although no attribute was written, which gets the platform level
// to act on the new frame.
int label_image_frame(intptr_t value, intptr_t, const ui_image_anim_callback*)
{
    (void)label_platform_notify(static_cast<db_handle>(value), ATTR_IMAGE_FG);
    return 1;
}

// ---- Named entries --------------------------------------------------------------------------

struct label_entry {
    // Text and image point at strings held by the attribute arrays. They are borrowed: nothing
    // here frees them. Null means the selected name has no such entry.
    const char16_t* text;
    const char* image;
    // -1 in either colour means none was given, the same value as the class defaults of ImageFG
    // and ImageBG.
    int32_t foreground;
    int32_t background;
};

// The entry of the name: its index, or -1 when Names is empty or lacks it.
int32_t label_find_selection(db_handle label, const char* name, label_entry* entry)
{
    *entry = {nullptr, nullptr, -1, -1};
    const void* names = nullptr;
    const int32_t count = array_of(label, ATTR_NAMES, &names);
    int32_t index = -1;
    // A null name skips the search and so ends as not found. With duplicate names the first one
    // wins: looking for "a" in {"a", "b", "a"} gives 0, and the third entry cannot be reached by
    // name.
    for (int32_t i = 0; i < count && name != nullptr; ++i) {
        const char* candidate = static_cast<const char* const*>(names)[i];
        if (candidate != nullptr && std::strcmp(candidate, name) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return -1;
    const void* labels = nullptr;
    // The comparison tests presence and range at once. An absent or empty array counts 0 entries,
    // so even index 0 fails (0 < 0) and the field keeps its initial null. The call also fills the
    // pointer that the next statement reads.
    if (index < array_of(label, ATTR_LABELS, &labels))
        entry->text = static_cast<const char16_t* const*>(labels)[index];
    const void* images = nullptr;
    if (index < array_of(label, ATTR_ITEM_IMAGE, &images)) {
        entry->image = static_cast<const char* const*>(images)[index];
        // Colours are looked up only inside the image branch, since they belong to an entry's
        // image; without one they stay -1.
        const void* colors = nullptr;
        if (index < array_of(label, ATTR_ITEM_IMAGE_FG, &colors))
            entry->foreground = static_cast<const int32_t*>(colors)[index];
        if (index < array_of(label, ATTR_ITEM_IMAGE_BG, &colors))
            entry->background = static_cast<const int32_t*>(colors)[index];
    }
    return index;
}

// Checks the parallel arrays against Names, then makes the first entry the shown one. The second
// step indexes the arrays without further checks, so it runs only when every count agreed.
int label_init_resource(db_handle label, db_handle)
{
    const void* names = nullptr;
    const int32_t count = array_of(label, ATTR_NAMES, &names);
    int result = 0;
    for (int32_t attribute : s_parallel) {
        const void* elements = nullptr;
        const int32_t entries = array_of(label, attribute, &elements);
        // An empty array is allowed, a partly filled one is not: with 3 Names, 0 or 3 Labels pass
        // and 2 are reported. The loop goes on after a mismatch so that each wrong array gets its
        // own message.
        if (entries > 0 && entries != count) {
            uimsg_error(UIMSG_APPLICATION, "Number of: %s does not match number of Names for Label: %s",
                        _ui_krn_attr_name(label, attribute), path(label));
            result = -1;
        }
    }
    if (result == 0 && count > 0) {
        // The first name is written over whatever SelectedNames held before, so the selection,
        // Label and Bitmap start out agreeing on entry 0.
        const char* first = static_cast<const char* const*>(names)[0];
        (void)_ui_attr_modify(label, ATTR_SELECTED_NAMES, &first, 1);
        const void* labels = nullptr;
        if (array_of(label, ATTR_LABELS, &labels) > 0)
            (void)_ui_attr_modify_str(label, ATTR_LABEL, static_cast<const char16_t* const*>(labels)[0]);
        const void* images = nullptr;
        if (array_of(label, ATTR_ITEM_IMAGE, &images) > 0) {
            (void)_ui_attr_modify_str(label, ATTR_BITMAP, static_cast<const char* const*>(images)[0]);
            // Once the entries have images, both colour arrays are brought to full length so that
            // each index has a value. Arrays the application supplied are left alone; a missing
            // one gets -1 for each name, so 3 Names give {-1, -1, -1}.
            for (int32_t attribute : {ATTR_ITEM_IMAGE_FG, ATTR_ITEM_IMAGE_BG}) {
                const void* colors = nullptr;
                if (array_of(label, attribute, &colors) > 0)
                    continue;
                // The count is above zero here. The buffer is only the source for the modify and
                // is freed straight after it; a failed allocation ends the initialization with -1.
                auto* none = static_cast<int32_t*>(getmem(sizeof(int32_t) * static_cast<size_t>(count)));
                if (none == nullptr)
                    return -1;
                for (int32_t i = 0; i < count; ++i)
                    none[i] = -1;
                (void)_ui_attr_modify(label, attribute, none, count);
                freemem(none);
            }
        }
    }
    db_handle menu = DB_HANDLE_ERROR;
    // Applied even when the arrays did not match; the -1 from the checks is still what the caller
    // gets.
    if (_ui_krn_in_menu(label, &menu) == 1)
        take_menu_look(label, COLOR_WINDOW_TEXT);
    return result;
}

// Loads the images of all named entries, not just the selected one's. A cursor or image that fails
// makes this -1; a failing symbol image does not.
int label_create(db_handle, db_handle label, const char*)
{
    static constexpr int32_t cursors[] = {ATTR_CURSOR};
    static constexpr int32_t images[] = {ATTR_BITMAP, ATTR_ITEM_IMAGE};
    return load_images(label, cursors, count_of(cursors), images, count_of(images));
}

// Adds the Label's first mnemonic. From then on it is taken off and put back in pairs around each
// change of the text or its alignment, and label_destroy takes it off for good.
int label_setup(db_handle, db_handle label, const char*)
{
    (void)_ui_style_update_component_style_id(label);
    (void)_ui_font_reset_component(label);
    checkbtn_set_mnemonic(label, 1);
    return 0;
}

// ---- Modify hooks ---------------------------------------------------------------------------

int validate_selection(db_handle label, const void* value, int32_t count)
{
    static const char* const caller = "label_validate";
    // Both an empty selection and a multiple one are refused, so a selection made through the
    // class modify holds exactly one name.
    if (count != 1) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select %d labels(s) in Label: %s (single select only)", count,
                    path(label));
        return -1;
    }
    const char* name = value != nullptr ? static_cast<const char* const*>(value)[0] : nullptr;
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_APPLICATION, "No name found, modifying selection for Label: %s", path(label));
        return -1;
    }
    const void* names = nullptr;
    // Separates a failed read of Names from a Names that is merely empty; the next check reports
    // the empty case with its own message.
    if (_ui_krn_has_attr(label, ATTR_NAMES) != 1 || _ui_attr_retrieve(label, ATTR_NAMES, &names) == -1) {
        uimsg_error(UIMSG_APPLICATION, "%s - NULL names retrieved from Label: %s", caller, path(label));
        return -1;
    }
    if (array_of(label, ATTR_NAMES, &names) == 0) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select %s in empty Label: %s", name, path(label));
        return -1;
    }
    label_entry entry{};
    // Only the index matters here. The entry is filled and dropped, and show_selection looks it up
    // again after the value is stored.
    if (label_find_selection(label, name, &entry) < 0) {
        uimsg_error(UIMSG_APPLICATION, "Attempt to select non-existent entry: %s, in Label: %s", name, path(label));
        return -1;
    }
    return 0;
}

int label_validate(db_handle label, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_LABEL:
    case ATTR_BUTTON_ALIGNMENT:
        // The mnemonic is worked out from the current Label and ButtonAlignment, so it has to be
        // removed while the old values are still in place. label_post_modify adds the one for the
        // new values.
        checkbtn_set_mnemonic(label, 0);
        return 0;
    case ATTR_DECORATED:
        return comp::refuse_once_managed(label, attribute, "");
    case ATTR_NAMES: {
        int result = 0;
        // Each null entry gets its own report before the whole change is refused: {"a", null,
        // null} gives two messages and one -1. An empty list passes.
        for (int32_t i = 0; i < count; ++i) {
            if (value == nullptr || static_cast<const char* const*>(value)[i] == nullptr) {
                uimsg_error(UIMSG_APPLICATION, "%s #%d is NULL modifying Label: %s",
                            _ui_krn_attr_name(label, attribute), i, path(label));
                result = -1;
            }
        }
        return result;
    }
    case ATTR_LABELS:
    case ATTR_ITEM_IMAGE:
    case ATTR_ITEM_IMAGE_FG:
    case ATTR_ITEM_IMAGE_BG: {
        const void* names = nullptr;
        // The new array is measured against the Names already stored, so Names must be set first.
        // With 3 Names, 2 Labels are refused, and so are 0: these arrays cannot be emptied on
        // their own while names exist.
        if (count == array_of(label, ATTR_NAMES, &names))
            return 0;
        uimsg_error(UIMSG_APPLICATION, "Number of: %s, does not match number of: %s, modifying Label: %s",
                    _ui_krn_attr_name(label, attribute), _ui_krn_attr_name(label, ATTR_NAMES), path(label));
        return -1;
    }
    case ATTR_SELECTED_NAMES:
        return validate_selection(label, value, count);
    default:
        return 0;
    }
}

int label_pre_modify(db_handle label, int32_t attribute, const void*, int32_t)
{
    // Bitmap still holds the old name here, which is what follow_image needs to remove the right
    // registration. The same three conditions decide in label_post_modify whether the new image is
    // followed.
    if (attribute == ATTR_BITMAP && shown_and_sensitive(label) && is_realized(label))
        follow_bitmap(label, label_image_frame, false);
    return 0;
}

void label_resize_when_managed(db_handle label)
{
    if (is_managed(label))
        label_resize_to_content(label);
}

// Shows the selected entry: its text, and its image through the Label's
// own modify so that the image steps run.
int show_selection(db_handle label)
{
    static const char* const caller = "label_modify";
    const void* selected = nullptr;
    // Without a selection the name stays null, which label_find_selection answers with -1, so this
    // case ends in the same report as a name that is missing from Names.
    const char* name = array_of(label, ATTR_SELECTED_NAMES, &selected) > 0
                           ? static_cast<const char* const*>(selected)[0]
                           : nullptr;
    label_entry entry{};
    if (label_find_selection(label, name, &entry) < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to find label of selection for Label: %s", caller, path(label));
        return -1;
    }
    if (entry.text != nullptr) {
        // The text is written directly with _ui_attr_modify_str, without the validate and
        // post-modify hooks that normally handle the mnemonic, so it is removed and added by hand
        // around the write.
        checkbtn_set_mnemonic(label, 0);
        (void)_ui_attr_modify_str(label, ATTR_LABEL, entry.text);
        checkbtn_set_mnemonic(label, 1);
    }
    // The colours are stored before the Bitmap, so the steps that the Bitmap change sets off
    // already find the colours of the new entry. That change also covers the platform
    // notification, which is why this branch returns without reaching the one below.
    if (entry.image != nullptr) {
        (void)_ui_attr_modify_int(label, ATTR_IMAGE_FG, entry.foreground);
        (void)_ui_attr_modify_int(label, ATTR_IMAGE_BG, entry.background);
        return _ui_krn_class_modify(label, ATTR_BITMAP, entry.image, 1);
    }
    // Reached only by entries without an image. The text was written past the hooks, so a realized
    // Label has to be told here.
    if (is_realized(label))
        (void)label_platform_notify(label, ATTR_LABEL);
    return 0;
}

int label_post_modify(db_handle label, int32_t attribute)
{
    switch (attribute) {
    case ATTR_BITMAP:
        label_resize_when_managed(label);
        // Follows the new image under the same conditions as label_pre_modify stopped the old one;
        // the two tests must stay alike, or a registration is left behind or lost.
        if (shown_and_sensitive(label) && is_realized(label))
            follow_bitmap(label, label_image_frame, true);
        return 0;
    case ATTR_LABEL:
    case ATTR_BUTTON_ALIGNMENT:
        checkbtn_set_mnemonic(label, 1);
        label_resize_when_managed(label);
        return 0;
    case ATTR_VISIBLE:
    case ATTR_SENSITIVE:
        // An animation runs only while Visible and Sensitive are both on. Turning either off stops
        // it; turning one on starts it only if the other is on too. Visible set to 1 on an
        // insensitive Label, for example, starts nothing until Sensitive is set.
        if (!flag(label, attribute))
            follow_bitmap(label, label_image_frame, false);
        else if (flag(label, attribute == ATTR_VISIBLE ? ATTR_SENSITIVE : ATTR_VISIBLE) && is_realized(label))
            follow_bitmap(label, label_image_frame, true);
        // Sensitive ends here. Only a change of Visible on a managed Label goes on to the shared
        // visibility step.
        if (attribute == ATTR_SENSITIVE || !is_managed(label))
            return 0;
        return _ui_visible_post_modify(label, attribute) == -1 ? -1 : 0;
    case ATTR_MAPPED:
        // The && binds tighter than the ?:, so an unmanaged Label gives 0 without the step being
        // called.
        return is_managed(label) && _ui_visible_post_modify(label, attribute) == -1 ? -1 : 0;
    case ATTR_NAMES: {
        const void* names = nullptr;
        // Emptied Names leave the selection and the shown text and image as they are, since there
        // is no entry to take their place.
        if (array_of(label, ATTR_NAMES, &names) == 0)
            return 0;
        // The old selection may not exist in the new Names, so the first one is taken. The direct
        // write runs no hooks, hence the explicit show_selection after it.
        const char* first = static_cast<const char* const*>(names)[0];
        (void)_ui_attr_modify(label, ATTR_SELECTED_NAMES, &first, 1);
        return show_selection(label);
    }
    case ATTR_LABELS:
    case ATTR_SELECTED_NAMES:
    case ATTR_ITEM_IMAGE:
    case ATTR_ITEM_IMAGE_FG:
    case ATTR_ITEM_IMAGE_BG:
        // The selected name is looked up again, so a changed array shows at once: with Names {"a",
        // "b"} and "b" selected, new Labels {"One", "Two"} put "Two" into Label.
        return show_selection(label);
    case ATTR_STYLE_AWARE:
    case ATTR_TOKEN_START:
    case ATTR_TOKEN_END:
    case ATTR_SYMBOL_IMAGES:
    case ATTR_FONT_NAME:
    case ATTR_FONT_STYLE:
    case ATTR_FONT_SIZE:
    case ATTR_MAX_COLUMNS:
    case ATTR_FONT_CLASS:
    case ATTR_STYLE:
        // These attributes change how large the content measures, so only the size is refreshed
        // here.
        label_resize_when_managed(label);
        return 0;
    default:
        return 0;
    }
}

int label_modify(db_handle label, int32_t attribute, const void* value, int32_t count)
{
    return _ui_genclass_modify(label, attribute, value, count, label_validate, label_pre_modify, label_post_modify,
                               label_platform_notify);
}

// ---- End of life ----------------------------------------------------------------------------

int label_unrealize(db_handle label)
{
    // Makes a second call harmless: label_destroy calls this without asking whether the Label was
    // ever realized.
    if (!is_realized(label))
        return 0;
    // The animation is stopped before the platform level is torn down, because label_image_frame
    // notifies that level and must not be called for a Label without its parts.
    follow_bitmap(label, label_image_frame, false);
    return label_platform_destroy(label);
}

int label_destroy(db_handle label)
{
    // A failure here is remembered, but the remaining steps still run so that images, mnemonic and
    // component are released as well.
    int result = label_unrealize(label);
    btn_destroy_images(label, s_label_image_attrs, count_of(s_label_image_attrs));
    // Like the image release above, this reads the Label's attributes, so both must come before
    // _ui_genclass_destroy.
    checkbtn_set_mnemonic(label, 0);
    if (_ui_genclass_destroy(label) == -1)
        result = -1;
    return result;
}

} // namespace

// Gives the kind's other file access to the same frame function the hooks use. Starting and
// stopping must pass the same function for the removal to match.
void label_follow_bitmap(db_handle label, bool on)
{
    follow_bitmap(label, label_image_frame, on);
}

label_saved_methods& label_superclass()
{
    // One record serves all Labels. It holds null pointers until _ui_label_get_methods has filled
    // it.
    static label_saved_methods s_saved{};
    return s_saved;
}

// A Label writes focus and its links' actions to the trail.
const int32_t s_label_trail_actions[] = {UI_ACTION_FOCUS_IN,     UI_ACTION_FOCUS_OUT,     UI_ACTION_HTML_ENTER,
                                         UI_ACTION_HTML_EXIT,    UI_ACTION_HTML_ACTIVATE, UI_ACTION_HTML_R_BUTTON_ARM};

// Registers the class record first; if that fails, the method tables are left with their
// superclass entries and -1 is returned.
int _ui_label_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                          ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .defaults = s_label_class_defaults.data(),
        .defaults_mode = comp::DefaultsMode::Replace,
        .application_attrs = s_label_appl_attrs,
        .dependencies = s_label_dependencies,
        .operations = s_label_operations,
        .trail_actions = s_label_trail_actions,
    };
    if (comp::register_class_record("_ui_label_get_methods", class_key, record) != 0)
        return -1;
    btn::register_html_trail_values(krn_get_class_id(class_key));
    // Must come before the assignments below: do_operation is replaced there, and saving it
    // afterwards would store label_do_operation as its own superclass method.
    label_superclass() = {methods->do_operation, methods->parent_draw_background};
    class_methods->init_resource = label_init_resource;
    setup_methods->init_instance = label_setup;
    setup_methods->create_platform = label_create;
    methods->modify = label_modify;
    methods->do_operation = label_do_operation;
    methods->destroy = label_destroy;
    methods->resize = label_resize;
    methods->mnemonic = _ui_focus_label_target;
    methods->get_size = label_get_size;
    methods->unrealize = label_unrealize;
    methods->draw_foreground = label_draw_foreground;
    return 0;
}
