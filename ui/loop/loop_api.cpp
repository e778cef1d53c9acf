// This module implements the public UI functions: each wrapper packs its
// arguments into a main-thread task, and each implementation checks the
// thread, clears the kept message, holds traps back and calls the kernel.
#include "ui/loop/loop_api.h"

#include <cstddef>
#include <type_traits>
#include <utility>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_strdup.h"
#include "coretools/services/ct_tasks.h"
#include "coretools/services/qor_registry.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/kernel/ui_init.h"
#include "ui/loop/internal/loop_api_internal.h"
#include "ui/loop/internal/loop_support.h"
#include "ui/loop/loop_event.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_clip.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_timer.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// The origin given with a report: APP_ERROR for a bad argument or a kernel step that refused,
// USER_ERROR for the two create calls when the resource file or text yields no device,
// INTERNAL_ERROR mostly for steps that fail after the arguments were accepted.
constexpr int32_t APP_ERROR = UIMSG_APPLICATION | UIMSG_FATAL;
constexpr int32_t USER_ERROR = UIMSG_USER | UIMSG_FATAL;
constexpr int32_t INTERNAL_ERROR = UIMSG_UI_INTERNAL | UIMSG_FATAL;

// Used by ui_activate_device alone; the other wrappers that go through a task pass plain
// MT_TASK_SYNC.
constexpr int32_t TASK_SYNC_ACTIVATE = MT_TASK_SYNC | 0x10;

// A task record: the implementation, 8-byte argument slots, the result word.
struct api_task {
    // The task machinery sees a record only as raw memory, so the order of these fields is a
    // contract with it. With 64-bit pointers the sizes are 8 for the function, 16 * 8 = 128 for
    // the slots and 4 + 4 for the two words, 144 in all, with result at offset 136.
    mt_task_fn* function;
    intptr_t slots[16];
    int32_t result;
    int32_t unused;
};
// Adding, removing or reordering a field of api_task stops the build here instead of letting the
// task machinery read the record at the wrong places.
static_assert(sizeof(api_task) == MT_TASK_SIZE);
static_assert(offsetof(api_task, result) == MT_TASK_RESULT_OFFSET);
// A pointer does not fit the 32-bit result word, so a function that returns one hands it back in
// the last argument slot.
constexpr int POINTER_RESULT_SLOT = 15;

// Pointers are reinterpreted and integers widened with their sign, so an int32_t of -1 fills the
// slot with ones and unpack<int32_t> gives -1 again. Floating-point values would lose their
// fraction and class types do not compile, which is why a va_list travels by address.
template <typename T>
intptr_t pack(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<intptr_t>(value);
    else
        return static_cast<intptr_t>(value);
}

// The inverse of pack. T has to be the type the value was packed from; api_call ensures this by
// taking both from the parameter list of the same implementation.
template <typename T>
T unpack(intptr_t value)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(value);
    else
        return static_cast<T>(value);
}

// How a wrapper answers: the result word, or the task machinery's own answer.
enum class Answer { Result, TaskRan };

// The primary template stays undefined, so naming anything but a plain function as Impl fails to
// compile. The specialization below takes the result and parameter types apart, which makes each
// implementation's signature the single description of its task record.
template <auto Impl>
struct api_call;

template <typename R, typename... Args, R (*Impl)(Args...)>
struct api_call<Impl> {
    template <size_t... I>
    static R invoke(api_task* task, std::index_sequence<I...>)
    {
        return Impl(unpack<Args>(task->slots[I])...);
    }

    // The entry point stored in the record. Each implementation gets its own instantiation, so the
    // plain void* signature is enough to recover the argument types, and the answer is written
    // back into the same record for call to read.
    static void run(void* record)
    {
        auto* task = static_cast<api_task*>(record);
        if constexpr (std::is_pointer_v<R>)
            task->slots[POINTER_RESULT_SLOT] = pack(invoke(task, std::index_sequence_for<Args...>{}));
        else
            task->result = static_cast<int32_t>(invoke(task, std::index_sequence_for<Args...>{}));
    }

    // Runs in the calling thread: fills a record, hands it over and reads the answer from it. The
    // record lives in this stack frame, so type must be one that finishes the task before
    // MainThread_do_task returns; otherwise the task would write into a dead frame.
    static R call(const char* name, int32_t type, Answer answer, Args... args)
    {
        // Keeps arguments out of the pointer result's slot: at most 14 are accepted, in slots 0 to
        // 13.
        static_assert(sizeof...(Args) < POINTER_RESULT_SLOT);
        // Zeroing the record means that the result word and the pointer slot start as 0 and null,
        // and that slots without an argument hold no stray stack contents.
        api_task task = {};
        task.function = run;
        // The extra 0 keeps the array from having no elements when the implementation takes no
        // arguments, as with update_impl. The loop below copies just the real arguments, so the 0
        // never reaches a slot through it.
        const intptr_t packed[] = {pack(args)..., 0};
        for (size_t i = 0; i < sizeof...(Args); ++i)
            task.slots[i] = packed[i];
        // ran is the machinery's own answer about the task, not the implementation's. A function
        // returning a pointer ignores the answer argument and takes its slot in either case.
        const int32_t ran = MainThread_do_task(name, &task, type);
        if constexpr (std::is_pointer_v<R>)
            return unpack<R>(task.slots[POINTER_RESULT_SLOT]);
        else
            return answer == Answer::TaskRan ? static_cast<R>(ran) : static_cast<R>(task.result);
    }
};

