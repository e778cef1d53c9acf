// The private menu operations of the superclass: highlighting the child of
// a menu container (a container class holding _MenuSelection, the index of
// the highlighted child among its sub-keys, -1 for none) as the pointer
// moves and keys arrive, and the defaults of every other component.
#include <cctype>
#include <vector>

#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_op_args.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_screen.h"

namespace {

// With KRN_OP_MENU_CLOSE these are the operations superclass_menu_operation claims; any other id
// makes it return false, so the caller tries its next module.
enum : int32_t {
    OP_MENU_ENTER = 2014,
    OP_MENU_VALUE = 2015,
    OP_MENU_KEY = 2016,
    OP_MENU_MOTION = 2023,
    OP_MENU_CHARACTER = 2196,
};

// Compared with what menu_key_number extracts, not with a whole key code.
enum : int32_t {
    KEY_ESC = 1,
    KEY_LEFT = 4,
    KEY_RIGHT = 5,
    KEY_UP = 6,
    KEY_DOWN = 7,
    KEY_ENTER = 13,
};

constexpr int32_t ATTR_MENU_SELECTION = 180;
constexpr int32_t HELP_NOTIFY_RESET = 3;
// Equals 0x04000000. It lies in the byte above the key number, so or-ing it onto a character
// changes neither.
constexpr int32_t MODIFIER_ALT = 4 << 24;
// Keeps the argument of std::toupper within 0 to 127, where the function is defined.
constexpr int32_t CHARACTER_LIMIT = 128;

// The key number lies in bits 16 to 23: 0x00070000 gives 7, KEY_DOWN. The mask drops the modifiers
// above it, and the shift drops the character in the low 16 bits.
int32_t menu_key_number(int32_t key_code)
{
    return (key_code >> 16) & 0xFF;
}

// Slots carry output pointers as integers. The callee writes through them, so the variable pointed
// to must stay alive until the operation returns.
ui_attr_slot pointer_slot(const void* pointer)
{
    return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(pointer));
}

// The vector owns the slots just for the length of the call, so a class method must not keep the
// array.
int run(db_handle component, int32_t operation, std::vector<ui_attr_slot> arguments)
{
    return _ui_krn_class_do_voperation(component, operation, arguments.data());
}

// Sends enter (on is 1) or leave (on is 0) to a child. A position of -1, -1 means there is no
// pointer position; a nested menu container then highlights none of its children.
int enter(db_handle child, int32_t on, int32_t* handled, int32_t x, int32_t y, int32_t extra)
{
    return run(child, OP_MENU_ENTER, {on, pointer_slot(handled), x, y, extra});
}

// Built afresh for each operation. The list of children is a snapshot, while the selection is read
// from the database each time, so a change made by a nested call is seen.
struct MenuContainer {
    db_handle component;
    std::vector<db_handle> children; // every sub-key, in order

