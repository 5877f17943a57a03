// The search of a directory page: its start, the steps the search job has the GUI thread
// run, the completion, the abort of a copy and the sorting of an in-memory result.
#include "DirectoryPage.h"

#include "ConditionEdit.h"
#include "ConditionTabs.h"
#include "DirectoryPageLayout.h"
#include "GridColumnsModel.h"
#include "MessageBoxes.h"
#include "ResultCopy.h"
#include "ResultGrid.h"
#include "SearchDisplayTexts.h"
#include "SearchSize.h"
#include "SearchStatusLabel.h"
#include "ShellSettings.h"
#include "StatementWindow.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

using namespace SearchDisplayTexts;

namespace {

const QString ConfirmCopyAbort =
    QStringLiteral("Прерывание потока копирования может привести к непредсказуемым последствиям. "
                   "Вы уверены, что не боитесь их :-) ?");
constexpr int ConfirmCopyAbortHelp = 80;

// A warning waits while another box or a modal dialog is open, as the shell's others do.
constexpr int WarningRetryMs = 500;

} // namespace

void DirectoryPage::startSearch(QObject* sender) {
    if (isSearchRunning() || m_completionPending)
        return;
    emit searchStarting(sender);
    m_statusLabel->startClock();
    const ConditionSlots conditions = m_conditions->conditionSlots();
    if (!anySlotActive(conditions))
        return;

    *m_statusText = SelectingStatus;
    m_statusLabel->startBlinking();
    m_searchButton->setEnabled(false);
    setOutputAvailable(false);
    m_grid->setTitlesClickable(false);
    m_refocusControl = qobject_cast<QWidget*>(sender);
    const bool copyWanted = m_searchButton->text() == SearchCaption;

    m_completionPending = true;
    if (!m_database) {
        // No usable connection setting: the search fails at once with the reason.
        m_statusLabel->hide();
        m_statusLabel->tick();
        completeWithFault(m_connectionError);
        return;
    }
    m_database->startSearch(conditions, copyWanted, this);
    // The long part of a search is the statement and its counting pass, before any copy:
    // the button aborts from the start.
    setResetCaption(AbortCaption);
    m_statusLabel->hide();
    m_statusLabel->tick();
}

void DirectoryPage::bindResult(SelectionPtr selection) {
    m_selection = std::move(selection);
    m_grid->setSelection(m_selection);
}

bool DirectoryPage::showStatement(const QStringList& lines) {
    if (!m_statementWindow || !m_statementWindow->isVisible())
        return false;
    m_statementWindow->showStatement(lines);
    return true;
}

int DirectoryPage::showCounter(const QString& caption) {
    m_counterLabel->setText(caption);
    return m_sizeLimit ? m_sizeLimit() : ShellSettings::DefaultMaxQuerySize;
}

void DirectoryPage::beginCopy() {
    *m_statusText = CopyingStatus;
    m_resultInMemory = true; // the copy is the result from here on, even when aborted
    setResetCaption(AbortCaption);
}

void DirectoryPage::setResetCaption(const QString& caption) {
    m_resetButton->setText(caption);
    m_resetButton->setAccessibleName(caption);
}

void DirectoryPage::onSearchFinished(const SearchOutcome& outcome) {
    if (!outcome.staleSearchTables.isEmpty() && !m_staleTablesWarned) {
        m_staleTablesWarned = true;
        // After the completion, not inside it.
        const QStringList tables = outcome.staleSearchTables;
        QTimer::singleShot(0, this, [this, tables] { warnStaleSearchTables(tables); });
    }
    if (!m_completionPending)
        return; // an aborted search was completed by the abort already
    switch (outcome.kind) {
    case SearchOutcome::Kind::Completed:
        m_resultInMemory = outcome.resultInMemory;
        completeNormally();
        break;
    case SearchOutcome::Kind::ShownOnly:
        completeNormally();
        break;
    case SearchOutcome::Kind::Failed:
        completeWithFault(outcome.errorText);
        break;
    case SearchOutcome::Kind::Aborted:
        completeWithFault(AbortedByOperator);
        break;
    }
}

void DirectoryPage::warnStaleSearchTables(const QStringList& tables) {
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(WarningRetryMs, this, [this, tables] { warnStaleSearchTables(tables); });
        return;
    }
    MessageBoxes::warning(
        this, QStringLiteral("Поисковые таблицы справочника %1 не соответствуют его данным (%2).")
                      .arg(m_databaseName, tables.join(QStringLiteral(", "))) +
                  QStringLiteral("\r\nПоиск идёт без них и находит все записи, но медленнее. "
                                 "Постройте их заново: quorvex-mkdb --add-indexes ") +
                  m_databaseName);
}

void DirectoryPage::completeNormally() {
    m_lastSearchFailed = false;
    const qint64 records = m_selection ? m_selection->recordCount() : 0;
    m_counterLabel->setText(
        ::counterCaption(records, estimatedSizeKb(m_directory.recordSize(), records)));
    setOutputAvailable(records > 0);
    finalize();
}