// The usual way into a task: synchronous, answering with the implementation's result. Impl comes
// first as an explicit template argument and Args are deduced, but call converts them to the
// implementation's own parameter types before packing.
template <auto Impl, typename... Args>
auto run_task(const char* name, Args... args)
{
    return api_call<Impl>::call(name, MT_TASK_SYNC, Answer::Result, args...);
}

// ---- The prologue ------------------------------------------------------------------------------

bool thread_ok(const char* name)
{
    // The test runs inside the implementation, so it looks at the thread the task really ran on
    // and not at the one that called the public function. With the thread-safe API off every
    // thread passes.
    if (_ui_is_main_thread(name))
        return true;
    uimsg_error(APP_ERROR, "Cannot call %s from outside the main thread", name);
    return false;
}

// Traps are held back for the call and delivered when it ends.
struct trap_hold {
    // Whether this object switched traps off, and so has to switch them on again. In nested holds
    // only the outermost has true here: ui_global_do_operation takes a hold, the default hook
    // takes a second that finds traps already off, and the inner destructor then leaves them off.
    bool held;
    trap_hold() : held(thrTrap_Enabled() != 0)
    {
        if (held)
            (void)thrTrap_Disable();
    }
    ~trap_hold()
    {
        if (held)
            thrTrap_Enable();
    }
    // A copy would carry the same held flag, and its destructor would enable traps while the
    // original still needs them off.
    trap_hold(const trap_hold&) = delete;
    trap_hold& operator=(const trap_hold&) = delete;
};

// The thread test comes first, so a refused call returns before the clearing and its own report
// stays available. Functions that must keep the last message, or whose callee clears it, call
// thread_ok directly instead.
bool prologue(const char* name)
{
    if (!thread_ok(name))
        return false;
    uimsg_clear_last_error();
    return true;
}

db_handle lookup(const char* device, const char* component)
{
    return _ui_krn_mgr_find_component(device, component);
}

