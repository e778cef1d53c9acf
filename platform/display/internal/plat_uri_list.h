// The text/uri-list another program offers in a drop, read into the local
// files it names and the link it stands for when it names none. The list is
// the other program's bytes: nothing in it is trusted. Any thread.
#pragma once

#include <string>
#include <vector>

// What a uri-list holds.
struct PlatUriList {
    std::vector<std::string> files; // local paths (bytes as decoded, UTF-8 when the source wrote it), in order
    std::string url;                // the first URI that is no file: URI; empty when there is none
};

// The local path of a file: URI, percent-decoded; false for another URI,
// another host's file, or one that does not decode to a plain absolute
// path (a query or fragment, a NUL, a bad escape, a relative name).
[[nodiscard]] bool plat_path_of_file_uri(const std::string& uri, std::string* path);

// Reads a uri-list: one URI a line (LF or CR LF), '#' lines are comments.
// File URIs of this host become files; other file: URIs are neither files
// nor links, as they would reach the receiver as a one-name file list.
[[nodiscard]] PlatUriList plat_read_uri_list(const std::string& bytes);
