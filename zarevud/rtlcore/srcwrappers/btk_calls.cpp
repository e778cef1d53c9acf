// This module implements the runtime call table: the typed slots of every
// entry, their lazy entries, the four table operations, the start-up fill
// and the public entries.
//
// Each entry's slots are static data of its own type, constant-initialised
// to the lazy entry (or to the native function for the few entries that
// need no start-up), so a call made during any static initialisation finds
// a valid slot. Slots change only by single atomic pointer stores.
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include "platform/plat_sysinfo.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/internal/rtl_state.h"
#include "zarevud/rtlcore/srcmtbase/btk_sync.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls_native.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/srcwrappers/internal/btk_calls_crt.h"

#include <atomic>
#include <cstdarg>
#include <iterator>
#include <utility>

namespace {

// The kind decides which operations touch an entry. LAYERED has a base slot and a current slot, so
// overrides and hooks can coexist. HOOK also has both slots, but base overrides skip it. SINGLE
// has one slot, which overrides replace and hooks leave alone. TEXT overrides are passed on to the
// text conversion table. STREAM is written only by the start-up, after the standard streams are
// set up.
enum class Kind { LAYERED, HOOK, SINGLE, TEXT, STREAM };
// LAZY slots begin at a function that starts the runtime first. DIRECT slots begin at the native
// function, so a call through one does not trigger the start-up by itself.
enum class Start { LAZY, DIRECT };
// Current is what ordinary callers reach, hooks included; Base is what lies under a hook. The enum
// is a template argument, so the slot is picked at compile time.
enum class Layer { Current, Base };

// Compile-time description of one entry, specialised from the call list. The primary template has
// no definition, so using an index the list lacks fails to compile instead of reaching a missing
// slot.
template <int Index>
struct Entry;
// The trailing underscores on kind_, native_ and start_ keep the preprocessor from replacing the
// member names kind, native and start in the body. The list file is expanded again below with a
// different BTK_CALL, which is why the macro is undefined after each use.
#define BTK_CALL(index, name, kind_, type, native_, start_)  \
    template <>                                              \
    struct Entry<index> {                                    \
        using Fn = type;                                     \
        static constexpr Kind kind = Kind::kind_;            \
        static constexpr Start start = Start::start_;        \
        static constexpr Fn* native = &native_;              \
    };
#include "zarevud/rtlcore/srcwrappers/btk_calls_list.h"
#undef BTK_CALL

// The indices in list order, which is also the order in which the table operations visit entries.
// Indices may have gaps, so loops run over this array and not over 0 to BTK_CALL_RECORD_SIZE - 1;
// that is how unused record positions get ignored.
constexpr int s_indices[] = {
#define BTK_CALL(index, name, kind, type, native, start) index,
#include "zarevud/rtlcore/srcwrappers/btk_calls_list.h"
#undef BTK_CALL
};

// Tells whether the base slot holds a callable function. For the other kinds it is null, so
// base<Index>() may be called only for a layered or hook-only entry.
template <int Index>
constexpr bool has_base_slot()
{
    return Entry<Index>::kind == Kind::LAYERED || Entry<Index>::kind == Kind::HOOK;
}

// Declared ahead of its definition because the two depend on each other: the lazy entries read the
// slots, and the slots take their initial values from the lazy entries.
template <int Index>
struct Slots;

// Lazy entries: start the runtime, then continue through the same slot,
// which by then holds the function the start-up stored. A thread that
// arrives while another runs the start-up waits for it rather than passing
// through the lazy entry again and again. A call made by the start-up
// itself before the fill reached its slot goes to the native function.
template <int Index, Layer L, typename Fn>
struct Lazy;

// Starts the runtime and returns the function the lazy entry should continue with. The argument is
// the address of the lazy entry itself, so the result can be compared with it. The result of the
// start is dropped on purpose: if the slot was not filled, the native function still serves the
// call.
template <int Index, Layer L, typename Fn>
Fn* slot_after_start(Fn* lazy)
{
    (void)btk_rtl_ensure_started();
    // The wait must come before the slot is read. Read earlier, the slot could still hold the lazy
    // entry while another thread is in the middle of the fill.
    rtl_await_startup();
    Fn* fn = Slots<Index>::template get<L>();
    // If the slot still holds this same lazy entry, returning it would make the entry call itself
    // without end, so the native function is used. The slot is not changed here; a later call
    // reads it again and finds whatever the fill has stored by then.
    return fn != lazy ? fn : Entry<Index>::native;
}

// Serves entries with a fixed argument list. A function type ending in a C ellipsis does not match
// R(Args...), so the opening calls need the two specialisations further down. A lazy entry with
// another variadic shape would need its own specialisation, or it does not compile.
template <int Index, Layer L, typename R, typename... Args>
struct Lazy<Index, L, R(Args...)> {
    // Inside its own body &call names this very instantiation, the value first stored in the slot
    // for this index and layer. The Current and Base versions of one entry are different
    // functions, and each compares against its own slot.
    static R call(Args... args) { return slot_after_start<Index, L>(&call)(args...); }
};

// The opening calls read their permission mode from the variable arguments
// only when the flags ask for creation, and pass it on only then.
template <typename Fn, typename... Leading>
int forward_open(Fn* fn, int flags, va_list* args, Leading... leading)
{
    // Reading an argument the caller did not pass is undefined, so the test must come before
    // va_arg. With flags 0x101, 0x101 & 0x100 is nonzero and the mode is read; with flags 0x001
    // the result is 0 and the function gets the leading arguments alone.
    if ((flags & PLAT_O_CREAT) == 0)
        return fn(leading...);
    // The mode is read as int because narrower integer types are promoted to int when passed
    // through an ellipsis. The list comes in by pointer, so the caller's own va_list advances and
    // the caller still ends it.
    const int mode = va_arg(*args, int);
    return fn(leading..., mode);
}

// Form for an open with a path and flags, such as int(const char*, int, ...). Path is a template
// parameter, so a narrow or a wide path fits the same code.
template <int Index, Layer L, typename Path>
struct Lazy<Index, L, int(Path, int, ...)> {
    // A C ellipsis cannot be forwarded as it is, so the optional mode is taken out of the list and
    // passed again as an ordinary argument. The start-up runs while the argument expression is
    // evaluated, before the mode is read.
    static int call(Path path, int flags, ...)
    {
        va_list args;
        va_start(args, flags);
        const int result = forward_open(slot_after_start<Index, L>(&call), flags, &args, path, flags);
        va_end(args);
        return result;
    }
};

// Form with a sharing argument between the flags and the optional mode. It is separate because
// va_start must name the last fixed parameter, which is share here and flags in the shorter form.
template <int Index, Layer L, typename Path>
struct Lazy<Index, L, int(Path, int, int, ...)> {
    static int call(Path path, int flags, int share, ...)
    {
        va_list args;
        va_start(args, share);
        // flags appears twice: first for forward_open to decide whether a mode follows, then among
        // the leading arguments that reach the opened function. path, flags and share must stay in
        // the order of the entry's type.
        const int result = forward_open(slot_after_start<Index, L>(&call), flags, &args, path, flags, share);
        va_end(args);
        return result;
    }
};

// Chooses the value a slot has before any code runs. It must stay a constant expression, since the
// slots are constinit.
template <int Index, Layer L>
constexpr typename Entry<Index>::Fn* initial_value()
{
    // The null base is tested first, so it applies to lazy and direct entries alike. For a DIRECT
    // entry the last branch is discarded and no lazy entry is instantiated.
    if constexpr (L == Layer::Base && !has_base_slot<Index>())
        return nullptr;
    else if constexpr (Entry<Index>::start == Start::DIRECT)
        return Entry<Index>::native;
    else
        return &Lazy<Index, L, typename Entry<Index>::Fn>::call;
}

// The two slots of one entry. Each index gives its own pair of variables with the exact function
// type, so calls through a slot need no cast.
template <int Index>
struct Slots {
    using Fn = typename Entry<Index>::Fn;
    // constinit makes the build fail if the initial value ever needs code at run time. Without it,
    // a call from another static initialiser could read the slot before it was set.
    static constinit inline std::atomic<Fn*> current{initial_value<Index, Layer::Current>()};
    static constinit inline std::atomic<Fn*> base{initial_value<Index, Layer::Base>()};

