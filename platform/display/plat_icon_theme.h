// The installed icon theme's pictures, as the freedesktop icon theme
// lookup finds them: the PNG file of a named icon at a size in pixels, from
// the desktop's theme (Adwaita, the theme installed here), then the themes
// it inherits and hicolor. Themes are looked for under $HOME/.icons,
// $XDG_DATA_HOME/icons and each of $XDG_DATA_DIRS/icons (the usual defaults
// when unset). Pictures in other formats (SVG) are not found. Thread-safe;
// a theme's index is read once per process (for the folders of the first
// call that reads it), the pictures' files at each call.
#pragma once

#include <cstddef>
#include <cstdint>

// The path of the picture nearest the size: a directory of that size
// first, else the one of the nearest size. 1 with the path written (NUL
// ended); 0 when the theme has no such picture or the path does not fit
// capacity bytes; -1 when the desktop's theme is not installed.
[[nodiscard]] int32_t plat_icon_theme_find(const char* name, int32_t size, char* path, size_t capacity);
