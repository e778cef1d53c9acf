// Insertion batches of a List's items and a Table's rows and columns
// against a reference model: the toolkit started without graphics makes a
// dialog with an empty List and an empty Table for each input. Each group
// of bytes chooses the kind, an index (from before the first line to past
// the last) and a batch of names from a small set; the insertion by index
// must succeed exactly when no new name is held already or given twice in
// the batch, and leave the names the model gives: the batch after the line
// at the index (a negative index before the first, one past the last after
// the last line).
#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_toolkit_start.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/loop/loop_api.h"
#include "ui/resources/res_mgr.h"

namespace {

struct batch_kind {
    const char* component;
    int32_t operation;   // the insertion by index
    int32_t names;       // the names attribute
};

constexpr batch_kind kBatchKinds[] = {
    {"l", 2300, 67},   // List InsertItemsByIndex, Names
    {"t", 2227, 348},  // Table InsertRowsByIndex, RowNames
    {"t", 2228, 349},  // Table InsertColumnsByIndex, ColumnNames
};
constexpr const char* kBatchNames[] = {"a", "b", "c", "d", "e", "f", "g", "h"};

std::vector<std::string> batch_names_of(db_handle component, int32_t attribute)
{
    const char* const* values = nullptr;
    const int32_t count = comp::texts_of(component, attribute, &values);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i)
        out.emplace_back(values[i] != nullptr ? values[i] : "");
    return out;
}

} // namespace

ZV_FUZZ_TARGET(insert_batches)
{
    ZV_FUZZ_CHECK_MSG(zv_fuzz_start_toolkit("FuzzBatch"), "the toolkit started");
    const char* text = "(Dialog fb (Components (List l) (Table t))"
                       " (Resources (.Layout (Grid (Rows 1 1) (Cols 1) l t))))\n";
    ZV_FUZZ_CHECK(ui_create_device_from_string("fb", "fb", text) == 0);
    std::vector<std::string> models[3];
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    for (int batches = 0; end - at >= 3 && batches < 32; ++batches) {
        const size_t which = *at++ % 3;
        const batch_kind& kind = kBatchKinds[which];
        std::vector<std::string>& model = models[which];
        const auto held = static_cast<int32_t>(model.size());
        const int32_t index = static_cast<int32_t>(*at++ % (held + 3)) - 1;
        const size_t count = 1 + *at++ % 4;
        std::vector<const char*> names;
        while (names.size() < count && at < end)
            names.push_back(kBatchNames[*at++ % (sizeof kBatchNames / sizeof kBatchNames[0])]);
        if (names.empty())
            break;
        std::set<std::string> seen(model.begin(), model.end());
        bool fresh = true;
        for (const char* name : names)
            fresh = seen.insert(name).second && fresh;
        const ui_attr_slot arguments[] = {index, static_cast<ui_attr_slot>(names.size()),
                                          reinterpret_cast<ui_attr_slot>(names.data()), 0};
        const int result = ui_do_voperation("fb", kind.component, kind.operation, arguments);
        if (fresh) {
            const int32_t reference = index < 0 ? -1 : std::min(index, held - 1);
            const auto place = static_cast<size_t>(reference + 1);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(place), names.begin(), names.end());
        }
        ZV_FUZZ_CHECK_MSG(result == (fresh ? 0 : -1),
                          std::string("a batch is taken exactly when its names are new and distinct, kind ") +
                              std::to_string(which));
        const db_handle component = _ui_mgr_find_component("fb", kind.component);
        ZV_FUZZ_CHECK(component != DB_HANDLE_ERROR);
        const std::vector<std::string> got = batch_names_of(component, kind.names);
        if (got != model) {
            std::string detail = "the names are the model's:";
            for (const std::string& name : got)
                detail += " " + name;
            detail += " /";
            for (const std::string& name : model)
                detail += " " + name;
            zv_fuzz_fail("names == model", __FILE__, __LINE__, detail);
        }
    }
    ZV_FUZZ_CHECK(ui_destroy_device("fb") == 0);
}
