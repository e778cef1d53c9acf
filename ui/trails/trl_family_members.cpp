// This module implements the members of the trail reader and writer family
// that the superclass and the item, list, Tree and Dialog kinds choose by
// action.
#include <cstring>
#include <string>
#include <vector>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_menu.h"
#include "ui/kernel/krn_screen.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_keys.h"
#include "ui/platform/plat_drag.h"
#include "ui/platform/plat_input_codes.h"
#include "ui/trails/internal/trl_family_internal.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_family.h"
#include "ui/trails/trl_output.h"

namespace uitrl {

namespace {

// Marks a coordinate that is not set. fraction_of and position_of pass it through unscaled, so an
// unset place survives being written to the trail and read back.
constexpr int32_t kUnsetPosition = -32768;
constexpr double kUnsetFraction = -32768.0;
// Pixel results below this count as unset; -16384 itself is still kept as a place.
constexpr int32_t kUnsetLimit = -16384;

// The drop or drag-over reader of the superclass: a record, when the line
// holds one, that the component must accept (drops only).
int read_drop_like(db_handle component, int32_t action, const char16_t* data, bool drop)
{
    // Stays false for a null or empty line. The component is then not asked whether it accepts the
    // drag, but the action is still replayed or the component displayed.
    bool read = false;
    if (data != nullptr && *data != 0) {
        const char16_t* cursor = data;
        const int result = drop ? _ui_trl_get_drop_position(component, &cursor, nullptr)
                                : _ui_trl_get_drag_over_position(component, &cursor, nullptr);
        if (result != 0)
            return -1;
        read = true;
    }
    // Asked only after the record has been read, because reading it is what fills the drag state.
    // The check comes before the tutorial branch, so a refused drop is not replayed either.
    if (drop && read && uiplat::_ui_dnd_accepts_drag(component) == 0)
        return -1;
    // Only -1 from the replay counts as a failure; every other result becomes 0.
    if (trl_tutorial())
        return trl_replay(component, action, {}) == -1 ? -1 : 0;
    if (drop)
        (void)_ui_krn_display_component(component);
    return 0;
}

// The rectangle of the named item, when it has one.
bool item_rectangle(db_handle component, const std::string& item, ui_rect* rectangle)
{
    // With no name the rectangle stays untouched and the caller writes a position relative to the
    // component alone.
    if (item.empty())
        return false;
    *rectangle = {};
    // The name and the rectangle travel as addresses, so both must live until the operation
    // returns. A rectangle of 0 by 0 counts as none, while one of 0 by 20 is used.
    return trl_operation(component, TRL_OP_ITEM_INQUIRE,
                         {reinterpret_cast<intptr_t>(item.c_str()), TRL_ATTR_RECTANGLE,
                          reinterpret_cast<intptr_t>(rectangle)}) == 0 &&
           (rectangle->width > 0 || rectangle->height > 0);
}

// Writes the position with the line left open and then the item name, which ends it.
// read_item_position relies on this order.
int put_item_position(db_handle component, bool drop)
{
    ui_rect rectangle{};
    const std::string item = trl_text(component, TRL_ATTR_DROP_ITEM);
    // A null rectangle tells the position writers to leave out the point within the item.
    const ui_rect* relative = item_rectangle(component, item, &rectangle) ? &rectangle : nullptr;
    const int written = drop ? _ui_trl_put_drop_position(component, relative, TRL_CONTINUE)
                             : _ui_trl_put_drag_over_position(component, relative, TRL_CONTINUE);
    if (written != 0)
        return -1;
    return trl_write_text(item, TRL_END_LINE);
}

// Reads what put_item_position writes: an optional position record, then a required item name.
int read_item_position(db_handle component, int32_t action, const char16_t* data, bool drop)
{
    const char16_t* cursor = trl_values_line(data);
    if (cursor == nullptr)
        return -1;
    // Kept because the position reader may move the cursor before it fails.
    const char16_t* start = cursor;
    trl_drop_record record;
    const int position = drop ? _ui_trl_get_drop_position(component, &cursor, &record)
                              : _ui_trl_get_drag_over_position(component, &cursor, &record);
    // A record that cannot be read is not an error here: the same text is read again from its
    // start as an item name. From here on, position tells whether the drag state was filled from
    // this line.
    if (position != 0)
        cursor = start; // the item stands alone on the line
    // The name is required even after a good position, so running out of text is bad data.
    if (cursor == nullptr)
        return -1;
    // The point inside the item is used only when the record was read completely and held one,
    // that is with 7 values for a drop or 6 for a drag-over. Testing position as well keeps out a
    // record left half filled by a failed read.
    const ui_point* at = position == 0 && record.has_item != 0 ? &record.item : nullptr;
    const int result = _ui_trail_get_item(component, action, TRL_ATTR_DROP_ITEM, TRL_ATTR_DROP_ITEM_INDEX, &cursor, at);
    if (result != 0)
        return result;
    // The item has been handled by now, and nothing here undoes it when the component refuses the
    // drag. A line without a position record skips the question.
    if (drop && position == 0 && uiplat::_ui_dnd_accepts_drag(component) == 0)
        return -1;
    if (drop)
        (void)_ui_krn_display_component(component);
    return 0;
}

// Ctrl has to be the only modifier and the key number bits have to be zero. Both cases of the
// letter match, so Caps Lock makes no difference.
bool is_select_all(int32_t key)
{
    const uint32_t code = static_cast<uint32_t>(key);
    const uint32_t character = code & UI_KEY_CHAR_MASK;
    return (code & UI_KEY_MODIFIER_MASK) == UI_KEY_CTRL && (code & UI_KEY_NUMBER_MASK) == 0 &&
           (character == u'A' || character == u'a');
}

// Pixels of a screen fraction, rounded to the nearest: the converter cuts,
// and a fraction written with six decimals would come back a pixel short.
int32_t pixels_of(double fraction, bool horizontal)
{
    // One pixel is converted to a fraction to learn the size of a step on this axis; half of that
    // step is the rounding offset.
    const int32_t one = 1;
    double half = 0.0;
    if (horizontal)
        _ui_fraction_from_pixels(&one, nullptr, &half, nullptr);
    else
        _ui_fraction_from_pixels(nullptr, &one, nullptr, &half);
    half /= 2;
    // The nudge goes away from zero, since cutting goes towards it. If a pixel is 0.001 of the
    // width, 0.332999 becomes 0.333499 and is cut to 333 instead of 332; -0.332999 gives -333 in
    // the same way.
    const double nudged = fraction < 0 ? fraction - half : fraction + half;
    int32_t x = 0;
    int32_t y = 0;
    if (horizontal)
        _ui_fraction_to_pixels(&x, nullptr, &nudged, nullptr);
    else
        _ui_fraction_to_pixels(nullptr, &y, nullptr, &nudged);
    return horizontal ? x : y;
}

// The dialog's place from a screen fraction, unset for the marker or a
// place far off the screen.
int32_t position_of(double fraction, bool horizontal)
{
    // Tested before any conversion, as the marker is not a fraction and must not be scaled. The
    // cast drops decimals, so -32768.4 is taken as the marker too.
    if (static_cast<int32_t>(fraction) == kUnsetPosition)
        return kUnsetPosition;
    const int32_t pixels = pixels_of(fraction, horizontal);
    // On a screen 1000 pixels wide, a fraction of -20.0 gives -20000 pixels, which is below the
    // limit and so becomes unset; -0.5 gives -500 and is kept as a place partly or wholly off the
    // screen.
    return pixels < kUnsetLimit ? kUnsetPosition : pixels;
}

// The way back from position_of. The marker is written as it stands, because scaling it would give
// a fraction the reader could no longer recognize.
double fraction_of(int32_t pixels, bool horizontal)
{
    if (pixels == kUnsetPosition)
        return kUnsetFraction;
    double fraction = 0.0;
    if (horizontal)
        _ui_fraction_from_pixels(&pixels, nullptr, &fraction, nullptr);
    else
        _ui_fraction_from_pixels(nullptr, &pixels, nullptr, &fraction);
    return fraction;
}

// An empty vector writes an array without values, which the Move and Resize readers take as the
// order to maximize.
int write_doubles(const std::vector<double>& values)
{
    return _ui_trail_write_value_by_type(static_cast<int32_t>(values.size()), values.data(),
                                         UI_TRL_DOUBLE | UI_TRL_ARRAY, 0, TRL_END_LINE);
}

// Maximizes a dialog the empty Move or Resize record names.
int maximize(db_handle dialog)
{
    // A dialog that is already maximized is left alone and reported as a success, so the attribute
    // is not set a second time.
    return trl_int(dialog, TRL_ATTR_MAXIMIZED, 0) != 0 ? 0 : trl_set_int(dialog, TRL_ATTR_MAXIMIZED, 1);
}

// Runs a geometry operation with ForceOnScreen off, as the recorded place
// may lie partly off the screen on purpose.
int set_geometry(db_handle dialog, int32_t operation, std::initializer_list<intptr_t> values)
{
    // A dialog without the attribute skips both the switching off and the restoring.
    const bool forced = _ui_krn_has_attr(dialog, TRL_ATTR_FORCE_ON_SCREEN) != 0;
    const int32_t force = forced ? trl_int(dialog, TRL_ATTR_FORCE_ON_SCREEN, 0) : 0;
    if (forced)
        (void)_ui_attr_modify_int(dialog, TRL_ATTR_FORCE_ON_SCREEN, 0);
    const int result = trl_operation(dialog, operation, values);
    // Restored whether or not the operation succeeded. A return placed between the two changes
    // would leave ForceOnScreen off for good.
    if (forced)
        (void)_ui_attr_modify_int(dialog, TRL_ATTR_FORCE_ON_SCREEN, force);
    return result;
}

// A read selection: replayed with its count and names in tutorial mode,
// else set, a single name also as the last entered item when asked.
int select_names(db_handle component, int32_t action, const std::vector<std::string>& names, bool last_entered)
{
    if (trl_tutorial()) {
        // The pointers borrow the text of names, so names must not change or go away before the
        // replay returns.
        std::vector<const char*> pointers;
        for (const std::string& name : names)
            pointers.push_back(name.c_str());
        return trl_replay(component, action,
                          {static_cast<intptr_t>(pointers.size()), reinterpret_cast<intptr_t>(pointers.data())}) == -1
                   ? -1
                   : 0;
    }
    const int result = trl_set_texts(component, TRL_ATTR_SELECTED_NAMES, names);
    // Two or more names, or none, leave the last entered item as it was. Failing to set it does
    // not fail the selection.
    if (result == 0 && names.size() == 1 && last_entered)
        (void)trl_set_text(component, TRL_ATTR_LAST_ENTERED_ITEM, names[0]);
    return result;
}

} // namespace

// ---- Writers ----------------------------------------------------------------------------------

int _ui_trl_put_drop(db_handle component)
{
    return _ui_trl_put_drop_position(component, nullptr, TRL_END_LINE);
}

int _ui_trl_put_drag_over(db_handle component)
{
    return _ui_trl_put_drag_over_position(component, nullptr, TRL_END_LINE);
}

int _ui_trl_put_screen_position(db_handle)
{
    return _ui_trl_put_screen_fraction();
}

int _ui_trl_put_key_pressed(db_handle component)
{
    // The number itself is passed in the pointer argument, not its address. The line stays open
    // after it, and the key's text written below ends it. _ui_trl_get_key_pressed reads back only
    // the number.
    const int32_t key = trl_int(component, TRL_ATTR_KEY_PRESSED, 0);
    if (_ui_trail_write_value_by_type(0, reinterpret_cast<const void*>(static_cast<intptr_t>(key)), UI_TRL_INT, 0, -1) !=
        0)
        return -1;
    // A key without a text is written as an empty string, so that the line is ended all the same.
    const char16_t* text = _ui_key_to_text(static_cast<uint32_t>(key), 0, 0);
    return _ui_trail_write_value_by_type(0, text != nullptr ? text : u"", UI_TRL_WSTRING, 0, TRL_END_LINE);
}

int _ui_trl_put_selected_names(db_handle component)
{
    return _ui_trail_write_inquired_attr(component, TRL_ATTR_SELECTED_NAMES, TRL_END_LINE);
}

int _ui_trl_put_group_selected_names(db_handle component)
{
    // After Ctrl+A a single -1 stands for the whole selection. _ui_trl_get_group_selected_names
    // takes a negative count as all names, so playback selects whatever names the component has
    // then, not those it had while recording.
    if (is_select_all(trl_int(component, TRL_ATTR_LAST_KEY_PRESSED, 0)))
        return _ui_trail_write_value_by_type(0, reinterpret_cast<const void*>(intptr_t{-1}), UI_TRL_INT, 0,
                                             TRL_END_LINE);
    return _ui_trail_write_inquired_attr(component, TRL_ATTR_SELECTED_NAMES, TRL_END_LINE);
}

int _ui_trl_put_entered_item(db_handle component)
{
    return trl_write_text(trl_inquired_text(component, TRL_ATTR_LAST_ENTERED_ITEM), TRL_END_LINE);
}

int _ui_trl_put_drag_item(db_handle component)
{
    return trl_write_text(trl_text(component, TRL_ATTR_DRAG_ITEM), TRL_END_LINE);
}

int _ui_trl_put_drop_item(db_handle component)
{
    return put_item_position(component, true);
}

int _ui_trl_put_drag_over_item(db_handle component)
{
    return put_item_position(component, false);
}

int _ui_trl_put_tree_key(db_handle component)
{
    // The values are copied so that the renumbering below changes only what is written and not the
    // attribute's own values.
    std::vector<int32_t> pair;
    const int32_t* values = nullptr;
    const int count = _ui_attr_retrieve(component, TRL_ATTR_TREE_KEY_PRESSED, &values);
    for (int i = 0; i < count && values != nullptr; ++i)
        pair.push_back(values[i]);
    // Only the second value is a key number; a shorter array is written unchanged.
    if (pair.size() >= 2)
        pair[1] = _ui_trl_tree_key_to_trail(pair[1]);
    return trl_write_ints(pair, TRL_END_LINE);
}

int _ui_trl_put_move(db_handle dialog)
{
    // A maximized dialog has no place worth recording, so an empty array is written and
    // _ui_trl_get_move maximizes the dialog.
    if (trl_int(dialog, TRL_ATTR_MAXIMIZED, 0) != 0)
        return write_doubles({});
    return write_doubles({fraction_of(trl_int(dialog, TRL_ATTR_X_POS, kUnsetPosition), true),
                          fraction_of(trl_int(dialog, TRL_ATTR_Y_POS, kUnsetPosition), false)});
}

int _ui_trl_put_resize(db_handle dialog)
{
    if (trl_int(dialog, TRL_ATTR_MAXIMIZED, 0) != 0)
        return write_doubles({});
    // The order is x, y, width, height, as _ui_trl_get_resize expects. An unset x or y goes out as
    // the marker, while a missing size goes out as 0.
    return write_doubles({fraction_of(trl_int(dialog, TRL_ATTR_X_POS, kUnsetPosition), true),
                          fraction_of(trl_int(dialog, TRL_ATTR_Y_POS, kUnsetPosition), false),
                          fraction_of(trl_int(dialog, TRL_ATTR_WIDTH, 0), true),
                          fraction_of(trl_int(dialog, TRL_ATTR_HEIGHT, 0), false)});
}

// ---- Readers ----------------------------------------------------------------------------------

int _ui_trl_get_drop(db_handle component, int32_t action, const char16_t* data)
{
    return read_drop_like(component, action, data, true);
}

int _ui_trl_get_drag_over(db_handle component, int32_t action, const char16_t* data)
{
    return read_drop_like(component, action, data, false);
}

int _ui_trl_get_nothing_position(db_handle component, int32_t action, const char16_t* data)
{
    if (data != nullptr && *data != 0) {
        const char16_t* cursor = data;
        if (_ui_trl_get_screen_position(&cursor) != 0)
            return -1;
    } else {
        // A line without a position resets the drag state, so that values from an earlier drag do
        // not linger. The target and zone are the same ones a line with a screen position sets.
        uiplat::_ui_dnd_set_pointer_pos({0, 0});
        uiplat::_ui_dnd_set_target_pos({0, 0});
        uiplat::_ui_dnd_set_drop_zone(1);
        uiplat::_ui_dnd_set_modifiers(0);
    }
    if (trl_tutorial())
        return trl_replay(component, action, {}) == -1 ? -1 : 0;
    return 0;
}

int _ui_trl_get_focus(db_handle component, int32_t action, const char16_t*)
{
    if (trl_tutorial())
        return trl_replay(component, action, {}) == -1 ? -1 : 0;
    const db_handle device = _ui_krn_get_device(component);
    if (device == DB_HANDLE_ERROR)
        return -1;
    // The device is not given focus within itself. A failed focus change is ignored; the result is
    // that of activating the dialog.
    if (component != device)
        (void)_ui_krn_set_device_focus(component);
    return trl_operation(device, TRL_OP_ACTIVATE_DIALOG, {});
}

int _ui_trl_get_key_pressed(db_handle component, int32_t, const char16_t* data)
{
    const char16_t* cursor = data;
    int32_t key = 0;
    // Only the leading number is read; the key text the writer puts behind it is left alone.
    if (cursor == nullptr || trl_read_int(&cursor, &key) != 0)
        return -1;
    return trl_set_int(component, TRL_ATTR_KEY_PRESSED, key);
}

int _ui_trl_get_selected_names(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    std::vector<std::string> names;
    if (cursor == nullptr || trl_read_strings(&cursor, &names) != 0)
        return -1;
    // Not every component using this reader has a last entered item, so this is checked first. The
    // group reader passes true without asking.
    return select_names(component, action, names, _ui_krn_appl_attr_is_valid(component, TRL_ATTR_LAST_ENTERED_ITEM) != 0);
}

int _ui_trl_get_group_selected_names(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = trl_values_line(data);
    int32_t count = 0;
    if (cursor == nullptr || trl_read_int(&cursor, &count) != 0)
        return -1;
    std::vector<std::string> names;
    // A negative count means all names: the selectable ones or, if that list is empty, every name.
    // The loop below then does not run.
    if (count < 0) {
        names = trl_texts(component, TRL_ATTR_SELECTABLE_NAMES);
        if (names.empty())
            names = trl_texts(component, TRL_ATTR_NAMES);
    }
    // With a count of 2 and only one name on the line, the second read fails and nothing is set,
    // as the selection is applied only after the loop. A count of 0 selects nothing.
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        if (cursor == nullptr || trl_read_string(&cursor, &name) != 0)
            return -1;
        names.push_back(name);
    }
    return select_names(component, action, names, true);
}

