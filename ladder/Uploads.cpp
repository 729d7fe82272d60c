// A bot version arrives: its file is stored by hash first, then one transaction makes the
// bot (the first upload of a name claims it), the version and its qualification match.
#include "Ladder.h"
#include "Names.h"
#include "TestStop.h"

namespace VK::Ladder {

namespace {

// ELF for a library; otherwise it must read as a Python source (no NUL bytes). Whether it
// really loads is for the qualification to find out.
std::optional<std::string> KindOf(const std::string& bytes) {
    // The signature 0x7f 'E' 'L' 'F' opens every ELF file. The literal is split in two because
    // "\x7fELF" as one piece would read E and F as further hex digits of the escape.
    if (bytes.starts_with("\x7f"
                          "ELF"))
        return "so";
    // Anything that is not ELF counts as Python only when it holds no NUL byte, so binary data of
    // any other format gets no kind. Empty input never gets here, because Upload refuses it first.
    if (bytes.find('\0') == std::string::npos) return "py";
    return std::nullopt;
}

}  // namespace

// Refusals come in order of cost: the principal, the name, the size and the kind are checked with
// no database access. The owner check runs under the lock. The file is stored only after those
// pass. The bot, the version and the qualifying match are then written in one transaction. The
// status codes are 403 (not a user, a stranger's bot or a suspended bot), 400, 413, 507 (storage
// failed), 200 (the file is already a version) and 202 (queued for qualification).
SUploadAnswer CLadder::Upload(const SPrincipal& user, const std::string& bot, const std::string& bytes) {
    SUploadAnswer answer;
    if (user.kind != SPrincipal::EKind::User) return answer.status = {403, "only users upload bots"}, answer;
    if (!IsValidName(bot)) return answer.status = {400, "a bot name is 1 to 32 of A-Z a-z 0-9 _ -"}, answer;
    if (bytes.empty()) return answer.status = {400, "the file is empty"}, answer;
    // The size is cast to a signed 64-bit value so that it compares with uploadLimit in that type.
    if (static_cast<int64_t>(bytes.size()) > settings.uploadLimit)
        return answer.status = {413, "the file is larger than " + std::to_string(settings.uploadLimit) + " bytes"},
               answer;
    const auto kind = KindOf(bytes);
    if (!kind) return answer.status = {400, "neither a shared library (ELF) nor a Python source"}, answer;
    {
        // Refusals that need no file: a stranger's bot name.
        std::lock_guard hold(lock);
        // This pre-check refuses a stranger's bot name before anything is written to blob storage.
        // The lock is released before the file is stored, so the transaction below checks
        // ownership again.
        CStatement owner = db.Prepare("SELECT owner, suspended FROM bots WHERE name = ?1");
        if (owner.Bind(1, bot).Step() && owner.Int(0) != user.id && !user.admin)
            return answer.status = {403, "bot " + bot + " belongs to another user"}, answer;
    }
    std::string error;
    const auto sha = blobs.Put(bytes, error);
    // A failed store yields 507, carrying whatever reason blobs.Put wrote into error.
    if (!sha) return answer.status = {507, error}, answer;
    TestStop("upload-stored");
    answer.sha256 = *sha;

    // The lock is held until return, so no other call can claim this name or take the next version
    // number in between. The early returns below all leave without calling Commit.
    std::lock_guard hold(lock);
    CTransaction transaction(db);
    CStatement existing = db.Prepare("SELECT id, owner, suspended FROM bots WHERE name = ?1");
    int64_t botId = 0;
    if (existing.Bind(1, bot).Step()) {
        if (existing.Int(1) != user.id && !user.admin)
            return answer.status = {403, "bot " + bot + " belongs to another user"}, answer;
        // The suspension check comes after the owner check, so it applies to admins as well.
        if (existing.Int(2) != 0) return answer.status = {403, "bot " + bot + " is suspended"}, answer;
        botId = existing.Int(0);
    } else {
        // The first upload of an unused name creates the bot, owned by the uploader.
        db.Prepare("INSERT INTO bots(name, owner, created) VALUES (?1, ?2, ?3)")
            .Bind(1, bot)
            .Bind(2, user.id)
            .Bind(3, Now())
            .Run();
        // botId is the bot's row id. It keys the versions rows, while the name only identifies the
        // bot to users.
        botId = db.LastInsertId();
    }
    CStatement same = db.Prepare("SELECT number, status FROM versions WHERE bot = ?1 AND sha256 = ?2");
    // Uploading a file this bot already has returns that version and its state, with existing set
    // and no new match. The blob was still stored above, but under the same hash.
    if (same.Bind(1, botId).Bind(2, *sha).Step()) {
        answer.version = same.Int(0);
        answer.state = same.Text(1);
        answer.existing = true;
        answer.status = {200, ""};
        return answer;  // the same file twice is one version
    }
    // With no versions, max(number) is NULL and coalesce turns it into 0, so the first version is
    // 1. With versions 1 and 2 present, the new one is 3.
    CStatement last = db.Prepare("SELECT coalesce(max(number), 0) FROM versions WHERE bot = ?1");
    last.Bind(1, botId).Step();
    answer.version = last.Int(0) + 1;
    db.Prepare(
          "INSERT INTO versions(bot, number, sha256, kind, size, status, created) VALUES (?1, ?2, ?3, ?4, ?5, "
          "'qualifying', ?6)")
        .Bind(1, botId)
        .Bind(2, answer.version)
        .Bind(3, *sha)
        .Bind(4, *kind)
        .Bind(5, static_cast<int64_t>(bytes.size()))
        .Bind(6, Now())
        .Run();
    // This is the version's row id, not its per-bot number. The match's blue column refers to the
    // id.
    const int64_t version = db.LastInsertId();
    // The value of random() is kept to 32 bits, then widened to int64 so it binds as a column
    // value.
    const auto seed = static_cast<uint32_t>(random());
    // The qualifying match puts the new version as blue against the stored 'starter' file as red,
    // whose kind is fixed as 'so'. The map, the cycle limit and the limits come from settings.
    db.Prepare(
          "INSERT INTO matches(kind, blue, blue_name, blue_sha, blue_kind, red_name, red_sha, red_kind, map, seed, "
          "rules, "
          "cycle_limit, team_size, bot_time_limit, bot_memory_limit, match_timeout, created) "
          "VALUES ('qualify', ?1, ?2, ?3, ?4, 'starter', ?5, 'so', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
        .Bind(1, version)
        .Bind(2, bot)
        .Bind(3, *sha)
        .Bind(4, *kind)
        .Bind(5, starterSha)
        .Bind(6, settings.qualifyMap)
        .Bind(7, static_cast<int64_t>(seed))
        .Bind(8, settings.rules)
        .Bind(9, settings.qualifyCycleLimit)
        .Bind(10, settings.teamSize)
        .Bind(11, settings.botTimeLimit)
        .Bind(12, settings.botMemoryLimit)
        .Bind(13, settings.matchTimeout)
        .Bind(14, Now())
        .Run();
    // LastInsertId here returns the id of the match just inserted. It must be read before any
    // other insert, and it links the version to its qualification.
    db.Prepare("UPDATE versions SET qualification = ?2 WHERE id = ?1")
        .Bind(1, version)
        .Bind(2, db.LastInsertId())
        .Run();
    TestStop("upload-before-commit");
    // All three rows become visible together: the bot, the version and the qualifying match.
    transaction.Commit();
    answer.state = "qualifying";
    answer.status = {202, ""};
    return answer;
}

}  // namespace VK::Ladder
