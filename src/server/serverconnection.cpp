#include "server/serverconnection.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include <libpq-fe.h>
#include <sys/socket.h>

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
    // Backslashes are doubled first; done second, that step would also double the ones put before
    // quotes. A value a'b\c comes out as 'a\'b\\c'.
    QString out = value;
    out.replace(u"\\"_s, u"\\\\"_s).replace(u"'"_s, u"\\'"_s);
    return u"'"_s + out + u"'"_s;
}

// One match among `marks` is enough to choose `text`; unused places hold nullptr, which explain()
// skips.
struct Cause {
    std::array<const char *, 4> marks; // libpq's or the server's words, in English and in Spanish
    const char *text;
};

// The failures a teacher or an administrator meets, told the program's way.
// libpq and the server speak the language of their locale, so both are read.
// clang-format off
constexpr std::array kCauses{
    // Before anything that names a database or a role: pg_hba's refusal names both.
    Cause{{"no pg_hba.conf entry", "pg_hba.conf", nullptr, nullptr},
          "el servidor no admite conexiones de este usuario desde este equipo: su administrador debe permitirlas "
          "en pg_hba.conf"},
    Cause{{"password retrieved from file", "contraseña obtenida desde el archivo", nullptr, nullptr},
          "el servidor rechazó la contraseña de ese usuario que está en su archivo de contraseñas (~/.pgpass)"},
    Cause{{"password authentication failed", "autentificación password falló", "autenticación password falló",
           nullptr},
          "el servidor rechazó la contraseña de ese usuario"},
    Cause{{"no password supplied", "no se entregó una contraseña", nullptr, nullptr},
          "el servidor pide una contraseña y no se dio ninguna (escríbala o póngala en el archivo ~/.pgpass)"},
    Cause{{"role \"", "no existe el rol", "database \"", "no existe la base de datos"},
          "el usuario o la base de datos no existe en el servidor"},
    Cause{{"No such file or directory", "No existe el fichero", "Connection refused", "Conexión rehusada"},
          "no hay ningún servidor escuchando en esa dirección (¿está apagado?)"},
    Cause{{"could not translate host name", "no se pudo traducir el nombre", nullptr, nullptr},
          "no se encuentra el servidor en la red"},
    Cause{{"timeout expired", "tiempo de espera agotado", "canceling statement due to statement timeout",
           "cancelando la sentencia debido a que se agotó el tiempo de espera"},
          "el servidor no respondió a tiempo"},
    Cause{{"definition of service", "definición de servicio", nullptr, nullptr},
          "ese nombre de servicio no está en ~/.pg_service.conf ni en el archivo de servicios del sistema"},
    // A connection that breaks in the middle, encrypted or not, before the
    // encryption's own failures: they share the word SSL.
    Cause{{"server closed the connection", "terminating connection", "no connection to the server",
           "SSL connection has been closed unexpectedly"},
          "se perdió la conexión con el servidor (se apagó, se reinició o se cortó la red)"},
    Cause{{"SSL SYSCALL error", "EOF detected", "connection to server was lost", "could not receive data from server"},
          "se perdió la conexión con el servidor (se apagó, se reinició o se cortó la red)"},
    Cause{{"SSL", "certificate", "certificado", nullptr},
          "la conexión cifrada (TLS) con el servidor no se pudo establecer o verificar"},
    Cause{{"could not extend file", "No space left on device", "no se pudo extender el archivo",
           "No queda espacio en el dispositivo"},
          "el disco del servidor está lleno: su administrador debe liberar espacio"},
    Cause{{"permission denied", "permiso denegado", "row-level security", "seguridad de registros"},
          "este usuario no tiene permiso para hacerlo en el servidor"},
};
// clang-format on

