#include <gtest/gtest.h>

#include <sstream>

#include "CoutCapture.h"
#include "TempDir.h"
#include "setup/RulesFileReader.h"

namespace VK {
namespace {

const std::string completeRules =
    "GrenadeDamage 3\nGrenadeArea 2\nGrenadeDuration 4\nBulletDamage 1\nBotLife 5\nBotGrenades 6\nChat 7\n";

std::unique_ptr<SRules> Load(const std::string& content) {
    TestSupport::TempDir dir;
    dir.Write("r.cfg", content);
    return ReadRulesFile(dir / "r.cfg");
}

TEST(ReadRulesFile, ReadsAllSevenKeysIntoTheirFields) {
    const auto rules = Load(completeRules);
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->grenadeDamage, 3);
    EXPECT_EQ(rules->grenadeArea, 2);
    EXPECT_EQ(rules->grenadeDuration, 4);
    EXPECT_EQ(rules->bulletDamage, 1);
    EXPECT_EQ(rules->botLife, 5);
    EXPECT_EQ(rules->botGrenades, 6);
    EXPECT_EQ(rules->chat, 7);
}

TEST(ReadRulesFile, AcceptsOnlyCompleteFilesWithoutNegativeValues) {
    struct Case {
        const char* what;
        std::string content;
        bool accepted;
    } cases[] = {
        {"all zero", "GrenadeDamage 0\nGrenadeArea 0\nGrenadeDuration 0\nBulletDamage 0\nBotLife 0\nBotGrenades 0\nChat 0", true},
        {"six keys", "GrenadeDamage 3\nGrenadeArea 2\nGrenadeDuration 4\nBulletDamage 1\nBotLife 5\nBotGrenades 6\n", false},
        {"negative value", completeRules + "BotLife -1\n", false},
        {"last value wins", "BotLife -1\n" + completeRules, true},
        {"a word converts to 0", completeRules + "Chat yes\n", true},
        {"keys are case-sensitive", completeRules + "chat -5\n", true},
        {"empty file", "", false},
        {"long line before the end", "GrenadeDamage 3\n" + std::string(5000, 'x') + " 1\n" + completeRules, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.content) != nullptr, c.accepted) << c.what;
}

TEST(PrintRules, WritesTheSevenLinesInReportOrder) {
    const auto rules = Load(completeRules);
    std::ostringstream out;
    PrintRules(out, *rules);
    EXPECT_EQ(out.str(),
              " - bullet damage : 1\n - grenade damage : 3\n - grenade area : 2\n - grenade time : 4\n"
              " - bot life : 5\n - bot grenades : 6\n - chat : 7\n");
}

TEST(DetectRules, PrefersTheNamedCompleteFileElseTheFirstComplete) {
    TestSupport::TempDir dir;
    dir.Write("Rules/a.cfg", completeRules);
    dir.Write("Rules/b.cfg", "BotLife 9\n" + completeRules + "BotLife 9\n");
    dir.Write("Rules/c.cfg", "BotLife 1\n");
    dir.Write("Rules/notes.txt", completeRules);
    TestSupport::ScopedWorkingDir inside(dir.Path());
    struct Case {
        std::string name;
        int32_t life;
    } cases[] = {{"b", 9}, {"c", 5}, {"", 5}, {"Rules", 5}, {"zzz", 5}};
    for (const Case& c : cases) {
        TestSupport::CoutCapture out;
        const auto rules = DetectRules("Rules", c.name);
        ASSERT_TRUE(rules) << c.name;
        EXPECT_EQ(rules->botLife, c.life) << c.name;
    }
}

TEST(DetectRules, ReportsCandidatesChoiceAndValues) {
    TestSupport::TempDir dir;
    dir.Write("Ru/x.cfg", completeRules);
    dir.Write("Ru/y.cfg", "Chat 1\n");
    TestSupport::ScopedWorkingDir inside(dir.Path());
    TestSupport::CoutCapture out;
    ASSERT_TRUE(DetectRules("Ru", "y"));
    EXPECT_EQ(out.Text(), "\nDetecting rules...\n - Ru/x.cfg\n - Ru/y.cfg\n\nUsing rule : Ru/x.cfg\n - bullet damage : 1\n - grenade damage : 3\n - grenade area : 2\n"
                              " - grenade time : 4\n - bot life : 5\n - bot grenades : 6\n - chat : 7\n");
}

TEST(DetectRules, NoCompleteFileGivesNoneAfterTheListing) {
    TestSupport::TempDir dir;
    dir.Write("Ru/x.cfg", "Chat 1\n");
    TestSupport::CoutCapture out;
    EXPECT_FALSE(DetectRules(dir / "Ru", ""));
    EXPECT_EQ(out.Text(), "\nDetecting rules...\n - " + (dir / "Ru") + "/x.cfg\n");
    EXPECT_FALSE(DetectRules("", ""));
}

}  // namespace
}  // namespace VK
