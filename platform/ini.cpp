// Written by hand: inih and libinireader only read, and iniparser, SimpleIni and libini_config
// write by dumping the whole file again (respaced, reordered or recased). None keeps every byte
// of a line it didn't change, nor follows the Windows rules on quotes, first-of-duplicates and
// where a new key goes, which files kept for years and edited by hand rely on.

#include "ini.h"

#include "read_file.h"

#include "core/hex.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char *const CrLf = "\r\n";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v';
}

std::string_view Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

enum class LineKind { Other, Section, Key };

// One line of the file: [Begin, End) is its text, Next is where the following line starts.
// Name and Value view the text they were parsed from.
struct Line {
    std::size_t Begin = 0;
    std::size_t End = 0;
    std::size_t Next = 0;
    LineKind Kind = LineKind::Other;
    std::string_view Name; // section or key name, trimmed
    bool HasValue = false;
    std::string_view Value; // trimmed and unquoted
};

Line ParseLine(std::string_view text, std::size_t begin)
{
    Line line;
    line.Begin = begin;
    std::size_t end = begin;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    line.End = end;
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
        line.Next = end + 2;
    else
        line.Next = end < text.size() ? end + 1 : end;

    const std::string_view body = Trim(text.substr(begin, end - begin));
    if (body.empty() || body[0] == ';')
        return line;
    if (body[0] == '[') {
        const std::size_t close = body.find(']');
        if (close != std::string_view::npos) {
            line.Kind = LineKind::Section;
            line.Name = Trim(body.substr(1, close - 1));
            return line;
        }
    }
    line.Kind = LineKind::Key;
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
        line.Name = body;
        return line;
    }
    line.Name = Trim(body.substr(0, eq));
    line.HasValue = true;
    std::string_view value = Trim(body.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    line.Value = value;
    return line;
}

std::size_t FirstLineStart(std::string_view text)
{
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

// Calls visit with every line in file order until it returns false. Reading needs no more than
// one pass, so nothing is kept.
template <typename Visit> void ScanLines(std::string_view text, Visit visit)
{
    for (std::size_t pos = FirstLineStart(text); pos < text.size();) {
        const Line line = ParseLine(text, pos);
        if (!visit(line))
            return;
        pos = line.Next;
    }
}

std::vector<Line> ParseLines(std::string_view text)
{
    std::vector<Line> lines;
    ScanLines(text, [&lines](const Line &line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

// Index of the first header of the section, or -1.
int FindSection(const std::vector<Line> &lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].Kind == LineKind::Section && SameIniName(lines[i].Name, section))
            return int(i);
    return -1;
}

// Index of the first line of the key inside the section that starts after header, or -1.
int FindKey(const std::vector<Line> &lines, int header, std::string_view key)
{
    for (std::size_t i = header + 1; i < lines.size() && lines[i].Kind != LineKind::Section; ++i)
        if (lines[i].Kind == LineKind::Key && SameIniName(lines[i].Name, key))
            return int(i);
    return -1;
}

// The first line of the key in the first section of that name, the way FindSection and
// FindKey find it, in one pass; null when there is none.
std::optional<Line> FindKeyLine(std::string_view text, std::string_view section,
                                std::string_view key)
{
    std::optional<Line> found;
    bool inSection = false;
    ScanLines(text, [&](const Line &line) {
        if (line.Kind == LineKind::Section) {
            if (inSection)
                return false;
            inSection = SameIniName(line.Name, section);
        } else if (inSection && line.Kind == LineKind::Key && SameIniName(line.Name, key)) {
            found = line;
            return false;
        }
        return true;
    });
    return found;
}

// False when the file can't be read; error then says why, unless it simply isn't there.
bool ReadFile(const std::string &fileName, std::uint64_t maxSize, std::string &content,
              std::string &error)
{
    try {
        content = ReadRegularFile(fileName, maxSize);
        return true;
    } catch (const TReadFileError &e) {
        if (!e.Missing())
            error = e.what();
        return false;
    }
}

bool ParseNumber(const std::string &text, std::int32_t &result)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (text.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    } else if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return false;
    // Decimal must fit a signed 32-bit number; hexadecimal may use all 32 bits ($FFFFFFFF is -1).
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        value = value * base + digit;
        if (value > limit)
            return false;
    }
    const std::uint32_t bits =
        std::uint32_t(negative ? 0u - std::uint32_t(value) : std::uint32_t(value));
    result = std::int32_t(bits);
    return true;
}