    template <Layer L>
    static Fn* get()
    {
        // Acquire pairs with the release in the setters: a thread that sees a newly stored
        // function also sees what the storing thread wrote before it, such as data that function
        // relies on.
        return (L == Layer::Current ? current : base).load(std::memory_order_acquire);
    }
    // The setters store one slot each, so the pair does not change as a unit. Readers take one
    // slot per call and are not affected, but code that compares both slots relies on no other
    // table operation changing the same entry meanwhile.
    static void set_current(Fn* fn) { current.store(fn, std::memory_order_release); }
    static void set_base(Fn* fn) { base.store(fn, std::memory_order_release); }
};

// A braced list rather than a fold expression: a fold over the whole list
// nests one level per entry, deeper than some compilers' bracket limit. The
// list's elements are evaluated in order.
template <typename Visit, size_t... K>
void visit_entries(Visit& visit, std::index_sequence<K...>)
{
    // The leading 0 keeps the array from being empty if the list is, and the comma operator turns
    // each void visit into an int element. K is a position in s_indices, not an entry index; the
    // index is s_indices[K].
    const int order[] = {0, (visit.template operator()<s_indices[K]>(), 0)...};
    (void)order;
}

// Runs visit.operator()<index>() for every entry of the list.
template <typename Visit>
void for_each_entry(Visit visit)
{
    visit_entries(visit, std::make_index_sequence<std::size(s_indices)>{});
}

// Casts the record's generic pointer back to the entry's own type. This is valid because
// btk_call_record_set cast it from that same type and checked it at compile time; a record filled
// by hand must keep to the same rule. A null entry stays null.
template <int Index>
typename Entry<Index>::Fn* record_function(const btk_call_record* record)
{
    return reinterpret_cast<typename Entry<Index>::Fn*>(record->entries[Index]);
}

// Loads the function ordinary callers get. The public entries call this anew each time and keep no
// pointer, so a changed slot takes effect with the next call, while a call already under way
// finishes in the function it entered.
template <int Index>
auto* current()
{
    return Slots<Index>::template get<Layer::Current>();
}

// Loads the function below any hook. It compiles for every kind but returns null where the entry
// has no base slot, so before using it for another entry check the kind in the call list.
template <int Index>
auto* base()
{
    return Slots<Index>::template get<Layer::Base>();
}

}  // namespace

