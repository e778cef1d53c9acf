// The superclass's operations over a component's timers, trail actions and
// queued application callbacks (_TimerTrailList of its owner) and the trail
// data written and read for trail actions.
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/internal/krn_attr_read.h"
#include "ui/kernel/internal/krn_op_args.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_superclass.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Carries out the operations on the timers, trail actions and queued application callbacks that an
// owner keeps on one shared list. The last function sorts out the operation id, finds the owner
// and hands the arguments to one handler, which checks them before it changes anything. Handlers
// that add something build an entry, put it on the list and then make sure the owner has the
// action callback that will run it. Trail data takes a second path: it is stored in two attributes
// of the owner, written from there and read back from there.
enum : int32_t {
    OP_TIMER_IS_SET = 2089,
    OP_TRAIL_ACTION_IS_SET = 2093,
    OP_SET_TIMER = 2216,
    OP_REMOVE_TRAIL_ACTION = 2246,
    OP_REMOVE_APP_ACTION = 2247,
    OP_SET_TRAIL_ACTION = 2260,
    OP_READ_TRAIL = 2261,
    OP_WRITE_TRAIL = 2262,
    OP_SET_APP_ACTION = 2365,
    OP_SET_TIMER_ACTION = 2369,
    OP_GET_TIMER_TRAIL_OUTPUT = 2374,
    OP_SET_TIMER_TRAIL_OUTPUT = 2375,
    OP_APP_ACTION_IS_SET = 2446,
};

const char* path_of(db_handle component)
{
    return _ui_msg_component_path(component);
}

// Answers -1 so that a handler can report and fail in a single return statement.
int report(const char* format, db_handle component)
{
    uimsg_error(UIMSG_APPLICATION, format, path_of(component));
    return -1;
}

// The format must take the name first and the component path second.
int report_named(const char* format, const char* name, db_handle component)
{
    uimsg_error(UIMSG_APPLICATION, format, name, path_of(component));
    return -1;
}

bool no_text(const char* text)
{
    return text == nullptr || *text == '\0';
}

// The function is read from argument first and its two data words from the two after it. With
// first = 2, as for a timer, these are arguments 2, 3 and 4; for a trail action, with first = 1,
// they are 1, 2 and 3. Null when there is no memory.
ui_timer_trail_entry* new_entry(int16_t kind, uint8_t flags, const char* name, const krn_op_args& args, int first)
{
    auto* entry = static_cast<ui_timer_trail_entry*>(getmem(sizeof(ui_timer_trail_entry)));
    if (entry == nullptr)
        return nullptr;
    *entry = {};
    entry->kind = kind;
    entry->flags = flags;
    // The entry needs its own copy, because the name is freed together with the entry.
    entry->name = name != nullptr ? cstr_dup(name) : nullptr;
    entry->function = args.pointer<KrnActionCallbackFn>(first);
    entry->data1 = args.word(first + 1);
    entry->data2 = args.word(first + 2);
    return entry;
}

// Takes over the entry: when the list refuses it, it is freed here, so after -1 the caller must
// not touch it again. Null is accepted as a failure, which lets the result of new_entry be passed
// straight in.
int add_entry(db_handle owner, ui_timer_trail_entry* entry)
{
    if (entry == nullptr)
        return -1;
    if (superclass_add_timer_trail_entry(owner, entry) == -1) {
        superclass_free_timer_trail_entry(entry);
        return -1;
    }
    return 0;
}

// An action already set on the owner is left as it is, so repeated calls install the callback
// once. The owner's handle travels as the first data word, which the callback takes as its
// component.
void install_callback(db_handle owner, int32_t action, KrnActionCallbackFn* callback)
{
    if (_ui_krn_action_is_set(owner, action) == 0)
        (void)_ui_krn_class_set_action(owner, action, callback, static_cast<intptr_t>(owner), 0);
}

// A queued application callback with exactly these values (not one an
// action timer made); n counts the matches from the oldest.
ui_timer_trail_entry* find_app_action(db_handle owner, const krn_op_args& args)
{
    KrnActionCallbackFn* const function = args.pointer<KrnActionCallbackFn>(0);
    ui_timer_trail_entry* entry = nullptr;
    // Application callbacks are added at the front and the search walks from the back, so n = 0 is
    // the oldest. The search filters by kind only; function and data are compared here, one n
    // after the other.
    for (int32_t n = 0;
         (entry = superclass_find_timer_trail_entry(owner, UI_ENTRY_APPLICATION, nullptr, n, nullptr)) != nullptr;
         ++n) {
        // A callback that stands for an action timer is passed over even when its function and
        // data are equal, so popping a callback cannot cancel a timer's run. A cancelled callback
        // has a null function and no longer matches, since the callers refuse a null function.
        if ((entry->flags & UI_ENTRY_ACTION_TIMER) == 0 && entry->function == function &&
            entry->data1 == args.word(1) && entry->data2 == args.word(2))
            return entry;
    }
    return nullptr;
}

