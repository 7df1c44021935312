/*
 * Reads the loader's command line into a TLoaderCommand, or throws TCommandLineError at the first
 * thing wrong. TWords joins the arguments into one line and hands out its words; TParser takes
 * them in a fixed order, LPT= through FFILE= and an optional EFILE=, then the RAW= values in
 * whatever order they come. Expect looks at the next word without taking it. The pieces before
 * RAW= are noted in done_ once accepted, so that a later misfit can be told as repeated rather
 * than missing. A parser serves one command line, since its position only moves forward.
 */
#include "command.h"

#include "core/hex.h"

#include <algorithm>
#include <array>

namespace
{

const std::array<const char *, 9> PieceNames{
    "LPT=", "HVER=", "SVER=", "INTERNALE2", "BOOTBLOCK=", "STFIX", "DEVICE=", "FFILE=", "EFILE="};

bool StartsWith(const std::string &s, const char *prefix)
{
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The piece a word belongs to, or empty for a word no piece begins with.
std::string PieceOf(const std::string &word)
{
    // A name ending in '=' matches as a prefix, a bare word only whole: DEVICE=X1 belongs to
    // DEVICE=, while STFIX2 is no piece.
    for (const char *name : PieceNames) {
        const std::string n = name;
        if (n.back() == '=' ? StartsWith(word, name) : word == n)
            return n;
    }
    return StartsWith(word, "RAW=") ? "RAW=" : "";
}

bool HexBytes(const std::string &text, std::vector<std::uint8_t> &bytes)
{
    if (text.empty() || text.size() % 2 != 0)
        return false;
    bytes.clear();
    // On a bad digit bytes keeps the pairs read so far, so it may be used only after true. "1F"
    // gives 1 * 16 + 15 = 31.
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int h = HexDigitValue(text[i]), l = HexDigitValue(text[i + 1]);
        if (h < 0 || l < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(h * 16 + l));
    }
    return true;
}

class TWords
{
  public:
    explicit TWords(const std::vector<std::string> &words)
    {
        // Rejoin and split again so that a caller that passed the line as one word, or kept
        // the empty words of doubled spaces, is read the same way.
        std::string line;
        for (std::size_t i = 0; i < words.size(); ++i)
            line += (i ? " " : "") + words[i];
        std::size_t start = 0;
        // Runs once more when start equals the size, so an empty line still gives one empty word.
        // Empty words are kept because TakeUntil needs them to restore doubled spaces: "A  B"
        // becomes "A", "" and "B".
        while (start <= line.size()) {
            std::size_t space = line.find(' ', start);
            if (space == std::string::npos)
                space = line.size();
            words_.push_back(line.substr(start, space - start));
            start = space + 1;
        }
    }

    // Steps over empty words as well as testing, so after false next_ stands on a word with text.
    bool AtEnd()
    {
        while (next_ < words_.size() && words_[next_].empty())
            ++next_;
        return next_ >= words_.size();
    }
    const std::string &Peek() { return AtEnd() ? none_ : words_[next_]; }
    std::string Take()
    {
        const std::string w = Peek();
        ++next_;
        return w;
    }
    // The words up to the next one that starts with stop, joined with the spaces between them.
    std::string TakeUntil(const char *stop)
    {
        // Needs a word at next_, which the Expect before the call has made sure of. Without a
        // later word starting with stop it takes all that is left, and the next Expect then
        // reports that piece as missing.
        std::string joined = words_[next_++];
        while (next_ < words_.size() && !StartsWith(words_[next_], stop))
            joined += " " + words_[next_++];
        // Empty words before stop have left spaces at the end; those inside the name stay.
        while (!joined.empty() && joined.back() == ' ')
            joined.pop_back();
        return joined;
    }

  private:
    std::vector<std::string> words_;
    std::size_t next_ = 0;
    std::string none_;
};

[[noreturn]] void Fail(const std::string &what)
{
    throw TCommandLineError(what);
}

class TParser
{
  public:
    explicit TParser(const std::vector<std::string> &words) : words_(words) {}

