// The command line of varnok-ladder, one function per command; each returns the exit code.
#pragma once

#include <string>
#include <vector>

namespace VK::Ladder {

int ServeCommand(const std::vector<std::string>& args);
int UserCommand(const std::vector<std::string>& args);
int WorkerTokenCommand(const std::vector<std::string>& args);
int WorkerCommand(const std::vector<std::string>& args);
int SubmitCommand(const std::vector<std::string>& args);

extern const char* const usage;

}  // namespace VK::Ladder
