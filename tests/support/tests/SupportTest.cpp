// The test support library's own promises, where a fault would quietly weaken every test
// that relies on it: what each scripted action writes, that temporary directories go, that
// captures see every writer, and that a loaded plug-in really unloads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "Arena.h"
#include "BotActions.h"
#include "CoutCapture.h"
#include "LoadedPlugin.h"
#include "TempDir.h"
#include "TestPlugins.h"

namespace VK::TestSupport {
namespace {

namespace fs = std::filesystem;

// A record as the host writes it for BOT_TURN: position, facing, and a text left over.
SExchange TurnRecord() {
    SExchange record{};
    record.command = BOT_TURN;
    record.args[0] = 3, record.args[1] = 4, record.args[2] = 1, record.args[3] = 0, record.args[6] = 77;
    std::strcpy(record.text, "left over");
    return record;
}

TEST(BotActions, EachActionWritesItsCommandArgumentsAndText) {
    struct SCase {
        Action action;
        int32_t command;
        std::array<int32_t, EXCHANGE_ARG_COUNT> args;
        std::string text;
    };
    const SCase cases[] = {
        {Move(-1, 2, INT32_MIN, INT32_MAX), ACT_MOVE, {-1, 2, INT32_MIN, INT32_MAX, 0, 0, 77}, "left over"},
        {Fire(), ACT_FIRE, {3, 4, 1, 0, 0, 0, 77}, "left over"},
        {Grenade(-5), ACT_GRENADE, {-5, 4, 1, 0, 0, 0, 77}, "left over"},
        {Wait(), ACT_WAIT, {3, 4, 1, 0, 0, 0, 77}, "left over"},
        {Quit(), ACT_QUIT, {3, 4, 1, 0, 0, 0, 77}, "left over"},
        {Talk("hello all"), ACT_TALK, {100, 101, 102, 103, 104, 105, 106}, "hello all"},
        {TeamTalk("go  now"), ACT_TEAM_TALK, {200, 201, 202, 203, 204, 205, 206}, "go  now"},
        {Talk(""), ACT_TALK, {100, 101, 102, 103, 104, 105, 106}, ""},
        // Only the command: the host's arguments stay, as a bot that forgot them leaves them.
        {Raw(BOT_TURN), BOT_TURN, {3, 4, 1, 0, 0, 0, 77}, "left over"},
        {Raw(-9, 1, 2, 3, 4), -9, {1, 2, 3, 4, 0, 0, 77}, "left over"},
        {Nothing(), BOT_TURN, {3, 4, 1, 0, 0, 0, 77}, "left over"},
        {"NO-SUCH-WORD 1 2", BOT_TURN, {3, 4, 1, 0, 0, 0, 77}, "left over"},
    };
    for (const SCase& c : cases) {
        SExchange record = TurnRecord();
        Apply(c.action, record);
        EXPECT_EQ(record.command, c.command) << c.action;
        EXPECT_EQ(
            (std::array<int32_t, EXCHANGE_ARG_COUNT>{record.args[0], record.args[1], record.args[2], record.args[3],
                                                     record.args[4], record.args[5], record.args[6]}),
            c.args)
            << c.action;
        EXPECT_EQ(std::string(record.text, strnlen(record.text, sizeof record.text)), c.text) << c.action;
    }
}

TEST(BotActions, TextIsCutToFitWithItsNulAndLongTalkHasNone) {
    SExchange record = TurnRecord();
    Apply(Talk(std::string(5000, 'x')), record);
    EXPECT_EQ(strnlen(record.text, sizeof record.text), sizeof record.text - 1);
    Apply(LongTalk(), record);
    EXPECT_EQ(record.command, ACT_TALK);
    EXPECT_EQ(std::string(record.text, sizeof record.text), std::string(sizeof record.text, 'L'));
}

TEST(BotActions, ThrowThrowsAndGarbageCoversTheRecordAndTheCells) {
    SExchange record = TurnRecord();
    EXPECT_THROW(Apply(Throw(), record), std::runtime_error);
    int32_t cells[6] = {};
    record.cells = cells;
    record.width = 3;
    record.height = 2;
    Apply(Garbage(), record);
    for (int32_t cell : cells) EXPECT_EQ(static_cast<uint32_t>(cell), 0xA5A5A5A5u);
    EXPECT_EQ(static_cast<uint32_t>(record.command), 0xA5A5A5A5u);
}

TEST(BotActions, AScriptIsTheHeadLineThenOneActionALine) {
    EXPECT_EQ(BotScript("B", TEAM_RED, "bob the bot", {Move(0, 0, -1, 0), Fire()}),
              "B 1024 bob the bot\nMOVE 0 0 -1 0\nFIRE\n");
}

// A changed rule keeps its place; a name that is only part of a rule's name is no rule.
TEST(RulesWith, ChangesValuesInPlaceAndRefusesUnknownNames) {
    EXPECT_EQ(RulesWith({{"BulletDamage", 1}, {"Chat", 0}}),
              "GrenadeDamage 3\nGrenadeArea 1\nGrenadeDuration 2\nBulletDamage 1\nBotLife 5\nBotGrenades 1\nChat 0\n");
    EXPECT_EQ(RulesWith({}), standardRules);
    for (const char* name : {"Life", "Grenade", "Speed"}) EXPECT_THROW(RulesWith({{name, 1}}), std::invalid_argument) << name;
}

TEST(TempDir, GoesWithEverythingInItUnlessKept) {
    std::string removed, kept;
    {
        TempDir dir("support-test");
        dir.Write("a/b/c.txt", "content");
        dir.MakeDir("empty/inner");
        removed = dir.Path();
        EXPECT_TRUE(fs::is_regular_file(dir / "a/b/c.txt"));
    }
    {
        TempDir dir("support-test");
        dir.Keep();
        kept = dir.Path();
    }
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_TRUE(fs::is_directory(kept));
    fs::remove_all(kept);
}

TEST(TempDir, AWriteThatCannotHappenThrows) {
    TempDir dir("support-test");
    dir.MakeDir("taken");
    EXPECT_ANY_THROW(dir.Write("taken", "a directory is in the way"));
}

TEST(WorkingTempDir, IsTheWorkingDirectoryWhileItLives) {
    const fs::path before = fs::current_path();
    std::string path;
    {
        WorkingTempDir dir("support-test");
        path = dir.Path();
        EXPECT_TRUE(fs::equivalent(fs::current_path(), path));
        dir.Write("relative.txt", "x");
        EXPECT_TRUE(fs::exists("relative.txt"));
    }
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_FALSE(fs::exists(path));
}

// Which file descriptor 2 is, to tell whether it was given back.
std::pair<dev_t, ino_t> StandardErrorFile() {
    struct stat status {};
    fstat(2, &status);
    return {status.st_dev, status.st_ino};
}

TEST(StderrCapture, SeesStdioAndRawWritesAndGivesTheDescriptorBack) {
    const auto original = StandardErrorFile();
    {
        StderrCapture errors;
        EXPECT_NE(StandardErrorFile(), original);
        std::fputs("stdio ", stderr);
        std::cerr << "stream ";
        ASSERT_EQ(write(2, "raw\n", 4), 4);
        EXPECT_EQ(errors.Text(), "stdio stream raw\n");
        EXPECT_EQ(StandardErrorFile(), original);  // Text ends the capture
    }
    EXPECT_EQ(StandardErrorFile(), original);
}

TEST(CoutCapture, TakesWhatGoesToCoutAndPutsItBack) {
    std::streambuf* const original = std::cout.rdbuf();
    {
        CoutCapture out;
        std::cout << "captured " << 42;
        EXPECT_EQ(out.Text(), "captured 42");
    }
    EXPECT_EQ(std::cout.rdbuf(), original);
}

TEST(LoadedPlugin, FindsItsExportAndUnloadsForReal) {
    LoadedPlugin renderer(SilentRendererPath());
    ASSERT_TRUE(renderer.Loaded());
    ASSERT_NE(renderer.Render(), nullptr);
    EXPECT_EQ(renderer.Update(), nullptr);
    SExchange record{};
    EXPECT_EQ(renderer.Render()(&record), 0);
    EXPECT_TRUE(IsMapped(SilentRendererPath()));
    renderer.Unload();
    EXPECT_FALSE(renderer.Loaded());
    EXPECT_EQ(renderer.Render(), nullptr);
    EXPECT_FALSE(IsMapped(SilentRendererPath()));
}

TEST(LoadedPlugin, AFileThatIsNoLibraryIsNotLoaded) {
    TempDir dir("support-test");
    dir.Write("text.so", "not a library");
    for (const std::string& file : {dir / "text.so", dir / "missing.so", dir.Path()}) {
        LoadedPlugin plugin(file);
        EXPECT_FALSE(plugin.Loaded()) << file;
        EXPECT_EQ(plugin.Update(), nullptr) << file;
    }
}

}  // namespace
}  // namespace VK::TestSupport
