// The log manager: the once-only start-up that decides whether logging is
// on, the search for the configuration file, reading and applying the
// configuration list, the per-thread stacks and the end at process exit.
#include "zarevud/baselib/srclog/btklogmanager.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "zarevud/baselib/srclog/internal/logstate.h"
#include "zarevud/baselib/srcsys/btkbaselib.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/srcsys/btkprocenv.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/rtlcore/btk_dlm.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_thread_data.h"
#include "zarevud/rtlcore/srcmtbase/btk_atomic.h"

namespace {

// The state is built in place on first use and never destroyed: the
// process's start-up may use logging before this file's own statics are
// initialised, and exit functions may use it after they would be destroyed.
alignas(btkLogState) unsigned char s_state_storage[sizeof(btkLogState)];
btkLogState* s_state_built = nullptr;

// Takes no lock of its own and relies on the first call coming from inside the call_once of
// start_once; later calls just read the pointer. Entries that may be the first to run therefore go
// through btk_log_state.
btkLogState& state_in_place()
{
    if (s_state_built == nullptr)
        s_state_built = new (s_state_storage) btkLogState;
    return *s_state_built;
}

std::once_flag s_once;
int32_t s_started = 0;  // 1 once the start-up has run

// A thread that arrives while the start-up runs waits here until it is done. The start-up's own
// code must not get here, since entering call_once again for the same flag from inside it would
// deadlock.
void start_once()
{
    std::call_once(s_once, [] { btk_log_module_init(); });
}

void end_baselib(void*)
{
    btkBaselib_Term();
}

void term_at_exit()
{
    btk_log_module_term();
}

bool readable_file(btkFSEntry& entry)
{
    return entry.Exists() && entry.IsFile() && entry.IsReadable();
}

// Ends a thread's logging: first the operations, while their loggers are still referenced, then
// the logger references from the top of the stack down. The emptied object itself is left for the
// caller to delete.
void release_stacks(btkLogThreadStacks* stacks)
{
    // The oldest operation's finish also finishes everything above it.
    while (stacks->operations.Count() > 0) {
        const int32_t before = stacks->operations.Count();
        stacks->operations[0].logger->FinishOperation();
        // If FinishOperation removed nothing, the entry is dropped by hand, because the loop would
        // otherwise never end.
        if (stacks->operations.Count() == before)
            stacks->operations.Remove(0);
    }
    for (int32_t i = stacks->loggers.Count() - 1; i >= 0; i--)
        stacks->loggers[i]->Release();
    stacks->loggers.Clear();
}

void thread_term(void* data)
{
    auto* stacks = static_cast<btkLogThreadStacks*>(data);
    release_stacks(stacks);
    // The slot keeps its value while release_stacks runs, so a call back into
    // btk_log_thread_stacks finds these stacks and makes no new ones. It is emptied before the
    // delete, so that later logging on this thread does not follow a dangling pointer.
    if (state_in_place().thread_slot && state_in_place().thread_slot->GetValue() == stacks)
        state_in_place().thread_slot->SetValue(nullptr);
    delete stacks;
}

}  // namespace

// The acquire load pairs with the release store in btk_log_module_init: a thread that reads 1 also
// sees the fields written before that store, and it skips call_once.
btkLogState& btk_log_state()
{
    if (!btk_load32_acquire(&s_started))
        start_once();
    return state_in_place();
}

bool btk_log_is_on()
{
    return !btk_log_state().off;
}

// ---- per-thread stacks --------------------------------------------------------------

btkLogThreadStacks* btk_log_thread_stacks()
{
    btkLogState& state = btk_log_state();
    if (thrIsMainThread() || !state.thread_slot)
        return state.main_stacks;
    auto* stacks = static_cast<btkLogThreadStacks*>(state.thread_slot->GetValue());
    if (stacks)
        return stacks;
    stacks = new (std::nothrow) btkLogThreadStacks;
    if (!stacks)
        return nullptr;
    state.thread_slot->SetValue(stacks);
    if (btk_thread_atexit(reinterpret_cast<const void*>(&btk_module_exit_stub), thread_term, stacks, 0) == 1)
        std::atexit(btk_module_exit_stub);
    return stacks;
}

