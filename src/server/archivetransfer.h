#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

class EvaluationDates;
class Registro;

// Data files onto the server and back. A record travels as its 43 fields as
// the program shows them (up to a NUL, without their padding blanks); the
// few whose bytes those fields cannot give back (written by another program,
// with NULs inside a field) travel with their exact bytes as well, so that a
// file comes back byte for byte.
namespace server
{

// The fields of one record as the server keeps them, and the record's bytes
// when the fields alone would not give them back (empty otherwise).
struct RecordRow {
    QStringList fields; // Nombre … Observaciones, then Punto1 … Punto34
    QByteArray exact;
};
RecordRow rowOf(const Registro &record);
Registro recordOf(const QStringList &fields, const QByteArray &exact);

// The columns of ludravenique.registros that recordAt() reads, in its order.
QString recordColumns();
// The record in the columns of `query` from `first` on, as recordColumns() gives them.
Registro recordAt(const QSqlQuery &query, int first);
// The items of a row (Punto1 … Punto34) as a text[] literal, bound as text and cast by the statement.
QString itemsLiteral(const QStringList &items);

// The longest name of an archivo the server keeps.
constexpr int kLongestArchivoName = 200;

// What names an archivo on the server: its centre and its number there.
struct ArchivoKey {
    QString centro; // the centre's id, as text
    qint64 id = 0;
};

// The archivo of that name (as the server shows it: on the state's copy, with
// its centre's name), when this role may read it; an archivo that does not
// exist and one not granted are told the same, in Spanish.
std::optional<ArchivoKey> archivoId(QSqlDatabase &db, const QString &name, QString *why);

// Puts the records of a data file's bytes (a whole number of records, at
// most 1000, never-filled records as zeros) into a new archivo `name`, in one
// transaction: on any failure the server has nothing of it. The archivo
// remembers how many records the file had. Gives how many records it holds.
// `dates`, where given, says when each evaluation was made.
std::optional<int> importArchivo(QSqlDatabase &db, const QString &name, const QByteArray &image, QString *why,
                                 const EvaluationDates *dates = nullptr);

// The archivo `name` as the bytes of a data file, records it lacks as
// zeros: as many records as its imported file had, or up to the last one
// saved when that is further on (1000 for an archivo imported before the
// server kept the number).
// `dates`, where given, receives when each evaluation was made.
std::optional<QByteArray> downloadArchivo(QSqlDatabase &db, const QString &name, QString *why,
                                          EvaluationDates *dates = nullptr);

} // namespace server
