#include "widgets/ChooseBox.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/Palette.h"

namespace widgets {

namespace {

QFont ArialPixels(int px) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(px);
    return f;
}

constexpr int MinClientWidth = 360;
constexpr int MostVisibleRows = 8;
constexpr int ColumnPadding = 12;

} // namespace

TChooseBox::TChooseBox(const QString& caption, const QString& prompt, const QStringList& columns,
                       const std::vector<QStringList>& rows)
    : TForm(bsDialog) {
    setObjectName(QStringLiteral("frmChoose"));
    SetCaption(QLatin1Char(' ') + caption);
    setFont(ArialPixels(11));

    lblPrompt = new QLabel(prompt, Client());
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    // A prompt may quote names from outside; never let them be read as markup.
    lblPrompt->setTextFormat(Qt::PlainText);
    lblPrompt->setWordWrap(true);

    lstRows = new QTreeWidget(Client());
    lstRows->setObjectName(QStringLiteral("lstRows"));
    lstRows->setFont(ArialPixels(13));
    lstRows->setRootIsDecorated(false);
    lstRows->setUniformRowHeights(true);
    lstRows->setAllColumnsShowFocus(true);
    lstRows->setSelectionMode(QAbstractItemView::SingleSelection);
    lstRows->setColumnCount(int(columns.size()));
    lstRows->setHeaderLabels(columns);
    lstRows->header()->setFont(ArialPixels(11));
    lstRows->header()->setSectionsMovable(false);
    QPalette list = lstRows->palette();
    list.setColor(QPalette::Base, SystemColor(SysColor::InfoBk));
    list.setColor(QPalette::Text, SystemColor(SysColor::ActiveCaption));
    lstRows->setPalette(list);
    for (const QStringList& row : rows) {
        auto* item = new QTreeWidgetItem(lstRows, row);
        for (int col = 0; col < row.size(); ++col)
            item->setToolTip(col, row[col]);
    }
    for (int col = 0; col < columns.size(); ++col) {
        lstRows->resizeColumnToContents(col);
        lstRows->setColumnWidth(col, lstRows->columnWidth(col) + ColumnPadding);
    }
    if (!rows.empty()) lstRows->setCurrentItem(lstRows->topLevelItem(0));

    btnOk = new QPushButton(QStringLiteral("OK"), Client());
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setEnabled(!rows.empty());
    btnCancel = new QPushButton(QStringLiteral("Cancel"), Client());
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(Client());
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(lblPrompt);
    layout->addWidget(lstRows, 1);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this,
            [this] { Choose(lstRows->indexOfTopLevelItem(lstRows->currentItem())); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Choose(-1); });
    connect(lstRows, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { Choose(lstRows->indexOfTopLevelItem(item)); });

    // Wide enough for every column, high enough for a few rows, never beyond the screen.
    int width = lstRows->frameWidth() * 2 + 4;
    for (int col = 0; col < columns.size(); ++col)
        width += lstRows->columnWidth(col);
    const int rowHeight = std::max(lstRows->fontMetrics().height() + 4, 18);
    const int shown = std::clamp(int(rows.size()), 3, MostVisibleRows);
    const int listHeight =
        lstRows->header()->sizeHint().height() + shown * rowHeight + lstRows->frameWidth() * 2 + 4;
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const int clientWidth = std::clamp(width + 16, MinClientWidth, screen.width() * 9 / 10);
    lstRows->setMinimumHeight(listHeight);
    const int clientHeight = layout->hasHeightForWidth()
                                 ? layout->minimumHeightForWidth(clientWidth)
                                 : layout->minimumSize().height();
    SetClientSize(clientWidth, std::min(clientHeight, screen.height() * 9 / 10));
    move((screen.width() - this->width()) / 2, (screen.height() - height()) / 2);
}

TChooseBox::~TChooseBox() = default;

int TChooseBox::Execute() {
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &TForm::Hidden, &loop, &QEventLoop::quit);
    FChosen = -1;
    show();
    lstRows->setFocus();
    if (isVisible()) loop.exec();
    return FChosen;
}

void TChooseBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        Choose(-1);
        return;
    }
    TForm::keyPressEvent(e);
}

void TChooseBox::Choose(int row) {
    FChosen = row;
    hide();
}

} // namespace widgets
