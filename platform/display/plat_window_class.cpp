// This module implements the window handle table, the global atom table,
// window classes and window properties. Handles are slot numbers with a
// generation, so a destroyed window's handle stays invalid after its slot is
// reused. The tables are process-wide under one lock; a window's own record
// is touched only by its thread.
#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Everything here hangs on two tables and one mutex: handles find windows through slots, while
// class names and property names both become atoms. Registering a class or setting a property by
// string takes a reference on its atom, and unregistering or removing gives it back. Classes also
// count their windows through plat_window_class_find and plat_window_class_release, which holds
// off unregistering. Helpers ending in _locked expect the caller to hold plat_handles_lock; handle
// lookup takes no lock and relies on the slots' atomics.
constexpr uint32_t SLOT_COUNT = 0x10000;

// A handle matches only while its generation equals the slot's; the generation stays after
// release, so the next allocation can step on from it.
struct Slot {
    std::atomic<PlatWindow*> window{nullptr};
    std::atomic<uint16_t> generation{0};
};

Slot s_slots[SLOT_COUNT];
std::vector<uint32_t> s_free_slots;
// Slot 0 is never given out, so a handle with a zero low word is always invalid.
uint32_t s_next_slot = 1;

// Atoms: integer atoms are below 0xC000; string atoms from 0xC000 up.
constexpr uint16_t STRING_ATOM_FIRST = 0xC000;

// An entry's index is part of its atom (0xC000 + index), so entries are never erased or moved. A
// count of zero marks one free for reuse.
struct AtomEntry {
    std::u16string name;
    uint32_t references;
};

std::vector<AtomEntry>& atoms()
{
    static std::vector<AtomEntry> table;
    return table;
}

// Folds ASCII letters only; any other character must match exactly.
char16_t fold_class_char(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool same_class_name(const std::u16string& a, const char16_t* b)
{
    size_t i = 0;
    for (; i < a.size(); ++i)
        if (!b[i] || fold_class_char(a[i]) != fold_class_char(b[i]))
            return false;
    // The loop has matched all of a, so the names are equal only if b ends here too.
    return b[i] == 0;
}

// By the Windows convention a pointer value below 0x10000 is an atom, not an address, so it must
// never be read through. Null passes this test as well.
bool is_int_atom(const char16_t* name)
{
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// A name of the form "#123" is the integer atom 123.
bool decimal_atom(const char16_t* name, uint16_t* atom)
{
    if (name[0] != u'#' || !name[1])
        return false;
    // "#49152" reaches 0xC000 and is refused, so it is treated as an ordinary string name. Testing
    // after each digit also keeps value from overflowing on long input.
    uint32_t value = 0;
    for (const char16_t* p = name + 1; *p; ++p) {
        if (*p < u'0' || *p > u'9')
            return false;
        value = value * 10 + (*p - u'0');
        if (value >= STRING_ATOM_FIRST)
            return false;
    }
    *atom = static_cast<uint16_t>(value);
    // "#0" is no integer atom, since 0 means "none" throughout.
    return value != 0;
}

// Returns 0 when nothing matches. An integer atom is returned as given, without asking whether
// anyone added it, and null gives 0. No reference is taken.
uint16_t find_atom_locked(const char16_t* name)
{
    if (is_int_atom(name))
        return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    uint16_t integer;
    if (decimal_atom(name, &integer))
        return integer;
    auto& table = atoms();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].references && same_class_name(table[i].name, name))
            return static_cast<uint16_t>(STRING_ATOM_FIRST + i);
    return 0;
}

