// The store: made and upgraded once, even by two openers at once; accounts;
// an audit trail nothing can change.
#include "host/report-server/store/store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/dataworks/engine_error.h"
#include "host/dataworks/fault_injection.h"
#include "host/report-server/store/accounts.h"
#include "host/report-server/store/audit.h"
#include "host/report-server/store/migrations.h"
#include "host/report-server/store/temp_store.h"

namespace reportserver::store {
namespace {

// Opens a plain connection on the file rather than a Store, so it reads the schema version as it
// stands on disk.
int Version(const std::string& path) {
  auto connection = dataworks::TnConnection::Open(path);
  return SchemaVersion(*connection);
}

// A claim that loses to another writer is told from a store that fails.
TEST(StoreTest, TakenByAnotherIsAKeyOrARowHeldElsewhere) {
  namespace code = dataworks::engine_code;
  // Each case passes its whole code list to TnEngineError, so one error may carry several codes.
  // The empty list checks that an error without codes is not counted as taken.
  const struct {
    std::vector<int64_t> codes;
    bool taken;
  } cases[] = {
      {{code::kUniqueKeyViolation}, true}, {{code::kNoDuplicate}, true}, {{code::kLockConflict, code::kDeadlock}, true},
      {{code::kLockTimeout}, true},        {{code::kNetworkError}, false}, {{code::kShutdown}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // The first code is streamed so that a failing case names itself; 0 marks the empty list.
    EXPECT_EQ(TakenByAnother(dataworks::TnEngineError("x", c.codes)), c.taken) << (c.codes.empty() ? 0 : c.codes[0]);
  }
  // A wait that ran out counts as taken too, while an exception that does not come from the engine
  // never does.
  EXPECT_TRUE(TakenByAnother(dataworks::TnWaitExpired("x", 5)));
  EXPECT_FALSE(TakenByAnother(std::runtime_error("x")));
}

TEST(StoreTest, CreatesAndMigratesOnceEvenWithTwoOpenersAtOnce) {
  // Constructing TempStore already opened, and so created and migrated, the file. Its version must
  // equal the number of migrations.
  TempStore first;
  EXPECT_EQ(Version(first.Path()), static_cast<int>(Migrations().size()));
  // A second opening applies nothing again (each migration would fail).
  EXPECT_NO_THROW(Store::Open(first.Path()));

  // The new file sits inside the TempStore's directory, so it is removed along with it.
  const std::string fresh = first.Path() + ".new.fdb";
  std::unique_ptr<Store> a, b;
  std::string error_a, error_b;
  // Two threads open the same missing file at once. Neither may fail, and afterwards each
  // migration must have exactly one STORE_VERSION row.
  std::thread ta([&] {
    try { a = Store::Open(fresh); } catch (const std::exception& e) { error_a = e.what(); }
  });
  std::thread tb([&] {
    try { b = Store::Open(fresh); } catch (const std::exception& e) { error_b = e.what(); }
  });
  ta.join();
  tb.join();
  ASSERT_EQ(error_a, "");
  ASSERT_EQ(error_b, "");
  // Counting rows, rather than reading the highest version, would expose a migration that was
  // recorded twice.
  auto rows = a->Read("SELECT COUNT(*) AS N FROM STORE_VERSION");
  EXPECT_EQ(rows->Fields(0).AsInteger(), static_cast<int>(Migrations().size()));
}

TEST(StoreTest, RefusesAStoreOfANewerProgram) {
  TempStore store;
  // A version row far past every migration makes the file look as if a newer program had upgraded
  // it. Open must then refuse with a message naming that.
  store->Write([](dataworks::TnWriteTransaction& t) {
    t.Execute("INSERT INTO STORE_VERSION (VERSION, APPLIED_MS) VALUES (:pV, 0)", {int64_t{100000}});
  });
  try {
    Store::Open(store.Path());
    FAIL() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("versão mais nova"), std::string::npos) << e.what();
  }
}

TEST(StoreTest, AWriteWhoseCommitLostItsAnswerIsAppliedOnce) {
  TempStore store;
  AuditTrail trail(*store);
  // The commit goes through and the link drops before its answer: the
  // write is not run again. A write lost before its commit is.
  dataworks::LoseConnectionAfterCommitNumber(1);
  trail.Append({1000, "ana", "127.0.0.1", "sign-in", "ana", "ok"});
  // Faults are cleared before the read so that the injected loss touches only the Append.
  dataworks::ResetFaults();
  EXPECT_EQ(trail.Since(0).size(), 1u);
  EXPECT_EQ(store->Pool().open, 1);  // the connection that lost its answer was replaced, not kept

  // The first call throws a network-error engine error, standing for a link lost before the
  // commit. Write runs the function again, so runs ends at 2 and exactly one row is added.
  int runs = 0;
  store->Write([&](dataworks::TnWriteTransaction& t) {
    if (++runs == 1) throw dataworks::TnEngineError("link down", {dataworks::engine_code::kNetworkError});
    t.Execute("INSERT INTO AUDIT_TRAIL (AT_MS, USER_NAME, ADDRESS, ACTION_NAME, TARGET, OUTCOME) "
              "VALUES (2000, 'bia', '127.0.0.1', 'sign-in', 'bia', 'ok')");
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(trail.Since(0).size(), 2u);
}

TEST(StoreTest, WritesOfOneRowFromSeveralConnectionsAtOnceAllApply) {
  // The pool's connections meet on one row (a session touched by two
  // requests, a run's progress beside its cancel): each write waits its turn
  // or is run again, none is lost or refused.
  TempStore store;
  // The row must exist before the threads start, since an UPDATE of a missing row changes nothing
  // and would not be counted.
  store->Write([](dataworks::TnWriteTransaction& t) {
    t.Execute("INSERT INTO SIGN_IN_LOCKS (NAME, TOUCHED_MS) VALUES ('n', 0)");
  });
  // 4 threads × 25 writes make 100 increments. TOUCHED_MS ends at 100 only if each write applied
  // exactly once, none lost and none doubled.
  constexpr int kThreads = 4, kWrites = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int w = 0; w < kWrites; ++w) {
        try {
          store->Write([](dataworks::TnWriteTransaction& t) {
            t.Execute("UPDATE SIGN_IN_LOCKS SET TOUCHED_MS = TOUCHED_MS + 1 WHERE NAME = 'n'");
          });
        } catch (const std::exception&) {
          // Any exception counts as a failure, including a write refused because another
          // connection held the row.
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  auto rows = store->Read("SELECT TOUCHED_MS FROM SIGN_IN_LOCKS WHERE NAME = 'n'");
  EXPECT_EQ(rows->Fields(0).AsLargeInt(), kThreads * kWrites);
}

TEST(StoreTest, AuditTrailIsAppendOnly) {
  TempStore store;
  AuditTrail trail(*store);
  trail.Append({1000, "ana", "127.0.0.1", "sign-in", "ana", "ok"});
  // The outcome is 2000 characters long; it is read back below cut to 1000.
  trail.Append({2000, "ana", "127.0.0.1", "sign-out", "ana", std::string(2000, 'x')});
  // Both the UPDATE and the DELETE must throw through Write. The reads afterwards show that both
  // rows survive unchanged.
  for (const char* change : {"UPDATE AUDIT_TRAIL SET OUTCOME = 'nada'", "DELETE FROM AUDIT_TRAIL"}) {
    EXPECT_ANY_THROW(store->Write([&](dataworks::TnWriteTransaction& t) { t.Execute(change); }))
        << change;
  }
  auto entries = trail.Since(1500);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "sign-out");
  EXPECT_EQ(entries[0].outcome.size(), 1000u);  // cut to its column
  EXPECT_EQ(trail.Since(0).size(), 2u);
}

TEST(StoreTest, FailedSignInsAreCountedPerUserAndAddressButNotThrottledOnes) {
  TempStore store;
  AuditTrail trail(*store);
  trail.Append({100, "ana", "10.0.0.1", "sign-in-failed", "ana", "senha incorreta"});
  trail.Append({200, "ana", "10.0.0.2", "sign-in-failed", "ana", "senha incorreta"});
  trail.Append({300, "ana", "10.0.0.1", "sign-in-failed", "ana", kThrottledOutcome});
  trail.Append({400, "bia", "10.0.0.1", "sign-in", "bia", "ok"});
  EXPECT_EQ(trail.FailuresOfUser("ana", 0), 2);
  EXPECT_EQ(trail.FailuresOfUser("ana", 150), 1);
  EXPECT_EQ(trail.FailuresFromAddress("10.0.0.1", 0), 1);
  EXPECT_EQ(trail.FailuresOfUser("bia", 0), 0);
}

TEST(AccountsTest, AddFindListDisable) {
  TempStore store;
  Accounts accounts(*store);
  EXPECT_FALSE(accounts.AnyActive());
  accounts.Add({"bia", Role::kGerente, {"2", "3"}, true, "hash-b"});
  accounts.Add({"ana", Role::kAdministrador, {"*"}, true, "hash-a"});
  // A repeated name and a name containing a blank both throw invalid_argument and leave nothing
  // behind, so List still holds two accounts.
  EXPECT_THROW(accounts.Add({"ana", Role::kAtendente, {"*"}, true, "x"}), std::invalid_argument);
  EXPECT_THROW(accounts.Add({"a b", Role::kAtendente, {"*"}, true, "x"}), std::invalid_argument);
  EXPECT_TRUE(accounts.AnyActive());
  auto list = accounts.List();
  ASSERT_EQ(list.size(), 2u);
  // List comes back ordered by name, so ana, added after bia, comes first.
  EXPECT_EQ(list[0].name, "ana");
  EXPECT_EQ(list[1].offices, (Offices{"2", "3"}));
  EXPECT_EQ(list[1].role, Role::kGerente);
  accounts.SetPassword("bia", "hash-b2");
  EXPECT_EQ(accounts.Find("bia")->password_hash, "hash-b2");
  accounts.Disable("ana");
  accounts.Disable("bia");
  EXPECT_FALSE(accounts.Find("ana")->active);
  EXPECT_FALSE(accounts.AnyActive());
  // Disabling an unknown name throws, and Find gives an empty result for it.
  EXPECT_THROW(accounts.Disable("carla"), std::invalid_argument);
  EXPECT_FALSE(accounts.Find("carla"));
}

TEST(AccountsTest, OfficeListsAndRoles) {
  // The cases show blanks around items trimmed, leading zeros dropped and repeats merged ("02,2"
  // gives {"2"}), and "*" accepted only on its own. Empty items, other separators, letters, signs
  // and a ten-digit number are refused.
  struct Case {
    const char* text;
    Offices offices;  // empty: refused
  } cases[] = {
      {"*", {"*"}},        {" * ", {"*"}},      {"1", {"1"}},   {"1, 2,3", {"1", "2", "3"}},
      {"02,2", {"2"}},     {"", {}},            {"1,", {}},     {"1;2", {}},
      {"a", {}},           {"*,1", {}},         {"-1", {}},     {"1234567890", {}},
  };
  for (const Case& c : cases) {
    if (c.offices.empty()) {
      EXPECT_THROW(ParseOffices(c.text), std::invalid_argument) << c.text;
    } else {
      EXPECT_EQ(ParseOffices(c.text), c.offices) << c.text;
    }
  }
  // Each role must survive a round trip through RoleName and ParseRole. "Administrador" with a
  // capital is refused, so ParseRole does not ignore case.
  for (Role role : {Role::kAdministrador, Role::kGerente, Role::kAtendente}) {
    EXPECT_EQ(ParseRole(RoleName(role)), role);
  }
  EXPECT_FALSE(ParseRole("Administrador"));
  EXPECT_FALSE(ParseRole("root"));
}

}  // namespace
}  // namespace reportserver::store
