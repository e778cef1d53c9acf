// Calls taken by name from a system library that is used only where it is
// installed (loaded at run time, never linked): each call lands in a typed
// slot, and the library counts as usable only when every slot was found.
#pragma once

#include <dlfcn.h>

class PlatOptionalCalls {
public:
    // The library by its file name, or none (found() is then false).
    explicit PlatOptionalCalls(const char* file_name) : library_(dlopen(file_name, RTLD_NOW | RTLD_LOCAL)) {}

    template <typename Call>
    void take(Call*& slot, const char* name)
    {
        slot = library_ ? reinterpret_cast<Call*>(dlsym(library_, name)) : nullptr;
        found_ = found_ && slot != nullptr;
    }

    // The library loaded and every call taken so far found. The library
    // stays loaded either way: the process keeps what it took from it.
    bool found() const { return found_; }

private:
    void* library_;
    bool found_ = library_ != nullptr;
};
