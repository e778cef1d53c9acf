// User messages of the container files by handle.
#include "coretools/ugc/ugc_message.h"

#include "coretools/messages/msg_display.h"

namespace {
ugc_message_fn* s_show = nullptr;
}

void ugc_user_message(uint32_t handle, const char16_t* file_name)
{
    if (s_show)
        s_show(handle, file_name);
    else
        (void)msg_display_id(handle, file_name ? file_name : u"");
}

ugc_message_fn* ugc_user_message_set(ugc_message_fn* function)
{
    // The previous function, which may be null, goes back to the caller so that a test can set it
    // again once its own is done.
    ugc_message_fn* previous = s_show;
    s_show = function;
    return previous;
}
