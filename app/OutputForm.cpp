#include "app/OutputForm.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>

#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"

namespace outputform {

QFont Arial(int points) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(points);
    return f;
}

widgets::TPanel* SectionPanel(QWidget* parent, const char* name) {
    auto* p = new widgets::TPanel(parent);
    p->setObjectName(QLatin1String(name));
    p->SetBevelOuter(widgets::bvNone);
    p->SetBevelInner(widgets::bvRaised);
    p->SetBorderWidth(8);
    p->resize(PanelWidth, 100);
    p->SetAlign(widgets::alTop);
    return p;
}

widgets::TRotateLabel* PanelHeading(QWidget* parent, const char* name, const QString& caption) {
    widgets::TRotateLabel* label = widgets::MakeHeading(parent, name, caption, 22);
    label->move(10, 10);
    return label;
}

QLabel* SmallLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(Arial(8));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, widgets::SystemColor(widgets::SysColor::BtnShadow));
    label->setPalette(pal);
    label->adjustSize();
    return label;
}

void FieldColours(QWidget* w) {
    w->setFont(Arial(10));
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, widgets::SystemColor(widgets::SysColor::InfoBk));
    pal.setColor(QPalette::Button, widgets::SystemColor(widgets::SysColor::InfoBk));
    pal.setColor(QPalette::Text, widgets::SystemColor(widgets::SysColor::ActiveCaption));
    pal.setColor(QPalette::ButtonText, widgets::SystemColor(widgets::SysColor::ActiveCaption));
    w->setPalette(pal);
}

QComboBox* Combo(QWidget* parent, const char* name, bool editable) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    if (editable) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    FieldColours(combo);
    auto* view = new QListView(combo);
    view->setStyleSheet(QStringLiteral("QListView::item { height: 16px; }"));
    combo->setView(view);
    return combo;
}

} // namespace outputform
