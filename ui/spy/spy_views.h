// The tool's property pages and the texts they share: names of colours,
// fonts and character sets, the names of enumerated attribute values, the
// text of any attribute value, and the test whether a component's value
// differs from its class's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/database/db_handle.h"

// Values the pages share: no colour, and the unused position.
inline constexpr int32_t SPY_NO_COLOR = -1;
inline constexpr int32_t SPY_UNUSED = -32768;
// printf into a string (texts up to 511 bytes).
[[nodiscard]] std::string _ui_spy_format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// ---- Naming ------------------------------------------------------------------
// Each returns a static buffer that its next call overwrites.

// The name of a colour value (a table colour, a user colour, transparent,
// the bad colour or an RGB value); null for a value without a name. Table
// entries without a name give "".
[[nodiscard]] const char* _ui_spy_color_name(int32_t color);
// "Scalable" for 0, else the whole points ("12 point").
[[nodiscard]] const char* _ui_spy_font_size_text(double points);
// The words of the weight, width and slant bits ("Bold Italic"); "" for the
// flags of a face that makes every style.
[[nodiscard]] const char* _ui_spy_font_style_text(int32_t flags);
// The character set of the flags' top byte; "" when it has no name.
[[nodiscard]] const char* _ui_spy_encoding_name(int32_t flags);
// The tree label of a font cache entry: encoding, style words (when any)
// and size; false when the entry is no font or its encoding has no name,
// which leaves it out of the tree.
[[nodiscard]] bool _ui_spy_font_label(db_handle entry, std::string* label);

// ---- Values ------------------------------------------------------------------

// The name of an enumerated attribute's value; null when the attribute has
// no table or the value is outside it.
[[nodiscard]] const char* _ui_spy_enum_name(int32_t attribute, int32_t value);
// The escapes of the state files' (spy_state_file.h) for a text that may
// be null (none: "").
[[nodiscard]] std::u16string _ui_spy_escape_wide(const char16_t* text);
[[nodiscard]] std::string _ui_spy_escape(const char* text);
// An integer value the key holds, read through a full 8-byte slot as the
// database writes it: true when held.
[[nodiscard]] bool _ui_spy_read_int(db_handle key, int32_t name, int32_t* value);
// The id of the attribute of that name; 0 for none.
[[nodiscard]] int32_t _ui_spy_attr_id(const char* name);
// The row text of one attribute the key holds: its name without a leading
// "_", a tab, and its value as the tool shows it (texts escaped in double
// quotes, enumerations, colours, handles, flags and keys by name, pointers
// in all their hex digits). False when the attribute cannot be named or
// read. In the list of an item's attributes a handle that names no key
// shows "<invalid>" rather than "unknown".
[[nodiscard]] bool _ui_spy_attr_row(db_handle key, int32_t attribute, std::string* row, bool item_list = false);
// The same for a value read elsewhere (an item's attribute): value points
// to an int32, a double, a text, a wide text or an address, as kind says.
[[nodiscard]] std::string _ui_spy_value_text(db_handle key, int32_t attribute, int32_t kind, const void* value,
                                             bool item_list);
// The default test of the state files' (spy_state_file.h) for the value
// the key holds: 1 when its class key holds the same, else 0 (also when
// either holds none).
[[nodiscard]] int _ui_spy_attr_is_default(db_handle key, int32_t attribute);

// ---- Style keys ----------------------------------------------------------------
// The style manager keeps no keys; the tool adds "UI_STYLES" under the
// kernel's key, with one key per loaded style, under it one per part the
// style defines and under that one per state it defines. Each carries its
// kind (value 0: 0 style, 1 part, 2 state) and index (value 1).
inline constexpr int32_t SPY_STYLE_KIND_STYLE = 0;
inline constexpr int32_t SPY_STYLE_KIND_PART = 1;
inline constexpr int32_t SPY_STYLE_KIND_STATE = 2;

// The "UI_STYLES" key, made with its placeholder child when missing;
// DB_HANDLE_ERROR without the kernel's key.
db_handle _ui_spy_styles_key();
// Rebuilds the children of UI_STYLES, of a style or of a part key from the
// style manager, and gives the key's first subkey (any key's, for one that
// is not the tool's): DB_HANDLE_ERROR when it has none.
db_handle _ui_spy_refresh_key(db_handle key);
// Deletes the rebuilt children of the tool's own keys, leaving their
// placeholder; other keys are left alone.
void _ui_spy_forget_key(db_handle key);
// The (style, part, state) a key of the styles branch stands for: part -1
// for a style, state 0 for a style or part; -1 for all three for any other
// key. 0 for a key of the branch, else -1.
int _ui_spy_style_key_info(db_handle key, int32_t* style, int32_t* part, int32_t* state);

