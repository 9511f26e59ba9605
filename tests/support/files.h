#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// File helpers of every test program, GoogleTest and QtTest alike, and where tembrio-cli is. They report instead of
// asserting, so each framework checks the result its own way (ASSERT_TRUE, QVERIFY).
namespace tembrio::test {

// Writes `bytes` to `path`, creating missing parent folders; false when any step fails.
inline bool write_bytes(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The bytes of the file at `path`; empty when it cannot be read.
inline QByteArray read_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// tembrio-cli, built beside the test programs.
inline QString cli_program() {
#ifdef _WIN32
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tembrio-cli.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tembrio-cli");
#endif
}

}  // namespace tembrio::test
