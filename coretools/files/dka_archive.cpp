// The installable archive handler.
#include "coretools/files/dka_archive.h"

namespace {

DkaArchiveOpenFn* s_open = nullptr;
DkaArchiveCloseFn* s_close = nullptr;

} // namespace

void dka_set_archive_handler(DkaArchiveOpenFn* open, DkaArchiveCloseFn* close)
{
    // The pair goes in whole or not at all: if either pointer is null, both slots become null and
    // any earlier pair is gone.
    const bool whole = open != nullptr && close != nullptr;
    s_open = whole ? open : nullptr;
    s_close = whole ? close : nullptr;
}

int32_t dka_has_archive_handler()
{
    // One slot answers for both, since the setter fills or clears them together.
    return s_open != nullptr ? 1 : 0;
}

int32_t dka_archive_open(dka* archive, dka** contents)
{
    if (s_open == nullptr)
        return DKA_ARCHIVE_NO_HANDLER;
    return s_open(archive, contents);
}

int32_t dka_archive_close(dka** contents)
{
    if (s_close == nullptr)
        return DKA_ARCHIVE_NO_HANDLER;
    return s_close(contents);
}
