/*
 * Chooses the store from the form of `db`: a PostgreSQL URI, or anything else.
 */
#include "services/BackendStore.h"

namespace hf::services {

bool IsPostgresUri(const std::string& db) {
  return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

std::unique_ptr<BackendStore> OpenBackendStore(const std::string& db, std::string& error,
                                               engine::Durability durability) {
  // `durability` has no effect on this branch; it is not passed on.
  if (IsPostgresUri(db)) return BackendStore::OpenPostgres(db, error);
  return BackendStore::Open(db, error, durability);
}

}  // namespace hf::services
