// Test helper: a fresh directory under the host's temporary directory,
// removed with everything in it when the helper goes out of scope.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>

class ScratchDir {
public:
    ScratchDir() : ScratchDir(std::getenv("TMPDIR")) {}
    // A fresh directory under base ("/tmp" when base is null or empty).
    // A base that cannot hold it (a TMPDIR an earlier test removed) gives
    // way to "/tmp"; without any, the process ends, since every name
    // joined to an empty path would land in the root folder.
    explicit ScratchDir(const char* base)
    {
        for (const char* folder : { base, "/tmp" }) {
            if (folder == nullptr || folder[0] == 0)
                continue;
            std::string pattern = std::string(folder) + "/zv_test_XXXXXX";
            if (mkdtemp(pattern.data()) != nullptr) {
                m_path = pattern;
                return;
            }
        }
        std::fprintf(stderr, "ScratchDir: no temporary folder can be made\n");
        std::abort();
    }
    ~ScratchDir()
    {
        if (!m_path.empty())
            nftw(m_path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }
    // The path of name inside the directory.
    [[nodiscard]] std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    static int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
    std::string m_path;
};

// Writes text into a new file at path; false when it cannot.
inline bool write_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// The contents of the file at path ("" when it cannot be read).
inline std::string read_file(const std::string& path)
{
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}
