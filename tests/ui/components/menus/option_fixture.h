// The OptionMenu fixture: OptionMenus made from resource texts at display
// kind 0 with the real TextArea, List and ScrollBar kinds as their
// sub-components, the reports of a modify kept in printed, and the
// actions an OptionMenu fires counted in order.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/ui/components/values/input_kinds_fixture.h"
#include "ui/components/menus/internal/option_internal.h"
#include "ui/components/lists/list.h"
#include "ui/components/menus/option.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/svc_lists.h"

// Builds an OptionMenu on a device, drives it through the kernel's modify call and the key entry,
// and reads its state back as plain C++ values a test can compare. option_menu returns the handle
// that the other helpers take. modify_names and modify_ints overwrite printed, so its reports must
// be read before the next call. For actions the order is watch, then the operation, then fired.
struct OptionTest : InputKindsTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        InputKindsTest::install_kinds(containers, buttons);
        buttons.option_get_methods = _ui_option_get_methods;
        // Works on a copy of the services in force, so the entries other than these two keep their
        // current values.
        ui_lists_services lists = *_ui_krn_lists_services();
        lists.list_get_methods = _ui_list_get_methods;
        lists.lists_close = _ui_lists_close;
        _ui_krn_set_lists_services(&lists);
    }
    void TearDown() override
    {
        _ui_krn_set_lists_services(nullptr);
        InputKindsTest::TearDown();
    }
    // The OptionMenu "o" of device from its resources (reports in printed).
    db_handle option_menu(const std::string& resources, const char* device = "D")
    {
        build("(OptionMenu o)", resources + " (.Layout (Grid (Rows 0) (Cols 0) o))", device);
        const db_handle made = component("o", device);
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        // EXPECT_NE does not stop the test, so a failed build skips managing the layout and the
        // caller still receives DB_HANDLE_ERROR.
        if (made != DB_HANDLE_ERROR)
            manage(component("l", device));
        return made;
    }
    int modify_names(db_handle made, int32_t attribute, std::vector<const char*> names)
    {
        testing::internal::CaptureStderr();
        // data() of an empty vector may be non-null, so an empty list is passed as an explicit
        // null with count 0.
        const int result =
            _ui_krn_class_modify(made, attribute, names.empty() ? nullptr : names.data(), static_cast<int32_t>(names.size()));
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int modify_ints(db_handle made, int32_t attribute, std::vector<int32_t> values)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(made, attribute, values.data(), static_cast<int32_t>(values.size()));
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int modify_text(db_handle made, int32_t attribute, const char* text)
    {
        return modify(made, attribute, text);
    }
    int modify_double(db_handle made, int32_t attribute, double value)
    {
        // Passes the address of the by-value parameter, which is valid only until this call
        // returns.
        return modify(made, attribute, &value);
    }
    static std::vector<std::string> names(db_handle made, int32_t attribute)
    {
        const comp::name_list list = comp::names_of(made, attribute);
        std::vector<std::string> out;
        // A null item becomes "<null>", which keeps it distinct from an empty name; a std::string
        // cannot be built from null.
        for (int32_t i = 0; i < list.count; ++i)
            out.emplace_back(list.items[i] != nullptr ? list.items[i] : "<null>");
        return out;
    }
    static std::vector<std::u16string> labels(db_handle made)
    {
        const char16_t* const* texts = nullptr;
        const int32_t count = comp::texts_of(made, comp::ATTR_LABELS, &texts);
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < count; ++i)
            out.emplace_back(texts[i] != nullptr ? texts[i] : u"");  // the database keeps "" as null
        return out;
    }
    static std::vector<int32_t> ints(db_handle made, int32_t attribute)
    {
        const int32_t* values = nullptr;
        const int32_t count = comp::ints_of(made, attribute, &values);
        // Copies the values, so the result does not change with a later modify.
        return std::vector<int32_t>(values, values + count);
    }
    static std::u16string shown_value(db_handle made)
    {
        const char16_t* text = comp::wide_text_or_null(made, option::ATTR_VALUE);
        return text != nullptr ? text : u"";
    }
    // The actions run on the OptionMenu since the last call (queued ones
    // processed first), in order.
    static std::vector<int32_t> fired() { return scrollbar_fixture::fired(); }
    // Drains earlier actions first, so the next fired() starts from here. A failed ASSERT_EQ
    // leaves only this helper; the calling test goes on.
    static void watch(db_handle made, std::initializer_list<int32_t> actions)
    {
        (void)scrollbar_fixture::fired();
        for (int32_t action : actions)
            ASSERT_EQ(_ui_krn_add_action(made, action, scrollbar_fixture::record_action, action, 0), 0);
    }
    static int key(db_handle made, int32_t number, int32_t character = 0, int32_t modifiers = 0)
    {
        // Packs modifiers from bit 24, number in bits 16 to 23 and character in the low 16: number
        // 13, character 0x61 and modifiers 1 give 0x010D0061. A number above 255 would spill into
        // the modifiers.
        return option::option_process_key(made, (modifiers << 24) | (number << 16) | character, 1);
    }
};