    TLoaderCommand Parse()
    {
        TLoaderCommand cmd;
        cmd.PortIndex = Port(Value("LPT="));
        cmd.HardwareVersion = HexValuePiece("HVER=");
        cmd.SoftwareVersion = HexValuePiece("SVER=");
        Value("INTERNALE2");
        cmd.BootBlock = HexValuePiece("BOOTBLOCK=");
        Value("STFIX");
        Expect("DEVICE=");
        // 7 is the length of "DEVICE=". The name may span words: DEVICE=AB 12 FFILE=a.hex gives
        // "AB 12".
        cmd.Device = words_.TakeUntil("FFILE=").substr(7);
        // Noted by hand, as this piece doesn't go through Value.
        done_.push_back("DEVICE=");
        if (cmd.Device.empty())
            Fail("DEVICE= names no device");
        cmd.FlashFile = FileName("FFILE=");
        if (PieceOf(words_.Peek()) == "EFILE=")
            cmd.EEPROMFile = FileName("EFILE=");
        RawValues(cmd);
        return cmd;
    }

  private:
    void Expect(const std::string &piece)
    {
        if (words_.AtEnd())
            Fail("Missing piece " + piece);
        const std::string &word = words_.Peek();
        const std::string found = PieceOf(word);
        if (found == piece)
            return;
        if (found.empty())
            Fail("Unknown piece \"" + word + "\" where " + piece + " was expected");
        // The word is a known piece in the wrong place: one already taken is a repeat, otherwise
        // the expected piece was left out before it.
        if (std::find(done_.begin(), done_.end(), found) != done_.end())
            Fail("Repeated piece " + word);
        Fail("Missing piece " + piece + " before " + word);
    }

    // The text after the piece's name; empty for the bare words.
    std::string Value(const std::string &piece)
    {
        Expect(piece);
        done_.push_back(piece);
        return words_.Take().substr(piece.size());
    }

    std::string HexValuePiece(const std::string &piece)
    {
        const std::string value = Value(piece);
        std::vector<std::uint8_t> bytes;
        // The text is returned rather than the byte, so 0A keeps its leading zero; the decoded
        // byte serves only as a check.
        if (value.size() != 2 || !HexBytes(value, bytes))
            Fail(piece + value + ": not a two-digit hex value");
        return value;
    }

    std::string FileName(const std::string &piece)
    {
        // Takes a single word, so a file name ends at its first space and what follows is judged
        // as the next piece.
        const std::string value = Value(piece);
        if (value.empty())
            Fail(piece + " names no file");
        return value;
    }

    static int Port(const std::string &value)
    {
        if (value != "00" && value != "01" && value != "02")
            Fail("Port LPT=" + value + " is not 00, 01 or 02");
        // The check above leaves only 0, 1 or 2 as the second digit: "02" gives index 2, which is
        // LPT 3.
        return value[1] - '0';
    }

