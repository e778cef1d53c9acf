// Inquire and modify: the kernel's side of ui_modify, ui_inquire,
// ui_retrieve and ui_free over attribute/value lists, the class-level
// variants the component kinds use (no application check, validation,
// same-value test or trace), creation lists with their grid placement,
// resource lists, the attributes of private sub-components, class defaults
// and the API trace of attributes. Each entry of a list is handled on its
// own: a failing one is reported, the walk goes on and nothing is rolled
// back. Main thread only.
//
// A list is a run of 8-byte slots ended by the id 0. Modify entries: id,
// value (int, boolean, byte and short in the low 32 bits; a double by its
// address; texts and data as the pointer) or id, count, items. Inquire
// entries: id, value address, or id, count address, items address. The
// instance slots take a value as _ui_attr_modify does: a data pointer by
// the address of the pointer, everything else as the list holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_attr_registry.h"
#include "ui/kernel/krn_class.h"

// ---- Modify ---------------------------------------------------------------------------
// ui_modify's road: attributes, _Operation and _Action entries. 0, or -1.
int _ui_krn_vmodify(db_handle component, const ui_attr_slot* list);
// One application attribute whose value the cursor points at (moved past
// it), written through modify. 0, or -1.
int _ui_krn_appl_attr_modify(db_handle component, int32_t attribute, const ui_attr_slot** cursor,
                             KrnAttrValueFn* modify);
// Count check, validation, same-value test, ghost record, component set,
// trace and the modify slot (value as a list holds it). 0, or -1.
int _ui_krn_attr_modify(db_handle component, int32_t attribute, const void* value, int32_t count,
                        KrnAttrValueFn* modify, int trail);
// 1 to go on with the modification; otherwise the unchanged-value slot's
// answer (0 without one).
[[nodiscard]] int _ui_krn_same_value_modify(db_handle component, int32_t attribute, const void* value,
                                            int32_t count);
// Appends empty elements ("", an empty wide text or 0) to every dependent
// of master that the class fills automatically, up to master's element
// count, when the dependent is empty or has in_step elements (the master's
// count before it grew; -1 for none): 0, or -1 when one could not grow.
int _ui_krn_fill_auto_dependents(db_handle component, int32_t master, int32_t in_step);
// The master array of a dependent array attribute (UI_ATTR_LIST_END for
// none), its auto flag in *automatic when given.
[[nodiscard]] int32_t _ui_krn_get_attr_master(db_handle component, int32_t attribute, int32_t* automatic);
// The class-level modify and inquire over a list. 0, or -1.
int _ui_krn_class_vmodify(db_handle component, const ui_attr_slot* list);
int _ui_krn_class_vinquire(db_handle component, const ui_attr_slot* list);
// One attribute through the class's modify (inquire) slot, the data as
// _ui_attr_modify takes it; the kernel query table's class modify and
// inquire. 0, or -1.
int krn_class_modify_attr(db_handle component, int32_t attribute, const void* data, int32_t count);
int krn_class_inquire_attr(db_handle component, int32_t attribute, void* value, int32_t* count);
// A new component's creation list (with skip_class_attrs 1 the public
// attributes its class or a PHolder already laid in are written too).
// 0, an _Action entry's result, or -1.
int _ui_krn_appl_vmodify(db_handle component, int skip_class_attrs, const ui_attr_slot* list);
// A list in memory ({id, value} or {id, count, items}) validated and
// written straight into the component's key. 0, or -1 when any failed.
int _ui_krn_res_vmodify(db_handle component, const ui_attr_slot* list);
// The modify of a class default the class key already holds. 0, or -1.
int _ui_krn_modify_class_attr(int32_t class_id, int32_t attribute, const void* value, int32_t count);

// ---- Inquire, retrieve and free ---------------------------------------------------------
// ui_inquire (copies the caller frees with ui_free) and ui_retrieve (texts
// and arrays recorded in the current callback frame). 0, or -1.
int _ui_krn_vinquire(db_handle component, const ui_attr_slot* list);
int _ui_krn_vretrieve(db_handle component, const ui_attr_slot* list);
// One attribute whose addresses the cursor points at (moved past them).
int _ui_krn_attr_inquire(db_handle component, int32_t attribute, const ui_attr_slot** cursor,
                         KrnAttrInquireFn* inquire, int retrieve, int skip_sub_components);
