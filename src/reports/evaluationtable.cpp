#include "reports/evaluationtable.h"

#include "core/evaluationcolumns.h"
#include "core/evaluationsearch.h"
#include "core/evaluationsummary.h"
#include "core/filestorage.h"

#include <QDir>

#include <algorithm>
#include <map>
#include <memory>

namespace
{

constexpr std::array<scores::Region, scores::kRegionCount> kRegionsAsCharted = {scores::Brazos, scores::Tronco,
                                                                                scores::Pies};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The key of a child in the table: 1 for the first child met, 2 for the next…
// A record without a name is a child of its own.
std::size_t childOf(EvaluationTable &table, const EvaluationSummary &s)
{
    const QString identity = search::childIdentity(s.field(Registro::Nombre), s.field(Registro::Fecha));
    if (!identity.isEmpty()) {
        const auto found = table.childAt.constFind(identity);
        if (found != table.childAt.cend())
            return *found;
        table.childAt.insert(identity, table.children.size());
    }
    table.children.push_back({identity, {}, {}, {}, {}});
    return table.children.size() - 1;
}

} // namespace

EvaluationTable evaluationTable()
{
    EvaluationTable table;
    for (const columns::Column &c : columns::all())
        table.header << columns::exportHeading(c);
    return table;
}

std::optional<QString> appendDataFile(EvaluationTable &table, const QString &path, const QLocale &locale,
                                      QStringList *warnings)
{
    FileStorage storage{DataFile(path)};
    EvaluationStorage::Snapshot read;
    if (const auto failure = storage.openHere(EvaluationAccess::ReadOnly, read))
        return failure->message;
    if (const QString notice = storage.takeNotice(); !notice.isEmpty() && warnings)
        *warnings << notice;
    appendRecords(table, shown(path), *read.records, locale, &read.dates);
    return std::nullopt;
}

void appendRecords(EvaluationTable &table, const QString &source, const Registros &records, const QLocale &locale,
                   const EvaluationDates *dates, const QString &centre)
{
    for (int n = 1; n <= Registros::kCount; ++n) {
        const Registro &record = records.at(n);
        if (isEmptyRecord(record))
            continue;
        EvaluationSummary s = summarize(record, n, locale);
        if (dates)
            s.evaluated = dates->of(n, record);

        const std::size_t child = childOf(table, s);
        // The child's latest evaluation: the newest dated one; with none dated, the last met.
        EvaluationTable::Child &latest = table.children[child];
        if (s.evaluated.isValid() ? (!latest.evaluated.isValid() || s.evaluated >= latest.evaluated)
                                  : !latest.evaluated.isValid()) {
            latest.centre = centre;
            latest.institution = s.field(Registro::Institucion);
            latest.levels = s.levels;
            latest.evaluated = s.evaluated;
        }

        std::vector<EvaluationTable::Cell> row;
        row.reserve(columns::all().size());
        for (const columns::Column &c : columns::all()) {
            if (c.kind == columns::Kind::Source)
                row.emplace_back(source);
            else if (c.kind == columns::Kind::Child)
                row.emplace_back(double(child + 1));
            else
                row.push_back(columns::value(c, s, locale));
        }
        table.rows.push_back(std::move(row));
    }
}

EvaluationTable::Sheet childrenByLevel(const EvaluationTable &table)
{
    EvaluationTable::Sheet sheet;
    sheet.name = QStringLiteral("Resumen por nivel");
    sheet.header << QStringLiteral("Institución") << QStringLiteral("Niños");
    constexpr std::array kLevels{charts::I, charts::II, charts::III, charts::IV};
    for (const scores::Region region : kRegionsAsCharted) {
        const QString name = QString::fromLatin1(scores::regionName(region));
        for (const charts::Level level : kLevels)
            sheet.header << QStringLiteral("%1 nivel %2").arg(name, levelName(level));
        sheet.header << QStringLiteral("%1 sin nivel").arg(name);
    }

    // One row per institution, however its name is capitalised or accented;
    // the first spelling met names it. On the state's copy, per centre too,
    // each centre's rows followed by its total.
    const bool byCentre = std::ranges::any_of(table.children, [](const auto &c) { return !c.centre.isEmpty(); });
    if (byCentre)
        sheet.header.prepend(QStringLiteral("Centro"));
    struct Counts {
        QString centre;
        QString shown;
        std::vector<int> cells;
    };
    const auto width = static_cast<std::size_t>(sheet.header.size() - (byCentre ? 2 : 1));
    std::map<std::pair<QString, QString>, Counts> byInstitution;
    std::map<QString, Counts> byCentreTotal;
    Counts total{{}, QStringLiteral("Total"), std::vector<int>(width, 0)};
    const auto fresh = [width](const QString &centre, const QString &shown) {
        return Counts{centre, shown, std::vector<int>(width, 0)};
    };
    for (const EvaluationTable::Child &child : table.children) {
        const QString centreKey = search::fold(child.centre);
        const QString centre = child.centre.isEmpty() ? QStringLiteral("(sin centro)") : child.centre;
        Counts &counts = byInstitution[{centreKey, search::fold(child.institution)}];
        if (counts.cells.empty())
            counts =
                fresh(centre, child.institution.isEmpty() ? QStringLiteral("(sin institución)") : child.institution);
        Counts &centreTotal = byCentreTotal[centreKey];
        if (centreTotal.cells.empty())
            centreTotal = fresh(centre, QStringLiteral("Total del centro"));
        std::vector<std::size_t> hits{0};
        for (std::size_t r = 0; r < kRegionsAsCharted.size(); ++r) {
            const auto &level = child.levels[static_cast<std::size_t>(kRegionsAsCharted[r])];
            hits.push_back(1 + r * (kLevels.size() + 1) + (level ? std::size_t(*level) : kLevels.size()));
        }
        for (const std::size_t c : hits) {
            ++counts.cells[c];
            ++centreTotal.cells[c];
            ++total.cells[c];
        }
    }
    const auto rowOf = [byCentre](const Counts &counts) {
        std::vector<EvaluationTable::Cell> row;
        if (byCentre)
            row.emplace_back(counts.centre);
        row.emplace_back(counts.shown);
        for (const int n : counts.cells)
            row.emplace_back(double(n));
        return row;
    };
    for (auto it = byInstitution.cbegin(); it != byInstitution.cend(); ++it) {
        sheet.rows.push_back(rowOf(it->second));
        const auto next = std::next(it);
        if (byCentre && (next == byInstitution.cend() || next->first.first != it->first.first))
            sheet.rows.push_back(rowOf(byCentreTotal.at(it->first.first)));
    }
    sheet.rows.push_back(rowOf(total));
    return sheet;
}
