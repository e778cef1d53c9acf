// This module implements the registry of performance timers: the built-in
// timer table, the granularity, the user's selection in "user_timers.cfg"
// and the registry's two reporting operations.
#include "zarevud/baselib/srclog/btkperftimer.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "zarevud/rtlcore/btk_fatal.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Keeps the set of known timers and settles which of them are switched on. Building a
// PerfTimerStat fixes the granularity first, then turns each row of the constant table into a heap
// event and registers it, and last applies the user's file, which can mark only events already
// registered. Two maps find an event by id or by name, while the order array is the one owner that
// deletes it. The duration and percent functions stand apart and work from their arguments alone.
struct BuiltinTimer {
    PerfTimerEventId id;
    const char* name;
    const char* description;
    // Compared with the granularity at registration. Ids 3, 25, 42 and 43 are the rows at level 2,
    // so a granularity of 1 disables those four, while 2 and 3 leave the whole table enabled.
    int32_t level;
    // Copied into the event unchanged; registration does not look at it.
    int32_t kind;
};

// Whom to ask about a timer.
constexpr const char* BUILTIN_OWNER = "perfmaint perfbuild";

// Registered in this order (ids 125 to 129 are not used).
constexpr BuiltinTimer BUILTIN_TIMERS[] = {
    { 0, "Thread", "Thread", 1, 1 },
    { 1, "cleanup_retrieved_dls", "cleanup_retrieved_dls", 1, 1 },
    { 2, "is_obj_in_memory", "Object in memory", 1, 1 },
    { 3, "get_name_list_id", "Get Name List Id", 2, 2 },
    { 4, "do_regen_feat_ref_list_local", "Regen Feat List", 1, 1 },
    { 5, "create_body_appl_data", "Bodies Calculation", 1, 1 },
    { 6, "retrieve_named_assembly", "Assembly Retrieval", 1, 0 },
    { 7, "retrieve_named_part", "Part Retrieval", 1, 0 },
    { 8, "post_retr_assem", "Assembly Post Retrieval", 1, 0 },
    { 9, "ugc_retrieve_solid", "UGC Retrieve Solid", 1, 0 },
    { 10, "update_old_solid", "Old Solid Update", 1, 0 },
    { 11, "call_mem_assembly", "Call Assembly From Memory", 1, 0 },
    { 12, "call_mem_mfg", "Call Manufacturing Assembly from Memory", 1, 0 },
    { 13, "call_mem_drawing", "Call Drawing From Memory", 1, 0 },
    { 14, "post_call_mem_part", "Post Call Part From Memory", 1, 0 },
    { 15, "dbmsop_retrieve_named_object_low", "Retrieve Named Object", 1, 0 },
    { 16, "retrieve_pick_instance", "Retrieve Picked Instance", 1, 0 },
    { 17, "load_object", "Load Object", 1, 0 },
    { 18, "retrieve_object", "Retrieve Object", 1, 0 },
    { 19, "retrieve_instance_object_dbmsop", "DB Retrieve Instance Object", 1, 0 },
    { 20, "qdev_recursive_retrieve_notify", "QDEV Retrieve Notify", 1, 0 },
    { 21, "postread_part", "Postread Part", 1, 0 },
    { 22, "retr_ref_objs", "Retrieve Referenced Objects", 1, 0 },
    { 23, "retrieve_one_ref_object", "Retrieve One Referenced Object", 1, 0 },
    { 24, "restore_ft_ref_prts", "Restore Feat Referenced Parts", 1, 0 },
    { 25, "parse_id_tab_w_func_n_static", "Parse Idtab", 2, 1 },
    { 26, "QorGRVActivate", "Activate Reference Viewer", 1, 1 },
    { 27, "erase_nd_make_obj_list_w_input", "Erase NotDisplayed List with Input", 1, 1 },
    { 28, "erase_nd_erase_obj_list", "Erase NotDisplayed List", 1, 1 },
    { 30, "GRVGraphMgr::EraseDB", "Reference Viewer: Erase DB", 1, 1 },
    { 29, "GRVGraphMgr::GraphMgrShow", "Reference Viewer: Show Graph", 1, 1 },
    { 31, "QorGRVModelNode::ModelContextLoad", "Reference Viewer: Load Model Context", 1, 1 },
    { 32, "regen_assem_upon_retrieval", "Assembly Regeneration upon Retrieval", 1, 1 },
    { 33, "execute_solid", "Executing Solid", 1, 1 },
    { 34, "attach_asyvis_asyfts_low", "Attaching Assembly Features", 1, 1 },
    { 35, "update_feat_list", "Updating Feature List", 1, 1 },
    { 36, "retrieve_solid_inst", "Retrieve Instance Solid", 1, 1 },
    { 37, "make_instance_low", "Making Instance", 1, 1 },
    { 38, "draw_solid_low_w_func", "Drawing Solid", 1, 1 },
    { 39, "shade_create", "Creating Shade", 1, 1 },
    { 40, "shd_create_new", "Creating Shade for Selected Surfaces", 1, 1 },
    { 41, "create_object_tree", "Creating Graphical Object Tree For Display", 1, 1 },
    { 42, "qor_dl_create_display_list_", "Creating Display List", 2, 1 },
    { 43, "ugc_readstruct", "Reading UGC Structure", 2, 2 },
    { 44, "check_feat_geometry", "Checking Feature Geometry", 1, 1 },
    { 45, "get_child_node_at_index", "Getting Mdl Tree Child Node At Index", 1, 1 },
    { 47, "MdlNodeGetChildren", "Getting Mdl Tree Children of Node", 1, 1 },
    { 46, "get_solid_feat_ids_w_cfg", "Getting Solid Feature Ids With Rep", 1, 1 },
    { 48, "da_view_get_id_tab", "Generating Idtab to Make DispList Unique", 1, 1 },
    { 49, "part_x_feature", "Intersecting geometry of feature with part", 1, 1 },
    { 50, "gcpy_shrinkwrap_collect", "Shrinkwrap auto collection", 1, 1 },
    { 51, "mkswfeat", "Shrinkwrap regeneration", 1, 1 },
    { 52, "sw_check_user_collection", "Shrinkwrap check user collection", 1, 1 },
    { 53, "sw_perform_sw_preview", "Shrinkwrap check user collection", 1, 1 },
    { 54, "mkderived", "Inheritance regeneration", 1, 1 },
    { 55, "cr_derived", "Inheritance regeneration : create/regen model", 1, 1 },
    { 56, "drvd_backup_submodels_state", "Inheritance : create copy model backup", 1, 1 },
    { 57, "drvd_copy_solid", "Inheritance : create copy model", 1, 1 },
    { 58, "drvd_update_varitems_gen", "Inheritance : update var items", 1, 1 },
    { 59, "drvd_regen_one_copy_model", "Inheritance : regenerate one copy model", 1, 1 },
    { 60, "drvd_update_all_ft_diffs", "Inheritance : update all feat diffs", 1, 1 },
    { 61, "drvd_apply_diffs", "Inheritance : apply diffs", 1, 1 },
    { 62, "drvd_restore_submodels_state", "Inheritance : restore copy from backup", 1, 1 },
    { 63, "copy_derived_geom", "Inheritance : copy derived geometry", 1, 1 },
    { 64, "flex_instantiate_all_components", "flex_instantiate_all_components", 1, 1 },
    { 65, "flex_apply_diffs", "flex_apply_diffs", 1, 1 },
    { 66, "flex_regen_copy_mdl", "flex_regen_copy_mdl", 1, 1 },
    { 67, "is_obj_w_rep_type_in_memory", "Object in specified rep. in memory", 1, 1 },
    { 68, "dma_multi_repos_create_move_assem", "creating fake assembly", 1, 1 },
    { 69, "dma_multi_repos_hide_sel_comps", "create temporary rep.", 1, 1 },
    { 70, "dma_multi_repos_action", "redefine fake assembly", 1, 1 },
    { 71, "DmaCompMoveFindSelInSelData", "dma comp move", 1, 1 },
    { 72, "DmaCompMoveInit", "dma comp move", 1, 1 },
    { 73, "DmaCompMoveSetOneCompPos", "dma comp move", 1, 1 },
    { 74, "DmaCompMoveAddOneComp", "dma comp move", 1, 1 },
    { 75, "DmaCompMoveAddComps", "dma comp move", 1, 1 },
    { 76, "DmaCompMoveRmvOneComp", "dma comp move", 1, 1 },
    { 77, "DmaCompMoveRmvComps", "dma comp move", 1, 1 },
    { 78, "DmaCompMoveProcessSelection", "dma comp move", 1, 1 },
    { 79, "DmaCompMoveCreate", "dma comp move", 1, 1 },
    { 80, "DmaCompMoveDestroy", "dma comp move", 1, 1 },
    { 81, "DmaCompMoveCommit", "dma comp move", 1, 1 },
    { 82, "DmaCompMoveSetComps", "dma comp move", 1, 1 },
    { 83, "DmaCompMoveAddDMASets", "dma comp move", 1, 1 },
    { 84, "DmaCompMoveUpdateChildren", "dma comp move", 1, 1 },
    { 85, "DmaCompMoveSetPos", "dma comp move", 1, 1 },
    { 86, "DmaCompMoveModReverseBack", "dma comp move", 1, 1 },
    { 87, "DmaCompMoveAddReverseBack", "dma comp move", 1, 1 },
    { 88, "DmaCompMoveCollectOneDMASetBackup", "dma comp move", 1, 1 },
    { 89, "DmaCompMoveReplaceItem", "dma comp move", 1, 1 },
    { 90, "DmaCompMoveCollectCompReposBackup", "dma comp move", 1, 1 },
    { 91, "CTransactionsDispatcher::openTransaction", "sts open txn", 1, 1 },
    { 92, "CTransactionsDispatcher::commitTransaction", "sts commit txn", 1, 1 },
    { 93, "CTransactionsDispatcher::rollbackTransaction", "sts rollback txn", 1, 1 },
    { 94, "zst_subscribe_to_pis", "sts subscribe", 1, 1 },
    { 95, "zst_unsubscribe_from_pis", "sts unsubscribe", 1, 1 },
    { 96, "zstt_get_pis", "sts get pi", 1, 1 },
    { 97, "zstt_find_pis", "sts find pi", 1, 1 },
    { 98, "zspi_list_chapters", "sts list chapters", 1, 1 },
    { 99, "zspi_get_named_chapters_in_group", "sts get chapter group", 1, 1 },
    { 100, "zspi_write_chapters_low", "sts write chapters", 1, 1 },
    { 101, "zschapter_get_name", "sts get chapter name", 1, 1 },
    { 102, "zschapterwriter_properties_set", "sts set chapter properties", 1, 1 },
    { 103, "zschapterwriter_properties_get", "sts get chapter properties", 1, 1 },
    { 104, "zschapter_get_content", "sts get chapter content", 1, 1 },
    { 105, "zschapterwriter_get_content_target", "sts chapter content target", 1, 1 },
    { 106, "CStorageServiceAccessor::getDkaInfo", "sts dka info get", 1, 1 },
    { 108, "CStorageServiceAccessor::queryDkaInfo", "sts dka info query", 1, 1 },
    { 110, "CStorageServiceAccessor::getRoots", "sts get roots", 1, 1 },
    { 107, "CStorageServiceAccessor::getDkaInfo0", "sts dka info cache lookup", 1, 1 },
    { 109, "CStorageServiceAccessor::queryDkaInfo0", "sts dka negative cache lookup", 1, 1 },
    { 111, "disp_draw", "Display drawing", 1, 1 },
    { 112, "display_part_entities_low", "Display part entities", 1, 1 },
    { 113, "create_object_tree-HLR", "Graphics: HLR creation", 1, 1 },
    { 114, "solid_update_colors", "Graphics: Update object colors", 1, 1 },
    { 115, "single_gfx_repaint", "Graphics: Repaint", 1, 1 },
    { 116, "qor_dl_generate_component_callback", "Graphics: View component callbacks", 1, 1 },
    { 117, "qor_dl_validate_view_components", "Graphics: Validate view components", 1, 1 },
    { 118, "redraw_dwgview_in_3d", "Graphics: display shaded drawing view", 1, 1 },
    { 119, "MzrWindowRender", "Graphics: MzrWindowRender", 1, 1 },
    { 120, "create_part_wireframe_data", "Graphics: Record part wireframe", 1, 1 },
    { 121, "record_3d_dtl_wireframe", "Graphics: record 3D annotations", 1, 1 },
    { 122, "draw_part_silhs", "Graphics: Record silhouettes", 1, 1 },
    { 123, "draw_wireframe_part", "Graphics: Draw part wireframe", 1, 1 },
    { 124, "shd_part_create", "Graphics: Tessellate part surfaces", 1, 1 },
    { 130, "save_ui_main", "File Save: Save Part", 1, 0 },
    { 131, "dbmsop_save_objects", "DBMSOP: Save Objects", 1, 0 },
};
// Ids run from 0 to 131, which is 132 numbers, less the five unused ones: 127 rows. Adding or
// dropping a row means changing this number too. It counts rows and nothing else; a repeated id or
// name is met when the registry is built.
static_assert(sizeof(BUILTIN_TIMERS) / sizeof(BUILTIN_TIMERS[0]) == 127);

}  // namespace

