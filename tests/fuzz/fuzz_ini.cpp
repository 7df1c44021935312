// The INI layer: any file reads without fault; writing one key and saving changes that key's
// line (or adds it, with its section) and leaves every other line's bytes as they were.
// Input: section NUL key NUL value NUL file content.

#include "fuzz_support.h"
#include "platform/ini.h"

namespace
{

const std::string ByteOrderMark = "\xEF\xBB\xBF";

bool SameName(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Lines with their ends, which are CR LF, CR or LF, as the reader takes them.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            end += 2;
        else
            end += 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// Names the writer can put in a file so that the reader finds them again.
bool Usable(const std::string &section, const std::string &key, const std::string &value)
{
    for (const std::string *s : {&section, &key})
        if (s->find_first_of("\r\n") != std::string::npos ||
            (!s->empty() && (IsBlank(s->front()) || IsBlank(s->back()))))
            return false;
    return section.find(']') == std::string::npos && key.find('=') == std::string::npos &&
           (key.empty() || (key[0] != ';' && key[0] != '[')) && ReadsBackAsWritten(value);
}

void CheckOnlyTheKeyChanged(std::string before, std::string after, const std::string &section,
                            const std::string &key, const std::string &value)
{
    if (before.compare(0, 3, ByteOrderMark) == 0) {
        FUZZ_CHECK(after.compare(0, 3, ByteOrderMark) == 0);
        before.erase(0, 3);
        after.erase(0, 3);
    }
    const std::vector<std::string> old = Lines(before), now = Lines(after);
    std::size_t head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head])
        ++head;
    std::size_t tail = 0;
    while (tail + head < old.size() && tail + head < now.size() &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    // At most one old line went: the key's own, or the last line, given its missing line end.
    FUZZ_CHECK(old.size() - head - tail <= 1);
    const std::string gone = old.size() - head - tail == 1 ? old[head] : std::string();
    for (std::size_t i = head; i < now.size() - tail; ++i) {
        std::string line = now[i];
        if (!gone.empty() && line == gone + "\r\n")
            continue;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        const bool header = line == "[" + section + "]";
        const std::size_t eq = line.size() - value.size() - 1;
        const bool keyLine = line.size() > value.size() && line[eq] == '=' &&
                             line.compare(eq + 1, std::string::npos, value) == 0 &&
                             SameName(line.substr(0, eq), key);
        FUZZ_CHECK(header || keyLine);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::string> parts = SplitInput(data, size, 4);
    if (parts.size() < 4)
        return 0;
    const std::string &section = parts[0], &key = parts[1], &value = parts[2], &content = parts[3];
    const std::string file = WriteScratch("f.ini", content);

    TIniFile ini(file);
    FUZZ_CHECK(ini.Exists() && ini.Content() == content);
    for (const std::string &name : ini.ReadSections())
        FUZZ_CHECK(ini.SectionExists(name));
    ini.ReadInteger(section, key, 0);
    if (!Usable(section, key, value))
        return 0;

    ini.WriteString(section, key, value);
    ini.UpdateFile();
    const TIniFile again(file);
    FUZZ_CHECK(again.Content() == ini.Content());
    FUZZ_CHECK(again.ReadString(section, key, "\x01 not there") == value);
    CheckOnlyTheKeyChanged(content, again.Content(), section, key, value);
    return 0;
}
