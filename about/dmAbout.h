#pragma once

#include <QDateTime>
#include <QString>

#include "widgets/Form.h"

class TTransButton;

namespace widgets {
class TBevel;
class THTMemo;
class TPanel;
} // namespace widgets

// The build line's two halves for a time of the program file: "h:nnam/pm" and
// "dddd d mmmm yyyy".
QString AboutBuildTime(const QDateTime& time);
QString AboutBuildDate(const QDateTime& time);

// The About box: a few linked pages about the program, its maker and the software it uses.
// Made anew each time it is opened and freed when it closes.
class TfrmAbout : public widgets::TForm {
    Q_OBJECT
public:
    // The build line shows the time of `programFile`, the running program by default.
    explicit TfrmAbout(const QString& programFile = {});
    ~TfrmAbout() override;

    widgets::TPanel* pnlAbout;
    widgets::THTMemo* memAbout;
    widgets::TPanel* pnlBottom;
    widgets::TBevel* Bevel1;
    widgets::TBevel* Bevel2;
    TTransButton* btnClose;

    // Shows the box and returns once it is closed; the other windows take no input meanwhile.
    void ShowModal();

    void ShowMainPage();
    void ShowMakerPage();
    void ShowAcknowledgePage();
    void ShowCDEventsPage();
    void ShowQDBPage();
    void ShowRealPage();
    // What a click on the link of this name does.
    void memAboutLinkClick(const QString& link);

    // The addresses the pages show and the links reach.
    static const QString MakerUrl;
    static const QString MakerMail;
    static const QString RealUrl;
    static const QString PellowUrl;
    static const QString VarnetMail;

protected:
    void FormShow() override;

private:
    void OpenUrl(const QString& url);
    void SendMail(const QString& address);

    QString FProgramFile;
};

extern TfrmAbout* frmAbout;
