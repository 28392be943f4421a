/*
 * Moves whole data files between byte images and the server's archivos and registros tables. An
 * upload cuts the image into fixed-length records, turns each non-empty one into text fields plus,
 * where needed, its exact bytes, and inserts it under its one-based slot number. A download finds
 * the archivo by its visible name, reads its rows in slot order and copies each rebuilt record
 * into a zero-filled image. Both run in one transaction, and helpers that can fail put the cause
 * in `why` and return nothing. The column list, the reader and the insert share one field order,
 * so they must change together.
 */
#include "server/archivetransfer.h"

#include "core/cp1252.h"
#include "core/evaluationdates.h"
#include "core/registro.h"
#include "server/serverconnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace server
{

namespace
{

// The highest slot number, which also bounds the image at kRecords * Registro::kLength bytes.
constexpr int kRecords = 1000;
// Fields before the first item: the index of Punto1 serves as their count, nine, matching nombre
// to observaciones in recordColumns().
constexpr int kNamedFields = Registro::Punto1;

} // namespace

// Quotes each item, so that commas, braces, empty texts and the word NULL stay plain text inside
// the array. An empty list gives {}.
QString itemsLiteral(const QStringList &items)
{
    QStringList quoted;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before a quote would be doubled too and the quote would end the item early. The item a"b
    // becomes "a\"b". The loop takes a copy because replace() changes the string in place.
    for (QString item : items)
        quoted << u'"' + item.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s) + u'"';
    return u'{' + quoted.join(u',') + u'}';
}

std::optional<ArchivoKey> archivoId(QSqlDatabase &db, const QString &name, QString *why)
{
    QSqlQuery query(db);
    query.prepare(u"SELECT a.centro::text, a.id FROM ludravenique.archivos a WHERE ludravenique.a_la_vista(a) = ?"_s);
    query.addBindValue(name);
    if (!query.exec()) {
        *why = u"no se pudo buscar el archivo «%1» en el servidor: "_s.arg(name) + explain(query.lastError());
        return std::nullopt;
    }
    // No row is an answer and not an SQL error, so it gets its own message.
    if (!query.next()) {
        *why = u"el servidor no tiene ningún archivo «%1» que este usuario pueda leer"_s.arg(name);
        return std::nullopt;
    }
    return ArchivoKey{query.value(0).toString(), query.value(1).toLongLong()};
}

QString recordColumns()
{
    // The items come as JSON text, which recordAt() can parse without knowing PostgreSQL's array
    // syntax. downloadArchivo() counts the commas here to find the column that follows, so an
    // expression with a comma of its own would shift that count.
    return u"nombre, edad, sexo, talla, peso, fecha, institucion, tipo, observaciones, array_to_json(puntos)::text, "
           "crudo"_s;
}

// With `first` = 1 the named fields are columns 1 to 9, the JSON items column 10 and the exact
// bytes column 11. A null crudo reads as an empty array, which makes recordOf() build the record
// from the fields.
Registro recordAt(const QSqlQuery &query, int first)
{
    QStringList fields;
    for (int column = first; column < first + kNamedFields; ++column)
        fields << query.value(column).toString();
    const QJsonArray items = QJsonDocument::fromJson(query.value(first + kNamedFields).toString().toUtf8()).array();
    for (const QJsonValue &item : items)
        fields << item.toString();
    return recordOf(fields, query.value(first + kNamedFields + 1).toByteArray());
}

// Tries the round trip at once: the fields are turned back into a record, and only if that differs
// from the original do its bytes go along.
RecordRow rowOf(const Registro &record)
{
    RecordRow row;
    // Each field as the program shows it (up to a NUL): what the server's log
    // compares is then what a teacher sees, and the exact bytes keep only
    // what is never shown.
    for (int field = 0; field < Registro::kFieldCount; ++field) {
        QString text = record.shownText(field);
        // Only trailing blanks go; leading ones are part of the text and stay.
        while (text.endsWith(u' '))
            text.chop(1);
        row.fields << text;
    }
    if (!(recordOf(row.fields, {}) == record))
        row.exact = QByteArray(record.data(), Registro::kLength);
    return row;
}

