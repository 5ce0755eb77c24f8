#pragma once

#include "app/ProgramForm.h"

class TTransButton;

namespace widgets {
class TPanel;
}

// A tool window: created once, only shown and hidden while the program runs, with a
// bottom panel carrying its hide button, and its place kept in the settings.
class TToolForm : public TProgramForm {
    Q_OBJECT
public:
    struct Design {
        const char* Name; // object name, as the global reference
        QString Caption;
        int Tag;
        int HelpContext;
        QString PlaceName;      // its position value in the settings
        QSize Size;             // designed outer size
        const char* HideButton; // name of the hide button
        int HideTag;
        bool CloseRefreshes; // closing also refreshes the control panel
    };
    explicit TToolForm(const Design& design);

    // Writes the window's place and its own values.
    virtual void SaveSettings();
    // The name of its place in the settings.
    const QString& PlaceName() const { return FPlaceName; }

    widgets::TPanel* pnlBottom;
    TTransButton* HideButton() const { return FHideButton; }

protected:
    // Reads the window's place; windows add their own values.
    virtual void LoadSettings();
    virtual void ClickHandler(int tag);
    void FormHide() override;
    void FormClose() override;
    void FormResize() override;

    const QString FPlaceName;

private:
    TTransButton* FHideButton;
    const bool FCloseRefreshes;
    const int FHideTag;
};
