/*
 * Holds text boxes to what a fixed-width field can store and tells the caller why input was
 * refused. A single-line box is checked before a change is accepted, by its maximum length and a
 * validator; its rejection signal then picks the sentence. A text area has no such hook here, so
 * the document's change signal records the inserted range and the text signal that follows checks
 * that range and rewrites it if needed. Both ways compose text to NFC first and word their
 * refusals through fieldtext. A separate event filter swallows Alt key presses that would type
 * text.
 */
#include "kit/fieldlimits.h"

#include "core/cp1252.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QValidator>

#include <algorithm>
#include <optional>

namespace
{

bool isLineBreak(QChar c)
{
    // QTextCursor::selectedText() and toRawText() mark a new block with U+2029 rather than a
    // newline, so both forms must count as breaks.
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\n');
}

// Composes what is typed and refuses what the data file cannot keep. The
// length is the box's own maximum, which keeps the start of a long paste.
class FieldValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        const bool ascii = std::ranges::all_of(input, [](QChar c) { return c.unicode() < 0x80; });
        if (const QString composed = ascii ? input : input.normalized(QString::NormalizationForm_C);
            composed != input) {
            // Moves the cursor back by the characters that composing removed: «e» plus U+0301 with
            // the cursor at 2 shrinks from 2 to 1, leaving it at 1. The clamp keeps it inside the
            // new text.
            pos = std::clamp(pos - static_cast<int>(input.size() - composed.size()), 0,
                             static_cast<int>(composed.size()));
            input = composed;
        }
        if (const auto unheld = cp1252::firstUnheld(input)) {
            // Left for the inputRejected handler, which has no other way to tell a bad character
            // from a text that is too long.
            refused = *unheld;
            return Invalid;
        }
        return Acceptable;
    }

    mutable std::optional<char32_t> refused; // why the last input was rejected, when it was the character
};

class AltFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers mods = key->modifiers();
            // AltGr arrives as Ctrl+Alt on some systems and without Alt on others: both type.
            if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Checks each change of the text area once it is made, and takes back, in
// the same undo step, what does not fit or cannot be kept.
class AreaLimit : public QObject
{
public:
    AreaLimit(QPlainTextEdit *box, int width, QString caption, RefusedInput refused)
        : QObject(box), box_(box), width_(width), caption_(std::move(caption)), refused_(std::move(refused))
    {
        // Only insertions are recorded, since removing text cannot break the limit; fixing_ keeps
        // check()'s own rewrite from being recorded as typing.
        connect(box->document(), &QTextDocument::contentsChange, this, [this](int pos, int, int added) {
            if (!fixing_ && added > 0) {
                from_ = pos;
                added_ = added;
            }
        });
        connect(box, &QPlainTextEdit::textChanged, this, &AreaLimit::check);
    }

private:
    void check()
    {
        QTextDocument *doc = box_->document();
        // Text put in by the program (undo off while it is set) is shown as it is: only typing is limited.
        if (fixing_ || added_ <= 0 || !doc->isUndoRedoEnabled()) {
            added_ = 0;
            return;
        }
        // characterCount() includes the document's final paragraph separator, which a cursor
        // cannot move past.
        const int end = std::min(from_ + added_, doc->characterCount() - 1);
        const int start = std::max(0, from_ - 1); // the letter a mark may belong to
        added_ = 0;
        if (end <= start)
            return;
        QTextCursor run(doc);
        run.setPosition(start);
        run.setPosition(end, QTextCursor::KeepAnchor);
        const QString typed = run.selectedText();
        const int before = from_ - start;
        QString kept = typed.normalized(QString::NormalizationForm_C);
        QString why;
        QString letters = kept;
        letters.removeIf(isLineBreak); // stored as CR LF
        if (const auto unheld = cp1252::firstUnheld(letters)) {
            // One unheld character refuses the whole insertion; only the letter before it, if
            // there was one, stays.
            kept = typed.left(before);
            why = fieldtext::notKept(*unheld);
        }
        // What the rest of the document already takes. With width 5, «abc» and a pasted «d»,
        // break, «e», the run is «cd», break, «e» (5) and the others take 2; dropping «e» and then
        // the break leaves 2 + 2, so the area ends as «abcd». The loop stops at `before`, so it
        // never cuts text that preceded the insertion.
        const int others = fieldtext::storedLength(doc->toRawText()) - fieldtext::storedLength(typed);
        while (others + fieldtext::storedLength(kept) > width_ && kept.size() > before) {
            kept.chop(1);
            if (!kept.isEmpty() && kept.back().isHighSurrogate())
                kept.chop(1);
            why = fieldtext::tooLong(caption_, width_, true);
        }
        if (kept == typed)
            return;
        // insertText() emits the same signals that lead here, so the flag must stay set until the
        // rewrite is done.
        fixing_ = true;
        run.joinPreviousEditBlock();
        run.insertText(kept);
        run.endEditBlock();
        QTextCursor caret = box_->textCursor();
        caret.setPosition(start + static_cast<int>(kept.size()));
        box_->setTextCursor(caret);
        fixing_ = false;
        if (refused_ && !why.isEmpty())
            refused_(why);
    }

