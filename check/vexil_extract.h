// The interactive mode's embedded resources copied out to files: the
// resources of the program's own module by type and id, the language's
// resource ids, and the private temporary directory they are written to.
// The directory is made once per process (owner only) and, with the theme
// file kept for the process's life, removed at exit; every other file lives
// only for the call that wrote it. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// Resource types and ids of the program's table.
inline constexpr int VEXIL_TYPE_DIALOG = 256;
inline constexpr int VEXIL_TYPE_MESSAGES = 257;
inline constexpr int VEXIL_TYPE_TRANSLATION = 258;
inline constexpr int VEXIL_TYPE_THEME = 259;
inline constexpr int VEXIL_ID_VERDICT_DIALOG = 101;
inline constexpr int VEXIL_ID_ABOUT_DIALOG = 102;
inline constexpr int VEXIL_ID_ENGLISH_MESSAGES = 103;
inline constexpr int VEXIL_ID_THEME = 110;

// The kinds of language-dependent resources.
inline constexpr int VEXIL_KIND_MESSAGES = 0;
inline constexpr int VEXIL_KIND_VERDICT_TRANSLATION = 1;
inline constexpr int VEXIL_KIND_ABOUT_TRANSLATION = 2;

// The resource id of a kind for the current language: 104 + 3i + kind for
// the language at index i of the translated languages; 103 for the
// messages and -1 for the translations of English and other languages.
[[nodiscard]] int vexil_language_resource_id(int kind);
// The same for a language named as the locale table names it.
[[nodiscard]] int vexil_language_resource_id_of(const char* language, int kind);

// The private temporary directory ("gpucheck-" and six characters in the
// host's temporary directory, 0700), made on the first call; empty when it
// cannot be made (the directory is then unknown).
[[nodiscard]] const std::string& vexil_temp_directory();
// Keeps path as the theme file, deleted at exit before the directory.
void vexil_keep_theme_file(const std::string& path);

// Copies the resource (id, type) of the program's module into a new
// zero-filled buffer (*out, freed with vexil_free_buffer): its size, or 0
// and no buffer when a step fails (printed with VEXILDBG) or it is empty.
uint32_t vexil_load_resource(int id, int type, unsigned char** out);
// Creates path as a new file only its owner may use and writes count bytes
// once: the bytes written, 0 when it cannot be created (printed with
// VEXILDBG; an existing file is never overwritten).
uint32_t vexil_write_temp_file(const std::string& path, const unsigned char* bytes, uint32_t count);
// Deletes path; an empty path does nothing; a failure is printed with
// VEXILDBG.
void vexil_delete_file(const std::string& path);
// Copies the resource into the temporary directory as name (*out the path);
// a missing translated message file falls back to the English one. True
// when the file was written whole or a file of that path exists already.
bool vexil_extract_resource(int id, int type, const char* name, std::string* out);
