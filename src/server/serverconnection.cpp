#include "server/serverconnection.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace server
{

namespace
{

// Quoted for a libpq keyword list: inside single quotes, ' and \ escaped.
QString quoted(const QString &value)
{
    QString out = value;
    out.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    return u"'"_s + out + u"'"_s;
}

struct Cause {
    std::array<const char *, 4> marks; // libpq's or the server's words, in English and in Spanish
    const char *text;
};

// The failures a teacher or an administrator meets, told the program's way.
// libpq and the server speak the language of their locale, so both are read.
// clang-format off
constexpr std::array kCauses{
    Cause{{"password authentication failed", "autentificación password falló", "no password supplied", nullptr},
          "el servidor no aceptó el usuario o su contraseña (revise el archivo ~/.pgpass)"},
    Cause{{"role \"", "no existe el rol", "database \"", "no existe la base de datos"},
          "el usuario o la base de datos no existe en el servidor"},
    Cause{{"no pg_hba.conf entry", "pg_hba.conf", nullptr, nullptr},
          "el servidor no admite conexiones de este usuario desde este equipo (pg_hba.conf)"},
    Cause{{"No such file or directory", "No existe el fichero", "Connection refused", "Conexión rehusada"},
          "no hay ningún servidor escuchando en esa dirección (¿está apagado?)"},
    Cause{{"could not translate host name", "no se pudo traducir el nombre", nullptr, nullptr},
          "no se encuentra el servidor en la red"},
    Cause{{"timeout expired", "tiempo de espera agotado", "canceling statement due to statement timeout", nullptr},
          "el servidor no respondió a tiempo"},
    Cause{{"definition of service", "definición de servicio", nullptr, nullptr},
          "ese nombre de servicio no está en ~/.pg_service.conf ni en el archivo de servicios del sistema"},
    Cause{{"SSL", "certificate", "certificado", nullptr},
          "la conexión cifrada (TLS) con el servidor no se pudo establecer o verificar"},
    Cause{{"server closed the connection", "terminating connection", "no connection to the server", nullptr},
          "se perdió la conexión con el servidor"},
    Cause{{"permission denied", "permiso denegado", "row-level security", nullptr},
          "este usuario no tiene permiso para hacerlo en el servidor"},
};
// clang-format on

PGconn *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    return handle.isValid() ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
}

} // namespace

std::optional<QString> driverOptions(const QString &connection, QString *why)
{
    char *error = nullptr;
    const QByteArray text = connection.trimmed().toUtf8();
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(text.constData(), &error),
                                                                         &PQconninfoFree);
    if (!options) {
        *why = u"la conexión «%1» no está escrita como la lee PostgreSQL: %2"_s.arg(
            connection, error ? QString::fromUtf8(error).trimmed() : u"falta memoria"_s);
        PQfreemem(error);
        return std::nullopt;
    }
    QStringList keywords;
    QStringList given;
    for (const PQconninfoOption *o = options.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        if (key == u"password"_s && !value.isEmpty()) {
            *why = u"la conexión lleva una contraseña escrita; el programa no guarda contraseñas: quítela y "
                   "póngala en el archivo ~/.pgpass del usuario (permisos 0600)"_s;
            return std::nullopt;
        }
        // Qt's driver turns every ';' of its options into a blank.
        if (value.contains(u';')) {
            *why = u"el valor de «%1» en la conexión lleva «;», que el programa no puede pasar al servidor"_s.arg(key);
            return std::nullopt;
        }
        given << key;
        keywords << key + u'=' + quoted(value);
    }
    // No call may hang a window: a connection gives up after ten seconds, a
    // statement after thirty, and a dead link is noticed within a minute.
    const std::array<std::pair<const char *, const char *>, 6> defaults{{
        {"connect_timeout", "10"},
        {"keepalives", "1"},
        {"keepalives_idle", "30"},
        {"keepalives_interval", "10"},
        {"keepalives_count", "3"},
        {"application_name", "ludravenique"},
    }};
    for (const auto &[key, value] : defaults)
        if (!given.contains(QLatin1StringView(key)))
            keywords << QLatin1StringView(key) + u'=' + QLatin1StringView(value);
    if (!given.contains(u"options"_s))
        keywords << u"options='-c statement_timeout=30000 -c client_min_messages=warning'"_s;
    return keywords.join(u' ');
}

