#include "server/serverevaluationstore.h"

#include "core/recoveryfile.h"
#include "core/registro.h"
#include "server/archivetransfer.h"
#include "server/serverconnection.h"
#include "server/serverschema.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <functional>
#include <variant>

using namespace Qt::StringLiterals;

namespace server
{

namespace
{

constexpr int kNamedFields = Registro::Punto1;
const QString kChannel = u"ludravenique_cambios"_s;

// A record never filled (every byte NUL) has no row on the server.
bool neverFilled(const Registro &record)
{
    return std::all_of(record.data(), record.data() + Registro::kLength, [](char c) { return c == '\0'; });
}

// The slots as a smallint[] literal, bound as text and cast by the statement.
QString slotArray(const QList<int> &slots)
{
    QStringList numbers;
    for (const int slot : slots)
        numbers << QString::number(slot);
    return u'{' + numbers.join(u',') + u'}';
}

// «el registro 3», «los registros 3 y 7», «los registros 2, 3 y 7».
QString recordsNamed(QList<int> slots)
{
    std::sort(slots.begin(), slots.end());
    if (slots.size() == 1)
        return u"el registro %1"_s.arg(slots.constFirst());
    QStringList numbers;
    for (const int slot : slots)
        numbers << QString::number(slot);
    const QString last = numbers.takeLast();
    return u"los registros %1 y %2"_s.arg(numbers.join(u", "_s), last);
}

// The named fields and the items, as the statements below take them. A
// record's exact bytes are the import's alone: a save changes fields, which
// the server's log records, and the server then lets the exact bytes go.
void bindRecord(QSqlQuery &query, const Registro &record)
{
    const RecordRow row = rowOf(record);
    for (int field = 0; field < kNamedFields; ++field)
        query.addBindValue(row.fields.at(field));
    query.addBindValue(itemsLiteral(row.fields.mid(kNamedFields)));
}

// Where the date comes in a row that reads the record's columns from its third on.
const int kDateAfterRecord = int(recordColumns().count(u',')) + 1;

const QString kSetFields = u"nombre = ?, edad = ?, sexo = ?, talla = ?, peso = ?, fecha = ?, institucion = ?, "
                           "tipo = ?, observaciones = ?, puntos = CAST(? AS text[])"_s;

EvaluationFailure writeFailed(const QString &why)
{
    return {EvaluationFailure::WriteFailed,
            u"No se guardó nada en el servidor: %1. Lo escrito sigue en este equipo y se puede volver a guardar "
            "cuando el servidor responda."_s.arg(why)};
}

} // namespace

// Work for an object's thread, run there when the event comes.
class Job : public QEvent
{
public:
    explicit Job(std::function<void()> work) : QEvent(type()), work_(std::move(work)) {}
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    void run() const { work_(); }

private:
    std::function<void()> work_;
};

// Runs `work` on `receiver`'s thread, later; dropped if the receiver goes first.
void post(QObject *receiver, std::function<void()> work)
{
    QCoreApplication::postEvent(receiver, new Job(std::move(work)));
}

bool runJob(QEvent *event)
{
    if (event->type() != Job::type())
        return false;
    static_cast<Job *>(event)->run();
    return true;
}

struct WriteItem {
    int slot = 0;
    quint64 version = 0; // what the record is on the server as far as this computer knows; 0: no row
    Registro record;
    QDate evaluated{}; // the day it was made, stored with it
};

struct WriteOutcome {
    std::optional<EvaluationFailure> failure;
    QHash<int, quint64> versions;
};

struct Opened {
    std::optional<EvaluationFailure> failure;
    std::shared_ptr<Registros> records;
    QHash<int, quint64> versions;
    QHash<int, QDate> dates;
    bool writable = false;
};

// A record as the server holds it now, with who stored it last and when.
struct Found {
    int slot = 0;
    quint64 version = 0;
    Registro record;
    QString who;
    QDateTime when;
};

// The store's connection, on the store's thread of its own: everything it
// does runs there. It connects again when the connection was lost.
class ArchivoLink : public QObject
{
public:
    ArchivoLink(QString connection, QString password)
        : connection_(std::move(connection)), password_(std::move(password)),
          name_(u"ludravenique-archivo-%1"_s.arg(counter().fetchAndAddRelaxed(1)))
    {
    }

    // Called on the link's thread with the evaluations another computer stored.
    std::function<void(const QList<Evaluation> &)> onHeard;

    bool event(QEvent *event) override { return runJob(event) || QObject::event(event); }