    void RawValues(TLoaderCommand &cmd)
    {
        struct TKnown {
            unsigned Id;
            std::size_t Count;
            const char *What;
        };
        // Each of these is required exactly once, with exactly Count data bytes. A new id needs
        // its own case in the switch below, or it would fall to the default, which reads four
        // bytes into FixedValue.
        static const TKnown known[] = {{0x05, 3, "option bytes"},
                                       {0x11, 1, "reset delay"},
                                       {0x0F, 1, "error on-time"},
                                       {0x0D, 4, "fixed programmer value"}};
        std::vector<unsigned> seen;
        while (!words_.AtEnd()) {
            Expect("RAW=");
            const std::string word = words_.Take();
            const std::string value = word.substr(4);
            std::vector<std::uint8_t> bytes;
            if (!HexBytes(value, bytes))
                Fail(word + ": not whole hex bytes");
            // The first byte is the id and the second the count, so both must be there before
            // bytes[1] is read.
            if (bytes.size() < 2)
                Fail(word + ": no byte count");
            // The count covers only what follows the first two bytes: 050300A1F0 is five bytes,
            // and 5 - 2 matches the 03.
            if (bytes[1] != bytes.size() - 2)
                Fail(word + ": byte count " + std::to_string(bytes[1]) + " but " +
                     std::to_string(bytes.size() - 2) + " data bytes");
            const unsigned id = bytes[0];
            const auto k = std::find_if(std::begin(known), std::end(known),
                                        [id](const TKnown &t) { return t.Id == id; });
            if (k == std::end(known))
                Fail(word + ": unknown value " + HexText(id, 2));
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                Fail(word + ": repeated value " + HexText(id, 2));
            // This keeps the fixed reads below inside bytes: data[2] needs three data bytes, the
            // default case four.
            if (bytes[1] != k->Count)
                Fail(word + ": the " + k->What + " take " + std::to_string(k->Count) +
                     " data bytes, not " + std::to_string(bytes[1]));
            seen.push_back(id);
            cmd.Raw.push_back(value);
            const std::uint8_t *data = bytes.data() + 2;
            switch (id) {
            case 0x05:
                if (data[0] != 0)
                    Fail(word + ": the option bytes must follow a 00 byte");
                // High byte first: A1 and F0 give 0xA1F0.
                cmd.OptionWord = static_cast<std::uint16_t>((data[1] << 8) | data[2]);
                break;
            case 0x11:
                cmd.ResetDelay = data[0];
                break;
            case 0x0F:
                cmd.ErrorOnTime = data[0];
                break;
            // Only 0x0D gets here, as ids outside known were refused above.
            default:
                cmd.FixedValue.assign(data, data + 4);
            }
        }
        // Runs after the last word, since the values may come in any order; with several missing,
        // the first in known is named.
        for (const TKnown &k : known)
            if (std::find(seen.begin(), seen.end(), k.Id) == seen.end())
                Fail("Missing piece RAW=" + HexText(k.Id, 2) + " (" + k.What + ")");
    }

    TWords words_;
    std::vector<std::string> done_;
};

} // namespace

TLoaderCommand ParseLoaderCommand(const std::vector<std::string> &words)
{
    return TParser(words).Parse();
}

const char *const LoaderUsage =
    "Usage: ZVSEND LPT=nn HVER=nn SVER=nn INTERNALE2 BOOTBLOCK=nn STFIX DEVICE=name\n"
    "              FFILE=file [EFILE=file] RAW=050300oooo RAW=1101rr RAW=0F01tt RAW=0D04xxxxxxxx\n"
    "\n"
    "Checks a programming job and transfers it to the Zelvane programmer.\n"
    "\n"
    "  LPT=nn         parallel port of the ISP adaptor: 00, 01 or 02 (LPT 1 to LPT 3)\n"
    "  HVER, SVER     hardware and software version, two hex digits each\n"
    "  BOOTBLOCK=nn   boot block, two hex digits\n"
    "  DEVICE=name    a section of devices.ini in the working directory; may hold spaces\n"
    "  FFILE=file     flash image, Motorola S-record or Intel HEX\n"
    "  EFILE=file     EEPROM image, for devices with EEPROM only\n"
    "  RAW=050300oooo option bytes oooo (high byte first)\n"
    "  RAW=1101rr     reset delay in thirds of a microsecond\n"
    "  RAW=0F01tt     time the programmer stays on after an error, in quarter seconds\n"
    "  RAW=0D04...    fixed programmer value\n"
    "\n"
    "A file name without a folder is looked for beside ZVSEND first, then in the working\n"
    "directory. The programmer is the folder named by ZELVANE_PROGRAMMER_DIR, or\n"
    "zelvane-programmer in the working directory; each transfer replaces its content whole.\n"
    "A folder that holds files ZVSEND did not put there is refused, and so are image files\n"
    "larger than 64 MiB.\n"
    "\n"
    "Exit codes: 0 transferred, 1 job refused (device, image or programmer), 2 bad command line.\n";
