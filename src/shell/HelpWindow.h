#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

// The help topics, compiled into the program, shown by context number. A control names its
// topic with the "helpContext" property; F1 looks for it from the focused control upwards.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* ContextProperty = "helpContext";
    static constexpr int GeneralTopic = 7;

    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the topic and brings the window forward; false, and nothing shown, when there
    // is no topic with this number.
    bool showTopic(int context);
    // F1: the topic of the focused control or of its nearest parent that has one; false when
    // none up the chain has a topic.
    bool showTopicForFocus();

    int currentTopic() const { return m_currentTopic; }
    QString currentTitle() const;

    static QList<int> topicNumbers();
    static bool hasTopic(int context);
    static QUrl topicUrl(int context);

    static void setHelpContext(QWidget* widget, int context);
    // The widget's own context number, 0 without one.
    static int helpContext(const QWidget* widget);
    // The context of the widget or of its nearest parent that has one, 0 without one.
    static int helpContextFor(const QWidget* widget);

private:
    void followSource(const QUrl& source);
    void bringForward();

    QTextBrowser* m_browser;
    QToolButton* m_backButton;
    QToolButton* m_forwardButton;
    QToolButton* m_contentsButton;
    int m_currentTopic = 0;
};