// Only the function pointers are taken from the record, which need not outlive the call. Hook-only
// and stream entries match neither branch, so functions given for them are ignored.
void btk_calls_install_base(const btk_call_record* record)
{
    // A null record is accepted and changes nothing, as a record with only null entries would.
    if (record == nullptr)
        return;
    for_each_entry([record]<int Index>() {
        constexpr Kind kind = Entry<Index>::kind;
        if constexpr (kind == Kind::TEXT) {
            // The conversion table has its own numbering, so the call index is translated first.
            // The pointer is passed in its generic form, and this entry's slots in the present
            // table are left as they are.
            if (record->entries[Index] != nullptr)
                btk_text_table_set_slot(btk_text_table_slot_of_call(Index), record->entries[Index]);
        } else if constexpr (kind == Kind::LAYERED || kind == Kind::SINGLE) {
            auto* fn = record_function<Index>(record);
            // This return leaves the visitor for one entry only; the walk goes on with the next
            // one.
            if (fn == nullptr)
                return;
            using S = Slots<Index>;
            if constexpr (kind == Kind::LAYERED) {
                // A hooked entry keeps its hook; the override lies under it.
                const bool hooked = S::current.load(std::memory_order_acquire) != S::base.load(std::memory_order_acquire);
                // The comparison has to be made before this store, which would itself make the
                // slots differ. With native function N in both slots, installing B puts B in both.
                // With hook H over N, the base becomes B and current stays H, so H keeps receiving
                // the calls.
                S::set_base(fn);
                if (!hooked)
                    S::set_current(fn);
            } else {
                // A single entry has no second slot that could keep the earlier function, so the
                // override simply replaces it; btk_calls_restore_defaults brings the native one
                // back.
                S::set_current(fn);
            }
        }
    });
}

// Undoes base overrides for all modules at once, since the table does not record who installed
// what. Hook-only, text and stream entries are not touched here.
void btk_calls_restore_defaults()
{
    for_each_entry([]<int Index>() {
        constexpr Kind kind = Entry<Index>::kind;
        using S = Slots<Index>;
        if constexpr (kind == Kind::SINGLE) {
            S::set_current(Entry<Index>::native);
        } else if constexpr (kind == Kind::LAYERED) {
            // Read before the base is rewritten, for the same reason as in btk_calls_install_base.
            // With override B in both slots, both return to native; with hook H over B, only the
            // base does and H stays in front.
            const bool hooked = S::current.load(std::memory_order_acquire) != S::base.load(std::memory_order_acquire);
            S::set_base(Entry<Index>::native);
            if (!hooked)
                S::set_current(Entry<Index>::native);
        }
    });
}

// Only the current slot changes, so a hook can reach the function beneath it through a base-slot
// entry. The replaced hook is not saved, and hooks do not chain by themselves. Functions given for
// entries without a base slot are ignored.
void btk_calls_install_hooks(const btk_call_record* record)
{
    if (record == nullptr)
        return;
    for_each_entry([record]<int Index>() {
        if constexpr (has_base_slot<Index>()) {
            auto* fn = record_function<Index>(record);
            if (fn != nullptr)
                Slots<Index>::set_current(fn);
        }
    });
}

