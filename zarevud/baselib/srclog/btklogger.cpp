// Areas and levels, loggers with their lifecycle and operation lines, the
// per-thread stacks, and ties between logger names and log streams.
#include "zarevud/baselib/srclog/btklogger.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "zarevud/baselib/srclog/internal/logstate.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

namespace {

// One counter serves every logger, and StartOperation advances it atomically, so ids stay distinct
// between threads that hold different stream locks.
int32_t s_operation_counter = 0;

// Lets the callers pass null for an optional name, description or exclusion; it is then stored and
// compared as the empty string.
const char* text_or_empty(const char* text)
{
    return text ? text : "";
}

// The newest tie that matches name, searching from the last (tie mutex).
btkLogTie* matching_tie(const btkString& name, int32_t below)
{
    btkLogState& state = btk_log_state();
    // A negative below searches the whole list; otherwise only ties with an index less than below
    // are tried. With below 2, for example, index 1 is tried first, then index 0.
    for (int32_t i = (below < 0 ? state.ties->Count() : below) - 1; i >= 0; i--)
        if ((*state.ties)[i]->Matches(name))
            return (*state.ties)[i];
    return nullptr;
}

// Removes the first occurrence only and closes the gap; a logger that is not in the array is no
// error. The logger itself is neither released nor freed.
void remove_pointer(btkXArray<btkImplLogger*>& array, btkImplLogger* logger)
{
    for (int32_t i = 0; i < array.Count(); i++) {
        if (array[i] == logger) {
            array.Remove(i);
            return;
        }
    }
}

}  // namespace

// ---- areas ------------------------------------------------------------------------------

bool btk_log_primary_level_enabled(LogLevelT level)
{
    btkLogState& state = btk_log_state();
    if (state.off)
        return false;
    // Takes no mutex: the acquire load pairs with the release stores made when levels change. A
    // higher number means more output, so an effective level of 2 lets 0, 1 and 2 through but not
    // 3, and -1 lets none of the levels from 0 to 4 through.
    return btk_load32_acquire(&state.primary->effective_level) >= level;
}

namespace {

// The area registered under name, or a new one with the configured level;
// *made tells which (manager mutex).
btkLogArea* find_or_add_area(const char* name, const char* description, bool group, bool* made)
{
    btkLogState& state = btk_log_state();
    *made = false;
    // A name is registered once. A second registration gets the first area back, and its
    // description is ignored.
    if (btkLogArea** found = state.areas->Find(btkString(text_or_empty(name))))
        return *found;
    auto* area = new (std::nothrow) btkLogArea;
    if (!area)
        return nullptr;
    area->name = text_or_empty(name);
    area->description = text_or_empty(description);
    // The configured level is looked up only when the area is made. Without an entry for the name
    // the area starts at BTK_LOG_DISABLED.
    int32_t* level = state.levels->Find(area->name);
    area->own_level = level ? *level : BTK_LOG_DISABLED;
    // A group starts disabled even if its own level is higher, because the registering function
    // then raises it to the highest of its members and its own level.
    area->effective_level = group ? BTK_LOG_DISABLED : area->own_level;
    if (!state.areas->Set(area->name, area)) {
        delete area;
        return nullptr;
    }
    *made = true;
    return area;
}

}  // namespace

btkLogArea* btk_log_area_register(const char* name, const char* description)
{
    btkLogState& state = btk_log_state();
    // While logging is off no area is made and the caller gets null. Functions here that take an
    // area, such as btk_log_area_set_level and OpenStream, read null as the primary area.
    if (state.off)
        return nullptr;
    thrMutexGuard hold(state.manager_mutex);
    bool made = false;
    return find_or_add_area(name, description, false, &made);
}

