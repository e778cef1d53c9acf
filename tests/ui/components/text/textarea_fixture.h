// The TextArea fixture: TextAreas made from resource texts at display
// kind 0 (no views: the layout lands in the working attributes when the
// TextArea is placed), with the font metrics set by hand.
#pragma once

#include <string>

#include "coretools/services/qor_registry.h"
#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/components/scrolling/internal/scrolling_internal.h"
#include "ui/components/text/internal/textarea_internal.h"
#include "ui/components/text/textarea.h"
#include "ui/database/db_value.h"
#include "ui/database/queries/cmd_queries.h"
#include "zarevud/rtlcore/memmgr.h"

namespace ta = textarea;

namespace textarea_fixture {

inline bool& mapkey_defining()
{
    static bool s_defining = false;
    return s_defining;
}

inline int mapkey_definition_mode()
{
    return mapkey_defining() ? 1 : 0;
}

inline int trail_output_full(db_handle)
{
    return 2;
}

} // namespace textarea_fixture

// A mapkey being defined while the trail is written in full, for the
// object's life: what makes a TextArea record its replacements. The kind
// looks mapkey_definition_mode up once a process, so every test binds the
// same function and sets its flag.
struct TextAreaMapkeyDefinition {
    ui_cmd_queries saved{};

    TextAreaMapkeyDefinition()
    {
        (void)qor_bind("mapkey_definition_mode",
                       reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(textarea_fixture::mapkey_definition_mode)));
        _uicmd_get_queries(&saved);
        ui_cmd_queries full = saved;
        full.trail_output_enabled = textarea_fixture::trail_output_full;
        _uicmd_set_queries(&full);
        textarea_fixture::mapkey_defining() = true;
    }
    ~TextAreaMapkeyDefinition()
    {
        textarea_fixture::mapkey_defining() = false;
        _uicmd_set_queries(&saved);
    }
    TextAreaMapkeyDefinition(const TextAreaMapkeyDefinition&) = delete;
    TextAreaMapkeyDefinition& operator=(const TextAreaMapkeyDefinition&) = delete;
};

struct TextAreaTest : ScrollBarTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ScrollBarTest::install_kinds(containers, buttons);
        ui_entries_services entries = *_ui_krn_entries_services();
        entries.textarea_get_methods = _ui_textarea_get_methods;
        _ui_krn_set_entries_services(&entries);
    }
    // The TextArea "t" of a layout from its resources.
    db_handle area(const std::string& resources, const char* device = "D")
    {
        build("(TextArea t)", resources + " (.Layout (Grid (Rows 0) (Cols 0) t))", device);
        const db_handle made = component("t", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return made;
    }
    // Managed and placed at the size given; with a line height, the font
    // metrics set first (see metrics).
    void place(db_handle made, int32_t width, int32_t height, const char* device = "D", int32_t line_height = 0,
               int32_t width_per_character = 0)
    {
        manage(component("l", device));
        if (line_height > 0)
            metrics(made, line_height, width_per_character);
        const ui_rect rect = {0, 0, width, height};
        ASSERT_EQ(_ui_krn_resize(made, &rect), 0);
    }
    static int32_t at(db_handle made, int32_t attribute) { return attr(made, attribute); }
    static std::u16string line(db_handle made, int32_t index) { return ta::store_of(made)->at(index).text; }
    static int32_t lines(db_handle made) { return ta::store_of(made)->count(); }
    static std::u16string value(db_handle made)
    {
        ta::rebuild_stale_values(made);
        const char16_t* text = comp::wide_text_or_null(made, ta::ATTR_VALUE);
        return text != nullptr ? text : u"";
    }
    // Display kind 0 has no fonts: the line height and the widths of
    // lines are set as a font would give them.
    static void metrics(db_handle made, int32_t height, int32_t width_per_character)
    {
        (void)_ui_attr_modify_int(made, ta::ATTR_LIST_ITEM_HEIGHT, height);
        ta::line_store* store = ta::store_of(made);
        for (int32_t i = 0; i < store->count(); ++i)
            store->set_width(i, store->length(i) * width_per_character);
        (void)ta::compute_totals(made, false);
    }
    static void set_value(db_handle made, const char16_t* text)
    {
        ASSERT_EQ(_ui_krn_class_modify(made, ta::ATTR_VALUE, text, 1), 0);
    }
    static void type(db_handle made, const char16_t* text)
    {
        (void)textarea_replace_selection(made, text, 0, TEXTAREA_UNDO_RECORD, 1, 0);
    }
};