// Takes out the hooks of all modules together. It stores without checking whether a hook is
// present; where none is, a filled entry gets the function it already had.
void btk_calls_remove_hooks()
{
    for_each_entry([]<int Index>() {
        constexpr Kind kind = Entry<Index>::kind;
        using S = Slots<Index>;
        if constexpr (kind == Kind::HOOK) {
            // Base overrides never reach a hook-only entry, so the native function is the right
            // value for both of its slots. Storing the base as well covers the case where it still
            // holds its lazy entry.
            S::set_base(Entry<Index>::native);
            S::set_current(Entry<Index>::native);
        } else if constexpr (kind == Kind::LAYERED) {
            // Copying the base, not the native function, keeps an installed override in force:
            // with H over B, current becomes B.
            S::set_current(S::base.load(std::memory_order_acquire));
        }
    });
}

// Fills the table in steps whose order matters. The stores are unconditional, so a function put
// into one of these slots earlier is overwritten; overrides and hooks belong after the start-up.
// Until a slot is filled, a call the start-up makes through its lazy entry falls back to the
// native function.
void btk_calls_startup()
{
    for_each_entry([]<int Index>() {
        if constexpr (Entry<Index>::kind == Kind::HOOK) {
            Slots<Index>::set_base(Entry<Index>::native);
            Slots<Index>::set_current(Entry<Index>::native);
        }
    });
    // The base is stored before the current slot for a layered entry. Once both are native they
    // compare equal, which the other operations read as no hook installed.
    for_each_entry([]<int Index>() {
        constexpr Kind kind = Entry<Index>::kind;
        if constexpr (kind == Kind::SINGLE) {
            Slots<Index>::set_current(Entry<Index>::native);
        } else if constexpr (kind == Kind::LAYERED) {
            Slots<Index>::set_base(Entry<Index>::native);
            Slots<Index>::set_current(Entry<Index>::native);
        }
    });
    // Runs after the ordinary entries are filled, so calls it makes through them find native
    // functions in the slots.
    btk_stdstreams_startup();
    // The stream entries are switched over only now, when the standard streams have been set up;
    // until then their slots keep their initial values.
    for_each_entry([]<int Index>() {
        if constexpr (Entry<Index>::kind == Kind::STREAM)
            Slots<Index>::set_current(Entry<Index>::native);
    });
    // Comes last, when the stream entries already hold their native functions.
    btk_stdstreams_take_runtime_streams();
}

void btk_process_once_end()
{
    // Without a library context there is no state to update and nobody to wake through it, so the
    // call does nothing.
    btkLibsCtx* ctx = btk_get_libs_ctx();
    if (ctx == nullptr)
        return;
    // The flags and the condition belong to the owner context, not to the one just fetched, so
    // that contexts sharing an owner see one common state.
    btkLibsCtx* owner = ctx->owner;
    btk_sync_handle* lock = btk_runtime_lock();
    // The runtime lock may be absent; the state is then updated without it. The same test guards
    // the unlock, so the two stay paired.
    if (lock != nullptr)
        btk_mutex_lock(lock);
    // Both bits change in one assignment under the lock. A thread that checks them while holding
    // the lock therefore does not see the job as neither running nor done.
    owner->flags = (owner->flags & ~BTK_CTX_ONCE_RUNNING) | BTK_CTX_ONCE_DONE;
    // The broadcast follows the flag change, so a woken thread finds the job marked as done. It is
    // sent with the lock still held, which means waiters using that lock go on only after the
    // unlock below.
    if (owner->once_condition != nullptr)
        btk_cond_broadcast(owner->once_condition);
    if (lock != nullptr)
        btk_mutex_unlock(lock);
}

// Public entries.

