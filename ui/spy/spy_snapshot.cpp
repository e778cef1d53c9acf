// The tool's snapshot of a component as an image file and its memory
// report of the component database.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "coretools/services/qor_registry.h"
#include "platform/plat_crtfile.h"
#include "ui/components/typed_values/internal/typed_value_internal.h"
#include "ui/database/db_copy.h"
#include "ui/database/db_handle.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_file_select.h"
#include "ui/dialogs/dlg_message.h"
#include "ui/dialogs/dlg_text_viewer.h"
#include "ui/loop/loop_api.h"
#include "ui/spy/spy.h"
#include "ui/spy/spy_snapshot.h"
#include "ui/spy/spy_state_file.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Saves the current component as an image file and writes the memory report of the component
// database. For a snapshot, _ui_spy_snapshot_cb fetches the pixels, asks for a path and leaves
// encoding and writing to _ui_spy_snapshot_save. For the report, _ui_spy_dump_mem_cb gathers the
// text in a string, writes it to a new file and shows it in a bound viewer or the text dialog.
// Buffers from the toolkit are released with freemem: the encoded data by the saving function, the
// pixels and the path by the callback.
constexpr int32_t SNAPSHOT_OP_GET_COMPONENT_IMAGE = 2294;
constexpr int32_t SNAPSHOT_OP_WRITE_IMAGE = 6071;
constexpr const char* SNAPSHOT_COMPONENT_DB = "/UI/UI_COMPONENT_DB";
constexpr const char* SNAPSHOT_VIEWER_NAME = "qor_typefile";

struct snapshot_format {
    const char* extension;
    int32_t id;
};

// Several extensions may share an id. One that is not listed, such as "BIF", falls through to 0.
constexpr snapshot_format kSnapshotFormats[] = {
    {"PCX", 1}, {"BMP", 3}, {"RLE", 3}, {"JPG", 6}, {"JPEG", 6}, {"PNG", 7},
};

// The file viewer an application binds by name, looked up once: null when
// none is bound.
using snapshot_viewer_fn = intptr_t (*)(const char16_t* path, int32_t flags);

snapshot_viewer_fn bound_viewer()
{
    // A static local is initialised on the first call, so a viewer bound after that is not
    // noticed.
    static const qor_func viewer = qor_is_bound(SNAPSHOT_VIEWER_NAME) != 0 ? qor_call(SNAPSHOT_VIEWER_NAME) : nullptr;
    return reinterpret_cast<snapshot_viewer_fn>(viewer);
}

// Receives the report piece by piece; report must point to a std::string, and no line break is
// added.
void snapshot_append_line(void* report, const char* line)
{
    static_cast<std::string*>(report)->append(line);
}

int snapshot_message(const std::u16string& text)
{
    return ui_message_dialog(UI_MESSAGE_ERROR, u"Save Snapshot", text.c_str(), 0, UI_MESSAGE_OK, UI_MESSAGE_OK);
}

} // namespace

int32_t _ui_spy_snapshot_format(const char* path)
{
    if (path == nullptr)
        return 0;
    const char* slash = std::strrchr(path, '/');
    // The search starts at the last slash so that a dot in a directory name does not count:
    // "a.png/shot" has no extension and gives 0.
    const char* dot = std::strrchr(slash != nullptr ? slash : path, '.');
    if (dot == nullptr)
        return 0;
    for (const snapshot_format& format : kSnapshotFormats) {
        if (strcasecmp(dot + 1, format.extension) == 0)
            return format.id;
    }
    return 0;
}

