#include <QTest>
class TestServerStore : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestServerStore)
#include "test_serverstore.moc"
