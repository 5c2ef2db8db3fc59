/*
 * Exercises the processed-key commands on a fixture database. Keys arrive as JSON text of {uid,
 * att_index} objects, are stored once per key, and are listed back as [uid, index] arrays. The
 * plain get/save pair and the per-mailbox pair share storage: keys saved before any mailbox is
 * named go to the first mailbox that is named, and the plain pair then keeps serving that mailbox.
 * Further tests pin down four rules: the mailbox name check, all-or-nothing mailbox saves, plain
 * saves that keep the keys before an out-of-range index, and listings that skip stored rows
 * outside the key ranges.
 */
#include "tests/db/fixture.h"

namespace dbtest {
namespace {

using ProcessedCommandsTest = DbFixture;

TEST_F(ProcessedCommandsTest, SavesEachKeyOnceAndListsPairs) {
  // An empty table lists as [] and an empty save answers null without storing anything.
  EXPECT_EQ(answer(db::db_get_processed(state())), "[]");
  EXPECT_EQ(answer(db::db_save_processed(state(), "[]")), "null");
  // The repeated {12,0} is stored once, and member order inside an object does not matter
  // ({"att_index":3,"uid":57} is read like the others). Four entries therefore add three pairs.
  EXPECT_EQ(answer(db::db_save_processed(
                state(), R"([{"uid":12,"att_index":0},{"uid":12,"att_index":1},{"att_index":3,"uid":57},)"
                         R"({"uid":12,"att_index":0}])")),
            "null");
  // The uid and att_index here are the largest unsigned 32-bit and signed 64-bit values, so both
  // ends of the accepted ranges are stored.
  EXPECT_EQ(answer(db::db_save_processed(state(), R"([{"uid":4294967295,"att_index":9223372036854775807}])")),
            "null");
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[12,0],[12,1],[57,3],[4294967295,9223372036854775807]]");
}

TEST_F(ProcessedCommandsTest, EachMailboxKeepsItsOwnKeys) {
  // Keys recorded before any mailbox was named belong to the first one named.
  ASSERT_EQ(answer(db::db_save_processed(state(), R"([{"uid":1,"att_index":0}])")), "null");
  // A read is enough to name a mailbox: this first name takes ownership of the {1,0} saved above.
  EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), "qq:a@qq.com")), "[[1,0]]");
  // Once the earlier keys have an owner, every other mailbox starts empty.
  EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), "qq:b@qq.com")), "[]");
  // The same key can belong to two mailboxes, and the duplicate {7,2} within one save is stored
  // once.
  EXPECT_EQ(answer(db::db_save_mailbox_processed(state(), "qq:b@qq.com",
                                                 R"([{"uid":1,"att_index":0},{"uid":7,"att_index":2},)"
                                                 R"({"uid":7,"att_index":2}])")),
            "null");
  EXPECT_EQ(answer(db::db_save_mailbox_processed(state(), "qq:a@qq.com", R"([{"uid":5,"att_index":1}])")), "null");
  // A name that differs only before the colon is a different mailbox, and its empty save adds
  // nothing.
  EXPECT_EQ(answer(db::db_save_mailbox_processed(state(), "163:a@qq.com", "[]")), "null");

  EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), "qq:a@qq.com")), "[[1,0],[5,1]]");
  EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), "qq:b@qq.com")), "[[1,0],[7,2]]");
  EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), "163:a@qq.com")), "[]");
  // The plain pair goes on serving the first mailbox's keys.
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[1,0],[5,1]]");
}