// Equal callbacks are not merged: pushing the same function and data twice gives two entries and
// two queued actions.
int set_app_action(db_handle owner, const krn_op_args& args)
{
    if (args.pointer<KrnActionCallbackFn>(0) == nullptr)
        return report("PushCallback: No callback function given for %s", owner);
    // The entry must be on the list before its action is pushed, because the action carries no
    // reference to it.
    if (add_entry(owner, new_entry(UI_ENTRY_APPLICATION, 0, nullptr, args, 0)) == -1)
        return -1;
    install_callback(owner, UI_ACTION_APPLICATION, superclass_application);
    (void)_ui_krn_loop_push_action_simple(owner, UI_ACTION_APPLICATION);
    return 0;
}

int app_action_is_set(db_handle owner, const krn_op_args& args)
{
    if (args.pointer<KrnActionCallbackFn>(0) == nullptr)
        return report("CallbackIsSet: No callback function given for %s", owner);
    // The answer goes out through the fourth argument; the returned 0 only says that the question
    // was valid.
    krn_put(args.pointer<int32_t>(3), find_app_action(owner, args) != nullptr ? 1 : 0);
    return 0;
}

int remove_app_action(db_handle owner, const krn_op_args& args)
{
    if (args.pointer<KrnActionCallbackFn>(0) == nullptr)
        return report("PopCallback: No callback function given for %s", owner);
    // Of several equal callbacks this cancels the oldest, and the next call cancels the one after
    // it.
    ui_timer_trail_entry* entry = find_app_action(owner, args);
    if (entry == nullptr) {
        (void)report("PopCallback: An application action does not exist on %s", owner);
        // Nothing to cancel is reported but still counts as success, unlike removing an unknown
        // timer or trail action, which gives -1.
        return 0;
    }
    // Its queued action still comes and takes the entry off the list.
    entry->function = nullptr;
    return 0;
}

// Arguments are the name, the duration, the function and two data words. All checks come before
// the allocation, so a refused request leaves the list as it was.
int set_timer(db_handle owner, const krn_op_args& args, bool action_timer)
{
    const auto* name = args.pointer<const char>(0);
    const int32_t duration = args.integer(1);
    if (no_text(name))
        return report("SetTimer: No timer name given for %s", owner);
    if (duration <= 0)
        return report("SetTimer: Timer duration must be > 0 for %s", owner);
    if (args.pointer<KrnActionCallbackFn>(2) == nullptr)
        return report("SetTimer: No timer function given for %s", owner);
    // Names are unique among one owner's timers only; a trail action may have the same name,
    // because the search goes by kind.
    if (superclass_find_timer_trail_entry(owner, UI_ENTRY_TIMER, name, 0, nullptr) != nullptr)
        return report_named("SetTimer: A timer named \"%s\" already exists on %s", name, owner);
    // Both sorts of timer start with trail output on; it can be switched off by a later operation.
    const uint8_t flags = action_timer ? UI_ENTRY_TRAIL_OUTPUT | UI_ENTRY_ACTION_TIMER : UI_ENTRY_TRAIL_OUTPUT;
    ui_timer_trail_entry* entry = new_entry(UI_ENTRY_TIMER, flags, name, args, 2);
    if (entry == nullptr)
        return -1;
    // The number tells this timer from a later one whose entry happens to get the same address.
    entry->sequence = superclass_next_timer_sequence();
    if (add_entry(owner, entry) == -1)
        return -1;
    install_callback(owner, UI_ACTION_TIMER, superclass_timer);
    // An action timer runs its function as a queued application action, so the owner needs that
    // callback as well as the timer one.
    if (action_timer)
        install_callback(owner, UI_ACTION_APPLICATION, superclass_application);
    // Started last, because the platform timer is given the entry's address and its ticks expect a
    // complete entry that is already on the list.
    entry->native = _ui_krn_timer_start(duration, superclass_timer, static_cast<intptr_t>(owner),
                                        reinterpret_cast<intptr_t>(entry));
    return 0;
}

