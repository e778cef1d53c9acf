// Property maps read from their tagged text form (saved maps and log
// configurations are outside input): any text is read or refused without
// harm, and a map that was read prints a text that reads back to the same
// text. A map given any name and value bytes directly prints only text that
// reads back.
#include "fuzz/fuzz_target.h"

#include "zarevud/baselib/srclog/btkpropmap.h"
#include "zarevud/rtlcore/btk_errors.h"

#include <string>

namespace {

// A map released, not deleted, when it goes out of scope.
struct CountedMap {
    btkPropertyMap* map = new btkPropertyMap;
    CountedMap() { map->AddRef(); }
    ~CountedMap() { map->Release(); }
    CountedMap(const CountedMap&) = delete;
    CountedMap& operator=(const CountedMap&) = delete;
};

std::string printed(btkPropertyMap& map)
{
    btkString text;
    ZV_FUZZ_CHECK(map.ToText(text, '\x05', '\x06') == E_OK);
    return text.Text() ? text.Text() : "";
}

// A field set directly with any name and value bytes (the input's halves,
// each to its first NUL): when the map's text is written, it reads back to
// the same text.
void check_set_field(const std::string& raw)
{
    const std::string name = raw.substr(0, raw.size() / 2).c_str();
    const std::string value = raw.substr(raw.size() / 2).c_str();
    CountedMap set;
    if (set.map->SetFromText(name.c_str(), value.c_str()) != E_OK)
        return;
    btkString text;
    if (set.map->ToText(text, '\x05', '\x06') != E_OK)
        return;
    const std::string once = text.Text() ? text.Text() : "";
    CountedMap read;
    ZV_FUZZ_CHECK_MSG(read.map->FromText(once.c_str(), '\x05', '\x06') == E_OK, once);
    ZV_FUZZ_CHECK_MSG(printed(*read.map) == once, once);
}

}  // namespace

ZV_FUZZ_TARGET(propmap)
{
    const std::string raw(reinterpret_cast<const char*>(data), size);
    check_set_field(raw);
    const std::string text = raw.substr(0, raw.find('\0'));
    CountedMap first;
    if (first.map->FromText(text.c_str(), '\x05', '\x06') != E_OK) {
        ZV_FUZZ_CHECK_MSG(first.map->Count() == 0, "a refused text leaves the map empty");
        return;
    }
    const std::string once = printed(*first.map);
    CountedMap second;
    ZV_FUZZ_CHECK_MSG(second.map->FromText(once.c_str(), '\x05', '\x06') == E_OK, once);
    ZV_FUZZ_CHECK_MSG(printed(*second.map) == once, once);
}
