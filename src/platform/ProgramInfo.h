// Facts about the running program: its file, its directory, its title and the
// version compiled into it.
#pragma once

#include <string>

namespace platform {

// Full path of the program file (/proc/self/exe); empty when unknown.
std::string ProgramPath();
// The directory of the program file, without a trailing slash; empty when unknown.
std::string ProgramDirectory();

// The application title: what SetApplicationTitle set, else the program file's
// name without extension.  Used as the system-log source.
std::u16string ApplicationTitle();
void SetApplicationTitle(std::u16string title);

// The file version compiled in (four numbers, "1.0.0.0"); empty when none was.
std::u16string FileVersionText();

}  // namespace platform
