/*
 * Maps an evaluation's fields onto 233 raw bytes and back. A table of widths, with offsets summed
 * at compile time, drives both directions: text decodes a field's slice of bytes_ and setText
 * encodes into it. The typed form comes from text, cut at a NUL and then stripped of blanks. The
 * static checks take raw bytes, so they also work inside a file image.
 */
#include "core/registro.h"

#include "core/cp1252.h"

#include <algorithm>
#include <stdexcept>

namespace
{

constexpr std::array<Registro::FieldLayout, Registro::kFieldCount> makeLayouts()
{
    constexpr const char *kItemNames[Registro::kItemCount] = {
        "Punto1",  "Punto2",  "Punto3",  "Punto4",  "Punto5",  "Punto6",  "Punto7",  "Punto8",  "Punto9",
        "Punto10", "Punto11", "Punto12", "Punto13", "Punto14", "Punto15", "Punto16", "Punto17", "Punto18",
        "Punto19", "Punto20", "Punto21", "Punto22", "Punto23", "Punto24", "Punto25", "Punto26", "Punto27",
        "Punto28", "Punto29", "Punto30", "Punto31", "Punto32", "Punto33", "Punto34",
    };
    std::array<Registro::FieldLayout, Registro::kFieldCount> layouts{{
        {"Nombre", 30, 0},
        {"Edad", 5, 0},
        {"Sexo", 10, 0},
        {"Talla", 5, 0},
        {"Peso", 5, 0},
        {"Fecha", 10, 0},
        {"Institucion", 25, 0},
        {"Tipo", 25, 0},
        {"Observaciones", 50, 0},
    }};
    for (int i = 0; i < Registro::kItemCount; ++i)
        layouts[Registro::Punto1 + i] = {kItemNames[i], 2, 0};
    // Edad starts at 30, after Nombre, and Sexo at 35. Changing a width moves the fields after it;
    // the assertions below stop a shift of the items or of the total.
    int offset = 0;
    for (auto &layout : layouts) {
        layout.offset = offset;
        offset += layout.width;
    }
    return layouts;
}

constexpr auto kLayouts = makeLayouts();
static_assert(kLayouts.back().offset + kLayouts.back().width == Registro::kLength);
static_assert(kLayouts[Registro::punto(1)].offset == 165 && kLayouts[Registro::punto(34)].offset == 231);

} // namespace

const Registro::FieldLayout &Registro::layout(int field)
{
    if (field < 0 || field >= kFieldCount)
        throw std::out_of_range("Registro field");
    return kLayouts[static_cast<std::size_t>(field)];
}

QString Registro::text(int field) const
{
    const FieldLayout &f = layout(field);
    return cp1252::decode(bytes_.data() + f.offset, f.width);
}

// The cut falls on encoded bytes, and the whole width is rewritten so that nothing of a longer
// earlier value survives: 42 in Edad is stored as 42 and three blanks.
void Registro::setText(int field, const QString &text)
{
    const FieldLayout &f = layout(field);
    const QByteArray encoded = cp1252::encode(text);
    const int kept = std::min<int>(f.width, static_cast<int>(encoded.size()));
    char *out = bytes_.data() + f.offset;
    std::copy_n(encoded.constData(), kept, out);
    std::fill(out + kept, out + f.width, ' ');
}

QString Registro::uptoNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString Registro::typedText(int field) const
{
    QString shown = shownText(field);
    qsizetype end = shown.size();
    while (end > 0 && shown.at(end - 1) == QLatin1Char(' '))
        --end;
    shown.truncate(end);
    return shown;
}

bool Registro::isEmpty(const char *bytes)
{
    return std::all_of(bytes, bytes + kLength, [](char c) { return c == ' ' || c == '\0'; });
}

// Not symmetric: a blank record matches stored NULs, but a record of NULs does not match stored
// blanks.
bool Registro::sameAs(const char *record, const char *stored)
{
    const auto all = [](const char *bytes, char c) {
        return std::all_of(bytes, bytes + kLength, [c](char b) { return b == c; });
    };
    return std::equal(record, record + kLength, stored) || (all(record, ' ') && all(stored, '\0'));
}
