#pragma once

#include <QObject>
#include <QString>

namespace widgets {

// The folder browse dialog: file-system folders only, starting at Directory. One instance
// is shared by the windows that choose output folders, so its Directory carries over.
class TBrowseFolder : public QObject {
    Q_OBJECT
public:
    explicit TBrowseFolder(QObject* owner) : QObject(owner) {}

    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& directory) { FDirectory = directory; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& title) { FTitle = title; }

    // Shows the dialog; true, with Directory the chosen folder, when the user chose one.
    bool Execute();

private:
    QString FDirectory;
    QString FTitle;
};

} // namespace widgets
