// Runs one of the built programs as a child process and captures its output.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Runs program with args in workDir, with the given variables added to (or
// replacing) the environment.  Standard input is empty.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& workDir);

// A fresh empty directory under the system's temporary directory.
std::string MakeTempDir(const std::string& prefix);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace testsupport