int _ui_trl_get_entered_item(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    if (cursor == nullptr)
        return -1;
    return _ui_trail_get_item(component, action, TRL_ATTR_LAST_ENTERED_ITEM, TRL_ATTR_LAST_ENTERED_ITEM_ID, &cursor,
                              nullptr);
}

int _ui_trl_get_drag_item(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    if (cursor == nullptr)
        return -1;
    const int result =
        _ui_trail_get_item(component, action, TRL_ATTR_DRAG_ITEM, TRL_ATTR_DRAG_ITEM_INDEX, &cursor, nullptr);
    // The component becomes the drag source only once its item has been read successfully; a
    // tutorial replay does not touch the source.
    if (result == 0 && !trl_tutorial())
        (void)uiplat::_ui_dnd_set_drag_component(component);
    return result;
}

int _ui_trl_get_drop_item(db_handle component, int32_t action, const char16_t* data)
{
    return read_item_position(component, action, data, true);
}

int _ui_trl_get_drag_over_item(db_handle component, int32_t action, const char16_t* data)
{
    return read_item_position(component, action, data, false);
}

int _ui_trl_get_tree_key(db_handle component, int32_t, const char16_t* data)
{
    const char16_t* cursor = data;
    std::vector<int32_t> pair;
    if (cursor == nullptr || trl_read_ints(&cursor, &pair) != 0)
        return -1;
    // Undoes the renumbering of _ui_trl_put_tree_key before the value is set. Both sides must
    // treat the same element.
    if (pair.size() >= 2)
        pair[1] = _ui_trl_tree_key_from_trail(pair[1]);
    return _ui_krn_class_modify(component, TRL_ATTR_TREE_KEY_PRESSED, pair.data(), static_cast<int32_t>(pair.size()));
}