btkLogArea* btk_log_area_group_register(const char* name, const char* description, ...)
{
    btkLogState& state = btk_log_state();
    if (state.off)
        return nullptr;
    thrMutexGuard hold(state.manager_mutex);
    bool made = false;
    btkLogArea* group = find_or_add_area(name, description, true, &made);
    // Members are linked only when the group is new. For a name that already exists the passed
    // members are not read, so they are not added a second time.
    if (!group || !made)
        return group;
    va_list members;
    va_start(members, description);
    // Reading stops at the first null, so the caller must end the list with a null btkLogArea
    // pointer.
    while (btkLogArea* member = va_arg(members, btkLogArea*)) {
        // Keeps a running maximum. With members at 0 and 2 and an own level of 1, the effective
        // level goes from -1 to 0 to 2, and the own level then changes nothing.
        if (member->effective_level > group->effective_level)
            btk_store32_release(&group->effective_level, member->effective_level);
        group->members.Add(member);
        // The link back to the group is what btk_log_area_set_level follows later to carry a
        // member's new level upwards.
        member->groups.Add(group);
    }
    va_end(members);
    if (group->own_level > group->effective_level)
        btk_store32_release(&group->effective_level, group->own_level);
    return group;
}

// Changes one area, then recomputes the groups above it. If a member goes from 0 to 3 in a group
// whose own level is -1 and whose other member is at 1, the group's effective level becomes 3, and
// the groups that contain it are looked at next.
void btk_log_area_set_level(btkLogArea* area, LogLevelT level)
{
    btkLogState& state = btk_log_state();
    if (state.off)
        return;
    btkLogArea* target = area ? area : state.primary;
    target->own_level = level;
    // With the effective level unchanged, no group can get a different maximum, so the walk
    // upwards is left out.
    if (level == target->effective_level)
        return;
    if (target->effective_level < level || target->members.Count() == 0)
        btk_store32_release(&target->effective_level, level);
    if (target->groups.Count() == 0)
        return;
    btkQueue<btkLogArea*> queue;
    queue.Push(target);
    btkLogArea* current = nullptr;
    while (queue.Pop(&current)) {
        for (int32_t g = 0; g < current->groups.Count(); g++) {
            btkLogArea* group = current->groups[g];
            LogLevelT highest = group->own_level;
            for (int32_t m = 0; m < group->members.Count(); m++)
                if (group->members[m]->effective_level > highest)
                    highest = group->members[m]->effective_level;
            // A group is queued only when its level really changed. This ends the walk as soon as
            // the levels above are settled.
            if (highest != group->effective_level) {
                btk_store32_release(&group->effective_level, highest);
                queue.Push(group);
            }
        }
    }
}

// ---- loggers ------------------------------------------------------------------------------

btkLogger::btkLogger(const char* parent, const char* name)
{
    SetNames(parent, name);
}

// Builds the dotted full name and remembers where the own part begins. Parent "a.b" and name "c"
// give "a.b.c" with the own part at 4; without a parent the own part begins at 0.
void btkLogger::SetNames(const char* parent, const char* name)
{
    m_parent_name = text_or_empty(parent);
    if (m_parent_name.Length() > 0) {
        m_full_name = m_parent_name;
        m_full_name.AppendChar('.').AppendText(text_or_empty(name));
        m_own_start = m_parent_name.Length() + 1;
    } else {
        m_full_name = text_or_empty(name);
        m_own_start = 0;
    }
}

// All dummy loggers share one substream from the state, so opening a stream on them allocates
// nothing.
btkLogger::OStream* btkDummyLogger::OpenStream(btkLogArea*, LogLevelT)
{
    return btk_log_state().dummy_substream;
}

btkImplLogger::btkImplLogger(const char* parent, const char* name, const char* description)
    : btkLogger(parent, name), m_description(text_or_empty(description)), m_spare(btkString::MakeEmpty())
{
}

// Gives a retired logger a new identity. It must not be called while the logger is registered,
// because the registry is keyed by the full name.
void btkImplLogger::Rename(const char* parent, const char* name, const char* description)
{
    SetNames(parent, name);
    m_description = text_or_empty(description);
}

