#include "fuzz/fuzz_support.h"

#include <QtGlobal>

namespace tembrio::fuzz {

namespace {
void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Warnings are expected for damaged inputs; only fatal messages matter here.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
        std::abort();
    }
}
}  // namespace

void init_once() {
    static const bool done = [] {
        qInstallMessageHandler(quiet);
        return true;
    }();
    (void)done;
}

}  // namespace tembrio::fuzz