std::optional<QSqlDatabase> connect(const QString &connection, const QString &name, QString *why,
                                    const QString &password, bool *noPassword)
{
    const std::optional<QString> options = driverOptions(connection, why);
    if (!options)
        return std::nullopt;
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s)) {
        *why = u"falta el controlador de PostgreSQL de Qt (instale el paquete libqt6sql6-psql)"_s;
        return std::nullopt;
    }
    QString refusal;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setConnectOptions(*options);
        if (!password.isEmpty())
            db.setPassword(password);
        QSqlQuery query(db);
        if (!db.open()) {
            refusal = u"no se pudo conectar con el servidor: "_s + explain(db.lastError());
            if (noPassword)
                *noPassword = db.lastError().databaseText().contains(u"no password supplied"_s) ||
                              db.lastError().driverText().contains(u"no password supplied"_s);
        } else if (!query.prepare(
                       u"SELECT rolsuper, current_user FROM pg_catalog.pg_roles WHERE rolname = current_user"_s) ||
                   !query.exec() || !query.next())
            refusal = u"no se pudo consultar el servidor: "_s + explain(query.lastError());
        // Everything the program does, even setting up the schema, works
        // without a superuser; one would step over the archivos' protection.
        else if (query.value(0).toBool())
            refusal = u"el usuario «%1» es superusuario del servidor; el programa no trabaja con un superusuario: "
                      "conéctese con el usuario propio del docente o con el del administrador del esquema "
                      "(véase docs/servidor.md)"_s.arg(query.value(1).toString());
        if (!refusal.isEmpty())
            db.close();
    }
    if (!refusal.isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        *why = refusal;
        return std::nullopt;
    }
    return QSqlDatabase::database(name, false);
}

QString sentence(const QString &clause)
{
    QString text = clause.trimmed();
    if (text.isEmpty())
        return text;
    text[0] = text.at(0).toUpper();
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

bool connectionLost(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return true;
    PGconn *conn = handleOf(db);
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

bool closedByServer(const QSqlDatabase &db)
{
    if (connectionLost(db))
        return true;
    // libpq's socket never blocks: this takes only what already arrived, an
    // end of the connection included.
    PGconn *conn = handleOf(db);
    return PQconsumeInput(conn) == 0 || PQstatus(conn) == CONNECTION_BAD;
}

bool beginTransaction(QSqlDatabase &db, QString *why)
{
    if (db.transaction())
        return true;
    *why = u"no se pudo empezar la transacción: "_s + explain(db.lastError());
    return false;
}

QString explain(const QSqlError &error)
{
    const auto causeOf = [](const QString &text) -> const Cause * {
        for (const Cause &cause : kCauses)
            for (const char *mark : cause.marks)
                if (mark && text.contains(QString::fromUtf8(mark), Qt::CaseInsensitive))
                    return &cause;
        return nullptr;
    };
    const QString text = QString(error.databaseText() + u' ' + error.driverText()).simplified();
    const Cause *cause = causeOf(text);
    // libpq tries each address of a name in turn (its IPv6 one, then its IPv4
    // one) and tells every failure, a line each: where nobody answered at one
    // address and a server did at another, the server's answer is the cause.
    const Cause *unanswered[] = {causeOf(u"Connection refused"_s), causeOf(u"timeout expired"_s)};
    if (std::ranges::find(unanswered, cause) != std::ranges::end(unanswered))
        for (const QString &attempt : error.databaseText().split(u'\n'))
            if (const Cause *other = causeOf(attempt);
                other && std::ranges::find(unanswered, other) == std::ranges::end(unanswered)) {
                cause = other;
                break;
            }
    if (cause)
        return QString::fromUtf8(cause->text) + u" (" + error.databaseText().simplified() + u')';
    return text.isEmpty() ? u"el servidor no dijo la causa"_s : text;
}

} // namespace server