    explicit MenuContainer(db_handle key) : component(key)
    {
        // The position in this list is the number stored as the selection, so a sub-key inserted
        // or removed between two operations changes which child a stored index names.
        for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child))
            children.push_back(child);
    }
    [[nodiscard]] int32_t selection() const { return krn_int_or(component, ATTR_MENU_SELECTION, -1); }
    void select(int32_t index) const { (void)_ui_attr_modify_int(component, ATTR_MENU_SELECTION, index); }
    // Turns -1, and an index left too large after children were removed, into DB_HANDLE_ERROR, so
    // callers need to test just the handle.
    [[nodiscard]] db_handle child(int32_t index) const
    {
        return index >= 0 && index < static_cast<int32_t>(children.size()) ? children[index] : DB_HANDLE_ERROR;
    }
    // A child that does not hold the visibility attribute counts as visible.
    [[nodiscard]] static bool eligible(db_handle child)
    {
        return _ui_krn_is_private_class(child) == 0 && krn_int_or(child, KRN_ATTR_VISIBLE, 1) != 0 &&
               krn_is_managed(child) == 1;
    }
    // The last eligible child whose rectangle holds the point, which is made
    // relative to it; -1 for none.
    [[nodiscard]] int32_t child_at(int32_t* x, int32_t* y) const
    {
        // Counts down so that the later child wins where two rectangles overlap.
        for (auto i = static_cast<int32_t>(children.size()) - 1; i >= 0; --i) {
            const db_handle candidate = children[i];
            if (!eligible(candidate))
                continue;
            const int32_t cx = krn_int_or(candidate, KRN_ATTR_POSITION_X, 0);
            const int32_t cy = krn_int_or(candidate, KRN_ATTR_POSITION_Y, 0);
            // Right and bottom edges are exclusive: a child at x 10 with width 100 takes 10 to
            // 109, and 110 can go to its neighbour. A missing width or height reads as 0 and never
            // matches.
            if (*x >= cx && *y >= cy && *x < cx + krn_int_or(candidate, KRN_ATTR_WIDTH, 0) &&
                *y < cy + krn_int_or(candidate, KRN_ATTR_HEIGHT, 0)) {
                *x -= cx;
                *y -= cy;
                return i;
            }
        }
        return -1;
    }
    // Makes index the highlighted child, leaving the old one.
    void highlight(int32_t index) const
    {
        const int32_t old = selection();
        // Pointer moves within one child end here, so it gets no leave between them.
        if (index == old)
            return;
        if (const db_handle previous = child(old); previous != DB_HANDLE_ERROR)
            (void)enter(previous, 0, nullptr, -1, -1, 0);
        // Stored after the leave, so the old index is still in place while the old child reacts.
        // The enter for the new child is left to the caller, which knows the position.
        select(index);
    }

    // Slots: 0 is enter or leave, 1 the handled pointer, 2 and 3 the point relative to this
    // container, 4 a value passed on to the child.
    int on_enter(const krn_op_args& args) const
    {
        auto* handled = args.pointer<int32_t>(1);
        if (args.integer(0) == 0) {
            // On leave the highlighted child answers through the caller's own pointer. With
            // nothing highlighted the handled value stays as the caller set it.
            if (const db_handle highlighted = child(selection()); highlighted != DB_HANDLE_ERROR) {
                (void)enter(highlighted, 0, handled, -1, -1, 0);
                select(-1);
            }
            return 0;
        }
        int32_t x = args.integer(2);
        int32_t y = args.integer(3);
        // child_at also makes the point relative to the child: 15, 25 over a child at 10, 20 is
        // sent on as 5, 5. Negative coordinates skip the search and so clear the highlight.
        const int32_t index = x >= 0 && y >= 0 ? child_at(&x, &y) : -1;
        highlight(index);
        const db_handle target = child(index);
        if (target == DB_HANDLE_ERROR) {
            krn_put(handled, 0);
            return 0;
        }
        const int result = enter(target, 1, handled, x, y, args.integer(4));
        (void)_ui_help_notify(DB_HANDLE_ERROR, HELP_NOTIFY_RESET);
        return result;
    }

    int on_key(const krn_op_args& args) const
    {
        const int32_t key_code = args.integer(0);
        auto* handled = args.pointer<int32_t>(1);
        const int32_t key = menu_key_number(key_code);
        const db_handle highlighted = child(selection());
        switch (key) {
        case KEY_ESC:
        case KEY_LEFT:
        case KEY_RIGHT:
        case KEY_ENTER: {
            // With nothing highlighted these keys are still reported as handled.
            if (highlighted == DB_HANDLE_ERROR) {
                krn_put(handled, 1);
                return 0;
            }
            // Starts at 1, so a child that writes no answer, such as a plain component given
            // KEY_ESC, counts as having handled the key.
            int32_t answer = 1;
            const int result = run(highlighted, OP_MENU_KEY, {key_code, pointer_slot(&answer)});
            krn_put(handled, answer);
            return result;
        }
        case KEY_UP:
        case KEY_DOWN: {
            const int32_t count = static_cast<int32_t>(children.size());
            const int32_t step = key == KEY_DOWN ? 1 : -1;
            int32_t index = selection();
            // Without a usable selection Down starts at the first child and Up at the last.
            // Otherwise the walk starts at the highlighted child itself, so a nested container can
            // first move within its own children.
            if (index < 0 || index >= count)
                index = key == KEY_DOWN ? 0 : count - 1;
            // The walk does not wrap. With three children and index 1 highlighted, Down asks 1,
            // then 2, and then gives up.
            for (; index >= 0 && index < count; index += step) {
                if (!eligible(children[index]))
                    continue;
                int32_t answer = 0;
                (void)run(children[index], OP_MENU_KEY, {key_code, pointer_slot(&answer)});
                if (answer != 0) {
                    if (index != selection())
                        select(index);
                    krn_put(handled, answer);
                    return 0;
                }
            }
            // No child took the key. The 0 answer lets the same loop in an enclosing container go
            // on to its next child.
            select(-1);
            krn_put(handled, 0);
            return 0;
        }
        default: {
            krn_put(handled, 0);
            if (highlighted == DB_HANDLE_ERROR)
                return 0;
            // The child's answer goes to a local variable, so the caller keeps the 0 written above
            // even when the child accepts the enter.
            int32_t answer = 0;
            const int result = enter(highlighted, 1, &answer, -1, -1, 1);
            (void)_ui_help_notify(DB_HANDLE_ERROR, HELP_NOTIFY_RESET);
            return result;
        }
        }
    }

    int on_motion(const krn_op_args& args) const
    {
        int32_t handled = 0;
        int32_t second = 0;
        // The highlighted child is asked first, with the screen point unchanged, so a nested menu
        // container can claim the motion before this one searches its own children.
        if (const db_handle highlighted = child(selection()); highlighted != DB_HANDLE_ERROR)
            (void)run(highlighted, OP_MENU_MOTION,
                      {args.integer(0), args.integer(1), pointer_slot(&handled), pointer_slot(&second),
                       args.integer(4)});
        if (handled == 0) {
            int32_t sx = 0;
            int32_t sy = 0;
            (void)_ui_component_screen_position(component, &sx, &sy);
            // Motion arrives in screen coordinates, while child_at wants them relative to this
            // container: 310 on a container at 300 becomes 10.
            int32_t x = args.integer(0) - sx;
            int32_t y = args.integer(1) - sy;
            const int32_t index = child_at(&x, &y);
            highlight(index);
            // The child asked above may have written this although it did not claim the motion.
            second = 0;
            if (const db_handle target = child(index); target != DB_HANDLE_ERROR) {
                int32_t answer = 0;
                (void)enter(target, 1, &answer, x, y, args.integer(4));
                handled = 1;
                // Becomes 0 just for a child that accepted the enter and is no container; a
                // container, or a child that answered 0, gives 1.
                second = answer != 0 && _ui_krn_is_container_class(target) != 1 ? 0 : 1;
                if (krn_holds(target, UI_ATTR_HELP_TEXT))
                    (void)_ui_help_notify(target, HELP_NOTIFY_RESET);
            }
        }
        krn_put(args.pointer<int32_t>(2), handled);
        krn_put(args.pointer<int32_t>(3), second);
        return 0;
    }

    int on_character(const krn_op_args& args) const
    {
        const int32_t key_code = args.integer(0);
        if (const db_handle highlighted = child(selection()); highlighted != DB_HANDLE_ERROR) {
            // A probe with key code 0 and a null handled pointer; the answer is expected in the
            // third slot. Neither on_key nor plain_default writes that slot, so with them takes
            // stays 0 and the mnemonic search below runs.
            int32_t takes = 0;
            (void)run(highlighted, OP_MENU_KEY, {0, 0, pointer_slot(&takes)});
            if (takes != 0)
                return _ui_krn_class_do_voperation(highlighted, OP_MENU_CHARACTER,
                                                   const_cast<ui_attr_slot*>(args.slots));
        }
        int32_t found_result = 0;
        int32_t second = 0;
        const int32_t character = key_code & 0xFFFF;
        if (character < CHARACTER_LIMIT) {
            db_handle found = DB_HANDLE_ERROR;
            int duplicate = 0;
            // Upper case makes both forms find the same mnemonic: 'f' (0x66) becomes 0x46 and is
            // looked up as 0x04000046.
            found_result = _ui_krn_find_mnemonic(component, MODIFIER_ALT | std::toupper(character), &found, &duplicate);
            if (found_result == 1 && _ui_krn_is_container_class(found) == 1)
                second = 1;
        }
        krn_put(args.pointer<int32_t>(1), found_result);
        krn_put(args.pointer<int32_t>(2), second);
        krn_put(args.pointer<int32_t>(3), 0);
        return 0;
    }
};

