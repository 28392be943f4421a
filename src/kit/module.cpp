/*
 * Looks for a shared library in a list of folders, loads it and resolves one function in it.
 * Loaded libraries stay in a table by file name, so later calls go straight to the symbol.
 */
#include "kit/module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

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

} // namespace

QFunctionPointer moduleFunction(const char *name, const char *symbol, QString *why)
{
    // Loaded once, kept for the rest of the run: what they create outlives any one call.
    static QHash<QString, std::shared_ptr<QLibrary>> loaded;
    const QString file = QStringLiteral("libludravenique_%1.so").arg(QString::fromLatin1(name));
    std::shared_ptr<QLibrary> &library = loaded[file];
    if (!library) {
        QString lastError = QStringLiteral("no se encontró «%1»").arg(file);
        for (const QString &folder : searchFolders()) {
            const QString path = QDir(folder).filePath(file);
            if (!QFileInfo::exists(path))
                continue;
            auto candidate = std::make_shared<QLibrary>(path);
            if (candidate->load()) {
                library = candidate;
                break;
            }
            // A file that exists but does not load does not end the search; if no other folder
            // helps, the last such error replaces the not-found text.
            lastError = candidate->errorString();
        }
        if (!library) {
            // Drops the empty entry that operator[] made. The reference library points into the
            // table, so it must not be used after this.
            loaded.remove(file);
            if (why)
                *why = lastError;
            return nullptr;
        }
    }
    QFunctionPointer function = library->resolve(symbol);
    if (!function && why)
        *why = library->errorString();
    return function;
}
