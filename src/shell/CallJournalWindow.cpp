#include "CallJournalWindow.h"

#include "CallJournal.h"
#include "CallJournalTable.h"
#include "GridColumnsModel.h"
#include "OutputProgressWindow.h"
#include "ReportActions.h"
#include "ResultCopy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int ReadDelayMs = 150;
constexpr int RoomReadMs = 5000;

const DirectoryDescription& columnsOf(bool room) {
    return room ? CallJournalTable::roomDescription() : CallJournalTable::description();
}

} // namespace

CallJournalWindow::CallJournalWindow(CallJournal* journal, OutputProgressWindow* progressWindow,
                                     ReportSaveDialog* saveDialog, Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_journal(journal)
    , m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("CallJournalForm"));
    setWindowTitle(QStringLiteral("Журнал звонков"));
    setProperty("helpContext", HelpTopic);
    resize(760, 420);
    buildControls();

    const auto makeOutput = [&](const DirectoryDescription& description,
                                const TextReportLayout& layout) {
        OutputSources sources;
        sources.selection = [this]() -> SelectionPtr { return m_table; };
        sources.counterCaption = [this] {
            return QString::number(m_table ? m_table->recordCount() : 0);
        };
        sources.gridFields = [&description] { return description.gridColumnOrder; };
        sources.textReportLayout = &layout;
        return new ReportActions(description, this, m_grid, progressWindow, saveDialog,
                                 std::move(sources), this);
    };
    m_output = makeOutput(CallJournalTable::description(), CallJournalTable::textReportLayout());
    m_roomOutput =
        makeOutput(CallJournalTable::roomDescription(), CallJournalTable::roomTextReportLayout());
    connect(m_ansiButton, &QPushButton::clicked, this,
            [this] { output()->writeTextReport(TextCodePage::Ansi); });
    connect(m_oemButton, &QPushButton::clicked, this,
            [this] { output()->writeTextReport(TextCodePage::Oem); });
    connect(m_copyButton, &QPushButton::clicked, this, [this] { output()->copyToClipboard(); });
    connect(m_helpButton, &QPushButton::clicked, this, [this] {
        if (m_hooks.showHelp)
            m_hooks.showHelp(HelpTopic);
    });

    m_readTimer.setSingleShot(true);
    m_readTimer.setInterval(ReadDelayMs);
    connect(&m_readTimer, &QTimer::timeout, this, &CallJournalWindow::readCalls);
    connect(m_journal, &CallJournal::changed, this, [this] {
        // Not restarted: a steady stream of calls still shows every ReadDelayMs.
        if (isVisible() && !m_readTimer.isActive())
            m_readTimer.start();
    });
    connect(m_journal, &CallJournal::callsRead, this, &CallJournalWindow::showCalls);
    connect(m_numberFilter, &QLineEdit::textChanged, &m_readTimer, qOverload<>(&QTimer::start));
    connect(m_scopeBox, &QComboBox::currentIndexChanged, &m_readTimer, qOverload<>(&QTimer::start));
    m_roomTimer.setInterval(RoomReadMs);
    connect(&m_roomTimer, &QTimer::timeout, this, [this] {
        if (isVisible() && roomChosen() && !m_readTimer.isActive())
            m_readTimer.start();
    });
    connect(m_dayFilterBox, &QCheckBox::toggled, this, [this](bool on) {
        m_dayFilter->setEnabled(on);
        m_readTimer.start();
    });
    connect(m_dayFilter, &QDateEdit::dateChanged, &m_readTimer, qOverload<>(&QTimer::start));
    connect(m_grid, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { searchAgain(index.row()); });
}

CallJournalWindow::~CallJournalWindow() = default;

