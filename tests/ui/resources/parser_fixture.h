// A UI database with the kernel and its built-in classes (the parser tables
// come from them), a parse context, and the reports of each parse.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "coretools/services/ct_diag.h"
#include "platform/plat_env.h"
#include "tests/support/saved_env.h"
#include "tests/ui/resources/parser_classes.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/kernel/krn_class.h"
#include "ui/resources/res_parser.h"

struct ParserTest : ::testing::Test {
    // The run mode and the reports' audience the test sets, given back after
    // it: a child that a later test forks would inherit them.
    int32_t run_mode = get_run_mode();
    SavedEnv reports_env{"UI_MSG_AUDIENCE"};
    db_handle root = DB_HANDLE_ERROR;
    std::unique_ptr<ui_parser_context> context = std::make_unique<ui_parser_context>();
    std::string printed;

    void SetUp() override
    {
        plat_env_set("UI_MSG_AUDIENCE", "HOOKWORM");
        set_run_mode(1111);
        install_classes();
        ASSERT_EQ(db_init(29), 1);
        root = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        ASSERT_NE(root, DB_HANDLE_ERROR);
        ASSERT_EQ(_ui_krn_initialize(root), 0);
        _ui_parser_init_context(context.get());
        _ui_parser_set_file_name("test.res", context.get());
    }
    void TearDown() override
    {
        _ui_parser_release_context(context.get());
        _ui_parser_free_tables();
        db_close();
        ui_fill_remove_all();
        (void)set_run_mode(run_mode);
    }

    // The component kinds whose class defaults make the parser tables.
    virtual void install_classes() { parser_classes::install(); }

    // Parses text; the reports go to printed.
    int parse(const std::string& text)
    {
        testing::internal::CaptureStderr();
        const int status = _ui_parse_resource("test", text.c_str(), static_cast<int32_t>(text.size()), context.get());
        printed = testing::internal::GetCapturedStderr();
        return status;
    }
    [[nodiscard]] bool reported(const std::string& text) const { return printed.find(text) != std::string::npos; }
    // Parses text in a released context: accepted when report is null, else
    // refused with that report.
    void expect_outcome(const std::string& text, const char* report)
    {
        _ui_parser_release_context(context.get());
        const int status = parse(text);
        if (report == nullptr) {
            EXPECT_EQ(status, 0) << text << "\n" << printed;
            return;
        }
        EXPECT_EQ(status, -1) << text;
        EXPECT_TRUE(reported(report)) << text << "\n" << printed;
    }

    // The top-level definition named name, or null.
    ui_parse_node* definition(const char* name) const
    {
        for (int32_t i = 0; i < context->count; ++i) {
            if (context->layouts[i].name != nullptr && std::strcmp(context->layouts[i].name, name) == 0)
                return context->layouts[i].node;
        }
        return nullptr;
    }
    // The settings of the component named name in a definition (the
    // definition itself for ""), and their count.
    static const ui_attr_setting* settings_of(ui_parse_node* top, const char* name, int32_t* count)
    {
        for (ui_parse_node* node = top; node != nullptr; node = node->next) {
            if (node == top ? name[0] == 0 : (node->text != nullptr && std::strcmp(node->text, name) == 0)) {
                *count = node->count;
                return static_cast<const ui_attr_setting*>(node->payload);
            }
        }
        *count = 0;
        return nullptr;
    }
};