// The array holds bare pointers, so the reports are deleted one by one before the array forgets
// them. The list's destructor comes through here too.
void PerfTimerReportList::Clear()
{
    for (int32_t i = 0; i < reports.Count(); ++i)
        delete reports[i];
    reports.Clear();
    // The same width a new list starts with, so a cleared list can be filled again like a new one.
    width = 4;
}

int32_t perf_timer_granularity()
{
    // Read from the environment at each call. A registry asks once, while it is being built, and
    // keeps the answer, so a later change of the variable does not reach it.
    const char* value = btk_getenv("PERF_GRANULARITY");
    if (value == nullptr)
        return 3;
    // The comparison is exact: "fine" in small letters falls through to 3.
    if (std::strcmp(value, "FINE") == 0)
        return 1;
    if (std::strcmp(value, "ROUGH") == 0)
        return 2;
    return 3;
}

// The granularity is set in the initializer list because registration, in the body, already
// compares levels with it.
PerfTimerStat::PerfTimerStat() : m_granularity(perf_timer_granularity())
{
    for (const BuiltinTimer& row : BUILTIN_TIMERS) {
        // Fields not named here take the defaults of the struct, so an event starts enabled and
        // not selected. It lives on the heap because the maps and the order array keep its
        // address.
        auto* event = new PerfTimerEvent{ .id = row.id,
                                          .name = row.name,
                                          .level = row.level,
                                          .description = row.description,
                                          .owner = BUILTIN_OWNER,
                                          .kind = row.kind };
        RegisterNewPerfPerfTimerEvent(this, event);
    }
    // Must follow the loop: the words of the file are looked up among the registered events, and a
    // timer not yet registered would be passed over silently.
    perf_timer_load_user_timers(this);
}

