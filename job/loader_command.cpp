#include "loader_command.h"

#include "core/hex.h"
#include "core/option_word.h"
#include "job/serial_staging.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace
{

void CheckByte(int value, int max, const char *what)
{
    if (value < 0 || value > max)
        throw std::runtime_error(std::string(what) + " must be 0 to " + std::to_string(max) +
                                 ", not " + std::to_string(value));
}

// Copies the chosen image onto its staged name, or, for the memory that takes the board's
// serial, writes it there once with the number in. A failed copy is never ignored, since the
// loader would then program whatever an earlier job left there. The bare staged name, as
// profiles saved by earlier versions after an upload hold it, means the staged file itself:
// nothing to copy.
void Stage(const std::string &chosen, const std::string &stagedName, const std::string &programDir,
           const TSerialBytes *serial)
{
    const std::string target = programDir + stagedName;
    const std::string source = StagingSource(chosen, stagedName, programDir);
    const bool staged = source == target || IsSameFile(source, target);
    if (staged && ExistingFilePath(target).empty())
        throw std::runtime_error("Cannot copy " + chosen + ": " + target + " does not exist");
    if (serial)
        StageSerial(source, target, *serial);
    else if (!staged)
        CopyFileReplacing(source, target);
}

} // namespace

std::string ComposeLoaderCommand(const TParams &params, const TPortTiming &port)
{
    std::string line = "ZVSEND  LPT=" + HexText(port.PortIndex, 2);
    line += " HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX";
    line += " DEVICE=" + params.DeviceName;
    line += " FFILE=" + params.FlashFile;
    if (!params.EEPROMFile.empty())
        line += " EFILE=" + params.EEPROMFile;
    line += " RAW=050300" + HexText(EncodeOptionBytes(params), 4);
    line += " RAW=1101" + HexText(port.ResetDelay * 3, 2);
    line += " RAW=0F01" + HexText(port.ErrorOnTime * 4, 2);
    line += " RAW=0D041004FF00";
    return line;
}

std::string StagingSource(const std::string &chosen, const std::string &stagedName,
                          const std::string &programDir)
{
    return chosen == stagedName ? programDir + stagedName : chosen;
}

TParams StagedSettings(const TParams &params)
{
    TParams staged = params;
    staged.FlashFile = StagedFlashName;
    if (!params.EEPROMFile.empty())
        staged.EEPROMFile = StagedEEPROMName;
    return staged;
}

std::string BuildLoaderCommand(const TParams &params, const TPortTiming &port,
                               const std::string &programDir, const TSerialBytes *serial)
{
    CheckByte(port.PortIndex, 2, "Port index");
    CheckByte(port.ResetDelay, MaxResetDelay, "Reset delay");
    CheckByte(port.ErrorOnTime, MaxErrorOnTime, "Error on-time");

    // The settings keep the chosen names, so that a profile saved afterwards names the real
    // images and the next upload stages them again.
    const bool serialInFlash = serial && serial->Memory == TSerialRule::Flash;
    const TSerialBytes *eepromSerial = serial && !serialInFlash ? serial : nullptr;
    Stage(params.FlashFile, StagedFlashName, programDir, serialInFlash ? serial : nullptr);
    TParams staged = StagedSettings(params);
    if (!params.EEPROMFile.empty()) {
        Stage(params.EEPROMFile, StagedEEPROMName, programDir, eepromSerial);
    } else if (eepromSerial) {
        StageSerial({}, programDir + StagedEEPROMName, *eepromSerial);
        staged.EEPROMFile = StagedEEPROMName;
    }

    const std::string line = ComposeLoaderCommand(staged, port);

    std::string echoName = CurrentDirectory();
    if (echoName.empty() || echoName.back() != '/')
        echoName += '/';
    echoName += LoaderEchoName;
    std::FILE *echo = std::fopen(LoaderEchoName, "wb");
    if (!echo)
        throw std::runtime_error("Cannot create file \"" + echoName + "\". " +
                                 std::strerror(errno));
    const std::string content = line + "\r\n";
    const bool written = std::fwrite(content.data(), 1, content.size(), echo) == content.size();
    const int error = errno;
    if (std::fclose(echo) != 0 || !written)
        throw std::runtime_error("Cannot write file \"" + echoName + "\". " +
                                 std::strerror(written ? errno : error));
    return line;
}
