/*
 * Reads rules files by key: ruleKeys ties each key name to its SRules field, ReadRulesFile fills
 * the fields it finds and IsComplete rejects the result while any field keeps its default of -1.
 * DetectRules tries the ".cfg" candidates through LoadPreferred with ReadRulesFile, then reports
 * the choice and the values with PrintRules.
 */
#include "RulesFileReader.h"

#include <iostream>
#include <vector>

#include "setup/SetupDiagnostics.h"
#include "Candidates.h"
#include "ConfigKeys.h"
#include "KeyValueReader.h"

namespace VK {

namespace {

struct SRuleKey {
    const char* key;
    // A pointer to an int32_t member of SRules, so one loop sets or tests any of the seven fields.
    int32_t SRules::*field;
};

constexpr SRuleKey ruleKeys[] = {
    {"GrenadeDamage", &SRules::grenadeDamage}, {"GrenadeArea", &SRules::grenadeArea},
    {"GrenadeDuration", &SRules::grenadeDuration}, {"BulletDamage", &SRules::bulletDamage},
    {"BotLife", &SRules::botLife}, {"BotGrenades", &SRules::botGrenades},
    {"Chat", &SRules::chat},
};

// A key absent from the file leaves its field at -1, which fails here; so does a value that
// converts below 0.
bool IsComplete(const SRules& rules) {
    for (const SRuleKey& rule : ruleKeys)
        if (rules.*rule.field < 0) return false;
    return true;
}

}  // namespace

std::unique_ptr<SRules> ReadRulesFile(const std::string& path) {
    auto rules = std::make_unique<SRules>();
    CKeyValueReader reader(path);
    std::string key, value;
    // Unknown keys are skipped; a key given twice keeps its last value.
    while (reader.ReadKeyValue(key, value)) {
        for (const SRuleKey& rule : ruleKeys)
            if (key == rule.key) (*rules).*rule.field = ConvertNumber(value);
    }
    if (!IsComplete(*rules)) return nullptr;
    return rules;
}

void PrintRules(std::ostream& out, const SRules& rules) {
    // The report order differs from the field order: bullet damage comes first.
    const std::pair<const char*, int32_t> lines[] = {
        {"bullet damage", rules.bulletDamage}, {"grenade damage", rules.grenadeDamage},
        {"grenade area", rules.grenadeArea},   {"grenade time", rules.grenadeDuration},
        {"bot life", rules.botLife},           {"bot grenades", rules.botGrenades},
        {"chat", rules.chat},
    };
    for (const auto& [label, value] : lines) out << " - " << label << " : " << value << "\n" << std::flush;
}

std::unique_ptr<SRules> DetectRules(const std::string& directory, const std::string& name) {
    std::cout << "\nDetecting rules...\n";
    const std::vector<std::string> candidates = ListCandidates(directory, ".cfg");
    const std::string* chosen = nullptr;
    auto rules = LoadPreferred<SRules>(candidates, name, ReadRulesFile, chosen);
    // chosen is dereferenced only past this check, once LoadPreferred has returned a rules object.
    if (!rules) return nullptr;
    ReportChoice(ConfigKeyName(EConfigKey::rule), name, *chosen, candidates);
    std::cout << "\nUsing rule : " << *chosen << "\n";
    PrintRules(std::cout, *rules);
    return rules;
}

}  // namespace VK
