// Facts about the machine and the user: how many processor cores and CPU
// threads to plan for (the environment may override both), the page size,
// and the thirteen standard folders, found once on first use and kept as
// wide strings and as multibyte strings of the current code page (made again
// when the text layer attaches). Everything here is thread-safe; the folder
// strings belong to the table and are never freed by callers.
#pragma once

#include <cstddef>
#include <cstdint>

// Start-up step: counts the processor cores and their logical processors
// and keeps the page size. Before it runs the counts are 1 and 0 and the page
// size is 4096.
void btk_sysinfo_startup();
// The detected counts: cores and logical processors of those cores, by the
// host's topology, else both the host's processor count.
void btk_count_processor_cores(int32_t* cores, int32_t* logical);

// R_NUM_PROCESSOR_CORES when it is a positive number, else the detected core
// count; computed once.
[[nodiscard]] int32_t btk_num_processor_cores();
// R_NUM_CPU_THREADS when it is a positive number, else the detected logical
// processors (the core count when there are none); never below the core
// count; computed once.
[[nodiscard]] int32_t btk_num_cpu_threads();
[[nodiscard]] uint32_t btk_page_size();

// The runtime's own module file into buffer (capacity characters): nothing
// records one, so the text is empty. -1 for a null buffer with a capacity,
// 1 (the capacity needed) for a null buffer or capacity 0, else 0.
[[nodiscard]] int64_t btk_rtl_module_path(char16_t* buffer, size_t capacity);

// Finds the folders once: E_OK, or a failure after which every accessor
// answers "". Thread-safe; two racing first callers both succeed.
[[nodiscard]] int32_t btk_folders_init();

// Folder accessors, multibyte and wide; "" when the folders cannot be found.
// The home accessors answer the application-data folder when there is no
// home, the temporary ones the start-up directory when there is no
// temporary folder.
[[nodiscard]] const char* btk_windows_folder();
[[nodiscard]] const char16_t* btk_windows_folder_w();
[[nodiscard]] const char* btk_system_folder();
[[nodiscard]] const char16_t* btk_system_folder_w();
[[nodiscard]] const char* btk_system_x86_folder();
[[nodiscard]] const char16_t* btk_system_x86_folder_w();
[[nodiscard]] const char* btk_program_files_folder();
[[nodiscard]] const char16_t* btk_program_files_folder_w();
[[nodiscard]] const char* btk_program_files_x86_folder();
[[nodiscard]] const char16_t* btk_program_files_x86_folder_w();
[[nodiscard]] const char* btk_common_program_files_folder();
[[nodiscard]] const char16_t* btk_common_program_files_folder_w();
[[nodiscard]] const char* btk_common_program_files_x86_folder();
[[nodiscard]] const char16_t* btk_common_program_files_x86_folder_w();
[[nodiscard]] const char* btk_appdata_folder();
[[nodiscard]] const char16_t* btk_appdata_folder_w();
[[nodiscard]] const char* btk_local_appdata_folder();
[[nodiscard]] const char16_t* btk_local_appdata_folder_w();
[[nodiscard]] const char* btk_common_appdata_folder();
[[nodiscard]] const char16_t* btk_common_appdata_folder_w();
[[nodiscard]] const char* btk_startup_folder();
[[nodiscard]] const char16_t* btk_startup_folder_w();
[[nodiscard]] const char* btk_home_folder();
[[nodiscard]] const char16_t* btk_home_folder_w();
[[nodiscard]] const char* btk_temp_folder();
[[nodiscard]] const char16_t* btk_temp_folder_w();
