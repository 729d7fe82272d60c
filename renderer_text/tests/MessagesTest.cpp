#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "Messages.h"

namespace tessaline {
namespace {

TEST(RecentMessages, KeepsTheSixNewestOldestFirst) {
    CRecentMessages messages;
    for (int i = 1; i <= 7; ++i) messages.Store("message " + std::to_string(i));
    const std::deque<std::string> expected = {"message 2", "message 3", "message 4",
                                              "message 5", "message 6", "message 7"};
    EXPECT_EQ(messages.Entries(), expected);
}

TEST(RecentMessages, EmptyTextsAreNotKeptAndPushNothingOut) {
    CRecentMessages messages;
    for (int i = 1; i <= 6; ++i) {
        messages.Store("");
        messages.Store(std::to_string(i));
    }
    messages.Store("");
    const std::deque<std::string> expected = {"1", "2", "3", "4", "5", "6"};
    EXPECT_EQ(messages.Entries(), expected);
}

TEST(RecentMessages, KeepsItsOwnCopy) {
    CRecentMessages messages;
    std::string text = "original";
    messages.Store(text);
    text.assign("changed!");
    EXPECT_EQ(messages.Entries().front(), "original");
}

}  // namespace
}  // namespace tessaline
