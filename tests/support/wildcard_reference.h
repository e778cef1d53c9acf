// The plain recursive wildcard matcher over ASCII (* ? [a-z] and
// backslash), trying the rest of the pattern at every position after each
// star: exponential, so only for short texts, and the reference that the
// bounded matcher of the string class must agree with.
#pragma once

inline bool reference_match(const char* text, const char* pattern)
{
    for (;;) {
        if (*pattern == 0)
            return *text == 0;
        switch (*pattern) {
        case '?':
            if (*text == 0)
                return false;
            text++;
            pattern++;
            continue;
        case '*':
            pattern++;
            if (*pattern == 0)
                return true;
            for (; *text; text++) {
                if (reference_match(text, pattern))
                    return true;
            }
            return false;
        case '[': {
            if (*text == 0)
                return false;
            const char* p = pattern + 1;
            bool matched = false;
            while (!matched) {
                if (*p == 0 || *p == ']')
                    return false;
                if (p[1] == '-' && p[2] != 0 && p[2] != ']') {
                    matched = *text >= p[0] && *text <= p[2];
                    p += 3;
                } else {
                    matched = *text == *p;
                    p++;
                }
            }
            while (*p && *p != ']')
                p++;
            if (*p == 0)
                return false;
            text++;
            pattern = p + 1;
            continue;
        }
        case '\\':
            pattern++;
            if (*pattern == 0)
                return false;
            [[fallthrough]];
        default:
            if (*text != *pattern)
                return false;
            text++;
            pattern++;
            continue;
        }
    }
}