    Opened open(const QString &archivo)
    {
        const CallLimit::Call call(limit_);
        drop();
        archivo_ = archivo;
        Opened opened;
        QString why;
        if (!reach(&why)) {
            opened.failure = EvaluationFailure{EvaluationFailure::Unavailable, sentence(why)};
            return opened;
        }
        {
            QSqlQuery grant(*db_);
            grant.prepare(u"SELECT ludravenique.concedido(?, true)"_s);
            grant.addBindValue(archivoId_);
            QSqlQuery rows(*db_);
            rows.setForwardOnly(true);
            rows.prepare(u"SELECT numero, version, "_s + recordColumns() +
                         u", evaluado FROM ludravenique.registros WHERE centro = CAST(? AS uuid) AND archivo = ?"_s);
            rows.addBindValue(centro_);
            rows.addBindValue(archivoId_);
            if (!grant.exec() || !grant.next() || !rows.exec()) {
                const QSqlError error = grant.lastError().isValid() ? grant.lastError() : rows.lastError();
                opened.failure = EvaluationFailure{
                    EvaluationFailure::Unavailable,
                    sentence(u"no se pudo leer el archivo «%1» del servidor: "_s.arg(archivo) + told(error))};
            } else {
                opened.writable = grant.value(0).toBool();
                opened.records = std::make_shared<Registros>();
                while (rows.next()) {
                    const int slot = rows.value(0).toInt();
                    if (slot < 1 || slot > Registros::kCount)
                        continue;
                    opened.versions.insert(slot, rows.value(1).toULongLong());
                    opened.records->at(slot) = recordAt(rows, 2);
                    if (const QDate date = rows.value(kDateAfterRecord + 2).toDate(); date.isValid())
                        opened.dates.insert(slot, date);
                }
                known_ = opened.versions;
            }
        }
        // Its queries gone first, so that nothing still uses the connection.
        if (opened.failure)
            drop();
        return opened;
    }

    // One transaction: every record is written only if it is still the
    // version known here; when any is not, nothing is written and the
    // failure tells, for each, who stored what and when. Each record is one
    // statement that checks its version as it writes; a save of one record
    // is that statement alone, its own transaction.
    WriteOutcome write(QList<WriteItem> items)
    {
        const CallLimit::Call call(limit_);
        QString why;
        // A connection the server closed while idle (a restart) is made anew before anything is sent.
        if (db_ && closedByServer(*db_))
            drop();
        if (!reach(&why))
            return fail(why);
        // Always in the same order, so that two computers saving the same records never wait on each other.
        std::sort(items.begin(), items.end(), [](const WriteItem &a, const WriteItem &b) { return a.slot < b.slot; });
        const bool together = items.size() > 1;
        if (together && !beginTransaction(*db_, &why))
            return fail(why);
        inTransaction_ = together;

        WriteOutcome outcome;
        for (const WriteItem &item : items) {
            QSqlQuery *statement = statementFor(item, &why);
            if (!statement)
                return fail(u"no se pudo preparar el guardado del registro %1: "_s.arg(item.slot) + why);
            QSqlQuery &query = *statement;
            if (!neverFilled(item.record)) {
                bindRecord(query, item.record);
                query.addBindValue(item.evaluated.isValid() ? QVariant(item.evaluated)
                                                            : QVariant(QMetaType(QMetaType::QDate)));
            }
            query.addBindValue(archivoId_);
            query.addBindValue(item.slot);
            if (item.version != 0)
                query.addBindValue(item.version);
            if (!query.exec())
                return fail(u"no se pudo guardar el registro %1: "_s.arg(item.slot) + told(query.lastError()));
            const bool written = query.next();
            const quint64 version = written ? query.value(0).toULongLong() : 0;
            query.finish();
            // A record never filled and still without a row has nothing to write: it only had to be absent.
            if (neverFilled(item.record) && item.version == 0 ? written : !written)
                return conflicts(items, item.slot);
            outcome.versions.insert(item.slot, version);
        }
        if (together && !db_->commit())
            return fail(u"el servidor no confirmó el guardado: "_s + told(db_->lastError()));
        inTransaction_ = false;
        for (auto it = outcome.versions.cbegin(); it != outcome.versions.cend(); ++it)
            know(it.key(), it.value());
        return outcome;
    }

