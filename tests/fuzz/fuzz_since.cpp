// The moment `--records --since` takes. Any input either is refused with std::invalid_argument
// or gives a moment in the records' own form, which reads back as itself.

#include "fuzz_support.h"
#include "job/since_instant.h"

#include <regex>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::regex stored(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
    std::string moment;
    try {
        moment = SinceInstant(std::string(reinterpret_cast<const char *>(data), size));
    } catch (const std::invalid_argument &) {
        return 0;
    }
    FUZZ_CHECK(std::regex_match(moment, stored));
    FUZZ_CHECK(SinceInstant(moment) == moment);
    return 0;
}