int btk_access(const char* path, int mode) { return base<BTK_CALL__access>()(path, mode); }
// The entries from here on add no checks of their own: arguments go to the slot's function
// unchanged and its result comes straight back.
int btk_close(int descriptor) { return current<BTK_CALL__close>()(descriptor); }
int btk_fclose(FILE* stream) { return current<BTK_CALL_fclose>()(stream); }
// Lets a hook on fclose do the real work. If the hook called btk_fclose instead, it would come
// back to itself through the current slot.
int btk_fclose_unhooked(FILE* stream) { return base<BTK_CALL_fclose>()(stream); }
FILE* btk_fdopen(int descriptor, const char* mode) { return current<BTK_CALL__fdopen>()(descriptor, mode); }
FILE* btk_fopen(const char* path, const char* mode) { return current<BTK_CALL_fopen>()(path, mode); }
FILE* btk_fopen_unhooked(const char* path, const char* mode) { return base<BTK_CALL_fopen>()(path, mode); }
int btk_ftime(PlatTimeb64* time) { return current<BTK_CALL__ftime>()(time); }
char* btk_getcwd(char* buffer, int size) { return current<BTK_CALL__getcwd>()(buffer, size); }
char* btk_getcwd_unhooked(char* buffer, int size) { return base<BTK_CALL__getcwd>()(buffer, size); }
char* btk_getdcwd(int drive, char* buffer, int size) { return current<BTK_CALL__getdcwd>()(drive, buffer, size); }
char* btk_getenv(const char* name) { return current<BTK_CALL_getenv>()(name); }
// Goes through the base slot although its name does not say so: a hook installed on this call is
// not run from here, while a base override is.
int btk_mkdir(const char* path) { return base<BTK_CALL__mkdir>()(path); }
int btk_putenv(const char* assignment) { return current<BTK_CALL__putenv>()(assignment); }
int btk_stat(const char* path, PlatStat64i32* status) { return current<BTK_CALL__stat>()(path, status); }
int btk_stat_unhooked(const char* path, PlatStat64i32* status) { return base<BTK_CALL__stat>()(path, status); }
int btk_stat64(const char* path, PlatStat64* status) { return current<BTK_CALL__stat64_2>()(path, status); }
int64_t btk_time(int64_t* time) { return current<BTK_CALL_time>()(time); }
int btk_utime(const char* path, const PlatUtimbuf64* times) { return current<BTK_CALL__utime64>()(path, times); }
int btk_utime_unhooked(const char* path, const PlatUtimbuf64* times) { return base<BTK_CALL__utime64>()(path, times); }
FILE* btk_wfopen(const char16_t* path, const char16_t* mode) { return current<BTK_CALL__wfopen>()(path, mode); }

// Being variadic itself, it has to unpack the optional mode just as the lazy entry does. If the
// slot still holds the lazy entry, the mode is unpacked a second time there, by the same flag
// test.
int btk_open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int result = forward_open(current<BTK_CALL__open>(), flags, &args, path, flags);
    va_end(args);
    return result;
}

// Same steps as btk_open with the sharing argument added; the mode, if present, follows share.
int btk_sopen(const char* path, int flags, int share, ...)
{
    va_list args;
    va_start(args, share);
    const int result = forward_open(current<BTK_CALL__sopen>(), flags, &args, path, flags, share);
    va_end(args);
    return result;
}

// The character arguments are 16 bits wide, so a larger value is cut before the slot's function
// sees it: 0x10041 arrives as 0x0041. A character beyond that range, such as U+1F600, can only be
// passed as its two halves 0xD83D and 0xDE00, one per call.
int btk_iswalnum(btk_wint c) { return current<BTK_CALL_iswalnum>()(c); }
int btk_iswalpha(btk_wint c) { return current<BTK_CALL_iswalpha>()(c); }
int btk_iswascii(btk_wint c) { return current<BTK_CALL_iswascii>()(c); }
int btk_iswdigit(btk_wint c) { return current<BTK_CALL_iswdigit>()(c); }
int btk_iswrtl(btk_wint c) { return current<BTK_CALL_iswrtl>()(c); }
int btk_iswspace(btk_wint c) { return current<BTK_CALL_iswspace>()(c); }
btk_wint btk_towlower(btk_wint c) { return current<BTK_CALL_towlower>()(c); }
btk_wint btk_towupper(btk_wint c) { return current<BTK_CALL_towupper>()(c); }
int btk_wcscasecmp(const char16_t* a, const char16_t* b) { return current<BTK_CALL__wcsicmp>()(a, b); }
btk_wint btk_btowc(int c) { return current<BTK_CALL_btowc>()(c); }
int btk_mblen(const char* text, size_t length) { return current<BTK_CALL_mblen>()(text, length); }
size_t btk_mbrtowc(char16_t* out, const char* text, size_t length, mbstate_t* state)
{
    return current<BTK_CALL_mbrtowc>()(out, text, length, state);
}
int btk_mbtowc_s(char16_t* out, size_t out_size, const char* text, size_t length)
{
    return current<BTK_CALL_mbtowc_s>()(out, out_size, text, length);
}
int btk_mbtowc(char16_t* out, const char* text, size_t length) { return current<BTK_CALL_mbtowc>()(out, text, length); }
int btk_wctomb(char* out, char16_t c) { return current<BTK_CALL_wctomb>()(out, c); }
size_t btk_mbstowcs(char16_t* out, const char* text, size_t size) { return current<BTK_CALL_mbstowcs>()(out, text, size); }
size_t btk_wcstombs(char* out, const char16_t* text, size_t size) { return current<BTK_CALL_wcstombs>()(out, text, size); }
// Uses the entry native_mbstowcs, which has its own index. A function set for mbstowcs in a record
// therefore does not stand for this call too; each needs its own record entry.
size_t btk_text_mbstowcs(char16_t* out, const char* text, size_t size)
{
    return current<BTK_CALL_native_mbstowcs>()(out, text, size);
}
size_t btk_text_wcstombs(char* out, const char16_t* text, size_t size)
{
    return current<BTK_CALL_native_wcstombs>()(out, text, size);
}
int btk_strcasecmp(const char* a, const char* b) { return current<BTK_CALL__stricmp>()(a, b); }
int btk_strncasecmp(const char* a, const char* b, size_t n) { return current<BTK_CALL__strnicmp>()(a, b, n); }
size_t btk_mbclen(const unsigned char* text) { return current<BTK_CALL__mbclen>()(text); }
unsigned char* btk_mbslwr(unsigned char* text) { return current<BTK_CALL__mbslwr>()(text); }
unsigned char* btk_mbsupr(unsigned char* text) { return current<BTK_CALL__mbsupr>()(text); }
size_t btk_strftime(char* buffer, size_t size, const char* format, const struct tm* time)
{
    return current<BTK_CALL_strftime>()(buffer, size, format, time);
}