// Writes one record made of text, suffix and mark, such as "Cache" with " created" and " (AUTO)".
// It uses m_stream without a check, so callers make sure it is set, and they hold the stream's
// lock around the call.
void btkImplLogger::lifecycle(char type, const char* text, const char* suffix, const char* mark)
{
    btkString line = text;
    if (line.IsNull())
        line = btkString::MakeEmpty();
    line.AppendText(suffix).AppendText(mark);
    m_stream->WriteRecord(btk_log_now(), type, "", m_full_name.Text(), -1, line.Text(), line.Length());
}

// Writes the "created" line that Bind held back. The flag is tested here again under the stream's
// lock, since OpenStream looks at it before locking; of two threads arriving together only one
// writes the line.
void btkImplLogger::WritePendingCreated()
{
    if (!m_pending || !m_stream)
        return;
    m_pending = false;
    lifecycle('X', m_description.Text(), " created", "");
}

void btkImplLogger::Bind(btkLogStream* stream, const char* mark)
{
    // The logger owns this reference for as long as m_stream points to the stream; Unbind or a
    // quiet rebind gives it back.
    stream->AddRef();
    m_stream = stream;
    stream->Lock();
    stream->AttachLogger(this);
    m_created = btk_log_now();
    // A stream that suppresses mute loggers gets no line until the logger opens a substream or
    // starts an operation. Operations already open when a logger moves count as activity, so the
    // "created" line is written at once and each operation is started again in the new log, oldest
    // first.
    if (!stream->SuppressesMuteLoggers() || m_operations.Count() > 0) {
        m_pending = false;
        lifecycle('X', m_description.Text(), " created", mark);
        for (int32_t i = 0; i < m_operations.Count(); i++)
            lifecycle('S', m_operations[i].name.Text(), " started (AUTO)", "");
    } else {
        m_pending = true;
    }
    stream->Unlock();
}

// Mirrors Bind: open operations are finished newest first, then the logger is reported destroyed.
// The entries stay in m_operations, so a following Bind can start them again on another stream.
void btkImplLogger::Unbind(const char* mark)
{
    btkLogStream* stream = m_stream;
    if (!stream)
        return;
    stream->Lock();
    // While the "created" line is still held back, the log knows nothing of this logger, so no
    // closing lines are written either.
    if (!m_pending) {
        for (int32_t i = m_operations.Count() - 1; i >= 0; i--)
            lifecycle('F', m_operations[i].name.Text(), " finished (AUTO)", "");
        lifecycle('Y', m_description.Text(), " destroyed", mark);
    }
    stream->DetachLogger(this);
    stream->Unlock();
    // Cleared only after the closing lines, which are written through m_stream. The local pointer
    // is still needed for the release, which comes last because the stream must not go away while
    // it is locked.
    m_stream = nullptr;
    m_pending = false;
    stream->Release();
}

int32_t btkImplLogger::Release()
{
    // A release that leaves references takes no lock. One that reaches zero
    // checks under the logger mutex that nobody took the logger again from
    // the registry meanwhile, and that no other release already retired it.
    const int32_t count = DecRef(this);
    if (count > 0)
        return count;
    btkLogState& state = btk_log_state();
    // The logger mutex comes before the tie mutex here, as in btk_log_get_logger, btk_log_tie and
    // btk_log_untie. Taking them the other way round could deadlock.
    thrMutexGuard hold(state.logger_mutex);
    if (RefCount() > 0)
        return RefCount();
    btkImplLogger** registered = state.loggers->Find(m_full_name);
    if (!registered || *registered != this)
        return 0;
    // The entry must go while m_full_name still holds the key it was stored under; a later Rename
    // changes the name.
    state.loggers->Remove(m_full_name);
    Unbind("");
    {
        thrMutexGuard ties(state.tie_mutex);
        // Both directions of the link are undone, the tie's list and the logger's entry. A pointer
        // left in the list would let a later change of the tie rebind a retired logger.
        if (btkLogTie** tie = state.logger_ties->Find(this)) {
            remove_pointer((*tie)->loggers, this);
            state.logger_ties->Remove(this);
        }
    }
    // Otherwise Bind would report the old operations as started when the object is reused under
    // another name.
    m_operations.Clear();
    // Loggers are never freed: a failed list entry only loses the reuse.
    (void)state.free_loggers->Add(this);
    return 0;
}

