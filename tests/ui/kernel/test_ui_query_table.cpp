// Query tables: a filled slot replaces the default, a null slot and a slot
// past a shorter table's size keep it, and null puts every default back.
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/svc_buttons.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

int32_t decode_seven(const char16_t*)
{
    return 7;
}

char s_scratch[8];
char* fixed_scratch(int32_t)
{
    return s_scratch;
}

int32_t class_three(db_handle)
{
    return 3;
}

int queued_two(db_handle, int32_t)
{
    return 2;
}

} // namespace

TEST(QueryTable, FilledSlotsReplaceDefaultsAndNullSlotsKeepThem)
{
    EXPECT_EQ(_ui_text_decode_pointer(u"\r1L"), 0);
    EXPECT_EQ(_ui_text_scratch_buffer(10), nullptr);
    ui_gfx_queries table{};
    table.size = sizeof table;
    table.text_decode_pointer = decode_seven;
    _ui_gfx_set_queries(&table);
    EXPECT_EQ(_ui_text_decode_pointer(u"x"), 7);
    EXPECT_EQ(_ui_text_scratch_buffer(10), nullptr);
    EXPECT_EQ(_ui_font_attrs_changed(1), -1);
    _ui_gfx_set_queries(nullptr);
    EXPECT_EQ(_ui_text_decode_pointer(u"x"), 0);
}

TEST(QueryTable, SlotsPastAShorterTableKeepTheirDefaults)
{
    ui_gfx_queries table{};
    table.text_decode_pointer = decode_seven;
    table.text_scratch_buffer = fixed_scratch;
    // A filler built when the table ended after the decoder.
    table.size = offsetof(ui_gfx_queries, text_scratch_buffer);
    _ui_gfx_set_queries(&table);
    EXPECT_EQ(_ui_text_decode_pointer(u"x"), 7);
    EXPECT_EQ(_ui_text_scratch_buffer(10), nullptr);
    table.size = sizeof table;
    _ui_gfx_set_queries(&table);
    EXPECT_EQ(_ui_text_scratch_buffer(10), s_scratch);
    _ui_gfx_set_queries(nullptr);
}

TEST(QueryTable, DefaultsAnswerTheContractsFailure)
{
    _ui_krn_set_queries(nullptr);
    int32_t kind = 99;
    EXPECT_EQ(_ui_krn_attr_type(2, &kind), -1);
    EXPECT_EQ(kind, 99);
    EXPECT_EQ(_ui_krn_get_class_id(1), -1);
    EXPECT_EQ(_ui_krn_get_class_key_by_id(3), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_type_name(1), nullptr);
    EXPECT_EQ(_ui_krn_init_resource(1, DB_HANDLE_ERROR), -1);
    EXPECT_EQ(_ui_grid_record_size(), 0);
    EXPECT_EQ(_ui_get_keep_source_labels(), 0);
    EXPECT_EQ(_ui_get_focus_component(), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_key_to_text(112, 0, 0), nullptr);

    ui_krn_queries table{};
    table.size = sizeof table;
    table.get_class_id = class_three;
    _ui_krn_set_queries(&table);
    EXPECT_EQ(_ui_krn_get_class_id(1), 3);
    EXPECT_EQ(_ui_krn_num_attrs(1), -1);
    _ui_krn_set_queries(nullptr);
    EXPECT_EQ(_ui_krn_get_class_id(1), -1);
}

TEST(QueryTable, OneTablePerSubsystemServesTheDatabaseAndTheKernel)
{
    // Unfilled kernel slots answer their failure without touching outputs.
    ui_rect geometry{1, 2, 3, 4};
    EXPECT_EQ(_ui_krn_view_get_geometry(nullptr, &geometry), -1);
    EXPECT_EQ(geometry.x, 1);
    EXPECT_EQ(_ui_krn_timer_start(10, nullptr, 0, 0), nullptr);
    EXPECT_EQ(_ui_krn_help_text_init(), -1);
    EXPECT_EQ(_ui_krn_loop_count_queued_dialog_actions(1, 5), 0);
    EXPECT_EQ(_ui_krn_seam_find_menu(1, "menu"), DB_HANDLE_ERROR);
    // A kind's filler answers that its kind is not in the program.
    EXPECT_EQ(_ui_krn_label_get_methods(1, nullptr, nullptr, nullptr), KRN_KIND_UNAVAILABLE);

    // A filler of one table reaches both kinds of caller.
    ui_loop_queries loop{};
    loop.size = sizeof loop;
    loop.get_keep_source_labels = [] { return 1; };
    loop.count_queued_dialog_actions = queued_two;
    _ui_loop_set_queries(&loop);
    EXPECT_EQ(_ui_get_keep_source_labels(), 1);
    EXPECT_EQ(_ui_krn_loop_count_queued_dialog_actions(1, 5), 2);
    EXPECT_EQ(_ui_krn_help_text_init(), -1);
    // A filler built before the kernel's slots were appended leaves them alone.
    loop.size = offsetof(ui_loop_queries, help_text_init);
    _ui_loop_set_queries(&loop);
    EXPECT_EQ(_ui_get_keep_source_labels(), 1);
    EXPECT_EQ(_ui_krn_loop_count_queued_dialog_actions(1, 5), 0);
    _ui_loop_set_queries(nullptr);
    EXPECT_EQ(_ui_get_keep_source_labels(), 0);
}
