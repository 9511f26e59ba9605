#pragma once

// A real FIFO for the tests of files that are no regular files, and a time limit that holds
// even when the code under test hangs in an open of it.
#include <QFile>
#include <QString>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tembrio::test {

// Makes a FIFO at `path`; false where the system has none in its file system (Windows).
inline bool make_fifo(const QString& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#endif
}

// Runs `work` on a thread of its own and tells whether it returned within `limit`. When it did
// not, the FIFO at `fifo` is opened for writing and closed again, which ends a reader's open
// (and its read, with end of file) so the thread can be joined; the answer is still false.
inline bool finishes_within(const std::function<void()>& work, const QString& fifo,
                            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread worker([work, done] {
        work();
        done->set_value();
    });
    const bool in_time = finished.wait_for(limit) == std::future_status::ready;
#ifndef _WIN32
    while (!in_time &&
           finished.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
#else
    (void)fifo;
#endif
    worker.join();
    return in_time;
}

}  // namespace tembrio::test
