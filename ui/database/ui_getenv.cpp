// Environment settings by plain and by scrambled name.
#include "ui/database/ui_getenv.h"

#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Bytes past the terminator can be left over from an earlier, longer name.
unsigned char s_name_buffer[UI_HIDDEN_NAME_SIZE];

} // namespace

const char* _ui_getenv(const char* name)
{
    // A hidden name that unscrambles to nothing also ends here with null.
    if (name == nullptr || *name == '\0')
        return nullptr;
    return btk_getenv(name);
}

const char* _ui_getenv_hidden(ui_hidden_name scrambled)
{
    bool terminated = false;
    for (size_t i = 0; i < UI_HIDDEN_NAME_SIZE; ++i) {
        // For 'A' at index 1: stored 0x41 ^ 0x7F = 0x3E, and 0x3E ^ 0x7F gives 0x41 back.
        s_name_buffer[i] = static_cast<unsigned char>(scrambled.bytes[i] ^ ui_hidden_name_mask(i));
        if (s_name_buffer[i] == 0) {
            terminated = true;
            break;
        }
    }
    if (!terminated)
        return nullptr;
    return _ui_getenv(reinterpret_cast<const char*>(s_name_buffer));
}
