#pragma once
// Which tables the in-memory database holds.
#include <sqlite3.h>

#include <string_view>

#include "platform/mem_db.h"

namespace korvel::test {

// Whether `db` holds a table of that name, letter case ignored.
inline bool tableExists(const MemDatabase& db, std::string_view name)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                           -1, &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

}  // namespace korvel::test
