#include "StatementWindow.h"

#include "AccessibleFactory.h"
#include "AccessibleWindow.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

StatementWindow::StatementWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_memo(new QPlainTextEdit(this)) {
    installAccessibleFactory<StatementWindow, AccessibleWindow>();
    setObjectName(QStringLiteral("SQLForm"));
    setWindowTitle(QStringLiteral("SQL"));
    resize(265, 319);
    m_memo->setObjectName(QStringLiteral("SQL"));
    m_memo->setAccessibleName(QStringLiteral("SQL"));
    m_memo->setReadOnly(true);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
}

void StatementWindow::showStatement(const QStringList& lines) {
    m_memo->setPlainText(lines.join('\n'));
    // Neither this nor setFocus() makes a hidden window visible; showing it is left to the caller.
    activateWindow();
    m_memo->setFocus();
}

QString StatementWindow::statementText() const {
    return m_memo->toPlainText();
}
