/*
 * Prepares a loader run: checks the timings, copies the images to fixed names, composes the
 * command line and leaves a copy of it in the working directory. The timings are checked before
 * any file is touched, and the settings switch to the staged names only once both copies have
 * succeeded.
 */
#include "loader_command.h"

#include "core/option_word.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

std::string Hex(unsigned value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

// Keeps a scaled timing within two hex digits; a larger value would print a third and lengthen the
// RAW field.
void CheckByte(int value, int max, const char *what)
{
    if (value < 0 || value > max)
        throw std::runtime_error(std::string(what) + " must be 0 to " + std::to_string(max) + ", not "
                                 + std::to_string(value));
}

// Copies the chosen image onto its staged name. A failed copy is never ignored, since the
// loader would then program whatever an earlier job left there. The bare staged name is what
// the settings hold after an upload, and means the staged file itself: nothing to copy.
void Stage(const std::string &chosen, const std::string &stagedName, const std::string &programDir)
{
    // Plain concatenation, which is why programDir must end with a separator.
    const std::string target = programDir + stagedName;
    if (chosen == stagedName || IsSameFile(chosen, target)) {
        if (ShortPath(target).empty())
            throw std::runtime_error("Cannot copy " + chosen + ": " + target + " does not exist");
        return;
    }
    CopyFileReplacing(chosen, target);
}

} // namespace

std::string ComposeLoaderCommand(const TParams &params, const TPortTiming &port)
{
    std::string line = "ZVSEND  LPT=" + Hex(port.PortIndex, 2);
    line += " HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX";
    line += " DEVICE=" + params.DeviceName;
    line += " FFILE=" + params.FlashFile;
    // Without an EEPROM image the EFILE option is left out altogether.
    if (!params.EEPROMFile.empty())
        line += " EFILE=" + params.EEPROMFile;
    line += " RAW=050300" + Hex(EncodeOptionBytes(params), 4);
    // A delay of 2 gives 06; the limit of 85 gives 255, or FF.
    line += " RAW=1101" + Hex(port.ResetDelay * 3, 2);
    // The limit of 63 gives 252, or FC.
    line += " RAW=0F01" + Hex(port.ErrorOnTime * 4, 2);
    line += " RAW=0D041004FF00";
    return line;
}

TParams StagedSettings(const TParams &params)
{
    TParams staged = params;
    staged.FlashFile = StagedFlashName;
    if (!params.EEPROMFile.empty())
        staged.EEPROMFile = StagedEEPROMName;
    return staged;
}

std::string BuildLoaderCommand(TParams &params, const TPortTiming &port, const std::string &programDir)
{
    CheckByte(port.PortIndex, 2, "Port index");
    CheckByte(port.ResetDelay, MaxResetDelay, "Reset delay");
    CheckByte(port.ErrorOnTime, MaxErrorOnTime, "Error on-time");

    const std::string chosenFlash = params.FlashFile;
    const std::string chosenEEPROM = params.EEPROMFile;
    Stage(chosenFlash, StagedFlashName, programDir);
    if (!chosenEEPROM.empty())
        Stage(chosenEEPROM, StagedEEPROMName, programDir);
    // From here on the caller's settings hold the staged names, even if writing the echo file
    // fails.
    params = StagedSettings(params);

    const std::string line = ComposeLoaderCommand(params, port);

    std::string echoName = CurrentDirectory();
    if (echoName.empty() || echoName.back() != '/')
        echoName += '/';
    echoName += LoaderEchoName;
    std::FILE *echo = std::fopen(LoaderEchoName, "wb");
    if (!echo)
        throw std::runtime_error("Cannot create file \"" + echoName + "\". " + std::strerror(errno));
    const std::string content = line + "\r\n";
    // errno is saved before fclose can change it. Buffered data may reach the disk only in fclose,
    // so its result counts as a write error too.
    const bool written = std::fwrite(content.data(), 1, content.size(), echo) == content.size();
    const int error = errno;
    if (std::fclose(echo) != 0 || !written)
        throw std::runtime_error("Cannot write file \"" + echoName + "\". " + std::strerror(written ? errno : error));
    return line;
}
