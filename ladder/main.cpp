// varnok-ladder: a standing competition. Users upload bots, each new version is qualified,
// matches are scheduled and played by workers, and a rating ladder is kept, over HTTP.
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"

int main(int argc, char** argv) {
    using namespace VK::Ladder;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << usage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "serve") return ServeCommand(args);
        if (command == "user") return UserCommand(args);
        if (command == "worker-token") return WorkerTokenCommand(args);
        if (command == "worker") return WorkerCommand(args);
        if (command == "submit") return SubmitCommand(args);
    } catch (const std::exception& e) {
        std::cerr << "varnok-ladder: " << e.what() << "\n";
        return 1;
    }
    std::cerr << "varnok-ladder: unknown command " << command << "\n" << usage;
    return 2;
}