// Adding a name that exists raises its count and returns the same atom; integer atoms are not
// counted. Sets the last error whenever it returns 0.
uint16_t add_atom_locked(const char16_t* name)
{
    if (!name) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (uint16_t atom = find_atom_locked(name)) {
        if (atom >= STRING_ATOM_FIRST)
            atoms()[atom - STRING_ATOM_FIRST].references++;
        return atom;
    }
    if (is_int_atom(name)) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = 0;
    while (name[length])
        ++length;
    if (length == 0 || length > 255) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& table = atoms();
    size_t index = 0;
    // The first free entry is reused before the table grows, so an atom value can later stand for
    // another name.
    while (index < table.size() && table[index].references)
        ++index;
    // 0xC000 + 0x4000 would be 0x10000, one past what a uint16_t atom can hold.
    if (index >= 0x4000) {
        plat_set_last_error(PLAT_ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (index == table.size())
        table.push_back({});
    table[index] = AtomEntry{std::u16string(name, length), 1};
    return static_cast<uint16_t>(STRING_ATOM_FIRST + index);
}

// Held by pointer so that a PlatWindowClass keeps its address when the vector grows;
// plat_window_class_find hands that address out.
std::vector<std::unique_ptr<PlatWindowClass>>& classes()
{
    static std::vector<std::unique_ptr<PlatWindowClass>> table;
    return table;
}

// Goes by atom, so "#123" and the integer atom 123 find the same class. A global atom of that name
// is not enough: a class must have been registered under it.
PlatWindowClass* find_class_locked(const char16_t* name)
{
    if (!name)
        return nullptr;
    const uint16_t atom = find_atom_locked(name);
    if (!atom)
        return nullptr;
    for (auto& entry : classes())
        if (entry->atom == atom)
            return entry.get();
    return nullptr;
}

} // namespace

// The mutex is not recursive, so no function that takes it may be called while it is held.
std::mutex& plat_handles_lock()
{
    static std::mutex lock;
    return lock;
}

// The low 16 bits are the slot and the rest the generation: 0x20005 is slot 5, generation 2.
// Returns null without setting an error; plat_window_checked is the variant that sets one.
PlatWindow* plat_window_from_handle(PlatHwnd hwnd)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
    const uint32_t slot = value & 0xFFFF;
    const uintptr_t generation = value >> 16;
    if (slot == 0 || generation == 0 || generation > 0xFFFF)
        return nullptr;
    if (s_slots[slot].generation.load(std::memory_order_acquire) != generation)
        return nullptr;
    PlatWindow* window = s_slots[slot].window.load(std::memory_order_acquire);
    // The slot may be released and reused between the two loads, so the window's own handle is
    // compared too. A window marked destroyed is no longer found even while it holds its slot.
    if (!window || window->handle != hwnd || window->destroyed)
        return nullptr;
    return window;
}

PlatWindow* plat_window_checked(PlatHwnd hwnd)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window)
        plat_set_last_error(PLAT_ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

// Returns null when every slot is taken. The handle is also written into the window.
PlatHwnd plat_handle_allocate(PlatWindow* window)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    uint32_t slot;
    if (!s_free_slots.empty()) {
        slot = s_free_slots.back();
        s_free_slots.pop_back();
    } else if (s_next_slot < SLOT_COUNT) {
        slot = s_next_slot++;
    } else {
        return nullptr;
    }
    // The generation wraps from 0xFFFF to 1, skipping 0, which lookup rejects.
    uint16_t generation = static_cast<uint16_t>(s_slots[slot].generation.load() + 1);
    if (generation == 0)
        generation = 1;
    PlatHwnd hwnd = reinterpret_cast<PlatHwnd>((uintptr_t{generation} << 16) | slot);
    window->handle = hwnd;
    // The window goes in before the generation: a reader that sees the new generation must also
    // see the new window.
    s_slots[slot].window.store(window, std::memory_order_release);
    s_slots[slot].generation.store(generation, std::memory_order_release);
    return hwnd;
}

// The generation is left alone; the cleared pointer already makes the old handle fail. Release a
// handle once only, or its slot would be on the free list twice.
void plat_handle_release(PlatHwnd hwnd)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    const uint32_t slot = reinterpret_cast<uintptr_t>(hwnd) & 0xFFFF;
    s_slots[slot].window.store(nullptr, std::memory_order_release);
    s_free_slots.push_back(slot);
}

std::vector<PlatHwnd> plat_top_level_windows()
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    return plat_window_top_levels_locked();
}

uint16_t plat_global_add_atom_w(const char16_t* name)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    return add_atom_locked(name);
}

uint16_t plat_global_find_atom_w(const char16_t* name)
{
    if (!name)
        return 0;
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    const uint16_t atom = find_atom_locked(name);
    if (!atom)
        plat_set_last_error(PLAT_ERROR_FILE_NOT_FOUND);
    return atom;
}

