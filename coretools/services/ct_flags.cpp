// The process-wide flags and texts of the core services.
#include "coretools/services/ct_flags.h"

namespace {

int32_t s_mouse_animation = 0;
int32_t s_use_translations = 1;
int32_t s_translate_help_texts = 1;
int32_t s_translate_resource_texts = 1;

} // namespace

int32_t get_mouse_animation()
{
    return s_mouse_animation;
}

int32_t set_mouse_animation(int32_t on)
{
    // Handed back so that a caller can switch the animation for a while and then restore it; the
    // translation setters return the new value instead.
    const int32_t previous = s_mouse_animation;
    s_mouse_animation = on;
    return previous;
}

int32_t get_always_push_actions()
{
    return 0;
}

int32_t get_no_pointer_warp()
{
    return 1;
}

int32_t get_mzr_action_flag()
{
    return 0;
}

int32_t get_style_bit_default()
{
    return 0;
}

int32_t get_skip_window_switch()
{
    return 0;
}

const char* get_app_title()
{
    return "";
}

const char* get_app_name()
{
    return "";
}

int32_t get_use_translations()
{
    return s_use_translations;
}

int32_t set_use_translations(int32_t on)
{
    // Since the new value is returned, a caller that wants to restore the old one must read it
    // with get_use_translations first. The value is stored as given, not reduced to 0 or 1.
    return s_use_translations = on;
}

int32_t get_translate_help_texts()
{
    return s_translate_help_texts;
}

int32_t set_translate_help_texts(int32_t on)
{
    return s_translate_help_texts = on;
}

int32_t get_translate_resource_texts()
{
    return s_translate_resource_texts;
}

int32_t set_translate_resource_texts(int32_t on)
{
    return s_translate_resource_texts = on;
}