// ---- managers ---------------------------------------------------------------------------

btkLogger* btkImplLogManager::CreateLogger(const char* name, const char* description, int32_t* error)
{
    // An error already in the cell is kept and no logger is made, so several calls can share one
    // cell and test it once at the end.
    if (error && *error)
        return state_in_place().dummy_logger;
    return btk_log_get_logger("", name, description, error);
}

btkLogger* btkImplLogManager::FindLogger(const char* full_name)
{
    // Held until the reference is added, so that lookup and new reference are one step for code
    // that changes the map under the same mutex. A null name is looked up as an empty one.
    thrMutexGuard hold(state_in_place().logger_mutex);
    btkImplLogger** found = state_in_place().loggers->Find(btkString(full_name ? full_name : ""));
    if (!found)
        return state_in_place().dummy_logger;
    (*found)->AddRef();
    return *found;
}

btkLogger* btkDummyLogManager::CreateLogger(const char*, const char*, int32_t*)
{
    return state_in_place().dummy_logger;
}

btkLogger* btkDummyLogManager::FindLogger(const char*)
{
    return state_in_place().dummy_logger;
}

// ---- start-up ------------------------------------------------------------------------------

int32_t btk_log_module_init()
{
    btkLogState& state = state_in_place();
    if (btk_load32_acquire(&s_started))
        return state.status;

    if (state.baselib_status == E_NOT_INITIALIZED) {
        state.baselib_status = btkBaselib_Acquire();
        if (btk_module_atexit(reinterpret_cast<const void*>(&btk_module_exit_stub), end_baselib, nullptr) == 1)
            std::atexit(btk_module_exit_stub);
    }

    // Made whether logging will be on or not: the entries answer with the dummies while it is off,
    // and btk_log_thread_stacks needs the main stacks either way.
    state.thread_slot = thrCreateLocalObject();
    state.main_stacks = new (std::nothrow) btkLogThreadStacks;
    state.dummy_stream = new (std::nothrow) btkDummyLogStream;
    state.dummy_substream = new (std::nothrow) btkDummyLogSubStream;
    state.dummy_logger = new (std::nothrow) btkDummyLogger;
    state.dummy_manager = new (std::nothrow) btkDummyLogManager;
    state.current = state.dummy_manager;

    if (state.off) {
        btkString activate;
        if (btk_getenv_string("KVX_LOG_ACTIVATE", activate) && activate.EqualsText("t")) {
            btkString configured;
            if (btk_getenv_string("KVX_LOG_CONFIG", configured)) {
                btkFSEntry entry(configured);
                state.config_path = entry.Text();
            } else {
                state.config_path = "logging.cfg";
            }
            // Activation alone is not enough: when no readable configuration file is found, off
            // stays set and the block below is skipped.
            state.off = !btk_log_find_config(nullptr, nullptr);
        }
    }

    if (!state.off) {
        // The objects made from here on exist only with logging on. This is why entries test off
        // first and why btk_log_lock_manager and btk_log_module_term test their mutex for null.
        state.manager_mutex = thrCreateMutex();
        state.areas = new btkStringMap<btkLogArea*>;
        state.levels = new btkStringMap<int32_t>;
        state.primary = new btkLogArea;
        state.primary->description = "Primary logging area";
        state.primary->name = btkString::MakeEmpty();
        state.primary->own_level = 0;
        state.primary->effective_level = 0;
        state.areas->Set(state.primary->name, state.primary);

        state.format_mutex = thrCreateRecursiveMutex();
        state.format = new btkLogLineFormat;
        state.format->SetUp(state.default_precision);
        state.header_mutex = thrCreateRecursiveMutex();

        btkString value;
        state.log_dir = btk_getenv_string("KVX_LOG_DIR", value) ? value : btkString(".");
        btkString program;
        if (btkGetProgramName(&program) != E_OK || program.Length() == 0)
            program = "log";
        state.program_name = program;
        if (btk_getenv_string("KVX_LOG_BASENAME", value)) {
            btkFSEntry entry(value);
            state.base_name = entry.GetName();
        } else {
            state.base_name = program;
        }

        state.tie_mutex = thrCreateRecursiveMutex();
        state.streams = new btkStringMap<btkLogStream*>;
        state.ties = new btkXArray<btkLogTie*>;
        state.logger_mutex = thrCreateRecursiveMutex();
        state.loggers = new btkStringMap<btkImplLogger*>;
        state.logger_ties = new btkMap<btkImplLogger*, btkLogTie*>(btkKeyCompare_UInt64);
        state.free_loggers = new btkXArray<btkImplLogger*>;
        state.configs = new btkXArray<btkLogConfig*>;

        state.manager = new btkImplLogManager;
        state.current = state.manager;
        // The first tie matches any logger name and leads to the dummy stream, so a logger made
        // before a configuration is applied has a stream, though one that keeps nothing. Ties
        // added later are newer and win over it.
        auto* tie = new btkLogTie;
        tie->pattern = "*";
        tie->exclusion = btkString::MakeEmpty();
        tie->stream = state.dummy_stream;
        state.streams->Set(btkString("$NUL"), state.dummy_stream);
        state.ties->Add(tie);
        {
            thrMutexGuard format(state.format_mutex);
            btk_log_refresh_header();
        }
    }

    // Exit functions run in reverse order of registration, so this one runs before an exit stub
    // hooked above: the stacks are released while the base library is still held.
    std::atexit(term_at_exit);
    state.status = E_OK;
    // Must come before btk_log_manager_init below. That function calls btk_log_state, which with
    // s_started still 0 would enter call_once a second time from inside it.
    btk_store32_release(&s_started, 1);

    btkString init;
    if (!state.off && btk_getenv_string("BTK_LOG_INIT_LOGMANAGER", init) && init.EqualsText("t"))
        btk_log_manager_init(nullptr, nullptr, nullptr);
    return state.status;
}

