#include "core/module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

#include <memory>

namespace
{

QStringList searchFolders()
{
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("LUDRAVENIQUE_MODULE_DIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    const QDir program(QCoreApplication::applicationDirPath());
    folders << program.path() << program.filePath(QStringLiteral(".."))
            << program.filePath(QStringLiteral(LUDRAVENIQUE_MODULE_RELDIR));
    return folders;
}

// Why the module at `loader` is not this build's implementation of `iid`; empty when it is.
QString mismatch(const QPluginLoader &loader, const QString &iid)
{
    const QJsonObject meta = loader.metaData();
    if (meta.isEmpty())
        return QStringLiteral("«%1» no es un módulo del programa").arg(loader.fileName());
    // A module may serve more interfaces than its first, listed in its metadata.
    const bool serves =
        meta.value(QLatin1String("IID")).toString() == iid || meta.value(QLatin1String("MetaData"))
                                                                  .toObject()
                                                                  .value(QLatin1String(kModuleInterfacesKey))
                                                                  .toArray()
                                                                  .contains(QJsonValue(iid));
    if (!serves)
        return QStringLiteral("«%1» es otro módulo (%2)")
            .arg(loader.fileName(), meta.value(QLatin1String("IID")).toString());
    const QString version =
        meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String(kModuleVersionKey)).toString();
    if (version != QLatin1String(LUDRAVENIQUE_VERSION))
        return QStringLiteral("«%1» es de otra versión del programa (%2, no %3)")
            .arg(loader.fileName(), version.isEmpty() ? QStringLiteral("sin versión") : version,
                 QStringLiteral(LUDRAVENIQUE_VERSION));
    return {};
}

} // namespace

QObject *moduleInstance(const char *name, const char *iid, QString *why)
{
    // Loaded once, kept for the rest of the run: what they create outlives any one call.
    static QHash<QString, std::shared_ptr<QPluginLoader>> loaded;
    const QString file = QStringLiteral("libludravenique_%1.so").arg(QString::fromLatin1(name));
    if (const auto found = loaded.constFind(file); found != loaded.constEnd()) {
        if (const QString wrong = mismatch(**found, QLatin1String(iid)); !wrong.isEmpty()) {
            if (why)
                *why = wrong;
            return nullptr;
        }
        return (*found)->instance();
    }

    QString lastError = QStringLiteral("no se encontró «%1»").arg(file);
    for (const QString &folder : searchFolders()) {
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo::exists(path))
            continue;
        auto candidate = std::make_shared<QPluginLoader>(path);
        // Every symbol it takes from the program is bound now: a missing one refuses
        // the module here instead of ending the program at its first use.
        candidate->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (const QString wrong = mismatch(*candidate, QLatin1String(iid)); !wrong.isEmpty()) {
            lastError = wrong;
            continue;
        }
        if (QObject *root = candidate->instance()) {
            loaded.insert(file, candidate);
            return root;
        }
        lastError = candidate->errorString();
    }
    if (why)
        *why = lastError;
    return nullptr;
}
