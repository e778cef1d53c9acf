// Keeps the X server's keyboard map (of DISPLAY) in a file and puts it back
// when it goes, for tests that load another map. Hold the X server lock
// while one lives.
#pragma once

#include <cstdlib>
#include <string>

class SavedKeymap {
public:
    explicit SavedKeymap(const std::string& file) : m_file(file)
    {
        m_saved = std::system(("xkbcomp -w 0 \"$DISPLAY\" " + m_file + " 2>/dev/null").c_str()) == 0;
    }
    ~SavedKeymap()
    {
        if (m_saved)
            (void)std::system(("xkbcomp -w 0 " + m_file + " \"$DISPLAY\" 2>/dev/null").c_str());
    }
    SavedKeymap(const SavedKeymap&) = delete;
    SavedKeymap& operator=(const SavedKeymap&) = delete;
    bool saved() const { return m_saved; }

private:
    std::string m_file;
    bool m_saved = false;
};