bool btk_log_find_config(const char* name, const char* directory)
{
    btkLogState& state = state_in_place();
    btkString wanted = name && *name ? btkString(name) : state.config_path;
    btkFSEntry entry(wanted);
    btkFSEntry* found = nullptr;
    // An absolute path that exists is final: if it cannot be read, no other place is tried. One
    // that does not exist falls to the search with its file name alone, so /etc/app/logging.cfg is
    // then looked for as logging.cfg in the places below.
    if (entry.IsAbsolute() && entry.Exists()) {
        if (readable_file(entry))
            found = new (std::nothrow) btkFSEntry(entry);
    } else {
        btkString file_name = entry.GetName();
        if (file_name.Length() == 0)
            file_name = btkFSEntry(state.config_path).GetName();
        btkFSEntry places[3];
        int32_t count = 0;
        // A place that cannot be set does not advance count, so the next one reuses its slot and
        // the loop below sees usable entries in search order.
        if (places[count].SetToCurrentDirectory())
            count++;
        if (places[count].SetToHome())
            count++;
        btkString qor;
        if (directory && *directory) {
            places[count++] = btkFSEntry(directory);
        } else if (btk_getenv_string("QOR_DIRECTORY", qor)) {
            places[count] = btkFSEntry(qor);
            places[count++].JoinText("text");
        }
        for (int32_t i = 0; i < count && !found; i++) {
            btkFSEntry candidate(places[i], file_name);
            if (readable_file(candidate))
                found = new (std::nothrow) btkFSEntry(candidate);
        }
    }
    if (found) {
        delete state.config_found;
        state.config_found = found;
    }
    return state.config_found != nullptr;
}

btkLogManager* btk_log_get_manager(int32_t* error)
{
    btkLogState& state = btk_log_state();
    if (state.off)
        return state.dummy_manager;
    return btk_log_manager_init(state.config_path.Text(), nullptr, error);
}

