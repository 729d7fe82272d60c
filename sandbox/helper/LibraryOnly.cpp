// varnok-bot-sandbox: the host sends it native libraries only.
#include "BotLoad.h"

namespace VK::Sandbox {

UpdateFunction LoadBot(const char* path, Tools::CDLL& library, std::string& loadError) {
    return LoadLibraryBot(path, library, loadError);
}

}  // namespace VK::Sandbox