// The narrow and wide forms of a file call are separate entries. Overriding CreateFileA in this
// table leaves btk_CreateFileW alone, and a module that wants both must set both.
PlatHandle btk_CreateFileA(const char* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                           uint32_t disposition, uint32_t flags, PlatHandle template_file)
{
    return current<BTK_CALL_CreateFileA>()(path, access, share, security, disposition, flags, template_file);
}
int32_t btk_CopyFileA(const char* source, const char* destination, int32_t fail_if_exists)
{
    return current<BTK_CALL_CopyFileA>()(source, destination, fail_if_exists);
}
int32_t btk_CreateDirectoryA(const char* path, PlatSecurityAttributes* security)
{
    return current<BTK_CALL_CreateDirectoryA>()(path, security);
}
int32_t btk_DeleteFileA(const char* path) { return current<BTK_CALL_DeleteFileA>()(path); }
PlatHandle btk_FindFirstFileA(const char* pattern, PlatFindDataA* data)
{
    return current<BTK_CALL_FindFirstFileA>()(pattern, data);
}
int32_t btk_FindNextFileA(PlatHandle search, PlatFindDataA* data) { return current<BTK_CALL_FindNextFileA>()(search, data); }
int32_t btk_GetComputerNameA(char* buffer, uint32_t* size) { return current<BTK_CALL_GetComputerNameA>()(buffer, size); }
uint32_t btk_GetCurrentDirectoryA(uint32_t length, char* buffer)
{
    return current<BTK_CALL_GetCurrentDirectoryA>()(length, buffer);
}
uint32_t btk_GetFileAttributesA(const char* path) { return current<BTK_CALL_GetFileAttributesA>()(path); }
uint32_t btk_GetTempFileNameA(const char* path, const char* prefix, uint32_t unique, char* buffer)
{
    return current<BTK_CALL_GetTempFileNameA>()(path, prefix, unique, buffer);
}
int32_t btk_SetFileAttributesA(const char* path, uint32_t attributes)
{
    return current<BTK_CALL_SetFileAttributesA>()(path, attributes);
}
int32_t btk_RegCreateKeyExA(btk_hkey key, const char* sub_key, uint32_t reserved, char* key_class, uint32_t options,
                            uint32_t access, PlatSecurityAttributes* security, btk_hkey* result, uint32_t* disposition)
{
    return current<BTK_CALL_RegCreateKeyExA>()(key, sub_key, reserved, key_class, options, access, security, result,
                                               disposition);
}
int32_t btk_RegDeleteKeyA(btk_hkey key, const char* sub_key) { return current<BTK_CALL_RegDeleteKeyA>()(key, sub_key); }
int32_t btk_RegDeleteValueA(btk_hkey key, const char* value_name)
{
    return current<BTK_CALL_RegDeleteValueA>()(key, value_name);
}
int32_t btk_RegEnumKeyExA(btk_hkey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                          char* key_class, uint32_t* class_size, PlatFileTime* last_write)
{
    return current<BTK_CALL_RegEnumKeyExA>()(key, index, name, name_size, reserved, key_class, class_size, last_write);
}
int32_t btk_RegEnumValueA(btk_hkey key, uint32_t index, char* name, uint32_t* name_size, uint32_t* reserved,
                          uint32_t* type, uint8_t* data, uint32_t* data_size)
{
    return current<BTK_CALL_RegEnumValueA>()(key, index, name, name_size, reserved, type, data, data_size);
}
int32_t btk_RegOpenKeyExA(btk_hkey key, const char* sub_key, uint32_t options, uint32_t access, btk_hkey* result)
{
    return current<BTK_CALL_RegOpenKeyExA>()(key, sub_key, options, access, result);
}
// Many neighbouring parameters share the type uint32_t*, so the compiler would not notice two of
// them swapped. Keep the order the same in the declaration, here and in the call list.
int32_t btk_RegQueryInfoKeyA(btk_hkey key, char* key_class, uint32_t* class_size, uint32_t* reserved,
                             uint32_t* sub_keys, uint32_t* max_sub_key_length, uint32_t* max_class_length,
                             uint32_t* values, uint32_t* max_value_name_length, uint32_t* max_value_length,
                             uint32_t* security_descriptor_size, PlatFileTime* last_write)
{
    return current<BTK_CALL_RegQueryInfoKeyA>()(key, key_class, class_size, reserved, sub_keys, max_sub_key_length,
                                                max_class_length, values, max_value_name_length, max_value_length,
                                                security_descriptor_size, last_write);
}
int32_t btk_RegQueryValueExA(btk_hkey key, const char* value_name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                             uint32_t* data_size)
{
    return current<BTK_CALL_RegQueryValueExA>()(key, value_name, reserved, type, data, data_size);
}
int32_t btk_RegSetValueExA(btk_hkey key, const char* value_name, uint32_t reserved, uint32_t type, const uint8_t* data,
                           uint32_t size)
{
    return current<BTK_CALL_RegSetValueExA>()(key, value_name, reserved, type, data, size);
}
int32_t btk_CreateDirectoryW(const char16_t* path, PlatSecurityAttributes* security)
{
    return current<BTK_CALL_CreateDirectoryW>()(path, security);
}
PlatHandle btk_CreateFileW(const char16_t* path, uint32_t access, uint32_t share, PlatSecurityAttributes* security,
                           uint32_t disposition, uint32_t flags, PlatHandle template_file)
{
    return current<BTK_CALL_CreateFileW>()(path, access, share, security, disposition, flags, template_file);
}
int32_t btk_DeleteFileW(const char16_t* path) { return current<BTK_CALL_DeleteFileW>()(path); }
PlatHandle btk_FindFirstFileW(const char16_t* pattern, PlatFindDataW* data)
{
    return current<BTK_CALL_FindFirstFileW>()(pattern, data);
}
int32_t btk_FindNextFileW(PlatHandle search, PlatFindDataW* data) { return current<BTK_CALL_FindNextFileW>()(search, data); }
uint32_t btk_GetFileAttributesW(const char16_t* path) { return current<BTK_CALL_GetFileAttributesW>()(path); }
int32_t btk_MoveFileExW(const char16_t* source, const char16_t* destination, uint32_t flags)
{
    return current<BTK_CALL_MoveFileExW>()(source, destination, flags);
}
int32_t btk_RemoveDirectoryW(const char16_t* path) { return current<BTK_CALL_RemoveDirectoryW>()(path); }
int32_t btk_SetFileAttributesW(const char16_t* path, uint32_t attributes)
{
    return current<BTK_CALL_SetFileAttributesW>()(path, attributes);
}
int32_t btk_FindClose(PlatHandle search) { return current<BTK_CALL_FindClose>()(search); }
int32_t btk_CloseHandle(PlatHandle handle) { return current<BTK_CALL_CloseHandle>()(handle); }
int32_t btk_RegCloseKey(btk_hkey key) { return current<BTK_CALL_RegCloseKey>()(key); }
uint32_t btk_GetLogicalDrives() { return current<BTK_CALL_GetLogicalDrives>()(); }
// The three time pointers have one type, so their order (creation, last access, last write) is not
// checked by the compiler either.
int32_t btk_GetFileTime(PlatHandle file, PlatFileTime* creation, PlatFileTime* last_access, PlatFileTime* last_write)
{
    return current<BTK_CALL_GetFileTime>()(file, creation, last_access, last_write);
}
void btk_GetSystemTimeAsFileTime(PlatFileTime* time) { current<BTK_CALL_GetSystemTimeAsFileTime>()(time); }
uint32_t btk_NetApiBufferFree(void* buffer) { return current<BTK_CALL_NetApiBufferFree>()(buffer); }
int32_t btk_GetVolumeInformationW(const char16_t* root, char16_t* volume_name, uint32_t volume_name_size,
                                  uint32_t* serial, uint32_t* max_component_length, uint32_t* flags,
                                  char16_t* file_system_name, uint32_t file_system_name_size)
{
    return current<BTK_CALL_GetVolumeInformationW>()(root, volume_name, volume_name_size, serial, max_component_length,
                                                     flags, file_system_name, file_system_name_size);
}
uint32_t btk_NetRemoteTOD(const char16_t* server, uint8_t** buffer) { return current<BTK_CALL_NetRemoteTOD>()(server, buffer); }