// Both conditions count: a container class without the selection attribute gets the plain
// defaults.
bool is_menu_container(db_handle component)
{
    return _ui_krn_is_container_class(component) == 1 && krn_holds(component, ATTR_MENU_SELECTION);
}

// The answers of a component that is no menu container.
int plain_default(db_handle component, int32_t operation, const krn_op_args& args)
{
    switch (operation) {
    case OP_MENU_ENTER:
        krn_put(args.pointer<int32_t>(1), 0);
        return 0;
    case OP_MENU_VALUE:
        return 0;
    case OP_MENU_KEY: {
        const int32_t key = menu_key_number(args.integer(0));
        auto* handled = args.pointer<int32_t>(1);
        // KEY_ESC is not listed, so it leaves the handled value as the caller set it.
        if (key == KEY_LEFT || key == KEY_RIGHT || key == KEY_ENTER) {
            krn_put(handled, 1);
            return 0;
        }
        // Sent through the component's class rather than answered here, so a class with its own
        // OP_MENU_ENTER can accept the highlight. The default above answers 0, and the container's
        // walk moves on.
        if (key == KEY_UP || key == KEY_DOWN)
            return enter(component, 1, handled, -1, -1, 0);
        return 0;
    }
    case OP_MENU_MOTION:
        krn_put(args.pointer<int32_t>(2), 0);
        krn_put(args.pointer<int32_t>(3), 0);
        return 0;
    default:
        // Character keys and menu_close need a menu container.
        return -1;
    }
}

} // namespace

