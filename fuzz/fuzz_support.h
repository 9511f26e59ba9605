#pragma once

#include <QString>
#include <cstdio>
#include <cstdlib>

namespace tembrio::fuzz {

// Makes the QCoreApplication-free process ready for the core: called once per target.
void init_once();

// A finding: prints what differs and aborts, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "fuzz finding: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

#define TEMBRIO_FUZZ_CHECK(condition, detail)                  \
    do {                                                       \
        if (!(condition)) ::tembrio::fuzz::fail(#condition, detail); \
    } while (false)

}  // namespace tembrio::fuzz
