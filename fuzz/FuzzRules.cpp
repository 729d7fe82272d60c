// Any rules file: either rejected or seven values of 0 or more.
#include <cstdlib>

#include "FuzzFile.h"
#include "setup/RulesFileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto rules = VK::ReadRulesFile(VK::Fuzz::WriteInput(data, size));
    if (rules && (rules->grenadeDamage < 0 || rules->grenadeArea < 0 || rules->grenadeDuration < 0 ||
                  rules->bulletDamage < 0 || rules->botLife < 0 || rules->botGrenades < 0 || rules->chat < 0))
        std::abort();
    return 0;
}
