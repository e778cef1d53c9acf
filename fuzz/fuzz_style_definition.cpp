// Style definition texts from outside: each input is read as a style
// definition in memory and built into style data with a part map, window
// colours, fonts and class defaults; whatever the bytes, the reader stays
// inside them, every part maps to a record of the data, the name stays
// terminated, and everything made is released.
#include "fuzz/fuzz_target.h"

#include <cstring>
#include <memory>

#include "platform/plat_env.h"
#include "tests/support/ui_kernel_fills.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/kernel/krn_class.h"
#include "ui/style/internal/style_data.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// The database and the kernel with its classes over the working fills of
// the tests, once per process.
void style_definition_start_once()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    plat_env_set("UI_MSG_AUDIENCE", "COMMAND");
    ui_fill_install_all();
    ZV_FUZZ_CHECK(db_init(29) == 1);
    const db_handle root = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
    ZV_FUZZ_CHECK(root != DB_HANDLE_ERROR && _ui_krn_initialize(root) == 0);
}

} // namespace

ZV_FUZZ_TARGET(style_definition)
{
    if (size == 0 || size > (1u << 16))
        return;
    style_definition_start_once();
    // An exact copy: a read past the input is a sanitizer finding.
    std::unique_ptr<char[]> text(new char[size]);
    std::memcpy(text.get(), data, size);
    char name[1024];
    std::memset(name, 'x', sizeof name);
    name[0] = '\0';
    ui_color_scheme* scheme = nullptr;
    ui_style_font_entry* fonts = nullptr;
    ui_style_class_default* defaults = nullptr;
    int32_t* map = nullptr;
    void* data_out = _ui_style_build_data("fuzz", nullptr, text.get(), static_cast<int32_t>(size), -1, name,
                                          &scheme, &fonts, &defaults, &map, -1);
    ZV_FUZZ_CHECK(std::memchr(name, '\0', sizeof name) != nullptr);
    if (data_out != nullptr) {
        const int32_t count = xar_count(&data_out);
        ZV_FUZZ_CHECK(count >= 1 && count <= UI_STYLE_PART_COUNT);
        for (int32_t part = 0; part < UI_STYLE_PART_COUNT; ++part) {
            const int32_t index = map != nullptr ? map[part] : part;
            ZV_FUZZ_CHECK(index >= 0 && index < count);
        }
    } else {
        ZV_FUZZ_CHECK(map == nullptr);
    }
    freemem_and_null(&map);
    style_data_free(&data_out);
    style_free_fonts(&fonts);
    xar_free(&defaults);
}