// Null and the empty string count alike as not given.
bool missing(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// The device a device call names: its handle, or DB_HANDLE_ERROR with the
// call's message when the name is missing or names no device.
db_handle named_device(const char* function, const char* device, const char* verb)
{
    if (missing(device)) {
        uimsg_error(APP_ERROR, "No device name specified for %s", function);
        return DB_HANDLE_ERROR;
    }
    // A device is also the component of its own name inside itself, so giving the name twice finds
    // the device.
    const db_handle handle = lookup(device, device);
    if (handle == DB_HANDLE_ERROR)
        uimsg_error(APP_ERROR, "Could not find device: %s, to %s", device, verb);
    return handle;
}

// ---- Hook caches ---------------------------------------------------------------------------------

using ActivateHookFn = int(db_handle device);
using EventLoopHookFn = int(db_handle device);
using ExitHookFn = int(db_handle device, int32_t value);
using GlobalHookFn = int(int32_t operation, const ui_attr_slot* arguments);
using ManageHookFn = int(db_handle device);

// Each of the four looked-up hooks is filled on first use and kept for the life of the process,
// the built-in fallback included. A function bound in the registry after that first use is
// therefore not picked up. s_manage_hook is different: it is set directly and stays null until
// then.
ActivateHookFn* s_activate_hook = nullptr;
EventLoopHookFn* s_event_loop_hook = nullptr;
ExitHookFn* s_exit_hook = nullptr;
GlobalHookFn* s_global_hook = nullptr;
ManageHookFn* s_manage_hook = nullptr;
// The device whose ui_activate_device call is running, the deepest one when they nest, and
// DB_HANDLE_ERROR outside any. exit_device_impl compares against it.
db_handle s_innermost = DB_HANDLE_ERROR;

// The registry holds untyped functions, so nothing checks that the bound one has the signature Fn;
// whoever binds under name must match the hook type used here. A null fallback is allowed and
// makes null a possible result.
template <typename Fn>
Fn* bound_or(const char* name, Fn* fallback)
{
    Fn* bound = _ui_loop_bound<Fn>(name);
    return bound != nullptr ? bound : fallback;
}

ActivateHookFn* activate_hook()
{
    if (s_activate_hook == nullptr)
        s_activate_hook = bound_or<ActivateHookFn>("_ui_activate_device", _ui_activate_device);
    return s_activate_hook;
}

EventLoopHookFn* event_loop_hook()
{
    if (s_event_loop_hook == nullptr)
        s_event_loop_hook = bound_or<EventLoopHookFn>("_ui_event_loop", _ui_event_loop);
    return s_event_loop_hook;
}

ExitHookFn* exit_hook()
{
    if (s_exit_hook == nullptr)
        s_exit_hook = bound_or<ExitHookFn>("_ui_exit_device", _ui_exit_device);
    return s_exit_hook;
}

GlobalHookFn* global_hook()
{
    if (s_global_hook == nullptr)
        s_global_hook = bound_or<GlobalHookFn>("_ui_global_do_voperation", _ui_global_do_voperation);
    return s_global_hook;
}

// -1 stands for a device that holds no style value; nothing is reported in that case.
int32_t dialog_style(db_handle device)
{
    return _ui_loop_int_attr(device, UI_ATTR_DIALOG_STYLE, -1);
}

// True while a device of a blocking style is marked as being in an event loop. Destroying or
// unmanaging it then would pull the device away from under a loop that is still running, so both
// calls refuse. A device of another style is not held up by the mark alone.
bool blocking_in_loop(db_handle device)
{
    return _ui_loop_int_attr(device, UI_ATTR_IN_EVENTLOOP, 0) != 0 &&
           _ui_dialog_style_is_blocking(dialog_style(device));
}

// ---- Devices -------------------------------------------------------------------------------------

int create_device_impl(const char* device, const char* file)
{
    if (!prologue("ui_create_device"))
        return -1;
    trap_hold traps;
    // The file is tested before the device name, so a call lacking both reports the file.
    if (missing(file)) {
        uimsg_error(APP_ERROR, "No resource file specified for %s", "ui_create_device");
        return -1;
    }
    if (missing(device)) {
        uimsg_error(APP_ERROR, "No device name specified for %s", "ui_create_device");
        return -1;
    }
    const db_handle created = _ui_mgr_create_device_with_context(device, file, 0);
    if (created == DB_HANDLE_ERROR) {
        uimsg_error(USER_ERROR, "Failed to create device: %s, from resource file: %s", device, file);
        return -1;
    }
    (void)_ui_krn_ghost_hook(2, created, pack(device), pack(file), 2);
    (void)_ui_krn_call_dialog_notifiers(UI_DIALOG_CREATED, device);
    // The ghost hook and the creation notifiers run after the device exists, and their results are
    // dropped: a failing listener does not turn a successful creation into an error.
    return 0;
}

int create_device_from_string_impl(const char* device, const char* file, const char* text)
{
    if (!prologue("ui_create_device_from_string"))
        return -1;
    trap_hold traps;
    if (missing(file)) {
        uimsg_error(APP_ERROR, "No resource file specified for ui_create_device_from_string");
        return -1;
    }
    // Only a null text is refused; an empty one goes on to the kernel. When name and text are both
    // missing the report names the device, since the message is chosen by the name first.
    if (missing(device) || text == nullptr) {
        uimsg_error(APP_ERROR, missing(device) ? "No device name specified for ui_create_device_from_string"
                                               : "No buffer given for ui_create_device_from_string");
        return -1;
    }
    const db_handle created = _ui_mgr_create_device_from_string(device, file, text);
    if (created == DB_HANDLE_ERROR) {
        uimsg_error(USER_ERROR, "Failed to create device: %s, from resource file: %s", device, file);
        return -1;
    }
    (void)_ui_krn_ghost_hook(3, created, pack(file), pack(text), 3);
    (void)_ui_krn_call_dialog_notifiers(UI_DIALOG_CREATED, device);
    return 0;
}

int destroy_device_impl(const char* device)
{
    if (!prologue("ui_destroy_device"))
        return -1;
    trap_hold traps;
    const db_handle handle = named_device("ui_destroy_device", device, "destroy");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    if (blocking_in_loop(handle)) {
        uimsg_error(APP_ERROR, "Tried to destroy dialog inside event loop");
        return -1;
    }
    // Three steps in fixed order: announce the pending destroy, unmanage, then destroy. The first
    // failure ends the call without undoing the steps before it, so a device whose destroy fails
    // has already been unmanaged and still exists.
    if (_ui_krn_mgr_notify_destroy(handle) == -1) {
        uimsg_error(APP_ERROR, "Failed to notify pending destroy to device: %s", device);
        return -1;
    }
    if (_ui_mgr_unmanage(device) == -1) {
        uimsg_error(APP_ERROR, "Failed to unmanage device: %s", device);
        return -1;
    }
    if (_ui_krn_mgr_destroy(handle) == -1) {
        uimsg_error(INTERNAL_ERROR, "%s - failed to destroy device: %s", "ui_destroy_device", device);
        return -1;
    }
    (void)_ui_krn_ghost_hook(4, handle, pack(device), 0, 1);
    (void)_ui_krn_call_dialog_notifiers(UI_DIALOG_DESTROYED, device);
    // The notifiers for UI_DIALOG_DESTROYED run when the device is already gone, so they receive
    // its name and no handle.
    return 0;
}

int manage_device_impl(const char* device)
{
    if (!prologue("ui_manage_device"))
        return -1;
    trap_hold traps;
    const db_handle handle = named_device("ui_manage_device", device, "manage");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    // The hook can veto: when it answers -1 the short circuit skips _ui_mgr_manage, and the report
    // is the same as for a failed manage. Without a hook the device is managed straight away.
    if ((s_manage_hook != nullptr && s_manage_hook(handle) == -1) || _ui_mgr_manage(device) == -1) {
        uimsg_error(APP_ERROR, "Failed to manage device: %s", device);
        return -1;
    }
    (void)_ui_krn_ghost_hook(5, handle, pack(device), 0, 1);
    return 0;
}

int unmanage_device_impl(const char* device)
{
    if (!prologue("ui_unmanage_device"))
        return -1;
    trap_hold traps;
    const db_handle handle = named_device("ui_unmanage_device", device, "unmanage");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    if (blocking_in_loop(handle)) {
        uimsg_error(APP_ERROR, "Tried to unmanage dialog inside event loop");
        return -1;
    }
    if (_ui_mgr_unmanage(device) == -1) {
        uimsg_error(APP_ERROR, "Failed to unmanage device: %s", device);
        return -1;
    }
    (void)_ui_krn_ghost_hook(6, handle, pack(device), 0, 1);
    return 0;
}

int activate_device_impl(const char* device)
{
    // No trap hold is taken at this level. The default hook, _ui_activate_device, takes its own; a
    // function bound in its place runs without one from here.
    if (!prologue("ui_activate_device"))
        return -1;
    const db_handle handle = named_device("ui_activate_device", device, "activate");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    // The ghost hook below is called before the activation, not after as in the other device
    // calls, because the activation of a blocking dialog may not return until its event loop ends.
    ActivateHookFn* hook = activate_hook();
    (void)_ui_krn_ghost_hook(7, handle, pack(device), 0, 1);
    // Saving the old value lets activations nest. If a callback of dialog A activates dialog B,
    // s_innermost goes from A to B and back to A when B's hook returns, so A can be exited again
    // only after that.
    const db_handle saved = s_innermost;
    s_innermost = handle;
    const int result = hook(handle);
    s_innermost = saved;
    return result;
}

int exit_device_impl(const char* device, int32_t value)
{
    if (!prologue("ui_exit_device"))
        return -1;
    const db_handle handle = named_device("ui_exit_device", device, "exit");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    // Exiting a device that is not managed, or that does not block, has no loop to end; it counts
    // as success and neither the exit hook nor the ghost hook runs.
    if (!_ui_krn_is_managed(handle) || !_ui_dialog_is_blocking(handle))
        return 0;
    // Loops end from the inside out. With A activated and B activated from within it, a call for A
    // fails until B's activation has returned. A blocking device that was merely managed, not
    // activated through ui_activate_device, is refused here as well.
    if (handle != s_innermost) {
        uimsg_error(APP_ERROR, "Cannot exit device: %s in a higher level loop", device);
        (void)dbg_err_crash("ui_exit_device", "Cannot exit device: %s in a higher level loop", device);
        return -1;
    }
    const int result = exit_hook()(handle, value);
    // The ghost hook hears only of exits that worked; any value other than -1 goes back to the
    // caller as it is.
    if (result != -1)
        (void)_ui_krn_ghost_hook(8, handle, pack(device), 0, 1);
    return result;
}

// ---- Attributes and operations -------------------------------------------------------------------

// The checks shared by the component forms: the component, or
// DB_HANDLE_ERROR after the report.
db_handle find_for(const char* function, const char* device, const char* component, const char* purpose)
{
    // Every failure has been reported by the time this returns, so callers just pass -1 on.
    // purpose is the tail of the not-found message, such as "for modify".
    if (missing(device)) {
        uimsg_error(APP_ERROR, "No device name specified for %s", function);
        return DB_HANDLE_ERROR;
    }
    if (missing(component)) {
        uimsg_error(APP_ERROR, "No component name specified for %s", function);
        return DB_HANDLE_ERROR;
    }
    const db_handle handle = lookup(device, component);
    if (handle == DB_HANDLE_ERROR)
        uimsg_error(APP_ERROR, "Could not find component: %s, in device: %s, %s", component, device, purpose);
    return handle;
}

// ui_modify, ui_inquire and ui_retrieve: the component found in its device,
// then the kernel's operation over the list.
int attr_list_impl(const char* name, const char* purpose, int (*operation)(db_handle, const ui_attr_slot*),
                   const char* failure, const char* device, const char* component, const ui_attr_slot* list)
{
    // name is the text used in messages, for example "ui_modify", while the public wrapper labels
    // its task "ui_vmodify".
    if (!prologue(name))
        return -1;
    trap_hold traps;
    const db_handle handle = find_for(name, device, component, purpose);
    if (handle == DB_HANDLE_ERROR)
        return -1;
    if (operation(handle, list) == -1) {
        // failure is a format that must take exactly two strings, the component first and the
        // device second. A new caller has to keep that order, as the compiler cannot check a
        // format passed in a variable.
        uimsg_error(APP_ERROR, failure, component, device);
        return -1;
    }
    return 0;
}

int modify_impl(const char* device, const char* component, const ui_attr_slot* list)
{
    return attr_list_impl("ui_modify", "for modify", _ui_krn_vmodify,
                          "Failed to modify component: %s, in device: %s", device, component, list);
}

int inquire_impl(const char* device, const char* component, const ui_attr_slot* list)
{
    return attr_list_impl("ui_inquire", "for inquire", _ui_krn_vinquire,
                          "Failed to inquire of component: %s, in device: %s", device, component, list);
}

int retrieve_impl(const char* device, const char* component, const ui_attr_slot* list)
{
    return attr_list_impl("ui_retrieve", "for retrieve", _ui_krn_vretrieve,
                          "Failed to inquire of component: %s, in device: %s", device, component, list);
}

int free_impl(const ui_attr_slot* list)
{
    if (!prologue("ui_free"))
        return -1;
    trap_hold traps;
    // An attribute list ends with a 0 slot, so a 0 in the first place means an empty list, which
    // is an error here just like null.
    if (list == nullptr || list[0] == 0) {
        uimsg_error(INTERNAL_ERROR, "No attributes passed to ui_free");
        return -1;
    }
    if (_ui_krn_vfree(list) == -1) {
        uimsg_error(APP_ERROR, "Failed to free attributes");
        return -1;
    }
    return 0;
}

int do_operation_impl(const char* device, const char* component, int32_t operation, const ui_attr_slot* arguments)
{
    if (!prologue("ui_do_operation"))
        return -1;
    trap_hold traps;
    const db_handle handle = find_for("ui_do_operation", device, component, "to do operation");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    int result = 0;
    if (operation == UI_OP_DELETE_COMPONENT) {
        // The name may live in the component that the operation deletes.
        char* name = cstr_dup(reinterpret_cast<const char*>(arguments[0]));
        // The copy replaces the caller's list by a one-name list with its end mark. It must stay
        // allocated until the operation has returned, which is why it is freed only after the
        // call. For this operation arguments must be non-null and start with the name.
        const ui_attr_slot copied[] = {pack(name), 0};
        const ui_attr_slot* cursor = copied;
        result = _ui_krn_seam_do_voperation(handle, operation, &cursor);
        freemem(name);
    } else {
        // The kernel takes the address of a cursor, so it gets a local one and the argument
        // pointer of this function is left as it was.
        const ui_attr_slot* cursor = arguments;
        result = _ui_krn_seam_do_voperation(handle, operation, &cursor);
    }
    if (result == -1)
        uimsg_error(APP_ERROR, "Failed to do operation %d to component: %s, in device: %s", operation, component,
                    device);
    // Results other than -1 are the operation's own answer and pass through unchanged, unlike the
    // attribute calls, which return just 0 or -1.
    return result;
}

int global_do_operation_impl(int32_t operation, const ui_attr_slot* arguments)
{
    if (!prologue("ui_global_do_operation"))
        return -1;
    trap_hold traps;
    // Goes through the replaceable hook, and hands back its result without adding a report.
    return global_hook()(operation, arguments);
}

int global_do_voperation_impl(int32_t operation, const ui_attr_slot* arguments)
{
    // Only the thread is tested, because _ui_global_do_voperation clears the last error and holds
    // traps itself. It is called directly, so a replacement bound in the registry does not affect
    // this entry, in contrast to global_do_operation_impl.
    if (!thread_ok("ui_global_do_voperation"))
        return -1;
    return _ui_global_do_voperation(operation, arguments);
}

int global_inquire_impl(const ui_attr_slot* list)
{
    if (!prologue("ui_global_inquire"))
        return -1;
    trap_hold traps;
    if (_ui_krn_global_vinquire(list) == -1) {
        uimsg_error(APP_ERROR, "Failed to inquire global attributes");
        return -1;
    }
    return 0;
}

int global_modify_impl(const ui_attr_slot* list)
{
    if (!prologue("ui_global_modify"))
        return -1;
    trap_hold traps;
    if (_ui_krn_global_vmodify(list) == -1) {
        uimsg_error(APP_ERROR, "Failed to modify global attributes");
        return -1;
    }
    return 0;
}

// ---- Actions ---------------------------------------------------------------------------------------

int action_is_set_impl(const char* device, const char* component, int32_t action)
{
    if (!prologue("ui_action_is_set"))
        return -1;
    trap_hold traps;
    // A missing name or an unknown component answers 0, the same value as an action that is not
    // set; the last error tells the cases apart. The checks are written out here because find_for
    // has other message texts.
    if (missing(device)) {
        uimsg_error(APP_ERROR, "ui_action_is_set: No device name specified");
        return 0;
    }
    if (missing(component)) {
        uimsg_error(APP_ERROR, "ui_action_is_set: No component name specified");
        return 0;
    }
    const db_handle handle = lookup(device, component);
    if (handle == DB_HANDLE_ERROR) {
        uimsg_error(APP_ERROR, "ui_action_is_set: Could not find component %s, device: %s", component, device);
        return 0;
    }
    return _ui_krn_action_is_set(handle, action);
}

// The checks of the add and set forms: the component, or DB_HANDLE_ERROR.
db_handle find_for_action(const char* function, const char* device, const char* component, UiActionFn* callback,
                          bool needs_function, const char* purpose)
{
    if (missing(device)) {
        uimsg_error(APP_ERROR, "No device name specified for %s", function);
        return DB_HANDLE_ERROR;
    }
    if (missing(component)) {
        uimsg_error(APP_ERROR, "No component name specified for %s", function);
        return DB_HANDLE_ERROR;
    }
    // The add and set calls need a function. The two remove calls pass false for needs_function,
    // so a null callback gets through to the kernel there.
    if (needs_function && callback == nullptr) {
        uimsg_error(APP_ERROR, "No function specified for %s", function);
        return DB_HANDLE_ERROR;
    }
    const db_handle handle = lookup(device, component);
    if (handle == DB_HANDLE_ERROR)
        uimsg_error(APP_ERROR, "Could not find component: %s, in device: %s, %s", component, device, purpose);
    return handle;
}

int add_action_impl(const char* device, const char* component, int32_t action, UiActionFn* function, intptr_t data,
                    intptr_t extra)
{
    if (!prologue("ui_add_action"))
        return -1;
    trap_hold traps;
    const db_handle handle =
        find_for_action("ui_add_action", device, component, function, true, "for add action");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    if (_ui_krn_add_action(handle, action, function, data, extra) == -1) {
        uimsg_error(APP_ERROR, "Failed to add action on component: %s, in device: %s", component, device);
        return -1;
    }
    return 0;
}

int add_action_callback_impl(const char* device, const char* component, int32_t action, UiActionFn* function,
                             intptr_t data, intptr_t extra)
{
    if (!prologue("ui_add_action_callback"))
        return -1;
    trap_hold traps;
    const db_handle handle =
        find_for_action("ui_add_action_callback", device, component, function, true, "for add action");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    // An action the component does not support fails before the class is asked to add anything,
    // with the same report as a failed add. remove_action_callback_impl uses the same pair of
    // tests.
    if (!_ui_krn_action_supported(handle, action) ||
        _ui_krn_class_add_action_callback(handle, action, function, data, extra) == -1) {
        uimsg_error(APP_ERROR, "Failed to add action on component: %s, in device: %s", component, device);
        return -1;
    }
    return 0;
}

int set_action_impl(const char* device, const char* component, int32_t action, UiActionFn* function, intptr_t data,
                    intptr_t extra)
{
    if (!prologue("ui_set_action"))
        return -1;
    trap_hold traps;
    const db_handle handle =
        find_for_action("ui_set_action", device, component, function, true, "for set action");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    if (_ui_krn_set_action(handle, action, function, data, extra) == -1) {
        uimsg_error(APP_ERROR, "Failed to set action on component: %s, in device: %s", component, device);
        return -1;
    }
    return 0;
}

int remove_action_impl(const char* device, const char* component, int32_t action, UiActionFn* function)
{
    if (!prologue("ui_remove_action"))
        return -1;
    trap_hold traps;
    const db_handle handle =
        find_for_action("ui_remove_action", device, component, function, false, "for remove action");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    if (_ui_krn_remove_action(handle, action, function) == -1) {
        uimsg_error(APP_ERROR, "Failed to remove action from component: %s, in device: %s", component, device);
        return -1;
    }
    return 0;
}

int remove_action_callback_impl(const char* device, const char* component, int32_t action, UiActionFn* function,
                                intptr_t data, intptr_t extra)
{
    if (!prologue("ui_remove_action_callback"))
        return -1;
    trap_hold traps;
    const db_handle handle =
        find_for_action("ui_remove_action_callback", device, component, function, false, "for remove action");
    if (handle == DB_HANDLE_ERROR)
        return -1;
    if (!_ui_krn_action_supported(handle, action) ||
        _ui_krn_class_remove_action_callback(handle, action, function, data, extra) == -1) {
        uimsg_error(APP_ERROR, "Failed to remove action from component: %s, in device: %s", component, device);
        return -1;
    }
    (void)_ui_krn_set_callback(handle, action);
    return 0;
}

int push_action_impl(const char* device, const char* component, int32_t action)
{
    if (!prologue("ui_push_action"))
        return -1;
    trap_hold traps;
    if (missing(device)) {
        uimsg_error(APP_ERROR, "ui_push_action: No device name specified");
        return -1;
    }
    if (missing(component)) {
        uimsg_error(APP_ERROR, "ui_push_action: No component name specified");
        return -1;
    }
    const db_handle handle = lookup(device, component);
    if (handle == DB_HANDLE_ERROR) {
        uimsg_error(APP_ERROR, "ui_push_action: Could not find component %s, device: %s", component, device);
        return -1;
    }
    // Any result but 0 counts as failure here, where the neighbouring calls test for -1 alone.
    if (_ui_krn_push_action(handle, action, 0, 1) != 0) {
        uimsg_error(APP_ERROR, "Failed to push action onto component: %s, in device: %s", component, device);
        return -1;
    }
    return 0;
}

// ---- The rest --------------------------------------------------------------------------------------

int update_impl()
{
    if (!thread_ok("ui_update"))
        return -1;
    uimsg_clear_last_error();
    // A full refresh happens in just these three situations; otherwise the call does nothing
    // beyond clearing the last error, and still succeeds.
    if (_ui_krn_trail_is_playing() || _ui_mapkey_running() || _ui_get_display_device_kind() == 17)
        (void)_ui_refresh_all();
    return 0;
}

const char* get_last_error_impl()
{
    // The prologue is not used because it clears the very message this function returns. From a
    // wrong thread the answer is null.
    if (!thread_ok("ui_get_last_error"))
        return nullptr;
    return uimsg_get_last_error();
}

void* set_timer_impl(int32_t milliseconds, UiTimerCallbackFn* function, intptr_t value1, intptr_t value2)
{
    if (!prologue("ui_set_timer"))
        return nullptr;
    trap_hold traps;
    // The returned timer is the handle that ui_kill_timer expects back. It travels to the caller
    // through the pointer result slot; null comes back when the thread test fails.
    return _ui_timer_start_appl(milliseconds, function, value1, value2);
}

int kill_timer_impl(void* timer)
{
    if (!prologue("ui_kill_timer"))
        return -1;
    trap_hold traps;
    return _ui_timer_kill(static_cast<ui_timer*>(timer));
}

int message_beep_impl(int32_t kind)
{
    if (!prologue("ui_message_beep"))
        return -1;
    return _ui_message_beep(kind);
}

int set_cursor_impl(const char* name)
{
    if (!prologue("ui_set_cursor"))
        return -1;
    return _ui_cursor_set(name, 0);
}

// The list arrives by address because a va_list is an array type on some platforms and cannot be
// packed into a slot. It belongs to ui_set_clipboard, which is still waiting for the task and
// calls va_end afterwards.
int set_clipboard_impl(int32_t kind, va_list* arguments)
{
    if (!prologue("ui_set_clipboard"))
        return -1;
    return _ui_clipboard_vset(kind, *arguments);
}

} // namespace