// The new logger gets this logger's parent, so a sibling of "a.b" named "c" becomes "a.c".
// CreateChild passes the full name instead and gives "a.b.c".
btkLogger* btkImplLogger::CreateSibling(const char* name, const char* description, int32_t* error)
{
    // A nonzero code from an earlier call makes this one do nothing: the code is kept and the
    // dummy logger is returned. The caller must therefore reset the variable before a call that is
    // meant to run.
    if (error && *error)
        return btk_log_state().dummy_logger;
    return btk_log_get_logger(m_parent_name.Text(), name, description, error);
}

btkLogger* btkImplLogger::CreateChild(const char* name, const char* description, int32_t* error)
{
    if (error && *error)
        return btk_log_state().dummy_logger;
    return btk_log_get_logger(m_full_name.Text(), name, description, error);
}

btkLogger::OStream* btkImplLogger::OpenStream(btkLogArea* area, LogLevelT level)
{
    btkLogState& state = btk_log_state();
    btkLogStream* stream = m_stream;
    // A logger without a real stream discards its output through the shared dummy substream, as
    // does a failed open below.
    if (!stream || stream == state.dummy_stream)
        return state.dummy_substream;
    btkLoggerOStream* sub = btk_log_open_substream(stream, this, area ? area : state.primary, level);
    if (!sub)
        return state.dummy_substream;
    // Done only after the substream was opened, so a failed open leaves the "created" line
    // pending, and before the substream is handed out, so that line precedes what the caller
    // writes through it.
    if (m_pending) {
        stream->Lock();
        WritePendingCreated();
        stream->Unlock();
    }
    return sub;
}

// Finds the innermost operation that the calling thread started on this logger. With the stack
// (A,4), (B,5), (A,6), logger A gets 6 and B gets 5. Only the newest entry counts: if its id is no
// longer in m_operations, the result is -1 even when older entries exist.
int32_t btkImplLogger::OperationId()
{
    btkLogThreadStacks* stacks = btk_log_thread_stacks();
    if (!stacks)
        return -1;
    for (int32_t i = stacks->operations.Count() - 1; i >= 0; i--) {
        const LogOpT& entry = stacks->operations[i];
        if (entry.logger != this)
            continue;
        for (int32_t k = 0; k < m_operations.Count(); k++)
            if (m_operations[k].id == entry.id)
                return entry.id;
        return -1;
    }
    return -1;
}

void btkImplLogger::StartOperation(const char* name)
{
    btkLogThreadStacks* stacks = btk_log_thread_stacks();
    // Without a stream or thread stacks the operation is not recorded at all, so no id is used up
    // and no reference is taken.
    if (!stacks || !m_stream)
        return;
    const int32_t id = btk_atomic_inc32(&s_operation_counter);
    btkLogStream* stream = m_stream;
    stream->Lock();
    m_operations.Add(LogOp{ id, text_or_empty(name), 0 });
    // A held-back "created" line has to appear before the "started" line written below.
    WritePendingCreated();
    // The open operation keeps the logger alive, even if its user releases it meanwhile;
    // FinishOperation gives this reference back.
    AddRef();
    stacks->operations.Add(LogOpT{ this, id });
    lifecycle('S', text_or_empty(name), " started", "");
    stream->Unlock();
}

