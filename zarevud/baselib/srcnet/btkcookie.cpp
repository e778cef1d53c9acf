// This module implements the process-wide cookie map of maps.
#include "zarevud/baselib/srcnet/btkcookie.h"

btkCookieMapMap& btk_cookie_jar()
{
    static btkCookieMapMap s_jar;
    return s_jar;
}
