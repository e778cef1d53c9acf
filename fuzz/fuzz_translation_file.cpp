// Translation files from outside: each input is loaded as the translation
// file of a resource (read whole from its language folder), then its
// entries are looked up by key, by source text and as message references,
// and shown as string ids; whatever the bytes, every line stays within its
// bound, the table keeps its counts, and closing frees it all.
#include "fuzz/fuzz_target.h"

#include "ui/kernel/krn_seams.h"
#include "ui/resources/res_trans.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <sys/stat.h>

#include <string>

namespace {

constexpr int32_t LANGUAGE = 2; // french: its folder below the directory

void start_translations_once()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ui_krn_seams seams{};
    seams.size = sizeof seams;
    seams.get_language = [] { return LANGUAGE; };
    _ui_krn_set_seams(&seams);
    mkdir((zv_fuzz_folder() + "/french").c_str(), 0755);
}

} // namespace

ZV_FUZZ_TARGET(translation_file)
{
    if (size > (1u << 16))
        return;
    start_translations_once();
    zv_fuzz_write_file(zv_fuzz_folder() + "/french/fuzz.txt", data, size);
    const int status = _ui_trans_init("fuzz", zv_fuzz_folder().c_str());
    ZV_FUZZ_CHECK(status == 0 || status == -1);
    const translation_table* table = _ui_trans_table();
    ZV_FUZZ_CHECK(table != nullptr && xar_count(&table->files) == 1);
    const int32_t entries = xar_count(&table->entries);
    ZV_FUZZ_CHECK(table->files[0].count == entries);
    for (int32_t i = 0; i < entries && i < 8; ++i) {
        const translation_entry& entry = table->entries[i];
        ZV_FUZZ_CHECK(entry.source != nullptr && entry.translation != nullptr);
        freemem(_ui_trans_string(entry.resource_id, entry.source));
        // A source text read as a message-id value: nothing from outside was
        // issued by the text layer, so it stays as written.
        ZV_FUZZ_CHECK(_ui_trans_attr_string(entry.resource_id, entry.source, 455) == nullptr);
        char shown[UI_TRANS_DISPLAY_MAX + 1];
        _ui_trans_create_display_text(shown, entry.resource_id, entry.source);
        ZV_FUZZ_CHECK(std::char_traits<char>::length(shown) <= UI_TRANS_DISPLAY_MAX);
    }
    ZV_FUZZ_CHECK(_ui_trans_close() == 0);
}