int kill_timer(db_handle owner, const char* name)
{
    if (no_text(name))
        return report("KillTimer: No timer name given for %s", owner);
    int32_t index = -1;
    ui_timer_trail_entry* entry = superclass_find_timer_trail_entry(owner, UI_ENTRY_TIMER, name, 0, &index);
    if (entry == nullptr)
        return report_named("KillTimer: A timer named \"%s\" does not exist on %s", name, owner);
    // The platform timer is stopped before the entry is freed, since it still holds the entry's
    // address. The index found above stays valid only while the list is unchanged.
    if (entry->native != nullptr)
        (void)_ui_krn_timer_kill(entry->native);
    (void)superclass_remove_timer_trail_entry(owner, index);
    superclass_free_timer_trail_entry(entry);
    return 0;
}

// Argument 1 has two meanings: the address for the answer when reading, the new setting itself
// when set is true.
int timer_trail_output(db_handle owner, const krn_op_args& args, bool set)
{
    const auto* name = args.pointer<const char>(0);
    auto* out = args.pointer<int32_t>(1);
    ui_timer_trail_entry* entry =
        no_text(name) ? nullptr : superclass_find_timer_trail_entry(owner, UI_ENTRY_TIMER, name, 0, nullptr);
    // A missing name, an unknown timer or no place for the answer fails without a message, unlike
    // the other handlers.
    if (entry == nullptr || (!set && out == nullptr))
        return -1;
    // Only the one bit changes. An action timer with flags 3 goes to 2 when output is switched
    // off, so it remains an action timer.
    if (!set)
        *out = (entry->flags & UI_ENTRY_TRAIL_OUTPUT) != 0 ? 1 : 0;
    else if (args.integer(1) != 0)
        entry->flags |= UI_ENTRY_TRAIL_OUTPUT;
    else
        entry->flags &= static_cast<uint8_t>(~UI_ENTRY_TRAIL_OUTPUT);
    return 0;
}

// The caller supplies the message for an unknown name, because two operations end here and each
// reports under its own name. The format takes the name, then the path.
int remove_trail_action(db_handle owner, const char* name, const char* missing)
{
    int32_t index = -1;
    ui_timer_trail_entry* entry = superclass_find_timer_trail_entry(owner, UI_ENTRY_TRAIL, name, 0, &index);
    if (entry == nullptr)
        return report_named(missing, name, owner);
    (void)superclass_remove_timer_trail_entry(owner, index);
    superclass_free_timer_trail_entry(entry);
    return 0;
}

int set_trail_action(db_handle owner, const krn_op_args& args)
{
    const auto* name = args.pointer<const char>(0);
    if (no_text(name))
        return report("SetTrailAction: No trail name given for %s", owner);
    // A name without a function is a request to remove the trail action.
    if (args.pointer<KrnActionCallbackFn>(1) == nullptr)
        return remove_trail_action(owner, name, "SetTrailAction: A trail action named \"%s\" does not exist on %s");
    // An existing action is not replaced; it has to be removed before the name can be set again.
    if (superclass_find_timer_trail_entry(owner, UI_ENTRY_TRAIL, name, 0, nullptr) != nullptr)
        return report_named("SetTrailAction: A trail action named \"%s\" already exists on %s", name, owner);
    if (add_entry(owner, new_entry(UI_ENTRY_TRAIL, 0, name, args, 1)) == -1)
        return -1;
    install_callback(owner, UI_ACTION_TRAIL, superclass_trail);
    return 0;
}

// The message is used only when the name is missing. An unknown name is a normal answer of 0, not
// an error.
int entry_is_set(db_handle owner, const krn_op_args& args, int16_t kind, const char* message)
{
    const auto* name = args.pointer<const char>(0);
    if (no_text(name))
        return report(message, owner);
    krn_put(args.pointer<int32_t>(1),
            superclass_find_timer_trail_entry(owner, kind, name, 0, nullptr) != nullptr ? 1 : 0);
    return 0;
}

int write_trail(db_handle owner, const krn_op_args& args)
{
    const auto* name = args.pointer<const char>(0);
    const auto* text = args.pointer<const char16_t>(1);
    if (no_text(name))
        return report("WriteTrail: No trail name given for %s", owner);
    if (text == nullptr)
        return report("WriteTrail: No trail data given for %s", owner);
    // Data can be written only under a name that has a trail action on this owner.
    if (superclass_find_timer_trail_entry(owner, UI_ENTRY_TRAIL, name, 0, nullptr) == nullptr)
        return report_named("WriteTrail: A trail action named \"%s\" does not exist on %s", name, owner);
    (void)db_modify_value_by_name(owner, UI_ATTR_TRAIL_NAME, name, 0);
    (void)db_modify_value_by_name(owner, UI_ATTR_TRAIL_DATA, text, 0);
    // The writer is given just the owner and the action, so the name and data have to be stored on
    // the owner first. They stay there until the next write replaces them.
    return _ui_krn_trail_write_action(owner, UI_ACTION_TRAIL);
}