// ---- Pages ---------------------------------------------------------------------
// Fills the properties page for the tree's path in the tool's dialog of
// that device and shows it: component pages for the class and component
// areas, the colour table, default fonts, one font, one image or one style
// part or state; "no properties" for anything else. The snapshot follows the
// shown component and is cleared for every other page.
void _ui_spy_show_properties(const char* device, const char* path, const char* item);
void _ui_spy_show_colors(const char* device);
void _ui_spy_show_default_fonts(const char* device);
void _ui_spy_show_font(const char* device, db_handle font);
void _ui_spy_show_image(const char* device, db_handle image);
void _ui_spy_show_style_part(const char* device, db_handle key);

// Helpers of the pages: UTF-8 to the toolkit's wide text, and writing one
// attribute named by its registry name to a component of the dialog.
[[nodiscard]] std::u16string _ui_spy_wide(const std::string& text);
[[nodiscard]] std::string _ui_spy_narrow(const char16_t* text);
void _ui_spy_set_text(const char* device, const char* component, const char* attribute, const std::string& text);
void _ui_spy_set_int(const char* device, const char* component, const char* attribute, int32_t value);
// An array of texts, or of wide texts made from UTF-8 ones.
void _ui_spy_set_texts(const char* device, const char* component, const char* attribute,
                       const std::vector<std::string>& texts);
void _ui_spy_set_wide_texts(const char* device, const char* component, const char* attribute,
                            const std::vector<std::string>& texts);

// ---- Component views --------------------------------------------------------------
// The background of a modified row of the attribute list: RGB (227, 254, 200).
inline constexpr int32_t SPY_MODIFIED_ROW_COLOR = 29949923;
// The actions list's text until function names are looked up.
inline constexpr const char* SPY_FUNCTION_UNAVAILABLE = "<Unavailable, double-click here to show>";

// Fills the simple view when it shows, else the advanced view, for the
// component (or class, resource or placeholder) key.
void _ui_spy_show_component(const char* device, db_handle handle, const char* item);
void _ui_spy_show_simple(const char* device, db_handle handle);
void _ui_spy_show_advanced(const char* device, db_handle handle, const char* item);
// Brings a live component up to date from its commands before it is read:
// through its own palette, or through the popup or menu it is in.
void _ui_spy_update_component(db_handle component);
// Whether the actions list names callback functions; process-wide, off
// until the list is first activated.
[[nodiscard]] bool _ui_spy_function_names_enabled();
void _ui_spy_enable_function_names();
struct ui_spy_state;
// Binds the actions of the component page's buttons, lists and links.
void _ui_spy_bind_component_page(ui_spy_state* state);
// Forgets where the tool's link buttons go, when it closes.
void _ui_spy_forget_links(const char* device);

// ---- Menus ---------------------------------------------------------------------
// Binds the Style menu and the tree's popup menu, and gives the Style
// menu's first item the base style's name and the colour scheme in force.
void _ui_spy_bind_menus(ui_spy_state* state);
// Frees what the menus and the link buttons hold for the tool before its
// dialog goes.
void _ui_spy_release_views(ui_spy_state* state);
// The scheme a Style menu item sets: the remembered scheme for item "0",
// else the item's label without its "&" markers.
[[nodiscard]] std::string _ui_spy_scheme_of_item(const char* item, const char16_t* label, const char* remembered);

// ---- Modify Attribute ------------------------------------------------------------
inline constexpr const char* SPY_ATTR_DIALOG = "uispy_attr_mod_dlg";
// Opens the modal Modify Attribute dialog for the attribute of the first
// selected row of the attribute list and the tool's current component; -1
// when the row names no attribute that can be edited. Bound to the list's
// Activate and to its popup menu's Modify.
int _ui_spy_attr_modify_cb(intptr_t data, intptr_t extra);

// ---- Samples -------------------------------------------------------------------
// Draws the named image centred in the DrawingArea box of the tool's
// dialog, cleared first; an empty name only clears. 0, or -1 when the box
// or the image cannot be drawn.
int _ui_spy_draw_image_in_box(const char* device, const char* box, const char* image);
// Draws the image with its top left corner at (x, y) of the box, over what
// the box shows: the answer of the box's drawing.
int _ui_spy_draw_image_at(const char* device, const char* box, const char* image, int32_t x, int32_t y);
// Draws the text centred in the box in the font given (family, style flags,
// points), or in the box's default font when the flags name no style or the
// size is 0, in which case the text is "- n/a -".
int _ui_spy_draw_font_sample(const char* device, const char* box, const char* family, int32_t flags, double points);

// Clears the box and, for a key of a style's part or state, draws the part's
// backgrounds in the state and its name into the box's window; 0, or -1 when
// the box is not there or its window cannot be drawn on.
int _ui_spy_draw_style_sample(const char* device, const char* box, db_handle key);
// The style page's box, on its Update and Resize: the sample of the tool's
// current key is drawn once the loop is back, after any repaint under way.
int _ui_spy_draw_style_sample_cb(ui_spy_state* state);
