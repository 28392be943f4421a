#pragma once

#include <QString>

#include <array>

// One evaluation: 43 fixed-width text fields, kept exactly as the 233 bytes
// that stand for it in the data file (Windows-1252, one byte a character).
class Registro
{
public:
    static constexpr int kLength = 233;
    static constexpr int kFieldCount = 43;
    static constexpr int kItemCount = 34;

    enum Field : int {
        Nombre,
        Edad,
        Sexo,
        Talla,
        Peso,
        Fecha,
        Institucion,
        Tipo,
        Observaciones,
        Punto1, // Punto1 to Punto34 follow in order
    };

    struct FieldLayout {
        const char *name;
        int width;
        int offset;
    };

    static constexpr int punto(int item) { return Punto1 + item - 1; }
    static const FieldLayout &layout(int field);

    // A never-filled record: NUL in every position.
    Registro() = default;

    // The field over its full width, NULs included.
    QString text(int field) const;
    // The field as a box shows it: up to its first NUL.
    QString shownText(int field) const { return uptoNul(text(field)); }
    static QString uptoNul(const QString &text);
    // The field as it was typed: up to its first NUL, without the blanks that
    // pad it. Stored again, it gives back the same bytes.
    QString typedText(int field) const;
    // Left-aligned, padded with blanks or cut to the field's width.
    void setText(int field, const QString &text);

    // The one rule for a record that holds no evaluation: nothing but blanks and NULs.
    bool isEmpty() const { return isEmpty(bytes_.data()); }
    static bool isEmpty(const char *bytes);
    // Whether record bytes mean what stored ones hold: the same bytes, or blanks
    // over a never-filled record (what passing through the window makes of it).
    static bool sameAs(const char *record, const char *stored);

    const char *data() const { return bytes_.data(); }
    char *data() { return bytes_.data(); }
    bool operator==(const Registro &) const = default;

private:
    std::array<char, kLength> bytes_{};
};
