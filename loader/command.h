#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A command line the loader can't act on; the loader exits with its own code for these.
class TCommandLineError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// One loader job as the wizard's command line describes it.
struct TLoaderCommand {
    int PortIndex = 0; // LPT=00..02
    std::string HardwareVersion;
    std::string SoftwareVersion;
    std::string BootBlock;
    std::string Device;
    std::string FlashFile;
    std::string EEPROMFile; // empty without EFILE=
    std::uint16_t OptionWord = 0;
    std::uint8_t ResetDelay = 0;          // thirds of a microsecond
    std::uint8_t ErrorOnTime = 0;         // quarter seconds
    std::vector<std::uint8_t> FixedValue; // data of RAW=0D
    std::vector<std::string> Raw;         // the RAW= values as given, in order
};

// Takes the words after the program name. The wizard starts the loader without a shell and
// splits its line on spaces, so a device name with spaces comes as several words; they are
// joined again up to FFILE=. Throws TCommandLineError naming the piece at fault.
TLoaderCommand ParseLoaderCommand(const std::vector<std::string> &words);

extern const char *const LoaderUsage;