TEST_F(ProcessedCommandsTest, AMailboxNameMustBeNeitherEmptyNorLongerThan320Bytes) {
  ASSERT_EQ(answer(db::db_save_processed(state(), R"([{"uid":1,"att_index":0}])")), "null");
  const std::string empty = "error: mailbox name is empty";
  const std::string too_long = "error: mailbox name is longer than 320 bytes";
  // The three blank cases trim to nothing and count as empty. "qq:" plus 318 bytes makes 321
  // bytes, one past the limit, and the ten-million-byte name checks that a huge input is refused
  // the same way.
  const std::pair<std::string, std::string> refused[] = {
      {"", empty},
      {" \t\r\n", empty},
      {"\u3000\u00A0\uFEFF", empty},  // blanks the front end trims as well
      {"qq:" + std::string(318, 'a'), too_long},
      {std::string(10'000'000, 'a'), too_long},
  };
  for (const auto& [name, error] : refused) {
    // Streaming the size tells the failing case apart without printing a huge name.
    EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), name)), error) << name.size();
    EXPECT_EQ(answer(db::db_save_mailbox_processed(state(), name, R"([{"uid":2,"att_index":0}])")), error);
    // Key text that cannot be read still yields the name's error, so the name is checked before
    // the keys are parsed.
    EXPECT_EQ(answer(db::db_save_mailbox_processed(state(), name, "not keys")), error);  // the name is read first
  }
  // Nothing was stored, and no name was taken as the owner of the earlier keys.
  RawDb raw(db_file());
  // Neither an owner row nor any mailbox row exists, so a refused name never claimed the earlier
  // keys.
  EXPECT_EQ(raw.query("SELECT COUNT(*) FROM processed_emails_owner"), "0");
  EXPECT_EQ(raw.query("SELECT COUNT(*) FROM mailbox_processed_emails"), "0");
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[1,0]]");

  // The longest name, and names with blanks or other text beside them, are names.
  const std::string longest = "outlook:" + std::string(312, 'a');
  // 8 bytes of prefix plus 312 give exactly 320, the largest accepted length.
  ASSERT_EQ(longest.size(), 320u);
  // As the first valid name used, this longest name takes ownership of {1,0}.
  EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), longest)), "[[1,0]]");
  // Each of these names gets only its own {3,0}, because {1,0} already has an owner.
  for (const char* name : {" qq: ", "\u3000x", "163:用户@163.com"}) {
    EXPECT_EQ(answer(db::db_save_mailbox_processed(state(), name, R"([{"uid":3,"att_index":0}])")), "null") << name;
    EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), name)), "[[3,0]]") << name;
  }
}

// An att_index of 2^63, one past the signed maximum, fails after {1,0} was read. The later empty
// listing shows that {1,0} was not kept.
TEST_F(ProcessedCommandsTest, AMailboxSaveIsAllOrNothing) {
  EXPECT_EQ(answer(db::db_save_mailbox_processed(state(), "qq:a@qq.com",
                                                 R"([{"uid":1,"att_index":0},{"uid":2,"att_index":9223372036854775808}])")),
            "error: out of range integral type conversion attempted");
  // A negative uid or a missing att_index fails the save too.
  EXPECT_FALSE(db::db_save_mailbox_processed(state(), "qq:a@qq.com", R"([{"uid":1,"att_index":0},{"uid":-1}])").ok());
  RawDb raw(db_file());
  // The trigger aborts only the insert of uid 3, so the failure comes from the database after uid
  // 2 was already written. The empty listing afterwards shows that the write was rolled back.
  ASSERT_EQ(raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON mailbox_processed_emails WHEN NEW.uid = 3 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
            "");
  // No plain keys exist here, and the two failed saves left nothing, so the first name named reads
  // [].
  EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), "qq:a@qq.com")), "[]");
  EXPECT_EQ(answer(db::db_save_mailbox_processed(state(), "qq:b@qq.com",
                                                 R"([{"uid":2,"att_index":0},{"uid":3,"att_index":0}])")),
            "error: refused");
  EXPECT_EQ(answer(db::db_get_mailbox_processed(state(), "qq:b@qq.com")), "[]");
}

// Unlike the mailbox save, the plain save keeps {1,0}, written before the bad entry, and stops at
// that entry, so {3,0} after it is never stored.
TEST_F(ProcessedCommandsTest, AnIndexBeyondTheSignedRangeStopsAfterTheKeysBeforeIt) {
  EXPECT_EQ(answer(db::db_save_processed(state(), R"([{"uid":1,"att_index":0},{"uid":2,"att_index":9223372036854775808},)"
                                                  R"({"uid":3,"att_index":0}])")),
            "error: out of range integral type conversion attempted");
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[1,0]]");
}

// A negative uid, a uid of 2^32 or a missing att_index rejects the whole text before anything is
// stored, even the valid {1,0} ahead of it.
TEST_F(ProcessedCommandsTest, ABadKeyStoresNothing) {
  for (const char* keys : {R"([{"uid":1,"att_index":0},{"uid":-1,"att_index":0}])",
                           R"([{"uid":1,"att_index":0},{"uid":4294967296,"att_index":0}])",
                           R"([{"uid":1,"att_index":0},{"uid":2}])"}) {
    EXPECT_FALSE(db::db_save_processed(state(), keys).ok()) << keys;
  }
  EXPECT_EQ(answer(db::db_get_processed(state())), "[]");
}

TEST_F(ProcessedCommandsTest, StoredKeysOutOfRangeAreNeverListed) {
  RawDb raw(db_file());
  // Written straight into the table, these rows have a negative uid, a uid of 2^32, a negative
  // index, a text uid or a real index. Only the in-range integer row is listed.
  ASSERT_EQ(raw.exec("INSERT INTO processed_emails VALUES (-1, 0), (4294967296, 0), (5, -1), ('x', 1), (5, 2.5),"
                     " (4294967295, 0)"),
            "");
  EXPECT_EQ(answer(db::db_get_processed(state())), "[[4294967295,0]]");
}

}  // namespace
}  // namespace dbtest