// Ends the newest operation of this logger on the calling thread, and first those started inside
// it. With the stack (A,1), (B,2), (C,3), finishing A ends 3, then 2, then 1. Without an entry for
// this logger nothing happens.
void btkImplLogger::FinishOperation()
{
    btkLogThreadStacks* stacks = btk_log_thread_stacks();
    if (!stacks)
        return;
    int32_t mine = -1;
    for (int32_t i = stacks->operations.Count() - 1; i >= 0 && mine < 0; i--)
        if (stacks->operations[i].logger == this)
            mine = i;
    if (mine < 0)
        return;
    // Operations of other loggers started inside this one end first.
    while (stacks->operations.Count() - 1 > mine) {
        btkImplLogger* inner = stacks->operations[stacks->operations.Count() - 1].logger;
        // The inner logger's newest entry is the top of the stack, so this call removes just that
        // entry and the loop comes one step closer to mine.
        inner->FinishOperation();
    }
    // Copied before the stack entry is removed, because the id is still needed to find the
    // operation in m_operations.
    const int32_t id = stacks->operations[mine].id;
    stacks->operations.Remove(mine);
    if (btkLogStream* stream = m_stream) {
        stream->Lock();
        for (int32_t k = 0; k < m_operations.Count(); k++) {
            if (m_operations[k].id == id) {
                lifecycle('F', m_operations[k].name.Text(), " finished", "");
                m_operations.Remove(k);
                break;
            }
        }
        stream->Unlock();
    } else {
        // With no stream there is nothing to write to, but the entry must still go, or a later
        // Bind would report the operation as started. The index steps back because removal shifts
        // the following entries.
        for (int32_t k = 0; k < m_operations.Count(); k++)
            if (m_operations[k].id == id)
                m_operations.Remove(k--);
    }
    // Gives back the reference taken by StartOperation and may retire the logger, so it comes
    // last. It also has to follow the unlock: Release takes the logger mutex, and other paths lock
    // the stream while already holding that mutex.
    Release();
}

btkLogger* btk_log_get_logger(const char* parent, const char* name, const char* description, int32_t* error)
{
    btkLogState& state = btk_log_state();
    if (state.off) {
        if (error)
            *error = E_OK;
        return state.dummy_logger;
    }
    // Joined in the same way as in SetNames, so the name searched for equals the key under which a
    // new logger is stored.
    btkString full = text_or_empty(parent);
    if (full.Length() > 0)
        full.AppendChar('.').AppendText(text_or_empty(name));
    else
        full = text_or_empty(name);

    // Held from the search to the insertion, so two threads asking for the same name cannot both
    // create it. It also orders this call against a Release that has just reached zero.
    thrMutexGuard hold(state.logger_mutex);
    if (btkImplLogger** found = state.loggers->Find(full)) {
        (*found)->AddRef();
        // This code comes with a usable logger and a new reference for the caller; it only tells
        // that the name was already registered.
        if (error)
            *error = E_ALREADY_EXISTS;
        return *found;
    }
    thrMutexGuard ties(state.tie_mutex);
    btkLogTie* tie = matching_tie(full, -1);
    // A name that no tie covers gets the dummy logger and is not registered. A tie added later
    // does not reach that caller; it has to ask again.
    if (!tie) {
        if (error)
            *error = E_OK;
        return state.dummy_logger;
    }
    btkImplLogger* logger = nullptr;
    if (state.free_loggers->Count() > 0) {
        const int32_t last = state.free_loggers->Count() - 1;
        logger = (*state.free_loggers)[last];
        state.free_loggers->Remove(last);
        // The name must be set before the logger is registered below, as FullName() supplies the
        // key.
        logger->Rename(parent, name, description);
    } else {
        logger = new (std::nothrow) btkImplLogger(parent, name, description);
    }
    if (!logger || !state.loggers->Set(logger->FullName(), logger)) {
        // Even a logger that was just allocated goes to the free list, in keeping with the rule
        // that loggers are not freed.
        if (logger)
            state.free_loggers->Add(logger);
        if (error)
            *error = E_NO_MEMORY;
        return state.dummy_logger;
    }
    state.logger_ties->Set(logger, tie);
    tie->loggers.Add(logger);
    logger->Bind(tie->stream, "");
    // This reference belongs to the caller. The registry and the tie hold plain pointers, which is
    // why Release can reach zero while the logger is still registered.
    logger->AddRef();
    if (error)
        *error = E_OK;
    return logger;
}

