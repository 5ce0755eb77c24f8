#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (const auto& [name, old] : FOld) {
            if (old)
                qputenv(name.constData(), *old);
            else
                qunsetenv(name.constData());
        }
    }
    void Set(const char* name, const QString& value) {
        Keep(name);
        qputenv(name, value.toUtf8());
    }
    void Unset(const char* name) {
        Keep(name);
        qunsetenv(name);
    }

private:
    void Keep(const char* name) {
        for (const auto& kept : FOld)
            if (kept.first == name) return;
        FOld.emplace_back(name, qEnvironmentVariableIsSet(name)
                                    ? std::optional<QByteArray>(qgetenv(name))
                                    : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> FOld;
};
