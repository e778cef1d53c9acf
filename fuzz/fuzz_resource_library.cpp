// Resource libraries from outside: the directory walk over any image finds
// data only inside the image and enumerates without harm.
#include "fuzz/fuzz_target.h"

#include "coretools/messages/internal/qor_resdll_internal.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

void count_name(void* data, void*, const char* name, intptr_t)
{
    ZV_FUZZ_CHECK(name != nullptr);
    *static_cast<int32_t*>(data) += 1;
}

} // namespace

ZV_FUZZ_TARGET(resource_library)
{
    if (size > INT_MAX)
        return;
    // The keys sought: the raw-data type and id 1, or the name "NAME" of
    // type "TYPE", chosen by the first byte.
    FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    const ResourceKey raw_data{10, nullptr};
    const ResourceKey id_one{1, nullptr};
    const ResourceKey named_type{-1, u"TYPE"};
    const ResourceKey named{-1, u"NAME"};
    const ResourceKey* type = choice & 1 ? &named_type : &raw_data;
    const ResourceKey* name = choice & 2 ? &named : &id_one;
    const std::string image(input.Rest());
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image.data());
    const int32_t image_size = static_cast<int32_t>(image.size());

    uint32_t found_size = 0;
    const unsigned char* found = resdll_walk_find(bytes, image_size, type, name, &found_size);
    if (found != nullptr) {
        ZV_FUZZ_CHECK(found >= bytes && found <= bytes + image_size);
        ZV_FUZZ_CHECK(found_size <= static_cast<uint32_t>(bytes + image_size - found));
    }
    int32_t called = 0;
    const ResourceDllEnumCallback callback{count_name, &called, 0};
    std::u16string name_buffer(RESDLL_NAME_MAX_UNITS + 1, u'\0');
    const int32_t count = resdll_walk_enumerate(bytes, image_size, type, &callback, nullptr, name_buffer.data());
    ZV_FUZZ_CHECK(count == -1 || count == called);
}
