// Resource texts from outside: each input is read as a resource text (with
// its include lines, against one included file in the search path) into a
// fresh parse context over the built-in component classes; whatever the
// bytes, the reader stays inside them, keeps its tables consistent and the
// context releases everything it made.
#include "fuzz/fuzz_resource_start.h"
#include "fuzz/fuzz_target.h"

#include "platform/plat_env.h"
#include "tests/ui/resources/parser_classes.h"
#include "ui/resources/res_parser.h"

#include <cstring>
#include <memory>

namespace {

const char* const TEXT_COMMON = "(Layout common (Components (Label c)) (Resources (c.Label \"shared\")\n"
                           "  (.Layout (Grid (Rows 1) (Cols 1) c))))\n";

// The database, the kernel with its classes (with the defaults the tests
// give Label, Dialog and Layout), and a search path whose system folder
// holds common.res; once per process.
void start_text_once()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    plat_env_set("UI_SEARCH_CURRENT_DIR", "F");
    plat_env_set("UI_MSG_AUDIENCE", "COMMAND");
    parser_classes::install();
    zv_fuzz_start_resources(TEXT_COMMON);
}

} // namespace

ZV_FUZZ_TARGET(resource_text)
{
    if (size > (1u << 16))
        return;
    start_text_once();
    // An exact copy: a read past the input is a sanitizer finding.
    std::unique_ptr<char[]> text(new char[size > 0 ? size : 1]);
    std::memcpy(text.get(), data, size);
    auto context = std::make_unique<ui_parser_context>();
    _ui_parser_init_context(context.get());
    const int status = _ui_parse_resource("fuzz", text.get(), static_cast<int32_t>(size), context.get());
    ZV_FUZZ_CHECK(status == 0 || status == -1);
    ZV_FUZZ_CHECK(context->count >= 0 && context->count <= UI_MAX_LAYOUTS);
    ZV_FUZZ_CHECK(context->components_top >= -1 && context->components_top < UI_COMPONENTS_STACK_SIZE);
    ZV_FUZZ_CHECK(context->grids_top >= -1 && context->grids_top < UI_GRID_STACK_SIZE);
    for (int32_t i = 0; i < context->count; ++i)
        ZV_FUZZ_CHECK(context->layouts[i].node != nullptr);
    _ui_parser_release_context(context.get());
}
