#pragma once

#include <QString>

#include <string>

// Device names, profile values and paths are bytes, as the files and the file system hold
// them, and need not be valid UTF-8. These two carry them through the windows unchanged:
// valid UTF-8 shows as its characters; any other byte b becomes the lone surrogate U+DC00 + b
// (shown as a replacement mark) and turns back into that byte, so that
// TextToBytes(BytesToText(bytes)) == bytes for every string of bytes.
QString BytesToText(const std::string &bytes);
std::string TextToBytes(const QString &text);
