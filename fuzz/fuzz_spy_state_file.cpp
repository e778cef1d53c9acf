// State files of the inspection tool from outside: the whole input is the
// text of a file, scanned once with every block wanted and once with the
// blocks of devices whose name begins with "x" passed over. Whatever the
// text, nothing reads outside it, every block found is one the text
// closed, and each attribute name is a whole word without blanks or
// parentheses.
#include "fuzz/fuzz_target.h"

#include <cctype>
#include <string>
#include <vector>

#include "ui/spy/spy_state_file.h"

namespace {

size_t spy_state_openings(const char* text, size_t size)
{
    size_t count = 0;
    for (size_t i = 0; i < size; ++i)
        count += text[i] == '(' ? 1 : 0;
    return count;
}

bool spy_state_is_word(const std::string& word)
{
    if (word.empty())
        return false;
    for (const char c : word) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == '(' || c == ')')
            return false;
    }
    return true;
}

} // namespace

ZV_FUZZ_TARGET(spy_state_file)
{
    const char* text = reinterpret_cast<const char*>(data);
    const std::vector<ui_spy_state_block> all = _ui_spy_state_scan(text, size, nullptr);
    const std::vector<ui_spy_state_block> some =
        _ui_spy_state_scan(text, size, [](const std::string& device, const std::string&) {
            return device.empty() || device[0] != 'x';
        });
    const size_t openings = spy_state_openings(text, size);
    ZV_FUZZ_CHECK_MSG(all.size() <= openings, "no more blocks than opening parentheses");
    ZV_FUZZ_CHECK_MSG(some.size() <= openings, "no more blocks than opening parentheses");
    for (const ui_spy_state_block& block : all) {
        ZV_FUZZ_CHECK(block.class_name.size() <= size);
        ZV_FUZZ_CHECK(block.device.size() + block.component.size() < size);
        ZV_FUZZ_CHECK_MSG(block.attributes.size() <= openings, "no more attributes than opening parentheses");
        for (const std::string& name : block.attributes)
            ZV_FUZZ_CHECK_MSG(name.empty() || spy_state_is_word(name), "attribute name: " + name);
    }
    for (const ui_spy_state_block& block : some)
        ZV_FUZZ_CHECK_MSG(block.device.empty() || block.device[0] != 'x', "a passed-over block: " + block.device);
}
