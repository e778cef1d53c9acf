// This module implements the filling of the trails' slots of the commands
// table.
#include "ui/trails/trl_start.h"

#include <cstddef>
#include <cstring>

#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_coord.h"
#include "ui/trails/trl_family.h"
#include "ui/trails/trl_ghost.h"
#include "ui/trails/trl_output.h"

namespace {

// A comment line from one line of text.
int write_comment(const char* text)
{
    // Null is refused here because the length measurement below reads the text at once.
    if (text == nullptr)
        return -1;
    const size_t length = std::strlen(text);
    // The text goes in as an argument of "%s", so a percent sign inside it is printed and not read
    // as a format. The called function expects the line feed in the format, so one is added only
    // when missing: "abc" uses "%s\n" and "abc\n" uses "%s". Testing the length first keeps an
    // empty text from indexing before its start; it also gets the line feed.
    return uitrl::_ui_trail_printf_comment(length > 0 && text[length - 1] == '\n' ? "%s" : "%s\n", text);
}

// Gives the slot a function without a result by dropping the 1 or 0 that tells whether a comment
// was written. The argument passes through unchanged, so its meaning still depends on the kind.
void usage_info_log(int32_t kind, intptr_t argument)
{
    (void)uitrl::_ui_usage_info_log(kind, argument);
}

const char* output_file_name()
{
    return uitrl::_ui_trail_get_output_file();
}

void set_cmd_output_default(int on)
{
    uitrl::_ui_trail_set_cmd_output(on);
}

} // namespace

// Changes the caller's table in place and does not test it for null. Most slots are overwritten
// whatever they held; the three ghost slots tested below are the exception.
void _ui_trails_fill_queries(ui_cmd_queries* table)
{
    table->tc_can_continue = uitrl::_tc_can_continue;
    table->tc_loop_waits = uitrl::_tc_idle;
    table->tc_set_single_step = uitrl::_tc_set_single_step;
    // Output.
    _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
    table->trail_set_output_file = uitrl::_ui_trail_set_output_file;
    table->trail_set_output_enabled = uitrl::_ui_trail_set_output_enabled;
    table->trail_output_start = uitrl::_ui_trail_output_start;
    table->trail_register_class_action = uitrl::_ui_trail_register_class_action;
    table->trail_register_class_action_attr = uitrl::_ui_trail_register_class_action_attr;
    table->trail_write_action = uitrl::_ui_trail_write_action;
    // This slot takes finished text, so it goes through the local helper that supplies the format
    // and line feed. The next slot takes a format with its argument list and needs no helper.
    table->trail_write_comment = write_comment;
    table->trail_vprintf_comment = uitrl::_ui_trail_vprintf_comment;
    table->usage_info_log = usage_info_log;
    table->trail_output_enabled = uitrl::_ui_trail_output_enabled;
    table->trail_cmd_output_enabled = uitrl::_ui_trail_cmd_output_enabled;
    table->trail_add_input_fixer = uitrl::_ui_trail_add_input_fixer;
    table->trail_add_output_fixer = uitrl::_ui_trail_add_output_fixer;
    table->trail_add_mapkey_input_fixer = uitrl::_ui_trail_add_mapkey_input_fixer;
    table->trail_add_mapkey_output_fixer = uitrl::_ui_trail_add_mapkey_output_fixer;
    table->trail_add_context_input_fixer = uitrl::_ui_trail_add_context_input_fixer;
    table->trail_add_context_output_fixer = uitrl::_ui_trail_add_context_output_fixer;
    table->trail_output_file_name = output_file_name;
    table->trail_get_comment_char = uitrl::_ui_trail_get_comment_char;
    table->trail_set_comment_char = uitrl::_ui_trail_set_comment_char;
    // The table's continuation character and the output's line-end character are one setting: a
    // value set through this pair is what ending a trail line writes before the line feed.
    table->trail_get_continuation_char = uitrl::_ui_trail_get_line_end_char;
    table->trail_set_continuation_char = uitrl::_ui_trail_set_line_end_char;
    table->trail_set_cmd_output_default = set_cmd_output_default;
    // The family's members the kernel's superclass chooses.
    table->trl_put_drop = uitrl::_ui_trl_put_drop;
    table->trl_put_drag_over = uitrl::_ui_trl_put_drag_over;
    table->trl_put_screen_position = uitrl::_ui_trl_put_screen_position;
    table->trl_put_key_pressed = uitrl::_ui_trl_put_key_pressed;
    table->trl_get_drop = uitrl::_ui_trl_get_drop;
    table->trl_get_drag_over = uitrl::_ui_trl_get_drag_over;
    table->trl_get_focus = uitrl::_ui_trl_get_focus;
    table->trl_get_key_pressed = uitrl::_ui_trl_get_key_pressed;
    table->trl_get_screen_position = uitrl::_ui_trl_get_nothing_position;
    table->trl_read_action = uitrl::_ui_trail_read_class_action_attrs;
    // Ghost sessions: recording. A session another filler installed stays.
    if (_uicmd_query_slot_is_default(offsetof(ui_cmd_queries, ghost_recording)) != 0)
        table->ghost_recording = uitrl::_ui_ghost_recording;
    // Tested apart from the recording slot, so a filler that replaced only one of the two keeps
    // that one and gets the other from here.
    if (_uicmd_query_slot_is_default(offsetof(ui_cmd_queries, ghost_hook)) != 0)
        table->ghost_hook = uitrl::_ui_ghost_hook;
    // Playback.
    if (_uicmd_query_slot_is_default(offsetof(ui_cmd_queries, ghost_playback)) != 0)
        table->ghost_playback = uitrl::_ui_ghost_playback;
    // These last two slots are assigned without the default test, even when the playback slot
    // above was left alone.
    table->ghost_action_is_set = uitrl::_ui_ghost_action_is_set;
    table->ghost_replay_file_lookup = uitrl::_ui_ghost_replay_file_lookup;
}
