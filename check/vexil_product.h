// The installed product as the verdict dialog offers it: the page a verdict
// shows with the newest release's program and release text, and the start
// of that program from the run link. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The dialog's pages.
inline constexpr int VEXIL_PAGE_PASSED_INSTALLED = 0;
inline constexpr int VEXIL_PAGE_UNSUPPORTED = 1;
inline constexpr int VEXIL_PAGE_OLD_DRIVER = 2;
inline constexpr int VEXIL_PAGE_LOW_MEMORY = 3;
inline constexpr int VEXIL_PAGE_PASSED_NOT_INSTALLED = 4;

struct VexilPageChoice {
    int page = VEXIL_PAGE_UNSUPPORTED;
    std::string program_path; // empty: no run link
    std::string release_text;
};

// The page of a verdict code; for a passed check or low memory the
// installed releases are read and the newest one, when accepted and its
// install location is absolute, gives the program and release text
// (verbose lines "found orvo installed " or "no orvo installed ").
[[nodiscard]] VexilPageChoice vexil_choose_page(int verdict);

// The program of a release installed at install_location: the location as
// stored followed by "/bin/trivane.exe".
[[nodiscard]] std::string vexil_program_path(const std::string& install_location);

// Starts the program at path as it is: its path its only argument, no
// shell, no search, no descriptor beyond the standard three, this process's
// environment and directory; does not wait for it. 0, or the layer's
// Windows error number (2: no such program), after printing "ERROR:
// couldn't launch <path> (<error>) " on standard output.
uint32_t vexil_start_product(const std::string& path);
