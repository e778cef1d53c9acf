// Path records and the multibyte path helpers over outside text: a parsed
// path's positions lie inside its text, its text parses again to itself,
// appending and joining parse their result, and the helpers stay inside an
// output buffer of the size they promise (both inputs, one separator and
// the terminator).
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srcsys/btkfspath.h"
#include "zarevud/rtlcore/btk_text_table.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void check_record(const btkFSPath& path)
{
    const int16_t length = path.Length();
    if (path.IsEmpty()) {
        ZV_FUZZ_CHECK(path.WideText() == nullptr || path.WideText()[0] == 0);
        return;
    }
    ZV_FUZZ_CHECK(std::char_traits<char16_t>::length(path.WideText()) == static_cast<size_t>(length));
    for (const int16_t position : {path.ServerPosition(), path.DrivePosition(), path.RootPosition(),
                                   path.DirectoryPosition(), path.NamePosition()})
        ZV_FUZZ_CHECK(position >= -1 && position <= length);
}

}  // namespace

ZV_FUZZ_TARGET(fspath)
{
    FuzzInput in(data, size);
    const uint8_t choice = in.Byte();
    const std::string first(in.ShortText(96));
    const std::string second(in.Rest());

    if (choice & 1) {
        // The helpers, with an output of exactly the promised size.
        const std::string base = first.substr(0, first.find('\0'));
        const std::string relative = second.substr(0, second.find('\0'));
        char* output = new char[base.size() + relative.size() + 2];
        int32_t name = 0;
        (void)btkPathKind(base.c_str());
        const int32_t normalised = btkPathNormaliseSeparators(output, base.c_str(), &name);
        ZV_FUZZ_CHECK(normalised >= 0 && static_cast<size_t>(normalised) <= base.size());
        ZV_FUZZ_CHECK(name >= -1 && name <= normalised);
        const int32_t joined = btkPathJoinNormalise(output, base.c_str(), (choice & 2) ? nullptr : relative.c_str(), &name);
        ZV_FUZZ_CHECK(joined >= -1 && joined <= static_cast<int32_t>(base.size() + relative.size() + 1));
        delete[] output;
        return;
    }

    // The wide form takes the first text's bytes in pairs, so that every
    // unit (surrogates too) can occur.
    std::u16string wide;
    for (size_t i = 0; i + 1 < first.size(); i += 2)
        wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(first[i]) | (static_cast<uint8_t>(first[i + 1]) << 8)));
    wide = wide.substr(0, wide.find(u'\0'));
    btkFSPath path;
    const bool parsed = (choice & 2) ? path.SetText(first.c_str()) : path.SetWideText(wide.c_str());
    check_record(path);
    if (parsed && !path.IsEmpty()) {
        // The normalised text is a fixed point.
        btkFSPath again;
        ZV_FUZZ_CHECK(again.SetWideText(path.WideText()));
        ZV_FUZZ_CHECK(std::u16string(again.WideText()) == std::u16string(path.WideText()));
        // A prefixed text parses literally, where no ".." is resolved and so
        // none is marked as left unresolved: that flag is compared only
        // for texts without the prefix.
        const bool prefixed = std::u16string(path.WideText()).rfind(u"\\\\?\\", 0) == 0;
        const uint32_t compared = prefixed ? ~uint32_t(BTK_PATH_UNRESOLVED_UP) : ~uint32_t(0);
        ZV_FUZZ_CHECK((again.Flags() & compared) == (path.Flags() & compared));
        // The multibyte text is there exactly when the locale's encoding
        // holds every unit.
        size_t bytes = 0;
        const bool convertible = btk_wide_to_mbs_buf(nullptr, 0, &bytes, path.WideText(),
                                                   static_cast<size_t>(path.Length())) == 0;
        const char* text = path.Text();
        ZV_FUZZ_CHECK(convertible == (text != nullptr));
        if (text != nullptr)
            ZV_FUZZ_CHECK(std::strlen(text) == bytes);
    }

    btkFSPath copy(path);
    check_record(copy);
    switch ((choice >> 2) % 4) {
    case 0: (void)copy.AppendText(second.c_str()); break;
    case 1: (void)copy.JoinText(second.c_str()); break;
    case 2: (void)copy.JoinString(btkString(second.c_str())); break;
    case 3: {
        btkFSPath joined = path + second.c_str();
        check_record(joined);
        btkFSPath resolved = joined.ResolveTrailingDots();
        check_record(resolved);
        break;
    }
    }
    check_record(copy);
}