// Returns whether the operation belongs to this module. The operation's own result goes to
// *result, which is not written when false is returned.
bool superclass_menu_operation(db_handle component, int32_t operation, const krn_op_args& args, int* result)
{
    switch (operation) {
    case OP_MENU_ENTER:
    case OP_MENU_VALUE:
    case OP_MENU_KEY:
    case OP_MENU_MOTION:
    case OP_MENU_CHARACTER:
    case KRN_OP_MENU_CLOSE:
        break;
    default:
        return false;
    }
    if (!is_menu_container(component)) {
        *result = plain_default(component, operation, args);
        return true;
    }
    const MenuContainer menu(component);
    switch (operation) {
    case OP_MENU_ENTER:
        *result = menu.on_enter(args);
        break;
    case OP_MENU_VALUE: {
        const db_handle highlighted = menu.child(menu.selection());
        *result = highlighted != DB_HANDLE_ERROR ? run(highlighted, OP_MENU_VALUE, {args.integer(0)}) : 0;
        break;
    }
    case OP_MENU_KEY:
        *result = menu.on_key(args);
        break;
    case OP_MENU_MOTION:
        *result = menu.on_motion(args);
        break;
    case OP_MENU_CHARACTER:
        *result = menu.on_character(args);
        break;
    // Only KRN_OP_MENU_CLOSE gets here, because the first switch has turned away the rest.
    default:
        *result = 0;
        break;
    }
    return true;
}
