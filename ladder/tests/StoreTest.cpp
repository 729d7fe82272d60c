#include <gtest/gtest.h>

#include "Ladder.h"
#include "TempDir.h"

TEST(LadderStore, Opens) {
    VK::TestSupport::TempDir dir("ladder");
    VK::Ladder::CLadder ladder(dir.Path(), ARENA_DIR, {});
    EXPECT_FALSE(ladder.StarterSha().empty());
}