PlatSocket btk_socket(int family, int type, int protocol) { return current<BTK_CALL_socket>()(family, type, protocol); }
int btk_bind(PlatSocket socket, const PlatSockAddr* address, int length)
{
    return current<BTK_CALL_bind>()(socket, address, length);
}
int btk_send(PlatSocket socket, const char* buffer, int length, int flags)
{
    return current<BTK_CALL_send>()(socket, buffer, length, flags);
}
int btk_recv(PlatSocket socket, char* buffer, int length, int flags)
{
    return current<BTK_CALL_recv>()(socket, buffer, length, flags);
}
int btk_connect(PlatSocket socket, const PlatSockAddr* address, int length)
{
    return current<BTK_CALL_connect>()(socket, address, length);
}
PlatSocket btk_accept(PlatSocket socket, PlatSockAddr* address, int* length)
{
    return current<BTK_CALL_accept>()(socket, address, length);
}
int btk_listen(PlatSocket socket, int backlog) { return current<BTK_CALL_listen>()(socket, backlog); }
int btk_closesocket(PlatSocket socket) { return current<BTK_CALL_closesocket>()(socket); }
// This and the next three entries are helpers of the platform layer, yet they go through slots
// like the system calls, so a record can address them by index in the same way.
int btk_set_handle_inherit(PlatHandle handle, int inherit) { return current<BTK_CALL_set_handle_inherit>()(handle, inherit); }
int btk_set_socket_nonblocking(PlatSocket socket, int on) { return current<BTK_CALL_set_socket_nonblocking>()(socket, on); }
int btk_open_regular_file(const char* path, int64_t max_size) { return current<BTK_CALL_open_regular_file>()(path, max_size); }
int btk_open_new_file(const char* path, int flags) { return current<BTK_CALL_open_new_file>()(path, flags); }
int btk_getsockname(PlatSocket socket, PlatSockAddr* address, int* length)
{
    return current<BTK_CALL_getsockname>()(socket, address, length);
}
int btk_getpeername(PlatSocket socket, PlatSockAddr* address, int* length)
{
    return current<BTK_CALL_getpeername>()(socket, address, length);
}
int btk_gethostname(char* name, int length) { return current<BTK_CALL_gethostname>()(name, length); }
int btk_getaddrinfo(const char* node, const char* service, const PlatAddrInfo* hints, PlatAddrInfo** result)
{
    return current<BTK_CALL_getaddrinfo>()(node, service, hints, result);
}
void btk_freeaddrinfo(PlatAddrInfo* info) { current<BTK_CALL_freeaddrinfo>()(info); }
int btk_getnameinfo(const PlatSockAddr* address, uint32_t length, char* host, uint32_t host_length, char* service,
                    uint32_t service_length, int flags)
{
    return current<BTK_CALL_getnameinfo>()(address, length, host, host_length, service, service_length, flags);
}
int btk_getsockopt(PlatSocket socket, int level, int name, char* value, int* length)
{
    return current<BTK_CALL_getsockopt>()(socket, level, name, value, length);
}
int btk_select(int count, PlatFdSet* read, PlatFdSet* write, PlatFdSet* except, const PlatTimeVal* timeout)
{
    return current<BTK_CALL_select>()(count, read, write, except, timeout);
}
void btk_fd_set(PlatSocket socket, PlatFdSet* set) { current<BTK_CALL_fd_set_add>()(socket, set); }

// Getting and setting a stream are separate entries. Functions placed in the two slots have to
// agree on where the stream is kept, or a stream set through one is not the one returned by the
// other.
FILE* btk_get_stdin() { return current<BTK_CALL_get_stdin>()(); }
FILE* btk_get_stdout() { return current<BTK_CALL_get_stdout>()(); }
FILE* btk_get_stderr() { return current<BTK_CALL_get_stderr>()(); }
int btk_set_stdin(FILE* stream) { return current<BTK_CALL_set_stdin>()(stream); }
int btk_set_stdout(FILE* stream) { return current<BTK_CALL_set_stdout>()(stream); }
int btk_set_stderr(FILE* stream) { return current<BTK_CALL_set_stderr>()(stream); }
