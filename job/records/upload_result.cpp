/*
 * Converts an upload's end to its record text and back. Both directions use the one EndTexts
 * table, so what ResultText writes reads back as the same end; the loader's exit code is handled
 * apart because its text carries a number.
 */
#include "upload_result.h"

#include <cstdlib>
#include <string_view>

namespace
{

struct TEndText {
    TUploadEnd End;
    const char *Text;
    bool WithWhy; // the text goes on with ": " and why
};

const TEndText EndTexts[] = {
    {TUploadEnd::Running, "running", false},
    {TUploadEnd::Done, "done", false},
    {TUploadEnd::Stopped, "stopped", false},
    {TUploadEnd::TimeLimit, "time limit", false},
    {TUploadEnd::LoaderNotStarted, "loader not started", true},
    {TUploadEnd::Refused, "refused", true},
    {TUploadEnd::NotStaged, "not staged", true},
    {TUploadEnd::NotStarted, "not started", true},
    {TUploadEnd::Abandoned, "ended without a result", true},
    {TUploadEnd::CarriedOver, "carried over without a record", false},
};

constexpr std::string_view LoaderExitText = "loader exit ";

} // namespace

std::string ResultText(const TUploadResult &result)
{
    if (result.End == TUploadEnd::LoaderExit)
        return std::string(LoaderExitText) + std::to_string(result.LoaderExit);
    // An end with a why keeps the ": " even when the why is empty, as in "refused: ", because
    // ReadResultText requires it.
    for (const TEndText &end : EndTexts)
        if (end.End == result.End)
            return end.WithWhy ? end.Text + (": " + result.Why) : end.Text;
    return "";
}

std::optional<TUploadResult> ReadResultText(const std::string &text)
{
    const std::string_view view = text;
    if (view.substr(0, LoaderExitText.size()) == LoaderExitText)
        return TUploadResult{TUploadEnd::LoaderExit,
                             std::atoi(text.c_str() + LoaderExitText.size()), ""};
    for (const TEndText &end : EndTexts) {
        const std::string_view head = end.Text;
        if (!end.WithWhy && view == head)
            return TUploadResult{end.End, 0, ""};
        // For "refused: no image" the head is 7 characters long, so the why starts at position 9.
        // A bare "refused" is too short and matches nothing.
        if (end.WithWhy && view.size() >= head.size() + 2 && view.substr(0, head.size()) == head &&
            view.substr(head.size(), 2) == ": ")
            return TUploadResult{end.End, 0, text.substr(head.size() + 2)};
    }
    return std::nullopt;
}
