#pragma once

// The windows and the commands share one catalogue, and the windows keep what they read of it
// in memory and write it back: while they run, nothing else may write it. The windows hold a
// lock file beside the catalogue, shared, for as long as they run; a command that would store
// names takes it exclusively without waiting, which fails while the windows hold it. The lock
// goes with its holder, however that ends (flock(2)).

#include <QString>
#include <memory>

class TCatalogueLock {
public:
    enum class TFor { Windows, Command };

    // The lock of the catalogue at `catalogue`. Nothing, with `why` in words, when its file
    // cannot be opened or, for a command, when the windows hold it (`windowsRun` is then set).
    static std::unique_ptr<TCatalogueLock> Take(const QString& catalogue, TFor holder,
                                                QString* why = nullptr, bool* windowsRun = nullptr);
    ~TCatalogueLock();

    TCatalogueLock(const TCatalogueLock&) = delete;
    TCatalogueLock& operator=(const TCatalogueLock&) = delete;

private:
    explicit TCatalogueLock(int fd) : FFd(fd) {}
    int FFd;
};

// "Corvelle.cds.lock" beside "Corvelle.cds".
QString CatalogueLockPath(const QString& catalogue);