// ---- per-thread stacks ----------------------------------------------------------------

btkLogger* btk_log_current_logger()
{
    btkLogState& state = btk_log_state();
    btkLogThreadStacks* stacks = btk_log_thread_stacks();
    if (!stacks || stacks->loggers.Count() == 0)
        return state.dummy_logger;
    btkLogger* top = stacks->loggers[stacks->loggers.Count() - 1];
    // The caller owns this reference and must release it; the stack keeps its own.
    top->AddRef();
    return top;
}

// Replaces the top of the thread's stack instead of pushing. On a stack of A and B, setting C
// leaves A and C and returns B, whose reference passes from the stack to the caller. Null selects
// the dummy logger.
btkLogger* btk_log_set_thread_logger(btkLogger* logger)
{
    btkLogState& state = btk_log_state();
    btkLogThreadStacks* stacks = btk_log_thread_stacks();
    if (!stacks)
        return state.dummy_logger;
    // An empty stack first gets the dummy logger as its bottom entry, so there is a slot to
    // replace and a previous logger to return.
    if (stacks->loggers.Count() == 0 && !stacks->loggers.Add(state.dummy_logger))
        return state.dummy_logger;
    btkLogger* next = logger ? logger : state.dummy_logger;
    next->AddRef();
    const int32_t top = stacks->loggers.Count() - 1;
    btkLogger* previous = stacks->loggers[top];
    stacks->loggers.Set(top, next);
    return previous;
}

// Gives access to the calling thread's own array, or null when it has no stacks. Loggers in it are
// counted, so code that changes an entry must keep the references balanced.
btkXArray<btkLogger*>* btk_log_thread_loggers()
{
    btkLogThreadStacks* stacks = btk_log_thread_stacks();
    return stacks ? &stacks->loggers : nullptr;
}

btkXArray<LogOpT>* btk_log_thread_ops()
{
    btkLogThreadStacks* stacks = btk_log_thread_stacks();
    return stacks ? &stacks->operations : nullptr;
}

btkLoggerOStream* btk_log_open_stream(btkLogArea* area, LogLevelT level)
{
    // The thread's stack holds a reference on its top logger for as long as
    // this call needs it.
    btkLogThreadStacks* stacks = btk_log_thread_stacks();
    if (!stacks || stacks->loggers.Count() == 0)
        return btk_log_state().dummy_logger->OpenStream(area, level);
    return stacks->loggers[stacks->loggers.Count() - 1]->OpenStream(area, level);
}

// ---- ties -------------------------------------------------------------------------------

bool btkLogTie::Matches(const btkString& full_name) const
{
    if (!full_name.Matches(pattern.Text()))
        return false;
    // An empty exclusion excludes nothing; it is not tried as a pattern.
    return exclusion.Length() == 0 || !full_name.Matches(exclusion.Text());
}

// Pattern "a" with exclusion "b" gives "a/b"; without an exclusion the key is the pattern alone.
btkString btkLogTie::Key() const
{
    btkString key = pattern;
    if (exclusion.Length() > 0)
        key.AppendChar('/').AppendString(exclusion);
    return key;
}

