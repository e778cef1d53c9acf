// This module implements the building blocks of the trail reader and
// writer family: values read into owned copies, items and cells, the drop,
// drag-over and screen position records with the drag data behind them,
// inquired and registered values and the Tree key renumbering.
#include "ui/trails/trl_family.h"

#include <string>
#include <vector>

#include "platform/display/plat_dnd.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_image_info.h"
#include "ui/database/ui_msg.h"
#include "ui/images/img_codec.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"
#include "ui/platform/plat_drag.h"
#include "ui/trails/internal/trl_family_internal.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uitrl {

namespace {

// Only the presence of this setting counts: tolerated() compares the answer with null and never
// looks at the text.
constexpr ui_hidden_name STRICT_VALUES_SETTING = ui_hide_name("UI_TRAIL_STRICT_VALUES");
// Passed to both the image writer and the image parser, so recording and replay use one name for
// the drag image.
constexpr const char* kDragImageName = "UI Drag & Drop image";

// The drag data kinds a record carries data for.
enum : int32_t {
    // These numbers go into the trail as the last entry of a drop record's array and are matched
    // again on reading, so changing one would make existing trails replay as another kind.
    DRAG_TEXT = 1,
    DRAG_IMAGE = 2,
    DRAG_FILES = 4,
    DRAG_COMPONENT = 8,
};

// Turns a length into a fraction of size so that a record replays on a component of another size:
// 50 in a width of 200 gives 250. The product is formed in 64 bits because value * 1000 can exceed
// 32 bits. A size of zero or less gives 0 instead of a division by zero.
int32_t thousandths(int32_t value, int32_t size)
{
    return size > 0 ? static_cast<int32_t>(static_cast<int64_t>(value) * 1000 / size) : 0;
}

// Inverse of thousandths() up to truncation: 250 of a width of 200 gives 50 again, but 1 of 3 is
// written as 333 and comes back as 0. Small sizes can therefore land a pixel off.
int32_t from_thousandths(int32_t value, int32_t size)
{
    return static_cast<int32_t>(static_cast<int64_t>(value) * size / 1000);
}

// Resets both coordinates when the query fails, so a half-filled answer is never used and the drag
// target falls back to the screen origin.
ui_point component_screen_position(db_handle component)
{
    ui_point at{0, 0};
    if (_ui_component_screen_position(component, &at.x, &at.y) != 0)
        at = {0, 0};
    return at;
}

// The drag data of the state's kind written with end; 1 when written, 0
// when the kind carries none (or the image has no text), -1 on failure.
int write_drag_data(int32_t kind, int32_t end)
{
    switch (kind) {
    case DRAG_TEXT: {
        char16_t* text = nullptr;
        if (uiplat::_ui_dnd_get_data(&text) != 0)
            return 0;
        // A null text is written as an empty string, so the record still holds a value after the
        // kind that announced it.
        const int result = _ui_trail_write_value_by_type(0, text != nullptr ? text : u"", UI_TRL_WSTRING, 0, end);
        freemem(text);
        return result == 0 ? 1 : -1;
    }
    case DRAG_IMAGE: {
        ui_image_info info{};
        if (uiplat::_ui_dnd_get_data(&info) != 0)
            return 0;
        char* text = nullptr;
        const int formatted = _ui_image_write_bif(kDragImageName, &info, &text);
        // The pixels are released as soon as the text form exists, before the result is checked,
        // so the early return below does not leak them.
        freemem(info.pixels);
        // An image without a text form counts as "no data" (0) and not as a failure (-1);
        // put_position_record() makes the same test before it decides how to end the array.
        if (formatted != 0 || text == nullptr || text[0] == 0) {
            freemem(text);
            return 0;
        }
        const int result = _ui_trail_write_value_by_type(0, text, UI_TRL_STRING, 0, end);
        freemem(text);
        return result == 0 ? 1 : -1;
    }
    case DRAG_FILES: {
        ui_dnd_file_list files{};
        if (uiplat::_ui_dnd_get_data(&files) != 0)
            return 0;
        // The count travels as the first argument and the array as the second; the names and then
        // the array holding them are released afterwards, whether or not the write succeeded.
        const int result = _ui_trail_write_value_by_type(files.count, files.names, UI_TRL_STRING | UI_TRL_ARRAY, 0, end);
        for (int32_t i = 0; i < files.count; ++i)
            freemem(files.names[i]);
        freemem(files.names);
        return result == 0 ? 1 : -1;
    }
    case DRAG_COMPONENT: {
        ui_dnd_component_names names{};
        if (uiplat::_ui_dnd_get_data(&names) != 0)
            return 0;
        // The device comes first and the component second, the order in which read_drag_data()
        // takes the two strings back. A null becomes an empty string so that the pair keeps
        // exactly two entries.
        const char* pair[] = {names.device != nullptr ? names.device : "",
                              names.component != nullptr ? names.component : ""};
        const int result = _ui_trail_write_value_by_type(2, pair, UI_TRL_STRING | UI_TRL_ARRAY, 0, end);
        freemem(names.device);
        freemem(names.component);
        return result == 0 ? 1 : -1;
    }
    default:
        return 0;
    }
}

// Reads the drag data of kind from the cursor into the drag state; a kind
// whose data is absent (the record ended the line) is stored without data.
int read_drag_data(int32_t kind, const char16_t** cursor)
{
    // Kinds fall in three groups: one of the four with data, 0 for no drag data, and unknown
    // numbers. Unknown ones fail with -1 whether or not more text follows; 0 just stores the type
    // and leaves the cursor alone.
    const bool carries = kind == DRAG_TEXT || kind == DRAG_IMAGE || kind == DRAG_FILES || kind == DRAG_COMPONENT;
    // A null cursor means the line has no further values, so a kind that could carry data is
    // stored by its type only.
    if (!carries || *cursor == nullptr)
        return kind == 0 || carries ? uiplat::_ui_dnd_set_type(kind) : -1;
    switch (kind) {
    case DRAG_TEXT: {
        std::u16string text;
        if (trl_read_wide(cursor, &text) != 0)
            return -1;
        return uiplat::_ui_dnd_set_data(DRAG_TEXT, text.c_str());
    }
    case DRAG_IMAGE: {
        std::string text;
        if (trl_read_string(cursor, &text) != 0)
            return -1;
        ui_image_info info{};
        const char* at = text.c_str();
        if (_ui_image_parse_bif_string(kDragImageName, &at, &info) != 0)
            return -1;
        // The image is handed over before its pixels are released; the result is kept in a
        // variable so that the release happens on failure too.
        const int result = uiplat::_ui_dnd_set_data(DRAG_IMAGE, &info);
        freemem(info.pixels);
        return result;
    }
    case DRAG_FILES: {
        std::vector<std::string> names;
        // An empty list is refused, so a files drag with data names at least one file.
        if (trl_read_strings(cursor, &names) != 0 || names.empty())
            return -1;
        // The pointers refer into the strings of names, which must stay unchanged until the set
        // call below has returned.
        std::vector<const char*> pointers;
        for (const std::string& name : names)
            pointers.push_back(name.c_str());
        const ui_dnd_files files{static_cast<int32_t>(pointers.size()), pointers.data(), 0};
        return uiplat::_ui_dnd_set_data(DRAG_FILES, &files);
    }
    // Only the component kind can arrive here, since the check on carries has already dealt with
    // unknown numbers. Its data must be exactly two strings, device and component.
    default: {
        std::vector<std::string> names;
        if (trl_read_strings(cursor, &names) != 0 || names.size() != 2)
            return -1;
        const ui_dnd_component_name name{names[0].c_str(), names[1].c_str()};
        return uiplat::_ui_dnd_set_data(DRAG_COMPONENT, &name);
    }
    }
}

// The pointer within an item's rectangle at thousandths of it.
ui_point point_in(const ui_rect& rectangle, ui_point fraction)
{
    // For an item at x 50 with width 40, a fraction of 250 gives 50 + 10 = 60. The result is in
    // the coordinates of the rectangle, not relative to the item.
    return {rectangle.x + from_thousandths(fraction.x, rectangle.width),
            rectangle.y + from_thousandths(fraction.y, rectangle.height)};
}

// Writes the position array of a drop (with kind) or a drag-over record.
int put_position_record(db_handle component, const ui_rect* item, bool with_kind, int32_t end)
{
    ui_point pointer{0, 0};
    (void)uiplat::_ui_dnd_get_pointer_pos(&pointer);
    // The order and number of entries are the format: the readers tell the layouts apart by count
    // alone. This function writes 4 or 6 entries for a drag-over and 5 or 7 for a drop, the larger
    // numbers with an item.
    std::vector<int32_t> values = {thousandths(pointer.x, trl_int(component, TRL_ATTR_WIDTH, 0)),
                                   thousandths(pointer.y, trl_int(component, TRL_ATTR_HEIGHT, 0))};
    if (item != nullptr) {
        // The pointer is made relative to the item first: x 60 on an item at 50 with width 40 is
        // written as 250, which point_in() turns back into 60.
        values.push_back(thousandths(pointer.x - item->x, item->width));
        values.push_back(thousandths(pointer.y - item->y, item->height));
    }
    values.push_back(uiplat::_ui_dnd_get_drop_zone());
    values.push_back(uiplat::_ui_dnd_get_modifiers());
    if (!with_kind)
        return trl_write_ints(values, end);
    const int32_t kind = uiplat::_ui_dnd_get_type();
    values.push_back(kind);
    // The array ends the line itself when no data follows it.
    ui_image_info probe{};
    // Text, files and component names are taken to have data from the kind alone. An image is
    // formatted once as a trial, because it may turn out to have no text, and then nothing may
    // follow the array.
    bool has_data = kind == DRAG_TEXT || kind == DRAG_FILES || kind == DRAG_COMPONENT;
    if (kind == DRAG_IMAGE && uiplat::_ui_dnd_get_data(&probe) == 0) {
        char* text = nullptr;
        has_data = _ui_image_write_bif(kDragImageName, &probe, &text) == 0 && text != nullptr && text[0] != 0;
        freemem(text);
        freemem(probe.pixels);
    }
    if (!has_data)
        return trl_write_ints(values, end);
    if (trl_write_ints(values, TRL_CONTINUE) != 0)
        return -1;
    // The array was written with TRL_CONTINUE, so the line is still waiting for its data. A 0 from
    // write_drag_data(), harmless elsewhere, is therefore a failure here.
    return write_drag_data(kind, end) == 1 ? 0 : -1;
}

// Stores a position record's pointer, target, zone and modifiers.
void store_drag_state(db_handle component, ui_point pointer, int32_t zone, int32_t modifiers)
{
    // The pointer is relative to the component and the target is the component's screen position;
    // _ui_trl_put_screen_fraction() adds the two to get a screen point, so they have to be set
    // together.
    uiplat::_ui_dnd_set_pointer_pos(pointer);
    uiplat::_ui_dnd_set_target_pos(component_screen_position(component));
    uiplat::_ui_dnd_set_drop_zone(zone);
    uiplat::_ui_dnd_set_modifiers(modifiers);
}

// The attributes whose failed set is let pass unless the strict switch is on.
bool tolerated(int32_t attribute)
{
    // The setting is looked up once, on the first call, and kept for the life of the process;
    // changing it later has no effect.
    static const int strict = _ui_getenv_hidden(STRICT_VALUES_SETTING) != nullptr ? 1 : 0;
    if (strict != 0)
        return false;
    switch (attribute) {
    case TRL_ATTR_INTEGER:
    case TRL_ATTR_TREE_CELL_INPUT:
    case TRL_ATTR_SASH_POSITION:
    case TRL_ATTR_SELECTED_COLUMN_NAMES:
    case TRL_ATTR_SELECTED_ROW_NAMES:
    case TRL_ATTR_LINK:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- Shared steps -----------------------------------------------------------------------------

int32_t trl_int(db_handle component, int32_t attribute, int32_t fallback)
{
    // The attribute is checked first, so a component that lacks it gives the caller's fallback.
    // Callers rely on this: a missing width read with fallback 0 makes the fractions 0.
    return _ui_krn_has_attr(component, attribute) != 0 ? _ui_attr_retrieve_int(component, attribute) : fallback;
}

// Returns an owned copy, so later changes to the component do not affect it. A missing attribute,
// a null value and an empty text all come back as the same empty string.
std::string trl_text(db_handle component, int32_t attribute)
{
    if (_ui_krn_has_attr(component, attribute) == 0)
        return {};
    const char* text = nullptr;
    (void)_ui_attr_retrieve(component, attribute, &text);
    return text != nullptr ? text : "";
}

// The text a component answers for an attribute (some kinds keep an item
// by its index and answer its name), or empty.
std::string trl_inquired_text(db_handle component, int32_t attribute)
{
    if (_ui_krn_has_attr(component, attribute) == 0 && _ui_krn_appl_attr_is_valid(component, attribute) == 0)
        return {};
    void* value = nullptr;
    // When the class does not answer the inquiry, the stored attribute value is used instead.
    if (_ui_krn_class_inquire(component, attribute, &value, nullptr) != 0)
        return trl_text(component, attribute);
    // The text is copied before _ui_attr_free() releases the inquired value; the order matters
    // because value must not be read afterwards.
    std::string text = value != nullptr ? static_cast<const char*>(value) : "";
    if (value != nullptr)
        (void)_ui_attr_free(attribute, &value, 0);
    return text;
}

// A null entry becomes an empty string instead of being skipped, so positions in the result match
// those in the attribute; _ui_trail_get_item() uses such a position as the item index.
std::vector<std::string> trl_texts(db_handle component, int32_t attribute)
{
    std::vector<std::string> out;
    if (_ui_krn_has_attr(component, attribute) == 0)
        return out;
    const char* const* names = nullptr;
    const int count = _ui_attr_retrieve(component, attribute, &names);
    for (int i = 0; i < count && names != nullptr; ++i)
        out.emplace_back(names[i] != nullptr ? names[i] : "");
    return out;
}

// The number itself travels in the pointer argument, not the address of a variable. Doubles
// differ: trl_read_and_set() passes their address.
int trl_set_int(db_handle component, int32_t attribute, int32_t value)
{
    return _ui_krn_class_modify(component, attribute, reinterpret_cast<const void*>(static_cast<intptr_t>(value)), 1);
}

int trl_set_text(db_handle component, int32_t attribute, const std::string& value)
{
    return _ui_krn_class_modify(component, attribute, value.c_str(), 1);
}

// The pointer array lives only for the duration of the call and points into values, which the
// caller must keep alive until then.
int trl_set_texts(db_handle component, int32_t attribute, const std::vector<std::string>& values)
{
    std::vector<const char*> pointers;
    for (const std::string& value : values)
        pointers.push_back(value.c_str());
    return _ui_krn_class_modify(component, attribute, pointers.data(), static_cast<int32_t>(pointers.size()));
}

// In tutorial mode the item and cell readers replay the action on the component instead of setting
// its attributes.
bool trl_tutorial()
{
    return _ui_krn_trail_tutorial_mode() != 0;
}

// Builds the slot list as action, values, closing 0: an action with the index 3 becomes {action,
// 3, 0}. Strings are passed as addresses, so they must outlive the call.
int trl_replay(db_handle component, int32_t action, std::initializer_list<intptr_t> values)
{
    std::vector<ui_attr_slot> slots = {action};
    for (intptr_t value : values)
        slots.push_back(value);
    slots.push_back(0);
    return _ui_krn_class_do_voperation(component, TRL_OP_REPLAY_ACTION, slots.data());
}

// Same closing 0 as trl_replay(), but the operation is named directly and no action precedes the
// values. Output values are passed as addresses cast to integers, which the operation fills in.
int trl_operation(db_handle component, int32_t operation, std::initializer_list<intptr_t> values)
{
    std::vector<ui_attr_slot> slots(values.begin(), values.end());
    slots.push_back(0);
    return _ui_krn_class_do_voperation(component, operation, slots.data());
}

// Folds the reader's results into two: -1 stays -1 and everything else becomes 0. The array
// readers below instead treat any negative count as failure.
int trl_read_int(const char16_t** cursor, int32_t* out)
{
    return _ui_trail_read_value_by_type(out, cursor, UI_TRL_INT) == -1 ? -1 : 0;
}

// On failure, or when no block is returned, out keeps its former contents, so callers pass a fresh
// vector. The block is released on both paths.
int trl_read_ints(const char16_t** cursor, std::vector<int32_t>* out)
{
    int32_t* block = nullptr;
    const int count = _ui_trail_read_value_by_type(&block, cursor, UI_TRL_INT | UI_TRL_ARRAY);
    if (count >= 0 && block != nullptr)
        out->assign(block, block + count);
    freemem(block);
    return count < 0 ? -1 : 0;
}

int trl_read_doubles(const char16_t** cursor, std::vector<double>* out)
{
    double* block = nullptr;
    const int count = _ui_trail_read_value_by_type(&block, cursor, UI_TRL_DOUBLE | UI_TRL_ARRAY);
    if (count >= 0 && block != nullptr)
        out->assign(block, block + count);
    freemem(block);
    return count < 0 ? -1 : 0;
}

// A null text with a good result gives an empty string; on failure out is not touched.
int trl_read_string(const char16_t** cursor, std::string* out)
{
    char* text = nullptr;
    const int result = _ui_trail_read_value_by_type(&text, cursor, UI_TRL_STRING);
    if (result != -1)
        *out = text != nullptr ? text : "";
    freemem(text);
    return result == -1 ? -1 : 0;
}

int trl_read_wide(const char16_t** cursor, std::u16string* out)
{
    char16_t* text = nullptr;
    const int result = _ui_trail_read_value_by_type(&text, cursor, UI_TRL_WSTRING);
    if (result != -1)
        *out = text != nullptr ? text : u"";
    freemem(text);
    return result == -1 ? -1 : 0;
}

// Unlike the number readers, this clears out first, so it is empty after a failure. Each string is
// released once copied, then the block itself. Null entries become empty strings to keep the
// positions.
int trl_read_strings(const char16_t** cursor, std::vector<std::string>* out)
{
    char** block = nullptr;
    const int count = _ui_trail_read_value_by_type(&block, cursor, UI_TRL_STRING | UI_TRL_ARRAY);
    out->clear();
    for (int i = 0; i < count && block != nullptr; ++i) {
        out->emplace_back(block[i] != nullptr ? block[i] : "");
        freemem(block[i]);
    }
    freemem(block);
    return count < 0 ? -1 : 0;
}

// Values may stand on the action's own line or on the next one. Null, empty data or data beginning
// with a backslash means they are not here, so the next source line is fetched.
const char16_t* trl_values_line(const char16_t* data)
{
    if (data != nullptr && *data != 0 && *data != u'\\')
        return data;
    return _ui_trail_next_source_line();
}

// Writes the vector as one array value; end decides whether the line is finished or more values
// follow it.
int trl_write_ints(const std::vector<int32_t>& values, int32_t end)
{
    return _ui_trail_write_value_by_type(static_cast<int32_t>(values.size()), values.data(), UI_TRL_INT | UI_TRL_ARRAY,
                                         0, end);
}

int trl_write_text(const std::string& text, int32_t end)
{
    return _ui_trail_write_value_by_type(0, text.c_str(), UI_TRL_STRING, 0, end);
}

// ---- Building blocks --------------------------------------------------------------------------

int _ui_trail_get_item(db_handle component, int32_t action, int32_t name_attribute, int32_t index_attribute,
                       const char16_t** cursor, const ui_point* position)
{
    std::string name;
    if (trl_read_string(cursor, &name) != 0)
        return 0;
    // A component without the index attribute works by name: the name is replayed or set directly,
    // with no check against the list of names.
    if (_ui_krn_has_attr(component, index_attribute) == 0) {
        if (trl_tutorial())
            return trl_replay(component, action, {reinterpret_cast<intptr_t>(name.c_str())}) == -1 ? -1 : 0;
        return trl_set_text(component, name_attribute, name);
    }
    // A menu bar counts its shown entries, all of Names while its list of
    // shown ones is empty.
    std::vector<std::string> names;
    if (_ui_krn_get_class_id(component) == KRN_CLASS_MENU_BAR && _ui_krn_has_attr(component, TRL_ATTR_VISIBLE_NAMES))
        names = trl_texts(component, TRL_ATTR_VISIBLE_NAMES);
    if (names.empty())
        names = trl_texts(component, TRL_ATTR_NAMES);
    int32_t index = -1;
    // The first match wins when names repeat. An empty name is never looked up and leaves the
    // index at -1 without an error, which is how a record expresses "no item".
    for (size_t i = 0; i < names.size() && index < 0 && !name.empty(); ++i) {
        if (names[i] == name)
            index = static_cast<int32_t>(i);
    }
    int result = 0;
    // An unknown name is reported, but the function goes on and sets or replays the index -1, so
    // the component does not keep its former item. The -1 result is returned at the end.
    if (!name.empty() && index < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: item '%s' is not in UI_names_Attr on %s", "_ui_trail_get_item",
                    name.c_str(), _ui_krn_get_name(component));
        result = -1;
    }
    // Narrows the stored drag pointer to the same relative spot inside the item, wherever the item
    // now lies. If the rectangle cannot be inquired, the pointer stored earlier stays.
    if (index >= 0 && position != nullptr) {
        ui_rect rectangle{};
        if (trl_operation(component, TRL_OP_ITEM_INQUIRE,
                          {reinterpret_cast<intptr_t>(name.c_str()), TRL_ATTR_RECTANGLE,
                           reinterpret_cast<intptr_t>(&rectangle)}) == 0)
            uiplat::_ui_dnd_set_pointer_pos(point_in(rectangle, *position));
    }
    if (trl_tutorial()) {
        const int replayed = trl_replay(component, action, {index});
        return replayed == -1 ? -1 : result;
    }
    const int set = trl_set_int(component, index_attribute, index);
    // The error for an unknown name takes precedence over the result of the set, which may well
    // have succeeded with -1.
    return result != 0 ? result : set;
}

int _ui_trail_get_group_item(db_handle component, int32_t action, int32_t name_attribute, int32_t index_attribute,
                             int32_t group_attribute, const char16_t** cursor, const ui_point* position)
{
    const int result = _ui_trail_get_item(component, action, name_attribute, index_attribute, cursor, position);
    // A group is read only if the item step succeeded, the line has more values and the index is
    // now negative, meaning no item is chosen. A component without the index attribute gets the
    // fallback 0 and stops here.
    if (result != 0 || *cursor == nullptr || trl_int(component, index_attribute, 0) >= 0)
        return result;
    std::string group;
    if (trl_read_string(cursor, &group) != 0)
        return -1;
    return _ui_krn_modify(component, group_attribute, group.c_str());
}

int _ui_trl_get_cell(db_handle component, int32_t action, int32_t set_cell_operation, const char16_t** cursor,
                     const ui_point* position)
{
    std::vector<std::string> cell;
    // Fewer than two strings fail; extra ones are ignored. The first is the row and the second the
    // column, as _ui_trl_put_cell() writes them.
    if (trl_read_strings(cursor, &cell) != 0 || cell.size() < 2)
        return -1;
    // The rectangle is asked for only when both names are present; an empty pair still goes on to
    // the set or replay step below.
    if (position != nullptr && !cell[0].empty() && !cell[1].empty()) {
        ui_rect rectangle{};
        if (trl_operation(component, TRL_OP_CELL_INQUIRE,
                          {reinterpret_cast<intptr_t>(cell[0].c_str()), reinterpret_cast<intptr_t>(cell[1].c_str()),
                           TRL_ATTR_RECTANGLE, reinterpret_cast<intptr_t>(&rectangle)}) == 0)
            uiplat::_ui_dnd_set_pointer_pos(point_in(rectangle, *position));
    }
    // The addresses point into cell, which stays alive and unchanged until the replay or set
    // operation has returned.
    const std::initializer_list<intptr_t> names = {reinterpret_cast<intptr_t>(cell[0].c_str()),
                                                   reinterpret_cast<intptr_t>(cell[1].c_str())};
    if (trl_tutorial())
        return trl_replay(component, action, names) == -1 ? -1 : 0;
    return trl_operation(component, set_cell_operation, names);
}

int _ui_trl_get_drop_position(db_handle component, const char16_t** cursor, trl_drop_record* record)
{
    std::vector<int32_t> v;
    if (trl_read_ints(cursor, &v) != 0)
        return -1;
    const size_t n = v.size();
    // The count selects the layout: 3 is x, y, kind; 4 adds the zone before the kind; 5 adds
    // modifiers after the zone; 7 also has the item fraction after x, y. With 6, or outside 3 to
    // 7, the record is refused.
    if (n < 3 || n == 6 || n > 7)
        return -1;
    const int32_t width = trl_int(component, TRL_ATTR_WIDTH, 0);
    const int32_t height = trl_int(component, TRL_ATTR_HEIGHT, 0);
    // Only the three-entry layout holds plain pixels; the others hold thousandths of the
    // component. For 200 by 80, {500, 250, 100, 900, 2, 0, 1} gives the pointer (100, 20), item
    // fraction (100, 900), zone 2, modifiers 0 and kind 1.
    ui_point pointer = n == 3 ? ui_point{v[0], v[1]}
                              : ui_point{from_thousandths(v[0], width), from_thousandths(v[1], height)};
    const size_t zone_at = n == 7 ? 4 : 2;
    // The three-entry layout has no zone, so it is worked out from the pointer and the component's
    // size.
    const int32_t zone = n == 3 ? uiplat::_ui_dnd_zone_of(pointer, width, height) : v[zone_at];
    const int32_t modifiers = n >= 5 ? v[zone_at + 1] : 0;
    if (record != nullptr) {
        record->count = static_cast<int32_t>(n);
        record->has_item = n == 7 ? 1 : 0;
        if (n == 7)
            record->item = {v[2], v[3]};
    }
    store_drag_state(component, pointer, zone, modifiers);
    // The kind is the last entry in every layout. The drag state is stored before the data is
    // read, so it has already changed if this step fails.
    return read_drag_data(v[n - 1], cursor) == 0 ? 0 : -1;
}

int _ui_trl_get_drag_over_position(db_handle component, const char16_t** cursor, trl_drop_record* record)
{
    std::vector<int32_t> v;
    if (trl_read_ints(cursor, &v) != 0)
        return -1;
    const size_t n = v.size();
    // The layouts are those of a drop without the kind: 2 is x, y; 3 adds the zone; 4 adds
    // modifiers; 6 has the item fraction after x, y. No drag data follows.
    if (n < 2 || n == 5 || n > 6)
        return -1;
    const int32_t width = trl_int(component, TRL_ATTR_WIDTH, 0);
    const int32_t height = trl_int(component, TRL_ATTR_HEIGHT, 0);
    // Two and three entries hold pixels, four and six hold thousandths, so the limit differs from
    // that of the drop record, where only three entries mean pixels.
    const ui_point pointer = n <= 3 ? ui_point{v[0], v[1]}
                                    : ui_point{from_thousandths(v[0], width), from_thousandths(v[1], height)};
    const size_t zone_at = n == 6 ? 4 : 2;
    const int32_t zone = n == 2 ? uiplat::_ui_dnd_zone_of(pointer, width, height) : v[zone_at];
    const int32_t modifiers = n >= 4 ? v[zone_at + 1] : 0;
    if (record != nullptr) {
        record->count = static_cast<int32_t>(n);
        record->has_item = n == 6 ? 1 : 0;
        if (n == 6)
            record->item = {v[2], v[3]};
    }
    store_drag_state(component, pointer, zone, modifiers);
    return 0;
}

// Reads what _ui_trl_put_screen_fraction() writes. The whole screen position goes into the pointer
// and the target becomes the origin, so pointer plus target is again the screen point. A missing
// third entry means no modifiers.
int _ui_trl_get_screen_position(const char16_t** cursor)
{
    std::vector<int32_t> v;
    if (trl_read_ints(cursor, &v) != 0 || v.size() < 2)
        return -1;
    int32_t width = 0;
    int32_t height = 0;
    (void)_ui_get_screen_size(&width, &height);
    uiplat::_ui_dnd_set_pointer_pos({from_thousandths(v[0], width), from_thousandths(v[1], height)});
    uiplat::_ui_dnd_set_target_pos({0, 0});
    uiplat::_ui_dnd_set_drop_zone(1);
    uiplat::_ui_dnd_set_modifiers(v.size() >= 3 ? v[2] : 0);
    return 0;
}

int _ui_trl_put_drop_position(db_handle component, const ui_rect* item, int32_t end)
{
    return put_position_record(component, item, true, end);
}

int _ui_trl_put_drag_over_position(db_handle component, const ui_rect* item, int32_t end)
{
    return put_position_record(component, item, false, end);
}

// The pointer is relative to the target, so their sum is the screen position, stored in
// thousandths of the screen so that it fits another resolution. The line always ends here.
int _ui_trl_put_screen_fraction()
{
    ui_point pointer{0, 0};
    ui_point target{0, 0};
    (void)uiplat::_ui_dnd_get_pointer_pos(&pointer);
    (void)uiplat::_ui_dnd_get_target_pos(&target);
    int32_t width = 0;
    int32_t height = 0;
    (void)_ui_get_screen_size(&width, &height);
    return trl_write_ints({thousandths(pointer.x + target.x, width), thousandths(pointer.y + target.y, height),
                           uiplat::_ui_dnd_get_modifiers()},
                          TRL_END_LINE);
}

int _ui_trl_put_cell(db_handle component, int32_t get_cell_operation, int32_t end)
{
    const char* row = nullptr;
    const char* column = nullptr;
    const int result = trl_operation(component, get_cell_operation,
                                     {reinterpret_cast<intptr_t>(&row), reinterpret_cast<intptr_t>(&column)});
    if (result != 0)
        return result;
    // Without both a row and a column no array is written; the line is simply ended.
    if (row == nullptr || column == nullptr || row[0] == 0 || column[0] == 0)
        return _ui_trail_end_line();
    const char* cell[] = {row, column};
    return _ui_trail_write_value_by_type(2, cell, UI_TRL_STRING | UI_TRL_ARRAY, 0, end);
}

int _ui_trail_write_inquired_attr(db_handle component, int32_t attribute, int32_t end)
{
    return _ui_trail_write_attr(component, attribute, 0, end);
}

// The group is written only when it is not empty, so the number of values on the line shows the
// reader whether there is one. The item then has to leave the line open for it.
int _ui_trail_write_group_attr(db_handle component, int32_t item_attribute, int32_t group_attribute, int32_t end)
{
    const std::string group = trl_text(component, group_attribute);
    if (group.empty())
        return trl_write_text(trl_text(component, item_attribute), end);
    if (trl_write_text(trl_text(component, item_attribute), TRL_CONTINUE) != 0)
        return -1;
    return trl_write_text(group, end);
}

int _ui_trail_read_class_action_attrs(db_handle component, int32_t action, const char16_t* data)
{
    const int32_t* registered = nullptr;
    const int32_t count = _ui_trail_find_class_action(_ui_krn_get_class_id(component), action, &registered);
    // The list is copied before any attribute is set, so the loop does not depend on the
    // registered table while the sets run.
    const std::vector<int32_t> attributes(registered, registered + count);
    const char16_t* cursor = data;
    // Values have no labels in the record: each is matched to its attribute by order, so the
    // registered order is part of the trail format.
    for (int32_t attribute : attributes) {
        int32_t type = 0;
        if (_ui_krn_attr_type(attribute, &type) != 0 || type == 0)
            return -1;
        const int result = trl_read_and_set(component, attribute, type, &cursor);
        // A read failure (-2) ends the record even for tolerated attributes, since the cursor no
        // longer marks where the next value begins. A failed set is different: its value was
        // consumed, so the next attribute can still be read.
        if (result == -2)
            return -1;
        if (result != 0 && !tolerated(attribute))
            return result;
    }
    return 0;
}

// Returns -2 when the value could not be read, otherwise the result of the set. The type decides
// how the value reaches the set: arrays with their count, doubles by address, strings by pointer
// and the rest as a number.
int trl_read_and_set(db_handle component, int32_t attribute, int32_t type, const char16_t** cursor)
{
    int result = 0;
    if ((type & UI_TRL_ARRAY) != 0) {
        void* block = nullptr;
        const int count = _ui_trail_read_value_by_type(&block, cursor, type);
        if (count < 0)
            return -2;
        result = _ui_krn_class_modify(component, attribute, block, count);
        // Only string arrays own separately allocated entries; number arrays are a single block,
        // and treating their entries as pointers would release garbage.
        if (type == (UI_TRL_STRING | UI_TRL_ARRAY) || type == (UI_TRL_WSTRING | UI_TRL_ARRAY)) {
            for (int i = 0; i < count; ++i)
                freemem(static_cast<void**>(block)[i]);
        }
        freemem(block);
    } else if (type == UI_TRL_DOUBLE) {
        double value = 0.0;
        if (_ui_trail_read_value_by_type(&value, cursor, type) == -1)
            return -2;
        result = _ui_krn_class_modify(component, attribute, &value, 1);
    } else if (type == UI_TRL_STRING || type == UI_TRL_WSTRING) {
        void* text = nullptr;
        if (_ui_trail_read_value_by_type(&text, cursor, type) == -1)
            return -2;
        result = _ui_krn_class_modify(component, attribute, text, 1);
        freemem(text);
    } else {
        // Every type not handled above is read as an integer, whatever its own type number.
        int32_t value = 0;
        if (_ui_trail_read_value_by_type(&value, cursor, UI_TRL_INT) == -1)
            return -2;
        result = trl_set_int(component, attribute, value);
    }
    return result;
}

// The key numbers a Tree writes for the low five bits 1 to 14.
namespace {
// Entries 1 to 14 hold each number from 1 to 14 exactly once. The reverse search depends on this:
// a repeated number would make two keys come back as the same one.
constexpr int32_t kTreeKeyToTrail[15] = {0, 2, 3, 4, 6, 7, 8, 9, 5, 14, 10, 11, 12, 1, 13};
}

// Only the low five bits are renumbered and the higher bits pass through: 0x28 has low bits 8,
// which become 5, giving 0x25. Low values of 0 and 15 to 31 stay as they are.
int32_t _ui_trl_tree_key_to_trail(int32_t key)
{
    const int32_t low = key & 0x1F;
    return low >= 1 && low <= 14 ? (key & ~0x1F) | kTreeKeyToTrail[low] : key;
}

// Searches the table for the entry that produced the low bits: 0x25 has 5, found at position 8, so
// the key becomes 0x28 again. Low bits outside 1 to 14 match nothing and the key is returned
// unchanged.
int32_t _ui_trl_tree_key_from_trail(int32_t key)
{
    const int32_t low = key & 0x1F;
    for (int32_t original = 1; original <= 14; ++original) {
        if (kTreeKeyToTrail[original] == low)
            return (key & ~0x1F) | original;
    }
    return key;
}

} // namespace uitrl