PerfTimerStat::~PerfTimerStat()
{
    m_reports.Clear();
    // The order array holds each registered event once, so this frees each one once. The two maps
    // hold the same pointers and must not delete them as well.
    for (int32_t i = 0; i < m_order.Count(); ++i)
        delete m_order[i];
}

// Both maps are searched before either is written, so a refused event leaves no entry in just one
// of them. The order array gives EventAt its index, which is the place of registration and not the
// id: the table lists id 30 before id 29, so EventAt(29) yields the event with id 30.
void RegisterNewPerfPerfTimerEvent(PerfTimerStat* stat, PerfTimerEvent* event)
{
    if (event == nullptr) {
        btk_crash("RegisterNewPerfPerfTimerEvent:  Wrong input");
        return;
    }
    // This can switch an event off but not on: one handed over with enabled at 0 stays that way. A
    // disabled event is still registered, so lookups by id and by name find it.
    if (event->level > stat->m_granularity)
        event->enabled = 0;
    // This pointer into the event's own text becomes the key of the name map. The name must
    // therefore stay unchanged, and the event alive, for as long as the map is searched.
    const char* name = event->name.Text();
    if (stat->m_by_id.Find(event->id) != nullptr || stat->m_by_name.Find(name) != nullptr) {
        btk_crash("PerfTimer with such Id or description already exists");
        return;
    }
    stat->m_by_id.Set(event->id, event);
    stat->m_by_name.Set(name, event);
    stat->m_order.Add(event);
}

