/*
 * Turns evaluation records into a table of rows and counts its children by institution and level.
 * evaluationTable sets the headings, then appendDataFile or appendRecords is called once per
 * source on the same table, so children are recognised across sources. Each record with content
 * adds a row, while table.children keeps one entry per child with the data of its latest
 * evaluation. childrenByLevel reads only those entries, so it belongs after the last append.
 */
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

// This order gives both the summary's headings and its counts their places.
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
        // Compares with the children of all sources so far, so the same child in two files shares
        // one number.
        const auto found = std::ranges::find(table.children, identity, &EvaluationTable::Child::identity);
        if (found != table.children.end())
            return static_cast<std::size_t>(found - table.children.begin());
    }
    table.children.push_back({identity, {}, {}, {}});
    // A position counted from 0; appendRecords adds one for the cell, so the first child shows as
    // 1.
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
    // A failed opening returns before this file has added anything to the table.
    if (const auto failure = storage.openHere(EvaluationAccess::ReadOnly, read))
        return failure->message;
    if (const QString notice = storage.takeNotice(); !notice.isEmpty() && warnings)
        *warnings << notice;
    appendRecords(table, shown(path), *read.records, locale, &read.dates);
    return std::nullopt;
}

void appendRecords(EvaluationTable &table, const QString &source, const Registros &records, const QLocale &locale,
                   const EvaluationDates *dates)
{
    // Records are numbered from 1 up to and including kCount.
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
        // A dated evaluation beats an undated one, whichever comes first, and on equal dates the
        // one met later wins. Undated, 3 May, 3 May, undated leaves the second 3 May. A new child
        // has no date yet, so its first record is taken in either case.
        if (s.evaluated.isValid() ? (!latest.evaluated.isValid() || s.evaluated >= latest.evaluated)
                                  : !latest.evaluated.isValid()) {
            latest.institution = s.field(Registro::Institucion);
            latest.levels = s.levels;
            latest.evaluated = s.evaluated;
        }

        std::vector<EvaluationTable::Cell> row;
        row.reserve(columns::all().size());
        // The same list and order as the headings, so each cell falls under its own. The source
        // and the child's number are known only here; the other cells come from the summary.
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

    // One row per institution, however its name is capitalised or accented; the first spelling met names it.
    struct Counts {
        QString shown;
        std::vector<int> cells;
    };
    // The institution's name is a heading but not a count. Three regions with four levels and one
    // "sin nivel" each, plus the children, make 16 counts.
    const auto width = static_cast<std::size_t>(sheet.header.size() - 1);
    std::map<QString, Counts> byInstitution;
    Counts total{QStringLiteral("Total"), std::vector<int>(width, 0)};
    for (const EvaluationTable::Child &child : table.children) {
        // A new key gets a blank entry; its empty cells are the sign that it still needs a name
        // and zeros.
        Counts &counts = byInstitution[search::fold(child.institution)];
        if (counts.cells.empty())
            counts = {child.institution.isEmpty() ? QStringLiteral("(sin institución)") : child.institution,
                      std::vector<int>(width, 0)};
        // Cell 0 is the number of children, so each child counts there once.
        std::vector<std::size_t> hits{0};
        for (std::size_t r = 0; r < kRegionsAsCharted.size(); ++r) {
            const auto &level = child.levels[static_cast<std::size_t>(kRegionsAsCharted[r])];
            // Each region takes five cells after the first. For the second region (r = 1), a level
            // of value 2 goes to 1 + 5 + 2 = 8 and no level to 1 + 5 + 4 = 10. The level values
            // must therefore run from 0 in the order of kLevels.
            hits.push_back(1 + r * (kLevels.size() + 1) + (level ? std::size_t(*level) : kLevels.size()));
        }
        for (const std::size_t c : hits) {
            ++counts.cells[c];
            ++total.cells[c];
        }
    }
    const auto rowOf = [](const Counts &counts) {
        std::vector<EvaluationTable::Cell> row{counts.shown};
        for (const int n : counts.cells)
            row.emplace_back(double(n));
        return row;
    };
    // The map yields the institutions ordered by their folded names, and the total is added after
    // them as the last row.
    for (const auto &[key, counts] : byInstitution)
        sheet.rows.push_back(rowOf(counts));
    sheet.rows.push_back(rowOf(total));
    return sheet;
}
