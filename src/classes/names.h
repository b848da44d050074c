// Logins made from the names on a class list: the name in the Uzbek Latin alphabet (Cyrillic
// transliterated), reduced to what a student types without thinking (a-z, 0-9 and one dot),
// and made unique with a number.
#pragma once

#include <QSet>
#include <QString>

namespace classes {

// `name` in the Uzbek Latin alphabet: Uzbek and Russian Cyrillic letters transliterated as the
// Latin alphabet of 1995 writes them (ў oʻ, қ q, ғ gʻ, ҳ h, ш sh, ч ch, ё yo, ю yu, я ya, е ye at
// the start of a word and after a vowel, ц ts); everything else as it was, letter case kept.
QString latin(const QString& name);

// The login a name gives before it is made unique: "firstname.lastname" in lower case, from
// the Latin form, with ʻ ʼ ' and every other mark dropped and accents taken off; only a-z and
// 0-9 stay. At most kLoginLength characters. Empty when neither name has a letter that stays.
inline constexpr int kLoginLength = 30;
QString loginBase(const QString& firstName, const QString& lastName);

// `base`, or `base` followed by the smallest number from 2 on, whichever `taken` does not hold;
// `taken` holds logins in lower case, as Access compares text without letter case. The base is
// shortened so that the number fits.
QString uniqueLogin(const QString& base, const QSet<QString>& taken);

}  // namespace classes