int _ui_dialog_style_is_blocking(int32_t style)
{
    // These are the same four styles for which _ui_activate_device enters an event loop. The two
    // lists must agree: a style missing here could be activated into a loop that ui_exit_device
    // would then decline to end, returning 0.
    return style == UI_MENU_MODAL || style == UI_PARENT_MODAL || style == UI_APPLICATION_MODAL || style == UI_WORKING
               ? 1
               : 0;
}

int ui_create_device(const char* device, const char* resource_file)
{
    return run_task<create_device_impl>("ui_create_device", device, resource_file);
}

int ui_create_device_from_string(const char* device, const char* resource_file, const char* text)
{
    return run_task<create_device_from_string_impl>("ui_create_device_from_string", device, resource_file, text);
}

int ui_destroy_device(const char* device)
{
    return run_task<destroy_device_impl>("ui_destroy_device", device);
}

int ui_manage_device(const char* device)
{
    return run_task<manage_device_impl>("ui_manage_device", device);
}

int ui_unmanage_device(const char* device)
{
    return run_task<unmanage_device_impl>("ui_unmanage_device", device);
}

int ui_activate_device(const char* device)
{
    // Calls api_call directly because run_task has the task type built in.
    return api_call<activate_device_impl>::call("ui_activate_device", TASK_SYNC_ACTIVATE, Answer::Result, device);
}