    // The date alone of a stored record, checked against its version like any
    // save: its new version, or why not.
    std::variant<quint64, QString> writeDate(int slot, quint64 version, QDate date)
    {
        const CallLimit::Call call(limit_);
        QString why;
        if (db_ && closedByServer(*db_))
            drop();
        if (!reach(&why))
            return why;
        QSqlQuery query(*db_);
        query.prepare(u"UPDATE ludravenique.registros SET evaluado = ? WHERE archivo = ? AND numero = ? "
                      "AND version = ? RETURNING version"_s);
        query.addBindValue(date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate)));
        query.addBindValue(archivoId_);
        query.addBindValue(slot);
        query.addBindValue(version);
        if (!query.exec())
            return u"no se pudo guardar la fecha del registro %1: "_s.arg(slot) + explain(query.lastError());
        if (!query.next())
            return u"otra persona guardó el registro %1 después de que se abrió aquí; guarde o vuelva a abrir el "
                   "archivo antes de cambiar su fecha"_s.arg(slot);
        const quint64 stored = query.value(0).toULongLong();
        know(slot, stored);
        return stored;
    }

    // Reserves the record for this session; when another session has it,
    // gives its user's name.
    QString lock(int slot)
    {
        const CallLimit::Call call(limit_);
        wanted_.insert(slot);
        QString why;
        if (!reach(&why) || locked_.contains(slot))
            return {};
        return takeLock(slot);
    }

    void unlock(int slot)
    {
        wanted_.remove(slot);
        if (!locked_.remove(slot) || !db_ || connectionLost(*db_))
            return;
        const CallLimit::Call call(limit_);
        QSqlQuery query(*db_);
        query.prepare(u"SELECT ludravenique.soltar(?, ?)"_s);
        query.addBindValue(archivoId_);
        query.addBindValue(slot);
        query.exec();
    }

    std::optional<QList<EvaluationChange>> changes(int slot, QString *why)
    {
        const CallLimit::Call call(limit_);
        if (!reach(why)) {
            *why = sentence(*why);
            return std::nullopt;
        }
        QSqlQuery query(*db_);
        query.setForwardOnly(true);
        query.prepare(u"SELECT quien, cuando, version, campos::text FROM ludravenique.cambios WHERE centro = "
                      "CAST(? AS uuid) AND archivo = ? AND numero = ? ORDER BY id DESC"_s);
        query.addBindValue(centro_);
        query.addBindValue(archivoId_);
        query.addBindValue(slot);
        if (!query.exec()) {
            *why = sentence(u"no se pudo leer la historia del registro %1: "_s.arg(slot) + told(query.lastError()));
            return std::nullopt;
        }
        QList<EvaluationChange> changes;
        while (query.next()) {
            EvaluationChange change{
                query.value(0).toString(), query.value(1).toDateTime(), query.value(2).toULongLong(), {}};
            const QJsonObject fields = QJsonDocument::fromJson(query.value(3).toString().toUtf8()).object();
            // In the record's order, not the log's; the date after the fields.
            QStringList names;
            for (int field = 0; field < Registro::kFieldCount; ++field)
                names << QString::fromLatin1(Registro::layout(field).name);
            names << u"FechaEvaluacion"_s;
            for (const QString &name : std::as_const(names))
                if (const auto pair = fields.value(name).toArray(); pair.size() == 2)
                    change.fields.append({name, pair.at(0).toString(), pair.at(1).toString()});
            changes.append(change);
        }
        return changes;
    }

    // The records of every archivo but this one (two values to bind: the
    // centre and the archivo), each with its archivo's name, the conditions
    // that follow to be added. The names by a join, not a lookup per row; on
    // the state's copy each carries its centre's. Named once per archivo: left
    // to the planner, the naming would run again for every record.
    static QString otherRecordsSelect()
    {
        return u"WITH a AS MATERIALIZED (SELECT x.centro AS a_centro, x.id AS a_id, "
               "ludravenique.a_la_vista(x) AS de FROM ludravenique.archivos x) SELECT a.de, numero, "_s +
               recordColumns() +
               u", evaluado FROM ludravenique.registros r JOIN a ON a.a_centro = r.centro "
               "AND a.a_id = r.archivo WHERE NOT (r.centro = CAST(? AS uuid) AND r.archivo = ?) "_s;
    }

    // One row of that select.
    static OtherEvaluation otherAt(const QSqlQuery &query)
    {
        return {query.value(0).toString(), query.value(1).toInt(), recordAt(query, 2),
                query.value(kDateAfterRecord + 2).toDate()};
    }

    // Every record the role may read of every archivo but this one: the
    // server's row-level security decides which.
    std::optional<QList<OtherEvaluation>> others(QString *why)
    {
        const CallLimit::Call call(limit_);
        if (!reach(why)) {
            *why = sentence(*why);
            return std::nullopt;
        }
        QSqlQuery query(*db_);
        query.setForwardOnly(true);
        query.prepare(otherRecordsSelect() + u"ORDER BY a.de, numero"_s);
        query.addBindValue(centro_);
        query.addBindValue(archivoId_);
        if (!query.exec()) {
            *why = sentence(u"no se pudieron leer los otros archivos del servidor: "_s + told(query.lastError()));
            return std::nullopt;
        }
        QList<OtherEvaluation> found;
        while (query.next()) {
            OtherEvaluation other = otherAt(query);
            if (!neverFilled(other.record))
                found.append(std::move(other));
        }
        return found;
    }

    // A page of the records of the other archivos whose texts hold the typed
    // text where a word starts, found by the server on its folded column: the
    // typed text folded there alike, then taken literally. Folded from the
    // bound value, the pattern is a constant the trigram index can use.
    std::optional<QList<OtherEvaluation>> found(const QString &typed, int from, int count, QString *why)
    {
        const CallLimit::Call call(limit_);
        if (!reach(why)) {
            *why = sentence(*why);
            return std::nullopt;
        }
        QSqlQuery query(*db_);
        query.setForwardOnly(true);
        query.prepare(otherRecordsSelect() +
                      u"AND r.busqueda LIKE ('%' || replace(replace(replace(ludravenique.plegado(CAST(? AS text)), "
                      "'\\', '\\\\'), '%', '\\%'), '_', '\\_') || '%') "
                      "AND r.busqueda ~ ('(^|[^[:alnum:]])' || regexp_replace(ludravenique.plegado(CAST(? AS text)), "
                      "'([^[:alnum:] ])', '\\\\\\1', 'g')) "
                      "ORDER BY a.de, numero LIMIT ? OFFSET ?"_s);
        query.addBindValue(centro_);
        query.addBindValue(archivoId_);
        query.addBindValue(typed);
        query.addBindValue(typed);
        query.addBindValue(count);
        query.addBindValue(from);
        if (!query.exec()) {
            *why = sentence(u"no se pudo buscar en los otros archivos del servidor: "_s + told(query.lastError()));
            return std::nullopt;
        }
        QList<OtherEvaluation> rows;
        while (query.next())
            rows.append(otherAt(query));
        return rows;
    }

    void close()
    {
        wanted_.clear();
        heard_ = false;
        known_.clear();
        drop();
        archivo_.clear();
    }

