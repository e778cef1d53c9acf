// The cookie record of the socket layer's HTTP side and the maps that hold
// it: cookies by name, maps of them by a second key (one process-wide
// instance lives from start-up to exit), and text by text. The maps keep
// their entries sorted by key; copying an entry copies the key and
// copy-constructs the value.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkstring.h"

struct httpCookie {
    int32_t version = 0;
    btkString name;
    btkString value;
    btkString domain;
    btkString path;
    bool secure = false;
    btkString comment;
    int64_t expires = 0;
    btkString port_list;
    btkString comment_url;
    bool discard = false;
    btkString max_age;
    bool http_only = false;
};

using btkCookieMap = btkStringMap<httpCookie>;
using btkCookieMapMap = btkStringMap<btkStringMap<httpCookie>>;
using btkTextMap = btkStringMap<btkString>;

// The process-wide map of cookie maps; made on first use, emptied at exit.
[[nodiscard]] btkCookieMapMap& btk_cookie_jar();
