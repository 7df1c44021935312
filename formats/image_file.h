#pragma once

#include <string>

// True when the first byte is 'S' (S-record) or ':' (Intel HEX); an empty file is false.
// A file that can't be opened throws std::runtime_error: "File not found" for a missing file,
// else a text naming the file and the reason; anything but a regular file is refused unread.
bool IsImageFile(const std::string &fileName);