private:
    static QAtomicInteger<int> &counter()
    {
        static QAtomicInteger<int> made;
        return made;
    }

    // A failure of a call, in the program's words: one the clock ended says so.
    QString told(const QSqlError &error) const { return limit_.expired() ? CallLimit::expiredText() : explain(error); }

    // Connected, with the archivo found and the other computers' saves
    // listened to; a lost connection is made anew and the records being
    // edited here are locked again.
    bool reach(QString *why)
    {
        if (db_ && !connectionLost(*db_))
            return true;
        drop();
        if (archivo_.isEmpty()) {
            *why = u"no se eligió ningún archivo del servidor"_s;
            return false;
        }
        db_ = server::connect(connection_, name_, why, password_);
        if (!db_) {
            if (limit_.expired())
                *why = CallLimit::expiredText();
            return false;
        }
        limit_.watch(*db_);
        // A schema of another version is neither read nor written.
        const std::optional<ArchivoKey> id =
            server::schemaMatches(*db_, why) ? archivoId(*db_, archivo_, why) : std::optional<ArchivoKey>();
        if (!id) {
            if (limit_.expired())
                *why = CallLimit::expiredText();
            drop();
            return false;
        }
        centro_ = id->centro;
        archivoId_ = id->id;
        QSqlDriver *driver = db_->driver();
        driver->subscribeToNotification(kChannel);
        QObject::connect(driver, &QSqlDriver::notification, this,
                         [this](const QString &channel, QSqlDriver::NotificationSource source,
                                const QVariant &payload) { notified(channel, source, payload); });
        for (const int slot : std::as_const(wanted_))
            takeLock(slot);
        return true;
    }

    // Who is editing which record is kept in a table under the archivos'
    // row rules: lock keys of the server would show every archivo's to anyone.
    QString takeLock(int slot)
    {
        QSqlQuery query(*db_);
        query.prepare(u"SELECT ludravenique.reservar(?, ?)"_s);
        query.addBindValue(archivoId_);
        query.addBindValue(slot);
        if (!query.exec() || !query.next())
            return {};
        if (query.value(0).isNull()) {
            locked_.insert(slot);
            return {};
        }
        const QString who = query.value(0).toString();
        return who.isEmpty() ? u"otra sesión"_s : who;
    }

    // The statement that writes `item`, prepared once per connection: the
    // driver's prepare and its release are round trips of their own.
    QSqlQuery *statementFor(const WriteItem &item, QString *why)
    {
        const int kind = neverFilled(item.record) ? (item.version == 0 ? 0 : 1) : (item.version == 0 ? 2 : 3);
        std::optional<QSqlQuery> &query = writes_.at(kind);
        if (query)
            return &*query;
        static const std::array<QString, 4> statements{
            // Absent, and to stay so: a row someone made since is what tells.
            u"SELECT 0 FROM ludravenique.registros WHERE archivo = ? AND numero = ?"_s,
            u"DELETE FROM ludravenique.registros WHERE archivo = ? AND numero = ? AND version = ? RETURNING 0"_s,
            u"INSERT INTO ludravenique.registros (nombre, edad, sexo, talla, peso, fecha, institucion, tipo, "
            "observaciones, puntos, evaluado, archivo, numero) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS text[]), ?, ?, ?) "
            "ON CONFLICT DO NOTHING RETURNING version"_s,
            u"UPDATE ludravenique.registros SET "_s + kSetFields +
                u", evaluado = ? WHERE archivo = ? AND numero = ? AND version = ? RETURNING version"_s,
        };
        QSqlQuery prepared(*db_);
        prepared.setForwardOnly(true);
        if (!prepared.prepare(statements.at(kind))) {
            *why = told(prepared.lastError());
            return nullptr;
        }
        query.emplace(std::move(prepared));
        return &*query;
    }

    void drop()
    {
        locked_.clear();
        inTransaction_ = false;
        // The statements go before their connection.
        for (std::optional<QSqlQuery> &query : writes_)
            query.reset();
        if (!db_)
            return;
        limit_.unwatch();
        db_->close();
        db_.reset();
        QSqlDatabase::removeDatabase(name_);
    }

    WriteOutcome fail(const QString &why)
    {
        // The next save connects again.
        if (db_ && connectionLost(*db_))
            drop();
        else if (db_ && inTransaction_)
            db_->rollback();
        inTransaction_ = false;
        return {writeFailed(why), {}};
    }

    // The save stopped at `failed`, whose version had moved; undone, it tells
    // about every record whose version moved.
    WriteOutcome conflicts(const QList<WriteItem> &items, int failed)
    {
        // A save of one record is a statement alone: there is no transaction to undo.
        if (std::exchange(inTransaction_, false))
            db_->rollback();
        QHash<int, quint64> known;
        for (const WriteItem &item : items)
            known.insert(item.slot, item.version);
        QString why;
        const std::optional<QList<Found>> now = read(known.keys(), &why);
        if (!now)
            return fail(why);
        EvaluationFailure failure{EvaluationFailure::Conflict, {}};
        QList<int> slots;
        QStringList whoWhen;
        const QLocale locale(QLocale::Spanish, QLocale::Mexico);
        for (const Found &f : *now) {
            if (f.slot != failed && known.value(f.slot) == f.version)
                continue;
            slots << f.slot;
            failure.conflicts.append({f.slot, f.who, f.when, f.record, f.version});
            whoWhen << u"%1 lo guardó %2"_s.arg(f.who.isEmpty() ? u"otra persona"_s : f.who,
                                                locale.toString(f.when.toLocalTime(), u"dd/MM/yyyy HH:mm"_s));
        }
        failure.message =
            u"Otra persona guardó %1 en el servidor después de que se abrió aquí (%2); no se guardó nada. "
            "Elija si conserva lo escrito aquí o toma lo que guardó."_s.arg(recordsNamed(slots), whoWhen.join(u"; "_s));
        return {failure, {}};
    }

    // The records as the server holds them now; a record with no row is a
    // never-filled one, told with who removed it last.
    std::optional<QList<Found>> read(QList<int> slots, QString *why)
    {
        std::sort(slots.begin(), slots.end());
        QSqlQuery query(*db_);
        query.setForwardOnly(true);
        query.prepare(u"SELECT numero, version, modificado_por, modificado, "_s + recordColumns() +
                      u" FROM ludravenique.registros WHERE archivo = ? AND numero = ANY(CAST(? AS smallint[]))"_s);
        query.addBindValue(archivoId_);
        query.addBindValue(slotArray(slots));
        if (!query.exec()) {
            *why = u"no se pudo leer lo que hay en el servidor: "_s + told(query.lastError());
            return std::nullopt;
        }
        QHash<int, Found> rows;
        while (query.next()) {
            const int slot = query.value(0).toInt();
            rows.insert(slot, Found{slot, query.value(1).toULongLong(), recordAt(query, 4), query.value(2).toString(),
                                    query.value(3).toDateTime()});
        }
        QList<Found> found;
        for (const int slot : std::as_const(slots)) {
            if (rows.contains(slot)) {
                found.append(rows.value(slot));
                continue;
            }
            Found gone{slot, 0, Registro(), {}, {}};
            QSqlQuery last(*db_);
            last.prepare(u"SELECT quien, cuando FROM ludravenique.cambios WHERE archivo = ? AND numero = ? "
                         "ORDER BY id DESC LIMIT 1"_s);
            last.addBindValue(archivoId_);
            last.addBindValue(slot);
            if (last.exec() && last.next()) {
                gone.who = last.value(0).toString();
                gone.when = last.value(1).toDateTime();
            }
            found.append(gone);
        }
        return found;
    }

    // Saves of other sessions, gathered while the event loop turns, then
    // read in one go. A notification says only that something changed
    // somewhere (anyone may listen): which records of this archivo moved is
    // read here, under the server's row rules.
    void notified(const QString &channel, QSqlDriver::NotificationSource source, const QVariant &payload)
    {
        Q_UNUSED(payload);
        if (channel != kChannel || source == QSqlDriver::SelfSource || heard_)
            return;
        heard_ = true;
        post(this, [this] { readHeard(); });
    }

    void readHeard()
    {
        heard_ = false;
        if (!db_ || connectionLost(*db_))
            return;
        QSqlQuery query(*db_);
        query.setForwardOnly(true);
        query.prepare(u"SELECT numero, version FROM ludravenique.registros WHERE centro = CAST(? AS uuid) "
                      "AND archivo = ?"_s);
        query.addBindValue(centro_);
        query.addBindValue(archivoId_);
        if (!query.exec())
            return;
        QHash<int, quint64> now;
        while (query.next())
            now.insert(query.value(0).toInt(), query.value(1).toULongLong());
        QList<int> slots;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (it.key() >= 1 && it.key() <= Registros::kCount && known_.value(it.key()) != it.value())
                slots << it.key();
        for (auto it = known_.cbegin(); it != known_.cend(); ++it)
            if (!now.contains(it.key()))
                slots << it.key();
        QString why;
        if (slots.isEmpty())
            return;
        const CallLimit::Call call(limit_);
        const std::optional<QList<Found>> found = read(slots, &why);
        if (!found)
            return;
        QList<Evaluation> evaluations;
        for (const Found &f : *found) {
            know(f.slot, f.version);
            evaluations.append({f.slot, f.version, f.record});
        }
        if (onHeard)
            onHeard(evaluations);
    }

    // The version of the record as this connection last read or wrote it; 0: no row.
    void know(int slot, quint64 version)
    {
        if (version == 0)
            known_.remove(slot);
        else
            known_.insert(slot, version);
    }

    QString connection_;
    QString password_;
    QString name_;
    QString archivo_;
    std::optional<QSqlDatabase> db_;
    QString centro_; // the archivo's centre
    qint64 archivoId_ = 0;
    QSet<int> wanted_;                               // the records being edited here
    QSet<int> locked_;                               // those this session has reserved
    bool heard_ = false;                             // a read of what other sessions saved is on its way
    QHash<int, quint64> known_;                      // see know()
    std::array<std::optional<QSqlQuery>, 4> writes_; // see statementFor
    CallLimit limit_;
    bool inTransaction_ = false;
};

} // namespace server