namespace {

btkLogTie* find_tie(const char* pattern, const char* exclusion, int32_t first)
{
    btkLogState& state = btk_log_state();
    for (int32_t i = state.ties->Count() - 1; i >= first; i--) {
        btkLogTie* tie = (*state.ties)[i];
        // Compares the texts exactly and does not apply the pattern. The same pattern with a
        // different exclusion is a different tie, while a null and an empty exclusion are the
        // same.
        if (tie->pattern.EqualsText(pattern) && tie->exclusion.EqualsText(text_or_empty(exclusion)))
            return tie;
    }
    return nullptr;
}

// Moves a logger between streams (logger and tie mutexes held).
void rebind(btkImplLogger* logger, btkLogStream* to, const char* mark, bool quiet_unbind)
{
    // A logger already on the target stream stays bound, so its log shows no needless destroyed
    // and created pair.
    if (logger->Stream() == to)
        return;
    // A quiet move leaves out the finished and destroyed lines but otherwise undoes the binding as
    // Unbind does, including the stream reference. btk_log_tie uses it when a tie leaves the dummy
    // stream.
    if (quiet_unbind) {
        btkLogStream* from = logger->Stream();
        if (from) {
            from->Lock();
            from->DetachLogger(logger);
            from->Unlock();
            logger->m_stream = nullptr;
            logger->m_pending = false;
            from->Release();
        }
    } else {
        logger->Unbind(mark);
    }
    logger->Bind(to, mark);
}

}  // namespace

// Directs the loggers that match pattern and not exclusion to a log file. A known pair of pattern
// and exclusion keeps its tie, and its place in the search order, and only gets the new stream;
// otherwise a tie is added at the end, where it takes precedence over the older ones.
int32_t btk_log_tie(const char* pattern, const char* exclusion, const char* directory, const char* file_name)
{
    btkLogState& state = btk_log_state();
    if (state.off)
        return E_OK;
    if (!pattern || !*pattern || !file_name || !*file_name)
        return E_INVALID_ARG;
    const btkString stem = btk_log_file_stem(file_name);

    thrMutexGuard loggers(state.logger_mutex);
    thrMutexGuard ties(state.tie_mutex);
    btkLogTie* existing = find_tie(pattern, exclusion, 0);

    btkLogStream* stream = nullptr;
    {
        // Guards log_dir, which btk_log_set_dir changes under the same mutex. It is taken after
        // the logger and tie mutexes and released before loggers are rebound.
        thrMutexGuard format(state.format_mutex);
        btkString dir = directory && *directory ? btkString(directory) : state.log_dir;
        btkFSEntry prefix(btkFSEntry(dir), stem);
        btkString name = btkFSHostName(prefix.Text());
        // Streams are shared by name, so two ties to the same directory and file stem write
        // through one stream.
        if (btkLogStream** found = state.streams->Find(name)) {
            stream = *found;
        } else {
            int32_t error = E_OK;
            auto* made = new (std::nothrow) btkFileLogStream(dir.Text(), stem.Text(), *state.format, &error);
            if (!made)
                return E_NO_MEMORY;
            if (error != E_OK) {
                delete made;
                return error;
            }
            if (!state.streams->Set(btkString(made->Name()), made)) {
                delete made;
                return E_NO_MEMORY;
            }
            stream = made;
        }
    }

    if (!existing) {
        auto* tie = new (std::nothrow) btkLogTie;
        if (!tie)
            return E_NO_MEMORY;
        tie->pattern = pattern;
        tie->exclusion = text_or_empty(exclusion);
        tie->stream = stream;
        if (!state.ties->Add(tie)) {
            delete tie;
            return E_NO_MEMORY;
        }
        // The new tie is the last in the list and so wins for each registered logger it matches.
        // Those loggers leave their old tie's list before they are moved.
        for (int32_t i = 0; i < state.loggers->Count(); i++) {
            btkImplLogger* logger = state.loggers->ValueAt(i);
            if (!tie->Matches(logger->FullName()))
                continue;
            if (btkLogTie** old = state.logger_ties->Find(logger))
                remove_pointer((*old)->loggers, logger);
            state.logger_ties->Set(logger, tie);
            tie->loggers.Add(logger);
            rebind(logger, stream, " (AUTO)", false);
        }
        return E_OK;
    }
    if (existing->stream != stream) {
        // Must be read before the tie's stream is replaced below. Loggers that come from the dummy
        // stream appear in the new log as plainly created, without the " (AUTO)" mark.
        const bool from_dummy = existing->stream == state.dummy_stream;
        for (int32_t i = 0; i < existing->loggers.Count(); i++)
            rebind(existing->loggers[i], stream, from_dummy ? "" : " (AUTO)", from_dummy);
        existing->stream = stream;
    }
    return E_OK;
}