void DirectoryPage::completeWithFault(const QString& errorText) {
    m_lastSearchFailed = true;
    finalize();
    setOutputAvailable(false);
    const QString text = m_directory.faultMessageLead + errorText;
    // One fault box per directory: the box waits for the operator, and caller numbers keep
    // coming. Faults meanwhile are counted in the open box instead of opening one inside it.
    if (m_faultBoxOpen) {
        ++m_faultsWhileBoxOpen;
        MessageBoxes::amendOpenBox(this, text + RepeatedFaultsLead +
                                             QString::number(m_faultsWhileBoxOpen));
        return;
    }
    m_faultBoxOpen = true;
    m_faultsWhileBoxOpen = 0;
    MessageBoxes::error(this, text);
    m_faultBoxOpen = false;
}

void DirectoryPage::finalize() {
    m_completionPending = false;
    m_searchButton->setEnabled(true);

    const DirectoryPageLayout& layout = directoryPageLayout(m_directory.id);
    m_reportHeaderCaption = layout.reportCaptionDateLead +
                            QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) +
                            layout.reportCaptionCountLead + counterCount(m_counterLabel->text());

    if (isVisible()) {
        auto* edit = qobject_cast<QLineEdit*>(m_refocusControl.data());
        if (edit && edit->isVisible() && edit->isEnabled())
            edit->setFocus(Qt::OtherFocusReason);
        else
            focusPhoneEdit();
    }

    // A failed or aborted search leaves ResultInMemory as it was, and the titles with it.
    m_grid->setTitlesClickable(m_resultInMemory);
    *m_statusText = SortingStatus;
    m_statusLabel->hide();
    m_statusLabel->tick();
    applySortOrder();
    setResetCaption(ResetCaption);
    m_statusLabel->showSpentTime();
    emit searchCompleted();
}

void DirectoryPage::setOutputAvailable(bool available) {
    m_reportButton->setEnabled(available);
    m_grid->setOutputMenu(available ? m_outputMenu : nullptr);
}

void DirectoryPage::applySortOrder() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Marks and order belong to a result held in memory; a live result shows plain titles.
    // After a failed search the grid shows no rows, and the marks stay as ResultInMemory.
    const auto copy = std::dynamic_pointer_cast<const ResultCopy>(m_selection);
    if (m_resultInMemory) {
        m_grid->columnsModel()->setSortMarks(sortOrderFields(m_sortOrder));
        if (copy && copy->orderBy() != m_sortOrder) {
            // A new snapshot in the new order; an output reading the old one keeps its order.
            QString error;
            const auto ordered = copy->orderedBy(m_sortOrder, &error);
            if (!ordered) {
                QApplication::restoreOverrideCursor();
                MessageBoxes::error(this, error);
                return;
            }
            bindResult(ordered);
        }
    } else {
        m_grid->columnsModel()->setSortMarks({});
    }
    QApplication::restoreOverrideCursor();
}

void DirectoryPage::onTitleClicked(const QString& field) {
    if (!m_resultInMemory || isSearchRunning() || m_completionPending)
        return;
    m_sortOrder = sortOrderAfterClick(m_sortOrder, field);
    applySortOrder();
}

void DirectoryPage::resetOrAbort(QObject* sender) {
    if (m_resetButton->text() == AbortCaption) {
        abortCopy(sender);
        return;
    }
    m_conditions->resetCurrentSlot();
    if (sender == m_resetButton)
        focusPhoneEdit();
}

namespace {
// How long an abort may take before the operator is told that the search did not stop.
constexpr int AbortAnswerMs = 60000;
} // namespace

void DirectoryPage::abortCopy(QObject* sender) {
    const auto answer =
        MessageBoxes::show(this, MessageBoxes::Kind::Warning, ConfirmCopyAbort,
                           QMessageBox::Ok | QMessageBox::Cancel, ConfirmCopyAbortHelp);
    if (answer != QMessageBox::Ok || !isSearchRunning() || !m_completionPending)
        return;
    // The job stops at its next record and says so by searchAborted; the window does not
    // wait for it meanwhile. A job that ended by itself just now is taken over as well.
    if (m_database->requestAbort() && !m_abortWatch.isActive())
        m_abortWatch.start(AbortAnswerMs);
    if (sender == m_resetButton)
        focusPhoneEdit();
}

void DirectoryPage::reportAbortNotAnswered() {
    if (!m_completionPending)
        return;
    MessageBoxes::error(
        this, QStringLiteral("Возникла ошибка при попытке прервать запрос: \r\n") +
                  QStringLiteral("Поиск не остановился за %1 с").arg(AbortAnswerMs / 1000) +
                  QStringLiteral("\r\nРекомендуется закрыть справочник."));
}

void DirectoryPage::onSearchAborted() {
    m_abortWatch.stop();
    bindResult(nullptr);
    completeWithFault(AbortedByOperator);
}

void DirectoryPage::dropCopiedSelection() {
    if (isSearchRunning() || m_completionPending)
        return; // the job owns the directory's data while it runs
    if (m_selection && !m_selection->isResultCopy())
        return; // a live result stays
    m_counterLabel->setText(QStringLiteral("0"));
    bindResult(nullptr);
    setOutputAvailable(false);
}
