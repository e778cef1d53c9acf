// Compiled resources: read from the resource libraries or from a file,
// and written from a resource file into a buffer.
#include "ui/resources/res_compiled.h"

#include <cstdio>
#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "ui/database/db_compiled.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ui_msg.h"
#include "ui/database/xdrbuf.h"
#include "ui/resources/res_build.h"
#include "ui/resources/res_device.h"
#include "ui/resources/res_mgr.h"
#include "ui/resources/res_parser.h"
#include "ui/resources/res_pholder.h"
#include "ui/resources/res_read.h"
#include "ui/resources/res_resdll.h"
#include "ui/resources/res_resolve.h"
#include "ui/resources/res_trans.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Includes the terminating zero, so base_name accepts names of up to 1567 characters.
constexpr size_t COMPILED_NAME_ROOM = 1568;

// A key added for a read: a dialog resource under parent, or a placeholder
// file under the placeholder root.
db_handle add_read_key(db_handle parent, const char* name, bool external, const char* caller)
{
    // For an external key the parent is not used; res_add_pholder_file gets the name alone.
    const db_handle key = external ? res_add_pholder_file(name) : db_add_subkey(parent, name, DB_KEYCLASS_PLAIN);
    if (key == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s : Couldn't add key node", caller);
    return key;
}

// The file's name part: the path without its directory and its extension.
bool base_name(const char* path, char* out)
{
    // The directory is cut off before the dot is looked for, so a dot in a directory name does no
    // harm: "/a.b/dlg" gives "dlg". Only the last extension goes: "/a/dlg.v2.qor" gives "dlg.v2".
    const char* slash = std::strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strrchr(base, '.');
    const size_t length = dot != nullptr ? static_cast<size_t>(dot - base) : std::strlen(base);
    // A path ending in a slash, or a name such as ".qor", leaves nothing and is refused.
    if (length == 0 || length >= COMPILED_NAME_ROOM)
        return false;
    std::memcpy(out, base, length);
    out[length] = 0;
    return true;
}

// Builds the placeholder file's stand-alone containers one by one: the
// number built, or -1 after an error.
int build_pholder_sections(const char* path, const char* name, ui_parser_context* context)
{
    static const char* const caller = "WriteCompiledResourceFile";
    int built = 0;
    // Containers are numbered from 1. The first index that yields no section ends the loop,
    // whether the call failed or there was nothing there.
    for (int32_t index = 1;; ++index) {
        char* section = nullptr;
        if (_ui_mgr_parse_pholder_container(path, index, context, &section) == -1 || section == nullptr)
            break;
        ui_parse_node* tree = _ui_parser_named_layout_tree(section, context);
        int failed = 0;
        if (tree == nullptr) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s:Could not parse pholder '%s' from res '%s'", caller, section, name);
            failed = 1;
        } else {
            // Building is switched to placeholders just for this call and switched back below on
            // success and failure alike, so that later builds are not affected.
            _ui_mgr_build_into_pholders();
            if (_ui_mgr_psr_build_dev_section(name, nullptr, tree, context) == DB_HANDLE_ERROR) {
                uimsg_error(UIMSG_UI_INTERNAL, "%s:Could not build section '%s' from res '%s'", caller, section, name);
                failed = 1;
            } else {
                ++built;
            }
            _ui_mgr_build_into_resources();
        }
        // Freed only here because the tree is parsed from this text and the error messages print
        // it.
        freemem(section);
        // The first failure stops the loop. If container 3 fails after two were built the result
        // is -1; if container 1 fails it is 0, the same as when no container was found.
        if (failed)
            return built > 0 ? -1 : 0;
    }
    return built;
}

// Serialises key into a new buffer: 0, or -1 (the buffer may stay for the caller).
int write_key(db_handle key, int pholder, ui_parser_context* context, void** buffer, int32_t* size)
{
    static const char* const caller = "WriteCompiledResourceFile";
    *buffer = getmem_null(UI_COMPILED_BUFFER_SIZE);
    xdrbuf* writer = nullptr;
    // The writer works on a buffer allocated at its full 1048576 bytes, because the size needed is
    // known only once the writer is closed.
    if (*buffer == nullptr || xdrbuf_create_writer(*buffer, UI_COMPILED_BUFFER_SIZE, &writer) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Couldn't create XDR buffer", caller);
        return -1;
    }
    int result = 0;
    if (db_write_key_information_to_file(key, writer, 1, pholder, context->includes) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Error writing output file", caller);
        result = -1;
    }
    int32_t used = 0;
    // Runs after a write error too, so that the writer is closed either way. It also supplies the
    // number of bytes used.
    if (xdrbuf_close(&writer, &used) == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Could not close buffer", caller);
        result = -1;
    }
    if (result == 0) {
        // Cuts the buffer down to the bytes used. If that yields null, the full-size buffer is
        // kept, and the size reported is still the used one.
        void* shrunk = used > 0 ? relocmem(*buffer, static_cast<size_t>(used)) : nullptr;
        if (shrunk != nullptr)
            *buffer = shrunk;
        *size = used;
    }
    return result;
}

} // namespace

