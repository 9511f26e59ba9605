#pragma once

#include <QString>
#include <QStringList>

namespace tembrio::test {

// Checks a cut of `text` against the segmenter's promises and names each one broken:
// "concatenation" (the items do not give back the text, or an item is empty),
// "whitespace joined" (white space shares an item with something else),
// "punctuation joined" (punctuation or a symbol shares an item with Chinese or other letters),
// "latin joined to chinese" (letters or digits share an item with a Chinese ideograph),
// "latin joined to sign" (letters or digits share an item with a sign that is not a single sign
// between two runs, such as "c++" or "50%"),
// "latin run cut" (an item starts or ends inside a run of letters and digits).
// Latin letters and digits are ASCII a-z, A-Z and 0-9. Each name occurs at most once.
QStringList property_breaks(const QString& text, const QStringList& items);

}  // namespace tembrio::test