int32_t btk_log_tie_path(const char* pattern, const char* exclusion, const char* path)
{
    btkLogState& state = btk_log_state();
    if (state.off)
        return E_OK;
    if (!path)
        return E_INVALID_ARG;
    btkFSEntry entry(path);
    const btkString name = entry.GetName();
    btkString directory;
    // Both separators are accepted and the later one splits the path, so "a/b\c.log" has the
    // directory "a/b".
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    if (backslash > slash)
        slash = backslash;
    // The separator is dropped except at the very start: "logs/x.log" gives "logs", while "/x.log"
    // keeps "/". Without a separator directory stays empty, and btk_log_tie uses the configured
    // log directory.
    if (slash)
        directory = btkString(path).Left(int(slash - path) + (slash == path ? 1 : 0));
    return btk_log_tie(pattern, exclusion, directory.Text(), name.Text());
}

int32_t btk_log_untie(const char* pattern, const char* exclusion)
{
    btkLogState& state = btk_log_state();
    if (state.off)
        return E_OK;
    if (!pattern || !*pattern)
        return E_INVALID_ARG;
    thrMutexGuard loggers(state.logger_mutex);
    thrMutexGuard ties(state.tie_mutex);
    // The search stops at index 1, so the tie at index 0 is not found and cannot be removed; it is
    // the fallback for the loggers below.
    btkLogTie* tie = find_tie(pattern, exclusion, 1);
    if (!tie)
        return E_NOT_FOUND;
    // The position is needed after the removal to limit the search for a successor. Removing index
    // 2 makes matching_tie try index 1 and then 0; a newer tie that matched would already have
    // taken the logger.
    int32_t index = 0;
    while ((*state.ties)[index] != tie)
        index++;
    state.ties->Remove(index);
    // Held for the whole move. Unbind takes the same lock again, so the lock must allow nesting
    // within one thread.
    tie->stream->Lock();
    for (int32_t i = 0; i < tie->loggers.Count(); i++) {
        btkImplLogger* logger = tie->loggers[i];
        state.logger_ties->Remove(logger);
        logger->Unbind(" (AUTO)");
        btkLogTie* earlier = matching_tie(logger->FullName(), index);
        // The first tie takes the logger even if its pattern does not match, so no logger is left
        // without a stream.
        if (!earlier)
            earlier = (*state.ties)[0];
        logger->Bind(earlier->stream, " (AUTO)");
        state.logger_ties->Set(logger, earlier);
        earlier->loggers.Add(logger);
    }
    tie->stream->Unlock();
    // Only the tie goes. Its stream stays in the stream table, where a later btk_log_tie to the
    // same file finds it again.
    delete tie;
    return E_OK;
}

// Sets the directory for later ties that name none; streams already open keep their files. Null,
// an empty path and "." mean the current directory.
int32_t btk_log_set_dir(const char* path)
{
    btkLogState& state = btk_log_state();
    if (state.off)
        return E_OK;
    btkFSEntry directory;
    if (!path || !*path || !std::strcmp(path, ".")) {
        if (!directory.SetToCurrentDirectory())
            return E_INVALID_LOCATION;
    } else {
        directory = btkFSEntry(path);
    }
    // An existing path must be a writable directory; a path that does not exist is handed to
    // btk_log_prepare_directory. Each failure returns before log_dir is touched, so the old
    // setting stays in force.
    if (directory.Exists()) {
        if (!directory.IsDirectory())
            return E_NOT_FOLDER;
        if (!directory.IsWritable())
            return E_READ_ONLY_LOCATION;
    } else {
        const int32_t rc = btk_log_prepare_directory(directory);
        if (rc != E_OK)
            return rc;
    }
    thrMutexGuard format(state.format_mutex);
    state.log_dir = btkFSHostName(directory.Text());
    return E_OK;
}
