// Varnok: runs one match between the bots it finds, as config.cfg says.
#include <memory>

#include "Varnok.h"

int main() { return CApp::Run(std::make_unique<VK::CVarnok>()); }
