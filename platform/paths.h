#pragma once

#include <string>

// Directory of the running program, with a trailing separator.
std::string ProgramDirectory();

// The absolute, normalised path of an existing regular file, or empty when there is no such
// file.
std::string ExistingFilePath(const std::string &path);

// The process's working directory, without a trailing separator (except for the root).
std::string CurrentDirectory();

// Throws std::runtime_error naming the folder and the system's reason when it can't be entered.
void SetCurrentDirectory(const std::string &path);

// Copies from onto to, replacing it, byte for byte: the copy is written under a temporary name
// beside to and renamed over it, so that to is never seen half-written, even when the copy is
// cut short. Throws std::runtime_error naming the file and the system's reason.
void CopyFileReplacing(const std::string &from, const std::string &to);

// True when both paths name the same existing file.
bool IsSameFile(const std::string &a, const std::string &b);

// A folder of the user's named by an XDG variable (XDG_DATA_HOME, XDG_CONFIG_HOME), or its
// default under the home folder when the variable is unset or empty (".local/share", ".config").
std::string UserFolder(const char *variable, const char *underHome);