int ui_exit_device(const char* device, int32_t value)
{
    return run_task<exit_device_impl>("ui_exit_device", device, value);
}

int ui_vmodify(const char* device, const char* component, const ui_attr_slot* list)
{
    return run_task<modify_impl>("ui_vmodify", device, component, list);
}

int ui_vinquire(const char* device, const char* component, const ui_attr_slot* list)
{
    return run_task<inquire_impl>("ui_vinquire", device, component, list);
}

int ui_vretrieve(const char* device, const char* component, const ui_attr_slot* list)
{
    return run_task<retrieve_impl>("ui_vretrieve", device, component, list);
}

int ui_vfree(const ui_attr_slot* list)
{
    return run_task<free_impl>("ui_vfree", list);
}

int ui_do_voperation(const char* device, const char* component, int32_t operation, const ui_attr_slot* arguments)
{
    return run_task<do_operation_impl>("ui_do_operation", device, component, operation, arguments);
}

int ui_global_do_operation_list(int32_t operation, const ui_attr_slot* arguments)
{
    return run_task<global_do_operation_impl>("ui_global_do_operation", operation, arguments);
}

int ui_global_do_voperation(int32_t operation, const ui_attr_slot* arguments)
{
    return run_task<global_do_voperation_impl>("ui_global_do_voperation", operation, arguments);
}

