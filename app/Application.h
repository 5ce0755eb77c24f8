#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

// The program's start-up and shut-down. Start() shows the splash for its time and creates
// the windows and the data module in their order; the program then runs in the caller's
// event loop until the control panel is closed (Terminated(), the Terminate signal);
// Finish() shows the splash once more and destroys everything. A new Start() in the same
// process begins afresh.
class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    // False when an error ended start-up; the exit part of the splash has then run.
    bool Start();
    bool Terminated() const { return FTerminated; }
    void Finish();

    QString Title() const { return FTitle; }
    QString HelpFile() const { return FHelpFile; }

    // The steps of start-up and shut-down in order, with the program time of each.
    struct Step {
        QString What;
        qint64 AtMs;
    };
    std::vector<Step> Trace;

signals:
    void Terminate();

private:
    void Note(const QString& what);
    void ExitPart();
    template <class T> void Create(const char* name);

    QString FTitle;
    QString FHelpFile;
    bool FTerminated = false;
    bool FFinished = true;
    std::vector<std::unique_ptr<QObject>> FComponents; // in creation order
};

extern TApplication* Application;
