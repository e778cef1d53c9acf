// Private services of the text layer's start-up shared with its converter
// cache: the text-layer mutex guarding the converter and break-iterator slots.
#pragma once

// Takes and releases the text-layer mutex. Hold it only around reading or
// writing a cache slot; never call ICU while it is held.
void btk_i18n_cache_lock();
void btk_i18n_cache_unlock();