int ui_global_vinquire(const ui_attr_slot* list)
{
    return run_task<global_inquire_impl>("ui_global_inquire", list);
}

int ui_global_vmodify(const ui_attr_slot* list)
{
    return run_task<global_modify_impl>("ui_global_modify", list);
}

int ui_action_is_set(const char* device, const char* component, int32_t action)
{
    return run_task<action_is_set_impl>("ui_action_is_set", device, component, action);
}

int ui_add_action(const char* device, const char* component, int32_t action, UiActionFn* function, intptr_t data,
                  intptr_t extra)
{
    return run_task<add_action_impl>("ui_add_action", device, component, action, function, data, extra);
}

int ui_add_action_callback(const char* device, const char* component, int32_t action, UiActionFn* function,
                           intptr_t data, intptr_t extra)
{
    return run_task<add_action_callback_impl>("ui_add_action_callback", device, component, action, function, data,
                                              extra);
}

int ui_set_action(const char* device, const char* component, int32_t action, UiActionFn* function, intptr_t data,
                  intptr_t extra)
{
    return run_task<set_action_impl>("ui_set_action", device, component, action, function, data, extra);
}

int ui_remove_action(const char* device, const char* component, int32_t action, UiActionFn* function)
{
    return run_task<remove_action_impl>("ui_remove_action", device, component, action, function);
}