// Exact bytes of full length win and the fields are then ignored. With any other length the fields
// are set in order; missing ones stay as a new Registro has them and surplus ones are not read.
Registro recordOf(const QStringList &fields, const QByteArray &exact)
{
    Registro record;
    if (exact.size() == Registro::kLength) {
        std::copy_n(exact.constData(), Registro::kLength, record.data());
        return record;
    }
    for (int field = 0; field < Registro::kFieldCount && field < fields.size(); ++field)
        record.setText(field, fields.at(field));
    return record;
}

std::optional<int> importArchivo(QSqlDatabase &db, const QString &name, const QByteArray &image, QString *why,
                                 const EvaluationDates *dates)
{
    if (name.trimmed().isEmpty()) {
        *why = u"el nombre del archivo en el servidor está vacío"_s;
        return std::nullopt;
    }
    // As the server counts them (characters, not bytes).
    if (const qsizetype length = name.toUcs4().size(); length > kLongestArchivoName) {
        *why = u"el nombre del archivo en el servidor tiene %1 caracteres; puede tener hasta %2"_s.arg(length).arg(
            kLongestArchivoName);
        return std::nullopt;
    }
    // An empty image passes: it makes an archivo of 0 records and the result is 0, which is a
    // success and not the empty optional.
    if (image.size() % Registro::kLength != 0 || image.size() > qsizetype(kRecords) * Registro::kLength) {
        *why = u"los datos que subir no son registros enteros de un archivo de datos"_s;
        return std::nullopt;
    }
    if (!beginTransaction(db, why))
        return std::nullopt;
    // Callers build `reason`, with the query's error in it, before the call, so the text is
    // complete before the rollback runs.
    const auto undo = [&](const QString &reason) -> std::optional<int> {
        *why = reason;
        db.rollback();
        return std::nullopt;
    };
    QSqlQuery query(db);
    // A name already taken raises no error here: DO NOTHING inserts no row, RETURNING then gives
    // none, and next() below tells the two cases apart.
    query.prepare(u"INSERT INTO ludravenique.archivos (nombre, registros_del_archivo) VALUES (?, ?) "
                  "ON CONFLICT DO NOTHING RETURNING id"_s);
    query.addBindValue(name);
    // Counts every slot of the file, never-filled ones too, while the function returns only those
    // stored. A file of 3 records whose second is all zeros keeps 3 here and gives back 2.
    query.addBindValue(int(image.size() / Registro::kLength));
    if (!query.exec())
        return undo(u"no se pudo crear el archivo «%1» en el servidor: "_s.arg(name) + explain(query.lastError()));
    // Never over the evaluations of an archivo already there.
    if (!query.next())
        return undo(u"el servidor ya tiene un archivo «%1»; elija otro nombre para subir este"_s.arg(name));
    const qint64 id = query.value(0).toLongLong();

    // Prepared once and run for each record. Values are bound by position, so the 14
    // addBindValue() calls must follow the column order; exec() starts the count again for the
    // next record.
    QSqlQuery insert(db);
    insert.prepare(u"INSERT INTO ludravenique.registros (archivo, numero, nombre, edad, sexo, talla, peso, fecha, "
                   "institucion, tipo, observaciones, puntos, crudo, evaluado) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS text[]), ?, ?)"_s);
    int stored = 0;
    const QByteArray never(Registro::kLength, '\0');
    for (int n = 1; n <= kRecords; ++n) {
        // Past the end of the image mid() gives fewer bytes than a record, so the loop may run to
        // kRecords whatever the file's length. Skipped slots keep their number free: the third
        // record is numero 3 even if the second was never filled.
        const QByteArray bytes = image.mid(qsizetype(n - 1) * Registro::kLength, Registro::kLength);
        if (bytes.size() < Registro::kLength || bytes == never)
            continue;
        Registro record;
        std::copy_n(bytes.constData(), Registro::kLength, record.data());
        const RecordRow row = rowOf(record);
        insert.addBindValue(id);
        insert.addBindValue(n);
        for (int field = 0; field < kNamedFields; ++field)
            insert.addBindValue(row.fields.at(field));
        insert.addBindValue(itemsLiteral(row.fields.mid(kNamedFields)));
        // A typed null, so that crudo is NULL for a record its fields give back in full.
        insert.addBindValue(row.exact.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(row.exact));
        const QDate evaluated = dates ? dates->of(n, record) : QDate();
        insert.addBindValue(evaluated.isValid() ? QVariant(evaluated) : QVariant(QMetaType(QMetaType::QDate)));
        if (!insert.exec())
            return undo(u"no se pudo subir el registro %1: "_s.arg(n) + explain(insert.lastError()));
        ++stored;
    }
    if (!db.commit())
        return undo(u"el servidor no guardó el archivo «%1»: "_s.arg(name) + explain(db.lastError()));
    return stored;
}

