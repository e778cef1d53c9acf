// This module implements the writing of command lines: the head with the
// command and context names, then the value as the command's kind writes
// it.
#include "ui/commands/cmd_trail_write.h"

#include <string>

#include "coretools/services/ct_strdup.h"
#include "ui/commands/cmd_trail.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uicmd {

// Builds the head of a command line, sends it to the trail output and lets the value writer
// continue on the same line. The names and the action are checked before any text goes out, so a
// refused call leaves no partial line behind.
int _ui_trail_write_command(uicmd_context* context, uicmd_palette_handle, uicmd_command* command,
                            const uicmd_value* value, int32_t action)
{
    static const char* const caller = "_ui_trail_write_command";
    if (uitrl::_ui_trail_output_enabled(DB_HANDLE_ERROR) == 0)
        return 0;
    if (context != nullptr && context->name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s context id or name is NULL", caller);
        return -1;
    }
    if (command == nullptr || command->name == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s command id or name is NULL", caller);
        return -1;
    }
    const char* word = _uicmd_action_word(action);
    if (word == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s command action %d is invalid", caller, action);
        return -1;
    }
    std::string head = std::string("~ ") + word + " `" + command->name;
    if (context != nullptr) {
        // A null replacement means the context's own name is used. Command Save in context main
        // then gives the head "~ Command `Save@main` ", with the blank that separates it from the
        // value.
        char* replacement = uitrl::_ui_trail_fix_context_output(context->name);
        head += std::string("@") + (replacement != nullptr ? replacement : context->name);
        freemem(replacement);
    }
    head += "` ";
    char16_t* wide = strtows_dup(head.c_str());
    if (wide == nullptr)
        return -1;
    uitrl::_ui_trail_mapkey_concat(wide, 1);
    (void)_ui_trail_put_text(wide);
    freemem(wide);
    // A value writer that returns -1 has not ended the line, as with a command that has no value,
    // so it is ended here. The result stays 0, because the head has already been written.
    if (_uicmd_trail_write_command_value(command, action, value) == -1)
        (void)uitrl::_ui_trail_end_line();
    (void)_ui_krn_global_invoke(uitrl::UI_ACTION_TRAIL_WRITTEN);
    return 0;
}

} // namespace uicmd