PerfTimerEvent* PerfTimerStat::GetTimerEvent(PerfTimerEventId id)
{
    // Find answers with the address of the slot that holds the event pointer, hence the double
    // pointer and the extra dereference below.
    PerfTimerEvent** event = m_by_id.Find(id);
    if (event == nullptr) {
        btk_crash("PerfTimerStat::GetTimerEvent - Wrong PerfTimerEventId");
        return nullptr;
    }
    return *event;
}

// Unlike with GetTimerEvent, not finding an event is an ordinary answer here, because the words
// looked up may come from a file the user wrote.
PerfTimerEvent* PerfTimerStat::FindByName(const char* name) const
{
    PerfTimerEvent** event = m_by_name.Find(name);
    return event != nullptr ? *event : nullptr;
}

// Marks are added and not taken back: calling this again keeps those set earlier.
void perf_timer_load_user_timers(PerfTimerStat* stat)
{
    std::ifstream in("user_timers.cfg");
    if (!in.is_open())
        return;
    // Cleared as soon as the file opens, before a word is read. An empty file, or one with unknown
    // names alone, therefore leaves AllTimers false and marks no timer; without the file the
    // initial 1 stays.
    stat->m_all_timers = 0;
    btkString word;
    while (btkString::ReadWord(in, word)) {
        // A word that names no timer is skipped. The mark does not touch enabled, so a timer
        // disabled by its level stays disabled even when the user names it.
        if (PerfTimerEvent* event = stat->FindByName(word.Text()))
            event->user_selected = 1;
    }
}

