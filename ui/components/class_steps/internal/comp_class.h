// What every kind's class shares: the registration of its class record
// (private attributes, defaults, application attributes, dependencies,
// operations, item attributes and trail actions) described as one record,
// the defaults most kinds' lists start with, and the refusal of an
// attribute that may not change once the component is managed. Main thread
// only; the record's lists stay the kind's own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ui/components/class_steps/internal/comp_attrs.h"

namespace comp {

// One list of a class record: its entries and their count (none: null).
template <typename T>
struct class_list {
    const T* entries = nullptr;
    int32_t count = 0;

    constexpr class_list() = default;
    template <size_t N>
    constexpr class_list(const T (&list)[N]) : entries(list), count(static_cast<int32_t>(N))
    {
    }
};

// How the defaults reach the class key: added to what it holds, or each
// one replacing the value the key already holds for its attribute.
enum class DefaultsMode { Add, Replace };
// How the trail actions are numbered: after the superclass's (Add), or
// from 0 (Set).
enum class TrailMode { Add, Set };

// What a kind registers on its class key beside its methods; a list left
// out is not registered at all.
struct class_record {
    const ui_krn_private_attr* private_attrs = nullptr; // ends at UI_ATTR_LIST_END
    const ui_attr_default* defaults = nullptr;          // ends at UI_ATTR_END
    DefaultsMode defaults_mode = DefaultsMode::Add;
    class_list<int32_t> application_attrs{};
    class_list<ui_krn_attr_dependency> dependencies{};
    class_list<int32_t> operations{};
    class_list<ui_krn_op_item_attrs> item_attrs{};
    class_list<int32_t> trail_actions{};
    TrailMode trail_mode = TrailMode::Add;
};

// The defaults a kind that a layout places by attachments starts its list
// with: attached at no edge, no offsets.
inline constexpr ui_attr_default PLACEMENT_DEFAULTS[] = {
    {ATTR_ATTACH_LEFT, 0},  {ATTR_ATTACH_RIGHT, 0}, {ATTR_ATTACH_TOP, 0},    {ATTR_ATTACH_BOTTOM, 0},
    {ATTR_HORZ_OFFSET, -1}, {ATTR_VERT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1},   {ATTR_BOTTOM_OFFSET, -1},
    {ATTR_LEFT_OFFSET, -1}, {ATTR_RIGHT_OFFSET, -1},
};
// A kind's default list: PLACEMENT_DEFAULTS, then the kind's own entries
// (the last one UI_ATTR_END).
template <size_t N>
[[nodiscard]] std::array<ui_attr_default, std::size(PLACEMENT_DEFAULTS) + N>
after_placement_defaults(const ui_attr_default (&own)[N])
{
    std::array<ui_attr_default, std::size(PLACEMENT_DEFAULTS) + N> list{};
    size_t at = 0;
    for (const ui_attr_default& entry : PLACEMENT_DEFAULTS)
        list[at++] = entry;
    for (const ui_attr_default& entry : own)
        list[at++] = entry;
    return list;
}
// What FontSize's default points at: 0.0, the size the style gives.
inline constexpr double FONT_SIZE_DEFAULT = 0.0;

// An operation's item attributes: its whole list, or, for the modify forms
// of an insert operation, the insert list without its leading placement.
template <size_t N>
constexpr ui_krn_op_item_attrs whole(int32_t operation, const int32_t (&list)[N])
{
    return {operation, list, static_cast<int32_t>(N)};
}
template <size_t N>
constexpr ui_krn_op_item_attrs without_placement(int32_t operation, const int32_t (&list)[N])
{
    return {operation, list + 1, static_cast<int32_t>(N - 1)};
}

// Registers the record's lists on the class key in the order above,
// stopping at the first failure: 0, or -1 after one report under the
// caller's name.
int register_class_record(const char* caller, db_handle class_key, const class_record& record);

// 0 while the component is not managed; once it is, reports that the
// attribute cannot change after managing the kind (its name in the
// report) and gives -1.
int refuse_once_managed(db_handle component, int32_t attribute, const char* kind);
// The same refusal for UI_set_font_Op.
int refuse_font_once_managed(db_handle component, const char* kind);

// The keyclass of a kind's own popup menu, a MenuPane sub-component: made
// once per process from the MenuPane class, with Style, StyleAware and
// _StyleID held by the component that owns the menu, so the menu follows
// its owner's look. KRN_NO_KEYCLASS after a report when it cannot be made.
[[nodiscard]] uint16_t popup_menu_keyclass(db_handle owner);

} // namespace comp