namespace
{

// The recovery note: "slot:version,…", the version each unsaved evaluation was edited from.
QHash<int, quint64> versionsOfNote(const QByteArray &note)
{
    QHash<int, quint64> versions;
    for (const QByteArray &pair : note.split(',')) {
        const qsizetype colon = pair.indexOf(':');
        bool slotOk = false;
        bool versionOk = false;
        const int slot = pair.left(colon).toInt(&slotOk);
        const quint64 version = pair.mid(colon + 1).toULongLong(&versionOk);
        if (colon > 0 && slotOk && versionOk && slot >= 1 && slot <= Registros::kCount)
            versions.insert(slot, version);
    }
    return versions;
}

const QString kNotOpen = u"El archivo del servidor no está abierto."_s;

} // namespace

// What the archivo shares with the other computers: each answer comes back
// from the connection's thread.
class ServerStorage::Shared : public EvaluationSharing
{
public:
    explicit Shared(ServerStorage &storage) : storage_(storage) {}

    void hold(int slot, bool holding) override
    {
        if (!storage_.open_ || storage_.readOnly_)
            return;
        server::ArchivoLink *link = storage_.link_;
        if (!holding) {
            heldElsewhere_.remove(slot);
            server::post(link, [link, slot] { link->unlock(slot); });
            return;
        }
        server::post(link, [this, link, slot, reply = storage_.replier()] {
            const QString who = link->lock(slot);
            if (!who.isEmpty())
                reply([this, slot, who] {
                    heldElsewhere_.insert(slot, who);
                    Q_EMIT heldElsewhere(slot, who);
                });
        });
    }

