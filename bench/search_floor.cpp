// The floor of the supervisor's list on the state's server: the statements
// the program's list sends for the same steps, straight through libpq, each
// result received whole and counted, nothing decoded or shown.
//
// Usage: ludravenique_search_floor CONNINFO ARCHIVO KIND
// Connects (timed), finds the archivo by the name the program shows and reads
// its records (the list's opening), then runs the search of "5" and of "57"
// as KIND says the list runs it:
//   others  every record of every other archivo the role may read, as the
//           list reads them at the first search and filters them itself;
//   page    the server's search of the typed text in the other archivos (its
//           function ludravenique.buscar), a page of at most 100 rows.
// Prints "connect_ms A open_ms B open_rows N key1_ms C key1_rows M key2_ms D
// key2_rows K".

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What the program reads of each record, after the archivo's name and the number.
constexpr const char *kColumns = "nombre, edad, sexo, talla, peso, fecha, institucion, tipo, observaciones, "
                                 "array_to_json(puntos)::text, crudo, evaluado";

std::string othersSelect()
{
    return std::string("WITH a AS MATERIALIZED (SELECT x.centro AS a_centro, x.id AS a_id, "
                       "ludravenique.a_la_vista(x) AS de FROM ludravenique.archivos x) SELECT a.de, numero, ") +
           kColumns +
           " FROM ludravenique.registros r JOIN a ON a.a_centro = r.centro AND a.a_id = r.archivo "
           "WHERE NOT (r.centro = CAST($1 AS uuid) AND r.archivo = CAST($2 AS bigint)) ";
}

// Runs sql with values; the rows' count, or -1 after saying why.
long run(PGconn *conn, const std::string &sql, int count, const char *const *values)
{
    PGresult *res = PQexecParams(conn, sql.c_str(), count, nullptr, values, nullptr, nullptr, 0);
    const long rows = PQresultStatus(res) == PGRES_TUPLES_OK ? long(PQntuples(res)) : -1;
    if (rows < 0)
        std::fprintf(stderr, "%s", PQerrorMessage(conn));
    PQclear(res);
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4 || (std::strcmp(argv[3], "others") != 0 && std::strcmp(argv[3], "page") != 0)) {
        std::fprintf(stderr, "usage: %s CONNINFO ARCHIVO others|page\n", argv[0]);
        return 2;
    }
    const bool page = std::strcmp(argv[3], "page") == 0;
    const auto connectStart = Clock::now();
    PGconn *conn = PQconnectdb(argv[1]);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(conn));
        return 1;
    }
    const double connectMs = msSince(connectStart);

    const auto openStart = Clock::now();
    const char *name[] = {argv[2]};
    PGresult *id = PQexecParams(conn,
                                "SELECT centro::text, id::text FROM ludravenique.archivos x WHERE "
                                "ludravenique.a_la_vista(x) = $1",
                                1, nullptr, name, nullptr, nullptr, 0);
    if (PQresultStatus(id) != PGRES_TUPLES_OK || PQntuples(id) != 1) {
        std::fprintf(stderr, "no archivo %s: %s", argv[2], PQerrorMessage(conn));
        return 1;
    }
    const std::string centro = PQgetvalue(id, 0, 0), archivo = PQgetvalue(id, 0, 1);
    PQclear(id);
    const char *key[] = {centro.c_str(), archivo.c_str()};
    const long openRows = run(conn,
                              std::string("SELECT numero, version, ") + kColumns +
                                  " FROM ludravenique.registros WHERE centro = CAST($1 AS uuid) AND archivo = "
                                  "CAST($2 AS bigint)",
                              2, key);
    const double openMs = msSince(openStart);

    double keyMs[2] = {};
    long keyRows[2] = {};
    const char *typed[] = {"5", "57"};
    for (int k = 0; k < 2; ++k) {
        const auto start = Clock::now();
        if (page) {
            const char *values[] = {centro.c_str(), archivo.c_str(), typed[k], "0", "100"};
            keyRows[k] = run(conn,
                             "SELECT * FROM ludravenique.buscar(CAST($1 AS uuid), CAST($2 AS bigint), $3, "
                             "CAST($4 AS integer), CAST($5 AS integer))",
                             5, values);
        } else {
            // Read once, at the first search; the second filters what was read.
            keyRows[k] = k == 0 ? run(conn, othersSelect() + "ORDER BY a.de, numero", 2, key) : 0;
        }
        keyMs[k] = msSince(start);
        if (keyRows[k] < 0)
            return 1;
    }
    PQfinish(conn);
    std::printf("connect_ms %.3f open_ms %.3f open_rows %ld key1_ms %.3f key1_rows %ld key2_ms %.3f key2_rows %ld\n",
                connectMs, openMs, openRows, keyMs[0], keyRows[0], keyMs[1], keyRows[1]);
    return 0;
}
