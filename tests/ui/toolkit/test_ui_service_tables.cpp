// Every service table the layers fill, walked after the toolkit started as
// the program starts it: a slot left at its default is a function the
// program never reaches. The slots of kinds and subsystems not built yet
// are named below; filling one takes its name off the list.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/images/img_markup.h"
#include "ui/images/img_services.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/kernel/svc_containers.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/kernel/svc_entries.h"
#include "ui/kernel/svc_lists.h"
#include "ui/kernel/svc_trees.h"
#include "ui/kernel/svc_spy.h"
#include "ui/kernel/svc_viewers.h"
#include "ui/toolkit/ui_toolkit.h"
#include "ui/trees/graph.h"

namespace {

using SlotIsDefaultFn = int(size_t at);

// One table: its record's name in its header, the header, its size and the
// query that tells a slot at its default.
struct service_table {
    const char* record;
    const char* header;
    size_t size;
    SlotIsDefaultFn* is_default;
};

#define SERVICE_TABLE(record, header, query) {#record, header, sizeof(record), query}

const service_table kTables[] = {
    SERVICE_TABLE(ui_plat_queries, "database/queries/plat_queries.h", _ui_plat_query_slot_is_default),
    SERVICE_TABLE(ui_gfx_queries, "database/queries/gfx_queries.h", _ui_gfx_query_slot_is_default),
    SERVICE_TABLE(ui_img_queries, "database/queries/img_queries.h", _ui_img_query_slot_is_default),
    SERVICE_TABLE(ui_style_queries, "database/queries/style_queries.h", _ui_style_query_slot_is_default),
    SERVICE_TABLE(ui_res_queries, "database/queries/res_queries.h", _ui_res_query_slot_is_default),
    SERVICE_TABLE(ui_cmd_queries, "database/queries/cmd_queries.h", _uicmd_query_slot_is_default),
    SERVICE_TABLE(ui_loop_queries, "database/queries/loop_queries.h", _ui_loop_query_slot_is_default),
    SERVICE_TABLE(ui_krn_queries, "database/queries/krn_queries.h", _ui_krn_query_slot_is_default),
    SERVICE_TABLE(ui_img_services, "images/img_services.h", _ui_img_services_slot_is_default),
    SERVICE_TABLE(ui_img_markup_services, "images/img_markup.h", _ui_img_markup_services_slot_is_default),
    SERVICE_TABLE(ui_dialogs_services, "kernel/svc_dialogs.h", _ui_krn_dialogs_services_slot_is_default),
    SERVICE_TABLE(ui_containers_services, "kernel/svc_containers.h", _ui_krn_containers_services_slot_is_default),
    SERVICE_TABLE(ui_buttons_services, "kernel/svc_buttons.h", _ui_krn_buttons_services_slot_is_default),
    SERVICE_TABLE(ui_entries_services, "kernel/svc_entries.h", _ui_krn_entries_services_slot_is_default),
    SERVICE_TABLE(ui_lists_services, "kernel/svc_lists.h", _ui_krn_lists_services_slot_is_default),
    SERVICE_TABLE(ui_trees_services, "kernel/svc_trees.h", _ui_krn_trees_services_slot_is_default),
    SERVICE_TABLE(ui_viewers_services, "kernel/svc_viewers.h", _ui_krn_viewers_services_slot_is_default),
    SERVICE_TABLE(ui_spy_services, "kernel/svc_spy.h", _ui_krn_spy_services_slot_is_default),
    SERVICE_TABLE(ui_tree_graph_services, "trees/graph.h", _ui_graph_tree_services_slot_is_default),
};

// The slot names of a record in its header, in order (the size first): each
// declaration up to its semicolon, comments left out, names the pointer
// declared first in it.
std::vector<std::string> slot_names(const service_table& table)
{
    std::ifstream in(std::string(ZV_UI_SOURCE_DIR) + "/" + table.header);
    std::vector<std::string> names;
    std::string line;
    std::string declaration;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.rfind(std::string("struct ") + table.record + " {", 0) == 0;
            continue;
        }
        if (line.rfind("};", 0) == 0)
            break;
        declaration += " " + line.substr(0, line.find("//"));
        const size_t semicolon = declaration.find(';');
        if (semicolon == std::string::npos)
            continue;
        const std::string code = declaration.substr(0, semicolon);
        declaration.clear();
        const size_t pointer = code.find("(*");
        if (pointer != std::string::npos) {
            names.push_back(code.substr(pointer + 2, code.find(')', pointer) - pointer - 2));
            continue;
        }
        const size_t start = code.find_last_of(" *");
        names.push_back(code.substr(start + 1));
    }
    return names;
}

// A slot named by its table's record, its byte offset and its name.
struct listed_slot {
    const char* record;
    size_t at;
    const char* name;
};

#define SLOT(record, slot) {#record, offsetof(record, slot), #slot}

// The slots that wait for the subsystems and kinds not built yet; whoever
// fills one takes it off this list (which may be empty).
const std::vector<listed_slot> kWaiting = {
    // The Tree's own steps at a drop and over a drag: the graph keeps the
    // drop item and _TreeDropNode without them.
    SLOT(ui_tree_graph_services, drop),
    SLOT(ui_tree_graph_services, drag_over),
};

// Slots whose default is the working function itself: what they answer is
// kept below the table.
const listed_slot kOwnDefaults[] = {
    // The global attributes' defaults live in the database.
    SLOT(ui_krn_queries, get_attr_default),
};

bool listed(const listed_slot* begin, const listed_slot* end, const char* record, size_t at)
{
    for (const listed_slot* slot = begin; slot != end; ++slot) {
        if (std::string(slot->record) == record && slot->at == at)
            return true;
    }
    return false;
}

const service_table* table_of(const char* record)
{
    for (const service_table& table : kTables) {
        if (std::string(table.record) == record)
            return &table;
    }
    return nullptr;
}

// The toolkit starts as the program starts it (without graphics: the layers'
// starts fill the same slots either way); each slot is then filled, listed
// as waiting, or its own default; and each slot listed as waiting still
// holds its default, so a list that outlived the slot's filling fails too.
TEST(ServiceTables, EverySlotIsFilledByTheStartOrWaitsForAKindNotBuiltYet)
{
    plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
    set_run_mode(1111);
    static std::string program = "tables";
    static std::string no_graphics = "-nographics";
    static char* argv[] = {program.data(), no_graphics.data(), nullptr};
    int32_t argc = 2;
    testing::internal::CaptureStderr();
    const int started = ui_initialize(&argc, argv, "Tables", "Tables");
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(started, 0) << printed;
    for (const service_table& table : kTables) {
        const std::vector<std::string> names = slot_names(table);
        const size_t slots = (table.size - sizeof(size_t)) / sizeof(void*);
        ASSERT_EQ(names.size(), slots + 1) << table.record << ": the names read from " << table.header;
        for (size_t i = 0; i < slots; ++i) {
            const size_t at = sizeof(size_t) + i * sizeof(void*);
            if (table.is_default(at) != 1 || listed(kWaiting.data(), kWaiting.data() + kWaiting.size(), table.record, at) ||
                listed(std::begin(kOwnDefaults), std::end(kOwnDefaults), table.record, at))
                continue;
            ADD_FAILURE() << table.record << "." << names[i + 1] << " is left at its default by the start";
        }
    }
    for (const listed_slot& slot : kWaiting) {
        const service_table* table = table_of(slot.record);
        ASSERT_NE(table, nullptr) << slot.record;
        EXPECT_EQ(table->is_default(slot.at), 1)
            << slot.record << "." << slot.name << " is filled now: take it off the waiting list";
    }
}

} // namespace
