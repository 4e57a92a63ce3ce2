#pragma once
// Should the code under test block opening a FIFO (it waits for a writer),
// the guard opens the writing end after a while so that the test ends, and
// records that it had to. Not a speed goal: it only ends a hang.

#include <QFile>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

class FifoHangGuard {
public:
    explicit FifoHangGuard(const QStringList& fifos, std::chrono::seconds after = std::chrono::seconds(10))
        : thread_([this, fifos, after] {
              const auto start = std::chrono::steady_clock::now();
              while (!done_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  if (std::chrono::steady_clock::now() - start < after)
                      continue;
                  for (const QString& fifo : fifos) {
                      // Succeeds only while someone holds the reading end.
                      const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                      if (fd >= 0) {
                          unblocked_ = true;
                          ::close(fd);
                      }
                  }
              }
          })
    {
    }
    ~FifoHangGuard() { stop(); }
    FifoHangGuard(const FifoHangGuard&) = delete;
    FifoHangGuard& operator=(const FifoHangGuard&) = delete;

    // Stops watching; true when an open had blocked and had to be ended.
    bool stop()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        return unblocked_;
    }

private:
    std::atomic<bool> done_ = false;
    std::atomic<bool> unblocked_ = false;
    std::thread thread_;
};