// For example, 65400000000 ns rounds to 65 s, which is 1 minute and 5 seconds, and gives "  1:05
// ".
const char* PerfTimerStat::DurationText(uint64_t nanoseconds)
{
    // Each thread its own text, so two reporters never overwrite each other.
    thread_local char text[48];
    // Rounding comes before the split so that the parts agree: 59.5 s becomes 60 s and shows as
    // 1:00, not as 0:60, and 3599.5 s already takes the hour form.
    const uint64_t seconds = (nanoseconds + 500000000) / 1000000000;
    const uint64_t minutes = seconds / 60;
    const int s = int(seconds % 60);
    // The format pads seconds on the right, so a leading zero has to be supplied here. Second 5
    // prints as "0" and "5 ", second 12 as "12" and the tail blank: three characters both times,
    // which keeps columns aligned.
    const char* padding = s < 10 ? "0" : "";
    const char* tail = s < 10 ? "" : " ";
    if (minutes < 60)
        std::snprintf(text, sizeof text, "%3d:%s%-2d%s", int(minutes), padding, s, tail);
    else
        std::snprintf(text, sizeof text, "%2llu:%d:%s%-2d%s ", (unsigned long long)(minutes / 60),
                      int(minutes % 60), padding, s, tail);
    return text;
}

int32_t PerfTimerStat::Percent(uint64_t a, uint64_t b)
{
    if (b == 0)
        return 100;
    // Multiplying first keeps the result from collapsing to 0 in whole-number division; the
    // fraction is dropped, so 2 of 3 gives 66.
    return int32_t(a * 100 / b);
}
