// Tabs made from resource texts inside the Layout fixture's layout "l",
// with the real Tab and PHolder kinds at display kind 0. Pages are
// Layouts holding one Label stand-in (a box of Columns by Rows pixels).
#pragma once

#include <string>
#include <vector>

#include "tests/ui/components/containers/layout_fixture.h"
#include "ui/components/containers/internal/tab_internal.h"
#include "ui/components/containers/pholder.h"
#include "ui/components/containers/tab.h"
#include "ui/kernel/krn_actions.h"

struct TabTest : LayoutTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        containers.tab_get_methods = _ui_tab_get_methods;
        containers.pholder_get_methods = _ui_pholder_get_methods;
    }

    struct page {
        std::string name;
        int32_t width;
        int32_t height;
        std::string settings; // more resources of the page
    };

    // The device D whose layout "l" holds the Tab "t" with the pages; tab
    // settings are resource lines about "t".
    db_handle tab_with(const std::vector<page>& pages, const std::string& tab_settings = "",
                       const std::string& grid = "(.Layout (Grid (Rows 1) (Cols 1) t))", const std::string& more = "")
    {
        std::string names;
        std::string definitions;
        for (const page& p : pages) {
            names += " " + p.name;
            const std::string box = p.name + "box";
            definitions += "(Layout " + p.name + " (Components (Label " + box + ")) (Resources (" + box + ".Columns " +
                           std::to_string(p.width) + ") (" + box + ".Rows " + std::to_string(p.height) + ") " +
                           p.settings + " (.Layout (Grid (Rows 1) (Cols 1) " + box + "))))\n";
        }
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) l))))\n"
                                 "(Layout l (Components (Tab t" +
                                 names + ")" + more + ") (Resources " + tab_settings + " " + grid + "))\n" + definitions;
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        return component("t");
    }

    // A whole array through the public modify: {id, count, items}.
    template <typename Item>
    int change_array(db_handle component, int32_t attribute, const std::vector<Item>& items)
    {
        return change(component, attribute, static_cast<int32_t>(items.size()), items.data());
    }
    static std::vector<std::string> names(db_handle key, int32_t attribute)
    {
        const char* const* items = nullptr;
        const int count = _ui_attr_retrieve(key, attribute, &items);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(items[i] != nullptr ? items[i] : "<null>");
        return out;
    }
    static std::vector<std::u16string> labels(db_handle key)
    {
        const char16_t* const* items = nullptr;
        const int count = _ui_attr_retrieve(key, 68, &items);
        std::vector<std::u16string> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(items[i] != nullptr ? items[i] : u"");
        return out;
    }
    // Gives a Tab buttons of the widths (20 high) in one row at the top,
    // as measuring would, and a size of 400 by 200.
    static void strip_of(db_handle tab, const std::vector<int32_t>& widths)
    {
        const auto n = static_cast<int32_t>(widths.size());
        ASSERT_EQ(_ui_attr_modify_int(tab, tab::ATTR_DECORATED, 1), 0);
        ASSERT_EQ(_ui_attr_modify(tab, tab::ATTR_BUTTON_WIDTHS, widths.data(), n), 0);
        ASSERT_EQ(_ui_attr_modify(tab, tab::ATTR_BUTTON_MIN_WIDTHS, widths.data(), n), 0);
        ASSERT_EQ(_ui_attr_modify_int(tab, tab::ATTR_BUTTON_HEIGHT, 20), 0);
        ASSERT_EQ(_ui_attr_modify(tab, tab::ATTR_BUTTON_LAYOUT, &n, 1), 0);
        ASSERT_EQ(_ui_attr_modify_int(tab, tab::ATTR_WIDTH, 400), 0);
        ASSERT_EQ(_ui_attr_modify_int(tab, tab::ATTR_HEIGHT, 200), 0);
    }
    // The centre of button i.
    static ui_point centre(db_handle tab, int32_t index)
    {
        const ui_rect r = tab::button_rect(tab, index);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    static int32_t selected_item(db_handle tab)
    {
        int32_t item = -2;
        const ui_attr_slot list[] = {492, reinterpret_cast<intptr_t>(&item), 0};
        EXPECT_EQ(_ui_krn_vinquire(tab, list), 0);
        return item;
    }
};

// Counts the Select actions a Tab processes.
struct select_counter {
    static int& count()
    {
        static int s_count = 0;
        return s_count;
    }
    static int callback(intptr_t, intptr_t)
    {
        ++count();
        return 0;
    }
};