int read_trail(db_handle owner, const krn_op_args& args)
{
    const auto* name = args.pointer<const char>(0);
    auto* out = args.pointer<char16_t*>(1);
    if (no_text(name))
        return report("ReadTrail: No trail name given for %s", owner);
    if (out == nullptr)
        return report("ReadTrail: No trail data given for %s", owner);
    // The owner holds one name and one text at a time, so the data is handed out only if the
    // stored name is exactly the one asked for, case included.
    const char* recorded = krn_text_or_null(owner, UI_ATTR_TRAIL_NAME);
    if (recorded == nullptr || std::strcmp(recorded, name) != 0)
        return report("ReadTrail: Trail data does not match name for %s", owner);
    return _ui_attr_inquire(owner, UI_ATTR_TRAIL_DATA, out) == -1 ? -1 : 0;
}

} // namespace

// False means the operation is not one of this group and *result is untouched; true means *result
// holds the handler's answer, which may itself be a failure.
bool superclass_callback_operation(db_handle component, int32_t operation, const krn_op_args& args, int* result)
{
    // This first switch only filters, so the owner is not looked up for foreign operations.
    switch (operation) {
    case OP_SET_APP_ACTION:
    case OP_APP_ACTION_IS_SET:
    case OP_REMOVE_APP_ACTION:
    case OP_SET_TIMER:
    case OP_SET_TIMER_ACTION:
    case OP_TIMER_IS_SET:
    case KRN_OP_KILL_TIMER:
    case OP_GET_TIMER_TRAIL_OUTPUT:
    case OP_SET_TIMER_TRAIL_OUTPUT:
    case OP_SET_TRAIL_ACTION:
    case OP_TRAIL_ACTION_IS_SET:
    case OP_REMOVE_TRAIL_ACTION:
    case OP_WRITE_TRAIL:
    case OP_READ_TRAIL:
        break;
    default:
        return false;
    }
    // From here on the owner stands in for the component: the list, the trail attributes and the
    // paths in messages are all the owner's.
    const db_handle owner = _ui_krn_get_owner(component);
    switch (operation) {
    case OP_SET_APP_ACTION:
        *result = set_app_action(owner, args);
        break;
    case OP_APP_ACTION_IS_SET:
        *result = app_action_is_set(owner, args);
        break;
    case OP_REMOVE_APP_ACTION:
        *result = remove_app_action(owner, args);
        break;
    case OP_SET_TIMER:
    case OP_SET_TIMER_ACTION:
        *result = set_timer(owner, args, operation == OP_SET_TIMER_ACTION);
        break;
    case OP_TIMER_IS_SET:
        *result = entry_is_set(owner, args, UI_ENTRY_TIMER, "TimerIsSet: No timer name given for %s");
        break;
    case KRN_OP_KILL_TIMER:
        *result = kill_timer(owner, args.pointer<const char>(0));
        break;
    case OP_GET_TIMER_TRAIL_OUTPUT:
    case OP_SET_TIMER_TRAIL_OUTPUT:
        *result = timer_trail_output(owner, args, operation == OP_SET_TIMER_TRAIL_OUTPUT);
        break;
    case OP_SET_TRAIL_ACTION:
        *result = set_trail_action(owner, args);
        break;
    case OP_TRAIL_ACTION_IS_SET:
        *result = entry_is_set(owner, args, UI_ENTRY_TRAIL, "TrailActionIsSet: No trail name given for %s");
        break;
    case OP_REMOVE_TRAIL_ACTION: {
        const auto* name = args.pointer<const char>(0);
        *result = no_text(name) ? report("RemoveTrailAction: No trail name given for %s", owner)
                              : remove_trail_action(owner, name,
                                                    "RemoveTrailAction: A trail action named \"%s\" does not exist on %s");
        break;
    }
    case OP_WRITE_TRAIL:
        *result = write_trail(owner, args);
        break;
    // Only reading the trail is left here. An id added to the first switch but not to this one
    // would also end up as a trail read.
    default:
        *result = read_trail(owner, args);
        break;
    }
    return true;
}