btkLogManager* btk_log_manager()
{
    return btk_log_state().current;
}

btkLogManager* btk_log_manager_init(const char*, const char*, int32_t* error)
{
    btkLogState& state = btk_log_state();
    int32_t local = 0;
    int32_t* cell = error ? error : &local;
    if (*cell || state.off || !state.config_found)
        return state.dummy_manager;
    // Makes the test of configured and the reading one step: a second caller waits here and then
    // finds the work done.
    thrMutexGuard hold(state.manager_mutex);
    if (!state.configured) {
        auto* config = new (std::nothrow) btkLogFileConfig;
        if (!config) {
            *cell = E_NO_MEMORY;
            return state.manager;
        }
        config->AddRef();
        const int32_t read = config->Read(state.config_found->Text());
        // A failed read leaves configured unset, so a later call with a zero cell reads the file
        // again. The answer is still the real manager, which goes on with the settings in force.
        if (read != E_OK) {
            *cell = read;
            config->Release();
            return state.manager;
        }
        *cell = btk_log_apply_config(config);
        if (*cell == E_OK)
            state.configured = true;
        // The list keeps its own reference.
        config->Release();
    }
    return state.manager;
}

void btk_log_lock_manager()
{
    btkLogState& state = btk_log_state();
    if (state.manager_mutex)
        state.manager_mutex->Lock();
}

void btk_log_unlock_manager()
{
    btkLogState& state = btk_log_state();
    if (state.manager_mutex)
        state.manager_mutex->Unlock();
}

// ---- applying the configuration list -----------------------------------------------------

void btk_log_refresh_header()
{
    // Builds the text that new log files start with: the known keys in their table order, one line
    // for each key that the merged configuration list has a value for. If the merged object cannot
    // be made, the earlier text stays.
    btkLogState& state = state_in_place();
    btkLogMemConfig* merged = new (std::nothrow) btkLogMemConfig(*state.configs, state.program_name.Text());
    if (!merged)
        return;
    merged->AddRef();
    btkString text = btkString::MakeEmpty();
    int32_t count = 0;
    const btkLogKey* keys = btk_log_known_keys(&count);
    for (int32_t i = 0; i < count; i++) {
        btkString line;
        if (merged->GetText(keys[i].name, line) == E_OK)
            text.AppendString(line).AppendChar('\n');
    }
    merged->Release();
    // Taken for the assignment alone. OpenOutput takes this mutex while its stream is locked, so
    // no other lock should be requested while it is held.
    thrMutexGuard hold(state.header_mutex);
    state.header_text = text;
}