// Returns 0 on success and the atom itself on failure. Integer atoms succeed with nothing to do.
uint16_t plat_global_delete_atom(uint16_t atom)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    if (atom < STRING_ATOM_FIRST)
        return 0;
    auto& table = atoms();
    const size_t index = atom - STRING_ATOM_FIRST;
    if (index >= table.size() || !table[index].references) {
        plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
        return atom;
    }
    table[index].references--;
    return 0;
}

// Returns the length copied without the terminator. Integer atoms come back in their "#123" form.
uint32_t plat_global_get_atom_name_w(uint16_t atom, char16_t* buffer, int32_t size)
{
    if (!buffer || size <= 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string name;
    {
        std::lock_guard<std::mutex> lock(plat_handles_lock());
        if (atom >= STRING_ATOM_FIRST) {
            auto& table = atoms();
            const size_t index = atom - STRING_ATOM_FIRST;
            if (index >= table.size() || !table[index].references) {
                plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
                return 0;
            }
            name = table[index].name;
        } else if (atom) {
            char16_t digits[8];
            int count = 0;
            // Digits come out lowest first, 3, 2, 1 for 123, and are appended in reverse below.
            for (uint32_t v = atom; v; v /= 10)
                digits[count++] = static_cast<char16_t>(u'0' + v % 10);
            name.push_back(u'#');
            while (count)
                name.push_back(digits[--count]);
        } else {
            plat_set_last_error(PLAT_ERROR_INVALID_HANDLE);
            return 0;
        }
    }
    // A longer name is cut to leave room for the terminator: "#123" with size 4 gives "#12" and
    // returns 3.
    const size_t count = std::min<size_t>(name.size(), static_cast<size_t>(size - 1));
    std::copy_n(name.data(), count, buffer);
    buffer[count] = 0;
    return static_cast<uint32_t>(count);
}

// The strings are copied into the entry, so the caller may free its own afterwards. Class and
// window extra bytes are limited to 40 each.
uint16_t plat_register_class_w(const PlatWndClassW* wc)
{
    if (!wc || !wc->class_name || !wc->wnd_proc || wc->cls_extra < 0 || wc->wnd_extra < 0 ||
        wc->cls_extra > 40 || wc->wnd_extra > 40) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    if (find_class_locked(wc->class_name)) {
        plat_set_last_error(PLAT_ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    const uint16_t atom = add_atom_locked(wc->class_name);
    if (!atom)
        return 0;
    auto entry = std::make_unique<PlatWindowClass>();
    entry->atom = atom;
    entry->info = *wc;
    // A class registered by integer atom keeps an empty name, which plat_get_class_info_w takes as
    // the sign to return the atom instead.
    if (is_int_atom(wc->class_name)) {
        entry->info.class_name = nullptr;
    } else {
        entry->name = wc->class_name;
    }
    if (wc->menu_name && !is_int_atom(wc->menu_name)) {
        entry->menu_name = wc->menu_name;
        entry->info.menu_name = nullptr;
    }
    entry->extra.assign(static_cast<size_t>(wc->cls_extra), 0);
    classes().push_back(std::move(entry));
    return atom;
}

int32_t plat_unregister_class_w(const char16_t* class_name, PlatHinstance)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    PlatWindowClass* found = find_class_locked(class_name);
    if (!found) {
        plat_set_last_error(PLAT_ERROR_CLASS_DOES_NOT_EXIST);
        return 0;
    }
    if (found->windows > 0) {
        plat_set_last_error(PLAT_ERROR_CLASS_HAS_WINDOWS);
        return 0;
    }
    // Erasing destroys the entry, so the atom is read out first.
    const uint16_t atom = found->atom;
    auto& table = classes();
    table.erase(std::remove_if(table.begin(), table.end(),
                               [found](const std::unique_ptr<PlatWindowClass>& c) { return c.get() == found; }),
                table.end());
    if (atom >= STRING_ATOM_FIRST)
        atoms()[atom - STRING_ATOM_FIRST].references--;
    return 1;
}

// The name pointers returned belong to the class entry and last only until the class is
// unregistered.
int32_t plat_get_class_info_w(PlatHinstance, const char16_t* class_name, PlatWndClassW* wc)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    PlatWindowClass* found = find_class_locked(class_name);
    if (!found || !wc) {
        plat_set_last_error(PLAT_ERROR_CLASS_DOES_NOT_EXIST);
        return 0;
    }
    *wc = found->info;
    wc->class_name = found->name.empty() ? reinterpret_cast<const char16_t*>(uintptr_t{found->atom})
                                         : found->name.c_str();
    if (!found->menu_name.empty())
        wc->menu_name = found->menu_name.c_str();
    return found->atom;
}

// Counts a window on the class under the same lock as the lookup, so the class can't be
// unregistered in between. Each successful call needs one plat_window_class_release.
PlatWindowClass* plat_window_class_find(const char16_t* class_name)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    PlatWindowClass* found = find_class_locked(class_name);
    if (found)
        found->windows++;
    return found;
}

