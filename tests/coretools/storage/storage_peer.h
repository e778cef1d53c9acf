// The storage tests' peer: a private PostgreSQL cluster started by the test
// command (its socket folder in ZV_TEST_PGHOST) and the storage client
// library built beside the tests, which stores there. Each test gets a
// database of its own, dropped at its end; without the cluster the tests
// skip, saying so.
#pragma once

#include <libpq-fe.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "coretools/storage/zst_storage.h"
#include "coretools/storage/zst_support.h"
#include "platform/plat_sysinfo.h"
#include <cstdlib>

namespace storage_test {

inline const char* cluster_folder()
{
    const char* folder = std::getenv("ZV_TEST_PGHOST");
    return folder && *folder ? folder : nullptr;
}

// Rows of a query's answer, each a list of texts.
using Rows = std::vector<std::vector<std::string>>;

class StoragePeer : public testing::Test {
protected:
    void SetUp() override
    {
        if (!cluster_folder())
            GTEST_SKIP() << "no PostgreSQL cluster (ZV_TEST_PGHOST unset): scripts/test.sh starts one";
        m_database = "zst_" + std::to_string(plat_process_id());
        admin("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
        ASSERT_TRUE(admin("CREATE DATABASE " + m_database));
        // libpq's defaults reach the library loaded into this process.
        setenv("PGHOST", cluster_folder(), 1);
        setenv("PGUSER", "postgres", 1);
        setenv("PGDATABASE", m_database.c_str(), 1);
        setenv("STORAGECLIENT_DLL", ZV_STORAGECLIENT_LIBRARY, 1);
        m_manager = static_cast<ZstManager*>(storageclient_debug_bind_hack(nullptr, "storageclient_create_manager"));
        ASSERT_NE(m_manager, nullptr);
        zst_set_connection_manager(m_manager);
    }

    void TearDown() override
    {
        // The manager is the process's: a later test of the process must
        // find storage out of use, as it was before this one.
        if (m_manager)
            zst_set_connection_manager(nullptr);
        if (m_link)
            PQfinish(m_link);
        if (!m_database.empty())
            admin("DROP DATABASE IF EXISTS " + m_database + " WITH (FORCE)");
    }

    // The answer of a query on the test's database (the peer's tables).
    Rows query(const std::string& sql)
    {
        if (!m_link)
            m_link = PQconnectdb(("host=" + std::string(cluster_folder()) + " user=postgres dbname=" + m_database).c_str());
        Rows rows;
        PGresult* result = PQexec(m_link, sql.c_str());
        EXPECT_TRUE(PQresultStatus(result) == PGRES_TUPLES_OK || PQresultStatus(result) == PGRES_COMMAND_OK)
            << sql << ": " << PQerrorMessage(m_link);
        for (int row = 0; row < PQntuples(result); row++) {
            rows.emplace_back();
            for (int column = 0; column < PQnfields(result); column++)
                rows.back().emplace_back(PQgetvalue(result, row, column));
        }
        PQclear(result);
        return rows;
    }

    std::string value(const std::string& sql)
    {
        Rows rows = query(sql);
        return rows.empty() || rows[0].empty() ? "" : rows[0][0];
    }

    ZstManager* m_manager = nullptr;

private:
    bool admin(const std::string& sql)
    {
        PGconn* link = PQconnectdb(("host=" + std::string(cluster_folder()) + " user=postgres dbname=postgres").c_str());
        PGresult* result = PQexec(link, sql.c_str());
        const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!done)
            ADD_FAILURE() << sql << ": " << PQerrorMessage(link);
        PQclear(result);
        PQfinish(link);
        return done;
    }

    std::string m_database;
    PGconn* m_link = nullptr;
};

} // namespace storage_test
