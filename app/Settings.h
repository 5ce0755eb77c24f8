#pragma once

// The settings store: every value of the program is a string in one section of the
// settings hive. Each use opens the store, reads or writes a group of values and closes it.

#include <QString>

namespace widgets {
class TForm;
}

extern const QString SettingsKeyPath; // "SOFTWARE\Velmora"
extern const QString SettingsSection; // "Corvelle"

void OpenSettings(const QString& keyPath);
void CloseSettings();

QString ReadText(const QString& section, const QString& name, const QString& def);
int ReadNumber(const QString& section, const QString& name, int def);
bool ReadFlag(const QString& section, const QString& name, bool def);
void WriteText(const QString& section, const QString& name, const QString& value);
void WriteNumber(const QString& section, const QString& name, int value);
void WriteFlag(const QString& section, const QString& name, bool value);

void ReadWindowPlace(const QString& section, const QString& name, widgets::TForm& window);
void WriteWindowPlace(const QString& section, const QString& name, widgets::TForm& window);
QString FormatWindowPlace(widgets::TForm& window);
QString CentredWindowPlace(const widgets::TForm& window);

// Opens the store on construction and closes it on destruction, also when an error
// leaves the block early.
class TSettingsGroup {
public:
    TSettingsGroup() { OpenSettings(SettingsKeyPath); }
    ~TSettingsGroup() { CloseSettings(); }
    TSettingsGroup(const TSettingsGroup&) = delete;
    TSettingsGroup& operator=(const TSettingsGroup&) = delete;
};

// The store reports a hive it cannot read or write once per program start; a new start
// reports again.
void ResetSettingsErrorReport();