namespace {

// The newest configuration's field of key, or null.
btkProperties::PropField* newest(btkXArray<btkLogConfig*>& configs, const char* key, int32_t type)
{
    // Configurations are appended to the list, so walking from the end lets a later one override
    // an earlier one key by key.
    for (int32_t c = configs.Count() - 1; c >= 0; c--) {
        int32_t error = 0;
        if (btkProperties::PropField* field = configs[c]->Find(key, type, &error))
            return field;
    }
    return nullptr;
}

const char* string_of(btkProperties::PropField* field)
{
    // The result is never null and can go straight to EqualsText. A missing field and an empty
    // string look alike here, so callers that must tell them apart test the field first.
    return field && field->value.text && field->value.text->Text() ? field->value.text->Text() : "";
}

void apply_scalars(btkLogState& state)
{
    btkXArray<btkLogConfig*>& configs = *state.configs;
    btkLogLineFormat& format = *state.format;
    btkProperties::PropField* field = nullptr;

    if ((field = newest(configs, "log_dir_path", BTK_PROP_STRING)) && !state.log_dir.EqualsText(string_of(field)))
        (void)btk_log_set_dir(string_of(field));
    if ((field = newest(configs, "log_base_name", BTK_PROP_STRING)) && !state.base_name.EqualsText(string_of(field)))
        state.base_name = string_of(field);
    if ((field = newest(configs, "columns", BTK_PROP_STRING)))
        format.column_mask = btk_log_parse_columns(string_of(field));
    // An empty date or time format is ignored, whereas columns_sep below may be set to empty,
    // which joins the columns without a gap. The comparisons avoid rebuilding formats and dropping
    // cached texts for a value that has not changed.
    if ((field = newest(configs, "date_format", BTK_PROP_STRING)) && *string_of(field) &&
        !format.date_format.EqualsText(string_of(field)))
        format.SetDateFormat(string_of(field));
    if ((field = newest(configs, "time_format", BTK_PROP_STRING)) && *string_of(field) &&
        !format.time_format.EqualsText(string_of(field)))
        format.SetTimeFormat(string_of(field));
    if ((field = newest(configs, "columns_sep", BTK_PROP_STRING)) &&
        !format.column_separator.EqualsText(string_of(field)))
        format.column_separator = string_of(field);
    if ((field = newest(configs, "tm_comp_sep", BTK_PROP_CHAR)) && format.date_time_separator != field->value.character)
        format.SetDateTimeSeparator(field->value.character);
    if ((field = newest(configs, "time_precision", BTK_PROP_INT)) &&
        field->value.number != format.precision_divisor) {
        int64_t digits = field->value.number;
        digits = digits < 0 ? 0 : digits > 3 ? 3 : digits;
        state.default_precision = int32_t(digits);
        format.SetPrecision(int32_t(digits));
    }
    // The number is used twice: it is stored in the format and becomes the primary area's own
    // level. Named areas get their levels from the enable and disable sections.
    if ((field = newest(configs, "verbose_level", BTK_PROP_INT))) {
        format.verbose_level = int32_t(field->value.number);
        btk_log_area_set_level(state.primary, int32_t(field->value.number));
    }
    if ((field = newest(configs, "use_local_time", BTK_PROP_BOOL)) &&
        (format.use_local_time != 0) != field->value.boolean)
        format.SetUseLocalTime(field->value.boolean);
    if ((field = newest(configs, "suppress_mute_loggers", BTK_PROP_BOOL)))
        format.suppress_mute_loggers = field->value.boolean ? 1 : 0;
    if ((field = newest(configs, "report_areas", BTK_PROP_BOOL)))
        format.report_areas = field->value.boolean ? 1 : 0;
}

// Entries of a section of every configuration, in order, into target.
void collect(btkXArray<btkLogConfig*>& configs, int32_t c, const char* section, btkStringMap<btkString>& target,
             bool remove)
{
    btkPropertyMap* map = configs[c]->GetMap(section, nullptr);
    if (!map)
        return;
    btkPropertyMap::Iter entries(*map);
    for (; !entries.AtEnd(); entries.Next()) {
        const btkString name = entries.Name();
        // Removal goes by name and ignores the value; adding takes string fields only.
        if (remove) {
            target.Remove(name);
        } else if (entries.Field()->type == BTK_PROP_STRING) {
            target.Set(name, btkString(string_of(entries.Field())));
        }
    }
}

}  // namespace