std::optional<QByteArray> downloadArchivo(QSqlDatabase &db, const QString &name, QString *why, EvaluationDates *dates)
{
    // One snapshot: a save by someone else while reading is either all in or all out.
    if (!beginTransaction(db, why))
        return std::nullopt;
    // Leaves `why` alone: each caller has it filled before calling.
    const auto undo = [&]() -> std::optional<QByteArray> {
        db.rollback();
        return std::nullopt;
    };
    QSqlQuery level(db);
    // Has to come before the transaction's first query. At PostgreSQL's default level each
    // statement would see its own snapshot, and the length and the rows could then disagree.
    level.exec(u"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY"_s);
    const std::optional<ArchivoKey> id = archivoId(db, name, why);
    if (!id)
        return undo();
    QSqlQuery length(db);
    length.prepare(u"SELECT coalesce(registros_del_archivo, %1) FROM ludravenique.archivos WHERE centro = "
                   "CAST(? AS uuid) AND id = ?"_s.arg(kRecords));
    length.addBindValue(id->centro);
    length.addBindValue(id->id);
    if (!length.exec() || !length.next()) {
        *why = u"no se pudo leer el archivo «%1» del servidor: "_s.arg(name) + explain(length.lastError());
        return undo();
    }
    QSqlQuery query(db);
    // Rows are read once, in order, so Qt need not keep those already passed.
    query.setForwardOnly(true);
    query.prepare(u"SELECT numero, "_s + recordColumns() +
                  u", evaluado FROM ludravenique.registros WHERE centro = CAST(? AS uuid) AND archivo = ? "
                  "ORDER BY numero"_s);
    query.addBindValue(id->centro);
    query.addBindValue(id->id);
    if (!query.exec()) {
        *why = u"no se pudo leer el archivo «%1» del servidor: "_s.arg(name) + explain(query.lastError());
        return undo();
    }
    // Whole records only: the file's own length, grown to the last record saved since.
    int records = std::clamp(length.value(0).toInt(), 0, kRecords);
    // Starts at full size and all zeros: slots without a row stay never-filled, and any number up
    // to kRecords has its place before the final length is known.
    QByteArray image(qsizetype(kRecords) * Registro::kLength, '\0');
    while (query.next()) {
        const int n = query.value(0).toInt();
        // A number outside the range would be copied outside the image.
        if (n < 1 || n > kRecords)
            continue;
        const Registro record = recordAt(query, 1);
        std::copy_n(record.data(), Registro::kLength, image.data() + qsizetype(n - 1) * Registro::kLength);
        // The column after the record's: 10 commas separate 11 columns, numero stands before them
        // at 0, so evaluado is 10 + 2 = 12.
        if (const QDate evaluated = query.value(int(recordColumns().count(u',')) + 2).toDate();
            dates && evaluated.isValid())
            dates->set(n, evaluated, record);
        // A file imported with 5 records and later given a record 8 comes back with 8, slots
        // without a row being zeros.
        records = std::max(records, n);
    }
    // next() is false both at the end and on a failed fetch; without this check a broken read
    // would pass for a shorter file. `dates` may by then hold entries of the rows already read.
    if (query.lastError().isValid()) {
        *why = u"no se pudo leer el archivo «%1» del servidor: "_s.arg(name) + explain(query.lastError());
        return undo();
    }
    db.commit();
    image.truncate(qsizetype(records) * Registro::kLength);
    return image;
}

} // namespace server
