#include "platform/ReadOnlyHive.h"

#include <QFile>
#include <QFileInfo>
#include <map>
#include <optional>
#include <utility>

#include "platform/IniFormat.h"

namespace platform {

namespace {

// What a key was told to write, read back before the stored values.
class Written {
public:
    std::optional<QString> Find(const QString& section, const QString& name) const {
        const auto it = FValues.find({section, name});
        if (it == FValues.end()) return std::nullopt;
        return it->second;
    }
    void Keep(const QString& section, const QString& name, const QString& value) {
        FValues[{section, name}] = value;
    }

private:
    std::map<std::pair<QString, QString>, QString> FValues;
};

class ReadOnlyKey final : public SettingsKey {
public:
    explicit ReadOnlyKey(std::unique_ptr<SettingsKey> key) : FKey(std::move(key)) {}

    std::optional<QString> Read(const QString& section, const QString& name) override {
        if (std::optional<QString> written = FWritten.Find(section, name)) return written;
        return FKey->Read(section, name);
    }
    void Write(const QString& section, const QString& name, const QString& value) override {
        FWritten.Keep(section, name, value);
    }
    bool Close(QString* error) override {
        if (error) error->clear();
        return true;
    }
    bool ReadError(QString* error) const override { return FKey->ReadError(error); }

private:
    std::unique_ptr<SettingsKey> FKey;
    Written FWritten;
};

class ReadOnlyHive final : public SettingsHive {
public:
    explicit ReadOnlyHive(std::unique_ptr<SettingsHive> hive) : FHive(std::move(hive)) {}
    // A command writes nothing of the settings, and so removes nothing beside them either.
    void SweepLeftovers(const QString&) override {}
    std::unique_ptr<SettingsKey> Open(const QString& keyPath) override {
        return std::make_unique<ReadOnlyKey>(FHive->Open(keyPath));
    }

private:
    std::unique_ptr<SettingsHive> FHive;
};

class SectionFileKey final : public SettingsKey {
public:
    SectionFileKey(const QString& file, bool ours, const QString& section) : FSection(section) {
        if (!ours) return;
        QString problem;
        if (const std::optional<QByteArray> bytes = ReadSettingsFile(file, &problem))
            FValues = ParseIni(*bytes).Values;
        else if (QFileInfo::exists(file))
            FError = problem;
    }

    std::optional<QString> Read(const QString& section, const QString& name) override {
        if (std::optional<QString> written = FWritten.Find(section, name)) return written;
        if (section != FSection) return std::nullopt;
        for (const auto& [n, value] : FValues)
            if (n == name) return value;
        return std::nullopt;
    }
    void Write(const QString& section, const QString& name, const QString& value) override {
        FWritten.Keep(section, name, value);
    }
    bool Close(QString* error) override {
        if (error) error->clear();
        return true;
    }
    bool ReadError(QString* error) const override {
        if (error) *error = FError;
        return !FError.isEmpty();
    }

private:
    QString FSection;
    IniValues FValues;
    QString FError;
    Written FWritten;
};

class SectionFileHive final : public SettingsHive {
public:
    SectionFileHive(const QString& file, const QString& keyPath, const QString& section)
        : FFile(file), FKeyPath(keyPath), FSection(section) {}
    void SweepLeftovers(const QString&) override {}
    std::unique_ptr<SettingsKey> Open(const QString& keyPath) override {
        const bool ours = keyPath.compare(FKeyPath, Qt::CaseInsensitive) == 0;
        return std::make_unique<SectionFileKey>(FFile, ours, FSection);
    }

private:
    QString FFile, FKeyPath, FSection;
};

} // namespace

std::unique_ptr<SettingsHive> CreateReadOnlyHive(std::unique_ptr<SettingsHive> hive) {
    return std::make_unique<ReadOnlyHive>(std::move(hive));
}

std::unique_ptr<SettingsHive> CreateSectionFileHive(const QString& file, const QString& keyPath,
                                                    const QString& section) {
    return std::make_unique<SectionFileHive>(file, keyPath, section);
}

std::optional<QByteArray> ReadSettingsFile(const QString& file, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error) *error = file + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    const QFileInfo info(file);
    if (!info.exists()) return fail(QStringLiteral("no such file"));
    if (!info.isFile()) return fail(QStringLiteral("not a file"));
    // As the hive itself: a bigger file is a mistake, never read into memory.
    if (info.size() > MaxSectionBytes) return fail(QStringLiteral("too large for a settings file"));
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return fail(in.errorString());
    QByteArray bytes = in.read(MaxSectionBytes + 1);
    if (in.error() != QFileDevice::NoError) return fail(in.errorString());
    if (bytes.size() > MaxSectionBytes)
        return fail(QStringLiteral("too large for a settings file"));
    return bytes;
}

} // namespace platform