    QString heldBy(int slot) const override { return heldElsewhere_.value(slot); }

    void requestChanges(int slot) override
    {
        if (!storage_.open_) {
            later([this, slot] { Q_EMIT changesRead(slot, {}, kNotOpen); });
            return;
        }
        server::post(storage_.link_, [this, link = storage_.link_, slot, reply = storage_.replier()] {
            QString why;
            const std::optional<QList<EvaluationChange>> changes = link->changes(slot, &why);
            reply([this, slot, changes, why] {
                Q_EMIT changesRead(slot, changes.value_or(QList<EvaluationChange>()), changes ? QString() : why);
            });
        });
    }

    void requestOtherEvaluations() override
    {
        if (!storage_.open_) {
            later([this] { Q_EMIT otherEvaluationsRead({}, kNotOpen); });
            return;
        }
        // Read on the connection's thread: the list goes on answering meanwhile.
        server::post(storage_.link_, [this, link = storage_.link_, reply = storage_.replier()] {
            QString why;
            const std::optional<QList<OtherEvaluation>> others = link->others(&why);
            reply([this, others, why] {
                Q_EMIT otherEvaluationsRead(others.value_or(QList<OtherEvaluation>()), others ? QString() : why);
            });
        });
    }

    void requestFoundOthers(const QString &typed, int from, int count) override
    {
        if (!storage_.open_) {
            later([this, typed, from] { Q_EMIT othersFound(typed, from, {}, kNotOpen); });
            return;
        }
        // Asked on the connection's thread: the window goes on answering meanwhile.
        server::post(storage_.link_, [this, link = storage_.link_, typed, from, count, reply = storage_.replier()] {
            QString why;
            const std::optional<QList<OtherEvaluation>> rows = link->found(typed, from, count, &why);
            reply([this, typed, from, rows, why] {
                Q_EMIT othersFound(typed, from, rows.value_or(QList<OtherEvaluation>()), rows ? QString() : why);
            });
        });
    }

    void clear() { heldElsewhere_.clear(); }

private:
    void later(std::function<void()> tell) { storage_.replier()(std::move(tell)); }

    ServerStorage &storage_;
    QHash<int, QString> heldElsewhere_;
};

