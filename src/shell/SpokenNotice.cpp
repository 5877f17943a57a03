#include "SpokenNotice.h"

#include "AccessibleFactory.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

class SpokenNoticeAccessible : public QAccessibleWidget {
public:
    explicit SpokenNoticeAccessible(SpokenNotice* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<SpokenNotice*>(widget())->lastText();
        return QAccessibleWidget::text(kind);
    }
};

} // namespace

SpokenNotice::SpokenNotice(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this)) {
    installAccessibleFactory<SpokenNotice, SpokenNoticeAccessible>();
    setObjectName(QStringLiteral("SpokenNotice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // One pixel in the corner, its text out of sight: seen by nobody, read by the bus.
    setGeometry(0, 0, 1, 1);
    m_label->setGeometry(1, 1, 1, 1);
    hide();
}

void SpokenNotice::say(const QString& text) {
    if (text.isEmpty())
        return;
    hide();
    m_label->setText(text);
    setAccessibleName(text);
    raise();
    show();
}

QString SpokenNotice::lastText() const {
    return m_label->text();
}
