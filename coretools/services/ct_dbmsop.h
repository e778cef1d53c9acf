// Options of a model operation (retrieve, save, copy and eight other actions
// numbered 0 to 10): a block that travels from the caller down to the
// container-file code, nests through a parent pointer, starts as a copy of
// its action's default block and is read and written only through the
// accessors below, which check the block's tag and action and fall back to
// the default block. The caller owns a block (often on its stack); the
// default blocks are built once, under a library mutex, and never change.
#pragma once

#include <cstdint>

struct dka;

enum : int32_t {
    DBMSOP_ACTION_COPY = 2,
    DBMSOP_ACTION_RETRIEVE = 9,
    DBMSOP_ACTION_SAVE = 10,
    DBMSOP_ACTION_COUNT = 11,
};

inline constexpr int32_t DBMSOP_VALID_TAG = 9271;
inline constexpr int32_t DBMSOP_CLEARED_TAG = -1;
inline constexpr int32_t DBMSOP_REFUSED = 92;
inline constexpr int32_t DBMSOP_NAME_MAX = 260;

// Too-new states of a retrieve.
enum : int32_t {
    DBMSOP_TOO_NEW_REFUSED = 0,
    DBMSOP_TOO_NEW_ALLOWED = 1,
    DBMSOP_TOO_NEW_ALLOWED_QUIET = 2, // allowed, message suppressed
    DBMSOP_TOO_NEW_REFUSED_QUIET = 3, // refused, message suppressed
};

struct DbmsOpRetrieve {
    dka* file; // the file object retrieved (released by clear)
    dka* second_file; // released by clear
    void* arrays[2]; // xar arrays, released by clear
    void* embed_data;
    void* owned[3]; // getmem blocks, released by clear
    int32_t one; // 1 in the default
    int32_t locked;
    int32_t graphics_only;
    int32_t option; // -1 in the default
    int32_t retrieve_mode; // 2 in the default
    int32_t minus_one; // -1 in the default
    int32_t too_new; // DBMSOP_TOO_NEW_*
    int32_t appdata_id; // -1 in the default
    int32_t status;
    int32_t mark;
    int32_t skip_pending_chapters;
    int32_t version_zero;
    int32_t file_version; // the version of the file the retrieve opened (0 until known)
};

struct DbmsOpSave {
    int32_t rename_status;
    int32_t temporary_model;
    int32_t minus_one; // -1 in the default
    int32_t wrapper_generation;
    int32_t minus_ones[2]; // -1 in the default
    dka* file; // released by clear
    dka* second_file; // released by clear
    void* owned_array; // xar of getmem blocks, released with its elements by clear
};

struct DbmsOpCopy {
    int32_t being_copied;
    int32_t minus_one; // -1 in the default
    void* owned; // a getmem block, released by clear
    void* object_being_copied;
};

struct DbmsOp_Info {
    char16_t name[DBMSOP_NAME_MAX]; // the object the operation is about
    DbmsOp_Info* parent; // the enclosing operation's block, or null
    void* context_pointer;
    int32_t action;
    int32_t object_type; // -1 in the defaults
    int32_t tag; // DBMSOP_VALID_TAG in a valid block
    int32_t context_value;
    void* handle;
    union {
        DbmsOpRetrieve retrieve;
        DbmsOpSave save;
        DbmsOpCopy copy;
        unsigned char room[320];
    };
};
static_assert(sizeof(DbmsOp_Info) == 880);

// ---- Blocks ------------------------------------------------------------------------
// The action's default block; an action outside 0..10 is reported and gives
// action 0's.
[[nodiscard]] const DbmsOp_Info* dbmsop_info_get_default(int32_t action);
// Starts block as the action's default with the type, the name (parsed as a
// file name unless plain) and the parent (a parent that is not valid is
// reported and left out); the block, or null for null.
DbmsOp_Info* dbmsop_info_init(DbmsOp_Info* block, int32_t action, int32_t object_type, const char16_t* name,
                              DbmsOp_Info* parent, int32_t plain_name);
// Releases what the block owns and invalidates it: 0; -1 for null; 92 for
// a block that is not valid.
int32_t dbmsop_info_clear(DbmsOp_Info* block);
[[nodiscard]] int32_t dbmsop_info_is_valid(const DbmsOp_Info* block);
// 1 and the nearest block of the action on the parent chain (from block
// itself); 0 when there is none.
int32_t dbmsop_info_find_action(DbmsOp_Info* block, int32_t action, DbmsOp_Info** found);

// ---- Getters: a null block reads the default silently; an invalid block or
// one of another action is reported and reads the default --------------------------
[[nodiscard]] int32_t dbmsop_retr_can_retr_too_new(const DbmsOp_Info* block);
[[nodiscard]] void* dbmsop_retr_get_embed_data(const DbmsOp_Info* block);
[[nodiscard]] int32_t dbmsop_retr_get_graphics_only(const DbmsOp_Info* block);
[[nodiscard]] int32_t dbmsop_retr_get_locked_flag(const DbmsOp_Info* block);
[[nodiscard]] dka* dbmsop_retr_get_dka(const DbmsOp_Info* block);
[[nodiscard]] int32_t dbmsop_retr_get_retrmode(const DbmsOp_Info* block);
[[nodiscard]] int32_t dbmsop_retr_get_status(const DbmsOp_Info* block);
[[nodiscard]] int32_t dbmsop_retr_is_skip_pending_chapters(const DbmsOp_Info* block);
[[nodiscard]] int32_t dbmsop_retr_is_version_zero(const DbmsOp_Info* block);
[[nodiscard]] int32_t dbmsop_retr_get_file_version(const DbmsOp_Info* block);
[[nodiscard]] int32_t dbmsop_save_get_rename_status(const DbmsOp_Info* block);

// ---- Chain getters -------------------------------------------------------------------
// 1 and the being-copied flag of the nearest copy block on the chain; 0.
int32_t dbmsop_copy_get_being_copied_flag(const DbmsOp_Info* block, int32_t* flag);
// The first non-zero temporary-model flag of a save block on the chain of
// a valid save block; 0.
[[nodiscard]] int32_t dbmsop_save_get_is_temp_model(const DbmsOp_Info* block);
// 1 when a save block on the chain generates wrappers.
[[nodiscard]] int32_t dbmsop_save_is_for_wrapper_gen(const DbmsOp_Info* block);

// ---- Setters: 0, or 92 refused (null, invalid, or a retrieve setter on
// another action) ----------------------------------------------------------------
// Stores data when the block has none yet or overwrite is set.
int32_t dbmsop_retr_set_embed_data(DbmsOp_Info* block, void* data, int32_t overwrite);
int32_t dbmsop_retr_set_status(DbmsOp_Info* block, int32_t value);
// The version of the file the retrieve opened (stored by the container-file open).
int32_t dbmsop_retr_set_file_version(DbmsOp_Info* block, int32_t version);
// Too-new 0 becomes 3, 1 becomes 2, anything else (reported) 2.
int32_t dbmsop_retr_suppress_too_new_msg(DbmsOp_Info* block);
int32_t dbmsop_info_mark(DbmsOp_Info* block);
int32_t dbmsop_info_set_option(DbmsOp_Info* block, int32_t value);
int32_t dbmsop_info_set_context(DbmsOp_Info* block, int32_t value, void* pointer);

// 1 when the context value or pointer is set; null or invalid blocks give 0
// and cleared outputs.
int32_t dbmsop_info_get_context(const DbmsOp_Info* block, int32_t* value, void** pointer);
[[nodiscard]] void* dbmsop_info_get_handle(const DbmsOp_Info* block);
