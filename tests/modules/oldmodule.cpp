// A module left from another version of the program: it names the workbook's
// interface but not this version, and must be refused before it is loaded.
#include <QObject>

class OldModule : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ludravenique.Ludravenique.Workbook/1" FILE "oldmodule.json")
};

#include "oldmodule.moc"