int ui_remove_action_callback(const char* device, const char* component, int32_t action, UiActionFn* function,
                              intptr_t data, intptr_t extra)
{
    return run_task<remove_action_callback_impl>("ui_remove_action_callback", device, component, action, function,
                                                 data, extra);
}

int ui_push_action(const char* device, const char* component, int32_t action)
{
    return run_task<push_action_impl>("ui_push_action", device, component, action);
}

int ui_main_loop()
{
    // Not sent as a task: the loop runs in the caller's own thread, so a call from another thread
    // is refused instead of being carried over.
    if (!thread_ok("ui_main_loop"))
        return -1;
    uimsg_clear_last_error();
    (void)_ui_krn_seam_flush_pending();
    // No result follows this call, so the kernel's loop must not come back; the only value a
    // caller can receive is the -1 of the thread test.
    _ui_krn_main_loop();
}

int ui_update()
{
    // Answers with what the task machinery returned, so the 0 or -1 of update_impl does not reach
    // the caller.
    return api_call<update_impl>::call("ui_update", MT_TASK_SYNC, Answer::TaskRan);
}

const char* ui_get_last_error()
{
    return run_task<get_last_error_impl>("ui_get_last_error");
}

void* ui_set_timer(int32_t milliseconds, UiTimerCallbackFn* function, intptr_t value1, intptr_t value2)
{
    return run_task<set_timer_impl>("ui_set_timer", milliseconds, function, value1, value2);
}

int ui_kill_timer(void* timer)
{
    return run_task<kill_timer_impl>("ui_kill_timer", timer);
}

int ui_vtrail_printf_comment(const char* format, va_list arguments)
{
    // The trail comment functions write directly, without a task, a thread test or a clearing of
    // the last error.
    return _ui_trail_vprintf_comment(format, arguments);
}

int ui_trail_printf_comment(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = _ui_trail_vprintf_comment(format, arguments);
    va_end(arguments);
    return result;
}

