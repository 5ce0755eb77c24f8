#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace platform {

// An open key of the settings hive: string values by section and name. Writes are kept
// until Close(), which writes every changed section in one step.
class SettingsKey {
public:
    virtual ~SettingsKey() = default;
    // The stored value, or nothing when the section or the value does not exist.
    virtual std::optional<QString> Read(const QString& section, const QString& name) = 0;
    virtual void Write(const QString& section, const QString& name, const QString& value) = 0;
    // Writes changed sections. False when a section could not be written; `error` says why.
    virtual bool Close(QString* error) = 0;
    // True, with `error` set, when a section that exists could not be read. Such a
    // section is never written over, so nothing stored is lost.
    virtual bool ReadError(QString* error) const = 0;
};

class SettingsHive {
public:
    virtual ~SettingsHive() = default;
    // Opens a key path such as "SOFTWARE\Velmora". Never fails: a key that cannot be read
    // answers every read with nothing and reports why through ReadError().
    virtual std::unique_ptr<SettingsKey> Open(const QString& keyPath) = 0;
    // Removes what writes of the key that were killed half way left behind, once it is old
    // enough to be no write of a program still running. Called at start.
    virtual void SweepLeftovers(const QString& keyPath) = 0;
};

// How long the file hive's temporary file of a write may stand before it is taken for one a
// killed program left: a write flushes and renames it within a moment.
constexpr qint64 StaleTemporarySeconds = 3600;

// The largest section file the file hive reads, and so the largest it writes: a file it
// wrote is always one it can read again.
constexpr qsizetype MaxSectionBytes = 1 << 20;

// The hive as folders of text files: key path "SOFTWARE\Velmora" is the folder
// <root>/Velmora, section "Corvelle" the file Corvelle.ini in it.
std::unique_ptr<SettingsHive> CreateFileHive(const QString& root);

// $XDG_CONFIG_HOME when it is set and absolute, else ~/.config.
QString ConfigHome();

} // namespace platform