int _ui_trl_get_move(db_handle dialog, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    std::vector<double> fractions;
    if (cursor == nullptr || trl_read_doubles(&cursor, &fractions) != 0)
        return -1;
    // In tutorial mode a maximize record succeeds without being replayed.
    if (fractions.empty())
        return trl_tutorial() ? 0 : maximize(dialog);
    if (fractions.size() < 2)
        return -1;
    // The replay gets pixels, not the fractions of the line. Values after the second are ignored.
    const int32_t x = position_of(fractions[0], true);
    const int32_t y = position_of(fractions[1], false);
    if (trl_tutorial())
        return trl_replay(dialog, action, {x, y}) == -1 ? -1 : 0;
    // The maximized state is left first, so that the new place is applied to a dialog in its
    // normal state.
    if (trl_int(dialog, TRL_ATTR_MAXIMIZED, 0) != 0)
        (void)trl_set_int(dialog, TRL_ATTR_MAXIMIZED, 0);
    return set_geometry(dialog, TRL_OP_SET_COMPONENT_POS, {x, y});
}

int _ui_trl_get_resize(db_handle dialog, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    std::vector<double> fractions;
    if (cursor == nullptr || trl_read_doubles(&cursor, &fractions) != 0)
        return -1;
    if (fractions.empty())
        return trl_tutorial() ? 0 : maximize(dialog);
    if (fractions.size() != 2 && fractions.size() != 4)
        return -1;
    // Index of the width: 2 when a place comes first, 0 when the line holds only a size. In the
    // second case x and y keep the marker.
    const size_t size_at = fractions.size() == 4 ? 2 : 0;
    ui_rect rectangle{kUnsetPosition, kUnsetPosition, 0, 0};
    if (size_at == 2) {
        rectangle.x = position_of(fractions[0], true);
        rectangle.y = position_of(fractions[1], false);
    }
    // Sizes go through pixels_of directly, as the unset marker has a meaning only for places.
    rectangle.width = pixels_of(fractions[size_at], true);
    rectangle.height = pixels_of(fractions[size_at + 1], false);
    const char* name = _ui_krn_get_name(dialog);
    const int32_t min_width = trl_int(dialog, TRL_ATTR_MIN_WIDTH, 0);
    const int32_t min_height = trl_int(dialog, TRL_ATTR_MIN_HEIGHT, 0);
    // A recorded width of 180 with a minimum of 200 is reported and becomes 200. This and the
    // height check come before the tutorial branch, so the replay also gets the limited size.
    if (rectangle.width < min_width) {
        uimsg_info(UIMSG_USER,
                   "%s: attempted resize width of %s = %d, smaller than min width %d - limit size to min size",
                   "_ui_trl_get_resize", name != nullptr ? name : "", rectangle.width, min_width);
        rectangle.width = min_width;
    }
    if (rectangle.height < min_height) {
        uimsg_info(UIMSG_USER,
                   "%s: attempted resize height of %s = %d, smaller than min height %d - limit size to min size",
                   "_ui_trl_get_resize", name != nullptr ? name : "", rectangle.height, min_height);
        rectangle.height = min_height;
    }
    if (trl_tutorial())
        return trl_replay(dialog, action, {rectangle.x, rectangle.y, rectangle.width, rectangle.height}) == -1 ? -1
                                                                                                                  : 0;
    if (trl_int(dialog, TRL_ATTR_MAXIMIZED, 0) != 0)
        (void)trl_set_int(dialog, TRL_ATTR_MAXIMIZED, 0);
    // The operation gets the address of a local rectangle, which is valid only until it returns.
    return set_geometry(dialog, TRL_OP_SET_COMPONENT_RECT, {reinterpret_cast<intptr_t>(&rectangle)});
}

