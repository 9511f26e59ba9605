// Prints the analysis of every preview (*.ogg) under a folder, one JSON object a line:
// {"path": ..., "raw": [...]} with the vector's entries before scaling (sound_features.h), or
// {"path": ..., "error": ...}. tools/listening_corpus.py fit reads it to fit the entries' scale.
#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "listening/preview_audio.h"
#include "listening/preview_error.h"
#include "listening/sound_features.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tembrio-listening-features FOLDER\n");
        return 2;
    }
    QStringList files;
    QDirIterator it(QString::fromLocal8Bit(argv[1]), {QStringLiteral("*.ogg")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    tembrio::SoundAnalyser analyser;
    for (const QString& file : files) {
        QJsonObject line{{"path", file}};
        try {
            const tembrio::PreviewAudio audio = tembrio::decode_preview(file);
            QJsonArray raw;
            for (float v : analyser.analyse(audio.first, audio.second).raw) raw.append(double(v));
            line["raw"] = raw;
        } catch (const tembrio::PreviewError& error) {
            line["error"] = QString::fromUtf8(error.what());
        }
        std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
