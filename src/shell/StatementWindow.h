#pragma once

#include <QWidget>

class QPlainTextEdit;

// The SQL window: shows the statement of the last search while it is open. While it is
// shown, searches only show their statement and run nothing.
class StatementWindow : public QWidget {
    Q_OBJECT
public:
    explicit StatementWindow(QWidget* parent = nullptr);

    void showStatement(const QStringList& lines); // and takes the focus
    QString statementText() const;
    QPlainTextEdit* memo() const { return m_memo; }

private:
    QPlainTextEdit* m_memo;
};
