// Parity with the reference segmenter: jieba.cut(text) (accurate mode, HMM on) as run by
// tools/segmenter_reference.py over the corpus it writes. Every line must be cut identically,
// except lines where the reference itself breaks one of the segmenter's promises: there the
// promise wins, and the line is counted under the promise the reference breaks.
#include <gtest/gtest.h>

#include <QFile>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "segmenter/segmenter.h"
#include "tests/segmenter/segmenter_properties.h"

namespace tembrio {
namespace {

std::vector<nlohmann::json> read_json_lines(const QString& path) {
    std::vector<nlohmann::json> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return out;
    }
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.trimmed().isEmpty()) continue;
        out.push_back(nlohmann::json::parse(line.constData(), line.constData() + line.size()));
    }
    return out;
}

QStringList to_list(const nlohmann::json& array) {
    QStringList out;
    for (const auto& item : array) out.append(QString::fromStdString(item.get<std::string>()));
    return out;
}

std::string show(const QStringList& items) {
    nlohmann::json a = nlohmann::json::array();
    for (const QString& s : items) a.push_back(s.toStdString());
    return a.dump();
}

struct PartFigures {
    int lines = 0;
    int identical = 0;
    int exceptions = 0;
    int mismatches = 0;
};

TEST(SegmenterParity, CutsAsTheReferenceExceptWhereItBreaksAPromise) {
    const QString corpus_path = qEnvironmentVariable("TEMBRIO_SEGMENTER_CORPUS");
    const QString reference_path = qEnvironmentVariable("TEMBRIO_SEGMENTER_REFERENCE");
    ASSERT_FALSE(corpus_path.isEmpty() || reference_path.isEmpty())
        << "TEMBRIO_SEGMENTER_CORPUS and TEMBRIO_SEGMENTER_REFERENCE name the files that "
           "tools/segmenter_reference.py writes";
    const auto corpus = read_json_lines(corpus_path);
    const auto reference = read_json_lines(reference_path);
    ASSERT_EQ(corpus.size(), reference.size());
    ASSERT_GE(corpus.size(), 5000u);

    const Segmenter& segmenter = Segmenter::shared();
    std::map<std::string, PartFigures> parts;
    std::map<std::string, int> classes;                             // broken promise -> lines
    std::map<std::string, std::map<std::string, int>> class_parts;  // promise -> part -> lines
    std::map<std::string, std::vector<std::string>> examples;
    int shown_mismatches = 0;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const std::string part = corpus[i]["part"].get<std::string>();
        const QString text = QString::fromStdString(corpus[i]["text"].get<std::string>());
        const QStringList expected = to_list(reference[i]["cut"]);
        const QStringList ours = segmenter.cut(text);
        PartFigures& figures = parts[part];
        ++figures.lines;

        const QStringList our_breaks = test::property_breaks(text, ours);
        EXPECT_TRUE(our_breaks.isEmpty())
            << "line " << i + 1 << " breaks " << our_breaks.join(", ").toStdString() << ": "
            << show(ours);
        if (ours == expected) {
            ++figures.identical;
            continue;
        }
        const QStringList reference_breaks = test::property_breaks(text, expected);
        if (reference_breaks.isEmpty()) {
            ++figures.mismatches;
            if (shown_mismatches++ < 20)
                ADD_FAILURE() << "line " << i + 1 << " (" << part << ") " << text.toStdString()
                              << "\n  reference " << show(expected) << "\n  ours      "
                              << show(ours);
            continue;
        }
        ++figures.exceptions;
        for (const QString& b : reference_breaks) {
            ++classes[b.toStdString()];
            ++class_parts[b.toStdString()][part];
            auto& ex = examples[b.toStdString()];
            if (ex.size() < 3) ex.push_back(show(expected) + " -> " + show(ours));
        }
    }

    PartFigures total;
    std::printf("%-20s %7s %9s %10s %10s %9s\n", "part", "lines", "identical", "exceptions",
                "mismatches", "parity");
    auto row = [](const std::string& name, const PartFigures& f) {
        const int compared = f.lines - f.exceptions;
        std::printf("%-20s %7d %9d %10d %10d %8.3f%%\n", name.c_str(), f.lines, f.identical,
                    f.exceptions, f.mismatches,
                    compared > 0 ? 100.0 * f.identical / compared : 100.0);
    };
    for (const auto& [name, f] : parts) {
        row(name, f);
        total.lines += f.lines;
        total.identical += f.identical;
        total.exceptions += f.exceptions;
        total.mismatches += f.mismatches;
    }
    row("all", total);
    std::printf(
        "identical on %.3f%% of all lines; parity outside the property classes is the "
        "last column\n",
        100.0 * total.identical / total.lines);
    std::printf("lines where the reference breaks a promise, by promise:\n");
    for (const auto& [name, count] : classes) {
        std::string by_part;
        for (const auto& [part, n] : class_parts[name])
            by_part += (by_part.empty() ? "" : ", ") + part + " " + std::to_string(n);
        std::printf("  %-26s %5d  (%s)\n", name.c_str(), count, by_part.c_str());
        for (const auto& e : examples[name]) std::printf("      %s\n", e.c_str());
    }
    std::fflush(stdout);
    EXPECT_EQ(total.mismatches, 0);
}

}  // namespace
}  // namespace tembrio