int _ui_trl_get_minimize(db_handle dialog, int32_t action, const char16_t*)
{
    if (trl_tutorial())
        return trl_replay(dialog, action, {}) == -1 ? -1 : 0;
    return trl_set_int(dialog, TRL_ATTR_MINIMIZED, 1);
}

int _ui_trl_get_restore(db_handle dialog, int32_t action, const char16_t*)
{
    if (trl_tutorial())
        return trl_replay(dialog, action, {}) == -1 ? -1 : 0;
    return trl_set_int(dialog, TRL_ATTR_MINIMIZED, 0);
}

// ---- Text kinds --------------------------------------------------------------------------------

int _ui_trl_put_selection_position(db_handle component)
{
    int32_t start = 0;
    int32_t end = 0;
    const int result = trl_operation(component, TRL_OP_GET_SELECTION_POSITION,
                                     {reinterpret_cast<intptr_t>(&start), reinterpret_cast<intptr_t>(&end)});
    if (result != 0)
        return result;
    // Stays -1 if the caret cannot be asked for, which leaves the ends in their normal order. For
    // a selection from 3 to 8, a caret at 3 writes 8, 3, and a caret at 8 writes 3, 8.
    int32_t caret = -1;
    if (start != end)
        (void)trl_operation(component, TRL_OP_GET_CARET_POSITION, {reinterpret_cast<intptr_t>(&caret)});
    // Read back as anchor and caret: a caret at the selection's start goes
    // second.
    const std::vector<int32_t> ends = start != end && caret == start ? std::vector<int32_t>{end, start}
                                                                      : std::vector<int32_t>{start, end};
    return trl_write_ints(ends, TRL_END_LINE);
}