int _ui_mgr_compiled_resource_version()
{
    return db_get_compiled_file_version();
}

int _ui_mgr_open_compiled_in_resdll(int32_t search_id, const char* name, xdrbuf** reader)
{
    uint32_t size = 0;
    const void* bytes = _ui_resdll_find_file(name, ".res", search_id, 1, &size);
    // The reader takes a signed 32-bit length, so a larger size would not survive the cast below.
    if (bytes == nullptr || size == 0 || size > INT32_MAX)
        return 0;
    // The cast only suits the reader's parameter type. The bytes come from the library lookup and
    // are not freed here.
    return xdrbuf_create_reader(const_cast<void*>(bytes), static_cast<int32_t>(size), reader) == 1 ? 1 : 0;
}

db_handle _ui_read_compiled_resource_file(int32_t search_id, db_handle parent, const char* name, int pholder)
{
    static const char* const caller = "_ui_read_compiled_resource_file";
    // Checked before a key is added, so there is nothing to undo.
    if (search_id == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s : search_id is undefined", caller);
        return DB_HANDLE_ERROR;
    }
    db_handle key = DB_HANDLE_ERROR;
    // A placeholder's key must already exist and parent is ignored, while a dialog's key is
    // created here. That decides the cleanup below: a failed read deletes only a key this call
    // added.
    if (pholder) {
        key = db_subkey_by_name(_ui_mgr_pholder_db(), name);
        if (key == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s : Couldn't find key node", caller);
            return DB_HANDLE_ERROR;
        }
    } else if ((key = add_read_key(parent, name, false, caller)) == DB_HANDLE_ERROR) {
        return DB_HANDLE_ERROR;
    }
    xdrbuf* reader = nullptr;
    if (_ui_mgr_open_compiled_in_resdll(search_id, name, &reader) != 1) {
        if (!pholder)
            (void)db_del_key(key);
        return DB_HANDLE_ERROR;
    }
    const int read = db_read_key_information_from_file(key, reader, db_key_index(key), 1, pholder);
    (void)xdrbuf_close(&reader, nullptr);
    // The reader is already closed at this point, so neither outcome leaves it open.
    if (read != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s : Error parsing file", caller);
        if (!pholder)
            (void)db_del_key(key);
        return DB_HANDLE_ERROR;
    }
    return key;
}

db_handle mgr_parse_compiled_res_file(const char* name, int32_t search_id, int pholder, ui_parser_context* context)
{
    const db_handle parent = pholder ? db_subkey_by_name(_ui_mgr_pholder_db(), name) : _ui_mgr_resource_db();
    (void)_ui_trans_load_for_resource(context, name);
    // The read runs between loading and closing the translations, and the close follows whether or
    // not a key came back.
    const db_handle key = _ui_read_compiled_resource_file(search_id, parent, name, pholder);
    if (key == DB_HANDLE_ERROR)
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error creating component", "mgr_parse_compiled_res_file");
    (void)_ui_trans_close();
    return key;
}

