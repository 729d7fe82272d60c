#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "TempDir.h"
#include "setup/Candidates.h"
#include "setup/KeyValueReader.h"

namespace VK {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs ReadAll(const std::string& content, bool* overflowed = nullptr) {
    TestSupport::TempDir dir;
    dir.Write("f.cfg", content);
    CKeyValueReader reader(dir / "f.cfg");
    Pairs pairs;
    std::string key, value;
    while (reader.ReadKeyValue(key, value)) pairs.emplace_back(key, value);
    if (overflowed) *overflowed = reader.Overflowed();
    return pairs;
}

struct ReadCase {
    const char* what;
    std::string content;
    Pairs expected;
};

class KeyValueReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(KeyValueReading, GivesThePairsInFileOrder) { EXPECT_EQ(ReadAll(GetParam().content), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Format, KeyValueReading,
    ::testing::Values(
        ReadCase{"line feed at the end adds one empty pair", "Width 12\n", {{"Width", "12"}, {"", ""}}},
        ReadCase{"last line without line feed still counts", "Width 12", {{"Width", "12"}}},
        ReadCase{"empty line joins the next key", "A 1\n\nB 2\n", {{"A", "1"}, {"\nB", "2"}, {"", ""}}},
        ReadCase{"line without space swallows the next line's key",
                 "Width12\nHeight 8\n", {{"Width12\nHeight", "8"}, {"", ""}}},
        ReadCase{"value keeps every space after the first", "Map  two words \n",
                 {{"Map", " two words "}, {"", ""}}},
        ReadCase{"CR LF is a line feed", "A 1\r\nB 2\r\n", {{"A", "1"}, {"B", "2"}, {"", ""}}},
        ReadCase{"a lone CR is kept", "A 1\r2\n", {{"A", "1\r2"}, {"", ""}}},
        ReadCase{"CR LF inside a key counts as a line feed", "A\r\nB 2", {{"A\nB", "2"}}},
        ReadCase{"a key at the end of the file has an empty value", "A 1\nB", {{"A", "1"}, {"B", ""}}},
        ReadCase{"empty file reads one empty pair", "", {{"", ""}}},
        ReadCase{"NUL ends a field", std::string("Wid\0th 1\0 2\n", 12), {{"Wid", "1"}, {"", ""}}}),
    [](const auto& info) {
        std::string name;
        for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(KeyValueReaderLimits, FieldOf1023CharactersIsRead) {
    const std::string key(1023, 'k'), value(1023, 'v');
    bool overflowed = true;
    EXPECT_EQ(ReadAll(key + " " + value + "\nA 1", &overflowed), (Pairs{{key, value}, {"A", "1"}}));
    EXPECT_FALSE(overflowed);
}

TEST(KeyValueReaderLimits, LongerFieldEndsReadingAndKeepsEarlierPairs) {
    for (const std::string& longLine : {std::string(1024, 'k') + " 1\n", "K " + std::string(1024, 'v') + "\n",
                                        "K " + std::string(100000, 'v') + "\n"}) {
        bool overflowed = false;
        EXPECT_EQ(ReadAll("A 1\n" + longLine + "B 2\n", &overflowed), (Pairs{{"A", "1"}}));
        EXPECT_TRUE(overflowed);
    }
}

TEST(KeyValueReaderLimits, MissingFileOrDirectoryReadsNothing) {
    TestSupport::TempDir dir;
    dir.MakeDir("d.cfg");
    for (const std::string& path : {dir / "missing.cfg", dir / "d.cfg", std::string()}) {
        CKeyValueReader reader(path);
        std::string key, value;
        EXPECT_FALSE(reader.IsOpen()) << path;
        EXPECT_FALSE(reader.ReadKeyValue(key, value)) << path;
    }
}

TEST(KeyValueReaderTokens, ReadsUpToTheDelimiter) {
    TestSupport::TempDir dir;
    dir.Write("g", "X B\nR");
    CKeyValueReader reader(dir / "g");
    std::string token;
    ASSERT_TRUE(reader.ReadToken(token, ' '));
    EXPECT_EQ(token, "X");
    ASSERT_TRUE(reader.ReadToken(token, '\n'));
    EXPECT_EQ(token, "B");
    ASSERT_TRUE(reader.ReadToken(token, ' '));
    EXPECT_EQ(token, "R");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.ReadToken(token, ' '));
}

struct NumberCase {
    const char* text;
    int32_t number;
};

TEST(ConvertNumber, FollowsTheDecimalRules) {
    const NumberCase cases[] = {
        {"12", 12},           {"  \t\n\v\f\r42", 42}, {"+7", 7},     {"-7", -7},
        {" 0", 0},            {"12abc", 12},          {"3.9", 3},    {"abc", 0},
        {"", 0},              {"-", 0},               {"+-1", 0},    {"2147483647", 2147483647},
        {"2147483648", 2147483647}, {"99999999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"-2147483649", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1}, {"1 2", 1}, {"true", 0},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(ConvertNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(ConvertBool, AnyNonZeroNumberIsTrue) {
    EXPECT_TRUE(ConvertBool("1"));
    EXPECT_TRUE(ConvertBool("-1"));
    EXPECT_TRUE(ConvertBool("7"));
    EXPECT_FALSE(ConvertBool("0"));
    EXPECT_FALSE(ConvertBool("true"));
    EXPECT_FALSE(ConvertBool(""));
}

TEST(OccursPastStart, FirstOccurrenceMustNotBeAtTheStart) {
    EXPECT_TRUE(OccursPastStart("Bots/a.so", ".so"));
    EXPECT_TRUE(OccursPastStart("Bots/a.so.txt", ".so"));
    EXPECT_FALSE(OccursPastStart("Bots/a.SO", ".so"));
    EXPECT_FALSE(OccursPastStart(".so/a.so", ".so"));    // first occurrence counts
    EXPECT_FALSE(OccursPastStart("Renderers/x.so", "Renderer"));
    EXPECT_FALSE(OccursPastStart("Maps/a.cfg", ""));       // an empty name prefers nothing
}

}  // namespace
}  // namespace VK