int ui_set_clipboard(int32_t kind, ...)
{
    va_list arguments;
    va_start(arguments, kind);
    // The address of this frame's argument list goes into the task, which works because the call
    // returns only once the task is done. The result is kept in a variable so that va_end can run
    // first.
    const int result = run_task<set_clipboard_impl>("ui_set_clipboard", kind, &arguments);
    va_end(arguments);
    return result;
}

int ui_message_beep(int32_t kind)
{
    // As with ui_update, the caller learns about the task and not about the beep: the result of
    // _ui_message_beep is dropped.
    return api_call<message_beep_impl>::call("ui_message_beep", MT_TASK_SYNC, Answer::TaskRan, kind);
}

int ui_set_cursor(const char* name)
{
    return run_task<set_cursor_impl>("ui_set_cursor", name);
}

// ---- Default hooks ---------------------------------------------------------------------------------

int _ui_activate_device(db_handle device)
{
    trap_hold traps;
    // The steps after this depend on their order. The menu styles are rewritten before the device
    // is managed, and the switch reads the style afresh afterwards, so a UI_MENU_MODELESS dialog
    // becomes UI_MODELESS, takes the default branch and returns without a loop.
    EventLoopHookFn* loop = event_loop_hook();
    (void)_ui_fix_menu_dialog_style(device);
    const char* name = _ui_krn_get_name(device);
    if (name == nullptr) {
        uimsg_error(INTERNAL_ERROR, "%s - failed to get name of device for activate", "_ui_activate_device");
        return 0;
    }
    const int managed = _ui_mgr_manage(name);
    if (managed == -1) {
        uimsg_error(INTERNAL_ERROR, "%s - failed to manage device: %s", "_ui_activate_device", name);
        return -1;
    }
    // The modal styles first flush pending work and then stay in the loop, whose result becomes
    // the activation's result. UI_MENU_MODAL is listed although the rewrite above turns it into
    // UI_PARENT_MODAL, which covers a rewrite that failed, as its result is ignored.
    switch (dialog_style(device)) {
    case UI_PARENT_MODAL:
    case UI_APPLICATION_MODAL:
    case UI_MENU_MODAL:
        (void)_ui_krn_seam_flush_pending();
        return loop(device);
    case UI_WORKING:
        // While a trail plays, a working dialog is only managed and activation returns at once, so
        // control goes back to the caller instead of waiting in a nested loop.
        if (_ui_krn_trail_is_playing())
            return 0;
        return loop(device);
    default:
        // Styles that do not block, and devices without a style, end here with the result of
        // managing.
        return managed;
    }
}

int _ui_exit_device(db_handle device, int32_t value)
{
    trap_hold traps;
    return _ui_exit_event_loop(device, value);
}

int _ui_global_do_voperation(int32_t operation, const ui_attr_slot* arguments)
{
    // Clears the message for callers that passed only the thread test. Through
    // ui_global_do_operation this is a second clearing, which does no harm because nothing was
    // reported in between.
    uimsg_clear_last_error();
    trap_hold traps;
    // The kernel takes the slots as an array of void*, so a slot must have the size of a pointer.
    // The cast also drops const, which the compiler no longer guards from here on.
    return _ui_krn_global_do_operation(operation, reinterpret_cast<void**>(const_cast<ui_attr_slot*>(arguments)));
}

// Maps the two menu styles to their ordinary counterparts in the database itself, so the device
// keeps the new style after the activation. Other styles, and a device with none, are left alone.
// The answer is 0 even if the attribute could not be written.
int _ui_fix_menu_dialog_style(db_handle device)
{
    const int32_t style = dialog_style(device);
    if (style == UI_MENU_MODAL)
        (void)_ui_attr_modify_int(device, UI_ATTR_DIALOG_STYLE, UI_PARENT_MODAL);
    else if (style == UI_MENU_MODELESS)
        (void)_ui_attr_modify_int(device, UI_ATTR_DIALOG_STYLE, UI_MODELESS);
    return 0;
}

db_handle _ui_innermost_activated_device()
{
    // Follows ui_activate_device only: a direct call of _ui_activate_device runs its loop without
    // appearing here.
    return s_innermost;
}

void _ui_loop_set_manage_hook(int (*hook)(db_handle device))
{
    // There is one hook; a new one replaces the old, and null removes it.
    s_manage_hook = hook;
}

// ---- Alien event loop switches ---------------------------------------------------------------------

namespace {
using AlienGetFn = int();
using AlienSetFn = void(int32_t flag);
AlienGetFn* s_alien_get = nullptr;
AlienSetFn* s_alien_set = nullptr;
// The setter needs its own flag because null is a valid outcome of its lookup, meaning that
// nothing is bound. Testing the pointer, as the getter does, would search the registry again on
// each call.
bool s_alien_set_looked_up = false;

// Stands in when no getter is bound, so the flag reads as 0 and s_alien_get is never null after
// the first lookup.
int alien_flag_off()
{
    return 0;
}
} // namespace

int _dui_get_alien_eventloop_flag()
{
    if (s_alien_get == nullptr)
        s_alien_get = bound_or<AlienGetFn>("_dui_get_alien_eventloop_flag", alien_flag_off);
    return s_alien_get();
}

void _dui_set_alien_eventloop_flag(int32_t flag)
{
    if (!s_alien_set_looked_up) {
        s_alien_set_looked_up = true;
        s_alien_set = bound_or<AlienSetFn>("_dui_set_alien_eventloop_flag", nullptr);
    }
    // Without a bound setter the flag is dropped. It is not stored here, so the getter's answer
    // does not change with it.
    if (s_alien_set != nullptr)
        s_alien_set(flag);
}
