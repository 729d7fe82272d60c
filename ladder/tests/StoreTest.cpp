// The store under the ladder: schema versions, tokens kept only as hashes, blobs by hash.
#include <gtest/gtest.h>

#include "BlobStore.h"
#include "Crypto.h"
#include "Database.h"
#include "LadderFixture.h"
#include "Schema.h"
#include "TempDir.h"

namespace VK::Ladder {
namespace {

using Testing::LadderFixture;

// A fresh file must reach schemaVersion, a second Migrate must leave it there, and a file stamped
// with a later version must make Migrate throw rather than be used.
TEST(LadderSchema, MigratesAnEmptyFileAndRefusesANewerOne) {
    TestSupport::TempDir dir("ladder-schema");
    {
        CDatabase db(dir / "a.db");
        Migrate(db);
        EXPECT_EQ(SchemaVersionOf(db), schemaVersion);
        Migrate(db);  // nothing to do the second time
        EXPECT_EQ(SchemaVersionOf(db), schemaVersion);
    }
    CDatabase newer(dir / "b.db");
    // Setting user_version one past schemaVersion makes a file whose schema is a step ahead of
    // what this code knows.
    newer.Execute("PRAGMA user_version = " + std::to_string(schemaVersion + 1));
    EXPECT_THROW(Migrate(newer), SDatabaseError);
}

TEST(LadderAccounts, TokensAreKeptAsHashesAndRevokedForGood) {
    LadderFixture f;
    std::string error;
    const auto token = f.Ladder().AddUser("ada", false, error);
    ASSERT_TRUE(token) << error;
    // The raw token must not appear in the tokens table; only its SHA-256 hex digest may be
    // stored, and exactly once.
    EXPECT_EQ(f.Count("SELECT count(*) FROM tokens WHERE hash = '" + *token + "'"), 0);
    EXPECT_EQ(f.Count("SELECT count(*) FROM tokens WHERE hash = '" + Sha256Hex(*token) + "'"), 1);
    const auto ada = f.Ladder().Authenticate(*token);
    ASSERT_TRUE(ada);
    EXPECT_EQ(ada->name, "ada");
    EXPECT_EQ(ada->kind, SPrincipal::EKind::User);
    // One extra character is enough to fail, so a token is matched exactly, not by prefix.
    EXPECT_FALSE(f.Ladder().Authenticate(*token + "x"));
    EXPECT_FALSE(f.Ladder().AddUser("ada", false, error)) << "a name is taken once";
    // A name with a slash and a name of 33 characters are both refused, as is a name already
    // taken.
    EXPECT_FALSE(f.Ladder().AddUser("a/b", false, error));
    EXPECT_FALSE(f.Ladder().AddUser(std::string(33, 'a'), false, error));

    ASSERT_TRUE(f.Ladder().RevokeUser("ada", error));
    EXPECT_FALSE(f.Ladder().Authenticate(*token));
    // Reopening the fixture checks that the revocation is kept in the stored data, not only in the
    // running object.
    f.Reopen();
    EXPECT_FALSE(f.Ladder().Authenticate(*token)) << "a revoked token stays revoked after a restart";

    // Workers get tokens too, and Authenticate tells the two kinds of principal apart.
    const auto worker = f.Ladder().AddWorker("w1", error);
    ASSERT_TRUE(worker);
    EXPECT_EQ(f.Ladder().Authenticate(*worker)->kind, SPrincipal::EKind::Worker);
}

TEST(LadderAccounts, SessionsNeedAUserTokenAndEndWithTheUser) {
    LadderFixture f;
    std::string error;
    const auto token = *f.Ladder().AddUser("ada", false, error);
    const auto worker = *f.Ladder().AddWorker("w1", error);
    EXPECT_FALSE(f.Ladder().OpenSession(worker)) << "a worker token opens no page session";
    const auto session = f.Ladder().OpenSession(token);
    ASSERT_TRUE(session);
    // SessionUser must hand back the same user and the same second member that OpenSession issued
    // with the session.
    const auto user = f.Ladder().SessionUser(session->first);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->first.name, "ada");
    EXPECT_EQ(user->second, session->second);
    // Suspending the user ends both its open session and its token.
    EXPECT_TRUE(f.Ladder().SuspendUser("ada", true).Ok());
    EXPECT_FALSE(f.Ladder().SessionUser(session->first));
    EXPECT_FALSE(f.Ladder().Authenticate(token));
}

TEST(LadderBlobs, StoredByHashCheckedOnRead) {
    TestSupport::TempDir dir("ladder-blobs");
    CBlobStore blobs(dir / "blobs");
    std::string error;
    // Put returns the hex SHA-256 of the bytes, which then names the blob.
    const auto sha = blobs.Put("some bytes", error);
    ASSERT_TRUE(sha) << error;
    EXPECT_EQ(*sha, Sha256Hex("some bytes"));
    EXPECT_EQ(blobs.Get(*sha, 100).value_or(""), "some bytes");
    EXPECT_EQ(blobs.Put("some bytes", error), sha) << "the same bytes are one file";
    // A name that climbs out of the store directory gets no path at all.
    EXPECT_FALSE(blobs.PathOf("../../etc/passwd"));
    EXPECT_FALSE(blobs.Get(std::string(64, 'A'), 100)) << "only lowercase hexadecimal names a blob";
    // The second argument of Get is a size limit: ten stored bytes with a limit of 3 yield
    // nothing.
    EXPECT_FALSE(blobs.Get(*sha, 3)) << "past the limit";
    // A damaged file is not handed out.
    TestSupport::TempDir scratch;
    {
        // Overwriting the file under the same name makes its contents disagree with its hash, so
        // the next Get must refuse it.
        std::FILE* file = std::fopen(blobs.PathOf(*sha)->c_str(), "w");
        std::fputs("other bytes", file);
        std::fclose(file);
    }
    EXPECT_FALSE(blobs.Get(*sha, 100));
}

}  // namespace
}  // namespace VK::Ladder
