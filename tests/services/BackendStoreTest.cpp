// One table of store cases, each run on an SQLite file and on a PostgreSQL database: the
// two stores must give the same answers, and several stores on one database (as several
// backend processes would open) the same answers as one.
#include <atomic>
#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "StoreDatabases.h"
#include "services/BackendStore.h"
#include "services/Sha256.h"

namespace hf::testing {
namespace {

using services::BackendStore;
using services::DeviceLogin;
using services::LoginOutcome;

enum class StoreKind { Sqlite, Postgres };

// What a case gets: fresh databases of one kind and a way to open stores on them.
class StoreCaseContext {
 public:
  explicit StoreCaseContext(StoreDatabases& databases) : databases_(databases) {}
  std::string NewDatabase() { return databases_.Create(); }
  // Opens a store the way the backend program does, from its `--db` value.
  std::unique_ptr<BackendStore> Open(const std::string& db) {
    std::string error;
    auto store = services::OpenBackendStore(db, error);
    EXPECT_TRUE(store) << error;
    return store;
  }
  std::vector<std::string> Query(const std::string& db, const std::string& sql) {
    std::vector<std::string> column;
    std::string error;
    EXPECT_TRUE(databases_.Query(db, sql, column, error)) << sql << ": " << error;
    return column;
  }
  StoreDatabases& databases() { return databases_; }

 private:
  StoreDatabases& databases_;
};

DeviceLogin MustLogin(BackendStore& store, const std::string& device,
                      const std::string& name = "Pixel") {
  DeviceLogin login;
  std::string error;
  EXPECT_EQ(store.LoginWithDevice(device, name, true, login, error), LoginOutcome::Ok) << error;
  return login;
}

void AFreshStoreIsAtTheNewestSchemaAndReopensWithItsData(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  std::int64_t account = 0;
  {
    auto store = c.Open(db);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), BackendStore::kSchemaVersion);
    EXPECT_EQ(store->AccountCount(), 0);
    std::string error;
    ASSERT_TRUE(store->SetTitleData("Version", "1.7", error)) << error;
    account = MustLogin(*store, "phone-1").accountId;
  }
  auto reopened = c.Open(db);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->SchemaVersion(), BackendStore::kSchemaVersion);
  DeviceLogin again = MustLogin(*reopened, "phone-1");
  EXPECT_EQ(again.accountId, account);
  EXPECT_FALSE(again.newlyCreated);
  std::map<std::string, std::string> data;
  std::string error;
  ASSERT_TRUE(reopened->GetTitleData(data, error)) << error;
  EXPECT_EQ(data, (std::map<std::string, std::string>{{"Version", "1.7"}}));
}

void ALoginFindsOrMakesTheDevicesAccountAndReplacesItsSession(StoreCaseContext& c) {
  auto store = c.Open(c.NewDatabase());
  ASSERT_TRUE(store);
  // Device ids are the caller's text: quotes, SQL and non-ASCII text are only data.
  const std::string oddDevice = "o'neil\"; DROP TABLE accounts; --\xc3\xa9";
  DeviceLogin first = MustLogin(*store, "phone-1");
  DeviceLogin second = MustLogin(*store, "phone-1", "Pixel 8");
  DeviceLogin other = MustLogin(*store, oddDevice);
  EXPECT_TRUE(first.newlyCreated);
  EXPECT_FALSE(second.newlyCreated);
  EXPECT_EQ(second.accountId, first.accountId);
  EXPECT_TRUE(other.newlyCreated);
  EXPECT_NE(other.accountId, first.accountId);
  EXPECT_EQ(store->AccountCount(), 2);
  EXPECT_EQ(MustLogin(*store, oddDevice).accountId, other.accountId);

  std::string error;
  EXPECT_EQ(store->AccountForSession(first.sessionToken, error), std::nullopt)
      << "a new login replaces the account's previous session";
  EXPECT_EQ(store->AccountForSession(second.sessionToken, error), first.accountId);
  EXPECT_EQ(store->AccountForSession("no-such-token", error), std::nullopt);
  EXPECT_EQ(error, "") << "an unknown token is an answer, not a failure";
}