void CallJournalWindow::buildControls() {
    m_numberFilter = new QLineEdit(this);
    m_numberFilter->setObjectName(QStringLiteral("NumberFilterEdit"));
    m_numberFilter->setPlaceholderText(QStringLiteral("часть номера"));
    m_numberFilter->setAccessibleName(QStringLiteral("Номер содержит"));
    m_numberFilter->setClearButtonEnabled(true);
    auto* numberLabel = new QLabel(QStringLiteral("&Номер:"), this);
    numberLabel->setBuddy(m_numberFilter);
    m_dayFilterBox = new QCheckBox(QStringLiteral("За &день:"), this);
    m_dayFilterBox->setObjectName(QStringLiteral("DayFilterBox"));
    m_dayFilter = new QDateEdit(QDate::currentDate(), this);
    m_dayFilter->setObjectName(QStringLiteral("DayFilterEdit"));
    m_dayFilter->setCalendarPopup(true);
    m_dayFilter->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    m_dayFilter->setEnabled(false);
    m_dayFilter->setAccessibleName(QStringLiteral("День"));
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("JournalCountLabel"));
    m_scopeBox = new QComboBox(this);
    m_scopeBox->setObjectName(QStringLiteral("DeskScopeBox"));
    m_scopeBox->addItems({QStringLiteral("этот пульт"), QStringLiteral("все пульты")});
    m_scopeBox->setAccessibleName(QStringLiteral("Звонки пультов"));
    m_scopeBox->hide(); // until the journal has a server

    auto* filters = new QHBoxLayout;
    filters->addWidget(m_scopeBox);
    filters->addWidget(numberLabel);
    filters->addWidget(m_numberFilter, 1);
    filters->addSpacing(12);
    filters->addWidget(m_dayFilterBox);
    filters->addWidget(m_dayFilter);
    filters->addStretch();
    filters->addWidget(m_countLabel);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("CallJournalGrid"));
    m_grid->setAccessibleName(QStringLiteral("Звонки"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_model = new GridColumnsModel(CallJournalTable::description(), this);
    m_roomModel = new GridColumnsModel(CallJournalTable::roomDescription(), this);
    m_grid->setModel(m_model);

    m_ansiButton = new QPushButton(QStringLiteral("Запись в файл в кодировке &ANSI..."), this);
    m_ansiButton->setObjectName(QStringLiteral("JournalAnsiButton"));
    m_oemButton = new QPushButton(QStringLiteral("Запись в файл в кодировке &OEM..."), this);
    m_oemButton->setObjectName(QStringLiteral("JournalOemButton"));
    m_copyButton = new QPushButton(QStringLiteral("&Копировать журнал"), this);
    m_copyButton->setObjectName(QStringLiteral("JournalCopyButton"));
    m_helpButton = new QPushButton(QStringLiteral("Справка"), this);
    m_helpButton->setObjectName(QStringLiteral("JournalHelpButton"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_ansiButton, m_oemButton, m_copyButton}) {
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
        button->setEnabled(false); // until there is a call to write
        buttons->addWidget(button);
    }
    buttons->addStretch();
    buttons->addWidget(m_helpButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
}

CallFilter CallJournalWindow::currentFilter() const {
    return {m_numberFilter->text().trimmed(),
            m_dayFilterBox->isChecked() ? m_dayFilter->date() : QDate()};
}

bool CallJournalWindow::roomChosen() const {
    return m_journal->hasServer() && m_scopeBox->currentIndex() == 1;
}

void CallJournalWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_scopeBox->setVisible(m_journal->hasServer());
    if (m_journal->hasServer())
        m_roomTimer.start();
    readCalls();
}

void CallJournalWindow::readCalls() {
    m_readTimer.stop();
    m_roomRequested = roomChosen();
    m_request = m_roomRequested ? m_journal->requestRoomCalls(currentFilter())
                                : m_journal->requestCalls(currentFilter());
}

void CallJournalWindow::showCalls(quint64 request, const QList<CallRecord>& calls,
                                  const QString& errorText) {
    if (request != m_request)
        return; // an older read; a newer one is on its way
    const int currentRow = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
    GridColumnsModel* model = m_roomRequested ? m_roomModel : m_model;
    const bool first = !m_table || m_grid->model() != model;
    // A report or copy still walking the previous calls holds its own snapshot of them.
    m_table = CallJournalTable::tableOf(calls, m_roomRequested);
    m_roomShown = m_roomRequested;
    model->setSelection(m_table);
    if (m_grid->model() != model)
        m_grid->setModel(model);
    if (!calls.isEmpty())
        m_grid->setCurrentIndex(model->index(std::min(currentRow, int(calls.size()) - 1), 0));
    if (first) { // later reads keep the widths the operator has set
        const QList<ResultColumn>& columns = columnsOf(m_roomShown).resultColumns;
        for (int column = 0; column + 1 < columns.size(); ++column)
            m_grid->setColumnWidth(column, m_grid->fontMetrics().averageCharWidth() *
                                               (columns[column].declaredLength + 2));
    }
    for (QPushButton* button : {m_ansiButton, m_oemButton, m_copyButton})
        button->setEnabled(!calls.isEmpty());
    m_countLabel->setText(errorText.isEmpty()
                              ? QStringLiteral("Звонков: ") + QLocale().toString(calls.size())
                              : QStringLiteral("Журнал не прочитан: ") + errorText);
    emit callsShown();
}

void CallJournalWindow::searchAgain(int row) {
    if (!m_table || row < 0 || row >= m_table->recordCount() || !m_hooks.searchNumber)
        return;
    m_hooks.searchNumber(
        m_table->value(row, columnsOf(m_roomShown).resultColumnIndex(QStringLiteral("number"))));
}

void CallJournalWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && m_hooks.showHelp) {
        m_hooks.showHelp(HelpTopic);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_grid->hasFocus()) {
        searchAgain(m_grid->currentIndex().row());
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
