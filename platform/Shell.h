#pragma once

#include <QCoreApplication>
#include <QString>

namespace platform {

class Shell {
public:
    virtual ~Shell() = default;
    virtual QString TempFolder() = 0;
    // The program's own file, whose folder and name the files kept beside it follow.
    virtual QString ProgramFile() { return QCoreApplication::applicationFilePath(); }
    // Is there a program that opens files with this extension (".htm")?
    virtual bool HasOpenCommand(const QString& extension) = 0;
    virtual bool OpenUrl(const QString& url) = 0;
    virtual bool MailAvailable() = 0;
    virtual bool SendMail(const QString& address) = 0;
};

} // namespace platform