void AnUnknownDeviceWithoutAccountCreationIsNotFound(StoreCaseContext& c) {
  auto store = c.Open(c.NewDatabase());
  ASSERT_TRUE(store);
  DeviceLogin login;
  std::string error;
  EXPECT_EQ(store->LoginWithDevice("phone-1", "Pixel", false, login, error),
            LoginOutcome::NoAccount);
  EXPECT_EQ(store->AccountCount(), 0);
  MustLogin(*store, "phone-1");
  EXPECT_EQ(store->LoginWithDevice("phone-1", "Pixel", false, login, error), LoginOutcome::Ok);
  EXPECT_FALSE(login.newlyCreated);
}

void TitleDataIsSetReplacedAndReadVerbatim(StoreCaseContext& c) {
  auto store = c.Open(c.NewDatabase());
  ASSERT_TRUE(store);
  std::string error;
  std::map<std::string, std::string> data{{"stale", "x"}};
  ASSERT_TRUE(store->GetTitleData(data, error)) << error;
  EXPECT_TRUE(data.empty()) << "the caller's map is replaced, not added to";
  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Version", "1.6"},
           {"Motd", "it's \"on\" \xe2\x80\x94 ; DROP TABLE title_data"},
           {"Version", "1.7"},
           {"Empty", ""}}) {
    ASSERT_TRUE(store->SetTitleData(key, value, error)) << error;
  }
  ASSERT_TRUE(store->GetTitleData(data, error)) << error;
  EXPECT_EQ(data, (std::map<std::string, std::string>{
                      {"Empty", ""},
                      {"Motd", "it's \"on\" \xe2\x80\x94 ; DROP TABLE title_data"},
                      {"Version", "1.7"}}));
}

