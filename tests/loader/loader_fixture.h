#pragma once

#include "loader/programmer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

// What the tests of ZVSEND as a whole process share: running it, and a folder with its own copy.

namespace fs = std::filesystem;

struct TRun {
    int Code = -1;
    std::string Output;

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string Last() const
    {
        const auto lines = Lines();
        return lines.empty() ? std::string() : lines.back();
    }
};

// Runs the loader as the wizard does: no shell, the given words, in folder cwd.
// A loader that hangs is ended by the alarm, which outlives the exec.
TRun RunProcess(const fs::path &exe, const fs::path &cwd, const std::vector<std::string> &words,
                const std::string &programmerDir = {}, rlim_t fileSizeLimit = RLIM_INFINITY);

// The wizard's line as ZVSEND's arguments: its words without the program name.
std::vector<std::string> Arguments(const std::string &line);

const char *const Catalogue = "[ST72F324J6]\r\nFlashSize=32768\r\nEEPROMSize=0\r\n"
                              "[ST7 Test Part E2]\r\nFlashSize=8192\r\nEEPROMSize=$80\r\n"
                              "[ST72F321R9]\r\nFlashSize=61440\r\n"
                              "[Broken Part]\r\nFlashSize=70000\r\n";

// 0x8000..0x800F = 0..15 and the reset vector 0x8000.
const char *const FlashHex = ":10800000000102030405060708090A0B0C0D0E0FF8\r\n"
                             ":02FFFE00800081\r\n:00000001FF\r\n";
const char *const E2Flash = "S106E0009D20FE5E\nS105FFFEE0001D\nS903E0001C\n";
const char *const E2EEPROM = "S10710004532000170\n";

// A folder holding its own copy of the loader, so that the staged-image lookup beside the
// loader sees only this test's files.
class Loader : public testing::Test
{
  protected:
    void SetUp() override
    {
        fs::copy_file(ZVSEND_PATH, dir_ / "ZVSEND");
        WriteBytes(dir_ / "devices.ini", Catalogue);
        WriteBytes(dir_ / "zv_flash.hex", FlashHex);
        WriteBytes(dir_ / "e2_flash.s19", E2Flash);
        WriteBytes(dir_ / "zv_eeprom.hex", E2EEPROM);
    }

    TRun RunLine(const std::string &line, const std::string &programmerDir = {},
                 rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        return RunProcess(dir_ / "ZVSEND", dir_, Arguments(line), programmerDir, fileSizeLimit);
    }

    // The report names the programmer folder by its full path.
    std::string InFull(const std::string &report) const
    {
        const std::string relative = std::string(" ") + ProgrammerDefaultFolder + " ";
        const std::size_t at = report.find(relative);
        if (at == std::string::npos)
            return report;
        return report.substr(0, at + 1) + (fs::canonical(dir_) / ProgrammerDefaultFolder).string() +
               report.substr(at + relative.size() - 1);
    }

    // Names of the entries of a folder, sorted.
    static std::vector<std::string> Entries(const fs::path &dir)
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TTempDir folder_{"zvsend"};
    fs::path dir_{folder_.Path()};
};

const std::string Head = "ZVSEND  LPT=02 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX DEVICE=";
const std::string Raw = " RAW=050300FCED RAW=11014B RAW=0F0104 RAW=0D041004FF00";