void plat_window_class_release(PlatWindowClass* window_class)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    window_class->windows--;
}

// Replacing the value of an existing property takes no further atom reference, so one removal
// still balances it.
int32_t plat_set_prop_w(PlatHwnd hwnd, const char16_t* name, intptr_t value)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !name)
        return 0;
    uint16_t atom;
    {
        std::lock_guard<std::mutex> lock(plat_handles_lock());
        atom = find_atom_locked(name);
        bool held = false;
        for (auto& property : window->properties) {
            if (property.atom == atom && atom) {
                property.value = value;
                held = true;
            }
        }
        if (held)
            return 1;
        // A string name holds its atom while the property lives; a property
        // set by atom leaves the atom's count to whoever added it.
        const bool by_string = !is_int_atom(name);
        if (by_string)
            atom = add_atom_locked(name);
        if (!atom)
            return 0;
        // "#123" is given as a string but yields an integer atom, which has no count to hold.
        window->properties.push_back({atom, value, by_string && atom >= STRING_ATOM_FIRST});
    }
    return 1;
}

intptr_t plat_get_prop_w(PlatHwnd hwnd, const char16_t* name)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window || !name)
        return 0;
    uint16_t atom;
    {
        std::lock_guard<std::mutex> lock(plat_handles_lock());
        atom = find_atom_locked(name);
    }
    if (!atom)
        return 0;
    for (const auto& property : window->properties)
        if (property.atom == atom)
            return property.value;
    return 0;
}

// Returns the old value, or 0 if there was none. The atom reference goes back only if this
// property took one.
intptr_t plat_remove_prop_w(PlatHwnd hwnd, const char16_t* name)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !name)
        return 0;
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    const uint16_t atom = find_atom_locked(name);
    for (auto it = window->properties.begin(); it != window->properties.end(); ++it) {
        if (atom && it->atom == atom) {
            const intptr_t value = it->value;
            const bool holds_atom = it->holds_atom;
            window->properties.erase(it);
            if (holds_atom)
                atoms()[atom - STRING_ATOM_FIRST].references--;
            return value;
        }
    }
    return 0;
}

// Gives back the references of all properties at once, then empties the list so they can't be
// given back twice.
void plat_window_drop_properties(PlatWindow* window)
{
    std::lock_guard<std::mutex> lock(plat_handles_lock());
    for (const auto& property : window->properties)
        if (property.holds_atom && atoms()[property.atom - STRING_ATOM_FIRST].references)
            atoms()[property.atom - STRING_ATOM_FIRST].references--;
    window->properties.clear();
}

// Runs from the newest property to the oldest until the procedure returns 0. The result is its
// last return value, or -1 if it was never called.
int32_t plat_enum_props_ex_w(PlatHwnd hwnd, PlatPropEnumProcExW proc, uintptr_t data)
{
    PlatWindow* window = plat_window_checked(hwnd);
    if (!window || !proc)
        return -1;
    // A copy, since the procedure may remove properties.
    const std::vector<PlatWindow::Property> properties = window->properties;
    int32_t result = -1;
    for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
        std::u16string name;
        if (it->atom >= STRING_ATOM_FIRST) {
            // The lock covers only the copying of the name. The procedure runs without it, as it
            // may call property functions that take it.
            std::lock_guard<std::mutex> lock(plat_handles_lock());
            name = atoms()[it->atom - STRING_ATOM_FIRST].name;
        }
        const char16_t* key = it->atom >= STRING_ATOM_FIRST ? name.c_str()
                                                            : reinterpret_cast<const char16_t*>(uintptr_t{it->atom});
        result = proc(hwnd, key, it->value, data);
        if (!result)
            break;
    }
    return result;
}