int32_t btk_log_apply_config(btkLogConfig* config)
{
    btkLogState& state = btk_log_state();
    if (state.off)
        return E_OK;
    // Taken in the fixed order logger, tie, format, with the manager mutex already held by the
    // caller. Another order could deadlock with a thread that keeps to it.
    thrMutexGuard loggers(state.logger_mutex);
    thrMutexGuard ties(state.tie_mutex);
    thrMutexGuard format(state.format_mutex);

    if (config) {
        config->AddRef();
        state.configs->Add(config);
    }
    apply_scalars(state);
    // Files opened from here on start with the new configuration.
    btk_log_refresh_header();

    // The default tie follows the base name.
    btkString file = state.base_name;
    file.AppendText(".log");
    // A base name may carry a path: logs/app gives the file logs/app.log, which is split into the
    // directory logs and the name app.log.
    btkFSEntry path(file);
    btkString directory;
    const char* text = file.Text();
    if (const char* slash = std::strrchr(text, '/'))
        directory = file.Left(int(slash - text));
    (void)btk_log_tie("*", nullptr, directory.Text(), path.GetName().Text());

    btkStringMap<btkString> level_map;
    btkStringMap<btkString> tie_map;
    btkXArray<btkLogConfig*>& configs = *state.configs;
    // The final levels and ties are worked out before they are applied. Within one configuration
    // disable comes before enable, so a name in both ends up enabled; across configurations the
    // later one wins. Untie and tie follow the same order.
    for (int32_t c = 0; c < configs.Count(); c++) {
        btkStringMap<btkString> enabled;
        collect(configs, c, "disable", level_map, true);
        collect(configs, c, "enable", enabled, false);
        for (int32_t i = 0; i < enabled.Count(); i++) {
            int value = 0;
            // A value that is not a number is skipped and leaves level_map as it was. Others are
            // clamped to -1..4, so 9 becomes 4.
            if (btkString::ParseInt(enabled.ValueAt(i).Text(), &value))
                level_map.Set(enabled.KeyAt(i), btkString::FromInt(value < -1 ? -1 : value > 4 ? 4 : value));
        }
        collect(configs, c, "untie", tie_map, true);
        collect(configs, c, "tie", tie_map, false);
    }

    for (int32_t i = 0; i < tie_map.Count(); i++) {
        const btkString& key = tie_map.KeyAt(i);
        const int slash = key.FindChar('/');
        if (slash < 0) {
            (void)btk_log_tie_path(key.Text(), nullptr, tie_map.ValueAt(i).Text());
        } else {
            btkString pattern = key.Left(slash);
            btkString exclusion = key.Mid(slash + 1, -1);
            const int more = exclusion.FindChar('/');
            if (more >= 0)
                exclusion = exclusion.Left(more);
            (void)btk_log_tie_path(pattern.Text(), exclusion.Text(), tie_map.ValueAt(i).Text());
        }
    }
    // Removes ties that the list no longer names. Going down keeps the unvisited indexes valid
    // after a removal, and stopping at 1 spares the first entry, which the start-up filled with
    // the * tie.
    for (int32_t i = state.ties->Count() - 1; i >= 1; i--) {
        btkLogTie* tie = (*state.ties)[i];
        if (!tie_map.Find(tie->Key()))
            (void)btk_log_untie(tie->pattern.Text(), tie->exclusion.Text());
    }

    // The configured levels are remembered by name, so that an area registered later can start
    // with its own. Areas that already exist are set at once.
    state.levels->Clear();
    for (int32_t i = 0; i < level_map.Count(); i++) {
        int value = 0;
        btkString::ParseInt(level_map.ValueAt(i).Text(), &value);
        if (btkLogArea** area = state.areas->Find(level_map.KeyAt(i)))
            if ((*area)->own_level != value)
                btk_log_area_set_level(*area, value);
        state.levels->Set(level_map.KeyAt(i), value);
    }
    // Areas without an entry are turned off, since an earlier configuration may have enabled them.
    // The primary area, recognised by its empty name, keeps the level it got from verbose_level.
    for (int32_t i = 0; i < state.areas->Count(); i++) {
        btkLogArea* area = state.areas->ValueAt(i);
        if (area->name.Length() > 0 && !level_map.Find(area->name))
            btk_log_area_set_level(area, BTK_LOG_DISABLED);
    }
    btk_log_refresh_header();
    return E_OK;
}

// ---- end ---------------------------------------------------------------------------------------

void btk_log_module_term()
{
    btkLogState& state = state_in_place();
    if (!btk_load32_acquire(&s_started) || !state.main_stacks)
        return;
    release_stacks(state.main_stacks);
    // Finished sub-streams are kept for reuse, so those on the free list are deleted here, under
    // the mutex that guards the list.
    if (state.tie_mutex) {
        thrMutexGuard hold(state.tie_mutex);
        while (btkImplLogSubStream* sub = state.free_substreams) {
            state.free_substreams = sub->NextFree();
            delete sub;
        }
    }
}
