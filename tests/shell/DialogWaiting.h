#pragma once

// Answering Qt's own dialogs from a test: they run their own loop, so the test acts on them
// from a timer once they are open.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

// Runs action on the first visible dialog of type T named name, once it has opened.
template <typename T>
inline void whenDialogOpens(const QString& name, std::function<void(T*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, action] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<T*>(widget);
                dialog && dialog->objectName() == name && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(dialog);
                // A check that failed inside the action must not leave the dialog waiting.
                if (dialog->isVisible())
                    dialog->reject();
                return;
            }
    });
    timer->start();
}

// Types the name as the operator does (selectFile leaves a focused name field alone), then
// the dialog's own accept checks it.
inline void typeAndAccept(QFileDialog* dialog, const QString& fileName) {
    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameEdit);
    nameEdit->setText(fileName);
    static_cast<QDialog*>(dialog)->accept();
}