int _ui_trl_get_value(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    std::u16string value;
    if (cursor == nullptr || trl_read_wide(&cursor, &value) != 0)
        return -1;
    if (trl_tutorial()) {
        if (trl_replay(component, action, {reinterpret_cast<intptr_t>(value.c_str())}) == -1)
            return -1;
    } else {
        // Rich text has to be switched on and the component must have RichValue; otherwise the
        // text goes into Value.
        const bool rich =
            trl_int(component, TRL_ATTR_RICH_TEXT, 0) != 0 && _ui_krn_has_attr(component, TRL_ATTR_RICH_VALUE) != 0;
        if (_ui_krn_class_modify(component, rich ? TRL_ATTR_RICH_VALUE : TRL_ATTR_VALUE, value.c_str(), 1) == -1)
            return -1;
    }
    // Done in tutorial mode as well. The component may have been destroyed by what the replay or
    // the modify set off, so its handle is checked before it is used again.
    if (db_is_key_handle(component) == 1 && _ui_krn_has_attr(component, TRL_ATTR_TEXT_CHANGED) != 0)
        (void)_ui_attr_modify_int(component, TRL_ATTR_TEXT_CHANGED, 1);
    return 0;
}

int _ui_trl_get_value_update(db_handle component, int32_t action, const char16_t* data)
{
    if (data == nullptr)
        return -1;
    // Leading blanks are skipped so that a line of blanks counts as empty: it succeeds, sets
    // nothing and fires no Update.
    const char16_t* rest = data;
    while (*rest == u' ' || *rest == u'\t')
        ++rest;
    if (*rest == 0)
        return 0;
    if (_ui_trl_get_value(component, action, rest) != 0)
        return -1;
    // Setting the value can run code that destroys the component, and no action can be fired on it
    // then.
    if (db_is_key_handle(component) != 1)
        return -1;
    // The Update reaches the callbacks but not the output trail: the line
    // that brought the value is written itself, and a replay's own trail
    // must play back to the same trail.
    const int output = _ui_krn_get_trail_output(component, UI_ACTION_UPDATE);
    // Only an output setting of exactly 1 is switched off and later put back; any other result is
    // left as it is.
    if (output == 1)
        (void)_ui_krn_set_trail_output(component, UI_ACTION_UPDATE, 0);
    const int fired = _ui_krn_fire_action(component, UI_ACTION_UPDATE);
    // Put back whatever the action returned, or later Updates of this component would be missing
    // from the trail. The action's own result is kept and returned.
    if (output == 1)
        (void)_ui_krn_set_trail_output(component, UI_ACTION_UPDATE, 1);
    return fired;
}

int _ui_trl_get_selection_position(db_handle component, int32_t action, const char16_t* data)
{
    const char16_t* cursor = data;
    std::vector<int32_t> ends;
    // Both ends are needed. The set operation uses only the first two values, while the replay
    // gets the address of the whole array.
    if (cursor == nullptr || trl_read_ints(&cursor, &ends) != 0 || ends.size() < 2)
        return -1;
    if (trl_tutorial())
        return trl_replay(component, action, {reinterpret_cast<intptr_t>(ends.data())}) == -1 ? -1 : 0;
    // The ends are passed in the order read, without sorting: 8, 3 makes 8 the anchor and 3 the
    // caret, which keeps the direction of the selection.
    return trl_operation(component, TRL_OP_SET_SELECTION_POSITION, {ends[0], ends[1]});
}

} // namespace uitrl
