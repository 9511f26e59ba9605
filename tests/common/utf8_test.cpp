#include "common/utf8.h"

#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QStringDecoder>
#include <string>
#include <vector>

namespace tembrio {
namespace {

struct Utf8Case {
    const char* why;
    std::string bytes;
    bool valid;
};

const std::vector<Utf8Case>& utf8_cases() {
    static const std::vector<Utf8Case> cases = {
        {"empty", "", true},
        {"ASCII with NUL and DEL", std::string("a\0\x7F", 3), true},
        {"Chinese", "温暖 Pad", true},
        {"smallest two-byte form", "\xC2\x80", true},
        {"largest two-byte form", "\xDF\xBF", true},
        {"smallest three-byte form", "\xE0\xA0\x80", true},
        {"last before the surrogates", "\xED\x9F\xBF", true},
        {"first after the surrogates", "\xEE\x80\x80", true},
        {"noncharacter U+FFFE", "\xEF\xBF\xBE", true},
        {"noncharacter U+FFFF", "\xEF\xBF\xBF", true},
        {"smallest four-byte form", "\xF0\x90\x80\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"byte-order mark", "\xEF\xBB\xBFPad", true},
        {"overlong NUL", "\xC0\x80", false},
        {"overlong two-byte lead C1", "\xC1\xBF", false},
        {"overlong three-byte form", "\xE0\x9F\xBF", false},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", false},
        {"high surrogate", "\xED\xA0\x80", false},
        {"low surrogate", "\xED\xBF\xBF", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"byte FF", "\xFF", false},
        {"lone continuation byte", "a\x80", false},
        {"two-byte form cut at the end", "ab\xC3", false},
        {"three-byte form cut at the end", "\xE6\xB8", false},
        {"four-byte form cut at the end", "\xF0\x9F\x8E", false},
        {"ASCII where a continuation belongs", "\xE6z\xA9", false},
        // Long runs of ASCII are checked many bytes at a time: a fault at any place counts.
        {"fault after a long ASCII run", std::string(70, 'x') + "\x80", false},
        {"fault inside a long ASCII run", std::string(33, 'x') + "\xC0\xAF" + std::string(40, 'y'),
         false},
        {"long ASCII run, then Chinese", std::string(70, 'x') + "温暖", true},
    };
    return cases;
}

QStringDecoder strict_decoder() {
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom |
                                                    QStringDecoder::Flag::Stateless);
}

TEST(Utf8, StrictnessFollowsRfc3629) {
    for (const Utf8Case& c : utf8_cases()) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.why;
    }
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(text_from_utf8("a\xC0\x80z"), QStringLiteral("a\uFFFD\uFFFDz"));
    // A cut sequence gives one replacement character for each of its bytes.
    EXPECT_EQ(text_from_utf8("\xF0\x9F\x8E"), QStringLiteral("\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(text_from_utf8("\xF0\x9F\x8E\xB9"), QString::fromUcs4(U"\U0001F3B9"));
}

// Every string of up to three bytes over the bytes where the rules change, with and without a
// byte-order mark before it: the text is that of Qt's decoder keeping a leading mark, and
// strictness is exactly what the decoder flags as an error.
TEST(Utf8, AgreesWithQtsDecoderKeepingTheLeadingMark) {
    const std::string pool(
        "\x00\x41\x7F\x80\x8F\x90\x9F\xA0\xBB\xBF\xC0\xC1\xC2\xDF\xE0\xED\xEF"
        "\xF0\xF4\xF5\xFF",
        21);
    std::vector<std::string> inputs;
    for (const Utf8Case& c : utf8_cases()) inputs.push_back(c.bytes);
    for (const char a : pool) {
        inputs.push_back({a});
        for (const char b : pool) {
            inputs.push_back({a, b});
            for (const char d : pool) inputs.push_back({a, b, d});
        }
    }
    int disagreements = 0;
    for (const std::string& head : {std::string(), std::string("\xEF\xBB\xBF")}) {
        for (const std::string& input : inputs) {
            const std::string bytes = head + input;
            QStringDecoder decoder = strict_decoder();
            const QString decoded = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
            const bool agrees =
                text_from_utf8(bytes) == decoded && is_valid_utf8(bytes) == !decoder.hasError();
            if (!agrees && ++disagreements <= 5) {
                ADD_FAILURE() << "disagrees on "
                              << QByteArray::fromStdString(bytes).toHex(' ').data();
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
}

// The encoder gives exactly QString::toUtf8's bytes, also into a buffer that held a longer or a
// shorter text before: for each text of the table, for every single code unit, and for every
// pair of code units over the values where the forms change (surrogates alone, in pairs and in
// the wrong order included).
TEST(Utf8, EncodingIntoAReusedBufferGivesQtsBytes) {
    const std::vector<QString> texts = {
        QString(),
        QStringLiteral("Warm Strings.nki"),
        QStringLiteral("D:\\音色\\弦乐\\温暖的弦乐.nki"),
        QString(QChar(0xFEFF)) + QStringLiteral("Pad"),
        QString::fromUcs4(U"\U0001F3B9 Piano \U0010FFFF"),
        QString(1, QChar(0xD83C)) + QStringLiteral("x"),
        QStringLiteral("x") + QChar(0xDFB9),
        QStringLiteral("end") + QChar(0xD83C),
        QString(200, QChar(u'a')),
        QStringLiteral("é ß \u07FF \u0800 \uFFFF"),
    };
    std::string out = "left over from before";
    for (const QString& text : texts) {
        utf8_into(text, out);
        EXPECT_EQ(out, text.toUtf8().toStdString()) << text.toStdString();
    }
    int disagreements = 0;
    const auto check = [&](const QString& text) {
        utf8_into(text, out);
        if (out != text.toUtf8().toStdString() && ++disagreements <= 5) {
            ADD_FAILURE() << "differs for " << text.toUtf8().toHex(' ').data();
        }
    };
    for (char32_t u = 0; u <= 0xFFFF; ++u) check(QString(1, QChar(char16_t(u))));
    const std::vector<char16_t> pool = {0x0,    0x41,   0x7F,   0x80,   0x7FF,
                                        0x800,  0xD7FF, 0xD800, 0xDBFF, 0xDC00,
                                        0xDFFF, 0xE000, 0xFEFF, 0xFFFD, 0xFFFF};
    for (char16_t a : pool) {
        for (char16_t b : pool) {
            for (char16_t c : pool) {
                const QChar units[] = {QChar(a), QChar(b), QChar(c)};
                check(QString(units, 3));
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
}

}  // namespace
}  // namespace tembrio
