// Resource locators of the socket layer: btk_url_split cuts a locator such
// as "net://host:5000/path" or "http://user:pw@host/a/" into its parts, and
// btk_url_parse completes the port from the scheme. Both are pure functions
// of their text.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkstring.h"

// Scheme, host, port (-1 when the text gives none), user, password and path.
// False when nothing follows the scheme; the outputs then hold what was set.
bool btk_url_split(const btkString& text, btkString& scheme, btkString& host, int32_t& port, btkString& user,
                   btkString& password, btkString& path);
// As btk_url_split, with a missing port taken from the scheme (http 80,
// https 443, ftp 21, in any case); false for another scheme without a port
// or a port of 0. With user information the host becomes
// "user:password@host" (or "user@host" without a password).
bool btk_url_parse(const btkString& text, btkString& scheme, btkString& host, int32_t& port, btkString& path);