void AStoreWrittenByANewerSchemaIsRefused(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  ASSERT_TRUE(c.Open(db));
  c.Query(db, c.databases().SetVersionSql(BackendStore::kSchemaVersion + 1));
  std::string error;
  EXPECT_EQ(services::OpenBackendStore(db, error), nullptr);
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

void SessionsAreKeptOnlyAsHashes(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  auto store = c.Open(db);
  ASSERT_TRUE(store);
  DeviceLogin login = MustLogin(*store, "phone-1");
  EXPECT_EQ(login.sessionToken.size(), 64u);
  EXPECT_EQ(c.Query(db, "SELECT token_hash FROM sessions"),
            std::vector<std::string>{services::Sha256Hex(login.sessionToken)});
}

// As two backend processes on one database would: each device logs in through both
// stores at once, from several threads, and still ends with one account that both stores
// agree on and that exactly one login created.
void TwoStoresRacingLoginsMakeOneAccountPerDevice(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  auto a = c.Open(db);
  auto b = c.Open(db);
  ASSERT_TRUE(a && b);
  constexpr int kDevices = 20;
  constexpr int kLoginsPerDevice = 4;  // two through each store
  struct Attempt {
    LoginOutcome outcome = LoginOutcome::Failed;
    DeviceLogin login;
    std::string error;
  };
  std::vector<Attempt> attempts(kDevices * kLoginsPerDevice);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kLoginsPerDevice; ++t) {
    threads.emplace_back([&, t] {
      BackendStore& store = t % 2 == 0 ? *a : *b;
      while (!go.load()) std::this_thread::yield();
      for (int d = 0; d < kDevices; ++d) {
        Attempt& at = attempts[d * kLoginsPerDevice + t];
        at.outcome =
            store.LoginWithDevice("racer-" + std::to_string(d), "Pixel", true, at.login, at.error);
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();

  EXPECT_EQ(a->AccountCount(), kDevices);
  EXPECT_EQ(b->AccountCount(), kDevices);
  for (int d = 0; d < kDevices; ++d) {
    std::set<std::int64_t> ids;
    int created = 0;
    for (int t = 0; t < kLoginsPerDevice; ++t) {
      const Attempt& at = attempts[d * kLoginsPerDevice + t];
      ASSERT_EQ(at.outcome, LoginOutcome::Ok) << "device " << d << ": " << at.error;
      ids.insert(at.login.accountId);
      created += at.login.newlyCreated ? 1 : 0;
    }
    EXPECT_EQ(ids.size(), 1u) << "device " << d;
    EXPECT_EQ(created, 1) << "device " << d;
  }
  // A session opened through one store is known to the other.
  DeviceLogin late = MustLogin(*a, "racer-0");
  std::string error;
  EXPECT_EQ(b->AccountForSession(late.sessionToken, error), late.accountId) << error;
}

// Backend processes starting together on a fresh database migrate it once between them.
void StoresOpeningAFreshDatabaseAtOnceAllSucceed(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  constexpr int kOpeners = 4;
  std::vector<std::unique_ptr<BackendStore>> stores(kOpeners);
  std::vector<std::string> errors(kOpeners);
  std::vector<std::thread> threads;
  for (int i = 0; i < kOpeners; ++i) {
    threads.emplace_back([&, i] { stores[i] = services::OpenBackendStore(db, errors[i]); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kOpeners; ++i) {
    ASSERT_TRUE(stores[i]) << errors[i];
    EXPECT_EQ(stores[i]->SchemaVersion(), BackendStore::kSchemaVersion);
  }
  DeviceLogin login = MustLogin(*stores[0], "phone-1");
  std::string error;
  EXPECT_EQ(stores[kOpeners - 1]->AccountForSession(login.sessionToken, error), login.accountId);
}

struct StoreCase {
  const char* name;
  void (*run)(StoreCaseContext&);
};

const StoreCase kStoreCases[] = {
    {"AFreshStoreIsAtTheNewestSchemaAndReopensWithItsData",
     AFreshStoreIsAtTheNewestSchemaAndReopensWithItsData},
    {"ALoginFindsOrMakesTheDevicesAccountAndReplacesItsSession",
     ALoginFindsOrMakesTheDevicesAccountAndReplacesItsSession},
    {"AnUnknownDeviceWithoutAccountCreationIsNotFound",
     AnUnknownDeviceWithoutAccountCreationIsNotFound},
    {"TitleDataIsSetReplacedAndReadVerbatim", TitleDataIsSetReplacedAndReadVerbatim},
    {"AStoreWrittenByANewerSchemaIsRefused", AStoreWrittenByANewerSchemaIsRefused},
    {"SessionsAreKeptOnlyAsHashes", SessionsAreKeptOnlyAsHashes},
    {"TwoStoresRacingLoginsMakeOneAccountPerDevice", TwoStoresRacingLoginsMakeOneAccountPerDevice},
    {"StoresOpeningAFreshDatabaseAtOnceAllSucceed", StoresOpeningAFreshDatabaseAtOnceAllSucceed},
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const StoreCase& c, std::ostream* os) {
  *os << c.name;
}
void PrintTo(StoreKind kind, std::ostream* os) {
  *os << (kind == StoreKind::Sqlite ? "SQLite" : "PostgreSQL");
}

class StoreCases : public ::testing::TestWithParam<std::tuple<StoreKind, StoreCase>> {};

TEST_P(StoreCases, Hold) {
  auto [kind, storeCase] = GetParam();
  std::unique_ptr<StoreDatabases> databases;
  if (kind == StoreKind::Sqlite) {
    databases = std::make_unique<SqliteDatabases>();
  } else {
    databases = std::make_unique<PostgresDatabases>();
  }
  if (std::string why = databases->Unavailable(); !why.empty()) GTEST_SKIP() << why;
  StoreCaseContext context(*databases);
  storeCase.run(context);
}

INSTANTIATE_TEST_SUITE_P(
    BothStores, StoreCases,
    ::testing::Combine(::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                       ::testing::ValuesIn(kStoreCases)),
    [](const ::testing::TestParamInfo<StoreCases::ParamType>& info) {
      return std::string(std::get<0>(info.param) == StoreKind::Sqlite ? "Sqlite_" : "Postgres_") +
             std::get<1>(info.param).name;
    });

// A PostgreSQL URI is never taken for a file name: an unreachable server is an error
// that says so, and nothing is made on disk.
TEST(BackendStoreKind, APostgresUriIsNeverOpenedAsAFile) {
  testing_support::TempDir dir("store-kind");
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const char* db :
       {"postgresql://hordefall@127.0.0.1:1/none", "postgres://hordefall@127.0.0.1:1/none"}) {
    std::string error;
    EXPECT_EQ(services::OpenBackendStore(db, error), nullptr) << db;
    EXPECT_NE(error.find("PostgreSQL"), std::string::npos) << error;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  std::string error;
  EXPECT_NE(services::OpenBackendStore("postgresql.db", error), nullptr) << error;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "postgresql.db"));
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace hf::testing