ServerStorage::ServerStorage(QString connection, QString password, QObject *parent)
    : ArchivoStorage(parent), connection_(std::move(connection)), password_(std::move(password)),
      link_(new server::ArchivoLink(connection_, password_)), shared_(std::make_unique<Shared>(*this))
{
    link_->onHeard = [this](const QList<Evaluation> &evaluations) {
        server::post(this, [this, evaluations] {
            if (open_)
                Q_EMIT shared_->storedElsewhere(evaluations);
        });
    };
    link_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, link_, &QObject::deleteLater);
    thread_.setObjectName(u"ludravenique-servidor"_s);
    thread_.start();
}

ServerStorage::~ServerStorage()
{
    ++opening_;
    // The connection is let go on its own thread, which then ends.
    server::post(link_, [link = link_] {
        link->onHeard = {};
        link->close();
        QThread::currentThread()->quit();
    });
    thread_.wait();
}

EvaluationSharing *ServerStorage::sharing()
{
    return shared_.get();
}

ServerStorage::Reply ServerStorage::replier()
{
    return [this, opening = opening_](std::function<void()> work) {
        server::post(this, [this, opening, work = std::move(work)] {
            if (opening == opening_)
                work();
        });
    };
}

QString ServerStorage::place() const
{
    return connection_ + u'\n' + archivo_;
}

QString ServerStorage::recoveryPath() const
{
    return recovery::pathForPlace(place());
}

void ServerStorage::open(EvaluationAccess access)
{
    close();
    ++opening_;
    server::post(link_, [this, link = link_, archivo = archivo_, access, reply = replier()] {
        auto opened = std::make_shared<server::Opened>(link->open(archivo));
        reply([this, access, opened] { openedLink(access, *opened); });
    });
}

void ServerStorage::openedLink(EvaluationAccess access, const server::Opened &reply)
{
    if (reply.failure) {
        Q_EMIT openFailed(*reply.failure);
        return;
    }
    const Registros &stored = *reply.records;
    Snapshot snapshot;
    snapshot.records = reply.records;
    snapshot.versions = QList<quint64>(Registros::kCount + 1, 0);
    for (auto it = reply.versions.cbegin(); it != reply.versions.cend(); ++it)
        snapshot.versions[it.key()] = it.value();
    for (auto it = reply.dates.cbegin(); it != reply.dates.cend(); ++it)
        snapshot.dates.set(it.key(), it.value(), stored.at(it.key()));
    snapshot.readOnly = access == EvaluationAccess::ReadOnly || !reply.writable;
    open_ = true;
    readOnly_ = snapshot.readOnly;
    shared_->clear();
    offer_.reset();
    if (!snapshot.readOnly) {
        // What an earlier run on this computer left unsaved, while it still differs.
        QByteArray note;
        recovery::State state = recovery::readForPlace(place(), &note);
        if (state.table) {
            Recovered recovered{std::move(state.table), state.shown, {}, state.when};
            const QHash<int, quint64> versions = versionsOfNote(note);
            for (auto it = versions.cbegin(); it != versions.cend(); ++it)
                if (!sameEvaluation(recovered.table->at(it.key()), stored.at(it.key())))
                    recovered.versions.insert(it.key(), it.value());
            if (recovered.versions.isEmpty())
                recovery::remove(recoveryPath());
            else
                offer_ = std::move(recovered);
        }
    }
    snapshot.offer = offerText();
    Q_EMIT opened(snapshot);
}

void ServerStorage::close()
{
    ++opening_;
    if (!open_)
        return;
    // Let go on the connection's thread; nothing of this opening is told any more.
    server::post(link_, [link = link_] { link->close(); });
    open_ = false;
    shared_->clear();
    offer_.reset();
}

void ServerStorage::write(const Batch &batch)
{
    QList<server::WriteItem> items;
    // Only what changed is ever sent, each checked against its version.
    for (const Write &one : batch.writes)
        items.append({one.slot, one.base, one.record, batch.dates.of(one.slot, one.record)});
    if (items.isEmpty() || !open_) {
        const bool wasOpen = open_;
        replier()([this, wasOpen] {
            if (wasOpen)
                Q_EMIT written({});
            else
                Q_EMIT writeFailed(server::writeFailed(kNotOpen));
        });
        return;
    }
    server::post(link_, [this, link = link_, items, reply = replier()] {
        const server::WriteOutcome outcome = link->write(items);
        reply([this, outcome] {
            if (outcome.failure)
                Q_EMIT writeFailed(*outcome.failure);
            else
                Q_EMIT written(outcome.versions);
        });
    });
}

void ServerStorage::writeDates(int slot, quint64 base, QDate date, const EvaluationDates &dates)
{
    Q_UNUSED(dates); // the server keeps each one with its record
    if (!open_) {
        replier()([this, slot] {
            Q_EMIT datesFailed(slot, EvaluationFailure{EvaluationFailure::Unavailable, kNotOpen});
        });
        return;
    }
    server::post(link_, [this, link = link_, slot, base, date, reply = replier()] {
        const std::variant<quint64, QString> outcome = link->writeDate(slot, base, date);
        reply([this, slot, outcome] {
            if (const auto *why = std::get_if<QString>(&outcome))
                Q_EMIT datesFailed(slot, server::writeFailed(*why));
            else
                Q_EMIT datesWritten(slot, std::get<quint64>(outcome));
        });
    });
}

