#pragma once

#include <QString>
#include <QStringList>

namespace tembrio::test {

// Checks a cut of `text` against the segmenter's promises and names each one broken:
// "concatenation" (the items do not give back the text, or an item is empty),
// "whitespace joined" (white space shares an item with something else),
// "punctuation joined" (punctuation or a symbol shares an item with Chinese or other letters),
// "latin joined to chinese" (letters or digits share an item with a Chinese ideograph),
// "latin joined to trailing %" (letters or digits with a "%" after them: "50%"),
// "latin joined to sign" (letters or digits share an item with another sign that is not a single
// sign between two runs: "c++", "C#"),
// "latin run cut" (an item starts or ends inside a run of ASCII letters and digits),
// "latin run beyond ascii cut" (the same where a letter or digit beyond ASCII meets the cut:
// "caf" "é").
// Latin letters and digits are ASCII a-z, A-Z and 0-9, the other letters of the Latin script
// ("é", full-width "ａ"), decimal digits of any script and combining marks. Each name occurs at
// most once.
QStringList property_breaks(const QString& text, const QStringList& items);

}  // namespace tembrio::test