// ui_free over a list of {id, value} or {id, count, items}, its first id
// included. 0, or -1 at the first failure.
int _ui_krn_vfree(const ui_attr_slot* list);
// Tells the live private sub-components holding the attribute, in index
// order, each before its own. 0, or the first non-zero result.
int _ui_krn_inquire_sub_components(db_handle component, int32_t attribute, const ui_attr_slot** cursor);
// A class default into *out (texts and arrays as new copies): the item
// count of an array, 0, or -1.
int _ui_krn_inquire_class_attr(int32_t class_id, int32_t attribute, void* out);
// The value of attribute in a modify list: the item count of an array (the
// items in *out), 0 for a scalar found or not, -1 for an unknown id.
int _ui_krn_vinquire_arg_list(const ui_attr_slot* list, int32_t attribute, void* out);
// Records the texts and arrays an answered inquire list handed out in the
// current callback frame. 0, or -1.
int _ui_krn_save_inquired_values(const ui_attr_slot* list);

// ---- API trace ------------------------------------------------------------------------
// The "Modify" or "Inquire" lines of one attribute (inquire: value and count
// read through the answered addresses). 0.
int _ui_krn_trace_attr_value(db_handle component, int32_t attribute, const void* value, int32_t count,
                             int inquire);

// ---- Lists from code -----------------------------------------------------------------
// One slot of a list: an integer widened, a pointer by its address bits.
template <typename T>
constexpr ui_attr_slot krn_slot(T value)
{
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(value));
    else
        return static_cast<ui_attr_slot>(value);
}

// An attribute id that tells the text its value is: Char is char16_t for
// wide text, char for narrow text; an array's entries are a count and then
// the texts. It stands for the id wherever an id is taken. In a list the
// value after it (after the count for an array) that points at characters
// must point at Char: narrow text handed to a wide-text attribute would be
// read as wide text (a whole file as one line), so such a list does not
// compile (krn_text_values_match).
template <typename Char, bool Array = false>
struct krn_text_attr {
    int32_t id;
    constexpr operator int32_t() const { return id; }
};

namespace krn_text_check {

template <typename T>
struct text_attr : std::false_type {};
template <typename Char, bool Array>
struct text_attr<krn_text_attr<Char, Array>> : std::true_type {
    using character = Char;
    static constexpr bool array = Array;
};

// The character type a value points at through its pointers, const
// dropped; void for a value that points at no character.
template <typename T>
struct pointee {
    using type = void;
};
template <typename T>
struct pointee<T*> {
    using inner = std::remove_cv_t<T>;
    using type = std::conditional_t<std::is_pointer_v<inner>, typename pointee<inner>::type, inner>;
};
template <typename T>
inline constexpr bool is_character =
    std::is_same_v<T, char> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>;

template <typename List, size_t At>
constexpr bool value_fits()
{
    using Entry = std::tuple_element_t<At, List>;
    if constexpr (!text_attr<Entry>::value) {
        return true;
    } else {
        constexpr size_t value_at = At + (text_attr<Entry>::array ? 2 : 1);
        if constexpr (value_at >= std::tuple_size_v<List>) {
            return true;
        } else {
            using Points = typename pointee<std::tuple_element_t<value_at, List>>::type;
            return !is_character<Points> || std::is_same_v<Points, typename text_attr<Entry>::character>;
        }
    }
}

template <typename List, size_t... At>
constexpr bool all_fit(std::index_sequence<At...>)
{
    return (value_fits<List, At>() && ...);
}

} // namespace krn_text_check

// True when every text attribute of the list's arguments is followed by
// text of its own kind (or by a value that is no text pointer).
template <typename... Args>
inline constexpr bool krn_text_values_match =
    krn_text_check::all_fit<std::tuple<std::decay_t<Args>...>>(std::index_sequence_for<Args...>{});

// The variadic forms: the arguments are the list's slots, the ending 0
// added here.
template <typename... Args>
int _ui_krn_modify(db_handle component, Args... args)
{
    const ui_attr_slot list[] = {krn_slot(args)..., 0};
    return _ui_krn_vmodify(component, list);
}
template <typename... Args>
int _ui_krn_inquire(db_handle component, Args... args)
{
    const ui_attr_slot list[] = {krn_slot(args)..., 0};
    return _ui_krn_vinquire(component, list);
}
template <typename... Args>
int _ui_krn_class_modify_list(db_handle component, Args... args)
{
    const ui_attr_slot list[] = {krn_slot(args)..., 0};
    return _ui_krn_class_vmodify(component, list);
}
template <typename... Args>
int _ui_krn_class_inquire_list(db_handle component, Args... args)
{
    const ui_attr_slot list[] = {krn_slot(args)..., 0};
    return _ui_krn_class_vinquire(component, list);
}