bool ServerStorage::event(QEvent *event)
{
    return server::runJob(event) || ArchivoStorage::event(event);
}

std::optional<EvaluationOffer> ServerStorage::offerText() const
{
    if (!offer_)
        return std::nullopt;
    QList<int> slots = offer_->versions.keys();
    std::sort(slots.begin(), slots.end());
    QStringList lines;
    for (qsizetype i = 0; i < slots.size() && i < 15; ++i) {
        const QString name = offer_->table->at(slots.at(i)).shownText(Registro::Nombre).trimmed();
        lines << u"  Registro %1: %2"_s.arg(slots.at(i)).arg(name.isEmpty() ? u"(sin nombre)"_s : name);
    }
    if (slots.size() > 15)
        lines << u"  … y %1 registros más"_s.arg(slots.size() - 15);
    return EvaluationOffer{
        EvaluationOffer::Recoverable,
        u"La última sesión con el archivo «%1» del servidor terminó sin guardar sus cambios. La copia de "
        "recuperación de este equipo, del %2, guarda estas evaluaciones, que difieren de las del "
        "servidor:\n\n%3\n\nSi las recupera, vuelven como cambios sin guardar; si alguien guardó alguna "
        "de ellas en el servidor desde entonces, al guardar se le dirá quién y cuándo, y podrá elegir."_s.arg(
            archivo_, QLocale().toString(offer_->when, QLocale::ShortFormat), lines.join(u'\n'))};
}

EvaluationStorage::Recovered ServerStorage::acceptOffer(const Registros &current)
{
    EvaluationStorage::Recovered recovered;
    recovered.records = std::make_unique<Registros>(current);
    if (!offer_)
        return recovered;
    for (auto it = offer_->versions.cbegin(); it != offer_->versions.cend(); ++it) {
        recovered.records->at(it.key()) = offer_->table->at(it.key());
        // Edited from an older version: saving it then tells who stored the newer one.
        recovered.versions.insert(it.key(), it.value());
    }
    recovered.shown = offer_->shown;
    offer_.reset();
    return recovered;
}

void ServerStorage::discardOffer()
{
    offer_.reset();
    recovery::remove(recoveryPath());
}

bool ServerStorage::keepUnsaved(const Unsaved &work)
{
    if (!open_ || readOnly_)
        return true;
    auto table = std::make_unique<Registros>();
    QByteArrayList note;
    for (int slot = 1; slot <= Registros::kCount; ++slot) {
        if (sameEvaluation(work.pending.at(slot), work.stored.at(slot)))
            continue;
        table->at(slot) = work.pending.at(slot);
        note << QByteArray::number(slot) + ':' + QByteArray::number(work.versions.at(slot));
    }
    if (note.isEmpty()) {
        recovery::remove(recoveryPath());
        return true;
    }
    return recovery::writeForPlace(place(), *table, work.shown, note.join(','));
}

void ServerStorage::forgetUnsaved()
{
    recovery::remove(recoveryPath());
}

ServerStoreModule::Reach reachServer(const QString &connection, const QString &password)
{
    static QAtomicInteger<int> made;
    const QString name = u"ludravenique-alcance-%1"_s.arg(made.fetchAndAddRelaxed(1));
    using Reach = ServerStoreModule::Reach;
    Reach reach;
    bool noPassword = false;
    // The window that chose the server waits for this: a server that says
    // nothing is given up on like any call.
    server::CallLimit limit;
    std::optional<QSqlDatabase> db = server::connect(connection, name, &reach.why, password, &noPassword);
    if (!db) {
        reach.outcome = noPassword && password.isEmpty() ? Reach::NeedsPassword : Reach::Failed;
        reach.why = server::sentence(reach.why);
        return reach;
    }
    {
        // What the server lets this role see is all it lists (row-level security).
        limit.watch(*db);
        const server::CallLimit::Call call(limit);
        QSqlQuery query(*db);
        if (query.prepare(u"SELECT ludravenique.a_la_vista(a) AS de, ludravenique.concedido(a.id, true) FROM "
                          "ludravenique.archivos a ORDER BY de"_s) &&
            query.exec()) {
            reach.outcome = Reach::Reached;
            const std::optional<bool> copy = server::isStateCopy(*db, &reach.why);
            reach.stateCopy = copy.value_or(false);
            reach.why.clear();
            while (query.next()) {
                reach.archivos << query.value(0).toString();
                reach.mayWrite = reach.mayWrite || query.value(1).toBool();
            }
        } else {
            reach.why = server::sentence(
                u"no se pudieron leer los archivos del servidor: "_s +
                (limit.expired() ? server::CallLimit::expiredText() : server::explain(query.lastError())));
        }
    }
    limit.unwatch();
    db->close();
    *db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return reach;
}
