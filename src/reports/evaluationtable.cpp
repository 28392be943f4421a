#include "reports/evaluationtable.h"

#include "core/evaluationsearch.h"
#include "core/evaluationsummary.h"
#include "core/fileevaluationstore.h"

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

// A score is a number for the workbook when it is written as a plain whole
// number; anything else ("1,5", "x") stays the text that was typed.
EvaluationTable::Cell scoreCell(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (ok)
        return double(value);
    if (text.isEmpty())
        return std::monostate{};
    return text;
}

// A measure or an age is a number when it reads as one; otherwise the text typed.
EvaluationTable::Cell measureCell(const QString &text, const QLocale &locale)
{
    if (text.isEmpty())
        return std::monostate{};
    if (const auto value = typedNumber(text, locale))
        return *value;
    return text;
}

EvaluationTable::Cell dateCell(const QString &text)
{
    if (text.isEmpty())
        return std::monostate{};
    if (const auto date = typedDate(text))
        return *date;
    return text;
}

// The key of a child in the table: 1 for the first child met, 2 for the next…
// A record without a name is a child of its own.
std::size_t childOf(EvaluationTable &table, const EvaluationSummary &s)
{
    const QString identity = search::childIdentity(s.field(Registro::Nombre), s.field(Registro::Fecha));
    if (!identity.isEmpty()) {
        const auto found = std::ranges::find(table.children, identity, &EvaluationTable::Child::identity);
        if (found != table.children.end())
            return static_cast<std::size_t>(found - table.children.begin());
    }
    table.children.push_back({identity, {}, {}});
    return table.children.size() - 1;
}

template <typename T> EvaluationTable::Cell numberCell(const std::optional<T> &value)
{
    if (value)
        return double(*value);
    return std::monostate{};
}

} // namespace

EvaluationTable evaluationTable()
{
    EvaluationTable table;
    table.header << QStringLiteral("Archivo") << QStringLiteral("Registro") << QStringLiteral("Niño");
    for (int f = 0; f < Registro::Punto1; ++f)
        table.header << QString::fromLatin1(Registro::layout(f).name);
    for (int item = 1; item <= Registro::kItemCount; ++item)
        table.header << itemHeading(item);
    for (const items::Test &test : items::kTests)
        table.header << QString::fromLatin1(test.name);
    for (const scores::Region region : kRegionsAsCharted) {
        const QString name = QString::fromLatin1(scores::regionName(region));
        table.header << name << QStringLiteral("Nivel ") + name;
    }
    for (int l = 0; l < scores::kLimbCount; ++l) {
        const QString name = QString::fromLatin1(scores::limbName(static_cast<scores::Limb>(l)));
        table.header << name << QStringLiteral("Estado ") + name;
    }
    table.header << QStringLiteral("Puntajes sin procesar");
    return table;
}

std::optional<QString> appendDataFile(EvaluationTable &table, const QString &path, const QLocale &locale)
{
    FileEvaluationStore store{DataFile(path)};
    if (const auto failure = store.open(EvaluationStore::Access::ReadOnly))
        return failure->message;
    appendRecords(table, shown(path), store.records(), locale);
    return std::nullopt;
}

void appendRecords(EvaluationTable &table, const QString &source, const Registros &records, const QLocale &locale)
{
    for (int n = 1; n <= Registros::kCount; ++n) {
        const Registro &record = records.at(n);
        if (isEmptyRecord(record))
            continue;
        const EvaluationSummary s = summarize(record, n, locale);

        std::vector<EvaluationTable::Cell> row;
        row.reserve(static_cast<std::size_t>(table.header.size()));
        row.emplace_back(source);
        row.emplace_back(double(n));
        const std::size_t child = childOf(table, s);
        row.emplace_back(double(child + 1));
        table.children[child].institution = s.field(Registro::Institucion);
        table.children[child].levels = s.levels;
        for (int f = 0; f < Registro::kFieldCount; ++f) {
            const QString &text = s.fields[static_cast<std::size_t>(f)];
            if (f >= Registro::Punto1)
                row.push_back(scoreCell(text));
            else if (f == Registro::Edad || f == Registro::Talla || f == Registro::Peso)
                row.push_back(measureCell(text, locale));
            else if (f == Registro::Fecha)
                row.push_back(dateCell(text));
            else if (text.isEmpty())
                row.emplace_back(std::monostate{});
            else
                row.emplace_back(text);
        }
        for (const auto &subtotal : s.results.subtotals)
            row.push_back(numberCell(subtotal));
        for (const scores::Region region : kRegionsAsCharted) {
            const auto r = static_cast<std::size_t>(region);
            row.push_back(numberCell(s.results.regions[r]));
            if (s.levels[r])
                row.emplace_back(levelName(*s.levels[r]));
            else
                row.emplace_back(std::monostate{});
        }
        for (std::size_t l = 0; l < s.limbs.size(); ++l) {
            row.push_back(numberCell(s.results.limbs[l]));
            if (s.limbs[l])
                row.emplace_back(limbStateName(*s.limbs[l]));
            else
                row.emplace_back(std::monostate{});
        }
        if (s.results.failure)
            row.emplace_back(shortReason(*s.results.failure));
        else
            row.emplace_back(std::monostate{});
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
    const auto width = static_cast<std::size_t>(sheet.header.size() - 1);
    std::map<QString, Counts> byInstitution;
    Counts total{QStringLiteral("Total"), std::vector<int>(width, 0)};
    for (const EvaluationTable::Child &child : table.children) {
        Counts &counts = byInstitution[search::fold(child.institution)];
        if (counts.cells.empty())
            counts = {child.institution.isEmpty() ? QStringLiteral("(sin institución)") : child.institution,
                      std::vector<int>(width, 0)};
        std::vector<std::size_t> hits{0};
        for (std::size_t r = 0; r < kRegionsAsCharted.size(); ++r) {
            const auto &level = child.levels[static_cast<std::size_t>(kRegionsAsCharted[r])];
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
    for (const auto &[key, counts] : byInstitution)
        sheet.rows.push_back(rowOf(counts));
    sheet.rows.push_back(rowOf(total));
    return sheet;
}
