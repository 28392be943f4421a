/*
 * Takes the first non-empty value from three sources in turn, so an argument or environment
 * variable that is set but empty falls through to the next one.
 */
#include "core/serversetting.h"

#include <QSettings>

using namespace Qt::StringLiterals;

QString configuredServer(const QString &commandLineValue)
{
    if (!commandLineValue.isEmpty())
        return commandLineValue;
    const QString fromEnvironment = qEnvironmentVariable("LUDRAVENIQUE_SERVIDOR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, u"ludravenique"_s, u"ludravenique"_s);
    return settings.value(u"servidor"_s).toString();
}