    QPlainTextEdit *box_;
    int width_;
    QString caption_;
    RefusedInput refused_;
    int from_ = 0;
    int added_ = 0;
    bool fixing_ = false;
};

} // namespace

void limitToField(QLineEdit *box, int width, const QString &caption, RefusedInput refused)
{
    box->setMaxLength(width);
    auto *validator = new FieldValidator(box);
    box->setValidator(validator);
    QObject::connect(box, &QLineEdit::inputRejected, box, [validator, caption, width, refused] {
        const QString why =
            validator->refused ? fieldtext::notKept(*validator->refused) : fieldtext::tooLong(caption, width);
        // Cleared once reported, or a later refusal for length would blame this character.
        validator->refused.reset();
        if (refused)
            refused(why);
    });
}

void limitToField(QPlainTextEdit *box, int width, const QString &caption, RefusedInput refused)
{
    // Owned by the box, which deletes it as its child.
    new AreaLimit(box, width, caption, std::move(refused));
}

void keepAltFromTyping(QWidget *box)
{
    // The filter keeps no state about a box, so one instance serves them all.
    static AltFilter *filter = nullptr;
    if (!filter)
        filter = new AltFilter(qApp);
    box->installEventFilter(filter);
}

namespace fieldtext
{

QString tooLong(const QString &caption, int width, bool lineBreaks)
{
    return QStringLiteral("«%1» admite %2 caracteres%3; lo que no cabe no se escribió.")
        .arg(caption)
        .arg(width)
        .arg(lineBreaks ? QStringLiteral(" (cada salto de línea cuenta como dos)") : QString());
}

QString notKept(char32_t character)
{
    const QString shown = QString::fromUcs4(&character, 1);
    const QChar::Category category = QChar::category(character);
    // Spaces, format characters and lone marks would show as nothing between the quotes, so they
    // are named by code point, padded to four digits: 0x301 reads U+0301.
    const bool visible = QChar::isPrint(character) && category != QChar::Other_Format &&
                         category != QChar::Separator_Space && !QChar::isMark(character);
    const QString which = visible ? QStringLiteral("«%1»").arg(shown)
                                  : QStringLiteral("El carácter invisible U+%1")
                                        .arg(QString::number(character, 16).toUpper().rightJustified(4, u'0'));
    return QStringLiteral("%1 no se puede guardar en el archivo de datos; no se escribió.").arg(which);
}

int storedLength(const QString &text)
{
    // size() already counts a break once and the count adds the second: «a», break, «b» gives 3 +
    // 1 = 4.
    return static_cast<int>(text.size() + std::ranges::count_if(text, isLineBreak));
}

} // namespace fieldtext
