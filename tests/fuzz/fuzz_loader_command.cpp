// The loader's command line. Input starting with 'R': the rest is a device name taken the
// whole way, composed into the wizard's line, split by the process runner and parsed by the
// loader, which must get the name back. Otherwise: words separated by NUL, parsed as they are;
// the only failure allowed is a refused command line.

#include "fuzz_support.h"
#include "job/loader_command.h"
#include "loader/command.h"
#include "platform/execute.h"

namespace
{

// The loader joins the name's words up to the next one that starts with FFILE=.
bool EndsBeforeFlashFile(const std::string &name)
{
    const std::vector<std::string> words = SplitCommandLine(name);
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i].compare(0, 6, "FFILE=") == 0)
            return false;
    return true;
}

void RoundTrip(const std::string &name)
{
    TParams params;
    params.DeviceName = name;
    params.FlashFile = StagedFlashName;
    params.EEPROMFile = StagedEEPROMName;
    const std::string line = ComposeLoaderCommand(params, TPortTiming());
    std::vector<std::string> words = SplitCommandLine(line);
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i)
        joined += (i ? " " : "") + words[i];
    FUZZ_CHECK(joined == line);
    FUZZ_CHECK(words.front() == "ZVSEND");
    words.erase(words.begin());

    std::string expected = name;
    while (!expected.empty() && expected.back() == ' ')
        expected.pop_back();
    try {
        const TLoaderCommand cmd = ParseLoaderCommand(words);
        FUZZ_CHECK(!EndsBeforeFlashFile(name) || cmd.Device == expected);
        FUZZ_CHECK(!EndsBeforeFlashFile(name) || cmd.FlashFile == StagedFlashName);
    } catch (const TCommandLineError &) {
        FUZZ_CHECK(expected.empty() || !EndsBeforeFlashFile(name));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 0 && data[0] == 'R') {
        RoundTrip(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
        return 0;
    }
    const std::vector<std::string> words = SplitInput(data, size, size + 1);
    try {
        const TLoaderCommand cmd = ParseLoaderCommand(words);
        FUZZ_CHECK(!cmd.Device.empty() && !cmd.FlashFile.empty());
    } catch (const TCommandLineError &) {
    }
    return 0;
}