int _ui_spy_snapshot_save(const ui_image_info& info, const char* path, std::u16string* failure)
{
    // Works on a copy because the format goes into the flags and info must stay unchanged; the
    // pixels are shared with the caller, who still frees them.
    ui_image_info record = info;
    // The old format has to be cleared first: or-ing 3 into a field that holds 6 would give 7, a
    // different format.
    record.flags = (record.flags & ~(0xff << UI_IMGINFO_FORMAT_SHIFT)) |
                   (_ui_spy_snapshot_format(path) << UI_IMGINFO_FORMAT_SHIFT);
    uint8_t* data = nullptr;
    size_t size = 0;
    // Encoding comes before the file is opened, so a format that cannot be written leaves an
    // existing file untouched.
    if (ui_global_do_operation(SNAPSHOT_OP_WRITE_IMAGE, path, &record, &data, &size) != 0 || data == nullptr) {
        freemem(data);
        *failure = u"Unable to save the snapshot in the desired image format";
        return -1;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        freemem(data);
        *failure = u"Cannot open the selected file for writing";
        return -1;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    // Closed in a statement of its own, so it happens even after a short write. Buffered bytes may
    // fail to reach the disk as late as here, so its result counts too.
    const bool closed = std::fclose(file) == 0;
    freemem(data);
    if (!written || !closed) {
        *failure = u"Cannot open the selected file for writing";
        return -1;
    }
    return 0;
}

int _ui_spy_snapshot_cb(ui_spy_state* state)
{
    if (state == nullptr || db_is_key_handle(state->current) == 0)
        return -1;
    std::string device;
    std::string component;
    if (_ui_spy_component_names(state->current, &device, &component) != 0)
        return -1;
    (void)ui_set_cursor("UI busy cursor image");
    ui_image_info info{};
    // The picture is taken before the file dialog opens, so the dialog cannot affect what is
    // captured.
    const int got = ui_do_operation(device.c_str(), component.c_str(), SNAPSHOT_OP_GET_COMPONENT_IMAGE, &info);
    (void)ui_set_cursor(nullptr);
    if (got != 0) {
        freemem(info.pixels);
        return -1;
    }
    // Patterns and descriptions match by position, and the dialog is told their number, 5,
    // separately; change all three together.
    const char* const patterns[] = {"*.PNG", "*.BIF", "*.JPG,*.JPEG", "*.PCX", "*.BMP,*.RLE"};
    const char16_t* const descriptions[] = {
        u"Portable Network Graphics (*.png)", u"UI Image Format (*.bif)",
        u"JPEG File Interchange Format (*.jpg;*.jpeg)", u"PC Paintbrush (*.pcx)", u"Windows Bitmap (*.bmp;*.rle)"};
    char* path = ui_file_select_dialog(u"Save Snapshot", 5, patterns, descriptions, "*.PNG", nullptr, nullptr,
                                       UI_FSEL_ASK_REPLACE);
    // Stays -1 when the dialog returns no path, which ends without a message.
    int result = -1;
    if (path != nullptr) {
        std::u16string failure;
        result = _ui_spy_snapshot_save(info, path, &failure);
        if (result != 0)
            (void)snapshot_message(failure);
    }
    freemem(path);
    freemem(info.pixels);
    return result;
}

int _ui_spy_dump_mem_cb()
{
    // The whole report is held in memory because three places may need it: the file, the standard
    // output and the text dialog.
    std::string report;
    db_dbug_write_memory_usage(snapshot_append_line, &report, SNAPSHOT_COMPONENT_DB);
    // The report is made as a new file: whatever else its fixed name may
    // reach (a link to a file elsewhere, a pipe) is left alone.
    const int descriptor = btk_open_new_file(SPY_MEMORY_REPORT_FILE, PLAT_O_WRONLY);
    FILE* file = descriptor >= 0 ? btk_fdopen(descriptor, "w") : nullptr;
    // Covers two failures: no new file could be made, or the descriptor got no stream. In the
    // second case the descriptor is still open and must be closed here.
    if (file == nullptr) {
        if (descriptor >= 0)
            (void)btk_close(descriptor);
        else if (errno == EEXIST)
            uimsg_error(UIMSG_USER, "'%s' is not a file of your own: the memory report goes to the standard output",
                        SPY_MEMORY_REPORT_FILE);
        std::fputs(report.c_str(), stdout);
        std::fflush(stdout);
        return 1;
    }
    // The flush must come before the viewer is called, since bytes still in the stream's buffer
    // would be missing from the file it reads.
    const bool written = std::fputs(report.c_str(), file) >= 0 && std::fflush(file) == 0;
    int result = written ? 0 : -1;
    if (written) {
        if (const snapshot_viewer_fn viewer = bound_viewer(); viewer != nullptr) {
            // The viewer reaches the file through the descriptor that wrote
            // it, never through the name again.
            char name[64];
            const std::u16string path = plat_descriptor_name(descriptor, name, sizeof name) == 0
                                            ? typed_value::widened(name)
                                            : std::u16string();
            if (path.empty())
                result = -1;
            else
                (void)viewer(path.c_str(), 0);
        } else {
            const std::u16string title = typed_value::widened(SPY_MEMORY_REPORT_FILE);
            // The dialog gets the text from memory, so this way of showing it does not read the
            // file back.
            result = _ui_show_text(title.c_str(), report.c_str(), 40, 80, 1) == 0 ? 0 : -1;
        }
    }
    // Closing waits until the viewer returns, because the name it was given refers to the open
    // descriptor. A failed close turns even a shown report into -1.
    if (std::fclose(file) != 0)
        result = -1;
    return result;
}
