// Lists made from resource texts with the real List and ScrollBar kinds
// over the Layout tests' kernel at display kind 0: the List "x" in the
// layout "l" of a shown dialog, its font and style set up as a realised
// List has them. Nothing is realised; the geometry lands in the List's
// attributes.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/components/lists/list.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/svc_lists.h"

namespace list_fixture {

// A modify slot that counts its calls before it runs the one it stands in
// for (put in counted_slot()).
inline int32_t& modify_calls()
{
    static int32_t calls = 0;
    return calls;
}
inline KrnAttrValueFn*& counted_slot()
{
    static KrnAttrValueFn* slot = nullptr;
    return slot;
}
inline int counting_modify(db_handle component, int32_t attribute, const void* value, int32_t count)
{
    ++modify_calls();
    return counted_slot()(component, attribute, value, count);
}

} // namespace list_fixture

struct ListTest : ScrollBarTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ScrollBarTest::install_kinds(containers, buttons);
        ui_lists_services lists = *_ui_krn_lists_services();
        lists.list_get_methods = _ui_list_get_methods;
        lists.lists_close = _ui_lists_close;
        _ui_krn_set_lists_services(&lists);
    }
    void TearDown() override
    {
        list::list_forget_link_document();
        _ui_krn_set_lists_services(nullptr);
        ScrollBarTest::TearDown();
    }
    // The List "x" of device (a dialog of its own) with the resources given.
    db_handle make_list(const std::string& resources, const char* device = "D")
    {
        build("(List x)", resources + " (.Layout (Grid (Rows 0) (Cols 0) x))", device);
        const db_handle made = component("x", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        if (made != DB_HANDLE_ERROR) {
            (void)_ui_style_update_component_style_id(made);
            const ui_font font = known_font();
            EXPECT_EQ(_ui_attr_modify_int(made, list::ATTR_FONT, font), 0);
        }
        return made;
    }
    // Display kind 0 measures nothing: the font gets metrics of its own,
    // every character KNOWN_CHAR_WIDTH wide and lines KNOWN_LINE_HEIGHT high.
    static constexpr int32_t KNOWN_CHAR_WIDTH = 7;
    static constexpr int32_t KNOWN_LINE_HEIGHT = 13;
    static ui_font known_font()
    {
        const ui_font font = _ui_krn_font_add("ListTestFont", 0, 10.0, nullptr);
        ui_font_metrics_t* metrics = _ui_krn_font_entry_metrics(font);
        EXPECT_NE(metrics, nullptr);
        if (metrics != nullptr) {
            metrics->char_width = KNOWN_CHAR_WIDTH;
            metrics->height = KNOWN_LINE_HEIGHT;
            metrics->ascent = KNOWN_LINE_HEIGHT - 3;
            for (uint16_t& advance : metrics->advance)
                advance = KNOWN_CHAR_WIDTH;
            for (uint16_t& overhang : metrics->overhang)
                overhang = 0;
        }
        return font;
    }
    static int set(db_handle made, int32_t attribute, int32_t value)
    {
        return _ui_attr_modify_int(made, attribute, value);
    }
    static int set_ints(db_handle made, int32_t attribute, std::vector<int32_t> values)
    {
        return _ui_attr_modify(made, attribute, values.data(), static_cast<int32_t>(values.size()));
    }
    static int set_labels(db_handle made, std::vector<const char16_t*> labels)
    {
        return _ui_attr_modify(made, list::ATTR_LABELS, labels.data(), static_cast<int32_t>(labels.size()));
    }
    static std::vector<int32_t> ints(db_handle made, int32_t attribute)
    {
        const int32_t* values = nullptr;
        const int32_t count = list::ints_of(made, attribute, &values);
        return std::vector<int32_t>(values, values + count);
    }
    static std::vector<std::string> texts(db_handle made, int32_t attribute)
    {
        const char* const* values = nullptr;
        const int32_t count = list::texts_of(made, attribute, &values);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i)
            out.emplace_back(values[i] != nullptr ? values[i] : "");
        return out;
    }
    // A resource value list of count names: "prefix0" "prefix1" ...
    static std::string numbered(const char* prefix, int32_t count)
    {
        std::string text;
        for (int32_t i = 0; i < count; ++i)
            text += " \"" + std::string(prefix) + std::to_string(i) + "\"";
        return text;
    }
    // A resource value list of names: "a" "b" ...
    static std::string quoted(const std::vector<std::string>& names)
    {
        std::string text;
        for (const std::string& name : names)
            text += " \"" + name + "\"";
        return text;
    }
};
