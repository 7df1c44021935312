/*
 * Carries one loader job from the command-line words to an exit code. Transfer takes the parsed
 * command, looks its device up in the catalogue, loads the images against that device's memory
 * ranges and builds the job text, then hands everything to TransferJob. The steps append to one
 * shared report string, so a refused job still shows what was settled before the fault. Helpers
 * signal faults by throwing; RunLoader catches them and ReportLoaderFault picks the exit code. The
 * programmer folder is written only at the very end, once the checks have passed.
 */
#include "zvsend.h"

#include "command.h"
#include "formats/catalogue.h"
#include "formats/image.h"
#include "programmer.h"

#include "core/hex.h"
#include "core/option_word.h"
#include "platform/paths.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace
{

// Limits the ranges spelled out per image: with 11 segments the report lists 8 and adds "and 3
// more".
const std::size_t ShownRanges = 8;

std::string Range(const TAddressRange &range)
{
    return HexLiteral(range.First, 4) + "-" + HexLiteral(range.Last, 4);
}

// value / divisor with at most two decimals, the way a person writes it: 25, 1.25, 25.33.
std::string Quotient(unsigned value, unsigned divisor)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", double(value) / divisor);
    std::string s = buf;
    // The decimal point stops this loop, so zeros of the whole part survive: 30 / 3 goes from
    // "10.00" to "10." and then "10", while 5 / 4 stays "1.25".
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

std::string YesNo(unsigned flag)
{
    return flag ? "yes" : "no";
}

// Returns only a listed device without a fault and throws otherwise, so callers need not look at
// Fault() again.
TDeviceMemories ReadDevice(const std::string &name)
{
    const TCatalogue catalogue("devices.ini");
    if (!catalogue.Error().empty())
        throw std::runtime_error("Cannot read devices.ini: " + catalogue.Error());
    if (!catalogue.Exists())
        throw std::runtime_error("devices.ini not found in the working directory " +
                                 CurrentDirectory());
    const TCatalogueDevice entry = catalogue.Device(name);
    if (!entry.Listed)
        throw std::runtime_error("Device \"" + name + "\" is not a section of devices.ini");
    TDeviceMemories device = JudgeDevice(name, entry);
    if (!device.Fault().empty())
        throw std::runtime_error(device.Fault());
    return device;
}

// A bare name is looked for beside the loader first, where the wizard stages its images,
// then in the working directory; a name with a folder is taken as it is.
std::string LocateImage(const std::string &what, const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    // With an error_code, a path that can't be examined counts as absent and the search goes on
    // instead of throwing.
    std::error_code ec;
    const std::string beside = ProgramDirectory() + name;
    if (fs::is_regular_file(beside, ec))
        return beside;
    if (fs::is_regular_file(name, ec))
        return name;
    throw std::runtime_error(what + " " + name + " not found beside ZVSEND (" + ProgramDirectory() +
                             ") or in the working directory (" + CurrentDirectory() + ")");
}

struct TLoadedImage {
    std::vector<std::uint8_t> Bytes; // the memory range as programmed, unused bytes 0xFF
    unsigned Checksum = 0;

    std::string_view View() const
    {
        // Borrows the bytes without copying them, so the view is good only while Bytes is neither
        // resized nor destroyed.
        return {reinterpret_cast<const char *>(Bytes.data()), Bytes.size()};
    }
};

// Reads, checks and reports one image against the device memory it is written to.
TLoadedImage LoadImage(std::string &out, const std::string &label, const std::string &name,
                       const TDeviceArea &area)
{
    // The located path serves for reading only; messages and the report keep the name as the
    // command line gave it.
    TMemoryImage image = ReadImageFile(LocateImage(label, name), name);
    CheckImageFits(image, name, area);

    std::string ranges;
    for (std::size_t i = 0; i < image.Segments.size() && i < ShownRanges; ++i) {
        const TImageSegment &s = image.Segments[i];
        ranges += (i ? " " : "") + Range(s.Range());
    }
    if (image.Segments.size() > ShownRanges)
        ranges += " and " + std::to_string(image.Segments.size() - ShownRanges) + " more";
    // Must be complete before ImageBytes below, which is given the image by move.
    const std::string described = std::string(ImageFormatName(image.Format)) + ", " + ranges +
                                  ", " + std::to_string(image.ByteCount()) + " bytes";

    TLoadedImage loaded{ImageBytes(std::move(image), area.Range)};
    unsigned sum = 0;
    // The sum runs over the whole memory range, fill included, so the same image gets another
    // checksum on a device with a larger area: four more unused bytes add 4 * 255 = 0x3FC. Only
    // the low 16 bits are kept, so 0x12345 becomes 0x2345.
    for (std::uint8_t b : loaded.Bytes)
        sum += b;
    loaded.Checksum = sum & 0xFFFF;
    out += label + ": " + name + ", " + described + ", checksum " + HexLiteral(loaded.Checksum, 4) +
           "\n";
    return loaded;
}

void ReportOptions(std::string &out, std::uint16_t word)
{
    TParams o;
    // The decoded fields serve directly as indexes into the item tables below, so the tables must
    // stay in step with the values DecodeOptionBytes yields.
    DecodeOptionBytes(word, o);
    out += "Option bytes: " + HexLiteral(word, 4) + "\n";
    out += std::string("  Port C interrupt: ") + PortCItems[o.PortCInterrupt] + "\n";
    out += std::string("  Security: ") + SecurityItems[o.ReadOutProtection] + "\n";
    out += std::string("  ") + ClockFilterText + ": " + YesNo(o.ClockFilter) + "\n";
    out += std::string("  ") + ResetOnHaltText + ": " + YesNo(o.ResetOnHalt) + "\n";
    out += std::string("  ") + HardwareWatchdogText + ": " + YesNo(o.HardwareWatchdog) + "\n";
    out += std::string("  Oscillator: ") + OscillatorItems[o.Oscillator].Text + "\n";
    out +=
        std::string("  Low voltage detection: ") + LowVoltageItems[o.LowVoltageDetect].Text + "\n";
}

int Transfer(const TLoaderCommand &cmd, std::string &out)
{
    const std::string resetDelay = Quotient(cmd.ResetDelay, 3) + " microseconds";
    const std::string onTime = Quotient(cmd.ErrorOnTime, 4) + " seconds";
    out += "Device: " + cmd.Device + "\n" + "Port: LPT " + std::to_string(cmd.PortIndex + 1) + "\n";
    ReportOptions(out, cmd.OptionWord);
    out += "Reset delay: " + resetDelay + "\n" + "Error on-time: " + onTime + "\n";

    const TDeviceMemories device = ReadDevice(cmd.Device);
    out += "Flash: " + Range(device.Flash.Range) +
           ", EEPROM: " + (device.EEPROM.Known ? Range(device.EEPROM.Range) : "none") + "\n";
    // Settled before any image is read; the EEPROM branch below uses the device's EEPROM range
    // without testing Known again.
    if (!cmd.EEPROMFile.empty() && !device.EEPROM.Known)
        throw std::runtime_error(cmd.Device + " has no EEPROM, but EFILE= names " + cmd.EEPROMFile);

    const TLoadedImage flash = LoadImage(out, "Flash image", cmd.FlashFile, device.Flash);
    // The files view the bytes in place: an image is the biggest thing the loader holds.
    std::vector<std::pair<std::string, std::string_view>> files{
        {ProgrammerFlashFile, flash.View()}};
    // The programmer folder code recognises a job file by its opening "[Job]" line followed by
    // "Device=", so these must stay first. The port is written from zero here, 00 for the port the
    // report calls LPT 1.
    std::string job = "[Job]\nDevice=" + cmd.Device + "\nPort=0" + std::to_string(cmd.PortIndex) +
                      "\nHVER=" + cmd.HardwareVersion + "\nSVER=" + cmd.SoftwareVersion +
                      "\nBOOTBLOCK=" + cmd.BootBlock +
                      "\nOptionBytes=" + HexText(cmd.OptionWord, 4) + "\nResetDelay=" + resetDelay +
                      "\nErrorOnTime=" + onTime + "\nRAW=";
    for (std::size_t i = 0; i < cmd.Raw.size(); ++i)
        job += (i ? " " : "") + cmd.Raw[i];
    job += "\nFlashRange=" + Range(device.Flash.Range) +
           "\nFlashChecksum=" + HexLiteral(flash.Checksum, 4) + "\n";
    // Declared outside the branch because files keeps a view of its bytes until TransferJob has
    // run.
    TLoadedImage eeprom;
    if (!cmd.EEPROMFile.empty()) {
        eeprom = LoadImage(out, "EEPROM image", cmd.EEPROMFile, device.EEPROM);
        files.emplace_back(ProgrammerEEPROMFile, eeprom.View());
        job += "EEPROMRange=" + Range(device.EEPROM.Range) +
               "\nEEPROMChecksum=" + HexLiteral(eeprom.Checksum, 4) + "\n";
    }
    // This entry is a view of job too, so nothing may be appended to job after this point.
    files.emplace_back(ProgrammerJobFile, job);

    const std::string folder = ProgrammerFolder();
    const unsigned count = TransferJob(folder, files);
    // In full: the report is read away from the folder the loader ran in.
    out += "Job transferred to " + fs::absolute(folder).lexically_normal().string() +
           " (transfer " + std::to_string(count) + ")\n";
    return LoaderTransferred;
}

// The one place where the loader's faults become its exit codes: a command line it can't take
// is its 2, any other fault refuses the job (1); the report's last line says why. Call it only
// while an exception is being handled.
TLoaderExit ReportLoaderFault(std::string &out)
{
    try {
        // Rethrowing lets the handlers sort the current exception by type; with none in flight
        // this would call std::terminate. TCommandLineError has to be caught first, as it is
        // itself a std::exception.
        throw;
    } catch (const TCommandLineError &error) {
        out += std::string("Job not transferred: ") + error.what() + "\n";
        return LoaderBadCommandLine;
    } catch (const std::exception &error) {
        out += std::string("Job not transferred: ") + error.what() + "\n";
        return LoaderJobRefused;
    }
}

} // namespace

int RunLoader(const std::vector<std::string> &words, std::string &out)
{
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        out += LoaderUsage;
        return LoaderTransferred;
    }
    try {
        // Thrown inside the try so that an empty command line takes the same path as a malformed
        // one and ends with LoaderBadCommandLine.
        if (words.empty())
            throw TCommandLineError("No job given; ZVSEND --help shows the command line");
        return Transfer(ParseLoaderCommand(words), out);
    } catch (const std::exception &) {
        return ReportLoaderFault(out);
    }
}
