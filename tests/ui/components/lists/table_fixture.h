// Tables made from resource texts with the real Table and ScrollBar kinds
// over the Layout tests' kernel at display kind 0: the Table "t" in the
// layout "l" of a shown dialog, its font set to one of known metrics.
// Nothing is realised; the geometry lands in the Table's attributes.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/components/lists/internal/table_internal.h"
#include "ui/components/lists/table.h"
#include "ui/kernel/krn_instances.h"

struct TableTest : ListTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ListTest::install_kinds(containers, buttons);
        ui_lists_services lists = *_ui_krn_lists_services();
        lists.table_get_methods = _ui_table_get_methods;
        _ui_krn_set_lists_services(&lists);
    }
    // The Table "t" of device (a dialog of its own) with the resources given.
    db_handle make_table(const std::string& resources, const char* device = "D")
    {
        build("(Table t)", resources + " (.Layout (Grid (Rows 0) (Cols 0) t))", device);
        const db_handle made = component("t", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        if (made != DB_HANDLE_ERROR) {
            (void)_ui_style_update_component_style_id(made);
            EXPECT_EQ(_ui_attr_modify_int(made, table::ATTR_FONT, known_font()), 0);
        }
        return made;
    }
    // A Table of the given row and column names (r0.., c0..).
    db_handle grid(int32_t rows, int32_t columns, const std::string& more = "", const char* device = "D")
    {
        std::vector<std::string> row_names;
        std::vector<std::string> column_names;
        for (int32_t r = 0; r < rows; ++r)
            row_names.push_back("r" + std::to_string(r));
        for (int32_t c = 0; c < columns; ++c)
            column_names.push_back("c" + std::to_string(c));
        return make_table("(t.RowNames" + quoted(row_names) + ") (t.ColumnNames" + quoted(column_names) + ") " + more,
                          device);
    }
    // Gives the Table a font of char_width-wide characters and lines
    // line_height high.
    static void use_font(db_handle made, const char* name, int32_t char_width, int32_t line_height)
    {
        const ui_font font = _ui_krn_font_add(name, 0, 10.0, nullptr);
        ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(font);
        ASSERT_NE(metrics, nullptr);
        metrics->char_width = char_width;
        metrics->height = line_height;
        metrics->ascent = line_height - 3;
        for (uint16_t& advance : metrics->advance)
            advance = static_cast<uint16_t>(char_width);
        for (uint16_t& overhang : metrics->overhang)
            overhang = 0;
        ASSERT_EQ(_ui_attr_modify_int(made, table::ATTR_FONT, font), 0);
    }
    // Makes the bars ScrollBarPosition asks for (what they print kept in
    // printed), both of which must exist.
    void make_both_bars(db_handle made, db_handle* horizontal, db_handle* vertical)
    {
        testing::internal::CaptureStderr();
        const int result = table::table_make_scroll_bars(made, false);
        printed = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, 0) << printed;
        *horizontal = _ui_krn_get_sub_component(made, table::BAR_HORIZONTAL);
        *vertical = _ui_krn_get_sub_component(made, table::BAR_VERTICAL);
        ASSERT_NE(*horizontal, DB_HANDLE_ERROR) << printed;
        ASSERT_NE(*vertical, DB_HANDLE_ERROR) << printed;
    }
    static int set_all(db_handle made, std::initializer_list<std::pair<int32_t, int32_t>> values)
    {
        for (const auto& [attribute, value] : values)
            if (_ui_attr_modify_int(made, attribute, value) != 0)
                return -1;
        return 0;
    }
    static std::u16string label_of(db_handle made, int32_t row, int32_t column)
    {
        const table::TableCellRecord* cell = table::table_cell_record(made, row, column);
        return cell != nullptr ? std::u16string(table::cell_text(cell->label)) : u"<no cell>";
    }
};
