#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// Section and key names match without regard to (ASCII) case.
bool SameIniName(std::string_view a, std::string_view b);

// An INI file read and written the way the Windows private-profile functions do it, so that
// files kept by other programs and by hand read alike and keep every byte we don't change.
class TIniFile
{
  public:
    // Reads the file now; a missing file, or one that can't be read, reads as empty. A file
    // larger than maxSize is refused unread, as one that can't be read.
    explicit TIniFile(std::string fileName,
                      std::uint64_t maxSize = std::numeric_limits<std::uint64_t>::max());

    const std::string &FileName() const;
    bool Exists() const; // the file could be read
    // Why a file that is there couldn't be read ("Not a regular file", the system's text);
    // empty when it was read or isn't there.
    const std::string &Error() const;

    std::vector<std::string> ReadSections() const; // file order, duplicates included
    bool SectionExists(const std::string &section) const;
    std::string ReadString(const std::string &section, const std::string &key,
                           const std::string &def) const;
    // Decimal, or hexadecimal after "$", "0x" or "0X"; anything else gives def.
    std::int32_t ReadInteger(const std::string &section, const std::string &key,
                             std::int32_t def) const;

    // Writes change the content held in memory; UpdateFile puts it on disk.
    void WriteString(const std::string &section, const std::string &key, const std::string &value);
    void WriteInteger(const std::string &section, const std::string &key, std::int32_t value);
    // Removes every section of that name with all its lines, up to the next section.
    void EraseSection(const std::string &section);

    // Writes the whole content to a temporary file in the same folder, then renames it over
    // the file, keeping its permissions. On failure, or when the file is there but couldn't
    // be read, the old file is untouched and it throws
    // std::runtime_error("Unable to write to " + FileName()), with ": File too large" added
    // when the file-size limit stopped the write.
    void UpdateFile();

    // The bytes the file would hold after UpdateFile.
    const std::string &Content() const;

  private:
    std::string fileName_;
    std::string content_;
    bool exists_ = false;
    std::string error_;
};