int _ui_read_compiled_resource_file_version(const char* path, const char* name)
{
    static const char* const caller = "_ui_read_compiled_resource_file_version";
    if (path == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s : path is NULL", caller);
        return -1;
    }
    // Every reader opened below works on these bytes, so they are freed only after the last one is
    // closed.
    char* bytes = nullptr;
    int32_t length = 0;
    int32_t encoding = 0;
    xdrbuf* reader = nullptr;
    // Tested in order, so a reader is created only over a file that was read and is not empty.
    if (dka_read_whole_file_path(path, "rb", 0, &bytes, &length, &encoding) != DKA_OK || length <= 0 ||
        xdrbuf_create_reader(bytes, length, &reader) != 1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Couldn't create XDR file '%s'", caller, name != nullptr ? name : "");
        freemem(bytes);
        return -1;
    }
    int32_t version = db_read_compiled_file_version(reader);
    if (version == -1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s : Error parsing file", caller);
    // Each read starts again at the top-level record, version included.
    auto reopen = [&] {
        (void)xdrbuf_close(&reader, nullptr);
        return xdrbuf_create_reader(bytes, length, &reader) == 1;
    };
    if (version != -1) {
        if (!reopen()) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s : Error parsing file", caller);
            version = -1;
        } else {
            // If the key cannot be added, the placeholder attempt is skipped and the result is -1;
            // only a failed read of the contents leads to it.
            db_handle key = add_read_key(_ui_mgr_resource_db(), name, false, caller);
            // First attempt, as a dialog resource. Its partly read key is deleted before the same
            // bytes are tried as a placeholder.
            if (key != DB_HANDLE_ERROR && db_read_key_information_from_file(key, reader, db_key_index(key), 1, 0) != 1) {
                (void)db_del_key(key);
                key = DB_HANDLE_ERROR;
                // Each step runs only if the one before succeeded, and each failure leaves key at
                // DB_HANDLE_ERROR: it was reset above, add_read_key returns it, or the body resets
                // it. One check below therefore covers all three.
                if (reopen() && (key = add_read_key(_ui_mgr_pholder_db(), name, true, caller)) != DB_HANDLE_ERROR &&
                    db_read_key_information_from_file(key, reader, db_key_index(key), 1, 1) != 1) {
                    (void)db_del_key(key);
                    key = DB_HANDLE_ERROR;
                }
                if (key == DB_HANDLE_ERROR) {
                    uimsg_error(UIMSG_UI_INTERNAL, "%s : Error parsing file", caller);
                    version = -1;
                }
            } else if (key == DB_HANDLE_ERROR) {
                version = -1;
            }
        }
    }
    // A failed close is only reported; the version already read is still returned.
    if (reader != nullptr && xdrbuf_close(&reader, nullptr) != 1)
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Couldn't close file '%s'", caller, name != nullptr ? name : "");
    freemem(bytes);
    return version;
}

// Returns -1 only for a null status. An unreadable file gives 0 with *status 0, because its
// version of -1 does not match. A key that was read stays in the database even when the versions
// differ.
int _ui_global_read_compiled_resource(const char* path, const char* name, int32_t* status)
{
    if (status == nullptr)
        return -1;
    *status = _ui_read_compiled_resource_file_version(path, name) == _ui_mgr_compiled_resource_version() ? 1 : 0;
    return 0;
}

int WriteCompiledResourceFile(const char* path, void** buffer, int32_t* size)
{
    static const char* const caller = "WriteCompiledResourceFile";
    if (path == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: NULL res name", caller);
        return -1;
    }
    if (buffer == nullptr || size == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s: NULL buffer", caller);
        return -1;
    }
    // The argument checks, this one and the name come before the context is created, so their
    // early returns have nothing to free.
    if (_ui_mgr_check_res_file(path) != 1) {
        uimsg_error(UIMSG_APPLICATION, "%s: Error in resource checking", caller);
        return -1;
    }
    char name[COMPILED_NAME_ROOM];
    if (!base_name(path, name)) {
        uimsg_error(UIMSG_APPLICATION, "%s: error getting qor file name", caller);
        return -1;
    }
    ui_parser_context* context = res_new_context();
    if (context == nullptr)
        return -1;
    int result = -1;
    // The file is tried as a dialog first; placeholders are tried only when that gives no key.
    const db_handle dialog = _ui_mgr_parse_resource_file(name, 0, context);
    if (dialog != DB_HANDLE_ERROR) {
        result = write_key(dialog, 0, context, buffer, size);
        // The dialog was parsed just to be serialised, so it is removed again, but only after
        // write_key has finished with its key. A failed removal turns the result into -1 even if
        // the buffer was written.
        if (_ui_msg_destroy_dialog_resource(name) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Error removing resource", caller);
            result = -1;
        }
        res_free_context(context);
        return result;
    }
    // Starts at 1 so that a placeholder that preloads goes straight to writing. Only when
    // preloading returns -1 are the containers built from the file itself.
    int built = 1;
    if (_ui_mgr_preload_pholder(name, nullptr, nullptr, 0, 0) == -1) {
        // The context has been through the failed dialog parse and is released before being used
        // again for the sections. It is still freed at the end.
        _ui_parser_release_context(context);
        built = build_pholder_sections(path, name, context);
        if (built == 0)
            uimsg_error(UIMSG_APPLICATION, "%s:Could not create device from res '%s'", caller, name);
    }
    // Both 0 and -1 skip the write and leave result at -1, so a partly built placeholder is not
    // serialised.
    if (built > 0) {
        // All sections were built under the one name, so a single key stands for the whole
        // placeholder.
        const db_handle pholder = db_subkey_by_name(_ui_mgr_pholder_db(), name);
        if (pholder == DB_HANDLE_ERROR)
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Could not obtain pholder handle for '%s'", caller, name);
        else
            result = write_key(pholder, 1, context, buffer, size);
    }
    res_free_context(context);
    return result;
}
