// This module implements the locator routines over the toolkit's field
// splitting with its default flags: adjacent delimiters count as one, and
// empty leading or trailing fields are not counted.
#include "zarevud/baselib/srcnet/btkurl.h"

#include <cstdlib>

namespace {

// All fields of text from index first to the end.
btkString fields_from(const btkString& text, int first, const char* delimiters)
{
    // Asking for a first field past the end gives an empty string, as for "http:" with first 1.
    const int count = text.CountTokens(delimiters, 0);
    return count > first ? text.GetFields(first, count - first, delimiters, 0) : btkString::MakeEmpty();
}

struct DefaultPort {
    const char* scheme;
    int32_t port;
};

// The names must be in lower case, because btk_url_parse lowers the scheme before it compares.
constexpr DefaultPort DEFAULT_PORTS[] = {{"http", 80}, {"https", 443}, {"ftp", 21}};

} // namespace

bool btk_url_split(const btkString& text, btkString& scheme, btkString& host, int32_t& port, btkString& user,
                   btkString& password, btkString& path)
{
    btkString rest;
    if (text.StartsWith("/")) {
        scheme = btkString::MakeEmpty();
        rest = text;
    } else {
        scheme = text.GetToken(":", 0, 0);
        rest = fields_from(text, 1, ":");
    }
    if (rest.Length() == 0)
        return false;

    const btkString authority = rest.GetToken("/", 0, 0);
    btkString host_part = authority;
    btkString user_info = btkString::MakeEmpty();
    const int at_fields = authority.CountTokens("@", 0);
    // An empty trailing field is not counted, so "user@" has one field and needs the second test.
    if (at_fields > 1 || authority.EndsWith("@")) {
        if (authority.EndsWith("@")) {
            user_info = authority.GetFields(0, at_fields, "@", 0);
            host_part = btkString::MakeEmpty();
        } else {
            // The last '@' separates the host: "a@b@host" gives the user information "a@b" and the
            // host "host".
            user_info = authority.GetFields(0, at_fields - 1, "@", 0);
            host_part = authority.GetToken("@", at_fields - 1, 0);
        }
    }
    if (user_info.CountTokens(":", 0) < 2) {
        user = user_info;
        password = btkString::MakeEmpty();
    } else {
        user = user_info.GetToken(":", 0, 0);
        password = user_info.GetToken(":", 1, 0);
    }

    if (host_part.CountTokens(":", 0) < 2) {
        port = -1;
        host = host_part;
    } else {
        // Text without leading digits converts to 0, which btk_url_parse refuses.
        port = static_cast<int32_t>(std::atoi(host_part.GetToken(":", 1, 0).Text()));
        host = host_part.GetToken(":", 0, 0);
    }

    if (host.Length() > 0 || user.Length() > 0) {
        path = btkString::TextConcat("/", fields_from(rest, 1, "/"));
        // The field count leaves out an empty last field, so the final slash of "//host/a/" is put
        // back to give "/a/". For "//host/" the path is already "/" and must not get a second one.
        if (rest.EndsWith("/") && !path.EndsWith("/"))
            path.AppendChar('/');
    } else {
        path = btkString::MakeEmpty();
    }
    return true;
}

bool btk_url_parse(const btkString& text, btkString& scheme, btkString& host, int32_t& port, btkString& path)
{
    btkString user;
    btkString password;
    if (!btk_url_split(text, scheme, host, port, user, password, path))
        return false;
    // An explicit port wins over the scheme's. By now the split has written the outputs, so a
    // false result from here on leaves them changed.
    if (port == -1) {
        const btkString lower = scheme.Lower();
        for (const DefaultPort& entry : DEFAULT_PORTS)
            if (lower.EqualsText(entry.scheme))
                port = entry.port;
        if (port == -1)
            return false;
    }
    if (port == 0)
        return false;
    if (user.Length() > 0) {
        btkString full = user;
        if (password.Length() > 0) {
            full.AppendChar(':');
            full.AppendString(password);
        }
        full.AppendChar('@');
        full.AppendString(host);
        host = full;
    }
    return true;
}