// Saving through a symbolic link replaces the file it points to, not the link; a link to a
// file not yet there creates that file.
std::string FileToReplace(const std::string &fileName)
{
    namespace fs = std::filesystem;
    fs::path path = fileName;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
        const fs::path target = fs::read_symlink(path, ec);
        if (ec)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.string();
}

} // namespace

bool SameIniName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

TIniFile::TIniFile(std::string fileName, std::uint64_t maxSize) : fileName_(std::move(fileName))
{
    exists_ = ReadFile(fileName_, maxSize, content_, error_);
}

const std::string &TIniFile::FileName() const
{
    return fileName_;
}

bool TIniFile::Exists() const
{
    return exists_;
}

const std::string &TIniFile::Error() const
{
    return error_;
}

const std::string &TIniFile::Content() const
{
    return content_;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::vector<std::string> names;
    ScanLines(content_, [&names](const Line &line) {
        if (line.Kind == LineKind::Section)
            names.emplace_back(line.Name);
        return true;
    });
    return names;
}

bool TIniFile::SectionExists(const std::string &section) const
{
    bool found = false;
    ScanLines(content_, [&](const Line &line) {
        found = line.Kind == LineKind::Section && SameIniName(line.Name, section);
        return !found;
    });
    return found;
}

std::string TIniFile::ReadString(const std::string &section, const std::string &key,
                                 const std::string &def) const
{
    const std::optional<Line> line = FindKeyLine(content_, section, key);
    return line && line->HasValue ? std::string(line->Value) : def;
}

std::int32_t TIniFile::ReadInteger(const std::string &section, const std::string &key,
                                   std::int32_t def) const
{
    std::int32_t value;
    return ParseNumber(ReadString(section, key, std::string()), value) ? value : def;
}

void TIniFile::WriteString(const std::string &section, const std::string &key,
                           const std::string &value)
{
    const std::vector<Line> lines = ParseLines(content_);
    const int header = FindSection(lines, section);
    if (header < 0) {
        if (!lines.empty() && lines.back().Next == lines.back().End)
            content_ += CrLf;
        content_ += "[" + section + "]" + CrLf + key + "=" + value + CrLf;
        return;
    }
    const int k = FindKey(lines, header, key);
    if (k >= 0) {
        const Line &line = lines[k];
        content_.replace(line.Begin, line.End - line.Begin, std::string(line.Name) + "=" + value);
        return;
    }
    int last = header;
    for (std::size_t i = header + 1; i < lines.size() && lines[i].Kind != LineKind::Section; ++i)
        if (lines[i].Kind == LineKind::Key)
            last = int(i);
    std::size_t at = lines[last].Next;
    std::string insert = key + "=" + value + CrLf;
    if (lines[last].Next == lines[last].End)
        insert = CrLf + insert;
    content_.insert(at, insert);
}

void TIniFile::WriteInteger(const std::string &section, const std::string &key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::EraseSection(const std::string &section)
{
    const std::vector<Line> lines = ParseLines(content_);
    std::string kept = content_.substr(0, FirstLineStart(content_));
    bool erasing = false;
    for (const Line &line : lines) {
        if (line.Kind == LineKind::Section)
            erasing = SameIniName(line.Name, section);
        if (!erasing)
            kept += content_.substr(line.Begin, line.Next - line.Begin);
    }
    content_ = kept;
}

void TIniFile::UpdateFile()
{
    const std::string target = FileToReplace(fileName_);
    const std::runtime_error failure("Unable to write to " + fileName_);
    // Replacing a file whose content was never read would lose that content.
    if (!error_.empty())
        throw failure;

    const std::size_t slash = target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tempName = dir + "." + base + ".XXXXXX";
    const int fd = mkstemp(tempName.data());
    if (fd < 0)
        throw failure;

    // mkstemp makes the file 0600: give it the old file's permissions, or the usual ones.
    // Only root can hand it back to the old owner; anyone else owns what they save.
    bool ok = true;
    struct stat old;
    mode_t mode;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        ok = geteuid() != 0 || fchown(fd, old.st_uid, old.st_gid) == 0;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    ok = ok && fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < content_.size()) {
        const ssize_t n = write(fd, content_.data() + done, content_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += std::size_t(n);
    }
    const bool tooLarge = !ok && errno == EFBIG;
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(tempName.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(tempName.c_str());
        // Past the file-size limit the write fails instead of ending the program; say so.
        if (tooLarge)
            throw std::runtime_error("Unable to write to " + fileName_ + ": File too large");
        throw failure;
    }
    exists_ = true;

    const int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}
