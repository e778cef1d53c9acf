// Another program on the clipboard: xclip, run through a pipe, putting
// data on the CLIPBOARD selection or reading it, as a user's other
// programs would.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace xclip_tool {

// Whether xclip can be run.
inline bool available()
{
    return std::system("command -v xclip >/dev/null 2>&1") == 0;
}

// Runs a command with input on its standard input (when given) and
// answers its standard output; status is its exit status.
inline std::string run(const std::string& command, const std::string* input, int* status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), input != nullptr ? "w" : "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    if (input != nullptr) {
        fwrite(input->data(), 1, input->size(), pipe);
    } else {
        char buffer[65536];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
    }
    *status = pclose(pipe);
    return output;
}

// The clipboard's data for the target as xclip reads it; status is
// xclip's exit status.
inline std::string get(const std::string& target, int* status)
{
    return run("xclip -o -selection clipboard -t '" + target + "'", nullptr, status);
}

// Puts the input on the clipboard as the target. xclip owns the selection
// from a child it forks, so its owning is awaited (up to 5 s) through
// probe, a connection of the caller's, and then its answering: a child not
// yet scheduled on a loaded machine would leave the first reader waiting
// longer than a conversion may. False when either did not happen.
inline bool put(Display* probe, const std::string& target, const std::string& input)
{
    const Atom clipboard = XInternAtom(probe, "CLIPBOARD", False);
    const ::Window before = XGetSelectionOwner(probe, clipboard);
    int status = -1;
    run("xclip -i -selection clipboard -t '" + target + "'", &input, &status);
    if (status != 0)
        return false;
    for (int waited = 0; XGetSelectionOwner(probe, clipboard) == before; waited += 10) {
        if (waited >= 5000)
            return false;
        poll(nullptr, 0, 10);
    }
    for (int waited = 0; get(target, &status) != input || status != 0; waited += 10) {
        if (waited >= 5000)
            return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

} // namespace xclip_tool
