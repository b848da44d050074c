#include "classes/names.h"

#include <QHash>

namespace classes {

namespace {

// A Cyrillic letter's Latin form, in lower case; none for a letter that is dropped (ь).
const QHash<QChar, QString>& cyrillic() {
    static const QHash<QChar, QString> table = [] {
        QHash<QChar, QString> t;
        const struct {
            char16_t letter;
            const char16_t* latin;
        } pairs[] = {
            {u'а', u"a"},  {u'б', u"b"},  {u'в', u"v"},      {u'г', u"g"},      {u'д', u"d"},
            {u'е', u"e"},  {u'ё', u"yo"}, {u'ж', u"j"},      {u'з', u"z"},      {u'и', u"i"},
            {u'й', u"y"},  {u'к', u"k"},  {u'л', u"l"},      {u'м', u"m"},      {u'н', u"n"},
            {u'о', u"o"},  {u'п', u"p"},  {u'р', u"r"},      {u'с', u"s"},      {u'т', u"t"},
            {u'у', u"u"},  {u'ф', u"f"},  {u'х', u"x"},      {u'ц', u"ts"},     {u'ч', u"ch"},
            {u'ш', u"sh"}, {u'щ', u"sh"}, {u'ъ', u"\u02BC"}, {u'ы', u"i"},      {u'ь', u""},
            {u'э', u"e"},  {u'ю', u"yu"}, {u'я', u"ya"},     {u'ў', u"o\u02BB"}, {u'қ', u"q"},
            {u'ғ', u"g\u02BB"}, {u'ҳ', u"h"},
        };
        for (const auto& p : pairs) t.insert(QChar(p.letter), QString::fromUtf16(p.latin));
        return t;
    }();
    return table;
}

bool isVowel(QChar c) {
    return QStringLiteral("aeiouаеёиоуэюяўы").contains(c.toLower());
}

}  // namespace

QString latin(const QString& name) {
    QString out;
    out.reserve(name.size() + 4);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const QChar lower = c.toLower();
        auto found = cyrillic().constFind(lower);
        if (found == cyrillic().constEnd()) {
            out += c;
            continue;
        }
        QString l = *found;
        // е is "ye" where a word begins and after a vowel or a separating sign.
        if (lower == u'е') {
            const QChar before = i > 0 ? name[i - 1].toLower() : QChar();
            if (i == 0 || !before.isLetter() || isVowel(before) || before == u'ъ' || before == u'ь')
                l = QStringLiteral("ye");
        }
        if (c != lower && !l.isEmpty()) {
            // Upper case: the whole pair where the next letter is upper case too (ШУКУР), else
            // only its first letter (Шукур).
            const bool word = i + 1 < name.size() && name[i + 1].isUpper();
            l = word ? l.toUpper() : l.left(1).toUpper() + l.mid(1);
        }
        out += l;
    }
    return out;
}

namespace {

// The part of a name that stays in a login: lower-case a-z and 0-9, accents taken off.
QString loginPart(const QString& name) {
    const QString plain = latin(name).normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    for (QChar c : plain)
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) out += c;
    return out;
}

}  // namespace

QString loginBase(const QString& firstName, const QString& lastName) {
    const QString first = loginPart(firstName), last = loginPart(lastName);
    QString login = first.isEmpty() || last.isEmpty() ? first + last : first + u'.' + last;
    return login.left(kLoginLength);
}

QString uniqueLogin(const QString& base, const QSet<QString>& taken) {
    auto free = [&](const QString& login) { return !taken.contains(login.toLower()); };
    if (free(base)) return base;
    for (int n = 2;; ++n) {
        const QString number = QString::number(n);
        QString login = base.left(kLoginLength - number.size());
        if (login.endsWith(u'.')) login.chop(1);
        login += number;
        if (free(login)) return login;
    }
}

}  // namespace classes