PGconn *handleOf(const QSqlDatabase &db)
{
    // The variant stores the PGconn pointer itself, so constData() is the address of that pointer
    // and is read through once. The driver still owns the connection: it must not be finished
    // here.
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
        // Neither the text nor the pieces libpq quotes from it are said back
        // (but a quoted "="): they may hold a password.
        const QString said = error ? QString::fromUtf8(error).trimmed() : u"falta memoria"_s;
        QString detail;
        qsizetype from = 0;
        static const QRegularExpression quotedPiece(u"\"[^\"]*\""_s);
        for (auto it = quotedPiece.globalMatch(said); it.hasNext();) {
            const QRegularExpressionMatch piece = it.next();
            detail +=
                said.mid(from, piece.capturedStart() - from) + (piece.captured() == u"\"=\""_s ? u"«=»"_s : u"«…»"_s);
            from = piece.capturedEnd();
        }
        detail += said.mid(from);
        *why = u"la conexión que se dio no está escrita como la lee PostgreSQL (%1); no se repite aquí, por si lleva "
               "una contraseña"_s.arg(detail);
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
        // The pass phrase of the user's TLS key: as secret, and kept with the
        // connection's text in recovery files.
        if (key == u"sslpassword"_s && !value.isEmpty()) {
            *why = u"la conexión lleva una contraseña escrita (sslpassword, la de la clave TLS); el programa no "
                   "guarda contraseñas: quítela de la conexión y póngala en el servicio del usuario, en "
                   "~/.pg_service.conf (permisos 0600)"_s;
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
    // No call may hang a window: a connection gives up after ten seconds (or
    // the call's limit, if shorter), a statement after thirty, data the
    // network does not take within the call's limit ends the connection, and
    // a dead link is noticed within a minute even while idle. What the
    // server cannot tell (it stopped answering) CallLimit ends.
    const int limitSeconds = std::max(2, callLimitMs() / 1000);
    const std::array<std::pair<const char *, QString>, 7> defaults{{
        {"connect_timeout", QString::number(std::min(10, limitSeconds))},
        {"tcp_user_timeout", QString::number(callLimitMs())},
        {"keepalives", u"1"_s},
        {"keepalives_idle", u"30"_s},
        {"keepalives_interval", u"10"_s},
        {"keepalives_count", u"3"_s},
        {"application_name", u"ludravenique"_s},
    }};
    for (const auto &[key, value] : defaults)
        if (!given.contains(QLatin1StringView(key)))
            keywords << QLatin1StringView(key) + u'=' + value;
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
    // Kept outside the block because removeDatabase() needs the QSqlDatabase and the query
    // destroyed first, while the reason must outlive them.
    QString refusal;
    {
        // `name` must not be in use: Qt would replace the connection that has it.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setConnectOptions(*options);
        if (!password.isEmpty())
            db.setPassword(password);
        QSqlQuery query(db);
        if (!db.open()) {
            refusal = u"no se pudo conectar con el servidor: "_s + explain(db.lastError());
            // Written only when opening fails, so the caller must set it to false beforehand.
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
    // The false keeps Qt from reopening it. The caller must later drop its copies and queries,
    // then remove `name`.
    return QSqlDatabase::database(name, false);
}

// «falta memoria» becomes «Falta memoria.»; an empty text stays empty, and a final stop is not
// doubled.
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

// Looks only at what libpq already knows and reads nothing from the socket, so a server that left
// during an idle spell can still seem connected.
bool connectionLost(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return true;
    PGconn *conn = handleOf(db);
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

bool closedByServer(const QSqlDatabase &db)
{
    // Also guarantees a handle that is not null for the calls below.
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

int callLimitMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("LUDRAVENIQUE_ESPERA_SERVIDOR", &ok);
    // Forty seconds: past the server's own thirty for a statement (which says
    // why), and with a new connection's ten still within the minute.
    return ok && seconds >= 1 && seconds <= 3600 ? seconds * 1000 : 40000;
}

CallLimit::CallLimit() : thread_([this] { run(); }) {}

CallLimit::~CallLimit()
{
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CallLimit::watch(const QSqlDatabase &db)
{
    PGconn *conn = handleOf(db);
    const std::lock_guard lock(mutex_);
    socket_ = conn ? PQsocket(conn) : -1;
    // Made after the time was up (libpq's own limit was longer): it goes as well.
    if (expired_ && socket_ >= 0)
        ::shutdown(socket_, SHUT_RDWR);
}

void CallLimit::unwatch()
{
    // Under the lock: the socket's number is not shut once it may name another file.
    const std::lock_guard lock(mutex_);
    socket_ = -1;
}

void CallLimit::start()
{
    {
        const std::lock_guard lock(mutex_);
        expired_ = false;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(callLimitMs());
    }
    wake_.notify_all();
}

void CallLimit::end()
{
    const std::lock_guard lock(mutex_);
    deadline_.reset();
}

bool CallLimit::expired() const
{
    const std::lock_guard lock(mutex_);
    return expired_;
}

QString CallLimit::expiredText()
{
    return u"el servidor dejó de responder: no contestó en %1 segundos (¿se cortó la red o se detuvo el "
           "servidor?)"_s.arg(callLimitMs() / 1000);
}

void CallLimit::run()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!deadline_) {
            wake_.wait(lock);
            continue;
        }
        if (wake_.wait_until(lock, *deadline_) != std::cv_status::timeout || !deadline_ ||
            std::chrono::steady_clock::now() < *deadline_)
            continue;
        deadline_.reset();
        expired_ = true;
        // Both ways: the call waiting to read returns at once, and so does one waiting to write.
        if (socket_ >= 0)
            ::shutdown(socket_, SHUT_RDWR);
    }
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
