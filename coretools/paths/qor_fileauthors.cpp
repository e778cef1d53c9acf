// The file-author table, the product file headers and the process-wide
// input mode, container-file setting and machine description.
#include "coretools/paths/qor_filenames.h"

#include <cstdio>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_sysinfo.h"
#include "coretools/services/qor_registry.h"

#include <cstring>

namespace {

// Indexed by author id; the end mark closes the table.
constexpr const char* k_authors[] = {
    "",        "QORE",    "QUELLMARK", "QORE",     "ACAD",  "CATIAV5",
    "INVENTOR", "SOLIDWORKS", "UG",    "TARNIS5",  "KOLBDRAFT", "KOLBMOD",
    "MSTATION", "SEDGE",  "CATIA",     "CATIAV6",  "|||",
};
// The table has 17 entries: ids 0 to 15 and the end mark at index 16. A new author needs both a
// row and a higher QOR_FILE_AUTHORS.
static_assert(sizeof k_authors / sizeof k_authors[0] == QOR_FILE_AUTHORS + 1);

constexpr const char* k_product_headers[] = {
    "#Qor/", "#Orvo", "#KVX Orvo", "#OSTREL", "#KVX OSTREL", "#Qornex", "#Kolvar", "#Tessmo",
};

int32_t s_input_mode = 0;
int32_t s_container_mode = 0;

} // namespace

const char* author_to_string(int32_t id)
{
    // The upper bound keeps the end mark from being handed out as a name; id 0 gives the empty
    // string.
    if (id < 0 || id >= QOR_FILE_AUTHORS) {
        dbg_err_crash("author_to_string", "Unknown type %d", id);
        return nullptr;
    }
    return k_authors[id];
}

// Returns 0 for null, empty and unknown text alike. The comparison is case-sensitive.
int32_t string_to_author(const char* text)
{
    if (text == nullptr || text[0] == 0)
        return 0;
    if (std::strcmp(text, "Qornex") == 0) {
        dbg_info_msg("string_to_author", "variant Qornex author");
        text = "QORE";
    }
    // The first match wins: "QORE" stands at 1 and 3, so it gives 1, and id 3 does not survive a
    // round trip through its name. Unknown text runs on to the end mark and is reported there.
    for (int32_t id = 0; id <= QOR_FILE_AUTHORS; ++id) {
        if (std::strcmp(k_authors[id], "|||") == 0) {
            dbg_err_crash("string_to_author", "table needs updating");
            return 0;
        }
        if (std::strcmp(k_authors[id], text) == 0)
            return id;
    }
    dbg_info_msg("string_to_author", "%s not found", text);
    return 0;
}

int32_t is_product_file_header(const char* text)
{
    if (text == nullptr)
        return 0;
    for (const char* prefix : k_product_headers) {
        if (cstr_starts_with(text, prefix))
            return 1;
    }
    return 0;
}

int32_t get_input_mode()
{
    return s_input_mode;
}

int32_t qor_input_mode_notify_key()
{
    // The static registers the application once, on the first call, and later calls reuse the key.
    static int32_t s_key = qor_notification_add_application("inputmode");
    return s_key;
}

void set_input_mode(int32_t mode)
{
    int32_t s_key = qor_input_mode_notify_key();
    int32_t old = s_input_mode;
    // Stored before the listeners run, so one that calls get_input_mode sees the new mode.
    s_input_mode = mode;
    // Listeners hear of real changes only, and none are called when the key is negative.
    if (old == mode || s_key < 0)
        return;
    Qor_notify_pos position;
    qor_notifications_init_loop(s_key, 0, &position);
    qor_notify_fn* function = nullptr;
    void* data = nullptr;
    while (qor_notifications_get_next(s_key, 0, &position, &function, nullptr, &data))
        function(mode, data);
}

int32_t qor_container_mode_get()
{
    return s_container_mode;
}

// Returns the old value so that a caller can put it back later.
int32_t qor_container_mode_exchange(int32_t value)
{
    int32_t previous = s_container_mode;
    s_container_mode = value;
    return previous;
}

int32_t qor_container_flag_get()
{
    return 0;
}

int32_t get_machine_description(char16_t* result)
{
    if (result == nullptr)
        return 92;
    const CtSystemDescription* system = get_cpu_description();
    char text[QOR_PATH_SIZE];
    // Four fields of at most 15 characters and three underscores make at most 63 characters.
    int count = std::snprintf(text, sizeof text, "%.15s_%.15s_%.15s_%.15s", system->processor, system->os_name,
                              system->os_version, system->release);
    if (count < 0)
        count = 0;
    // The copy includes the terminator, so result needs up to 64 elements. The cast keeps bytes
    // above 127 from turning into negative values.
    for (int i = 0; i <= count; ++i)
        result[i] = static_cast<unsigned char>(text[i]);
    // Counts the terminator: "a_b_c_d" returns 8.
    return count + 1;
}
